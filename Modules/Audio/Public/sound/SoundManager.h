#pragma once
// The sound layer between sound assets and the sound kit: the manager owns
// every kit sound the engine creates, shares loaded sounds by their resource
// key, polls sounds that open in the background, frees a sound once no handle
// refers to it, and hands out channels whose parameters are buffered until the
// kit channel exists.
//
//   SoundManager manager(system);
//   SoundHandle sound = manager.GetHandle(resource, -1, mode, 0, clip, false);
//   SoundChannel channel = sound.CreateChannel(true);     // created paused
//   if (channel) { channel->setChannelGroup(group); channel->m_Paused = false; channel->UpdatePauseState(); }
//   manager.Update();                                      // once per frame
//
// Threading: main thread only. Every operation begins with a check that logs
// "Function %s may only be called from main thread!" and returns a neutral
// value elsewhere. LoadFMODSound, GetFMODSubSound, handle copies and the
// rolloff read of a channel's distance attenuation are the exceptions:
// LoadFMODSound also runs on the loading thread, and the kit's mixer thread
// reads m_DistanceAttenuation (an atomic).
#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Serialize/StreamedResource.h"

#include <atomic>
#include <cstdint>
#include <vector>

struct OrreryAudioAmbisonicData;

class SoundHandle;
class SoundManager;
class SoundChannelInstance;
class SoundChannel;

// Logs and answers false off the main thread; `name` is the checked
// operation's signature text.
bool __audio_mainthread_check_internal(const char* name);
#define AUDIO_MAINTHREAD_CHECK_RETURN(value)                                                                           \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!__audio_mainthread_check_internal(__PRETTY_FUNCTION__))                                                   \
            return value;                                                                                              \
    } while (0)

// Logs a failed kit call in the form "%s(%d) : Error executing %s (%s)".
void ReportFMODCall(const char* file, int line, const char* call, FMOD_RESULT result);
#define FMOD_REPORT(file, call)                                                                                        \
    do                                                                                                                 \
    {                                                                                                                  \
        FMOD_RESULT fmod_report_result_ = (call);                                                                      \
        if (fmod_report_result_ != FMOD_OK)                                                                            \
            ReportFMODCall((file), __LINE__, #call, fmod_report_result_);                                              \
    } while (0)

// The tag record every kit object that carries engine data holds as user data.
struct SoundUserDataGeneric
{
    uint32_t typeHash;
    void* object;
    const char* tagText;
};
// CRC-32 of the two tag texts, computed once.
uint32_t SoundInstanceTagHash();
uint32_t SoundChannelTagHash();
const char* SoundInstanceTagText();
const char* SoundChannelTagText();
// The object of a tag record when its hash is `hash`, else null.
void* SoundUserDataObject(const void* userData, uint32_t hash);

// A control block shared by an object and its weak handles: the count is
// atomic (handles are copied across threads), the raw pointer is cleared when
// the object goes.
struct SoundWeakBlock
{
    std::atomic<int32_t> count{1};
    void* object = nullptr;

    void AddRef() { count.fetch_add(1, std::memory_order_relaxed); } // relaxed: a holder already keeps it alive
    // Frees the block with the last reference.
    void Release();
};

// What a sound needs of the clip that made it load.
class SoundClip
{
public:
    virtual int GetClipInstanceID() const = 0;
    virtual int GetClipCompressionFormat() const = 0;
    virtual float GetClipLengthSeconds() const = 0;
    virtual int GetClipFrequency() const = 0;
    // The clip drops its own handle when it refers to the same sound.
    virtual void ReleaseIfEqual(const SoundHandle& handle) = 0;
    SoundWeakBlock* GetSoundWeakBlock();
    void KillSoundWeakBlock(); // the clip's destructor calls it

protected:
    ~SoundClip() = default;

private:
    SoundWeakBlock* m_Weak = nullptr;
};


enum
{
    kSoundFlagUniquePerChannel = 1
};

class SoundHandle
{
public:
    enum LoadState
    {
        kLoadStateNone = 0,
        kLoadStateLoadingBase = 1,
        kLoadStateLoadingSubSound = 2,
        kLoadStateLoaded = 3,
        kLoadStateFailed = 4
    };

    class Instance
    {
    public:
        explicit Instance(SoundManager* manager);
        ~Instance();

        SoundChannel CreateChannel(SoundHandle& handle, bool paused);
        void UpdateLoadState();
        void Dispose();
        void ReleaseIfNotReferenced();
        SoundClip* GetParentClip() const;

        SoundManager* m_Manager;
        SoundUserDataGeneric m_UserData;
        int m_SubsoundIndex = -1;
        std::vector<SoundChannelInstance*> m_Channels;
        FMOD::Sound* m_FSB = nullptr;
        FMOD::Sound* m_Sound = nullptr;
        int m_LoadState = kLoadStateNone;
        FMOD_MODE m_Mode = 0;
        SoundWeakBlock* m_ParentClip = nullptr;
        uint32_t m_Flags = 0;
        StreamedResource m_Resource;
        std::vector<SoundChannelInstance*> m_PendingChannels;
        bool m_Disposed = false;
        SoundWeakBlock* m_Weak;
    };

    SoundHandle() = default;
    explicit SoundHandle(Instance* instance);
    SoundHandle(const SoundHandle& other);
    SoundHandle& operator=(const SoundHandle& other);
    ~SoundHandle();

    Instance* operator->() const;
    Instance* Get() const; // without the main-thread check
    explicit operator bool() const { return Get() != nullptr; }
    bool SharesWith(const SoundHandle& other) const { return m_Shared == other.m_Shared; }

    SoundChannel CreateChannel(bool paused);
    void Release();
    void UnbindFromSampleClip();

    int GetLoadState() const;
    float GetLengthMS() const;
    float GetFrequency() const;

private:
    SoundWeakBlock* m_Shared = nullptr;
};

// A weak handle to one channel instance: it yields none once the channel ended.
class SoundChannel
{
public:
    SoundChannel() = default;
    SoundChannel(const SoundChannel& other);
    SoundChannel& operator=(const SoundChannel& other);
    ~SoundChannel();

    static SoundChannel Create(const SoundHandle& sound, bool paused);

    SoundChannelInstance* operator->() const;
    SoundChannelInstance* Get() const;
    bool IsValid() const { return Get() != nullptr; }
    explicit operator bool() const { return IsValid(); }

private:
    friend class SoundChannelInstance;
    SoundWeakBlock* m_Shared = nullptr;
};

class SoundChannelInstance
{
public:
    struct ParameterBuffer
    {
        FMOD_VECTOR position, velocity;
        float minDistance, maxDistance, panLevel, spread, pan;
        FMOD::ChannelGroup* group;
        unsigned int delayHi[FMOD_DELAYTYPE_MAX], delayLo[FMOD_DELAYTYPE_MAX];
        unsigned int positionPCM;
        int priority;
        FMOD_REVERB_CHANNELPROPERTIES reverb;
        bool mute, loop;
        bool positionPending, velocityPending, distancePending, panLevelPending, spreadPending, panPending;
        bool groupPending, delayPending[FMOD_DELAYTYPE_MAX], positionPCMPending, priorityPending, reverbPending;
        bool mutePending, loopPending;
        bool anyPending;

        void Apply(FMOD::Channel* channel);
    };

    SoundChannelInstance(const SoundHandle& sound, bool paused);
    virtual ~SoundChannelInstance();

    FMOD_RESULT set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR* vel);
    FMOD_RESULT set3DMinMaxDistance(float minDist, float maxDist);
    FMOD_RESULT set3DPanLevel(float panlevel);
    FMOD_RESULT set3DSpread(float spread);
    FMOD_RESULT setChannelGroup(FMOD::ChannelGroup* group);
    FMOD_RESULT setDelay(int delaytype, unsigned int delayhi, unsigned int delaylo);
    FMOD_RESULT setMute(bool mute);
    FMOD_RESULT setPan(float pan);
    FMOD_RESULT setPriority(int priority);
    FMOD_RESULT setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* reverbproperties);
    FMOD_RESULT SetLoop(bool loop);
    FMOD_RESULT SetPositionPCM(unsigned int position);

    FMOD_RESULT getDelay(int delaytype, unsigned int* delayhi, unsigned int* delaylo);
    FMOD_RESULT getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* reverbproperties);
    FMOD_RESULT isPlaying(bool* playing);
    FMOD_RESULT isVirtual(bool* isVirtual);
    FMOD_RESULT GetPositionPCM(unsigned int* position_pcm);

    void SetFMODChannel(FMOD::Channel* channel);
    void ApplyBufferedParameters();
    void UpdateVolume();
    void UpdatePitch();
    void UpdatePauseState();
    void UpdateRolloffEvaluationID(int id);
    // The configured decoder for `flags` made once with `data` and added to the
    // kit channel (now or when it arrives); null without a decoder.
    FMOD::DSP* AddAmbisonicDSP(uint64_t flags, OrreryAudioAmbisonicData* data);
    // Who makes decoders: the audio manager, which knows the settings.
    typedef FMOD::DSP* (*AmbisonicDecoderFactory)(uint64_t flags, OrreryAudioAmbisonicData* data);
    static void SetAmbisonicDecoderFactory(AmbisonicDecoderFactory factory);
    void Stop();
    void Update();
    bool IsPending() const;

    static FMOD_RESULT FMODChannelCallback(FMOD::Channel* channel, int type, void* data1, void* data2);

    ParameterBuffer m_Buffer;
    SoundUserDataGeneric m_UserData;
    FMOD::Channel* m_FMODChannel = nullptr;
    SoundHandle m_Handle;
    float m_Volume = 1.0f;
    float m_Pitch = 1.0f;
    float m_DopplerPitch = 1.0f;
    float m_BaseFrequency = 1.0f;
    // Written by the main thread, read by the rolloff callback on the mixer thread.
    std::atomic<float> m_DistanceAttenuation{1.0f};
    int m_RolloffEvaluationID = 0;
    bool m_Paused;
    FMOD::DSP* m_AmbisonicDSP = nullptr;
    float m_AmbisonicDistanceAttenuation = 1.0f;
    SoundWeakBlock* m_Weak;
    SoundManager* m_Manager;

    static SoundChannelInstance* FromKitChannel(FMOD::Channel* channel);

private:
    void Unlink();
};

class SoundManager
{
public:
    explicit SoundManager(FMOD::System* system);
    ~SoundManager();

    SoundHandle GetHandle(const StreamedResource& resource, int subsoundIndex, FMOD_MODE mode, uint32_t flags,
                          SoundClip* clip, bool forceNew);
    SoundHandle IntegrateFMODSound(SoundHandle::Instance* instance, const StreamedResource& resource, uint32_t flags,
                                   int subsoundIndex, int loadState);
    SoundHandle GetHandleFromFMODSound(SoundHandle::Instance* instance, uint32_t flags, SoundClip* clip);
    FMOD_RESULT CreateSoundInternal(const char* name, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo,
                                    SoundHandle& handle, uint32_t flags, SoundClip* clip);

    void Update();
    void UpdateChannels();
    void DisposeSound(SoundHandle::Instance* instance);
    void FlushDisposedSounds();
    void UnloadClip(SoundClip* clip, const StreamedResource& resource);
    void SetLoopPointsForClip(SoundClip* clip, FMOD::Sound* sound);

    static FMOD_RESULT OnCreateSoundPushAllocation(void* data);
    static FMOD_RESULT OnCreateSoundPopAllocation();

    FMOD::System* GetSystem() const { return m_System; }

    // Lists, appended at the back; the loaded list is also the sharing cache.
    std::vector<SoundChannelInstance*> m_Channels;
    std::vector<SoundHandle::Instance*> m_LoadingSounds;
    std::vector<SoundHandle::Instance*> m_LoadedSounds;
    std::vector<SoundHandle::Instance*> m_DisposedSounds;

    void Unlink(SoundHandle::Instance* instance);

private:
    void PlayPending(SoundHandle::Instance* instance);
    FMOD::System* m_System;
};

// Creates the kit sound of a new instance (its container in m_FSB). Runs on the
// main or the loading thread.
FMOD_RESULT LoadFMODSound(SoundHandle::Instance** instance, SoundManager* manager, const char* name, FMOD_MODE mode,
                          SoundClip* clip, unsigned int length, unsigned int fileOffset,
                          FMOD_CREATESOUNDEXINFO* exinfo);
FMOD::Sound* GetFMODSubSound(FMOD::Sound* sound, int index);
