// The shell's CoreVideo texture cache with Metal selected, on the Metal
// stand-in's device: wrapped pixel buffers, readable targets, the surface's
// CPU-readable target and video frames as Metal textures.
#include <gtest/gtest.h>

#include "Classes/CVTextureCache.h"
#include "Classes/DisplayManager.h"
#include "Classes/DisplaySurfaceMTL.h"
#include "Classes/OrreryAppController.h"
#include "Classes/OrreryView.h"
#include "Classes/Tests/MainScreenGLFixture.h"
#include "Classes/VideoPlayer.h"
#include "Platform/CoreVideo/CVMetalTextureCache.h"
#include "Platform/Metal/Metal.h"
#include "Platform/UIKit/UIScreen.h"
#include "PlatformDependent/iPhonePlayer/OrreryInterface.h"

#include <string>
#include <vector>

namespace cv_metal_texture_cache_tests
{
// Metal chosen the way the shell chooses it, so `OrreryGetMetalDevice` is the stand-in's device.
void SelectMetal()
{
    const int apis[] = {apiMetal};
    MTLStandIn::SetDeviceAvailable(true);
    // The flag is global and DeselectMetal does not put it back, so a fixture that calls this must
    // save the old value and restore it in TearDown.
    OrreryAppController::_ios80orNewer = true;
    // A fatal assertion returns from this helper only. Called from SetUp it still keeps the test
    // body from running, but TearDown runs, so DeselectMetal must cope with a selection that
    // stopped halfway.
    ASSERT_EQ(apiMetal, OrreryTryRenderingAPIs(apis, 1));
    ASSERT_NE(nullptr, OrreryGetMetalDevice());
    // The selected API is kept apart from the device found above, which lets a test have Metal
    // selected with no device behind it.
    OrrerySetSelectedRenderingAPIForTests(apiMetal, nullptr);
}

// Back to no device and no API, as the other tests expect.
void DeselectMetal()
{
    const int apis[] = {apiMetal};
    // The APIs must be tried while no device is available, as that makes the shell give up the one
    // it held. Availability is turned on again afterwards for later tests, but the shell holds no
    // device until the APIs are tried again.
    MTLStandIn::SetDeviceAvailable(false);
    OrreryTryRenderingAPIs(apis, 1);
    MTLStandIn::SetDeviceAvailable(true);
    OrrerySetSelectedRenderingAPIForTests(apiNone, nullptr);
}

std::vector<uint8_t> TextureBytes(MTLTexture* texture)
{
    // Four bytes a pixel in rows without padding, so 3 by 2 pixels take 24 bytes at 12 a row. It
    // suits only formats of 32 bits a pixel.
    std::vector<uint8_t> bgra(size_t(texture->width()) * texture->height() * 4);
    texture->getBytes(bgra.data(), texture->width() * 4, MTLRegionMake2D(0, 0, texture->width(), texture->height()), 0);
    return bgra;
}

// Clears the texture on the CPU side of the stand-in: a render pass whose load action clears.
void Clear(MTLTexture* texture, double red, double green, double blue)
{
    // The command buffer is not owned here, unlike the queue, whose reference from newCommandQueue
    // is adopted. The pool bounds the lifetime of what the calls below autorelease.
    NSAutoreleasePool pool;
    MTLRef<MTLCommandQueue> queue =
        MTLRef<MTLCommandQueue>::Adopt(static_cast<MTLDevice*>(OrreryGetMetalDevice())->newCommandQueue());
    MTLCommandBuffer* commands = queue->commandBuffer();
    MTLRenderPassDescriptor pass;
    pass.colorAttachments[0].texture = texture;
    // Nothing is drawn: the load action alone fills the texture when the pass runs, and the store
    // action keeps the result.
    pass.colorAttachments[0].loadAction = MTLLoadActionClear;
    pass.colorAttachments[0].storeAction = MTLStoreActionStore;
    pass.colorAttachments[0].clearColor = {red, green, blue, 1.0};
    commands->renderCommandEncoderWithDescriptor(pass)->endEncoding();
    commands->commit();
    // Callers look at the pixels straight after this returns, so the pass must have finished by
    // then.
    commands->waitUntilCompleted();
}

class CVMetalTextureCacheTest : public testing::Test
{
protected:
    void SetUp() override { SelectMetal(); }
    void TearDown() override
    {
        DeselectMetal();
        OrreryAppController::_ios80orNewer = m_SavedIOS80;
    }

    // Initialised when the fixture is constructed, before SetUp runs SelectMetal and overwrites
    // the flag.
    bool m_SavedIOS80 = OrreryAppController::_ios80orNewer;
};

TEST_F(CVMetalTextureCacheTest, AWrappedBufferIsAMetalTextureOfItsBGRABytes)
{
    void* cache = CreateCVTextureCache();
    ASSERT_NE(nullptr, cache);
    CVPixelBufferRef buffer = CreatePixelBufferForCVTextureCache(3, 2);
    ASSERT_NE(nullptr, buffer);
    EXPECT_TRUE(buffer->metalCompatible);
    EXPECT_FALSE(buffer->openGLESCompatible) << "compatible with the selected API only";
    // The 24 bytes get the values 3, 10, 17 up to 164 without wrapping. All differ, so a swapped
    // channel or a shifted row would fail the comparison below.
    for (size_t i = 0; i < buffer->bytes.size(); ++i)
        buffer->bytes[i] = uint8_t(7 * i + 3);
    void* texture = CreateTextureFromCVTextureCache(cache, buffer, 3, 2);
    ASSERT_NE(nullptr, texture);
    MTLTexture* mtl = static_cast<MTLTexture*>(GetMetalTextureFromCVTextureCache(texture));
    ASSERT_NE(nullptr, mtl);
    // The integer handle is the texture's own address, which is why the video test below can cast
    // a frame's handle back to a texture.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(mtl), GetTextureFromCVTextureCache(texture));
    EXPECT_EQ(MTLPixelFormatBGRA8Unorm, mtl->pixelFormat());
    EXPECT_EQ(3u, mtl->width());
    EXPECT_EQ(2u, mtl->height());
    EXPECT_EQ(buffer->bytes, TextureBytes(mtl)) << "the buffer's bytes, unswizzled";

    // Counted while the texture is alive and compared before the cache is flushed, so the texture
    // has to go with the wrapper and the buffer and not wait for the flush. A difference of
    // exactly one also shows that no other Metal object goes with it.
    const int live = MTLObject::LiveObjectCount();
    ReleaseCVTexture(texture);
    buffer.reset();
    EXPECT_EQ(live - 1, MTLObject::LiveObjectCount()) << "the texture goes with its wrapper and buffer";
    FlushCVTextureCache(cache);
    ReleaseCVTextureCache(cache);
}

TEST_F(CVMetalTextureCacheTest, AReadableTargetReadsBackWhatARenderPassDrewIntoIt)
{
    void* cache = CreateCVTextureCache();
    ASSERT_NE(nullptr, cache);
    CVPixelBufferRef buffer;
    void* texture = CreateReadableRTFromCVTextureCache(cache, 4, 2, &buffer);
    ASSERT_NE(nullptr, texture);
    ASSERT_NE(nullptr, buffer);
    MTLTexture* target = static_cast<MTLTexture*>(GetMetalTextureFromCVTextureCache(texture));
    ASSERT_NE(nullptr, target);
    // 5 is the shader read usage (1) and the render target usage (4) together. The mask lets other
    // usage bits be set as well.
    EXPECT_EQ(5u, target->usage() & 5u) << "sampled and rendered into";

    Clear(target, 1.0, 0.0, 0.2);
    // Byte 2 is the first pixel's red, cleared to 1.0 in the texture. It is still 0 here because
    // the drawn pixels reach the buffer's memory only with the lock on the next line.
    EXPECT_EQ(0, buffer->bytes[2]) << "the buffer reads the texture when locked";
    ASSERT_EQ(kCVReturnSuccess, CVPixelBufferLockBaseAddress(buffer, 0));
    const uint8_t* bgra = static_cast<const uint8_t*>(CVPixelBufferGetBaseAddress(buffer));
    for (size_t i = 0; i < 8; ++i)
    {
        // Bytes lie in the order blue, green, red, alpha, so the clear colour (1.0, 0.0, 0.2)
        // reads as 51, 0, 255, 255, where 51 is 0.2 * 255.
        EXPECT_EQ(51, bgra[i * 4 + 0]) << i;
        EXPECT_EQ(0, bgra[i * 4 + 1]) << i;
        EXPECT_EQ(255, bgra[i * 4 + 2]) << i;
        EXPECT_EQ(255, bgra[i * 4 + 3]) << i;
    }
    CVPixelBufferUnlockBaseAddress(buffer, 0);
    ReleaseCVTexture(texture);
    ReleaseCVTextureCache(cache);
}

TEST_F(CVMetalTextureCacheTest, RefusalsAreLoggedAndGiveNull)
{
    void* cache = CreateCVTextureCache();
    ASSERT_NE(nullptr, cache);
    CVPixelBufferRef buffer = CreatePixelBufferForCVTextureCache(8, 8);
    // Left at its defaults, which do not make the buffer Metal compatible: creating it succeeds
    // and only wrapping it is refused.
    CVPixelBufferAttributes glOnly;
    CVPixelBufferRef glBuffer;
    ASSERT_EQ(kCVReturnSuccess, CVPixelBufferCreate(nullptr, 8, 8, kCVPixelFormatType_32BGRA, &glOnly, &glBuffer));

    struct Case
    {
        const char* what;
        void* cache;
        CVPixelBufferRef image;
        unsigned width, height;
        int code;
    };
    // Each row departs in one respect from a call that would fit, an 8 by 8 request on a live
    // cache and a Metal buffer, so the code logged belongs to that one fault.
    const Case cases[] = {
        {"a size other than the buffer's", cache, buffer, 8, 4, kCVReturnInvalidArgument},
        {"no buffer", cache, nullptr, 8, 8, kCVReturnInvalidArgument},
        {"no cache", nullptr, buffer, 8, 8, kCVReturnInvalidArgument},
        {"a buffer made for OpenGL ES only", cache, glBuffer, 8, 8, kCVReturnPixelBufferNotMetalCompatible},
    };
    for (const Case& c : cases)
    {
        // Captured afresh for each case, so the comparison also proves that a refusal logs one
        // line and nothing else.
        testing::internal::CaptureStdout();
        EXPECT_EQ(nullptr, CreateTextureFromCVTextureCache(c.cache, c.image, c.width, c.height)) << c.what;
        EXPECT_EQ("Error at CVOpenGLESTextureCacheCreateTextureFromImage: " + std::to_string(c.code) + "\n",
                  testing::internal::GetCapturedStdout())
            << c.what;
    }
    ReleaseCVTextureCache(cache);

    // DeselectMetal clears both the device and the selected API. Selecting Metal again on its own
    // leaves the state wanted here, and TearDown can deselect a second time.
    DeselectMetal();
    OrrerySetSelectedRenderingAPIForTests(apiMetal, nullptr);
    testing::internal::CaptureStdout();
    EXPECT_EQ(nullptr, CreateCVTextureCache()) << "Metal without a device";
    // -6661 is kCVReturnInvalidArgument, the code a missing device gives.
    EXPECT_EQ("Error at CVOpenGLESTextureCacheCreate: -6661\n", testing::internal::GetCapturedStdout());
}

// A Metal surface asked for the texture cache renders into a pixel buffer the CPU can read,
// at the back buffer's size too; without it the target is a plain texture again.
TEST_F(CVMetalTextureCacheTest, ASurfaceWithTheTextureCacheRendersIntoAReadablePixelBuffer)
{
    DisplayManager::Instance()->registerScreen(UIScreen::mainScreen());
    DisplayConnection* main = DisplayManager::Instance()->mainDisplay();
    // The display manager is shared by the whole process, so the test first makes sure that no
    // earlier surface is attached to the main display.
    ASSERT_EQ(nullptr, main->surface());
    main->createWithWindow(std::make_shared<UIWindow>(CGRectMake(0, 0, 16, 8)),
                           std::make_shared<OrreryView>(CGRectMake(0, 0, 16, 8)));
    main->initRendering();
    ASSERT_EQ(apiMetal, main->surface()->api);
    // The API check above is what permits this cast. The pointer is used to the end of the test,
    // which relies on recreateSurface changing the surface in place.
    OrreryDisplaySurfaceMTL* surface = static_cast<OrreryDisplaySurfaceMTL*>(main->surface());
    RenderingSurfaceParams params;
    params.useCVTextureCache = 1;
    main->recreateSurface(params);
    // No render size was asked for, so the off-screen target found below exists because of the
    // texture cache and not because of scaling.
    ASSERT_EQ(surface->systemW, surface->targetW) << "the target is at the back buffer's size";
    ASSERT_NE(0u, surface->targetW);
    ASSERT_NE(nullptr, surface->cvTextureCache);
    ASSERT_NE(nullptr, surface->cvPixelBuffer);
    ASSERT_TRUE(surface->targetColorRT);
    EXPECT_EQ(GetMetalTextureFromCVTextureCache(surface->cvTextureCacheTexture), surface->targetColorRT.get());
    EXPECT_EQ("targetColorRT", surface->targetColorRT->label());
    // The surface's field points to a buffer reference, not to the buffer itself. The copy is a
    // reference of its own and does not depend on the surface's later rebuilds.
    CVPixelBufferRef buffer = *static_cast<CVPixelBufferRef*>(surface->cvPixelBuffer);
    EXPECT_EQ(surface->targetW, buffer->width);
    EXPECT_EQ(surface->targetH, buffer->height);

    Clear(surface->targetColorRT.get(), 0.0, 1.0, 0.2);
    ASSERT_EQ(kCVReturnSuccess, CVPixelBufferLockBaseAddress(buffer, 0));
    const uint8_t* bgra = static_cast<const uint8_t*>(CVPixelBufferGetBaseAddress(buffer));
    // The byte offset of the last pixel: a 16 by 8 buffer gives (128 - 1) * 4 = 508. Checking both
    // ends shows that the clear covered the whole buffer.
    const size_t last = (size_t(buffer->width) * buffer->height - 1) * 4;
    for (size_t at : {size_t(0), last})
    {
        EXPECT_EQ(51, bgra[at + 0]) << at;
        EXPECT_EQ(255, bgra[at + 1]) << at;
        EXPECT_EQ(0, bgra[at + 2]) << at;
        EXPECT_EQ(255, bgra[at + 3]) << at;
    }
    CVPixelBufferUnlockBaseAddress(buffer, 0);

    params.useCVTextureCache = 0;
    main->recreateSurface(params);
    EXPECT_EQ(nullptr, surface->cvTextureCache) << "the change alone rebuilds the target";
    EXPECT_EQ(nullptr, surface->cvPixelBuffer);
    EXPECT_FALSE(surface->targetColorRT) << "at the back buffer's size nothing is drawn off-screen";
    // Half the back buffer's size cannot be drawn into it directly, so a target is needed again,
    // this time without the cache.
    params.renderW = int32_t(surface->systemW / 2);
    params.renderH = int32_t(surface->systemH / 2);
    main->recreateSurface(params);
    ASSERT_TRUE(surface->targetColorRT);
    EXPECT_EQ(nullptr, surface->cvTextureCache) << "a plain target";
    EXPECT_EQ("targetColorRT", surface->targetColorRT->label());

    // Without a device the cache cannot be made: the target is a plain texture.
    params.useCVTextureCache = 1;
    const int apis[] = {apiMetal};
    // Only the device goes; Metal stays selected, so the rebuild still attempts the cache and logs
    // its failure. The half size is still in the parameters, and TearDown makes the device
    // available again.
    MTLStandIn::SetDeviceAvailable(false);
    OrreryTryRenderingAPIs(apis, 1);
    testing::internal::CaptureStdout();
    main->recreateSurface(params);
    EXPECT_EQ("Error at CVOpenGLESTextureCacheCreate: -6661\n", testing::internal::GetCapturedStdout());
    EXPECT_EQ(nullptr, surface->cvTextureCache);
    EXPECT_TRUE(surface->targetColorRT);
    DisplayManager::Instance()->registerScreen(UIScreen::mainScreen()); // no surface for later tests
}
} // namespace cv_metal_texture_cache_tests

namespace video_player_tests
{
// The video player with Metal selected: its frames are Metal textures of the frame bytes.
class MetalVideoPlayerTest : public VideoClipTest
{
protected:
    void SetUp() override
    {
        VideoClipTest::SetUp();
        // A fatal failure in the base SetUp returns only from that call, so it has to be asked for
        // here before going on.
        if (!HasFatalFailure())
            cv_metal_texture_cache_tests::SelectMetal();
    }
    void TearDown() override
    {
        cv_metal_texture_cache_tests::DeselectMetal();
        OrreryAppController::_ios80orNewer = m_SavedIOS80;
        VideoClipTest::TearDown();
    }
    // The frame's bytes as the BGRA pixel buffer holds them.
    std::vector<uint8_t> FrameBGRA(uint32_t index) const
    {
        // Bytes 0 and 2 of each pixel change places while 1 and 3 stay: 10, 20, 30, 40 becomes 30,
        // 20, 10, 40.
        std::vector<uint8_t> bytes = FrameBytes(index);
        for (size_t i = 0; i < bytes.size(); i += 4)
            std::swap(bytes[i], bytes[i + 2]);
        return bytes;
    }

    bool m_SavedIOS80 = OrreryAppController::_ios80orNewer;
};

TEST_F(MetalVideoPlayerTest, FramesFollowThePlaybackClockAsMetalTexturesOfTheFrameBytes)
{
    auto shared = std::make_shared<VideoPlayer>();
    VideoPlayer& player = *shared;
    ASSERT_TRUE(player.loadVideo(AVAssetURL::fileURLWithPath(m_ClipPath)));
    Turn();
    ASSERT_TRUE(player.readyToPlay());
    ASSERT_TRUE(player.playToTexture());
    const double start = m_Clock.Now();
    // At 24 frames a second these ticks of 1/30 second fall 0.8, 1.6, 12 and 24 frames into the
    // clip, so they cover neighbouring frames as well as long jumps.
    for (int tick : {1, 2, 15, 30})
    {
        m_Loop.runUntilDate(start + tick / 30.0);
        const CMTime now = player.player()->currentTime();
        // The time comes from the player and not from the tick, so the check follows its real
        // position. The division rounds down before one is added: half a second gives 12 + 1 = 13.
        const uint32_t expected = uint32_t(now.value * 24 / now.timescale) + 1;
        const intptr_t handle = player.curFrameTexture();
        ASSERT_NE(0, handle) << "tick " << tick;
        EXPECT_EQ(handle, player.curFrameTexture()) << "the same time gives the same texture";
        MTLTexture* texture = reinterpret_cast<MTLTexture*>(handle);
        EXPECT_EQ(64u, texture->width());
        EXPECT_EQ(36u, texture->height());
        EXPECT_EQ(FrameBGRA(expected), cv_metal_texture_cache_tests::TextureBytes(texture))
            << "tick " << tick << " frame " << expected;
    }
    player.unloadPlayer();
    // After unloading, the handle is 0 and no longer the last frame's texture.
    EXPECT_EQ(0, player.curFrameTexture());
}
} // namespace video_player_tests
