#pragma once
// The immediate-mode GUI module's interface, published through SetIIMGUI and
// reached through GetIIMGUI (ModuleInterfaces.h). Null while the module is not
// part of the program; then behaviours' "OnGUI" methods are not called and
// script fields of the GUI's style class are not serialized.
//
//   if (IIMGUI* gui = GetIIMGUI())
//   {
//       behaviour.m_GUIDisplayMask = gui->QueryGUIDisplayTarget(scriptClass);
//       gui->AddGUIScript(behaviour.m_GUINode);
//   }
//
// Published on the main thread before the script-field tables are registered
// (they look the style class up once, when they are made); main thread only.
#include "Runtime/Interfaces/ModuleInterfaces.h"

struct ScriptingClass;
struct ScriptingMethod;
struct ScriptingObject;
struct ObjectGUIState;
class MonoBehaviour;
template <typename T> class ListNode;

// One "OnGUI" call: the method, the behaviour's managed instance and its instance id.
struct GUIScriptCall
{
    ScriptingMethod* method = nullptr;
    ScriptingObject* instance = nullptr;
    int instanceID = 0;
};

class IIMGUI
{
public:
    virtual ~IIMGUI() {}

    // Runs one "OnGUI" for the display's current event; true when the event was used.
    virtual bool MonoBehaviourDoGUI(int, ObjectGUIState&, int, int, const GUIScriptCall&) { return false; }
    // Appends (or moves to the end) a behaviour's GUI node in the list of GUI scripts.
    virtual void AddGUIScript(ListNode<MonoBehaviour>&) {}
    // The managed GUIStyle class; its first instance field points to its native GUIStyle.
    virtual ScriptingClass* GetGUIStyleScriptingClass() = 0;
    virtual void ClearDeveloperConsole() {}
    virtual void SetDeveloperConsoleVisible(bool) {}
    virtual bool IsDeveloperConsoleVisible() { return false; }
    // Bit d set: the class's "OnGUI" runs on display d.
    virtual int QueryGUIDisplayTarget(ScriptingClass*) { return 1; }
};
