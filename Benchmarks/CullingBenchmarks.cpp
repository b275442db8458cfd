// The scene side of rendering, each beside its baseline: culling 10,000 scene
// nodes in the group culling jobs beside a memcpy of the same node and box
// records (the floor) and a naive loop that asks every renderer itself;
// extracting 1,000 visible renderers into render nodes beside a memcpy of the
// node records; a whole cull and extraction of 1,000 renderers, reported
// against the 2 ms share of a 13.3 ms frame; and per-object light culling of
// 1,000 nodes and 8 point lights in jobs beside a naive double loop of the
// same sphere tests and weights.
#include <benchmark/benchmark.h>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Camera/Culling.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/PerObjectLightCulling.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Threads/Thread.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace culling_benchmarks
{
// Reports the billboard type because main registers PrepareBenchNodes under it. With no materials,
// extraction measures the handling of nodes and not of material data.
class BenchRenderer : public BaseRenderer
{
public:
    BenchRenderer() : BaseRenderer(kRendererBillboard) {}
    uint32_t GetLayer() const override { return layer; }
    int GetMaterialCount() const override { return 0; }
    PPtr<Material> GetMaterial(int) const override { return PPtr<Material>(); }
    uint32_t layer = 0;
};

// Node preparation in jobs, as registered renderer types do it.
void PrepareBenchNodes(RenderNodeQueuePrepareThreadContext& context)
{
    // Works directly on the context's indices. At a renderer of another type it breaks before the
    // increment, so currentIndex is left on the first node not handled, while writeIndex has moved
    // only past the nodes written.
    for (; context.currentIndex < context.endIndex; context.currentIndex++)
    {
        const SceneNode& sceneNode = context.CurrentSceneNode();
        if (sceneNode.renderer->GetRendererType() != kRendererBillboard)
            break;
        RenderNode& node = context.nodes[context.writeIndex++];
        FlattenCommonData(*sceneNode.renderer, 0.0f, node);
        FlattenSharedMaterialData<true>(*sceneNode.renderer, context.allocator, node);
        // Nothing is drawn in these benchmarks, so the node gets no private data and no draw or
        // cleanup function.
        node.rendererData = nullptr;
        node.drawFunction = nullptr;
        node.cleanupFunction = nullptr;
    }
}

// A grid of renderers in front of a camera looking along +z; about half lie inside its frustum.
struct Scene
{
    // The three arrays get their full size here and must not be resized later: the nodes point at
    // elements of renderers, and the parameters hold raw pointers into boxes and nodes.
    explicit Scene(size_t count) : renderers(count), nodes(count), boxes(count)
    {
        for (size_t i = 0; i < count; i++)
        {
            // Layers run 0, 1, 2, 3 and repeat, so the mask set below hides every fourth renderer.
            renderers[i].layer = uint32_t(i % 4);
            nodes[i].renderer = &renderers[i];
            nodes[i].layer = renderers[i].layer;
            // Rows of 100 renderers, 2 units apart in both directions, with x from -100 to 98.
            // Renderer 250 is at column 50 of row 2, which gives x = 0 and z = 5.
            const float x = float(int(i % 100) - 50) * 2.0f;
            const float z = float(i / 100) * 2.0f + 1.0f;
            boxes[i] = AABB(Vector3f(x, 0.0f, z), Vector3f(0.5f, 0.5f, 0.5f));
            renderers[i].GetTransformInfo().worldAABB = boxes[i];
            renderers[i].GetTransformInfo().localAABB = boxes[i]; // at the identity
        }
        Matrix4x4f projection;
        projection.SetPerspective(60.0f, 1.0f, 0.3f, 1000.0f);
        Matrix4x4f view;
        // The projection looks along negative z, while the grid lies at positive z. Flipping z
        // puts the grid in front of the camera: z = 5 becomes -5 in view space.
        view.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
        Matrix4x4f clip;
        MultiplyMatrices4x4(projection, view, clip);
        ExtractPlanes(clip);
        parameters.cullingMask = 0x7; // layer 3 is hidden
        // The renderers go into group 1, so their results are read from visible[1] throughout. The
        // two indices must stay the same.
        parameters.renderers[1] = RendererCullData{boxes.data(), nodes.data(), count};
    }
    void ExtractPlanes(const Matrix4x4f& m)
    {
        // Takes the planes in pairs, one pair for each clip axis, as the w row plus or minus that
        // axis's row. Normals point inward. For i = 0 this camera gives (1.732, 0, 1) with length
        // 2, so the plane is (0.866, 0, 0.5) with d = 0. The point x = 0, z = 5 is then 2.5 inside
        // it.
        for (int i = 0; i < 6; i++)
        {
            const int axis = i / 2;
            const float sign = (i % 2) == 0 ? 1.0f : -1.0f;
            Vector3f n(m.Get(3, 0) + sign * m.Get(axis, 0), m.Get(3, 1) + sign * m.Get(axis, 1),
                       m.Get(3, 2) + sign * m.Get(axis, 2));
            const float d = m.Get(3, 3) + sign * m.Get(axis, 3);
            const float length = Magnitude(n);
            // The distance is divided by the same length as the normal. Scaling only one of them
            // would move the plane.
            parameters.cullingPlanes[i] = Plane(n / length, d / length);
        }
        parameters.cullingPlaneCount = 6;
    }
    // Can be called again and again with the same output, since it drops the previous list first.
    // The last list is left to the caller, who must destroy it.
    int Cull(CullingOutput& output)
    {
        DestroyIndexList(output.visible[1]);
        // Sized for the case where every node is visible.
        InitIndexList(output.visible[1], int(nodes.size()));
        JobFence fence;
        CullDynamicScene(fence, JobFence(), parameters, output);
        // The cull runs in jobs that read parameters and write output, so the size means nothing
        // until this fence is complete.
        CompleteFenceInternal(fence);
        return output.visible[1].size;
    }
    std::vector<BenchRenderer> renderers;
    std::vector<SceneNode> nodes;
    std::vector<AABB> boxes;
    SceneCullingParameters parameters;
};

void BM_CullGroupJobs(benchmark::State& state)
{
    Scene scene(size_t(state.range(0)));
    CullingOutput output;
    for (auto _ : state)
        benchmark::DoNotOptimize(scene.Cull(output));
    DestroyIndexList(output.visible[1]);
    // The library divides a rate counter by the elapsed time: 100 passes over 10,000 nodes count
    // as 1,000,000 nodes.
    state.counters["nodes/s"] =
        benchmark::Counter(double(state.iterations()) * double(state.range(0)), benchmark::Counter::kIsRate);
}
// Wall-clock time is used because much of the work can happen on job threads, which the calling
// thread's CPU time would not show.
BENCHMARK(BM_CullGroupJobs)->Arg(10000)->UseRealTime();

// The floor: touching every node and box record once.
void BM_MemcpyNodeAndBoxRecords(benchmark::State& state)
{
    Scene scene(size_t(state.range(0)));
    std::vector<SceneNode> nodes(scene.nodes.size());
    std::vector<AABB> boxes(scene.boxes.size());
    for (auto _ : state)
    {
        std::memcpy(nodes.data(), scene.nodes.data(), nodes.size() * sizeof(SceneNode));
        std::memcpy(boxes.data(), scene.boxes.data(), boxes.size() * sizeof(AABB));
        // Makes the compiler treat the copied memory as used, so the copies cannot be dropped.
        benchmark::ClobberMemory();
    }
    state.counters["nodes/s"] =
        benchmark::Counter(double(state.iterations()) * double(state.range(0)), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MemcpyNodeAndBoxRecords)->Arg(10000)->UseRealTime();

// The straightforward way: one thread asks every renderer for its layer and bounds.
void BM_NaiveLoopOverRenderers(benchmark::State& state)
{
    Scene scene(size_t(state.range(0)));
    // Has room for every renderer, so count cannot run past the end.
    std::vector<int32_t> visible(scene.renderers.size());
    for (auto _ : state)
    {
        size_t count = 0;
        for (size_t i = 0; i < scene.renderers.size(); i++)
        {
            BaseRenderer& renderer = scene.renderers[i];
            // The cheap layer test comes first and spares hidden renderers the frustum test. Layer
            // 3 gives bit 8, and 8 & 7 is 0, so it is skipped. The & 31 keeps the shift within the
            // 32 bits of the mask.
            if (((1u << (renderer.GetLayer() & 31)) & scene.parameters.cullingMask) == 0)
                continue;
            if (IntersectAABBFrustumFull(renderer.GetTransformInfo().worldAABB, scene.parameters.cullingPlanes))
                visible[count++] = int32_t(i);
        }
        benchmark::DoNotOptimize(count);
    }
    state.counters["nodes/s"] =
        benchmark::Counter(double(state.iterations()) * double(state.range(0)), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_NaiveLoopOverRenderers)->Arg(10000)->UseRealTime();

// 1,000 visible renderers, all of one group.
struct VisibleSet
{
    // Fills the list by hand instead of culling. Every index from 0 to count - 1 is listed, even
    // for hidden layers or boxes outside the frustum, so extraction always gets exactly count
    // nodes.
    explicit VisibleSet(size_t count) : scene(count)
    {
        InitIndexList(output.visible[1], int(count));
        for (size_t i = 0; i < count; i++)
            output.visible[1].items[i] = int32_t(i);
        // The items are written directly, so the size has to be set by hand as well.
        output.visible[1].size = int32_t(count);
    }
    ~VisibleSet() { DestroyIndexList(output.visible[1]); }
    Scene scene;
    CullingOutput output;
};

void BM_ExtractRenderNodes(benchmark::State& state)
{
    VisibleSet set(size_t(state.range(0)));
    RenderNodeQueue queue(kMemTempJobAlloc);
    for (auto _ : state)
    {
        // Begin starts the extraction and End finishes it. The queue is read only after End has
        // returned.
        EndRenderQueueExtraction(
            BeginRenderQueueExtraction(queue, set.scene.parameters.renderers, set.output, kExtractionFlagNone));
        benchmark::DoNotOptimize(queue.GetNodeCount());
        // The same queue serves every pass, so it is emptied here, and that cost is part of the
        // timing.
        queue.Cleanup();
    }
    state.counters["nodes/s"] =
        benchmark::Counter(double(state.iterations()) * double(state.range(0)), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ExtractRenderNodes)->Arg(1000)->UseRealTime();

void BM_MemcpyRenderNodeRecords(benchmark::State& state)
{
    std::vector<RenderNode> source(size_t(state.range(0))), target(size_t(state.range(0)));
    for (auto _ : state)
    {
        std::memcpy(target.data(), source.data(), target.size() * sizeof(RenderNode));
        benchmark::ClobberMemory();
    }
    state.counters["nodes/s"] =
        benchmark::Counter(double(state.iterations()) * double(state.range(0)), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MemcpyRenderNodeRecords)->Arg(1000)->UseRealTime();

// Cull and extract 1,000 renderers; the counter is the share of the 2 ms budget used.
void BM_WholeCullOf1000Renderers(benchmark::State& state)
{
    Scene scene(1000);
    CullingOutput output;
    RenderNodeQueue queue(kMemTempJobAlloc);
    for (auto _ : state)
    {
        // Only the renderers that pass this cull go on to extraction, unlike in
        // BM_ExtractRenderNodes, where the whole set does.
        scene.Cull(output);
        EndRenderQueueExtraction(
            BeginRenderQueueExtraction(queue, scene.parameters.renderers, output, kExtractionFlagNone));
        benchmark::DoNotOptimize(queue.GetNodeCount());
        queue.Cleanup();
    }
    DestroyIndexList(output.visible[1]);
    // A rate gives iterations * 0.002 / time, and the invert flag turns it over into time /
    // (iterations * 0.002). A pass of 0.5 ms therefore reports 0.25, a quarter of the budget.
    state.counters["budget2ms"] = benchmark::Counter(double(state.iterations()) * 0.002,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WholeCullOf1000Renderers)->UseRealTime();

// 1,000 extracted nodes and 8 point lights of ranges 6 to 20 over the grid's front rows.
struct LitNodes
{
    // The set is declared before the queue, so it is complete when extraction reads it and is
    // destroyed after the queue. The nodes stay in the queue until the destructor, and the light
    // benchmarks only read them.
    LitNodes() : set(1000), queue(kMemTempJobAlloc)
    {
        EndRenderQueueExtraction(
            BeginRenderQueueExtraction(queue, set.scene.parameters.renderers, set.output, kExtractionFlagNone));
        for (int i = 0; i < 8; i++)
        {
            ActiveLight light;
            light.lightType = kLightPoint;
            // Spreads the lights over x from -84 to 84 while z cycles through 2, 6, 10 and 14.
            // Light 5 is at x = 36, z = 6 with a range of 16.
            light.position = Vector3f(float(i) * 24.0f - 84.0f, 1.0f, float(i % 4) * 4.0f + 2.0f);
            light.range = 6.0f + float(i) * 2.0f;
            light.luminance = 1.0f;
            // All bits are set, so no light is ruled out by a node's layer.
            light.cullingMask = 0xFFFFFFFFu;
            lights.lights.push_back(light);
        }
        // Must equal the number of lights pushed above, which are all point lights.
        lights.numPointLights = 8;
    }
    ~LitNodes() { queue.Cleanup(); }
    VisibleSet set;
    RenderNodeQueue queue;
    ActiveLights lights;
};

void BM_PerObjectLightCulling(benchmark::State& state)
{
    LitNodes scene;
    for (auto _ : state)
    {
        // A new output for each pass gives each one its own fence and result list. Building and
        // releasing them is timed too.
        PerObjectLightCullingOutput output;
        CullAllPerObjectLights(1, scene.queue, scene.lights, output);
        // The light list is filled by jobs, so its size is read only after this wait.
        CompleteFenceInternal(output.fence);
        benchmark::DoNotOptimize(output.culledLights.size());
    }
    // The 1000 repeats the count that LitNodes passes to its set. Change them together.
    state.counters["nodes/s"] = benchmark::Counter(double(state.iterations()) * 1000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PerObjectLightCulling)->UseRealTime();

// The baseline: every node against every light on one thread, sorted, with no blocks to combine.
void BM_NaiveNodeLightDoubleLoop(benchmark::State& state)
{
    LitNodes scene;
    dynamic_array<CulledLight> culled(kMemTempAlloc);
    dynamic_array<uint32_t> offsets(kMemTempAlloc);
    for (auto _ : state)
    {
        culled.clear();
        offsets.clear();
        for (size_t n = 0; n < scene.queue.GetNodeCount(); n++)
        {
            const RenderNode& node = scene.queue.GetNode(n);
            const size_t start = culled.size();
            // Records where this node's lights begin; they end where the next node's begin, or at
            // the end of culled for the last node. If three nodes touch 2, 0 and 1 lights, the
            // offsets are 0, 2 and 2.
            offsets.push_back(uint32_t(start));
            for (size_t i = 0; i < scene.lights.lights.size(); i++)
            {
                const ActiveLight& light = scene.lights.lights[i];
                if (IntersectAABBSphere(node.worldAABB, Sphere(light.position, light.range)))
                    AddLight(scene.lights, node.worldAABB.GetCenter(), uint32_t(i), culled);
            }
            // Sorts only the lights added for this node, most important first, and leaves earlier
            // nodes' entries alone. A node without lights gives an empty range.
            std::sort(culled.begin() + start, culled.end(),
                      [](const CulledLight& a, const CulledLight& b) { return a.importance > b.importance; });
        }
        benchmark::DoNotOptimize(culled.size());
    }
    state.counters["nodes/s"] = benchmark::Counter(double(state.iterations()) * 1000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_NaiveNodeLightDoubleLoop)->UseRealTime();
} // namespace culling_benchmarks

int main(int argc, char** argv)
{
    // Memory comes up before the job system and goes down after it, because the job system is
    // created and destroyed while the memory manager is running.
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    MemoryManager::StaticInitialize();
    JobSystem::CreateJobSystem();
    // Must be registered before the benchmarks run, since extraction finds the function by
    // renderer type. One function fills both slots.
    RegisterPrepareRenderNodesCallback(kRendererBillboard, culling_benchmarks::PrepareBenchNodes,
                                       culling_benchmarks::PrepareBenchNodes);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The job threads are stopped first, so none is still running when the job system is
    // destroyed.
    JobSystem::ShutdownJobThreads();
    JobSystem::DestroyJobSystem();
    MemoryManager::StaticDestroy();
    return 0;
}
