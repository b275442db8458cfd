#pragma once
// The system heap as an allocator policy: the heap allocators are templates
// over it so that tests can substitute a heap that fails on demand.
//
//   void* block = LowLevelAllocator::Malloc(4096);
//   block = LowLevelAllocator::Realloc(block, 8192, 4096);
//   LowLevelAllocator::Free(block, 8192);
#include "Runtime/Allocator/MemoryManager.h"

struct LowLevelAllocator
{
    static void* Malloc(size_t size) { return MemoryManager::LowLevelAllocate(size); }
    static void* Realloc(void* p, size_t size, size_t oldSize)
    {
        return MemoryManager::LowLevelReallocate(p, size, oldSize);
    }
    static void Free(void* p, size_t oldSize) { MemoryManager::LowLevelFree(p, oldSize); }
};
