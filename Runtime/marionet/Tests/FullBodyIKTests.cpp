/*
 * Runs the full-body solver on a synthetic humanoid and checks that limb goals, a knee hint,
 * look-at and the hand twist fix move the joints as asked. The solver edits the fixture's local
 * pose in place, and helpers rebuild the global pose from it whenever a position or frame is read.
 * Tests call SetUp again to return to the reference pose between cases. That leaves the human pose
 * with its goals and weights as it was, so settings carry over until a test changes them.
 */
#include "Runtime/marionet/Tests/AvatarTestSupport.h"
#include "Runtime/marionet/human/FullBodyIK.h"

#include <gtest/gtest.h>

#include <cmath>

namespace full_body_ik_tests
{
using namespace avatar_test_support;
using namespace marionet::human;
using marionet::skeleton::SkeletonPose;

class MarionetFullBodyIK : public ::testing::Test
{
protected:
    // Safe to repeat within a test: it builds a new avatar and new poses and drops the old
    // pointers, whose memory stays with m_Allocator. Node or skeleton pointers fetched earlier
    // then refer to the previous avatar.
    void SetUp() override
    {
        m_Avatar = SyntheticHumanoid(m_Allocator);
        m_Human = m_Avatar->m_Human.Get();
        m_Skeleton = m_Human->m_Skeleton.Get();
        m_Local = skeleton::CreateSkeletonPose<trsX>(m_Skeleton, m_Allocator);
        m_Global = skeleton::CreateSkeletonPose<trsX>(m_Skeleton, m_Allocator);
        m_Scratch = skeleton::CreateSkeletonPose<trsX>(m_Skeleton, m_Allocator);
        skeleton::SkeletonPoseCopy(m_Human->m_SkeletonPose.Get(), m_Local);
    }
    // Recomputes on every call so that the result follows the latest edit of m_Local. The returned
    // reference is to the shared m_Global, which the next call or solve overwrites, so copy out
    // what has to be kept.
    SkeletonPose& Global()
    {
        skeleton::SkeletonPoseComputeGlobal(m_Skeleton, m_Local, m_Global);
        return *m_Global;
    }
    // The bone has to be mapped, since an index of -1 would read in front of the array.
    float3 Position(int32_t bone) { return Global().m_X[m_Human->m_HumanBoneIndex[bone]].t; }
    float4 Frame(int32_t bone)
    {
        const int32_t node = m_Human->m_HumanBoneIndex[bone];
        const float4 post = m_Skeleton->m_AxesArray[m_Skeleton->m_Node[node].m_AxesId].m_PostQ;
        // The global rotation alone is that of the node. Multiplying by the post rotation gives
        // the joint's axis frame, which is what the rotation goals and the look direction are
        // measured in.
        return math::normalize(math::quatMul(Global().m_X[node].q, post));
    }
    static float Distance(const float3& a, const float3& b) { return math::length(a - b); }
    static float QuatDistance(const float4& a, const float4& b)
    {
        // q and -q are the same rotation, so the nearer sign is used. For (0, 0, 0, 1) and (0, 0,
        // 0, -1) the dot product is -1 and the sum is 0, where the difference would have length 2.
        const float4 d = math::dot(a, b) < 0.0f ? a + b : a - b;
        return std::sqrt(math::dot(d, d));
    }

    memory::ChainedAllocator m_Allocator{4096, kMemAnimation};
    AvatarConstant* m_Avatar = nullptr;
    Human* m_Human = nullptr;
    skeleton::Skeleton* m_Skeleton = nullptr;
    SkeletonPose* m_Local = nullptr;
    SkeletonPose* m_Global = nullptr;
    SkeletonPose* m_Scratch = nullptr;
    HumanPose m_Pose;
};

TEST_F(MarionetFullBodyIK, AllWeightsZeroLeaveThePoseUnchanged)
{
    // Targets are set but their weights are not. The comparison below is exact, so the solver may
    // not even introduce rounding.
    m_Pose.m_LookAtPosition = float3(3.0f, 2.0f, 1.0f);
    m_Pose.m_GoalArray[kLeftFootGoal].m_X.t = float3(1.0f, 0.0f, 1.0f);
    FullBodySolve(*m_Human, m_Pose, *m_Local, *m_Global, *m_Scratch);
    const SkeletonPose& reference = *m_Human->m_SkeletonPose;
    for (uint32_t i = 0; i < m_Local->m_Count; ++i)
        for (int c = 0; c < 4; ++c)
        {
            EXPECT_EQ(reference.m_X[i].q[c], m_Local->m_X[i].q[c]) << i;
            EXPECT_EQ(reference.m_X[i].t[c], m_Local->m_X[i].t[c]) << i;
        }
}

TEST_F(MarionetFullBodyIK, GoalsOfWeightOneWithinReachAreMetInPositionAndRotation)
{
    struct Case
    {
        int32_t goal;
        int32_t end;
        // Offset from the resting position, small enough for the limb to reach; a goal out of
        // reach could not be met within the tolerance.
        float3 move;
    } cases[] = {{kLeftFootGoal, kLeftFoot, float3(0.05f, 0.12f, 0.08f)},
                 {kRightFootGoal, kRightFoot, float3(-0.04f, 0.2f, -0.06f)},
                 {kLeftHandGoal, kLeftHand, float3(0.0f, -0.02f, 0.03f)}};
    const float4 rotation = math::normalize(float4(0.3f, -0.2f, 0.1f, 0.9f));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.goal);
        SetUp();
        // Read before solving, because the solve moves the very joint the goal is measured from.
        const float3 goal = Position(c.end) + c.move;
        HumanGoal& g = m_Pose.m_GoalArray[c.goal];
        // The rotation is already filled in, but its weight stays 0 for the first solve, which
        // tests position alone.
        g.m_X = trsX(goal, rotation, float3(1, 1, 1));
        g.m_WeightT = 1.0f;
        FullBodySolve(*m_Human, m_Pose, *m_Local, *m_Global, *m_Scratch);
        EXPECT_LT(Distance(goal, Position(c.end)), 1e-4f);

        // Now rotation alone. This solve starts from the pose left by the first one, not from the
        // reference.
        g.m_WeightT = 0.0f;
        g.m_WeightR = 1.0f;
        FullBodySolve(*m_Human, m_Pose, *m_Local, *m_Global, *m_Scratch);
        EXPECT_LT(QuatDistance(rotation, Frame(c.end)), 1e-4f);
    }
}

TEST_F(MarionetFullBodyIK, AHintTurnsTheKneeAboutTheHipFootAxis)
{
    const float3 goal = Position(kLeftFoot) + float3(0.0f, 0.2f, 0.1f);
    HumanGoal& g = m_Pose.m_GoalArray[kLeftFootGoal];
    g.m_X.t = goal;
    g.m_WeightT = 1.0f;
    FullBodySolve(*m_Human, m_Pose, *m_Local, *m_Global, *m_Scratch);
    const float3 kneeWithout = Position(kLeftLowerLeg);
    // Resets the skeleton's pose, while g still refers to m_Pose and keeps its goal and weight.
    SetUp();
    // With the foot held at the goal, the bone lengths leave the knee a circle around the hip-foot
    // line. A hint to the +x side of the knee found without it has to swing the knee that way.
    g.m_HintT = kneeWithout + float3(0.5f, 0.0f, 0.0f);
    g.m_HintWeightT = 1.0f;
    FullBodySolve(*m_Human, m_Pose, *m_Local, *m_Global, *m_Scratch);
    EXPECT_GT(Position(kLeftLowerLeg).x(), kneeWithout.x() + 1e-3f);
    // The hint may turn the leg but must not pull the foot off its goal.
    EXPECT_LT(Distance(goal, Position(kLeftFoot)), 1e-4f);
}

TEST_F(MarionetFullBodyIK, LookAtTurnsThePresentSpineJointsTowardsTheTarget)
{
    auto angleToTarget = [&](const float3& target)
    {
        const int32_t head = m_Human->m_HumanBoneIndex[kHead];
        const float3 look = math::quatMulVec(Frame(kHead), float3(0, 1, 0));
        const float3 to = math::normalize(target - Global().m_X[head].t);
        // Rounding can push the dot product of two unit vectors just above 1, where acos gives
        // NaN.
        return std::acos(std::fmin(1.0f, math::dot(look, to)));
    };
    for (bool withoutChest : {false, true})
    {
        SCOPED_TRACE(withoutChest);
        SetUp();
        // An index of -1 marks a bone the avatar lacks, so the second round has to share the turn
        // among the joints that remain.
        if (withoutChest)
            m_Human->m_HumanBoneIndex[kChest] = m_Human->m_HumanBoneIndex[kUpperChest] = -1;
        const float3 target = Position(kHead) + float3(2.0f, 0.5f, 1.0f);
        // Both the target and the starting angle come from the reference pose, so they have to be
        // taken before the solve.
        const float before = angleToTarget(target);
        m_Pose.m_LookAtPosition = target;
        m_Pose.m_LookAtWeight = float4(0.0f, 1.0f, 1.0f, 0.0f);
        FullBodySolve(*m_Human, m_Pose, *m_Local, *m_Global, *m_Scratch);
        EXPECT_LT(angleToTarget(target), 0.5f * before);
        // A division by zero over the missing joints would show up as NaN here.
        for (uint32_t i = 0; i < m_Local->m_Count; ++i)
            EXPECT_TRUE(std::isfinite(m_Local->m_X[i].q.x()) && std::isfinite(m_Local->m_X[i].q.w()));
    }
    // A turn at weight 0 is the identity; at 1 it carries the look onto the target.
    const float4 none = GetLookAtDeltaQ(float3(0, 0, 0), float3(0, 1, 0), math::quatIdentity(), float3(0, -1, 0),
                                        float3(1, 1, 0), 0.0f);
    EXPECT_EQ(1.0f, none.w());
    const float4 full = GetLookAtDeltaQ(float3(0, 0, 0), float3(0, 0, 0), math::quatIdentity(), float3(0, -1, 0),
                                        float3(1, 0, 0), 1.0f);
    // The pivot is the origin and the target lies on +X, so a full turn carries the look axis from
    // +Y to +X, a quarter turn.
    const float3 turned = math::quatMulVec(full, float3(0, 1, 0));
    EXPECT_NEAR(1.0f, turned.x(), 1e-5f);
}

TEST_F(MarionetFullBodyIK, TheEndFixMovesAHandTwistIntoTheForearm)
{
    // Aligned frames along X for the forearm and the hand.
    for (int32_t bone : {int32_t(kLeftLowerArm), int32_t(kLeftHand)})
    {
        // With identity frames and both bones lying along X, a twist is simply the x part of the
        // local rotation, which the checks below read directly.
        math::Axes& axes = m_Skeleton->m_AxesArray[m_Skeleton->m_Node[m_Human->m_HumanBoneIndex[bone]].m_AxesId];
        axes.m_PreQ = axes.m_PostQ = math::quatIdentity();
        m_Local->m_X[m_Human->m_HumanBoneIndex[bone]].t = float3(0.3f, 0.0f, 0.0f);
    }
    const int32_t hand = m_Human->m_HumanBoneIndex[kLeftHand];
    const int32_t forearm = m_Human->m_HumanBoneIndex[kLeftLowerArm];

    // Below the minimum angle nothing moves.
    m_Local->m_X[hand].q = math::normalize(float4(1e-4f, 0.0f, 0.0f, 1.0f));
    const float4 forearmBefore = m_Local->m_X[forearm].q;
    // An x part of 1e-4 is a twist of about 2e-4 radians, far below the 0.05 passed here.
    HumanFixEndDoF(*m_Human, *m_Local, *m_Scratch, kLeftLowerArm, kLeftHand, 0.05f, 1);
    EXPECT_EQ(forearmBefore.x(), m_Local->m_X[forearm].q.x());
    // In float, 1 + 1e-8 rounds to 1, so normalizing left x at 1e-4f and an exact comparison
    // works.
    EXPECT_EQ(1e-4f, m_Local->m_X[hand].q.x());

    // The quaternion holds half the angle: 0.3 stands for a turn of 0.6 radians.
    m_Local->m_X[hand].q = float4(std::sin(0.3f), 0.0f, 0.0f, std::cos(0.3f)); // 34 degrees of twist
    const float4 handGlobalBefore = Global().m_X[hand].q;
    HumanFixEndDoF(*m_Human, *m_Local, *m_Scratch, kLeftLowerArm, kLeftHand, 0.05f, 1);
    EXPECT_NEAR(0.0f, m_Local->m_X[hand].q.x(), 1e-5f);
    // The forearm's turn carries the hand along, so the hand's local rotation has to lose the same
    // twist for its global rotation to stay.
    EXPECT_LT(QuatDistance(handGlobalBefore, Global().m_X[hand].q), 1e-5f);
    // A forearm turned by the full 0.6 radians differs by 2 sin(0.15), about 0.30, well clear of
    // the limit.
    EXPECT_GT(QuatDistance(forearmBefore, m_Local->m_X[forearm].q), 0.1f);
}
} // namespace full_body_ik_tests
