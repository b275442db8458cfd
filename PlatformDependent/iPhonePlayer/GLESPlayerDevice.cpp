#include "PlatformDependent/iPhonePlayer/GLESPlayerDevice.h"

#include "Platform/OpenGLES/EAGLContext.h"
#include "Platform/UIKit/UIScreen.h"
#include "PlatformDependent/iPhonePlayer/DisplayDeviceCache.h"
#include "PlatformDependent/iPhonePlayer/OrreryInterface.h"
#include "PlatformDependent/iPhonePlayer/System/OrreryShellCallbacks.h"
#include "Runtime/GfxDevice/Setup/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/ContextGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/PresenterGLES.h"
#include "Runtime/Interfaces/PlayerLoopServices.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Misc/PlayerRender.h"
#include "Runtime/Utilities/Argv.h"

#include <cstdio>
#include <string>

namespace gles_player_device_detail
{
std::string s_FrameFolder;
int s_FrameIndex = 0;

void WriteFrame(void*, const uint8_t* rgba, int width, int height)
{
    char name[32];
    std::snprintf(name, sizeof(name), "/frame-%05d.png", s_FrameIndex++);
    const std::string path = s_FrameFolder + name;
    if (!EAGLWritePNG(path.c_str(), rgba, width, height))
        ErrorStringMsg("-write-frames: could not write %s", path.c_str());
}

// The shell's present, taken from its callbacks when the device is made: the
// device hands every finished frame straight to it.
class ShellPresenter final : public PresenterGLES
{
public:
    void SetShellPresent(void (*present)(const OrreryFrameStats*)) { m_ShellPresent = present; }
    void PresentFrame(const OrreryFrameStats* stats) override
    {
        if (m_ShellPresent != nullptr)
            m_ShellPresent(stats);
    }

private:
    void (*m_ShellPresent)(const OrreryFrameStats*) = nullptr;
};
ShellPresenter s_ShellPresenter;

// No scene renderer is built yet: a display's cameras leave it cleared to
// black (its back buffer, else the device's own surface).
void RenderCameras(int)
{
    GfxDevice& device = GetGfxDevice();
    int width = ContextGLES::GetDefaultSurfaceWidth(), height = ContextGLES::GetDefaultSurfaceHeight();
    if (RenderSurfaceBase* color = device.GetBackBufferColorSurface())
    {
        width = color->width;
        height = color->height;
    }
    device.SetViewport(RectT<int>(0, 0, width, height));
    device.Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
}

// The shell keeps the display cache in step with its display list; a process
// without a shell still has its main screen.
int DisplayCount()
{
    const uint32_t count = GetDisplayDeviceCache().count;
    return count > 0 ? int(count) : 1;
}

bool DisplayActiveAt(int display)
{
    return OrreryDisplayManager_DisplayActiveAt(display) != 0;
}

GfxDevice* Create(GfxDeviceRenderer renderer)
{
    return CreatePlayerGLESDevice(renderer);
}
} // namespace gles_player_device_detail

GfxDevice* CreatePlayerGLESDevice(int renderer)
{
    using namespace gles_player_device_detail;
    const OrreryShellCallbacks* shell = OrreryGetShellCallbacks();
    s_ShellPresenter.SetShellPresent(shell->PresentContext);
    GfxDevice* device = CreateGLESGfxDevice(GfxDeviceRenderer(renderer), &s_ShellPresenter);
    if (device == nullptr)
        return nullptr;
    // A shell with rendering contexts builds the displays' surfaces itself (once
    // the device exists); without one the device keeps a surface of its own.
    const CGRect bounds = UIScreen::mainScreen()->nativeBounds();
    if (shell->DataContextGLES == nullptr &&
        !ContextGLES::ResizeDefaultSurface(int(bounds.size.width), int(bounds.size.height)))
    {
        delete device;
        return nullptr;
    }
    InstallPlayerRenderServices();
    gPlayerLoopServices.RenderCameras = RenderCameras;
    gPlayerLoopServices.DisplayCount = DisplayCount;
    gPlayerLoopServices.DisplayActiveAt = DisplayActiveAt;
    return device;
}

void RegisterGLESPlayerDevice()
{
    using namespace gles_player_device_detail;
    for (GfxDeviceRenderer renderer : {kGfxRendererOpenGLES20, kGfxRendererOpenGLES3x, kGfxRendererOpenGLCore})
        SetGfxDeviceFactory(renderer, Create);
    s_FrameFolder = GetFirstValueForARGV("write-frames").c_str();
    if (!s_FrameFolder.empty())
        EAGLSetPresentObserver(WriteFrame, nullptr);
}
