#pragma once
// Names the game's script assembly to the managed runtime, after the engine's
// and before the runtime starts:
//
//   RegisterEngineScriptAssemblies();
//   RegisterGameScriptAssembly();        // "Assembly-Game.dll": the game's behaviours
//   corvid_init("CORVID Root Domain");
//
// Main thread; a second call keeps the first registration. False when the
// runtime refused it (logged).
extern const char* const kGameScriptAssembly; // "Assembly-Game.dll"

bool RegisterGameScriptAssembly();
