// The deferred loop's CPU work before its G-buffer pass draws 1,000 renderers:
// their sort (static batches, coarse depth, lightmaps, material, mesh) and the
// split into deferred and forward-left objects with the light-layer bits,
// beside std::sort of one precomputed 64-bit key per object that orders by
// material and depth, the floor any comparison sort over them pays.
#include "Benchmarks/BenchmarkMain.h"

#include "Runtime/Camera/DeferredObjectOrder.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace deferred_render_benchmarks
{
constexpr size_t kRenderers = 1000;

// 1,000 objects of 16 materials and 4 meshes over 100 units of depth, on 6 layers, none baked.
struct DeferredScene
{
    dynamic_array<RenderObjectData> objects{kMemTempAlloc};
    std::vector<RenderNode> nodes;
    std::vector<uint64_t> keys;

    DeferredScene() : nodes(kRenderers)
    {
        std::mt19937 random(11);
        std::uniform_real_distribution<float> depth(0.5f, 100.0f);
        for (size_t i = 0; i < kRenderers; i++)
        {
            RenderNode& node = nodes[i];
            node.staticBatchFirstSubMesh = 0;
            node.staticBatchSubMeshCount = 0;
            node.lightmapIndex = 0xFFFF;
            node.realtimeLightmapIndex = 0xFFFF;
            node.meshID = uint32_t(random() % 4);
            node.layer = uint32_t(random() % 6);
            node.canvasSortValue = 0;
            node.worldAABB = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.5f, 0.5f, 0.5f));
            RenderObjectData object = {};
            object.materialKey = uint32_t(random() % 16) << 20;
            object.nodeIndex = uint32_t(i);
            object.queueIndex = 2000;
            object.subShaderIndex = 0; // every object has a deferred sub-shader
            const float z = depth(random);
            object.distance = -z * z;
            object.distanceAlongView = z;
            object.meshIDSubMeshIndex = node.meshID << 16;
            object.sortingKey = 0x80008000u;
            objects.push_back(object);
            keys.push_back((uint64_t(object.materialKey) << 32) | uint64_t(uint32_t(z * 1000.0f)));
        }
    }
};

void BM_DeferredSortAndSplit(benchmark::State& state)
{
    DeferredScene scene;
    dynamic_array<RenderObjectData> work(kMemTempAlloc);
    DeferredSplit split;
    DeferredSplitSettings settings;
    settings.shadowDistance = 40.0f;
    settings.excludedLayers = 0x3Cu;
    const std::function<int(const RenderNode&)> probeType = [](const RenderNode&) { return 0; };
    for (auto _ : state)
    {
        work = scene.objects;
        std::sort(work.begin(), work.end(),
                  [&](const RenderObjectData& a, const RenderObjectData& b) {
                      return DeferredObjectComesFirst(a, scene.nodes[a.nodeIndex], b, scene.nodes[b.nodeIndex], false,
                                                      false);
                  });
        SplitDeferredObjects(work.data(), work.size(), scene.nodes.data(), probeType, settings, split);
        benchmark::DoNotOptimize(split.layers.count);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kRenderers));
}
BENCHMARK(BM_DeferredSortAndSplit);

void BM_StdSortOfKeys(benchmark::State& state)
{
    DeferredScene scene;
    std::vector<uint64_t> work;
    for (auto _ : state)
    {
        work = scene.keys;
        std::sort(work.begin(), work.end());
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kRenderers));
}
BENCHMARK(BM_StdSortOfKeys);
} // namespace deferred_render_benchmarks

int main(int argc, char** argv)
{
    return RunBenchmarksInEngine(argc, argv);
}
