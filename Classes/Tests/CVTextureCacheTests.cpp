// The shell's CoreVideo texture cache on the main screen's Mesa context: wrapped
// pixel buffers, readable render targets and the logged refusals.
#include <gtest/gtest.h>

#include "Classes/CVTextureCache.h"
#include "Classes/DisplayManager.h"
#include "Classes/DisplaySurfaceGLES.h"
#include "Classes/OrreryAppController.h"
#include "Platform/OpenGLES/EAGLContext.h"
#include "Platform/UIKit/UIScreen.h"
#include "PlatformDependent/iPhonePlayer/OrreryInterface.h"

#include <GLES3/gl3.h>

#include <string>
#include <vector>

namespace cv_texture_cache_tests
{
class CVTextureCacheTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EAGLContextSetCreatableAPIs(EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES3));
        m_DataContext = EAGLContext::initWithAPI(kEAGLRenderingAPIOpenGLES3);
        ASSERT_NE(nullptr, m_DataContext);
        OrrerySetSelectedRenderingAPIForTests(apiOpenGLES3, m_DataContext);
        DisplayConnection* main = DisplayManager::Instance()->mainDisplay();
        ASSERT_NE(nullptr, main);
        m_MadeSurface = main->surface() == nullptr;
        main->initRendering();
        m_Context = static_cast<EAGLContext*>(OrreryGetMainScreenContextGLES());
        ASSERT_NE(nullptr, m_Context);
        ASSERT_EQ(m_Context, main->surfaceGLES()->context.get());
        ASSERT_TRUE(EAGLContext::setCurrentContext(main->surfaceGLES()->context));
    }
    void TearDown() override
    {
        EAGLContext::setCurrentContext(nullptr);
        // Later tests expect the main display as the shell left it.
        if (m_MadeSurface)
            DisplayManager::Instance()->registerScreen(UIScreen::mainScreen());
        OrrerySetSelectedRenderingAPIForTests(apiNone, nullptr);
        m_DataContext.reset();
        EAGLContextSetCreatableAPIs(0);
    }
    // The texture's pixels as RGBA rows, bottom row first.
    static std::vector<uint8_t> ReadTexture(GLuint name, int width, int height)
    {
        GLuint framebuffer = 0;
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
        std::vector<uint8_t> rgba(size_t(width) * height * 4);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        return rgba;
    }

    std::shared_ptr<EAGLContext> m_DataContext;
    EAGLContext* m_Context = nullptr;
    bool m_MadeSurface = false;
};

TEST_F(CVTextureCacheTest, AWrappedBufferIsAGLTextureOfItsBGRABytes)
{
    void* cache = CreateCVTextureCache();
    ASSERT_NE(nullptr, cache);
    CVPixelBufferRef buffer = CreatePixelBufferForCVTextureCache(3, 2);
    ASSERT_NE(nullptr, buffer);
    EXPECT_EQ(kCVPixelFormatType_32BGRA, buffer->pixelFormat);
    EXPECT_TRUE(buffer->openGLESCompatible);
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
    EXPECT_EQ(uintptr_t(name), GetTextureFromCVTextureCache(texture));
    const std::vector<uint8_t> rgba = ReadTexture(name, 3, 2);
    for (size_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ(30 + i, rgba[i * 4 + 0]) << i;
        EXPECT_EQ(20 + i, rgba[i * 4 + 1]) << i;
        EXPECT_EQ(10 + i, rgba[i * 4 + 2]) << i;
        EXPECT_EQ(40 + i, rgba[i * 4 + 3]) << i;
    }
    ReleaseCVTexture(texture);
    FlushCVTextureCache(cache);
    ReleaseCVTextureCache(cache);
}

TEST_F(CVTextureCacheTest, AReadableTargetHandsOutItsBufferWhichReadsBackWhatWasDrawn)
{
    void* cache = CreateCVTextureCache();
    ASSERT_NE(nullptr, cache);
    CVPixelBufferRef buffer;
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
    ASSERT_EQ(GLenum(GL_FRAMEBUFFER_COMPLETE), glCheckFramebufferStatus(GL_FRAMEBUFFER));
    glViewport(0, 0, 4, 2);
    glClearColor(1.0f, 0.0f, 0.2f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);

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
    const Case cases[] = {
        {"a size other than the buffer's", cache, buffer, 8, 4},
        {"no buffer", cache, nullptr, 8, 8},
        {"no cache", nullptr, buffer, 8, 8},
    };
    for (const Case& c : cases)
    {
        testing::internal::CaptureStdout();
        EXPECT_EQ(nullptr, CreateTextureFromCVTextureCache(c.cache, c.image, c.width, c.height)) << c.what;
        EXPECT_EQ("Error at CVOpenGLESTextureCacheCreateTextureFromImage: -6661\n",
                  testing::internal::GetCapturedStdout())
            << c.what;
    }
    ReleaseCVTextureCache(cache);

    // No Metal device exists here: a Metal cache cannot be made.
    OrrerySetSelectedRenderingAPIForTests(apiMetal, nullptr);
    testing::internal::CaptureStdout();
    EXPECT_EQ(nullptr, CreateCVTextureCache());
    EXPECT_EQ("Error at CVOpenGLESTextureCacheCreate: -6661\n", testing::internal::GetCapturedStdout());
}
} // namespace cv_texture_cache_tests
