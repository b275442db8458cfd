// The effects on Mesa's OpenGL ES: the effect shaders compile, the blur
// spreads a hard edge through the camera's filter callback, and an effect
// without its shader hands the frame on unchanged.
#include <gtest/gtest.h>

#include "Platform/OpenGLES/EAGLContext.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTexelReadback.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Graphics/Mesh/Renderer/MeshFilter.h"
#include "Runtime/Graphics/Mesh/Renderer/MeshRenderer.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Tests/ShaderTestSupport.h"
#include "Runtime/Transform/Transform.h"
#include "Scripts/Game/Effects/Water.h"
#include "Tools/MeshBuilder/ProceduralMeshes.h"
#include "Scripts/Engine/Graphics/GraphicsClasses.h"
#include "Scripts/Game/Effects/Antialiasing.h"
#include "Scripts/Game/Effects/Bloom.h"
#include "Scripts/Game/Effects/BloomAndFlares.h"
#include "Scripts/Game/Effects/BloomOptimized.h"
#include "Scripts/Game/Effects/ContrastEnhance.h"
#include "Scripts/Game/Effects/CreaseShading.h"
#include "Scripts/Game/Effects/DepthOfField.h"
#include "Scripts/Game/Effects/ColorCorrectionLookup.h"
#include "Scripts/Engine/Texture/TextureClasses.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Scripts/Game/Effects/BlurOptimized.h"
#include "Scripts/Game/Effects/CameraMotionBlur.h"
#include "Scripts/Game/Effects/ColorCorrectionCurves.h"
#include "Scripts/Game/Effects/ScreenEffects.h"
#include "Scripts/Game/Effects/ScreenSpaceAmbientObscurance.h"
#include "Scripts/Game/Effects/Tonemapping.h"
#include "Scripts/Game/Effects/Tests/EffectTestSupport.h"

#include <algorithm>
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
    // A texture white left of x = 32 and black from there on; or, boxed, white only
    // in an 8 x 8 square at the centre. The two levels may be other greys.
    Texture2D* Edge(bool boxed = false, uint8_t high = 255, uint8_t low = 0)
    {
        Texture2D* texture = Object::Produce<Texture2D>();
        m_Owned.push_back(texture->GetInstanceID());
        EXPECT_TRUE(texture->InitTexture(kWidth, kHeight, kTexFormatRGBA32, Texture2D::kNoMipmap, 1));
        std::vector<ColorRGBA32> colors(size_t(kWidth) * kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
            {
                const bool inBox = x >= 28 && x < 36 && y >= 12 && y < 20;
                colors[size_t(y) * kWidth + x] = (boxed ? inBox : x < kWidth / 2) ? ColorRGBA32(high, high, high, 255)
                                                                                  : ColorRGBA32(low, low, low, 255);
            }
        EXPECT_TRUE(texture->SetPixels32(0, colors.data(), int(colors.size())));
        texture->Apply(false, false);
        return texture;
    }
    std::vector<std::array<uint8_t, 4>> Texels(RenderTexture* texture)
    {
        const TextureGLES* record = m_Gles->FindTexture(texture->GetTextureID());
        EXPECT_NE(nullptr, record);
        return ReadTexelsGLES(*m_Gles, record ? record->texture : 0, GL_TEXTURE_2D, 0, 0, texture->GetDataWidth(),
                              texture->GetDataHeight());
    }
    // The red channel of one row.
    std::vector<int> Row(RenderTexture* texture, int y)
    {
        const std::vector<std::array<uint8_t, 4>> texels = Texels(texture);
        std::vector<int> row;
        for (int x = 0; x < kWidth; ++x)
            row.push_back(texels[size_t(y) * kWidth + x][0]);
        return row;
    }
    RenderTexture* EdgeSource(bool boxed = false, uint8_t high = 255, uint8_t low = 0)
    {
        RenderTexture* source = MakeTexture(kWidth, kHeight, "source");
        oe::Graphics::Blit(Managed<oe::Texture>(Edge(boxed, high, low)), Managed<oe::RenderTexture>(source));
        return source;
    }
    // An object drawing the mesh with a material of the shader.
    GameObject& MakeDrawn(const char* name, Mesh* mesh, Shader* shader, const Vector3f& position)
    {
        GameObject* go = NewGameObject(name);
        go->QueryTransform()->SetPosition(position);
        MeshFilter* filter = static_cast<MeshFilter*>(AddComponent(*go, TypeOf<MeshFilter>()));
        MeshRenderer* renderer = static_cast<MeshRenderer*>(AddComponent(*go, TypeOf<MeshRenderer>()));
        filter->SetSharedMesh(PPtr<Mesh>(mesh)); // with its renderer there, which takes the mesh
        Material* material = Material::CreateMaterial(shader, Object::kHideAndDontSave);
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(PPtr<Material>(material), 0);
        m_Materials.push_back(material);
        return *go;
    }
    Mesh* BuiltMesh(const char* name)
    {
        Mesh* mesh = BuildProceduralMesh(name);
        m_Owned.push_back(mesh->GetInstanceID());
        return mesh;
    }
    std::unique_ptr<GfxDeviceGLES> m_Gles;
    std::vector<Material*> m_Materials;
};

TEST_F(EffectPixelTest, TheEffectShadersCompileInEveryVariant)
{
    for (const char* file : {"BlurOptimized.shader",
                             "BloomOptimized.shader",
                             "Water.shader",
                             "BloomScreenBlend.shader",
                             "BloomLensFlare.shader",
                             "BloomBrightPass.shader",
                             "BloomBlurAndFlares.shader",
                             "BloomVignette.shader",
                             "BloomSeparableBlur.shader",
                             "BloomAdd.shader",
                             "BloomStreaks.shader",
                             "BloomBrightPassAlpha.shader",
                             "AntialiasingPlainA.shader",
                             "AntialiasingThreeParameter.shader",
                             "AntialiasingAnisoSource.shader",
                             "AntialiasingPlainB.shader",
                             "AntialiasingTwoParameter.shader",
                             "AntialiasingPlainC.shader",
                             "AntialiasingTwoStage.shader",
                             "ContrastComposite.shader",
                             "CreaseDepthFetch.shader",
                             "CreaseApply.shader",
                             "ColorCorrection3DLut.shader",
                             "Tonemapper.shader",
                             "ColorCorrectionCurvesSimple.shader",
                             "ColorCorrectionCurvesDepth.shader",
                             "ColorCorrectionSelective.shader",
                             "CameraMotionBlur.shader",
                             "CameraMotionBlurCompute.shader",
                             "CameraMotionBlurClear.shader",
                             "Fisheye.shader",
                             "ScreenOverlay.shader",
                             "EdgeDetect.shader",
                             "TiltShift.shader",
                             "Vignette.shader",
                             "ChromaticAberration.shader",
                             "NoiseAndGrain.shader",
                             "NoiseAndGrainCompute.shader",
                             "GlobalFog.shader",
                             "DepthOfFieldScatter.shader",
                             "DepthOfFieldBokehScatter.shader",
                             "DepthOfFieldDeprecated.shader",
                             "DepthOfFieldBlur.shader",
                             "DepthOfFieldBokeh.shader",
                             "ScreenSpaceAmbientObscurance.shader",
                             "SunShafts.shader",
                             "SimpleClear.shader"})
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
// A bright square on black: the bloom lights pixels a few texels outside it,
// keeps the square bright and leaves the far corners black.
TEST_F(EffectPixelTest, TheBloomBrightensAroundABrightSquare)
{
    RenderTexture* source = EdgeSource(true);
    const std::vector<int> before = Row(source, 16);
    ASSERT_EQ(0, before[25]);
    ASSERT_EQ(255, before[31]);
    Camera& camera = MakeCamera("Main", Vector3f());
    oe::BloomOptimized* bloom = AddEffect<oe::BloomOptimized>(camera.GetGameObject());
    bloom->fastBloomShader = Managed<oe::Shader>(LoadShader("BloomOptimized.shader"));
    bloom->workingSize = 1;
    bloom->blurSize = 3.0f;
    RenderTexture* destination = MakeTexture(kWidth, kHeight, "destination");
    RunFilter(bloom, source, destination);
    const std::vector<int> after = Row(destination, 16);
    EXPECT_GT(after[25], before[25] + 10) << testing::PrintToString(after);
    EXPECT_GT(after[38], before[38] + 10) << testing::PrintToString(after);
    EXPECT_EQ(255, after[31]);
    EXPECT_EQ(0, after[1]);
    EXPECT_EQ(0, after[kWidth - 2]);
}

// The quarter-size bloom on the bright square: its glow lights the texels
// beside the square and leaves the corners black; horizontal streaks reach
// further along the square's rows than the glow, and not above it.
TEST_F(EffectPixelTest, TheBloomGlowsAroundABrightSquareAndItsStreaksRunSideways)
{
    RenderTexture* source = EdgeSource(true);
    struct Result
    {
        std::vector<int> row, column;
    };
    oe::Bloom* bloom = AddEffect<oe::Bloom>(MakeCamera("Main", Vector3f()).GetGameObject());
    bloom->screenBlendShader = Managed<oe::Shader>(LoadShader("BloomScreenBlend.shader"));
    bloom->lensFlareShader = Managed<oe::Shader>(LoadShader("BloomLensFlare.shader"));
    bloom->blurAndFlaresShader = Managed<oe::Shader>(LoadShader("BloomBlurAndFlares.shader"));
    bloom->brightPassFilterShader = Managed<oe::Shader>(LoadShader("BloomBrightPass.shader"));
    bloom->glowSpread = 40.0f;
    bloom->glowStrength = 1.0f;
    bloom->compositePass = 0;
    bloom->flareCutoff = 0.0f;
    bloom->streakLength = 6.0f;
    bloom->ghostTintA = oe::Color(1.0f, 1.0f, 1.0f, 1.0f);
    auto run = [&](float flareStrength)
    {
        bloom->flareStrength = flareStrength;
        RenderTexture* destination = MakeTexture(kWidth, kHeight, "destination");
        RunFilter(bloom, source, destination);
        EXPECT_EQ(0, effect_tests::OutstandingTemporaries());
        const std::vector<std::array<uint8_t, 4>> texels = Texels(destination);
        Result result;
        for (int x = 0; x < kWidth; ++x)
            result.row.push_back(texels[size_t(16) * kWidth + x][0]);
        for (int y = 0; y < kHeight; ++y)
            result.column.push_back(texels[size_t(y) * kWidth + 32][0]);
        return result;
    };
    const Result glow = run(0.0f);
    const Result streaks = run(1.0f);
    // The glow: beside the square brighter, the square itself full, the far end black.
    EXPECT_GT(glow.row[25], 20) << testing::PrintToString(glow.row);
    EXPECT_GT(glow.column[10], 20) << testing::PrintToString(glow.column);
    EXPECT_EQ(255, glow.row[31]);
    EXPECT_EQ(0, glow.row[2]);
    // The streaks run the whole row but add little above and below the square.
    EXPECT_GT(streaks.row[2], glow.row[2] + 50) << testing::PrintToString(streaks.row);
    EXPECT_LT(streaks.column[1], glow.column[1] + 10) << testing::PrintToString(streaks.column);
}

// The older bloom on the bright square, with and without its streaks.
TEST_F(EffectPixelTest, TheOlderBloomGlowsAroundABrightSquare)
{
    RenderTexture* source = EdgeSource(true);
    oe::BloomAndFlares* bloom = AddEffect<oe::BloomAndFlares>(MakeCamera("Main", Vector3f()).GetGameObject());
    bloom->screenBlendShader = Managed<oe::Shader>(LoadShader("BloomScreenBlend.shader"));
    bloom->lensFlareShader = Managed<oe::Shader>(LoadShader("BloomLensFlare.shader"));
    bloom->vignetteShader = Managed<oe::Shader>(LoadShader("BloomVignette.shader"));
    bloom->separableBlurShader = Managed<oe::Shader>(LoadShader("BloomSeparableBlur.shader"));
    bloom->addShader = Managed<oe::Shader>(LoadShader("BloomAdd.shader"));
    bloom->streakShader = Managed<oe::Shader>(LoadShader("BloomStreaks.shader"));
    bloom->brightPassFilterShader = Managed<oe::Shader>(LoadShader("BloomBrightPassAlpha.shader"));
    bloom->glowSpread = 40.0f;
    bloom->flareCutoff = 0.0f;
    bloom->ghostTintA = oe::Color(1.0f, 1.0f, 1.0f, 1.0f);
    auto run = [&](bool flares)
    {
        bloom->flaresOn = flares;
        RenderTexture* destination = MakeTexture(kWidth, kHeight, "destination");
        RunFilter(bloom, source, destination);
        EXPECT_EQ(0, effect_tests::OutstandingTemporaries());
        return Row(destination, 16);
    };
    const std::vector<int> glow = run(false);
    const std::vector<int> streaks = run(true);
    EXPECT_GT(glow[25], 20) << testing::PrintToString(glow);
    EXPECT_EQ(255, glow[31]);
    EXPECT_EQ(0, glow[2]);
    EXPECT_GT(streaks[2], glow[2] + 40) << testing::PrintToString(streaks);
}

// The hard edge is softened on its two sides by the methods with a single
// pass and with two stages; far from it the frame is untouched.
TEST_F(EffectPixelTest, AntialiasingSoftensAHardEdgeOnly)
{
    RenderTexture* source = EdgeSource();
    oe::Antialiasing* aa = AddEffect<oe::Antialiasing>(MakeCamera("Main", Vector3f()).GetGameObject());
    aa->plainCShader = Managed<oe::Shader>(LoadShader("AntialiasingPlainC.shader"));
    aa->threeParameterShader = Managed<oe::Shader>(LoadShader("AntialiasingThreeParameter.shader"));
    aa->twoStageShader = Managed<oe::Shader>(LoadShader("AntialiasingTwoStage.shader"));
    for (oe::AAMode method : {oe::AAMode::ThreeParameter, oe::AAMode::TwoStage})
    {
        SCOPED_TRACE(int(method));
        aa->method = int32_t(method);
        RenderTexture* destination = MakeTexture(kWidth, kHeight, "destination");
        RunFilter(aa, source, destination);
        const std::vector<int> row = Row(destination, kHeight / 2);
        EXPECT_GT(row[kWidth / 2 - 1], 150) << testing::PrintToString(row);
        EXPECT_LT(row[kWidth / 2 - 1], 235);
        EXPECT_GT(row[kWidth / 2], 20);
        EXPECT_LT(row[kWidth / 2], 105);
        EXPECT_EQ(255, row[kWidth / 2 - 3]);
        EXPECT_EQ(0, row[kWidth / 2 + 2]);
        EXPECT_EQ(0, effect_tests::OutstandingTemporaries());
    }
}

// The unsharp mask on a grey edge: each side moves away from the other near
// the edge and keeps its level far from it.
TEST_F(EffectPixelTest, ContrastEnhanceSteepensAGreyEdge)
{
    RenderTexture* source = EdgeSource(false, 192, 64);
    oe::ContrastEnhance* contrast = AddEffect<oe::ContrastEnhance>(MakeCamera("Main", Vector3f()).GetGameObject());
    contrast->separableBlurShader = Managed<oe::Shader>(LoadShader("BloomSeparableBlur.shader"));
    contrast->contrastCompositeShader = Managed<oe::Shader>(LoadShader("ContrastComposite.shader"));
    contrast->intensity = 1.0f;
    RenderTexture* destination = MakeTexture(kWidth, kHeight, "destination");
    RunFilter(contrast, source, destination);
    const std::vector<int> row = Row(destination, kHeight / 2);
    EXPECT_GT(row[kWidth / 2 - 1], 192 + 15) << testing::PrintToString(row);
    EXPECT_LT(row[kWidth / 2], 64 - 15);
    EXPECT_NEAR(192, row[2], 3);
    EXPECT_NEAR(64, row[kWidth - 3], 3);
    EXPECT_EQ(0, effect_tests::OutstandingTemporaries());
}

// Crease shading over a pit in the depth (an 8 x 8 square far behind the rest):
// the frame darkens just inside the pit's rim and nowhere in front of it.
TEST_F(EffectPixelTest, CreaseShadingDarkensTheRimOfAPitInTheDepth)
{
    Camera& camera = MakeCamera("Main", Vector3f());
    camera.SetNear(1.0f);
    camera.SetFar(10.0f);
    camera.SetCameraShaderProps();
    // Depth-buffer values whose linear depths are 0.2 (142) and 0.8 (248) for these planes.
    Tintwork::FastPropertyName depthName;
    depthName.Init("_CameraDepthTexture");
    FastTexturePropertyName depthNames(depthName);
    const TextureRef depth = MakeTextureRef(Edge(true, 248, 142));
    Tintwork::GetGlobalShaderProperties().SetTextureFromTextureRef(depthNames, &depth);

    RenderTexture* source = EdgeSource(false, 128, 128);
    oe::CreaseShading* crease = AddEffect<oe::CreaseShading>(camera.GetGameObject());
    crease->blurShader = Managed<oe::Shader>(LoadShader("BloomSeparableBlur.shader"));
    crease->depthFetchShader = Managed<oe::Shader>(LoadShader("CreaseDepthFetch.shader"));
    crease->creaseApplyShader = Managed<oe::Shader>(LoadShader("CreaseApply.shader"));
    crease->creaseStrength = 1.0f;
    crease->blurPasses = 2;
    crease->blurReach = 32.0f;
    RenderTexture* destination = MakeTexture(kWidth, kHeight, "destination");
    RunFilter(crease, source, destination);
    const TextureRef none = MakeTextureRef(nullptr);
    Tintwork::GetGlobalShaderProperties().SetTextureFromTextureRef(depthNames, &none);

    const std::vector<int> row = Row(destination, kHeight / 2);
    EXPECT_LT(row[28], 128 - 15) << testing::PrintToString(row);
    EXPECT_LT(row[35], 128 - 15);
    for (int x : {2, 20, 26, 37, 44, kWidth - 3})
        EXPECT_NEAR(128, row[x], 2) << x;
    EXPECT_EQ(0, effect_tests::OutstandingTemporaries());
}

// A strip that rotates the channels (red out = green in, green out = blue in,
// blue out = red in): tiles, columns and the top-down rows must all land on
// their own axes of the lookup for the colours to come out rotated.
TEST_F(EffectPixelTest, TheColourLookupAppliesAConvertedStripAxisByAxis)
{
    // The test device leaves the shared caps unfilled; OpenGL ES 3 has volume textures.
    GetGraphicsCaps().m_Has3DTextures = true;
    oe::Texture2D* strip = oe::Texture2D::NewWithFormat(256, 16, int32_t(oe::TextureFormat::RGBA32), false, true);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 256; ++x)
        {
            const float red = float(x % 16) / 15.0f, green = float(15 - y) / 15.0f, blue = float(x / 16) / 15.0f;
            strip->SetPixel(x, y, oe::Color(green, blue, red, 1.0f));
        }
    strip->ApplyAll();

    Texture2D* colour = Object::Produce<Texture2D>();
    m_Owned.push_back(colour->GetInstanceID());
    ASSERT_TRUE(colour->InitTexture(kWidth, kHeight, kTexFormatRGBA32, Texture2D::kNoMipmap, 1));
    std::vector<ColorRGBA32> colors(size_t(kWidth) * kHeight, ColorRGBA32(255, 102, 0, 255));
    ASSERT_TRUE(colour->SetPixels32(0, colors.data(), int(colors.size())));
    colour->Apply(false, false);
    RenderTexture* source = MakeTexture(kWidth, kHeight, "source");
    oe::Graphics::Blit(Managed<oe::Texture>(colour), Managed<oe::RenderTexture>(source));

    auto* lookup = AddEffect<oe::ColorCorrectionLookup>(MakeCamera("Main", Vector3f()).GetGameObject());
    lookup->lookupShader = Managed<oe::Shader>(LoadShader("ColorCorrection3DLut.shader"));
    lookup->Convert(strip, corvid::NewString("Rotate"));
    RenderTexture* destination = MakeTexture(kWidth, kHeight, "destination");
    RunFilter(lookup, source, destination);
    const std::array<uint8_t, 4> texel = Texels(destination)[size_t(kHeight / 2) * kWidth + kWidth / 2];
    EXPECT_NEAR(102, texel[0], 3);
    EXPECT_NEAR(0, texel[1], 3);
    EXPECT_NEAR(255, texel[2], 3);
}

// A red cube above a water plane, seen from above: the water shows the cube's
// mirror image where the mirror puts it and its own colour elsewhere; the
// simple variant shows no red at all.
TEST_F(EffectPixelTest, TheWaterMirrorsTheCubeWhereTheReflectionPutsIt)
{
    struct Case
    {
        oe::WaterMode mode;
        bool mirrored;
    } cases[] = {{oe::WaterMode::Refractive, true}, {oe::WaterMode::Simple, false}};
    for (const Case& c : cases)
    {
        Camera& camera = MakeCamera("Main", Vector3f(0, 3, -6));
        camera.GetGameObject().QueryTransform()->SetRotation(EulerToQuaternion(Vector3f(0.35f, 0, 0), math::kOrderZXY));
        camera.SetClearFlags(2);
        camera.SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
        RenderTexture* frame = MakeTexture(kWidth, kHeight, "frame");
        camera.SetTargetTexture(frame);
        Shader* unlit = LoadShader("Unlit-Color.shader");
        GameObject& cube = MakeDrawn("Cube", BuiltMesh("Cube.fbx"), unlit, Vector3f(0, 1.2f, 2));
        cube.GetComponent<Transform>().SetLocalScale(Vector3f(1.5f, 1.5f, 1.5f));
        m_Materials.back()->SetColor(shader_test_support::PropertyName("_Color"), ColorRGBAf(1, 0, 0, 1));
        GameObject& lake = MakeDrawn("Lake", BuiltMesh("New-Plane.fbx"), LoadShader("Water.shader"), Vector3f());
        lake.SetLayer(4);
        AddEffect<oe::Water>(lake)->waterMode = c.mode;
        RenderManager::UpdateAllRenderers(); // as each frame does before its cameras
        Managed<oe::Camera>(&camera)->Render();
        const std::vector<std::array<uint8_t, 4>> texels = Texels(frame);
        // The mirror image of the cube's centre, and a point of the water off to the side.
        const Vector3f image = camera.WorldToScreenPoint(Vector3f(0, -1.2f, 2));
        const Vector3f side = camera.WorldToScreenPoint(Vector3f(-4, 0, 0.5f));
        ASSERT_TRUE(image.x >= 0 && image.x < kWidth && image.y >= 0 && image.y < kHeight);
        ASSERT_TRUE(side.x >= 0 && side.x < kWidth && side.y >= 0 && side.y < kHeight);
        const std::array<uint8_t, 4> mirrored = texels[size_t(image.y) * kWidth + size_t(image.x)];
        const std::array<uint8_t, 4> water = texels[size_t(side.y) * kWidth + size_t(side.x)];
        SCOPED_TRACE(int(c.mode));
        EXPECT_NEAR(26, water[0], 6);
        EXPECT_NEAR(77, water[1], 6);
        EXPECT_NEAR(128, water[2], 6);
        if (c.mirrored)
            EXPECT_GT(int(mirrored[0]), int(water[0]) + 100) << int(mirrored[0]);
        else
            EXPECT_EQ(water, mirrored);
        EXPECT_FALSE(oe::Water::insideWater);
        for (GameObject* go : {&camera.GetGameObject(), &cube, &lake})
            DestroyObjectHighLevel(go);
        GetRendererScene().ApplyPendingAddRemoveNodes();
        GetRenderManager().AddRemoveCamerasDelayed();
    }
}
TEST_F(EffectPixelTest, TonemappingCompressesBrightnessFixedAndAdapted)
{
    GetGraphicsCaps().m_SupportsRenderTextureFormat[2] = true;
    // Simple Reinhard at exposure 1: white becomes a half, black stays black.
    RenderTexture* edge = EdgeSource();
    auto* fixed = AddEffect<oe::Tonemapping>(MakeCamera("Fixed", Vector3f()).GetGameObject());
    fixed->tonemapper = Managed<oe::Shader>(LoadShader("Tonemapper.shader"));
    fixed->exposureAdjustment = 1.0f;
    RenderTexture* destination = MakeTexture(kWidth, kHeight, "destination");
    RunFilter(fixed, edge, destination);
    std::vector<int> row = Row(destination, kHeight / 2);
    EXPECT_NEAR(128, row[8], 3);
    EXPECT_NEAR(0, row[kWidth - 8], 3);

    // The user curve: without one the ramp to time 2 is baked, so white (at
    // half the range) maps to the ramp's middle.
    fixed->type = 1;
    RunFilter(fixed, edge, destination);
    row = Row(destination, kHeight / 2);
    EXPECT_NEAR(128, row[8], 4);
    EXPECT_NEAR(0, row[kWidth - 8], 3);
    oe::AnimationCurve::Finalize(fixed->remapCurve);
    fixed->remapCurve = nullptr;

    // Adaptive Reinhard on an even grey: the measured average maps to the
    // middle grey, 0.4 / 1.4 of full.
    RenderTexture* grey = EdgeSource(false, 128, 128);
    auto* adaptive = AddEffect<oe::Tonemapping>(MakeCamera("Adaptive", Vector3f()).GetGameObject());
    adaptive->tonemapper = fixed->tonemapper;
    adaptive->type = 5;
    adaptive->adaptiveTextureSize = 16;
    RunFilter(adaptive, grey, destination);
    row = Row(destination, kHeight / 2);
    EXPECT_NEAR(73, row[8], 4);
    EXPECT_NEAR(73, row[kWidth - 8], 4);
}

TEST_F(EffectPixelTest, TheColourCurvesRemapEachChannelThroughItsRow)
{
    Texture2D* colour = Object::Produce<Texture2D>();
    m_Owned.push_back(colour->GetInstanceID());
    ASSERT_TRUE(colour->InitTexture(kWidth, kHeight, kTexFormatRGBA32, Texture2D::kNoMipmap, 1));
    std::vector<ColorRGBA32> colors(size_t(kWidth) * kHeight, ColorRGBA32(255, 102, 0, 255));
    ASSERT_TRUE(colour->SetPixels32(0, colors.data(), int(colors.size())));
    colour->Apply(false, false);
    RenderTexture* source = MakeTexture(kWidth, kHeight, "source");
    oe::Graphics::Blit(Managed<oe::Texture>(colour), Managed<oe::RenderTexture>(source));

    auto* curves = AddEffect<oe::ColorCorrectionCurves>(MakeCamera("Main", Vector3f()).GetGameObject());
    curves->simpleShader = Managed<oe::Shader>(LoadShader("ColorCorrectionCurvesSimple.shader"));
    curves->depthShader = Managed<oe::Shader>(LoadShader("ColorCorrectionCurvesDepth.shader"));
    curves->selectiveShader = Managed<oe::Shader>(LoadShader("ColorCorrectionSelective.shader"));
    std::vector<oe::AnimationCurve*> made = {curves->redCurve,      curves->greenCurve,    curves->blueCurve,
                                             curves->depthCurve,    curves->depthRedCurve, curves->depthGreenCurve,
                                             curves->depthBlueCurve};
    // Red inverted, blue raised to a constant 0.6; green keeps the identity.
    corvid::ArrayOf<oe::Keyframe>* inverted = corvid::NewArray<oe::Keyframe>(2);
    (*inverted)[0] = oe::Keyframe(0.0f, 1.0f);
    (*inverted)[1] = oe::Keyframe(1.0f, 0.0f);
    curves->redCurve = oe::AnimationCurve::New(inverted);
    corvid::ArrayOf<oe::Keyframe>* constant = corvid::NewArray<oe::Keyframe>(1);
    (*constant)[0] = oe::Keyframe(0.0f, 0.6f);
    curves->blueCurve = oe::AnimationCurve::New(constant);
    made.push_back(curves->redCurve);
    made.push_back(curves->blueCurve);
    RenderTexture* destination = MakeTexture(kWidth, kHeight, "destination");
    RunFilter(curves, source, destination);
    const std::array<uint8_t, 4> texel = Texels(destination)[size_t(kHeight / 2) * kWidth + kWidth / 2];
    EXPECT_NEAR(0, texel[0], 3);
    // The default curve has zero slopes at its keys: 0.4 maps to 0.352.
    EXPECT_NEAR(90, texel[1], 3);
    EXPECT_NEAR(153, texel[2], 3);
    for (oe::AnimationCurve* curve : made)
        oe::AnimationCurve::Finalize(curve);
}

TEST_F(EffectPixelTest, TheScreenVectorMotionBlurSmearsAnEdgeSideways)
{
    GetGraphicsCaps().m_SupportsRenderTextureFormat[1] = true;
    GetGraphicsCaps().m_SupportsRenderTextureFormat[2] = true;
    RenderTexture* source = EdgeSource();
    Camera& camera = MakeCamera("Main", Vector3f());
    camera.SetFov(60.0f);
    auto* blur = AddEffect<oe::CameraMotionBlur>(camera.GetGameObject());
    blur->motionBlurShader = Managed<oe::Shader>(LoadShader("CameraMotionBlur.shader"));
    blur->filter = 0;
    // A sideways preview of 0.5 x 0.5 x 60 = 15 pixels, limited to the 8 of the tiles.
    blur->previewMode = true;
    blur->previewMotion = oe::Vector3(0.5f, 0.0f, 0.0f);
    blur->velocityGain = 1.0f;
    blur->jitterAmount = 0.0f;
    RenderTexture* destination = MakeTexture(kWidth, kHeight, "destination");
    RunFilter(blur, source, destination);
    const std::vector<int> row = Row(destination, kHeight / 2);
    EXPECT_NEAR(255, row[20], 3);
    EXPECT_NEAR(0, row[44], 3);
    EXPECT_GT(row[30], 64);
    EXPECT_LT(row[30], 250);
    EXPECT_GT(row[33], 5);
    EXPECT_LT(row[33], 192);
    // Vertically nothing moves: the rows agree.
    EXPECT_EQ(row, Row(destination, 4));
}
TEST_F(EffectPixelTest, TheScreenOverlayBlendsItsTextureByTheIntensity)
{
    // Mid grey over the edge: added at a quarter, alpha-blended and multiplied half way.
    struct Case
    {
        int mode;
        int left, right;
    } cases[] = {{0, 255, 32}, {4, 191, 64}, {2, 191, 0}};
    RenderTexture* source = EdgeSource();
    auto* overlay = AddEffect<oe::ScreenOverlay>(MakeCamera("Main", Vector3f()).GetGameObject());
    overlay->overlayShader = Managed<oe::Shader>(LoadShader("ScreenOverlay.shader"));
    overlay->texture = Managed<oe::Texture2D>(Edge(false, 128, 128));
    RenderTexture* destination = MakeTexture(kWidth, kHeight, "destination");
    for (const Case& c : cases)
    {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        overlay->blendMode = c.mode;
        overlay->intensity = c.mode == 0 ? 0.25f : 0.5f;
        RunFilter(overlay, source, destination);
        const std::vector<int> row = Row(destination, kHeight / 2);
        EXPECT_NEAR(c.left, row[8], 3);
        EXPECT_NEAR(c.right, row[kWidth - 8], 3);
    }
}
TEST_F(EffectPixelTest, LuminanceEdgesAndTheTiltShiftBandShowOnAnEdge)
{
    GetGraphicsCaps().m_SupportsRenderTextureFormat[1] = true;
    // Luminance edges blacken the step between white and grey only.
    RenderTexture* source = EdgeSource(false, 255, 128);
    auto* edges = AddEffect<oe::EdgeDetection>(MakeCamera("Edges", Vector3f()).GetGameObject());
    edges->edgeDetectShader = Managed<oe::Shader>(LoadShader("EdgeDetect.shader"));
    edges->mode = 4;
    RenderTexture* destination = MakeTexture(kWidth, kHeight, "destination");
    RunFilter(edges, source, destination);
    std::vector<int> row = Row(destination, kHeight / 2);
    EXPECT_NEAR(255, row[8], 3);
    EXPECT_NEAR(128, row[kWidth - 8], 3);
    EXPECT_LT(std::min(row[kWidth / 2 - 1], row[kWidth / 2]), 10);

    // The band across the middle stays sharp; the top and bottom blur.
    RenderTexture* edge = EdgeSource();
    auto* tilt = AddEffect<oe::TiltShift>(MakeCamera("Tilt", Vector3f()).GetGameObject());
    tilt->tiltShiftShader = Managed<oe::Shader>(LoadShader("TiltShift.shader"));
    RunFilter(tilt, edge, destination);
    const std::vector<int> middle = Row(destination, kHeight / 2);
    EXPECT_GT(middle[kWidth / 2 - 1], 240);
    EXPECT_LT(middle[kWidth / 2], 15);
    row = Row(destination, 0);
    EXPECT_LT(row[kWidth / 2 - 1] - row[kWidth / 2], middle[kWidth / 2 - 1] - middle[kWidth / 2] - 60);
    EXPECT_NEAR(255, row[8], 3);
}
// Stripes two texels wide over a depth whose left half lies at the focus and
// whose right half far behind it: both depths of field keep the left stripes
// and wash out the right ones.
TEST_F(EffectPixelTest, BothDepthsOfFieldWashOutWhatLiesBehindTheFocus)
{
    Camera& camera = MakeCamera("Main", Vector3f());
    camera.SetNear(1.0f);
    camera.SetFar(10.0f);
    camera.SetCameraShaderProps();
    // Linear depths 0.2 (142) on the left and 0.8 (248) on the right.
    Tintwork::FastPropertyName depthName;
    depthName.Init("_CameraDepthTexture");
    FastTexturePropertyName depthNames(depthName);
    const TextureRef depth = MakeTextureRef(Edge(false, 142, 248));
    Tintwork::GetGlobalShaderProperties().SetTextureFromTextureRef(depthNames, &depth);

    Texture2D* stripes = Object::Produce<Texture2D>();
    m_Owned.push_back(stripes->GetInstanceID());
    ASSERT_TRUE(stripes->InitTexture(kWidth, kHeight, kTexFormatRGBA32, Texture2D::kNoMipmap, 1));
    std::vector<ColorRGBA32> colors(size_t(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            colors[size_t(y) * kWidth + x] = (x / 2) % 2 ? ColorRGBA32(0, 0, 0, 255) : ColorRGBA32(255, 255, 255, 255);
    ASSERT_TRUE(stripes->SetPixels32(0, colors.data(), int(colors.size())));
    stripes->Apply(false, false);

    const auto Contrast = [](const std::vector<int>& row, int from, int to)
    {
        const auto [low, high] = std::minmax_element(row.begin() + from, row.begin() + to);
        return *high - *low;
    };
    // The lens blur at full and at half size, then the older effect (background only).
    for (const int variant : {0, 1, 2})
    {
        SCOPED_TRACE(variant);
        RenderTexture* source = MakeTexture(kWidth, kHeight, "source");
        oe::Graphics::Blit(Managed<oe::Texture>(stripes), Managed<oe::RenderTexture>(source));
        MonoBehaviour* effect = nullptr;
        if (variant < 2)
        {
            oe::DepthOfField* dof = AddEffect<oe::DepthOfField>(camera.GetGameObject());
            dof->dofHdrShader = Managed<oe::Shader>(LoadShader("DepthOfFieldScatter.shader"));
            dof->focalDistance = 2.8f; // 0.2 of the way from the near plane to the far one
            dof->highResolution = variant == 0;
            effect = NativeOf(dof);
        }
        else
        {
            oe::DepthOfFieldDeprecated* dof = AddEffect<oe::DepthOfFieldDeprecated>(camera.GetGameObject());
            dof->dofShader = Managed<oe::Shader>(LoadShader("DepthOfFieldDeprecated.shader"));
            dof->dofBlurShader = Managed<oe::Shader>(LoadShader("DepthOfFieldBlur.shader"));
            dof->focalPoint = 2.8f;
            effect = NativeOf(dof);
        }
        RenderTexture* destination = MakeTexture(kWidth, kHeight, "destination");
        RunFilter(Managed<corvid::Object>(effect), source, destination);
        const std::vector<int> row = Row(destination, kHeight / 2);
        EXPECT_GT(Contrast(row, 4, 24), 200) << testing::PrintToString(row);
        EXPECT_LT(Contrast(row, 44, 60), 100) << testing::PrintToString(row);
        EXPECT_NEAR(128, row[52], 50);
        EXPECT_EQ(0, effect_tests::OutstandingTemporaries());
        // A second frame from the same picture and depth is the same to the byte.
        const std::vector<std::array<uint8_t, 4>> first = Texels(destination);
        oe::Graphics::Blit(Managed<oe::Texture>(stripes), Managed<oe::RenderTexture>(source));
        RunFilter(Managed<corvid::Object>(effect), source, destination);
        EXPECT_TRUE(first == Texels(destination));
        effect->SetEnabled(false);
    }
    const TextureRef none = MakeTextureRef(nullptr);
    Tintwork::GetGlobalShaderProperties().SetTextureFromTextureRef(depthNames, &none);
}
// A bright square on black sky, the sun at the centre: the shafts carry its
// light outwards a few texels beyond the square; the far corners stay dark.
// Depth-buffer values of 255 put every pixel on the far plane (all sky).
TEST_F(EffectPixelTest, SunShaftsCarryTheSkyLightOutwardsFromTheSun)
{
    Camera& camera = MakeCamera("Main", Vector3f());
    camera.SetNear(1.0f);
    camera.SetFar(10.0f);
    camera.SetCameraShaderProps();
    Tintwork::FastPropertyName depthName;
    depthName.Init("_CameraDepthTexture");
    FastTexturePropertyName depthNames(depthName);
    const TextureRef depth = MakeTextureRef(Edge(false, 255, 255));
    Tintwork::GetGlobalShaderProperties().SetTextureFromTextureRef(depthNames, &depth);

    RenderTexture* source = EdgeSource(true);
    const std::vector<int> before = Row(source, kHeight / 2);
    RenderTexture* destination = MakeTexture(kWidth, kHeight, "destination");
    oe::SunShafts* shafts = AddEffect<oe::SunShafts>(camera.GetGameObject());
    shafts->sunShaftsShader = Managed<oe::Shader>(LoadShader("SunShafts.shader"));
    shafts->simpleClearShader = Managed<oe::Shader>(LoadShader("SimpleClear.shader"));
    shafts->resolution = 2;
    shafts->sunShaftBlurRadius = 4.0f;
    RunFilter(shafts, source, destination);
    const TextureRef none = MakeTextureRef(nullptr);
    Tintwork::GetGlobalShaderProperties().SetTextureFromTextureRef(depthNames, &none);

    const std::vector<int> row = Row(destination, kHeight / 2);
    ASSERT_EQ(0, before[24]);
    EXPECT_GT(row[24], 20) << testing::PrintToString(row);
    EXPECT_GT(row[39], 20);
    EXPECT_NEAR(255, row[31], 2);
    EXPECT_LT(Row(destination, 1)[1], 5) << testing::PrintToString(row);
    EXPECT_EQ(0, effect_tests::OutstandingTemporaries());

    // A sun behind the camera leaves the frame as it was.
    Camera& sun = MakeCamera("Sun", Vector3f(0.0f, 0.0f, -10.0f));
    shafts->sunTransform = Managed<oe::Transform>(&sun.GetGameObject().GetComponent<Transform>());
    Tintwork::GetGlobalShaderProperties().SetTextureFromTextureRef(depthNames, &depth);
    RunFilter(shafts, source, destination);
    Tintwork::GetGlobalShaderProperties().SetTextureFromTextureRef(depthNames, &none);
    EXPECT_EQ(before, Row(destination, kHeight / 2));
}
// A grey frame over a depth step, far on the left and near on the right: the
// obscurance darkens the far side next to the step, and neither the far side
// away from it nor the near side.
TEST_F(EffectPixelTest, ObscuranceDarkensTheFarSideOfADepthStep)
{
    Camera& camera = MakeCamera("Main", Vector3f());
    camera.SetNear(1.0f);
    camera.SetFar(10.0f);
    camera.SetCameraShaderProps();
    Tintwork::FastPropertyName depthName;
    depthName.Init("_CameraDepthTexture");
    FastTexturePropertyName depthNames(depthName);
    const TextureRef depth = MakeTextureRef(Edge(false, 248, 142));
    Tintwork::GetGlobalShaderProperties().SetTextureFromTextureRef(depthNames, &depth);

    RenderTexture* source = EdgeSource(false, 128, 128);
    RenderTexture* destination = MakeTexture(kWidth, kHeight, "destination");
    oe::ScreenSpaceAmbientObscurance* ao = AddEffect<oe::ScreenSpaceAmbientObscurance>(camera.GetGameObject());
    ao->aoShader = Managed<oe::Shader>(LoadShader("ScreenSpaceAmbientObscurance.shader"));
    ao->radius = 6.0f;
    ao->intensity = 3.0f;
    RunFilter(ao, source, destination);
    const TextureRef none = MakeTextureRef(nullptr);
    Tintwork::GetGlobalShaderProperties().SetTextureFromTextureRef(depthNames, &none);

    const std::vector<int> row = Row(destination, kHeight / 2);
    EXPECT_LT(*std::min_element(row.begin() + 26, row.begin() + 32), 118) << testing::PrintToString(row);
    for (int x : {2, 16, 20, 24, 36, 44, kWidth - 3})
        EXPECT_NEAR(128, row[x], 3) << x;
    EXPECT_EQ(0, effect_tests::OutstandingTemporaries());
}
} // namespace effect_pixel_tests
