#pragma once
// The main() bodies of benchmark programs: the engine started without graphics around the
// run, or only the memory manager and the job system.
//
//   int main(int argc, char** argv) { return RunBenchmarksInEngine(argc, argv); }
#include <benchmark/benchmark.h>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace benchmark_main_detail
{
inline int RunInEngine(int argc, char** argv, bool jobWorkers, void (*beforeCleanup)())
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    MemoryManager::StaticInitialize();
    if (jobWorkers)
        JobSystem::CreateJobSystem();
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    InitializeEngineNoGraphics();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (beforeCleanup != nullptr)
        beforeCleanup();
    CleanupEngine();
    RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
    if (jobWorkers)
    {
        JobSystem::ShutdownJobThreads();
        JobSystem::DestroyJobSystem();
    }
    MemoryManager::StaticDestroy();
    return 0;
}
} // namespace benchmark_main_detail

// beforeCleanup, when given, runs after the benchmarks and before the engine is cleaned up.
inline int RunBenchmarksInEngine(int argc, char** argv, void (*beforeCleanup)() = nullptr)
{
    return benchmark_main_detail::RunInEngine(argc, argv, false, beforeCleanup);
}

// The same with the job system's workers: without them scheduled jobs run inline
// on the main thread.
inline int RunBenchmarksInEngineWithJobWorkers(int argc, char** argv, void (*beforeCleanup)() = nullptr)
{
    return benchmark_main_detail::RunInEngine(argc, argv, true, beforeCleanup);
}

inline int RunBenchmarksWithJobs(int argc, char** argv)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    MemoryManager::StaticInitialize();
    JobSystem::CreateJobSystem();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    JobSystem::ShutdownJobThreads();
    JobSystem::DestroyJobSystem();
    MemoryManager::StaticDestroy();
    return 0;
}
