/*
 * Walks a controller constant, its layers and a controller's memory field by field, handing each
 * value and its name to whatever transfer object is passed in. The traits describe the mask types
 * a layer holds, so that the layer body can pass its masks like ordinary fields. The call order is
 * the order in which a transfer meets the data, so moving, adding or dropping a call changes the
 * sequence for everything that uses these templates.
 */
#pragma once
// The serialized form of a controller constant and the memory image of a
// controller's memory. Include where a controller is transferred.
#include "Runtime/marionet/BlobTransfer.h"
#include "Runtime/marionet/ValueArrayTransfer.h"
#include "Runtime/marionet/animation/Controller.h"
#include "Runtime/marionet/statemachine/StateMachineTransfer.h"

// An explicit specialization has to be declared before anything instantiates the traits for this
// type, so it stands ahead of the layer transfer that passes m_BodyMask. The mask goes out as
// three separately named words, not as an array.
template <> struct SerializeTraits<marionet::human::HumanPoseMask> : SerializeTraitsBase<marionet::human::HumanPoseMask>
{
    static const char* GetTypeString() { return "HumanPoseMask"; }
    template <class TransferFunction>
    static void Transfer(marionet::human::HumanPoseMask& mask, TransferFunction& transfer)
    {
        transfer.Transfer(mask.word[0], "word0");
        transfer.Transfer(mask.word[1], "word1");
        transfer.Transfer(mask.word[2], "word2");
    }
};

template <>
struct SerializeTraits<marionet::skeleton::SkeletonMaskElement>
    : SerializeTraitsBase<marionet::skeleton::SkeletonMaskElement>
{
    static const char* GetTypeString() { return "SkeletonMaskElement"; }
    template <class TransferFunction>
    static void Transfer(marionet::skeleton::SkeletonMaskElement& element, TransferFunction& transfer)
    {
        transfer.Transfer(element.m_PathHash, "m_PathHash");
        transfer.Transfer(element.m_Weight, "m_Weight");
    }
};

template <>
struct SerializeTraits<marionet::skeleton::SkeletonMask> : SerializeTraitsBase<marionet::skeleton::SkeletonMask>
{
    static const char* GetTypeString() { return "SkeletonMask"; }
    template <class TransferFunction>
    static void Transfer(marionet::skeleton::SkeletonMask& mask, TransferFunction& transfer)
    {
        // m_Count has no call of its own; it goes along with the array it sizes, as the counts of
        // the controller's arrays do below.
        TransferOffsetPtr(mask.m_Data, "m_Data", mask.m_Count, transfer);
    }
};

template <class TransferFunction> void marionet::animation::LayerConstant::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_StateMachineIndex, "m_StateMachineIndex");
    transfer.Transfer(m_StateMachineMotionSetIndex, "m_StateMachineMotionSetIndex");
    transfer.Transfer(m_BodyMask, "m_BodyMask");
    transfer.Transfer(m_SkeletonMask, "m_SkeletonMask");
    transfer.Transfer(m_Binding, "m_Binding");
    // The name passed here contains the cast text and so differs from the member's name. It is
    // what the transfer is given for this field, so tidying the string changes the serialized
    // name.
    transfer.Transfer(m_LayerBlendingMode, "(int&)m_LayerBlendingMode");
    transfer.Transfer(m_DefaultWeight, "m_DefaultWeight");
    transfer.Transfer(m_IKPass, "m_IKPass");
    transfer.Transfer(m_SyncedLayerAffectsTiming, "m_SyncedLayerAffectsTiming");
    // The layer ends in two bools, so the position is aligned before whatever comes next.
    transfer.Align();
}

template <class TransferFunction> void marionet::animation::ControllerConstant::Transfer(TransferFunction& transfer)
{
    TransferOffsetPtr(m_LayerArray, "m_LayerArray", m_LayerCount, transfer);
    TransferOffsetPtr(m_StateMachineArray, "m_StateMachineArray", m_StateMachineCount, transfer);
    transfer.Transfer(m_Values, "m_Values");
    transfer.Transfer(m_DefaultValues, "m_DefaultValues");
    transfer.Align();
}

template <class TransferFunction> void marionet::animation::ControllerMemory::Transfer(TransferFunction& transfer)
{
    // The state machine array and the weight array have separate counts, since a layer refers to
    // its state machine by index and the two numbers need not match.
    TransferOffsetPtr(m_StateMachineMemory, "m_StateMachineMemory", m_StateMachineCount, transfer);
    TransferOffsetPtr(m_LayerWeights, "m_LayerWeights", m_LayerCount, transfer);
    transfer.Transfer(m_Values, "m_Values");
    transfer.Transfer(m_FirstEval, "m_FirstEval");
    transfer.Transfer(m_InPlayback, "m_InPlayback");
}
