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

#include <cstdint>
#include <type_traits>

template <class T> struct SerializeTraitsBase
{
    typedef T value_type;
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsContainer = false;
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
