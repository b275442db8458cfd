// The canvas: a rebuild of 10,000 quads (expansion, sort, grouping and the
// geometry job, on the job system's workers) against a memcpy of the vertices
// it writes, and 1,000 elements batched and drawn (rebuilt each frame, or from
// the batches kept while nothing changes) against a draw per element that
// uploads its own quad. The draws run on OpenGL ES on Mesa, finished with
// glFinish: on the null device a draw, an upload and a property sheet cost
// nothing, which is what batching saves. Beside them on Mesa, for context: a
// frame that draws nothing and one that draws the same quads with one call
// from immutable buffers, what the driver alone needs, and the rebuild alone
// into the driver's buffers. The null-device cases stay beside them for the
// CPU side alone.
#include <benchmark/benchmark.h>

#include "Benchmarks/BenchmarkMain.h"
#include "Benchmarks/GLESBenchmarkDevice.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/UI/UIBatching.h"

#include <cstring>
#include <memory>
#include <vector>

namespace
{
using namespace UI;

SharedMeshData* MakeQuad()
{
    SharedMeshData* mesh = ORRERY_NEW(SharedMeshData, kMemVertexData)(kMemVertexData);
    mesh->m_VertexData.Resize(4, (1u << kShaderChannelVertex) | (1u << kShaderChannelTexCoord0), 0,
                              VertexLayouts::kVertexStreamsDefault, VertexLayouts::kVertexChannelsDefault);
    StrideIterator<Vector3f> p = mesh->m_VertexData.MakeStrideIterator<Vector3f>(kShaderChannelVertex);
    const Vector3f corners[4] = {Vector3f(0, 0, 0), Vector3f(0, 8, 0), Vector3f(8, 8, 0), Vector3f(8, 0, 0)};
    for (const Vector3f& corner : corners)
    {
        *p = corner;
        ++p;
    }
    const uint16_t indices[6] = {0, 1, 2, 2, 3, 0};
    mesh->m_IndexBuffer.resize_initialized(sizeof(indices));
    std::memcpy(mesh->m_IndexBuffer.data(), indices, sizeof(indices));
    SubMesh sub;
    sub.indexCount = 6;
    sub.vertexCount = 4;
    mesh->m_SubMeshes.push_back(sub);
    return mesh;
}

// A grid of quads, every one its own element, of a few materials.
struct CanvasScene
{
    explicit CanvasScene(int count)
    {
        for (int m = 0; m < 2; ++m)
            materials.push_back(Object::Produce<Material>());
        mesh = MakeQuad();
        for (int i = 0; i < count; ++i)
        {
            UIInstruction instruction;
            instruction.sharedMeshData = mesh;
            mesh->AddRef();
            instruction.subMeshes[0] = mesh->m_SubMeshes[0];
            instruction.materialCount = 1;
            instruction.materials[0] = materials[size_t(i / 100 % 2)]->GetInstanceID();
            instruction.texture = TextureID(1);
            instruction.localBounds = MinMaxAABB(Vector3f(0, 0, 0), Vector3f(8, 8, 0));
            instruction.transform.SetTranslate(Vector3f(float(i % 100) * 10, float(i / 100) * 10, 0));
            SyncWorldRect(instruction);
            instructions.push_back(instruction);
        }
    }
    ~CanvasScene()
    {
        for (UIInstruction& instruction : instructions)
            instruction.ClearSharedMeshData();
        mesh->Release();
        for (Material* material : materials)
            DestroySingleObject(material);
    }
    void Rebuild(Batches& batches)
    {
        CanvasJobData job;
        const uint32_t n = uint32_t(instructions.size());
        ScheduleUIJobsForInstructions(batches, n, instructions.data(), 4 * n, 6 * n, job, 1.0f);
        WaitOnBatches(batches);
    }
    std::vector<Material*> materials;
    SharedMeshData* mesh;
    std::vector<UIInstruction> instructions;
};

void BM_CanvasRebuildOf10000Quads(benchmark::State& state)
{
    CanvasScene scene(10000);
    Batches batches;
    for (auto _ : state)
    {
        scene.Rebuild(batches);
        benchmark::DoNotOptimize(batches.usedSubBatchCount);
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_CanvasRebuildOf10000Quads)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_BaselineMemcpyOf10000QuadsVertices(benchmark::State& state)
{
    const size_t bytes = size_t(10000) * 4 * 24;
    std::vector<uint8_t> source(bytes, 1), target(bytes);
    for (auto _ : state)
    {
        std::memcpy(target.data(), source.data(), bytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_BaselineMemcpyOf10000QuadsVertices)->Unit(benchmark::kMicrosecond);

// Context for the rebuild: the least any rebuild of these quads does, on one
// thread and without sorting or grouping: read each element's transform, tint
// and mesh range, transform its four corners, write the 24-byte vertices and
// the six rebased indices.
void BM_LeastRebuildOf10000QuadsOnOneThread(benchmark::State& state)
{
    struct OutVertex
    {
        Vector3f position;
        ColorRGBA32 color;
        Vector2f uv;
    };
    static_assert(sizeof(OutVertex) == 24, "the canvas's plain vertex");
    CanvasScene scene(10000);
    const size_t count = scene.instructions.size();
    std::vector<OutVertex> vertices(count * 4);
    std::vector<uint16_t> indices(count * 6);
    for (auto _ : state)
    {
        OutVertex* v = vertices.data();
        uint16_t* i = indices.data();
        uint32_t base = 0;
        for (const UIInstruction& instruction : scene.instructions)
        {
            const SharedMeshData& mesh = *instruction.sharedMeshData;
            const UISubMesh& sub = instruction.subMeshes[0];
            StrideIterator<Vector3f> p = mesh.m_VertexData.MakeStrideIterator<Vector3f>(kShaderChannelVertex);
            StrideIterator<Vector2f> t = mesh.m_VertexData.MakeStrideIterator<Vector2f>(kShaderChannelTexCoord0);
            const ColorRGBA32 tint(instruction.color);
            for (uint32_t k = 0; k < sub.vertexCount; ++k, ++v)
            {
                v->position = instruction.transform.MultiplyPoint3(p[sub.firstVertex + k]);
                v->color = tint;
                v->uv = t[sub.firstVertex + k];
            }
            const uint16_t* source = reinterpret_cast<const uint16_t*>(mesh.m_IndexBuffer.data() + sub.firstByte);
            for (uint32_t k = 0; k < sub.indexCount; ++k)
                *i++ = uint16_t(source[k] - sub.firstVertex + base);
            base += sub.vertexCount; // 40,000 vertices: one 16-bit sub-batch
        }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(count));
}
BENCHMARK(BM_LeastRebuildOf10000QuadsOnOneThread)->Unit(benchmark::kMicrosecond);

void DrawSubBatches(GfxDevice& device, const Batches& batches,
                    ShaderChannelMask channels = CalculateShaderChannelMask(0))
{
    for (const Batch& batch : batches.batches)
        for (int s = batch.firstSubBatch; s < batch.firstSubBatch + batch.subBatchCount; ++s)
        {
            const SubBatch& sub = batches.subBatches[size_t(s)];
            device.SetShaderPropertiesCopied(*sub.properties);
            VertexStreamSource stream{batches.buffers->vertexBuffer, batches.stride};
            device.DrawBuffers(batches.buffers->indexBuffer, &stream, 1, &sub.range, 1, batches.vertexDeclaration,
                               channels);
        }
}

void BM_Canvas1000ElementsBatched(benchmark::State& state)
{
    CanvasScene scene(1000);
    Batches batches;
    GfxDevice& device = GetGfxDevice();
    for (auto _ : state)
    {
        scene.Rebuild(batches);
        DrawSubBatches(device, batches);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_Canvas1000ElementsBatched)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A frame in which nothing changed: the canvas draws the batches it keeps.
void BM_Canvas1000ElementsDrawnFromKeptBatches(benchmark::State& state)
{
    CanvasScene scene(1000);
    Batches batches;
    scene.Rebuild(batches);
    GfxDevice& device = GetGfxDevice();
    for (auto _ : state)
        DrawSubBatches(device, batches);
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_Canvas1000ElementsDrawnFromKeptBatches)->Unit(benchmark::kMicrosecond);

// The canvas's vertex layout and a pair of buffers in it, deleted with it.
struct CanvasBufferPair
{
    explicit CanvasBufferPair(GfxDevice& target) : device(target)
    {
        stride = CalculateCanvasVertexLayout(0, channels);
        MeshVertexFormat* format = GetMeshVertexFormatManager().GetMeshVertexFormat(VertexChannelsInfo(channels));
        declaration = format != nullptr ? format->GetVertexDeclaration(device, CalculateShaderChannelMask(0)) : nullptr;
    }
    ~CanvasBufferPair()
    {
        if (vb != nullptr)
            device.DeleteBuffer(vb);
        if (ib != nullptr)
            device.DeleteBuffer(ib);
    }
    void Create(GfxBufferMode mode, uint32_t vertexBytes, const void* vertexData, uint32_t indexBytes,
                const void* indexData)
    {
        GfxBufferDesc vbDesc;
        vbDesc.size = vertexBytes;
        vbDesc.target = kGfxBufferTargetVertex;
        vbDesc.mode = mode;
        vbDesc.stride = stride;
        GfxBufferDesc ibDesc = vbDesc;
        ibDesc.size = indexBytes;
        ibDesc.target = kGfxBufferTargetIndex;
        ibDesc.stride = 2;
        vb = device.CreateBuffer(vbDesc, vertexData, 0);
        ib = device.CreateBuffer(ibDesc, indexData, 0);
    }
    void Draw(const DrawBuffersRange& range, ShaderChannelMask channelMask)
    {
        VertexStreamSource stream{vb, stride};
        device.DrawBuffers(ib, &stream, 1, &range, 1, declaration, channelMask);
    }
    GfxDevice& device;
    ChannelInfo channels[kShaderChannelCount] = {};
    uint32_t stride = 0;
    GfxBuffer* vb = nullptr;
    GfxBuffer* ib = nullptr;
    VertexDeclaration* declaration = nullptr;
};

TransformGeometryInstruction QuadGeometry(const UIInstruction& instruction)
{
    TransformGeometryInstruction geometry;
    geometry.sharedMeshData = instruction.sharedMeshData;
    geometry.vertexCount = 4;
    geometry.indexCount = 6;
    geometry.transform = instruction.transform;
    geometry.colorMultiplier = instruction.color;
    geometry.valid = true;
    return geometry;
}

// Every element on its own: its sheet, its transformed quad uploaded, one draw.
struct PerElementDrawer : CanvasBufferPair
{
    explicit PerElementDrawer(GfxDevice& target) : CanvasBufferPair(target)
    {
        Create(kGfxBufferModeDynamic, 4 * stride, nullptr, 12, nullptr);
        mainTex.Init("_MainTex");
        vertices.resize(4 * stride);
        range.indexCount = 6;
        range.vertexCount = 4;
    }
    void Draw(const CanvasScene& scene, ShaderChannelMask channelMask)
    {
        for (const UIInstruction& instruction : scene.instructions)
        {
            const TransformGeometryInstruction geometry = QuadGeometry(instruction);
            uint16_t indices[6];
            WriteUIGeometry(&geometry, 1, channels, stride, 0, false, vertices.data(), uint32_t(vertices.size()),
                            indices, sizeof(indices));
            device.UpdateBuffer(vb, vertices.data(), 0);
            device.UpdateBuffer(ib, indices, 0);
            ShaderPropertySheet sheet;
            sheet.SetTextureWithNoAuxiliaryProperties(mainTex, instruction.texture, kTexDim2D);
            device.SetShaderPropertiesCopied(sheet);
            CanvasBufferPair::Draw(range, channelMask);
        }
    }
    Tintwork::FastPropertyName mainTex;
    std::vector<uint8_t> vertices;
    DrawBuffersRange range;
};

void BM_BaselineDrawPerElement1000(benchmark::State& state)
{
    CanvasScene scene(1000);
    PerElementDrawer drawer(GetGfxDevice());
    for (auto _ : state)
        drawer.Draw(scene, CalculateShaderChannelMask(0));
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_BaselineDrawPerElement1000)->Unit(benchmark::kMicrosecond);

// The same three on OpenGL ES on Mesa: the canvas's buffers, sheets and draws
// go to the driver, and every frame ends with glFinish.
const char* const kCanvasProgram =
    "#ifdef VERTEX\n#version 300 es\nin highp vec4 in_POSITION0;\nin lowp vec4 in_COLOR0;\n"
    "out lowp vec4 color;\n"
    "void main() { gl_Position = vec4(in_POSITION0.x / 512.0 - 1.0, in_POSITION0.y / 64.0 - 1.0, 0.0, 1.0); color = "
    "in_COLOR0; }\n#endif\n"
    "#ifdef FRAGMENT\n#version 300 es\nin lowp vec4 color;\nlayout(location = 0) out lowp vec4 SV_Target0;\n"
    "void main() { SV_Target0 = color; }\n#endif\n";

// The surface covers the 1,000-element canvas (100 x 10 quads of 8 pixels, 10 apart).
constexpr int kSurfaceWidth = 1024, kSurfaceHeight = 128;

// The device current with the program bound; torn down in reverse.
struct GLESCanvasWorld
{
    std::unique_ptr<GfxDeviceGLES> device;
    CreateGpuProgramOutput output;
    std::unique_ptr<GpuProgram> program;
    dynamic_array<uint8_t> values;
    bool ready = false;

    GLESCanvasWorld()
    {
        if (!StartBenchmarkGLES(device, kSurfaceWidth, kSurfaceHeight))
            return;
        SetMainGfxDevice(device.get());
        program.reset(BindBenchmarkProgram(*device, kCanvasProgram, output, values));
        ready = program != nullptr;
    }
    ~GLESCanvasWorld()
    {
        program.reset();
        if (device != nullptr)
            SetMainGfxDevice(nullptr);
        StopBenchmarkGLES(device);
    }
    ShaderChannelMask Channels() const { return ShaderChannelMask(output.m_ShaderChannels); }
    void BeginFrame()
    {
        device->BeginFrame();
        device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    }
    void EndFrame()
    {
        device->EndFrame();
        device->FinishRendering();
    }
};

// Made at the first case on Mesa (after the null-device cases), gone before
// the engine's clean-up.
std::unique_ptr<GLESCanvasWorld> s_World;

template <typename Body> void RunOnGLES(benchmark::State& state, Body body)
{
    if (s_World == nullptr)
        s_World = std::make_unique<GLESCanvasWorld>();
    if (!s_World->ready)
    {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    body(*s_World);
    state.SetItemsProcessed(state.iterations() * 1000);
}

void BM_GLESCanvas1000ElementsBatched(benchmark::State& state)
{
    RunOnGLES(state,
              [&](GLESCanvasWorld& world)
              {
                  CanvasScene scene(1000);
                  Batches batches;
                  for (auto _ : state)
                  {
                      world.BeginFrame();
                      scene.Rebuild(batches);
                      DrawSubBatches(*world.device, batches, world.Channels());
                      world.EndFrame();
                  }
              });
}
BENCHMARK(BM_GLESCanvas1000ElementsBatched)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The rebuild's share of the batched frame on Mesa: the build and its
// geometry written into the buffers the driver maps, and their unmapping,
// without a draw or a frame around it, whose cost swings far more than this.
void BM_GLESCanvas1000ElementsRebuildAlone(benchmark::State& state)
{
    RunOnGLES(state,
              [&](GLESCanvasWorld&)
              {
                  CanvasScene scene(1000);
                  Batches batches;
                  for (auto _ : state)
                  {
                      scene.Rebuild(batches);
                      benchmark::DoNotOptimize(batches.usedSubBatchCount);
                  }
              });
}
BENCHMARK(BM_GLESCanvas1000ElementsRebuildAlone)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_GLESCanvas1000ElementsDrawnFromKeptBatches(benchmark::State& state)
{
    RunOnGLES(state,
              [&](GLESCanvasWorld& world)
              {
                  CanvasScene scene(1000);
                  Batches batches;
                  scene.Rebuild(batches);
                  for (auto _ : state)
                  {
                      world.BeginFrame();
                      DrawSubBatches(*world.device, batches, world.Channels());
                      world.EndFrame();
                  }
              });
}
BENCHMARK(BM_GLESCanvas1000ElementsDrawnFromKeptBatches)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_GLESBaselineDrawPerElement1000(benchmark::State& state)
{
    RunOnGLES(state,
              [&](GLESCanvasWorld& world)
              {
                  CanvasScene scene(1000);
                  PerElementDrawer drawer(*world.device);
                  for (auto _ : state)
                  {
                      world.BeginFrame();
                      drawer.Draw(scene, world.Channels());
                      world.EndFrame();
                  }
              });
}
BENCHMARK(BM_GLESBaselineDrawPerElement1000)->Unit(benchmark::kMicrosecond)->UseRealTime();

// What Mesa alone costs for the canvas's 2,000 triangles: the same quads in one
// immutable buffer pair, drawn with one call and no sheet. The kept batches sit
// just above it; the distance between the two is all the engine still adds.
struct OneDrawOfAllQuads : CanvasBufferPair
{
    OneDrawOfAllQuads(GfxDevice& target, const CanvasScene& scene) : CanvasBufferPair(target)
    {
        const uint32_t n = uint32_t(scene.instructions.size());
        std::vector<TransformGeometryInstruction> geometry;
        for (const UIInstruction& instruction : scene.instructions)
            geometry.push_back(QuadGeometry(instruction));
        std::vector<uint8_t> vertices(size_t(4) * n * stride);
        std::vector<uint16_t> indices(size_t(6) * n);
        const uint32_t indexBytes = uint32_t(indices.size() * sizeof(uint16_t));
        WriteUIGeometry(geometry.data(), n, channels, stride, 0, false, vertices.data(), uint32_t(vertices.size()),
                        indices.data(), indexBytes);
        Create(kGfxBufferModeImmutable, uint32_t(vertices.size()), vertices.data(), indexBytes, indices.data());
        range.indexCount = 6 * n;
        range.vertexCount = 4 * n;
    }
    DrawBuffersRange range;
};

void BM_GLESOneDrawOf1000QuadsAlone(benchmark::State& state)
{
    RunOnGLES(state,
              [&](GLESCanvasWorld& world)
              {
                  CanvasScene scene(1000);
                  OneDrawOfAllQuads quads(*world.device, scene);
                  for (auto _ : state)
                  {
                      world.BeginFrame();
                      quads.Draw(quads.range, world.Channels());
                      world.EndFrame();
                  }
              });
}
BENCHMARK(BM_GLESOneDrawOf1000QuadsAlone)->Unit(benchmark::kMicrosecond)->UseRealTime();

// What every frame on Mesa costs before it draws anything: the clear and the
// wait for llvmpipe's threads.
void BM_GLESEmptyFrame(benchmark::State& state)
{
    RunOnGLES(state,
              [&](GLESCanvasWorld& world)
              {
                  for (auto _ : state)
                  {
                      world.BeginFrame();
                      world.EndFrame();
                  }
              });
}
BENCHMARK(BM_GLESEmptyFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksInEngineWithJobWorkers(argc, argv, [] { s_World.reset(); });
}
