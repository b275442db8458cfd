/*
 * Checks how a Gradient is described and stored by the transfer functions. One test compares the
 * generated type tree with a layout spelled out by hand, the next pins byte offsets in a written
 * record and sends the value through the round-trip helper, and the last overwrites the key counts
 * in a written record and reads it back. The offsets follow from the layout, so a change to field
 * order or field types has to be carried into them too.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Math/Gradient.h"
#include "Runtime/Serialize/GenerateTypeTreeTransfer.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/SafeBinaryRead.h"
#include "Runtime/Serialize/SerializeValueTypes.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Serialize/TransferKinds.h"

namespace gradient_transfer_tests
{
using transfer_test_support::DescribeTree;
using transfer_test_support::ExpectRoundTripInBothByteOrders;
using transfer_test_support::ReadValue;
using transfer_test_support::TreeText;
using transfer_test_support::WriteValue;

// Fills all eight slots although the counts are 3 and 4, with times and colours that differ from
// slot to slot, so a swapped or dropped slot shows. Slot 2, for example, gets colour time 2001 and
// alpha time 58000.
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

// Compares the slots beyond the key counts as well, because the record carries all eight whatever
// the counts say. The streamed index names the failing slot.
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
    // The two one-byte counts end the fields at byte 166; the alignment on the last one accounts
    // for the padding up to 168.
    expected += "  m_Mode (int) 4 v1\n  m_NumColorKeys (UInt8) 1 v1\n  m_NumAlphaKeys (UInt8) 1 v1 aligned\n";
    EXPECT_EQ(expected, DescribeTree(tree, TreeText::kAlignment));
}

TEST(GradientTransfer, RecordBytesAndRoundTripInBothByteOrders)
{
    SafeBinaryRead::InitializeStdConverters();
    Gradient original = SampleGradient();
    TypeTree tree(kMemTypeTree);
    GenerateTypeTreeTransfer generate(tree, kNoTransferInstructionFlags, &original, sizeof(original));
    generate.Transfer(original, "Base");

    const std::vector<uint8_t> little = WriteValue(original, 0);
    // 8 colours, 16 times, the mode, two counts and the padding to 4.
    ASSERT_EQ(8u * 16u + 16u * 2u + 4u + 2u + 2u, little.size());
    // Colours take bytes 0 to 127, colour times 128 to 143, alpha times 144 to 159, the mode 160
    // to 163 and the counts 164 and 165. Slot 1 holds 1000 * 1 + 1 = 1001.
    uint16_t secondColorTime;
    int32_t mode;
    std::memcpy(&secondColorTime, little.data() + 128 + 2, 2);
    std::memcpy(&mode, little.data() + 160, 4);
    EXPECT_EQ(1001, secondColorTime);
    EXPECT_EQ(kGradientModeFixed, mode);
    EXPECT_EQ(3, little[164]);
    EXPECT_EQ(4, little[165]);

    ExpectRoundTripInBothByteOrders(original, tree, ExpectSameGradient);
}

// A file may claim more keys than the eight slots.
TEST(GradientTransfer, KeyCountsFromAFileAreCutToTheSlots)
{
    Gradient source = SampleGradient();
    std::vector<uint8_t> bytes = WriteValue(source, 0);
    // 200 is far past the limit and 9 just one above it; both must come back as 8.
    bytes[164] = 200;
    bytes[165] = 9;
    Gradient read;
    ReadValue(bytes, read, 0);
    EXPECT_EQ(8, read.GetNumColorKeys());
    EXPECT_EQ(8, read.GetNumAlphaKeys());
    // Uses the cut counts in evaluation and in the table build. The colours are not compared, only
    // the table's size is.
    ColorRGBA32 colors[4];
    read.Evaluate(Vector4f(0.0f, 0.5f, 1.0f, 2.0f), colors);
    OptimizedGradient table;
    read.InitializeOptimized(table);
    EXPECT_LE(table.count, static_cast<int>(OptimizedGradient::kMaxKeys));
}
} // namespace gradient_transfer_tests
