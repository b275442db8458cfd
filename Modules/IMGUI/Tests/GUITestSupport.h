#pragma once
// Test helper: display 0's GUI state with a fresh event of the given type, the
// per-call state reset as at the start of "OnGUI", no hot or keyboard control:
//
//   GUIState& state = gui_test_support::FreshDisplayState(IMGUI::kRepaint);
//
// Main thread only; the eternal state (the id counter) is shared by every test.
#include "Modules/IMGUI/GUIState.h"
#include "Runtime/Input/GUIEventManager.h"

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
} // namespace gui_test_support
