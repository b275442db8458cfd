/*
 * Round-trips small constants through bytes and checks what comes back, reading either exactly or
 * tolerantly through a type tree of the stored layout. BuildSample fills a TestOwner from the
 * owner's own chained allocator, support helpers turn it into bytes, a tree or a fresh owner, and
 * ExpectSameConstant compares the two. A constant points into its owner's allocator, so the owners
 * have to outlive the comparison. Later tests alter the sample, its bytes or the stored types to
 * reach empty, damaged, null and mismatched input.
 */
#include "Runtime/marionet/BlobTransfer.h"
#include "Runtime/marionet/math/SimdSerialize.h"
#include "Runtime/Serialize/BlobWrite.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using marionet::memory::ChainedAllocator;
using namespace transfer_test_support;

struct TestLeaf
{
    uint32_t m_Id = 0;
    float m_Weight = 0.0f;

    static const char* GetTypeString() { return "TestLeaf"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Id, "m_Id");
        transfer.Transfer(m_Weight, "m_Weight");
    }
};

// Gathers the shapes under test: counted arrays of plain values, vectors, pointers and bools, a
// lone pointer and a fixed array. A count and its pointer must agree, because the count decides
// how many elements are written.
struct TestConstant
{
    uint32_t m_ValueCount = 0;
    OffsetPtr<float> m_Values;
    uint32_t m_PositionCount = 0;
    OffsetPtr<math::float3> m_Positions;
    uint32_t m_LeafCount = 0;
    OffsetPtr<OffsetPtr<TestLeaf>> m_Leaves;
    OffsetPtr<TestLeaf> m_Single;
    float m_Muscles[20] = {};
    uint32_t m_FlagCount = 0;
    OffsetPtr<bool> m_Flags;

    static const char* GetTypeString() { return "TestConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // m_ValueCount has to stay the first thing transferred: the damage test patches it at byte
        // 4, straight after the owner's four-byte size.
        TransferOffsetPtr(m_Values, "m_Values", m_ValueCount, transfer);
        TransferOffsetPtr(m_Positions, "m_Positions", m_PositionCount, transfer);
        TransferOffsetPtr(m_Leaves, "m_Leaves", m_LeafCount, transfer);
        transfer.Transfer(m_Single, "m_Single");
        StaticArrayTransfer<float, 20> muscles(m_Muscles);
        transfer.Transfer(muscles, "m_Muscles");
        TransferOffsetPtr(m_Flags, "m_Flags", m_FlagCount, transfer);
        transfer.Align();
    }
};

// An owner as the asset classes hold one: size, root and allocator.
struct TestOwner
{
    ChainedAllocator m_Allocator{4096, kMemAnimation};
    TestConstant* m_Constant = nullptr;
    uint32_t m_ConstantSize = 0;

    static const char* GetTypeString() { return "TestOwner"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // Only transfers that have SetUserData get the allocator; for others the branch is
        // discarded at compile time and the template still builds. It must come before the
        // constant, since reading allocates from it.
        if constexpr (requires { transfer.SetUserData(nullptr); })
            transfer.SetUserData(&m_Allocator);
        TransferBlobSerialize(m_Constant, "m_Constant", m_ConstantSize, "m_ConstantSize", transfer);
    }
};

// Fills owner with a constant built through the allocator.
void BuildSample(TestOwner& owner)
{
    ChainedAllocator& allocator = owner.m_Allocator;
    TestConstant* constant = marionet::memory::New<TestConstant>(allocator);
    constant->m_ValueCount = 3;
    float* values = marionet::memory::AllocateArray<float>(allocator, 3);
    values[0] = 1.5f;
    values[1] = -2.0f;
    values[2] = 8.25f;
    constant->m_Values.Reset(values);
    constant->m_PositionCount = 2;
    math::float3* positions = marionet::memory::AllocateArray<math::float3>(allocator, 2);
    positions[0] = math::float3(1, 2, 3);
    positions[1] = math::float3(4, 5, 6);
    constant->m_Positions.Reset(positions);
    constant->m_LeafCount = 2;
    OffsetPtr<TestLeaf>* leaves = marionet::memory::AllocateArray<OffsetPtr<TestLeaf>>(allocator, 2);
    for (uint32_t i = 0; i < 2; ++i)
    {
        TestLeaf* leaf = marionet::memory::New<TestLeaf>(allocator);
        leaf->m_Id = 10 + i;
        // Ids become 10 and 11, weights 0.25 and 0.5. Like the other sample values they have exact
        // float forms, so the comparisons can use EXPECT_EQ.
        leaf->m_Weight = 0.25f * float(i + 1);
        leaves[i].Reset(leaf);
    }
    constant->m_Leaves.Reset(leaves);
    TestLeaf* single = marionet::memory::New<TestLeaf>(allocator);
    single->m_Id = 99;
    constant->m_Single.Reset(single);
    for (int i = 0; i < 20; ++i)
        constant->m_Muscles[i] = float(i);
    constant->m_FlagCount = 3;
    bool* flags = marionet::memory::AllocateArray<bool>(allocator, 3);
    flags[1] = true;
    constant->m_Flags.Reset(flags);
    owner.m_Constant = constant;
    owner.m_ConstantSize = 0;
}

// Checks each count before its elements, so a wrong count stops the helper before it indexes past
// an array. A failed ASSERT returns from this function only, and the calling test carries on.
void ExpectSameConstant(const TestConstant& a, const TestConstant& b)
{
    ASSERT_EQ(a.m_ValueCount, b.m_ValueCount);
    for (uint32_t i = 0; i < a.m_ValueCount; ++i)
        EXPECT_EQ(a.m_Values[i], b.m_Values[i]);
    ASSERT_EQ(a.m_PositionCount, b.m_PositionCount);
    // Compares four lanes though the stream carries three, which works because a read sets the
    // fourth to zero and the sample's is zero too.
    for (uint32_t i = 0; i < a.m_PositionCount; ++i)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(a.m_Positions[i][c], b.m_Positions[i][c]);
    ASSERT_EQ(a.m_LeafCount, b.m_LeafCount);
    for (uint32_t i = 0; i < a.m_LeafCount; ++i)
    {
        EXPECT_EQ(a.m_Leaves[i]->m_Id, b.m_Leaves[i]->m_Id);
        EXPECT_EQ(a.m_Leaves[i]->m_Weight, b.m_Leaves[i]->m_Weight);
    }
    ASSERT_FALSE(b.m_Single.IsNull());
    EXPECT_EQ(a.m_Single->m_Id, b.m_Single->m_Id);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(a.m_Muscles[i], b.m_Muscles[i]);
    ASSERT_EQ(a.m_FlagCount, b.m_FlagCount);
    for (uint32_t i = 0; i < a.m_FlagCount; ++i)
        EXPECT_EQ(a.m_Flags[i], b.m_Flags[i]);
}

// Runs the sample through four reads: exact and tolerant, each in native and swapped byte order.
// One tree serves both orders because it describes types and names, not stored bytes.
TEST(MarionetBlobTransfer, RoundTripsThroughEveryReadingKindInBothByteOrders)
{
    TestOwner original;
    BuildSample(original);
    TypeTree tree(kMemTypeTree);
    GenerateTree(original, tree);
    for (uint32_t flags : {uint32_t(kNoTransferInstructionFlags), uint32_t(kSwapEndianess)})
    {
        SCOPED_TRACE(flags);
        const std::vector<uint8_t> bytes = WriteValue(original, flags);
        TestOwner exact;
        // ReadValue returns the bytes consumed, so equality shows that the read ended exactly at
        // the end of the record.
        EXPECT_EQ(bytes.size(), ReadValue(bytes, exact, flags));
        ASSERT_NE(nullptr, exact.m_Constant);
        ExpectSameConstant(*original.m_Constant, *exact.m_Constant);
        // Writing the copy again catches what ExpectSameConstant skips, such as the stored size
        // and the weight of m_Single.
        EXPECT_EQ(bytes, WriteValue(exact, flags));

        TestOwner tolerant;
        EXPECT_EQ(bytes.size(), ReadValue(bytes, tolerant, flags, &tree));
        ASSERT_NE(nullptr, tolerant.m_Constant);
        ExpectSameConstant(*original.m_Constant, *tolerant.m_Constant);
    }
}

TEST(MarionetBlobTransfer, Float3ElementsTakeTwelveBytesAndReadBackWithAZeroFourthLane)
{
    TestOwner original;
    BuildSample(original);
    original.m_Constant->m_Positions[0] = math::float3(1, 2, 3);
    const std::vector<uint8_t> withTwo = WriteValue(original);
    // Only the count drops; the second element stays in memory but is no longer written. The count
    // field keeps its width, so the difference is one element: three floats of four bytes, 12.
    original.m_Constant->m_PositionCount = 1;
    const std::vector<uint8_t> withOne = WriteValue(original);
    EXPECT_EQ(12u, withTwo.size() - withOne.size());

    TestOwner copy;
    ReadValue(withTwo, copy);
    ASSERT_NE(nullptr, copy.m_Constant);
    EXPECT_EQ(0.0f, copy.m_Constant->m_Positions[0].w());
    EXPECT_EQ(0.0f, copy.m_Constant->m_Positions[1].w());
}

TEST(MarionetBlobTransfer, EmptyArraysReadAsNullPointers)
{
    TestOwner original;
    BuildSample(original);
    // The pointers still lead to their old elements here, so the null results below show that the
    // count alone decides what is written and that zero reads back as null.
    original.m_Constant->m_ValueCount = 0;
    original.m_Constant->m_LeafCount = 0;
    TypeTree tree(kMemTypeTree);
    GenerateTree(original, tree);
    const std::vector<uint8_t> bytes = WriteValue(original);
    TestOwner exact, tolerant;
    ReadValue(bytes, exact);
    ReadValue(bytes, tolerant, 0, &tree);
    for (TestOwner* owner : {&exact, &tolerant})
    {
        ASSERT_NE(nullptr, owner->m_Constant);
        EXPECT_EQ(0u, owner->m_Constant->m_ValueCount);
        EXPECT_TRUE(owner->m_Constant->m_Values.IsNull());
        EXPECT_TRUE(owner->m_Constant->m_Leaves.IsNull());
    }
}

// Shows how the stored size steers allocation: a read with a generous size yields the bytes
// needed, one with exactly that size must fill a single block completely, and one with size zero
// starts from the allocator's ordinary 4096-byte block.
TEST(MarionetBlobTransfer, ExactStoredSizeLandsInOneBlockAndSizeZeroChainsIdentically)
{
    TestOwner original;
    BuildSample(original);
    // Measure the bytes a read takes with a generous size, then store exactly that.
    original.m_ConstantSize = 1 << 16;
    TestOwner measured;
    ReadValue(WriteValue(original), measured);
    // This counts the current block alone, so it is the full total only when the whole read stayed
    // in one block.
    const size_t needed = measured.m_Allocator.GetCurrentBlockUsed();
    ASSERT_GT(needed, 0u);

    original.m_ConstantSize = uint32_t(needed);
    TestOwner exactFit;
    ReadValue(WriteValue(original), exactFit);
    EXPECT_EQ(1u, exactFit.m_Allocator.GetBlockCount());
    EXPECT_EQ(needed, exactFit.m_Allocator.GetBlockCapacity(0));
    EXPECT_EQ(needed, exactFit.m_Allocator.GetCurrentBlockUsed());

    original.m_ConstantSize = 0;
    TestOwner chained;
    ReadValue(WriteValue(original), chained);
    EXPECT_EQ(4096u, chained.m_Allocator.GetBlockCapacity(0));
    ExpectSameConstant(*exactFit.m_Constant, *chained.m_Constant);

    // Both are the same blob, byte for byte, once written position-independently.
    size_t sizeA = 0, sizeB = 0;
    // CopyBlob returns a buffer that the caller must free with the same memory label, and reports
    // its length in the last argument.
    TestConstant* blobA = CopyBlob(*exactFit.m_Constant, kMemAnimation, sizeA);
    TestConstant* blobB = CopyBlob(*chained.m_Constant, kMemAnimation, sizeB);
    ASSERT_EQ(sizeA, sizeB);
    EXPECT_EQ(0, std::memcmp(blobA, blobB, sizeA));
    ORRERY_FREE(kMemAnimation, blobA);
    ORRERY_FREE(kMemAnimation, blobB);
}

// Sizes and counts in the stream are checked against the data. A size of 0x7FFFFFF0, almost 2 GiB,
// must not be reserved, yet the read still succeeds. An excessive count is read as zero while the
// constant itself is still created.
TEST(MarionetBlobTransfer, DamagedSizeIsNotReservedAndDamagedCountIsRefused)
{
    TestOwner original;
    BuildSample(original);
    original.m_ConstantSize = 0x7FFFFFF0u;
    std::vector<uint8_t> bytes = WriteValue(original);
    TestOwner copy;
    ReadValue(bytes, copy);
    ASSERT_NE(nullptr, copy.m_Constant);
    EXPECT_EQ(4096u, copy.m_Allocator.GetBlockCapacity(0));
    ExpectSameConstant(*original.m_Constant, *copy.m_Constant);

    // The value count (right after the size) says more floats than the record holds.
    const uint32_t huge = 0x10000000u;
    // Byte 4 follows the four-byte m_ConstantSize. The patch is in host byte order, which matches
    // bytes written without the swap flag; 0x10000000 floats would need 1 GiB.
    std::memcpy(bytes.data() + 4, &huge, 4);
    TypeTree tree(kMemTypeTree);
    GenerateTree(original, tree);
    TestOwner exact, tolerant;
    ReadValue(bytes, exact);
    ReadValue(bytes, tolerant, 0, &tree);
    ASSERT_NE(nullptr, exact.m_Constant);
    EXPECT_EQ(0u, exact.m_Constant->m_ValueCount);
    ASSERT_NE(nullptr, tolerant.m_Constant);
    EXPECT_EQ(0u, tolerant.m_Constant->m_ValueCount);
}

// Writing can change its source: a null pointer is replaced by a default object, which stays in
// the source and is also what goes into the stream.
TEST(MarionetBlobTransfer, WritingANullMemberWritesAndStoresADefaultObject)
{
    TestOwner original;
    BuildSample(original);
    original.m_Constant->m_Single.Reset(nullptr);
    const std::vector<uint8_t> bytes = WriteValue(original);
    ASSERT_FALSE(original.m_Constant->m_Single.IsNull());
    EXPECT_EQ(0u, original.m_Constant->m_Single->m_Id);
    TestOwner copy;
    ReadValue(bytes, copy);
    ASSERT_FALSE(copy.m_Constant->m_Single.IsNull());
    EXPECT_EQ(0u, copy.m_Constant->m_Single->m_Id);

    // An owner without a constant writes an empty one and holds it afterwards.
    TestOwner empty;
    WriteValue(empty);
    ASSERT_NE(nullptr, empty.m_Constant);
    EXPECT_EQ(0u, empty.m_Constant->m_ValueCount);
}

// A fixed array stored with another count.
template <uint32_t kCount> struct StoredMuscles
{
    float m_Values[kCount];
    // Same type name as Muscles20, so a tree made from one can be read into the other; only the
    // element count differs.
    static const char* GetTypeString() { return "TestMuscles"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        StaticArrayTransfer<float, kCount> values(m_Values);
        transfer.Transfer(values, "m_Values");
        transfer.Transfer(m_Tail, "m_Tail");
    }
    // Written after the array, this shows whether a reader moved past the right number of
    // elements. Muscles20 starts its own at 0, so the value can only come from the stream.
    uint32_t m_Tail = 0xABCD;
};
struct Muscles20
{
    float m_Values[20];
    uint32_t m_Tail = 0;
    static const char* GetTypeString() { return "TestMuscles"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        StaticArrayTransfer<float, 20> values(m_Values);
        transfer.Transfer(values, "m_Values");
        transfer.Transfer(m_Tail, "m_Tail");
    }
};

// Reads 25 and 3 stored elements into an array of 20. The long record gives 100 to 119 and its
// last five are consumed but dropped; the short one gives 200 to 202 and leaves indexes 3 to 19 at
// -1.
TEST(MarionetBlobTransfer, FixedArraysClampLongerStoredCountsAndKeepElementsBeyondShorterOnes)
{
    StoredMuscles<25> longer;
    for (int i = 0; i < 25; ++i)
        longer.m_Values[i] = float(100 + i);
    StoredMuscles<3> shorter;
    for (int i = 0; i < 3; ++i)
        shorter.m_Values[i] = float(200 + i);
    TypeTree longTree(kMemTypeTree), shortTree(kMemTypeTree);
    GenerateTree(longer, longTree);
    GenerateTree(shorter, shortTree);
    EXPECT_NE(std::string::npos, DescribeTree(longTree).find("m_Values (staticvector)"));

    for (bool tolerant : {false, true})
    {
        SCOPED_TRACE(tolerant);
        Muscles20 fromLong;
        const std::vector<uint8_t> longBytes = WriteValue(longer);
        EXPECT_EQ(longBytes.size(), ReadValue(longBytes, fromLong, 0, tolerant ? &longTree : nullptr));
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(float(100 + i), fromLong.m_Values[i]);
        EXPECT_EQ(0xABCDu, fromLong.m_Tail); // read after all 25 stored elements

        Muscles20 fromShort;
        for (int i = 0; i < 20; ++i)
            fromShort.m_Values[i] = -1.0f;
        const std::vector<uint8_t> shortBytes = WriteValue(shorter);
        EXPECT_EQ(shortBytes.size(), ReadValue(shortBytes, fromShort, 0, tolerant ? &shortTree : nullptr));
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(i < 3 ? float(200 + i) : -1.0f, fromShort.m_Values[i]);
        EXPECT_EQ(0xABCDu, fromShort.m_Tail);
    }
}

// Leading spaces in the expected text give the depth, two per level. A pointer's target is its
// child named data; a vector's elements lie two levels below it, so the leaf pointers appear at
// eight spaces and their targets at ten.
TEST(MarionetBlobTransfer, TypeTreeShapesOfPointersArraysAndVectors)
{
    TestOwner owner;
    TypeTree tree(kMemTypeTree);
    GenerateTree(owner, tree);
    const std::string text = DescribeTree(tree, TreeText::kMetaFlags);
    EXPECT_NE(std::string::npos, text.find("  m_ConstantSize (unsigned int) 4")) << text;
    EXPECT_NE(std::string::npos, text.find("  m_Constant (TestConstant)")) << text;
    EXPECT_NE(std::string::npos, text.find("    m_Single (OffsetPtr)")) << text;
    EXPECT_NE(std::string::npos, text.find("      data (TestLeaf)")) << text;
    EXPECT_NE(std::string::npos, text.find("    m_Leaves (vector)")) << text;
    EXPECT_NE(std::string::npos, text.find("        data (OffsetPtr)")) << text;
    EXPECT_NE(std::string::npos, text.find("          data (TestLeaf)")) << text;
    EXPECT_NE(std::string::npos, text.find("        data (float3) 12 0x200000")) << text;
    // Nothing was allocated to describe the constant.
    EXPECT_EQ(nullptr, owner.m_Constant);
    EXPECT_EQ(0u, owner.m_Allocator.GetBlockCount());
}

// A stored pointer member without its "data" child.
struct PointerWithoutData
{
    uint32_t m_Other = 0;
    static const char* GetTypeString() { return "OffsetPtr"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Other, "m_Other");
    }
};
struct StoredWithoutData
{
    PointerWithoutData m_Single;
    // Matches Holder's type string and member name, so the tolerant reader gets as far as the
    // pointer before the two layouts part.
    static const char* GetTypeString() { return "Holder"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Single, "m_Single");
    }
};
struct Holder
{
    OffsetPtr<TestLeaf> m_Single;
    static const char* GetTypeString() { return "Holder"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Single, "m_Single");
    }
};

TEST(MarionetBlobTransfer, TolerantReadOfAPointerWithoutDataGivesAnAllocatedDefault)
{
    StoredWithoutData stored;
    stored.m_Single.m_Other = 5;
    TypeTree tree(kMemTypeTree);
    GenerateTree(stored, tree);
    const std::vector<uint8_t> bytes = WriteValue(stored);
    ChainedAllocator allocator(4096, kMemAnimation);
    Holder holder;
    SafeReadWith(bytes, tree, 0,
                 [&](SafeBinaryRead& read)
                 {
                     // Holder does not hand over an allocator itself as TestOwner does, so it has
                     // to be set before the transfer starts.
                     read.SetUserData(&allocator);
                     read.Transfer(holder, "Base");
                 });
    ASSERT_FALSE(holder.m_Single.IsNull());
    EXPECT_EQ(0u, holder.m_Single->m_Id);
    // Shows that the default leaf came from the supplied allocator and not from somewhere else.
    EXPECT_TRUE(allocator.Contains(holder.m_Single.Get(), sizeof(TestLeaf)));
}
} // namespace
