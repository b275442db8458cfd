/*
 * Exercises AudioMixer together with the audio manager: where a mixer's output goes, which sources
 * are rewired, when its runtime memory exists, how resuming spreads, and what sinks record. A
 * mixer starts with only a pointer to its constant; setting up its groups, asking for a valid
 * runtime or looking up a channel group brings the runtime memory into being. The tests then check
 * FMOD's own graph or the mixed samples as well as the mixer's state. Mixers and sources are
 * locals of each test, while the two shared constants belong to the fixture and so outlive them.
 */
#include "Modules/Audio/Public/AudioMixer.h"
#include "Modules/Audio/Public/Tests/AudioMixerTestSupport.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <memory>
#include <vector>

namespace audio_mixer_tests
{
using namespace audio::mixer;
using namespace audio_mixer_test;

// A source that counts how often the manager rewires it.
class RewiredSource final : public AudioManagedSource
{
public:
    explicit RewiredSource(const AudioMixer* output) : m_Output(output) {}
    // Only GetOutputMixer and ConfigureFMODGroups matter to these tests; the other overrides are
    // there to make the class concrete.
    SoundChannel GetMainChannel() override { return SoundChannel(); }
    void SetHasScheduledStart(bool) override {}
    void UpdatePauseState() override {}
    void Update() override {}
    void FixedUpdate() override {}
    bool IgnoresListenerPause() const override { return false; }
    void ConfigureFMODGroups() override { ++configured; }
    const AudioMixer* GetOutputMixer() const override { return m_Output; }

    // Public so that a test can reset it between steps and count the calls of one step alone.
    int configured = 0;

private:
    const AudioMixer* m_Output;
};

class AudioMixerTest : public MixerFixture
{
protected:
    // Master > Sub, both at 0 dB.
    ConstantBlob m_Two{{{"Master", -1}, {"Sub", 0}}, {}, {{{0.0f, 1.0f, 0.0f, 1.0f}}}};
    // A single group, for mixers that are nested in another or need no children.
    ConstantBlob m_One{{{"Master", -1}}, {}, {{{0.0f, 1.0f}}}};

    // Asks FMOD for the parent, so the checks see the real routing and not what the mixer has
    // recorded.
    FMOD::ChannelGroup* ParentOf(FMOD::ChannelGroup* group)
    {
        FMOD::ChannelGroup* parent = nullptr;
        group->getParentGroup(&parent);
        return parent;
    }
    // Suspension shows as an inactive head unit on group 0, the root in these blobs. The mixer
    // must already have its memory, which is dereferenced unchecked.
    bool HeadActive(AudioMixer& mixer)
    {
        FMOD::DSP* head = nullptr;
        mixer.GetMemory()->groups[0].channelGroup->getDSPHead(&head);
        bool active = false;
        head->getActive(&active);
        return active;
    }
};

TEST_F(AudioMixerTest, AMixerPlaysIntoTheManagersGroupOrIntoAGroupOfAnotherMixer)
{
    AudioMixer top("Top", &m_Two.Get());
    AudioMixer nested("Nested", &m_One.Get());
    // Guid(1) is Sub, so the nested Master should end up below Sub and not directly below Top's
    // Master.
    nested.SetOutputGroup(&top, ConstantBlob::Guid(1));
    top.SetupGroups();
    nested.SetupGroups();
    EXPECT_EQ(m_Audio->GetChannelGroup_FX_UseVolume(), ParentOf(top.GetFMODChannelGroup(ConstantBlob::Guid(0))));
    EXPECT_EQ(top.GetFMODChannelGroup(ConstantBlob::Guid(1)),
              ParentOf(nested.GetFMODChannelGroup(ConstantBlob::Guid(0))));

    // What the nested mixer plays is heard through the top one.
    FMOD::Channel* channel = PlayDC(nested.GetFMODChannelGroup(ConstantBlob::Guid(0)));
    Mix(2);
    // All three groups on the path are at 0 dB, so the signal arrives with only the centre gain
    // applied. Block 1 is read to stay clear of any gain ramp in block 0.
    EXPECT_NEAR(kDC * kCentreGain, Heard(1), 1e-5f);
    channel->stop();

    // An output group its mixer does not have routes to the device output.
    LogCapture log;
    nested.SetOutputGroup(&top, ConstantBlob::Guid(7));
    // The fallback is the same manager group that a mixer without an output plays into.
    nested.RebindOutput();
    EXPECT_TRUE(log.Contains("Invalid AudioMixerGroup output for mixer: Nested, routing directly to device output."));
    EXPECT_EQ(m_Audio->GetChannelGroup_FX_UseVolume(), ParentOf(nested.GetFMODChannelGroup(ConstantBlob::Guid(0))));
}

TEST_F(AudioMixerTest, TheManagerRewiresOnlyWhatPlaysIntoTheMixerGiven)
{
    AudioMixer top("Top", &m_Two.Get());
    AudioMixer other("Other", &m_One.Get());
    RewiredSource intoTop(&top), intoNothing(nullptr);
    m_Audio->AddAudioSource(&intoTop);
    m_Audio->AddAudioSource(&intoNothing);
    // Making a runtime sets its groups up and rewires the mixer's sources.
    ASSERT_TRUE(top.EnsureValidRuntime() && other.EnsureValidRuntime());
    // Only a lower bound, since setup may rewire a source more than once. The counter is then
    // reset so that the explicit rebinds can be counted exactly.
    EXPECT_GT(intoTop.configured, 0);
    EXPECT_EQ(0, intoNothing.configured);
    intoTop.configured = 0;
    m_Audio->RebindAudioSourcesAndSubMixersToMixer(&top);
    EXPECT_EQ(1, intoTop.configured);
    EXPECT_EQ(0, intoNothing.configured);
    // Null stands for every source, not just those without a mixer: intoTop goes from 1 to 2 and
    // intoNothing from 0 to 1.
    m_Audio->RebindAudioSourcesAndSubMixersToMixer(nullptr);
    EXPECT_EQ(2, intoTop.configured);
    EXPECT_EQ(1, intoNothing.configured);
    // Mute and solo rewire this mixer's sources after choosing the groups.
    top.UpdateMuteSolo();
    EXPECT_GT(intoTop.configured, 2);
    EXPECT_EQ(1, intoNothing.configured);
    // Both sources are locals registered by address, so they must be removed before the test
    // returns.
    m_Audio->RemoveAudioSource(&intoTop);
    m_Audio->RemoveAudioSource(&intoNothing);
}

TEST_F(AudioMixerTest, TheManagerUpdatesItsMixersAndTheirRuntimeEndsWithTheSoundSystem)
{
    // The last argument exposes value 0, the volume of Master, as exposed parameter 0.
    ConstantBlob exposed({{"Master", -1}}, {}, {{{0.0f, 1.0f}}}, 0, {0});
    AudioMixer mixer("Exposed", &exposed.Get());
    ASSERT_TRUE(mixer.EnsureValidRuntime());
    mixer.GetMemory()->exposedValues[0] = -80.0f;
    // The mixer is not updated directly; the manager has to reach it. The exposed -80 dB then
    // becomes an amplitude of exactly 0.
    m_Audio->Update();
    EXPECT_EQ(0.0f, mixer.GetMemory()->groups[0].levelFaderData.targetAttenuation);

    m_Audio->ShutdownReinitializeAndReload(1);
    EXPECT_EQ(nullptr, mixer.GetMemory());
    // The next use makes it again on the new system.
    EXPECT_NE(nullptr, mixer.GetFMODChannelGroup(ConstantBlob::Guid(0)));
    // The exposed -80 dB went with the old memory, so the volume is back at the snapshot's 0 dB,
    // an amplitude of 1.
    EXPECT_EQ(1.0f, mixer.GetMemory()->groups[0].levelFaderData.targetAttenuation);
}

TEST_F(AudioMixerTest, ResumingAMixerResumesTheMixersItPlaysInto)
{
    AudioMixer top("Top", &m_Two.Get());
    AudioMixer nested("Nested", &m_One.Get());
    nested.SetOutputGroup(&top, ConstantBlob::Guid(1));
    ASSERT_TRUE(top.EnsureValidRuntime() && nested.EnsureValidRuntime());
    // Suspends directly instead of mixing a second of silence first. Both mixers need their
    // runtime by now, hence the ASSERT above.
    SetSuspended(*top.GetMemory(), true);
    SetSuspended(*nested.GetMemory(), true);
    EXPECT_FALSE(HeadActive(top));
    // Resuming has to travel along the outputs: an active nested mixer would stay unheard if the
    // one it plays into were still suspended.
    nested.ResumeProcessing();
    EXPECT_TRUE(HeadActive(nested));
    EXPECT_TRUE(HeadActive(top));
    SetSuspended(*top.GetMemory(), true);
    top.ResumeProcessing(); // nothing below it is woken
    EXPECT_TRUE(HeadActive(top));
    // A loop of outputs ends where it began.
    top.SetOutputGroup(&nested, ConstantBlob::Guid(0));
    // The outputs now run from nested to top and back to nested. Reaching the next line shows that
    // the walk ends.
    nested.ResumeProcessing();
    EXPECT_TRUE(HeadActive(nested));
}

TEST_F(AudioMixerTest, ASinkKeepsWhatItsGroupPlaysAndMayMuteIt)
{
    AudioMixer mixer("Sinks", &m_Two.Get());
    // The reference is used after another sink is added and the groups are set up, so the mixer
    // must not move its sinks in memory.
    AudioMixer::MixerGroupSink& sink = mixer.AddMixerGroupSink(ConstantBlob::Guid(1), 3000);
    mixer.AddMixerGroupSink(ConstantBlob::Guid(5), 16); // a group the mixer lacks
    mixer.SetupGroups();
    // Setup drops the sink whose group was not found, leaving the one on Sub.
    ASSERT_EQ(1u, mixer.GetMixerGroupSinks().size());
    ASSERT_NE(nullptr, sink.m_DSP);
    FMOD::Channel* channel = PlayDC(mixer.GetFMODChannelGroup(ConstantBlob::Guid(1)));
    Mix(2);
    // Two blocks bring 2 * 2048 = 4096 interleaved samples, more than the 3000 the sink holds, so
    // the write position stops at 3000.
    EXPECT_EQ(3000u, sink.m_WritePosition.load()); // no more than it holds
    // Sample 2999 lies in the second block, which begins at 2048, so it is past any ramp in the
    // first.
    EXPECT_NEAR(kDC * kCentreGain, sink.m_Buffer[2999], 1e-5f);
    // Until it is muted, a sink passes on what it records, so the group is still heard.
    EXPECT_NEAR(kDC * kCentreGain, Heard(1), 1e-5f);
    sink.m_Mute = true;
    Mix(1);
    EXPECT_EQ(0.0f, Heard(2));
    channel->stop();
    // The sink reference must not be used after this call, which empties the list.
    mixer.EnsureMixerGroupSinksAreDestroyed();
    EXPECT_TRUE(mixer.GetMixerGroupSinks().empty());
}

TEST_F(AudioMixerTest, WithoutAudioNothingHappensAndWithoutAConstantTheMixerSaysSo)
{
    LogCapture log;
    AudioMixer empty("Empty", nullptr);
    empty.Update(0.02f);
    EXPECT_EQ(nullptr, empty.GetFMODChannelGroup(ConstantBlob::Guid(0)));
    // Update and the group lookup both run without a constant, giving two messages in total.
    EXPECT_EQ(2u, log.CountContaining("Mixer is not initialized"));

    log.Clear();
    AudioMixer mixer("Disabled", &m_One.Get());
    // The mixer has a valid constant here, so only the disabled setting can keep its memory from
    // being made.
    m_Audio->GetSettingsForWrite().m_DisableAudio = true;
    mixer.Update(0.02f);
    mixer.SetupGroups();
    EXPECT_EQ(nullptr, mixer.GetFMODChannelGroup(ConstantBlob::Guid(0)));
    EXPECT_EQ(nullptr, mixer.GetMemory());
    // Disabled audio is a normal state, unlike a missing constant, so nothing is logged.
    EXPECT_EQ(0u, log.Count());
    // The setting belongs to the manager and not to the mixer, so it is put back before teardown.
    m_Audio->GetSettingsForWrite().m_DisableAudio = false;
}
} // namespace audio_mixer_tests
