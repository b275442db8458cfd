/*
 * Implements an ordered set kept as two structures that must agree: m_ItemList holds the items and
 * m_IndexMap gives the list index of each. A change to one is matched in the other, so membership
 * tests use the map while walking uses the list. Construct must have run before the other methods,
 * which New takes care of. Removal does not keep the order, and Sort makes a new order and then
 * rewrites the map.
 */
#include "Scripts/UI/IndexedSet.h"

#include "corvid/ClassBuilder.h"
#include "corvid/corvid.h"

#include <algorithm>

namespace OrreryEngine::UI::Collections
{
IndexedSet* IndexedSet::New()
{
    IndexedSet* set =
        static_cast<IndexedSet*>(corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<IndexedSet>::Get())));
    if (!set)
        corvid::RaiseException("System", "OutOfMemoryException", "%s", "IndexedSet");
    set->Construct();
    return set;
}

void IndexedSet::Construct()
{
    m_ItemList = corvid::List<corvid::Object*>::New();
    m_IndexMap = corvid::Dictionary<corvid::Object*, int32_t>::New();
}

// Makes no test for the item, so the caller must know that it is absent; AddUnique does that test
// first. The list grows before the map is written, which makes Count() - 1 the new item's index.
void IndexedSet::Add(corvid::Object* item)
{
    m_ItemList->Add(item);
    m_IndexMap->Add(item, m_ItemList->Count() - 1);
}

bool IndexedSet::AddUnique(corvid::Object* item)
{
    if (m_IndexMap->ContainsKey(item))
        return false;
    Add(item);
    return true;
}

bool IndexedSet::Remove(corvid::Object* item)
{
    int32_t index = -1;
    if (!m_IndexMap->TryGetValue(item, index))
        return false;
    RemoveAt(index);
    return true;
}

// Fills the gap with the last item instead of shifting the rest. With A, B, C, D, removing index 1
// leaves A, D, C, and the map entry of D changes from 3 to 1.
void IndexedSet::RemoveAt(int32_t index)
{
    corvid::Object* item = m_ItemList->Get(index);
    m_IndexMap->Remove(item);
    const int32_t last = m_ItemList->Count() - 1;
    // The last item has nothing to swap with. Going on to the steps below would put its removed
    // entry back into the map.
    if (index == last)
    {
        m_ItemList->RemoveAt(last);
        return;
    }
    corvid::Object* lastItem = m_ItemList->Get(last);
    m_ItemList->Set(index, lastItem);
    m_IndexMap->Set(lastItem, index);
    m_ItemList->RemoveAt(last);
}

bool IndexedSet::Contains(corvid::Object* item)
{
    return m_IndexMap->ContainsKey(item);
}

int32_t IndexedSet::IndexOf(corvid::Object* item)
{
    int32_t index = -1;
    return m_IndexMap->TryGetValue(item, index) ? index : -1;
}

// The old item's entry goes first, then the new value takes over the index. The value must not
// already be in the set at another index, as two places would then share one map entry.
void IndexedSet::set_Item(int32_t index, corvid::Object* value)
{
    corvid::Object* old = m_ItemList->Get(index);
    m_IndexMap->Remove(old);
    m_ItemList->Set(index, value);
    m_IndexMap->Set(value, index);
}

void IndexedSet::Clear()
{
    m_ItemList->Clear();
    m_IndexMap->Clear();
}

void IndexedSet::CopyTo(corvid::ArrayOf<corvid::Object*>* array, int32_t arrayIndex)
{
    if (!array)
        corvid::RaiseException("System", "ArgumentNullException", "%s", "array");
    const int32_t count = m_ItemList->Count();
    // The sign is tested first because the cast would turn a negative index into a huge number.
    // The 64-bit sum cannot overflow.
    if (arrayIndex < 0 || uint64_t(arrayIndex) + uint64_t(count) > array->Length())
        corvid::RaiseException("System", "ArgumentException", "%s", "Destination array was not long enough.");
    for (int32_t i = 0; i < count; ++i)
        array->Data()[arrayIndex + i] = m_ItemList->Get(i);
}

void IndexedSet::Insert(int32_t, corvid::Object*)
{
    corvid::RaiseException("System", "NotSupportedException", "%s",
                           "Random Access is not supported by an indexed set; use Add.");
}

corvid::Object* IndexedSet::GetEnumerator()
{
    corvid::RaiseException("System", "NotSupportedException", "%s",
                           "An indexed set is walked by index, not enumerated.");
}

void IndexedSet::RemoveAll(ItemPredicate predicate, void* state)
{
    int32_t i = 0;
    // The count is read again on each pass because Remove shortens the list.
    while (i < m_ItemList->Count())
    {
        corvid::Object* item = m_ItemList->Get(i);
        // The former last item moves into this place and is tested next.
        if (predicate(item, state))
            Remove(item);
        else
            ++i;
    }
}

void IndexedSet::Sort(ItemComparison comparison)
{
    const int32_t count = m_ItemList->Count();
    if (count > 1)
    {
        corvid::Object** data = m_ItemList->m_Items->Data();
        std::sort(data, data + count,
                  [comparison](corvid::Object* a, corvid::Object* b) { return comparison(a, b) < 0; });
        // The sort wrote straight into the list's storage, past the list's own methods, so the
        // version is advanced here.
        ++m_ItemList->m_Version;
    }
    // Sorting moved items without touching the map, so each index is written again.
    for (int32_t i = 0; i < count; ++i)
        m_IndexMap->Set(m_ItemList->Get(i), i);
}

bool RegisterIndexedSet(corvid::Image* image)
{
    using namespace corvid;
    return CORVID_CLASS(image, IndexedSet, "OrreryEngine.UI.Collections", "IndexedSet")
               .Field("m_ItemList", &IndexedSet::m_ItemList, kFieldPrivate)
               .Field("m_IndexMap", &IndexedSet::m_IndexMap, kFieldPrivate)
               .Method<&IndexedSet::Add>("Add")
               .Method<&IndexedSet::AddUnique>("AddUnique")
               .Method<&IndexedSet::Remove>("Remove")
               .Method<&IndexedSet::RemoveAt>("RemoveAt")
               .Method<&IndexedSet::Contains>("Contains")
               .Method<&IndexedSet::IndexOf>("IndexOf")
               .Method<&IndexedSet::get_Count>("get_Count")
               .Method<&IndexedSet::get_Item>("get_Item")
               .Method<&IndexedSet::set_Item>("set_Item")
               .Method<&IndexedSet::Clear>("Clear")
               .Method<&IndexedSet::CopyTo>("CopyTo")
               .Method<&IndexedSet::get_IsReadOnly>("get_IsReadOnly")
               .Method<&IndexedSet::Insert>("Insert")
               .Method<&IndexedSet::GetEnumerator>("GetEnumerator")
               .Register() != nullptr;
}
} // namespace OrreryEngine::UI::Collections
