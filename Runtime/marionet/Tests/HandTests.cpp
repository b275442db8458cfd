/*
 * Checks that a hand pose drives just the phalanges mapped to skeleton nodes, that copying a hand
 * pose keeps the destination's grab transform, and that names are looked up by index. A four-node
 * skeleton is posed first with an empty map and then with a partial one, and the joint angles are
 * read back for comparison.
 */
#include "Runtime/marionet/hand/Hand.h"
#include "Runtime/marionet/human/HumanNames.h"

#include <gtest/gtest.h>

namespace marionet_hand_tests
{
using namespace marionet;
using namespace marionet::skeleton;

TEST(MarionetHand, MappedPhalangesTakeTheirFingersStretchAndSpread)
{
    memory::MemLabelAllocator allocator(kMemAnimation);
    // Node 0 unmapped; 1 and 2 the thumb's proximal and intermediate, 3 the index's distal.
    Skeleton* skeleton = CreateSkeleton(4, 1, allocator);
    // All nodes share the single axes entry, so they convert angles in the same way.
    for (int32_t node = 0; node < 4; ++node)
        skeleton->m_Node[node].m_AxesId = 0;
    SkeletonPose* local = CreateSkeletonPose<math::trsX>(skeleton, allocator);
    const math::float4 untouched = math::normalize(math::float4(0.1f, 0.2f, 0.3f, 0.9f));
    for (int32_t node = 0; node < 4; ++node)
        local->m_X[node].q = untouched;

    hand::HandPose pose;
    // Every value is different, from 0.02 at index 0 to 0.4 at index 19, so a mixed-up index
    // shows.
    for (int32_t i = 0; i < hand::kHandDoFCount; ++i)
        pose.m_DoFArray[i] = 0.02f * float(i + 1);
    hand::Hand unmapped;
    hand::Hand2SkeletonPose(unmapped, *skeleton, pose, *local);
    for (int32_t node = 0; node < 4; ++node)
        EXPECT_EQ(untouched.x(), local->m_X[node].q.x());

    hand::Hand map;
    map.m_HandBoneIndex[0] = 1;
    map.m_HandBoneIndex[1] = 2;
    // Bones go three to a finger: 5 is finger 1, phalange 2.
    map.m_HandBoneIndex[5] = 3;
    hand::Hand2SkeletonPose(map, *skeleton, pose, *local);
    EXPECT_EQ(untouched.x(), local->m_X[0].q.x());
    struct Expected
    {
        int32_t node;
        float x, y, z;
    };
    // Angles go four to a finger, with the spread in second place. The thumb's proximal takes 0 as
    // z and 1 as y, its intermediate takes 2, and the index's distal takes 4 + 3 = 7.
    const Expected expected[] = {{1, 0.0f, pose.m_DoFArray[1], pose.m_DoFArray[0]},
                                 {2, 0.0f, 0.0f, pose.m_DoFArray[2]},
                                 {3, 0.0f, 0.0f, pose.m_DoFArray[7]}};
    for (const Expected& e : expected)
    {
        SCOPED_TRACE(e.node);
        const math::float4 dof = SkeletonGetDoF(skeleton, local, e.node);
        EXPECT_NEAR(e.x, dof.x(), 1e-4f);
        EXPECT_NEAR(e.y, dof.y(), 1e-4f);
        EXPECT_NEAR(e.z, dof.z(), 1e-4f);
    }

    // A copy takes the values and keeps the destination's grab transform.
    hand::HandPose copy;
    copy.m_GrabX.t = math::float3(1, 2, 3);
    hand::HandPoseCopy(pose, copy);
    EXPECT_EQ(pose.m_DoFArray[19], copy.m_DoFArray[19]);
    EXPECT_EQ(2.0f, copy.m_GrabX.t.y());
    EXPECT_STREQ("Intermediate", hand::PhalangeName(1));
    EXPECT_STREQ("", hand::PhalangeName(3));
    EXPECT_STREQ("Spread", hand::FingerDoFName(1));

    DestroySkeletonPose(local, allocator);
    DestroySkeleton(skeleton, allocator);
}
} // namespace marionet_hand_tests
