/*
 * Calls the transition functions directly, without running state machine frames: single
 * conditions, one transition's exit time, whole transition lists, and the selectors that a
 * destination can lead through. Machine supplies the sample controller with its memory, workspace
 * and input, and tests set parameter values and memory fields before a call. A taken transition
 * writes its description to memory and the destination's start to the goto request, so the tests
 * read the result there. FakePlayer records the callbacks fired while selectors resolve and can
 * disable itself in the middle of that.
 */
#include "Runtime/marionet/Tests/ControllerTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace
{
using namespace controller_test_support;

struct FakePlayer : StateMachineBehaviourPlayer
{
    bool enabled = true, behaviours = true, multithreadable = false;
    // Lets a callback switch the sender off while the evaluation that fired it is still running,
    // the case in which resolution has to stop.
    bool disableOnFire = false;
    std::vector<uint32_t> fired; // (full path id, message) pairs
    bool IsSenderEnabled() const override { return enabled; }
    bool HasStateMachineBehaviour() const override { return behaviours; }
    bool IsMultithreadable() const override { return multithreadable; }
    void FireStateMachineBehaviour(uint32_t fullPathID, int32_t, uint32_t message) override
    {
        fired.push_back(fullPathID);
        fired.push_back(message);
        // Each call overwrites the flag both ways: false with disableOnFire, true without. A test
        // that sets enabled to false itself would lose that at the next callback.
        enabled = !disableOnFire;
    }
};

// The sample controller's parameters and records for its one state machine.
struct Machine
{
    // The members below build on each other and are initialised in declaration order: controller,
    // then its memory and workspace, then references into them. Moving one up would bind it to
    // something not yet created.
    memory::ChainedAllocator allocator{4096, kMemAnimation};
    Builder build{allocator};
    ControllerConstant* controller = build.SampleController();
    StateMachineConstant& constant = *controller->m_StateMachineArray[0];
    ControllerMemory* controllerMemory = CreateControllerMemory(controller, allocator);
    ControllerWorkspace* controllerWorkspace = CreateControllerWorkspace(controller, allocator);
    ValueArray& values = *controllerMemory->m_Values;
    StateMachineMemory& memory = *controllerMemory->m_StateMachineMemory[0];
    StateMachineWorkspace& workspace = *controllerWorkspace->m_StateMachineWorkspace[0];
    StateMachineOutput& output = *controllerWorkspace->m_StateMachineOutput[0];
    animation::GotoStateRequest request;
    FakePlayer player;
    StateMachineInput input;
    TransitionMemory transitionMemory;
    Machine()
    {
        workspace.m_TriggerResetArray = controllerWorkspace->m_ConsumedBoolValues;
        workspace.m_ValueArrayConstant = controller->m_Values.Get();
        input.m_Values = &values;
        input.m_GotoStateInfo = &request;
        input.m_BehaviourPlayer = &player;
        // EvaluateTransition gets no layout argument, so the parameter layout reaches it through
        // this record; without it, conditions could not find their values by id.
        transitionMemory.m_ValueArrayConstant = controller->m_Values.Get();
    }
    const ValueArrayConstant* Layout() const { return controller->m_Values.Get(); }
};

TEST(Transitions, ExitTimesAreCrossedOncePerLoopOrOnceAbove)
{
    struct Case
    {
        float exitTime, previous, now;
        bool fires;
        float overshoot;
    };
    // An exit time below 1 repeats every loop: 1.7 to 2.1 passes 1.75, so the overshoot is 2.1 -
    // 1.75 = 0.35. From 2.5 on the table it is one absolute point, so 3.4 to 3.6 does not fire.
    // The start of the step is excluded and its end included: 0.7 to 0.75 fires with no overshoot,
    // and 0.75 to 0.8 does not, so two steps meeting at 0.75 fire once.
    const Case cases[] = {
        {0.75f, 1.7f, 1.8f, true, 0.05f}, {0.75f, 1.7f, 2.1f, true, 0.35f}, {0.75f, 1.8f, 2.8f, true, 0.05f},
        {0.75f, 1.8f, 1.9f, false, 0.0f}, {0.75f, 0.7f, 0.75f, true, 0.0f}, {0.75f, 0.75f, 0.8f, false, 0.0f},
        {2.5f, 2.4f, 2.6f, true, 0.1f},   {2.5f, 3.4f, 3.6f, false, 0.0f},
    };
    Machine m;
    TransitionConstant transition;
    transition.m_HasExitTime = true;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.exitTime << " from " << c.previous << " to " << c.now);
        transition.m_ExitTime = c.exitTime;
        // The input takes the new time before the previous one, the reverse of the table's order.
        // Swapping them would make time appear to run backwards.
        TransitionInput input{&m.values, c.now, c.previous};
        TransitionOutput output;
        EvaluateTransition(transition, input, output, m.transitionMemory);
        EXPECT_EQ(c.fires, output.m_DoTransition);
        EXPECT_NEAR(c.overshoot, output.m_Overshoot, 1e-5f);
    }
    // Neither exit time nor conditions: never.
    TransitionConstant never;
    TransitionOutput output;
    EvaluateTransition(never, TransitionInput{&m.values, 1.0f, 0.0f}, output, m.transitionMemory);
    EXPECT_FALSE(output.m_DoTransition);
}

TEST(Transitions, ConditionsCompareByParameterType)
{
    struct Case
    {
        uint32_t mode, id;
        float threshold;
        bool holds;
    };
    Machine m;
    m.values.m_IntValues[0] = 3;      // Fish
    m.values.m_FloatValues[0] = 0.5f; // Speed
    m.values.m_BoolValues[1] = true;  // Reel
    // An integer is compared with the unrounded threshold: 3 is less than 3.5, which would fail if
    // 3.5 were cut to 3. Equality on the float Speed fails even at exactly 0.5. The bool Reel
    // passes mode 1 and fails mode 2, and a condition with an unknown mode or id does not hold.
    const Case cases[] = {
        {6, 104, 3.0f, true},  {3, 104, 2.5f, true},   {7, 104, 3.0f, false}, {4, 104, 3.5f, true},
        {6, 100, 0.5f, false}, // equality is for integers only
        {3, 100, 0.25f, true}, {4, 100, 0.25f, false}, {1, 102, 0.0f, true},  {2, 102, 0.0f, false},
        {1, 101, 0.0f, false}, {1, 103, 0.0f, true},   {3, 103, 0.0f, false}, // a comparison on a bool
        {5, 104, 3.0f, false}, {8, 104, 3.0f, false},  {1, 999, 0.0f, false}, // unknown mode or id
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " id " << c.id);
        ConditionConstant condition;
        condition.m_ConditionMode = c.mode;
        condition.m_EventID = c.id;
        condition.m_EventThreshold = c.threshold;
        EXPECT_EQ(c.holds, EvaluateCondition(condition, m.Layout(), m.values));
    }
}

TEST(Transitions, ATakenTransitionDescribesItselfAndHandsOverTheDestinationsStart)
{
    Machine m;
    m.values.m_BoolValues[0] = true; // the Cast trigger
    const StateConstant& idle = *m.constant.m_StateConstantArray[0];
    TransitionConstant& cast = *idle.m_TransitionConstantArray[0];
    cast.m_TransitionOffset = 0.2f;
    // Needed for the second half of the test, where an overshoot given as a fraction is turned
    // into seconds with this duration.
    m.memory.m_CurrentStateDuration = 2.0f;
    TransitionInput input{&m.values, 0.4f, 0.3f};
    TransitionOutput output;
    ASSERT_TRUE(EvaluateTransitions(idle.m_TransitionConstantArray, idle.m_TransitionConstantCount, input, output,
                                    m.transitionMemory, m.constant, m.input, m.output, m.memory, m.workspace, 0));
    EXPECT_TRUE(m.memory.m_InTransition);
    EXPECT_EQ(1u, m.memory.m_NextStateIndex);
    EXPECT_EQ(0, m.memory.m_TransitionIndex);
    EXPECT_EQ(0, m.memory.m_TransitionSourceStateIndex);
    EXPECT_EQ(0.25f, m.memory.m_TransitionDuration);
    EXPECT_FLOAT_EQ(0.4f, m.memory.m_TransitionStartTime); // no exit time: the owner's time
    EXPECT_EQ(1u, m.memory.m_TransitionType);
    // The function does not start the destination itself. It fills the goto request and raises
    // this flag, leaving the start to the code that reads the request.
    EXPECT_TRUE(m.memory.m_ActiveGotoState);
    EXPECT_EQ(0.2f, m.request.m_NormalizedTime);
    // A transition without exit time has no overshoot, so nothing is added to the normalized
    // offset.
    EXPECT_EQ(0.0f, m.request.m_FixedTime);
    EXPECT_EQ(kEnterMessage, m.output.m_NextStateMessage);
    // The trigger is flagged for the controller to reset, and still true meanwhile.
    EXPECT_EQ(1, m.controllerWorkspace->m_ConsumedBoolValues[0]);
    EXPECT_EQ(0, m.controllerWorkspace->m_ConsumedBoolValues[1]);
    EXPECT_TRUE(m.values.m_BoolValues[0]);

    // Back from Cast at its exit time 0.75, with an overshoot of 0.05 into a 2 s state.
    const StateConstant& castState = *m.constant.m_StateConstantArray[1];
    m.memory.m_InTransition = false;
    m.memory.m_CurrentStateIndex = 1;
    // The step from 0.7 to 0.8 passes 0.75 by 0.05, and 0.05 of the 2 s state is the 0.1 s
    // expected below.
    TransitionInput late{&m.values, 0.8f, 0.7f};
    ASSERT_TRUE(EvaluateTransitions(castState.m_TransitionConstantArray, castState.m_TransitionConstantCount, late,
                                    output, m.transitionMemory, m.constant, m.input, m.output, m.memory, m.workspace,
                                    1));
    EXPECT_NEAR(0.1f, m.request.m_FixedTime, 1e-5f);
    EXPECT_EQ(0.75f, m.memory.m_TransitionStartTime);
    // An infinite duration would make the overshoot in seconds infinite too, and with it the
    // destination's start time. The request has to get 0 instead.
    m.memory.m_CurrentStateDuration = std::numeric_limits<float>::infinity();
    ASSERT_TRUE(EvaluateTransitions(castState.m_TransitionConstantArray, castState.m_TransitionConstantCount, late,
                                    output, m.transitionMemory, m.constant, m.input, m.output, m.memory, m.workspace,
                                    1));
    EXPECT_EQ(0.0f, m.request.m_FixedTime);
}

TEST(Transitions, ATransitionBackToTheCurrentStateNeedsItsFlagOrARunningTransition)
{
    Machine m;
    const StateConstant& cast = *m.constant.m_StateConstantArray[1];
    TransitionConstant& back = *cast.m_TransitionConstantArray[0];
    // Cast's list is evaluated while the memory names Idle as current, which is where that
    // transition leads. The step passes the exit time, so the self-transition rule alone can
    // refuse it.
    m.memory.m_CurrentStateIndex = 0; // the transition's destination
    TransitionInput input{&m.values, 0.8f, 0.7f};
    TransitionOutput output;
    EXPECT_FALSE(EvaluateTransitions(cast.m_TransitionConstantArray, 1, input, output, m.transitionMemory, m.constant,
                                     m.input, m.output, m.memory, m.workspace, 1));
    EXPECT_FALSE(output.m_DoTransition);
    m.memory.m_InTransition = true;
    EXPECT_TRUE(EvaluateTransitions(cast.m_TransitionConstantArray, 1, input, output, m.transitionMemory, m.constant,
                                    m.input, m.output, m.memory, m.workspace, 1));
    // The call above took the transition. Clearing the flag again makes sure that the next one
    // passes because of m_CanTransitionToSelf and not because a transition is running.
    m.memory.m_InTransition = false;
    back.m_CanTransitionToSelf = true;
    EXPECT_TRUE(EvaluateTransitions(cast.m_TransitionConstantArray, 1, input, output, m.transitionMemory, m.constant,
                                    m.input, m.output, m.memory, m.workspace, 1));
}

TEST(Transitions, SelectorsResolveThroughTheirConditionsAndFireTheirCallbacks)
{
    Machine m;
    // Selector 0 (entry) goes to state 0 when Fish equals 3.
    m.values.m_IntValues[0] = 3;
    // Destination 30000 leads to selector 0, which is then resolved to a state; a plain state
    // index such as 1 comes back as it is.
    EXPECT_EQ(0u, EvaluateSelectors(m.constant, m.Layout(), m.values, 30000, m.input, m.memory, m.workspace));
    EXPECT_EQ(3u, m.memory.m_TransitionType); // 1 | entry
    EXPECT_EQ((std::vector<uint32_t>{77, kOnStateMachineEnter}), m.player.fired);
    EXPECT_EQ(1u, EvaluateSelectors(m.constant, m.Layout(), m.values, 1, m.input, m.memory, m.workspace));

    // An exit selector without a passing transition lands on state 0, and a
    // parallel controller fires nothing.
    SelectorStateConstant& selector = *m.constant.m_SelectorStateConstantArray[0];
    selector.m_IsEntry = false;
    // Points at state 1 so that the two outcomes differ: 0 can now come just from the fallback,
    // and 1 from the passing transition.
    selector.m_TransitionConstantArray[0]->m_Destination = 1;
    m.values.m_IntValues[0] = 4;
    m.player.multithreadable = true;
    m.player.fired.clear();
    // Put back to 1 so that the expected 5 reads as 1 plus the exit bit 4, where the entry case
    // gave 1 plus 2.
    m.memory.m_TransitionType = 1;
    EXPECT_EQ(0u, EvaluateSelectors(m.constant, m.Layout(), m.values, 30000, m.input, m.memory, m.workspace));
    EXPECT_EQ(5u, m.memory.m_TransitionType);
    EXPECT_TRUE(m.player.fired.empty());
    m.values.m_IntValues[0] = 3;
    EXPECT_EQ(1u, EvaluateSelectors(m.constant, m.Layout(), m.values, 30000, m.input, m.memory, m.workspace));

    // A selector leading back to itself ends on the first state instead of looping.
    selector.m_TransitionConstantArray[0]->m_Destination = 30000;
    EXPECT_EQ(0u, EvaluateSelectors(m.constant, m.Layout(), m.values, 30000, m.input, m.memory, m.workspace));

    // A callback that disables the animator ends resolution, and the list evaluation with it.
    m.player.multithreadable = false;
    m.player.disableOnFire = true;
    selector.m_TransitionConstantArray[0]->m_Destination = 1;
    EXPECT_EQ(0u, EvaluateSelectors(m.constant, m.Layout(), m.values, 30000, m.input, m.memory, m.workspace));
    // The callback above left the sender disabled. It has to be on again, so that the list
    // evaluation below is stopped by its own callback and not from the start.
    m.player.enabled = true;
    TransitionConstant& any = *m.constant.m_AnyStateTransitionConstantArray[0];
    any.m_HasExitTime = true;
    // 0.45 lies within the step from 0.4 to 0.5, so the transition passes on time and gets as far
    // as resolving its destination.
    any.m_ExitTime = 0.45f;
    TransitionInput input{&m.values, 0.5f, 0.4f};
    TransitionOutput output;
    EXPECT_FALSE(EvaluateTransitions(m.constant.m_AnyStateTransitionConstantArray, 1, input, output, m.transitionMemory,
                                     m.constant, m.input, m.output, m.memory, m.workspace, -1));
    // Shows that the callback did run, so the false result comes from the disabled sender and not
    // from a transition that failed to fire. The index below stays -1, so the transition is not
    // recorded as taken.
    EXPECT_FALSE(m.player.enabled);
    EXPECT_EQ(-1, m.memory.m_TransitionIndex);
}
} // namespace
