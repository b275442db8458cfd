/*
 * Chains job groups through their queue nodes and hands the whole chain to the queue in one call.
 * Each schedule call completes the old fence, has the queue create a held group linked behind the
 * last one, and records it in AddGroup, which may kick the batch. Without a job queue the calls go
 * to the free scheduling functions instead. The batch state has no lock, so it must stay on one
 * thread.
 */
#include "Runtime/Jobs/JobBatchDispatcher.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Logging/LogAssert.h"

#include <algorithm>

namespace jobbatch_detail
{
JobBatchDispatcher* g_BatchedJobs = nullptr;
}

JobBatchDispatcher::JobBatchDispatcher(JobPriority priority, int maxJobs)
    : m_Queue(nullptr), m_FirstGroup(nullptr), m_LastGroup(nullptr), m_Priority(priority), m_MaxJobs(maxJobs),
      m_JobsBatched(0)
{
    // Resolved once: a dispatcher built before the job queue exists keeps a limit of 1 and kicks
    // after every group.
    if (m_MaxJobs == kKickAtWorkerCount)
        m_MaxJobs = std::max(1, GetJobQueue() != nullptr ? GetJobQueue()->GetWorkerCount() : 1);
}

JobBatchDispatcher::~JobBatchDispatcher()
{
    // Groups still batched point at this dispatcher; sending them clears that pointer before the
    // object goes away.
    KickJobs();
}

void JobBatchDispatcher::AddGroup(JobQueue* queue, JobGroup* group, JobFence& fence, int jobCount)
{
    group->m_Priority = m_Priority;
    // Relaxed, then release: a waiter that acquires the dispatcher sees the owner.
    group->m_BatchOwnerThread.store(jobqueue_internal::CurrentThreadToken(), std::memory_order_relaxed);
    group->m_BatchDispatcher.store(this, std::memory_order_release);
    if (m_FirstGroup == nullptr)
    {
        m_Queue = queue;
        m_FirstGroup = group;
    }
    m_LastGroup = group;
    // The ID must be taken before any kick, since a sent group can finish and be recycled under a
    // newer version.
    fence = queue->GetJobGroupID(group);
    // Groups are never split: with a limit of 4, two groups of 3 jobs go out together at 6.
    m_JobsBatched += jobCount;
    if (m_MaxJobs != kKickNever && m_JobsBatched >= m_MaxJobs)
        KickJobs();
}

void JobBatchDispatcher::ScheduleJobDependsInternal(JobFence& fence, JobFunc* func, void* userData,
                                                    const JobFence& dependsOn)
{
    // This wait can kick this very batch, so m_FirstGroup is read only afterwards.
    CompleteFenceInternal(fence);
    JobQueue* queue = m_FirstGroup != nullptr ? m_Queue : GetJobQueue();
    if (queue == nullptr)
    {
        ::ScheduleJobDependsInternal(fence, func, userData, dependsOn);
        return;
    }
    JobGroupID dependency = dependsOn.group != nullptr ? dependsOn : m_DefaultDependency;
    JobGroup* group = queue->CreateJobBatch(func, userData, dependency, m_LastGroup);
    if (group != nullptr)
        AddGroup(queue, group, fence, 1);
}

void JobBatchDispatcher::ScheduleJobForEachInternal(JobFence& fence, JobForEachFunc* func, void* userData, int count,
                                                    const JobFence& dependsOn, JobFunc* combine)
{
    CompleteFenceInternal(fence);
    // An open batch stays with the queue of its first group, because KickJobs sends the whole
    // chain there.
    JobQueue* queue = m_FirstGroup != nullptr ? m_Queue : GetJobQueue();
    if (queue == nullptr)
    {
        ScheduleJobForEachDependsInternal(fence, func, userData, count, dependsOn, combine);
        return;
    }
    JobGroupID dependency = dependsOn.group != nullptr ? dependsOn : m_DefaultDependency;
    JobGroup* group = queue->CreateForEachJobBatch(func, userData, count, combine, dependency, m_LastGroup);
    // A null group means a missing function or an unusable count, zero included; the batch is then
    // unchanged.
    if (group != nullptr)
        AddGroup(queue, group, fence, count);
}

void JobBatchDispatcher::KickJobs()
{
    if (m_FirstGroup == nullptr)
        return;
    JobGroup* first = m_FirstGroup;
    JobGroup* last = m_LastGroup;
    // Emptied before sending, as the groups may be reused once they are enqueued.
    m_FirstGroup = nullptr;
    m_LastGroup = nullptr;
    m_JobsBatched = 0;
    m_Queue->ScheduleGroups(first, last);
}

void InitializeBatchedJobs()
{
    if (jobbatch_detail::g_BatchedJobs != nullptr)
        return;
    jobbatch_detail::g_BatchedJobs =
        ORRERY_NEW(JobBatchDispatcher, kMemThread)(kNormalJobPriority, JobBatchDispatcher::kKickNever);
}

void CleanupBatchedJobs()
{
    // The destructor kicks leftover groups, so the job queue must still exist here.
    ORRERY_DELETE(jobbatch_detail::g_BatchedJobs, kMemThread);
}

JobBatchDispatcher* GetBatchedJobs()
{
    return jobbatch_detail::g_BatchedJobs;
}
