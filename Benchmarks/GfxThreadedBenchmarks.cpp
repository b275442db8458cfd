// The threaded graphics device, each beside its baseline in the same run:
// recording 100,000 draw commands through the client (the render thread
// replaying them on a null device, and into a display list with no reader)
// beside memcpy of the same bytes (checked against what the ring carried);
// the measure is the CPU column, the main thread's own time; the
// main thread's time for a frame of 1,000 draws on OpenGL ES on Mesa through
// the client (CPU time of this thread: waiting for the render thread costs
// none) beside the same frame on the device called directly.
#include <benchmark/benchmark.h>

#include "Benchmarks/GLESBenchmarkDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/opengles/ContextGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDisplayList.h"
#include "Runtime/GfxDevice/threaded/GfxThreadedPayloads.h"
#include "Runtime/GfxDevice/utilities/TextureIdMap.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Threads/ThreadedStreamBuffer.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
constexpr int kRecordedDraws = 100000;
constexpr int kFrameDraws = 1000;
// One draw command: its id, the record, one stream and one range.
constexpr size_t kDrawCommandBytes =
    sizeof(uint32_t) + 4 + sizeof(GfxDrawBuffersPayload) + sizeof(VertexStreamSource) + sizeof(DrawBuffersRange);

GfxDevice* HandOver(void* device)
{
    return static_cast<GfxDevice*>(device);
}

void RecordDraws(GfxDevice& device, GfxBuffer* buffer, int count)
{
    VertexStreamSource stream;
    stream.buffer = buffer;
    stream.stride = 8;
    DrawBuffersRange range{};
    range.vertexCount = 3;
    range.instanceCount = 1;
    for (int i = 0; i < count; ++i)
    {
        range.firstVertex = uint32_t(i);
        device.DrawBuffers(nullptr, 0, &stream, 1, &range, 1, nullptr, 1);
    }
}

void BM_RecordDrawsThroughClient(benchmark::State& state)
{
    NullGfxDevice real;
    GfxDeviceClient* client = CreateGfxDeviceClient(kGfxThreadingModeThreaded, 0, &HandOver, &real, nullptr);
    ThreadedStreamBuffer* ring = client->GetCommandQueue();
    const uint64_t releasedBefore = ring->GetReleasedReadTotal();
    for (auto _ : state)
    {
        RecordDraws(*client, nullptr, kRecordedDraws);
        client->FinishRendering();
    }
    // What went through the ring per draw: the baseline must copy as much. The
    // finishing command, the tails skipped at the wraps and the commands the
    // render thread has run but not yet released (it answers first) move it by
    // a fraction of a byte; a change of the record moves it by 4 bytes or more.
    const double ringBytesPerDraw =
        double(ring->GetReleasedReadTotal() - releasedBefore) / (double(state.iterations()) * double(kRecordedDraws));
    DestroyGfxDeviceClient(client);
    state.counters["ring_bytes_per_draw"] = ringBytesPerDraw;
    if (std::fabs(ringBytesPerDraw - double(kDrawCommandBytes)) > 1.0)
        state.SkipWithError("the baseline no longer copies the bytes a draw records");
    state.SetBytesProcessed(int64_t(state.iterations()) * kRecordedDraws * int64_t(kDrawCommandBytes));
}
BENCHMARK(BM_RecordDrawsThroughClient)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same draws recorded into a display list: the writer alone, with no
// render thread reading behind it.
void BM_RecordDrawsIntoDisplayList(benchmark::State& state)
{
    NullGfxDevice real;
    GfxDeviceClient* client = CreateGfxDeviceClient(kGfxThreadingModeNonThreaded, 0, &HandOver, &real, nullptr);
    ShaderPropertySheet properties;
    for (auto _ : state)
    {
        client->BeginRecording();
        RecordDraws(*client, nullptr, kRecordedDraws);
        state.PauseTiming();
        // Ending runs the list once: not part of the measure.
        GfxDisplayList* list = nullptr;
        if (client->EndRecording(&list, properties))
            list->Release();
        state.ResumeTiming();
    }
    DestroyGfxDeviceClient(client);
    state.SetBytesProcessed(int64_t(state.iterations()) * kRecordedDraws * int64_t(kDrawCommandBytes));
}
BENCHMARK(BM_RecordDrawsIntoDisplayList)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RecordDrawsBaselineMemcpy(benchmark::State& state)
{
    std::vector<uint8_t> command(kDrawCommandBytes, 1);
    std::vector<uint8_t> ring(size_t(kRecordedDraws) * kDrawCommandBytes);
    for (auto _ : state)
    {
        uint8_t* destination = ring.data();
        for (int i = 0; i < kRecordedDraws; ++i, destination += kDrawCommandBytes)
        {
            command[8] = uint8_t(i);
            std::memcpy(destination, command.data(), kDrawCommandBytes);
        }
        benchmark::DoNotOptimize(ring.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kRecordedDraws * int64_t(kDrawCommandBytes));
}
BENCHMARK(BM_RecordDrawsBaselineMemcpy)->Unit(benchmark::kMillisecond)->UseRealTime();

const char* const kProgram = "#ifdef VERTEX\n#version 300 es\nin highp vec2 in_POSITION0;\n"
                             "void main() { gl_Position = vec4(in_POSITION0, 0.0, 1.0); }\n#endif\n"
                             "#ifdef FRAGMENT\n#version 300 es\nuniform vec4 _Color;\n"
                             "layout(location = 0) out vec4 SV_Target0;\n"
                             "void main() { SV_Target0 = _Color; }\n#endif\n";

// An OpenGL ES device with a program bound and a triangle to draw.
struct GLESScene
{
    std::unique_ptr<GfxDeviceGLES> device;
    CreateGpuProgramOutput output;
    std::unique_ptr<GpuProgram> program;
    GfxBuffer* vertices = nullptr;
    VertexDeclaration* layout = nullptr;
    dynamic_array<uint8_t> values;

    bool Make()
    {
        if (!StartBenchmarkGLES(device, 64, 64))
            return false;
        ShaderPropertySheet sheet;
        Tintwork::FastPropertyName color;
        color.Init("_Color");
        sheet.SetVector(color, Vector4f(1, 0.5f, 0, 1));
        program.reset(BindBenchmarkProgram(*device, kProgram, output, values, sheet));
        if (program == nullptr)
            return false;
        const float triangle[] = {-1, -1, -1, 1, 1, -1};
        GfxBufferDesc desc;
        desc.size = sizeof(triangle);
        desc.target = kGfxBufferTargetVertex;
        vertices = device->CreateBuffer(desc, triangle, 0);
        VertexChannelsInfo info;
        info.channels[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 2};
        layout = device->GetVertexDeclaration(info);
        return true;
    }
    ~GLESScene()
    {
        if (device == nullptr)
            return;
        if (vertices != nullptr)
            device->DeleteBuffer(vertices);
        program.reset();
        StopBenchmarkGLES(device);
    }
};

void DrawFrame(GfxDevice& device, GLESScene& scene)
{
    VertexStreamSource stream;
    stream.buffer = scene.vertices;
    stream.stride = 8;
    DrawBuffersRange range{};
    range.vertexCount = 3;
    range.instanceCount = 1;
    device.BeginFrame();
    device.Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    for (int i = 0; i < kFrameDraws; ++i)
        device.DrawBuffers(nullptr, 0, &stream, 1, &range, 1, scene.layout,
                           ShaderChannelMask(scene.output.m_ShaderChannels));
    device.EndFrame();
    device.PresentFrame();
}

void BM_FrameThroughClientOnGLES(benchmark::State& state)
{
    GLESScene scene;
    if (!scene.Make())
    {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    GfxDeviceClient* client =
        CreateGfxDeviceClient(kGfxThreadingModeThreaded, 0, &HandOver, scene.device.get(), nullptr);
    DrawFrame(*client, scene);
    client->FinishRendering();
    for (auto _ : state)
        DrawFrame(*client, scene);
    client->FinishRendering();
    DestroyGfxDeviceClient(client);
    SetRealGfxDevice(scene.device.get());
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrameDraws);
}
BENCHMARK(BM_FrameThroughClientOnGLES)->Unit(benchmark::kMicrosecond);

void BM_FrameBaselineDirectGLES(benchmark::State& state)
{
    GLESScene scene;
    if (!scene.Make())
    {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    DrawFrame(*scene.device, scene);
    scene.device->FinishRendering();
    for (auto _ : state)
        DrawFrame(*scene.device, scene);
    scene.device->FinishRendering();
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrameDraws);
}
BENCHMARK(BM_FrameBaselineDirectGLES)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
