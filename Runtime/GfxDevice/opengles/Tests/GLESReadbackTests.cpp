// Pixels leaving the active target on Mesa: readback into CPU images of every
// image format and grabs into render textures, checked by exact pixels.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/opengles/ContextGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <array>
#include <cstring>
#include <vector>

namespace gles_readback_tests
{
constexpr int kWidth = 32;
constexpr int kHeight = 16;
constexpr uint8_t kUntouched = 0xA5;
using Rgba = std::array<uint8_t, 4>;
const Rgba kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255}, kGreen{0, 255, 0, 255};

// The default surface in blue with a red rectangle at (4, 2) of 6 x 5.
bool InRed(int x, int y)
{
    return x >= 4 && x < 10 && y >= 2 && y < 7;
}

class GLESReadbackTest : public GLESDeviceFixture
{
protected:
    void SetUp() override
    {
        GLESDeviceFixture::SetUp();
        ASSERT_TRUE(ContextGLES::ResizeDefaultSurface(kWidth, kHeight));
        Paint(kWidth, kHeight);
    }
    void TearDown() override
    {
        for (RenderSurfaceHandle& surface : m_Surfaces)
            m_Device->DestroyRenderSurface(surface);
        GLESDeviceFixture::TearDown();
    }

    // The bound target in blue with the red rectangle.
    void Paint(int width, int height)
    {
        m_Device->SetViewport(RectT<int>(0, 0, width, height));
        m_Device->DisableScissor();
        m_Device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
        m_Device->SetScissorRect(RectT<int>(4, 2, 6, 5));
        m_Device->Clear(kGfxClearColor, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
        m_Device->DisableScissor();
    }

    RenderSurfaceHandle Target(int width, int height, int samples, RenderTextureFormat format = kRTFormatDefault)
    {
        const TextureID id = samples > 1 ? TextureID() : m_Device->CreateTextureID();
        RenderSurfaceHandle surface =
            m_Device->CreateRenderColorSurface(id, width, height, samples, 1, kTexDim2D, format, 0);
        EXPECT_NE(nullptr, surface.object);
        m_Surfaces.push_back(surface);
        return surface;
    }

    void Bind(RenderSurfaceHandle color)
    {
        GfxRenderTargetSetup setup;
        setup.color[0] = color;
        setup.colorCount = color.object != nullptr ? 1 : 0;
        m_Device->SetRenderTargets(setup);
    }

    // The bound target's pixels as RGBA32 rows, bottom row first.
    std::vector<Rgba> ReadAll(int width, int height)
    {
        std::vector<Rgba> pixels(size_t(width) * height);
        ImageReference image(width, height, width * 4, kTexFormatRGBA32, pixels.data());
        EXPECT_TRUE(m_Device->ReadbackImage(image, 0, 0, width, height, 0, 0));
        return pixels;
    }

    std::vector<RenderSurfaceHandle> m_Surfaces;
};

TEST_F(GLESReadbackTest, RectanglesLandAtTheirDestinationCutAtBothEdgesAndRowLengthsHold)
{
    struct Case
    {
        const char* name;
        int left, bottom, width, height, destX, destY;
        int firstX, firstY, lastX, lastY; // the image pixels written (inclusive)
    };
    const Case cases[] = {
        {"inside", 2, 1, 8, 8, 0, 0, 0, 0, 7, 7},
        {"at an offset in the image", 4, 2, 2, 2, 3, 5, 3, 5, 4, 6},
        {"over the target's corner", 28, 12, 8, 8, 0, 0, 0, 0, 3, 3},
        {"over the image's corner", 0, 0, 8, 8, 6, 6, 6, 6, 7, 7},
        {"left of and below the target", -3, -2, 8, 8, 0, 0, 3, 2, 7, 7},
    };
    constexpr int kImage = 8, kRowBytes = kImage * 4 + 12; // rows padded past the last pixel
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes(size_t(kRowBytes) * kImage, kUntouched);
        ImageReference image(kImage, kImage, kRowBytes, kTexFormatRGBA32, bytes.data());
        ASSERT_TRUE(m_Device->ReadbackImage(image, c.left, c.bottom, c.width, c.height, c.destX, c.destY));
        for (int y = 0; y < kImage; ++y)
            for (int x = 0; x < kRowBytes / 4; ++x)
            {
                const uint8_t* p = &bytes[size_t(y) * kRowBytes + size_t(x) * 4];
                const Rgba got{p[0], p[1], p[2], p[3]};
                const bool written = x >= c.firstX && x <= c.lastX && y >= c.firstY && y <= c.lastY;
                const int sx = x - c.destX + c.left, sy = y - c.destY + c.bottom;
                const Rgba expected = !written        ? Rgba{kUntouched, kUntouched, kUntouched, kUntouched}
                                      : InRed(sx, sy) ? kRed
                                                      : kBlue;
                ASSERT_EQ(expected, got) << "image pixel " << x << ", " << y;
            }
    }
}

// OpenGL ES 2 has no pack row length: padded rows are read one at a time.
class GLESReadbackES2Test : public GLESReadbackTest
{
protected:
    void SetUp() override
    {
        m_Level = kGfxLevelES2;
        GLESReadbackTest::SetUp();
    }
};

TEST_F(GLESReadbackES2Test, PaddedRowsAreReadOneAtATime)
{
    ASSERT_EQ(kGfxLevelES2, m_Device->GetLevel());
    constexpr int kRowBytes = 4 * 4 + 4;
    std::vector<uint8_t> bytes(size_t(kRowBytes) * 4, kUntouched);
    ImageReference image(4, 4, kRowBytes, kTexFormatRGBA32, bytes.data());
    ASSERT_TRUE(m_Device->ReadbackImage(image, 8, 5, 4, 4, 1, 1));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
        {
            const uint8_t* p = &bytes[size_t(y) * kRowBytes + size_t(x) * 4];
            const bool written = x >= 1 && x < 4 && y >= 1;
            const Rgba expected = !written                      ? Rgba{kUntouched, kUntouched, kUntouched, kUntouched}
                                  : InRed(8 + x - 1, 5 + y - 1) ? kRed
                                                                : kBlue;
            ASSERT_EQ(expected, (Rgba{p[0], p[1], p[2], p[3]})) << x << ", " << y;
        }
}

TEST_F(GLESReadbackTest, EveryImageFormatReceivesTheTargetsColoursConverted)
{
    // One red pixel at (4, 2): its bytes in each image format.
    auto floats = [](std::initializer_list<float> values)
    {
        std::vector<uint8_t> bytes(values.size() * 4);
        std::memcpy(bytes.data(), values.begin(), bytes.size());
        return bytes;
    };
    struct Case
    {
        TextureFormat format;
        std::vector<uint8_t> red;
    };
    const Case cases[] = {
        {kTexFormatRGBA32, {255, 0, 0, 255}},
        {kTexFormatRGB24, {255, 0, 0}},
        {kTexFormatBGR24, {0, 0, 255}},
        {kTexFormatARGB32, {255, 255, 0, 0}},
        {kTexFormatBGRA32, {0, 0, 255, 255}},
        {kTexFormatAlpha8, {255}},
        {kTexFormatR8, {255}},
        {kTexFormatRG16, {255, 0}},
        {kTexFormatRGB565, {0x00, 0xF8}},
        {kTexFormatRGBA4444, {0x0F, 0xF0}},
        {kTexFormatARGB4444, {0x00, 0xFF}},
        {kTexFormatRGBAHalf, {0x00, 0x3C, 0, 0, 0, 0, 0x00, 0x3C}},
        {kTexFormatRGBAFloat, floats({1, 0, 0, 1})},
        {kTexFormatARGBFloat, floats({1, 1, 0, 0})},
        {kTexFormatRFloat, floats({1})},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.format));
        const size_t pixel = c.red.size();
        ASSERT_EQ(int(pixel), GetBytesFromTextureFormat(c.format));
        std::vector<uint8_t> bytes(pixel * 2, kUntouched);
        ImageReference image(2, 1, int(pixel) * 2, c.format, bytes.data());
        ASSERT_TRUE(m_Device->ReadbackImage(image, 4, 2, 1, 1, 1, 0));
        EXPECT_EQ(c.red, std::vector<uint8_t>(bytes.begin() + pixel, bytes.end()));
        EXPECT_EQ(std::vector<uint8_t>(pixel, kUntouched), std::vector<uint8_t>(bytes.begin(), bytes.begin() + pixel));
    }
}

TEST_F(GLESReadbackTest, FailedReadbacksAreReportedAndWriteNothing)
{
    std::vector<uint8_t> bytes(64, kUntouched);
    struct Case
    {
        const char* name;
        ImageReference image;
        int left, bottom, width, height, destX, destY;
        const char* message;
    };
    const Case cases[] = {
        {"no pixels", ImageReference(4, 4, 16, kTexFormatRGBA32, nullptr), 0, 0, 4, 4, 0, 0, "empty image"},
        {"a compressed image", ImageReference(4, 4, 8, kTexFormatDXT1, bytes.data()), 0, 0, 4, 4, 0, 0, "empty image"},
        {"no rectangle", ImageReference(4, 4, 16, kTexFormatRGBA32, bytes.data()), 0, 0, 0, 4, 0, 0, "empty image"},
        {"outside the target", ImageReference(4, 4, 16, kTexFormatRGBA32, bytes.data()), kWidth, 0, 4, 4, 0, 0,
         nullptr},
        {"outside the image", ImageReference(4, 4, 16, kTexFormatRGBA32, bytes.data()), 0, 0, 4, 4, 4, 0, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log;
        ImageReference image = c.image;
        EXPECT_FALSE(m_Device->ReadbackImage(image, c.left, c.bottom, c.width, c.height, c.destX, c.destY));
        if (c.message != nullptr)
        {
            EXPECT_TRUE(log.Contains(c.message));
        }
        EXPECT_EQ(std::vector<uint8_t>(64, kUntouched), bytes);
    }
}

TEST_F(GLESReadbackTest, RenderTexturesAreReadBackIncludingMultisampledAndFloatOnes)
{
    RenderSurfaceHandle msaa = Target(16, 8, 4);
    ASSERT_EQ(4, msaa.object->samples);
    Bind(msaa);
    Paint(16, 8);
    const std::vector<Rgba> pixels = ReadAll(16, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(InRed(x, y) ? kRed : kBlue, pixels[size_t(y) * 16 + x]) << x << ", " << y;

    if (!m_Device->GetApi().GetCaps().hasColorBufferFloat)
        return;
    RenderSurfaceHandle hdr = Target(4, 4, 1, kRTFormatDefaultHDR);
    Bind(hdr);
    m_Device->SetViewport(RectT<int>(0, 0, 4, 4));
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0.5f, 2.0f, 0.25f, 1), 1.0f, 0);
    float rgba[4] = {};
    ImageReference floats(1, 1, 16, kTexFormatRGBAFloat, rgba);
    ASSERT_TRUE(m_Device->ReadbackImage(floats, 1, 1, 1, 1, 0, 0));
    EXPECT_EQ(0.5f, rgba[0]);
    EXPECT_EQ(2.0f, rgba[1]) << "values above one survive in a float image";
    EXPECT_EQ(0.25f, rgba[2]);
    float argb[4] = {};
    ImageReference alphaFirst(1, 1, 16, kTexFormatARGBFloat, argb);
    ASSERT_TRUE(m_Device->ReadbackImage(alphaFirst, 1, 1, 1, 1, 0, 0));
    EXPECT_EQ(1.0f, argb[0]) << "alpha first";
    EXPECT_EQ(0.5f, argb[1]);
    EXPECT_EQ(2.0f, argb[2]);
    EXPECT_EQ(0.25f, argb[3]);
    uint8_t bytes[4] = {};
    ImageReference clamped(1, 1, 4, kTexFormatRGBA32, bytes);
    ASSERT_TRUE(m_Device->ReadbackImage(clamped, 1, 1, 1, 1, 0, 0));
    EXPECT_EQ((Rgba{128, 255, 64, 255}), (Rgba{bytes[0], bytes[1], bytes[2], bytes[3]}));
}

TEST_F(GLESReadbackTest, GrabsCopyTheActiveTargetIntoTheTextureBehindASurface)
{
    struct Case
    {
        const char* name;
        int samples; // of the source
        RenderTextureFormat destFormat;
        int x, y, width, height;
    };
    const Case cases[] = {
        {"a rectangle", 1, kRTFormatDefault, 2, 1, 8, 8},
        {"over the source's corner", 1, kRTFormatDefault, 28, 12, 8, 8},
        {"larger than the destination", 1, kRTFormatDefault, 0, 0, 32, 16},
        {"below and left of the source", 1, kRTFormatDefault, -2, -3, 8, 8},
        {"into another format", 1, kRTFormatDefaultHDR, 2, 1, 8, 8},
        {"all of a multisampled source", 4, kRTFormatDefault, 0, 0, 8, 8},
        {"part of a multisampled source", 4, kRTFormatDefault, 2, 1, 8, 8},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RenderSurfaceHandle destination = Target(8, 8, 1, c.destFormat);
        Bind(destination);
        m_Device->SetViewport(RectT<int>(0, 0, 8, 8));
        m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
        // The source: the default surface, or an 8 x 8 multisampled target painted alike.
        int sourceWidth = kWidth, sourceHeight = kHeight;
        if (c.samples > 1)
        {
            RenderSurfaceHandle msaa = Target(8, 8, c.samples);
            Bind(msaa);
            Paint(8, 8);
            sourceWidth = sourceHeight = 8;
        }
        else
            Bind(RenderSurfaceHandle());
        LogCapture log;
        m_Device->GrabIntoRenderTexture(destination, RenderSurfaceHandle(), c.x, c.y, c.width, c.height);
        EXPECT_FALSE(log.Contains("OpenGL ES"));
        EXPECT_FALSE(log.Contains("OPENGL")) << "no GL error";
        Bind(destination);
        const std::vector<Rgba> pixels = ReadAll(8, 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
            {
                const int sx = c.x + x, sy = c.y + y;
                const bool copied =
                    sx >= 0 && sy >= 0 && sx < sourceWidth && sy < sourceHeight && x < c.width && y < c.height;
                ASSERT_EQ(!copied ? kGreen : InRed(sx, sy) ? kRed : kBlue, pixels[size_t(y) * 8 + x]) << x << ", " << y;
            }
    }
}

TEST_F(GLESReadbackTest, GrabsIntoNoSurfaceOrTheBackBufferDoNothing)
{
    RenderSurfaceHandle destination = Target(4, 4, 1);
    destination.object->backBuffer = 1;
    LogCapture log;
    m_Device->GrabIntoRenderTexture(RenderSurfaceHandle(), RenderSurfaceHandle(), 0, 0, 4, 4);
    m_Device->GrabIntoRenderTexture(destination, RenderSurfaceHandle(), 0, 0, 4, 4);
    destination.object->backBuffer = 0;
    EXPECT_TRUE(log.Get().empty());
    EXPECT_TRUE(CheckErrorGLES(&m_Device->GetApi(), "grab", __FILE__, __LINE__));
}
} // namespace gles_readback_tests
