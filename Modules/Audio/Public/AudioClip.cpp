#include "Modules/Audio/Public/AudioClip.h"

#include "Modules/Audio/Public/AudioCustomFilter.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Runtime/Scripting/Bridge/ScriptingBackend.h"
#include "Runtime/Scripting/Bridge/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferKinds.h"

#include <cstring>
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

AudioClip::~AudioClip()
{
    delete m_LegacyData;
}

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
    m_Sound = CreateSound();
    return static_cast<bool>(m_Sound);
}

SoundHandle AudioClip::CreateSound()
{
    AudioManager* audio = RunningAudio();
    if (audio == nullptr)
        return SoundHandle();
    if (m_LegacyData == nullptr || !m_LegacyData->m_UserPCM)
    {
        LoadBaseSound();
        return m_Sound;
    }
    // Made here, on the main thread: the reader callback only uses it.
    audio->GetScriptBufferManager();
    FMOD_CREATESOUNDEXINFO exinfo = {};
    exinfo.cbsize = sizeof(FMOD_CREATESOUNDEXINFO);
    exinfo.length = m_LegacyData->m_SampleCount * static_cast<unsigned int>(m_Settings.m_Channels) * 4u;
    exinfo.numchannels = m_Settings.m_Channels;
    exinfo.defaultfrequency = m_Settings.m_Frequency;
    exinfo.format = m_LegacyData->m_SoundFormat;
    exinfo.suggestedsoundtype = m_LegacyData->m_SoundType;
    exinfo.pcmreadcallback = ScriptPCMReadCallback;
    exinfo.pcmsetposcallback = ScriptPCMSetPositionCallback;
    const FMOD_MODE mode = m_LegacyData->m_CreateAsStream ? 0x4D2 : 0x552;
    auto GetSoundManager = [audio] { return audio->GetSoundManager(); };
    FMOD_REPORT(kAudioClipFile, GetSoundManager()->CreateSoundInternal(GetName(), mode, &exinfo, m_Sound, 0, this));
    return m_Sound;
}

AudioClipLegacyData* AudioClip::EnableLegacyMode()
{
    if (m_LegacyData == nullptr)
        m_LegacyData = new AudioClipLegacyData();
    return m_LegacyData;
}

namespace audio_clip_detail
{
// The live clip whose sound instance tags the kit sound; null otherwise.
AudioClip* ParentClipOfSound(FMOD::Sound* sound)
{
    void* userData = nullptr;
    if (sound == nullptr || sound->getUserData(&userData) != FMOD_OK)
        return nullptr;
    auto* instance = static_cast<SoundHandle::Instance*>(SoundUserDataObject(userData, SoundInstanceTagHash()));
    return instance != nullptr ? dynamic_cast<AudioClip*>(instance->GetParentClip()) : nullptr;
}

void ReportNotLegacy(const char* function)
{
    ErrorString(Format("Trying to call %s on non-legacy AudioClip!", function).c_str());
}
} // namespace audio_clip_detail

FMOD_RESULT AudioClip::ScriptPCMReadCallback(FMOD::Sound* sound, void* data, unsigned int length)
{
    AudioClip* clip = ParentClipOfSound(sound);
    if (clip == nullptr)
        return FMOD_ERR_FILE_EOF;
    AudioClipLegacyData* legacy = clip->m_LegacyData;
    if (legacy == nullptr)
    {
        ReportNotLegacy("static FMOD_RESULT AudioClip::ScriptPCMReadCallback(FMOD_SOUND *, void *, unsigned int)");
        return FMOD_OK;
    }
    AudioManager* audio = GetAudioManagerPtr();
    ScriptingObjectPtr wrapper = clip->GetCachedScriptingObject();
    if (audio == nullptr || wrapper == nullptr || legacy->m_PCMReaderMethod == nullptr)
        return FMOD_OK;
    ScopedThreadAttach attach(legacy->m_ScriptDomain);
    AudioScriptBufferManager* buffers = audio->GetScriptBufferManager();
    Mutex::AutoLock lock(buffers->GetPCMReadLock());
    const uint32_t count = length / 4;
    ScriptingArrayPtr array = buffers->GetPCMReadArray(count);
    if (array == nullptr)
        return FMOD_OK;
    ScriptingInvocation invocation(wrapper, legacy->m_PCMReaderMethod);
    invocation.AddArray(array);
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
    if (exception == nullptr)
        std::memcpy(data, scripting_array_element_ptr(array, 0, sizeof(float)), sizeof(float) * count);
    return FMOD_OK;
}

FMOD_RESULT AudioClip::ScriptPCMSetPositionCallback(FMOD::Sound* sound, int, unsigned int position, unsigned int)
{
    AudioClip* clip = ParentClipOfSound(sound);
    if (clip == nullptr)
        return FMOD_ERR_FILE_COULDNOTSEEK;
    AudioClipLegacyData* legacy = clip->m_LegacyData;
    if (legacy == nullptr)
    {
        ReportNotLegacy("static FMOD_RESULT AudioClip::ScriptPCMSetPositionCallback(FMOD_SOUND *, int, unsigned int, "
                        "FMOD_TIMEUNIT)");
        return FMOD_OK;
    }
    ScriptingObjectPtr wrapper = clip->GetCachedScriptingObject();
    if (wrapper == nullptr || legacy->m_PCMSetPositionMethod == nullptr)
        return FMOD_OK;
    ScopedThreadAttach attach(legacy->m_ScriptDomain);
    ScriptingInvocation invocation(wrapper, legacy->m_PCMSetPositionMethod);
    invocation.AddInt(static_cast<int32_t>(position));
    invocation.Invoke();
    return FMOD_OK;
}

void AudioClip::MainThreadCleanup()
{
    Cleanup();
    Super::MainThreadCleanup();
}

int AudioClip::GetFrequency() const
{
    if (RunningAudio() != nullptr && m_LegacyData != nullptr && m_Sound)
        return static_cast<int>(m_Sound.GetFrequency());
    return m_Settings.m_Frequency;
}

float AudioClip::GetLengthSec() const
{
    if (RunningAudio() != nullptr && m_LegacyData != nullptr)
        return m_Sound ? m_Sound.GetLengthMS() * 0.001f : 0.0f;
    return m_Settings.m_Length;
}

IMPLEMENT_REGISTER_CLASS(SampleClip)
IMPLEMENT_OBJECT_SERIALIZE(SampleClip)
IMPLEMENT_REGISTER_CLASS(AudioClip)
IMPLEMENT_OBJECT_SERIALIZE(AudioClip)
