// The effects on Mesa's OpenGL ES: the effect shaders compile, the blur
// spreads a hard edge through the camera's filter callback, and an effect
// without its shader hands the frame on unchanged.
#include <gtest/gtest.h>

#include "Platform/OpenGLES/EAGLContext.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTexelReadback.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Scripts/Engine/Graphics/GraphicsClasses.h"
#include "Scripts/Game/Effects/BlurOptimized.h"
#include "Scripts/Game/Effects/Tests/EffectTestSupport.h"

#include <array>
#include <memory>
#include <vector>

namespace effect_pixel_tests
{
namespace oe = OrreryEngine;
using effect_tests::EffectFixture;

constexpr int kWidth = 64;
constexpr int kHeight = 32;

class EffectPixelTest : public EffectFixture
{
protected:
    void StartDevice() override
    {
        BeginMesaGLESTest(EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES3));
        m_Gles = std::make_unique<GfxDeviceGLES>();
        ASSERT_TRUE(StartMesaGLESDevice(*m_Gles, kWidth, kHeight));
        SetMainGfxDevice(m_Gles.get());
    }
    void StopDevice() override
    {
        SetMainGfxDevice(nullptr);
        EndMesaGLESTest(m_Gles);
    }
    // A texture white left of x = 32 and black from there on.
    Texture2D* Edge()
    {
        Texture2D* texture = Object::Produce<Texture2D>();
        m_Owned.push_back(texture->GetInstanceID());
        EXPECT_TRUE(texture->InitTexture(kWidth, kHeight, kTexFormatRGBA32, Texture2D::kNoMipmap, 1));
        std::vector<ColorRGBA32> colors(size_t(kWidth) * kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                colors[size_t(y) * kWidth + x] = x < kWidth / 2 ? ColorRGBA32(255, 255, 255, 255)
                                                                : ColorRGBA32(0, 0, 0, 255);
        EXPECT_TRUE(texture->SetPixels32(0, colors.data(), int(colors.size())));
        texture->Apply(false, false);
        return texture;
    }
    // The red channel of one row.
    std::vector<int> Row(RenderTexture* texture, int y)
    {
        const TextureGLES* record = m_Gles->FindTexture(texture->GetTextureID());
        EXPECT_NE(nullptr, record);
        const std::vector<std::array<uint8_t, 4>> texels =
            ReadTexelsGLES(*m_Gles, record ? record->texture : 0, GL_TEXTURE_2D, 0, 0, kWidth, kHeight);
        std::vector<int> row;
        for (int x = 0; x < kWidth; ++x)
            row.push_back(texels[size_t(y) * kWidth + x][0]);
        return row;
    }
    RenderTexture* EdgeSource()
    {
        RenderTexture* source = MakeTexture(kWidth, kHeight, "source");
        oe::Graphics::Blit(Managed<oe::Texture>(Edge()), Managed<oe::RenderTexture>(source));
        return source;
    }
    std::unique_ptr<GfxDeviceGLES> m_Gles;
};

TEST_F(EffectPixelTest, TheEffectShadersCompileInEveryVariant)
{
    for (const char* file : {"BlurOptimized.shader", "Water.shader"})
    {
        Shader* shader = LoadShader(file);
        EXPECT_TRUE(shader->IsSupported()) << file;
    }
}

TEST_F(EffectPixelTest, TheBlurSpreadsAHardEdgeAndAMissingShaderHandsTheFrameOn)
{
    RenderTexture* source = EdgeSource();
    const std::vector<int> before = Row(source, kHeight / 2);
    ASSERT_EQ(255, before[kWidth / 2 - 1]) << testing::PrintToString(before);
    ASSERT_EQ(0, before[kWidth / 2]);

    Camera& camera = MakeCamera("Main", Vector3f());
    oe::BlurOptimized* blur = AddEffect<oe::BlurOptimized>(camera.GetGameObject());
    blur->blurShader = Managed<oe::Shader>(LoadShader("BlurOptimized.shader"));
    RenderTexture* destination = MakeTexture(kWidth, kHeight, "destination");
    RunFilter(blur, source, destination);
    const std::vector<int> blurred = Row(destination, kHeight / 2);
    // Both sides of the edge move toward each other; far from it the colours stay.
    EXPECT_LT(blurred[kWidth / 2 - 1], 250);
    EXPECT_GT(blurred[kWidth / 2], 5);
    EXPECT_GT(blurred[kWidth / 2 - 1], blurred[kWidth / 2]);
    EXPECT_GT(blurred[2], 240);
    EXPECT_LT(blurred[kWidth - 3], 15);
    EXPECT_EQ(0, effect_tests::OutstandingTemporaries());

    // Without its shader the effect copies the frame as it is.
    oe::BlurOptimized* missing = AddEffect<oe::BlurOptimized>(MakeCamera("Other", Vector3f()).GetGameObject());
    RenderTexture* copied = MakeTexture(kWidth, kHeight, "copied");
    RunFilter(missing, source, copied);
    EXPECT_EQ(before, Row(copied, kHeight / 2));
}
} // namespace effect_pixel_tests
