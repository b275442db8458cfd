#include "Modules/Audio/Public/Tests/AudioMixerTestSupport.h"
#include "Modules/Audio/Public/Tests/AudioTestSupport.h"
#include "Modules/Audio/Public/mixer/AudioMixerDucking.h"
#include "Modules/Audio/Public/mixer/AudioMixerRuntime.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace audio_mixer_runtime_tests
{
using namespace audio::mixer;
using namespace audio_mixer_test;
using namespace audio_test;

class AudioMixerRuntimeTest : public MixerFixture
{
protected:
    void TearDown() override
    {
        if (m_Memory != nullptr)
            DestroyAudioMixerMemory(m_Memory, m_Blob->Get(), System(), m_Heap);
        MixerFixture::TearDown();
    }
    void Make(ConstantBlob* blob, int startSnapshot = 0, bool suspend = false)
    {
        m_Blob.reset(blob);
        m_Memory = CreateAudioMixerMemory(m_Blob->Get(), System(), m_Heap, startSnapshot, suspend);
        ASSERT_NE(nullptr, m_Memory);
        AssignOutputGroup(m_Blob->Get(), *m_Memory, m_Audio->GetChannelGroup_FX_UseVolume());
    }
    void Update(float delta = 0.02f, float threshold = 0.0f)
    {
        UpdateAudioMixerMemory(m_Blob->Get(), *m_Memory, delta, System(), threshold);
    }
    FMOD::ChannelGroup* Group(uint32_t index)
    {
        return FindChannelGroup(m_Blob->Get(), *m_Memory, ConstantBlob::Guid(index));
    }
    marionet::memory::MemLabelAllocator m_Heap{kMemAudio};
    std::unique_ptr<ConstantBlob> m_Blob;
    AudioMixerMemory* m_Memory = nullptr;
};

TEST_F(AudioMixerRuntimeTest, TheApproximationsMeetTheirExactValues)
{
    for (float x : {0.001f, 0.37f, 1.0f, 1.5f, 2.0f, 1000.0f})
        EXPECT_NEAR(std::log2(x), FastLog2(x), 0.01f) << x;
    for (float x : {-20.0f, -1.25f, 0.0f, 0.5f, 1.0f, 7.3f})
        EXPECT_NEAR(1.0f, FastExp2(x) / std::exp2(x), 0.01f) << x;
    EXPECT_EQ(FastExp2(-127.0f), FastExp2(-500.0f)); // floored at -127
    EXPECT_NEAR(0.5f, DecibelToAmplitude(kHalfDb), 0.002f);
    EXPECT_NEAR(1.0f, DecibelToAmplitude(0.0f), 1e-6f);
    EXPECT_EQ(0.0f, DecibelToAmplitude(-80.0f));
    EXPECT_EQ(0.0f, DecibelToAmplitude(-std::numeric_limits<float>::infinity()));
    EXPECT_EQ(1.0f, AudioMeasurement_GetTimeConstant(0.9f, 0.0f));
    // A follower with this coefficient covers 90% of a step in 100 samples.
    const float k = AudioMeasurement_GetTimeConstant(0.9f, 100.0f);
    EXPECT_NEAR(0.1f, std::pow(1.0f - k, 100.0f), 0.02f);
}

TEST_F(AudioMixerRuntimeTest, TheGroupTreePlaysAtItsSnapshotsVolumesAndPitches)
{
    // Master > Music > Drums, and Master > Silent at -80 dB.
    Make(new ConstantBlob({{"Master", -1}, {"Music", 0}, {"Drums", 1}, {"Silent", 0}}, {},
                          {{{0.0f, 1.0f, kHalfDb, 1.0f, 0.0f, 2.0f, -80.0f, 1.0f}}}));
    char name[64] = {};
    Group(1)->getName(name, sizeof(name));
    EXPECT_STREQ("Music", name);
    FMOD::ChannelGroup* parent = nullptr;
    Group(2)->getParentGroup(&parent);
    EXPECT_EQ(Group(1), parent);
    Group(0)->getParentGroup(&parent);
    EXPECT_EQ(m_Audio->GetChannelGroup_FX_UseVolume(), parent); // moved out of "MuteGroup"
    EXPECT_EQ(nullptr, FindChannelGroup(m_Blob->Get(), *m_Memory, ConstantBlob::Guid(9)));
    EXPECT_EQ(-1, FindGroupIndex(m_Blob->Get(), ConstantBlob::Guid(9)));
    EXPECT_EQ(2, FindGroupIndex(m_Blob->Get(), ConstantBlob::Guid(2)));
    EXPECT_FLOAT_EQ(1.0f, m_Memory->groups[0].levelFaderData.targetAttenuation);
    EXPECT_NEAR(0.5f, m_Memory->groups[1].levelFaderData.targetAttenuation, 0.002f);
    EXPECT_EQ(0.0f, m_Memory->groups[3].levelFaderData.targetAttenuation);

    FMOD::Channel* drums = PlayDC(Group(2));
    Mix(2);
    // The first block ramps down to the new gain; then it holds.
    EXPECT_NEAR(kDC * kCentreGain * DecibelToAmplitude(kHalfDb), Heard(1), 1e-5f);
    unsigned int position = 0;
    drums->getPosition(&position, FMOD_TIMEUNIT_PCM);
    EXPECT_EQ(2u * 2048u, position); // Drums play at pitch 2
    drums->stop();
    FMOD::Channel* silent = PlayDC(Group(3));
    Mix(2);
    EXPECT_EQ(0.0f, Heard(3));
    silent->stop();
}

TEST_F(AudioMixerRuntimeTest, SnapshotsTransitionByTheirCurves)
{
    // One group; values 0/1 its volume and pitch, value 2 an effect parameter on the kit mixer unit.
    struct Case
    {
        uint32_t type;
        float expected; // at half-way from 0 to 8
    } cases[] = {{kTransitionLinear, 4.0f},
                 {kTransitionSmoothStep, 4.0f},
                 {kTransitionSquared, 2.0f},
                 {kTransitionSquareRoot, 5.656854f},
                 {kTransitionBrickwallStart, 8.0f},
                 {kTransitionBrickwallEnd, 0.0f},
                 {17u, 0.0f}};
    for (const Case& c : cases)
    {
        Make(new ConstantBlob(
            {{"Master", -1}}, {{kEffectDucking, 0, -1, -1, {2}}},
            {{{0.0f, 1.0f, 0.0f}}, {{0.0f, 1.0f, 8.0f}, c.type}, {{0.0f, 1.0f, 8.0f}, 0, {2}, {c.type}}}));
        m_Memory->currentSnapshot = 1;
        m_Memory->transitionDuration = 2.0f;
        m_Memory->transitionProgress = 0.0f;
        Update(1.0f);
        EXPECT_NEAR(c.expected, m_Memory->currentValues[2], 1e-4f) << c.type;
        // An override gives the listed parameter its own curve.
        m_Memory->currentSnapshot = 2;
        m_Memory->transitionProgress = 0.0f;
        Update(1.0f);
        EXPECT_NEAR(c.expected, m_Memory->currentValues[2], 1e-4f) << c.type;
        DestroyAudioMixerMemory(m_Memory, m_Blob->Get(), System(), m_Heap);
        m_Memory = nullptr;
    }

    // Smoothstep away from the middle, and the end of a transition.
    Make(new ConstantBlob({{"Master", -1}}, {{kEffectDucking, 0, -1, -1, {2}}},
                          {{{0.0f, 1.0f, 0.0f}}, {{0.0f, 1.0f, 8.0f}, kTransitionSmoothStep}}, 0, {1}));
    m_Memory->currentSnapshot = 1;
    m_Memory->transitionDuration = 4.0f;
    m_Memory->transitionProgress = 0.0f;
    Update(1.0f);
    EXPECT_NEAR(8.0f * (3.0f * 0.0625f - 2.0f * 0.015625f), m_Memory->currentValues[2], 1e-4f);
    // The changed value reached the unit: the ducker's threshold.
    EXPECT_NEAR(m_Memory->currentValues[2], static_cast<DuckingState*>(m_Memory->effects[0].effectState)->parameters[0],
                1e-6f);
    Update(10.0f);
    EXPECT_FLOAT_EQ(8.0f, m_Memory->currentValues[2]);
    // An exposed value overrides its parameter until it is unset.
    m_Memory->exposedValues[0] = 1.5f;
    Update(0.0f);
    EXPECT_FLOAT_EQ(1.5f, m_Memory->currentValues[1]);
}

TEST_F(AudioMixerRuntimeTest, TheStartSnapshotIsClampedToTheSnapshots)
{
    const int starts[][2] = {{-3, 0}, {0, 0}, {1, 1}, {7, 2}};
    for (const auto& start : starts)
    {
        Make(new ConstantBlob({{"Master", -1}}, {}, {{{0.0f, 1.0f}}, {{-3.0f, 1.0f}}, {{-9.0f, 1.0f}}}), start[0]);
        EXPECT_EQ(uint32_t(start[1]), m_Memory->currentSnapshot) << start[0];
        EXPECT_FLOAT_EQ(m_Blob->Get().snapshots[start[1]].values[0], m_Memory->currentValues[0]);
        DestroyAudioMixerMemory(m_Memory, m_Blob->Get(), System(), m_Heap);
        m_Memory = nullptr;
    }
}

TEST_F(AudioMixerRuntimeTest, SoloAndMuteRouteToTheMutedGroup)
{
    // Master > A > A1, Master > B.
    struct Case
    {
        uint8_t muteA, soloA1, soloB;
        bool muted[4];
    } cases[] = {
        {0, 0, 0, {false, false, false, false}},
        {1, 0, 0, {false, true, true, false}},   // a muted parent mutes its child
        {0, 1, 0, {false, false, false, true}},  // only the soloed leaf and its ancestors play
        {1, 1, 1, {false, false, false, false}}, // under solo, mute does not count
    };
    for (const Case& c : cases)
    {
        Make(new ConstantBlob({{"Master", -1}, {"A", 0, c.muteA}, {"A1", 1, 0, c.soloA1}, {"B", 0, 0, c.soloB}}, {},
                              {{std::vector<float>(8, 0.0f)}}));
        UpdateMuteSolo(m_Blob->Get(), *m_Memory);
        for (uint32_t g = 0; g < 4; ++g)
        {
            EXPECT_EQ(c.muted[g], m_Memory->resultingMute[g] != 0) << g;
            EXPECT_EQ(c.muted[g], Group(g) == m_Memory->muteGroup) << g;
        }
        DestroyAudioMixerMemory(m_Memory, m_Blob->Get(), System(), m_Heap);
        m_Memory = nullptr;
    }
}

TEST_F(AudioMixerRuntimeTest, AWetLevelMixesAnEffectWithTheDrySignal)
{
    // An embedded fader at the group's -6 dB, heard at a wet level of -6 dB: half
    // the faded signal plus half the dry one. Value 2 is the wet level.
    Make(new ConstantBlob({{"Master", -1}}, {{kEffectEmbeddedFader, 0, -1, 2}},
                          {{{kHalfDb, 1.0f, kHalfDb}}, {{kHalfDb, 1.0f, -80.0f}}}));
    EXPECT_EQ(0u, m_Memory->groups[0].levelFaderData.flags & kApplyAttenuation); // the embedded fader applies it
    ASSERT_NE(nullptr, m_Memory->effects[0].dryConnection);
    FMOD::Channel* channel = PlayDC(Group(0));
    Mix(2);
    const float half = DecibelToAmplitude(kHalfDb);
    EXPECT_NEAR(kDC * kCentreGain * (half * half + (1.0f - half)), Heard(1), 1e-5f);
    // At a wet level of -80 dB only the dry signal is heard.
    m_Memory->currentSnapshot = 1;
    Update();
    Mix(1);
    EXPECT_NEAR(kDC * kCentreGain, Heard(2), 1e-5f);
    channel->stop();
}

TEST_F(AudioMixerRuntimeTest, ASendFeedsItsReceiveAndItsDuckingTarget)
{
    // Master > Source (a send to the receive and one to the ducker), Master > Return (the receive), Master > Ducked.
    // Values: 0..7 the groups, 8 and 9 the sends' levels, 10..16 the ducking parameters.
    const float level = 20.0f * std::log10(kDC * kCentreGain);
    std::vector<float> values(17, 0.0f);
    values[1] = values[3] = values[5] = values[7] = 1.0f;
    const float ducking[] = {level - 6.0f, 2.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f}; // ratio 2, knee 0, no attack
    std::copy(ducking, ducking + 7, values.begin() + 10);
    std::vector<uint32_t> duckingParameters = {10, 11, 12, 13, 14, 15, 16};
    Make(new ConstantBlob({{"Master", -1}, {"Source", 0}, {"Return", 0}, {"Ducked", 0}},
                          {{kEffectSend, 1, 1, 8},
                           {kEffectReceive, 2},
                           {kEffectSend, 1, 3, 9},
                           {kEffectDucking, 3, -1, -1, duckingParameters},
                           {kEffectSend, 1, -1, -1}}, // no target: no unit
                          {{values}}, 2));
    EXPECT_NE(nullptr, m_Memory->effects[1].sideChainBuffer);
    EXPECT_NE(nullptr, m_Memory->effects[3].sideChainBuffer);
    EXPECT_EQ(nullptr, m_Memory->effects[4].dsp);
    FMOD::Channel* source = PlayDC(Group(1));
    FMOD::Channel* ducked = PlayDC(Group(3));
    Mix(8);
    const float heard = kDC * kCentreGain;
    // Source + Return (the send at 0 dB) + Ducked at 4^-0.25 of its level.
    EXPECT_NEAR(heard * (2.0f + std::pow(4.0f, -0.25f)), Heard(7), 2e-3f);
    float dB[2] = {};
    void* state = nullptr;
    m_Memory->effects[3].dsp->getUserData(&state);
    AudioMixerDuckingGetFloatBufferCallback(static_cast<OrreryAudioEffectState*>(state), "Metering", dB, 2);
    EXPECT_NEAR(level, dB[0], 0.01f); // the detector's power, in decibels
    EXPECT_NEAR(-3.0f, dB[1], 0.05f); // a quarter of twice the 6 dB excess
    source->stop();
    ducked->stop();
}

TEST_F(AudioMixerRuntimeTest, EffectsThatCannotBeMadeAreReported)
{
    LogCapture log;
    Make(
        new ConstantBlob({{"Master", -1}}, {{1000, 0}, {-7, 0}, {2, 0}, {1, 0}}, {{{0.0f, 1.0f}}}, 0, {}, {"Nowhere"}));
    EXPECT_EQ(1u, log.CountContaining("Audio effect Nowhere could not be found. Check that the project contains the "
                                      "correct native audio plugin libraries"));
    EXPECT_EQ(1u, log.CountContaining("AudioMixer: Instantiation of DSP effect of type -7 failed."));
    EXPECT_EQ(1u, log.CountContaining("Could not initialise internal audio effect"));
    EXPECT_EQ(3u, log.Count());
    EXPECT_NE(nullptr, m_Memory->effects[3].dsp); // the kit's own mixer unit
    bool bypass = true;
    m_Memory->effects[3].dsp->getBypass(&bypass);
    EXPECT_FALSE(bypass);
}

TEST_F(AudioMixerRuntimeTest, ASilentMixerSuspendsAfterASecondAndResumesWhenAChannelPlays)
{
    Make(new ConstantBlob({{"Master", -1}, {"Child", 0}}, {}, {{{0.0f, 1.0f, 0.0f, 1.0f}}}), 0, true);
    const float threshold = std::pow(10.0f, -80.0f / 10.0f);
    FMOD::DSP* head = nullptr;
    Group(0)->getDSPHead(&head);
    bool active = false;
    // 46 blocks of 1024 frames are less than a second at 48 kHz; 47 are more.
    for (int block = 0; block < 46; ++block)
    {
        Mix(1);
        Update(0.02f, threshold);
    }
    head->getActive(&active);
    EXPECT_TRUE(active);
    Mix(1);
    Update(0.02f, threshold);
    head->getActive(&active);
    EXPECT_FALSE(active);
    EXPECT_EQ(-1, m_Memory->groups[0].levelFaderData.suspendCountdown);
    EXPECT_FALSE(IsAnyChannelPlaying(Group(0)));

    FMOD::Channel* channel = PlayDC(Group(1));
    EXPECT_TRUE(IsAnyChannelPlaying(Group(0)));
    Update(0.02f, threshold);
    head->getActive(&active);
    EXPECT_TRUE(active);
    Mix(1);
    EXPECT_NEAR(kDC * kCentreGain, Output().back(), 1e-5f);
    // Playing while active restarts the second of silence.
    Update(0.02f, threshold);
    EXPECT_EQ(48000, m_Memory->groups[0].levelFaderData.suspendCountdown);
    channel->stop();
    Mix(1);
    Update(0.02f, threshold);
    head->getActive(&active);
    EXPECT_TRUE(active);
}
} // namespace audio_mixer_runtime_tests
