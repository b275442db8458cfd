/*
 * Drives a small animation state machine frame by frame and checks the messages, state indices,
 * times and mixer calls that come out. Fixture builds a two-state controller with its memory and
 * workspace and starts the initial state; each Frame() then runs one evaluation on records that
 * carry over between calls. Mixer takes the place of the playback side and records what the
 * evaluator writes, so tests can compare its slots and counters with the memory and output
 * records. StateCase leaves the state machine out and evaluates a single state on two motion sets.
 * Frame order matters, since an ordinary transition starts, ends and swaps its mixer slots in
 * different frames.
 */
#include "Runtime/marionet/Tests/ControllerTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace
{
using namespace controller_test_support;

// Keeps callbacks out of these tests: the sender counts as enabled, so evaluation carries on, but
// there are no behaviours and a fired message is dropped.
struct Player : StateMachineBehaviourPlayer
{
    bool IsSenderEnabled() const override { return true; }
    bool HasStateMachineBehaviour() const override { return false; }
    bool IsMultithreadable() const override { return true; }
    void FireStateMachineBehaviour(uint32_t, int32_t, uint32_t) override {}
};

// A state-machine mixer with two slots of a leaf and a pose input each.
struct Mixer : StateMachineMixer
{
    // Weights start at 0 and clips at -1, meaning no clip, so a test can tell which inputs the
    // evaluator wrote. The last input is the pose input: with 4 inputs, 0 to 2 take leaves and 3
    // takes the held pose.
    explicit Mixer(uint32_t inputs = 2) : inputCount(inputs)
    {
        for (Slot& slot : slots)
        {
            slot.weights.assign(inputs, 0.0f);
            slot.clips.assign(inputs, -1);
        }
    }
    struct Slot
    {
        std::vector<float> weights;
        std::vector<int32_t> clips;
        // Time and playback are kept once per slot, because both setters drop the input index.
        // With several leaves in a slot, the last write is the one a test sees.
        LeafTime time;
        LeafPlayback playback;
        int captures = 0;
    };
    uint32_t inputCount;
    Slot slots[2]; // current, next
    std::pair<float, float> inputWeights{1.0f, 0.0f};
    int ends = 0, interruptions = 0, interruptedCaptures = 0;

    // The evaluator names slots by a flag: true is slots[0], false is slots[1]. The methods that
    // touch slot data go through here, so EndTransition can swap the data without changing the
    // mapping.
    Slot& S(bool current) { return slots[current ? 0 : 1]; }
    const Slot& S(bool current) const { return slots[current ? 0 : 1]; }
    uint32_t GetStateInputCount(bool) const override { return inputCount; }
    float GetStateInputWeight(bool current, uint32_t input) const override { return S(current).weights[input]; }
    void SetStateInputWeight(bool current, uint32_t input, float weight) override
    {
        S(current).weights[input] = weight;
    }
    void SetStateInputClip(bool current, uint32_t input, int32_t clip) override { S(current).clips[input] = clip; }
    float GetStateInputClipLength(bool current, uint32_t input) const override
    {
        // An input with a clip reports 2 s, matching the clips of Fixture; -1 marks an input
        // without one.
        return S(current).clips[input] >= 0 ? 2.0f : -1.0f;
    }
    void SetLeafPlayback(bool current, uint32_t, const LeafPlayback& playback) override
    {
        S(current).playback = playback;
    }
    void SetLeafTime(bool current, uint32_t, const LeafTime& time) override { S(current).time = time; }
    void RequestStatePoseCapture(bool current) override { ++S(current).captures; }
    void SetInputWeights(float current, float next) override { inputWeights = {current, next}; }
    void EndTransition() override
    {
        ++ends;
        // The whole recording moves, including the capture count. What was written as next is read
        // as current from here on, and the old current data stays in slots[1] uncleared.
        std::swap(slots[0], slots[1]);
    }
    void StartInterruptedTransition(bool, bool) override { ++interruptions; }
    void RequestInterruptedPoseCapture() override { ++interruptedCaptures; }
    bool GetInterruptionFlag() const override { return false; }
};

// Idle (clip 0) → Cast (clip 1) on the Cast trigger, Cast → Idle at exit time
// 0.75; both clips 2 s long; frames of 0.1 s.
struct Fixture
{
    memory::ChainedAllocator allocator{4096, kMemAnimation};
    // Members are initialised in declaration order, so the allocator has to stay above the builder
    // that takes it.
    Builder build{allocator};
    ControllerConstant* controller = nullptr;
    ControllerMemory* controllerMemory = nullptr;
    ControllerWorkspace* controllerWorkspace = nullptr;
    ClipMuscleConstant clips[2];
    AnimationSetClip entries[2];
    AnimationSet set;
    Mixer mixer;
    StateMachineMixer* mixers[1] = {&mixer};
    Player player;
    animation::GotoStateRequest request;
    StateMachineInput input;

    // The input, output and workspace records keep addresses of members, so a Fixture must not be
    // copied: the copy would still point into the source object.
    Fixture()
    {
        // States have an id (10 and 20 here), which goto requests use, and a position in the state
        // array (0 and 1), which transitions and the memory's indices use.
        StateConstant* idle = build.State(10, {build.Tree({build.Leaf(0)})},
                                          {build.Transition(1, {build.Condition(kConditionModeIf, 101, 0.0f)})});
        TransitionConstant* back = build.Transition(0);
        // The way back has no conditions, so time alone fires it: Cast leaves at 0.75 of its
        // length and Idle begins at 0.2 of its own.
        back->m_HasExitTime = true;
        back->m_ExitTime = 0.75f;
        back->m_TransitionOffset = 0.2f;
        StateConstant* cast = build.State(20, {build.Tree({build.Leaf(1)})}, {back});
        StateMachineConstant* machine = memory::New<StateMachineConstant>(allocator);
        machine->m_StateConstantArray.Reset(build.Objects(machine->m_StateConstantCount, {idle, cast}));
        machine->m_MotionSetCount = 1;
        controller = memory::New<ControllerConstant>(allocator);
        controller->m_StateMachineArray.Reset(build.Objects(controller->m_StateMachineCount, {machine}));
        controller->m_LayerArray.Reset(
            build.Objects(controller->m_LayerCount, {memory::New<LayerConstant>(allocator)}));
        // An entry is the parameter id, its type and its index among the values of that type.
        // Triggers live in the bool array, so 101 with index 0 is m_BoolValues[0], the value that
        // Trigger() writes.
        controller->m_Values.Reset(build.Layout({{100, kFloatType, 0}, {101, kTriggerType, 0}}));
        controllerMemory = CreateControllerMemory(controller, allocator);
        controllerWorkspace = CreateControllerWorkspace(controller, allocator);
        Workspace().m_ValueArrayConstant = controller->m_Values.Get();
        // Sharing this array lets a test see a consumed trigger at index 0 of
        // m_ConsumedBoolValues. No controller runs here, so the tests clear the trigger and the
        // flag themselves.
        Workspace().m_TriggerResetArray = controllerWorkspace->m_ConsumedBoolValues;
        Output().m_StateMachineMixers = mixers;
        for (uint32_t i = 0; i < 2; ++i)
        {
            clips[i].m_StopTime = 2.0f;
            entries[i].m_Clip = &clips[i];
        }
        set.m_ClipCount = 2;
        set.m_ClipEntries = entries;
        input.m_DeltaTime = 0.1f;
        input.m_AnimationSet = &set;
        input.m_Values = controllerMemory->m_Values.Get();
        input.m_GotoStateInfo = &request;
        input.m_BehaviourPlayer = &player;
        // The flag is set just for the initial state and cleared before the first Frame(). This
        // call already advances the state by one step, 0.1 s / 2 s = 0.05, so tests begin at 0.05
        // and not at 0.
        input.m_FirstEval = 1;
        SetStateMachineInInitialState(Constant(), input, Output(), Memory(), Workspace());
        input.m_FirstEval = 0;
    }
    const StateMachineConstant& Constant() { return *controller->m_StateMachineArray[0]; }
    StateMachineMemory& Memory() { return *controllerMemory->m_StateMachineMemory[0]; }
    StateMachineWorkspace& Workspace() { return *controllerWorkspace->m_StateMachineWorkspace[0]; }
    StateMachineOutput& Output() { return *controllerWorkspace->m_StateMachineOutput[0]; }
    // Reads the first entry of Idle's list at the time of the call. After a test replaces that
    // list, it may return another transition.
    TransitionConstant& IdleToCast() { return *Constant().m_StateConstantArray[0]->m_TransitionConstantArray[0]; }
    void Frame() { EvaluateStateMachine(Constant(), input, Output(), Memory(), Workspace()); }
    void Trigger(bool value) { input.m_Values->m_BoolValues[0] = value; }
};

TEST(StateMachineEvaluation, TheInitialStateStartsWithItsClipAndTheEnterMessage)
{
    Fixture f;
    EXPECT_EQ(0, f.mixer.slots[0].clips[0]);
    EXPECT_EQ(1.0f, f.mixer.slots[0].weights[0]);
    EXPECT_EQ(kEnterMessage, f.Output().m_CurrentStateMessage);
    EXPECT_FLOAT_EQ(2.0f, f.Memory().m_CurrentStateDuration);
    // Times are fractions of the state's duration: one 0.1 s step of a 2 s state is 0.05. The
    // frame below brings it to 0.1.
    EXPECT_FLOAT_EQ(0.05f, f.Memory().m_CurrentStatePreviousTime);
    EXPECT_EQ(1.0f, f.Memory().m_MotionSetAutoWeightArray[0]);
    EXPECT_FLOAT_EQ(0.1f, f.mixer.slots[0].time.m_Time); // 0.05 of a 2 s clip
    f.Frame();
    EXPECT_EQ(kUpdateMessage, f.Output().m_CurrentStateMessage);
    EXPECT_EQ(kNoMessage, f.Output().m_NextStateMessage);
    EXPECT_FLOAT_EQ(0.1f, f.Memory().m_CurrentStatePreviousTime);
}

TEST(StateMachineEvaluation, ATriggerCrossFadesIntoTheDestinationAndEndsTheTransition)
{
    Fixture f;
    f.Frame();
    f.Trigger(true);
    f.Frame();
    EXPECT_TRUE(f.Memory().m_InTransition);
    EXPECT_EQ(kEnterMessage, f.Output().m_NextStateMessage);
    EXPECT_EQ(1, f.mixer.slots[1].clips[0]);
    // Taking the transition flags the trigger as consumed but leaves its value true, which is why
    // the test has to clear it below.
    EXPECT_EQ(1, f.controllerWorkspace->m_ConsumedBoolValues[0]);
    // The frame it starts adds only the overshoot (none without an exit time).
    EXPECT_FLOAT_EQ(0.0f, f.Memory().m_TransitionTime);
    EXPECT_FLOAT_EQ(1.0f, f.mixer.inputWeights.first);
    f.Trigger(false); // the controller resets consumed triggers

    // Then 0.1 s of a 2 s state per frame over a duration of 0.25: (1 − p, p) with p += 0.2.
    std::vector<float> progress;
    // The frame limit keeps a transition that does not end from hanging the test; the size check
    // after the loop then reports it.
    int frames = 0;
    while (f.Memory().m_InTransition && frames++ < 10)
    {
        f.Frame();
        progress.push_back(f.mixer.inputWeights.second);
        EXPECT_NEAR(1.0f, f.mixer.inputWeights.first + f.mixer.inputWeights.second, 1e-6f);
    }
    ASSERT_EQ(5u, progress.size());
    for (size_t i = 0; i < progress.size(); ++i)
        EXPECT_NEAR(0.2f * float(i + 1), progress[i], 1e-5f);
    EXPECT_EQ(1, f.Output().m_TransitionEnded);
    EXPECT_EQ(kExitMessage, f.Output().m_CurrentStateMessage);
    // The memory already names Cast as current while the mixer still has it in the next slot.
    // m_CleanAfterTransition carries that pending swap into the next frame, so between the two
    // frames memory and mixer disagree.
    EXPECT_EQ(1u, f.Memory().m_CurrentStateIndex);
    EXPECT_EQ(0u, f.Memory().m_ExitStateIndex);
    EXPECT_TRUE(f.Memory().m_CleanAfterTransition);

    // The next frame swaps the mixer's slots first, then plays Cast as current.
    f.Frame();
    EXPECT_EQ(1, f.mixer.ends);
    EXPECT_FALSE(f.Memory().m_CleanAfterTransition);
    EXPECT_EQ(1, f.mixer.slots[0].clips[0]);
    EXPECT_EQ(kUpdateMessage, f.Output().m_CurrentStateMessage);
}

TEST(StateMachineEvaluation, AZeroDurationTransitionStartsAndEndsInItsFrame)
{
    Fixture f;
    // With no duration there is no progress to wait for, so enter and exit messages both come from
    // one Frame() and the current index changes at once.
    f.IdleToCast().m_TransitionDuration = 0.0f;
    f.Trigger(true);
    f.Frame();
    EXPECT_EQ(kEnterMessage, f.Output().m_NextStateMessage);
    EXPECT_EQ(kExitMessage, f.Output().m_CurrentStateMessage);
    EXPECT_EQ(1, f.Output().m_TransitionEnded);
    EXPECT_EQ(1u, f.Memory().m_CurrentStateIndex);
    EXPECT_FALSE(f.Memory().m_InTransition);
}

TEST(StateMachineEvaluation, AnExitTimeOvershootStartsTheDestinationPastItsOffset)
{
    Fixture f;
    f.IdleToCast().m_TransitionDuration = 0.0f;
    f.Trigger(true);
    f.Frame();
    f.Trigger(false);
    f.Frame(); // the mixer slots swap; Cast is current
    // Cast at 0.7 of its 2 s: a 0.2 s frame passes 0.75 by 0.05 (0.1 s).
    f.Memory().m_CurrentStatePreviousTime = 0.7f;
    f.input.m_DeltaTime = 0.2f;
    f.Frame();
    ASSERT_TRUE(f.Memory().m_InTransition);
    // Index 0 is Idle, reached through the exit-time transition. It keeps the builder's duration
    // of 0.25, since only the Idle to Cast one was set to 0.
    EXPECT_EQ(0u, f.Memory().m_NextStateIndex);
    EXPECT_FLOAT_EQ(0.75f, f.Memory().m_TransitionStartTime);
    // Idle starts at 0.2 + 0.1 s / 2 s.
    EXPECT_NEAR(0.25f, f.Memory().m_NextStatePreviousTime, 1e-5f);
    // The overshoot's share of the 0.25 transition: 0.05 / 0.25.
    EXPECT_NEAR(0.2f, f.Memory().m_TransitionTime, 1e-5f);
}

TEST(StateMachineEvaluation, GotoRequestsResolveOrStayPendingAndStateZeroRetimes)
{
    Fixture f;
    f.request.m_StateID = 999;
    // A request is read while this flag is set. An id that matches no state leaves the flag on, so
    // the request waits for a later frame and the machine plays on without a transition.
    f.Memory().m_ActiveGotoState = true;
    f.Frame();
    EXPECT_TRUE(f.Memory().m_ActiveGotoState);
    EXPECT_FALSE(f.Memory().m_InTransition);

    f.request.m_StateID = 0; // re-times the current state
    f.request.m_NormalizedTime = 0.5f;
    // The unresolved request is still active, so changing its fields is enough. The state lands on
    // exactly 0.5 and not 0.55, because the placing frame does not also advance it.
    f.Frame();
    EXPECT_FALSE(f.Memory().m_ActiveGotoState);
    EXPECT_FALSE(f.Memory().m_InTransition);
    EXPECT_NEAR(0.5f, f.Memory().m_CurrentStatePreviousTime, 1e-6f);

    f.request = animation::GotoStateRequest{20, 0.3f, 0.0f, 0.5f, 0.0f, false}; // Cast by name
    f.Memory().m_ActiveGotoState = true;
    f.Frame();
    EXPECT_TRUE(f.Memory().m_InTransition);
    EXPECT_TRUE(f.Memory().m_InDynamicTransition);
    EXPECT_EQ(1u, f.Memory().m_NextStateIndex);
    // A goto has no entry in a transition list, so the index is -1. Code that uses the index to
    // look up a transition has to check for that first.
    EXPECT_EQ(-1, f.Memory().m_TransitionIndex);
    EXPECT_EQ(kEnterMessage, f.Output().m_NextStateMessage);
    EXPECT_NEAR(0.3f, f.Memory().m_NextStatePreviousTime, 1e-5f); // placed, not advanced, in its first frame
    // No transition list runs during a goto transition, even with the trigger set.
    f.Trigger(true);
    f.Frame();
    EXPECT_EQ(0, f.controllerWorkspace->m_ConsumedBoolValues[0]);
}

TEST(StateMachineEvaluation, NoInterruptionSourceEvaluatesNoListWhileTheTransitionRuns)
{
    Fixture f;
    f.IdleToCast().m_InterruptionSource = kInterruptionNone;
    // Cast's transition is changed from exit time to the same trigger, so the destination's list
    // has something ready to fire as soon as it may run.
    TransitionConstant& back = *f.Constant().m_StateConstantArray[1]->m_TransitionConstantArray[0];
    back.m_HasExitTime = false;
    back.m_ConditionConstantArray.Reset(
        f.build.Objects(back.m_ConditionConstantCount, {f.build.Condition(kConditionModeIf, 101, 0.0f)}));
    f.Trigger(true);
    f.Frame();
    // Starting the transition set this flag. It is cleared by hand so that a new 1 could only come
    // from another list evaluation; the trigger itself stays true.
    f.controllerWorkspace->m_ConsumedBoolValues[0] = 0;
    f.Frame(); // the destination's list would fire on the trigger
    EXPECT_EQ(0, f.Output().m_Interrupted);
    EXPECT_EQ(0, f.controllerWorkspace->m_ConsumedBoolValues[0]);
    EXPECT_EQ(0, f.mixer.interruptions);

    // With the destination's list allowed, the same frame interrupts.
    f.IdleToCast().m_InterruptionSource = kInterruptionDestination;
    // The trigger is still set and the transition still running, so the source setting is the one
    // thing that differs from the frame before.
    f.Frame();
    EXPECT_EQ(1, f.Output().m_Interrupted);
    EXPECT_EQ(kExitMessage, f.Output().m_ExitStateMessage);
    EXPECT_EQ(1, f.mixer.interruptions);
    EXPECT_TRUE(f.Memory().m_InInterruptedTransition);
    f.Trigger(false);
    f.Frame();
    EXPECT_EQ(kUpdateMessage, f.Output().m_CurrentStateMessage); // frozen while interrupted
}

TEST(StateMachineEvaluation, OrderedInterruptionLetsOnlyHigherPriorityTransitionsOfItsListInterrupt)
{
    for (bool ordered : {true, false})
    {
        SCOPED_TRACE(ordered);
        Fixture f;
        // Idle: two transitions on Speed > 5, the running one on the trigger, one on Speed > 1.
        StateConstant& idle = *f.Constant().m_StateConstantArray[0];
        // Taken before the list is replaced below; after that, IdleToCast() would return high0.
        TransitionConstant* running = &f.IdleToCast();
        running->m_OrderedInterruption = ordered;
        // List position is priority, lowest index first. Two equal transitions stand above the
        // running one so that, when both hold, the test can tell that the first is picked.
        TransitionConstant* high0 = f.build.Transition(0, {f.build.Condition(kConditionModeGreater, 100, 5.0f)});
        TransitionConstant* high1 = f.build.Transition(0, {f.build.Condition(kConditionModeGreater, 100, 5.0f)});
        TransitionConstant* low = f.build.Transition(0, {f.build.Condition(kConditionModeGreater, 100, 1.0f)});
        idle.m_TransitionConstantArray.Reset(
            f.build.Objects(idle.m_TransitionConstantCount, {high0, high1, running, low}));
        f.Trigger(true);
        f.Frame();
        f.Trigger(false);
        // The running transition is at index 2 of the new list, so 0 and 1 outrank it and 3 does
        // not.
        ASSERT_EQ(2, f.Memory().m_TransitionIndex);

        f.input.m_Values->m_FloatValues[0] = 2.0f; // only the lower-priority one holds
        f.Frame();
        // Speed 2 passes the > 1 test alone, at index 3. With ordering on, index 3 is below the
        // running 2 and is ignored; with it off, it takes over.
        EXPECT_EQ(ordered ? 0 : 1, f.Output().m_Interrupted);
        EXPECT_EQ(ordered ? 2 : 3, f.Memory().m_TransitionIndex);
        if (!ordered)
            continue;
        // At 6 the conditions at 0, 1 and 3 all hold. The ordered pass skips 3 and takes 0.
        f.input.m_Values->m_FloatValues[0] = 6.0f;
        f.Frame();
        EXPECT_EQ(1, f.Output().m_Interrupted);
        EXPECT_EQ(0, f.Memory().m_TransitionIndex);
        EXPECT_EQ(0u, f.Memory().m_NextStateIndex);
        EXPECT_EQ(1u, f.Memory().m_InterruptedStateIndex); // Cast was the destination
        EXPECT_EQ(1, f.mixer.interruptions);
        EXPECT_EQ(1, f.mixer.interruptedCaptures);

        // While interrupted the current slot is frozen: update messages, no new times.
        f.input.m_Values->m_FloatValues[0] = 0.0f;
        const float frozen = f.mixer.slots[0].time.m_Time;
        // Two frames are enough to see the slot stay put. The loop also stops when the transition
        // ends, since the slots are swapped after that and slots[0] would hold other data.
        for (int i = 0; i < 2 && f.Memory().m_InTransition; ++i)
        {
            f.Frame();
            EXPECT_EQ(kUpdateMessage, f.Output().m_CurrentStateMessage);
            EXPECT_EQ(frozen, f.mixer.slots[0].time.m_Time);
        }
    }
}

TEST(StateMachineEvaluation, AGotoDuringATransitionCountsAsAnInterruption)
{
    Fixture f;
    f.Trigger(true);
    f.Frame();
    f.Trigger(false);
    f.request = animation::GotoStateRequest{10, 0.0f, 0.0f, 0.2f, 0.0f, true}; // Idle, fixed 0.2 s
    f.Memory().m_ActiveGotoState = true;
    // The trigger's transition to Cast is one frame old here, so the goto replaces a running
    // transition. Idle is both the state being left and the new destination, which a goto accepts.
    f.Frame();
    EXPECT_EQ(1, f.Output().m_Interrupted);
    EXPECT_TRUE(f.Memory().m_InDynamicTransition);
    EXPECT_EQ(0u, f.Memory().m_NextStateIndex);
    EXPECT_EQ(kExitMessage, f.Output().m_ExitStateMessage);
    // A fixed 0.2 s goto advances by whole frames from its first: half, then done.
    EXPECT_NEAR(0.5f, f.Memory().m_TransitionTime, 1e-5f);
    // The second 0.1 s fills the 0.2 s, so the progress goes from 0.5 to 1 and Idle becomes
    // current again.
    f.Frame();
    EXPECT_EQ(1, f.Output().m_TransitionEnded);
    EXPECT_EQ(0u, f.Memory().m_CurrentStateIndex);
}

// A state of two motion sets evaluated on its own, as the next state.
struct StateCase
{
    // Declaration order matters here: the allocator comes before the builder, and the layout
    // before the values created from it.
    memory::ChainedAllocator allocator{4096, kMemAnimation};
    Builder build{allocator};
    // 100 and 105 are both floats, at m_FloatValues[0] and [1], while 103 is m_BoolValues[0];
    // indices count per type.
    ValueArrayConstant* layout = build.Layout({{100, kFloatType, 0}, {103, kBoolType, 0}, {105, kFloatType, 1}});
    ValueArray* values = CreateValueArray(layout, allocator);
    ClipMuscleConstant clips[3];
    AnimationSetClip entries[3];
    AnimationSet set;
    // One mixer per motion set, with three leaf inputs and the pose input at index 3.
    Mixer mixers[2] = {Mixer(4), Mixer(4)};
    StateMachineMixer* pointers[2] = {&mixers[0], &mixers[1]};
    StateWorkspace* workspace = CreateStateWorkspace(2, 4, 4, allocator);
    StateMachineMemory memory;
    StateMachineOutput machineOutput;
    StateOutput output;
    // The second motion set's weight of 0.5 blends its duration with the first's; a weight of 1
    // would let it decide the length alone.
    float timing[2] = {1.0f, 0.5f};
    StateMachineInput input;
    StateCase()
    {
        for (uint32_t i = 0; i < 3; ++i)
        {
            clips[i].m_StopTime = float(2 * (i + 1)); // 2, 4 and 6 s
            entries[i].m_Clip = &clips[i];
        }
        set.m_ClipCount = 3;
        set.m_ClipEntries = entries;
        // Ties the state's message to the next-state field, in line with the next-state evaluation
        // in Evaluate().
        output.m_Message = &machineOutput.m_NextStateMessage;
        output.m_Mixers = pointers;
        output.m_MixerCount = 2;
        input.m_DeltaTime = 0.5f;
        input.m_AnimationSet = &set;
        input.m_Values = values;
        input.m_MotionSetTimingWeightArray = timing;
        memory.m_MotionSetCount = 2;
    }
    void Evaluate(const StateConstant& state)
    {
        // Results land in the m_NextState fields of memory and in slots[1] of the mixers, so tests
        // read those and not the current ones.
        EvaluateState(layout, state, input, machineOutput, memory, output, *workspace, false, false);
    }
};

TEST(StateEvaluation, SpeedMirrorCycleAndMotionSetDurations)
{
    StateCase c;
    StateConstant* state = c.build.State(30, {c.build.Tree({c.build.Leaf(0)}), c.build.Tree({c.build.Leaf(1)})});
    // Two motion sets of 2 and 4 s with timing weights 1 and 0.5: 2 × (1 − 0.5) + 4 × 0.5.
    c.Evaluate(*state);
    EXPECT_FLOAT_EQ(3.0f, c.memory.m_NextStateBaseDuration);
    EXPECT_FLOAT_EQ(3.0f, c.memory.m_NextStateDuration);
    EXPECT_EQ(kUpdateMessage, c.machineOutput.m_NextStateMessage);

    // A speed parameter of -1 with a state speed of 2: speed -2, duration 3 / 2, time running back.
    state->m_Speed = 2.0f;
    state->m_SpeedParamID = 100;
    c.values->m_FloatValues[0] = -1.0f;
    // Set again by hand, because the evaluation above has already moved the time and the expected
    // value needs a known start.
    c.memory.m_NextStatePreviousTime = 0.5f;
    c.Evaluate(*state);
    EXPECT_FLOAT_EQ(1.5f, c.memory.m_NextStateDuration);
    EXPECT_FLOAT_EQ(-1.0f, c.memory.m_NextStateSpeedModifier);
    // One 0.5 s frame at speed 2 covers 1 s of a 3 s base, a third of the cycle: 0.5 - 0.333 =
    // 0.167. The sign turns the state's time backwards.
    EXPECT_NEAR(0.5f - 2.0f * 0.5f / 3.0f, c.memory.m_NextStatePreviousTime, 1e-6f);
    EXPECT_EQ(2.0f, c.mixers[0].slots[1].playback.m_Speed); // the leaf's scale stays positive

    // Mirrored by parameter: half a cycle more and mirrored leaves flip.
    state->m_MirrorParamID = 103;
    state->m_CycleOffsetParamID = 105;
    c.values->m_BoolValues[0] = true;
    c.values->m_FloatValues[1] = 1.5f; // clamped to 1
    c.Evaluate(*state);
    EXPECT_TRUE(c.mixers[0].slots[1].playback.m_Mirror);
    // The offset of 1 left after clamping plus the 0.5 for mirroring gives 1.5. Without the clamp
    // it would be 2.
    EXPECT_FLOAT_EQ(1.5f, c.mixers[0].slots[1].playback.m_CycleOffset);
}

TEST(StateEvaluation, ZeroDurationTreesAndPoseHolding)
{
    StateCase c;
    // Without trees the base duration is 1; without default values the pose input holds.
    StateConstant* empty = c.build.State(31, {});
    empty->m_WriteDefaultValues = false;
    c.Evaluate(*empty);
    EXPECT_EQ(1.0f, c.memory.m_NextStateBaseDuration);
    EXPECT_EQ(1.0f, c.mixers[0].slots[1].weights[3]);
    EXPECT_EQ(1, c.mixers[0].slots[1].captures);
    EXPECT_EQ(1, c.machineOutput.m_PoseCaptureNeeded);
    EXPECT_EQ(kNoMessage, c.machineOutput.m_NextStateMessage); // no motion sets, no message

    // The same state settings, but with a clip in both motion sets. The pose weight and the
    // capture flag must drop back to 0, so evaluation has to write them in both cases and not just
    // when holding.
    StateConstant* playing = c.build.State(32, {c.build.Tree({c.build.Leaf(0)}), c.build.Tree({c.build.Leaf(0)})});
    playing->m_WriteDefaultValues = false;
    c.mixers[0].slots[1].weights[3] = 1.0f;
    c.Evaluate(*playing);
    EXPECT_EQ(0.0f, c.mixers[0].slots[1].weights[3]);
    EXPECT_EQ(0, c.machineOutput.m_PoseCaptureNeeded);
}

TEST(StateEvaluation, StartingAStateAssignsItsLeavesInTurnAndClearsTheRestButThePoseInput)
{
    memory::ChainedAllocator allocator(4096, kMemAnimation);
    Builder build(allocator);
    // The blend node is first and its children follow with clips 2, 0 and 1. Leaves take mixer
    // inputs in that order, not by clip number.
    StateConstant* state = build.State(
        40, {build.Tree({build.Blend1d(100, {1, 2, 3}, {0, 1, 2}), build.Leaf(2), build.Leaf(0), build.Leaf(1)})});
    StateMachineConstant machine;
    machine.m_StateConstantArray.Reset(build.Objects(machine.m_StateConstantCount, {state}));
    machine.m_MotionSetCount = 1;
    Mixer mixer(6);
    // 9 is a marker that no leaf uses. Inputs 0 to 2 must take the leaves, 3 and 4 must become -1,
    // and input 5, the pose input, must still show 9.
    mixer.slots[0].clips.assign(6, 9);
    StateMachineMixer* mixers[1] = {&mixer};
    StateMachineOutput output;
    output.m_StateMachineMixers = mixers;
    StateMachineMemory memory;
    memory.m_MotionSetCount = 1;
    StateMachineInput input;
    StartState(machine, input, output, memory, true);
    EXPECT_EQ((std::vector<int32_t>{2, 0, 1, -1, -1, 9}), mixer.slots[0].clips);
}
} // namespace
