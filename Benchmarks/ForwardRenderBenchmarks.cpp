// The forward render loop's sort of 1,000 renderers' (object, pass) entries by
// its opaque and transparent orders, beside std::sort of one precomputed 64-bit
// key per entry that orders the same way (material, then depth), the floor any
// comparison sort over these entries pays.
#include <benchmark/benchmark.h>

#include "Runtime/Camera/ForwardRenderLoop.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace forward_render_benchmarks
{
constexpr size_t kRenderers = 1000;

// 1,000 objects of 16 materials and 4 meshes spread over 100 units of depth, two passes each.
struct SortScene
{
    dynamic_array<RenderObjectData> objects{kMemTempAlloc};
    dynamic_array<ForwardSortNodeData> nodes{kMemTempAlloc};
    dynamic_array<ForwardRenderPassData> passes{kMemTempAlloc};
    std::vector<uint64_t> keys;

    SortScene()
    {
        std::mt19937 random(7);
        std::uniform_real_distribution<float> depth(0.5f, 100.0f);
        for (size_t i = 0; i < kRenderers; i++)
        {
            RenderObjectData object = {};
            object.materialKey = uint32_t(random() % 16) << 20;
            object.nodeIndex = uint32_t(i);
            object.queueIndex = 2000;
            const float z = depth(random);
            object.distance = -z * z;
            object.distanceAlongView = z;
            object.meshIDSubMeshIndex = uint32_t(random() % 4) << 16;
            object.sortingKey = 0x80008000u;
            object.sortingGroupWord = 0xFFFFF000u;
            objects.push_back(object);
            nodes.push_back(ForwardSortNodeData{0xFFFFFFFFu, int32_t(object.meshIDSubMeshIndex >> 16), 0, 0, 0});
            for (uint32_t pass = 0; pass < 2; pass++)
            {
                passes.push_back(
                    ForwardRenderPassData{nullptr, uint32_t(i), pass | (pass == 0 ? kForwardPassFirst : 0u)});
                keys.push_back((uint64_t(object.materialKey) << 32) | (uint64_t(pass) << 31) |
                               uint64_t(uint32_t(z * 1000.0f)));
            }
        }
    }
};

void BM_ForwardOpaqueSort(benchmark::State& state)
{
    SortScene scene;
    dynamic_array<ForwardRenderPassData> work(kMemTempAlloc);
    for (auto _ : state)
    {
        work = scene.passes;
        SortForwardPasses(work, scene.objects.data(), scene.nodes.data(), true, true);
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(scene.passes.size()));
}
BENCHMARK(BM_ForwardOpaqueSort);

void BM_ForwardTransparentSort(benchmark::State& state)
{
    SortScene scene;
    dynamic_array<ForwardRenderPassData> work(kMemTempAlloc);
    for (auto _ : state)
    {
        work = scene.passes;
        SortForwardPasses(work, scene.objects.data(), scene.nodes.data(), false, true);
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(scene.passes.size()));
}
BENCHMARK(BM_ForwardTransparentSort);

// Baseline: std::sort of the same number of precomputed keys.
void BM_StdSortOfKeys(benchmark::State& state)
{
    SortScene scene;
    std::vector<uint64_t> work;
    for (auto _ : state)
    {
        work = scene.keys;
        std::sort(work.begin(), work.end());
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(scene.keys.size()));
}
BENCHMARK(BM_StdSortOfKeys);
} // namespace forward_render_benchmarks

BENCHMARK_MAIN();
