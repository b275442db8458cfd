// World-position queries over 10,000 transforms: the hierarchy storage (one block of
// per-attribute arrays, parents found by index) beside a plain pointer tree whose nodes are
// separate heap objects. Both compose the same way, T + R (S * v) per ancestor, so the
// difference is the memory layout. Two shapes: a wide tree (four children per node, depth 7)
// and deep chains (100 chains of 100).
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Transform/TransformAccessMath.h"
#include "Runtime/Transform/TransformHierarchy.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace transform_benchmarks
{
constexpr int kTransformCount = 10000;

enum Shape
{
    kWide = 0,
    kChains = 1
};

// Parent of each transform in pre-order (every parent before its children).
std::vector<int32_t> MakeParents(Shape shape)
{
    std::vector<int32_t> parents(kTransformCount);
    if (shape == kWide)
    {
        // Breadth-first numbering of a 4-ary tree; renumbered to pre-order below.
        std::vector<std::vector<int32_t>> children(kTransformCount);
        for (int32_t i = 1; i < kTransformCount; ++i)
            children[(i - 1) / 4].push_back(i);
        std::vector<int32_t> order;
        std::vector<int32_t> stack{0};
        std::vector<int32_t> bfsParent(kTransformCount, -1);
        for (int32_t i = 1; i < kTransformCount; ++i)
            bfsParent[i] = (i - 1) / 4;
        std::vector<int32_t> newIndex(kTransformCount);
        while (!stack.empty())
        {
            const int32_t node = stack.back();
            stack.pop_back();
            newIndex[node] = int32_t(order.size());
            order.push_back(node);
            for (size_t c = children[node].size(); c-- > 0;)
                stack.push_back(children[node][c]);
        }
        for (int32_t k = 0; k < kTransformCount; ++k)
        {
            const int32_t p = bfsParent[order[k]];
            parents[k] = p < 0 ? -1 : newIndex[p];
        }
    }
    else
    {
        // A root with 100 chains of 100 (the last chain one shorter).
        parents[0] = -1;
        for (int32_t i = 1; i < kTransformCount; ++i)
            parents[i] = (i - 1) % 100 == 0 ? 0 : i - 1;
    }
    return parents;
}

TransformTRS MakeTRS(int32_t i)
{
    TransformTRS trs;
    trs.t = Vector4f(0.1f * float(i % 7), 0.2f, -0.05f * float(i % 5), 0.0f);
    const float h = 0.01f * float(i % 11);
    trs.q = Quaternionf(0.0f, std::sin(h), 0.0f, std::cos(h));
    trs.s = Vector4f(1.0f + 0.001f * float(i % 3), 1.0f, 1.0f, 0.0f);
    return trs;
}

TransformHierarchy* BuildStorage(const std::vector<int32_t>& parents)
{
    const uint32_t n = uint32_t(parents.size());
    TransformHierarchy* h = TransformInternal::CreateTransformHierarchy(n, kMemTransform);
    TransformInternal::TakeFirstSlots(*h, n);
    for (uint32_t i = 0; i < n; ++i)
    {
        h->localTransforms[i] = MakeTRS(int32_t(i));
        h->parentIndices[i] = parents[i];
        h->deepChildCount[i] = 1;
        h->mainThreadOnlyTransformPointers[i] = nullptr;
        h->transformType[i] = 0;
        h->systemChanged[i] = 0;
        h->systemInterested[i] = 0;
        h->hierarchySystemInterested[i] = 0;
    }
    for (uint32_t i = n; i-- > 1;)
        h->deepChildCount[parents[i]] += h->deepChildCount[i];
    return h;
}

// The baseline: one heap object per transform, linked by parent pointers.
struct NaiveNode
{
    Vector3f position;
    Quaternionf rotation;
    Vector3f scale;
    NaiveNode* parent = nullptr;
    // Objects in an engine carry more than their transform; keep the nodes apart as
    // component objects would be.
    char otherFields[96];
};

struct NaiveTree
{
    std::vector<std::unique_ptr<NaiveNode>> owned;
    std::vector<NaiveNode*> nodes; // in pre-order, like the storage's slots

    explicit NaiveTree(const std::vector<int32_t>& parents)
    {
        const size_t n = parents.size();
        owned.resize(n);
        // Allocate in a scrambled order so neighbours in the tree are not neighbours in memory.
        std::vector<size_t> allocationOrder(n);
        for (size_t i = 0; i < n; ++i)
            allocationOrder[i] = (i * 7919) % n;
        for (size_t i : allocationOrder)
            owned[i] = std::make_unique<NaiveNode>();
        nodes.resize(n);
        for (size_t i = 0; i < n; ++i)
        {
            NaiveNode& node = *owned[i];
            const TransformTRS trs = MakeTRS(int32_t(i));
            node.position = Vector3f(trs.t.x, trs.t.y, trs.t.z);
            node.rotation = trs.q;
            node.scale = Vector3f(trs.s.x, trs.s.y, trs.s.z);
            node.parent = parents[i] < 0 ? nullptr : owned[size_t(parents[i])].get();
            nodes[i] = &node;
        }
    }

    static Vector3f WorldPosition(const NaiveNode& node)
    {
        Vector3f v = node.position;
        for (const NaiveNode* a = node.parent; a != nullptr; a = a->parent)
            v = a->position + RotateVectorByQuat(a->rotation, Scale(a->scale, v));
        return v;
    }
};

void BM_StorageWorldPositions(benchmark::State& state)
{
    const std::vector<int32_t> parents = MakeParents(Shape(state.range(0)));
    TransformHierarchy* h = BuildStorage(parents);
    for (auto _ : state)
    {
        Vector3f sum(0.0f, 0.0f, 0.0f);
        for (uint32_t i = 0; i < uint32_t(kTransformCount); ++i)
            sum += CalculateGlobalPosition(TransformAccessReadOnly(h, i));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kTransformCount);
    TransformInternal::DestroyTransformHierarchy(h);
}
BENCHMARK(BM_StorageWorldPositions)->Arg(kWide)->Arg(kChains)->ArgName("chains");

void BM_NaivePointerTreeWorldPositions(benchmark::State& state)
{
    const std::vector<int32_t> parents = MakeParents(Shape(state.range(0)));
    NaiveTree tree(parents);
    for (auto _ : state)
    {
        Vector3f sum(0.0f, 0.0f, 0.0f);
        for (const NaiveNode* node : tree.nodes)
            sum += NaiveTree::WorldPosition(*node);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kTransformCount);
}
BENCHMARK(BM_NaivePointerTreeWorldPositions)->Arg(kWide)->Arg(kChains)->ArgName("chains");
} // namespace transform_benchmarks

int main(int argc, char** argv)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    MemoryManager::StaticInitialize();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    MemoryManager::StaticDestroy();
    return 0;
}
