// Shadow caster culling of 10,000 scene nodes for one directional light, in the
// block jobs behind the light's fence, beside a naive loop that tests every
// caster against every plane of the same caster volume on one thread; and the
// caster sort of 10,000 parts and the depth pass's record sort of 10,000
// objects, each beside std::sort of the same keys alone.
#include <benchmark/benchmark.h>

#include "Benchmarks/BenchmarkMain.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/DepthPasses.h"
#include "Runtime/Camera/ShadowCasterCulling.h"
#include "Runtime/Camera/ShadowCasterSort.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Threads/Thread.h"

#include <algorithm>
#include <random>
#include <vector>

namespace shadow_culling_benchmarks
{
// Two culling benchmarks share one scene layout, and four sort benchmarks share two record makers.
// The job version collects the shadowed lights, schedules the cull, waits on the light's fence and
// then resets the results, while the naive loop reads the scene's nodes, boxes and caster volume
// directly. The fence has to be complete before the index lists are read or destroyed. The sorts
// work in place, so each iteration starts by refilling its working array from a seeded source.
class BenchRenderer : public BaseRenderer
{
public:
    BenchRenderer() : BaseRenderer(kRendererMesh) {}
    uint32_t GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 0; }
    PPtr<Material> GetMaterial(int) const override { return PPtr<Material>(); }
};

// A grid of casting renderers around a camera at the origin looking down -z, lit from above
// at a slant; the shadow range is 50 of the camera's 1000.
struct Scene
{
    // The arrays get their final size here because their data pointers go into the culling
    // parameters below; resizing either one later would leave those pointers dangling.
    explicit Scene(size_t count) : nodes(count), boxes(count)
    {
        for (size_t i = 0; i < count; i++)
        {
            // All nodes point at this scene's own renderer member, so a Scene must stay where it
            // was built and not be copied or moved.
            nodes[i].renderer = &renderer;
            // A non-zero casting mode. The naive loop skips nodes whose mode is 0, so with this
            // value it tests them all.
            nodes[i].packed = 1u << kSceneNodeShadowCastingShift;
            // Rows hold 100 nodes, 2 units apart. Node 250 gets x = (50 - 50) * 2 = 0, height (250
            // % 7) * 3 = 15 and z = -2 * 2 + 20 = 16. With 10,000 nodes z runs from 20 down to
            // -178, so the grid starts behind the camera and goes on past the shadow range.
            const float x = float(int(i % 100) - 50) * 2.0f;
            const float z = -float(i / 100) * 2.0f + 20.0f;
            boxes[i] = AABB(Vector3f(x, float(i % 7) * 3.0f, z), Vector3f(0.5f, 0.5f, 0.5f));
        }
        Matrix4x4f projection;
        projection.SetPerspective(60.0f, 1.0f, 0.3f, 1000.0f);
        ShadowCullData& data = results.shadowCullData;
        // The camera sits unrotated at the origin, so there is no view matrix to include and the
        // inverse projection alone takes clip space to world space.
        InvertMatrix4x4_Full(projection.GetPtr(), data.clipToWorld.GetPtr());
        ExtractProjectionPlanes(projection, data.shadowCullPlanes);
        // The last plane of the shadow set moves from the camera's far distance to 50: a point is
        // inside while z + 50 >= 0, so z = -50 is kept and z = -52 is outside. The camera's own
        // planes are extracted separately below and keep the range of 1000.
        data.shadowCullPlanes[5] = Plane(Vector3f(0, 0, 1), 50.0f);
        ExtractProjectionPlanes(projection, data.cameraCullPlanes);
        data.shadowDistanceRatio = 50.0f / 1000.0f;
        data.projectionFar = 1000.0f;
        data.projectionNear = 0.3f;

        SceneCullingParameters& scp = results.sceneCullingParameters;
        scp.needsLighting = true;
        // Plain pointers into the vectors, which this struct owns. The benchmark later reads the
        // visible list at the same index, 1.
        scp.renderers[1] = RendererCullData{boxes.data(), nodes.data(), count};

        SharedLightData* light = new SharedLightData(kMemRenderer);
        light->m_Type = kLightDirectional;
        light->m_Shadows.m_Type = kShadowHard;
        const Vector3f forward = Normalize(Vector3f(0.3f, -1.0f, -0.4f));
        // Up crossed with forward gives a usable axis only while forward is not vertical; a light
        // pointing straight down would give a zero vector here.
        const Vector3f right = Normalize(Cross(Vector3f(0, 1, 0), forward));
        light->m_LocalToWorld.SetPositionAndOrthoNormalBasis(Vector3f(0, 0, 0), right, Cross(forward, right), forward);
        ActiveLight active;
        active.lightData = light; // the record holds the creation reference
        active.isOnScreen = active.shadowsInView = true;
        active.lightType = kLightDirectional;
        results.activeLights.lights.push_back(active);
        // Has to agree with the single directional light pushed above.
        results.activeLights.numDirLights = 1;

        // Runs after the planes, the inverse matrix and the distance ratio are set, since it takes
        // them as input. The resulting volume is read by the naive loop alone; the job path is not
        // handed it.
        CalculateShadowCasterCull(false, data.shadowCullPlanes, data.clipToWorld, Vector3f(0, 0, 0), 1.0f,
                                  data.shadowDistanceRatio, kLightDirectional, forward, volume, nullptr);
    }
    // Destroys the index lists before clear drops the records that hold them. Call it only once
    // the light's fence has completed, as the cull jobs fill these lists.
    void Reset()
    {
        for (ShadowedLight& light : results.shadowedLights)
            for (IndexList& list : light.casters.visible)
                DestroyIndexList(list);
        results.shadowedLights.clear();
    }
    BenchRenderer renderer;
    std::vector<SceneNode> nodes;
    std::vector<AABB> boxes;
    CullResults results;
    ShadowCasterCull volume;
};

// Building the scene is not timed, but finding the light, scheduling, waiting and freeing the
// lists are.
void BM_CullDirectionalShadowCasters(benchmark::State& state)
{
    Scene scene(size_t(state.range(0)));
    for (auto _ : state)
    {
        scene.results.shadowedLights.reserve(1);
        FindShadowCastingLights(scene.results.activeLights, scene.results.shadowedLights, 0, 1);
        CullDirectionalShadowCasters(1, scene.results.sceneCullingParameters, scene.results);
        // Without this wait the size below could be read while jobs still write it, and Reset
        // would free lists that are in use.
        CompleteFenceInternal(scene.results.shadowedLights[0].fence);
        benchmark::DoNotOptimize(scene.results.shadowedLights[0].casters.visible[1].size);
        scene.Reset();
    }
}
// Wall-clock time is reported because the culling may run on worker threads, whose work the main
// thread's CPU time would miss.
BENCHMARK(BM_CullDirectionalShadowCasters)->Arg(10000)->UseRealTime();

void BM_NaiveLoopOverCastersAndPlanes(benchmark::State& state)
{
    Scene scene(size_t(state.range(0)));
    // Sized for the case where all nodes survive, so the timed loop writes by index and does not
    // allocate.
    std::vector<int32_t> survivors(scene.nodes.size());
    for (auto _ : state)
    {
        size_t count = 0;
        for (size_t i = 0; i < scene.nodes.size(); i++)
        {
            if (scene.nodes[i].GetShadowCastingMode() == 0)
                continue;
            const AABB& box = scene.boxes[i];
            bool inside = true;
            for (int p = 0; p < scene.volume.count && inside; p++)
            {
                const Plane& plane = scene.volume.planes[p];
                const Vector3f& n = plane.normal;
                // The box's half size measured along the plane normal. The box is dropped only
                // when it lies wholly outside: with normal (0, 0, 1), distance 50 and extent 0.5,
                // a centre at z = -50 gives 0 + 0.5 and stays, while z = -52 gives -2 + 0.5 and
                // goes. The loop stops at the first plane that rejects the box.
                const float reach =
                    std::fabs(n.x) * box.m_Extent.x + std::fabs(n.y) * box.m_Extent.y + std::fabs(n.z) * box.m_Extent.z;
                inside = plane.GetDistanceToPoint(box.m_Center) + reach >= 0.0f;
            }
            if (inside)
                survivors[count++] = int32_t(i);
        }
        benchmark::DoNotOptimize(count);
        benchmark::DoNotOptimize(survivors.data());
    }
}
BENCHMARK(BM_NaiveLoopOverCastersAndPlanes)->Arg(10000)->UseRealTime();
// Keys as casters make them: a few materials and meshes, many depths.
std::vector<ShadowCasterSortData> MakeSortRecords(size_t count)
{
    // A fixed seed, so both caster sort benchmarks get the same records.
    std::mt19937_64 random(3);
    std::vector<ShadowCasterSortData> records(count);
    for (size_t i = 0; i < count; i++)
    {
        // The fields do not overlap: bits 0-13, 16-17, 24-28 and 40-42 hold random values, and bit
        // 63 is set in about one record of eight. Higher fields outweigh all lower ones when keys
        // are compared.
        const uint64_t key = (random() % 16384) | ((random() % 4) << 16) | ((random() % 32) << 24) |
                             ((random() % 8) << 40) | ((random() % 8 == 0) ? (uint64_t(1) << 63) : 0);
        records[i] = ShadowCasterSortData{key, uint32_t(i), uint32_t(i)};
    }
    return records;
}

void BM_SortShadowCasterParts(benchmark::State& state)
{
    const std::vector<ShadowCasterSortData> source = MakeSortRecords(size_t(state.range(0)));
    std::vector<ShadowCasterSortData> records;
    for (auto _ : state)
    {
        // The sort works in place, so without this copy later iterations would sort sorted data.
        // The copy is part of the measured time, here and in the std::sort version.
        records = source;
        SortShadowCasterParts(records.data(), records.size());
        benchmark::DoNotOptimize(records.data());
    }
}
BENCHMARK(BM_SortShadowCasterParts)->Arg(10000)->UseRealTime();

void BM_StdSortSameKeys(benchmark::State& state)
{
    const std::vector<ShadowCasterSortData> source = MakeSortRecords(size_t(state.range(0)));
    std::vector<ShadowCasterSortData> records;
    for (auto _ : state)
    {
        records = source;
        // Compares keys only; std::sort is not stable, so records with equal keys may end up in
        // any order.
        std::sort(records.begin(), records.end(),
                  [](const ShadowCasterSortData& a, const ShadowCasterSortData& b) { return a.key < b.key; });
        benchmark::DoNotOptimize(records.data());
    }
}
BENCHMARK(BM_StdSortSameKeys)->Arg(10000)->UseRealTime();

// Depth-pass records of 10,000 objects: a few sub-shaders and materials, many depths and meshes.
std::vector<DepthPassRecord> MakeDepthRecords(size_t count)
{
    std::mt19937_64 random(5);
    std::vector<DepthPassRecord> records(count);
    for (size_t i = 0; i < count; i++)
    {
        // Bit 56 is random, bits 42-55 are all ones, and random values fill bits 32-41, 24-28 and
        // 0-15. The constant bits are equal in all records, so they never decide a comparison.
        const uint64_t key = (uint64_t(random() % 2) << 56) | (uint64_t(0x3FFF) << 42) |
                             (uint64_t(random() % 1024) << 32) | ((random() % 32) << 24) | (random() % 65536);
        records[i] = DepthPassRecord{key, uint32_t(i), 0, nullptr, int32_t(random() % 2)};
    }
    return records;
}

void BM_SortDepthPassRecords(benchmark::State& state)
{
    const std::vector<DepthPassRecord> source = MakeDepthRecords(size_t(state.range(0)));
    std::vector<DepthPassRecord> records;
    for (auto _ : state)
    {
        records = source;
        // Moves whole records and orders them with the depth pass's own comparison, unlike the
        // baseline, which moves bare 64-bit keys.
        std::sort(records.begin(), records.end(), DepthPassLess);
        benchmark::DoNotOptimize(records.data());
    }
}
BENCHMARK(BM_SortDepthPassRecords)->Arg(10000)->UseRealTime();

void BM_StdSortDepthPassKeys(benchmark::State& state)
{
    const std::vector<DepthPassRecord> source = MakeDepthRecords(size_t(state.range(0)));
    std::vector<uint64_t> keys;
    for (auto _ : state)
    {
        // clear keeps the capacity, so after the first iteration gathering the keys no longer
        // allocates. The gathering is timed, as the record copy is in the benchmark above.
        keys.clear();
        for (const DepthPassRecord& record : source)
            keys.push_back(record.sortKey);
        std::sort(keys.begin(), keys.end());
        benchmark::DoNotOptimize(keys.data());
    }
}
BENCHMARK(BM_StdSortDepthPassKeys)->Arg(10000)->UseRealTime();
} // namespace shadow_culling_benchmarks

int main(int argc, char** argv)
{
    return RunBenchmarksWithJobs(argc, argv);
}
