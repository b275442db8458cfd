#pragma once
// The Metal back end's format and enumeration tables: engine texture,
// render-texture and depth formats to pixel formats and back, and the
// comparison, stencil and topology numbers.
//
//   TextureFormat convertTo;
//   MTLPixelFormat format = metal::PixelFormat(TextureFormat(3), false, &convertTo); // RGBA8Unorm, convert to 4
//
// Pure functions: any thread.
#include "Platform/Metal/Metal.h"
#include "Runtime/Graphics/GraphicsFormat.h"

namespace metal
{
// The sampled format of a texture format; `convertTo` receives the format the data must have.
MTLPixelFormat PixelFormat(TextureFormat format, bool sRGB, TextureFormat* convertTo);
// The render-texture tables (0 = not renderable).
MTLPixelFormat RTPixelFormat(RenderTextureFormat format, bool sRGB);
MTLPixelFormat DepthPixelFormat(DepthBufferFormat format);
MTLPixelFormat StencilPixelFormat(DepthBufferFormat format);
TextureFormat OrreryTextureFormat(MTLPixelFormat format);
uint32_t TextureFormatBlockSize(MTLPixelFormat format);
bool IsColorRenderable(MTLPixelFormat format);
bool SupportsBlending(MTLPixelFormat format);
bool IsPVRTCFormat(MTLPixelFormat format);

// Engine comparison function (0 disabled .. 8 always) to Metal's; depth compares are mirrored (reversed depth).
MTLCompareFunction CompareFunction(int engineFunction);
MTLCompareFunction DepthCompareFunction(int engineFunction);
// Engine stencil operation (0 keep, 1 zero, 2 replace, 3 incr-sat, 4 decr-sat, 5 invert, 6 incr-wrap, 7 decr-wrap).
uint32_t StencilOperation(int engineOperation);
MTLPrimitiveType Topology(int enginePrimitive);
} // namespace metal
