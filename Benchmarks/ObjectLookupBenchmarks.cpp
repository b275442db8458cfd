// Instance-id lookups over 100,000 live engine objects: the object registry's
// core::hash_map (Object::IDToPointer) beside a std::unordered_map holding the
// same ids, both probed in the same shuffled order.
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Misc/RuntimeInitialize.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <unordered_map>
#include <vector>

namespace object_lookup_benchmarks
{
// One population of engine objects is built before any timing starts, and both benchmarks only
// read it. Populate puts the objects, their instance ids and a map from id to object into one
// shared static, then shuffles the ids. Each benchmark walks that same id list and looks every id
// up in its own table. The engine has to be running before Populate, and Depopulate has to come
// before CleanupEngine.
const int kObjectCount = 100000;

struct Population
{
    std::vector<Object*> objects;
    std::vector<int> probeOrder;
    std::unordered_map<int, Object*> baseline;
};

Population& GetPopulation()
{
    // Built on the first call and alive until exit. Depopulate empties only the object list, so
    // the map still holds pointers to destroyed objects afterwards and must not be used for
    // lookups by then.
    static Population population;
    return population;
}

void Populate()
{
    Population& population = GetPopulation();
    for (int i = 0; i < kObjectCount; ++i)
    {
        Object* object = Object::Produce<GameObject>();
        population.objects.push_back(object);
        population.probeOrder.push_back(object->GetInstanceID());
        population.baseline.emplace(object->GetInstanceID(), object);
    }
    // The fixed seed repeats the same order from run to run, and shuffling keeps the lookups from
    // following creation order.
    std::mt19937 random(12345);
    std::shuffle(population.probeOrder.begin(), population.probeOrder.end(), random);
}

void Depopulate()
{
    for (Object* object : GetPopulation().objects)
        DestroySingleObject(object);
    GetPopulation().objects.clear();
}

void IDToPointer(benchmark::State& state)
{
    const std::vector<int>& ids = GetPopulation().probeOrder;
    for (auto _ : state)
    {
        for (int id : ids)
            benchmark::DoNotOptimize(Object::IDToPointer(id));
    }
    state.SetItemsProcessed(state.iterations() * ids.size());
}

void StdUnorderedMapBaseline(benchmark::State& state)
{
    const std::vector<int>& ids = GetPopulation().probeOrder;
    const std::unordered_map<int, Object*>& map = GetPopulation().baseline;
    for (auto _ : state)
    {
        // The result of find is dereferenced without a test against end, which holds because
        // Populate inserted every id in the probe list.
        for (int id : ids)
            benchmark::DoNotOptimize(map.find(id)->second);
    }
    state.SetItemsProcessed(state.iterations() * ids.size());
}

BENCHMARK(IDToPointer);
BENCHMARK(StdUnorderedMapBaseline);
} // namespace object_lookup_benchmarks

int main(int argc, char** argv)
{
    RuntimeInitialize();
    InitializeEngineNoGraphics();
    InitializeEngineGraphics();
    object_lookup_benchmarks::Populate();

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    object_lookup_benchmarks::Depopulate();
    CleanupEngine();
    RuntimeCleanup();
    return 0;
}
