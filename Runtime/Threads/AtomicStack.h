#pragma once
// Lock-free LIFO of caller-owned nodes, safe for any number of pushing and
// popping threads.
//
//   AtomicStack* stack = CreateAtomicStack();
//   stack->Push(node);
//   if (AtomicNode* top = stack->Pop()) { ... }
//   AtomicNode* all = stack->PopAll();   // the whole chain, top first
//   DestroyAtomicStack(stack);
//
// A node must stay allocated while any thread may still pop it: a popper can
// read the next pointer of a node that another thread has just taken. Pools
// recycle nodes instead of freeing them.
#include "Runtime/Threads/AtomicNode.h"

class AtomicStack
{
public:
    AtomicStack() : m_Top{nullptr, 0} {}
    AtomicStack(const AtomicStack&) = delete;
    AtomicStack& operator=(const AtomicStack&) = delete;

    bool IsEmpty() const { return atomic_internal::LoadPointer(&m_Top) == nullptr; }

    void Push(AtomicNode* node) { PushAll(node, node); }

    // Pushes the chain first..last (linked through next), keeping its order.
    void PushAll(AtomicNode* first, AtomicNode* last)
    {
        atomic_internal::TaggedPointer expected = {atomic_internal::LoadPointer(&m_Top),
                                                   atomic_internal::LoadTag(&m_Top)};
        atomic_internal::TaggedPointer desired;
        do
        {
            // Release, as AtomicNode::SetNext: a consumer of a queue that last
            // held this node may still follow the link.
            last->SetNext(expected.ptr);
            desired.ptr = first;
            desired.tag = expected.tag + 1;
        } while (!atomic_internal::CompareExchange(&m_Top, expected, desired));
    }

    AtomicNode* Pop()
    {
        atomic_internal::TaggedPointer expected = {atomic_internal::LoadPointer(&m_Top),
                                                   atomic_internal::LoadTag(&m_Top)};
        atomic_internal::TaggedPointer desired;
        do
        {
            if (expected.ptr == nullptr)
                return nullptr;
            desired.ptr = expected.ptr->Next();
            desired.tag = expected.tag + 1;
        } while (!atomic_internal::CompareExchange(&m_Top, expected, desired));
        return expected.ptr;
    }

    AtomicNode* PopAll()
    {
        atomic_internal::TaggedPointer expected = {atomic_internal::LoadPointer(&m_Top),
                                                   atomic_internal::LoadTag(&m_Top)};
        atomic_internal::TaggedPointer desired;
        do
        {
            if (expected.ptr == nullptr)
                return nullptr;
            desired.ptr = nullptr;
            desired.tag = expected.tag + 1;
        } while (!atomic_internal::CompareExchange(&m_Top, expected, desired));
        return expected.ptr;
    }

private:
    atomic_internal::TaggedPointer m_Top;
};

// Allocated 16-byte aligned under "Thread".
AtomicStack* CreateAtomicStack();
void DestroyAtomicStack(AtomicStack* stack);
