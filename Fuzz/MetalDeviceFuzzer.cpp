// Metal program and compute blobs and texture uploads of any format, size and
// data length, through the Metal device on the framework stand-in. The first
// byte chooses the kind; the rest is the blob or the upload's description and
// pixels. A bad input is refused or logged, never read past.
#include "Fuzz/FuzzEngine.h"
#include "Platform/Metal/Metal.h"
#include "PlatformDependent/iPhonePlayer/System/OrreryShellCallbacks.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/Graphics/GraphicsFormat.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{
MTLDevice* s_StandIn = nullptr;
GfxDeviceMetal* s_Device = nullptr;

void* StandInDevice()
{
    return s_StandIn;
}

// A blob whose declared entry point exists, so that fuzzed bytes reach compilation too.
bool WriteSeeds(const std::string& folder)
{
    const std::string source = "vertex float4 vert(uint id [[vertex_id]]) { return 0; }\n";
    std::vector<uint8_t> program = {0};
    const uint32_t offset = 4 + 5;
    program.insert(program.end(), reinterpret_cast<const uint8_t*>(&offset),
                   reinterpret_cast<const uint8_t*>(&offset) + 4);
    program.insert(program.end(), {'v', 'e', 'r', 't', 0});
    program.insert(program.end(), source.begin(), source.end());
    std::vector<uint8_t> compute = {2};
    const std::string kernel = "kernel void computeMain(uint id [[thread_position_in_grid]]) {}";
    compute.insert(compute.end(), kernel.begin(), kernel.end());
    const uint32_t threads[3] = {8, 8, 1};
    compute.insert(compute.end(), reinterpret_cast<const uint8_t*>(threads),
                   reinterpret_cast<const uint8_t*>(threads) + 12);
    std::vector<uint8_t> upload = {3, 4, 4, 4, 1, 0};
    upload.resize(upload.size() + 64, 0x7F);
    return WriteFuzzSeed(folder, "program", program.data(), program.size()) &&
           WriteFuzzSeed(folder, "compute", compute.data(), compute.size()) &&
           WriteFuzzSeed(folder, "upload", upload.data(), upload.size());
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    StartFuzzEngineWithSeeds(*argc, *argv, "-write_metal_seeds=", &WriteSeeds);
    s_StandIn = new MTLDevice(MTLDeviceAnswers());
    OrreryShellCallbacks shell = *OrreryGetShellCallbacks();
    shell.MetalDevice = &StandInDevice;
    OrreryInstallShellCallbacks(&shell);
    s_Device = static_cast<GfxDeviceMetal*>(CreateMetalGfxDevice());
    if (s_Device == nullptr)
        return 1;
    SetRealGfxDevice(s_Device);
    SetMainGfxDevice(s_Device);
    s_Device->BeginFrame();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (s_Device == nullptr || size < 1)
        return 0;
    const uint8_t kind = data[0] % 4;
    ++data;
    --size;
    if (kind <= 1)
    {
        GfxProgramBlob blob;
        blob.resize_initialized(size);
        if (size != 0)
            std::memcpy(blob.data(), data, size);
        GpuProgramMetal* program =
            CreateMetalShaderTintwork(kind == 0 ? kShaderGpuProgramMetalVS : kShaderGpuProgramMetalFS, blob);
        if (program != nullptr)
            s_Device->DestroyGpuProgram(program);
    }
    else if (kind == 2)
    {
        ComputeProgramHandle program = s_Device->CreateComputeProgram(data, size);
        if (program.IsValid())
            s_Device->DestroyComputeProgram(program);
    }
    else if (size >= 5)
    {
        // Format, width, height, mip count, dimension; the rest is the pixels, of any length.
        const GraphicsFormat format = GraphicsFormat(data[0] % kGraphicsFormatCount);
        const int width = data[1] % 64 + 1, height = data[2] % 64 + 1, mips = data[3] % 8 + 1;
        const TextureDimension dim = (data[4] & 1) != 0 ? kTexDimCUBE : kTexDim2D;
        const TextureID id(GfxDevice::ms_TextureIDGenerator.fetch_add(1, std::memory_order_relaxed));
        const uint8_t* pixels = data + 5;
        const int length = int(size - 5);
        s_Device->UploadTexture2D(id, dim, pixels, length, width, height, format, mips, TextureUploadFlags(0), 0);
        s_Device->UploadTextureSubData2D(id, pixels, length, data[3] % 4, data[1] % 8, data[2] % 8, width / 2 + 1,
                                         height / 2 + 1, format);
        s_Device->DeleteTexture(id);
    }
    s_Device->FinishRendering();
    // The stand-in logs every call for tests to read; here nothing reads it.
    MTLStandIn::ClearCallLog();
    return 0;
}
