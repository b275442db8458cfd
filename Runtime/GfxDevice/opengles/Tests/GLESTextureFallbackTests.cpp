// Textures the driver cannot take as they are, on Mesa: formats it cannot
// sample are decoded on the CPU and uploaded as their fallback; sparse textures
// take their unsupported path where the driver has none.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTexelReadback.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <GLES3/gl32.h>

#include <array>
#include <vector>

namespace gles_texture_fallback_tests
{
using Rgba = std::array<uint8_t, 4>;

// Hands the device textures that llvmpipe cannot take as they are and checks what becomes of them:
// PVRTC images are decoded level by level or refused with a message, and sparse textures leave no
// record behind. The device tests make a texture id, upload under a LogCapture, then look at the
// log, the device's record and the GL error state. Texels are read through the GL name in the
// record, so they mean something only once an upload has made one. The last test calls a static
// size check and needs no device.
class GLESTextureFallbackTest : public GLESDeviceFixture
{
protected:
    // The texels of a level of a 2D texture.
    std::vector<Rgba> Texels(TextureID texture, int level, int width, int height)
    {
        const TextureGLES* record = m_Device->FindTexture(texture);
        // Without a record the texels come back as zeros in the expected number, so a test fails
        // on a colour and not on a null pointer.
        if (record == nullptr)
            return std::vector<Rgba>(size_t(width) * height);
        return ReadTexelsGLES(*m_Device, record->texture, GL_TEXTURE_2D, level, 0, width, height);
    }
};

// A PVRTC image of `blocks` identical 4-bit blocks: colour A red, colour B blue.
std::vector<uint8_t> PVRTC(int blocks, uint32_t modulation)
{
    // The low half is 0xFC00, opaque with red at 31, and the high half 0x801F, opaque with blue at
    // 31.
    const uint32_t colours = (0x8000u | (31u << 10)) | ((0x8000u | 31u) << 16);
    std::vector<uint8_t> data;
    // A block is 8 bytes, the modulation word before the colours. The shifts write each word low
    // byte first whatever the host's byte order, and 16 blocks make 128 bytes.
    for (int i = 0; i < blocks; ++i)
        for (uint32_t word : {modulation, colours})
            for (int b = 0; b < 4; ++b)
                data.push_back(uint8_t(word >> (8 * b)));
    return data;
}

TEST_F(GLESTextureFallbackTest, FormatsTheDriverCannotSampleAreDecodedEveryMipOnTheCPU)
{
    ASSERT_FALSE(HasSampledTexture(kFormatRGBA_PVRTC_4Bpp_UNorm, 0)) << "llvmpipe has no PVRTC";
    // 16 x 16 with three levels: 16x16 (4 x 4 blocks), 8x8 and 4x4 (2 x 2 blocks each).
    // Level 0 all colour B, the others all colour A.
    std::vector<uint8_t> data = PVRTC(16, 0xFFFFFFFFu);
    // Zero modulation picks colour A and all ones colour B, so a level decoded from the wrong
    // offset shows the wrong colour.
    const std::vector<uint8_t> small = PVRTC(4, 0);
    data.insert(data.end(), small.begin(), small.end());
    data.insert(data.end(), small.begin(), small.end());
    // 128 bytes for level 0 and 32 for each small level, 192 in all. The 8 x 8 size counts twice
    // because the 4 x 4 level takes as many blocks.
    ASSERT_EQ(ComputeMipmapSize(16, 16, kFormatRGBA_PVRTC_4Bpp_UNorm) +
                  2 * ComputeMipmapSize(8, 8, kFormatRGBA_PVRTC_4Bpp_UNorm),
              data.size());
    const TextureID texture = m_Device->CreateTextureID();
    LogCapture log;
    m_Device->UploadTexture2D(texture, kTexDim2D, data.data(), int(data.size()), 16, 16, kFormatRGBA_PVRTC_4Bpp_UNorm,
                              3, 0, 0);
    EXPECT_TRUE(log.Contains("format is not supported, decompressing texture"));
    EXPECT_FALSE(log.Contains("refused"));
    ASSERT_NE(nullptr, m_Device->FindTexture(texture));
    EXPECT_EQ(3, m_Device->FindTexture(texture)->mipCount);
    const struct
    {
        int level, size;
        Rgba colour;
    } levels[] = {{0, 16, {0, 0, 255, 255}}, {1, 8, {255, 0, 0, 255}}, {2, 4, {255, 0, 0, 255}}};
    for (const auto& level : levels)
    {
        SCOPED_TRACE(level.level);
        // ASSERT ends the test at the first wrong texel, where EXPECT could report 256 of them for
        // level 0.
        for (const Rgba& texel : Texels(texture, level.level, level.size, level.size))
            ASSERT_EQ(level.colour, texel);
    }
    EXPECT_TRUE(CheckErrorGLES(&m_Device->GetApi(), "PVRTC", __FILE__, __LINE__));
    m_Device->DeleteTexture(texture);
}

TEST_F(GLESTextureFallbackTest, DecodedUploadsCheckTheirDataAndRefuseWhatCannotBeDecoded)
{
    // Nine blocks are 72 bytes, the largest dataSize below, so no case claims more bytes than the
    // buffer holds.
    const std::vector<uint8_t> data = PVRTC(9, 0);
    struct Case
    {
        const char* name;
        GraphicsFormat format;
        int size, dataSize, mips;
        const char* message;
    };
    // Two mips of 8 x 8 need 64 bytes and one 16 x 16 image 128, but both get 32. The 12 x 12 case
    // has the full 72 bytes for its 3 x 3 blocks, so only its size can be the reason to refuse it.
    const Case cases[] = {
        {"data shorter than its mips", kFormatRGBA_PVRTC_4Bpp_UNorm, 8, 32, 2, "too short"},
        {"data shorter than one image", kFormatRGBA_PVRTC_4Bpp_UNorm, 16, 32, 1, "too short"},
        {"a size PVRTC cannot have", kFormatRGBA_PVRTC_4Bpp_UNorm, 12, 72, 1, "power of two"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const TextureID texture = m_Device->CreateTextureID();
        LogCapture log;
        m_Device->UploadTexture2D(texture, kTexDim2D, data.data(), c.dataSize, c.size, c.size, c.format, c.mips, 0, 0);
        if (c.message != nullptr)
        {
            EXPECT_TRUE(log.Contains(c.message));
            EXPECT_EQ(nullptr, m_Device->FindTexture(texture)) << "nothing uploaded";
        }
        EXPECT_TRUE(CheckErrorGLES(&m_Device->GetApi(), c.name, __FILE__, __LINE__));
        m_Device->DeleteTexture(texture);
    }
}

TEST_F(GLESTextureFallbackTest, WithoutSparseTexturesTheTileSizeIsOneAndTilesUploadNothing)
{
    ASSERT_FALSE(GetGraphicsCaps().m_HasSparseTextures) << "llvmpipe has no sparse textures";
    const TextureID texture = m_Device->CreateTextureID();
    const SparseTextureInfo info = m_Device->CreateSparseTexture(texture, 256, 256, kFormatR8G8B8A8_UNorm, 9);
    EXPECT_EQ(1, info.tileWidth);
    EXPECT_EQ(1, info.tileHeight);
    EXPECT_FALSE(m_Device->HasSparseTexture(texture));
    std::vector<uint8_t> tile(64 * 64 * 4, 0xFF);
    // Starts after the sparse texture is created, so only the two tile uploads are held to an
    // empty log.
    LogCapture log;
    m_Device->UploadSparseTextureTile(texture, 0, 0, 0, tile.data(), int(tile.size()), 256);
    // A tile without data has to be as quiet as one with data.
    m_Device->UploadSparseTextureTile(texture, 1, 0, 0, nullptr, 0, 0);
    EXPECT_TRUE(log.Get().empty());
    EXPECT_EQ(nullptr, m_Device->FindTexture(texture)) << "no record, no GL texture";
    EXPECT_TRUE(CheckErrorGLES(&m_Device->GetApi(), "sparse", __FILE__, __LINE__));
}

TEST(SparseTextureSizeTest, SizesMustBeWholeTiles)
{
    struct Case
    {
        int tileWidth, tileHeight, width, height;
        bool fits;
    };
    // 1000 leaves 104 over tiles of 128 and 96 leaves 32 over tiles of 64, so one side that does
    // not fit is enough. A tile size of -1 accepts an odd 1000 x 3, while one of 0 takes the empty
    // texture and refuses 4 x 4.
    const Case cases[] = {
        {128, 128, 1024, 512, true}, {128, 128, 1000, 512, false}, {128, 64, 256, 96, false},
        {-1, -1, 1000, 3, true},     {0, 0, 0, 0, true},           {0, 0, 4, 4, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.tileWidth << "x" << c.tileHeight << " " << c.width << "x" << c.height);
        LogCapture log;
        EXPECT_EQ(c.fits, GfxDeviceGLES::CheckSparseTextureSize(c.tileWidth, c.tileHeight, c.width, c.height));
        // The message has to appear exactly when the size is refused, so a size that fits must not
        // log it.
        EXPECT_EQ(!c.fits, log.Contains("Sparse textures on OpenGL must be multiple of tile size. Tile size for this "
                                        "format is"));
    }
    LogCapture log;
    GfxDeviceGLES::CheckSparseTextureSize(128, 128, 1000, 512);
    EXPECT_TRUE(log.Contains("Tile size for this format is 128x128; trying to create texture of size 1000x512"));
}
} // namespace gles_texture_fallback_tests
