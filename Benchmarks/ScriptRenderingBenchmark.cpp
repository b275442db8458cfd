// Rendering calls made from scripts (through the managed classes, their
// internal calls and the engine's bindings) beside the native work they do:
// Material.SetFloat by id and by name against Material::SetFloat with a
// prepared id; Mesh.SetVertices of 10,000 positions against a memcpy of the
// same 120,000 bytes; Camera.WorldToScreenPoint against the native call.
#include <benchmark/benchmark.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Misc/RuntimeInitialize.h"
#include "Runtime/Scripting/Bindings/Camera/RenderingBindings.h"
#include "Runtime/Scripting/Bridge/ScriptingManager.h"
#include "Runtime/Scripting/Bridge/ScriptingUtility.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Scripts/Engine/Camera/CameraClasses.h"
#include "Scripts/Engine/EngineAssemblies.h"
#include "Scripts/Engine/Material/MaterialClasses.h"
#include "Scripts/Engine/Mesh/MeshClasses.h"

#include <cstring>
#include <vector>

namespace script_rendering_benchmark
{
namespace oe = OrreryEngine;

// Times script-side material, mesh and camera calls next to native work on matching data. Start
// brings up the engine, the managed runtime and the script manager, then creates one material, one
// mesh with its position list, and one camera, leaving native pointers and script wrappers in
// globals. The benchmarks run afterwards and depend on those globals, so Start has to return true
// first. Material and camera pairs share one native object; the mesh pair shares the list of
// positions.
constexpr int kVertexCount = 10000;

// Gives a fixed 800 by 600 screen, since the engine is started without graphics and has no window
// to ask. The instance below is a global because SetScreenManagerPtr receives its address, which
// has to stay valid while the camera benchmarks run.
class BenchmarkScreen : public ScreenManager
{
public:
    int GetWidth() const override { return 800; }
    int GetHeight() const override { return 600; }
};

BenchmarkScreen g_Screen;
Material* g_NativeMaterial = nullptr;
oe::Material* g_Material = nullptr;
corvid::String* g_PropertyName = nullptr;
int32_t g_PropertyID = 0;
oe::Mesh* g_Mesh = nullptr;
corvid::List<oe::Vector3>* g_Positions = nullptr;
Camera* g_NativeCamera = nullptr;
oe::Camera* g_Camera = nullptr;

// Fetches the managed wrapper of a native object and reinterprets it as T. Nothing here checks the
// type, so the caller must name the script class that corresponds to the native one, such as
// oe::Camera for a Camera.
template <class T> T* Script(Object* native)
{
    return reinterpret_cast<T*>(Scripting::ScriptingWrapperFor(native));
}

bool Start()
{
    if (!InitializeEngineNoGraphics() || !RegisterEngineScriptAssemblies())
        return false;
    const char* arguments[1] = {""};
    if (!InitializeCorvidFromMain("/tmp", "/tmp", 1, arguments))
        return false;
    RegisterRenderingBindings();
    Tintwork::ShaderPassContextInitialize();
    MonoManager* mono = Object::Produce<MonoManager>();
    // The manager receives its assembly list and its place in the context before AwakeFromLoad,
    // and the wrappers further down are requested only after that call.
    mono->SetAssemblyNames({core::string("OrreryEngine.dll"), core::string("OrreryEngine.CoreModule.dll")});
    SetManagerPtrInContext(ManagerContext::kMonoManager, mono);
    mono->AwakeFromLoad(kDidLoadFromDisk);
    SetScreenManagerPtr(&g_Screen);

    g_NativeMaterial = Material::CreateMaterial(static_cast<Shader*>(nullptr), Object::kHideFlagsNone);
    g_Material = Script<oe::Material>(g_NativeMaterial);
    g_PropertyName = corvid::NewString("_Glossiness");
    // The id is obtained through the script-side Shader class and used again by the native
    // baseline, so both sides set the same property.
    g_PropertyID = oe::Shader::PropertyToID(g_PropertyName);

    g_Mesh = oe::Mesh::New();
    g_Positions = corvid::List<oe::Vector3>::New(kVertexCount);
    // Position i is (i, i % 7, 1); the last one, i = 9999, is (9999, 3, 1).
    for (int i = 0; i < kVertexCount; ++i)
        g_Positions->Add(oe::Vector3(float(i), float(i % 7), 1.0f));

    GameObject* eye = CreateGameObject("Eye", "Transform", nullptr);
    g_NativeCamera = static_cast<Camera*>(AddComponent(*eye, TypeOf<Camera>()));
    g_Camera = Script<oe::Camera>(g_NativeCamera);
    return g_NativeMaterial != nullptr && g_Material != nullptr && g_Mesh != nullptr && g_Camera != nullptr;
}

void BM_ScriptMaterialSetFloatById(benchmark::State& state)
{
    // The value is advanced by 0.001 before the call, so the first call passes 0.001 and the
    // setter is not fed one constant.
    float value = 0.0f;
    for (auto _ : state)
        g_Material->SetFloatId(g_PropertyID, value += 0.001f);
}
BENCHMARK(BM_ScriptMaterialSetFloatById);

void BM_ScriptMaterialSetFloatByName(benchmark::State& state)
{
    float value = 0.0f;
    for (auto _ : state)
        g_Material->SetFloat(g_PropertyName, value += 0.001f);
}
BENCHMARK(BM_ScriptMaterialSetFloatByName);

void BM_Baseline_NativeMaterialSetFloat(benchmark::State& state)
{
    // Wrapping the id once before the loop leaves only the native setter in the timed part.
    const Tintwork::FastPropertyName id(g_PropertyID);
    float value = 0.0f;
    for (auto _ : state)
        g_NativeMaterial->SetFloat(id, value += 0.001f);
}
BENCHMARK(BM_Baseline_NativeMaterialSetFloat);

void BM_ScriptMeshSetVertices(benchmark::State& state)
{
    for (auto _ : state)
        g_Mesh->SetVertices(g_Positions);
}
BENCHMARK(BM_ScriptMeshSetVertices);

void BM_Baseline_MemcpyVertices(benchmark::State& state)
{
    // Sized before timing starts, so the loop measures the copy without the allocation.
    std::vector<oe::Vector3> destination(kVertexCount);
    // Points at the managed list's own backing array, so the copy reads the very positions that
    // the script call is given.
    const oe::Vector3* source = g_Positions->m_Items->Data();
    for (auto _ : state)
    {
        std::memcpy(destination.data(), source, sizeof(oe::Vector3) * kVertexCount);
        // A compiler barrier: memory is treated as if it were read here, at the end of the
        // iteration.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Baseline_MemcpyVertices);

void BM_ScriptCameraWorldToScreenPoint(benchmark::State& state)
{
    // Moving x before the call gives the projection a changing input; the native version below
    // steps it in the same way.
    float x = 0.0f;
    for (auto _ : state)
        benchmark::DoNotOptimize(g_Camera->WorldToScreenPoint(oe::Vector3(x += 0.001f, 1.0f, 5.0f)));
}
BENCHMARK(BM_ScriptCameraWorldToScreenPoint);

void BM_Baseline_NativeCameraWorldToScreenPoint(benchmark::State& state)
{
    float x = 0.0f;
    for (auto _ : state)
        benchmark::DoNotOptimize(g_NativeCamera->WorldToScreenPoint(Vector3f(x += 0.001f, 1.0f, 5.0f)));
}
BENCHMARK(BM_Baseline_NativeCameraWorldToScreenPoint);
} // namespace script_rendering_benchmark

int main(int argc, char** argv)
{
    RuntimeInitialize();
    benchmark::Initialize(&argc, argv);
    // Setup comes after the library has parsed its arguments but before any benchmark runs,
    // because the loops use the globals without checking them.
    if (!script_rendering_benchmark::Start())
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
