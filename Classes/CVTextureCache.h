#pragma once
// The shell's CoreVideo texture cache for the selected rendering API: wraps a
// BGRA pixel buffer as a texture, and makes CPU-readable render targets
// (a pixel buffer wrapped as a texture that reads back when locked).
//
//   void* cache = CreateCVTextureCache();               // null, logged, on failure
//   CVPixelBufferRef buffer;
//   void* texture = CreateReadableRTFromCVTextureCache(cache, 256, 128, &buffer);
//   GLuint name = GetGLTextureFromCVTextureCache(texture);
//   ReleaseCVTexture(texture); FlushCVTextureCache(cache); ReleaseCVTextureCache(cache);
//
// Caches and textures are opaque: their kind follows `OrrerySelectedRenderingAPI`
// (a Metal cache is made on `OrreryGetMetalDevice`), so the API must not change
// while they live. OpenGL ES calls need the main screen's context current.
// Main thread only.
#include "Platform/CoreVideo/CoreVideo.h"

#include <cstdint>

void* CreateCVTextureCache();
void FlushCVTextureCache(void* cache);
void* CreateTextureFromCVTextureCache(void* cache, const CVPixelBufferRef& image, unsigned width, unsigned height);
unsigned GetGLTextureFromCVTextureCache(void* texture);
void* GetMetalTextureFromCVTextureCache(void* texture);
// Either API's texture as a pointer-sized handle (the GL name widened).
uintptr_t GetTextureFromCVTextureCache(void* texture);
CVPixelBufferRef CreatePixelBufferForCVTextureCache(unsigned width, unsigned height);
void* CreateReadableRTFromCVTextureCache(void* cache, unsigned width, unsigned height, CVPixelBufferRef* pixelBuffer);
// The platform releases these as CoreFoundation objects; here they say what they hold.
void ReleaseCVTexture(void* texture);
void ReleaseCVTextureCache(void* cache);
