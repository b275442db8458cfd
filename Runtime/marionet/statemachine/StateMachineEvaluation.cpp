/*
 * Advances a state machine by one frame: it runs the current state, looks for a transition that
 * may start or interrupt the running one, runs the next state and sets the blend weights. What
 * must survive between frames lives in StateMachineMemory, while StateMachineOutput carries the
 * frame's messages and one mixer per motion set, each with a current and a next slot. When a
 * transition ends, memory switches to the next state at once, but the mixers are told only when
 * the following evaluation calls EndTransition. While a transition is interrupted, the current
 * slot holds a frozen pose and HasActiveChild reports it as filled.
 */
#include "Runtime/marionet/statemachine/StateMachine.h"

#include <cmath>
#include <limits>

namespace marionet
{
namespace statemachine
{
namespace
{
// Duration of a state whose speed is zero. Dividing a step by it gives 0, so progress measured
// against such a state stands still.
constexpr float kFrozenStateDuration = std::numeric_limits<float>::infinity();

// Null when there is no mixer array or the entry is empty, so callers test the result. The index
// is not checked here; callers keep it below m_MotionSetCount.
StateMachineMixer* MixerOf(const StateMachineOutput& output, uint32_t i)
{
    return output.m_StateMachineMixers != nullptr ? output.m_StateMachineMixers[i] : nullptr;
}

// Bundles what EvaluateState writes for one slot. The message is a pointer into output, so the
// slot must not outlive it, and the mixer count is 0 without an array so that nothing indexes a
// null pointer.
StateOutput SlotOutput(StateMachineOutput& output, const StateMachineMemory& memory, bool current)
{
    StateOutput slot;
    slot.m_Message = current ? &output.m_CurrentStateMessage : &output.m_NextStateMessage;
    slot.m_Mixers = output.m_StateMachineMixers;
    slot.m_MixerCount = output.m_StateMachineMixers != nullptr ? memory.m_MotionSetCount : 0;
    return slot;
}

void SetAutoWeights(const StateMachineOutput& output, StateMachineMemory& memory)
{
    for (uint32_t i = 0; i < memory.m_MotionSetCount; ++i)
        memory.m_MotionSetAutoWeightArray[i] = HasActiveChild(output, memory, i, true) ? 1.0f : 0.0f;
}

// The current state's step, with the auto weights SetAutoWeights would set right after it,
// counted by the mixers on their way instead of asked again.
void EvaluateCurrentState(const ValueArrayConstant* layout, const StateConstant& state, const StateMachineInput& input,
                          StateMachineOutput& output, StateMachineMemory& memory, StateWorkspace& workspace)
{
    StateOutput slot = SlotOutput(output, memory, true);
    // During an interruption HasActiveChild answers true without asking the mixers, so a count
    // made by them would disagree with it. SetAutoWeights then gives each motion set a weight of
    // 1.
    if (memory.m_InInterruptedTransition)
    {
        EvaluateState(layout, state, input, output, memory, slot, workspace, true, false);
        SetAutoWeights(output, memory);
        return;
    }
    float* weights = memory.m_MotionSetAutoWeightArray.Get();
    EvaluateState(layout, state, input, output, memory, slot, workspace, true, false, weights);
    // Without mixers no motion set has an active child.
    for (uint32_t i = slot.m_MixerCount; i < memory.m_MotionSetCount; ++i)
        weights[i] = 0.0f;
}

// Turns an out-of-range index into null, which callers use to skip the state.
const StateConstant* StateAt(const StateMachineConstant& constant, uint32_t index)
{
    return index < constant.m_StateConstantCount ? constant.m_StateConstantArray[index].Get() : nullptr;
}
} // namespace

// Tells whether a slot of one motion set has something to show. A missing mixer counts as empty,
// except for the current slot during an interruption, where the frozen pose stands in for a state.
bool HasActiveChild(const StateMachineOutput& output, const StateMachineMemory& memory, uint32_t motionSetIndex,
                    bool current)
{
    if (current && memory.m_InInterruptedTransition)
        return true;
    const StateMachineMixer* mixer = MixerOf(output, motionSetIndex);
    return mixer != nullptr && mixer->HasActiveStateInput(current);
}

// Closes the transition on the mixers and clears both flags. The interruption flag has to last
// until here, because the frozen pose stays in the current slot through the frame in which the
// transition ends.
void EndTransition(const StateMachineInput&, StateMachineOutput& output, StateMachineMemory& memory)
{
    for (uint32_t i = 0; i < memory.m_MotionSetCount; ++i)
        if (StateMachineMixer* mixer = MixerOf(output, i))
            mixer->EndTransition();
    memory.m_CleanAfterTransition = false;
    memory.m_InInterruptedTransition = false;
}

// Starts and evaluates the current state once without looking at transitions. An index outside the
// state array leaves everything as it was.
void SetStateMachineInInitialState(const StateMachineConstant& constant, const StateMachineInput& input,
                                   StateMachineOutput& output, StateMachineMemory& memory,
                                   StateMachineWorkspace& workspace)
{
    const StateConstant* state = StateAt(constant, memory.m_CurrentStateIndex);
    if (state == nullptr)
        return;
    StartState(constant, input, output, memory, true);
    EvaluateCurrentState(workspace.m_ValueArrayConstant, *state, input, output, memory, *workspace.m_StateWorkspace);
}

void EvaluateStateMachine(const StateMachineConstant& constant, const StateMachineInput& input,
                          StateMachineOutput& output, StateMachineMemory& memory, StateMachineWorkspace& workspace)
{
    // 1–3: a fresh frame.
    output.m_Interrupted = 0;
    if (constant.m_StateConstantCount == 0)
    {
        // With no states there is nothing to blend, so each motion set gets weight 0.
        for (uint32_t i = 0; i < memory.m_MotionSetCount; ++i)
            memory.m_MotionSetAutoWeightArray[i] = 0.0f;
        return;
    }
    output.m_TransitionEnded = 0;
    output.m_CurrentStateMessage = output.m_NextStateMessage = output.m_ExitStateMessage = kNoMessage;
    // Must come before the current state is looked at: the mixers still have the slots of the
    // finished transition, while memory already names the new current state.
    if (memory.m_CleanAfterTransition)
        EndTransition(input, output, memory);
    const StateConstant* current = StateAt(constant, memory.m_CurrentStateIndex);
    if (current == nullptr)
        return;
    const ValueArrayConstant* layout = workspace.m_ValueArrayConstant;
    StateWorkspace& stateWorkspace = *workspace.m_StateWorkspace;

    // 4–7: the current state.
    if (!HasActiveChild(output, memory, 0, true) || (memory.m_ResetPlayableGraph && !memory.m_InInterruptedTransition))
        StartState(constant, input, output, memory, true);
    // The current slot gets full weight by default; the weights are set again further down if a
    // transition is running.
    for (uint32_t i = 0; i < memory.m_MotionSetCount; ++i)
        if (StateMachineMixer* mixer = MixerOf(output, i))
            mixer->SetInputWeights(1.0f, 0.0f);
    // Taken before the state is evaluated, so that transitions can later be tested over the span
    // between this time and the new one.
    const float previousCurrentTime = memory.m_CurrentStatePreviousTime;
    if (memory.m_InInterruptedTransition)
    {
        // The current slot shows a frozen pose: only the duration follows the state's speed.
        const float speed = ComputeStateSpeed(layout, *current, input, memory, true);
        // The absolute value keeps the duration positive for backward play: a base duration of 2
        // at speed -0.5 gives 4. Zero speed takes the infinite duration instead of dividing by
        // zero.
        memory.m_CurrentStateDuration =
            speed != 0.0f ? memory.m_NextStateBaseDuration / std::fabs(speed) : kFrozenStateDuration;
        output.m_CurrentStateMessage = kUpdateMessage;
    }
    else
        EvaluateCurrentState(layout, *current, input, output, memory, stateWorkspace);

    // 8–9.
    const bool wasInTransition = memory.m_InTransition;
    // Saves the state being blended in before a goto or a new transition can overwrite the
    // m_NextState fields.
    if (wasInTransition)
    {
        memory.m_InterruptedStateIndex = memory.m_NextStateIndex;
        memory.m_InterruptedStatePreviousTime = memory.m_NextStatePreviousTime;
        memory.m_InterruptedStateDuration = memory.m_NextStateDuration;
        memory.m_InterruptedStateSpeedModifier = memory.m_NextStateSpeedModifier;
    }
    // Only the interrupted case needs this, since EvaluateCurrentState has already set the weights
    // otherwise.
    if (memory.m_InInterruptedTransition)
        SetAutoWeights(output, memory);

    // 10: a goto request whose state resolves starts a dynamic transition.
    bool gotoStarted = false;
    animation::GotoStateRequest* request = input.m_GotoStateInfo;
    if (memory.m_ActiveGotoState && request != nullptr && request->m_StateID != 0)
    {
        const int32_t target = GetStateIndex(constant, request->m_StateID);
        // A state ID that does not resolve leaves m_ActiveGotoState set, so the request is tried
        // again at the next evaluation.
        if (target >= 0)
        {
            memory.m_ActiveGotoState = false;
            memory.m_InTransition = true;
            memory.m_InDynamicTransition = true;
            memory.m_NextStateIndex = uint32_t(target);
            // An index and source of -1 mark a transition that belongs to no list.
            memory.m_TransitionIndex = -1;
            memory.m_TransitionSourceStateIndex = -1;
            memory.m_TransitionDuration = request->m_TransitionDuration;
            memory.m_TransitionOffset = request->m_NormalizedTime;
            memory.m_TransitionTime = request->m_TransitionTime;
            memory.m_FixedTransition = request->m_FixedTransitionDuration;
            memory.m_TransitionStartTime = memory.m_CurrentStatePreviousTime;
            memory.m_NextStatePreviousTime = request->m_NormalizedTime;
            output.m_Interrupted = wasInTransition ? 1 : 0;
            output.m_NextStateMessage = kEnterMessage;
            gotoStarted = true;
        }
    }

    // 11–13: the transition lists the running transition allows.
    if (input.m_BehaviourPlayer == nullptr)
        return;
    const TransitionConstant* running = GetTransitionConstant(constant, memory);
    // Pass 0 is the any-state list. With nothing running, or with a single interruption source,
    // one more list follows; the two "then" sources add both state lists, and any other value
    // allows no interruption at all.
    uint32_t passes = 2;
    if (running != nullptr)
        switch (running->m_InterruptionSource)
        {
        case kInterruptionSource:
        case kInterruptionDestination:
            passes = 2;
            break;
        case kInterruptionSourceThenDestination:
        case kInterruptionDestinationThenSource:
            passes = 3;
            break;
        default:
            passes = 0;
            break;
        }
    // Finds whose list the running transition came from: -1 means any state, an index equal to the
    // current state's means that state, and the rest belong to another state. ownPass is the pass
    // in which that list comes up.
    const int32_t ownKind = memory.m_TransitionSourceStateIndex == -1 ? kTransitionSourceAnyState
                            : uint32_t(memory.m_TransitionSourceStateIndex) == memory.m_CurrentStateIndex
                                ? kTransitionSourceCurrentState
                                : kTransitionSourceOtherState;
    const int32_t ownPass = running != nullptr ? GetTransitionSourceIndex(running->m_InterruptionSource, ownKind) : 0;
    const float step = input.m_DeltaTime * input.m_Speed;

    TransitionMemory transitionMemory;
    transitionMemory.m_ValueArrayConstant = layout;
    transitionMemory.m_InTransition = memory.m_InTransition;
    TransitionOutput transitionOutput;
    bool evaluatedAny = false;
    bool takenInLastPass = false;
    bool started = false;
    // A running dynamic transition is not interrupted by listed transitions, only by another goto.
    // The gotoStarted test also keeps the loop from overwriting the m_Interrupted value the goto
    // has set. The first transition taken ends the search.
    for (uint32_t pass = 0; pass < passes && !memory.m_InDynamicTransition && !gotoStarted && !started; ++pass)
    {
        // Which list: 0 any state, 1 the current state's, 2 the next state's.
        int32_t list = pass == 0 ? 0 : 1;
        if (running != nullptr && pass > 0)
        {
            const int32_t source = running->m_InterruptionSource;
            if (source == kInterruptionDestination || (source == kInterruptionDestinationThenSource && pass == 1) ||
                (source == kInterruptionSourceThenDestination && pass == 2))
                list = 2;
        }
        const StateConstant* owner = list == 2 ? StateAt(constant, memory.m_NextStateIndex) : current;
        const OffsetPtr<OffsetPtr<TransitionConstant>>& transitions =
            list == 0 ? constant.m_AnyStateTransitionConstantArray : owner->m_TransitionConstantArray;
        uint32_t count = list == 0          ? constant.m_AnyStateTransitionConstantCount
                         : owner != nullptr ? owner->m_TransitionConstantCount
                                            : 0;
        // Ordered interruption: only transitions above the running one in its own list.
        if (running != nullptr && wasInTransition && running->m_OrderedInterruption && ownPass >= 0)
        {
            // Lists after the running transition's own are dropped, and its own list is cut at its
            // index: with index 3 of 5, only transitions 0, 1 and 2 can interrupt. Earlier passes
            // keep their full lists.
            if (int32_t(pass) > ownPass)
                count = 0;
            else if (int32_t(pass) == ownPass && ownKind != kTransitionSourceOtherState &&
                     uint32_t(memory.m_TransitionIndex) < count)
                count = uint32_t(memory.m_TransitionIndex);
        }
        TransitionInput transitionInput;
        transitionInput.m_Values = input.m_Values;
        int32_t ownerIndex = -1;
        if (list == 2)
        {
            transitionInput.m_CurrentTime = memory.m_NextStatePreviousTime;
            // The next state has not been evaluated yet this frame, so its earlier time is worked
            // back from the step. With time 0.5, step 0.1 and duration 2, the span is 0.45 to 0.5.
            transitionInput.m_PreviousTime = memory.m_NextStatePreviousTime - step / memory.m_NextStateDuration;
            ownerIndex = int32_t(memory.m_NextStateIndex);
        }
        else
        {
            transitionInput.m_CurrentTime = memory.m_CurrentStatePreviousTime;
            transitionInput.m_PreviousTime = previousCurrentTime;
            ownerIndex = list == 1 ? int32_t(memory.m_CurrentStateIndex) : -1;
        }
        if (count == 0 || input.m_Values == nullptr)
        {
            output.m_Interrupted = 0;
            takenInLastPass = false;
            continue;
        }
        evaluatedAny = true;
        started = EvaluateTransitions(transitions, count, transitionInput, transitionOutput, transitionMemory, constant,
                                      input, output, memory, workspace, ownerIndex);
        // Evaluating transitions can end with the machine disabled; the frame then stops before
        // poses, weights or states are touched again.
        if (IsDisabled(input))
            return;
        takenInLastPass = started;
        output.m_Interrupted = wasInTransition && started ? 1 : 0;
    }

    // 14: an interrupted transition freezes the blended pose in the current slot.
    if (output.m_Interrupted)
    {
        output.m_ExitStateMessage = kExitMessage;
        if (!memory.m_InInterruptedTransition)
        {
            // The mixers are asked before m_InInterruptedTransition is set, because from then on
            // HasActiveChild returns true for the current slot and an empty slot could no longer
            // be told apart.
            for (uint32_t i = 0; i < memory.m_MotionSetCount; ++i)
                if (StateMachineMixer* mixer = MixerOf(output, i))
                    mixer->StartInterruptedTransition(output.m_IKOnFeet != 0, !HasActiveChild(output, memory, i, true));
            memory.m_InInterruptedTransition = true;
        }
        // Also runs when an already interrupted transition is interrupted again, so the frozen
        // pose is captured anew while the mixers are not started a second time.
        for (uint32_t i = 0; i < memory.m_MotionSetCount; ++i)
            if (StateMachineMixer* mixer = MixerOf(output, i))
                mixer->RequestInterruptedPoseCapture();
    }
    if (!memory.m_InTransition)
        return;

    // 16–18: the next state and the transition's progress.
    if (started || gotoStarted || memory.m_ResetPlayableGraph)
        StartState(constant, input, output, memory, false);
    // Fixed transitions measure progress in time, others in fractions of the current state. With
    // step 0.1, state duration 2 and transition duration 0.25, a fixed one advances by 0.1 / 0.25
    // = 0.4 and a relative one by 0.05 / 0.25 = 0.2.
    const bool fixed = memory.m_FixedTransition || (running != nullptr && running->m_HasFixedDuration);
    const float divisor = fixed || memory.m_CurrentStateDuration == 0.0f ? 1.0f : memory.m_CurrentStateDuration;
    // A transition taken this frame does not also get the whole step; it moves only by the
    // overshoot from EvaluateTransitions.
    const float elapsed = takenInLastPass ? 0.0f : step / divisor;
    const float overshoot = evaluatedAny ? transitionOutput.m_Overshoot : 0.0f;
    // The overshoot is scaled by the state's duration for fixed transitions. Infinity is left out
    // because 0 times infinity would be NaN and spoil the transition time.
    const float scale = fixed && !std::isinf(memory.m_CurrentStateDuration) ? memory.m_CurrentStateDuration : 1.0f;
    // Adding 1 completes a transition of zero length in this frame and avoids a division by zero.
    if (memory.m_TransitionDuration == 0.0f)
        memory.m_TransitionTime += 1.0f;
    else
        memory.m_TransitionTime += (elapsed + overshoot * scale) / memory.m_TransitionDuration;
    if (const StateConstant* next = StateAt(constant, memory.m_NextStateIndex))
    {
        StateOutput slot = SlotOutput(output, memory, false);
        EvaluateState(layout, *next, input, output, memory, slot, stateWorkspace, false, gotoStarted);
    }

    // 19: weights between the slots and of the motion sets.
    const float p = memory.m_TransitionTime < 0.0f   ? 0.0f
                    : memory.m_TransitionTime > 1.0f ? 1.0f
                                                     : memory.m_TransitionTime;
    for (uint32_t i = 0; i < memory.m_MotionSetCount; ++i)
    {
        StateMachineMixer* mixer = MixerOf(output, i);
        const bool nextChildren = HasActiveChild(output, memory, i, false);
        // The interruption flag overrules HasActiveChild, which would report the current slot as
        // filled during any interruption.
        const bool currentChildren =
            !(mixer != nullptr && mixer->GetInterruptionFlag()) && HasActiveChild(output, memory, i, true);
        float first = 1.0f - p, second = p;
        // If only one slot has content, it gets full slot weight and the fade moves to the motion
        // set: at p = 0.25, a set with only a next state gets slots 0 and 1 and auto weight 0.25,
        // and one with only a current state gets auto weight 0.75. With both filled, the slots get
        // 0.75 and 0.25 and the auto weight stays as set earlier in the frame.
        if (nextChildren && !currentChildren)
        {
            memory.m_MotionSetAutoWeightArray[i] = p;
            first = 0.0f, second = 1.0f;
        }
        else if (!nextChildren && currentChildren)
        {
            memory.m_MotionSetAutoWeightArray[i] = 1.0f - p;
            first = 1.0f, second = 0.0f;
        }
        else if (!nextChildren && !currentChildren)
            memory.m_MotionSetAutoWeightArray[i] = 0.0f;
        if (mixer != nullptr)
            mixer->SetInputWeights(first, second);
    }

    // 20: the end of the transition.
    if (memory.m_TransitionTime >= 1.0f)
    {
        output.m_TransitionEnded = 1;
        // The order matters: the exit fields take the current state before the current fields take
        // the next one.
        memory.m_ExitStatePreviousTime = memory.m_CurrentStatePreviousTime;
        memory.m_ExitStateIndex = memory.m_CurrentStateIndex;
        memory.m_ExitStateDuration = memory.m_CurrentStateDuration;
        memory.m_ExitStateSpeedModifier = memory.m_CurrentStateSpeedModifier;
        output.m_CurrentStateMessage = kExitMessage;
        memory.m_InTransition = false;
        memory.m_InDynamicTransition = false;
        memory.m_TransitionTime = 0.0f;
        memory.m_TransitionOffset = 0.0f;
        memory.m_TransitionIndex = -1;
        memory.m_TransitionSourceStateIndex = -1;
        memory.m_CurrentStateIndex = memory.m_NextStateIndex;
        memory.m_CurrentStatePreviousTime = memory.m_NextStatePreviousTime;
        memory.m_CurrentStateDuration = memory.m_NextStateDuration;
        memory.m_CurrentStateSpeedModifier = memory.m_NextStateSpeedModifier;
        // Leaves the mixers with the weights just set for this frame; EndTransition runs at the
        // start of the next evaluation.
        memory.m_CleanAfterTransition = true;
    }
}
} // namespace statemachine
} // namespace marionet
