#pragma once
// How the math value types are serialized: as structures of their float components.
//
//   transfer.Transfer(m_LocalPosition, "m_LocalPosition");   // "Vector3f": x, y, z
//   transfer.Transfer(m_LocalRotation, "m_LocalRotation");   // "Quaternionf": x, y, z, w
#include "Runtime/BaseClasses/SerializeTraits.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

template <> struct SerializeTraits<Vector3f> : SerializeTraitsBase<Vector3f>
{
    // Read as one block by the exact-layout reader.
    static constexpr bool kIsPlainFloats = true;
    static const char* GetTypeString() { return "Vector3f"; }
    template <class TransferFunction> static void Transfer(Vector3f& v, TransferFunction& transfer)
    {
        transfer.Transfer(v.x, "x");
        transfer.Transfer(v.y, "y");
        transfer.Transfer(v.z, "z");
    }
};

template <> struct SerializeTraits<Quaternionf> : SerializeTraitsBase<Quaternionf>
{
    // Read as one block by the exact-layout reader.
    static constexpr bool kIsPlainFloats = true;
    static const char* GetTypeString() { return "Quaternionf"; }
    template <class TransferFunction> static void Transfer(Quaternionf& q, TransferFunction& transfer)
    {
        transfer.Transfer(q.x, "x");
        transfer.Transfer(q.y, "y");
        transfer.Transfer(q.z, "z");
        transfer.Transfer(q.w, "w");
    }
};

template <> struct SerializeTraits<Vector4f> : SerializeTraitsBase<Vector4f>
{
    // Read as one block by the exact-layout reader.
    static constexpr bool kIsPlainFloats = true;
    static const char* GetTypeString() { return "Vector4f"; }
    template <class TransferFunction> static void Transfer(Vector4f& v, TransferFunction& transfer)
    {
        transfer.Transfer(v.x, "x");
        transfer.Transfer(v.y, "y");
        transfer.Transfer(v.z, "z");
        transfer.Transfer(v.w, "w");
    }
};
