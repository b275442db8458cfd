#include "Runtime/GfxDevice/GfxDeviceSetup.h"

#include "PlatformDependent/iPhonePlayer/System/OrreryShellCallbacks.h"
#include "Runtime/Logging/LogAssert.h"

namespace gfx_device_setup_detail
{
// Set once a back end has made a device; none can yet.
bool s_HasDevice = false;
} // namespace gfx_device_setup_detail

void ParseGfxDeviceArgs()
{
    // Without a threaded device there is no threading mode to choose.
}

int GfxRendererFromRenderingAPI(int renderingAPI)
{
    switch (renderingAPI)
    {
    case apiOpenGLES2:
        return 8;
    case apiOpenGLES3:
        return 11;
    case apiMetal:
        return 16;
    default:
        return 0;
    }
}

bool InitializeGfxDevice()
{
    // The shell's table, not the entry point: this library sits below the platform layer.
    const OrreryShellCallbacks* shell = OrreryGetShellCallbacks();
    const int api = shell->SelectedRenderingAPI != nullptr ? shell->SelectedRenderingAPI() : apiNone;
    const int renderer = GfxRendererFromRenderingAPI(api);
    if (renderer == 0)
    {
        ErrorString("InitializeGfxDevice: no rendering API was selected");
        return false;
    }
    // No back end for any renderer is built into this program.
    ErrorStringMsg("InitializeGfxDevice: no graphics back end for renderer %d", renderer);
    return false;
}

void DestroyGfxDevice()
{
    gfx_device_setup_detail::s_HasDevice = false;
}

bool IsGfxDevice()
{
    return gfx_device_setup_detail::s_HasDevice;
}

void FinishRendering()
{
    // Nothing is ever submitted without a device.
}

void BeginFrameStats()
{
    // Frame statistics belong to the device; none exists.
}
