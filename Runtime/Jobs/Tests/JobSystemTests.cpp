#include "PlatformDependent/iPhonePlayer/System/SystemInfo.h"
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Jobs/AtomicSafetyNodePool.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobBatchDispatcher.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <pthread.h>
#include <random>
#include <sched.h>
#include <string>
#include <time.h>
#include <thread>
#include <vector>

namespace jobsystem_tests
{
// Creates the engine's job system with a chosen worker count (through the
// processor count) and always takes it down again.
class JobSystemFixture : public testing::Test
{
protected:
    void CreateWithWorkers(int workers)
    {
        systeminfo::SetProcessorCountOverride(workers + 1);
        JobSystem::CreateJobSystem();
        systeminfo::SetProcessorCountOverride(0);
        ASSERT_EQ(workers, JobSystem::GetJobQueueThreadCount());
    }
    void TearDown() override
    {
        JobSystem::DestroyJobSystem();
        systeminfo::SetProcessorCountOverride(0);
        SetLogEntryHandler(nullptr);
    }
};

void WaitUntil(const std::atomic<bool>& flag)
{
    // Acquire: the waiting thread reads what the job wrote before raising the flag.
    while (!flag.load(std::memory_order_acquire))
        sched_yield();
}

// Holds a worker until released, so that work queued meanwhile stays unstarted.
struct Blocker
{
    std::atomic<bool> started{false};
    std::atomic<bool> released{false};
};

void BlockWorker(void* userData)
{
    Blocker* blocker = static_cast<Blocker*>(userData);
    blocker->started.store(true, std::memory_order_release); // release: seen by WaitUntil
    WaitUntil(blocker->released);
}

struct ThreadRecord
{
    std::atomic<int> runs{0};
    Thread::ThreadID thread{};
};

void RecordThread(void* userData)
{
    ThreadRecord* record = static_cast<ThreadRecord*>(userData);
    record->thread = Thread::GetCurrentThreadID();
    record->runs.fetch_add(1, std::memory_order_relaxed); // relaxed: read after the fence completes
}

void CountRun(void* userData)
{
    static_cast<std::atomic<int>*>(userData)->fetch_add(1, std::memory_order_relaxed); // relaxed: as above
}

std::mutex s_LogMutex;
std::string s_Log;

bool CaptureLog(LogType, const char* format, va_list args)
{
    char buffer[1024];
    vsnprintf(buffer, sizeof(buffer), format, args);
    std::lock_guard<std::mutex> lock(s_LogMutex);
    s_Log += buffer;
    return false;
}

void StartCapturingLog()
{
    {
        std::lock_guard<std::mutex> lock(s_LogMutex);
        s_Log.clear();
    }
    SetLogEntryHandler(CaptureLog);
}

std::string CapturedLog()
{
    std::lock_guard<std::mutex> lock(s_LogMutex);
    return s_Log;
}

// ---------------------------------------------------------------------------
// Worker counts and threads

TEST(JobQueueWorkerCount, AutomaticAndExplicitCountsStayWithinOneTo128)
{
    struct Case
    {
        int requested;
        int processors;
        int expected;
    };
    const Case cases[] = {{-1, 1, 1},     {-1, 2, 1}, {-1, 8, 7}, {-1, 129, 128},
                          {-1, 200, 128}, {0, 8, 1},  {3, 1, 3},  {500, 8, 128}};
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, JobQueue::ComputeWorkerCount(c.requested, c.processors))
            << "requested " << c.requested << ", processors " << c.processors;
}

typedef JobSystemFixture JobSystemTests;

TEST_F(JobSystemTests, OneProcessorGivesOneWorkerAnd200Give128)
{
    const int processorCounts[] = {1, 200};
    const int expectedWorkers[] = {1, 128};
    for (int i = 0; i < 2; ++i)
    {
        systeminfo::SetProcessorCountOverride(processorCounts[i]);
        JobSystem::CreateJobSystem();
        systeminfo::SetProcessorCountOverride(0);
        EXPECT_EQ(expectedWorkers[i], JobSystem::GetJobQueueThreadCount());
        ASSERT_NE(nullptr, GetBackgroundJobQueue());
        EXPECT_EQ(16, GetBackgroundJobQueue()->GetQueue()->GetWorkerCount());
        EXPECT_STREQ("Orrery Job System", GetJobQueue()->GetQueueName());
        JobSystem::DestroyJobSystem();
        EXPECT_FALSE(JobQueueCreated());
    }
}

struct NameRecord
{
    char name[32] = {};
    std::atomic<bool> done{false};
};

void RecordThreadName(void* userData)
{
    NameRecord* record = static_cast<NameRecord*>(userData);
    pthread_getname_np(pthread_self(), record->name, sizeof(record->name));
    record->done.store(true, std::memory_order_release); // release: seen by WaitUntil
}

TEST_F(JobSystemTests, WorkersCarryTheirThreadNames)
{
    CreateWithWorkers(1);
    // Nobody waits on the fences, so the workers themselves run the jobs.
    NameRecord worker;
    NameRecord background;
    JobFence fence;
    ScheduleJobInternal(fence, RecordThreadName, &worker);
    JobFence backgroundFence = GetBackgroundJobQueue()->ScheduleJobInternal(RecordThreadName, &background, JobFence());
    WaitUntil(worker.done);
    WaitUntil(background.done);
    EXPECT_STREQ("Worker Thread", worker.name);
    // The platform keeps 15 characters of a thread name.
    EXPECT_EQ(std::string("BackgroundWorker").substr(0, 15), background.name);
    EXPECT_STREQ("BackgroundWorker", GetBackgroundJobQueue()->GetQueue()->GetThreadName());
    CompleteFenceInternal(fence);
    CompleteFenceInternal(backgroundFence);
}

// ---------------------------------------------------------------------------
// Running, combining and waiting

struct CounterArray
{
    std::vector<std::atomic<int>> counters;
    explicit CounterArray(size_t count) : counters(count) {}
};

struct ForEachSlice
{
    CounterArray* array;
    size_t offset;
};

void CountIndex(void* userData, unsigned index)
{
    ForEachSlice* slice = static_cast<ForEachSlice*>(userData);
    slice->array->counters[slice->offset + index].fetch_add(1, std::memory_order_relaxed); // relaxed: read after sync
}

TEST_F(JobSystemTests, EveryJobRunsExactlyOnce)
{
    struct Case
    {
        int workers;
        JobPriority priority;
    };
    const Case cases[] = {
        {1, kNormalJobPriority}, {1, kHighJobPriority}, {3, kNormalJobPriority}, {3, kHighJobPriority}};
    for (const Case& c : cases)
    {
        CreateWithWorkers(c.workers);
        const int kGroups = 50;
        const int kJobsPerGroup = 40;
        CounterArray array(kGroups * kJobsPerGroup);
        std::vector<ForEachSlice> slices(kGroups);
        std::vector<JobFence> fences(kGroups);
        for (int g = 0; g < kGroups; ++g)
        {
            slices[g] = ForEachSlice{&array, static_cast<size_t>(g * kJobsPerGroup)};
            // Every other group depends on the one before it.
            JobFence dependency = (g % 2 == 1) ? fences[g - 1] : JobFence();
            ScheduleJobForEachDependsInternal(fences[g], CountIndex, &slices[g], kJobsPerGroup, dependency, nullptr,
                                              c.priority);
        }
        for (JobFence& fence : fences)
            CompleteFenceInternal(fence);
        int wrong = 0;
        for (std::atomic<int>& counter : array.counters)
            wrong += counter.load() != 1;
        EXPECT_EQ(0, wrong) << c.workers << " workers, priority " << c.priority;
        JobSystem::DestroyJobSystem();
    }
}

void CountForEach(void* userData, unsigned)
{
    static_cast<std::atomic<int>*>(userData)->fetch_add(1, std::memory_order_relaxed); // relaxed: read after the fences
}

double ProcessCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Idle workers and a waiting main thread poll for a moment before they sleep;
// once the work is over, the process must go quiet instead of spinning on.
TEST_F(JobSystemTests, WorkersGoToSleepSoonAfterTheWorkEnds)
{
    CreateWithWorkers(3);
    std::atomic<int> runs{0};
    for (int burst = 0; burst < 100; ++burst)
    {
        JobFence fence;
        ScheduleJobForEachInternal(fence, CountForEach, &runs, 16, nullptr);
        CompleteFenceInternal(fence);
    }
    EXPECT_EQ(1600, runs.load());

    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const double before = ProcessCpuSeconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Three spinning workers would use most of 0.9 s even on a busy machine.
    EXPECT_LT(ProcessCpuSeconds() - before, 0.1);
}

struct CombineState
{
    std::atomic<int> jobs{0};
    std::atomic<int> combines{0};
    std::atomic<int> jobsSeenByCombine{-1};
};

void CombineJob(void* userData, unsigned)
{
    static_cast<CombineState*>(userData)->jobs.fetch_add(1, std::memory_order_relaxed); // relaxed: ordered by the group
}

void CombineStep(void* userData)
{
    CombineState* state = static_cast<CombineState*>(userData);
    // Relaxed: the group's count hands the jobs' writes to the combine step.
    state->jobsSeenByCombine.store(state->jobs.load(std::memory_order_relaxed), std::memory_order_relaxed);
    state->combines.fetch_add(1, std::memory_order_relaxed);
}

TEST_F(JobSystemTests, CombineRunsOnceAfterAllJobsOfTheGroup)
{
    CreateWithWorkers(3);
    for (int iteration = 0; iteration < 200; ++iteration)
    {
        CombineState state;
        JobFence fence;
        ScheduleJobForEachInternal(fence, CombineJob, &state, 4, CombineStep,
                                   iteration % 2 ? kHighJobPriority : kNormalJobPriority);
        CompleteFenceInternal(fence);
        ASSERT_EQ(1, state.combines.load()) << "iteration " << iteration;
        ASSERT_EQ(4, state.jobsSeenByCombine.load()) << "iteration " << iteration;
    }
}

TEST_F(JobSystemTests, WaitingOnAnUnstartedGroupRunsItsFirstJobOnTheMainThread)
{
    CreateWithWorkers(1);
    Blocker blocker;
    JobFence blockerFence;
    ScheduleJobInternal(blockerFence, BlockWorker, &blocker);
    WaitUntil(blocker.started);

    const JobPriority priorities[] = {kNormalJobPriority, kHighJobPriority};
    for (JobPriority priority : priorities)
    {
        ThreadRecord record;
        JobFence fence;
        ScheduleJobInternal(fence, RecordThread, &record, priority);
        CompleteFenceInternal(fence);
        EXPECT_EQ(1, record.runs.load());
        EXPECT_TRUE(Thread::EqualsCurrentThreadID(record.thread)) << "priority " << priority;
        EXPECT_TRUE(IsFenceDone(fence));
    }
    blocker.released.store(true, std::memory_order_release); // release: seen by WaitUntil
    CompleteFenceInternal(blockerFence);
}

// A frame's groups come from the pools the first queue filled: with half as
// many alive at once as those hold, scheduling allocates nothing. Grown on
// demand, the pools allocated whenever a frame happened to overlap more groups
// than any before it, long after start-up. A queue of its own, so that no
// other thread is starting up while the blocks are counted.
TEST(JobQueuePools, HalfThePrewarmedGroupsAliveAtOnceAllocateNothing)
{
    BaseAllocator* allocator = GetMemoryManager().GetAllocator(kMemThread);
    ASSERT_NE(nullptr, allocator);
    JobQueue* queue = ORRERY_NEW(JobQueue, kMemThread)("Pool queue", "Pool worker", 1);
    Blocker blocker;
    const int kAlive = JobQueue::kPrewarmedGroups / 2;
    JobGroupID groups[kAlive];
    groups[0] = queue->ScheduleJob(BlockWorker, &blocker, JobGroupID(), kNormalJobPriority);
    WaitUntil(blocker.started); // the worker is up

    const uint32_t before = allocator->GetNumberOfAllocations();
    ThreadRecord records[kAlive];
    for (int i = 1; i < kAlive; ++i)
        groups[i] = queue->ScheduleJob(RecordThread, &records[i], JobGroupID(), kNormalJobPriority);
    const uint32_t during = allocator->GetNumberOfAllocations();
    blocker.released.store(true, std::memory_order_release); // release: seen by WaitUntil
    for (JobGroupID group : groups)
        queue->WaitForJobGroup(group);
    ORRERY_DELETE(queue, kMemThread);
    EXPECT_EQ(before, during) << "blocks allocated while " << kAlive << " groups were alive";
    for (int i = 1; i < kAlive; ++i)
        EXPECT_EQ(1, records[i].runs.load()) << "group " << i;
}

struct OrderState
{
    std::atomic<int> firstStarted{0};
    std::atomic<int> firstDone{0};
    std::atomic<int> firstDoneSeenBySecond{-1};
    Blocker gate; // holds the first group's jobs while they run
    bool gateFirst = false;
};

void OrderFirst(void* userData, unsigned)
{
    OrderState* state = static_cast<OrderState*>(userData);
    state->firstStarted.fetch_add(1, std::memory_order_release); // release: seen by the scheduling thread
    if (state->gateFirst)
        WaitUntil(state->gate.released);
    state->firstDone.fetch_add(1, std::memory_order_relaxed); // relaxed: ordered by the dependency
}

void OrderSecond(void* userData)
{
    OrderState* state = static_cast<OrderState*>(userData);
    state->firstDoneSeenBySecond.store(state->firstDone.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

TEST_F(JobSystemTests, DependentGroupRunsOnlyAfterItsDependencyFinished)
{
    struct Case
    {
        bool dependencyStarted; // its jobs are already running when the dependent is scheduled
        JobPriority dependentPriority;
    };
    const Case cases[] = {
        {false, kNormalJobPriority}, {false, kHighJobPriority}, {true, kNormalJobPriority}, {true, kHighJobPriority}};
    for (const Case& c : cases)
    {
        CreateWithWorkers(2);
        OrderState state;
        Blocker blockers[2];
        JobFence blockerFences[2];
        if (!c.dependencyStarted)
        {
            for (int i = 0; i < 2; ++i)
            {
                ScheduleJobInternal(blockerFences[i], BlockWorker, &blockers[i]);
                WaitUntil(blockers[i].started);
            }
        }
        state.gateFirst = c.dependencyStarted;
        JobFence first;
        JobFence second;
        ScheduleJobForEachInternal(first, OrderFirst, &state, 3, nullptr);
        if (c.dependencyStarted)
        {
            // Let a worker claim the group and block inside one of its jobs.
            while (state.firstStarted.load(std::memory_order_acquire) == 0) // acquire: pairs with the job
                sched_yield();
        }
        ScheduleJobDependsInternal(second, OrderSecond, &state, first, c.dependentPriority);
        state.gate.released.store(true, std::memory_order_release); // release: seen by WaitUntil
        for (int i = 0; i < 2; ++i)
            blockers[i].released.store(true, std::memory_order_release); // release: seen by WaitUntil
        CompleteFenceInternal(second);
        EXPECT_EQ(3, state.firstDoneSeenBySecond.load())
            << "started " << c.dependencyStarted << ", priority " << c.dependentPriority;
        CompleteFenceInternal(first);
        for (JobFence& fence : blockerFences)
            CompleteFenceInternal(fence);
        JobSystem::DestroyJobSystem();
    }
}

TEST_F(JobSystemTests, SchedulingIntoAFenceThatHoldsAnUnfinishedGroupWaitsForIt)
{
    CreateWithWorkers(1);
    Blocker blocker;
    JobFence blockerFence;
    ScheduleJobInternal(blockerFence, BlockWorker, &blocker);
    WaitUntil(blocker.started);

    std::atomic<int> firstRuns{0};
    std::atomic<int> secondRuns{0};
    JobFence fence;
    ScheduleJobInternal(fence, CountRun, &firstRuns);
    EXPECT_EQ(0, firstRuns.load()); // the only worker is busy
    ScheduleJobInternal(fence, CountRun, &secondRuns);
    EXPECT_EQ(1, firstRuns.load());
    CompleteFenceInternal(fence);
    EXPECT_EQ(1, secondRuns.load());

    blocker.released.store(true, std::memory_order_release); // release: seen by WaitUntil
    CompleteFenceInternal(blockerFence);
}

// ---------------------------------------------------------------------------
// Waits inside jobs, with a single worker

enum NestedWaitKind
{
    kWaitOnNormalJob,
    kWaitOnHighPriorityJob,
    kWaitOnJobWithDependency,
    kWaitOnMainThreadBatch
};

struct NestedWaitState
{
    NestedWaitKind kind;
    std::atomic<int> innerRuns{0};
    std::atomic<int> innerRunsSeenByOuter{-1};
    JobFence batchedFence; // kWaitOnMainThreadBatch: held in the main thread's unsent batch
    std::atomic<bool> outerDone{false};
};

void NestedInner(void* userData)
{
    static_cast<NestedWaitState*>(userData)->innerRuns.fetch_add(1, std::memory_order_relaxed); // relaxed: fenced
}

void NestedOuter(void* userData)
{
    NestedWaitState* state = static_cast<NestedWaitState*>(userData);
    JobFence inner;
    JobFence before;
    switch (state->kind)
    {
    case kWaitOnNormalJob:
        ScheduleJobInternal(inner, NestedInner, state);
        break;
    case kWaitOnHighPriorityJob:
        ScheduleJobInternal(inner, NestedInner, state, kHighJobPriority);
        break;
    case kWaitOnJobWithDependency:
        ScheduleJobInternal(before, NestedInner, state);
        ScheduleJobDependsInternal(inner, NestedInner, state, before);
        break;
    case kWaitOnMainThreadBatch:
        inner = state->batchedFence;
        break;
    }
    CompleteFenceInternal(inner);
    CompleteFenceInternal(before);
    state->innerRunsSeenByOuter.store(state->innerRuns.load(std::memory_order_relaxed), std::memory_order_relaxed);
    state->outerDone.store(true, std::memory_order_release); // release: seen by WaitUntil
}

TEST_F(JobSystemTests, AJobWaitingOnAnotherJobFinishesWithOneWorker)
{
    struct Case
    {
        NestedWaitKind kind;
        int expectedInnerRuns;
    };
    const Case cases[] = {
        {kWaitOnNormalJob, 1}, {kWaitOnHighPriorityJob, 1}, {kWaitOnJobWithDependency, 2}, {kWaitOnMainThreadBatch, 1}};
    CreateWithWorkers(1);
    for (const Case& c : cases)
    {
        NestedWaitState state;
        state.kind = c.kind;
        JobBatchDispatcher batch(kNormalJobPriority, JobBatchDispatcher::kKickNever);
        if (c.kind == kWaitOnMainThreadBatch)
            batch.ScheduleJobDependsInternal(state.batchedFence, NestedInner, &state, JobFence());
        JobFence outer;
        ScheduleJobInternal(outer, NestedOuter, &state);
        // The main thread does not help: the single worker has to manage alone.
        WaitUntil(state.outerDone);
        EXPECT_EQ(c.expectedInnerRuns, state.innerRunsSeenByOuter.load()) << "kind " << c.kind;
        CompleteFenceInternal(outer);
        batch.KickJobs(); // the batched group ran already; sending it must not run it again
        CompleteFenceInternal(state.batchedFence);
        EXPECT_EQ(c.expectedInnerRuns, state.innerRuns.load()) << "kind " << c.kind;
    }
}

struct SelfWaitState
{
    JobFence fence;
    std::atomic<bool> fenceStored{false};
    std::atomic<bool> done{false};
    bool syncReported = true;
    bool doneAfterSync = true;
    bool fenceKept = false;
};

void WaitOnOwnGroup(void* userData)
{
    SelfWaitState* state = static_cast<SelfWaitState*>(userData);
    WaitUntil(state->fenceStored);
    state->syncReported = SyncFenceNoClear(state->fence);
    state->doneAfterSync = IsFenceDone(state->fence);
    JobFence copy = state->fence;
    state->fenceKept = !CompleteFenceInternal(copy) && copy.group == state->fence.group;
    state->done.store(true, std::memory_order_release); // release: seen by WaitUntil
}

TEST_F(JobSystemTests, AJobWaitingOnItsOwnGroupIsReportedInsteadOfHanging)
{
    CreateWithWorkers(1);
    StartCapturingLog();
    SelfWaitState state;
    ScheduleJobInternal(state.fence, WaitOnOwnGroup, &state);
    state.fenceStored.store(true, std::memory_order_release); // release: the job reads the fence
    WaitUntil(state.done);
    CompleteFenceInternal(state.fence);
    SetLogEntryHandler(nullptr);
    EXPECT_NE(std::string::npos, CapturedLog().find("cannot finish while this thread waits"));
    // The wait does not pass for a finished one.
    EXPECT_FALSE(state.syncReported);
    EXPECT_FALSE(state.doneAfterSync);
    EXPECT_TRUE(state.fenceKept);
}

// ---------------------------------------------------------------------------
// Batches

TEST_F(JobSystemTests, WaitingOnABatchedJobSendsTheBatchFirst)
{
    CreateWithWorkers(2);
    std::atomic<int> runs[3] = {};
    JobFence fences[3];
    OrderState order;
    JobFence orderedFirst;
    JobFence orderedSecond;
    {
        JobBatchDispatcher batch(kNormalJobPriority, JobBatchDispatcher::kKickNever);
        for (int i = 0; i < 3; ++i)
            batch.ScheduleJobDependsInternal(fences[i], CountRun, &runs[i], JobFence());
        // A dependency inside the same batch.
        batch.ScheduleJobForEachInternal(orderedFirst, OrderFirst, &order, 3, JobFence(), nullptr);
        batch.ScheduleJobDependsInternal(orderedSecond, OrderSecond, &order, orderedFirst);
        EXPECT_EQ(7, batch.GetJobsBatched());
        EXPECT_EQ(0, runs[0].load() + runs[1].load() + runs[2].load());

        CompleteFenceInternal(fences[1]);
        EXPECT_EQ(0, batch.GetJobsBatched());
        EXPECT_EQ(1, runs[1].load());
        // The rest of the batch went out with it.
        for (JobFence& fence : fences)
            CompleteFenceInternal(fence);
        CompleteFenceInternal(orderedSecond);
    }
    for (std::atomic<int>& count : runs)
        EXPECT_EQ(1, count.load());
    EXPECT_EQ(3, order.firstDoneSeenBySecond.load());
    CompleteFenceInternal(orderedFirst);
}

TEST_F(JobSystemTests, ABatchIsSentWhenItReachesItsMaximum)
{
    CreateWithWorkers(2);
    std::atomic<int> runs{0};
    JobFence fences[3];
    {
        JobBatchDispatcher batch(kNormalJobPriority, 2);
        batch.ScheduleJobDependsInternal(fences[0], CountRun, &runs, JobFence());
        EXPECT_EQ(1, batch.GetJobsBatched());
        batch.ScheduleJobDependsInternal(fences[1], CountRun, &runs, JobFence());
        EXPECT_EQ(0, batch.GetJobsBatched());
        batch.ScheduleJobDependsInternal(fences[2], CountRun, &runs, JobFence());
        EXPECT_EQ(1, batch.GetJobsBatched());
    } // the destructor sends the last one
    for (JobFence& fence : fences)
        CompleteFenceInternal(fence);
    EXPECT_EQ(3, runs.load());
}

// ---------------------------------------------------------------------------
// Job sets

struct SetState
{
    std::atomic<int> runs{0};
};

void CountSetJob(void* userData, unsigned)
{
    static_cast<SetState*>(userData)->runs.fetch_add(1, std::memory_order_relaxed); // relaxed: fenced
}

TEST_F(JobSystemTests, AJobSetFenceStandsForAllItsGroups)
{
    CreateWithWorkers(2);
    SetState state;
    JobFence set;
    BeginJobSet(set, 3);
    for (int i = 0; i < 3; ++i)
        ScheduleJobForEachJobSetInternal(set, CountSetJob, &state, 5, JobFence(), nullptr);
    EndJobSet(set);
    CompleteFenceInternal(set);
    EXPECT_EQ(15, state.runs.load());
    EXPECT_TRUE(IsFenceDone(set));
}

TEST_F(JobSystemTests, JobSetLimitsAreReportedAndNothingIsLeftRunning)
{
    CreateWithWorkers(2);
    StartCapturingLog();
    SetState state;
    JobFence set;
    BeginJobSet(set, 1);
    ScheduleJobForEachJobSetInternal(set, CountSetJob, &state, 4, JobFence(), nullptr);
    ScheduleJobForEachJobSetInternal(set, CountSetJob, &state, 4, JobFence(), nullptr); // over capacity
    EndJobSet(set);
    CompleteFenceInternal(set);
    EXPECT_EQ(8, state.runs.load());
    EXPECT_NE(std::string::npos, CapturedLog().find("the job set holds 1 groups already"));

    // An empty set leaves an empty fence; a set that was never ended is ended by the wait.
    BeginJobSet(set, 2);
    EndJobSet(set);
    EXPECT_EQ(nullptr, set.group);
    BeginJobSet(set, 2);
    ScheduleJobForEachJobSetInternal(set, CountSetJob, &state, 2, JobFence(), nullptr);
    CompleteFenceInternal(set);
    EXPECT_EQ(10, state.runs.load());
    EXPECT_NE(std::string::npos, CapturedLog().find("the job set was not ended"));
}

// ---------------------------------------------------------------------------
// Shut-down and the background queue

TEST_F(JobSystemTests, ShutdownRunsEveryQueuedJobExactlyOnceAndJoinsTheWorkers)
{
    const int kJobs = 300;
    const int kBackgroundJobs = 40;
    CreateWithWorkers(2);
    std::vector<std::atomic<int>> runs(kJobs);
    std::vector<std::atomic<int>> backgroundRuns(kBackgroundJobs);
    std::vector<JobFence> fences(kJobs);
    for (int i = 0; i < kJobs; ++i)
    {
        JobFence dependency = (i % 3 == 2) ? fences[i - 1] : JobFence();
        if (i % 5 == 4)
            GetBatchedJobs()->ScheduleJobDependsInternal(fences[i], CountRun, &runs[i], dependency);
        else
            ScheduleJobDependsInternal(fences[i], CountRun, &runs[i], dependency,
                                       i % 2 ? kHighJobPriority : kNormalJobPriority);
    }
    for (int i = 0; i < kBackgroundJobs; ++i)
        GetBackgroundJobQueue()->ScheduleJobInternal(CountRun, &backgroundRuns[i], JobFence());

    JobSystem::ShutdownJobThreads();
    int wrong = 0;
    for (std::atomic<int>& count : runs)
        wrong += count.load() != 1;
    for (std::atomic<int>& count : backgroundRuns)
        wrong += count.load() != 1;
    EXPECT_EQ(0, wrong);
    for (JobFence& fence : fences)
        EXPECT_TRUE(IsFenceDone(fence));
}

struct MainThreadJobState
{
    std::vector<int> order;
    bool allOnMainThread = true;
    int rescheduled = 0;
};

struct MainThreadJob
{
    MainThreadJobState* state;
    int index;
};

void RunMainThreadJob(void* userData)
{
    MainThreadJob* job = static_cast<MainThreadJob*>(userData);
    job->state->order.push_back(job->index);
    job->state->allOnMainThread &= CurrentThreadIsMainThread();
}

void QueueMainThreadJobs(void* userData)
{
    MainThreadJob* jobs = static_cast<MainThreadJob*>(userData);
    for (int i = 0; i < 3; ++i)
        GetBackgroundJobQueue()->ScheduleMainThreadJobInternal(RunMainThreadJob, &jobs[i]);
}

void RescheduleItself(void* userData)
{
    MainThreadJobState* state = static_cast<MainThreadJobState*>(userData);
    ++state->rescheduled;
    GetBackgroundJobQueue()->ScheduleMainThreadJobInternal(RescheduleItself, state);
}

TEST_F(JobSystemTests, MainThreadJobsRunInOrderOnTheMainThread)
{
    CreateWithWorkers(1);
    MainThreadJobState state;
    MainThreadJob jobs[3] = {{&state, 0}, {&state, 1}, {&state, 2}};
    JobFence fence = GetBackgroundJobQueue()->ScheduleJobInternal(QueueMainThreadJobs, jobs, JobFence());
    CompleteFenceInternal(fence);
    EXPECT_TRUE(state.order.empty());
    GetBackgroundJobQueue()->ExecuteMainThreadJobs();
    EXPECT_EQ((std::vector<int>{0, 1, 2}), state.order);
    EXPECT_TRUE(state.allOnMainThread);

    // A job that queues itself again runs once per call.
    GetBackgroundJobQueue()->ScheduleMainThreadJobInternal(RescheduleItself, &state);
    GetBackgroundJobQueue()->ExecuteMainThreadJobs();
    GetBackgroundJobQueue()->ExecuteMainThreadJobs();
    EXPECT_EQ(2, state.rescheduled);
    StartCapturingLog();
    JobSystem::DestroyJobSystem(); // the last one runs at shut-down and queues one more, which is dropped
    EXPECT_EQ(3, state.rescheduled);
    EXPECT_NE(std::string::npos, CapturedLog().find("1 main-thread jobs queued during shut-down were not run"));
}

// ---------------------------------------------------------------------------
// Many threads at once: random dependency graphs mixing every way to schedule

struct Graph;

enum GraphScheduling
{
    kGraphNormal,
    kGraphHigh,
    kGraphBatched,
    kGraphBackground,
    kGraphWaitsInside, // its jobs schedule and wait for a small chain of their own
    kGraphSchedulingCount
};

struct GraphGroup
{
    Graph* graph = nullptr;
    int dependency = -1;
    int jobs = 0;
    bool combine = false;
    GraphScheduling scheduling = kGraphNormal;
    std::atomic<int> runs{0};
    std::atomic<int> combines{0};
    std::atomic<int> violations{0};
    JobFence fence;
};

struct Graph
{
    std::vector<GraphGroup> groups;
    explicit Graph(int count) : groups(count) {}
};

void CheckDependencyFinished(GraphGroup* group)
{
    if (group->dependency < 0)
        return;
    GraphGroup& dependency = group->graph->groups[group->dependency];
    // Acquire: pairs with the release increments of the dependency's jobs.
    if (dependency.runs.load(std::memory_order_acquire) != dependency.jobs)
        group->violations.fetch_add(1, std::memory_order_relaxed);                      // relaxed: read after sync
    if (dependency.combine && dependency.combines.load(std::memory_order_acquire) != 1) // acquire: as above
        group->violations.fetch_add(1, std::memory_order_relaxed);                      // relaxed: as above
}

void GraphJob(void* userData, unsigned)
{
    GraphGroup* group = static_cast<GraphGroup*>(userData);
    CheckDependencyFinished(group);
    if (group->scheduling == kGraphWaitsInside)
    {
        std::atomic<int> runs{0};
        JobFence first;
        JobFence second;
        ScheduleJobInternal(first, CountRun, &runs, kHighJobPriority);
        ScheduleJobDependsInternal(second, CountRun, &runs, first);
        CompleteFenceInternal(second);
        CompleteFenceInternal(first);
        if (runs.load() != 2)
            group->violations.fetch_add(1, std::memory_order_relaxed); // relaxed: read after sync
    }
    group->runs.fetch_add(1, std::memory_order_release); // release: seen by dependents and the combine
}

void GraphSingleJob(void* userData)
{
    GraphJob(userData, 0);
}

void GraphCombine(void* userData)
{
    GraphGroup* group = static_cast<GraphGroup*>(userData);
    if (group->runs.load(std::memory_order_acquire) != group->jobs) // acquire: pairs with GraphJob
        group->violations.fetch_add(1, std::memory_order_relaxed);  // relaxed: read after sync
    group->combines.fetch_add(1, std::memory_order_release);        // release: seen by dependents
}

void RunRandomGraph(unsigned seed, int groupCount)
{
    std::mt19937 random(seed);
    Graph graph(groupCount);
    JobBatchDispatcher batch(kNormalJobPriority, seed % 2 ? JobBatchDispatcher::kKickNever : 3);
    for (int i = 0; i < groupCount; ++i)
    {
        GraphGroup& group = graph.groups[i];
        group.graph = &graph;
        group.dependency = (i > 0 && random() % 3 != 0) ? static_cast<int>(random() % i) : -1;
        group.jobs = 1 + static_cast<int>(random() % 5);
        group.combine = random() % 2 == 0;
        group.scheduling = static_cast<GraphScheduling>(random() % kGraphSchedulingCount);
        JobFence dependency = group.dependency >= 0 ? graph.groups[group.dependency].fence : JobFence();
        JobFunc* combine = group.combine ? GraphCombine : nullptr;
        switch (group.scheduling)
        {
        case kGraphBatched:
            batch.ScheduleJobForEachInternal(group.fence, GraphJob, &group, group.jobs, dependency, combine);
            break;
        case kGraphBackground:
            group.jobs = 1;
            group.combine = false;
            group.fence = GetBackgroundJobQueue()->ScheduleJobInternal(GraphSingleJob, &group, dependency);
            break;
        default:
            ScheduleJobForEachDependsInternal(group.fence, GraphJob, &group, group.jobs, dependency, combine,
                                              group.scheduling == kGraphHigh ? kHighJobPriority : kNormalJobPriority);
            break;
        }
        if (random() % 7 == 0)
            SyncFenceNoClear(graph.groups[random() % (i + 1)].fence);
    }
    for (int i = groupCount - 1; i >= 0; --i)
        CompleteFenceInternal(graph.groups[i].fence);
    batch.KickJobs();
    for (int i = 0; i < groupCount; ++i)
    {
        GraphGroup& group = graph.groups[i];
        EXPECT_EQ(group.jobs, group.runs.load()) << "seed " << seed << ", group " << i;
        EXPECT_EQ(group.combine ? 1 : 0, group.combines.load()) << "seed " << seed << ", group " << i;
        EXPECT_EQ(0, group.violations.load()) << "seed " << seed << ", group " << i;
    }
}

TEST_F(JobSystemTests, ConcurrentRandomGraphsRunEveryJobOnceAfterItsDependency)
{
    const int workerCounts[] = {1, 4};
    for (int workers : workerCounts)
    {
        CreateWithWorkers(workers);
        // The main thread sleeps in its waits, the others spin: both take part.
        std::vector<std::thread> threads;
        for (unsigned t = 1; t <= 3; ++t)
        {
            threads.emplace_back(
                [t]
                {
                    for (unsigned round = 0; round < 10; ++round)
                        RunRandomGraph(t * 1000 + round, 60);
                });
        }
        for (unsigned round = 0; round < 10; ++round)
            RunRandomGraph(round, 60);
        for (std::thread& thread : threads)
            thread.join();
        JobSystem::DestroyJobSystem();
    }
}

// Groups and the nodes that carry them through a queue circulate among all
// job queues, so a worker of one queue may still be reading a node when
// another queue that holds it is destroyed. Queues made and destroyed beside
// a busy one: every job runs once, and no node is freed (and its memory given
// to the next allocation) while a worker may still read it. ThreadSanitizer
// and AddressSanitizer see the fault; the counts alone rarely do.
TEST_F(JobSystemTests, QueuesMadeAndDestroyedBesideABusyQueueRunEveryJobOnce)
{
    // More workers than cores: some are preempted in the middle of taking a node.
    CreateWithWorkers(8);
    std::atomic<bool> stop{false};
    std::atomic<int> busyRuns{0};
    int busyScheduled = 0;
    // Keeps the engine's queue busy, so its workers keep racing for its head.
    std::thread feeder(
        [&]
        {
            JobQueue* queue = GetJobQueue();
            // Acquire: pairs with the release store below (only ends the loop).
            while (!stop.load(std::memory_order_acquire))
            {
                JobGroupID ids[4];
                for (JobGroupID& id : ids)
                    id = queue->ScheduleJobsForEach(CountForEach, &busyRuns, 2, nullptr, JobGroupID(),
                                                    kNormalJobPriority);
                busyScheduled += 8;
                for (JobGroupID& id : ids)
                    queue->WaitForJobGroup(id);
            }
        });

    // One group per side queue: the node it ends on, the queue's last one, is
    // whichever node the busy queue recycled last.
    const int kRounds = 200;
    std::atomic<int> sideRuns{0};
    for (int round = 0; round < kRounds; ++round)
    {
        JobQueue* side = ORRERY_NEW(JobQueue, kMemThread)("Side queue", "Side worker", 1);
        side->WaitForJobGroup(
            side->ScheduleJobsForEach(CountForEach, &sideRuns, 1, nullptr, JobGroupID(), kNormalJobPriority));
        ORRERY_DELETE(side, kMemThread);
        // What the side queue freed goes to the next allocations of its size.
        JobQueue* probe = ORRERY_NEW(JobQueue, kMemThread)("Probe queue", "Probe worker", 1);
        ORRERY_DELETE(probe, kMemThread);
    }
    stop.store(true, std::memory_order_release); // release: see the load in the feeder
    feeder.join();
    EXPECT_EQ(kRounds, sideRuns.load());
    EXPECT_EQ(busyScheduled, busyRuns.load());
}

// ---------------------------------------------------------------------------
// Without a job system

TEST(JobFenceWithoutQueue, JobsRunAtOnceOnTheCallingThread)
{
    ASSERT_FALSE(JobQueueCreated());
    CombineState state;
    JobFence fence;
    ScheduleJobForEachInternal(fence, CombineJob, &state, 4, CombineStep);
    EXPECT_EQ(nullptr, fence.group);
    EXPECT_EQ(4, state.jobsSeenByCombine.load());
    EXPECT_TRUE(IsFenceDone(fence));
    EXPECT_EQ(0, JobSystem::GetJobQueueThreadCount());
    EXPECT_FALSE(JobSystem::ExecuteOneJobQueueJob());
}

namespace jobs_without_queue_detail
{
void Increment(void* userData)
{
    static_cast<std::atomic<int>*>(userData)->fetch_add(1);
}
} // namespace jobs_without_queue_detail

TEST(JobFenceWithoutQueue, BatchDispatcherRunsJobsAtOnce)
{
    ASSERT_FALSE(JobQueueCreated());
    std::atomic<int> runs{0};
    JobBatchDispatcher dispatcher;
    JobFence fence;
    dispatcher.ScheduleJobDependsInternal(fence, jobs_without_queue_detail::Increment, &runs, JobFence());
    EXPECT_EQ(1, runs.load());
    EXPECT_TRUE(IsFenceDone(fence));
}

// ---------------------------------------------------------------------------
// Atomic safety node pool

TEST(AtomicSafetyNodePool, IsCreatedAtStartUpAndGrowsBeyondItsBlock)
{
    ConcurrentFreeList<AtomicSafetyNode>* pool = GetAtomicSafetyNodePool();
    ASSERT_NE(nullptr, pool);
    EXPECT_EQ(256u, pool->GetPreallocatedCount());
    std::vector<AtomicSafetyNode*> nodes;
    for (int i = 0; i < 300; ++i)
    {
        AtomicSafetyNode* node = pool->Allocate();
        ASSERT_NE(nullptr, node);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(node) % 8);
        EXPECT_EQ(0u, node->version);
        node->version = static_cast<uint32_t>(i);
        nodes.push_back(node);
    }
    for (AtomicSafetyNode* node : nodes)
        pool->Free(node);
}
} // namespace jobsystem_tests
