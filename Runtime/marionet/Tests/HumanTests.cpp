/*
 * Exercises the human pose operations on seeded random poses: masked copying, layering, weighted
 * blending and mirroring, then missing bones, the root transform and the model's defaults. The
 * pose tests build their input with RandomPose and compare results through ExpectSameScalars,
 * which looks at muscles, hand values and translation values only, so root and goal transforms
 * need their own checks. Several tests carry one pose from step to step, which makes the order of
 * their calls matter.
 */
#include "Runtime/marionet/human/Human.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
using namespace marionet::human;
using math::float3;
using math::float4;
using math::trsX;

// Starting w at 2 keeps each quaternion away from zero length before it is normalised and leaves w
// positive: at the extreme, (1, 1, 1, 2) gives a w of about 0.756. The order in which the
// arguments of one call draw from the generator is up to the compiler, so tests compare poses with
// each other, not with fixed numbers.
HumanPose RandomPose(std::mt19937& random)
{
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    HumanPose pose;
    pose.m_RootX = trsX(float3(unit(random), unit(random), unit(random)),
                        math::normalize(float4(unit(random), unit(random), unit(random), 2.0f)), float3(1, 1, 1));
    for (HumanGoal& goal : pose.m_GoalArray)
    {
        goal.m_X = trsX(float3(unit(random), unit(random), unit(random)),
                        math::normalize(float4(unit(random), unit(random), unit(random), 2.0f)), float3(1, 1, 1));
        // Must differ from 0, or the copy test could not tell a copied weight from one left alone.
        goal.m_WeightT = 0.5f;
    }
    for (float& value : pose.m_DoFArray)
        value = unit(random);
    for (float& value : pose.m_LeftHandPose.m_DoFArray)
        value = unit(random);
    for (float& value : pose.m_RightHandPose.m_DoFArray)
        value = unit(random);
    for (float3& value : pose.m_TDoFArray)
        value = float3(unit(random), unit(random), unit(random));
    return pose;
}

// A tolerance of 0 asks for equal numbers, though 0 and -0 still pass as equal.
void ExpectSameScalars(const HumanPose& a, const HumanPose& b, float tolerance)
{
    for (int i = 0; i < kLastMuscle; ++i)
        EXPECT_NEAR(a.m_DoFArray[i], b.m_DoFArray[i], tolerance) << "muscle " << i;
    for (int i = 0; i < 20; ++i)
    {
        EXPECT_NEAR(a.m_LeftHandPose.m_DoFArray[i], b.m_LeftHandPose.m_DoFArray[i], tolerance);
        EXPECT_NEAR(a.m_RightHandPose.m_DoFArray[i], b.m_RightHandPose.m_DoFArray[i], tolerance);
    }
    for (int i = 0; i < kLastTDoF; ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(a.m_TDoFArray[i][c], b.m_TDoFArray[i][c], tolerance) << "tdof " << i;
}

TEST(MarionetHumanPose, MaskedCopiesCopySelectedPartsAndResetTheRest)
{
    std::mt19937 random(1);
    const HumanPose source = RandomPose(random);
    HumanPose plain, masked;
    HumanPoseCopy(plain, source, false);
    HumanPoseCopy(masked, source, FullBodyMask());
    ExpectSameScalars(plain, masked, 0.0f);
    EXPECT_EQ(plain.m_GoalArray[2].m_X.t.x(), masked.m_GoalArray[2].m_X.t.x());
    EXPECT_EQ(0.0f, plain.m_GoalArray[0].m_WeightT); // weights are never copied

    HumanPoseMask mask = FullBodyMask();
    // A flag sits at the start index of its group plus the item's number, so this clears muscle 7
    // and the next line goal 1.
    mask.set(kMaskDoFStartIndex + 7, false);
    mask.set(kMaskGoalStartIndex + 1, false);
    mask.set(kMaskLeftHand, false);
    // The destination still holds the full copy from above, so the zeros and the identity rotation
    // expected below show that a cleared part is reset, not left as it was.
    HumanPoseCopy(masked, source, mask);
    EXPECT_EQ(0.0f, masked.m_DoFArray[7]);
    EXPECT_EQ(source.m_DoFArray[8], masked.m_DoFArray[8]);
    EXPECT_EQ(1.0f, masked.m_GoalArray[1].m_X.q.w());
    EXPECT_EQ(0.0f, masked.m_LeftHandPose.m_DoFArray[3]);
    EXPECT_EQ(source.m_RightHandPose.m_DoFArray[3], masked.m_RightHandPose.m_DoFArray[3]);
    EXPECT_TRUE(MaskHasLeftFootGoal(mask));
    EXPECT_FALSE(MaskHasRightFootGoal(mask));
}

TEST(MarionetHumanPose, LayersHonourTheirWeight)
{
    std::mt19937 random(2);
    const HumanPose layer = RandomPose(random);
    const HumanPose base = RandomPose(random);
    HumanPose pose = base;
    HumanPoseAddOverrideLayer(pose, layer, 0.0f, FullBodyMask());
    ExpectSameScalars(base, pose, 0.0f);
    HumanPoseAddAdditiveLayer(pose, layer, 0.0f, FullBodyMask());
    ExpectSameScalars(base, pose, 0.0f);
    // Both zero-weight layers left the pose equal to base, so this blend starts from base and
    // should land halfway to the layer.
    HumanPoseAddOverrideLayer(pose, layer, 0.5f, FullBodyMask());
    EXPECT_NEAR(0.5f * (base.m_DoFArray[3] + layer.m_DoFArray[3]), pose.m_DoFArray[3], 1e-6);
    pose = base;
    // Weights above 1 count as 1: plain interpolation from 0.2 to 0.6 at 1.5 would overshoot to
    // 0.8, where the layer's own 0.6 is expected.
    HumanPoseAddOverrideLayer(pose, layer, 1.5f, FullBodyMask());
    ExpectSameScalars(layer, pose, 0.0f);
    EXPECT_EQ(layer.m_RootX.t.y(), pose.m_RootX.t.y());
    pose = base;
    // An additive layer keeps the whole base: 0.2 with a layer value of 0.6 at half weight gives
    // 0.5, where an override would give 0.4.
    HumanPoseAddAdditiveLayer(pose, layer, 0.5f, FullBodyMask());
    EXPECT_NEAR(base.m_DoFArray[3] + 0.5f * layer.m_DoFArray[3], pose.m_DoFArray[3], 1e-6);
}

TEST(MarionetHumanPose, BlendFillsMissingWeightWithIdentity)
{
    HumanPose accumulator;
    HumanPoseBlendBegin(accumulator);
    HumanPoseBlendEnd(accumulator, 0.0f);
    EXPECT_EQ(1.0f, accumulator.m_RootX.q.w());
    EXPECT_EQ(1.0f, accumulator.m_GoalArray[3].m_X.q.w());

    std::mt19937 random(3);
    const HumanPose a = RandomPose(random);
    HumanPose negated = a;
    negated.m_RootX.q = -a.m_RootX.q; // the same rotation: aligned before summing
    HumanPoseBlendBegin(accumulator);
    // Summed as they stand, half of q and half of -q would cancel to zero and leave no rotation to
    // normalise.
    HumanPoseBlendNode(accumulator, a, 0.5f);
    HumanPoseBlendNode(accumulator, negated, 0.5f);
    // The weight passed here is the sum of the node weights, 0.5 + 0.5, so no identity is mixed
    // in.
    HumanPoseBlendEnd(accumulator, 1.0f);
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(a.m_RootX.q[c], accumulator.m_RootX.q[c], 1e-5);
    EXPECT_NEAR(a.m_DoFArray[10], accumulator.m_DoFArray[10], 1e-6);
}

TEST(MarionetHumanPose, MirroringTwiceGivesThePoseBack)
{
    std::mt19937 random(4);
    const HumanPose original = RandomPose(random);
    HumanPose pose = original;
    // Source and destination are the same pose, so the exchange of sides must not read a value it
    // has already overwritten.
    HumanPoseMirror(pose, pose);
    EXPECT_EQ(original.m_DoFArray[21], pose.m_DoFArray[29]); // legs exchanged
    EXPECT_EQ(-original.m_DoFArray[1], pose.m_DoFArray[1]);
    EXPECT_EQ(original.m_LeftHandPose.m_DoFArray[5], pose.m_RightHandPose.m_DoFArray[5]);
    HumanPoseMirror(pose, pose);
    ExpectSameScalars(original, pose, 0.0f);
    for (int g = 0; g < kLastGoal; ++g)
    {
        const float d = math::dot(original.m_GoalArray[g].m_X.q, pose.m_GoalArray[g].m_X.q);
        EXPECT_NEAR(1.0f, std::fabs(d), 1e-5) << g; // up to sign
        EXPECT_NEAR(original.m_GoalArray[g].m_X.t.x(), pose.m_GoalArray[g].m_X.t.x(), 1e-6);
    }
}

TEST(MarionetHuman, MissingBonesMoveTheirMusclesAndZeroMassStaysFinite)
{
    Human human;
    for (int bone = 0; bone < kLastBone; ++bone)
        human.m_HumanBoneIndex[bone] = bone;
    human.m_HumanBoneIndex[kNeck] = -1;
    human.m_HumanBoneIndex[kUpperChest] = -1;
    human.m_HumanBoneIndex[kChest] = -1;
    HumanPose pose;
    // The checks below read the first muscle of spine, chest, upper chest, neck and head at steps
    // of three. With every input at 1, each result counts the contributions it received.
    for (int i = 0; i < 15; ++i)
        pose.m_DoFArray[i] = 1.0f;
    HumanPoseAdjustForMissingBones(human, pose);
    EXPECT_EQ(2.5f, pose.m_DoFArray[0]); // spine + chest + half the upper chest
    EXPECT_EQ(0.0f, pose.m_DoFArray[3]);
    EXPECT_EQ(0.0f, pose.m_DoFArray[6]);
    EXPECT_EQ(0.0f, pose.m_DoFArray[9]);
    EXPECT_EQ(2.0f, pose.m_DoFArray[12]); // head + neck

    // Every bone without mass: the root sits at the hips, finite.
    marionet::memory::ChainedAllocator allocator(4096, kMemAnimation);
    marionet::skeleton::Skeleton* skeleton = marionet::skeleton::CreateSkeleton(kLastBone, 0, allocator);
    marionet::skeleton::SkeletonPose* global = marionet::skeleton::CreateSkeletonPose<trsX>(skeleton, allocator);
    global->m_X[kHips].t = float3(0, 1, 0);
    // With a total mass of 0, a mass-weighted average would divide by zero, so the root has to
    // come from the hips, placed at height 1 above.
    for (float& mass : human.m_HumanBoneMass)
        mass = 0.0f;
    const trsX root = HumanComputeRootXform(human, *global);
    EXPECT_EQ(1.0f, root.t.y());
    for (int c = 0; c < 4; ++c)
        EXPECT_TRUE(std::isfinite(root.q[c]));
}

TEST(MarionetHuman, DefaultsAndNamesOfTheModel)
{
    const Human human;
    float sum = 0.0f;
    for (float mass : human.m_HumanBoneMass)
        sum += mass;
    EXPECT_NEAR(1.0f, sum, 1e-5);
    EXPECT_EQ(-1, human.m_HumanBoneIndex[kJaw]);
    EXPECT_EQ(0.05f, human.m_LegStretch);
    EXPECT_EQ(-1, BoneFromTDoF(21));
    EXPECT_EQ(-1, BoneFromTDoF(-1));
    EXPECT_EQ(kLeftUpperLeg, BoneFromTDoF(5));
    EXPECT_STREQ("Jaw", BoneName(kJaw));
    const float4 offset = HumanGetGoalOrientationOffset(kRightHandGoal);
    EXPECT_NEAR(0.707107f, offset.y(), 1e-6);
}
} // namespace
