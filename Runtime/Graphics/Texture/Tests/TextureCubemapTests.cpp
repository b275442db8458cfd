/*
 * Checks cubemap initialisation, upload, serialization and mip rebuilding against a recording test
 * device, so no GPU is involved. Cubemaps come from the fixture with a distinct byte per face,
 * which lets a test tell from one uploaded byte which face it is looking at. Uploads are then read
 * from the device's list, and refusals from the captured log. One test edits a written record by
 * hand to get a cubemap whose face count is wrong, a state InitTexture does not produce.
 */
#include <gtest/gtest.h>

#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Cubemap.h"
#include "Runtime/Graphics/Texture/Tests/TextureTestDevice.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <cstring>
#include <vector>

namespace texture_cubemap_tests
{
class TextureCubemapTest : public TextureObjectTest
{
protected:
    Cubemap* Make() { return Produce<Cubemap>(); }
    // Face f's level 0 holds texels of value 16 f + 1.
    Cubemap* MakeFilled(int size, bool mips)
    {
        // Only level 0 is written, four bytes a texel, so faces 0 to 5 hold 1, 17, 33, 49, 65 and
        // 81 in every channel. Lower levels stay unset until something rebuilds them.
        Cubemap* c = Make();
        EXPECT_TRUE(
            c->InitTexture(size, size, kTexFormatRGBA32, mips ? Texture2D::kMipmapMask : Texture2D::kNoMipmap, 6));
        SharedTextureData* data = c->GetTextureData();
        for (int f = 0; f < 6; ++f)
            std::memset(data->GetImagePointer(f), 16 * f + 1, size_t(size) * size * 4);
        return c;
    }
};

TEST_F(TextureCubemapTest, InitRefusesNonSquareAndUnsupportedNonPowerOfTwoFaces)
{
    // Starts from a valid 8 x 8 cubemap so that the width check after the refusal has an earlier
    // state to compare with.
    Cubemap* c = MakeFilled(8, false);
    LogCapture log;
    EXPECT_FALSE(c->InitTexture(128, 64, kTexFormatRGBA32, Texture2D::kNoMipmap, 6));
    EXPECT_TRUE(log.Contains("Cubemap faces must be square"));
    EXPECT_EQ(8, c->GetDataWidth()) << "a refused initialisation leaves the cubemap unchanged";
    // 12 is not a power of two: support level 0 refuses it, level 2 accepts the same call below.
    GetGraphicsCaps().m_NPOTSupport = 0;
    EXPECT_FALSE(c->InitTexture(12, 12, kTexFormatRGBA32, Texture2D::kNoMipmap, 6));
    EXPECT_TRUE(log.Contains("NPOT Cubemaps are not supported"));
    GetGraphicsCaps().m_NPOTSupport = 2;
    // Whatever image count is passed, a cubemap holds six.
    EXPECT_TRUE(c->InitTexture(12, 12, kTexFormatRGBA32, Texture2D::kNoMipmap, 1));
    EXPECT_EQ(6, c->GetImageCount());
    EXPECT_EQ(6, c->GetTextureLayerCount());
    EXPECT_EQ(kTexDimCUBE, c->GetDimension());
}

TEST_F(TextureCubemapTest, UploadSendsSixFacesWithClampAndDropsPixelsOfUnreadableCubemaps)
{
    Cubemap* c = MakeFilled(4, true);
    // Starts from wrap 0 on each axis, so the 1s checked after the upload must come from the
    // upload itself.
    c->GetSettings().m_WrapU = c->GetSettings().m_WrapV = c->GetSettings().m_WrapW = 0;
    c->SetIsReadable(false);
    c->UpdateImageData();
    ASSERT_EQ(1u, m_Device.uploads.size());
    const TextureTestDevice::Upload& up = m_Device.uploads[0];
    EXPECT_EQ(kTexDimCUBE, up.dimension);
    EXPECT_EQ(4, up.width);
    // 4, 2 and 1 texels a side make three levels.
    EXPECT_EQ(3, up.mipCount);
    // One face with its mips takes 64 + 16 + 4 = 84 bytes, and the upload packs six of these one
    // after another, 504 bytes in all.
    const uint64_t face = CalculateImageMipMapSize(4, 4, kTexFormatRGBA32);
    EXPECT_EQ(face, up.elementSize);
    ASSERT_EQ(face * 6, up.bytes.size());
    // Face 5's level 0 first texel, and its mip 1 rebuilt from it.
    EXPECT_EQ(81, up.bytes[5 * face]);
    // Level 1 starts 4 x 4 x 4 = 64 bytes into the face. Averaging texels that are all 81 gives 81
    // again, so the value proves that UpdateImageData rebuilt the level.
    EXPECT_EQ(81, up.bytes[5 * face + 4 * 4 * 4]);
    EXPECT_EQ(1, c->GetSettings().m_WrapU);
    EXPECT_EQ(1, c->GetSettings().m_WrapV);
    EXPECT_EQ(1, c->GetSettings().m_WrapW);
    EXPECT_TRUE(c->IsUploaded());
    EXPECT_EQ(c, Texture::FindTextureByID(c->GetTextureID()));
    EXPECT_EQ(nullptr, c->GetTextureData());

    Cubemap* readable = MakeFilled(4, false);
    readable->UploadTexture();
    EXPECT_NE(nullptr, readable->GetTextureData());
}

TEST_F(TextureCubemapTest, UploadStopsWhenTheDataDoesNotHoldSixSquareFaces)
{
    // A record of a cubemap with two images reads its faces from data that holds fewer.
    Cubemap* source = MakeFilled(4, false);
    // The record is edited as raw bytes: find the face count, change it to two, then shorten the
    // pixel data to match.
    std::vector<uint8_t> bytes = transfer_test_support::WriteObject(*source);
    const int32_t six = 6;
    // 0 doubles as "not found", since a match can start at byte 4 at the earliest.
    size_t at = 0;
    const int32_t imageSize = 4 * 4 * 4;
    // "m_ImageCount" follows m_IsReadable; find it after m_CompleteImageSize.
    for (size_t i = 0; i + 4 <= bytes.size(); ++i)
        if (std::memcmp(bytes.data() + i, &imageSize, 4) == 0)
        {
            // The first 6 after the image size is taken as the count; starting at i + 4 skips the
            // matched size itself.
            for (size_t j = i + 4; j + 4 <= bytes.size(); ++j)
                if (std::memcmp(bytes.data() + j, &six, 4) == 0)
                {
                    at = j;
                    break;
                }
            break;
        }
    ASSERT_NE(0u, at);
    const int32_t two = 2;
    std::memcpy(bytes.data() + at, &two, 4);
    // Keep the inline byte count in step, so only the face count disagrees.
    const uint32_t all = 6 * 64, some = 2 * 64;
    for (size_t i = at; i + 4 <= bytes.size(); ++i)
        if (std::memcmp(bytes.data() + i, &all, 4) == 0)
        {
            // The count drops from 384 to 128 and the last 256 pixel bytes go with it, so whatever
            // follows the pixels still directly follows them.
            std::memcpy(bytes.data() + i, &some, 4);
            bytes.erase(bytes.begin() + long(i + 4 + some), bytes.begin() + long(i + 4 + all));
            break;
        }
    Cubemap* c = Make();
    LogCapture log;
    transfer_test_support::ReadObject(*c, bytes);
    // Forgets what reading the record may have uploaded, so the empty list below speaks for
    // UploadTexture alone.
    m_Device.uploads.clear();
    c->UploadTexture();
    EXPECT_TRUE(log.Contains("GetGPUWidth() != GetGPUHeight() || GetImageCount() != 6"));
    EXPECT_TRUE(m_Device.uploads.empty());
    EXPECT_FALSE(c->IsUploaded());
}

TEST_F(TextureCubemapTest, RecordRoundTripsFacesAndSourceTextures)
{
    Cubemap* c = MakeFilled(4, false);
    Texture2D* face = Produce<Texture2D>();
    // Slot 2 rather than 0, so a list restored in the wrong order would show.
    c->GetSourceTextures()[2] = PPtr<Texture2D>(face);
    // The same flags go to writer and reader; a swapped record must come back to identical bytes
    // in memory.
    for (uint32_t flags : {uint32_t(0), uint32_t(kSwapEndianess)})
    {
        Cubemap* copy = Make();
        transfer_test_support::ReadObject(*copy, transfer_test_support::WriteObject(*c, flags), flags);
        EXPECT_EQ(6, copy->GetImageCount());
        ASSERT_EQ(c->GetImageDataSize(), copy->GetImageDataSize());
        EXPECT_EQ(0, std::memcmp(c->GetImageData(), copy->GetImageData(), size_t(c->GetImageDataSize())));
        ASSERT_EQ(6u, copy->GetSourceTextures().size());
        EXPECT_EQ(face->GetInstanceID(), copy->GetSourceTextures()[2].GetInstanceID());
    }
}

TEST_F(TextureCubemapTest, RebuildMipMapRefusesCompressedFaces)
{
    Cubemap* c = Make();
    // Compressed faces with mips are valid to create; only rebuilding their mips is refused.
    ASSERT_TRUE(c->InitTexture(8, 8, kTexFormatDXT5, Texture2D::kMipmapMask, 6));
    LogCapture log;
    c->RebuildMipMap();
    EXPECT_TRUE(log.Contains("Rebuilding mipmaps of compressed textures is not supported"));
}
} // namespace texture_cubemap_tests
