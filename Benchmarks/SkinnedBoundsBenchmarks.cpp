// The world bounds of 1,000 skinned renderers (two bones each, updated when offscreen)
// after a bone of each moved: the manager's prepared update in the renderer update's jobs,
// beside the slow path UpdateTransformInfo of every renderer on one thread; both include
// the bone moves, measured alone as well. The prepared update runs with the job queue's
// worker count as its argument (the "workers" counter): 0 is no queue at all, the jobs
// running at once on the main thread; the main thread takes jobs too while it waits.
#include <benchmark/benchmark.h>

#include "Benchmarks/BenchmarkMain.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Graphics/Mesh/Renderer/SkinnedMeshRenderer.h"
#include "Runtime/Jobs/JobQueue.h"

#include <cmath>
#include <memory>
#include <vector>

namespace skinned_bounds_benchmarks
{
constexpr int kRenderers = 1000;

// A bar of two vertices, each fully on its own bone.
Mesh* MakeTwoBoneMesh()
{
    Mesh* mesh = Object::Produce<Mesh>();
    const Vector3f positions[2] = {Vector3f(0, 0, 0), Vector3f(0, 1, 0)};
    BoneWeights4 weights[2] = {};
    weights[0].weight[0] = 1.0f;
    weights[1].weight[0] = 1.0f;
    weights[1].boneIndex[0] = 1;
    mesh->SetVertices(positions, 2);
    mesh->SetBoneWeights(weights, 2);
    Matrix4x4f bind[2] = {Matrix4x4f::identity, Matrix4x4f::identity};
    bind[1].SetTranslate(Vector3f(0, -1, 0));
    mesh->SetBindposes(bind, 2);
    return mesh;
}

struct SkinnedScene
{
    SkinnedScene()
    {
        mesh = MakeTwoBoneMesh();
        for (int i = 0; i < kRenderers; ++i)
        {
            const Vector3f at(float(i % 40) * 2.0f, 0.0f, float(i / 40) * 2.0f);
            GameObject& root = world.MakeObject("Root", at);
            GameObject& bone0 = world.MakeObject("Bone0", at);
            GameObject& bone1 = world.MakeObject("Bone1", at + Vector3f(0, 1, 0));
            bone0.QueryTransform()->SetParent(root.QueryTransform());
            bone1.QueryTransform()->SetParent(bone0.QueryTransform());
            SkinnedMeshRenderer* renderer =
                static_cast<SkinnedMeshRenderer*>(AddComponent(root, TypeOf<SkinnedMeshRenderer>()));
            dynamic_array<PPtr<Transform>> bones(kMemTempAlloc);
            bones.push_back(PPtr<Transform>(bone0.QueryTransform()));
            bones.push_back(PPtr<Transform>(bone1.QueryTransform()));
            renderer->SetBones(bones);
            renderer->SetMesh(PPtr<Mesh>(mesh));
            renderer->UpdateTransformInfo(); // the local box, which preparation waits for
            renderer->SetUpdateWhenOffscreen(true);
            renderers.push_back(renderer);
            moving.push_back(bone1.QueryTransform());
        }
        RenderManager::UpdateAllRenderers(); // the manager prepares every renderer
    }
    ~SkinnedScene()
    {
        for (SkinnedMeshRenderer* renderer : renderers)
            renderer->SetMesh(PPtr<Mesh>());
        DestroySingleObject(mesh);
    }
    void MoveBones()
    {
        ++frame;
        for (size_t i = 0; i < moving.size(); ++i)
            moving[i]->SetLocalPosition(Vector3f(0.1f * std::sin(float(frame + int(i))), 1.0f, 0.0f));
    }

    camera_tests::CameraWorld world;
    Mesh* mesh = nullptr;
    std::vector<SkinnedMeshRenderer*> renderers;
    std::vector<Transform*> moving;
    int frame = 0;
};

std::unique_ptr<SkinnedScene> s_Scene;

SkinnedScene& Scene()
{
    if (s_Scene == nullptr)
        s_Scene.reset(new SkinnedScene());
    return *s_Scene;
}

float BoundsSum(SkinnedScene& scene)
{
    float sum = 0;
    for (SkinnedMeshRenderer* renderer : scene.renderers)
        sum += renderer->GetTransformInfo().worldAABB.m_Center.x;
    return sum;
}

// The engine's worker queue remade with this many workers (none for 0).
void UseWorkers(int workers)
{
    JobQueue* queue = GetJobQueue();
    if (workers == (queue != nullptr ? queue->GetWorkerCount() : 0))
        return;
    DestroyJobQueue();
    if (workers > 0)
        CreateJobQueue("Orrery Job System", "Worker Thread", workers);
}

void BM_PreparedBoundsInJobs(benchmark::State& state)
{
    SkinnedScene& scene = Scene();
    UseWorkers(int(state.range(0)));
    for (auto _ : state)
    {
        scene.MoveBones();
        RenderManager::UpdateAllRenderers();
    }
    benchmark::DoNotOptimize(BoundsSum(scene));
    state.SetItemsProcessed(state.iterations() * kRenderers);
    state.counters["workers"] = double(JobSystem::GetJobQueueThreadCount());
}
BENCHMARK(BM_PreparedBoundsInJobs)
    ->ArgName("workers")
    ->Arg(0)
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// Baseline: every renderer's slow path on the main thread.
void BM_SlowPathUpdateTransformInfo(benchmark::State& state)
{
    SkinnedScene& scene = Scene();
    for (auto _ : state)
    {
        scene.MoveBones();
        for (SkinnedMeshRenderer* renderer : scene.renderers)
            renderer->UpdateTransformInfo();
    }
    benchmark::DoNotOptimize(BoundsSum(scene));
    state.SetItemsProcessed(state.iterations() * kRenderers);
}
BENCHMARK(BM_SlowPathUpdateTransformInfo)->Unit(benchmark::kMicrosecond)->UseRealTime();

// What both include: the bone moves alone.
void BM_BoneMovesOnly(benchmark::State& state)
{
    SkinnedScene& scene = Scene();
    for (auto _ : state)
        scene.MoveBones();
    RenderManager::UpdateAllRenderers();
    state.SetItemsProcessed(state.iterations() * kRenderers);
}
BENCHMARK(BM_BoneMovesOnly)->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace skinned_bounds_benchmarks

int main(int argc, char** argv)
{
    return RunBenchmarksInEngineWithJobWorkers(argc, argv, [] { skinned_bounds_benchmarks::s_Scene.reset(); });
}
