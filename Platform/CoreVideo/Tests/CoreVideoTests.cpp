/*
 * Exercises the pixel buffers and the OpenGL ES texture cache on an ES 3 context. The fixture
 * gives each test its own current context and empty cache, a patterned source buffer and a way to
 * read a texture back. The tests follow pixels from buffer to texture, from a rendered texture
 * back to the buffer, and through requests that must be refused.
 */
#include <gtest/gtest.h>

#include "Platform/CoreVideo/CoreVideo.h"
#include "Platform/OpenGLES/EAGLContext.h"

#include <GLES3/gl3.h>

#include <vector>

namespace corevideo_tests
{
constexpr GLenum kGLBGRA = 0x80E1;

class CoreVideoTextureCacheTest : public testing::Test
{
protected:
    // The order counts: the API is made creatable before a context is asked for, and the context
    // is current before the cache is used. A failed assertion here skips the test body but not
    // TearDown, which then passes a null cache that the release accepts.
    void SetUp() override
    {
        EAGLContextSetCreatableAPIs(EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES3));
        m_Context = EAGLContext::initWithAPI(kEAGLRenderingAPIOpenGLES3);
        ASSERT_NE(nullptr, m_Context);
        ASSERT_TRUE(EAGLContext::setCurrentContext(m_Context));
        ASSERT_EQ(kCVReturnSuccess, CVOpenGLESTextureCacheCreate(nullptr, nullptr, m_Context.get(), nullptr, &m_Cache));
    }
    void TearDown() override
    {
        // The cache goes first, while its context is still current, because only then does it
        // delete its GL names.
        CVOpenGLESTextureCacheRelease(m_Cache);
        EAGLContext::setCurrentContext(nullptr);
        EAGLContextSetCreatableAPIs(0);
    }
    // Pixel i of a w × h buffer: B, G, R, A = i, 2i, 3i, 255 - i (bytes).
    static CVPixelBufferRef Pattern(uint32_t width, uint32_t height)
    {
        CVPixelBufferRef buffer;
        // EXPECT rather than ASSERT, since gtest's fatal assertions work only in functions
        // returning void.
        EXPECT_EQ(kCVReturnSuccess,
                  CVPixelBufferCreate(nullptr, width, height, kCVPixelFormatType_32BGRA, nullptr, &buffer));
        for (uint32_t i = 0; i < width * height; ++i)
        {
            // Each channel grows at its own rate, so swapped channels or shifted pixels show up.
            // Pixel 5 is 5, 10, 15, 250; values past 255 wrap, though 8 by 4 pixels reach only 93.
            buffer->bytes[i * 4 + 0] = uint8_t(i);
            buffer->bytes[i * 4 + 1] = uint8_t(2 * i);
            buffer->bytes[i * 4 + 2] = uint8_t(3 * i);
            buffer->bytes[i * 4 + 3] = uint8_t(255 - i);
        }
        return buffer;
    }
    // The texture's pixels as RGBA rows, through a framebuffer.
    static std::vector<uint8_t> ReadTexture(GLuint name, int width, int height)
    {
        GLuint framebuffer = 0;
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
        // Sized for tightly packed rows, which 4-byte pixels give under GL's default pack
        // alignment of 4.
        std::vector<uint8_t> rgba(size_t(width) * height * 4);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        return rgba;
    }

    std::shared_ptr<EAGLContext> m_Context;
    CVOpenGLESTextureCacheRef m_Cache = nullptr;
};

TEST_F(CoreVideoTextureCacheTest, APixelBufferBecomesATextureWithItsColours)
{
    CVPixelBufferRef buffer = Pattern(8, 4);
    CVOpenGLESTextureRef texture = nullptr;
    ASSERT_EQ(kCVReturnSuccess,
              CVOpenGLESTextureCacheCreateTextureFromImage(nullptr, m_Cache, buffer, nullptr, GL_TEXTURE_2D, GL_RGBA, 8,
                                                           4, kGLBGRA, GL_UNSIGNED_BYTE, 0, &texture));
    EXPECT_EQ(GLenum(GL_TEXTURE_2D), CVOpenGLESTextureGetTarget(texture));
    EXPECT_NE(0u, CVOpenGLESTextureGetName(texture));
    // Which path works depends on the driver, so any of the three is accepted; the colours must
    // come out the same in each.
    const int path = CVOpenGLESTextureGetUploadPath(texture);
    EXPECT_TRUE(path >= 0 && path <= 2) << path;
    const std::vector<uint8_t> rgba = ReadTexture(CVOpenGLESTextureGetName(texture), 8, 4);
    // The buffer's first row is also the first one read back, so index i names the same pixel on
    // both sides. Pixel 5, stored as B, G, R, A = 5, 10, 15, 250, must read 15, 10, 5, 250.
    for (uint32_t i = 0; i < 32; ++i)
    {
        ASSERT_EQ(uint8_t(3 * i), rgba[i * 4 + 0]) << i;
        ASSERT_EQ(uint8_t(2 * i), rgba[i * 4 + 1]) << i;
        ASSERT_EQ(uint8_t(i), rgba[i * 4 + 2]) << i;
        ASSERT_EQ(uint8_t(255 - i), rgba[i * 4 + 3]) << i;
    }
    // A released texture's name serves the next frame of that size after a flush.
    const GLuint name = CVOpenGLESTextureGetName(texture);
    // Both calls are needed: without the flush the old name would stay queued and the next texture
    // would get a new one.
    CVOpenGLESTextureRelease(texture);
    CVOpenGLESTextureCacheFlush(m_Cache, 0);
    CVPixelBufferRef next = Pattern(8, 4);
    // The pattern has 0 in this byte, the blue of pixel 0, so 77 proves that the reused texture
    // received the new frame. It must be set before wrapping, which is when the bytes are
    // uploaded.
    next->bytes[0] = 77;
    ASSERT_EQ(kCVReturnSuccess,
              CVOpenGLESTextureCacheCreateTextureFromImage(nullptr, m_Cache, next, nullptr, GL_TEXTURE_2D, GL_RGBA, 8,
                                                           4, kGLBGRA, GL_UNSIGNED_BYTE, 0, &texture));
    EXPECT_EQ(name, CVOpenGLESTextureGetName(texture));
    // Blue is byte 0 in the buffer but byte 2 in the RGBA read-back.
    EXPECT_EQ(77, ReadTexture(name, 8, 4)[2]);
    CVOpenGLESTextureRelease(texture);
}

TEST_F(CoreVideoTextureCacheTest, ARenderTargetReadsBackWhenLocked)
{
    CVPixelBufferRef target;
    // A new buffer is all zeros, so the non-zero bytes checked below can only have come from the
    // texture.
    ASSERT_EQ(kCVReturnSuccess, CVPixelBufferCreate(nullptr, 4, 4, kCVPixelFormatType_32BGRA, nullptr, &target));
    CVOpenGLESTextureRef texture = nullptr;
    ASSERT_EQ(kCVReturnSuccess,
              CVOpenGLESTextureCacheCreateTextureFromImage(nullptr, m_Cache, target, nullptr, GL_TEXTURE_2D, GL_RGBA, 4,
                                                           4, kGLBGRA, GL_UNSIGNED_BYTE, 0, &texture));
    // Render into it: a clear to (R, G, B, A) = (1, 0.5, 0, 1).
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, CVOpenGLESTextureGetName(texture), 0);
    glClearColor(1.0f, 0.5f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    // The lock does the copying and needs the context current, as the fixture leaves it.
    ASSERT_EQ(kCVReturnSuccess, CVPixelBufferLockBaseAddress(target, 0));
    const uint8_t* bgra = static_cast<const uint8_t*>(CVPixelBufferGetBaseAddress(target));
    EXPECT_EQ(0, bgra[0]);
    // Half of 255 is 127.5, which a driver may store as 127 or 128, hence the tolerance of 1.
    EXPECT_NEAR(128, bgra[1], 1);
    EXPECT_EQ(255, bgra[2]);
    EXPECT_EQ(255, bgra[3]);
    EXPECT_EQ(kCVReturnSuccess, CVPixelBufferUnlockBaseAddress(target, 0));
    CVOpenGLESTextureRelease(texture);
}

TEST_F(CoreVideoTextureCacheTest, RequestsThatDoNotMatchTheBufferAreRefused)
{
    CVPixelBufferRef buffer = Pattern(8, 4);
    CVPixelBufferRef incompatible = Pattern(8, 4);
    // Pattern passes no attributes, which makes a buffer suit both APIs, so the flag is cleared by
    // hand.
    incompatible->openGLESCompatible = false;
    CVOpenGLESTextureRef texture = nullptr;
    // Each row departs from a valid 8 by 4 request in one respect, so a refusal can be pinned on
    // that one. The last row passes the argument checks and must fail with the more specific code.
    const struct
    {
        const char* name;
        CVPixelBufferRef image;
        int width;
        unsigned int format;
        size_t plane;
        int expected;
    } cases[] = {
        {"another width", buffer, 16, kGLBGRA, 0, kCVReturnInvalidArgument},
        {"RGBA source format", buffer, 8, GL_RGBA, 0, kCVReturnInvalidArgument},
        {"a second plane", buffer, 8, kGLBGRA, 1, kCVReturnInvalidArgument},
        {"no image", nullptr, 8, kGLBGRA, 0, kCVReturnInvalidArgument},
        {"not GL compatible", incompatible, 8, kGLBGRA, 0, kCVReturnPixelBufferNotOpenGLCompatible},
    };
    for (const auto& c : cases)
    {
        // The row's name is printed on failure, and EXPECT lets the remaining rows run.
        EXPECT_EQ(c.expected, CVOpenGLESTextureCacheCreateTextureFromImage(nullptr, m_Cache, c.image, nullptr,
                                                                           GL_TEXTURE_2D, GL_RGBA, c.width, 4, c.format,
                                                                           GL_UNSIGNED_BYTE, c.plane, &texture))
            << c.name;
    }
    CVPixelBufferRef none;
    // Creation refuses an empty size, then a pixel format other than 32BGRA; a cache without a
    // context is refused last.
    EXPECT_EQ(kCVReturnInvalidArgument, CVPixelBufferCreate(nullptr, 0, 4, kCVPixelFormatType_32BGRA, nullptr, &none));
    EXPECT_EQ(kCVReturnInvalidArgument, CVPixelBufferCreate(nullptr, 4, 4, 0x52474241u, nullptr, &none));
    CVOpenGLESTextureCacheRef cache = nullptr;
    EXPECT_EQ(kCVReturnInvalidArgument, CVOpenGLESTextureCacheCreate(nullptr, nullptr, nullptr, nullptr, &cache));
}
} // namespace corevideo_tests
