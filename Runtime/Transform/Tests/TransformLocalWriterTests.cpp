#include "Runtime/Transform/Tests/TransformTestSupport.h"
#include "Runtime/Transform/TransformAccessMath.h"
#include "Runtime/Transform/TransformHierarchy.h"

#include <gtest/gtest.h>

#include <cstring>

namespace TransformLocalWriterTestsNS
{
using TransformTestSupport::BuildHierarchy;

enum Kind
{
    kPosition,
    kRotation,
    kScale
};

// 0 → {1 → {2, 3}, 4 → {5}}, every slot interested in its own bits.
TransformHierarchy* MakeTree()
{
    TransformHierarchy* h = BuildHierarchy({-1, 0, 1, 1, 0, 4}, 6);
    h->systemInterestedPosition = 0x1;
    h->systemInterestedRotation = 0x2;
    h->systemInterestedScale = 0x4;
    const uint64_t interests[6] = {0xFF, 0x41, 0x47, 0x03, 0x07, 0x40};
    for (int i = 0; i < 6; ++i)
    {
        h->systemInterested[i] = interests[i];
        h->systemChanged[i] = 0x100; // marked before: kept
        h->transformType[i] = 0;
    }
    h->combinedSystemChanged = 0x100;
    return h;
}

bool Write(bool inlined, Kind kind, TransformAccess access, const Vector4f& value, uint64_t extra)
{
    const Vector3f v(value.x, value.y, value.z);
    const Quaternionf q(value.x, value.y, value.z, value.w);
    switch (kind)
    {
    case kPosition:
        return inlined ? TransformInternal::SetLocalPositionInline(access, v, extra)
                       : TransformInternal::SetLocalPosition(access, v, extra);
    case kRotation:
        return inlined ? TransformInternal::SetLocalRotationInline(access, q, extra)
                       : TransformInternal::SetLocalRotation(access, q, extra);
    default:
        return inlined ? TransformInternal::SetLocalScaleInline(access, v, extra)
                       : TransformInternal::SetLocalScale(access, v, extra);
    }
}

// The inline writers that an animator's write pass uses against the out-of-line writers
// the setters use, and both against what a local write must leave: the stored value, and
// when it changed, the kind's systems and the extra bits on every interested slot of the
// subtree, nothing on the others, nothing queued.
TEST(TransformLocalWriters, InlineWritersStoreAndMarkAsTheOutOfLineWriters)
{
    TransformTestSupport::ScopedDispatches dispatches;
    struct Case
    {
        Kind kind;
        uint32_t slot;
        Vector4f value;
        uint64_t extra;
        bool changes;
        uint64_t systems; // the kind's systems
    };
    const Case cases[] = {
        {kPosition, 2, Vector4f(2, 1, 0, 0), 0, true, 0x1},     // a leaf
        {kPosition, 2, Vector4f(2, 0, 0, 0), 0x40, false, 0x1}, // the stored value: nothing
        {kPosition, 5, Vector4f(0, 0, 3, 0), 0x40, true, 0x1},  // extra bits, the last leaf
        {kPosition, 1, Vector4f(7, 0, 0, 0), 0x40, true, 0x1},  // a subtree, not its sibling
        {kRotation, 3, Vector4f(0, 0, 0, 2), 0x40, false, 0x3}, // normalises to the stored identity
        {kRotation, 3, Vector4f(0, 1, 0, 1), 0x40, true, 0x3},  // normalised and marked
        {kRotation, 0, Vector4f(1, 0, 0, 0), 0, true, 0x3},     // the whole tree
        {kRotation, 2, Vector4f(0, 0, 0, 0), 0, false, 0x3},    // degenerate: the identity
        {kScale, 3, Vector4f(2, 2, 2, 0), 0x40, true, 0x7},     // uniform
        {kScale, 4, Vector4f(1, -2, 1, 0), 0, true, 0x7},       // a mirrored subtree
        {kScale, 2, Vector4f(1, 1, 1, 0), 0x40, false, 0x7},    // the stored scale
    };
    for (const Case& c : cases)
    {
        TransformHierarchy* reference = MakeTree();
        TransformHierarchy* inlined = MakeTree();
        const bool changedReference = Write(false, c.kind, TransformAccess{reference, c.slot}, c.value, c.extra);
        const bool changedInline = Write(true, c.kind, TransformAccess{inlined, c.slot}, c.value, c.extra);
        EXPECT_EQ(c.changes, changedReference) << "slot " << c.slot << " kind " << c.kind;
        EXPECT_EQ(c.changes, changedInline) << "slot " << c.slot << " kind " << c.kind;

        const uint32_t first = c.slot, last = c.slot + reference->deepChildCount[c.slot];
        uint64_t combined = 0x100;
        for (uint32_t i = 0; i < 6; ++i)
        {
            const uint64_t added =
                c.changes && i >= first && i < last ? (c.systems | c.extra) & reference->systemInterested[i] : 0;
            combined |= added;
            EXPECT_EQ(0x100 | added, inlined->systemChanged[i]) << "slot " << c.slot << " at " << i;
            EXPECT_EQ(reference->systemChanged[i], inlined->systemChanged[i]) << "slot " << c.slot << " at " << i;
            EXPECT_EQ(reference->transformType[i], inlined->transformType[i]) << "slot " << c.slot << " at " << i;
            EXPECT_EQ(0,
                      std::memcmp(&reference->localTransforms[i], &inlined->localTransforms[i], sizeof(TransformTRS)))
                << "slot " << c.slot << " at " << i;
        }
        EXPECT_EQ(combined, inlined->combinedSystemChanged) << "slot " << c.slot;
        EXPECT_EQ(reference->combinedSystemChanged, inlined->combinedSystemChanged) << "slot " << c.slot;
        EXPECT_EQ(-1, inlined->changeDispatchIndex);
        EXPECT_TRUE(dispatches.change.queue.empty());
        TransformInternal::DestroyTransformHierarchy(reference);
        TransformInternal::DestroyTransformHierarchy(inlined);
    }
}
} // namespace TransformLocalWriterTestsNS
