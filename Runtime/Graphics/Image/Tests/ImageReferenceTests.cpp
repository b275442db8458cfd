// CPU images: views, clipping, format-converting copies and PVRTC decoding.
#include <gtest/gtest.h>

#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Image/TextureDecompression.h"

#include <array>
#include <cstring>
#include <vector>

namespace image_reference_tests
{
// A view that cannot be used must report itself empty and must also ignore blits, so both are
// checked for every row.
TEST(ImageReferenceTest, OnlyImageFormatsOfAPositiveSizeWithPixelsMakeAView)
{
    // Large enough for 4 x 4 pixels of 4 bytes, the biggest view in the table.
    uint8_t pixels[64] = {};
    struct Case
    {
        int width, height;
        TextureFormat format;
        void* data;
        bool empty;
    };
    // A null pointer, a side of zero or less, and a format outside the image formats each make the
    // view empty on their own. ABGR32 is accepted here, so the set differs from a plain test for
    // known formats.
    const Case cases[] = {
        {4, 4, kTexFormatRGBA32, pixels, false}, {4, 4, kTexFormatDXT1, pixels, true},
        {0, 4, kTexFormatRGBA32, pixels, true},  {4, -1, kTexFormatRGBA32, pixels, true},
        {4, 4, kTexFormatRGBA32, nullptr, true}, {4, 4, kTexFormatAlpha16, pixels, true},
        {2, 2, kTexFormatABGR32, pixels, false}, {2, 2, TextureFormat(1001), pixels, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.format));
        ImageReference image(c.width, c.height, c.width * 4, c.format, c.data);
        EXPECT_EQ(c.empty, image.IsEmpty());
        // A blit into an empty view changes nothing.
        uint8_t source[64];
        // All source bytes are the same, so the check on the first byte holds whatever channel
        // order the destination format has.
        std::memset(source, 7, sizeof(source));
        image.BlitImage(ImageReference(4, 4, 16, kTexFormatRGBA32, source));
        EXPECT_EQ(c.empty ? 0 : 7, pixels[0]);
        // Cleared again because the rows share this buffer, and a 7 left by one row would fail the
        // next empty one.
        std::memset(pixels, 0, sizeof(pixels));
    }
}

// Clipping returns another view onto the same pixels, so the test checks the start address and the
// row pitch as well as the size.
TEST(ImageReferenceTest, ClipImageKeepsThePartInsideTheImage)
{
    std::vector<uint8_t> pixels(8 * 8 * 4);
    const ImageReference image(8, 8, 32, kTexFormatRGBA32, pixels.data());
    struct Case
    {
        int x, y, width, height;
        int expectWidth, expectHeight;
        // Byte distance of the clipped view from the first pixel. A value of -1 marks rows whose
        // result must be empty.
        ptrdiff_t offset;
    };
    // In the second row x moves from -3 to 0 while the width stays 10 and is then cut to 8. Moving
    // both would give 7. The height is what remains below y, 8 - 2 = 6. In the last row 8 - 9 is
    // negative, and the width must stop at 0.
    const Case cases[] = {
        {0, 0, 8, 8, 8, 8, 0},
        {-3, 2, 10, 10, 8, 6, 2 * 32}, // a negative x moves the start, not the width
        {2, 3, 4, 2, 4, 2, 3 * 32 + 2 * 4},
        {6, 6, 4, 4, 2, 2, 6 * 32 + 6 * 4},
        {9, 0, 4, 4, 0, 4, -1}, // no width left: empty
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        const ImageReference clipped = image.ClipImage(c.x, c.y, c.width, c.height);
        EXPECT_EQ(c.expectWidth, clipped.GetWidth());
        EXPECT_EQ(c.expectHeight, clipped.GetHeight());
        // The pitch stays that of the full image, because the next row of the clipped view still
        // lies 32 bytes further on.
        EXPECT_EQ(32, clipped.GetRowBytes());
        if (c.offset >= 0)
        {
            EXPECT_EQ(pixels.data() + c.offset, clipped.GetImageData());
        }
        else
        {
            EXPECT_TRUE(clipped.IsEmpty());
        }
    }
}

TEST(ImageReferenceTest, OffsetBlitsAreCutAtTheDestinationsEdgesAndFlipsReverseRows)
{
    // A 3 x 2 RGB24 source of distinct pixels into a 4 x 4 RGBA32 image at (2, 3).
    uint8_t source[2][9];
    // The values run from 10 to 27. None is zero, so a copied byte cannot be mistaken for the
    // cleared destination.
    for (int i = 0; i < 18; ++i)
        source[i / 9][i % 9] = uint8_t(10 + i);
    std::vector<uint8_t> dest(4 * 4 * 4, 0);
    ImageReference image(4, 4, 16, kTexFormatRGBA32, dest.data());
    // Only the source's first row and first two columns fit: x = 2 and 3, y = 3. Without the cut
    // the third column would run into the next row's memory, or past the buffer.
    image.BlitImage(2, 3, ImageReference(3, 2, 9, kTexFormatRGB24, source));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            const uint8_t* p = &dest[size_t(y) * 16 + size_t(x) * 4];
            if (x >= 2 && y == 3)
            {
                const uint8_t* s = &source[0][(x - 2) * 3];
                // RGB24 carries no alpha, so the copy fills in 255. The extra parentheses keep the
                // commas in the braces from splitting the macro's arguments.
                EXPECT_EQ((std::array<uint8_t, 4>{s[0], s[1], s[2], 255}),
                          (std::array<uint8_t, 4>{p[0], p[1], p[2], p[3]}));
            }
            else
            {
                // The OR is zero only when all four bytes are, so one check covers the whole
                // pixel.
                EXPECT_EQ(0, p[0] | p[1] | p[2] | p[3]) << x << ", " << y;
            }
        }
    // Negative offsets cut the source's first rows and columns.
    std::vector<uint8_t> small(2 * 2 * 3, 0);
    // With an offset of -1 on both axes the destination's first pixel takes the source pixel at
    // (1, 1), whose red is 10 + 9 + 3 = 22. The view is a temporary, but it writes straight into
    // the vector.
    ImageReference(2, 2, 6, kTexFormatRGB24, small.data())
        .BlitImage(-1, -1, ImageReference(3, 2, 9, kTexFormatRGB24, source));
    EXPECT_EQ(source[1][3], small[0]);
    EXPECT_EQ(0, small[6]) << "the source has no row for the second destination row";

    uint8_t rows[3][2] = {{1, 1}, {2, 2}, {3, 3}};
    // An odd number of rows shows that the middle one stays in place while the outer two trade.
    ImageReference(2, 3, 2, kTexFormatAlpha8, rows).FlipImageY();
    EXPECT_EQ(3, rows[0][0]);
    EXPECT_EQ(2, rows[1][1]);
    EXPECT_EQ(1, rows[2][0]);
}

// Every format is written from one RGBA32 pixel and then read back, so a mistake shared by both
// directions still shows in the literal bytes between them.
TEST(ImageReferenceTest, ConversionsBetweenLayoutsKeepChannelsInTheirPlaces)
{
    // One RGBA32 pixel (r 255, g 128, b 0, a 64) in each format, and back to RGBA32.
    const uint8_t rgba[4] = {255, 128, 0, 64};
    struct Case
    {
        TextureFormat format;
        std::vector<uint8_t> bytes;
        std::array<uint8_t, 4> back; // what converting the bytes back to RGBA32 gives
    };
    // Narrow channels widen by repeating their upper bits. Green 32 of 63 becomes 128 + 2 = 130,
    // and 16 of 31 becomes 132. That is why the value read back is not the original 128. In
    // ARGB1555 an alpha of 64 falls to 0. On the way back a missing colour channel reads as 0 and
    // a missing alpha as 255.
    const Case cases[] = {
        {kTexFormatRGBA32, {255, 128, 0, 64}, {255, 128, 0, 64}},
        {kTexFormatARGB32, {64, 255, 128, 0}, {255, 128, 0, 64}},
        {kTexFormatBGRA32, {0, 128, 255, 64}, {255, 128, 0, 64}},
        {kTexFormatABGR32, {64, 0, 128, 255}, {255, 128, 0, 64}},
        {kTexFormatRGB24, {255, 128, 0}, {255, 128, 0, 255}},
        {kTexFormatBGR24, {0, 128, 255}, {255, 128, 0, 255}},
        {kTexFormatAlpha8, {64}, {0, 0, 0, 64}},
        {kTexFormatR8, {255}, {255, 0, 0, 255}},
        {kTexFormatRG16, {255, 128}, {255, 128, 0, 255}},
        // 16-bit words, little-endian: red 31, green 32 of 63 (8 of 15), blue 0, alpha 4 of 15.
        {kTexFormatRGB565, {0x00, 0xFC}, {255, 130, 0, 255}},
        {kTexFormatRGBA4444, {0x04, 0xF8}, {255, 136, 0, 68}},
        {kTexFormatARGB4444, {0x80, 0x4F}, {255, 136, 0, 68}},
        {kTexFormatARGB1555, {0x00, 0x7E}, {255, 132, 0, 0}},
        {kTexFormatRHalf, {0x00, 0x3C}, {255, 0, 0, 255}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.format));
        // The buffer is exactly one pixel of the format, and the filler makes a byte that was
        // never written stand out.
        std::vector<uint8_t> bytes(c.bytes.size(), 0xEE);
        ImageReference(1, 1, int(bytes.size()), c.format, bytes.data())
            .BlitImage(ImageReference(1, 1, 4, kTexFormatRGBA32, const_cast<uint8_t*>(rgba)));
        EXPECT_EQ(c.bytes, bytes);
        std::array<uint8_t, 4> back{};
        // Reads the bytes just produced by the first blit, so this half depends on the check above
        // having passed.
        ImageReference(1, 1, 4, kTexFormatRGBA32, back.data())
            .BlitImage(ImageReference(1, 1, int(bytes.size()), c.format, bytes.data()));
        EXPECT_EQ(c.back, back);
    }
    // Floats and halves keep values outside 0..1 between themselves; bytes clamp.
    const float wide[4] = {2.0f, -1.0f, 0.5f, 1.0f};
    uint16_t halves[4] = {};
    // The expected half bit patterns are 0x4000 for 2, 0xBC00 for -1, 0x3800 for 0.5 and 0x3C00
    // for 1. A path through bytes would have lost the first two.
    ImageReference(1, 1, 8, kTexFormatRGBAHalf, halves)
        .BlitImage(ImageReference(1, 1, 16, kTexFormatRGBAFloat, const_cast<float*>(wide)));
    EXPECT_EQ((std::array<uint16_t, 4>{0x4000, 0xBC00, 0x3800, 0x3C00}),
              (std::array<uint16_t, 4>{halves[0], halves[1], halves[2], halves[3]}));
    float argb[4] = {};
    // Alpha moves to the front, so the 1 that was last comes first and the other three keep their
    // order.
    ImageReference(1, 1, 16, kTexFormatARGBFloat, argb).BlitImage(ImageReference(1, 1, 8, kTexFormatRGBAHalf, halves));
    EXPECT_EQ((std::array<float, 4>{1.0f, 2.0f, -1.0f, 0.5f}),
              (std::array<float, 4>{argb[0], argb[1], argb[2], argb[3]}));
    uint8_t clamped[4] = {};
    // Going to bytes 2 clamps to 255 and -1 to 0, while 0.5 x 255 = 127.5 rounds up to 128.
    ImageReference(1, 1, 4, kTexFormatRGBA32, clamped).BlitImage(ImageReference(1, 1, 8, kTexFormatRGBAHalf, halves));
    EXPECT_EQ((std::array<uint8_t, 4>{255, 0, 128, 255}),
              (std::array<uint8_t, 4>{clamped[0], clamped[1], clamped[2], clamped[3]}));
}

// Conversion covers consecutive images in one call, optionally with a destination pitch, and
// reports false when either step is impossible.
TEST(ImageReferenceTest, ConvertMipmapConvertsEveryImageAndRefusesWhatHasNoCPUForm)
{
    // Six 2 x 1 RGBA images into BGRA: red and blue swap in each.
    std::vector<uint8_t> source(6 * 2 * 4), dest(source.size(), 0);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = uint8_t(i);
    // The last argument is the number of images. Six images of two pixels are stored one after
    // another, which is why the loop below runs over 12 pixels.
    ASSERT_TRUE(ConvertMipmap(kFormatR8G8B8A8_UNorm, source.data(), kFormatB8G8R8A8_UNorm, dest.data(), 2, 1, 6));
    for (size_t pixel = 0; pixel < 12; ++pixel)
    {
        EXPECT_EQ(source[pixel * 4 + 2], dest[pixel * 4 + 0]);
        EXPECT_EQ(source[pixel * 4 + 0], dest[pixel * 4 + 2]);
        EXPECT_EQ(source[pixel * 4 + 3], dest[pixel * 4 + 3]);
    }
    // Rows of the destination `destRowBytes` apart.
    std::vector<uint8_t> padded(2 * 12, 0xEE);
    // Two RGB24 pixels fill 6 of the 12 bytes in each row. Source byte 8 is the red of the third
    // pixel, the first of the second row, and must land at byte 12. Bytes 6 to 11 are padding and
    // keep their filler.
    ASSERT_TRUE(ConvertMipmap(kFormatR8G8B8A8_UNorm, source.data(), kFormatR8G8B8_UNorm, padded.data(), 12, 2, 2, 1));
    EXPECT_EQ(source[8], padded[12]) << "the second row starts 12 bytes in";
    EXPECT_EQ(0xEE, padded[6]);
    // No decoder (DXT1) and no CPU layout (depth) are refused untouched.
    std::fill(dest.begin(), dest.end(), 0);
    EXPECT_FALSE(ConvertMipmap(kFormatRGBA_DXT1_UNorm, source.data(), kFormatR8G8B8A8_UNorm, dest.data(), 4, 4, 1));
    EXPECT_FALSE(ConvertMipmap(kFormatD16_UNorm, source.data(), kFormatR8G8B8A8_UNorm, dest.data(), 2, 1, 1));
    // The buffer was zeroed just before the two refused calls, so any write by either of them
    // would show here.
    EXPECT_EQ(std::vector<uint8_t>(dest.size(), 0), dest);
    EXPECT_EQ(kFormatR8G8B8A8_SRGB, GetGraphicsFormat(kTexFormatRGBA32, true));
    EXPECT_EQ(kFormatR8G8B8A8_UNorm, GetGraphicsFormat(kTexFormatRGBA32, false));
    EXPECT_EQ(kFormatR16G16B16A16_SFloat, GetGraphicsFormat(kTexFormatRGBAHalf, true)) << "no sRGB entry";
    EXPECT_EQ(kFormatRGB_ETC2_SRGB, GetGraphicsFormat(TextureFormat(34), true));
}

// One PVRTC block: modulation word, then colours A (low half) and B.
std::array<uint8_t, 8> Block(uint32_t modulation, uint32_t colours)
{
    std::array<uint8_t, 8> block{};
    // Both words are stored lowest byte first regardless of the host's byte order. Red as colour A
    // and blue as colour B form 0x801FFC00, stored as 00 FC 1F 80.
    for (int i = 0; i < 4; ++i)
    {
        block[i] = uint8_t(modulation >> (8 * i));
        block[4 + i] = uint8_t(colours >> (8 * i));
    }
    return block;
}

// All blocks of an image are identical, so blending between neighbours changes nothing and the
// result depends only on the modulation and the two colours.
TEST(PVRTCDecodingTest, UniformImagesDecodeToTheirModulatedColours)
{
    // Bit 15 marks a colour as opaque. Below it come 5 bits each of red, green and blue, so red
    // starts at bit 10 and blue at bit 0.
    const uint32_t opaqueRed = 0x8000u | (31u << 10), opaqueBlue = 0x8000u | 31u;
    struct Case
    {
        const char* name;
        int width, height;
        bool twoBits;
        uint32_t modulation, colours;
        std::array<uint8_t, 4> expected;
    };
    // The lowest bit of the colour word selects the modulation mode, which is what the extra 1 in
    // the punch-through row sets. There the modulation pairs are all 2, giving the mean of red and
    // blue, 255 / 2 cut to 127, and an alpha of 0. In the translucent row blue 17 of 31 widens to
    // 136 + 4 = 140.
    const Case cases[] = {
        {"4 bits, weight 0: colour A", 8, 8, false, 0x00000000u, opaqueRed | (opaqueBlue << 16), {255, 0, 0, 255}},
        {"4 bits, weight 8: colour B", 8, 8, false, 0xFFFFFFFFu, opaqueRed | (opaqueBlue << 16), {0, 0, 255, 255}},
        {"4 bits, punch-through: the average, no alpha",
         8,
         8,
         false,
         0xAAAAAAAAu,
         opaqueRed | 1u | (opaqueBlue << 16),
         {127, 0, 127, 0}},
        {"2 bits, mode 0 with every bit set: colour B",
         16,
         8,
         true,
         0xFFFFFFFFu,
         opaqueRed | (opaqueBlue << 16),
         {0, 0, 255, 255}},
        // Translucent colour B with blue bits 1000 widens to 10001 before interpolation.
        {"translucent blue widened", 8, 8, false, 0xFFFFFFFFu, opaqueRed | (0x0008u << 16), {0, 0, 140, 0}},
        {"a wider image, neighbours wrapping",
         32,
         8,
         false,
         0xFFFFFFFFu,
         opaqueRed | (opaqueBlue << 16),
         {0, 0, 255, 255}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A block covers 4 x 4 texels, or 8 x 4 at 2 bits, and at least two are needed on each
        // axis because texels blend with neighbouring blocks. The 32 x 8 row needs 8 x 2 = 16
        // blocks.
        const int blocks = std::max(2, c.width / (c.twoBits ? 8 : 4)) * std::max(2, c.height / 4);
        std::vector<uint8_t> data;
        for (int i = 0; i < blocks; ++i)
        {
            const std::array<uint8_t, 8> block = Block(c.modulation, c.colours);
            data.insert(data.end(), block.begin(), block.end());
        }
        // The filler differs from all the expected colours, so a texel that the decoder skips
        // fails the comparison.
        std::vector<uint8_t> rgba(size_t(c.width) * c.height * 4, 0xEE);
        const TextureFormat format = c.twoBits ? kTexFormatPVRTC_RGBA2 : kTexFormatPVRTC_RGBA4;
        ASSERT_TRUE(DecompressNativeTextureFormat(format, kTexFormatRGBA32, c.width, c.height, data.data(), c.width,
                                                  c.height, rgba.data()));
        for (size_t pixel = 0; pixel < rgba.size() / 4; ++pixel)
            ASSERT_EQ(c.expected, (std::array<uint8_t, 4>{rgba[pixel * 4], rgba[pixel * 4 + 1], rgba[pixel * 4 + 2],
                                                          rgba[pixel * 4 + 3]}))
                << "pixel " << pixel;
    }
}

// The block numbers are checked first, because the blending checks after them rely on knowing
// where each block of the data lies in the image.
TEST(PVRTCDecodingTest, BlocksAreAddressedInTwiddledOrderAndNeighboursBlend)
{
    struct Case
    {
        int xBlocks, yBlocks, bx, by;
        uint32_t number;
    };
    // The bits of y and x alternate, with y lowest. For (3, 2) in 4 x 4 blocks that gives binary
    // 1110, or 14. When one side is longer, its surplus high bits go on top: for x = 5 and y = 1
    // in 8 x 2 the low bits give 3, and 5 >> 1 = 2 shifted left by two adds 8, making 11.
    const Case cases[] = {{2, 2, 1, 0, 2},  {2, 2, 0, 1, 1},  {2, 2, 1, 1, 3},
                          {8, 2, 5, 1, 11}, {2, 8, 1, 5, 11}, {4, 4, 3, 2, 14}};
    for (const Case& c : cases)
        EXPECT_EQ(c.number, PVRTCBlockNumber(c.xBlocks, c.yBlocks, c.bx, c.by)) << c.bx << ", " << c.by;

    // 8 x 8 at 4 bits: block 0 blue, the three others red (both colours alike, weight 0).
    // Texels between block centres blend their four nearest blocks bilinearly;
    // at the image's edge the neighbours wrap around.
    const uint32_t red = 0x8000u | (31u << 10), blue = 0x8000u | 31u;
    std::vector<uint8_t> data;
    for (int i = 0; i < 4; ++i)
    {
        // With colours A and B equal the modulation has no influence, and what remains visible is
        // the blend between blocks.
        const uint32_t colour = i == 0 ? blue : red;
        const std::array<uint8_t, 8> block = Block(0, colour | (colour << 16));
        data.insert(data.end(), block.begin(), block.end());
    }
    std::vector<uint8_t> rgba(8 * 8 * 4);
    DecompressPVRTC(data.data(), 8, 8, false, 8, 8, rgba.data());
    auto at = [&](int x, int y)
    {
        const uint8_t* p = &rgba[size_t(y * 8 + x) * 4];
        return std::array<uint8_t, 4>{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ((std::array<uint8_t, 4>{0, 0, 255, 255}), at(2, 2)) << "block 0's centre";
    EXPECT_EQ((std::array<uint8_t, 4>{255, 0, 0, 255}), at(6, 6)) << "block 3's centre";
    // One texel from the centre on each axis leaves a weight of 3/4 x 3/4 = 9/16 for blue. 255 x
    // 9/16 is 143.4 and 255 x 7/16 is 111.6, both rounded down.
    EXPECT_EQ((std::array<uint8_t, 4>{111, 0, 143, 255}), at(1, 1)) << "9/16 of block 0";
    // Two texels from the centre the weight is 1/2 on each axis. The neighbours to the left and
    // above are found by wrapping and are all red, so red gets 3/4 of 255, or 191.
    EXPECT_EQ((std::array<uint8_t, 4>{191, 0, 63, 255}), at(0, 0)) << "1/4 of block 0, the rest wrapped";
    // Non-power-of-two sizes are not decoded.
    std::vector<uint8_t> untouched(12 * 8 * 4, 0xEE);
    // The call returns nothing, so the only sign of a refused size is that the output keeps its
    // filler.
    DecompressPVRTC(data.data(), 12, 8, false, 12, 8, untouched.data());
    EXPECT_EQ(std::vector<uint8_t>(untouched.size(), 0xEE), untouched);
    EXPECT_FALSE(DecompressNativeTextureFormat(kTexFormatDXT1, kTexFormatRGBA32, 4, 4, data.data(), 4, 4, rgba.data()));
}
} // namespace image_reference_tests
