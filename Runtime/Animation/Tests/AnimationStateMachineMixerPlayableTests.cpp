// The state machine mixer's rewiring for ordinary and interrupted transitions,
// the state machine's view of it, and the pose playable's one-shot capture.
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Director/AnimationClipPlayable.h"
#include "Runtime/Animation/Director/AnimationPosePlayable.h"
#include "Runtime/Animation/Director/AnimationStateMachineMixerPlayable.h"
#include "Runtime/Director/Tests/DirectorTestSupport.h"
#include "Runtime/marionet/ValueArray.h"
#include "Runtime/marionet/animation/Avatar.h"

#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace animation_state_machine_mixer_tests
{
using namespace marionet;
using namespace marionet::animation;
using marionet::statemachine::LeafPlayback;
using marionet::statemachine::LeafTime;
using marionet::statemachine::StateConstant;

// One layer as a controller graph builds it: X over A, B and P; A and B over two
// clip playables and a pose playable each.
class AnimationStateMachineMixerPlayableTest : public director_test::DirectorFixture
{
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(director_test::StartEngineOnce()); }
    void SetUp() override
    {
        DirectorFixture::SetUp();
        m_Graph = NewGraph();
        X = m_Graph->ConstructPlayable<AnimationStateMachineMixerPlayable>();
        A = StateMixer(m_LeavesA, m_PoseA);
        B = StateMixer(m_LeavesB, m_PoseB);
        P = m_Graph->ConstructPlayable<AnimationPosePlayable>();
        AnimationPlayable* inputs[] = {A, B, P};
        const float weights[] = {1.0f, 0.0f, 0.0f};
        for (int i = 0; i < 3; ++i)
        {
            // The inputs are appended in order as ports 0, 1 and 2. Connecting without a topology
            // change matters, since ExpectWiring later demands that X still reports none.
            ASSERT_TRUE(AnimationPlayable::ConnectNoTopologyChange(inputs[i], X, 0, -1));
            X->SetInputWeight(i, weights[i]);
        }
    }
    void TearDown() override
    {
        // The base teardown goes first, while the clips that leaf playables may still point to
        // exist. Only then are the clips destroyed.
        DirectorFixture::TearDown();
        for (AnimationClip* clip : m_Clips)
            DestroySingleObject(clip);
    }
    // Fills the caller's leaf array and pose pointer and returns the mixer over them: the leaves
    // on inputs 0 and 1, the pose on input 2. The weights are set to zero explicitly, so a test
    // sees only weights it has set itself.
    AnimationMixerPlayable* StateMixer(AnimationClipPlayable* (&leaves)[2], AnimationPosePlayable*& pose)
    {
        AnimationMixerPlayable* mixer = m_Graph->ConstructPlayable<AnimationMixerPlayable>();
        for (AnimationClipPlayable*& leaf : leaves)
        {
            leaf = m_Graph->ConstructPlayable<AnimationClipPlayable>();
            EXPECT_TRUE(AnimationPlayable::ConnectNoTopologyChange(leaf, mixer, 0, -1));
            mixer->SetInputWeight(mixer->GetInputCount() - 1, 0.0f);
        }
        pose = m_Graph->ConstructPlayable<AnimationPosePlayable>();
        EXPECT_TRUE(AnimationPlayable::ConnectNoTopologyChange(pose, mixer, 0, -1));
        mixer->SetInputWeight(2, 0.0f);
        return mixer;
    }
    AnimationClip* NewClip()
    {
        AnimationClip* clip = Object::Produce<AnimationClip>(0, kMemAnimation);
        clip->AwakeFromLoad(kDefaultAwakeFromLoad);
        // The fixture keeps the clip for TearDown, so a test must not destroy it.
        m_Clips.push_back(clip);
        return clip;
    }
    // The playables on X's three inputs.
    void ExpectWiring(Playable* input0, Playable* input1, Playable* input2, int poseIndex)
    {
        EXPECT_EQ(input0, X->GetInput(0));
        EXPECT_EQ(input1, X->GetInput(1));
        EXPECT_EQ(input2, X->GetInput(2));
        // The pose playable has to be found wherever it currently sits: on input 2 normally, on
        // input 0 during an interrupted transition. Rewiring must also leave the topology mark
        // alone, because the same playables only trade places.
        EXPECT_EQ(poseIndex, X->GetInterruptedPoseIndex());
        EXPECT_EQ(P, X->GetInterruptedPosePlayable());
        EXPECT_FALSE(X->HasTopologyChanged());
    }

    PlayableGraph* m_Graph = nullptr;
    AnimationStateMachineMixerPlayable* X = nullptr;
    AnimationMixerPlayable* A = nullptr;
    AnimationMixerPlayable* B = nullptr;
    AnimationPosePlayable* P = nullptr;
    AnimationClipPlayable* m_LeavesA[2] = {};
    AnimationClipPlayable* m_LeavesB[2] = {};
    AnimationPosePlayable* m_PoseA = nullptr;
    AnimationPosePlayable* m_PoseB = nullptr;
    std::vector<AnimationClip*> m_Clips;
};

TEST_F(AnimationStateMachineMixerPlayableTest,
       OrdinaryTransitionsAlternateTheStateMixersAndClearTheFormerCurrentsLeaves)
{
    AnimationClip* idle = NewClip();
    AnimationClip* cast = NewClip();
    m_LeavesA[0]->SetClip(idle);
    m_LeavesA[1]->SetClip(cast);
    A->SetInputWeight(0, 0.5f);
    A->SetInputWeight(1, 0.5f);
    A->SetInputWeight(2, 1.0f); // the pose input is not a leaf: kept
    m_LeavesB[0]->SetClip(cast);
    B->SetInputWeight(0, 1.0f);
    X->SetInputWeights(0.25f, 0.75f);
    P->m_FootIK = true;
    X->SetInputWeight(2, 0.5f);

    // B, the former next state, moves to input 0 and A to input 1. A's leaves then lose weight and
    // clip so that the slot is empty for the next state, while B keeps playing untouched.
    X->EndTransition();
    ExpectWiring(B, A, P, 2);
    // In these calls true stands for the current state's slot and false for the next state's.
    EXPECT_EQ(A, X->GetStateMixerPlayable(false));
    EXPECT_EQ(B, X->GetStateMixerPlayable(true));
    EXPECT_FLOAT_EQ(1.0f, X->GetInputWeight(0)); // a reconnected port's; the next evaluation sets it
    EXPECT_FLOAT_EQ(0.0f, X->GetInputWeight(1));
    EXPECT_FLOAT_EQ(0.0f, X->GetInputWeight(2));
    for (int k = 0; k < 2; ++k)
    {
        EXPECT_FLOAT_EQ(0.0f, A->GetInputWeight(k));
        EXPECT_EQ(nullptr, m_LeavesA[k]->GetClip());
    }
    EXPECT_FLOAT_EQ(1.0f, A->GetInputWeight(2));
    EXPECT_TRUE(P->m_FootIK); // only the end of an interrupted transition clears it
    EXPECT_EQ(cast, m_LeavesB[0]->GetClip());
    EXPECT_FLOAT_EQ(1.0f, B->GetInputWeight(0));

    // A second end swaps the mixers back, so the two of them alternate for as long as ordinary
    // transitions follow one another.
    X->EndTransition();
    ExpectWiring(A, B, P, 2);
    EXPECT_EQ(nullptr, m_LeavesB[0]->GetClip());
    EXPECT_FLOAT_EQ(0.0f, B->GetInputWeight(0));
}

TEST_F(AnimationStateMachineMixerPlayableTest, AnInterruptionParksTheCurrentMixerAndItsEndPutsThePoseBack)
{
    // P takes over input 0, where its frozen pose replaces the interrupted blend, and A is parked
    // on input 2 with weight 0. B stays on input 1 as the next state's mixer.
    X->StartInterruptedTransition(true, true);
    ExpectWiring(P, B, A, 0);
    EXPECT_TRUE(X->GetInterruptionFlag());
    EXPECT_TRUE(P->m_FootIK);
    EXPECT_FLOAT_EQ(0.0f, X->GetInputWeight(2));
    EXPECT_EQ(static_cast<AnimationPlayable*>(P),
              X->GetStateMixerPlayable(true)); // the frozen blend stands for the current state

    // A second interruption before the end finds the pose already in place.
    X->StartInterruptedTransition(false, false);
    ExpectWiring(P, B, A, 0);

    // Starting from P, B, A the end brings B to input 0, the parked A to input 1 and P back to
    // input 2. That is the same arrangement an ordinary transition leaves behind.
    X->EndTransition();
    ExpectWiring(B, A, P, 2);
    EXPECT_FALSE(P->m_FootIK);
    EXPECT_FLOAT_EQ(0.0f, X->GetInputWeight(1));
    EXPECT_FLOAT_EQ(0.0f, X->GetInputWeight(2));
}

TEST_F(AnimationStateMachineMixerPlayableTest, ArrangingChangesTheWiringOnlyWhereTheMemoryDisagrees)
{
    // The first argument says whether the transition is an interrupted one. The wiring is still
    // the ordinary one here, so nothing moves.
    X->ArrangePlayables(false, true);
    ExpectWiring(A, B, P, 2);
    X->ArrangePlayables(true, true);
    ExpectWiring(P, B, A, 0);
    EXPECT_TRUE(P->m_FootIK);
    EXPECT_FALSE(X->GetInterruptionFlag());
    // The wiring already agrees, so the call does nothing at all, and the pose keeps its foot IK
    // although false is passed this time.
    X->ArrangePlayables(true, false);
    ExpectWiring(P, B, A, 0);
    EXPECT_TRUE(P->m_FootIK);
    // Leaving the interrupted arrangement ends as a transition's end does, with B in front, and
    // not with the arrangement from before the interruption.
    X->ArrangePlayables(false, false);
    ExpectWiring(B, A, P, 2);
}

TEST_F(AnimationStateMachineMixerPlayableTest, TheStateMachineReachesTheSlotsLeavesAndPosesThroughIt)
{
    marionet::statemachine::StateMachineMixer& view = *X;
    AnimationClip* clips[] = {NewClip(), NewClip()};
    X->SetAnimationClips(clips, 2);
    // The count covers all inputs of the state mixer: two leaves and the pose.
    EXPECT_EQ(3u, view.GetStateInputCount(true));

    view.SetStateInputClip(false, 0, 1);
    view.SetStateInputClip(false, 1, 2); // past the list
    // The leaf gets a clip directly first, so that the -1 in the next call has something to clear.
    m_LeavesB[1]->SetClip(clips[0]);
    view.SetStateInputClip(false, 1, -1);
    view.SetStateInputClip(false, 7, 0); // no such input: nothing
    EXPECT_EQ(clips[1], m_LeavesB[0]->GetClip());
    EXPECT_EQ(nullptr, m_LeavesB[1]->GetClip());
    EXPECT_EQ(nullptr, m_LeavesA[0]->GetClip());
    // A clip without muscle data has length 0, while an input without a clip answers with a
    // negative number. Callers can therefore tell an empty clip from none.
    EXPECT_FLOAT_EQ(0.0f, view.GetStateInputClipLength(false, 0));
    EXPECT_LT(view.GetStateInputClipLength(false, 1), 0.0f);
    EXPECT_LT(view.GetStateInputClipLength(false, 2), 0.0f); // the pose input plays no clip

    view.SetStateInputWeight(false, 0, 0.75f);
    EXPECT_FLOAT_EQ(0.75f, B->GetInputWeight(0));
    EXPECT_FLOAT_EQ(0.75f, view.GetStateInputWeight(false, 0));
    // An input number past the mixer's inputs reads as weight 0, just as writes to such an input
    // are ignored.
    EXPECT_FLOAT_EQ(0.0f, view.GetStateInputWeight(false, 9));
    view.SetInputWeights(0.4f, 0.6f);
    EXPECT_FLOAT_EQ(0.4f, X->GetInputWeight(0));
    EXPECT_FLOAT_EQ(0.6f, X->GetInputWeight(1));

    // Each slot has a pose of its own to capture into, and the interrupted transition has a third
    // one, P. A request must reach just the one it is meant for.
    view.RequestStatePoseCapture(false);
    EXPECT_TRUE(m_PoseB->m_CaptureRequested);
    EXPECT_FALSE(m_PoseA->m_CaptureRequested);
    view.RequestInterruptedPoseCapture();
    EXPECT_TRUE(P->m_CaptureRequested);

    StateConstant state;
    state.m_NameID = 11;
    state.m_PathID = 12;
    state.m_FullPathID = 13;
    state.m_TagID = 14;
    state.m_Loop = true;
    LeafPlayback playback;
    playback.m_Speed = -2.0f;
    playback.m_Mirror = true;
    playback.m_CycleOffset = 0.25f;
    playback.m_State = &state;
    // The leaf takes over speed, mirror and cycle offset, and also the state's IDs and loop flag,
    // which go into the state info it carries.
    view.SetLeafPlayback(true, 1, playback);
    const AnimationClipPlayable& leaf = *m_LeavesA[1];
    EXPECT_FLOAT_EQ(-2.0f, leaf.m_Speed);
    EXPECT_TRUE(leaf.m_Mirror);
    EXPECT_FLOAT_EQ(0.25f, leaf.m_CycleOffset);
    EXPECT_EQ(11, leaf.m_StateInfo.m_NameHash);
    EXPECT_EQ(12, leaf.m_StateInfo.m_PathHash);
    EXPECT_EQ(13, leaf.m_StateInfo.m_FullPathHash);
    EXPECT_EQ(14, leaf.m_StateInfo.m_TagHash);
    EXPECT_EQ(1, leaf.m_StateInfo.m_Loop);
}

// The state machine asks for the slots many times a frame; after each way the inputs can
// be rewired it must see the new wiring, not the one it saw before.
TEST_F(AnimationStateMachineMixerPlayableTest, TheStateMachinesViewFollowsEveryRewiringOfTheInputs)
{
    marionet::statemachine::StateMachineMixer& view = *X;
    // Works out the expected answers from the real wiring and weights and compares them with what
    // the interface reports. It runs after every change, so an answer remembered from an earlier
    // wiring shows up at once. A null mixer stands for an empty slot with no inputs.
    auto expectSlots = [&](Playable* current, Playable* next, const char* after)
    {
        SCOPED_TRACE(after);
        EXPECT_EQ(current, X->GetStateMixerPlayable(true));
        EXPECT_EQ(next, X->GetStateMixerPlayable(false));
        EXPECT_EQ(current != nullptr ? uint32_t(current->GetInputCount()) : 0u, view.GetStateInputCount(true));
        EXPECT_EQ(next != nullptr ? uint32_t(next->GetInputCount()) : 0u, view.GetStateInputCount(false));
        for (const bool slot : {true, false})
        {
            Playable* mixer = slot ? current : next;
            uint32_t weighted = 0;
            // The pose input counts as active too when it has a weight, since the loop runs over
            // all of the mixer's inputs.
            for (int k = 0; mixer != nullptr && k < mixer->GetInputCount(); ++k)
                weighted += mixer->GetInputWeight(k) != 0.0f;
            EXPECT_EQ(weighted, view.GetActiveStateInputCount(slot));
            EXPECT_EQ(weighted != 0, view.HasActiveStateInput(slot));
        }
    };
    expectSlots(A, B, "the first look");

    // The input itself remains, only nothing is connected to it, so the slot must read as empty
    // and not as the former mixer B.
    Playable::Disconnect(X, 1);
    expectSlots(A, nullptr, "the next state's mixer disconnected");
    view.SetStateInputWeight(false, 0, 0.5f); // no slot: nothing
    EXPECT_FLOAT_EQ(0.0f, B->GetInputWeight(0));

    AnimationClipPlayable* leavesC[2] = {};
    AnimationPosePlayable* poseC = nullptr;
    AnimationMixerPlayable* C = StateMixer(leavesC, poseC);
    C->SetInputCount(4); // a fourth, empty input: the slot's count must be C's
    ASSERT_TRUE(Playable::Connect(C, X, 0, 1));
    expectSlots(A, C, "another mixer connected on the next state's input");
    EXPECT_EQ(0u, view.GetActiveStateInputCount(false));
    view.SetStateInputWeight(false, 1, 0.5f);
    EXPECT_FLOAT_EQ(0.5f, C->GetInputWeight(1));
    EXPECT_EQ(1u, view.GetActiveStateInputCount(false));

    // X now holds A, C, P. The end makes that C, A, P; the interruption puts P in front and parks
    // C, giving P, A, C; its end brings A forward and C behind it.
    X->EndTransition();
    expectSlots(C, A, "a transition's end");
    X->StartInterruptedTransition(false, false);
    expectSlots(P, A, "an interruption");
    X->EndTransition();
    expectSlots(A, C, "the interruption's end");

    // Cutting the list drops the second and third inputs without a Disconnect call for either,
    // which is another way in which the slots can change.
    X->SetInputCount(1);
    expectSlots(A, nullptr, "the inputs cut to one");
    // The mixer disappears while X stays alive. If the slot still led to it, the calls below would
    // work on a destroyed playable.
    m_Graph->ScheduleSubgraphDestruction(A->Handle());
    expectSlots(nullptr, nullptr, "the current mixer destroyed");
    EXPECT_FLOAT_EQ(0.0f, view.GetStateInputWeight(true, 0));
    EXPECT_LT(view.GetStateInputClipLength(true, 0), 0.0f);
    view.SetStateInputWeight(true, 0, 1.0f); // no slot: nothing
    // Growing the list brings back empty inputs, not the earlier connections, so the next slot
    // stays empty even after B is connected in front.
    X->SetInputCount(3);
    ASSERT_TRUE(Playable::Connect(B, X, 0, 0));
    expectSlots(B, nullptr, "a mixer connected on a grown input list");
}

// A state's evaluation starts by zeroing its slot: every input of that state mixer, the
// pose input too, and nothing of the other slot or of the state machine mixer itself.
TEST_F(AnimationStateMachineMixerPlayableTest, ClearingASlotZeroesEveryInputOfItsStateMixerOnly)
{
    marionet::statemachine::StateMachineMixer& view = *X;
    // Reads all weights of a mixer in port order, so one comparison covers both the inputs that
    // should change and those that should not.
    auto weights = [](const Playable* mixer)
    {
        std::vector<float> all;
        for (int k = 0; k < mixer->GetInputCount(); ++k)
            all.push_back(mixer->GetInputWeight(k));
        return all;
    };
    const std::vector<float> zero = {0.0f, 0.0f, 0.0f};
    A->SetInputWeight(0, 0.5f);
    A->SetInputWeight(1, 0.25f);
    A->SetInputWeight(2, 1.0f);
    B->SetInputWeight(0, 1.0f);
    B->SetInputWeight(2, 0.75f);
    X->SetInputWeights(0.25f, 0.75f);

    view.ClearStateInputWeights(true);
    EXPECT_EQ(zero, weights(A));
    EXPECT_EQ((std::vector<float>{1.0f, 0.0f, 0.75f}), weights(B));
    // The layer's own weights keep the two values set above, and the third is still the 0 given to
    // the pose in SetUp.
    EXPECT_EQ((std::vector<float>{0.25f, 0.75f, 0.0f}), weights(X));

    view.ClearStateInputWeights(false);
    EXPECT_EQ(zero, weights(B));

    // After a transition's end the slots trade mixers; a mixer with a longer input list is
    // cleared to its end.
    A->SetInputCount(4);
    for (int k = 0; k < 4; ++k)
        A->SetInputWeight(k, 1.0f);
    B->SetInputWeight(1, 0.5f);
    // A moves to the next state's slot here. Clearing that slot must now reach A's four inputs,
    // the added one included, and leave the 0.5 on B, which has become the current mixer.
    X->EndTransition();
    view.ClearStateInputWeights(false);
    EXPECT_EQ((std::vector<float>{0.0f, 0.0f, 0.0f, 0.0f}), weights(A));
    EXPECT_EQ((std::vector<float>{0.0f, 0.5f, 0.0f}), weights(B));

    // A slot without a mixer: nothing happens.
    Playable::Disconnect(X, 1);
    view.ClearStateInputWeights(false);
    EXPECT_EQ((std::vector<float>{0.0f, 0.5f, 0.0f}), weights(B));
}

TEST_F(AnimationStateMachineMixerPlayableTest, LeafTimesFollowTheStateOrItsTimeParameter)
{
    marionet::statemachine::StateMachineMixer& view = *X;
    AnimationClipPlayable& leaf = *m_LeavesA[0];
    LeafTime time;
    time.m_FootIK = true;
    time.m_Time = 1.5f;
    time.m_PreviousTime = 1.25f;
    time.m_NormalizedTime = 0.75f;
    time.m_StateDuration = 2.0f;
    time.m_StateSpeed = 0.5f;
    time.m_SpeedMultiplier = 3.0f;
    time.m_WriteDefaultValues = false;
    // The leaf has no clip here, and the times arrive unscaled: 1.5 and 1.25 go straight into the
    // playable.
    view.SetLeafTime(true, 0, time);
    EXPECT_DOUBLE_EQ(1.5, leaf.GetTime());
    EXPECT_FLOAT_EQ(1.25f, leaf.m_PreviousTime); // the state's, not the playable's old time
    EXPECT_TRUE(leaf.m_FootIK);
    EXPECT_FALSE(leaf.m_WriteDefaultValues);
    EXPECT_FLOAT_EQ(0.75f, leaf.m_StateInfo.m_NormalizedTime);
    EXPECT_FLOAT_EQ(2.0f, leaf.m_StateInfo.m_Length);
    EXPECT_FLOAT_EQ(0.5f, leaf.m_StateInfo.m_Speed);
    EXPECT_FLOAT_EQ(3.0f, leaf.m_StateInfo.m_SpeedMultiplier);
    // Without a time parameter the parameter pair isn't touched, and -1 still says that there was
    // no earlier value.
    EXPECT_FLOAT_EQ(-1.0f, leaf.m_ParameterPreviousTime);

    // A time parameter: the pair shifts while the value differs from the
    // previous one, so a steady value ends as an empty interval.
    time.m_HasTimeParameter = true;
    // Traced: the first 0.2 gives the pair -1, 0.2. The second still differs from -1, so the pair
    // shifts to 0.2, 0.2, and the third changes nothing. Then 0.6 gives 0.2, 0.6, and its
    // repetition 0.6, 0.6.
    const float values[] = {0.2f, 0.2f, 0.2f, 0.6f, 0.6f};
    const float previous[] = {-1.0f, 0.2f, 0.2f, 0.2f, 0.6f};
    const float current[] = {0.2f, 0.2f, 0.2f, 0.6f, 0.6f};
    for (int i = 0; i < 5; ++i)
    {
        time.m_TimeValue = values[i];
        view.SetLeafTime(true, 0, time);
        EXPECT_FLOAT_EQ(previous[i], leaf.m_ParameterPreviousTime) << i;
        EXPECT_FLOAT_EQ(current[i], leaf.m_ParameterTime) << i;
    }
}

// A state's leaves set in one call (the mixer's own pass over its state mixer) must leave
// both slots as the one-call-per-leaf steps do: the current slot takes the one-call form,
// the next slot, set up alike, the per-leaf steps of the state machine's interface.
TEST_F(AnimationStateMachineMixerPlayableTest, OneCallPerStateLeavesTheSlotsAsOneCallPerLeafDoes)
{
    using marionet::statemachine::StateMachineMixer;
    AnimationClip* clips[2] = {NewClip(), NewClip()};
    const float lengths[2] = {2.0f, 0.5f};
    for (int c = 0; c < 2; ++c)
    {
        // The stop time gives the clip its length. Two different lengths are needed so that a time
        // scaled by the wrong clip's length can't pass unnoticed.
        ClipMuscleConstant* muscle = memory::New<ClipMuscleConstant>(clips[c]->GetClipAllocator());
        muscle->m_StopTime = lengths[c];
        clips[c]->SetMuscleClip(muscle, 512);
    }
    StateConstant state;
    state.m_NameID = 11, state.m_PathID = 12, state.m_FullPathID = 13, state.m_TagID = 14;
    state.m_Loop = true;
    state.m_Speed = 1.5f;
    // Compares B's leaves, weights and capture request with A's. The floats are compared exactly,
    // since both ways have to do the same arithmetic and not just come close to each other.
    auto expectSameLeaves = [&](const std::string& label)
    {
        // Everything the two steps write to a leaf.
        auto written = [](const AnimationClipPlayable& leaf)
        {
            const AnimatorStateInfo& info = leaf.m_StateInfo;
            return std::make_tuple(leaf.GetTime(), leaf.m_PreviousTime, leaf.m_Speed, leaf.m_Mirror, leaf.m_CycleOffset,
                                   leaf.m_WriteDefaultValues, leaf.m_ParameterPreviousTime, leaf.m_ParameterTime,
                                   leaf.m_StateMachineMemory, leaf.m_FootIK, info.m_NameHash, info.m_PathHash,
                                   info.m_FullPathHash, info.m_TagHash, info.m_Loop, info.m_NormalizedTime,
                                   info.m_Length, info.m_Speed, info.m_SpeedMultiplier);
        };
        for (int k = 0; k < 2; ++k)
            EXPECT_EQ(written(*m_LeavesB[k]), written(*m_LeavesA[k])) << label << " leaf " << k;
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(B->GetInputWeight(k), A->GetInputWeight(k)) << label << " input " << k;
        EXPECT_EQ(m_PoseB->m_CaptureRequested, m_PoseA->m_CaptureRequested) << label;
    };

    // The weights and clip flags are indexed by leaf slot. The cases vary what decides about the
    // pose: whether a leaf has weight, whether it has a clip and whether default values are
    // written.
    const struct
    {
        const char* name;
        float weights[2];
        bool clipped[2];
        bool writeDefaults;
        bool timeParameter;
    } cases[] = {
        {"two weighted leaves", {0.25f, 0.75f}, {true, true}, true, false},
        {"one weighted leaf", {1.0f, 0.0f}, {true, true}, true, false},
        {"a refused negative weight", {0.7f, -0.2f}, {true, true}, true, true},
        {"a leaf without a clip", {0.5f, 0.5f}, {true, false}, true, false},
        {"nothing weighted, holding", {0.0f, 0.0f}, {true, true}, false, false},
        {"only a refused negative weight, holding", {-0.5f, 0.0f}, {false, true}, false, true},
        {"weighted, not holding", {0.0f, 0.3f}, {true, true}, false, false},
    };
    for (const auto& c : cases)
    {
        for (AnimationMixerPlayable* mixer : {A, B})
            for (int k = 0; k < 3; ++k)
                mixer->SetInputWeight(k, 0.5f); // the clearing must reach the pose input too
        for (int k = 0; k < 2; ++k)
        {
            m_LeavesA[k]->SetClip(c.clipped[k] ? clips[k] : nullptr);
            m_LeavesB[k]->SetClip(c.clipped[k] ? clips[k] : nullptr);
        }
        // Both requests start out cleared, so a request left by the previous case can't hide a
        // difference in this one.
        m_PoseA->m_CaptureRequested = m_PoseB->m_CaptureRequested = false;

        // The tree's leaves: slot order swapped, and one past the mixer's inputs.
        BlendTreeNodeOutput leaves[4];
        leaves[0].m_ID = 1, leaves[0].m_LeafIndex = 1, leaves[0].m_BlendValue = c.weights[1];
        leaves[0].m_TimeScale = 0.5f, leaves[0].m_Mirror = true, leaves[0].m_CycleOffset = 0.125f;
        leaves[1].m_ID = 0, leaves[1].m_LeafIndex = 0, leaves[1].m_BlendValue = c.weights[0];
        leaves[1].m_TimeScale = 2.0f, leaves[1].m_CycleOffset = 0.375f;
        // Slot 5 doesn't exist on a state mixer with three inputs, so this weight must not be
        // stored anywhere, nor may the entry stop the others from being set.
        leaves[2].m_ID = 2, leaves[2].m_LeafIndex = 5, leaves[2].m_BlendValue = 0.9f;
        // An entry without a clip ends the list although the count passed is 4. Its 0.6 on slot 0
        // must therefore not replace the weight that slot 0 received from the second entry.
        leaves[3].m_ID = kBlendTreeNoClip, leaves[3].m_LeafIndex = 0, leaves[3].m_BlendValue = 0.6f;
        X->SetStateLeaves(true, leaves, 4, state, true, 0.5f, 0.25f);
        // Naming the base class switches off virtual dispatch, so this runs the interface's own
        // leaf-by-leaf version. The call before it takes the mixer's override. The later qualified
        // calls work the same way.
        X->StateMachineMixer::SetStateLeaves(false, leaves, 4, state, true, 0.5f, 0.25f);
        expectSameLeaves(std::string(c.name) + ", leaves");

        LeafTime time;
        time.m_FootIK = false;
        time.m_HasTimeParameter = c.timeParameter;
        time.m_TimeValue = 0.3f;
        time.m_Time = 0.3f;
        time.m_PreviousTime = 0.2f;
        time.m_NormalizedTime = 0.3f;
        time.m_StateDuration = 4.0f;
        time.m_StateSpeed = 1.5f;
        time.m_SpeedMultiplier = 2.0f;
        time.m_WriteDefaultValues = c.writeDefaults;
        // Both flags start as false and are only compared with each other, as are the returned
        // input counts. The test asks for agreement between the two ways and sets no value of its
        // own.
        bool heldOne = false, heldEach = false;
        const uint32_t inputsOne = X->SetStateLeafTimes(true, time, heldOne);
        const uint32_t inputsEach = X->StateMachineMixer::SetStateLeafTimes(false, time, heldEach);
        EXPECT_EQ(inputsEach, inputsOne) << c.name;
        EXPECT_EQ(heldEach, heldOne) << c.name;
        expectSameLeaves(std::string(c.name) + ", times");
    }
    // The per-leaf steps scale the normalised times by each clip's length.
    EXPECT_DOUBLE_EQ(double(0.3f * 0.5f), m_LeavesB[1]->GetTime());
    EXPECT_FLOAT_EQ(0.2f * 0.5f, m_LeavesB[1]->m_PreviousTime);

    // A slot without a state mixer: no inputs, nothing held.
    Playable::Disconnect(X, 0);
    LeafTime time;
    time.m_WriteDefaultValues = false;
    // The flag starts as true so that the false below proves it was written, even though the slot
    // has no mixer.
    bool held = true;
    EXPECT_EQ(0u, X->SetStateLeafTimes(true, time, held));
    EXPECT_FALSE(held);
    held = true;
    EXPECT_EQ(0u, X->StateMachineMixer::SetStateLeafTimes(true, time, held));
    EXPECT_FALSE(held);
}

// The one-call steps must leave the weights, to the bit, as clearing the slot and setting each
// leaf in turn does: duplicates, refused weights, signed zeros, leaves off the inputs, longer
// input lists; and the slots' own weights keep what the setter stores.
TEST_F(AnimationStateMachineMixerPlayableTest, OneCallPerStateLeavesTheWeightsBitForBitAsOneCallPerLeafDoes)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Comparing the bit patterns tells -0.0 from 0.0, which a float comparison treats as equal. It
    // would also let two identical NaNs match, which a float comparison never does.
    auto bits = [](const Playable* mixer)
    {
        std::vector<uint32_t> all;
        for (int k = 0; k < mixer->GetInputCount(); ++k)
            all.push_back(std::bit_cast<uint32_t>(mixer->GetInputWeight(k)));
        return all;
    };
    struct Leaf
    {
        int32_t slot;
        float weight;
        bool clip = true;
    };
    // In the duplicate cases slot 0 ends at 0.5, as the later entry wins, and slot 1 keeps 0.25,
    // as -0.5 and NaN are refused. In the large tree slot 6 keeps 0.7 after the refused -0.1,
    // while slot 7 goes from 0.8 to 0.05.
    const struct
    {
        const char* name;
        std::vector<Leaf> leaves;
        std::vector<float> before; // every input's weight beforehand
        // Must match the number of entries in before, which is read once for each input.
        int inputs = 3;
    } cases[] = {
        {"one leaf over a weighted slot", {{0, 1.0f}}, {1.0f, 0.0f, 0.0f}},
        {"two leaves, all inputs weighted before", {{1, 0.25f}, {0, 0.75f}}, {0.5f, 0.5f, 1.0f}},
        {"a later leaf on the same slot wins", {{0, 0.25f}, {0, 0.5f}}, {0.0f, 0.0f, 0.0f}},
        {"a later refused weight keeps the earlier", {{1, 0.25f}, {1, -0.5f}, {1, nan}}, {0.0f, 0.75f, 0.0f}},
        {"only refused weights clear the slot", {{0, -1.0f}, {1, nan}}, {0.5f, 0.5f, 0.5f}},
        {"a negative zero is stored, a positive one over it too", {{0, -0.0f}, {1, 0.0f}}, {0.0f, -0.0f, 0.0f}},
        {"leaves off the inputs and a leaf without a clip end the list",
         {{5, 0.9f}, {-1, 0.9f}, {1, 0.5f}, {0, 0.7f, false}, {0, 0.6f}},
         {0.5f, 0.0f, 0.0f}},
        {"a tree too large for the search",
         {{0, 0.1f},
          {1, 0.2f},
          {2, 0.3f},
          {3, 0.4f},
          {4, 0.5f},
          {5, 0.6f},
          {6, 0.7f},
          {7, 0.8f},
          {6, -0.1f},
          {7, 0.05f}},
         {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f},
         10},
    };
    StateConstant state;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (AnimationMixerPlayable* mixer : {A, B})
        {
            // The input count carries over from one case to the next, so each case sets it again.
            // Inputs past the third have nothing connected, and only their weights matter here.
            mixer->SetInputCount(c.inputs);
            for (int k = 0; k < c.inputs; ++k)
                mixer->Playable::SetInputWeight(k, c.before[size_t(k)]);
        }
        // -0.0 beforehand: the setter stores it as given.
        ASSERT_EQ(bits(A), bits(B));
        // The extra last entry carries no clip and closes the list, so every case has an end mark
        // even if its own leaves have none.
        std::vector<BlendTreeNodeOutput> leaves(c.leaves.size() + 1);
        for (size_t j = 0; j < c.leaves.size(); ++j)
        {
            leaves[j].m_ID = c.leaves[j].clip ? uint32_t(j) : kBlendTreeNoClip;
            leaves[j].m_LeafIndex = c.leaves[j].slot;
            leaves[j].m_BlendValue = c.leaves[j].weight;
        }
        leaves.back().m_ID = kBlendTreeNoClip;
        X->SetStateLeaves(true, leaves.data(), uint32_t(leaves.size()), state, false, 0.0f, 0.0f);
        X->StateMachineMixer::SetStateLeaves(false, leaves.data(), uint32_t(leaves.size()), state, false, 0.0f, 0.0f);
        EXPECT_EQ(bits(B), bits(A));

        // The pose input's weight and the slots' weights, over the same earlier values.
        for (const bool writeDefaults : {true, false})
        {
            LeafTime time;
            time.m_WriteDefaultValues = writeDefaults;
            bool held = false;
            X->SetStateLeafTimes(true, time, held);
            X->StateMachineMixer::SetStateLeafTimes(false, time, held);
            EXPECT_EQ(bits(B), bits(A)) << "defaults " << writeDefaults;
        }
    }
    // The slots' weights: each accepted one stored as given, signed zero too; a refused one stores nothing.
    const float pairs[][2] = {{1.0f, 0.0f}, {1.0f, 0.0f}, {-0.0f, 0.5f}, {0.0f, -0.0f}, {-1.0f, nan}};
    // Starts from what X holds now and changes only for accepted weights. The test against 0 lets
    // -0.0 through, because it compares equal to 0, and keeps out both -1 and NaN, for which the
    // comparison is false.
    std::vector<uint32_t> expected = bits(X);
    for (const auto& pair : pairs)
    {
        X->SetInputWeights(pair[0], pair[1]);
        for (int k = 0; k < 2; ++k)
            if (pair[k] >= 0.0f)
                expected[size_t(k)] = std::bit_cast<uint32_t>(pair[k]);
        EXPECT_EQ(expected, bits(X)) << pair[0] << ", " << pair[1];
    }
}

// A mixer of a derived class that overrides the weight setter.
template <class Mixer> class Recording : public Mixer
{
public:
    void SetInputWeight(int port, float weight) override
    {
        // The write is noted before the base class judges it, so refused weights appear in the
        // list as well.
        m_Writes.emplace_back(port, weight);
        Mixer::SetInputWeight(port, weight);
    }
    std::vector<std::pair<int, float>> m_Writes;
};
using RecordingStateMixer = Recording<AnimationMixerPlayable>;

// A state mixer of another class than the controller builds must see every weight write of the
// state machine's steps through its own setter, in order, with the plain mixer's result, on
// either slot as the inputs are rewired.
TEST_F(AnimationStateMachineMixerPlayableTest, AStateMixerOfAnotherClassSeesEveryWeightThroughItsOwnSetter)
{
    marionet::statemachine::StateMachineMixer& view = *X;
    // R is built like the fixture's state mixers, with two leaves and a pose, and takes B's place
    // on input 1. A remains the plain mixer to compare with.
    RecordingStateMixer* R = m_Graph->ConstructPlayable<RecordingStateMixer>();
    AnimationClipPlayable* leavesR[2] = {};
    for (AnimationClipPlayable*& leaf : leavesR)
    {
        leaf = m_Graph->ConstructPlayable<AnimationClipPlayable>();
        ASSERT_TRUE(AnimationPlayable::ConnectNoTopologyChange(leaf, R, 0, -1));
    }
    AnimationPosePlayable* poseR = m_Graph->ConstructPlayable<AnimationPosePlayable>();
    ASSERT_TRUE(AnimationPlayable::ConnectNoTopologyChange(poseR, R, 0, -1));
    Playable::Disconnect(X, 1);
    ASSERT_TRUE(Playable::Connect(R, X, 0, 1));
    AnimationClip* clip = NewClip();
    ClipMuscleConstant* muscle = memory::New<ClipMuscleConstant>(clip->GetClipAllocator());
    muscle->m_StopTime = 1.0f;
    clip->SetMuscleClip(muscle, 512);
    // Only the first leaf of each mixer gets a clip. That has to be alike on both sides, because
    // the times step looks at the clips.
    for (AnimationClipPlayable* leaf : {m_LeavesA[0], leavesR[0]})
        leaf->SetClip(clip);

    StateConstant state;
    BlendTreeNodeOutput leaves[2];
    leaves[0].m_ID = 0, leaves[0].m_LeafIndex = 0, leaves[0].m_BlendValue = 0.75f;
    leaves[1].m_ID = kBlendTreeNoClip;
    LeafTime time;
    time.m_WriteDefaultValues = false;
    using Writes = std::vector<std::pair<int, float>>;
    // Each step on a slot, and the writes a mixer's setter sees for it.
    const struct
    {
        const char* name;
        // The lambdas capture nothing, so they convert to this plain function pointer. All they
        // need comes in as arguments, the slot among them, which lets one step run on both mixers.
        void (*step)(marionet::statemachine::StateMachineMixer&, bool, const BlendTreeNodeOutput*, const StateConstant&,
                     const LeafTime&);
        // Setting a state's leaves first writes 0 to all three inputs and then 0.75 to slot 0, so
        // the clearing must be visible too. The times step writes the pose input alone: leaf 0 has
        // a weight and a clip, and the pose goes to 0.
        Writes writes;
    } cases[] = {
        {"one weight", [](auto& v, bool s, auto*, auto&, auto&) { v.SetStateInputWeight(s, 1, 0.5f); }, {{1, 0.5f}}},
        {"a refused negative weight",
         [](auto& v, bool s, auto*, auto&, auto&) { v.SetStateInputWeight(s, 0, -0.25f); },
         {{0, -0.25f}}},
        {"a cleared slot",
         [](auto& v, bool s, auto*, auto&, auto&) { v.ClearStateInputWeights(s); },
         {{0, 0.0f}, {1, 0.0f}, {2, 0.0f}}},
        {"a state's leaves",
         [](auto& v, bool s, auto* l, auto& st, auto&) { v.SetStateLeaves(s, l, 2, st, false, 0.0f, 0.0f); },
         {{0, 0.0f}, {1, 0.0f}, {2, 0.0f}, {0, 0.75f}}},
        {"a state's times",
         [](auto& v, bool s, auto*, auto&, auto& t)
         {
             bool held = false;
             v.SetStateLeafTimes(s, t, held);
         },
         {{2, 0.0f}}},
    };
    auto weights = [](const Playable* mixer)
    {
        std::vector<float> all;
        for (int k = 0; k < mixer->GetInputCount(); ++k)
            all.push_back(mixer->GetInputWeight(k));
        return all;
    };
    // The recording mixer on the next slot, then, after a transition's end, on the current one.
    for (const bool recordingIsCurrent : {false, true})
    {
        if (recordingIsCurrent)
        {
            // The end moves R to the current slot and A to the next one. This also checks that the
            // way of writing is chosen anew for the mixer now in the slot.
            X->EndTransition();
            ASSERT_EQ(R, X->GetStateMixerPlayable(true));
        }
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(c.name) + (recordingIsCurrent ? ", current" : ", next"));
            for (int k = 0; k < 3; ++k)
            {
                A->SetInputWeight(k, 0.5f);
                R->SetInputWeight(k, 0.5f);
            }
            // Setting the starting weights went through the recording setter as well, so the list
            // is emptied before the step under test.
            R->m_Writes.clear();
            // The plain mixer A sits in the slot opposite to R in both rounds, so the negated flag
            // reaches A and the flag itself reaches R.
            c.step(view, !recordingIsCurrent, leaves, state, time);
            c.step(view, recordingIsCurrent, leaves, state, time);
            EXPECT_EQ(c.writes, R->m_Writes);
            EXPECT_EQ(weights(A), weights(R));
        }
    }
}

// A layer mixer of a class derived from the controller's sees the slots' weights through its own setter.
TEST_F(AnimationStateMachineMixerPlayableTest, ADerivedLayerMixerSeesTheSlotWeightsThroughItsOwnSetter)
{
    auto* layer = m_Graph->ConstructPlayable<Recording<AnimationStateMachineMixerPlayable>>();
    for (int k = 0; k < 3; ++k)
        ASSERT_TRUE(AnimationPlayable::ConnectNoTopologyChange(m_Graph->ConstructPlayable<AnimationMixerPlayable>(),
                                                               layer, 0, -1));
    marionet::statemachine::StateMachineMixer& view = *layer;
    // Drops anything recorded while the inputs were being connected, so only the two calls below
    // are counted.
    layer->m_Writes.clear();
    view.SetInputWeights(0.25f, 0.75f);
    // The refused -1 still passes through the setter and is recorded, but the stored weight stays
    // at the 0.75 from the call before.
    view.SetInputWeights(1.0f, -1.0f);
    const std::vector<std::pair<int, float>> writes = {{0, 0.25f}, {1, 0.75f}, {0, 1.0f}, {1, -1.0f}};
    EXPECT_EQ(writes, layer->m_Writes);
    EXPECT_EQ(1.0f, layer->GetInputWeight(0));
    EXPECT_EQ(0.75f, layer->GetInputWeight(1));
}

// A layer mixer of a derived class that clears a slot its own way: a state's leaves still clear through it.
class ClearCountingLayerMixer : public AnimationStateMachineMixerPlayable
{
public:
    void ClearStateInputWeights(bool current) override
    {
        // Index 0 counts clears of the current slot and index 1 those of the next one.
        ++m_Clears[current ? 0 : 1];
        AnimationStateMachineMixerPlayable::ClearStateInputWeights(current);
    }
    int m_Clears[2] = {0, 0};
};

TEST_F(AnimationStateMachineMixerPlayableTest, ADerivedLayerMixerClearsAStatesSlotThroughItsOwnClear)
{
    ClearCountingLayerMixer* layer = m_Graph->ConstructPlayable<ClearCountingLayerMixer>();
    // StateMixer refills the fixture's leaf and pose members, so from here on they name the
    // playables under this layer and no longer those under A and B.
    AnimationPlayable* inputs[] = {StateMixer(m_LeavesA, m_PoseA), StateMixer(m_LeavesB, m_PoseB),
                                   m_Graph->ConstructPlayable<AnimationPosePlayable>()};
    for (AnimationPlayable* input : inputs)
        ASSERT_TRUE(AnimationPlayable::ConnectNoTopologyChange(input, layer, 0, -1));
    // A weight other than 0 is needed beforehand, otherwise the final check would hold even if
    // nothing had been cleared.
    inputs[1]->SetInputWeight(1, 0.5f);
    BlendTreeNodeOutput leaves[1];
    // The list ends at its first entry, so no leaf writes a weight and the zero found afterwards
    // can come only from the clear.
    leaves[0].m_ID = kBlendTreeNoClip;
    layer->SetStateLeaves(false, leaves, 1, StateConstant(), false, 0.0f, 0.0f);
    EXPECT_EQ(0, layer->m_Clears[0]);
    EXPECT_EQ(1, layer->m_Clears[1]);
    EXPECT_EQ(0.0f, inputs[1]->GetInputWeight(1));
}
// Two floats; the layer's result to capture writes slot 0 only.
class AnimationPosePlayableTest : public director_test::DirectorFixture
{
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(director_test::StartEngineOnce()); }
    void SetUp() override
    {
        DirectorFixture::SetUp();
        // The layer and the output state are made from the same layout, so slot 0 means the same
        // float in both and in the pose's copy.
        m_Layout = CreateValueArrayConstant(kFloatType, 2, m_Heap);
        m_Constant.m_ValuesConstant = m_Layout;
        m_Layer = CreateAnimationNodeState(m_Layout, false, false, true, m_Heap);
        m_State = CreateAnimationNodeState(m_Layout, false, false, true, m_Heap);
        m_Output.m_NodeState = m_State;
        m_Pose = NewGraph()->ConstructPlayable<AnimationPosePlayable>();
    }
    void TearDown() override
    {
        // The playables go first, then the two states, and the layout they were made from goes
        // last.
        DirectorFixture::TearDown();
        DestroyAnimationNodeState(m_State, m_Heap);
        DestroyAnimationNodeState(m_Layer, m_Heap);
        DestroyValueArrayConstant(m_Layout, m_Heap);
    }
    void LayerWrites(float value)
    {
        // The mask is cleared first so that slot 0 is the only one marked as written. Slot 1 then
        // shows how the pose treats a value that the layer never produced.
        SetValueMask<false>(m_Layer->m_ValueMask, false);
        m_Layer->m_Values->m_FloatValues[0] = value;
        m_Layer->m_ValueMask->m_FloatValues[0] = true;
    }
    void Output(float slot0, float slot1)
    {
        // All marks are removed while both values are set, so any mark found after a pass was made
        // by the pose playable.
        SetValueMask<false>(m_State->m_ValueMask, false);
        m_State->m_Values->m_FloatValues[0] = slot0;
        m_State->m_Values->m_FloatValues[1] = slot1;
    }
    float Value(int i) const { return m_State->m_Values->m_FloatValues[i]; }
    bool Masked(int i) const { return m_State->m_ValueMask->m_FloatValues[i]; }

    memory::MemLabelAllocator m_Heap{kMemAnimation};
    ValueArrayConstant* m_Layout = nullptr;
    AnimationNodeState* m_Layer = nullptr;
    AnimationNodeState* m_State = nullptr;
    AnimationPlayableEvaluationConstant m_Constant;
    AnimationPlayableEvaluationInput m_Input;
    AnimationPlayableEvaluationOutput m_Output;
    AnimationPosePlayable* m_Pose = nullptr;
};

TEST_F(AnimationPosePlayableTest, ACaptureIsServedOnceAndReplayedUntilTheNextRequest)
{
    // The bindings bring the node state that holds the captured copy, and without it there is
    // nowhere to put a capture.
    m_Pose->AllocateBindings(&m_Constant);
    ASSERT_NE(nullptr, m_Pose->GetNodeState());
    LayerWrites(3.0f);
    m_Pose->PreProcessAnimation(&m_Constant, m_Layer);
    EXPECT_FALSE(m_Pose->GetNodeState()->m_ValueMask->m_FloatValues[0]); // nothing requested: nothing taken

    m_Pose->m_CaptureRequested = true;
    m_Pose->PreProcessAnimation(&m_Constant, m_Layer);
    // Taking the copy uses up the request. If it stayed set, the next frame would capture again
    // and the pose would follow the layer when it should stand still.
    EXPECT_FALSE(m_Pose->m_CaptureRequested);

    LayerWrites(5.0f);
    m_Pose->PreProcessAnimation(&m_Constant, m_Layer); // a later frame: the copy stays
    // Two rounds show that replaying doesn't consume the copy. The output is reset each time, so
    // the second 3.0 can't be left over from the first.
    for (int frame = 0; frame < 2; ++frame)
    {
        Output(0.0f, 9.0f);
        m_Pose->ProcessAnimation(&m_Constant, &m_Input, &m_Output);
        EXPECT_FLOAT_EQ(3.0f, Value(0));
        EXPECT_TRUE(Masked(0));
        EXPECT_FLOAT_EQ(9.0f, Value(1)); // not captured: untouched and unmasked
        EXPECT_FALSE(Masked(1));
    }

    m_Pose->m_CaptureRequested = true;
    // Only now is the 5.0 taken that the layer has held since the earlier frame.
    m_Pose->PreProcessAnimation(&m_Constant, m_Layer);
    Output(0.0f, 0.0f);
    m_Pose->ProcessAnimation(&m_Constant, &m_Input, &m_Output);
    EXPECT_FLOAT_EQ(5.0f, Value(0));
}

TEST_F(AnimationPosePlayableTest, TheRootMotionPassReplaysTheFloatsOnlyWhenValuesAreProcessed)
{
    m_Pose->AllocateBindings(&m_Constant);
    LayerWrites(3.0f);
    m_Pose->m_CaptureRequested = true;
    m_Pose->PreProcessAnimation(&m_Constant, m_Layer);

    Output(0.0f, 0.0f);
    // The flag is set to the opposite of what the constant says, so the 0 below shows that the
    // pass wrote it and didn't just leave it alone.
    m_State->m_MotionFlags = 1;
    m_Pose->ProcessRootMotion(&m_Constant, &m_Input, &m_Output);
    EXPECT_FLOAT_EQ(0.0f, Value(0));
    EXPECT_FALSE(Masked(0));
    EXPECT_EQ(0u, m_State->m_MotionFlags); // follows the constant's root motion

    // With values processed the same pass also replays the captured float and its mark. The motion
    // flag changes for another reason, the constant's root motion being switched on beside it.
    m_Input.m_ProcessValues = true;
    m_Constant.m_HasRootMotion = true;
    m_Pose->ProcessRootMotion(&m_Constant, &m_Input, &m_Output);
    EXPECT_FLOAT_EQ(3.0f, Value(0));
    EXPECT_TRUE(Masked(0));
    EXPECT_EQ(1u, m_State->m_MotionFlags);
}

TEST_F(AnimationPosePlayableTest, BeforeItsBindingsItContributesNothingAndItFreesItsCopyWithThem)
{
    m_Pose->m_CaptureRequested = true;
    // There is no copy to fill yet, so the pass must neither read the layer into it nor use up the
    // request.
    m_Pose->PreProcessAnimation(&m_Constant, m_Layer);
    EXPECT_TRUE(m_Pose->m_CaptureRequested); // kept for when there is room for the copy
    Output(7.0f, 7.0f);
    m_State->m_ValueMask->m_FloatValues[0] = true; // left by a sibling in a shared scratch state
    m_Input.m_ProcessValues = true;
    // With nothing to contribute the pose still has to clear the mark. Otherwise the 7.0 already
    // in the state would count as a value of this pose. The root motion pass below is held to the
    // same rule.
    m_Pose->ProcessAnimation(&m_Constant, &m_Input, &m_Output);
    EXPECT_FALSE(Masked(0));
    m_State->m_ValueMask->m_FloatValues[0] = true;
    m_Pose->ProcessRootMotion(&m_Constant, &m_Input, &m_Output);
    EXPECT_FALSE(Masked(0));

    m_Pose->AllocateBindings(&m_Constant);
    EXPECT_NE(nullptr, m_Pose->GetNodeState());
    // Freeing the bindings takes the node state along and resets the pointer to it, so the
    // playable is back in the state it had at the start of the test.
    m_Pose->DeallocateBindings();
    EXPECT_EQ(nullptr, m_Pose->GetNodeState());
    EXPECT_FALSE(m_Pose->AreBindingsAllocated());
}
} // namespace animation_state_machine_mixer_tests
