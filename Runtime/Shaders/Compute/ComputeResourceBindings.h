#pragma once
// The resources a compute kernel binds before a dispatch, as the device's
// UpdateComputeResources reads them: counts and pointers into the caller's
// arrays, valid for the call only.
//
//   ComputeResourceBindings bindings = kernelState.GetResourceBindings();
//   device.UpdateComputeResources(bindings);
//
// Plain data; no ownership.
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>

// The hidden counter of an append or counter buffer: its byte offset in the
// device's counter storage and its binding, -1 each when the buffer has none.
struct ComputeBufferCounter
{
    int32_t offset = -1;
    int32_t bindPoint = -1;
};

struct ComputeResourceBindings
{
    uint32_t textureCount = 0;
    const TextureID* textures = nullptr;
    const TextureDimension* textureDimensions = nullptr;
    const int32_t* textureBindPoints = nullptr;

    uint32_t builtinSamplerCount = 0;
    const uint32_t* builtinSamplers = nullptr;

    uint32_t inBufferCount = 0;
    const ComputeBufferID* inBuffers = nullptr;
    const int32_t* inBufferBindPoints = nullptr;
    const ComputeBufferCounter* inBufferCounters = nullptr;

    uint32_t outCount = 0;
    const ComputeBufferID* outBuffers = nullptr;
    const TextureID* outTextures = nullptr;
    const TextureDimension* outTextureDimensions = nullptr;
    const uint32_t* outBindPoints = nullptr; // top bit set: the slot holds a texture
    const ComputeBufferCounter* outCounters = nullptr;
};
