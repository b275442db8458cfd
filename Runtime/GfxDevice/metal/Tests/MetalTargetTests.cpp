// Render targets: multisample resolves, the final blit, copies and read-back bounds.
#include "Runtime/GfxDevice/GfxRenderPass.h"
#include "Runtime/GfxDevice/metal/Tests/MetalDeviceFixture.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

namespace metal_test
{
namespace
{
// Borrows the texture that passes render into; the surface keeps ownership. The cast is unchecked,
// so the handle must hold a non-null Metal surface. For a multisampled colour surface this is the
// multisampled texture, not the one it resolves to.
MTLTexture* TextureOf(RenderSurfaceHandle surface)
{
    return static_cast<RenderSurfaceMetal*>(surface.object)->texture.get();
}
// Borrows the single-sample copy of a multisampled colour surface. Only colour handles may come
// here: the downcast to the colour type is unchecked, so a depth handle would be read as the wrong
// type.
MTLTexture* ResolveOf(RenderSurfaceHandle surface)
{
    return static_cast<ColorRenderSurfaceMetal*>(surface.object)->resolveTexture.get();
}
// Reads level 0 with tightly packed rows, taking four bytes per pixel for granted. A target with
// wider texels, such as the half-float one in the grab test, has to be read with its own row size
// instead.
std::vector<uint8_t> Bytes(MTLTexture* texture)
{
    std::vector<uint8_t> bytes(size_t(texture->width()) * texture->height() * 4);
    texture->getBytes(bytes.data(), texture->width() * 4, MTLRegionMake2D(0, 0, texture->width(), texture->height()),
                      0);
    return bytes;
}
} // namespace

// Runs the same clear and draw on a fresh device for each set of reported features and compares
// the store action that the pass ends with. With the longer list the multisampled contents are
// kept as well as resolved; with the shorter one they are just resolved.
TEST_F(MetalDeviceTest, AMultisampledTargetResolvesWithTheStoreActionItsFeatureSetAllows)
{
    const struct
    {
        std::vector<int> featureSets;
        MTLStoreAction expected;
    } cases[] = {{{0, 1, 2, 3, 4, 5, 6, 7}, MTLStoreActionStoreAndMultisampleResolve},
                 {{0, 1, 2, 3, 4}, MTLStoreActionMultisampleResolve}};
    for (const auto& c : cases)
    {
        // The answers have to be in place before CreateDevice, which makes the device that is
        // tested against them. DestroyDevice at the end of the round lets the next case start with
        // its own.
        m_Answers.featureSets = c.featureSets;
        GfxDeviceMetal& device = CreateDevice();
        RenderSurfaceHandle color = Color(4, 4, 4);
        ASSERT_NE(ResolveOf(color), nullptr);
        EXPECT_EQ(TextureOf(color)->sampleCount(), 4u);
        SetTarget(color, Depth(4, 4, 4));
        // Cleared after the surfaces are made and bound, so the encoder count below covers just
        // the clear, the draw and the finish.
        MTLStandIn::ClearCallLog();
        device.Clear(kGfxClearAll, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
        BindPrograms();
        Draw(VertexBuffer(36), 12, PositionDecl());
        device.FinishRendering();

        const std::vector<MTLCall> passes = Calls(MTLCall::kRenderEncoder);
        // One encoder for both calls: the clear must become part of the pass that the draw uses,
        // not a pass of its own.
        ASSERT_EQ(passes.size(), 1u);
        EXPECT_EQ(passes[0].pass.colorAttachments[0].storeAction, c.expected);
        EXPECT_EQ(passes[0].pass.colorAttachments[0].resolveTexture.get(), ResolveOf(color));
        // The resolved copy holds the clear colour (BGRA).
        const std::vector<uint8_t> resolved = Bytes(ResolveOf(color));
        // Walks the pixels four bytes at a time. Green (0, 1, 0) in BGRA order is 0, 255, 0; alpha
        // is not compared.
        for (size_t i = 0; i < resolved.size(); i += 4)
        {
            ASSERT_EQ(resolved[i + 0], 0) << i;
            ASSERT_EQ(resolved[i + 1], 255) << i;
            ASSERT_EQ(resolved[i + 2], 0) << i;
        }
        DestroyDevice();
    }
}

// Blits a 16 x 9 source into an 8 x 6 target twice, with and without keeping the aspect, and
// checks the pass, the viewport and the pixels of the bars.
TEST_F(MetalDeviceTest, TheFinalBlitKeepsTheSourceAspectInACentredViewportOverBlack)
{
    GfxDeviceMetal& device = CreateDevice();
    RenderSurfaceHandle source = Color(16, 9);
    RenderSurfaceHandle target = Color(8, 6);
    // BlitFramebuffer is given just a source, so the destination is whichever target is current.
    // Without this line the blit would not land in the texture that is read below.
    SetTarget(target, RenderSurfaceHandle());
    MTLStandIn::ClearCallLog();
    device.BlitFramebuffer(source.object->textureID, true);

    const std::vector<MTLCall> passes = Calls(MTLCall::kRenderEncoder);
    const std::vector<MTLCall> draws = Calls(MTLCall::kDrawIndexed);
    ASSERT_EQ(passes.size(), 1u);
    ASSERT_EQ(draws.size(), 1u);
    // The draw does not reach the bars outside its viewport, so the pass has to clear them;
    // loading or ignoring the old contents would leave whatever was there.
    EXPECT_EQ(passes[0].pass.colorAttachments[0].loadAction, MTLLoadActionClear);
    EXPECT_EQ(passes[0].pass.colorAttachments[0].clearColor.red, 0.0);
    EXPECT_EQ(passes[0].pass.colorAttachments[0].clearColor.alpha, 1.0);
    // 16:9 into 8 x 6: the full width, 8 * 9 / 16 = 4 rows, one black row above and below.
    EXPECT_EQ(draws[0].render.viewport.originX, 0.0);
    EXPECT_EQ(draws[0].render.viewport.originY, 1.0);
    EXPECT_EQ(draws[0].render.viewport.width, 8.0);
    EXPECT_EQ(draws[0].render.viewport.height, 4.0);
    EXPECT_EQ(draws[0].render.fragmentTextures[0].get(), TextureOf(source));
    EXPECT_EQ(draws[0].indexCount, 6u);
    const std::vector<uint8_t> pixels = Bytes(TextureOf(target));
    // The first 32 bytes are row 0, which lies above the viewport's origin at y = 1. Pixel x
    // starts at byte 4 * x, with blue at + 0 and alpha at + 3.
    for (int x = 0; x < 8; ++x)
    {
        EXPECT_EQ(pixels[4 * x + 3], 255) << "top row is opaque black";
        EXPECT_EQ(pixels[4 * x + 0], 0);
    }

    // Without keeping the aspect the whole target is drawn and its old contents do not matter.
    MTLStandIn::ClearCallLog();
    device.BlitFramebuffer(source.object->textureID, false);
    const std::vector<MTLCall> stretched = Calls(MTLCall::kRenderEncoder);
    ASSERT_EQ(stretched.size(), 1u);
    EXPECT_EQ(stretched[0].pass.colorAttachments[0].loadAction, MTLLoadActionDontCare);
}

// Copies between equal sizes, where the bytes must match exactly, and then into a smaller texture,
// where the copied rectangle is the minimum of both sizes on each axis.
TEST_F(MetalDeviceTest, CopyTextureCopiesEveryLevelClippedToTheSmallerTexture)
{
    GfxDeviceMetal& device = CreateDevice();
    RenderSurfaceHandle source = Color(4, 4);
    RenderSurfaceHandle same = Color(4, 4);
    RenderSurfaceHandle smaller = Color(2, 3);
    // 64 bytes for 4 x 4 pixels. Steps of 7 modulo 256 do not repeat within 64 entries, so each
    // byte is unique and a shifted row or column cannot compare equal by chance.
    std::vector<uint8_t> pattern(4 * 4 * 4);
    for (size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = uint8_t(i * 7 + 1);
    TextureOf(source)->replaceRegion(MTLRegionMake2D(0, 0, 4, 4), 0, pattern.data(), 16);

    device.CopyTexture(source.object->textureID, same.object->textureID);
    EXPECT_EQ(Bytes(TextureOf(same)), pattern);

    MTLStandIn::ClearCallLog();
    device.CopyTexture(source.object->textureID, smaller.object->textureID);
    const std::vector<MTLCall> copies = Calls(MTLCall::kBlitCopyTexture);
    ASSERT_EQ(copies.size(), 1u);
    // min(4, 2) = 2 wide and min(4, 3) = 3 high: each axis is clipped by itself.
    EXPECT_EQ(copies[0].size.width, 2u);
    EXPECT_EQ(copies[0].size.height, 3u);
    const std::vector<uint8_t> clipped = Bytes(TextureOf(smaller));
    // Rows are 8 bytes in the small texture and 16 in the source. For y = 2, x = 5 this compares
    // clipped[21] with pattern[37], which holds 37 * 7 + 1 = 260, stored as 4.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2 * 4; ++x)
            ASSERT_EQ(clipped[size_t(y) * 8 + x], pattern[size_t(y) * 16 + x]) << y << "," << x;
}

// Tries rectangles that break one bound at a time, then one that just fits. A refusal must return
// false, log its reason and leave the image untouched.
TEST_F(MetalDeviceTest, ReadbackRefusesRectanglesOutsideTheTargetOrTheImage)
{
    GfxDeviceMetal& device = CreateDevice();
    SetTarget(Color(4, 4), RenderSurfaceHandle());
    // White makes each channel 255, so a refused read that still wrote something would show up
    // against the zeroed buffer.
    device.Clear(kGfxClearColor, ColorRGBAf(1, 1, 1, 1), 1.0f, 0);
    uint8_t pixels[4 * 4 * 4] = {};
    // The image refers to the local array with 16 bytes per row, so the array can be inspected
    // directly after each call.
    ImageReference image(4, 4, 16, TextureFormat(14), pixels);
    const struct
    {
        // left and bottom place the rectangle in the render target, destX and destY place it in
        // the image. With 4 x 4 on both sides, left 1 and width 4 end at 5, and destX 3 with width
        // 2 also ends at 5. A width of 0 counts as out of bounds too.
        int left, bottom, width, height, destX, destY;
        const char* message;
    } refused[] = {
        {1, 0, 4, 4, 0, 0, "Reading pixels out of bounds of the current active render texture"},
        {0, 1, 4, 4, 0, 0, "Reading pixels out of bounds of the current active render texture"},
        {-1, 0, 2, 2, 0, 0, "Reading pixels out of bounds of the current active render texture"},
        {0, 0, 0, 4, 0, 0, "Reading pixels out of bounds of the current active render texture"},
        {0, 0, 2, 2, 3, 0, "Reading pixels into a destination too small for the rectangle"},
        {0, 0, 2, 2, 0, -1, "Reading pixels into a destination too small for the rectangle"},
    };
    for (const auto& r : refused)
    {
        // A new capture for each case, so a message logged by an earlier case cannot satisfy this
        // one.
        LogCapture log;
        EXPECT_FALSE(device.ReadbackImage(image, r.left, r.bottom, r.width, r.height, r.destX, r.destY))
            << r.left << "," << r.bottom << " " << r.width << "x" << r.height;
        EXPECT_TRUE(log.Contains(r.message)) << r.message;
    }
    for (uint8_t byte : pixels)
        ASSERT_EQ(byte, 0) << "nothing was written";
    // One pixel into the image's last column and row.
    EXPECT_TRUE(device.ReadbackImage(image, 0, 0, 1, 1, 3, 3));
    // Byte 3 * 16 + 3 * 4 = 60 starts the last pixel. Byte 56, its left neighbour, must stay 0,
    // which shows that a 1 x 1 read writes no more than one pixel.
    EXPECT_EQ(pixels[3 * 16 + 3 * 4 + 0], 255);
    EXPECT_EQ(pixels[3 * 16 + 2 * 4 + 0], 0);
}

// Takes the three ways a grab can go, chosen by the formats and by whether the rectangle covers
// the whole target, and then the clipping of rectangles that reach past the edge.
TEST_F(MetalDeviceTest, AGrabCopiesInTheSameFormatDrawsAWholeTargetOfAnotherAndElseConvertsOnTheCPU)
{
    GfxDeviceMetal& device = CreateDevice();
    RenderSurfaceHandle target = Color(4, 4);
    SetTarget(target, RenderSurfaceHandle());
    BindPrograms();
    device.Clear(kGfxClearColor, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
    Draw(VertexBuffer(36), 12, PositionDecl()); // the pass is open

    // Same format: a blit of the rectangle, its rows counted from the top.
    RenderSurfaceHandle same = Color(2, 2);
    // Drops the draw's entries from the log while its pass is still open, so the copy counted
    // below comes from the grab.
    MTLStandIn::ClearCallLog();
    device.GrabIntoRenderTexture(same, RenderSurfaceHandle(), 1, 0, 2, 2);
    const std::vector<MTLCall> copies = Calls(MTLCall::kBlitCopyTexture);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].sourceOrigin.x, 1u);
    // The grab counts rows from the bottom and the blit from the top: 4 - (0 + 2) = 2.
    EXPECT_EQ(copies[0].sourceOrigin.y, 2u);
    // The recorded copy has to be finished before the CPU reads the destination's bytes.
    device.FinishRendering();
    const std::vector<uint8_t> grabbed = Bytes(TextureOf(same));
    // Each pixel is opaque red, which is 0, 0, 255, 255 in BGRA order.
    for (size_t i = 0; i < grabbed.size(); i += 4)
        ASSERT_EQ(std::vector<uint8_t>(grabbed.begin() + i, grabbed.begin() + i + 4),
                  (std::vector<uint8_t>{0, 0, 255, 255}))
            << i;

    // Another renderable format, the whole of it from the origin: drawn.
    RenderSurfaceHandle half = Color(4, 4, 1, RenderTextureFormat(2));
    // Guards the case itself: if both formats were equal, the grab would be a plain copy and the
    // drawing path would go untested.
    ASSERT_NE(TextureOf(half)->pixelFormat(), TextureOf(target)->pixelFormat());
    // Opens a pass again after FinishRendering. Its encoder is removed from the log on the next
    // line, so the one counted below is the grab's own.
    Draw(VertexBuffer(36), 12, PositionDecl());
    MTLStandIn::ClearCallLog();
    device.GrabIntoRenderTexture(half, RenderSurfaceHandle(), 0, 0, 4, 4);
    const std::vector<MTLCall> passes = Calls(MTLCall::kRenderEncoder);
    ASSERT_EQ(passes.size(), 1u);
    EXPECT_EQ(passes[0].pass.colorAttachments[0].texture.get(), TextureOf(half));
    EXPECT_TRUE(Calls(MTLCall::kBlitCopyTexture).empty());

    // Part of it: read back and written in the destination's format.
    Draw(VertexBuffer(36), 12, PositionDecl());
    // 2 x 2 out of 4 x 4 is not the whole target, so the formats can't be bridged by drawing here.
    device.GrabIntoRenderTexture(half, RenderSurfaceHandle(), 0, 0, 2, 2);
    MTLTexture* halfTexture = TextureOf(half);
    // Four 16-bit channels make 8 bytes per texel. 0x3C00 is 1.0 as a half float: sign 0, biased
    // exponent 15, mantissa 0.
    std::vector<uint16_t> texel(4);
    halfTexture->getBytes(texel.data(), uint32_t(halfTexture->width() * 8), MTLRegionMake2D(1, 1, 1, 1), 0);
    EXPECT_EQ(texel, (std::vector<uint16_t>{0x3C00, 0, 0, 0x3C00})) << "red 1 and alpha 1 in half floats";

    // A rectangle past the target is clipped to it; one wholly outside copies nothing.
    MTLStandIn::ClearCallLog();
    Draw(VertexBuffer(36), 12, PositionDecl());
    // From 3, two pixels would end at 5, so one column and one row remain. The next call starts at
    // x = 4, the target's width, and has nothing left, hence one copy for two calls.
    device.GrabIntoRenderTexture(same, RenderSurfaceHandle(), 3, 3, 2, 2);
    device.GrabIntoRenderTexture(same, RenderSurfaceHandle(), 4, 0, 2, 2);
    const std::vector<MTLCall> clipped = Calls(MTLCall::kBlitCopyTexture);
    ASSERT_EQ(clipped.size(), 1u);
    EXPECT_EQ(clipped[0].size.width, 1u);
    EXPECT_EQ(clipped[0].size.height, 1u);
}

// A memoryless texture has no backing memory that a later copy could read. The grab must say so in
// the log and record no copy.
TEST_F(MetalDeviceTest, AGrabFromAMemorylessTargetIsReported)
{
    GfxDeviceMetal& device = CreateDevice();
    SetTarget(Color(4, 4, 1, kRTFormatDefault, kSurfaceCreateMemoryless), RenderSurfaceHandle());
    BindPrograms();
    Draw(VertexBuffer(36), 12, PositionDecl());
    RenderSurfaceHandle destination = Color(4, 4);
    LogCapture log;
    MTLStandIn::ClearCallLog();
    device.GrabIntoRenderTexture(destination, RenderSurfaceHandle(), 0, 0, 4, 4);
    EXPECT_TRUE(log.Contains("Metal: Cannot grab pixels into RenderTexture from memoryless texture. Remove memoryless "
                             "flag from Texture."));
    EXPECT_TRUE(Calls(MTLCall::kBlitCopyTexture).empty());
}
} // namespace metal_test

namespace metal_test
{
// Runs two sub-passes over three attachments and checks that they share one encoder, with the
// switch between them visible just in the remaps and the pipelines.
TEST_F(MetalDeviceTest, ANativePassBindsEveryAttachmentOnceAndItsSubPassesOnlyRemapTargets)
{
    GfxDeviceMetal& device = CreateDevice();
    // Depth is put between the two colours on purpose: attachment indices and colour target
    // indices then differ, and attachment 2 becomes colour target 1.
    RenderSurfaceHandle first = Color(4, 4), depth = Depth(4, 4), second = Color(4, 4);
    BindPrograms();
    RenderPassSetup pass;
    pass.attachments.resize(3);
    pass.attachments[0].surface = first;
    pass.attachments[0].loadAction = kGfxRTLoadActionClear;
    pass.attachments[0].clearColor[0] = 1.0f;
    pass.attachments[0].clearColor[3] = 1.0f;
    pass.attachments[1].surface = depth;
    pass.attachments[1].loadAction = kGfxRTLoadActionClear;
    // Set as 0.25 but expected as 0.75 in the descriptor, since depth is reversed on the way: 1 -
    // 0.25.
    pass.attachments[1].SetClearDepthStencil(0.25f, 0);
    pass.attachments[2].surface = second;
    pass.attachments[2].storeAction = kGfxRTStoreActionDontCare;
    pass.depthAttachmentIndex = 1;
    pass.subPasses.resize(2);
    pass.subPasses[0].colorAttachments = {0};
    pass.subPasses[1].colorAttachments = {2};
    // The second sub-pass reads what the first one wrote: its colour as input 0 and the depth as
    // input 1.
    pass.subPasses[1].inputAttachments = {0, 1};
    MTLStandIn::ClearCallLog();

    device.BeginRenderPass(pass);
    // Each hex digit is one slot, the lowest being slot 0, and its value is the target the slot
    // maps to. 0x76543210 maps each slot to itself.
    EXPECT_EQ(device.GetSubPassOutputRemap(), 0x76543210u);
    EXPECT_EQ(device.GetSubPassInputRemap(), 0x76543210u);
    Draw(VertexBuffer(36), 12, PositionDecl());
    device.NextSubPass();
    // Attachment 2 is colour target 1; the depth attachment read as input is slot 6.
    EXPECT_EQ(device.GetSubPassOutputRemap(), 0x76543211u);
    // Input 0 stays at target 0 and input 1 goes to slot 6, so the two lowest digits read 60; the
    // digits above keep the identity.
    EXPECT_EQ(device.GetSubPassInputRemap(), 0x76543260u);
    Draw(VertexBuffer(36), 12, PositionDecl());
    device.EndRenderPass();
    // Outside a pass the remaps read 0x01234567, which is not the identity seen inside the first
    // sub-pass. EndRenderPass has to put this value back.
    EXPECT_EQ(device.GetSubPassOutputRemap(), 0x01234567u);
    EXPECT_EQ(device.GetSubPassInputRemap(), 0x01234567u);

    const std::vector<MTLCall> passes = Calls(MTLCall::kRenderEncoder);
    // A second encoder would mean that NextSubPass had ended the pass, and the attachments would
    // have been stored and loaded again in between.
    ASSERT_EQ(passes.size(), 1u);
    const MTLRenderPassDescriptor& descriptor = passes[0].pass;
    EXPECT_EQ(descriptor.colorAttachments[0].texture.get(), TextureOf(first));
    EXPECT_EQ(descriptor.colorAttachments[0].loadAction, MTLLoadActionClear);
    EXPECT_EQ(descriptor.colorAttachments[0].clearColor.red, 1.0);
    EXPECT_EQ(descriptor.colorAttachments[1].texture.get(), TextureOf(second));
    // No load action was set for this attachment, so the setup's default has to arrive as a load.
    EXPECT_EQ(descriptor.colorAttachments[1].loadAction, MTLLoadActionLoad);
    EXPECT_EQ(descriptor.colorAttachments[1].storeAction, MTLStoreActionDontCare);
    EXPECT_EQ(descriptor.depthAttachment.texture.get(), TextureOf(depth));
    EXPECT_EQ(descriptor.depthAttachment.loadAction, MTLLoadActionClear);
    EXPECT_NEAR(descriptor.depthAttachment.clearDepth, 0.75, 1e-6);
    const std::vector<MTLCall> draws = Calls(MTLCall::kDraw);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_NE(draws[0].render.pipeline.get(), draws[1].render.pipeline.get()) << "the remaps are part of the key";
}
} // namespace metal_test
