// The default allocator over the system heap: per-thread caches of small
// blocks, a registry read without a lock, and statistics kept per thread.
#include "Runtime/Allocator/OrreryDefaultAllocator.h"
#include "Runtime/Allocator/OrreryDefaultAllocatorCache.h"

#include <new>

namespace default_allocator
{
// Every small block is at least its 16-byte-alignment class long, whatever its
// alignment, so any one laid out as a 16-aligned block can serve its class.
inline size_t SystemSizeFor(size_t size, size_t align)
{
    size_t systemSize = AllocationHeader::GetSystemSize(size, align);
    if (systemSize != 0 && IsCachedSize(size) && systemSize < ClassSize(ClassOf(size)))
        systemSize = ClassSize(ClassOf(size));
    return systemSize;
}

struct SlotOwner
{
    Allocator* allocator;
    uint32_t identifier;
};

// Guards the slot owners, thread exit and allocator destruction. Never
// destroyed: threads may end while the process exits.
std::mutex& CacheMutex()
{
    alignas(std::mutex) static unsigned char storage[sizeof(std::mutex)];
    static std::mutex* mutex = new (storage) std::mutex();
    return *mutex;
}

SlotOwner g_SlotOwners[kCacheSlots];

constinit thread_local ThreadSlot t_Slots[kCacheSlots] = {};
// 0: no exit hook yet, 1: hook armed, 2: the thread is ending (no new caches).
thread_local int t_ExitState = 0;

struct ThreadExitHook
{
    ThreadExitHook() { t_ExitState = 1; }
    ~ThreadExitHook()
    {
        t_ExitState = 2;
        std::lock_guard<std::mutex> lock(CacheMutex());
        for (int slot = 0; slot < kCacheSlots; ++slot)
        {
            ThreadSlot& entry = t_Slots[slot];
            if (entry.cache && g_SlotOwners[slot].allocator && g_SlotOwners[slot].identifier == entry.identifier)
                g_SlotOwners[slot].allocator->ReleaseThreadCache(entry.cache);
            entry.cache = nullptr;
            entry.identifier = 0;
        }
    }
};

void ArmThreadExitHook()
{
    static thread_local ThreadExitHook hook;
    (void)hook;
}
} // namespace default_allocator

OrreryDefaultAllocator<LowLevelAllocator>::OrreryDefaultAllocator(const char* name)
    : BaseAllocator(name), m_Caches(nullptr), m_Slot(-1)
{
    using namespace default_allocator;
    std::lock_guard<std::mutex> lock(CacheMutex());
    for (int slot = 0; slot < kCacheSlots; ++slot)
    {
        if (g_SlotOwners[slot].allocator == nullptr)
        {
            g_SlotOwners[slot].allocator = this;
            g_SlotOwners[slot].identifier = m_AllocatorIdentifier;
            m_Slot = slot;
            break;
        }
    }
}

OrreryDefaultAllocator<LowLevelAllocator>::~OrreryDefaultAllocator()
{
    using namespace default_allocator;
    std::lock_guard<std::mutex> lock(CacheMutex());
    while (m_Caches)
        ReleaseThreadCache(m_Caches);
    if (m_Slot >= 0)
        g_SlotOwners[m_Slot] = SlotOwner{nullptr, 0};
}

inline OrreryDefaultAllocator<LowLevelAllocator>::ThreadCache*
OrreryDefaultAllocator<LowLevelAllocator>::GetThreadCache()
{
    if (m_Slot < 0)
        return nullptr;
    default_allocator::ThreadSlot& entry = default_allocator::t_Slots[m_Slot];
    if (entry.identifier == m_AllocatorIdentifier)
        return entry.cache;
    return CreateThreadCache();
}

[[gnu::noinline]] OrreryDefaultAllocator<LowLevelAllocator>::ThreadCache*
OrreryDefaultAllocator<LowLevelAllocator>::CreateThreadCache()
{
    using namespace default_allocator;
    if (t_ExitState == 2)
        return nullptr; // the thread is ending: nothing would return a new cache
    if (t_ExitState == 0)
        ArmThreadExitHook();
    // Zeroed: empty lists and statistics.
    ThreadCache* cache = static_cast<ThreadCache*>(MemoryManager::LowLevelCAllocate(1, sizeof(ThreadCache)));
    if (!cache)
        return nullptr;
    for (LeafEntry& entry : cache->leaves)
        entry.key = kNoLeafKey;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        cache->prev = nullptr;
        cache->next = m_Caches;
        if (m_Caches)
            m_Caches->prev = cache;
        m_Caches = cache;
    }
    // Whatever an earlier allocator in this slot left here was freed with it.
    t_Slots[m_Slot] = ThreadSlot{m_AllocatorIdentifier, cache};
    return cache;
}

void OrreryDefaultAllocator<LowLevelAllocator>::ReleaseThreadCache(ThreadCache* cache)
{
    using namespace default_allocator;
    for (size_t cls = 0; cls < kClassCount; ++cls)
    {
        for (void* user = cache->heads[cls]; user;)
        {
            // Only the unpoisoned link and header of a cached block are read here.
            void* next = NextOf(user);
            m_Registry.Unregister(user);
            LowLevelAllocator::Free(AllocationHeader::GetSystemBlock(user), ClassSize(cls));
            user = next;
        }
    }
    std::lock_guard<std::mutex> lock(m_Mutex);
    Flush(cache);
    if (cache->prev)
        cache->prev->next = cache->next;
    else
        m_Caches = cache->next;
    if (cache->next)
        cache->next->prev = cache->prev;
    LowLevelAllocator::Free(cache, sizeof(ThreadCache));
}

void OrreryDefaultAllocator<LowLevelAllocator>::ThreadCleanup()
{
    using namespace default_allocator;
    if (m_Slot < 0)
        return;
    std::lock_guard<std::mutex> lock(CacheMutex());
    ThreadSlot& entry = t_Slots[m_Slot];
    if (entry.identifier != m_AllocatorIdentifier || !entry.cache)
        return;
    ReleaseThreadCache(entry.cache);
    entry = ThreadSlot{0, nullptr};
}

void OrreryDefaultAllocator<LowLevelAllocator>::Flush(ThreadCache* cache)
{
    // Relaxed: statistics; the owner is the only writer of its cache's fields.
    int64_t allocated = cache->allocated.load(std::memory_order_relaxed);
    int64_t count = cache->count.load(std::memory_order_relaxed);
    int64_t overhead = count * int64_t(kBookKeepingPerAllocation);
    m_TotalAllocatedBytes.fetch_add(static_cast<size_t>(allocated), std::memory_order_relaxed);
    m_TotalReservedBytes.fetch_add(static_cast<size_t>(allocated + overhead), std::memory_order_relaxed);
    m_BookKeepingMemoryUsage.fetch_add(static_cast<size_t>(overhead), std::memory_order_relaxed);
    m_NumAllocations.fetch_add(static_cast<uint32_t>(count), std::memory_order_relaxed);
    cache->allocated.store(0, std::memory_order_relaxed);
    cache->count.store(0, std::memory_order_relaxed);
}

[[gnu::noinline]] void OrreryDefaultAllocator<LowLevelAllocator>::RaisePeak(int64_t allocated)
{
    if (allocated <= 0)
        return;
    // Relaxed: the peak is a statistic; the loop only keeps the larger value.
    size_t peak = m_PeakAllocatedBytes.load(std::memory_order_relaxed);
    while (static_cast<size_t>(allocated) > peak &&
           !m_PeakAllocatedBytes.compare_exchange_weak(peak, static_cast<size_t>(allocated), std::memory_order_relaxed))
    {
    }
}

[[gnu::noinline]] void OrreryDefaultAllocator<LowLevelAllocator>::RaisePeakSeen(ThreadCache* cache, int64_t view)
{
    RaisePeak(view);
    // Relaxed: a statistic.
    cache->peakSeen = static_cast<int64_t>(m_PeakAllocatedBytes.load(std::memory_order_relaxed));
}

// A new peak in this thread's view, or a flush, after a block from the cache.
[[gnu::noinline]] void* OrreryDefaultAllocator<LowLevelAllocator>::AfterCachedAllocation(ThreadCache* cache, void* user,
                                                                                         int64_t view)
{
    if (view > cache->peakSeen)
        RaisePeakSeen(cache, view);
    // Relaxed: an owner-only field.
    if (cache->allocated.load(std::memory_order_relaxed) > kStatisticsFlushBytes)
        FlushLocked(cache);
    return user;
}

// A thread without a cache (it is ending, or every slot is taken) counts in the shared totals.
[[gnu::noinline]] void OrreryDefaultAllocator<LowLevelAllocator>::CountShared(int64_t bytes, int64_t count)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    int64_t overhead = count * int64_t(kBookKeepingPerAllocation);
    // Relaxed: statistics, written under the mutex.
    m_TotalAllocatedBytes.fetch_add(static_cast<size_t>(bytes), std::memory_order_relaxed);
    m_TotalReservedBytes.fetch_add(static_cast<size_t>(bytes + overhead), std::memory_order_relaxed);
    m_BookKeepingMemoryUsage.fetch_add(static_cast<size_t>(overhead), std::memory_order_relaxed);
    m_NumAllocations.fetch_add(static_cast<uint32_t>(count), std::memory_order_relaxed);
    if (count > 0)
        RaisePeak(Sum().allocated);
}

[[gnu::noinline]] void OrreryDefaultAllocator<LowLevelAllocator>::FlushLocked(ThreadCache* cache)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    Flush(cache);
}

// Under m_Mutex or not: the cache list is read under it here.
OrreryDefaultAllocator<LowLevelAllocator>::Totals OrreryDefaultAllocator<LowLevelAllocator>::Sum() const
{
    // Relaxed: statistics snapshots.
    Totals totals = {static_cast<int64_t>(m_TotalAllocatedBytes.load(std::memory_order_relaxed)),
                     static_cast<int64_t>(m_TotalReservedBytes.load(std::memory_order_relaxed)),
                     static_cast<int64_t>(m_BookKeepingMemoryUsage.load(std::memory_order_relaxed)),
                     static_cast<int64_t>(static_cast<int32_t>(m_NumAllocations.load(std::memory_order_relaxed)))};
    for (ThreadCache* cache = m_Caches; cache; cache = cache->next)
    {
        int64_t allocated = cache->allocated.load(std::memory_order_relaxed);
        int64_t count = cache->count.load(std::memory_order_relaxed);
        totals.allocated += allocated;
        totals.reserved += allocated + count * int64_t(kBookKeepingPerAllocation);
        totals.bookkeeping += count * int64_t(kBookKeepingPerAllocation);
        totals.count += count;
    }
    return totals;
}

size_t OrreryDefaultAllocator<LowLevelAllocator>::GetAllocatedMemorySize() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return static_cast<size_t>(Sum().allocated);
}

size_t OrreryDefaultAllocator<LowLevelAllocator>::GetReservedMemorySize() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return static_cast<size_t>(Sum().reserved);
}

size_t OrreryDefaultAllocator<LowLevelAllocator>::GetPeakAllocatedMemorySize() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    size_t allocated = static_cast<size_t>(Sum().allocated);
    // Relaxed: a statistic.
    size_t peak = m_PeakAllocatedBytes.load(std::memory_order_relaxed);
    return peak > allocated ? peak : allocated;
}

size_t OrreryDefaultAllocator<LowLevelAllocator>::GetBookKeepingMemorySize() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return static_cast<size_t>(Sum().bookkeeping) + m_Registry.GetBookKeepingSize();
}

uint32_t OrreryDefaultAllocator<LowLevelAllocator>::GetNumberOfAllocations() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return static_cast<uint32_t>(Sum().count);
}

[[gnu::noinline]] void* OrreryDefaultAllocator<LowLevelAllocator>::AllocateSystemBlock(size_t size, size_t align,
                                                                                       ThreadCache* cache)
{
    size_t systemSize = default_allocator::SystemSizeFor(size, align);
    if (systemSize == 0)
        return nullptr;
    void* systemBlock = LowLevelAllocator::Malloc(systemSize);
    if (!systemBlock)
        return nullptr;
    void* user = AllocationHeader::Init(systemBlock, size, align);
    if (!m_Registry.Register(user))
    {
        LowLevelAllocator::Free(systemBlock, systemSize);
        return nullptr;
    }
    CountAllocation(cache, size);
    AllocationHeader::PoisonTail(user, size, systemBlock, systemSize);
    return user;
}

inline bool OrreryDefaultAllocator<LowLevelAllocator>::IsRecorded(ThreadCache* cache, const void* p) const
{
    uintptr_t key = ConcurrentAllocationRegistry::LeafKey(p);
    LeafEntry& entry = cache->leaves[key & 63];
    if (entry.key == key && entry.leaf)
        return ConcurrentAllocationRegistry::LeafContains(entry.leaf, p);
    return LookUpLeaf(entry, p);
}

[[gnu::noinline]] bool OrreryDefaultAllocator<LowLevelAllocator>::LookUpLeaf(LeafEntry& entry, const void* p) const
{
    ConcurrentAllocationRegistry::Leaf* leaf = m_Registry.FindLeaf(p);
    if (!leaf)
        return false;
    entry.key = ConcurrentAllocationRegistry::LeafKey(p);
    entry.leaf = leaf;
    return ConcurrentAllocationRegistry::LeafContains(leaf, p);
}

void* OrreryDefaultAllocator<LowLevelAllocator>::Allocate(size_t size, size_t align)
{
    if (m_Slot >= 0 && AllocationHeader::EffectiveAlign(align) == 16)
        if (void* user = TryAllocateCached(size))
            return user;
    return AllocateSystemBlock(size, align, GetThreadCache());
}

[[gnu::noinline]] bool OrreryDefaultAllocator<LowLevelAllocator>::ReleaseToSystem(void* p, size_t size,
                                                                                  ThreadCache* cache)
{
    // Exactly one of two racing releases of the same block gets past this.
    if (!m_Registry.Unregister(p))
        return false;
    void* systemBlock = AllocationHeader::GetSystemBlock(p);
    CountDeallocation(cache, size);
    LowLevelAllocator::Free(systemBlock, size + kBookKeepingPerAllocation);
    return true;
}

bool OrreryDefaultAllocator<LowLevelAllocator>::TryDeallocate(void* p)
{
    using namespace default_allocator;
    if (!p)
        return true;
    if (m_Slot >= 0 && TryReleaseCached(p))
        return true;
    ThreadCache* cache = GetThreadCache();
    // The header is read only once the registry vouches that the block is ours.
    if (!(cache ? IsRecorded(cache, p) : m_Registry.Contains(p)))
        return false;
    uint64_t word = AllocationHeader::ReadWord(p);
    if (IsReleased(word))
        return false; // waiting in a cache: released already
    // The look-up above kept the block's registry leaf, so the cache may take it now.
    if (cache && TryReleaseCached(p))
        return true;
    return ReleaseToSystem(p, static_cast<size_t>(word >> 1), cache);
}

void OrreryDefaultAllocator<LowLevelAllocator>::Deallocate(void* p)
{
    if (!p)
        return;
    if (!TryDeallocate(p))
        ErrorString("OrreryDefaultAllocator::Deallocate: the pointer was not allocated by this allocator");
}

bool OrreryDefaultAllocator<LowLevelAllocator>::Contains(const void* p) const
{
    return p && m_Registry.Contains(p) && !default_allocator::IsReleased(AllocationHeader::ReadWord(p));
}

void* OrreryDefaultAllocator<LowLevelAllocator>::Reallocate(void* p, size_t size, size_t align)
{
    if (!p)
        return Allocate(size, align);
    if (!Contains(p))
    {
        ErrorString("OrreryDefaultAllocator::Reallocate: the pointer was not allocated by this allocator");
        return nullptr;
    }
    size_t systemSize = default_allocator::SystemSizeFor(size, align);
    if (systemSize == 0)
        return nullptr;
    size_t oldSize = AllocationHeader::GetRequestedSize(p);
    // Out of the registry before the system may hand the old block to another
    // thread, whose registration of the same address would otherwise be refused
    // or later undone by this one.
    if (!m_Registry.Unregister(p))
    {
        ErrorString("OrreryDefaultAllocator::Reallocate: the pointer was not allocated by this allocator");
        return nullptr;
    }
    void* newSystem = nullptr;
    char* user = static_cast<char*>(ResizeSystemBlock<LowLevelAllocator>(p, size, align, systemSize, &newSystem));
    if (!user)
    {
        m_Registry.Register(p); // the old block is untouched and still ours
        return nullptr;
    }
    const bool registered = m_Registry.Register(user);
    ThreadCache* cache = GetThreadCache();
    CountDeallocation(cache, oldSize);
    if (registered)
        CountAllocation(cache, size);
    AllocationHeader::PoisonTail(user, size, newSystem, systemSize);
    // The data lives only in the new block now, so it is returned even unrecorded.
    if (!registered)
        ErrorString("OrreryDefaultAllocator::Reallocate: out of memory for the address registry; the block "
                    "cannot be freed");
    return user;
}

bool OrreryDefaultAllocator<LowLevelAllocator>::RegisterAllocation(const void* p)
{
    if (!m_Registry.Register(p))
        return false;
    CountAllocation(GetThreadCache(), AllocationHeader::GetRequestedSize(p));
    return true;
}

void OrreryDefaultAllocator<LowLevelAllocator>::RegisterDeallocation(const void* p)
{
    if (Contains(p) && m_Registry.Unregister(p))
        CountDeallocation(GetThreadCache(), AllocationHeader::GetRequestedSize(p));
}

ptrdiff_t OrreryDefaultAllocator<LowLevelAllocator>::AllocationPage(const void* p,
                                                                    AllocationRegistry::RequestType request)
{
    switch (request)
    {
    case AllocationRegistry::kRegister:
        return m_Registry.Register(p) ? 0 : -1;
    case AllocationRegistry::kUnregister:
        return m_Registry.Unregister(p) ? 0 : 1;
    default:
        return m_Registry.Contains(p) ? 1 : 0;
    }
}
