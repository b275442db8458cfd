// The textured-quad blit on Mesa: alpha modes, the linear-to-sRGB conversion and
// the rectangle form, checked by exact (or conversion-rounded) pixels.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/opengles/BlitFramebufferGLES.h"
#include "Runtime/GfxDevice/opengles/ContextGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace gles_blit_quad_tests
{
// Draws a 4 by 4 source texture into a render texture through the quad blit and compares the
// pixels read back. SetUp makes the source and the target and binds the target, which the clears,
// blits and reads then share. A test builds m_Quad for one alpha mode and one conversion, clears
// to green, blits and reads. The quad must be built before a blit, and is released in TearDown
// while the device still exists.
constexpr int kSize = 4;
using Rgba = std::array<uint8_t, 4>;

// Texel (x, y): red and green from the position, blue 64, alpha 128.
Rgba Texel(int x, int y)
{
    // The largest coordinate is 3, giving 240. A size above 4 would wrap the byte: 4 * 80 is 320,
    // stored as 64.
    return Rgba{uint8_t(x * 80), uint8_t(y * 80), 64, 128};
}

int ToSRGB(int value)
{
    const double c = value / 255.0;
    // The sRGB curve: a straight line near black, a power above it. For 64, c is about 0.251 and s
    // about 0.538, which rounds to 137. Of the byte values only 0 takes the straight part, as 1 /
    // 255 is already above 0.00313.
    const double s = c < 0.003130 ? c * 12.92 : std::pow(c, 0.41666) * 1.055 - 0.055;
    return int(std::lround(s * 255.0));
}

class GLESBlitQuadTest : public GLESDeviceFixture
{
protected:
    void SetUp() override
    {
        GLESDeviceFixture::SetUp();
        ASSERT_TRUE(ContextGLES::ResizeDefaultSurface(kSize, kSize));
        m_Source = m_Device->CreateTextureID();
        std::vector<Rgba> texels;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                texels.push_back(Texel(x, y));
        // 16 texels of 4 bytes, 64 in all, pushed row by row so that texel (x, y) sits at index y
        // * 4 + x, the same order ReadAll returns.
        m_Device->UploadTexture2D(m_Source, kTexDim2D, texels[0].data(), int(texels.size() * 4), kSize, kSize,
                                  kFormatR8G8B8A8_UNorm, 1, 0, 0);
        // A render texture with alpha (the default surface keeps none).
        m_Target = m_Device->CreateRenderColorSurface(m_Device->CreateTextureID(), kSize, kSize, 1, 1, kTexDim2D,
                                                      kRTFormatDefault, 0);
        ASSERT_NE(nullptr, m_Target.object);
        GfxRenderTargetSetup setup;
        setup.color[0] = m_Target;
        setup.colorCount = 1;
        m_Device->SetRenderTargets(setup);
    }
    void TearDown() override
    {
        // The quad's GL objects belong to the device, so they go before the fixture shuts it down.
        gles::UninitializeBlitFramebuffer(m_Quad, *m_Device);
        m_Device->DestroyRenderSurface(m_Target);
        m_Device->DeleteTexture(m_Source);
        GLESDeviceFixture::TearDown();
    }

    void ClearGreen()
    {
        // A clear is cut by the scissor, so it is switched off first; otherwise pixels from an
        // earlier draw could survive.
        m_Device->SetViewport(RectT<int>(0, 0, kSize, kSize));
        m_Device->DisableScissor();
        // Green has blue 0 while every source texel has blue 64, so an undrawn pixel cannot pass
        // for a drawn one.
        m_Device->Clear(kGfxClearAll, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
    }

    std::vector<Rgba> ReadAll()
    {
        // The pixels start as zeros, so a failed readback also shows up as black in the
        // comparisons that follow.
        std::vector<Rgba> pixels(size_t(kSize) * kSize);
        ImageReference image(kSize, kSize, kSize * 4, kTexFormatRGBA32, pixels.data());
        EXPECT_TRUE(m_Device->ReadbackImage(image, 0, 0, kSize, kSize, 0, 0));
        return pixels;
    }

    TextureID m_Source;
    RenderSurfaceHandle m_Target;
    gles::BlitFramebufferDrawQuad m_Quad;
};

TEST_F(GLESBlitQuadTest, AlphaModesAndTheSRGBConversionShapeEveryPixel)
{
    struct Case
    {
        int alphaMode;
        BlitColorSpaceConversion conversion;
    };
    const Case cases[] = {
        {0, kBlitNoConversion}, {1, kBlitNoConversion}, {0, kBlitLinearToSRGB}, {1, kBlitLinearToSRGB}};
    for (const Case& c : cases)
    {
        // Mode and conversion are fixed when the quad is built, so it is rebuilt for each case. In
        // the first round this runs on a quad that was never built, which must be harmless.
        gles::UninitializeBlitFramebuffer(m_Quad, *m_Device);
        ASSERT_TRUE(gles::InitializeBlitFramebuffer(m_Quad, *m_Device, c.alphaMode, c.conversion));
        ClearGreen();
        gles::BlitFramebuffer(m_Quad, *m_Device, m_Source);
        const std::vector<Rgba> pixels = ReadAll();
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
            {
                const Rgba texel = Texel(x, y), got = pixels[size_t(y) * kSize + x];
                for (int channel = 0; channel < 3; ++channel)
                {
                    // Only the three colour channels convert. Red 80 is expected as 152 with the
                    // conversion and as 80 without it.
                    const int expected = c.conversion == kBlitLinearToSRGB ? ToSRGB(texel[channel]) : texel[channel];
                    // The conversion runs at medium precision: one step either way.
                    EXPECT_LE(std::abs(int(got[channel]) - expected), c.conversion == kBlitLinearToSRGB ? 1 : 0)
                        << "mode " << c.alphaMode << " conversion " << c.conversion << " at " << x << "," << y
                        << " channel " << channel;
                }
                // Mode 0 writes opaque alpha, mode 1 passes the texel's 128 through; the
                // conversion must not touch either.
                EXPECT_EQ(c.alphaMode == 0 ? 255 : texel[3], got[3])
                    << "mode " << c.alphaMode << " at " << x << "," << y;
            }
    }
}

TEST_F(GLESBlitQuadTest, TheRectangleFormDrawsOnlyItsDestinationAndRestoresViewportAndScissor)
{
    ASSERT_TRUE(gles::InitializeBlitFramebuffer(m_Quad, *m_Device, 1, kBlitNoConversion));
    ClearGreen();
    // Both rectangles would cut the destination if they stayed in force: the scissor covers rows 0
    // and 1 only, while the blit also has to fill row 2.
    const RectT<int> viewport(0, 0, 3, 3), scissor(1, 0, 2, 2);
    m_Device->SetViewport(viewport);
    m_Device->SetScissorRect(scissor);
    // Texels (2..3, 0..1) into pixels (1..2, 1..2).
    gles::BlitFramebuffer(m_Quad, *m_Device, kSize, kSize, m_Source, 2, 0, 2, 2, 1, 1, 2, 2);
    EXPECT_TRUE(m_Device->GetViewport() == viewport);
    EXPECT_TRUE(m_Device->IsScissorEnabled());
    EXPECT_TRUE(m_Device->GetScissorRect() == scissor);
    m_Device->DisableScissor();
    const std::vector<Rgba> pixels = ReadAll();
    const Rgba green{0, 255, 0, 255};
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            const bool inside = x >= 1 && x < 3 && y >= 1 && y < 3;
            // Source and destination start at different corners: pixel (1, 1) shows texel (2, 0),
            // red 160 and green 0, and pixel (2, 2) shows texel (3, 1), red 240 and green 80.
            const Rgba expected = inside ? Texel(x + 1, y - 1) : green;
            EXPECT_EQ(expected, pixels[size_t(y) * kSize + x]) << x << "," << y;
        }

    // Without a scissor before, none after.
    m_Device->DisableScissor();
    gles::BlitFramebuffer(m_Quad, *m_Device, kSize, kSize, m_Source, 0, 0, 1, 1, 0, 0, 1, 1);
    EXPECT_FALSE(m_Device->IsScissorEnabled());
}

TEST_F(GLESBlitQuadTest, AnUnknownTextureDrawsNothingAndTheQuadCanBeBuiltAgain)
{
    ASSERT_TRUE(gles::InitializeBlitFramebuffer(m_Quad, *m_Device, 0, kBlitNoConversion));
    ClearGreen();
    gles::BlitFramebuffer(m_Quad, *m_Device, TextureID(0x7fffff));
    for (const Rgba& pixel : ReadAll())
        EXPECT_EQ((Rgba{0, 255, 0, 255}), pixel);
    gles::UninitializeBlitFramebuffer(m_Quad, *m_Device);
    // Zero names mark the quad as unbuilt, which lets it be initialized again below.
    EXPECT_EQ(0u, m_Quad.program);
    EXPECT_EQ(0u, m_Quad.vertexBuffer);
    ASSERT_TRUE(gles::InitializeBlitFramebuffer(m_Quad, *m_Device, 0, kBlitNoConversion));
    gles::BlitFramebuffer(m_Quad, *m_Device, m_Source);
    // Index 2 * 4 + 1 is pixel (1, 2), whose red is 80. The green left by the earlier clear has
    // red 0.
    EXPECT_EQ(Texel(1, 2)[0], ReadAll()[2 * kSize + 1][0]);
}
TEST_F(GLESBlitQuadTest, TheFinalBlitDrawsATextureSourceOpaqueAndInDisplayColours)
{
    // The texture as a render texture's colour: a surface whose texture id the device knows.
    RenderSurfaceHandle source = m_Device->CreateRenderColorSurface(m_Device->CreateTextureID(), kSize, kSize, 1, 1,
                                                                    kTexDim2D, kRTFormatDefault, 0);
    ASSERT_NE(nullptr, source.object);
    GfxRenderTargetSetup setup;
    setup.color[0] = source;
    setup.colorCount = 1;
    m_Device->SetRenderTargets(setup);
    m_Device->SetViewport(RectT<int>(0, 0, kSize, kSize));
    // Red 0.25 is stored as 64, and alpha 0.5 is there to show that the blit replaces it with 1.
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0.25f, 1.0f, 0.0f, 0.5f), 1.0f, 0);

    // The linear colour space: the context's quad (made on first use) converts to sRGB.
    Tintwork::SetActiveColorSpaceSource([] { return 1; });
    const bool convertible = m_Device->GetApi().GetCaps().hasSRGBWriteControl;
    ASSERT_TRUE(m_Device->BlitToBackbuffer(source.object, m_Target.object, nullptr));
    // ReadAll reads the bound target, so the destination is bound again after the blit.
    setup.color[0] = m_Target;
    m_Device->SetRenderTargets(setup);
    // With sRGB write control the stored 64 is expected as 137, otherwise unchanged. Green needs
    // no such choice, because 1.0 maps to itself on the curve.
    const int red = convertible ? ToSRGB(64) : 64;
    for (const Rgba& pixel : ReadAll())
    {
        EXPECT_LE(std::abs(int(pixel[0]) - red), 1) << int(pixel[0]);
        EXPECT_EQ(255, pixel[1]);
        EXPECT_EQ(255, pixel[3]) << "alpha is written as 1";
    }
    // The colour space source is global, so it is reset before other tests run.
    Tintwork::SetActiveColorSpaceSource(nullptr);
    m_Device->DestroyRenderSurface(source);
}
} // namespace gles_blit_quad_tests
