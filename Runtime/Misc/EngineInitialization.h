#pragma once
// The engine half of start-up and shut-down, called by the player in a fixed order:
//
//   InitializeEngineNoGraphics();   // types, messages, managers' classes, modules, player-loop table
//   InitializeEngineGraphics(false);// post-initialise hooks, message table resolved; once
//   ...                             // frames
//   CleanupEngine();                // every object destroyed, classes and modules cleaned up; once
//
// The scene loader calls UnloadGameScene (single-mode switch) and CleanupAfterLoad
// (after a load). Steps of subsystems that are not part of the program yet
// (graphics device, shaders, render buffers, screen manager, scripting) are the
// null-checked entries of gEngineInitializationServices. Main thread only.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

class OrreryScene;

// Services of later subsystems; null entries are skipped.
struct EngineInitializationServices
{
    // Script execution order of a behaviour (lower runs first); null reads as 0.
    int (*GetScriptExecutionOrder)(int behaviourInstanceID);
    // Delivers a behaviour's disable and destroy messages (clean-up pass 3).
    void (*WillDestroyScriptableObject)(int behaviourInstanceID);
    // A behaviour already registered with the behaviour managers is skipped in pass 3.
    bool (*IsAddedToManager)(int behaviourInstanceID);
    // Graphics device: wait for render jobs, then finish rendering (clean-up only).
    void (*WaitForRenderJobsAndFinishRendering)();
    // Shaders, vertex formats, built-in resources: set up and torn down with graphics.
    void (*InitializeGraphicsResources)();
    void (*CleanupGraphicsResources)();
    // A full managed garbage collection after a scene load.
    void (*CollectManagedGarbage)();
};
extern EngineInitializationServices gEngineInitializationServices;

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

// Appends the ids of loaded game objects that are neither persistent nor hide flag 4.
void CollectSceneGameObjects(dynamic_array<int>& instanceIDs);
void UnloadGameScene();
void CleanupAfterLoad();
void PostprocessScene(OrreryScene& scene);
void VerifyNothingIsPersistentInLoadedScene(const core::string& scenePath);
// Strict weak ordering by script execution order.
bool SortBehaviourByExecutionOrder(int a, int b);
