#pragma once
// The global audio manager (context slot 3): owns the sound kit's system, its
// master group and master DSP, the four output groups sources play into and
// the sound manager; keeps the project's audio settings; runs the per-frame
// update, the two pause flags with the accounting of paused mixer time, and
// turns scheduled starts into start times on the mixer clock.
//
//   AudioManager* audio = GetAudioManagerPtr();          // null when absent
//   audio->AwakeFromLoad(kDefaultAwakeFromLoad);         // starts the kit
//   audio->ScheduleSource(source, -0.5);                 // 0.5 s after the next pass
//   audio->Update();                                     // once per frame (PostLateUpdate)
//   uint64_t now = audio->GetDSPClock();                 // mixer clock in samples
//
// The player's output switch "-audioOutputFile <path>" writes the mix to a WAV
// file; "-virtualClock" mixes on demand: each Update mixes exactly the blocks
// the frame's clock time calls for (on the kit's mixer thread).
//
// Threading: main thread only, except the memory and file callbacks (any kit
// thread) and the master DSP callback (mixer thread). g_AudioMasterDSPInternal
// is shared with the mixer thread through atomics: the mixer writes the tick,
// the main thread the flags and rate.
#include "Modules/Audio/Public/sound/SoundManager.h"
#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Core/Containers/DynamicArray.h"

#include <atomic>
#include <cstdint>
#include <vector>

class AudioClip;
class AudioEffectInternalDefinition;
class IWWWStream;
class SampleClip;
class AudioListener;
class AudioMixer;
class AudioReverbZone;
class AudioScriptBufferManager;

// The record every native effect and the mixer read: tick, flags, rate, block.
struct AudioMasterDSPInternal
{
    std::atomic<uint64_t> tick{0};
    std::atomic<uint32_t> flags{0};
    std::atomic<uint32_t> sampleRate{0};
    std::atomic<uint32_t> dspBufferLength{0};
};
static_assert(sizeof(std::atomic<uint64_t>) == 8 && sizeof(std::atomic<uint32_t>) == 4,
              "plug-ins read the record as plain words");
extern AudioMasterDSPInternal g_AudioMasterDSPInternal;

// The serialized settings, with their defaults and clamps.
struct AudioManagerSettings
{
    float m_Volume = 1.0f;
    float m_RolloffScale = 1.0f;
    float m_DopplerFactor = 1.0f;
    int m_DefaultSpeakerMode = 2;
    int m_SampleRate = 0;
    int m_DSPBufferSize = 0;
    int m_VirtualVoiceCount = 512;
    int m_RealVoiceCount = 32;
    core::string m_SpatializerPlugin;
    core::string m_AmbisonicDecoderPlugin;
    bool m_DisableAudio = false;
    bool m_VirtualizeEffects = true;

    // A NaN setting reads as its default (a damaged file must not reach the kit).
    void CheckConsistency();
};

// What the manager needs of a source it updates and schedules.
class AudioManagedSource
{
public:
    virtual SoundChannel GetMainChannel() = 0;
    virtual void SetHasScheduledStart(bool scheduled) = 0;
    virtual void UpdatePauseState() = 0;
    virtual void Update() = 0;
    virtual void FixedUpdate() = 0;
    virtual bool IgnoresListenerPause() const = 0;
    // Wires the source's groups below its output (a mixer group, or the manager's groups).
    virtual void ConfigureFMODGroups() {}
    // The mixer whose group the source plays into, or null.
    virtual const AudioMixer* GetOutputMixer() const { return nullptr; }

protected:
    ~AudioManagedSource() = default;
};

// A start requested at `time` seconds: 0 now, negative a delay after `now`,
// positive an absolute time on the clock that leaves out paused samples.
uint64_t ComputeScheduledStart(double time, int rate, uint64_t now, uint64_t accumulatedPause);

class AudioManager : public GlobalGameManager
{
    DECLARE_RUNTIME_CLASS(AudioManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    AudioManager(MemLabelId label, ObjectCreationMode mode);
    ~AudioManager() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void MainThreadCleanup() override;

    bool InitFMOD(int outputType);
    bool InitNormal(int outputType);
    void CloseFMOD();
    void ShutdownReinitializeAndReload(int outputType);
    // A changed configuration (device or re-initialisation) for the scripts'
    // AudioSettings.OnAudioConfigurationChanged; handled by the next update,
    // never more than two deep.
    void MarkConfigurationChanged(bool deviceWasChanged);
    void HandlePendingAudioConfigurationCallback();
    bool ValidateFMODResult(FMOD_RESULT result, const char* message);
    // Moves the kit's "SFX Reverb" units from the master head's parent to the
    // unit two levels below the head; a reverb zone calls it after making its reverb.
    void FixMasterGroupRouting();
    static void RerouteReverbUnits(FMOD::ChannelGroup* master);

    void Update();
    void FixedUpdate();

    // Listeners: the one added last is the scene's listener.
    void AddAudioListener(AudioListener* listener);
    void RemoveAudioListener(AudioListener* listener);
    AudioListener* GetAudioListener() const { return m_Listeners.empty() ? nullptr : m_Listeners.back(); }

    // Zones are initialised again when the sound system is rebuilt and cleaned up when it closes.
    void AddReverbZone(AudioReverbZone* zone);
    void RemoveReverbZone(AudioReverbZone* zone);

    // Mixers are updated each frame and lose their runtime when the sound system closes.
    void AddAudioMixer(AudioMixer* mixer);
    void RemoveAudioMixer(AudioMixer* mixer);
    // Without a mixer: every source's groups and every mixer's output; with
    // one: only the sources and mixers that play into it.
    void RebindAudioSourcesAndSubMixersToMixer(AudioMixer* mixer);

    void AddAudioSource(AudioManagedSource* source);
    void RemoveAudioSource(AudioManagedSource* source);
    void ScheduleSource(AudioManagedSource* source, double time);
    void ProcessScheduledSources();
    bool IsScheduled(const AudioManagedSource* source) const;

    void SetListenerPause(bool pause);
    void SetApplicationPause(bool pause);
    bool ShouldSourcePause(bool ignoresListenerPause) const;
    void UpdatePauseState();
    uint64_t GetAccumulatedPause() const { return m_AccumulatedPause; }

    uint64_t GetDSPClock() const;
    int GetDSPSampleRate() const;
    int GetDSPBlockSize() const;
    int GetSpeakerCount() const;
    bool SetActiveOutputDriver(const FMOD_GUID* guid);
    void SetDefaultMicrophoneDriver(const FMOD_GUID* guid);
    int GetNumDevices() const;

    FMOD::System* GetFMODSystem() const { return m_FMODSystem; }
    SoundManager* GetSoundManager() const { return m_SoundManager; }
    // The arrays of script filters and script-fed clips, made on first request.
    AudioScriptBufferManager* GetScriptBufferManager();
    // After the managed domain reloaded: the arrays are made again in the new one.
    static void DidReloadDomain(const void* manager);
    FMOD::ChannelGroup* GetChannelGroup_FX_IgnoreVolume() const { return m_ChannelGroup_FX_IgnoreVolume; }
    FMOD::ChannelGroup* GetChannelGroup_FX_UseVolume() const { return m_ChannelGroup_FX_UseVolume; }
    FMOD::ChannelGroup* GetChannelGroup_NoFX_IgnoreVolume() const { return m_ChannelGroup_NoFX_IgnoreVolume; }
    FMOD::ChannelGroup* GetChannelGroup_NoFX_UseVolume() const { return m_ChannelGroup_NoFX_UseVolume; }
    bool IsAudioDisabled() const { return m_Settings.m_DisableAudio; }
    const AudioManagerSettings& GetSettings() const { return m_Settings; }
    AudioManagerSettings& GetSettingsForWrite() { return m_Settings; }
    const core::string& GetLastError() const { return m_LastErrorText; }
    // The native effect definitions, owned here (refreshed by GetAudioEffectDefinitions).
    dynamic_array<AudioEffectInternalDefinition*>& GetAudioEffectInternalDefinitions();
    // The effects the settings name: the first available definition of that
    // name carrying the flags (2 spatializer, 4 ambisonic decoder), or null.
    bool RequiresCustomSpatializer() const { return !m_Settings.m_SpatializerPlugin.empty(); }
    AudioEffectInternalDefinition* GetCurrentSpatializerDefinition();
    AudioEffectInternalDefinition* GetCurrentAmbisonicDefinition(uint64_t flags);
    // The setting when a definition of that name is available, else "".
    core::string GetCurrentSpatializerDefinitionName();
    core::string GetCurrentAmbisonicDefinitionName(uint64_t flags);
    FMOD_RESULT GetLastErrorCode() const { return m_LastErrorCode; }

    // A kit sound over a web stream's bytes (read through the clip's WWW*
    // callbacks) or over a movie's queued PCM; null on failure, the kit's
    // error kept as the last error.
    SoundHandle::Instance* CreateFMODSoundFromWWW(IWWWStream* stream, int type, int format, unsigned int frequency,
                                                  unsigned int channels, bool streaming, bool compressed,
                                                  SampleClip* clip);
    SoundHandle::Instance* CreateFMODSoundFromMovie(AudioClip* clip);

    // On-demand mixing (the virtual clock): the kit mixes the blocks up to
    // `seconds` of mixer time since start-up.
    void MixUntil(double seconds);

    static FMOD_RESULT systemCallback(FMOD::System* system, int type, void* data1, void* data2);
    static FMOD_RESULT AudioMasterDSPProcessCallback(FMOD_DSP_STATE* state, float* in, float* out, unsigned int length,
                                                     int inchannels, int outchannels);

private:
    AudioManagerSettings m_Settings;
    struct ActiveSettings
    {
        int speakerMode = 2, sampleRate = 0, dspBufferSize = 0, virtualVoices = 512, realVoices = 32;
    } m_Active;
    FMOD::System* m_FMODSystem = nullptr;
    FMOD::ChannelGroup* m_ChannelGroup_FMODMaster = nullptr;
    FMOD::DSP* m_MasterDSP = nullptr;
    FMOD::ChannelGroup* m_ChannelGroup_FX_IgnoreVolume = nullptr;
    FMOD::ChannelGroup* m_ChannelGroup_FX_UseVolume = nullptr;
    FMOD::ChannelGroup* m_ChannelGroup_NoFX_IgnoreVolume = nullptr;
    FMOD::ChannelGroup* m_ChannelGroup_NoFX_UseVolume = nullptr;
    SoundManager* m_SoundManager = nullptr;
    AudioScriptBufferManager* m_ScriptBufferManager = nullptr;
    float m_AppliedVolume = 1.0f;
    unsigned int m_DefaultDSPBufferLength = 0;
    core::string m_LastErrorText;
    FMOD_RESULT m_LastErrorCode = FMOD_OK;
    FMOD_GUID m_OutputDevice = {};
    FMOD_GUID m_MicrophoneDevice = {};
    bool m_ReinitializeRequested = false;
    bool m_ConfigurationPending = false;
    bool m_DeviceWasChanged = false;
    int m_ConfigurationDepth = 0;
    FMOD_OutputTarget* m_OutputTarget = nullptr;
    dynamic_array<AudioEffectInternalDefinition*> m_EffectDefinitions{kMemAudio};
    core::string m_FoundSpatializerName; // of the last successful lookups
    core::string m_FoundAmbisonicName;
    bool m_OnDemandMixing = false;
    uint64_t m_MixedBlocks = 0;

    std::vector<AudioReverbZone*> m_ReverbZones;
    std::vector<AudioMixer*> m_Mixers;
    bool m_ListenerPause = false;
    bool m_ApplicationPause = false;
    uint64_t m_PauseStart = 0;
    uint64_t m_AccumulatedPause = 0;

    std::vector<AudioListener*> m_Listeners;
    std::vector<AudioManagedSource*> m_Sources;
    struct Scheduled
    {
        AudioManagedSource* source;
        double time;
    };
    std::vector<Scheduled> m_ScheduledSources;
};

// The manager of slot 3; GetAudioManager logs when it is missing.
AudioManager* GetAudioManagerPtr();
AudioManager* GetAudioManager();
