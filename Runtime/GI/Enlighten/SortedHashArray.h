#pragma once
// An array of hash-keyed records, sorted on demand, with a combined hash of all
// keys recomputed on demand, so that two sets compare in one step when equal.
//
//   SortedHashArray<Hash128> loaded;
//   loaded.push_back(hash);
//   dynamic_array<Hash128> added, removed;
//   if (CompareHashes(loaded, wanted, &added, &removed) != 0) ...
//
// Removing swaps the last record into the hole and marks the array unsorted.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Utilities/Hash.h"
#include "Runtime/Utilities/Hash128.h"

#include <algorithm>

inline const Hash128& GetSortedHashKey(const Hash128& hash)
{
    return hash;
}

template <class T> class SortedHashArray
{
public:
    SortedHashArray() : m_Records(kMemGI) {}

    size_t size() const { return m_Records.size(); }
    bool empty() const { return m_Records.empty(); }
    const T& operator[](size_t i) const { return m_Records[i]; }
    const T* begin() const { return m_Records.begin(); }
    const T* end() const { return m_Records.end(); }

    void push_back(const T& record)
    {
        m_Records.push_back(record);
        m_Sorted = false;
        m_HashValid = false;
    }
    void clear()
    {
        m_Records.clear();
        m_Sorted = true;
        m_HashValid = false;
    }
    // Swaps the last record into position i.
    void erase_swap(size_t i)
    {
        m_Records[i] = m_Records.back();
        m_Records.pop_back();
        m_Sorted = false;
        m_HashValid = false;
    }
    bool remove(const Hash128& key)
    {
        for (size_t i = 0; i < m_Records.size(); ++i)
            if (GetSortedHashKey(m_Records[i]) == key)
            {
                erase_swap(i);
                return true;
            }
        return false;
    }
    // Removes every record whose key is in keys, in one pass.
    template <class Keys> void remove_all(const Keys& keys)
    {
        size_t kept = 0;
        for (size_t i = 0; i < m_Records.size(); ++i)
            if (std::find(keys.begin(), keys.end(), GetSortedHashKey(m_Records[i])) == keys.end())
                m_Records[kept++] = m_Records[i];
        if (kept != m_Records.size())
        {
            m_Records.resize_initialized(kept);
            m_HashValid = false;
        }
    }
    const T* find(const Hash128& key) const
    {
        for (const T& r : m_Records)
            if (GetSortedHashKey(r) == key)
                return &r;
        return nullptr;
    }
    bool contains(const Hash128& key) const { return find(key) != nullptr; }

    void sort()
    {
        if (m_Sorted)
            return;
        std::sort(m_Records.begin(), m_Records.end(),
                  [](const T& a, const T& b) { return GetSortedHashKey(a) < GetSortedHashKey(b); });
        m_Sorted = true;
    }
    // Over the sorted keys, so insertion order does not matter.
    const Hash128& GetCombinedHash()
    {
        if (!m_HashValid)
        {
            sort();
            uint64_t h1 = 0, h2 = 0;
            for (const T& r : m_Records)
            {
                const Hash128& key = GetSortedHashKey(r);
                SpookyHash::Hash128(&key, sizeof(key), &h1, &h2);
            }
            m_CombinedHash = Hash128(h1, h2);
            m_HashValid = true;
        }
        return m_CombinedHash;
    }

private:
    dynamic_array<T> m_Records;
    Hash128 m_CombinedHash;
    bool m_Sorted = true;
    bool m_HashValid = false;
};

// Keys only in b go to added, keys only in a to removed; returns the number of
// differences (0 at once when the combined hashes agree).
template <class A, class B, class Out>
int CompareHashes(SortedHashArray<A>& a, SortedHashArray<B>& b, Out* added, Out* removed)
{
    if (a.GetCombinedHash() == b.GetCombinedHash())
        return 0;
    a.sort();
    b.sort();
    int differences = 0;
    size_t i = 0, j = 0;
    while (i < a.size() || j < b.size())
    {
        if (j == b.size() || (i < a.size() && GetSortedHashKey(a[i]) < GetSortedHashKey(b[j])))
        {
            if (removed)
                removed->push_back(GetSortedHashKey(a[i]));
            ++i;
            ++differences;
        }
        else if (i == a.size() || GetSortedHashKey(b[j]) < GetSortedHashKey(a[i]))
        {
            if (added)
                added->push_back(GetSortedHashKey(b[j]));
            ++j;
            ++differences;
        }
        else
        {
            ++i;
            ++j;
        }
    }
    return differences;
}
