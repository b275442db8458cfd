/*
 * Wraps CoreVideo pixel buffers as textures for OpenGL ES or Metal behind untyped pointers. A
 * handle does not record its API: the functions that take one ask MetalSelected again and cast to
 * match, so it must be used under the API that made it. A cache comes first, a texture is then
 * made from the cache and an image, and the getters turn that texture into the GL name or Metal
 * object to draw with. Creation reports failure as null, which the getters, the flush and the
 * releases accept.
 */
#include "Classes/CVTextureCache.h"

#include "Classes/DisplayManager.h"
#include "Classes/OrreryAppController.h"
#include "Platform/CoreVideo/CVMetalTextureCache.h"
#include "Platform/Foundation/NSAssertionHandler.h"

#include <GLES3/gl3.h>

#include <cstdio>

namespace
{
constexpr unsigned kGLBGRA = 0x80E1; // GL_BGRA_EXT

bool MetalSelected()
{
    return OrrerySelectedRenderingAPI() == apiMetal;
}
} // namespace

void* CreateCVTextureCache()
{
    int err;
    // One untyped pointer receives either API's reference, so each call below casts its address to
    // the reference type it writes.
    void* cache = nullptr;
    if (MetalSelected())
        err = CVMetalTextureCacheCreate(nullptr, nullptr, static_cast<MTLDevice*>(OrreryGetMetalDevice()), nullptr,
                                        reinterpret_cast<CVMetalTextureCacheRef*>(&cache));
    else
        err =
            CVOpenGLESTextureCacheCreate(nullptr, nullptr, static_cast<EAGLContext*>(OrreryGetMainScreenContextGLES()),
                                         nullptr, reinterpret_cast<CVOpenGLESTextureCacheRef*>(&cache));
    if (err != kCVReturnSuccess)
    {
        std::printf("Error at CVOpenGLESTextureCacheCreate: %d\n", err);
        return nullptr;
    }
    return cache;
}

void FlushCVTextureCache(void* cache)
{
    if (cache == nullptr)
        return;
    if (MetalSelected())
        CVMetalTextureCacheFlush(static_cast<CVMetalTextureCacheRef>(cache), 0);
    else
        CVOpenGLESTextureCacheFlush(static_cast<CVOpenGLESTextureCacheRef>(cache), 0);
}

void* CreateTextureFromCVTextureCache(void* cache, const CVPixelBufferRef& image, unsigned width, unsigned height)
{
    int err;
    void* texture = nullptr;
    // Both branches describe the same pixels, four 8-bit channels in BGRA order. Metal says it
    // with one pixel format, OpenGL ES with internal format GL_RGBA and source format GL_BGRA_EXT.
    // The 0 after the size or type is the plane index, the only plane of a packed image.
    if (MetalSelected())
        err = CVMetalTextureCacheCreateTextureFromImage(nullptr, static_cast<CVMetalTextureCacheRef>(cache), image,
                                                        nullptr, MTLPixelFormatBGRA8Unorm, width, height, 0,
                                                        reinterpret_cast<CVMetalTextureRef*>(&texture));
    else
        err = CVOpenGLESTextureCacheCreateTextureFromImage(
            nullptr, static_cast<CVOpenGLESTextureCacheRef>(cache), image, nullptr, GL_TEXTURE_2D, GL_RGBA, int(width),
            int(height), kGLBGRA, GL_UNSIGNED_BYTE, 0, reinterpret_cast<CVOpenGLESTextureRef*>(&texture));
    if (err != kCVReturnSuccess)
    {
        std::printf("Error at CVOpenGLESTextureCacheCreateTextureFromImage: %d\n", err);
        return nullptr;
    }
    return texture;
}

unsigned GetGLTextureFromCVTextureCache(void* texture)
{
    // The assertion reports a call under the wrong API. If its handler lets execution go on, the
    // test below still returns 0, so a Metal reference is not cast to an OpenGL ES one.
    NSAssertInMethod(!MetalSelected(), "GetGLTextureFromCVTextureCache", "OrrerySelectedRenderingAPI() != apiMetal");
    if (texture == nullptr || MetalSelected())
        return 0;
    return CVOpenGLESTextureGetName(static_cast<CVOpenGLESTextureRef>(texture));
}

void* GetMetalTextureFromCVTextureCache(void* texture)
{
    NSAssertInMethod(MetalSelected(), "GetMetalTextureFromCVTextureCache", "OrrerySelectedRenderingAPI() == apiMetal");
    if (texture == nullptr || !MetalSelected())
        return nullptr;
    return CVMetalTextureGetTexture(static_cast<CVMetalTextureRef>(texture));
}

uintptr_t GetTextureFromCVTextureCache(void* texture)
{
    // Picks the getter by API first, so neither getter's assertion fires from here. GL name 5
    // becomes handle 5, a Metal texture becomes its object's address, and a null texture gives 0
    // under both.
    if (MetalSelected())
        return reinterpret_cast<uintptr_t>(GetMetalTextureFromCVTextureCache(texture));
    return uintptr_t(GetGLTextureFromCVTextureCache(texture));
}

CVPixelBufferRef CreatePixelBufferForCVTextureCache(unsigned width, unsigned height)
{
    CVPixelBufferAttributes attributes;
    attributes.pixelFormat = kCVPixelFormatType_32BGRA;
    // Exactly one of the two compatibility flags is set, following the API whose cache will wrap
    // the buffer.
    attributes.openGLESCompatibility = !MetalSelected();
    attributes.metalCompatibility = MetalSelected();
    // CoreVideo's texture caches need IOSurface backing to share the buffer's memory with the GPU.
    attributes.ioSurfaceBacked = true;
    CVPixelBufferRef buffer;
    if (CVPixelBufferCreate(nullptr, width, height, kCVPixelFormatType_32BGRA, &attributes, &buffer) !=
        kCVReturnSuccess)
        return nullptr;
    return buffer;
}

void* CreateReadableRTFromCVTextureCache(void* cache, unsigned width, unsigned height, CVPixelBufferRef* pixelBuffer)
{
    CVPixelBufferRef buffer = CreatePixelBufferForCVTextureCache(width, height);
    // The buffer is handed out before it is wrapped, so the caller can receive one even when the
    // returned texture is null.
    if (pixelBuffer != nullptr)
        *pixelBuffer = buffer;
    return CreateTextureFromCVTextureCache(cache, buffer, width, height);
}

void ReleaseCVTexture(void* texture)
{
    if (texture == nullptr)
        return;
    if (MetalSelected())
        CVMetalTextureRelease(static_cast<CVMetalTextureRef>(texture));
    else
        CVOpenGLESTextureRelease(static_cast<CVOpenGLESTextureRef>(texture));
}

void ReleaseCVTextureCache(void* cache)
{
    if (cache == nullptr)
        return;
    if (MetalSelected())
        CVMetalTextureCacheRelease(static_cast<CVMetalTextureCacheRef>(cache));
    else
        CVOpenGLESTextureCacheRelease(static_cast<CVOpenGLESTextureCacheRef>(cache));
}
