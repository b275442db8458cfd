#pragma once
// Collects sub-allocations and makes one block for all of them; freeing the
// block (the root's address) frees everything.
//
//   struct Job { float* weights; int* indices; };
//   Job* job = nullptr;
//   BatchAllocator batch;
//   int root = batch.Allocate(job);                         // slot outside: a plain pointer
//   batch.AllocateField(root, &Job::weights, count);        // slot inside the root
//   batch.AllocateField(root, &Job::indices, count, 16);
//   batch.Commit(kMemTempJobAlloc);                          // job, job->weights, job->indices set
//   ...
//   free_alloc_internal(job, kMemTempJobAlloc);
#include "Runtime/Allocator/MemoryMacros.h"
#include <cstddef>
#include <cstdint>

class BatchAllocator
{
public:
    enum
    {
        kMaxAllocations = 64,
        kCacheLineSize = 64
    };

    BatchAllocator() : m_TotalSize(0), m_Alignment(4), m_Count(0) {}

    // Reserves count elements; with parentIndex -1 target is the address of a
    // pointer, otherwise the byte offset of the pointer slot inside that earlier
    // sub-allocation. A non-zero copySize copies that many bytes from the
    // target's current value at Commit. Returns the sub-allocation's index, or
    // -1 (and an error) when it cannot be recorded.
    int AllocateInternal(void** target, int parentIndex, size_t elementSize, size_t count, size_t alignment,
                         size_t copySize = 0);

    template <class T> int Allocate(T*& target, size_t count = 1, size_t alignment = alignof(T))
    {
        return AllocateInternal(reinterpret_cast<void**>(&target), -1, sizeof(T), count, alignment);
    }

    template <class Parent, class T>
    int AllocateField(int parentIndex, T* Parent::*field, size_t count, size_t alignment = alignof(T))
    {
        // The slot's offset inside Parent, without an object to point at.
        alignas(Parent) unsigned char probe[sizeof(Parent)];
        Parent* p = reinterpret_cast<Parent*>(probe);
        uintptr_t offset = reinterpret_cast<uintptr_t>(&(p->*field)) - reinterpret_cast<uintptr_t>(p);
        return AllocateInternal(reinterpret_cast<void**>(offset), parentIndex, sizeof(T), count, alignment);
    }

    void PadToCacheLine();
    // One block under label; every target receives its address. Returns the block (null for nothing reserved).
    void* Commit(MemLabelId label);

    size_t GetTotalSize() const { return m_TotalSize; }
    size_t GetAlignment() const { return m_Alignment; }

private:
    struct Allocation
    {
        void** target;
        int parentIndex;
        size_t offset;
        size_t copySize;
    };

    size_t m_TotalSize;
    size_t m_Alignment;
    int m_Count;
    Allocation m_Allocations[kMaxAllocations];
};
