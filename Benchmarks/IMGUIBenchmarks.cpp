// The immediate-mode GUI: 1,000 control-id requests of one "OnGUI" pass against
// a plain counter, and a whole repaint dispatch of a behaviour asking for 200 ids
// against the same 200 requests made directly, and the same dispatch when the
// behaviour draws its controls in ten windows instead.
#include <benchmark/benchmark.h>

#include "Benchmarks/BenchmarkMain.h"

#include "Modules/IMGUI/GUIEventTypes.h"
#include "Modules/IMGUI/GUIManager.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/GUIWindows.h"
#include "Runtime/Scripting/ScriptingBridge.h"

namespace
{
constexpr int kHints = 8; // a few kinds of control, as a panel has

void RequestIDs(GUIState& state, int count)
{
    // Hints repeat in a cycle of eight, so 200 requests use each hint 25 times and the state must
    // tell apart many controls with the same hint.
    for (int i = 0; i < count; ++i)
        benchmark::DoNotOptimize(state.GetControlID(i % kHints, IMGUI::kFocusKeyboard));
}

// Both direct benchmarks take their state from here, with the event already set to repaint, so
// they issue ids under the same event type.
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
    // The ids requested between these two calls belong to the target, whose id list is carried
    // from one pass to the next.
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
            // This forces the counter's value to exist after each step; otherwise the loop could
            // be folded into a single addition of 1000.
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

// The dispatch sees a panel through a MonoBehaviour pointer. The hooks installed below cast that
// pointer back, so a callback that treated it as a real behaviour would read the wrong memory.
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
    // Two passes still count as 200 items, as in the dispatch benchmarks, so the per-item rates
    // can be compared directly.
    run.SetItemsProcessed(run.iterations() * 200);
}
BENCHMARK(BM_BaselineDirect200IDs);

// The panel's "OnGUI" runs `body` for every event of the dispatch.
void RunRepaintDispatch(benchmark::State& run, bool (*body)(const GUIScriptCall&, ScriptingObject**))
{
    GUIManager::InitGUIManager();
    GUIManager& manager = *GetGUIManagerPtr();
    Panel panel;
    panel.node.SetData(reinterpret_cast<MonoBehaviour*>(&panel));
    GUIBehaviourAccess& access = GetGUIBehaviourAccess();
    // The access table and the hooks are shared by the process. Copies are kept so that the next
    // benchmark finds them as they were.
    const GUIBehaviourAccess saved = access;
    access.doGUI = [](MonoBehaviour& behaviour, int layoutType, int skinMode, int displayIndex)
    {
        Panel& owner = *reinterpret_cast<Panel*>(&behaviour);
        GUIScriptCall call;
        // The instance is the panel's own address. The window benchmark hands it on as its window
        // function.
        call.instance = reinterpret_cast<ScriptingObject*>(&owner);
        return MonoBehaviourDoGUI(displayIndex, owner.objectState, layoutType, skinMode, call);
    };
    access.getObjectGUIState = [](MonoBehaviour& behaviour)
    { return &reinterpret_cast<Panel*>(&behaviour)->objectState; };
    GUIScriptHooks& hooks = GetGUIScriptHooks();
    const GUIScriptHooks savedHooks = hooks;
    hooks.invokeOnGUI = body;
    // One window asks for 20 ids, so ten windows make the same 200 as the direct body. The body
    // without windows does not reach this hook.
    hooks.callWindowDelegate = [](const IMGUI::GUIWindowCall&, ScriptingObject**)
    {
        RequestIDs(GetGUIState(), 20);
        return true;
    };
    manager.AddGUIScript(panel.node);
    for (auto _ : run)
        manager.Repaint(0);
    // The node is part of a local panel, so it must leave the manager's list before this function
    // returns and the panel is gone.
    panel.node.RemoveFromList();
    access = saved;
    hooks = savedHooks;
    run.SetItemsProcessed(run.iterations() * 200);
}

void BM_RepaintDispatch200IDs(benchmark::State& run)
{
    RunRepaintDispatch(run,
                       [](const GUIScriptCall&, ScriptingObject**)
                       {
                           RequestIDs(GetGUIState(), 200);
                           return true;
                       });
}
BENCHMARK(BM_RepaintDispatch200IDs);

// Window functions need handles; no managed runtime runs here.
class HandleNumberBridge : public NullScriptingBridge
{
public:
    // Handles are plain running numbers from 1. Nothing is kept alive by them.
    uint32_t AcquireGCHandle(ScriptingObjectPtr, ScriptingGCHandleWeakness) override { return m_Next++; }

private:
    uint32_t m_Next = 1;
};

void BM_RepaintDispatch10WindowsOf20IDs(benchmark::State& run)
{
    HandleNumberBridge bridge;
    // The bridge must be in place before the first window is requested, and it must outlive the
    // whole dispatch.
    SetScriptingBridge(&bridge);
    RunRepaintDispatch(run,
                       [](const GUIScriptCall& call, ScriptingObject**)
                       {
                           for (int id = 1; id <= 10; ++id)
                           {
                               IMGUI::GUIWindowRequest request;
                               request.id = id;
                               // Window 1 starts at x = 30 and window 10 at x = 300. At a width of
                               // 100 neighbouring windows overlap.
                               request.rect = Rectf(float(id * 30), 0, 100, 100);
                               request.function = call.instance;
                               IMGUI::RequestWindow(GetGUIState(), request);
                           }
                           return true;
                       });
    // The window list stays on the keyboard state after the dispatch. It is deleted while the
    // bridge is still set, and the pointer is cleared so that later use of the state does not
    // reach freed memory.
    GUIKeyboardState& parked = GetGUIManagerPtr()->GetKeyboardState(0);
    delete parked.m_Windows;
    parked.m_Windows = nullptr;
    // The bridge is a local object, so the global pointer to it is cleared before it goes out of
    // scope.
    SetScriptingBridge(nullptr);
}
BENCHMARK(BM_RepaintDispatch10WindowsOf20IDs);
} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksInEngine(argc, argv);
}
