// Level masks of 10,000 three-level groups for one perspective camera, beside a
// plain loop of the same distance tests.
#include <benchmark/benchmark.h>

#include "Runtime/Graphics/Mesh/LOD/LODGroup.h"
#include "Runtime/Graphics/Mesh/LOD/LODGroupManager.h"

#include <cmath>
#include <vector>

namespace
{
// Times the manager's mask calculation against a hand-written loop over the same scene. Each
// benchmark builds its own LODFixture before the timed loop; the fixture registers the groups with
// the manager and keeps their points for the plain loop. Both report groups per second.
constexpr int kGroups = 10000;

struct LODFixture
{
    // The output arrays have one slot more than there are groups, since the plain loop stores
    // group g at g + 1.
    LODFixture() : manager(kMemRenderer), groups(kGroups), masks(kGroups + 1), fades(kGroups + 1)
    {
        for (int g = 0; g < kGroups; ++g)
        {
            groups[g].levels = {{0.5f, 0, {}}, {0.2f, 0, {}}, {0.05f, 0, {}}};
            points.push_back(Vector3f(float(g % 100) * 2.0f, 0.0f, float(g / 100) * 2.0f));
            manager.AddLODGroup(groups[g], points.back(), 1.0f, false);
        }
        parameters.cameraPosition = Vector3f(50, 10, 50);
        parameters.fieldOfView = 60.0f;
    }
    LODGroupManager manager;
    std::vector<LODGroup> groups;
    std::vector<Vector3f> points;
    std::vector<uint8_t> masks;
    std::vector<float> fades;
    LODParameters parameters;
};

void BM_LODMasks(benchmark::State& state)
{
    LODFixture f;
    for (auto _ : state)
    {
        f.manager.CalculateLODMasks(f.parameters, 0.016f, f.masks.data(), f.fades.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kGroups);
}
BENCHMARK(BM_LODMasks);

void BM_PlainDistanceLoop(benchmark::State& state)
{
    LODFixture f;
    const float k = 2.0f * std::tan(60.0f * float(M_PI) / 360.0f);
    // Reciprocals of the level heights 0.5, 0.2 and 0.05, for groups of size 1. The group at (50,
    // 0, 50) is 10 units from the camera, so d is about 11.5 and level 2 gives mask 4; beyond
    // about 17.3 units the mask stays 0.
    const float distances[3] = {2.0f, 5.0f, 20.0f};
    for (auto _ : state)
    {
        for (int g = 0; g < kGroups; ++g)
        {
            const float d = k * Magnitude(f.points[g] - f.parameters.cameraPosition);
            uint8_t mask = 0;
            for (int i = 0; i < 3; ++i)
                if (distances[i] > d)
                {
                    mask = uint8_t(1u << i);
                    break;
                }
            f.masks[g + 1] = mask;
            f.fades[g + 1] = 0.0f;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kGroups);
}
BENCHMARK(BM_PlainDistanceLoop);
} // namespace

BENCHMARK_MAIN();
