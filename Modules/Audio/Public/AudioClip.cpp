/*
 * Turns clip settings and data into playable sounds. A serialized clip asks the sound manager for
 * a handle to its resource, while a clip in legacy mode builds its sound from a download stream, a
 * movie's queued audio or script callbacks. AwakeFromLoad and InitStream lead to LoadSound, which
 * drops the old sound and lets CreateSound choose the route; playback then takes channels from the
 * m_Sound handle. The static callbacks at the end of those routes find their clip through the
 * sound's user data, or their stream through the file handle. Queued movie bytes are read under
 * one mutex shared by the clips.
 */
#include "Modules/Audio/Public/AudioClip.h"

#include "Modules/Audio/Public/AudioCustomFilter.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Runtime/Interfaces/IWWWStream.h"
#include "Runtime/Scripting/Bridge/ScriptingBackend.h"
#include "Runtime/Scripting/Bridge/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferKinds.h"

#include <cstring>
#include <string>
#include <type_traits>

namespace audio_clip_detail
{
const char* const kAudioClipFile = "Modules/Audio/Public/AudioClip";

// The manager when audio runs; null when it is absent or disabled.
AudioManager* RunningAudio()
{
    AudioManager* manager = GetAudioManagerPtr();
    // The sound manager is part of the test, so callers holding a non-null result use
    // GetSoundManager() without checking it again.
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
    // The mode is built with 0 in place of the instance ID, so two clips with equal settings pass
    // the same arguments here.
    return ::CalculateFlags(m_Settings, ::CalculateFMODMode(m_Settings, 0));
}

// Leaves m_Sound as it was when audio is not running or the clip names no source, so callers must
// test the handle afterwards.
void SampleClip::LoadBaseSound()
{
    AudioManager* audio = RunningAudio();
    if (audio == nullptr || m_Resource.m_Source.empty())
        return;
    m_Sound = audio->GetSoundManager()->GetHandle(m_Resource, m_SubsoundIndex, CalculateFMODMode(), CalculateFlags(),
                                                  this, false);
}

// True does not mean that data is loaded: it is returned without audio and after a load that gave
// nothing. GetLoadState tells the outcome.
bool SampleClip::LoadAudioData()
{
    if (RunningAudio() == nullptr)
        return true;
    // Only a clip in the "none" state starts a load, so a repeated call leaves a pending or
    // finished one alone.
    if (m_Sound.GetLoadState() == SoundHandle::kLoadStateNone)
        LoadBaseSound();
    return true;
}

bool SampleClip::UnloadAudioData()
{
    AudioManager* audio = RunningAudio();
    if (audio == nullptr)
        return true;
    // The clip gives up its own handle before the manager is asked to unload the resource.
    m_Sound = SoundHandle();
    audio->GetSoundManager()->UnloadClip(this, m_Resource);
    return true;
}

int SampleClip::GetLoadState() const
{
    return m_Sound.GetLoadState();
}

// Loads the sound on demand, then opens a channel. A startTime of 0 means no scheduled start; any
// other value is a 64-bit DSP clock time that goes to the kit as two 32-bit halves, so 0x100000002
// is passed as 1 and 2.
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

// Releases the sound only if it is the one the given handle shares; a clip that has since moved to
// another sound keeps it.
void SampleClip::ReleaseIfEqual(const SoundHandle& handle)
{
    if (m_Sound.SharesWith(handle))
        m_Sound.Release();
}

void SampleClip::Cleanup()
{
    // The handle is released even when audio is not running; only the manager's unload needs audio
    // and a named source.
    m_Sound.Release();
    if (AudioManager* audio = RunningAudio())
        if (!m_Resource.m_Source.empty())
            audio->GetSoundManager()->UnloadClip(this, m_Resource);
}

AudioClip::AudioClip(MemLabelId label, ObjectCreationMode mode) : SampleClip(label, mode) {}

AudioClip::~AudioClip()
{
    // Null for a clip that never entered legacy mode, which delete accepts.
    delete m_LegacyData;
}

template <class TransferFunction> void AudioClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // A pass that only remaps object references stops after the base class; the settings below are
    // for the other transfers.
    if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
        return;
    // The order of these calls and the Align calls between them fix the binary layout. Each Align
    // follows small fields so that the next one starts on a boundary; moving a field changes how
    // stored data is read.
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
    // Load type 2 is left out even with the preload flag set. Such a clip gets its sound later,
    // from LoadAudioData or the first AllocateChannel.
    if (m_PreloadAudioData && m_Settings.m_LoadType != 2)
        LoadSound();
}

bool AudioClip::LoadSound()
{
    // The old sound goes first because CreateSound can return m_Sound as it stands, and that must
    // not be the previous one.
    Cleanup();
    m_Sound = CreateSound();
    return static_cast<bool>(m_Sound);
}

// Picks one of three routes: the serialized resource when there is no legacy source, the stream or
// movie when the source is external, and otherwise a sound filled by script callbacks. An empty
// handle means that no sound could be made now.
SoundHandle AudioClip::CreateSound()
{
    AudioManager* audio = RunningAudio();
    if (audio == nullptr)
        return SoundHandle();
    if (m_LegacyData == nullptr || (!m_LegacyData->m_ExternalSource && !m_LegacyData->m_UserPCM))
    {
        LoadBaseSound();
        return m_Sound;
    }
    if (m_LegacyData->m_ExternalSource)
    {
        SoundHandle::Instance* instance = nullptr;
        // A stream takes precedence over a movie, which is why SetMoviePlayback drops the stream.
        if (IWWWStream* stream = m_LegacyData->m_Stream)
        {
            if (!m_LegacyData->m_IsStreaming && !stream->IsDownloadComplete())
                return SoundHandle(); // the whole download first
            instance = audio->CreateFMODSoundFromWWW(stream, m_LegacyData->m_SoundType, m_LegacyData->m_SoundFormat,
                                                     static_cast<unsigned int>(m_Settings.m_Frequency),
                                                     static_cast<unsigned int>(m_Settings.m_Channels),
                                                     m_LegacyData->m_IsStreaming, m_LegacyData->m_IsCompressed, this);
        }
        else if (m_LegacyData->m_Movie != nullptr)
            instance = audio->CreateFMODSoundFromMovie(this);
        else
            return m_Sound;
        return audio->GetSoundManager()->GetHandleFromFMODSound(instance, 0, this);
    }
    // Made here, on the main thread: the reader callback only uses it.
    audio->GetScriptBufferManager();
    FMOD_CREATESOUNDEXINFO exinfo = {};
    exinfo.cbsize = sizeof(FMOD_CREATESOUNDEXINFO);
    // The length is in bytes: samples per channel, times channels, times 4 for a float. 44100
    // samples in stereo give 44100 * 2 * 4 = 352800.
    exinfo.length = m_LegacyData->m_SampleCount * static_cast<unsigned int>(m_Settings.m_Channels) * 4u;
    exinfo.numchannels = m_Settings.m_Channels;
    exinfo.defaultfrequency = m_Settings.m_Frequency;
    exinfo.format = m_LegacyData->m_SoundFormat;
    exinfo.suggestedsoundtype = m_LegacyData->m_SoundType;
    exinfo.pcmreadcallback = ScriptPCMReadCallback;
    exinfo.pcmsetposcallback = ScriptPCMSetPositionCallback;
    // The two modes share the bits 0x452 and differ in one each: 0x80 for a stream, 0x100
    // otherwise.
    const FMOD_MODE mode = m_LegacyData->m_CreateAsStream ? 0x4D2 : 0x552;
    auto GetSoundManager = [audio] { return audio->GetSoundManager(); };
    FMOD_REPORT(kAudioClipFile, GetSoundManager()->CreateSoundInternal(GetName(), mode, &exinfo, m_Sound, 0, this));
    return m_Sound;
}

// The data is made on the first call and reused after that. Its presence is what marks a clip as
// legacy, and it stays until the destructor.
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
    // The user data is checked against the instance tag before the cast, and the dynamic_cast
    // turns away a parent that is a plain SampleClip.
    auto* instance = static_cast<SoundHandle::Instance*>(SoundUserDataObject(userData, SoundInstanceTagHash()));
    return instance != nullptr ? dynamic_cast<AudioClip*>(instance->GetParentClip()) : nullptr;
}

void ReportNotLegacy(const char* function)
{
    ErrorString(Format("Trying to call %s on non-legacy AudioClip!", function).c_str());
}
} // namespace audio_clip_detail

// Fills the kit's buffer by calling the script's reader with a float array and copying the result.
// Only a missing clip is returned as an error.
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
    // The thread must be attached to the script domain before the array is fetched or the method
    // invoked, since the kit may call from a thread of its own.
    ScopedThreadAttach attach(legacy->m_ScriptDomain);
    AudioScriptBufferManager* buffers = audio->GetScriptBufferManager();
    // The array comes from a manager that clips share, so the lock is held until the samples are
    // copied out; otherwise another clip's read could overwrite them.
    Mutex::AutoLock lock(buffers->GetPCMReadLock());
    // Bytes to floats: a request for 4096 bytes asks the script for 1024 samples.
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
    // The clip lets go of its sound before the stream reference, because the sound may still be
    // reading from that stream.
    Cleanup();
    if (m_LegacyData != nullptr && m_LegacyData->m_Stream != nullptr)
    {
        m_LegacyData->m_Stream->DropStreamReference();
        m_LegacyData->m_Stream = nullptr;
    }
    Super::MainThreadCleanup();
}

Mutex& AudioClip::QueueMutex()
{
    // One mutex serves the queues of all clips. As a function-local static it is built on first
    // use, and that is thread-safe.
    static Mutex s_QueueMutex;
    return s_QueueMutex;
}

namespace audio_clip_detail
{
// The path's extension of a URL in lower case, without query or fragment.
std::string UrlExtension(const char* url)
{
    std::string text = url != nullptr ? url : "";
    // The query is cut before the dot is looked for: "music/Song.OGG?v=1.2" becomes "Song.OGG" and
    // gives "ogg", where the uncut text would give "2".
    text = text.substr(0, text.find_first_of("?#"));
    size_t slash = text.find_last_of('/');
    size_t scheme = text.find("://");
    // If the last slash is the second one of "://", nothing follows the host. With "http" the mark
    // is at 4 and that slash at 6; without this test the end of the host name would pass for an
    // extension.
    if (scheme != std::string::npos && slash == scheme + 2)
        return std::string(); // a bare host has no path
    std::string name = slash == std::string::npos ? text : text.substr(slash + 1);
    size_t dot = name.find_last_of('.');
    if (dot == std::string::npos)
        return std::string();
    std::string extension = name.substr(dot + 1);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return extension;
}

bool IsTrackerType(int type)
{
    return type == 10 || type == 12 || type == 17 || type == 21;
}

// The read state of one open, made by WWWOpen and deleted by WWWClose, so two opens of the same
// stream advance independently. The total is the size reported at open time.
struct WWWPosition
{
    IWWWStream* stream;
    unsigned int position;
    unsigned int total;
};
} // namespace audio_clip_detail

// Returns false only for an unknown type or a tracker file asked to stream. A sound that cannot be
// made yet is not a failure here, as the download may still be running.
bool AudioClip::InitStream(IWWWStream* stream, const char* url, MoviePlayback* movie, bool streaming, bool compressed,
                           int type)
{
    AudioClipLegacyData* legacy = EnableLegacyMode();
    if (stream != nullptr)
    {
        if (type == 0)
            type = GetFormatFromExtension(UrlExtension(url).c_str());
        if (type == 0)
        {
            ErrorString(Format("Unable to determine the audio type from the URL (%s) . Please specify the type.",
                               url != nullptr ? url : "")
                            .c_str());
            return false;
        }
        if (streaming && IsTrackerType(type))
        {
            ErrorString("Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime but must be fully downloaded "
                        "before they can play.");
            return false;
        }
        legacy->m_SoundType = type;
        // The new reference is taken before the old one is dropped: if the same stream is passed
        // again, the reverse order could release its last reference.
        stream->AddStreamReference();
        if (legacy->m_Stream != nullptr)
            legacy->m_Stream->DropStreamReference();
        legacy->m_Stream = stream;
        legacy->m_ExternalSource = true;
        legacy->m_IsStreaming = streaming;
        legacy->m_IsCompressed = compressed;
        {
            Mutex::AutoLock lock(QueueMutex());
            legacy->m_Queue.reserve(65536);
        }
        LoadSound();
    }
    // Called with null too, which clears an earlier movie. If both a stream and a movie are given
    // and audio is running, the movie replaces the stream.
    SetMoviePlayback(movie);
    if (movie != nullptr)
    {
        legacy->m_ExternalSource = true;
        LoadSound();
    }
    return true;
}

void AudioClip::SetMoviePlayback(MoviePlayback* movie)
{
    if (RunningAudio() == nullptr)
        return;
    AudioClipLegacyData* legacy = EnableLegacyMode();
    legacy->m_Movie = movie;
    if (movie == nullptr)
        return;
    legacy->m_ExternalSource = true;
    if (legacy->m_Stream != nullptr)
    {
        legacy->m_Stream->DropStreamReference();
        legacy->m_Stream = nullptr;
    }
    // Movie audio has a fixed format, 22050 Hz, mono, 16 bits, which comes to 44100 bytes a
    // second.
    m_Settings.m_Frequency = 22050;
    m_Settings.m_Channels = 1;
    m_BitsPerSample = 16;
    legacy->m_SoundType = FMOD_SOUND_TYPE_RAW;
    legacy->m_SoundFormat = FMOD_SOUND_FORMAT_PCM16;
}

MoviePlayback* AudioClip::GetMovie() const
{
    if (RunningAudio() == nullptr || m_LegacyData == nullptr)
        return nullptr;
    return m_LegacyData->m_Movie;
}

// Gives all the bytes asked for or none, into the memory *buffer already points to. With 5000
// bytes queued, a request for 4096 copies them and leaves 904 at the front; with 3000 queued it
// returns false and the queue is untouched.
bool AudioClip::GetQueuedAudioData(void** buffer, unsigned int size)
{
    if (RunningAudio() == nullptr)
        return false;
    if (m_LegacyData == nullptr)
    {
        ReportNotLegacy("bool AudioClip::GetQueuedAudioData(void **, unsigned int)");
        return false;
    }
    Mutex::AutoLock lock(QueueMutex());
    std::vector<uint8_t>& queue = m_LegacyData->m_Queue;
    if (buffer == nullptr || *buffer == nullptr || queue.size() < size)
        return false;
    std::memcpy(*buffer, queue.data(), size);
    queue.erase(queue.begin(), queue.begin() + size);
    return true;
}

FMOD_RESULT AudioClip::moviepcmread(FMOD::Sound* sound, void* data, unsigned int length)
{
    AudioClip* clip = ParentClipOfSound(sound);
    if (clip == nullptr)
        return FMOD_ERR_FILE_NOTFOUND;
    if (clip->m_LegacyData == nullptr)
    {
        ReportNotLegacy("static FMOD_RESULT AudioClip::moviepcmread(FMOD_SOUND *, void *, unsigned int)");
        return FMOD_ERR_NOTREADY; // nothing delivered
    }
    return clip->GetQueuedAudioData(&data, length) ? FMOD_OK : FMOD_ERR_NOTREADY;
}

FMOD_RESULT AudioClip::WWWOpen(const char* name, int, unsigned int* filesize, void** handle, void** userdata)
{
    // The name is not text here: it carries the stream's pointer through the kit's file-open call.
    IWWWStream* stream = reinterpret_cast<IWWWStream*>(const_cast<char*>(name));
    if (stream == nullptr || filesize == nullptr || handle == nullptr || userdata == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    stream->LockData();
    if (stream->GetDownloadedSize() == 0)
    {
        stream->UnlockData();
        return FMOD_ERR_NOTREADY;
    }
    // The kit takes 32-bit sizes, so a larger total is capped at 0xFFFFFFFF instead of wrapping to
    // a small number.
    const size_t total = stream->GetTotalSize();
    *filesize = total > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<unsigned int>(total);
    *handle = stream;
    *userdata = new WWWPosition{stream, 0, *filesize};
    stream->UnlockData();
    return FMOD_OK;
}

FMOD_RESULT AudioClip::WWWClose(void* handle, void* userdata)
{
    if (handle == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    // Only the position record is freed; the stream reference belongs to the clip.
    delete static_cast<WWWPosition*>(userdata);
    return FMOD_OK;
}

FMOD_RESULT AudioClip::WWWRead(void* handle, void* buffer, unsigned int sizebytes, unsigned int* bytesread,
                               void* userdata)
{
    auto* at = static_cast<WWWPosition*>(userdata);
    if (handle == nullptr || at == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (bytesread != nullptr)
        *bytesread = 0;
    IWWWStream* stream = at->stream;
    stream->LockData();
    const size_t downloaded = stream->GetDownloadedSize();
    // Both values are unsigned, so this test must come before the subtraction below, which would
    // otherwise wrap to a huge count.
    if (downloaded < at->position)
    {
        stream->UnlockData();
        return FMOD_ERR_NOTREADY;
    }
    const size_t available = downloaded - at->position;
    // A short read still delivers what is there. With 10000 bytes downloaded, position 8192 and
    // 4096 requested, 1808 are copied, the position becomes 10000 and the result is end of file.
    const unsigned int n = available < sizebytes ? static_cast<unsigned int>(available) : sizebytes;
    if (n > 0)
        std::memcpy(buffer, stream->GetData() + at->position, n);
    at->position += n;
    stream->UnlockData();
    if (bytesread != nullptr)
        *bytesread = n;
    return n < sizebytes ? FMOD_ERR_FILE_EOF : FMOD_OK;
}

FMOD_RESULT AudioClip::WWWSeek(void* handle, unsigned int pos, void* userdata)
{
    auto* at = static_cast<WWWPosition*>(userdata);
    if (handle == nullptr || at == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    IWWWStream* stream = at->stream;
    stream->LockData();
    // A seek reaches only bytes already downloaded; a refused one leaves the position unchanged.
    if (pos > stream->GetDownloadedSize() || pos > at->total)
    {
        stream->UnlockData();
        return FMOD_ERR_FILE_COULDNOTSEEK;
    }
    at->position = pos;
    stream->UnlockData();
    return FMOD_OK;
}

// A legacy clip with a sound reports the sound's own rate, since its settings may not describe the
// source; otherwise the stored setting is used.
int AudioClip::GetFrequency() const
{
    if (RunningAudio() != nullptr && m_LegacyData != nullptr && m_Sound)
        return static_cast<int>(m_Sound.GetFrequency());
    return m_Settings.m_Frequency;
}

float AudioClip::GetLengthSec() const
{
    // Legacy clips do not fall back to the stored length: a movie or a missing sound gives 0. A
    // sound of 2500 ms gives 2.5.
    if (RunningAudio() != nullptr && m_LegacyData != nullptr)
    {
        if (m_LegacyData->m_Movie != nullptr)
            return 0.0f;
        return m_Sound ? m_Sound.GetLengthMS() * 0.001f : 0.0f;
    }
    return m_Settings.m_Length;
}

IMPLEMENT_REGISTER_CLASS(SampleClip)
IMPLEMENT_OBJECT_SERIALIZE(SampleClip)
IMPLEMENT_REGISTER_CLASS(AudioClip)
IMPLEMENT_OBJECT_SERIALIZE(AudioClip)
