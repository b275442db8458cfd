// Batching and instancing on OpenGL ES on Mesa, beside their baseline in the
// same run: a frame of 1,000 small cubes written into dynamic batches (as many
// as the index limit needs), and drawn GPU-instanced (128 per draw), against
// the same cubes drawn one draw each, waited for with glFinish.
#include <benchmark/benchmark.h>

#include "Benchmarks/GLESBenchmarkDevice.h"
#include "Runtime/GfxDevice/DynamicBatching.h"
#include "Runtime/GfxDevice/InstancingBatcher.h"
#include "Runtime/Math/Color.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace batching_benchmarks
{
constexpr int kCubes = 1000;

const char* const kProgram =
    "#ifdef VERTEX\n#version 300 es\nin highp vec4 in_POSITION0;\nuniform highp mat4 orrery_ObjectToWorld;\n"
    "uniform highp mat4 orrery_MatrixVP;\n"
    "void main() { gl_Position = orrery_MatrixVP * (orrery_ObjectToWorld * in_POSITION0); }\n#endif\n"
    "#ifdef FRAGMENT\n#version 300 es\nlayout(location = 0) out vec4 SV_Target0;\n"
    "void main() { SV_Target0 = vec4(1.0, 0.5, 0.0, 1.0); }\n#endif\n";

// Takes its world matrix from the array by gl_InstanceID instead of a uniform set per draw.
// RunFrames checks for the array's length of 128, so the two have to change together.
const char* const kInstancedProgram =
    "#ifdef VERTEX\n#version 300 es\nin highp vec4 in_POSITION0;\nuniform highp mat4 orrery_MatrixVP;\n"
    "layout(std140) uniform OrreryInstancing_World { highp mat4 orrery_ObjectToWorldArray[128]; };\n"
    "void main() { gl_Position = orrery_MatrixVP * (orrery_ObjectToWorldArray[gl_InstanceID] * in_POSITION0); "
    "}\n#endif\n#ifdef FRAGMENT\n#version 300 es\nlayout(location = 0) out vec4 SV_Target0;\n"
    "void main() { SV_Target0 = vec4(1.0, 0.5, 0.0, 1.0); }\n#endif\n";

// Twelve triangles over the corners in the order Make pushes them: index = x + 2y + 4z, with 0 for
// the negative side and 1 for the positive. The first six indices thus cover the face at negative
// z.
const uint16_t kCubeIndices[36] = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                                   2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};

// A device with the program bound, one cube mesh (CPU and GPU copies) and 1,000 world matrices.
struct CubeScene
{
    std::unique_ptr<GfxDeviceGLES> device;
    CreateGpuProgramOutput output;
    std::unique_ptr<GpuProgram> program;
    GfxBuffer* vertices = nullptr;
    GfxBuffer* indices = nullptr;
    VertexDeclaration* layout = nullptr;
    dynamic_array<uint8_t> values;
    // The CPU copy of the cube, read by DrawBatched; the other two draw functions use the GPU
    // buffers. Reference-counted, and released by the destructor.
    SharedMeshData* mesh = nullptr;
    std::vector<Matrix4x4f> worlds;

    // Call once per scene, since worlds is appended to. After false the scene is only partly
    // filled, which the destructor handles by testing for null.
    bool Make(const char* text = kProgram)
    {
        if (!StartBenchmarkGLES(device, 128, 128))
            return false;
        SetMainGfxDevice(device.get());
        program.reset(BindBenchmarkProgram(*device, text, output, values));
        if (program == nullptr)
            return false;
        std::vector<Vector3f> corners;
        for (int z : {-1, 1})
            for (int y : {-1, 1})
                for (int x : {-1, 1})
                    corners.push_back(Vector3f(0.01f * float(x), 0.01f * float(y), 0.01f * float(z)));
        GfxBufferDesc desc;
        desc.size = corners.size() * sizeof(Vector3f);
        desc.target = kGfxBufferTargetVertex;
        vertices = device->CreateBuffer(desc, corners.data(), 0);
        desc.size = sizeof(kCubeIndices);
        desc.target = kGfxBufferTargetIndex;
        indices = device->CreateBuffer(desc, kCubeIndices, 0);
        VertexChannelsInfo info;
        // Positions alone, three floats in stream 0 at offset 0; this is the 12-byte stride the
        // draw functions pass.
        info.channels[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 3};
        layout = device->GetVertexDeclaration(info);

        VertexChannelsLayout channels{};
        channels.channels[kShaderChannelVertex] = {kVertexFormatFloat, 3};
        VertexStreamsLayout streams{};
        streams.channelMasks[0] = 1u << kShaderChannelVertex;
        mesh = ORRERY_NEW(SharedMeshData, kMemVertexData)(kMemVertexData);
        // Eight vertices with a position channel only, so the copy below can write the corners as
        // one packed run of 96 bytes.
        mesh->m_VertexData.Resize(8, streams.channelMasks[0], 0, streams, channels);
        std::memcpy(mesh->m_VertexData.GetDataPtr(), corners.data(), corners.size() * sizeof(Vector3f));
        for (int i = 0; i < kCubes; ++i)
        {
            Matrix4x4f world;
            // Lays the cubes out in 40 columns and 25 rows; the division i / 40 is an integer one.
            // Cube 999 is in column 39, row 24, at (0.95, 0.92). Cubes are 0.02 wide and at least
            // 0.05 apart, so they do not overlap.
            world.SetTranslate(Vector3f(float(i % 40) / 20.0f - 1.0f, float(i / 40) / 12.5f - 1.0f, 0.0f));
            worlds.push_back(world);
        }
        return true;
    }
    ~CubeScene()
    {
        if (mesh != nullptr)
            mesh->Release();
        if (device == nullptr)
            return;
        // Buffers and program go while the device that made them still exists, and the main device
        // pointer is cleared before the device is stopped.
        if (vertices != nullptr)
            device->DeleteBuffer(vertices);
        if (indices != nullptr)
            device->DeleteBuffer(indices);
        program.reset();
        SetMainGfxDevice(nullptr);
        StopBenchmarkGLES(device);
    }
    ShaderChannelMask Channels() const { return ShaderChannelMask(output.m_ShaderChannels); }
};

void DrawSingle(CubeScene& scene)
{
    VertexStreamSource stream{scene.vertices, 12};
    DrawBuffersRange range{};
    range.indexCount = 36;
    range.vertexCount = 8;
    range.instanceCount = 1;
    for (const Matrix4x4f& world : scene.worlds)
    {
        // The matrix applies to the draw that follows, so this pair of calls repeats for each cube
        // and nothing is shared between draws.
        scene.device->SetWorldMatrix(world);
        scene.device->DrawBuffers(scene.indices, 2, &stream, 1, &range, 1, scene.layout, scene.Channels());
    }
}

void DrawBatched(CubeScene& scene)
{
    VertexBufferData vertices;
    // Fetched once, as the cubes share one mesh and differ only in the matrix given to
    // DynamicBatchMesh.
    GetVertexBufferData(*scene.mesh, vertices, 8);
    // The index limit of one batch decides how many cubes share it.
    const int perBatch = kDynamicBatchingMaxBatchIndices / 36;
    for (int first = 0; first < kCubes; first += perBatch)
    {
        // The last batch takes the remainder: at 27 per batch, 37 full batches leave one cube.
        const int count = std::min(perBatch, kCubes - first);
        // The totals announced here must match what the loop adds before EndDynamicBatching: 8
        // vertices and 36 indices per cube.
        scene.device->BeginDynamicBatching(scene.Channels(), 1u << kShaderChannelVertex, 12, scene.layout,
                                           size_t(8 * count), size_t(36 * count), kPrimitiveTriangles);
        for (int i = first; i < first + count; ++i)
            scene.device->DynamicBatchMesh(scene.worlds[size_t(i)], vertices, 0, 8, kCubeIndices, 36, 0, 0xFFFFFFFFu);
        scene.device->EndDynamicBatching(kNoScaleTransform);
    }
}

// RunFrames passes its draw function nothing but the scene, so DrawInstanced gets its batcher and
// sheet through these two. They are set only while BM_CubesInstanced runs; null tells RunFrames to
// skip the instancing setup.
InstancingBatcher* s_Batcher = nullptr;
ShaderPropertySheet* s_Instances = nullptr;

void DrawInstanced(CubeScene& scene)
{
    VertexStreamSource stream{scene.vertices, 12};
    DrawBuffersRange range{};
    range.indexCount = 36;
    range.vertexCount = 8;
    // The range carries no instance count, unlike in DrawSingle: the matrices are in the sheet. At
    // 128 per draw, 1,000 cubes take seven full draws and one of 104.
    s_Batcher->RenderInstances(*scene.device, *s_Instances, scene.indices, 2, &stream, 1, scene.layout, range,
                               scene.Channels());
}

template <void (*Draw)(CubeScene&)> void RunFrames(benchmark::State& state, const char* program = kProgram)
{
    CubeScene scene;
    if (!scene.Make(program))
    {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    if (s_Batcher != nullptr)
    {
        const GpuProgramParameters* stages[] = {scene.output.m_Params};
        s_Batcher->BuildFrom(stages, 1);
        Tintwork::FastPropertyName matrices;
        // Has to match the array's name in kInstancedProgram.
        matrices.Init("orrery_ObjectToWorldArray");
        s_Instances->SetArrayProperty(matrices, kShaderPropMatrix, scene.worlds.data(), int(scene.worlds.size()));
        // Stops the case with an error rather than timing draws whose batch size is not the one
        // the shader declares.
        if (s_Batcher->GetMaxInstances() != 128)
        {
            state.SkipWithError("the instancing buffer was not found");
            return;
        }
    }
    for (auto _ : state)
    {
        scene.device->BeginFrame();
        scene.device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        Draw(scene);
        scene.device->EndFrame();
        // Waits for the GPU inside the timed loop; otherwise the time could cover little more than
        // submitting the commands.
        scene.device->FinishRendering();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCubes);
}

void BM_CubesDynamicallyBatched(benchmark::State& state)
{
    RunFrames<&DrawBatched>(state);
}
BENCHMARK(BM_CubesDynamicallyBatched)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_CubesInstanced(benchmark::State& state)
{
    // The batcher reads the program's instancing buffer once; the sheet holds every world matrix.
    struct Setup
    {
        InstancingBatcher batcher;
        ShaderPropertySheet instances;
    } setup;
    // Set before RunFrames, which reads both, and cleared after it returns, early exits included,
    // because setup is a local and the pointers would outlive it.
    s_Batcher = &setup.batcher;
    s_Instances = &setup.instances;
    RunFrames<&DrawInstanced>(state, kInstancedProgram);
    s_Batcher = nullptr;
    s_Instances = nullptr;
}
BENCHMARK(BM_CubesInstanced)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Uses the same default program as the batched case, so the two differ in how the cubes are
// submitted.
void BM_CubesBaselineOneDrawEach(benchmark::State& state)
{
    RunFrames<&DrawSingle>(state);
}
BENCHMARK(BM_CubesBaselineOneDrawEach)->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace batching_benchmarks

BENCHMARK_MAIN();
