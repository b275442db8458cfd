#pragma once
// Test helper: display 0's GUI state with a fresh event of the given type, the
// per-call state reset as at the start of "OnGUI", no hot or keyboard control:
//
//   GUIState& state = gui_test_support::FreshDisplayState(IMGUI::kRepaint);
//
// Main thread only; the eternal state (the id counter) is shared by every test.
#include "Modules/IMGUI/GUIState.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Scripting/ScriptingBridge.h"

#include <cstdint>

namespace gui_test_support
{
inline GUIState& FreshDisplayState(int eventType)
{
    InitGUIState(0);
    GUIState& state = GetSpecificGUIState(0);
    state.m_Event->Init(0);
    state.m_Event->type = eventType;
    state.m_OnGUI.BeginOnGUI();
    state.m_OnGUI.m_Depth = 0;
    state.m_Eternal->m_HotControl = 0;
    state.m_MultiFrame.m_KeyboardControl = 0;
    return state;
}

// A scripting bridge that hands out handle numbers and counts the ones given back,
// so that windows hold managed references without a managed runtime.
class CountingBridge : public NullScriptingBridge
{
public:
    uint32_t AcquireGCHandle(ScriptingObjectPtr, ScriptingGCHandleWeakness) override
    {
        ++live;
        return next++;
    }
    void ReleaseGCHandle(uint32_t) override { --live; }
    uint32_t next = 1;
    int live = 0;
};
} // namespace gui_test_support
