// The job system's parallel for beside a plain std::thread pool written here
// and oneTBB's parallel_for (when the build found it), with as many threads and
// jobs: the cost of an empty parallel for (pure scheduling overhead), and a
// CPU-bound one on all cores next to the same work on one thread.
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Jobs/BlockRangeJob.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Threads/Thread.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#if ORRERY_BENCHMARK_TBB
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#endif

namespace job_system_benchmarks
{
// Workers wait on a condition variable; items are handed out through an
// atomic counter, and the calling thread takes items as well.
class PlainThreadPool
{
public:
    explicit PlainThreadPool(int workers)
    {
        for (int i = 0; i < workers; ++i)
            m_Threads.emplace_back([this] { WorkerLoop(); });
    }

    ~PlainThreadPool()
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Quit = true;
        }
        m_Wake.notify_all();
        for (std::thread& thread : m_Threads)
            thread.join();
    }

    void ParallelFor(JobForEachFunc* func, void* userData, int count, JobFunc* combine)
    {
        {
            // A worker that woke too late for the previous call leaves first:
            // it must not take items of this one with the old function.
            std::unique_lock<std::mutex> lock(m_Mutex);
            m_Done.wait(lock, [this] { return m_Busy == 0; });
            m_Func = func;
            m_UserData = userData;
            m_Count = count;
            // Relaxed: published to the workers by the mutex.
            m_Next.store(0, std::memory_order_relaxed);
            ++m_Generation;
        }
        m_Wake.notify_all();
        RunItems(func, userData, count);
        {
            // Every item taken by a worker has finished.
            std::unique_lock<std::mutex> lock(m_Mutex);
            m_Done.wait(lock, [this] { return m_Busy == 0; });
        }
        if (combine != nullptr)
            combine(userData);
    }

private:
    void WorkerLoop()
    {
        uint64_t seen = 0;
        for (;;)
        {
            JobForEachFunc* func;
            void* userData;
            int count;
            {
                std::unique_lock<std::mutex> lock(m_Mutex);
                m_Wake.wait(lock, [&] { return m_Quit || m_Generation != seen; });
                if (m_Quit)
                    return;
                seen = m_Generation;
                func = m_Func;
                userData = m_UserData;
                count = m_Count;
                ++m_Busy;
            }
            RunItems(func, userData, count);
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (--m_Busy == 0)
                m_Done.notify_one();
        }
    }

    void RunItems(JobForEachFunc* func, void* userData, int count)
    {
        // Relaxed: the index only has to be unique; the mutex orders the results.
        for (int i = m_Next.fetch_add(1, std::memory_order_relaxed); i < count;
             i = m_Next.fetch_add(1, std::memory_order_relaxed))
            func(userData, static_cast<unsigned>(i));
    }

    std::vector<std::thread> m_Threads;
    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    std::condition_variable m_Done;
    uint64_t m_Generation = 0;
    bool m_Quit = false;
    int m_Busy = 0;
    JobForEachFunc* m_Func = nullptr;
    void* m_UserData = nullptr;
    int m_Count = 0;
    std::atomic<int> m_Next{0};
};

PlainThreadPool* g_Pool = nullptr;

// Each pool's threads poll for a while after their last work before they sleep
// (the job system some 40 microseconds, oneTBB's arena for much longer). Measured
// while another pool's threads still poll, a pool shares the cores with them, and
// whichever runs after oneTBB looks several times slower than it is. Every timed
// loop starts once the other pools are asleep.
void LetOtherPoolsSleep()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

void EmptyJob(void*, unsigned) {}
void EmptyCombine(void*) {}

// As many jobs as the job system would use for many small items.
int EmptyJobCount()
{
    return CalculateJobCountWithMinIndicesPerJob(1 << 16, 1);
}

void BM_EmptyParallelFor_JobSystem(benchmark::State& state)
{
    int jobs = EmptyJobCount();
    LetOtherPoolsSleep();
    for (auto _ : state)
    {
        JobFence fence;
        ScheduleJobForEachInternal(fence, EmptyJob, nullptr, jobs, EmptyCombine);
        CompleteFenceInternal(fence);
    }
    state.counters["jobs"] = jobs;
}

void BM_EmptyParallelFor_PlainThreadPool(benchmark::State& state)
{
    int jobs = EmptyJobCount();
    LetOtherPoolsSleep();
    for (auto _ : state)
        g_Pool->ParallelFor(EmptyJob, nullptr, jobs, EmptyCombine);
    state.counters["jobs"] = jobs;
}

const size_t kItems = 1 << 20;

struct CpuWork
{
    std::vector<float> values;
    BlockRange ranges[kMaxBlockRangeJobs];
    double partial[kMaxBlockRangeJobs];
    size_t rangeCount;
    double total;
};

double WorkOnItem(float value)
{
    double x = value;
    for (int i = 0; i < 24; ++i)
        x = std::sqrt(x * x + 1.0) * 0.999;
    return x;
}

void CpuRangeJob(void* userData, unsigned job)
{
    CpuWork* work = static_cast<CpuWork*>(userData);
    const BlockRange& range = work->ranges[job];
    double sum = 0;
    for (size_t i = range.startIndex; i < range.startIndex + range.rangeSize; ++i)
        sum += WorkOnItem(work->values[i]);
    work->partial[job] = sum;
}

void CpuCombine(void* userData)
{
    CpuWork* work = static_cast<CpuWork*>(userData);
    work->total = 0;
    for (size_t i = 0; i < work->rangeCount; ++i)
        work->total += work->partial[i];
}

void PrepareCpuWork(CpuWork& work)
{
    work.values.resize(kItems);
    for (size_t i = 0; i < kItems; ++i)
        work.values[i] = static_cast<float>(i % 1000) * 0.01f;
    work.rangeCount = ConfigureBlockRangesWithMinIndicesPerJob(work.ranges, kItems, 1024);
}

void BM_CpuBoundParallelFor_SingleThread(benchmark::State& state)
{
    CpuWork work;
    PrepareCpuWork(work);
    LetOtherPoolsSleep();
    for (auto _ : state)
    {
        for (size_t job = 0; job < work.rangeCount; ++job)
            CpuRangeJob(&work, static_cast<unsigned>(job));
        CpuCombine(&work);
        benchmark::DoNotOptimize(work.total);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kItems));
}

void BM_CpuBoundParallelFor_JobSystem(benchmark::State& state)
{
    CpuWork work;
    PrepareCpuWork(work);
    LetOtherPoolsSleep();
    for (auto _ : state)
    {
        JobFence fence;
        ScheduleJobForEachInternal(fence, CpuRangeJob, &work, static_cast<int>(work.rangeCount), CpuCombine);
        CompleteFenceInternal(fence);
        benchmark::DoNotOptimize(work.total);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kItems));
    state.counters["jobs"] = static_cast<double>(work.rangeCount);
}

void BM_CpuBoundParallelFor_PlainThreadPool(benchmark::State& state)
{
    CpuWork work;
    PrepareCpuWork(work);
    LetOtherPoolsSleep();
    for (auto _ : state)
    {
        g_Pool->ParallelFor(CpuRangeJob, &work, static_cast<int>(work.rangeCount), CpuCombine);
        benchmark::DoNotOptimize(work.total);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kItems));
    state.counters["jobs"] = static_cast<double>(work.rangeCount);
}

#if ORRERY_BENCHMARK_TBB
// As many threads as the job system: its workers and the calling thread.
tbb::task_arena* g_Arena = nullptr;

// One TBB task per job, as the other two run them.
void TbbParallelFor(JobForEachFunc* func, void* userData, int count, JobFunc* combine)
{
    g_Arena->execute(
        [&]
        {
            tbb::parallel_for(
                tbb::blocked_range<int>(0, count, 1),
                [&](const tbb::blocked_range<int>& range)
                {
                    for (int i = range.begin(); i < range.end(); ++i)
                        func(userData, static_cast<unsigned>(i));
                },
                tbb::simple_partitioner());
        });
    if (combine != nullptr)
        combine(userData);
}

void BM_EmptyParallelFor_Tbb(benchmark::State& state)
{
    int jobs = EmptyJobCount();
    LetOtherPoolsSleep();
    for (auto _ : state)
        TbbParallelFor(EmptyJob, nullptr, jobs, EmptyCombine);
    state.counters["jobs"] = jobs;
}

void BM_CpuBoundParallelFor_Tbb(benchmark::State& state)
{
    CpuWork work;
    PrepareCpuWork(work);
    LetOtherPoolsSleep();
    for (auto _ : state)
    {
        TbbParallelFor(CpuRangeJob, &work, static_cast<int>(work.rangeCount), CpuCombine);
        benchmark::DoNotOptimize(work.total);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kItems));
    state.counters["jobs"] = static_cast<double>(work.rangeCount);
}

BENCHMARK(BM_EmptyParallelFor_Tbb)->UseRealTime();
BENCHMARK(BM_CpuBoundParallelFor_Tbb)->UseRealTime()->Unit(benchmark::kMillisecond);
#endif

BENCHMARK(BM_EmptyParallelFor_PlainThreadPool)->UseRealTime();
BENCHMARK(BM_EmptyParallelFor_JobSystem)->UseRealTime();
BENCHMARK(BM_CpuBoundParallelFor_SingleThread)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CpuBoundParallelFor_PlainThreadPool)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CpuBoundParallelFor_JobSystem)->UseRealTime()->Unit(benchmark::kMillisecond);
} // namespace job_system_benchmarks

int main(int argc, char** argv)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    MemoryManager::StaticInitialize();
    JobSystem::CreateJobSystem();
    // The same number of threads as the job system's workers.
    job_system_benchmarks::g_Pool = new job_system_benchmarks::PlainThreadPool(JobSystem::GetJobQueueThreadCount());
#if ORRERY_BENCHMARK_TBB
    job_system_benchmarks::g_Arena = new tbb::task_arena(JobSystem::GetJobQueueThreadCount() + 1);
#endif

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    delete job_system_benchmarks::g_Pool;
#if ORRERY_BENCHMARK_TBB
    delete job_system_benchmarks::g_Arena;
#endif
    JobSystem::ShutdownJobThreads();
    JobSystem::DestroyJobSystem();
    MemoryManager::StaticDestroy();
    return 0;
}
