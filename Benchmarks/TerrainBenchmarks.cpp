// Terrain patches: the quadtree's level-of-detail pass over a 513 x 513 height
// map beside visiting every finest patch, and one patch's vertices filled from
// the map beside a memcpy of the same 9248 bytes.
#include <benchmark/benchmark.h>

#include "Benchmarks/BenchmarkMain.h"

#include "Modules/Terrain/Public/TerrainData.h"
#include "Modules/Terrain/Public/TerrainRenderer.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

#include <cstring>
#include <vector>

namespace
{
// The level count sets the size of both the height map and the patch grid: MakeData builds the
// same map for the three terrain benchmarks, and the caller destroys it. The two patch selection
// benchmarks put a TerrainRenderer on top of it and refill a draw list per iteration, while the
// vertex benchmark reads the height map directly. The memcpy baseline needs no terrain at all.
constexpr int kLevels = 5;

TerrainData* MakeData()
{
    TerrainData* data = Object::Produce<TerrainData>();
    Heightmap& map = data->GetHeightmap();
    map.SetLevels(kLevels);
    map.SetScale(Vector3f(2.0f, 200.0f, 2.0f));
    // 16 << 5 is 512 quads a side, and one more sample closes the last edge, giving 513.
    const int size = (16 << kLevels) + 1;
    map.SetResolution(size, size);
    dynamic_array<int16_t>& heights = map.GetHeightsForEditing();
    heights.resize_initialized(size_t(size) * size);
    // x selects the row and z the place within it. The largest possible height is 3999 + 1024 * 20
    // = 24479, which fits in int16_t.
    for (int x = 0; x < size; x++)
        for (int z = 0; z < size; z++)
            heights[size_t(x) * size + z] = int16_t(((x * 7919 + z * 104729) % 4000) + (x + z) * 20);
    map.CheckConsistency();
    return data;
}

TerrainCameraView View()
{
    TerrainCameraView view;
    view.position = Vector3f(300.0f, 150.0f, 40.0f);
    view.pixelHeight = 1080.0f;
    return view;
}

void BM_QuadtreeLodSelection(benchmark::State& state)
{
    TerrainData* data = MakeData();
    TerrainRenderer renderer(data, Vector3f());
    dynamic_array<QuadTreeNode*> drawn(kMemTempAlloc);
    for (auto _ : state)
    {
        drawn.clear();
        // The three steps run in this order on the same tree: the view pass first, then the level
        // transitions between patches, then the walk that collects the patches to draw.
        renderer.RenderStep1(View(), 0, 5.0f, 1000.0f);
        renderer.EnforceLodTransitions(renderer.GetRootNode());
        renderer.RecursiveRenderMeshes(renderer.GetRootNode(), nullptr, drawn);
        benchmark::DoNotOptimize(drawn.data());
    }
    // Holds the count of the last iteration, since the list is cleared at the start of each one.
    state.counters["patches"] = double(drawn.size());
    DestroySingleObject(data);
}
BENCHMARK(BM_QuadtreeLodSelection);

// What drawing the finest level everywhere costs before a single vertex moves:
// every finest patch's distance test and its entry in the draw list.
void BM_EveryFinestPatch(benchmark::State& state)
{
    TerrainData* data = MakeData();
    TerrainRenderer renderer(data, Vector3f());
    // 1 << 5 gives 32 patches a side, so 1024 nodes are visited per iteration.
    const int side = 1 << kLevels;
    std::vector<const QuadTreeNode*> drawn;
    const Vector3f camera = View().position;
    for (auto _ : state)
    {
        drawn.clear();
        for (int z = 0; z < side; z++)
            for (int x = 0; x < side; x++)
            {
                const QuadTreeNode* node = renderer.GetNode(x, z, 0);
                // The limit is a squared distance, a million units, far beyond this map. The test
                // is paid for but rejects nothing.
                if (CalculateSqrDistance(camera, node->bounds) < 1e12f)
                    drawn.push_back(node);
            }
        benchmark::DoNotOptimize(drawn.data());
    }
    state.counters["patches"] = double(drawn.size());
    DestroySingleObject(data);
}
BENCHMARK(BM_EveryFinestPatch);

// Interleaved vertex of 12 + 12 + 8 = 32 bytes; 289 of them make the 9248 bytes the memcpy
// baseline copies.
struct PatchVertex
{
    Vector3f position;
    Vector3f normal;
    float uv[2];
};

void BM_FillPatchVertices(benchmark::State& state)
{
    TerrainData* data = MakeData();
    const Heightmap& map = data->GetHeightmap();
    // A patch of 16 x 16 quads has 17 x 17 = 289 vertices.
    std::vector<PatchVertex> vertices(289);
    for (auto _ : state)
    {
        // The three outputs start inside the first vertex and step by the vertex size, so
        // positions, normals and coordinates land interleaved.
        map.FillPatchVertices(&vertices[0].position, sizeof(PatchVertex), &vertices[0].normal, sizeof(PatchVertex),
                              vertices[0].uv, sizeof(PatchVertex), 7, 9, 0, nullptr);
        benchmark::DoNotOptimize(vertices.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(sizeof(PatchVertex) * 289));
    DestroySingleObject(data);
}
BENCHMARK(BM_FillPatchVertices);

void BM_MemcpyPatch(benchmark::State& state)
{
    std::vector<PatchVertex> source(289), destination(289);
    // Stops the build if the vertex layout changes and the literal byte counts below no longer
    // match.
    static_assert(sizeof(PatchVertex) * 289 == 9248, "one patch's vertex block");
    for (auto _ : state)
    {
        std::memcpy(destination.data(), source.data(), 9248);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 9248);
}
BENCHMARK(BM_MemcpyPatch);
} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksInEngine(argc, argv);
}
