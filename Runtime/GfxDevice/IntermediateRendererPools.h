#pragma once
// The memory of the instanced and indirect mesh intermediate renderers: one
// locked pool of fixed-size blocks per kind, which exists between the start-up
// registry's initialisation and clean-up (order -1, so renderer managers of
// later orders find them).
//
//   IntermediateRendererPool* pool = GetInstancedMeshIntermediateRendererPool();
//   void* memory = pool->Allocate();   // null with an error when larger than a block
//   ...
//   pool->Deallocate(memory);
//
// Any thread may allocate and free; each pool takes its own mutex per call.
#include "Runtime/Utilities/MemoryPool.h"

#include <cstddef>
#include <mutex>

class IntermediateRendererPool
{
public:
    // The size of one block: a renderer and what it keeps inline.
    static constexpr int s_PoolSize = 23040;

    explicit IntermediateRendererPool(const char* name);
    IntermediateRendererPool(const IntermediateRendererPool&) = delete;
    IntermediateRendererPool& operator=(const IntermediateRendererPool&) = delete;

    void* Allocate(size_t size = s_PoolSize);
    void Deallocate(void* block);
    const char* GetName() const { return m_Name; }
    const MemoryPool& GetPool() const { return m_Pool; }

private:
    const char* m_Name;
    std::mutex m_Mutex;
    MemoryPool m_Pool;
};

// Null before start-up and after clean-up.
IntermediateRendererPool* GetInstancedMeshIntermediateRendererPool();
IntermediateRendererPool* GetIndirectMeshIntermediateRendererPool();

// The start-up registry's pair (order -1); exposed for tests that run their own table.
void InitializeIntermediateRendererPools(void* userData);
void CleanupIntermediateRendererPools(void* userData);
