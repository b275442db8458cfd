// Single pixels, wrapped and bilinear reads, rectangles, mip generation and RGB9E5.
#include <gtest/gtest.h>

#include "Runtime/Graphics/Image/PixelAccess.h"
#include "Runtime/Graphics/Image/Tests/ASTCTestEncoder.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <array>
#include <cstring>
#include <vector>

namespace pixel_access_tests
{
// Copies raw memory into a vector so that a mismatch prints the bytes. The caller must make sure
// that n bytes can be read at p.
std::vector<uint8_t> Bytes(const void* p, size_t n)
{
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return std::vector<uint8_t>(b, b + n);
}

// Expected values are raw bytes, which fixes the channel order and the packing of each format.
// Both the byte colour and the float colour overloads are used.
TEST(PixelAccessTest, WritePixelEncodesEachFormat)
{
    const ColorRGBA32 c(255, 128, 0, 200);
    struct Case
    {
        TextureFormat format;
        std::vector<uint8_t> bytes;
    };
    // Packed formats are 16-bit words stored low byte first. In ARGB4444 alpha 200 becomes 12 and
    // the word is 0xCF80, stored as 80 CF. Alpha 200 sets the single ARGB1555 bit. Luminance comes
    // to 76.2 + 75.1 and is cut to 151.
    const Case cases[] = {
        {kTexFormatARGB4444, {0x80, 0xCF}},
        {kTexFormatRGB565, {0x00, 0xFC}},
        {kTexFormatARGB1555, {0x00, 0xFE}},
        {kTexFormatRGBA4444, {0x0C, 0xF8}},
        {kTexFormatBGRA32, {0, 128, 255, 200}},
        {kTexFormatABGR32, {200, 0, 128, 255}},
        {kTexFormatAlpha8, {200}},
        {kTexFormatLuminance8, {151}}, // 0.299 x 255 + 0.587 x 128
    };
    for (const Case& k : cases)
    {
        uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        WritePixel(out, c, k.format);
        EXPECT_EQ(k.bytes, Bytes(out, k.bytes.size())) << int(k.format);
    }
    uint8_t rgba[4];
    // Float colours are clamped before scaling: 1.5 gives 255, -1 gives 0 and 0.5 rounds up to
    // 128.
    WritePixel(rgba, ColorRGBAf(1.5f, -1.0f, 0.5f, 0.5f), kTexFormatRGBA32);
    EXPECT_EQ((std::vector<uint8_t>{255, 0, 128, 128}), Bytes(rgba, 4));
    uint16_t halves[4];
    // Byte channels are divided by 255 first. 128 / 255 is 0.50196, about four steps of 2^-11
    // above 0.5, hence 0x3804.
    WritePixel(reinterpret_cast<uint8_t*>(halves), c, kTexFormatRGBAHalf);
    EXPECT_EQ(0x3C00, halves[0]);
    EXPECT_EQ(0x3804, halves[1]) << "128 / 255 rounded to the nearest half";
    float argb[4];
    WritePixel(reinterpret_cast<uint8_t*>(argb), ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f), kTexFormatARGBFloat);
    EXPECT_EQ(0.4f, argb[0]);
    EXPECT_EQ(0.1f, argb[1]);
    uint16_t a1555 = 0;
    // An alpha of exactly 0.5 is enough to set the alpha bit, and with black as the colour nothing
    // else is set.
    WritePixel(reinterpret_cast<uint8_t*>(&a1555), ColorRGBAf(0, 0, 0, 0.5f), kTexFormatARGB1555);
    EXPECT_EQ(0x8000, a1555);
    uint32_t shared = 0;
    WritePixel(reinterpret_cast<uint8_t*>(&shared), ColorRGBAf(1, 1, 1, 0), kTexFormatRGB9e5Float);
    // Each mantissa of 256 with exponent 16 stands for 256 x 2^(16 - 24) = 1. The format has no
    // alpha field, so the colour's alpha of 0 is dropped.
    EXPECT_EQ(256u | 256u << 9 | 256u << 18 | 16u << 27, shared);
    LogCapture log;
    uint8_t untouched[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    // One call per overload. Each must log the message once and leave the destination alone, which
    // explains the count of 2.
    WritePixel(untouched, c, kTexFormatDXT1);
    WritePixel(untouched, ColorRGBAf(1, 1, 1, 1), kTexFormatRG16);
    EXPECT_EQ(2u, log.CountContaining("Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one "
                                      "of float formats"));
    EXPECT_EQ((std::vector<uint8_t>{0xEE, 0xEE, 0xEE, 0xEE}), Bytes(untouched, 4));
}

// The reverse of the test above, with literal bytes as input so that it does not depend on
// WritePixel being right.
TEST(PixelAccessTest, ReadPixelDecodesEachFormat)
{
    struct Case
    {
        TextureFormat format;
        std::vector<uint8_t> bytes;
        ColorRGBA32 expected;
    };
    const float two = 2.0f;
    // ARGB4444 bytes 21 43 form the word 0x4321: alpha 4, red 3, green 2 and blue 1, each times
    // 17. A red float of 2 clamps to 255. Alpha8 reads its colour as white, unlike an image blit,
    // which gives black.
    const Case cases[] = {
        {kTexFormatRGB565, {0xFF, 0xFF}, {255, 255, 255, 255}},   {kTexFormatAlpha8, {0x40}, {255, 255, 255, 64}},
        {kTexFormatRFloat, Bytes(&two, 4), {255, 255, 255, 255}}, // green and blue read as 1
        {kTexFormatARGB4444, {0x21, 0x43}, {51, 34, 17, 68}},     {kTexFormatARGB1555, {0x1F, 0x00}, {0, 0, 255, 0}},
        {kTexFormatABGR32, {1, 2, 3, 4}, {4, 3, 2, 1}},
    };
    for (const Case& k : cases)
    {
        ColorRGBA32 c;
        ReadPixelImpl(k.bytes.data(), k.format, c);
        EXPECT_EQ(k.expected, c) << int(k.format);
    }
    const float argb[4] = {0.25f, 1.0f, 0.5f, 0.0f};
    ColorRGBAf f;
    ReadPixelImpl(reinterpret_cast<const uint8_t*>(argb), kTexFormatARGBFloat, f);
    EXPECT_EQ(ColorRGBAf(1.0f, 0.5f, 0.0f, 0.25f), f);
    // With exponent 16 the scale is 1/256, so mantissas 256 and 128 read as 1 and 0.5. Blue is
    // left at 0, and alpha reads as 1 because the format stores none.
    const uint32_t shared = 256u | 128u << 9 | 16u << 27; // 2^(16 - 24) x mantissa
    ReadPixelImpl(reinterpret_cast<const uint8_t*>(&shared), kTexFormatRGB9e5Float, f);
    EXPECT_EQ(ColorRGBAf(1.0f, 0.5f, 0.0f, 1.0f), f);
    // The smallest positive half, 2^-24. A conversion that flushes denormals would return 0.
    const uint16_t denormal = 0x0001;
    ReadPixelImpl(reinterpret_cast<const uint8_t*>(&denormal), kTexFormatRHalf, f);
    EXPECT_EQ(5.9604645e-8f, f.r) << "halves convert exactly";
    LogCapture log;
    // An unsupported format logs an error and leaves the output as it was, so a caller that passes
    // an uninitialised colour gets no value from this call.
    ColorRGBAf kept(0.1f, 0.2f, 0.3f, 0.4f);
    ReadPixelImpl(reinterpret_cast<const uint8_t*>(argb), kTexFormatRG16, kept);
    EXPECT_EQ(ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f), kept);
    EXPECT_TRUE(log.Contains("Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, RGB24, Alpha8, "
                             "RGBAFloat, RGBAHalf or one of supported compressed formats."));
}

TEST(PixelAccessTest, WrappedAndBilinearReads)
{
    // A 4 x 1 RGBA32 row of distinct reds.
    uint8_t row[4][4] = {{10, 0, 0, 255}, {20, 0, 0, 255}, {30, 0, 0, 255}, {40, 0, 0, 255}};
    const uint8_t* data = &row[0][0];
    // The same wrap mode goes to both axes, and multiplying by 255 brings the result back to the
    // byte stored in the row. Mode 0 repeats, so x = 9 lands on 9 mod 4 = 1. Mode 1 clamps it to
    // the last texel, 3.
    auto red = [&](int wrap, int x)
    { return GetImagePixel<ColorRGBAf>(data, 4, 1, kTexFormatRGBA32, wrap, wrap, x, 0).r * 255.0f; };
    EXPECT_FLOAT_EQ(40, red(0, -1)) << "repeat";
    EXPECT_FLOAT_EQ(10, red(1, -1)) << "clamp";
    EXPECT_FLOAT_EQ(20, red(0, 9));
    EXPECT_FLOAT_EQ(40, red(1, 9));
    // Black then white, 2 x 1: texel i is centred on u = i / w.
    uint8_t bw[2][4] = {{0, 0, 0, 255}, {255, 255, 255, 255}};
    // u = 0.5 times a width of 2 is exactly texel 1, so the result is pure white. u = 0.25 falls
    // halfway between the two texels and gives 0.5. A convention with centres at (i + 0.5) / w
    // would give other numbers.
    EXPECT_FLOAT_EQ(1.0f, GetImagePixelBilinear(&bw[0][0], 2, 1, kTexFormatRGBA32, 1, 1, 0.5f, 0.0f).r);
    EXPECT_FLOAT_EQ(0.5f, GetImagePixelBilinear(&bw[0][0], 2, 1, kTexFormatRGBA32, 1, 1, 0.25f, 0.0f).r);
    // Compressed reads: white and the read error where blocks cannot be decoded alone.
    LogCapture log;
    const std::vector<uint8_t> dxt5(16, 0);
    // Both readers return opaque white instead of failing, so the log is the only way to tell this
    // from a white texel.
    EXPECT_EQ(ColorRGBAf(1, 1, 1, 1), GetImagePixel<ColorRGBAf>(dxt5.data(), 4, 4, kTexFormatDXT5, 0, 0, 1, 1));
    EXPECT_EQ(ColorRGBAf(1, 1, 1, 1), GetImagePixelBilinear(dxt5.data(), 4, 4, kTexFormatDXT5, 0, 0, 0.5f, 0.5f));
    EXPECT_EQ(2u, log.CountContaining("Unsupported texture format"));
}

// Bad arguments can break several rules at once, and the message shows which check runs first. The
// rows therefore fix the order as well as the checks.
TEST(PixelAccessTest, RectangleReadsCheckTheirArgumentsInOrder)
{
    std::vector<uint8_t> pixels(8 * 8 * 4, 7);
    std::vector<ColorRGBA32> out(64);
    struct Case
    {
        int x, y, w, h;
        TextureFormat format;
        const char* message;
    };
    // The second row is out of bounds on both sides and reports the far edge, -2 + 12 > 8, which
    // shows that the end is tested before the start. The third row ends inside the image and so
    // reaches the test for a negative start.
    const Case cases[] = {
        {0, 0, 0, 4, kTexFormatRGBA32, "Width and height must be positive"},
        {-2, 0, 12, 1, kTexFormatRGBA32, "Texture rectangle is out of bounds (-2 + 12 > 8)"},
        {-2, 0, 4, 1, kTexFormatRGBA32, "Texture rectangle is out of bounds (-2 < 0)"},
        {0, 6, 4, 4, kTexFormatRGBA32, "Texture rectangle is out of bounds (6 + 4 > 8)"},
        {0, 0, 2, 2, kTexFormatRG16, "Unsupported texture format - needs to be ARGB32"},
        {0, 0, 4, 4, kTexFormatDXT5,
         "Cannot access pixel data of compressed texture formats which cannot be partially decompressed (such as "
         "Crunch)."},
        {0, 0, 4, 4, kTexFormatPVRTC_RGBA4,
         "Cannot access pixel data of compressed texture formats which cannot be partially decompressed"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        EXPECT_FALSE(GetImagePixelBlock(pixels.data(), 8, 8, c.format, c.x, c.y, c.w, c.h, out.data()));
        // Exactly one message proves that the function stops at the first failed check. It is
        // fatal because the next line reads entry 0 of the log.
        ASSERT_EQ(1u, log.Count()) << c.message;
        EXPECT_TRUE(log.Contains(c.message)) << log.Get()[0].text;
    }
    ASSERT_TRUE(GetImagePixelBlock(pixels.data(), 8, 8, kTexFormatAlpha8, 1, 1, 2, 2, out.data()));
    // The last of the 2 x 2 results, so all rows and columns of the rectangle have been filled in
    // by then.
    EXPECT_EQ(ColorRGBA32(255, 255, 255, 7), out[3]);
    std::vector<ColorRGBAf> colours(16, ColorRGBAf(0.5f, 0.25f, 1.0f, 1.0f));
    struct SetCase
    {
        int x, w, count;
        TextureFormat format;
        const char* message;
    };
    // A 4 x 4 rectangle needs 16 colours, so 15 are refused, and the row at x = -1 shows that this
    // comes before the bounds. BGRA32 is refused here although WritePixel can encode it.
    const SetCase sets[] = {
        {0, 4, 16, kTexFormatDXT1, "Unsupported texture format"},
        {0, 4, 15, kTexFormatRGBA32, "Array size must be at least width*height"},
        {-1, 4, 15, kTexFormatRGBA32, "Array size must be at least width*height"}, // before the bounds
        {6, 4, 16, kTexFormatRGBA32, "Texture rectangle is out of bounds"},
        {0, 4, 16, kTexFormatBGRA32, "Unsupported texture format"},
    };
    for (const SetCase& s : sets)
    {
        LogCapture log;
        EXPECT_FALSE(SetImagePixelBlock(pixels.data(), 8, 8, s.format, s.x, 0, s.w, 4, s.count, colours.data()));
        EXPECT_TRUE(log.Contains(s.message)) << s.message;
    }
    ASSERT_TRUE(SetImagePixelBlock(pixels.data(), 8, 8, kTexFormatRGBA32, 4, 4, 4, 4, 16, colours.data()));
    // The rectangle covers 4 to 7 on both axes, so this is its last pixel. 0.25 x 255 = 63.75
    // rounds to 64.
    EXPECT_EQ((std::vector<uint8_t>{128, 64, 255, 255}), Bytes(&pixels[(7 * 8 + 7) * 4], 4));
    // The pixel directly above the rectangle. It also lies inside the refused rectangle at x = 6,
    // so it shows that the refusal wrote nothing there.
    EXPECT_EQ((std::vector<uint8_t>{7, 7, 7, 7}), Bytes(&pixels[(3 * 8 + 7) * 4], 4));
}

// The partial reads are compared with a decode of the whole image and not with the source pixels,
// because ASTC compression is lossy.
TEST(PixelAccessTest, CompressedRectanglesDecodeOnlyTheirBlocks)
{
    std::vector<uint8_t> rgba(24 * 12 * 4);
    // Alpha stays opaque while the colours vary from pixel to pixel, so reading from a wrong
    // position gives a different colour.
    for (size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = uint8_t(i % 4 == 3 ? 255 : (i * 7) % 251);
    const std::vector<uint8_t> blocks = EncodeASTC(rgba, 24, 12, 6);
    std::vector<uint8_t> whole(24 * 12 * 4);
    ASSERT_TRUE(DecompressNativeTextureFormat(kTexFormatASTC_RGBA_6x6, kTexFormatRGBA32, 24, 12, blocks.data(), 24, 12,
                                              whole.data()));
    // A rectangle across block edges reads what the whole image decodes to.
    std::vector<ColorRGBA32> part(5 * 4);
    // Columns 10 to 14 and rows 4 to 7 cross the block edges at x = 12 and y = 6, so parts of four
    // 6 x 6 blocks have to be joined.
    ASSERT_TRUE(GetImagePixelBlock(blocks.data(), 24, 12, kTexFormatASTC_RGBA_6x6, 10, 4, 5, 4, part.data()));
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 5; ++i)
        {
            // The rectangle's own coordinates are moved by its origin (10, 4) to find the same
            // pixel in the full image, while the part is packed five pixels to a row.
            const uint8_t* p = &whole[((size_t(4 + j) * 24) + 10 + i) * 4];
            EXPECT_EQ(ColorRGBA32(p[0], p[1], p[2], p[3]), part[size_t(j) * 5 + i]) << i << ", " << j;
        }
    const ColorRGBAf one = GetImagePixel<ColorRGBAf>(blocks.data(), 24, 12, kTexFormatASTC_RGBA_6x6, 0, 0, 13, 7);
    EXPECT_FLOAT_EQ(whole[(7 * 24 + 13) * 4] / 255.0f, one.r);
    // Crunched data decodes nothing here: the region reads as zeros, not as whatever memory held.
    DecompressedRegion region = HandleDecompression(blocks.data(), 8, 8, kTexFormatETC2_RGBA8Crunched, 0, 0, 8, 8);
    ASSERT_NE(nullptr, region.buffer);
    EXPECT_EQ(std::vector<uint8_t>(8 * 8 * 4, 0), Bytes(region.buffer, 8 * 8 * 4));
    // The region holds a buffer that the caller has to release through this function once it has
    // finished reading.
    FreeDecompressedRegion(region);
}

// All levels lie in one buffer, directly behind each other, and the caller provides the room for
// them.
TEST(PixelAccessTest, MipMapsHalveImagesAndAverageVolumeSlices)
{
    // 4 x 4 RGBA32 then levels of 2 x 2 and 1 x 1.
    std::vector<uint8_t> chain(4 * (16 + 4 + 1), 0xEE);
    // Red rises by 16 per pixel, from 0 to 240, so each 2 x 2 group has a mean of its own.
    for (int i = 0; i < 16; ++i)
        chain[size_t(i) * 4] = uint8_t(i * 16), chain[size_t(i) * 4 + 1] = 0, chain[size_t(i) * 4 + 2] = 0,
                          chain[size_t(i) * 4 + 3] = 255;
    CreateMipMap(chain.data(), 4, 4, 1, kTexFormatRGBA32);
    // Level 1 starts after the 16 pixels of level 0. Its reds are 40, 72, 168 and 200, and their
    // mean is the 120 expected in the last level at pixel 20.
    EXPECT_EQ(40, chain[16 * 4]) << "mean of 0, 16, 64, 80";
    EXPECT_EQ(255, chain[16 * 4 + 3]);
    EXPECT_EQ(120, chain[20 * 4]) << "the 1 x 1 level";
    // 2 x 2 x 3 Alpha8 volume: level 1 is 1 x 1 x 1 from slices 0 and 1 (slice 2 is odd and unused).
    std::vector<uint8_t> volume = {10, 10, 10, 10, 30, 30, 30, 30, 200, 200, 200, 200, 0xEE};
    CreateMipMap(volume.data(), 2, 2, 3, kTexFormatAlpha8);
    EXPECT_EQ(20, volume[12]);
    // Half volumes average in float.
    std::vector<uint16_t> halfVolume = {0x3C00, 0x3C00, 0x3C00, 0x3C00, 0x4000, 0x4000, 0x4000, 0x4000, 0xEEEE};
    // The slices hold 1.0 and 2.0. Averaging as bytes or as clamped values could not give 0x3E00,
    // which is 1.5.
    CreateMipMap(reinterpret_cast<uint8_t*>(halfVolume.data()), 2, 2, 2, kTexFormatRHalf);
    EXPECT_EQ(0x3E00, halfVolume[8]) << "1.5";
    LogCapture log;
    // A zero side is reported as a warning, not as an error, and the message names both
    // dimensions.
    CreateMipMap(chain.data(), 0, 4, 1, kTexFormatRGBA32);
    EXPECT_TRUE(log.Contains("Invalid width (0) or height (4) used for creating mipmaps."));
    EXPECT_EQ(kLogTypeWarning, log.Get()[0].type);
}

// The largest channel decides the exponent for all three, and the others are scaled to it. Alpha
// plays no part.
TEST(RGB9E5Test, PacksWithASharedExponent)
{
    struct Case
    {
        ColorRGBAf colour;
        uint32_t r, g, b, exponent;
    };
    // For 0.5 and 0.25 the exponent is 15, so the scale is 512 and the mantissas are 256 and 128.
    // 0.99999 x 512 rounds to 512, which does not fit in 9 bits, so it becomes 256 with exponent
    // 16. The largest value is 511 x 2^7 = 65408, and 1e9 is clamped to it. Negative channels and
    // NaN become 0.
    const Case cases[] = {
        {{0, 0, 0, 1}, 0, 0, 0, 0},
        {{1, 1, 1, 0}, 256, 256, 256, 16},
        {{0.5f, 0.25f, 0, 0}, 256, 128, 0, 15},
        {{1e9f, -5, 65408, 0}, 511, 0, 511, 31},
        {{std::nanf(""), 1, 0, 0}, 0, 256, 0, 16},
        {{0.99999f, 0, 0, 0}, 256, 0, 0, 16}, // rounds up to 512: the exponent moves up
    };
    for (const Case& c : cases)
    {
        uint32_t word = 0;
        float3_to_rgb9e5(c.colour, word);
        // The word holds three 9-bit mantissas from the lowest bit up, red first, and the exponent
        // in the top 5 bits.
        EXPECT_EQ(c.r, word & 511) << c.colour.r;
        EXPECT_EQ(c.g, (word >> 9) & 511) << c.colour.r;
        EXPECT_EQ(c.b, (word >> 18) & 511) << c.colour.r;
        EXPECT_EQ(c.exponent, word >> 27) << c.colour.r;
    }
}
} // namespace pixel_access_tests
