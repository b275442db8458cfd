#include <gtest/gtest.h>

#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Cubemap.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Graphics/Texture/Texture3D.h"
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
    const Case cases[] = {{"Soft.psd", kTexDim2D, 1, 4},
                          {"Textures/Lake", kTexDim2D, 1, 6},
                          {"SkyCube", kTexDimCUBE, 6, 1},
                          {"Noise", kTexDim3D, 4, 1},
                          {"EscToExit_back.png", kTexDim2D, 1, 1}};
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
    EXPECT_EQ(nullptr, BuildTextureForResource("GameSkin/box.png")) << "rows without a source";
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
