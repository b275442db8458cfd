/*
 * Checks keyword keys against checksums computed from the names, then drives the two-bone solvers
 * on a small leg. Tests write joint rotations into the local pose, or let a solver write them, and
 * Update() derives the global pose from it. Foot positions are read from the global pose, so a
 * solve must be followed by Update() before its result shows there.
 */
#include "Runtime/marionet/KeywordTable.h"
#include "Runtime/marionet/skeleton/TwoBoneIK.h"
#include "Runtime/Utilities/Checksum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
using namespace marionet::skeleton;
using math::float3;
using math::float4;
using math::trsX;

TEST(MarionetKeywordTable, KeysAreTheCrcOfTheNames)
{
    // strlen keeps the terminating zero out of the checksum, so a key covers the characters of the
    // name alone.
    auto crc = [](const char* text) { return CRCDone(CRCFeed(CRCBegin(), text, std::strlen(text))); };
    EXPECT_EQ(crc("GravityWeight"), marionet::CRCKey(marionet::eGravityWeight));
    EXPECT_EQ(crc("T"), marionet::CRCKey(marionet::eT));
    const marionet::KeywordEntry* table = marionet::ReserveKeywordTable();
    EXPECT_EQ(table, marionet::ReserveKeywordTable());
    // Fixes the position as well as the content: an entry inserted ahead of index 102 makes this
    // fail.
    EXPECT_STREQ("DynamicCurve", table[102].m_Name);
    EXPECT_EQ(crc("DynamicCurve"), table[102].m_Key);
    EXPECT_EQ(0u, marionet::CRCKey(marionet::eString(500)));
}

// A leg: hip (0) → thigh (1) → shin (2) → foot (3), bones of length 1 along −y,
// the knee bent a little about x.
class MarionetTwoBoneIK : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Skeleton = CreateSkeleton(4, 0, m_Allocator);
        for (int i = 1; i < 4; ++i)
            m_Skeleton->m_Node[i].m_ParentId = i - 1;
        m_Local = CreateSkeletonPose<trsX>(m_Skeleton, m_Allocator);
        m_Global = CreateSkeletonPose<trsX>(m_Skeleton, m_Allocator);
        m_Local->m_X[2].t = float3(0, -1, 0);
        m_Local->m_X[3].t = float3(0, -1, 0);
        // About 11.4 degrees, 2 × atan(0.1). The bend gives the chain a definite bend axis; the
        // straight chain is tried separately below.
        m_Local->m_X[2].q = math::normalize(float4(0.1f, 0, 0, 1));
        Update();
    }
    void Update() { SkeletonPoseComputeGlobal(m_Skeleton, m_Local, m_Global); }
    float3 Foot() { return m_Global->m_X[3].t; }

    marionet::memory::ChainedAllocator m_Allocator{4096, kMemAnimation};
    Skeleton* m_Skeleton = nullptr;
    SkeletonPose* m_Local = nullptr;
    SkeletonPose* m_Global = nullptr;
};

TEST_F(MarionetTwoBoneIK, AdjustLengthStretchesOnlyNearTheEndOfReach)
{
    const float before = m_Local->m_X[2].t.y();
    // r is the target's distance over the chain length of 2: here 1.5 / 2 = 0.75, in the next call
    // 3 / 2 = 1.5, above 1 + m = 1.1.
    Skeleton2BoneAdjustLength(m_Skeleton, 1, 2, 3, float3(0, -1.5f, 0), 0.1f, m_Local, m_Global);
    EXPECT_EQ(before, m_Local->m_X[2].t.y()); // r = 0.75 ≤ 0.9
    Skeleton2BoneAdjustLength(m_Skeleton, 1, 2, 3, float3(0, -3.0f, 0), 0.1f, m_Local, m_Global);
    EXPECT_FLOAT_EQ(before * 1.1f, m_Local->m_X[2].t.y()); // r ≥ 1 + m: exactly 1 + m
    EXPECT_FLOAT_EQ(-1.1f, m_Local->m_X[3].t.y());
}

TEST_F(MarionetTwoBoneIK, GoalsWithinReachAreMetAndBeyondReachStraightenTheChain)
{
    // The distance is sqrt(1.5² + 0.4²) ≈ 1.55, within the reach of 2. The later goal, at sqrt(3²
    // + 1²) ≈ 3.16, is not, so only its direction can be met.
    const float3 goal(0.0f, -1.5f, 0.4f);
    Skeleton2BoneIK(m_Skeleton, 1, 2, 3, goal, 1.0f, m_Local, m_Global);
    Update();
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(goal[c], Foot()[c], 1e-4);

    const float3 far(0.0f, -3.0f, 1.0f);
    Skeleton2BoneIK(m_Skeleton, 1, 2, 3, far, 1.0f, m_Local, m_Global);
    Update();
    const float3 direction = math::normalize(far - m_Global->m_X[1].t);
    const float3 reached = math::normalize(Foot() - m_Global->m_X[1].t);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(direction[c], reached[c], 1e-3);
    EXPECT_NEAR(2.0f, math::length(Foot() - m_Global->m_X[1].t), 1e-3);
}

TEST_F(MarionetTwoBoneIK, WeightZeroRestoresBothRotationsAndDegenerateChainsStayFinite)
{
    // Copied first because the solver writes in place. The comparison is exact: weight 0 must give
    // back the same numbers, not near ones.
    const float4 top = m_Local->m_X[1].q, middle = m_Local->m_X[2].q;
    Skeleton2BoneIK(m_Skeleton, 1, 2, 3, float3(0.5f, -1.0f, 0.5f), 0.0f, m_Local, m_Global);
    for (int c = 0; c < 4; ++c)
    {
        EXPECT_EQ(top[c], m_Local->m_X[1].q[c]);
        EXPECT_EQ(middle[c], m_Local->m_X[2].q[c]);
    }
    // A straight chain aimed at the top joint itself: no bend axis, no aim.
    m_Local->m_X[2].q = math::quatIdentity();
    Update();
    Skeleton2BoneIK(m_Skeleton, 1, 2, 3, m_Global->m_X[1].t, 1.0f, m_Local, m_Global);
    Update();
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 4; ++c)
        {
            EXPECT_TRUE(std::isfinite(m_Local->m_X[i].q[c]));
            EXPECT_TRUE(std::isfinite(m_Global->m_X[i].t[c]));
        }
}

TEST_F(MarionetTwoBoneIK, AdjustHintTurnsABentChainTowardsTheHint)
{
    const float4 before = m_Local->m_X[1].q;
    // Bent by less than the threshold's share of the chain: nothing moves.
    Skeleton2BoneAdjustHint(m_Skeleton, 1, 2, 3, float3(1, -1, 0), 1.0f, m_Local, m_Global, 0.5f);
    EXPECT_EQ(before.x(), m_Local->m_X[1].q.x());
    // Well bent: the knee turns into the plane of the chain axis and the hint; the foot stays.
    m_Local->m_X[2].q = math::normalize(float4(0.5f, 0, 0, 1));
    Update();
    // The hint may only swing the knee about the line from thigh to foot, so the foot's place is
    // kept as the reference.
    const float3 footBent = Foot();
    const float3 hint(1.0f, -1.0f, 0.0f);
    Skeleton2BoneAdjustHint(m_Skeleton, 1, 2, 3, hint, 1.0f, m_Local, m_Global, 0.01f);
    Update();
    const float3 axis = math::normalize(Foot() - m_Global->m_X[1].t);
    // Perpendicular to the chain axis and to the hint's offset, so a zero dot product with the
    // knee's offset puts the knee in their plane.
    const float3 normal = math::cross(axis, hint - m_Global->m_X[1].t);
    EXPECT_NEAR(0.0f, math::dot(normal, m_Global->m_X[2].t - m_Global->m_X[1].t), 1e-4);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(footBent[c], Foot()[c], 1e-4);
}
} // namespace
