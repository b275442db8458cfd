// A display's off-screen and multisample targets as the engine's back buffer,
// and the blit of the finished frame onto the late-acquired drawable.
#include "Runtime/GfxDevice/metal/Tests/MetalDeviceFixture.h"
#include "Runtime/Math/Color.h"

namespace metal_test
{
namespace display_surface
{
// Plays the shell's side of drawable acquisition. The callback is a plain function, so what it
// returns and what it records are static.
struct DrawableShell
{
    // Not owned; the test holds the texture. Null plays a shell that has no drawable to give.
    static MTLTexture* drawable;
    static void* askedFor;
    static int acquisitions;
    static void* Acquire(void* record)
    {
        ++acquisitions;
        askedFor = record;
        return drawable;
    }
};
MTLTexture* DrawableShell::drawable = nullptr;
void* DrawableShell::askedFor = nullptr;
int DrawableShell::acquisitions = 0;

class MetalDisplaySurfaceTest : public MetalDeviceTest
{
protected:
    // The statics outlive a test, so they are reset here; a leftover drawable or count would
    // change the next test's result.
    void SetUp() override
    {
        MetalDeviceTest::SetUp();
        DrawableShell::drawable = nullptr;
        DrawableShell::askedFor = nullptr;
        DrawableShell::acquisitions = 0;
    }
    void TearDown() override
    {
        // External surfaces are destroyed through the device, so this has to come before the base
        // TearDown, which destroys it.
        if (m_Device)
            for (RenderSurfaceBase* surface : m_External)
                m_Device->DestroyExternalSurface(surface);
        m_External.clear();
        MetalDeviceTest::TearDown();
    }
    GfxDeviceMetal& CreateDeviceWithDrawables()
    {
        GfxDeviceMetal& device = CreateDevice();
        OrreryShellCallbacks shell = *OrreryGetShellCallbacks();
        shell.AcquireDrawableMTL = &DrawableShell::Acquire;
        OrreryInstallShellCallbacks(&shell);
        return device;
    }
    MTLRef<MTLTexture> Texture(MTLPixelFormat format, uint32_t size, uint32_t samples = 1)
    {
        MTLTextureDescriptor desc = MTLTextureDescriptor::texture2DDescriptor(format, size, size, false);
        // The texture type has to agree with the sample count: more than one sample needs the
        // multisample type.
        desc.textureType = samples > 1 ? MTLTextureType2DMultisample : MTLTextureType2D;
        desc.sampleCount = samples;
        desc.usage = 5;
        return MTLRef<MTLTexture>::Adopt(m_StandIn->newTextureWithDescriptor(desc));
    }
    // Records a new surface for TearDown and passes it through. A rebuild returns the same object
    // and must not be kept again, or it would be destroyed twice.
    RenderSurfaceBase* Keep(RenderSurfaceBase* surface)
    {
        m_External.push_back(surface);
        return surface;
    }
    std::vector<RenderSurfaceBase*> m_External;
    int m_Record = 0; // stands for the shell's display record
};
} // namespace display_surface
using namespace display_surface;

TEST_F(MetalDisplaySurfaceTest, AMultisampleFrameResolvesIntoTheTargetWhichIsBlittedOntoTheDrawableAtPresent)
{
    GfxDeviceMetal& device = CreateDeviceWithDrawables();
    MTLRef<MTLTexture> aa = Texture(MTLPixelFormatBGRA8Unorm, 8, 4), target = Texture(MTLPixelFormatBGRA8Unorm, 8);
    MTLRef<MTLTexture> depth = Texture(MTLPixelFormatDepth32Float, 8, 4),
                       stencil = Texture(MTLPixelFormatStencil8, 8, 4);
    MTLRef<MTLTexture> drawable = Texture(MTLPixelFormatBGRA8Unorm, 8);
    DrawableShell::drawable = drawable.get();
    // The four-sample texture is what gets drawn into; the single-sample one receives the resolve.
    RenderSurfaceBase* engineColor =
        Keep(device.CreateExternalColorSurface(nullptr, aa.get(), target.get(), 8, 8, nullptr));
    RenderSurfaceBase* engineDepth = Keep(device.CreateExternalDepthSurface(nullptr, depth.get(), stencil.get(), 8, 8));
    // This surface has no texture of its own, only the display record with which a drawable is
    // asked for later.
    RenderSurfaceBase* systemColor =
        Keep(device.CreateExternalColorSurface(nullptr, nullptr, nullptr, 8, 8, &m_Record));
    ASSERT_NE(engineColor, nullptr);
    ASSERT_NE(engineDepth, nullptr);
    // The sample count is taken from the texture, as no argument gives it.
    EXPECT_EQ(engineColor->samples, 4);
    // Sampling the engine's colour buffer reads its resolved copy.
    const TexturesMetal::Entry* entry = device.GetTextures().Find(engineColor->textureID);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->resolved.get(), target.get());

    SetTarget(RenderSurfaceHandle(engineColor), RenderSurfaceHandle(engineDepth));
    // Clears the log but not the acquisition counter, which has been running since SetUp.
    MTLStandIn::ClearCallLog();
    device.Clear(kGfxClearAll, ColorRGBAf(1, 0, 0, 1), 0.3f, 0);
    BindPrograms();
    Draw(VertexBuffer(36), 12, PositionDecl());
    EXPECT_EQ(DrawableShell::acquisitions, 0) << "drawing off-screen needs no drawable";

    ASSERT_TRUE(device.BlitToBackbuffer(engineColor, systemColor, nullptr));
    // The blit is what asks for the drawable, and it passes on the record given when the system
    // surface was made.
    EXPECT_EQ(DrawableShell::acquisitions, 1);
    EXPECT_EQ(DrawableShell::askedFor, &m_Record);
    device.FinishRendering();

    const std::vector<MTLCall> passes = Calls(MTLCall::kRenderEncoder);
    // One pass for the scene and one for the blit; the clear and the draw share the first.
    ASSERT_EQ(passes.size(), 2u);
    const MTLRenderPassColorAttachmentDescriptor& scene = passes[0].pass.colorAttachments[0];
    EXPECT_EQ(scene.texture.get(), aa.get());
    EXPECT_EQ(scene.resolveTexture.get(), target.get());
    // The resolve is done at the end of the scene pass, and the samples are stored as well.
    EXPECT_EQ(scene.storeAction, MTLStoreActionStoreAndMultisampleResolve);
    EXPECT_EQ(passes[0].pass.depthAttachment.texture.get(), depth.get());
    // 0.3f is not exactly 0.3, so the expected value starts from the same float to allow an exact
    // comparison.
    EXPECT_EQ(passes[0].pass.depthAttachment.clearDepth, 1.0 - double(0.3f));
    EXPECT_EQ(passes[0].pass.stencilAttachment.texture.get(), stencil.get());
    EXPECT_EQ(passes[1].pass.colorAttachments[0].texture.get(), drawable.get());
    const std::vector<MTLCall> draws = Calls(MTLCall::kDrawIndexed);
    ASSERT_FALSE(draws.empty());
    // The scene was drawn without indices, so the last indexed draw belongs to the blit.
    EXPECT_EQ(draws.back().render.fragmentTextures[0].get(), target.get()) << "the blit samples the resolved frame";
    // The resolve really ran: the target holds the clear, BGRA.
    std::vector<uint8_t> pixels(8 * 8 * 4);
    target->getBytes(pixels.data(), 8 * 4, MTLRegionMake2D(0, 0, 8, 8), 0);
    // The index counts bytes in steps of one pixel, so a failure message shows a byte offset.
    for (size_t i = 0; i < pixels.size(); i += 4)
    {
        ASSERT_EQ(pixels[i + 0], 0) << i;
        ASSERT_EQ(pixels[i + 2], 255) << i;
        ASSERT_EQ(pixels[i + 3], 255) << i;
    }

    // A second blit in the frame reuses the drawable; a rebuild keeps the surface object.
    ASSERT_TRUE(device.BlitToBackbuffer(engineColor, systemColor, nullptr));
    EXPECT_EQ(DrawableShell::acquisitions, 1);
    MTLRef<MTLTexture> plain = Texture(MTLPixelFormatBGRA8Unorm, 4);
    // Passing an existing surface updates it in place: the same pointer comes back, while the size
    // goes from 8 to 4 and the samples from 4 to 1.
    EXPECT_EQ(device.CreateExternalColorSurface(engineColor, plain.get(), nullptr, 4, 4, nullptr), engineColor);
    EXPECT_EQ(engineColor->width, 4);
    EXPECT_EQ(engineColor->samples, 1);
    // The new texture has no resolve target, so the old resolved copy must be gone from the entry
    // under the same ID.
    EXPECT_EQ(device.GetTextures().Find(engineColor->textureID)->resolved.get(), nullptr);
    EXPECT_EQ(device.CreateExternalColorSurface(engineDepth, plain.get(), nullptr, 4, 4, nullptr), nullptr)
        << "a depth surface is not updated as a colour one";
}

TEST_F(MetalDisplaySurfaceTest, WithoutADrawableTheBlitDrawsNothingAndAsksOnlyOnce)
{
    // SetUp left the drawable null, so the shell answers the request with nothing.
    GfxDeviceMetal& device = CreateDeviceWithDrawables();
    MTLRef<MTLTexture> target = Texture(MTLPixelFormatBGRA8Unorm, 8);
    RenderSurfaceBase* engineColor =
        Keep(device.CreateExternalColorSurface(nullptr, target.get(), nullptr, 8, 8, nullptr));
    RenderSurfaceBase* systemColor =
        Keep(device.CreateExternalColorSurface(nullptr, nullptr, nullptr, 8, 8, &m_Record));
    MTLStandIn::ClearCallLog();
    // The first call asks the shell and gets null; the second fails without asking, which the
    // count of 1 below shows.
    EXPECT_FALSE(device.BlitToBackbuffer(engineColor, systemColor, nullptr));
    EXPECT_FALSE(device.BlitToBackbuffer(engineColor, systemColor, nullptr));
    EXPECT_EQ(DrawableShell::acquisitions, 1) << "the link is dropped even when no drawable came";
    // No pass may be opened when there is nothing to draw onto, not even an empty one.
    EXPECT_TRUE(Calls(MTLCall::kRenderEncoder).empty());
    // A null source is refused as well.
    EXPECT_FALSE(device.BlitToBackbuffer(nullptr, systemColor, nullptr));
}
} // namespace metal_test

namespace metal_test
{
// The shell builds its surfaces before the device exists; the device then draws into them.
TEST_F(MetalDisplaySurfaceTest, SurfacesMadeBeforeTheDeviceAreDrawnIntoOnceItExists)
{
    MTLRef<MTLDevice> early = MTLRef<MTLDevice>::Adopt(new MTLDevice());
    auto texture = [&](MTLPixelFormat format, uint32_t samples)
    {
        MTLTextureDescriptor desc = MTLTextureDescriptor::texture2DDescriptor(format, 4, 4, false);
        desc.textureType = samples > 1 ? MTLTextureType2DMultisample : MTLTextureType2D;
        desc.sampleCount = samples;
        return MTLRef<MTLTexture>::Adopt(early->newTextureWithDescriptor(desc));
    };
    MTLRef<MTLTexture> aa = texture(MTLPixelFormatBGRA8Unorm, 4), target = texture(MTLPixelFormatBGRA8Unorm, 1);
    MTLRef<MTLTexture> depth = texture(MTLPixelFormatDepth32Float, 4);
    // The first null is the missing device and the second means that a new surface is wanted.
    RenderSurfaceBase* color = CreateMetalExternalColorSurface(nullptr, nullptr, aa.get(), target.get(), 4, 4, nullptr);
    RenderSurfaceBase* depthSurface = CreateMetalExternalDepthSurface(nullptr, nullptr, depth.get(), nullptr, 4, 4);
    ASSERT_NE(color, nullptr);
    ASSERT_NE(depthSurface, nullptr);
    // The check on the surface's kind holds without a device too: a depth surface is not turned
    // into a colour one.
    EXPECT_EQ(CreateMetalExternalColorSurface(nullptr, depthSurface, aa.get(), nullptr, 4, 4, nullptr), nullptr);

    GfxDeviceMetal& device = CreateDevice();
    // The first rebuild through the device registers the textures for sampling.
    EXPECT_EQ(CreateMetalExternalColorSurface(&device, color, aa.get(), target.get(), 4, 4, nullptr), color);
    ASSERT_NE(device.GetTextures().Find(color->textureID), nullptr);
    // The depth surface is used as it was made, without a rebuild through the device.
    SetTarget(RenderSurfaceHandle(color), RenderSurfaceHandle(depthSurface));
    MTLStandIn::ClearCallLog();
    device.Clear(kGfxClearAll, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    // Nothing is drawn, so finishing has to carry out the pending clear by itself; it still makes
    // exactly one pass.
    device.FinishRendering();
    const std::vector<MTLCall> passes = Calls(MTLCall::kRenderEncoder);
    ASSERT_EQ(passes.size(), 1u);
    EXPECT_EQ(passes[0].pass.depthAttachment.texture.get(), depth.get());
    std::vector<uint8_t> pixels(4 * 4 * 4);
    target->getBytes(pixels.data(), 4 * 4, MTLRegionMake2D(0, 0, 4, 4), 0);
    EXPECT_EQ(pixels[0], 255) << "blue, resolved (BGRA)";
    EXPECT_EQ(pixels[2], 0);
    // Copied first, because the surface cannot be read after it is destroyed.
    const TextureID id = color->textureID;
    DestroyMetalExternalSurface(&device, color);
    EXPECT_EQ(device.GetTextures().Find(id), nullptr);
    // These two surfaces are not in m_External, so the test destroys them itself; the depth
    // surface goes without a device, as it was made.
    DestroyMetalExternalSurface(nullptr, depthSurface);
}
} // namespace metal_test
