#pragma once
// Plain bit sets in arrays of 32-bit words.
//
//   uint32_t visible[BitSetUtility::GetNumberOfBlocks(kMaxItems)];   // with a constant count
//   BitSetUtility::InitBitSet(visible, kMaxItems);
//   BitSetUtility::AndNotBitSet(culled, kMaxItems, visible);          // visible &= ~culled
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace BitSetUtility
{
constexpr size_t GetNumberOfBlocks(size_t bitCount)
{
    return (bitCount + 31) / 32;
}

inline void InitBitSet(uint32_t* target, size_t bitCount)
{
    if (bitCount != 0)
        memset(target, 0, GetNumberOfBlocks(bitCount) * sizeof(uint32_t));
}

inline void CopyBitSet(const uint32_t* source, size_t bitCount, uint32_t* target)
{
    if (bitCount != 0)
        memmove(target, source, GetNumberOfBlocks(bitCount) * sizeof(uint32_t));
}

// Clears in target every bit set in source.
inline void AndNotBitSet(const uint32_t* source, size_t bitCount, uint32_t* target)
{
    for (size_t i = 0, n = GetNumberOfBlocks(bitCount); i < n; ++i)
        target[i] &= ~source[i];
}
} // namespace BitSetUtility
