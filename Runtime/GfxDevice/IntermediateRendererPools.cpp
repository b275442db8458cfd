#include "Runtime/GfxDevice/IntermediateRendererPools.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

#include <atomic>

namespace intermediate_renderer_pools_detail
{
// acquire/release on the pointers: a pool is fully built before another thread sees it.
std::atomic<IntermediateRendererPool*> g_InstancedPool{nullptr};
std::atomic<IntermediateRendererPool*> g_IndirectPool{nullptr};

RegisterRuntimeInitializeAndCleanup s_PoolsRegistration(InitializeIntermediateRendererPools,
                                                        CleanupIntermediateRendererPools, kRuntimeInitializeOrderEarly);

void Destroy(std::atomic<IntermediateRendererPool*>& slot)
{
    // acq_rel: takes the pool the initialiser published and hides it before it goes.
    if (IntermediateRendererPool* pool = slot.exchange(nullptr, std::memory_order_acq_rel))
        ORRERY_DELETE(pool, kMemPoolAlloc);
}

void Create(std::atomic<IntermediateRendererPool*>& slot, const char* name)
{
    // relaxed: only the initialising thread writes the slot.
    if (slot.load(std::memory_order_relaxed) != nullptr)
        return;
    IntermediateRendererPool* pool = ORRERY_NEW(IntermediateRendererPool, kMemPoolAlloc)(name);
    // release: the pool is built before a reader's acquire sees it.
    slot.store(pool, std::memory_order_release);
}
} // namespace intermediate_renderer_pools_detail

using namespace intermediate_renderer_pools_detail;

IntermediateRendererPool::IntermediateRendererPool(const char* name)
    : m_Name(name), m_Pool(kMemPoolAlloc, true, name, s_PoolSize, s_PoolSize, 16)
{
}

void* IntermediateRendererPool::Allocate(size_t size)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Pool.Allocate(size);
}

void IntermediateRendererPool::Deallocate(void* block)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Pool.Deallocate(block);
}

IntermediateRendererPool* GetInstancedMeshIntermediateRendererPool()
{
    // acquire: pairs with the initialiser's release.
    return g_InstancedPool.load(std::memory_order_acquire);
}

IntermediateRendererPool* GetIndirectMeshIntermediateRendererPool()
{
    // acquire: pairs with the initialiser's release.
    return g_IndirectPool.load(std::memory_order_acquire);
}

void InitializeIntermediateRendererPools(void*)
{
    Create(g_InstancedPool, "InstancedMeshIntermediateRenderer");
    Create(g_IndirectPool, "IndirectMeshIntermediateRenderer");
}

void CleanupIntermediateRendererPools(void*)
{
    Destroy(g_IndirectPool);
    Destroy(g_InstancedPool);
}
