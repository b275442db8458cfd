#pragma once
// The engine's pixel formats, render-state numbers and primitive kinds as
// their OpenGL ES values.
//
//   FormatDescGLES desc = GetFormatDescGLES(kFormatR8G8B8A8_UNorm);
//   if (desc.internalFormat != 0)
//       glTexImage2D(GL_TEXTURE_2D, 0, desc.internalFormat, w, h, 0, desc.format, desc.type, pixels);
//   glDepthFunc(TranslateGLES::CompareFunction(kFuncLEqual));
//
// Uploads take the form of the device's level and driver (unsized forms at
// OpenGL ES 2.0, BGRA without swizzles, ...):
//
//   desc = GetFormatDescGLES(format, GetFormatConditionsGLES(api));
//   SetTextureSwizzleGLES(api, GL_TEXTURE_2D, desc.swizzle); // where the level has swizzles
//
// Any thread (SetTextureSwizzleGLES: the context's thread).
#include "Runtime/Graphics/GraphicsFormat.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct FormatDescGLES
{
    uint32_t internalFormat = 0; // 0: no OpenGL ES form
    uint32_t format = 0;
    uint32_t type = 0;
    uint32_t bytesPerPixel = 0; // 0 for compressed formats (sized by blocks)
    bool compressed = false;
    // The channel a shader reads for red, green, blue and alpha (0-3 those channels,
    // 4 zero, 5 one): alpha-only formats stored in red and the BGR orders read through it.
    uint8_t swizzle[4] = {0, 1, 2, 3};
    // Texels held alpha first (the legacy four-channel formats): uploads reorder them to RGBA.
    bool alphaFirst = false;
};

// The form on an OpenGL ES 3 driver with immutable storage and swizzles.
FormatDescGLES GetFormatDescGLES(GraphicsFormat format);

// What the level-dependent forms depend on.
struct FormatConditionsGLES
{
    bool es2 = false;               // OpenGL ES 2.0 level: unsized forms, the OES half-float type
    bool textureStorage = true;     // immutable storage, whose formats are sized
    bool srgb = true;               // sRGB textures
    bool swizzle = true;            // texture swizzles (else BGRA uploads as BGRA, alpha as GL_ALPHA)
    bool desktop = false;           // a desktop GL level
    bool depth24 = true;            // 24-bit depth
    bool depthNonlinear = false;    // GL_NV_depth_nonlinear
    bool packedDepthStencil = true; // depth and stencil in one format
};
class ApiGLES;
FormatConditionsGLES GetFormatConditionsGLES(const ApiGLES& api);
// The form under `conditions`; at OpenGL ES 2.0 without storage, uncompressed formats
// have their unsized internal format (the pixel format), as glTexImage2D there wants.
FormatDescGLES GetFormatDescGLES(GraphicsFormat format, const FormatConditionsGLES& conditions);
// The texels of an alpha-first form in RGBA order, written into `scratch`; other pixels as they are.
const void* ReorderAlphaFirstGLES(const void* pixels, size_t bytes, uint32_t bytesPerPixel, std::vector<uint8_t>& scratch);
// The four GL_TEXTURE_SWIZZLE_* of the texture bound on `target`.
void SetTextureSwizzleGLES(const ApiGLES& api, uint32_t target, const uint8_t swizzle[4]);
// The graphics format of a GL internal format (kFormatNone when it has no plain form here).
GraphicsFormat GetGraphicsFormatFromGL(uint32_t internalFormat);

// Out-of-range values give the neutral GL value (noted per function).
namespace TranslateGLES
{
uint32_t BlendFactor(uint8_t factor);       // GL_ONE
uint32_t BlendEquation(uint8_t op);         // GL_FUNC_ADD
uint32_t CompareFunction(uint8_t function); // GL_ALWAYS
uint32_t StencilOperation(uint8_t op);      // GL_KEEP
uint32_t Topology(int topology);            // GL_TRIANGLES
uint32_t TextureTarget(int dimension);      // GL_TEXTURE_2D (a TextureDimension)
uint32_t Swizzle(uint8_t swizzle);          // GL_ZERO (a FormatSwizzle)
// A TextureWrapMode: mirror once is mirrored repeat where the driver has no mirror-once mode.
uint32_t TextureWrap(int mode, bool hasMirrorOnce); // GL_REPEAT
} // namespace TranslateGLES
