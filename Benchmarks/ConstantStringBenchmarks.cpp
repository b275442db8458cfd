// ConstantString beside the engine string: assigning a common type or field name
// (a table lookup, no allocation) and copying a name that is not common (one
// atomic increment), against core::string doing the same; and the common-string
// table lookup against a linear scan of the buffer.
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Core/Containers/CommonString.h"
#include "Runtime/Core/Containers/ConstantString.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace constant_string_benchmarks
{
// Every common name, as copies outside the buffer (what a type-tree reader has).
std::vector<std::string> CommonNames()
{
    // The buffer holds zero-terminated strings back to back, so each step skips the text and its
    // terminator: a name of three letters moves the offset on by 4. The loop ends when the offset
    // reaches the buffer size.
    std::vector<std::string> names;
    const char* buffer = GetCommonStringBuffer();
    for (uint32_t offset = 0; offset < kCommonStringBufferSize; offset += strlen(buffer + offset) + 1)
        names.push_back(buffer + offset);
    return names;
}

void BM_AssignCommonName_ConstantString(benchmark::State& state)
{
    std::vector<std::string> names = CommonNames();
    size_t i = 0;
    // Lives outside the loop, so each pass replaces the name assigned by the pass before.
    ConstantString name;
    for (auto _ : state)
    {
        name.assign(names[i].c_str(), kMemString);
        benchmark::DoNotOptimize(name.c_str());
        // Walks the names in turn and wraps to 0 after the last, so the result is an average over
        // the whole table and not the cost of one name. The list must not be empty, or the
        // remainder would divide by zero.
        i = (i + 1) % names.size();
    }
}
BENCHMARK(BM_AssignCommonName_ConstantString);

void BM_AssignCommonName_CoreString(benchmark::State& state)
{
    std::vector<std::string> names = CommonNames();
    size_t i = 0;
    for (auto _ : state)
    {
        // Built and destroyed in each pass, so the timing includes giving up the string as well as
        // filling it.
        core::string name(names[i].c_str(), kMemString);
        benchmark::DoNotOptimize(name.c_str());
        i = (i + 1) % names.size();
    }
}
BENCHMARK(BM_AssignCommonName_CoreString);

const char kUncommonName[] = "m_FishingLineTensionCurveOverride";

void BM_CopyOwnedName_ConstantString(benchmark::State& state)
{
    // The source outlives the loop and keeps its hold on the text, so a copy that ends with its
    // pass is not the last owner. The timing covers both taking and dropping that share.
    ConstantString source(kUncommonName, kMemString);
    for (auto _ : state)
    {
        ConstantString copy(source);
        benchmark::DoNotOptimize(copy.c_str());
    }
}
BENCHMARK(BM_CopyOwnedName_ConstantString);

void BM_CopyOwnedName_CoreString(benchmark::State& state)
{
    core::string source(kUncommonName, kMemString);
    for (auto _ : state)
    {
        core::string copy(source);
        benchmark::DoNotOptimize(copy.c_str());
    }
}
BENCHMARK(BM_CopyOwnedName_CoreString);

void BM_FindCommonString_Table(benchmark::State& state)
{
    std::vector<std::string> names = CommonNames();
    // Fetched once, so the loop times the lookup alone.
    const CommonStringTable* table = GetCommonStringTable();
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(table->FindCommonString(names[i].c_str()));
        i = (i + 1) % names.size();
    }
}
BENCHMARK(BM_FindCommonString_Table);

// Baseline: walk the buffer comparing every entry.
void BM_FindCommonString_LinearScan(benchmark::State& state)
{
    std::vector<std::string> names = CommonNames();
    const char* buffer = GetCommonStringBuffer();
    size_t i = 0;
    for (auto _ : state)
    {
        const char* found = nullptr;
        // Stops at the first match, so the cost depends on where the name sits: one comparison for
        // the first entry, n for the last of n. Over a full round of distinct names that averages
        // (n + 1) / 2.
        for (uint32_t offset = 0; offset < kCommonStringBufferSize && found == nullptr;)
        {
            const char* entry = buffer + offset;
            if (strcmp(entry, names[i].c_str()) == 0)
                found = entry;
            offset += strlen(entry) + 1;
        }
        benchmark::DoNotOptimize(found);
        i = (i + 1) % names.size();
    }
}
BENCHMARK(BM_FindCommonString_LinearScan);
} // namespace constant_string_benchmarks

int main(int argc, char** argv)
{
    // The order matters: the thread ID and the memory manager are set up before the initializers
    // run, and the benchmarks need the string table those initializers build.
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    MemoryManager::StaticInitialize();
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations(); // the common string table
    benchmark::Initialize(&argc, argv);
    // An argument the library does not know ends the program with exit code 1 before a benchmark
    // has run.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
    return 0;
}
