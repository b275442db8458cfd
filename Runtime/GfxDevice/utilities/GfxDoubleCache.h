#pragma once
// A hash map read without locks on every lookup and written rarely: writers
// serialise on a lock; when the table must grow, a copy one element larger is
// published atomically and the old table lives until the end of the frame, so a
// reader that loaded it still finds what it held.
//
//   GfxDoubleCache<TextureID, intptr_t, TextureIDHash> cache(kMemGfxDevice, TextureID(0xFEFEFEFE),
//   TextureID(0xFFFFFFFF)); cache.Set(id, handle);                  // any thread, locked intptr_t h = cache.Find(id,
//   0);         // any thread, lock-free; 0 when absent cache.Erase(id);
//
// Keys equal to the empty or deleted key cannot be stored. Include only where
// the cache is used: it brings in the sparsehash table.
#include "Runtime/Core/Callbacks/EndOfFrameCallbacks.h"
#include "Runtime/Threads/Mutex.h"

#include <atomic>
#include <google/dense_hash_map>

template <class Key, class Value, class Hash, class Equal = std::equal_to<Key>> class GfxDoubleCache
{
public:
    typedef google::dense_hash_map<Key, Value, Hash, Equal> Table;

    GfxDoubleCache(const Key& emptyKey, const Key& deletedKey) : m_EmptyKey(emptyKey), m_DeletedKey(deletedKey)
    {
        Table* table = new Table();
        table->set_empty_key(emptyKey);
        table->set_deleted_key(deletedKey);
        // Released: a reader that loads the pointer sees a fully built table.
        m_Table.store(table, std::memory_order_release);
    }
    ~GfxDoubleCache() { delete m_Table.load(std::memory_order_relaxed); }
    GfxDoubleCache(const GfxDoubleCache&) = delete;
    GfxDoubleCache& operator=(const GfxDoubleCache&) = delete;

    // The stored value, or the default when the key is absent or its value is 0.
    Value Find(const Key& key, const Value& defaultValue) const
    {
        if (key == m_EmptyKey || key == m_DeletedKey)
            return defaultValue;
        // Acquire pairs with the writer's release: the table's contents are visible.
        const Table* table = m_Table.load(std::memory_order_acquire);
        typename Table::const_iterator it = table->find(key);
        if (it == table->end() || it->second == Value())
            return defaultValue;
        return it->second;
    }

    // False (and nothing stored) for the empty and deleted keys.
    bool Set(const Key& key, const Value& value)
    {
        if (key == m_EmptyKey || key == m_DeletedKey)
            return false;
        Mutex::AutoLock lock(m_Lock);
        Table* table = m_Table.load(std::memory_order_relaxed);
        typename Table::iterator it = table->find(key);
        if (it != table->end())
        {
            it->second = value;
            return true;
        }
        // A table that would resize in place could move entries under a reader.
        if (WouldGrow(*table))
        {
            Table* grown = new Table(*table); // the copy drops deleted entries
            grown->resize(grown->size() + 1);
            grown->insert(std::make_pair(key, value));
            m_DeletedCount = 0;
            // Released: readers that load the new pointer see the copied entries.
            m_Table.store(grown, std::memory_order_release);
            DeleteAtEndOfFrame(table);
            return true;
        }
        table->insert(std::make_pair(key, value));
        return true;
    }

    void Erase(const Key& key)
    {
        if (key == m_EmptyKey || key == m_DeletedKey)
            return;
        Mutex::AutoLock lock(m_Lock);
        m_DeletedCount += m_Table.load(std::memory_order_relaxed)->erase(key);
    }

    size_t Size() const { return m_Table.load(std::memory_order_acquire)->size(); }

private:
    bool WouldGrow(const Table& table) const
    {
        // The table grows in place once its used buckets (deleted ones included)
        // pass its maximum load; a margin keeps clear of the exact threshold.
        const double used = double(table.size() + m_DeletedCount + 2);
        return used > double(table.bucket_count()) * table.max_load_factor() * 0.95;
    }

    std::atomic<Table*> m_Table;
    Mutex m_Lock;
    Key m_EmptyKey;
    Key m_DeletedKey;
    size_t m_DeletedCount = 0;
};
