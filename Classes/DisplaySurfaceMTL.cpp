/*
 * Builds and drives the Metal side of a display: layer setup, off-screen and multisample colour
 * targets, depth and stencil, and the engine surfaces wrapped around them. The back buffer build
 * comes first because it records the colour format that the targets reuse; targets and depth
 * follow, and the engine surfaces come last since they wrap whatever textures exist by then. In a
 * frame, the back buffer begins as a placeholder texture, is replaced by the layer's drawable on
 * first need, receives the blit of an off-screen target if there is one, is presented, and is then
 * let go.
 */
#include "Classes/DisplaySurfaceMTL.h"

#include "Classes/CVTextureCache.h"
#include "Classes/DisplaySurfaceGLES.h"
#include "Classes/OrreryAppController.h"
#include "Classes/RenderPluginDelegate.h"
#include "Platform/CoreVideo/CVMetalTextureCache.h"
#include "Platform/OpenGLES/EAGLContext.h"
#include "PlatformDependent/iPhonePlayer/OrreryInterface.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace display_surface_mtl_detail
{
const uint32_t kColorUsage = 5; // shader read and render target
const uint32_t kDepthUsage = 4; // render target only

// Texture type and sample count are set together because Metal accepts a count above one only on a
// multisample type. A count of 0 or less becomes 1. The texture has no mipmaps, and the returned
// reference owns it.
MTLRef<MTLTexture> MakeTexture(MTLDevice& device, MTLPixelFormat format, uint32_t width, uint32_t height, int samples,
                               uint32_t storageMode, uint32_t usage = kColorUsage)
{
    MTLTextureDescriptor desc = MTLTextureDescriptor::texture2DDescriptor(format, width, height, false);
    desc.textureType = samples > 1 ? MTLTextureType2DMultisample : MTLTextureType2D;
    desc.sampleCount = uint32_t(samples > 1 ? samples : 1);
    desc.usage = usage;
    desc.storageMode = storageMode;
    return MTLRef<MTLTexture>::Adopt(device.newTextureWithDescriptor(desc));
}

// Stands in for the device's own sample count query where that is missing. With it installed, a
// request for 2 or 8 samples ends up as 4 in SupportedMetalSampleCount.
bool AcceptsOneAndFourSamples(uint32_t count)
{
    return count == 1 || count == 4;
}
} // namespace display_surface_mtl_detail

// Colour targets and depth both take their count from here, so they agree as long as device and
// request are the same. A request of 0 or 1 gives 1 without asking the device; a request of 8 on a
// device that refuses it gives 4, not 1.
int SupportedMetalSampleCount(const MTLDevice& device, int requested)
{
    if (requested <= 1)
        return 1;
    // Every Metal device multisamples with 4.
    return device.supportsTextureSampleCount(uint32_t(requested)) ? requested : 4;
}

MTLPixelFormat ChooseMetalColorFormat(const OrreryDisplaySurfaceBase& surface)
{
    if (surface.wideColor)
        return surface.srgb ? MTLPixelFormatBGR10_XR_sRGB : MTLPixelFormatBGR10_XR;
    return surface.srgb ? MTLPixelFormatBGRA8Unorm_sRGB : MTLPixelFormatBGRA8Unorm;
}

void OrreryAddNewMetalAPIImplIfNeeded(void* device)
{
    if (device == nullptr)
        return;
    if (!static_cast<MTLDevice*>(device)->respondsToSupportsTextureSampleCount())
        MTLDevice::addSupportsTextureSampleCountMethod(&display_surface_mtl_detail::AcceptsOneAndFourSamples);
}

void InitRenderingMTL()
{
    supportsMSAA = true; // every Metal device multisamples
}

// Must run before the Create functions, which do nothing useful without a device. With a null
// device the record is still marked as Metal, but its queues are left as they were.
void InitRenderingMTL(OrreryDisplaySurfaceMTL& surface, MTLDevice* device, bool separateDrawableQueue)
{
    surface.api = apiMetal;
    surface.device = device;
    if (device == nullptr)
        return;
    surface.commandQueue = MTLRef<MTLCommandQueue>::Adopt(device->newCommandQueue());
    // Without a separate queue both members refer to the same queue, so work submitted through
    // either one keeps a single order.
    surface.drawableCommandQueue =
        separateDrawableQueue ? MTLRef<MTLCommandQueue>::Adopt(device->newCommandQueue()) : surface.commandQueue;
}

void CreateSystemRenderingSurfaceMTL(OrreryDisplaySurfaceMTL& surface)
{
    using namespace display_surface_mtl_detail;
    if (surface.layer == nullptr)
        return;
    CAMetalLayer& layer = *surface.layer;
    const MTLPixelFormat format = ChooseMetalColorFormat(surface);
    layer.setPresentsWithTransaction(false);
    layer.setDrawsAsynchronously(true);
    CALayerColor black;
    black.alpha = 1;
    // The colour space follows the same two flags as ChooseMetalColorFormat, so a change to one
    // choice needs a matching change to the other.
    black.colorSpace = !surface.wideColor ? "kCGColorSpaceSRGB"
                       : surface.srgb     ? "kCGColorSpaceExtendedLinearSRGB"
                                          : "kCGColorSpaceExtendedSRGB";
    layer.setBackgroundColor(black);
    layer.setDevice(surface.device.get());
    layer.setPixelFormat(format);
    layer.setFramebufferOnly(surface.framebufferOnly);
    layer.setDrawableSize(surface.systemW, surface.systemH);
    // Recorded before the early return below, so even a zero-sized back buffer leaves the layer
    // configured and the format known to CreateRenderingSurfaceMTL.
    surface.colorFormat = format;
    if (!surface.device || surface.systemW == 0 || surface.systemH == 0)
        return;
    // Held to the end of the function, so that anyone else taking the layer's lock sees the state,
    // the slots and the three placeholders change as one step.
    std::lock_guard<std::mutex> lock(layer.objectLock());
    surface.proxyState.store(0);
    for (int i = 0; i < 3; ++i)
    {
        surface.proxySlots[i].store(-1);
        surface.drawableProxyRT[i] = MakeTexture(*surface.device.get(), format, surface.systemW, surface.systemH, 1, 0);
    }
}

void DestroySystemRenderingSurfaceMTL(OrreryDisplaySurfaceMTL&)
{
    // The placeholders stay until the next build replaces them or the record goes.
}

// Only the CoreVideo objects need explicit release, as they are held through untyped pointers; the
// textures and queues go with their references. The engine surfaces are not released here but in
// DestroyOrreryRenderBuffersMTL.
OrreryDisplaySurfaceMTL::~OrreryDisplaySurfaceMTL()
{
    DestroyRenderingSurfaceMTL(*this);
}

void DestroyRenderingSurfaceMTL(OrreryDisplaySurfaceMTL& surface)
{
    surface.targetColorRT.reset();
    surface.targetAAColorRT.reset();
    // A Metal surface's CoreVideo objects are Metal ones whatever the API is by now.
    CVMetalTextureRelease(static_cast<CVMetalTextureRef>(surface.cvTextureCacheTexture));
    // Matches the heap copy made in CreateRenderingSurfaceMTL. The pointers are cleared
    // afterwards, so calling this again, as a rebuild followed by the destructor does, releases
    // nothing twice.
    delete static_cast<CVPixelBufferRef*>(surface.cvPixelBuffer);
    CVMetalTextureCacheRelease(static_cast<CVMetalTextureCacheRef>(surface.cvTextureCache));
    surface.cvTextureCacheTexture = surface.cvPixelBuffer = surface.cvTextureCache = nullptr;
}

// Decides which targets exist. With a 2048x1536 back buffer, a 1024x768 target at one sample gets
// an off-screen texture; a 2048x1536 target at one sample gets none unless a CoreVideo buffer is
// wanted, and the engine draws into the back buffer; the same size at four samples gets a
// multisample texture and a single-sample one. The old targets are gone even when this returns
// false.
bool CreateRenderingSurfaceMTL(OrreryDisplaySurfaceMTL& surface)
{
    using namespace display_surface_mtl_detail;
    DestroyRenderingSurfaceMTL(surface);
    if (!surface.device || surface.targetW == 0 || surface.targetH == 0)
        return false;
    MTLDevice& device = *surface.device.get();
    // The record keeps the requested count, which the view compares with the settings.
    const int samples = SupportedMetalSampleCount(device, surface.msaaSamples);
    // Drawn off-screen when the resolution differs from the back buffer's, or into a
    // CoreVideo pixel buffer the CPU can read when one is asked for and can be made.
    if (surface.targetW != surface.systemW || surface.targetH != surface.systemH || surface.useCVTextureCache)
    {
        // The cache follows the selected API, and this record releases Metal ones only.
        if (surface.useCVTextureCache && OrrerySelectedRenderingAPI() == apiMetal)
            surface.cvTextureCache = CreateCVTextureCache();
        if (surface.cvTextureCache != nullptr)
        {
            CVPixelBufferRef buffer;
            surface.cvTextureCacheTexture =
                CreateReadableRTFromCVTextureCache(surface.cvTextureCache, surface.targetW, surface.targetH, &buffer);
            // The local reference would end with this scope, so it is moved to the heap, where the
            // record keeps the pixel buffer alive for as long as the texture made from it.
            if (buffer != nullptr)
                surface.cvPixelBuffer = new CVPixelBufferRef(std::move(buffer));
            if (surface.cvTextureCacheTexture != nullptr)
                surface.targetColorRT =
                    static_cast<MTLTexture*>(GetMetalTextureFromCVTextureCache(surface.cvTextureCacheTexture));
        }
        // Also the way out when the CoreVideo route gave no texture: an ordinary one of the same
        // size takes its place.
        if (!surface.targetColorRT)
            surface.targetColorRT = MakeTexture(device, surface.colorFormat, surface.targetW, surface.targetH, 1, 0);
        surface.targetColorRT->setLabel("targetColorRT");
    }
    if (samples > 1)
    {
        surface.targetAAColorRT =
            MakeTexture(device, surface.colorFormat, surface.targetW, surface.targetH, samples, 2);
        if (surface.targetAAColorRT)
            surface.targetAAColorRT->setLabel("targetAAColorRT");
        // The samples resolve into a single-sample target, which the present blits onto the drawable.
        if (!surface.targetColorRT)
            surface.targetColorRT = MakeTexture(device, surface.colorFormat, surface.targetW, surface.targetH, 1, 0);
    }
    return true;
}

bool CreateSharedDepthbufferMTL(OrreryDisplaySurfaceMTL& surface)
{
    using namespace display_surface_mtl_detail;
    DestroySharedDepthbufferMTL(surface);
    if (!surface.device || surface.targetW == 0 || surface.targetH == 0)
        return false;
    MTLDevice& device = *surface.device.get();
    // Derived from the same request as the colour target, because attachments of one render pass
    // must have equal sample counts.
    const int samples = SupportedMetalSampleCount(device, surface.msaaSamples);
    surface.depthRB =
        MakeTexture(device, MTLPixelFormatDepth32Float, surface.targetW, surface.targetH, samples, 2, kDepthUsage);
    surface.stencilRB =
        MakeTexture(device, MTLPixelFormatStencil8, surface.targetW, surface.targetH, samples, 2, kDepthUsage);
    return true;
}

void DestroySharedDepthbufferMTL(OrreryDisplaySurfaceMTL& surface)
{
    surface.depthRB.reset();
    surface.stencilRB.reset();
}

// Takes the drawable as late as possible, since nextDrawable can block while the layer's drawables
// are all in use. Later calls in the frame return the same texture, until StartFrameRenderingMTL
// or EndFrameRenderingMTL drops it. On null from the layer, systemColorRB keeps its placeholder.
MTLTexture* AcquireDrawableMTL(OrreryDisplaySurfaceMTL* surface)
{
    if (surface == nullptr || surface->layer == nullptr)
        return nullptr;
    if (!surface->drawable)
        surface->drawable = surface->layer->nextDrawable();
    if (!surface->drawable)
        return nullptr;
    surface->systemColorRB = surface->drawable->texture();
    return surface->systemColorRB.get();
}

// A frame that never acquired a drawable presents nothing. The drawable stays in the record
// afterwards; EndFrameRenderingMTL lets it go.
void PresentMTL(OrreryDisplaySurfaceMTL& surface)
{
    if (!surface.drawable)
        return;
    // Shown once the frame's commands are scheduled; without a device recording, at once.
    if (MTLCommandBuffer* commands = static_cast<MTLCommandBuffer*>(OrreryCurrentMTLCommandBuffer()))
        commands->presentDrawable(surface.drawable.get());
    else
        surface.drawable->present();
}

namespace display_surface_mtl_detail
{
OrreryRenderSurfaceDesc TargetDesc(const OrreryDisplaySurfaceMTL& surface)
{
    // Read from the texture itself, not from msaaSamples: a request for 8 that was granted as 4
    // must be described as 4.
    const int samples = surface.targetAAColorRT ? int(surface.targetAAColorRT->sampleCount()) : 1;
    return {int32_t(surface.targetW), int32_t(surface.targetH), 1, samples, 1};
}
OrreryRenderSurfaceDesc SystemDesc(const OrreryDisplaySurfaceMTL& surface)
{
    return {int32_t(surface.systemW), int32_t(surface.systemH), 1, 1, 1};
}
} // namespace display_surface_mtl_detail

void CreateOrreryRenderBuffersMTL(OrreryDisplaySurfaceMTL& surface)
{
    using namespace display_surface_mtl_detail;
    const OrreryRenderSurfaceDesc target = TargetDesc(surface), system = SystemDesc(surface);
    // The remainder keeps the index within the three placeholders; a proxyIndex of 4 picks slot 1.
    surface.systemColorRB = surface.drawableProxyRT[surface.proxyIndex % 3];
    // The engine draws into the multisample target (resolved into the off-screen one), else
    // into the off-screen target, else into the back buffer, whose placeholder the engine
    // swaps for the drawable when it first draws.
    if (surface.targetAAColorRT)
        surface.engineColorBuffer = static_cast<RenderSurfaceBase*>(OrreryCreateExternalColorSurfaceMTL(
            surface.engineColorBuffer, surface.targetAAColorRT.get(), surface.targetColorRT.get(), &target, nullptr));
    else if (surface.targetColorRT)
        surface.engineColorBuffer = static_cast<RenderSurfaceBase*>(OrreryCreateExternalColorSurfaceMTL(
            surface.engineColorBuffer, surface.targetColorRT.get(), nullptr, &target, nullptr));
    else
        surface.engineColorBuffer = static_cast<RenderSurfaceBase*>(OrreryCreateExternalColorSurfaceMTL(
            surface.engineColorBuffer, surface.systemColorRB.get(), nullptr, &target, &surface));
    surface.engineDepthBuffer = static_cast<RenderSurfaceBase*>(OrreryCreateExternalDepthSurfaceMTL(
        surface.engineDepthBuffer, surface.depthRB.get(), surface.stencilRB.get(), &target));
    // Made in all three cases, as it is the destination of the blit in PreparePresentMTL. Its
    // depth partner below is a dummy with no texture behind it.
    surface.systemColorBuffer = static_cast<RenderSurfaceBase*>(OrreryCreateExternalColorSurfaceMTL(
        surface.systemColorBuffer, surface.systemColorRB.get(), nullptr, &system, &surface));
    surface.systemDepthBuffer =
        static_cast<RenderSurfaceBase*>(OrreryCreateDummySurface(surface.systemDepthBuffer, 0, &system));
}

void DestroyOrreryRenderBuffersMTL(OrreryDisplaySurfaceMTL& surface)
{
    // Walks the addresses of the members so that clearing reaches the record; the next Create call
    // then passes null instead of a destroyed surface.
    for (RenderSurfaceBase** buffer : {&surface.engineColorBuffer, &surface.systemColorBuffer,
                                       &surface.engineDepthBuffer, &surface.systemDepthBuffer})
    {
        OrreryDestroyExternalSurfaceMTL(*buffer);
        *buffer = nullptr;
    }
}

void StartFrameRenderingMTL(OrreryDisplaySurfaceMTL& surface)
{
    using namespace display_surface_mtl_detail;
    // Dropping the last frame's drawable first makes AcquireDrawableMTL ask the layer for a new
    // one.
    surface.drawable.reset();
    surface.systemColorRB = surface.drawableProxyRT[surface.proxyIndex % 3];
    if (!surface.systemColorRB)
    {
        // No back buffer yet: nothing may draw into this display.
        OrreryDisableRenderBuffers(surface.engineColorBuffer, surface.engineDepthBuffer);
        return;
    }
    // The back buffer holds the placeholder until the frame first needs the drawable.
    const OrreryRenderSurfaceDesc system = SystemDesc(surface);
    // Rewrapped at the start of a frame, because the surface may still refer to the drawable of
    // the previous one.
    surface.systemColorBuffer = static_cast<RenderSurfaceBase*>(OrreryCreateExternalColorSurfaceMTL(
        surface.systemColorBuffer, surface.systemColorRB.get(), nullptr, &system, &surface));
    if (surface.targetColorRT)
        return; // the engine draws into the targets, which persist across frames
    const OrreryRenderSurfaceDesc target = TargetDesc(surface);
    if (surface.targetAAColorRT)
        surface.engineColorBuffer = static_cast<RenderSurfaceBase*>(OrreryCreateExternalColorSurfaceMTL(
            surface.engineColorBuffer, surface.targetAAColorRT.get(), surface.systemColorRB.get(), &target, &surface));
    else
        surface.engineColorBuffer = static_cast<RenderSurfaceBase*>(OrreryCreateExternalColorSurfaceMTL(
            surface.engineColorBuffer, surface.systemColorRB.get(), nullptr, &target, &surface));
}

void PreparePresentMTL(OrreryDisplaySurfaceMTL& surface)
{
    // A frame drawn off-screen reaches the drawable through the blit quad.
    if (surface.targetColorRT && surface.engineColorBuffer != nullptr && surface.systemColorBuffer != nullptr)
        OrreryBlitToBackbuffer(surface.engineColorBuffer, surface.systemColorBuffer, surface.systemDepthBuffer);
    // No screenshot is taken on Metal.
    RenderPluginDelegate* renderDelegate = OrreryRenderDelegate();
    // Told after the blit has been issued, and also in frames that needed no blit.
    if (renderDelegate != nullptr && renderDelegate->respondsToFrameResolved())
        renderDelegate->onFrameResolved();
}

// Must follow PresentMTL, which needs the drawable. Holding it longer would keep it from returning
// to the layer's small pool.
void EndFrameRenderingMTL(OrreryDisplaySurfaceMTL& surface)
{
    surface.systemColorRB.reset();
    surface.drawable.reset();
}

// Writes presented textures as numbered PNG files. An empty folder changes nothing, so an observer
// set earlier stays; a new folder starts again at frame 0.
void SetMetalFrameFolder(OrreryDisplaySurfaceMTL& surface, const std::string& folder)
{
    if (surface.layer == nullptr || folder.empty())
        return;
    // Shared so that copies of the observer continue one numbering, and because the lambda could
    // not change a counter captured by value.
    auto index = std::make_shared<int>(0);
    surface.layer->setPresentObserver(
        [folder, index](MTLTexture* texture)
        {
            if (texture == nullptr)
                return;
            const uint32_t width = texture->width(), height = texture->height();
            std::vector<uint8_t> rgba(size_t(width) * height * 4);
            texture->getBytes(rgba.data(), width * 4, MTLRegionMake2D(0, 0, width, height), 0);
            // The PNG writer is given red first, while these formats store blue first, so bytes 0
            // and 2 of each pixel trade places: 10, 20, 30, 255 becomes 30, 20, 10, 255.
            if (texture->pixelFormat() == MTLPixelFormatBGRA8Unorm ||
                texture->pixelFormat() == MTLPixelFormatBGRA8Unorm_sRGB)
                for (size_t i = 0; i < rgba.size(); i += 4)
                    std::swap(rgba[i], rgba[i + 2]);
            // Index 12 gives /frame-00012.png, 16 characters and a terminator; even a ten-digit
            // index fits.
            char name[32];
            std::snprintf(name, sizeof(name), "/frame-%05d.png", (*index)++);
            EAGLWritePNG((folder + name).c_str(), rgba.data(), int(width), int(height));
        });
}
