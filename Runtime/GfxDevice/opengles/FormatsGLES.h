#pragma once
// The engine's pixel formats as OpenGL ES texture formats.
//
//   FormatDescGLES desc = GetFormatDescGLES(kFormatR8G8B8A8_UNorm);
//   if (desc.internalFormat != 0)
//       glTexImage2D(GL_TEXTURE_2D, 0, desc.internalFormat, w, h, 0, desc.format, desc.type, pixels);
//
// Any thread.
#include "Runtime/Graphics/GraphicsFormat.h"

#include <cstdint>

struct FormatDescGLES
{
    uint32_t internalFormat = 0; // 0: no OpenGL ES form
    uint32_t format = 0;
    uint32_t type = 0;
    uint32_t bytesPerPixel = 0;
};

FormatDescGLES GetFormatDescGLES(GraphicsFormat format);
