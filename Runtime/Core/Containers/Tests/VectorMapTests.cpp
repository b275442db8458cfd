/*
 * Checks the sorted-array containers in both ways of filling them: single inserts, which keep the
 * order and refuse equal keys, and unsorted pushes followed by one sort that drops duplicates.
 * Lookups use binary search, so they are made only after the order has been established.
 */
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/VectorMap.h"

#include <gtest/gtest.h>

namespace vector_map_tests
{
TEST(VectorMapTests, InsertOneKeepsOrderAndRefusesPresentKeys)
{
    vector_map<int, float> map;
    const int keys[] = {5, 1, 9, 3, 7};
    for (int key : keys)
        EXPECT_TRUE(map.insert_one(std::make_pair(key, key * 0.5f)).second);

    // 9 is already stored with 9 * 0.5 = 4.5, so the call must return that entry and discard 100.
    auto again = map.insert_one(std::make_pair(9, 100.0f));
    EXPECT_FALSE(again.second);
    EXPECT_EQ(9, again.first->first);
    EXPECT_EQ(4.5f, again.first->second);

    int previous = -1;
    for (auto& entry : map)
    {
        // Strictly less, so this would catch a duplicate key as well as a wrong order.
        EXPECT_LT(previous, entry.first);
        previous = entry.first;
    }
    EXPECT_EQ(5u, map.size());
}

TEST(VectorMapTests, FindAndLowerBound)
{
    vector_map<core::string, int> map;
    map.insert_one(std::make_pair(core::string("beta"), 2));
    map.insert_one(std::make_pair(core::string("alpha"), 1));
    map.insert_one(std::make_pair(core::string("delta"), 4));

    EXPECT_EQ(2, map.find(core::string("beta"))->second);
    EXPECT_EQ(map.end(), map.find(core::string("gamma")));
    EXPECT_EQ(map.end(), map.find(core::string("zeta")));
    // The key is absent, so the first key after it is returned.
    EXPECT_EQ("delta", map.lower_bound(core::string("charlie"))->first);
    EXPECT_EQ(map.end(), map.lower_bound(core::string("gamma")));
    EXPECT_EQ(map.begin(), map.lower_bound(core::string("")));

    EXPECT_EQ(1u, map.erase_one(core::string("beta")));
    EXPECT_EQ(0u, map.erase_one(core::string("beta")));
    EXPECT_EQ(2u, map.size());
}

TEST(VectorMapTests, BulkLoadingSortsStablyAndKeepsTheFirstOfEqualKeys)
{
    vector_map<int, char> map;
    const std::pair<int, char> loaded[] = {{3, 'a'}, {1, 'b'}, {3, 'c'}, {2, 'd'}, {1, 'e'}, {3, 'f'}};
    for (const auto& entry : loaded)
        map.push_unsorted(entry);
    // Stable sorting gives 1b 1e 2d 3a 3c 3f, and the first of each run leaves 1b 2d 3a.
    map.sort_clear_duplicates();

    ASSERT_EQ(3u, map.size());
    EXPECT_EQ(1, map[0].first);
    EXPECT_EQ('b', map[0].second);
    EXPECT_EQ('d', map[1].second);
    EXPECT_EQ('a', map[2].second);
}

TEST(VectorMapTests, VectorSet)
{
    vector_set<int> set;
    const int values[] = {4, 4, 2, 8, 2};
    for (int v : values)
        set.push_unsorted(v);
    set.sort_clear_duplicates();
    ASSERT_EQ(3u, set.size());
    EXPECT_EQ(2, set[0]);
    EXPECT_EQ(8, set[2]);
    EXPECT_FALSE(set.insert_one(4).second);
    EXPECT_TRUE(set.insert_one(5).second);
    // Inserted between 4 and 8, so 5 takes index 2 and 8 moves up.
    EXPECT_EQ(5, set[2]);
    EXPECT_NE(set.end(), set.find(5));
    EXPECT_EQ(set.end(), set.find(6));
}
} // namespace vector_map_tests
