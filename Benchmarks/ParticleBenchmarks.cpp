// The particle update step beside its baseline: one step of 100,000 particles
// through ParticleSystem::UpdateModulesIncremental (main module update, ageing,
// integration, killing) beside a plain structure-of-arrays loop doing the same
// ageing, integration and killing. Then the billboard vertices of those
// particles beside a memcpy of as many bytes, and the depth sort beside
// std::sort of the same records. Then the force and velocity limit modules
// beside a plain loop of the same arithmetic, the noise module beside a
// per-particle scalar evaluation of the same field (and the field alone on four lanes
// beside eight), and colour over lifetime
// through the gradient tables beside Gradient::Evaluate for each particle, and
// world collision at quality 1 (a ray budget, the rest from the plane cache)
// beside quality 0 (every particle swept), over a stand-in for the physics scene
// (a slab test of 32 boxes per ray) and over the physics scene itself (the same
// boxes as static colliders, queried through the physics raycast interface).
#include <benchmark/benchmark.h>

#include "Benchmarks/BenchmarkMain.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Dynamics/BoxCollider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PhysicsQuery.h"
#include "Runtime/Interfaces/IRaycast.h"
#include "Runtime/Interfaces/ModuleInterfaces.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/PerlinNoise.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/ParticleSystem/Modules/ParticleNoise.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemGeometryJob/ParticleSystemGeometryJob.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace particle_benchmarks
{
// Each benchmark fills a particle store or plain arrays with a fixed pattern, times one part of
// the particle system or a hand-written counterpart, and reports particles per second. Benchmarks
// whose step removes or displaces particles refill their data with the clock paused, while others
// let results carry over from one iteration to the next. Those that need modules produce a
// ParticleSystem, work on its own store and destroy it at the end. The world collision runs also
// replace the global raycast interface, and in the physics variants the physics manager, and put
// the previous ones back.
constexpr size_t kParticles = 100000;
constexpr float kStep = 0.02f;

// Lifetimes long enough that a handful die per step, as in a steady effect.
float AgeOf(size_t i)
{
    // Ages are percentages from 0 to 99.9 in steps of 0.1. A step adds 1 percent, so in each
    // thousand particles those from 99.1 upwards pass 100, about 900 deaths among 100,000.
    return float(i % 1000) * 0.1f;
}

// The resize brings the count back to 100,000 after a step that removed particles. Positions all
// become zero here, so SpreadPositions and FillFalling have to run after this.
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
        // The reciprocal of a 2 second lifetime, so a 0.02 second step ages a particle by 0.02 *
        // 100 * 0.5 = 1 percent.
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
        // The step ages and kills particles, so without a refill the store would shrink with each
        // iteration and the item count below would be too high. Pausing keeps the refill out of
        // the measured time.
        state.PauseTiming();
        FillStore(store);
        state.ResumeTiming();
        ParticleSystem::UpdateModulesIncremental(data, store, 0, kStep);
        benchmark::DoNotOptimize(store.position.x.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParticles));
    DestroySingleObject(system);
}
// Wall-clock time is the measure, so work handed to other threads counts by how long it takes and
// not by the CPU time of the calling thread.
BENCHMARK(BM_UpdateModulesIncremental)->UseRealTime();

// One array per component. The velocity that moves a particle is v plus a, age is a percentage and
// inv is the reciprocal of the lifetime. The arrays keep their full length while count drops, so
// elements from count onwards are leftovers of removed particles.
struct PlainParticles
{
    std::vector<float> px, py, pz, vx, vy, vz, ax, ay, az, age, inv;
    size_t count = 0;
};

void FillPlain(PlainParticles& p)
{
    // Assigning to every array also overwrites what the removals of the previous iteration moved
    // about.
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
            // The cap lies just above 100, so an age stops growing there but still passes the
            // removal test below: 99.5 + 1 becomes 100.00001, which is greater than 100, while
            // exactly 100 survives.
            p.age[i] = std::min(p.age[i] + kStep * 100.0f * p.inv[i], 100.00001f);
            p.px[i] += (p.vx[i] + p.ax[i]) * kStep;
            p.py[i] += (p.vy[i] + p.ay[i]) * kStep;
            p.pz[i] += (p.vz[i] + p.az[i]) * kStep;
        }
        // Removal waits until all particles have been integrated, so a particle that dies in this
        // step is still moved by it.
        for (size_t i = 0; i < count;)
        {
            if (p.age[i] > 100.0f)
            {
                // The last live particle is copied over the dead one and i stays put, because the
                // particle moved in has not been tested yet. If the dead one is itself last, it is
                // copied onto itself and the loop ends. The order of the particles is not kept.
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
    // 97, 89 and 83 share no factor, so a position recurs only after 97 * 89 * 83 = 716,539
    // indexes and all 100,000 differ. The ranges are 0 to 9.6 in x, 0 to 8.8 in y and -20 to -11.8
    // in z.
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
    // Run once ahead of the loop, so that only the vertex generation is timed.
    ParticleSystem::UpdateModulesNonIncremental(modules, store, particlesTemp);
    // Four vertices of nine floats come to 144 bytes a particle, 14.4 MB in all. The generator
    // gets a bare pointer, so this size has to follow any change to the vertex layout, and the
    // memcpy benchmark has to follow it too.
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
    // Both buffers are initialised, so their memory has been written once before the first timed
    // copy.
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
        // With both matrices identity, depth depends on z alone, which is why the std::sort
        // counterpart can take its key straight from position.z.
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
        // The records are rebuilt in each iteration because the sort leaves them ordered, and the
        // next pass would otherwise get sorted input. Building the keys is therefore part of the
        // measured time. The cap just below zero changes nothing here, since z is at most about
        // -11.8.
        for (size_t i = 0; i < kParticles; ++i)
            records[i] = ParticleSortData{uint32_t(i), std::min(store.position.z[i], -0.000001f)};
        std::sort(records.begin(), records.end(),
                  [](const ParticleSortData& a, const ParticleSortData& b) { return a.key < b.key; });
        benchmark::DoNotOptimize(records.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParticles));
}
BENCHMARK(BM_StdSortOfTheSameRecords)->UseRealTime();

// One step's force and velocity limit modules over 100,000 particles beside a
// plain loop of the same arithmetic (constant force, magnitude limit, dampen 1).
void BM_ForceAndVelocityLimit(benchmark::State& state)
{
    ParticleSystem* system = Object::Produce<ParticleSystem>();
    ParticleSystemModules& modules = system->GetModules();
    modules.force.SetEnabled(true);
    modules.force.y.GetWritable().Reset(kMinMaxStateScalar, -9.81f);
    modules.clampVelocity.SetEnabled(true);
    modules.clampVelocity.magnitude.GetWritable().Reset(kMinMaxStateScalar, 3.0f);
    modules.clampVelocity.dampen = 1.0f;
    ParticleSystemParticles& store = system->GetParticles();
    ParticleSystemUpdateData data;
    data.Init(system, &system->GetReadOnlyState(), &system->GetState());
    // Filled once, so velocities carry over from one iteration to the next, as they do in the
    // plain loop. The limit already acts in the first step: (1, 2, 3) becomes (1, 1.8038, 3) with
    // a speed of about 3.64, above 3.
    FillStore(store);
    for (auto _ : state)
    {
        // The force comes first so that the limit applies to the velocity it has already changed.
        // The plain loop keeps this order.
        modules.force.Update(*data.readOnlyState, *data.state, store, 0, kParticles, kStep);
        modules.clampVelocity.Update(*data.readOnlyState, *data.state, store, 0, kParticles, kStep);
        benchmark::DoNotOptimize(store.velocity.y.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParticles));
    DestroySingleObject(system);
}
BENCHMARK(BM_ForceAndVelocityLimit)->UseRealTime();

void BM_PlainForceAndVelocityLimit(benchmark::State& state)
{
    PlainParticles p;
    FillPlain(p);
    const float limit = 3.0f;
    for (auto _ : state)
    {
        for (size_t i = 0; i < kParticles; ++i)
            p.vy[i] += kStep * -9.81f;
        for (size_t i = 0; i < kParticles; ++i)
        {
            // The limit applies to the sum of both velocities, and the added part is subtracted
            // again after scaling so that only the base velocity is stored. FillPlain leaves the
            // added part at zero.
            const float vx = p.vx[i] + p.ax[i], vy = p.vy[i] + p.ay[i], vz = p.vz[i] + p.az[i];
            const float m = vx * vx + vy * vy + vz * vz;
            const float s = m > 0.0f ? std::sqrt(m) : 0.0f;
            // A speed within the limit keeps a scale of 1. A speed of 3.64 gives 3 / 3.64, about
            // 0.824, which brings the length to exactly the limit in one step. The test on m keeps
            // the division away from speeds near zero.
            const float scale = s > limit && m > 1e-30f ? limit / s : 1.0f;
            p.vx[i] = vx * scale - p.ax[i], p.vy[i] = vy * scale - p.ay[i], p.vz[i] = vz * scale - p.az[i];
        }
        benchmark::DoNotOptimize(p.vy.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParticles));
}
BENCHMARK(BM_PlainForceAndVelocityLimit)->UseRealTime();

// The noise module in 3D with three octaves over 100,000 particles (in child
// jobs) beside a per-particle scalar evaluation of the same curl field.
void BM_NoiseThreeOctaves(benchmark::State& state)
{
    ParticleSystem* system = Object::Produce<ParticleSystem>();
    NoiseModule& noise = system->GetModules().noise;
    noise.SetEnabled(true);
    noise.octaves = 3;
    ParticleSystemParticles& store = system->GetParticles();
    FillStore(store);
    // Noise depends on position. Without the spread every particle would sit at the origin and
    // sample the same point.
    SpreadPositions(store);
    for (auto _ : state)
    {
        noise.Update(system->GetReadOnlyState(), store, 0, kParticles, 0.0f, kStep, true);
        benchmark::DoNotOptimize(store.animatedVelocity.x.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParticles));
    DestroySingleObject(system);
}
BENCHMARK(BM_NoiseThreeOctaves)->UseRealTime();

// Improved gradient noise in 3D, one point, with its x and y derivatives.
void ScalarNoise3(float x, float y, float z, float frequency, float& dx, float& dy)
{
    // The twelve directions to the edges of a cube, with four of them repeated to fill sixteen
    // entries, so that masking a hash with 15 picks one without a division.
    static const float g[16][3] = {{1, 1, 0},  {-1, 1, 0},  {1, -1, 0}, {-1, -1, 0}, {1, 0, 1},  {-1, 0, 1},
                                   {1, 0, -1}, {-1, 0, -1}, {0, 1, 1},  {0, -1, 1},  {0, 1, -1}, {0, -1, -1},
                                   {1, 1, 0},  {-1, 1, 0},  {0, -1, 1}, {0, -1, -1}};
    // The lookups below add a cell index of up to 255 and a corner offset of 1 to an earlier
    // entry. With entries up to 255 the index reaches 511, so the table has to hold 512 of them.
    const int32_t* h = PerlinNoise::kPermutation;
    const float c[3] = {x * frequency, y * frequency, z * frequency};
    int i[3];
    float f[3], u[3], du[3];
    for (int a = 0; a < 3; ++a)
    {
        // Floor rather than truncation keeps the fraction within 0 to 1 for negative coordinates
        // as well: -0.25 gives cell -1, fraction 0.75 and, after the mask, index 255.
        const float cell = std::floor(c[a]);
        f[a] = c[a] - cell;
        i[a] = int(cell) & 255;
        // The quintic fade 6t^5 - 15t^4 + 10t^3, with its derivative on the next line. Its slope
        // is zero at both ends, so neighbouring cells join smoothly. At t = 0.5 the fade is 0.5
        // and the derivative 1.875.
        u[a] = f[a] * f[a] * f[a] * (f[a] * (f[a] * 6 - 15) + 10);
        du[a] = 30 * f[a] * f[a] * (f[a] - 1) * (f[a] - 1);
    }
    float n[8], gx[8], gy[8];
    for (int k = 0; k < 8; ++k)
    {
        // The bits of k choose the cell corner: bit 0 for x, bit 1 for y, bit 2 for z. Corner 5 is
        // (1, 0, 1). The blends below rely on this order.
        const int a = k & 1, b = (k >> 1) & 1, cc = k >> 2;
        const float* gr = g[h[h[h[i[0] + a] + i[1] + b] + i[2] + cc] & 15];
        // The corner's gradient dotted with the offset from that corner to the point.
        n[k] = gr[0] * (f[0] - a) + gr[1] * (f[1] - b) + gr[2] * (f[2] - cc);
        gx[k] = gr[0], gy[k] = gr[1];
    }
    auto lerp = [](float a, float b, float t) { return a + t * (b - a); };
    auto blend = [&](const float* v)
    {
        return lerp(lerp(lerp(v[0], v[1], u[0]), lerp(v[2], v[3], u[0]), u[1]),
                    lerp(lerp(v[4], v[5], u[0]), lerp(v[6], v[7], u[0]), u[1]), u[2]);
    };
    // Differences between corners that are neighbours along x, then along y. Each list is ordered
    // for the two axes left to blend: ex by y then z, ey by x then z.
    const float ex[4] = {n[1] - n[0], n[3] - n[2], n[5] - n[4], n[7] - n[6]};
    const float ey[4] = {n[2] - n[0], n[3] - n[1], n[6] - n[4], n[7] - n[5]};
    // Product rule: the blended corner gradients, plus the slope of the fade times the blended
    // corner differences. The factor of frequency is the chain rule, since the coordinates were
    // scaled by it on entry.
    dx = frequency * (blend(gx) + du[0] * lerp(lerp(ex[0], ex[1], u[1]), lerp(ex[2], ex[3], u[1]), u[2]));
    dy = frequency * (blend(gy) + du[1] * lerp(lerp(ey[0], ey[1], u[0]), lerp(ey[2], ey[3], u[0]), u[2]));
}

void BM_ScalarNoiseReference(benchmark::State& state)
{
    ParticleSystemParticles store(kMemParticles);
    FillStore(store);
    SpreadPositions(store);
    for (auto _ : state)
    {
        for (size_t i = 0; i < kParticles; ++i)
        {
            const float x = store.position.x[i], y = store.position.y[i], z = store.position.z[i];
            // Three noise samples N0, N1 and N2 act as a vector potential, and the 100 offsets
            // move two of them to another region. The swapped coordinates make the two derivatives
            // returned the ones a curl needs: a[0] and b[0] are dN0/dz and dN0/dy, a[1] and b[1]
            // are dN1/dx and dN1/dz, a[2] and b[2] are dN2/dy and dN2/dx.
            const float points[3][3] = {{z, y, x}, {x + 100.0f, z, y}, {y, x + 100.0f, z}};
            float a[3] = {0, 0, 0}, b[3] = {0, 0, 0};
            for (int k = 0; k < 3; ++k)
            {
                // The octaves run at frequencies 0.5, 1 and 2 with amplitudes 1, 0.5 and 0.25.
                // Dividing by their sum, 1.75, keeps the strength from growing with the number of
                // octaves.
                float freq = 0.5f, amplitude = 1.0f, total = 0.0f;
                for (int octave = 0; octave < 3; ++octave)
                {
                    float dx, dy;
                    ScalarNoise3(points[k][0], points[k][1], points[k][2], freq, dx, dy);
                    a[k] += amplitude * dx, b[k] += amplitude * dy;
                    total += amplitude;
                    freq *= 2.0f, amplitude *= 0.5f;
                }
                a[k] /= total, b[k] /= total;
            }
            // The curl of the three potentials; the x component, for example, is dN2/dy - dN1/dz.
            store.animatedVelocity.x[i] += 2.0f * (a[2] - b[1]);
            store.animatedVelocity.y[i] += 2.0f * (a[0] - b[2]);
            store.animatedVelocity.z[i] += 2.0f * (a[1] - b[0]);
        }
        benchmark::DoNotOptimize(store.animatedVelocity.x.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParticles));
}
BENCHMARK(BM_ScalarNoiseReference)->UseRealTime();
// The field alone, three octaves at the module's points: four lanes a call beside two
// groups of four a call (eight lanes at once where the processor has AVX2).
std::vector<particle_noise::Points> FieldPoints()
{
    // Four particles share a group and each needs three sample points, giving 25,000 * 3 = 75,000
    // groups. The particle count has to be a multiple of four, or the last particles would index
    // past the end.
    std::vector<particle_noise::Points> points(kParticles / 4 * 3);
    for (size_t i = 0; i < kParticles; ++i)
    {
        const float x = float(i % 97) * 0.1f, y = float(i % 89) * 0.1f, z = float(i % 83) * 0.1f - 20.0f;
        const float p[3][3] = {{z, y, x}, {x + 100.0f, z, y}, {y, x + 100.0f, z}};
        for (size_t k = 0; k < 3; ++k)
        {
            // Particle 5 goes to groups 3, 4 and 5, lane 1 in each.
            particle_noise::Points& group = points[(i / 4) * 3 + k];
            group.x.v[i % 4] = p[k][0], group.y.v[i % 4] = p[k][1], group.z.v[i % 4] = p[k][2];
        }
    }
    return points;
}

void BM_NoiseFieldFourLanes(benchmark::State& state)
{
    const std::vector<particle_noise::Points> points = FieldPoints();
    std::vector<particle_noise::Derivatives> out(points.size());
    for (auto _ : state)
    {
        // The numeric arguments match the scalar reference: frequency 0.5, three octaves,
        // frequency doubled and amplitude halved per octave.
        for (size_t g = 0; g < points.size(); ++g)
            out[g] = particle_noise::AccumulateNoise<3>(points[g], 0.5f, 3, 2.0f, 0.5f);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParticles));
}
BENCHMARK(BM_NoiseFieldFourLanes)->UseRealTime();

void BM_NoiseFieldPairs(benchmark::State& state)
{
    const std::vector<particle_noise::Points> points = FieldPoints();
    std::vector<particle_noise::Derivatives> out(points.size());
    // The label records which width this processor ran, since the same call can take either path.
    state.SetLabel(particle_noise::WideNoise3D() ? "eight lanes" : "four lanes");
    for (auto _ : state)
    {
        // 75,000 groups pair up evenly. With an odd number the last group would be left out.
        for (size_t g = 0; g + 1 < points.size(); g += 2)
        {
            const particle_noise::Points pair[2] = {points[g], points[g + 1]};
            particle_noise::Derivatives result[2];
            particle_noise::AccumulateNoise3Pair(pair, 0.5f, 3, 2.0f, 0.5f, result);
            out[g] = result[0], out[g + 1] = result[1];
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParticles));
}
BENCHMARK(BM_NoiseFieldPairs)->UseRealTime();

// Four colour keys and three alpha keys, blended.
void FillGradient(Gradient& gradient)
{
    gradient.SetNumColorKeys(4);
    gradient.SetNumAlphaKeys(3);
    const ColorRGBAf keys[4] = {ColorRGBAf(1, 0, 0, 1), ColorRGBAf(1, 1, 0, 0.5f), ColorRGBAf(0, 1, 1, 0),
                                ColorRGBAf(0, 0, 1, 1)};
    for (int k = 0; k < 4; ++k)
    {
        gradient.GetKey(k) = keys[k];
        // Key times are 16-bit fractions in which 65535 is the end. The colour keys fall at 0,
        // 21845, 43690 and 65535. Multiplying before dividing makes the last alpha key below land
        // on 65535 exactly, where 65535 / 2 * 2 would give 65534.
        gradient.GetColorTime(k) = uint16_t(k * 65535 / 3);
    }
    for (int k = 0; k < 3; ++k)
        gradient.GetAlphaTime(k) = uint16_t(k * 65535 / 2);
    gradient.SetMode(kGradientModeBlend);
}

// Colour over lifetime of 100,000 particles (the render colours multiplied by
// the gradient at each particle's age) beside Gradient::Evaluate per particle.
void BM_ColorOverLifetime(benchmark::State& state)
{
    ParticleSystem* system = Object::Produce<ParticleSystem>();
    ColorModule& color = system->GetModules().color;
    color.SetEnabled(true);
    color.gradient.Reset(kGradientStateGradient);
    FillGradient(color.gradient.GetWritableMaxGradient());
    ParticleSystemParticles& store = system->GetParticles();
    FillStore(store);
    // Not reset between iterations, so each pass multiplies the colours left by the one before,
    // here and in the per-particle counterpart.
    std::vector<ColorRGBA32> colors(kParticles, ColorRGBA32(255, 255, 255, 255));
    for (auto _ : state)
    {
        color.Update(store, colors.data());
        benchmark::DoNotOptimize(colors.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParticles));
    DestroySingleObject(system);
}
BENCHMARK(BM_ColorOverLifetime)->UseRealTime();

void BM_GradientEvaluatePerParticle(benchmark::State& state)
{
    Gradient gradient;
    FillGradient(gradient);
    std::vector<float> ages(kParticles);
    // The same ages as FillStore gives, so both benchmarks sample the gradient at the same points.
    for (size_t i = 0; i < kParticles; ++i)
        ages[i] = AgeOf(i);
    std::vector<ColorRGBA32> colors(kParticles, ColorRGBA32(255, 255, 255, 255));
    for (auto _ : state)
    {
        for (size_t i = 0; i < kParticles; ++i)
        {
            // Percent to a fraction: an age of 50 samples the gradient at 0.5.
            const float t = std::min(ages[i] * 0.01f, 1.0f);
            ColorRGBA32 lanes[4];
            // Evaluate takes four times at once. The same time goes into each lane and only the
            // first result is used, so every particle pays for a whole call.
            gradient.Evaluate(Vector4f(t, t, t, t), lanes);
            const ColorRGBA32 c = colors[i], g = lanes[0];
            // Adding 1 to the gradient channel lets a shift by 8 stand in for a division by 255:
            // 255 leaves the colour unchanged, 127 turns 255 into 127, and 0 gives 0.
            colors[i] = ColorRGBA32(uint8_t(c.r * (g.r + 1u) >> 8), uint8_t(c.g * (g.g + 1u) >> 8),
                                    uint8_t(c.b * (g.b + 1u) >> 8), uint8_t(c.a * (g.a + 1u) >> 8));
        }
        benchmark::DoNotOptimize(colors.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParticles));
}
BENCHMARK(BM_GradientEvaluatePerParticle)->UseRealTime();
// The physics scene's stand-in: every ray tested against 32 boxes (slab tests)
// lying on a floor at y = 0, the nearest hit reported.
class BoxSceneRaycast : public IRaycast
{
public:
    BoxSceneRaycast()
    {
        // Eight columns by four rows, 30 apart and 25 wide, which leaves gaps of 5 between boxes.
        // Box 9 covers 30 to 55 in both x and z. The tops lie at y = 0 and the boxes are 1 thick.
        for (int k = 0; k < 32; ++k)
        {
            const float x = float(k % 8) * 30.0f, z = float(k / 8) * 30.0f;
            boxes.push_back({Vector3f(x, -1.0f, z), Vector3f(x + 25.0f, 0.0f, z + 25.0f)});
        }
    }
    void FindParticleIntersections(float, const dynamic_array<BatchedRaycasts, 16>& batches, int particleCount,
                                   const BatchedRaycastParameters&, dynamic_array<BatchedRaycastResult>& results,
                                   dynamic_array<BatchedColliderResult>&) const override
    {
        for (const BatchedRaycasts& b : batches)
            for (int lane = 0; lane < 4; ++lane)
            {
                // A batch has four lanes, and a lane whose index is not below the particle count
                // carries no particle and yields no result.
                if (b.index[lane] >= particleCount)
                    continue;
                const Vector3f start(b.startX[lane], b.startY[lane], b.startZ[lane]);
                const Vector3f d = Vector3f(b.endX[lane], b.endY[lane], b.endZ[lane]) - start;
                // Distances are fractions of the segment from start to end. Starting at 1 with a
                // strict comparison below means that a touch exactly at the end is no hit.
                float nearest = 1.0f;
                int hit = -1;
                for (size_t k = 0; k < boxes.size(); ++k)
                {
                    // The part of the segment inside the box, narrowed axis by axis. Starting t1
                    // at the best hit so far discards boxes that lie behind it. A start inside a
                    // box gives a hit at fraction 0.
                    float t0 = 0.0f, t1 = nearest;
                    for (int axis = 0; axis < 3 && t0 <= t1; ++axis)
                    {
                        // Without movement along an axis the large factor decides by sign. A start
                        // between the faces gives limits of opposite sign that restrict nothing,
                        // while one outside, say x = 27 against 0 to 25, gives two huge negative
                        // limits and an empty range.
                        const float inv = d[axis] != 0.0f ? 1.0f / d[axis] : 1e30f;
                        float a = (boxes[k].lo[axis] - start[axis]) * inv, c = (boxes[k].hi[axis] - start[axis]) * inv;
                        if (a > c)
                            std::swap(a, c);
                        t0 = std::max(t0, a), t1 = std::min(t1, c);
                    }
                    if (t0 <= t1 && t0 < nearest)
                        nearest = t0, hit = int(k);
                }
                if (hit >= 0)
                    results.push_back(BatchedRaycastResult{b.index[lane], start, Normalize(d),
                                                           Vector3f(0.0f, 1.0f, 0.0f), start + d * nearest, 100 + hit,
                                                           100 + hit});
            }
    }
    struct Box
    {
        Vector3f lo, hi;
    };
    std::vector<Box> boxes;
};

// Particles falling onto the boxes, their step's path crossing a top face: a dense fountain
// over 40 x 40 m (dense 1), or one particle per metre over 240 x 120 m, each in a cache
// cell of its own (dense 0).
void FillFalling(ParticleSystemParticles& store, bool dense)
{
    for (size_t i = 0; i < kParticles; ++i)
    {
        // The dense layout is 400 by 250 points, one for each particle. The other walks a grid of
        // 240 by 120, 28,800 points, and starts again from its first point for later indexes.
        const float x = dense ? float(i % 400) * 0.1f : float(i % 240);
        const float z = dense ? float(i / 400 % 250) * 0.16f : float(i / 240 % 120);
        // Spheres of radius 0.05 whose step (0.1 m down) began clear of the face and crossed it.
        store.position.x[i] = x, store.position.y[i] = -0.04f, store.position.z[i] = z;
        // 5 m/s over 0.02 s is the 0.1 m step, so each centre came from y = 0.06, where the
        // sphere's lowest point was 0.01 above the face.
        store.velocity.x[i] = 0.5f, store.velocity.y[i] = -5.0f, store.velocity.z[i] = 0.0f;
        store.size.x[i] = 0.1f;
        store.agePercent[i] = 10.0f;
    }
}

// Shared body of the collision benchmarks. The raycast object is installed globally for the
// duration of the run and must outlive this call; the previous interface goes back at the end.
void WorldCollision(benchmark::State& state, int quality, IRaycast& raycast)
{
    IRaycast* previous = GetRaycastInterface();
    SetRaycastInterface(&raycast);
    ParticleSystem* system = Object::Produce<ParticleSystem>();
    // Simulating in world space lets the particle positions be set directly in the coordinates of
    // the boxes.
    system->GetReadOnlyState().moveWithTransform = kSimulationSpaceWorld;
    CollisionModule& collision = system->GetModules().collision;
    collision.SetEnabled(true);
    collision.type = 1;
    collision.quality = quality;
    ParticleSystemParticles& store = system->GetParticles();
    FillStore(store);
    system->AllocateParticleArrays();
    ParticleSystemUpdateData data;
    data.Init(system, &system->GetReadOnlyState(), &system->GetState());
    CollisionModule::Allocate(data);
    for (auto _ : state)
    {
        // Each iteration needs falling particles and a full ray budget again. Otherwise later
        // iterations would work on particles that have already bounced and on whatever budget was
        // left.
        state.PauseTiming();
        FillFalling(store, state.range(0) != 0);
        system->GetState().alignedRayBudget = 4096; // the quality settings' default budget
        state.ResumeTiming();
        collision.Update(data, store, 0, kStep);
        benchmark::DoNotOptimize(store.velocity.y.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParticles));
    // Particles sent back up by a collision in the last step: both scenes must be hit.
    int bounced = 0;
    for (size_t i = 0; i < kParticles; ++i)
        bounced += store.velocity.y[i] > 0.0f ? 1 : 0;
    // Counts the last iteration only. Particles above the gaps between boxes meet no face, so
    // fewer than 100,000 are expected, and a zero would show that the scene was not being hit.
    state.counters["bounced"] = double(bounced);
    // Released while the system still exists, because Init was given pointers to the system and
    // its state.
    data.Release();
    DestroySingleObject(system);
    SetRaycastInterface(previous);
}

void BM_WorldCollisionQuality1(benchmark::State& state)
{
    BoxSceneRaycast scene;
    WorldCollision(state, 1, scene);
}
// Argument 1 runs the dense fountain and 0 the spread layout; WorldCollision reads it through
// state.range(0).
BENCHMARK(BM_WorldCollisionQuality1)->Arg(1)->Arg(0)->UseRealTime();

void BM_WorldCollisionQuality0(benchmark::State& state)
{
    BoxSceneRaycast scene;
    WorldCollision(state, 0, scene);
}
BENCHMARK(BM_WorldCollisionQuality0)->Arg(1)->Arg(0)->UseRealTime();

// The stand-in's 32 boxes as static box colliders of a physics scene of their own.
struct PhysicsBoxScene
{
    PhysicsManager* manager = nullptr;
    Object* previous = nullptr;
    std::vector<GameObject*> boxes;
    PhysXRaycast raycast;

    PhysicsBoxScene()
    {
        // Saved before the replacement so that the destructor can put it back. The new manager is
        // made current before the boxes are created, so that their colliders come into being under
        // it.
        previous = GetManagerPtrFromContext(ManagerContext::kPhysicsManager);
        manager = Object::Produce<PhysicsManager>();
        manager->Reset();
        SetManagerPtrInContext(ManagerContext::kPhysicsManager, manager);
        manager->AwakeFromLoad(kDefaultAwakeFromLoad);
        // The temporary lives for the whole loop, because binding the range to its member extends
        // the life of the complete object.
        for (const BoxSceneRaycast::Box& box : BoxSceneRaycast().boxes)
        {
            GameObject* go = CreateGameObject("Box", "Transform", nullptr);
            go->QueryTransform()->SetPosition((box.lo + box.hi) * 0.5f);
            static_cast<BoxCollider*>(AddComponent(*go, TypeOf<BoxCollider>()))->SetSize(box.hi - box.lo);
            boxes.push_back(go);
        }
        // Passes the new positions on to the physics scene before the first ray is cast.
        manager->SyncTransforms();
    }
    ~PhysicsBoxScene()
    {
        // The boxes go while their own manager is still current. Only then is the previous manager
        // restored and this one destroyed, so the context never points at a destroyed manager.
        for (GameObject* go : boxes)
            DestroyObjectHighLevel(go);
        SetManagerPtrInContext(ManagerContext::kPhysicsManager, previous);
        DestroySingleObject(manager);
    }
};

void BM_WorldCollisionOverPhysicsQuality1(benchmark::State& state)
{
    // Building and tearing down the scene falls outside the timed loop. The scene is destroyed
    // only after WorldCollision has put the previous raycast interface back.
    PhysicsBoxScene scene;
    WorldCollision(state, 1, scene.raycast);
}
BENCHMARK(BM_WorldCollisionOverPhysicsQuality1)->Arg(1)->Arg(0)->UseRealTime();

void BM_WorldCollisionOverPhysicsQuality0(benchmark::State& state)
{
    PhysicsBoxScene scene;
    WorldCollision(state, 0, scene.raycast);
}
BENCHMARK(BM_WorldCollisionOverPhysicsQuality0)->Arg(1)->Arg(0)->UseRealTime();
} // namespace particle_benchmarks

int main(int argc, char** argv)
{
    return RunBenchmarksInEngine(argc, argv);
}
