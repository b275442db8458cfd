#pragma once
// Every camera's 25-event command-buffer lists. The camera module sits below this
// library, so the lists live here, keyed by the camera's instance id, and reach the
// camera's rendering through its render-event hooks (installed at start-up; tests
// install them with InstallCameraCommandBufferHooks).
//
//   GetCameraRenderEvents(camera).AddCommandBuffer(kCameraEventAfterEverything, buffer, ~0u);
//   ...the camera renders: the buffer runs at event 20, its temporaries return afterwards;
//   the camera's clean-up drops its references.
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"

class Camera;

enum
{
    kCameraRenderEventCount = 25
};

// The camera's lists, made empty on first use.
RenderEventsContext& GetCameraRenderEvents(const Camera& camera);
// The camera's lists, or null when they were never made.
RenderEventsContext* FindCameraRenderEvents(const Camera& camera);

// Executes an event's buffers (all mask bits) when the camera reaches it, cleans them up
// after each render of the camera and drops the lists with the camera.
void InstallCameraCommandBufferHooks();
void UninstallCameraCommandBufferHooks();
