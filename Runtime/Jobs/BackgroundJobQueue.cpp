/*
 * Runs background jobs on a low-priority JobQueue and carries work back to the main thread through
 * an atomic queue. ScheduleMainThreadJobInternal fills a node and enqueues it;
 * ExecuteMainThreadJobs, which the main thread has to call, dequeues it, returns the node to a
 * free stack and runs the job. CreateBackgroundJobQueue makes the global instance, and the getter
 * returns null before that.
 */
#include "Runtime/Jobs/BackgroundJobQueue.h"

#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/AtomicQueue.h"
#include "Runtime/Threads/AtomicStack.h"

#include <new>

namespace backgroundjobs_detail
{
BackgroundJobQueue* g_BackgroundJobQueue = nullptr;
}

BackgroundJobQueue::BackgroundJobQueue(MemLabelId label)
    : m_Queue(nullptr), m_MainThreadJobs(nullptr), m_FreeMainThreadNodes(nullptr), m_Label(label)
{
    m_Queue = ORRERY_NEW(JobQueue, kMemThread)("Orrery Background Job System", "BackgroundWorker",
                                               kBackgroundWorkerCount, kBackgroundTempAllocatorSize, kLowPriority);
    m_MainThreadJobs = CreateAtomicQueue(kMemThread);
    m_FreeMainThreadNodes = CreateAtomicStack();
}

BackgroundJobQueue::~BackgroundJobQueue()
{
    Shutdown();
    // Main-thread jobs queued by the background work that just finished, then
    // whatever background work they queued in turn.
    ExecuteMainThreadJobs();
    Shutdown();
    ORRERY_DELETE(m_Queue, kMemThread);

    int dropped = 0;
    // What remains was queued too late for the drain above; the nodes are freed without calling
    // their functions.
    while (AtomicNode* node = m_MainThreadJobs->Dequeue())
    {
        ORRERY_FREE(kMemThread, node);
        ++dropped;
    }
    if (dropped > 0)
        WarningStringMsg("%d main-thread jobs queued during shut-down were not run", dropped);
    while (AtomicNode* node = m_FreeMainThreadNodes->Pop())
        ORRERY_FREE(kMemThread, node);
    DestroyAtomicQueue(m_MainThreadJobs, kMemThread);
    DestroyAtomicStack(m_FreeMainThreadNodes);
}

JobFence BackgroundJobQueue::ScheduleJobInternal(JobFunc* func, void* userData, const JobFence& dependsOn)
{
    return m_Queue->ScheduleJob(func, userData, dependsOn, kNormalJobPriority);
}

void BackgroundJobQueue::ScheduleMainThreadJobInternal(JobFunc* func, void* userData)
{
    if (func == nullptr)
    {
        ErrorString("ScheduleMainThreadJobInternal: the job has no function; nothing is scheduled");
        return;
    }
    AtomicNode* node = m_FreeMainThreadNodes->Pop();
    // The free stack starts empty, so nodes are allocated as needed and then reused until the
    // destructor frees them.
    if (node == nullptr)
        node = static_cast<AtomicNode*>(ORRERY_MALLOC_ALIGNED(kMemThread, sizeof(AtomicNode), 16));
    node->SetData(0, reinterpret_cast<void*>(func));
    node->SetData(1, userData);
    node->SetData(2, nullptr);
    m_MainThreadJobs->Enqueue(node);
    // Release: counted after the enqueue, so a reader of the count finds the node.
    m_MainThreadJobCount.fetch_add(1, std::memory_order_release);
}

void BackgroundJobQueue::ExecuteMainThreadJobs()
{
    // Acquire: pairs with the increment in ScheduleMainThreadJobInternal.
    int32_t count = m_MainThreadJobCount.load(std::memory_order_acquire);
    // The count read at the start bounds the loop, so a job that queues another cannot keep it
    // running: with 3 queued and one added by the first, this call runs 3 and leaves 1.
    for (int32_t i = 0; i < count; ++i)
    {
        AtomicNode* node = m_MainThreadJobs->Dequeue();
        if (node == nullptr)
            break;
        JobFunc* func = reinterpret_cast<JobFunc*>(node->data[0]);
        void* userData = node->data[1];
        // func and userData are copied out first, because once pushed the node can be taken and
        // overwritten by another thread, or by the job itself when it schedules more work.
        m_FreeMainThreadNodes->Push(node);
        // Relaxed: only bounds later calls; the queue orders the data.
        m_MainThreadJobCount.fetch_sub(1, std::memory_order_relaxed);
        func(userData);
    }
}

void BackgroundJobQueue::Shutdown()
{
    m_Queue->Shutdown(kJobQueueFinishQueuedWork);
}

void CreateBackgroundJobQueue(MemLabelId label)
{
    if (backgroundjobs_detail::g_BackgroundJobQueue != nullptr)
    {
        ErrorString("CreateBackgroundJobQueue: the background job queue exists already");
        return;
    }
    backgroundjobs_detail::g_BackgroundJobQueue = ORRERY_NEW(BackgroundJobQueue, label)(label);
}

void DestroyBackgroundJobQueue()
{
    BackgroundJobQueue* queue = backgroundjobs_detail::g_BackgroundJobQueue;
    if (queue == nullptr)
        return;
    // The label is stored in the queue, so it has to be read before the delete.
    MemLabelId label = queue->GetLabel();
    ORRERY_DELETE(queue, label);
    // Cleared after the delete, so jobs that the destructor runs can still reach the queue through
    // the getter.
    backgroundjobs_detail::g_BackgroundJobQueue = nullptr;
}

BackgroundJobQueue* GetBackgroundJobQueue()
{
    return backgroundjobs_detail::g_BackgroundJobQueue;
}
