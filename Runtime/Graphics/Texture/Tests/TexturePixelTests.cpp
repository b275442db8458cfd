/*
 * Exercises reading and writing Texture2D pixels on the CPU: block and single-texel access, error
 * reports, decoding of compressed levels, screen readback and serialization. Textures are made
 * through the fixture and destroyed after each test, while a test device records the readbacks
 * asked of it. Refused calls are checked twice, by their return value or untouched output and by
 * the message in the captured log. Several tests keep a filler value just past the expected range
 * to show where writing stopped.
 */
#include <gtest/gtest.h>

#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Tests/TextureTestDevice.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <cstring>
#include <vector>

namespace texture_pixel_tests
{
// The device is a member, so it outlives the textures: TearDown destroys them before the fixture's
// members go.
class TexturePixelTest : public testing::Test
{
protected:
    Texture2D* Make(int width, int height, TextureFormat format, Texture2D::EInitFlags flags = Texture2D::kNoMipmap,
                    int images = 1)
    {
        // Registered before the initialisation is checked, so a texture that fails to initialise
        // is still destroyed.
        Texture2D* t = Object::Produce<Texture2D>();
        m_Textures.push_back(t);
        EXPECT_TRUE(t->InitTexture(width, height, format, flags, images));
        return t;
    }
    void TearDown() override
    {
        for (Texture2D* t : m_Textures)
            DestroySingleObject(t);
    }
    TextureTestDevice m_Device;
    std::vector<Texture2D*> m_Textures;
};

TEST_F(TexturePixelTest, PixelsWrittenReadBackThroughEveryAccessor)
{
    // Stored as ARGB while the colours are passed as RGBA, so the round trip also covers the
    // channel reordering in both directions.
    Texture2D* t = Make(4, 4, kTexFormatARGB32, Texture2D::kMipmapMask);
    std::vector<ColorRGBA32> colors(16);
    for (int i = 0; i < 16; ++i)
        colors[i] = ColorRGBA32(uint8_t(i * 16), uint8_t(255 - i), 7, 200);
    ASSERT_TRUE(t->SetPixels32(0, colors.data(), 16));
    std::vector<ColorRGBA32> back(16);
    ASSERT_TRUE(t->GetPixels32(0, back.data(), 16));
    EXPECT_EQ(0, std::memcmp(colors.data(), back.data(), 16 * 4));
    ColorRGBA32 block[4];
    // The 2 x 2 block starts at (1, 2): block[0] is texel 2 * 4 + 1 = 9 and block[3], one right
    // and one up in index, is texel 3 * 4 + 2 = 14.
    ASSERT_TRUE(t->GetPixels(1, 2, 2, 2, 0, block, 0));
    EXPECT_EQ(colors[2 * 4 + 1].r, block[0].r);
    EXPECT_EQ(colors[3 * 4 + 2].g, block[3].g);

    t->SetPixel(0, 3, 0, ColorRGBAf(1, 0, 0, 1));
    EXPECT_FLOAT_EQ(1.0f, t->GetPixel(0, 3, 0).r);
    // With wrap 0, x = 7 in a width of 4 lands on 3, the texel just set to red.
    t->GetSettings().m_WrapU = 0;
    EXPECT_FLOAT_EQ(1.0f, t->GetPixel(0, 7, 0).r) << "x wraps by the wrap mode";

    // Mips rebuilt from level 0 by Apply.
    t->Apply(true, false);
    // Level 2 of a 4 x 4 texture is a single texel. Fifteen source texels have blue 7 and the red
    // one has 0, a mean of about 6.56, which ends up as 7.
    ColorRGBA32 mip2;
    ASSERT_TRUE(t->GetPixels32(2, &mip2, 1));
    EXPECT_NE(0xCD, mip2.b);
    EXPECT_EQ(7, mip2.b);
}

TEST_F(TexturePixelTest, MisuseIsReportedWithTheMessagesScriptsSee)
{
    // Two images make 0 and 1 the valid indices, so index 2 is the first one out of range.
    Texture2D* t = Make(4, 4, kTexFormatRGBA32, Texture2D::kNoMipmap, 2);
    LogCapture log;
    t->SetPixel(2, 0, 0, ColorRGBAf(1, 1, 1, 1));
    EXPECT_TRUE(log.Contains("SetPixel called on an undefined image (valid values are 0 - 1"));
    ColorRGBAf colors[4];
    // Width 0 returns true before the image index is looked at, although 9 is far out of range.
    EXPECT_TRUE(t->GetPixels(0, 0, 0, 3, 0, colors, 9)) << "an empty rectangle checks nothing";
    // The texture has no mips, so level 1 is already invalid.
    EXPECT_FALSE(t->GetPixels(0, 0, 1, 1, 1, colors, 0));
    EXPECT_TRUE(log.Contains("Invalid mip level"));
    EXPECT_FALSE(t->GetPixels(0, 0, 1, 1, 0, colors, 2));
    EXPECT_TRUE(log.Contains("GetPixels called on an undefined image (valid values are 0 - 1"));
    const ColorRGBA32 few[3] = {};
    // Level 0 needs 16 pixels; three are too few.
    EXPECT_FALSE(t->SetPixels32(0, few, 3));
    EXPECT_TRUE(log.Contains("SetPixels32 called with invalid number of pixels in the array"));
    EXPECT_FALSE(t->ResizeWithFormat(8, 8, TextureFormat(10), Texture2D::kNoMipmap));
    EXPECT_TRUE(log.Contains("Can't resize to a compressed texture format"));
    EXPECT_TRUE(t->ResizeWithFormat(8, 2, kTexFormatRGB24, Texture2D::kNoMipmap));
    EXPECT_EQ(8, t->GetDataWidth());
    EXPECT_EQ(kTexFormatRGB24, t->GetDataFormat());

    // The flag alone is not enough: the upload that follows is what drops the CPU pixels, and the
    // calls below then find none.
    t->SetIsReadable(false);
    t->UploadTexture(0);
    // Messages from the earlier cases are dropped, so the next ones must come from the unreadable
    // texture.
    log.Clear();
    // A failed read still returns a colour, opaque white, so the log is the only sign of the
    // failure.
    const ColorRGBAf white = t->GetPixelBilinear(0, 0.5f, 0.5f);
    EXPECT_EQ(1.0f, white.r);
    EXPECT_EQ(1.0f, white.a);
    EXPECT_TRUE(log.Contains("is not readable"));
    EXPECT_FALSE(t->ResizeWithFormat(8, 8, kTexFormatRGBA32, Texture2D::kNoMipmap));
    EXPECT_TRUE(log.Contains("Texture is not readable."));
}

TEST_F(TexturePixelTest, CompressedMipsReadThroughATemporaryImageWhenNotWholeBlocks)
{
    Texture2D* t = Make(6, 6, kTexFormatDXT5);
    // 6 x 6 rounds up to 2 x 2 blocks of 16 bytes, 64 in all.
    ASSERT_EQ(64u, t->GetImageDataSize());
    std::vector<ColorRGBA32> colors(36, ColorRGBA32(1, 2, 3, 4));
    LogCapture log;
    // 35 is one short of the 36 texels needed. The filler alpha 4 in the last element shows that
    // the size is checked before decoding starts.
    EXPECT_FALSE(t->GetPixels32(0, colors.data(), 35));
    EXPECT_TRUE(log.Contains("GetPixels32 failed: insufficent pixel buffer size (35), must be at least 6 x 6"));
    EXPECT_EQ(4, colors[35].a) << "nothing written on failure";
    // A 10 x 10 ASTC 6x6 image decodes two blocks a side into a 12 x 12 temporary, clipped to 10 x 10.
    Texture2D* astc = Make(10, 10, kTexFormatASTC_RGBA_6x6);
    // One element more than the 100 texels, as a guard behind the output.
    std::vector<ColorRGBA32> decoded(101, ColorRGBA32(1, 2, 3, 4));
    EXPECT_TRUE(astc->GetPixels32(0, decoded.data(), 100));
    EXPECT_NE(4, decoded[99].a);
    EXPECT_EQ(4, decoded[100].a) << "nothing written past 10 x 10";
    // ETC stores 6 x 6 in fewer bytes than its four blocks: refused rather than read past.
    Texture2D* etc = Make(6, 6, kTexFormatETC2_RGBA8);
    EXPECT_FALSE(etc->GetPixels32(0, decoded.data(), 36));
    EXPECT_TRUE(log.Contains("shorter than its blocks"));
}

TEST_F(TexturePixelTest, ReadPixelsClipsTheSourceRectangleToTheTexture)
{
    Texture2D* t = Make(64, 32, kTexFormatRGBA32);
    // The source spans x from -10 to 90. Cutting the negative part leaves 90, and the 64-wide
    // texture then limits it to 64.
    t->ReadPixels(0, -10, 0, 100, 8, 0, 0, false, false);
    ASSERT_EQ(1u, m_Device.readbacks.size());
    EXPECT_EQ(0, m_Device.readbacks[0].left);
    EXPECT_EQ(64, m_Device.readbacks[0].width) << "cut at the texture's width";
    // Emptied so that the count of one below belongs to the next call.
    m_Device.readbacks.clear();
    // 128 texels leave room for all 90, which isolates the cut on the source side.
    Texture2D* wide = Make(128, 8, kTexFormatRGBA32);
    wide->ReadPixels(0, -10, 0, 100, 8, 0, 0, false, false);
    ASSERT_EQ(1u, m_Device.readbacks.size());
    EXPECT_EQ(0, m_Device.readbacks[0].left);
    EXPECT_EQ(90, m_Device.readbacks[0].width) << "a negative source x shortens the width";
    ColorRGBA32 read, untouched;
    // Texel 89 is the last one the readback fills and 90 the first it leaves alone, still holding
    // its earlier 0xCD.
    ASSERT_TRUE(wide->GetPixels(89, 0, 1, 1, 0, &read, 0));
    ASSERT_TRUE(wide->GetPixels(90, 0, 1, 1, 0, &untouched, 0));
    EXPECT_EQ(0x5A, read.r);
    EXPECT_EQ(0xCD, untouched.r);

    LogCapture log;
    // Destination x equals the width, the first position outside the texture.
    wide->ReadPixels(0, 0, 0, 4, 4, 128, 0, false, false);
    EXPECT_TRUE(log.Contains("Trying to read pixels out of bounds"));
    wide->ReadPixels(0, 0, 0, -4, 4, 0, 0, false, false);
    EXPECT_TRUE(log.Contains("Negative read pixels rectangle width|height"));
    wide->ReadPixels(1, 0, 0, 4, 4, 0, 0, false, false);
    EXPECT_TRUE(log.Contains("ReadPixels called on undefined image 1 (valid values are 0 - 0"));
    Texture2D* dxt = Make(8, 8, kTexFormatDXT1);
    dxt->ReadPixels(0, 0, 0, 4, 4, 0, 0, false, false);
    EXPECT_TRUE(log.Contains("Unsupported texture format for ReadPixels"));
}

TEST_F(TexturePixelTest, RecordsRoundTripInBothByteOrders)
{
    // RGB565 has two-byte texels, so the swapped record really reorders pixel data, not just the
    // header fields.
    Texture2D* t = Make(8, 4, kTexFormatRGB565, Texture2D::kMipmapMask);
    t->SetName("tile");
    t->GetSettings().m_WrapV = 1;
    std::vector<ColorRGBA32> colors(32);
    for (int i = 0; i < 32; ++i)
        colors[i] = ColorRGBA32(uint8_t(i * 8), uint8_t(i * 4), uint8_t(255 - i), 255);
    ASSERT_TRUE(t->SetPixels32(0, colors.data(), 32));
    for (uint32_t flags : {uint32_t(0), uint32_t(kSwapEndianess)})
    {
        SCOPED_TRACE(flags);
        // Starts with another size and format, so each property checked below must have come from
        // the record.
        Texture2D* copy = Make(1, 1, kTexFormatAlpha8);
        transfer_test_support::ReadObject(*copy, transfer_test_support::WriteObject(*t, flags), flags);
        EXPECT_STREQ("tile", copy->GetName());
        EXPECT_EQ(8, copy->GetDataWidth());
        EXPECT_EQ(4, copy->GetDataHeight());
        EXPECT_EQ(kTexFormatRGB565, copy->GetDataFormat());
        // 8, 4, 2 and 1 across make four levels.
        EXPECT_EQ(4, copy->GetMipmapCount());
        EXPECT_EQ(1, copy->GetSettings().m_WrapV);
        ASSERT_EQ(t->GetImageDataSize(), copy->GetImageDataSize());
        EXPECT_EQ(0, std::memcmp(t->GetImageData(), copy->GetImageData(), size_t(t->GetImageDataSize())));
    }
}

TEST_F(TexturePixelTest, ARecordWhoseSizesDisagreeIsRefusedAndKeepsNoPixels)
{
    Texture2D* t = Make(8, 8, kTexFormatRGBA32);
    std::vector<uint8_t> bytes = transfer_test_support::WriteObject(*t);
    // "m_CompleteImageSize" follows the name, the fallback format and flag, width and height.
    const int32_t stored = 8 * 8 * 4;
    // 0 means not found; the assertion below also rejects a match at the very start.
    size_t at = 0;
    for (size_t i = 0; i + 4 <= bytes.size(); ++i)
        if (std::memcmp(bytes.data() + i, &stored, 4) == 0)
        {
            at = i;
            break;
        }
    ASSERT_NE(0u, at);
    // 1024 instead of 256 bytes, four times what 8 x 8 RGBA32 needs, while the other fields stay
    // true.
    const int32_t lie = 8 * 8 * 4 * 4;
    std::memcpy(bytes.data() + at, &lie, 4);
    Texture2D* copy = Make(2, 2, kTexFormatRGBA32);
    LogCapture log;
    transfer_test_support::ReadObject(*copy, bytes);
    EXPECT_TRUE(log.Contains("m_CompleteImageSize"));
    EXPECT_EQ(nullptr, copy->GetImageData());
    // The copy was 2 x 2 before, so width 0 shows that the refused read discards the old image too
    // instead of keeping it.
    EXPECT_EQ(0, copy->GetDataWidth());
    copy->UploadTexture(0);
    EXPECT_TRUE(log.Contains("No texture data available to upload"));
}
} // namespace texture_pixel_tests
