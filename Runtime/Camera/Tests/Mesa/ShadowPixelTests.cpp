// A lit scene rendered by a camera on Mesa's OpenGL ES, in process: a cube on a
// plane under a sun, all in "Standard". The device's capability record must give
// realtime shadows, and the plane reads darker inside the cube's shadow than
// beside it exactly when the sun casts shadows. The same scene on the deferred paths, and a
// camera's motion vectors over a moving cube.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/BuiltinShaderSettings.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/Culling.h"
#include "Runtime/Camera/DeferredRenderLoop.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/MotionVectorRenderLoop.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RendererUpdateManager.h"
#include "Runtime/Camera/ShadowMapPreparation.h"
#include "Runtime/Camera/ShadowScreenSpace.h"
#include "Runtime/Camera/ShadowShaderParams.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Camera/Tests/ShadowTestSupport.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/Tests/ShaderTestSupport.h"
#include "Runtime/Utilities/BuildPath.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <GLES3/gl32.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

ORRERY_DECLARE_BUILD_PATH(ORRERY_BUILTIN_SHADER_SOURCES);

namespace shadow_pixel_tests
{
constexpr int kWidth = 160;
constexpr int kHeight = 120;
constexpr float kCameraPosition[3] = {0.0f, 2.4f, -4.2f};
constexpr float kCameraPitch = 26.0f * 3.14159265f / 180.0f;

std::string ReadShaderSource(const char* file)
{
    std::ifstream in(std::string(ORRERY_BUILTIN_SHADER_SOURCES) + "/" + file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class ShadowPixelTest : public testing::Test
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
    }
    void TearDown() override
    {
        // Textures and shaders go before the device that holds them.
        GetRenderBufferManager().Cleanup();
        CleanupScreenSpaceShadows();
        CleanupDeferredRenderLoops();
        ImageFilters::CleanupBlitCopyMaterials();
        ResetBuiltinShaderSettings();
        for (Mesh* mesh : m_Meshes)
            DestroySingleObject(mesh);
        for (Shader* shader : m_Shaders)
            DestroySingleObject(shader);
        if (m_White != nullptr)
            DestroySingleObject(m_White);
        SetMainGfxDevice(nullptr);
        EndMesaGLESTest(m_Device);
        GetGraphicsCaps() = m_SavedCaps;
    }
    Shader* Load(const char* file)
    {
        Shader* shader = shader_test_support::LoadBuiltShader(ReadShaderSource(file), ORRERY_BUILTIN_SHADER_SOURCES);
        m_Shaders.push_back(shader);
        return shader;
    }

    // The pixel (bottom row 0, as the device reads back) at which the camera sees a world point.
    static void Project(float x, float y, float z, int& px, int& py)
    {
        const float dx = x - kCameraPosition[0], dy = y - kCameraPosition[1], dz = z - kCameraPosition[2];
        const float forward = -dy * std::sin(kCameraPitch) + dz * std::cos(kCameraPitch);
        const float up = dy * std::cos(kCameraPitch) + dz * std::sin(kCameraPitch);
        const float tanHalf = std::tan(30.0f * 3.14159265f / 180.0f);
        const float aspect = float(kWidth) / float(kHeight);
        px = int((dx / (forward * tanHalf * aspect) * 0.5f + 0.5f) * float(kWidth));
        py = int((up / (forward * tanHalf) * 0.5f + 0.5f) * float(kHeight));
    }
    int Brightness(float x, float z)
    {
        int px = 0, py = 0;
        Project(x, 0.0f, z, px, py);
        const std::array<uint8_t, 4> rgba = ScreenPixelGLES(*m_Device, px, py);
        return rgba[0] + rgba[1] + rgba[2];
    }
    // Read from a float target the sum stays unclamped: 255 for each channel at 1.
    static int Brightness(const std::vector<float>& rgba, float x, float z)
    {
        int px = 0, py = 0;
        Project(x, 0.0f, z, px, py);
        const size_t at = (size_t(py) * kWidth + size_t(px)) * 4;
        return int(std::lround((rgba[at] + rgba[at + 1] + rgba[at + 2]) * 255.0f));
    }
    // Every RGBA texel of a colour render texture of the test's size as floats, bottom row first.
    std::vector<float> ReadTexels(RenderTexture* texture)
    {
        std::vector<float> rgba;
        const TextureGLES* record = texture != nullptr ? m_Device->FindTexture(texture->GetTextureID()) : nullptr;
        if (record == nullptr)
            return rgba;
        ApiGLES& gl = m_Device->GetApi();
        GLuint framebuffer = 0;
        gl.glGenFramebuffers(1, &framebuffer);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, record->texture, 0);
        EXPECT_EQ(GLenum(GL_FRAMEBUFFER_COMPLETE), gl.glCheckFramebufferStatus(GL_FRAMEBUFFER));
        rgba.assign(size_t(kWidth) * kHeight * 4, 1.0f);
        gl.glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_FLOAT, rgba.data());
        EXPECT_EQ(GLenum(GL_NO_ERROR), gl.glGetError());
        gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.glDeleteFramebuffers(1, &framebuffer);
        m_Device->OnContextChanged();
        return rgba;
    }

    // "Standard" and the sun's screen-space shadows, and the white albedo (no built-in one here).
    void LoadSceneShaders()
    {
        m_Standard = Load("Standard.shader");
        GetBuiltinShaderSetting(kBuiltinShaderScreenSpaceShadows).shader = Load("Internal-ScreenSpaceShadows.shader");
        m_White = Object::Produce<Texture2D>();
        ASSERT_TRUE(m_White->InitTexture(2, 2, kTexFormatRGBA32, Texture2D::kNoMipmap, 1));
        const std::vector<ColorRGBA32> white(4, ColorRGBA32(255, 255, 255, 255));
        ASSERT_TRUE(m_White->SetPixels32(0, white.data(), 4));
        m_White->Apply(false, false);
    }

    // The fixture's camera on a screen of the test's size, clearing to black.
    static Camera& MakeSceneCamera(camera_tests::CameraWorld& world)
    {
        world.screen.width = kWidth;
        world.screen.height = kHeight;
        Camera& camera = world.MakeCamera(Vector3f(kCameraPosition[0], kCameraPosition[1], kCameraPosition[2]));
        camera.GetGameObject().QueryTransform()->SetRotation(
            EulerToQuaternion(Vector3f(kCameraPitch, 0.0f, 0.0f), math::kOrderZXY));
        camera.SetClearFlags(2);
        camera.SetBackgroundColor(ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f));
        return camera;
    }
    // The unit cube at `cubeAt` and the 10 x 10 plane under it, both drawn with `material`.
    static GameObject& MakeCubeOnPlane(camera_tests::CameraWorld& world, Material* material, const Vector3f& cubeAt)
    {
        GameObject& cube = world.MakeCube(cubeAt);
        cube.QueryComponent<MeshRenderer>()->SetMaterial(PPtr<Material>(material), 0);
        GameObject& plane = world.MakeCube(Vector3f(0.0f, -0.05f, 0.0f));
        plane.QueryTransform()->SetLocalScale(Vector3f(10.0f, 0.1f, 10.0f));
        plane.QueryComponent<MeshRenderer>()->SetMaterial(PPtr<Material>(material), 0);
        return cube;
    }

    // The brightness of the plane inside the cube's shadow, in front of it and beside the cube.
    struct Reading
    {
        int shadowed = 0, lit = 0, farLit = 0;
    };

    // The unit cube on the plane under one light, seen by a camera on the rendering path; no
    // error may be logged.
    // With a `target` the camera renders into it and the reading comes from its texels.
    Reading RenderScene(int path, LightType type, LightShadows shadows, float intensity,
                        RenderTexture* target = nullptr)
    {
        shadow_tests::ScopedShadowQuality quality(
            [](QualitySettings::QualitySetting& level)
            {
                level.shadows = 2;
                level.shadowDistance = 20.0f;
                level.shadowCascades = 1;
            });
        camera_tests::CameraWorld world;
        Camera& camera = MakeSceneCamera(world);
        camera.SetRenderingPath(path);
        EXPECT_EQ(path, camera.CalculateRenderingPath());
        if (target != nullptr)
            camera.SetTargetTexture(target);

        Material* lit = Material::CreateMaterial(m_Standard, Object::kHideAndDontSave);
        Tintwork::FastPropertyName mainTex;
        mainTex.Init("_MainTex");
        lit->SetTexture(mainTex, m_White);
        MakeCubeOnPlane(world, lit, Vector3f(0.0f, 0.5f, 0.0f));

        const bool local = type == kLightSpot || type == kLightPoint;
        GameObject& lightObject =
            world.MakeObject("Light", local ? Vector3f(2.0f, 2.0f, 0.0f) : Vector3f(0.0f, 10.0f, 0.0f));
        lightObject.QueryTransform()->SetRotation(
            EulerToQuaternion(Vector3f(0.25f * 3.14159265f, -0.5f * 3.14159265f, 0.0f), math::kOrderZXY));
        Light* light = static_cast<Light*>(AddComponent(lightObject, TypeOf<Light>()));
        light->SetType(type);
        light->SetRange(10.0f);
        light->SetSpotAngle(100.0f);
        light->SetShadowType(shadows);
        light->SetIntensity(intensity);
        light->UpdateLightDataTransforms();

        LogCapture log;
        m_Device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        world.RenderFrame();
        for (const LogCapture::Line& line : log.Get())
            EXPECT_NE(kLogTypeError, line.type) << line.text;
        Reading reading;
        if (target != nullptr)
        {
            const std::vector<float> texels = ReadTexels(target);
            EXPECT_EQ(size_t(kWidth) * kHeight * 4, texels.size());
            if (texels.size() == size_t(kWidth) * kHeight * 4)
            {
                reading.shadowed = Brightness(texels, -1.0f, 0.0f);
                reading.lit = Brightness(texels, -1.0f, -1.3f);
                reading.farLit = Brightness(texels, 1.5f, 0.0f);
            }
            camera.SetTargetTexture(nullptr);
        }
        else
        {
            reading.shadowed = Brightness(-1.0f, 0.0f);
            reading.lit = Brightness(-1.0f, -1.3f);
            reading.farLit = Brightness(1.5f, 0.0f);
        }
        DestroySingleObject(lit);
        return reading;
    }

    GraphicsCaps m_SavedCaps;
    std::unique_ptr<GfxDeviceGLES> m_Device;
    std::vector<Shader*> m_Shaders;
    std::vector<Mesh*> m_Meshes;
    Shader* m_Standard = nullptr;
    Texture2D* m_White = nullptr;
};

// The sun shines along (-1, -1, 0): the unit cube standing on the plane throws its shadow
// over x from -1.5 to -0.5 beside it, while the plane in front of the shadow stays lit. A spot
// light at (2, 2, 0) pointing the same way throws the cube's shadow over the same point; its
// receivers compare in the sampler themselves.
TEST_F(ShadowPixelTest, ThePlaneIsDarkerInTheCubesShadowThanBesideIt)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    ASSERT_TRUE(caps.m_HasNativeShadowMap && caps.m_HasShadowSamplers && caps.m_HasShadows)
        << "OpenGL ES 3 compares depth natively";
    ASSERT_TRUE(CheckPlatformSupportsShadows());

    LoadSceneShaders();
    for (Shader* shader : m_Shaders)
        ASSERT_TRUE(shader->IsSupported());

    struct Case
    {
        LightType type;
        LightShadows shadows;
        bool darker;
    } const cases[] = {{kLightDirectional, kShadowHard, true},
                       {kLightDirectional, kShadowSoft, true},
                       {kLightDirectional, kShadowNone, false},
                       {kLightSpot, kShadowHard, true},
                       {kLightSpot, kShadowNone, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "light type " << int(c.type) << ", shadow type " << int(c.shadows));
        const Reading r = RenderScene(kRenderPathForward, c.type, c.shadows, 1.0f);
        const bool spot = c.type == kLightSpot;
        const int shadowed = r.shadowed, lit1 = r.lit, lit2 = r.farLit;
        EXPECT_GT(lit1, 150) << "the light reaches the plane";
        if (!spot)
        {
            EXPECT_NEAR(lit1, lit2, 12) << "both lit points face the sun alike";
        }
        if (c.darker)
            EXPECT_LT(shadowed, lit1 / 2) << "in the shadow: " << shadowed << ", beside it: " << lit1;
        else if (spot)
            EXPECT_GT(shadowed * 4, lit1 * 3) << "no shadow without a shadow type (the spot fades with distance)";
        else
            EXPECT_NEAR(shadowed, lit1, 12) << "no shadow without a shadow type";
    }
}

// The same fixture seen by cameras on each rendering path: the deferred and prepass loops light
// the plane as the forward loop does, and inside the cube's shadow only the ambient light is
// left (the light's whole contribution times the shadow strength of 1 is gone).
class RenderingPathPixelTest : public ShadowPixelTest
{
protected:
    // The scene's shaders, the deferred and prepass light shaders, the deferred reflections, the
    // stencil marking, the copy that brings the stack texture to the screen, and the light volumes.
    void LoadLoopShaders()
    {
        LoadSceneShaders();
        GetBuiltinShaderSetting(kBuiltinShaderDeferred).shader = Load("Internal-DeferredShading.shader");
        GetBuiltinShaderSetting(kBuiltinShaderLegacyDeferred).shader = Load("Internal-PrePassLighting.shader");
        GetBuiltinShaderSetting(kBuiltinShaderDeferredReflections).shader = Load("Internal-DeferredReflections.shader");
        Load("Internal-StencilWrite.shader");
        Load("BlitCopy.shader");
        for (Shader* shader : m_Shaders)
            ASSERT_TRUE(shader->IsSupported());
        for (const char* name : {"icosahedron.fbx", "icosphere.fbx", "pyramid.fbx", "Cube.fbx"})
            m_Meshes.push_back(BuildProceduralMesh(name));
        SetLightMeshes(m_Meshes[0], m_Meshes[1], m_Meshes[2], m_Meshes[3]);
    }
};

TEST_F(RenderingPathPixelTest, DeferredAndPrepassCamerasLightAndShadowThePlaneLikeTheForwardOne)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    ASSERT_TRUE(caps.m_HasDeferredRenderLoop && caps.m_HasPrePassRenderLoop)
        << "eight colour targets and depth textures on OpenGL ES 3";
    LoadLoopShaders();
    struct Case
    {
        LightType type;
        LightShadows shadows;
    } const cases[] = {{kLightDirectional, kShadowHard},
                       {kLightDirectional, kShadowNone},
                       {kLightSpot, kShadowHard},
                       {kLightPoint, kShadowNone}};
    for (const Case& c : cases)
    {
        const Reading forward = RenderScene(kRenderPathForward, c.type, c.shadows, 1.0f);
        const Reading ambient = RenderScene(kRenderPathForward, c.type, kShadowNone, 0.0f);
        for (int path : {kRenderPathDeferred, kRenderPathPrePass})
        {
            SCOPED_TRACE(testing::Message()
                         << "path " << path << ", light type " << int(c.type) << ", shadow type " << int(c.shadows));
            const Reading r = RenderScene(path, c.type, c.shadows, 1.0f);
            EXPECT_NEAR(forward.lit, r.lit, 16) << "lit as the forward camera lights it";
            EXPECT_NEAR(forward.farLit, r.farLit, 16);
            if (c.shadows != kShadowNone)
                EXPECT_NEAR(ambient.shadowed, r.shadowed, 16)
                    << "in the shadow only the ambient light is left: " << r.shadowed << " against " << r.lit;
            else
                EXPECT_NEAR(forward.shadowed, r.shadowed, 16) << "no shadow without a shadow type";
            EXPECT_GT(r.lit, ambient.lit + 60) << "the light adds to the plane";
        }
    }
}

// Two runs of one deferred frame read back the same pixels.
TEST_F(RenderingPathPixelTest, ADeferredFrameIsTheSameOnEveryRun)
{
    LoadLoopShaders();
    const Reading a = RenderScene(kRenderPathDeferred, kLightDirectional, kShadowHard, 1.0f);
    const Reading b = RenderScene(kRenderPathDeferred, kLightDirectional, kShadowHard, 1.0f);
    EXPECT_EQ(a.shadowed, b.shadowed);
    EXPECT_EQ(a.lit, b.lit);
    EXPECT_EQ(a.farLit, b.farLit);
}

// A deferred or prepass camera rendering into a half-float target lights it without the final
// pass: at the light's intensity 1 it reads as the same camera on the screen, and a light four
// times as strong keeps its range above 1, where the screen clamps each channel, as the forward
// camera does into the same target; the shadow still leaves only the ambient light.
TEST_F(RenderingPathPixelTest, AnHDRTargetKeepsTheLightAboveOneAndTheShadow)
{
    ASSERT_TRUE(GetGraphicsCaps().m_SupportsRenderTextureFormat[kRTFormatDefaultHDR])
        << "Mesa renders into half-float colour targets";
    LoadLoopShaders();
    RenderTexture* target = Object::Produce<RenderTexture>();
    target->SetWidth(kWidth);
    target->SetHeight(kHeight);
    target->SetColorFormat(kRTFormatDefaultHDR);
    target->SetDepthFormat(kDepthFormatMin24bits_Stencil);
    ASSERT_TRUE(target->Create());
    ASSERT_TRUE(deferred_detail::IsHDRTarget(target));

    const Reading ambient = RenderScene(kRenderPathForward, kLightDirectional, kShadowNone, 0.0f);
    const Reading brightForward = RenderScene(kRenderPathForward, kLightDirectional, kShadowHard, 4.0f, target);
    for (int path : {kRenderPathDeferred, kRenderPathPrePass})
    {
        SCOPED_TRACE(testing::Message() << "path " << path);
        const Reading ldr = RenderScene(path, kLightDirectional, kShadowHard, 1.0f);
        const Reading hdr = RenderScene(path, kLightDirectional, kShadowHard, 1.0f, target);
        EXPECT_NEAR(ldr.lit, hdr.lit, 16) << "lit as on the screen";
        EXPECT_NEAR(ldr.farLit, hdr.farLit, 16);
        EXPECT_NEAR(ambient.shadowed, hdr.shadowed, 16) << "in the shadow only the ambient light is left";

        const Reading brightLdr = RenderScene(path, kLightDirectional, kShadowHard, 4.0f);
        const Reading bright = RenderScene(path, kLightDirectional, kShadowHard, 4.0f, target);
        EXPECT_LE(brightLdr.lit, 765);
        EXPECT_GT(bright.lit, 765) << "past 1 in every channel: " << bright.lit;
        EXPECT_GT(bright.lit, brightLdr.lit + 100);
        EXPECT_NEAR(float(brightForward.lit), float(bright.lit), 0.03f * float(brightForward.lit))
            << "as much as the forward camera adds into the same target";
        EXPECT_NEAR(float(brightForward.farLit), float(bright.farLit), 0.03f * float(brightForward.farLit));
        EXPECT_NEAR(ambient.shadowed, bright.shadowed, 16) << "the stronger light leaves the shadow as dark";
    }
    RenderTexture::SetActive(nullptr);
    DestroySingleObject(target);
}

// A deferred or prepass camera on the screen with its own HDR flag, on a tier that turns HDR on,
// lights a half-float stack texture: a light four times as strong stays above 1 there and the
// shadow keeps only the ambient light, while the screen shows the clamped image. Without the
// tier's HDR (or the camera's flag) the camera makes no half-float texture.
TEST_F(RenderingPathPixelTest, TheCamerasOwnHDRFlagLightsAHalfFloatStackTexture)
{
    LoadLoopShaders();
    Object* previous = GetManagerPtrFromContext(ManagerContext::kGraphicsSettings);
    GraphicsSettings* settings = Object::Produce<GraphicsSettings>();
    settings->Reset();
    SetManagerPtrInContext(ManagerContext::kGraphicsSettings, settings);
    auto setTierHDR = [&](bool on)
    {
        for (int tier = 0; tier < GraphicsSettings::kTierCount; tier++)
            settings->GetTierSettings(tier).useHDR = on;
    };
    // The half-float colour textures of the screen's size the render left in the pool, but the
    // loops' own named ones ("Deferred Reflections", "Light Buffer").
    auto halfFloatTextures = []
    {
        dynamic_array<Object*> textures;
        Object::FindObjectsOfType(TypeOf<RenderTexture>(), textures);
        std::vector<RenderTexture*> found;
        for (Object* object : textures)
        {
            RenderTexture* texture = static_cast<RenderTexture*>(object);
            if (texture->IsCreated() && texture->GetWidth() == kWidth && texture->GetHeight() == kHeight &&
                deferred_detail::IsHDRTarget(texture) && std::string(texture->GetName()).rfind("TempBuffer", 0) == 0)
                found.push_back(texture);
        }
        return found;
    };
    const Reading ambient = RenderScene(kRenderPathForward, kLightDirectional, kShadowNone, 0.0f);
    for (int path : {kRenderPathDeferred, kRenderPathPrePass})
    {
        SCOPED_TRACE(testing::Message() << "path " << path);
        GetRenderBufferManager().Cleanup();
        setTierHDR(false);
        const Reading ldr = RenderScene(path, kLightDirectional, kShadowHard, 4.0f);
        EXPECT_TRUE(halfFloatTextures().empty()) << "no HDR without the tier's setting";

        setTierHDR(true);
        const Reading screen = RenderScene(path, kLightDirectional, kShadowHard, 4.0f);
        const std::vector<RenderTexture*> stack = halfFloatTextures();
        ASSERT_EQ(1u, stack.size()) << "one half-float stack texture";
        const std::vector<float> texels = ReadTexels(stack[0]);
        ASSERT_EQ(size_t(kWidth) * kHeight * 4, texels.size());
        EXPECT_GT(Brightness(texels, -1.0f, -1.3f), 765) << "past 1 in every channel";
        EXPECT_GT(Brightness(texels, -1.0f, -1.3f), ldr.lit + 100);
        EXPECT_NEAR(ambient.shadowed, Brightness(texels, -1.0f, 0.0f), 16) << "the shadow keeps only ambient";
        EXPECT_NEAR(ldr.lit, screen.lit, 4) << "the screen shows the clamped image";
        EXPECT_NEAR(ldr.shadowed, screen.shadowed, 4);
    }
    SetManagerPtrInContext(ManagerContext::kGraphicsSettings, previous);
    DestroySingleObject(settings);
}

// A camera asking for depth and motion vectors: the cube moves between two frames while the
// camera and the plane stand still.
class MotionVectorPixelTest : public ShadowPixelTest
{
protected:
    // The red and green channels of the camera's last "_CameraMotionVectorsTexture", bottom row first.
    std::vector<std::array<float, 2>> ReadMotionTexels()
    {
        dynamic_array<Object*> textures;
        Object::FindObjectsOfType(TypeOf<RenderTexture>(), textures);
        RenderTexture* motion = nullptr;
        for (Object* object : textures)
            if (static_cast<RenderTexture*>(object)->GetName() == std::string("Camera MotionVectorsTexture"))
                motion = static_cast<RenderTexture*>(object);
        std::vector<std::array<float, 2>> texels;
        const std::vector<float> rgba = ReadTexels(motion);
        for (size_t i = 0; i < rgba.size(); i += 4)
            texels.push_back({rgba[i], rgba[i + 1]});
        return texels;
    }
};

// Motion texels are non-zero exactly over the moved cube: the plane around it, and where the
// cube stood before, hold still.
TEST_F(MotionVectorPixelTest, OnlyTheMovedCubeLeavesMotionTexels)
{
    LoadSceneShaders();
    GetBuiltinShaderSetting(kBuiltinShaderMotionVectors).shader = Load("Internal-MotionVectors.shader");
    GetBuiltinShaderSetting(kBuiltinShaderMotionVectors).mode = 1;
    for (Shader* shader : m_Shaders)
        ASSERT_TRUE(shader->IsSupported());
    ASSERT_TRUE(SupportsMotionVectors());

    camera_tests::CameraWorld world;
    Camera& camera = MakeSceneCamera(world);
    camera.SetDepthTextureMode(kDepthTexDepthBit | kDepthTexMotionVectorsBit);
    Material* lit = Material::CreateMaterial(m_Standard, Object::kHideAndDontSave);
    GameObject& cube = MakeCubeOnPlane(world, lit, Vector3f(-1.0f, 0.5f, 0.0f));

    // As the player loop steps a frame: renderers keep last frame's matrices, cameras theirs.
    const auto playerFrame = [&world]()
    {
        GetRendererUpdateManager().AdvanceFrame();
        world.RenderFrame();
        GetRenderManager().UpdatePreviousFrameMatrices();
    };
    LogCapture log;
    playerFrame();
    playerFrame();
    cube.QueryTransform()->SetPosition(Vector3f(0.0f, 0.5f, 0.0f));
    playerFrame();
    for (const LogCapture::Line& line : log.Get())
        EXPECT_NE(kLogTypeError, line.type) << line.text;
    const std::vector<std::array<float, 2>> texels = ReadMotionTexels();
    ASSERT_EQ(size_t(kWidth) * kHeight, texels.size());

    // The screen rectangle of the cube where it stands now.
    int left = kWidth, right = -1, bottom = kHeight, top = -1;
    for (int corner = 0; corner < 8; corner++)
    {
        int px = 0, py = 0;
        Project(corner & 1 ? 0.5f : -0.5f, corner & 2 ? 1.0f : 0.0f, corner & 4 ? 0.5f : -0.5f, px, py);
        left = std::min(left, px), right = std::max(right, px);
        bottom = std::min(bottom, py), top = std::max(top, py);
    }
    const auto moving = [&](int x, int y)
    {
        const std::array<float, 2>& m = texels[size_t(y) * kWidth + x];
        return std::fabs(m[0]) > 1e-4f || std::fabs(m[1]) > 1e-4f;
    };
    int movingInside = 0, movingOutside = 0;
    for (int y = 0; y < kHeight; y++)
        for (int x = 0; x < kWidth; x++)
            if (moving(x, y))
                (x >= left - 1 && x <= right + 1 && y >= bottom - 1 && y <= top + 1 ? movingInside : movingOutside)++;
    EXPECT_EQ(0, movingOutside) << "nothing but the cube moved";
    EXPECT_GT(movingInside, (right - left) * (top - bottom) / 3);
    int px = 0, py = 0;
    Project(0.0f, 0.5f, -0.5f, px, py);
    ASSERT_TRUE(moving(px, py));
    EXPECT_GT(texels[size_t(py) * kWidth + px][0], 0.0f) << "the cube moved to the right";
    Project(-1.0f, 0.0f, -1.0f, px, py);
    EXPECT_FALSE(moving(px, py)) << "the plane in front of where the cube stood holds still";

    CleanupMotionVectorRenderLoop();
    DestroySingleObject(lit);
}
} // namespace shadow_pixel_tests

namespace shadow_pixel_tests
{
// A point light beside the cube on the plane, added to a dim sun: the pixels it brightens all
// lie inside the screen rectangle its culling gave it (its additive pass's scissor), and some do.
TEST_F(ShadowPixelTest, APointLightBrightensPixelsOnlyInsideItsScissorRectangle)
{
    LoadSceneShaders();
    for (Shader* shader : m_Shaders)
        ASSERT_TRUE(shader->IsSupported());
    // Pixel lights: the point light draws in its own additive pass.
    shadow_tests::ScopedShadowQuality quality([](QualitySettings::QualitySetting& level)
                                              { level.pixelLightCount = 4; });
    camera_tests::CameraWorld world;
    Camera& camera = MakeSceneCamera(world);
    camera.SetRenderingPath(kRenderPathForward);
    Material* lit = Material::CreateMaterial(m_Standard, Object::kHideAndDontSave);
    Tintwork::FastPropertyName mainTex;
    mainTex.Init("_MainTex");
    lit->SetTexture(mainTex, m_White);
    MakeCubeOnPlane(world, lit, Vector3f(0.0f, 0.5f, 0.0f));
    GameObject& sunObject = world.MakeObject("Sun", Vector3f(0.0f, 10.0f, 0.0f));
    sunObject.QueryTransform()->SetRotation(EulerToQuaternion(Vector3f(1.2f, 0.3f, 0.0f), math::kOrderZXY));
    Light* sun = static_cast<Light*>(AddComponent(sunObject, TypeOf<Light>()));
    sun->SetType(kLightDirectional);
    sun->SetIntensity(0.3f);
    sun->UpdateLightDataTransforms();

    auto capture = [&]()
    {
        std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
        m_Device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        world.RenderFrame();
        EXPECT_TRUE(m_Device->CaptureScreenshot(0, 0, kWidth, kHeight, pixels.data()));
        return pixels;
    };
    const std::vector<uint8_t> before = capture();

    GameObject& pointObject = world.MakeObject("Point", Vector3f(2.0f, 0.4f, -0.5f));
    Light* point = static_cast<Light*>(AddComponent(pointObject, TypeOf<Light>()));
    point->SetType(kLightPoint);
    point->SetRange(1.5f);
    point->SetIntensity(3.0f);
    point->UpdateLightDataTransforms();
    LogCapture log;
    const std::vector<uint8_t> after = capture();
    // The plane right under the light: its attenuation texture is read where the value is.
    int footX = 0, footY = 0;
    Project(2.0f, 0.0f, -0.5f, footX, footY);
    const size_t foot = (size_t(footY) * kWidth + size_t(footX)) * 4;
    EXPECT_GT(int(after[foot]) + after[foot + 1] + after[foot + 2],
              before[foot] + before[foot + 1] + before[foot + 2] + 200);
    for (const LogCapture::Line& line : log.Get())
        EXPECT_NE(kLogTypeError, line.type) << line.text;

    // The point light's screen rectangle as culling gave it, in pixels (bottom-up, as read back).
    CullResults results;
    RenderManager::UpdateAllRenderers();
    camera.Cull(results);
    SyncActiveLights(results);
    ASSERT_EQ(1u, results.activeLights.numPointLights);
    const Rectf rect = results.activeLights.lights[results.activeLights.numDirLights].screenRects[0];
    const float left = rect.x * kWidth - 1.0f, right = (rect.x + rect.width) * kWidth + 1.0f;
    const float bottom = rect.y * kHeight - 1.0f, top = (rect.y + rect.height) * kHeight + 1.0f;
    ASSERT_LT(rect.width * rect.height, 0.5f) << "the rectangle leaves most of the screen out";

    int brightened = 0, outside = 0, darkened = 0;
    for (int y = 0; y < kHeight; y++)
        for (int x = 0; x < kWidth; x++)
        {
            const size_t i = (size_t(y) * kWidth + size_t(x)) * 4;
            const int change = int(after[i]) + after[i + 1] + after[i + 2] - before[i] - before[i + 1] - before[i + 2];
            if (change < -3)
                darkened++;
            if (change <= 3)
                continue;
            brightened++;
            if (float(x) < left || float(x) > right || float(y) < bottom || float(y) > top)
                outside++;
        }
    EXPECT_GT(brightened, 30) << "the point light lights the plane and the cube's side";
    EXPECT_EQ(0, outside) << "rectangle x " << left << ".." << right << ", y " << bottom << ".." << top;
    EXPECT_EQ(0, darkened) << "an additive light only adds";
    DestroySingleObject(lit);
}
} // namespace shadow_pixel_tests
