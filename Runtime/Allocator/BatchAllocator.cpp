/*
 * Lays out sub-allocations as offsets from a block that does not exist yet, then takes that block
 * once and writes each address into its slot. AllocateInternal advances the running size and keeps
 * the largest alignment, PadToCacheLine rounds both up, and Commit turns the recorded offsets into
 * addresses. Only reservations made before Commit are covered by the block.
 */
#include "Runtime/Allocator/BatchAllocator.h"
#include "Runtime/Logging/LogAssert.h"
#include <cstring>

int BatchAllocator::AllocateInternal(void** target, int parentIndex, size_t elementSize, size_t count, size_t alignment,
                                     size_t copySize)
{
    if (m_Count >= kMaxAllocations)
    {
        ErrorString("BatchAllocator: too many sub-allocations");
        return -1;
    }
    if (parentIndex >= m_Count || parentIndex < -1 || (parentIndex < 0 && target == nullptr))
    {
        ErrorString("BatchAllocator: invalid target slot");
        return -1;
    }
    if (alignment == 0 || (alignment & (alignment - 1)) != 0)
    {
        ErrorString("BatchAllocator: alignment must be a power of two");
        return -1;
    }
    // With 10 bytes reserved and an alignment of 8 the offset is (10 + 7) & ~7 = 16. If the sum
    // wraps, the offset falls below the old total, and dividing the remaining range by count
    // checks the size without multiplying first.
    size_t offset = (m_TotalSize + alignment - 1) & ~(alignment - 1);
    if (offset < m_TotalSize || (count != 0 && elementSize > (SIZE_MAX - offset) / count))
    {
        ErrorString("BatchAllocator: size overflow");
        return -1;
    }
    Allocation& a = m_Allocations[m_Count];
    a.target = target;
    a.parentIndex = parentIndex;
    a.offset = offset;
    a.copySize = copySize;
    m_TotalSize = offset + elementSize * count;
    if (alignment > m_Alignment)
        m_Alignment = alignment;
    return m_Count++;
}

void BatchAllocator::PadToCacheLine()
{
    m_TotalSize = (m_TotalSize + kCacheLineSize - 1) & ~size_t(kCacheLineSize - 1);
    if (m_Alignment < kCacheLineSize)
        m_Alignment = kCacheLineSize;
}

void* BatchAllocator::Commit(MemLabelId label)
{
    if (m_Count == 0)
        return nullptr;
    char* block =
        static_cast<char*>(malloc_internal(m_TotalSize, m_Alignment, label, kAllocateOptionNone, __FILE__, __LINE__));
    if (!block)
        return nullptr;
    // Index order matters: a parent is copied before its fields, so a field's slot inside a copied
    // parent already holds the old pointer that the field's own copy reads.
    for (int i = 0; i < m_Count; ++i)
    {
        const Allocation& a = m_Allocations[i];
        char* address = block + a.offset;
        void** slot = a.target;
        if (a.parentIndex >= 0)
            slot = reinterpret_cast<void**>(block + m_Allocations[a.parentIndex].offset +
                                            reinterpret_cast<uintptr_t>(a.target));
        if (a.copySize != 0 && *slot != nullptr)
            memcpy(address, *slot, a.copySize);
        *slot = address;
    }
    return block;
}
