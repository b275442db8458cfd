#pragma once
// One thread's LIFO allocator behind "TempAlloc": a single system block that
// allocations are stacked on; a request that does not fit goes to the overflow
// label instead.
//
//   StackAllocator stack(64 * 1024, kMemTempOverflow, "ALLOC_TEMP_THREAD");
//   void* a = stack.Allocate(100, 16);
//   void* b = stack.Allocate(200, 16);
//   stack.Deallocate(a);   // only marked: b is still above it
//   stack.Deallocate(b);   // unwinds both, the block is empty again
//
// Used only by the thread that owns it (TLSAllocator binds one to each thread),
// so nothing here is locked.
#include "Runtime/Allocator/AllocatorAsan.h"
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryMacros.h"

class StackAllocator final : public BaseAllocator
{
public:
    // Each allocation carries this much header inside the block.
    enum
    {
        kHeaderSize = 16
    };
    // The header keeps the size in 31 bits.
    static constexpr size_t kMaxBlockSize = size_t(1) << 30;

    StackAllocator(size_t blockSize, MemLabelId overflowLabel, const char* name);
    ~StackAllocator() override;

    void* Allocate(size_t size, size_t align) override;
    void* Reallocate(void* p, size_t size, size_t align) override;
    void Deallocate(void* p) override;
    // Always true: whatever is not in the block belongs to the overflow label.
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;
    void FrameMaintenance(bool cleanup) override;

    // The common cases of Allocate and TryDeallocate, inline for the memory
    // manager: a 16-byte-aligned block that fits, and the release of the top.
    // Null and false mean "take the full path", which then decides.
    void* TryAllocateInBlock(size_t size)
    {
        char* freePosition = m_LastAlloc ? m_LastAlloc + GetSize(m_LastAlloc) : m_Block;
        uintptr_t aligned = (reinterpret_cast<uintptr_t>(freePosition) + 15) & ~uintptr_t(15);
        uintptr_t blockEnd = reinterpret_cast<uintptr_t>(m_Block) + m_BlockSize;
        size_t need = ((size + 15) & ~size_t(15)) + kHeaderSize;
        if (m_Block == nullptr || size > m_BlockSize || aligned >= blockEnd || blockEnd - aligned < need)
            return nullptr;
        return PushTop(reinterpret_cast<char*>(aligned + kHeaderSize), size);
    }
    bool TryDeallocateTop(void* p)
    {
        if (p != m_LastAlloc || p == nullptr || IsFreed(p))
            return false;
        size_t size = GetSize(p);
        RegisterDeallocationData(size, kHeaderSize);
        GetHeader(p)->sizeAndFreed |= 1;
        char* oldEnd = static_cast<char*>(p) + size;
        char* top = m_LastAlloc;
        do
            top = GetHeader(top)->previousTop;
        while (top != nullptr && IsFreed(top));
        m_LastAlloc = top;
        char* freePosition = top ? top + GetSize(top) : m_Block;
        ORRERY_ASAN_POISON(freePosition, oldEnd - freePosition);
        return true;
    }

private:
    // Makes the block at p, its header right before it, the new top.
    char* PushTop(char* p, size_t size)
    {
        ORRERY_ASAN_UNPOISON(p - kHeaderSize, kHeaderSize + size);
        Header* h = GetHeader(p);
        h->previousTop = m_LastAlloc;
        h->sizeAndFreed = static_cast<uint32_t>(size << 1);
        h->unused = 0;
        m_LastAlloc = p;
        RegisterAllocationData(size, kHeaderSize);
        return p;
    }

    struct Header
    {
        char* previousTop;
        uint32_t sizeAndFreed; // size << 1, bit 0 set once released
        uint32_t unused;
    };

    static Header* GetHeader(const void* p)
    {
        return reinterpret_cast<Header*>(const_cast<char*>(static_cast<const char*>(p)) - kHeaderSize);
    }
    static size_t GetSize(const void* p) { return GetHeader(p)->sizeAndFreed >> 1; }
    static bool IsFreed(const void* p) { return (GetHeader(p)->sizeAndFreed & 1) != 0; }

    bool InBlock(const void* p) const;
    char* GetFreePosition() const;
    // An in-block pointer that may be released or resized: at or below the
    // top, header-aligned and not yet released.
    bool IsLiveInBlock(const void* p) const;

    char* m_Block;
    size_t m_BlockSize;
    size_t m_InitialBlockSize;
    MemLabelId m_OverflowLabel;
    char* m_LastAlloc; // the top: most recent live allocation, or null
};
