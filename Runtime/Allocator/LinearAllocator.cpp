/*
 * Serves requests by advancing a position in the newest block of a linked list and appends a block
 * when the rest of that one is too small. Each block is made of two allocations, a node under
 * kMemPoolAlloc and the memory under the allocator's own label, and both are released together.
 * Bytes not handed out stay poisoned for the address sanitizer until allocate unpoisons exactly
 * the requested range. Older blocks are not searched again, so space left at their ends is unused
 * until a purge.
 */
#include "Runtime/Allocator/LinearAllocator.h"

#include "Runtime/Allocator/AllocatorAsan.h"
#include "Runtime/Allocator/TempAllocatorHelpers.h"
#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <cstdint>
#include <new>

LinearAllocatorBase::LinearAllocatorBase(size_t blockSize, MemLabelId label)
    : m_FirstBlock(nullptr), m_LastBlock(nullptr), m_BlockSize(blockSize), m_Label(label)
{
}

LinearAllocatorBase::~LinearAllocatorBase()
{
    purge(true);
}

bool LinearAllocatorBase::add_block(size_t size)
{
    size = std::max(m_BlockSize, size);
    void* nodeMemory = malloc_internal(sizeof(Block), 16, kMemPoolAlloc, kAllocateOptionNone, __FILE__, __LINE__);
    if (nodeMemory == nullptr)
        return false;
    char* memory = static_cast<char*>(malloc_internal(size, 16, m_Label, kAllocateOptionNone, __FILE__, __LINE__));
    if (memory == nullptr)
    {
        // The node is not linked yet, so nothing else would release it.
        free_alloc_internal(nodeMemory, kMemPoolAlloc);
        return false;
    }
    ORRERY_ASAN_POISON(memory, size);
    Block* block = new (nodeMemory) Block{memory, memory, size, m_Label, nullptr};
    if (m_LastBlock != nullptr)
        m_LastBlock->m_Next = block;
    else
        m_FirstBlock = block;
    m_LastBlock = block;
    return true;
}

void LinearAllocatorBase::ReleaseBlock(Block* block)
{
    // The memory goes back unpoisoned because its next user knows nothing of this allocator's
    // poisoning.
    ORRERY_ASAN_UNPOISON(block->m_Start, block->m_Size);
    free_alloc_internal(block->m_Start, block->m_Label);
    block->~Block();
    free_alloc_internal(block, kMemPoolAlloc);
}

void LinearAllocatorBase::purge(bool releaseAll)
{
    if (m_FirstBlock == nullptr)
        return;
    Block* block = releaseAll ? m_FirstBlock : m_FirstBlock->m_Next;
    while (block != nullptr)
    {
        Block* next = block->m_Next;
        ReleaseBlock(block);
        block = next;
    }
    if (releaseAll)
    {
        m_FirstBlock = m_LastBlock = nullptr;
        return;
    }
    m_FirstBlock->m_Next = nullptr;
    m_FirstBlock->m_Current = m_FirstBlock->m_Start;
    ORRERY_ASAN_POISON(m_FirstBlock->m_Start, m_FirstBlock->m_Size);
    m_LastBlock = m_FirstBlock;
}

size_t LinearAllocatorBase::GetBlockCount() const
{
    size_t count = 0;
    for (const Block* block = m_FirstBlock; block != nullptr; block = block->m_Next)
        ++count;
    return count;
}

void* ForwardLinearAllocator::allocate(size_t size, size_t alignment)
{
    if (alignment == 0 || (alignment & (alignment - 1)) != 0)
        alignment = tempalloc::NormalizeAlignment(alignment);
    // With both limits, size plus padding stays below SIZE_MAX, so the sums below cannot wrap.
    if (size > SIZE_MAX / 2 || alignment > SIZE_MAX / 4)
    {
        ErrorStringMsg("ForwardLinearAllocator: request of %zu bytes with alignment %zu is too large", size, alignment);
        return nullptr;
    }
    // Blocks start 16-byte aligned; a larger alignment needs room to pad in a fresh block.
    size_t blockRequest = size + (alignment > 16 ? alignment - 16 : 0);
    // A request of 100 bytes at alignment 64 asks for 148: a start aligned to 16 lies at most 48
    // bytes before a multiple of 64.
    if (m_LastBlock == nullptr && !add_block(blockRequest))
        return nullptr;

    Block* block = m_LastBlock;
    uintptr_t current = reinterpret_cast<uintptr_t>(block->m_Current);
    // A position ending in 0x18 with alignment 16 gives a pad of 8.
    size_t pad = tempalloc::AlignUp(current, alignment) - current;
    size_t room = block->m_Size - static_cast<size_t>(block->m_Current - block->m_Start);
    if (room < pad + size)
    {
        if (!add_block(blockRequest))
            return nullptr;
        block = m_LastBlock;
        current = reinterpret_cast<uintptr_t>(block->m_Current);
        pad = tempalloc::AlignUp(current, alignment) - current;
    }
    char* p = block->m_Current + pad;
    block->m_Current = p + size;
    ORRERY_ASAN_UNPOISON(p, size);
    return p;
}
