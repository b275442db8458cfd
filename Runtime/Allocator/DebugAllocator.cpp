/*
 * Places blocks in private mappings and keeps what is needed to undo each one in a 16-byte header
 * before the user pointer. Allocate sizes the mapping, lets VirtualPageAllocateAndProtect place
 * and guard it, fills the header, then enters the block in the registry. Freeing runs the other
 * way: Unregister removes the entry and its statistics under the mutex, and only then does
 * TryDeallocate unmap. The mutex covers the registry and the statistics, while the placement hint
 * is atomic and advances outside it.
 */
#include "Runtime/Allocator/DebugAllocator.h"
#include "Runtime/Allocator/AllocatorAsan.h"
#include "Runtime/Logging/LogAssert.h"
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

DebugAllocator::DebugAllocator(const char* name)
    : BaseAllocator(name), m_PageSize(static_cast<size_t>(sysconf(_SC_PAGESIZE))), m_PlacementHint(0),
      m_ProtectionMode(2)
{
    // Placement starts just above where the system puts a fresh mapping, so blocks
    // climb away from the rest of the process and freed addresses are not reused soon.
    void* probe = mmap(nullptr, m_PageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // If the probe fails the hint stays 0, which mmap treats as no preference.
    if (probe != MAP_FAILED)
    {
        // Relaxed: the hint is only a placement suggestion; no data is published through it.
        m_PlacementHint.store(reinterpret_cast<uintptr_t>(probe) + m_PageSize, std::memory_order_relaxed);
        munmap(probe, m_PageSize);
    }
}

void* DebugAllocator::VirtualPageAllocateAndProtect(size_t size)
{
    // Two pages is the minimum: one to use and the last one to guard.
    if (size < 2 * m_PageSize || size % m_PageSize != 0)
        return nullptr;
    void* mapping = nullptr;
    for (int attempt = 0; attempt < 33 && !mapping; ++attempt)
    {
        // The gap left after the mapping grows with each failure, 0, 1, 3, 7 pages and so on, so
        // the hint soon jumps over an occupied range.
        size_t gapPages = (size_t(1) << attempt) - 1;
        size_t advance = size + gapPages * m_PageSize;
        // Relaxed: concurrent callers only need distinct hints, not ordering.
        uintptr_t hint = m_PlacementHint.fetch_add(advance, std::memory_order_relaxed);
        void* p = mmap(reinterpret_cast<void*>(hint), size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            continue;
        // Without MAP_FIXED the system may ignore the hint. A mapping more than a page below it is
        // given back, since it could land on recently freed addresses.
        if (reinterpret_cast<uintptr_t>(p) + m_PageSize < hint)
        {
            munmap(p, size);
            continue;
        }
        mapping = p;
    }
    if (!mapping)
    {
        // The hint ran into occupied or invalid addresses: take what the system
        // offers and restart placement after it, rather than failing from now on.
        void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            return nullptr;
        mapping = p;
        m_PlacementHint.store(reinterpret_cast<uintptr_t>(p) + size, std::memory_order_relaxed); // relaxed: a hint only
    }
    char* lastPage = static_cast<char*>(mapping) + size - m_PageSize;
    if (m_ProtectionMode == 2)
    {
        mprotect(lastPage, m_PageSize, PROT_NONE);
        madvise(lastPage, m_PageSize, MADV_DONTNEED);
    }
    else if (m_ProtectionMode == 1)
    {
        mprotect(lastPage, m_PageSize, PROT_READ);
    }
    return mapping;
}

void* DebugAllocator::Allocate(size_t size, size_t align)
{
    // The header sits 16 bytes below the user pointer, so this minimum keeps the header aligned as
    // well.
    if (align < 16)
        align = 16;
    // Capping both values keeps the sum below from wrapping.
    if (size > SIZE_MAX / 4 || align > SIZE_MAX / 4)
        return nullptr;
    // With 4096-byte pages, size 100 and align 16 give 8323, cut down to 8192. The last page then
    // starts at 4096 and the user pointer is 3996 rounded down to 3984, leaving 12 slack bytes
    // before the guard. Even after the cut, the space below the last page holds size + align + 16
    // bytes, so the header fits whatever the rounding takes.
    size_t mappingSize = (size + align + 2 * m_PageSize + 15) & ~(m_PageSize - 1);
    // The slack is stored in 16 bits. The offset from the mapping start is smaller than the slack,
    // so this one check covers both fields.
    if (mappingSize - size > 0xFFFF)
    {
        ErrorString("DebugAllocator: the alignment is too large for a guarded block");
        return nullptr;
    }
    char* mapping = static_cast<char*>(VirtualPageAllocateAndProtect(mappingSize));
    if (!mapping)
        return nullptr;
    char* lastPage = mapping + mappingSize - m_PageSize;
    char* user = reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(lastPage - size) & ~(uintptr_t(align) - 1));
    Header* header = GetHeader(user);
    header->size = size;
    header->offsetFromMapping = static_cast<uint16_t>(user - mapping);
    header->mappingSlack = static_cast<uint16_t>(mappingSize - size);
    header->tag = kTag;
    // Everything before the header and between the block's end and the guard page is poisoned; the
    // header stays readable because later calls depend on it.
    ORRERY_ASAN_POISON(mapping, static_cast<size_t>(reinterpret_cast<char*>(header) - mapping));
    ORRERY_ASAN_POISON(user + size, static_cast<size_t>(lastPage - (user + size)));

    std::lock_guard<std::mutex> lock(m_Mutex);
    ptrdiff_t tables = m_Registry.AllocationPage(user, AllocationRegistry::kRegister);
    // A negative result means the block could not be recorded. No statistics have changed yet, so
    // dropping the poison and the mapping undoes everything.
    if (tables < 0)
    {
        ORRERY_ASAN_UNPOISON(mapping, mappingSize - m_PageSize);
        munmap(mapping, mappingSize);
        return nullptr;
    }
    RegisterAllocationData(size, mappingSize - size + static_cast<size_t>(tables));
    AddReservedBytes(mappingSize);
    return user;
}

void* DebugAllocator::Reallocate(void* p, size_t size, size_t align)
{
    if (!p)
        return Allocate(size, align);
    if (!Contains(p))
    {
        ErrorString("DebugAllocator::Reallocate: the pointer was not allocated by this allocator");
        return nullptr;
    }
    // Every resize moves the block. The new one is taken first, so on failure p is still valid and
    // unchanged.
    void* q = Allocate(size, align);
    if (!q)
        return nullptr;
    size_t oldSize = GetHeader(p)->size;
    memcpy(q, p, oldSize < size ? oldSize : size);
    Deallocate(p);
    return q;
}

bool DebugAllocator::Unregister(void* p)
{
    // The check and the removal share one lock hold, so of two threads freeing the same pointer
    // only one gets true.
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!m_Registry.Contains(p) || GetHeader(p)->tag != kTag)
        return false;
    ptrdiff_t tables = m_Registry.AllocationPage(p, AllocationRegistry::kUnregister);
    Header* header = GetHeader(p);
    size_t mappingSize = header->size + header->mappingSlack;
    // Allocate added the table bytes to the bookkeeping; here the result is negated so that the
    // same counter goes down.
    RegisterDeallocationData(header->size, header->mappingSlack + static_cast<size_t>(-tables));
    RemoveReservedBytes(mappingSize);
    return true;
}

bool DebugAllocator::TryDeallocate(void* p)
{
    if (!p)
        return true;
    if (!Unregister(p))
        return false;
    // The entry is gone but the mapping is still there, so the header can be read. Both values
    // must be taken before munmap removes it.
    Header* header = GetHeader(p);
    char* mapping = static_cast<char*>(p) - header->offsetFromMapping;
    size_t mappingSize = header->size + header->mappingSlack;
    // Leave no poison behind for whatever is mapped here next.
    ORRERY_ASAN_UNPOISON(mapping, mappingSize - m_PageSize);
    munmap(mapping, mappingSize);
    return true;
}

void DebugAllocator::Deallocate(void* p)
{
    if (p && !TryDeallocate(p))
        ErrorString("DebugAllocator::Deallocate: the pointer was not allocated by this allocator");
}

bool DebugAllocator::Contains(const void* p) const
{
    if (!p)
        return false;
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Registry.Contains(p) && GetHeader(p)->tag == kTag;
}

size_t DebugAllocator::GetPtrSize(const void* p) const
{
    // The header is read without asking the registry, so a non-null p must be a live block of this
    // allocator.
    if (!p)
        return 0;
    return static_cast<size_t>(GetHeader(p)->size);
}
