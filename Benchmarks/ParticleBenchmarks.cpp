// The particle update step beside its baseline: one step of 100,000 particles
// through ParticleSystem::UpdateModulesIncremental (main module update, ageing,
// integration, killing) beside a plain structure-of-arrays loop doing the same
// ageing, integration and killing.
#include <benchmark/benchmark.h>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

#include <algorithm>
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
} // namespace particle_benchmarks

int main(int argc, char** argv)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    MemoryManager::StaticInitialize();
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    InitializeEngineNoGraphics();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    CleanupEngine();
    RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
    MemoryManager::StaticDestroy();
    return 0;
}
