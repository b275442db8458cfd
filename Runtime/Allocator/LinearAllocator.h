#pragma once
// A forward-only allocator that a subsystem owns privately: requests bump a
// position in the newest block, nothing is freed individually, and purge()
// resets everything at once.
//
//   ForwardLinearAllocator scratch(16 * 1024, kMemSerialization);
//   Node* n = static_cast<Node*>(scratch.allocate(sizeof(Node), alignof(Node)));
//   ...
//   scratch.purge();        // keeps the first block for reuse
//   scratch.purge(true);    // returns every block
//
// Not thread-safe; one owner uses it.
#include "Runtime/Allocator/MemoryMacros.h"

#include <cstddef>

class LinearAllocatorBase
{
public:
    struct Block
    {
        char* m_Start;
        char* m_Current;
        size_t m_Size;
        MemLabelId m_Label;
        Block* m_Next;
    };

    LinearAllocatorBase(size_t blockSize, MemLabelId label);
    ~LinearAllocatorBase();
    LinearAllocatorBase(const LinearAllocatorBase&) = delete;
    LinearAllocatorBase& operator=(const LinearAllocatorBase&) = delete;

    // Appends a block of max(default block size, size) bytes; false when no memory.
    bool add_block(size_t size);
    // With releaseAll every block goes; otherwise the first block is kept and rewound.
    void purge(bool releaseAll = false);

    size_t GetBlockCount() const;

protected:
    void ReleaseBlock(Block* block);

    Block* m_FirstBlock;
    Block* m_LastBlock; // where requests are served
    size_t m_BlockSize;
    MemLabelId m_Label;
};

class ForwardLinearAllocator : public LinearAllocatorBase
{
public:
    ForwardLinearAllocator(size_t blockSize, MemLabelId label) : LinearAllocatorBase(blockSize, label) {}

    // Null when no block could be added.
    void* allocate(size_t size, size_t alignment = 16);
};
