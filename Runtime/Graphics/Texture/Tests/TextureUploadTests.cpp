/*
 * Pushes 2D textures and cubemap data through upload and checks the sizes, mip counts, flags and
 * bytes that arrive at a recording device. A typical test adjusts a global cap or setting, makes a
 * texture, uploads it and reads the resulting records. The caps and the master limit are shared by
 * all textures, so the device and TearDown put them back between tests. The tests of crunched data
 * build their own streams from blocks of one repeated word, which lets them work out expected
 * bytes by hand.
 */
#include <gtest/gtest.h>

#include "Platform/Crunch/Crunch.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Cubemap.h"
#include "Runtime/Graphics/Texture/Tests/TextureTestDevice.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Graphics/Texture/TextureQuality.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <cstring>
#include <vector>

namespace texture_upload_tests
{
class TextureUploadTest : public testing::Test
{
protected:
    // A mipCount of -1 asks for the full chain, 7 levels for 64 x 64. A refused init is reported
    // without ending the test, and the texture is already registered for destruction by then.
    Texture2D* Make(int width, int height, TextureFormat format, bool mips, int mipCount = -1)
    {
        Texture2D* t = Object::Produce<Texture2D>();
        m_Textures.push_back(t);
        EXPECT_TRUE(
            t->InitTexture(width, height, format, mips ? Texture2D::kMipmapMask : Texture2D::kNoMipmap, 1, mipCount));
        return t;
    }
    void TearDown() override
    {
        for (Texture2D* t : m_Textures)
            DestroySingleObject(t);
        // The limit is static and would carry over into the next test. It is reset after the
        // textures are gone, so none is left to react to the change.
        Texture::SetMasterTextureLimit(0, false);
    }
    // Texel (x, y) of an RGBA32 texture's mip 0 encodes its own position.
    static void FillPositions(Texture2D& t)
    {
        // Blue carries the high bits of x, so columns past 255 stay distinct: x = 299 is stored as
        // red 43 and blue 1. Rows have no such extra byte and repeat above 256.
        std::vector<ColorRGBA32> colors(size_t(t.GetDataWidth()) * t.GetDataHeight());
        for (int y = 0; y < t.GetDataHeight(); ++y)
            for (int x = 0; x < t.GetDataWidth(); ++x)
                colors[size_t(y) * t.GetDataWidth() + x] = ColorRGBA32(uint8_t(x), uint8_t(y), uint8_t(x >> 8), 255);
        // A failed ASSERT returns only from this helper; the calling test goes on.
        ASSERT_TRUE(t.SetPixels32(0, colors.data(), int(colors.size())));
    }
    TextureTestDevice m_Device;
    std::vector<Texture2D*> m_Textures;
};

TEST_F(TextureUploadTest, RestrictedNonPowerOfTwoScalesTheImageAndKeepsAPaddedUnscaledCopy)
{
    // Support level 1 together with mips is what makes 300 x 200 round up to 512 x 256. The GPU
    // size reports this before anything is uploaded.
    GetGraphicsCaps().m_NPOTSupport = 1;
    Texture2D* t = Make(300, 200, kTexFormatRGBA32, true);
    FillPositions(*t);
    EXPECT_EQ(512, t->GetGPUWidth());
    EXPECT_EQ(256, t->GetGPUHeight());
    t->UploadTexture(0);
    // The order is fixed: the scaled image under the main id comes first, then the padded one
    // under the unscaled id.
    ASSERT_EQ(2u, m_Device.uploads.size());
    const TextureTestDevice::Upload& scaled = m_Device.uploads[0];
    const TextureTestDevice::Upload& padded = m_Device.uploads[1];
    EXPECT_EQ(t->GetTextureID(), scaled.texture);
    EXPECT_EQ(512, scaled.width);
    EXPECT_EQ(256, scaled.height);
    EXPECT_EQ(t->GetUnscaledTextureID(), padded.texture);
    EXPECT_NE(t->GetTextureID(), padded.texture);
    EXPECT_EQ(512, padded.width);
    EXPECT_EQ(256, padded.height);
    EXPECT_TRUE(t->HasUnscaledTexture());
    // Padded: the image unscaled in its first 300 x 200 texels, its last column and row repeated outwards.
    auto at = [&](int x, int y) { return padded.bytes.data() + (size_t(y) * 512 + x) * 4; };
    EXPECT_EQ(0, std::memcmp(at(17, 33), (const uint8_t[]){17, 33, 0, 255}, 4));
    // 299 is 256 + 43, so red wraps to 43 while blue becomes 1. The same pair must show up at x =
    // 400.
    EXPECT_EQ(0, std::memcmp(at(299, 199), (const uint8_t[]){43, 199, 1, 255}, 4));
    EXPECT_EQ(0, std::memcmp(at(400, 10), (const uint8_t[]){43, 10, 1, 255}, 4)) << "column 299 repeated";
    EXPECT_EQ(0, std::memcmp(at(5, 250), (const uint8_t[]){5, 199, 0, 255}, 4)) << "row 199 repeated";
    // Scaled: the whole image stretched, so the right edge holds the last column.
    const uint8_t* right = scaled.bytes.data() + (size_t(0) * 512 + 511) * 4;
    // Blue is 1 only for source columns from 256 on, so this texel comes from the right end of the
    // image.
    EXPECT_EQ(1, right[2]);
    const Vector2f npot = t->GetNpotTexelSize();
    EXPECT_FLOAT_EQ(1.0f / 300.0f, npot.x);
    EXPECT_FLOAT_EQ(1.0f / 200.0f, npot.y);
    // Lookup by the second id has to lead back to the same texture object.
    EXPECT_EQ(t, Texture::FindTextureByID(t->GetUnscaledTextureID()));
}

TEST_F(TextureUploadTest, WithoutMipsRestrictedSupportTakesTheSizeAsItIs)
{
    // Same cap and size as in the test before; only the mips are missing, so the rounding depends
    // on having them.
    GetGraphicsCaps().m_NPOTSupport = 1;
    Texture2D* t = Make(300, 200, kTexFormatRGBA32, false);
    t->UploadTexture(0);
    ASSERT_EQ(1u, m_Device.uploads.size());
    EXPECT_EQ(300, m_Device.uploads[0].width);
    EXPECT_FALSE(t->HasUnscaledTexture());
    // With no second copy, the unscaled id is simply the main one.
    EXPECT_EQ(t->GetTextureID(), t->GetUnscaledTextureID());
}

TEST_F(TextureUploadTest, TheMasterLimitSkipsTopMipsButKeepsLevelsOfAtLeastEight)
{
    struct Case
    {
        int size, limit, uploadedSize, uploadedMips;
    };
    // 64 under a limit of 2 drops 64 and 32, which leaves 16, 8, 4, 2 and 1: five levels. 16 under
    // 2 would start at 4, so it stops at 8 with four levels, and 8 is not reduced at all. A limit
    // of 10 on 64 ends at 8 in the same way.
    const Case cases[] = {{64, 2, 16, 5}, {16, 2, 8, 4}, {8, 2, 8, 4}, {64, 0, 64, 7}, {64, 10, 8, 4}};
    for (const Case& c : cases)
    {
        Texture::SetMasterTextureLimit(c.limit, false);
        // Cleared after the limit is set, so only the upload of this round's texture is counted;
        // textures of earlier rounds are still alive.
        m_Device.uploads.clear();
        Texture2D* t = Make(c.size, c.size, kTexFormatRGBA32, true);
        t->UploadTexture(0);
        ASSERT_EQ(1u, m_Device.uploads.size());
        EXPECT_EQ(c.uploadedSize, m_Device.uploads[0].width) << c.size << " under " << c.limit;
        EXPECT_EQ(c.uploadedMips, m_Device.uploads[0].mipCount) << c.size << " under " << c.limit;
        // The byte count has to match the shortened chain, which shows that the skipped levels are
        // not sent along.
        EXPECT_EQ(CalculateImageSizeWithMipCount(c.uploadedSize, c.uploadedSize, kTexFormatRGBA32, c.uploadedMips),
                  m_Device.uploads[0].bytes.size());
    }
}

TEST_F(TextureUploadTest, ChangingTheMasterLimitReuploadsTextures)
{
    Texture2D* t = Make(64, 64, kTexFormatRGBA32, true);
    t->UploadTexture(0);
    m_Device.uploads.clear();
    // Passing true re-uploads at once, without a call to UploadTexture: 64 with one level skipped
    // gives 32.
    Texture::SetMasterTextureLimit(1, true);
    ASSERT_EQ(1u, m_Device.uploads.size());
    EXPECT_EQ(32, m_Device.uploads[0].width);
    EXPECT_EQ(1, Texture::GetMasterTextureLimit());
    m_Device.uploads.clear();
    Texture::SetMasterTextureLimit(1, true);
    EXPECT_TRUE(m_Device.uploads.empty()) << "the same limit changes nothing";
}

TEST_F(TextureUploadTest, TheDevicesTextureReloadUnloadsAndReuploadsEveryTexture)
{
    Texture2D* t = Make(8, 8, kTexFormatRGBA32, false);
    t->UploadTexture(0);
    m_Device.uploads.clear();
    // The argument is a bit mask, in which 4 selects textures and 1 does not.
    GfxDevice::CommonReloadResources(1);
    EXPECT_TRUE(m_Device.uploads.empty()) << "only the texture bit reloads textures";
    GfxDevice::CommonReloadResources(4);
    ASSERT_EQ(1u, m_Device.uploads.size());
    // The texture keeps its id over the reload, so the id deleted first is also the one uploaded
    // again.
    EXPECT_EQ(t->GetTextureID(), m_Device.uploads[0].texture);
    ASSERT_FALSE(m_Device.deleted.empty());
    EXPECT_EQ(t->GetTextureID(), m_Device.deleted[0]);
}

TEST_F(TextureUploadTest, QualityValuesComeFromTheInstalledProviderOrANewLevel)
{
    EXPECT_EQ(0, GetTextureQualityValues().textureQuality);
    EXPECT_EQ(2, GetTextureQualityValues().asyncUploadTimeSlice);
    EXPECT_EQ(4, GetTextureQualityValues().asyncUploadBufferSize);
    SetTextureQualityProvider([] { return TextureQualityValues{2, 2, 3, 8}; });
    // Applying carries the provider's values into the static limits of Texture, which the next two
    // checks read.
    Texture::ApplyQualitySettings();
    EXPECT_EQ(2, Texture::GetMasterTextureLimit());
    EXPECT_EQ(Texture::kForceEnableAnisotropicFiltering, Texture::GetAnisoLimit());
    // The provider is global, so it has to be removed before the test ends. Without one the
    // defaults apply again and the master limit returns to 0.
    SetTextureQualityProvider(nullptr);
    Texture::ApplyQualitySettings();
    EXPECT_EQ(0, Texture::GetMasterTextureLimit());
    // TearDown resets only the master limit, so the forced anisotropic setting is replaced here
    // before it can reach another test.
    Texture::SetAnisoLimit(Texture::kEnableAnisotropicFiltering);
}

TEST_F(TextureUploadTest, AnImageTooLargeEvenAtItsLastLevelUploadsThePlaceholder)
{
    // 64 exceeds this maximum, and a texture without mips has no smaller level to start from, so a
    // single RGBA32 texel of four bytes is sent in its place.
    GetGraphicsCaps().m_MaxTextureSize = 32;
    Texture2D* t = Make(64, 64, kTexFormatRGBA32, false);
    t->UploadTexture(0);
    ASSERT_EQ(1u, m_Device.uploads.size());
    EXPECT_EQ(1, m_Device.uploads[0].width);
    EXPECT_EQ(1, m_Device.uploads[0].mipCount);
    EXPECT_EQ((std::vector<uint8_t>{255, 128, 128, 255}), m_Device.uploads[0].bytes);
    // With mips, the levels above the maximum are skipped instead.
    m_Device.uploads.clear();
    Make(64, 64, kTexFormatRGBA32, true)->UploadTexture(0);
    EXPECT_EQ(32, m_Device.uploads[0].width);
}

TEST_F(TextureUploadTest, InitTextureRefusesSizesAndFormatsAndKeepsThePreviousData)
{
    Texture2D* t = Make(8, 8, kTexFormatRGBA32, false);
    // 16385 is one more than the maximum the device installs, and -1 lies below the range. After
    // either refusal the width must still be 8.
    for (int width : {16385, -1})
    {
        LogCapture log;
        EXPECT_FALSE(t->InitTexture(width, 8, kTexFormatRGBA32, Texture2D::kNoMipmap, 1));
        EXPECT_TRUE(log.Contains("Texture has out of range width / height"));
        EXPECT_EQ(8, t->GetDataWidth());
    }
    LogCapture log;
    EXPECT_FALSE(t->InitTexture(8, 8, TextureFormat(38), Texture2D::kNoMipmap, 1));
    EXPECT_TRUE(log.Contains("TextureFormat is invalid!"));
    // Unlike 38, format 17 counts as a valid format; it is refused because its cap is switched off
    // here, and so gives a different message.
    GetGraphicsCaps().m_SupportsTextureFormat[17] = false;
    EXPECT_FALSE(t->InitTexture(8, 8, TextureFormat(17), Texture2D::kNoMipmap, 1));
    EXPECT_TRUE(log.Contains("TextureFormat 17 is not supported on this platform"));
    // Four refused calls later, the pixels of the first init are still there.
    EXPECT_NE(nullptr, t->GetImageData());

    ASSERT_TRUE(t->InitTexture(64, 64, kTexFormatRGBA32, Texture2D::kMipmapMask, 1, 20));
    EXPECT_EQ(1, t->GetMipmapCount()) << "a count beyond the chain keeps one level";
    // The full chain runs 64, 32, 16, 8, 4, 2, 1.
    ASSERT_TRUE(t->InitTexture(64, 64, kTexFormatRGBA32, Texture2D::kMipmapMask, 1, -1));
    EXPECT_EQ(7, t->GetMipmapCount());
    EXPECT_EQ(int(CalculateImageMipMapSize(64, 64, kTexFormatRGBA32)), t->GetCompleteImageSize());
    // New memory is filled with 0xCD unless asked not to.
    EXPECT_EQ(0xCD, t->GetImageData()[0]);
    // Crunched formats have no size yet: their total is not tested.
    EXPECT_TRUE(t->InitTexture(64, 64, kTexFormatETC2_RGBA8Crunched, Texture2D::kNoMipmap, 3));
    EXPECT_EQ(0, t->GetCompleteImageSize());
}

TEST_F(TextureUploadTest, AnUnreadableTextureDropsItsPixelsAtUploadAndSurvivesReloads)
{
    Texture2D* t = Make(8, 8, kTexFormatRGBA32, false);
    // Has to come before the upload, since that is when the pixels are dropped.
    t->SetIsReadable(false);
    t->UploadTexture(0);
    EXPECT_EQ(nullptr, t->GetTextureData());
    // Bit 0 is set when the texture gives up its pixels with the upload. The tests of crunched
    // data expect it to be clear.
    EXPECT_EQ(1u, m_Device.uploads[0].flags);

    Texture2D* applied = Make(8, 8, kTexFormatRGBA32, true);
    m_Device.uploads.clear();
    // The second argument makes the texture give up its pixels after this upload, so nothing is
    // left from which to upload it again.
    applied->Apply(false, true);
    ASSERT_EQ(1u, m_Device.uploads.size());
    EXPECT_EQ(nullptr, applied->GetTextureData());
    EXPECT_TRUE(applied->GetIsUnreloadable());
    EXPECT_FALSE(applied->CanReuploadDataToGfxDevice());
    m_Device.uploads.clear();
    m_Device.deleted.clear();
    // The reload has to pass over this texture: deleting its device copy would lose the image, as
    // no pixels remain to rebuild it.
    Texture::ReloadAll(true, true, false);
    for (TextureID id : m_Device.deleted)
        EXPECT_NE(applied->GetTextureID(), id) << "not deleted";
    for (const auto& u : m_Device.uploads)
        EXPECT_NE(applied->GetTextureID(), u.texture) << "not re-uploaded";
    LogCapture log;
    ColorRGBA32 pixel;
    EXPECT_FALSE(applied->GetPixels(0, 0, 1, 1, 0, &pixel, 0));
    EXPECT_TRUE(log.Contains("is not readable, the texture memory can not be accessed from scripts"));
}

TEST_F(TextureUploadTest, UploadWithoutDataIsReportedAndSharedDataIsCopiedBeforeWrites)
{
    Texture2D* t = Make(4, 4, kTexFormatRGBA32, false);
    SharedTextureData* held = t->GetTextureData();
    // The extra reference makes the block shared. The test now holds it and must release it.
    held->AddRef();
    const ColorRGBA32 red[16] = {ColorRGBA32(255, 0, 0, 255)};
    ASSERT_TRUE(t->SetPixels32(0, red, 16));
    EXPECT_NE(held, t->GetTextureData()) << "a shared block is copied before a write";
    // The write moved the texture's own reference to the new copy, so only the test's is left on
    // the old block.
    EXPECT_EQ(1, held->GetRefCount());
    EXPECT_EQ(0xCD, held->m_Data[0]) << "the other holder's pixels are untouched";
    held->Release();
    // This is the copy made by the first write, with the texture as its only holder, so the second
    // write needs no new block.
    SharedTextureData* own = t->GetTextureData();
    ASSERT_TRUE(t->SetPixels32(0, red, 16));
    EXPECT_EQ(own, t->GetTextureData()) << "an unshared block is written in place";

    Texture2D* external = Object::Produce<Texture2D>();
    // Made and registered by hand, because Make has no parameter for an external texture.
    m_Textures.push_back(external);
    // The last argument marks the texture as created outside, and uploading to it is answered with
    // a message.
    ASSERT_TRUE(external->InitTexture(4, 4, kTexFormatRGBA32, Texture2D::kNoMipmap, 1, 1, 0x99));
    LogCapture log;
    external->UploadTexture(0);
    EXPECT_TRUE(log.Contains("You are trying to upload data for texture created with external texture pointer"));
}
// A crunch container of a size x size chain of `faces` faces whose level i's
// blocks all begin with the little-endian word `words[i]`, then 0, `mode`, 0.
std::vector<uint8_t> MakeSolidCrunch(crnd::crn_format format, uint32_t size, uint32_t levels, uint32_t faces,
                                     const uint16_t* words, uint8_t mode = 0)
{
    // The words array needs at least one entry per level, since the loop below indexes it by
    // level.
    crnd::crn_texture_info info;
    info.m_width = info.m_height = size;
    info.m_levels = levels;
    info.m_faces = faces;
    info.m_format = format;
    info.m_userdata0 = 1;
    std::vector<uint8_t> blocks;
    // Levels are the outer loop: the blocks of all faces for level 0 come first, then those for
    // level 1. The byte count of a level is used for one face, and a block takes 8 bytes.
    for (uint32_t level = 0; level < levels; ++level)
        for (uint32_t face = 0; face < faces; ++face)
            for (uint32_t b = 0; b < crnd::crnd_get_level_bytes(info, level) / 8; ++b)
            {
                // The low byte comes first, so 0xF800 is stored as 00 F8. The mode lands in the
                // fourth byte: 0x02 for the ETC1 blocks, 0 for DXT1.
                const uint8_t block[8] = {uint8_t(words[level]), uint8_t(words[level] >> 8), 0, mode, 0, 0, 0, 0};
                blocks.insert(blocks.end(), block, block + 8);
            }
    return crnd::crn_write_container(info, blocks.data(), blocks.size());
}

TEST_F(TextureUploadTest, CrunchedPixelsLoadFromTheRecordUploadAsTheirBlocksAndReadBack)
{
    // ETC1 differential blocks of one colour: red, green, blue, white over the levels of 8 x 8.
    const uint16_t words[4] = {0x00F8, 0xF800, 0x0000, 0xF8F8};
    // 8 x 8 takes four blocks and the three smaller levels one each, so seven blocks or 56 bytes
    // are packed.
    const std::vector<uint8_t> stream = MakeSolidCrunch(crnd::cCRNFmtETC1, 8, 4, 1, words, 0x02);
    Texture2D* source = Make(8, 8, kTexFormatETC_RGB4Crunched, true);
    SharedTextureData* data = source->GetTextureData();
    // A crunched format has no size of its own, so both the buffer and m_ImageSize have to be set
    // from the stream.
    data->m_Data.resize_buffer(stream.size());
    std::memcpy(data->m_Data.data(), stream.data(), stream.size());
    data->m_ImageSize = stream.size();
    // Size, format and mips all differ from the source, so the values checked after the read can
    // only come from the record.
    Texture2D* t = Make(1, 1, kTexFormatRGBA32, false);
    transfer_test_support::ReadObject(*t, transfer_test_support::WriteObject(*source));
    ASSERT_EQ(kTexFormatETC_RGB4Crunched, t->GetDataFormat());
    ASSERT_EQ(4, t->GetMipmapCount());

    t->UploadTexture(0);
    ASSERT_EQ(1u, m_Device.uploads.size());
    const TextureTestDevice::Upload& upload = m_Device.uploads[0];
    // The device is given the plain ETC format, not the crunched one.
    EXPECT_EQ(GetGraphicsFormat(kTexFormatETC_RGB4, false), upload.format);
    EXPECT_EQ(4, upload.mipCount);
    EXPECT_EQ(0u, upload.flags & 1u) << "the decompressed blocks are the upload's own";
    ASSERT_EQ(CalculateImageMipMapSize(8, 8, kTexFormatETC_RGB4), upload.bytes.size());
    // Byte 32 is the red byte of level 1 and byte 33 the green one, the high half of 0xF800.
    EXPECT_EQ(0xF8, upload.bytes[33]) << "level 1 (after 32 bytes) is the green block";

    // The crunched texture reads back as the same blocks held plainly do.
    Texture2D* plain = Make(8, 8, kTexFormatETC_RGB4, true);
    // Filled from the recorded upload, so both textures hold the same blocks and a difference in
    // the read can come only from the crunched path.
    std::memcpy(plain->GetTextureData()->m_Data.data(), upload.bytes.data(), upload.bytes.size());
    for (int mip : {0, 1})
    {
        std::vector<ColorRGBA32> crunched(64), expected(64);
        ASSERT_TRUE(t->GetPixels32(mip, crunched.data(), 64));
        ASSERT_TRUE(plain->GetPixels32(mip, expected.data(), 64));
        // The shift gives 64 texels for mip 0 and 16 for mip 1; the rest of the buffers is not
        // compared.
        EXPECT_EQ(0, std::memcmp(crunched.data(), expected.data(), size_t(64 >> (2 * mip)) * 4));
        const ColorRGBA32 first = crunched[0];
        // Thresholds instead of exact values, because ETC adds an intensity modifier to the base
        // colour.
        EXPECT_GT(mip == 0 ? first.r : first.g, 200) << mip;
        EXPECT_LT(mip == 0 ? first.g : first.r, 50) << mip;
    }
}

TEST_F(TextureUploadTest, CrunchedDataThatDoesNotUnpackIsReportedAndNotUploaded)
{
    const uint16_t colours[2] = {0xF800, 0xF800};
    std::vector<uint8_t> stream = MakeSolidCrunch(crnd::cCRNFmtDXT1, 2, 2, 1, colours);
    // The stream is well formed up to here, so this one byte is what makes the unpacking fail.
    stream[24] = 0; // the encoder's version word
    UploadTextureDataParams params;
    // The upload function is called directly, without a texture object, so the id only has to be
    // some number.
    params.textureID = TextureID(77);
    params.data = stream.data();
    params.dataSize = stream.size();
    params.width = params.height = 2;
    params.mipCount = 2;
    params.format = kTexFormatDXT1Crunched;
    params.device = &m_Device;
    LogCapture log;
    EXPECT_FALSE(UploadTexture2DData(params));
    EXPECT_TRUE(log.Contains("older version of Crunch"));
    // Two messages are expected: the cause, then a summary with the size, format number and mip
    // count from params.
    EXPECT_TRUE(log.Contains("Failed to decompress Crunch texture data (size 2x2 format 28 mips 2)"));
    EXPECT_TRUE(m_Device.uploads.empty());
}

TEST_F(TextureUploadTest, OneCrunchedStreamUploadsAllSixCubemapFaces)
{
    const uint16_t colours[3] = {0xF800, 0x07E0, 0x001F};
    const std::vector<uint8_t> stream = MakeSolidCrunch(crnd::cCRNFmtDXT1, 16, 3, 6, colours);
    // A single stream serves all the faces, so its full size is passed for both size arguments.
    ASSERT_TRUE(UploadCubemapData(TextureID(78), stream.data(), stream.size(), stream.size(), 16, 16, 3,
                                  kTexFormatDXT1Crunched, 1, 0, m_Device));
    ASSERT_EQ(1u, m_Device.uploads.size());
    const TextureTestDevice::Upload& upload = m_Device.uploads[0];
    const uint64_t face = CalculateImageMipMapSize(16, 16, kTexFormatDXT1);
    EXPECT_EQ(face, upload.elementSize);
    ASSERT_EQ(face * 6, upload.bytes.size());
    EXPECT_EQ(0u, upload.flags & 1u);
    EXPECT_EQ(GetGraphicsFormat(kTexFormatDXT1, false), upload.format);
    // Face 5's level 1 (8 x 8, after 128 bytes) is green.
    EXPECT_EQ(0xE0, upload.bytes[5 * face + 128]);
    // Fewer faces than a cubemap has is no cubemap stream.
    const std::vector<uint8_t> single = MakeSolidCrunch(crnd::cCRNFmtDXT1, 16, 3, 1, colours);
    // Size, levels and format equal those of the accepted stream, so the refusal rests on the face
    // count alone.
    EXPECT_FALSE(UploadCubemapData(TextureID(79), single.data(), single.size(), single.size(), 16, 16, 3,
                                   kTexFormatDXT1Crunched, 1, 0, m_Device));
}
} // namespace texture_upload_tests
