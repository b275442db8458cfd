/*
 * Routes each request either to a TLSF pool or to a system block with its own record. Allocate
 * tries the pools under the lock and falls back to AllocateLarge when they yield nothing, whatever
 * the size. Freeing and resizing find the owner by address, first among the pool ranges and then
 * in the list of large records. Pools, records and statistics share one mutex, and helpers that
 * touch them expect the caller to have dealt with locking. System calls for large blocks are made
 * outside the lock.
 */
#pragma once
// Heap over TLSF pools: small and medium requests are served from pools of a
// fixed size taken from the system, larger ones get a system block each.
//
//   DynamicHeapAllocator<LowLevelAllocator> heap(1024 * 1024, 0, true, "ALLOC_FALLBACK");
//   void* p = heap.Allocate(300 * 1024, 16);   // from a new 1 MiB pool
//   void* q = heap.Allocate(600 * 1024, 16);   // a large block of its own
//   heap.Deallocate(p);                         // last block: the pool goes back
//   heap.Deallocate(q);
//
// With the locking flag every operation holds the allocator's mutex; without it
// the owner serialises calls, and only the pointer queries lock when they come
// from a thread other than the main thread.
#include "Platform/TLSF/tlsf.h"
#include "Runtime/Allocator/AllocationHeader.h"
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/LowLevelAllocator.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"
#include <chrono>
#include <mutex>
#include <thread>

template <class LLAlloc> class DynamicHeapAllocator : public BaseAllocator
{
public:
    // Lives at the start of the system block it describes, with the TLSF area behind it, so
    // releasing that block also destroys this element.
    struct PoolElement
    {
        PoolElement* prev;
        PoolElement* next;
        tlsf_t tlsf;
        void* memory;
        size_t size;
        // Live blocks in this pool; TryDeallocate releases the pool when it drops to zero.
        uint32_t allocationCount;
    };

    DynamicHeapAllocator(size_t poolIncrementSize, size_t splitSize, bool useLocking, const char* name)
        : BaseAllocator(name), m_SplitSize(splitSize), m_UseLocking(useLocking), m_PoolSize(poolIncrementSize),
          m_LargeAllocations(nullptr)
    {
        m_SmallPools = m_LargePools = nullptr;
    }

    ~DynamicHeapAllocator() override
    {
        DestroyPools(m_SmallPools);
        DestroyPools(m_LargePools);
    }

    void* Allocate(size_t size, size_t align) override
    {
        if (align < 16)
            align = 16;
        size_t rounded = RoundedSize(size, align);
        if (rounded == 0)
        {
            ErrorString("Size overflow in allocator.");
            return nullptr;
        }
        {
            // The scope ends before AllocateLarge, which takes the same non-recursive mutex itself
            // and may sleep while it waits for memory.
            ConditionalLock lock(m_Mutex, m_UseLocking);
            if (void* p = AllocateFromPools(size, align, rounded))
                return p;
        }
        return AllocateLarge(size, align);
    }

    void* Reallocate(void* p, size_t size, size_t align) override
    {
        if (!p)
            return Allocate(size, align);
        if (size == 0)
        {
            Deallocate(p);
            return nullptr;
        }
        if (align < 16)
            align = 16;
        // Needed by the copy at the end: the TLSF block size for a pool block, the requested size
        // for a large one.
        size_t oldSize;
        {
            ConditionalLock lock(m_Mutex, m_UseLocking);
            if (PoolElement* pool = FindPoolFromPtrLocked(p))
            {
                oldSize = tlsf_block_size(p);
                size_t rounded = RoundUp(size, align);
                if (rounded != 0)
                {
                    // A resize within the pool leaves the block count and the pool's count alone.
                    // A null result falls through to allocate, copy and free, which relies on p
                    // still being intact.
                    if (void* q = tlsf_realloc_align(pool->tlsf, p, align, rounded))
                    {
                        size_t newSize = tlsf_block_size(q);
                        // The old size goes first; it is part of the total, so the unsigned
                        // subtraction cannot wrap.
                        StoreRelaxed(m_TotalAllocatedBytes, LoadRelaxed(m_TotalAllocatedBytes) - oldSize + newSize);
                        UpdatePeak();
                        return q;
                    }
                }
            }
            else if (FindLargeLocked(p))
            {
                // Large blocks are not resized in place; they take the moving path below.
                oldSize = AllocationHeader::GetRequestedSize(p);
            }
            else
            {
                ErrorString("DynamicHeapAllocator::Reallocate: the pointer was not allocated by this allocator");
                return nullptr;
            }
        }
        // The lock has been released by now because Allocate and Deallocate each take it. The old
        // block is freed only after the copy, so when this returns null the caller still owns p.
        void* q = Allocate(size, align);
        if (!q)
            return nullptr;
        memcpy(q, p, oldSize < size ? oldSize : size);
        Deallocate(p);
        return q;
    }

    void Deallocate(void* p) override { TryDeallocate(p); }

    bool TryDeallocate(void* p) override
    {
        if (!p)
            return true;
        LargeAllocation* large = nullptr;
        {
            ConditionalLock lock(m_Mutex, m_UseLocking);
            if (PoolElement* pool = FindPoolFromPtrLocked(p))
            {
                // The size has to be read while the block is still allocated, and it is the same
                // measure that AllocateFromPool added.
                size_t blockSize = tlsf_block_size(p);
                tlsf_free(pool->tlsf, p);
                StoreRelaxed(m_TotalAllocatedBytes, LoadRelaxed(m_TotalAllocatedBytes) - blockSize);
                StoreRelaxed(m_NumAllocations, LoadRelaxed(m_NumAllocations) - 1);
                if (--pool->allocationCount == 0)
                    ReleasePool(pool);
                return true;
            }
            // Once unlinked, the record can be reached by this thread alone, so both system frees
            // can wait until the lock is released.
            large = UnlinkLargeLocked(p);
            if (!large)
                return false;
            RemoveReservedBytes(large->size);
            RegisterDeallocationData(large->size, large->systemSize - large->size);
        }
        // The record holds the block's address and size, so it must be freed last.
        LLAlloc::Free(large->systemBlock, large->systemSize);
        LLAlloc::Free(large, sizeof(LargeAllocation));
        return true;
    }

    bool Contains(const void* p) const override
    {
        if (!p)
            return false;
        ConditionalLock lock(m_Mutex, m_UseLocking || !CurrentThreadIsMainThread());
        return FindPoolFromPtrLocked(p) != nullptr || FindLargeLocked(p) != nullptr;
    }

    size_t GetPtrSize(const void* p) const override
    {
        if (!p)
            return 0;
        ConditionalLock lock(m_Mutex, m_UseLocking || !CurrentThreadIsMainThread());
        if (FindPoolFromPtrLocked(p))
            return tlsf_block_size(const_cast<void*>(p));
        if (FindLargeLocked(p))
            return AllocationHeader::GetRequestedSize(p);
        return 0;
    }

    // Runs TLSF's own check on each pool and then walks its blocks to confirm they lie inside the
    // pool's memory. It goes on after an error, and large blocks are not examined.
    bool CheckIntegrity() override
    {
        ConditionalLock lock(m_Mutex, m_UseLocking);
        bool ok = true;
        for (PoolElement* list : {m_SmallPools, m_LargePools})
        {
            for (PoolElement* pool = list; pool; pool = pool->next)
            {
                if (tlsf_check_heap(pool->tlsf) != 0)
                    ok = false;
                WalkState state = {pool, 0};
                tlsf_walk_heap(pool->tlsf, &WalkBlock, &state);
                if (state.errors != 0)
                    ok = false;
            }
        }
        return ok;
    }

    // The lock is gone when this returns, so the element may be used only while a block in that
    // pool is known to stay allocated.
    PoolElement* FindPoolFromPtr(const void* p) const
    {
        ConditionalLock lock(m_Mutex, m_UseLocking || !CurrentThreadIsMainThread());
        return FindPoolFromPtrLocked(p);
    }

    size_t GetPoolSize() const { return m_PoolSize; }
    int GetPoolCount() const
    {
        ConditionalLock lock(m_Mutex, m_UseLocking || !CurrentThreadIsMainThread());
        int count = 0;
        for (PoolElement* list : {m_SmallPools, m_LargePools})
            for (PoolElement* pool = list; pool; pool = pool->next)
                ++count;
        return count;
    }

private:
    // Kept in a system allocation of its own, so ownership is decided by comparing addresses and
    // nothing is read near an unknown pointer.
    struct LargeAllocation
    {
        LargeAllocation* next;
        void* systemBlock;
        // The address handed out, which is the lookup key; a pointer into the middle of the block
        // is not found.
        void* userPtr;
        size_t systemSize;
        size_t size;
    };

    // Carried through tlsf_walk_heap's user pointer so that the static callback knows which pool
    // it is checking.
    struct WalkState
    {
        PoolElement* pool;
        int errors;
    };

    // Locks only when asked to: the fallback heap locks always, others only off the main thread.
    class ConditionalLock
    {
    public:
        ConditionalLock(std::mutex& mutex, bool lock) : m_Mutex(lock ? &mutex : nullptr)
        {
            if (m_Mutex)
                m_Mutex->lock();
        }
        ~ConditionalLock()
        {
            if (m_Mutex)
                m_Mutex->unlock();
        }

    private:
        // Null when no lock was asked for, which tells the destructor to leave the mutex alone.
        std::mutex* m_Mutex;
    };

    // Rounded to a multiple of 16 so that the TLSF area behind the header keeps the system block's
    // 16-byte alignment.
    static const size_t kPoolHeaderSize = (sizeof(PoolElement) + 15) & ~size_t(15);

    // align must be a power of two. 0 signals overflow, so callers test for it before using the
    // result.
    static size_t RoundUp(size_t value, size_t align)
    {
        if (value > SIZE_MAX - (align - 1))
            return 0;
        return (value + align - 1) & ~(align - 1);
    }

    // Size rounded to the alignment and, above 32 bytes, to the TLSF class granule; 0 on overflow.
    static size_t RoundedSize(size_t size, size_t align)
    {
        // A zero size counts as one byte, so a valid request never rounds to 0 and that value can
        // stand for overflow.
        size_t rounded = RoundUp(size == 0 ? 1 : size, align);
        if (rounded > 32 && rounded != 0)
        {
            // k is the index of the highest set bit, and the granule is 1/32 of that power of two.
            // For 5000 bytes at align 16, rounded is 5008, k is 12 and the granule 128, giving
            // 5120. Being above 32 keeps k - 5 from going negative, and as both steps are powers
            // of two the result stays a multiple of align.
            unsigned k = 63u - static_cast<unsigned>(__builtin_clzll(static_cast<unsigned long long>(rounded)));
            rounded = RoundUp(rounded, size_t(1) << (k - 5));
        }
        return rounded;
    }

    static void WalkBlock(void* ptr, size_t size, int /*used*/, void* user)
    {
        WalkState* state = static_cast<WalkState*>(user);
        char* begin = static_cast<char*>(state->pool->memory);
        char* p = static_cast<char*>(ptr);
        if (p < begin || p + size > begin + state->pool->size)
            ++state->errors;
    }

    // The pool paths adjust the total themselves, so they must call this after each increase.
    void UpdatePeak()
    {
        size_t allocated = LoadRelaxed(m_TotalAllocatedBytes);
        if (allocated > LoadRelaxed(m_PeakAllocatedBytes))
            StoreRelaxed(m_PeakAllocatedBytes, allocated);
    }

    // Returns the list head by reference so that callers can relink it. With a split size of 0 no
    // request is below it and the large list serves them all.
    PoolElement*& ListFor(size_t rounded) { return rounded < m_SplitSize ? m_SmallPools : m_LargePools; }

    // The pool that last had room becomes the first one tried for the next request.
    static void MoveToFront(PoolElement*& list, PoolElement* pool)
    {
        if (list == pool)
            return;
        Unlink(list, pool);
        PushFront(list, pool);
    }

    // A pool without a predecessor is the head, so list must be the list that holds it, or the
    // wrong head would be overwritten.
    static void Unlink(PoolElement*& list, PoolElement* pool)
    {
        if (pool->prev)
            pool->prev->next = pool->next;
        else
            list = pool->next;
        if (pool->next)
            pool->next->prev = pool->prev;
        pool->prev = pool->next = nullptr;
    }

    static void PushFront(PoolElement*& list, PoolElement* pool)
    {
        pool->prev = nullptr;
        pool->next = list;
        if (list)
            list->prev = pool;
        list = pool;
    }

    // Counts the size TLSF really gave, which can exceed the request; freeing subtracts the same
    // figure.
    void* AllocateFromPool(PoolElement* pool, size_t align, size_t rounded)
    {
        void* p = tlsf_memalign(pool->tlsf, align, rounded);
        if (!p)
            return nullptr;
        ++pool->allocationCount;
        StoreRelaxed(m_TotalAllocatedBytes, LoadRelaxed(m_TotalAllocatedBytes) + tlsf_block_size(p));
        StoreRelaxed(m_NumAllocations, LoadRelaxed(m_NumAllocations) + 1);
        UpdatePeak();
        return p;
    }

    // With 1 MiB pools, requests from 1 MiB up skip the pools. Those under 256 KiB try every pool
    // in their list, while bigger ones try only the first. A new pool is created only below 512
    // KiB. Null sends the caller on to a large block.
    void* AllocateFromPools(size_t size, size_t align, size_t rounded)
    {
        if (size >= m_PoolSize)
            return nullptr;
        PoolElement*& list = ListFor(rounded);
        if (list)
        {
            if (void* p = AllocateFromPool(list, align, rounded))
                return p;
        }
        if (size < m_PoolSize / 4)
        {
            // The head has already failed above, so the search starts at the second pool.
            for (PoolElement* pool = list ? list->next : nullptr; pool; pool = pool->next)
            {
                if (void* p = AllocateFromPool(pool, align, rounded))
                {
                    // Relinking changes pool->next, which is harmless only because the loop is
                    // left at once.
                    MoveToFront(list, pool);
                    return p;
                }
            }
        }
        if (size >= m_PoolSize / 2)
            return nullptr;
        // Each time the system refuses, the pool size is halved, as long as it stays above twice
        // the request. For 100 KiB and 1 MiB pools the attempts are 1024, 512 and 256 KiB.
        for (size_t poolSize = m_PoolSize; poolSize > 2 * size; poolSize /= 2)
        {
            void* memory = LLAlloc::Malloc(poolSize);
            if (!memory)
                continue;
            PoolElement* pool = static_cast<PoolElement*>(memory);
            pool->tlsf = tlsf_create(static_cast<char*>(memory) + kPoolHeaderSize, poolSize - kPoolHeaderSize);
            if (!pool->tlsf)
            {
                LLAlloc::Free(memory, poolSize);
                return nullptr;
            }
            pool->memory = memory;
            pool->size = poolSize;
            pool->allocationCount = 0;
            // Counting and linking come before the first allocation because ReleasePool reverses
            // both if that allocation fails.
            AddReservedBytes(poolSize);
            PushFront(list, pool);
            if (void* p = AllocateFromPool(pool, align, rounded))
                return p;
            // Alignment overhead can still leave a fresh pool too small; the pool is dropped again.
            ReleasePool(pool);
            return nullptr;
        }
        return nullptr;
    }

    void* AllocateLarge(size_t size, size_t align)
    {
        size_t systemSize = AllocationHeader::GetSystemSize(size, align);
        if (systemSize == 0)
        {
            ErrorString("Size overflow in allocator.");
            return nullptr;
        }
        // The record is taken first, so if the block itself cannot be had there is only the record
        // to give back.
        LargeAllocation* record = static_cast<LargeAllocation*>(LLAlloc::Malloc(sizeof(LargeAllocation)));
        if (!record)
            return nullptr;
        void* systemBlock = LLAlloc::Malloc(systemSize);
        // Up to four retries wait 50, 100, 150 and 200 ms, half a second in total, in case memory
        // is released meanwhile.
        for (int probe = 1; !systemBlock && probe <= 4; ++probe)
        {
            printf_console("DynamicHeapAllocator allocation probe %d failed - Could not get memory for large "
                           "allocation %llu.\n",
                           probe, static_cast<unsigned long long>(size));
            std::this_thread::sleep_for(std::chrono::milliseconds(50 * probe));
            systemBlock = LLAlloc::Malloc(systemSize);
        }
        if (!systemBlock)
        {
            printf_console("DynamicHeapAllocator out of memory - Could not get memory for large allocation %llu!\n",
                           static_cast<unsigned long long>(size));
            LLAlloc::Free(record, sizeof(LargeAllocation));
            return nullptr;
        }
        void* user = AllocationHeader::Init(systemBlock, size, align);
        AllocationHeader::PoisonTail(user, size, systemBlock, systemSize);
        record->systemBlock = systemBlock;
        record->userPtr = user;
        record->systemSize = systemSize;
        record->size = size;

        // Header and record are complete before the entry is linked, so whoever finds it under the
        // lock sees finished data.
        ConditionalLock lock(m_Mutex, m_UseLocking);
        record->next = m_LargeAllocations;
        m_LargeAllocations = record;
        // Only the requested size counts as reserved; the rest of the system block goes to
        // bookkeeping. TryDeallocate must subtract the same split.
        AddReservedBytes(size);
        RegisterAllocationData(size, systemSize - size);
        return user;
    }

    void ReleasePool(PoolElement* pool)
    {
        // A pool does not store which list it belongs to, so it is searched for; anything not in
        // the small list is taken to be in the large one.
        Unlink(pool == m_SmallPools || IsInList(m_SmallPools, pool) ? m_SmallPools : m_LargePools, pool);
        RemoveReservedBytes(pool->size);
        tlsf_destroy(pool->tlsf);
        // The element sits inside this memory, so the free comes last and pool is invalid
        // afterwards.
        LLAlloc::Free(pool->memory, pool->size);
    }

    static bool IsInList(PoolElement* list, PoolElement* pool)
    {
        for (; list; list = list->next)
            if (list == pool)
                return true;
        return false;
    }

    // list must be one of the two members: ReleasePool moves that member's head on, which is what
    // ends the loop.
    void DestroyPools(PoolElement*& list)
    {
        while (list)
            ReleasePool(list);
    }

    // The range leaves out the pool's header and its end address. The cost grows with the number
    // of pools, since both lists are scanned.
    PoolElement* FindPoolFromPtrLocked(const void* p) const
    {
        const char* c = static_cast<const char*>(p);
        for (PoolElement* list : {m_SmallPools, m_LargePools})
            for (PoolElement* pool = list; pool; pool = pool->next)
                if (c >= static_cast<const char*>(pool->memory) + kPoolHeaderSize &&
                    c < static_cast<const char*>(pool->memory) + pool->size)
                    return pool;
        return nullptr;
    }

    LargeAllocation* FindLargeLocked(const void* p) const
    {
        for (LargeAllocation* a = m_LargeAllocations; a; a = a->next)
            if (a->userPtr == p)
                return a;
        return nullptr;
    }

    LargeAllocation* UnlinkLargeLocked(const void* p)
    {
        // Walking the links rather than the records lets the first entry be removed in the same
        // way as a later one.
        for (LargeAllocation** link = &m_LargeAllocations; *link; link = &(*link)->next)
        {
            if ((*link)->userPtr == p)
            {
                LargeAllocation* a = *link;
                *link = a->next;
                return a;
            }
        }
        return nullptr;
    }

    size_t m_SplitSize;
    PoolElement* m_SmallPools;
    PoolElement* m_LargePools;
    bool m_UseLocking;
    // Mutable because the const queries lock it too.
    mutable std::mutex m_Mutex;
    // The size tried first for a new pool and the base for the size limits; a pool can be smaller
    // when the system is short of memory.
    size_t m_PoolSize;
    LargeAllocation* m_LargeAllocations;
};
