#pragma once
// The native half of the immediate-mode GUI's internal calls
// (Scripts/Engine/IMGUI/IMGUIInternalCalls.def) over the native GUI state,
// styles, controls, clip stack and event queue; the conversion of managed
// contents; the built-in skin; and the script-side hooks of the OnGUI dispatch.
//
//   RegisterIMGUIBindings();   // start-up: every Register_OrreryEngine_<Class>_<member>,
//                              // then the dispatch's hooks into the managed GUIUtility and Event
//
// Calls on a managed object without native data raise NullReferenceException
// "GetRef". Main thread only.
#include "Runtime/Scripting/Bridge/ScriptingBackend.h"

struct GUIContent;

// Declares Register_OrreryEngine_<Class>_<member>() for every call of the list.
#define ORRERY_ICALL(Class, Member, NativeName, Return, Parameters, Request)                                           \
    void Register_OrreryEngine_##Class##_##Member();
#include "Scripts/Engine/IMGUI/IMGUIInternalCalls.def"
#undef ORRERY_ICALL

void RegisterIMGUIBindings();

// The managed content's text, tooltip (borrowed, not copied) and image; a
// null content warns "GUIContent is null. Use GUIContent.none." and converts empty.
void MonoGUIContentToNative(ScriptingObjectPtr content, GUIContent& native);
// The same into the one shared native content, valid until the next conversion.
GUIContent& MonoGUIContentToTempNative(ScriptingObjectPtr content);

// The managed built-in skin by index ("GameSkin/GameSkin.guiskin", loaded on
// first request and again when it went away); null when missing. Every skin
// mode answers index 0.
ScriptingObjectPtr GetBuiltinSkin(int index);
ScriptingObjectPtr GetDefaultSkin(int skinMode);
