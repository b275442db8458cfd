// Textures uploaded through the OpenGL ES device on Mesa: what the GL
// textures hold, level by level and layer by layer, against the CPU pixels;
// render textures cleared and read back, and an antialiased one resolved and sampled.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/BlitFramebufferGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTexelReadback.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Cubemap.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Graphics/Texture/Texture2DArray.h"
#include "Runtime/Graphics/Texture/Texture3D.h"

#include <GLES3/gl32.h>

#include <array>
#include <vector>

namespace texture_mesa_tests
{
// Owns the Texture2D objects made by MakeChecker and restores the global state the tests change:
// main device, graphics caps and master texture limit.
class TextureMesaTest : public GLESDeviceFixture
{
protected:
    void SetUp() override
    {
        // The base creates m_Device, so it has to run before the device is made the main one and
        // the caps are saved.
        GLESDeviceFixture::SetUp();
        SetMainGfxDevice(m_Device.get());
        m_SavedCaps = GetGraphicsCaps();
    }
    void TearDown() override
    {
        // Textures go first, while the device holding their GL textures is still the main one. The
        // base tears the device down last.
        for (Texture2D* t : m_Textures)
            DestroySingleObject(t);
        Texture::SetMasterTextureLimit(0, false);
        GetGraphicsCaps() = m_SavedCaps;
        SetMainGfxDevice(nullptr);
        GLESDeviceFixture::TearDown();
    }
    // A checker of two colours in 2 x 2 cells, with a distinct texel at (0, 0).
    Texture2D* MakeChecker(int width, int height, bool mips)
    {
        // Fills level 0 only; a test that needs the lower levels calls Apply or RebuildMipMap
        // itself. The checks are EXPECT, as ASSERT cannot be used in a function that returns a
        // value.
        Texture2D* t = Object::Produce<Texture2D>();
        m_Textures.push_back(t);
        EXPECT_TRUE(
            t->InitTexture(width, height, kTexFormatRGBA32, mips ? Texture2D::kMipmapMask : Texture2D::kNoMipmap, 1));
        std::vector<ColorRGBA32> colors(size_t(width) * height);
        // Cell parity picks the colour: texel (2, 0) has 1 + 0, odd, and is red; texel (2, 2) has
        // 1 + 1, even, and is blue.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                colors[size_t(y) * width + x] =
                    ((x / 2 + y / 2) % 2) != 0 ? ColorRGBA32(250, 20, 10, 255) : ColorRGBA32(10, 30, 240, 255);
        // Written after the loop so that it replaces the blue of its cell. A flipped or shifted
        // image then differs from the checker in this corner.
        colors[0] = ColorRGBA32(0, 255, 0, 255);
        EXPECT_TRUE(t->SetPixels32(0, colors.data(), int(colors.size())));
        return t;
    }
    // Pixels of one CPU level in the element type of ReadTexelsGLES, so the two vectors compare
    // directly. The size is clamped to 1, as a 16 x 8 texture is 1 x 1 at level 4, where 8 >> 4
    // would give 0.
    std::vector<std::array<uint8_t, 4>> Cpu(const Texture2D& t, int mip) const
    {
        const int w = std::max(1, t.GetDataWidth() >> mip), h = std::max(1, t.GetDataHeight() >> mip);
        std::vector<ColorRGBA32> colors(size_t(w) * h);
        EXPECT_TRUE(t.GetPixels32(mip, colors.data(), int(colors.size())));
        std::vector<std::array<uint8_t, 4>> out;
        for (const ColorRGBA32& c : colors)
            out.push_back({c.r, c.g, c.b, c.a});
        return out;
    }
    // Gives 0 for an id the device has no record of, which is why callers assert on a non-zero
    // name before reading texels.
    uint32_t GLName(TextureID id) const
    {
        const TextureGLES* record = m_Device->FindTexture(id);
        return record != nullptr ? record->texture : 0;
    }
    GraphicsCaps m_SavedCaps;
    std::vector<Texture2D*> m_Textures;
};

TEST_F(TextureMesaTest, EveryLevelOfAnAppliedTextureHoldsItsCpuPixels)
{
    Texture2D* t = MakeChecker(16, 8, true);
    t->Apply(true, false);
    const uint32_t name = GLName(t->GetTextureID());
    ASSERT_NE(0u, name);
    // Levels 0 to 2 are 16 x 8, 8 x 4 and 4 x 2, so plain shifts give their sizes without a clamp
    // to 1.
    for (int mip = 0; mip < 3; ++mip)
    {
        SCOPED_TRACE(mip);
        EXPECT_EQ(Cpu(*t, mip), ReadTexelsGLES(*m_Device, name, GL_TEXTURE_2D, mip, 0, 16 >> mip, 8 >> mip));
    }
    EXPECT_EQ(t, Texture::FindTextureByID(t->GetTextureID()));
}

TEST_F(TextureMesaTest, TheMasterLimitUploadsFromALowerLevel)
{
    Texture2D* t = MakeChecker(32, 32, true);
    // MakeChecker wrote level 0 only, and the comparison below needs real content in level 1.
    t->RebuildMipMap();
    // Has to be set before the upload, which reads it to choose the first level to send.
    Texture::SetMasterTextureLimit(1, false);
    t->UploadTexture(0);
    const uint32_t name = GLName(t->GetTextureID());
    ASSERT_NE(0u, name);
    // With a limit of 1 the 32 x 32 level is skipped, so GL level 0 is the CPU's level 1, 16 x 16.
    EXPECT_EQ(Cpu(*t, 1), ReadTexelsGLES(*m_Device, name, GL_TEXTURE_2D, 0, 0, 16, 16));
}

TEST_F(TextureMesaTest, UnderRestrictedSupportTheUnscaledIdHoldsThePaddedImage)
{
    // Support level 1 makes the upload create two 16 x 16 textures from the 12 x 12 image: one
    // padded, one scaled.
    GetGraphicsCaps().m_NPOTSupport = 1;
    Texture2D* t = MakeChecker(12, 12, true);
    t->UploadTexture(0);
    ASSERT_TRUE(t->HasUnscaledTexture());
    const uint32_t padded = GLName(t->GetUnscaledTextureID());
    ASSERT_NE(0u, padded);
    const std::vector<std::array<uint8_t, 4>> texels = ReadTexelsGLES(*m_Device, padded, GL_TEXTURE_2D, 0, 0, 16, 16);
    const std::vector<std::array<uint8_t, 4>> cpu = Cpu(*t, 0);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
        {
            // Padding repeats the last column and row: texel (13, 5) of the padded image equals
            // CPU texel (11, 5).
            const int sx = std::min(x, 11), sy = std::min(y, 11);
            ASSERT_EQ(cpu[size_t(sy) * 12 + sx], texels[size_t(y) * 16 + x]) << x << "," << y;
        }
    // The scaled image is resampled, so its texels are not compared exactly. Green above 128 can
    // only come from the corner texel, since the checker colours have 20 and 30.
    const uint32_t scaled = GLName(t->GetTextureID());
    ASSERT_NE(0u, scaled);
    // The scaled image starts at the green corner texel.
    EXPECT_GT(ReadTexelsGLES(*m_Device, scaled, GL_TEXTURE_2D, 0, 0, 16, 16)[0][1], 128);
}

// The OpenGL ES device counting the resolves render textures ask of it.
class ResolveCountingDevice : public GfxDeviceGLES
{
public:
    // Counts, then forwards to the real resolve, so the test can check both how often it happened
    // and what it left in the texture.
    void ResolveColorSurface(RenderSurfaceHandle src, RenderSurfaceHandle dst) override
    {
        ++m_Resolves;
        GfxDeviceGLES::ResolveColorSurface(src, dst);
    }
    // Never reset, so tests compare with the total since SetUp built the device.
    int m_Resolves = 0;
};

// Runs render textures on a real GLES 3 context with a device that counts resolves. Textures from
// Make are kept until TearDown.
class RenderTextureMesaTest : public testing::Test
{
protected:
    using Rgba = std::array<uint8_t, 4>;
    void SetUp() override
    {
        // The context has to exist before a device can start on it, and the device has to be
        // started before its caps are worth saving.
        BeginMesaGLESTest(EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES3));
        m_Device = std::make_unique<ResolveCountingDevice>();
        ASSERT_TRUE(StartMesaGLESDevice(*m_Device, 8, 8));
        SetMainGfxDevice(m_Device.get());
        // Saved before the override below, so TearDown puts the real value back.
        m_SavedCaps = GetGraphicsCaps();
        // Mesa samples multisampled textures directly; the resolving path is the one under test.
        GetGraphicsCaps().gles.m_HasMultisampledTexture = false;
    }
    void TearDown() override
    {
        // No render texture may still be the active target when the loop below destroys it.
        RenderTexture::SetActive(nullptr);
        GetGraphicsCaps() = m_SavedCaps;
        // The quad is released through the device, so this comes before the device ends. It also
        // runs for a test that never initialised the quad.
        gles::UninitializeBlitFramebuffer(m_Quad, *m_Device);
        for (RenderTexture* texture : m_Textures)
            DestroySingleObject(texture);
        SetMainGfxDevice(nullptr);
        EndMesaGLESTest(m_Device);
    }
    RenderTexture* Make(int samples)
    {
        RenderTexture* texture = Object::Produce<RenderTexture>();
        m_Textures.push_back(texture);
        RenderTextureDesc desc;
        desc.width = kWidth;
        desc.height = kHeight;
        desc.antiAliasing = samples;
        // Colour only; Clear and ReadActive touch nothing else.
        desc.depthFormat = kDepthFormatNone;
        texture->SetRenderTextureDesc(desc);
        EXPECT_TRUE(texture->Create());
        return texture;
    }
    void Clear(const ColorRGBAf& color)
    {
        m_Device->SetViewport(RectT<int>(0, 0, kWidth, kHeight));
        // A GL clear is cut by the scissor rectangle, so it is switched off to make the clear
        // reach every pixel.
        m_Device->DisableScissor();
        m_Device->Clear(kGfxClearColor, color, 1.0f, 0);
    }
    // The active target's pixels, bottom row first.
    std::vector<Rgba> ReadActive()
    {
        std::vector<Rgba> pixels(size_t(kWidth) * kHeight);
        // Wraps the vector's own memory with rows of 16 x 4 = 64 bytes, so the readback writes
        // straight into the returned pixels.
        ImageReference image(kWidth, kHeight, kWidth * 4, kTexFormatRGBA32, pixels.data());
        EXPECT_TRUE(m_Device->ReadbackImage(image, 0, 0, kWidth, kHeight, 0, 0));
        return pixels;
    }
    // Unequal sides, so swapped width and height would show.
    static constexpr int kWidth = 16, kHeight = 8;
    std::unique_ptr<ResolveCountingDevice> m_Device;
    GraphicsCaps m_SavedCaps;
    std::vector<RenderTexture*> m_Textures;
    // Set up only by the test that draws with it, but released in TearDown so a failed assertion
    // cannot skip that.
    gles::BlitFramebufferDrawQuad m_Quad;
};

TEST_F(RenderTextureMesaTest, ACreatedTextureMadeActiveIsClearedAndReadBack)
{
    RenderTexture* texture = Make(1);
    ASSERT_TRUE(texture->IsCreated());
    ASSERT_TRUE(RenderTexture::SetActive(texture));
    EXPECT_EQ(texture, RenderTexture::GetActive());
    Clear(ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
    // 0.25, 0.5 and 0.75 times 255 are 63.75, 127.5 and 191.25; the tolerance of 1 allows for
    // either rounding. Alpha 1 is exactly 255.
    for (const Rgba& pixel : ReadActive())
    {
        ASSERT_NEAR(64, pixel[0], 1);
        ASSERT_NEAR(128, pixel[1], 1);
        ASSERT_NEAR(191, pixel[2], 1);
        ASSERT_EQ(255, pixel[3]);
    }
    // The texture's own GL texture holds the clear as well.
    const TextureGLES* record = m_Device->FindTexture(texture->GetTextureID());
    ASSERT_NE(nullptr, record);
    EXPECT_NEAR(128, ReadTexelsGLES(*m_Device, record->texture, GL_TEXTURE_2D, 0, 0, kWidth, kHeight)[5][1], 1);
}

TEST_F(RenderTextureMesaTest, AnAntialiasedTextureIsResolvedOnceWhenAnotherTargetIsBoundAndSamplesOnAQuad)
{
    RenderTexture* antialiased = Make(4);
    ASSERT_GT(antialiased->GetAntiAliasing(), 1) << "Mesa gives multisampled targets";
    // The resolved surface is the single-sampled copy that gets sampled later; without it there
    // would be nothing to resolve into.
    ASSERT_TRUE(antialiased->GetResolvedColorSurfaceHandle().IsValid());
    RenderTexture* plain = Make(1);
    ASSERT_TRUE(RenderTexture::SetActive(antialiased));
    Clear(ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(0, m_Device->m_Resolves) << "nothing is resolved while the samples are drawn to";

    // Switching away from the antialiased target is what triggers its resolve.
    ASSERT_TRUE(RenderTexture::SetActive(plain));
    EXPECT_EQ(1, m_Device->m_Resolves);
    // Going from the plain target to none and back must not repeat the resolve, as nothing was
    // drawn to the antialiased texture in between.
    RenderTexture::SetActive(nullptr);
    ASSERT_TRUE(RenderTexture::SetActive(plain));
    EXPECT_EQ(1, m_Device->m_Resolves) << "leaving other targets resolves nothing again";

    // The resolved texture drawn over the plain target.
    Clear(ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f));
    // The target was just cleared to blue, so red in every pixel shows both that the quad covers
    // it all and that the resolve carried the first clear over.
    ASSERT_TRUE(gles::InitializeBlitFramebuffer(m_Quad, *m_Device, 0, kBlitNoConversion));
    gles::BlitFramebuffer(m_Quad, *m_Device, antialiased->GetTextureID());
    for (const Rgba& pixel : ReadActive())
        ASSERT_EQ((Rgba{255, 0, 0, 255}), pixel);
}

// Texel (x, y) of layer `layer` of a 4 x 4 RGBA32 image: unique per layer and place.
std::array<uint8_t, 4> LayerTexel(int layer, int x, int y)
{
    // Layer 4 at (3, 2) gives 170, 53, 37. The largest value used, for layer 5, is 210, so nothing
    // wraps around in a byte.
    return {uint8_t(40 * layer + 10), uint8_t(16 * x + 5), uint8_t(16 * y + 5), 255};
}

// Expects 64 writable bytes in tightly packed rows, texel (x, y) at byte (y * 4 + x) * 4.
void FillLayer(uint8_t* pixels, int layer)
{
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            const std::array<uint8_t, 4> t = LayerTexel(layer, x, y);
            std::copy(t.begin(), t.end(), pixels + (y * 4 + x) * 4);
        }
}

// Lists the texels row by row, the order in which ReadTexelsGLES returns them.
std::vector<std::array<uint8_t, 4>> ExpectedLayer(int layer)
{
    std::vector<std::array<uint8_t, 4>> out;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            out.push_back(LayerTexel(layer, x, y));
    return out;
}

TEST_F(TextureMesaTest, ACubemapFaceAnArraySliceAndAVolumeSliceHoldTheirTexels)
{
    Cubemap* cube = Object::Produce<Cubemap>();
    ASSERT_TRUE(cube->InitTexture(4, 4, kTexFormatRGBA32, Texture2D::kNoMipmap, 6));
    // All six faces are written before the single upload, each through its own pointer.
    for (int face = 0; face < 6; ++face)
        FillLayer(cube->GetTextureData()->GetImagePointer(face), face);
    cube->UploadTexture(0);
    Texture2DArray* array = Object::Produce<Texture2DArray>();
    ASSERT_TRUE(array->InitTexture(4, 4, 3, kTexFormatRGBA32, false));
    // Slices of the array are stepped by the size it reports; the volume below uses 4 x 4 x 4 = 64
    // bytes directly, as it has no mips.
    for (int slice = 0; slice < 3; ++slice)
        FillLayer(array->GetRawImageData() + slice * array->GetSliceDataSize(), slice);
    array->UploadTexture();
    Texture3D* volume = Object::Produce<Texture3D>();
    ASSERT_TRUE(volume->InitTexture(4, 4, 2, kTexFormatRGBA32, false));
    for (int slice = 0; slice < 2; ++slice)
        FillLayer(volume->GetRawImageData() + slice * 64, slice);
    volume->UploadTexture();

    // Each check reads a layer other than 0, so an upload that put everything in the first layer,
    // or a readback that ignored the layer, would fail.
    EXPECT_EQ(ExpectedLayer(4),
              ReadTexelsGLES(*m_Device, GLName(cube->GetTextureID()), GL_TEXTURE_CUBE_MAP, 0, 4, 4, 4));
    EXPECT_EQ(ExpectedLayer(2),
              ReadTexelsGLES(*m_Device, GLName(array->GetTextureID()), GL_TEXTURE_2D_ARRAY, 0, 2, 4, 4));
    EXPECT_EQ(ExpectedLayer(1), ReadTexelsGLES(*m_Device, GLName(volume->GetTextureID()), GL_TEXTURE_3D, 0, 1, 4, 4));
    // m_Textures holds Texture2D pointers only, so these three are destroyed by hand, while the
    // device is still the main one.
    DestroySingleObject(cube);
    DestroySingleObject(array);
    DestroySingleObject(volume);
}
} // namespace texture_mesa_tests
