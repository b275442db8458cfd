// Calling an instance method through corvid_runtime_invoke (argument unpacking,
// receiver check, exception frame, boxed result) beside a direct C++ virtual
// call of the same method, in the same run.
#include "corvid/ClassBuilder.h"
#include "corvid/corvid.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace managed_invoke_benchmark
{
class Accumulator : public corvid::Object
{
public:
    int32_t total = 0;

    virtual int32_t Add(int32_t value)
    {
        total += value;
        return total;
    }

    virtual void Bump(int32_t value) { total += value; }
};

void PopulateEmpty(corvid::Image*) {}

void PopulateGame(corvid::Image* image)
{
    CORVID_CLASS(image, Accumulator, "Bench", "Accumulator")
        .Field("total", &Accumulator::total)
        .Method<&Accumulator::Add>("Add", corvid::kMethodVirtual)
        .Method<&Accumulator::Bump>("Bump", corvid::kMethodVirtual)
        .Register();
}

CorvidObject* g_Target = nullptr;
CorvidMethod* g_Add = nullptr;
CorvidMethod* g_Bump = nullptr;

void RuntimeInvoke(benchmark::State& state)
{
    int32_t value = 1;
    void* args[] = {&value};
    for (auto _ : state)
    {
        CorvidException* exception = nullptr;
        CorvidObject* result = corvid_runtime_invoke(g_Add, g_Target, args, &exception);
        benchmark::DoNotOptimize(result);
    }
}

// The same call without a result: no box is allocated, so this is the invoke's own cost.
void RuntimeInvokeWithoutResult(benchmark::State& state)
{
    int32_t value = 1;
    void* args[] = {&value};
    for (auto _ : state)
    {
        CorvidException* exception = nullptr;
        CorvidObject* result = corvid_runtime_invoke(g_Bump, g_Target, args, &exception);
        benchmark::DoNotOptimize(result);
    }
}

// The box alone: what a call with an int result allocates.
void BoxAnInt(benchmark::State& state)
{
    CorvidClass* int32Class = const_cast<CorvidClass*>(corvid::ClassOf<int32_t>::Get());
    int32_t value = 1;
    for (auto _ : state)
        benchmark::DoNotOptimize(corvid_value_box(int32Class, &value));
}

// Baseline: the virtual call itself, through a pointer the compiler cannot see through.
void DirectVirtualCall(benchmark::State& state)
{
    Accumulator* target = static_cast<Accumulator*>(g_Target);
    benchmark::DoNotOptimize(target);
    for (auto _ : state)
    {
        int32_t result = target->Add(1);
        benchmark::DoNotOptimize(result);
    }
}

BENCHMARK(DirectVirtualCall);
BENCHMARK(RuntimeInvoke);
BENCHMARK(RuntimeInvokeWithoutResult);
BENCHMARK(BoxAnInt);
} // namespace managed_invoke_benchmark

int main(int argc, char** argv)
{
    using namespace managed_invoke_benchmark;
    corvid::AddAssembly("OrreryEngine.dll", PopulateEmpty);
    corvid::AddAssembly("OrreryEngine.CoreModule.dll", PopulateEmpty);
    corvid::AddAssembly("Assembly-CSharp.dll", PopulateGame);
    CorvidDomain* domain = corvid_init("CORVID Root Domain");
    if (!domain)
    {
        std::fprintf(stderr, "The managed runtime did not start\n");
        return 1;
    }
    CorvidImage* image = corvid_assembly_get_image(corvid_domain_assembly_open(domain, "Assembly-CSharp.dll"));
    CorvidClass* klass = corvid_class_from_name(image, "Bench", "Accumulator");
    g_Add = corvid_class_get_method_from_name(klass, "Add", 1);
    g_Bump = corvid_class_get_method_from_name(klass, "Bump", 1);
    g_Target = corvid_object_new(klass);
    const uint32_t handle = corvid_gchandle_new(g_Target, 1);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    corvid_gchandle_free(handle);
    corvid_shutdown();
    return 0;
}
