#pragma once
// The serialized forms of a value layout ("m_ValueArray", a "vector" of
// "ValueConstant" records) and of a value array. Include in the .cpp that
// instantiates a transfer.
#include "Runtime/marionet/BlobTransfer.h"
#include "Runtime/marionet/ValueArray.h"
#include "Runtime/marionet/math/SimdSerialize.h"

template <class TransferFunction> void marionet::ValueArrayConstant::Transfer(TransferFunction& transfer)
{
    TransferOffsetPtr(m_ValueArray, "m_ValueArray", m_Count, transfer);
}

template <class TransferFunction> void marionet::ValueArray::Transfer(TransferFunction& transfer)
{
    // A three-lane vector has the four-lane layout in memory.
    static_assert(sizeof(math::float3) == sizeof(math::float4) && alignof(math::float3) == alignof(math::float4));
    TransferOffsetPtr(reinterpret_cast<OffsetPtr<math::float3>&>(m_PositionValues), "m_PositionValues", m_PositionCount,
                      transfer);
    TransferOffsetPtr(m_QuaternionValues, "m_QuaternionValues", m_QuaternionCount, transfer);
    TransferOffsetPtr(reinterpret_cast<OffsetPtr<math::float3>&>(m_ScaleValues), "m_ScaleValues", m_ScaleCount,
                      transfer);
    TransferOffsetPtr(m_FloatValues, "m_FloatValues", m_FloatCount, transfer);
    TransferOffsetPtr(m_IntValues, "m_IntValues", m_IntCount, transfer);
    TransferOffsetPtr(m_BoolValues, "m_BoolValues", m_BoolCount, transfer);
    transfer.Align();
}
