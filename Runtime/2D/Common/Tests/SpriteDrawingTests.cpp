// Sprite masking stencil states, the device colour of a sprite colour in both
// colour spaces, and the choice of sprite vertex format.
#include <gtest/gtest.h>

#include "Runtime/2D/Common/SpriteDrawing.h"
#include "Runtime/Graphics/Texture/TextureQuality.h"

namespace sprite_drawing_tests
{
struct ScopedLinear
{
    explicit ScopedLinear(bool linear)
    {
        SetLinearRenderingQuery(linear ? LinearQuery(+[] { return true; }) : nullptr);
    }
    typedef bool (*LinearQuery)();
    ~ScopedLinear() { SetLinearRenderingQuery(nullptr); }
};

TEST(SpriteDrawing, DeviceColourConvertsColourChannelsInLinearSpaceOnly)
{
    struct Case
    {
        bool linear;
        ColorRGBAf color;
        ColorRGBA32 expected;
    };
    const Case cases[] = {
        {true, ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f), ColorRGBA32(55, 55, 55, 128)},
        {false, ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f), ColorRGBA32(128, 128, 128, 128)},
        {true, ColorRGBAf(1.0f, 0.0f, 0.02f, 1.0f), ColorRGBA32(255, 0, 0, 255)},
        {true, ColorRGBAf(2.0f, 0.04045f, 0.0f, 0.0f), ColorRGBA32(255, 1, 0, 0)},
    };
    for (const Case& c : cases)
    {
        ScopedLinear space(c.linear);
        const ColorRGBA32 got = GetSpriteDeviceColor(c.color);
        EXPECT_EQ(c.expected.r, got.r) << c.color.r;
        EXPECT_EQ(c.expected.g, got.g) << c.color.g;
        EXPECT_EQ(c.expected.b, got.b) << c.color.b;
        EXPECT_EQ(c.expected.a, got.a) << c.color.a;
    }
}

TEST(SpriteDrawing, MaskingStencilDescriptions)
{
    struct Case
    {
        int interaction;
        uint8_t enabled, writeMask, compare;
    };
    const Case cases[] = {{0, 0, 0xFF, 8}, {1, 1, 0x00, 4}, {2, 1, 0x00, 5}};
    for (const Case& c : cases)
    {
        GfxStencilState state;
        ASSERT_TRUE(GetMaskingStencilDescription(c.interaction, state));
        EXPECT_EQ(c.enabled, state.stencilEnable);
        EXPECT_EQ(0xFF, state.readMask);
        EXPECT_EQ(c.writeMask, state.writeMask);
        EXPECT_EQ(c.compare, state.stencilFuncFront);
        EXPECT_EQ(c.compare, state.stencilFuncBack);
        EXPECT_EQ(0, state.stencilPassOpFront);
        EXPECT_EQ(0, state.reserved);
    }
    GfxStencilState unknown;
    EXPECT_FALSE(GetMaskingStencilDescription(3, unknown));
    EXPECT_EQ(nullptr, CreateMaskingStencilStates(3));
}

TEST(SpriteDrawing, VertexFormatFollowsNormalAndTangent)
{
    EXPECT_EQ(13u, GetSpriteVertexFormatChannels(GetSpriteVertexFormatIndex(0x01 | 0x04 | 0x08)));
    EXPECT_EQ(15u, GetSpriteVertexFormatChannels(GetSpriteVertexFormatIndex(0x02)));
    EXPECT_EQ(141u, GetSpriteVertexFormatChannels(GetSpriteVertexFormatIndex(0x80)));
    EXPECT_EQ(143u, GetSpriteVertexFormatChannels(GetSpriteVertexFormatIndex(0x82)));
}
} // namespace sprite_drawing_tests
