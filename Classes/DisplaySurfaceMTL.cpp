#include "Classes/DisplaySurfaceMTL.h"

#include "Classes/CVTextureCache.h"
#include "Classes/OrreryAppController.h"
#include "Platform/CoreVideo/CVMetalTextureCache.h"
#include "Platform/OpenGLES/EAGLContext.h"
#include "PlatformDependent/iPhonePlayer/OrreryInterface.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace display_surface_mtl_detail
{
MTLRef<MTLTexture> MakeTexture(MTLDevice& device, MTLPixelFormat format, uint32_t width, uint32_t height, int samples,
                               uint32_t storageMode)
{
    MTLTextureDescriptor desc = MTLTextureDescriptor::texture2DDescriptor(format, width, height, false);
    desc.textureType = samples > 1 ? MTLTextureType2DMultisample : MTLTextureType2D;
    desc.sampleCount = uint32_t(samples > 1 ? samples : 1);
    desc.usage = 4 | 1; // render target, shader read
    desc.storageMode = storageMode;
    return MTLRef<MTLTexture>::Adopt(device.newTextureWithDescriptor(desc));
}
} // namespace display_surface_mtl_detail

int ChooseMetalSampleCount(const MTLDevice& device, int requested)
{
    for (int samples = requested; samples > 1; --samples)
        if (device.supportsTextureSampleCount(uint32_t(samples)))
            return samples;
    return 1;
}

void InitRenderingMTL(OrreryDisplaySurfaceMTL& surface, MTLDevice* device, bool separateDrawableQueue)
{
    surface.api = apiMetal;
    surface.device = device;
    if (device == nullptr)
        return;
    surface.commandQueue = MTLRef<MTLCommandQueue>::Adopt(device->newCommandQueue());
    surface.drawableCommandQueue =
        separateDrawableQueue ? MTLRef<MTLCommandQueue>::Adopt(device->newCommandQueue()) : surface.commandQueue;
}

void CreateSystemRenderingSurfaceMTL(OrreryDisplaySurfaceMTL& surface)
{
    if (surface.layer == nullptr)
        return;
    surface.layer->setDevice(surface.device.get());
    surface.layer->setPixelFormat(surface.colorFormat);
    surface.layer->setFramebufferOnly(surface.framebufferOnly);
    surface.layer->setDrawableSize(surface.systemW, surface.systemH);
}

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
    delete static_cast<CVPixelBufferRef*>(surface.cvPixelBuffer);
    CVMetalTextureCacheRelease(static_cast<CVMetalTextureCacheRef>(surface.cvTextureCache));
    surface.cvTextureCacheTexture = surface.cvPixelBuffer = surface.cvTextureCache = nullptr;
}

bool CreateRenderingSurfaceMTL(OrreryDisplaySurfaceMTL& surface)
{
    using namespace display_surface_mtl_detail;
    DestroyRenderingSurfaceMTL(surface);
    surface.depthRB.reset();
    surface.stencilRB.reset();
    if (!surface.device || surface.targetW == 0 || surface.targetH == 0)
        return false;
    MTLDevice& device = *surface.device.get();
    surface.msaaSamples = ChooseMetalSampleCount(device, surface.msaaSamples);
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
            if (buffer != nullptr)
                surface.cvPixelBuffer = new CVPixelBufferRef(std::move(buffer));
            if (surface.cvTextureCacheTexture != nullptr)
                surface.targetColorRT =
                    static_cast<MTLTexture*>(GetMetalTextureFromCVTextureCache(surface.cvTextureCacheTexture));
        }
        if (!surface.targetColorRT)
            surface.targetColorRT = MakeTexture(device, surface.colorFormat, surface.targetW, surface.targetH, 1, 0);
        surface.targetColorRT->setLabel("targetColorRT");
    }
    if (surface.msaaSamples > 1)
    {
        surface.targetAAColorRT =
            MakeTexture(device, surface.colorFormat, surface.targetW, surface.targetH, surface.msaaSamples, 2);
        // The samples resolve into a single-sample target, which the present blits onto the drawable.
        if (!surface.targetColorRT)
            surface.targetColorRT = MakeTexture(device, surface.colorFormat, surface.targetW, surface.targetH, 1, 0);
    }
    if (!surface.disableDepthAndStencil)
    {
        surface.depthRB =
            MakeTexture(device, surface.depthFormat, surface.targetW, surface.targetH, surface.msaaSamples, 2);
        surface.stencilRB = surface.depthRB; // one combined depth-stencil texture
    }
    return true;
}

MTLTexture* AcquireDrawableMTL(OrreryDisplaySurfaceMTL* surface)
{
    if (surface == nullptr || surface->layer == nullptr)
        return nullptr;
    if (!surface->drawable)
        surface->drawable = surface->layer->nextDrawable();
    return surface->drawable ? surface->drawable->texture() : nullptr;
}

void PresentMTL(OrreryDisplaySurfaceMTL& surface)
{
    if (surface.drawable)
        surface.drawable->present();
    surface.drawable.reset();
}

namespace display_surface_mtl_detail
{
OrreryRenderSurfaceDesc TargetDesc(const OrreryDisplaySurfaceMTL& surface)
{
    return {int32_t(surface.targetW), int32_t(surface.targetH), 1, std::max(surface.msaaSamples, 1), 1};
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
    // The engine draws into the multisample target (resolved into the off-screen one), else
    // into the off-screen target, else straight into the drawable, fetched at the first draw.
    if (surface.targetAAColorRT)
        surface.engineColorBuffer = static_cast<RenderSurfaceBase*>(OrreryCreateExternalColorSurfaceMTL(
            surface.engineColorBuffer, surface.targetAAColorRT.get(), surface.targetColorRT.get(), &target, nullptr));
    else if (surface.targetColorRT)
        surface.engineColorBuffer = static_cast<RenderSurfaceBase*>(OrreryCreateExternalColorSurfaceMTL(
            surface.engineColorBuffer, surface.targetColorRT.get(), nullptr, &target, nullptr));
    else
        surface.engineColorBuffer = static_cast<RenderSurfaceBase*>(
            OrreryCreateExternalColorSurfaceMTL(surface.engineColorBuffer, nullptr, nullptr, &target, &surface));
    if (surface.depthRB)
    {
        // A combined depth-stencil texture is the depth attachment only.
        MTLTexture* stencil = surface.stencilRB.get() != surface.depthRB.get() ? surface.stencilRB.get() : nullptr;
        surface.engineDepthBuffer = static_cast<RenderSurfaceBase*>(
            OrreryCreateExternalDepthSurfaceMTL(surface.engineDepthBuffer, surface.depthRB.get(), stencil, &target));
    }
    else
    {
        OrreryDestroyExternalSurfaceMTL(surface.engineDepthBuffer);
        surface.engineDepthBuffer = nullptr;
    }
    surface.systemColorBuffer = static_cast<RenderSurfaceBase*>(
        OrreryCreateExternalColorSurfaceMTL(surface.systemColorBuffer, nullptr, nullptr, &system, &surface));
}

void DestroyOrreryRenderBuffersMTL(OrreryDisplaySurfaceMTL& surface)
{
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
    surface.drawable.reset();
    // The back buffer takes the next drawable when the frame first needs it.
    if (surface.systemColorBuffer != nullptr)
    {
        const OrreryRenderSurfaceDesc system = SystemDesc(surface);
        OrreryCreateExternalColorSurfaceMTL(surface.systemColorBuffer, nullptr, nullptr, &system, &surface);
    }
}

void PreparePresentMTL(OrreryDisplaySurfaceMTL& surface)
{
    // A frame drawn off-screen reaches the drawable through the blit quad.
    if (surface.targetColorRT && surface.engineColorBuffer != nullptr && surface.systemColorBuffer != nullptr)
        OrreryBlitToBackbuffer(surface.engineColorBuffer, surface.systemColorBuffer, surface.systemDepthBuffer);
}

void EndFrameRenderingMTL(OrreryDisplaySurfaceMTL& surface)
{
    surface.drawable.reset();
}

void SetMetalFrameFolder(OrreryDisplaySurfaceMTL& surface, const std::string& folder)
{
    if (surface.layer == nullptr || folder.empty())
        return;
    auto index = std::make_shared<int>(0);
    surface.layer->setPresentObserver(
        [folder, index](MTLTexture* texture)
        {
            if (texture == nullptr)
                return;
            const uint32_t width = texture->width(), height = texture->height();
            std::vector<uint8_t> rgba(size_t(width) * height * 4);
            texture->getBytes(rgba.data(), width * 4, MTLRegionMake2D(0, 0, width, height), 0);
            if (texture->pixelFormat() == MTLPixelFormatBGRA8Unorm ||
                texture->pixelFormat() == MTLPixelFormatBGRA8Unorm_sRGB)
                for (size_t i = 0; i < rgba.size(); i += 4)
                    std::swap(rgba[i], rgba[i + 2]);
            char name[32];
            std::snprintf(name, sizeof(name), "/frame-%05d.png", (*index)++);
            EAGLWritePNG((folder + name).c_str(), rgba.data(), int(width), int(height));
        });
}
