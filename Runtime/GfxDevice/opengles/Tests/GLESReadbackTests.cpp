// Pixels leaving the active target on Mesa: readback into CPU images of every
// image format and grabs into render textures, checked by exact pixels.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/opengles/ContextGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <GLES3/gl32.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace gles_readback_tests
{
// Width and height differ, so an exchange of the two axes would show in the pixels.
constexpr int kWidth = 32;
constexpr int kHeight = 16;
// Fills destination memory before a readback. Four of these bytes match none of the colours
// painted here, so a stray write is visible.
constexpr uint8_t kUntouched = 0xA5;
using Rgba = std::array<uint8_t, 4>;
const Rgba kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255}, kGreen{0, 255, 0, 255};

// The default surface in blue with a red rectangle at (4, 2) of 6 x 5.
bool InRed(int x, int y)
{
    // The upper bounds are exclusive: 4 + 6 = 10 and 2 + 5 = 7. The same rectangle is set as the
    // scissor in Paint and in CheckQuadGrab, and the three must change together.
    return x >= 4 && x < 10 && y >= 2 && y < 7;
}

// Fixture that puts a known picture into a target and compares what leaves it with InRed, pixel by
// pixel. Bind chooses the target that Paint and ReadAll work on; after SetUp that is the painted
// default surface.
class GLESReadbackTest : public GLESDeviceFixture
{
protected:
    void SetUp() override
    {
        GLESDeviceFixture::SetUp();
        ASSERT_TRUE(ContextGLES::ResizeDefaultSurface(kWidth, kHeight));
        Paint(kWidth, kHeight);
    }
    // The surfaces go back through the device, so this has to precede the base TearDown.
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
        // Clears obey the scissor, so one left over from earlier would keep part of the target
        // from turning blue.
        m_Device->DisableScissor();
        m_Device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
        // The scissor turns the second clear into a filled rectangle with edges on whole pixels.
        // It is switched off again afterwards so that later clears reach the full target.
        m_Device->SetScissorRect(RectT<int>(4, 2, 6, 5));
        m_Device->Clear(kGfxClearColor, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
        m_Device->DisableScissor();
    }

    // Creates a colour surface that TearDown destroys. A multisampled one gets an empty texture
    // ID, as there is no texture for it to be stored in. The handle is returned by value and
    // refers to the same object as the entry in m_Surfaces.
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
        // A handle without an object gives a colour count of 0, which selects the default surface.
        setup.colorCount = color.object != nullptr ? 1 : 0;
        m_Device->SetRenderTargets(setup);
    }

    // The bound target's pixels as RGBA32 rows, bottom row first.
    std::vector<Rgba> ReadAll(int width, int height)
    {
        std::vector<Rgba> pixels(size_t(width) * height);
        // Rows are packed at 4 bytes per pixel without padding, so a pixel is found at y * width +
        // x.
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
        // Written by hand and not computed from the request, so the clipping under test is not
        // repeated in the test.
        int firstX, firstY, lastX, lastY; // the image pixels written (inclusive)
    };
    // In the third case the request spans x 28 to 35 on a target 32 wide, so four columns remain,
    // and y 12 to 19 on 16 rows leaves four rows. In the last, a start at -3, -2 drops three
    // columns and two rows, and target pixel (0, 0) lands at image pixel (3, 2) instead of sliding
    // to the origin.
    const Case cases[] = {
        {"inside", 2, 1, 8, 8, 0, 0, 0, 0, 7, 7},
        {"at an offset in the image", 4, 2, 2, 2, 3, 5, 3, 5, 4, 6},
        {"over the target's corner", 28, 12, 8, 8, 0, 0, 0, 0, 3, 3},
        {"over the image's corner", 0, 0, 8, 8, 6, 6, 6, 6, 7, 7},
        {"left of and below the target", -3, -2, 8, 8, 0, 0, 3, 2, 7, 7},
    };
    // 8 * 4 + 12 = 44 bytes per row, which makes 11 pixels. The loop below visits them all, so the
    // last three check that the padding is not written.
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
                // Maps an image pixel back to its source. In the second case image pixel (3, 5)
                // gives 3 - 3 + 4 = 4 and 5 - 5 + 2 = 2, the corner of the red rectangle.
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
        // The level has to be chosen before the inherited SetUp runs, because that is where the
        // device comes into being.
        m_Level = kGfxLevelES2;
        GLESReadbackTest::SetUp();
    }
};

TEST_F(GLESReadbackES2Test, PaddedRowsAreReadOneAtATime)
{
    ASSERT_EQ(kGfxLevelES2, m_Device->GetLevel());
    // Four pixels and 4 bytes of padding, 20 bytes in total. The check below runs x up to 4 to
    // include the padding.
    constexpr int kRowBytes = 4 * 4 + 4;
    std::vector<uint8_t> bytes(size_t(kRowBytes) * 4, kUntouched);
    ImageReference image(4, 4, kRowBytes, kTexFormatRGBA32, bytes.data());
    // A 4 x 4 request placed at (1, 1) of a 4 x 4 image is cut to 3 x 3. Target pixel (8, 5) lands
    // at (1, 1); columns 8 and 9 and rows 5 and 6 are red, so a 2 x 2 red block with a blue border
    // on two sides is expected.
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

// Reads the same red pixel into each format and compares the raw bytes, which fixes channel order,
// bit packing and byte order together.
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
    // Packed formats are listed low byte first. Red in RGB565 is 0xF800, stored as 00 F8; opaque
    // red in RGBA4444 is 0xF00F, stored as 0F F0. One as a half float is 0x3C00, stored as 00 3C.
    // Alpha8 receives the alpha of the pixel, which is 255 here.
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
        // Ties the number of bytes in the table to the size of the format, as the image below is
        // laid out from it.
        ASSERT_EQ(int(pixel), GetBytesFromTextureFormat(c.format));
        std::vector<uint8_t> bytes(pixel * 2, kUntouched);
        ImageReference image(2, 1, int(pixel) * 2, c.format, bytes.data());
        // The pixel goes to x = 1 of an image two pixels wide, so the first half of the memory
        // must keep its filling.
        ASSERT_TRUE(m_Device->ReadbackImage(image, 4, 2, 1, 1, 1, 0));
        EXPECT_EQ(c.red, std::vector<uint8_t>(bytes.begin() + pixel, bytes.end()));
        EXPECT_EQ(std::vector<uint8_t>(pixel, kUntouched), std::vector<uint8_t>(bytes.begin(), bytes.begin() + pixel));
    }
}

TEST_F(GLESReadbackTest, FailedReadbacksAreReportedAndWriteNothing)
{
    std::vector<uint8_t> bytes(64, kUntouched);
    // A null message means that the case checks the failure and the untouched memory but expects
    // no particular text.
    struct Case
    {
        const char* name;
        ImageReference image;
        int left, bottom, width, height, destX, destY;
        const char* message;
    };
    // The last two sit exactly on the border: a rectangle starting at x = 32 on a target 32 wide,
    // and a destination at x = 4 in an image 4 wide. Both have a size above zero but nothing left
    // after clipping.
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
        // One block of memory serves all cases and is never refilled, so it must still hold its
        // first filling after each of them.
        EXPECT_EQ(std::vector<uint8_t>(64, kUntouched), bytes);
    }
}

TEST_F(GLESReadbackTest, RenderTexturesAreReadBackIncludingMultisampledAndFloatOnes)
{
    RenderSurfaceHandle msaa = Target(16, 8, 4);
    // Without this a surface created with fewer samples would pass the rest of the test without a
    // resolve being involved.
    ASSERT_EQ(4, msaa.object->samples);
    Bind(msaa);
    Paint(16, 8);
    const std::vector<Rgba> pixels = ReadAll(16, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(InRed(x, y) ? kRed : kBlue, pixels[size_t(y) * 16 + x]) << x << ", " << y;

    // Returns instead of skipping, since the multisampled half has already been checked.
    if (!m_Device->GetApi().GetCaps().hasColorBufferFloat)
        return;
    RenderSurfaceHandle hdr = Target(4, 4, 1, kRTFormatDefaultHDR);
    Bind(hdr);
    m_Device->SetViewport(RectT<int>(0, 0, 4, 4));
    // Powers of two are held exactly by binary floats, which allows the equality checks below.
    // Green lies above one to show whether anything clamps on the way.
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
    // 0.5 * 255 = 127.5 is stored as 128, 0.25 * 255 = 63.75 as 64, and 2.0 is clamped to 255.
    EXPECT_EQ((Rgba{128, 255, 64, 255}), (Rgba{bytes[0], bytes[1], bytes[2], bytes[3]}));
}

// Clears a surface of each format, reads one pixel back as floats and compares it with what the
// format can hold, including the fill values for channels it lacks.
TEST_F(GLESReadbackTest, RenderTexturesOfEveryStoredFormatReadBackAsFloats)
{
    struct Case
    {
        int format; // render-texture format number
        uint32_t internalFormat;
        ColorRGBAf clear;
        std::array<float, 4> expected; // missing channels read as 0, a missing alpha as 1
        float tolerance;               // the format's own rounding, then 8 bits
    };
    // A tolerance of 0 goes with values the float format stores exactly: 1000.25 is used for the
    // 32-bit ones, because half floats step by 0.5 at that size. The packed float format has no
    // sign and gets no negative value. In RGB10_A2 the two alpha bits turn 0.75 * 3 = 2.25 into 2,
    // hence 2/3.
    const Case cases[] = {
        {15, GL_R16F, ColorRGBAf(2.5f, 0.5f, 0.25f, 0.5f), {2.5f, 0, 0, 1}, 0},
        {13, GL_RG16F, ColorRGBAf(2.5f, -0.5f, 0.25f, 0.5f), {2.5f, -0.5f, 0, 1}, 0},
        {14, GL_R32F, ColorRGBAf(1000.25f, 0.5f, 0.25f, 0.5f), {1000.25f, 0, 0, 1}, 0},
        {12, GL_RG32F, ColorRGBAf(1000.25f, -3.0f, 0.25f, 0.5f), {1000.25f, -3.0f, 0, 1}, 0},
        {22, GL_R11F_G11F_B10F, ColorRGBAf(2.5f, 0.5f, 0.25f, 0.5f), {2.5f, 0.5f, 0.25f, 1}, 0},
        {8, GL_RGB10_A2, ColorRGBAf(1, 0.5f, 0, 0.75f), {1, 0.5f, 0, 2.0f / 3.0f}, 1.5f / 255},
        {5, GL_RGBA4, ColorRGBAf(1, 0.5f, 0, 0.75f), {1, 0.5f, 0, 0.75f}, 1.0f / 15 + 1.0f / 255},
        {6, GL_RGB5_A1, ColorRGBAf(1, 0.5f, 0, 1), {1, 0.5f, 0, 1}, 1.0f / 31 + 1.0f / 255},
        {10, 0x805B /* GL_RGBA16_EXT */, ColorRGBAf(1, 0.5f, 0, 0.75f), {1, 0.5f, 0, 0.75f}, 1.0f / 255},
        {23, 0x822C /* GL_RG16_EXT */, ColorRGBAf(1, 0.5f, 0, 0.75f), {1, 0.5f, 0, 1}, 1.0f / 255},
    };
    const DriverCapsGLES& caps = m_Device->GetApi().GetCaps();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        LogCapture log;
        RenderSurfaceHandle surface = Target(4, 4, 1, RenderTextureFormat(c.format));
        const uint32_t stored = static_cast<RenderSurfaceGLES*>(surface.object)->internalFormat;
        // The expected values belong to the listed storage. When another one was chosen, the
        // choice itself is checked and the pixels are not.
        if (stored != c.internalFormat)
        {
            // Only formats this driver cannot render into may fall back.
            EXPECT_TRUE(c.tolerance > 0 || !caps.hasColorBufferFloat) << "stored as " << stored;
            continue;
        }
        Bind(surface);
        m_Device->SetViewport(RectT<int>(0, 0, 4, 4));
        m_Device->Clear(kGfxClearColor, c.clear, 1.0f, 0);
        float rgba[8];
        // No case expects -7, so a float that still holds it was not written.
        std::fill(std::begin(rgba), std::end(rgba), -7.0f);
        // Two pixels of 16 bytes. The destination is x = 1, so the result lands in floats 4 to 7
        // and floats 0 to 3 must keep their filling.
        ImageReference image(2, 1, 32, kTexFormatRGBAFloat, rgba);
        ASSERT_TRUE(m_Device->ReadbackImage(image, 2, 3, 1, 1, 1, 0));
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(-7.0f, rgba[i]) << "the pixel before the destination is untouched";
            EXPECT_NEAR(c.expected[size_t(i)], rgba[4 + i], c.tolerance) << "channel " << i;
        }
        // The same pixel as 8-bit RGBA: clamped.
        uint8_t bytes[4] = {};
        ImageReference clamped(1, 1, 4, kTexFormatRGBA32, bytes);
        ASSERT_TRUE(m_Device->ReadbackImage(clamped, 0, 0, 1, 1, 0, 0));
        EXPECT_EQ(255, bytes[0]) << "red at or above one";
        EXPECT_FALSE(log.Contains("OPENGL")) << "no GL error";
    }
}

TEST_F(GLESReadbackTest, IntegerRenderTexturesAreRefusedWithAMessageAndNoGLError)
{
    // Pairs of a render-texture format number and the GL format it must be stored as.
    const uint32_t kIntegerFormats[][2] = {{19, GL_R32I}, {18, GL_RG32I}, {17, GL_RGBA32I}, {24, GL_RGBA16UI}};
    for (const auto& format : kIntegerFormats)
    {
        SCOPED_TRACE(format[0]);
        RenderSurfaceHandle surface = Target(4, 4, 1, RenderTextureFormat(format[0]));
        // Makes sure the storage really is an integer one; a fallback to a normalised format could
        // be read back and would not test the refusal.
        ASSERT_EQ(format[1], static_cast<RenderSurfaceGLES*>(surface.object)->internalFormat);
        Bind(surface);
        // Begins after the surface is created and bound, so the messages come from the readback.
        LogCapture log;
        std::vector<uint8_t> bytes(16, kUntouched);
        ImageReference image(2, 2, 8, kTexFormatRGBA32, bytes.data());
        EXPECT_FALSE(m_Device->ReadbackImage(image, 0, 0, 2, 2, 0, 0));
        EXPECT_TRUE(log.Contains("readback of an integer render texture"));
        EXPECT_EQ(std::vector<uint8_t>(16, kUntouched), bytes);
        // The refusal has to come before GL is asked, as glReadPixels with a mismatched integer
        // format would leave an error behind.
        EXPECT_TRUE(CheckErrorGLES(&m_Device->GetApi(), "integer readback", __FILE__, __LINE__));
    }
}

// Clears the destination to green, grabs from a blue and red source and reads the destination
// back. Green that remains marks the pixels the grab did not reach, so copying too little and
// copying too much both show.
TEST_F(GLESReadbackTest, GrabsCopyTheActiveTargetIntoTheTextureBehindASurface)
{
    struct Case
    {
        const char* name;
        int samples; // of the source
        RenderTextureFormat destFormat;
        int x, y, width, height;
    };
    // At x = 28 on a source 32 wide four columns are copied and the other four stay green. With a
    // start at (-2, -3), destination pixel (2, 3) receives source pixel (0, 0) and what lies left
    // of or below it stays green. The 32 x 16 request is cut to the 8 x 8 destination.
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
            // The red rectangle reaches x = 9, so a target 8 wide cuts it off at its right edge.
            // InRed still holds for the pixels that exist.
            Paint(8, 8);
            sourceWidth = sourceHeight = 8;
        }
        else
            Bind(RenderSurfaceHandle());
        LogCapture log;
        m_Device->GrabIntoRenderTexture(destination, RenderSurfaceHandle(), c.x, c.y, c.width, c.height);
        EXPECT_FALSE(log.Contains("OpenGL ES"));
        EXPECT_FALSE(log.Contains("OPENGL")) << "no GL error";
        // ReadAll reads whatever is bound, and up to here that is the source.
        Bind(destination);
        const std::vector<Rgba> pixels = ReadAll(8, 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
            {
                const int sx = c.x + x, sy = c.y + y;
                // A pixel is copied when its source position lies inside the source and its own
                // position lies inside the requested size.
                const bool copied =
                    sx >= 0 && sy >= 0 && sx < sourceWidth && sy < sourceHeight && x < c.width && y < c.height;
                ASSERT_EQ(!copied ? kGreen : InRed(sx, sy) ? kRed : kBlue, pixels[size_t(y) * 8 + x]) << x << ", " << y;
            }
    }
}

// A render texture as the source: it is sampled, so any colour format takes its
// pixels (alpha kept, values above one where the destination holds them).
struct QuadGrabCase
{
    int sourceFormat, destFormat; // render-texture format numbers
    ColorRGBAf base, rect;        // the source's colours outside and inside the red rectangle
    // The values expected in the destination, after its format has dropped, clamped or rounded
    // channels of base and rect.
    std::array<float, 4> baseOut, rectOut;
    float tolerance;
};

// Clears the destination to green, paints the source, grabs with an awkward viewport and scissor
// set, then checks the restored state and the pixels. The source must be 12 x 8, and an empty
// source handle means the default surface. A failed ASSERT ends this call alone, so the caller's
// loop goes on with its next case.
void CheckQuadGrab(GfxDeviceGLES& device, const QuadGrabCase& c, RenderSurfaceHandle source,
                   RenderSurfaceHandle destination)
{
    GfxRenderTargetSetup setup;
    setup.colorCount = 1;
    setup.color[0] = destination;
    device.SetRenderTargets(setup);
    device.SetViewport(RectT<int>(0, 0, 8, 8));
    device.DisableScissor();
    device.Clear(kGfxClearColor, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
    setup.color[0] = source; // none: the default surface
    setup.colorCount = source.object != nullptr ? 1 : 0;
    device.SetRenderTargets(setup);
    device.SetViewport(RectT<int>(0, 0, 12, 8));
    device.Clear(kGfxClearColor, c.base, 1.0f, 0);
    device.SetScissorRect(RectT<int>(4, 2, 6, 5));
    device.Clear(kGfxClearColor, c.rect, 1.0f, 0);
    // What the device had set must hold after the grab.
    const RectT<int> viewport(1, 1, 5, 5), scissor(2, 2, 3, 3);
    // Both are smaller than the 8 x 8 area to be filled. A grab that drew through them would leave
    // part of it green, and one that changed them without restoring them fails the comparisons
    // below.
    device.SetViewport(viewport);
    device.SetScissorRect(scissor);
    // Taken while the source is bound, so a grab that leaves another framebuffer bound for drawing
    // or reading is noticed.
    const uint32_t draw = device.GetBoundFramebuffer(0), read = device.GetBoundFramebuffer(1);
    LogCapture log;
    // (5, 1) of 8 x 8 lands at the origin; what is beyond the 12 x 8 source is not drawn.
    device.GrabIntoRenderTexture(destination, RenderSurfaceHandle(), 5, 1, 8, 8);
    EXPECT_EQ(0u, log.Count()) << (log.Get().empty() ? "" : log.Get()[0].text);
    EXPECT_EQ(draw, device.GetBoundFramebuffer(0));
    EXPECT_EQ(read, device.GetBoundFramebuffer(1));
    EXPECT_TRUE(device.IsScissorEnabled());
    EXPECT_EQ(scissor, device.GetScissorRect());
    EXPECT_EQ(viewport, device.GetViewport());
    device.DisableScissor();

    setup.color[0] = destination;
    setup.colorCount = 1;
    device.SetRenderTargets(setup);
    std::vector<float> pixels(8 * 8 * 4);
    // Float pixels take 16 bytes, so a row is 8 * 16 = 128 bytes and values above one are not
    // clamped by the readback.
    ImageReference image(8, 8, 8 * 16, kTexFormatRGBAFloat, pixels.data());
    ASSERT_TRUE(device.ReadbackImage(image, 0, 0, 8, 8, 0, 0));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
        {
            // The grab starts at (5, 1), so 12 - 5 = 7 columns and 8 - 1 = 7 rows have a source.
            // Destination column 7 maps to x = 12 and row 7 to y = 8, both outside, and these stay
            // green.
            const int sx = x + 5, sy = y + 1;
            const std::array<float, 4> green = {0, 1, 0, 1};
            const std::array<float, 4>& expected = sx >= 12 || sy >= 8 ? green : InRed(sx, sy) ? c.rectOut : c.baseOut;
            for (int i = 0; i < 4; ++i)
                ASSERT_NEAR(expected[size_t(i)], pixels[size_t(y * 8 + x) * 4 + size_t(i)], c.tolerance)
                    << x << ", " << y << " channel " << i;
        }
    EXPECT_TRUE(CheckErrorGLES(&device.GetApi(), "grab", __FILE__, __LINE__));
}

TEST_F(GLESReadbackTest, GrabsOfARenderTextureSampleItIntoAnyColourFormat)
{
    // What 0.5 and 0.25 become in eight bits: 127.5 rounds to 128 and 63.75 to 64.
    const float half8 = 128.0f / 255, quarter8 = 64.0f / 255;
    const ColorRGBAf halfBlue(0, 0, 1, 0.5f), red(1, 0, 0, 1), bright(2.5f, 0, 0.25f, 0.5f);
    // From format 2 into format 0, the bright colour (2.5, 0, 0.25, 0.5) is clamped and rounded to
    // (1, 0, 64/255, 128/255). Into format 13, which has no blue or alpha, half-transparent blue
    // becomes (0, 0, 0, 1). The tolerance of 1e-3 covers values such as 128/255, which a half
    // float cannot hold exactly.
    const QuadGrabCase cases[] = {
        {0, 0, halfBlue, red, {0, 0, 1, half8}, {1, 0, 0, 1}, 0},
        {0, 2, halfBlue, red, {0, 0, 1, half8}, {1, 0, 0, 1}, 1e-3f},
        {0, 13, halfBlue, red, {0, 0, 0, 1}, {1, 0, 0, 1}, 1e-3f},
        {0, 4, halfBlue, red, {0, 0, 1, 1}, {1, 0, 0, 1}, 0},
        {2, 2, bright, red, {2.5f, 0, 0.25f, 0.5f}, {1, 0, 0, 1}, 0},
        {2, 0, bright, red, {1, 0, quarter8, half8}, {1, 0, 0, 1}, 0},
        {2, 12, bright, red, {2.5f, 0, 0, 1}, {1, 0, 0, 1}, 0},
    };
    if (!m_Device->GetApi().GetCaps().hasColorBufferFloat)
        GTEST_SKIP() << "float render textures are needed";
    for (const QuadGrabCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.sourceFormat << " into " << c.destFormat);
        RenderSurfaceHandle source = Target(12, 8, 1, RenderTextureFormat(c.sourceFormat));
        RenderSurfaceHandle destination = Target(8, 8, 1, RenderTextureFormat(c.destFormat));
        CheckQuadGrab(*m_Device, c, source, destination);
    }
    // After a lost context the quad is made again.
    m_Device->ReloadResources();
    // Runs on new surfaces, so the check does not depend on those made before the reload.
    CheckQuadGrab(*m_Device, cases[1], Target(12, 8, 1), Target(8, 8, 1, kRTFormatDefaultHDR));
}

TEST_F(GLESReadbackES2Test, GrabsOfARenderTextureIntoAnotherFormatNeedNoFramebufferBlit)
{
    // The destination has no alpha, so 0.5 comes back as 1. The colours are 0 or 1 in each
    // channel, which 5 and 6 bits hold exactly, so the tolerance can be 0.
    const QuadGrabCase c = {0, 4, ColorRGBAf(0, 0, 1, 0.5f), ColorRGBAf(1, 0, 0, 1), {0, 0, 1, 1}, {1, 0, 0, 1}, 0};
    RenderSurfaceHandle source = Target(12, 8, 1);
    RenderSurfaceHandle destination = Target(8, 8, 1, RenderTextureFormat(4));
    // The expected values assume this storage, and it confirms that source and destination differ
    // in format.
    ASSERT_EQ(uint32_t(GL_RGB565), static_cast<RenderSurfaceGLES*>(destination.object)->internalFormat);
    CheckQuadGrab(*m_Device, c, source, destination);
}

// Neither sampled nor blitted: the default surface's renderbuffer into another format.
TEST_F(GLESReadbackES2Test, GrabsOfTheDefaultSurfaceIntoAnotherFormatGoThroughMemory)
{
    // The condition for the path under test: where a framebuffer blit exists, the copy would not
    // have to pass through memory.
    ASSERT_FALSE(m_Device->GetApi().GetCaps().hasBlitFramebuffer);
    // CheckQuadGrab paints and expects a source of 12 x 8, so the default surface is given that
    // size.
    ASSERT_TRUE(ContextGLES::ResizeDefaultSurface(12, 8));
    struct Case
    {
        int destFormat;
        QuadGrabCase grab;
    };
    const ColorRGBAf halfBlue(0, 0, 1, 0.5f), red(1, 0, 0, 1);
    // In format 5 alpha has four bits: 0.5 is first stored as 128/255, and 128/255 * 15 = 7.53
    // rounds to 8, hence 8/15.
    const Case cases[] = {
        {4, {0, 4, halfBlue, red, {0, 0, 1, 1}, {1, 0, 0, 1}, 0}},
        {5, {0, 5, halfBlue, red, {0, 0, 1, 8.0f / 15}, {1, 0, 0, 1}, 1e-6f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.destFormat);
        RenderSurfaceHandle destination = Target(8, 8, 1, RenderTextureFormat(c.destFormat));
        CheckQuadGrab(*m_Device, c.grab, RenderSurfaceHandle(), destination);
    }
}

// What a kernel wrote into a render texture through an image is seen by the grab
// or readback that follows: each issues the barrier its kind of access needs, once.
TEST_F(GLESReadbackTest, ShaderWritesAreMadeVisibleBeforeGrabsAndReadbacks)
{
    // The expected barriers presuppose kernels, so the test stops here without them.
    ASSERT_TRUE(m_Device->GetApi().GetCaps().hasCompute);
    const std::string source = "#version 310 es\nlayout(local_size_x = 1) in;\n"
                               "layout(rgba8, binding = 0) writeonly uniform highp image2D img;\n"
                               "void main() { imageStore(img, ivec2(gl_GlobalInvocationID.xy), vec4(1, 1, 0, 1)); }\n";
    ComputeProgramHandle kernel =
        m_Device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(source.data()), source.size());
    ASSERT_TRUE(kernel.IsValid());
    RenderSurfaceHandle from = Target(4, 4, 1), into = Target(4, 4, 1);
    // Binds the surface's texture to image unit 0, the binding named in the shader, and runs 4 x 4
    // groups of one invocation, one for each pixel.
    auto write = [&](RenderSurfaceHandle surface)
    {
        m_Device->SetImageTexture(surface.object->textureID, 0);
        m_Device->DispatchComputeProgram(kernel, 4, 4, 1);
    };
    const std::vector<GLbitfield> none;
    struct Step
    {
        const char* what;
        std::function<void()> run;
        // Compared as a whole list, so an extra barrier or an additional bit fails just like a
        // missing one.
        std::vector<GLbitfield> barriers;
    };
    // Shared by the steps that read back. The lambdas refer to it, and its content is checked once
    // after the loop.
    uint8_t pixel[4] = {};
    ImageReference image(1, 1, 4, kTexFormatRGBA32, pixel);
    // The steps build on one another and cannot be reordered: a barrier is due when a write is
    // pending for the kind of access that follows. When the source is sampled into the
    // destination, one surface is fetched as a texture and the other drawn into, which is why a
    // single barrier carries two bits.
    const Step steps[] = {
        {"a kernel writes the source", [&] { write(from); }, none},
        {"which is read back",
         [&] { Bind(from), m_Device->ReadbackImage(image, 1, 1, 1, 1, 0, 0); },
         {GL_FRAMEBUFFER_BARRIER_BIT}},
        {"and read again", [&] { m_Device->ReadbackImage(image, 1, 1, 1, 1, 0, 0); }, none},
        // Writing an image again waits for the earlier writes (the dispatch's own barrier).
        {"a kernel writes both", [&] { write(from), write(into); }, {GL_SHADER_IMAGE_ACCESS_BARRIER_BIT}},
        {"the source is sampled into the destination",
         [&] { Bind(from), m_Device->GrabIntoRenderTexture(into, RenderSurfaceHandle(), 0, 0, 4, 4); },
         {GL_TEXTURE_FETCH_BARRIER_BIT | GL_FRAMEBUFFER_BARRIER_BIT}},
        {"and grabbed again", [&] { m_Device->GrabIntoRenderTexture(into, RenderSurfaceHandle(), 0, 0, 4, 4); }, none},
        {"a kernel writes the destination", [&] { write(into); }, {GL_SHADER_IMAGE_ACCESS_BARRIER_BIT}},
        {"the default surface is copied into it",
         [&] { Bind(RenderSurfaceHandle()), m_Device->GrabIntoRenderTexture(into, RenderSurfaceHandle(), 0, 0, 4, 4); },
         {GL_TEXTURE_UPDATE_BARRIER_BIT}},
    };
    // Created after the surfaces and the kernel, and emptied by each Take, so every step is
    // compared with its own barriers.
    GLESBarrierRecorder recorder(m_Device->GetApi());
    for (const Step& step : steps)
    {
        step.run();
        EXPECT_EQ(step.barriers, recorder.Take()) << step.what;
    }
    EXPECT_EQ((Rgba{255, 255, 0, 255}), (Rgba{pixel[0], pixel[1], pixel[2], pixel[3]})) << "the kernel's yellow";
    // The kernel is a local here and not known to the fixture, so it is destroyed before the base
    // class takes the device down.
    m_Device->DestroyComputeProgram(kernel);
    EXPECT_TRUE(CheckErrorGLES(&m_Device->GetApi(), "barriers", __FILE__, __LINE__));
}

TEST_F(GLESReadbackTest, GrabsIntoNoSurfaceOrTheBackBufferDoNothing)
{
    RenderSurfaceHandle destination = Target(4, 4, 1);
    // Marks an ordinary surface as the back buffer by hand. The mark is removed after the two
    // grabs, so that TearDown destroys the surface as the ordinary one it is.
    destination.object->backBuffer = 1;
    LogCapture log;
    m_Device->GrabIntoRenderTexture(RenderSurfaceHandle(), RenderSurfaceHandle(), 0, 0, 4, 4);
    m_Device->GrabIntoRenderTexture(destination, RenderSurfaceHandle(), 0, 0, 4, 4);
    destination.object->backBuffer = 0;
    EXPECT_TRUE(log.Get().empty());
    EXPECT_TRUE(CheckErrorGLES(&m_Device->GetApi(), "grab", __FILE__, __LINE__));
}
} // namespace gles_readback_tests
