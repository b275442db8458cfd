#pragma once
// A textured quad that copies a texture into the bound framebuffer with a small
// GLSL program: unlike a framebuffer blit it can force alpha to 1, convert linear
// colours to sRGB and needs no blit support from the driver.
//
//   gles::BlitFramebufferDrawQuad quad;
//   gles::InitializeBlitFramebuffer(quad, device, 0, kBlitLinearToSRGB);  // once; alpha 1, sRGB out
//   gles::BlitFramebuffer(quad, device, textureID);                // over the whole viewport
//   gles::UninitializeBlitFramebuffer(quad, device);                // before the context goes
//
// Everything goes through the current OpenGL ES device, whose state caches stay
// right. On the thread that owns the GL context.
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>

class GfxDeviceGLES;
struct DeviceBlendState;
struct DeviceDepthState;
struct DeviceStencilState;
struct DeviceRasterState;

enum BlitColorSpaceConversion : int
{
    kBlitNoConversion = 0,
    kBlitLinearToSRGB = 1
};

namespace gles
{
struct BlitFramebufferDrawQuad
{
    uint32_t program = 0;
    uint32_t vertexBuffer = 0;
    uint32_t indexBuffer = 0;
    uint32_t vertexArray = 0; // where the driver has vertex arrays
    int texLocation = -1;
    int uvOffsetAndScaleLocation = -1;
    const DeviceBlendState* blendState = nullptr;
    const DeviceDepthState* depthState = nullptr;
    const DeviceStencilState* stencilState = nullptr;
    const DeviceRasterState* rasterState = nullptr;
};

// alphaMode 0 writes alpha 1, 1 keeps the texture's. Builds the quad once (a
// later call with other modes changes nothing); true when it has a program.
bool InitializeBlitFramebuffer(BlitFramebufferDrawQuad& quad, GfxDeviceGLES& device, int alphaMode,
                               BlitColorSpaceConversion conversion);
void UninitializeBlitFramebuffer(BlitFramebufferDrawQuad& quad, GfxDeviceGLES& device);
// The whole texture over the whole viewport of the device's current target.
void BlitFramebuffer(BlitFramebufferDrawQuad& quad, GfxDeviceGLES& device, TextureID texture);
// The source rectangle of a srcWidth × srcHeight texture into the destination
// rectangle of the framebuffer the caller has bound for drawing (the device's target
// is not brought up to date); viewport and scissor are restored afterwards. Rectangles of one size
// are copied texel for texel (point sampled), others are filtered.
void BlitFramebuffer(BlitFramebufferDrawQuad& quad, GfxDeviceGLES& device, int srcWidth, int srcHeight,
                     TextureID texture, int srcX, int srcY, int srcW, int srcH, int dstX, int dstY, int dstW, int dstH);
} // namespace gles
