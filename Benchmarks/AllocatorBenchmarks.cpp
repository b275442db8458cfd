// The engine's default and temporary allocators beside glibc malloc/free and
// mimalloc, with one and eight threads. Each iteration allocates a batch of
// mixed sizes and frees it in reverse order (the pattern temporary memory
// follows). LoopWithoutAllocator runs the same loop with no allocator: the
// part of every figure that is the benchmark's own.
//
// mimalloc is opened at run time with local symbol binding: linked normally it
// would replace malloc for the whole process, the engine and glibc baseline
// included. Without the library its benchmark reports an error and is skipped.
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/Argv.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <dlfcn.h>

namespace allocator_benchmarks
{
const int kBatch = 64;

inline size_t SizeFor(int i)
{
    return 16 + static_cast<size_t>((i * 37) % 1008);
}

// Benchmark threads are not engine threads: give each its own stack allocator
// for "TempAlloc", released when the thread ends.
struct ThreadTempAllocator
{
    ThreadTempAllocator()
    {
        BaseAllocator* temp = GetMemoryManager().GetAllocator(kMemTempAlloc);
        if (temp && !temp->IsAssigned())
        {
            MemoryManager::ThreadInitialize(256 * 1024);
            m_Owned = true;
        }
    }
    ~ThreadTempAllocator()
    {
        if (m_Owned)
            MemoryManager::ThreadCleanup();
    }
    bool m_Owned = false;
};

void EnsureThreadTempAllocator()
{
    if (!CurrentThreadIsMainThread())
    {
        static thread_local ThreadTempAllocator perThread;
        (void)perThread;
    }
}

void SystemMallocFree(benchmark::State& state)
{
    void* blocks[kBatch];
    for (auto _ : state)
    {
        for (int i = 0; i < kBatch; ++i)
            blocks[i] = malloc(SizeFor(i));
        benchmark::DoNotOptimize(blocks);
        for (int i = kBatch - 1; i >= 0; --i)
            free(blocks[i]);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

// The loop alone: the same sizes, stores and loads with no allocator behind
// them (each "block" is an address in one buffer), so that an allocator's own
// cost per pair is its time minus this one.
void LoopWithoutAllocator(benchmark::State& state)
{
    static char buffer[2048];
    void* blocks[kBatch];
    for (auto _ : state)
    {
        for (int i = 0; i < kBatch; ++i)
            blocks[i] = buffer + SizeFor(i);
        benchmark::DoNotOptimize(blocks);
        for (int i = kBatch - 1; i >= 0; --i)
            benchmark::DoNotOptimize(blocks[i]);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

struct Mimalloc
{
    void* (*malloc)(size_t) = nullptr;
    void (*free)(void*) = nullptr;
};

const Mimalloc& GetMimalloc()
{
    static const Mimalloc functions = []
    {
        Mimalloc m;
        void* library = dlopen("libmimalloc.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            library = dlopen("libmimalloc.so", RTLD_NOW | RTLD_LOCAL);
        if (library)
        {
            m.malloc = reinterpret_cast<void* (*)(size_t)>(dlsym(library, "mi_malloc"));
            m.free = reinterpret_cast<void (*)(void*)>(dlsym(library, "mi_free"));
        }
        return m;
    }();
    return functions;
}

void MimallocMallocFree(benchmark::State& state)
{
    const Mimalloc& mi = GetMimalloc();
    if (!mi.malloc || !mi.free)
    {
        state.SkipWithError("libmimalloc.so.2 not found (BuildScripts/install-deps.sh installs it)");
        return;
    }
    void* blocks[kBatch];
    for (auto _ : state)
    {
        for (int i = 0; i < kBatch; ++i)
            blocks[i] = mi.malloc(SizeFor(i));
        benchmark::DoNotOptimize(blocks);
        for (int i = kBatch - 1; i >= 0; --i)
            mi.free(blocks[i]);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void LabelledAllocFree(benchmark::State& state, MemLabelId label)
{
    EnsureThreadTempAllocator();
    void* blocks[kBatch];
    for (auto _ : state)
    {
        for (int i = 0; i < kBatch; ++i)
            blocks[i] = malloc_internal(SizeFor(i), 16, label, kAllocateOptionNone, __FILE__, __LINE__);
        benchmark::DoNotOptimize(blocks);
        for (int i = kBatch - 1; i >= 0; --i)
            free_alloc_internal(blocks[i], label);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void DefaultAllocator(benchmark::State& state)
{
    LabelledAllocFree(state, kMemDefault);
}

void TempAllocator(benchmark::State& state)
{
    LabelledAllocFree(state, kMemTempAlloc);
}

BENCHMARK(SystemMallocFree)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(LoopWithoutAllocator)->Threads(1)->UseRealTime();
BENCHMARK(MimallocMallocFree)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(DefaultAllocator)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(TempAllocator)->Threads(1)->Threads(8)->UseRealTime();
} // namespace allocator_benchmarks

int main(int argc, char** argv)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    SetupArgv(argc, argv);
    MemoryManager::StaticInitialize();
    // Opened before the timed threads start.
    allocator_benchmarks::GetMimalloc();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    MemoryManager::StaticDestroy();
    return 0;
}
