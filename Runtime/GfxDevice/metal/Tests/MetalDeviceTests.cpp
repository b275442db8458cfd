/*
 * Checks the two basic paths of device creation and drawing: no engine device without a shell
 * device, and a clear followed by a draw that share one render pass. The second test follows the
 * clear values from the engine call to the pass descriptor and on to the pixels read back.
 */
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/Tests/MetalDeviceFixture.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

namespace metal_test
{
TEST_F(MetalDeviceTest, WithoutAShellDeviceNoMetalDeviceIsMade)
{
    OrreryShellCallbacks shell = m_SavedShell;
    // Only this callback is removed; the rest of the table stays as saved, and TearDown restores
    // it.
    shell.MetalDevice = nullptr;
    OrreryInstallShellCallbacks(&shell);
    EXPECT_EQ(CreateMetalGfxDevice(), nullptr);
}

TEST_F(MetalDeviceTest, ClearThenDrawOpensOnePassWithClearLoadActionsAndReadsBackTheClearColour)
{
    GfxDeviceMetal& device = CreateDevice();
    RenderSurfaceHandle color = Color(4, 4);
    RenderSurfaceHandle depth = Depth(4, 4);
    SetTarget(color, depth);
    BindPrograms();
    // Drops what the setup logged, so the counts below cover the clear and the draw alone.
    MTLStandIn::ClearCallLog();
    device.Clear(kGfxClearAll, ColorRGBAf(1, 0, 0, 1), 0.3f, 0);
    GfxBuffer* vertices = VertexBuffer(36);
    Draw(vertices, 12, PositionDecl());

    const std::vector<MTLCall> passes = Calls(MTLCall::kRenderEncoder);
    ASSERT_EQ(passes.size(), 1u);
    EXPECT_EQ(passes[0].pass.colorAttachments[0].loadAction, MTLLoadActionClear);
    EXPECT_EQ(passes[0].pass.colorAttachments[0].clearColor.red, 1.0);
    EXPECT_EQ(passes[0].pass.depthAttachment.loadAction, MTLLoadActionClear);
    // Depth is reversed on the way to Metal: 0.3 becomes 1 - 0.3 = 0.7. The tolerance absorbs
    // float rounding.
    EXPECT_NEAR(passes[0].pass.depthAttachment.clearDepth, 0.7, 1e-6);
    const std::vector<MTLCall> draws = Calls(MTLCall::kDraw);
    ASSERT_EQ(draws.size(), 1u);
    ASSERT_TRUE(draws[0].render.pipeline);
    EXPECT_EQ(draws[0].render.pipeline->descriptor().colorAttachments[0].pixelFormat, MTLPixelFormatBGRA8Unorm);
    EXPECT_EQ(draws[0].render.pipeline->descriptor().depthAttachmentPixelFormat, MTLPixelFormatDepth32Float);
    EXPECT_EQ(draws[0].vertexCount, 3u);
    // Vertex stream 0 is expected at index 16, which leaves index 0 to the constant buffer.
    EXPECT_TRUE(draws[0].render.vertexBuffers[16].buffer);
    EXPECT_TRUE(draws[0].render.vertexBuffers[0].buffer) << "the constant buffer at its binding index";

    device.FinishRendering();
    uint8_t pixels[4 * 4 * 4] = {};
    // A row is 16 bytes, four pixels of four bytes. Red comes back as 0, 0, 255, 255, so blue is
    // the first byte.
    ImageReference image(4, 4, 16, TextureFormat(14), pixels);
    ASSERT_TRUE(device.ReadbackImage(image, 0, 0, 4, 4, 0, 0));
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(pixels[4 * i + 0], 0);
        EXPECT_EQ(pixels[4 * i + 1], 0);
        EXPECT_EQ(pixels[4 * i + 2], 255);
        EXPECT_EQ(pixels[4 * i + 3], 255);
    }
}
} // namespace metal_test
