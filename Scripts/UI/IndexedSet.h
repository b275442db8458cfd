#pragma once
// The UI's ordered set: the items in a list plus a map from item to its
// position, so membership, lookup and removal take constant time. Removal
// moves the last item into the freed place.
//
//   IndexedSet* queue = IndexedSet::New();
//   queue->AddUnique(element);        // false when present
//   queue->Remove(other);             // the last item takes its place
//   for (int32_t i = 0; i < queue->get_Count(); ++i) use(queue->get_Item(i));
//   IndexedSetView<ICanvasElement>{queue}.get_Item(0);   // typed items
//
// Items are managed references, equal by identity. Main thread only.
#include "corvid/Toolkit/Collections.h"
#include "corvid/Toolkit/Delegate.h"

#include <cstdint>

namespace OrreryEngine::UI::Collections
{
// A comparison of two items (negative, zero, positive) and an item test.
typedef int32_t (*ItemComparison)(corvid::Object* a, corvid::Object* b);
typedef bool (*ItemPredicate)(corvid::Object* item, void* state);

class IndexedSet : public corvid::Object
{
public:
    corvid::List<corvid::Object*>* m_ItemList = nullptr;
    corvid::Dictionary<corvid::Object*, int32_t>* m_IndexMap = nullptr;

    static IndexedSet* New();
    void Construct();

    void Add(corvid::Object* item);
    bool AddUnique(corvid::Object* item);
    bool Remove(corvid::Object* item);
    void RemoveAt(int32_t index);
    bool Contains(corvid::Object* item);
    int32_t IndexOf(corvid::Object* item);
    int32_t get_Count() { return m_ItemList->Count(); }
    corvid::Object* get_Item(int32_t index) { return m_ItemList->Get(index); }
    void set_Item(int32_t index, corvid::Object* value);
    void Clear();
    void CopyTo(corvid::ArrayOf<corvid::Object*>* array, int32_t arrayIndex);
    bool get_IsReadOnly() { return false; }
    // A set has no insertion at a position: NotSupportedException.
    void Insert(int32_t index, corvid::Object* item);
    // Walk the set by index: NotImplementedException.
    corvid::Object* GetEnumerator();
    void RemoveAll(ItemPredicate predicate, void* state);
    // Unstable; every item is mapped to its new position afterwards.
    void Sort(ItemComparison comparison);
};

// The same set seen with the item type T (a managed class or interface tag).
template <class T> struct IndexedSetView
{
    IndexedSet* set;

    bool AddUnique(T* item) { return set->AddUnique(corvid::ToObject(item)); }
    bool Remove(T* item) { return set->Remove(corvid::ToObject(item)); }
    void RemoveAt(int32_t index) { set->RemoveAt(index); }
    bool Contains(T* item) { return set->Contains(corvid::ToObject(item)); }
    int32_t IndexOf(T* item) { return set->IndexOf(corvid::ToObject(item)); }
    int32_t get_Count() { return set->get_Count(); }
    T* get_Item(int32_t index) { return corvid::FromObject<T>(set->get_Item(index)); }
    void Clear() { set->Clear(); }
    void Sort(ItemComparison comparison) { set->Sort(comparison); }
};

bool RegisterIndexedSet(corvid::Image* image);
} // namespace OrreryEngine::UI::Collections
