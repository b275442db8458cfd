// A compute dispatch through ComputeShader (a value set by name, an output
// buffer bound by name, the dispatch with its constant-buffer upload and
// resource bindings) beside the same device calls made directly with
// arguments prepared once, on a device whose compute calls do nothing.
#include "Benchmarks/BenchmarkMain.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Shaders/Compute/ComputeShader.h"
#include "Runtime/Shaders/GraphicsCaps.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace compute_shader_benchmarks
{
// Counts what reaches it, so that neither side's calls can be left out.
class CountingDevice : public NullGfxDevice
{
public:
    // Takes on the renderer and level that MakeShader's variant targets, and turns on the compute
    // cap. If either side's numbers change, change both, since the variant is described by exactly
    // these two values.
    CountingDevice()
    {
        m_Renderer = kGfxRendererOpenGLES3x;
        GetGraphicsCaps().gles.m_DeviceLevel = 3;
        GetGraphicsCaps().m_ShaderCaps |= kShaderCapsCompute;
        SetMainGfxDevice(this);
        SetRealGfxDevice(this);
    }
    ~CountingDevice() override
    {
        // The device lives on a benchmark's stack, so both global pointers are cleared before it
        // goes. The next benchmark then installs its own.
        SetMainGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
    }
    // The device's own address serves as a handle that is not null. Nothing is allocated, so
    // DestroyComputeProgram only has to reset it.
    ComputeProgramHandle CreateComputeProgram(const uint8_t*, size_t) override { return ComputeProgramHandle(this); }
    void DestroyComputeProgram(ComputeProgramHandle& program) override { program.Reset(); }
    void SetComputeProgram(ComputeProgramHandle) override { ++m_Calls; }
    void UpdateComputeConstantBuffers(unsigned, ConstantBufferHandle*, uint32_t dirty, const uint8_t* data,
                                      const uint32_t*, const uint32_t*, const int*) override
    {
        // Reads the first data byte as well as the dirty value, so the upload's contents are used
        // too. The data must hold at least one byte.
        m_Calls += dirty + data[0];
    }
    void UpdateComputeResources(const ComputeResourceBindings& b) override { m_Calls += b.outBuffers[0].m_ID; }
    void DispatchComputeProgram(ComputeProgramHandle, uint32_t x, uint32_t, uint32_t) override { m_Calls += x; }
    uint64_t m_Calls = 0;
};

Tintwork::FastPropertyName Name(const char* text)
{
    Tintwork::FastPropertyName name;
    name.Init(text);
    return name;
}

// One kernel with an output buffer and one constant buffer of four values.
void MakeShader(ComputeShader& shader)
{
    ComputeShaderVariant variant;
    variant.targetRenderer = kGfxRendererOpenGLES3x;
    variant.targetLevel = 3;
    ComputeShaderCB cb;
    cb.name = Name("Params");
    cb.byteSize = 64;
    const char* params[] = {"_Scale", "_Offset", "_Time", "_Count"};
    for (int i = 0; i < 4; ++i)
    {
        ComputeShaderParam p;
        p.name = Name(params[i]);
        // Gives offsets 0, 16, 32 and 48, four floats each, which fill the 64 bytes of the buffer.
        // "_Time" is the third name and so starts at byte 32.
        p.offset = 16 * i;
        p.colCount = 4;
        cb.params.push_back(p);
    }
    variant.constantBuffers.push_back(cb);
    ComputeShaderKernel kernel;
    kernel.name = Name("CSMain");
    kernel.code = {'x'};
    ComputeShaderResource use;
    // The kernel refers to its constant buffer by name, so this must match cb.name above.
    use.name = Name("Params");
    kernel.cbs.push_back(use);
    ComputeShaderResource out;
    out.name = Name("Result");
    kernel.outBuffers.push_back(out);
    variant.kernels.push_back(kernel);
    shader.GetVariants().push_back(variant);
    shader.AwakeFromLoad(kDefaultAwakeFromLoad);
}

void DispatchThroughComputeShader(benchmark::State& state)
{
    CountingDevice device;
    ComputeShader& shader = *Object::Produce<ComputeShader>();
    MakeShader(shader);
    // Both names are made once, outside the loop, so the timing covers the setting by name and not
    // the making of names.
    const Tintwork::FastPropertyName time = Name("_Time"), result = Name("Result");
    float value[4] = {1, 2, 3, 4};
    for (auto _ : state)
    {
        value[0] += 1.0f;
        shader.SetValueParam(time, sizeof(value), value);
        shader.SetBufferParam(0, result, ComputeBufferID(7));
        shader.DispatchComputeShader(0, 8, 1, 1);
    }
    benchmark::DoNotOptimize(device.m_Calls);
    state.SetItemsProcessed(state.iterations());
    // Must come before the function returns: the device is a local, and it is still installed
    // while the shader is destroyed.
    DestroySingleObject(&shader);
}
BENCHMARK(DispatchThroughComputeShader);

void BaselineRawDeviceCalls(benchmark::State& state)
{
    CountingDevice device;
    ComputeProgramHandle program(&device);
    ConstantBufferHandle cb;
    // Stands in for the shader's 64-byte constant buffer. Byte 0 stays zero, because the loop
    // writes only bytes 32 to 47.
    uint8_t data[64] = {};
    const uint32_t sizes[1] = {64}, offsets[1] = {0};
    const int bindPoints[1] = {0};
    ComputeResourceBindings bindings;
    bindings.outCount = 1;
    bindings.outBuffers[0] = ComputeBufferID(7);
    float value[4] = {1, 2, 3, 4};
    for (auto _ : state)
    {
        value[0] += 1.0f;
        // Byte 32 is where MakeShader puts "_Time" (index 2 times 16). A change to the layout
        // there must be repeated here.
        std::memcpy(data + 32, value, sizeof(value));
        GfxDevice& d = GetGfxDevice();
        d.SetComputeProgram(program);
        // With these arguments one pass adds 1 for the program, 1 + 0 for the upload, 7 for the
        // buffer ID and 8 for the dispatch, 17 in all.
        d.UpdateComputeConstantBuffers(1, &cb, 1, data, sizes, offsets, bindPoints);
        d.UpdateComputeResources(bindings);
        d.DispatchComputeProgram(program, 8, 1, 1);
    }
    benchmark::DoNotOptimize(device.m_Calls);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BaselineRawDeviceCalls);
} // namespace compute_shader_benchmarks

// The shader is an engine object: the engine runs around the benchmarks.
int main(int argc, char** argv)
{
    return RunBenchmarksInEngine(argc, argv);
}
