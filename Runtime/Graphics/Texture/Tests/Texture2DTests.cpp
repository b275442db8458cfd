/*
 * Checks how a Texture2D gets its size and texels, first from InitTexture and then from encoded
 * picture bytes passed to LoadMemoryBufferIntoTexture. The PNG input is built in memory by
 * EncodePng, so the tests need no picture on disk and can predict each texel from its coordinates.
 * The fixture hands every test a new texture and destroys it afterwards. Each test gives the
 * texture a valid size before the step it is about, so a size that changes, or one that must not,
 * shows up in the getters.
 */
#include <gtest/gtest.h>

#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <png.h>

#include <cstdint>
#include <vector>

namespace texture_tests
{
// An RGBA PNG of the given size whose texel (x, y) is (x, y, 7, 200).
std::vector<uint8_t> EncodePng(int width, int height)
{
    std::vector<uint8_t> rgba;
    // The casts to one byte keep texels distinct only up to 256 in each direction; the tests stay
    // at 16 or below.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            rgba.insert(rgba.end(), {uint8_t(x), uint8_t(y), 7, 200});
    png_image png = {};
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(width);
    png.height = png_uint_32(height);
    png.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With a null buffer libpng writes nothing and only stores the needed byte count in size,
    // which then sizes the vector for the real write below.
    EXPECT_TRUE(png_image_write_to_memory(&png, nullptr, &size, 0, rgba.data(), width * 4, nullptr));
    std::vector<uint8_t> bytes(size);
    EXPECT_TRUE(png_image_write_to_memory(&png, bytes.data(), &size, 0, rgba.data(), width * 4, nullptr));
    png_image_free(&png);
    // The second call sets size to the bytes really written, so the vector is cut to that length
    // and carries no padding after the PNG.
    bytes.resize(size);
    return bytes;
}

class Texture2DTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Texture = Object::Produce<Texture2D>();
        ASSERT_NE(nullptr, m_Texture);
    }
    void TearDown() override { DestroySingleObject(m_Texture); }
    Texture2D* m_Texture = nullptr;
};

TEST_F(Texture2DTest, InitTextureSizesAndZeroesTheTexelsOrRefusesAndKeepsTheOldSize)
{
    ASSERT_TRUE(m_Texture->InitTexture(76, 76, kTexFormatARGB32, 1));
    EXPECT_EQ(76, m_Texture->GetDataWidth());
    EXPECT_EQ(76, m_Texture->GetDataHeight());
    EXPECT_EQ(kTexFormatARGB32, m_Texture->GetTextureFormat());
    EXPECT_EQ(std::vector<uint8_t>(76 * 76 * 4, 0),
              std::vector<uint8_t>(m_Texture->GetImageData(), m_Texture->GetImageData() + 76 * 76 * 4));

    struct Case
    {
        int width, height, images;
        TextureFormat format;
    };
    // The cases cover a negative width, a negative height, one texel beyond kMaxSize, and two
    // format values that InitTexture does not accept.
    const Case refused[] = {{-1, 76, 1, kTexFormatARGB32},
                            {76, -1, 1, kTexFormatARGB32},
                            {Texture2D::kMaxSize + 1, 1, 1, kTexFormatARGB32},
                            {8, 8, 1, TextureFormat(37)},
                            {8, 8, 1, TextureFormat(0)}};
    for (const Case& c : refused)
    {
        // A new capture for each case makes the count of one mean one message per refusal.
        LogCapture log;
        EXPECT_FALSE(m_Texture->InitTexture(c.width, c.height, c.format, c.images)) << c.width << "x" << c.height;
        EXPECT_EQ(1u, log.Count());
        EXPECT_EQ(76, m_Texture->GetDataWidth());
        EXPECT_EQ(76u * 76u * 4u, m_Texture->GetImageDataSize());
    }
}

TEST_F(Texture2DTest, APngIsDecodedIntoArgbTexelsAtItsOwnSize)
{
    ASSERT_TRUE(m_Texture->InitTexture(76, 76, kTexFormatARGB32, 1));
    const std::vector<uint8_t> png = EncodePng(3, 2);
    ASSERT_TRUE(LoadMemoryBufferIntoTexture(*m_Texture, png.data(), png.size()));
    EXPECT_EQ(3, m_Texture->GetDataWidth());
    EXPECT_EQ(2, m_Texture->GetDataHeight());
    ASSERT_EQ(3u * 2u * 4u, m_Texture->GetImageDataSize());
    const std::vector<uint8_t> texels(m_Texture->GetImageData(), m_Texture->GetImageData() + 3 * 2 * 4);
    // Texel (2, 1) of the picture, alpha first, in the bottom row (rows are stored bottom first).
    // The writer's gAMA chunk (1/2.2) is corrected for a screen gamma of 2.0: 2, 1, 7 become 1, 1, 5.
    const size_t at = (0 * 3 + 2) * 4;
    EXPECT_EQ((std::vector<uint8_t>{200, 1, 1, 5}), std::vector<uint8_t>(texels.begin() + at, texels.begin() + at + 4));
}

TEST_F(Texture2DTest, BrokenImageBytesGiveTheEightByEightErrorPicture)
{
    ASSERT_TRUE(m_Texture->InitTexture(4, 4, kTexFormatARGB32, 1));
    const std::vector<uint8_t> whole = EncodePng(16, 16);
    // Half of the file still starts with a valid PNG signature, whereas the five garbage bytes are
    // shorter than the signature itself, so decoding fails at different points.
    const std::vector<uint8_t> truncated(whole.begin(), whole.begin() + long(whole.size() / 2));
    const std::vector<uint8_t> garbage = {1, 2, 3, 4, 5};
    for (const std::vector<uint8_t>* bytes : {&truncated, &garbage})
    {
        // The load reports success even though decoding failed, because the error picture has
        // taken the place of the 4 x 4 texels. Its size of 8 * 8 * 3 = 192 bytes shows three bytes
        // a texel.
        EXPECT_TRUE(LoadMemoryBufferIntoTexture(*m_Texture, bytes->data(), bytes->size()));
        EXPECT_EQ(8, m_Texture->GetDataWidth());
        EXPECT_EQ(8u * 8u * 3u, m_Texture->GetImageDataSize());
    }
    EXPECT_TRUE(LoadMemoryBufferIntoTexture(*m_Texture, nullptr, 0));
}
} // namespace texture_tests
