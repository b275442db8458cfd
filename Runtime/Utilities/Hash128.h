#pragma once
// A 128-bit hash value (16 bytes), as content hashes and type hashes store it.
//
//   Hash128 hash;                                  // all zero
//   SpookyHash::Hash128(data, size, &hash.u64[0], &hash.u64[1]);
//   core::string text = Hash128ToString(hash);     // 32 hex digits, bytes in memory order
//   uint32_t key = hash.PackToUInt32();            // XOR of the four 32-bit words
#include "Runtime/Core/Containers/String.h"

#include <cstdint>

struct Hash128
{
    uint64_t u64[2];

    constexpr Hash128() : u64{0, 0} {}
    constexpr Hash128(uint64_t first, uint64_t second) : u64{first, second} {}

    void Reset()
    {
        u64[0] = 0;
        u64[1] = 0;
    }
    bool IsValid() const { return (u64[0] | u64[1]) != 0; }
    uint32_t PackToUInt32() const;

    // The 16 bytes in memory order.
    const uint8_t* GetBytes() const { return reinterpret_cast<const uint8_t*>(u64); }
    uint8_t* GetBytes() { return reinterpret_cast<uint8_t*>(u64); }

    bool operator==(const Hash128& other) const { return u64[0] == other.u64[0] && u64[1] == other.u64[1]; }
    bool operator!=(const Hash128& other) const { return !(*this == other); }
    bool operator<(const Hash128& other) const
    {
        return u64[0] != other.u64[0] ? u64[0] < other.u64[0] : u64[1] < other.u64[1];
    }
};
static_assert(sizeof(Hash128) == 16, "serialized as 16 bytes");

// 32 lower-case hexadecimal digits: each byte in memory order, high digit first.
core::string Hash128ToString(const Hash128& hash);
