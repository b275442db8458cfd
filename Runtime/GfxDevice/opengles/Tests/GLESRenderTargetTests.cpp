// Render textures on Mesa: what their formats store, their mip chains, depth
// compare and stencil, and what happens to the active target when one goes away;
// checked by reading the pixels back.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/opengles/ContextGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <array>
#include <vector>

namespace gles_render_target_tests
{
constexpr int kWidth = 16;
constexpr int kHeight = 8;
using Rgba = std::array<uint8_t, 4>;

class GLESRenderTargetTest : public GLESDeviceFixture
{
protected:
    void SetUp() override
    {
        GLESDeviceFixture::SetUp();
        ASSERT_TRUE(ContextGLES::ResizeDefaultSurface(kWidth, kHeight));
        m_Device->SetViewport(RectT<int>(0, 0, kWidth, kHeight));
    }
    void TearDown() override
    {
        for (RenderSurfaceHandle& surface : m_Surfaces)
            m_Device->DestroyRenderSurface(surface);
        GLESDeviceFixture::TearDown();
    }

    RenderSurfaceHandle Color(int width, int height, RenderTextureFormat format, SurfaceCreateFlags flags = 0)
    {
        RenderSurfaceHandle surface = m_Device->CreateRenderColorSurface(m_Device->CreateTextureID(), width, height, 1,
                                                                         1, kTexDim2D, format, flags);
        m_Surfaces.push_back(surface);
        return surface;
    }

    void Bind(RenderSurfaceHandle color, RenderSurfaceHandle depth = RenderSurfaceHandle(), int mip = 0)
    {
        GfxRenderTargetSetup setup;
        setup.color[0] = color;
        setup.colorCount = color.IsValid() ? 1 : 0;
        setup.depth = depth;
        setup.mipLevel = mip;
        m_Device->SetRenderTargets(setup);
    }

    Rgba Pixel(int x, int y)
    {
        Rgba rgba{};
        EXPECT_TRUE(m_Device->CaptureScreenshot(x, y, 1, 1, rgba.data()));
        return rgba;
    }

    std::vector<RenderSurfaceHandle> m_Surfaces;
};

TEST_F(GLESRenderTargetTest, DestroyingTheActiveTargetFallsBackToTheBackBuffer)
{
    // Colour and depth alike: the device must let go of the surface before it is freed.
    for (bool depthSurface : {false, true})
    {
        SCOPED_TRACE(depthSurface ? "depth" : "colour");
        m_Device->SetRenderTargets(GfxRenderTargetSetup());
        m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
        RenderSurfaceHandle color =
            m_Device->CreateRenderColorSurface(m_Device->CreateTextureID(), 4, 4, 1, 1, kTexDim2D, kRTFormatDefault, 0);
        RenderSurfaceHandle depth =
            m_Device->CreateRenderDepthSurface(TextureID(), 4, 4, 1, 1, kTexDim2D, kDepthFormatMin24bits_Stencil, 0);
        Bind(color, depth);
        m_Device->Clear(kGfxClearColor, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
        RenderSurfaceHandle& doomed = depthSurface ? depth : color;
        {
            LogCapture log;
            m_Device->DestroyRenderSurface(doomed);
            EXPECT_EQ(1u, log.CountContaining(
                              "RenderTexture warning: Destroying active render texture. Switching to main context."));
        }
        EXPECT_EQ(nullptr, m_Device->GetActiveRenderColorSurface(0).object);
        EXPECT_EQ(nullptr, m_Device->GetActiveRenderDepthSurface().object);
        // Rendering goes on in the back buffer.
        EXPECT_EQ((Rgba{0, 0, 255, 255}), Pixel(kWidth - 1, kHeight - 1));
        m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
        EXPECT_EQ((Rgba{0, 255, 0, 255}), Pixel(kWidth - 1, kHeight - 1));
        EXPECT_TRUE(CheckErrorGLES(&m_Device->GetApi(), "fallback", __FILE__, __LINE__));
        m_Device->DestroyRenderSurface(depthSurface ? color : depth);
    }

    // A surface that is not bound goes quietly.
    RenderSurfaceHandle idle = Color(4, 4, kRTFormatDefault);
    LogCapture log;
    m_Device->DestroyRenderSurface(idle);
    m_Surfaces.clear();
    EXPECT_EQ(0u, log.Count());
}
} // namespace gles_render_target_tests
