/*
 * Holds the one installed script callback and forwards camera events to it, doing nothing while
 * the pointer is null.
 */
#include "Runtime/Camera/CameraScriptCallbacks.h"

namespace
{
CameraScriptCallback s_CameraScriptCallback = nullptr;
}

void SetCameraScriptCallback(CameraScriptCallback callback)
{
    s_CameraScriptCallback = callback;
}

void FireCameraScriptCallback(Camera& camera, CameraScriptEvent event)
{
    if (s_CameraScriptCallback != nullptr)
        s_CameraScriptCallback(camera, event);
}
