/*
 * Owns the global pool of safety nodes and ties its creation and release to the runtime start-up
 * registry; callers reach it through the getter.
 */
#include "Runtime/Jobs/AtomicSafetyNodePool.h"

#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace atomicsafety_detail
{
ConcurrentFreeList<AtomicSafetyNode>* g_NodePool = nullptr;

void InitializeNodePool(void*)
{
    // A second initialisation keeps the existing pool, and with it the nodes already handed out.
    if (g_NodePool == nullptr)
        g_NodePool =
            ORRERY_NEW(ConcurrentFreeList<AtomicSafetyNode>, kMemPoolAlloc)(kAtomicSafetyNodePoolSize, kMemPoolAlloc);
}

void CleanupNodePool(void*)
{
    ORRERY_DELETE(g_NodePool, kMemPoolAlloc);
}

RegisterRuntimeInitializeAndCleanup s_NodePoolRegistration(InitializeNodePool, CleanupNodePool,
                                                           kRuntimeInitializeOrderDefault);
} // namespace atomicsafety_detail

ConcurrentFreeList<AtomicSafetyNode>* GetAtomicSafetyNodePool()
{
    return atomicsafety_detail::g_NodePool;
}
