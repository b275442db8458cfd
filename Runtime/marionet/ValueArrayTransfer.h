#pragma once
// The serialized form of a value layout: "m_ValueArray", a "vector" of
// "ValueConstant" records. Include in the .cpp that instantiates a transfer.
#include "Runtime/marionet/BlobTransfer.h"
#include "Runtime/marionet/ValueArray.h"

template <class TransferFunction> void marionet::ValueArrayConstant::Transfer(TransferFunction& transfer)
{
    TransferOffsetPtr(m_ValueArray, "m_ValueArray", m_Count, transfer);
}
