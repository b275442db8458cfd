#pragma once
// A pool of worker threads that runs job groups. Most code schedules through
// the fence functions of Jobs.h; the queue itself is used like this:
//
//   JobQueue& queue = *GetJobQueue();
//   JobGroupID id = queue.ScheduleJobsForEach(Process, &data, 8, Combine, JobGroupID(), kNormalJobPriority);
//   JobGroupID next = queue.ScheduleJob(Upload, &data, id, kHighJobPriority);   // runs after id
//   queue.WaitForJobGroup(next);   // runs unstarted work here while it waits
//
// Groups, jobs and the FIFOs' spare nodes are recycled through global pools
// and never freed while a queue exists. A group's state is the version tag of its job list:
// with V the version of its ID, tag V - 2 is queued, V - 1 claimed (its jobs
// run or wait on the ready stack), anything else finished. Claiming is one
// compare-and-swap of the list, so a group's jobs are taken by exactly one
// thread: a worker, or any thread that waits for the group.
//
// A worker out of work polls for a while, then sleeps. Scheduling wakes a sleeping worker
// only when no worker polls, and one at most; a worker that takes a job while more wait
// than workers poll wakes the next, so wake-ups cost the workers, not the scheduling thread.
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Threads/AtomicList.h"
#include "Runtime/Threads/AtomicNode.h"
#include "Runtime/Threads/Thread.h"

#include <atomic>
#include <cstdint>

class AtomicQueue;
class AtomicStack;
class CappedSemaphore;
class JobBatchDispatcher;
class JobQueue;
class Semaphore;

// One job: next links the jobs of a chain; data[0] the function, data[1] the
// user data, data[2] the flags.
struct alignas(16) JobInfo : AtomicNode
{
    JobGroup* group;
};

enum JobInfoFlags : uint32_t
{
    kJobIndexMask = 0x3FFFFFFF,
    kJobFlagForEach = 0x40000000,       // called as function (user data, low 30 bits)
    kJobFlagDifferentJobs = 0x80000000, // one of a set of different jobs
};

struct alignas(16) JobGroup
{
    enum : uint32_t
    {
        kCountMask = 0x7FFFFFFF,
        kHeldBit = 0x80000000 // the FIFO or a batch still holds the group's node
    };

    // The jobs nobody claimed yet; after the claim, dependent chains and
    // waiters that are released on completion. The tag is the group's state.
    AtomicList m_List;
    // Unfinished jobs, plus one for the combine step, plus kHeldBit.
    std::atomic<uint32_t> m_Count{0};
    int32_t m_Priority = 0;
    JobInfo* m_LastJob = nullptr;
    JobFunc* m_CombineFunc = nullptr;
    void* m_CombineUserData = nullptr;
    // The node that carries this group through the FIFO and the pool; the FIFO
    // hands back a different node than the one enqueued, so this changes.
    AtomicNode* m_Node = nullptr;
    // Null when there is nothing to wait for.
    JobGroup* m_DependencyGroup = nullptr;
    uint32_t m_DependencyVersion = 0;
    // Relaxed atomics: a waiter holding an old ID of a recycled group reads
    // them while the group is set up again; the version decides, not these.
    std::atomic<bool> m_IsNullGroup{false};
    std::atomic<JobQueue*> m_Queue{nullptr};
    // Set while the group sits in an unsent batch, so that its owner thread
    // can send the batch before waiting for it.
    std::atomic<JobBatchDispatcher*> m_BatchDispatcher{nullptr};
    std::atomic<uintptr_t> m_BatchOwnerThread{0};
};

enum JobQueueShutdownMode : int32_t
{
    kJobQueueRunning = 0,
    kJobQueueStopNow = 1,
    kJobQueueFinishQueuedWork = 2
};

class JobQueue
{
public:
    enum
    {
        kAutomaticThreadCount = -1,
        kMaxWorkerThreads = 128,
        kWorkerTempAllocatorSize = 256 * 1024,
        // What the first queue puts in the shared pools: more than a frame keeps alive at once.
        kPrewarmedGroups = 32,
        kPrewarmedJobs = 64
    };

    // threadCount -1: the processor count minus one; any count ends up in 1..128.
    JobQueue(const char* queueName, const char* threadName, int threadCount,
             uint32_t tempAllocatorSize = kWorkerTempAllocatorSize, ThreadPriority priority = kNormalPriority);
    // Shuts down (stopping at once) when that has not happened yet.
    ~JobQueue();
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    // The worker count for a requested count and a processor count.
    static int ComputeWorkerCount(int threadCount, int processorCount);

    // A group of jobCount jobs (functions still unset) that runs after dependency.
    JobGroup* CreateGroup(int jobCount, JobGroupID dependency);
    JobGroupID ScheduleGroup(JobGroup* group, JobPriority priority);
    // Enqueues a batch made by CreateJobBatch / CreateForEachJobBatch at once.
    void ScheduleGroups(JobGroup* first, JobGroup* last);

    JobGroupID ScheduleJob(JobFunc* func, void* userData, JobGroupID dependency, JobPriority priority);
    // count jobs called with their index; combine, when given, runs once after all of them.
    JobGroupID ScheduleJobsForEach(JobForEachFunc* func, void* userData, int count, JobFunc* combine,
                                   JobGroupID dependency, JobPriority priority);
    JobGroupID ScheduleDifferentJobs(const JobFunctionAndData* jobs, int count, JobGroupID dependency,
                                     JobPriority priority);

    // Batch groups: held back and linked after previousGroup until ScheduleGroups.
    JobGroup* CreateJobBatch(JobFunc* func, void* userData, JobGroupID dependency, JobGroup* previousGroup);
    JobGroup* CreateForEachJobBatch(JobForEachFunc* func, void* userData, int count, JobFunc* combine,
                                    JobGroupID dependency, JobGroup* previousGroup);

    // Runs the group's unstarted jobs and other ready jobs until it is done; the
    // main thread then sleeps until completion, other threads spin. False (and an
    // error logged) without waiting when one of the group's jobs runs further up
    // this thread's stack: the group cannot finish before this wait returns.
    bool WaitForJobGroup(JobGroupID id);
    static bool HasJobGroupCompleted(JobGroupID id);
    // Signals the semaphore once when the running group completes; false when
    // it is finished already or not started (then nothing is signalled).
    bool SignalOnFinish(JobGroupID id, Semaphore& semaphore);
    // Runs one ready job, else one queued group, on the calling thread.
    bool ExecuteOneJob();

    void SetThreadPriority(ThreadPriority priority);
    // Stops the workers (at once, or after the queued work), joins them, and
    // runs whatever is left on the calling thread, so no job is lost.
    void Shutdown(JobQueueShutdownMode mode);

    JobGroupID GetJobGroupID(JobGroup* group) const;
    JobGroupID GetNullGroupID() const { return GetJobGroupID(m_NullGroup); }
    int GetWorkerCount() const { return m_WorkerCount; }
    // False once Shutdown has joined the workers.
    bool AreWorkersRunning() const { return !m_ThreadsJoined; }
    const char* GetQueueName() const { return m_QueueName; }
    const char* GetThreadName() const { return m_ThreadName; }

    // Recycled nodes, shared by every queue; freed with the last queue.
    static AtomicStack* g_GroupPool;
    static AtomicStack* g_JobPool;
    // The nodes the FIFOs of destroyed queues ended on.
    static AtomicStack* g_QueueNodePool;

private:
    static void* WorkLoop(void* queue);
    void ProcessJobs();
    // workerPolling: a worker's own call (its polling flag), null for any other thread.
    bool ExecuteOneJob(bool* workerPolling);
    bool ExecuteJobFromQueue(bool* workerPolling);
    // Takes the oldest entry from the FIFO without running a job: its unstarted
    // jobs go to the ready stack, and a group with none left goes back to the pool.
    bool ReleaseEntryFromQueue();
    // Leaves the polling count and wakes another worker when more jobs wait than workers poll.
    void WorkerTookJob(bool& polling);

    static bool IsGroupDone(const JobGroup* group, uint32_t version);
    static bool Exec(JobInfo* job, uint32_t decrement);
    static bool Steal(JobGroup* group, AtomicNode* head, uint64_t tag, uint32_t decrement, bool runNow);
    static void ScheduleDependencies(JobGroup* group, JobInfo* first, JobInfo* last);
    static void CompleteGroup(JobGroup* group, bool recycle);
    static void ReleaseHold(JobGroup* group);
    static void PushReady(JobGroup* group, JobInfo* first, JobInfo* last, int jobCount);
    static int UnstartedJobCount(const JobGroup* group);
    void SignalWorkers(int jobCount);

    static JobGroup* AllocateGroup();
    static void RecycleGroup(JobGroup* group);
    static JobInfo* AllocateJob();
    static void ReleaseJob(AtomicNode* job);
    static void RetainPools();
    static void ReleasePools();

    AtomicStack* m_ReadyStack;
    AtomicQueue* m_Queue;
    JobGroup* m_NullGroup;
    int m_WorkerCount;
    CappedSemaphore* m_WorkerSemaphore;
    Thread* m_Threads;
    bool m_ThreadsJoined;
    // Hints that decide between yielding and sleeping; never exact.
    std::atomic<int32_t> m_PendingJobs{0};
    std::atomic<int32_t> m_ActiveWorkers{0};
    // Workers looking for work before they sleep: they take new work without a wake-up.
    std::atomic<int32_t> m_PollingWorkers{0};
    std::atomic<int32_t> m_ShutdownMode{kJobQueueRunning};
    const char* m_QueueName;
    const char* m_ThreadName;
};

namespace jobqueue_internal
{
// A value that tells the calling thread apart from every other live thread.
uintptr_t CurrentThreadToken();
} // namespace jobqueue_internal

// The engine's worker queue.
void CreateJobQueue(const char* queueName, const char* threadName, int threadCount);
void DestroyJobQueue();
JobQueue* GetJobQueue();
bool JobQueueCreated();
