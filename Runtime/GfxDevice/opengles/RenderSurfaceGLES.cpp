/*
 * Fills in the device's render surface records from sizes, sample counts and GL names handed in by
 * the caller; no GL function is called here directly. A surface backed by a texture is also
 * entered in the device's texture records, so the same GL texture can be reached through its
 * texture id. Refilling a surface first drops what the device kept for its old storage, then
 * overwrites the fields. Dummies take a separate path that gives them a size but no backing.
 */
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/TranslateGLES.h"
#include "Runtime/GfxDevice/utilities/TextureIdMap.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/GraphicsCaps.h"

#include <algorithm>
#include <cstring>

namespace gles
{
// A new id has no texture behind it yet. The GL name is not used here; it is recorded under the id
// when CreateUpdateRenderSurface receives both.
TextureID TextureIDFromSurface(GfxDeviceGLES& device, const RenderSurfaceBase* surface, uint32_t glTexture)
{
    if (surface != nullptr && surface->textureID.m_ID != 0)
        return surface->textureID;
    (void)glTexture;
    return device.CreateTextureID();
}

// An existing surface is refilled in place, so pointers to it stay valid. The size check comes
// before any change: when null is returned, `existing` still holds its old contents.
RenderSurfaceBase* CreateUpdateRenderSurface(GfxDeviceGLES& device, RenderSurfaceBase* existing, bool color,
                                             TextureDimension dim, TextureID textureID, uint32_t glTexture,
                                             uint32_t renderbuffer, uint32_t internalFormat, SurfaceCreateFlags flags,
                                             const RenderSurfaceDescGLES& desc)
{
    if (desc.width < 1 || desc.height < 1 || desc.samples < 0)
    {
        ErrorStringMsg("OpenGL ES: render surface of %dx%d with %d samples refused", desc.width, desc.height,
                       desc.samples);
        return nullptr;
    }
    RenderSurfaceBase* surface = existing != nullptr ? existing : device.AllocRenderSurface(color);
    // The framebuffers made for the old storage no longer match it.
    device.ForgetFramebuffersOf(surface);
    RenderSurfaceGLES* gl = static_cast<RenderSurfaceGLES*>(surface);
    // A surface that is no longer a texture drops its id (the texture is its owner's).
    if (glTexture == 0 && gl->textureID.m_ID != 0)
        device.DeleteTextureID(gl->textureID, false);
    // Has to follow the deletion above, which needs the old id.
    gl->textureID = glTexture != 0 ? textureID : TextureID();
    gl->width = desc.width;
    gl->height = desc.height;
    gl->depth = desc.depth > 0 ? desc.depth : 1;
    // No more samples than the device draws with (before its capabilities are known, as given).
    const int maxSamples = GetGraphicsCaps().gles.m_MaxSamples;
    // With a limit of 4, a request for 8 samples gives 4. A request for 0 passes the check above
    // and gives 1.
    gl->samples = std::max(maxSamples > 0 ? std::min(desc.samples, maxSamples) : desc.samples, 1);
    gl->flags = flags;
    gl->dim = dim;
    gl->colorSurface = color ? 1 : 0;
    // The flag in the description only marks a back buffer; the creation flags are the separate
    // `flags` argument.
    gl->backBuffer = uint8_t(desc.flags != 0 ? 1 : 0);
    gl->buffer = renderbuffer;
    gl->ownsStorage = 0;
    gl->internalFormat = internalFormat;
    // A plain texture with samples can only be drawn into multisampled by the driver's resolve.
    gl->implicitResolve = uint8_t(glTexture != 0 && gl->samples > 1 && GetGraphicsCaps().m_HasMultiSampleAutoResolve &&
                                  !(flags & kSurfaceMultisampledTexture));
    if (glTexture != 0)
    {
        TextureGLES* record = device.SetTexture(textureID, 0x0DE1 /* GL_TEXTURE_2D */, glTexture);
        const GraphicsFormat format = GetGraphicsFormatFromGL(internalFormat);
        // A GL format with no matching GraphicsFormat is recorded as RGBA8, while internalFormat
        // below keeps the one passed in.
        record->format = format != kFormatNone ? format : kFormatR8G8B8A8_UNorm;
        record->width = desc.width;
        record->height = desc.height;
        record->depth = 1;
        record->mipCount = 1;
        record->internalFormat = internalFormat;
    }
    return surface;
}

void InitDummySurface(RenderSurfaceBase* surface, bool color, const RenderSurfaceDescGLES& desc)
{
    // Clears the whole RenderSurfaceGLES and not just its base, so `surface` must point at an
    // object of that size. This also zeroes the texture id, the renderbuffer name and the shared
    // count, and must come before the fields below are set.
    std::memset(static_cast<void*>(surface), 0, sizeof(RenderSurfaceGLES));
    surface->width = desc.width;
    surface->height = desc.height;
    surface->depth = 1;
    surface->samples = 1;
    surface->flags = SurfaceCreateFlags(kSurfaceCreateNotCreated);
    surface->dim = kTexDim2D;
    surface->colorSurface = color ? 1 : 0;
    surface->backBuffer = uint8_t(desc.flags != 0 ? 1 : 0);
}

// Unlike CreateUpdateRenderSurface, this refuses no size and records no texture.
RenderSurfaceBase* CreateDummySurface(GfxDeviceGLES& device, bool color, const RenderSurfaceDescGLES& desc)
{
    RenderSurfaceBase* surface = device.AllocRenderSurface(color);
    InitDummySurface(surface, color, desc);
    return surface;
}
} // namespace gles
