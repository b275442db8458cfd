#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/TransferKinds.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Serialize/GenerateTypeTreeTransfer.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/SafeBinaryRead.h"
#include "Runtime/Serialize/SerializeValueTypes.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"

namespace gradient_transfer_tests
{
std::vector<uint8_t> WriteGradient(Gradient& value, uint32_t flags)
{
    BlockMemoryCacheWriter sink(kMemTempAlloc);
    StreamedBinaryWrite transfer;
    transfer.Init(flags, kBuildNoTarget).InitWrite(sink);
    transfer.Transfer(value, "Base");
    transfer.GetCachedWriter().CompleteWriting();
    std::vector<uint8_t> bytes(sink.GetFileLength());
    for (size_t i = 0; i < bytes.size(); i++)
        bytes[i] = sink.GetCacheBlocks()[i / sink.GetCacheSize()][i % sink.GetCacheSize()];
    return bytes;
}

size_t ReadGradient(std::vector<uint8_t> bytes, Gradient& value, uint32_t flags, const TypeTree* tree = nullptr)
{
    uint8_t* block = bytes.data();
    MemoryCacherReadBlocks cacher(&block, bytes.size(), bytes.size());
    if (tree == nullptr)
    {
        StreamedBinaryRead transfer(flags);
        transfer.GetCachedReader().InitRead(cacher, 0, bytes.size());
        transfer.Transfer(value, "Base");
        return transfer.GetCachedReader().End();
    }
    SafeBinaryRead transfer;
    transfer.Init(tree->Root(), 0, int64_t(bytes.size()), flags).InitRead(cacher, 0, bytes.size());
    transfer.Transfer(value, "Base");
    return transfer.GetCachedReader().End();
}

// "name (type) size version [aligned]", one line per node, indented by level.
std::string DescribeGradientTree(const TypeTree& tree)
{
    std::string text;
    for (size_t i = 0; i < tree.GetNodes().size(); i++)
    {
        const TypeTreeIterator it(&tree, i);
        const TypeTreeNode& node = *it.GetNode();
        char line[256];
        snprintf(line, sizeof(line), "%*s%s (%s) %d v%d%s\n", node.m_Level * 2, "", it.Name().c_str(),
                 it.Type().c_str(), node.m_ByteSize, int(node.m_Version),
                 (node.m_MetaFlag & kAlignBytesFlag) != 0 ? " aligned" : "");
        text += line;
    }
    return text;
}

Gradient SampleGradient()
{
    Gradient gradient;
    gradient.SetNumColorKeys(3);
    gradient.SetNumAlphaKeys(4);
    gradient.SetMode(kGradientModeFixed);
    for (int i = 0; i < 8; ++i)
    {
        gradient.GetKey(i) = ColorRGBAf(0.1f * i, 0.2f, 0.3f, 1.0f - 0.1f * i);
        gradient.GetColorTime(i) = static_cast<uint16_t>(1000 * i + 1);
        gradient.GetAlphaTime(i) = static_cast<uint16_t>(60000 - 1000 * i);
    }
    return gradient;
}

void ExpectSameGradient(const Gradient& a, const Gradient& b)
{
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(a.GetKey(i), b.GetKey(i)) << i;
        EXPECT_EQ(a.GetColorTime(i), b.GetColorTime(i)) << i;
        EXPECT_EQ(a.GetAlphaTime(i), b.GetAlphaTime(i)) << i;
    }
    EXPECT_EQ(a.GetMode(), b.GetMode());
    EXPECT_EQ(a.GetNumColorKeys(), b.GetNumColorKeys());
    EXPECT_EQ(a.GetNumAlphaKeys(), b.GetNumAlphaKeys());
}

TEST(GradientTransfer, GeneratedLayout)
{
    Gradient gradient;
    TypeTree tree(kMemTypeTree);
    GenerateTypeTreeTransfer transfer(tree, kNoTransferInstructionFlags, &gradient, sizeof(gradient));
    transfer.Transfer(gradient, "Base");
    std::string expected = "Base (Gradient) -1 v2\n";
    for (int i = 0; i < 8; ++i)
    {
        const std::string n = std::to_string(i);
        expected += "  key" + n +
                    " (ColorRGBA) 16 v1\n    r (float) 4 v1\n    g (float) 4 v1\n"
                    "    b (float) 4 v1\n    a (float) 4 v1\n";
    }
    for (int i = 0; i < 8; ++i)
        expected += "  ctime" + std::to_string(i) + " (UInt16) 2 v1\n";
    for (int i = 0; i < 8; ++i)
        expected += "  atime" + std::to_string(i) + " (UInt16) 2 v1\n";
    expected += "  m_Mode (int) 4 v1\n  m_NumColorKeys (UInt8) 1 v1\n  m_NumAlphaKeys (UInt8) 1 v1 aligned\n";
    EXPECT_EQ(expected, DescribeGradientTree(tree));
}

TEST(GradientTransfer, RecordBytesAndRoundTripInBothByteOrders)
{
    SafeBinaryRead::InitializeStdConverters();
    Gradient original = SampleGradient();
    TypeTree tree(kMemTypeTree);
    GenerateTypeTreeTransfer generate(tree, kNoTransferInstructionFlags, &original, sizeof(original));
    generate.Transfer(original, "Base");

    const std::vector<uint8_t> little = WriteGradient(original, 0);
    // 8 colours, 16 times, the mode, two counts and the padding to 4.
    ASSERT_EQ(8u * 16u + 16u * 2u + 4u + 2u + 2u, little.size());
    uint16_t secondColorTime;
    int32_t mode;
    std::memcpy(&secondColorTime, little.data() + 128 + 2, 2);
    std::memcpy(&mode, little.data() + 160, 4);
    EXPECT_EQ(1001, secondColorTime);
    EXPECT_EQ(kGradientModeFixed, mode);
    EXPECT_EQ(3, little[164]);
    EXPECT_EQ(4, little[165]);

    for (uint32_t flags : {uint32_t(0), uint32_t(kSwapEndianess)})
    {
        SCOPED_TRACE(flags);
        const std::vector<uint8_t> bytes = WriteGradient(original, flags);
        Gradient exact;
        EXPECT_EQ(bytes.size(), ReadGradient(bytes, exact, flags));
        ExpectSameGradient(original, exact);
        EXPECT_EQ(bytes, WriteGradient(exact, flags));

        Gradient tolerant;
        EXPECT_EQ(bytes.size(), ReadGradient(bytes, tolerant, flags, &tree));
        ExpectSameGradient(original, tolerant);
    }
}

// A file may claim more keys than the eight slots.
TEST(GradientTransfer, KeyCountsFromAFileAreCutToTheSlots)
{
    Gradient source = SampleGradient();
    std::vector<uint8_t> bytes = WriteGradient(source, 0);
    bytes[164] = 200;
    bytes[165] = 9;
    Gradient read;
    ReadGradient(bytes, read, 0);
    EXPECT_EQ(8, read.GetNumColorKeys());
    EXPECT_EQ(8, read.GetNumAlphaKeys());
    ColorRGBA32 colors[4];
    read.Evaluate(Vector4f(0.0f, 0.5f, 1.0f, 2.0f), colors);
    OptimizedGradient table;
    read.InitializeOptimized(table);
    EXPECT_LE(table.count, static_cast<int>(OptimizedGradient::kMaxKeys));
}
} // namespace gradient_transfer_tests
