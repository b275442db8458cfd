#pragma once
// Serialized forms of the animation core's vectors and transforms:
//
//   transfer.Transfer(m_Position, "m_Position");   // "float3": x, y, z (12 bytes in a stream)
//   transfer.Transfer(m_Rotation, "m_Rotation");   // "float4": x, y, z, w
//   transfer.Transfer(m_X, "m_X");                 // "xform": t, q, s (trsX's own Transfer)
//
// A float3 read from a stream keeps the 0 of its fourth lane. The vector nodes
// carry kTransferSmallValueTypeMask in generated type trees.
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/SerializeTraits.h"
#include "Runtime/Serialize/BlobOffsetPtr.h"
#include "Runtime/marionet/math/Transform.h"

template <> struct SerializeTraits<math::float4> : SerializeTraitsBase<math::float4>
{
    // Four floats in memory order: read as one block by the exact-layout reader.
    static constexpr bool kIsPlainFloats = true;
    static constexpr uint32_t kNodeMetaFlags = kTransferSmallValueTypeMask;
    static const char* GetTypeString() { return "float4"; }
    template <class TransferFunction> static void Transfer(math::float4& v, TransferFunction& transfer)
    {
        float* lanes = v.Data();
        transfer.Transfer(lanes[0], "x");
        transfer.Transfer(lanes[1], "y");
        transfer.Transfer(lanes[2], "z");
        transfer.Transfer(lanes[3], "w");
    }
};

template <> struct SerializeTraits<math::float3> : SerializeTraitsBase<math::float3>
{
    static constexpr uint32_t kNodeMetaFlags = kTransferSmallValueTypeMask;
    static const char* GetTypeString() { return "float3"; }
    template <class TransferFunction> static void Transfer(math::float3& v, TransferFunction& transfer)
    {
        float* lanes = v.Data();
        transfer.Transfer(lanes[0], "x");
        transfer.Transfer(lanes[1], "y");
        transfer.Transfer(lanes[2], "z");
    }
};

// The blob writer stores both vectors as four lanes.
template <> struct IsBlobVector16<math::float4> : std::true_type
{
};
template <> struct IsBlobVector16<math::float3> : std::true_type
{
};
