/*
 * Checks the audio manager from its settings up to scheduled playback, with the mix advanced by
 * the tests through Mix. Each step moves the clock by one block, 1024 frames at the default
 * settings, so positions and delays can be compared as exact sample numbers. Tests built on
 * AudioManagerTest begin with the kit stopped, so that settings can be changed before Start or
 * AwakeFromLoad. The scheduling tests play a constant sound through FakeSource, which records what
 * the manager asks of it. The last test looks at the managed arrays kept for scripts and needs the
 * script runtime.
 */
#include <gtest/gtest.h>

#include "Modules/Audio/Public/AudioCustomFilter.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/Tests/AudioTestSupport.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Scripting/Bridge/ScriptingBackend.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>

namespace audio_manager_tests
{
using audio_test::AudioManagerFixture;

// Each case puts one bad value into fresh settings, runs CheckConsistency and looks at the result.
// Out-of-range numbers go to the nearest limit, such as a volume of 1.5 to 1. NaN has no nearest
// limit, as every ordered comparison with it is false, so volume and rolloff go to 1 instead.
TEST(AudioManagerSettings, ClampsAndNaNDefaults)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* what;
        std::function<void(AudioManagerSettings&)> set;
        std::function<bool(const AudioManagerSettings&)> check;
    } cases[] = {
        {"volume above 1", [](auto& s) { s.m_Volume = 1.5f; }, [](auto& s) { return s.m_Volume == 1.0f; }},
        {"volume NaN", [&](auto& s) { s.m_Volume = nan; }, [](auto& s) { return s.m_Volume == 1.0f; }},
        {"rolloff scale", [](auto& s) { s.m_RolloffScale = 20.0f; }, [](auto& s) { return s.m_RolloffScale == 10.0f; }},
        {"rolloff NaN", [&](auto& s) { s.m_RolloffScale = nan; }, [](auto& s) { return s.m_RolloffScale == 1.0f; }},
        {"doppler below 0", [](auto& s) { s.m_DopplerFactor = -1.0f; },
         [](auto& s) { return s.m_DopplerFactor == 0.0f; }},
        {"speaker mode 0", [](auto& s) { s.m_DefaultSpeakerMode = 0; },
         [](auto& s) { return s.m_DefaultSpeakerMode == 1; }},
        {"speaker mode 9", [](auto& s) { s.m_DefaultSpeakerMode = 9; },
         [](auto& s) { return s.m_DefaultSpeakerMode == 7; }},
        {"sample rate", [](auto& s) { s.m_SampleRate = 200000; }, [](auto& s) { return s.m_SampleRate == 96000; }},
        {"buffer size", [](auto& s) { s.m_DSPBufferSize = -4; }, [](auto& s) { return s.m_DSPBufferSize == 0; }},
        {"virtual voices", [](auto& s) { s.m_VirtualVoiceCount = 0; },
         [](auto& s) { return s.m_VirtualVoiceCount == 1; }},
        {"real voices", [](auto& s) { s.m_RealVoiceCount = 999; }, [](auto& s) { return s.m_RealVoiceCount == 255; }},
    };
    for (const Case& c : cases)
    {
        AudioManagerSettings settings;
        c.set(settings);
        settings.CheckConsistency();
        EXPECT_TRUE(c.check(settings)) << c.what;
    }
}

class AudioManagerTest : public AudioManagerFixture
{
protected:
    bool StartOnSetUp() const override { return false; }
};

TEST_F(AudioManagerTest, SettingsSurviveTheStoredForm)
{
    AudioManagerSettings& settings = m_Audio->GetSettingsForWrite();
    settings.m_Volume = 0.5f;
    settings.m_DSPBufferSize = 512;
    settings.m_SpatializerPlugin = "Space";
    settings.m_VirtualizeEffects = false;
    AudioManager* copy = Object::Produce<AudioManager>();
    copy->Reset();
    std::vector<uint8_t> bytes = transfer_test_support::WriteObject(*m_Audio);
    // The result must equal the full size, which shows that reading consumed exactly as many bytes
    // as writing produced.
    EXPECT_EQ(bytes.size(), transfer_test_support::ReadObject(*copy, bytes));
    EXPECT_EQ(0.5f, copy->GetSettings().m_Volume);
    EXPECT_EQ(512, copy->GetSettings().m_DSPBufferSize);
    EXPECT_EQ(core::string("Space"), copy->GetSettings().m_SpatializerPlugin);
    EXPECT_FALSE(copy->GetSettings().m_VirtualizeEffects);
    DestroySingleObject(copy);
}

// The groups nest so that each UseVolume group lies inside its IgnoreVolume group, and the FX one
// of those lies directly under the master.
TEST_F(AudioManagerTest, StartUpBuildsTheGroupTreeAndTheMasterUnitCountsTheClock)
{
    Start();
    FMOD::ChannelGroup* parent = nullptr;
    m_Audio->GetChannelGroup_FX_UseVolume()->getParentGroup(&parent);
    EXPECT_EQ(m_Audio->GetChannelGroup_FX_IgnoreVolume(), parent);
    m_Audio->GetChannelGroup_NoFX_UseVolume()->getParentGroup(&parent);
    EXPECT_EQ(m_Audio->GetChannelGroup_NoFX_IgnoreVolume(), parent);
    FMOD::ChannelGroup* master = nullptr;
    m_Audio->GetFMODSystem()->getMasterChannelGroup(&master);
    m_Audio->GetChannelGroup_FX_IgnoreVolume()->getParentGroup(&parent);
    EXPECT_EQ(master, parent);
    ASSERT_NE(nullptr, m_Audio->GetSoundManager());
    EXPECT_EQ(48000, m_Audio->GetDSPSampleRate());
    EXPECT_EQ(1024, m_Audio->GetDSPBlockSize());
    EXPECT_EQ(2, m_Audio->GetSpeakerCount());
    // This tick is global and may already have been moved by other tests, so only the difference
    // is checked: 4 blocks × 1024 = 4096. The manager's own clock starts at 0 with the kit and is
    // compared outright.
    uint64_t before = g_AudioMasterDSPInternal.tick.load(std::memory_order_acquire);
    Mix(4);
    EXPECT_EQ(4096u, m_Audio->GetDSPClock());
    EXPECT_EQ(before + 4096u, g_AudioMasterDSPInternal.tick.load(std::memory_order_acquire));
    m_Audio->Update();
    EXPECT_EQ(1u, g_AudioMasterDSPInternal.flags.load(std::memory_order_relaxed) & 3u);
}

// Which of `unit`'s inputs have the given name.
static int CountInputsNamed(FMOD::DSP* unit, const char* name)
{
    int count = 0, inputs = 0;
    unit->getNumInputs(&inputs);
    for (int i = 0; i < inputs; ++i)
    {
        FMOD::DSP* input = nullptr;
        char text[32] = {};
        if (unit->getInput(i, &input, nullptr) == FMOD_OK && input != nullptr &&
            input->getInfo(text, nullptr, nullptr, nullptr, nullptr) == FMOD_OK && std::strcmp(text, name) == 0)
            ++count;
    }
    return count;
}

// Puts a group with one added unit under the master and plugs two reverbs into the master's head.
// RerouteReverbUnits must take the one named exactly "SFX Reverb" off that head and attach it to
// the unit feeding "Chain"; the other stays.
TEST_F(AudioManagerTest, ReverbUnitsFeedTheUnitTwoBelowTheHeadInsteadOfItsParent)
{
    LogCapture log;
    Start(); // the master head has no parent unit here: the repair ends quietly
    EXPECT_EQ(0u, log.Count());

    // A group under the master stands in for a master whose head has a parent.
    FMOD::System* system = m_Audio->GetFMODSystem();
    FMOD::ChannelGroup* master = nullptr;
    FMOD::ChannelGroup* group = nullptr;
    system->getMasterChannelGroup(&master);
    ASSERT_EQ(FMOD_OK, system->createChannelGroup("Inner", &group));
    ASSERT_EQ(FMOD_OK, master->addGroup(group));
    FMOD::DSP* units[3] = {};
    // The third name begins with the second, so a comparison of the beginning alone would move
    // both.
    const char* names[3] = {"Chain", "SFX Reverb", "SFX Reverb Other"};
    for (int i = 0; i < 3; ++i)
    {
        FMOD_DSP_DESCRIPTION description = {};
        std::snprintf(description.name, sizeof(description.name), "%s", names[i]);
        ASSERT_EQ(FMOD_OK, system->createDSP(&description, &units[i]));
    }
    ASSERT_EQ(FMOD_OK, group->addDSP(units[0], nullptr));
    FMOD::DSP* masterHead = nullptr;
    FMOD::DSP* groupSum = nullptr;
    master->getDSPHead(&masterHead);
    units[0]->getInput(0, &groupSum, nullptr);
    ASSERT_NE(nullptr, groupSum);
    ASSERT_EQ(FMOD_OK, masterHead->addInput(units[1], nullptr));
    ASSERT_EQ(FMOD_OK, masterHead->addInput(units[2], nullptr));

    AudioManager::RerouteReverbUnits(group);
    EXPECT_EQ(0, CountInputsNamed(masterHead, "SFX Reverb"));
    EXPECT_EQ(1, CountInputsNamed(groupSum, "SFX Reverb"));
    EXPECT_EQ(1, CountInputsNamed(masterHead, "SFX Reverb Other")); // only the exact name moves
    EXPECT_EQ(0, CountInputsNamed(groupSum, "SFX Reverb Other"));
    int outputs = 0;
    // One output means the reverb was moved, not added a second time. Had the old link to the
    // master's head stayed, there would be two.
    units[1]->getNumOutputs(&outputs);
    EXPECT_EQ(1, outputs);
    EXPECT_EQ(0u, log.Count());

    group->release();
    for (FMOD::DSP* unit : units)
        unit->release();
}

TEST_F(AudioManagerTest, DisabledAudioCreatesNothing)
{
    m_Audio->GetSettingsForWrite().m_DisableAudio = true;
    // The flag is set before the manager awakes, so no kit system is made, and each query below
    // has to answer null or 0 without one.
    m_Audio->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(nullptr, m_Audio->GetFMODSystem());
    EXPECT_EQ(0u, m_Audio->GetDSPClock());
    EXPECT_EQ(0, m_Audio->GetDSPSampleRate());
    EXPECT_EQ(0, m_Audio->GetDSPBlockSize());
    EXPECT_EQ(0, m_Audio->GetNumDevices());
    m_Audio->Update(); // nothing to do, and no crash
}

TEST_F(AudioManagerTest, NewSettingsRestartTheKitAndSpeakerModesFallBack)
{
    Start();
    m_Audio->GetSettingsForWrite().m_DSPBufferSize = 512;
    m_Audio->GetSettingsForWrite().m_DefaultSpeakerMode = 6; // more than the stereo driver has
    m_Audio->AwakeFromLoad(kDefaultAwakeFromLoad);
    ASSERT_NE(nullptr, m_Audio->GetSoundManager());
    EXPECT_EQ(512, m_Audio->GetDSPBlockSize());
    EXPECT_EQ(8, m_Audio->GetSpeakerCount()); // the requested mode is recorded
    // Asked from the kit itself, because GetSpeakerCount reports the requested mode: 8 speakers
    // for mode 6, while the kit runs in mode 2.
    int kitMode = 0;
    m_Audio->GetFMODSystem()->getSpeakerMode(&kitMode);
    EXPECT_EQ(2, kitMode); // the driver's mode is set
    // Begins after the first restart, so the message it finds belongs to mode 7. This time the
    // fallback is recorded as well, and the speaker count is 2 instead of 8.
    LogCapture log;
    m_Audio->GetSettingsForWrite().m_DefaultSpeakerMode = 7; // refused by the kit
    m_Audio->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_TRUE(log.Contains("Falling back to stereo."));
    EXPECT_EQ(2, m_Audio->GetSpeakerCount());
}

TEST_F(AudioManagerTest, OutputDriversByGuid)
{
    Start();
    EXPECT_EQ(1, m_Audio->GetNumDevices());
    EXPECT_TRUE(m_Audio->SetActiveOutputDriver(nullptr));
    char name[64];
    FMOD_GUID guid;
    m_Audio->GetFMODSystem()->getDriverInfo(0, name, sizeof(name), &guid);
    EXPECT_TRUE(m_Audio->SetActiveOutputDriver(&guid)); // the current device
    guid.Data1 ^= 1;
    EXPECT_FALSE(m_Audio->SetActiveOutputDriver(&guid)); // no such device
}

// A source that only holds a channel, for the manager's scheduling and pause.
class FakeSource final : public AudioManagedSource
{
public:
    explicit FakeSource(AudioManager& manager) : m_Manager(manager) {}
    SoundChannel GetMainChannel() override { return m_Channel; }
    void SetHasScheduledStart(bool scheduled) override { m_Scheduled = scheduled; }
    // The manager decides and the source passes it on: the answer is stored in the channel and
    // then applied with the channel's own UpdatePauseState. Without a live channel nothing
    // happens.
    void UpdatePauseState() override
    {
        if (SoundChannelInstance* channel = m_Channel.Get())
        {
            channel->m_Paused = m_Manager.ShouldSourcePause(m_IgnoresListenerPause);
            channel->UpdatePauseState();
        }
    }
    void Update() override { ++m_Updates; }
    void FixedUpdate() override { ++m_FixedUpdates; }
    bool IgnoresListenerPause() const override { return m_IgnoresListenerPause; }

    AudioManager& m_Manager;
    SoundChannel m_Channel;
    bool m_Scheduled = false;
    bool m_IgnoresListenerPause = false;
    int m_Updates = 0;
    int m_FixedUpdates = 0;
};

class AudioSchedulingTest : public AudioManagerFixture
{
protected:
    void SetUp() override
    {
        AudioManagerFixture::SetUp();
        // 96000 frames at 48000 Hz are 2 seconds. Since each sample is 0.5, one output value tells
        // whether the sound was playing at that frame.
        std::string path = audio_test::WriteTempWav("manager-dc.wav", std::vector<float>(96000, 0.5f), 1, 48000);
        m_Sound = Sounds().GetHandle(audio_test::WholeFile(path), -1, 0x52 | FMOD_CREATESAMPLE, 0, nullptr, false);
        ASSERT_TRUE(static_cast<bool>(m_Sound));
    }
    void TearDown() override
    {
        m_Sound = SoundHandle();
        AudioManagerFixture::TearDown();
    }
    SoundHandle m_Sound;
};

// A negative time is a delay from the moment of the scheduling pass: 0.5 s × 48000 = 24000 frames
// after clock 2048, so the sound starts at frame 26048. ScheduleSource only queues the source;
// Update runs the pass, sets the delay and moves the source into the list.
TEST_F(AudioSchedulingTest, ADelayedStartLandsOnTheMixerClockAfterTheSchedulingPass)
{
    FakeSource source(*m_Audio);
    source.m_Channel = m_Sound.CreateChannel(true);
    ASSERT_TRUE(source.m_Channel.IsValid());
    source.m_Channel->setChannelGroup(m_Audio->GetChannelGroup_FX_UseVolume());
    source.m_Channel->set3DPanLevel(0.0f);
    Mix(2); // the clock reads 2048 at the pass
    m_Audio->ScheduleSource(&source, -0.5);
    EXPECT_TRUE(m_Audio->IsScheduled(&source));
    m_Audio->Update();
    EXPECT_FALSE(m_Audio->IsScheduled(&source));
    EXPECT_TRUE(source.m_Scheduled);
    EXPECT_EQ(1, source.m_Updates); // now in the source list
    unsigned int hi = 0, lo = 0;
    source.m_Channel->getDelay(FMOD_DELAYTYPE_DSPCLOCK_START, &hi, &lo);
    EXPECT_EQ(2048u + 24000u, lo);
    // 2 + 30 blocks of 1024 make 32768 frames, enough to pass frame 26048. The output is stereo,
    // so a frame's first value lies at twice its number; frame 26047 must still be silent.
    Mix(30);
    std::vector<float> out = Output();
    EXPECT_EQ(0.0f, out[(2048 + 23999) * 2]);
    EXPECT_NEAR(0.5f * kCentreGain, out[(2048 + 24000) * 2], 1e-6f);
    // The manager keeps a pointer to the source, which is a local here, so it must be removed
    // before the test returns.
    m_Audio->RemoveAudioSource(&source);
}

// The pause covers 3 + 1 blocks, so 4 × 1024 = 4096 samples are counted; had the second
// SetApplicationPause(true) started the count anew, it would be 1024.
TEST_F(AudioSchedulingTest, PausedTimeIsCountedOnceAndHeldChannelsResumeWhereTheyStopped)
{
    FakeSource source(*m_Audio);
    source.m_Channel = m_Sound.CreateChannel(true);
    source.m_Channel->setChannelGroup(m_Audio->GetChannelGroup_FX_UseVolume());
    m_Audio->ScheduleSource(&source, 0.0);
    m_Audio->Update();
    EXPECT_FALSE(source.m_Scheduled); // time 0: no delay
    Mix(2);
    m_Audio->SetApplicationPause(true);
    unsigned int heldAt = 0;
    source.m_Channel->GetPositionPCM(&heldAt);
    Mix(3);
    m_Audio->SetApplicationPause(true); // again: the pause start stays
    Mix(1);
    unsigned int still = 0;
    source.m_Channel->GetPositionPCM(&still);
    EXPECT_EQ(heldAt, still);
    m_Audio->SetApplicationPause(false);
    EXPECT_EQ(4u * 1024u, m_Audio->GetAccumulatedPause());
    Mix(1);
    source.m_Channel->GetPositionPCM(&still);
    // The sound and the mixer both run at 48000 Hz, so one block moves the position by exactly
    // 1024 from where it was held.
    EXPECT_EQ(heldAt + 1024u, still);
    // The listener pause spares a source that ignores it.
    source.m_IgnoresListenerPause = true;
    m_Audio->SetListenerPause(true);
    bool paused = true;
    source.m_Channel->m_FMODChannel->getPaused(&paused);
    EXPECT_FALSE(paused);
    m_Audio->RemoveAudioSource(&source);
}

// A positive time is a point on a timeline without the pauses. 1.0 s is 48000 samples and the 2
// paused blocks add 2048, so the start is at clock 50048; the clock's reading at the pass, 3072,
// is not added.
TEST_F(AudioSchedulingTest, AnAbsoluteStartLeavesOutThePausedSamples)
{
    FakeSource source(*m_Audio);
    source.m_Channel = m_Sound.CreateChannel(true);
    Mix(1); // a pause that starts at clock 0 is not told apart from no pause
    m_Audio->SetApplicationPause(true);
    Mix(2);
    m_Audio->SetApplicationPause(false);
    m_Audio->ScheduleSource(&source, 1.0);
    m_Audio->Update();
    unsigned int hi = 0, lo = 0;
    source.m_Channel->getDelay(FMOD_DELAYTYPE_DSPCLOCK_START, &hi, &lo);
    EXPECT_EQ(48000u + 2048u, lo);
    m_Audio->RemoveAudioSource(&source);
}
// The script arrays are managed float arrays: the runtime must be up.
class AudioManagerScriptTest : public AudioManagerTest
{
protected:
    // gtest calls this once before the first test of the suite, so the runtime is up before a
    // fixture is made.
    static void SetUpTestSuite() { audio_test::StartManagedRuntime(); }
};

float* Floats(ScriptingArrayPtr array)
{
    return static_cast<float*>(scripting_array_element_ptr(array, 0, sizeof(float)));
}

TEST_F(AudioManagerScriptTest, ScriptArraysAreKeptAtTheirLengthAndOtherLengthsGetACopy)
{
    Start();
    AudioScriptBufferManager* buffers = m_Audio->GetScriptBufferManager();
    ASSERT_NE(nullptr, buffers);
    // Made up front: a kit block at the wider channel count, and 4096 floats for sample reads.
    unsigned int block = 0;
    m_Audio->GetFMODSystem()->getDSPBufferSize(&block, nullptr);
    int outputs = 0, inputs = 0;
    m_Audio->GetFMODSystem()->getSoftwareFormat(nullptr, nullptr, &outputs, &inputs, nullptr, nullptr);
    // The wider side counts. A block of 1024 with 2 outputs and no more inputs than that gives
    // 2048.
    const uint32_t filterLength = block * uint32_t(std::max(outputs, inputs));
    ScriptingArrayPtr filter = buffers->GetDSPFilterArray(filterLength);
    ASSERT_NE(nullptr, filter);
    EXPECT_EQ(filterLength, scripting_array_length(filter));
    EXPECT_EQ(filter, buffers->GetDSPFilterArray(filterLength));

    ScriptingArrayPtr reads = buffers->GetPCMReadArray(4096);
    ASSERT_NE(nullptr, reads);
    EXPECT_EQ(4096u, scripting_array_length(reads));
    EXPECT_EQ(reads, buffers->GetPCMReadArray(4096));
    for (int i = 0; i < 4096; ++i)
        Floats(reads)[i] = float(i);

    // A copy holds as many of the 4096 kept values as fit, and the rest is 0: length 5000 gets
    // 4096 values and 904 zeros. Length 0 gives an empty array, not null.
    struct
    {
        uint32_t length;
        uint32_t copied;
    } const cases[] = {{100, 100}, {5000, 4096}, {0, 0}};
    for (const auto& c : cases)
    {
        ScriptingArrayPtr other = buffers->GetPCMReadArray(c.length);
        ASSERT_NE(nullptr, other) << c.length;
        EXPECT_NE(reads, other) << c.length;
        ASSERT_EQ(c.length, scripting_array_length(other));
        for (uint32_t i = 0; i < c.length; ++i)
            ASSERT_EQ(i < c.copied ? float(i) : 0.0f, Floats(other)[i]) << c.length << " at " << i;
    }
    // The kept array is untouched by the copies.
    EXPECT_EQ(reads, buffers->GetPCMReadArray(4096));
    EXPECT_EQ(4095.0f, Floats(reads)[4095]);

    // A domain reload makes both arrays anew, at their lengths.
    GlobalCallbacks::Get().didReloadMonoDomain.Invoke();
    ScriptingArrayPtr remade = buffers->GetPCMReadArray(4096);
    ASSERT_NE(nullptr, remade);
    // The kept array had 5 at this index, so a 0 shows a newly made one.
    EXPECT_EQ(0.0f, Floats(remade)[5]);
    EXPECT_EQ(filterLength, scripting_array_length(buffers->GetDSPFilterArray(filterLength)));
}
} // namespace audio_manager_tests
