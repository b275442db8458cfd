#pragma once
// The seam through which cameras reach the scripts' static camera callbacks:
// the script bindings install the function, the camera calls it right after
// the matching script message.
//
//   SetCameraScriptCallback(&FireManagedCameraCallback);   // bindings, at start-up
//   FireCameraScriptCallback(camera, kCameraScriptPreCull); // nothing while none is installed
//
// Main thread.
class Camera;

enum CameraScriptEvent
{
    kCameraScriptPreCull = 0,
    kCameraScriptPreRender = 1,
    kCameraScriptPostRender = 2
};

typedef void (*CameraScriptCallback)(Camera& camera, CameraScriptEvent event);
// Null removes it.
void SetCameraScriptCallback(CameraScriptCallback callback);
void FireCameraScriptCallback(Camera& camera, CameraScriptEvent event);
