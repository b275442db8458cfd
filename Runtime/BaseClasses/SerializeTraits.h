#pragma once
// How a field's type is transferred and what its type name is:
//
//   SerializeTraits<UInt16>::GetTypeString();          // "UInt16"
//   SerializeTraits<T>::Transfer(field, transfer);      // what transfer.Transfer(field, name) runs
//
// Classes and structures with a Transfer member and a static GetTypeString
// (DECLARE_SERIALIZE, DECLARE_RUNTIME_CLASS, PPtr) need nothing here; value types
// defined elsewhere get a specialization next to their Transfer:
//
//   template <> struct SerializeTraits<Vector3f> : SerializeTraitsBase<Vector3f>
//   {
//       static const char* GetTypeString() { return "Vector3f"; }
//       template <class TransferFunction> static void Transfer(Vector3f& v, TransferFunction& transfer)
//       {
//           transfer.Transfer(v.x, "x"); transfer.Transfer(v.y, "y"); transfer.Transfer(v.z, "z");
//       }
//   };
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Utilities/Hash128.h"

#include <cstdint>
#include <map>
#include <set>
#include <type_traits>
#include <utility>
#include <vector>

namespace Orrery
{
class Type;
}

template <class T> struct SerializeTraitsBase
{
    typedef T value_type;
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsContainer = false;
    // A value that is not a basic type but whose stored form may still be converted
    // from another basic type by the tolerant reader (matched by type, not only by name).
    static constexpr bool kIsConvertible = false;
    // Meta flags a generated tree puts on every node of this type.
    static constexpr uint32_t kNodeMetaFlags = 0;
};

// Default: the type transfers itself.
template <class T, class Enable = void> struct SerializeTraits : SerializeTraitsBase<T>
{
    static const char* GetTypeString() { return T::GetTypeString(); }
    template <class TransferFunction> static void Transfer(T& data, TransferFunction& transfer)
    {
        data.Transfer(transfer);
    }
};

#define ORRERY_BASIC_SERIALIZE_TRAITS(CType, Name)                                                                     \
    template <> struct SerializeTraits<CType> : SerializeTraitsBase<CType>                                             \
    {                                                                                                                  \
        static constexpr bool kIsBasicType = true;                                                                     \
        static const char* GetTypeString() { return Name; }                                                            \
        template <class TransferFunction> static void Transfer(CType& data, TransferFunction& transfer)                \
        {                                                                                                              \
            transfer.TransferBasicData(data);                                                                          \
        }                                                                                                              \
    };

ORRERY_BASIC_SERIALIZE_TRAITS(bool, "bool")
ORRERY_BASIC_SERIALIZE_TRAITS(char, "char")
ORRERY_BASIC_SERIALIZE_TRAITS(int8_t, "SInt8")
ORRERY_BASIC_SERIALIZE_TRAITS(uint8_t, "UInt8")
ORRERY_BASIC_SERIALIZE_TRAITS(int16_t, "SInt16")
ORRERY_BASIC_SERIALIZE_TRAITS(uint16_t, "UInt16")
ORRERY_BASIC_SERIALIZE_TRAITS(int32_t, "int")
ORRERY_BASIC_SERIALIZE_TRAITS(uint32_t, "unsigned int")
ORRERY_BASIC_SERIALIZE_TRAITS(int64_t, "SInt64")
ORRERY_BASIC_SERIALIZE_TRAITS(uint64_t, "UInt64")
ORRERY_BASIC_SERIALIZE_TRAITS(float, "float")
ORRERY_BASIC_SERIALIZE_TRAITS(double, "double")
#undef ORRERY_BASIC_SERIALIZE_TRAITS

// Enumerations are stored as their 32-bit value.
template <class T> struct SerializeTraits<T, std::enable_if_t<std::is_enum_v<T>>> : SerializeTraitsBase<T>
{
    static_assert(sizeof(T) == 4, "serialized enumerations are 32 bits wide");
    static const char* GetTypeString() { return "int"; }
    template <class TransferFunction> static void Transfer(T& data, TransferFunction& transfer)
    {
        int32_t value = int32_t(data);
        transfer.TransferBasicData(value);
        data = T(value);
    }
};

template <class Storage>
struct SerializeTraits<core::basic_string<char, Storage>> : SerializeTraitsBase<core::basic_string<char, Storage>>
{
    static constexpr bool kIsContainer = true;
    static const char* GetTypeString() { return "string"; }
    template <class TransferFunction>
    static void Transfer(core::basic_string<char, Storage>& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data, kTransferReferenceOrStringArray);
        transfer.Align();
    }
};

template <class T, size_t Align>
struct SerializeTraits<dynamic_array<T, Align>> : SerializeTraitsBase<dynamic_array<T, Align>>
{
    static constexpr bool kIsContainer = true;
    static const char* GetTypeString() { return "vector"; }
    template <class TransferFunction> static void Transfer(dynamic_array<T, Align>& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data);
        transfer.Align();
    }
};

template <class T, class Allocator>
struct SerializeTraits<std::vector<T, Allocator>> : SerializeTraitsBase<std::vector<T, Allocator>>
{
    static constexpr bool kIsContainer = true;
    static const char* GetTypeString() { return "vector"; }
    template <class TransferFunction> static void Transfer(std::vector<T, Allocator>& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data);
        transfer.Align();
    }
};

// A map element: "first", then "second".
template <class First, class Second>
struct SerializeTraits<std::pair<First, Second>> : SerializeTraitsBase<std::pair<First, Second>>
{
    static const char* GetTypeString() { return "pair"; }
    template <class TransferFunction> static void Transfer(std::pair<First, Second>& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.first, "first");
        transfer.Transfer(data.second, "second");
    }
};

// Maps: a count and the pairs, no padding of their own. A multimap keeps repeated keys.
template <class Map> struct StlMapSerializeTraits : SerializeTraitsBase<Map>
{
    static constexpr bool kIsContainer = true;
    static const char* GetTypeString() { return "map"; }
    template <class TransferFunction> static void Transfer(Map& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleMap(data);
    }
};

template <class Key, class Value, class Compare, class Allocator>
struct SerializeTraits<std::map<Key, Value, Compare, Allocator>>
    : StlMapSerializeTraits<std::map<Key, Value, Compare, Allocator>>
{
};

template <class Key, class Value, class Compare, class Allocator>
struct SerializeTraits<std::multimap<Key, Value, Compare, Allocator>>
    : StlMapSerializeTraits<std::multimap<Key, Value, Compare, Allocator>>
{
};

// Sets: a count and the elements in set order, no padding of their own. Set
// elements cannot be written in place, so they travel through a temporary array.
template <class T, class Compare, class Allocator>
struct SerializeTraits<std::set<T, Compare, Allocator>> : SerializeTraitsBase<std::set<T, Compare, Allocator>>
{
    static constexpr bool kIsContainer = true;
    static const char* GetTypeString() { return "set"; }
    template <class TransferFunction>
    static void Transfer(std::set<T, Compare, Allocator>& data, TransferFunction& transfer)
    {
        // Always filled: a remapping pass that writes back both reads and writes them.
        dynamic_array<T> elements(kMemTempAlloc);
        elements.reserve(data.size());
        for (const T& element : data)
            elements.push_back(element);
        transfer.TransferSTLStyleArray(elements);
        if (transfer.IsReading())
        {
            data.clear();
            data.insert(elements.begin(), elements.end());
        }
    }
};

namespace serialize_traits_detail
{
// -1 for none.
int32_t PersistentTypeIDOf(const Orrery::Type* type);
// The registered type, else the deserialization stub; null for -1.
const Orrery::Type* TypeFromPersistentTypeID(int32_t persistentTypeID);
} // namespace serialize_traits_detail

// A type reference is stored as the type's persistent id (signed 32-bit, -1 for none).
template <> struct SerializeTraits<const Orrery::Type*> : SerializeTraitsBase<const Orrery::Type*>
{
    static constexpr bool kIsConvertible = true;
    static const char* GetTypeString() { return "Type*"; }
    template <class TransferFunction> static void Transfer(const Orrery::Type*& data, TransferFunction& transfer)
    {
        int32_t persistentTypeID = serialize_traits_detail::PersistentTypeIDOf(data);
        transfer.TransferBasicData(persistentTypeID);
        if (transfer.IsReading())
            data = serialize_traits_detail::TypeFromPersistentTypeID(persistentTypeID);
    }
};

// "Hash128": the sixteen bytes "bytes[0]" to "bytes[15]" in memory order.
template <> struct SerializeTraits<Hash128> : SerializeTraitsBase<Hash128>
{
    static const char* GetTypeString() { return "Hash128"; }
    template <class TransferFunction> static void Transfer(Hash128& hash, TransferFunction& transfer)
    {
        static const char* const kNames[16] = {
            "bytes[0]", "bytes[1]", "bytes[2]",  "bytes[3]",  "bytes[4]",  "bytes[5]",  "bytes[6]",  "bytes[7]",
            "bytes[8]", "bytes[9]", "bytes[10]", "bytes[11]", "bytes[12]", "bytes[13]", "bytes[14]", "bytes[15]"};
        uint8_t* bytes = hash.GetBytes();
        for (int i = 0; i < 16; ++i)
            transfer.Transfer(bytes[i], kNames[i]);
    }
};
