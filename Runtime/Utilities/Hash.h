#pragma once
// Published non-cryptographic hashes that the engine carries as its own code.
//
//   uint64_t key = CityHash64(&cell, sizeof(cell));            // cache keys
//
//   uint64_t h1 = 0, h2 = 0;                                     // seed in, hash out
//   SpookyHash::Hash128(name.c_str(), name.size(), &h1, &h2);
//   SpookyHash::Hash128(&value, sizeof(value), &h1, &h2);        // chains on the first result
//
// Both read their input as unaligned 64-bit little-endian words and allocate
// nothing. 32-bit string hashing uses XXH32 from <xxhash.h> directly.
#include <cstddef>
#include <cstdint>

// CityHash 1.1, 64-bit form. The empty input hashes to 0x9AE16A3B2F90404F.
uint64_t CityHash64(const void* data, size_t length);

// SpookyHash V2, 128-bit form.
class SpookyHash
{
public:
    // *hash1 and *hash2 are the seed on entry and the hash on return.
    static void Hash128(const void* message, size_t length, uint64_t* hash1, uint64_t* hash2);

    // The short form, used by Hash128 below kBufferSize bytes; callers normally use Hash128.
    static void Short(const void* message, size_t length, uint64_t* hash1, uint64_t* hash2);

    static const size_t kNumVars = 12;                // words of state in the long form
    static const size_t kBlockSize = kNumVars * 8;    // bytes consumed per mixing round
    static const size_t kBufferSize = 2 * kBlockSize; // inputs shorter than this take Short
    static const uint64_t kConst = 0xDEADBEEFDEADBEEFull;
};
