#include "Runtime/Utilities/MemoryPool.h"

#include "Runtime/Allocator/AllocatorAsan.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

#include <cstring>

namespace memory_pool_detail
{
// A free block's first pointer-sized word links to the next free block. Blocks
// need not be pointer-aligned, so the link is copied as bytes.
inline void* ReadLink(void* block)
{
    void* next;
    memcpy(&next, block, sizeof(next));
    return next;
}

inline void WriteLink(void* block, void* next)
{
    memcpy(block, &next, sizeof(next));
}

// Shared-pool clean-ups, run by one registry entry of order 1 made at static
// construction (the registry is not locked, so pools created later on other
// threads must not register with it themselves).
enum
{
    kMaxSharedPools = 128
};
std::mutex g_SharedPoolMutex;
void (*g_SharedPoolCleanups[kMaxSharedPools])(void*) = {};
int g_SharedPoolCount = 0;

void RegisterSharedPoolCleanup(void (*cleanup)(void*))
{
    std::lock_guard<std::mutex> lock(g_SharedPoolMutex);
    if (g_SharedPoolCount == kMaxSharedPools)
    {
        ErrorString("memory_pool: too many node sizes; this pool's bubbles are not released at shut-down");
        return;
    }
    g_SharedPoolCleanups[g_SharedPoolCount++] = cleanup;
}

void CleanupSharedPools(void*)
{
    void (*cleanups[kMaxSharedPools])(void*);
    int count;
    {
        std::lock_guard<std::mutex> lock(g_SharedPoolMutex);
        count = g_SharedPoolCount;
        memcpy(cleanups, g_SharedPoolCleanups, sizeof(cleanups[0]) * count);
    }
    for (int i = 0; i < count; ++i)
        cleanups[i](nullptr);
}

RegisterRuntimeInitializeAndCleanup s_SharedPoolCleanupRegistration(nullptr, CleanupSharedPools,
                                                                    kRuntimeInitializeOrderLate);

// The static memory-pool list. Pools may register before StaticInitialize (from
// earlier initialisers) and from any thread, so the list is created on demand and locked.
std::mutex g_StaticPoolMutex;
dynamic_array<MemoryPool*>* g_StaticPools = nullptr;

void CreateStaticPoolListLocked()
{
    if (g_StaticPools == nullptr)
        g_StaticPools = ORRERY_NEW(dynamic_array<MemoryPool*>, kMemPoolAlloc)(kMemPoolAlloc);
}

RegisterRuntimeInitializeAndCleanup s_StaticMemoryPoolRegistration(MemoryPool::StaticInitialize,
                                                                   MemoryPool::StaticDestroy,
                                                                   kRuntimeInitializeOrderDefault);
} // namespace memory_pool_detail

MemoryPool::MemoryPool(MemLabelId label, bool, const char*, int blockSize, int bubbleSize, size_t alignment)
    : m_Bubbles(label), m_FreeHead(nullptr), m_Alignment(alignment), m_Label(label), m_RegisteredAsStatic(false)
{
    m_BlockSize = blockSize < 8 ? 8 : blockSize;
    int bubble = bubbleSize < m_BlockSize ? m_BlockSize : bubbleSize;
    m_BubbleSize = (bubble + 4095) & ~4095;
    m_BlocksPerBubble = m_BubbleSize / m_BlockSize;
}

MemoryPool::~MemoryPool()
{
    DeallocateAll();
    if (m_RegisteredAsStatic)
        UnregisterStaticMemoryPool(this);
}

bool MemoryPool::AllocNewBubble()
{
    char* bubble = static_cast<char*>(malloc_internal(static_cast<size_t>(m_BubbleSize), m_Alignment, m_Label,
                                                      kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    if (bubble == nullptr)
        return false;
    m_Bubbles.push_back(bubble);

    // Link the blocks in address order in front of the old list.
    void* next = m_FreeHead;
    for (int i = m_BlocksPerBubble - 1; i >= 0; --i)
    {
        char* block = bubble + static_cast<size_t>(i) * m_BlockSize;
        WriteLinkAndPoison(block, next);
        next = block;
    }
    m_FreeHead = next;
    return true;
}

void MemoryPool::WriteLinkAndPoison(void* block, void* next)
{
    memory_pool_detail::WriteLink(block, next);
    ORRERY_ASAN_POISON(block, static_cast<size_t>(m_BlockSize));
}

void* MemoryPool::Allocate(size_t size)
{
    if (size > static_cast<size_t>(m_BlockSize))
    {
        ErrorStringMsg("requested larger amount than block size! requested: %d, blocksize: %d", static_cast<int>(size),
                       m_BlockSize);
        return nullptr;
    }
    if (m_FreeHead == nullptr && !AllocNewBubble())
    {
        ErrorString("out of memory!");
        return nullptr;
    }
    void* block = m_FreeHead;
    ORRERY_ASAN_UNPOISON(block, static_cast<size_t>(m_BlockSize));
    m_FreeHead = memory_pool_detail::ReadLink(block);
    return block;
}

void MemoryPool::Deallocate(void* block)
{
    if (block == nullptr)
        return;
    WriteLinkAndPoison(block, m_FreeHead);
    m_FreeHead = block;
}

void MemoryPool::DeallocateAll()
{
    for (void* bubble : m_Bubbles)
    {
        ORRERY_ASAN_UNPOISON(bubble, static_cast<size_t>(m_BubbleSize));
        free_alloc_internal(bubble, m_Label);
    }
    m_Bubbles.clear();
    m_FreeHead = nullptr;
}

void MemoryPool::RegisterStaticMemoryPool(MemoryPool* pool)
{
    if (pool == nullptr)
        return;
    std::lock_guard<std::mutex> lock(memory_pool_detail::g_StaticPoolMutex);
    memory_pool_detail::CreateStaticPoolListLocked();
    memory_pool_detail::g_StaticPools->push_back(pool);
    pool->m_RegisteredAsStatic = true;
}

void MemoryPool::UnregisterStaticMemoryPool(MemoryPool* pool)
{
    std::lock_guard<std::mutex> lock(memory_pool_detail::g_StaticPoolMutex);
    dynamic_array<MemoryPool*>* pools = memory_pool_detail::g_StaticPools;
    if (pools == nullptr || pool == nullptr)
        return;
    for (size_t i = 0; i < pools->size(); ++i)
    {
        if ((*pools)[i] == pool)
        {
            pools->erase(pools->begin() + i);
            pool->m_RegisteredAsStatic = false;
            return;
        }
    }
}

size_t MemoryPool::GetStaticMemoryPoolCount()
{
    std::lock_guard<std::mutex> lock(memory_pool_detail::g_StaticPoolMutex);
    return memory_pool_detail::g_StaticPools != nullptr ? memory_pool_detail::g_StaticPools->size() : 0;
}

void MemoryPool::StaticInitialize(void*)
{
    std::lock_guard<std::mutex> lock(memory_pool_detail::g_StaticPoolMutex);
    memory_pool_detail::CreateStaticPoolListLocked();
}

void MemoryPool::StaticDestroy(void*)
{
    std::lock_guard<std::mutex> lock(memory_pool_detail::g_StaticPoolMutex);
    dynamic_array<MemoryPool*>* pools = memory_pool_detail::g_StaticPools;
    if (pools == nullptr)
        return;
    for (MemoryPool* pool : *pools)
        pool->m_RegisteredAsStatic = false;
    ORRERY_DELETE(memory_pool_detail::g_StaticPools, kMemPoolAlloc);
}
