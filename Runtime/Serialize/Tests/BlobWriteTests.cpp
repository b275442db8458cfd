/*
 * Exercises BlobWrite by transferring small structures into a byte blob and checking both the raw
 * bytes and the structure read back in place. The structures list their fields through Transfer,
 * and pointer targets are written behind the structure that refers to them. Each pointer stores
 * the distance from its own location to its target, so a blob can be cast to its root type and
 * followed wherever it lies. Further tests cover byte swapping, 32-bit targets, size calculation,
 * deep copies and the sharing of identical blocks.
 */
#include "Runtime/Serialize/BlobWrite.h"

#include "Runtime/BaseClasses/ObjectTransfer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace blob_write_tests
{
// With 8-byte pointers this takes 16 bytes: the count at 0, four bytes of padding, and the pointer
// at 8.
struct CountedValues
{
    uint32_t m_Count = 0;
    OffsetPtr<uint32_t> m_Values;

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Count, "m_Count");
        // The pointer carries no length, so the wrapper pairs it with m_Count; the two must agree
        // before a transfer starts.
        OffsetPtrArrayTransfer<uint32_t> values(m_Values, m_Count);
        transfer.Transfer(values, "m_Values");
    }
};

struct alignas(16) Float4
{
    float x, y, z, w;
};

// The vector fills the first 16 bytes and the id the next 4; the alignment rounds the size up to
// 32.
struct alignas(16) Leaf
{
    Float4 m_Vector;
    uint32_t m_Id = 0;

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Vector, "m_Vector");
        transfer.Transfer(m_Id, "m_Id");
    }
};

// Mixes single pointers with a counted array of pointers. The fields end at byte 40 and the
// alignment rounds the size up to 48.
struct alignas(16) Node
{
    uint32_t m_Tag = 0;
    OffsetPtr<Leaf> m_First;
    OffsetPtr<Leaf> m_Second;
    uint32_t m_LeafCount = 0;
    OffsetPtr<OffsetPtr<Leaf>> m_Leaves;

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Tag, "m_Tag");
        transfer.Transfer(m_First, "m_First");
        transfer.Transfer(m_Second, "m_Second");
        transfer.Transfer(m_LeafCount, "m_LeafCount");
        // The array elements are pointers themselves, so this adds a second level: a block of
        // pointers whose entries lead to leaves.
        OffsetPtrArrayTransfer<OffsetPtr<Leaf>> leaves(m_Leaves, m_LeafCount);
        transfer.Transfer(leaves, "m_Leaves");
    }
};

// Two levels of sharing: identical nodes that point at identical leaves.
struct alignas(16) Pair
{
    OffsetPtr<Node> m_A;
    OffsetPtr<Node> m_B;

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_A, "m_A");
        transfer.Transfer(m_B, "m_B");
    }
};

// Copies the bytes out instead of casting, so the offset needs no alignment for T. Nothing checks
// the range: offset + sizeof(T) must stay within the blob, which is why tests assert the blob size
// first.
template <class T> T ReadAt(const BlobWrite::container_type& blob, size_t offset)
{
    T value;
    std::memcpy(&value, blob.data() + offset, sizeof(T));
    return value;
}

// The id goes into both the vector and m_Id, so leaves made with the same id have equal fields and
// leaves with different ids differ in two places.
Leaf MakeLeaf(uint32_t id)
{
    Leaf leaf;
    leaf.m_Vector = Float4{1.0f, 2.0f, 3.0f, float(id)};
    leaf.m_Id = id;
    return leaf;
}
} // namespace blob_write_tests

// Float4 has no Transfer method; this trait marks it as a 16-byte vector instead. The
// specialization must stand before the first use that would instantiate the template for Float4,
// hence its place ahead of the tests.
template <> struct IsBlobVector16<blob_write_tests::Float4> : std::true_type
{
};

namespace blob_write_tests
{
TEST(BlobWrite, CountedArrayForRunningPlayerHasDocumentedLayout)
{
    uint32_t values[3] = {7, 8, 9};
    CountedValues root;
    root.m_Count = 3;
    root.m_Values.Reset(values);

    BlobWrite::container_type blob(kMemDynamicArray);
    BlobWrite writer(blob, 0, kBuildNoTargetPlatform);
    writer.Transfer(root, "Base");

    // 16 bytes of root plus 3 * 4 bytes of elements.
    ASSERT_EQ(28u, blob.size());
    EXPECT_EQ(0u, writer.GetContextDepth());
    EXPECT_EQ(3u, ReadAt<uint32_t>(blob, 0));
    EXPECT_EQ(0u, ReadAt<uint32_t>(blob, 4)); // alignment padding
    EXPECT_EQ(8, ReadAt<int64_t>(blob, 8));   // element start 16 - pointer location 8
    EXPECT_EQ(7u, ReadAt<uint32_t>(blob, 16));
    EXPECT_EQ(8u, ReadAt<uint32_t>(blob, 20));
    EXPECT_EQ(9u, ReadAt<uint32_t>(blob, 24));

    // The blob is the structure: its pointer resolves inside the blob.
    const CountedValues* view = reinterpret_cast<const CountedValues*>(blob.data());
    // The pointer at byte 8 holds 8, so the array starts at byte 16 and element 2 is read from
    // byte 24.
    EXPECT_EQ(9u, view->m_Values[2]);
}

TEST(BlobWrite, EmptyArrayIsNullPointerAndOpensNoBlock)
{
    uint32_t stray = 5;
    CountedValues root;
    root.m_Count = 0;
    root.m_Values.Reset(&stray); // a count of 0 wins over a dangling source pointer

    BlobWrite::container_type blob(kMemDynamicArray);
    BlobWrite writer(blob, 0, kBuildNoTargetPlatform);
    writer.Transfer(root, "Base");

    // Only the root's 16 bytes are written, and the null pointer is stored as a zero offset.
    ASSERT_EQ(16u, blob.size());
    EXPECT_EQ(0, ReadAt<int64_t>(blob, 8));
}

TEST(BlobWrite, SwapFlagSwapsValuesAndPointers)
{
    uint32_t values[1] = {0x01020304};
    CountedValues root;
    root.m_Count = 1;
    root.m_Values.Reset(values);

    BlobWrite::container_type blob(kMemDynamicArray);
    BlobWrite writer(blob, kSwapEndianess, kBuildNoTargetPlatform);
    writer.Transfer(root, "Base");

    ASSERT_EQ(20u, blob.size());
    // Expected bytes are spelled out from most to least significant, the reverse of a
    // little-endian host's order. The pointer's value is still 8, the distance from byte 8 to the
    // element at byte 16, but all eight of its bytes are reversed.
    const uint8_t count[4] = {0, 0, 0, 1};
    const uint8_t pointer[8] = {0, 0, 0, 0, 0, 0, 0, 8};
    const uint8_t element[4] = {1, 2, 3, 4};
    EXPECT_EQ(0, std::memcmp(blob.data(), count, 4));
    EXPECT_EQ(0, std::memcmp(blob.data() + 8, pointer, 8));
    EXPECT_EQ(0, std::memcmp(blob.data() + 16, element, 4));
}

TEST(BlobWrite, ThirtyTwoBitTargetWritesFourBytePointersInEightByteSlots)
{
    uint32_t values[2] = {1, 2};
    CountedValues root;
    root.m_Count = 2;
    root.m_Values.Reset(values);

    BlobWrite::container_type blob(kMemDynamicArray);
    BlobWrite writer(blob, 0, kBuildTargetIOS);
    EXPECT_FALSE(writer.Uses64BitOffsetPtr());
    writer.Transfer(root, "Base");

    // The slot stays 8 bytes wide, so the elements still start at 16 and the blob ends at 16 + 2 *
    // 4 = 24. The offset fills the lower half of the slot and the upper half is zero.
    ASSERT_EQ(24u, blob.size());
    EXPECT_EQ(8, ReadAt<int32_t>(blob, 8));
    EXPECT_EQ(0, ReadAt<int32_t>(blob, 12));
    EXPECT_EQ(1u, ReadAt<uint32_t>(blob, 16));
}

TEST(BlobWrite, BlobSizeMatchesStructureLayout)
{
    Leaf leaf;
    Node node;
    Pair pair;
    CountedValues counted;
    // Reading a blob through a cast works only if the writer's layout equals the compiler's, tail
    // padding included; Node, for example, must come to 48 and not 40.
    EXPECT_EQ(sizeof(Leaf), BlobSize::CalculateSize(leaf, true));
    EXPECT_EQ(sizeof(Node), BlobSize::CalculateSize(node, true));
    EXPECT_EQ(sizeof(Pair), BlobSize::CalculateSize(pair, true));
    EXPECT_EQ(sizeof(CountedValues), BlobSize::CalculateSize(counted, true));
}

// The copy is read in place through its own pointers, wherever it was allocated.
TEST(BlobWrite, CopyBlobDeepCopiesGraphIntoOneBlock)
{
    Leaf first = MakeLeaf(1), second = MakeLeaf(2), third = MakeLeaf(3);
    // Offsets are relative to the pointer's own address, so each entry is set in place in the
    // array. The first leaf is reached twice, through m_First and through entry 1.
    OffsetPtr<Leaf> leafPointers[2];
    leafPointers[0].Reset(&third);
    leafPointers[1].Reset(&first);
    Node node;
    node.m_Tag = 42;
    node.m_First.Reset(&first);
    node.m_Second.Reset(&second);
    node.m_LeafCount = 2;
    node.m_Leaves.Reset(leafPointers);

    size_t size = 0;
    Node* copy = CopyBlob(node, kMemTempAlloc, size);
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(copy) % 16);
    // The size covers the leaves and the pointer array as well as the root.
    EXPECT_GT(size, sizeof(Node));
    EXPECT_EQ(42u, copy->m_Tag);
    EXPECT_EQ(1u, copy->m_First->m_Id);
    EXPECT_EQ(2u, copy->m_Second->m_Id);
    EXPECT_EQ(2.0f, copy->m_Second->m_Vector.w);
    EXPECT_EQ(3u, copy->m_Leaves[0]->m_Id);
    EXPECT_EQ(1u, copy->m_Leaves[1]->m_Id);
    // Every target lies inside the copy.
    const uint8_t* begin = reinterpret_cast<const uint8_t*>(copy);
    const uint8_t* target = reinterpret_cast<const uint8_t*>(copy->m_Leaves[1].Get());
    EXPECT_TRUE(target >= begin && target + sizeof(Leaf) <= begin + size);
    // The caller owns the copy. One free releases the whole graph, because the targets are part of
    // the same allocation.
    ORRERY_FREE(kMemTempAlloc, copy);
}

TEST(BlobWrite, ReduceCopySharesIdenticalBlocks)
{
    // The first two leaves are separate objects with equal content, so sharing them has to rest on
    // their bytes and not on their addresses.
    Leaf a = MakeLeaf(5), b = MakeLeaf(5), other = MakeLeaf(6);
    Node node;
    node.m_First.Reset(&a);
    node.m_Second.Reset(&b);

    BlobWrite::container_type plain(kMemDynamicArray), reduced(kMemDynamicArray);
    BlobWrite plainWriter(plain, 0, kBuildNoTargetPlatform);
    plainWriter.Transfer(node, "Base");
    BlobWrite reduceWriter(reduced, 0, kBuildNoTargetPlatform);
    reduceWriter.SetReduceCopy(true);
    reduceWriter.Transfer(node, "Base");

    // Exactly one 32-byte leaf is saved.
    ASSERT_EQ(plain.size() - sizeof(Leaf), reduced.size());
    const Node* view = reinterpret_cast<const Node*>(reduced.data());
    EXPECT_EQ(view->m_First.Get(), view->m_Second.Get());
    EXPECT_EQ(5u, view->m_Second->m_Id);

    // Different bytes stay apart.
    node.m_Second.Reset(&other);
    BlobWrite::container_type distinct(kMemDynamicArray);
    BlobWrite distinctWriter(distinct, 0, kBuildNoTargetPlatform);
    distinctWriter.SetReduceCopy(true);
    distinctWriter.Transfer(node, "Base");
    const Node* distinctView = reinterpret_cast<const Node*>(distinct.data());
    EXPECT_NE(distinctView->m_First.Get(), distinctView->m_Second.Get());
    EXPECT_EQ(6u, distinctView->m_Second->m_Id);
}

// Nested sharing redirects inner pointers backwards; every pointer must still
// resolve to the right values afterwards.
TEST(BlobWrite, ReduceCopyOfNestedGraphKeepsEveryPointerValid)
{
    // Leaves 0 and 2 match, as do 1 and 3. The two nodes therefore describe the same content
    // through different source objects.
    Leaf leaves[4] = {MakeLeaf(1), MakeLeaf(2), MakeLeaf(1), MakeLeaf(2)};
    Node nodeA, nodeB;
    nodeA.m_Tag = nodeB.m_Tag = 9;
    nodeA.m_First.Reset(&leaves[0]);
    nodeA.m_Second.Reset(&leaves[1]);
    nodeB.m_First.Reset(&leaves[2]);
    nodeB.m_Second.Reset(&leaves[3]);
    Pair pair;
    pair.m_A.Reset(&nodeA);
    pair.m_B.Reset(&nodeB);

    BlobWrite::container_type blob(kMemDynamicArray);
    BlobWrite writer(blob, 0, kBuildNoTargetPlatform);
    writer.SetReduceCopy(true);
    writer.Transfer(pair, "Base");

    const Pair* view = reinterpret_cast<const Pair*>(blob.data());
    const uint8_t* begin = blob.data();
    for (const Node* node : {view->m_A.Get(), view->m_B.Get()})
    {
        // Checked with ASSERT so that a wrongly redirected pointer ends the test before the node
        // is dereferenced.
        ASSERT_TRUE(reinterpret_cast<const uint8_t*>(node) >= begin &&
                    reinterpret_cast<const uint8_t*>(node) + sizeof(Node) <= begin + blob.size());
        EXPECT_EQ(9u, node->m_Tag);
        EXPECT_EQ(1u, node->m_First->m_Id);
        EXPECT_EQ(2u, node->m_Second->m_Id);
    }
    // The leaves are shared; the second node, whose pointers were redirected, is kept.
    EXPECT_EQ(sizeof(Pair) + 2 * sizeof(Node) + 2 * sizeof(Leaf), blob.size());
}
} // namespace blob_write_tests
