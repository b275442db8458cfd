#pragma once
// Decoded video samples as textures of the selected rendering API, through
// the shell's CoreVideo texture cache: each sample's image buffer is wrapped
// as a texture, which stays valid until the next sample.
//
//   CMVideoSampling sampling;
//   CMVideoSampling_Initialize(&sampling);
//   size_t w, h;
//   intptr_t texture = CMVideoSampling_SampleBuffer(&sampling, sample, &w, &h);   // 0 when it cannot be wrapped
//   CMVideoSampling_Uninitialize(&sampling);
//
// OpenGL ES needs the main screen's context current. Main thread only.
#include "Platform/CoreMedia/CMSampleBuffer.h"

#include <cstddef>
#include <cstdint>

struct CMVideoSampling
{
    void* cvTextureCache;           // CreateCVTextureCache's
    void* cvTextureCacheTexture;    // the texture of the last sample
    CVImageBufferRef cvImageBuffer; // the last sample's image, retained
};

void CMVideoSampling_Initialize(CMVideoSampling* sampling);
void CMVideoSampling_Uninitialize(CMVideoSampling* sampling);
// The sample's image as a texture handle (the GL name on OpenGL ES); its size through the outputs.
intptr_t CMVideoSampling_SampleBuffer(CMVideoSampling* sampling, const CMSampleBufferRef& buffer, size_t* width,
                                      size_t* height);
// 0 before the first sample.
intptr_t CMVideoSampling_LastSampledTexture(CMVideoSampling* sampling);
