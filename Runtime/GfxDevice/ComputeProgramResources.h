#pragma once
// The records of a compute kernel's resources: its constant buffers and their
// values, loose uniforms, textures, samplers and buffers. The compute shader
// asset stores them and a device refines them from the program it made
// (GfxDevice::ResolveComputeProgramResources), so both layers see one type:
//
//   ComputeShaderKernel kernel;                       // read from the asset
//   std::vector<ComputeShaderCB> cbs;                 // the variant's constant buffers
//   std::vector<ComputeShaderParam> uniforms;         // loose uniforms of the program
//   device.ResolveComputeProgramResources(program, kernel, &cbs, &uniforms, true);
//
// Transfer and GetByteSize are defined with the asset (Runtime/Shaders/Compute).
// Plain records: whoever owns them guards them.
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/FastPropertyName.h"

#include <cstdint>
#include <vector>

// A value of a constant buffer, or a uniform set on a kernel's program.
struct ComputeShaderParam
{
    static const char* GetTypeString() { return "ComputeShaderParam"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    // Bytes SetValueParam writes for it.
    uint32_t GetByteSize() const;

    Tintwork::FastPropertyName name;
    int32_t type = 0;   // ShaderParamType
    int32_t offset = 0; // in its constant buffer; a loose uniform's location
    int32_t arraySize = 0;
    int32_t rowCount = 1;
    int32_t colCount = 1;
};

// One named resource slot of a kernel.
struct ComputeShaderResource
{
    static const char* GetTypeString() { return "ComputeShaderResource"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    Tintwork::FastPropertyName name;
    int32_t bindPoint = 0;
    ComputeBufferCounter counter; // buffers with a hidden counter
};

struct ComputeShaderBuiltinSampler
{
    static const char* GetTypeString() { return "ComputeShaderBuiltinSampler"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    uint32_t sampler = 0;
    int32_t bindPoint = 0;
};

struct ComputeShaderKernel
{
    static const char* GetTypeString() { return "ComputeShaderKernel"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    Tintwork::FastPropertyName name;
    std::vector<ComputeShaderResource> cbs;
    std::vector<ComputeShaderResource> textures;
    std::vector<ComputeShaderBuiltinSampler> builtinSamplers;
    std::vector<ComputeShaderResource> inBuffers;
    std::vector<ComputeShaderResource> outBuffers;
    std::vector<uint8_t> code; // the device's program text or binary
    uint64_t requirements = 0;
    uint32_t flags = 0;
    // Filled by the device from its program, not stored.
    uint32_t threadGroupSize[3] = {0, 0, 0};
};

struct ComputeShaderCB
{
    static const char* GetTypeString() { return "ComputeShaderCB"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    Tintwork::FastPropertyName name;
    int32_t byteSize = 0;
    std::vector<ComputeShaderParam> params;
};
