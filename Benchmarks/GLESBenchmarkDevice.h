#pragma once
// An OpenGL ES 3 device on Mesa for the benchmarks that draw: started with a
// default surface as the real device, a GLSL program built from its text and
// bound with the values of an empty sheet, and stopped in reverse.
//
//   std::unique_ptr<GfxDeviceGLES> device;
//   if (!StartBenchmarkGLES(device, 64, 64)) state.SkipWithError("no OpenGL ES context");
//   GpuProgram* program = BindBenchmarkProgram(*device, text, output, values);
//   ...
//   StopBenchmarkGLES(device);
#include "Platform/OpenGLES/EAGLContext.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/opengles/ContextGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/utilities/TextureIdMap.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <cstdlib>
#include <cstring>
#include <memory>

inline bool StartBenchmarkGLES(std::unique_ptr<GfxDeviceGLES>& device, int width, int height)
{
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    EAGLContextSetCreatableAPIs(EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES3));
    TextureIdMap::Initialize();
    device = std::make_unique<GfxDeviceGLES>();
    if (!device->Init(kGfxLevelES3) || !ContextGLES::ResizeDefaultSurface(width, height))
        return false;
    SetRealGfxDevice(device.get());
    device->SetViewport(RectT<int>(0, 0, width, height));
    return true;
}

inline void StopBenchmarkGLES(std::unique_ptr<GfxDeviceGLES>& device)
{
    if (device == nullptr)
        return;
    SetRealGfxDevice(nullptr);
    device.reset();
    TextureIdMap::Cleanup();
}

// The program of `text` with `sheet`'s values prepared into `values` and bound; null when it fails.
inline GpuProgram* BindBenchmarkProgram(GfxDeviceGLES& device, const char* text, CreateGpuProgramOutput& output,
                                        dynamic_array<uint8_t>& values,
                                        const ShaderPropertySheet& sheet = ShaderPropertySheet())
{
    GfxProgramBlob blob;
    blob.resize_initialized(std::strlen(text));
    std::memcpy(blob.data(), text, blob.size());
    GpuProgram* program = device.CreateGpuProgram(kShaderGpuProgramGLES3, blob, output);
    if (program == nullptr || !program->IsSupported())
    {
        delete program;
        return nullptr;
    }
    output.m_Params->PrepareValues(&sheet, nullptr, values, 0, nullptr, nullptr);
    GpuProgram* programs[kShaderTypeCount] = {program};
    const GpuProgramParameters* params[kShaderTypeCount] = {output.m_Params};
    const uint8_t* data[kShaderTypeCount] = {values.data()};
    device.SetShadersThreadable(programs, params, data);
    return program;
}
