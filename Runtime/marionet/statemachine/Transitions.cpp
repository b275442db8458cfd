/*
 * Decides whether a state machine starts a transition and which state it leads to.
 * EvaluateTransitions tries a list in order; EvaluateTransition checks exit time and conditions
 * for each entry, and the first that passes and is not a barred self-transition wins.
 * EvaluateSelectors then follows its destination through selectors to a plain state index.
 * Parameter values are only read: triggers that were used are marked in the workspace, and the
 * started transition is recorded in the state machine's memory. Script callbacks fired on the way
 * can disable the sender, so that is asked again after them.
 */
#include "Runtime/marionet/statemachine/StateMachine.h"

#include <cmath>

namespace marionet
{
namespace statemachine
{
namespace
{
// The result points into the layout and is null for an unknown ID, which callers must test.
const ValueConstant* FindParameter(const ValueArrayConstant* layout, uint32_t id)
{
    const int32_t index = FindValueIndex(layout, id);
    return index >= 0 ? &layout->m_ValueArray[index] : nullptr;
}

// All conditions must hold, and the first failure ends the check. An empty list holds, so a
// selector transition without conditions passes unconditionally.
bool ConditionsHold(const OffsetPtr<OffsetPtr<ConditionConstant>>& conditions, uint32_t count,
                    const ValueArrayConstant* layout, const ValueArray& values)
{
    for (uint32_t i = 0; i < count; ++i)
        if (!EvaluateCondition(*conditions[i], layout, values))
            return false;
    return true;
}
} // namespace

// Yields false, not an error, for an unknown parameter, an index outside the value array or a mode
// that does not fit the parameter's type.
bool EvaluateCondition(const ConditionConstant& condition, const ValueArrayConstant* layout, const ValueArray& values)
{
    const ValueConstant* parameter = FindParameter(layout, condition.m_EventID);
    if (parameter == nullptr)
        return false;
    // m_Index is the slot within the array of the parameter's own type, not its position in the
    // layout. That is why each case checks it against a different count.
    const uint32_t index = parameter->m_Index;
    const float threshold = condition.m_EventThreshold;
    switch (parameter->m_Type)
    {
    // Triggers live in the bool array and are tested like bools; they differ only in being marked
    // for reset once a transition uses them.
    case kBoolType:
    case kTriggerType:
    {
        if (index >= values.m_BoolCount)
            return false;
        const bool value = values.m_BoolValues[index];
        return condition.m_ConditionMode == kConditionModeIf      ? value
               : condition.m_ConditionMode == kConditionModeIfNot ? !value
                                                                  : false;
    }
    // Floats know only greater and less, both strict, so a value equal to the threshold satisfies
    // neither.
    case kFloatType:
    {
        if (index >= values.m_FloatCount)
            return false;
        const float value = values.m_FloatValues[index];
        return condition.m_ConditionMode == kConditionModeGreater ? value > threshold
               : condition.m_ConditionMode == kConditionModeLess  ? value < threshold
                                                                  : false;
    }
    case kInt32Type:
    {
        if (index >= values.m_IntCount)
            return false;
        // Compared as float because the threshold is one. Whole numbers are exact up to 2^24;
        // beyond that neighbouring values can round to the same float.
        const float value = float(values.m_IntValues[index]);
        switch (condition.m_ConditionMode)
        {
        case kConditionModeGreater:
            return value > threshold;
        case kConditionModeLess:
            return value < threshold;
        case kConditionModeEquals:
            return value == threshold;
        case kConditionModeNotEqual:
            return value != threshold;
        default:
            return false;
        }
    }
    default:
        return false;
    }
}

// Writes only to output and leaves the memory alone, so testing a transition that is not taken has
// no lasting effect. Times are counted in loops of the owner state: 2.25 is a quarter into the
// third loop.
void EvaluateTransition(const TransitionConstant& transition, const TransitionInput& input, TransitionOutput& output,
                        const TransitionMemory& memory)
{
    // A transition with neither exit time nor conditions can never fire; this line already gives
    // it false.
    output.m_DoTransition = transition.m_ConditionConstantCount > 0;
    output.m_Overshoot = 0.0f;
    if (transition.m_HasExitTime)
    {
        output.m_DoTransition = false;
        const float e = transition.m_ExitTime;
        const float now = input.m_CurrentTime;
        const float previous = input.m_PreviousTime;
        bool crossed = false;
        if (e <= 1.0f)
        {
            // Once per loop cycle of the owner.
            const float previousLoop = std::trunc(previous);
            // The exit point must lie after the previous time and at or before the current one, so
            // a step ending exactly on it does not count it again next time. From 1.9 to 2.1 with
            // exit time 0.95, the first test sees 0.9 < 0.95 <= 1.1 and overshoots by 0.15. With
            // exit time 0.05 only the second test, measured from loop 2, matches: -0.1 < 0.05 <=
            // 0.1, overshooting by 0.05.
            const float currentLoop = std::trunc(now);
            if (previous - previousLoop < e && e <= now - previousLoop)
            {
                crossed = true;
                output.m_Overshoot = (now - previousLoop) - e;
            }
            else if (previousLoop != currentLoop && previous - currentLoop < e && e <= now - currentLoop)
            {
                crossed = true;
                output.m_Overshoot = (now - currentLoop) - e;
            }
        }
        else if (previous < e && e <= now)
        {
            // Above 1 the exit time is not repeated per loop but compared with the total time: 2.5
            // is crossed once, for instance between 2.4 and 2.6.
            crossed = true;
            output.m_Overshoot = now - e;
        }
        if (!crossed)
            return;
        output.m_DoTransition = true;
    }
    else if (transition.m_ConditionConstantCount == 0)
        return;
    // Conditions come on top of the exit time. Without any, the loop does not run and the crossing
    // alone decides.
    for (uint32_t i = 0; i < transition.m_ConditionConstantCount && output.m_DoTransition; ++i)
        output.m_DoTransition =
            EvaluateCondition(*transition.m_ConditionConstantArray[i], memory.m_ValueArrayConstant, *input.m_Values);
}

// A missing behaviour player counts as enabled.
bool IsDisabled(const StateMachineInput& input)
{
    return input.m_BehaviourPlayer != nullptr && !input.m_BehaviourPlayer->IsSenderEnabled();
}

// Only marks the triggers; their values stay set, so later conditions in the same evaluation still
// see them. Conditions that require a trigger to be unset use up nothing, and without a reset
// array the call does nothing.
void ResetTriggerConditions(const OffsetPtr<OffsetPtr<ConditionConstant>>& conditions, uint32_t count,
                            const ValueArrayConstant* layout, StateMachineWorkspace& workspace)
{
    if (workspace.m_TriggerResetArray == nullptr)
        return;
    for (uint32_t i = 0; i < count; ++i)
    {
        const ConditionConstant& condition = *conditions[i];
        if (condition.m_ConditionMode != kConditionModeIf)
            continue;
        const ValueConstant* parameter = FindParameter(layout, condition.m_EventID);
        if (parameter != nullptr && parameter->m_Type == kTriggerType)
            workspace.m_TriggerResetArray[parameter->m_Index] = 1;
    }
}

bool EvaluateSelectorTransition(const SelectorTransitionConstant& transition, const ValueArrayConstant* layout,
                                const ValueArray& values)
{
    return ConditionsHold(transition.m_ConditionConstantArray, transition.m_ConditionConstantCount, layout, values);
}

// Returns a state index, with 0 as the fallback when the destination is missing or out of range,
// no selector transition passes or the sender is disabled. The result does not tell a fallback
// from a real first state, so the caller checks for the disabled case itself.
uint32_t EvaluateSelectors(const StateMachineConstant& constant, const ValueArrayConstant* layout,
                           const ValueArray& values, uint32_t destination, const StateMachineInput& input,
                           StateMachineMemory& memory, StateMachineWorkspace& workspace)
{
    // Selectors that lead back into each other would never end: a chain longer
    // than the selectors lands on the first state.
    for (uint32_t steps = 0; steps <= constant.m_SelectorStateConstantCount; ++steps)
    {
        if (IsDisabled(input) || destination == kNoDestination)
            return 0;
        if (destination < kSelectorStateEncoding)
            return destination;
        const uint32_t index = destination - kSelectorStateEncoding;
        if (index >= constant.m_SelectorStateConstantCount)
            return 0;
        const SelectorStateConstant& selector = *constant.m_SelectorStateConstantArray[index];
        // Adds to the bits set by the caller: 2 for passing an entry, 4 for an exit. A transition
        // of type 1 that goes through an exit and then an entry ends as 7.
        memory.m_TransitionType |= selector.m_IsEntry ? 2u : 4u;
        if (StateMachineBehaviourPlayer* player = input.m_BehaviourPlayer)
        {
            if (player->HasStateMachineBehaviour() && !player->IsMultithreadable())
                player->FireStateMachineBehaviour(selector.m_FullPathID, input.m_LayerIndex,
                                                  selector.m_IsEntry ? kOnStateMachineEnter : kOnStateMachineExit);
            // The callback just fired may have disabled the sender. Stopping here keeps the
            // selector's transitions from being evaluated and their triggers from being marked.
            if (!player->IsSenderEnabled())
                return 0;
        }
        bool passed = false;
        for (uint32_t i = 0; i < selector.m_TransitionConstantCount && !passed; ++i)
        {
            const SelectorTransitionConstant& transition = *selector.m_TransitionConstantArray[i];
            if (EvaluateSelectorTransition(transition, layout, values))
            {
                ResetTriggerConditions(transition.m_ConditionConstantArray, transition.m_ConditionConstantCount, layout,
                                       workspace);
                // Replaces the encoded destination; the next round of the outer loop returns it if
                // it is a state or enters the next selector. Later transitions of this selector
                // are not tried.
                destination = transition.m_Destination;
                passed = true;
            }
        }
        if (!passed)
            return 0;
    }
    // Reached only when the rounds run out. Three selectors allow four rounds: one for each
    // selector and one to return the state behind the last.
    return 0;
}

// On true the memory describes the new transition, with owner recorded as its source. False means
// that none qualified or that a callback disabled the sender.
bool EvaluateTransitions(const OffsetPtr<OffsetPtr<TransitionConstant>>& transitions, uint32_t count,
                         const TransitionInput& input, TransitionOutput& output, TransitionMemory& transitionMemory,
                         const StateMachineConstant& constant, const StateMachineInput& machineInput,
                         StateMachineOutput& machineOutput, StateMachineMemory& memory,
                         StateMachineWorkspace& workspace, int32_t owner)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        const TransitionConstant& transition = *transitions[i];
        EvaluateTransition(transition, input, output, transitionMemory);
        if (!output.m_DoTransition)
            continue;
        // Outside a transition, an entry back to the current state is passed over unless it allows
        // that. This comes before the triggers are marked, so a skipped entry uses none up. The
        // destination is compared before selectors are resolved.
        if (!transition.m_CanTransitionToSelf && !memory.m_InTransition &&
            transition.m_DestinationState == memory.m_CurrentStateIndex)
        {
            output.m_DoTransition = false;
            continue;
        }
        ResetTriggerConditions(transition.m_ConditionConstantArray, transition.m_ConditionConstantCount,
                               transitionMemory.m_ValueArrayConstant, workspace);
        memory.m_InTransition = true;
        transitionMemory.m_InTransition = true;
        // Assigned, not added, to drop the bits of an earlier transition. It must come before
        // EvaluateSelectors, which adds its own.
        memory.m_TransitionType = 1;
        memory.m_NextStateIndex = EvaluateSelectors(constant, transitionMemory.m_ValueArrayConstant, *input.m_Values,
                                                    transition.m_DestinationState, machineInput, memory, workspace);
        if (IsDisabled(machineInput))
            return false;
        memory.m_TransitionIndex = int32_t(i);
        memory.m_TransitionSourceStateIndex = owner;
        memory.m_TransitionTime = 0.0f;
        memory.m_TransitionDuration = transition.m_TransitionDuration;
        memory.m_TransitionOffset = transition.m_TransitionOffset;
        // With an exit time the start is the nominal exit point, not the moment the step noticed
        // it; the difference is carried by the overshoot.
        memory.m_TransitionStartTime = transition.m_HasExitTime ? transition.m_ExitTime : input.m_CurrentTime;
        memory.m_FixedTransition = transition.m_HasFixedDuration;
        // The destination's start time goes through the layer's request record.
        if (animation::GotoStateRequest* request = machineInput.m_GotoStateInfo)
        {
            request->m_StateID = 0;
            request->m_NormalizedTime = transition.m_TransitionOffset;
            // The overshoot is a fraction of a loop, so multiplying by the state's duration gives
            // time: 0.1 of a state lasting 2 is 0.2. An infinite duration is excluded because zero
            // times infinity is not a number.
            request->m_FixedTime =
                std::isinf(memory.m_CurrentStateDuration) ? 0.0f : output.m_Overshoot * memory.m_CurrentStateDuration;
            memory.m_ActiveGotoState = true;
        }
        machineOutput.m_NextStateMessage = kEnterMessage;
        return true;
    }
    return false;
}
} // namespace statemachine
} // namespace marionet
