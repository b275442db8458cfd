#pragma once
// The immediate-mode GUI module's interface, published through SetIIMGUI and
// reached through GetIIMGUI (ModuleInterfaces.h). Null while the module is not
// part of the program; then script fields of the GUI's style class are not
// serialized.
//
//   if (IIMGUI* gui = GetIIMGUI())
//       ScriptingClass* styleClass = gui->GetGUIStyleScriptingClass();
//
// Published on the main thread before the script-field tables are registered
// (they look the style class up once, when they are made).
#include "Runtime/Interfaces/ModuleInterfaces.h"

struct ScriptingClass;

class IIMGUI
{
public:
    virtual ~IIMGUI() {}

    // The managed GUIStyle class; its first instance field points to its native GUIStyle.
    virtual ScriptingClass* GetGUIStyleScriptingClass() = 0;
};
