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
#include "Runtime/Allocator/TempAllocFastPath.h"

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
    // Called every frame: inline so that the common case (the block has its
    // initial size, or something lives in it) is two compares.
    void FrameMaintenance(bool) override
    {
        if (m_State.blockSize != m_InitialBlockSize && m_State.lastAlloc == nullptr)
            RestoreInitialBlock();
    }

    // Statistics of the stack state (kept by the inline path as well).
    size_t GetAllocatedMemorySize() const override
    {
        return tempalloc_fast::LiveBytes(tempalloc_fast::LoadStat(m_State.liveBytesAndCount));
    }
    size_t GetPeakAllocatedMemorySize() const override { return tempalloc_fast::LoadStat(m_State.peakAllocatedBytes); }
    size_t GetBookKeepingMemorySize() const override
    {
        return size_t(tempalloc_fast::LiveCount(tempalloc_fast::LoadStat(m_State.liveBytesAndCount))) * kHeaderSize;
    }
    uint32_t GetNumberOfAllocations() const override
    {
        return tempalloc_fast::LiveCount(tempalloc_fast::LoadStat(m_State.liveBytesAndCount));
    }

    // The common cases of Allocate and TryDeallocate, inline for the memory
    // manager: a 16-byte-aligned block that fits, and the release of the top.
    // Null and false mean "take the full path", which then decides.
    void* TryAllocateInBlock(size_t size) { return tempalloc_fast::TryAllocate(m_State, size); }
    bool TryDeallocateTop(void* p) { return tempalloc_fast::TryReleaseTop(m_State, p); }
    // What the inline "TempAlloc" path works on, bound to the owning thread.
    tempalloc_fast::StackState* GetFastState() { return &m_State; }

private:
    char* PushTop(char* p, size_t size) { return tempalloc_fast::PushTop(m_State, p, size); }

    typedef tempalloc_fast::Header Header;
    static Header* GetHeader(const void* p) { return tempalloc_fast::HeaderOf(p); }
    static size_t GetSize(const void* p) { return tempalloc_fast::SizeOf(p); }
    static bool IsFreed(const void* p) { return tempalloc_fast::IsFreed(p); }

    // Returns to the initial block size once nothing lives in a resized block.
    void RestoreInitialBlock();
    bool InBlock(const void* p) const;
    char* GetFreePosition() const;
    // An in-block pointer that may be released or resized: at or below the
    // top, header-aligned and not yet released.
    bool IsLiveInBlock(const void* p) const;

    // The block, its size and the top (most recent live allocation, or null).
    tempalloc_fast::StackState m_State;
    size_t m_InitialBlockSize;
    MemLabelId m_OverflowLabel;
};
