// Local light culling of 256 point and spot lights in the culling job blocks
// (sphere against the frustum, fades for lights just outside, screen
// rectangles for the visible ones) beside a naive loop of the same sphere tests and a serial
// loop doing the blocks' whole work.
#include <benchmark/benchmark.h>

#include "Benchmarks/BenchmarkMain.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/Culling.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Threads/Thread.h"

#include <vector>

namespace light_culling_benchmarks
{
constexpr int kLightCount = 256;

// Lights scattered in front of and around a camera at the origin looking along +z.
struct LightScene
{
    LightScene()
    {
        Matrix4x4f projection;
        projection.SetPerspective(60.0f, 1.0f, 0.3f, 1000.0f);
        Matrix4x4f view;
        view.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
        MultiplyMatrices4x4(projection, view, cullData.cameraWorldToClip);
        ExtractProjectionPlanes(cullData.cameraWorldToClip, parameters.cullingPlanes);
        parameters.cullingPlaneCount = 6;
        for (int i = 0; i < kLightCount; i++)
        {
            SharedLightData* light = ORRERY_NEW_ALIGNED(SharedLightData, kMemDefault, 16)(kMemDefault);
            light->m_Type = i % 3 == 0 ? kLightSpot : kLightPoint;
            light->m_Range = 2.0f + float(i % 5);
            const Vector3f position(float(i % 16 - 8) * 6.0f, float(i / 16 % 4 - 2) * 4.0f,
                                    float(i / 64) * 20.0f - 10.0f);
            light->m_LocalToWorld.SetTranslate(position);

            lights.push_back(light);
            spheres.push_back(
                Vector4f(position.x, position.y, position.z,
                         light->m_Range * (light->m_Type == kLightSpot ? light->m_InvCosHalfSpotAngle : 1.0f)));
        }
        fades.resize(kLightCount);
        rects.resize(kLightCount);
        masks.resize(kLightCount);
    }
    ~LightScene()
    {
        for (const SharedLightData* light : lights)
            light->Release();
    }

    SceneCullingParameters parameters;
    ShadowCullData cullData;
    std::vector<const SharedLightData*> lights;
    std::vector<Vector4f> spheres;
    std::vector<float> fades;
    std::vector<Rectf> rects;
    std::vector<TargetEyeMask> masks;
};

void BM_CullLocalLightsInJobBlocks(benchmark::State& state)
{
    LightScene scene;
    for (auto _ : state)
    {
        IndexList visible, offScreen;
        InitIndexList(visible, kLightCount);
        InitIndexList(offScreen, kLightCount);
        JobFence fence;
        CullLocalLights(fence, JobFence(), scene.parameters, kLightCount, scene.spheres.data(), visible, offScreen,
                        scene.fades.data(), scene.rects.data(), scene.masks.data(), scene.lights.data(),
                        scene.cullData);
        CompleteFenceInternal(fence);
        benchmark::DoNotOptimize(visible.size + offScreen.size);
        DestroyIndexList(visible);
        DestroyIndexList(offScreen);
    }
    state.SetItemsProcessed(state.iterations() * kLightCount);
}
BENCHMARK(BM_CullLocalLightsInJobBlocks)->UseRealTime();

// One pass over the lights on the calling thread; with rects, also the visible lights'
// screen rectangles, as the job blocks make them.
int CullSerially(LightScene& scene, std::vector<int>& visible, std::vector<int>& offScreen, bool withRects)
{
    int visibleCount = 0, offScreenCount = 0;
    for (int i = 0; i < kLightCount; i++)
    {
        const Vector4f& s = scene.spheres[size_t(i)];
        const float d = PointDistanceToFrustum(Vector3f(s.x, s.y, s.z), scene.parameters.cullingPlanes, 6);
        if (d < s.w)
        {
            visible[size_t(visibleCount++)] = i;
            if (withRects)
                CalculateLightScreenBounds(scene.cullData, *scene.lights[size_t(i)], &scene.rects[size_t(i)],
                                           scene.masks[size_t(i)]);
        }
        else if (d < 2.0f * s.w)
        {
            scene.fades[size_t(offScreenCount)] = 1.0f - (d - s.w) / s.w;
            offScreen[size_t(offScreenCount++)] = i;
        }
    }
    return visibleCount + offScreenCount;
}

void BM_NaiveLoopOfSphereTests(benchmark::State& state)
{
    LightScene scene;
    std::vector<int> visible(kLightCount), offScreen(kLightCount);
    for (auto _ : state)
        benchmark::DoNotOptimize(CullSerially(scene, visible, offScreen, false));
    state.SetItemsProcessed(state.iterations() * kLightCount);
}
BENCHMARK(BM_NaiveLoopOfSphereTests)->UseRealTime();

// The blocks' whole work in one loop: what the blocks cost beyond the work itself.
void BM_SerialLoopWithScreenRects(benchmark::State& state)
{
    LightScene scene;
    std::vector<int> visible(kLightCount), offScreen(kLightCount);
    for (auto _ : state)
        benchmark::DoNotOptimize(CullSerially(scene, visible, offScreen, true));
    state.SetItemsProcessed(state.iterations() * kLightCount);
}
BENCHMARK(BM_SerialLoopWithScreenRects)->UseRealTime();
} // namespace light_culling_benchmarks

int main(int argc, char** argv)
{
    return RunBenchmarksWithJobs(argc, argv);
}
