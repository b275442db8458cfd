// Float to half conversion: the engine's table converter beside the processor's
// F16C instructions (scalar _cvtss_sh and four-wide _mm_cvtps_ph), over the same
// block of floats. The F16C forms run only where the CPU has them; they round
// ties to even where the table rounds them away from zero, which does not change
// what is measured.
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Math/Half.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

#include <benchmark/benchmark.h>
#include <cpuid.h>
#include <immintrin.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace half_float_benchmarks
{
// Magnitudes from denormal to beyond the half range, both signs, as vertex and
// pixel data would bring them.
std::vector<float> MakeFloats(size_t count)
{
    std::vector<float> values(count);
    uint64_t state = 0x9E3779B97F4A7C15ull;
    for (size_t i = 0; i < count; ++i)
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        const float unit = static_cast<float>(state >> 40) / static_cast<float>(1ull << 24);
        const int exponent = static_cast<int>((state >> 20) % 48) - 30;
        values[i] = std::ldexp((state & 1) != 0 ? -unit : unit, exponent);
    }
    return values;
}

__attribute__((target("f16c"))) void ConvertScalarF16C(const float* source, uint16_t* destination, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        destination[i] = _cvtss_sh(source[i], _MM_FROUND_TO_NEAREST_INT);
}

__attribute__((target("f16c"))) void ConvertVectorF16C(const float* source, uint16_t* destination, size_t count)
{
    size_t i = 0;
    for (; i + 4 <= count; i += 4)
    {
        const __m128i halves = _mm_cvtps_ph(_mm_loadu_ps(source + i), _MM_FROUND_TO_NEAREST_INT);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(destination + i), halves);
    }
    for (; i < count; ++i)
        destination[i] = _cvtss_sh(source[i], _MM_FROUND_TO_NEAREST_INT);
}

bool HasF16C()
{
#if defined(__clang__)
    // clang 14 does not know the "f16c" feature name: cpuid leaf 1 (F16C and
    // OSXSAVE bits), then xgetbv for the operating system's AVX state.
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx) || (ecx & bit_F16C) == 0 || (ecx & bit_OSXSAVE) == 0)
        return false;
    unsigned low, high;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (low & 6u) == 6u;
#else
    __builtin_cpu_init();
    return __builtin_cpu_supports("f16c");
#endif
}

void BM_HalfTable(benchmark::State& state)
{
    const std::vector<float> source = MakeFloats(static_cast<size_t>(state.range(0)));
    std::vector<uint16_t> destination(source.size());
    for (auto _ : state)
    {
        FloatToHalfConverter::Convert(source.data(), destination.data(), source.size());
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

template <void (*Convert)(const float*, uint16_t*, size_t)> void BM_HalfF16C(benchmark::State& state)
{
    if (!HasF16C())
    {
        state.SkipWithError("the CPU has no F16C");
        return;
    }
    const std::vector<float> source = MakeFloats(static_cast<size_t>(state.range(0)));
    std::vector<uint16_t> destination(source.size());
    for (auto _ : state)
    {
        Convert(source.data(), destination.data(), source.size());
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_HalfTable)->Arg(64)->Arg(4096)->Arg(65536);
BENCHMARK(BM_HalfF16C<ConvertScalarF16C>)->Name("BM_HalfF16CScalar")->Arg(64)->Arg(4096)->Arg(65536);
BENCHMARK(BM_HalfF16C<ConvertVectorF16C>)->Name("BM_HalfF16CVector")->Arg(64)->Arg(4096)->Arg(65536);
} // namespace half_float_benchmarks

int main(int argc, char** argv)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    MemoryManager::StaticInitialize();
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations(); // the conversion table
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
    return 0;
}
