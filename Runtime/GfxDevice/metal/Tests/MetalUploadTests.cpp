// Texture uploads read only inside the data they are given and write only
// inside the texture's levels.
#include "Runtime/GfxDevice/metal/Tests/MetalDeviceFixture.h"
#include "Runtime/Graphics/Image/TextureDecompression.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <numeric>

namespace metal_test
{
namespace
{
std::vector<uint8_t> Level(MTLTexture* texture, uint32_t level)
{
    const uint32_t w = std::max(texture->width() >> level, 1u), h = std::max(texture->height() >> level, 1u);
    std::vector<uint8_t> bytes(size_t(w) * h * 4);
    texture->getBytes(bytes.data(), w * 4, MTLRegionMake2D(0, 0, w, h), level);
    return bytes;
}
} // namespace

TEST_F(MetalDeviceTest, UploadsReadOnlyTheGivenDataAndSubUploadsStayInsideTheirLevel)
{
    GfxDeviceMetal& device = CreateDevice();
    TexturesMetal& textures = device.GetTextures();
    const TextureFormat rgba32 = TextureFormat(4);
    std::vector<uint8_t> data(64 + 16);
    std::iota(data.begin(), data.end(), uint8_t(1));

    // Two levels of a 4 x 4 texture in 80 bytes.
    const TextureID whole(GfxDevice::ms_TextureIDGenerator.fetch_add(1, std::memory_order_relaxed));
    textures.Upload(whole, kTexDim2D, rgba32, data.data(), data.size(), 4, 4, 1, 2, false);
    ASSERT_NE(textures.Find(whole), nullptr);
    MTLTexture* texture = textures.Find(whole)->texture.get();
    ASSERT_EQ(texture->mipmapLevelCount(), 2u);
    EXPECT_EQ(Level(texture, 0), std::vector<uint8_t>(data.begin(), data.begin() + 64));
    EXPECT_EQ(Level(texture, 1), std::vector<uint8_t>(data.begin() + 64, data.end()));

    // Ten bytes short: the second level is not read past the data.
    {
        LogCapture log;
        const TextureID shortID(GfxDevice::ms_TextureIDGenerator.fetch_add(1, std::memory_order_relaxed));
        textures.Upload(shortID, kTexDim2D, rgba32, data.data(), data.size() - 10, 4, 4, 1, 2, false);
        EXPECT_TRUE(log.Contains("is too short for its size and format"));
        ASSERT_NE(textures.Find(shortID), nullptr);
        EXPECT_EQ(Level(textures.Find(shortID)->texture.get(), 1), std::vector<uint8_t>(16, 0))
            << "left as made (zero-filled)";
        textures.RemoveCreatedTexture(shortID);
    }

    const std::vector<uint8_t> before0 = Level(texture, 0), before1 = Level(texture, 1);
    const uint8_t patch[16] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    const struct
    {
        size_t size;
        int mip, x, y, width, height;
        const char* message;
    } refused[] = {
        {16, 2, 0, 0, 1, 1, "outside its mip level"},       {16, -1, 0, 0, 1, 1, "outside its mip level"},
        {16, 1, 1, 1, 2, 2, "outside its mip level"}, // level 1 is 2 x 2
        {16, 0, 3, 0, 2, 1, "outside its mip level"},       {16, 0, -1, 0, 1, 1, "outside its mip level"},
        {15, 0, 0, 0, 2, 2, "too short for its rectangle"},
    };
    for (const auto& r : refused)
    {
        LogCapture log;
        textures.UploadSubData2D(whole, patch, r.size, r.mip, r.x, r.y, r.width, r.height, rgba32);
        EXPECT_TRUE(log.Contains(r.message)) << r.mip << " " << r.x << "," << r.y << " " << r.width << "x" << r.height;
    }
    EXPECT_EQ(Level(texture, 0), before0);
    EXPECT_EQ(Level(texture, 1), before1);

    // Inside: the last pixel of level 1.
    textures.UploadSubData2D(whole, patch, 4, 1, 1, 1, 1, 1, rgba32);
    const std::vector<uint8_t> after1 = Level(texture, 1);
    EXPECT_EQ(std::vector<uint8_t>(after1.begin() + 12, after1.end()), std::vector<uint8_t>(4, 9));
    EXPECT_EQ(std::vector<uint8_t>(after1.begin(), after1.begin() + 12),
              std::vector<uint8_t>(before1.begin(), before1.begin() + 12));
    textures.RemoveCreatedTexture(whole);
}

TEST_F(MetalDeviceTest, CompressedFormatsTheDeviceCannotSampleAreDecodedBeforeTheUpload)
{
    m_Answers.featureSets = {0}; // no ASTC, no family 2
    GfxDeviceMetal& device = CreateDevice();
    TexturesMetal& textures = device.GetTextures();
    int converted = 0;
    for (int f = 0; f < 70; ++f)
    {
        const TextureFormat format = TextureFormat(f);
        const bool compressed =
            (f >= 10 && f <= 12) || (f >= 24 && f <= 36) || (f >= 41 && f <= 59) || f == 64 || f == 65;
        if (!compressed)
            continue;
        SCOPED_TRACE(f);
        // Exactly one level of data, at sizes of whole and of partial blocks: neither reading the
        // blocks with the target's rows nor decoding whole blocks may run past it.
        for (const int size : {8, 6, 3, 1, 17})
        {
            std::vector<uint8_t> data(size_t(CalculateImageSize(size, size, format)));
            std::iota(data.begin(), data.end(), uint8_t(3));
            const bool decoded = NeedToDecompressTextureFormat(format);
            const TextureID id(GfxDevice::ms_TextureIDGenerator.fetch_add(1, std::memory_order_relaxed));
            LogCapture log;
            textures.Upload(id, kTexDim2D, format, data.data(), data.size(), size, size, 1, 1, false);
            if (decoded)
            {
                ++converted;
                EXPECT_TRUE(log.Contains("decompress")) << "a warning, or the decoder's refusal";
                ASSERT_NE(textures.Find(id), nullptr);
                EXPECT_EQ(MTLPixelFormatBytesPerPixel(textures.Find(id)->texture->pixelFormat()), 4u);
            }
            textures.RemoveCreatedTexture(id);
        }
    }
    EXPECT_GT(converted, 0);
}
} // namespace metal_test
