// The shell's CoreVideo texture cache on the main screen's Mesa context: wrapped
// pixel buffers, readable render targets and the logged refusals.
#include <gtest/gtest.h>

#include "Classes/CVTextureCache.h"
#include "Classes/DisplayManager.h"
#include "Classes/DisplaySurfaceGLES.h"
#include "Classes/OrreryAppController.h"
#include "Classes/OrreryView.h"
#include "Classes/Tests/MainScreenGLFixture.h"
#include "Platform/OpenGLES/EAGLContext.h"
#include "Platform/UIKit/UIScreen.h"
#include "PlatformDependent/iPhonePlayer/OrreryInterface.h"

#include <GLES3/gl3.h>

#include <string>
#include <vector>

namespace cv_texture_cache_tests
{
// Adds nothing to the main-screen GL fixture; it only gives the cases in this document's two
// namespace blocks one suite name.
class CVTextureCacheTest : public main_screen_gl::MainScreenGLTest
{
};

// Gives each channel its own range of values, so a swapped channel shows up as a wrong number.
// Pixel 0 is stored as 10, 20, 30, 40 in B, G, R, A order and must read back as 30, 20, 10, 40 in
// RGBA order.
TEST_F(CVTextureCacheTest, AWrappedBufferIsAGLTextureOfItsBGRABytes)
{
    void* cache = CreateCVTextureCache();
    ASSERT_NE(nullptr, cache);
    CVPixelBufferRef buffer = CreatePixelBufferForCVTextureCache(3, 2);
    ASSERT_NE(nullptr, buffer);
    EXPECT_EQ(kCVPixelFormatType_32BGRA, buffer->pixelFormat);
    EXPECT_TRUE(buffer->openGLESCompatible);
    // The flat index i * 4 covers 3 by 2 pixels and relies on rows of 12 bytes with no padding
    // between them.
    for (size_t i = 0; i < 6; ++i)
    {
        buffer->bytes[i * 4 + 0] = uint8_t(10 + i); // B
        buffer->bytes[i * 4 + 1] = uint8_t(20 + i); // G
        buffer->bytes[i * 4 + 2] = uint8_t(30 + i); // R
        buffer->bytes[i * 4 + 3] = uint8_t(40 + i); // A
    }
    void* texture = CreateTextureFromCVTextureCache(cache, buffer, 3, 2);
    ASSERT_NE(nullptr, texture);
    const GLuint name = GetGLTextureFromCVTextureCache(texture);
    ASSERT_NE(0u, name);
    // The pointer-sized getter must hand out the same GL name as the GL getter, only widened.
    EXPECT_EQ(uintptr_t(name), GetTextureFromCVTextureCache(texture));
    const std::vector<uint8_t> rgba = ReadTexture(name, 3, 2);
    for (size_t i = 0; i < 6; ++i)
    {
        // Red and blue trade places against the writes above: pixel 5 goes in as 15, 25, 35, 45
        // and comes out as 35, 25, 15, 45.
        EXPECT_EQ(30 + i, rgba[i * 4 + 0]) << i;
        EXPECT_EQ(20 + i, rgba[i * 4 + 1]) << i;
        EXPECT_EQ(10 + i, rgba[i * 4 + 2]) << i;
        EXPECT_EQ(40 + i, rgba[i * 4 + 3]) << i;
    }
    // The texture is released first, then the cache is flushed and released, so no texture made
    // from the cache is still held when it goes.
    ReleaseCVTexture(texture);
    FlushCVTextureCache(cache);
    ReleaseCVTextureCache(cache);
}

TEST_F(CVTextureCacheTest, AReadableTargetHandsOutItsBufferWhichReadsBackWhatWasDrawn)
{
    void* cache = CreateCVTextureCache();
    ASSERT_NE(nullptr, cache);
    CVPixelBufferRef buffer;
    // One call makes both objects: the texture is returned, and the pixel buffer behind it comes
    // back through the last argument, which holds no value before the call.
    void* texture = CreateReadableRTFromCVTextureCache(cache, 4, 2, &buffer);
    ASSERT_NE(nullptr, texture);
    ASSERT_NE(nullptr, buffer);
    EXPECT_EQ(4u, buffer->width);
    EXPECT_EQ(2u, buffer->height);

    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, GetGLTextureFromCVTextureCache(texture),
                           0);
    // A clear into an incomplete framebuffer is a GL error and writes nothing, so the byte checks
    // below would mean little without this.
    ASSERT_EQ(GLenum(GL_FRAMEBUFFER_COMPLETE), glCheckFramebufferStatus(GL_FRAMEBUFFER));
    glViewport(0, 0, 4, 2);
    // Each colour channel gets a different value, so the byte order can be checked: red 1.0
    // becomes 255, green 0, and blue 0.2 * 255 = 51.
    glClearColor(1.0f, 0.0f, 0.2f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Deleting the framebuffer leaves the attached texture and its contents alive for the read
    // below.
    glDeleteFramebuffers(1, &framebuffer);

    // CoreVideo wants the base address locked before the CPU reads it, and unlocked with the same
    // flags afterwards.
    ASSERT_EQ(kCVReturnSuccess, CVPixelBufferLockBaseAddress(buffer, 0));
    const uint8_t* bgra = static_cast<const uint8_t*>(CVPixelBufferGetBaseAddress(buffer));
    for (size_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ(51, bgra[i * 4 + 0]) << i;
        EXPECT_EQ(0, bgra[i * 4 + 1]) << i;
        EXPECT_EQ(255, bgra[i * 4 + 2]) << i;
        EXPECT_EQ(255, bgra[i * 4 + 3]) << i;
    }
    CVPixelBufferUnlockBaseAddress(buffer, 0);
    ReleaseCVTexture(texture);
    ReleaseCVTextureCache(cache);
}

// Each refusal has to return null and print exactly one line. The valid combination would be this
// cache, this buffer and 8 by 8.
TEST_F(CVTextureCacheTest, RefusalsAreLoggedAndGiveNull)
{
    void* cache = CreateCVTextureCache();
    ASSERT_NE(nullptr, cache);
    CVPixelBufferRef buffer = CreatePixelBufferForCVTextureCache(8, 8);
    ASSERT_NE(nullptr, buffer);
    EXPECT_EQ(nullptr, CreatePixelBufferForCVTextureCache(0, 8));

    struct Case
    {
        const char* what;
        void* cache;
        CVPixelBufferRef image;
        unsigned width, height;
    };
    // Each row breaks just one argument of the valid combination, so a failure points to one
    // check; the first asks for height 4 where the buffer has 8.
    const Case cases[] = {
        {"a size other than the buffer's", cache, buffer, 8, 4},
        {"no buffer", cache, nullptr, 8, 8},
        {"no cache", nullptr, buffer, 8, 8},
    };
    for (const Case& c : cases)
    {
        // Capturing starts anew for each row, so each message is compared on its own.
        testing::internal::CaptureStdout();
        EXPECT_EQ(nullptr, CreateTextureFromCVTextureCache(c.cache, c.image, c.width, c.height)) << c.what;
        EXPECT_EQ("Error at CVOpenGLESTextureCacheCreateTextureFromImage: -6661\n",
                  testing::internal::GetCapturedStdout())
            << c.what;
    }
    // Released only after the loop, because two of the rows still use the cache.
    ReleaseCVTextureCache(cache);

    // No Metal device exists here: a Metal cache cannot be made.
    OrrerySetSelectedRenderingAPIForTests(apiMetal, nullptr);
    // Here the cache itself cannot be made, so the message names the create call rather than the
    // texture call.
    testing::internal::CaptureStdout();
    EXPECT_EQ(nullptr, CreateCVTextureCache());
    EXPECT_EQ("Error at CVOpenGLESTextureCacheCreate: -6661\n", testing::internal::GetCapturedStdout());
}
} // namespace cv_texture_cache_tests

namespace cv_texture_cache_tests
{
// A surface asked for a CoreVideo target renders into a pixel buffer the CPU can read.
TEST_F(CVTextureCacheTest, ASurfaceWithTheTextureCacheRendersIntoAReadablePixelBuffer)
{
    // The main display shows a rendering view, so its surface has a back buffer to build a target beside.
    OrreryRenderingView::InitializeForAPI(apiOpenGLES3);
    // Leaves the thread without a current context, so the one used below is the display's own.
    EAGLContext::setCurrentContext(nullptr);
    DisplayManager::Instance()->registerScreen(UIScreen::mainScreen());
    DisplayConnection* main = DisplayManager::Instance()->mainDisplay();
    ASSERT_EQ(nullptr, main->surface());
    main->createWithWindow(std::make_shared<UIWindow>(CGRectMake(0, 0, 16, 8)),
                           std::make_shared<OrreryView>(CGRectMake(0, 0, 16, 8)));
    main->initRendering();
    // Rebuilding the surface makes GL objects, which need a current context.
    ASSERT_TRUE(EAGLContext::setCurrentContext(main->surfaceGLES()->context));
    RenderingSurfaceParams params;
    params.renderW = 8;
    params.renderH = 4;
    params.useCVTextureCache = 1;
    main->recreateSurface(params);
    // This pointer is used again after the second recreateSurface, so the test relies on the
    // surface record staying in place while its contents are rebuilt.
    OrreryDisplaySurfaceGLES* surface = main->surfaceGLES();
    ASSERT_NE(nullptr, surface->cvTextureCache);
    ASSERT_NE(nullptr, surface->cvPixelBuffer);
    ASSERT_NE(0u, surface->targetFB);
    // The cache's texture is the colour target itself, so drawing into targetFB writes the pixel
    // buffer without a copy.
    EXPECT_EQ(GetGLTextureFromCVTextureCache(surface->cvTextureCacheTexture), surface->targetColorRT);
    // The field points to a CVPixelBufferRef rather than being one, hence the cast and the extra
    // dereference.
    CVPixelBufferRef buffer = *static_cast<CVPixelBufferRef*>(surface->cvPixelBuffer);
    EXPECT_EQ(8u, buffer->width);
    EXPECT_EQ(4u, buffer->height);

    ASSERT_TRUE(EAGLContext::setCurrentContext(surface->context));
    glBindFramebuffer(GL_FRAMEBUFFER, surface->targetFB);
    glViewport(0, 0, 8, 4);
    glClearColor(0.0f, 1.0f, 0.2f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    ASSERT_EQ(kCVReturnSuccess, CVPixelBufferLockBaseAddress(buffer, 0));
    const uint8_t* bgra = static_cast<const uint8_t*>(CVPixelBufferGetBaseAddress(buffer));
    // In B, G, R, A order: blue 0.2 * 255 = 51, green 255, red 0, alpha 255.
    EXPECT_EQ(51, bgra[0]);
    EXPECT_EQ(255, bgra[1]);
    EXPECT_EQ(0, bgra[2]);
    EXPECT_EQ(255, bgra[3]);
    CVPixelBufferUnlockBaseAddress(buffer, 0);

    // Only the flag changes, not the size, so the flag alone must cause the rebuild. The local
    // buffer is not touched after this, since the surface gives it up.
    params.useCVTextureCache = 0;
    main->recreateSurface(params);
    EXPECT_EQ(nullptr, surface->cvTextureCache) << "a plain target again";
    EXPECT_EQ(nullptr, surface->cvPixelBuffer);
    EXPECT_NE(0u, surface->targetColorRT);
    OrreryRenderingView::InitializeForAPI(apiNone);
}
} // namespace cv_texture_cache_tests
