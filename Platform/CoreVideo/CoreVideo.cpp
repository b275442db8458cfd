/*
 * Keeps BGRA pixel buffers in ordinary memory and moves their bytes to and from OpenGL ES
 * textures. Wrapping a buffer uploads its bytes and notes the GL name in the buffer; locking it
 * later copies that texture, or a Metal one through its callback, back into the bytes. The cache
 * learns at its first upload which format the driver takes, then keeps to it. Released GL names
 * wait in one list until a flush moves them to the list that creation draws from. Textures point
 * back to their cache, so they must be released before it.
 */
#include "Platform/CoreVideo/CoreVideo.h"

#include "Platform/OpenGLES/EAGLContext.h"

#include <GLES3/gl3.h>

#include <algorithm>

namespace corevideo_detail
{
constexpr GLenum kGLBGRA = 0x80E1; // GL_BGRA_EXT

// The values are also the order of the trials, ending with the one that needs no BGRA support.
// CVOpenGLESTextureGetUploadPath returns them as plain numbers, so they must not be renumbered.
enum UploadPath
{
    kUploadAsAsked = 0,     // internal GL_RGBA, format GL_BGRA_EXT
    kUploadBGRATexture = 1, // internal and format GL_BGRA_EXT
    kUploadSwizzled = 2,    // BGRA bytes swapped to RGBA
    kUploadUnknown = 3
};

// Exchanges bytes 0 and 2 of each pixel: 10, 20, 30, 40 becomes 30, 20, 10, 40. Doing it twice
// restores the input, so it serves both directions. The two arrays must not be the same one, as
// byte 0 is overwritten before it is read for byte 2.
void Swizzle(const uint8_t* bgra, size_t pixels, uint8_t* rgba)
{
    for (size_t i = 0; i < pixels; ++i)
    {
        rgba[i * 4 + 0] = bgra[i * 4 + 2];
        rgba[i * 4 + 1] = bgra[i * 4 + 1];
        rgba[i * 4 + 2] = bgra[i * 4 + 0];
        rgba[i * 4 + 3] = bgra[i * 4 + 3];
    }
}
} // namespace corevideo_detail
using namespace corevideo_detail;

struct CVOpenGLESTextureCache
{
    // Borrowed, not owned; it is compared with the current context before GL names are made or
    // deleted.
    EAGLContext* context = nullptr;
    int uploadPath = kUploadUnknown; // found at the first upload
    struct Free
    {
        GLuint name;
        int width, height;
    };
    std::vector<Free> reusable; // released and flushed
    std::vector<Free> released; // released, waiting for the flush
    // Kept between uploads so that swizzling frames of one size does not allocate each time.
    std::vector<uint8_t> scratch;
};

// Carries its size so that the release can file the GL name under it for a later texture of equal
// size.
struct CVOpenGLESTexture
{
    CVOpenGLESTextureCache* cache;
    GLuint name;
    GLenum target;
    int width, height;
    int uploadPath;
};

int CVPixelBufferCreate(void*, uint32_t width, uint32_t height, uint32_t pixelFormat,
                        const CVPixelBufferAttributes* attributes, CVPixelBufferRef* bufferOut)
{
    // The limits are inclusive. At 16384 by 16384 a row is 65536 bytes and the whole buffer 1 GiB,
    // so bytesPerRow stays well within 32 bits.
    if (bufferOut == nullptr || width == 0 || height == 0 || width > 16384 || height > 16384 ||
        pixelFormat != kCVPixelFormatType_32BGRA)
        return kCVReturnInvalidArgument;
    auto buffer = std::make_shared<CVPixelBuffer>();
    buffer->pixelFormat = pixelFormat;
    buffer->width = width;
    buffer->height = height;
    buffer->bytesPerRow = width * 4;
    // Rows have no padding: 8 by 4 pixels give 32 bytes a row and 128 in all, starting as zeros.
    // The cast makes the product a size_t before it can outgrow 32 bits.
    buffer->bytes.assign(size_t(width) * height * 4, 0);
    buffer->openGLESCompatible = attributes == nullptr || attributes->openGLESCompatibility;
    // Without attributes a buffer is taken to suit either API.
    buffer->metalCompatible = attributes == nullptr || (attributes->metalCompatibility && attributes->ioSurfaceBacked);
    *bufferOut = std::move(buffer);
    return kCVReturnSuccess;
}

int CVPixelBufferLockBaseAddress(const CVPixelBufferRef& buffer, uint64_t)
{
    if (buffer == nullptr)
        return kCVReturnInvalidArgument;
    if (buffer->readBackMetal)
        buffer->readBackMetal(*buffer);
    // Without a texture or a current context there is nothing to read through GL, and the bytes
    // stay as they are.
    if (buffer->renderTexture == 0 || EAGLContext::currentContext() == nullptr)
        return kCVReturnSuccess;
    // The caller's framebuffer binding is saved here and put back below, so a lock in the middle
    // of a frame does not redirect its drawing.
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    // OpenGL ES has no call to read a texture directly, so it is attached to a temporary
    // framebuffer and read from there.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, buffer->renderTexture, 0);
    // A separate array is needed because Swizzle cannot work in place.
    std::vector<uint8_t> rgba(buffer->bytes.size());
    // Rows of 4-byte pixels are always multiples of 4, so this alignment adds no padding.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, GLsizei(buffer->width), GLsizei(buffer->height), GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    glDeleteFramebuffers(1, &framebuffer);
    Swizzle(rgba.data(), size_t(buffer->width) * buffer->height, buffer->bytes.data()); // the same swap back
    return kCVReturnSuccess;
}

int CVPixelBufferUnlockBaseAddress(const CVPixelBufferRef& buffer, uint64_t)
{
    return buffer != nullptr ? kCVReturnSuccess : kCVReturnInvalidArgument;
}

void* CVPixelBufferGetBaseAddress(const CVPixelBufferRef& buffer)
{
    return buffer != nullptr ? buffer->bytes.data() : nullptr;
}

int CVOpenGLESTextureCacheCreate(void*, const void*, EAGLContext* context, const void*,
                                 CVOpenGLESTextureCacheRef* cacheOut)
{
    if (cacheOut == nullptr || context == nullptr)
        return kCVReturnInvalidArgument;
    *cacheOut = new CVOpenGLESTextureCache();
    (*cacheOut)->context = context;
    return kCVReturnSuccess;
}

namespace corevideo_detail
{
// Fills the texture now bound to GL_TEXTURE_2D and reports whether GL accepted it. The path picks
// the formats; fresh tells whether storage must be created first.
bool Upload(CVOpenGLESTextureCache& cache, const CVPixelBuffer& image, bool fresh, int path)
{
    const GLsizei width = GLsizei(image.width), height = GLsizei(image.height);
    const uint8_t* pixels = image.bytes.data();
    GLenum internalFormat = GL_RGBA, format = kGLBGRA;
    if (path == kUploadBGRATexture)
        internalFormat = kGLBGRA;
    else if (path == kUploadSwizzled)
    {
        cache.scratch.resize(image.bytes.size());
        Swizzle(pixels, size_t(width) * height, cache.scratch.data());
        pixels = cache.scratch.data();
        format = GL_RGBA;
    }
    // Errors left by earlier calls are drained, otherwise the check at the end would blame this
    // upload for them.
    while (glGetError() != GL_NO_ERROR)
    {
    }
    // glTexSubImage2D writes into existing storage, so a reused name must have the same size and
    // format. The size is matched by the caller, and the format holds because a cache never
    // changes its path once found.
    if (fresh)
        glTexImage2D(GL_TEXTURE_2D, 0, GLint(internalFormat), width, height, 0, format, GL_UNSIGNED_BYTE, pixels);
    else
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, format, GL_UNSIGNED_BYTE, pixels);
    return glGetError() == GL_NO_ERROR;
}
} // namespace corevideo_detail

int CVOpenGLESTextureCacheCreateTextureFromImage(void*, CVOpenGLESTextureCacheRef cache, const CVPixelBufferRef& image,
                                                 const void*, unsigned int target, int internalFormat, int width,
                                                 int height, unsigned int format, unsigned int type, size_t planeIndex,
                                                 CVOpenGLESTextureRef* textureOut)
{
    if (cache == nullptr || textureOut == nullptr || image == nullptr || target != GL_TEXTURE_2D ||
        internalFormat != GL_RGBA || format != kGLBGRA || type != GL_UNSIGNED_BYTE || planeIndex != 0 ||
        width != int(image->width) || height != int(image->height))
        return kCVReturnInvalidArgument;
    if (image->pixelFormat != kCVPixelFormatType_32BGRA || !image->openGLESCompatible)
        return kCVReturnPixelBufferNotOpenGLCompatible;
    // GL names belong to a context, so making or reusing one under another context would touch the
    // wrong texture.
    if (EAGLContext::currentContext() != cache->context)
        return kCVReturnInvalidArgument;

    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    GLuint name = 0;
    // Only an exact size will do: a free 8 by 4 texture serves an 8 by 4 image and no other.
    auto reusable = std::find_if(cache->reusable.begin(), cache->reusable.end(),
                                 [&](const CVOpenGLESTextureCache::Free& free)
                                 { return free.width == width && free.height == height; });
    const bool fresh = reusable == cache->reusable.end();
    if (fresh)
        glGenTextures(1, &name);
    else
    {
        name = reusable->name;
        cache->reusable.erase(reusable);
    }
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    bool uploaded = false;
    // While the path is unknown nothing can be reusable, since names reach the lists only after a
    // successful upload. That is why the trials below can pass true for fresh, and each trial
    // defines the storage anew.
    if (cache->uploadPath != kUploadUnknown)
        uploaded = Upload(*cache, *image, fresh, cache->uploadPath);
    else
        for (int path = kUploadAsAsked; path <= kUploadSwizzled && !uploaded; ++path)
            if (Upload(*cache, *image, true, path))
            {
                cache->uploadPath = path;
                uploaded = true;
            }
    glBindTexture(GL_TEXTURE_2D, GLuint(previous));
    if (!uploaded)
    {
        // A reused name was already taken off the list, so deleting it leaves no stale entry
        // behind.
        glDeleteTextures(1, &name);
        return kCVReturnAllocationFailed;
    }
    // From here on a lock replaces the buffer's bytes with this texture's content, so pixels must
    // be written before wrapping.
    image->renderTexture = name;
    *textureOut = new CVOpenGLESTexture{cache, name, GL_TEXTURE_2D, width, height, cache->uploadPath};
    return kCVReturnSuccess;
}

unsigned int CVOpenGLESTextureGetName(CVOpenGLESTextureRef texture)
{
    return texture != nullptr ? texture->name : 0;
}

unsigned int CVOpenGLESTextureGetTarget(CVOpenGLESTextureRef texture)
{
    return texture != nullptr ? texture->target : 0;
}

int CVOpenGLESTextureGetUploadPath(CVOpenGLESTextureRef texture)
{
    // Null gives -1 because 0 is a real path.
    return texture != nullptr ? texture->uploadPath : -1;
}

void CVOpenGLESTextureRelease(CVOpenGLESTextureRef texture)
{
    if (texture == nullptr)
        return;
    // No GL call is made: the name stays allocated and is just queued, out of reach of new
    // textures until the flush.
    texture->cache->released.push_back({texture->name, texture->width, texture->height});
    delete texture;
}

void CVOpenGLESTextureCacheFlush(CVOpenGLESTextureCacheRef cache, uint64_t)
{
    if (cache == nullptr)
        return;
    cache->reusable.insert(cache->reusable.end(), cache->released.begin(), cache->released.end());
    cache->released.clear();
}

void CVOpenGLESTextureCacheRelease(CVOpenGLESTextureCacheRef cache)
{
    if (cache == nullptr)
        return;
    // Names are deleted only under their own context; in another one the same numbers could belong
    // to unrelated textures.
    if (EAGLContext::currentContext() == cache->context)
    {
        for (const auto* list : {&cache->reusable, &cache->released})
            for (const CVOpenGLESTextureCache::Free& free : *list)
                glDeleteTextures(1, &free.name);
    }
    delete cache;
}
