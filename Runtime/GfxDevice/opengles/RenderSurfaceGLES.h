#pragma once
// Render surfaces of the OpenGL ES device and the framebuffers that draw into
// them. A surface is backed by a texture (found through the texture id map),
// by a renderbuffer, or by nothing (a dummy, which draws nowhere). The shell
// hands its own framebuffers in with RegisterFramebuffer; other pairs get a
// framebuffer made on first use, per context, since framebuffers are not
// shared between contexts.
//
//   RenderSurfaceDescGLES desc = {w, h, 1, samples, 1};
//   RenderSurfaceBase* color = gles::CreateUpdateRenderSurface(device, existing, true, kTexDim2D,
//                                                              id, 0, renderbuffer, GL_RGBA8, 0, desc);
//   device.RegisterFramebuffer(color, depth, framebufferName);
//   device.SetBackBuffer(color, depth);       // the surfaces the frame draws into
//
// Used by the thread that owns the GL context.
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/GraphicsFormat.h"

#include <cstdint>

class GfxDeviceGLES;

// Created as a multisampled texture (GL_TEXTURE_2D_MULTISAMPLE), sampled with its samples.
constexpr SurfaceCreateFlags kSurfaceMultisampledTexture = 0x4000;

struct RenderSurfaceGLES : RenderSurfaceBase
{
    uint32_t buffer;         // renderbuffer name, 0 when the surface is a texture or a dummy
    uint32_t internalFormat; // GL internal format of the storage
    uint8_t ownsStorage;     // made by the device (render textures), not handed in by the shell
    // Its samples are resolved by the driver (multisampled render-to-texture): a texture attached
    // with its sample count, or a renderbuffer of implicitly resolved storage. Read and sampled as
    // it is, never resolved by a blit.
    uint8_t implicitResolve;
    // Surfaces sharing the storage (one and its aliases); the last one destroyed deletes it.
    // Null for surfaces whose storage the shell owns.
    int32_t* sharedCount;
};

// Width, height, a depth count, samples and a flag, as the shell passes them.
struct RenderSurfaceDescGLES
{
    int32_t width;
    int32_t height;
    int32_t depth;
    int32_t samples;
    int32_t flags;
};

// A texture the device knows by a texture id: the map's native value points at one.
struct TextureGLES
{
    uint32_t target = 0; // GL_TEXTURE_2D, ...
    uint32_t texture = 0;
    int mipCount = 1;
    // What the device allocated or uploaded; internal format 0 when the texture came
    // from elsewhere (a surface's or a plug-in's), so GL is asked.
    GraphicsFormat format = kFormatR8G8B8A8_UNorm;
    int width = 1, height = 1, depth = 1; // depth: layers of arrays, 6 for cubes
    uint32_t internalFormat = 0;
    // Storage from glTexStorage*: its size, format and levels can never change.
    bool immutable = false;
    // A linear-format view of an sRGB texture, for binding it as an image; made on
    // first need, deleted with the texture (0: none).
    uint32_t view = 0;
    // A name the device made for sampling settings before any storage: nobody else
    // holds it, so a texture put in its place deletes it.
    bool placeholder = false;
};

namespace gles
{
// The texture id of `surface`, or a new one when it has none (or is null).
TextureID TextureIDFromSurface(GfxDeviceGLES& device, const RenderSurfaceBase* surface, uint32_t glTexture);
// Fills `existing` (or a new surface) with the description and the backing. A
// texture name is recorded under the texture id. Null on a bad description
// (non-positive size or samples), with an error logged.
RenderSurfaceBase* CreateUpdateRenderSurface(GfxDeviceGLES& device, RenderSurfaceBase* existing, bool color,
                                             TextureDimension dim, TextureID textureID, uint32_t glTexture,
                                             uint32_t renderbuffer, uint32_t internalFormat, SurfaceCreateFlags flags,
                                             const RenderSurfaceDescGLES& desc);
// What a new dummy surface holds: no texture, no storage, flag 0x40.
void InitDummySurface(RenderSurfaceBase* surface, bool color, const RenderSurfaceDescGLES& desc);
RenderSurfaceBase* CreateDummySurface(GfxDeviceGLES& device, bool color, const RenderSurfaceDescGLES& desc);
// Deletes the GL texture behind a texture id and forgets the id.
void DeleteTexture(TextureID textureID);
// The GL texture of a texture id, 0 when none.
uint32_t GLTextureOf(TextureID textureID);
} // namespace gles
