#pragma once
// Lock-free list whose {head, tag} pair carries a version that the owner
// controls: additions succeed only while the version is the one expected. The
// job system keeps a job group's state in the tag.
//
//   AtomicList list;
//   list.Init();                               // (null, 0)
//   list.Add(first, last, 0);                  // false once the tag moved on
//   AtomicNode* chain = list.Touch(2);         // takes everything, tag -> 2
//   AtomicNode* head = list.Clear(head, tag);  // claims it when both match
#include "Runtime/Threads/AtomicNode.h"

class AtomicList
{
public:
    AtomicList() : m_Pair{nullptr, 0} {}
    AtomicList(const AtomicList&) = delete;
    AtomicList& operator=(const AtomicList&) = delete;

    void Init() { Reset(nullptr, 0); }

    uint64_t Tag() const { return atomic_internal::LoadTag(&m_Pair); }
    // The tag, ordered before whatever the caller reads next.
    uint64_t TagAcquire() const { return atomic_internal::LoadTagAcquire(&m_Pair); }
    AtomicNode* Peek() const { return atomic_internal::LoadPointer(&m_Pair); }
    // Head and tag read together.
    AtomicNode* Load(uint64_t& tag) const
    {
        atomic_internal::TaggedPointer pair = atomic_internal::Load(&m_Pair);
        tag = pair.tag;
        return pair.ptr;
    }

    // Links last to the head and installs first while the tag equals
    // expectedTag; false, with the list unchanged, once it differs.
    bool Add(AtomicNode* first, AtomicNode* last, uint64_t expectedTag);
    // Takes the whole chain and sets the tag.
    AtomicNode* Touch(uint64_t tag);
    void Reset(AtomicNode* node, uint64_t tag);
    // Empties the list and raises the tag by one when both head and tag match;
    // returns the old head then, else null.
    AtomicNode* Clear(AtomicNode* expectedHead, uint64_t expectedTag);

    static void Relax() { atomic_internal::CpuRelax(); }

private:
    atomic_internal::TaggedPointer m_Pair;
};
