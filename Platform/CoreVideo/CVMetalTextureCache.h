#pragma once
// Stand-in for CoreVideo's Metal texture cache: wraps a BGRA pixel buffer as a
// texture of the Metal stand-in. The platform shares the buffer's memory with
// the texture; here the bytes are copied into a shared-storage texture when it
// is made, and locking the buffer copies the texture back (so a buffer used as
// a render target reads what was drawn into it).
//
//   CVMetalTextureCacheRef cache = nullptr;
//   CVMetalTextureCacheCreate(nullptr, nullptr, device, nullptr, &cache);         // 0 on success
//   CVMetalTextureRef texture = nullptr;
//   CVMetalTextureCacheCreateTextureFromImage(nullptr, cache, buffer, nullptr, MTLPixelFormatBGRA8Unorm,
//                                             width, height, 0, &texture);
//   MTLTexture* mtl = CVMetalTextureGetTexture(texture);   // alive while the texture is
//   CVMetalTextureRelease(texture);  CVMetalTextureCacheFlush(cache, 0);  CVMetalTextureCacheRelease(cache);
//
// Any thread; one cache is used by one thread at a time.
#include "Platform/CoreVideo/CoreVideo.h"
#include "Platform/Metal/Metal.h"

#include <cstddef>

struct CVMetalTextureCache;
struct CVMetalTexture;
typedef CVMetalTextureCache* CVMetalTextureCacheRef;
typedef CVMetalTexture* CVMetalTextureRef;

int CVMetalTextureCacheCreate(void* allocator, const void* cacheAttributes, MTLDevice* device,
                              const void* textureAttributes, CVMetalTextureCacheRef* cacheOut);
int CVMetalTextureCacheCreateTextureFromImage(void* allocator, CVMetalTextureCacheRef cache,
                                              const CVPixelBufferRef& image, const void* textureAttributes,
                                              MTLPixelFormat pixelFormat, size_t width, size_t height,
                                              size_t planeIndex, CVMetalTextureRef* textureOut);
MTLTexture* CVMetalTextureGetTexture(CVMetalTextureRef texture);
void CVMetalTextureRelease(CVMetalTextureRef texture);
void CVMetalTextureCacheFlush(CVMetalTextureCacheRef cache, uint64_t options);
void CVMetalTextureCacheRelease(CVMetalTextureCacheRef cache);
