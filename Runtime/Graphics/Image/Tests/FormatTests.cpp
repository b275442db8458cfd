// Texture format sizes and properties, and graphics format descriptors.
#include <gtest/gtest.h>

#include "Runtime/Graphics/GraphicsFormat.h"
#include "Runtime/Graphics/Image/TextureDecompression.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <cstring>
#include <string>

namespace format_tests
{
// Each row names a size, a format and the byte count expected from CalculateImageSize, so a new
// format rule needs one more row and no new code.
TEST(TextureFormatTest, ImageSizesFollowEachFormatsRule)
{
    struct Case
    {
        int width, height;
        TextureFormat format;
        // The expected size is 64 bits wide because the last row does not fit in 32 bits and would
        // otherwise compare truncated.
        uint64_t bytes;
    };
    // Small block-compressed images are first raised to the format's smallest size. A 1 x 1
    // PVRTC_RGB2 image counts as 16 x 8 at 2 bits, or 32 bytes. In the 5 x 3 ETC row only the
    // height is raised, so 5 x 4 x 4 bits gives 10 bytes where two whole blocks would give 16.
    // ASTC does count whole blocks: 256 / 5 rounds up to 52, and 52 x 52 x 16 is 43264. A zero or
    // negative side gives 0 and is not raised, and so do crunched and unknown formats.
    const Case cases[] = {
        {1, 1, kTexFormatDXT1, 8},
        {1, 1, kTexFormatDXT5, 16},
        {1, 1, kTexFormatETC_RGB4, 8},
        {1, 1, kTexFormatEAC_RG, 16},
        {1, 1, kTexFormatPVRTC_RGB2, 32},
        {1, 1, kTexFormatPVRTC_RGB4, 32},
        {1, 1, kTexFormatASTC_RGB_12x12, 16},
        {1, 1, kTexFormatRGBAFloat, 16},
        {5, 3, kTexFormatETC_RGB4, 10}, // bits per pixel, not whole blocks
        {256, 256, kTexFormatASTC_RGBA_5x5, 43264},
        {256, 256, kTexFormatASTC_RGB_10x10, 10816},
        {256, 256, kTexFormatPVRTC_RGBA4, 32768},
        {7, 3, kTexFormatYUY2, 42},
        {4, 4, kTexFormatDXT1Crunched, 0},
        {64, 64, kTexFormatETC2_RGBA8Crunched, 0},
        {0, 5, kTexFormatRGBA32, 0},
        {5, 0, kTexFormatDXT1, 0},
        {-4, 4, kTexFormatRGBA32, 0},
        {3, 2, kTexFormatABGR32, 24},
        {3, 2, kTexFormatLuminance8, 6},
        {3, 2, kTexFormatARGB1555, 12},
        {4, 4, TextureFormat(37), 0},
        {4, 4, TextureFormat(-7), 0},
        {4, 4, TextureFormat(0x7FFFFFFF), 0},
        // 64-bit sizes: 65536 x 65536 RGBA floats are 64 GB.
        {65536, 65536, kTexFormatRGBAFloat, uint64_t(65536) * 65536 * 16},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.bytes, CalculateImageSize(c.width, c.height, c.format))
            << c.width << " x " << c.height << " format " << int(c.format);
}

// Level counts, level sizes and offsets are checked against each other as well as against
// literals, since an offset is the sum of the levels before it.
TEST(TextureFormatTest, MipChainsCountLevelsAndNeverShiftPastTheirBits)
{
    // The longest side decides the count, with halving rounded down: 256 takes nine levels to
    // reach 1, while 255 goes 127, 63, 31, 15, 7, 3, 1 and has eight.
    EXPECT_EQ(9, CalculateMipMapCount3D(256, 1, 1));
    EXPECT_EQ(8, CalculateMipMapCount3D(255, 3, 1));
    // An image without any extent has no levels at all, not one.
    EXPECT_EQ(0, CalculateMipMapCount3D(0, 0, 0));
    EXPECT_EQ(24u, CalculateImageMipMapSize(4, 4, kTexFormatDXT1)); // 3 levels of one block
    EXPECT_EQ(0u, CalculateMipMapOffset(64, 64, kTexFormatRGBA32, 0));
    // The offset of level 2 is the size of levels 0 and 1, here 64 x 64 and 32 x 32 pixels of 4
    // bytes.
    EXPECT_EQ(64u * 64 * 4 + 32u * 32 * 4, CalculateMipMapOffset(64, 64, kTexFormatRGBA32, 2));
    // Where level 3 starts is also where a chain of three levels ends, so both functions must
    // agree on this number.
    EXPECT_EQ(CalculateMipMapOffset(16, 8, kTexFormatRGB24, 3),
              CalculateImageSizeWithMipCount(16, 8, kTexFormatRGB24, 3));
    EXPECT_EQ(32u, CalculateImageMipLevelSize(64, 64, kTexFormatPVRTC_RGB2, 6)); // 1 x 1, raised to 16 x 8
    // Shifts of 32 and more give 1 x 1 levels, not the wrapped shift's level.
    EXPECT_EQ(4u, CalculateImageMipLevelSize(1 << 20, 1 << 20, kTexFormatRGBA32, 32));
    // A 32-bit shift that wraps would treat 40 as 8 and return the size of a 4096 x 4096 level.
    EXPECT_EQ(4u, CalculateImageMipLevelSize(1 << 20, 1 << 20, kTexFormatRGBA32, 40));
    // The first two levels take 64 and 16 bytes, which leaves 11 of the 13 requested levels at 4
    // bytes each.
    EXPECT_EQ(64u + 16u + 11 * 4u, CalculateMipMapOffset(4, 4, kTexFormatRGBA32, 13)); // past the chain: 1 x 1 each
}

// Covers the small per-format queries, including how they answer for values that no format uses.
// Those values must give a defined result rather than index outside a table.
TEST(TextureFormatTest, PropertiesAndLayoutsOfKnownAndUnknownValues)
{
    EXPECT_TRUE(IsValidTextureFormat(kTexFormatAlpha8));
    EXPECT_FALSE(IsValidTextureFormat(TextureFormat(37)));
    // ABGR32 is not a valid texture format by this query, yet the next check shows that it still
    // has a pixel size. Validity must not be inferred from a non-zero byte count.
    EXPECT_FALSE(IsValidTextureFormat(kTexFormatABGR32));
    EXPECT_EQ(4, GetBytesFromTextureFormat(kTexFormatABGR32));
    EXPECT_EQ(1, GetBytesFromTextureFormat(kTexFormatLuminance8));
    EXPECT_EQ(2, GetBytesFromTextureFormat(kTexFormatARGB1555));
    // A block-compressed format has no whole number of bytes per pixel, so the answer is 0. Code
    // that divides or multiplies by this value has to handle that.
    EXPECT_EQ(0, GetBytesFromTextureFormat(kTexFormatDXT5));
    EXPECT_EQ(16, GetMinimumTextureMipSizeForFormat(kTexFormatPVRTC_RGBA2));
    EXPECT_EQ(8, GetMinimumTextureMipSizeForFormat(kTexFormatETC_RGB4_3DS));
    EXPECT_EQ(4, GetTextureSizeAllowedMultiple(kTexFormatETC2_RGBA8Crunched));
    EXPECT_TRUE(HasAlphaTextureFormat(kTexFormatASTC_RGBA_8x8));
    EXPECT_FALSE(HasAlphaTextureFormat(kTexFormatASTC_RGB_8x8));
    // RGB9e5 counts as HDR here but not as a float format a few lines below, so the two queries
    // are not interchangeable.
    EXPECT_TRUE(IsHDRFormat(kTexFormatRGB9e5Float));
    EXPECT_TRUE(IsHalfTextureFormat(kTexFormatRGHalf));
    EXPECT_TRUE(IsFloatTextureFormat(kTexFormatARGBFloat));
    EXPECT_FALSE(IsFloatTextureFormat(kTexFormatRGB9e5Float));
    // Formats without a layout of their own, and values outside every table, read as RGBA8888.
    const TextureFormat rgba8888[] = {kTexFormatRGBA32,  kTexFormatDXT5,    kTexFormatRGB9e5Float,
                                      TextureFormat(37), TextureFormat(-1), TextureFormat(123456)};
    // Comparing addresses proves that the very same descriptor object is returned, not merely one
    // with equal contents.
    for (TextureFormat f : rgba8888)
        EXPECT_EQ(&TexFormatRGBA8888, &GetTextureFormatInfo(f)) << int(f);
    EXPECT_EQ(&TexFormatRG88, &GetTextureFormatInfo(kTexFormatRG16));
    EXPECT_EQ(&TexFormatRG88, &GetTextureFormatInfo(kTexFormatYUY2));
    // An unknown value has size 0 although its layout reads as RGBA8888, so the layout fallback
    // does not make it a usable format.
    EXPECT_EQ(0u, CalculateImageSize(8, 8, TextureFormat(123456)));
    EXPECT_FALSE(HasAlphaTextureFormat(TextureFormat(-1)));
    // The answer depends on the pair: Alpha8 is refused with 17 and accepted with 11.
    EXPECT_FALSE(IsSupportedReadPixelsFormat(kTexFormatAlpha8, 17));
    EXPECT_TRUE(IsSupportedReadPixelsFormat(kTexFormatAlpha8, 11));
    EXPECT_TRUE(IsSupportedReadPixelsFormat(kTexFormatARGBFloat, 4));
    EXPECT_FALSE(IsSupportedReadPixelsFormat(kTexFormatRGB565, 16));
}

// Every row runs both functions: the plain decode values, and the same values with an intensity
// applied. An intensity of 1 must leave them equal.
TEST(TextureFormatTest, DecodeValuesByUsageModeAndColorSpace)
{
    struct Case
    {
        int mode, textureColorSpace, colorSpace;
        float intensity;
        Vector4f plain, withIntensity;
    };
    // The second row raises 5 to the power 2.2, giving 34.493. The third scales 2 by 0.5 to give
    // 1. Modes 4 and 12 ignore the intensity, so 0.3 and 0.5 change nothing there. In the 0.04 row
    // the intensity lies on the straight part of the sRGB curve and is divided by 12.92, giving
    // about 0.0031. A plain power of 2.2 would give about 0.0008, which is outside the tolerance.
    const Case cases[] = {
        {2, 0, 0, 1.0f, {5, 1, 0, 1}, {5, 1, 0, 1}},
        {5, 1, 0, 1.0f, {34.493244f, 2.2f, 0, 1}, {34.493244f, 2.2f, 0, 1}},
        {1, 0, 0, 0.5f, {2, 1, 0, 0}, {1, 1, 0, 0}},
        {7, 1, 0, 1.0f, {4.5947938f, 1, 0, 0}, {4.5947938f, 1, 0, 0}}, // L(2) = 2^2.2
        {4, 1, 1, 0.3f, {2, 1, -1, 0}, {2, 1, -1, 0}},
        {0, 0, 1, 1.0f, {1, 1, 0, 0}, {1, 1, 0, 0}},
        {0, 0, 1, 0.04f, {1, 1, 0, 0}, {0.04f / 12.92f, 1, 0, 0}},
        {12, 1, 1, 0.5f, {1, 1, 0, 0}, {1, 1, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        const Vector4f plain = GetTextureDecodeValues(c.mode, c.textureColorSpace);
        const Vector4f with =
            GetTextureDecodeValuesWithIntensity(c.mode, c.textureColorSpace, c.colorSpace, c.intensity);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_NEAR(c.plain[i], plain[i], 1e-4f) << i;
            EXPECT_NEAR(c.withIntensity[i], with[i], 1e-4f) << i;
        }
    }
}

// Names are looked up by raw format number, so the table also pins the numbering of the enum.
TEST(GraphicsFormatTest, DisplayNamesAreBuiltFromTheDescriptors)
{
    struct Case
    {
        int format;
        const char* name;
    };
    // Numbers just past either end, 146 and -3, must read as None instead of indexing a
    // descriptor. Format 143 shows that a name can end without a data type.
    const Case cases[] = {
        {0, "None"},
        {140, "YUV"},
        {145, "YUV"},
        {4, "RGBA8 sRGB"},
        {8, "RGBA8 UNorm"},
        {46, "RG16 SFloat"},
        {48, "RGBA16 SFloat"},
        {44, "RGBA32 SInt"},
        {59, "RGB9E5 UFloat"},
        {61, "Alpha8 UNorm"},
        {63, "BGR8 sRGB"},
        {84, "ARGB8 sRGB"},
        {86, "ARGB32 SFloat"},
        {87, "D16 UInt"},
        {89, "D24 UInt S8 UInt"},
        {93, "RGB Compressed DXT1 sRGB"},
        {101, "RG Compressed BC5 UNorm"},
        {104, "RGB Compressed BC6H SFloat"},
        {112, "RGBA Compressed PVRTC 2BPP UNorm"},
        {120, "RGBA Compressed ETC2 punchthrough sRGB"},
        {125, "R Compressed EAC SNorm"},
        {139, "RGBA Compressed ASTC12X12 UNorm"},
        {141, "RGBA4 UNorm"},
        {143, "RGBA4"},
        {146, "None"},
        {-3, "None"},
    };
    for (const Case& c : cases)
    {
        // The two functions hand out the name in different forms, and both must spell it alike.
        // Text is compared, not pointers.
        EXPECT_EQ(std::string(c.name), GetGraphicsFormatString(GraphicsFormat(c.format)).c_str()) << c.format;
        EXPECT_STREQ(c.name, GetFormatName(GraphicsFormat(c.format))) << c.format;
    }
}

// Checks single descriptor fields, then the mip sizes computed from them, then the mappings
// between texture formats and graphics formats.
TEST(GraphicsFormatTest, DescriptorQueriesAndMipSizes)
{
    EXPECT_TRUE(IsAlphaOnlyFormat(GraphicsFormat(61)));
    EXPECT_TRUE(IsAlphaOnlyFormat(GraphicsFormat(62)));
    // Counting over the whole enum shows that 61 and 62 are the only alpha-only formats. A
    // descriptor wrongly marked as alpha-only raises the count above 2.
    int alphaOnly = 0;
    for (int f = 0; f < kGraphicsFormatCount; ++f)
        alphaOnly += IsAlphaOnlyFormat(GraphicsFormat(f));
    EXPECT_EQ(2, alphaOnly);
    EXPECT_TRUE(IsSRGBFormat(GraphicsFormat(64)));
    EXPECT_FALSE(IsSRGBFormat(GraphicsFormat(66)));
    EXPECT_TRUE(IsFloatFormat(kFormatD32_SFloat));
    EXPECT_FALSE(IsFloatFormat(kFormatE5B9G9R9_UFloatPack32));
    // BC6H holds half-float data but counts as neither half nor float here, like the
    // shared-exponent format above.
    EXPECT_FALSE(IsHalfFormat(kFormatRGB_BC6H_UFloat));
    EXPECT_FALSE(IsFloatFormat(kFormatRGB_BC6H_UFloat));
    EXPECT_TRUE(IsIntegerFormat(kFormatD16_UNorm)) << "not normalised";
    EXPECT_FALSE(IsIntegerFormat(kFormatR8G8B8A8_UNorm));
    EXPECT_EQ(kFormatR32G32B32A32_SFloat, GetDesc(kFormatR16G16B16A16_SFloat).fallbackFormat);
    EXPECT_EQ(kFormatR8G8B8A8_UNorm, GetDesc(kFormatR8G8B8_UNorm).fallbackFormat);
    EXPECT_EQ(kFormatNone, GetDesc(kFormatR32G32B32_UInt).fallbackFormat);
    EXPECT_EQ(kFormatRGBA_DXT5_UNorm, GetDesc(kFormatRGBA_DXT1_UNorm).alphaFormat);
    EXPECT_EQ(TextureFormat(7), GetTextureFormat(kFormatR5G6B5_UNormPack16));
    EXPECT_EQ(TextureFormat(13), GetTextureFormat(GraphicsFormat(144)));
    EXPECT_EQ(RenderTextureFormat(7), GetDesc(GraphicsFormat(141)).renderTextureFormat);
    EXPECT_EQ(2, GetDesc(GraphicsFormat(140)).blockDepth);
    // The table swaps entries 0 and 2 and leaves green and alpha in place, which is why it reads
    // the same in both directions.
    const uint32_t bgra[4] = {2, 1, 0, 3};
    EXPECT_EQ(0, std::memcmp(bgra, GetDesc(kFormatB8G8R8A8_UNorm).components, sizeof(bgra)));

    struct Mip
    {
        int width, height, format;
        size_t bytes;
    };
    // Partial blocks count as whole ones: 5 x 5 in format 98 needs 2 x 2 blocks of 16 bytes, or
    // 64. Some formats also have a minimum mip size, so 1 x 1 takes 32 bytes in format 109 and 64
    // in format 107. A zero or negative side gives 0.
    const Mip mips[] = {{0, 4, 8, 0},   {3, 3, 94, 8},        {5, 5, 98, 64},  {1, 1, 109, 32}, {1, 1, 107, 64},
                        {1, 1, 117, 8}, {100, 100, 8, 40000}, {6, 6, 133, 16}, {1, 1, 115, 8},  {-2, 4, 94, 0}};
    for (const Mip& m : mips)
        EXPECT_EQ(m.bytes, ComputeMipmapSize(m.width, m.height, GraphicsFormat(m.format))) << m.format;
    // The overload with a depth multiplies the slice size: three slices of 16 one-byte pixels.
    EXPECT_EQ(size_t(3 * 16), ComputeMipmapSize(4, 4, 3, kFormatR8_UNorm));
    // A minimum width of 1 does not mean uncompressed: format 93 is DXT1 and still reports 1,
    // although its data is stored in blocks.
    const int minWidths[][2] = {{107, 16}, {109, 8}, {117, 4}, {124, 4}, {93, 1}, {128, 1}, {8, 1}};
    for (const auto& m : minWidths)
        EXPECT_EQ(m[1], ComputeMinMipmapWidth(GraphicsFormat(m[0]))) << m[0];

    EXPECT_EQ(kFormatR8G8B8A8_SRGB, GetGraphicsFormat(kTexFormatRGBA32, true));
    EXPECT_EQ(kFormatR8G8B8A8_UNorm, GetGraphicsFormat(kTexFormatRGBA32, false));
    // Asking for sRGB is a preference. A half-float format has no such variant, so the linear
    // format comes back instead of None.
    EXPECT_EQ(kFormatR16G16B16A16_SFloat, GetGraphicsFormat(kTexFormatRGBAHalf, true));
    EXPECT_EQ(GraphicsFormat(118), GetGraphicsFormat(kTexFormatETC_RGB4, true));
    EXPECT_EQ(GraphicsFormat(140), GetGraphicsFormat(kTexFormatYUY2, false));
    EXPECT_EQ(kFormatNone, GetGraphicsFormat(TextureFormat(39), true));
    EXPECT_EQ(kFormatNone, GetGraphicsFormat(TextureFormat(-100), false));
    const MSAALevelDesc msaa = GetMSAALevelDesc(kMSAALevel4);
    EXPECT_EQ(6, msaa.formatUsage);
    EXPECT_EQ(4, msaa.sampleCount);
}

// The GraphicsFormat overload prints the full display name. The TextureFormat overload prints only
// a family such as ETC2 or Crunch, or the number when it knows no family.
TEST(GraphicsFormatTest, DecompressionWarningsNameTheFormatOrItsFamily)
{
    LogCapture log;
    PrintWarningAboutDecompressingTexture(GraphicsFormat(120));
    PrintWarningAboutDecompressingTexture(TextureFormat(65));
    PrintWarningAboutDecompressingTexture(TextureFormat(64));
    PrintWarningAboutDecompressingTexture(TextureFormat(37));
    PrintWarningAboutDecompressingTexture(TextureFormat(29));
    const auto lines = log.Get();
    // This has to be fatal, because the checks below index five entries and would read past the
    // end of a shorter list.
    ASSERT_EQ(5u, lines.size());
    EXPECT_EQ("WARNING: RGBA Compressed ETC2 punchthrough sRGB format is not supported, decompressing texture\n",
              lines[0].text);
    EXPECT_EQ("WARNING: ETC2 texture format is not supported, decompressing texture\n", lines[1].text);
    EXPECT_EQ("WARNING: ETC texture format is not supported, decompressing texture\n", lines[2].text);
    EXPECT_EQ("WARNING: Compressed texture format (37) is not supported, decompressing texture\n", lines[3].text);
    EXPECT_EQ("WARNING: Crunch texture format is not supported, decompressing texture\n", lines[4].text);
}
} // namespace format_tests
