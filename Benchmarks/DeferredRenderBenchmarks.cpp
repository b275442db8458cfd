// The deferred loop's CPU work before its G-buffer pass draws 1,000 renderers:
// their sort (static batches, coarse depth, lightmaps, material, mesh) and the
// split into deferred and forward-left objects with the light-layer bits,
// beside std::sort of one precomputed 64-bit key per object that orders by
// material and depth, the floor any comparison sort over them pays. Then whole
// frames on OpenGL ES on Mesa: 1,000 "Standard" cubes under a sun with hard
// shadows seen by a camera on the deferred path, beside the same frame on the
// forward path, each finished on the GPU before the next iteration. And the forward loop's
// own costs: the frame with its sun unshadowed beside raw GL draws of the same cubes (one
// program, one uniform per draw), and the whole frame (cull and render) of the 1,000 cubes
// under four lights, reported against the 2 ms the frame budget of 13.3 ms leaves it, and the
// deferred frame without lights, its G-buffer pass the most of it.
#include "Benchmarks/BenchmarkMain.h"
#include "Benchmarks/BenchmarkShaders.h"

#include "Platform/OpenGLES/EAGLContext.h"
#include "Runtime/Camera/BuiltinShaderSettings.h"
#include "Runtime/Camera/DeferredObjectOrder.h"
#include "Runtime/Camera/DeferredRenderLoop.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/ShadowScreenSpace.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Camera/Tests/ShadowTestSupport.h"
#include "Runtime/GfxDevice/opengles/ContextGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/utilities/TextureIdMap.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace deferred_render_benchmarks
{
constexpr size_t kRenderers = 1000;

// 1,000 objects of 16 materials and 4 meshes over 100 units of depth, on 6 layers, none baked.
struct DeferredScene
{
    dynamic_array<RenderObjectData> objects{kMemTempAlloc};
    std::vector<RenderNode> nodes;
    std::vector<uint64_t> keys;

    DeferredScene() : nodes(kRenderers)
    {
        std::mt19937 random(11);
        std::uniform_real_distribution<float> depth(0.5f, 100.0f);
        for (size_t i = 0; i < kRenderers; i++)
        {
            RenderNode& node = nodes[i];
            node.staticBatchFirstSubMesh = 0;
            node.staticBatchSubMeshCount = 0;
            node.lightmapIndex = 0xFFFF;
            node.realtimeLightmapIndex = 0xFFFF;
            node.meshID = uint32_t(random() % 4);
            node.layer = uint32_t(random() % 6);
            node.canvasSortValue = 0;
            node.worldAABB = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.5f, 0.5f, 0.5f));
            RenderObjectData object = {};
            object.materialKey = uint32_t(random() % 16) << 20;
            object.nodeIndex = uint32_t(i);
            object.queueIndex = 2000;
            object.subShaderIndex = 0; // every object has a deferred sub-shader
            const float z = depth(random);
            object.distance = -z * z;
            object.distanceAlongView = z;
            object.meshIDSubMeshIndex = node.meshID << 16;
            object.sortingKey = 0x80008000u;
            objects.push_back(object);
            keys.push_back((uint64_t(object.materialKey) << 32) | uint64_t(uint32_t(z * 1000.0f)));
        }
    }
};

void BM_DeferredSortAndSplit(benchmark::State& state)
{
    DeferredScene scene;
    dynamic_array<RenderObjectData> work(kMemTempAlloc);
    DeferredSplit split;
    DeferredSplitSettings settings;
    settings.shadowDistance = 40.0f;
    settings.excludedLayers = 0x3Cu;
    const std::function<int(const RenderNode&)> probeType = [](const RenderNode&) { return 0; };
    for (auto _ : state)
    {
        work = scene.objects;
        std::sort(work.begin(), work.end(),
                  [&](const RenderObjectData& a, const RenderObjectData& b) {
                      return DeferredObjectComesFirst(a, scene.nodes[a.nodeIndex], b, scene.nodes[b.nodeIndex], false,
                                                      false);
                  });
        SplitDeferredObjects(work.data(), work.size(), scene.nodes.data(), probeType, settings, split);
        benchmark::DoNotOptimize(split.layers.count);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kRenderers));
}
BENCHMARK(BM_DeferredSortAndSplit);

void BM_StdSortOfKeys(benchmark::State& state)
{
    DeferredScene scene;
    std::vector<uint64_t> work;
    for (auto _ : state)
    {
        work = scene.keys;
        std::sort(work.begin(), work.end());
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kRenderers));
}
BENCHMARK(BM_StdSortOfKeys);

constexpr int kFrameWidth = 640;
constexpr int kFrameHeight = 360;

// A grid of 1,000 unit cubes on a plane, a sun with hard shadows along (-1, -1, 0), and a
// camera looking down on them, on the device's default surface. The sun is drawn as a
// full-screen quad, so no light volume meshes are needed.
struct FrameWorld
{
    std::unique_ptr<GfxDeviceGLES> device;
    std::unique_ptr<shadow_tests::ScopedShadowQuality> quality;
    std::unique_ptr<camera_tests::CameraWorld> world;
    std::vector<Shader*> shaders;
    Material* material = nullptr;
    Camera* camera = nullptr;
    Light* sunLight = nullptr;
    std::vector<Transform*> pointLights; // far below the plane but for the four-light frame
    bool ready = false;

    Shader* Load(const char* file)
    {
        Shader* shader = LoadBuiltinShaderForBenchmark(file);
        if (shader != nullptr)
            shaders.push_back(shader);
        return shader;
    }

    FrameWorld()
    {
        Tintwork::ShaderPassContextInitialize();
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
        EAGLContextSetCreatableAPIs(EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES3));
        TextureIdMap::Initialize();
        device = std::make_unique<GfxDeviceGLES>();
        if (!device->Init(kGfxLevelES3))
            return;
        SetRealGfxDevice(device.get());
        if (!ContextGLES::ResizeDefaultSurface(kFrameWidth, kFrameHeight))
            return;
        SetMainGfxDevice(device.get());
        InitializeMeshVertexFormatManager();
        GetGraphicsCaps().SharedCapsPostInitialize();
        if (!GetGraphicsCaps().m_HasDeferredRenderLoop)
            return;

        quality = std::make_unique<shadow_tests::ScopedShadowQuality>(
            [](QualitySettings::QualitySetting& level)
            {
                level.shadows = 2;
                level.shadowDistance = 40.0f;
                level.shadowCascades = 1;
                level.pixelLightCount = 4;
            });
        Shader* standard = Load("Standard.shader");
        GetBuiltinShaderSetting(kBuiltinShaderScreenSpaceShadows).shader = Load("Internal-ScreenSpaceShadows.shader");
        GetBuiltinShaderSetting(kBuiltinShaderDeferred).shader = Load("Internal-DeferredShading.shader");
        Load("Internal-StencilWrite.shader");
        Load("BlitCopy.shader");
        for (Shader* shader : shaders)
            if (shader == nullptr || !shader->IsSupported())
                return;

        world = std::make_unique<camera_tests::CameraWorld>();
        world->screen.width = kFrameWidth;
        world->screen.height = kFrameHeight;
        camera = &world->MakeCamera(Vector3f(0.0f, 14.0f, -22.0f));
        camera->GetGameObject().QueryTransform()->SetRotation(
            EulerToQuaternion(Vector3f(0.6f, 0.0f, 0.0f), math::kOrderZXY));
        camera->SetClearFlags(2);
        material = Material::CreateMaterial(standard, Object::kHideAndDontSave);
        for (int i = 0; i < int(kRenderers); i++)
        {
            GameObject& cube = world->MakeCube(Vector3f(float(i % 40) - 19.5f, 0.5f, float(i / 40) * 1.2f - 15.0f));
            cube.QueryTransform()->SetLocalScale(Vector3f(0.5f, 0.5f, 0.5f));
            cube.QueryComponent<MeshRenderer>()->SetMaterial(PPtr<Material>(material), 0);
        }
        GameObject& plane = world->MakeCube(Vector3f(0.0f, -0.05f, 0.0f));
        plane.QueryTransform()->SetLocalScale(Vector3f(60.0f, 0.1f, 60.0f));
        plane.QueryComponent<MeshRenderer>()->SetMaterial(PPtr<Material>(material), 0);
        GameObject& sun = world->MakeObject("Light", Vector3f(0.0f, 10.0f, 0.0f));
        sun.QueryTransform()->SetRotation(
            EulerToQuaternion(Vector3f(0.25f * 3.14159265f, -0.5f * 3.14159265f, 0.0f), math::kOrderZXY));
        Light* light = static_cast<Light*>(AddComponent(sun, TypeOf<Light>()));
        light->SetType(kLightDirectional);
        light->SetShadowType(kShadowHard);
        light->UpdateLightDataTransforms();
        sunLight = light;
        for (int i = 0; i < 3; i++)
        {
            GameObject& point = world->MakeObject("Point", Vector3f(0.0f, -1000.0f, 0.0f));
            Light* pointLight = static_cast<Light*>(AddComponent(point, TypeOf<Light>()));
            pointLight->SetType(kLightPoint);
            pointLight->SetRange(8.0f);
            pointLight->UpdateLightDataTransforms();
            pointLights.push_back(point.QueryTransform());
        }
        ready = true;
    }
    void Frame()
    {
        world->RenderFrame();
        device->GetApi().glFinish();
    }
    // The scene, textures and shaders go while the context still stands.
    void TearDown()
    {
        if (!device)
            return;
        RenderTexture::SetActive(nullptr);
        world.reset();
        GetRenderBufferManager().Cleanup();
        CleanupScreenSpaceShadows();
        CleanupDeferredRenderLoops();
        ImageFilters::CleanupBlitCopyMaterials();
        ResetBuiltinShaderSettings();
        if (material != nullptr)
            DestroySingleObject(material);
        for (Shader* shader : shaders)
            if (shader != nullptr)
                DestroySingleObject(shader);
        quality.reset();
        CleanupMeshVertexFormatManager();
        SetMainGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        device.reset();
        TextureIdMap::Cleanup();
        EAGLContextSetCreatableAPIs(0);
    }
};

FrameWorld& Frames()
{
    static FrameWorld s_World;
    return s_World;
}

void RunFrames(benchmark::State& state, int path)
{
    FrameWorld& frames = Frames();
    if (!frames.ready)
    {
        state.SkipWithError("no deferred-capable OpenGL ES device on Mesa");
        return;
    }
    frames.camera->SetRenderingPath(path);
    if (frames.camera->CalculateRenderingPath() != path)
    {
        state.SkipWithError("the camera does not take the rendering path");
        return;
    }
    frames.Frame();
    double seconds = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        frames.Frame();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    if (state.iterations() > 0)
        state.counters["of_budget"] = seconds * 1000.0 / double(state.iterations()) / 2.0;
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kRenderers));
}

// The sun's shadow on or off, and the point lights among the cubes or far below the plane.
void SetForwardLights(FrameWorld& frames, bool shadows, bool points)
{
    frames.sunLight->SetShadowType(shadows ? kShadowHard : kShadowNone);
    frames.sunLight->UpdateLightDataTransforms();
    for (size_t i = 0; i < frames.pointLights.size(); i++)
    {
        const float x = float(i) * 12.0f - 12.0f;
        frames.pointLights[i]->SetPosition(points ? Vector3f(x, 2.0f, 0.0f) : Vector3f(x, -1000.0f, 0.0f));
        frames.pointLights[i]->GetGameObject().QueryComponent<Light>()->UpdateLightDataTransforms();
    }
}

// Forward frames with the sun's shadow and the point lights as asked; "of_budget" is the mean
// frame time over the 2 ms budget.
void RunForwardFrames(benchmark::State& state, bool shadows, bool points)
{
    FrameWorld& frames = Frames();
    if (!frames.ready)
    {
        state.SkipWithError("no OpenGL ES device on Mesa");
        return;
    }
    frames.camera->SetRenderingPath(kRenderPathForward);
    SetForwardLights(frames, shadows, points);
    frames.Frame();
    double seconds = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        frames.Frame();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    SetForwardLights(frames, true, false);
    if (state.iterations() > 0)
        state.counters["of_budget"] = seconds * 1000.0 / double(state.iterations()) / 2.0;
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kRenderers));
}

// The forward loop's draws: 1,000 cubes and the plane under the unshadowed sun.
void BM_ForwardFrameUnshadowedSun(benchmark::State& state)
{
    RunForwardFrames(state, false, false);
}
BENCHMARK(BM_ForwardFrameUnshadowedSun)->Unit(benchmark::kMillisecond)->UseRealTime();

// Baseline: raw GL draws of the same cube mesh at the same places, lit by one direction in a
// program of its own, one matrix uniform per draw, the screen cleared first and the GPU
// finished after, as the frames are.
void BM_RawGLDrawsOfTheCubes(benchmark::State& state)
{
    FrameWorld& frames = Frames();
    if (!frames.ready)
    {
        state.SkipWithError("no OpenGL ES device on Mesa");
        return;
    }
    ApiGLES& gl = frames.device->GetApi();
    const char* vertex = "#version 300 es\n"
                         "layout(location = 0) in vec3 pos; layout(location = 1) in vec3 normal;\n"
                         "uniform mat4 mvp; out vec3 vNormal;\n"
                         "void main() { vNormal = normal; gl_Position = mvp * vec4(pos, 1.0); }\n";
    const char* fragment = "#version 300 es\nprecision mediump float; in vec3 vNormal; out vec4 color;\n"
                           "void main() { color = vec4(vec3(max(0.0, dot(normalize(vNormal), "
                           "vec3(0.7, 0.7, 0.0)))), 1.0); }\n";
    GLuint program = gl.glCreateProgram();
    for (const auto& [type, source] : {std::pair<GLenum, const char*>{GL_VERTEX_SHADER, vertex},
                                       std::pair<GLenum, const char*>{GL_FRAGMENT_SHADER, fragment}})
    {
        GLuint shader = gl.glCreateShader(type);
        gl.glShaderSource(shader, 1, &source, nullptr);
        gl.glCompileShader(shader);
        gl.glAttachShader(program, shader);
        gl.glDeleteShader(shader);
    }
    gl.glLinkProgram(program);
    GLint linked = 0;
    gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE)
    {
        state.SkipWithError("the baseline program does not link");
        return;
    }
    // The unit cube: 24 vertices (position, normal), 36 indices.
    std::vector<float> vertices;
    std::vector<uint16_t> indices;
    for (int axis = 0; axis < 3; axis++)
        for (float side : {-1.0f, 1.0f})
        {
            const uint16_t first = uint16_t(vertices.size() / 6);
            for (int corner = 0; corner < 4; corner++)
            {
                float p[3], n[3] = {0.0f, 0.0f, 0.0f};
                p[axis] = 0.5f * side;
                p[(axis + 1) % 3] = (corner & 1) ? 0.5f : -0.5f;
                p[(axis + 2) % 3] = (corner & 2) ? 0.5f : -0.5f;
                n[axis] = side;
                vertices.insert(vertices.end(), {p[0], p[1], p[2], n[0], n[1], n[2]});
            }
            for (uint16_t i : {0, 1, 2, 2, 1, 3})
                indices.push_back(uint16_t(first + i));
        }
    GLuint vao = 0, buffers[2] = {0, 0};
    gl.glGenVertexArrays(1, &vao);
    gl.glBindVertexArray(vao);
    gl.glGenBuffers(2, buffers);
    gl.glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(float)), vertices.data(), GL_STATIC_DRAW);
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(uint16_t)), indices.data(),
                    GL_STATIC_DRAW);
    gl.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
    gl.glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float),
                             reinterpret_cast<const void*>(3 * sizeof(float)));
    gl.glEnableVertexAttribArray(0);
    gl.glEnableVertexAttribArray(1);

    // The cubes' and the plane's model matrices, as the frame world places them.
    frames.world->RenderFrame();
    const Matrix4x4f viewProjection = frames.camera->GetWorldToClipMatrix();
    std::vector<Matrix4x4f> mvps;
    for (int i = 0; i <= int(kRenderers); i++)
    {
        Matrix4x4f model;
        if (i < int(kRenderers))
            model.SetTRS(Vector3f(float(i % 40) - 19.5f, 0.5f, float(i / 40) * 1.2f - 15.0f), Quaternionf::identity(),
                         Vector3f(0.5f, 0.5f, 0.5f));
        else
            model.SetTRS(Vector3f(0.0f, -0.05f, 0.0f), Quaternionf::identity(), Vector3f(60.0f, 0.1f, 60.0f));
        Matrix4x4f product;
        MultiplyMatrices4x4(viewProjection, model, product);
        mvps.push_back(product);
    }
    gl.glUseProgram(program);
    const GLint mvp = gl.glGetUniformLocation(program, "mvp");
    gl.glViewport(0, 0, kFrameWidth, kFrameHeight);
    gl.glEnable(GL_DEPTH_TEST);
    gl.glEnable(GL_CULL_FACE);
    for (auto _ : state)
    {
        gl.glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        for (const Matrix4x4f& m : mvps)
        {
            gl.glUniformMatrix4fv(mvp, 1, GL_FALSE, m.GetPtr());
            gl.glDrawElements(GL_TRIANGLES, GLsizei(indices.size()), GL_UNSIGNED_SHORT, nullptr);
        }
        gl.glFinish();
    }
    gl.glBindVertexArray(0);
    gl.glDeleteVertexArrays(1, &vao);
    gl.glDeleteBuffers(2, buffers);
    gl.glUseProgram(0);
    gl.glDeleteProgram(program);
    // The device's cached state no longer matches what was bound here.
    frames.device->InvalidateState();
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kRenderers));
}
BENCHMARK(BM_RawGLDrawsOfTheCubes)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole forward frame, cull and render, of 1,000 cubes under the shadowed sun and three
// point lights among them (each a pixel light in its additive pass).
void BM_ForwardFrameFourLights(benchmark::State& state)
{
    RunForwardFrames(state, true, true);
}
BENCHMARK(BM_ForwardFrameFourLights)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline: the same frame through the forward loop (its shadow through the screen-space mask).
void BM_ForwardFrame(benchmark::State& state)
{
    RunFrames(state, kRenderPathForward);
}
BENCHMARK(BM_ForwardFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// The G-buffer of 1,000 renderers, the sun lit with its shadow, the final pass to the screen.
void BM_DeferredFrame(benchmark::State& state)
{
    RunFrames(state, kRenderPathDeferred);
}
BENCHMARK(BM_DeferredFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// The G-buffer pass of 1,000 renderers as near as a whole frame isolates it: the deferred frame
// with the sun off, so no shadow map and no light pass (cull, sort and split, the G-buffer, the
// depth copy and the final pass). Beside the raw GL draws of the same cubes.
void BM_DeferredGBufferFrame(benchmark::State& state)
{
    FrameWorld& frames = Frames();
    if (frames.ready)
        frames.sunLight->SetEnabled(false);
    RunFrames(state, kRenderPathDeferred);
    if (frames.ready)
    {
        const DeferredLoopStats& stats = GetLastDeferredLoopStats();
        // Renderers the camera culls are in neither list; every visible one is in the G-buffer.
        if (stats.lightsDrawn != 0 || stats.forwardObjects != 0 || stats.deferredObjects < int(kRenderers) / 2)
            state.SkipWithError("the frame lit a light or left renderers out of the G-buffer");
        frames.sunLight->SetEnabled(true);
    }
}
BENCHMARK(BM_DeferredGBufferFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace deferred_render_benchmarks

int main(int argc, char** argv)
{
    return RunBenchmarksInEngine(argc, argv, [] { deferred_render_benchmarks::Frames().TearDown(); });
}
