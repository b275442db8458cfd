/*
 * Owns the FMOD system and drives it for the engine: it starts the system from the project's audio
 * settings, updates it once per frame, and closes or restarts it when the settings or the output
 * device change. InitFMOD builds the system, its four channel groups, the master DSP and the sound
 * manager; CloseFMOD undoes this in an order that lets sources, filters and clips release what
 * they hold first. Between the two, Update passes control to mixers, scheduled sources, listeners,
 * sources and reverb zones before the kit itself is updated. Pausing and scheduled starts share
 * the DSP clock, which counts samples. The mixer thread and the main thread meet in one record of
 * atomics, g_AudioMasterDSPInternal.
 */
#include "Modules/Audio/Public/AudioManager.h"

#include "Modules/Audio/Public/AudioCustomFilter.h"
#include "Modules/Audio/Public/AudioEffectInternal.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioMixer.h"
#include "Modules/Audio/Public/AudioReverbZone.h"
#include "Modules/Audio/Public/AudioScriptingClasses.h"
#include "Modules/Audio/Public/AudioSource.h"

#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/File/File.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerPause.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoBehaviourHooks.h"
#include "Runtime/Scripting/Bridge/ScriptingClasses.h"
#include "Runtime/Scripting/Bridge/ScriptingInvocation.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Utilities/Argv.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

// Shared between threads: the mixer thread advances the tick in AudioMasterDSPProcessCallback,
// while the main thread writes the rate, block length and flags in InitFMOD and Update. Its
// address is the master DSP's user data, so it has to outlive that unit.
AudioMasterDSPInternal g_AudioMasterDSPInternal;

namespace audio_manager_detail
{
const char* const kAudioManagerFile = "Modules/Audio/Public/AudioManager";

// Chooses the memory label from the low 16 bits of the kit's type and ignores the bits above them,
// so 0x10004 gets the same label as 4. KitAlloc, KitRealloc and KitFree must agree on this
// mapping, because a block has to be released under the label it was allocated with.
MemLabelId LabelForKitMemory(unsigned int type)
{
    switch (type & 0xFFFF)
    {
    case 1:
    case 2:
        return kMemFMODStream;
    case 4:
        return kMemFMODSample;
    case 8:
        return kMemFMODExtraDSP;
    default:
        return kMemFMOD;
    }
}

// Every kit block carries its label in a 16-byte header so that a release
// finds it again.
void* KitAlloc(unsigned int size, unsigned int type, const char*)
{
    MemLabelId label = LabelForKitMemory(type);
    unsigned char* block = static_cast<unsigned char*>(ORRERY_MALLOC_NULL(label, size + 16u));
    if (block == nullptr)
        return nullptr;
    // The type goes into the first bytes of the header, and the kit gets the address 16 bytes
    // further on. A 16-byte header leaves the pointer's alignment to 16 as the allocator made it.
    // KitRealloc and KitFree step back by the same 16 bytes, so the three must change together.
    std::memcpy(block, &type, sizeof(type));
    return block + 16;
}

// Resizes under the label stored in the header, not the one for the type passed in, since the
// block belongs to the old label. The header moves along with the contents, so the stored type
// stays valid for the next call. A null pointer makes this a plain allocation, as with the
// standard realloc.
void* KitRealloc(void* ptr, unsigned int size, unsigned int type, const char*)
{
    if (ptr == nullptr)
        return KitAlloc(size, type, nullptr);
    unsigned char* block = static_cast<unsigned char*>(ptr) - 16;
    unsigned int oldType;
    std::memcpy(&oldType, block, sizeof(oldType));
    block = static_cast<unsigned char*>(ORRERY_REALLOC(LabelForKitMemory(oldType), block, size + 16u));
    return block != nullptr ? block + 16 : nullptr;
}

// Reads the label back from the header and leaves the type argument unnamed. A null pointer is
// accepted and does nothing.
void KitFree(void* ptr, unsigned int, const char*)
{
    if (ptr == nullptr)
        return;
    unsigned char* block = static_cast<unsigned char*>(ptr) - 16;
    unsigned int type;
    std::memcpy(&type, block, sizeof(type));
    ORRERY_FREE(LabelForKitMemory(type), block);
}

// Opens a file for the kit. On success the File object belongs to the handle until FileClose
// deletes it; on failure it is deleted here and the output arguments stay untouched. The size is
// capped at 0xFFFFFFFF because the kit takes 32 bits, so a 5 GB file is reported as one byte less
// than 4 GB.
FMOD_RESULT FileOpen(const char* name, int, unsigned int* filesize, void** handle, void** userdata)
{
    File* file = ORRERY_NEW(File, kMemAudio)();
    if (file == nullptr)
        return FMOD_ERR_MEMORY;
    if (name == nullptr || !file->Open(name, File::kReadPermission))
    {
        ORRERY_DELETE(file, kMemAudio);
        return FMOD_ERR_FILE_NOTFOUND;
    }
    uint64_t length = file->GetFileLength();
    *filesize = static_cast<unsigned int>(std::min<uint64_t>(length, 0xFFFFFFFFu));
    *handle = file;
    *userdata = nullptr;
    return FMOD_OK;
}

// Deletes the File object even when closing it fails, so the handle must not be used again
// whatever the result is.
FMOD_RESULT FileClose(void* handle, void*)
{
    if (handle == nullptr)
        return FMOD_ERR_FILE_BAD;
    File* file = static_cast<File*>(handle);
    bool closed = file->Close();
    ORRERY_DELETE(file, kMemAudio);
    return closed ? FMOD_OK : FMOD_ERR_FILE_BAD;
}

struct FilePosition
{
    uint64_t position;
};

// A short read is reported as end of file, but the bytes that did arrive are counted in bytesread,
// so the last partial block of a file still reaches the kit.
FMOD_RESULT FileRead(void* handle, void* buffer, unsigned int sizebytes, unsigned int* bytesread, void*)
{
    if (handle == nullptr)
        return FMOD_ERR_INTERNAL;
    File* file = static_cast<File*>(handle);
    size_t got = file->Read(buffer, sizebytes);
    *bytesread = static_cast<unsigned int>(got);
    return got < sizebytes ? FMOD_ERR_FILE_EOF : FMOD_OK;
}

FMOD_RESULT FileSeek(void* handle, unsigned int pos, void*)
{
    if (handle == nullptr)
        return FMOD_ERR_INTERNAL;
    File* file = static_cast<File*>(handle);
    // A zero-length read at the position moves the file there.
    char none;
    file->Read(pos, &none, 0);
    // A position equal to the length is accepted, and the next read there then returns end of
    // file. A position beyond the length is an error.
    return pos <= file->GetFileLength() ? FMOD_OK : FMOD_ERR_FILE_BAD;
}

// Limits a setting to its range. NaN needs its own test because comparisons with it are false:
// std::max and std::min would both hand it through unchanged. Integers skip that test at compile
// time.
template <class T> T ClampNaN(T value, T low, T high, T fallback)
{
    if constexpr (std::is_floating_point_v<T>)
        if (std::isnan(value))
            return fallback;
    return std::min(std::max(value, low), high);
}
// The decoder the settings name, for a channel playing an ambisonic clip.
FMOD::DSP* CreateAmbisonicDecoder(uint64_t flags, OrreryAudioAmbisonicData* data)
{
    // Registered with SoundChannelInstance by the AudioManager constructor, so it looks the
    // manager up on each call and returns null when there is no manager, no running system or no
    // decoder matching the setting and flags.
    AudioManager* audio = GetAudioManagerPtr();
    if (audio == nullptr || audio->GetFMODSystem() == nullptr)
        return nullptr;
    AudioEffectInternalDefinition* definition = audio->GetCurrentAmbisonicDefinition(flags);
    return definition != nullptr ? definition->CreateDSP(audio->GetFMODSystem(), nullptr, nullptr, data, nullptr)
                                 : nullptr;
}
// Collects the loaded objects of a type first and then calls the function on each. The pointers
// are gathered before the first call, so the function must not destroy objects that are still
// waiting in the list.
template <class T, class Function> void ForEachObject(Function function)
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<T>(), objects);
    for (Object* object : objects)
        function(*static_cast<T*>(object));
}
} // namespace audio_manager_detail
using namespace audio_manager_detail;

// Brings loaded or scripted values into the ranges the kit is started with. Zero stays valid for
// the sample rate and the DSP buffer size, where InitNormal reads it as the kit's own default. For
// the speaker mode and the voice counts zero becomes 1: a virtual voice count of 0 turns into 1,
// and one of 5000 into 4095.
void AudioManagerSettings::CheckConsistency()
{
    m_Volume = ClampNaN(m_Volume, 0.0f, 1.0f, 1.0f);
    m_RolloffScale = ClampNaN(m_RolloffScale, 0.0f, 10.0f, 1.0f);
    m_DopplerFactor = ClampNaN(m_DopplerFactor, 0.0f, 10.0f, 1.0f);
    if (m_DefaultSpeakerMode <= 0)
        m_DefaultSpeakerMode = 1;
    m_DefaultSpeakerMode = std::min(m_DefaultSpeakerMode, 7);
    m_SampleRate = std::clamp(m_SampleRate, 0, 96000);
    m_DSPBufferSize = std::clamp(m_DSPBufferSize, 0, 8192);
    m_VirtualVoiceCount = m_VirtualVoiceCount <= 0 ? 1 : std::min(m_VirtualVoiceCount, 4095);
    m_RealVoiceCount = m_RealVoiceCount <= 0 ? 1 : std::min(m_RealVoiceCount, 255);
}

// Turns a schedule time into a DSP clock value in samples. A positive time is a point on the
// clock, moved later by the samples spent paused: 2.0 s at 48000 Hz with 4800 paused samples gives
// 100800. A negative time is a delay from now: -0.5 s at clock 96000 gives 120000. Zero gives 0,
// and ProcessScheduledSources sets no delay for it.
uint64_t ComputeScheduledStart(double time, int rate, uint64_t now, uint64_t accumulatedPause)
{
    if (time > 0.0)
        return static_cast<uint64_t>(time * rate) + accumulatedPause;
    if (time < 0.0)
        return now + static_cast<uint64_t>(-time * rate);
    return 0;
}

// Starts no audio: the FMOD system is created in AwakeFromLoad, once the settings are loaded. The
// domain reload callback is registered with this object as its key, so the destructor must
// unregister it with the same arguments.
AudioManager::AudioManager(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    SoundChannelInstance::SetAmbisonicDecoderFactory(CreateAmbisonicDecoder);
    GlobalCallbacks::Get().didReloadMonoDomain.Register(nullptr, DidReloadDomain, this);
}

// The kit is closed and released before the output target is deleted, because the system was given
// that target and could still write to it. After MainThreadCleanup has run, m_FMODSystem is null
// and the first block is skipped. The effect definitions are owned by the manager and go here.
AudioManager::~AudioManager()
{
    if (m_FMODSystem != nullptr)
    {
        CloseFMOD();
        m_FMODSystem->release();
        m_FMODSystem = nullptr;
    }
    delete m_OutputTarget;
    for (AudioEffectInternalDefinition* definition : m_EffectDefinitions)
        ORRERY_DELETE(definition, kMemAudio);
    ORRERY_DELETE(m_ScriptBufferManager, kMemAudio);
    GlobalCallbacks::Get().didReloadMonoDomain.Unregister(nullptr, DidReloadDomain, this);
}

// Creates the buffer manager on first use, with whatever system the manager holds at that moment.
// DidReloadDomain does not create one, so a domain reload costs nothing until a caller has asked
// for the buffers.
AudioScriptBufferManager* AudioManager::GetScriptBufferManager()
{
    if (m_ScriptBufferManager == nullptr)
    {
        m_ScriptBufferManager = ORRERY_NEW(AudioScriptBufferManager, kMemAudio)();
        m_ScriptBufferManager->Init(m_FMODSystem);
    }
    return m_ScriptBufferManager;
}

void AudioManager::DidReloadDomain(const void* manager)
{
    AudioManager* self = const_cast<AudioManager*>(static_cast<const AudioManager*>(manager));
    if (self->m_ScriptBufferManager != nullptr)
        self->m_ScriptBufferManager->DidReloadDomain(self->m_FMODSystem);
}

// Room for 1024 entries is reserved on the first call, so the array does not move while it grows
// up to that size. Definitions added through the returned reference become the manager's property
// and are deleted in its destructor.
dynamic_array<AudioEffectInternalDefinition*>& AudioManager::GetAudioEffectInternalDefinitions()
{
    if (m_EffectDefinitions.capacity() == 0)
        m_EffectDefinitions.reserve(1024);
    return m_EffectDefinitions;
}

namespace
{
// Finds an effect by exact name among the definitions collected for the given flags; the first
// match wins. An empty name means that nothing is chosen and gives null before the list is built.
AudioEffectInternalDefinition* FindEffectDefinition(const core::string& name, uint64_t flags)
{
    if (name.empty())
        return nullptr;
    dynamic_array<AudioEffectInternalDefinition*> candidates(kMemTempAlloc);
    GetAudioSpatializerDefinitions(candidates, flags);
    for (AudioEffectInternalDefinition* candidate : candidates)
        if (name == candidate->m_Description->m_Definition.name)
            return candidate;
    return nullptr;
}

// Returns the setting if an effect of that name exists, else an empty string. The last name found
// is remembered, so repeated calls with an unchanged setting skip the search. A failed search
// leaves the remembered name alone: after finding "A", a setting of "B" that matches nothing
// returns empty, and going back to "A" is answered at once.
core::string FoundEffectName(const core::string& setting, core::string& remembered, uint64_t flags)
{
    if (!setting.empty() && setting == remembered)
        return setting;
    if (FindEffectDefinition(setting, flags) == nullptr)
        return core::string();
    remembered = setting;
    return setting;
}
} // namespace

AudioEffectInternalDefinition* AudioManager::GetCurrentSpatializerDefinition()
{
    return FindEffectDefinition(m_Settings.m_SpatializerPlugin, kOrreryAudioEffectDefinitionFlags_IsSpatializer);
}

AudioEffectInternalDefinition* AudioManager::GetCurrentAmbisonicDefinition(uint64_t flags)
{
    return FindEffectDefinition(m_Settings.m_AmbisonicDecoderPlugin, flags);
}

core::string AudioManager::GetCurrentSpatializerDefinitionName()
{
    return FoundEffectName(m_Settings.m_SpatializerPlugin, m_FoundSpatializerName,
                           kOrreryAudioEffectDefinitionFlags_IsSpatializer);
}

core::string AudioManager::GetCurrentAmbisonicDefinitionName(uint64_t flags)
{
    return FoundEffectName(m_Settings.m_AmbisonicDecoderPlugin, m_FoundAmbisonicName, flags);
}

// Reads or writes the settings, depending on the transfer type. The strings are the keys of the
// stored data, spaces included, so renaming one loses the value in existing projects. The order
// and the Align calls matter as well: strings and bools can leave the position between four-byte
// boundaries, and readers and writers must pad at the same places.
template <class TransferFunction> void AudioManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // A remap pass deals with object references, and the settings hold none, so it ends after the
    // base class.
    if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
        return;
    transfer.Transfer(m_Settings.m_Volume, "m_Volume");
    transfer.Transfer(m_Settings.m_RolloffScale, "Rolloff Scale");
    transfer.Transfer(m_Settings.m_DopplerFactor, "Doppler Factor");
    transfer.Transfer(m_Settings.m_DefaultSpeakerMode, "Default Speaker Mode");
    transfer.Transfer(m_Settings.m_SampleRate, "m_SampleRate");
    transfer.Transfer(m_Settings.m_DSPBufferSize, "m_DSPBufferSize");
    transfer.Transfer(m_Settings.m_VirtualVoiceCount, "m_VirtualVoiceCount");
    transfer.Transfer(m_Settings.m_RealVoiceCount, "m_RealVoiceCount");
    transfer.Transfer(m_Settings.m_SpatializerPlugin, "m_SpatializerPlugin");
    transfer.Align();
    transfer.Transfer(m_Settings.m_AmbisonicDecoderPlugin, "m_AmbisonicDecoderPlugin");
    transfer.Align();
    transfer.Transfer(m_Settings.m_DisableAudio, "m_DisableAudio");
    transfer.Transfer(m_Settings.m_VirtualizeEffects, "m_VirtualizeEffects");
    transfer.Align();
}

void AudioManager::CheckConsistency()
{
    Super::CheckConsistency();
    m_Settings.CheckConsistency();
}

// The zeroed device GUIDs stand for the default device; SetActiveOutputDriver treats an all-zero
// GUID as driver 0.
void AudioManager::Reset()
{
    Super::Reset();
    m_Settings = AudioManagerSettings();
    m_OutputDevice = {};
    m_MicrophoneDevice = {};
}

// Passes a kit result through as true or false. A failure is logged behind the given message and
// kept as the last error text and code. A success does not clear them, so they describe the latest
// failure and not the latest call.
bool AudioManager::ValidateFMODResult(FMOD_RESULT result, const char* message)
{
    if (result == FMOD_OK)
        return true;
    m_LastErrorText = FMOD_ErrorString(result);
    m_LastErrorCode = result;
    ErrorStringMsg("%s%s", message, m_LastErrorText.c_str());
    return false;
}

// Creates a sound whose data is pulled from a download through the WWW callbacks of AudioClip.
// Streaming takes precedence over compressed when both are asked for. Failure returns null and
// records the last error without logging it, unlike ValidateFMODResult, so the caller decides
// whether to report it.
SoundHandle::Instance* AudioManager::CreateFMODSoundFromWWW(IWWWStream* stream, int type, int format,
                                                            unsigned int frequency, unsigned int channels,
                                                            bool streaming, bool compressed, SampleClip* clip)
{
    if (m_FMODSystem == nullptr || m_SoundManager == nullptr || stream == nullptr)
        return nullptr;
    FMOD_CREATESOUNDEXINFO exinfo;
    // FMOD takes zero fields of this structure as not given and checks cbsize to recognise its
    // layout, so the structure is cleared before the few fields in use are filled.
    std::memset(&exinfo, 0, sizeof(exinfo));
    exinfo.cbsize = sizeof(exinfo);
    exinfo.numchannels = static_cast<int>(channels);
    exinfo.defaultfrequency = static_cast<int>(frequency);
    exinfo.format = format;
    exinfo.decodebuffersize = 16384;
    exinfo.suggestedsoundtype = type;
    exinfo.useropen = AudioClip::WWWOpen;
    exinfo.userclose = AudioClip::WWWClose;
    exinfo.userread = AudioClip::WWWRead;
    exinfo.userseek = AudioClip::WWWSeek;
    FMOD_MODE mode = type == 13 ? 0x8051u : 0x2000051u;
    mode |= streaming ? FMOD_CREATESTREAM : compressed ? FMOD_CREATECOMPRESSEDSAMPLE : FMOD_CREATESAMPLE;
    // Raw data has no header, so the kit relies on the channel count, rate and format set above.
    if (type == FMOD_SOUND_TYPE_RAW)
        mode |= FMOD_OPENRAW;
    SoundHandle::Instance* instance = nullptr;
    // The stream stands in for the file name: the callbacks take it back.
    FMOD_RESULT result =
        LoadFMODSound(&instance, m_SoundManager, reinterpret_cast<const char*>(stream), mode, clip, 0, 0, &exinfo);
    if (result != FMOD_OK)
    {
        m_LastErrorText = FMOD_ErrorString(result);
        m_LastErrorCode = result;
        return nullptr;
    }
    return instance;
}

// Creates a sound without a file: the name is null and the kit asks moviepcmread for samples, with
// the clip as user data. The clip therefore has to stay alive as long as the sound. The format is
// mono 16-bit at 22050 Hz, so a decode buffer of 4096 samples covers about 0.19 s. Failures are
// recorded without a log entry.
SoundHandle::Instance* AudioManager::CreateFMODSoundFromMovie(AudioClip* clip)
{
    if (m_FMODSystem == nullptr || m_SoundManager == nullptr)
        return nullptr;
    FMOD_CREATESOUNDEXINFO exinfo;
    std::memset(&exinfo, 0, sizeof(exinfo));
    exinfo.cbsize = sizeof(exinfo);
    exinfo.length = 0xFFFFFFFFu;
    exinfo.numchannels = 1;
    exinfo.defaultfrequency = 22050;
    exinfo.format = FMOD_SOUND_FORMAT_PCM16;
    exinfo.decodebuffersize = 4096;
    exinfo.pcmreadcallback = AudioClip::moviepcmread;
    exinfo.userdata = clip;
    SoundHandle::Instance* instance = nullptr;
    FMOD_RESULT result = LoadFMODSound(&instance, m_SoundManager, nullptr, 0x20004D1u, clip, 0, 0, &exinfo);
    if (result != FMOD_OK)
    {
        m_LastErrorText = FMOD_ErrorString(result);
        m_LastErrorCode = result;
        return nullptr;
    }
    return instance;
}

// Applies freshly loaded settings. It starts the kit if it is not running, restarts it if a
// setting that is fixed at start-up has changed, and then sets volume and rolloff, which can
// change while it runs. A null sound manager after either step means the start failed, and the
// groups used below may not exist.
void AudioManager::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (m_Settings.m_DisableAudio)
        return;
    if (m_FMODSystem == nullptr || m_SoundManager == nullptr)
    {
        InitFMOD(1);
        m_ListenerPause = false;
        if (m_SoundManager == nullptr)
            return;
    }
    // m_Active holds the settings asked for at the last start, not what the driver granted. If
    // 44100 Hz was refused and the kit's own rate used, both sides still say 44100 and reloading
    // the same settings causes no further restart.
    if (m_Active.sampleRate != m_Settings.m_SampleRate || m_Active.dspBufferSize != m_Settings.m_DSPBufferSize ||
        m_Active.speakerMode != m_Settings.m_DefaultSpeakerMode ||
        m_Active.virtualVoices != m_Settings.m_VirtualVoiceCount || m_Active.realVoices != m_Settings.m_RealVoiceCount)
    {
        ShutdownReinitializeAndReload(1);
        if (m_SoundManager == nullptr)
            return;
    }
    m_AppliedVolume = m_Settings.m_Volume;
    // The master volume goes on the two UseVolume groups, so sources routed to the IgnoreVolume
    // groups keep their level.
    FMOD_REPORT(kAudioManagerFile, m_ChannelGroup_FX_UseVolume->setVolume(m_AppliedVolume));
    FMOD_REPORT(kAudioManagerFile, m_ChannelGroup_NoFX_UseVolume->setVolume(m_AppliedVolume));
    // The first argument is the kit's Doppler scale. It is zero here, and the Doppler setting is
    // not handed over in this call.
    FMOD_REPORT(kAudioManagerFile, m_FMODSystem->set3DSettings(0.0f, 1.0f, m_Settings.m_RolloffScale));
}

// Starts the kit, or starts it again after CloseFMOD. The order is fixed: callbacks and mix mode,
// then InitNormal, and then the groups and units that need a running system. The sound manager
// comes last, so a non-null m_SoundManager tells AwakeFromLoad and Update that the start ran to
// its end.
bool AudioManager::InitFMOD(int outputType)
{
    if (m_Settings.m_DisableAudio)
        return false;
    unsigned int level = 0;
    if (FMOD_Debug_GetLevel(&level) == FMOD_OK && level != 0x9000000)
        FMOD_Debug_SetLevel(0x9000000);
    // Runs when no system object exists. CloseFMOD keeps the object, so a restart for new settings
    // skips this block and keeps the file callbacks, the output target and the mixing mode chosen
    // here.
    if (m_FMODSystem == nullptr)
    {
        // FMOD accepts its memory callbacks only before it has allocated anything, so this has to
        // precede the creation of the system.
        FMOD_Memory_Initialize(nullptr, 0, KitAlloc, KitRealloc, KitFree, 0xFFFFFFFF);
        if (!ValidateFMODResult(FMOD_System_Create(&m_FMODSystem), "FMOD failed to initialize ... "))
            return false;
        FMOD_REPORT(kAudioManagerFile, m_FMODSystem->setFileSystem(FileOpen, FileClose, FileRead, FileSeek, -1));
        core::string wavPath = GetFirstValueForARGV("audioOutputFile");
        if (!wavPath.empty())
        {
            m_OutputTarget = FMOD_CreateWavFileTarget(wavPath.c_str());
            if (m_OutputTarget == nullptr)
                ErrorStringMsg("The audio output file %s cannot be written.", wavPath.c_str());
            m_FMODSystem->setOutputTarget(m_OutputTarget);
        }
        // With this argument, blocks are mixed on request through MixUntil, so audio follows the
        // engine's time and not that of the device.
        m_OnDemandMixing = HasARGV("virtualClock");
    }
    unsigned int version = 0;
    FMOD_REPORT(kAudioManagerFile, m_FMODSystem->getVersion(&version));
    if (!ValidateFMODResult(m_FMODSystem->setStreamBufferSize(64000, FMOD_TIMEUNIT_RAWBYTES),
                            "FMOD failed to initialize ... "))
        return false;
    if (!ValidateFMODResult(m_FMODSystem->setCallback(systemCallback), "FMOD failed to setup system callbacks ... "))
        return false;
    if (!ValidateFMODResult(m_FMODSystem->set3DRolloffCallback(AudioSource::rolloffCallback),
                            "FMOD failed to setup channel callbacks ... "))
        return false;
    if (m_OnDemandMixing)
        m_FMODSystem->setMixMode(FMOD_MIXMODE_ONDEMAND);
    // When not even the null output starts, the system is released and audio is switched off in
    // the settings. Later calls to InitFMOD and AwakeFromLoad then return at once and do not
    // repeat the failing start.
    if (!InitNormal(outputType))
    {
        CloseFMOD();
        m_FMODSystem->release();
        m_FMODSystem = nullptr;
        m_Settings.m_DisableAudio = true;
        return false;
    }
    if (!ValidateFMODResult(m_FMODSystem->getMasterChannelGroup(&m_ChannelGroup_FMODMaster),
                            "FMOD failed to setup channel groups ... "))
        return false;
    // Asks the kit for the rate and block length it really uses, since the settings may be 0 or
    // may have been refused. The clock arrives in two 32-bit halves and becomes the tick's
    // starting value.
    int rate = 0;
    m_FMODSystem->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    unsigned int block = 0;
    m_FMODSystem->getDSPBufferSize(&block, nullptr);
    unsigned int hi = 0, lo = 0;
    m_FMODSystem->getDSPClock(&hi, &lo);
    // relaxed: the mixer has not run a block of this system yet.
    g_AudioMasterDSPInternal.sampleRate.store(static_cast<uint32_t>(rate), std::memory_order_relaxed);
    g_AudioMasterDSPInternal.dspBufferLength.store(block, std::memory_order_relaxed);
    // release: the mixer's first acquire of the tick sees the record filled.
    g_AudioMasterDSPInternal.tick.store((static_cast<uint64_t>(hi) << 32) | lo, std::memory_order_release);

    // This unit sits on the master group, passes the sound through and advances the tick. If it
    // cannot be created the start goes on, but the tick then stays at the value stored above.
    FMOD_DSP_DESCRIPTION master = {};
    std::snprintf(master.name, sizeof(master.name), "MasterDSP");
    master.read = AudioMasterDSPProcessCallback;
    master.userdata = &g_AudioMasterDSPInternal;
    if (m_FMODSystem->createDSP(&master, &m_MasterDSP) == FMOD_OK)
        FMOD_REPORT(kAudioManagerFile, m_ChannelGroup_FMODMaster->addDSP(m_MasterDSP, NULL));

    FMOD::ChannelGroup** groups[4] = {&m_ChannelGroup_FX_IgnoreVolume, &m_ChannelGroup_FX_UseVolume,
                                      &m_ChannelGroup_NoFX_IgnoreVolume, &m_ChannelGroup_NoFX_UseVolume};
    const char* names[4] = {"FX_IgnoreVol", "FX_UseVol", "NoFX_IgnoreVol", "NoFX_UseVol"};
    for (int i = 0; i < 4; ++i)
        if (!ValidateFMODResult(m_FMODSystem->createChannelGroup(names[i], groups[i]),
                                "FMOD failed to setup channel groups ... "))
            return false;
    // Builds the tree: both IgnoreVolume groups hang below the master, and each UseVolume group
    // below its IgnoreVolume partner. Filters on FX_IgnoreVol thus also process FX_UseVol, while
    // the NoFX branch goes around them. Volume set on a UseVolume group does not touch sound that
    // enters at its parent.
    if (!ValidateFMODResult(m_ChannelGroup_FMODMaster->addGroup(m_ChannelGroup_FX_IgnoreVolume),
                            "FMOD failed to setup channel groups ... ") ||
        !ValidateFMODResult(m_ChannelGroup_FX_IgnoreVolume->addGroup(m_ChannelGroup_FX_UseVolume),
                            "FMOD failed to setup channel groups ... ") ||
        !ValidateFMODResult(m_ChannelGroup_FMODMaster->addGroup(m_ChannelGroup_NoFX_IgnoreVolume),
                            "FMOD failed to setup channel groups ... ") ||
        !ValidateFMODResult(m_ChannelGroup_NoFX_IgnoreVolume->addGroup(m_ChannelGroup_NoFX_UseVolume),
                            "FMOD failed to setup channel groups ... "))
        return false;
    // Needs the finished tree, because it follows the connections of the master group's units.
    FixMasterGroupRouting();
    m_Active = {m_Settings.m_DefaultSpeakerMode, m_Settings.m_SampleRate, m_Settings.m_DSPBufferSize,
                m_Settings.m_VirtualVoiceCount, m_Settings.m_RealVoiceCount};
    m_SoundManager = ORRERY_NEW(SoundManager, kMemAudio)(m_FMODSystem);
    m_MixedBlocks = 0;
    return true;
}

// Updates the kit before reading its unit graph, then moves the reverb units. Without a system or
// master group there is nothing to repair.
void AudioManager::FixMasterGroupRouting()
{
    if (m_FMODSystem == nullptr || m_ChannelGroup_FMODMaster == nullptr)
        return;
    FMOD_REPORT(kAudioManagerFile, m_FMODSystem->update());
    RerouteReverbUnits(m_ChannelGroup_FMODMaster);
}

// Moves the kit's "SFX Reverb" units from beside the master group to a place inside it. They start
// as inputs of the unit that the master's head feeds, and so bypass the master chain; afterwards
// they feed a unit two steps below the head, and their sound passes through the chain like the
// rest.
void AudioManager::RerouteReverbUnits(FMOD::ChannelGroup* master)
{
    // A failed call is reported under its own text; a missing unit ends the repair.
    auto succeeded = [](FMOD_RESULT result, int line, const char* call)
    {
        if (result != FMOD_OK)
            ReportFMODCall(kAudioManagerFile, line, call, result);
        return result == FMOD_OK;
    };
    FMOD::DSP* dspMaster = nullptr;
    FMOD::DSP* dspMasterParent = nullptr;
    FMOD::DSP* dspTarget = nullptr;
    if (!succeeded(master->getDSPHead(&dspMaster), __LINE__, "m_ChannelGroup_FMODMaster->getDSPHead(&dspMaster)") ||
        dspMaster == nullptr)
        return;
    // dspTarget is used twice: it first takes the head's first input, then that unit's own first
    // input. Both steps and the parent are checked before the graph is changed.
    if (!succeeded(dspMaster->getOutput(0, &dspMasterParent, NULL), __LINE__,
                   "dspMaster->getOutput(0, &dspMasterParent, NULL)") ||
        !succeeded(dspMaster->getInput(0, &dspTarget, NULL), __LINE__, "dspMaster->getInput(0, &dspTarget, NULL)") ||
        dspTarget == nullptr ||
        !succeeded(dspTarget->getInput(0, &dspTarget, NULL), __LINE__, "dspTarget->getInput(0, &dspTarget, NULL)") ||
        dspMasterParent == nullptr || dspTarget == nullptr)
        return;
    int numInputs = 0;
    if (!succeeded(dspMasterParent->getNumInputs(&numInputs), __LINE__, "dspMasterParent->getNumInputs(&numInputs)"))
        return;
    for (int n = 0; n < numInputs; ++n)
    {
        FMOD::DSP* dspToBeRerouted = nullptr;
        if (!succeeded(dspMasterParent->getInput(n, &dspToBeRerouted, NULL), __LINE__,
                       "dspMasterParent->getInput(n, &dspToBeRerouted, NULL)") ||
            dspToBeRerouted == nullptr)
            return;
        char namebuf[32] = {};
        if (!succeeded(dspToBeRerouted->getInfo(namebuf, NULL, NULL, NULL, NULL), __LINE__,
                       "dspToBeRerouted->getInfo(namebuf, NULL, NULL, NULL, NULL)"))
            return;
        if (std::strcmp(namebuf, "SFX Reverb") != 0)
            continue;
        // The arguments cut the outputs and keep the inputs, so the reverb goes on receiving its
        // sends and only its destination changes.
        if (!succeeded(dspToBeRerouted->disconnectAll(false, true), __LINE__,
                       "dspToBeRerouted->disconnectAll(false, true)") ||
            !succeeded(dspTarget->addInput(dspToBeRerouted, NULL), __LINE__,
                       "dspTarget->addInput(dspToBeRerouted, NULL)"))
            return;
        // The parent lost this input: the next one now stands at n.
        --n;
        // The bound shrinks with the list. With inputs head, reverb, other, the reverb is moved at
        // n = 1; n drops to 0 and the count to 2, and the next round looks at position 1 again,
        // where the other unit now stands.
        --numInputs;
    }
}

// Configures the system and initialises it. Output type, speaker mode, buffer size, format and
// software channel count have to be set before init, which fixes them. The consistency check runs
// first so that the kit receives values in range. The result is false when a required call fails
// or the null output does not start either.
bool AudioManager::InitNormal(int outputType)
{
    CheckConsistency();
    int numDrivers = 0;
    bool countFailed =
        !ValidateFMODResult(m_FMODSystem->getNumDrivers(&numDrivers), "FMOD failed to get number of drivers ... ");
    // The null output is chosen when the caller passes 0, when there is no driver, or when the
    // drivers cannot be counted. The rest of the start then continues, so the engine runs silently
    // with a working clock.
    if (countFailed || outputType == 0 || numDrivers == 0 || m_Settings.m_DisableAudio)
    {
        if (!ValidateFMODResult(m_FMODSystem->setOutput(FMOD_OUTPUTTYPE_NOSOUND),
                                "FMOD failed to initialize nosound device ... "))
            return false;
    }
    int driverSpeakerMode = 2;
    int driver = 0;
    m_FMODSystem->getDriver(&driver);
    if (numDrivers > 0 &&
        !ValidateFMODResult(m_FMODSystem->getDriverCaps(driver, nullptr, nullptr, nullptr, &driverSpeakerMode),
                            "FMOD failed to get driver capabilities ... "))
        return false;
    int speakerMode = m_Settings.m_DefaultSpeakerMode;
    // The mode is lowered to what the driver reports: a setting of 6 on a driver reporting 2
    // becomes 2. Mode 7 is exempt and passed on as it is. Without drivers the preset value 2 acts
    // as the limit.
    if (driverSpeakerMode < speakerMode && speakerMode != 7)
        speakerMode = driverSpeakerMode;
    if (m_FMODSystem->setSpeakerMode(speakerMode) != FMOD_OK)
    {
        WarningString(
            "FMOD could not set speaker mode to the one specified in the project settings. Falling back to stereo.");
        if (!ValidateFMODResult(m_FMODSystem->setSpeakerMode(2), "FMOD failed to set speaker mode ... "))
            return false;
    }
    // Read once, before the first setDSPBufferSize overwrites it. A later restart with the setting
    // back at 0 can then return to the kit's original length and not to the one set last.
    if (m_DefaultDSPBufferLength == 0)
        m_FMODSystem->getDSPBufferSize(&m_DefaultDSPBufferLength, nullptr);
    int numBuffers = 0;
    if (!ValidateFMODResult(m_FMODSystem->getDSPBufferSize(nullptr, &numBuffers),
                            "FMOD failed to get number of DSP buffers"))
        return false;
    unsigned int length = m_Settings.m_DSPBufferSize != 0 ? static_cast<unsigned int>(m_Settings.m_DSPBufferSize)
                                                          : m_DefaultDSPBufferLength;
    if (!ValidateFMODResult(m_FMODSystem->setDSPBufferSize(length, numBuffers),
                            "FMOD failed to set DSP Buffer size ... "))
        return false;
    int kitRate = 0, format = 0, resampler = 0;
    if (!ValidateFMODResult(m_FMODSystem->getSoftwareFormat(&kitRate, &format, nullptr, nullptr, &resampler, nullptr),
                            "FMOD failed to get driver capabilities ... "))
        return false;
    int rate = m_Settings.m_SampleRate != 0 ? m_Settings.m_SampleRate : kitRate;
    // If the kit rejects the wanted rate, the rate it reported itself is tried, so an unsupported
    // setting does not stop the start.
    FMOD_RESULT result = m_FMODSystem->setSoftwareFormat(rate, format, 0, 8, resampler);
    if (result == FMOD_ERR_INVALID_PARAM)
        result = m_FMODSystem->setSoftwareFormat(kitRate, format, 0, 8, resampler);
    if (!ValidateFMODResult(result, "FMOD failed to get driver capabilities ... "))
        return false;
    if (!ValidateFMODResult(m_FMODSystem->setSoftwareChannels(m_Settings.m_RealVoiceCount),
                            "FMOD failed to set software channel count ... "))
        return false;
    // The virtual voice count is the number of channels the kit manages; the real voice count set
    // just above limits how many of them are mixed in software. If the device fails to open, a
    // second attempt runs with the null output.
    if (m_FMODSystem->init(m_Settings.m_VirtualVoiceCount, 0, nullptr) != FMOD_OK)
    {
        ErrorString("FMOD failed to initialize the output device, attempting to initialize the null output.");
        m_FMODSystem->setOutput(FMOD_OUTPUTTYPE_NOSOUND);
        if (!ValidateFMODResult(m_FMODSystem->init(m_Settings.m_VirtualVoiceCount, 0, nullptr),
                                "FMOD failed to initialize ... "))
            return false;
    }
    return true;
}

// Takes down what InitFMOD built but keeps the system object, which the callers either release or
// start again. Users of the kit go before the things they use: sources, listeners, zones and
// mixers first, then the sound manager, the groups and the master DSP, and finally the clips.
// Without a system it does nothing.
void AudioManager::CloseFMOD()
{
    if (m_FMODSystem == nullptr)
        return;
    FMOD::ChannelGroup** groups[4] = {&m_ChannelGroup_FX_IgnoreVolume, &m_ChannelGroup_NoFX_IgnoreVolume,
                                      &m_ChannelGroup_FX_UseVolume, &m_ChannelGroup_NoFX_UseVolume};
    // Script filters keep their bypass across the restart.
    ForEachObject<MonoBehaviour>(
        [](MonoBehaviour& behaviour)
        {
            FMOD::DSP* dsp = MonoBehaviourGetDSP(behaviour);
            if (dsp == nullptr)
                return;
            void* userData = nullptr;
            FMOD_REPORT(kAudioManagerFile, dsp->getUserData(&userData));
            bool bypass = false;
            FMOD_REPORT(kAudioManagerFile, dsp->getBypass(&bypass));
            if (userData != nullptr)
                static_cast<AudioCustomFilter*>(userData)->m_SavedBypassState = bypass;
        });
    // Has to come after the loop above: the listener's cleanup releases the kit units of script
    // filters, and their bypass state could not be read any more.
    ForEachObject<AudioSource>([](AudioSource& source) { source.Cleanup(); });
    ForEachObject<AudioListener>([](AudioListener& listener) { listener.Cleanup(); });
    for (AudioReverbZone* zone : m_ReverbZones)
        zone->Cleanup();
    for (AudioMixer* mixer : m_Mixers)
        mixer->CleanupMemory();
    if (m_SoundManager != nullptr)
        ORRERY_DELETE(m_SoundManager, kMemAudio);
    for (FMOD::ChannelGroup** group : groups)
        if (*group != nullptr)
        {
            (*group)->release();
            *group = nullptr;
        }
    if (m_MasterDSP != nullptr)
    {
        m_MasterDSP->release();
        m_MasterDSP = nullptr;
    }
    // The master group belongs to the kit and was not created here, so the pointer is dropped
    // without a release.
    m_ChannelGroup_FMODMaster = nullptr;
    ForEachObject<AudioClip>([](AudioClip& clip) { clip.Cleanup(); });
    m_FMODSystem->close();
}

// Restarts the kit and rebuilds what lived in it. Clips are loaded before sources, because sources
// play them. Listeners then reconnect their filters, script filters regain their bypass state, and
// reverb zones are set up again. Scripts are told last, when the new system is in place. Without a
// system object it returns at once.
void AudioManager::ShutdownReinitializeAndReload(int outputType)
{
    if (m_FMODSystem == nullptr)
        return;
    CloseFMOD();
    InitFMOD(outputType);
    ForEachObject<AudioClip>([](AudioClip& clip) { clip.AwakeFromLoad(kDefaultAwakeFromLoad); });
    ForEachObject<AudioSource>([](AudioSource& source) { source.AwakeFromLoad(kDefaultAwakeFromLoad); });
    for (AudioListener* listener : std::vector<AudioListener*>(m_Listeners))
        listener->ApplyFilters();
    ForEachObject<MonoBehaviour>(
        [](MonoBehaviour& behaviour)
        {
            FMOD::DSP* dsp = MonoBehaviourGetOrCreateDSP(behaviour);
            if (dsp == nullptr)
                return;
            void* userData = nullptr;
            const FMOD_RESULT read = dsp->getUserData(&userData);
            if (read != FMOD_OK)
                ReportFMODCall(kAudioManagerFile, __LINE__, "dsp->getUserData((void**)&filter)", read);
            // The state saved by CloseFMOD is used when the filter can be reached through the
            // unit's user data. Otherwise the unit follows the behaviour: a disabled one is
            // bypassed, an enabled one is not.
            const bool bypass = read == FMOD_OK && userData != nullptr
                                    ? static_cast<AudioCustomFilter*>(userData)->m_SavedBypassState
                                    : !behaviour.GetEnabled();
            FMOD_REPORT(kAudioManagerFile, dsp->setBypass(bypass));
        });
    for (AudioReverbZone* zone : m_ReverbZones)
        zone->Init();
    MarkConfigurationChanged(false);
    HandlePendingAudioConfigurationCallback();
}

// Notes that scripts need to be told. Several marks before the next callback merge into one, and a
// device change among them is kept: true followed by false still reports true.
void AudioManager::MarkConfigurationChanged(bool deviceWasChanged)
{
    m_ConfigurationPending = true;
    m_DeviceWasChanged = m_DeviceWasChanged || deviceWasChanged;
}

void AudioManager::HandlePendingAudioConfigurationCallback()
{
    if (!m_ConfigurationPending)
        return;
    const bool deviceWasChanged = m_DeviceWasChanged;
    // Cleared before the script runs, so that a handler which changes the configuration again
    // leaves a new request that is not wiped out afterwards.
    m_ConfigurationPending = m_DeviceWasChanged = false;
    // Counts nested calls, since a handler that sets the configuration restarts the kit and ends
    // up here again. The first call sees depth 0 and the nested one 1, and both run; a third sees
    // 2, logs the error and returns. Each path takes its own increment back, so later callbacks
    // work as usual.
    if (m_ConfigurationDepth++ >= 2)
    {
        ErrorString("It appears that OnAudioConfigurationChanged is being called recursively and therefore the calls "
                    "have been aborted after two recursions. Use the deviceWasChanged argument to only call "
                    "AudioSettings.SetConfiguration in response to device changes.");
        --m_ConfigurationDepth;
        return;
    }
    // A handler's exception is dropped without a log entry.
    ScriptingInvocation invocation(kEngineAssemblyName, kEngineNameSpace, "AudioSettings",
                                   "InvokeOnAudioConfigurationChanged");
    invocation.AddBoolean(deviceWasChanged);
    invocation.m_LogException = false;
    invocation.Invoke();
    --m_ConfigurationDepth;
}

// Clears the lists and shuts the kit down. Mixers are cleaned explicitly before their list is
// emptied, because CloseFMOD walks m_Mixers and would find nothing. Sources and listeners do not
// need this: CloseFMOD looks them up by type and not through the manager's lists.
void AudioManager::MainThreadCleanup()
{
    m_ReverbZones.clear();
    if (m_FMODSystem != nullptr)
        for (AudioMixer* mixer : m_Mixers)
            mixer->CleanupMemory();
    m_Mixers.clear();
    m_Listeners.clear();
    m_Sources.clear();
    m_ScheduledSources.clear();
    if (m_FMODSystem != nullptr)
    {
        CloseFMOD();
        m_FMODSystem->release();
        m_FMODSystem = nullptr;
    }
    ORRERY_DELETE(m_ScriptBufferManager, kMemAudio);
    Super::MainThreadCleanup();
}

// Runs on the mixer thread for each block. The tick grows by the length in sample frames, whatever
// the channel count, so it keeps the unit of the DSP clock. The copy covers all the channels: 1024
// frames of stereo are 8192 bytes.
FMOD_RESULT AudioManager::AudioMasterDSPProcessCallback(FMOD_DSP_STATE*, float* in, float* out, unsigned int length,
                                                        int inchannels, int)
{
    // Only the mixer thread writes the tick after start-up.
    // release: readers that acquire the tick see the block's samples written.
    g_AudioMasterDSPInternal.tick.fetch_add(length, std::memory_order_release);
    std::memcpy(out, in, sizeof(float) * length * static_cast<size_t>(inchannels));
    return FMOD_OK;
}

// Receives the kit's notifications. Type 7 brackets an allocation, with data2 telling the push
// from the pop. On a change of the device list it tries to return to the chosen device; with no
// device left it leaves things as they are and waits for the next change.
FMOD_RESULT AudioManager::systemCallback(FMOD::System* system, int type, void* data1, void* data2)
{
    if (type == 7)
        return data2 != nullptr ? SoundManager::OnCreateSoundPushAllocation(data1)
                                : SoundManager::OnCreateSoundPopAllocation();
    if (type == FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED)
    {
        int numDrivers = 0;
        FMOD_RESULT result = system->getNumDrivers(&numDrivers);
        if (result != FMOD_OK)
            return result;
        if (numDrivers == 0)
            return FMOD_OK;
        if (AudioManager* manager = GetAudioManagerPtr())
        {
            if (!manager->SetActiveOutputDriver(&manager->m_OutputDevice))
            {
                WarningString("Default audio device was changed, but the audio system failed to initialize it. "
                              "Attempting to reset sound system.");
                // Only a request, because the restart closes the very system that is making this
                // call. Update carries it out after the kit's own update has returned.
                manager->m_ReinitializeRequested = true;
            }
            else
                manager->MarkConfigurationChanged(true);
        }
    }
    return FMOD_OK;
}

// Runs one audio frame. Scheduled sources join the list before the sources are updated, so they
// take part in the same frame. Listeners go before sources, which use the listener's matrix. The
// kit is updated after the components have handed over their state; a requested restart and the
// script callbacks follow.
void AudioManager::Update()
{
    if (m_FMODSystem == nullptr || m_SoundManager == nullptr)
        return;
    // On the virtual clock the frame's time decides how much is mixed.
    if (m_OnDemandMixing)
        if (TimeManager* time = GetTimeManagerPtr())
            MixUntil(time->GetRealtime());
    if (!m_Mixers.empty())
    {
        TimeManager* time = GetTimeManagerPtr();
        for (AudioMixer* mixer : std::vector<AudioMixer*>(m_Mixers))
            mixer->Update(time == nullptr                  ? 0.0f
                          : mixer->UpdatesInUnscaledTime() ? time->GetFrameUnscaledDeltaTime()
                                                           : time->GetDeltaTime());
    }
    ProcessScheduledSources();
    // Walks a copy, because an update can change the list. The search compares pointers without
    // following them, so a listener removed earlier in the round is skipped even if it no longer
    // exists. The sources below are handled the same way.
    for (AudioListener* listener : std::vector<AudioListener*>(m_Listeners))
        if (std::find(m_Listeners.begin(), m_Listeners.end(), listener) != m_Listeners.end())
            listener->Update();
    for (AudioManagedSource* source : std::vector<AudioManagedSource*>(m_Sources))
        if (std::find(m_Sources.begin(), m_Sources.end(), source) != m_Sources.end())
            source->Update();
    for (AudioReverbZone* zone : m_ReverbZones)
        zone->Update();
    int rate = 0;
    m_FMODSystem->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    // relaxed: flags and rate are only written here; readers need no ordering with them.
    g_AudioMasterDSPInternal.sampleRate.store(static_cast<uint32_t>(rate), std::memory_order_relaxed);
    // Rewrites the two lowest bits and keeps the others. Bit 0 is set on each update and bit 1
    // while the player is paused: a value of 6 becomes 5 when not paused.
    uint32_t flags = g_AudioMasterDSPInternal.flags.load(std::memory_order_relaxed) & ~3u;
    flags |= 1u | (GetPlayerPause() != kPlayerPauseNone ? 2u : 0u);
    g_AudioMasterDSPInternal.flags.store(flags, std::memory_order_relaxed);
    m_FMODSystem->update();
    if (m_ReinitializeRequested)
    {
        m_ReinitializeRequested = false;
        ShutdownReinitializeAndReload(1);
    }
    HandlePendingAudioConfigurationCallback();
    AudioScriptingClasses::InvokeOnAudioManagerUpdate();
}

// The fixed-step counterpart of Update, with the same protection against lists that change during
// the walk. Objects moved by physics are meant to be followed here; the kit itself is not updated.
void AudioManager::FixedUpdate()
{
    if (m_FMODSystem == nullptr)
        return;
    for (AudioListener* listener : std::vector<AudioListener*>(m_Listeners))
        if (std::find(m_Listeners.begin(), m_Listeners.end(), listener) != m_Listeners.end())
            listener->FixedUpdate();
    for (AudioManagedSource* source : std::vector<AudioManagedSource*>(m_Sources))
        if (std::find(m_Sources.begin(), m_Sources.end(), source) != m_Sources.end())
            source->FixedUpdate();
}

// Mixes up to a point in time on the virtual clock. The target is a total and not a step, so
// rounding does not add up: 0.5 s at 48000 Hz in blocks of 1024 gives 23 blocks, and with 20
// already mixed it requests 3. The remaining 448 samples count towards a later call. An earlier
// time mixes nothing, and the negated comparison also turns NaN away.
void AudioManager::MixUntil(double seconds)
{
    if (m_FMODSystem == nullptr || !m_OnDemandMixing)
        return;
    int rate = GetDSPSampleRate();
    int block = GetDSPBlockSize();
    if (rate <= 0 || block <= 0 || !(seconds > 0.0))
        return;
    uint64_t wanted = static_cast<uint64_t>(seconds * rate) / static_cast<uint64_t>(block);
    if (wanted > m_MixedBlocks)
    {
        m_FMODSystem->mixBlocks(static_cast<unsigned int>(wanted - m_MixedBlocks));
        m_MixedBlocks = wanted;
    }
}

// Removing before adding keeps the list free of duplicates and moves a known listener to the end,
// which makes it the scene's listener again.
void AudioManager::AddAudioListener(AudioListener* listener)
{
    m_Listeners.erase(std::remove(m_Listeners.begin(), m_Listeners.end(), listener), m_Listeners.end());
    m_Listeners.push_back(listener);
}

// Unlike a listener or a source, a mixer that is already listed keeps its place.
void AudioManager::AddAudioMixer(AudioMixer* mixer)
{
    if (std::find(m_Mixers.begin(), m_Mixers.end(), mixer) == m_Mixers.end())
        m_Mixers.push_back(mixer);
}

void AudioManager::RemoveAudioMixer(AudioMixer* mixer)
{
    m_Mixers.erase(std::remove(m_Mixers.begin(), m_Mixers.end(), mixer), m_Mixers.end());
}

// Reconnects what plays into the given mixer: its sources and the mixers that output to it, but
// not the mixer itself. Null stands for everything. Sources are walked without a copy, so
// ConfigureFMODGroups must not add or remove any.
void AudioManager::RebindAudioSourcesAndSubMixersToMixer(AudioMixer* mixer)
{
    for (AudioManagedSource* source : m_Sources)
        if (mixer == nullptr || source->GetOutputMixer() == mixer)
            source->ConfigureFMODGroups();
    for (AudioMixer* other : std::vector<AudioMixer*>(m_Mixers))
        if (other != mixer && (mixer == nullptr || other->GetOutputMixer() == mixer))
            other->RebindOutput();
}

void AudioManager::AddReverbZone(AudioReverbZone* zone)
{
    if (std::find(m_ReverbZones.begin(), m_ReverbZones.end(), zone) == m_ReverbZones.end())
        m_ReverbZones.push_back(zone);
}

void AudioManager::RemoveReverbZone(AudioReverbZone* zone)
{
    m_ReverbZones.erase(std::remove(m_ReverbZones.begin(), m_ReverbZones.end(), zone), m_ReverbZones.end());
}

void AudioManager::RemoveAudioListener(AudioListener* listener)
{
    m_Listeners.erase(std::remove(m_Listeners.begin(), m_Listeners.end(), listener), m_Listeners.end());
}

void AudioManager::AddAudioSource(AudioManagedSource* source)
{
    m_Sources.erase(std::remove(m_Sources.begin(), m_Sources.end(), source), m_Sources.end());
    m_Sources.push_back(source);
}

// Clears the schedule too, because ProcessScheduledSources follows the stored pointer and would
// otherwise reach a source that has left.
void AudioManager::RemoveAudioSource(AudioManagedSource* source)
{
    m_Sources.erase(std::remove(m_Sources.begin(), m_Sources.end(), source), m_Sources.end());
    m_ScheduledSources.erase(std::remove_if(m_ScheduledSources.begin(), m_ScheduledSources.end(),
                                            [&](const Scheduled& s) { return s.source == source; }),
                             m_ScheduledSources.end());
}

// Keeps one entry per source, so scheduling again replaces the earlier time. The source starts in
// the next ProcessScheduledSources, and the sign of the time is read as in ComputeScheduledStart.
void AudioManager::ScheduleSource(AudioManagedSource* source, double time)
{
    m_ScheduledSources.erase(std::remove_if(m_ScheduledSources.begin(), m_ScheduledSources.end(),
                                            [&](const Scheduled& s) { return s.source == source; }),
                             m_ScheduledSources.end());
    m_ScheduledSources.push_back({source, time});
}

bool AudioManager::IsScheduled(const AudioManagedSource* source) const
{
    for (const Scheduled& s : m_ScheduledSources)
        if (s.source == source)
            return true;
    return false;
}

void AudioManager::ProcessScheduledSources()
{
    // The clock is read once for the whole batch, so sources scheduled with the same delay get the
    // same start sample, even if the mixer moves on during the loop.
    uint64_t now = GetDSPClock();
    std::vector<Scheduled> scheduled;
    // The swap empties the member list before the loop, so a source scheduled from within it waits
    // for the next update and does not disturb the walk.
    scheduled.swap(m_ScheduledSources);
    for (const Scheduled& entry : scheduled)
    {
        if (entry.time != 0.0)
        {
            uint64_t start = ComputeScheduledStart(entry.time, GetDSPSampleRate(), now, m_AccumulatedPause);
            SoundChannel channel = entry.source->GetMainChannel();
            // Without a channel there is nothing to delay, but the source still joins the list
            // below. The start is split into two 32-bit halves for the kit: 0x100000010 becomes 1
            // and 0x10. It is set before UpdatePauseState, so the channel has its start time when
            // its pause state is refreshed.
            if (channel)
            {
                FMOD_REPORT(kAudioManagerFile,
                            channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, static_cast<unsigned int>(start >> 32),
                                              static_cast<unsigned int>(start & 0xFFFFFFFFu)));
                entry.source->SetHasScheduledStart(true);
            }
        }
        AddAudioSource(entry.source);
        entry.source->UpdatePauseState();
    }
}

void AudioManager::SetListenerPause(bool pause)
{
    if (pause == m_ListenerPause)
        return;
    m_ListenerPause = pause;
    UpdatePauseState();
}

void AudioManager::SetApplicationPause(bool pause)
{
    if (pause == m_ApplicationPause)
        return;
    // No frames run while the application is paused: on the virtual clock the
    // time before the pause is mixed playing, the paused time held, at the switch.
    if (m_OnDemandMixing)
        if (TimeManager* time = GetTimeManagerPtr())
            MixUntil(time->GetRealtime());
    m_ApplicationPause = pause;
    UpdatePauseState();
}

// The application pause holds all sources; the listener pause spares those that ignore it. With
// just the listener paused, a source passing true plays on and one passing false stops.
bool AudioManager::ShouldSourcePause(bool ignoresListenerPause) const
{
    return m_ApplicationPause || (m_ListenerPause && !ignoresListenerPause);
}

// Measures how long the audio has been paused and passes the new state to the sources. Both kinds
// of pause count as one span: if the listener pauses at 48000, the application at 60000, and both
// are lifted by 72000, 24000 samples are added. ComputeScheduledStart moves absolute start times
// by this sum.
void AudioManager::UpdatePauseState()
{
    if (m_FMODSystem == nullptr)
        return;
    uint64_t clock = GetDSPClock();
    bool paused = m_ListenerPause || m_ApplicationPause;
    if (paused && m_PauseStart == 0)
        m_PauseStart = clock;
    else if (!paused && m_PauseStart != 0)
    {
        m_AccumulatedPause += clock - m_PauseStart;
        m_PauseStart = 0;
    }
    for (AudioManagedSource* source : std::vector<AudioManagedSource*>(m_Sources))
        source->UpdatePauseState();
}

// Joins the kit's two 32-bit halves into one sample count. It gives 0 without a system or when the
// call fails, so a caller cannot tell those cases from a clock that has just started.
uint64_t AudioManager::GetDSPClock() const
{
    if (m_FMODSystem == nullptr)
        return 0;
    unsigned int hi = 0, lo = 0;
    if (m_FMODSystem->getDSPClock(&hi, &lo) != FMOD_OK)
        return 0;
    return (static_cast<uint64_t>(hi) << 32) | lo;
}

// Asks the kit and not the settings, because the setting may be 0 or may have been replaced in
// InitNormal. Zero means there is no system, which MixUntil checks before dividing.
int AudioManager::GetDSPSampleRate() const
{
    if (m_FMODSystem == nullptr)
        return 0;
    int rate = 0;
    FMOD_REPORT(kAudioManagerFile, m_FMODSystem->getSoftwareFormat(&rate, NULL, NULL, NULL, NULL, NULL));
    return rate;
}

int AudioManager::GetDSPBlockSize() const
{
    if (m_FMODSystem == nullptr)
        return 0;
    unsigned int blockSize = 0;
    FMOD_REPORT(kAudioManagerFile, m_FMODSystem->getDSPBufferSize(&blockSize, NULL));
    return static_cast<int>(blockSize);
}

// Maps the speaker mode recorded at the last start to a number of channels; the mode is not the
// count itself, as mode 3 has 4 and mode 6 has 8. Modes outside the table, 7 among them, and a
// missing system count as stereo.
int AudioManager::GetSpeakerCount() const
{
    if (m_FMODSystem == nullptr)
        return 2;
    switch (m_Active.speakerMode)
    {
    case 1:
        return 1;
    case 2:
        return 2;
    case 3:
        return 4;
    case 4:
        return 5;
    case 5:
        return 6;
    case 6:
        return 8;
    default:
        return 2;
    }
}

// Selects the output device by GUID, since driver indices shift as devices come and go. Null or an
// all-zero GUID selects driver 0. If the current driver already matches, the call succeeds without
// a notification, as nothing changes. An unknown GUID returns false and leaves the driver alone.
bool AudioManager::SetActiveOutputDriver(const FMOD_GUID* guid)
{
    static const FMOD_GUID kZero = {};
    if (m_FMODSystem == nullptr)
        return false;
    if (guid == nullptr || std::memcmp(guid, &kZero, sizeof(kZero)) == 0)
    {
        m_OutputDevice = {};
        return m_FMODSystem->setDriver(0) == FMOD_OK;
    }
    int numDrivers = 0, current = -1;
    if (m_FMODSystem->getNumDrivers(&numDrivers) != FMOD_OK || m_FMODSystem->getDriver(&current) != FMOD_OK)
        return false;
    FMOD_GUID found;
    char name[64];
    if (current >= 0 && m_FMODSystem->getDriverInfo(current, name, sizeof(name), &found) == FMOD_OK &&
        std::memcmp(&found, guid, sizeof(found)) == 0)
        return true;
    for (int i = 0; i < numDrivers; ++i)
    {
        if (m_FMODSystem->getDriverInfo(i, name, sizeof(name), &found) != FMOD_OK ||
            std::memcmp(&found, guid, sizeof(found)) != 0)
            continue;
        FMOD_RESULT result = m_FMODSystem->setDriver(i);
        if (result == FMOD_OK)
        {
            // Scripts hear of the switch at the next HandlePendingAudioConfigurationCallback, not
            // from inside this call.
            MarkConfigurationChanged(true);
            m_OutputDevice = *guid;
            return true;
        }
        if (result == FMOD_ERR_OUTPUT_INIT)
        {
            // The device exists but could not be opened, so the driver in use before is selected
            // again and the search ends. After other errors the loop goes on to the remaining
            // drivers.
            m_FMODSystem->setDriver(current);
            return false;
        }
    }
    return false;
}

void AudioManager::SetDefaultMicrophoneDriver(const FMOD_GUID* guid)
{
    m_MicrophoneDevice = guid != nullptr ? *guid : FMOD_GUID{};
}

int AudioManager::GetNumDevices() const
{
    if (m_FMODSystem == nullptr)
        return 0;
    int numDrivers = 0;
    FMOD_RESULT result = m_FMODSystem->getNumDrivers(&numDrivers);
    if (result != FMOD_OK)
    {
        ReportFMODCall(kAudioManagerFile, __LINE__, "m_FMODSystem->getNumDrivers(&numDrivers)", result);
        return 0;
    }
    return numDrivers;
}

// Returns null without a message when the manager is not loaded or the slot holds another type,
// which suits callers that can run during start-up and shutdown. GetAudioManager adds an error
// entry for callers that need one.
AudioManager* GetAudioManagerPtr()
{
    Object* manager = GetManagerPtrFromContext(ManagerContext::kAudioManager);
    if (manager == nullptr || !manager->Is<AudioManager>())
        return nullptr;
    return static_cast<AudioManager*>(manager);
}

AudioManager* GetAudioManager()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr)
        ErrorString("There is no audio manager: the global managers are not loaded.");
    return manager;
}

IMPLEMENT_REGISTER_CLASS(AudioManager)
IMPLEMENT_OBJECT_SERIALIZE(AudioManager)
