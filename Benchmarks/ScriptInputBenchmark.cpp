// Input read by a script beside the native lookup it reaches: a named axis
// through Input.GetAxisRaw (the managed name crosses the internal call and is
// converted to UTF-8) against InputManager::GetAxisRaw with a prepared name,
// and a key through Input.GetKey against InputManager::GetKey.
#include <benchmark/benchmark.h>

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/InputInjection.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Misc/RuntimeInitialize.h"
#include "Runtime/Scripting/Bindings/Input/InputBindings.h"
#include "Runtime/Scripting/Bridge/ScriptingUtility.h"
#include "Scripts/Engine/EngineAssemblies.h"
#include "Scripts/Engine/Input/Input.h"

namespace
{
// Compares two script input reads with their native counterparts against one shared InputManager.
// StartInput builds that manager, makes it the context's input manager, injects a held key and
// allocates the managed axis name; it must succeed before the library runs anything. The timed
// loops then only read, through the two globals it leaves behind, so no benchmark disturbs the
// next.
InputManager* g_Input = nullptr;
corvid::String* g_AxisName = nullptr;

bool StartInput()
{
    if (!InitializeEngineNoGraphics() || !RegisterEngineScriptAssemblies())
        return false;
    RegisterInputBindings();
    const char* arguments[1] = {""};
    if (!InitializeCorvidFromMain("/tmp", "/tmp", 1, arguments))
        return false;
    g_Input = Object::Produce<InputManager>();
    g_Input->MakeDefault();
    SetManagerPtrInContext(ManagerContext::kInputManager, g_Input);
    // The key is injected before the one ProcessInput call. Input is not processed again, so all
    // iterations read the same key and axis state.
    InputInjectKeyState(StringToKey(core::string("right")), true);
    g_Input->ProcessInput();
    // Allocated once here, so that the loop times the lookup and its name conversion rather than
    // the creation of a managed string.
    g_AxisName = corvid::NewString("Horizontal");
    return g_AxisName != nullptr;
}

void BM_ScriptGetAxisRawByName(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(OrreryEngine::Input::GetAxisRaw(g_AxisName));
}
BENCHMARK(BM_ScriptGetAxisRawByName);

void BM_Baseline_NativeGetAxisRaw(benchmark::State& state)
{
    // Built outside the loop to keep string construction out of the native figure.
    const core::string name("Horizontal");
    for (auto _ : state)
        benchmark::DoNotOptimize(g_Input->GetAxisRaw(name));
}
BENCHMARK(BM_Baseline_NativeGetAxisRaw);

void BM_ScriptGetKey(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(OrreryEngine::Input::GetKey(OrreryEngine::KeyCode::RightArrow));
}
BENCHMARK(BM_ScriptGetKey);

void BM_Baseline_NativeGetKey(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(g_Input->GetKey(275));
}
BENCHMARK(BM_Baseline_NativeGetKey);
} // namespace

int main(int argc, char** argv)
{
    RuntimeInitialize();
    // A failed start exits with code 1 before any benchmark can dereference the null globals.
    if (!StartInput())
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
