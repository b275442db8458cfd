#pragma once
// General-purpose allocator: one system block per allocation behind an 8-byte
// header, and an address registry so that Contains never walks a list.
//
//   OrreryDefaultAllocator<LowLevelAllocator> allocator("ALLOC_DEFAULT");
//   void* p = allocator.Allocate(100, 16);
//   allocator.Contains(p);          // true
//   allocator.GetPtrSize(p);        // 100
//   p = allocator.Reallocate(p, 400, 64);
//   allocator.Deallocate(p);
//
// Thread-safe: statistics and registry are guarded by one mutex, the system
// heap does its own locking.
//
// Over the system heap itself (OrreryDefaultAllocator<LowLevelAllocator>, the
// instances the memory manager creates) the same blocks, headers and
// statistics come from a version built for many threads: see the
// specialisation below.
#include "Runtime/Allocator/AllocationHeader.h"
#include "Runtime/Allocator/AllocationRegistry.h"
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/LowLevelAllocator.h"
#include "Runtime/Logging/LogAssert.h"
#include <mutex>

// Moves a block behind the header to a system block of systemSize bytes (the
// system heap resizes in place where it can) and writes its new header; null,
// with the old block untouched, when the system heap refuses.
template <class LLAlloc> void* ResizeSystemBlock(void* p, size_t size, size_t align, size_t systemSize, void** system)
{
    size_t oldSize = AllocationHeader::GetRequestedSize(p);
    size_t oldOffset = AllocationHeader::GetPadding(p) + AllocationHeader::kHeaderSize;
    void* oldSystem = AllocationHeader::GetSystemBlock(p);
    // The system heap knows the real size; this counts the bytes that hold data.
    size_t oldSystemSize = oldOffset + oldSize;
    size_t keep = oldSize < size ? oldSize : size;

    void* newSystem = nullptr;
    if (oldOffset + keep <= systemSize)
    {
        newSystem = LLAlloc::Realloc(oldSystem, systemSize, oldSystemSize);
        if (!newSystem)
            return nullptr;
    }
    else
    {
        // A smaller system block would cut off data that sits behind a large old pad.
        newSystem = LLAlloc::Malloc(systemSize);
        if (!newSystem)
            return nullptr;
        size_t pad = AllocationHeader::GetPadFor(newSystem, align);
        memcpy(static_cast<char*>(newSystem) + pad + AllocationHeader::kHeaderSize,
               static_cast<char*>(oldSystem) + oldOffset, keep);
        LLAlloc::Free(oldSystem, oldSystemSize);
        oldOffset = pad + AllocationHeader::kHeaderSize;
    }
    size_t newPad = AllocationHeader::GetPadFor(newSystem, align);
    char* user = static_cast<char*>(newSystem) + newPad + AllocationHeader::kHeaderSize;
    if (newPad + AllocationHeader::kHeaderSize != oldOffset)
        memmove(user, static_cast<char*>(newSystem) + oldOffset, keep);
    AllocationHeader::WriteHeader(user, size, newPad);
    *system = newSystem;
    return user;
}

template <class LLAlloc> class OrreryDefaultAllocator : public BaseAllocator
{
public:
    // Header (8) plus the system slack of a 16-byte-aligned request (15).
    static const size_t kBookKeepingPerAllocation = 23;

    explicit OrreryDefaultAllocator(const char* name) : BaseAllocator(name) {}

    void* Allocate(size_t size, size_t align) override
    {
        size_t systemSize = AllocationHeader::GetSystemSize(size, align);
        if (systemSize == 0)
            return nullptr;
        void* systemBlock = LLAlloc::Malloc(systemSize);
        if (!systemBlock)
            return nullptr;
        void* user = AllocationHeader::Init(systemBlock, size, align);
        if (!RegisterAllocation(user))
        {
            LLAlloc::Free(systemBlock, systemSize);
            return nullptr;
        }
        AllocationHeader::PoisonTail(user, size, systemBlock, systemSize);
        return user;
    }

    void* Reallocate(void* p, size_t size, size_t align) override
    {
        if (!p)
            return Allocate(size, align);
        if (!Contains(p))
        {
            ErrorString("OrreryDefaultAllocator::Reallocate: the pointer was not allocated by this allocator");
            return nullptr;
        }
        size_t systemSize = AllocationHeader::GetSystemSize(size, align);
        if (systemSize == 0)
            return nullptr;
        size_t oldSize = AllocationHeader::GetRequestedSize(p);
        // Out of the registry before the system may hand the old block to
        // another thread, whose registration of the same address would
        // otherwise be refused.
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (!m_Registry.Contains(p))
                return nullptr; // released meanwhile by a racing caller
            UnregisterLocked(p, oldSize);
        }
        void* newSystem = nullptr;
        char* user = static_cast<char*>(ResizeSystemBlock<LLAlloc>(p, size, align, systemSize, &newSystem));
        bool registered;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (!user)
            {
                RegisterLocked(p, oldSize); // the old block is untouched and still ours
                return nullptr;
            }
            registered = RegisterLocked(user, size);
        }
        AllocationHeader::PoisonTail(user, size, newSystem, systemSize);
        // The data lives only in the new block now, so it is returned even unrecorded.
        if (!registered)
            ErrorString("OrreryDefaultAllocator::Reallocate: out of memory for the address registry; the block "
                        "cannot be freed");
        return user;
    }

    void Deallocate(void* p) override
    {
        if (!p)
            return;
        if (!TryDeallocate(p))
            ErrorString("OrreryDefaultAllocator::Deallocate: the pointer was not allocated by this allocator");
    }

    // One registry look-up decides and unregisters, so a foreign pointer is never freed.
    bool TryDeallocate(void* p) override
    {
        if (!p)
            return true;
        size_t size;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (!m_Registry.Contains(p))
                return false;
            size = AllocationHeader::GetRequestedSize(p);
            UnregisterLocked(p, size);
        }
        size_t pad = AllocationHeader::GetPadding(p);
        LLAlloc::Free(AllocationHeader::GetSystemBlock(p), size + pad + AllocationHeader::kHeaderSize);
        return true;
    }

    bool Contains(const void* p) const override
    {
        if (!p)
            return false;
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Registry.Contains(p);
    }

    size_t GetPtrSize(const void* p) const override { return AllocationHeader::GetRequestedSize(p); }

    // Statistics and registry bit for a block whose header is written; false when
    // the registry could not record it (the caller then frees the block).
    bool RegisterAllocation(const void* p)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return RegisterLocked(p, AllocationHeader::GetRequestedSize(p));
    }

    void RegisterDeallocation(const void* p)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_Registry.Contains(p))
            UnregisterLocked(p, AllocationHeader::GetRequestedSize(p));
    }

    ptrdiff_t AllocationPage(const void* p, AllocationRegistry::RequestType request)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Registry.AllocationPage(p, request);
    }

private:
    bool RegisterLocked(const void* p, size_t size)
    {
        ptrdiff_t tables = m_Registry.AllocationPage(p, AllocationRegistry::kRegister);
        if (tables < 0)
            return false;
        RegisterAllocationData(size, kBookKeepingPerAllocation + static_cast<size_t>(tables));
        AddReservedBytes(size + kBookKeepingPerAllocation);
        return true;
    }

    // The address only is used: the block may already have moved.
    void UnregisterLocked(const void* p, size_t size)
    {
        ptrdiff_t tables = m_Registry.AllocationPage(p, AllocationRegistry::kUnregister);
        if (tables > 0)
            return;
        RegisterDeallocationData(size, kBookKeepingPerAllocation + static_cast<size_t>(-tables));
        RemoveReservedBytes(size + kBookKeepingPerAllocation);
    }

    mutable std::mutex m_Mutex;
    AllocationRegistry m_Registry;
};

// The default allocator over the system heap, built for many threads:
//
// - small blocks (up to kMaxCachedBlockSize system bytes, 16-byte alignment)
//   have system sizes rounded to 16-byte classes, and a released one waits in
//   a per-thread cache of its class, still recorded in the registry, with its
//   header marked released, until the same thread asks for that class again
//   (at most kMaxCachedBytesPerThread of class sizes per thread);
// - the ownership registry is read and written without a lock;
// - statistics are kept per thread and summed when read; the peak is exact for
//   one thread and, with several, within kStatisticsFlushBytes per thread.
//
// A thread's caches go back to the system when it ends, on ThreadCleanup, or
// when the allocator is destroyed. The header layout, the statistics per block
// and the refusal of foreign or released pointers are those of the general
// template above.
template <> class OrreryDefaultAllocator<LowLevelAllocator> : public BaseAllocator
{
public:
    static const size_t kBookKeepingPerAllocation = 23;
    static const size_t kMaxCachedBlockSize = 2048;
    static const size_t kClassCount = kMaxCachedBlockSize / 16 + 1;
    static const size_t kMaxCachedBytesPerThread = 256 * 1024;
    static const int64_t kStatisticsFlushBytes = 1024 * 1024;

    explicit OrreryDefaultAllocator(const char* name);
    // Returns every thread's cached blocks; only once no thread uses the allocator.
    ~OrreryDefaultAllocator() override;

    void* Allocate(size_t size, size_t align) override;
    void* Reallocate(void* p, size_t size, size_t align) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override { return AllocationHeader::GetRequestedSize(p); }

    size_t GetAllocatedMemorySize() const override;
    size_t GetReservedMemorySize() const override;
    size_t GetPeakAllocatedMemorySize() const override;
    size_t GetBookKeepingMemorySize() const override;
    uint32_t GetNumberOfAllocations() const override;

    // The calling thread's cached blocks go back to the system.
    void ThreadCleanup() override;

    bool RegisterAllocation(const void* p);
    void RegisterDeallocation(const void* p);
    // Register: 0 or -1; unregister: 0 or 1 (not recorded); query: 1 or 0.
    ptrdiff_t AllocationPage(const void* p, AllocationRegistry::RequestType request);

    struct ThreadCache;
    // Called by a thread's exit hook.
    void ReleaseThreadCache(ThreadCache* cache);

    // False for instances past the number that may cache at once.
    bool CachesPerThread() const { return m_Slot >= 0; }
    // The common paths, inline in OrreryDefaultAllocatorCache.h, only where
    // CachesPerThread: a cached block for a 16-aligned request (null: call
    // Allocate), and a live small block put in the calling thread's cache
    // (false: call TryDeallocate, which decides).
    inline void* TryAllocateCached(size_t size);
    inline bool TryReleaseCached(void* p);

private:
    struct Totals
    {
        int64_t allocated, reserved, bookkeeping, count;
    };

    ThreadCache* GetThreadCache();
    inline ThreadCache* ExistingThreadCache() const;
    bool IsRecorded(ThreadCache* cache, const void* p) const;
    struct LeafEntry;
    bool LookUpLeaf(LeafEntry& entry, const void* p) const;
    ThreadCache* CreateThreadCache();
    void* AllocateSystemBlock(size_t size, size_t align, ThreadCache* cache);
    bool ReleaseToSystem(void* p, size_t size, ThreadCache* cache);
    inline void CountAllocation(ThreadCache* cache, size_t size);
    inline void CountDeallocation(ThreadCache* cache, size_t size);
    void CountShared(int64_t bytes, int64_t count);
    void Flush(ThreadCache* cache);
    void FlushLocked(ThreadCache* cache);
    void RaisePeak(int64_t allocated);
    void RaisePeakSeen(ThreadCache* cache, int64_t view);
    [[gnu::returns_nonnull]] void* AfterCachedAllocation(ThreadCache* cache, void* user, int64_t view);
    Totals Sum() const;

    ConcurrentAllocationRegistry m_Registry;
    // Guards the cache list and the shared totals' flushes.
    mutable std::mutex m_Mutex;
    ThreadCache* m_Caches;
    // Index into every thread's cache table; -1 when all are taken (no caching).
    int m_Slot;
};
