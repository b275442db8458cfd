#pragma once
// Test helper: a custom memory label served by an allocator of its own, so that
// a test can count the blocks alive under it.
//
//   CountingLabel counted;
//   if (!counted.IsRouted()) GTEST_SKIP();
//   void* p = ORRERY_MALLOC(counted.Label(), 32);
//   EXPECT_EQ(counted.LiveBlocks(), 1u);
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/OrreryDefaultAllocator.h"

#include <cstdint>

class CountingLabel
{
public:
    CountingLabel() : m_Allocator("TEST_COUNTING"), m_Label(GetMemoryManager().AddCustomAllocator(&m_Allocator)) {}
    ~CountingLabel()
    {
        if (m_Label >= 0)
            GetMemoryManager().RemoveCustomAllocator(m_Label);
    }
    CountingLabel(const CountingLabel&) = delete;
    CountingLabel& operator=(const CountingLabel&) = delete;

    // False in the debug and system-allocator modes, where one allocator serves every label.
    bool IsRouted() const { return m_Label >= 0 && GetMemoryManager().GetAllocator(m_Label) == &m_Allocator; }
    MemLabelId Label() const { return m_Label; }
    uint32_t LiveBlocks() const { return m_Allocator.GetNumberOfAllocations(); }
    bool Owns(const void* p) const { return m_Allocator.Contains(p); }

private:
    OrreryDefaultAllocator<LowLevelAllocator> m_Allocator;
    MemLabelId m_Label;
};
