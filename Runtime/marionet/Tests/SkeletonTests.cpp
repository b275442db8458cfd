/*
 * Builds small rigs with known or random joints and compares the skeleton functions with a slower
 * double-precision calculation or with values worked out by hand. Random tests take a rig and its
 * local pose from MakeRig, run the conversion under test, then walk the nodes in index order,
 * which works because a parent has a lower index than its child. Transform poses are checked
 * against RefCompose. Where mirrored or unequal scales make that rule differ from the true
 * product, 3x3 matrices are the measure. The later tests cover joint axes and limits, id lookups
 * and alignment.
 */
#include "Runtime/marionet/skeleton/Skeleton.h"
#include "Runtime/marionet/Tests/ScalarReference.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace
{
using namespace marionet::skeleton;
using marionet::memory::ChainedAllocator;
using math::float3;
using math::float4;
using math::trsX;

using namespace marionet_test_reference;

// Shares the rig builder, the reference walk and one allocator among the tests. GoogleTest makes a
// new fixture object for each test, so skeletons and poses live until their test ends and are not
// released one by one.
class MarionetSkeleton : public ::testing::Test
{
protected:
    // A random rig: parents before children, rotations unit, scales near 1 (uniform when asked).
    // chainLength > 0: runs of that many nodes, each below the one before, hung off the first node of
    // the run before (the shape of limbs and fingers).
    Skeleton* MakeRig(std::mt19937& random, int nodes, SkeletonPose*& local, bool uniformScale, int chainLength = 0)
    {
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        std::uniform_real_distribution<float> scale(0.7f, 1.3f);
        Skeleton* skeleton = CreateSkeleton(nodes, 0, m_Allocator);
        local = CreateSkeletonPose<trsX>(skeleton, m_Allocator);
        for (int i = 0; i < nodes; ++i)
        {
            // The remainder by i lies between 0 and i - 1, so a parent comes before its child.
            // Node 0 must take the other branch, as a remainder by 0 is undefined.
            skeleton->m_Node[i].m_ParentId = i == 0 ? -1 : int32_t(random() % uint32_t(i));
            // With runs of 5, node 7 hangs below node 6, while node 10 starts a run and gets (10 /
            // 5 - 1) * 5 = 5, the first node of the run before. Node 5 gets 0 in the same way.
            if (chainLength > 0 && i > 0)
                skeleton->m_Node[i].m_ParentId = i % chainLength != 0 ? i - 1 : (i / chainLength - 1) * chainLength;
            skeleton->m_ID[i] = 1000 + i;
            const float sx = scale(random);
            local->m_X[i] = trsX(float3(unit(random), unit(random), unit(random)),
                                 math::normalize(float4(unit(random), unit(random), unit(random), unit(random))),
                                 uniformScale ? float3(sx, sx, sx) : float3(sx, scale(random), scale(random)));
        }
        return skeleton;
    }
    // The double-precision walk of the same rig; each global within 1e-5 of it.
    static std::vector<RefX> ExpectReferenceGlobals(const Skeleton* skeleton, const SkeletonPose* local,
                                                    const SkeletonPose* global)
    {
        std::vector<RefX> reference(skeleton->m_Count);
        for (uint32_t i = 0; i < skeleton->m_Count; ++i)
        {
            const int32_t parent = skeleton->m_Node[i].m_ParentId;
            // The parent's entry is already final when the child reads it, because of the index
            // order; a rig with a child before its parent would read an empty one here.
            reference[i] = parent < 0 ? ToRef(local->m_X[i]) : RefCompose(reference[parent], ToRef(local->m_X[i]));
            for (int c = 0; c < 3; ++c)
            {
                // Translations grow along a chain, so their tolerance grows with their size.
                // Quaternions are compared lane by lane below, which means that the sign has to
                // match as well as the rotation.
                EXPECT_NEAR(reference[i].t[c], global->m_X[i].t[c], 1e-5 * (1 + std::fabs(reference[i].t[c]))) << i;
                EXPECT_NEAR(reference[i].s[c], global->m_X[i].s[c], 1e-5) << i;
            }
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(reference[i].q[c], global->m_X[i].q[c], 1e-5) << i;
        }
        return reference;
    }
    ChainedAllocator m_Allocator{4096, kMemAnimation};
};

TEST_F(MarionetSkeleton, WholePoseAndChainConversionsMatchTheScalarReference)
{
    std::mt19937 random(3);
    for (int rig = 0; rig < 20; ++rig)
    {
        SkeletonPose* local;
        const bool uniform = rig % 2 == 0;
        // Between 1 and 60 nodes. In a rig of one node the leaf is also the root, so the chain
        // form below gets a chain of a single node.
        Skeleton* skeleton = MakeRig(random, 1 + int(random() % 60), local, uniform);
        SkeletonPose* global = CreateSkeletonPose<trsX>(skeleton, m_Allocator);
        SkeletonPoseComputeGlobal(skeleton, local, global);
        const std::vector<RefX> reference = ExpectReferenceGlobals(skeleton, local, global);
        // The chain form from the root gives the same transforms along the chain.
        const int32_t leaf = int32_t(skeleton->m_Count - 1);
        SkeletonPose* chain = CreateSkeletonPose<trsX>(skeleton, m_Allocator);
        SkeletonPoseComputeGlobal(skeleton, local, chain, leaf, 0);
        // Follows the parent ids from the leaf to the root. Other nodes are left out, because the
        // chain call is given only this path to convert.
        for (int32_t node = leaf; node >= 0; node = skeleton->m_Node[node].m_ParentId)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(global->m_X[node].t[c], chain->m_X[node].t[c], 1e-6);
        // Affine poses: the same points (the two forms agree for uniform scales).
        if (!uniform)
            continue;
        SkeletonPoseAffine* affineLocal = CreateSkeletonPose<math::affineX>(skeleton, m_Allocator);
        SkeletonPoseAffine* affineGlobal = CreateSkeletonPose<math::affineX>(skeleton, m_Allocator);
        // The copy between the two pose types turns each transform into a matrix with a
        // translation.
        SkeletonPoseCopy(local, affineLocal);
        SkeletonPoseComputeGlobal(skeleton, affineLocal, affineGlobal);
        for (uint32_t i = 0; i < skeleton->m_Count; ++i)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(global->m_X[i].t[c], affineGlobal->m_X[i].t[c], 1e-5 * (1 + std::fabs(reference[i].t[c])));
    }
}

TEST_F(MarionetSkeleton, LongChainsAndMirroringScalesMatchTheScalarReference)
{
    // Nodes that follow their parent and nodes that go back to an earlier one, deep chains, and
    // negative scales, against the double-precision walk.
    const struct
    {
        int nodes, chainLength;
        float3 rootScale;
    } cases[] = {
        {200, 5, float3(1, 1, 1)}, {64, 64, float3(1, 1, 1)}, {90, 3, float3(-1, 1, 1)}, {33, 4, float3(1, -1, -1)}};
    std::mt19937 random(11);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.nodes);
        SkeletonPose* local;
        Skeleton* skeleton = MakeRig(random, c.nodes, local, true, c.chainLength);
        // Pulls the child scales from 0.7..1.3 to 0.985..1.015, since they multiply along the
        // chain: 63 factors of 1.3 would reach about 15 million, while 63 factors of 1.015 stay
        // near 2.5. The root takes the scale of the case, so a mirroring starts there and passes
        // to the whole rig.
        for (int i = 0; i < c.nodes; ++i)
            local->m_X[i].s = i == 0 ? c.rootScale : float3(1, 1, 1) + (local->m_X[i].s - float3(1, 1, 1)) * 0.05f;
        SkeletonPose* global = CreateSkeletonPose<trsX>(skeleton, m_Allocator);
        SkeletonPoseComputeGlobal(skeleton, local, global);
        ExpectReferenceGlobals(skeleton, local, global);
        for (uint32_t i = 0; i < skeleton->m_Count; ++i)
            ASSERT_EQ(0.0f, global->m_X[i].t.w()) << i; // a float3 keeps its fourth lane 0
    }
}

TEST_F(MarionetSkeleton, GlobalRotationsUnderMirroringScalesMatchTheMatrixProduct)
{
    // With scales of one size and any signs per node, the rig's linear map
    // factors into a rotation times the product of the signs over the chain:
    // that rotation, from 3x3 products in double, is the global rotation.
    std::mt19937 random(17);
    std::uniform_real_distribution<float> size(0.6f, 1.4f);
    for (int rig = 0; rig < 12; ++rig)
    {
        SkeletonPose* local;
        Skeleton* skeleton = MakeRig(random, 2 + int(random() % 30), local, true);
        const uint32_t count = skeleton->m_Count;
        std::vector<RefMatrix> linear(count);
        std::vector<std::array<double, 3>> signs(count);
        std::vector<double> magnitude(count);
        for (uint32_t i = 0; i < count; ++i)
        {
            const float m = size(random);
            const float3 sign(random() % 2 ? -1.0f : 1.0f, random() % 2 ? -1.0f : 1.0f, random() % 3 ? 1.0f : -1.0f);
            // Replaces the scale from MakeRig. One size for all three axes is what lets it leave
            // the matrix product as a plain factor; only the signs differ by axis.
            local->m_X[i].s = sign * m;
            const RefMatrix own = RefLinear(ToRef(local->m_X[i]));
            const int32_t parent = skeleton->m_Node[i].m_ParentId;
            // Size and signs are collected down the chain beside the matrix, so that they can be
            // divided out of it at the end.
            magnitude[i] = (parent < 0 ? 1.0 : magnitude[size_t(parent)]) * m;
            for (int c = 0; c < 3; ++c)
                signs[i][size_t(c)] = (parent < 0 ? 1.0 : signs[size_t(parent)][size_t(c)]) * sign[c];
            linear[i] = parent < 0 ? own : RefMul(linear[size_t(parent)], own);
        }
        for (uint32_t i = 0; i < count; ++i)
        {
            // Works from the local pose alone, with no global pose computed first.
            const float4 q = SkeletonGetGlobalRotation(skeleton, local, int32_t(i));
            for (int c = 0; c < 3; ++c)
            {
                const float axis[3] = {c == 0 ? 1.0f : 0.0f, c == 1 ? 1.0f : 0.0f, c == 2 ? 1.0f : 0.0f};
                // Rotating a unit axis gives one column of the rotation matrix. Comparing columns
                // also avoids the sign question, as q and -q give the same ones.
                const float3 column = math::quatMulVec(q, float3(axis[0], axis[1], axis[2]));
                // A sign is its own inverse, so multiplying removes it. For a root of size 0.5
                // mirrored in X, the X column holds -0.5 times the rotation; times -1 and divided
                // by 0.5, the bare rotation is left.
                for (int r = 0; r < 3; ++r)
                    EXPECT_NEAR(linear[i][size_t(3 * c + r)] * signs[i][size_t(c)] / magnitude[i], column[r], 1e-5)
                        << "rig " << rig << " node " << i;
            }
        }
    }
}

TEST_F(MarionetSkeleton, AffinePosesOfAnyScalesMatchTheMatrixProduct)
{
    // Unequal and negative scales, where the affine form is the exact product and the
    // TRS form is not: TRS to affine, then the affine whole-pose walk, against
    // 3x3 products in double.
    std::mt19937 random(23);
    for (int rig = 0; rig < 10; ++rig)
    {
        SkeletonPose* local;
        Skeleton* skeleton = MakeRig(random, 2 + int(random() % 40), local, false);
        const uint32_t count = skeleton->m_Count;
        // About one node in four gets its X and Z signs drawn again, on top of the unequal scales,
        // so some chains hold several mirrorings.
        for (uint32_t i = 0; i < count; ++i)
            if (random() % 4 == 0)
                local->m_X[i].s =
                    local->m_X[i].s * float3(random() % 2 ? -1.0f : 1.0f, 1.0f, random() % 2 ? -1.0f : 1.0f);
        SkeletonPoseAffine* affineLocal = CreateSkeletonPose<math::affineX>(skeleton, m_Allocator);
        SkeletonPoseAffine* affineGlobal = CreateSkeletonPose<math::affineX>(skeleton, m_Allocator);
        SkeletonPoseCopy(local, affineLocal);
        SkeletonPoseComputeGlobal(skeleton, affineLocal, affineGlobal);
        std::vector<RefMatrix> linear(count);
        std::vector<std::array<double, 3>> translation(count);
        for (uint32_t i = 0; i < count; ++i)
        {
            SCOPED_TRACE(testing::Message() << "rig " << rig << " node " << i);
            const RefX x = ToRef(local->m_X[i]);
            const RefMatrix own = RefLinear(x);
            // Both sides store columns: element 5 is column 1, row 2. The ASSERT ends the test at
            // the first wrong local matrix, since the globals built from it would be wrong as
            // well.
            for (int c = 0; c < 9; ++c)
                ASSERT_NEAR(own[size_t(c)], affineLocal->m_X[i].rs[c / 3][c % 3], 1e-6);
            const int32_t parent = skeleton->m_Node[i].m_ParentId;
            // The local translation passes through the parent's matrix before the parent's
            // translation is added. A root has no parent, so it keeps its own translation.
            double moved[3] = {x.t[0], x.t[1], x.t[2]};
            if (parent >= 0)
                RefMulVector(linear[size_t(parent)], x.t, moved);
            linear[i] = parent < 0 ? own : RefMul(linear[size_t(parent)], own);
            for (int r = 0; r < 3; ++r)
            {
                translation[i][size_t(r)] = (parent < 0 ? 0.0 : translation[size_t(parent)][size_t(r)]) + moved[r];
                EXPECT_NEAR(translation[i][size_t(r)], affineGlobal->m_X[i].t[r],
                            1e-5 * (1 + std::fabs(translation[i][size_t(r)])));
                // The error may grow with the element, because unequal scales multiply along the
                // chain just like the translations.
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR(linear[i][size_t(r + 3 * k)], affineGlobal->m_X[i].rs[k][r],
                                1e-5 * (1 + std::fabs(linear[i][size_t(r + 3 * k)])));
            }
        }
    }
}

TEST_F(MarionetSkeleton, GlobalToLocalChainsInvertTheConversion)
{
    std::mt19937 random(5);
    SkeletonPose* local;
    Skeleton* skeleton = MakeRig(random, 40, local, true);
    SkeletonPose* global = CreateSkeletonPose<trsX>(skeleton, m_Allocator);
    SkeletonPose* back = CreateSkeletonPose<trsX>(skeleton, m_Allocator);
    SkeletonPoseComputeGlobal(skeleton, local, global);
    // Both conversions write into the same pose, and the checks read the result of the two
    // together. The second call must therefore keep the translations and scales valid.
    SkeletonPoseComputeLocal(skeleton, global, back, 39, 0);
    SkeletonPoseComputeLocalQ(skeleton, global, back, 39, 0);
    // Only the path from node 39 to the root was converted, so only that path is compared.
    // Translations get a wider tolerance because going back divides by the parent's accumulated
    // scale: at 0.7 * 0.7 * 0.7 = 0.343 an error becomes about three times larger.
    for (int32_t node = 39; node >= 0; node = skeleton->m_Node[node].m_ParentId)
    {
        for (int c = 0; c < 3; ++c)
        {
            EXPECT_NEAR(local->m_X[node].t[c], back->m_X[node].t[c], 1e-4);
            EXPECT_NEAR(local->m_X[node].s[c], back->m_X[node].s[c], 1e-5);
        }
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(local->m_X[node].q[c], back->m_X[node].q[c], 1e-5);
    }
}

TEST_F(MarionetSkeleton, OneNodeCopiesAndAZeroParentScaleZeroesTheChildsLanes)
{
    Skeleton* single = CreateSkeleton(1, 0, m_Allocator);
    SkeletonPose* local = CreateSkeletonPose<trsX>(single, m_Allocator);
    SkeletonPose* global = CreateSkeletonPose<trsX>(single, m_Allocator);
    local->m_X[0].t = float3(1, 2, 3);
    // The only node has no parent to compose with, so its local transform is also its global one.
    // Its parent id is left as the skeleton was created.
    SkeletonPoseComputeGlobal(single, local, global);
    EXPECT_EQ(2.0f, global->m_X[0].t.y());

    Skeleton* pair = CreateSkeleton(2, 0, m_Allocator);
    pair->m_Node[1].m_ParentId = 0;
    SkeletonPose* pairGlobal = CreateSkeletonPose<trsX>(pair, m_Allocator);
    SkeletonPose* pairLocal = CreateSkeletonPose<trsX>(pair, m_Allocator);
    // One lane is exactly zero, one is so small that it counts as zero, and one is ordinary.
    pairGlobal->m_X[0].s = float3(0.0f, 1e-10f, 2.0f);
    pairGlobal->m_X[1] = trsX(float3(1, 1, 1), math::quatIdentity(), float3(3, 3, 3));
    SkeletonPoseComputeLocal(pair, pairGlobal, pairLocal, 1, 0);
    EXPECT_EQ(0.0f, pairLocal->m_X[1].t.x());
    EXPECT_EQ(0.0f, pairLocal->m_X[1].t.y());
    // The child lies 1 away from the parent, and 1 / 2 is 0.5; its scale becomes 3 / 2 = 1.5. In
    // the two zero lanes the result is 0 where a division would give infinity or a huge number.
    EXPECT_FLOAT_EQ(0.5f, pairLocal->m_X[1].t.z());
    EXPECT_EQ(0.0f, pairLocal->m_X[1].s.x());
    EXPECT_FLOAT_EQ(1.5f, pairLocal->m_X[1].s.z());
}

TEST_F(MarionetSkeleton, SetThenGetReturnsTheValuesForTheHalfAngleKinds)
{
    std::mt19937 random(9);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_real_distribution<float> range(0.3f, 1.5f);
    Skeleton* skeleton = CreateSkeleton(1, 1, m_Allocator);
    // Ties the node to the first entry of m_AxesArray. The loop rewrites that entry in place
    // through a reference, so each round uses new axes on the same skeleton.
    skeleton->m_Node[0].m_AxesId = 0;
    SkeletonPose* pose = CreateSkeletonPose<trsX>(skeleton, m_Allocator);
    for (uint32_t kind = 0; kind < 3; ++kind)
        for (int i = 0; i < 100; ++i)
        {
            math::Axes& axes = skeleton->m_AxesArray[0];
            axes.m_Type = kind;
            // The fixed w of 2 keeps the length at 2 or more, so normalising cannot meet a zero
            // quaternion.
            axes.m_PreQ = math::normalize(float4(unit(random), unit(random), unit(random), 2.0f));
            axes.m_PostQ = math::normalize(float4(unit(random), unit(random), unit(random), 2.0f));
            axes.m_Sgn = float3(unit(random) < 0 ? -1.0f : 1.0f, 1.0f, unit(random) < 0 ? -1.0f : 1.0f);
            // The limits lie at least 0.3 from zero on both sides. A limit of 0 would map its
            // whole side to 0, and the values could not come back.
            axes.m_Limit.m_Min = float3(-range(random), -range(random), -range(random));
            axes.m_Limit.m_Max = float3(range(random), range(random), range(random));
            // The values stay within ±0.9, short of a full limit at 1, and take both signs so that
            // the minimum and the maximum are each used.
            const float3 values(0.9f * unit(random), 0.9f * unit(random), 0.9f * unit(random));
            SkeletonSetDoF(skeleton, pose, values, 0);
            const float4 back = SkeletonGetDoF(skeleton, pose, 0);
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(values[c], back[c], 1e-4) << "kind " << kind;
            EXPECT_EQ(0.0f, back.w());
        }
}

TEST_F(MarionetSkeleton, LimitsSignsAndTheEulerKind)
{
    Skeleton* skeleton = CreateSkeleton(1, 1, m_Allocator);
    skeleton->m_Node[0].m_AxesId = 0;
    SkeletonPose* pose = CreateSkeletonPose<trsX>(skeleton, m_Allocator);
    math::Axes& axes = skeleton->m_AxesArray[0];

    // The created limits leave the Euler angles as they are.
    const float3 angles(0.3f, -0.2f, 0.5f);
    // The new axes are used as created, which makes this the Euler kind with limits that act as a
    // division by 1.
    SkeletonSetDoF(skeleton, pose, angles, 0);
    float4 back = SkeletonGetDoF(skeleton, pose, 0);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(angles[c], back[c], 1e-5);
    // The sign is not used by the Euler kind; the set ignores limits, the get divides by them.
    axes.m_Sgn = float3(-1, -1, -1);
    // The sign of an angle picks its limit. X reads 0.3 / 0.5 = 0.6 and Z reads 0.5 / 0.5 = 1,
    // while Y is negative and is divided by the size of its minimum, so the maximum of 0 in that
    // lane plays no part yet.
    axes.m_Limit.m_Min = float3(-2, -2, -2);
    axes.m_Limit.m_Max = float3(0.5f, 0.0f, 0.5f);
    SkeletonSetDoF(skeleton, pose, angles, 0);
    back = SkeletonGetDoF(skeleton, pose, 0);
    EXPECT_NEAR(0.6f, back.x(), 1e-5);
    EXPECT_NEAR(-0.1f, back.y(), 1e-5); // -0.2 / 2
    EXPECT_NEAR(1.0f, back.z(), 1e-5);
    // A limit of 0 on one side maps that sign to 0.
    axes.m_Limit.m_Max = float3(0.5f, 0.0f, 0.0f);
    // Y is now positive and meets its maximum of 0, so it reads 0 and not infinity.
    SkeletonSetDoF(skeleton, pose, float3(0.1f, 0.2f, 0.3f), 0);
    EXPECT_NEAR(0.0f, SkeletonGetDoF(skeleton, pose, 0).y(), 1e-6);

    // |w| below 1e-6: a half turn about X reads about π with the half-angle kind.
    axes = math::Axes();
    axes.m_Type = math::kHalfAngle;
    // Written straight into the pose, so the rotation is an exact half turn with w = 0 that has
    // not passed through SkeletonSetDoF.
    pose->m_X[0].q = float4(1, 0, 0, 0);
    EXPECT_NEAR(3.14159f, SkeletonGetDoF(skeleton, pose, 0).x(), 1e-4);
}

TEST_F(MarionetSkeleton, LookUpsAndIndexMaps)
{
    Skeleton* a = CreateSkeleton(3, 0, m_Allocator);
    Skeleton* b = CreateSkeleton(2, 0, m_Allocator);
    a->m_ID[0] = 5;
    a->m_ID[1] = 7;
    a->m_ID[2] = 7;
    b->m_ID[0] = 1;
    b->m_ID[1] = 2;
    // Nodes 1 and 2 share the id 7, and the search returns the first of them.
    EXPECT_EQ(1, SkeletonFindNode(a, 7));
    EXPECT_EQ(-1, SkeletonFindNode(a, 8));
    // The index map has one entry for each node of a, the reverse map one for each node of b. With
    // no id in common, both are filled with -1.
    int32_t map[3], reverse[2];
    SkeletonBuildIndexArray(map, a, b);
    SkeletonBuildReverseIndexArray(reverse, map, a, b);
    EXPECT_EQ((std::vector<int32_t>{-1, -1, -1}), std::vector<int32_t>(map, map + 3));
    EXPECT_EQ((std::vector<int32_t>{-1, -1}), std::vector<int32_t>(reverse, reverse + 2));
    b->m_ID[1] = 7;
    SkeletonBuildIndexArray(map, a, b);
    SkeletonBuildReverseIndexArray(reverse, map, a, b);
    EXPECT_EQ((std::vector<int32_t>{-1, 1, 1}), std::vector<int32_t>(map, map + 3));
    // Both nodes with id 7 map to node 1 of b, but the reverse map has room for one answer, and
    // the later node, 2, is the one that stays.
    EXPECT_EQ(2, reverse[1]);

    SkeletonPose* poseA = CreateSkeletonPose<trsX>(a, m_Allocator);
    SkeletonPose* poseB = CreateSkeletonPose<trsX>(b, m_Allocator);
    poseA->m_X[1].t = float3(4, 4, 4);
    poseA->m_X[2].t = float3(9, 9, 9);
    // poseB has two nodes, so node 2 of poseA has no place there and must not be written past its
    // end.
    SkeletonPoseCopy(poseA, poseB); // only the shorter count
    EXPECT_EQ(4.0f, poseB->m_X[1].t.x());
}

TEST_F(MarionetSkeleton, GlobalRotationAndAlignmentStayFinite)
{
    Skeleton* skeleton = CreateSkeleton(2, 1, m_Allocator);
    skeleton->m_Node[1].m_ParentId = 0;
    skeleton->m_Node[1].m_AxesId = 0;
    SkeletonPose* local = CreateSkeletonPose<trsX>(skeleton, m_Allocator);
    local->m_X[0].q = math::normalize(float4(0, 0.5f, 0, 1));
    local->m_X[1].q = math::normalize(float4(0.3f, 0, 0, 1));
    SkeletonPose* global = CreateSkeletonPose<trsX>(skeleton, m_Allocator);
    SkeletonPoseComputeGlobal(skeleton, local, global);
    // Has to agree with the whole-pose conversion, though it starts from the local pose and climbs
    // from a single node.
    const float4 rotation = SkeletonGetGlobalRotation(skeleton, local, 1);
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(global->m_X[1].q[c], rotation[c], 1e-6);
    // A mirrored parent (one negative scale) flips two lanes of the child's rotation.
    local->m_X[0] = trsX(float3(), math::quatIdentity(), float3(-1, 1, 1));
    const float4 mirrored = SkeletonGetGlobalRotation(skeleton, local, 1);
    // Mirroring along X leaves a turn about X as it is and reverses turns about Y and Z, so x is
    // kept and y is negated.
    EXPECT_NEAR(local->m_X[1].q.x(), mirrored.x(), 1e-6);
    EXPECT_NEAR(-local->m_X[1].q.y(), mirrored.y() == 0.0f ? -0.0f : mirrored.y(), 1e-6);

    // Opposite frame axes: a half turn, finite.
    float4 turned = math::quatIdentity();
    // The reference is a half turn about Z, so its X axis points exactly against that of the
    // identity. The cross product of opposite axes is zero and gives no axis to turn about, which
    // is why the result has to be checked for finite lanes.
    SkeletonAlign(skeleton, float4(0, 0, 1, 0), turned, 1);
    // Looks at where the X axis ends up and not at the quaternion, since half turns about
    // different axes can all reverse it.
    const float3 x = math::quatMulVec(turned, float3(1, 0, 0));
    EXPECT_NEAR(-1.0f, x.x(), 1e-5);
    for (int c = 0; c < 4; ++c)
        EXPECT_TRUE(std::isfinite(turned[c]));
    // A quarter turn aligns exactly.
    float4 quarter = math::quatIdentity();
    // Equal z and w make a turn of 90 degrees about Z. Here the axis is well defined, so the
    // result can be compared lane by lane, sign included.
    const float4 reference = math::normalize(float4(0, 0, 1, 1));
    SkeletonAlign(skeleton, reference, quarter, 1);
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(reference[c], quarter[c], 1e-5);
}
} // namespace
