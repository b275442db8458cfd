#pragma once
// Names the UI system's script assembly ("OrreryEngine.UI.dll") to the
// managed runtime, before it starts:
//
//   RegisterUIScriptAssembly();    // after RegisterEngineScriptAssemblies()
//   corvid_init("CORVID Root Domain");
//
// Main thread; a second call keeps the first registration.
extern const char* const kUIScriptAssembly;
bool RegisterUIScriptAssembly();
