/*
 * Plays a clip, a script's DSP filter or video sound from a game object through FMOD, and keeps
 * volume, pan, pitch and reverb in step with the listener. Play gets a channel, puts it in the dry
 * group, which feeds the wet group holding the effects, and hands the start to the manager.
 * DoUpdate then has CacheFrameParameters compute the current values into m_Cache, and
 * ApplyCachedParameters copies them to the source's channel and its video sinks' channels.
 * CreateFMODGroups makes the groups on demand and Cleanup releases them, so a start has to call it
 * first.
 */
#include "Modules/Audio/Public/AudioSource.h"

#include "Modules/Audio/Public/AudioFilter.h"

#include "Modules/Audio/Public/AudioCustomFilter.h"
#include "Modules/Audio/Public/AudioEffectInternal.h"
#include "Modules/Audio/Public/AudioScriptingClasses.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Interfaces/IPhysics.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoBehaviourHooks.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

namespace audio_source_detail
{
const char* const kAudioSourceFile = "Modules/Audio/Public/AudioSource";

FMOD_VECTOR SourceToKit(const Vector3f& v)
{
    return {v.x, v.y, v.z};
}

// Leaves one key at time 0, which CurveAtDistance reads as a constant over all distances.
void SingleKey(AnimationCurve& curve, float value)
{
    curve.Assign(nullptr, nullptr);
    curve.AddKey(KeyframeTpl<float>(0.0f, value));
}

// A curve with no key gets its default; one key is clamped.
void CheckCurve(AnimationCurve& curve, float value, float high)
{
    if (curve.GetKeyCount() == 0)
        curve.AddKey(KeyframeTpl<float>(0.0f, value));
    else if (curve.GetKeyCount() == 1)
        curve.GetKey(0).value = std::clamp(curve.GetKey(0).value, 0.0f, high);
}
} // namespace audio_source_detail
using namespace audio_source_detail;

AudioSource::AudioSource(MemLabelId label, ObjectCreationMode mode)
    : AudioBehaviour(label, mode), m_PanLevelCustomCurve(kMemAudio), m_ReverbZoneMixCustomCurve(kMemAudio),
      m_SpreadCustomCurve(kMemAudio), m_RolloffCustomCurve(kMemAudio), m_Cache()
{
    // Starts with full 3D blend, no spread and full reverb mix. The rolloff curve stays empty
    // here; CheckConsistency gives it its two default keys.
    SingleKey(m_PanLevelCustomCurve, 1.0f);
    SingleKey(m_SpreadCustomCurve, 0.0f);
    SingleKey(m_ReverbZoneMixCustomCurve, 1.0f);
}

AudioSource::~AudioSource()
{
    // Frees the ambisonic block alone. The groups, the spatializer and the kit side of the sinks
    // are let go in MainThreadCleanup, not here.
    FreeAmbisonicData();
}

// Channels must be stopped first, since their decoder was given this block. The saved decoder
// values are forgotten too, so a later decoder starts from its own.
void AudioSource::FreeAmbisonicData()
{
    if (m_AmbisonicData != nullptr)
        ORRERY_DELETE(m_AmbisonicData, kMemAudio);
    m_AmbisonicData = nullptr;
    m_AmbisonicParameters.clear();
}

// Gives a channel its ambisonic decoder and carries parameter values from one channel to the next.
// The data block and the saved values belong to the source, so the decoder made for a later Play
// gets what was kept from the earlier one, unless FreeAmbisonicData ran in between.
void AudioSource::AddAmbisonicDSP(SoundChannel& channelHandle)
{
    if (m_AmbisonicData == nullptr)
    {
        m_AmbisonicData = ORRERY_NEW(OrreryAudioAmbisonicData, kMemAudio)();
        // Zeroing leaves distanceattenuationcallback null, which ApplyCachedParameters tests
        // before calling it. The loop then makes both matrices identity: i * 5 gives 0, 5, 10 and
        // 15, the diagonal of a 4x4 matrix.
        std::memset(m_AmbisonicData, 0, sizeof(*m_AmbisonicData));
        for (int i = 0; i < 4; ++i)
            m_AmbisonicData->listenermatrix[i * 5] = m_AmbisonicData->sourcematrix[i * 5] = 1.0f;
        m_AmbisonicParameters.clear();
    }
    AudioManager* audio = GetAudioManagerPtr();
    AudioEffectInternalDefinition* definition =
        audio != nullptr ? audio->GetCurrentAmbisonicDefinition(kOrreryAudioEffectDefinitionFlags_IsAmbisonicDecoder)
                         : nullptr;
    // Infinity marks a parameter with no saved value. A decoder with another parameter count drops
    // the saved values: 3 saved and 5 needed gives five infinities.
    if (definition != nullptr && definition->m_Description.Get() != nullptr &&
        definition->m_Description->m_Definition.numparameters != m_AmbisonicParameters.size())
        m_AmbisonicParameters.assign(definition->m_Description->m_Definition.numparameters,
                                     std::numeric_limits<float>::infinity());
    SoundChannelInstance* channel = channelHandle.Get();
    if (channel == nullptr)
        return;
    // A channel that already has a decoder keeps it, so a repeat call does not stack a second one.
    if (channel->m_AmbisonicDSP == nullptr)
        channel->AddAmbisonicDSP(kOrreryAudioEffectDefinitionFlags_IsAmbisonicDecoder, m_AmbisonicData);
    FMOD::DSP* decoder = channel->m_AmbisonicDSP;
    if (decoder == nullptr)
    {
        WarningStringObject("Audio source is playing an ambisonic audio clip, but an ambisonic decoder could not be "
                            "created successfully. Make sure an ambisonic decoder is selected in the audio settings.",
                            GetInstanceID());
        return;
    }
    // A saved value is sent to the decoder; a marked one is read from it and saved. If the first
    // decoder reports 0.5 and 2, the next channel's decoder is set to 0.5 and 2. A failed read
    // leaves the mark, so the next pass tries again.
    for (size_t i = 0; i < m_AmbisonicParameters.size(); ++i)
    {
        float& value = m_AmbisonicParameters[i];
        if (value != std::numeric_limits<float>::infinity())
            FMOD_REPORT(kAudioSourceFile, decoder->setParameter(int(i), value));
        else
        {
            float current = 0.0f;
            if (decoder->getParameter(int(i), &current, nullptr, 0) == FMOD_OK)
                value = current;
        }
    }
}

// Empties the curves and leaves it to CheckConsistency to fill them, so that call must stay last.
// The blend curve then holds 0, where the constructor gave it 1.
void AudioSource::Reset()
{
    Super::Reset();
    m_Settings = AudioSourceSettings();
    m_PlayOnAwake = true;
    m_Loop = m_Mute = m_Spatialize = m_SpatializePostEffects = false;
    m_BypassEffects = m_BypassListenerEffects = m_BypassReverbZones = false;
    m_PanLevelCustomCurve.Assign(nullptr, nullptr);
    m_ReverbZoneMixCustomCurve.Assign(nullptr, nullptr);
    m_SpreadCustomCurve.Assign(nullptr, nullptr);
    m_RolloffCustomCurve.Assign(nullptr, nullptr);
    m_Cache = ParameterCache();
    CheckConsistency();
}

void AudioSource::CheckConsistency()
{
    Super::CheckConsistency();
    m_Settings.CheckConsistency();
    // The default rolloff is a line from 1 at the source to 0 at MaxDistance, since curve times
    // are fractions of MaxDistance.
    if (m_RolloffCustomCurve.GetKeyCount() == 0)
    {
        m_RolloffCustomCurve.AddKey(KeyframeTpl<float>(0.0f, 1.0f));
        m_RolloffCustomCurve.AddKey(KeyframeTpl<float>(1.0f, 0.0f));
    }
    else if (m_RolloffCustomCurve.GetKeyCount() == 1)
        m_RolloffCustomCurve.GetKey(0).value = std::clamp(m_RolloffCustomCurve.GetKey(0).value, 0.0f, 1.0f);
    // Curves with two or more keys pass through unchanged; CacheFrameParameters clamps what they
    // evaluate to. The reverb mix may reach 1.1, the same limit as there.
    CheckCurve(m_PanLevelCustomCurve, 0.0f, 1.0f);
    CheckCurve(m_SpreadCustomCurve, 0.0f, 1.0f);
    CheckCurve(m_ReverbZoneMixCustomCurve, 1.0f, 1.1f);
    // Transfer sets the flag for data of versions 1 to 3. For a clip not marked m_Legacy3D the
    // constant blend becomes 0, and so does the first reverb key. A blend curve with more keys was
    // shaped by hand or by data and is left alone.
    if (m_ConvertTo2D)
    {
        AudioClip* clip = m_AudioClip;
        if (clip != nullptr && m_PanLevelCustomCurve.GetKeyCount() == 1 && !clip->m_Legacy3D)
        {
            m_PanLevelCustomCurve.GetKey(0).value = 0.0f;
            if (m_ReverbZoneMixCustomCurve.GetKeyCount() > 0)
                m_ReverbZoneMixCustomCurve.GetKey(0).value = 0.0f;
        }
    }
}

// Fields go through in stored order, so moving or adding a line changes the format and needs a new
// version number. Versions 1 to 3 ask CheckConsistency for the 2D conversion; version 1 has its
// own shorter layout and returns early.
template <class TransferFunction> void AudioSource::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(4);
    if (transfer.IsOldVersion(1) || transfer.IsOldVersion(2) || transfer.IsOldVersion(3))
        m_ConvertTo2D = true;
    if (transfer.IsOldVersion(1))
    {
        // The first form: volume limits and a rolloff factor instead of curves.
        float minVolume = 0.0f, maxVolume = 1.0f, rolloffFactor = 1.0f;
        transfer.Transfer(m_AudioClip, "m_audioClip");
        transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake");
        transfer.Transfer(m_Settings.m_Volume, "m_Volume");
        transfer.Transfer(m_Settings.m_Pitch, "m_Pitch");
        transfer.Transfer(minVolume, "m_MinVolume");
        transfer.Transfer(maxVolume, "m_MaxVolume");
        transfer.Transfer(rolloffFactor, "m_RolloffFactor");
        transfer.Transfer(m_Loop, "Loop");
        CreateOpenALRolloff(rolloffFactor, minVolume, maxVolume);
        m_Settings.m_RolloffMode = kRolloffCustom;
        return;
    }
    transfer.Transfer(m_OutputAudioMixerGroup, "OutputAudioMixerGroup");
    transfer.Transfer(m_AudioClip, "m_audioClip");
    // A pass that only remaps object references is done after the mixer group and the clip, so it
    // skips the plain values and curves.
    if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
        return;
    transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake");
    // Pads after the single-byte flag, so the floats that follow start aligned. Reading and
    // writing must pad at the same places or the later fields shift.
    transfer.Align();
    transfer.Transfer(m_Settings.m_Volume, "m_Volume");
    transfer.Transfer(m_Settings.m_Pitch, "m_Pitch");
    transfer.Transfer(m_Loop, "Loop");
    transfer.Transfer(m_Mute, "Mute");
    transfer.Transfer(m_Spatialize, "Spatialize");
    transfer.Transfer(m_SpatializePostEffects, "SpatializePostEffects");
    transfer.Align();
    transfer.Transfer(m_Settings.m_Priority, "Priority");
    transfer.Transfer(m_Settings.m_DopplerLevel, "DopplerLevel");
    transfer.Transfer(m_Settings.m_MinDistance, "MinDistance");
    transfer.Transfer(m_Settings.m_MaxDistance, "MaxDistance");
    transfer.Transfer(m_Settings.m_Pan2D, "Pan2D");
    transfer.Transfer(m_Settings.m_RolloffMode, "rolloffMode");
    transfer.Transfer(m_BypassEffects, "BypassEffects");
    transfer.Transfer(m_BypassListenerEffects, "BypassListenerEffects");
    transfer.Transfer(m_BypassReverbZones, "BypassReverbZones");
    transfer.Align();
    transfer.Transfer(m_RolloffCustomCurve, "rolloffCustomCurve");
    transfer.Transfer(m_PanLevelCustomCurve, "panLevelCustomCurve");
    transfer.Transfer(m_SpreadCustomCurve, "spreadCustomCurve");
    transfer.Transfer(m_ReverbZoneMixCustomCurve, "reverbZoneMixCustomCurve");
    // The second form kept the curves over distance, not over fractions of MaxDistance.
    if (transfer.IsOldVersion(2) && m_Settings.m_MaxDistance > 0.0f)
        for (AnimationCurve* curve : {&m_RolloffCustomCurve, &m_PanLevelCustomCurve, &m_SpreadCustomCurve})
            ScaleCurveTime(*curve, 1.0f / m_Settings.m_MaxDistance);
}

// Turns the first form's values into rolloff keys. Gain is volume / (1 + (x - 1) * rolloffFactor),
// held between minVolume and maxVolume: with factor 2, volume 1 and limits 0 and 1, x = 3 gives 1
// / 5 = 0.2.
void AudioSource::CreateOpenALRolloff(float rolloffFactor, float minVolume, float maxVolume)
{
    const float volume = m_Settings.m_Volume;
    const auto gain = [&](float x)
    {
        const float d = (x - 1.0f) * rolloffFactor + 1.0f;
        // Near the source d can fall to zero or below, as with x = 0 and factor 1. A gain factor
        // of 1 then replaces a division by zero or a negative gain.
        const float k = d > 0.0f ? 1.0f / d : 1.0f;
        return std::max(minVolume, std::min(maxVolume, volume * k));
    };
    const float maxDistance = m_Settings.m_MaxDistance;
    m_RolloffCustomCurve.Assign(nullptr, nullptr);
    m_RolloffCustomCurve.AddKey(KeyframeTpl<float>(0.0f, gain(0.0f)));
    // Key distances double, 0.1, 0.2, 0.4 and so on, so they lie densest close to the source. Each
    // slope is a finite difference over a tenth of x, taken separately to the left and to the
    // right, so the two can differ where a volume limit sets in.
    for (float x = 0.1f; x < maxDistance; x *= 2.0f)
    {
        KeyframeTpl<float> key(x, gain(x));
        const float step = x / 10.0f;
        key.inSlope = (gain(x) - gain(x - step)) / step;
        key.outSlope = (gain(x + step) - gain(x)) / step;
        m_RolloffCustomCurve.AddKey(key);
    }
    m_RolloffCustomCurve.AddKey(KeyframeTpl<float>(maxDistance, gain(maxDistance)));
}

void AudioSource::AwakeFromLoad(AwakeFromLoadMode mode)
{
    if (IsAddedToManager())
    {
        // Takes the current place as the previous one, so the velocity AssignProps derives through
        // CacheFrameParameters starts from zero movement and not from a jump out of an old cached
        // place.
        if ((mode & (0x1 | 0x4 | 0x8)) != 0)
            if (Transform* transform = QueryComponent<Transform>())
                m_Cache.position = transform->GetPosition();
        AssignProps();
    }
    Super::AwakeFromLoad(mode);
}

// The sinks go first: their channels sit in the dry group that Cleanup releases, and a sink still
// listed would keep the source registered with the manager.
void AudioSource::MainThreadCleanup()
{
    KillActiveVideoSinks();
    Cleanup();
    Super::MainThreadCleanup();
}

// Makes what is absent and leaves the rest, so it can run before every start. It also brings the
// spatializer in line with m_Spatialize, releasing the unit when the flag is off. A failed
// creation leaves m_SpatializerDSP null, so the next call tries, and warns, again.
void AudioSource::CreateFMODGroups()
{
    AudioManager* audio = GetAudioManagerPtr();
    if (audio == nullptr || audio->GetFMODSystem() == nullptr)
        return;
    if (m_DryGroup == nullptr)
        FMOD_REPORT(kAudioSourceFile, audio->GetFMODSystem()->createChannelGroup("ASrcDryGroup", &m_DryGroup));
    if (m_WetGroup == nullptr)
        FMOD_REPORT(kAudioSourceFile, audio->GetFMODSystem()->createChannelGroup("ASrcWetGroup", &m_WetGroup));
    if (!m_Spatialize)
        ReleaseSpatializer();
    else if (m_SpatializerDSP == nullptr && audio->RequiresCustomSpatializer())
    {
        if (AudioEffectInternalDefinition* definition = audio->GetCurrentSpatializerDefinition())
        {
            m_SpatializerDSP =
                definition->CreateDSP(audio->GetFMODSystem(), nullptr, nullptr, nullptr, &m_SpatializerData);
            // A new unit is in no chain yet; ApplyFilters places it in the dry or the wet group.
            if (m_SpatializerDSP != nullptr)
                ApplyFilters();
            else
                WarningStringObject(
                    "Audio source failed to initialize audio spatializer. Please check that the project "
                    "audio settings and make sure that the selected spatializer is compatible with the "
                    "target.",
                    GetInstanceID());
        }
        else
            WarningStringObject(
                "Audio source failed to initialize audio spatializer. An audio spatializer is specified "
                "in the audio project settings, but the associated plugin was not found or initialized "
                "properly. Please make sure that the selected spatializer is compatible with the target.",
                GetInstanceID());
    }
    ConfigureFMODGroups();
}

// The data pointer came with the unit from CreateDSP, so both are dropped together. Code that uses
// either one tests it for null first.
void AudioSource::ReleaseSpatializer()
{
    m_SpatializerData = nullptr;
    if (m_SpatializerDSP != nullptr)
        FMOD_REPORT(kAudioSourceFile, m_SpatializerDSP->release());
    m_SpatializerDSP = nullptr;
}

// Collects the units in component order, which is also the order ApplyFilters adds them in. With
// `create` false a script that has no unit contributes none. The result tells whether `dsps` holds
// anything, so the caller should pass it in empty.
bool AudioSource::GetFilterComponents(std::vector<FMOD::DSP*>& dsps, bool create) const
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return false;
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Orrery::Component& component = gameObject->GetComponentAtIndex(i);
        FMOD::DSP* dsp = nullptr;
        if (component.Is<AudioFilter>())
            dsp = static_cast<AudioFilter&>(component).GetDSP(); // built-in units are made whatever `create` says
        else if (component.Is<MonoBehaviour>())
        {
            MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(component);
            dsp = create ? MonoBehaviourGetOrCreateDSP(behaviour) : MonoBehaviourGetDSP(behaviour);
        }
        if (dsp != nullptr)
            dsps.push_back(dsp);
    }
    return !dsps.empty();
}

// Rebuilds the effect chain. Each unit is taken out and added again, so a repeat call gives the
// same chain and not a doubled one.
void AudioSource::ApplyFilters()
{
    if (m_WetGroup == nullptr)
        return;
    std::vector<FMOD::DSP*> filters;
    GetFilterComponents(filters, true);
    for (FMOD::DSP* dsp : filters)
    {
        // The filter being played is the sound itself, on a channel of its own. Treating it as an
        // effect here would take it off that channel.
        if (dsp == m_PlayingDSP)
            continue;
        FMOD_REPORT(kAudioSourceFile, dsp->remove());
        FMOD_REPORT(kAudioSourceFile, m_WetGroup->addDSP(dsp, nullptr));
    }
    // With effects bypassed the dry group feeds the output directly, so a spatializer on the wet
    // group would miss the sound. It then goes on the dry group even when m_SpatializePostEffects
    // is set.
    if (m_SpatializerDSP != nullptr)
    {
        FMOD_REPORT(kAudioSourceFile, m_SpatializerDSP->remove());
        // Before the effects unless it is asked to run after them.
        if (m_BypassEffects || !m_SpatializePostEffects)
            FMOD_REPORT(kAudioSourceFile, m_DryGroup->addDSP(m_SpatializerDSP, nullptr));
        else
            FMOD_REPORT(kAudioSourceFile, m_WetGroup->addDSP(m_SpatializerDSP, nullptr));
    }
    // Units just added take the state DoUpdate last chose, so the effects of an unheard source
    // stay off.
    SetEffectActiveState(!m_EffectsInactive);
}

// Switches the spatializer and the built-in filters; script filters are not touched.
// m_BypassEffects keeps the built-in filters off, but not the spatializer.
void AudioSource::SetEffectActiveState(bool active)
{
    if (m_SpatializerDSP != nullptr)
        FMOD_REPORT(kAudioSourceFile, m_SpatializerDSP->setActive(active));
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Orrery::Component& component = gameObject->GetComponentAtIndex(i);
        if (!component.Is<AudioFilter>())
            continue;
        if (FMOD::DSP* dsp = static_cast<AudioFilter&>(component).GetDSP())
            FMOD_REPORT(kAudioSourceFile, dsp->setActive(active && !m_BypassEffects));
    }
}

// Reads the filter's curve at the cached distance, so CacheFrameParameters has to run first, as it
// does in DoUpdate.
void AudioSource::ApplyLowpassFilter()
{
    GameObject* gameObject = GetGameObjectPtr();
    AudioLowPassFilter* filter = gameObject != nullptr ? FindLowPassFilter(*gameObject) : nullptr;
    if (filter == nullptr)
        return;
    filter->SetCutoffFrequencyInternal(
        LowpassCutoffForLevel(CurveAtDistance(filter->GetCustomLowpassLevelCurve(), m_Cache.distance)));
}

// m_Spatialize is set before CreateFMODGroups, which reads it to make or release the unit. The
// raised id reaches the channels at the next ApplyCachedParameters. Asking for spatialization
// while there is no unit tries again on each call, even when the flag did not change.
void AudioSource::SetSpatialize(bool spatialize)
{
    const bool changed = spatialize != m_Spatialize;
    m_Spatialize = spatialize;
    if (spatialize != (m_SpatializerDSP != nullptr))
    {
        CreateFMODGroups();
        ++m_RolloffEvaluationID;
    }
    else if (changed)
        ++m_RolloffEvaluationID;
}

// The route is channel, dry group, wet group, output; with m_BypassEffects the dry group skips the
// wet one. Parents are compared first, so an unchanged route does not reattach a group while it
// plays. m_BypassListenerEffects only chooses which of the manager's two groups is the output.
void AudioSource::ConfigureFMODGroups()
{
    AudioManager* audio = GetAudioManagerPtr();
    if (audio == nullptr || m_DryGroup == nullptr || m_WetGroup == nullptr)
        return;
    FMOD::ChannelGroup* output =
        m_BypassListenerEffects ? audio->GetChannelGroup_NoFX_UseVolume() : audio->GetChannelGroup_FX_UseVolume();
    FMOD::ChannelGroup* parentGroup = nullptr;
    FMOD::ChannelGroup* dryParent = m_BypassEffects ? output : m_WetGroup;
    FMOD_REPORT(kAudioSourceFile, m_DryGroup->getParentGroup(&parentGroup));
    if (parentGroup != dryParent)
        FMOD_REPORT(kAudioSourceFile, dryParent->addGroup(m_DryGroup));
    FMOD_REPORT(kAudioSourceFile, m_WetGroup->getParentGroup(&parentGroup));
    if (parentGroup != output)
        FMOD_REPORT(kAudioSourceFile, output->addGroup(m_WetGroup));
}

// Brings the settings back into range and passes them on. CacheFrameParameters comes last because
// it reads the values clamped here.
void AudioSource::AssignProps()
{
    ConfigureFMODGroups();
    m_Settings.m_DopplerLevel = std::clamp(m_Settings.m_DopplerLevel, 0.0f, 5.0f);
    SetPitch(m_Settings.m_Pitch);
    m_Settings.m_Priority = std::clamp(m_Settings.m_Priority, 0, 256);
    if (m_Settings.m_MinDistance <= 0.0f)
        m_Settings.m_MinDistance = 0.0f;
    // Follows the minimum's own correction: a minimum of 20 with a maximum of 15 gives 20 for
    // both, so the range does not turn inside out.
    m_Settings.m_MaxDistance = std::max(m_Settings.m_MaxDistance, m_Settings.m_MinDistance);
    m_Settings.m_Pan2D = std::clamp(m_Settings.m_Pan2D, -1.0f, 1.0f);
    m_Settings.m_Volume = std::clamp(m_Settings.m_Volume, 0.0f, 1.0f);
    SetLoop(m_Loop);
    CacheFrameParameters();
}

// A refused value leaves the old pitch in place. An accepted one goes to the current channel at
// once, without waiting for the next update.
void AudioSource::SetPitch(float pitch)
{
    if (std::isinf(pitch))
    {
        WarningStringObject("Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!",
                            GetInstanceID());
        return;
    }
    if (std::isnan(pitch))
    {
        WarningStringObject("Attempt to set pitch to NaN value in AudioSource::SetPitch ignored!", GetInstanceID());
        return;
    }
    AudioClip* clip = m_AudioClip;
    // A negative pitch is refused only when compression format and load type are both non-zero;
    // either one at 0 lets it through.
    if (clip != nullptr && pitch < 0.0f && clip->m_Settings.m_CompressionFormat != 0 &&
        clip->m_Settings.m_LoadType != 0)
    {
        WarningStringObject("Attempt to set pitch to a negative value in AudioSource::SetPitch ignored! This is only "
                            "supported for AudioClips which are stored in an uncompressed format or will be "
                            "decompressed at load time.",
                            GetInstanceID());
        return;
    }
    // A clip with a movie is limited to 0 to 3, so a pitch of -1 that passed the test above
    // becomes 0, and 4 becomes 3.
    if (clip != nullptr && clip->GetMovie() != nullptr)
        pitch = std::clamp(pitch, 0.0f, 3.0f);
    m_Settings.m_Pitch = pitch;
    if (SoundChannelInstance* channel = m_Channel.Get())
    {
        channel->m_Pitch = pitch;
        channel->UpdatePitch();
    }
}

// NaN would pass through std::clamp, so the old volume is kept instead. Nothing goes to the
// channel here; CacheVolume picks the value up at the next caching.
void AudioSource::SetVolume(float volume)
{
    m_Settings.m_Volume = std::isnan(volume) ? m_Settings.m_Volume : std::clamp(volume, 0.0f, 1.0f);
}

// Kept for channels made later and set at once on a current one; AssignProps sends it to the
// channel of a new start.
void AudioSource::SetLoop(bool loop)
{
    m_Loop = loop;
    if (SoundChannelInstance* channel = m_Channel.Get())
        channel->SetLoop(loop);
}

// Starts or resumes the source. `time` goes unchanged to ScheduleSource and is ignored on a
// resume. Without usable audio it returns silently, while a source outside the manager gets a
// warning. The groups must exist before a channel is placed in one, and filters, properties and
// position are set before the start is handed to the manager.
void AudioSource::Play(double time)
{
    AudioManager* audio = GetAudioManagerPtr();
    if (audio == nullptr || audio->IsAudioDisabled() || audio->GetSoundManager() == nullptr)
        return;
    if (!IsAddedToManager())
    {
        WarningStringObject("Can not play a disabled audio source", GetInstanceID());
        return;
    }
    AudioClip* clip = m_AudioClip;
    if (clip != nullptr && clip->m_Ambisonic && m_Spatialize)
        WarningStringObject("Playing an ambisonic audio clip on a spatialized audio source is not expected. "
                            "Spatialization, distance attenuation, and SetSpatializerFloat script calls may not work "
                            "as expected.",
                            GetInstanceID());
    CreateFMODGroups();
    if (clip != nullptr && clip->GetLoadState() == SoundHandle::kLoadStateNone)
        clip->LoadAudioData();
    if (SoundChannelInstance* channel = m_Channel.Get())
    {
        channel->setChannelGroup(m_DryGroup);
        bool channelPaused = channel->m_Paused;
        // The channel's flag covers the source's own pause and one by the manager (see
        // UpdatePauseState), so Play during either goes on from where the sound stood. A channel
        // that is not paused is stopped and the sound starts over.
        if (channelPaused)
        {
            // A resume: same channel, same position, no new schedule.
            AssignProps();
            ApplyCachedParameters(m_Channel);
            m_Paused = false;
            UpdatePauseState();
            return;
        }
        Stop();
    }
    // Without a clip, a script filter on the object can be the sound. A false result ends the call
    // without telling the scripts; true can still mean that there is no channel.
    if (clip != nullptr)
        m_Channel = clip->AllocateChannel(true, 0);
    else if (!PlayFilterAsSound(*audio))
        return;
    // Scripts' extensions hear of every start, also one that got no channel.
    if (!m_Channel)
    {
        AudioScriptingClasses::InvokeOnAudioSourcePlay(*this);
        return;
    }
    m_Channel->setChannelGroup(m_DryGroup);
    // The decoder has to be in place before ApplyCachedParameters, which tests for it to choose
    // between the decoder's attenuation and panning and the kit's.
    if (clip != nullptr && clip->m_Ambisonic)
        AddAmbisonicDSP(m_Channel);
    ApplyFilters();
    AssignProps();
    ApplyCachedParameters(m_Channel);
    m_Paused = false;
    // Uses the position last given to SetSecPosition, which may have been set before there was a
    // channel. Stop does not reset it.
    m_Channel->SetPositionPCM(m_StartPosition);
    audio->ScheduleSource(this, time);
    AudioScriptingClasses::InvokeOnAudioSourcePlay(*this);
}

// Plays the first unit found on the object as a sound of its own. True without a channel means
// that nothing playable was found; false means that the filter is held by a listener or that FMOD
// could not start it.
bool AudioSource::PlayFilterAsSound(AudioManager& audio)
{
    std::vector<FMOD::DSP*> filters;
    if (!GetFilterComponents(filters, true))
        return true; // on without a channel
    // Only the first unit is considered. Its user data, when set, is taken to be the
    // AudioCustomFilter behind it.
    FMOD::DSP* dsp = filters.front();
    void* userData = nullptr;
    FMOD_REPORT(kAudioSourceFile, dsp->getUserData(&userData));
    AudioCustomFilter* filter = static_cast<AudioCustomFilter*>(userData);
    if (filter == nullptr)
    {
        WarningStringObject(Format("Only custom filters can be played. Please add a custom filter or an audioclip to "
                                   "the audiosource (%s).",
                                   GetGameObjectPtr() != nullptr ? GetGameObject().GetName() : "")
                                .c_str(),
                            GetInstanceID());
        return true; // on without a channel
    }
    if (filter->m_Listener != nullptr)
    {
        WarningStringObject(
            "GameObject has both an AudioSource and an AudioListener attached. While built-in filters like lowpass "
            "are instantiated separately, the custom script DSP filter components may only be used by either the "
            "AudioSource or AudioListener at a time. In this case it was attached to the AudioListener first, so it "
            "remains connected to this.",
            GetInstanceID());
        return false;
    }
    // Both sides are linked: the filter knows its source, and ApplyFilters skips m_PlayingDSP. An
    // earlier ApplyFilters may have put the unit in the wet chain, so it is taken out before
    // playDSP connects it to a channel. Stop and the failure path below undo both links.
    filter->m_PlayingSource = this;
    m_PlayingDSP = dsp;
    FMOD_REPORT(kAudioSourceFile, m_PlayingDSP->remove());
    FMOD::System* system = audio.GetFMODSystem();
    FMOD::Channel* fmodChannel = nullptr;
    // The `true` starts the channel paused, so Play can set its group, properties and position
    // before it is heard.
    const FMOD_RESULT result = system->playDSP(FMOD_CHANNEL_FREE, dsp, true, &fmodChannel);
    if (result != FMOD_OK || fmodChannel == nullptr)
    {
        if (result == FMOD_ERR_CHANNEL_ALLOC)
            WarningStringObject("Ran out of virtual channels. Sound will not be played.", GetInstanceID());
        else
            ErrorStringObject(Format("Sound could not be played. FMOD Error: %s", FMOD_ErrorString(result)).c_str(),
                              GetInstanceID());
        // Not played: the filter goes back to the source's chain.
        filter->m_PlayingSource = nullptr;
        m_PlayingDSP = nullptr;
        ApplyFilters();
        return false;
    }
    const FMOD_MODE mode = FMOD_LOOP_NORMAL | FMOD_3D | FMOD_SOFTWARE;
    FMOD_REPORT(kAudioSourceFile, fmodChannel->setMode(mode));
    int samplerate = 0;
    // The channel runs at the mixer's rate, so at pitch 1 each generated sample gives one output
    // sample, as with 48000 on a 48000 Hz mixer.
    FMOD_REPORT(kAudioSourceFile, system->getSoftwareFormat(&samplerate, nullptr, nullptr, nullptr, nullptr, nullptr));
    FMOD_REPORT(kAudioSourceFile, fmodChannel->setFrequency(float(samplerate)));
    // The sound handle is empty, as no clip stands behind this channel. From here on it is reached
    // through m_Channel just like a clip's.
    m_Channel = SoundChannel::Create(SoundHandle(), true);
    if (SoundChannelInstance* instance = m_Channel.Get())
        instance->SetFMODChannel(fmodChannel);
    return true;
}

// Also clears a pending or scheduled start. The channel is dropped before CleanAudioSource, which
// keeps a source with a valid channel registered. A played filter is detached and unlinked but not
// put back in the wet chain; a later ApplyFilters does that.
void AudioSource::Stop()
{
    m_PendingPlay = false;
    m_HasScheduledStart = false;
    if (SoundChannelInstance* channel = m_Channel.Get())
        channel->Stop();
    m_Channel = SoundChannel();
    if (m_PlayingDSP != nullptr)
    {
        FMOD_REPORT(kAudioSourceFile, m_PlayingDSP->remove());
        void* userData = nullptr;
        m_PlayingDSP->getUserData(&userData);
        if (userData != nullptr)
            static_cast<AudioCustomFilter*>(userData)->m_PlayingSource = nullptr;
        m_PlayingDSP = nullptr;
    }
    CleanAudioSource();
}

// Takes the source off the manager once nothing holds it there. A valid channel does, and so do
// video sinks, unless keepWithSinks is true: then the source leaves although sinks are still
// listed.
void AudioSource::CleanAudioSource(bool keepWithSinks)
{
    if (m_Channel.IsValid() || (!keepWithSinks && !m_VideoSinks.empty()))
        return;
    if (AudioManager* audio = GetAudioManagerPtr())
        audio->RemoveAudioSource(this);
}

// The flag is kept even when there is no channel, and IsPlaying then stops counting a scheduled
// start. Play clears it.
void AudioSource::Pause()
{
    m_Paused = true;
    UpdatePauseState();
}

// Merges the manager's pause with the source's own; the channel runs only when both are off.
// m_PauseStart is the DSP clock at which the manager's pause was first seen here, with 0 for none.
// The source's own pause does not move a scheduled start.
void AudioSource::UpdatePauseState()
{
    AudioManager* audio = GetAudioManagerPtr();
    if (audio == nullptr)
        return;
    bool managerPause = audio->ShouldSourcePause(false);
    uint64_t now = audio->GetDSPClock();
    if (managerPause && m_PauseStart == 0)
        m_PauseStart = now;
    else if (!managerPause && m_PauseStart != 0)
    {
        // A scheduled start that has not begun moves later by the paused time.
        if (m_HasScheduledStart)
            if (SoundChannelInstance* channel = m_Channel.Get())
            {
                // The 64-bit clock travels as two 32-bit halves. A start at 100000, with a pause
                // seen at 48000 and its end at 96000, moves by 48000 to 148000.
                unsigned int hi = 0, lo = 0;
                channel->getDelay(FMOD_DELAYTYPE_DSPCLOCK_START, &hi, &lo);
                uint64_t start = ((static_cast<uint64_t>(hi) << 32) | lo) + (now - m_PauseStart);
                channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, static_cast<unsigned int>(start >> 32),
                                  static_cast<unsigned int>(start & 0xFFFFFFFFu));
            }
        m_PauseStart = 0;
    }
    if (SoundChannelInstance* channel = m_Channel.Get())
    {
        channel->m_Paused = managerPause || m_Paused;
        channel->UpdatePauseState();
    }
}

// A start waiting in the manager counts as playing unless the source itself is paused. A channel
// held by either pause does not. IsPending covers a channel that FMOD does not yet report as
// playing.
bool AudioSource::IsPlaying() const
{
    AudioManager* audio = GetAudioManagerPtr();
    if (!m_Paused && audio != nullptr && audio->IsScheduled(this))
        return true;
    SoundChannelInstance* channel = m_Channel.Get();
    if (channel == nullptr || channel->m_Paused)
        return false;
    bool playing = false;
    if (channel->isPlaying(&playing) == FMOD_OK && playing)
        return true;
    return channel->IsPending();
}

// Turns seconds into a sample position and keeps it for the next Play; a current channel also
// jumps there. At 44100 Hz, 1.5 seconds is sample 66150. Without a clip there is no rate to
// convert with, so the position goes back to 0.
void AudioSource::SetSecPosition(float seconds)
{
    AudioClip* clip = m_AudioClip;
    if (clip == nullptr)
    {
        m_StartPosition = 0;
        return;
    }
    double samples = static_cast<double>(clip->GetFrequency()) * seconds;
    // The negated test sends NaN to 0 together with negative values. The upper limit is needed
    // because converting a double too large for unsigned int is undefined.
    m_StartPosition = !(samples > 0.0)          ? 0u
                      : samples >= 4294967295.0 ? 0xFFFFFFFFu
                                                : static_cast<unsigned int>(samples);
    if (SoundChannelInstance* channel = m_Channel.Get())
        channel->SetPositionPCM(m_StartPosition);
}

// Reads the channel, so a stopped source gives 0 even if a start position is set. If FMOD cannot
// tell the position, the start position is used. Sample 66150 at 44100 Hz gives 1.5.
float AudioSource::GetSecPosition() const
{
    AudioClip* clip = m_AudioClip;
    SoundChannelInstance* channel = m_Channel.Get();
    if (clip == nullptr || clip->GetFrequency() == 0 || channel == nullptr)
        return 0.0f;
    unsigned int position = 0;
    if (channel->GetPositionPCM(&position) != FMOD_OK)
        position = m_StartPosition;
    return static_cast<float>(position) / static_cast<float>(clip->GetFrequency());
}

// Setting the clip already in place does nothing, so its sound is not cut off. Another clip or
// null stops playback first, and the new clip is not started.
void AudioSource::SetAudioClip(AudioClip* clip)
{
    if (m_AudioClip.GetInstanceID() == (clip != nullptr ? clip->GetInstanceID() : 0))
        return;
    Stop();
    m_AudioClip = clip;
}

void AudioSource::AddToManager()
{
    AudioManager* audio = GetAudioManagerPtr();
    if (audio == nullptr)
        return;
    if (m_PlayOnAwake && IsWorldPlaying())
    {
        // Without a listener the start is put off: the source registers so that it gets updates,
        // the clip loads meanwhile, and Update does the playing.
        if (audio->GetAudioListener() != nullptr)
        {
            m_PendingPlay = false;
            Play(0.0);
        }
        else
        {
            m_PendingPlay = true;
            if (AudioClip* clip = m_AudioClip)
                clip->LoadAudioData();
            audio->AddAudioSource(this);
        }
    }
    UnmuteActiveVideoSinks();
}

// The sinks stay listed but muted, though Cleanup has released the dry group their channels were
// in. UnmuteActiveVideoSinks makes the groups again and moves the channels back.
void AudioSource::RemoveFromManager()
{
    Stop();
    Cleanup();
    MuteActiveVideoSinks();
}

// Makes a sink that carries a video's sound through this source's groups. Null means no usable
// audio or a failed kit set-up, in which case the sink is deleted here. The source keeps the
// pointer until KillActiveVideoSinks, which lets go of the sink without deleting it.
VideoAudioData* AudioSource::CreateSharedVideoAudioData(uint32_t channels, uint32_t sampleRate)
{
    AudioManager* audio = GetAudioManagerPtr();
    if (audio == nullptr || audio->IsAudioDisabled())
        return nullptr;
    CreateFMODGroups();
    VideoAudioData* sink = ORRERY_NEW_ALIGNED(VideoAudioData, kMemVideo, 16)(channels, sampleRate);
    if (!sink->InitFMOD())
    {
        ORRERY_DELETE(sink, kMemVideo);
        return nullptr;
    }
    m_VideoSinks.insert(m_VideoSinks.begin(), sink);
    SoundChannel channel = sink->GetChannel();
    if (SoundChannelInstance* instance = channel.Get())
        instance->setChannelGroup(m_DryGroup);
    // Refreshes m_Cache, so it has to come before the values are applied to the new channel.
    AssignProps();
    ApplyCachedParameters(channel);
    // A sink needs the source's updates even when no clip is playing, so the source registers here
    // too.
    audio->AddAudioSource(this);
    return sink;
}

void AudioSource::KillActiveVideoSinks()
{
    if (m_VideoSinks.empty())
        return;
    // Raising the flag is the last thing done to a sink; afterwards the source only drops its
    // pointer.
    for (VideoAudioData* sink : m_VideoSinks)
    {
        sink->ReleaseFMOD();
        // release: the bridge on the audio thread stops feeding a sink it sees orphaned.
        sink->m_SourceGone.store(true, std::memory_order_release);
    }
    // Emptied before CleanAudioSource, which would keep the source registered while a sink is
    // listed.
    m_VideoSinks.clear();
    CleanAudioSource();
}

// Passing true lets the source leave the manager while its muted sinks stay listed for a later
// unmute.
void AudioSource::MuteActiveVideoSinks()
{
    for (VideoAudioData* sink : m_VideoSinks)
        if (SoundChannelInstance* instance = sink->GetChannel().Get())
            FMOD_REPORT(kAudioSourceFile, instance->setMute(true));
    CleanAudioSource(true);
}

void AudioSource::UnmuteActiveVideoSinks()
{
    if (m_VideoSinks.empty())
        return;
    CreateFMODGroups();
    for (VideoAudioData* sink : m_VideoSinks)
    {
        SoundChannel channel = sink->GetChannel();
        SoundChannelInstance* instance = channel.Get();
        if (instance == nullptr)
            continue;
        instance->setChannelGroup(m_DryGroup);
        ApplyCachedParameters(channel);
        // Comes after ApplyCachedParameters, which sets the mute from the cache, so the current
        // m_Mute has the last word.
        FMOD_REPORT(kAudioSourceFile, instance->setMute(m_Mute));
    }
    AssignProps();
}

// Releases from the inside out: the channel, then the units in the chains, then the groups that
// held them. The source's own pointers are nulled, so a second call has none of them to release,
// and a later CreateFMODGroups builds new ones.
void AudioSource::Cleanup()
{
    Stop();
    if (GameObject* gameObject = GetGameObjectPtr())
        for (int i = 0; i < gameObject->GetComponentCount(); ++i)
        {
            Orrery::Component& component = gameObject->GetComponentAtIndex(i);
            if (component.Is<AudioFilter>())
                static_cast<AudioFilter&>(component).Cleanup();
            else if (component.Is<MonoBehaviour>())
            {
                // Asks only for an existing unit, so cleaning up does not create one just to
                // destroy it.
                FMOD::DSP* dsp = MonoBehaviourGetDSP(static_cast<MonoBehaviour&>(component));
                void* userData = nullptr;
                if (dsp != nullptr && dsp->getUserData(&userData) == FMOD_OK && userData != nullptr)
                    static_cast<AudioCustomFilter*>(userData)->Cleanup();
            }
        }
    ReleaseSpatializer();
    FreeAmbisonicData();
    if (m_DryGroup != nullptr)
        FMOD_REPORT(kAudioSourceFile, m_DryGroup->release());
    if (m_WetGroup != nullptr)
        FMOD_REPORT(kAudioSourceFile, m_WetGroup->release());
    m_DryGroup = m_WetGroup = nullptr;
}

void AudioSource::Update()
{
    // Carries out a start that AddToManager put off for want of a listener. If nothing plays
    // afterwards, the source leaves the manager and skips the rest of the update.
    if (m_PendingPlay)
    {
        m_PendingPlay = false;
        CacheFrameParameters();
        Play(0.0);
        if (!IsPlaying())
        {
            if (AudioManager* audio = GetAudioManagerPtr())
                audio->RemoveAudioSource(this);
            return;
        }
    }
    // Mode 0 is undecided and is settled from the game object; 1 updates in FixedUpdate and 2
    // here. One of the two does the work, so movement is not measured twice over.
    if (m_UpdateMode == 0 && GetGameObjectPtr() != nullptr)
        m_UpdateMode = GetAutomaticUpdateMode(GetGameObject());
    if (m_UpdateMode == 2)
        DoUpdate();
}

// Counterpart of Update for mode 1. A pending start is left to Update.
void AudioSource::FixedUpdate()
{
    if (m_UpdateMode == 0 && GetGameObjectPtr() != nullptr)
        m_UpdateMode = GetAutomaticUpdateMode(GetGameObject());
    if (m_UpdateMode == 1)
        DoUpdate();
}

// Caches once and then applies the same values to the sinks and the source's own channel, so they
// stay in step.
void AudioSource::DoUpdate()
{
    if (!IsAddedToManager())
        return;
    CacheFrameParameters();
    bool allVirtual = true;
    for (VideoAudioData* sink : m_VideoSinks)
    {
        SoundChannel channel = sink->GetChannel();
        // The &= does not short-circuit, so each channel gets its values even after one proved
        // audible. The result stays true only if all of them are virtual, and also when there is
        // no channel at all.
        allVirtual &= ApplyCachedParameters(channel);
    }
    if (m_Channel.IsValid())
        allVirtual &= ApplyCachedParameters(m_Channel);
    else
        m_HasScheduledStart = false;
    // Effects of a source nobody hears need not run.
    AudioManager* audio = GetAudioManagerPtr();
    // With m_VirtualizeEffects off the result is forced to false, so the effects stay on. The
    // state is switched only on a change, which spares the walk over the components in other
    // updates.
    allVirtual &= audio != nullptr && audio->GetSettings().m_VirtualizeEffects;
    if (allVirtual != m_EffectsInactive)
    {
        SetEffectActiveState(!allVirtual);
        m_EffectsInactive = allVirtual;
    }
    ApplyLowpassFilter();
}

// Curve times are fractions of MaxDistance: distance 5 with a maximum of 20 reads the curve at
// 0.25. A single key is a constant. A MaxDistance of 0 also takes the first key, which avoids the
// division, and an empty curve gives 0.
float AudioSource::CurveAtDistance(AnimationCurve& curve, float distance)
{
    if (curve.GetKeyCount() == 0)
        return 0.0f;
    if (m_Settings.m_MaxDistance > 0.0f && curve.GetKeyCount() != 1)
        return curve.Evaluate(distance / m_Settings.m_MaxDistance);
    return curve.GetKey(0).value;
}

// Works out the values that ApplyCachedParameters later sends. No channel is touched, though
// CacheVolume sets the dry group's audibility and the spatializer's input gain on the way. Without
// a manager or a transform the old cache stays as it was.
void AudioSource::CacheFrameParameters()
{
    AudioManager* audio = GetAudioManagerPtr();
    Transform* transform = QueryComponent<Transform>();
    if (audio == nullptr || transform == nullptr)
        return;
    ParameterCache& cache = m_Cache;
    Vector3f position = transform->GetPosition();
    TimeManager* time = GetTimeManagerPtr();
    float inverseDelta = time != nullptr ? time->GetInvDeltaTime() : 0.0f;
    // Movement since the last caching times the inverse frame time: 0.2 units at 50 per second
    // gives 10 units per second. cache.position must still hold the old place here, so it is
    // overwritten further down.
    Vector3f velocity = (position - cache.position) * inverseDelta;
    // A source on a simulated body takes the body's own velocity.
    Orrery::Component* body =
        GetGameObjectPtr() != nullptr
            ? GetGameObject().QueryComponentByType(GetRuntimeTypeStorage(kRuntimeTypeDecl_Rigidbody))
            : nullptr;
    if (IPhysics* physics = body != nullptr ? GetIPhysics() : nullptr)
        physics->GetRigidBodyVelocity(*body, velocity);
    // Without a listener the source counts as being right at it: distance 0 reads the curves at
    // their start, and no relative velocity means no doppler shift. The direction is then a unit
    // vector, not zero.
    if (AudioListener* listener = audio->GetAudioListener())
    {
        cache.direction = position - listener->GetLastPosition();
        cache.relativeVelocity = velocity - listener->GetVelocity();
        cache.distance = Magnitude(cache.direction);
    }
    else
    {
        cache.relativeVelocity = Vector3f(0.0f, 0.0f, 0.0f);
        cache.direction = Vector3f(0.0f, 0.0f, 1.0f);
        cache.distance = 0.0f;
    }
    cache.position = position;
    cache.velocity = velocity;
    cache.minDistance = m_Settings.m_MinDistance;
    cache.maxDistance = m_Settings.m_MaxDistance;
    cache.spatialBlendLevel = std::clamp(CurveAtDistance(m_PanLevelCustomCurve, cache.distance), 0.0f, 1.0f);
    // The curve's 0 to 1 becomes degrees, so 0.5 gives a spread of 180.
    float spread = CurveAtDistance(m_SpreadCustomCurve, cache.distance);
    cache.spread = spread < 0.0f ? 0.0f : std::min(spread, 1.0f) * 360.0f;
    cache.stereoPan = std::clamp(m_Settings.m_Pan2D, -1.0f, 1.0f);
    // Bypassed reverb zones give 0; otherwise the mix may go slightly above 1, up to 1.1.
    float mix = m_BypassReverbZones
                    ? 0.0f
                    : std::clamp(CurveAtDistance(m_ReverbZoneMixCustomCurve, cache.distance), 0.0f, 1.1f);
    cache.reverbZoneMix = mix;
    cache.roomLevel = ReverbZoneRoomLevel(mix);
    const float relative[3] = {cache.relativeVelocity.x, cache.relativeVelocity.y, cache.relativeVelocity.z};
    const float direction[3] = {cache.direction.x, cache.direction.y, cache.direction.z};
    // The doppler level of the previous update: the first after construction gives 1.
    cache.dopplerPitch = DopplerPitch(m_CachedDopplerLevel, cache.spatialBlendLevel,
                                      audio->GetSettings().m_DopplerFactor, relative, direction);
    m_CachedDopplerLevel = m_Settings.m_DopplerLevel;
    cache.sourceMatrix = transform->GetLocalToWorldMatrix();
    AudioListener* listener = audio->GetAudioListener();
    cache.listenerMatrix = listener != nullptr ? listener->GetWorldToLocalMatrix() : cache.sourceMatrix;
    cache.speakerCount = audio->GetSpeakerCount();
    float customRolloff = std::clamp(CurveAtDistance(m_RolloffCustomCurve, cache.distance), 0.0f, 1.0f);
    cache.distanceAttenuation =
        EvaluateAttenuation(m_Settings.m_RolloffMode, cache.distance, m_Settings.m_MinDistance,
                            m_Settings.m_MaxDistance, audio->GetSettings().m_RolloffScale, customRolloff);
    // A spatializer may replace the attenuation through its callback, where a return of 0 means
    // success. If the call fails or the unit has no state, the value computed above stays.
    if (m_SpatializerDSP != nullptr && m_SpatializerData != nullptr &&
        m_SpatializerData->distanceattenuationcallback != nullptr)
    {
        void* state = nullptr;
        float attenuation = 0.0f;
        if (m_SpatializerDSP->getUserData(&state) == FMOD_OK && state != nullptr &&
            m_SpatializerData->distanceattenuationcallback(static_cast<OrreryAudioEffectState*>(state), cache.distance,
                                                           cache.distanceAttenuation, &attenuation) == 0)
            cache.distanceAttenuation = attenuation;
    }
    cache.volume = CacheVolume(cache.distanceAttenuation);
    cache.priority = m_Settings.m_Priority;
    cache.mute = m_Mute;
}

// Decides where a spatialized source's distance loss is applied and returns the volume for the
// channel. The loss is scaled by the blend last written to the plugin: attenuation 0.25 at blend
// 0.5 gives 1 + (0.25 - 1) * 0.5 = 0.625. Without a spatializer the volume comes back unscaled and
// the loss reaches FMOD through rolloffCallback.
float AudioSource::CacheVolume(float distanceAttenuation)
{
    float volume = m_Settings.m_Volume, audibility = 1.0f;
    if (m_SpatializerDSP != nullptr && m_SpatializerData != nullptr)
    {
        const float factor = 1.0f + (distanceAttenuation - 1.0f) * m_SpatializerData->spatialblend;
        float postGain = 1.0f;
        void* state = nullptr;
        m_SpatializerDSP->getUserData(&state);
        const bool attenuatesItself =
            state != nullptr && (static_cast<OrreryAudioEffectState*>(state)->description->m_Definition.flags &
                                 kOrreryAudioEffectDefinitionFlags_AppliesDistanceAttenuation) != 0;
        // A plugin that attenuates by itself only needs the audibility, which tells the kit how
        // quiet the voice is. One ahead of the effects takes the loss in the channel volume. One
        // behind them takes it as gain on its input, so the effects still get the full signal, and
        // the audibility reports the loss.
        if (attenuatesItself)
            audibility = factor;
        else if (!m_SpatializePostEffects || m_BypassEffects)
            volume *= factor;
        else
            postGain = audibility = factor;
        // Set on each pass, so a gain left over from running behind the effects returns to 1 when
        // the arrangement changes.
        FMOD::DSPConnection* connection = nullptr;
        if (m_SpatializerDSP->getInput(0, nullptr, &connection) == FMOD_OK && connection != nullptr)
            FMOD_REPORT(kAudioSourceFile, connection->setMix(postGain));
    }
    if (m_DryGroup != nullptr)
        FMOD_REPORT(kAudioSourceFile, m_DryGroup->setAudibilityFactor(audibility));
    return volume;
}

// Copies the cache to one channel, the source's own or a sink's, so CacheFrameParameters has to
// run first. Returns whether FMOD treats the channel as virtual; a missing channel or a failed
// query counts as virtual and so does not keep the effects running.
bool AudioSource::ApplyCachedParameters(SoundChannel& channelHandle)
{
    SoundChannelInstance* channel = channelHandle.Get();
    if (channel == nullptr)
        return true;
    const ParameterCache& cache = m_Cache;
    // release: the rolloff callback on the mixer thread reads the newest value.
    // A spatializer attenuates and pans the signal itself.
    const bool spatialized = m_SpatializerDSP != nullptr && m_SpatializerData != nullptr;
    // A decoder pans the sound field itself; its distance attenuation goes into the volume.
    OrreryAudioAmbisonicData* ambisonic = channel->m_AmbisonicDSP != nullptr ? m_AmbisonicData : nullptr;
    // A value of 1 means no loss in the kit's own rolloff, so the distance is not counted twice.
    channel->m_DistanceAttenuation.store(spatialized || ambisonic != nullptr ? 1.0f : cache.distanceAttenuation,
                                         std::memory_order_release);
    if (ambisonic != nullptr)
    {
        float attenuation = cache.distanceAttenuation;
        void* state = nullptr;
        float answered = attenuation;
        if (ambisonic->distanceattenuationcallback != nullptr &&
            channel->m_AmbisonicDSP->getUserData(&state) == FMOD_OK && state != nullptr &&
            ambisonic->distanceattenuationcallback(static_cast<OrreryAudioEffectState*>(state), cache.distance,
                                                   attenuation, &answered) == 0)
            attenuation = answered;
        // Blends between no loss and the full loss: attenuation 0.5 at blend 0.8 gives (0.5 - 1) *
        // 0.8 + 1 = 0.6, which scales the channel volume below.
        channel->m_AmbisonicDistanceAttenuation = (attenuation - 1.0f) * ambisonic->spatialblend + 1.0f;
    }
    FMOD_VECTOR position = SourceToKit(cache.position), velocity = SourceToKit(cache.velocity);
    channel->set3DAttributes(&position, &velocity);
    // A pan level of 0 makes the channel plain 2D for FMOD, which leaves placement to the plugin.
    // Blend, spread and pan go into its data block instead.
    if (m_SpatializerDSP != nullptr || ambisonic != nullptr)
    {
        FMOD_REPORT(kAudioSourceFile, channel->set3DPanLevel(0.0f));
        FMOD_REPORT(kAudioSourceFile, channel->setPan(0.0f));
    }
    else
    {
        FMOD_REPORT(kAudioSourceFile, channel->set3DPanLevel(cache.spatialBlendLevel));
        FMOD_REPORT(kAudioSourceFile, channel->set3DSpread(cache.spread));
        FMOD_REPORT(kAudioSourceFile, channel->setPan(cache.stereoPan));
    }
    if (m_SpatializerData != nullptr)
    {
        std::memcpy(m_SpatializerData->listenermatrix, cache.listenerMatrix.m_Data, sizeof(float) * 16);
        std::memcpy(m_SpatializerData->sourcematrix, cache.sourceMatrix.m_Data, sizeof(float) * 16);
        m_SpatializerData->spatialblend = cache.spatialBlendLevel;
        m_SpatializerData->spread = cache.spread;
        m_SpatializerData->stereopan = cache.stereoPan;
        m_SpatializerData->reverbzonemix = cache.reverbZoneMix;
    }
    if (ambisonic != nullptr)
    {
        ambisonic->spatialblend = cache.spatialBlendLevel;
        ambisonic->spread = cache.spread;
        ambisonic->stereopan = cache.stereoPan;
        ambisonic->reverbzonemix = cache.reverbZoneMix;
    }
    // The block belongs to the source, so its matrices and speaker count are kept current even
    // when this channel has no decoder.
    if (m_AmbisonicData != nullptr)
    {
        std::memcpy(m_AmbisonicData->listenermatrix, cache.listenerMatrix.m_Data, sizeof(float) * 16);
        std::memcpy(m_AmbisonicData->sourcematrix, cache.sourceMatrix.m_Data, sizeof(float) * 16);
        m_AmbisonicData->ambisonicOutChannels = cache.speakerCount;
    }
    FMOD_REPORT(kAudioSourceFile, channel->set3DMinMaxDistance(cache.minDistance, cache.maxDistance));
    FMOD_REVERB_CHANNELPROPERTIES props = {};
    // Read first, so that setting Room leaves the channel's other reverb fields as they were.
    // -10000 is FMOD's lowest room level, which silences the kit's reverb for a channel whose
    // plugin is handed the reverb mix.
    FMOD_REPORT(kAudioSourceFile, channel->getReverbProperties(&props));
    props.Room = m_SpatializerData != nullptr || ambisonic != nullptr ? -10000 : cache.roomLevel;
    FMOD_REPORT(kAudioSourceFile, channel->setReverbProperties(&props));
    channel->m_DopplerPitch = cache.dopplerPitch;
    channel->UpdatePitch();
    // Passes on the counter raised by SetSpatialize, so a switch of spatialization reaches the
    // channel's rolloff.
    channel->UpdateRolloffEvaluationID(m_RolloffEvaluationID);
    channel->m_Volume = cache.volume * (ambisonic != nullptr ? channel->m_AmbisonicDistanceAttenuation : 1.0f);
    channel->UpdateVolume();
    FMOD_REPORT(kAudioSourceFile, channel->setMute(cache.mute));
    FMOD_REPORT(kAudioSourceFile, channel->setPriority(cache.priority));
    bool isVirtual = true;
    if (channel->isVirtual(&isVirtual) != FMOD_OK)
        return true;
    return isVirtual;
}

// FMOD calls this for a channel's rolloff. The distance it passes is ignored, because
// CacheFrameParameters has already worked out the attenuation on the main thread. An unknown
// channel gets 1, which is no loss.
float AudioSource::rolloffCallback(FMOD::Channel* kitChannel, float)
{
    SoundChannelInstance* channel = SoundChannelInstance::FromKitChannel(kitChannel);
    if (channel == nullptr)
        return 1.0f;
    // acquire: pairs with the main thread's store in ApplyCachedParameters.
    return channel->m_DistanceAttenuation.load(std::memory_order_acquire);
}

IMPLEMENT_REGISTER_CLASS(AudioSource)
IMPLEMENT_OBJECT_SERIALIZE(AudioSource)
