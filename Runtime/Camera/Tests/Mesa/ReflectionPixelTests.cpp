// Reflections on Mesa's OpenGL ES, in process: a metallic white cube in "Standard"
// inside a baked reflection probe whose six faces have six colours. The face the
// camera looks at mirrors the view straight back, so it shows the probe's face
// behind the camera; without the probe it shows the black default reflection, and
// a non-metallic cube shows none.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/BuiltinShaderSettings.h"
#include "Runtime/Camera/DeferredRenderLoop.h"
#include "Runtime/Camera/CubemapGPUUtility.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"
#include "Runtime/Graphics/QualitySettings/QualitySettings.h"
#include "Runtime/Graphics/Texture/Cubemap.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/Tests/ShaderTestSupport.h"
#include "Runtime/Utilities/BuildPath.h"
#include "Runtime/Utilities/Tests/LogCapture.h"
#include "Tools/MeshBuilder/ProceduralMeshes.h"

#include <array>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// Renders a cube through a real camera on an OpenGL ES 3 device and compares the centre pixel with
// the colours of a small cubemap. The base fixture owns the device, the Standard shader and the
// textures, and RenderCube builds a fresh world for each picture, so one picture's probe does not
// leak into the next. A second test has a realtime probe render its own cubemap and reads the
// faces back. The derived fixture adds the shaders and meshes of the deferred path and holds its
// result against the forward one.
ORRERY_DECLARE_BUILD_PATH(ORRERY_BUILTIN_SHADER_SOURCES);

namespace reflection_pixel_tests
{
constexpr int kWidth = 64;
constexpr int kHeight = 64;

// Face order +X, -X, +Y, -Y, +Z, -Z.
const ColorRGBA32 kFaceColours[6] = {ColorRGBA32(255, 0, 0, 255),   ColorRGBA32(0, 255, 0, 255),
                                     ColorRGBA32(0, 0, 255, 255),   ColorRGBA32(255, 255, 0, 255),
                                     ColorRGBA32(255, 0, 255, 255), ColorRGBA32(0, 255, 255, 255)};

// A file that can't be opened gives an empty string and no error here, so a wrong path shows up
// later, when the shader is built or used.
std::string ReadShaderSource(const char* file)
{
    std::ifstream in(std::string(ORRERY_BUILTIN_SHADER_SOURCES) + "/" + file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Owns what the tests share. The textures and the shader need the device, so they are made after
// it starts and destroyed before it ends.
class ReflectionPixelTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedCaps = GetGraphicsCaps();
        BeginMesaGLESTest(EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES3));
        m_Device = std::make_unique<GfxDeviceGLES>();
        ASSERT_TRUE(StartMesaGLESDevice(*m_Device, kWidth, kHeight, kGfxLevelES3));
        SetMainGfxDevice(m_Device.get());
        GetGraphicsCaps().SharedCapsPostInitialize();
        m_Standard =
            shader_test_support::LoadBuiltShader(ReadShaderSource("Standard.shader"), ORRERY_BUILTIN_SHADER_SOURCES);
        m_White = Object::Produce<Texture2D>();
        ASSERT_TRUE(m_White->InitTexture(2, 2, kTexFormatRGBA32, Texture2D::kNoMipmap, 1));
        const std::vector<ColorRGBA32> white(4, ColorRGBA32(255, 255, 255, 255));
        ASSERT_TRUE(m_White->SetPixels32(0, white.data(), 4));
        m_White->Apply(false, false);
        m_Sky = Object::Produce<Cubemap>();
        ASSERT_TRUE(m_Sky->InitTexture(4, 4, kTexFormatRGBA32, Texture2D::kNoMipmap, 6));
        for (int face = 0; face < 6; face++)
        {
            // 4 x 4 = 16 texels of one colour, so a face reads the same wherever it is sampled and
            // the test does not depend on the exact reflection direction.
            const std::vector<ColorRGBAf> texels(16, ColorRGBAf(kFaceColours[face]));
            m_Sky->SetPixels(0, 0, 4, 4, 16, texels.data(), 0, face);
        }
        // Called once, after all six faces have been filled in.
        m_Sky->UpdateImageData();
    }
    void TearDown() override
    {
        // Pooled render buffers and the blit materials are released while the device and the
        // shaders still exist.
        GetRenderBufferManager().Cleanup();
        ImageFilters::CleanupBlitCopyMaterials();
        DestroySingleObject(m_Sky);
        DestroySingleObject(m_White);
        DestroySingleObject(m_Standard);
        SetMainGfxDevice(nullptr);
        EndMesaGLESTest(m_Device);
        GetGraphicsCaps() = m_SavedCaps;
    }

    // The centre pixel of a unit cube at the origin seen from (0, 0, -3) by a camera on `path`.
    std::array<uint8_t, 4> RenderCube(float metallic, bool probe, int path = kRenderPathForward)
    {
        // Local to the call, so the cube, the camera and any probe are gone before the next
        // picture is drawn.
        camera_tests::CameraWorld world;
        world.screen.width = kWidth;
        world.screen.height = kHeight;
        Camera& camera = world.MakeCamera(Vector3f(0.0f, 0.0f, -3.0f));
        camera.SetRenderingPath(path);
        // The camera works out the path it will use, which need not be the one requested. Without
        // this check a fallback to forward would let the deferred comparison pass without testing
        // anything.
        EXPECT_EQ(path, camera.CalculateRenderingPath());
        camera.SetClearFlags(2);
        camera.SetBackgroundColor(ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f));
        Material* material = Material::CreateMaterial(m_Standard, Object::kHideAndDontSave);
        Tintwork::FastPropertyName mainTex, metallicName;
        mainTex.Init("_MainTex");
        metallicName.Init("_Metallic");
        material->SetTexture(mainTex, m_White);
        material->SetVector(metallicName, Vector4f(metallic, 0.0f, 0.0f, 0.0f));
        GameObject& cube = world.MakeCube(Vector3f(0.0f, 0.0f, 0.0f));
        cube.QueryComponent<MeshRenderer>()->SetMaterial(PPtr<Material>(material), 0);
        if (probe)
        {
            ReflectionProbe* reflection = static_cast<ReflectionProbe*>(
                AddComponent(world.MakeObject("Probe", Vector3f(0.0f, 0.0f, 0.0f)), TypeOf<ReflectionProbe>()));
            reflection->m_BakedTexture = PPtr<Texture>(m_Sky);
            // Called after the baked texture is set and before the frame, so that the sample data
            // used for rendering includes it.
            GetReflectionProbes()->UpdateSampleData();
        }
        LogCapture log;
        m_Device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        world.RenderFrame();
        for (const LogCapture::Line& line : log.Get())
            EXPECT_NE(kLogTypeError, line.type) << line.text;
        // Half of 64 is 32 on both axes, the middle of the cube's front face, which the camera
        // sees head-on.
        const std::array<uint8_t, 4> pixel = ScreenPixelGLES(*m_Device, kWidth / 2, kHeight / 2);
        DestroySingleObject(material);
        return pixel;
    }

    // Allows a difference of 3 in each colour channel and ignores alpha: against 255, a value of
    // 252 passes and 251 does not. The bytes are promoted to int before subtracting, so a negative
    // difference does not wrap.
    static bool Near(const std::array<uint8_t, 4>& pixel, const ColorRGBA32& colour)
    {
        return std::abs(pixel[0] - colour.r) <= 3 && std::abs(pixel[1] - colour.g) <= 3 &&
               std::abs(pixel[2] - colour.b) <= 3;
    }

    GraphicsCaps m_SavedCaps;
    std::unique_ptr<GfxDeviceGLES> m_Device;
    Shader* m_Standard = nullptr;
    Texture2D* m_White = nullptr;
    Cubemap* m_Sky = nullptr;
};

// The camera is at z = -3 and looks along +Z, so the cube's front face points along -Z and sends
// the view back that way. That is face 5, which is cyan (0, 255, 255).
TEST_F(ReflectionPixelTest, AMetallicCubeReflectsTheProbeFaceBehindTheCamera)
{
    const std::array<uint8_t, 4> mirrored = RenderCube(1.0f, true);
    EXPECT_TRUE(Near(mirrored, kFaceColours[5]))
        << int(mirrored[0]) << " " << int(mirrored[1]) << " " << int(mirrored[2]);
    const std::array<uint8_t, 4> black = RenderCube(1.0f, false);
    EXPECT_TRUE(Near(black, ColorRGBA32(0, 0, 0, 255)))
        << int(black[0]) << " " << int(black[1]) << " " << int(black[2]);
    // The exact colour depends on the shader's lighting, so this asks just that the cube does not
    // show the probe's cyan.
    const std::array<uint8_t, 4> plain = RenderCube(0.0f, true);
    EXPECT_FALSE(Near(plain, kFaceColours[5])) << int(plain[0]) << " " << int(plain[1]) << " " << int(plain[2]);
}

// A realtime probe without time slicing renders, blurs and presents in one update: each face
// of its texture shows what lies that way, a red cube at +X and the probe's background
// colour everywhere else.
TEST_F(ReflectionPixelTest, ARealtimeProbeCapturesItsSurroundingsInItsFaces)
{
    // Loaded here because this test alone needs them, and kept until the materials made from them
    // have been cleaned up at the end.
    std::vector<Shader*> shaders;
    for (const char* file : {"CubeBlend.shader", "CubeBlur.shader", "CubeCopy.shader", "BlitCopy.shader"})
        shaders.push_back(shader_test_support::LoadBuiltShader(ReadShaderSource(file), ORRERY_BUILTIN_SHADER_SOURCES));
    Object* previousQuality = GetManagerPtrFromContext(ManagerContext::kQualitySettings);
    QualitySettings* quality = Object::Produce<QualitySettings>();
    quality->Reset();
    // Switched on in every level, so the test does not depend on which level is current.
    for (QualitySettings::QualitySetting& level : quality->GetLevels())
        level.realtimeReflectionProbes = true;
    SetManagerPtrInContext(ManagerContext::kQualitySettings, quality);
    {
        // The inner scope ends the world, and the probe with it, before the quality settings are
        // put back and the shaders destroyed.
        camera_tests::CameraWorld world;
        Material* red = Material::CreateMaterial(m_Standard, Object::kHideAndDontSave);
        Tintwork::FastPropertyName mainTex, colour, emission;
        mainTex.Init("_MainTex");
        colour.Init("_Color");
        emission.Init("_EmissionColor");
        red->SetTexture(mainTex, m_White);
        // Black surface colour with red emission: the cube shows red without needing any light in
        // the world.
        red->SetColor(colour, ColorRGBAf(0, 0, 0, 1));
        red->SetColor(emission, ColorRGBAf(1, 0, 0, 1));
        GameObject& cube = world.MakeCube(Vector3f(3.0f, 0.0f, 0.0f));
        // The cube now spans x from 2.5 to 3.5, and y and z from -2 to 2. Seen from the origin, a
        // neighbouring face would begin where y or z reaches x, and 2 is less than 2.5, so the
        // cube appears in the +X face alone.
        cube.QueryTransform()->SetLocalScale(Vector3f(1.0f, 4.0f, 4.0f));
        cube.QueryComponent<MeshRenderer>()->SetMaterial(PPtr<Material>(red), 0);
        ReflectionProbe* probe = static_cast<ReflectionProbe*>(
            AddComponent(world.MakeObject("Realtime Probe", Vector3f(0, 0, 0)), TypeOf<ReflectionProbe>()));
        probe->m_Mode = kReflectionProbeRealtime;
        // Nothing is rendered until ScheduleRender is called below.
        probe->m_RefreshMode = kReflectionProbeRefreshViaScripting;
        probe->m_Resolution = 16;
        probe->m_HDR = false;
        probe->m_ClearFlags = 2;
        // These are 51, 102 and 153 in bytes (0.2, 0.4 and 0.6 times 255), the background expected
        // below. The alpha of 0 does not matter because Near ignores it.
        probe->m_BackgroundColor = ColorRGBAf(0.2f, 0.4f, 0.6f, 0.0f);
        probe->ScheduleRender(kReflectionProbeTimeSlicingNoTimeSlicing, PPtr<RenderTexture>(), false);
        LogCapture log;
        GetReflectionProbes()->UpdateRealtimeReflectionProbesTimesliced();
        for (const LogCapture::Line& line : log.Get())
            EXPECT_NE(kLogTypeError, line.type) << line.text;
        EXPECT_TRUE(probe->HasRealtimeTexture());
        RenderTexture* texture = probe->GetRealtimeTexture();
        // A plain expectation and not an assertion, so that a missing texture still lets the
        // cleanup below run; the later uses guard against null for the same reason.
        EXPECT_NE(nullptr, texture);
        EXPECT_EQ(16, texture != nullptr ? texture->GetWidth() : 0);
        const ColorRGBA32 background(51, 102, 153, 255);
        for (int face = 0; face < 6 && texture != nullptr; face++)
        {
            // Makes one face the active target, so the screen read on the next line returns that
            // face's pixels. (8, 8) is the middle of its 16 x 16.
            RenderTexture::SetActive(texture, 0, face, 0);
            const std::array<uint8_t, 4> centre = ScreenPixelGLES(*m_Device, 8, 8);
            const ColorRGBA32 expected = face == 0 ? ColorRGBA32(255, 0, 0, 255) : background;
            EXPECT_TRUE(Near(centre, expected))
                << face << ": " << int(centre[0]) << " " << int(centre[1]) << " " << int(centre[2]);
        }
        // Unbinds the probe's texture before the world that holds the probe goes away.
        RenderTexture::SetActive(nullptr);
        DestroySingleObject(red);
    }
    SetManagerPtrInContext(ManagerContext::kQualitySettings, previousQuality);
    DestroySingleObject(quality);
    // The pooled renderers and the cubemap materials go before the shaders they may still use.
    GetReflectionProbes()->CleanupRendererPool(true);
    CleanupCubemapGPUUtilityMaterials();
    for (Shader* shader : shaders)
        DestroySingleObject(shader);
}

// The same cube seen by a camera on the deferred path: the probe's box reaches the reflections
// target and the G-buffer's specular colour adds it to the emission, as the base pass mixes it.
class DeferredReflectionPixelTest : public ReflectionPixelTest
{
protected:
    // The base fixture runs first because loading shaders and building meshes here needs its
    // device.
    void SetUp() override
    {
        ReflectionPixelTest::SetUp();
        // Records the shader for TearDown as well as returning it, so a caller may ignore the
        // result, as the last two loads do.
        const auto load = [this](const char* file)
        {
            m_Shaders.push_back(
                shader_test_support::LoadBuiltShader(ReadShaderSource(file), ORRERY_BUILTIN_SHADER_SOURCES));
            return m_Shaders.back();
        };
        GetBuiltinShaderSetting(kBuiltinShaderDeferred).shader = load("Internal-DeferredShading.shader");
        GetBuiltinShaderSetting(kBuiltinShaderDeferredReflections).shader = load("Internal-DeferredReflections.shader");
        load("Internal-StencilWrite.shader");
        load("BlitCopy.shader");
        // The order has to match the arguments of SetLightMeshes below, which takes the meshes by
        // position.
        for (const char* name : {"icosahedron.fbx", "icosphere.fbx", "pyramid.fbx", "Cube.fbx"})
            m_Meshes.push_back(BuildProceduralMesh(name));
        SetLightMeshes(m_Meshes[0], m_Meshes[1], m_Meshes[2], m_Meshes[3]);
    }
    void TearDown() override
    {
        // The buffers, the deferred loops and the built-in settings let go of their resources
        // first, then the meshes and shaders are destroyed, and the base fixture ends the device
        // last.
        GetRenderBufferManager().Cleanup();
        CleanupDeferredRenderLoops();
        ResetBuiltinShaderSettings();
        for (Mesh* mesh : m_Meshes)
            DestroySingleObject(mesh);
        for (Shader* shader : m_Shaders)
            DestroySingleObject(shader);
        ReflectionPixelTest::TearDown();
    }
    std::vector<Shader*> m_Shaders;
    std::vector<Mesh*> m_Meshes;
};

TEST_F(DeferredReflectionPixelTest, ADeferredCameraReflectsTheProbeAsTheForwardOneDoes)
{
    ASSERT_TRUE(GetGraphicsCaps().m_HasDeferredRenderLoop);
    // An unsupported shader would make the picture meaningless, so the test stops before drawing.
    for (Shader* shader : m_Shaders)
        ASSERT_TRUE(shader->IsSupported());
    const std::array<uint8_t, 4> forward = RenderCube(1.0f, true);
    const std::array<uint8_t, 4> mirrored = RenderCube(1.0f, true, kRenderPathDeferred);
    EXPECT_TRUE(Near(mirrored, kFaceColours[5]))
        << int(mirrored[0]) << " " << int(mirrored[1]) << " " << int(mirrored[2]);
    // The cyan check above fixes the absolute colour; this one ties the two paths together, within
    // the same 3 per channel.
    EXPECT_TRUE(Near(mirrored, ColorRGBA32(forward[0], forward[1], forward[2], 255)));
    const std::array<uint8_t, 4> black = RenderCube(1.0f, false, kRenderPathDeferred);
    EXPECT_TRUE(Near(black, ColorRGBA32(0, 0, 0, 255)))
        << "the black default reflection adds nothing: " << int(black[0]) << " " << int(black[1]) << " "
        << int(black[2]);
    // The non-metallic cube has no known colour to compare with, so the forward picture serves as
    // the reference. An extra reflection added by the deferred path would make the two differ.
    const std::array<uint8_t, 4> plainForward = RenderCube(0.0f, true);
    const std::array<uint8_t, 4> plain = RenderCube(0.0f, true, kRenderPathDeferred);
    EXPECT_TRUE(Near(plain, ColorRGBA32(plainForward[0], plainForward[1], plainForward[2], 255)))
        << "a non-metallic cube reflects nothing: " << int(plain[0]) << " " << int(plain[1]) << " " << int(plain[2]);
}
} // namespace reflection_pixel_tests
