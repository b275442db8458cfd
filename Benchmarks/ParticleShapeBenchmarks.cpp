// Emitter shapes and the size module beside their baselines: sphere and cone
// placement of 100,000 new particles through ShapeModule::Start beside a scalar
// loop of the same formulas with one generator; size over lifetime of 100,000
// particles through SizeModule::Update beside a plain structure-of-arrays loop
// evaluating the same polynomial curve.
#include <benchmark/benchmark.h>

#include "Benchmarks/BenchmarkMain.h"

#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Math/Random.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleSystemState.h"

#include <algorithm>
#include <cmath>

namespace particle_shape_benchmarks
{
// Pairs two engine modules with hand-written loops over the same kind of store, so that their
// particle rates can be read side by side. FillStore gives the benchmarks identical starting data,
// and Placement adds the module, state and matrix that a shape start takes. Setup runs once before
// the timed loop, so later iterations work on what earlier ones left in the store. The engine and
// scalar shape runs are registered with the same two shape arguments, which makes their results
// line up.
constexpr size_t kParticles = 100000;

void FillStore(ParticleSystemParticles& store)
{
    store.array_reserve(kParticles);
    store.array_resize(kParticles);
    for (size_t i = 0; i < kParticles; ++i)
    {
        store.position.x[i] = store.position.y[i] = store.position.z[i] = 0.0f;
        store.velocity.x[i] = store.velocity.y[i] = 0.0f, store.velocity.z[i] = 1.0f;
        store.size.x[i] = 1.0f;
        // Ages are percentages that repeat every 1,000 particles: particle 1250 gets 25.0, and the
        // largest value is 99.9.
        store.agePercent[i] = float(i % 1000) * 0.1f;
        store.randomSeed[i] = uint32_t(i);
    }
}

// Everything ShapeModule::Start needs for one shape, with settings left as constructed. The radius
// of 2 set here must match the radius constant in BM_ScalarShapeReference, or the two would place
// particles in different volumes.
struct Placement
{
    explicit Placement(int type)
        : module(kMemParticles), settings(kMemParticles), state(kMemParticles), store(kMemParticles)
    {
        FillStore(store);
        module.type = type;
        module.radius.value = 2.0f;
        state.emitterScale = Vector3f(1.0f, 1.0f, 1.0f);
        emitMatrix.SetIdentity();
        emission.m_ParticleSpacing = 1.0f;
    }
    ShapeModule module;
    ParticleSystemReadOnlyState settings;
    ParticleSystemState state;
    ParticleSystemParticles store;
    ParticleSystemEmissionState emission;
    Matrix4x4f emitMatrix;
};

void BM_ShapeStart(benchmark::State& state)
{
    Placement p(int(state.range(0)));
    for (auto _ : state)
    {
        p.module.Start(p.settings, p.state, p.store, p.emission, p.emitMatrix, 0, true, kParticles);
        benchmark::DoNotOptimize(p.store.position.x.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParticles));
}
BENCHMARK(BM_ShapeStart)->Arg(ShapeModule::kSphere)->Arg(ShapeModule::kCone)->UseRealTime();

// The same formulas one particle at a time: sphere volume, or cone base and direction.
void BM_ScalarShapeReference(benchmark::State& state)
{
    ParticleSystemParticles store(kMemParticles);
    FillStore(store);
    const bool sphere = state.range(0) == ShapeModule::kSphere;
    // m bounds the remapped draw 1 + (m - 1) * u, which falls from 1 to 0.01 as u goes from 0 to
    // 1, keeping particles away from the centre.
    const float radius = 2.0f, m = 0.01f, alpha = Deg2Rad(25.0f);
    Rand random(1);
    for (auto _ : state)
    {
        for (size_t i = 0; i < kParticles; ++i)
        {
            Vector3f p, d;
            if (sphere)
            {
                // A uniform z with a uniform angle spreads points evenly over the sphere's
                // surface. The clamp on the next line keeps rounding from handing sqrt a negative
                // number.
                const float z = 1.0f - 2.0f * random.GetFloat(), phi = 2.0f * kPI * random.GetFloat();
                const float s = std::sqrt(std::max(1.0f - z * z, 0.0f));
                // The cube root makes the density even through the volume: u = 0 gives k = 2, u =
                // 1 gives about 0.43.
                const float k = radius * std::cbrt(1.0f + (m - 1.0f) * random.GetFloat());
                p = Vector3f(s * std::cos(phi), s * std::sin(phi), z) * k;
                d = p;
            }
            else
            {
                const float theta = 2.0f * kPI * random.GetFloat();
                // The square root does the same for a disc's area, with rho between 0.1 and 1.
                const float rho = std::sqrt(1.0f + (m - 1.0f) * random.GetFloat());
                const float cx = rho * std::cos(theta), cy = rho * std::sin(theta);
                p = Vector3f(radius * cx, radius * cy, 0.0f);
                // The tilt grows with the distance from the axis: rho = 1 leans the full 25
                // degrees, rho = 0.1 only about 2.7 once normalised.
                d = Vector3f(std::sin(alpha) * cx, std::sin(alpha) * cy, std::cos(alpha));
            }
            const float l = Magnitude(d);
            d = l > 1e-15f ? d / l : Vector3f(0.0f, 0.0f, 1.0f);
            // Positions accumulate over the iterations, while velocities are overwritten.
            store.position.x[i] += p.x, store.position.y[i] += p.y, store.position.z[i] += p.z;
            store.velocity.x[i] = d.x, store.velocity.y[i] = d.y, store.velocity.z[i] = d.z;
        }
        benchmark::DoNotOptimize(store.position.x.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParticles));
}
BENCHMARK(BM_ScalarShapeReference)->Arg(ShapeModule::kSphere)->Arg(ShapeModule::kCone)->UseRealTime();

void BM_SizeOverLifetime(benchmark::State& state)
{
    ParticleSystemParticles store(kMemParticles);
    FillStore(store);
    store.SetUsesCurrentSize();
    SizeModule module(kMemParticles); // the default ramp: one polynomial curve
    for (auto _ : state)
    {
        module.Update(store, 0, kParticles);
        benchmark::DoNotOptimize(store.currentSize.x.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParticles));
}
BENCHMARK(BM_SizeOverLifetime)->UseRealTime();

void BM_PlainSizeLoop(benchmark::State& state)
{
    ParticleSystemParticles store(kMemParticles);
    FillStore(store);
    store.SetUsesCurrentSize();
    SizeModule module(kMemParticles);
    const OptimizedPolynomialCurve& curve = *module.curve.Get().GetPolynomial();
    // These pointers are taken once, after SetUsesCurrentSize, so the store must not be resized
    // while the loop uses them.
    const float* age = store.agePercent.data();
    const float* start = store.size.x.data();
    float* out = store.currentSize.x.data();
    for (auto _ : state)
    {
        // The curve takes a 0 to 1 age, so 25.0 percent is evaluated at 0.25; a negative curve
        // value is clamped to a size of zero.
        for (size_t i = 0; i < kParticles; ++i)
            out[i] = start[i] * std::max(curve.Evaluate(age[i] * 0.01f), 0.0f);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParticles));
}
BENCHMARK(BM_PlainSizeLoop)->UseRealTime();
} // namespace particle_shape_benchmarks

int main(int argc, char** argv)
{
    return RunBenchmarksInEngine(argc, argv);
}
