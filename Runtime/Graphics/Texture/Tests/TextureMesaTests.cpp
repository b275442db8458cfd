// Textures uploaded through the OpenGL ES device on Mesa: what the GL
// textures hold, level by level and layer by layer, against the CPU pixels.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTexelReadback.h"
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
class TextureMesaTest : public GLESDeviceFixture
{
protected:
    void SetUp() override
    {
        GLESDeviceFixture::SetUp();
        SetMainGfxDevice(m_Device.get());
        m_SavedCaps = GetGraphicsCaps();
    }
    void TearDown() override
    {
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
        Texture2D* t = Object::Produce<Texture2D>();
        m_Textures.push_back(t);
        EXPECT_TRUE(
            t->InitTexture(width, height, kTexFormatRGBA32, mips ? Texture2D::kMipmapMask : Texture2D::kNoMipmap, 1));
        std::vector<ColorRGBA32> colors(size_t(width) * height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                colors[size_t(y) * width + x] =
                    ((x / 2 + y / 2) % 2) != 0 ? ColorRGBA32(250, 20, 10, 255) : ColorRGBA32(10, 30, 240, 255);
        colors[0] = ColorRGBA32(0, 255, 0, 255);
        EXPECT_TRUE(t->SetPixels32(0, colors.data(), int(colors.size())));
        return t;
    }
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
    t->RebuildMipMap();
    Texture::SetMasterTextureLimit(1, false);
    t->UploadTexture(0);
    const uint32_t name = GLName(t->GetTextureID());
    ASSERT_NE(0u, name);
    EXPECT_EQ(Cpu(*t, 1), ReadTexelsGLES(*m_Device, name, GL_TEXTURE_2D, 0, 0, 16, 16));
}

TEST_F(TextureMesaTest, UnderRestrictedSupportTheUnscaledIdHoldsThePaddedImage)
{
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
            const int sx = std::min(x, 11), sy = std::min(y, 11);
            ASSERT_EQ(cpu[size_t(sy) * 12 + sx], texels[size_t(y) * 16 + x]) << x << "," << y;
        }
    const uint32_t scaled = GLName(t->GetTextureID());
    ASSERT_NE(0u, scaled);
    // The scaled image starts at the green corner texel.
    EXPECT_GT(ReadTexelsGLES(*m_Device, scaled, GL_TEXTURE_2D, 0, 0, 16, 16)[0][1], 128);
}
// Texel (x, y) of layer `layer` of a 4 x 4 RGBA32 image: unique per layer and place.
std::array<uint8_t, 4> LayerTexel(int layer, int x, int y)
{
    return {uint8_t(40 * layer + 10), uint8_t(16 * x + 5), uint8_t(16 * y + 5), 255};
}

void FillLayer(uint8_t* pixels, int layer)
{
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            const std::array<uint8_t, 4> t = LayerTexel(layer, x, y);
            std::copy(t.begin(), t.end(), pixels + (y * 4 + x) * 4);
        }
}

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
    for (int face = 0; face < 6; ++face)
        FillLayer(cube->GetTextureData()->GetImagePointer(face), face);
    cube->UploadTexture(0);
    Texture2DArray* array = Object::Produce<Texture2DArray>();
    ASSERT_TRUE(array->InitTexture(4, 4, 3, kTexFormatRGBA32, false));
    for (int slice = 0; slice < 3; ++slice)
        FillLayer(array->GetRawImageData() + slice * array->GetSliceDataSize(), slice);
    array->UploadTexture();
    Texture3D* volume = Object::Produce<Texture3D>();
    ASSERT_TRUE(volume->InitTexture(4, 4, 2, kTexFormatRGBA32, false));
    for (int slice = 0; slice < 2; ++slice)
        FillLayer(volume->GetRawImageData() + slice * 64, slice);
    volume->UploadTexture();

    EXPECT_EQ(ExpectedLayer(4),
              ReadTexelsGLES(*m_Device, GLName(cube->GetTextureID()), GL_TEXTURE_CUBE_MAP, 0, 4, 4, 4));
    EXPECT_EQ(ExpectedLayer(2),
              ReadTexelsGLES(*m_Device, GLName(array->GetTextureID()), GL_TEXTURE_2D_ARRAY, 0, 2, 4, 4));
    EXPECT_EQ(ExpectedLayer(1), ReadTexelsGLES(*m_Device, GLName(volume->GetTextureID()), GL_TEXTURE_3D, 0, 1, 4, 4));
    DestroySingleObject(cube);
    DestroySingleObject(array);
    DestroySingleObject(volume);
}
} // namespace texture_mesa_tests
