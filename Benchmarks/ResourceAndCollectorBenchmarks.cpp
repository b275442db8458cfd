// Resource lookup by path (the resources container's lower-cased multimap) beside
// a hash-map lookup of the same lower-case paths; and the unused-asset collector
// over 10,000 persistent objects (5,000 game objects with their transforms in 50
// hierarchies, every one reachable from an asset reference) beside a plain walk
// of the same references.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/AssetReferences.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/BaseClasses/GarbageCollectSharedAssets.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Misc/RuntimeInitialize.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/Word.h"

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace resource_collector_benchmarks
{
// The lookup set and the object graph are sized separately. 50 trees of 100 nodes give 5000 game
// objects, and with a transform for each, 10000 graph entries.
const int kPathCount = 10000;
const int kTrees = 50;
const int kNodesPerTree = 100;

// Holds both sides of each comparison: the engine's objects and the plain containers built from
// the same data. Positions matter: gameObjects[k] corresponds to edges[2k], and its transform to
// edges[2k + 1].
struct Fixture
{
    ResourceManager* resources = nullptr;
    std::vector<core::string> queries; // mixed case, as scripts write them
    std::vector<std::string> lowerQueries;
    std::unordered_map<std::string, int> baseline;

    std::vector<GameObject*> gameObjects;
    std::vector<AssetReference*> references;
    // The same graph as indices: game object i <-> transform, transform -> children.
    std::vector<std::vector<int>> edges;
};

// Constructed empty on the first call and shared from then on, so Populate must run before a
// benchmark reads it.
Fixture& Get()
{
    static Fixture fixture;
    return fixture;
}

// Fills the paths first, then the trees. It appends to the fixture and does not clear it, so it is
// meant to run once per process.
void Populate()
{
    Fixture& f = Get();
    f.resources = Object::Produce<ResourceManager>();
    // A global manager, so the collector keeps it.
    SetManagerPtrInContext(ManagerContext::kResourceManager, f.resources);
    for (int i = 0; i < kPathCount; ++i)
    {
        // For i = 42 the query is "Fish/Species_00042/Model" and the baseline key is
        // "fish/species_00042/model". Both sides carry the same number, 2 * 42 + 1 = 85.
        const core::string path = Format("Fish/Species_%05d/Model", i);
        f.resources->AddResource(path, PPtr<Object>(2 * i + 1));
        f.queries.push_back(path);
        const std::string lower = ToLowerASCII(path).c_str();
        f.lowerQueries.push_back(lower);
        f.baseline.emplace(lower, 2 * i + 1);
    }

    // Objects 2k (game object) and 2k+1 (its transform) in f.edges.
    f.edges.resize(size_t(2 * kTrees * kNodesPerTree));
    for (int tree = 0; tree < kTrees; ++tree)
    {
        Transform* parent = nullptr;
        for (int node = 0; node < kNodesPerTree; ++node)
        {
            GameObject* go = Object::Produce<GameObject>();
            Transform* transform = Object::Produce<Transform>();
            go->AddComponentInternal(transform);
            go->SetIsPersistent(true);
            transform->SetIsPersistent(true);
            // A wide, shallow tree: every node a child of the previous tenth.
            if (parent != nullptr)
                transform->SetParent(parent);
            const int index = int(f.gameObjects.size());
            f.gameObjects.push_back(go);
            // Edges run both ways between a game object and its transform. For index 23 these are
            // entries 46 and 47.
            f.edges[size_t(2 * index)].push_back(2 * index + 1);
            f.edges[size_t(2 * index + 1)].push_back(2 * index);
            if (parent != nullptr)
            {
                // Recomputes as an index the parent that SetParent was given. Node 23 hangs under
                // 23 - 3 = 20, while node 20 hangs under 20 - 10 = 10, because a node divisible by
                // ten is linked before it becomes the parent itself. This must change together
                // with the rule for updating parent, or the baseline would walk a different graph.
                const int parentIndex = index - (node % 10 == 0 ? 10 : node % 10);
                f.edges[size_t(2 * parentIndex + 1)].push_back(2 * index + 1);
                f.edges[size_t(2 * index + 1)].push_back(2 * parentIndex + 1);
            }
            // Updated after the linking above; done earlier, nodes 0, 10, 20 and so on would
            // become their own parents.
            if (node % 10 == 0)
                parent = transform;
            // Just the root gets an asset reference, so the other 99 nodes of a tree have to be
            // reached through the hierarchy. The reference is heap-allocated and owned by the
            // fixture until Depopulate deletes it.
            if (node == 0)
            {
                AssetReference* reference = new AssetReference();
                GetAssetReferenceStorage().TakeReference(*reference, go->GetInstanceID());
                f.references.push_back(reference);
            }
        }
    }
}

void Depopulate()
{
    Fixture& f = Get();
    for (AssetReference* reference : f.references)
        delete reference;
    for (GameObject* go : f.gameObjects)
        go->SetIsPersistent(false);
    for (GameObject* go : f.gameObjects)
        if (Object::IDToPointer(go->GetInstanceID()) == go && go->QueryTransform()->GetParent() == nullptr)
            DestroyObjectHighLevel(go);
    // The context slot is cleared before the manager is destroyed, so it does not keep pointing at
    // a dead object.
    SetManagerPtrInContext(ManagerContext::kResourceManager, nullptr);
    DestroySingleObject(f.resources);
}

// One iteration looks up all 10000 mixed-case paths, and the item count makes the reported rate
// one of single lookups.
void ResourcePathLookup(benchmark::State& state)
{
    Fixture& f = Get();
    for (auto _ : state)
        for (const core::string& query : f.queries)
            benchmark::DoNotOptimize(f.resources->GetPathRange(query).first);
    state.SetItemsProcessed(state.iterations() * int64_t(f.queries.size()));
}

// Receives strings that are already lower case, so no case conversion is part of this time.
// Dereferencing the find result relies on Populate having added a baseline entry for each string
// in lowerQueries.
void HashMapPathLookupBaseline(benchmark::State& state)
{
    Fixture& f = Get();
    for (auto _ : state)
        for (const std::string& query : f.lowerQueries)
            benchmark::DoNotOptimize(f.baseline.find(query)->second);
    state.SetItemsProcessed(state.iterations() * int64_t(f.lowerQueries.size()));
}

// The roots stay referenced while the benchmark runs, so repeated collections meet the same graph.
// The item count is its 10000 game objects and transforms.
void UnusedAssetCollector(benchmark::State& state)
{
    // Each collection prints its two console lines, as the player's do.
    for (auto _ : state)
        GarbageCollectSharedAssets(true);
    state.SetItemsProcessed(state.iterations() * int64_t(Get().edges.size()));
}

// A depth-first walk with an explicit stack over the index graph. The two vectors live outside the
// loop, so their storage is reused, but the marks are reset in each iteration as part of the timed
// work.
void PlainReferenceWalkBaseline(benchmark::State& state)
{
    Fixture& f = Get();
    std::vector<char> marked;
    std::vector<int> pending;
    for (auto _ : state)
    {
        marked.assign(f.edges.size(), 0);
        pending.clear();
        // The starting points are the root game objects: tree 3 begins at game object 300, which
        // is entry 600.
        for (int tree = 0; tree < kTrees; ++tree)
            pending.push_back(2 * tree * kNodesPerTree);
        while (!pending.empty())
        {
            const int node = pending.back();
            pending.pop_back();
            // Guards against an entry that was pushed twice before its first visit. The present
            // graph is made of trees with two-way edges, where the mark test before pushing
            // already prevents that; a graph with several routes to one entry would need this
            // check.
            if (marked[size_t(node)])
                continue;
            marked[size_t(node)] = 1;
            for (int next : f.edges[size_t(node)])
                if (!marked[size_t(next)])
                    pending.push_back(next);
        }
        benchmark::DoNotOptimize(marked.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(f.edges.size()));
}

BENCHMARK(ResourcePathLookup);
BENCHMARK(HashMapPathLookupBaseline);
BENCHMARK(UnusedAssetCollector)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainReferenceWalkBaseline)->Unit(benchmark::kMillisecond);
} // namespace resource_collector_benchmarks

int main(int argc, char** argv)
{
    RuntimeInitialize();
    InitializeEngineNoGraphics();
    InitializeEngineGraphics();
    resource_collector_benchmarks::Populate();

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // Runs after the last benchmark and before the engine shuts down, because it still destroys
    // engine objects.
    resource_collector_benchmarks::Depopulate();
    CleanupEngine();
    RuntimeCleanup();
    return 0;
}
