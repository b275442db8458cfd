/*
 * Checks how sampled clip data becomes value arrays, start and stop deltas and skeleton poses, and
 * how poses are written back to values. The clip tests take one small layout from the Values
 * fixture and point a ClipBindings at local index arrays, where an entry is the position of a
 * value's first sample and -1 means unbound. The expected numbers depend on those positions, so
 * samples, index arrays and layout have to be changed together. The skeleton and set tests build
 * their own objects and free them by hand.
 */
#include "Runtime/marionet/animation/AnimationSet.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace
{
using namespace marionet;
using namespace marionet::animation;
using math::float4;

// Compares lane by lane, so a quaternion and its negation count as different although they are the
// same rotation.
void ExpectNear(const float4& expected, const float4& actual, float tolerance = 1e-4f)
{
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(expected[c], actual[c], tolerance) << "lane " << c;
}

// Layout: one position, three rotations, one scale, two floats, two ints.
struct Values
{
    // Everything the constructor creates comes from this allocator and goes back to it in the
    // destructor.
    memory::MemLabelAllocator heap{kMemAnimation};
    ValueArrayConstant* layout = nullptr;
    ValueArray *defaults = nullptr, *values = nullptr;
    ValueArrayMask *mask = nullptr, *readMask = nullptr;
    Values()
    {
        // The type given here is only a starting value; the loop below overwrites it for each
        // entry.
        layout = CreateValueArrayConstant(kFloatType, 9, heap);
        const uint32_t types[9] = {kPositionType, kQuaternionType, kQuaternionType, kQuaternionType, kScaleType,
                                   kFloatType,    kFloatType,      kInt32Type,      kInt32Type};
        // One running counter per type, so m_Index counts within a kind: the three rotations get
        // 0, 1 and 2, and the first float gets 0 again though it is entry 5 of the layout.
        uint32_t next[kLastType] = {};
        for (uint32_t i = 0; i < 9; ++i)
        {
            layout->m_ValueArray[i].m_Type = types[i];
            layout->m_ValueArray[i].m_Index = next[types[i]]++;
        }
        // The arrays and masks are made from the layout, so every entry must have its final type
        // and index by now.
        defaults = CreateValueArray(layout, heap);
        values = CreateValueArray(layout, heap);
        mask = CreateValueArrayMask(layout, heap);
        readMask = CreateValueArrayMask(layout, heap);
        // Every value starts as read, so a test only has to clear the flags it wants skipped.
        SetValueMask<false>(readMask, true);
        defaults->m_FloatValues[0] = 7.0f;
        defaults->m_FloatValues[1] = 8.0f;
        defaults->m_IntValues[1] = 11;
        defaults->m_PositionValues[0] = float4(1, 2, 3, 0);
    }
    ~Values()
    {
        DestroyValueArrayMask(readMask, heap);
        DestroyValueArrayMask(mask, heap);
        DestroyValueArray(values, heap);
        DestroyValueArray(defaults, heap);
        DestroyValueArrayConstant(layout, heap);
    }
};

TEST(AnimationSet, ValuesFromClipConvertsRotationsRemapsIntegersAndDefaultsUnboundValues)
{
    Values v;
    //                 0  1  2  3  4  5  6  7  8    9   10  11   12   13
    float samples[] = {0, 0, 0, 0, 0, 0, 0, 2, 90, 0, 0, 2.7f, 2.0f, 5.0f};
    // Samples 0 to 3 and 4 to 7 feed two quaternions, 8 to 10 hold Euler angles, 11 and 13 feed
    // the integers and 12 the first float.
    ClipOutput output{samples};
    // The third rotation has no quaternion index but has Euler index 8, so it is read as the
    // angles (90, 0, 0) in order 4. The half angle of 45 degrees gives the 0.7071 expected in x
    // and w.
    int16_t position[] = {-1}, quaternion[] = {0, 4, -1}, euler[] = {-1, -1, 8}, order[] = {0, 0, 4}, scale[] = {-1};
    int16_t floats[] = {12, -1}, ints[] = {11, 13}, remapped[] = {0, 1};
    const int32_t table[] = {100, 200, 300};
    ClipBindings bindings;
    bindings.m_PositionIndex = position;
    bindings.m_QuaternionIndex = quaternion;
    bindings.m_EulerIndex = euler;
    bindings.m_RotationOrder = order;
    bindings.m_ScaleIndex = scale;
    bindings.m_FloatIndex = floats;
    bindings.m_IntIndex = ints;
    bindings.m_IntIsRemapped = remapped;
    bindings.m_IntRemapTable = table;
    // In bytes, 3 × 4 = 12, to be comparable with the byte offset that sample times stride gives.
    bindings.m_IntRemapTableSize = sizeof(table);

    // The second integer samples 5: byte offset 5 × 4 lies past the table.
    ValuesFromClip<false>(*v.defaults, output, bindings, 4, *v.values, *v.mask, false, nullptr);
    // Unbound, so the default comes through and the mask takes the false passed in; bound values
    // get true whatever that argument is.
    ExpectNear(float4(1, 2, 3, 0), v.values->m_PositionValues[0]);
    EXPECT_FALSE(v.mask->m_PositionValues[0]);
    ExpectNear(float4(0, 0, 0, 1), v.values->m_QuaternionValues[0]); // zero quaternion
    ExpectNear(float4(0, 0, 0, 1), v.values->m_QuaternionValues[1]); // (0, 0, 0, 2) normalised
    ExpectNear(float4(0.70710678f, 0, 0, 0.70710678f), v.values->m_QuaternionValues[2]);
    EXPECT_TRUE(v.mask->m_QuaternionValues[2]);
    EXPECT_EQ(2.0f, v.values->m_FloatValues[0]);
    EXPECT_EQ(8.0f, v.values->m_FloatValues[1]);
    EXPECT_FALSE(v.mask->m_FloatValues[1]);
    // 2.7 is cut to 2, not rounded to 3; this integer is not remapped.
    EXPECT_EQ(2, v.values->m_IntValues[0]);
    // Byte offset 20 is not below 12, so the result is 0, yet the value is bound and its mask is
    // still set.
    EXPECT_EQ(0, v.values->m_IntValues[1]);
    EXPECT_TRUE(v.mask->m_IntValues[1]);

    // Remapped at 2 with stride 4 reads the third entry; an unread value keeps itself and its mask.
    samples[13] = 2.0f;
    v.readMask->m_FloatValues[0] = false;
    v.values->m_FloatValues[0] = -5.0f;
    v.mask->m_FloatValues[0] = false;
    ValuesFromClip<false>(*v.defaults, output, bindings, 4, *v.values, *v.mask, true, v.readMask);
    EXPECT_EQ(300, v.values->m_IntValues[1]);
    EXPECT_EQ(-5.0f, v.values->m_FloatValues[0]);
    EXPECT_FALSE(v.mask->m_FloatValues[0]);
    EXPECT_TRUE(v.mask->m_FloatValues[1]); // defaulted with the given mask value
    EXPECT_TRUE(v.mask->m_PositionValues[0]);

    // Integers ignore the read mask; the float-only form touches floats alone.
    v.readMask->m_IntValues[0] = false;
    // If the float-only call touched integers, this would show up as 4. The old 2 stays until the
    // full call further down, which writes 4 even though the read flag is cleared.
    samples[11] = 4.5f;
    v.values->m_QuaternionValues[0] = float4(9, 9, 9, 9);
    ValuesFromClip<true>(*v.defaults, output, bindings, 4, *v.values, *v.mask, true, nullptr);
    EXPECT_EQ(2, v.values->m_IntValues[0]);
    EXPECT_EQ(9.0f, v.values->m_QuaternionValues[0].x());
    ValuesFromClip<false>(*v.defaults, output, bindings, 4, *v.values, *v.mask, true, v.readMask);
    EXPECT_EQ(4, v.values->m_IntValues[0]);
}

// A clip that binds no value of a kind has no index array for it: every value of
// that kind takes its default and the given mask value, unread ones keep theirs.
TEST(AnimationSet, ValuesFromClipWithoutIndexArraysDefaultsEveryValue)
{
    Values v;
    float samples[] = {9, 9, 9, 9};
    ClipOutput output{samples};
    const ClipBindings none;
    // 0.36 + 0.64 = 1, so this is a unit rotation, and it differs from identity, so an identity
    // result can't pass for the default.
    v.defaults->m_QuaternionValues[0] = float4(0, 0.6f, 0, 0.8f);
    v.values->m_FloatValues[0] = -1.0f;
    v.values->m_QuaternionValues[1] = float4(5, 5, 5, 5);
    v.readMask->m_QuaternionValues[1] = false;
    ValuesFromClip<false>(*v.defaults, output, none, 4, *v.values, *v.mask, true, v.readMask);
    ExpectNear(float4(1, 2, 3, 0), v.values->m_PositionValues[0]);
    EXPECT_TRUE(v.mask->m_PositionValues[0]);
    ExpectNear(float4(0, 0.6f, 0, 0.8f), v.values->m_QuaternionValues[0]);
    ExpectNear(float4(5, 5, 5, 5), v.values->m_QuaternionValues[1]); // not read
    EXPECT_EQ(7.0f, v.values->m_FloatValues[0]);
    EXPECT_EQ(8.0f, v.values->m_FloatValues[1]);
    EXPECT_EQ(11, v.values->m_IntValues[1]);
    EXPECT_TRUE(v.mask->m_IntValues[1]);
    // Same bindings with the other mask argument: flags the first call set to true have to go back
    // to false.
    ValuesFromClip<false>(*v.defaults, output, none, 4, *v.values, *v.mask, false, nullptr);
    EXPECT_FALSE(v.mask->m_FloatValues[0]);
    EXPECT_FALSE(v.mask->m_ScaleValues[0]);
}

TEST(AnimationSet, EulerZeroIsIdentityForEveryRotationOrder)
{
    for (int32_t order = 0; order < 6; ++order)
        ExpectNear(float4(0, 0, 0, 1), math::EulerToQuaternion(0, 0, 0, order));
    // Angles are in degrees: half of 90 is 45, whose sine and cosine are both 0.7071.
    ExpectNear(float4(0, 0.70710678f, 0, 0.70710678f), math::EulerToQuaternion(0, 90, 0, 4));
}

TEST(AnimationSet, DeltasFromClipKeepRawQuaternionsAndSkipUnmaskedOrUnboundValues)
{
    Values v;
    // Each entry is a start and stop pair. The quaternion at index 0 takes four entries, one per
    // lane, so entry 3 gives w = 2 at the start and 4 at the stop; entries 4 and 5 belong to the
    // floats.
    ValueDelta deltas[6] = {{0, 0}, {0, 0}, {0, 0}, {2, 4}, {1.5f, 2.5f}, {3, 3}};
    ClipMuscleConstant clip;
    clip.m_ValueArrayDeltaCount = 6;
    clip.m_ValueArrayDelta.Reset(deltas);
    int16_t quaternion[] = {0, -1, -1}, euler[] = {-1, -1, -1}, order[] = {0, 0, 0}, floats[] = {4, 5};
    ClipBindings bindings;
    bindings.m_QuaternionIndex = quaternion;
    bindings.m_EulerIndex = euler;
    bindings.m_RotationOrder = order;
    bindings.m_FloatIndex = floats;
    SetValueMask<false>(v.mask, true);
    v.mask->m_FloatValues[1] = false;
    // start borrows the fixture's array, which the fixture frees; stop and reference belong to
    // this test and are destroyed at its end.
    ValueArray *start = v.values, *stop = CreateValueArray(v.layout, v.heap),
               *reference = CreateValueArray(v.layout, v.heap);
    DeltasFromClip<false>(clip, bindings, *v.mask, *start, *stop, *reference);
    // ValuesFromClip turns (0, 0, 0, 2) into identity, whereas the delta path hands the length on
    // unchanged.
    ExpectNear(float4(0, 0, 0, 2), start->m_QuaternionValues[0]);
    ExpectNear(float4(0, 0, 0, 4), stop->m_QuaternionValues[0]);
    ExpectNear(float4(0, 0, 0, 2), reference->m_QuaternionValues[0]); // start serves without a reference pose
    EXPECT_EQ(1.5f, start->m_FloatValues[0]);
    EXPECT_EQ(2.5f, stop->m_FloatValues[0]);
    EXPECT_EQ(0.0f, start->m_FloatValues[1]);                     // masked out
    ExpectNear(float4(0, 0, 0, 1), start->m_QuaternionValues[1]); // unbound: untouched

    // Indexed like the deltas: position 4, which floats[0] names, holds the 9 expected below.
    float referencePose[6] = {0, 0, 0, 0, 9.0f, 0};
    clip.m_ValueArrayReferencePoseCount = 6;
    clip.m_ValueArrayReferencePose.Reset(referencePose);
    math::trsX a, b, c;
    // Only the rotation is bound, at index 0. The scale is passed as -1 and comes out as 1, not 0.
    TransformDeltasFromClip(-1, 0, -1, clip, bindings, *v.mask, a, b, c);
    ExpectNear(float4(0, 0, 0, 2), a.q);
    EXPECT_EQ(1.0f, a.s.x());
    DeltasFromClip<true>(clip, bindings, *v.mask, *start, *stop, *reference);
    EXPECT_EQ(9.0f, reference->m_FloatValues[0]);
    DestroyValueArray(stop, v.heap);
    DestroyValueArray(reference, v.heap);
}

TEST(AnimationSet, SkeletonPosesAndValuesMoveThroughTheNodeMap)
{
    memory::MemLabelAllocator heap(kMemAnimation);
    skeleton::Skeleton* skeleton = skeleton::CreateSkeleton(3, 0, heap);
    // A straight chain of 0, 1 and 2, which the recursive calls climb from child to parent.
    skeleton->m_Node[1].m_ParentId = 0;
    skeleton->m_Node[2].m_ParentId = 1;
    skeleton::SkeletonPose* defaults = skeleton::CreateSkeletonPose<math::trsX>(skeleton, heap);
    skeleton::SkeletonPose* pose = skeleton::CreateSkeletonPose<math::trsX>(skeleton, heap);
    defaults->m_X[2].t = math::float3(5, 5, 5);
    ValueArrayConstant* layout = CreateValueArrayConstant(kPositionType, 3, heap);
    ValueArray* values = CreateValueArray(layout, heap);
    for (uint32_t i = 0; i < 3; ++i)
        values->m_PositionValues[i] = float4(float(i + 1), 0, 0, 0);
    // Entry 2 is left as constructed, without a position channel, so node 2 shows the default 5
    // and not the 3 stored in the values.
    SkeletonTQSMap map[3];
    map[0].m_PositionValueIndex = 0;
    map[1].m_PositionValueIndex = 1;

    SkeletonPoseFromValue(*skeleton, *defaults, *values, map, *pose, nullptr, true);
    EXPECT_EQ(0.0f, pose->m_X[0].t.x()); // the root is skipped
    EXPECT_EQ(2.0f, pose->m_X[1].t.x());
    EXPECT_EQ(5.0f, pose->m_X[2].t.x()); // no channel: the default pose

    const int32_t identity[3] = {0, 1, 2};
    skeleton::SkeletonPose* chain = skeleton::CreateSkeletonPose<math::trsX>(skeleton, heap);
    SkeletonPoseFromValueRecursive(*skeleton, *defaults, *values, map, identity, *chain, 2, 2);
    EXPECT_EQ(0.0f, chain->m_X[2].t.x()); // node equals the stop: nothing
    // The stop index -1 matches no node, so the climb takes in node 0, which the flat call above
    // skipped.
    SkeletonPoseFromValueRecursive(*skeleton, *defaults, *values, map, identity, *chain, 2, -1);
    EXPECT_EQ(1.0f, chain->m_X[0].t.x());
    EXPECT_EQ(5.0f, chain->m_X[2].t.x());

    pose->m_X[1].t = math::float3(-4, 0, 0);
    ValueFromSkeletonPoseRecursive(*skeleton, *pose, map, identity, *values, 1, 0);
    EXPECT_EQ(1.0f, values->m_PositionValues[0].x()); // the stop node stays
    EXPECT_EQ(-4.0f, values->m_PositionValues[1].x());
    ValueFromSkeletonPose(*skeleton, *pose, map, *values);
    // The flat write has no stop node. Node 0 of the pose still has x = 0, and that replaces the 1
    // kept by the recursive call.
    EXPECT_EQ(0.0f, values->m_PositionValues[0].x());

    DestroyValueArray(values, heap);
    DestroyValueArrayConstant(layout, heap);
    skeleton::DestroySkeletonPose(chain, heap);
    skeleton::DestroySkeletonPose(pose, heap);
    skeleton::DestroySkeletonPose(defaults, heap);
    skeleton::DestroySkeleton(skeleton, heap);
}

TEST(AnimationSet, CreatedSetsAreEmptyAndDestroyFreesTheirBindings)
{
    memory::MemLabelAllocator heap(kMemAnimation);
    AnimationSet* set = CreateAnimationSet(2, heap);
    ASSERT_EQ(2u, set->m_ClipCount);
    EXPECT_EQ(nullptr, set->m_ClipEntries[1].m_Clip);
    // -1 marks an index that is not set, since 0 is a usable position.
    EXPECT_EQ(-1, set->m_GravityWeightIndex);
    EXPECT_EQ(-1, set->m_IntegerRemapStride);
    EXPECT_FALSE(set->m_HasRootMotion);
    // Filled in by hand so that the destroy call has a binding array and a layout to free.
    set->m_ClipEntries[1].m_Bindings.m_FloatIndex = memory::AllocateArray<int16_t>(heap, 4);
    set->m_ValuesConstant = CreateValueArrayConstant(kFloatType, 4, heap);
    DestroyAnimationSet(set, heap); // leak detection reports a missed free
    // A set of zero clips is still an object, with a null entry pointer; destroying it, or a null
    // set, has to work.
    AnimationSet* none = CreateAnimationSet(0, heap);
    EXPECT_EQ(nullptr, none->m_ClipEntries);
    DestroyAnimationSet(none, heap);
    DestroyAnimationSet(nullptr, heap);
}
} // namespace
