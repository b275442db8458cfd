/*
 * Serves memory in three ways: one labelled heap request per call, bump allocation through a
 * linked chain of blocks, and carving of a single caller-owned block. The chained allocator moves
 * the block position and end it inherits, which the inline path in the base class also advances,
 * so both paths carve the same current block. When a request does not fit, a new block becomes
 * current and the rest of the old one stays unused until Reset frees the chain.
 */
#include "Runtime/marionet/memory/Allocator.h"

namespace marionet
{
namespace memory
{
namespace
{
uint8_t* AlignPointer(uint8_t* pointer, size_t alignment)
{
    const uintptr_t value = reinterpret_cast<uintptr_t>(pointer);
    // Rounds up to a power-of-two alignment: 0x1009 with 16 becomes 0x1018, then 0x1010 once the
    // low bits are masked off. Zero would mask everything away, so callers pass 1 instead.
    return reinterpret_cast<uint8_t*>((value + alignment - 1) & ~uintptr_t(alignment - 1));
}
} // namespace

void* MemLabelAllocator::Allocate(size_t size, size_t alignment)
{
    // An empty request still takes one byte.
    return ORRERY_MALLOC_ALIGNED(m_Label, size != 0 ? size : 1, alignment < 16 ? 16 : alignment);
}

void MemLabelAllocator::Deallocate(void* pointer)
{
    if (pointer != nullptr)
        ORRERY_FREE(m_Label, pointer);
}

ChainedAllocator::Block* ChainedAllocator::NewBlock(size_t capacity)
{
    // The header, then the usable bytes from a 16-byte boundary.
    const size_t header = (sizeof(Block) + 15) & ~size_t(15);
    void* memory = ORRERY_MALLOC_ALIGNED(m_Label, header + capacity, 16);
    // Nothing has changed yet, so after a failure the current block remains usable.
    if (memory == nullptr)
        return nullptr;
    Block* block = static_cast<Block*>(memory);
    block->next = nullptr;
    block->start = static_cast<uint8_t*>(memory) + header;
    block->capacity = capacity;
    if (m_Current != nullptr)
    {
        // Chained after the current block; blocks behind it stay in the chain.
        block->next = m_Current->next;
        m_Current->next = block;
    }
    else
        m_First = block;
    m_Current = block;
    m_BlockPosition = block->start;
    m_BlockEnd = block->start + capacity;
    return block;
}

void* ChainedAllocator::Allocate(size_t size, size_t alignment)
{
    if (alignment == 0)
        alignment = 1;
    if (m_Current != nullptr)
    {
        uint8_t* aligned = AlignPointer(m_BlockPosition, alignment);
        // The order matters: if alignment steps past the end, the subtraction would wrap to a huge
        // size.
        if (aligned <= m_BlockEnd && size_t(m_BlockEnd - aligned) >= size)
        {
            m_BlockPosition = aligned + size;
            return aligned;
        }
    }
    // A new block holds the request whatever its alignment beyond 16.
    const size_t padding = alignment > 16 ? alignment - 16 : 0;
    // For 100 bytes aligned to 64, padding is 48 and the block needs at least 148, as its start is
    // only 16-byte aligned.
    const size_t capacity = size + padding > m_BlockSize ? size + padding : m_BlockSize;
    if (NewBlock(capacity) == nullptr)
        return nullptr;
    uint8_t* aligned = AlignPointer(m_BlockPosition, alignment);
    m_BlockPosition = aligned + size;
    return aligned;
}

void ChainedAllocator::Reserve(size_t n)
{
    if (n == 0)
        return;
    // Starts a new block even when the current one has room.
    NewBlock(n);
}

void ChainedAllocator::Reset()
{
    Block* block = m_First;
    while (block != nullptr)
    {
        // The link lives inside the block, so it is read before the block is freed.
        Block* next = block->next;
        ORRERY_FREE(m_Label, block);
        block = next;
    }
    m_First = nullptr;
    m_Current = nullptr;
    // With these null, the inline path falls back to Allocate instead of carving freed memory.
    m_BlockPosition = nullptr;
    m_BlockEnd = nullptr;
}

size_t ChainedAllocator::GetBlockCount() const
{
    size_t count = 0;
    for (const Block* block = m_First; block != nullptr; block = block->next)
        ++count;
    return count;
}

size_t ChainedAllocator::GetBlockCapacity(size_t index) const
{
    const Block* block = m_First;
    for (size_t i = 0; block != nullptr && i < index; ++i)
        block = block->next;
    return block != nullptr ? block->capacity : 0;
}

bool ChainedAllocator::Contains(const void* pointer, size_t size) const
{
    const uint8_t* bytes = static_cast<const uint8_t*>(pointer);
    // The range must fit within one block; bytes not yet handed out count too.
    for (const Block* block = m_First; block != nullptr; block = block->next)
        if (bytes >= block->start && bytes + size <= block->start + block->capacity)
            return true;
    return false;
}

void* InPlaceAllocator::Allocate(size_t size, size_t alignment)
{
    uint8_t* aligned = AlignPointer(m_Position, alignment == 0 ? 1 : alignment);
    // A refused request leaves the position alone, so a smaller one may still fit.
    if (aligned > m_End || size_t(m_End - aligned) < size)
        return nullptr;
    m_Position = aligned + size;
    return aligned;
}

} // namespace memory
} // namespace marionet
