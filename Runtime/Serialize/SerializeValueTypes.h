#pragma once
// Serialized forms of small engine value types:
//
//   transfer.Transfer(m_AnchorMin, "m_AnchorMin");     // "Vector2f": x, y
//   transfer.Transfer(m_Color, "m_Color");             // "ColorRGBA": r, g, b, a
//   transfer.Transfer(m_CullingMask, "m_CullingMask"); // "BitField": m_Bits
//
// The nodes of Vector2f and ColorRGBA carry kTransferSmallValueTypeMask in
// generated type trees.
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/SerializeTraits.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"

#include <cstdint>

template <> struct SerializeTraits<Vector2f> : SerializeTraitsBase<Vector2f>
{
    // Read as one block by the exact-layout reader.
    static constexpr bool kIsPlainFloats = true;
    static constexpr uint32_t kNodeMetaFlags = kTransferSmallValueTypeMask;
    static const char* GetTypeString() { return "Vector2f"; }
    template <class TransferFunction> static void Transfer(Vector2f& v, TransferFunction& transfer)
    {
        transfer.Transfer(v.x, "x");
        transfer.Transfer(v.y, "y");
    }
};

template <> struct SerializeTraits<ColorRGBAf> : SerializeTraitsBase<ColorRGBAf>
{
    // Read as one block by the exact-layout reader.
    static constexpr bool kIsPlainFloats = true;
    static constexpr uint32_t kNodeMetaFlags = kTransferSmallValueTypeMask;
    static const char* GetTypeString() { return "ColorRGBA"; }
    template <class TransferFunction> static void Transfer(ColorRGBAf& c, TransferFunction& transfer)
    {
        transfer.Transfer(c.r, "r");
        transfer.Transfer(c.g, "g");
        transfer.Transfer(c.b, "b");
        transfer.Transfer(c.a, "a");
    }
};

// A 32-bit mask (layers, culling masks).
struct BitField
{
    DECLARE_SERIALIZE(BitField)

public:
    uint32_t m_Bits = 0;
};

template <class TransferFunction> void BitField::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(m_Bits, "m_Bits");
    // A version-1 mask with bit 5 set also selects bits 16 to 31.
    if (transfer.IsReading() && transfer.IsOldVersion(1) && (m_Bits & (1u << 5)) != 0)
        m_Bits |= 0xFFFF0000u;
}
