// The deferred shading and prepass loops on a device that records nothing but
// makes every program and render texture asked for: which objects each loop
// draws and which it leaves to forward, the G-buffer's targets, the order and
// marking of the lights, the fake light buffer, and the path a camera takes.
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/BuiltinShaderSettings.h"
#include "Runtime/Camera/Culling.h"
#include "Runtime/Camera/DeferredRenderLoop.h"
#include "Runtime/Camera/ForwardLights.h"
#include "Runtime/Camera/ForwardRenderLoop.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/ShadowScreenSpace.h"
#include "Runtime/Camera/Tests/LightTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/Tests/ShaderTestSupport.h"
#include "Runtime/Utilities/BuildPath.h"
#include "Runtime/Utilities/Tests/LogCapture.h"
#include "Tools/MeshBuilder/ProceduralMeshes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

ORRERY_DECLARE_BUILD_PATH(ORRERY_BUILTIN_SHADER_SOURCES);

namespace deferred_loop_tests
{
std::string ReadSource(const char* file)
{
    std::ifstream in(std::string(ORRERY_BUILTIN_SHADER_SOURCES) + "/" + file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A camera before two "Standard" cubes, rendering into a texture of its own, with the loops'
// shaders and light meshes in place.
class DeferredWorld : public light_tests::LightWorld
{
public:
    DeferredWorld()
    {
        // Shaders keep their deferred and prepass passes only on a device that runs those loops.
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.m_HasDeferredRenderLoop = caps.m_HasPrePassRenderLoop = caps.m_HasNativeDepthTexture = true;
        caps.m_MaxMRTs = 8;
        standard = Load("Standard.shader");
        lightShader = Load("Internal-DeferredShading.shader");
        prepassShader = Load("Internal-PrePassLighting.shader");
        stencilWrite = Load("Internal-StencilWrite.shader");
        for (const char* name : {"icosahedron.fbx", "icosphere.fbx", "pyramid.fbx", "Cube.fbx"})
            meshes.push_back(BuildProceduralMesh(name));
        SetLightMeshes(meshes[0], meshes[1], meshes[2], meshes[3]);
        camera = &MakeCamera(Vector3f(0.0f, 1.0f, -6.0f));
        material = Material::CreateMaterial(standard, Object::kHideAndDontSave);
        for (float x : {-1.5f, 1.5f})
            MakeCube(Vector3f(x, 0.0f, 0.0f)).QueryComponent<MeshRenderer>()->SetMaterial(PPtr<Material>(material), 0);
        target = GetRenderBufferManager().GetTempBuffer(64, 48, DepthBufferFormat(2), RenderTextureFormat(0), 0);
        camera->SetCurrentTargetTexture(target);
        GetBuiltinShaderSetting(kBuiltinShaderDeferred).shader = lightShader;
        GetBuiltinShaderSetting(kBuiltinShaderLegacyDeferred).shader = prepassShader;
    }
    ~DeferredWorld()
    {
        camera->SetCurrentTargetTexture(nullptr);
        RenderTexture::SetActive(nullptr);
        GetRenderBufferManager().ReleaseTempBuffer(target);
        GetRenderBufferManager().Cleanup();
        CleanupDeferredRenderLoops();
        CleanupScreenSpaceShadows();
        ResetBuiltinShaderSettings();
        DestroySingleObject(material);
        for (Shader* shader : shaders)
            DestroySingleObject(shader);
        for (Mesh* mesh : meshes)
            DestroySingleObject(mesh);
    }
    Shader* Load(const char* file)
    {
        shaders.push_back(shader_test_support::LoadBuiltShader(ReadSource(file), ORRERY_BUILTIN_SHADER_SOURCES));
        return shaders.back();
    }

    Camera* camera = nullptr;
    Shader* standard = nullptr;
    Shader* lightShader = nullptr;
    Shader* prepassShader = nullptr;
    Shader* stencilWrite = nullptr;
    Material* material = nullptr;
    RenderTexture* target = nullptr;
    std::vector<Shader*> shaders;
    std::vector<Mesh*> meshes;
};

// One render of the camera's opaque objects by a loop; what it left to forward.
struct LoopRun
{
    explicit LoopRun(Camera& camera) : queue(kMemTempJobAlloc), loop(camera), forward(kMemTempJobAlloc)
    {
        RenderManager::UpdateAllRenderers();
        camera.Cull(results);
        ExtractRenderNodeQueue(results, kExtractionFlagsAll, queue);
        InitializeRenderLoopContext(&camera, queue, &loop);
        loop.PrepareFrame(false, false);
        ExpandRenderObjects(*loop.GetContext());
    }
    ~LoopRun()
    {
        CleanupAfterRenderLoop(loop);
        queue.Cleanup();
    }
    void Deferred()
    {
        DeferredLoopOutputs outputs;
        DoDeferredRenderLoop(*loop.GetContext(), loop.GetContext()->opaqueObjects, forward, results, outputs);
    }
    void PrePass()
    {
        DeferredLoopOutputs outputs;
        DoPrePassRenderLoop(*loop.GetContext(), loop.GetContext()->opaqueObjects, forward, results, outputs);
    }
    CullResults results;
    RenderNodeQueue queue;
    RenderLoop loop;
    dynamic_array<RenderObjectData> forward;
};
} // namespace deferred_loop_tests

using namespace deferred_loop_tests;

// Without a deferred light shader, or with one of a single pass (an error), nothing lights a
// G-buffer: every opaque object is handed to the forward loop, which draws them all.
TEST(DeferredLoop, WithoutAUsableLightShaderTheForwardLoopDrawsEveryOpaqueObject)
{
    shader_test_support::FakeGLESDevice device;
    DeferredWorld world;
    int forwardEntries = 0;
    {
        LoopRun run(*world.camera);
        DoForwardShaderRenderLoop(*run.loop.GetContext(), run.loop.GetContext()->opaqueObjects, run.results, true,
                                  false, false, 0);
        forwardEntries = GetLastForwardLoopStats().entries;
        ASSERT_GT(forwardEntries, 0);
    }
    for (bool onePass : {true, false})
    {
        SCOPED_TRACE(onePass ? "a shader of one pass" : "no shader");
        GetBuiltinShaderSetting(kBuiltinShaderDeferred).shader = world.stencilWrite;
        if (!onePass)
        {
            // Neither the setting's shader nor one found by name.
            GetBuiltinShaderSetting(kBuiltinShaderDeferred).shader = nullptr;
            world.shaders.erase(std::find(world.shaders.begin(), world.shaders.end(), world.lightShader));
            DestroySingleObject(world.lightShader);
        }
        LogCapture log;
        LoopRun run(*world.camera);
        ASSERT_EQ(2u, run.loop.GetContext()->opaqueObjects.size());
        run.Deferred();
        EXPECT_EQ(2u, run.forward.size());
        EXPECT_EQ(0, GetLastDeferredLoopStats().gbufferCount);
        EXPECT_EQ(onePass ? 1u : 0u,
                  log.CountContaining("This custom render path shader needs to have at least 2 passes."));
        RenderRemainingObjectsThatCantHandleDeferred(*run.loop.GetContext(), run.forward, run.results);
        EXPECT_EQ(forwardEntries, GetLastForwardLoopStats().entries) << "drawn as the forward path draws them";
    }
}

// Mixed lights with shadowmask mode 2 need a fifth target for the baked occlusion when the
// device has more than four colour targets; with four the loop draws those objects forward
// and keeps four targets.
TEST(DeferredLoop, TheShadowmaskTargetIsTheFifthWhenTheDeviceHasMoreThanFourTargets)
{
    shader_test_support::FakeGLESDevice device;
    DeferredWorld world;
    struct Case
    {
        bool mixed;
        int maxTargets;
        int gbufferCount;
    } const cases[] = {{false, 8, 4}, {true, 8, 5}, {true, 4, 4}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mixed " << c.mixed << ", targets " << c.maxTargets);
        GetGraphicsCaps().m_MaxMRTs = c.maxTargets;
        LoopRun run(*world.camera);
        run.results.activeLights.hasDirLightsMixedMode2 = c.mixed;
        run.Deferred();
        const DeferredLoopStats& stats = GetLastDeferredLoopStats();
        EXPECT_EQ(c.gbufferCount, stats.gbufferCount);
        EXPECT_EQ(2, stats.deferredObjects) << "unlightmapped objects stay deferred";
        EXPECT_TRUE(stats.finalPass);
        EXPECT_TRUE(run.forward.empty());
    }
}

// Every light is drawn once, the main (brightest directional) light after all the others; a
// point light away from the camera is marked in the stencil first, one that holds the camera
// is not (it draws its far faces instead).
TEST(DeferredLoop, LightsAreDrawnOnceEachWithTheMainLightLast)
{
    shader_test_support::FakeGLESDevice device;
    DeferredWorld world;
    Light& sun = world.MakeLight(kLightDirectional, Vector3f(0.0f, 10.0f, 0.0f), "Sun");
    light_tests::LightWorld::Aim(sun, Vector3f(0.3f, -1.0f, 0.2f));
    Light& lamp = world.MakeLight(kLightPoint, Vector3f(0.0f, 0.5f, 1.0f), "Lamp");
    lamp.SetRange(2.0f);
    lamp.UpdateLightDataTransforms();
    Light& around = world.MakeLight(kLightPoint, Vector3f(0.0f, 1.0f, -6.0f), "Around the camera");
    around.SetRange(3.0f);
    around.UpdateLightDataTransforms();
    for (bool prepass : {false, true})
    {
        SCOPED_TRACE(prepass ? "prepass" : "deferred");
        LoopRun run(*world.camera);
        ASSERT_EQ(3u, run.results.activeLights.lights.size());
        ASSERT_TRUE(run.results.activeLights.hasMainLight);
        if (prepass)
            run.PrePass();
        else
            run.Deferred();
        const DeferredLoopStats& stats = GetLastDeferredLoopStats();
        ASSERT_EQ(3, stats.lightsDrawn);
        EXPECT_EQ(sun.GetLightData().m_InstanceID, stats.lightOrder.back());
        EXPECT_EQ(1, stats.markedVolumes) << "only the lamp away from the camera is marked";
        EXPECT_EQ(2, stats.deferredObjects);
    }
}

// Reflection probes are drawn into the reflections target the lower importance first, the
// larger box first among equals, and the reflections are then added to the emission target;
// without the reflections shader neither happens.
TEST(DeferredLoop, ReflectionProbesAreDrawnByImportanceThenSizeAndAddedToTheEmission)
{
    shader_test_support::FakeGLESDevice device;
    DeferredWorld world;
    ASSERT_NE(nullptr, GetReflectionProbes());
    struct Probe
    {
        const char* name;
        int importance;
        float size;
    } const probes[] = {{"small", 1, 2.0f}, {"around the camera", 1, 30.0f}, {"unimportant", 0, 1.0f}};
    std::vector<int32_t> ids;
    for (const Probe& p : probes)
    {
        GameObject& go = world.MakeObject(p.name, Vector3f(0.0f, 0.0f, 0.0f));
        ReflectionProbe* probe = static_cast<ReflectionProbe*>(AddComponent(go, TypeOf<ReflectionProbe>()));
        probe->m_Importance = int16_t(p.importance);
        probe->m_BoxSize = Vector3f(p.size, p.size, p.size);
        ids.push_back(probe->GetInstanceID());
    }
    {
        LoopRun run(*world.camera);
        run.Deferred();
        EXPECT_EQ(0u, GetLastDeferredLoopStats().reflectionOrder.size()) << "no reflections shader";
        EXPECT_FALSE(GetLastDeferredLoopStats().reflectionsAdded);
    }
    GetBuiltinShaderSetting(kBuiltinShaderDeferredReflections).shader =
        world.Load("Internal-DeferredReflections.shader");
    LoopRun run(*world.camera);
    run.Deferred();
    const DeferredLoopStats& stats = GetLastDeferredLoopStats();
    const std::vector<int32_t> order(stats.reflectionOrder.begin(), stats.reflectionOrder.end());
    EXPECT_EQ((std::vector<int32_t>{ids[2], ids[1], ids[0]}), order);
    EXPECT_TRUE(stats.reflectionsAdded);
    EXPECT_EQ(2, stats.deferredObjects) << "the G-buffer is drawn as before";
}

// Without lights the prepass loop still gives its final pass a light buffer: 16 x 16, no light.
TEST(PrePassLoop, WithoutLightsTheFinalPassReadsASmallFakeLightBuffer)
{
    shader_test_support::FakeGLESDevice device;
    DeferredWorld world;
    LoopRun run(*world.camera);
    run.PrePass();
    const DeferredLoopStats& stats = GetLastDeferredLoopStats();
    EXPECT_EQ(0, stats.lightsDrawn);
    EXPECT_EQ(16, stats.lightBufferWidth);
    EXPECT_EQ(16, stats.lightBufferHeight);
    EXPECT_TRUE(stats.finalPass);
    EXPECT_EQ(2, stats.deferredObjects);

    // With a light the buffer is the camera target's size.
    Light& sun = world.MakeLight(kLightDirectional, Vector3f(0.0f, 10.0f, 0.0f), "Sun");
    light_tests::LightWorld::Aim(sun, Vector3f(0.0f, -1.0f, 0.0f));
    LoopRun lit(*world.camera);
    lit.PrePass();
    EXPECT_EQ(1, GetLastDeferredLoopStats().lightsDrawn);
    EXPECT_EQ(64, GetLastDeferredLoopStats().lightBufferWidth);
}

// Paths 2 and 3 stand only with the device's support for them, for a perspective camera
// without an oblique near plane; every other path is kept as it is.
TEST(RenderingPath, DeferredPathsNeedTheDevicesSupportAndAPlainPerspective)
{
    shader_test_support::FakeGLESDevice device;
    camera_tests::CameraWorld world;
    Camera& camera = world.MakeCamera(Vector3f(0.0f, 0.0f, -5.0f));
    struct Case
    {
        int path;
        bool prepassCaps, deferredCaps, orthographic, oblique;
        int expected;
    } const cases[] = {{3, true, true, false, false, 3},  {2, true, true, false, false, 2},
                       {3, true, false, false, false, 1}, {2, false, true, false, false, 1},
                       {3, true, true, true, false, 1},   {2, true, true, false, true, 1},
                       {0, false, false, true, false, 0}, {1, true, true, false, false, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "path " << c.path << " prepass " << c.prepassCaps << " deferred "
                                        << c.deferredCaps << " ortho " << c.orthographic << " oblique " << c.oblique);
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.m_HasPrePassRenderLoop = c.prepassCaps;
        caps.m_HasDeferredRenderLoop = c.deferredCaps;
        camera.SetRenderingPath(c.path);
        camera.SetOrthographic(c.orthographic);
        camera.ResetProjectionMatrix();
        if (c.oblique)
        {
            Matrix4x4f projection = camera.GetProjectionMatrix();
            projection.Get(2, 0) = 0.2f;
            camera.SetProjectionMatrix(projection);
        }
        EXPECT_EQ(c.expected, camera.CalculateRenderingPath());
    }
}

// The light volumes enclose what the light matrices scale them to: the unit sphere for point
// lights (every face plane at least 1 from the centre), and for spot lights the cone from the
// apex at the origin to the base at z 1 with a radius of 1.
TEST(LightMeshes, TheVolumesEncloseTheUnitSphereAndTheUnitCone)
{
    for (const char* name : {"icosahedron.fbx", "icosphere.fbx", "pyramid.fbx"})
    {
        SCOPED_TRACE(name);
        Mesh* mesh = BuildProceduralMesh(name);
        ASSERT_NE(nullptr, mesh);
        std::vector<Vector3f> points;
        for (auto it = mesh->GetChannelBegin<Vector3f>(kShaderChannelVertex, kVertexFormatFloat, 3);
             it != mesh->GetChannelEnd<Vector3f>(kShaderChannelVertex, kVertexFormatFloat, 3); ++it)
            points.push_back(*it);
        std::vector<uint32_t> triangles;
        mesh->GetTriangles(triangles);
        const bool pyramid = std::string(name) == "pyramid.fbx";
        const Vector3f inside = pyramid ? Vector3f(0.0f, 0.0f, 0.75f) : Vector3f(0.0f, 0.0f, 0.0f);
        ASSERT_FALSE(triangles.empty());
        for (size_t t = 0; t + 2 < triangles.size(); t += 3)
        {
            const Vector3f a = points[triangles[t]], b = points[triangles[t + 1]], c = points[triangles[t + 2]];
            const Vector3f n = Normalize(Cross(b - a, c - a));
            // Front faces wind clockwise seen from outside: the winding's normal points out.
            EXPECT_GT(Dot(n, (a + b + c) / 3.0f - inside), 0.0f) << "triangle " << t / 3;
            if (!pyramid)
                EXPECT_GE(Dot(n, a), 1.0f - 1e-4f) << "triangle " << t / 3;
            else
                // Points of the cone: the axis, and the base circle's rim at each quarter.
                for (const Vector3f& p :
                     {Vector3f(0, 0, 0.5f), Vector3f(1, 0, 1), Vector3f(0, -1, 1), Vector3f(0.7071f, 0.7071f, 1)})
                    EXPECT_LE(Dot(n, p - a), 1e-4f) << "triangle " << t / 3;
        }
        DestroySingleObject(mesh);
    }
}

// A camera asking for depth and normals gets "Camera DepthNormals" combined from the G-buffer
// (or the prepass normals) and the depth; without the combine shader it gets none.
TEST(DeferredLoop, DepthNormalsAreCombinedOnlyWithTheCombineShader)
{
    shader_test_support::FakeGLESDevice device;
    DeferredWorld world;
    world.camera->SetDepthTextureMode(2);
    for (bool combine : {false, true})
    {
        if (combine)
            world.Load("Internal-CombineDepthNormals.shader");
        for (bool prepass : {false, true})
        {
            SCOPED_TRACE(testing::Message() << (combine ? "with" : "without") << " the combine shader, "
                                            << (prepass ? "prepass" : "deferred"));
            LoopRun run(*world.camera);
            if (prepass)
                run.PrePass();
            else
                run.Deferred();
            RenderTexture* normals = world.camera->GetDepthNormalsTexture();
            EXPECT_EQ(combine, normals != nullptr);
            if (normals != nullptr)
            {
                EXPECT_STREQ("Camera DepthNormals", normals->GetName());
            }
            world.camera->ReleaseDepthNormalsTexture();
        }
    }
}

// In gamma colour space the lights reach the deferred and prepass light shaders as the forward
// loop hands them to its passes: the colour times the intensity, not its linear form.
TEST(DeferredLoop, LightsGetTheirGammaColourTimesIntensityInGammaSpace)
{
    shader_test_support::FakeGLESDevice device;
    DeferredWorld world;
    ASSERT_NE(1, GetActiveColorSpace()) << "gamma colour space";
    Light& sun = world.MakeLight(kLightDirectional, Vector3f(0.0f, 10.0f, 0.0f), "Sun");
    light_tests::LightWorld::Aim(sun, Vector3f(0.3f, -1.0f, 0.2f));
    sun.SetColor(ColorRGBAf(0.5f, 0.25f, 1.0f, 1.0f));
    sun.SetIntensity(2.0f);
    Tintwork::FastPropertyName lightColor;
    lightColor.Init("_LightColor");
    for (bool prepass : {false, true})
    {
        SCOPED_TRACE(prepass ? "prepass" : "deferred");
        LoopRun run(*world.camera);
        if (prepass)
            run.PrePass();
        else
            run.Deferred();
        ASSERT_EQ(1, GetLastDeferredLoopStats().lightsDrawn);
        const ShaderPropertySheet* globals = Tintwork::g_SharedPassContext->globals;
        ASSERT_NE(nullptr, globals);
        const int index = globals->FindVectorPropertyIndex(lightColor);
        ASSERT_GE(index, 0);
        const float* value = globals->GetValuePtr(index);
        EXPECT_NEAR(1.0f, value[0], 0.01f);
        EXPECT_NEAR(0.5f, value[1], 0.01f);
        EXPECT_NEAR(2.0f, value[2], 0.01f);
    }
}

// Deferred and prepass objects take their ambient light from the SH, as forward objects without
// probes do: the loops set the scene's final ambient probe, whatever an earlier draw left there.
TEST(DeferredLoop, BothLoopsLightWithTheScenesAmbientProbe)
{
    shader_test_support::FakeGLESDevice device;
    DeferredWorld world;
    world.MakeLight(kLightDirectional, Vector3f(0.0f, 10.0f, 0.0f), "Sun");
    RenderSettings* settings = Object::Produce<RenderSettings>();
    settings->m_AmbientMode = kAmbientModeFlat;
    settings->m_AmbientSkyColor = ColorRGBAf(0.5f, 0.25f, 0.75f, 1.0f);
    settings->UpdateFinalAmbientProbe();
    Object* previous = GetManagerPtrFromContext(ManagerContext::kRenderSettings);
    SetManagerPtrInContext(ManagerContext::kRenderSettings, settings);
    Vector4f expected[7];
    GetShaderConstantsFromNormalizedSH(settings->GetFinalAmbientProbe(), expected);
    BuiltinShaderParamValues& values = GetGfxDevice().GetBuiltinParamValues();
    for (bool prepass : {false, true})
    {
        SCOPED_TRACE(prepass ? "prepass" : "deferred");
        SphericalHarmonicsL2 stale;
        stale.SetZero();
        stale.AddAmbientLight(ColorRGBAf(4.0f, 0.0f, 4.0f, 1.0f));
        SetSHConstants(values, stale);
        LoopRun run(*world.camera);
        if (prepass)
            run.PrePass();
        else
            run.Deferred();
        for (int i = 0; i < 7; i++)
            EXPECT_EQ(expected[i], values.GetVectorParam(BuiltinShaderVectorParam(builtin_light_params::kVecSHAr + i)))
                << "SH vector " << i;
    }
    SetManagerPtrInContext(ManagerContext::kRenderSettings, previous);
    DestroySingleObject(settings);
}
