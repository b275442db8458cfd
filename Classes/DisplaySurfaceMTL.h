#pragma once
// The Metal rendering surface of a display: the layer whose drawables the
// screen shows, the command queues, the off-screen target at the rendering
// resolution (a CoreVideo pixel buffer the CPU can read when the surface asks
// for the texture cache, else a plain texture), its multisample and
// depth/stencil textures, and the drawable acquired late in
// the frame (one per frame however often it is asked for).
//
//   OrreryDisplaySurfaceMTL surface;
//   InitRenderingMTL(surface, device);                 // queues, once the device exists
//   CreateSystemRenderingSurfaceMTL(surface);          // layer size and format
//   CreateRenderingSurfaceMTL(surface);                // target, AA and depth textures
//   MTLTexture* screen = AcquireDrawableMTL(&surface); // the frame's drawable
//   PresentMTL(surface);                               // shows it; the next frame acquires anew
//
// On the thread of the device (acquisition, present) or the main thread (rebuilds).
#include "Classes/DisplayManager.h"
#include "Platform/Metal/Metal.h"
#include "Platform/QuartzCore/CAMetalLayer.h"

#include <atomic>
#include <memory>
#include <string>

struct OrreryDisplaySurfaceMTL : OrreryDisplaySurfaceBase
{
    CAMetalLayer* layer = nullptr; // ownedLayer in the shell; tests may give their own
    std::unique_ptr<CAMetalLayer> ownedLayer;
    MTLRef<MTLDevice> device;
    MTLRef<MTLCommandQueue> commandQueue;
    MTLRef<MTLCommandQueue> drawableCommandQueue;
    MTLRef<CAMetalDrawable> drawable;
    // Back-buffer stand-ins until the frame's drawable is fetched (made with the layer).
    MTLRef<MTLTexture> drawableProxyRT[3];
    int32_t proxyIndex = 0; // the placeholder in use, mod 3
    std::atomic<int32_t> proxyState{0};
    std::atomic<int32_t> proxySlots[3] = {{-1}, {-1}, {-1}};
    // The back buffer this frame: the placeholder, then the drawable's texture.
    MTLRef<MTLTexture> systemColorRB;
    MTLRef<MTLTexture> targetColorRT;
    MTLRef<MTLTexture> targetAAColorRT;
    MTLRef<MTLTexture> depthRB;
    MTLRef<MTLTexture> stencilRB;
    MTLPixelFormat colorFormat = MTLPixelFormatBGRA8Unorm;
    MTLPixelFormat depthFormat = MTLPixelFormatDepth32Float; // not used: depth and stencil have fixed formats
    bool framebufferOnly = true;

    ~OrreryDisplaySurfaceMTL() override;
};

// The sample count of the multisample textures: the request when the device supports it,
// else 4; 1 for a request of 1 or less.
int SupportedMetalSampleCount(const MTLDevice& device, int requested);
// Once the graphics device exists: multisampling is supported on Metal.
void InitRenderingMTL();
// The queues: one for the engine's work and one for presenting (the same queue when asked).
void InitRenderingMTL(OrreryDisplaySurfaceMTL& surface, MTLDevice* device, bool separateDrawableQueue = false);
// The colour format of the layer, its placeholders and targets, from srgb and wideColor.
MTLPixelFormat ChooseMetalColorFormat(const OrreryDisplaySurfaceBase& surface);
// Gives a device whose framework lacks supportsTextureSampleCount: one that accepts 1 and 4.
void OrreryAddNewMetalAPIImplIfNeeded(void* device);
// The layer (back-buffer size systemW x systemH, colour format, background) and the
// three back-buffer placeholders.
void CreateSystemRenderingSurfaceMTL(OrreryDisplaySurfaceMTL& surface);
void DestroySystemRenderingSurfaceMTL(OrreryDisplaySurfaceMTL& surface);
// The target (targetW x targetH), its multisample twin and the depth and stencil
// textures; false without a device or size.
bool CreateRenderingSurfaceMTL(OrreryDisplaySurfaceMTL& surface);
// Releases the target, its multisample twin and the CoreVideo target.
void DestroyRenderingSurfaceMTL(OrreryDisplaySurfaceMTL& surface);
// Depth (Depth32Float) and stencil (Stencil8) at the target's size and sample count,
// made even when depth and stencil are disabled; false without a device or size.
bool CreateSharedDepthbufferMTL(OrreryDisplaySurfaceMTL& surface);
void DestroySharedDepthbufferMTL(OrreryDisplaySurfaceMTL& surface);
// The frame's drawable texture, acquired at the first call of the frame; null when none is free.
MTLTexture* AcquireDrawableMTL(OrreryDisplaySurfaceMTL* surface);
// Presents the acquired drawable (if any) with the command buffer being recorded,
// or at once without one; the frame's end drops it.
void PresentMTL(OrreryDisplaySurfaceMTL& surface);
// The engine's surfaces: its colour buffer (the multisample target resolving into the
// off-screen one, the off-screen one, or the drawable), its depth and the back buffer the
// off-screen frame is blitted onto; updated in place on a rebuild.
void CreateOrreryRenderBuffersMTL(OrreryDisplaySurfaceMTL& surface);
void DestroyOrreryRenderBuffersMTL(OrreryDisplaySurfaceMTL& surface);
// The frame's drawable cycle: re-armed at the start, blitted onto before the present, dropped at the end.
void StartFrameRenderingMTL(OrreryDisplaySurfaceMTL& surface);
void PreparePresentMTL(OrreryDisplaySurfaceMTL& surface);
void EndFrameRenderingMTL(OrreryDisplaySurfaceMTL& surface);
// Under "-write-frames <folder>": every presented drawable is written there as "frame-NNNNN.png".
void SetMetalFrameFolder(OrreryDisplaySurfaceMTL& surface, const std::string& folder);
