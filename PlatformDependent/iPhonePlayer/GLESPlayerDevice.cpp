#include "PlatformDependent/iPhonePlayer/GLESPlayerDevice.h"

#include "Platform/OpenGLES/EAGLContext.h"
#include "Platform/UIKit/UIScreen.h"
#include "PlatformDependent/iPhonePlayer/System/OrreryShellCallbacks.h"
#include "Runtime/GfxDevice/Setup/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/ContextGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Interfaces/PlayerLoopServices.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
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

void PresentToShell(const OrreryFrameStats* stats)
{
    const OrreryShellCallbacks* shell = OrreryGetShellCallbacks();
    if (shell->PresentContext != nullptr)
        shell->PresentContext(stats);
}

// No scene renderer is built yet: a frame is the cleared back buffer (the
// shell's surface, else the default one).
void RenderFrame(bool)
{
    GfxDevice& device = GetGfxDevice();
    if (!device.IsInsideFrame())
        device.BeginFrame();
    int width = ContextGLES::GetDefaultSurfaceWidth(), height = ContextGLES::GetDefaultSurfaceHeight();
    if (RenderSurfaceBase* color = device.GetBackBufferColorSurface())
    {
        GfxRenderTargetSetup setup;
        setup.color[0] = RenderSurfaceHandle(color);
        setup.colorCount = 1;
        setup.depth = RenderSurfaceHandle(device.GetBackBufferDepthSurface());
        device.SetRenderTargets(setup);
        width = color->width;
        height = color->height;
    }
    device.SetViewport(RectT<int>(0, 0, width, height));
    device.Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
}

void PresentFrame(int)
{
    GetGfxDevice().PresentFrame();
}

GfxDevice* Create(GfxDeviceRenderer renderer)
{
    return CreatePlayerGLESDevice(renderer);
}
} // namespace gles_player_device_detail

GfxDevice* CreatePlayerGLESDevice(int renderer)
{
    using namespace gles_player_device_detail;
    GfxDevice* device = CreateGLESGfxDevice(GfxDeviceRenderer(renderer));
    if (device == nullptr)
        return nullptr;
    // A shell with rendering contexts builds the displays' surfaces itself (once
    // the device exists); without one the device keeps a surface of its own.
    const OrreryShellCallbacks* shell = OrreryGetShellCallbacks();
    const CGRect bounds = UIScreen::mainScreen()->nativeBounds();
    if (shell->DataContextGLES == nullptr &&
        !ContextGLES::ResizeDefaultSurface(int(bounds.size.width), int(bounds.size.height)))
    {
        delete device;
        return nullptr;
    }
    ContextGLES::SetPresentCallback(PresentToShell);
    gPlayerLoopServices.PlayerRender = RenderFrame;
    gPlayerLoopServices.PresentAfterDraw = PresentFrame;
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
