#pragma once
// The engine side of a mixer: its runtime made on demand from the mixer's
// constant, its place in the output (the manager's "FX_UseVol" group, or a
// group of another mixer), mute and solo, suspension, and the group sinks that
// copy what a group plays into a buffer.
//
//   AudioMixer mixer("Music", constant);            // listed with the audio manager
//   mixer.SetupGroups();                             // the root plays into "FX_UseVol"
//   source->setChannelGroup(mixer.GetFMODChannelGroup(groupGuid));
//   mixer.Update(deltaTime);                         // the manager does this each frame
//
// Nothing in the player makes a mixer: no mixer asset exists, so the audio
// manager's mixer list stays empty there. Main thread only, but the sinks'
// process callback (the kit's mixer thread).
#include "Modules/Audio/Public/mixer/AudioMixerRuntime.h"
#include "Runtime/Core/Containers/String.h"

#include <atomic>
#include <memory>
#include <vector>

class AudioMixer
{
public:
    // `constant` is the mixer asset's and outlives the mixer (null: none yet).
    AudioMixer(const char* name, const audio::mixer::AudioMixerConstant* constant);
    ~AudioMixer();
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    const core::string& GetName() const { return m_Name; }
    void SetStartSnapshot(int snapshot) { m_StartSnapshot = snapshot; }
    void SetSuspension(bool enabled, float thresholdDecibels)
    {
        m_EnableSuspend = enabled;
        m_SuspendThreshold = thresholdDecibels;
    }
    void SetUnscaledTimeUpdateMode(bool unscaled) { m_UpdateUnscaledTime = unscaled; }
    bool UpdatesInUnscaledTime() const { return m_UpdateUnscaledTime; }
    // The mixer group this mixer plays into: a group of `mixer` (null: the device output).
    void SetOutputGroup(AudioMixer* mixer, const audio::mixer::AudioMixerGUID& group);
    AudioMixer* GetOutputMixer() const { return m_OutputMixer; }

    bool EnsureValidRuntime();
    void Update(float deltaTime);
    void SetupGroups();
    void RebindOutput();
    void UpdateMuteSolo();
    void UpdateBypass();
    FMOD::ChannelGroup* GetFMODChannelGroup(const audio::mixer::AudioMixerGUID& group);
    void ResumeProcessing();
    void CleanupMemory();
    audio::mixer::AudioMixerMemory* GetMemory() const { return m_Memory; }

    struct MixerGroupSink
    {
        audio::mixer::AudioMixerGUID m_Group;
        std::vector<float> m_Buffer; // its capacity is fixed when the sink is added
        std::atomic<size_t> m_WritePosition{0};
        FMOD::DSP* m_DSP = nullptr;
        std::atomic<bool> m_Mute{false};

        static FMOD_RESULT ProcessCallback(FMOD_DSP_STATE* state, float* in, float* out, unsigned int length,
                                           int inchannels, int outchannels);
    };
    // A sink on `group` keeping up to `capacity` interleaved samples; its unit
    // is made by EnsureMixerGroupSinksAreCreated.
    MixerGroupSink& AddMixerGroupSink(const audio::mixer::AudioMixerGUID& group, size_t capacity);
    const std::vector<std::unique_ptr<MixerGroupSink>>& GetMixerGroupSinks() const { return m_Sinks; }
    void EnsureMixerGroupSinksAreCreated();
    void EnsureMixerGroupSinksAreDestroyed();

private:
    // False while audio is disabled; logs when the runtime cannot be made.
    bool Prepare();

    core::string m_Name;
    marionet::memory::MemLabelAllocator m_Allocator;
    const audio::mixer::AudioMixerConstant* m_Constant;
    audio::mixer::AudioMixerMemory* m_Memory = nullptr;
    AudioMixer* m_OutputMixer = nullptr;
    audio::mixer::AudioMixerGUID m_OutputGroup = {};
    bool m_HasOutputGroup = false;
    int m_StartSnapshot = 0;
    float m_SuspendThreshold = -80.0f;
    bool m_EnableSuspend = false;
    bool m_UpdateUnscaledTime = false;
    std::vector<std::unique_ptr<MixerGroupSink>> m_Sinks;
};
