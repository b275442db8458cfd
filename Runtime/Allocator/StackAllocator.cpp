/*
 * Serves temporary requests from one system block by stacking allocations upwards, each behind a
 * header that holds its size, a freed bit and a link to the previous top. Requests that do not fit
 * go to the overflow label, and InBlock later decides by address which side a pointer belongs to.
 * A release below the top only sets the freed bit; releasing the top follows the links down past
 * freed blocks to the next live one. The full paths here and the inline fast paths work on the
 * same m_State, without locks.
 */
#include "Runtime/Allocator/StackAllocator.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/AllocatorAsan.h"
#include "Runtime/Allocator/TempAllocatorHelpers.h"
#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <cstring>

StackAllocator::StackAllocator(size_t blockSize, MemLabelId overflowLabel, const char* name)
    : BaseAllocator(name), m_State{nullptr, 0, nullptr, nullptr, nullptr, 0, 0}, m_InitialBlockSize(0),
      m_OverflowLabel(overflowLabel)
{
    if (overflowLabel == kMemTempAlloc)
    {
        // Overflowing into ourselves would recurse forever.
        ErrorString("StackAllocator: \"TempAlloc\" cannot be its own overflow label; using \"TempOverflow\"");
        m_OverflowLabel = kMemTempOverflow;
    }
    // Clamped before the reservation because the header stores the size shifted left by one beside
    // the freed bit: 2^30 becomes 2^31, which still fits its 32 bits.
    if (blockSize > kMaxBlockSize)
    {
        ErrorStringMsg("StackAllocator: block size %zu is above the limit %zu; using the limit", blockSize,
                       kMaxBlockSize);
        blockSize = kMaxBlockSize;
    }
    m_State.block = static_cast<char*>(MemoryManager::LowLevelAllocate(blockSize));
    if (m_State.block == nullptr && blockSize != 0)
        ErrorStringMsg("StackAllocator: could not reserve a block of %zu bytes; every request overflows", blockSize);
    m_State.blockSize = m_State.block ? blockSize : 0;
    m_State.blockEnd = m_State.block + m_State.blockSize;
    m_State.freePosition = m_State.block;
    // Holds the requested size even when the reservation failed. blockSize is 0 then, so
    // FrameMaintenance sees a difference and tries again through RestoreInitialBlock.
    m_InitialBlockSize = blockSize;
    AddReservedBytes(m_State.blockSize);
    ORRERY_ASAN_POISON(m_State.block, m_State.blockSize);
}

StackAllocator::~StackAllocator()
{
    if (m_State.block != nullptr)
    {
        ORRERY_ASAN_UNPOISON(m_State.block, m_State.blockSize);
        MemoryManager::LowLevelFree(m_State.block, m_State.blockSize);
    }
}

// A pure address test: free space and released blocks count as inside too, so releasing and
// resizing also ask IsLiveInBlock.
bool StackAllocator::InBlock(const void* p) const
{
    const char* c = static_cast<const char*>(p);
    return m_State.block != nullptr && c >= m_State.block && c < m_State.block + m_State.blockSize;
}

char* StackAllocator::GetFreePosition() const
{
    return m_State.freePosition;
}

bool StackAllocator::IsLiveInBlock(const void* p) const
{
    const char* c = static_cast<const char*>(p);
    // Range and alignment come first, because the header may be read only for an address that can
    // have one. The lowest possible user address is one header above the block start.
    if (m_State.lastAlloc == nullptr || c > m_State.lastAlloc || c < m_State.block + kHeaderSize ||
        (reinterpret_cast<uintptr_t>(c) & 15) != 0)
        return false;
    return !IsFreed(p);
}

void* StackAllocator::Allocate(size_t size, size_t align)
{
    align = tempalloc::NormalizeAlignment(align);
    // Bounding size and alignment by the block size keeps the sums below from wrapping, so a huge
    // request overflows to the other label instead of looking small.
    if (m_State.block != nullptr && size <= m_State.blockSize && align <= m_State.blockSize)
    {
        uintptr_t blockEnd = reinterpret_cast<uintptr_t>(m_State.block) + m_State.blockSize;
        uintptr_t aligned = tempalloc::AlignUp(reinterpret_cast<uintptr_t>(GetFreePosition()), align);
        // Rounding up can pass the block end, and the unsigned subtraction below would then wrap
        // to a huge remainder.
        if (aligned < blockEnd)
        {
            // The header room is a whole multiple of the alignment, so the user address stays
            // aligned. For 100 bytes at alignment 64 with the aligned position at offset 128, the
            // room is 64, need is 192 and the user address is offset 192.
            size_t headerRoom = tempalloc::AlignUp(kHeaderSize, align);
            size_t need = tempalloc::AlignUp(size + headerRoom, align);
            if (blockEnd - aligned >= need)
                return PushTop(reinterpret_cast<char*>(aligned + headerRoom), size);
        }
    }
    // May fail: the memory manager repeats a failed "TempAlloc" request under
    // "TempOverflow" and reports there, so one exhaustion gives one report.
    return malloc_internal(size, tempalloc::AlignUp16(align), m_OverflowLabel, kAllocateOptionReturnNullIfOutOfMemory,
                           __FILE__, __LINE__);
}

void StackAllocator::Deallocate(void* p)
{
    TryDeallocate(p);
}

bool StackAllocator::TryDeallocate(void* p)
{
    if (p == nullptr)
        return true;
    if (!InBlock(p))
    {
        free_alloc_internal(p, m_OverflowLabel);
        return true;
    }
    if (!IsLiveInBlock(p))
    {
        // A second release would count the block twice and unwind live memory.
        ErrorStringMsg("StackAllocator: %p is not a live allocation of %s (released twice?)", p, GetName());
        return true;
    }

    size_t size = GetSize(p);
    tempalloc_fast::CountRelease(m_State, size);
    // Sets bit 0 and leaves the size bits alone, so GetSize still works on a released block.
    GetHeader(p)->sizeAndFreed |= 1;
    if (p != m_State.lastAlloc)
    {
        // Reclaimed once everything above it is gone; the header stays readable for the unwind.
        ORRERY_ASAN_POISON(p, size);
        return true;
    }

    char* oldEnd = static_cast<char*>(p) + size;
    char* top = m_State.lastAlloc;
    // Steps off p first, then past blocks released earlier. With a, b and c stacked and b already
    // released, releasing c goes from c over b and stops at a; if a was released as well, top
    // becomes null and the block is empty.
    do
        top = GetHeader(top)->previousTop;
    while (top != nullptr && IsFreed(top));
    tempalloc_fast::SetTop(m_State, top);
    char* freePosition = GetFreePosition();
    // Poisoning waits until the walk is over, since the walk reads headers inside this range.
    ORRERY_ASAN_POISON(freePosition, oldEnd - freePosition);
    return true;
}

void* StackAllocator::Reallocate(void* p, size_t size, size_t align)
{
    if (p == nullptr)
        return Allocate(size, align);
    align = tempalloc::NormalizeAlignment(align);
    // An overflow block stays with the overflow label, even if the stack has room for it by now.
    if (!InBlock(p))
        return realloc_internal(p, size, tempalloc::AlignUp16(align), m_OverflowLabel,
                                kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    if (!IsLiveInBlock(p))
    {
        ErrorStringMsg("StackAllocator: %p is not a live allocation of %s and cannot be resized", p, GetName());
        return nullptr;
    }

    size_t oldSize = GetSize(p);
    size_t freeRoom = static_cast<size_t>(m_State.block + m_State.blockSize - GetFreePosition());
    bool aligned = (reinterpret_cast<uintptr_t>(p) & (align - 1)) == 0;
    // In place works for shrinking any aligned block or growing the top one. With a top of 100
    // bytes and 50 free bytes after it, 149 still fits and 150 takes the path below.
    if (aligned && (size <= oldSize || p == m_State.lastAlloc) && size < oldSize + freeRoom)
    {
        char* c = static_cast<char*>(p);
        if (size > oldSize)
            ORRERY_ASAN_UNPOISON(c + oldSize, size - oldSize);
        else
            ORRERY_ASAN_POISON(c + size, oldSize - size);
        GetHeader(p)->sizeAndFreed = static_cast<uint32_t>(size << 1);
        // Only the top moves the free position. The tail cut off a lower block stays unused until
        // the stack unwinds past it.
        if (p == m_State.lastAlloc)
            m_State.freePosition = c + size;
        tempalloc_fast::CountResize(m_State, oldSize, size);
        return p;
    }

    void* moved = Allocate(size, align);
    if (moved == nullptr)
        return nullptr; // the old block stays valid, as with realloc
    memcpy(moved, p, std::min(oldSize, size));
    // If the new block was stacked above p, this only marks p as freed; if it went to the overflow
    // label and p was the top, p is unwound at once.
    TryDeallocate(p);
    return moved;
}

bool StackAllocator::Contains(const void* p) const
{
    if (p == nullptr)
        return false;
    // While anything is live, every address inside the block counts as contained, released blocks
    // included.
    if (m_State.lastAlloc != nullptr && (p == m_State.lastAlloc || InBlock(p)))
        return true;
    if (InBlock(p))
        return false; // nothing is live in the block
    BaseAllocator* overflow = GetMemoryManager().GetAllocator(m_OverflowLabel);
    return overflow != nullptr && overflow->Contains(p);
}

size_t StackAllocator::GetPtrSize(const void* p) const
{
    if (p == nullptr)
        return 0;
    // The header is read without a liveness check, so p must be the exact start of an allocation.
    if (InBlock(p))
        return GetSize(p);
    BaseAllocator* overflow = GetMemoryManager().GetAllocator(m_OverflowLabel);
    return overflow != nullptr ? overflow->GetPtrSize(p) : 0;
}

// Requires an empty stack, which FrameMaintenance checks through lastAlloc: the block may move,
// and every pointer into it would dangle.
void StackAllocator::RestoreInitialBlock()
{
    ORRERY_ASAN_UNPOISON(m_State.block, m_State.blockSize);
    char* block =
        static_cast<char*>(MemoryManager::LowLevelReallocate(m_State.block, m_InitialBlockSize, m_State.blockSize));
    if (block == nullptr && m_InitialBlockSize != 0)
    {
        ORRERY_ASAN_POISON(m_State.block, m_State.blockSize);
        return; // keep the current block
    }
    // The old size leaves the reserved count before blockSize is overwritten; the new size is
    // added once it is known.
    RemoveReservedBytes(m_State.blockSize);
    m_State.block = block;
    m_State.blockSize = block ? m_InitialBlockSize : 0;
    m_State.blockEnd = block + m_State.blockSize;
    m_State.freePosition = block;
    AddReservedBytes(m_State.blockSize);
    ORRERY_ASAN_POISON(m_State.block, m_State.blockSize);
}
