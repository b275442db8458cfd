// Collecting changed transforms: TransformChangeDispatch beside a naive pointer tree in which
// every transform keeps its own changed bits and a query walks every transform.
//
// Two scenes of 10,000 transforms each, a system interested in all of them:
// - one tree (every transform has up to four children), with 10 or 1,000 leaves changed, or
//   the root moved (all 10,000 changed) before each query;
// - 100 trees of 100 transforms, of which only 5 change (10 or 300 leaves, or their roots):
//   the dispatch touches only the queued hierarchies.
// Each iteration marks the changes and collects them, in both implementations.
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace transform_dispatch_benchmarks
{
const uint32_t kSceneTransforms = 10000;
const uint32_t kChildrenPerTransform = 4;

// Parent of transform i in a tree filled breadth first; transform 0 is the root.
int32_t ParentOf(uint32_t i)
{
    return i == 0 ? -1 : static_cast<int32_t>((i - 1) / kChildrenPerTransform);
}

// ---------------------------------------------------------------------------------------------
// The naive form: a pointer tree, bits per node, and a full walk per query.

struct NaiveTransform
{
    NaiveTransform* parent = nullptr;
    std::vector<NaiveTransform*> children;
    uint64_t interested = 0;
    uint64_t changed = 0;
};

void NaiveMarkSubtree(NaiveTransform& transform, uint64_t mask)
{
    transform.changed |= mask & transform.interested;
    for (NaiveTransform* child : transform.children)
        NaiveMarkSubtree(*child, mask);
}

void NaiveCollect(NaiveTransform& transform, uint64_t mask, std::vector<NaiveTransform*>& out)
{
    if ((transform.changed & mask) != 0)
    {
        transform.changed &= ~mask;
        out.push_back(&transform);
    }
    for (NaiveTransform* child : transform.children)
        NaiveCollect(*child, mask, out);
}

struct NaiveScene
{
    std::vector<std::unique_ptr<NaiveTransform[]>> trees;
    std::vector<NaiveTransform*> roots;

    NaiveScene(uint32_t treeCount, uint32_t transformsPerTree)
    {
        for (uint32_t t = 0; t < treeCount; ++t)
        {
            trees.emplace_back(new NaiveTransform[transformsPerTree]);
            NaiveTransform* nodes = trees.back().get();
            for (uint32_t i = 0; i < transformsPerTree; ++i)
            {
                nodes[i].interested = 1;
                if (i != 0)
                {
                    nodes[i].parent = &nodes[ParentOf(i)];
                    nodes[i].parent->children.push_back(&nodes[i]);
                }
            }
            roots.push_back(&nodes[0]);
        }
    }
};

// ---------------------------------------------------------------------------------------------
// The dispatch over hierarchy blocks laid out in pre-order, as the transform code builds them.

struct DispatchScene
{
    TransformChangeDispatch dispatch;
    TransformChangeSystemHandle system;
    std::vector<TransformHierarchy*> hierarchies;
    // Slot of the transform with breadth-first number i, per tree.
    std::vector<uint32_t> slotOfTransform;

    DispatchScene(uint32_t treeCount, uint32_t transformsPerTree)
    {
        SetTransformChangeDispatchInterface(&dispatch);
        system = dispatch.RegisterSystem("benchmark", TransformChangeDispatch::kInterestPosition);

        // Pre-order numbering of the breadth-first tree.
        slotOfTransform.assign(transformsPerTree, 0);
        std::vector<uint32_t> subtreeSize(transformsPerTree, 1);
        for (uint32_t i = transformsPerTree; i-- > 1;)
            subtreeSize[ParentOf(i)] += subtreeSize[i];
        std::vector<uint32_t> stack(1, 0);
        uint32_t next = 0;
        while (!stack.empty())
        {
            const uint32_t i = stack.back();
            stack.pop_back();
            slotOfTransform[i] = next++;
            for (uint32_t c = kChildrenPerTransform; c > 0; --c)
            {
                const uint32_t child = i * kChildrenPerTransform + c;
                if (child < transformsPerTree)
                    stack.push_back(child);
            }
        }

        for (uint32_t t = 0; t < treeCount; ++t)
        {
            TransformHierarchy* h = TransformInternal::CreateTransformHierarchy(transformsPerTree, kMemTransform);
            TransformInternal::TakeFirstSlots(*h, transformsPerTree);
            for (uint32_t i = 0; i < transformsPerTree; ++i)
            {
                const uint32_t slot = slotOfTransform[i];
                h->localTransforms[slot] = TransformTRS::Identity();
                h->parentIndices[slot] = i == 0 ? -1 : static_cast<int32_t>(slotOfTransform[ParentOf(i)]);
                h->deepChildCount[slot] = subtreeSize[i];
                h->mainThreadOnlyTransformPointers[slot] = nullptr;
                h->transformType[slot] = 0;
                h->systemChanged[slot] = 0;
                h->systemInterested[slot] = 0;
                h->hierarchySystemInterested[slot] = 0;
            }
            for (uint32_t slot = 0; slot < transformsPerTree; ++slot)
                dispatch.SetSystemInterested(TransformAccess{h, slot}, system, true);
            hierarchies.push_back(h);
        }
    }
    ~DispatchScene()
    {
        for (TransformHierarchy* h : hierarchies)
            TransformInternal::DestroyTransformHierarchy(h);
        SetTransformChangeDispatchInterface(nullptr);
    }
};

// The transforms changed per iteration, as (tree, breadth-first number), in the first
// `touched` trees: a few leaves, many leaves, or the roots (so every transform of those trees).
enum ChangeKind
{
    kFewLeaves = 0,
    kManyLeaves = 1,
    kRoots = 2
};

struct SceneShape
{
    uint32_t trees;
    uint32_t perTree;
    uint32_t touched;
    std::vector<std::pair<uint32_t, uint32_t>> changes;
};

SceneShape MakeShape(const benchmark::State& state)
{
    SceneShape shape;
    const bool manyTrees = state.range(1) != 0;
    shape.trees = manyTrees ? 100 : 1;
    shape.perTree = kSceneTransforms / shape.trees;
    shape.touched = manyTrees ? 5 : 1;
    const ChangeKind kind = static_cast<ChangeKind>(state.range(0));
    if (kind == kRoots)
    {
        for (uint32_t tree = 0; tree < shape.touched; ++tree)
            shape.changes.push_back({tree, 0});
        return shape;
    }
    // The last transforms of a breadth-first tree are leaves.
    const uint32_t count = kind == kFewLeaves ? 10 : manyTrees ? 300 : 1000;
    for (uint32_t k = 0; k < count; ++k)
        shape.changes.push_back({k % shape.touched, shape.perTree - 1 - k / shape.touched});
    return shape;
}

void BM_CollectChanged_Naive(benchmark::State& state)
{
    const SceneShape shape = MakeShape(state);
    NaiveScene scene(shape.trees, shape.perTree);
    std::vector<NaiveTransform*> out;
    for (auto _ : state)
    {
        for (const auto& change : shape.changes)
            NaiveMarkSubtree(scene.trees[change.first][change.second], 1);
        out.clear();
        for (NaiveTransform* root : scene.roots)
            NaiveCollect(*root, 1, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["changed"] = static_cast<double>(out.size());
}

void BM_CollectChanged_Dispatch(benchmark::State& state)
{
    const SceneShape shape = MakeShape(state);
    DispatchScene scene(shape.trees, shape.perTree);
    dynamic_array<TransformAccessReadOnly> out(kMemTempAlloc);
    const uint64_t mask = uint64_t(1) << scene.system;
    for (auto _ : state)
    {
        for (const auto& change : shape.changes)
        {
            TransformHierarchy* h = scene.hierarchies[change.first];
            TransformInternal::MarkSubtreeChanged(TransformAccess{h, scene.slotOfTransform[change.second]}, mask);
            scene.dispatch.QueueTransformChangeIfHasChanged(*h);
        }
        scene.dispatch.GetAndClearChangedTransforms(scene.system, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["changed"] = static_cast<double>(out.size());
}

// Arguments: the kind of change, one tree (0) or 100 trees (1).
void SceneArguments(benchmark::internal::Benchmark* b)
{
    for (int64_t manyTrees : {0, 1})
        for (int64_t kind : {kFewLeaves, kManyLeaves, kRoots})
            b->Args({kind, manyTrees});
}

BENCHMARK(BM_CollectChanged_Naive)->Apply(SceneArguments)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_CollectChanged_Dispatch)->Apply(SceneArguments)->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace transform_dispatch_benchmarks

int main(int argc, char** argv)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    MemoryManager::StaticInitialize();
    JobSystem::CreateJobSystem();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    JobSystem::ShutdownJobThreads();
    JobSystem::DestroyJobSystem();
    MemoryManager::StaticDestroy();
    return 0;
}
