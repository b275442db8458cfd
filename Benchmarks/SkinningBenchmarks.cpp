// CPU skinning of 10,000 vertices with four bones, normals and tangents: the
// vector kernels beside the portable loops they are held to.
#include <benchmark/benchmark.h>

#include "Runtime/GfxDevice/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/Skinning/SkinGeneric.h"
#include "Runtime/Graphics/Mesh/Skinning/SkinMeshInfo.h"
#include "Runtime/Math/Quaternion.h"

#include <vector>

namespace
{
// Two benchmarks run the same fixture through SkinMeshOptimizedMobile and SkinGenericCPU. The
// fixture owns the vertex, weight and pose arrays and describes them in a SkinMeshInfo by raw
// pointers, so it has to outlive the calls and must not be copied.
constexpr int kVertices = 10000;
constexpr int kBones = 32;

struct SkinningFixture
{
    SkinningFixture() : source(kVertices * 10), destination(kVertices * 10), weights(kVertices), poses(kBones)
    {
        // Values run from -3.00 to 3.12 and repeat after 613 floats, which does not line up with
        // the 10 floats of a vertex.
        for (size_t i = 0; i < source.size(); ++i)
            source[i] = float(i % 613) * 0.01f - 3.0f;
        // Weights sum to 1 and the four bones always differ: vertex 30 uses bones 30, 3, 7 and 15.
        for (int v = 0; v < kVertices; ++v)
            weights[v] = {{0.4f, 0.3f, 0.2f, 0.1f},
                          {v % kBones, (v + 5) % kBones, (v + 9) % kBones, (v + 17) % kBones}};
        for (int b = 0; b < kBones; ++b)
            poses[b].SetTRS(Vector3f(float(b), 1, -2), Quaternionf(0, 0.38268f, 0, 0.92388f), Vector3f(1, 1, 1));
        info.bonesPerVertex = 4;
        info.boneCount = kBones;
        info.compactSkin = weights.data();
        info.inVertices = reinterpret_cast<const uint8_t*>(source.data());
        info.outVertices = reinterpret_cast<uint8_t*>(destination.data());
        // Ten floats make 40 bytes: position at 0, normal at 12 and a four-float tangent at 24.
        info.inStride = info.outStride = 40;
        info.normalOffset = 12;
        info.tangentOffset = 24;
        info.skinNormals = info.skinTangents = true;
        info.vertexCount = kVertices;
        info.cachedPose = poses.data();
    }
    std::vector<float> source, destination;
    std::vector<BoneWeights4> weights;
    std::vector<Matrix4x4f> poses;
    SkinMeshInfo info;
};

void BM_SkinKernels4BonesTangents(benchmark::State& state)
{
    SkinningFixture f;
    for (auto _ : state)
    {
        SkinMeshOptimizedMobile(f.info);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_SkinKernels4BonesTangents);

void BM_SkinGenericCPU4BonesTangents(benchmark::State& state)
{
    SkinningFixture f;
    for (auto _ : state)
    {
        // The template arguments have to match the fixture's four bones, normals and tangents.
        SkinGenericCPU<4, true, true>(f.info);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_SkinGenericCPU4BonesTangents);
} // namespace

BENCHMARK_MAIN();
