/*
 * Hands each member of a state-machine record, with its name, to a transfer object, so one
 * template body serves whatever kind of transfer it is instantiated with. Arrays go through
 * TransferOffsetPtr, which takes the pointer together with its count. The constants nest: a
 * machine holds states, any-state transitions and selectors, and these lead down to transitions
 * and their conditions. The names and the order of the calls belong to the stored format, so
 * changing them affects data already written. StateConstant alone carries a version and converts
 * older data once its own fields are in.
 */
#pragma once
// The serialized forms of state-machine constants and the memory image of a
// state machine's memory. Include where a controller constant is transferred.
#include "Runtime/marionet/BlobTransfer.h"
#include "Runtime/marionet/animation/BlendTreeTransfer.h"
#include "Runtime/marionet/statemachine/StateMachine.h"

#include <type_traits>

template <class TransferFunction> void marionet::statemachine::ConditionConstant::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_ConditionMode, "m_ConditionMode");
    transfer.Transfer(m_EventID, "m_EventID");
    transfer.Transfer(m_EventThreshold, "m_EventThreshold");
    transfer.Transfer(m_ExitTime, "m_ExitTime");
}

// The condition array and its count travel as one pair, so the count has no transfer line of its
// own. The same holds for the other arrays in these records.
template <class TransferFunction> void marionet::statemachine::TransitionConstant::Transfer(TransferFunction& transfer)
{
    TransferOffsetPtr(m_ConditionConstantArray, "m_ConditionConstantArray", m_ConditionConstantCount, transfer);
    transfer.Transfer(m_DestinationState, "m_DestinationState");
    transfer.Transfer(m_FullPathID, "m_FullPathID");
    transfer.Transfer(m_ID, "m_ID");
    transfer.Transfer(m_UserID, "m_UserID");
    transfer.Transfer(m_TransitionDuration, "m_TransitionDuration");
    transfer.Transfer(m_TransitionOffset, "m_TransitionOffset");
    transfer.Transfer(m_ExitTime, "m_ExitTime");
    transfer.Transfer(m_HasExitTime, "m_HasExitTime");
    transfer.Transfer(m_HasFixedDuration, "m_HasFixedDuration");
    // Closes the first run of flags, so that m_InterruptionSource starts at an aligned position.
    // Reader and writer must pad at the same place, or the fields after it shift.
    transfer.Align();
    transfer.Transfer(m_InterruptionSource, "m_InterruptionSource");
    transfer.Transfer(m_OrderedInterruption, "m_OrderedInterruption");
    transfer.Transfer(m_CanTransitionToSelf, "m_CanTransitionToSelf");
    transfer.Align();
}

// m_Destination is an encoded value: below kSelectorStateEncoding it is a state index, from there
// on it names a selector. It is stored as it is and decoded only by EvaluateSelectors.
template <class TransferFunction>
void marionet::statemachine::SelectorTransitionConstant::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Destination, "m_Destination");
    TransferOffsetPtr(m_ConditionConstantArray, "m_ConditionConstantArray", m_ConditionConstantCount, transfer);
}

template <class TransferFunction>
void marionet::statemachine::SelectorStateConstant::Transfer(TransferFunction& transfer)
{
    TransferOffsetPtr(m_TransitionConstantArray, "m_TransitionConstantArray", m_TransitionConstantCount, transfer);
    transfer.Transfer(m_FullPathID, "m_FullPathID");
    transfer.Transfer(m_IsEntry, "m_IsEntry");
    transfer.Align();
}

// Maps old clip IDs to indices: the ID at position l of m_IDArray stands for index m_IndexOffset +
// l. In these transfers only the conversion of older states reads such records.
template <class TransferFunction> void marionet::statemachine::LeafInfoConstant::Transfer(TransferFunction& transfer)
{
    TransferOffsetPtr(m_IDArray, "m_IDArray", m_IDCount, transfer);
    transfer.Transfer(m_IndexOffset, "m_IndexOffset");
}

template <class TransferFunction> void marionet::statemachine::StateConstant::Transfer(TransferFunction& transfer)
{
    // Has to be raised together with a new upgrade step below whenever the stored layout changes,
    // because the version checks compare the data's version with fixed numbers.
    transfer.SetVersion(3);
    TransferOffsetPtr(m_TransitionConstantArray, "m_TransitionConstantArray", m_TransitionConstantCount, transfer);
    TransferOffsetPtr(m_BlendTreeConstantIndexArray, "m_BlendTreeConstantIndexArray", m_BlendTreeConstantIndexCount,
                      transfer);
    // The trees must be in before the upgrade at the end runs, since that step rewrites the clip
    // IDs in their nodes.
    TransferOffsetPtr(m_BlendTreeConstantArray, "m_BlendTreeConstantArray", m_BlendTreeConstantCount, transfer);
    transfer.Transfer(m_NameID, "m_NameID");
    transfer.Transfer(m_PathID, "m_PathID");
    transfer.Transfer(m_FullPathID, "m_FullPathID");
    transfer.Transfer(m_TagID, "m_TagID");
    transfer.Transfer(m_SpeedParamID, "m_SpeedParamID");
    transfer.Transfer(m_MirrorParamID, "m_MirrorParamID");
    transfer.Transfer(m_CycleOffsetParamID, "m_CycleOffsetParamID");
    transfer.Transfer(m_TimeParamID, "m_TimeParamID");
    transfer.Transfer(m_Speed, "m_Speed");
    transfer.Transfer(m_CycleOffset, "m_CycleOffset");
    transfer.Transfer(m_IKOnFeet, "m_IKOnFeet");
    transfer.Transfer(m_WriteDefaultValues, "m_WriteDefaultValues");
    transfer.Transfer(m_Loop, "m_Loop");
    transfer.Transfer(m_Mirror, "m_Mirror");
    transfer.Align();
    // The version checks are compiled for SafeBinaryRead only. Instantiations with other transfers
    // contain none of this, so they take the fields exactly as transferred.
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        // The steps add up: data of version 1 passes both tests, so its cycle offset is zeroed and
        // its clip IDs are converted too. Version 2 data gets only the second step.
        if (transfer.IsVersionSmallerOrEqual(1))
            m_CycleOffset = 0.0f;
        if (transfer.IsVersionSmallerOrEqual(2))
            Transfer_Pre_5_2_BackwardsCompatibility(transfer);
    }
}

// Replaces the clip IDs in the blend tree nodes by clip indices, using a leaf table that is read
// into locals and not kept in the state. It relies on m_BlendTreeConstantArray and both counts
// having been transferred already.
template <class TransferFunction>
void marionet::statemachine::StateConstant::Transfer_Pre_5_2_BackwardsCompatibility(TransferFunction& transfer)
{
    uint32_t leafCount = 0;
    OffsetPtr<LeafInfoConstant> leaves;
    // The call fills leafCount as well as the pointer, and the loops below use it as their bound.
    // The name is that of the stored field, which has no member in StateConstant.
    TransferOffsetPtr(leaves, "m_LeafInfoArray", leafCount, transfer);
    for (uint32_t t = 0; t < m_BlendTreeConstantCount; ++t)
    {
        animation::BlendTreeConstant& tree = *m_BlendTreeConstantArray[t];
        for (uint32_t n = 0; n < tree.m_NodeCount; ++n)
        {
            animation::BlendTreeNodeConstant& node = *tree.m_NodeArray[n];
            // Kept apart because m_ClipID is overwritten inside the search; comparing against the
            // new index could match another ID. With IDs {70, 90} and an offset of 4, a node
            // holding 90 gets 4 + 1 = 5. An ID found in no leaf stays as it is.
            const uint32_t oldID = node.m_ClipID;
            for (uint32_t k = 0; k < leafCount; ++k)
                for (uint32_t l = 0; l < leaves[k].m_IDCount; ++l)
                    if (leaves[k].m_IDArray[l] == oldID)
                        node.m_ClipID = leaves[k].m_IndexOffset + l;
        }
    }
    // These states stored no index array: motion set i plays tree i.
    if (m_BlendTreeConstantIndexCount == 0 && m_BlendTreeConstantCount != 0)
    {
        // The wrapper is bound to the member array and its count, so resizing through it updates
        // both. Memory comes from the transfer's blob allocator, like the rest of the state.
        OffsetPtrArrayTransfer<int32_t> indices(m_BlendTreeConstantIndexArray, m_BlendTreeConstantIndexCount,
                                                GetBlobAllocator(transfer));
        // Must precede the loop, whose bound is the count that was zero until now. Three trees
        // give the indices 0, 1, 2.
        indices.resize(m_BlendTreeConstantCount);
        for (uint32_t i = 0; i < m_BlendTreeConstantIndexCount; ++i)
            m_BlendTreeConstantIndexArray[i] = int32_t(i);
    }
}

template <class TransferFunction>
void marionet::statemachine::StateMachineConstant::Transfer(TransferFunction& transfer)
{
    TransferOffsetPtr(m_StateConstantArray, "m_StateConstantArray", m_StateConstantCount, transfer);
    TransferOffsetPtr(m_AnyStateTransitionConstantArray, "m_AnyStateTransitionConstantArray",
                      m_AnyStateTransitionConstantCount, transfer);
    TransferOffsetPtr(m_SelectorStateConstantArray, "m_SelectorStateConstantArray", m_SelectorStateConstantCount,
                      transfer);
    transfer.Transfer(m_DefaultState, "m_DefaultState");
    transfer.Transfer(m_MotionSetCount, "m_MotionSetCount");
}

// The auto weights are sized by m_MotionSetCount, so that count is transferred here with the
// array. Mind the order of the groups: indices, durations and speed modifiers put exit before
// interrupted, while the previous times put interrupted before exit.
template <class TransferFunction> void marionet::statemachine::StateMachineMemory::Transfer(TransferFunction& transfer)
{
    TransferOffsetPtr(m_MotionSetAutoWeightArray, "m_MotionSetAutoWeightArray", m_MotionSetCount, transfer);
    transfer.Transfer(m_CurrentStateIndex, "m_CurrentStateIndex");
    transfer.Transfer(m_NextStateIndex, "m_NextStateIndex");
    transfer.Transfer(m_ExitStateIndex, "m_ExitStateIndex");
    transfer.Transfer(m_InterruptedStateIndex, "m_InterruptedStateIndex");
    transfer.Transfer(m_TransitionIndex, "m_TransitionIndex");
    transfer.Transfer(m_TransitionSourceStateIndex, "m_TransitionSourceStateIndex");
    transfer.Transfer(m_TransitionType, "m_TransitionType");
    transfer.Transfer(m_CurrentStatePreviousTime, "m_CurrentStatePreviousTime");
    transfer.Transfer(m_NextStatePreviousTime, "m_NextStatePreviousTime");
    transfer.Transfer(m_InterruptedStatePreviousTime, "m_InterruptedStatePreviousTime");
    transfer.Transfer(m_ExitStatePreviousTime, "m_ExitStatePreviousTime");
    transfer.Transfer(m_CurrentStateDuration, "m_CurrentStateDuration");
    transfer.Transfer(m_NextStateDuration, "m_NextStateDuration");
    transfer.Transfer(m_NextStateBaseDuration, "m_NextStateBaseDuration");
    transfer.Transfer(m_ExitStateDuration, "m_ExitStateDuration");
    transfer.Transfer(m_InterruptedStateDuration, "m_InterruptedStateDuration");
    transfer.Transfer(m_CurrentStateSpeedModifier, "m_CurrentStateSpeedModifier");
    transfer.Transfer(m_NextStateSpeedModifier, "m_NextStateSpeedModifier");
    transfer.Transfer(m_ExitStateSpeedModifier, "m_ExitStateSpeedModifier");
    transfer.Transfer(m_InterruptedStateSpeedModifier, "m_InterruptedStateSpeedModifier");
    transfer.Transfer(m_TransitionStartTime, "m_TransitionStartTime");
    transfer.Transfer(m_TransitionTime, "m_TransitionTime");
    transfer.Transfer(m_TransitionDuration, "m_TransitionDuration");
    transfer.Transfer(m_TransitionOffset, "m_TransitionOffset");
    transfer.Transfer(m_InInterruptedTransition, "m_InInterruptedTransition");
    transfer.Transfer(m_InTransition, "m_InTransition");
    transfer.Transfer(m_InDynamicTransition, "m_InDynamicTransition");
    transfer.Transfer(m_ActiveGotoState, "m_ActiveGotoState");
    transfer.Transfer(m_FixedTransition, "m_FixedTransition");
    transfer.Transfer(m_CleanAfterTransition, "m_CleanAfterTransition");
    transfer.Transfer(m_ResetPlayableGraph, "m_ResetPlayableGraph");
}
