/*
 * Checks the IAudio interface and the player loop callbacks that InitializeModule_Audio installs
 * and CleanupModule_Audio clears again. The first test runs with no audio manager, and the rest
 * start one through the fixture before the module is initialised and take both down in reverse
 * order. A counting source shows which frame steps reach the manager's sources, and a halving
 * script shows which samples a custom filter hands over and takes back. Blocks are mixed only when
 * a test asks, so fixed offsets into the output are reliable.
 */
#include <gtest/gtest.h>

#include "Modules/Audio/Public/AudioCustomFilter.h"
#include "Modules/Audio/Public/AudioModule.h"
#include "Modules/Audio/Public/Tests/AudioTestSupport.h"
#include "Runtime/GameCode/FrameClock.h"
#include "Runtime/Interfaces/PlayerLoopCallbacks.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Scripting/Bridge/ScriptingBackend.h"

#include <vector>

namespace audio_module_tests
{
TEST(AudioModule, WithoutAnAudioManagerTheInterfaceAnswersNeutrally)
{
    InitializeModule_Audio();
    IAudio* audio = GetIAudio();
    ASSERT_NE(nullptr, audio);
    EXPECT_TRUE(audio->IsAudioDisabled());
    EXPECT_EQ(0, audio->GetNumDevices());
    EXPECT_FALSE(audio->SetActiveOutputDriver(nullptr));
    audio->SetDefaultMicrophoneDriver(nullptr);
    EXPECT_EQ(0u, audio->GetDSPClock());
    EXPECT_EQ(0, audio->GetDSPSampleRate());
    EXPECT_EQ(0, audio->GetDSPBlockSize());
    audio->SetApplicationPause(true);
    audio->Update();
    audio->FixedUpdate();
    audio->AudioManagerAwakeFromLoad(0);
    audio->DeleteAudioCustomFilter(nullptr);
    EXPECT_TRUE(audio->IsFormatSupportedByPlatform("wav"));
    // The callbacks are installed even with no manager present, so each of them has to cope with
    // that case when the loop calls it.
    EXPECT_NE(nullptr, gPlayerLoopCallbacks.FixedUpdate.AudioFixedUpdate);
    EXPECT_NE(nullptr, gPlayerLoopCallbacks.PostLateUpdate.UpdateAudio);
    EXPECT_NE(nullptr, gPlayerLoopCallbacks.PostLateUpdate.UpdateVideoTextures);
    CleanupModule_Audio();
    // Cleanup has to clear the callbacks as well as the interface, or the player loop would go on
    // calling into a module that is gone.
    EXPECT_EQ(nullptr, GetIAudio());
    EXPECT_EQ(nullptr, gPlayerLoopCallbacks.FixedUpdate.AudioFixedUpdate);
    EXPECT_EQ(nullptr, gPlayerLoopCallbacks.PostLateUpdate.UpdateAudio);
    EXPECT_EQ(nullptr, gPlayerLoopCallbacks.PostLateUpdate.UpdateVideoTextures);
}

// Only the two step methods count. The others are inert, so a changed count proves that the
// manager passed that step on to its registered sources.
class CountingSource final : public AudioManagedSource
{
public:
    SoundChannel GetMainChannel() override { return SoundChannel(); }
    void SetHasScheduledStart(bool) override {}
    void UpdatePauseState() override {}
    void Update() override { ++updates; }
    void FixedUpdate() override { ++fixedUpdates; }
    bool IgnoresListenerPause() const override { return false; }
    int updates = 0;
    int fixedUpdates = 0;
};

class AudioModuleTest : public audio_test::AudioManagerFixture
{
protected:
    void SetUp() override
    {
        AudioManagerFixture::SetUp();
        InitializeModule_Audio();
    }
    void TearDown() override
    {
        // The module goes first, while the manager it talks to still exists. The two flags are not
        // part of the fixture, so they are put back here to keep one test's values out of the
        // next.
        CleanupModule_Audio();
        SetWorldPlayingThisFrame(false);
        SetNeedToPerformRendering(true);
        AudioManagerFixture::TearDown();
    }
};

TEST_F(AudioModuleTest, TheFrameStepsRunByTheirConditions)
{
    CountingSource source;
    // The manager is given the address of a local, so the source must be removed again before the
    // test returns.
    m_Audio->AddAudioSource(&source);
    SetWorldPlayingThisFrame(false);
    gPlayerLoopCallbacks.FixedUpdate.AudioFixedUpdate();
    // A fixed step is dropped while the world is not playing. The same call counts once after the
    // flag is set.
    EXPECT_EQ(0, source.fixedUpdates);
    SetWorldPlayingThisFrame(true);
    gPlayerLoopCallbacks.FixedUpdate.AudioFixedUpdate();
    EXPECT_EQ(1, source.fixedUpdates);
    gPlayerLoopCallbacks.PostLateUpdate.UpdateAudio();
    EXPECT_EQ(1, source.updates);
    int videoUpdates = GetVideoTextureUpdateCount();
    SetNeedToPerformRendering(false);
    gPlayerLoopCallbacks.PostLateUpdate.UpdateVideoTextures();
    // With no rendering needed the callback returns without touching the video textures, so the
    // counter keeps the value read just before.
    EXPECT_EQ(videoUpdates, GetVideoTextureUpdateCount());
    m_Audio->RemoveAudioSource(&source);
    EXPECT_EQ(1, GetIAudio()->GetNumDevices());
    EXPECT_FALSE(GetIAudio()->IsAudioDisabled());
}

// Scales the managed array in place and records what it was given. The halving is done even when
// raise is set, so a test can tell whether a failed call's changes were thrown away.
class HalvingScript final : public AudioFilterScript
{
public:
    bool IsEnabled() const override { return enabled; }
    bool HasScriptObject() const override { return true; }
    bool InvokeOnAudioFilterRead(ScriptingArray* data, int channels) override
    {
        ++calls;
        // This counts samples over all channels, not frames: 1024 stereo frames arrive as 2048.
        lastCount = static_cast<uint32_t>(scripting_array_length(data));
        lastChannels = channels;
        float* samples = static_cast<float*>(scripting_array_element_ptr(data, 0, sizeof(float)));
        for (uint32_t i = 0; i < lastCount; ++i)
            samples[i] *= 0.5f;
        // False stands for a script call that ended in an exception.
        return !raise;
    }
    bool enabled = true;
    bool raise = false;
    int calls = 0;
    uint32_t lastCount = 0;
    int lastChannels = 0;
};

// Script filters hand their blocks over in managed arrays.
class AudioModuleScriptTest : public AudioModuleTest
{
protected:
    static void SetUpTestSuite() { audio_test::StartManagedRuntime(); }
};

TEST_F(AudioModuleScriptTest, AScriptFilterOnTheListenerGroupHalvesWhatIsHeard)
{
    // One second of a constant 0.5 outlasts the three blocks mixed below, so any change in the
    // output level comes from the filter.
    std::string path = audio_test::WriteTempWav("filter-dc.wav", std::vector<float>(48000, 0.5f), 1, 48000);
    SoundHandle sound =
        Sounds().GetHandle(audio_test::WholeFile(path), -1, 0x52 | FMOD_CREATESAMPLE, 0, nullptr, false);
    // The channel starts paused so that its group and pan level are in place before the first
    // block is mixed.
    SoundChannel channel = sound.CreateChannel(true);
    channel->setChannelGroup(m_Audio->GetChannelGroup_FX_UseVolume());
    channel->set3DPanLevel(0.0f);
    channel->m_Paused = false;
    channel->UpdatePauseState();

    HalvingScript script;
    AudioCustomFilter* filter = GetIAudio()->CreateAudioCustomFilter(&script);
    FMOD::DSP* dsp = GetIAudio()->GetOrCreateDSPFromCustomFilter(filter);
    ASSERT_NE(nullptr, dsp);
    bool bypass = false;
    dsp->getBypass(&bypass);
    EXPECT_TRUE(bypass); // created bypassed
    // The channel plays in the other group, yet its sound is expected to be halved here, so its
    // signal must pass through this group.
    m_Audio->GetChannelGroup_FX_IgnoreVolume()->addDSP(dsp, nullptr);
    GetIAudio()->SetBypassOnDSP(dsp, false);
    Mix(1);
    EXPECT_EQ(2048u, script.lastCount); // a 1024-frame stereo block
    EXPECT_EQ(2, script.lastChannels);
    // Halving 0.5 gives 0.25, which is then scaled by the centre pan gain. Index 200 is the left
    // sample of frame 100.
    EXPECT_NEAR(0.25f * kCentreGain, Output()[200], 1e-6f);

    script.enabled = false; // a disabled behaviour: block untouched, script not called
    int calls = script.calls;
    Mix(1);
    EXPECT_EQ(calls, script.calls);
    // Output() keeps the earlier blocks. Each holds 2048 samples, so the second starts at 2048 and
    // the third at 4096.
    EXPECT_NEAR(0.5f * kCentreGain, Output()[2048 + 200], 1e-6f);

    script.enabled = true;
    script.raise = true; // an exception leaves the block as it came in
    Mix(1);
    EXPECT_NEAR(0.5f * kCentreGain, Output()[4096 + 200], 1e-6f);
    // The filter calls back into a script that lives on this stack frame, so it has to go before
    // the script does.
    GetIAudio()->DeleteAudioCustomFilter(filter);
    channel->Stop();
}

TEST_F(AudioModuleScriptTest, AFilterWithMoreInThanOutChannelsWritesOnlyWhatTheOutputHolds)
{
    HalvingScript script;
    AudioCustomFilter* filter = GetIAudio()->CreateAudioCustomFilter(&script);
    FMOD_DSP_STATE state = {filter->GetDSP(), nullptr};
    std::vector<float> in(64 * 4, 1.0f);
    // The output holds 64 * 2 = 128 samples and 16 guard values, while the input has 64 * 4 = 256.
    // Copying the whole script array back would run past the end of this buffer.
    std::vector<float> out(64 * 2 + 16, -7.0f); // room for 64 stereo frames and a guard
    AudioCustomFilter::readCallback(&state, in.data(), out.data(), 64, 4, 2);
    // The script still sees the full input of 256 samples. Only the first 128 are written out,
    // which makes index 127 the last one changed.
    EXPECT_EQ(256u, script.lastCount);
    EXPECT_EQ(0.5f, out[127]);
    EXPECT_EQ(-7.0f, out[128]); // the guard is untouched
    GetIAudio()->DeleteAudioCustomFilter(filter);
}
} // namespace audio_module_tests
