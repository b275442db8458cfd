// The Metal display surface on the stand-in: sample counts, its textures, the
// one drawable of a frame and the engine surfaces that draw into them.
#include <gtest/gtest.h>

#include "Classes/DisplaySurfaceMTL.h"
#include "Classes/OrreryAppController.h"
#include "Classes/OrreryView.h"
#include "Classes/RenderPluginDelegate.h"
#include "Platform/UIKit/UIScreen.h"
#include "PlatformDependent/iPhonePlayer/OrreryInterface.h"
#include "Runtime/GfxDevice/metal/Tests/MetalDeviceFixture.h"
#include "Runtime/Math/Color.h"

#include <vector>

namespace display_surface_mtl_tests
{
MTLRef<MTLDevice> DeviceWithSamples(uint32_t mask)
{
    MTLDeviceAnswers answers;
    answers.sampleCountMask = mask;
    return MTLRef<MTLDevice>::Adopt(new MTLDevice(answers));
}
} // namespace display_surface_mtl_tests
using namespace display_surface_mtl_tests;

// The device offers 1, 2 and 4. Requests for 8 and 3 are not offered and become 4, a supported 2
// stays 2, and 0 or a negative count becomes 1.
TEST(DisplaySurfaceMTLTest, AnUnsupportedSampleCountBecomesFour)
{
    const MTLRef<MTLDevice> device = DeviceWithSamples((1u << 1) | (1u << 2) | (1u << 4));
    const struct
    {
        int requested, expected;
    } cases[] = {{8, 4}, {4, 4}, {3, 4}, {2, 2}, {1, 1}, {0, 1}, {-2, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(SupportedMetalSampleCount(*device.get(), c.requested), c.expected) << c.requested;
}

TEST(DisplaySurfaceMTLTest, ADeviceWithoutTheSampleCountQueryIsGivenOneAcceptingOneAndFour)
{
    MTLDeviceAnswers answers;
    // The mask also offers 2 and 8, yet the loop below expects only 1 and 4: the added query gives
    // a fixed answer and does not look at the mask.
    answers.sampleCountMask = (1u << 1) | (1u << 2) | (1u << 4) | (1u << 8);
    answers.respondsToSampleCountQuery = false;
    const MTLRef<MTLDevice> device = MTLRef<MTLDevice>::Adopt(new MTLDevice(answers));
    // Offers 8 but not 4, so replacing its query by the added one would be noticed.
    const MTLRef<MTLDevice> modern = DeviceWithSamples((1u << 1) | (1u << 8));
    OrreryAddNewMetalAPIImplIfNeeded(modern.get());
    EXPECT_TRUE(modern->supportsTextureSampleCount(8)) << "a device with the query keeps its own answers";
    OrreryAddNewMetalAPIImplIfNeeded(device.get());
    ASSERT_TRUE(device->respondsToSupportsTextureSampleCount());
    for (uint32_t count = 0; count <= 8; ++count)
        EXPECT_EQ(device->supportsTextureSampleCount(count), count == 1 || count == 4) << count;
    // Asked again after the other device was given its query, to show that the addition does not
    // spill over to a device that has its own.
    EXPECT_TRUE(modern->supportsTextureSampleCount(8));
}

// wideColor selects the 10-bit XR formats and srgb the _sRGB variant of either family. The layer's
// colour space changes with srgb only when wideColor is set. One format must reach the layer, the
// placeholders and both off-screen targets.
TEST(DisplaySurfaceMTLTest, TheColourFormatFollowsSrgbAndWideColourAndTheLayerIsSetUp)
{
    const MTLRef<MTLDevice> device = DeviceWithSamples((1u << 1) | (1u << 4));
    const struct
    {
        int srgb, wideColor;
        MTLPixelFormat format;
        const char* colorSpace;
    } cases[] = {{0, 0, MTLPixelFormatBGRA8Unorm, "kCGColorSpaceSRGB"},
                 {1, 0, MTLPixelFormatBGRA8Unorm_sRGB, "kCGColorSpaceSRGB"},
                 {0, 1, MTLPixelFormatBGR10_XR, "kCGColorSpaceExtendedSRGB"},
                 {1, 1, MTLPixelFormatBGR10_XR_sRGB, "kCGColorSpaceExtendedLinearSRGB"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "srgb " << c.srgb << " wideColor " << c.wideColor);
        CAMetalLayer layer;
        // Set to true beforehand, so the later check proves that setting up the surface turns it
        // off.
        layer.setPresentsWithTransaction(true);
        // Declared after the layer, so it is destroyed first and its plain layer pointer does not
        // outlive the layer.
        OrreryDisplaySurfaceMTL surface;
        surface.layer = &layer;
        InitRenderingMTL(surface, device.get());
        surface.srgb = c.srgb;
        surface.wideColor = c.wideColor;
        surface.systemW = 8;
        surface.systemH = 4;
        surface.targetW = 4; // off-screen, so there is a target of the format
        surface.targetH = 2;
        surface.msaaSamples = 4;
        CreateSystemRenderingSurfaceMTL(surface);
        ASSERT_TRUE(CreateRenderingSurfaceMTL(surface));

        EXPECT_EQ(surface.colorFormat, c.format);
        EXPECT_EQ(layer.pixelFormat(), c.format);
        EXPECT_FALSE(layer.presentsWithTransaction());
        EXPECT_TRUE(layer.drawsAsynchronously());
        const CALayerColor background = layer.backgroundColor();
        EXPECT_EQ(background.red + background.green + background.blue, 0.0f);
        EXPECT_EQ(background.alpha, 1.0f);
        ASSERT_NE(background.colorSpace, nullptr);
        EXPECT_STREQ(background.colorSpace, c.colorSpace);
        // The placeholders stand in for the drawable, so they take the system size of 8 by 4 and
        // not the target's 4 by 2.
        for (const MTLRef<MTLTexture>& placeholder : surface.drawableProxyRT)
        {
            ASSERT_TRUE(placeholder);
            EXPECT_EQ(placeholder->pixelFormat(), c.format);
            EXPECT_EQ(placeholder->width(), 8u);
            EXPECT_EQ(placeholder->height(), 4u);
            // In Metal's usage bits, 5 is shader read (1) plus render target (4).
            EXPECT_EQ(placeholder->usage(), 5u);
        }
        EXPECT_NE(surface.drawableProxyRT[0].get(), surface.drawableProxyRT[1].get());
        ASSERT_TRUE(surface.targetColorRT);
        EXPECT_EQ(surface.targetColorRT->pixelFormat(), c.format);
        ASSERT_TRUE(surface.targetAAColorRT);
        EXPECT_EQ(surface.targetAAColorRT->pixelFormat(), c.format);
        EXPECT_EQ(surface.targetAAColorRT->label(), "targetAAColorRT");
    }
}

// Builds the same surface record twice: first at half the back buffer's size with multisampling,
// then at full size with one sample, to see which textures appear and which go away.
TEST(DisplaySurfaceMTLTest, TheSurfaceBuildsItsTargetsAtTheRenderingResolution)
{
    const MTLRef<MTLDevice> device = DeviceWithSamples((1u << 1) | (1u << 4));
    CAMetalLayer layer;
    OrreryDisplaySurfaceMTL surface;
    surface.layer = &layer;
    InitRenderingMTL(surface, device.get());
    EXPECT_EQ(surface.api, apiMetal);
    ASSERT_TRUE(surface.commandQueue);
    // Without a separate queue for drawables, both fields refer to the same queue.
    EXPECT_EQ(surface.drawableCommandQueue.get(), surface.commandQueue.get());
    surface.systemW = 64;
    surface.systemH = 32;
    surface.targetW = 32;
    surface.targetH = 16;
    // The device offers only 1 and 4, so the textures are made with 4 samples while the field
    // keeps 8.
    surface.msaaSamples = 8;
    CreateSystemRenderingSurfaceMTL(surface);
    ASSERT_TRUE(CreateRenderingSurfaceMTL(surface));

    // The layer follows the system size; only the off-screen textures follow the target size.
    EXPECT_EQ(layer.drawableWidth(), 64u);
    EXPECT_EQ(layer.drawableHeight(), 32u);
    EXPECT_EQ(surface.msaaSamples, 8) << "the record keeps the request, which the view compares";
    ASSERT_TRUE(surface.targetColorRT) << "another resolution draws off-screen";
    EXPECT_EQ(surface.targetColorRT->width(), 32u);
    ASSERT_TRUE(surface.targetAAColorRT);
    EXPECT_EQ(surface.targetAAColorRT->sampleCount(), 4u);
    // Depth and stencil must match the colour target they are used with, so they take its width of
    // 32 and its 4 samples, not the requested 8.
    ASSERT_TRUE(CreateSharedDepthbufferMTL(surface));
    for (const MTLRef<MTLTexture>* texture : {&surface.depthRB, &surface.stencilRB})
    {
        ASSERT_TRUE(*texture);
        EXPECT_EQ((*texture)->sampleCount(), 4u);
        EXPECT_EQ((*texture)->width(), 32u);
        EXPECT_EQ((*texture)->usage(), 4u) << "render target only";
    }
    EXPECT_EQ(surface.depthRB->pixelFormat(), MTLPixelFormatDepth32Float);
    EXPECT_EQ(surface.stencilRB->pixelFormat(), MTLPixelFormatStencil8);

    // At the back buffer's size, single-sampled and without depth: nothing off-screen,
    // but depth and stencil are still made (the engine may ask for them later).
    surface.targetW = 64;
    surface.targetH = 32;
    surface.msaaSamples = 1;
    surface.disableDepthAndStencil = 1;
    // Called again on the same record without a destroy in between, so the earlier off-screen
    // textures must be dropped here.
    ASSERT_TRUE(CreateRenderingSurfaceMTL(surface));
    ASSERT_TRUE(CreateSharedDepthbufferMTL(surface));
    EXPECT_FALSE(surface.targetColorRT);
    EXPECT_FALSE(surface.targetAAColorRT);
    ASSERT_TRUE(surface.depthRB);
    ASSERT_TRUE(surface.stencilRB);
    EXPECT_EQ(surface.depthRB->sampleCount(), 1u);
    EXPECT_EQ(surface.stencilRB->width(), 64u);
    DestroySharedDepthbufferMTL(surface);
    EXPECT_FALSE(surface.depthRB);
    EXPECT_FALSE(surface.stencilRB);
}

TEST(DisplaySurfaceMTLTest, TwoAcquisitionsInAFrameReturnOneDrawablesTextureAndPresentShowsIt)
{
    const MTLRef<MTLDevice> device = DeviceWithSamples(1u << 1);
    CAMetalLayer layer;
    // Collects the texture of each presented drawable, in order.
    std::vector<MTLTexture*> shown;
    layer.setPresentObserver([&](MTLTexture* texture) { shown.push_back(texture); });
    OrreryDisplaySurfaceMTL surface;
    surface.layer = &layer;
    InitRenderingMTL(surface, device.get());
    surface.systemW = surface.targetW = 8;
    surface.systemH = surface.targetH = 8;
    CreateSystemRenderingSurfaceMTL(surface);

    MTLTexture* first = AcquireDrawableMTL(&surface);
    ASSERT_NE(first, nullptr);
    // A second request in the same frame must not take another drawable from the layer, which the
    // count of one below confirms.
    EXPECT_EQ(AcquireDrawableMTL(&surface), first);
    EXPECT_EQ(layer.drawablesOut(), 1);
    PresentMTL(surface);
    // The drawable is shown as soon as PresentMTL runs here; in the device cases below it waits
    // for the frame's commands to be committed.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], first);
    EXPECT_EQ(layer.drawablesOut(), 0);
    EXPECT_NE(AcquireDrawableMTL(&surface), nullptr) << "the next frame acquires again";
    // A null surface is accepted and gives no texture.
    EXPECT_EQ(AcquireDrawableMTL(nullptr), nullptr);
}

TEST(DisplaySurfaceMTLTest, WithMetalChosenADisplayBuildsAMetalSurfaceOnTheChosenDevice)
{
    // The flag is static, so its value is put back at the end for later tests.
    const bool savedIOS80 = OrreryAppController::_ios80orNewer;
    OrreryAppController::_ios80orNewer = true;
    const int metal[] = {apiMetal};
    // Selects the Metal device first; the surface built below must use this same device.
    ASSERT_EQ(OrreryTryRenderingAPIs(metal, 1), apiMetal);
    OrrerySetSelectedRenderingAPIForTests(apiMetal, nullptr);
    {
        // Lives in an inner block, so the display and its surface are gone before the selected API
        // is reset.
        DisplayConnection display(UIScreen::mainScreen());
        std::shared_ptr<OrreryView> view = std::make_shared<OrreryView>(CGRectMake(0, 0, 10, 6));
        // With a scale of 2, the view's 10 by 6 points become the 20 by 12 pixels checked below.
        view->setContentScaleFactor(2);
        display.createWithWindow(std::make_shared<UIWindow>(CGRectMake(0, 0, 10, 6)), view);
        RenderingSurfaceParams params;
        params.msaaSampleCount = 8;
        display.recreateSurface(params);

        ASSERT_NE(display.surface(), nullptr);
        ASSERT_EQ(display.surface()->api, apiMetal);
        // The downcast is valid only because the api field was just checked to be apiMetal.
        OrreryDisplaySurfaceMTL* surface = static_cast<OrreryDisplaySurfaceMTL*>(display.surface());
        EXPECT_EQ(surface->device.get(), OrreryGetMetalDevice());
        EXPECT_TRUE(surface->commandQueue);
        ASSERT_NE(surface->layer, nullptr);
        EXPECT_EQ(surface->layer->drawableWidth(), 20u);
        EXPECT_EQ(surface->layer->drawableHeight(), 12u);
        EXPECT_EQ(surface->msaaSamples, 8);
        ASSERT_TRUE(surface->targetAAColorRT);
        EXPECT_EQ(surface->targetAAColorRT->sampleCount(), 4u) << "the stand-in offers 1, 2 and 4 samples";
        EXPECT_EQ(surface->targetAAColorRT->width(), 20u);
        // Marks this very texture. A rebuilt one would carry the label targetAAColorRT again, so
        // the mark shows whether it was replaced.
        surface->targetAAColorRT->setLabel("built first");
        display.recreateSurface(params);
        EXPECT_EQ(surface->targetAAColorRT->label(), "built first") << "the same settings rebuild nothing";
        // Another resolution: the engine draws into the new textures, not the released ones.
        params.renderW = 10;
        // With width 10 and height 6 instead of 20 by 12, the textures must be made anew and the
        // engine's surfaces pointed at them.
        params.renderH = 6;
        display.recreateSurface(params);
        ASSERT_TRUE(surface->targetAAColorRT);
        EXPECT_EQ(surface->targetAAColorRT->width(), 10u);
        auto* color = static_cast<ColorRenderSurfaceMetal*>(surface->engineColorBuffer);
        ASSERT_NE(color, nullptr);
        // The engine draws into the multisampled texture and resolves into the single-sample
        // target; both must be the new ones.
        EXPECT_EQ(color->texture.get(), surface->targetAAColorRT.get());
        EXPECT_EQ(color->resolveTexture.get(), surface->targetColorRT.get());
        EXPECT_EQ(color->width, 10);
        auto* depth = static_cast<DepthRenderSurfaceMetal*>(surface->engineDepthBuffer);
        ASSERT_NE(depth, nullptr);
        // One engine depth surface carries both the depth and the stencil texture.
        EXPECT_EQ(depth->texture.get(), surface->depthRB.get());
        EXPECT_EQ(depth->stencilTexture.get(), surface->stencilRB.get());
        EXPECT_NE(AcquireDrawableMTL(surface), nullptr);
        PresentMTL(*surface);
    }
    OrrerySetSelectedRenderingAPIForTests(apiNone, nullptr);
    OrreryAppController::_ios80orNewer = savedIOS80;
}

namespace display_surface_mtl_tests
{
// The display surface driving a real Metal device on the stand-in: the engine's
// surfaces are the display's own textures, and the drawable is fetched only when needed.
class DisplaySurfaceMTLDeviceTest : public metal_test::MetalDeviceTest
{
protected:
    // The engine's buffers are destroyed before the base fixture's tear-down, and only if there is
    // a device. The case that never builds them also ends here, with null buffers.
    void TearDown() override
    {
        if (m_Device)
            DestroyOrreryRenderBuffersMTL(m_Surface);
        metal_test::MetalDeviceTest::TearDown();
    }
    // Takes the surface through its whole set-up: engine device, drawable callback, layer,
    // textures and finally the engine's surfaces. System and target size are equal, so msaaSamples
    // alone decides whether the scene is drawn off-screen.
    GfxDeviceMetal& Build(int msaaSamples)
    {
        GfxDeviceMetal& device = CreateDevice();
        OrreryShellCallbacks shell = *OrreryGetShellCallbacks();
        // Lets the engine fetch the drawable through the shell at the moment it needs one; the
        // rest of the table stays as it was.
        shell.AcquireDrawableMTL = OrreryAcquireDrawableMTL;
        OrreryInstallShellCallbacks(&shell);
        m_Layer.setPresentObserver([this](MTLTexture* texture) { m_Shown.push_back(texture); });
        m_Surface.layer = &m_Layer;
        InitRenderingMTL(m_Surface, m_StandIn.get());
        m_Surface.systemW = m_Surface.targetW = 8;
        m_Surface.systemH = m_Surface.targetH = 6;
        m_Surface.msaaSamples = msaaSamples;
        CreateSystemRenderingSurfaceMTL(m_Surface);
        // EXPECT is used because the ASSERT macros return without a value, which a function
        // returning a reference cannot do.
        EXPECT_TRUE(CreateRenderingSurfaceMTL(m_Surface));
        EXPECT_TRUE(CreateSharedDepthbufferMTL(m_Surface));
        // Comes last, because the engine's surfaces refer to the textures made above.
        CreateOrreryRenderBuffersMTL(m_Surface);
        return device;
    }
    // Looks the texture up on each call, since the engine's surface switches between the
    // placeholder and the drawable's texture.
    MTLTexture* SceneTexture() const
    {
        return static_cast<ColorRenderSurfaceMetal*>(m_Surface.engineColorBuffer)->texture.get();
    }
    CAMetalLayer m_Layer;
    // Declared after m_Layer, so it is destroyed before the layer it points to.
    OrreryDisplaySurfaceMTL m_Surface;
    std::vector<MTLTexture*> m_Shown;
};
} // namespace display_surface_mtl_tests
using namespace display_surface_mtl_tests;

// Follows one multisampled frame through scene pass, resolve, blit and present, then checks that a
// second frame gets a drawable too.
TEST_F(DisplaySurfaceMTLDeviceTest, MultisamplingAtTheBackBuffersSizeDrawsOffScreenAndThePresentBlitsTheResolve)
{
    GfxDeviceMetal& device = Build(4);
    ASSERT_TRUE(m_Surface.targetColorRT) << "the single-sample resolve target exists at the back buffer's size";
    ASSERT_NE(m_Surface.engineColorBuffer, nullptr);
    ASSERT_NE(m_Surface.engineDepthBuffer, nullptr);
    ASSERT_NE(m_Surface.systemColorBuffer, nullptr);
    auto* color = static_cast<ColorRenderSurfaceMetal*>(m_Surface.engineColorBuffer);
    EXPECT_EQ(color->texture.get(), m_Surface.targetAAColorRT.get());
    EXPECT_EQ(color->resolveTexture.get(), m_Surface.targetColorRT.get());
    EXPECT_EQ(static_cast<DepthRenderSurfaceMetal*>(m_Surface.engineDepthBuffer)->texture.get(),
              m_Surface.depthRB.get());

    SetTarget(RenderSurfaceHandle(m_Surface.engineColorBuffer), RenderSurfaceHandle(m_Surface.engineDepthBuffer));
    // Emptied after the target is set, so the log holds only the passes and draws of this frame.
    MTLStandIn::ClearCallLog();
    device.Clear(kGfxClearAll, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
    device.FinishCurrentRenderTarget(false);
    EXPECT_FALSE(m_Surface.drawable) << "the scene needs no drawable";

    // Counts the resolve callback. It is declared outside the block below, so the count can still
    // be read once the controller is gone.
    struct Recorder : RenderPluginDelegate
    {
        int resolved = 0;
        bool respondsToFrameResolved() const override { return true; }
        void onFrameResolved() override { ++resolved; }
    } recorder;
    {
        OrreryAppController controller;
        controller.setRenderDelegate(&recorder);
        // Fetches the drawable and records the blit. The controller is not passed in, yet its
        // render delegate must be told exactly once.
        PreparePresentMTL(m_Surface);
    }
    EXPECT_EQ(recorder.resolved, 1) << "the render delegate hears the resolved frame";
    ASSERT_TRUE(m_Surface.drawable);
    MTLTexture* screen = m_Surface.drawable->texture();
    const std::vector<MTLCall> passes = Calls(MTLCall::kRenderEncoder);
    // The first pass is the scene, resolving into targetColorRT; the second is the blit into the
    // drawable's texture.
    ASSERT_EQ(passes.size(), 2u);
    EXPECT_EQ(passes[0].pass.colorAttachments[0].resolveTexture.get(), m_Surface.targetColorRT.get());
    EXPECT_EQ(passes[1].pass.colorAttachments[0].texture.get(), screen);
    const std::vector<MTLCall> draws = Calls(MTLCall::kDrawIndexed);
    // The scene was only a clear, so the single indexed draw belongs to the blit, which samples
    // the resolved texture in fragment slot 0.
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].render.fragmentTextures[0].get(), m_Surface.targetColorRT.get());
    PresentMTL(m_Surface);
    EXPECT_TRUE(m_Shown.empty()) << "shown once the frame's commands are committed";
    // Commits the frame's commands, and only then is the drawable shown.
    device.PrepareEndFrame();
    ASSERT_EQ(m_Shown.size(), 1u);
    EXPECT_EQ(m_Shown[0], screen);

    // The next frame blits onto a drawable of its own.
    EndFrameRenderingMTL(m_Surface);
    StartFrameRenderingMTL(m_Surface);
    // No scene is drawn in this frame; the blit alone must fetch a new drawable.
    PreparePresentMTL(m_Surface);
    ASSERT_TRUE(m_Surface.drawable);
    PresentMTL(m_Surface);
    device.PrepareEndFrame();
    EXPECT_EQ(m_Shown.size(), 2u);
}

TEST_F(DisplaySurfaceMTLDeviceTest, WithoutTargetsTheEngineDrawsIntoTheDrawableAndNothingIsBlitted)
{
    // One sample at the back buffer's own size needs no off-screen target, so the engine's colour
    // surface stands for the back buffer itself.
    GfxDeviceMetal& device = Build(1);
    EXPECT_FALSE(m_Surface.targetColorRT);
    ASSERT_NE(m_Surface.engineColorBuffer, nullptr);
    EXPECT_EQ(SceneTexture(), m_Surface.drawableProxyRT[0].get()) << "a placeholder before the first draw";
    EXPECT_EQ(m_Layer.drawablesOut(), 0);

    SetTarget(RenderSurfaceHandle(m_Surface.engineColorBuffer), RenderSurfaceHandle(m_Surface.engineDepthBuffer));
    MTLStandIn::ClearCallLog();
    // The clear is the first drawing into the back buffer, so this is where the placeholder is
    // swapped for a real drawable.
    device.Clear(kGfxClearAll, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
    ASSERT_TRUE(m_Surface.drawable);
    EXPECT_EQ(SceneTexture(), m_Surface.drawable->texture());
    device.FinishCurrentRenderTarget(false);
    PreparePresentMTL(m_Surface);
    // PreparePresentMTL must add neither a pass nor a draw, as the picture is already in the
    // drawable.
    EXPECT_EQ(Calls(MTLCall::kRenderEncoder).size(), 1u) << "the scene's pass only";
    EXPECT_TRUE(Calls(MTLCall::kDrawIndexed).empty());
}

// Repeats the whole cycle three times: placeholder, drawable at the first draw, present, commit,
// and the placeholder again.
TEST_F(DisplaySurfaceMTLDeviceTest, EachFrameTheBackBufferHoldsThePlaceholderUntilItsFirstDrawFetchesTheDrawable)
{
    GfxDeviceMetal& device = Build(1);
    MTLTexture* placeholder = m_Surface.drawableProxyRT[0].get();
    ASSERT_NE(placeholder, nullptr);
    auto* system = static_cast<ColorRenderSurfaceMetal*>(m_Surface.systemColorBuffer);
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->texture.get(), placeholder);
    EXPECT_EQ(m_Surface.systemColorRB.get(), placeholder);
    auto* systemDepth = static_cast<DepthRenderSurfaceMetal*>(m_Surface.systemDepthBuffer);
    ASSERT_NE(systemDepth, nullptr) << "the back buffer's depth is a dummy of its size";
    // The dummy records a size and the not-created flag but has no texture, so it is not something
    // to render into.
    EXPECT_EQ(systemDepth->colorSurface, 0);
    EXPECT_FALSE(systemDepth->texture);
    EXPECT_EQ(systemDepth->width, 8);
    EXPECT_NE(systemDepth->flags & kSurfaceCreateNotCreated, 0);
    auto* depth = static_cast<DepthRenderSurfaceMetal*>(m_Surface.engineDepthBuffer);
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(depth->texture.get(), m_Surface.depthRB.get());
    EXPECT_EQ(depth->stencilTexture.get(), m_Surface.stencilRB.get());

    for (int frame = 0; frame < 3; ++frame)
    {
        SCOPED_TRACE(frame);
        // The target is set while the surface still holds the placeholder; the clear below must
        // nevertheless end up in the drawable.
        SetTarget(RenderSurfaceHandle(m_Surface.engineColorBuffer), RenderSurfaceHandle(m_Surface.engineDepthBuffer));
        MTLStandIn::ClearCallLog();
        device.Clear(kGfxClearAll, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
        ASSERT_TRUE(m_Surface.drawable);
        MTLTexture* screen = m_Surface.drawable->texture();
        EXPECT_EQ(SceneTexture(), screen);
        // The record's own reference has to follow the swap as well, not just the engine's
        // surface.
        EXPECT_EQ(m_Surface.systemColorRB.get(), screen);
        const std::vector<MTLCall> passes = Calls(MTLCall::kRenderEncoder);
        ASSERT_EQ(passes.size(), 1u);
        // The pass must already name the drawable, so the swap has to happen before the encoder is
        // made. Depth and stencil stay the shared textures throughout.
        EXPECT_EQ(passes[0].pass.colorAttachments[0].texture.get(), screen);
        EXPECT_EQ(passes[0].pass.depthAttachment.texture.get(), m_Surface.depthRB.get());
        EXPECT_EQ(passes[0].pass.stencilAttachment.texture.get(), m_Surface.stencilRB.get());
        device.FinishCurrentRenderTarget(false);
        PreparePresentMTL(m_Surface);
        PresentMTL(m_Surface);
        // Ends the display's frame before the device commits, so the surface's references are gone
        // while the present is still pending.
        EndFrameRenderingMTL(m_Surface);
        EXPECT_FALSE(m_Surface.systemColorRB);
        EXPECT_FALSE(m_Surface.drawable);
        // The command buffer holds the drawable the record dropped, and shows it when committed.
        EXPECT_EQ(m_Shown.size(), size_t(frame));
        device.PrepareEndFrame();
        // Exactly one more drawable per frame: after the commit in frame 0 the list holds 1 entry,
        // after frame 2 it holds 3.
        ASSERT_EQ(m_Shown.size(), size_t(frame + 1));
        EXPECT_EQ(m_Shown.back(), screen);
        // The shell starts the display's frame, then the device starts its own.
        StartFrameRenderingMTL(m_Surface);
        // Gets the same engine surfaces each frame; only the texture inside them changes.
        device.StartFrame(m_Surface.engineColorBuffer, m_Surface.engineDepthBuffer);
        EXPECT_EQ(SceneTexture(), placeholder) << "the presented drawable is not drawn into again";
        EXPECT_EQ(system->texture.get(), placeholder);
    }
    EXPECT_EQ(m_Shown.size(), 3u);
}

// Skips Build, which would set a size and create the engine's surfaces.
TEST_F(DisplaySurfaceMTLDeviceTest, BeforeTheLayerHasASizeAFrameStartLeavesTheEngineSurfacesAlone)
{
    CreateDevice();
    m_Surface.layer = &m_Layer;
    InitRenderingMTL(m_Surface, m_StandIn.get());
    CreateSystemRenderingSurfaceMTL(m_Surface); // no size yet: no placeholders
    EXPECT_FALSE(m_Surface.drawableProxyRT[0]);
    // With no placeholder to put back, starting a frame must leave the fields null and not fail on
    // the missing engine surfaces.
    StartFrameRenderingMTL(m_Surface);
    EXPECT_FALSE(m_Surface.systemColorRB);
    EXPECT_EQ(m_Surface.systemColorBuffer, nullptr);
    EXPECT_EQ(m_Surface.engineColorBuffer, nullptr);
}
