#pragma once
// Alignment arithmetic shared by the temporary allocators.
//
//   align = tempalloc::NormalizeAlignment(align);          // >= 16, a power of two
//   uintptr_t aligned = tempalloc::AlignUp(position, align);
#include <cstddef>
#include <cstdint>

namespace tempalloc
{
// Every temporary allocation is at least 16-byte aligned: the headers hold
// pointers and 64-bit words, and the memory manager never asks for less.
inline size_t NormalizeAlignment(size_t align)
{
    if (align <= 16)
        return 16;
    if ((align & (align - 1)) == 0)
        return align;
    size_t pow2 = 32;
    while (pow2 < align && pow2 < (size_t(1) << 63))
        pow2 <<= 1;
    return pow2;
}

inline uintptr_t AlignUp(uintptr_t value, size_t align)
{
    return (value + (align - 1)) & ~uintptr_t(align - 1);
}

inline size_t AlignUp16(size_t value)
{
    return (value + 15) & ~size_t(15);
}
} // namespace tempalloc
