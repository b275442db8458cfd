#include "Runtime/Threads/AtomicList.h"
#include "Runtime/Threads/AtomicQueue.h"
#include "Runtime/Threads/AtomicStack.h"

#include "Runtime/Logging/LogAssert.h"

#include <new>

// ---------------------------------------------------------------------------
// AtomicStack

AtomicStack* CreateAtomicStack()
{
    void* memory = ORRERY_MALLOC_ALIGNED(kMemThread, sizeof(AtomicStack), 16);
    return new (memory) AtomicStack();
}

void DestroyAtomicStack(AtomicStack* stack)
{
    if (stack == nullptr)
        return;
    stack->~AtomicStack();
    ORRERY_FREE(kMemThread, stack);
}

// ---------------------------------------------------------------------------
// AtomicQueue

AtomicQueue::AtomicQueue(AtomicNode* dummy, MemLabelId label) : m_Head{dummy, 0}, m_Tail(dummy), m_Label(label)
{
    dummy->SetNext(nullptr); // atomic: as in CreateAtomicQueue
}

void AtomicQueue::EnqueueAll(AtomicNode* first, AtomicNode* last)
{
    // Relaxed: published by the release exchange below.
    __atomic_store_n(&last->_next, nullptr, __ATOMIC_RELAXED);
    // acq_rel: release publishes the chain to the next producer, acquire
    // orders our link after the previous producer's.
    AtomicNode* previous = __atomic_exchange_n(&m_Tail, last, __ATOMIC_ACQ_REL);
    // Release: consumers that see the link see the chain's data words.
    __atomic_store_n(&previous->_next, first, __ATOMIC_RELEASE);
}

AtomicNode* AtomicQueue::Dequeue()
{
    atomic_internal::TaggedPointer expected = {atomic_internal::LoadPointer(&m_Head),
                                               atomic_internal::LoadTag(&m_Head)};
    void* data[3];
    for (;;)
    {
        AtomicNode* next = expected.ptr->Next();
        if (next == nullptr)
        {
            // Empty only if expected still is the head: a stale dummy may have
            // been handed out and queued again (its link null) meanwhile. The
            // tag never repeats, so an unchanged pair is the same head.
            atomic_internal::TaggedPointer current = {atomic_internal::LoadPointer(&m_Head),
                                                      atomic_internal::LoadTag(&m_Head)};
            if (current.ptr == expected.ptr && current.tag == expected.tag)
                return nullptr;
            expected = current;
            continue;
        }
        // Relaxed: another consumer may be reading or rewriting these words for
        // a pair that is already stale; the swap below rejects that copy.
        for (int i = 0; i < 3; ++i)
            data[i] = __atomic_load_n(&next->data[i], __ATOMIC_RELAXED);
        atomic_internal::TaggedPointer desired = {next, expected.tag + 1};
        if (atomic_internal::CompareExchange(&m_Head, expected, desired))
            break;
    }

    AtomicNode* result = expected.ptr;
    for (int i = 0; i < 3; ++i)
        __atomic_store_n(&result->data[i], data[i],
                         __ATOMIC_RELAXED); // relaxed: consumers with a stale pair may read it
    return result;
}

AtomicQueue* CreateAtomicQueue(MemLabelId label)
{
    AtomicNode* dummy = static_cast<AtomicNode*>(ORRERY_MALLOC_ALIGNED(label, sizeof(AtomicNode), 16));
    return CreateAtomicQueue(label, dummy);
}

AtomicQueue* CreateAtomicQueue(MemLabelId label, AtomicNode* dummy)
{
    // Atomic: a consumer of another queue may still read this node.
    dummy->SetNext(nullptr);
    for (int i = 0; i < 3; ++i)
        dummy->SetData(i, nullptr);
    void* memory = ORRERY_MALLOC_ALIGNED(label, sizeof(AtomicQueue), alignof(AtomicQueue));
    return new (memory) AtomicQueue(dummy, label);
}

AtomicNode* ReleaseAtomicQueue(AtomicQueue* queue, MemLabelId label)
{
    if (queue == nullptr)
        return nullptr;
    if (label != queue->m_Label)
        ErrorStringMsg("ReleaseAtomicQueue: queue created under label %d released under %d", queue->m_Label, label);
    AtomicNode* dummy = atomic_internal::LoadPointer(&queue->m_Head);
    MemLabelId ownLabel = queue->m_Label;
    queue->~AtomicQueue();
    ORRERY_FREE(ownLabel, queue);
    return dummy;
}

void DestroyAtomicQueue(AtomicQueue* queue, MemLabelId label)
{
    if (queue == nullptr)
        return;
    MemLabelId ownLabel = queue->GetLabel();
    if (label != ownLabel)
        ErrorStringMsg("DestroyAtomicQueue: queue created under label %d freed under %d", ownLabel, label);
    ORRERY_FREE(ownLabel, ReleaseAtomicQueue(queue, ownLabel));
}

// ---------------------------------------------------------------------------
// AtomicList

bool AtomicList::Add(AtomicNode* first, AtomicNode* last, uint64_t expectedTag)
{
    atomic_internal::TaggedPointer expected = {atomic_internal::LoadPointer(&m_Pair), expectedTag};
    atomic_internal::TaggedPointer desired;
    do
    {
        if (expected.tag != expectedTag)
            return false;
        last->SetNext(expected.ptr); // release: see AtomicNode::SetNext
        desired.ptr = first;
        desired.tag = expectedTag;
    } while (!atomic_internal::CompareExchange(&m_Pair, expected, desired));
    return true;
}

AtomicNode* AtomicList::Touch(uint64_t tag)
{
    atomic_internal::TaggedPointer desired = {nullptr, tag};
    return atomic_internal::Exchange(&m_Pair, desired).ptr;
}

void AtomicList::Reset(AtomicNode* node, uint64_t tag)
{
    atomic_internal::TaggedPointer desired = {node, tag};
    atomic_internal::Exchange(&m_Pair, desired);
}

AtomicNode* AtomicList::Clear(AtomicNode* expectedHead, uint64_t expectedTag)
{
    atomic_internal::TaggedPointer expected = {expectedHead, expectedTag};
    atomic_internal::TaggedPointer desired = {nullptr, expectedTag + 1};
    if (atomic_internal::CompareExchange(&m_Pair, expected, desired))
        return expectedHead;
    return nullptr;
}
