// The OpenGL ES device on Mesa, each beside its baseline: reading back a
// 1920x1080 frame through the device (as RGBA bytes and into CPU images)
// beside memcpy of the same bytes; draws through the device (state cache on)
// beside the raw GL calls a draw needs without one; uniform values through
// the uniform cache beside direct glUniform calls; a dynamic buffer rewritten
// every frame on pooled storage beside orphaning it with glBufferData; compute
// dispatches through the device (memory barriers only where a read needs one)
// beside the same GL calls with exactly the one barrier the work needs; a frame
// of dynamic-VBO chunks through the device's dynamic VBO (sequential mapped
// chunks in preset buffers) beside one of dynamic buffers with no preset sizes.
#include <benchmark/benchmark.h>

#include "Platform/OpenGLES/EAGLContext.h"
#include "Runtime/GfxDevice/opengles/ContextGLES.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/utilities/TextureIdMap.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Mesh/DynamicVBO.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

std::unique_ptr<GfxDeviceGLES> MakeDevice(int width = kWidth, int height = kHeight,
                                          GfxDeviceLevelGL level = kGfxLevelES3)
{
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    EAGLContextSetCreatableAPIs(EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES3));
    auto device = std::make_unique<GfxDeviceGLES>();
    if (!device->Init(level) || !ContextGLES::ResizeDefaultSurface(width, height))
        return nullptr;
    return device;
}

// Eight colour uniforms summed: enough values for the cache to matter.
const char* const kProgram =
    "#ifdef VERTEX\n#version 300 es\nin highp vec2 in_POSITION0;\n"
    "void main() { gl_Position = vec4(in_POSITION0, 0.0, 1.0); }\n#endif\n"
    "#ifdef FRAGMENT\n#version 300 es\nuniform vec4 _C0;\nuniform vec4 _C1;\nuniform vec4 _C2;\nuniform vec4 _C3;\n"
    "uniform vec4 _C4;\nuniform vec4 _C5;\nuniform vec4 _C6;\nuniform vec4 _C7;\n"
    "layout(location = 0) out vec4 SV_Target0;\n"
    "void main() { SV_Target0 = _C0 + _C1 + _C2 + _C3 + _C4 + _C5 + _C6 + _C7; }\n#endif\n";
constexpr int kUniformCount = 8;
constexpr int kDrawSize = 8;

// A device with the program, a triangle and the prepared values of a sheet.
struct DrawScene
{
    std::unique_ptr<GfxDeviceGLES> device;
    CreateGpuProgramOutput output;
    std::unique_ptr<GpuProgram> program;
    GfxBuffer* vertices = nullptr;
    VertexDeclaration* layout = nullptr;
    ShaderPropertySheet sheet;
    dynamic_array<uint8_t> values;
    Tintwork::FastPropertyName names[kUniformCount];

    bool Make()
    {
        device = MakeDevice(kDrawSize, kDrawSize);
        if (device == nullptr)
            return false;
        TextureIdMap::Initialize();
        SetRealGfxDevice(device.get());
        device->SetViewport(RectT<int>(0, 0, kDrawSize, kDrawSize));
        GfxProgramBlob blob;
        blob.resize_initialized(std::strlen(kProgram));
        std::memcpy(blob.data(), kProgram, blob.size());
        program.reset(device->CreateGpuProgram(kShaderGpuProgramGLES3, blob, output));
        if (program == nullptr || !program->IsSupported())
            return false;
        // Clockwise: the device's front faces, so that back-face culling keeps it.
        const float triangle[] = {-1, -1, -1, 1, 1, -1};
        GfxBufferDesc desc;
        desc.size = sizeof(triangle);
        desc.target = kGfxBufferTargetVertex;
        vertices = device->CreateBuffer(desc, triangle, 0);
        VertexChannelsInfo info;
        info.channels[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 2};
        layout = device->GetVertexDeclaration(info);
        char name[8];
        for (int i = 0; i < kUniformCount; ++i)
        {
            std::snprintf(name, sizeof(name), "_C%d", i);
            names[i].Init(name);
            sheet.SetVector(names[i], Vector4f(0.01f * i, 0, 0, 1));
        }
        return true;
    }
    void Prepare() { output.m_Params->PrepareValues(&sheet, nullptr, values, 0, nullptr, nullptr); }
    void SetShaders()
    {
        GpuProgram* programs[kShaderTypeCount] = {program.get()};
        const GpuProgramParameters* params[kShaderTypeCount] = {output.m_Params};
        const uint8_t* data[kShaderTypeCount] = {values.data()};
        device->SetShadersThreadable(programs, params, data);
    }
    void Draw()
    {
        VertexStreamSource stream;
        stream.buffer = vertices;
        stream.stride = 8;
        DrawBuffersRange range;
        range.vertexCount = 3;
        device->DrawBuffers(nullptr, 0, &stream, 1, &range, 1, layout, ShaderChannelMask(output.m_ShaderChannels));
    }
    ~DrawScene()
    {
        if (device == nullptr)
            return;
        if (vertices != nullptr)
            device->DeleteBuffer(vertices);
        program.reset();
        SetRealGfxDevice(nullptr);
        device.reset();
        TextureIdMap::Cleanup();
    }
};

// One draw with the same states, program and values as the last: what most
// draws of a frame look like to the cache.
void BM_DrawThroughDevice(benchmark::State& state)
{
    DrawScene scene;
    if (!scene.Make())
    {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    GfxDeviceGLES& device = *scene.device;
    GfxBlendState blendDesc;
    blendDesc.renderTarget[0].dstBlend = kBlendOne;
    const DeviceBlendState* blend = device.CreateBlendState(blendDesc);
    const DeviceDepthState* depth = device.CreateDepthState(GfxDepthState{0, kFuncDisabled});
    const DeviceRasterState* raster = device.CreateRasterState(GfxRasterState());
    scene.Prepare();
    // The first draw compiles the driver's shaders: not part of the measure.
    scene.SetShaders();
    scene.Draw();
    device.FinishRendering();
    for (auto _ : state)
    {
        device.SetBlendState(blend);
        device.SetDepthState(depth);
        device.SetRasterState(raster);
        scene.SetShaders();
        scene.Draw();
    }
    device.FinishRendering();
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_DrawThroughDevice);

// The same draw as raw GL without a cache: every state, the program, every
// uniform and the attribute set again before each draw.
void BM_DrawBaselineRawGL(benchmark::State& state)
{
    DrawScene scene;
    if (!scene.Make())
    {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    const ApiGLES& gl = scene.device->GetApi();
    auto* glsl = static_cast<GlslGpuProgramGLES*>(scene.program.get());
    const GLuint program = glsl->GetGLProgram();
    GLint locations[kUniformCount];
    char name[8];
    for (int i = 0; i < kUniformCount; ++i)
    {
        std::snprintf(name, sizeof(name), "_C%d", i);
        locations[i] = gl.glGetUniformLocation(program, name);
    }
    GLuint vao = 0;
    gl.glGenVertexArrays(1, &vao);
    const GLuint buffer = static_cast<BufferGLES*>(scene.vertices)->GetName();
    scene.Prepare();
    scene.SetShaders();
    scene.Draw();
    gl.glFinish();
    for (auto _ : state)
    {
        gl.glEnable(GL_BLEND);
        gl.glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ONE, GL_ZERO);
        gl.glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
        gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl.glDisable(GL_DEPTH_TEST);
        gl.glDepthMask(GL_FALSE);
        gl.glEnable(GL_CULL_FACE);
        gl.glCullFace(GL_BACK);
        gl.glDisable(GL_POLYGON_OFFSET_FILL);
        gl.glUseProgram(program);
        for (int i = 0; i < kUniformCount; ++i)
        {
            const float value[4] = {0.01f * i, 0, 0, 1};
            gl.glUniform4fv(locations[i], 1, value);
        }
        gl.glBindVertexArray(vao);
        gl.glBindBuffer(GL_ARRAY_BUFFER, buffer);
        gl.glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
        gl.glEnableVertexAttribArray(0);
        gl.glDrawArrays(GL_TRIANGLES, 0, 3);
    }
    gl.glFinish();
    gl.glDeleteVertexArrays(1, &vao);
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_DrawBaselineRawGL);

// Eight values applied and bound per draw, one of them changed each time.
void BM_UniformsThroughCache(benchmark::State& state)
{
    DrawScene scene;
    if (!scene.Make())
    {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    auto* glsl = static_cast<GlslGpuProgramGLES*>(scene.program.get());
    const GpuProgramParameters& params = *scene.output.m_Params;
    scene.Prepare();
    const uint8_t* begin = scene.values.data();
    const uint8_t* end = begin + scene.values.size();
    float* changing = nullptr;
    // The first value record's data: its first component changes each iteration.
    changing = reinterpret_cast<float*>(const_cast<uint8_t*>(begin) + 4);
    uint32_t applyID = 1;
    scene.device->UseProgram(glsl->GetGLProgram());
    float x = 0;
    for (auto _ : state)
    {
        *changing = (x += 1.0f / 1024.0f);
        glsl->ApplyGpuProgramGLES(applyID, params, begin, end);
        ++applyID;
        glsl->Bind(applyID, params, 0);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kUniformCount);
}
BENCHMARK(BM_UniformsThroughCache);

void BM_UniformsBaselineDirect(benchmark::State& state)
{
    DrawScene scene;
    if (!scene.Make())
    {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    const ApiGLES& gl = scene.device->GetApi();
    const GLuint program = static_cast<GlslGpuProgramGLES*>(scene.program.get())->GetGLProgram();
    GLint locations[kUniformCount];
    char name[8];
    for (int i = 0; i < kUniformCount; ++i)
    {
        std::snprintf(name, sizeof(name), "_C%d", i);
        locations[i] = gl.glGetUniformLocation(program, name);
    }
    gl.glUseProgram(program);
    float x = 0;
    for (auto _ : state)
    {
        x += 1.0f / 1024.0f;
        for (int i = 0; i < kUniformCount; ++i)
        {
            const float value[4] = {i == 0 ? x : 0.01f * i, 0, 0, 1};
            gl.glUniform4fv(locations[i], 1, value);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kUniformCount);
}
BENCHMARK(BM_UniformsBaselineDirect);

void BM_ReadbackThroughDevice(benchmark::State& state)
{
    std::unique_ptr<GfxDeviceGLES> device = MakeDevice();
    if (device == nullptr)
    {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    device->SetViewport(RectT<int>(0, 0, kWidth, kHeight));
    device->Clear(kGfxClearAll, ColorRGBAf(0.2f, 0.4f, 0.6f, 1), 1.0f, 0);
    device->FinishRendering();
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(device->CaptureScreenshot(0, 0, kWidth, kHeight, pixels.data()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels.size()));
}
BENCHMARK(BM_ReadbackThroughDevice)->Unit(benchmark::kMillisecond);

// The same frame into a CPU image: RGBA32 reads straight in, RGB24 converts on the CPU.
void BM_ReadbackImageThroughDevice(benchmark::State& state)
{
    std::unique_ptr<GfxDeviceGLES> device = MakeDevice();
    if (device == nullptr)
    {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    device->SetViewport(RectT<int>(0, 0, kWidth, kHeight));
    device->Clear(kGfxClearAll, ColorRGBAf(0.2f, 0.4f, 0.6f, 1), 1.0f, 0);
    device->FinishRendering();
    const TextureFormat format = state.range(0) == 4 ? kTexFormatRGBA32 : kTexFormatRGB24;
    const int pixelBytes = GetBytesFromTextureFormat(format);
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * size_t(pixelBytes));
    ImageReference image(kWidth, kHeight, kWidth * pixelBytes, format, pixels.data());
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(device->ReadbackImage(image, 0, 0, kWidth, kHeight, 0, 0));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size_t(kWidth) * kHeight * 4));
}
BENCHMARK(BM_ReadbackImageThroughDevice)->Arg(4)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_ReadbackBaselineMemcpy(benchmark::State& state)
{
    std::vector<uint8_t> source(size_t(kWidth) * kHeight * 4, 7), pixels(source.size());
    for (auto _ : state)
    {
        std::memcpy(pixels.data(), source.data(), source.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels.size()));
}
BENCHMARK(BM_ReadbackBaselineMemcpy)->Unit(benchmark::kMillisecond);

constexpr size_t kBufferBytes = 64 * 1024;

// One frame: the buffer is rewritten while the previous frame's draw may read it,
// a draw reads it, the frame ends (the pool's fence and recycling).
void BM_BufferUpdateThroughPool(benchmark::State& state)
{
    std::unique_ptr<GfxDeviceGLES> device = MakeDevice(64, 64);
    if (device == nullptr)
    {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    GfxBufferDesc desc;
    desc.size = kBufferBytes;
    desc.target = kGfxBufferTargetVertex;
    desc.mode = kGfxBufferModeDynamic;
    std::vector<uint8_t> data(kBufferBytes, 3);
    GfxBuffer* buffer = device->CreateBuffer(desc, data.data(), 0);
    for (auto _ : state)
    {
        device->UpdateBuffer(buffer, data.data(), 0);
        static_cast<BufferGLES*>(buffer)->RecordRender(device->GetBufferPool());
        device->EndFrame();
    }
    device->FinishRendering();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBufferBytes));
    device->DeleteBuffer(buffer);
}
BENCHMARK(BM_BufferUpdateThroughPool);

// The same bytes handed to the driver, which orphans the old storage itself.
void BM_BufferUpdateBaselineOrphaning(benchmark::State& state)
{
    std::unique_ptr<GfxDeviceGLES> device = MakeDevice(64, 64);
    if (device == nullptr)
    {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    const ApiGLES& gl = device->GetApi();
    std::vector<uint8_t> data(kBufferBytes, 3);
    GLuint name = 0;
    gl.glGenBuffers(1, &name);
    for (auto _ : state)
    {
        gl.glBindBuffer(GL_COPY_WRITE_BUFFER, name);
        gl.glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(kBufferBytes), data.data(), GL_DYNAMIC_DRAW);
        gl.glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    }
    gl.glFinish();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBufferBytes));
    gl.glDeleteBuffers(1, &name);
}
BENCHMARK(BM_BufferUpdateBaselineOrphaning);
// Four kernels each write their own buffer from an input no shader writes, then a
// fifth reads the first one's output: one storage barrier is all the work needs.
constexpr int kDispatchOutputs = 4;
const char* const kFanOutKernel = "#version 310 es\nlayout(local_size_x = 16) in;\n"
                                  "layout(std430, binding = 0) readonly buffer In { uint a[]; };\n"
                                  "layout(std430, binding = 1) buffer Out { uint b[]; };\n"
                                  "void main() { uint i = gl_GlobalInvocationID.x; b[i] = a[i] * 3u + 1u; }\n";

struct DispatchScene
{
    std::unique_ptr<GfxDeviceGLES> device;
    ComputeProgramHandle program;
    GfxBuffer* input = nullptr;
    GfxBuffer* outputs[kDispatchOutputs] = {};
    GfxBuffer* last = nullptr;

    bool Make()
    {
        device = MakeDevice(8, 8, kGfxLevelES31AEP);
        if (device == nullptr || !device->GetApi().GetCaps().hasCompute)
            return false;
        program =
            device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(kFanOutKernel), std::strlen(kFanOutKernel));
        input = Buffer();
        for (GfxBuffer*& output : outputs)
            output = Buffer();
        last = Buffer();
        return program.IsValid();
    }
    GfxBuffer* Buffer()
    {
        GfxBufferDesc desc;
        desc.size = 64;
        desc.target = kGfxBufferTargetStructured;
        desc.computeBufferID = device->CreateComputeBufferID();
        return device->CreateBuffer(desc, nullptr, 0);
    }
    static uint32_t Name(GfxBuffer* buffer) { return static_cast<BufferGLES*>(buffer)->GetName(); }
    void Dispatch(GfxBuffer* in, GfxBuffer* out)
    {
        ComputeResourceBindings bindings;
        bindings.inBufferCount = 1;
        bindings.inBuffers[0] = in->GetDesc().computeBufferID;
        bindings.outCount = 1;
        bindings.outBuffers[0] = out->GetDesc().computeBufferID;
        bindings.outBindPoints[0] = 1;
        device->UpdateComputeResources(bindings);
        device->DispatchComputeProgram(program, 1, 1, 1);
    }
    ~DispatchScene()
    {
        if (device == nullptr)
            return;
        device->FinishRendering();
        for (GfxBuffer* buffer : {input, outputs[0], outputs[1], outputs[2], outputs[3], last})
            device->DeleteBuffer(buffer);
        device->DestroyComputeProgram(program);
    }
};

void BM_DispatchesThroughDevice(benchmark::State& state)
{
    DispatchScene scene;
    if (!scene.Make())
    {
        state.SkipWithError("no OpenGL ES compute");
        return;
    }
    for (auto _ : state)
    {
        for (GfxBuffer* output : scene.outputs)
            scene.Dispatch(scene.input, output);
        scene.Dispatch(scene.outputs[0], scene.last);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * (kDispatchOutputs + 1));
}
BENCHMARK(BM_DispatchesThroughDevice);

// The same dispatches as raw GL calls, with the one barrier before the read.
void BM_DispatchesBaselineRawGL(benchmark::State& state)
{
    DispatchScene scene;
    if (!scene.Make())
    {
        state.SkipWithError("no OpenGL ES compute");
        return;
    }
    const ApiGLES& gl = scene.device->GetApi();
    const GLuint program = GLuint(reinterpret_cast<uintptr_t>(scene.program.object));
    gl.glUseProgram(program);
    auto dispatch = [&](GfxBuffer* in, GfxBuffer* out)
    {
        gl.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, DispatchScene::Name(in));
        gl.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, DispatchScene::Name(out));
        gl.glDispatchCompute(1, 1, 1);
    };
    for (auto _ : state)
    {
        for (GfxBuffer* output : scene.outputs)
            dispatch(scene.input, output);
        gl.glMemoryBarrier(GL_SHADER_STORAGE_BARRIER_BIT);
        dispatch(scene.outputs[0], scene.last);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * (kDispatchOutputs + 1));
}
BENCHMARK(BM_DispatchesBaselineRawGL);
} // namespace

// A frame of small dynamic geometry (sprites, UI): each chunk of a quad (four
// vertices, six indices) is written, released and drawn before the next, then
// the frame ends.
constexpr int kChunksPerFrame = 64;

void DrawChunkFrames(benchmark::State& state, DynamicVBO& vbo, DrawScene& scene)
{
    const float quad[] = {-1, -1, -1, 1, 1, -1, 1, 1};
    const uint16_t indices[] = {0, 1, 2, 2, 1, 3};
    const ShaderChannelMask channels = ShaderChannelMask(scene.output.m_ShaderChannels);
    uint32_t frame = 0;
    scene.Prepare();
    scene.SetShaders();
    auto oneFrame = [&]
    {
        for (int i = 0; i < kChunksPerFrame; ++i)
        {
            DynamicVBOChunkHandle chunk;
            if (!vbo.GetChunk(8, 4, 6, kPrimitiveTriangles, &chunk))
                return false;
            std::memcpy(chunk.vbPtr, quad, sizeof(quad));
            std::memcpy(chunk.ibPtr, indices, sizeof(indices));
            vbo.ReleaseChunk(chunk, 4, 6);
            vbo.DrawChunk(chunk, channels, channels, scene.layout, nullptr, 0);
        }
        vbo.SwapBuffers(++frame);
        scene.device->EndFrame();
        return true;
    };
    // The first frame sizes the buffers and compiles the driver's shaders.
    if (!oneFrame())
    {
        state.SkipWithError("no dynamic chunk");
        return;
    }
    scene.device->FinishRendering();
    for (auto _ : state)
        if (!oneFrame())
        {
            state.SkipWithError("no dynamic chunk");
            break;
        }
    scene.device->FinishRendering();
    state.SetItemsProcessed(int64_t(state.iterations()) * kChunksPerFrame);
}

void BM_DynamicChunksThroughDevice(benchmark::State& state)
{
    DrawScene scene;
    if (!scene.Make())
    {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    std::unique_ptr<DynamicVBO> vbo(scene.device->CreateDynamicVBO());
    DrawChunkFrames(state, *vbo, scene);
}
BENCHMARK(BM_DynamicChunksThroughDevice);

// The same frames on dynamic buffers grown from no preset size: each chunk is a
// mapped range of a buffer the previous chunk's draw still reads.
void BM_DynamicChunksBaselineDynamicBuffers(benchmark::State& state)
{
    DrawScene scene;
    if (!scene.Make())
    {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    GenericDynamicVBO vbo(*scene.device, kGfxBufferModeDynamic, 0, 0);
    DrawChunkFrames(state, vbo, scene);
}
BENCHMARK(BM_DynamicChunksBaselineDynamicBuffers);

BENCHMARK_MAIN();
