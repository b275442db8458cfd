// The display's textures as engine surfaces and the blit of an off-screen frame
// onto the display's drawable.
#include "PlatformDependent/iPhonePlayer/System/OrreryShellCallbacks.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"

#include <algorithm>

namespace metal_display_surfaces_detail
{
// Fills the fields that colour and depth surfaces share. A missing texture, or one reporting 0
// samples, counts as 1 sample.
void Describe(RenderSurfaceBase& surface, MTLTexture* texture, int width, int height)
{
    surface.width = width;
    surface.height = height;
    surface.depth = 1;
    surface.samples = texture != nullptr ? int(std::max(texture->sampleCount(), 1u)) : 1;
    surface.dim = kTexDim2D;
    surface.backBuffer = 1;
    // A surface that already has an id keeps it when refilled, so the id stays a stable key for
    // it. New ids need only be unique, which a relaxed increment provides.
    if (surface.textureID.m_ID == 0)
        surface.textureID = TextureID(GfxDevice::ms_TextureIDGenerator.fetch_add(1, std::memory_order_relaxed));
}
} // namespace metal_display_surfaces_detail

using namespace metal_display_surfaces_detail;

namespace metal_display_surfaces_detail
{
// Overwrites the surface in place. Both drawable fields start as link, but BlitToBackbuffer later
// clears drawableSource alone, so drawableOwner still holds link after the drawable was taken.
void FillColor(ColorRenderSurfaceMetal& surface, MTLTexture* texture, MTLTexture* resolve, int width, int height,
               void* link)
{
    Describe(surface, texture, width, height);
    surface.texture = texture;
    surface.resolveTexture = resolve;
    surface.drawableOwner = surface.drawableSource = link;
    // The drawable replaces the resolve texture when there is one, else the colour texture.
    surface.placeholder = link == nullptr ? nullptr : resolve != nullptr ? resolve : texture;
}

void FillDepth(DepthRenderSurfaceMetal& surface, MTLTexture* depth, MTLTexture* stencil, int width, int height)
{
    Describe(surface, depth, width, height);
    surface.texture = depth;
    surface.stencilTexture = stencil;
    // Stencil decides first: a stencil texture gives the 24-bit stencil format, a depth texture
    // alone the 16-bit one, and neither gives none.
    surface.depthFormat = stencil != nullptr ? kDepthFormatMin24bits_Stencil
                          : depth != nullptr ? kDepthFormatMin16bits_NoStencil
                                             : kDepthFormatNone;
    // Resolved copies were made from the previous textures, so they are dropped with them.
    surface.resolvedDepthTexture.reset();
    surface.resolvedStencilTexture.reset();
}
} // namespace metal_display_surfaces_detail

// Wraps the given textures in a colour surface, or refills existing so that pointers to it stay
// valid. Returns null, with nothing changed, when existing is a depth surface.
RenderSurfaceBase* GfxDeviceMetal::CreateExternalColorSurface(RenderSurfaceBase* existing, MTLTexture* texture,
                                                              MTLTexture* resolve, int width, int height, void* link)
{
    if (existing != nullptr && !existing->colorSurface)
        return nullptr;
    // A pass open on the surface ends before its textures change under it.
    if (existing != nullptr && m_FBOActivated && m_FBO.color[0].object == existing)
        FinishCurrentRenderTarget(false);
    ColorRenderSurfaceMetal& surface =
        *static_cast<ColorRenderSurfaceMetal*>(existing != nullptr ? existing : AllocRenderSurface(true));
    FillColor(surface, texture, resolve, width, height, link);
    // The id table must follow the surface: without the removal, the id could still lead to the
    // texture of an earlier fill.
    if (texture != nullptr)
        m_Textures.AddCreatedTexture(surface.textureID, texture);
    else
        m_Textures.RemoveCreatedTexture(surface.textureID);
    if (resolve != nullptr)
        m_Textures.AddCreatedTextureResolved(surface.textureID, resolve);
    return &surface;
}

// Takes the same steps as the colour version, except that existing must be a depth surface and
// nothing is entered in m_Textures.
RenderSurfaceBase* GfxDeviceMetal::CreateExternalDepthSurface(RenderSurfaceBase* existing, MTLTexture* depth,
                                                              MTLTexture* stencil, int width, int height)
{
    if (existing != nullptr && existing->colorSurface)
        return nullptr;
    if (existing != nullptr && m_FBOActivated && m_FBO.depth.object == existing)
        FinishCurrentRenderTarget(false);
    DepthRenderSurfaceMetal& surface =
        *static_cast<DepthRenderSurfaceMetal*>(existing != nullptr ? existing : AllocRenderSurface(false));
    FillDepth(surface, depth, stencil, width, height);
    return &surface;
}

void GfxDeviceMetal::DestroyExternalSurface(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    // The platform teardown works on the surface, so it has to come before the surface itself is
    // released.
    DestroyRenderSurfacePlatform(surface);
    DeallocRenderSurface(surface);
}

// Without a device the surface is a plain heap object. Destroy it through
// DestroyMetalExternalSurface with a null device as well, since a device releases its surfaces
// through DeallocRenderSurface.
RenderSurfaceBase* CreateMetalExternalColorSurface(GfxDeviceMetal* device, RenderSurfaceBase* existing,
                                                   MTLTexture* texture, MTLTexture* resolve, int width, int height,
                                                   void* link)
{
    if (device != nullptr)
        return device->CreateExternalColorSurface(existing, texture, resolve, width, height, link);
    if (existing != nullptr && !existing->colorSurface)
        return nullptr;
    ColorRenderSurfaceMetal* surface =
        existing != nullptr ? static_cast<ColorRenderSurfaceMetal*>(existing) : new ColorRenderSurfaceMetal();
    // Set by hand because AllocRenderSurface is not used on this path. The kind tests and
    // DestroyMetalExternalSurface pick the type by this flag.
    surface->colorSurface = 1;
    FillColor(*surface, texture, resolve, width, height, link);
    return surface;
}

RenderSurfaceBase* CreateMetalExternalDepthSurface(GfxDeviceMetal* device, RenderSurfaceBase* existing,
                                                   MTLTexture* depth, MTLTexture* stencil, int width, int height)
{
    if (device != nullptr)
        return device->CreateExternalDepthSurface(existing, depth, stencil, width, height);
    if (existing != nullptr && existing->colorSurface)
        return nullptr;
    DepthRenderSurfaceMetal* surface =
        existing != nullptr ? static_cast<DepthRenderSurfaceMetal*>(existing) : new DepthRenderSurfaceMetal();
    surface->colorSurface = 0;
    FillDepth(*surface, depth, stencil, width, height);
    return surface;
}

// Gives a surface that has a size but no textures. Returns null when existing is of the other
// kind.
RenderSurfaceBase* CreateMetalDummySurface(GfxDeviceMetal* device, RenderSurfaceBase* existing, bool color, int width,
                                           int height)
{
    if (existing != nullptr && (existing->colorSurface != 0) != color)
        return nullptr;
    RenderSurfaceBase* surface =
        existing != nullptr ? existing
        : color             ? CreateMetalExternalColorSurface(device, nullptr, nullptr, nullptr, width, height, nullptr)
                            : CreateMetalExternalDepthSurface(device, nullptr, nullptr, nullptr, width, height);
    // For a new surface this repeats the fill done by the create call, with the same values. For
    // an existing one it is the step that drops its textures.
    if (color)
        FillColor(*static_cast<ColorRenderSurfaceMetal*>(surface), nullptr, nullptr, width, height, nullptr);
    else
        FillDepth(*static_cast<DepthRenderSurfaceMetal*>(surface), nullptr, nullptr, width, height);
    // Marked as never made, so passes attach nothing for it.
    surface->flags = SurfaceCreateFlags(surface->flags | kSurfaceCreateNotCreated);
    return surface;
}

// Pass the same device, or null, that the surface was made with. With neither device nor surface
// the last branch deletes null, which does nothing.
void DestroyMetalExternalSurface(GfxDeviceMetal* device, RenderSurfaceBase* surface)
{
    if (device != nullptr)
        device->DestroyExternalSurface(surface);
    else if (surface != nullptr && surface->colorSurface)
        delete static_cast<ColorRenderSurfaceMetal*>(surface);
    else
        delete static_cast<DepthRenderSurfaceMetal*>(surface);
}

bool GfxDeviceMetal::BlitToBackbuffer(RenderSurfaceBase* source, RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    (void)depth; // the quad writes colour only
    if (source == nullptr || color == nullptr || !source->colorSurface || !color->colorSurface)
        return false;
    const ColorRenderSurfaceMetal& from = *static_cast<const ColorRenderSurfaceMetal*>(source);
    // A multisampled frame is read through its resolve texture, and a source without one is read
    // directly.
    MTLTexture* sourceTexture = from.resolveTexture ? from.resolveTexture.get() : from.texture.get();
    ColorRenderSurfaceMetal& to = *static_cast<ColorRenderSurfaceMetal*>(color);
    MTLTexture* destination = to.texture.get();
    if (to.drawableSource != nullptr)
    {
        // The drawable is acquired as late as this; without one the frame shows nothing new.
        const OrreryShellCallbacks& shell = *OrreryGetShellCallbacks();
        // The shell callback is optional. Without it, or when it returns null, destination is null
        // and the function returns false below.
        destination = shell.AcquireDrawableMTL != nullptr
                          ? static_cast<MTLTexture*>(shell.AcquireDrawableMTL(to.drawableSource))
                          : nullptr;
        // Cleared even when no drawable came, so a link is asked once. Later blits go to the
        // stored texture until FillColor sets a link again.
        to.drawableSource = nullptr;
        if (destination != nullptr)
            to.texture = destination;
    }
    // Tested before the current pass is ended, so a blit that cannot happen leaves that pass open.
    if (sourceTexture == nullptr || destination == nullptr)
        return false;
    // The frame's passes end first, so the multisample resolve is stored before it is sampled.
    FinishCurrentRenderTarget(false);
    BlitFramebufferAtSliceAndLevel(sourceTexture, 0, 0, destination, 0, 0, false);
    return true;
}
