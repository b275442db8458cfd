// The Metal display surface on the stand-in: sample counts, its textures, the
// one drawable of a frame and the engine surfaces that draw into them.
#include <gtest/gtest.h>

#include "Classes/DisplaySurfaceMTL.h"
#include "Classes/OrreryAppController.h"
#include "Classes/OrreryView.h"
#include "Platform/UIKit/UIScreen.h"
#include "PlatformDependent/iPhonePlayer/OrreryInterface.h"
#include "Runtime/GfxDevice/metal/Tests/MetalDeviceFixture.h"
#include "Runtime/Math/Color.h"

#include <vector>

namespace
{
MTLRef<MTLDevice> DeviceWithSamples(uint32_t mask)
{
    MTLDeviceAnswers answers;
    answers.sampleCountMask = mask;
    return MTLRef<MTLDevice>::Adopt(new MTLDevice(answers));
}
} // namespace

TEST(DisplaySurfaceMTLTest, ASampleCountIsLoweredToTheLargestTheDeviceOffers)
{
    const MTLRef<MTLDevice> device = DeviceWithSamples((1u << 1) | (1u << 4));
    const struct
    {
        int requested, expected;
    } cases[] = {{8, 4}, {4, 4}, {3, 1}, {2, 1}, {1, 1}, {0, 1}, {-2, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(ChooseMetalSampleCount(*device.get(), c.requested), c.expected) << c.requested;
}

TEST(DisplaySurfaceMTLTest, TheSurfaceBuildsItsTargetsAtTheRenderingResolution)
{
    const MTLRef<MTLDevice> device = DeviceWithSamples((1u << 1) | (1u << 4));
    CAMetalLayer layer;
    OrreryDisplaySurfaceMTL surface;
    surface.layer = &layer;
    InitRenderingMTL(surface, device.get());
    EXPECT_EQ(surface.api, apiMetal);
    ASSERT_TRUE(surface.commandQueue);
    EXPECT_EQ(surface.drawableCommandQueue.get(), surface.commandQueue.get());
    surface.systemW = 64;
    surface.systemH = 32;
    surface.targetW = 32;
    surface.targetH = 16;
    surface.msaaSamples = 8;
    CreateSystemRenderingSurfaceMTL(surface);
    ASSERT_TRUE(CreateRenderingSurfaceMTL(surface));

    EXPECT_EQ(layer.drawableWidth(), 64u);
    EXPECT_EQ(layer.drawableHeight(), 32u);
    EXPECT_EQ(surface.msaaSamples, 4);
    ASSERT_TRUE(surface.targetColorRT) << "another resolution draws off-screen";
    EXPECT_EQ(surface.targetColorRT->width(), 32u);
    ASSERT_TRUE(surface.targetAAColorRT);
    EXPECT_EQ(surface.targetAAColorRT->sampleCount(), 4u);
    ASSERT_TRUE(surface.depthRB);
    EXPECT_EQ(surface.depthRB->sampleCount(), 4u);

    // At the back buffer's size, single-sampled and without depth: nothing off-screen.
    surface.targetW = 64;
    surface.targetH = 32;
    surface.msaaSamples = 1;
    surface.disableDepthAndStencil = 1;
    ASSERT_TRUE(CreateRenderingSurfaceMTL(surface));
    EXPECT_FALSE(surface.targetColorRT);
    EXPECT_FALSE(surface.targetAAColorRT);
    EXPECT_FALSE(surface.depthRB);
}

TEST(DisplaySurfaceMTLTest, TwoAcquisitionsInAFrameReturnOneDrawablesTextureAndPresentShowsIt)
{
    const MTLRef<MTLDevice> device = DeviceWithSamples(1u << 1);
    CAMetalLayer layer;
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
    EXPECT_EQ(AcquireDrawableMTL(&surface), first);
    EXPECT_EQ(layer.drawablesOut(), 1);
    PresentMTL(surface);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], first);
    EXPECT_EQ(layer.drawablesOut(), 0);
    EXPECT_NE(AcquireDrawableMTL(&surface), nullptr) << "the next frame acquires again";
    EXPECT_EQ(AcquireDrawableMTL(nullptr), nullptr);
}

TEST(DisplaySurfaceMTLTest, WithMetalChosenADisplayBuildsAMetalSurfaceOnTheChosenDevice)
{
    const bool savedIOS80 = OrreryAppController::_ios80orNewer;
    OrreryAppController::_ios80orNewer = true;
    const int metal[] = {apiMetal};
    ASSERT_EQ(OrreryTryRenderingAPIs(metal, 1), apiMetal);
    OrrerySetSelectedRenderingAPIForTests(apiMetal, nullptr);
    {
        DisplayConnection display(UIScreen::mainScreen());
        std::shared_ptr<OrreryView> view = std::make_shared<OrreryView>(CGRectMake(0, 0, 10, 6));
        view->setContentScaleFactor(2);
        display.createWithWindow(std::make_shared<UIWindow>(CGRectMake(0, 0, 10, 6)), view);
        RenderingSurfaceParams params;
        params.msaaSampleCount = 8;
        display.recreateSurface(params);

        ASSERT_NE(display.surface(), nullptr);
        ASSERT_EQ(display.surface()->api, apiMetal);
        OrreryDisplaySurfaceMTL* surface = static_cast<OrreryDisplaySurfaceMTL*>(display.surface());
        EXPECT_EQ(surface->device.get(), OrreryGetMetalDevice());
        EXPECT_TRUE(surface->commandQueue);
        ASSERT_NE(surface->layer, nullptr);
        EXPECT_EQ(surface->layer->drawableWidth(), 20u);
        EXPECT_EQ(surface->layer->drawableHeight(), 12u);
        EXPECT_EQ(surface->msaaSamples, 4) << "the stand-in offers 1, 2 and 4 samples";
        ASSERT_TRUE(surface->targetAAColorRT);
        EXPECT_EQ(surface->targetAAColorRT->width(), 20u);
        EXPECT_NE(AcquireDrawableMTL(surface), nullptr);
        PresentMTL(*surface);
    }
    OrrerySetSelectedRenderingAPIForTests(apiNone, nullptr);
    OrreryAppController::_ios80orNewer = savedIOS80;
}

namespace
{
// The display surface driving a real Metal device on the stand-in: the engine's
// surfaces are the display's own textures, and the drawable is fetched only when needed.
class DisplaySurfaceMTLDeviceTest : public metal_test::MetalDeviceTest
{
protected:
    void TearDown() override
    {
        if (m_Device)
            DestroyOrreryRenderBuffersMTL(m_Surface);
        metal_test::MetalDeviceTest::TearDown();
    }
    GfxDeviceMetal& Build(int msaaSamples)
    {
        GfxDeviceMetal& device = CreateDevice();
        OrreryShellCallbacks shell = *OrreryGetShellCallbacks();
        shell.AcquireDrawableMTL = OrreryAcquireDrawableMTL;
        OrreryInstallShellCallbacks(&shell);
        m_Layer.setPresentObserver([this](MTLTexture* texture) { m_Shown.push_back(texture); });
        m_Surface.layer = &m_Layer;
        InitRenderingMTL(m_Surface, m_StandIn.get());
        m_Surface.systemW = m_Surface.targetW = 8;
        m_Surface.systemH = m_Surface.targetH = 6;
        m_Surface.msaaSamples = msaaSamples;
        CreateSystemRenderingSurfaceMTL(m_Surface);
        EXPECT_TRUE(CreateRenderingSurfaceMTL(m_Surface));
        CreateOrreryRenderBuffersMTL(m_Surface);
        return device;
    }
    MTLTexture* SceneTexture() const
    {
        return static_cast<ColorRenderSurfaceMetal*>(m_Surface.engineColorBuffer)->texture.get();
    }
    CAMetalLayer m_Layer;
    OrreryDisplaySurfaceMTL m_Surface;
    std::vector<MTLTexture*> m_Shown;
};
} // namespace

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
    MTLStandIn::ClearCallLog();
    device.Clear(kGfxClearAll, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
    device.FinishCurrentRenderTarget(false);
    EXPECT_FALSE(m_Surface.drawable) << "the scene needs no drawable";

    PreparePresentMTL(m_Surface);
    ASSERT_TRUE(m_Surface.drawable);
    MTLTexture* screen = m_Surface.drawable->texture();
    const std::vector<MTLCall> passes = Calls(MTLCall::kRenderEncoder);
    ASSERT_EQ(passes.size(), 2u);
    EXPECT_EQ(passes[0].pass.colorAttachments[0].resolveTexture.get(), m_Surface.targetColorRT.get());
    EXPECT_EQ(passes[1].pass.colorAttachments[0].texture.get(), screen);
    const std::vector<MTLCall> draws = Calls(MTLCall::kDrawIndexed);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].render.fragmentTextures[0].get(), m_Surface.targetColorRT.get());
    PresentMTL(m_Surface);
    ASSERT_EQ(m_Shown.size(), 1u);
    EXPECT_EQ(m_Shown[0], screen);

    // The next frame blits onto a drawable of its own.
    EndFrameRenderingMTL(m_Surface);
    StartFrameRenderingMTL(m_Surface);
    PreparePresentMTL(m_Surface);
    ASSERT_TRUE(m_Surface.drawable);
    PresentMTL(m_Surface);
    EXPECT_EQ(m_Shown.size(), 2u);
}

TEST_F(DisplaySurfaceMTLDeviceTest, WithoutTargetsTheEngineDrawsIntoTheDrawableAndNothingIsBlitted)
{
    GfxDeviceMetal& device = Build(1);
    EXPECT_FALSE(m_Surface.targetColorRT);
    ASSERT_NE(m_Surface.engineColorBuffer, nullptr);
    EXPECT_EQ(SceneTexture(), nullptr) << "no drawable before the first draw";

    SetTarget(RenderSurfaceHandle(m_Surface.engineColorBuffer), RenderSurfaceHandle(m_Surface.engineDepthBuffer));
    MTLStandIn::ClearCallLog();
    device.Clear(kGfxClearAll, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
    ASSERT_TRUE(m_Surface.drawable);
    EXPECT_EQ(SceneTexture(), m_Surface.drawable->texture());
    device.FinishCurrentRenderTarget(false);
    PreparePresentMTL(m_Surface);
    EXPECT_EQ(Calls(MTLCall::kRenderEncoder).size(), 1u) << "the scene's pass only";
    EXPECT_TRUE(Calls(MTLCall::kDrawIndexed).empty());
}
