/*
 * Lets the script serializer work on value-type fields directly in managed memory. Each struct
 * supplies a type string and a member-wise Transfer template, and a SerializeTraits specialization
 * forwards to both and adds the node flags. Control therefore passes from the transfer object
 * through the traits into the struct's Transfer, which hands each member back to the same transfer
 * object. The declaration order of the members is the memory layout, while the order and names in
 * the Transfer bodies are the stored form; the two can differ, as they do for the matrix. Changing
 * either one breaks a different contract: the first the managed layout, the second the stored
 * data.
 */
#pragma once
// The serialized forms of the script value types, laid out exactly as the
// managed structs (the fields are copied in place) and transferred member by
// member with the node names, types and flags that script data stores:
//
//   ScriptVector3& v = *reinterpret_cast<ScriptVector3*>(fieldAddress);
//   transfer.Transfer(v, "m_Offset");          // "Vector3f": x, y, z
//
// Internal to the script-field serializer; the sizes are checked against the
// managed classes when the tables are built.
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/SerializeTraits.h"
#include "Runtime/Serialize/TransferSwap.h"

#include <cstdint>
#include <cstring>

// Transfer is only declared here. The bodies come after the traits specializations, because a
// specialization has to be declared before the first use that would instantiate it.
#define SCRIPT_VALUE_TYPE(Name, TypeString, NodeFlags)                                                                 \
    static const char* GetTypeString()                                                                                 \
    {                                                                                                                  \
        return TypeString;                                                                                             \
    }                                                                                                                  \
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

struct ScriptVector2
{
    SCRIPT_VALUE_TYPE(ScriptVector2, "Vector2f", 0)
    float x, y;
};
struct ScriptVector3
{
    SCRIPT_VALUE_TYPE(ScriptVector3, "Vector3f", 0)
    float x, y, z;
};
struct ScriptVector4
{
    SCRIPT_VALUE_TYPE(ScriptVector4, "Vector4f", 0)
    float x, y, z, w;
};
struct ScriptQuaternion
{
    SCRIPT_VALUE_TYPE(ScriptQuaternion, "Quaternionf", 0)
    float x, y, z, w;
};
struct ScriptColor
{
    SCRIPT_VALUE_TYPE(ScriptColor, "ColorRGBA", 0)
    float r, g, b, a;
};
// The nested vectors are plain members without padding, so the struct is six consecutive floats in
// memory, but it is stored as two child nodes.
struct ScriptBounds
{
    SCRIPT_VALUE_TYPE(ScriptBounds, "AABB", 0)
    ScriptVector3 center, extent;
};
struct ScriptRect
{
    SCRIPT_VALUE_TYPE(ScriptRect, "Rectf", 0)
    float x, y, width, height;
};
// Column by column in memory, row by row on the stream.
struct ScriptMatrix4x4
{
    // The element at a given row and column sits at m[column * 4 + row], so m[0] to m[3] are the
    // first column.
    SCRIPT_VALUE_TYPE(ScriptMatrix4x4, "Matrix4x4f", 0)
    float m[16];
};
// Shares the type string of ScriptColor but not its shape: this one stores a single packed 32-bit
// child, the other four floats.
struct ScriptColor32
{
    SCRIPT_VALUE_TYPE(ScriptColor32, "ColorRGBA", 0)
    uint8_t rgba[4];
};
struct ScriptLayerMask
{
    SCRIPT_VALUE_TYPE(ScriptLayerMask, "BitField", 0)
    uint32_t bits;
};
struct ScriptVector2Int
{
    SCRIPT_VALUE_TYPE(ScriptVector2Int, "int2_storage", 0)
    int32_t x, y;
};
struct ScriptVector3Int
{
    SCRIPT_VALUE_TYPE(ScriptVector3Int, "int3_storage", 0)
    int32_t x, y, z;
};
struct ScriptBoundsInt
{
    SCRIPT_VALUE_TYPE(ScriptBoundsInt, "BoundsInt", 0)
    ScriptVector3Int position, size;
};
struct ScriptRectInt
{
    SCRIPT_VALUE_TYPE(ScriptRectInt, "RectInt", 0)
    int32_t x, y, width, height;
};
// An interned name's 32-bit id (stored under the type name "string").
struct ScriptPropertyName
{
    SCRIPT_VALUE_TYPE(ScriptPropertyName, "string", 0)
    int32_t id;
};
#undef SCRIPT_VALUE_TYPE

// The default of no flags holds for a type without a specialization below. Those specializations
// must stay above the traits, since each traits class reads kFlags as a compile-time constant and
// so instantiates this template.
template <class T> struct ScriptValueNodeFlags
{
    static constexpr uint32_t kFlags = 0;
};
// Marks a type with the small-value mask through its node flags. The structs listed below are the
// vectors, the quaternion and the float color; the composite, rectangle, matrix and packed types
// keep zero.
#define SCRIPT_SMALL_VALUE(T)                                                                                          \
    template <> struct ScriptValueNodeFlags<T>                                                                         \
    {                                                                                                                  \
        static constexpr uint32_t kFlags = kTransferSmallValueTypeMask;                                                \
    };
SCRIPT_SMALL_VALUE(ScriptVector2)
SCRIPT_SMALL_VALUE(ScriptVector3)
SCRIPT_SMALL_VALUE(ScriptVector4)
SCRIPT_SMALL_VALUE(ScriptQuaternion)
SCRIPT_SMALL_VALUE(ScriptColor)
SCRIPT_SMALL_VALUE(ScriptVector2Int)
SCRIPT_SMALL_VALUE(ScriptVector3Int)
#undef SCRIPT_SMALL_VALUE

#define SCRIPT_VALUE_TRAITS(T)                                                                                         \
    template <> struct SerializeTraits<T> : SerializeTraitsBase<T>                                                     \
    {                                                                                                                  \
        static constexpr uint32_t kNodeMetaFlags = ScriptValueNodeFlags<T>::kFlags;                                    \
        static const char* GetTypeString() { return T::GetTypeString(); }                                              \
        template <class TransferFunction> static void Transfer(T& data, TransferFunction& transfer)                    \
        {                                                                                                              \
            data.Transfer(transfer);                                                                                   \
        }                                                                                                              \
    };
SCRIPT_VALUE_TRAITS(ScriptVector2)
SCRIPT_VALUE_TRAITS(ScriptVector3)
SCRIPT_VALUE_TRAITS(ScriptVector4)
SCRIPT_VALUE_TRAITS(ScriptQuaternion)
SCRIPT_VALUE_TRAITS(ScriptColor)
SCRIPT_VALUE_TRAITS(ScriptBounds)
SCRIPT_VALUE_TRAITS(ScriptRect)
SCRIPT_VALUE_TRAITS(ScriptMatrix4x4)
SCRIPT_VALUE_TRAITS(ScriptColor32)
SCRIPT_VALUE_TRAITS(ScriptLayerMask)
SCRIPT_VALUE_TRAITS(ScriptVector2Int)
SCRIPT_VALUE_TRAITS(ScriptVector3Int)
SCRIPT_VALUE_TRAITS(ScriptBoundsInt)
SCRIPT_VALUE_TRAITS(ScriptRectInt)
SCRIPT_VALUE_TRAITS(ScriptPropertyName)
#undef SCRIPT_VALUE_TRAITS

template <class TransferFunction> void ScriptVector2::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
}
template <class TransferFunction> void ScriptVector3::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
}
template <class TransferFunction> void ScriptVector4::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
    transfer.Transfer(w, "w");
}
template <class TransferFunction> void ScriptQuaternion::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
    transfer.Transfer(w, "w");
}
template <class TransferFunction> void ScriptColor::Transfer(TransferFunction& transfer)
{
    // The flag is passed with each component rather than with the color as a whole, so all four
    // child nodes carry it.
    transfer.Transfer(r, "r", kTransferReferenceOrStringArray);
    transfer.Transfer(g, "g", kTransferReferenceOrStringArray);
    transfer.Transfer(b, "b", kTransferReferenceOrStringArray);
    transfer.Transfer(a, "a", kTransferReferenceOrStringArray);
}
template <class TransferFunction> void ScriptBounds::Transfer(TransferFunction& transfer)
{
    // Each vector goes through its own traits, so the children are complete "Vector3f" nodes with
    // their own x, y and z instead of six loose floats.
    transfer.Transfer(center, "m_Center");
    transfer.Transfer(extent, "m_Extent");
}
template <class TransferFunction> void ScriptRect::Transfer(TransferFunction& transfer)
{
    // The version is set before the first member is transferred, so it applies to the whole
    // rectangle. ScriptRectInt below has the same member names but sets no version.
    transfer.SetVersion(2);
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(width, "width");
    transfer.Transfer(height, "height");
}
template <class TransferFunction> void ScriptMatrix4x4::Transfer(TransferFunction& transfer)
{
    static const char* const kNames[16] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13",
                                           "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33"};
    // Walks the stored order, row by row, and picks each element out of the column-wise memory.
    // For row 1 and column 2 the name is kNames[6], "e12", and the value is m[9].
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            transfer.Transfer(m[column * 4 + row], kNames[row * 4 + column]);
}
// One 32-bit value whose bytes keep the stored order r, g, b, a in either byte order.
template <class TransferFunction> void ScriptColor32::Transfer(TransferFunction& transfer)
{
    // The version belongs to the packed form; ScriptColor, which has the same type string, sets
    // none.
    transfer.SetVersion(2);
    uint32_t value;
    // Copied with memcpy because rgba is a byte array, which is neither guaranteed to be aligned
    // for a 32-bit access nor allowed to be read through a uint32_t pointer.
    std::memcpy(&value, rgba, sizeof(value));
    const bool swapped = (transfer.GetFlags() & kSwapEndianess) != 0;
    // Swapping beforehand cancels the swap made for the other byte order. On a little-endian
    // machine the bytes 11 22 33 44 load as 0x44332211 and become 0x11223344 here; swapped once
    // more on the way out, they are again stored as 11 22 33 44.
    if (swapped)
        transfer_swap::SwapBytes(value);
    transfer.Transfer(value, "rgba", kTransferReferenceOrStringArray);
    // Memory is written back only when reading, so a write leaves the managed bytes alone.
    if (transfer.IsReading())
    {
        // Undoes the same swap for a value that was read. If the transfer left value untouched,
        // this cancels the swap made above and the old color is written back unchanged.
        if (swapped)
            transfer_swap::SwapBytes(value);
        std::memcpy(rgba, &value, sizeof(value));
    }
}
template <class TransferFunction> void ScriptLayerMask::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    // The flags are given here as a literal for the single m_Bits child; the mask's own node has
    // none.
    transfer.Transfer(bits, "m_Bits", 0x400001u);
}
template <class TransferFunction> void ScriptVector2Int::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
}
template <class TransferFunction> void ScriptVector3Int::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
}
template <class TransferFunction> void ScriptBoundsInt::Transfer(TransferFunction& transfer)
{
    // As with ScriptBounds, both members are stored as nested nodes, here of type "int3_storage",
    // so a change to ScriptVector3Int also changes this type's stored form.
    transfer.Transfer(position, "m_Position");
    transfer.Transfer(size, "m_Size");
}
template <class TransferFunction> void ScriptRectInt::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(width, "width");
    transfer.Transfer(height, "height");
}
template <class TransferFunction> void ScriptPropertyName::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(id, "id");
    // Aligning after the id makes the next value start on the transfer's alignment boundary.
    transfer.Align();
}
