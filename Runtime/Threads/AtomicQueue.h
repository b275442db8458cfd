#pragma once
// Lock-free FIFO of nodes for any number of producers and consumers.
//
//   AtomicQueue* queue = CreateAtomicQueue(kMemThread);
//   node->data[0] = group;
//   queue->Enqueue(node);
//   if (AtomicNode* n = queue->Dequeue())
//       Use(n->data[0]);                    // n need not be the node enqueued
//   DestroyAtomicQueue(queue, kMemThread);
//
// The head is always a dummy node. Dequeue hands back the old dummy carrying
// the element's data words and keeps the element's node as the new dummy, so
// nodes change hands: only the data words identify an element, and every node
// that goes in must be one the queue may later free, 16-byte aligned under the
// queue's label. Nodes stay allocated while any thread may still dequeue.
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Threads/AtomicNode.h"

class AtomicQueue
{
public:
    explicit AtomicQueue(AtomicNode* dummy, MemLabelId label);
    AtomicQueue(const AtomicQueue&) = delete;
    AtomicQueue& operator=(const AtomicQueue&) = delete;

    bool IsEmpty() const { return atomic_internal::LoadPointer(&m_Head)->Next() == nullptr; }

    void Enqueue(AtomicNode* node) { EnqueueAll(node, node); }
    // Enqueues the pre-linked chain first..last in order.
    void EnqueueAll(AtomicNode* first, AtomicNode* last);
    // Null when empty.
    AtomicNode* Dequeue();

    MemLabelId GetLabel() const { return m_Label; }

private:
    friend void DestroyAtomicQueue(AtomicQueue* queue, MemLabelId label);

    atomic_internal::TaggedPointer m_Head;
    // Producers work on another cache line than consumers.
    alignas(64) AtomicNode* m_Tail;
    MemLabelId m_Label;
};

AtomicQueue* CreateAtomicQueue(MemLabelId label);
// Frees the current dummy and the queue; nodes still queued stay with the caller.
void DestroyAtomicQueue(AtomicQueue* queue, MemLabelId label);
