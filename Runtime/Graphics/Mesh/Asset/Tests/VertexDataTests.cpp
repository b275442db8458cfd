/*
 * Checks how vertex data is laid out in memory and how channels are converted between formats. The
 * layout tests size a VertexData from a channel mask, a stream layout and a channel layout, then
 * compare strides, offsets and contents with numbers worked out by hand. The conversion tests skip
 * VertexData and call CopyChannels on hand-built stream and channel tables. In the masks, bit 0 is
 * position, bit 1 normal, bit 2 colour and bit 3 the first texture coordinate.
 */
#include <gtest/gtest.h>

#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <cstring>
#include <vector>

namespace vertex_data_tests
{
// Position and normal take 12 bytes each, colour 4, the four texture coordinates 8 each and the
// tangent 16, which adds up to 76. Each offset is the sum of the sizes before it, so the tangent
// starts at 60.
TEST(VertexDataLayout, AllDefaultChannelsInOneStreamArePackedInChannelOrder)
{
    VertexData data;
    data.Resize(5, 0xFF, 0, VertexLayouts::kVertexStreamsDefault, VertexLayouts::kVertexChannelsDefault);
    EXPECT_EQ(76, data.GetStream(0).stride);
    const int offsets[8] = {0, 12, 24, 28, 36, 44, 52, 60};
    for (int c = 0; c < 8; ++c)
        EXPECT_EQ(offsets[c], data.GetChannel(c).offset) << c;
    EXPECT_EQ(76u * 5u, data.GetDataSize());
    EXPECT_EQ(0xFFu, data.GetChannelMask());
}

// The first stream holds position, normal and tangent (12 + 12 + 16 = 40), the second the colour
// and texture coordinates (4 + 4 * 8 = 36). Three vertices fill 120 bytes, so the second stream
// starts at 128, and the total is 128 + 108 = 236 with no padding at the end.
TEST(VertexDataLayout, HotColdSplitPutsTheSecondStreamOnASixteenByteBoundary)
{
    VertexData data;
    data.Resize(3, 0xFF, 0, VertexLayouts::kVertexStreamsSkinnedHotColdSplit, VertexLayouts::kVertexChannelsDefault);
    EXPECT_EQ(40, data.GetStream(0).stride);
    EXPECT_EQ(0u, data.GetStream(0).offset);
    EXPECT_EQ(36, data.GetStream(1).stride);
    EXPECT_EQ(128u, data.GetStream(1).offset);
    EXPECT_EQ(236u, data.GetDataSize());
    EXPECT_EQ(1, data.GetChannel(kShaderChannelColor).stream);
    EXPECT_EQ(24, data.GetChannel(kShaderChannelTangent).offset);
}

TEST(VertexDataLayout, ResizingKeepsSurvivingValuesAndZeroesTheRest)
{
    for (const VertexStreamsLayout* streams :
         {&VertexLayouts::kVertexStreamsDefault, &VertexLayouts::kVertexStreamsSkinnedHotColdSplit})
    {
        VertexData data;
        // Mask 0x0D is position, colour and first texture coordinate. In the split layout position
        // lies alone in the first stream, so growing from 10 to 20 vertices moves the second
        // stream from byte 128 to 240, and its values have to be carried along.
        data.Resize(10, 0x0D, 0, *streams, VertexLayouts::kVertexChannelsDefault);
        StrideIterator<Vector3f> p = data.MakeStrideIterator<Vector3f>(kShaderChannelVertex, 0);
        StrideIterator<float> uv = data.MakeStrideIterator<float>(kShaderChannelTexCoord0, 0);
        for (int i = 0; i < 10; ++i, ++p, ++uv)
        {
            *p = Vector3f(float(i), 1, 2);
            *uv = float(i) * 10;
        }
        // The channel mask of 0 does not drop the channels already present: position and texture
        // coordinate are still readable below.
        data.Resize(20, 0, 0, *streams, VertexLayouts::kVertexChannelsDefault);
        ASSERT_EQ(20u, data.GetVertexCount());
        // The iterators are taken again, since those from before the resize may point into old
        // storage.
        StrideIterator<Vector3f> q = data.MakeStrideIterator<Vector3f>(kShaderChannelVertex, 0);
        StrideIterator<float> uv2 = data.MakeStrideIterator<float>(kShaderChannelTexCoord0, 0);
        for (int i = 0; i < 20; ++i, ++q, ++uv2)
        {
            EXPECT_EQ(i < 10 ? Vector3f(float(i), 1, 2) : Vector3f(0, 0, 0), *q) << i;
            EXPECT_EQ(i < 10 ? float(i) * 10 : 0.0f, *uv2) << i;
        }
        // Resizing to no vertices leaves no storage, and an iterator over it carries a null
        // pointer.
        data.Resize(0, 0, 0, *streams, VertexLayouts::kVertexChannelsDefault);
        EXPECT_EQ(nullptr, data.GetDataPtr());
        EXPECT_EQ(nullptr, data.MakeStrideIterator<Vector3f>(kShaderChannelVertex, 0).GetPointer());
    }
}

TEST(VertexDataLayout, ACopyKeepsOnlyTheAskedChannelsWithTheirValues)
{
    VertexData data;
    data.Resize(2, 0x07, 0, VertexLayouts::kVertexStreamsDefault, VertexLayouts::kVertexChannelsDefault);
    *data.MakeStrideIterator<Vector3f>(kShaderChannelNormal, 1) = Vector3f(0, 1, 0);
    // In the source the normal of vertex 1 lies at byte 28 + 12 = 40. In the copy, which holds
    // normals only, the stride shrinks to 12 and the same value moves to byte 12.
    VertexData copy(data, 0x02, kMemVertexData);
    EXPECT_EQ(0x02u, copy.GetChannelMask());
    EXPECT_EQ(12, copy.GetStream(0).stride);
    EXPECT_EQ(Vector3f(0, 1, 0), *copy.MakeStrideIterator<Vector3f>(kShaderChannelNormal, 1));
}

TEST(VertexDataLayout, ClearingChannelsMakesColoursWhiteAndTheRestZero)
{
    VertexData data;
    data.Resize(4, 0x05, 0, VertexLayouts::kVertexStreamsDefault, VertexLayouts::kVertexChannelsDefault);
    std::memset(data.GetDataPtr(), 0x55, data.GetDataSize());
    // Vertices 1 to 3 are cleared and vertex 0 keeps its 0x55 fill. Bytes 0 to 11 are the position
    // and 12 to 15 the colour, so only the latter become 0xFF.
    ClearVertexDataChannels(1, 3, 0x05, data);
    for (uint32_t v = 0; v < 4; ++v)
    {
        const uint8_t* vertex = data.GetDataPtr() + v * data.GetStream(0).stride;
        for (int b = 0; b < 12; ++b)
            EXPECT_EQ(v == 0 ? 0x55 : 0x00, vertex[b]);
        for (int b = 12; b < 16; ++b)
            EXPECT_EQ(v == 0 ? 0x55 : 0xFF, vertex[b]);
    }
}

// Channel 7 decides here, because its dimension 1 is less than 2. Comparing from channel 0 would
// give the opposite answer, as 4 is greater than 1. A key must also not be less than itself, which
// ordered containers rely on.
TEST(VertexDataLayout, KeysCompareTheirLastWordFirst)
{
    VertexChannelsInfo a, b;
    a.channels[0] = {0, 0, kVertexFormatFloat, 4};
    a.channels[7] = {0, 0, kVertexFormatFloat, 1};
    b.channels[0] = {0, 0, kVertexFormatFloat, 1};
    b.channels[7] = {0, 0, kVertexFormatFloat, 2};
    EXPECT_TRUE(a < b);
    EXPECT_FALSE(b < a);
    EXPECT_FALSE(a < a);
}

TEST(VertexDataLayout, SwappingEndianessReversesFloatAndHalfComponentsOnly)
{
    VertexChannelsLayout layout = VertexLayouts::kVertexChannelsDefault;
    // Two halves make the vertex 12 + 4 + 4 = 20 bytes, so all three cases sit side by side:
    // 4-byte floats, single-byte colours that keep their order, and 2-byte halves.
    layout.channels[kShaderChannelTexCoord0] = {kVertexFormatFloat16, 2};
    VertexData data;
    data.Resize(1, 0x0D, 0, VertexLayouts::kVertexStreamsDefault, layout);
    const uint8_t original[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    std::memcpy(data.GetDataPtr(), original, sizeof(original));
    data.SwapEndianess();
    const uint8_t expected[20] = {4, 3, 2, 1, 8, 7, 6, 5, 12, 11, 10, 9, 13, 14, 15, 16, 18, 17, 20, 19};
    EXPECT_EQ(0, std::memcmp(expected, data.GetDataPtr(), sizeof(expected)));
}

TEST(VertexDataLayout, HelpersDescribeOwnBuffers)
{
    // The 99s show which entries are written: the absent normal's entry keeps its value, while
    // position, colour and texture coordinate get 0, 12 and 16.
    uint32_t offsets[8] = {99, 99, 99, 99, 99, 99, 99, 99};
    EXPECT_EQ(24u, CalculateVertexSize(0x0D, VertexLayouts::kVertexChannelsDefault, offsets));
    EXPECT_EQ(0u, offsets[0]);
    EXPECT_EQ(99u, offsets[1]);
    EXPECT_EQ(12u, offsets[2]);
    EXPECT_EQ(16u, offsets[3]);
    EXPECT_EQ(0u, CalculateVertexSize(0, VertexLayouts::kVertexChannelsDefault));
    ChannelInfo channels[8] = {};
    VertexChannelsLayout half = VertexLayouts::kVertexChannelsDefault;
    half.channels[kShaderChannelTexCoord0] = {kVertexFormatFloat16, 2};
    // Each mask goes with the layout that follows it: position from the default one, colour and
    // texture coordinate from the one with halves. That gives 12 + 4 + 4 = 20, with the texture
    // coordinate at 16.
    EXPECT_EQ(20u, BuildSingleStreamChannelInfo(0x01, VertexLayouts::kVertexChannelsDefault, 0x0C, half, channels));
    EXPECT_EQ(kVertexFormatFloat16, channels[kShaderChannelTexCoord0].format);
    EXPECT_EQ(16, channels[kShaderChannelTexCoord0].offset);
}

// One channel of one vertex converted from a source layout into a destination one.
struct Conversion
{
    VertexFormat srcFormat;
    int srcDimension;
    // Also sets the source stride in Convert, so it must hold exactly one vertex.
    std::vector<uint8_t> srcBytes;
    VertexFormat dstFormat;
    int dstDimension;
    // Its size also gives Convert the output size and destination stride.
    std::vector<uint8_t> expected;
    // Matters beyond picking the table entry, because a missing fourth component is filled
    // differently for positions and normals.
    ShaderChannel channel;
};

std::vector<uint8_t> Floats(std::initializer_list<float> values)
{
    std::vector<uint8_t> bytes(values.size() * 4);
    std::memcpy(bytes.data(), values.begin(), bytes.size());
    return bytes;
}

// Takes raw bit patterns rather than numbers: 0x3C00 is 1.0 and 0x4000 is 2.0.
std::vector<uint8_t> Halves(std::initializer_list<uint16_t> values)
{
    std::vector<uint8_t> bytes(values.size() * 2);
    std::memcpy(bytes.data(), values.begin(), bytes.size());
    return bytes;
}

// Puts the channel at offset 0 of stream 0 on both sides and copies one vertex. Mask and table
// index both come from c.channel, so they can't disagree.
std::vector<uint8_t> Convert(const Conversion& c)
{
    ChannelInfo srcChannels[8] = {}, dstChannels[8] = {};
    StreamInfo srcStreams[4] = {}, dstStreams[4] = {};
    srcChannels[c.channel] = {0, 0, uint8_t(c.srcFormat), uint8_t(c.srcDimension)};
    dstChannels[c.channel] = {0, 0, uint8_t(c.dstFormat), uint8_t(c.dstDimension)};
    srcStreams[0] = {1u << c.channel, 0, uint8_t(c.srcBytes.size())};
    dstStreams[0] = {1u << c.channel, 0, uint8_t(c.expected.size())};
    // A byte the copy leaves alone stays 0xAB, a value that no expected result contains.
    std::vector<uint8_t> out(c.expected.size(), 0xAB);
    CopyChannels(1, 1u << c.channel, srcStreams, srcChannels, c.srcBytes.data(), dstStreams, dstChannels, out.data());
    return out;
}

// A missing fourth component becomes 1 for a position going to half or SNorm8, but 0 for a normal,
// and 0 for a position going from float to float. Integer formats convert by value and not by
// range: SInt8 0xFF is -1 and widens to four 0xFF bytes, while UInt32 300 (bytes 44, 1) keeps just
// its low byte, 44.
TEST(VertexChannelConversion, ComponentsConvertByTheirFormatPair)
{
    // Normalised targets clamp and round halves away from zero: 0.5 * 255 = 127.5 gives 128, -0.5
    // * 127 = -63.5 gives -64, 2.0 gives 255 and NaN gives 0. Reading SNorm8 0x80 does not clamp:
    // -128 / 127 is about -1.0079, which as a half is 0xBC08.
    const Conversion cases[] = {
        {kVertexFormatFloat, 3, Floats({1, 2, 3}), kVertexFormatFloat16, 4, Halves({0x3C00, 0x4000, 0x4200, 0x3C00}),
         kShaderChannelVertex},
        {kVertexFormatFloat, 3, Floats({1, 0, 0}), kVertexFormatSNorm8, 4, {127, 0, 0, 0}, kShaderChannelNormal},
        {kVertexFormatFloat, 3, Floats({1, 0, 0}), kVertexFormatSNorm8, 4, {127, 0, 0, 127}, kShaderChannelVertex},
        {kVertexFormatFloat,
         4,
         Floats({0.5f, -0.25f, 2.0f, NAN}),
         kVertexFormatUNorm8,
         4,
         {128, 0, 255, 0},
         kShaderChannelColor},
        {kVertexFormatFloat,
         4,
         Floats({-0.5f, -0.1f, -1.0f, 0.5f}),
         kVertexFormatSNorm8,
         4,
         {uint8_t(-64), uint8_t(-13), uint8_t(-127), 64},
         kShaderChannelTexCoord0},
        {kVertexFormatFloat, 3, Floats({1, 2, 3}), kVertexFormatFloat, 4, Floats({1, 2, 3, 0}), kShaderChannelVertex},
        {kVertexFormatUNorm8, 1, {255}, kVertexFormatFloat, 1, Floats({1.0f}), kShaderChannelTexCoord0},
        {kVertexFormatUNorm8, 1, {255}, kVertexFormatFloat16, 1, Halves({0x3C00}), kShaderChannelTexCoord0},
        {kVertexFormatSNorm8, 1, {0x80}, kVertexFormatFloat, 1, Floats({-128 * 0.007874016f}), kShaderChannelTexCoord0},
        {kVertexFormatSNorm8, 1, {0x80}, kVertexFormatFloat16, 1, Halves({0xBC08}), kShaderChannelTexCoord0},
        {kVertexFormatFloat16, 2, Halves({0x3800, 0x7C00}), kVertexFormatFloat, 2, Floats({0.5f, INFINITY}),
         kShaderChannelTexCoord0},
        {kVertexFormatSInt8, 1, {0xFF}, kVertexFormatUInt32, 1, {0xFF, 0xFF, 0xFF, 0xFF}, kShaderChannelTexCoord0},
        {kVertexFormatUInt8, 1, {255}, kVertexFormatSInt16, 1, {255, 0}, kShaderChannelTexCoord0},
        {kVertexFormatUInt32, 1, {44, 1, 0, 0}, kVertexFormatUInt8, 1, {44}, kShaderChannelTexCoord0},
    };
    for (const Conversion& c : cases)
        EXPECT_EQ(c.expected, Convert(c)) << int(c.srcFormat) << " to " << int(c.dstFormat);
}

TEST(VertexChannelConversion, AnUnsupportedPairIsLoggedAndTheOtherChannelsStillCopy)
{
    ChannelInfo channels[8] = {}, dst[8] = {};
    channels[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 3};
    channels[kShaderChannelColor] = {0, 12, kVertexFormatColor, 4};
    dst[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 3};
    // Both colour formats take four bytes, yet the pair is refused instead of being copied as raw
    // bytes.
    dst[kShaderChannelColor] = {0, 12, kVertexFormatUNorm8, 4};
    StreamInfo streams[4] = {{0x05, 0, 16}};
    // The first twelve bytes are the floats 1, 2 and 3 in little-endian order, the last four the
    // colour.
    const uint8_t src[16] = {0, 0, 128, 63, 0, 0, 0, 64, 0, 0, 64, 64, 1, 2, 3, 4};
    uint8_t out[16] = {};
    LogCapture log;
    CopyChannels(1, 0x05, streams, channels, src, streams, dst, out);
    EXPECT_EQ(1u, log.CountContaining("Unsupported conversion of vertex data (format 2 to 3, dimensions 4 to 4)"));
    EXPECT_EQ(0, std::memcmp(src, out, 12));
    EXPECT_EQ(0, out[12] | out[13] | out[14] | out[15]);
}

TEST(VertexChannelConversion, AChannelAbsentFromTheSourceLeavesTheDestinationZero)
{
    ChannelInfo src[8] = {}, dst[8] = {};
    src[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 3};
    dst[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 3};
    dst[kShaderChannelNormal] = {0, 12, kVertexFormatFloat, 3};
    StreamInfo srcStreams[4] = {{0x01, 0, 12}}, dstStreams[4] = {{0x03, 0, 24}};
    const float in[3] = {1, 2, 3};
    // The nines prove that the zeroes come from CopyChannels and were not there before.
    float out[6] = {9, 9, 9, 9, 9, 9};
    // The mask asks for the normal too, although the source has none. The stride grows from 12 to
    // 24, and floats 3 to 5 are the destination's normal.
    CopyChannels(1, 0x03, srcStreams, src, reinterpret_cast<const uint8_t*>(in), dstStreams, dst,
                 reinterpret_cast<uint8_t*>(out));
    EXPECT_EQ(1.0f, out[0]);
    EXPECT_EQ(0.0f, out[3]);
    EXPECT_EQ(0.0f, out[5]);
}
} // namespace vertex_data_tests
