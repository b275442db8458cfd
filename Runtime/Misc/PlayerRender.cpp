/*
 * Draws each active display into the device frame and presents the result, either at once or in a
 * later step. PlayerRender raises s_HasFrameToPresent after drawing and PresentFrame lowers it, so
 * the flag carries a finished frame from the draw step to the present step. A second flag marks
 * the first frame, which PresentAfterDraw presents even in the mode that otherwise presents before
 * the update. Cameras, canvases and overlays come in through optional callbacks.
 */
#include "Runtime/Misc/PlayerRender.h"

#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/DynamicVBO.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Interfaces/PlayerLoopCallbacks.h"
#include "Runtime/Interfaces/PlayerLoopServices.h"
#include "Runtime/Logging/LogAssert.h"

void (*g_PresentCallback)(int beforePresent) = nullptr;

namespace player_render_detail
{
bool s_HasFrameToPresent = true;
bool s_IsFirstFrame = true;

// Without a screen manager: one display, display 0 active.
int DisplayCount()
{
    const ScreenManager* screen = GetScreenManagerPtr();
    return screen != nullptr ? screen->GetDisplayCount() : 1;
}

bool DisplayActiveAt(int display)
{
    const ScreenManager* screen = GetScreenManagerPtr();
    return screen != nullptr ? screen->IsDisplayActive(display) : display == 0;
}

void BackBufferActive()
{
    // A device without a back-buffer record (no shell surface) has nothing to bind.
    if (GetGfxDevice().GetBackBufferColorSurface() != nullptr)
        RenderTexture::SetActive(nullptr);
}

void SetupDisplay(int display)
{
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->SetupDisplay(display);
}
} // namespace player_render_detail

void PlayerRender(bool present)
{
    using namespace player_render_detail;
    GfxDevice& device = GetGfxDevice();
    // HandleInvalidState gets one chance to recover the device. If it fails, the frame is skipped
    // before the flag changes and without a present, even when present is true.
    if (!device.IsValidState() && !device.HandleInvalidState())
    {
        LogString("Skipped rendering frame because GfxDevice is in invalid state (device lost)");
        return;
    }
    CallServiceIfSet(gPlayerLoopServices.RenderOffscreenCameras);
    // Bound again after the offscreen cameras, so the displays do not draw into a target those
    // left active.
    BackBufferActive();
    // A frame that is already open is continued, not begun a second time.
    if (!device.IsInsideFrame())
        device.BeginFrame();
    // The count is read again after every display: drawing one may change it.
    for (int display = 0; display < DisplayCount(); ++display)
    {
        if (!DisplayActiveAt(display))
            continue;
        SetupDisplay(display);
        device.SetDisplayTarget(uint32_t(display));
        CallServiceIfSet(gPlayerLoopServices.RenderCameras, display);
        CallServiceIfSet(gPlayerLoopCallbacks.UIEvents.CanvasManagerRenderOverlays, display);
        const ScreenManager* screen = GetScreenManagerPtr();
        if (screen != nullptr && screen->IsStereoscopic())
        {
            // The first pass draws for the eye already selected. The target goes back to left
            // after the right eye's pass, so the next display starts there again.
            RenderOverlays(display);
            device.SetStereoTarget(kStereoscopicEyeRight);
            RenderOverlays(display);
            device.SetStereoTarget(kStereoscopicEyeLeft);
        }
        else
        {
            RenderOverlays(display);
        }
    }
    device.GetGeometryJobTasks().EndGeometryJobFrame(device);
    if (device.ShouldJobsSyncAtEndOfFrame())
    {
        device.SwapDynamicVBOBuffers(DynamicVBO::NextFrame());
        const GPUFencePoolSteps& fences = GetGPUFencePoolSteps();
        // Both function pointers are tested before exists() is called, since either may be unset.
        if (fences.clearCompletedFences != nullptr && fences.exists != nullptr && fences.exists())
            fences.clearCompletedFences();
    }
    BackBufferActive();
    // Must precede the present below, because PresentFrame clears the flag again.
    s_HasFrameToPresent = true;
    if (present)
    {
        device.EndFrame();
        PresentFrame();
    }
    SetupDisplay(0);
}

void RenderOverlays(int display)
{
    GfxDevice& device = GetGfxDevice();
    // Overlays are authored in display colours: no linear-to-sRGB conversion on write.
    const bool sRGBWrite = device.GetSRGBWrite();
    device.SetSRGBWrite(false);
    CallServiceIfSet(gPlayerLoopCallbacks.UIEvents.IMGUIRenderOverlays, display);
    CallServiceIfSet(gPlayerLoopServices.DrawSplashScreen);
    // Puts back the saved value instead of a fixed one, so the caller's setting survives whichever
    // it was.
    device.SetSRGBWrite(sRGBWrite);
}

void PresentAfterDraw(GfxPresentMode mode)
{
    using namespace player_render_detail;
    // With kPresentBeforeUpdate the first call presents and the second does not; that frame stays
    // marked as waiting. The first-frame flag drops after one call in whatever mode.
    if (mode == kPresentAfterDraw || (mode == kPresentBeforeUpdate && s_IsFirstFrame))
        PresentAndSync();
    s_IsFirstFrame = false;
}

// Does not look at the waiting flag: callers that want to present only a pending frame ask
// IsFrameWaitingForPresent first.
void PresentAndSync()
{
    if (g_PresentCallback != nullptr)
        g_PresentCallback(1);
    PresentFrame();
    if (g_PresentCallback != nullptr)
        g_PresentCallback(0);
}

void PresentFrame()
{
    // No VR device interface exists in this program, so nothing presents in its place.
    GfxDevice& device = GetGfxDevice();
    device.SetInvertProjectionMatrix(false);
    device.PresentFrame();
    player_render_detail::s_HasFrameToPresent = false;
}

// Also true before anything was drawn, because the flag starts out set.
bool IsFrameWaitingForPresent()
{
    return player_render_detail::s_HasFrameToPresent;
}

void ResetPlayerRenderState()
{
    player_render_detail::s_HasFrameToPresent = true;
    player_render_detail::s_IsFirstFrame = true;
}
