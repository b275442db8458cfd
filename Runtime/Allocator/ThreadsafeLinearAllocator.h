#pragma once
// Job-temporary memory ("TempJobAlloc", "TempBackgroundJobAlloc"): allocations
// bump a shared cursor in the current block and may be freed on any thread; a
// block is recycled as soon as its last allocation is freed. Memory must be
// freed within four frame ticks, or FrameMaintenance reports it as a leak.
//
//   ThreadsafeLinearAllocator jobTemp(256 * 1024, 64, "ALLOC_TEMP_JOB");
//   void* p = jobTemp.Allocate(size, 16);   // any thread
//   jobTemp.Deallocate(p);                  // any thread, within four frames
//   jobTemp.FrameMaintenance(false);        // once per frame, main thread
//
// The fast path is lock-free: atomic additions on the block's live count and
// used bytes. Only switching blocks takes the mutex.
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Threads/Mutex.h"

#include <atomic>

class ThreadsafeLinearAllocator : public BaseAllocator
{
public:
    enum
    {
        kHeaderSize = 16,
        kFrameCount = 4,
        // The header keeps the block index in 8 bits.
        kMaxBlockCount = 256
    };
    // The header keeps the distance from the raw start to the pointer in 23 bits.
    static constexpr size_t kMaxAlignment = size_t(1) << 22;

    ThreadsafeLinearAllocator(uint32_t blockSize, int maxBlockCount, const char* name);
    ~ThreadsafeLinearAllocator() override;

    void* Allocate(size_t size, size_t align) override;
    void* Reallocate(void* p, size_t size, size_t align) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;
    // Used bytes of the blocks that hold live allocations.
    size_t GetAllocatedMemorySize() const override;
    size_t GetReservedMemorySize() const override;
    void FrameMaintenance(bool cleanup) override;

    // Makes a free or new block current; the caller holds m_Mutex. False when
    // every block is busy and the maximum count is reached.
    bool SelectFreeBlock();

private:
    struct Block
    {
        char* memory;
        std::atomic<uint32_t> usedSize;
        std::atomic<int32_t> allocationCount;
    };

    // Drops one live allocation of a block; a block that empties while no
    // block is current becomes current again.
    void ReleaseBlockAllocation(int blockIndex);
    bool InBlocks(const void* p) const;
    void* AllocateOverflow(size_t need);
    // The frame tick when the slot it moves onto still counts allocations or
    // at clean-up: the warnings for old and remaining allocations.
    [[gnu::noinline]] void AdvanceFrameAndReport(int next, bool cleanup);
    void ReportRemainingAllocations() const;

    std::atomic<int32_t> m_CurrentBlock; // -1: none, requests overflow
    std::atomic<int32_t> m_NumBlocks;
    std::atomic<int32_t> m_OverflowCount;
    uint32_t m_BlockSize;
    int32_t m_MaxBlocks;
    Mutex m_Mutex;
    Block* m_Blocks;
    std::atomic<int32_t> m_FrameIndex;
    std::atomic<int32_t> m_FrameAllocationCount[kFrameCount];
};
