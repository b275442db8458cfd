#pragma once
// The IMGUI module: its registration with the module manager and the module
// interface it publishes through SetIIMGUI while it is initialised, through
// which the scripting bridge hands behaviours with "OnGUI" to the GUI:
//
//   if (IIMGUI* gui = GetIIMGUI())
//       gui->AddGUIScript(behaviourGUINode);
//
// Main thread only.
#include "Runtime/Interfaces/IIMGUI.h"

void RegisterModule_IMGUI();

class IMGUIModule : public IIMGUI
{
public:
    bool MonoBehaviourDoGUI(int displayIndex, ObjectGUIState& objectState, int layoutType, int skinMode,
                            const GUIScriptCall& call) override;
    void AddGUIScript(ListNode<MonoBehaviour>& node) override;
    ScriptingClass* GetGUIStyleScriptingClass() override;
    void ClearDeveloperConsole() override {}
    void SetDeveloperConsoleVisible(bool) override {}
    bool IsDeveloperConsoleVisible() override { return false; }
    int QueryGUIDisplayTarget(ScriptingClass* scriptClass) override;
};
