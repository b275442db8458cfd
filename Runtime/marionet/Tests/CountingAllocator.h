#pragma once
// A test allocator that counts the blocks it handed out and has not yet been given back,
// so a test can show that a destroy function frees everything a builder allocated.
//
//   marionet_test_support::CountingAllocator allocator;
//   ... build and destroy through it ...
//   EXPECT_EQ(0, allocator.m_Live);
#include "Runtime/marionet/memory/Allocator.h"

namespace marionet_test_support
{
class CountingAllocator : public marionet::memory::Allocator
{
public:
    void* Allocate(size_t size, size_t alignment) override
    {
        void* block = m_Heap.Allocate(size, alignment);
        m_Live += block != nullptr ? 1 : 0;
        return block;
    }
    void Deallocate(void* pointer) override
    {
        if (pointer != nullptr)
            --m_Live;
        m_Heap.Deallocate(pointer);
    }
    int m_Live = 0;

private:
    marionet::memory::MemLabelAllocator m_Heap{kMemAnimation};
};
} // namespace marionet_test_support
