#include "Runtime/Allocator/AllocationRegistry.h"
#include "Runtime/Allocator/MemoryManager.h"
#include <cstring>

// Every table ends with the count of its non-empty children (set bits in a
// leaf), so it can be freed the moment it becomes empty.
struct AllocationRegistry::Leaf
{
    uint32_t words[16];
    uint32_t count;
};
struct AllocationRegistry::Level3
{
    Leaf* children[32];
    uint32_t count;
};
struct AllocationRegistry::Level2
{
    Level3* children[128];
    uint32_t count;
};
struct AllocationRegistry::Root
{
    Level2* children[128];
    uint32_t count;
};

namespace allocation_registry
{
struct Indices
{
    uint32_t high, l1, l2, l3, word, bit;
};

inline Indices Split(const void* p)
{
    uint64_t a = reinterpret_cast<uintptr_t>(p);
    Indices i;
    i.high = static_cast<uint32_t>(a >> 32);
    i.l1 = static_cast<uint32_t>(a >> 25) & 127;
    i.l2 = static_cast<uint32_t>(a >> 18) & 127;
    i.l3 = static_cast<uint32_t>(a >> 13) & 31;
    i.word = static_cast<uint32_t>(a >> 9) & 15;
    i.bit = static_cast<uint32_t>(a >> 4) & 31;
    return i;
}

template <class T> T* NewTable(ptrdiff_t* bookkeeping)
{
    T* table = static_cast<T*>(MemoryManager::LowLevelCAllocate(1, sizeof(T)));
    if (table)
        *bookkeeping += static_cast<ptrdiff_t>(sizeof(T));
    return table;
}

template <class T> void FreeTable(T* table, ptrdiff_t* bookkeeping)
{
    MemoryManager::LowLevelFree(table, sizeof(T));
    *bookkeeping -= static_cast<ptrdiff_t>(sizeof(T));
}
} // namespace allocation_registry

AllocationRegistry::AllocationRegistry()
    : m_Windows(m_InlineWindows), m_WindowCount(0), m_WindowCapacity(kInlineWindows), m_LastWindow(0), m_BookKeeping(0)
{
    memset(m_InlineWindows, 0, sizeof(m_InlineWindows));
}

AllocationRegistry::~AllocationRegistry()
{
    ptrdiff_t bookkeeping = 0;
    for (uint32_t w = 0; w < m_WindowCount; ++w)
    {
        Root* root = m_Windows[w].root;
        for (Level2* l2 : root->children)
        {
            if (!l2)
                continue;
            for (Level3* l3 : l2->children)
            {
                if (!l3)
                    continue;
                for (Leaf* leaf : l3->children)
                    if (leaf)
                        allocation_registry::FreeTable(leaf, &bookkeeping);
                allocation_registry::FreeTable(l3, &bookkeeping);
            }
            allocation_registry::FreeTable(l2, &bookkeeping);
        }
        allocation_registry::FreeTable(root, &bookkeeping);
    }
    if (m_Windows != m_InlineWindows)
        MemoryManager::LowLevelFree(m_Windows, m_WindowCapacity * sizeof(Window));
}

AllocationRegistry::Window* AllocationRegistry::FindWindow(uint32_t highBits) const
{
    if (m_LastWindow < m_WindowCount && m_Windows[m_LastWindow].highBits == highBits)
        return &m_Windows[m_LastWindow];
    for (uint32_t w = 0; w < m_WindowCount; ++w)
    {
        if (m_Windows[w].highBits == highBits)
        {
            m_LastWindow = w;
            return &m_Windows[w];
        }
    }
    return nullptr;
}

AllocationRegistry::Window* AllocationRegistry::ClaimWindow(uint32_t highBits, ptrdiff_t* bookkeeping)
{
    if (m_WindowCount == m_WindowCapacity)
    {
        uint32_t capacity = m_WindowCapacity * 2;
        Window* windows = static_cast<Window*>(MemoryManager::LowLevelAllocate(capacity * sizeof(Window)));
        if (!windows)
            return nullptr;
        memcpy(windows, m_Windows, m_WindowCount * sizeof(Window));
        if (m_Windows != m_InlineWindows)
        {
            MemoryManager::LowLevelFree(m_Windows, m_WindowCapacity * sizeof(Window));
            *bookkeeping -= static_cast<ptrdiff_t>(m_WindowCapacity * sizeof(Window));
        }
        *bookkeeping += static_cast<ptrdiff_t>(capacity * sizeof(Window));
        m_Windows = windows;
        m_WindowCapacity = capacity;
    }
    Root* root = allocation_registry::NewTable<Root>(bookkeeping);
    if (!root)
        return nullptr;
    Window* window = &m_Windows[m_WindowCount++];
    window->highBits = highBits;
    window->root = root;
    return window;
}

void AllocationRegistry::ReleaseWindowIfEmpty(Window* window, ptrdiff_t* bookkeeping)
{
    if (window->root->count != 0)
        return;
    allocation_registry::FreeTable(window->root, bookkeeping);
    *window = m_Windows[--m_WindowCount];
    m_LastWindow = 0;
}

bool AllocationRegistry::Contains(const void* p) const
{
    allocation_registry::Indices i = allocation_registry::Split(p);
    Window* window = FindWindow(i.high);
    if (!window)
        return false;
    Level2* l2 = window->root->children[i.l1];
    if (!l2)
        return false;
    Level3* l3 = l2->children[i.l2];
    if (!l3)
        return false;
    Leaf* leaf = l3->children[i.l3];
    if (!leaf)
        return false;
    return (leaf->words[i.word] >> i.bit) & 1;
}

ptrdiff_t AllocationRegistry::AllocationPage(const void* p, RequestType request)
{
    if (request == kQuery)
        return Contains(p) ? 1 : 0;

    allocation_registry::Indices i = allocation_registry::Split(p);
    ptrdiff_t bookkeeping = 0;
    Window* window = FindWindow(i.high);

    if (request == kUnregister)
    {
        if (!Contains(p))
            return 1;
        Root* root = window->root;
        Level2* l2 = root->children[i.l1];
        Level3* l3 = l2->children[i.l2];
        Leaf* leaf = l3->children[i.l3];
        leaf->words[i.word] &= ~(1u << i.bit);
        if (--leaf->count == 0)
        {
            allocation_registry::FreeTable(leaf, &bookkeeping);
            l3->children[i.l3] = nullptr;
            if (--l3->count == 0)
            {
                allocation_registry::FreeTable(l3, &bookkeeping);
                l2->children[i.l2] = nullptr;
                if (--l2->count == 0)
                {
                    allocation_registry::FreeTable(l2, &bookkeeping);
                    root->children[i.l1] = nullptr;
                    --root->count;
                    ReleaseWindowIfEmpty(window, &bookkeeping);
                }
            }
        }
        m_BookKeeping += bookkeeping;
        return bookkeeping;
    }

    // kRegister: create the missing tables first, so a failure leaves nothing half-linked.
    if (!window)
    {
        window = ClaimWindow(i.high, &bookkeeping);
        if (!window)
        {
            m_BookKeeping += bookkeeping;
            return -1;
        }
    }
    Root* root = window->root;
    Level2* l2 = root->children[i.l1];
    Level3* l3 = l2 ? l2->children[i.l2] : nullptr;
    Leaf* leaf = l3 ? l3->children[i.l3] : nullptr;
    if (leaf && ((leaf->words[i.word] >> i.bit) & 1))
        return -1;

    Level2* newL2 = nullptr;
    Level3* newL3 = nullptr;
    Leaf* newLeaf = nullptr;
    bool ok = true;
    if (!l2)
        ok = (newL2 = allocation_registry::NewTable<Level2>(&bookkeeping)) != nullptr;
    if (ok && !l3)
        ok = (newL3 = allocation_registry::NewTable<Level3>(&bookkeeping)) != nullptr;
    if (ok && !leaf)
        ok = (newLeaf = allocation_registry::NewTable<Leaf>(&bookkeeping)) != nullptr;
    if (!ok)
    {
        if (newL2)
            allocation_registry::FreeTable(newL2, &bookkeeping);
        if (newL3)
            allocation_registry::FreeTable(newL3, &bookkeeping);
        ReleaseWindowIfEmpty(window, &bookkeeping);
        m_BookKeeping += bookkeeping;
        return -1;
    }
    if (newL2)
    {
        root->children[i.l1] = l2 = newL2;
        ++root->count;
    }
    if (newL3)
    {
        l2->children[i.l2] = l3 = newL3;
        ++l2->count;
    }
    if (newLeaf)
    {
        l3->children[i.l3] = leaf = newLeaf;
        ++l3->count;
    }
    leaf->words[i.word] |= 1u << i.bit;
    ++leaf->count;
    m_BookKeeping += bookkeeping;
    return bookkeeping;
}
