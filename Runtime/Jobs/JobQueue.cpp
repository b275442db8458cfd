#include "Runtime/Jobs/JobQueue.h"

#include "PlatformDependent/iPhonePlayer/System/SystemInfo.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Jobs/JobBatchDispatcher.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/AtomicQueue.h"
#include "Runtime/Threads/AtomicStack.h"
#include "Runtime/Threads/Semaphore.h"

#include <algorithm>
#include <new>
#include <sched.h>

AtomicStack* JobQueue::g_GroupPool = nullptr;
AtomicStack* JobQueue::g_JobPool = nullptr;
AtomicStack* JobQueue::g_QueueNodePool = nullptr;

namespace jobqueue_detail
{
JobQueue* g_JobQueue = nullptr;
// Queues that share the pools; creation and destruction happen on one thread.
int g_PoolUsers = 0;

// The groups whose jobs run on this thread, innermost last: a wait for one of
// them could never end, because that job only returns after the wait.
enum
{
    kMaxTrackedNesting = 32
};
struct ExecutingGroups
{
    JobGroup* groups[kMaxTrackedNesting];
    uint32_t versions[kMaxTrackedNesting];
    int depth;
};
thread_local ExecutingGroups t_Executing;

class ExecutingScope
{
public:
    ExecutingScope(JobGroup* group, uint32_t version)
    {
        int depth = t_Executing.depth++;
        if (depth < kMaxTrackedNesting)
        {
            t_Executing.groups[depth] = group;
            t_Executing.versions[depth] = version;
        }
    }
    ~ExecutingScope() { --t_Executing.depth; }
    ExecutingScope(const ExecutingScope&) = delete;
    ExecutingScope& operator=(const ExecutingScope&) = delete;
};

bool IsExecutingOnThisThread(JobGroupID id)
{
    int depth = std::min<int>(t_Executing.depth, kMaxTrackedNesting);
    for (int i = 0; i < depth; ++i)
    {
        if (t_Executing.groups[i] == id.group && t_Executing.versions[i] == id.version)
            return true;
    }
    return false;
}

thread_local char t_ThreadToken;

// Waiter entries in a running group's list carry this as their function.
void SignalWaiter(void* semaphore)
{
    static_cast<Semaphore*>(semaphore)->Signal();
}

void* WaiterFunction()
{
    return reinterpret_cast<void*>(&SignalWaiter);
}

// Only the main thread sleeps in a wait; the semaphore lives as long as the thread.
Semaphore& ThreadWaitSemaphore()
{
    thread_local Semaphore s_Semaphore;
    return s_Semaphore;
}

// Work comes in bursts (a frame's parallel fors follow each other closely), and
// waking a sleeping thread costs more than a small parallel for. So a worker that
// just ran out of jobs, and the main thread waiting for a group that is about to
// finish, first poll for a short while (each poll about 40 ns of processor pause
// here, so some 40 and 20 microseconds) before they sleep.
enum
{
    kIdleWorkerPolls = 1024,
    kMainThreadWaitPolls = 512
};

// Waking a sleeping worker is a system call that costs the signalling thread several
// microseconds (over ten on a virtual machine), so the scheduling thread, most often the
// main thread, wakes nobody while a worker polls (that one takes the work), and at most this
// many otherwise. Each worker that takes a job while more wait unstarted than workers poll
// wakes one more: the wake-ups spread over the workers and grow with the work, and a poller
// that lost its processor on a busy machine holds up no more than its own share.
enum
{
    kWorkersWokenPerSignal = 1
};

void SpinPause(int& spins)
{
    if (++spins < 64)
    {
        AtomicList::Relax();
        return;
    }
    spins = 0;
    // Let the thread that does the work have the processor when cores are scarce.
    sched_yield();
}
} // namespace jobqueue_detail

namespace jobqueue_internal
{
uintptr_t CurrentThreadToken()
{
    return reinterpret_cast<uintptr_t>(&jobqueue_detail::t_ThreadToken);
}
} // namespace jobqueue_internal

// ---------------------------------------------------------------------------
// Pools

void JobQueue::RetainPools()
{
    if (jobqueue_detail::g_PoolUsers++ == 0)
    {
        g_GroupPool = CreateAtomicStack();
        g_JobPool = CreateAtomicStack();
        g_QueueNodePool = CreateAtomicStack();
        // Made up front, so that a frame's groups never allocate: grown on
        // demand, the pools reached a new high only when the scheduling
        // happened to overlap more groups than ever before.
        JobGroup* groups[kPrewarmedGroups];
        for (JobGroup*& group : groups)
            group = AllocateGroup();
        for (JobGroup* group : groups)
            RecycleGroup(group);
        JobInfo* jobs[kPrewarmedJobs];
        for (JobInfo*& job : jobs)
            job = AllocateJob();
        for (JobInfo* job : jobs)
            ReleaseJob(job);
    }
}

void JobQueue::ReleasePools()
{
    if (--jobqueue_detail::g_PoolUsers != 0)
        return;
    // No queue is left, so no thread can still read these nodes.
    while (AtomicNode* node = g_GroupPool->Pop())
    {
        JobGroup* group = static_cast<JobGroup*>(node->data[0]);
        group->~JobGroup();
        ORRERY_FREE(kMemThread, group);
        ORRERY_FREE(kMemThread, node);
    }
    while (AtomicNode* node = g_JobPool->Pop())
        ORRERY_FREE(kMemThread, node);
    while (AtomicNode* node = g_QueueNodePool->Pop())
        ORRERY_FREE(kMemThread, node);
    DestroyAtomicStack(g_GroupPool);
    DestroyAtomicStack(g_JobPool);
    DestroyAtomicStack(g_QueueNodePool);
    g_GroupPool = nullptr;
    g_JobPool = nullptr;
    g_QueueNodePool = nullptr;
}

JobGroup* JobQueue::AllocateGroup()
{
    AtomicNode* node = g_GroupPool->Pop();
    JobGroup* group;
    if (node != nullptr)
    {
        group = static_cast<JobGroup*>(node->data[0]);
    }
    else
    {
        group = new (ORRERY_MALLOC_ALIGNED(kMemThread, sizeof(JobGroup), 16)) JobGroup();
        node = static_cast<AtomicNode*>(ORRERY_MALLOC_ALIGNED(kMemThread, sizeof(AtomicNode), 16));
        node->SetNext(nullptr);
        node->SetData(0, group);
        node->SetData(1, nullptr);
        node->SetData(2, nullptr);
    }
    group->m_Node = node;
    return group;
}

void JobQueue::RecycleGroup(JobGroup* group)
{
    AtomicNode* node = group->m_Node;
    node->SetData(0, group);
    g_GroupPool->Push(node);
}

JobInfo* JobQueue::AllocateJob()
{
    if (AtomicNode* node = g_JobPool->Pop())
        return static_cast<JobInfo*>(node);
    return new (ORRERY_MALLOC_ALIGNED(kMemThread, sizeof(JobInfo), 16)) JobInfo();
}

void JobQueue::ReleaseJob(AtomicNode* job)
{
    g_JobPool->Push(job);
}

// ---------------------------------------------------------------------------
// Creation and shut-down

int JobQueue::ComputeWorkerCount(int threadCount, int processorCount)
{
    int count = threadCount < 0 ? processorCount - 1 : threadCount;
    return std::clamp(count, 1, static_cast<int>(kMaxWorkerThreads));
}

JobQueue::JobQueue(const char* queueName, const char* threadName, int threadCount, uint32_t tempAllocatorSize,
                   ThreadPriority priority)
    : m_ReadyStack(nullptr), m_Queue(nullptr), m_NullGroup(nullptr), m_WorkerCount(0), m_WorkerSemaphore(nullptr),
      m_Threads(nullptr), m_ThreadsJoined(false), m_QueueName(queueName), m_ThreadName(threadName)
{
    RetainPools();
    m_WorkerCount = ComputeWorkerCount(threadCount, systeminfo::GetProcessorCount());
    m_ReadyStack = CreateAtomicStack();
    // The FIFO's nodes travel between all queues with the groups they carry,
    // so its first dummy comes from, and its last goes back to, a shared pool.
    AtomicNode* dummy = g_QueueNodePool->Pop();
    if (dummy == nullptr)
        dummy = static_cast<AtomicNode*>(ORRERY_MALLOC_ALIGNED(kMemThread, sizeof(AtomicNode), 16));
    m_Queue = CreateAtomicQueue(kMemThread, dummy);
    m_WorkerSemaphore = ORRERY_NEW(CappedSemaphore, kMemThread)(m_WorkerCount);

    m_NullGroup = CreateGroup(0, JobGroupID());
    m_NullGroup->m_IsNullGroup.store(true, std::memory_order_relaxed); // relaxed: not shared yet

    m_Threads = static_cast<Thread*>(ORRERY_MALLOC(kMemThread, sizeof(Thread) * m_WorkerCount));
    for (int i = 0; i < m_WorkerCount; ++i)
    {
        Thread* thread = new (&m_Threads[i]) Thread();
        thread->SetName(threadName);
        thread->SetTempAllocatorSize(tempAllocatorSize);
        thread->SetPriority(priority);
        thread->Run(&JobQueue::WorkLoop, this);
    }
}

JobQueue::~JobQueue()
{
    Shutdown(kJobQueueStopNow);

    // A new version, so that the null group's old ID never names a later use.
    m_NullGroup->m_IsNullGroup.store(false, std::memory_order_relaxed); // relaxed: see the field
    m_NullGroup->m_List.Reset(nullptr, (m_NullGroup->m_List.Tag() & ~uint64_t(1)) + 2);
    RecycleGroup(m_NullGroup);

    for (int i = 0; i < m_WorkerCount; ++i)
        m_Threads[i].~Thread();
    ORRERY_FREE(kMemThread, m_Threads);
    ORRERY_DELETE(m_WorkerSemaphore, kMemThread);
    // Not freed: a worker of another queue may still be reading the node.
    g_QueueNodePool->Push(ReleaseAtomicQueue(m_Queue, kMemThread));
    DestroyAtomicStack(m_ReadyStack);
    ReleasePools();
}

void JobQueue::Shutdown(JobQueueShutdownMode mode)
{
    if (!m_ThreadsJoined)
    {
        // Release: the workers that see the mode see the work queued before it.
        m_ShutdownMode.store(mode == kJobQueueFinishQueuedWork ? kJobQueueFinishQueuedWork : kJobQueueStopNow,
                             std::memory_order_release);
        for (int i = 0; i < m_WorkerCount; ++i)
        {
            m_WorkerSemaphore->Signal(m_WorkerCount);
            m_Threads[i].WaitForExit(false);
        }
        m_ThreadsJoined = true;
    }
    // Jobs the workers left behind (stopped at once, or released by work that
    // finished elsewhere) run here, so none is lost.
    while (ExecuteOneJob())
    {
    }
}

void JobQueue::SetThreadPriority(ThreadPriority priority)
{
    for (int i = 0; i < m_WorkerCount; ++i)
        m_Threads[i].SetPriority(priority);
}

// ---------------------------------------------------------------------------
// Worker loop

void* JobQueue::WorkLoop(void* queue)
{
    static_cast<JobQueue*>(queue)->ProcessJobs();
    return nullptr;
}

void JobQueue::ProcessJobs()
{
    // Relaxed: the active count is a hint for the yield-or-sleep choice.
    m_ActiveWorkers.fetch_add(1, std::memory_order_relaxed);
    int yields = 0;
    int polls = 0;
    bool polling = false; // counted in m_PollingWorkers
    for (;;)
    {
        // Acquire: pairs with the release store in Shutdown.
        int mode = m_ShutdownMode.load(std::memory_order_acquire);
        if (mode == kJobQueueStopNow)
            break;
        if (ExecuteOneJob(&polling))
        {
            yields = 0;
            polls = jobqueue_detail::kIdleWorkerPolls;
            continue;
        }
        if (mode == kJobQueueFinishQueuedWork)
            break;
        if (!polling)
        {
            polling = true;
            m_PollingWorkers.fetch_add(1, std::memory_order_relaxed); // relaxed: read as a hint
        }
        if (polls > 0)
        {
            // Now and then the processor goes to whoever is ready to run, so
            // that on a busy machine a polling worker does not hold off the
            // thread that is about to hand it work.
            if ((--polls & 63) == 0)
                sched_yield();
            else
                AtomicList::Relax();
            continue;
        }
        // Relaxed: both counts are hints; the semaphore orders the real hand-over.
        if (yields < 10 &&
            m_PendingJobs.load(std::memory_order_relaxed) >= m_ActiveWorkers.load(std::memory_order_relaxed))
        {
            ++yields;
            Thread::Sleep(0);
            continue;
        }
        yields = 0;
        // A scheduler that still counted this worker as polling signalled nobody, so out of
        // the count first, then one more look before sleeping.
        polling = false;
        m_PollingWorkers.fetch_sub(1, std::memory_order_relaxed); // relaxed: the fence orders it
        // seq_cst: against the fence in SignalWorkers, either that scheduler reads this
        // decrement and signals, or the look below finds its work.
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (ExecuteOneJob(&polling))
        {
            polls = jobqueue_detail::kIdleWorkerPolls;
            continue;
        }
        m_ActiveWorkers.fetch_sub(1, std::memory_order_relaxed); // relaxed: a hint
        m_WorkerSemaphore->WaitForSignal();
        m_ActiveWorkers.fetch_add(1, std::memory_order_relaxed); // relaxed: a hint
        // Woken for work: more tends to follow, even when another thread took this.
        polls = jobqueue_detail::kIdleWorkerPolls;
    }
    if (polling)
        m_PollingWorkers.fetch_sub(1, std::memory_order_relaxed); // relaxed: a hint
    m_ActiveWorkers.fetch_sub(1, std::memory_order_relaxed);      // relaxed: a hint
}

bool JobQueue::ExecuteOneJob()
{
    return ExecuteOneJob(nullptr);
}

bool JobQueue::ExecuteOneJob(bool* workerPolling)
{
    if (AtomicNode* job = m_ReadyStack->Pop())
    {
        if (workerPolling != nullptr)
            WorkerTookJob(*workerPolling);
        Exec(static_cast<JobInfo*>(job), 1);
        return true;
    }
    return ExecuteJobFromQueue(workerPolling);
}

bool JobQueue::ExecuteJobFromQueue(bool* workerPolling)
{
    AtomicNode* node = m_Queue->Dequeue();
    if (node == nullptr)
        return false;
    if (workerPolling != nullptr)
        WorkerTookJob(*workerPolling);
    // The FIFO hands back another node than the one enqueued; it is the group's now.
    JobGroup* group = static_cast<JobGroup*>(node->data[0]);
    group->m_Node = node;
    uint64_t tag;
    AtomicNode* head = group->m_List.Load(tag);
    if ((tag & 1) == 0 && head != nullptr)
        Steal(group, head, tag, JobGroup::kHeldBit | 1, true);
    else
        ReleaseHold(group);
    return true;
}

bool JobQueue::ReleaseEntryFromQueue()
{
    AtomicNode* node = m_Queue->Dequeue();
    if (node == nullptr)
        return false;
    JobGroup* group = static_cast<JobGroup*>(node->data[0]);
    group->m_Node = node;
    uint64_t tag;
    AtomicNode* head = group->m_List.Load(tag);
    if ((tag & 1) == 0 && head != nullptr)
        Steal(group, head, tag, JobGroup::kHeldBit, false);
    else
        ReleaseHold(group);
    return true;
}

void JobQueue::SignalWorkers(int jobCount)
{
    if (jobCount <= 0)
        return;
    // seq_cst: orders the caller's queueing before the read of the polling count; pairs
    // with the fence of a worker that leaves the count to sleep (ProcessJobs).
    std::atomic_thread_fence(std::memory_order_seq_cst);
    // Relaxed: ordered by the fence above.
    if (m_PollingWorkers.load(std::memory_order_relaxed) > 0)
        return;
    m_WorkerSemaphore->Signal(std::min({jobCount, m_WorkerCount, int(jobqueue_detail::kWorkersWokenPerSignal)}));
}

void JobQueue::WorkerTookJob(bool& polling)
{
    if (polling)
    {
        polling = false;
        m_PollingWorkers.fetch_sub(1, std::memory_order_relaxed); // relaxed: a hint
    }
    // Relaxed: hints. The job just taken still counts as pending. A wake-up missed here
    // loses no work: this worker looks again after its job, as the pollers do.
    if (m_PendingJobs.load(std::memory_order_relaxed) - 1 > m_PollingWorkers.load(std::memory_order_relaxed) &&
        m_WorkerSemaphore->GetCount() < 0)
        m_WorkerSemaphore->Signal(1);
}

// ---------------------------------------------------------------------------
// Groups

JobGroupID JobQueue::GetJobGroupID(JobGroup* group) const
{
    JobGroupID id;
    if (group == nullptr)
        return id;
    id.group = group;
    id.version = (static_cast<uint32_t>(group->m_List.Tag()) & ~1u) + 2;
    return id;
}

bool JobQueue::IsGroupDone(const JobGroup* group, uint32_t version)
{
    if (group->m_IsNullGroup.load(std::memory_order_relaxed))
        return true;
    // Acquire: the jobs' writes, published by the completing swap, are visible
    // once the finished tag is seen.
    uint32_t tag = static_cast<uint32_t>(group->m_List.TagAcquire());
    return tag != version - 2 && tag != version - 1;
}

bool JobQueue::HasJobGroupCompleted(JobGroupID id)
{
    return id.group == nullptr || IsGroupDone(id.group, id.version);
}

int JobQueue::UnstartedJobCount(const JobGroup* group)
{
    // Relaxed: read by the thread that holds the group's unclaimed chain.
    int count = static_cast<int>(group->m_Count.load(std::memory_order_relaxed) & JobGroup::kCountMask);
    return std::max(0, count - (group->m_CombineFunc != nullptr ? 1 : 0));
}

JobGroup* JobQueue::CreateGroup(int jobCount, JobGroupID dependency)
{
    jobCount = std::max(jobCount, 0);
    // A scheduled group returns to the pool only when its entry leaves the FIFO,
    // even once a waiter has run its jobs. With the workers kept off the
    // processor for a few frames, the entries of every group the main thread
    // waited for would pile up and the pool grow; the scheduler takes them out
    // itself then, running nothing.
    while (g_GroupPool->IsEmpty() && ReleaseEntryFromQueue())
    {
    }
    JobGroup* group = AllocateGroup();
    // Relaxed: see the fields; a pooled group is never the null group.
    group->m_Queue.store(this, std::memory_order_relaxed);
    group->m_Priority = kNormalJobPriority;
    group->m_CombineFunc = nullptr;
    group->m_CombineUserData = nullptr;
    // Relaxed: the group is not shared yet; scheduling publishes it.
    group->m_BatchDispatcher.store(nullptr, std::memory_order_relaxed);
    group->m_BatchOwnerThread.store(0, std::memory_order_relaxed);

    JobGroup* dependencyGroup = dependency.group;
    if (dependencyGroup != nullptr && !IsGroupDone(dependencyGroup, dependency.version))
    {
        group->m_DependencyGroup = dependencyGroup;
        group->m_DependencyVersion = dependency.version;
    }
    else
    {
        group->m_DependencyGroup = nullptr;
        group->m_DependencyVersion = 0;
    }

    JobInfo* first = nullptr;
    JobInfo* last = nullptr;
    for (int i = 0; i < jobCount; ++i)
    {
        JobInfo* job = AllocateJob();
        job->SetNext(nullptr);
        job->SetData(0, nullptr);
        job->SetData(1, nullptr);
        job->SetData(2, nullptr);
        job->group = group;
        if (last != nullptr)
            last->SetNext(job);
        else
            first = job;
        last = job;
    }
    group->m_LastJob = last;
    group->m_Count.store(static_cast<uint32_t>(jobCount), std::memory_order_relaxed); // relaxed: as above
    // A recycled group goes on from its last (even) tag, so earlier IDs read as finished.
    group->m_List.Reset(first, group->m_List.Tag());
    return group;
}

JobGroupID JobQueue::ScheduleGroup(JobGroup* group, JobPriority priority)
{
    if (group == nullptr)
        return JobGroupID();
    int jobs = UnstartedJobCount(group);
    if (jobs == 0)
    {
        // Nothing to run: the group goes straight back.
        AtomicNode* chain = group->m_List.Touch(group->m_List.Tag() + 2);
        while (chain != nullptr)
        {
            AtomicNode* next = chain->Next();
            ReleaseJob(chain);
            chain = next;
        }
        group->m_Count.store(0, std::memory_order_relaxed); // relaxed: the group is not shared
        RecycleGroup(group);
        return JobGroupID();
    }

    JobGroupID id = GetJobGroupID(group);
    // Relaxed: a hint.
    m_PendingJobs.fetch_add(jobs, std::memory_order_relaxed);
    group->m_Priority = priority;
    if (priority == kHighJobPriority)
    {
        uint64_t tag;
        AtomicNode* head = group->m_List.Load(tag);
        group->m_List.Clear(head, tag); // nobody else knows the group yet
        ScheduleDependencies(group, static_cast<JobInfo*>(head), group->m_LastJob);
        return id;
    }
    // Relaxed: the enqueue below publishes it.
    group->m_Count.fetch_or(JobGroup::kHeldBit, std::memory_order_relaxed);
    m_Queue->Enqueue(group->m_Node);
    SignalWorkers(jobs);
    return id;
}

void JobQueue::ScheduleGroups(JobGroup* first, JobGroup* last)
{
    if (first == nullptr || last == nullptr)
        return;
    int jobs = 0;
    for (AtomicNode* node = first->m_Node; node != nullptr; node = node->_next)
    {
        JobGroup* group = static_cast<JobGroup*>(node->data[0]);
        jobs += UnstartedJobCount(group);
        // Release: a later wait that sees no batch sees the group enqueued.
        group->m_BatchDispatcher.store(nullptr, std::memory_order_release);
        if (node == last->m_Node)
            break;
    }
    m_Queue->EnqueueAll(first->m_Node, last->m_Node);
    SignalWorkers(jobs);
}

JobGroupID JobQueue::ScheduleJob(JobFunc* func, void* userData, JobGroupID dependency, JobPriority priority)
{
    if (func == nullptr)
    {
        ErrorString("ScheduleJob: the job has no function; nothing is scheduled");
        return JobGroupID();
    }
    JobGroup* group = CreateGroup(1, dependency);
    JobInfo* job = static_cast<JobInfo*>(group->m_List.Peek());
    job->SetData(0, reinterpret_cast<void*>(func));
    job->SetData(1, userData);
    return ScheduleGroup(group, priority);
}

namespace jobqueue_detail
{
bool CheckForEachCount(const char* caller, JobForEachFunc* func, int count)
{
    if (func == nullptr)
    {
        ErrorStringMsg("%s: the job has no function; nothing is scheduled", caller);
        return false;
    }
    if (count > static_cast<int>(kJobIndexMask) + 1)
    {
        ErrorStringMsg("%s: %d jobs are more than a group holds (%u); nothing is scheduled", caller, count,
                       kJobIndexMask + 1);
        return false;
    }
    return count > 0;
}

void FillForEachJobs(JobGroup* group, JobForEachFunc* func, void* userData, JobFunc* combine)
{
    uint32_t index = 0;
    for (AtomicNode* job = group->m_List.Peek(); job != nullptr; job = job->_next, ++index)
    {
        job->SetData(0, reinterpret_cast<void*>(func));
        job->SetData(1, userData);
        job->SetData(2, reinterpret_cast<void*>(static_cast<uintptr_t>(index | 0xC0000000u)));
    }
    if (combine != nullptr)
    {
        group->m_CombineFunc = combine;
        group->m_CombineUserData = userData;
        group->m_Count.fetch_add(1, std::memory_order_relaxed); // relaxed: the group is not shared yet
    }
}
} // namespace jobqueue_detail

JobGroupID JobQueue::ScheduleJobsForEach(JobForEachFunc* func, void* userData, int count, JobFunc* combine,
                                         JobGroupID dependency, JobPriority priority)
{
    if (!jobqueue_detail::CheckForEachCount("ScheduleJobsForEach", func, count))
        return JobGroupID();
    JobGroup* group = CreateGroup(count, dependency);
    jobqueue_detail::FillForEachJobs(group, func, userData, combine);
    return ScheduleGroup(group, priority);
}

JobGroupID JobQueue::ScheduleDifferentJobs(const JobFunctionAndData* jobs, int count, JobGroupID dependency,
                                           JobPriority priority)
{
    if (count <= 0)
        return JobGroupID();
    if (jobs == nullptr || count > static_cast<int>(kJobIndexMask) + 1)
    {
        ErrorString("ScheduleDifferentJobs: no job array, or too many jobs; nothing is scheduled");
        return JobGroupID();
    }
    for (int i = 0; i < count; ++i)
    {
        if (jobs[i].function == nullptr)
        {
            ErrorStringMsg("ScheduleDifferentJobs: job %d has no function; nothing is scheduled", i);
            return JobGroupID();
        }
    }
    JobGroup* group = CreateGroup(count, dependency);
    int index = 0;
    for (AtomicNode* job = group->m_List.Peek(); job != nullptr; job = job->_next, ++index)
    {
        job->SetData(0, reinterpret_cast<void*>(jobs[index].function));
        job->SetData(1, jobs[index].userData);
        job->SetData(2, reinterpret_cast<void*>(static_cast<uintptr_t>(kJobFlagDifferentJobs)));
    }
    return ScheduleGroup(group, priority);
}

namespace jobqueue_detail
{
void HoldInBatch(JobGroup* group, JobGroup* previousGroup)
{
    // Relaxed: the group is not shared until the batch is enqueued.
    group->m_Count.fetch_or(JobGroup::kHeldBit, std::memory_order_relaxed);
    group->m_Node->SetNext(nullptr);
    if (previousGroup != nullptr)
        previousGroup->m_Node->SetNext(group->m_Node);
}
} // namespace jobqueue_detail

JobGroup* JobQueue::CreateJobBatch(JobFunc* func, void* userData, JobGroupID dependency, JobGroup* previousGroup)
{
    if (func == nullptr)
    {
        ErrorString("CreateJobBatch: the job has no function; nothing is scheduled");
        return nullptr;
    }
    JobGroup* group = CreateGroup(1, dependency);
    AtomicNode* job = group->m_List.Peek();
    job->SetData(0, reinterpret_cast<void*>(func));
    job->SetData(1, userData);
    // Counted now: jobs of a held group can be stolen by a waiter before the batch goes out.
    m_PendingJobs.fetch_add(1, std::memory_order_relaxed); // relaxed: a hint
    jobqueue_detail::HoldInBatch(group, previousGroup);
    return group;
}

JobGroup* JobQueue::CreateForEachJobBatch(JobForEachFunc* func, void* userData, int count, JobFunc* combine,
                                          JobGroupID dependency, JobGroup* previousGroup)
{
    if (!jobqueue_detail::CheckForEachCount("CreateForEachJobBatch", func, count))
        return nullptr;
    JobGroup* group = CreateGroup(count, dependency);
    jobqueue_detail::FillForEachJobs(group, func, userData, combine);
    m_PendingJobs.fetch_add(count, std::memory_order_relaxed); // relaxed: a hint
    jobqueue_detail::HoldInBatch(group, previousGroup);
    return group;
}

// ---------------------------------------------------------------------------
// Running jobs

void JobQueue::PushReady(JobGroup* group, JobInfo* first, JobInfo* last, int jobCount)
{
    JobQueue* queue = group->m_Queue.load(std::memory_order_relaxed);
    queue->m_ReadyStack->PushAll(first, last);
    queue->SignalWorkers(jobCount);
}

void JobQueue::ScheduleDependencies(JobGroup* group, JobInfo* first, JobInfo* last)
{
    for (;;)
    {
        JobGroup* dependency = group->m_DependencyGroup;
        uint32_t version = group->m_DependencyVersion;
        if (dependency == nullptr)
        {
            PushReady(group, first, last, UnstartedJobCount(group));
            return;
        }
        uint64_t tag;
        AtomicNode* dependencyHead = dependency->m_List.Load(tag);
        uint32_t state = static_cast<uint32_t>(tag);
        if (state == version - 1)
        {
            // Running: released when it completes. A failed add means it just finished.
            if (dependency->m_List.Add(first, last, tag))
                return;
            continue;
        }
        if (state == version - 2 && dependencyHead != nullptr)
        {
            // Not started: claim it, hang our chain on it and go on with its own jobs.
            if (dependency->m_List.Clear(dependencyHead, tag) == nullptr)
                continue;
            bool attached = dependency->m_List.Add(first, last, tag + 1);
            AssertMsg(attached, "A claimed job group refused a dependent chain");
            group = dependency;
            first = static_cast<JobInfo*>(dependencyHead);
            last = dependency->m_LastJob;
            continue;
        }
        PushReady(group, first, last, UnstartedJobCount(group));
        return;
    }
}

bool JobQueue::Steal(JobGroup* group, AtomicNode* head, uint64_t tag, uint32_t decrement, bool runNow)
{
    bool fromQueue = (decrement & JobGroup::kHeldBit) != 0;
    if (head == nullptr || group->m_List.Clear(head, tag) == nullptr)
    {
        if (fromQueue)
            ReleaseHold(group);
        return false;
    }
    JobInfo* first = static_cast<JobInfo*>(head);
    JobInfo* last = group->m_LastJob;
    JobGroup* dependency = group->m_DependencyGroup;
    if (dependency != nullptr && !IsGroupDone(dependency, group->m_DependencyVersion))
    {
        ScheduleDependencies(group, first, last);
        if (fromQueue)
            ReleaseHold(group);
        return false;
    }
    int jobs = UnstartedJobCount(group);
    if (!runNow)
    {
        PushReady(group, first, last, jobs);
        if (fromQueue)
            ReleaseHold(group);
        return false;
    }
    if (first != last)
        PushReady(group, static_cast<JobInfo*>(first->_next), last, jobs - 1);
    return Exec(first, decrement);
}

bool JobQueue::Exec(JobInfo* job, uint32_t decrement)
{
    JobGroup* group = job->group;
    // Relaxed: a hint.
    group->m_Queue.load(std::memory_order_relaxed)->m_PendingJobs.fetch_sub(1, std::memory_order_relaxed);

    // Read while this job still counts: once it is subtracted the group may be reused.
    JobGroup* dependency = group->m_DependencyGroup;
    uint32_t dependencyVersion = group->m_DependencyVersion;
    JobFunc* combine = group->m_CombineFunc;
    void* combineUserData = group->m_CombineUserData;
    if (dependency != nullptr && !IsGroupDone(dependency, dependencyVersion))
    {
        JobGroupID dependencyID;
        dependencyID.group = dependency;
        dependencyID.version = dependencyVersion;
        dependency->m_Queue.load(std::memory_order_relaxed)->WaitForJobGroup(dependencyID);
    }

    uint32_t flags = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(job->data[2]));
    void* function = job->data[0];
    void* userData = job->data[1];
    ReleaseJob(job);

    uint32_t remaining;
    {
        jobqueue_detail::ExecutingScope scope(group, static_cast<uint32_t>(group->m_List.Tag()) + 1);
        if (flags & kJobFlagForEach)
            reinterpret_cast<JobForEachFunc*>(function)(userData, flags & kJobIndexMask);
        else
            reinterpret_cast<JobFunc*>(function)(userData);

        // acq_rel: releases this job's writes and, for the thread that finishes
        // the group, acquires every other job's.
        remaining = group->m_Count.fetch_sub(decrement, std::memory_order_acq_rel) - decrement;
        if ((remaining & JobGroup::kCountMask) == 1 && combine != nullptr)
        {
            combine(combineUserData);
            remaining = group->m_Count.fetch_sub(1, std::memory_order_acq_rel) - 1; // acq_rel: as above
        }
    }
    if ((remaining & JobGroup::kCountMask) != 0)
        return false;
    CompleteGroup(group, remaining == 0);
    return true;
}

void JobQueue::CompleteGroup(JobGroup* group, bool recycle)
{
    uint64_t tag = group->m_List.Tag();
    AssertMsg((tag & 1) == 1, "Completing a job group that was not claimed");
    AtomicNode* entries = group->m_List.Touch(tag + 1);
    // Nothing below reads the group, which may be reused from here on.
    if (recycle)
        RecycleGroup(group);

    JobQueue* queue = nullptr;
    JobInfo* first = nullptr;
    JobInfo* last = nullptr;
    int count = 0;
    while (entries != nullptr)
    {
        JobInfo* job = static_cast<JobInfo*>(entries);
        entries = entries->Next();
        if (job->data[0] == jobqueue_detail::WaiterFunction())
        {
            Semaphore* semaphore = static_cast<Semaphore*>(job->data[1]);
            ReleaseJob(job);
            semaphore->Signal();
            continue;
        }
        JobQueue* owner = job->group->m_Queue.load(std::memory_order_relaxed);
        if (queue == nullptr)
            queue = owner;
        if (owner != queue)
        {
            owner->m_ReadyStack->Push(job);
            owner->SignalWorkers(1);
            continue;
        }
        job->SetNext(nullptr);
        if (last != nullptr)
            last->SetNext(job);
        else
            first = job;
        last = job;
        ++count;
    }
    if (first != nullptr)
    {
        queue->m_ReadyStack->PushAll(first, last);
        queue->SignalWorkers(count);
    }
}

void JobQueue::ReleaseHold(JobGroup* group)
{
    // acq_rel: as in Exec; whoever takes the count to 0 owns the group.
    uint32_t remaining = group->m_Count.fetch_sub(JobGroup::kHeldBit, std::memory_order_acq_rel) - JobGroup::kHeldBit;
    if (remaining != 0)
        return;
    // The last job has finished, but its thread may still be completing the group.
    // Acquire: the completion's list swap happens before the reuse.
    while ((group->m_List.TagAcquire() & 1) != 0)
        AtomicList::Relax();
    RecycleGroup(group);
}

// ---------------------------------------------------------------------------
// Waiting

bool JobQueue::SignalOnFinish(JobGroupID id, Semaphore& semaphore)
{
    JobGroup* group = id.group;
    if (group == nullptr || group->m_IsNullGroup.load(std::memory_order_relaxed))
        return false;
    JobInfo* waiter = AllocateJob();
    waiter->data[0] = jobqueue_detail::WaiterFunction();
    waiter->data[1] = &semaphore;
    waiter->data[2] = nullptr;
    waiter->group = nullptr;
    for (;;)
    {
        uint64_t tag = group->m_List.Tag();
        if (static_cast<uint32_t>(tag) != id.version - 1)
            break;
        if (group->m_List.Add(waiter, waiter, tag))
            return true;
    }
    ReleaseJob(waiter);
    return false;
}

bool JobQueue::WaitForJobGroup(JobGroupID id)
{
    JobGroup* group = id.group;
    if (group == nullptr || IsGroupDone(group, id.version))
        return true;
    if (jobqueue_detail::IsExecutingOnThisThread(id))
    {
        ErrorString("WaitForJobGroup: one of the group's jobs runs further up this thread's stack, so the group "
                    "cannot finish while this thread waits; not waiting");
        return false;
    }

    // A group still in an unsent batch of this thread goes out first.
    // Acquire: pairs with the release stores of the batch owner.
    if (JobBatchDispatcher* batch = group->m_BatchDispatcher.load(std::memory_order_acquire))
    {
        // Relaxed: written before the dispatcher pointer that was just acquired.
        if (group->m_BatchOwnerThread.load(std::memory_order_relaxed) == jobqueue_internal::CurrentThreadToken())
            batch->KickJobs();
    }

    uint64_t tag;
    AtomicNode* head = group->m_List.Load(tag);
    if (static_cast<uint32_t>(tag) == id.version - 2 && head != nullptr)
    {
        if (Steal(group, head, tag, 1, true))
            return true;
    }

    JobQueue* helped = group->m_Queue.load(std::memory_order_relaxed);
    bool mainThread = CurrentThreadIsMainThread();
    int spins = 0;
    int polls = jobqueue_detail::kMainThreadWaitPolls;
    while (!IsGroupDone(group, id.version))
    {
        if (AtomicNode* job = helped->m_ReadyStack->Pop())
        {
            Exec(static_cast<JobInfo*>(job), 1);
            spins = 0;
            polls = jobqueue_detail::kMainThreadWaitPolls;
            continue;
        }
        if (mainThread && polls > 0)
        {
            --polls;
            AtomicList::Relax();
            continue;
        }
        if (mainThread)
        {
            Semaphore& semaphore = jobqueue_detail::ThreadWaitSemaphore();
            if (helped->SignalOnFinish(id, semaphore))
                semaphore.WaitForSignal();
            continue;
        }
        jobqueue_detail::SpinPause(spins);
    }
    return true;
}

// ---------------------------------------------------------------------------
// The engine's worker queue

void CreateJobQueue(const char* queueName, const char* threadName, int threadCount)
{
    if (jobqueue_detail::g_JobQueue != nullptr)
    {
        ErrorString("CreateJobQueue: the job queue exists already");
        return;
    }
    jobqueue_detail::g_JobQueue = ORRERY_NEW(JobQueue, kMemThread)(queueName, threadName, threadCount);
}

void DestroyJobQueue()
{
    ORRERY_DELETE(jobqueue_detail::g_JobQueue, kMemThread);
}

JobQueue* GetJobQueue()
{
    return jobqueue_detail::g_JobQueue;
}

bool JobQueueCreated()
{
    return jobqueue_detail::g_JobQueue != nullptr;
}
