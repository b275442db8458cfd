// The Metal layer's pool of three drawables and what presenting hands the screen.
#include <gtest/gtest.h>

#include "Platform/QuartzCore/CAMetalLayer.h"

#include <vector>

namespace
{
// Gives each test a layer that can already hand out drawables, with both a device and a non-zero
// size. The device member comes before the layer, so the layer is destroyed while the fixture
// still holds its device reference.
struct LayerWithDevice
{
    LayerWithDevice()
    {
        device = MTLRef<MTLDevice>::Adopt(new MTLDevice(MTLDeviceAnswers()));
        layer.setDevice(device.get());
        layer.setDrawableSize(8, 4);
    }
    MTLRef<MTLDevice> device;
    CAMetalLayer layer;
};
} // namespace

TEST(MetalLayerTest, ThreeDrawablesAreOutAtMostAndAPresentedOneComesBack)
{
    LayerWithDevice fixture;
    CAMetalLayer& layer = fixture.layer;
    std::vector<MTLTexture*> shown;
    layer.setPresentObserver([&](MTLTexture* texture) { shown.push_back(texture); });

    // The array keeps a reference to each of the three, so none can go back to the pool before the
    // fourth request.
    MTLRef<CAMetalDrawable> drawables[3];
    for (MTLRef<CAMetalDrawable>& drawable : drawables)
    {
        drawable = layer.nextDrawable();
        ASSERT_TRUE(drawable);
        ASSERT_NE(drawable->texture(), nullptr);
        EXPECT_EQ(drawable->texture()->width(), 8u);
        EXPECT_EQ(drawable->texture()->height(), 4u);
        EXPECT_EQ(drawable->texture()->pixelFormat(), MTLPixelFormatBGRA8Unorm);
    }
    EXPECT_NE(drawables[0]->texture(), drawables[1]->texture());
    EXPECT_FALSE(layer.nextDrawable()) << "a fourth while three are out";
    EXPECT_EQ(layer.drawablesOut(), 3);

    drawables[1]->present();
    drawables[1]->present(); // once only
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], drawables[1]->texture());
    EXPECT_EQ(layer.presentedCount(), 1);
    MTLRef<CAMetalDrawable> again = layer.nextDrawable();
    ASSERT_TRUE(again);
    EXPECT_EQ(again.get(), drawables[1].get()) << "the presented drawable is reused";
    EXPECT_EQ(again->texture(), shown[0]) << "with its texture while size and format stay";
}

TEST(MetalLayerTest, ASizeOrFormatChangeGivesNewTexturesAndNoDeviceOrSizeGivesNoDrawable)
{
    LayerWithDevice fixture;
    CAMetalLayer& layer = fixture.layer;
    MTLRef<CAMetalDrawable> first = layer.nextDrawable();
    ASSERT_TRUE(first);
    // Holding a reference keeps the old texture alive. Otherwise a new texture could be allocated
    // at the same address and the pointer comparison below would mean nothing.
    MTLRef<MTLTexture> old = first->texture();
    first->present();

    // Size and format both change before the next request, so one new drawable has to show the two
    // together.
    layer.setDrawableSize(16, 16);
    layer.setPixelFormat(MTLPixelFormatRGBA16Float);
    MTLRef<CAMetalDrawable> resized = layer.nextDrawable();
    ASSERT_TRUE(resized);
    EXPECT_NE(resized->texture(), old.get());
    EXPECT_EQ(resized->texture()->width(), 16u);
    EXPECT_EQ(resized->texture()->pixelFormat(), MTLPixelFormatRGBA16Float);
    EXPECT_TRUE(resized->texture()->isFramebufferOnly());

    CAMetalLayer bare;
    bare.setDrawableSize(4, 4);
    EXPECT_FALSE(bare.nextDrawable()) << "no device";
    // A zero width is enough to refuse, even though the height stays 4 and the device is still
    // set.
    layer.setDrawableSize(0, 4);
    EXPECT_FALSE(layer.nextDrawable()) << "no size";
}

// The inner scope destroys the layer while the outer reference keeps its drawable. The drawable
// must then report a null layer, and present has to return without reaching for it.
TEST(MetalLayerTest, ADrawableOutlivingItsLayerPresentsNothing)
{
    MTLRef<CAMetalDrawable> kept;
    {
        LayerWithDevice fixture;
        kept = fixture.layer.nextDrawable();
        ASSERT_TRUE(kept);
    }
    EXPECT_EQ(kept->layer(), nullptr);
    kept->present();
}
