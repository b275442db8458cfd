/*
 * Checks that an avatar asset loads from a serialized record, answers queries from it, writes it
 * back unchanged, repairs or refuses bad data and notifies its users. The loading tests fill a
 * StoredAvatar, turn it into bytes with WriteValue and feed those to a TestAvatar through
 * ReadObject, so the Transfer order in StoredAvatar has to match what Avatar reads. Bad input is
 * made either by altering the record before it is written or by patching the bytes afterwards. The
 * last test covers the static HumanTrait tables, which must be initialized before they are read
 * and are released at its end.
 */
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/AnimatorController/AnimatorController.h"
#include "Runtime/BaseClasses/Messages.h"
#include "Runtime/BaseClasses/Tests/GameObjectTestSupport.h"
#include "Runtime/Director/Tests/DirectorTestSupport.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Utilities/Tests/LogCapture.h"
#include "Runtime/marionet/Tests/AvatarTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <vector>

namespace avatar_asset_tests
{
using namespace transfer_test_support;
using marionet::animation::AvatarConstant;

// The stored record, field for field.
struct StoredAvatar
{
    // The length of this name matters: the damaged-constant test finds its byte offsets by
    // counting from the start of the stream.
    core::string m_Name{"Angler"};
    avatar_test_support::AvatarOwner m_Owner;
    std::map<uint32_t, core::string> m_TOS{{avatar_test_support::NodeID(0), ""},
                                           {avatar_test_support::NodeID(26), "Hips/Spine/Rod"}};

    StoredAvatar() { m_Owner.m_Avatar = avatar_test_support::SyntheticHumanoid(m_Owner.m_Allocator); }
    AvatarConstant& Avatar() { return *m_Owner.m_Avatar; }
    static const char* GetTypeString() { return "Avatar"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Name, "m_Name");
        // Pads the stream to a four-byte boundary after the name: 4 bytes of length and 6
        // characters make 10, so 2 bytes follow.
        transfer.Align();
        m_Owner.Transfer(transfer);
        transfer.Transfer(m_TOS, "m_TOS");
    }
};

struct TestAvatar : Avatar
{
    TestAvatar() : Avatar(kMemAnimation, kCreateObjectDefault) {}
};

TEST(Avatar, AFreshAvatarHasNoConstantAndNoPaths)
{
    TestAvatar avatar;
    EXPECT_EQ(nullptr, avatar.GetAsset());
    EXPECT_FALSE(avatar.IsHuman());
    EXPECT_EQ(0u, avatar.GetAssetSize());
    EXPECT_EQ("", avatar.GetPath(avatar_test_support::NodeID(26)));
    // The check has to accept an avatar without a constant and must not create one.
    avatar.CheckConsistency();
    EXPECT_EQ(nullptr, avatar.GetAsset());
}

TEST(Avatar, ALoadedAvatarAnswersFromItsRecordAndWritesItBack)
{
    StoredAvatar stored;
    // The size travels as a plain number in the record, and GetAssetSize returns it as read rather
    // than measuring the constant.
    stored.m_Owner.m_AvatarSize = 9000;
    const std::vector<uint8_t> bytes = WriteValue(stored);
    TestAvatar loaded;
    // ReadObject must consume exactly the bytes written; a different count would mean that the two
    // layouts have drifted apart.
    EXPECT_EQ(bytes.size(), ReadObject(loaded, bytes));
    EXPECT_STREQ("Angler", loaded.GetName());
    ASSERT_NE(nullptr, loaded.GetAsset());
    EXPECT_TRUE(loaded.IsHuman());
    EXPECT_EQ(9000u, loaded.GetAssetSize());
    EXPECT_EQ(27u, loaded.GetAsset()->AvatarNodeCount());
    EXPECT_EQ("Hips/Spine/Rod", loaded.GetPath(avatar_test_support::NodeID(26)));

    TypeTree tree(kMemTypeTree);
    GenerateTree(loaded, tree);
    // Runs the round trip in native and in swapped byte order. Writing and reading must use the
    // same flags, since the bytes are interpreted according to them.
    for (uint32_t flags : {uint32_t(kNoTransferInstructionFlags), uint32_t(kSwapEndianess)})
    {
        SCOPED_TRACE(flags);
        const std::vector<uint8_t> written = WriteObject(loaded, flags);
        // One copy is read directly in the current layout, the other through the type tree; both
        // must give the same avatar.
        TestAvatar exact, tolerant;
        EXPECT_EQ(written.size(), ReadObject(exact, written, flags));
        EXPECT_EQ(written.size(), SafeReadObject(tolerant, tree, written, flags));
        for (TestAvatar* copy : {&exact, &tolerant})
        {
            ASSERT_NE(nullptr, copy->GetAsset());
            EXPECT_EQ(26u, copy->GetAsset()->m_HumanSkeletonIndexCount);
            EXPECT_EQ("Hips/Spine/Rod", copy->GetPath(avatar_test_support::NodeID(26)));
            // Writing a copy again must reproduce the bytes exactly, which also covers fields that
            // are not checked one by one.
            EXPECT_EQ(written, WriteObject(*copy, flags));
        }
    }
    const std::string text = DescribeTree(tree);
    for (const char* line : {"m_AvatarSize (unsigned int)", "m_Avatar (AvatarConstant)", "m_TOS (map)"})
        EXPECT_NE(std::string::npos, text.find(line)) << line << "\n" << text;
}

TEST(Avatar, AHumanIndexArrayOfTheWrongLengthIsRebuiltFromTheSkeletons)
{
    StoredAvatar stored;
    // Only the count is changed, from the 26 that the intact record carries.
    stored.Avatar().m_HumanSkeletonIndexCount = 18;
    TestAvatar loaded;
    ReadObject(loaded, WriteValue(stored));
    ASSERT_NE(nullptr, loaded.GetAsset());
    ASSERT_EQ(26u, loaded.GetAsset()->m_HumanSkeletonIndexCount);
    // In this synthetic humanoid each human skeleton node has the same index in the avatar
    // skeleton, so the rebuilt array is simply 0 to 25.
    for (int32_t i = 0; i < 26; ++i)
        EXPECT_EQ(i, loaded.GetAsset()->m_HumanSkeletonIndexArray[i]);
    loaded.CheckConsistency(); // nothing left to repair
    EXPECT_EQ(26u, loaded.GetAsset()->m_HumanSkeletonIndexCount);
}

TEST(Avatar, ADamagedConstantIsRefusedWithOneErrorNamingTheAvatar)
{
    struct Case
    {
        const char* name;
        // Null marks the case that patches the written bytes; the others change the record before
        // it is written.
        std::function<void(StoredAvatar&)> damage;
    } cases[] = {
        {"unequal node and id counts", nullptr},
        {"parent after its node", [](StoredAvatar& s) { s.Avatar().m_AvatarSkeleton->m_Node[2].m_ParentId = 5; }},
        {"axes id past the axes", [](StoredAvatar& s) { s.Avatar().m_Human->m_Skeleton->m_Node[4].m_AxesId = 30; }},
        {"human bone past the skeleton", [](StoredAvatar& s) { s.Avatar().m_Human->m_HumanBoneIndex[11] = 40; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        StoredAvatar stored;
        std::vector<uint8_t> bytes;
        if (c.damage == nullptr)
        {
            // The stream repeats the node count before the ids: one id fewer than nodes.
            bytes = WriteValue(stored);
            // The padded name takes 12 bytes and 4 more precede the node count, which puts it at
            // 16. After that count come 27 nodes of 8 bytes each, so the id count is at 16 + 4 +
            // 216 = 236.
            const size_t nodeCount = 16, idCount = nodeCount + 4 + 27 * 8;
            uint32_t counts[2];
            std::memcpy(&counts[0], &bytes[nodeCount], 4);
            std::memcpy(&counts[1], &bytes[idCount], 4);
            // These checks guard the offsets: if the name or the layout changes, the test stops
            // here instead of patching unrelated bytes.
            ASSERT_EQ(27u, counts[0]);
            ASSERT_EQ(27u, counts[1]);
            const uint32_t fewer = 26;
            std::memcpy(&bytes[idCount], &fewer, 4);
            // Removes the last id, bytes 344 to 347, to agree with the lowered count. The fields
            // after it then still line up, so the unequal counts are the only damage.
            bytes.erase(bytes.begin() + long(idCount + 4 + 26 * 4), bytes.begin() + long(idCount + 4 + 27 * 4));
        }
        else
        {
            c.damage(stored);
            bytes = WriteValue(stored);
        }
        LogCapture log;
        TestAvatar loaded;
        ReadObject(loaded, bytes);
        EXPECT_EQ(nullptr, loaded.GetAsset());
        EXPECT_EQ(1u, log.Count());
        EXPECT_TRUE(log.Contains("The avatar constant of 'Angler' is damaged and is not used")) << log.Count();
        EXPECT_EQ("Hips/Spine/Rod", loaded.GetPath(avatar_test_support::NodeID(26))); // the rest still loads
    }
}

int g_Notified = 0;
void CountNotification(Object*, int, MessageData&)
{
    ++g_Notified;
}

TEST(Avatar, LoadingAndCleaningUpTellTheUsersOnceEach)
{
    ASSERT_TRUE(director_test::StartEngineOnce()); // message ids and type indices
    gameobject_tests::ScopedMessageHandler handler;
    handler->RegisterMessageCallback(TypeOf<AnimatorController>(), kDidModifyAvatar, &CountNotification, nullptr);
    handler->ResolveCallbacks();
    // The counter is global because the callback is a plain function; resetting it keeps a
    // repeated run from starting at an old count.
    g_Notified = 0;
    AnimatorController* user = Object::Produce<AnimatorController>(); // typed, so that messages reach it
    UserListNode node(user);
    StoredAvatar stored;
    TestAvatar loaded;
    ReadObject(loaded, WriteValue(stored));
    // The user joins after the read, so the first notification counted comes from AwakeFromLoad
    // and the second from MainThreadCleanup.
    loaded.GetUserList().AddUser(node);
    loaded.AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_EQ(1, g_Notified);
    loaded.MainThreadCleanup();
    EXPECT_EQ(2, g_Notified);
    // The node refers to the user, so it is unlinked before the user is destroyed.
    node.Clear();
    DestroySingleObject(user);
}

TEST(Avatar, TheContentToolsHandOverABuiltConstant)
{
    TestAvatar avatar;
    // The chain is built with the avatar's own allocator because SetAsset takes it over; the test
    // never frees it.
    AvatarConstant* rod = avatar_test_support::RodChain(avatar.GetAllocator());
    EXPECT_TRUE(avatar.SetAsset(rod, 512, {{avatar_test_support::NodeID(5), "Handle/A/B/C/Tip"}}));
    EXPECT_FALSE(avatar.IsHuman());
    EXPECT_EQ(1, avatar.GetAsset()->m_RootMotionBoneIndex);
    AvatarConstant* broken = avatar_test_support::RodChain(avatar.GetAllocator());
    broken->m_RootMotionBoneIndex = 6;
    LogCapture log;
    EXPECT_FALSE(avatar.SetAsset(broken, 512, {}));
    // A refused constant also displaces the one set before: the avatar ends up with none rather
    // than keeping the first chain.
    EXPECT_EQ(nullptr, avatar.GetAsset());
}

TEST(HumanTrait, NamesTheBonesAndMusclesWithTheFingersOfBothHands)
{
    // The name and index tables are static and must be filled before the lookups below.
    HumanTrait::InitializeMuscleName();
    HumanTrait::InitializeBoneName();
    HumanTrait::InitializeMonoIndicies();
    // Each hand has 15 finger bones, 0 to 14, so index 15 is one past the last and yields only the
    // hand's prefix.
    EXPECT_EQ("Left ", HumanTrait::GetFingerName(15, true));
    // Each hand has 20 finger muscles, so 19 is the last; in the full table it is 55 + 20 + 19 =
    // 94.
    EXPECT_EQ("Right Little 3 Stretched", HumanTrait::GetFingerMuscleName(19, false));
    struct Case
    {
        const core::string* table;
        int index;
        const char* name;
    } cases[] = {{HumanTrait::m_BoneName, 0, "Hips"},
                 {HumanTrait::m_BoneName, 24, "Jaw"},
                 {HumanTrait::m_BoneName, 25, "Left Thumb Proximal"},
                 {HumanTrait::m_BoneName, 54, "Right Little Distal"},
                 {HumanTrait::m_MuscleName, 0, "Spine Front-Back"},
                 {HumanTrait::m_MuscleName, 55, "Left Thumb 1 Stretched"},
                 {HumanTrait::m_MuscleName, 56, "Left Thumb Spread"},
                 {HumanTrait::m_MuscleName, 94, "Right Little 3 Stretched"},
                 {HumanTrait::m_MonoBoneName, 9, "Neck"},
                 {HumanTrait::m_MonoBoneName, 54, "UpperChest"}};
    for (const Case& c : cases)
        EXPECT_EQ(c.name, c.table[c.index]) << c.index;
    // The Mono order moves UpperChest from 9 to the end at 54. Bones before it keep their index
    // and those after it drop by one, so 10 becomes 9 and the reverse table maps 9 back to 10.
    EXPECT_EQ(54, HumanTrait::m_BoneIndexToMono[9]);
    EXPECT_EQ(8, HumanTrait::m_BoneIndexToMono[8]);
    EXPECT_EQ(9, HumanTrait::m_BoneIndexToMono[10]);
    EXPECT_EQ(10, HumanTrait::m_BoneIndexFromMono[9]);
    HumanTrait::CleanupClass();
    EXPECT_EQ(nullptr, HumanTrait::m_BoneName);
}
} // namespace avatar_asset_tests
