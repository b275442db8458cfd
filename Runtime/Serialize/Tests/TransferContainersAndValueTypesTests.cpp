/*
 * Sends standard containers and small value types through the serialization transfers and compares
 * what comes back, the type tree they generate, the upgrade of an old mask and the references
 * collected from objects. A struct lists its fields once in a templated Transfer, which then
 * serves tree generation, writing and reading alike. GenerateTree describes the layout that
 * WriteValue stores. ReadValue given that tree matches the stored fields against it, and without a
 * tree it expects exactly the current layout.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Type.h"
#include "Runtime/Serialize/CollectPPtrs.h"
#include "Runtime/Serialize/GenerateTypeTreeTransfer.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/SafeBinaryRead.h"
#include "Runtime/Serialize/SerializeValueTypes.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Transform/Transform.h"

namespace transfer_containers_tests
{
using transfer_test_support::DescribeTree;
using transfer_test_support::ExpectRoundTripInBothByteOrders;
using transfer_test_support::GenerateTree;
using transfer_test_support::ReadValue;
using transfer_test_support::TreeText;
using transfer_test_support::WriteValue;

struct StandardContainers
{
    DECLARE_SERIALIZE(StandardContainers)
    std::vector<int16_t> shorts;
    std::map<int32_t, core::string> names;
    // Shows up in the tree with the type name "map", just like the std::map above; repeated keys
    // need no layout of their own.
    std::multimap<core::string, int32_t> repeated;
    std::set<int32_t> ids;
    std::pair<float, int32_t> pair{0.0f, 0};
    // Stored as a 4-byte value whatever the pointer size, and resolved to the same Type pointer on
    // reading.
    const Orrery::Type* type = nullptr;
    Vector2f anchor;
    ColorRGBAf color;
    BitField mask;
    StreamingInfo streaming;
};
// The order of these calls is the order of the nodes in GeneratedLayout and of the stored bytes. A
// new field also needs a value in MakeContainers, a check in ExpectEqual and its lines in the
// expected tree.
template <class TransferFunction> void StandardContainers::Transfer(TransferFunction& transfer)
{
    TRANSFER(shorts);
    TRANSFER(names);
    TRANSFER(repeated);
    TRANSFER(ids);
    TRANSFER(pair);
    TRANSFER(type);
    TRANSFER(anchor);
    TRANSFER(color);
    TRANSFER(mask);
    // With a null image pointer there is just the StreamingInfo to transfer, and the tree shows
    // its offset, size and path under the name given here, not the member's name.
    transfer.TransferResourceImage(kStreamingResourceImage, "m_StreamData", streaming, nullptr, 0, 1, nullptr);
}

StandardContainers MakeContainers()
{
    StandardContainers v;
    // Three shorts take 6 bytes, so names can be found only if writer and reader agree on the
    // padding after the array. 30000 is 0x7530, whose two bytes differ, so a missed byte swap
    // changes the value.
    v.shorts = {-3, 7, 30000};
    v.names[5] = "five";
    v.names[-2] = "minus two";
    v.repeated.emplace(core::string("a"), 1);
    // A multimap keeps equal keys in insertion order and compares them in that order, so reading
    // must restore 1 before 2 under "a".
    v.repeated.emplace(core::string("a"), 2);
    v.repeated.emplace(core::string("b"), 3);
    v.ids = {9, 4, 100};
    v.pair = {0.25f, -8};
    v.type = TypeOf<Transform>();
    v.anchor = Vector2f(0.5f, 1.0f);
    v.color = ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f);
    // Bit 5 is set on purpose. The tree stores this mask as version 2, so the version 1 upgrade
    // must leave it alone; applied by mistake, it would give 0xFFFF0021.
    v.mask.m_Bits = 0x80000021u;
    v.streaming.offset = 16;
    v.streaming.size = 4096;
    v.streaming.path = "level0.resS";
    return v;
}

// Floats are compared exactly, because a round trip moves their bits and does no arithmetic on
// them.
void ExpectEqual(const StandardContainers& a, const StandardContainers& b)
{
    EXPECT_EQ(a.shorts, b.shorts);
    EXPECT_EQ(a.names, b.names);
    EXPECT_EQ(a.repeated, b.repeated);
    EXPECT_EQ(a.ids, b.ids);
    EXPECT_EQ(a.pair, b.pair);
    EXPECT_EQ(a.type, b.type);
    EXPECT_EQ(a.anchor.x, b.anchor.x);
    EXPECT_EQ(a.anchor.y, b.anchor.y);
    EXPECT_EQ(a.color.a, b.color.a);
    EXPECT_EQ(a.mask.m_Bits, b.mask.m_Bits);
    EXPECT_EQ(a.streaming.offset, b.streaming.offset);
    EXPECT_EQ(a.streaming.size, b.streaming.size);
    EXPECT_STREQ(a.streaming.path.c_str(), b.streaming.path.c_str());
}

TEST(TransferContainers, RoundTripExactlyAndTolerantly_InBothByteOrders)
{
    SafeBinaryRead::InitializeStdConverters();
    StandardContainers original = MakeContainers();
    TypeTree tree(kMemTypeTree);
    // The tree comes from the same type that is read back, so the tolerant read meets no differing
    // field here; VersionOneBitFieldWithBit5_GetsTheHighBits covers that case.
    GenerateTree(original, tree);
    ExpectRoundTripInBothByteOrders(original, tree, ExpectEqual);
}

// A line holds name, type, byte size, flags, an array mark and version. Size -1 means the size
// varies with the content: pair is fixed at 4 + 4 = 8, while the pairs inside names contain a
// string and get -1. The set is not aligned, so ids stays at 0x0, whereas the Array of shorts has
// 0x4000 and its ancestors 0x8000.
TEST(TransferContainers, GeneratedLayout)
{
    StandardContainers value = MakeContainers();
    TypeTree tree(kMemTypeTree);
    GenerateTree(value, tree);
    // Children inherit the flags their parent had when they were added; Align marks
    // the node before it later, and 0x8000 climbs to every ancestor.
    EXPECT_EQ("Base (StandardContainers) -1 0x8000 v1\n"
              "  shorts (vector) -1 0x8000 v1\n"
              "    Array (Array) -1 0x4000 array v1\n"
              "      size (int) 4 0x0 v1\n"
              "      data (SInt16) 2 0x0 v1\n"
              "  names (map) -1 0x8000 v1\n"
              "    Array (Array) -1 0x8000 array v1\n"
              "      size (int) 4 0x0 v1\n"
              "      data (pair) -1 0x8000 v1\n"
              "        first (int) 4 0x0 v1\n"
              "        second (string) -1 0x8000 v1\n"
              "          Array (Array) -1 0x4001 array v1\n"
              "            size (int) 4 0x1 v1\n"
              "            data (char) 1 0x1 v1\n"
              "  repeated (map) -1 0x8000 v1\n"
              "    Array (Array) -1 0x8000 array v1\n"
              "      size (int) 4 0x0 v1\n"
              "      data (pair) -1 0x8000 v1\n"
              "        first (string) -1 0x8000 v1\n"
              "          Array (Array) -1 0x4001 array v1\n"
              "            size (int) 4 0x1 v1\n"
              "            data (char) 1 0x1 v1\n"
              "        second (int) 4 0x0 v1\n"
              "  ids (set) -1 0x0 v1\n"
              "    Array (Array) -1 0x0 array v1\n"
              "      size (int) 4 0x0 v1\n"
              "      data (int) 4 0x0 v1\n"
              "  pair (pair) 8 0x0 v1\n"
              "    first (float) 4 0x0 v1\n"
              "    second (int) 4 0x0 v1\n"
              "  type (Type*) 4 0x0 v1\n"
              "  anchor (Vector2f) 8 0x200000 v1\n"
              "    x (float) 4 0x200000 v1\n"
              "    y (float) 4 0x200000 v1\n"
              "  color (ColorRGBA) 16 0x200000 v1\n"
              "    r (float) 4 0x200000 v1\n"
              "    g (float) 4 0x200000 v1\n"
              "    b (float) 4 0x200000 v1\n"
              "    a (float) 4 0x200000 v1\n"
              "  mask (BitField) 4 0x0 v2\n"
              "    m_Bits (unsigned int) 4 0x0 v1\n"
              "  m_StreamData (StreamingInfo) -1 0x8000 v1\n"
              "    offset (unsigned int) 4 0x0 v1\n"
              "    size (unsigned int) 4 0x0 v1\n"
              "    path (string) -1 0x8000 v1\n"
              "      Array (Array) -1 0x4001 array v1\n"
              "        size (int) 4 0x1 v1\n"
              "        data (char) 1 0x1 v1\n",
              DescribeTree(tree, TreeText::kMetaFlagsAndArrays));
}

// A version-1 mask, as older files store it.
struct OldMask
{
    // Shares the current type's name, so the reader takes the stored node for a BitField. With no
    // SetVersion call the node keeps version 1, and that number is what asks for the upgrade.
    static const char* GetTypeString() { return "BitField"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { transfer.Transfer(bits, "m_Bits"); }
    uint32_t bits = 0;
};
struct MaskHolder
{
    static const char* GetTypeString() { return "MaskHolder"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { transfer.Transfer(mask, "mask"); }
    BitField mask;
};
struct OldMaskHolder
{
    // Type and field names equal those of MaskHolder, so a tolerant read finds the old mask under
    // "mask".
    static const char* GetTypeString() { return "MaskHolder"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { transfer.Transfer(mask, "mask"); }
    OldMask mask;
};

// An old mask with bit 5 (0x20) set gains the upper 16 bits: 0x21 becomes 0xFFFF0021. 0x01 lacks
// that bit and stays 0x01.
TEST(TransferValueTypes, VersionOneBitFieldWithBit5_GetsTheHighBits)
{
    for (uint32_t bits : {0x21u, 0x01u})
    {
        OldMaskHolder stored;
        stored.mask.bits = bits;
        TypeTree tree(kMemTypeTree);
        GenerateTree(stored, tree);
        MaskHolder read;
        // The tree must be the one generated from the old holder, since the reader learns the
        // stored version from it and not from the bytes.
        ReadValue(WriteValue(stored, 0), read, 0, &tree);
        EXPECT_EQ(bits & 0x20u ? (bits | 0xFFFF0000u) : bits, read.mask.m_Bits);
    }
    // The exact-layout read is always current: the bits stay as stored.
    MaskHolder current;
    current.mask.m_Bits = 0x21u;
    MaskHolder exact;
    ReadValue(WriteValue(current, 0), exact, 0);
    EXPECT_EQ(0x21u, exact.mask.m_Bits);
}

TEST(TransferCollectPPtrs, FollowsStrongReferencesOnly_EachObjectOnce)
{
    core::string error;
    GameObject* root = Object::Produce<GameObject>();
    GameObject* child = Object::Produce<GameObject>();
    // Both objects need a transform first, because the hierarchy links transforms and not game
    // objects.
    ASSERT_NE(nullptr, AddComponentUnchecked(*root, TypeOf<Transform>(), nullptr, nullptr, &error));
    ASSERT_NE(nullptr, AddComponentUnchecked(*child, TypeOf<Transform>(), nullptr, nullptr, &error));
    Transform* rootTransform = root->QueryComponent<Transform>();
    Transform* childTransform = child->QueryComponent<Transform>();
    ASSERT_TRUE(childTransform->SetParent(rootTransform));

    // Game object <-> component and parent -> child are strong; child -> father is not.
    CollectedInstanceIDs fromRoot;
    // The walk goes from root to its transform, on to the child transform and from there to the
    // child. A component also refers back to its game object, so the walk comes upon objects it
    // already has and must not enter them again.
    CollectPPtrs(*root, fromRoot);
    EXPECT_EQ((CollectedInstanceIDs{root->GetInstanceID(), rootTransform->GetInstanceID(), child->GetInstanceID(),
                                    childTransform->GetInstanceID()}),
              fromRoot);

    CollectedInstanceIDs fromChild;
    // Reaches the child's game object but not the father. If the father were followed, all four
    // ids from the first walk would turn up here.
    CollectPPtrs(*childTransform, fromChild);
    EXPECT_EQ((CollectedInstanceIDs{child->GetInstanceID(), childTransform->GetInstanceID()}), fromChild);

    DestroyObjectHighLevel(root);
}
} // namespace transfer_containers_tests
