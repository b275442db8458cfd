#pragma once
// What the core player-loop steps call of modules above the player core, which
// the layers keep the core from including: the camera module fills its frame
// steps at its start-up; the splash screen's entry waits for its wiring.
// What the core may include is called directly: the frame's drawing and present,
// input, the screen manager, the managed frame hooks (through the scripting seam);
// the platform layer stores its own steps in their slots of gPlayerLoopCallbacks.
// Each entry is null until its subsystem installs it, and a core step whose
// entry is null does nothing, so an engine without those subsystems runs empty
// frames:
//
//   gPlayerLoopServices.RenderCameras = RenderCameras;   // at the module's initialisation
//   ...
//   gPlayerLoopServices.RenderCameras = nullptr;         // at its clean-up
//
// Written during start-up and clean-up on the main thread, read by the frame.
// CallServiceIfSet(entry, args...) calls an entry of this or any other service
// table when it is installed.
#include <utility>

template <class... Params, class... Args> inline void CallServiceIfSet(void (*entry)(Params...), Args&&... args)
{
    if (entry != nullptr)
        entry(std::forward<Args>(args)...);
}

struct PlayerLoopServices
{
    // Frame rendering.
    void (*RenderOffscreenCameras)();   // cameras drawing into render textures
    void (*RenderCameras)(int display); // every on-screen camera of a display
    void (*DrawSplashScreen)();         // the start-up splash while it shows

    // Cameras and renderers.
    bool (*AreCamerasUsingMotionVectors)();
    void (*AdvanceRendererUpdateFrame)(); // the renderer update manager's frame counter
    void (*UpdatePreviousFrameMatrices)();
    void (*UpdateAllRenderers)();
    void (*RenderManagerBatchModeUpdate)();
    void (*RendererSceneNotifyInvisible)();
    void (*RendererSceneClearIntermediateRenderers)();
};

extern PlayerLoopServices gPlayerLoopServices;
