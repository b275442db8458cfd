#pragma once
// The pool of atomic safety nodes, created by the start-up registry with 256
// nodes and freed by its clean-up:
//
//   AtomicSafetyNode* node = GetAtomicSafetyNodePool()->Allocate();
//   ...
//   GetAtomicSafetyNodePool()->Free(node);
//
// The handles that use the nodes build on this pool later.
#include "Runtime/Jobs/ConcurrentFreeList.h"

#include <cstdint>

struct AtomicSafetyNode
{
    uint32_t version;
    uint32_t flags;
};

enum
{
    kAtomicSafetyNodePoolSize = 256
};

// Null outside the registry's initialisation and clean-up.
ConcurrentFreeList<AtomicSafetyNode>* GetAtomicSafetyNodePool();
