// The immediate-mode GUI: 1,000 control-id requests of one "OnGUI" pass against
// a plain counter, and a whole repaint dispatch of a behaviour asking for 200 ids
// against the same 200 requests made directly.
#include <benchmark/benchmark.h>

#include "Benchmarks/BenchmarkMain.h"

#include "Modules/IMGUI/GUIEventTypes.h"
#include "Modules/IMGUI/GUIManager.h"
#include "Modules/IMGUI/GUIState.h"

namespace
{
constexpr int kHints = 8; // a few kinds of control, as a panel has

void RequestIDs(GUIState& state, int count)
{
    for (int i = 0; i < count; ++i)
        benchmark::DoNotOptimize(state.GetControlID(i % kHints, IMGUI::kFocusKeyboard));
}

GUIState& RepaintState()
{
    InitGUIState(0);
    GUIState& state = GetSpecificGUIState(0);
    state.m_Event->type = IMGUI::kRepaint;
    return state;
}

// One "OnGUI" pass of the target asking for `count` ids.
void IDPass(GUIState& state, ObjectGUIState& target, int count)
{
    state.BeginOnGUI(target);
    RequestIDs(state, count);
    state.EndOnGUI();
}

void BM_BaselinePlainCounter1000(benchmark::State& run)
{
    int counter = 0;
    for (auto _ : run)
    {
        for (int i = 0; i < 1000; ++i)
        {
            ++counter;
            benchmark::DoNotOptimize(counter);
        }
    }
    run.SetItemsProcessed(run.iterations() * 1000);
}
BENCHMARK(BM_BaselinePlainCounter1000);

void BM_ControlIDs1000(benchmark::State& run)
{
    GUIState& state = RepaintState();
    ObjectGUIState target;
    for (auto _ : run)
        IDPass(state, target, 1000);
    run.SetItemsProcessed(run.iterations() * 1000);
}
BENCHMARK(BM_ControlIDs1000);

struct Panel
{
    ListNode<MonoBehaviour> node;
    ObjectGUIState objectState;
};

void BM_BaselineDirect200IDs(benchmark::State& run)
{
    GUIState& state = RepaintState();
    ObjectGUIState target;
    for (auto _ : run)
    {
        IDPass(state, target, 200);
        IDPass(state, target, 200); // the layout pass a dispatch also runs
    }
    run.SetItemsProcessed(run.iterations() * 200);
}
BENCHMARK(BM_BaselineDirect200IDs);

void BM_RepaintDispatch200IDs(benchmark::State& run)
{
    GUIManager::InitGUIManager();
    GUIManager& manager = *GetGUIManagerPtr();
    Panel panel;
    panel.node.SetData(reinterpret_cast<MonoBehaviour*>(&panel));
    GUIBehaviourAccess& access = GetGUIBehaviourAccess();
    const GUIBehaviourAccess saved = access;
    access.doGUI = [](MonoBehaviour& behaviour, int layoutType, int skinMode, int displayIndex)
    {
        Panel& owner = *reinterpret_cast<Panel*>(&behaviour);
        GUIScriptCall call;
        call.instance = reinterpret_cast<ScriptingObject*>(&owner);
        return MonoBehaviourDoGUI(displayIndex, owner.objectState, layoutType, skinMode, call);
    };
    access.getObjectGUIState = [](MonoBehaviour& behaviour)
    { return &reinterpret_cast<Panel*>(&behaviour)->objectState; };
    GUIScriptHooks& hooks = GetGUIScriptHooks();
    const GUIScriptHooks savedHooks = hooks;
    hooks.invokeOnGUI = [](const GUIScriptCall&, ScriptingObject**)
    {
        RequestIDs(GetGUIState(), 200);
        return true;
    };
    manager.AddGUIScript(panel.node);
    for (auto _ : run)
        manager.Repaint(0);
    panel.node.RemoveFromList();
    access = saved;
    hooks = savedHooks;
    run.SetItemsProcessed(run.iterations() * 200);
}
BENCHMARK(BM_RepaintDispatch200IDs);
} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksInEngine(argc, argv);
}
