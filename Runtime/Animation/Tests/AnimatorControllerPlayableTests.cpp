// The animator controller playable: its records and generated sub-graph, the
// per-frame state machine update with trigger consumption and layer weights,
// parameter access by result code, state queries and goto requests.
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimatorController/AnimatorController.h"
#include "Runtime/Animation/Director/AnimationClipPlayable.h"
#include "Runtime/Animation/Director/AnimationLayerMixerPlayable.h"
#include "Runtime/Animation/Director/AnimationPosePlayable.h"
#include "Runtime/Animation/Director/AnimationStateMachineMixerPlayable.h"
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/Director/Tests/DirectorTestSupport.h"
#include "Runtime/Utilities/Tests/LogCapture.h"
#include "Runtime/marionet/Tests/ControllerTestSupport.h"
#include "Runtime/marionet/ValueArray.h"
#include "Runtime/marionet/animation/Avatar.h"
#include "Runtime/marionet/animation/Controller.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace animator_controller_playable_tests
{
using namespace marionet;
using namespace marionet::animation;

// Gives the tests a controller they can hold as a plain member or local variable, with its
// lifetime tied to the scope, while the clips are produced and destroyed by hand.
struct Controller : AnimatorController
{
    Controller() : AnimatorController(kMemAnimation, kCreateObjectDefault) {}
};

// Ids of the sample controller: parameters Speed 100 (float), Cast 101 and
// Reel 102 (triggers), Hooked 103 (bool), Fish 104 (int); states Idle 10 and
// Cast 20; layer 1 synced to layer 0's state machine, additive, weight 0.25.
class AnimatorControllerPlayableTest : public director_test::DirectorFixture
{
protected:
    // The engine is started once for the suite and before any SetUp, because SetUp already
    // produces engine objects.
    static void SetUpTestSuite() { ASSERT_TRUE(director_test::StartEngineOnce()); }
    // Builds the clips first, then the controller that refers to them, then the playable. The
    // playable is deliberately left without a controller: some tests check what it answers in that
    // state, and the others call SetAnimatorController themselves.
    void SetUp() override
    {
        DirectorFixture::SetUp();
        for (AnimationClip*& clip : m_Clips)
        {
            clip = Object::Produce<AnimationClip>(0, kMemAnimation);
            clip->AwakeFromLoad(kDefaultAwakeFromLoad);
            // The position in this list is the clip index the controller's constant uses, so the
            // order has to match m_Clips: clip index 2 must resolve to m_Clips[2].
            m_ClipList.push_back(PPtr<AnimationClip>(clip));
        }
        m_Controller.SetName("Rod");
        // The constant is built with the allocator of the controller that receives it, so a
        // constant built for one controller should not be handed to another.
        controller_test_support::Builder build(m_Controller.GetAllocator());
        ASSERT_TRUE(m_Controller.SetAsset(build.SampleController(), 0, {}, m_ClipList));
        m_Playable = NewGraph()->ConstructPlayable<AnimatorControllerPlayable>();
    }
    // The base teardown goes first, so the clips are still alive while it runs. m_Controller is a
    // member of the fixture and is destroyed later still, after TearDown has returned.
    void TearDown() override
    {
        DirectorFixture::TearDown();
        for (AnimationClip* clip : m_Clips)
            DestroySingleObject(clip);
    }
    // Both sample layers run state machine 0, so the first argument is fixed at 0 and the motion
    // set alone picks the layer. The mixers have to exist already, so call it only after a valid
    // controller has been set.
    AnimationStateMachineMixerPlayable& Layer(uint32_t motionSet) const
    {
        AnimationStateMachineMixerPlayable* mixer = m_Playable->GetStateMachineMixer(0, motionSet);
        EXPECT_NE(nullptr, mixer);
        return *mixer;
    }
    // Reaches a clip leaf through the layer's mixer and then the current or next state mixer. With
    // the sample controller k must be 0, 1 or 2: input 3 is a pose playable, for which the
    // static_cast would be wrong.
    AnimationClipPlayable* Leaf(bool current, uint32_t motionSet, int k) const
    {
        return static_cast<AnimationClipPlayable*>(Layer(motionSet).GetStateMixerPlayable(current)->GetInput(k));
    }

    AnimationClip* m_Clips[3] = {};
    dynamic_array<PPtr<AnimationClip>> m_ClipList{kMemDynamicArray};
    Controller m_Controller;
    AnimatorControllerPlayable* m_Playable = nullptr;
};

// Walks the generated tree from the top: the playable's only checked input is the layer mixer,
// below it sits a state machine mixer per layer, below each of those two state mixers and an
// interrupted pose, and below each state mixer the clip leaves and a pose.
TEST_F(AnimatorControllerPlayableTest, TheSubGraphHoldsAStateMachineMixerPerLayerInTheInitialState)
{
    m_Playable->SetAnimatorController(&m_Controller);
    ASSERT_TRUE(m_Playable->IsInitialized());
    AnimationLayerMixerPlayable* layers = m_Playable->GetLayerMixer();
    ASSERT_NE(nullptr, layers);
    EXPECT_EQ(layers, m_Playable->GetInput(0));
    ASSERT_EQ(2, layers->GetInputCount());
    EXPECT_EQ(&Layer(0), layers->GetInput(0));
    EXPECT_EQ(&Layer(1), layers->GetInput(1));
    // Building the sub-graph is the playable's own work and must not be left behind as a pending
    // topology change.
    EXPECT_FALSE(m_Playable->HasTopologyChanged());

    for (uint32_t m = 0; m < 2; ++m)
    {
        SCOPED_TRACE(m);
        AnimationStateMachineMixerPlayable& x = Layer(m);
        // Input 0 is the current state's mixer, input 1 the next state's, and input 2 the
        // interrupted pose, which is why the pose index is expected to be 2 while no transition is
        // interrupted.
        ASSERT_EQ(3, x.GetInputCount());
        EXPECT_EQ(2, x.GetInterruptedPoseIndex());
        EXPECT_NE(nullptr, x.GetInterruptedPosePlayable());
        // Without a transition the current slot carries the whole weight and the next slot none.
        EXPECT_FLOAT_EQ(1.0f, x.GetInputWeight(0));
        EXPECT_FLOAT_EQ(0.0f, x.GetInputWeight(1));
        for (bool current : {true, false})
        {
            const AnimationPlayable* state = x.GetStateMixerPlayable(current);
            ASSERT_EQ(4, state->GetInputCount()); // three leaves (Idle's largest tree) and a pose
            EXPECT_NE(nullptr, dynamic_cast<const AnimationPosePlayable*>(state->GetInput(3)));
        }
    }
    // Idle's trees: clips 0 and 1 under the blend node in motion set 0, clip 1 in motion set 1.
    EXPECT_EQ(m_Clips[0], Leaf(true, 0, 0)->GetClip());
    EXPECT_EQ(m_Clips[1], Leaf(true, 0, 1)->GetClip());
    // Leaves are allotted for the largest tree, so a motion set with fewer clips leaves the rest
    // empty: motion set 0 fills two of three.
    EXPECT_EQ(nullptr, Leaf(true, 0, 2)->GetClip());
    EXPECT_EQ(m_Clips[1], Leaf(true, 1, 0)->GetClip());
    // The next slot holds no clip until a transition starts.
    EXPECT_EQ(nullptr, Leaf(false, 0, 0)->GetClip());

    // Layer 0 always weighs 1; the synced additive layer its stored weight.
    EXPECT_FLOAT_EQ(1.0f, layers->GetLayerWeight(0));
    EXPECT_FLOAT_EQ(0.25f, layers->GetLayerWeight(1));
    EXPECT_FALSE(layers->GetLayerParameters(0).m_Additive);
    EXPECT_TRUE(layers->GetLayerParameters(1).m_Additive);

    // The collection includes the playable it is called on. Nothing else below it is an animator
    // controller playable, so the result has exactly one entry.
    dynamic_array<AnimatorControllerPlayable*> found(kMemTempAlloc);
    m_Playable->CollectAnimatorControllerPlayables(found);
    ASSERT_EQ(1u, found.size());
    EXPECT_EQ(m_Playable, found[0]);
    dynamic_array<AnimationClip*> clips(kMemTempAlloc);
    m_Playable->GetAnimationClips(clips);
    EXPECT_EQ(3u, clips.size());
}

TEST_F(AnimatorControllerPlayableTest, ParametersAnswerByResultCodeAndTypesFourAndNineAreBothBools)
{
    // The variables start at non-zero values so that a failed get can be seen to write zero
    // instead of leaving its argument alone.
    float f = 1.0f;
    int i = 1;
    bool b = true;
    // Before a controller is set the answer is "not initialized", even for an id the controller
    // will turn out to have. The lookup by id and the type check only matter afterwards.
    EXPECT_EQ(kGetSetAnimatorNotInitialized, m_Playable->SetFloat(100, 2.5f));
    EXPECT_EQ(kGetSetAnimatorNotInitialized, m_Playable->GetFloat(100, f));
    EXPECT_EQ(0.0f, f);

    m_Playable->SetAnimatorController(&m_Controller);
    struct Case
    {
        const char* what;
        GetSetValueResult result;
        GetSetValueResult (*call)(AnimatorControllerPlayable&);
    };
    // Captureless lambdas convert to the plain function pointer in Case, which lets calls of
    // different signatures share one table. The rows run in order on one playable, and the
    // successful ones leave values that the gets below read back: 2.5 in 100, 3 in 104 and true in
    // 102.
    const Case cases[] = {
        {"float", kGetSetSuccess, [](AnimatorControllerPlayable& p) { return p.SetFloat(100, 2.5f); }},
        {"int", kGetSetSuccess, [](AnimatorControllerPlayable& p) { return p.SetInteger(104, 3); }},
        {"trigger on a bool", kGetSetSuccess, [](AnimatorControllerPlayable& p) { return p.SetTrigger(103); }},
        {"bool on a trigger", kGetSetSuccess, [](AnimatorControllerPlayable& p) { return p.SetBool(102, true); }},
        {"int on a float", kGetSetTypeMismatch, [](AnimatorControllerPlayable& p) { return p.SetInteger(100, 1); }},
        {"float on a bool", kGetSetTypeMismatch, [](AnimatorControllerPlayable& p) { return p.SetFloat(103, 1.0f); }},
        {"no such id", kGetSetParameterNotFound, [](AnimatorControllerPlayable& p) { return p.SetBool(999, true); }},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, c.call(*m_Playable)) << c.what;

    EXPECT_EQ(kGetSetSuccess, m_Playable->GetFloat(100, f));
    EXPECT_FLOAT_EQ(2.5f, f);
    EXPECT_EQ(kGetSetSuccess, m_Playable->GetInteger(104, i));
    EXPECT_EQ(3, i);
    EXPECT_EQ(kGetSetSuccess, m_Playable->GetBool(102, b));
    EXPECT_TRUE(b);
    // The trigger was raised through SetBool, and ResetTrigger clears the same stored value:
    // GetBool goes from true to false.
    EXPECT_EQ(kGetSetSuccess, m_Playable->ResetTrigger(102));
    EXPECT_EQ(kGetSetSuccess, m_Playable->GetBool(102, b));
    EXPECT_FALSE(b);
    // Set to 9 again, since the earlier success left 2.5 here. Both a type mismatch and an unknown
    // id must overwrite the output with zero.
    f = 9.0f;
    EXPECT_EQ(kGetSetTypeMismatch, m_Playable->GetFloat(104, f));
    EXPECT_EQ(0.0f, f);
    i = 9;
    EXPECT_EQ(kGetSetParameterNotFound, m_Playable->GetInteger(999, i));
    EXPECT_EQ(0, i);
}

// Raises one parameter that a transition tests and one that none tests, runs a single update, and
// checks that only the first is cleared while the transition it started is visible in the state
// infos and the leaves.
TEST_F(AnimatorControllerPlayableTest, AConsumedTriggerIsResetAfterTheFrameAndAnUnusedOneStays)
{
    m_Playable->SetAnimatorController(&m_Controller);
    ASSERT_EQ(kGetSetSuccess, m_Playable->SetTrigger(101)); // Idle → Cast
    ASSERT_EQ(kGetSetSuccess, m_Playable->SetBool(103, true));
    AnimatorStateInfo info;
    // Asking for the next state outside a transition returns false instead of an info for some
    // other state.
    EXPECT_FALSE(m_Playable->GetAnimatorStateInfo(0, kNextState, info)); // no transition yet
    EXPECT_FALSE(m_Playable->GetAnimatorStateInfo(0, StateInfoIndex(4), info));

    m_Playable->UpdateGraph(0.1f);
    // Each variable starts at the opposite of the expected value, so a get that reports success
    // without writing would fail the test.
    bool cast = true, hooked = false;
    EXPECT_EQ(kGetSetSuccess, m_Playable->GetBool(101, cast));
    EXPECT_FALSE(cast);
    EXPECT_EQ(kGetSetSuccess, m_Playable->GetBool(103, hooked));
    EXPECT_TRUE(hooked); // a plain bool no transition consumes
    // The transition takes longer than this one update of 0.1, so Idle is still the current state
    // and Cast the next one when the infos are read.
    ASSERT_TRUE(m_Playable->IsInTransitionInternal(0));
    ASSERT_TRUE(m_Playable->GetAnimatorStateInfo(0, kNextState, info));
    EXPECT_EQ(20, info.m_NameHash);
    EXPECT_EQ(1, info.m_Loop);
    ASSERT_TRUE(m_Playable->GetAnimatorStateInfo(0, kCurrentState, info));
    EXPECT_EQ(10, info.m_NameHash);
    // The next state's clip sits in the next slot of both motion sets.
    EXPECT_EQ(m_Clips[2], Leaf(false, 0, 0)->GetClip());
    EXPECT_EQ(m_Clips[2], Leaf(false, 1, 0)->GetClip());
    EXPECT_FLOAT_EQ(1.0f, m_Playable->GetLayerMixer()->GetLayerWeight(0));
}

// Two layers over two state machines, Idle (clip 0) and Cast (clip 1) in each; the
// trigger 101 leads from Idle to Cast only in the machines `consuming` names.
ControllerConstant* TwoMachineController(memory::Allocator& allocator, std::initializer_list<bool> consuming)
{
    using namespace marionet::statemachine;
    // Everything below is allocated from the allocator passed in, which the caller takes from the
    // controller that will receive the result.
    controller_test_support::Builder build(allocator);
    std::vector<StateMachineConstant*> machines;
    std::vector<LayerConstant*> layers;
    for (const bool consumes : consuming)
    {
        // Only a consuming machine's Idle gets a transition with a condition on 101. In the other
        // machine nothing tests the trigger, so it stays in Idle whatever the trigger's value.
        StateConstant* idle = consumes
                                  ? build.State(10, {build.Tree({build.Leaf(0)})},
                                                {build.Transition(1, {build.Condition(kConditionModeIf, 101, 0.0f)})})
                                  : build.State(10, {build.Tree({build.Leaf(0)})});
        StateConstant* cast = build.State(20, {build.Tree({build.Leaf(1)})});
        StateMachineConstant* machine = memory::New<StateMachineConstant>(allocator);
        machine->m_StateConstantArray.Reset(build.Objects(machine->m_StateConstantCount, {idle, cast}));
        // Each machine serves a single layer here, unlike the sample controller, where two layers
        // share one machine and need a motion set each.
        machine->m_MotionSetCount = 1;
        LayerConstant* layer = memory::New<LayerConstant>(allocator);
        // Read before the push_back below, so the size is the index this machine is about to get:
        // 0 for the first round and 1 for the second. Moving this after the push would make every
        // layer point one machine too far.
        layer->m_StateMachineIndex = uint32_t(machines.size());
        layer->m_DefaultWeight = 1.0f;
        machines.push_back(machine);
        layers.push_back(layer);
    }
    ControllerConstant* controller = memory::New<ControllerConstant>(allocator);
    // Two entries are read from each vector, so `consuming` has to hold exactly two values. A
    // third would be built but not linked in.
    controller->m_LayerArray.Reset(build.Objects(controller->m_LayerCount, {layers[0], layers[1]}));
    controller->m_StateMachineArray.Reset(build.Objects(controller->m_StateMachineCount, {machines[0], machines[1]}));
    // The layout declares 101 as a trigger at slot 0. Triggers are stored among the bools, so the
    // defaults below must provide a bool array with at least that one slot.
    controller->m_Values.Reset(build.Layout({{101, kTriggerType, 0}}));
    ValueArray* defaults = memory::New<ValueArray>(allocator);
    defaults->m_BoolValues.Reset(build.Values(defaults->m_BoolCount, {false}));
    controller->m_DefaultValues.Reset(defaults);
    return controller;
}

// Consumption is gathered over all state machines of the frame: a later machine that
// does not test the trigger must not make the frame forget an earlier one's.
TEST_F(AnimatorControllerPlayableTest, ATriggerConsumedByAnyStateMachineIsResetAfterTheFrame)
{
    // {true, false} tells gathering from overwriting: the second machine does not test the trigger
    // and must not cancel the first one's consumption. {false, false} guards the other side, since
    // there the trigger must survive the frame.
    const struct
    {
        bool first, second;
    } cases[] = {{true, false}, {false, true}, {true, true}, {false, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "consumed by the first " << c.first << ", the second " << c.second);
        Controller controller;
        ASSERT_TRUE(controller.SetAsset(TwoMachineController(controller.GetAllocator(), {c.first, c.second}), 0, {},
                                        m_ClipList));
        AnimatorControllerPlayable* playable = NewGraph()->ConstructPlayable<AnimatorControllerPlayable>();
        playable->SetAnimatorController(&controller);
        ASSERT_EQ(kGetSetSuccess, playable->SetTrigger(101));
        playable->UpdateGraph(0.1f);
        bool trigger = false;
        EXPECT_EQ(kGetSetSuccess, playable->GetBool(101, trigger));
        // The trigger is expected to remain only if neither machine used it. For {false, true}
        // this is !(false || true), so false: it was reset. The two lines below confirm that just
        // the consuming machines entered a transition.
        EXPECT_EQ(!(c.first || c.second), trigger);
        EXPECT_EQ(c.first, playable->IsInTransitionInternal(0));
        EXPECT_EQ(c.second, playable->IsInTransitionInternal(1));
        // The controller is local to this round while the playable belongs to a graph that
        // outlives it, so the playable lets go of the controller before it is destroyed.
        playable->SetAnimatorController(nullptr);
    }
}

// Follows one transition from trigger to swap. The two state mixers are remembered beforehand so
// that the end can be recognised as an exchange of the same two objects, not as clips copied from
// one to the other.
TEST_F(AnimatorControllerPlayableTest, TheTransitionBlendsTheSlotsByItsProgressAndItsEndSwapsThem)
{
    m_Playable->SetAnimatorController(&m_Controller);
    AnimationPlayable* idle = Layer(0).GetStateMixerPlayable(true);
    AnimationPlayable* cast = Layer(0).GetStateMixerPlayable(false);
    ASSERT_EQ(kGetSetSuccess, m_Playable->SetTrigger(101));
    int frames = 0;
    // The update in the loop header starts the transition and each round then checks a frame
    // before advancing. The limit of 50 rounds, 5 seconds at 0.1 each, keeps a transition that
    // never ends from hanging the test.
    for (m_Playable->UpdateGraph(0.1f); m_Playable->IsInTransitionInternal(0) && frames < 50; ++frames)
    {
        const float p = m_Playable->GetStateMachineMemory(0)->m_TransitionTime;
        // A frame may step past the end of the transition, so the recorded progress is clamped as
        // the weights are: 1.2 counts as 1 and gives weights 0 and 1, while 0.4 gives 0.6 and 0.4.
        const float progress = p < 0.0f ? 0.0f : p > 1.0f ? 1.0f : p;
        EXPECT_FLOAT_EQ(1.0f - progress, Layer(0).GetInputWeight(0)) << frames;
        EXPECT_FLOAT_EQ(progress, Layer(0).GetInputWeight(1)) << frames;
        m_Playable->UpdateGraph(0.1f);
    }
    // Only shows that the loop ended by itself. A transition that never started would also pass
    // here with 0 frames, and is caught below when the current state is expected to be 20.
    ASSERT_LT(frames, 50);
    // The end is applied at the next evaluation: the state mixers trade places then.
    m_Playable->UpdateGraph(0.1f);
    AnimatorStateInfo info;
    ASSERT_TRUE(m_Playable->GetAnimatorStateInfo(0, kCurrentState, info));
    EXPECT_EQ(20, info.m_NameHash);
    EXPECT_EQ(cast, Layer(0).GetStateMixerPlayable(true));
    EXPECT_EQ(idle, Layer(0).GetStateMixerPlayable(false));
    EXPECT_EQ(m_Clips[2], Leaf(true, 0, 0)->GetClip());
    EXPECT_EQ(nullptr, Leaf(false, 0, 0)->GetClip()); // the former current state's leaves are cleared
    // The transition ran to its end without being interrupted, so the pose stays at its usual
    // input.
    EXPECT_EQ(2, Layer(0).GetInterruptedPoseIndex());
}

// Covers what PrepareFrame does in three situations: without a controller, in a normal frame, and
// while recorded data holds the machines.
TEST_F(AnimatorControllerPlayableTest, APreparedFrameAdvancesTheMachinesUnlessPlaybackHoldsThemAndFlagsTheRoot)
{
    // A parent is placed above the playable so that the test can see the update request travel up
    // from it. The first check makes sure the parent starts without one, even after a prepared
    // frame with no controller.
    AnimationMixerPlayable* root = m_Playable->GetGraph()->ConstructPlayable<AnimationMixerPlayable>();
    ASSERT_TRUE(AnimationPlayable::ConnectNoTopologyChange(m_Playable, root, 0, -1));
    FrameData frame{};
    frame.m_DeltaTime = 0.1;
    m_Playable->PrepareFrame(frame, m_Playable, false); // no controller: nothing
    EXPECT_FALSE(root->SubtreeNeedsUpdate());

    m_Playable->SetAnimatorController(&m_Controller);
    // The references can only be taken now, since the controller memory does not exist before a
    // controller is set.
    ControllerMemory& memory = *m_Playable->GetMemory().m_ControllerMemory;
    const statemachine::StateMachineMemory& machine = *m_Playable->GetStateMachineMemory(0);
    // The first-evaluation value moves through three stages: 0 after the controller is set, 1 once
    // a frame has been prepared, and 2 after ClearFirstEvaluationFlag.
    EXPECT_EQ(0, memory.m_FirstEval);
    m_Playable->PrepareFrame(frame, m_Playable, false);
    EXPECT_EQ(1, memory.m_FirstEval);
    EXPECT_FLOAT_EQ(0.1f, machine.m_CurrentStatePreviousTime);
    EXPECT_TRUE(root->SubtreeNeedsUpdate()); // the bindings are not allocated yet
    m_Playable->ClearFirstEvaluationFlag();
    EXPECT_EQ(2, memory.m_FirstEval);

    memory.m_InPlayback = true; // recorded data drives the memory
    m_Playable->PrepareFrame(frame, m_Playable, false);
    EXPECT_FLOAT_EQ(0.1f, machine.m_CurrentStatePreviousTime);
    // The last argument overrides the hold: with true the machine advances although m_InPlayback
    // is still set, from 0.1 to 0.2. The call before it, with false, left the time at 0.1.
    m_Playable->PrepareFrame(frame, m_Playable, true);
    EXPECT_FLOAT_EQ(0.2f, machine.m_CurrentStatePreviousTime);
}

// The animator's two float values: a component's property, then a second binding on
// parameter 100 of the given type (95, the Animator's own, puts a curve on the parameter).
struct TwoFloatValues
{
    // The members are initialised in the order of declaration and each needs the one before it:
    // the heap creates the layout, and the layout shapes the defaults. Reordering them would use a
    // member before it is built.
    memory::MemLabelAllocator heap{kMemAnimation};
    ValueArrayConstant* layout = CreateValueArrayConstant(kFloatType, 2, heap);
    ValueArray* defaults = CreateValueArray(layout, heap);
    OrreryEngine::Animation::GenericBinding bindings[2];
    AnimationPlayableEvaluationConstant constant;

    // Both bindings carry attribute 100 and differ in type only, so a lookup that compared the
    // attribute alone would pick the first one by mistake. `constant` points at this object's own
    // members, so the object has to stay in place and outlive each use of it.
    explicit TwoFloatValues(int32_t secondType)
    {
        bindings[0].typeID = 225;
        bindings[0].attribute = 100;
        bindings[1].typeID = secondType;
        bindings[1].attribute = 100;
        constant.m_ValuesConstant = layout;
        constant.m_DefaultValues = defaults;
        constant.m_GenericBindings = bindings;
        constant.m_GenericBindingCount = 2;
    }
    // Released in the reverse of the creation order. Whatever a test allocates from `heap` must be
    // destroyed before this runs.
    ~TwoFloatValues()
    {
        DestroyValueArray(defaults, heap);
        DestroyValueArrayConstant(layout, heap);
    }
};

// Follows the parameter Speed through the time a curve controls it: its value enters the defaults
// when bindings are allocated, direct sets are refused, the root motion pass writes it, the
// animation pass leaves it out, and freeing the bindings returns control to the caller.
TEST_F(AnimatorControllerPlayableTest, ACurveOnTheAnimatorDrivesItsParameterThroughTheRootMotionPass)
{
    m_Playable->SetAnimatorController(&m_Controller);
    ASSERT_EQ(kGetSetSuccess, m_Playable->SetFloat(100, 2.0f));
    // A component's property, then a curve on the Animator's Speed.
    TwoFloatValues values(95);
    memory::MemLabelAllocator& heap = values.heap;
    ValueArrayConstant* layout = values.layout;
    // The two defaults differ from each other and from the parameter's 2.0, which shows below that
    // slot 0 keeps its 10 while slot 1 no longer has its 20.
    values.defaults->m_FloatValues[0] = 10.0f;
    values.defaults->m_FloatValues[1] = 20.0f;
    AnimationPlayableEvaluationConstant& constant = values.constant;
    m_Playable->AllocateBindings(&constant);

    // The map has one entry per controller parameter, giving the float value whose curve drives
    // it, or -1 for none. Speed, the first parameter, maps to value 1. Value 0 has the same
    // attribute but another type and is not matched.
    const std::vector<int> map(m_Playable->GetAdditionalCurveMap().begin(), m_Playable->GetAdditionalCurveMap().end());
    EXPECT_EQ((std::vector<int>{1, -1, -1, -1, -1}), map);
    ASSERT_NE(nullptr, m_Playable->GetControllerDefaultValues());
    EXPECT_FLOAT_EQ(10.0f, m_Playable->GetControllerDefaultValues()->m_FloatValues[0]);
    EXPECT_FLOAT_EQ(2.0f, m_Playable->GetControllerDefaultValues()->m_FloatValues[1]); // the parameter's value
    EXPECT_NE(nullptr, m_Playable->GetLayerMixer()->GetLayerParameters(0).m_SkeletonMask);
    // While a curve drives the parameter a set is refused with its own result code, and the get
    // below shows that the stored 2.0 was not replaced by 3.0.
    EXPECT_EQ(kGetSetParameterControlledByCurve, m_Playable->SetFloat(100, 3.0f));
    float speed = 0.0f;
    EXPECT_EQ(kGetSetSuccess, m_Playable->GetFloat(100, speed));
    EXPECT_FLOAT_EQ(2.0f, speed);

    AnimationNodeState* state = CreateAnimationNodeState(layout, false, false, true, heap);
    ValueArrayMask* mask = CreateValueArrayMask(layout, heap);
    AnimationPlayableEvaluationInput input;
    input.m_ValuesMask = mask;
    AnimationPlayableEvaluationOutput output;
    output.m_NodeState = state;
    // A marker that must not survive: the pass is expected to replace 7 with the parameter's
    // default of 0.5.
    state->m_Values->m_FloatValues[1] = 7.0f;
    m_Playable->ProcessRootMotion(&constant, &input, &output);
    // The root motion pass adds the curve's slot to the mask and leaves the component's property
    // out of it.
    EXPECT_TRUE(mask->m_FloatValues[1]);
    EXPECT_FALSE(mask->m_FloatValues[0]);
    // Nothing below animates it here: the slot holds the parameter's stored default, and the parameter takes it.
    EXPECT_FLOAT_EQ(0.5f, state->m_Values->m_FloatValues[1]);
    EXPECT_EQ(kGetSetSuccess, m_Playable->GetFloat(100, speed));
    EXPECT_FLOAT_EQ(0.5f, speed);
    m_Playable->ProcessAnimation(&constant, &input, &output);
    EXPECT_FALSE(mask->m_FloatValues[1]); // the animation pass leaves it to the parameter

    // Once the map is gone no parameter counts as curve-driven, so the SetFloat that was refused
    // above succeeds again.
    m_Playable->DeallocateBindings();
    EXPECT_TRUE(m_Playable->GetAdditionalCurveMap().empty());
    EXPECT_EQ(nullptr, m_Playable->GetControllerDefaultValues());
    EXPECT_EQ(kGetSetSuccess, m_Playable->SetFloat(100, 3.0f));
    // The mask and the node state come from the heap inside `values`, so they are destroyed here,
    // before the end of the scope destroys the layout and that heap.
    DestroyValueArrayMask(mask, heap);
    DestroyAnimationNodeState(state, heap);
}

// The passes skip the masks and copies of a map that names no curve: with and without a
// curve on the parameter, the passes leave the masks, the values and the parameter as the
// full masking and copying leaves them.
TEST_F(AnimatorControllerPlayableTest, AMapOfNoCurvesMasksAndCopiesNothingInEitherPass)
{
    // One row per kind of second binding, with what both passes must leave behind. The rows differ
    // in typeID alone, so each difference in the results comes from whether a curve was matched.
    struct Case
    {
        int32_t secondType;         // 95 puts a curve on the parameter
        bool maskedInRootMotion;    // the float mask of the second value after the root-motion pass
        float valueAfterRootMotion; // the second value
        float parameterAfter;
        bool maskedAfterAnimation; // after the animation pass, which was handed a full mask
    };
    const Case cases[] = {
        {95, true, 0.5f, 0.5f, false},  // the curve drives the parameter (its stored default reaches both)
        {225, false, 7.0f, 2.0f, true}, // no curve: untouched
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.secondType);
        m_Playable->SetAnimatorController(&m_Controller);
        // Puts the parameter back to 2.0 in each round, because the first row leaves it at 0.5 and
        // the second expects to find 2.0 untouched.
        ASSERT_EQ(kGetSetSuccess, m_Playable->SetFloat(100, 2.0f));
        TwoFloatValues values(c.secondType);
        memory::MemLabelAllocator& heap = values.heap;
        AnimationPlayableEvaluationConstant& constant = values.constant;
        m_Playable->AllocateBindings(&constant);
        // The map exists even when it names no curve, so an empty map cannot be taken as the sign
        // that there is nothing to do. Empty means that no bindings are allocated.
        EXPECT_FALSE(m_Playable->GetAdditionalCurveMap().empty());

        AnimationNodeState* state = CreateAnimationNodeState(values.layout, false, false, true, heap);
        ValueArrayMask* mask = CreateValueArrayMask(values.layout, heap);
        AnimationPlayableEvaluationInput input;
        input.m_ValuesMask = mask;
        AnimationPlayableEvaluationOutput output;
        output.m_NodeState = state;
        // Value 0 belongs to the component's property and must stay 6 in both rows. Value 1 starts
        // at 7 and changes to 0.5 only in the row with a curve.
        state->m_Values->m_FloatValues[0] = 6.0f;
        state->m_Values->m_FloatValues[1] = 7.0f;
        m_Playable->ProcessRootMotion(&constant, &input, &output);
        EXPECT_FALSE(mask->m_FloatValues[0]);
        EXPECT_EQ(c.maskedInRootMotion, bool(mask->m_FloatValues[1]));
        EXPECT_FLOAT_EQ(6.0f, state->m_Values->m_FloatValues[0]);
        EXPECT_FLOAT_EQ(c.valueAfterRootMotion, state->m_Values->m_FloatValues[1]);
        float parameter = 0.0f;
        EXPECT_EQ(kGetSetSuccess, m_Playable->GetFloat(100, parameter));
        EXPECT_FLOAT_EQ(c.parameterAfter, parameter);

        // The animation pass can only be seen to remove a slot if the slot was set, so it is
        // handed a full mask. With a curve slot 1 is cleared, without one both slots stay set.
        mask->m_FloatValues[0] = mask->m_FloatValues[1] = true;
        m_Playable->ProcessAnimation(&constant, &input, &output);
        EXPECT_TRUE(mask->m_FloatValues[0]);
        EXPECT_EQ(c.maskedAfterAnimation, bool(mask->m_FloatValues[1]));

        // The bindings refer to this round's `values`, so they are released before it goes out of
        // scope and before the next round allocates new ones.
        m_Playable->DeallocateBindings();
        DestroyValueArrayMask(mask, heap);
        DestroyAnimationNodeState(state, heap);
    }
}

// A leaf with no weight of its own still receives an internal weight, the product of the weight
// passed in, the layer's weight and the state's slot weight.
TEST_F(AnimatorControllerPlayableTest, EventWeightsReachTheUnweightedLeavesOfEachLayerScaledByLayerAndState)
{
    dynamic_array<AnimationClipEventInfo> events(kMemTempAlloc);
    m_Playable->PrepareAnimationEvents(0.5f, events); // not initialised: nothing
    m_Playable->SetAnimatorController(&m_Controller);
    m_Playable->UpdateGraph(0.1f);
    // Idle blends clips 0 and 1 by Speed 0.5 in layer 0; leaf 2 is unweighted.
    ASSERT_GT(Layer(0).GetStateMixerPlayable(true)->GetInputWeight(0), 0.0f);
    ASSERT_EQ(0.0f, Layer(0).GetStateMixerPlayable(true)->GetInputWeight(2));
    ASSERT_EQ(0.0f, Layer(1).GetStateMixerPlayable(true)->GetInputWeight(1));
    m_Playable->PrepareAnimationEvents(0.5f, events);
    // Layer 0 weighs 1 and the current slot weighs 1, so 0.5 arrives unchanged. In layer 1 the
    // same 0.5 is scaled by 0.25 and gives 0.125.
    EXPECT_FLOAT_EQ(0.5f, Leaf(true, 0, 2)->m_InternalWeight);
    EXPECT_FLOAT_EQ(0.25f * 0.5f, Leaf(true, 1, 1)->m_InternalWeight); // the synced layer's weight
    EXPECT_FLOAT_EQ(0.0f, Leaf(false, 0, 0)->m_InternalWeight);        // the next slot weighs nothing
    EXPECT_TRUE(events.empty());                                       // the clips hold no events
}

// Reversing the clip list makes index 0 mean clip 2 and leaves index 1 as it was, so one leaf has
// to change while the leaves that use index 1 keep their clip.
TEST_F(AnimatorControllerPlayableTest, OverriddenClipsReachThePlayingStatesLeaves)
{
    m_Playable->SetAnimatorController(&m_Controller);
    dynamic_array<PPtr<AnimationClip>> swapped(kMemDynamicArray);
    for (int i : {2, 1, 0})
        swapped.push_back(PPtr<AnimationClip>(m_Clips[i]));
    // The controller's own constant is installed again with another clip list, so states, trees
    // and indices stay the same. The cast is needed because GetAsset hands the constant out as
    // const.
    ASSERT_TRUE(m_Controller.SetAsset(const_cast<ControllerConstant*>(m_Controller.GetAsset(false)), 0, {}, swapped));
    EXPECT_EQ(m_Clips[0], Leaf(true, 0, 0)->GetClip()); // nothing changes until asked
    m_Playable->OverrideClipPlayables();
    EXPECT_EQ(m_Clips[2], Leaf(true, 0, 0)->GetClip());
    EXPECT_EQ(m_Clips[1], Leaf(true, 0, 1)->GetClip());
    EXPECT_EQ(m_Clips[1], Leaf(true, 1, 0)->GetClip());
}

// Switches the playable to playback, feeds it a recording, and checks that values, flags and the
// wiring of the layers all follow the recording, and that a normal frame no longer advances the
// machines.
TEST_F(AnimatorControllerPlayableTest, RecordedMemoryReplacesTheStateHoldsTheMachinesAndRewiresTheLayers)
{
    m_Playable->SetAnimatorController(&m_Controller);
    ASSERT_EQ(kGetSetSuccess, m_Playable->SetFloat(100, 2.0f));
    // Moves the separate records into one block of known size. The parameter is read back
    // afterwards to show that the move kept its value.
    m_Playable->PrepareForPlayback();
    EXPECT_GT(m_Playable->GetMemory().m_BlobSize, 0u);
    float speed = 0.0f;
    EXPECT_EQ(kGetSetSuccess, m_Playable->GetFloat(100, speed));
    EXPECT_FLOAT_EQ(2.0f, speed); // the block holds what the records held

    // A recording taken in the middle of an interrupted transition.
    memory::MemLabelAllocator heap(kMemAnimation);
    // Created from the same constant as the playable's memory, so both have the same layout. Float
    // slot 0 is Speed.
    ControllerMemory* recorded = CreateControllerMemory(m_Controller.GetAsset(false), heap);
    recorded->m_Values->m_FloatValues[0] = 4.0f;
    recorded->m_StateMachineMemory[0]->m_InInterruptedTransition = true;
    recorded->m_StateMachineMemory[0]->m_CurrentStatePreviousTime = 0.3f;
    m_Playable->SetRecorderData(recorded);
    // The recording is destroyed at once and its values are still read below, so SetRecorderData
    // must have copied them: the caller keeps ownership of what it passes.
    DestroyControllerMemory(recorded, heap);

    EXPECT_EQ(kGetSetSuccess, m_Playable->GetFloat(100, speed));
    EXPECT_FLOAT_EQ(4.0f, speed);
    EXPECT_TRUE(m_Playable->GetMemory().m_ControllerMemory->m_InPlayback);
    // The recorded interrupted transition moves the pose from input 2 to input 0, where the
    // current state usually sits. Both layers follow because they share state machine 0.
    EXPECT_EQ(0, Layer(0).GetInterruptedPoseIndex());
    EXPECT_EQ(0, Layer(1).GetInterruptedPoseIndex());
    FrameData frame{};
    frame.m_DeltaTime = 0.1;
    m_Playable->PrepareFrame(frame, m_Playable, false);
    EXPECT_FLOAT_EQ(0.3f, m_Playable->GetStateMachineMemory(0)->m_CurrentStatePreviousTime); // held
}

// Requests one capture in each layer, of a different kind, and checks that each pose receives the
// result of its own layer and that a pose nobody asked for stays empty.
TEST_F(AnimatorControllerPlayableTest, APoseCaptureTakesItsLayersLastResult)
{
    m_Playable->SetAnimatorController(&m_Controller);
    memory::MemLabelAllocator heap(kMemAnimation);
    ValueArrayConstant* layout = CreateValueArrayConstant(kFloatType, 1, heap);
    ValueArray* defaults = CreateValueArray(layout, heap);
    AnimationPlayableEvaluationConstant constant;
    constant.m_ValuesConstant = layout;
    constant.m_DefaultValues = defaults;
    // Allocates for the whole subtree, which creates the node state of each layer and those of the
    // pose playables. Without it there would be nothing to capture from or into.
    m_Playable->UpdateInternalStateRecursive(kBindingsAllocate, &constant, false);
    ASSERT_EQ(2u, m_Playable->GetLayerMixer()->GetMemory().size());
    AnimationNodeState* layers[2] = {m_Playable->GetLayerMixer()->GetMemory()[0],
                                     m_Playable->GetLayerMixer()->GetMemory()[1]};
    for (int i = 0; i < 2; ++i)
    {
        // Layer 0 gets 3 and layer 1 gets 4, so a capture taken from the wrong layer would show in
        // the value.
        layers[i]->m_Values->m_FloatValues[0] = 3.0f + float(i);
        layers[i]->m_ValueMask->m_FloatValues[0] = true;
    }
    Layer(0).RequestStatePoseCapture(true);
    Layer(1).RequestInterruptedPoseCapture();
    // The captures are carried out in the preprocess pass, and this flag asks for it.
    // PreProcessAnimation clears the flag, and each served pose drops its own request.
    m_Playable->SetPreProcessRequested(true);
    m_Playable->PreProcessAnimation(&constant, nullptr);
    EXPECT_FALSE(m_Playable->IsPreProcessRequested());

    const auto* statePose =
        static_cast<const AnimationPosePlayable*>(Layer(0).GetStateMixerPlayable(true)->GetInput(3));
    EXPECT_FALSE(statePose->m_CaptureRequested);
    EXPECT_FLOAT_EQ(3.0f, statePose->GetNodeState()->m_Values->m_FloatValues[0]);
    const AnimationPosePlayable* interrupted = Layer(1).GetInterruptedPosePlayable();
    EXPECT_FALSE(interrupted->m_CaptureRequested);
    EXPECT_FLOAT_EQ(4.0f, interrupted->GetNodeState()->m_Values->m_FloatValues[0]); // its own layer's
    // Layer 1 was asked for its interrupted pose only. Its current state's pose must still have an
    // unset mask, although the layer's own mask was set above.
    const auto* untouched =
        static_cast<const AnimationPosePlayable*>(Layer(1).GetStateMixerPlayable(true)->GetInput(3));
    EXPECT_FALSE(untouched->GetNodeState()->m_ValueMask->m_FloatValues[0]);

    // The subtree's bindings are freed while the layout and defaults they were made from still
    // exist.
    m_Playable->UpdateInternalStateRecursive(kBindingsFree, &constant, false);
    DestroyValueArray(defaults, heap);
    DestroyValueArrayConstant(layout, heap);
}

// Goes through the refused requests first, then one that changes nothing, then accepted ones.
// m_ActiveGotoState tells whether a request was queued, and the request record shows what was
// queued.
TEST_F(AnimatorControllerPlayableTest, GotoRequestsAreCheckedLoggedAndQueuedOnTheLayersRecord)
{
    m_Playable->SetAnimatorController(&m_Controller);
    // Both references are taken once and reread after each call, since the requests are written
    // into the playable's existing memory.
    const GotoStateRequest& request = m_Playable->GetMemory().m_ControllerInput->m_GotoStateRequests[0];
    const statemachine::StateMachineMemory& machine = *m_Playable->GetStateMachineMemory(0);
    struct Case
    {
        int layer;
        int state;
        std::vector<const char*> warnings;
    };
    // Layer -1 asks for the layer to be found from the state. With the unknown state 555 the
    // search fails and the index stays -1, so two warnings follow. Layer 5 does not exist, and
    // layer 1 is synced and cannot be sent to a state of its own.
    const Case refused[] = {
        {-1, 555, {"Animator.GotoState: State could not be found", "Invalid Layer Index '-1'"}},
        {5, 20, {"Invalid Layer Index '5'"}},
        {1, 20, {"Calling Animator.GotoState on Synchronize layer"}},
    };
    for (const Case& c : refused)
    {
        // A fresh capture per row, so the count covers this one call.
        LogCapture log;
        m_Playable->GotoState(c.layer, c.state, 0.5f, 0.0f, 0.0f);
        EXPECT_EQ(c.warnings.size(), log.Count()) << c.layer;
        for (const char* warning : c.warnings)
            EXPECT_TRUE(log.Contains(warning)) << warning;
        EXPECT_FALSE(machine.m_ActiveGotoState);
    }

    // Playing the current state with the keep-time request changes nothing.
    const float keep = -std::numeric_limits<float>::infinity();
    m_Playable->GotoState(0, 10, keep, 0.0f, 0.0f);
    EXPECT_FALSE(machine.m_ActiveGotoState);

    // Here the layer is -1 too, but state 20 exists, so the request lands on layer 0. The 0.3 is
    // stored as normalized time and the fixed time stays 0.
    m_Playable->GotoState(-1, 20, 0.3f, 0.1f, 0.2f);
    EXPECT_TRUE(machine.m_ActiveGotoState);
    EXPECT_EQ(20u, request.m_StateID);
    EXPECT_FLOAT_EQ(0.3f, request.m_NormalizedTime);
    EXPECT_FLOAT_EQ(0.0f, request.m_FixedTime);
    EXPECT_FLOAT_EQ(0.1f, request.m_TransitionDuration);
    EXPECT_FLOAT_EQ(0.2f, request.m_TransitionTime);

    // With the last argument true the 1.5 goes into the fixed time instead, and the normalized
    // time falls back to 0. The new request replaces the one queued before it.
    m_Playable->GotoStateInternal(0, 10, 1.5f, 0.0f, 0.0f, true);
    EXPECT_FLOAT_EQ(0.0f, request.m_NormalizedTime);
    EXPECT_FLOAT_EQ(1.5f, request.m_FixedTime);
    EXPECT_TRUE(request.m_FixedTransitionDuration);

    m_Playable->GotoState(0, 10, keep, 0.0f, 0.0f); // not the current state: restarts at 0
    EXPECT_FLOAT_EQ(0.0f, request.m_NormalizedTime);
}

// Checks that refusing a controller leaves the playable as if none had been set, with a single
// warning, and that it can still take a valid one later.
TEST_F(AnimatorControllerPlayableTest, AControllerWithoutAConstantIsRefusedWithAWarningAndAnswersNothing)
{
    // SetAsset is not called on it, so it has no constant. The name is set because the warning
    // quotes it.
    Controller empty;
    empty.SetName("Broken");
    {
        LogCapture log;
        m_Playable->SetAnimatorController(&empty);
        EXPECT_EQ(1u, log.Count());
        EXPECT_TRUE(
            log.Contains("The Animator Controller (Broken) you have used is not valid. Animations will not play"));
    }
    EXPECT_FALSE(m_Playable->IsInitialized());
    EXPECT_EQ(nullptr, m_Playable->GetLayerMixer());
    EXPECT_EQ(0, m_Playable->GetLayerCount());
    // A second capture, started after the expected warning, so that the queries below can be shown
    // to log nothing.
    LogCapture quiet;
    EXPECT_FALSE(m_Playable->ValidateLayerIndex(0)); // silent before the memory exists
    AnimatorStateInfo info;
    EXPECT_FALSE(m_Playable->GetAnimatorStateInfo(0, kCurrentState, info));
    EXPECT_EQ(0u, quiet.Count());

    // A valid controller afterwards replaces the refused one.
    m_Playable->SetAnimatorController(&m_Controller);
    EXPECT_TRUE(m_Playable->IsInitialized());
    EXPECT_EQ(2, m_Playable->GetLayerCount());
    m_Playable->SetAnimatorController(nullptr);
    EXPECT_FALSE(m_Playable->IsInitialized());
}
} // namespace animator_controller_playable_tests

namespace animator_controller_playable_tests
{
// The playable forwards the user list to its controller, so the link is made between the list and
// the controller and not with the playable.
TEST_F(AnimatorControllerPlayableTest, AUserListAddedThroughThePlayableJoinsTheControllersUsers)
{
    UserList users(nullptr);
    m_Playable->AddObjectUser(users);
    EXPECT_EQ(0u, m_Controller.GetObjectUsers().GetSize()) << "no controller yet";
    m_Playable->SetAnimatorController(&m_Controller);
    m_Playable->AddObjectUser(users);
    EXPECT_EQ(1u, m_Controller.GetObjectUsers().GetSize());
    // The link is counted on both sides: the controller lists the user and the user list holds the
    // controller.
    EXPECT_EQ(1u, users.GetSize());
    // Clearing one side removes the entry on the other as well. This matters because the list is
    // local to the test while the controller lives on in the fixture.
    users.Clear();
    EXPECT_EQ(0u, m_Controller.GetObjectUsers().GetSize()) << "both sides drop the link";
}
} // namespace animator_controller_playable_tests
