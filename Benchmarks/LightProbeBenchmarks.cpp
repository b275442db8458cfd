// Light probe lookups: the tetrahedron walk from the previous cell along a path
// beside a brute-force scan of every cell; probe sampling of 1,000 renderers (the
// forward loop's per-object work, against a 2 ms frame budget); and renderer lookups
// in the realtime-GI scene mapping beside std::unordered_map; and the blend of a
// 32 x 32 x 32 proxy volume on the worker jobs beside the same blend on one thread.
#include <benchmark/benchmark.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/LightProbeProxyVolume.h"
#include "Runtime/Camera/LightProbeSampling.h"
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Camera/LightmapSettings.h"
#include "Runtime/GI/EnlightenSceneMapping.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Misc/RuntimeInitialize.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <unordered_map>
#include <vector>

namespace light_probe_benchmarks
{
// Builds synthetic probe data and times lookups on it, each fast path next to a simpler equivalent
// where there is one. MakeGrid makes the cells with their inverse matrices and neighbour links;
// Grid and Path feed the same cells and points to the walk and the scan. The renderer and volume
// benchmarks wrap such a grid in a LightProbes object with made-up coefficients. Scene setup stays
// outside the timed loops, and main starts the engine and the job system before a benchmark runs.
constexpr int kGrid = 12; // 12^3 cubes of 6 tetrahedra: 10,368 cells

// A grid of probes split into tetrahedra along each cube's main diagonal, with
// face neighbours (a hull face names its own cell: paths stay inside).
LightProbes::LightProbeData MakeGrid()
{
    LightProbes::LightProbeData data;
    // Probe index with x running fastest and 13 probes per axis, matching the order of the
    // push_back loops below. Probe (1, 2, 3) is (3 * 13 + 2) * 13 + 1 = 534.
    auto probe = [](int x, int y, int z) { return (z * (kGrid + 1) + y) * (kGrid + 1) + x; };
    for (int z = 0; z <= kGrid; z++)
        for (int y = 0; y <= kGrid; y++)
            for (int x = 0; x <= kGrid; x++)
                data.positions.push_back(Vector3f(float(x), float(y), float(z)));
    // Each row is an order of stepping along the axes from a cube's lowest corner to its highest,
    // giving one tetrahedron. In the first cube {0, 1, 2} visits (0,0,0), (1,0,0), (1,1,0) and
    // (1,1,1). As each cube is cut the same way, adjacent cubes split their common side along the
    // same diagonal and their faces match.
    const int paths[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    std::map<std::vector<int>, std::vector<std::pair<int, int>>> faces;
    for (int z = 0; z < kGrid; z++)
        for (int y = 0; y < kGrid; y++)
            for (int x = 0; x < kGrid; x++)
                for (const auto& path : paths)
                {
                    int c[3] = {x, y, z};
                    int v[4];
                    v[0] = probe(c[0], c[1], c[2]);
                    for (int k = 0; k < 3; k++)
                    {
                        c[path[k]]++;
                        v[k + 1] = probe(c[0], c[1], c[2]);
                    }
                    Tetrahedron cell = {};
                    for (int k = 0; k < 4; k++)
                        cell.indices[k] = v[k];
                    // Columns p_i - p_3; the stored matrix is their inverse.
                    const Vector3f p3 = data.positions[v[3]];
                    const Vector3f a = data.positions[v[0]] - p3, b = data.positions[v[1]] - p3,
                                   d = data.positions[v[2]] - p3;
                    // The determinant is 1 or -1 depending on the axis order, because the corners
                    // are not put in a fixed winding. Dividing by it makes the inverse right for
                    // both signs.
                    const float det = Dot(a, Cross(b, d));
                    const Vector3f rows[3] = {Cross(b, d) / det, Cross(d, a) / det, Cross(a, b) / det};
                    for (int r = 0; r < 3; r++)
                        for (int col = 0; col < 3; col++)
                            cell.matrix[r + 3 * col] = rows[r][col];
                    const int index = int(data.tetrahedra.size());
                    for (int k = 0; k < 4; k++)
                    {
                        // The key holds the three corners other than k, so neighbours[k] is the
                        // cell across the face opposite corner k. Sorting makes both cells that
                        // share a face arrive at the same key, whatever order they list its
                        // corners in.
                        std::vector<int> key;
                        for (int j = 0; j < 4; j++)
                            if (j != k)
                                key.push_back(v[j]);
                        std::sort(key.begin(), key.end());
                        faces[key].push_back(std::make_pair(index, k));
                        cell.neighbours[k] = index;
                    }
                    data.tetrahedra.push_back(cell);
                }
    // Linking waits until all cells exist, as a face's second owner may come much later. A face
    // with two owners links each to the other; one with a single owner keeps the cell's own index
    // set above.
    for (const auto& face : faces)
        if (face.second.size() == 2)
        {
            data.tetrahedra[face.second[0].first].neighbours[face.second[0].second] = face.second[1].first;
            data.tetrahedra[face.second[1].first].neighbours[face.second[1].second] = face.second[0].first;
        }
    return data;
}

const LightProbes::LightProbeData& Grid()
{
    // Built on the first call and kept for the process, so benchmarks that share it do not rebuild
    // the cells.
    static const LightProbes::LightProbeData s_Grid = MakeGrid();
    return s_Grid;
}

// A smooth path through the grid, 0.05 apart.
std::vector<Vector3f> Path(size_t count)
{
    std::vector<Vector3f> points;
    for (size_t i = 0; i < count; i++)
    {
        const float t = float(i) * 0.05f;
        // x and y swing between 1 and 11, and z runs from 0.5 to just under 11.5, so each point
        // lies inside the grid. The spacing of 0.05 is along z; every 220 points z wraps from
        // about 11.45 back to 0.5, which gives the walk an occasional long trip.
        points.push_back(Vector3f(6.0f + 5.0f * std::sin(t * 0.3f), 6.0f + 5.0f * std::cos(t * 0.2f),
                                  0.5f + std::fmod(t, float(kGrid - 1))));
    }
    return points;
}

void CoherentWalk(benchmark::State& state)
{
    const LightProbes::LightProbeData& grid = Grid();
    const std::vector<Vector3f> path = Path(1000);
    for (auto _ : state)
    {
        // Resetting the cell for each pass makes the passes repeat the same work; otherwise a pass
        // would start from the last cell of the one before.
        int cell = -1;
        for (const Vector3f& point : path)
        {
            Vector4f weights;
            float t = 0.0f;
            // The cell carries over from point to point, so a lookup can begin where the previous
            // one ended.
            grid.GetLightProbeInterpolationWeights(point, cell, weights, t);
            benchmark::DoNotOptimize(weights);
        }
        benchmark::DoNotOptimize(cell);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(path.size()));
}
BENCHMARK(CoherentWalk);

void BruteForceScan(benchmark::State& state)
{
    const LightProbes::LightProbeData& grid = Grid();
    const std::vector<Vector3f> path = Path(1000);
    for (auto _ : state)
    {
        for (const Vector3f& point : path)
        {
            int found = -1;
            // The scan stops at the first cell that holds the point, so its cost grows with z: a
            // layer of cubes is 12 * 12 * 6 = 864 cells, and a point at z = 11.4 has eleven layers
            // scanned before its own.
            for (size_t i = 0; i < grid.tetrahedra.size() && found < 0; i++)
            {
                const Tetrahedron& cell = grid.tetrahedra[i];
                const Vector3f d = point - grid.positions[cell.indices[3]];
                const float* m = cell.matrix;
                const float w0 = m[0] * d.x + m[3] * d.y + m[6] * d.z;
                const float w1 = m[1] * d.x + m[4] * d.y + m[7] * d.z;
                const float w2 = m[2] * d.x + m[5] * d.y + m[8] * d.z;
                // The four weights sum to 1, so the last is what the other three leave. At corner
                // 3 itself d is zero and the weights are 0, 0, 0 and 1. Zero is accepted, so a
                // point on a shared face goes to the cell with the lower index.
                if (w0 >= 0.0f && w1 >= 0.0f && w2 >= 0.0f && 1.0f - w0 - w1 - w2 >= 0.0f)
                    found = int(i);
            }
            benchmark::DoNotOptimize(found);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(path.size()));
}
BENCHMARK(BruteForceScan);

// What the forward loop does per probe-lit renderer: coordinates from its last cell
// and the SH of baked probes. 1,000 renderers moving a little each frame.
void ProbeSetupOf1000Renderers(benchmark::State& state)
{
    static LightProbes::LightProbeData grid = MakeGrid();
    dynamic_array<SphericalHarmonicsL2> baked(kMemTempAlloc);
    baked.resize_initialized(grid.positions.size());
    for (size_t i = 0; i < baked.size(); i++)
        for (int k = 0; k < 27; k++)
            baked[i].sh[k] = float((i + k) % 7) * 0.1f;
    LightProbes* probes = Object::Produce<LightProbes>();
    probes->SetData(grid, baked, dynamic_array<ProbeOcclusionRecord>(kMemTempAlloc));
    LightProbeContext context;
    context.probes = probes;
    context.probesBaked = context.probesTetrahedralized = true;
    // The fixed seed gives the same sequence of random numbers in each run, which keeps runs
    // comparable.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> inside(0.5f, float(kGrid) - 0.5f);
    std::vector<Vector3f> positions;
    for (int i = 0; i < 1000; i++)
        positions.push_back(Vector3f(inside(random), inside(random), inside(random)));
    // One hint per renderer, kept across iterations: only the first frame starts at -1, and later
    // ones start from the cell found in the frame before.
    std::vector<int> hints(positions.size(), -1);
    float drift = 0.0f;
    for (auto _ : state)
    {
        drift += 0.01f;
        for (size_t i = 0; i < positions.size(); i++)
        {
            // The offset stays within 0.1, so positions drawn from 0.5 to 11.5 remain inside the 0
            // to 12 grid. With drift growing by 0.01 a frame, a renderer moves at most about 0.001
            // units, so its cell rarely changes.
            const Vector3f at = positions[i] + Vector3f(0.1f * std::sin(drift), 0.0f, 0.0f);
            const LightProbeSamplingCoordinates coordinates =
                CalculateLightProbeSamplingCoordinates(context, at, hints[i]);
            hints[i] = coordinates.cell;
            SphericalHarmonicsL2 sh;
            InterpolateLightProbeCoefficients(context, coordinates, kLightProbeCoefficientsBaked, sh);
            benchmark::DoNotOptimize(sh);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1000);
    DestroySingleObject(probes);
}
BENCHMARK(ProbeSetupOf1000Renderers)->Unit(benchmark::kMicrosecond);

constexpr int kRenderers = 10000;

std::vector<int> RendererIDs()
{
    std::vector<int> ids;
    std::mt19937 random(11);
    // The shift leaves 31 bits, so the IDs fit an int and are not negative. Nothing here rules out
    // duplicates.
    for (int i = 0; i < kRenderers; i++)
        ids.push_back(int(random() >> 1));
    return ids;
}

void MappingLookupByInstanceID(benchmark::State& state)
{
    const std::vector<int> ids = RendererIDs();
    EnlightenSceneMapping mapping;
    for (int i = 0; i < kRenderers; i++)
    {
        EnlightenRendererInformation info;
        info.renderer = PPtr<Object>(ids[i]);
        mapping.m_Renderers.push_back(info);
    }
    // The tables are built once the renderer list is complete and before the first lookup, outside
    // the timed loop.
    mapping.BuildRemapTables();
    for (auto _ : state)
        for (int id : ids)
            benchmark::DoNotOptimize(mapping.GetRendererInformation(id));
    state.SetItemsProcessed(int64_t(state.iterations()) * kRenderers);
}
BENCHMARK(MappingLookupByInstanceID);

void UnorderedMapLookupByInstanceID(benchmark::State& state)
{
    const std::vector<int> ids = RendererIDs();
    std::vector<EnlightenRendererInformation> renderers(kRenderers);
    // Maps an ID to an index into renderers, so a hit ends in the address of a record. For a
    // repeated ID emplace keeps the first index.
    std::unordered_map<int, uint32_t> map;
    for (int i = 0; i < kRenderers; i++)
        map.emplace(ids[i], uint32_t(i));
    for (auto _ : state)
        for (int id : ids)
        {
            auto it = map.find(id);
            benchmark::DoNotOptimize(it != map.end() ? &renderers[it->second] : nullptr);
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRenderers);
}
BENCHMARK(UnorderedMapLookupByInstanceID);

// A 32 x 32 x 32 volume inside the probe grid, blended as a refresh does: 512 jobs
// of 64 points, each walking from its previous point's cell.
void ProxyVolumeBlend(benchmark::State& state, bool useJobs)
{
    dynamic_array<SphericalHarmonicsL2> baked(kMemTempAlloc);
    baked.resize_initialized(Grid().positions.size());
    for (size_t i = 0; i < baked.size(); i++)
        for (int k = 0; k < 27; k++)
            baked[i].sh[k] = float((i + k) % 7) * 0.1f;
    LightProbes* probes = Object::Produce<LightProbes>();
    probes->SetData(Grid(), baked, dynamic_array<ProbeOcclusionRecord>(kMemTempAlloc));
    // The blend runs with these settings installed in the global manager context, so the previous
    // pointer is kept for putting back at the end.
    Object* previous = GetManagerPtrFromContext(ManagerContext::kLightmapSettings);
    LightmapSettings* lightmaps = Object::Produce<LightmapSettings>();
    lightmaps->SetLightProbes(probes);
    SetManagerPtrInContext(ManagerContext::kLightmapSettings, lightmaps);

    GameObject* go = CreateGameObject("Volume", "Transform", nullptr);
    go->QueryTransform()->SetPosition(Vector3f(6, 6, 6));
    LightProbeProxyVolume* volume =
        static_cast<LightProbeProxyVolume*>(AddComponent(*go, TypeOf<LightProbeProxyVolume>()));
    volume->m_BoundingBoxMode = kLPPVBoundingBoxCustom;
    // Centred on the object at (6, 6, 6), a 10-unit box spans 1 to 11 on each axis, inside the
    // grid's 0 to 12.
    volume->m_BoundingBoxSize = Vector3f(10, 10, 10);
    volume->m_ResolutionMode = kLPPVResolutionCustom;
    volume->m_ResolutionX = volume->m_ResolutionY = volume->m_ResolutionZ = 32;
    LightProbeProxyVolumeManager manager;
    // Bounds, resolution and textures are set up once here, so the loop times only the blending.
    manager.UpdateBoundingBox(*volume);
    manager.UpdateResolution(*volume);
    manager.ManageVolumeTextureLifetime(*volume);
    for (auto _ : state)
        manager.BlendLightProbes(*volume, useJobs);
    state.SetItemsProcessed(int64_t(state.iterations()) * 32 * 32 * 32);

    DestroyObjectHighLevel(go);
    // The old settings go back before the temporary ones are destroyed, so the context is not left
    // pointing at a dead object. The probes go last, after the settings that refer to them.
    SetManagerPtrInContext(ManagerContext::kLightmapSettings, previous);
    DestroySingleObject(lightmaps);
    DestroySingleObject(probes);
}

void ProxyVolumeBlendOnJobs(benchmark::State& state)
{
    ProxyVolumeBlend(state, true);
}
// Wall-clock time is needed because the main thread's CPU time would leave out work done on the
// workers. The one-thread variant uses the same clock so that the two compare directly.
BENCHMARK(ProxyVolumeBlendOnJobs)->Unit(benchmark::kMillisecond)->UseRealTime();

void ProxyVolumeBlendOnOneThread(benchmark::State& state)
{
    ProxyVolumeBlend(state, false);
}
BENCHMARK(ProxyVolumeBlendOnOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace light_probe_benchmarks

int main(int argc, char** argv)
{
    RuntimeInitialize();
    InitializeEngineNoGraphics();
    // The job system comes up after the engine and is shut down before it, the reverse of the
    // starting order.
    JobSystem::CreateJobSystem();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    JobSystem::ShutdownJobThreads();
    JobSystem::DestroyJobSystem();
    CleanupEngine();
    RuntimeCleanup();
    return 0;
}
