/*
 * Checks the slot storage beneath a transform hierarchy: the free list of a block, the thread that
 * links used slots in pre-order, copying and appending subtrees, change marking and scale
 * classification. The structural functions each update one part of the state, so the tests combine
 * them as a caller must: unlink a run, correct the counts of its old ancestors, link it elsewhere,
 * set its parent and correct the counts of the new ancestors. ExpectConsistent is called once such
 * a sequence is complete. There is no fixture, so each test destroys the hierarchies it creates.
 */
#include "Runtime/Transform/Tests/TransformTestSupport.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace TransformHierarchyTestsNS
{
using TransformTestSupport::BuildHierarchy;
using TransformTestSupport::ExpectConsistent;
using TransformTestSupport::FreeList;
using TransformTestSupport::OrderOfTags;

TEST(TransformHierarchyStorage, NewBlockIsAllFreeInAscendingOrderWithDispatchMasks)
{
    // Has to be set up before the block is created, since creation copies these masks into the
    // hierarchy. Three different values expose a mix-up between position, rotation and scale.
    TransformTestSupport::ScopedDispatches dispatches;
    dispatches.change.positionMask = 0x3;
    dispatches.change.rotationMask = 0x4;
    dispatches.change.scaleMask = 0x8;

    TransformHierarchy* h = TransformInternal::CreateTransformHierarchy(5, kMemTransform);
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(5u, h->capacity);
    EXPECT_EQ(0, h->firstFree);
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4}), FreeList(*h));
    // Free slots are linked backwards too: slot 0 has -1, slot 4 has 3.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(i - 1, h->prevIndices[i]);
    // -1 means the hierarchy is not in the change queue.
    EXPECT_EQ(-1, h->changeDispatchIndex);
    EXPECT_EQ(0u, h->combinedSystemChanged);
    EXPECT_EQ(0x3u, h->systemInterestedPosition);
    EXPECT_EQ(0x4u, h->systemInterestedRotation);
    EXPECT_EQ(0x8u, h->systemInterestedScale);
    EXPECT_EQ(kMemTransform, h->memLabel);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(h->localTransforms) % 16);
    TransformInternal::DestroyTransformHierarchy(h);
    // Destroying null is allowed and does nothing.
    TransformInternal::DestroyTransformHierarchy(nullptr);
}

TEST(TransformHierarchyStorage, TreeOfOneTransform)
{
    // The second argument is the capacity. With one slot for one transform the free list is empty,
    // hence firstFree is -1.
    TransformHierarchy* h = BuildHierarchy({-1}, 1);
    EXPECT_EQ(1u, h->capacity);
    EXPECT_EQ(-1, h->firstFree);
    EXPECT_EQ(-1, h->parentIndices[0]);
    // The count includes the transform itself, so a leaf has 1, not 0.
    EXPECT_EQ(1u, h->deepChildCount[0]);
    EXPECT_EQ(-1, h->nextIndices[0]);
    EXPECT_EQ(-1, h->prevIndices[0]);
    ExpectConsistent(*h);
    TransformInternal::DestroyTransformHierarchy(h);
}

TEST(TransformHierarchyStorage, TakingFirstSlotsNeedsAFreshLargeEnoughBlock)
{
    LogCapture log;
    TransformHierarchy* h = TransformInternal::CreateTransformHierarchy(2, kMemTransform);
    // Three slots from a block of two are refused before any is taken, so the free list stays
    // whole.
    EXPECT_FALSE(TransformInternal::TakeFirstSlots(*h, 3));
    EXPECT_EQ((std::vector<int>{0, 1}), FreeList(*h));
    EXPECT_TRUE(TransformInternal::TakeFirstSlots(*h, 1));
    // Slot 1 is free and would be enough, but the block is no longer fresh because slot 0 is in
    // use.
    EXPECT_FALSE(TransformInternal::TakeFirstSlots(*h, 1));
    EXPECT_EQ((std::vector<int>{1}), FreeList(*h));
    EXPECT_EQ(2u, log.Count());
    TransformInternal::DestroyTransformHierarchy(h);
}

// Tree used below, pre-order slots 0..5:
//   0
//   +- 1
//   |  +- 2
//   |  +- 3
//   +- 4
//      +- 5
TEST(TransformHierarchyStorage, CopyIntoFreshBlockCompactsTheSubtreeInPreOrder)
{
    TransformHierarchy* source = BuildHierarchy({-1, 0, 1, 1, 0, 4}, 6);
    ExpectConsistent(*source);

    // Exactly the size of the subtree at slot 1, so the copy leaves no free slot.
    TransformHierarchy* copy = TransformInternal::CreateTransformHierarchy(3, kMemTransform);
    ASSERT_TRUE(TransformInternal::CopyTransformSubhierarchy(*source, 1, *copy, 0, 0, 0, false));
    // The tags travel with the local transforms and name the source slots: 1, 2 and 3 now sit in
    // slots 0, 1 and 2.
    EXPECT_EQ((std::vector<int>{1, 2, 3}), OrderOfTags(*copy));
    EXPECT_EQ(3u, copy->deepChildCount[0]);
    EXPECT_EQ(1u, copy->deepChildCount[1]);
    EXPECT_EQ(-1, copy->firstFree);
    // Parent indices are the caller's; set them as re-pointing would.
    copy->parentIndices[0] = -1;
    // Source slots 2 and 3 had parent 1, which now lives in slot 0.
    copy->parentIndices[1] = 0;
    copy->parentIndices[2] = 0;
    ExpectConsistent(*copy);

    TransformInternal::DestroyTransformHierarchy(copy);
    TransformInternal::DestroyTransformHierarchy(source);
}

TEST(TransformHierarchyStorage, CopyMasksFollowThePermanentOnlyRule)
{
    struct Case
    {
        bool permanentOnly;
        // With permanentOnly the interest is cut down to the permanent systems: 0x6 & 0xE leaves
        // 0x6. Otherwise 0xE is copied unchanged.
        uint64_t expectedInterest;
        // Old and extra changed bits are joined, then limited to the copied interest. 0x9 | 0x2 is
        // 0xB; against 0xE that leaves 0xA, against 0x6 only 0x2. Bit 0x1 is lost in both cases,
        // as the slot has no interest in it.
        uint64_t expectedChanged;
        uint32_t expectedHierarchyInterest;
    };
    // Source slot: interest 0b1110, changed 0b0010, hierarchy interest 0b110; extra changed
    // bits 0b1001; permanent change interests 0b0110, permanent hierarchy interests 0b010.
    const Case cases[] = {
        {false, 0xE, 0xE & (0x9 | 0x2), 0x6},
        {true, 0x6 & 0xE, 0x6 & 0xE & (0x9 | 0x2), 0x2},
    };
    for (const Case& c : cases)
    {
        TransformHierarchy* source = BuildHierarchy({-1}, 1);
        source->systemInterested[0] = 0xE;
        source->systemChanged[0] = 0x2;
        source->hierarchySystemInterested[0] = 0x6;

        TransformHierarchy* fresh = TransformInternal::CreateTransformHierarchy(1, kMemTransform);
        ASSERT_TRUE(TransformInternal::CopyTransformSubhierarchy(*source, 0, *fresh, 0x6, 0x9, 0x2, c.permanentOnly));
        EXPECT_EQ(c.expectedInterest, fresh->systemInterested[0]) << c.permanentOnly;
        EXPECT_EQ(c.expectedChanged, fresh->systemChanged[0]) << c.permanentOnly;
        EXPECT_EQ(c.expectedHierarchyInterest, fresh->hierarchySystemInterested[0]) << c.permanentOnly;
        EXPECT_EQ(c.expectedChanged, fresh->combinedSystemChanged) << c.permanentOnly;

        TransformHierarchy* other = BuildHierarchy({-1}, 2);
        // A bit that no slot carries: it survives only if appending adds to the combined mask
        // instead of replacing or recomputing it.
        other->combinedSystemChanged = 0x100;
        int32_t first, last;
        ASSERT_TRUE(TransformInternal::AddTransformSubhierarchy(*source, 0, *other, first, last, 0x6, 0x9, 0x2,
                                                                c.permanentOnly));
        EXPECT_EQ(c.expectedChanged, other->systemChanged[first]) << c.permanentOnly;
        EXPECT_EQ(0x100 | c.expectedChanged, other->combinedSystemChanged) << c.permanentOnly;

        TransformInternal::DestroyTransformHierarchy(other);
        TransformInternal::DestroyTransformHierarchy(fresh);
        TransformInternal::DestroyTransformHierarchy(source);
    }
}

TEST(TransformHierarchyStorage, AppendAfterRemovalTakesTheMostRecentlyFreedSlotsFirst)
{
    // Capacity 8 for six transforms leaves 6 and 7 free from the start.
    TransformHierarchy* h = BuildHierarchy({-1, 0, 1, 1, 0, 4}, 8);
    // Detach the subtree 1 (slots 1..3) and return it to the free list, as removal does.
    const int32_t last = TransformInternal::FindLastSlotOfSubtree(*h, 1);
    EXPECT_EQ(3, last);
    TransformInternal::RemoveTransformThread(*h, 1, last);
    TransformInternal::FreeTransformThread(*h, 1, last);
    // Starts at the old parent, not at the removed slot, and takes the count of the root from 6 to
    // 3.
    TransformInternal::UpdateDeepChildCountUpwards(*h, 0, -3);
    // The freed run goes to the front of the free list in its own order, ahead of 6 and 7.
    EXPECT_EQ((std::vector<int>{1, 2, 3, 6, 7}), FreeList(*h));
    ExpectConsistent(*h);

    // Append a two-transform subtree under slot 5.
    TransformHierarchy* source = BuildHierarchy({-1, 0}, 2);
    // Values outside the slot range, so the appended transforms can be told from the originals by
    // tag.
    source->localTransforms[0].t.x = 10.0f;
    source->localTransforms[1].t.x = 11.0f;
    int32_t first = -1, end = -1;
    ASSERT_TRUE(TransformInternal::AddTransformSubhierarchy(*source, 0, *h, first, end, 0, 0, 0, false));
    EXPECT_EQ(1, first);
    EXPECT_EQ(2, end);
    // The new run is linked within itself but not yet into the tree: both outer ends are -1 until
    // the caller inserts it and sets the parents.
    EXPECT_EQ(-1, h->prevIndices[first]);
    EXPECT_EQ(-1, h->nextIndices[end]);
    EXPECT_EQ((std::vector<int>{3, 6, 7}), FreeList(*h));

    TransformInternal::InsertTransformThreadAfter(*h, 5, first, end);
    h->parentIndices[first] = 5;
    h->parentIndices[end] = first;
    // Adds 2 along the path 5, 4, 0: their counts go from 1, 2 and 3 to 3, 4 and 5.
    TransformInternal::UpdateDeepChildCountUpwards(*h, 5, 2);
    EXPECT_EQ((std::vector<int>{0, 4, 5, 10, 11}), OrderOfTags(*h));
    ExpectConsistent(*h);

    TransformInternal::DestroyTransformHierarchy(source);
    TransformInternal::DestroyTransformHierarchy(h);
}

TEST(TransformHierarchyStorage, AppendWithoutEnoughFreeSlotsIsRefusedAndChangesNothing)
{
    LogCapture log;
    TransformHierarchy* h = BuildHierarchy({-1}, 2);
    TransformHierarchy* source = BuildHierarchy({-1, 0}, 2);
    // Start values other than -1 show that a refusal writes both outputs.
    int32_t first = 0, last = 0;
    // The source needs two slots and only slot 1 is free.
    EXPECT_FALSE(TransformInternal::AddTransformSubhierarchy(*source, 0, *h, first, last, 0, 0, 0, false));
    EXPECT_EQ(-1, first);
    EXPECT_EQ(-1, last);
    EXPECT_EQ((std::vector<int>{1}), FreeList(*h));
    ExpectConsistent(*h);
    EXPECT_EQ(1u, log.Count());
    TransformInternal::DestroyTransformHierarchy(source);
    TransformInternal::DestroyTransformHierarchy(h);
}

TEST(TransformHierarchyStorage, MovingARunWithinTheTreeKeepsTheInvariants)
{
    // Move slot 3 (last child of 1) to be the last child of 0, as re-parenting does within a tree.
    TransformHierarchy* h = BuildHierarchy({-1, 0, 1, 1, 0, 4}, 6);
    // Looked up before the removal, while the thread is whole. The result, 5, lies outside the
    // moved run; a slot inside the run could not serve as the insertion point once unlinked.
    const int32_t after = TransformInternal::FindLastSlotOfSubtree(*h, 0);
    EXPECT_EQ(5, after);
    TransformInternal::RemoveTransformThread(*h, 3, 3);
    // Takes 1 from slots 1 and 0, and the later call gives slot 0 its 1 back. The root ends at 6
    // again while slot 1 stays at 2.
    TransformInternal::UpdateDeepChildCountUpwards(*h, 1, -1);
    TransformInternal::InsertTransformThreadAfter(*h, after, 3, 3);
    h->parentIndices[3] = 0;
    TransformInternal::UpdateDeepChildCountUpwards(*h, 0, 1);
    EXPECT_EQ((std::vector<int>{0, 1, 2, 4, 5, 3}), OrderOfTags(*h));
    EXPECT_EQ(2u, h->deepChildCount[1]);
    EXPECT_EQ(6u, h->deepChildCount[0]);
    ExpectConsistent(*h);
    TransformInternal::DestroyTransformHierarchy(h);
}

TEST(TransformHierarchyStorage, UpdateDeepChildCountFromMinusOneDoesNothing)
{
    TransformHierarchy* h = BuildHierarchy({-1, 0}, 2);
    // -1 is the parent index of a root, so a caller can pass any transform's parent without
    // testing it first.
    TransformInternal::UpdateDeepChildCountUpwards(*h, -1, 5);
    EXPECT_EQ(2u, h->deepChildCount[0]);
    EXPECT_EQ(1u, h->deepChildCount[1]);
    TransformInternal::DestroyTransformHierarchy(h);
}

TEST(TransformHierarchyStorage, MarkingReachesOnlyTheSubtreeAndOnlyInterestedSystems)
{
    TransformHierarchy* h = BuildHierarchy({-1, 0, 1, 1, 0, 4}, 6);
    for (int i = 0; i < 6; ++i)
        h->systemInterested[i] = 0x1;
    h->systemInterested[3] = 0x3;
    // Mask 0x6 meets interest 0x1 in slots 1 and 2, which gives nothing, and 0x3 in slot 3, which
    // gives 0x2. The combined mask gets only that bit, not the whole 0x6.
    TransformInternal::MarkSubtreeChanged(TransformAccess{h, 1}, 0x6);
    const uint64_t expected[] = {0, 0, 0, 0x2, 0, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(expected[i], h->systemChanged[i]) << i;
    EXPECT_EQ(0x2u, h->combinedSystemChanged);
    TransformInternal::DestroyTransformHierarchy(h);
}

TEST(TransformHierarchyStorage, MarkingALeafARunOrNothingAddsOnlyInterestedBitsToWhatWasMarked)
{
    // 0 → {1 → {2, 3}, 4 → {5}}: leaves 2, 3 and 5 take the short path, the rest the walk.
    struct Case
    {
        uint32_t slot;
        uint64_t mask;
        // Bits each slot should gain: the mask limited to the slot's own interest, and zero
        // outside the subtree.
        uint64_t added[6];
    };
    const Case cases[] = {
        {3, 0x6, {0, 0, 0, 0x2, 0, 0}},           // a leaf: its interested bit only
        {2, 0x6, {0, 0, 0, 0, 0, 0}},             // a leaf interested in none of the mask
        {5, 0x1, {0, 0, 0, 0, 0, 0x1}},           // the last leaf of the thread
        {3, 0x0, {0, 0, 0, 0, 0, 0}},             // no mask
        {1, 0x3, {0, 0x1, 0x1, 0x3, 0, 0}},       // a subtree, not its sibling
        {0, 0x3, {0x1, 0x1, 0x1, 0x3, 0x1, 0x1}}, // the whole tree
    };
    for (const Case& c : cases)
    {
        // A new tree per case, so marks from one case cannot leak into the next.
        TransformHierarchy* h = BuildHierarchy({-1, 0, 1, 1, 0, 4}, 6);
        for (int i = 0; i < 6; ++i)
        {
            h->systemInterested[i] = 0x1;
            h->systemChanged[i] = 0x10; // marked before: kept
        }
        h->systemInterested[3] = 0x3;
        h->combinedSystemChanged = 0x10;
        TransformInternal::MarkSubtreeChanged(TransformAccess{h, c.slot}, c.mask);
        // The expected combined mask is the earlier 0x10 joined with whatever the slots really
        // gained.
        uint64_t combined = 0x10;
        for (int i = 0; i < 6; ++i)
        {
            EXPECT_EQ(0x10 | c.added[i], h->systemChanged[i]) << "slot " << c.slot << " at " << i;
            combined |= c.added[i];
        }
        EXPECT_EQ(combined, h->combinedSystemChanged) << "slot " << c.slot;
        TransformInternal::DestroyTransformHierarchy(h);
    }
}

TEST(TransformHierarchyStorage, DestroyingAQueuedHierarchyLeavesNoDanglingQueueEntry)
{
    TransformTestSupport::ScopedDispatches dispatches;
    TransformHierarchy* a = BuildHierarchy({-1}, 1);
    TransformHierarchy* b = BuildHierarchy({-1}, 1);
    TransformHierarchy* c = BuildHierarchy({-1}, 1);
    for (TransformHierarchy* h : {a, b, c})
    {
        h->combinedSystemChanged = 0x1;
        dispatches.change.QueueTransformChangeIfHasChanged(*h);
    }
    ASSERT_EQ(0, a->changeDispatchIndex);
    ASSERT_EQ(2, c->changeDispatchIndex);

    // The last entry, c, moves into the freed position 0 and has its index changed from 2 to 0,
    // while b stays at 1. Queue order is therefore not preserved, and the stored index must follow
    // every move.
    TransformInternal::DestroyTransformHierarchy(a);
    EXPECT_EQ((std::vector<TransformHierarchy*>{c, b}), dispatches.change.queue);
    EXPECT_EQ(0, c->changeDispatchIndex);
    EXPECT_EQ(1, b->changeDispatchIndex);

    TransformInternal::DestroyTransformHierarchy(b);
    TransformInternal::DestroyTransformHierarchy(c);
    EXPECT_TRUE(dispatches.change.queue.empty());
}

TEST(TransformHierarchyStorage, TransformTypesFromScale)
{
    struct Case
    {
        Vector4f scale;
        // 0 is unscaled, 1 uniform, 2 non-uniform, and 4 is added for an odd number of negative
        // axes. So (-1, -1, 1) gives 2, since two mirrors cancel, and (-1, -1, -1) gives 6. A
        // scale of 1.00005 still counts as 1, all zeros are uniform, and -0.0 counts as negative.
        int32_t expected;
    };
    const Case cases[] = {
        {Vector4f(2, 2, 2, 0), 1},        {Vector4f(1, 1, 1, 0), 0},   {Vector4f(1, 2, 1, 0), 2},
        {Vector4f(-1, -1, -1, 0), 6},     {Vector4f(-1, -1, 1, 0), 2}, {Vector4f(-1, 1, 1, 0), 6},
        {Vector4f(1.00005f, 1, 1, 0), 0}, {Vector4f(0, 0, 0, 0), 1},   {Vector4f(1, 1.5f, 1, 0), 2},
        {Vector4f(-0.0f, 0, 0, 0), 6},
    };
    TransformHierarchy* h = BuildHierarchy({-1}, 1);
    for (const Case& c : cases)
    {
        h->localTransforms[0].s = c.scale;
        TransformInternal::OnScaleChangedCalculateTransformType(TransformAccess{h, 0});
        EXPECT_EQ(c.expected, h->transformType[0]) << c.scale.x << " " << c.scale.y << " " << c.scale.z;
    }
    TransformInternal::DestroyTransformHierarchy(h);
}

TEST(TransformHierarchyStorage, HierarchyTransformTypeCombinesLevels)
{
    struct Case
    {
        // The mirror bit toggles at each level while the non-uniform bit sticks and displaces the
        // uniform one: 0, 6, 6 gives 2, and 6, 6, 6 has three mirrors and gives 6.
        int32_t root, parent, child, expected;
    };
    const Case cases[] = {
        {0, 6, 6, 2}, // two mirrors cancel
        {0, 1, 1, 1}, // uniform stays uniform
        {1, 0, 2, 2}, // non-uniform wins over uniform
        {6, 0, 0, 6}, // one mirror anywhere mirrors
        {6, 6, 6, 6}, {0, 0, 0, 0},
    };
    TransformHierarchy* h = BuildHierarchy({-1, 0, 1}, 3);
    for (const Case& c : cases)
    {
        // Types are written directly, without going through a scale, so this covers only how the
        // levels from slot 2 up to the root combine.
        h->transformType[0] = c.root;
        h->transformType[1] = c.parent;
        h->transformType[2] = c.child;
        EXPECT_EQ(c.expected, CalculateHierarchyTransformType(TransformAccessReadOnly(h, 2)))
            << c.root << " " << c.parent << " " << c.child;
    }
    TransformInternal::DestroyTransformHierarchy(h);
}
} // namespace TransformHierarchyTestsNS
