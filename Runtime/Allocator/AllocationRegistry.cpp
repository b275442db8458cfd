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

// Zeroed memory is a valid empty table: every child pointer null, every word 0.
struct ConcurrentAllocationRegistry::Level3
{
    std::atomic<Leaf*> children[32];
};
struct ConcurrentAllocationRegistry::Level2
{
    std::atomic<Level3*> children[128];
};
struct ConcurrentAllocationRegistry::Root
{
    uint32_t highBits; // written before the root is published
    std::atomic<Level2*> children[128];
};

namespace allocation_registry
{
// The child in slot, made when missing and create is set. Acquire on load and
// acq_rel on the swap: whoever sees a table pointer also sees its zeroed contents.
template <class T> T* Child(std::atomic<T*>& slot, bool create, std::atomic<size_t>& bookkeeping)
{
    T* child = slot.load(std::memory_order_acquire);
    if (child || !create)
        return child;
    T* fresh = static_cast<T*>(MemoryManager::LowLevelCAllocate(1, sizeof(T)));
    if (!fresh)
        return nullptr;
    if (slot.compare_exchange_strong(child, fresh, std::memory_order_acq_rel, std::memory_order_acquire))
    {
        // Relaxed: a statistic.
        bookkeeping.fetch_add(sizeof(T), std::memory_order_relaxed);
        return fresh;
    }
    MemoryManager::LowLevelFree(fresh, sizeof(T)); // another thread installed one first
    return child;
}
} // namespace allocation_registry

ConcurrentAllocationRegistry::ConcurrentAllocationRegistry() : m_Windows(), m_MoreWindows(nullptr), m_BookKeeping(0) {}

namespace allocation_registry
{
// Relaxed throughout: only called once no other thread uses the registry.
void FreeRoot(ConcurrentAllocationRegistry::Root* root);
} // namespace allocation_registry

ConcurrentAllocationRegistry::~ConcurrentAllocationRegistry()
{
    for (std::atomic<Root*>& window : m_Windows)
        allocation_registry::FreeRoot(window.load(std::memory_order_relaxed));
    for (WindowChunk* chunk = m_MoreWindows.load(std::memory_order_relaxed); chunk;)
    {
        for (std::atomic<Root*>& window : chunk->windows)
            allocation_registry::FreeRoot(window.load(std::memory_order_relaxed));
        WindowChunk* next = chunk->next.load(std::memory_order_relaxed);
        MemoryManager::LowLevelFree(chunk, sizeof(WindowChunk));
        chunk = next;
    }
}

void allocation_registry::FreeRoot(ConcurrentAllocationRegistry::Root* root)
{
    if (!root)
        return;
    for (auto& l2Slot : root->children)
    {
        ConcurrentAllocationRegistry::Level2* l2 = l2Slot.load(std::memory_order_relaxed);
        if (!l2)
            continue;
        for (auto& l3Slot : l2->children)
        {
            ConcurrentAllocationRegistry::Level3* l3 = l3Slot.load(std::memory_order_relaxed);
            if (!l3)
                continue;
            for (auto& leaf : l3->children)
                MemoryManager::LowLevelFree(leaf.load(std::memory_order_relaxed),
                                            sizeof(ConcurrentAllocationRegistry::Leaf));
            MemoryManager::LowLevelFree(l3, sizeof(ConcurrentAllocationRegistry::Level3));
        }
        MemoryManager::LowLevelFree(l2, sizeof(ConcurrentAllocationRegistry::Level2));
    }
    MemoryManager::LowLevelFree(root, sizeof(ConcurrentAllocationRegistry::Root));
}

// Windows fill front to back and are never released, so the first empty slot
// ends the search (*full stays false); with create it is claimed instead.
ConcurrentAllocationRegistry::Root* ConcurrentAllocationRegistry::FindRootIn(std::atomic<Root*>* windows, int count,
                                                                             uint32_t highBits, bool create, bool* full)
{
    *full = false;
    for (int w = 0; w < count; ++w)
    {
        // Acquire: pairs with the publishing swap below, so highBits is visible.
        Root* candidate = windows[w].load(std::memory_order_acquire);
        if (!candidate && create)
        {
            Root* fresh = static_cast<Root*>(MemoryManager::LowLevelCAllocate(1, sizeof(Root)));
            if (!fresh)
                return nullptr;
            fresh->highBits = highBits;
            if (windows[w].compare_exchange_strong(candidate, fresh, std::memory_order_acq_rel,
                                                   std::memory_order_acquire))
            {
                // Relaxed: a statistic.
                m_BookKeeping.fetch_add(sizeof(Root), std::memory_order_relaxed);
                return fresh;
            }
            MemoryManager::LowLevelFree(fresh, sizeof(Root)); // another thread claimed the slot first
        }
        if (!candidate)
            return nullptr;
        if (candidate->highBits == highBits)
            return candidate;
    }
    *full = true;
    return nullptr;
}

ConcurrentAllocationRegistry::Root* ConcurrentAllocationRegistry::FindRoot(uint32_t highBits, bool create)
{
    bool full;
    Root* root = FindRootIn(m_Windows, kInlineWindows, highBits, create, &full);
    std::atomic<WindowChunk*>* link = &m_MoreWindows;
    while (!root && full)
    {
        // Acquire: pairs with the swap that published the chunk.
        WindowChunk* chunk = link->load(std::memory_order_acquire);
        if (!chunk)
        {
            if (!create)
                return nullptr;
            WindowChunk* fresh = static_cast<WindowChunk*>(MemoryManager::LowLevelCAllocate(1, sizeof(WindowChunk)));
            if (!fresh)
                return nullptr;
            if (link->compare_exchange_strong(chunk, fresh, std::memory_order_acq_rel, std::memory_order_acquire))
            {
                // Relaxed: a statistic.
                m_BookKeeping.fetch_add(sizeof(WindowChunk), std::memory_order_relaxed);
                chunk = fresh;
            }
            else
            {
                MemoryManager::LowLevelFree(fresh, sizeof(WindowChunk));
            }
        }
        root = FindRootIn(chunk->windows, kChunkWindows, highBits, create, &full);
        link = &chunk->next;
    }
    return root;
}

ConcurrentAllocationRegistry::Leaf* ConcurrentAllocationRegistry::FindLeafOrCreate(const void* p, bool create)
{
    allocation_registry::Indices i = allocation_registry::Split(p);
    Root* root = FindRoot(i.high, create);
    if (!root)
        return nullptr;
    Level2* l2 = allocation_registry::Child(root->children[i.l1], create, m_BookKeeping);
    if (!l2)
        return nullptr;
    Level3* l3 = allocation_registry::Child(l2->children[i.l2], create, m_BookKeeping);
    if (!l3)
        return nullptr;
    return allocation_registry::Child(l3->children[i.l3], create, m_BookKeeping);
}

ConcurrentAllocationRegistry::Leaf* ConcurrentAllocationRegistry::FindLeaf(const void* p) const
{
    return const_cast<ConcurrentAllocationRegistry*>(this)->FindLeafOrCreate(p, false);
}

bool ConcurrentAllocationRegistry::Register(const void* p)
{
    Leaf* leaf = FindLeafOrCreate(p, true);
    if (!leaf)
        return false;
    std::atomic<uint32_t>* word = &leaf->words[allocation_registry::Split(p).word];
    uint32_t bit = 1u << allocation_registry::Split(p).bit;
    // Relaxed: the bit publishes nothing; whoever frees the block received it
    // through the caller's own synchronisation.
    return (word->fetch_or(bit, std::memory_order_relaxed) & bit) == 0;
}

bool ConcurrentAllocationRegistry::Unregister(const void* p)
{
    Leaf* leaf = FindLeafOrCreate(p, false);
    if (!leaf)
        return false;
    std::atomic<uint32_t>* word = &leaf->words[allocation_registry::Split(p).word];
    uint32_t bit = 1u << allocation_registry::Split(p).bit;
    // Relaxed: see Register. The read-modify-write lets exactly one of two racing releases win.
    return (word->fetch_and(~bit, std::memory_order_relaxed) & bit) != 0;
}

bool ConcurrentAllocationRegistry::Contains(const void* p) const
{
    Leaf* leaf = FindLeaf(p);
    return leaf && LeafContains(leaf, p);
}
