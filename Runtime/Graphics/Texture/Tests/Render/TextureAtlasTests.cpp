// Texture atlas packing: atlas sizes, placements, reductions, the atlas format
// chosen from the inputs, pixel copies, null and repeated entries, and the
// node tree's edge padding.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Tests/TextureTestDevice.h"
#include "Runtime/Graphics/Texture/TextureAtlas.h"

#include <cstring>
#include <vector>

namespace texture_atlas_tests
{
// Gives each test a fake graphics device, one reusable atlas and a Make helper that builds source
// textures filled with a known byte. A test passes those sources to PackTextureAtlasSimple, then
// checks the rectangles it writes, one per input in atlas fractions, and the size, format and
// bytes left in m_Atlas.
class TextureAtlasTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // 4096 covers the widest source made below, 4096 by 16, and exceeds the largest atlas
        // limit passed, 2048.
        GetGraphicsCaps().m_MaxTextureSize = 4096;
        m_Atlas = Object::Produce<Texture2D>();
    }
    void TearDown() override
    {
        // Runs while m_Device still exists, since fixture members are destroyed only after
        // TearDown. Textures from Make belong to this list, so a test must not destroy them
        // itself.
        for (Texture2D* texture : m_Textures)
            DestroySingleObject(texture);
        DestroySingleObject(m_Atlas);
    }
    Texture2D* Make(int width, int height, TextureFormat format, bool mips = false, uint8_t fill = 0)
    {
        Texture2D* texture = Object::Produce<Texture2D>();
        // EXPECT rather than ASSERT, because a fatal gtest assertion cannot be used in a function
        // that returns a value.
        EXPECT_TRUE(
            texture->InitTexture(width, height, format, mips ? Texture2D::kMipmapMask : Texture2D::kNoMipmap, 1));
        SharedTextureData* data = texture->GetTextureData();
        // Every byte gets the same value, so a later check can read any channel or compressed
        // block without knowing its layout.
        std::memset(data->m_Data.data(), fill, data->m_Data.size());
        m_Textures.push_back(texture);
        return texture;
    }
    TextureFormat AtlasFormat() const { return m_Atlas->GetTextureData()->m_Format; }

    TextureTestDevice m_Device;
    Texture2D* m_Atlas = nullptr;
    std::vector<Texture2D*> m_Textures;
};

TEST_F(TextureAtlasTest, FourEqualTexturesFillTheQuarters)
{
    Texture2D* textures[4];
    // Fills of 10 to 13 tell the four sources apart once they are in the atlas.
    for (int i = 0; i < 4; ++i)
        textures[i] = Make(64, 64, kTexFormatARGB32, false, uint8_t(10 + i));
    Rectf rects[4];
    ASSERT_TRUE(PackTextureAtlasSimple(m_Atlas, 2048, 4, textures, rects, 0, false, false));
    EXPECT_EQ(128, m_Atlas->GetDataWidth());
    EXPECT_EQ(128, m_Atlas->GetDataHeight());
    std::vector<std::pair<float, float>> corners;
    for (const Rectf& r : rects)
    {
        EXPECT_FLOAT_EQ(0.5f, r.width);
        EXPECT_FLOAT_EQ(0.5f, r.height);
        corners.emplace_back(r.x, r.y);
    }
    // Which texture lands in which quarter is left open; sorting by x and then y makes the
    // comparison independent of placement order.
    std::sort(corners.begin(), corners.end());
    const std::vector<std::pair<float, float>> quarters = {{0.0f, 0.0f}, {0.0f, 0.5f}, {0.5f, 0.0f}, {0.5f, 0.5f}};
    EXPECT_EQ(quarters, corners);
    // Each texture's pixels land in its rectangle.
    const SharedTextureData* atlas = m_Atlas->GetTextureData();
    for (int i = 0; i < 4; ++i)
    {
        // Fractions become pixels of the 128-wide atlas: a rectangle at 0.5, 0.5 starts at 64, 64,
        // so the sample is at 69, 71, well inside its 64-pixel quarter.
        const int x = int(rects[i].x * 128) + 5, y = int(rects[i].y * 128) + 7;
        EXPECT_EQ(10 + i, atlas->m_Data[(size_t(y) * 128 + x) * 4 + 1]) << i;
    }
}

TEST_F(TextureAtlasTest, NullEntriesAndRepeatsAndUpload)
{
    Texture2D* a = Make(32, 16, kTexFormatARGB32);
    Texture2D* b = Make(16, 16, kTexFormatARGB32);
    Texture2D* textures[4] = {a, nullptr, b, a};
    Rectf rects[4];
    ASSERT_TRUE(PackTextureAtlasSimple(m_Atlas, 1024, 4, textures, rects, 2, true, true));
    // A null input keeps its slot, so rectangle indices still match texture indices.
    EXPECT_EQ(Rectf(0, 0, 0, 0), rects[1]);
    // The repeated texture shares a single placement instead of being packed twice.
    EXPECT_EQ(rects[0], rects[3]);
    EXPECT_NE(rects[0], rects[2]);
    EXPECT_FALSE(m_Atlas->GetIsReadable());
    EXPECT_FALSE(m_Device.uploads.empty()) << "uploaded";

    // Nothing to pack still counts as success, and rects[0], which held a placement from the first
    // call, must be cleared.
    Texture2D* none[2] = {nullptr, nullptr};
    EXPECT_TRUE(PackTextureAtlasSimple(m_Atlas, 1024, 2, none, rects, 0, false, false));
    EXPECT_EQ(Rectf(0, 0, 0, 0), rects[0]);
}

TEST_F(TextureAtlasTest, OversizedTextureIsReducedAndLeftUncompressed)
{
    Texture2D* wide[1] = {Make(4096, 16, kTexFormatDXT1)};
    Rectf rect;
    ASSERT_TRUE(PackTextureAtlasSimple(m_Atlas, 1024, 1, wide, &rect, 0, false, false));
    EXPECT_EQ(1024, m_Atlas->GetDataWidth());
    EXPECT_EQ(16, m_Atlas->GetDataHeight());
    // DXT1 is given up once the texture is reduced; CompressedBlocksAreCopiedWhole shows the same
    // format kept when the source fits.
    EXPECT_EQ(kTexFormatARGB32, AtlasFormat());
    EXPECT_FLOAT_EQ(1.0f, rect.width);
}

TEST_F(TextureAtlasTest, AtlasFormatFollowsTheInputs)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<TextureFormat, bool>> inputs; // format, mips
        TextureFormat expected;
        bool mips;
    };
    GetGraphicsCaps().m_SupportsTextureFormat[2] = true;
    // Compression survives only where the inputs agree on mips: the third case differs from the
    // first by one DXT5 without them and falls back to ARGB32, yet the atlas still has mips.
    const Case cases[] = {
        {"DXT1 and DXT5 with mips", {{kTexFormatDXT1, true}, {kTexFormatDXT5, true}}, kTexFormatDXT5, true},
        {"all DXT1", {{kTexFormatDXT1, false}, {kTexFormatDXT1, false}}, kTexFormatDXT1, false},
        {"one without mips",
         {{kTexFormatDXT1, true}, {kTexFormatDXT5, true}, {kTexFormatDXT5, false}},
         kTexFormatARGB32,
         true},
        {"4444 only", {{TextureFormat(2), false}, {TextureFormat(13), false}}, TextureFormat(2), false},
        {"mixed", {{TextureFormat(2), false}, {kTexFormatRGB24, false}}, kTexFormatARGB32, false},
    };
    for (const Case& c : cases)
    {
        std::vector<Texture2D*> textures;
        for (const auto& input : c.inputs)
            textures.push_back(Make(32, 32, input.first, input.second, 0x55));
        std::vector<Rectf> rects(textures.size());
        ASSERT_TRUE(
            PackTextureAtlasSimple(m_Atlas, 2048, int(textures.size()), textures.data(), rects.data(), 0, false, false))
            << c.name;
        // The same atlas serves every case, so each pack must also replace the format and mip
        // state left by the one before.
        EXPECT_EQ(c.expected, AtlasFormat()) << c.name;
        EXPECT_EQ(c.mips, m_Atlas->HasMipMap()) << c.name;
    }
}

TEST_F(TextureAtlasTest, CompressedBlocksAreCopiedWhole)
{
    Texture2D* source = Make(8, 8, kTexFormatDXT1, false, 0xAB);
    Texture2D* textures[1] = {source};
    Rectf rect;
    ASSERT_TRUE(PackTextureAtlasSimple(m_Atlas, 64, 1, textures, &rect, 0, false, false));
    ASSERT_EQ(kTexFormatDXT1, AtlasFormat());
    const SharedTextureData* atlas = m_Atlas->GetTextureData();
    // DXT1 stores each 4 by 4 block in 8 bytes, so an 8 by 8 texture is four blocks, 32 bytes.
    for (size_t i = 0; i < 32; ++i)
        EXPECT_EQ(0xAB, atlas->m_Data[i]) << i;
}

TEST(TextureAtlasNode, PaddingAtTheRightEdgeIsDroppedToFit)
{
    texture_atlas::Node root;
    root.width = 64;
    root.height = 64;
    root.edges = 15;
    float w = 62, h = 30;
    // 62 plus 4 of padding is 66, over the 64 available, so this fits only because the right-hand
    // padding may be dropped.
    texture_atlas::Node* node = root.Insert(w, h, 4, 4, false, false);
    ASSERT_NE(nullptr, node);
    EXPECT_EQ(0.0f, node->x);
    float w2 = 64, h2 = 30;
    // The first row takes 30 plus 4, leaving 30 of 64: exactly this height, with no room for
    // padding below.
    EXPECT_NE(nullptr, root.Insert(w2, h2, 4, 4, false, false)) << "the bottom half, padding dropped";
    float w3 = 8, h3 = 8;
    EXPECT_EQ(nullptr, root.Insert(w3, h3, 4, 4, false, false)) << "full";
}
} // namespace texture_atlas_tests
