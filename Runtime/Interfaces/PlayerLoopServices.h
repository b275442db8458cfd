#pragma once
// What the core player-loop steps call of subsystems that are not part of the
// program yet (rendering, textures, canvases, the managed
// runtime, build settings, input, the iOS platform events...); the graphics
// device is reached through GetGfxDevice(). Each entry is
// null until its subsystem installs it, and a core step whose entry is null
// does nothing, so an engine without those subsystems runs empty frames:
//
//   gPlayerLoopServices.PlayerRender = PlayerRender;        // at the module's initialisation
//   ...
//   gPlayerLoopServices.PlayerRender = nullptr;              // at its clean-up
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
    // Frame rendering and present.
    bool (*IsFrameWaitingForPresent)(); // a drawn frame waits for PresentAndSync
    void (*PresentAndSync)();
    void (*PlayerRender)(bool forceRender); // renders every active display
    void (*PresentAfterDraw)(int presentMode);
    void (*RenderOffscreenCameras)();   // cameras drawing into render textures
    void (*RenderCameras)(int display); // every on-screen camera of a display
    void (*DrawSplashScreen)();         // the start-up splash while it shows
    void (*ClearCompletedGPUFences)();  // the GPU fence pool, when it exists
    // The shell's displays; null reads as one display, display 0 active.
    int (*DisplayCount)();
    bool (*DisplayActiveAt)(int display);

    // Cameras, renderers and the screen.
    bool (*AreCamerasUsingMotionVectors)();
    void (*AdvanceRendererUpdateFrame)(); // the renderer update manager's frame counter
    void (*UpdatePreviousFrameMatrices)();
    void (*UpdateAllRenderers)();
    void (*RenderManagerBatchModeUpdate)();
    void (*RendererSceneNotifyInvisible)();
    void (*RendererSceneClearIntermediateRenderers)();
    void (*UpdateCursorInsideWindowFromInputManager)();
    void (*SetRequestedResolution)();

    // Textures and shaders.
    void (*AsyncUploadTimeSlicedUpdate)();
    void (*RenderBufferGarbageCollect)(int framesUnused); // the temporary render-texture pool
    void (*SubstanceUpdate)(bool force);                  // set only while the system exists
    void (*CustomRenderTextureUpdate)(bool force);

    // Managed static methods looked up at scripting start-up.
    void (*InvokeExecuteTasks)();         // OrrerySynchronizationContext.ExecuteTasks
    void (*InvokeDoSendMouseEvents)(int); // SendMouseEvents.DoSendMouseEvents
    void (*InvokeOnBeforeRender)();       // OrreryEngine.Application.InvokeOnBeforeRender

    // Build settings: "usesOnMouseEvents"; null reads as false.
    bool (*UsesOnMouseEvents)();

    // Input manager. Null reads as: no text field has focus.
    void (*InputProcessInput)();
    bool (*InputGetTextFieldInput)();
    void (*InputResetInputAxes)();
    void (*InputEndFrame)();

    // Player services of later parts.
    void (*DeliverPlatformEvents)();  // deferred iOS platform events
    void (*ProcessWebSendMessages)(); // native plug-ins' queued messages
    void (*GUIClearEvents)();
};

extern PlayerLoopServices gPlayerLoopServices;
