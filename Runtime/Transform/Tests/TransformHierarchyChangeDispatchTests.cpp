/*
 * Runs a TransformHierarchyChangeDispatch against small hand-built hierarchies and checks which
 * systems are called, in what order and with which slots. A test registers systems, marks slots as
 * interesting to a handle, dispatches from one slot and compares what the callbacks recorded with
 * a literal list. The recordings go to the global g_Calls, which SetUp empties for each test, so a
 * test that compares several dispatches separately has to clear it in between. The fixture holds
 * the dispatcher and destroys the hierarchies made through it.
 */
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"

#include "Runtime/Transform/Tests/TransformChangeDispatchTestSupport.h"
#include "Runtime/Utilities/Tests/LogCapture.h"
#include "Runtime/Transform/TransformHierarchy.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace TransformHierarchyChangeDispatchTestsNS
{
using TransformDispatchTestSupport::BuildChain;
using TransformDispatchTestSupport::BuildHierarchy;

// Callbacks have no user data: each test system records into its own entry here.
struct RecordedCall
{
    // The template argument of the callback, not the dispatcher's handle: the first system
    // registered gets handle 0 but records as 1 in most tests here.
    int system;
    // Kept in the order received, so comparing two calls checks the visiting order as well as the
    // set of slots.
    std::vector<uint32_t> slots;
    bool operator==(const RecordedCall& o) const { return system == o.system && slots == o.slots; }
};
std::vector<RecordedCall> g_Calls;

// Each system number instantiates its own function, which is how a plain function pointer can
// still tell systems apart. The indices are copied out so the comparison can happen after the
// dispatch has returned.
template <int System> void RecordCallback(const TransformAccess* accesses, uint32_t count)
{
    RecordedCall call = {System, {}};
    for (uint32_t i = 0; i < count; ++i)
        call.slots.push_back(accesses[i].index);
    g_Calls.push_back(call);
}

class TransformHierarchyChangeDispatchTest : public testing::Test
{
protected:
    void SetUp() override { g_Calls.clear(); }
    void TearDown() override
    {
        // Runs even when an ASSERT ends a test early, so test bodies must not destroy hierarchies
        // obtained from Make or MakeChain themselves.
        for (TransformHierarchy* h : m_Hierarchies)
            TransformInternal::DestroyTransformHierarchy(h);
    }
    TransformHierarchy* Make(std::initializer_list<int32_t> parents)
    {
        // The list gives the parent of each slot by position, with -1 for the root: {-1, 0, 1} is
        // the chain 0, 1, 2.
        TransformHierarchy* h = BuildHierarchy(parents);
        m_Hierarchies.push_back(h);
        return h;
    }
    TransformHierarchy* MakeChain(uint32_t count)
    {
        TransformHierarchy* h = BuildChain(count);
        m_Hierarchies.push_back(h);
        return h;
    }
    void Interest(TransformHierarchy* h, std::initializer_list<uint32_t> slots, TransformHierarchyChangeSystemHandle s)
    {
        // Only adds interest; slots marked earlier keep their bits.
        for (uint32_t slot : slots)
            dispatch.SetSystemInterested(TransformAccess{h, slot}, s, true);
    }

    TransformHierarchyChangeDispatch dispatch;

private:
    std::vector<TransformHierarchy*> m_Hierarchies;
};

TEST_F(TransformHierarchyChangeDispatchTest, ThirtySecondRegistrationFailsAndBadRegistrationsAreRefused)
{
    LogCapture log;
    // Handles come out in ascending order from 0, so 31 systems fill bits 0 to 30 and the mask
    // becomes 0x7FFFFFFF.
    for (uint32_t i = 0; i < 31; ++i)
        EXPECT_EQ(i,
                  dispatch.RegisterSystem("s", TransformHierarchyChangeDispatch::kHierarchyParent, RecordCallback<0>));
    EXPECT_TRUE(log.Count() == 0u);
    EXPECT_EQ(0x7FFFFFFFu, dispatch.GetRegisteredSystemsMask());
    EXPECT_EQ(kInvalidTransformChangeSystemHandle,
              dispatch.RegisterSystem("s", TransformHierarchyChangeDispatch::kHierarchyParent, RecordCallback<0>));
    EXPECT_TRUE(log.Contains("TransformHierarchyChangeDispatch only supports up to 31 systems"));

    TransformHierarchyChangeSystemHandle h3 = 3, h20 = 20;
    // Handle 20 is released before 3, yet 3 is handed out first below: the lowest free handle is
    // reused, not the latest one released.
    dispatch.UnregisterSystem(h20);
    dispatch.UnregisterSystem(h3);
    // Unregistering also resets the caller's variable, so a stale handle cannot be used by
    // accident.
    EXPECT_EQ(kInvalidTransformChangeSystemHandle, h3);
    EXPECT_TRUE(dispatch.GetSystemName(3).empty());

    // No kinds would leave the record looking free; no callback could not be called.
    const size_t errorsBefore = log.Count();
    EXPECT_EQ(kInvalidTransformChangeSystemHandle, dispatch.RegisterSystem("none", 0, RecordCallback<0>));
    EXPECT_EQ(kInvalidTransformChangeSystemHandle,
              dispatch.RegisterSystem("null", TransformHierarchyChangeDispatch::kHierarchyStorage, nullptr));
    // One error for each of the two refusals.
    EXPECT_EQ(errorsBefore + 2, log.Count());

    EXPECT_EQ(3u,
              dispatch.RegisterSystem("again", TransformHierarchyChangeDispatch::kHierarchyStorage, RecordCallback<0>));
    EXPECT_EQ("again", std::string(dispatch.GetSystemName(3).c_str()));
    EXPECT_EQ(20u,
              dispatch.RegisterSystem("again", TransformHierarchyChangeDispatch::kHierarchyStorage, RecordCallback<0>));
    // An invalid handle must not clear anybody's registration, so the mask is still full
    // afterwards.
    TransformHierarchyChangeSystemHandle none = kInvalidTransformChangeSystemHandle;
    dispatch.UnregisterSystem(none);
    EXPECT_EQ(0x7FFFFFFFu, dispatch.GetRegisteredSystemsMask());
}

TEST_F(TransformHierarchyChangeDispatchTest, SubtreeDispatchCallsEachSystemOnceInHandleOrderWithItsOwnSlotsInPreOrder)
{
    // Pre-order differs from slot order: slot 4 is spliced in after slot 1.
    //   0
    //   +- 1
    //   |  +- 4
    //   +- 2
    //      +- 3
    TransformHierarchy* h = Make({-1, 0, 0, 2, 1});
    // The parent list already makes 4 a child of 1; only its place in the thread has to change,
    // giving the walk 0, 1, 4, 2, 3. The slot must be unlinked before it is linked in again.
    TransformInternal::RemoveTransformThread(*h, 4, 4);
    TransformInternal::InsertTransformThreadAfter(*h, 1, 4, 4);

    TransformHierarchyChangeSystemHandle a =
        dispatch.RegisterSystem("a", TransformHierarchyChangeDispatch::kHierarchyParent, RecordCallback<1>);
    TransformHierarchyChangeSystemHandle b =
        dispatch.RegisterSystem("b", TransformHierarchyChangeDispatch::kHierarchyParent, RecordCallback<2>);
    // Slots are listed out of order and b is marked before a, so the expected result can come only
    // from handle order and the walk, not from the order of these calls.
    Interest(h, {3, 4, 1}, b);
    Interest(h, {2, 4}, a);
    EXPECT_TRUE(dispatch.GetSystemInterested(TransformAccessReadOnly(h, 4), b));
    EXPECT_FALSE(dispatch.GetSystemInterested(TransformAccessReadOnly(h, 0), b));

    dispatch.DispatchSelfAndAllChildren(TransformAccess{h, 0}, TransformHierarchyChangeDispatch::kHierarchyParent);
    // On the walk 0, 1, 4, 2, 3 system a keeps 4 and 2, and b keeps 1, 4 and 3. Slot 0 interests
    // neither and is left out.
    EXPECT_EQ((std::vector<RecordedCall>{{1, {4, 2}}, {2, {1, 4, 3}}}), g_Calls);

    g_Calls.clear();
    dispatch.DispatchSelfAndAllChildren(TransformAccess{h, 2}, TransformHierarchyChangeDispatch::kHierarchyParent);
    EXPECT_EQ((std::vector<RecordedCall>{{1, {2}}, {2, {3}}}), g_Calls);

    // Self and parents, nearest first.
    g_Calls.clear();
    dispatch.DispatchSelfAndParents(TransformAccess{h, 4}, TransformHierarchyChangeDispatch::kHierarchyParent);
    // The path upwards is 4, 1, 0; a marked only 4 of these, b marked 4 and 1.
    EXPECT_EQ((std::vector<RecordedCall>{{1, {4}}, {2, {4, 1}}}), g_Calls);

    g_Calls.clear();
    dispatch.DispatchSelfOnly(TransformAccess{h, 4}, TransformHierarchyChangeDispatch::kHierarchyParent);
    // Nobody marked slot 0, so this second dispatch adds no call to the two made for slot 4.
    dispatch.DispatchSelfOnly(TransformAccess{h, 0}, TransformHierarchyChangeDispatch::kHierarchyParent);
    EXPECT_EQ((std::vector<RecordedCall>{{1, {4}}, {2, {4}}}), g_Calls);

    // An unregistered system keeps its bits on the transforms but is not called any more.
    g_Calls.clear();
    dispatch.UnregisterSystem(a);
    dispatch.DispatchSelfAndAllChildren(TransformAccess{h, 0}, TransformHierarchyChangeDispatch::kHierarchyParent);
    EXPECT_EQ((std::vector<RecordedCall>{{2, {1, 4, 3}}}), g_Calls);

    dispatch.SetSystemInterested(TransformAccess{h, 4}, b, false);
    EXPECT_FALSE(dispatch.GetSystemInterested(TransformAccessReadOnly(h, 4), b));
}

TEST_F(TransformHierarchyChangeDispatchTest, SystemsAreCalledOnlyForKindsTheyRegisteredAndTransformsTheyMarked)
{
    TransformHierarchy* h = Make({-1, 0, 1});
    TransformHierarchyChangeSystemHandle parent =
        dispatch.RegisterSystem("parent", TransformHierarchyChangeDispatch::kHierarchyParent, RecordCallback<1>);
    TransformHierarchyChangeSystemHandle storage =
        dispatch.RegisterSystem("storage", TransformHierarchyChangeDispatch::kHierarchyStorage, RecordCallback<2>);

    // Nothing marked: no callback, whatever the kinds.
    for (uint32_t kinds : {0x01u, 0x04u, 0x1Fu})
    {
        dispatch.DispatchSelfOnly(TransformAccess{h, 1}, kinds);
        dispatch.DispatchSelfAndParents(TransformAccess{h, 2}, kinds);
        dispatch.DispatchSelfAndAllChildren(TransformAccess{h, 0}, kinds);
    }
    EXPECT_TRUE(g_Calls.empty());

    // Both systems mark the same slot, so any difference in the calls below comes from the kinds
    // they registered.
    Interest(h, {1}, parent);
    Interest(h, {1}, storage);
    struct Case
    {
        uint32_t kinds;
        std::vector<RecordedCall> expected;
    } cases[] = {
        {TransformHierarchyChangeDispatch::kHierarchyStorage, {{2, {1}}}}, // a capacity change
        {TransformHierarchyChangeDispatch::kHierarchyStorage | TransformHierarchyChangeDispatch::kHierarchyParent,
         {{1, {1}}, {2, {1}}}}, // a move into another tree
        {TransformHierarchyChangeDispatch::kHierarchyChildren, {}},
        {TransformHierarchyChangeDispatch::kHierarchyDestroy | TransformHierarchyChangeDispatch::kHierarchyReplaced,
         {}},
    };
    for (const Case& c : cases)
    {
        g_Calls.clear();
        dispatch.DispatchSelfAndAllChildren(TransformAccess{h, 0}, c.kinds);
        EXPECT_EQ(c.expected, g_Calls) << "kinds " << c.kinds;
    }
}

TEST_F(TransformHierarchyChangeDispatchTest, LongChainsAndLargeSubtreesAreDispatchedWhole)
{
    TransformHierarchy* h = MakeChain(300);
    TransformHierarchyChangeSystemHandle all =
        dispatch.RegisterSystem("all", TransformHierarchyChangeDispatch::kHierarchyChildren, RecordCallback<1>);
    TransformHierarchyChangeSystemHandle some =
        dispatch.RegisterSystem("some", TransformHierarchyChangeDispatch::kHierarchyChildren, RecordCallback<2>);
    for (uint32_t i = 0; i < 300; ++i)
    {
        dispatch.SetSystemInterested(TransformAccess{h, i}, all, true);
        // The second system takes only even slots, so its list must be filtered separately from
        // the full one.
        if (i % 2 == 0)
            dispatch.SetSystemInterested(TransformAccess{h, i}, some, true);
    }

    // 200 ancestors and the transform itself: larger than the stack buffer.
    dispatch.DispatchSelfAndParents(TransformAccess{h, 200}, TransformHierarchyChangeDispatch::kHierarchyChildren);
    // Fatal, because the lines below index into g_Calls.
    ASSERT_EQ(2u, g_Calls.size());
    ASSERT_EQ(201u, g_Calls[0].slots.size());
    for (uint32_t i = 0; i < 201; ++i)
        EXPECT_EQ(200 - i, g_Calls[0].slots[i]);
    // The even slots from 200 down to 0 number 101, and the root comes last.
    EXPECT_EQ(101u, g_Calls[1].slots.size());
    EXPECT_EQ(0u, g_Calls[1].slots.back());

    g_Calls.clear();
    dispatch.DispatchSelfAndAllChildren(TransformAccess{h, 50}, TransformHierarchyChangeDispatch::kHierarchyChildren);
    ASSERT_EQ(2u, g_Calls.size());
    // Slots 50 to 299 make 250, of which 125 are even.
    ASSERT_EQ(250u, g_Calls[0].slots.size());
    for (uint32_t i = 0; i < 250; ++i)
        EXPECT_EQ(50 + i, g_Calls[0].slots[i]);
    EXPECT_EQ(125u, g_Calls[1].slots.size());
}

TEST_F(TransformHierarchyChangeDispatchTest, NoSlotBadAccessesAndBrokenChainsDispatchNothing)
{
    TransformHierarchy* h = Make({-1, 0, 1});
    TransformHierarchyChangeSystemHandle s =
        dispatch.RegisterSystem("s", TransformHierarchyChangeDispatch::kHierarchyDestroy, RecordCallback<1>);
    // Every slot is marked, so any walk that wrongly went ahead would show up in g_Calls.
    Interest(h, {0, 1, 2}, s);

    // A transform without storage is silently skipped.
    dispatch.DispatchSelfAndParents(TransformAccess{h, 0xFFFFFFFFu}, 0x1F);
    dispatch.DispatchSelfAndAllChildren(TransformAccess::Null(), 0x1F);
    dispatch.DispatchSelfOnly(TransformAccess::Null(), 0x1F);

    // Capturing starts here, so the count below covers just the four bad calls that follow.
    LogCapture log;
    dispatch.DispatchSelfAndAllChildren(TransformAccess{h, 3}, 0x1F);
    dispatch.SetSystemInterested(TransformAccess{h, 7}, s, true);
    // Handle 30 was never registered.
    dispatch.SetSystemInterested(TransformAccess{h, 0}, 30, true);
    // The parents now run 2, 1, 0, 2 and never reach -1. The walk has to give up without calling
    // anyone, not deliver the part it collected.
    h->parentIndices[0] = 2; // a cycle
    dispatch.DispatchSelfAndParents(TransformAccess{h, 2}, 0x1F);
    // Restores the root before the fixture destroys the hierarchy.
    h->parentIndices[0] = -1;
    EXPECT_EQ(4u, log.Count());
    EXPECT_TRUE(g_Calls.empty());
    // Slot 0 still holds just the bit of s, so the refused call for handle 30 wrote nothing.
    EXPECT_EQ(1u << s, h->hierarchySystemInterested[0]);
}
} // namespace TransformHierarchyChangeDispatchTestsNS
