#include "Classes/CVTextureCache.h"

#include "Classes/DisplayManager.h"
#include "Classes/OrreryAppController.h"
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
    // The Metal texture cache needs a Metal device, which this machine has not.
    int err = kCVReturnInvalidArgument;
    CVOpenGLESTextureCacheRef cache = nullptr;
    if (!MetalSelected())
        err = CVOpenGLESTextureCacheCreate(
            nullptr, nullptr, static_cast<EAGLContext*>(OrreryGetMainScreenContextGLES()), nullptr, &cache);
    if (err != kCVReturnSuccess)
    {
        std::printf("Error at CVOpenGLESTextureCacheCreate: %d\n", err);
        return nullptr;
    }
    return cache;
}

void FlushCVTextureCache(void* cache)
{
    if (cache != nullptr && !MetalSelected())
        CVOpenGLESTextureCacheFlush(static_cast<CVOpenGLESTextureCacheRef>(cache), 0);
}

void* CreateTextureFromCVTextureCache(void* cache, const CVPixelBufferRef& image, unsigned width, unsigned height)
{
    int err = kCVReturnInvalidArgument;
    CVOpenGLESTextureRef texture = nullptr;
    if (!MetalSelected())
        err = CVOpenGLESTextureCacheCreateTextureFromImage(nullptr, static_cast<CVOpenGLESTextureCacheRef>(cache),
                                                           image, nullptr, GL_TEXTURE_2D, GL_RGBA, int(width),
                                                           int(height), kGLBGRA, GL_UNSIGNED_BYTE, 0, &texture);
    if (err != kCVReturnSuccess)
    {
        std::printf("Error at CVOpenGLESTextureCacheCreateTextureFromImage: %d\n", err);
        return nullptr;
    }
    return texture;
}

unsigned GetGLTextureFromCVTextureCache(void* texture)
{
    NSAssertInMethod(!MetalSelected(), "GetGLTextureFromCVTextureCache", "OrrerySelectedRenderingAPI() != apiMetal");
    if (texture == nullptr || MetalSelected())
        return 0;
    return CVOpenGLESTextureGetName(static_cast<CVOpenGLESTextureRef>(texture));
}

void* GetMetalTextureFromCVTextureCache(void* texture)
{
    NSAssertInMethod(MetalSelected(), "GetMetalTextureFromCVTextureCache", "OrrerySelectedRenderingAPI() == apiMetal");
    (void)texture;
    return nullptr; // no Metal texture can be made here
}

uintptr_t GetTextureFromCVTextureCache(void* texture)
{
    if (MetalSelected())
        return reinterpret_cast<uintptr_t>(GetMetalTextureFromCVTextureCache(texture));
    return uintptr_t(GetGLTextureFromCVTextureCache(texture));
}

CVPixelBufferRef CreatePixelBufferForCVTextureCache(unsigned width, unsigned height)
{
    CVPixelBufferAttributes attributes;
    attributes.pixelFormat = kCVPixelFormatType_32BGRA;
    attributes.openGLESCompatibility = !MetalSelected();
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
    if (pixelBuffer != nullptr)
        *pixelBuffer = buffer;
    return CreateTextureFromCVTextureCache(cache, buffer, width, height);
}

void ReleaseCVTexture(void* texture)
{
    if (texture != nullptr && !MetalSelected())
        CVOpenGLESTextureRelease(static_cast<CVOpenGLESTextureRef>(texture));
}

void ReleaseCVTextureCache(void* cache)
{
    if (cache != nullptr && !MetalSelected())
        CVOpenGLESTextureCacheRelease(static_cast<CVOpenGLESTextureCacheRef>(cache));
}
