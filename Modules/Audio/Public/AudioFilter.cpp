/*
 * Manages the kit unit behind each built-in filter component. GetDSP makes the unit on first use
 * through Init, which asks the subclass for its type and lets ApplyParameters send the stored
 * settings. Enabling and disabling only switch the bypass, and Cleanup releases the unit, after
 * which the next GetDSP makes a fresh one from the settings.
 */
#include "Modules/Audio/Public/AudioFilter.h"

#include "Modules/Audio/Public/AudioManager.h"
#include "Runtime/BaseClasses/GameObject.h"

#include <algorithm>

namespace audio_filter_detail
{
const char* const kAudioFilterFile = "Modules/Audio/Public/AudioFilter";
} // namespace audio_filter_detail
using namespace audio_filter_detail;

AudioFilter::~AudioFilter()
{
    Cleanup();
}

void AudioFilter::Init()
{
    AudioManager* audio = GetAudioManagerPtr();
    // The null test on m_DSP makes repeated calls harmless, and the type test stops the base class
    // from asking the kit for a unit.
    if (audio == nullptr || audio->IsAudioDisabled() || audio->GetFMODSystem() == nullptr || m_DSP != nullptr ||
        GetDSPType() == kNoDSPType)
        return;
    FMOD::System* system = audio->GetFMODSystem();
    FMOD_REPORT(kAudioFilterFile, system->createDSPByType(GetDSPType(), &m_DSP));
    if (m_DSP == nullptr)
        return;
    ApplyParameters(*m_DSP);
    // A unit made while the component is disabled starts bypassed; AddToManager lifts that later.
    FMOD_REPORT(kAudioFilterFile, m_DSP->setBypass(!GetEnabled()));
}

FMOD::DSP* AudioFilter::GetDSP()
{
    Init();
    return m_DSP;
}

void AudioFilter::Cleanup()
{
    if (m_DSP == nullptr)
        return;
    FMOD_REPORT(kAudioFilterFile, m_DSP->release());
    // Nulling the pointer makes a second call do nothing, so the destructor can follow
    // MainThreadCleanup.
    m_DSP = nullptr;
}

void AudioFilter::AddToManager()
{
    if (m_DSP != nullptr)
        FMOD_REPORT(kAudioFilterFile, m_DSP->setBypass(false));
}

void AudioFilter::RemoveFromManager()
{
    // The unit is kept, not released, so enabling the component again needs no new one.
    if (m_DSP != nullptr)
        FMOD_REPORT(kAudioFilterFile, m_DSP->setBypass(true));
}

void AudioFilter::MainThreadCleanup()
{
    Cleanup();
    Super::MainThreadCleanup();
}

AudioLowPassFilter::AudioLowPassFilter(MemLabelId label, ObjectCreationMode mode) : AudioFilter(label, mode)
{
    // A single key of value 1 stands for the fully open level, which LowpassCutoffForLevel maps to
    // 22000 Hz.
    m_LowpassLevelCustomCurve.AddKey(KeyframeTpl<float>(0.0f, 1.0f));
}

void AudioLowPassFilter::SetCutoffFrequencyInternal(float hertz)
{
    // Without a unit the value is dropped, and a unit made later starts from m_CutoffFrequency
    // again.
    if (m_DSP != nullptr)
        FMOD_REPORT(kAudioFilterFile, m_DSP->setParameter(0, hertz));
}

void AudioLowPassFilter::ApplyParameters(FMOD::DSP& dsp)
{
    FMOD_REPORT(kAudioFilterFile, dsp.setParameter(0, m_CutoffFrequency));
    FMOD_REPORT(kAudioFilterFile, dsp.setParameter(1, m_LowpassResonanceQ));
}

void AudioHighPassFilter::ApplyParameters(FMOD::DSP& dsp)
{
    FMOD_REPORT(kAudioFilterFile, dsp.setParameter(0, m_CutoffFrequency));
    FMOD_REPORT(kAudioFilterFile, dsp.setParameter(1, m_HighpassResonanceQ));
}

void AudioEchoFilter::ApplyParameters(FMOD::DSP& dsp)
{
    FMOD_REPORT(kAudioFilterFile, dsp.setParameter(0, m_Delay));
    FMOD_REPORT(kAudioFilterFile, dsp.setParameter(1, m_DecayRatio));
    // Index 2 is not set, so it keeps the kit's default.
    FMOD_REPORT(kAudioFilterFile, dsp.setParameter(3, m_DryMix));
    FMOD_REPORT(kAudioFilterFile, dsp.setParameter(4, m_WetMix));
}

void AudioChorusFilter::ApplyParameters(FMOD::DSP& dsp)
{
    // The array position is the kit's parameter index, so the order must not change.
    const float values[7] = {m_DryMix, m_WetMix1, m_WetMix2, m_WetMix3, m_Delay, m_Rate, m_Depth};
    for (int i = 0; i < 7; ++i)
        FMOD_REPORT(kAudioFilterFile, dsp.setParameter(i, values[i]));
}

void AudioDistortionFilter::ApplyParameters(FMOD::DSP& dsp)
{
    FMOD_REPORT(kAudioFilterFile, dsp.setParameter(0, m_DistortionLevel));
}

void AudioReverbFilter::ApplyParameters(FMOD::DSP& dsp)
{
    FMOD_REPORT(kAudioFilterFile, dsp.setParameter(0, m_DryLevel));
    FMOD_REPORT(kAudioFilterFile, dsp.setParameter(1, m_Room));
    FMOD_REPORT(kAudioFilterFile, dsp.setParameter(2, m_DecayTime));
}

float LowpassCutoffForLevel(float level)
{
    // Level 0.5 gives 10 + 10995 = 11005 Hz, and 1.5 is capped to 1 and gives 22000 Hz.
    return level < 0.0f ? 10.0f : 10.0f + 21990.0f * std::min(level, 1.0f);
}

AudioLowPassFilter* FindLowPassFilter(GameObject& gameObject)
{
    // Component order decides which filter wins when there are several, and disabled ones count
    // too.
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Orrery::Component& component = gameObject.GetComponentAtIndex(i);
        if (component.Is<AudioLowPassFilter>())
            return static_cast<AudioLowPassFilter*>(&component);
    }
    return nullptr;
}
