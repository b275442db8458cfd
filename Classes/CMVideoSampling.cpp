/*
 * Turns the image of a video sample buffer into a texture through a texture cache and returns the
 * texture's name as an integer. The caller's CMVideoSampling struct carries the state: it must be
 * initialized first, then sampled frame by frame, then uninitialized. It holds one texture at a
 * time, so a returned handle is good until the next sample or the uninitialize call.
 */
#include "Classes/CMVideoSampling.h"

#include "Classes/CVTextureCache.h"
#include "Classes/OrreryAppController.h"

#include <GLES3/gl3.h>

void CMVideoSampling_Initialize(CMVideoSampling* sampling)
{
    sampling->cvTextureCache = nullptr;
    sampling->cvTextureCacheTexture = nullptr;
    sampling->cvImageBuffer = nullptr;
    sampling->cvTextureCache = CreateCVTextureCache();
}

void CMVideoSampling_Uninitialize(CMVideoSampling* sampling)
{
    // Just cleared and not released, because CMSampleBufferGetImageBuffer gives out no ownership.
    sampling->cvImageBuffer = nullptr;
    if (sampling->cvTextureCacheTexture != nullptr)
    {
        ReleaseCVTexture(sampling->cvTextureCacheTexture);
        sampling->cvTextureCacheTexture = nullptr;
    }
    if (sampling->cvTextureCache != nullptr)
    {
        ReleaseCVTextureCache(sampling->cvTextureCache);
        sampling->cvTextureCache = nullptr;
    }
}

intptr_t CMVideoSampling_SampleBuffer(CMVideoSampling* sampling, const CMSampleBufferRef& buffer, size_t* width,
                                      size_t* height)
{
    sampling->cvImageBuffer = CMSampleBufferGetImageBuffer(buffer);
    const size_t w = sampling->cvImageBuffer != nullptr ? sampling->cvImageBuffer->width : 0;
    const size_t h = sampling->cvImageBuffer != nullptr ? sampling->cvImageBuffer->height : 0;
    if (width != nullptr)
        *width = w;
    if (height != nullptr)
        *height = h;

    // The old texture is released before the flush, so the cache can let go of it before the next
    // one is created.
    if (sampling->cvTextureCacheTexture != nullptr)
    {
        ReleaseCVTexture(sampling->cvTextureCacheTexture);
        sampling->cvTextureCacheTexture = nullptr;
        FlushCVTextureCache(sampling->cvTextureCache);
    }
    sampling->cvTextureCacheTexture =
        CreateTextureFromCVTextureCache(sampling->cvTextureCache, sampling->cvImageBuffer, unsigned(w), unsigned(h));
    const intptr_t handle = sampling->cvTextureCacheTexture != nullptr
                                ? intptr_t(GetTextureFromCVTextureCache(sampling->cvTextureCacheTexture))
                                : 0;

    const int api = OrrerySelectedRenderingAPI();
    // The default minifying filter expects mipmaps, without which the texture would be incomplete,
    // so linear filtering is set. The earlier binding is put back so the caller's GL state
    // survives.
    if (handle != 0 && (api == apiOpenGLES2 || api == apiOpenGLES3))
    {
        GLint previous = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
        glBindTexture(GL_TEXTURE_2D, GLuint(handle));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glBindTexture(GL_TEXTURE_2D, GLuint(previous));
    }
    return handle;
}

intptr_t CMVideoSampling_LastSampledTexture(CMVideoSampling* sampling)
{
    return sampling->cvTextureCacheTexture != nullptr
               ? intptr_t(GetTextureFromCVTextureCache(sampling->cvTextureCacheTexture))
               : 0;
}
