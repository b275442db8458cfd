#pragma once
// The engine's pixel formats, render-state numbers and primitive kinds as
// their OpenGL ES values.
//
//   FormatDescGLES desc = GetFormatDescGLES(kFormatR8G8B8A8_UNorm);
//   if (desc.internalFormat != 0)
//       glTexImage2D(GL_TEXTURE_2D, 0, desc.internalFormat, w, h, 0, desc.format, desc.type, pixels);
//   glDepthFunc(TranslateGLES::CompareFunction(kFuncLEqual));
//
// Any thread.
#include "Runtime/Graphics/GraphicsFormat.h"

#include <cstdint>

struct FormatDescGLES
{
    uint32_t internalFormat = 0; // 0: no OpenGL ES form
    uint32_t format = 0;
    uint32_t type = 0;
    uint32_t bytesPerPixel = 0; // 0 for compressed formats (sized by blocks)
    bool compressed = false;
};

FormatDescGLES GetFormatDescGLES(GraphicsFormat format);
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
} // namespace TranslateGLES
