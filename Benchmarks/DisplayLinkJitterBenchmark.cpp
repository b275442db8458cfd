// Display-link tick jitter on the real clock: how far each tick's start lies
// from its grid point (timestamp), beside a baseline that sleeps to the same
// absolute deadlines with clock_nanosleep and measures the same lateness. The
// counters are the mean and the largest deviation in microseconds, and the
// ticks skipped because the run loop woke too late.
#include "Platform/Foundation/FoundationClock.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/QuartzCore/CADisplayLink.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>

namespace display_link_jitter_benchmark
{
constexpr int kTicksPerIteration = 60;
constexpr int kRefreshRate = 240; // a short period keeps each iteration at a quarter second

struct Deviation
{
    double sum = 0.0;
    double max = 0.0;
    long count = 0;
    void Add(double seconds)
    {
        const double us = std::fabs(seconds) * 1e6;
        sum += us;
        max = std::max(max, us);
        ++count;
    }
    void Report(benchmark::State& state) const
    {
        state.counters["mean_dev_us"] = count > 0 ? sum / static_cast<double>(count) : 0.0;
        state.counters["max_dev_us"] = max;
    }
};

void BM_DisplayLinkTickDeviation(benchmark::State& state)
{
    CASetScreenMaximumFramesPerSecond(kRefreshRate);
    foundation::Clock& clock = foundation::GetRealClock();
    Deviation deviation;
    uint64_t skipped = 0;
    for (auto _ : state)
    {
        NSRunLoop loop(&clock);
        int ticks = 0;
        std::shared_ptr<CADisplayLink> link = CADisplayLink::displayLinkWithTarget(
            [&](CADisplayLink& l)
            {
                deviation.Add(clock.Now() - l.timestamp());
                if (++ticks == kTicksPerIteration)
                    loop.stop();
            });
        link->addToRunLoop(&loop, NSRunLoopCommonModes);
        loop.run();
        skipped += link->skippedTicks();
        link->invalidate();
    }
    deviation.Report(state);
    state.counters["skipped_ticks"] = static_cast<double>(skipped);
    CASetScreenMaximumFramesPerSecond(0);
}

void BM_AbsoluteSleepDeviationBaseline(benchmark::State& state)
{
    foundation::Clock& clock = foundation::GetRealClock();
    const double period = 1.0 / kRefreshRate;
    Deviation deviation;
    for (auto _ : state)
    {
        const double origin = clock.Now();
        for (int k = 1; k <= kTicksPerIteration; ++k)
        {
            const double due = origin + k * period;
            timespec deadline;
            deadline.tv_sec = static_cast<time_t>(due);
            deadline.tv_nsec = static_cast<long>((due - static_cast<double>(deadline.tv_sec)) * 1e9);
            while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) != 0)
            {
            }
            deviation.Add(clock.Now() - due);
        }
    }
    deviation.Report(state);
}

BENCHMARK(BM_DisplayLinkTickDeviation)->Iterations(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AbsoluteSleepDeviationBaseline)->Iterations(4)->Unit(benchmark::kMillisecond);
} // namespace display_link_jitter_benchmark

int main(int argc, char** argv)
{
    // The run loop logs through the engine's logging, which wants the memory manager.
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    MemoryManager::StaticInitialize();
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
    return 0;
}
