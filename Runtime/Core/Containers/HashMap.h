#pragma once
// Open-addressing hash map with the key's hash cached in every node.
//
//   core::hash_map<int, Object*> byId(kMemBaseObject);
//   byId.insert(id, object);                   // (iterator, inserted); never replaces
//   auto it = byId.find(id);
//   if (it != byId.end()) use(it->second);
//   byId.erase(id);                            // leaves a deleted slot for reuse
//
// Buckets are a power of two (64 on first insert), probed triangularly. The map is
// rebuilt when the inserts allowed by a two-thirds load are used up: at the same
// size when deletions left it under a third full, otherwise at double size. Empty
// maps share one read-only node, so they allocate nothing and any thread may probe it.
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/HashFunctions.h"

#include <cstddef>
#include <cstdint>
#include <utility>

namespace core
{
namespace hash_map_detail
{
constexpr uint32_t kEmptyHash = 0xFFFFFFFFu;
constexpr uint32_t kDeletedHash = 0xFFFFFFFEu;
// Buckets beyond this would overflow the 32-bit mask.
constexpr uint32_t kMaxBuckets = 1u << 30;

struct alignas(64) SharedEmptyNode
{
    uint32_t hash;
};
extern const SharedEmptyNode g_SharedEmptyNode;

void ReportInvalidGrow(uint32_t bucketCount, int32_t count);

// floor(n * 2 / 3) without a division.
inline uint32_t TwoThirdsOf(uint32_t n)
{
    return static_cast<uint32_t>((static_cast<uint64_t>(n) * 0x155555556ull) >> 33);
}
} // namespace hash_map_detail

template <typename Key, typename Value, typename Hash = core::hash<Key>, typename Equal = core::equal_to<Key>>
class hash_map
{
public:
    typedef Key key_type;
    typedef Value mapped_type;
    typedef size_t size_type;

    struct node
    {
        template <typename K, typename V>
        node(uint32_t h, K&& k, V&& v) : hash_code(h), first(std::forward<K>(k)), second(std::forward<V>(v))
        {
        }

        uint32_t hash_code; // key hash with the two low bits cleared, or an empty/deleted marker
        Key first;
        Value second;
    };

    template <typename NodeT> class iterator_base
    {
    public:
        iterator_base() : m_node(nullptr), m_end(nullptr) {}
        iterator_base(NodeT* n, NodeT* end) : m_node(n), m_end(end) { skip_unused(); }
        template <typename Other>
        iterator_base(const iterator_base<Other>& other) : m_node(other.get_node()), m_end(other.get_end())
        {
        }

        NodeT& operator*() const { return *m_node; }
        NodeT* operator->() const { return m_node; }
        iterator_base& operator++()
        {
            ++m_node;
            skip_unused();
            return *this;
        }
        template <typename Other> bool operator==(const iterator_base<Other>& other) const
        {
            return m_node == other.get_node();
        }
        template <typename Other> bool operator!=(const iterator_base<Other>& other) const
        {
            return m_node != other.get_node();
        }
        NodeT* get_node() const { return m_node; }
        NodeT* get_end() const { return m_end; }

    private:
        void skip_unused()
        {
            while (m_node < m_end && m_node->hash_code >= hash_map_detail::kDeletedHash)
                ++m_node;
        }

        NodeT* m_node;
        NodeT* m_end;
    };

    typedef iterator_base<node> iterator;
    typedef iterator_base<const node> const_iterator;

    hash_map() : hash_map(kMemHashMap) {}
    explicit hash_map(MemLabelId label) : m_nodes(shared_empty()), m_mask(0), m_count(0), m_freeSlots(0), m_label(label)
    {
    }
    hash_map(const hash_map& other) : hash_map(other.m_label) { copy_nodes_from(other); }
    hash_map(hash_map&& other) noexcept
        : m_nodes(other.m_nodes), m_mask(other.m_mask), m_count(other.m_count), m_freeSlots(other.m_freeSlots),
          m_label(other.m_label)
    {
        other.reset_to_shared();
    }
    ~hash_map() { clear(); }

    hash_map& operator=(const hash_map& other)
    {
        if (this != &other)
        {
            clear();
            copy_nodes_from(other);
        }
        return *this;
    }
    hash_map& operator=(hash_map&& other) noexcept
    {
        if (this == &other)
            return *this;
        if (m_label != other.m_label)
            return *this = static_cast<const hash_map&>(other); // blocks stay under their own label
        clear();
        m_nodes = other.m_nodes;
        m_mask = other.m_mask;
        m_count = other.m_count;
        m_freeSlots = other.m_freeSlots;
        other.reset_to_shared();
        return *this;
    }

    size_type size() const { return static_cast<size_type>(m_count); }
    bool empty() const { return m_count == 0; }
    // 0 while the map uses the shared empty node.
    uint32_t bucket_count() const { return m_nodes == shared_empty() ? 0 : (m_mask >> 2) + 1; }
    MemLabelId get_memory_label() const { return m_label; }

    iterator begin() { return iterator(m_nodes, end_node()); }
    iterator end() { return iterator(end_node(), end_node()); }
    const_iterator begin() const { return const_iterator(m_nodes, end_node()); }
    const_iterator end() const { return const_iterator(end_node(), end_node()); }

    // An existing equal key is returned with false and keeps its value.
    std::pair<iterator, bool> insert(const Key& key, const Value& value) { return insert_impl(key, value); }
    std::pair<iterator, bool> insert(const std::pair<Key, Value>& kv) { return insert_impl(kv.first, kv.second); }
    Value& operator[](const Key& key) { return insert_impl(key, Value()).first->second; }

    // The node of an equal key, else the end node (one past the last).
    node* lookup(const Key& key) const
    {
        uint32_t stored = stored_hash(key);
        uint32_t bucketMask = m_mask >> 2;
        uint32_t i = (stored & m_mask) >> 2;
        for (uint32_t step = 1;; ++step)
        {
            node& n = m_nodes[i];
            if (n.hash_code == stored && m_equal(n.first, key))
                return &n;
            if (n.hash_code == hash_map_detail::kEmptyHash)
                return end_node();
            i = (i + step) & bucketMask;
        }
    }
    iterator find(const Key& key) { return iterator(lookup(key), end_node()); }
    const_iterator find(const Key& key) const { return const_iterator(lookup(key), end_node()); }

    size_type erase(const Key& key)
    {
        node* n = lookup(key);
        if (n == end_node())
            return 0;
        erase_node(n);
        return 1;
    }
    iterator erase(iterator it)
    {
        node* n = it.get_node();
        erase_node(n);
        return iterator(n + 1, end_node());
    }

    void clear()
    {
        if (m_nodes != shared_empty())
        {
            destroy_live_nodes();
            ORRERY_FREE(m_label, m_nodes);
        }
        reset_to_shared();
    }

    void swap(hash_map& other)
    {
        std::swap(m_nodes, other.m_nodes);
        std::swap(m_mask, other.m_mask);
        std::swap(m_count, other.m_count);
        std::swap(m_freeSlots, other.m_freeSlots);
        std::swap(m_label, other.m_label);
    }

    // The mask form of a bucket count (a power of two).
    static constexpr uint32_t mask_for_bucket_count(uint32_t bucketCount) { return (bucketCount - 1) << 2; }

    // Rebuilds into (newMask >> 2) + 1 buckets, dropping deleted slots. Refused with an
    // error when the count is not a power of two of at least 64 or cannot hold the entries.
    void grow(uint32_t newMask)
    {
        uint32_t buckets = (newMask >> 2) + 1;
        if ((newMask & 3) != 0 || buckets < 64 || buckets > hash_map_detail::kMaxBuckets ||
            (buckets & (buckets - 1)) != 0 || hash_map_detail::TwoThirdsOf(buckets) < uint32_t(m_count))
        {
            hash_map_detail::ReportInvalidGrow(buckets, m_count);
            return;
        }
        size_t align = alignof(node) > 8 ? alignof(node) : 8;
        node* nodes = static_cast<node*>(ORRERY_MALLOC_ALIGNED(m_label, sizeof(node) * size_t(buckets), align));
        for (uint32_t i = 0; i < buckets; ++i)
            nodes[i].hash_code = hash_map_detail::kEmptyHash;
        if (m_nodes != shared_empty())
        {
            node* oldEnd = end_node();
            for (node* n = m_nodes; n != oldEnd; ++n)
            {
                if (n->hash_code >= hash_map_detail::kDeletedHash)
                    continue;
                node* slot = first_empty_slot(nodes, newMask, n->hash_code);
                new (slot) node(std::move(*n));
                n->~node();
            }
            ORRERY_FREE(m_label, m_nodes);
        }
        m_nodes = nodes;
        m_mask = newMask;
        m_freeSlots = int32_t(hash_map_detail::TwoThirdsOf(buckets)) - m_count;
    }

private:
    static node* shared_empty()
    {
        // Only ever read: probes see an empty slot and stop.
        return reinterpret_cast<node*>(
            const_cast<hash_map_detail::SharedEmptyNode*>(&hash_map_detail::g_SharedEmptyNode));
    }

    node* end_node() const { return m_nodes + (m_mask >> 2) + 1; }

    uint32_t stored_hash(const Key& key) const { return static_cast<uint32_t>(m_hasher(key)) & ~3u; }

    static node* first_empty_slot(node* nodes, uint32_t mask, uint32_t stored)
    {
        uint32_t bucketMask = mask >> 2;
        uint32_t i = (stored & mask) >> 2;
        for (uint32_t step = 1; nodes[i].hash_code != hash_map_detail::kEmptyHash; ++step)
            i = (i + step) & bucketMask;
        return &nodes[i];
    }

    // Makes room for one more never-used slot; false when the map cannot grow.
    bool rebuild_for_insert()
    {
        if (m_nodes == shared_empty())
            grow(mask_for_bucket_count(64));
        else if (2 * uint32_t(m_count) < hash_map_detail::TwoThirdsOf(bucket_count()))
            grow(m_mask);
        else
            grow(mask_for_bucket_count(bucket_count() * 2));
        return m_freeSlots > 0;
    }

    template <typename K, typename V> std::pair<iterator, bool> insert_impl(K&& key, V&& value)
    {
        if (m_freeSlots <= 0 && !rebuild_for_insert())
        {
            node* existing = lookup(key);
            return std::pair<iterator, bool>(iterator(existing, end_node()), false);
        }
        uint32_t stored = stored_hash(key);
        uint32_t bucketMask = m_mask >> 2;
        uint32_t i = (stored & m_mask) >> 2;
        node* deleted = nullptr;
        for (uint32_t step = 1;; ++step)
        {
            node& n = m_nodes[i];
            if (n.hash_code == stored && m_equal(n.first, key))
                return std::pair<iterator, bool>(iterator(&n, end_node()), false);
            if (n.hash_code == hash_map_detail::kEmptyHash)
                break;
            if (n.hash_code == hash_map_detail::kDeletedHash && deleted == nullptr)
                deleted = &n;
            i = (i + step) & bucketMask;
        }
        node* target = deleted != nullptr ? deleted : &m_nodes[i];
        new (target) node(stored, std::forward<K>(key), std::forward<V>(value));
        if (deleted == nullptr)
            --m_freeSlots; // deleted slots were already counted against the load
        ++m_count;
        return std::pair<iterator, bool>(iterator(target, end_node()), true);
    }

    void erase_node(node* n)
    {
        n->~node();
        n->hash_code = hash_map_detail::kDeletedHash;
        --m_count;
    }

    void destroy_live_nodes()
    {
        node* e = end_node();
        for (node* n = m_nodes; n != e; ++n)
            if (n->hash_code < hash_map_detail::kDeletedHash)
                n->~node();
    }

    void reset_to_shared()
    {
        m_nodes = shared_empty();
        m_mask = 0;
        m_count = 0;
        m_freeSlots = 0;
    }

    // Same bucket layout as other, under this map's label.
    void copy_nodes_from(const hash_map& other)
    {
        if (other.m_nodes == shared_empty())
            return;
        uint32_t buckets = other.bucket_count();
        size_t align = alignof(node) > 8 ? alignof(node) : 8;
        node* nodes = static_cast<node*>(ORRERY_MALLOC_ALIGNED(m_label, sizeof(node) * size_t(buckets), align));
        for (uint32_t i = 0; i < buckets; ++i)
        {
            const node& src = other.m_nodes[i];
            if (src.hash_code < hash_map_detail::kDeletedHash)
                new (&nodes[i]) node(src);
            else
                nodes[i].hash_code = src.hash_code;
        }
        m_nodes = nodes;
        m_mask = other.m_mask;
        m_count = other.m_count;
        m_freeSlots = other.m_freeSlots;
    }

    node* m_nodes;
    uint32_t m_mask; // (bucket count - 1) << 2: masks the stored hash, whose two low bits are clear
    int32_t m_count;
    int32_t m_freeSlots; // inserts into never-used slots left before the next rebuild
    MemLabelId m_label;
    [[no_unique_address]] Hash m_hasher;
    [[no_unique_address]] Equal m_equal;
};
} // namespace core
