// The render-surface entry points and the GL hand-over: the shell's buffers
// become surfaces of the OpenGL ES device, its framebuffers are registered with
// it, and its context switches and back-buffer changes reach it. Without an
// OpenGL ES device every call answers as a device without GL state would.
#include "PlatformDependent/iPhonePlayer/RenderSurfaceEntryPoints.h"

#include "PlatformDependent/iPhonePlayer/OrreryInterface.h"
#include "PlatformDependent/iPhonePlayer/System/OrreryShellCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/ColorGamut.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

#include <GLES3/gl3.h>

#include <algorithm>

namespace render_surface_entry_points
{
// Gives the device as its OpenGL ES class, or null when another renderer is in use. The entry
// points below ask again on each call and hold no device pointer between calls.
GfxDeviceGLES* RealGLESDevice()
{
    GfxDevice& device = GetRealGfxDevice();
    switch (device.GetRenderer())
    {
    case kGfxRendererOpenGLES20:
    case kGfxRendererOpenGLES3x:
    case kGfxRendererOpenGLCore:
        // The renderer kind selects the candidates and the cast confirms the class, so a device of
        // another class still comes back as null.
        return dynamic_cast<GfxDeviceGLES*>(&device);
    default:
        return nullptr;
    }
}

// A null description gives one with all fields zero.
RenderSurfaceDescGLES ToDesc(const OrreryRenderSurfaceDesc* desc)
{
    RenderSurfaceDescGLES out = {};
    if (desc != nullptr)
        out = {desc->width, desc->height, desc->depth, desc->samples, desc->flags};
    return out;
}
} // namespace render_surface_entry_points

using namespace render_surface_entry_points;

namespace render_surface_entry_points
{
// The first of the player's preferred gamuts that this device supports.
int ChooseColorGamut()
{
    // Walks the gamuts in the order the settings list them, so an earlier supported entry beats a
    // later one. Missing settings, an empty list or a list without a supported gamut give sRGB.
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr)
        return kColorGamutSRGB;
    for (int32_t gamut : settings->GetColorGamuts())
        if (PlatformIsColorGamutSupported(ColorGamut(gamut)))
            return gamut;
    return kColorGamutSRGB;
}

// The value -1 stands for having no time manager, so it cannot be mistaken for frame 0.
int ColorGamutFrame()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetFrameCount() : -1;
}

// Hands over the two functions as pointers, so the gamut code can call into this platform layer
// without naming it.
void InstallColorGamutQueries(void*)
{
    SetColorGamutQueries(ChooseColorGamut, ColorGamutFrame);
}

// Takes the pointers back at cleanup, the counterpart of InstallColorGamutQueries.
void RemoveColorGamutQueries(void*)
{
    SetColorGamutQueries(nullptr, nullptr);
}

// Constructing this static object registers the pair above, so the installation needs no explicit
// call from elsewhere.
RegisterRuntimeInitializeAndCleanup s_ColorGamutQueries(InstallColorGamutQueries, RemoveColorGamutQueries);
} // namespace render_surface_entry_points

// ChooseColorGamut filters the player's list through this test. A gamut without a case of its own
// counts as unsupported.
bool PlatformIsColorGamutSupported(ColorGamut gamut)
{
    switch (gamut)
    {
    case kColorGamutSRGB:
        return true;
    case kColorGamutDisplayP3:
        // The stand-in device's screen is no wide-colour one: only the caps can say yes.
        return GetGraphicsCaps().m_HasWideColor;
    default:
        return false;
    }
}

// Limits the range without rounding to a power of two: -1 becomes 0, 3 stays 3 and 8 becomes 4.
int ClampMSAASampleCount(int samples)
{
    return std::clamp(samples, 0, 4);
}

int OrreryDisableDepthAndStencilBuffers(void)
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    // The && binds tighter than the ?:, so missing settings give 0 and the getter is not reached
    // through a null pointer.
    return settings != nullptr && settings->GetDisableDepthAndStencilBuffers() ? 1 : 0;
}

// Answers 0 without player settings, in the same way as the depth and stencil query above.
int OrreryMetalFramebufferOnly(void)
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr && settings->GetMetalFramebufferOnly() ? 1 : 0;
}

int OrreryGetSRGBRequested(void)
{
    return GetActiveColorSpace() == 1 ? 1 : 0;
}

// Asks for the gamut that is active now, not for what the device could support.
int OrreryGetWideColorRequested(void)
{
    return GetActiveColorGamut() == kActiveColorGamutDisplayP3 ? 1 : 0;
}

int OrreryGetDesiredMSAASampleCount(int fallback)
{
    // No quality settings exist in this engine: the fallback is the count.
    return ClampMSAASampleCount(fallback);
}

int OrreryIsCaptureScreenshotRequested(void)
{
    // No screenshot-capture interface is published.
    return 0;
}

void OrreryCaptureScreenshot(void) {}

// Wraps a texture or renderbuffer of the shell as a surface of the OpenGL ES device. A non-null
// `surface` is passed on as the existing one, and the texture ID is resolved against it before the
// surface is created or updated.
void* OrreryCreateExternalSurfaceGLES(void* surface, int isColor, unsigned texture, unsigned renderbuffer,
                                      unsigned glFormat, const OrreryRenderSurfaceDesc* desc)
{
    GfxDeviceGLES* device = RealGLESDevice();
    if (device == nullptr || desc == nullptr)
        return nullptr;
    RenderSurfaceBase* existing = static_cast<RenderSurfaceBase*>(surface);
    const TextureID id = gles::TextureIDFromSurface(*device, existing, texture);
    return gles::CreateUpdateRenderSurface(*device, existing, isColor != 0, kTexDim2D, id, texture, renderbuffer,
                                           glFormat, 0, ToDesc(desc));
}

// Makes a surface without a GL texture or renderbuffer from the shell, or turns an existing one
// into such a surface. Metal is tried first, then OpenGL ES; without a description or a matching
// device the result is null.
void* OrreryCreateDummySurface(void* surface, int isColor, const OrreryRenderSurfaceDesc* desc)
{
    // Metal's surfaces are made before its device too, when the shell builds its display.
    GfxDeviceMetal* metal = dynamic_cast<GfxDeviceMetal*>(&GetRealGfxDevice());
    const OrreryShellCallbacks& shell = *OrreryGetShellCallbacks();
    // The Metal path is taken with a Metal device, or before there is one if no OpenGL ES device
    // exists and the shell reports Metal as its choice. In the second case `metal` is null in the
    // call below, and just the width and height of the description are used.
    if (desc != nullptr && (metal != nullptr || (RealGLESDevice() == nullptr && shell.SelectedRenderingAPI != nullptr &&
                                                 shell.SelectedRenderingAPI() == apiMetal)))
        return CreateMetalDummySurface(metal, static_cast<RenderSurfaceBase*>(surface), isColor != 0, desc->width,
                                       desc->height);
    GfxDeviceGLES* device = RealGLESDevice();
    if (device == nullptr || desc == nullptr)
        return nullptr;
    RenderSurfaceBase* existing = static_cast<RenderSurfaceBase*>(surface);
    if (existing == nullptr)
        return gles::CreateDummySurface(*device, isColor != 0, ToDesc(desc));
    // The texture belongs to the shell, which deletes it with its buffers: the
    // name may already be reused by the shell's next texture.
    if (existing->textureID.m_ID != 0)
        device->DeleteTextureID(existing->textureID, false);
    // Texture ID and framebuffers are dropped while the surface still holds its old state;
    // InitDummySurface sets it up anew afterwards. The same pointer is returned, so the shell's
    // handle stays good.
    device->ForgetFramebuffersOf(existing);
    gles::InitDummySurface(existing, isColor != 0, ToDesc(desc));
    return existing;
}

// Metal destroys its surface in one call, while OpenGL ES needs the steps below. A null surface is
// ignored on the OpenGL ES path.
void OrreryDestroyExternalSurface(void* surface)
{
    if (GfxDeviceMetal* metal = dynamic_cast<GfxDeviceMetal*>(&GetRealGfxDevice()))
    {
        metal->DestroyExternalSurface(static_cast<RenderSurfaceBase*>(surface));
        return;
    }
    GfxDeviceGLES* device = RealGLESDevice();
    RenderSurfaceBase* target = static_cast<RenderSurfaceBase*>(surface);
    if (device == nullptr || target == nullptr)
        return;
    if (target->textureID.m_ID != 0)
        device->DeleteTextureID(target->textureID, false);
    // The order matters: the texture ID is read from the surface first, then the device releases
    // its own state for it, and the memory goes last. The shell must not use the pointer
    // afterwards.
    device->DestroyRenderSurfacePlatform(target);
    device->DeallocRenderSurface(target);
}

void OrreryDisableRenderBuffers(void*, void*)
{
    // No camera component exists to target these surfaces; the GPU is still let finish with them.
    if (GfxDeviceGLES* device = RealGLESDevice())
        device->FinishRendering();
}

// Goes to the current device whatever its kind, unlike the GL calls further down.
void OrrerySetRenderTarget(void* colorSurface, void* depthSurface)
{
    GfxRenderTargetSetup setup;
    setup.color[0] = RenderSurfaceHandle(static_cast<RenderSurfaceBase*>(colorSurface));
    // Without a colour surface the count is 0, which makes this a depth-only setup although
    // color[0] is filled with a null handle.
    setup.colorCount = colorSurface != nullptr ? 1 : 0;
    setup.depth = RenderSurfaceHandle(static_cast<RenderSurfaceBase*>(depthSurface));
    setup.cubemapFace = -1;
    GetRealGfxDevice().SetRenderTargets(setup);
}

// The surfaces must come from the device that is current, since the casts from void pointers check
// nothing. With neither OpenGL ES nor Metal the call does nothing.
void OrreryBlitToBackbuffer(void* source, void* colorSurface, void* depthSurface)
{
    if (GfxDeviceGLES* device = RealGLESDevice())
        device->BlitToBackbuffer(static_cast<RenderSurfaceBase*>(source), static_cast<RenderSurfaceBase*>(colorSurface),
                                 static_cast<RenderSurfaceBase*>(depthSurface));
    else if (GfxDeviceMetal* metal = dynamic_cast<GfxDeviceMetal*>(&GetRealGfxDevice()))
        metal->BlitToBackbuffer(static_cast<RenderSurfaceBase*>(source), static_cast<RenderSurfaceBase*>(colorSurface),
                                static_cast<RenderSurfaceBase*>(depthSurface));
}

// GL hand-over.

int OrreryHasRenderingAPIExtension(const char* extension)
{
    // A null name, or a device other than OpenGL ES, answers 0 like an extension that is absent.
    GfxDeviceGLES* device = RealGLESDevice();
    return device != nullptr && extension != nullptr && device->GetApi().GetCaps().HasExtension(extension) ? 1 : 0;
}

// Tells the device which framebuffer name the shell made for this pair of surfaces. Without an
// OpenGL ES device the registration is dropped and not kept for later.
void OrreryRegisterFBO(void* colorSurface, void* depthSurface, unsigned framebuffer)
{
    if (GfxDeviceGLES* device = RealGLESDevice())
        device->RegisterFramebuffer(static_cast<RenderSurfaceBase*>(colorSurface),
                                    static_cast<RenderSurfaceBase*>(depthSurface), framebuffer);
}

void OrreryBindFramebuffer(unsigned kind, unsigned framebuffer)
{
    // With a device the binding goes through it, so it can know what is bound. Otherwise GL is
    // called directly, which needs a current context; there kind 0 means draw and other values
    // mean read.
    if (GfxDeviceGLES* device = RealGLESDevice())
        device->BindFramebuffer(int(kind), framebuffer);
    else
        glBindFramebuffer(kind == 0 ? GL_DRAW_FRAMEBUFFER : GL_READ_FRAMEBUFFER, framebuffer);
}

// The context argument is ignored: the device learns that the context changed, not which one is
// current.
void OrreryOnSetCurrentGLContext(void*)
{
    if (GfxDeviceGLES* device = RealGLESDevice())
        device->OnContextChanged();
}

// Call it again when the shell replaces its surfaces, because the device receives the pointers
// themselves.
void OrreryReportBackbufferChange(void* colorSurface, void* depthSurface)
{
    if (GfxDeviceGLES* device = RealGLESDevice())
        device->SetBackBuffer(static_cast<RenderSurfaceBase*>(colorSurface),
                              static_cast<RenderSurfaceBase*>(depthSurface));
}
