#pragma once
// The scripts' two analytics entry points in "OrreryEngine.dll":
// AnalyticsSessionInfo.CallSessionStateChanged (OrreryEngine.Analytics) and
// RemoteSettings.CallOnUpdate (OrreryEngine). Both are looked up together; a
// call does nothing until the scripts are loaded and both exist.
//
//   NotifyScriptsOfSessionState(1, sessionId, 0, true);   // after the native listeners
//   NotifyScriptsOfRemoteSettings();                      // a main-thread job
//
// Main thread.
#include "Runtime/Scripting/Bridge/ScriptingBackend.h"

#include <cstdint>

struct OrreryConnectScriptingClasses
{
    ScriptingMethodPtr callSessionStateChanged = nullptr;
    ScriptingMethodPtr callOnUpdate = nullptr;
};

// Both entry points, or false when either is missing (the scripts are not loaded).
bool GetOrreryConnectScriptingClasses(OrreryConnectScriptingClasses& classes);
void NotifyScriptsOfSessionState(uint32_t state, uint64_t sessionId, uint64_t elapsedMilliseconds, bool changed);
void NotifyScriptsOfRemoteSettings();
