#include "Runtime/Transform/Tests/TransformTestSupport.h"
#include "Runtime/Transform/TransformAccessMath.h"
#include "Runtime/Transform/TransformHierarchy.h"

#include <gtest/gtest.h>

#include <cmath>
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

bool Write(Kind kind, TransformAccess access, const Vector4f& value, uint64_t extra)
{
    const Vector3f v(value.x, value.y, value.z);
    switch (kind)
    {
    case kPosition:
        return TransformInternal::SetLocalPositionInline(access, v, extra);
    case kRotation:
        return TransformInternal::SetLocalRotationInline(access, Quaternionf(value.x, value.y, value.z, value.w),
                                                         extra);
    default:
        return TransformInternal::SetLocalScaleInline(access, v, extra);
    }
}

Vector4f Stored(Kind kind, const TransformTRS& trs)
{
    switch (kind)
    {
    case kPosition:
        return Vector4f(trs.t.x, trs.t.y, trs.t.z, 0.0f);
    case kRotation:
        return Vector4f(trs.q.x, trs.q.y, trs.q.z, trs.q.w);
    default:
        return Vector4f(trs.s.x, trs.s.y, trs.s.z, 0.0f);
    }
}

// The inline writers that the setters and an animator's write pass share: a local write
// stores the value (a rotation normalised), and when it changed, marks the kind's systems
// and the extra bits on every interested slot of the subtree, nothing on the others, and
// queues nothing; a scale write classifies the slot's scale.
TEST(TransformLocalWriters, InlineWritersStoreAndMarkWhatALocalWriteMust)
{
    TransformTestSupport::ScopedDispatches dispatches;
    const float h = std::sqrt(0.5f);
    struct Case
    {
        Kind kind;
        uint32_t slot;
        Vector4f value;
        uint64_t extra;
        bool changes;
        uint64_t systems; // the kind's systems
        Vector4f stored;
        int32_t type; // the slot's transform type afterwards
    };
    const Case cases[] = {
        {kPosition, 2, Vector4f(2, 1, 0, 0), 0, true, 0x1, Vector4f(2, 1, 0, 0), 0},     // a leaf
        {kPosition, 2, Vector4f(2, 0, 0, 0), 0x40, false, 0x1, Vector4f(2, 0, 0, 0), 0}, // the stored value
        {kPosition, 5, Vector4f(0, 0, 3, 0), 0x40, true, 0x1, Vector4f(0, 0, 3, 0), 0},  // extra bits, last leaf
        {kPosition, 1, Vector4f(7, 0, 0, 0), 0x40, true, 0x1, Vector4f(7, 0, 0, 0), 0},  // a subtree
        {kRotation, 3, Vector4f(0, 0, 0, 2), 0x40, false, 0x3, Vector4f(0, 0, 0, 1), 0}, // normalises to the identity
        {kRotation, 3, Vector4f(0, 1, 0, 1), 0x40, true, 0x3, Vector4f(0, h, 0, h), 0},  // normalised and marked
        {kRotation, 0, Vector4f(1, 0, 0, 0), 0, true, 0x3, Vector4f(1, 0, 0, 0), 0},     // the whole tree
        {kRotation, 2, Vector4f(0, 0, 0, 0), 0, false, 0x3, Vector4f(0, 0, 0, 1), 0},    // degenerate: identity
        {kScale, 3, Vector4f(2, 2, 2, 0), 0x40, true, 0x7, Vector4f(2, 2, 2, 0), kUniformScaleTransform},
        {kScale, 4, Vector4f(1, -2, 1, 0), 0, true, 0x7, Vector4f(1, -2, 1, 0),
         kNonUniformScaleTransform | kOddNegativeScaleTransform},                     // a mirrored subtree
        {kScale, 2, Vector4f(1, 1, 1, 0), 0x40, false, 0x7, Vector4f(1, 1, 1, 0), 0}, // the stored scale
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "slot " << c.slot << " kind " << c.kind);
        TransformHierarchy* before = MakeTree();
        TransformHierarchy* tree = MakeTree();
        EXPECT_EQ(c.changes, Write(c.kind, TransformAccess{tree, c.slot}, c.value, c.extra));

        const uint32_t first = c.slot, last = c.slot + tree->deepChildCount[c.slot];
        uint64_t combined = 0x100;
        for (uint32_t i = 0; i < 6; ++i)
        {
            const uint64_t added =
                c.changes && i >= first && i < last ? (c.systems | c.extra) & tree->systemInterested[i] : 0;
            combined |= added;
            EXPECT_EQ(0x100 | added, tree->systemChanged[i]) << "at " << i;
            EXPECT_EQ(i == c.slot ? c.type : 0, tree->transformType[i]) << "at " << i;
            if (i == c.slot)
            {
                const Vector4f stored = Stored(c.kind, tree->localTransforms[i]);
                for (int k = 0; k < 4; ++k)
                    EXPECT_FLOAT_EQ(c.stored[k], stored[k]) << "component " << k;
            }
            else
            {
                EXPECT_EQ(0, std::memcmp(&before->localTransforms[i], &tree->localTransforms[i], sizeof(TransformTRS)))
                    << "at " << i;
            }
        }
        EXPECT_EQ(combined, tree->combinedSystemChanged);
        EXPECT_EQ(-1, tree->changeDispatchIndex);
        EXPECT_TRUE(dispatches.change.queue.empty());
        TransformInternal::DestroyTransformHierarchy(before);
        TransformInternal::DestroyTransformHierarchy(tree);
    }
}
} // namespace TransformLocalWriterTestsNS
