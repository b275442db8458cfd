/*
 * Carries blend-tree constants through a transfer function one field at a time, in an order the
 * stored data depends on. A tree transfers its node array, and a node in turn transfers its 1D, 2D
 * and direct blend data. Arrays go through TransferOffsetPtr together with the field that holds
 * their element count. The node also upgrades data of an older layout, after its current fields
 * have been transferred.
 */
#pragma once
// The serialized forms of blend-tree constants. Include where a controller
// constant is transferred.
#include "Runtime/Serialize/SerializeValueTypes.h"
#include "Runtime/marionet/BlobTransfer.h"
#include "Runtime/marionet/animation/BlendTree.h"

#include <type_traits>

template <class TransferFunction> void marionet::animation::Blend1dDataConstant::Transfer(TransferFunction& transfer)
{
    TransferOffsetPtr(m_ChildThresholdArray, "m_ChildThresholdArray", m_ChildThresholdCount, transfer);
}

template <class TransferFunction> void marionet::animation::MotionNeighborList::Transfer(TransferFunction& transfer)
{
    TransferOffsetPtr(m_NeighborArray, "m_NeighborArray", m_NeighborCount, transfer);
}

template <class TransferFunction> void marionet::animation::Blend2dDataConstant::Transfer(TransferFunction& transfer)
{
    TransferOffsetPtr(m_ChildPositionArray, "m_ChildPositionArray", m_ChildPositionCount, transfer);
    TransferOffsetPtr(m_ChildMagnitudeArray, "m_ChildMagnitudeArray", m_ChildMagnitudeCount, transfer);
    TransferOffsetPtr(m_ChildPairVectorArray, "m_ChildPairVectorArray", m_ChildPairVectorCount, transfer);
    TransferOffsetPtr(m_ChildPairAvgMagInvArray, "m_ChildPairAvgMagInvArray", m_ChildPairAvgMagInvCount, transfer);
    TransferOffsetPtr(m_ChildNeighborListArray, "m_ChildNeighborListArray", m_ChildNeighborListCount, transfer);
}

template <class TransferFunction>
void marionet::animation::BlendDirectDataConstant::Transfer(TransferFunction& transfer)
{
    TransferOffsetPtr(m_ChildBlendEventIDArray, "m_ChildBlendEventIDArray", m_ChildBlendEventIDCount, transfer);
    transfer.Transfer(m_NormalizedBlendValues, "m_NormalizedBlendValues");
    transfer.Align();
}

template <class TransferFunction> void marionet::animation::BlendTreeNodeConstant::Transfer(TransferFunction& transfer)
{
    // Set before the fields, because the old-version test at the end of this method depends on it.
    transfer.SetVersion(2);
    transfer.Transfer(m_BlendType, "m_BlendType");
    transfer.Transfer(m_BlendEventID, "m_BlendEventID");
    transfer.Transfer(m_BlendEventYID, "m_BlendEventYID");
    TransferOffsetPtr(m_ChildIndices, "m_ChildIndices", m_ChildCount, transfer);
    transfer.Transfer(m_Blend1dData, "m_Blend1dData");
    transfer.Transfer(m_Blend2dData, "m_Blend2dData");
    transfer.Transfer(m_BlendDirectData, "m_BlendDirectData");
    transfer.Transfer(m_ClipID, "m_ClipID");
    transfer.Transfer(m_Duration, "m_Duration");
    transfer.Transfer(m_CycleOffset, "m_CycleOffset");
    transfer.Transfer(m_Mirror, "m_Mirror");
    // Pads after the flag, so that what follows starts at the same place for reading and writing.
    transfer.Align();
    // The upgrade is compiled for this one reader, so other transfer types need not offer the
    // calls inside it.
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        // Version 1 kept the thresholds on the node itself.
        if (transfer.IsOldVersion(1))
        {
            // The field transfer above may already have set the pointer; allocate only when it is
            // null.
            if (m_Blend1dData.IsNull())
                m_Blend1dData.Reset(
                    blob_transfer_detail::AllocateObject<Blend1dDataConstant>(GetBlobAllocator(transfer)));
            // A failed allocation leaves the pointer null and the thresholds unread. Otherwise the
            // array found under its old name on the node lands in the nested 1D data.
            if (!m_Blend1dData.IsNull())
                TransferOffsetPtr(m_Blend1dData->m_ChildThresholdArray, "m_ChildThresholdArray",
                                  m_Blend1dData->m_ChildThresholdCount, transfer);
        }
    }
}

template <class TransferFunction> void marionet::animation::BlendTreeConstant::Transfer(TransferFunction& transfer)
{
    TransferOffsetPtr(m_NodeArray, "m_NodeArray", m_NodeCount, transfer);
}
