#pragma once
// A lock-free pool of fixed-size values for any number of threads, with a
// block allocated up front:
//
//   ConcurrentFreeList<Node> pool(256, kMemPoolAlloc);   // 256 nodes ready
//   Node* node = pool.Allocate();                        // value-initialised; a new one when empty
//   pool.Free(node);
//
// Values must be trivially destructible. Values allocated beyond the first
// block stay in the pool until it is destroyed, which frees everything
// returned to it; values still out then are the caller's leak.
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Threads/AtomicNode.h"
#include "Runtime/Threads/AtomicStack.h"

#include <cstddef>
#include <new>
#include <type_traits>

template <class T> class ConcurrentFreeList
{
    static_assert(std::is_trivially_destructible<T>::value, "pooled values are never destroyed one by one");

public:
    ConcurrentFreeList(size_t preallocatedCount, MemLabelId label)
        : m_Free(CreateAtomicStack()), m_Block(nullptr), m_BlockCount(preallocatedCount), m_Label(label)
    {
        if (m_BlockCount == 0)
            return;
        m_Block = static_cast<Node*>(ORRERY_MALLOC_ALIGNED(m_Label, sizeof(Node) * m_BlockCount, 16));
        for (size_t i = 0; i < m_BlockCount; ++i)
            m_Free->Push(&m_Block[i].link);
    }

    ~ConcurrentFreeList()
    {
        while (AtomicNode* link = m_Free->Pop())
        {
            Node* node = reinterpret_cast<Node*>(link);
            if (!InBlock(node))
                ORRERY_FREE(m_Label, node);
        }
        ORRERY_FREE(m_Label, m_Block);
        DestroyAtomicStack(m_Free);
    }

    ConcurrentFreeList(const ConcurrentFreeList&) = delete;
    ConcurrentFreeList& operator=(const ConcurrentFreeList&) = delete;

    T* Allocate()
    {
        Node* node = reinterpret_cast<Node*>(m_Free->Pop());
        if (node == nullptr)
            node = static_cast<Node*>(ORRERY_MALLOC_ALIGNED(m_Label, sizeof(Node), 16));
        return new (&node->value) T();
    }

    void Free(T* value)
    {
        if (value == nullptr)
            return;
        Node* node = reinterpret_cast<Node*>(reinterpret_cast<char*>(value) - offsetof(Node, value));
        m_Free->Push(&node->link);
    }

    size_t GetPreallocatedCount() const { return m_BlockCount; }

private:
    struct alignas(16) Node
    {
        AtomicNode link; // first, so that a node and its link share an address
        T value;
    };

    bool InBlock(const Node* node) const { return node >= m_Block && node < m_Block + m_BlockCount; }

    AtomicStack* m_Free;
    Node* m_Block;
    size_t m_BlockCount;
    MemLabelId m_Label;
};
