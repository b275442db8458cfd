/*
 * Pins down how core::hash_map stores and finds entries: its empty state without buckets, the load
 * at which it grows, and what becomes of deleted slots. A table takes entries up to two thirds of
 * its buckets, rounded down, before it must be rebuilt. Two hand-made hashes place keys in known
 * buckets so that probe paths and slot reuse can be predicted. Later tests cover copying, explicit
 * growth, random operations checked against std::unordered_map, and fixed hash values.
 */
#include "Runtime/Core/Containers/HashMap.h"
#include "Runtime/Core/Containers/String.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unordered_map>

namespace hash_map_tests
{
// Puts key k in bucket k (mod the bucket count), so probes can be arranged.
struct BucketHash
{
    // The bucket is taken from the bits above the lowest two, so with 64 buckets key 71 lands in
    // bucket 7.
    uint32_t operator()(int key) const { return static_cast<uint32_t>(key) << 2; }
};

// Every key in the same first bucket.
struct CollidingHash
{
    uint32_t operator()(int) const { return 0x1234u << 2; }
};

typedef core::hash_map<int, int, BucketHash> BucketMap;

TEST(HashMapTests, GrowsFromTheSharedEmptyNodeTo64AndDoublesOnThe43rdInsert)
{
    core::hash_map<int, int> map;
    EXPECT_EQ(0u, map.bucket_count());
    EXPECT_EQ(map.end(), map.find(5)); // probing the shared node allocates nothing
    EXPECT_EQ(0u, map.bucket_count());
    EXPECT_EQ(kMemHashMap, map.get_memory_label());

    map.insert(0, 0);
    EXPECT_EQ(64u, map.bucket_count());
    for (int i = 1; i < 42; ++i)
        map.insert(i, i * 10);
    EXPECT_EQ(42u, map.size());
    EXPECT_EQ(64u, map.bucket_count());

    // Two thirds of 64, rounded down, is 42. Keys 0 to 41 use that up, so this insert has to
    // double the table first.
    map.insert(42, 420);
    EXPECT_EQ(128u, map.bucket_count());
    for (int i = 0; i <= 42; ++i)
    {
        auto it = map.find(i);
        ASSERT_NE(map.end(), it) << i;
        EXPECT_EQ(i * 10, it->second);
    }
}

TEST(HashMapTests, ManyDeletionsRebuildAtTheSameSize)
{
    BucketMap map;
    for (int i = 0; i < 42; ++i)
        map.insert(i, i);
    // Erased slots stay marked as deleted and don't count as free again, so all 42 remain spent
    // with just two entries alive.
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(1u, map.erase(i));
    EXPECT_EQ(2u, map.size());

    // Free slots are used up, but 2 * 2 < 42: rebuilt at 64 with 40 free slots.
    map.insert(100, 100);
    EXPECT_EQ(64u, map.bucket_count());
    // Key 100 took one of the 40 free slots and these take the other 39. With 42 live entries, 42
    // * 2 is not below 42, so key 1000 doubles the table instead of rebuilding it at the same
    // size.
    for (int i = 0; i < 39; ++i)
        map.insert(200 + i, i);
    EXPECT_EQ(42u, map.size());
    EXPECT_EQ(64u, map.bucket_count());
    map.insert(1000, 0);
    EXPECT_EQ(128u, map.bucket_count());
    // Keys 40 and 41 have come through both rebuilds, and an erased key must not come back with
    // them.
    EXPECT_NE(map.end(), map.find(40));
    EXPECT_NE(map.end(), map.find(41));
    EXPECT_EQ(map.end(), map.find(0));
}

TEST(HashMapTests, InsertingAPresentKeyKeepsTheOldValue)
{
    core::hash_map<core::string, int> map;
    auto first = map.insert(core::string("speed"), 1);
    EXPECT_TRUE(first.second);
    auto again = map.insert(core::string("speed"), 2);
    EXPECT_FALSE(again.second);
    // A refused insert still returns the entry that is there, so the caller can reach the old
    // value.
    EXPECT_EQ(first.first, again.first);
    EXPECT_EQ(1, again.first->second);

    map[core::string("jump")] = 5;
    // The first use of [] creates the entry and the second finds it, giving 5 + 1 = 6 without a
    // third entry.
    map[core::string("jump")] += 1;
    EXPECT_EQ(6, map.find(core::string("jump"))->second);
    EXPECT_EQ(2u, map.size());
}

TEST(HashMapTests, ProbesPassDeletedSlotsAndInsertsReuseThem)
{
    core::hash_map<int, int, CollidingHash> map;
    // One chain: offsets 0, 1, 3, 6 from the first bucket.
    for (int key = 1; key <= 4; ++key)
        map.insert(key, key);
    // The slot's address holds only until a rebuild; five inserts stay far below the limit of 42.
    auto* firstSlot = map.lookup(1);
    map.erase(1);
    map.erase(2);

    // Keys 3 and 4 sit at offsets 3 and 6, behind the deleted slots at 0 and 1. A probe that
    // stopped at a deleted slot would lose them.
    EXPECT_NE(map.end(), map.find(3));
    EXPECT_EQ(4, map.find(4)->second);
    EXPECT_EQ(map.end(), map.find(5)); // passes both deleted slots, stops at the empty one
    EXPECT_EQ(map.end(), map.find(1));

    // The key goes to offset 0 rather than to the empty slot where the search for it ended.
    map.insert(5, 50);
    EXPECT_EQ(firstSlot, map.lookup(5)); // the first deleted slot on the probe
    EXPECT_EQ(50, map.find(5)->second);
}

TEST(HashMapTests, ReusedDeletedSlotsDoNotConsumeFreeSlots)
{
    BucketMap map;
    for (int i = 0; i < 41; ++i)
        map.insert(i, i); // one free slot left
    // Deleting doesn't raise the number of free slots, which stays at one.
    map.erase(7);
    map.insert(64 + 7, 0); // same first bucket as 7: reuses its slot
    map.insert(500, 0);    // takes the last free slot: no rebuild yet
    EXPECT_EQ(64u, map.bucket_count());
    EXPECT_EQ(42u, map.size());
    // No free slot is left, and 42 live entries are too many for a rebuild at the same size.
    map.insert(501, 0);
    EXPECT_EQ(128u, map.bucket_count());
}

TEST(HashMapTests, ClearReturnsToTheSharedNode)
{
    core::hash_map<int, core::string> map(kMemManager);
    map.insert(1, core::string("a value that lives on the heap"));
    // Clearing gives up the buckets as well as the entries, but the label stays for the next
    // allocation.
    map.clear();
    EXPECT_EQ(0u, map.bucket_count());
    EXPECT_EQ(0u, map.size());
    EXPECT_EQ(map.begin(), map.end());
    map.insert(2, core::string("x"));
    EXPECT_EQ(64u, map.bucket_count());
    EXPECT_EQ(kMemManager, map.get_memory_label());
}

TEST(HashMapTests, IterationVisitsEveryLiveEntryOnce)
{
    core::hash_map<int, int> map;
    for (int i = 0; i < 100; ++i)
        map.insert(i, i);
    for (int i = 0; i < 100; i += 3)
        map.erase(i);
    // Counts visits per key, so a skipped entry shows as 0 and a repeated one as 2.
    int seen[100] = {};
    size_t count = 0;
    for (auto& entry : map)
    {
        ++seen[entry.first];
        ++count;
    }
    EXPECT_EQ(map.size(), count);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(i % 3 == 0 ? 0 : 1, seen[i]) << i;

    // Erasing through iterators.
    for (auto it = map.begin(); it != map.end();)
        it = it->first % 2 == 0 ? map.erase(it) : ++it;
    // The loop above moves on either by the result of erase or by ++it. Doing both would step over
    // entries and could leave even keys behind.
    for (auto& entry : map)
        EXPECT_EQ(1, entry.first % 2);
}

TEST(HashMapTests, CopiesAndMovesKeepTheEntries)
{
    core::hash_map<core::string, int> map;
    for (int i = 0; i < 50; ++i)
    {
        char key[32];
        snprintf(key, sizeof(key), "key number %d", i);
        map.insert(core::string(key), i);
    }
    // Leaves a deleted slot in the source, which the copy must not turn back into an entry.
    map.erase(core::string("key number 3"));

    core::hash_map<core::string, int> copy(map);
    EXPECT_EQ(49u, copy.size());
    EXPECT_EQ(17, copy.find(core::string("key number 17"))->second);
    EXPECT_EQ(copy.end(), copy.find(core::string("key number 3")));

    // The moved-from map returns to the empty state, with neither entries nor buckets.
    core::hash_map<core::string, int> moved(std::move(copy));
    EXPECT_EQ(49u, moved.size());
    EXPECT_EQ(0u, copy.size());
    EXPECT_EQ(0u, copy.bucket_count());

    core::hash_map<core::string, int> assigned;
    assigned = moved;
    EXPECT_EQ(49u, assigned.size());
    EXPECT_EQ(42, assigned.find(core::string("key number 42"))->second);
}

TEST(HashMapTests, GrowBuildsTheRequestedBucketsOrRefuses)
{
    core::hash_map<int, int> map;
    map.grow(core::hash_map<int, int>::mask_for_bucket_count(65536));
    EXPECT_EQ(65536u, map.bucket_count());
    // Two thirds of 65536, rounded down, is 43690, so these inserts just fit and the next one
    // doubles the table.
    for (int i = 0; i < 43690; ++i)
        map.insert(i, i);
    EXPECT_EQ(65536u, map.bucket_count());
    map.insert(43690, 0);
    EXPECT_EQ(131072u, map.bucket_count());

    core::hash_map<int, int> small;
    for (int i = 0; i < 100; ++i)
        small.insert(i, i);
    // The 100 entries have already brought the map to 256 buckets, as 128 hold only 85. The last
    // value, 1000, is not the mask of any power-of-two bucket count.
    const uint32_t refused[] = {core::hash_map<int, int>::mask_for_bucket_count(128), // too small for 100
                                core::hash_map<int, int>::mask_for_bucket_count(32), 1000u};
    for (uint32_t mask : refused)
    {
        small.grow(mask);
        EXPECT_EQ(256u, small.bucket_count());
    }
    EXPECT_EQ(99, small.find(99)->second);
}

TEST(HashMapTests, AgreesWithTheStandardMapUnderRandomOperations)
{
    core::hash_map<int, int> map;
    std::unordered_map<int, int> reference;
    // A fixed seed repeats the same sequence on each run with a given C library, so a failure can
    // be reproduced.
    srand(12345);
    for (int step = 0; step < 20000; ++step)
    {
        // With only 300 keys over 20000 steps, each operation meets both present and absent keys
        // many times.
        int key = rand() % 300;
        switch (rand() % 3)
        {
        case 0:
        {
            // The step number is a new value each time, so an insert that overwrote a present key
            // would show up in a later find.
            bool inserted = map.insert(key, step).second;
            EXPECT_EQ(reference.emplace(key, step).second, inserted);
            break;
        }
        case 1:
            EXPECT_EQ(reference.erase(key), map.erase(key));
            break;
        default:
        {
            auto it = map.find(key);
            auto ref = reference.find(key);
            // Must stop the test on a mismatch, because the code below reads through both
            // iterators once one of them is valid.
            ASSERT_EQ(ref == reference.end(), it == map.end()) << key;
            if (it != map.end())
            {
                EXPECT_EQ(ref->second, it->second);
            }
        }
        }
        ASSERT_EQ(reference.size(), map.size());
    }
}

TEST(HashMapTests, KnownHashValues)
{
    // Fixed results catch a change to the hash functions that the other tests could miss, since a
    // map works with any consistent hash.
    EXPECT_EQ(0x6b4ed927u, core::hash<int>()(0));
    EXPECT_EQ(0xb48681b6u, core::hash<int>()(1));
    EXPECT_EQ(0xc343bb70u, core::hash<unsigned int>()(42u));
    EXPECT_EQ(0xfe64c182u, core::hash<int>()(-1));
    // Only the address is hashed and nothing is read through it, so a made-up pointer will do.
    EXPECT_EQ(0x7fdb5000u, core::hash<int*>()(reinterpret_cast<int*>(0x1000)));
    EXPECT_EQ(0x491532ecu, PointerHashFunction()(reinterpret_cast<void*>(uintptr_t(0x56789abc))));
}
} // namespace hash_map_tests
