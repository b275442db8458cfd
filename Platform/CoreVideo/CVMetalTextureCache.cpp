/*
 * Presents a BGRA pixel buffer as a Metal texture by copying. Creation uploads the buffer's bytes
 * into a new texture and leaves a callback in the buffer that copies the texture back when the
 * buffer is locked. The cache holds just the device, and textures keep no pointer to it, so the
 * two may be released in either order.
 */
#include "Platform/CoreVideo/CVMetalTextureCache.h"

struct CVMetalTextureCache
{
    MTLRef<MTLDevice> device;
};

struct CVMetalTexture
{
    MTLRef<MTLTexture> texture;
};

int CVMetalTextureCacheCreate(void*, const void*, MTLDevice* device, const void*, CVMetalTextureCacheRef* cacheOut)
{
    if (cacheOut == nullptr || device == nullptr)
        return kCVReturnInvalidArgument;
    *cacheOut = new CVMetalTextureCache{MTLRef<MTLDevice>(device)};
    return kCVReturnSuccess;
}

int CVMetalTextureCacheCreateTextureFromImage(void*, CVMetalTextureCacheRef cache, const CVPixelBufferRef& image,
                                              const void*, MTLPixelFormat pixelFormat, size_t width, size_t height,
                                              size_t planeIndex, CVMetalTextureRef* textureOut)
{
    // The null test on image must come before its size is read. Sizes must agree exactly because
    // the whole buffer is copied as one region.
    if (cache == nullptr || textureOut == nullptr || image == nullptr || planeIndex != 0 || width != image->width ||
        height != image->height)
        return kCVReturnInvalidArgument;
    if (image->pixelFormat != kCVPixelFormatType_32BGRA || !image->metalCompatible ||
        pixelFormat != MTLPixelFormatBGRA8Unorm)
        return kCVReturnPixelBufferNotMetalCompatible;
    MTLTextureDescriptor desc =
        MTLTextureDescriptor::texture2DDescriptor(pixelFormat, uint32_t(width), uint32_t(height), false);
    desc.usage = 1 | 4; // shader read, render target: the surface renders into a readable target
    // Mode 0 is shared storage, which lets the CPU write the texels with replaceRegion and read
    // them with getBytes.
    desc.storageMode = 0;
    // The reference ends up in two places: the buffer's callback copies it, then the returned
    // object takes it over. The callback's copy lets a lock still read the texture after
    // CVMetalTextureRelease.
    MTLRef<MTLTexture> texture = MTLRef<MTLTexture>::Adopt(cache->device->newTextureWithDescriptor(desc));
    if (!texture)
        return kCVReturnAllocationFailed;
    const MTLRegion region = MTLRegionMake2D(0, 0, uint32_t(width), uint32_t(height));
    texture->replaceRegion(region, 0, image->bytes.data(), image->bytesPerRow);
    // The buffer reads back the texture it was last wrapped as.
    image->readBackMetal = [texture, region](CVPixelBuffer& buffer)
    { texture->getBytes(buffer.bytes.data(), buffer.bytesPerRow, region, 0); };
    *textureOut = new CVMetalTexture{std::move(texture)};
    return kCVReturnSuccess;
}

MTLTexture* CVMetalTextureGetTexture(CVMetalTextureRef texture)
{
    // The pointer is lent, not handed over: the caller gets no reference of its own to release.
    return texture != nullptr ? texture->texture.get() : nullptr;
}

void CVMetalTextureRelease(CVMetalTextureRef texture)
{
    delete texture;
}

void CVMetalTextureCacheFlush(CVMetalTextureCacheRef, uint64_t)
{
    // Each texture owns its copy of the bytes: nothing waits for a flush.
}

void CVMetalTextureCacheRelease(CVMetalTextureCacheRef cache)
{
    delete cache;
}
