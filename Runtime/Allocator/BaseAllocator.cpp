#include "Runtime/Allocator/BaseAllocator.h"

namespace
{
// Relaxed: identifiers only need to be unique, nothing is ordered by them.
std::atomic<uint32_t> s_AllocatorIdentifierCounter{0};
} // namespace

BaseAllocator::BaseAllocator(const char* name)
    : m_Name(name), m_AllocatorIdentifier(s_AllocatorIdentifierCounter.fetch_add(1, std::memory_order_relaxed) + 1),
      m_NumAllocations(0), m_TotalAllocatedBytes(0), m_TotalReservedBytes(0), m_PeakAllocatedBytes(0),
      m_BookKeepingMemoryUsage(0)
{
}

BaseAllocator::~BaseAllocator() = default;

bool BaseAllocator::TryDeallocate(void* p)
{
    if (!Contains(p))
        return false;
    Deallocate(p);
    return true;
}

void BaseAllocator::RegisterAllocationData(size_t allocatedBytes, size_t overheadBytes)
{
    size_t allocated = LoadRelaxed(m_TotalAllocatedBytes) + allocatedBytes;
    StoreRelaxed(m_TotalAllocatedBytes, allocated);
    StoreRelaxed(m_BookKeepingMemoryUsage, LoadRelaxed(m_BookKeepingMemoryUsage) + overheadBytes);
    if (allocated > LoadRelaxed(m_PeakAllocatedBytes))
        StoreRelaxed(m_PeakAllocatedBytes, allocated);
    StoreRelaxed(m_NumAllocations, LoadRelaxed(m_NumAllocations) + 1);
}

void BaseAllocator::RegisterDeallocationData(size_t allocatedBytes, size_t overheadBytes)
{
    StoreRelaxed(m_TotalAllocatedBytes, LoadRelaxed(m_TotalAllocatedBytes) - allocatedBytes);
    StoreRelaxed(m_BookKeepingMemoryUsage, LoadRelaxed(m_BookKeepingMemoryUsage) - overheadBytes);
    StoreRelaxed(m_NumAllocations, LoadRelaxed(m_NumAllocations) - 1);
}
