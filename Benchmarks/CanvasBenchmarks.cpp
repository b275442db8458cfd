// The canvas: a rebuild of 10,000 quads (expansion, sort, grouping and the
// geometry job) against a memcpy of the vertices it writes, and 1,000 elements
// batched and drawn (rebuilt each frame, or from the batches kept while
// nothing changes) against a draw per element that uploads its own quad.
#include <benchmark/benchmark.h>

#include "Benchmarks/BenchmarkMain.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/UI/UIBatching.h"

#include <cstring>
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

void DrawSubBatches(GfxDevice& device, const Batches& batches)
{
    for (const Batch& batch : batches.batches)
        for (int s = batch.firstSubBatch; s < batch.firstSubBatch + batch.subBatchCount; ++s)
        {
            const SubBatch& sub = batches.subBatches[size_t(s)];
            device.SetShaderPropertiesCopied(*sub.properties);
            VertexStreamSource stream{batches.buffers->vertexBuffer, batches.stride};
            device.DrawBuffers(batches.buffers->indexBuffer, &stream, 1, &sub.range, 1, batches.vertexDeclaration,
                               CalculateShaderChannelMask(0));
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

// Every element on its own: its sheet, its transformed quad uploaded, one draw.
void BM_BaselineDrawPerElement1000(benchmark::State& state)
{
    CanvasScene scene(1000);
    GfxDevice& device = GetGfxDevice();
    ChannelInfo channels[kShaderChannelCount];
    const uint32_t stride = CalculateCanvasVertexLayout(0, channels);
    GfxBufferDesc vbDesc;
    vbDesc.size = 4 * stride;
    vbDesc.target = kGfxBufferTargetVertex;
    vbDesc.mode = kGfxBufferModeDynamic;
    GfxBufferDesc ibDesc = vbDesc;
    ibDesc.size = 12;
    ibDesc.target = kGfxBufferTargetIndex;
    ibDesc.stride = 2;
    GfxBuffer* vb = device.CreateBuffer(vbDesc, nullptr, 0);
    GfxBuffer* ib = device.CreateBuffer(ibDesc, nullptr, 0);
    Tintwork::FastPropertyName mainTex;
    mainTex.Init("_MainTex");
    std::vector<uint8_t> vertices(4 * stride);
    for (auto _ : state)
    {
        for (const UIInstruction& instruction : scene.instructions)
        {
            TransformGeometryInstruction geometry;
            geometry.sharedMeshData = instruction.sharedMeshData;
            geometry.vertexCount = 4;
            geometry.indexCount = 6;
            geometry.transform = instruction.transform;
            geometry.colorMultiplier = instruction.color;
            geometry.valid = true;
            uint16_t indices[6];
            WriteUIGeometry(&geometry, 1, channels, stride, 0, false, vertices.data(), uint32_t(vertices.size()),
                            indices, sizeof(indices));
            device.UpdateBuffer(vb, vertices.data(), 0);
            device.UpdateBuffer(ib, indices, 0);
            ShaderPropertySheet sheet;
            sheet.SetTextureWithNoAuxiliaryProperties(mainTex, instruction.texture, kTexDim2D);
            device.SetShaderPropertiesCopied(sheet);
            VertexStreamSource stream{vb, stride};
            DrawBuffersRange range;
            range.indexCount = 6;
            range.vertexCount = 4;
            device.DrawBuffers(ib, &stream, 1, &range, 1, nullptr, CalculateShaderChannelMask(0));
        }
    }
    device.DeleteBuffer(vb);
    device.DeleteBuffer(ib);
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_BaselineDrawPerElement1000)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksInEngine(argc, argv);
}
