#pragma once
// The allocators every Create and Destroy function of the animation core takes.
//
//   marionet::memory::MemLabelAllocator heap(kMemAnimation);    // one block per request
//   float* values = marionet::memory::AllocateArray<float>(heap, 16);
//   heap.Deallocate(values);
//
//   marionet::memory::ChainedAllocator blob(4096, kMemAnimation); // an asset's constant
//   blob.Reserve(storedSize);           // one block of exactly the stored size
//   void* root = blob.Allocate(sizeof(Root), 16);
//   blob.Reset();                       // frees every block at once
//
//   marionet::memory::InPlaceAllocator carve(block, blockSize);   // a record in one block
//
// An allocator belongs to one owner and is used on one thread at a time; none
// of them locks. The same allocator frees what it allocated.
#include "Runtime/Allocator/MemoryMacros.h"

#include <cstddef>
#include <cstdint>
#include <new>

namespace marionet
{
namespace memory
{
class Allocator
{
public:
    virtual ~Allocator() = default;
    // Aligned memory of size bytes (alignment a power of two), or null.
    virtual void* Allocate(size_t size, size_t alignment) = 0;
    virtual void Deallocate(void* pointer) = 0;
    // Prepares one block for the next size bytes. Only allocators that chain
    // blocks act on it; the blob transfers call it before they read a constant.
    virtual void Reserve(size_t) {}

    // Allocate, with the bump step of allocators that carve a current block taken
    // inline: the blob readers make a request per object and array of a constant.
    void* AllocateInBlock(size_t size, size_t alignment)
    {
        if (alignment == 0)
            alignment = 1;
        const uintptr_t at = (reinterpret_cast<uintptr_t>(m_BlockPosition) + alignment - 1) & ~uintptr_t(alignment - 1);
        const uintptr_t end = reinterpret_cast<uintptr_t>(m_BlockEnd);
        if (m_BlockPosition != nullptr && at <= end && end - at >= size)
        {
            m_BlockPosition = reinterpret_cast<uint8_t*>(at + size);
            return reinterpret_cast<void*>(at);
        }
        return Allocate(size, alignment);
    }

protected:
    // The current block's next free byte and its end, kept by allocators that
    // carve one (null otherwise: every request goes to Allocate).
    uint8_t* m_BlockPosition = nullptr;
    uint8_t* m_BlockEnd = nullptr;
};

// Every request a block of its own under a memory label.
class MemLabelAllocator : public Allocator
{
public:
    explicit MemLabelAllocator(MemLabelId label) : m_Label(label) {}
    void* Allocate(size_t size, size_t alignment) override;
    void Deallocate(void* pointer) override;

private:
    MemLabelId m_Label;
};

// Bump allocation in a chain of blocks; Deallocate does nothing and Reset frees
// every block. Blocks record their next block, their usable start and capacity.
class ChainedAllocator : public Allocator
{
public:
    ChainedAllocator(size_t blockSize, MemLabelId label) : m_BlockSize(blockSize), m_Label(label) {}
    ~ChainedAllocator() override { Reset(); }
    ChainedAllocator(const ChainedAllocator&) = delete;
    ChainedAllocator& operator=(const ChainedAllocator&) = delete;

    void* Allocate(size_t size, size_t alignment) override;
    void Deallocate(void*) override {}
    // One block of exactly n usable bytes (start 16-byte aligned), made current.
    void Reserve(size_t n) override;
    void Reset();

    // Inspection (tests, memory reports).
    size_t GetBlockCount() const;
    size_t GetBlockCapacity(size_t index) const;
    bool Contains(const void* pointer, size_t size) const;
    // Bytes taken from the current block so far.
    size_t GetCurrentBlockUsed() const { return m_Current != nullptr ? size_t(m_BlockPosition - m_Current->start) : 0; }

private:
    struct Block
    {
        Block* next;
        uint8_t* start;
        size_t capacity;
    };
    Block* NewBlock(size_t capacity);

    Block* m_First = nullptr;
    Block* m_Current = nullptr;
    size_t m_BlockSize;
    MemLabelId m_Label;
};

// Carves records out of one caller-owned block; null once it is used up.
// Deallocate does nothing: the block's owner frees it whole.
class InPlaceAllocator : public Allocator
{
public:
    InPlaceAllocator(void* block, size_t size)
        : m_Begin(static_cast<uint8_t*>(block)), m_End(m_Begin + size), m_Position(m_Begin)
    {
    }
    void* Allocate(size_t size, size_t alignment) override;
    void Deallocate(void*) override {}
    size_t GetUsed() const { return size_t(m_Position - m_Begin); }

private:
    uint8_t* m_Begin;
    uint8_t* m_End;
    uint8_t* m_Position;
};

// count value-initialised Ts (null for count 0 or a failed allocation).
template <class T> T* AllocateArray(Allocator& allocator, size_t count, size_t alignment = alignof(T))
{
    if (count == 0)
        return nullptr;
    void* memory = allocator.Allocate(sizeof(T) * count, alignment);
    if (memory == nullptr)
        return nullptr;
    T* elements = static_cast<T*>(memory);
    for (size_t i = 0; i < count; ++i)
        new (elements + i) T();
    return elements;
}

template <class T, class... Args> T* New(Allocator& allocator, Args&&... args)
{
    void* memory = allocator.Allocate(sizeof(T), alignof(T));
    return memory != nullptr ? new (memory) T(static_cast<Args&&>(args)...) : nullptr;
}
// Records of the core are trivially destructible; this only returns the memory.
template <class T> void Delete(Allocator& allocator, T* object)
{
    if (object != nullptr)
    {
        object->~T();
        allocator.Deallocate(object);
    }
}
} // namespace memory
} // namespace marionet
