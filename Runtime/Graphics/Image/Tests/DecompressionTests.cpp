// The decoding dispatcher, ASTC through libastcenc, and the DXT5nm conversion.
#include <gtest/gtest.h>

#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Image/TextureDecompression.h"
#include "Runtime/Graphics/Image/Tests/ASTCTestEncoder.h"

#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace decompression_tests
{
// Red rises from left to right and green from top to bottom, so a swapped axis or a shifted block
// shows up in the comparison. In a 10-pixel row, x = 4 gives 4 * 255 / 9 = 113. The max() keeps a
// side of one pixel from dividing by zero.
std::vector<uint8_t> Gradient(int width, int height)
{
    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
            p[0] = uint8_t(x * 255 / std::max(width - 1, 1));
            p[1] = uint8_t(y * 255 / std::max(height - 1, 1));
            p[2] = 128;
            p[3] = 255;
        }
    return rgba;
}

TEST(ASTCDecodingTest, EdgeBlocksAreClippedToTheImage)
{
    // 10 x 10 in 6x6 blocks: 2 x 2 blocks, the right and bottom ones partial.
    const std::vector<uint8_t> original = Gradient(10, 10);
    const std::vector<uint8_t> blocks = EncodeASTC(original, 10, 10, 6);
    ASSERT_EQ(4u * 16, blocks.size());
    // Exactly 10 x 10 pixels, then a guard.
    std::vector<uint8_t> rgba(10 * 10 * 4 + 64, 0xEE);
    ASSERT_TRUE(DecompressNativeTextureFormat(kTexFormatASTC_RGBA_6x6, kTexFormatRGBA32, 10, 10, blocks.data(), 10, 10,
                                              rgba.data()));
    // The blocks cover 12 x 12 texels, so a decoder that wrote them whole would run into these 64
    // guard bytes.
    for (size_t i = 10 * 10 * 4; i < rgba.size(); ++i)
        ASSERT_EQ(0xEE, rgba[i]) << "written past 10 x 10 at " << i;
    for (size_t i = 0; i < 10 * 10 * 4; ++i)
        EXPECT_NEAR(original[i], rgba[i], 48) << i; // a lossy codec at its fastest
    // Rows a wider destination apart, and fewer destination rows than the image has.
    std::vector<uint8_t> wide(16 * 8 * 4 + 64, 0xEE);
    // The source size comes first, then the destination size, then the block's sides. The 16-pixel
    // rows are wider than the image and the 8 rows are fewer than its 10, so both kinds of
    // clipping are met in one call.
    ASSERT_TRUE(DecompressASTC(blocks.data(), 10, 10, 16, 8, wide.data(), 6, 6));
    // Row 4 starts at byte 160 in the tight image and at byte 256 in the wide one; only the 40
    // bytes of real pixels are compared.
    EXPECT_EQ(0, std::memcmp(&rgba[4 * 10 * 4], &wide[4 * 16 * 4], 10 * 4)) << "row 4";
    EXPECT_EQ(0xEE, wide[10 * 4]) << "columns past the image are left";
    EXPECT_EQ(0xEE, wide[16 * 8 * 4]) << "rows past the destination are left";
}

TEST(ASTCDecodingTest, EveryBlockSizeDecodesAndThreadsShareTheCodec)
{
    const int edges[] = {4, 5, 6, 8, 10, 12};
    for (int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE(edges[i]);
        const std::vector<uint8_t> original = Gradient(24, 24);
        const std::vector<uint8_t> blocks = EncodeASTC(original, 24, 24, edges[i]);
        std::vector<uint8_t> rgba(24 * 24 * 4);
        // This relies on the six ASTC formats being numbered from 48 in the same order as `edges`:
        // 48 is 4x4 and 53 is 12x12. A new edge in the middle of the list would shift the rest.
        ASSERT_TRUE(DecompressNativeTextureFormat(TextureFormat(48 + i), kTexFormatRGBA32, 24, 24, blocks.data(), 24,
                                                  24, rgba.data()));
        // Only the red of pixel (12, 12) is checked, where the gradient is 12 * 255 / 23 = 133.
        // Sides of 5 and 10 do not divide 24, so those sizes also decode partial blocks.
        EXPECT_NEAR(original[(12 * 24 + 12) * 4], rgba[(12 * 24 + 12) * 4], 32);
    }
    // Four threads decoding at once, each through a context of its own.
    const std::vector<uint8_t> original = Gradient(32, 32);
    const std::vector<uint8_t> blocks = EncodeASTC(original, 32, 32, 8);
    // Decoded on this thread before the others start, so each round has a finished result to be
    // compared with.
    std::vector<uint8_t> reference(32 * 32 * 4);
    ASSERT_TRUE(DecompressASTC(blocks.data(), 32, 32, 32, 32, reference.data(), 8, 8));
    std::vector<std::thread> threads;
    // Sized before the threads start: each one adds to its own element, so no lock is needed and
    // the vector never reallocates under them.
    std::vector<int> matches(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&, t]
            {
                std::vector<uint8_t> rgba(32 * 32 * 4);
                for (int round = 0; round < 20; ++round)
                    matches[size_t(t)] +=
                        DecompressASTC(blocks.data(), 32, 32, 32, 32, rgba.data(), 8, 8) && rgba == reference;
            });
    // The lambdas hold references to locals of this test, so they must all be joined before it
    // returns. The counts are read only afterwards.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(std::vector<int>(4, 20), matches);
}

TEST(DecompressionDispatchTest, FormatsWithoutADecoderWriteNothing)
{
    std::vector<uint8_t> blocks(16 * 16, 0x5A);
    // Room for 16 bytes a pixel, more than either destination format needs, so a stray write lands
    // in the buffer and is seen by the comparison after the loop.
    std::vector<uint8_t> dest(8 * 8 * 16, 0xEE);
    const TextureFormat none[] = {kTexFormatDXT1,
                                  kTexFormatDXT5,
                                  kTexFormatBC6H,
                                  kTexFormatBC7,
                                  kTexFormatBC4,
                                  kTexFormatDXT1Crunched,
                                  kTexFormatATC_RGB4,
                                  kTexFormatEAC_RG_SIGNED,
                                  kTexFormatRGBA32,
                                  TextureFormat(37),
                                  kTexFormatETC_RGB4Crunched,
                                  TextureFormat(-2)};
    for (TextureFormat f : none)
    {
        EXPECT_FALSE(DecompressNativeTextureFormat(f, kTexFormatRGBA32, 8, 8, blocks.data(), 8, 8, dest.data()))
            << int(f);
        EXPECT_FALSE(
            DecompressNativeTextureFormatWithMipLevel(f, kTexFormatRGBAHalf, 8, 8, 2, blocks.data(), 8, 8, dest.data()))
            << int(f);
    }
    EXPECT_EQ(std::vector<uint8_t>(dest.size(), 0xEE), dest);
    // PVRTC sides must be powers of two: the wrap masks rely on it.
    EXPECT_FALSE(DecompressNativeTextureFormat(kTexFormatPVRTC_RGBA4, kTexFormatRGBA32, 12, 8, blocks.data(), 12, 8,
                                               dest.data()));
    EXPECT_EQ(std::vector<uint8_t>(dest.size(), 0xEE), dest);
    // Decoders that write four bytes a pixel refuse a destination of narrower pixels.
    EXPECT_FALSE(DecompressNativeTextureFormat(kTexFormatEAC_R, kTexFormatR8, 8, 8, blocks.data(), 8, 8, dest.data()));
    // RGB565 has two bytes a pixel, so 8 x 8 is 128 bytes, while a decoder writing four a pixel
    // would put out 256.
    EXPECT_FALSE(DecompressNativeTextureFormat(kTexFormatASTC_RGBA_4x4, kTexFormatRGB565, 8, 8, blocks.data(), 8, 8,
                                               dest.data()));
    EXPECT_EQ(std::vector<uint8_t>(dest.size(), 0xEE), dest);
    // Uncompressed formats never need decoding, whatever the device has.
    EXPECT_FALSE(NeedToDecompressTextureFormat(kTexFormatRGBA32));
    EXPECT_FALSE(NeedToDecompressTextureFormat(kTexFormatRGB9e5Float));
}

TEST(DecompressionDispatchTest, DXT5nmNormalsBecomePlain)
{
    struct Case
    {
        uint8_t in[4];
        uint8_t out[4];
    };
    // DXT5nm keeps x in alpha and y in green; the 9s and 7s in red and blue are filler that must
    // not come through. z is sqrt(1 - x * x - y * y). For 128, x = y = 0.004 and z is about
    // 0.99998, which truncates to 254. In the first and last rows the radicand is 1 - 1 - 1 = -1,
    // and blue must be 0 rather than the result of a NaN.
    const Case cases[] = {
        {{9, 255, 9, 255}, {255, 255, 0, 255}},   // x = y = 1: no z
        {{0, 128, 0, 128}, {128, 128, 254, 255}}, // flat: z just under 1
        {{7, 0, 7, 0}, {0, 0, 0, 255}},           // x = y = -1: negative radicand
    };
    for (const Case& c : cases)
    {
        uint8_t pixel[4];
        // The cases are const and the conversion works in place, so it gets a copy.
        std::memcpy(pixel, c.in, 4);
        ConvertDXT5nmNormalMapToPlain(ImageReference(1, 1, 4, kTexFormatRGBA32, pixel));
        EXPECT_EQ(0, std::memcmp(c.out, pixel, 4))
            << int(pixel[0]) << " " << int(pixel[1]) << " " << int(pixel[2]) << " " << int(pixel[3]);
    }
}
} // namespace decompression_tests
