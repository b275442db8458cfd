#include <gtest/gtest.h>

#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Tests/TextureTestDevice.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Graphics/Texture/TextureQuality.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <cstring>
#include <vector>

namespace texture_upload_tests
{
class TextureUploadTest : public testing::Test
{
protected:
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
        Texture::SetMasterTextureLimit(0, false);
    }
    // Texel (x, y) of an RGBA32 texture's mip 0 encodes its own position.
    static void FillPositions(Texture2D& t)
    {
        std::vector<ColorRGBA32> colors(size_t(t.GetDataWidth()) * t.GetDataHeight());
        for (int y = 0; y < t.GetDataHeight(); ++y)
            for (int x = 0; x < t.GetDataWidth(); ++x)
                colors[size_t(y) * t.GetDataWidth() + x] = ColorRGBA32(uint8_t(x), uint8_t(y), uint8_t(x >> 8), 255);
        ASSERT_TRUE(t.SetPixels32(0, colors.data(), int(colors.size())));
    }
    TextureTestDevice m_Device;
    std::vector<Texture2D*> m_Textures;
};

TEST_F(TextureUploadTest, RestrictedNonPowerOfTwoScalesTheImageAndKeepsAPaddedUnscaledCopy)
{
    GetGraphicsCaps().m_NPOTSupport = 1;
    Texture2D* t = Make(300, 200, kTexFormatRGBA32, true);
    FillPositions(*t);
    EXPECT_EQ(512, t->GetGPUWidth());
    EXPECT_EQ(256, t->GetGPUHeight());
    t->UploadTexture(0);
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
    EXPECT_EQ(0, std::memcmp(at(299, 199), (const uint8_t[]){43, 199, 1, 255}, 4));
    EXPECT_EQ(0, std::memcmp(at(400, 10), (const uint8_t[]){43, 10, 1, 255}, 4)) << "column 299 repeated";
    EXPECT_EQ(0, std::memcmp(at(5, 250), (const uint8_t[]){5, 199, 0, 255}, 4)) << "row 199 repeated";
    // Scaled: the whole image stretched, so the right edge holds the last column.
    const uint8_t* right = scaled.bytes.data() + (size_t(0) * 512 + 511) * 4;
    EXPECT_EQ(1, right[2]);
    const Vector2f npot = t->GetNpotTexelSize();
    EXPECT_FLOAT_EQ(1.0f / 300.0f, npot.x);
    EXPECT_FLOAT_EQ(1.0f / 200.0f, npot.y);
    EXPECT_EQ(t, Texture::FindTextureByID(t->GetUnscaledTextureID()));
}

TEST_F(TextureUploadTest, WithoutMipsRestrictedSupportTakesTheSizeAsItIs)
{
    GetGraphicsCaps().m_NPOTSupport = 1;
    Texture2D* t = Make(300, 200, kTexFormatRGBA32, false);
    t->UploadTexture(0);
    ASSERT_EQ(1u, m_Device.uploads.size());
    EXPECT_EQ(300, m_Device.uploads[0].width);
    EXPECT_FALSE(t->HasUnscaledTexture());
    EXPECT_EQ(t->GetTextureID(), t->GetUnscaledTextureID());
}

TEST_F(TextureUploadTest, TheMasterLimitSkipsTopMipsButKeepsLevelsOfAtLeastEight)
{
    struct Case
    {
        int size, limit, uploadedSize, uploadedMips;
    };
    const Case cases[] = {{64, 2, 16, 5}, {16, 2, 8, 4}, {8, 2, 8, 4}, {64, 0, 64, 7}, {64, 10, 8, 4}};
    for (const Case& c : cases)
    {
        Texture::SetMasterTextureLimit(c.limit, false);
        m_Device.uploads.clear();
        Texture2D* t = Make(c.size, c.size, kTexFormatRGBA32, true);
        t->UploadTexture(0);
        ASSERT_EQ(1u, m_Device.uploads.size());
        EXPECT_EQ(c.uploadedSize, m_Device.uploads[0].width) << c.size << " under " << c.limit;
        EXPECT_EQ(c.uploadedMips, m_Device.uploads[0].mipCount) << c.size << " under " << c.limit;
        EXPECT_EQ(CalculateImageSizeWithMipCount(c.uploadedSize, c.uploadedSize, kTexFormatRGBA32, c.uploadedMips),
                  m_Device.uploads[0].bytes.size());
    }
}

TEST_F(TextureUploadTest, ChangingTheMasterLimitReuploadsTextures)
{
    Texture2D* t = Make(64, 64, kTexFormatRGBA32, true);
    t->UploadTexture(0);
    m_Device.uploads.clear();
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
    GfxDevice::CommonReloadResources(1);
    EXPECT_TRUE(m_Device.uploads.empty()) << "only the texture bit reloads textures";
    GfxDevice::CommonReloadResources(4);
    ASSERT_EQ(1u, m_Device.uploads.size());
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
    Texture::ApplyQualitySettings();
    EXPECT_EQ(2, Texture::GetMasterTextureLimit());
    EXPECT_EQ(Texture::kForceEnableAnisotropicFiltering, Texture::GetAnisoLimit());
    SetTextureQualityProvider(nullptr);
    Texture::ApplyQualitySettings();
    EXPECT_EQ(0, Texture::GetMasterTextureLimit());
    Texture::SetAnisoLimit(Texture::kEnableAnisotropicFiltering);
}

TEST_F(TextureUploadTest, AnImageTooLargeEvenAtItsLastLevelUploadsThePlaceholder)
{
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
    GetGraphicsCaps().m_SupportsTextureFormat[17] = false;
    EXPECT_FALSE(t->InitTexture(8, 8, TextureFormat(17), Texture2D::kNoMipmap, 1));
    EXPECT_TRUE(log.Contains("TextureFormat 17 is not supported on this platform"));
    EXPECT_NE(nullptr, t->GetImageData());

    ASSERT_TRUE(t->InitTexture(64, 64, kTexFormatRGBA32, Texture2D::kMipmapMask, 1, 20));
    EXPECT_EQ(1, t->GetMipmapCount()) << "a count beyond the chain keeps one level";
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
    t->SetIsReadable(false);
    t->UploadTexture(0);
    EXPECT_EQ(nullptr, t->GetTextureData());
    EXPECT_EQ(1u, m_Device.uploads[0].flags);

    Texture2D* applied = Make(8, 8, kTexFormatRGBA32, true);
    m_Device.uploads.clear();
    applied->Apply(false, true);
    ASSERT_EQ(1u, m_Device.uploads.size());
    EXPECT_EQ(nullptr, applied->GetTextureData());
    EXPECT_TRUE(applied->GetIsUnreloadable());
    EXPECT_FALSE(applied->CanReuploadDataToGfxDevice());
    m_Device.uploads.clear();
    m_Device.deleted.clear();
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
    held->AddRef();
    const ColorRGBA32 red[16] = {ColorRGBA32(255, 0, 0, 255)};
    ASSERT_TRUE(t->SetPixels32(0, red, 16));
    EXPECT_NE(held, t->GetTextureData()) << "a shared block is copied before a write";
    EXPECT_EQ(1, held->GetRefCount());
    EXPECT_EQ(0xCD, held->m_Data[0]) << "the other holder's pixels are untouched";
    held->Release();
    SharedTextureData* own = t->GetTextureData();
    ASSERT_TRUE(t->SetPixels32(0, red, 16));
    EXPECT_EQ(own, t->GetTextureData()) << "an unshared block is written in place";

    Texture2D* external = Object::Produce<Texture2D>();
    m_Textures.push_back(external);
    ASSERT_TRUE(external->InitTexture(4, 4, kTexFormatRGBA32, Texture2D::kNoMipmap, 1, 1, 0x99));
    LogCapture log;
    external->UploadTexture(0);
    EXPECT_TRUE(log.Contains("You are trying to upload data for texture created with external texture pointer"));
}
} // namespace texture_upload_tests
