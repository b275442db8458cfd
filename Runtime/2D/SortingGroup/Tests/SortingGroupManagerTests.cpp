// The sorting-group manager: layering keys, the empty manager of this system,
// needs-sorting bookkeeping and the per-frame data of root groups.
#include <gtest/gtest.h>

#include "Runtime/2D/SortingGroup/SortingGroupManager.h"

namespace sorting_group_tests
{
// A group with settable answers that counts its updates. By default it counts as a root group,
// since nestedIn is none, and its root id of 0 is not none, so the manager will queue it.
class TestGroup : public SortingGroup
{
public:
    uint32_t GetNestedInID() const override { return nestedIn; }
    uint32_t GetRootGroupID() const override { return root; }
    int16_t GetSortingLayerValue() const override { return layer; }
    int16_t GetSortingOrder() const override { return order; }
    Vector3f GetWorldPosition() const override { return position; }
    void Update() override { ++updates; }
    uint32_t nestedIn = kSortingGroupIDNone, root = 0;
    int16_t layer = 0, order = 0;
    Vector3f position = Vector3f(0, 0, 0);
    int updates = 0;
};

TEST(SortingGroupManager, KeyOrdersByLayerThenOrder)
{
    EXPECT_EQ(0x7FFF8002u, SortingGroupManager::CalculateSortingKey(-1, 2));
    EXPECT_EQ(0x80008000u, SortingGroupManager::CalculateSortingKey(0, 0));
    // The highest order of layer 0 gives 0x8000FFFF and the lowest order of layer 1 gives
    // 0x80010000, so no order can lift a group over the next layer.
    EXPECT_LT(SortingGroupManager::CalculateSortingKey(0, 32767), SortingGroupManager::CalculateSortingKey(1, -32768));
}

TEST(SortingGroupManager, EmptyManagerRunsOverNothing)
{
    SortingGroupManager::InitializeSortingGroupManager();
    SortingGroupManager& manager = *GetSortingGroupManager();
    // Both calls return early: the first id is the none value, and 0 is not below the group count
    // of 0.
    manager.SetSortingGroupNeedsSorting(kSortingGroupIDNone);
    manager.SetSortingGroupNeedsSorting(0);
    manager.Update();
    dynamic_array<SortingGroupData> copy;
    // Starts with three entries to show that CopyTo shrinks its target as well as filling it.
    copy.resize_initialized(3);
    manager.CopyTo(copy);
    EXPECT_TRUE(copy.empty());
    SortingGroupManager::CleanupSortingGroupManager();
    EXPECT_EQ(nullptr, GetSortingGroupManager());
}

TEST(SortingGroupManager, RootGroupsGetBoundsAndKeys)
{
    SortingGroupManager manager;
    TestGroup root, nested;
    root.layer = -1;
    root.order = 2;
    root.position = Vector3f(1, 2, 3);
    // Index 0 is the id that root receives from the first AddSortingGroup call below, so the order
    // of registration matters.
    nested.nestedIn = 0;
    manager.AddSortingGroup(&root);
    manager.AddSortingGroup(&nested);
    manager.SetSortingGroupNeedsSorting(1);
    manager.SetSortingGroupNeedsSorting(0);
    // The second request for group 0 finds it at the front already, which is why its update count
    // is 1 and not 2.
    manager.SetSortingGroupNeedsSorting(0);
    manager.SetSortingGroupNeedsSorting(2); // the group count: ignored
    manager.Update();
    EXPECT_EQ(1, root.updates);
    EXPECT_EQ(1, nested.updates);
    ASSERT_EQ(2u, manager.GetSortingGroupData().size());
    EXPECT_EQ(0x7FFF8002u, manager.GetSortingGroupData()[0].sortingKey);
    EXPECT_EQ(Vector3f(1, 2, 3), manager.GetSortingGroupData()[0].bounds.m_Center);
    EXPECT_EQ(Vector3f(1, 1, 1), manager.GetSortingGroupData()[0].bounds.m_Extent);
    // The first Update emptied the queue, so this one rebuilds the data without updating any
    // group.
    manager.Update();
    EXPECT_EQ(1, root.updates) << "sorted once";
}

TEST(SortingGroupManager, ClearingKeepsTheOrderBits)
{
    // The second word has id 0, which is an ordinary id and must be replaced by none as well.
    uint32_t words[2] = {(5u << 12) | 0x123, 0xABCu};
    SortingGroupManager::ClearSortingGroupIDs(words, 2);
    EXPECT_EQ((0xFFFFFu << 12) | 0x123, words[0]);
    EXPECT_EQ((0xFFFFFu << 12) | 0xABC, words[1]);
}
} // namespace sorting_group_tests
