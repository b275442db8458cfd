#pragma once
// Sorted arrays searched by binary search: sorted_vector, vector_set and vector_map.
//
//   vector_map<int, float> weights;
//   weights.insert_one(std::make_pair(3, 0.5f));  // false, value untouched, if 3 is present
//   auto it = weights.find(3);
//
//   // Bulk loading: append everything, then sort once.
//   for (...) names.push_unsorted(name);
//   names.sort_clear_duplicates();               // stable; keeps the first of equals
//
// Lookups are O(log n); inserts and erases move the tail, so build large sets in bulk.
#include "Runtime/Core/Containers/StlAllocator.h"

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

template <typename T, typename Compare = std::less<T>, typename Allocator = stl_allocator<T>> class sorted_vector
{
public:
    typedef std::vector<T, Allocator> container_type;
    typedef T value_type;
    typedef typename container_type::iterator iterator;
    typedef typename container_type::const_iterator const_iterator;
    typedef typename container_type::size_type size_type;

    sorted_vector() = default;
    explicit sorted_vector(const Compare& comp) : m_compare(comp) {}

    size_type size() const { return m_items.size(); }
    bool empty() const { return m_items.empty(); }
    void clear() { m_items.clear(); }
    void reserve(size_type n) { m_items.reserve(n); }

    iterator begin() { return m_items.begin(); }
    iterator end() { return m_items.end(); }
    const_iterator begin() const { return m_items.begin(); }
    const_iterator end() const { return m_items.end(); }
    const T& operator[](size_type i) const { return m_items[i]; }

    template <typename K> iterator lower_bound(const K& key)
    {
        return std::lower_bound(m_items.begin(), m_items.end(), key, m_compare);
    }
    template <typename K> const_iterator lower_bound(const K& key) const
    {
        return std::lower_bound(m_items.begin(), m_items.end(), key, m_compare);
    }

    template <typename K> iterator find(const K& key)
    {
        iterator it = lower_bound(key);
        return it != m_items.end() && !m_compare(key, *it) ? it : m_items.end();
    }
    template <typename K> const_iterator find(const K& key) const
    {
        const_iterator it = lower_bound(key);
        return it != m_items.end() && !m_compare(key, *it) ? it : m_items.end();
    }

    // An equal element already present is returned with false and left as it is.
    std::pair<iterator, bool> insert_one(const T& value)
    {
        iterator it = lower_bound(value);
        if (it != m_items.end() && !m_compare(value, *it))
            return std::pair<iterator, bool>(it, false);
        return std::pair<iterator, bool>(m_items.insert(it, value), true);
    }

    template <typename K> size_type erase_one(const K& key)
    {
        iterator it = find(key);
        if (it == m_items.end())
            return 0;
        m_items.erase(it);
        return 1;
    }
    iterator erase(iterator it) { return m_items.erase(it); }
    iterator erase(iterator first, iterator last) { return m_items.erase(first, last); }

    // Appends without ordering; call sort_clear_duplicates before the next lookup.
    void push_unsorted(const T& value) { m_items.push_back(value); }

    void sort_clear_duplicates()
    {
        std::stable_sort(m_items.begin(), m_items.end(), m_compare);
        // Sorted, so equal elements are adjacent: keep the first of each run.
        iterator last =
            std::unique(m_items.begin(), m_items.end(), [this](const T& a, const T& b) { return !m_compare(a, b); });
        m_items.erase(last, m_items.end());
    }

    container_type& get_container() { return m_items; }
    const container_type& get_container() const { return m_items; }

private:
    container_type m_items;
    [[no_unique_address]] Compare m_compare;
};

template <typename T, typename Compare = std::less<T>, typename Allocator = stl_allocator<T>>
using vector_set = sorted_vector<T, Compare, Allocator>;

namespace vector_map_detail
{
// Orders (key, value) pairs by key, and compares pairs with bare keys for lookups.
template <typename Key, typename Value, typename Compare> struct key_compare
{
    typedef std::pair<Key, Value> pair_type;

    bool operator()(const pair_type& a, const pair_type& b) const { return comp(a.first, b.first); }
    bool operator()(const pair_type& a, const Key& b) const { return comp(a.first, b); }
    bool operator()(const Key& a, const pair_type& b) const { return comp(a, b.first); }

    [[no_unique_address]] Compare comp;
};
} // namespace vector_map_detail

template <typename Key, typename Value, typename Compare = std::less<Key>,
          typename Allocator = stl_allocator<std::pair<Key, Value>>>
class vector_map
    : public sorted_vector<std::pair<Key, Value>, vector_map_detail::key_compare<Key, Value, Compare>, Allocator>
{
public:
    typedef Key key_type;
    typedef Value mapped_type;
};
