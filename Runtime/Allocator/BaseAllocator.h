#pragma once
// Abstract base of every allocator the memory manager owns or routes to.
//
//   class MyAllocator : public BaseAllocator
//   {
//   public:
//       MyAllocator() : BaseAllocator("ALLOC_MINE") {}
//       void* Allocate(size_t size, size_t align) override;  // null on failure
//       ...
//   };
//
//   void* p = allocator.Allocate(64, 16);
//   if (allocator.TryDeallocate(p)) { /* it was ours */ }
//
// Statistics live in the base. Allocators that serialise their writers (a lock,
// or a single owning thread) update them with the *AllocationData helpers; the
// fields are atomics so that statistics readers on other threads never race.
#include <atomic>
#include <cstddef>
#include <cstdint>

class BaseAllocator
{
public:
    explicit BaseAllocator(const char* name);
    virtual ~BaseAllocator();

    BaseAllocator(const BaseAllocator&) = delete;
    BaseAllocator& operator=(const BaseAllocator&) = delete;

    // align is a power of two (a multiple of 16 when it comes from the memory manager).
    virtual void* Allocate(size_t size, size_t align) = 0;
    virtual void* Reallocate(void* p, size_t size, size_t align) = 0;
    virtual void Deallocate(void* p) = 0;
    // Frees p when this allocator owns it; returns whether it did.
    virtual bool TryDeallocate(void* p);
    virtual bool Contains(const void* p) const = 0;
    // Usable size of a block this allocator owns.
    virtual size_t GetPtrSize(const void* p) const = 0;

    // False when the allocator cannot serve the calling thread (no per-thread state).
    virtual bool IsAssigned() const { return true; }
    virtual bool CheckIntegrity() { return true; }

    // Relaxed: statistics are snapshots read on any thread; nothing is ordered by them.
    virtual size_t GetAllocatedMemorySize() const { return m_TotalAllocatedBytes.load(std::memory_order_relaxed); }
    virtual size_t GetReservedMemorySize() const { return m_TotalReservedBytes.load(std::memory_order_relaxed); }
    virtual size_t GetPeakAllocatedMemorySize() const { return m_PeakAllocatedBytes.load(std::memory_order_relaxed); }
    virtual size_t GetBookKeepingMemorySize() const { return m_BookKeepingMemoryUsage.load(std::memory_order_relaxed); }
    virtual uint32_t GetNumberOfAllocations() const { return m_NumAllocations.load(std::memory_order_relaxed); }

    virtual void GetFreeBlockCount(int* /*blockCounts*/, int /*count*/) {}
    virtual void GetUsedBlockCount(int* /*blockCounts*/, int /*count*/) {}

    // Per-thread state (the temporary allocator binds a stack allocator to the calling thread).
    virtual void ThreadInitialize(BaseAllocator* /*threadAllocator*/) {}
    virtual void ThreadCleanup() {}
    // Once per frame with false, at shut-down with true.
    virtual void FrameMaintenance(bool /*cleanup*/) {}

    virtual bool IsDelayedRelease() const { return false; }
    virtual bool CanStompMemoryOnAlloc() const { return true; }

    const char* GetName() const { return m_Name; }
    uint32_t GetAllocatorIdentifier() const { return m_AllocatorIdentifier; }

protected:
    // Callers serialise these (their own lock or a single owning thread): each
    // field is read and written separately, never read-modify-written atomically.
    // Inline: the temporary allocator's fast paths count every block.
    void RegisterAllocationData(size_t allocatedBytes, size_t overheadBytes)
    {
        size_t allocated = LoadRelaxed(m_TotalAllocatedBytes) + allocatedBytes;
        StoreRelaxed(m_TotalAllocatedBytes, allocated);
        StoreRelaxed(m_BookKeepingMemoryUsage, LoadRelaxed(m_BookKeepingMemoryUsage) + overheadBytes);
        if (allocated > LoadRelaxed(m_PeakAllocatedBytes))
            StoreRelaxed(m_PeakAllocatedBytes, allocated);
        StoreRelaxed(m_NumAllocations, LoadRelaxed(m_NumAllocations) + 1);
    }
    void RegisterDeallocationData(size_t allocatedBytes, size_t overheadBytes)
    {
        StoreRelaxed(m_TotalAllocatedBytes, LoadRelaxed(m_TotalAllocatedBytes) - allocatedBytes);
        StoreRelaxed(m_BookKeepingMemoryUsage, LoadRelaxed(m_BookKeepingMemoryUsage) - overheadBytes);
        StoreRelaxed(m_NumAllocations, LoadRelaxed(m_NumAllocations) - 1);
    }
    // For allocators whose writers run at once on several threads: each field is
    // updated atomically on its own (relaxed, statistics order nothing), the peak by
    // compare-and-swap. The bookkeeping is the caller's to report.
    void RegisterAllocationDataConcurrently(size_t allocatedBytes)
    {
        const size_t allocated =
            m_TotalAllocatedBytes.fetch_add(allocatedBytes, std::memory_order_relaxed) + allocatedBytes;
        size_t peak = m_PeakAllocatedBytes.load(std::memory_order_relaxed);
        while (allocated > peak &&
               !m_PeakAllocatedBytes.compare_exchange_weak(peak, allocated, std::memory_order_relaxed))
        {
        }
        m_NumAllocations.fetch_add(1, std::memory_order_relaxed);
    }
    void RegisterDeallocationDataConcurrently(size_t allocatedBytes)
    {
        m_TotalAllocatedBytes.fetch_sub(allocatedBytes, std::memory_order_relaxed);
        m_NumAllocations.fetch_sub(1, std::memory_order_relaxed);
    }
    void AddReservedBytes(size_t bytes)
    {
        StoreRelaxed(m_TotalReservedBytes, LoadRelaxed(m_TotalReservedBytes) + bytes);
    }
    void RemoveReservedBytes(size_t bytes)
    {
        StoreRelaxed(m_TotalReservedBytes, LoadRelaxed(m_TotalReservedBytes) - bytes);
    }

    // Relaxed: statistics are advisory snapshots; no other memory is published through them.
    template <class T> static T LoadRelaxed(const std::atomic<T>& v) { return v.load(std::memory_order_relaxed); }
    template <class T> static void StoreRelaxed(std::atomic<T>& v, T value)
    {
        v.store(value, std::memory_order_relaxed); // see LoadRelaxed
    }

    const char* m_Name;
    uint32_t m_AllocatorIdentifier;
    std::atomic<uint32_t> m_NumAllocations;
    std::atomic<size_t> m_TotalAllocatedBytes;
    std::atomic<size_t> m_TotalReservedBytes;
    std::atomic<size_t> m_PeakAllocatedBytes;
    std::atomic<size_t> m_BookKeepingMemoryUsage;
};
