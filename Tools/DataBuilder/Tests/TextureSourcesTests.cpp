#include <gtest/gtest.h>

#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Cubemap.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Graphics/Texture/Texture3D.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Tools/DataBuilder/TextureSources.h"

#include <vector>

namespace texture_sources_tests
{
TEST(TextureSources, ARowSourceDrawsItsPaletteBottomRowFirst)
{
    core::string error;
    Texture* t =
        BuildTextureFromText("size 2 2\ncolour R 255 0 0 255\ncolour G 0 255 0 255\nrow RG\nrow GG\n", "tiny", error);
    ASSERT_NE(nullptr, t) << error.c_str();
    Texture2D* texture = static_cast<Texture2D*>(t);
    std::vector<ColorRGBA32> texels(4);
    ASSERT_TRUE(texture->GetPixels32(0, texels.data(), 4));
    // The source's top row is the texture's last.
    EXPECT_EQ(255, texels[2].r);
    EXPECT_EQ(255, texels[3].g);
    EXPECT_EQ(0, texels[0].r);
    DestroySingleObject(t);
}

TEST(TextureSources, TheRepositorySourcesBuildEveryKindWithMips)
{
    struct Case
    {
        const char* name;
        TextureDimension dimension;
        int layers, mips;
    };
    const Case cases[] = {{"Soft.psd", kTexDim2D, 1, 4},           {"Textures/Lake", kTexDim2D, 1, 6},
                          {"SkyCube", kTexDimCUBE, 6, 1},          {"Noise", kTexDim3D, 4, 1},
                          {"EscToExit_back.png", kTexDim2D, 1, 1}, {"OrrerySplash-cube.png", kTexDim2D, 1, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Texture* t = BuildTextureForResource(c.name);
        ASSERT_NE(nullptr, t);
        EXPECT_EQ(c.dimension, t->GetDimension());
        EXPECT_EQ(c.layers, t->GetTextureLayerCount());
        EXPECT_EQ(c.mips, t->GetMipmapCount());
        DestroySingleObject(t);
    }
    Texture* cube = BuildTextureForResource("SkyCube");
    ASSERT_NE(nullptr, cube);
    EXPECT_EQ(255, static_cast<Cubemap*>(cube)->GetTextureData()->GetImagePointer(4)[2]) << "+Z is blue";
    DestroySingleObject(cube);
    EXPECT_EQ(nullptr, BuildTextureForResource("Arial.ttf")) << "rows without a source";
}

// Every skin texture row gets a tile, and the states a control switches between
// must look different or a press or hover would not show.
TEST(TextureSources, EverySkinTextureRowIsDrawnAndItsStatesDiffer)
{
    size_t count = 0;
    const BuiltinResourceRow* rows = GetBuiltinResourceRows(count);
    int built = 0;
    for (size_t i = 0; i < count; ++i)
    {
        if (std::string(rows[i].name).rfind("GameSkin/", 0) != 0 || std::string(rows[i].typeName) != "Texture2D")
            continue;
        SCOPED_TRACE(rows[i].name);
        Texture* t = BuildTextureForResource(rows[i].name);
        ASSERT_NE(nullptr, t);
        EXPECT_EQ(12, t->GetDataWidth());
        EXPECT_EQ(12, t->GetDataHeight());
        EXPECT_STREQ(rows[i].name, t->GetName());
        DestroySingleObject(t);
        ++built;
    }
    EXPECT_EQ(26, built);

    auto texels = [](const char* name)
    {
        std::vector<ColorRGBA32> out(144);
        Texture* t = BuildTextureForResource(name);
        EXPECT_NE(nullptr, t) << name;
        if (t != nullptr)
        {
            EXPECT_TRUE(static_cast<Texture2D*>(t)->GetPixels32(0, out.data(), 144));
            DestroySingleObject(t);
        }
        return out;
    };
    const int centre = 6 * 12 + 6, edge = 6 * 12, corner = 0;
    const std::vector<ColorRGBA32> normal = texels("GameSkin/button.png"), hover = texels("GameSkin/button hover.png"),
                                   active = texels("GameSkin/button active.png"), on = texels("GameSkin/button on.png");
    EXPECT_GT(hover[centre].r, normal[centre].r);
    EXPECT_LT(active[centre].r, normal[centre].r);
    EXPECT_GT(on[centre].b, on[centre].r) << "on is tinted";
    EXPECT_EQ(0, normal[corner].a) << "corners are cut";
    EXPECT_LT(normal[edge].r, normal[centre].r) << "a dark outline";
    EXPECT_EQ(255, normal[edge].a);
    const std::vector<ColorRGBA32> toggleOn = texels("GameSkin/toggle on.png"), toggle = texels("GameSkin/toggle.png");
    EXPECT_GT(toggleOn[centre].r, 200) << "the mark";
    EXPECT_LT(toggle[centre].r, 200) << "no mark when off";
    EXPECT_EQ(toggleOn[2 * 12 + 2].r, 72) << "the mark stays in the middle";
}

TEST(TextureSources, ABrokenSourceNamesItsLine)
{
    const struct
    {
        const char* text;
        const char* message;
    } cases[] = {{"size 2 2\nrow RR\n", "line 2: a row letter is not in the palette"},
                 {"size 2 2\ncolour R 1 2 3 4\nrow RRR\n", "line 3: a row holds one letter per column"},
                 {"kind cube\nsize 2 2\ncolour R 1 2 3 4\ncheckr 1 R R\n", "line 4: unknown statement"},
                 {"size 0 2\n", "line 1: size needs a width and height of 1 to 4096"},
                 {"kind cube\nsize 2 2\ncolour R 1 2 3 4\nchecker 1 R R\n", "1 layers where its kind needs 6"}};
    for (const auto& c : cases)
    {
        core::string error;
        EXPECT_EQ(nullptr, BuildTextureFromText(c.text, "broken", error));
        EXPECT_NE(std::string::npos, std::string(error.c_str()).find(c.message)) << error.c_str();
    }
}
} // namespace texture_sources_tests
