/*
 * Runs the OpenGL ES device on a live driver and checks what comes back: pixels, log lines,
 * capability flags and recorded calls. In the device tests SetUp starts a context and makes the
 * device the real one, the body draws through the device or straight through its GL function
 * table, and TearDown takes it down again, so the next test starts with a new device. The error
 * tests put their own glGetError into a bare table and need no context. The creation tests check
 * how a level is chosen and how start-up fails. The stereo tests use a device subclass that
 * records matrix uploads, so their order and values can be compared.
 */
#include <gtest/gtest.h>

#include "Platform/OpenGLES/EAGLContext.h"
#include "Runtime/GfxDevice/opengles/ContextGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/PresenterGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <thread>
#include <vector>

namespace gles_device_tests
{
// Width and height differ, so swapping them somewhere in the device shows up in the readback and
// present tests.
constexpr int kWidth = 64;
constexpr int kHeight = 32;

// Takes the start-up steps itself because these tests read pixels back: GLESDeviceFixture passes a
// size of 0 x 0 and so creates no default surface.
class GLESDeviceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        BeginMesaGLESTest(EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES2) |
                          EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES3));
        m_Device = std::make_unique<GfxDeviceGLES>();
        // A fatal failure here makes gtest skip the test body but still run TearDown, so
        // EndMesaGLESTest has to cope with a device whose Init failed.
        ASSERT_TRUE(StartMesaGLESDevice(*m_Device, kWidth, kHeight));
        // DrawQuad sets no viewport of its own, so the raw GL draws rely on this one covering the
        // whole surface.
        m_Device->SetViewport(RectT<int>(0, 0, kWidth, kHeight));
    }
    void TearDown() override { EndMesaGLESTest(m_Device); }
    ApiGLES& gl() { return m_Device->GetApi(); }
    // y counts from the bottom row. A failed readback is recorded as a test failure but does not
    // end the test.
    std::array<uint8_t, 4> Pixel(int x, int y) { return ScreenPixelGLES(*m_Device, x, y); }
    // Compiles and links a program that the caller must delete. Compile and link errors are
    // recorded without stopping, so the caller gets a program name even after a failure.
    GLuint Program(const char* vertex, const char* fragment)
    {
        GLuint program = gl().glCreateProgram();
        for (const auto& [type, source] : {std::pair<GLenum, const char*>{GL_VERTEX_SHADER, vertex},
                                           std::pair<GLenum, const char*>{GL_FRAGMENT_SHADER, fragment}})
        {
            GLuint shader = gl().glCreateShader(type);
            gl().glShaderSource(shader, 1, &source, nullptr);
            gl().glCompileShader(shader);
            GLint ok = 0;
            gl().glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
            EXPECT_EQ(ok, GL_TRUE);
            gl().glAttachShader(program, shader);
            // The shader is still attached, so GL only marks it for deletion here and frees it
            // together with the program.
            gl().glDeleteShader(shader);
        }
        // An attribute location takes effect at the next link, so this must come before
        // glLinkProgram. DrawQuad feeds its positions to location 0 and depends on the name "pos".
        gl().glBindAttribLocation(program, 0, "pos");
        gl().glLinkProgram(program);
        GLint linked = 0;
        gl().glGetProgramiv(program, GL_LINK_STATUS, &linked);
        EXPECT_EQ(linked, GL_TRUE);
        return program;
    }
    // Draws `count` xy pairs given in clip space: 3 as a single triangle, any other count as a
    // strip. Four vertices make a buffer of 4 * 2 * 4 = 32 bytes. The buffer and vertex array live
    // for this one draw.
    void DrawQuad(const float* vertices, int count)
    {
        GLuint vao = 0, vbo = 0;
        gl().glGenVertexArrays(1, &vao);
        gl().glBindVertexArray(vao);
        gl().glGenBuffers(1, &vbo);
        gl().glBindBuffer(GL_ARRAY_BUFFER, vbo);
        gl().glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(count * 2 * sizeof(float)), vertices, GL_STATIC_DRAW);
        // With a buffer bound to GL_ARRAY_BUFFER the null pointer means offset 0 into it, and
        // stride 0 means tightly packed pairs. The buffer must therefore be bound before this
        // call.
        gl().glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        gl().glEnableVertexAttribArray(0);
        gl().glDrawArrays(count == 3 ? GL_TRIANGLES : GL_TRIANGLE_STRIP, 0, count);
        // Deleting the bound buffer also sets the GL_ARRAY_BUFFER binding back to 0, so no
        // separate unbind is needed.
        gl().glDeleteBuffers(1, &vbo);
        gl().glBindVertexArray(0);
        gl().glDeleteVertexArrays(1, &vao);
    }

    std::unique_ptr<GfxDeviceGLES> m_Device;
};

TEST_F(GLESDeviceTest, DetectsTheDriverAndItsLevel)
{
    const DriverCapsGLES& caps = gl().GetCaps();
    // llvmpipe is Mesa's software rasterizer. If another driver were picked up, this check would
    // say so before anyone puzzled over differing pixels.
    EXPECT_NE(caps.renderer.find("llvmpipe"), std::string::npos) << caps.renderer;
    EXPECT_EQ(caps.isES, true);
    EXPECT_EQ(caps.majorVersion, 3);
    EXPECT_EQ(m_Device->GetLevel(), kGfxLevelES31AEP);
    EXPECT_EQ(m_Device->GetRenderer(), kGfxRendererOpenGLES3x);
    EXPECT_GE(caps.maxTextureSize, 2048);
    EXPECT_GT(caps.maxSamples, 1);
    EXPECT_TRUE(caps.hasVertexArrayObject);
    EXPECT_TRUE(caps.hasBlitFramebuffer);
    EXPECT_TRUE(caps.hasCompute);
    // Detection goes by the names drivers report, also for names known misspelt.
    EXPECT_TRUE(caps.HasExtension("GL_EXT_color_buffer_float"));
    // The two spellings are compared with each other, not with true, so the check holds whether or
    // not the driver lists the extension.
    EXPECT_EQ(caps.HasExtension("GL_EXT_float_blend"), caps.HasExtension("GL_EXT_blend_float"));
    EXPECT_EQ(caps.HasExtension("GL_OES_mapbuffer"), caps.HasExtension("GL_OES_map_buffer"));
    EXPECT_FALSE(caps.HasExtension("GL_NOT_an_extension"));
}

TEST_F(GLESDeviceTest, LowerLevelsLoadOnlyTheirEntryPoints)
{
    // A second function table, separate from the device's own, loaded on the context that SetUp
    // made current. The level asked for must come back unchanged although the driver could give a
    // higher one.
    ApiGLES api;
    GfxDeviceLevelGL level = kGfxLevelES2;
    ASSERT_TRUE(api.Init(level));
    EXPECT_EQ(level, kGfxLevelES2);
    // Entries of higher levels stay empty and their features are switched off, unless an
    // extension the driver lists brings them (llvmpipe has no GL_NV_framebuffer_blit).
    EXPECT_EQ(api.glBlitFramebuffer, nullptr);
    EXPECT_EQ(api.glDispatchCompute, nullptr);
    EXPECT_NE(api.glBindVertexArray, nullptr) << "GL_OES_vertex_array_object";
    EXPECT_NE(api.glMapBufferRange, nullptr) << "GL_EXT_map_buffer_range";
    EXPECT_FALSE(api.GetCaps().hasBlitFramebuffer);
    EXPECT_FALSE(api.GetCaps().hasMultisampleRenderbuffer);
    EXPECT_EQ(api.GetCaps().maxSamples, 1);
    // glBindVertexArray is loaded through the extension, yet the capability stays off at this
    // level. Code must ask the capability flag, because a non-null pointer does not mean the
    // feature is enabled.
    EXPECT_FALSE(api.GetCaps().hasVertexArrayObject);
    EXPECT_FALSE(api.GetCaps().hasCompute);
    EXPECT_FALSE(api.GetCaps().extensions.empty());
}

TEST_F(GLESDeviceTest, AnEntryPointCalledFromAThreadThatDoesNotOwnTheDeviceAsserts)
{
    const char kFired[] = "GfxDevice entry point Clear called on a thread that does not own the device";
    LogCapture log;
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    EXPECT_EQ(0u, log.Count());
    // The other thread has no current context: its GL calls reach nothing.
    std::thread([this] { m_Device->Clear(kGfxClearColor, ColorRGBAf(1, 0, 0, 1), 1.0f, 0); }).join();
    // The check logs an assert and execution goes on, so the test can count messages. This has to
    // be a fatal ASSERT because the next line reads entry 0 of the log.
    ASSERT_EQ(1u, log.Count());
    EXPECT_EQ(kLogTypeAssert, log.Get()[0].type);
    EXPECT_TRUE(log.Contains(kFired));

    // Handed over, the device belongs to the other thread, and the creator is the stranger.
    log.Clear();
    // The new owner registers itself with its own pthread_self(). The join ends its work before
    // this thread touches the device or the log again.
    std::thread(
        [this]
        {
            m_Device->SetOwningThread(pthread_self());
            m_Device->Clear(kGfxClearColor, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
        })
        .join();
    EXPECT_EQ(0u, log.Count());
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    EXPECT_EQ(1u, log.CountContaining(kFired));
    // Ownership comes back to this thread before TearDown destroys the device from here.
    m_Device->SetOwningThread(pthread_self());
}

TEST_F(GLESDeviceTest, ClearIsReadBackExactly)
{
    struct Case
    {
        ColorRGBAf color;
        std::array<uint8_t, 4> expected;
    };
    // Channels are stored as value * 255 rounded to nearest: 0.5 gives 127.5 and so 128, 0.25
    // gives 63.75 and so 64, 0.75 gives 191.25 and so 191. Exact comparison is possible because a
    // clear involves no blending or interpolation.
    const Case cases[] = {
        {ColorRGBAf(1, 0, 0, 1), {255, 0, 0, 255}},
        {ColorRGBAf(0, 0.5f, 1, 0), {0, 128, 255, 0}},
        {ColorRGBAf(0.25f, 0.75f, 0, 1), {64, 191, 0, 255}},
    };
    for (const Case& c : cases)
    {
        m_Device->Clear(kGfxClearAll, c.color, 1.0f, 0);
        std::vector<uint8_t> pixels(kWidth * kHeight * 4);
        ASSERT_TRUE(m_Device->CaptureScreenshot(0, 0, kWidth, kHeight, pixels.data()));
        // Compares each of the 64 * 32 = 2048 pixels, so a clear that misses an edge or a row is
        // caught as well as a wrong colour.
        for (int i = 0; i < kWidth * kHeight; ++i)
            ASSERT_EQ(0, std::memcmp(&pixels[i * 4], c.expected.data(), 4)) << "pixel " << i;
    }
}

TEST_F(GLESDeviceTest, ScissoredClearTouchesOnlyTheRectangle)
{
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    // The rectangle is x, y, width, height, so it covers columns 8 to 11 and rows 4 to 7. The
    // pixels read below are one inside, (12, 5) just past the right edge and (7, 4) just before
    // the left edge.
    m_Device->SetScissorRect(RectT<int>(8, 4, 4, 4));
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
    m_Device->DisableScissor();
    EXPECT_EQ(Pixel(9, 5), (std::array<uint8_t, 4>{0, 255, 0, 255}));
    EXPECT_EQ(Pixel(12, 5), (std::array<uint8_t, 4>{0, 0, 255, 255}));
    EXPECT_EQ(Pixel(7, 4), (std::array<uint8_t, 4>{0, 0, 255, 255}));
}

// A readback that overlaps the surface partly succeeds and writes just the overlapping pixels at
// their proper place in the destination. One with no overlap fails and writes nothing.
TEST_F(GLESDeviceTest, ReadbackIsClippedToTheSurface)
{
    m_Device->Clear(kGfxClearColor, ColorRGBAf(1, 1, 1, 1), 1.0f, 0);
    constexpr int kW = 6, kH = 4;
    const uint8_t kSentinel = 7;
    struct Case
    {
        int left, bottom;
        bool ok;
        int insideX0, insideY0, insideX1, insideY1; // destination pixels that come from the surface
    };
    // For a 6 x 4 readback at (-2, -1), surface pixel (0, 0) lands at destination (2, 1), so
    // columns 2 to 5 and rows 1 to 3 are filled. At (61, 30) three columns and two rows remain. At
    // left = -6 the rectangle ends exactly at the surface edge and counts as outside.
    const Case cases[] = {
        {-2, -1, true, 2, 1, 6, 4},                  // lower left corner
        {kWidth - 3, kHeight - 2, true, 0, 0, 3, 2}, // upper right corner
        {10, 10, true, 0, 0, 6, 4},                  // fully inside
        {kWidth, 0, false, 0, 0, 0, 0},              // fully outside
        {-kW, 0, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        // The surface is cleared to white, so a red byte of 255 came from the surface and a 7
        // means the destination was left alone.
        std::vector<uint8_t> pixels(kW * kH * 4, kSentinel);
        EXPECT_EQ(m_Device->CaptureScreenshot(c.left, c.bottom, kW, kH, pixels.data()), c.ok) << c.left;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
            {
                const bool inside = x >= c.insideX0 && x < c.insideX1 && y >= c.insideY0 && y < c.insideY1;
                ASSERT_EQ(pixels[(y * kW + x) * 4], inside ? 255 : kSentinel) << c.left << " " << x << "," << y;
            }
    }
    std::array<uint8_t, 4> unused{};
    // An empty rectangle and a null destination are refused with false.
    EXPECT_FALSE(m_Device->CaptureScreenshot(0, 0, 0, 1, unused.data()));
    EXPECT_FALSE(m_Device->CaptureScreenshot(0, 0, 1, 1, nullptr));
}

TEST_F(GLESDeviceTest, TriangleWithUniformColour)
{
    m_Device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    const GLuint program =
        Program("#version 300 es\nin vec2 pos;\nvoid main() { gl_Position = vec4(pos, 0.0, 1.0); }\n",
                "#version 300 es\nprecision mediump float;\nuniform vec4 u_Color;\n"
                "out vec4 o_Color;\nvoid main() { o_Color = u_Color; }\n");
    // glUniform4fv writes to the program in use, so this has to come before the colour is set.
    gl().glUseProgram(program);
    const float color[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    gl().glUniform4fv(gl().glGetUniformLocation(program, "u_Color"), 1, color);
    // Lower left half of the surface.
    const float triangle[] = {-1, -1, 1, -1, -1, 1};
    // The long edge runs from the lower right to the upper left corner, so pixel (2, 2) is covered
    // and (62, 30) keeps the black of the clear. The colour's 0.5 reads back as 128.
    DrawQuad(triangle, 3);
    gl().glUseProgram(0);
    gl().glDeleteProgram(program);
    EXPECT_TRUE(CheckErrorGLES(&gl(), "triangle", __FILE__, __LINE__));
    EXPECT_EQ(Pixel(2, 2), (std::array<uint8_t, 4>{255, 128, 0, 255}));
    EXPECT_EQ(Pixel(kWidth - 2, kHeight - 2), (std::array<uint8_t, 4>{0, 0, 0, 255}));
}

TEST_F(GLESDeviceTest, TexturedQuadSamplesTwoByTwoWithPointFiltering)
{
    // GL takes the first row of texels as the bottom one: red and green lie below, blue and white
    // above.
    const uint8_t texels[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    GLuint texture = 0;
    gl().glGenTextures(1, &texture);
    gl().glActiveTexture(GL_TEXTURE0);
    gl().glBindTexture(GL_TEXTURE_2D, texture);
    gl().glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    // The default minifying filter expects mipmaps. With only level 0 uploaded the texture would
    // be incomplete and would not sample its texels, so the filter must be set.
    gl().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    const GLuint program =
        Program("#version 300 es\nin vec2 pos;\nout vec2 uv;\n"
                "void main() { uv = pos * 0.5 + 0.5; gl_Position = vec4(pos, 0.0, 1.0); }\n",
                "#version 300 es\nprecision mediump float;\nuniform sampler2D u_Tex;\nin vec2 uv;\nout vec4 o_Color;\n"
                "void main() { o_Color = texture(u_Tex, uv); }\n");
    gl().glUseProgram(program);
    // A sampler uniform holds the texture unit number, not the texture name. The 0 matches the
    // GL_TEXTURE0 made active before the bind.
    gl().glUniform1i(gl().glGetUniformLocation(program, "u_Tex"), 0);
    const float quad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    DrawQuad(quad, 4);
    gl().glUseProgram(0);
    gl().glDeleteProgram(program);
    gl().glDeleteTextures(1, &texture);
    EXPECT_EQ(Pixel(1, 1), (std::array<uint8_t, 4>{255, 0, 0, 255}));
    EXPECT_EQ(Pixel(kWidth - 2, 1), (std::array<uint8_t, 4>{0, 255, 0, 255}));
    EXPECT_EQ(Pixel(1, kHeight - 2), (std::array<uint8_t, 4>{0, 0, 255, 255}));
    EXPECT_EQ(Pixel(kWidth - 2, kHeight - 2), (std::array<uint8_t, 4>{255, 255, 255, 255}));
    // Point filtering: no blend right at the texel border.
    EXPECT_EQ(Pixel(kWidth / 2 - 1, 1), (std::array<uint8_t, 4>{255, 0, 0, 255}));
    // Pixel centres fall on either side of the border at u = 0.5: column 31 samples 31.5 / 64 =
    // 0.492 and gets red, column 32 samples 32.5 / 64 = 0.508 and gets green. Linear filtering
    // would mix the two.
    EXPECT_EQ(Pixel(kWidth / 2, 1), (std::array<uint8_t, 4>{0, 255, 0, 255}));
}

TEST_F(GLESDeviceTest, MultisampledOffscreenIsResolvedAndReadBack)
{
    ASSERT_TRUE(gl().GetCaps().hasMultisampleRenderbuffer);
    // The device's target is bound once; the framebuffers bound behind its back below are not seen.
    m_Device->Prepare();
    GLuint msaaColor = 0, msaaFbo = 0;
    gl().glGenRenderbuffers(1, &msaaColor);
    gl().glBindRenderbuffer(GL_RENDERBUFFER, msaaColor);
    gl().glRenderbufferStorageMultisample(GL_RENDERBUFFER, 4, GL_RGBA8, 16, 16);
    gl().glGenFramebuffers(1, &msaaFbo);
    gl().glBindFramebuffer(GL_FRAMEBUFFER, msaaFbo);
    gl().glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msaaColor);
    ASSERT_EQ(gl().glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    // The offscreen buffer is 16 x 16, smaller than the surface in both directions, so the
    // viewport has to follow it and is put back before the surface is cleared.
    m_Device->SetViewport(RectT<int>(0, 0, 16, 16));
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 1, 1, 1), 1.0f, 0);
    // Resolve into the surface's lower left corner.
    m_Device->SetViewport(RectT<int>(0, 0, kWidth, kHeight));
    // Rebinds the draw side alone. The read side stays on the multisampled framebuffer, so the
    // black clear leaves its cyan intact and the blit can still read it.
    gl().glBindFramebuffer(GL_DRAW_FRAMEBUFFER, ContextGLES::GetDefaultFramebuffer());
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    // Resolving from a multisampled source needs identical source and destination rectangles, so
    // this copy can neither scale nor shift.
    gl().glBlitFramebuffer(0, 0, 16, 16, 0, 0, 16, 16, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // Binds the surface for reading and drawing again. Without this the pixel reads below would
    // not be looking at the surface.
    gl().glBindFramebuffer(GL_FRAMEBUFFER, ContextGLES::GetDefaultFramebuffer());
    gl().glDeleteFramebuffers(1, &msaaFbo);
    gl().glDeleteRenderbuffers(1, &msaaColor);
    EXPECT_TRUE(CheckErrorGLES(&gl(), "resolve", __FILE__, __LINE__));
    // (15, 15) is the last pixel inside the resolved 16 x 16 area and (16, 16) the first one
    // diagonally outside it.
    EXPECT_EQ(Pixel(15, 15), (std::array<uint8_t, 4>{0, 255, 255, 255}));
    EXPECT_EQ(Pixel(16, 16), (std::array<uint8_t, 4>{0, 0, 0, 255}));
}

namespace
{
// Plays the part of GL's pending errors. The function table holds a plain function pointer with no
// user data, so the queue has to live outside the function.
std::deque<GLenum> s_FakeErrors;
// Hands out the queued errors in order, each once, then GL_NO_ERROR, which tells a caller looping
// over the errors that there are no more.
GLenum GL_APIENTRY FakeGetError()
{
    if (s_FakeErrors.empty())
        return GL_NO_ERROR;
    const GLenum error = s_FakeErrors.front();
    s_FakeErrors.pop_front();
    return error;
}
} // namespace

TEST(GLESErrorTest, ErrorsAreNamedAndReportsAreCapped)
{
    // This table is never initialised: glGetError is the one entry set, which is why the test runs
    // without a context.
    ApiGLES api;
    api.glGetError = FakeGetError;
    {
        LogCapture log;
        EXPECT_TRUE(CheckErrorGLES(&api, "prefix", __FILE__, __LINE__));
        EXPECT_EQ(log.Count(), 0u);
    }
    {
        LogCapture log;
        // A single call must drain and report all three. 0x9999 has no name in the table and gets
        // the fallback text.
        s_FakeErrors = {GL_INVALID_ENUM, GL_OUT_OF_MEMORY, 0x9999};
        EXPECT_FALSE(CheckErrorGLES(&api, "prefix", __FILE__, __LINE__));
        EXPECT_TRUE(log.Contains("prefix: GL_INVALID_ENUM: enum argument out of range"));
        EXPECT_TRUE(log.Contains("prefix: GL_OUT_OF_MEMORY: Not enough memory left to execute command"));
        EXPECT_TRUE(log.Contains("prefix: Unknown error"));
    }
    {
        LogCapture log;
        // Of the twelve errors eleven are read and logged. The eleventh takes the count past 10,
        // the closing message is logged and reading stops. The cap keeps a context that returns
        // errors without end from hanging the caller.
        s_FakeErrors.assign(12, GL_INVALID_VALUE);
        EXPECT_FALSE(CheckErrorGLES(&api, nullptr, __FILE__, __LINE__));
        EXPECT_EQ(log.CountContaining("GL_INVALID_VALUE: Numeric argument out of range"), 11u);
        EXPECT_TRUE(log.Contains("GLES: error count exceeds 10, stop reporting errors"));
        EXPECT_EQ(s_FakeErrors.size(), 1u); // the twelfth stays pending
    }
    // The queue outlives the test, so the error left over from the cap has to be removed here.
    s_FakeErrors.clear();
    ApiGLES empty;
    // A table without a loaded glGetError reports no errors, so the check may be called before the
    // API is initialised.
    EXPECT_TRUE(CheckErrorGLES(&empty, "x", __FILE__, __LINE__));
}

TEST(GLESErrorTest, ErrorNamesAndLevelNames)
{
    EXPECT_STREQ(GetGLErrorString(GL_INVALID_FRAMEBUFFER_OPERATION),
                 "GL_INVALID_FRAMEBUFFER_OPERATION: Framebuffer is not complete or incompatible with command");
    EXPECT_STREQ(GetGLErrorString(GL_STACK_OVERFLOW), "GL_STACK_OVERFLOW_KHR: OpenGL stack overflow");
    EXPECT_STREQ(GetGfxDeviceLevelString(kGfxLevelUninitialized), " <OpenGL>");
    EXPECT_STREQ(GetGfxDeviceLevelString(kGfxLevelUninitialized, true), " <OpenGL>");
    EXPECT_STREQ(GetGfxDeviceLevelString(kGfxLevelES3), " <OpenGL ES 3.0>");
    EXPECT_STREQ(GetGfxDeviceLevelString(kGfxLevelES3, true), " <OpenGL ES 3.0 (no extensions)>");
    EXPECT_STREQ(GetGfxDeviceLevelString(kGfxLevelES31AEP), " <OpenGL ES 3.1 AEP>");
    EXPECT_STREQ(GetGfxDeviceLevelString(kGfxLevelCore45), " <OpenGL 4.5>");
    // A level value without a text of its own gets the same generic text as the uninitialised
    // level. The texts begin with a space.
    EXPECT_STREQ(GetGfxDeviceLevelString(GfxDeviceLevelGL(40)), " <OpenGL>");
}

TEST(GLESCreationTest, LevelFollowsRendererAndSelection)
{
    struct Case
    {
        GfxDeviceRenderer renderer;
        int selection;
        GfxDeviceLevelGL level;
    };
    // For the ES 3.x renderer the selection picks the level: 2 lowers it to ES 2, 3 to ES 3, while
    // 5 and 6 both give ES 3.1 AEP. A renderer that is not OpenGL yields the uninitialised level.
    const Case cases[] = {
        {kGfxRendererOpenGLES20, 0, kGfxLevelES2},      {kGfxRendererOpenGLES3x, 3, kGfxLevelES3},
        {kGfxRendererOpenGLES3x, 2, kGfxLevelES2},      {kGfxRendererOpenGLES3x, 6, kGfxLevelES31AEP},
        {kGfxRendererOpenGLES3x, 5, kGfxLevelES31AEP},  {kGfxRendererOpenGLCore, 0, kGfxLevelCore45},
        {kGfxRendererMetal, 0, kGfxLevelUninitialized},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GLESDeviceLevelForRenderer(c.renderer, c.selection), c.level) << c.renderer << " " << c.selection;
}

TEST(GLESCreationTest, TheContextVersionLowersOnlyWhatItCannotGive)
{
    struct Case
    {
        GfxDeviceLevelGL requested;
        int major, minor;
        GfxDeviceLevelGL level;
    };
    // The result is never above the request in these rows: ES 2 asked of a 3.2 context stays ES 2,
    // and core 4.5 on 4.6 stays 4.5. A context below the request pulls it down, as ES 3.1 AEP on
    // 3.0 becomes ES 3.
    const Case cases[] = {
        {kGfxLevelES31AEP, 2, 0, kGfxLevelES2},       {kGfxLevelES31AEP, 3, 0, kGfxLevelES3},
        {kGfxLevelES31AEP, 3, 1, kGfxLevelES31AEP}, // an OpenGL ES 3.1 driver keeps a requested 4
        {kGfxLevelES31, 3, 2, kGfxLevelES31},         {kGfxLevelES2, 3, 2, kGfxLevelES2},
        {kGfxLevelCore45, 4, 1, GfxDeviceLevelGL(8)}, {kGfxLevelCore45, 3, 2, kGfxLevelCore32},
        {kGfxLevelCore45, 3, 3, GfxDeviceLevelGL(6)}, {kGfxLevelCore45, 4, 6, kGfxLevelCore45},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FinalDeviceLevelGLES(c.requested, c.major, c.minor), c.level)
            << c.requested << " on " << c.major << "." << c.minor;
}

TEST(GLESCreationTest, InitFailsWhenNoContextCanBeMade)
{
    // Set here explicitly so that the failure does not depend on which test ran before.
    EAGLContextSetCreatableAPIs(0);
    LogCapture log;
    GfxDeviceGLES device;
    EXPECT_FALSE(device.Init(kGfxLevelES3));
    EXPECT_TRUE(log.Contains("failed to create and make current the OpenGL ES context"));
    // A creation that fails is reported as null, so callers have to test the pointer before using
    // it.
    EXPECT_EQ(CreateGLESGfxDevice(kGfxRendererOpenGLES20), nullptr);
    EXPECT_EQ(CreateGLESGfxDevice(kGfxRendererMetal), nullptr);
}

TEST(GLESCreationTest, WithoutGLTheWrapperFails)
{
    // No context is current on this thread: GL_VERSION reads as null.
    EAGLContext::setCurrentContext(nullptr);
    LogCapture log;
    ApiGLES api;
    GfxDeviceLevelGL level = kGfxLevelES3;
    // Init must report the failure through its result and the log, since without a version string
    // no level can be settled.
    EXPECT_FALSE(api.Init(level));
    EXPECT_TRUE(log.Contains("failed to read GL_VERSION"));
}

namespace
{
// Filled in by RecordPresent. The starting zeros let the test tell "not called" from "called
// once".
struct PresentRecord
{
    int frames = 0;
    int width = 0, height = 0;
    std::array<uint8_t, 4> topLeft{};
};
// `user` must be the PresentRecord given at registration, since the cast cannot check it. The
// first four bytes are copied out during the call, so the record does not rely on the pixel memory
// afterwards.
void RecordPresent(void* user, const uint8_t* rgba, int width, int height)
{
    PresentRecord& record = *static_cast<PresentRecord*>(user);
    ++record.frames;
    record.width = width;
    record.height = height;
    std::memcpy(record.topLeft.data(), rgba, 4);
}
// Counts calls and shows nothing, so the test can see that one device present reaches the
// presenter exactly once.
class CountingPresenter final : public PresenterGLES
{
public:
    void PresentFrame(const OrreryFrameStats*) override { ++presents; }
    int presents = 0;
};
} // namespace

TEST_F(GLESDeviceTest, PresentHandsTheSurfaceToTheObserverTopRowFirst)
{
    PresentRecord record;
    // The observer is registered with the address of a local record, so it has to be removed
    // before this test returns.
    EAGLSetPresentObserver(RecordPresent, &record);
    CountingPresenter presenter;
    m_Device->SetPresenter(&presenter);
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    // Row 31 is the top one in GL's bottom-up order. The magenta pixel must arrive first in the
    // observer's memory; if the rows were not flipped, the first pixel would be black.
    m_Device->SetScissorRect(RectT<int>(0, kHeight - 1, 1, 1)); // GL's top row, bottom-up
    m_Device->Clear(kGfxClearColor, ColorRGBAf(1, 0, 1, 1), 1.0f, 0);
    m_Device->DisableScissor();
    m_Device->PresentFrame();
    EAGLSetPresentObserver(nullptr, nullptr);
    // The presenter is a local that is destroyed before TearDown runs, so the device must let go
    // of it here.
    m_Device->SetPresenter(nullptr);
    EXPECT_EQ(record.frames, 1);
    EXPECT_EQ(presenter.presents, 1);
    EXPECT_EQ(record.width, kWidth);
    EXPECT_EQ(record.height, kHeight);
    EXPECT_EQ(record.topLeft, (std::array<uint8_t, 4>{255, 0, 255, 255}));
}

TEST_F(GLESDeviceTest, EntryPointsAssertThatTheCallerOwnsTheDevice)
{
    const char kFired[] = "DrawNullGeometry called on a thread that does not own the device";
    LogCapture log;
    // No vertices: the call ends after its check, without touching the context.
    const auto draw = [this] { m_Device->DrawNullGeometry(kPrimitiveTriangles, 0, 1); };
    // The expected count of messages runs 0 for the owner, 1 for a stranger, still 1 once that
    // other thread has taken ownership, 2 when this thread calls without it, and still 2 after it
    // is taken back.
    draw();
    EXPECT_EQ(0u, log.CountContaining(kFired));
    std::thread(draw).join();
    EXPECT_EQ(1u, log.CountContaining(kFired));

    // Handing the real device to another thread moves the ownership with it.
    std::thread(
        [&]
        {
            // Ownership is moved through the real-device function here, not through the device
            // itself. It reaches this device because SetUp registered it with SetRealGfxDevice.
            SetRealGfxDeviceThreadID(pthread_self());
            draw();
        })
        .join();
    EXPECT_EQ(1u, log.CountContaining(kFired));
    draw();
    EXPECT_EQ(2u, log.CountContaining(kFired));
    // Takes ownership back, both for the last check and for TearDown, which destroys the device on
    // this thread.
    SetRealGfxDeviceThreadID(pthread_self());
    draw();
    EXPECT_EQ(2u, log.CountContaining(kFired));
}

TEST_F(GLESDeviceTest, SurfaceSizesAreChecked)
{
    LogCapture log;
    // One above the driver's own limit, so the size is too large on whatever driver runs the test.
    const int huge = gl().GetCaps().maxRenderbufferSize + 1;
    EXPECT_FALSE(ContextGLES::ResizeDefaultSurface(huge, 4));
    EXPECT_FALSE(ContextGLES::ResizeDefaultSurface(0, 4));
    EXPECT_FALSE(ContextGLES::ResizeDefaultSurface(4, -1));
    EXPECT_TRUE(log.Contains("could not create a"));
    // The previous surface is kept.
    EXPECT_EQ(ContextGLES::GetDefaultSurfaceWidth(), kWidth);
    // Clearing and reading the far corner (63, 31) shows that the old surface is still usable at
    // its full size, beyond its recorded width being unchanged.
    m_Device->Clear(kGfxClearColor, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
    EXPECT_EQ(Pixel(kWidth - 1, kHeight - 1), (std::array<uint8_t, 4>{255, 0, 0, 255}));
}
} // namespace gles_device_tests

namespace gles_stereo_notification_tests
{
// Records every matrix the stereo support hands to the platform, then stores it as usual.
class RecordingDeviceGLES : public GfxDeviceGLES
{
public:
    // Holds the matrix by value, so a later change to the device's matrices does not alter what
    // was recorded.
    struct Upload
    {
        int index;
        int offset;
        Matrix4x4f matrix;
    };
    // Records first, then calls the base so that the device behaves as it would without the
    // recorder. Overriding one overload hides the others of that name, which the using-declaration
    // below brings back.
    void SetStereoConstantPlatform(int index, unsigned offset, const Matrix4x4f& matrix) override
    {
        m_Uploads.push_back({index, int(offset), matrix});
        GfxDeviceGLES::SetStereoConstantPlatform(index, offset, matrix);
    }
    using GfxDeviceGLES::SetStereoConstantPlatform;
    std::vector<Upload> m_Uploads;
};

class GLESStereoNotificationTest : public testing::Test
{
protected:
    void SetUp() override
    {
        BeginMesaGLESTest(EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES3));
        m_Device = std::make_unique<RecordingDeviceGLES>();
        ASSERT_TRUE(StartMesaGLESDevice(*m_Device, 0, 0));
        // Drops anything recorded during start-up, so each test sees only the uploads it causes
        // itself.
        m_Device->m_Uploads.clear();
    }
    void TearDown() override { EndMesaGLESTest(m_Device); }
    // Returns a reference into the device's current values, not a snapshot: a later matrix setter
    // may change what it refers to.
    const Matrix4x4f& Builtin(BuiltinShaderMatrixParam param)
    {
        return m_Device->GetBuiltinParamValues().GetMatrixParam(param);
    }
    std::unique_ptr<RecordingDeviceGLES> m_Device;
};

Matrix4x4f Translation(float x, float y, float z)
{
    Matrix4x4f m;
    return m.SetTranslate(Vector3f(x, y, z));
}

// Read column by column this is a GL perspective matrix: p[11] = -1 with p[15] = 0 makes w the
// negated eye z, and p[10] and p[14] correspond to a near plane at 0.8 and a far plane at 4. The
// unequal x and y scales expose swapped axes.
Matrix4x4f Perspective()
{
    Matrix4x4f m;
    m.SetIdentity();
    float* p = m.GetPtr();
    p[0] = 2.0f;
    p[5] = 3.0f;
    p[10] = -1.5f;
    p[11] = -1.0f;
    p[14] = -2.0f;
    p[15] = 0.0f;
    return m;
}

// Compares element by element with an absolute tolerance of 1e-6, since products and inverses need
// not match bit for bit.
bool SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b)
{
    for (int i = 0; i < 16; ++i)
        if (std::fabs(a.GetPtr()[i] - b.GetPtr()[i]) > 1e-6f)
            return false;
    return true;
}

TEST_F(GLESStereoNotificationTest, MatrixSettersKeepTheSharedStereoGlobalsInStepInMonoAndStereo)
{
    // The notifications arrive whatever the stereo mode: the shared buffer serves mono draws too.
    for (SinglePassStereo mode : {kSinglePassStereoNone, kSinglePassStereoSideBySide})
    {
        SCOPED_TRACE(int(mode));
        m_Device->SetSinglePassStereo(mode);
        // Cleared after the mode change, so that anything the change itself uploads is not counted
        // among the matrices below.
        m_Device->m_Uploads.clear();

        m_Device->SetProjectionMatrix(Perspective());
        m_Device->SetViewMatrix(Translation(1.0f, 2.0f, -3.0f));
        // A world matrix is no stereo constant.
        m_Device->SetWorldMatrix(Translation(5.0f, 0.0f, 0.0f));
        m_Device->UpdateViewProjectionMatrix();

        // Each upload carries the device's own (adjusted) value, read after the base stored it.
        Matrix4x4f viewProjection;
        // Projection times view, in that order; the product differs if the two are swapped. Both
        // factors come from the device because it may have adjusted the projection it was given.
        MultiplyMatrices4x4(Builtin(kShaderMatProj), Builtin(kShaderMatView), viewProjection);
        // Rows stand in the order the uploads must arrive. Setting the view also brings its
        // inverse, here the negated translation, and the view-projection arrives twice with the
        // same final product. The world matrix adds no row.
        const struct
        {
            int offset;
            Matrix4x4f expected;
        } kExpected[] = {
            {SinglePassStereoSupportExt::kProjectionOffset, Builtin(kShaderMatProj)},
            {SinglePassStereoSupportExt::kViewOffset, Translation(1.0f, 2.0f, -3.0f)},
            {SinglePassStereoSupportExt::kInvViewOffset, Translation(-1.0f, -2.0f, 3.0f)},
            {SinglePassStereoSupportExt::kViewProjectionOffset, viewProjection},
            {SinglePassStereoSupportExt::kViewProjectionOffset, viewProjection},
        };
        // Fatal, because the loop indexes both arrays with the same counter and would run past the
        // recorded uploads if there were fewer.
        ASSERT_EQ(std::size(kExpected), m_Device->m_Uploads.size());
        for (size_t i = 0; i < std::size(kExpected); ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(0, m_Device->m_Uploads[i].index) << "the shared (mono) globals buffer";
            EXPECT_EQ(kExpected[i].offset, m_Device->m_Uploads[i].offset);
            EXPECT_TRUE(SameMatrix(kExpected[i].expected, m_Device->m_Uploads[i].matrix));
        }
    }
    m_Device->SetSinglePassStereo(kSinglePassStereoNone);
}

TEST_F(GLESStereoNotificationTest, StereoSupportWithoutPlatformHooksStoresNothingAndDoesNotFail)
{
    // The base device's stereo support has no platform hooks: the notifications must be no-ops.
    SinglePassStereoSupportExt support;
    // The support is tied to the recording device but gets null as its first argument. Had any of
    // the four notifications reached the device's upload hook, m_Uploads would show it.
    support.InitSinglePassStereoSupport(nullptr, m_Device.get());
    support.AfterSetViewMatrix();
    support.AfterSetProjectionMatrix();
    support.AfterUpdateViewProjectionMatrix();
    support.AfterSetInvertProjectionMatrix();
    EXPECT_TRUE(m_Device->m_Uploads.empty());
}
} // namespace gles_stereo_notification_tests
