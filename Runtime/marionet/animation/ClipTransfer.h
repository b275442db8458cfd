/*
 * Supplies the Transfer template bodies of StreamedClip, DenseClip, ConstantClip and Clip, each
 * naming its fields in stored order. Clip passes on its three curve stores and then the binding.
 * Being templates, the bodies must be visible wherever a transfer is instantiated.
 */
#pragma once
// The serialized forms of a clip's curve stores (the vectors and offset
// pointers of the blob transfers). Include where a clip is transferred.
#include "Runtime/marionet/BlobTransfer.h"
#include "Runtime/marionet/ValueArrayTransfer.h"
#include "Runtime/marionet/animation/Clip.h"

template <class TransferFunction> void marionet::animation::StreamedClip::Transfer(TransferFunction& transfer)
{
    // The length travels with the pointer in this one call, so dataSize has no line of its own;
    // the arrays of the other stores work alike.
    TransferOffsetPtr(data, "data", dataSize, transfer);
    transfer.Transfer(curveCount, "curveCount");
}

template <class TransferFunction> void marionet::animation::DenseClip::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_FrameCount, "m_FrameCount");
    transfer.Transfer(m_CurveCount, "m_CurveCount");
    transfer.Transfer(m_SampleRate, "m_SampleRate");
    transfer.Transfer(m_BeginTime, "m_BeginTime");
    TransferOffsetPtr(m_SampleArray, "m_SampleArray", m_SampleArraySize, transfer);
}

template <class TransferFunction> void marionet::animation::ConstantClip::Transfer(TransferFunction& transfer)
{
    TransferOffsetPtr(data, "data", dataSize, transfer);
}

template <class TransferFunction> void marionet::animation::Clip::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_StreamedClip, "m_StreamedClip");
    transfer.Transfer(m_DenseClip, "m_DenseClip");
    transfer.Transfer(m_ConstantClip, "m_ConstantClip");
    transfer.Transfer(m_Binding, "m_Binding");
}
