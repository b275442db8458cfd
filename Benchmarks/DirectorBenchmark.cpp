// The director's prepare pass: 1,000 playing graphs of 8 playables prepared in
// director jobs, the same graphs prepared on the main thread, and a plain
// recursive walk over trees of the same shape that only advances times.
#include <benchmark/benchmark.h>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Director/Core/Playable.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

#include <vector>

namespace director_benchmark
{
// Graphs per stage, not in total: main builds this many for each of the two prepare stages.
const int kGraphCount = 1000;
const int kPlayablesPerGraph = 8;

// Gives each graph an output to hang its tree on while adding no work: it lists no stages and
// ignores connection changes.
class BenchmarkOutput : public PlayableOutput
{
public:
    BenchmarkOutput(uint32_t nameHash, PlayableGraph* graph) : PlayableOutput(nameHash, graph) {}
    DirectorPlayerType GetPlayerType() const override { return kDirectorPlayerAny; }
    void GetStages(dynamic_array<StageDescription>&) const override {}
    void OnConnectionHashChange() override {}
};

// A root with a mixer of three inputs, one of which mixes three more.
void BuildGraph(DirectorStage stage, bool multithreaded)
{
    DirectorManager& director = GetDirectorManager();
    PlayableGraph* graph = director.ConstructPlayableGraph();
    graph->SetTimeUpdateMode(kDirectorUpdateGameTime);
    // The stage decides which benchmark prepares this graph, since all graphs live in the one
    // director.
    graph->SetPrepareStage(stage);
    Playable* nodes[kPlayablesPerGraph];
    for (Playable*& node : nodes)
    {
        node = graph->ConstructPlayable<Playable>(nullptr, kDirectorPlayerAny);
        // Looping over 2 seconds lets the graphs run for any number of iterations; at 1/75 of a
        // second a step, one loop takes 150 steps. PlainNode uses the same duration.
        node->SetWrapMode(kDirectorWrapLoop);
        node->SetDuration(2.0);
    }
    // The first argument becomes an input of the second. Node 0 feeds the output, node 1 mixes 2
    // to 4, and node 4 mixes 5 to 7. These fixed indices need kPlayablesPerGraph to be 8.
    Playable::Connect(nodes[1], nodes[0], 0, -1);
    for (int i = 2; i < 5; ++i)
        Playable::Connect(nodes[i], nodes[1], 0, -1);
    for (int i = 5; i < 8; ++i)
        Playable::Connect(nodes[i], nodes[4], 0, -1);
    graph->CreateOutput<BenchmarkOutput>("Output")->SetSourcePlayable(nodes[0]);
    graph->SetMultithreaded(multithreaded);
    graph->Play();
}

void PrepareStage(benchmark::State& state, DirectorStage stage)
{
    DirectorManager& director = GetDirectorManager();
    director.GetFrameTime().m_DeltaTime = 1.0f / 75.0f;
    for (auto _ : state)
    {
        director.OnSampleTime();
        // Set again after OnSampleTime, so the prepare pass sees the same 1/75 step whatever the
        // sampling left in the frame time.
        director.GetFrameTime().m_DeltaTime = 1.0f / 75.0f;
        director.ExecutePrepareFrames(stage);
    }
    // An item is one graph, so playables per second are eight times the reported rate.
    state.SetItemsProcessed(state.iterations() * kGraphCount);
}

void BM_PrepareInJobs(benchmark::State& state)
{
    // Selects the graphs that main built with multithreading on; the late update stage holds those
    // built with it off.
    PrepareStage(state, kDirectorStageUpdate);
}

void BM_PrepareOnMainThread(benchmark::State& state)
{
    PrepareStage(state, kDirectorStageLateUpdate);
}

// The baseline: the same trees as plain records, walked recursively.
struct PlainNode
{
    double time = 0.0;
    double speed = 1.0;
    double duration = 2.0;
    // Points into the vector that holds all the nodes and owns nothing, so that vector must not
    // grow once the trees are linked.
    std::vector<PlainNode*> inputs;
};

// Speeds multiply down the tree, because each input gets the delta already scaled by its parent.
// At the default speed of 1.0 each node advances by the full 1/75.
void Walk(PlainNode& node, double delta)
{
    node.time += delta * node.speed;
    // One subtraction is enough while a step is shorter than the duration: 1.99 + 0.0133 wraps to
    // about 0.0033.
    if (node.time >= node.duration)
        node.time -= node.duration;
    for (PlainNode* input : node.inputs)
        Walk(*input, delta * node.speed);
}

void BM_PlainRecursiveWalk(benchmark::State& state)
{
    std::vector<PlainNode> nodes(size_t(kGraphCount) * kPlayablesPerGraph);
    for (int graph = 0; graph < kGraphCount; ++graph)
    {
        // Trees lie back to back, eight nodes each, so graph 3 uses nodes 24 to 31. The links
        // repeat the shape made in BuildGraph.
        PlainNode* tree = &nodes[size_t(graph) * kPlayablesPerGraph];
        tree[0].inputs = {&tree[1]};
        tree[1].inputs = {&tree[2], &tree[3], &tree[4]};
        tree[4].inputs = {&tree[5], &tree[6], &tree[7]};
    }
    for (auto _ : state)
    {
        for (int graph = 0; graph < kGraphCount; ++graph)
            Walk(nodes[size_t(graph) * kPlayablesPerGraph], 1.0 / 75.0);
        benchmark::DoNotOptimize(nodes.data());
    }
    state.SetItemsProcessed(state.iterations() * kGraphCount);
}

// Wall time is what counts here, as CPU time of the calling thread would leave out work done on
// job threads. The other two use it as well so that the figures compare.
BENCHMARK(BM_PrepareInJobs)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PrepareOnMainThread)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainRecursiveWalk)->UseRealTime()->Unit(benchmark::kMicrosecond);
} // namespace director_benchmark

int main(int argc, char** argv)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    MemoryManager::StaticInitialize();
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    JobSystem::CreateJobSystem();
    // Both sets are built once, ahead of the runs, so construction stays out of the timings.
    for (int i = 0; i < director_benchmark::kGraphCount; ++i)
    {
        director_benchmark::BuildGraph(kDirectorStageUpdate, true);
        director_benchmark::BuildGraph(kDirectorStageLateUpdate, false);
    }
    // Comes after the last Play call and before the first timed prepare pass.
    GetDirectorManager().ProcessPlayStateChanges();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Teardown runs opposite to startup: the job threads stop first, then the job system goes, and
    // the registered cleanups come last.
    JobSystem::ShutdownJobThreads();
    JobSystem::DestroyJobSystem();
    RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
    return 0;
}
