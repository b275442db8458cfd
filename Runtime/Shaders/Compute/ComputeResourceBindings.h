#pragma once
// What one compute dispatch binds (the device's UpdateComputeResources), as a
// kernel's runtime record holds it: input textures, built-in samplers, input
// buffers and random-write outputs, at most kMaxComputeBindings of each.
//
//   ComputeResourceBindings bindings = kernelState.GetResourceBindings();
//   device.UpdateComputeResources(bindings);
//
// An output whose bind point has kComputeBindingImage set is a texture bound as
// an image at the rest of the bind point; otherwise a buffer bound as storage.
// Plain data.
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>

// The counter of a compute buffer as a kernel sees it: its atomic-counter binding
// and byte offset there; negative when the kernel uses no counter.
struct ComputeBufferCounter
{
    int32_t bindIndex = -1;
    int32_t offset = -1;
};

struct ComputeResourceBindings
{
    static constexpr int kMaxComputeBindings = 16;
    static constexpr uint32_t kComputeBindingImage = 0x80000000u;

    uint32_t textureCount = 0;
    TextureID textures[kMaxComputeBindings];
    TextureDimension textureDimensions[kMaxComputeBindings] = {};
    int32_t textureBindPoints[kMaxComputeBindings] = {};
    uint32_t builtinSamplerCount = 0;
    int32_t builtinSamplers[kMaxComputeBindings] = {};
    uint32_t inBufferCount = 0;
    ComputeBufferID inBuffers[kMaxComputeBindings];
    int32_t inBufferBindPoints[kMaxComputeBindings] = {};
    ComputeBufferCounter inBufferCounters[kMaxComputeBindings];
    uint32_t outCount = 0;
    ComputeBufferID outBuffers[kMaxComputeBindings];
    TextureID outTextures[kMaxComputeBindings];
    TextureDimension outTextureDimensions[kMaxComputeBindings] = {};
    uint32_t outBindPoints[kMaxComputeBindings] = {};
    ComputeBufferCounter outCounters[kMaxComputeBindings];
};
