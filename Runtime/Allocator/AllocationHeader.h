#pragma once
// The 8-byte header in front of blocks carved from one system block each
// (the default allocator and the large blocks of the dynamic heap):
//
//   size_t systemSize = AllocationHeader::GetSystemSize(size, align);   // size + align + 7
//   void* user = AllocationHeader::Init(systemBlock, size, align);
//   AllocationHeader::GetRequestedSize(user);   // size
//   AllocationHeader::GetSystemBlock(user);     // systemBlock
//
// Layout: [0xAA pad ... | 32-bit pad length][64-bit word: size << 1 | padded][user data]
// The pad length is stored only when the padded bit is set.
#include "Runtime/Allocator/AllocatorAsan.h"
#include <cstddef>
#include <cstdint>
#include <cstring>

struct AllocationHeader
{
    static const size_t kHeaderSize = 8;
    static const size_t kMinAlign = 8; // keeps every pad a multiple of 8, with room for its length

    static size_t EffectiveAlign(size_t align) { return align < kMinAlign ? kMinAlign : align; }

    // 0 when the request cannot be expressed (size + align + 7 overflows).
    static size_t GetSystemSize(size_t size, size_t align)
    {
        align = EffectiveAlign(align);
        if (size > SIZE_MAX / 2 || align > SIZE_MAX / 4 || size > SIZE_MAX - align - 7)
            return 0;
        return size + align + 7;
    }

    // Bytes between the system block and the header that make the user pointer aligned.
    static size_t GetPadFor(const void* systemBlock, size_t align)
    {
        align = EffectiveAlign(align);
        uintptr_t firstUser = reinterpret_cast<uintptr_t>(systemBlock) + kHeaderSize;
        return (align - (firstUser & (align - 1))) & (align - 1);
    }

    static void* Init(void* systemBlock, size_t size, size_t align)
    {
        size_t pad = GetPadFor(systemBlock, align);
        char* user = static_cast<char*>(systemBlock) + pad + kHeaderSize;
        WriteHeader(user, size, pad);
        return user;
    }

    static void WriteHeader(void* user, size_t size, size_t pad)
    {
        char* u = static_cast<char*>(user);
        uint64_t word = (static_cast<uint64_t>(size) << 1) | (pad != 0 ? 1u : 0u);
        memcpy(u - kHeaderSize, &word, sizeof(word));
        if (pad != 0)
        {
            char* start = u - kHeaderSize - pad;
            memset(start, 0xAA, pad - sizeof(uint32_t));
            uint32_t pad32 = static_cast<uint32_t>(pad);
            memcpy(u - kHeaderSize - sizeof(uint32_t), &pad32, sizeof(pad32));
        }
    }

    static uint64_t ReadWord(const void* user)
    {
        uint64_t word;
        memcpy(&word, static_cast<const char*>(user) - kHeaderSize, sizeof(word));
        return word;
    }

    static size_t GetRequestedSize(const void* user) { return static_cast<size_t>(ReadWord(user) >> 1); }

    static size_t GetPadding(const void* user)
    {
        if ((ReadWord(user) & 1) == 0)
            return 0;
        uint32_t pad;
        memcpy(&pad, static_cast<const char*>(user) - kHeaderSize - sizeof(uint32_t), sizeof(pad));
        return pad;
    }

    static void* GetSystemBlock(const void* user)
    {
        return const_cast<char*>(static_cast<const char*>(user)) - kHeaderSize - GetPadding(user);
    }

    // Under AddressSanitizer the slack after the user data is unaddressable.
    static void PoisonTail(void* user, size_t size, void* systemBlock, size_t systemSize)
    {
        char* end = static_cast<char*>(user) + size;
        char* systemEnd = static_cast<char*>(systemBlock) + systemSize;
        if (systemEnd > end)
            ORRERY_ASAN_POISON(end, static_cast<size_t>(systemEnd - end));
    }
};
