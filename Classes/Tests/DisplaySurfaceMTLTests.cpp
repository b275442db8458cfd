// The Metal display surface on the stand-in: sample counts, its textures and
// the one drawable of a frame.
#include <gtest/gtest.h>

#include "Classes/DisplaySurfaceMTL.h"
#include "Classes/OrreryAppController.h"
#include "Classes/OrreryView.h"
#include "Platform/UIKit/UIScreen.h"
#include "PlatformDependent/iPhonePlayer/OrreryInterface.h"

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
