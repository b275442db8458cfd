#pragma once
// Sound assets. SampleClip knows where its encoded data lies (m_Resource, a
// window of a resource file beside the assets), turns its import settings into
// a kit creation mode, loads its sound through the sound manager and hands out
// channels; AudioClip adds the serialized description of the audio.
//
//   AudioClip* clip = ...;                          // loaded from a scene or asset file
//   clip->AwakeFromLoad(kDidLoadFromDisk);          // preloads unless it streams
//   SoundChannel channel = clip->AllocateChannel(true, 0);   // paused
//   float seconds = clip->GetLengthSec();
//
// A script-fed clip (the legacy block's m_UserPCM) is created as a user sound
// whose samples the clip's script reader supplies on the mixer thread:
//
//   AudioClipLegacyData* legacy = clip->EnableLegacyMode();
//   legacy->m_UserPCM = true;  legacy->m_SampleCount = 48000;  legacy->m_SoundFormat = FMOD_SOUND_FORMAT_PCMFLOAT;
//   legacy->m_ScriptDomain = scripting_domain_get();  legacy->m_PCMReaderMethod = reader;
//   clip->LoadSound();
//
// A clip may also play a download while it arrives (InitStream over an
// IWWWStream, read through the WWW* file callbacks) or the 16-bit mono PCM a
// movie queues for it (SetMoviePlayback; moviepcmread takes the bytes from
// the clip's queue, which the movie fills under QueueMutex). Nothing in this
// build implements either source; the clip answers them as they are used.
//
//   AudioClip* clip = ...;
//   clip->InitStream(stream, "http://host/music.ogg", nullptr, false, false, 0);   // type from the extension
//
// Main thread only, but the two script PCM callbacks (mixer thread).
#include "Modules/Audio/Public/AudioParameters.h"
#include "Modules/Audio/Public/sound/SoundManager.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Threads/Mutex.h"

#include <cstdint>
#include <vector>

class SampleClip : public NamedObject, public SoundClip
{
    DECLARE_RUNTIME_CLASS(SampleClip, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    SampleClip(MemLabelId label, ObjectCreationMode mode);
    ~SampleClip() override;

    bool LoadAudioData();
    bool UnloadAudioData();
    int GetLoadState() const;
    // startTime: a DSP-clock start, 0 for none.
    SoundChannel AllocateChannel(bool paused, uint64_t startTime);
    FMOD_MODE CalculateFMODMode() const;
    uint32_t CalculateFlags() const;
    const StreamedResource& GetResource() const { return m_Resource; }
    void LoadBaseSound();
    void Cleanup();

    // SoundClip
    int GetClipInstanceID() const override { return GetInstanceID(); }
    int GetClipCompressionFormat() const override { return m_Settings.m_CompressionFormat; }
    float GetClipLengthSeconds() const override { return m_Settings.m_Length; }
    int GetClipFrequency() const override { return m_Settings.m_Frequency; }
    void ReleaseIfEqual(const SoundHandle& handle) override;

    SampleClipSettings m_Settings;
    int m_BitsPerSample = 0;
    bool m_Ambisonic = false;
    int m_SubsoundIndex = 0;
    bool m_PreloadAudioData = true;
    bool m_Legacy3D = false;
    StreamedResource m_Resource;
    SoundHandle m_Sound;
};

class IWWWStream;
// A movie whose sound a clip plays; nothing implements it in this build.
class MoviePlayback;

// The clip's legacy block: the sound comes from a web stream, a movie or a script reader.
struct AudioClipLegacyData
{
    int m_SoundType = FMOD_SOUND_TYPE_UNKNOWN;
    int m_SoundFormat = FMOD_SOUND_FORMAT_NONE;
    // PCM bytes the movie queued for its reader, guarded by AudioClip::QueueMutex.
    std::vector<uint8_t> m_Queue;
    bool m_UserPCM = false;
    uint32_t m_SampleCount = 0; // sample frames of a script-fed clip
    bool m_CreateAsStream = true;
    ScriptingDomainPtr m_ScriptDomain = nullptr;
    // Invoked on the clip's script object: with a float array, and with an int position.
    ScriptingMethodPtr m_PCMReaderMethod = nullptr;
    ScriptingMethodPtr m_PCMSetPositionMethod = nullptr;
    IWWWStream* m_Stream = nullptr; // referenced while held
    bool m_ExternalSource = false;  // a web stream or a movie
    MoviePlayback* m_Movie = nullptr;
    bool m_IsStreaming = false;  // the web sound plays while it downloads
    bool m_IsCompressed = false; // the web sound stays compressed
};

class AudioClip : public SampleClip
{
    DECLARE_RUNTIME_CLASS(AudioClip, SampleClip)
    DECLARE_OBJECT_SERIALIZE()
public:
    AudioClip(MemLabelId label, ObjectCreationMode mode);
    ~AudioClip() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;

    bool LoadSound();
    SoundHandle CreateSound();
    // Made once; the clip owns it.
    AudioClipLegacyData* EnableLegacyMode();
    AudioClipLegacyData* GetLegacyData() const { return m_LegacyData; }
    int GetFrequency() const;
    float GetLengthSec() const;
    MoviePlayback* GetMovie() const;

    // type: a kit sound type, or 0 to take it from the URL's extension.
    bool InitStream(IWWWStream* stream, const char* url, MoviePlayback* movie, bool streaming, bool compressed,
                    int type);
    void SetMoviePlayback(MoviePlayback* movie);
    // Takes `size` queued bytes into *buffer when that many are queued.
    bool GetQueuedAudioData(void** buffer, unsigned int size);
    static Mutex& QueueMutex();

    // The kit's file callbacks over a web stream (the stream stands in for the file name).
    static FMOD_RESULT WWWOpen(const char* name, int unicode, unsigned int* filesize, void** handle, void** userdata);
    static FMOD_RESULT WWWClose(void* handle, void* userdata);
    static FMOD_RESULT WWWRead(void* handle, void* buffer, unsigned int sizebytes, unsigned int* bytesread,
                               void* userdata);
    static FMOD_RESULT WWWSeek(void* handle, unsigned int pos, void* userdata);
    static FMOD_RESULT moviepcmread(FMOD::Sound* sound, void* data, unsigned int length);

    static FMOD_RESULT ScriptPCMReadCallback(FMOD::Sound* sound, void* data, unsigned int length);
    static FMOD_RESULT ScriptPCMSetPositionCallback(FMOD::Sound* sound, int subsound, unsigned int position,
                                                    unsigned int unit);

private:
    AudioClipLegacyData* m_LegacyData = nullptr;
};
