#pragma once
// The system heap with no header, behind the global operator new and delete
// (and, in system-allocator mode, behind every label).
//
//   IphoneNewLabelAllocator heap("IOS new_delete");
//   void* p = heap.Allocate(24, 16);   // plain malloc / posix_memalign block
//   heap.Contains(p);                  // true: the block is recorded by address
//   heap.Deallocate(p);                // system free
//
// Blocks are recorded in an address registry so that Contains never asks the
// system heap about memory it did not hand out. Any thread may allocate and
// release at once: the registry takes no lock (exactly one of two racing
// releases of a block wins) and the statistics are updated atomically. The
// registry keeps its tables while the allocator lives, so its bookkeeping grows
// with the address range ever used and does not shrink when blocks are freed.
#include "Runtime/Allocator/AllocationRegistry.h"
#include "Runtime/Allocator/BaseAllocator.h"

class IphoneNewLabelAllocator : public BaseAllocator
{
public:
    explicit IphoneNewLabelAllocator(const char* name);

    void* Allocate(size_t size, size_t align) override;
    void* Reallocate(void* p, size_t size, size_t align) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;
    // The registry's tables.
    size_t GetBookKeepingMemorySize() const override { return m_Registry.GetBookKeepingSize(); }

private:
    bool Register(void* p);
    bool Unregister(void* p, size_t* size);

    ConcurrentAllocationRegistry m_Registry;
};
