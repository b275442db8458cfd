/*
 * Retargets a random muscle pose onto a synthetic humanoid and checks that the muscles can be read
 * back from the joints, that twist moves between bones without turning the child, and that
 * translation and finger data take effect when the human has them enabled. RetargetTo reads
 * m_Human and m_Pose and writes the local and global poses. The global pose does not follow later
 * edits of the local one, so tests recompute it before comparing global rotations.
 */
#include "Runtime/marionet/human/HumanRetarget.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
using namespace marionet::human;
using namespace marionet::skeleton;
using math::float3;
using math::float4;
using math::trsX;

// A synthetic humanoid: node 0 a root, node b + 1 human bone b, every joint
// with a frame of kind b mod 3 and limits of its own.
class MarionetRetarget : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The fixed seed makes runs repeatable. The distributions and the order in which
        // constructor arguments draw numbers still depend on the compiler and library, so the
        // tests must not expect particular values.
        std::mt19937 random(21);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        std::uniform_real_distribution<float> range(0.5f, 1.5f);
        m_Skeleton = CreateSkeleton(kLastBone + 1, kLastBone, m_Allocator);
        m_Reference = CreateSkeletonPose<trsX>(m_Skeleton, m_Allocator);
        for (int32_t bone = 0; bone < kLastBone; ++bone)
        {
            const int32_t node = bone + 1;
            // Nodes are shifted by one against bones, so a bone whose parent is -1 hangs from the
            // root, node 0.
            m_Skeleton->m_Node[node].m_ParentId = HumanBoneParent(bone) + 1;
            m_Skeleton->m_Node[node].m_AxesId = bone;
            math::Axes& axes = m_Skeleton->m_AxesArray[bone];
            axes.m_Type = uint32_t(bone % 3);
            // Vector parts of at most 0.2 against a w of 1 keep the tilt moderate: at most 2
            // atan(0.346), about 38 degrees.
            axes.m_PreQ = math::normalize(float4(0.2f * unit(random), 0.2f * unit(random), 0.2f * unit(random), 1.0f));
            axes.m_PostQ = math::normalize(float4(0.2f * unit(random), 0.2f * unit(random), 0.2f * unit(random), 1.0f));
            axes.m_Sgn = float3(unit(random) < 0 ? -1.0f : 1.0f, 1.0f, 1.0f);
            // The minimum lies between -1.5 and -0.5 and the maximum between 0.5 and 1.5, so zero
            // is within every range and the two sides generally differ.
            axes.m_Limit.m_Min = float3(-range(random), -range(random), -range(random));
            axes.m_Limit.m_Max = float3(range(random), range(random), range(random));
            axes.m_Length = 0.1f;
            m_Reference->m_X[node].t = float3(0.05f * float(bone % 4), 0.1f, 0.02f * float(bone % 3));
            m_Human.m_HumanBoneIndex[bone] = node;
        }
        m_Human.m_Skeleton.Reset(m_Skeleton);
        m_Human.m_SkeletonPose.Reset(m_Reference);
        m_Local = CreateSkeletonPose<trsX>(m_Skeleton, m_Allocator);
        m_Global = CreateSkeletonPose<trsX>(m_Skeleton, m_Allocator);
        // Keeps each muscle within 0.8 of zero, short of a full -1 or 1.
        for (int32_t i = 0; i < kLastMuscle; ++i)
            m_Pose.m_DoFArray[i] = 0.8f * unit(random);
    }

    marionet::memory::ChainedAllocator m_Allocator{4096, kMemAnimation};
    Skeleton* m_Skeleton = nullptr;
    SkeletonPose* m_Reference = nullptr;
    SkeletonPose* m_Local = nullptr;
    SkeletonPose* m_Global = nullptr;
    Human m_Human;
    HumanPose m_Pose;
};

TEST_F(MarionetRetarget, MusclesReadBackThroughTheJointsOfEveryKind)
{
    HumanPose out;
    RetargetTo(m_Human, m_Pose, nullptr, trsX(), out, *m_Local, *m_Global);
    for (int32_t bone = 1; bone < kLastBone; ++bone)
    {
        const float4 dof = SkeletonGetDoF(m_Skeleton, m_Local, bone + 1);
        for (int32_t axis = 0; axis < 3; ++axis)
        {
            // A negative muscle index means that the bone has no muscle for this axis; such an
            // axis has to read back as 0.
            const int32_t muscle = HumanBoneMuscle(bone, axis);
            EXPECT_NEAR(muscle >= 0 ? m_Pose.m_DoFArray[muscle] : 0.0f, dof[axis], 1e-4)
                << BoneName(uint32_t(bone)) << " axis " << axis;
        }
    }
    // The root node carries the pose's root; every output is finite.
    EXPECT_EQ(out.m_RootX.t.x(), m_Local->m_X[0].t.x());
    for (uint32_t i = 0; i < m_Local->m_Count; ++i)
        for (int c = 0; c < 4; ++c)
            EXPECT_TRUE(std::isfinite(m_Local->m_X[i].q[c]));
}

TEST_F(MarionetRetarget, TwistFactorOneChangesNothingAndTwistMovesToTheChild)
{
    HumanPose out;
    RetargetTo(m_Human, m_Pose, nullptr, trsX(), out, *m_Local, *m_Global);
    // TwistSolve edits m_Local in place, so the comparison needs a copy made beforehand.
    SkeletonPose* before = CreateSkeletonPose<trsX>(m_Skeleton, m_Allocator);
    SkeletonPoseCopy(m_Local, before);
    Human untwisted = m_Human;
    // The copy differs from m_Human in these four factors alone.
    untwisted.m_ArmTwist = untwisted.m_ForeArmTwist = untwisted.m_LegTwist = untwisted.m_UpperLegTwist = 1.0f;
    TwistSolve(untwisted, *m_Local, *m_Global);
    for (uint32_t i = 0; i < m_Local->m_Count; ++i)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(std::fabs(before->m_X[i].q[c]), std::fabs(m_Local->m_X[i].q[c]), 1e-4) << i;

    // Factor 0: the child's global rotation stays where it was.
    SkeletonPoseComputeGlobal(m_Skeleton, m_Local, m_Global);
    // Held by value, because m_Global is overwritten before the comparison. A dot product of 1 or
    // -1 then means the same rotation, as q and -q are equal in effect.
    const float4 handBefore = m_Global->m_X[kLeftHand + 1].q;
    HumanFixTwist(m_Human, *m_Local, *m_Global, kLeftLowerArm, kLeftHand, 0.0f);
    SkeletonPoseComputeGlobal(m_Skeleton, m_Local, m_Global);
    EXPECT_NEAR(1.0f, std::fabs(math::dot(handBefore, m_Global->m_X[kLeftHand + 1].q)), 1e-4);
}

TEST_F(MarionetRetarget, TranslationDoFsMoveBonesOnlyWhenTheHumanHasThem)
{
    m_Pose.m_TDoFArray[0] = float3(0.0f, 0.5f, 0.0f); // the spine
    HumanPose out;
    RetargetTo(m_Human, m_Pose, nullptr, trsX(), out, *m_Local, *m_Global);
    // The spine offset is set in the pose, but without m_HasTDoF the bone has to stay at its
    // reference position.
    const float without = m_Local->m_X[kSpine + 1].t.y();
    EXPECT_FLOAT_EQ(m_Reference->m_X[kSpine + 1].t.y(), without);
    m_Human.m_HasTDoF = true;
    RetargetTo(m_Human, m_Pose, nullptr, trsX(), out, *m_Local, *m_Global);
    // The joint frames are tilted, so the offset need not land on y alone; the movement in x is
    // added to it.
    EXPECT_GT(std::fabs(m_Local->m_X[kSpine + 1].t.y() - without) +
                  std::fabs(m_Local->m_X[kSpine + 1].t.x() - m_Reference->m_X[kSpine + 1].t.x()),
              0.1f);
}
} // namespace

namespace
{
TEST_F(MarionetRetarget, FingersFollowTheHandPoseOnlyWhenTheHumanHasTheHand)
{
    // The thumb's intermediate phalange on the last node, for the test.
    marionet::hand::Hand left;
    // Finger 0, phalange 1. The skeleton has kLastBone + 1 nodes, so kLastBone is a valid node
    // index.
    left.m_HandBoneIndex[1] = kLastBone;
    m_Human.m_LeftHand.Reset(&left);
    m_Pose.m_LeftHandPose.m_DoFArray[marionet::hand::kPhalange2DoF[1][0]] = 0.5f;
    HumanPose out;
    RetargetTo(m_Human, m_Pose, nullptr, math::trsX(), out, *m_Local, *m_Global);
    // The hand is already linked at this point; the flag set next, not the pointer, has to decide
    // whether it is used.
    const math::float4 withoutHand = m_Local->m_X[kLastBone].q;

    m_Human.m_HasLeftHand = true;
    RetargetTo(m_Human, m_Pose, nullptr, math::trsX(), out, *m_Local, *m_Global);
    SkeletonPose* expected = CreateSkeletonPose<math::trsX>(m_Skeleton, m_Allocator);
    SkeletonPoseCopy(m_Local, expected);
    // Applying the hand pose once more to a finished result must change nothing, which shows that
    // RetargetTo has already applied it.
    marionet::hand::Hand2SkeletonPose(left, *m_Skeleton, m_Pose.m_LeftHandPose, *expected);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(expected->m_X[kLastBone].q[c], m_Local->m_X[kLastBone].q[c]);
    // Guards against a hand pose with no effect at all, which would pass the comparison above.
    EXPECT_GT(std::fabs(withoutHand.x() - m_Local->m_X[kLastBone].q.x()) +
                  std::fabs(withoutHand.z() - m_Local->m_X[kLastBone].q.z()),
              1e-3f);
    // The hand is a local of this test while m_Human belongs to the fixture, so the link is
    // cleared before the hand goes out of scope.
    m_Human.m_LeftHand.Reset(nullptr);
}
} // namespace
