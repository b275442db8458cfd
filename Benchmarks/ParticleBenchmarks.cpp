// The particle update step beside its baseline: one step of 100,000 particles
// through ParticleSystem::UpdateModulesIncremental (main module update, ageing,
// integration, killing) beside a plain structure-of-arrays loop doing the same
// ageing, integration and killing. Then the billboard vertices of those
// particles beside a memcpy of as many bytes, and the depth sort beside
// std::sort of the same records.
#include <benchmark/benchmark.h>

#include "Benchmarks/BenchmarkMain.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemGeometryJob/ParticleSystemGeometryJob.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace particle_benchmarks
{
constexpr size_t kParticles = 100000;
constexpr float kStep = 0.02f;

// Lifetimes long enough that a handful die per step, as in a steady effect.
float AgeOf(size_t i)
{
    return float(i % 1000) * 0.1f;
}

void FillStore(ParticleSystemParticles& store)
{
    store.array_reserve(kParticles);
    store.array_resize(kParticles);
    for (size_t i = 0; i < kParticles; ++i)
    {
        store.position.x[i] = store.position.y[i] = store.position.z[i] = 0.0f;
        store.velocity.x[i] = 1.0f, store.velocity.y[i] = 2.0f, store.velocity.z[i] = 3.0f;
        store.animatedVelocity.x[i] = store.animatedVelocity.y[i] = store.animatedVelocity.z[i] = 0.0f;
        store.rotation.z[i] = 0.0f;
        store.size.x[i] = 1.0f;
        store.color[i] = ColorRGBA32(255, 255, 255, 255);
        store.randomSeed[i] = uint32_t(i);
        store.agePercent[i] = AgeOf(i);
        store.invStartLifetime[i] = 0.5f;
    }
}

void BM_UpdateModulesIncremental(benchmark::State& state)
{
    ParticleSystem* system = Object::Produce<ParticleSystem>();
    ParticleSystemParticles& store = system->GetParticles();
    ParticleSystemUpdateData data;
    data.Init(system, &system->GetReadOnlyState(), &system->GetState());
    for (auto _ : state)
    {
        state.PauseTiming();
        FillStore(store);
        state.ResumeTiming();
        ParticleSystem::UpdateModulesIncremental(data, store, 0, kStep);
        benchmark::DoNotOptimize(store.position.x.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParticles));
    DestroySingleObject(system);
}
BENCHMARK(BM_UpdateModulesIncremental)->UseRealTime();

struct PlainParticles
{
    std::vector<float> px, py, pz, vx, vy, vz, ax, ay, az, age, inv;
    size_t count = 0;
};

void FillPlain(PlainParticles& p)
{
    for (std::vector<float>* c : {&p.px, &p.py, &p.pz, &p.vx, &p.vy, &p.vz, &p.ax, &p.ay, &p.az, &p.age, &p.inv})
        c->assign(kParticles, 0.0f);
    for (size_t i = 0; i < kParticles; ++i)
    {
        p.vx[i] = 1.0f, p.vy[i] = 2.0f, p.vz[i] = 3.0f;
        p.age[i] = AgeOf(i);
        p.inv[i] = 0.5f;
    }
    p.count = kParticles;
}

void BM_PlainStructureOfArraysStep(benchmark::State& state)
{
    PlainParticles p;
    for (auto _ : state)
    {
        state.PauseTiming();
        FillPlain(p);
        state.ResumeTiming();
        size_t count = p.count;
        for (size_t i = 0; i < count; ++i)
        {
            p.ax[i] = p.ay[i] = p.az[i] = 0.0f;
            p.age[i] = std::min(p.age[i] + kStep * 100.0f * p.inv[i], 100.00001f);
            p.px[i] += (p.vx[i] + p.ax[i]) * kStep;
            p.py[i] += (p.vy[i] + p.ay[i]) * kStep;
            p.pz[i] += (p.vz[i] + p.az[i]) * kStep;
        }
        for (size_t i = 0; i < count;)
        {
            if (p.age[i] > 100.0f)
            {
                const size_t last = --count;
                for (std::vector<float>* c :
                     {&p.px, &p.py, &p.pz, &p.vx, &p.vy, &p.vz, &p.ax, &p.ay, &p.az, &p.age, &p.inv})
                    (*c)[i] = (*c)[last];
            }
            else
                ++i;
        }
        p.count = count;
        benchmark::DoNotOptimize(p.px.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParticles));
}
BENCHMARK(BM_PlainStructureOfArraysStep)->UseRealTime();
// Positions spread over a cube so that the views depths differ.
void SpreadPositions(ParticleSystemParticles& store)
{
    for (size_t i = 0; i < kParticles; ++i)
    {
        store.position.x[i] = float(i % 97) * 0.1f;
        store.position.y[i] = float(i % 89) * 0.1f;
        store.position.z[i] = float(i % 83) * 0.1f - 20.0f;
    }
}

void BM_BillboardVertices(benchmark::State& state)
{
    ParticleSystemParticles store(kMemParticles);
    FillStore(store);
    SpreadPositions(store);
    ParticleSystemModules modules(kMemParticles);
    ParticleSystemTempData temp;
    temp.orthoMaxSize = -1.0f;
    ParticleSystemRendererData data;
    ParticleSystemParticlesTempData particlesTemp(kParticles, false, false);
    ParticleSystem::UpdateModulesNonIncremental(modules, store, particlesTemp);
    std::vector<float> vertices(kParticles * 4 * 9);
    for (auto _ : state)
    {
        GenerateParticleGeometry(vertices.data(), temp, data, modules, store, particlesTemp);
        benchmark::DoNotOptimize(vertices.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParticles));
}
BENCHMARK(BM_BillboardVertices)->UseRealTime();

void BM_MemcpyOfTheBillboardBytes(benchmark::State& state)
{
    std::vector<float> source(kParticles * 4 * 9, 1.0f), destination(kParticles * 4 * 9);
    for (auto _ : state)
    {
        std::memcpy(destination.data(), source.data(), source.size() * sizeof(float));
        benchmark::DoNotOptimize(destination.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParticles));
}
BENCHMARK(BM_MemcpyOfTheBillboardBytes)->UseRealTime();

void BM_SortByDepth(benchmark::State& state)
{
    ParticleSystemParticles store(kMemParticles);
    FillStore(store);
    SpreadPositions(store);
    ParticleSystemParticlesTempData temp(kParticles, false, true);
    for (auto _ : state)
    {
        ParticleSystemRenderer::Sort(Matrix4x4f::identity, Matrix4x4f::identity, store, kParticleSortByDepth, temp);
        benchmark::DoNotOptimize(temp.sortData);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParticles));
}
BENCHMARK(BM_SortByDepth)->UseRealTime();

// The same records and keys, sorted by float key with std::sort.
void BM_StdSortOfTheSameRecords(benchmark::State& state)
{
    ParticleSystemParticles store(kMemParticles);
    FillStore(store);
    SpreadPositions(store);
    std::vector<ParticleSortData> records(kParticles);
    for (auto _ : state)
    {
        for (size_t i = 0; i < kParticles; ++i)
            records[i] = ParticleSortData{uint32_t(i), std::min(store.position.z[i], -0.000001f)};
        std::sort(records.begin(), records.end(),
                  [](const ParticleSortData& a, const ParticleSortData& b) { return a.key < b.key; });
        benchmark::DoNotOptimize(records.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParticles));
}
BENCHMARK(BM_StdSortOfTheSameRecords)->UseRealTime();
} // namespace particle_benchmarks

int main(int argc, char** argv)
{
    return RunBenchmarksInEngine(argc, argv);
}
