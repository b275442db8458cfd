#include "Modules/Audio/Public/AudioClip.h"

#include "Modules/Audio/Public/AudioManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferKinds.h"

#include <type_traits>

namespace audio_clip_detail
{
const char* const kAudioClipFile = "Modules/Audio/Public/AudioClip";

// The manager when audio runs; null when it is absent or disabled.
AudioManager* RunningAudio()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->IsAudioDisabled() || manager->GetSoundManager() == nullptr)
        return nullptr;
    return manager;
}
} // namespace audio_clip_detail
using namespace audio_clip_detail;

SampleClip::SampleClip(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}

SampleClip::~SampleClip()
{
    m_Sound = SoundHandle();
    KillSoundWeakBlock();
}

template <class TransferFunction> void SampleClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

FMOD_MODE SampleClip::CalculateFMODMode() const
{
    return ::CalculateFMODMode(m_Settings, GetInstanceID());
}

uint32_t SampleClip::CalculateFlags() const
{
    return ::CalculateFlags(m_Settings, ::CalculateFMODMode(m_Settings, 0));
}

void SampleClip::LoadBaseSound()
{
    AudioManager* audio = RunningAudio();
    if (audio == nullptr || m_Resource.m_Source.empty())
        return;
    m_Sound = audio->GetSoundManager()->GetHandle(m_Resource, m_SubsoundIndex, CalculateFMODMode(), CalculateFlags(),
                                                  this, false);
}

bool SampleClip::LoadAudioData()
{
    if (RunningAudio() == nullptr)
        return true;
    if (m_Sound.GetLoadState() == SoundHandle::kLoadStateNone)
        LoadBaseSound();
    return true;
}

bool SampleClip::UnloadAudioData()
{
    AudioManager* audio = RunningAudio();
    if (audio == nullptr)
        return true;
    m_Sound = SoundHandle();
    audio->GetSoundManager()->UnloadClip(this, m_Resource);
    return true;
}

int SampleClip::GetLoadState() const
{
    return m_Sound.GetLoadState();
}

SoundChannel SampleClip::AllocateChannel(bool paused, uint64_t startTime)
{
    if (RunningAudio() == nullptr)
        return SoundChannel();
    if (!m_Sound)
        LoadBaseSound();
    SoundChannel channel = m_Sound.CreateChannel(paused);
    if (startTime != 0 && channel)
        FMOD_REPORT(kAudioClipFile,
                    channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, static_cast<unsigned int>(startTime >> 32),
                                      static_cast<unsigned int>(startTime & 0xFFFFFFFFu)));
    return channel;
}

void SampleClip::ReleaseIfEqual(const SoundHandle& handle)
{
    if (m_Sound.SharesWith(handle))
        m_Sound.Release();
}

void SampleClip::Cleanup()
{
    m_Sound.Release();
    if (AudioManager* audio = RunningAudio())
        if (!m_Resource.m_Source.empty())
            audio->GetSoundManager()->UnloadClip(this, m_Resource);
}

AudioClip::AudioClip(MemLabelId label, ObjectCreationMode mode) : SampleClip(label, mode) {}

AudioClip::~AudioClip() {}

template <class TransferFunction> void AudioClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
        return;
    transfer.Transfer(m_Settings.m_LoadType, "m_LoadType");
    transfer.Transfer(m_Settings.m_Channels, "m_Channels");
    transfer.Transfer(m_Settings.m_Frequency, "m_Frequency");
    transfer.Transfer(m_BitsPerSample, "m_BitsPerSample");
    transfer.Transfer(m_Settings.m_Length, "m_Length");
    transfer.Transfer(m_Settings.m_IsTrackerFormat, "m_IsTrackerFormat");
    transfer.Transfer(m_Ambisonic, "m_Ambisonic");
    transfer.Align();
    transfer.Transfer(m_SubsoundIndex, "m_SubsoundIndex");
    transfer.Transfer(m_PreloadAudioData, "m_PreloadAudioData");
    transfer.Transfer(m_Settings.m_LoadInBackground, "m_LoadInBackground");
    transfer.Transfer(m_Legacy3D, "m_Legacy3D");
    transfer.Align();
    transfer.Transfer(m_Resource, "m_Resource");
    transfer.Transfer(m_Settings.m_CompressionFormat, "m_CompressionFormat");
    transfer.Align();
}

void AudioClip::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (RunningAudio() == nullptr)
        return;
    if (m_PreloadAudioData && m_Settings.m_LoadType != 2)
        LoadSound();
}

bool AudioClip::LoadSound()
{
    Cleanup();
    LoadBaseSound();
    return static_cast<bool>(m_Sound);
}

void AudioClip::MainThreadCleanup()
{
    Cleanup();
    Super::MainThreadCleanup();
}

int AudioClip::GetFrequency() const
{
    return m_Settings.m_Frequency;
}

float AudioClip::GetLengthSec() const
{
    return m_Settings.m_Length;
}

IMPLEMENT_REGISTER_CLASS(SampleClip)
IMPLEMENT_OBJECT_SERIALIZE(SampleClip)
IMPLEMENT_REGISTER_CLASS(AudioClip)
IMPLEMENT_OBJECT_SERIALIZE(AudioClip)
