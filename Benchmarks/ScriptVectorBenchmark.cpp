// Vector3 arithmetic as scripts do it, through the engine's script-side value
// type (op_Addition, op_Multiply, Normalize, the tolerant ==), beside the same
// arithmetic on a plain C++ struct, in the same run; and, for scale, one
// Vector3 addition called through corvid_runtime_invoke as native code would.
// Both sides build with the scripts' float flags (no contraction).
#include "Scripts/Engine/Math/EngineValueTypes.h"
#include "Scripts/Engine/Math/Vectors.h"
#include "corvid/corvid.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace script_vector_benchmark
{
// Runs one small particle simulation twice, on this plain struct and on the script-side Vector3,
// and separately times a single addition invoked through the managed runtime. The two simulations
// share their constants, starting values and order of operations, so a change to one has to be
// made in the other as well. They call Vector3's functions directly, while the invoked addition
// needs the method handle that main looks up after starting the runtime. For that reason main
// registers the assemblies, starts the runtime and finds the method before any benchmark runs.
struct PlainVector3
{
    float x, y, z;
};
inline PlainVector3 Add(PlainVector3 a, PlainVector3 b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline PlainVector3 Sub(PlainVector3 a, PlainVector3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline PlainVector3 Mul(PlainVector3 a, float s)
{
    return {a.x * s, a.y * s, a.z * s};
}
// Divides by the length, so (3, 0, 4) with length 5 becomes (0.6, 0, 0.8). A vector no longer than
// 1e-5 gives zero instead, which avoids dividing by zero when a particle sits on the centre.
inline PlainVector3 Normalize(PlainVector3 v)
{
    const float m = std::sqrt((v.x * v.x + v.y * v.y) + v.z * v.z);
    return m > 1e-5f ? PlainVector3{v.x / m, v.y / m, v.z / m} : PlainVector3{0, 0, 0};
}
// Compares the squared distance with a squared tolerance of roughly 1e-5, which saves a square
// root. A gap of 1e-6 on one axis gives 1e-12 and counts as near; a gap of 1e-4 gives 1e-8 and
// does not.
inline bool Near(PlainVector3 a, PlainVector3 b)
{
    const PlainVector3 d = Sub(a, b);
    return (d.x * d.x + d.y * d.y) + d.z * d.z < 9.99999944e-11f;
}

constexpr int kCount = 1024;
// Applied twice per step: once to turn the pull into a change of velocity, once to turn the
// velocity into movement.
constexpr float kDelta = 0.016f;

// One frame of a small swarm: move, pull towards the centre, settle.
void PlainCpp(benchmark::State& state)
{
    std::vector<PlainVector3> position(kCount), velocity(kCount);
    for (int i = 0; i < kCount; ++i)
    {
        // Spreads the particles over a small grid without random numbers, so that runs are
        // repeatable. Particle 20, for instance, starts at (3, 0, 9).
        position[i] = {float(i % 17), float(i % 5), float(i % 11)};
        velocity[i] = {1.0f, -0.5f, 0.25f};
    }
    const PlainVector3 centre{8, 2, 5};
    for (auto _ : state)
    {
        // Only the counter is reset. Positions and velocities carry over, so an iteration is the
        // next frame of the same simulation and not a replay of the first.
        int settled = 0;
        for (int i = 0; i < kCount; ++i)
        {
            const PlainVector3 towards = Normalize(Sub(centre, position[i]));
            // Velocity is updated first and the new value then moves the particle. Particle 0
            // starts at the origin with a pull of about (0.83, 0.21, 0.52), so its x velocity goes
            // from 1 to about 1.0133 and its x to about 0.0162.
            velocity[i] = Add(velocity[i], Mul(towards, kDelta));
            position[i] = Add(position[i], Mul(velocity[i], kDelta));
            // The bool adds 0 or 1. Counting gives the comparison a used result, so it cannot be
            // optimised away.
            settled += Near(position[i], centre);
        }
        benchmark::DoNotOptimize(settled);
        benchmark::DoNotOptimize(position.data());
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void ScriptVector3(benchmark::State& state)
{
    using OrreryEngine::Vector3;
    std::vector<Vector3> position(kCount), velocity(kCount);
    for (int i = 0; i < kCount; ++i)
    {
        position[i] = Vector3(float(i % 17), float(i % 5), float(i % 11));
        velocity[i] = Vector3(1.0f, -0.5f, 0.25f);
    }
    const Vector3 centre(8, 2, 5);
    for (auto _ : state)
    {
        int settled = 0;
        for (int i = 0; i < kCount; ++i)
        {
            // Same expressions in the same order as the plain version; only the types and the
            // calls differ.
            const Vector3 towards = Vector3::Normalize(Vector3::op_Subtraction(centre, position[i]));
            velocity[i] = Vector3::op_Addition(velocity[i], Vector3::op_Multiply(towards, kDelta));
            position[i] = Vector3::op_Addition(position[i], Vector3::op_Multiply(velocity[i], kDelta));
            settled += Vector3::op_Equality(position[i], centre);
        }
        benchmark::DoNotOptimize(settled);
        benchmark::DoNotOptimize(position.data());
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

CorvidMethod* g_Addition = nullptr;

// One op_Addition through the runtime's invoke: argument unpacking and a boxed result.
void RuntimeInvokeAddition(benchmark::State& state)
{
    OrreryEngine::Vector3 a(1, 2, 3), b(4, 5, 6);
    // The invoke takes its arguments as an array of addresses, here those of two local vectors
    // that outlive the loop. Their sum is (5, 7, 9).
    void* args[] = {&a, &b};
    for (auto _ : state)
    {
        CorvidObject* sum = corvid_runtime_invoke(g_Addition, nullptr, args, nullptr);
        benchmark::DoNotOptimize(sum);
    }
}

BENCHMARK(PlainCpp);
BENCHMARK(ScriptVector3);
BENCHMARK(RuntimeInvokeAddition);

// Leaves OrreryEngine.dll registered but without types; the value types come from the core module
// alone.
void PopulateEmpty(corvid::Image*) {}
void PopulateCore(corvid::Image* image)
{
    OrreryEngine::RegisterEngineValueTypes(image);
}
} // namespace script_vector_benchmark

int main(int argc, char** argv)
{
    using namespace script_vector_benchmark;
    // Both assemblies are added before the runtime starts, and the core one is afterwards opened
    // under the same name.
    corvid::AddAssembly("OrreryEngine.dll", PopulateEmpty);
    corvid::AddAssembly("OrreryEngine.CoreModule.dll", PopulateCore);
    CorvidDomain* domain = corvid_init("CORVID Root Domain");
    if (!domain)
    {
        std::fprintf(stderr, "The managed runtime did not start\n");
        return 1;
    }
    CorvidImage* image = corvid_assembly_get_image(corvid_domain_assembly_open(domain, "OrreryEngine.CoreModule.dll"));
    // The 2 is the number of parameters, matching the two operands of the addition.
    g_Addition = corvid_class_get_method_from_name(corvid_class_from_name(image, "OrreryEngine", "Vector3"),
                                                   "op_Addition", 2);
    if (!g_Addition)
    {
        std::fprintf(stderr, "Vector3 is not registered\n");
        return 1;
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    corvid_shutdown();
    return 0;
}
