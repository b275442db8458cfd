/*
 * Checks how a procedural texture turns kit results or baked pixels into device textures, using a
 * test device that records uploads and deletions. An awakened texture without baked pixels first
 * shows a one-pixel placeholder, generated results then replace it, and its output data tracks
 * which state the device holds. The kit results are made by KitTexture rather than generated.
 * Where uploads are counted, the device's records are cleared just before the measured call,
 * because MakeTexture already uploads a placeholder.
 */
#include <gtest/gtest.h>

#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Substance/ProceduralTexture.h"
#include "Runtime/Graphics/Substance/SubstanceSystem.h"
#include "Runtime/Graphics/Substance/Tests/ProceduralTestSupport.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <cstring>

namespace procedural_texture_tests
{
using namespace procedural_test_support;

class ProceduralTextureTest : public ProceduralScene
{
protected:
    // A kit texture of w x h RGBA8 with every level filled from `seed`.
    SubstanceTexture_ KitTexture(int w, int h, int mips, int code = 0, uint8_t seed = 1)
    {
        // The pixels live in m_Pixels, so a second call can invalidate the buffer of a texture
        // returned earlier; upload one before making the next. With mips at 0 the size covers the
        // full chain, and an unknown code is sized as RGBA32.
        SubstanceTexture_ texture{};
        texture.level0Width = uint16_t(w);
        texture.level0Height = uint16_t(h);
        texture.pixelFormat = uint8_t(code);
        texture.mipmapCount = uint8_t(mips);
        TextureFormat format = kTexFormatRGBA32;
        GetTextureFormatFromSubstanceKitCode(code, format);
        m_Pixels.resize(GetSubstanceTextureByteSize(texture, format));
        for (size_t i = 0; i < m_Pixels.size(); ++i)
            m_Pixels[i] = uint8_t(i * seed);
        texture.buffer = m_Pixels.data();
        return texture;
    }
    std::vector<uint8_t> m_Pixels;
};

TEST_F(ProceduralTextureTest, FormatsMapToGenerationFormatsAndKitCodes)
{
    // Settings 0 and 2 select compression, with and without alpha; 1 and 3 both stay raw RGBA32.
    EXPECT_EQ(kTexFormatPVRTC_RGBA4, GetProceduralGenerationFormat(0));
    EXPECT_EQ(kTexFormatRGBA32, GetProceduralGenerationFormat(1));
    EXPECT_EQ(kTexFormatPVRTC_RGB4, GetProceduralGenerationFormat(2));
    EXPECT_EQ(kTexFormatRGBA32, GetProceduralGenerationFormat(3));
    const std::pair<int, int> asked[] = {{10, 1}, {12, 17}, {19, 80}, {20, 64}, {32, 7},
                                         {33, 7}, {34, 11}, {4, 0},   {5, 0}};
    for (const auto& a : asked)
        EXPECT_EQ(a.second, GetSubstanceKitFormatCode(TextureFormat(a.first))) << a.first;
    // Not the exact inverse of the table above: formats 32 and 33 both ask for code 7, which reads
    // back as 33, and format 5 asks for code 0, which reads back as 4.
    const std::pair<int, int> received[] = {{1, 10}, {17, 12}, {80, 19}, {64, 20}, {7, 33}, {11, 34}, {0, 4}};
    for (const auto& r : received)
    {
        TextureFormat format;
        EXPECT_TRUE(GetTextureFormatFromSubstanceKitCode(r.first, format));
        EXPECT_EQ(r.second, int(format)) << r.first;
    }
    // A failed lookup still writes RGBA32 to its output, so a caller can go on with a usable
    // format, as uploading an unknown code does.
    TextureFormat unknown;
    EXPECT_FALSE(GetTextureFormatFromSubstanceKitCode(3, unknown));
    EXPECT_EQ(kTexFormatRGBA32, unknown);
}

// Format 7 is not a known setting; after a write, a read and awakening it has become 0, which
// generates PVRTC with alpha. The placeholder bytes FF 00 00 FF, read in A, R, G, B order, are
// alpha 255, red 0, green 0 and blue 255.
TEST_F(ProceduralTextureTest, ALoadedTextureStoresKnownFormatsAndShowsTheBluePlaceholder)
{
    ProceduralTexture* texture = Make<ProceduralTexture>();
    texture->GetOutputData().format = 7;
    texture->GetSettings().m_FilterMode = 0;
    ProceduralTexture* copy = Make<ProceduralTexture>();
    transfer_test_support::ReadObject(*copy, transfer_test_support::WriteObject(*texture));
    m_Device.uploads.clear();
    copy->AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_EQ(0, copy->GetOutputData().format);
    EXPECT_EQ(kTexFormatPVRTC_RGBA4, copy->GetOutputData().generationFormat);
    EXPECT_EQ(copy->GetInstanceID(), copy->GetOutputData().textureInstanceID);
    ASSERT_EQ(1u, m_Device.uploads.size());
    const TextureTestDevice::Upload& upload = m_Device.uploads[0];
    EXPECT_EQ(1, upload.width);
    ASSERT_EQ(kFormatRGBA_UNorm_Legacy, upload.format) << "read A, R, G, B";
    EXPECT_EQ(std::vector<uint8_t>({0xFF, 0x00, 0x00, 0xFF}), upload.bytes) << "opaque blue";
    EXPECT_EQ(int(kProceduralPlaceholderUploaded), copy->GetOutputData().uploadState);
    EXPECT_EQ(copy, Texture::FindTextureByID(copy->GetTextureID()));
}

// The threaded part of loading changes usage 3 to 4 in both places that hold it, the texture and
// its output data, which must agree.
TEST_F(ProceduralTextureTest, ADXT5nmUsageBecomesANormalMap)
{
    ProceduralTexture* texture = Make<ProceduralTexture>();
    texture->SetUsageMode(3);
    texture->AwakeFromLoadThreaded();
    EXPECT_EQ(4, texture->GetUsageMode());
    EXPECT_EQ(4, texture->GetOutputData().usageMode);
}

// A level count of 0 stands for a full chain: 256, 128 and so on down to 1 makes nine levels, and
// that count is written back into the kit texture. The upload size equals the offset of the level
// after the last.
TEST_F(ProceduralTextureTest, GeneratedResultsUploadTheirWholeChainIntoTheSameTexture)
{
    ProceduralTexture* texture = MakeTexture(kCheckerUID);
    SubstanceTexture_ kit = KitTexture(256, 256, 0);
    m_Device.uploads.clear();
    m_Device.deleted.clear();
    texture->UploadSubstanceTexture(kit);
    EXPECT_EQ(9, kit.mipmapCount);
    ASSERT_EQ(1u, m_Device.uploads.size());
    EXPECT_EQ(9, m_Device.uploads[0].mipCount);
    EXPECT_EQ(CalculateMipMapOffset(256, 256, kTexFormatRGBA32, 9), m_Device.uploads[0].bytes.size());
    EXPECT_EQ(1u, m_Device.deleted.size()) << "the placeholder goes";
    EXPECT_TRUE(texture->HasGeneratedContent());
    EXPECT_EQ(int(kProceduralGeneratedUploaded), texture->GetOutputData().uploadState);
    EXPECT_EQ(9, texture->GetMipmapCount());

    // The same size, mips and format go into the existing device texture.
    SubstanceTexture_ again = KitTexture(256, 256, 9, 0, 3);
    // Other pixels in the same layout delete nothing; 64 x 64 with one level needs a new device
    // texture, so the old one goes as the second deletion.
    texture->UploadSubstanceTexture(again);
    EXPECT_EQ(1u, m_Device.deleted.size());
    SubstanceTexture_ smaller = KitTexture(64, 64, 1);
    texture->UploadSubstanceTexture(smaller);
    EXPECT_EQ(2u, m_Device.deleted.size());
}

TEST_F(ProceduralTextureTest, AnUnknownKitCodeIsLoggedAndUploadedAsRGBA32)
{
    ProceduralTexture* texture = MakeTexture(kCheckerUID);
    SubstanceTexture_ kit = KitTexture(8, 8, 1, 0);
    // Changed after the buffer was made for RGBA32, so the fallback to that format reads exactly
    // the 256 bytes that exist.
    kit.pixelFormat = 3;
    LogCapture log;
    texture->UploadSubstanceTexture(kit);
    EXPECT_TRUE(log.Contains("Substance output format 3 is not supposed to be generated by the Substance engine"));
    EXPECT_EQ(int(kTexFormatRGBA32), texture->GetTextureParameters().textureFormat);
    EXPECT_EQ(8u * 8u * 4u, m_Device.uploads.back().bytes.size());
}

TEST_F(ProceduralTextureTest, BakedPixelsUploadOnceAndThenLiveOnTheDeviceOnly)
{
    ProceduralTexture* texture = Make<ProceduralTexture>();
    ProceduralTexture::TextureParameters parameters{4, 4, 1, int32_t(kTexFormatRGBA32)};
    // 4 x 4 pixels of 4 bytes are the 64 bytes given. The upload empties the CPU copy, yet the
    // width must still be known afterwards.
    texture->SetBakedData(std::vector<uint8_t>(64, 0x7F), parameters);
    m_Device.uploads.clear();
    texture->AwakeFromLoad(kDidLoadFromDisk);
    ASSERT_EQ(1u, m_Device.uploads.size());
    EXPECT_EQ(std::vector<uint8_t>(64, 0x7F), m_Device.uploads[0].bytes);
    EXPECT_EQ(int(kProceduralBakedUploaded), texture->GetOutputData().uploadState);
    EXPECT_TRUE(texture->GetBakedData().empty());
    EXPECT_EQ(4, texture->GetDataWidth());
}

TEST_F(ProceduralTextureTest, ReadingBackGivesLevelZeroOfARawReadableOutputOnly)
{
    ProceduralMaterial* material = MakeMaterial(MakeArchive(CheckerPackage()));
    material->SetFlag(kProceduralReadable, true);
    material->AwakeFromLoad(kDidLoadFromDisk);
    ProceduralTexture* texture = material->GetTextures()[0];
    // The full chain is 4 x 2, 2 x 1 and 1 x 1; level zero is its first 32 bytes, eight colours.
    SubstanceTexture_ kit = KitTexture(4, 2, 0);
    texture->UploadSubstanceTexture(kit);
    std::vector<ColorRGBA32> colors(8);
    ASSERT_TRUE(texture->GetPixels32(0, 0, 4, 2, colors.data()));
    EXPECT_EQ(0, std::memcmp(colors.data(), m_Pixels.data(), 32));

    // A buffer of another size is refused rather than overrun.
    std::vector<ColorRGBA32> small(2);
    EXPECT_FALSE(texture->GetPixels32(0, 0, 1, 2, small.data()));

    // Another size or layout is served through a temporary image.
    std::vector<uint8_t> padded(2 * 20, 0xEE);
    // Rows of 20 bytes hold 16 bytes of pixels and 4 of padding, so row 1 starts at byte 20 here
    // but at byte 16 in the source. The padding must keep its 0xEE.
    ImageReference wide(4, 2, 20, kTexFormatRGBA32, padded.data());
    EXPECT_TRUE(texture->ExtractImageImpl(&wide, ImageReference::BLIT_COPY, true, 0));
    EXPECT_EQ(0, std::memcmp(padded.data() + 20, m_Pixels.data() + 16, 16));
    EXPECT_EQ(0xEE, padded[16]);
    Image scaled(2, 1, kTexFormatRGBA32);
    EXPECT_TRUE(texture->ExtractImageImpl(&scaled, ImageReference::BLIT_SCALE, true, 0));

    // The upload was raw, yet the read is refused, so the format counts at the time of reading. It
    // goes back to 1 before the readable flag is dropped, or the format check could answer in
    // place of the flag's.
    texture->GetOutputData().format = 0;
    LogCapture log;
    EXPECT_FALSE(texture->GetPixels32(0, 0, 4, 2, colors.data()));
    EXPECT_TRUE(
        log.Contains("Substance checker should be set to RAW in order to use GetPixels32 on its texture outputs."));
    Image image(4, 2, kTexFormatRGBA32);
    EXPECT_FALSE(texture->ExtractImageImpl(&image, 0, true, 0));
    EXPECT_TRUE(log.Contains("Texture data not accessible."));

    texture->GetOutputData().format = 1;
    material->SetFlag(kProceduralReadable, false);
    EXPECT_FALSE(texture->GetPixels32(0, 0, 4, 2, colors.data()));
    EXPECT_TRUE(log.Contains("The isReadable property of Substance checker should be set to true in order to use "
                             "GetPixels32 on its texture outputs."));
}

// The description claims a generated, ready state that this texture does not have. The type is
// taken over, while the upload state and the on-device flag stay the texture's own, and ready is
// corrected in the caller's object.
TEST_F(ProceduralTextureTest, SyncingADescriptionKeepsTheDeviceState)
{
    ProceduralTexture* texture = MakeTexture(kCheckerUID);
    ProceduralTextureData description;
    description.type = 5;
    description.uploadState = kProceduralGeneratedUploaded;
    description.ready = true;
    texture->OnSyncMaterial(description);
    EXPECT_EQ(5, texture->GetOutputData().type);
    EXPECT_EQ(int(kProceduralPlaceholderUploaded), texture->GetOutputData().uploadState);
    EXPECT_NE(0u, texture->GetOutputData().flags & kProceduralOutputOnDevice);
    EXPECT_FALSE(description.ready) << "nothing generated yet";
}
} // namespace procedural_texture_tests
