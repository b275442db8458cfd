/*
 * Checks that avatar data survives writing and reading, that older records are upgraded on load,
 * and that the validity check refuses damaged avatars. The upgrade tests write a small struct that
 * carries its own version and field names, then ReadAs loads those bytes into the real type
 * through the type tree. The damage tests start from an avatar that passes the check, change it
 * and look for certain words in the reason given. What a read creates lives in the allocator
 * handed to the reader, so that allocator has to outlive the object.
 */
#include "Runtime/marionet/Tests/AvatarTestSupport.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace avatar_constant_tests
{
using namespace avatar_test_support;
using namespace transfer_test_support;
using marionet::animation::IsAvatarConstantValid;
using marionet::animation::IsSkeletonValid;
using marionet::human::Human;

// Writes stored and reads the bytes back as a T, guided by the type tree of stored. The Stored
// structs in these tests return T's type name from GetTypeString and use its present or former
// field names; whatever they leave out is what a test can see defaulted or upgraded.
template <class Stored, class T> void ReadAs(Stored& stored, T& target, memory::Allocator& allocator)
{
    TypeTree tree(kMemTypeTree);
    GenerateTree(stored, tree);
    const std::vector<uint8_t> bytes = WriteValue(stored);
    SafeReadWith(bytes, tree, 0,
                 [&](SafeBinaryRead& read)
                 {
                     // Objects behind pointers are created from this allocator during the read, so
                     // it has to be set before Transfer.
                     read.SetUserData(&allocator);
                     read.Transfer(target, "Base");
                 });
}

TEST(AvatarConstant, RoundTripsThroughEveryReadingKindInBothByteOrders)
{
    AvatarOwner original;
    original.m_Avatar = SyntheticHumanoid(original.m_Allocator);
    original.m_Avatar->m_Human->m_Scale = 1.25f;
    original.m_Avatar->m_Human->m_HasTDoF = true;
    TypeTree tree(kMemTypeTree);
    GenerateTree(original, tree);
    for (uint32_t flags : {uint32_t(kNoTransferInstructionFlags), uint32_t(kSwapEndianess)})
    {
        SCOPED_TRACE(flags);
        const std::vector<uint8_t> bytes = WriteValue(original, flags);
        AvatarOwner exact, tolerant;
        // Equal sizes mean the reader used up the stream exactly. This read goes without a tree;
        // the next one takes the same bytes with the tree as a guide.
        EXPECT_EQ(bytes.size(), ReadValue(bytes, exact, flags));
        EXPECT_EQ(bytes.size(), ReadValue(bytes, tolerant, flags, &tree));
        for (AvatarOwner* copy : {&exact, &tolerant})
        {
            ASSERT_NE(nullptr, copy->m_Avatar);
            // Writing the copy again and comparing the bytes covers the stored fields that are not
            // checked by name below.
            EXPECT_EQ(bytes, WriteValue(*copy, flags));
            const AvatarConstant& avatar = *copy->m_Avatar;
            EXPECT_TRUE(IsAvatarConstantValid(avatar));
            ASSERT_TRUE(avatar.isHuman());
            EXPECT_EQ(27u, avatar.AvatarNodeCount());
            EXPECT_EQ(NodeID(26), avatar.m_AvatarSkeleton->m_ID[26]);
            // Node 26 is the one avatar node beyond the 26 human ones, and its parent is the right
            // hand. The + 1 turns the bone number into its node number.
            EXPECT_EQ(marionet::human::kRightHand + 1, avatar.m_AvatarSkeleton->m_Node[26].m_ParentId);
            EXPECT_EQ(1.25f, avatar.m_Human->m_Scale);
            EXPECT_TRUE(avatar.m_Human->m_HasTDoF);
            EXPECT_EQ(uint32_t(2), avatar.m_Human->m_Skeleton->m_AxesArray[5].m_Type);
            ASSERT_EQ(26u, avatar.m_HumanSkeletonIndexCount);
            EXPECT_EQ(7, avatar.m_HumanSkeletonIndexArray[7]);
            ASSERT_EQ(27u, avatar.m_HumanSkeletonReverseIndexCount);
            // The reverse map has one entry per avatar node, 27, and the forward map one per human
            // node, 26. Node 26 has no human counterpart, hence -1.
            EXPECT_EQ(-1, avatar.m_HumanSkeletonReverseIndexArray[26]);
            EXPECT_EQ(-1, avatar.m_RootMotionBoneIndex);
        }
    }
}

TEST(AvatarConstant, TypeTreeNamesTheFieldsTypesAndVersions)
{
    AvatarOwner owner;
    owner.m_Avatar = SyntheticHumanoid(owner.m_Allocator);
    TypeTree tree(kMemTypeTree);
    GenerateTree(owner, tree);
    const std::string text = DescribeTree(tree);
    // A needle only has to occur somewhere in the text, so each gives as much of its line as
    // matters. The number after the type is the size in bytes, 8 for a Node and 1 for a bool, with
    // -1 where it varies; v3 and v2 are the versions. Raising a version means changing its needle
    // here.
    for (const char* needle : {"m_Avatar (AvatarConstant) -1 0x8000 v3", "m_AvatarSkeleton (OffsetPtr)",
                               "data (Skeleton)", "m_Node (vector)", "data (Node) 8", "m_ID (vector)", "data (Axes)",
                               "m_Limit (Limit)", "data (Human) -1 0x8000 v2", "m_HumanBoneIndex (staticvector)",
                               "data (Collider)", "data (Handle)", "m_RootMotionBoneX (xform)", "m_HasTDoF (bool) 1"})
        EXPECT_NE(std::string::npos, text.find(needle)) << needle << "\n" << text;
}

// The avatar as version 1 stored it: the skeleton under its former name and no
// root-motion skeleton.
template <int kVersion> struct OldAvatar
{
    OffsetPtr<skeleton::Skeleton> m_Skeleton;
    OffsetPtr<skeleton::SkeletonPose> m_Pose;
    OffsetPtr<Human> m_Human;
    uint32_t m_IndexCount = 0;
    OffsetPtr<int32_t> m_Indices;
    uint32_t m_ReverseCount = 0;
    OffsetPtr<int32_t> m_Reverse;
    int32_t m_RootMotionBoneIndex = 3;

    // The real class's type name, so that the record passes for an avatar of another version.
    static const char* GetTypeString() { return "AvatarConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // The version travels in the type tree, and the reader chooses its upgrade by it.
        transfer.SetVersion(kVersion);
        transfer.Transfer(m_Skeleton, "m_Skeleton");
        transfer.Transfer(m_Pose, "m_SkeletonPose");
        // Without a human the field is missing from the tree and the stream alike, not stored as
        // null.
        if (!m_Human.IsNull())
            transfer.Transfer(m_Human, "m_Human");
        TransferOffsetPtr(m_Indices, "m_HumanSkeletonIndexArray", m_IndexCount, transfer);
        TransferOffsetPtr(m_Reverse, "m_HumanSkeletonReverseIndexArray", m_ReverseCount, transfer);
        transfer.Transfer(m_RootMotionBoneIndex, "m_RootMotionBoneIndex");
    }
};

// Lends the avatar's own objects to the record without copying them, so the source avatar has to
// stay alive until the record is written. The const_casts are there because the avatar is const
// while the record holds plain pointers. The reverse map is not filled; a test sets it or leaves
// it empty.
template <int kVersion> void FillFrom(OldAvatar<kVersion>& stored, const AvatarConstant& avatar, bool withHuman)
{
    stored.m_Skeleton.Reset(const_cast<skeleton::Skeleton*>(avatar.m_AvatarSkeleton.Get()));
    stored.m_Pose.Reset(const_cast<skeleton::SkeletonPose*>(avatar.m_AvatarSkeletonPose.Get()));
    if (withHuman)
    {
        stored.m_Human.Reset(const_cast<Human*>(avatar.m_Human.Get()));
        stored.m_Indices.Reset(const_cast<int32_t*>(avatar.m_HumanSkeletonIndexArray.Get()));
        stored.m_IndexCount = avatar.m_HumanSkeletonIndexCount;
    }
}

TEST(AvatarConstant, VersionOneGetsTheAvatarSkeletonAsRootMotionSkeletonUnderItsFormerName)
{
    // Both tests that read the former name m_Skeleton make this call before their first read.
    AvatarConstant::InitializeClass();
    AvatarOwner source;
    source.m_Avatar = RodChain(source.m_Allocator);
    // Bone 3 makes the upgrade build a root-motion skeleton; -1 says there is no such bone, and
    // nothing is built.
    for (int32_t bone : {3, -1})
    {
        SCOPED_TRACE(bone);
        OldAvatar<1> stored;
        FillFrom(stored, *source.m_Avatar, false);
        stored.m_RootMotionBoneIndex = bone;
        // Declared before the avatar so that it is destroyed after it; the avatar's pointers lead
        // into its memory.
        memory::ChainedAllocator allocator(4096, kMemAnimation);
        AvatarConstant avatar;
        ReadAs(stored, avatar, allocator);
        ASSERT_FALSE(avatar.m_AvatarSkeleton.IsNull());
        const skeleton::Skeleton& rod = *avatar.m_AvatarSkeleton;
        ASSERT_EQ(6u, rod.m_Count);
        ASSERT_EQ(6u, avatar.m_AvatarSkeletonPose->m_Count);
        EXPECT_EQ(0.5f, avatar.m_AvatarSkeletonPose->m_X[2].t.y());
        EXPECT_EQ(bone, avatar.m_RootMotionBoneIndex);
        if (bone == -1)
        {
            EXPECT_TRUE(avatar.m_RootMotionSkeleton.IsNull());
            EXPECT_EQ(0u, avatar.m_RootMotionSkeletonIndexCount);
            continue;
        }
        ASSERT_FALSE(avatar.m_RootMotionSkeleton.IsNull());
        const skeleton::Skeleton& copy = *avatar.m_RootMotionSkeleton;
        ASSERT_EQ(rod.m_Count, copy.m_Count);
        for (uint32_t i = 0; i < rod.m_Count; ++i)
        {
            EXPECT_EQ(rod.m_ID[i], copy.m_ID[i]);
            EXPECT_EQ(rod.m_Node[i].m_ParentId, copy.m_Node[i].m_ParentId);
            EXPECT_EQ(avatar.m_AvatarSkeletonPose->m_X[i].t.y(), avatar.m_RootMotionSkeletonPose->m_X[i].t.y());
        }
        // One entry per avatar node, each mapping to itself, because the skeleton is taken over
        // whole. The source avatar's own map has two entries and is not in the record, so these
        // six can only come from the upgrade.
        ASSERT_EQ(6u, avatar.m_RootMotionSkeletonIndexCount);
        for (uint32_t i = 0; i < 6; ++i)
            EXPECT_EQ(int32_t(i), avatar.m_RootMotionSkeletonIndexArray[i]);
        EXPECT_TRUE(IsAvatarConstantValid(avatar));
    }
}

TEST(AvatarConstant, VersionTwoRebuildsTheReverseMapOnlyForAHuman)
{
    AvatarConstant::InitializeClass();
    AvatarOwner source;
    source.m_Avatar = SyntheticHumanoid(source.m_Allocator);
    // A recognisable map: three entries of 4 can't be mistaken for a rebuilt one, which has 27
    // entries.
    int32_t asRead[] = {4, 4, 4};
    for (bool withHuman : {true, false})
    {
        SCOPED_TRACE(withHuman);
        OldAvatar<2> stored;
        // Replaces the struct's starting value of 3, so that the avatar names no root-motion bone.
        stored.m_RootMotionBoneIndex = -1;
        FillFrom(stored, *source.m_Avatar, withHuman);
        stored.m_Reverse.Reset(asRead);
        stored.m_ReverseCount = 3;
        memory::ChainedAllocator allocator(4096, kMemAnimation);
        AvatarConstant avatar;
        ReadAs(stored, avatar, allocator);
        // With a human the stored map is dropped and rebuilt: avatar node 5 leads to human node 5,
        // and node 26 to -1.
        if (withHuman)
        {
            ASSERT_EQ(27u, avatar.m_HumanSkeletonReverseIndexCount);
            EXPECT_EQ(5, avatar.m_HumanSkeletonReverseIndexArray[5]);
            EXPECT_EQ(-1, avatar.m_HumanSkeletonReverseIndexArray[26]);
            EXPECT_TRUE(IsAvatarConstantValid(avatar));
        }
        else
        {
            // Without a human the three stored entries come through unchanged.
            ASSERT_EQ(3u, avatar.m_HumanSkeletonReverseIndexCount);
            EXPECT_EQ(4, avatar.m_HumanSkeletonReverseIndexArray[2]);
        }
    }
}

// A human record of a given version and bone-index count.
template <int kVersion> struct OldHuman
{
    // Thirty entries leave room for a list longer than the 25 that are kept on reading.
    int32_t m_Bones[30] = {};
    size_t m_Count = 0;
    static const char* GetTypeString() { return "Human"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(kVersion);
        StaticArrayTransfer<int32_t, 30> bones(m_Bones);
        // Limits the transfer to the first m_Count entries, so it has to come before the Transfer
        // call.
        bones.resize(m_Count);
        transfer.Transfer(bones, "m_HumanBoneIndex");
    }
};

// Each bone is 100 plus its stored slot, so a value read back tells where it came from: 109 found
// in slot 10 has moved up by one. count may be at most 30, the size of m_Bones. The Human returned
// outlives the allocator it was read with, so a caller may look only at data held in the Human
// itself.
template <int kVersion> Human ReadHumanWithBones(int32_t count)
{
    OldHuman<kVersion> stored;
    stored.m_Count = size_t(count);
    for (int32_t i = 0; i < count; ++i)
        stored.m_Bones[i] = 100 + i;
    memory::ChainedAllocator allocator(4096, kMemAnimation);
    Human human;
    ReadAs(stored, human, allocator);
    return human;
}

TEST(AvatarConstant, OlderHumansGainTheUpperChestSlotAndLongBoneListsAreCut)
{
    // Version 1 with 24 entries is the case that shifts. Slots 0 to 8 stay, slot 9 becomes -1 and
    // the rest move up, so slot 10 holds 109 and slot 24 holds 123.
    const Human shifted = ReadHumanWithBones<1>(24);
    for (int32_t i = 0; i < 9; ++i)
        EXPECT_EQ(100 + i, shifted.m_HumanBoneIndex[i]);
    EXPECT_EQ(-1, shifted.m_HumanBoneIndex[9]);
    for (int32_t i = 10; i < 25; ++i)
        EXPECT_EQ(100 + i - 1, shifted.m_HumanBoneIndex[i]);

    // None of these may shift: a version 1 list of 25 already has the extra slot, and version 2 is
    // left in place even with 24 entries. Both the version and the count therefore decide.
    struct Case
    {
        const char* name;
        Human human;
    } cases[] = {{"version 1, 25 entries", ReadHumanWithBones<1>(25)},
                 {"version 2, 24 entries", ReadHumanWithBones<2>(24)},
                 {"version 2, 30 entries", ReadHumanWithBones<2>(30)}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (int32_t i = 0; i < 24; ++i)
            EXPECT_EQ(100 + i, c.human.m_HumanBoneIndex[i]);
    }
    EXPECT_EQ(124, cases[0].human.m_HumanBoneIndex[24]);
    EXPECT_EQ(-1, cases[1].human.m_HumanBoneIndex[24]); // beyond the stored count: unchanged
    // The last slot that is kept; the stored values 125 to 129 are dropped.
    EXPECT_EQ(124, cases[2].human.m_HumanBoneIndex[24]);
}

// An Axes record with two of the fields only, so the reader has to leave the others as the
// constructor set them.
struct AxesWithoutLimit
{
    math::float4 m_PostQ{0.0f, 0.0f, 0.6f, 0.8f};
    float m_Length = 0.25f;
    static const char* GetTypeString() { return "Axes"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_PostQ, "m_PostQ");
        transfer.Transfer(m_Length, "m_Length");
    }
};

TEST(AvatarConstant, MissingFieldsKeepTheirStartingValues)
{
    memory::ChainedAllocator allocator(4096, kMemAnimation);
    AxesWithoutLimit stored;
    math::Axes axes;
    ReadAs(stored, axes, allocator);
    EXPECT_EQ(0.6f, axes.m_PostQ.z());
    EXPECT_EQ(0.25f, axes.m_Length);
    // The limit, the type and m_PreQ are not in the record, so these four checks pin the values of
    // a newly constructed Axes. Changing its defaults changes what such records load as.
    EXPECT_EQ(1.0f, axes.m_Limit.m_Min.y());
    EXPECT_EQ(-1.0f, axes.m_Limit.m_Max.z());
    EXPECT_EQ(uint32_t(math::kEulerXYZ), axes.m_Type);
    EXPECT_EQ(1.0f, axes.m_PreQ.w());
}

// A skeleton stream whose node and id counts disagree.
struct UnevenSkeleton
{
    // Three nodes against two ids is the mismatch under test.
    std::vector<skeleton::Node> m_Nodes = std::vector<skeleton::Node>(3);
    std::vector<uint32_t> m_IDs = {1u, 2u};
    static const char* GetTypeString() { return "Skeleton"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Nodes, "m_Node");
        transfer.Transfer(m_IDs, "m_ID");
        // Empty but still written, so the field is present and the unequal counts stay the only
        // irregularity.
        std::vector<math::Axes> axes;
        transfer.Transfer(axes, "m_AxesArray");
    }
};

TEST(AvatarConstant, UnequalNodeAndIdCountsLeaveASkeletonThatIsRefusedInEveryReader)
{
    UnevenSkeleton stored;
    // Each parent comes before its child, so the parent rule holds and the refusal has to come
    // from the counts.
    stored.m_Nodes[1].m_ParentId = 0;
    stored.m_Nodes[2].m_ParentId = 1;
    TypeTree tree(kMemTypeTree);
    GenerateTree(stored, tree);
    const std::vector<uint8_t> bytes = WriteValue(stored);
    for (bool tolerant : {false, true})
    {
        SCOPED_TRACE(tolerant);
        memory::ChainedAllocator allocator(4096, kMemAnimation);
        skeleton::Skeleton skeleton;
        // A generic lambda, because the two readers are different types that take the same calls.
        auto body = [&](auto& read)
        {
            read.SetUserData(&allocator);
            read.Transfer(skeleton, "Base");
        };
        if (tolerant)
            SafeReadWith(bytes, tree, 0, [&](SafeBinaryRead& read) { body(read); });
        else
            ReadWith(bytes, 0, [&](StreamedBinaryRead& read) { body(read); });
        std::string reason;
        EXPECT_FALSE(IsSkeletonValid(skeleton, &reason));
        EXPECT_NE(std::string::npos, reason.find("counts differ")) << reason;
    }
}

// Each damage to a fresh synthetic humanoid (valid, also after prepare) makes
// it invalid, with the case's words in the reason.
struct DamageCase
{
    const char* name;
    // A std::function and not a plain function pointer, because some cases capture a NaN.
    std::function<void(AvatarConstant&)> damage;
    const char* words;
};
// Every case gets a newly built avatar, so damage can't carry over to the next. The check just
// before the damage shows that the case's own change is what gets refused. A failing ASSERT_TRUE
// returns from this helper only: the remaining cases are skipped, but the calling test goes on.
template <size_t N>
void ExpectEachDamageRefused(const DamageCase (&cases)[N],
                             const std::function<void(AvatarConstant&)>& prepare = nullptr)
{
    for (const DamageCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        AvatarOwner owner;
        owner.m_Avatar = SyntheticHumanoid(owner.m_Allocator);
        // An empty std::function tests false, so prepare can be left out.
        if (prepare)
            prepare(*owner.m_Avatar);
        ASSERT_TRUE(IsAvatarConstantValid(*owner.m_Avatar));
        c.damage(*owner.m_Avatar);
        std::string reason;
        EXPECT_FALSE(IsAvatarConstantValid(*owner.m_Avatar, &reason));
        EXPECT_NE(std::string::npos, reason.find(c.words)) << reason;
    }
}

TEST(AvatarConstant, EveryIndexPastItsArrayMakesTheAvatarInvalid)
{
    // The human skeleton has 26 nodes, so 26 is the first index out of range there; for the 27
    // avatar nodes it is 27. A parent must have a lower index than its node, so 9 above node 4 and
    // 3 above node 3 both fail. With that order a single forward pass finds each parent already
    // done.
    const DamageCase cases[] = {
        {"parent after its node", [](AvatarConstant& a) { a.m_AvatarSkeleton->m_Node[4].m_ParentId = 9; }, "parent"},
        {"parent is the node", [](AvatarConstant& a) { a.m_Human->m_Skeleton->m_Node[3].m_ParentId = 3; }, "parent"},
        {"axes id past the axes", [](AvatarConstant& a) { a.m_Human->m_Skeleton->m_Node[2].m_AxesId = 25; }, "axes"},
        {"human bone past the skeleton", [](AvatarConstant& a) { a.m_Human->m_HumanBoneIndex[7] = 26; }, "human bone"},
        {"hand bone past the skeleton", [](AvatarConstant& a) { a.m_Human->m_LeftHand->m_HandBoneIndex[2] = 40; },
         "hand bone"},
        {"collider index without colliders", [](AvatarConstant& a) { a.m_Human->m_ColliderIndex[0] = 0; }, "collider"},
        {"human index past the avatar", [](AvatarConstant& a) { a.m_HumanSkeletonIndexArray[3] = 27; }, "human index"},
        {"human index array too short", [](AvatarConstant& a) { a.m_HumanSkeletonIndexCount = 18; }, "human index"},
        {"reverse index past the human", [](AvatarConstant& a) { a.m_HumanSkeletonReverseIndexArray[1] = 26; },
         "reverse"},
        {"root-motion bone past the avatar", [](AvatarConstant& a) { a.m_RootMotionBoneIndex = 27; }, "root-motion"},
        {"pose shorter than the skeleton", [](AvatarConstant& a) { a.m_AvatarSkeletonPose->m_Count = 20; }, "pose"},
    };
    ExpectEachDamageRefused(cases);
    AvatarOwner rod;
    rod.m_Avatar = RodChain(rod.m_Allocator);
    EXPECT_TRUE(IsAvatarConstantValid(*rod.m_Avatar));
    // The rod has six nodes, so 5 is the last valid index and 6 the first one past it.
    rod.m_Avatar->m_RootMotionSkeletonIndexArray[1] = 6;
    EXPECT_FALSE(IsAvatarConstantValid(*rod.m_Avatar));
}

TEST(AvatarConstant, NumbersThatWouldOverflowThePassesMakeTheAvatarInvalid)
{
    // Comparisons such as < and > are false for NaN, so a test that only looks for values that are
    // too large would let it through.
    const float nan = std::nanf("");
    // 4.9e27 is finite, but its square, about 2.4e55, is far above the float maximum of about
    // 3.4e38, so a squared length computed in float becomes infinite. The default rotation (0, 0,
    // 0, 1.5) has a squared length of 2.25 where a unit rotation has 1.
    const DamageCase cases[] = {
        {"a joint frame far from unit length",
         [](AvatarConstant& a) { a.m_Human->m_Skeleton->m_AxesArray[17].m_PostQ = float4(0, 0.1f, 0, 4.9e27f); },
         "joint frame 17"},
        {"a limit that is not a number",
         [nan](AvatarConstant& a) { a.m_Human->m_Skeleton->m_AxesArray[3].m_Limit.m_Max = float3(1, nan, 1); },
         "joint frame 3"},
        {"an avatar translation that is not a number",
         [nan](AvatarConstant& a) { a.m_AvatarSkeletonPose->m_X[5].t = float3(nan, 0, 0); }, "node 5 of the avatar"},
        {"a default rotation of twice unit length",
         [](AvatarConstant& a) { a.m_DefaultPose->m_X[2].q = float4(0, 0, 0, 1.5f); }, "node 2 of the default"},
        {"scales that chain past the bound",
         [](AvatarConstant& a)
         {
             // Scales multiply from parent to child: 200 × 200 × 200 = 8,000,000 by the third
             // bone. The prepare step below puts 150 on a single bone and stays valid, so this
             // case is about the product along the chain.
             for (int32_t bone : {0, 1, 2})
                 a.m_Human->m_SkeletonPose->m_X[bone].s = float3(200, 200, 200);
         },
         "of the human pose"},
        {"an infinite human scale",
         [](AvatarConstant& a) { a.m_Human->m_Scale = std::numeric_limits<float>::infinity(); }, "scale"},
        {"a bone mass that is not a number", [nan](AvatarConstant& a) { a.m_Human->m_HumanBoneMass[4] = nan; },
         "masses"},
    };
    // A large scale alone is fine.
    ExpectEachDamageRefused(cases,
                            [](AvatarConstant& a) { a.m_Human->m_SkeletonPose->m_X[1].s = float3(150, 150, 150); });
    AvatarOwner rod;
    rod.m_Avatar = RodChain(rod.m_Allocator);
    // A zero quaternion is no rotation, and normalising it would divide by zero.
    rod.m_Avatar->m_RootMotionBoneX.q = float4(0, 0, 0, 0);
    EXPECT_FALSE(IsAvatarConstantValid(*rod.m_Avatar));
}

TEST(AvatarConstant, CreateBuildsTheMapsAndDestroyLeavesTheReferredObjects)
{
    memory::ChainedAllocator allocator(4096, kMemAnimation);
    AvatarConstant* rod = RodChain(allocator);
    ASSERT_EQ(2u, rod->m_RootMotionSkeletonIndexCount);
    EXPECT_EQ(1, rod->m_RootMotionSkeletonIndexArray[1]);
    // The rod has no human, so no human map is built.
    EXPECT_EQ(0u, rod->m_HumanSkeletonIndexCount);
    EXPECT_TRUE(rod->m_RootMotionSkeletonPose.IsNull());
    EXPECT_EQ(0.5f, rod->m_RootMotionBoneX.t.y());
    // Fetched before the destroy call, because rod must not be used after it. The id read
    // afterwards shows that the skeleton is not torn down along with the avatar that referred to
    // it.
    skeleton::Skeleton* skeleton = rod->m_AvatarSkeleton.Get();
    animation::DestroyAvatarConstant(rod, allocator);
    EXPECT_EQ(NodeID(5), skeleton->m_ID[5]);

    // With every pointer null and the root-motion bone at -1 there is nothing to index, so an
    // avatar without a skeleton still counts as valid. It is just not human.
    AvatarConstant* placeholder =
        animation::CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, trsX(), allocator);
    ASSERT_NE(nullptr, placeholder);
    EXPECT_FALSE(placeholder->isHuman());
    EXPECT_TRUE(IsAvatarConstantValid(*placeholder));
    animation::DestroyAvatarConstant(placeholder, allocator);
}
} // namespace avatar_constant_tests
