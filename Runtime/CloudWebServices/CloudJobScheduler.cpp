/*
 * Runs jobs one at a time on a single queue thread by making each job depend on the one scheduled
 * before it. Initialize creates the queue, ScheduleJob extends the chain through m_Last, and Close
 * drains the queue before deleting it.
 */
#include "Runtime/CloudWebServices/CloudJobScheduler.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Logging/LogAssert.h"

namespace OrreryEngine
{
namespace CloudWebService
{
CloudJobScheduler::~CloudJobScheduler()
{
    // After an explicit Close this returns false and does nothing.
    Close();
}

bool CloudJobScheduler::Initialize()
{
    Mutex::AutoLock lock(m_Lock);
    if (m_Initialized)
        return false;
    m_Queue = ORRERY_NEW(JobQueue, kMemCloudService)("CloudJobScheduler", "Worker Thread", 1, kTempAllocatorSize,
                                                     kBelowNormalPriority);
    m_Last = JobGroupID();
    m_Initialized = true;
    return true;
}

bool CloudJobScheduler::Close()
{
    JobQueue* queue = nullptr;
    {
        Mutex::AutoLock lock(m_Lock);
        if (!m_Initialized)
            return false;
        queue = m_Queue;
    }
    // Outside the lock: a draining job may schedule another, which still runs.
    queue->Shutdown(kJobQueueFinishQueuedWork);
    Mutex::AutoLock lock(m_Lock);
    ORRERY_DELETE(m_Queue, kMemCloudService);
    m_Queue = nullptr;
    m_Last = JobGroupID();
    m_Initialized = false;
    return true;
}

void CloudJobScheduler::ScheduleJob(JobFunc* function, void* userData)
{
    Mutex::AutoLock lock(m_Lock);
    if (m_Queue == nullptr)
    {
        ErrorString("A cloud service job was scheduled without its worker thread; it does not run.");
        return;
    }
    // If A and then B are scheduled, B is given A's group to wait for. The first job gets the
    // default group that Initialize stored.
    m_Last = m_Queue->ScheduleJob(function, userData, m_Last, kNormalJobPriority);
}
} // namespace CloudWebService
} // namespace OrreryEngine
