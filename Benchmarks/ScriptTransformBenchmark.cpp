// transform.position read and written from a script (the managed Transform
// through its internal call and the engine's binding) beside the native
// Transform::GetPosition / SetPosition on the same transform, a child two
// levels deep.
#include <benchmark/benchmark.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Misc/RuntimeInitialize.h"
#include "Runtime/Scripting/Bindings/Transform/TransformBindings.h"
#include "Runtime/Scripting/Bridge/ScriptingManager.h"
#include "Runtime/Scripting/Bridge/ScriptingUtility.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Transform/Transform.h"
#include "Scripts/Engine/EngineAssemblies.h"
#include "Scripts/Engine/Transform/TransformClasses.h"

namespace script_transform_benchmark
{
// Measures reading and writing a world position through the script wrapper and directly, on one
// shared transform. Start builds a chain of three objects, root, middle and bobber, and keeps the
// innermost one both as a native pointer and as its wrapper. The benchmarks need Start to have
// succeeded. The two setters move the shared transform and do not restore it, so whatever runs
// after them sees the position they left.
Transform* g_Native = nullptr;
OrreryEngine::Transform* g_Script = nullptr;

bool Start()
{
    if (!InitializeEngineNoGraphics() || !RegisterEngineScriptAssemblies())
        return false;
    const char* arguments[1] = {""};
    if (!InitializeCorvidFromMain("/tmp", "/tmp", 1, arguments))
        return false;
    RegisterTransformBindings();
    MonoManager* mono = Object::Produce<MonoManager>();
    // The assembly names and the context entry are in place before AwakeFromLoad, and the wrapper
    // is requested only after it.
    mono->SetAssemblyNames({core::string("OrreryEngine.dll"), core::string("OrreryEngine.CoreModule.dll")});
    SetManagerPtrInContext(ManagerContext::kMonoManager, mono);
    mono->AwakeFromLoad(kDidLoadFromDisk);
    Transform* root = CreateGameObject("root", "Transform", nullptr)->QueryTransform();
    Transform* middle = CreateGameObject("middle", "Transform", nullptr)->QueryTransform();
    g_Native = CreateGameObject("bobber", "Transform", nullptr)->QueryTransform();
    middle->SetParent(root);
    g_Native->SetParent(middle);
    // Both parents get a non-zero offset. With no rotation or scale, together they shift the child
    // by (1, 2, 3) + (0, 1, 0) = (1, 3, 3), so world and local positions differ.
    root->SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f));
    middle->SetLocalPosition(Vector3f(0.0f, 1.0f, 0.0f));
    // The cast is unchecked; it relies on the wrapper of a native Transform being the script
    // Transform class. A null wrapper makes Start fail.
    g_Script = reinterpret_cast<OrreryEngine::Transform*>(Scripting::ScriptingWrapperFor(g_Native));
    return g_Script != nullptr;
}

void BM_ScriptPositionGet(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(g_Script->get_position());
}
BENCHMARK(BM_ScriptPositionGet);

void BM_Baseline_NativePositionGet(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(g_Native->GetPosition());
}
BENCHMARK(BM_Baseline_NativePositionGet);

void BM_ScriptPositionSet(benchmark::State& state)
{
    float x = 0.0f;
    for (auto _ : state)
    {
        x += 0.001f;
        // The position is given in world space, so the parents matter. With parents unrotated and
        // unscaled, the first write of (0.001, 1, 2) corresponds to a local position of (-0.999,
        // -2, -1).
        g_Script->set_position(OrreryEngine::Vector3(x, 1.0f, 2.0f));
    }
}
BENCHMARK(BM_ScriptPositionSet);

void BM_Baseline_NativePositionSet(benchmark::State& state)
{
    float x = 0.0f;
    for (auto _ : state)
    {
        // Stepped exactly as in the script version, so that both setters receive the same sequence
        // of positions.
        x += 0.001f;
        g_Native->SetPosition(Vector3f(x, 1.0f, 2.0f));
    }
}
BENCHMARK(BM_Baseline_NativePositionSet);
} // namespace script_transform_benchmark

int main(int argc, char** argv)
{
    RuntimeInitialize();
    benchmark::Initialize(&argc, argv);
    if (!script_transform_benchmark::Start())
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
