#pragma once
// The engine half of start-up and shut-down, called by the player in a fixed order:
//
//   InitializeEngineNoGraphics();   // types, messages, managers' classes, modules, player-loop table
//   InitializeEngineGraphics(false);// post-initialise hooks, message table resolved; once
//   ...                             // frames
//   CleanupEngine();                // every object destroyed, classes and modules cleaned up; once
//
// The scene loader calls UnloadGameScene (single-mode switch) and CleanupAfterLoad
// (after a load), both in Runtime/SceneManager/GameSceneUnloading.h. Steps of subsystems that are not part of the
// program yet (graphics device, shaders, render buffers, screen manager, scripting) are the null-checked entries of
// gEngineInitializationServices. Main thread only.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Interfaces/EngineInitializationServices.h"
#include "Runtime/SceneManager/GameSceneUnloading.h"

class OrreryScene;

// Always true.
bool InitializeEngineNoGraphics();
// True; later calls return at once (the flag has no effect).
bool InitializeEngineGraphics(bool batchMode = false);
// True, also when nothing was initialised.
bool CleanupEngineGraphics();
bool IsEngineGraphicsInitialized();
// Destroys every engine object in the fixed passes; slots 0 to 27 are empty afterwards.
void CleanupAllObjects();
// The whole shut-down. Only the first call after a start-up does anything, so a
// quit followed by termination cleans up once.
void CleanupEngine();
bool IsEngineCleanedUp();

// CollectSceneGameObjects, UnloadGameScene and CleanupAfterLoad: GameSceneUnloading.h.
void PostprocessScene(OrreryScene& scene);
void VerifyNothingIsPersistentInLoadedScene(const core::string& scenePath);
// Strict weak ordering by script execution order, the scripting bridge's
// (ScriptingBridge.h; 0 for every behaviour without a managed runtime).
bool SortBehaviourByExecutionOrder(int a, int b);
