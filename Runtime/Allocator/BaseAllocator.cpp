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
