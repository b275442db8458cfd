// One frame of 200 script GUI controls (a layout event, then a repaint) placed by
// automatic layout (GUILayoutUtility.GetRect in 20 GUILayout rows of 10) beside
// the same frame with the rectangles the script works out itself. No drawing:
// the cost measured is the layout's recording, measuring, placing and walking.
// "framePercent" is the wall time of one such frame as a percentage of a frame
// at 75 per second (13.3 ms).
#include <benchmark/benchmark.h>

#include "Modules/IMGUI/GUIEventTypes.h"
#include "Modules/IMGUI/GUIState.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Misc/RuntimeInitialize.h"
#include "Runtime/Scripting/Bridge/ScriptingManager.h"
#include "Runtime/Scripting/Bindings/Core/CoreBindings.h"
#include "Runtime/Scripting/Bindings/IMGUI/IMGUIBindings.h"
#include "Runtime/Scripting/Bindings/Math/ValueTypeBindings.h"
#include "Runtime/Scripting/Bridge/ScriptingUtility.h"
#include "Scripts/Engine/EngineAssemblies.h"
#include "Scripts/Engine/IMGUI/GUILayout.h"
#include "Scripts/Engine/IMGUI/IMGUIClasses.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "corvid/Heap.h"

#include <chrono>

namespace imgui_layout_benchmark
{
namespace oe = OrreryEngine;

constexpr int kControls = 200;
constexpr int kPerRow = 10;
constexpr float kWidth = 50.0f, kHeight = 20.0f;

GUIState* g_State = nullptr;
ObjectGUIState* g_Object = nullptr;
oe::GUIStyle* g_Style = nullptr;

oe::Vector2 Screen()
{
    return oe::Vector2(1024, 768);
}

bool Start()
{
    if (!InitializeEngineNoGraphics() || !RegisterEngineScriptAssemblies())
        return false;
    const char* arguments[1] = {""};
    if (!InitializeCorvidFromMain("/tmp", "/tmp", 1, arguments))
        return false;
    MonoManager* mono = Object::Produce<MonoManager>();
    mono->SetAssemblyNames({core::string("OrreryEngine.dll"), core::string("OrreryEngine.CoreModule.dll")});
    SetManagerPtrInContext(ManagerContext::kMonoManager, mono);
    mono->AwakeFromLoad(kDidLoadFromDisk);
    RegisterCoreBindings();
    RegisterValueTypeBindings();
    RegisterIMGUIBindings();
    oe::GUILayoutUtility::s_ScreenSize = &Screen;
    InitGUIState(0);
    oe::Event::Internal_MakeMasterEventCurrent(0);
    g_State = &GetSpecificGUIState(0);
    g_State->m_Clip.BeginOnGUI(*g_State->m_Event);
    g_Object = new ObjectGUIState();
    g_State->BeginOnGUI(*g_Object);
    // Fixed sizes keep fonts out of the measurement.
    g_Style = oe::GUIStyle::New();
    GUIStyle& native = *static_cast<GUIStyle*>(g_Style->m_Ptr.value);
    native.m_FixedWidth = kWidth;
    native.m_FixedHeight = kHeight;
    return true;
}

void Pass(int type, bool layout)
{
    static_cast<InputEvent*>(oe::Event::get_current()->m_NativeEvent.value)->type = type;
    g_Object->m_IDList.BeginPass();
    oe::GUIUtility::BeginGUI(0, 77, layout ? 1 : 0);
    oe::GUIContent* none = oe::GUIContent::get_none();
    for (int row = 0; row < kControls / kPerRow; ++row)
    {
        if (layout)
            oe::GUILayout::BeginHorizontal(nullptr);
        for (int column = 0; column < kPerRow; ++column)
        {
            oe::Rect rect = layout ? oe::GUILayoutUtility::GetRect(none, g_Style, nullptr)
                                   : oe::Rect(kWidth * float(column), kHeight * float(row), kWidth, kHeight);
            benchmark::DoNotOptimize(rect);
        }
        if (layout)
            oe::GUILayout::EndHorizontal();
    }
    oe::GUIUtility::EndGUI(layout ? 1 : 0);
}

// One frame: the layout event, the repaint and, as the player's frame does,
// the finalizers of what the collector found unreachable.
void Frame(bool layout)
{
    Pass(IMGUI::kLayout, layout);
    Pass(IMGUI::kRepaint, layout);
    corvid::heap::RunFinalizers();
}

// The wall time per iteration as a percentage of a 75 Hz frame.
void ReportFramePercent(benchmark::State& state, std::chrono::steady_clock::time_point start)
{
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (state.iterations() > 0)
        state.counters["framePercent"] = seconds / double(state.iterations()) * 75.0 * 100.0;
}

void BM_ExplicitRectangles(benchmark::State& state)
{
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        Frame(false);
    state.SetItemsProcessed(state.iterations() * kControls);
    ReportFramePercent(state, start);
}
BENCHMARK(BM_ExplicitRectangles);

void BM_AutomaticLayout(benchmark::State& state)
{
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        Frame(true);
    state.SetItemsProcessed(state.iterations() * kControls);
    ReportFramePercent(state, start);
}
BENCHMARK(BM_AutomaticLayout);
} // namespace imgui_layout_benchmark

int main(int argc, char** argv)
{
    RuntimeInitialize();
    benchmark::Initialize(&argc, argv);
    if (!imgui_layout_benchmark::Start())
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
