/*
 * Follows volume textures from creation through pixel writes and upload to serialization. A volume
 * is one flat block of bytes with its levels stored from largest to smallest, and several tests
 * work out offsets into that block by hand. Objects come from Produce and are destroyed by the
 * base fixture, whose device also restores the caps a test has changed. The last part writes a
 * record in the version-1 layout and reads it as a present-day volume.
 */
#include <gtest/gtest.h>

#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Texture/Tests/TextureTestDevice.h"
#include "Runtime/Graphics/Texture/Texture3D.h"
#include "Runtime/Graphics/Texture/TextureSettings.h"
#include "Runtime/Serialize/ResourceImage.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <cstring>
#include <vector>

namespace texture_volume_tests
{
class TextureVolumeTest : public TextureObjectTest
{
protected:
    Texture3D* Make() { return Produce<Texture3D>(); }
};

TEST_F(TextureVolumeTest, InitRefusesWhatTheDeviceOrFormatCannotTake)
{
    struct Case
    {
        int width, height, depth;
        TextureFormat format;
        const char* message;
    };
    // The last row stays within 2048 on each axis but needs 2048 * 2048 * 128 * 4 = 2^31 bytes, so
    // a volume of exactly 2 GB is already refused.
    const Case cases[] = {
        {4096, 4, 4, kTexFormatRGBA32,
         "Texture3D has out of range width / height / depth (4096x4x4, max allowed 2048)"},
        {4, -4, 4, kTexFormatRGBA32, "Texture3D has out of range width / height / depth (4x-4x4, max allowed 2048)"},
        {4, 4, 4, kTexFormatDXT5, "Texture3D does not support compressed formats (format 12)"},
        {4, 4, 4, TextureFormat(99), "Invalid texture format (99) for Texture3D"},
        {2048, 2048, 128, kTexFormatRGBA32, "Texture3D (2048x2048x128) is too large, currently up to 2GB is allowed"},
    };
    Texture3D* t = Make();
    // A valid volume comes first, so that a width of 2 after each refusal shows the old data was
    // left alone.
    ASSERT_TRUE(t->InitTexture(2, 2, 2, kTexFormatRGBA32, false));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        LogCapture log;
        EXPECT_FALSE(t->InitTexture(c.width, c.height, c.depth, c.format, false));
        EXPECT_TRUE(log.Contains(c.message));
        EXPECT_EQ(2, t->GetDataWidth());
    }
    // Level 0 refuses a width of 3, while level 1 already accepts it for a volume without mips.
    GetGraphicsCaps().m_NPOTSupport = 0;
    LogCapture log;
    EXPECT_FALSE(t->InitTexture(3, 4, 4, kTexFormatRGBA32, false));
    EXPECT_TRUE(log.Contains("NPOT Texture3D is not supported (3x4x4)"));
    GetGraphicsCaps().m_NPOTSupport = 1;
    EXPECT_TRUE(t->InitTexture(3, 4, 4, kTexFormatRGBA32, false));
}

TEST_F(TextureVolumeTest, AVolumeWithMipsTakesEveryLevelPlusOneTexelOfFreshBytes)
{
    Texture3D* t = Make();
    ASSERT_TRUE(t->InitTexture(16, 16, 16, kTexFormatRGBA32, true));
    EXPECT_EQ(5, t->GetMipmapCount());
    // Four bytes per texel for edges of 16, 8, 4, 2 and 1, which adds up to 18724.
    const uint32_t size = 16384 + 2048 + 256 + 32 + 4;
    ASSERT_EQ(size, t->GetDataSize());
    // Runs four bytes past the data size on purpose: the allocation has one more RGBA32 texel,
    // which is filled as well but not counted.
    for (uint32_t i = 0; i < size + 4; ++i)
        ASSERT_EQ(0xCD, t->GetRawImageData()[i]) << i;
    // A level starts after the bytes of the levels above it: 8 * 8 * 8 * 4 = 2048 for level 1.
    EXPECT_EQ(uint64_t(2048), CalculateMipOffset3D(1, 8, 8, 8, kTexFormatRGBA32));
    EXPECT_EQ(uint64_t(0), CalculateMipOffset3D(0, 8, 8, 8, kTexFormatRGBA32));
}

TEST_F(TextureVolumeTest, SetPixelsWritesOneLevelSeenAsATallImage)
{
    Texture3D* t = Make();
    ASSERT_TRUE(t->InitTexture(8, 8, 8, kTexFormatRGBA32, true));
    // Level 1 of an 8 x 8 x 8 volume has an edge of 4. Its four slices are stacked into an image 4
    // wide and 16 tall, which takes 64 colours.
    std::vector<ColorRGBAf> colors(4 * 16, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
    // A different last colour shows that the write reaches texel 63 in the right order.
    colors.back() = ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f);
    EXPECT_TRUE(t->SetPixels(int(colors.size()), colors.data(), 1));
    const uint8_t* level1 = t->GetRawImageData() + 2048;
    // This byte belongs to the end of level 0 and must keep its fill value.
    EXPECT_EQ(0xCD, level1[-1]);
    EXPECT_EQ(255, level1[0]);
    // The green byte of texel 63, the only green texel written.
    EXPECT_EQ(255, level1[63 * 4 + 1]);
    EXPECT_EQ(0xCD, level1[64 * 4]) << "level 2 untouched";
    LogCapture log;
    // The chain has levels 0 to 3, so 4 is the first one out of range.
    EXPECT_FALSE(t->SetPixels(1, colors.data(), 4));
    EXPECT_TRUE(log.Contains("Invalid mip level"));
    // A count of zero also fails, but silently: the log still holds just the one message from the
    // bad level.
    EXPECT_FALSE(t->SetPixels(0, colors.data(), 0));
    EXPECT_EQ(1u, log.Count());
}

TEST_F(TextureVolumeTest, UploadSendsTheLinearVolumeAndUnreadableOnesDropTheirBytes)
{
    Texture3D* t = Make();
    ASSERT_TRUE(t->InitTexture(4, 4, 2, kTexFormatRGBA32, false));
    // The stored colour space does not change the format sent, which the format check below relies
    // on.
    t->SetStoredColorSpace(TextureColorSpace(1));
    // Set before the upload, which then frees the bytes and brings the data size down to 0.
    t->SetIsReadable(false);
    t->UploadTexture();
    ASSERT_EQ(1u, m_Device.uploads.size());
    EXPECT_EQ(kTexDim3D, m_Device.uploads[0].dimension);
    EXPECT_EQ(2, m_Device.uploads[0].depth);
    EXPECT_EQ(GetGraphicsFormat(kTexFormatRGBA32, false), m_Device.uploads[0].format);
    EXPECT_EQ(nullptr, t->GetRawImageData());
    EXPECT_EQ(0u, t->GetDataSize());
    // Without volume support the upload sends nothing and the texture stays marked as not
    // uploaded; the one record counted below is the first texture's.
    GetGraphicsCaps().m_Has3DTextures = false;
    Texture3D* other = Make();
    ASSERT_TRUE(other->InitTexture(4, 4, 2, kTexFormatRGBA32, false));
    other->UploadTexture();
    EXPECT_EQ(1u, m_Device.uploads.size());
    EXPECT_FALSE(other->IsUploaded());
}

TEST_F(TextureVolumeTest, RecordsRoundTripAndRefuseAStoredSizeTheVolumeDoesNotNeed)
{
    Texture3D* t = Make();
    // Two bytes per texel over three levels make 128 + 16 + 2 = 146 bytes.
    ASSERT_TRUE(t->InitTexture(4, 4, 4, kTexFormatRGB565, true));
    for (uint32_t i = 0; i < t->GetDataSize(); ++i)
        t->GetRawImageData()[i] = uint8_t(i * 3);
    // Writer and reader get the same flag, so the values must come back equal in either byte
    // order.
    for (uint32_t flags : {uint32_t(0), uint32_t(kSwapEndianess)})
    {
        Texture3D* copy = Make();
        transfer_test_support::ReadObject(*copy, transfer_test_support::WriteObject(*t, flags), flags);
        EXPECT_EQ(4, copy->GetDepth());
        EXPECT_EQ(3, copy->GetMipmapCount());
        ASSERT_EQ(t->GetDataSize(), copy->GetDataSize());
        EXPECT_EQ(0, std::memcmp(t->GetRawImageData(), copy->GetRawImageData(), t->GetDataSize()));
    }
    std::vector<uint8_t> bytes = transfer_test_support::WriteObject(*t);
    const uint32_t stored = t->GetDataSize(), lie = stored * 4;
    size_t at = 0;
    // Looks at every byte offset for the size as it lies in memory, which works because this
    // record was written without swapping. The first match is overwritten, and an offset of 0
    // means that none was found.
    for (size_t i = 0; i + 4 <= bytes.size(); ++i)
        if (std::memcmp(bytes.data() + i, &stored, 4) == 0)
        {
            at = i;
            break;
        }
    ASSERT_NE(0u, at);
    std::memcpy(bytes.data() + at, &lie, 4);
    Texture3D* bad = Make();
    LogCapture log;
    transfer_test_support::ReadObject(*bad, bytes);
    EXPECT_TRUE(log.Contains("m_DataSize"));
    // A refused record leaves the volume empty, with neither pixels nor a width taken from it.
    EXPECT_EQ(nullptr, bad->GetRawImageData());
    EXPECT_EQ(0, bad->GetDataWidth());
}
// A version-1 volume record: "m_MipMap" stands where "m_MipCount" stands now.
struct VersionOneVolume
{
    DECLARE_SERIALIZE(Texture3D)
    int32_t m_Width = 32, m_Height = 32, m_Depth = 8, m_Format = int32_t(kTexFormatAlpha8);
    bool m_MipMap = true;
    uint32_t m_DataSize = 0;
    TextureSettings m_TextureSettings;
    bool m_IsReadable = true;
    std::vector<uint8_t> pixels;
};
template <class TransferFunction> void VersionOneVolume::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(1);
    TRANSFER(m_Width);
    TRANSFER(m_Height);
    TRANSFER(m_Depth);
    TRANSFER(m_Format);
    TRANSFER(m_MipMap);
    // The bool before this takes one byte, so padding has to follow before the four-byte size. The
    // order of these calls is the stored layout, and moving one would shift what comes after it.
    transfer.Align();
    TRANSFER(m_DataSize);
    TRANSFER(m_TextureSettings);
    TRANSFER(m_IsReadable);
    transfer.Align();
    // The count is written ahead of the bytes, so a reader knows how much follows.
    uint32_t byteCount = uint32_t(pixels.size());
    transfer.TransferTypeless(&byteCount, "image data", kTransferReferenceOrStringArray);
    transfer.TransferTypelessData(byteCount, pixels.data());
    // Left at its defaults, since the pixels are stored in the record itself.
    StreamingInfo stream;
    transfer.TransferResourceImage(kStreamingResourceImage, "m_StreamData", stream, nullptr, 0, 0,
                                   Texture3D::GetTypeStatic());
}

TEST_F(TextureVolumeTest, AVersionOneRecordTakesTheWholeChainFromItsMipMapFlag)
{
    for (bool mipMap : {true, false})
    {
        SCOPED_TRACE(mipMap);
        VersionOneVolume old;
        old.m_MipMap = mipMap;
        // An edge of 32 takes six levels to reach 1. The depth of 8 gets there sooner and adds
        // none.
        const int mips = mipMap ? 6 : 1;
        // The offset of the level after the last one is the size of the whole chain: 32 * 32 * 8 =
        // 8192 bytes for a single level of one-byte texels.
        old.m_DataSize = uint32_t(CalculateMipOffset3D(mips, 32, 32, 8, kTexFormatAlpha8));
        old.pixels.resize(old.m_DataSize);
        for (size_t i = 0; i < old.pixels.size(); ++i)
            old.pixels[i] = uint8_t(i * 5);
        // The tree describes the old layout, and the safe read uses it to match stored fields to
        // present ones, so the flag can become a mip count.
        TypeTree tree;
        transfer_test_support::GenerateTree(old, tree);
        Texture3D* t = Make();
        transfer_test_support::SafeReadObject(*t, tree, transfer_test_support::WriteValue(old));
        EXPECT_EQ(mips, t->GetMipmapCount());
        EXPECT_EQ(8, t->GetDepth());
        ASSERT_EQ(old.m_DataSize, t->GetDataSize());
        EXPECT_EQ(0, std::memcmp(old.pixels.data(), t->GetRawImageData(), old.pixels.size()));
    }
}
} // namespace texture_volume_tests
