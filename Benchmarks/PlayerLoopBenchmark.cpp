// One empty player-loop frame (core steps only, every module slot null, one
// fixed step per frame against a fake clock) beside a plain loop that makes the
// same number of indirect calls to an empty function. The frame must not
// allocate once it runs steadily: the benchmark fails when the live allocation
// count of the engine's allocators changed over the measured frames (the
// program exits with 1), and reports the change per frame as a counter.
#include "PlatformDependent/iPhonePlayer/System/Time.h"
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/RuntimeInitialize.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/PreloadManager/PreloadManager.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

namespace player_loop_benchmark
{
// Exactly one fixed timestep of real time per frame.
double s_FakeNow = 0.0;
double ReadFakeClock()
{
    return s_FakeNow;
}

void AdvanceClock()
{
    s_FakeNow += 0.02;
}

// The indirect calls one frame makes: every filled slot, the fixed phase once
// per fixed step (one here).
int CountFilledSlots()
{
    int count = 0;
#define PLAYER_LOOP_BENCHMARK_COUNT(Phase, Step) count += gPlayerLoopCallbacks.Phase.Step != nullptr ? 1 : 0;
    ORRERY_PLAYER_LOOP_ALL_STEPS(PLAYER_LOOP_BENCHMARK_COUNT)
#undef PLAYER_LOOP_BENCHMARK_COUNT
    return count;
}

// Live allocations over every allocator of the memory manager.
int64_t LiveAllocationCount()
{
    MemoryManager& memory = GetMemoryManager();
    int64_t total = 0;
    for (int i = 0; i < memory.GetAllocatorCount(); ++i)
        if (BaseAllocator* allocator = memory.GetAllocatorAt(i))
            total += allocator->GetNumberOfAllocations();
    if (BaseAllocator* fallback = memory.GetFallbackAllocator())
        total += fallback->GetNumberOfAllocations();
    return total;
}

// Threads the engine starts at initialisation make their per-thread set-up
// allocations whenever the scheduler first runs them; one landing inside a
// measured run would read as a frame that allocates. Wait until the count has
// held still for 50 ms (at most 2 s).
void WaitForEngineThreadsToSettle()
{
    int64_t last = LiveAllocationCount();
    int stillFor = 0;
    for (int i = 0; i < 400 && stillFor < 10; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const int64_t now = LiveAllocationCount();
        stillFor = now == last ? stillFor + 1 : 0;
        last = now;
    }
}

// Set when a steady frame allocated. Not reported through SkipWithError: the
// installed benchmark library reads an unset statistics pointer for a skipped
// run once repetitions are asked for.
bool s_SteadyFrameAllocated = false;

void EmptyFrame(benchmark::State& state)
{
    // Warm-up: the start-up frames and the first use of lazily made managers.
    for (int i = 0; i < 8; ++i)
    {
        AdvanceClock();
        PlayerLoop(false);
    }
    const int64_t before = LiveAllocationCount();
    for (auto _ : state)
    {
        AdvanceClock();
        PlayerLoop(false);
    }
    const int64_t change = LiveAllocationCount() - before;
    state.counters["live_allocations_per_frame"] =
        benchmark::Counter(double(change) / double(state.iterations() > 0 ? state.iterations() : 1));
    state.counters["indirect_calls_per_frame"] = CountFilledSlots();
    if (change != 0 && !s_SteadyFrameAllocated)
    {
        s_SteadyFrameAllocated = true;
        std::fprintf(stderr, "EmptyFrame: a steady-state frame changed the live allocation count (%lld)\n",
                     static_cast<long long>(change));
    }
}

__attribute__((noinline)) void EmptyStep()
{
    benchmark::ClobberMemory();
}

void PlainIndirectCallsBaseline(benchmark::State& state)
{
    std::vector<void (*)()> calls(size_t(CountFilledSlots()), &EmptyStep);
    for (auto _ : state)
    {
        for (void (*call)() : calls)
        {
            benchmark::DoNotOptimize(call);
            if (call != nullptr)
                call();
        }
    }
    state.counters["indirect_calls_per_frame"] = double(calls.size());
}

BENCHMARK(EmptyFrame);
BENCHMARK(PlainIndirectCallsBaseline);
} // namespace player_loop_benchmark

int main(int argc, char** argv)
{
    RuntimeInitialize();
    InitializeEngineNoGraphics();
    InitializeEngineGraphics();
    InitPlayerLoopCallbacks();
    SetNeedToPerformRendering(true);

    SetTimeSinceStartupSource(player_loop_benchmark::ReadFakeClock);
    TimeManager* time = Object::Produce<TimeManager>();
    SetManagerPtrInContext(ManagerContext::kTimeManager, time);
    time->ResetTime(true);
    player_loop_benchmark::WaitForEngineThreadsToSettle();

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    DestroySingleObject(time);
    SetTimeSinceStartupSource(nullptr);
    ReleasePreloadManager();
    CleanupEngine();
    RuntimeCleanup();
    return player_loop_benchmark::s_SteadyFrameAllocated ? 1 : 0;
}
