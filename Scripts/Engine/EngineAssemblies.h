#pragma once
// Names the engine's script assemblies to the managed runtime, before it starts:
//
//   RegisterEngineScriptAssemblies();   // "OrreryEngine.dll" (index 0), "OrreryEngine.CoreModule.dll" (1)
//   corvid_init("CORVID Root Domain");
//
// Main thread; a second call keeps the first registration. False when the
// runtime refused them (logged).
bool RegisterEngineScriptAssemblies();
