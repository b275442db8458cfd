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
// queue's label. Nodes stay allocated while any thread may still dequeue: a
// consumer that lost a race may still read a node that has moved on. Where
// nodes move between queues (the job queues share theirs), a queue that ends
// must not free the node it holds while another queue's consumers run, so it
// is made on the caller's node and hands its last node back:
//
//   AtomicQueue* queue = CreateAtomicQueue(kMemThread, spare);
//   ...
//   pool->Push(ReleaseAtomicQueue(queue, kMemThread));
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
    friend AtomicNode* ReleaseAtomicQueue(AtomicQueue* queue, MemLabelId label);

    atomic_internal::TaggedPointer m_Head;
    // Producers work on another cache line than consumers.
    alignas(64) AtomicNode* m_Tail;
    MemLabelId m_Label;
};

AtomicQueue* CreateAtomicQueue(MemLabelId label);
// A queue whose first dummy is the caller's node (16-byte aligned).
AtomicQueue* CreateAtomicQueue(MemLabelId label, AtomicNode* dummy);
// Frees the current dummy and the queue; nodes still queued stay with the caller.
void DestroyAtomicQueue(AtomicQueue* queue, MemLabelId label);
// Frees the queue and returns its current dummy, which is the caller's now;
// nodes still queued stay with the caller too. Null for a null queue.
AtomicNode* ReleaseAtomicQueue(AtomicQueue* queue, MemLabelId label);
