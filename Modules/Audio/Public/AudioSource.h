#pragma once
// The component that plays an AudioClip through one channel of the sound kit:
// two channel groups of its own (dry into wet into the manager's output
// group), starts scheduled on the mixer clock through the audio manager,
// pause and resume, and each update the channel's 3D position, distance
// attenuation (read back by the kit's rolloff callback), pan, spread, doppler,
// reverb send, volume and priority from its settings and the listener.
//
//   AudioSource* source = ...;           // loaded with its settings (version 4)
//   source->SetAudioClip(clip);
//   source->Play(-0.5);                  // 0.5 s after the manager's next pass
//   source->Pause();  source->Play(0);   // Play on a paused source resumes it
//   source->Stop();
//
// Main thread only, except rolloffCallback (the kit's mixer thread), which
// reads one atomic float of the channel.
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioExtensionProperties.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioParameters.h"
#include "Modules/Audio/Public/VideoAudioData.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/AnimationCurve.h"

#include <vector>

struct OrreryAudioSpatializerData;

class AudioSource : public AudioBehaviour, public AudioManagedSource
{
    DECLARE_RUNTIME_CLASS(AudioSource, AudioBehaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    AudioSource(MemLabelId label, ObjectCreationMode mode);
    ~AudioSource() override;

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;

    void AddToManager() override;
    void RemoveFromManager() override;
    void Update() override;
    void FixedUpdate() override;

    // 0: at the next scheduling pass; -d: d seconds after it; t > 0: the
    // absolute mixer time t (paused time left out).
    void Play(double time = 0.0);
    void Stop();
    void Pause();
    void UpdatePauseState() override;
    bool IsPlaying() const;
    float GetSecPosition() const;
    void SetSecPosition(float seconds);
    void SetAudioClip(AudioClip* clip);
    AudioClip* GetAudioClip() const { return m_AudioClip; }

    void SetVolume(float volume);
    float GetVolume() const { return m_Settings.m_Volume; }
    void SetPitch(float pitch);
    float GetPitch() const { return m_Settings.m_Pitch; }
    void SetLoop(bool loop);
    bool GetLoop() const { return m_Loop; }
    void SetPlayOnAwake(bool play) { m_PlayOnAwake = play; }
    // Creates or releases the spatializer effect when the flag disagrees with it.
    void SetSpatialize(bool spatialize);
    FMOD::DSP* GetSpatializerDSP() const { return m_SpatializerDSP; }
    // The built-in and script filters of the game object in component order
    // (script filters made when `create`, built-in units always); true when there is any.
    bool GetFilterComponents(std::vector<FMOD::DSP*>& dsps, bool create) const;
    // A script filter while it is played as this source's sound.
    FMOD::DSP* GetPlayingDSP() const { return m_PlayingDSP; }
    // An ambisonic clip's channel gets the configured decoder, which reads this
    // record; its parameters carry over to the next channel.
    void AddAmbisonicDSP(SoundChannel& channel);
    // Stops and lets go of every kit object (the sound system closes, or the source leaves).
    void Cleanup();
    OrreryAudioAmbisonicData* GetAmbisonicData() const { return m_AmbisonicData; }
    const std::vector<float>& GetAmbisonicParameters() const { return m_AmbisonicParameters; }
    OrreryAudioSpatializerData* GetSpatializerData() const { return m_SpatializerData; }

    // AudioManagedSource
    SoundChannel GetMainChannel() override { return m_Channel; }
    void SetHasScheduledStart(bool scheduled) override { m_HasScheduledStart = scheduled; }
    bool IgnoresListenerPause() const override { return false; }

    // Video sinks: decoded video audio played through this source's groups and
    // parameters. The sink belongs to the caller; when the source is destroyed
    // it lets go of its sinks and sets their source-gone flag.
    VideoAudioData* CreateSharedVideoAudioData(uint32_t channels, uint32_t sampleRate);
    void KillActiveVideoSinks();
    void MuteActiveVideoSinks();
    void UnmuteActiveVideoSinks();
    size_t GetVideoSinkCount() const { return m_VideoSinks.size(); }

    static float rolloffCallback(FMOD::Channel* channel, float distance);
    // The custom rolloff of a first-form record: volume × 1 / ((x - 1) × factor + 1)
    // within [minVolume, maxVolume], keyed at 0, 0.1, 0.2, 0.4, ... and MaxDistance.
    void CreateOpenALRolloff(float rolloffFactor, float minVolume, float maxVolume);

    // What one update computes and sends to the channel.
    struct ParameterCache
    {
        Vector3f position, velocity, relativeVelocity, direction;
        float distance, spatialBlendLevel, spread, stereoPan, minDistance, maxDistance;
        float distanceAttenuation, dopplerPitch, volume, reverbZoneMix;
        int roomLevel, priority;
        bool mute;
        // For a spatializer or decoder: the source's local-to-world matrix and the
        // listener's world-to-local one (the source's own without a listener).
        Matrix4x4f sourceMatrix = Matrix4x4f::identity, listenerMatrix = Matrix4x4f::identity;
        int speakerCount = 0;
    };
    const ParameterCache& GetParameterCache() const { return m_Cache; }
    void CacheFrameParameters();
    bool ApplyCachedParameters(SoundChannel& channel);

    AudioSourceSettings m_Settings;
    bool m_PlayOnAwake = true;
    bool m_Loop = false;
    bool m_Mute = false;
    bool m_Spatialize = false;
    bool m_SpatializePostEffects = false;
    bool m_BypassEffects = false;
    bool m_BypassListenerEffects = false;
    bool m_BypassReverbZones = false;
    AnimationCurve m_PanLevelCustomCurve;
    AnimationCurve m_ReverbZoneMixCustomCurve;
    AnimationCurve m_SpreadCustomCurve;
    AnimationCurve m_RolloffCustomCurve;
    PPtr<Object> m_OutputAudioMixerGroup;
    PPtr<AudioClip> m_AudioClip;
    AudioExtensionProperties m_ExtensionProperties;

private:
    void CreateFMODGroups();
    void ConfigureFMODGroups() override;
    void FreeAmbisonicData();
    // Plays the first script filter as the sound (without filters Play goes on
    // with no channel); false when Play must stop.
    bool PlayFilterAsSound(AudioManager& audio);
    void ApplyFilters();
    void SetEffectActiveState(bool active);
    // The game object's low-pass filter takes its cutoff from its level curve at the listener's distance.
    void ApplyLowpassFilter();
    void ReleaseSpatializer();
    float CacheVolume(float distanceAttenuation);
    void AssignProps();
    // Leaves the manager's lists once nothing plays; with sinks only when `keepWithSinks`.
    void CleanAudioSource(bool keepWithSinks = false);
    void DoUpdate();
    float CurveAtDistance(AnimationCurve& curve, float distance);

    SoundChannel m_Channel;
    FMOD::ChannelGroup* m_DryGroup = nullptr;
    FMOD::ChannelGroup* m_WetGroup = nullptr;
    FMOD::DSP* m_SpatializerDSP = nullptr;
    FMOD::DSP* m_PlayingDSP = nullptr;
    OrreryAudioAmbisonicData* m_AmbisonicData = nullptr;
    std::vector<float> m_AmbisonicParameters;                // +infinity: not read from a decoder yet
    OrreryAudioSpatializerData* m_SpatializerData = nullptr; // owned by the effect's state
    bool m_EffectsInactive = false;
    bool m_Paused = true;
    bool m_PendingPlay = false;
    bool m_HasScheduledStart = false;
    bool m_ConvertTo2D = false;
    uint64_t m_PauseStart = 0;
    unsigned int m_StartPosition = 0;
    int m_UpdateMode = 0;
    int m_RolloffEvaluationID = 0;
    float m_CachedDopplerLevel = 0.0f;
    ParameterCache m_Cache;
    std::vector<VideoAudioData*> m_VideoSinks; // newest first
};
