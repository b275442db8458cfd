#pragma once
// Stand-in for the platform's CoreVideo as the shell and the video back end
// use it: 32-bit BGRA pixel buffers, and the OpenGL ES texture cache that
// wraps a pixel buffer as a GL texture. The platform shares the buffer's
// memory with the texture; here the bytes are uploaded, as GL_BGRA_EXT with
// internal format GL_RGBA where the driver takes it, else as GL_BGRA_EXT
// textures (GL_EXT_texture_format_BGRA8888), else swizzled to RGBA. A
// pixel buffer made as a render target reads its texture back when locked.
//
//   CVOpenGLESTextureCacheRef cache = nullptr;
//   CVOpenGLESTextureCacheCreate(nullptr, nullptr, context, nullptr, &cache);   // 0 on success
//   CVOpenGLESTextureRef texture = nullptr;
//   CVOpenGLESTextureCacheCreateTextureFromImage(nullptr, cache, buffer, nullptr, GL_TEXTURE_2D, GL_RGBA,
//                                                width, height, GL_BGRA_EXT, GL_UNSIGNED_BYTE, 0, &texture);
//   glBindTexture(CVOpenGLESTextureGetTarget(texture), CVOpenGLESTextureGetName(texture));
//   CVOpenGLESTextureRelease(texture);  CVOpenGLESTextureCacheFlush(cache, 0);
//   CVOpenGLESTextureCacheRelease(cache);
//
// The cache's calls need its context current on the calling thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class EAGLContext;

constexpr uint32_t kCVPixelFormatType_32BGRA = 0x42475241u; // 'BGRA'
constexpr int kCVReturnSuccess = 0;
constexpr int kCVReturnInvalidArgument = -6661;
constexpr int kCVReturnPixelBufferNotOpenGLCompatible = -6683;
constexpr int kCVReturnAllocationFailed = -6662;
constexpr int kCVReturnPixelBufferNotMetalCompatible = -6684;

struct CVPixelBuffer
{
    uint32_t pixelFormat = kCVPixelFormatType_32BGRA;
    uint32_t width = 0, height = 0;
    uint32_t bytesPerRow = 0;
    std::vector<uint8_t> bytes; // rows top first
    bool openGLESCompatible = true;
    bool metalCompatible = true;
    // A render target: the texture that locking reads back.
    unsigned int renderTexture = 0;
    // The same for a Metal texture over the buffer (CVMetalTextureCache.h).
    std::function<void(CVPixelBuffer&)> readBackMetal;
};
typedef std::shared_ptr<CVPixelBuffer> CVPixelBufferRef;

struct CVPixelBufferAttributes
{
    uint32_t pixelFormat = kCVPixelFormatType_32BGRA;
    bool openGLESCompatibility = true;
    bool metalCompatibility = false;
    bool ioSurfaceBacked = true;
};

int CVPixelBufferCreate(void* allocator, uint32_t width, uint32_t height, uint32_t pixelFormat,
                        const CVPixelBufferAttributes* attributes, CVPixelBufferRef* bufferOut);
// A render target's texture is read back into the bytes (a GL one needs its context current).
int CVPixelBufferLockBaseAddress(const CVPixelBufferRef& buffer, uint64_t lockFlags);
int CVPixelBufferUnlockBaseAddress(const CVPixelBufferRef& buffer, uint64_t lockFlags);
void* CVPixelBufferGetBaseAddress(const CVPixelBufferRef& buffer);

struct CVOpenGLESTextureCache;
struct CVOpenGLESTexture;
typedef CVOpenGLESTextureCache* CVOpenGLESTextureCacheRef;
typedef CVOpenGLESTexture* CVOpenGLESTextureRef;

int CVOpenGLESTextureCacheCreate(void* allocator, const void* cacheAttributes, EAGLContext* context,
                                 const void* textureAttributes, CVOpenGLESTextureCacheRef* cacheOut);
int CVOpenGLESTextureCacheCreateTextureFromImage(void* allocator, CVOpenGLESTextureCacheRef cache,
                                                 const CVPixelBufferRef& image, const void* textureAttributes,
                                                 unsigned int target, int internalFormat, int width, int height,
                                                 unsigned int format, unsigned int type, size_t planeIndex,
                                                 CVOpenGLESTextureRef* textureOut);
unsigned int CVOpenGLESTextureGetName(CVOpenGLESTextureRef texture);
unsigned int CVOpenGLESTextureGetTarget(CVOpenGLESTextureRef texture);
// How the last upload was made: 0 as asked, 1 as a BGRA texture, 2 swizzled to RGBA.
int CVOpenGLESTextureGetUploadPath(CVOpenGLESTextureRef texture);
// Releases the texture; its GL name goes back to the cache for reuse at the next flush.
void CVOpenGLESTextureRelease(CVOpenGLESTextureRef texture);
void CVOpenGLESTextureCacheFlush(CVOpenGLESTextureCacheRef cache, uint64_t options);
void CVOpenGLESTextureCacheRelease(CVOpenGLESTextureCacheRef cache);
