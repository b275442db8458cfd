// Owned images, scaled blits in every mode, clears, padding and block copies.
#include <gtest/gtest.h>

#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <array>
#include <cstring>
#include <random>
#include <vector>

namespace blit_tests
{
// The standard fixes the output of mt19937 for a given seed, so a failing comparison repeats with
// the same bytes on every platform.
std::vector<uint8_t> Noise(size_t bytes, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> v(bytes);
    for (uint8_t& b : v)
        b = uint8_t(random());
    return v;
}

TEST(ImageTest, OwnsAZeroPaddedBufferAndKeepsItWhileTheSizeFits)
{
    Image image(64, 64, kTexFormatRGBA32);
    ASSERT_FALSE(image.IsEmpty());
    EXPECT_EQ(256, image.GetRowBytes());
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(image.GetImageData()) % 16);
    // 64 rows of 256 bytes end at byte 16384; the 16 bytes checked below lie past the pixels but
    // must still belong to the allocation.
    const uint8_t* end = image.GetImageData() + 64 * 256;
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(0, end[i]) << "spare byte " << i;
    uint8_t* buffer = image.GetImageData();
    image.SetImage(32, 32, kTexFormatRGBA32, false);
    EXPECT_EQ(buffer, image.GetImageData()) << "a smaller image keeps the buffer";
    EXPECT_EQ(128, image.GetRowBytes());
    image.SetImage(16, 16, kTexFormatRGBA32, true);
    EXPECT_FALSE(image.IsEmpty());
    // A format that is not an image format, or no size, leaves no buffer.
    EXPECT_TRUE(Image(4, 4, kTexFormatDXT1).IsEmpty());
    EXPECT_TRUE(Image(0, 4, kTexFormatRGBA32).IsEmpty());
    // More than the address space can hold: empty, never short.
    EXPECT_TRUE(Image(1 << 30, 1 << 30, kTexFormatRGBAFloat).IsEmpty());
    Image copy;
    const std::vector<uint8_t> pixels = Noise(3 * 2 * 3, 1);
    copy.SetImage(ImageReference(3, 2, 9, kTexFormatRGB24, const_cast<uint8_t*>(pixels.data())), false);
    ASSERT_FALSE(copy.IsEmpty());
    // One memcmp over all 18 bytes works because the owned RGB24 rows are 9 bytes long, with no
    // padding between them.
    EXPECT_EQ(0, std::memcmp(pixels.data(), copy.GetImageData(), pixels.size()));
    copy.SetImage(copy, true); // itself: nothing
    EXPECT_EQ(0, std::memcmp(pixels.data(), copy.GetImageData(), pixels.size()));
}

TEST(ImageTest, NarrowChannelsWidenByRepeatingTheirTopBits)
{
    // RGB565 red 10000 (16 of 31), green 100001 (33 of 63), blue 00001 into RGBA32.
    const uint16_t pixel = uint16_t(16u << 11 | 33u << 5 | 1u);
    std::array<uint8_t, 4> out{};
    ImageReference(1, 1, 4, kTexFormatRGBA32, out.data())
        .BlitImage(ImageReference(1, 1, 2, kTexFormatRGB565, const_cast<uint16_t*>(&pixel)));
    // Red 10000 becomes 10000100 (0x84), green 100001 becomes 10000110 (0x86) and blue 00001
    // becomes 00001000 (0x08). RGB565 has no alpha, so that comes out as 255.
    EXPECT_EQ((std::array<uint8_t, 4>{0x84, 0x86, 0x08, 255}), out);
    // ARGB1555's one alpha bit fills the byte.
    const uint16_t opaque = 0x8000u;
    ImageReference(1, 1, 4, kTexFormatRGBA32, out.data())
        .BlitImage(ImageReference(1, 1, 2, kTexFormatARGB1555, const_cast<uint16_t*>(&opaque)));
    EXPECT_EQ(255, out[3]);
}

TEST(ImageTest, ScaledBlitsSampleNearestOrBilinear)
{
    // A 4 x 1 Alpha8 ramp halved and doubled.
    uint8_t ramp[4] = {0, 100, 200, 250};
    std::array<uint8_t, 2> half{};
    ImageReference(2, 1, 2, kTexFormatAlpha8, half.data())
        .BlitImage(ImageReference(4, 1, 4, kTexFormatAlpha8, ramp), ImageReference::BLIT_SCALE);
    // Output centres 0.5 and 1.5 times the ratio 2 land on source positions 1 and 3, which hold
    // 100 and 250.
    EXPECT_EQ((std::array<uint8_t, 2>{100, 250}), half) << "nearest: the source pixel under each centre";
    ImageReference(2, 1, 2, kTexFormatAlpha8, half.data())
        .BlitImage(ImageReference(4, 1, 4, kTexFormatAlpha8, ramp), ImageReference::BLIT_BILINEAR_SCALE);
    EXPECT_EQ((std::array<uint8_t, 2>{50, 225}), half) << "bilinear: the mean of each pair";
    std::array<uint8_t, 8> twice{};
    ImageReference(8, 1, 8, kTexFormatAlpha8, twice.data())
        .BlitImage(ImageReference(4, 1, 4, kTexFormatAlpha8, ramp), ImageReference::BLIT_BILINEAR_SCALE);
    // Output x samples the source at (x + 0.5) / 2 - 0.5: x = 1 gives 0.25 and so 25, x = 5 gives
    // 2.25 and so 212.5, rounded up to 213. The first and last samples fall outside the outer
    // pixel centres and clamp to 0 and 250.
    EXPECT_EQ((std::array<uint8_t, 8>{0, 25, 75, 125, 175, 213, 238, 250}), twice);
    // Float images interpolate in float.
    float values[2] = {0.0f, 1.0f};
    float out[4] = {};
    ImageReference(4, 1, 16, kTexFormatRFloat, out)
        .BlitImage(ImageReference(2, 1, 8, kTexFormatRFloat, values), ImageReference::BLIT_BILINEAR_SCALE);
    EXPECT_FLOAT_EQ(0.0f, out[0]);
    EXPECT_FLOAT_EQ(0.25f, out[1]);
    EXPECT_FLOAT_EQ(0.75f, out[2]);
    EXPECT_FLOAT_EQ(1.0f, out[3]);
}

// Mode 3 through a working format gives what the explicit steps give.
TEST(ImageTest, HighQualityScalingWorksInTheFormatThatKeepsTheChannels)
{
    const std::vector<uint8_t> source565 = Noise(64 * 64 * 2, 2);
    const ImageReference source(64, 64, 128, kTexFormatRGB565, const_cast<uint8_t*>(source565.data()));
    Image direct(32, 32, kTexFormatRGB565);
    direct.BlitImage(source, ImageReference::BLIT_HIGH_QUALITY_SCALE);
    // The long way round: widen to RGB24, scale there, narrow to RGB565. The bytes must equal
    // those of the direct blit, so a change of working format or rounding in just one of the two
    // paths breaks the test.
    Image wide(64, 64, kTexFormatRGB24), scaled(32, 32, kTexFormatRGB24), expected(32, 32, kTexFormatRGB565);
    wide.BlitImage(source);
    ASSERT_TRUE(BlitScaleStbImageImpl(wide, scaled, ImageReference::kColorSpaceLinear));
    expected.BlitImage(scaled);
    EXPECT_EQ(0, std::memcmp(expected.GetImageData(), direct.GetImageData(), 32 * 32 * 2)) << "through RGB24";

    // RGBA32 to RGB24: scaled in RGBA32 (scaling in RGB24 would lose the alpha weighting).
    const std::vector<uint8_t> rgba = Noise(16 * 16 * 4, 3);
    const ImageReference rgbaSource(16, 16, 64, kTexFormatRGBA32, const_cast<uint8_t*>(rgba.data()));
    Image rgb(8, 8, kTexFormatRGB24), rgbaScaled(8, 8, kTexFormatRGBA32), rgbExpected(8, 8, kTexFormatRGB24);
    rgb.BlitImage(rgbaSource, ImageReference::BLIT_HIGH_QUALITY_SCALE);
    // BlitScaleStbImageImpl takes the source first and the destination second, the reverse of
    // BlitImageImpl below.
    ASSERT_TRUE(BlitScaleStbImageImpl(rgbaSource, rgbaScaled, ImageReference::kColorSpaceLinear));
    rgbExpected.BlitImage(rgbaScaled);
    EXPECT_EQ(0, std::memcmp(rgbExpected.GetImageData(), rgb.GetImageData(), 8 * 8 * 3));

    // Equal sizes: a plain conversion, mirrored with the flip.
    uint8_t rows[2][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    uint8_t flipped[2][3] = {};
    BlitImageImpl(ImageReference(1, 2, 3, kTexFormatRGB24, flipped), 0, 0,
                  ImageReference(1, 2, 4, kTexFormatRGBA32, rows), ImageReference::kColorSpaceLinear,
                  ImageReference::BLIT_HIGH_QUALITY_SCALE, true);
    // Source row 1 comes out first, so its red 5 leads, and the last byte is blue 3 of source row
    // 0. The alpha bytes 4 and 8 have no place in RGB24.
    EXPECT_EQ(5, flipped[0][0]);
    EXPECT_EQ(3, flipped[1][2]);

    // No working format (two half images of different sizes): untouched.
    uint16_t halves[4] = {0x3C00, 0x3C00, 0x3C00, 0x3C00}, outHalves[1] = {0x1234};
    // 0x3C00 is 1.0 as a half float, so averaging the four pixels would give 1.0 again; 0x1234
    // still in place shows that nothing was written.
    ImageReference(1, 1, 2, kTexFormatRHalf, outHalves)
        .BlitImage(ImageReference(2, 2, 4, kTexFormatRHalf, halves), ImageReference::BLIT_HIGH_QUALITY_SCALE);
    EXPECT_EQ(0x1234, outHalves[0]);
}

// A scaling filter with negative lobes undershoots beside a sharp step, and next to 1000 that
// would give clearly negative values. The result has to stay at 0 or above while the flat parts
// keep their levels.
TEST(ImageTest, HDRReductionsDoNotRingBelowZero)
{
    // A step from 0 to 1000 in an RGBFloat image, reduced 3:1.
    const int w = 48, h = 4;
    std::vector<float> step(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                step[(size_t(y) * w + x) * 3 + c] = x < w / 2 ? 0.0f : 1000.0f;
    // 48 x 4 goes to 16 x 2, so the step at source column 24 falls exactly between output columns
    // 7 and 8, and the rows are halved.
    Image reduced(16, 2, kTexFormatRGBFloat);
    reduced.BlitImage(ImageReference(w, h, w * 12, kTexFormatRGBFloat, step.data()),
                      ImageReference::BLIT_HIGH_QUALITY_SCALE);
    const float* out = reinterpret_cast<const float*>(reduced.GetImageData());
    float lowest = 1.0f;
    for (int i = 0; i < 16 * 2 * 3; ++i)
        lowest = std::min(lowest, out[i]);
    EXPECT_GE(lowest, 0.0f);
    EXPECT_NEAR(1000.0f, out[15 * 3], 1.0f) << "far from the edge the level is kept";
    EXPECT_NEAR(0.0f, out[0], 1e-3f) << "and on the other side 0";
}

TEST(ImageTest, ClearsSetTheSelectedChannelsAndRefuseFloats)
{
    uint8_t pixels[2][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    ImageReference image(2, 1, 8, kTexFormatRGBA32, pixels);
    image.ClearImage(ColorRGBA32(10, 20, 30, 40), ImageReference::CLEAR_ALPHA);
    EXPECT_EQ((std::array<uint8_t, 4>{5, 6, 7, 40}),
              (std::array<uint8_t, 4>{pixels[1][0], pixels[1][1], pixels[1][2], pixels[1][3]}));
    // The 40 in alpha already stands from the alpha clear above; the new values here are 10, 20
    // and 30.
    image.ClearImage(ColorRGBA32(10, 20, 30, 40), ImageReference::CLEAR_COLOR);
    EXPECT_EQ((std::array<uint8_t, 4>{10, 20, 30, 40}),
              (std::array<uint8_t, 4>{pixels[0][0], pixels[0][1], pixels[0][2], pixels[0][3]}));
    uint16_t word = 0;
    ImageReference(1, 1, 2, kTexFormatRGB565, &word).ClearImage(ColorRGBA32(255, 128, 0, 0));
    // Red 255 becomes 31 in bits 11-15 (0xF800), green 128 becomes 32 in bits 5-10 (0x0400) and
    // blue is 0; alpha has no bits in RGB565.
    EXPECT_EQ(0xFC00, word);
    LogCapture log;
    float floats[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    ImageReference(1, 1, 16, kTexFormatRGBAFloat, floats).ClearImage(ColorRGBA32(0, 0, 0, 0));
    EXPECT_TRUE(log.Contains("Clearing float images not supported in player"));
    EXPECT_EQ(0.5f, floats[0]);
}

TEST(ImageTest, PaddingRepeatsTheLastColumnAndRow)
{
    uint8_t pixels[3][4] = {{1, 2, 3, 0}, {4, 5, 6, 0}, {0, 0, 0, 0}};
    ImageReference image(4, 3, 4, kTexFormatAlpha8, pixels);
    // The 3 x 2 used area grows to 4 x 3: column 3 takes 3 and 6 from column 2, and row 2 repeats
    // row 1 with its new last pixel, so the corner is 6.
    PadImageBorder(image, 3, 2);
    const uint8_t expected[3][4] = {{1, 2, 3, 3}, {4, 5, 6, 6}, {4, 5, 6, 6}};
    EXPECT_EQ(0, std::memcmp(expected, pixels, sizeof(pixels)));
    PadImageBorder(image, 4, 3); // the whole image: nothing
    EXPECT_EQ(0, std::memcmp(expected, pixels, sizeof(pixels)));
}

TEST(ImageTest, CompressedBlockCopies)
{
    // A 6 x 6 DXT1 image (2 x 2 blocks) into DXT5 blocks with an opaque alpha block.
    const std::vector<uint8_t> dxt1 = Noise(4 * 8, 4);
    std::vector<uint8_t> dxt5(4 * 16, 0xEE);
    BlitCopyCompressedDXT1ToDXT5(dxt1.data(), 6, 6, dxt5.data(), 6, 6);
    for (int b = 0; b < 4; ++b)
    {
        // DXT5 puts 8 alpha bytes before 8 colour bytes laid out as in DXT1. With all bits set,
        // both alpha end values are 255 and every index is 7, which decodes to 255, so the block
        // is opaque.
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(0xFF, dxt5[size_t(b) * 16 + i]);
        EXPECT_EQ(0, std::memcmp(&dxt1[size_t(b) * 8], &dxt5[size_t(b) * 16 + 8], 8)) << b;
    }
    // 8 x 4 ETC blocks into a 12 x 8 block image, the rest cleared.
    const std::vector<uint8_t> etc = Noise(2 * 8, 5);
    std::vector<uint8_t> big(3 * 2 * 8, 0xEE);
    BlitCopyCompressedImage(kTexFormatETC_RGB4, etc.data(), 8, 4, big.data(), 12, 8, true);
    // The source's single row of two blocks lands at the start of the first destination row of
    // three. The third block and the whole second row, bytes 16 to 47, must be cleared.
    EXPECT_EQ(0, std::memcmp(etc.data(), big.data(), 16));
    for (size_t i = 16; i < big.size(); ++i)
        EXPECT_EQ(0, big[i]) << i;
    // ASTC 6x6: 12 x 6 texels are two blocks a row.
    const std::vector<uint8_t> astc = Noise(2 * 16, 6);
    std::vector<uint8_t> astcBig(3 * 16, 0xEE);
    BlitCopyCompressedImage(kTexFormatASTC_RGBA_6x6, astc.data(), 12, 6, astcBig.data(), 18, 6, false);
    EXPECT_EQ(0, std::memcmp(astc.data(), astcBig.data(), 32));
    // Byte 32 opens the third block, which the copy does not cover; with the last argument false
    // it keeps its 0xEE fill.
    EXPECT_EQ(0xEE, astcBig[32]);
}
} // namespace blit_tests
