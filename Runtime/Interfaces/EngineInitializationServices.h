#pragma once
// What engine start-up, shut-down and the clean-up after a scene load call of
// subsystems above the engine core (scripting, the graphics device's set-up,
// the managed collector), which install them. Each entry is null until its subsystem
// installs it and is skipped while null:
//
//   gEngineInitializationServices.CollectManagedGarbage = [] { ... };   // at the module's initialisation
//   CallServiceIfSet(gEngineInitializationServices.CollectManagedGarbage);
//
// Written during start-up and clean-up on the main thread. Defined by
// Runtime/Misc/EngineInitialization.cpp; CallServiceIfSet is in PlayerLoopServices.h.

// Services of later subsystems; null entries are skipped.
struct EngineInitializationServices
{
    // Delivers a behaviour's disable and destroy messages (clean-up pass 3).
    void (*WillDestroyScriptableObject)(int behaviourInstanceID);
    // A behaviour already registered with the behaviour managers is skipped in pass 3.
    bool (*IsAddedToManager)(int behaviourInstanceID);
    // Graphics device: wait for render jobs, then finish rendering (clean-up only).
    void (*WaitForRenderJobsAndFinishRendering)();
    // A full managed garbage collection after a scene load.
    void (*CollectManagedGarbage)();
};
extern EngineInitializationServices gEngineInitializationServices;
