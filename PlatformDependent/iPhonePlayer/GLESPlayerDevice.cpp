#include "PlatformDependent/iPhonePlayer/GLESPlayerDevice.h"

#include "Platform/OpenGLES/EAGLContext.h"
#include "Platform/UIKit/UIScreen.h"
#include "PlatformDependent/iPhonePlayer/OrreryInterface.h"
#include "PlatformDependent/iPhonePlayer/System/OrreryShellCallbacks.h"
#include "Runtime/GfxDevice/Setup/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/ContextGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/PresenterGLES.h"
#include "Runtime/Interfaces/PlayerLoopServices.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Utilities/Argv.h"

#include <cstdio>
#include <string>
#include <utility>

namespace gles_player_device_detail
{
OrreryFramePresenter* s_ShellFramePresenter = nullptr;

// The device's presenter: the shell's presenter object as it was when the
// device was made, so every finished frame goes straight to it.
class ShellPresenter final : public PresenterGLES
{
public:
    void SetShellPresenter(OrreryFramePresenter* presenter) { m_Shell = presenter; }
    void PresentFrame(const OrreryFrameStats* stats) override
    {
        if (m_Shell != nullptr)
            m_Shell->PresentFrame(stats);
    }

private:
    OrreryFramePresenter* m_Shell = nullptr;
};
ShellPresenter s_ShellPresenter;

// The device's presenter under "-write-frames <folder>": every frame the screen
// shows (the shell's surfaces, else the device's own) is also written there as
// "frame-NNNNN.png", then goes on to the shell's presenter. The screen's pixels
// reach it through the screen's present observer, which it takes when the
// device is made with it.
class FrameWritingPresenter final : public PresenterGLES
{
public:
    void SetFolder(std::string folder) { m_Folder = std::move(folder); }
    bool IsEnabled() const { return !m_Folder.empty(); }
    void AttachToScreen()
    {
        m_Index = 0;
        m_WriteFailed = false;
        EAGLSetPresentObserver(&FrameWritingPresenter::Write, this);
    }
    void PresentFrame(const OrreryFrameStats* stats) override { s_ShellPresenter.PresentFrame(stats); }

private:
    static void Write(void* user, const uint8_t* rgba, int width, int height)
    {
        static_cast<FrameWritingPresenter*>(user)->WriteFrame(rgba, width, height);
    }
    void WriteFrame(const uint8_t* rgba, int width, int height)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "/frame-%05d.png", m_Index++);
        const std::string path = m_Folder + name;
        if (!EAGLWritePNG(path.c_str(), rgba, width, height) && !m_WriteFailed)
        {
            m_WriteFailed = true;
            ErrorStringMsg("-write-frames: could not write %s (later frames that fail are not reported)", path.c_str());
        }
    }

    std::string m_Folder;
    int m_Index = 0;
    // A full disk or a missing folder fails every frame: said once, not each frame.
    bool m_WriteFailed = false;
};
FrameWritingPresenter s_FrameWritingPresenter;

// The frame's cameras clear and draw their own viewports through the camera
// module's step; only without that step does the frame start cleared to black
// (the display's back buffer, else the device's own surface).
void (*s_SceneRenderCameras)(int) = nullptr;

void RenderCameras(int display)
{
    if (s_SceneRenderCameras != nullptr)
    {
        s_SceneRenderCameras(display);
        return;
    }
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

GfxDevice* Create(GfxDeviceRenderer renderer)
{
    return CreatePlayerGLESDevice(renderer);
}
} // namespace gles_player_device_detail

GfxDevice* CreatePlayerGLESDevice(int renderer)
{
    using namespace gles_player_device_detail;
    const OrreryShellCallbacks* shell = OrreryGetShellCallbacks();
    s_ShellPresenter.SetShellPresenter(s_ShellFramePresenter);
    PresenterGLES* presenter = &s_ShellPresenter;
    if (s_FrameWritingPresenter.IsEnabled())
    {
        s_FrameWritingPresenter.AttachToScreen();
        presenter = &s_FrameWritingPresenter;
    }
    GfxDevice* device = CreateGLESGfxDevice(GfxDeviceRenderer(renderer), presenter);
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
    if (gPlayerLoopServices.RenderCameras != RenderCameras)
    {
        s_SceneRenderCameras = gPlayerLoopServices.RenderCameras;
        gPlayerLoopServices.RenderCameras = RenderCameras;
    }
    return device;
}

void OrrerySetFramePresenter(OrreryFramePresenter* presenter)
{
    gles_player_device_detail::s_ShellFramePresenter = presenter;
}

OrreryFramePresenter* OrreryGetFramePresenter()
{
    return gles_player_device_detail::s_ShellFramePresenter;
}

void RegisterGLESPlayerDevice()
{
    using namespace gles_player_device_detail;
    for (GfxDeviceRenderer renderer : {kGfxRendererOpenGLES20, kGfxRendererOpenGLES3x, kGfxRendererOpenGLCore})
        SetGfxDeviceFactory(renderer, Create);
    s_FrameWritingPresenter.SetFolder(GetFirstValueForARGV("write-frames").c_str());
}
