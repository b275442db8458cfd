#pragma once
// Hash and equality functors of the engine's hash map.
//
//   core::hash<int>()(42);                      // Jenkins 32-bit integer mix
//   core::hash<core::string>()(name);           // 32-bit xxHash of the characters
//   core::hash_map<Object*, int> refs;          // pointers: PointerHashFunction
//
// Keys owned by other subsystems bring their own functor.
#include "Runtime/Allocator/MemoryMacros.h"

#include <cstddef>
#include <cstdint>

namespace core
{
template <typename T> class StringStorageDefault;
template <typename T, typename Storage> class basic_string;
template <MemLabelId Label, typename T> class string_with_label;

// 32-bit xxHash of the bytes with the engine's string seed.
uint32_t HashStringBytes(const void* data, size_t length);

// Robert Jenkins' 32-bit integer hash.
inline uint32_t HashInteger32(uint32_t a)
{
    a = (a + 0x7ed55d16) + (a << 12);
    a = (a ^ 0xc761c23c) ^ (a >> 19);
    a = (a + 0x165667b1) + (a << 5);
    a = (a + 0xd3a2646c) ^ (a << 9);
    a = (a + 0xfd7046c5) + (a << 3);
    a = (a ^ 0xb55a4f09) ^ (a >> 16);
    return a;
}

template <typename T> struct hash; // no default: a key type without a functor fails to compile

template <> struct hash<int>
{
    uint32_t operator()(int value) const { return HashInteger32(static_cast<uint32_t>(value)); }
};

template <> struct hash<unsigned int>
{
    uint32_t operator()(unsigned int value) const { return HashInteger32(value); }
};

template <typename T, typename Storage> struct hash<basic_string<T, Storage>>
{
    uint32_t operator()(const basic_string<T, Storage>& s) const
    {
        return HashStringBytes(s.data(), s.size() * sizeof(T));
    }
};

template <MemLabelId Label, typename T> struct hash<string_with_label<Label, T>>
{
    uint32_t operator()(const string_with_label<Label, T>& s) const
    {
        return HashStringBytes(s.data(), s.size() * sizeof(T));
    }
};

template <typename T> struct equal_to
{
    bool operator()(const T& a, const T& b) const { return a == b; }
};
} // namespace core

// Low 32 bits of the address times an odd constant: spreads the zero low bits of
// aligned pointers across the word.
struct PointerHashFunction
{
    uint32_t operator()(const void* p) const
    {
        return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)) * 0x5497FDB5u;
    }
};

namespace core
{
template <typename T> struct hash<T*> : PointerHashFunction
{
};
} // namespace core
