#pragma once
// GL sampler objects for the inline sampler types kernels declare, made on first
// use and kept until the device goes. A type packs two bits each of filter mode
// (bits 0-1), then the U, V and W wrap modes (bits 2-3, 4-5, 6-7).
//
//   SamplerObjectsGLES samplers;
//   GLuint sampler = samplers.Get(api, type);   // 0: none (type 512 or above, or no sampler objects)
//   api.glBindSampler(unit, sampler);
//   samplers.Release(api);                      // on the context that made them
//
// Used by the thread that owns the GL context.
#include <cstdint>

class ApiGLES;

class SamplerObjectsGLES
{
public:
    static constexpr uint32_t kCount = 512;

    uint32_t Get(const ApiGLES& api, uint32_t type);
    void Release(const ApiGLES& api);
    // Samplers made so far (for tests).
    int GetCreatedCount() const;

private:
    uint32_t m_Samplers[kCount] = {};
};
