#pragma once
// The per-thread caches of the default allocator over the system heap, and
// their common paths inline, for the allocator itself and for the memory
// manager, which calls them without going through the virtual interface:
//
//   if (void* p = heap->TryAllocateCached(size)) return p;   // else heap->Allocate
//   if (heap->TryReleaseCached(p)) return;                    // else heap->TryDeallocate
//
// Both answer only the plain cases (a cached block of the class; a live,
// recorded, 16-aligned small block of this allocator with room in the cache)
// and leave everything else, including every refusal, to the full operations.
//
// Threading: a cache is used only by its own thread; statistics readers load
// its counters (relaxed) under the allocator's mutex.
#include "Runtime/Allocator/OrreryDefaultAllocator.h"

#include <atomic>
#include <cstring>

namespace default_allocator
{
typedef OrreryDefaultAllocator<LowLevelAllocator> Allocator;

// Allocators that may cache at once; further instances run without caches.
const int kCacheSlots = 16;

// The size field of a block waiting in a cache: no request can be this large.
const uint64_t kReleasedSize = ~uint64_t(0) >> 1;

inline size_t ClassOf(size_t size)
{
    return (size + Allocator::kBookKeepingPerAllocation + 15) >> 4;
}

inline size_t ClassSize(size_t cls)
{
    return cls << 4;
}

inline bool IsCachedSize(size_t size)
{
    return size <= Allocator::kMaxCachedBlockSize - Allocator::kBookKeepingPerAllocation;
}

inline bool IsReleased(uint64_t word)
{
    return (word >> 1) == kReleasedSize;
}

inline void* NextOf(void* user)
{
    void* next;
    memcpy(&next, user, sizeof(next));
    return next;
}

struct ThreadSlot
{
    uint32_t identifier; // of the allocator the cache belongs to; stale entries never match
    Allocator::ThreadCache* cache;
};

// No address has this key, so an entry holding it never matches.
const uintptr_t kNoLeafKey = ~uintptr_t(0);

// Trivial thread-locals: read on every allocation without an initialisation guard.
extern constinit thread_local ThreadSlot t_Slots[kCacheSlots];
} // namespace default_allocator

struct OrreryDefaultAllocator<LowLevelAllocator>::LeafEntry
{
    uintptr_t key;
    ConcurrentAllocationRegistry::Leaf* leaf;
};

struct OrreryDefaultAllocator<LowLevelAllocator>::ThreadCache
{
    void* heads[kClassCount];
    // The class sizes of every block in the lists, at most kMaxCachedBytesPerThread.
    size_t cachedBytes;
    // Written only by the owning thread, read by statistics readers: relaxed
    // loads and stores, never read-modify-write. Reserved and bookkeeping bytes
    // follow from these two (23 bytes per block).
    std::atomic<int64_t> allocated, count;
    int64_t peakSeen;
    // Registry leaves this thread looked up last, by LeafKey: leaves are never
    // freed, so a kept one stays valid. Unused entries hold kNoLeafKey.
    LeafEntry leaves[64];
    // The allocator's list, under its mutex.
    ThreadCache* prev;
    ThreadCache* next;
};

// The calling thread's cache when it has one already; null otherwise (the full
// operations create it). Only for an allocator that caches per thread. A slot
// entry that carries this allocator's identifier always holds a cache.
inline OrreryDefaultAllocator<LowLevelAllocator>::ThreadCache*
OrreryDefaultAllocator<LowLevelAllocator>::ExistingThreadCache() const
{
    const default_allocator::ThreadSlot& entry = default_allocator::t_Slots[m_Slot];
    if (entry.identifier != m_AllocatorIdentifier)
        return nullptr;
    if (!entry.cache)
        __builtin_unreachable(); // lets callers' null checks fold into the one above
    return entry.cache;
}

[[gnu::always_inline]] inline void OrreryDefaultAllocator<LowLevelAllocator>::CountAllocation(ThreadCache* cache,
                                                                                              size_t size)
{
    if (!cache)
    {
        CountShared(static_cast<int64_t>(size), 1);
        return;
    }
    // Relaxed: owner-only fields (see ThreadCache).
    int64_t allocated = cache->allocated.load(std::memory_order_relaxed) + static_cast<int64_t>(size);
    cache->allocated.store(allocated, std::memory_order_relaxed);
    cache->count.store(cache->count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    // This thread's view of the total: what the others have flushed plus its own.
    int64_t view = static_cast<int64_t>(m_TotalAllocatedBytes.load(std::memory_order_relaxed)) + allocated;
    if (view > cache->peakSeen)
        RaisePeakSeen(cache, view);
    if (allocated > kStatisticsFlushBytes)
        FlushLocked(cache);
}

[[gnu::always_inline]] inline void OrreryDefaultAllocator<LowLevelAllocator>::CountDeallocation(ThreadCache* cache,
                                                                                                size_t size)
{
    if (!cache)
    {
        CountShared(-static_cast<int64_t>(size), -1);
        return;
    }
    // Relaxed: owner-only fields (see ThreadCache).
    int64_t allocated = cache->allocated.load(std::memory_order_relaxed) - static_cast<int64_t>(size);
    cache->allocated.store(allocated, std::memory_order_relaxed);
    cache->count.store(cache->count.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
    if (allocated < -kStatisticsFlushBytes)
        FlushLocked(cache);
}

[[gnu::always_inline]] inline void* OrreryDefaultAllocator<LowLevelAllocator>::TryAllocateCached(size_t size)
{
    using namespace default_allocator;
    // Size 0 (which the memory manager raises to 1) takes the full path as well.
    if (size - 1 >= Allocator::kMaxCachedBlockSize - Allocator::kBookKeepingPerAllocation)
        return nullptr;
    ThreadCache* cache = ExistingThreadCache();
    if (!cache)
        return nullptr;
    const size_t cls = ClassOf(size);
    void* user = cache->heads[cls];
    if (!user)
        return nullptr;
    cache->heads[cls] = NextOf(user);
    cache->cachedBytes -= ClassSize(cls);
    // Same system block and alignment: the same pad (its bytes and length are
    // still in place), so the same address as recorded in the registry; only
    // the size changes.
    const uint64_t word = (static_cast<uint64_t>(size) << 1) | (AllocationHeader::ReadWord(user) & 1);
    memcpy(static_cast<char*>(user) - AllocationHeader::kHeaderSize, &word, sizeof(word));
#if defined(ORRERY_ALLOCATOR_ASAN)
    ORRERY_ASAN_UNPOISON(user, size);
    char* systemBlock = static_cast<char*>(user) - AllocationHeader::kHeaderSize - AllocationHeader::GetPadding(user);
    AllocationHeader::PoisonTail(user, size, systemBlock, ClassSize(cls));
#endif
    // CountAllocation, with its rare follow-ups out of line and in tail position,
    // so that callers' common path needs no stack frame. Relaxed: owner-only
    // fields (see ThreadCache) and a statistics snapshot.
    const int64_t allocated = cache->allocated.load(std::memory_order_relaxed) + static_cast<int64_t>(size);
    cache->allocated.store(allocated, std::memory_order_relaxed);
    cache->count.store(cache->count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    const int64_t view = static_cast<int64_t>(m_TotalAllocatedBytes.load(std::memory_order_relaxed)) + allocated;
    if (view > cache->peakSeen || allocated > kStatisticsFlushBytes) [[unlikely]]
        return AfterCachedAllocation(cache, user, view);
    return user;
}

[[gnu::always_inline]] inline bool OrreryDefaultAllocator<LowLevelAllocator>::TryReleaseCached(void* p)
{
    using namespace default_allocator;
    ThreadCache* cache = ExistingThreadCache();
    if (!cache)
        return false;
    // The header is read only once the registry vouches that the block is ours.
    const uintptr_t key = ConcurrentAllocationRegistry::LeafKey(p);
    const LeafEntry& entry = cache->leaves[key & 63];
    if (entry.key != key || !ConcurrentAllocationRegistry::LeafContains(entry.leaf, p))
        return false;
    const uint64_t word = AllocationHeader::ReadWord(p);
    const size_t size = static_cast<size_t>(word >> 1);
    // A released block's size field is far above the cached sizes.
    if (!IsCachedSize(size) || (reinterpret_cast<uintptr_t>(p) & 15) != 0)
        return false;
    // Laid out as a 16-aligned block (a pad of 0 or 8), so a 16-aligned request may reuse it.
    size_t pad = 0;
    if (word & 1)
    {
        pad = AllocationHeader::GetPadding(p);
        if (pad >= 16)
            return false;
    }
    const size_t cls = ClassOf(size);
    if (cache->cachedBytes + ClassSize(cls) > kMaxCachedBytesPerThread)
        return false;
    const uint64_t released = (kReleasedSize << 1) | (word & 1);
    memcpy(static_cast<char*>(p) - AllocationHeader::kHeaderSize, &released, sizeof(released));
    void* next = cache->heads[cls];
    ORRERY_ASAN_UNPOISON(p, sizeof(next)); // a block shorter than the link
    memcpy(p, &next, sizeof(next));
    cache->heads[cls] = p;
    cache->cachedBytes += ClassSize(cls);
    char* systemBlock = static_cast<char*>(p) - AllocationHeader::kHeaderSize - pad;
    ORRERY_ASAN_POISON(static_cast<char*>(p) + sizeof(void*),
                       systemBlock + ClassSize(cls) - (static_cast<char*>(p) + sizeof(void*)));
    (void)systemBlock;
    CountDeallocation(cache, size);
    return true;
}
