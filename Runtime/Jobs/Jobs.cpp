/*
 * Maps fences onto the job queue: scheduling into a plain fence first completes what it holds,
 * turns the dependency into a group ID the queue can take, then stores the returned group. Without
 * a queue the work runs on the calling thread and the fence stays empty. An open job set travels
 * in the same fence type, with the pointer addressing a JobSetData and an odd version marking it,
 * so that mark must be tested before the pointer is used as a group. BeginJobSet allocates the
 * set, scheduling fills it, and EndJobSet replaces it with one ordinary job that waits for the
 * groups and frees it.
 */
#include "Runtime/Jobs/Jobs.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobBatchDispatcher.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Logging/LogAssert.h"

#include <cstddef>

namespace jobfence_detail
{
// Real versions are even; an odd one marks a fence that holds an open job set.
const uint32_t kJobSetFenceVersion = 1;

// Header and entries share one allocation, so groups may be indexed past its declared size, up to
// capacity. Only the first count entries have been written.
struct JobSetData
{
    int capacity;
    int count;
    bool ended;
    JobGroupID groups[1]; // capacity entries
};

// Looks at the fence alone and never follows the pointer, whose type is not known until this test
// is made.
bool IsJobSetFence(const JobFence& fence)
{
    return fence.group != nullptr && (fence.version & 1) != 0;
}

JobSetData* GetJobSet(const JobFence& fence)
{
    return reinterpret_cast<JobSetData*>(fence.group);
}

// The wait goes to the queue recorded in the group, not to GetJobQueue(), so a group of the
// background queue can be waited for too. An empty ID counts as finished.
bool WaitForGroup(JobGroupID id)
{
    return id.group == nullptr || id.group->m_Queue.load(std::memory_order_relaxed)->WaitForJobGroup(id);
}

bool WaitForSetGroups(const JobSetData* set)
{
    bool all = true;
    // The wait stands left of &&, so one group that cannot be finished does not keep the later
    // ones from being waited for.
    for (int i = 0; i < set->count; ++i)
        all = WaitForGroup(set->groups[i]) && all;
    return all;
}

void FreeJobSet(JobSetData* set)
{
    ORRERY_FREE(kMemTempJobAlloc, set);
}

// The job that stands for an ended set.
void FinishJobSet(void* userData)
{
    JobSetData* set = static_cast<JobSetData*>(userData);
    // EndJobSet makes this job depend on the first group only, so the others are waited for here,
    // before the memory that lists them is released.
    WaitForSetGroups(set);
    FreeJobSet(set);
}

// The dependency a schedule call passes to the queue.
JobGroupID DependencyOf(const JobFence& dependsOn)
{
    // An open set's pointer addresses a JobSetData, which the queue must not receive as a group.
    // Its groups are waited for here and the dependency becomes empty.
    if (IsJobSetFence(dependsOn))
    {
        ErrorString("A job set that was not ended is used as a dependency; waiting for its groups instead");
        WaitForSetGroups(GetJobSet(dependsOn));
        return JobGroupID();
    }
    return dependsOn;
}

bool CheckFunction(const void* func, const char* caller)
{
    if (func != nullptr)
        return true;
    ErrorStringMsg("%s: the job has no function; nothing is scheduled", caller);
    return false;
}

void RunForEachInline(JobForEachFunc* func, void* userData, int count, JobFunc* combine)
{
    // Leaves before the combine step as well, so a count of 0 behaves as it does with a queue.
    if (count <= 0)
        return;
    for (int i = 0; i < count; ++i)
        func(userData, static_cast<unsigned>(i));
    if (combine != nullptr)
        combine(userData);
}
} // namespace jobfence_detail

void ScheduleJobInternal(JobFence& fence, JobFunc* func, void* userData, JobPriority priority)
{
    ScheduleJobDependsInternal(fence, func, userData, JobFence(), priority);
}

void ScheduleJobDependsInternal(JobFence& fence, JobFunc* func, void* userData, const JobFence& dependsOn,
                                JobPriority priority)
{
    // Must precede the reading of dependsOn: when both arguments are the same fence, a finished
    // wait empties it and the new job gets no dependency. A null function is rejected only after
    // this wait.
    CompleteFenceInternal(fence);
    if (!jobfence_detail::CheckFunction(reinterpret_cast<const void*>(func), "ScheduleJobDependsInternal"))
        return;
    JobGroupID dependency = jobfence_detail::DependencyOf(dependsOn);
    JobQueue* queue = GetJobQueue();
    if (queue == nullptr)
    {
        jobfence_detail::WaitForGroup(dependency);
        func(userData);
        return;
    }
    fence = queue->ScheduleJob(func, userData, dependency, priority);
}

void ScheduleDifferentJobsConcurrent(JobFence& fence, const JobFunctionAndData* jobs, int count, JobPriority priority)
{
    ScheduleDifferentJobsConcurrentDepends(fence, jobs, count, JobFence(), priority);
}

void ScheduleDifferentJobsConcurrentDepends(JobFence& fence, const JobFunctionAndData* jobs, int count,
                                            const JobFence& dependsOn, JobPriority priority)
{
    CompleteFenceInternal(fence);
    JobGroupID dependency = jobfence_detail::DependencyOf(dependsOn);
    JobQueue* queue = GetJobQueue();
    if (queue != nullptr)
    {
        fence = queue->ScheduleDifferentJobs(jobs, count, dependency, priority);
        return;
    }
    if (count <= 0)
        return;
    if (jobs == nullptr)
    {
        ErrorString("ScheduleDifferentJobsConcurrent: no job array; nothing is scheduled");
        return;
    }
    jobfence_detail::WaitForGroup(dependency);
    for (int i = 0; i < count; ++i)
    {
        // An entry without a function is logged and skipped; the others still run, in array order.
        if (jobfence_detail::CheckFunction(reinterpret_cast<const void*>(jobs[i].function),
                                           "ScheduleDifferentJobsConcurrent"))
            jobs[i].function(jobs[i].userData);
    }
}

void ScheduleJobForEachInternal(JobFence& fence, JobForEachFunc* func, void* userData, int count, JobFunc* combine,
                                JobPriority priority)
{
    ScheduleJobForEachDependsInternal(fence, func, userData, count, JobFence(), combine, priority);
}

void ScheduleJobForEachDependsInternal(JobFence& fence, JobForEachFunc* func, void* userData, int count,
                                       const JobFence& dependsOn, JobFunc* combine, JobPriority priority)
{
    CompleteFenceInternal(fence);
    if (!jobfence_detail::CheckFunction(reinterpret_cast<const void*>(func), "ScheduleJobForEachDependsInternal"))
        return;
    JobGroupID dependency = jobfence_detail::DependencyOf(dependsOn);
    JobQueue* queue = GetJobQueue();
    if (queue == nullptr)
    {
        jobfence_detail::WaitForGroup(dependency);
        jobfence_detail::RunForEachInline(func, userData, count, combine);
        return;
    }
    fence = queue->ScheduleJobsForEach(func, userData, count, combine, dependency, priority);
}

bool CompleteFenceInternal(JobFence& fence)
{
    if (fence.group == nullptr)
        return true;
    // EndJobSet leaves either the finishing job or, for a set without groups, an empty fence. The
    // wait below accepts both.
    if (jobfence_detail::IsJobSetFence(fence))
    {
        ErrorString("CompleteFenceInternal: the job set was not ended; ending it now");
        EndJobSet(fence);
    }
    // A wait that could not finish keeps the fence: the work is still pending.
    if (!jobfence_detail::WaitForGroup(fence))
        return false;
    fence = JobFence();
    return true;
}

bool SyncFenceNoClear(const JobFence& fence)
{
    if (fence.group == nullptr)
        return true;
    // The fence is const, so the set cannot be ended here; it stays open and can take more groups
    // afterwards.
    if (jobfence_detail::IsJobSetFence(fence))
    {
        ErrorString("SyncFenceNoClear: the job set was not ended; waiting for the groups it holds so far");
        return jobfence_detail::WaitForSetGroups(jobfence_detail::GetJobSet(fence));
    }
    return jobfence_detail::WaitForGroup(fence);
}

// Polls without waiting. An open set without groups reads as done, and may read as unfinished once
// something is scheduled into it.
bool IsFenceDone(const JobFence& fence)
{
    if (fence.group == nullptr)
        return true;
    if (jobfence_detail::IsJobSetFence(fence))
    {
        const jobfence_detail::JobSetData* set = jobfence_detail::GetJobSet(fence);
        for (int i = 0; i < set->count; ++i)
        {
            if (!JobQueue::HasJobGroupCompleted(set->groups[i]))
                return false;
        }
        return true;
    }
    return JobQueue::HasJobGroupCompleted(fence);
}

// An open set has no finishing job yet, so its memory is released here. An ended set is an
// ordinary fence, and FinishJobSet frees its memory.
void ClearFenceWithoutSync(JobFence& fence)
{
    if (jobfence_detail::IsJobSetFence(fence))
        jobfence_detail::FreeJobSet(jobfence_detail::GetJobSet(fence));
    fence = JobFence();
}

void BeginJobSet(JobFence& fence, int capacity)
{
    CompleteFenceInternal(fence);
    if (capacity < 0)
        capacity = 0;
    // The fields before groups, then the entries: with 8-byte pointers, capacity 3 takes 16 + 3 *
    // 16 = 64 bytes. Capacity 0 still gets the one declared entry, though the set then accepts no
    // group.
    size_t size = offsetof(jobfence_detail::JobSetData, groups) +
                  sizeof(JobGroupID) * static_cast<size_t>(capacity > 0 ? capacity : 1);
    jobfence_detail::JobSetData* set =
        static_cast<jobfence_detail::JobSetData*>(ORRERY_MALLOC_ALIGNED(kMemTempJobAlloc, size, 16));
    set->capacity = capacity;
    set->count = 0;
    set->ended = false;
    fence.group = reinterpret_cast<JobGroup*>(set);
    fence.version = jobfence_detail::kJobSetFenceVersion;
}

// Does not complete setFence first, since that would end the set. The set's count is a plain int,
// so only one thread at a time may fill a set.
void ScheduleJobForEachJobSetInternal(JobFence& setFence, JobForEachFunc* func, void* userData, int count,
                                      const JobFence& dependsOn, JobFunc* combine, JobPriority priority)
{
    if (!jobfence_detail::IsJobSetFence(setFence))
    {
        ErrorString("ScheduleJobForEachJobSetInternal: the fence holds no open job set; scheduling into it directly");
        ScheduleJobForEachDependsInternal(setFence, func, userData, count, dependsOn, combine, priority);
        return;
    }
    if (!jobfence_detail::CheckFunction(reinterpret_cast<const void*>(func), "ScheduleJobForEachJobSetInternal"))
        return;
    JobGroupID dependency = jobfence_detail::DependencyOf(dependsOn);
    JobQueue* queue = GetJobQueue();
    if (queue == nullptr)
    {
        jobfence_detail::WaitForGroup(dependency);
        jobfence_detail::RunForEachInline(func, userData, count, combine);
        return;
    }
    JobGroupID id = queue->ScheduleJobsForEach(func, userData, count, combine, dependency, priority);
    if (id.group == nullptr)
        return;
    jobfence_detail::JobSetData* set = jobfence_detail::GetJobSet(setFence);
    // Checked before the write because the memory ends after capacity entries. With capacity 1, a
    // second group is waited for here and the set keeps only the first.
    if (set->count >= set->capacity)
    {
        // The set cannot stand for this group, so it is finished before returning.
        ErrorStringMsg("ScheduleJobForEachJobSetInternal: the job set holds %d groups already; waiting for this one",
                       set->capacity);
        queue->WaitForJobGroup(id);
        return;
    }
    set->groups[set->count++] = id;
}

void EndJobSet(JobFence& fence, JobPriority priority)
{
    if (!jobfence_detail::IsJobSetFence(fence))
    {
        ErrorString("EndJobSet: the fence holds no open job set");
        return;
    }
    jobfence_detail::JobSetData* set = jobfence_detail::GetJobSet(fence);
    set->ended = true;
    // From here the local pointer owns the set, until it is freed or handed to the finishing job.
    fence = JobFence();
    JobQueue* queue = GetJobQueue();
    if (set->count == 0 || queue == nullptr)
    {
        // Nothing was scheduled, or it all ran at once.
        jobfence_detail::FreeJobSet(set);
        return;
    }
    // A job takes one dependency, so the first group holds this one back and FinishJobSet waits
    // for the rest. The priority applies to this job alone, not to the groups already scheduled.
    fence = queue->ScheduleJob(jobfence_detail::FinishJobSet, set, set->groups[0], priority);
}

namespace JobSystem
{
void CreateJobSystem()
{
    CreateJobQueue("Orrery Job System", "Worker Thread", JobQueue::kAutomaticThreadCount);
    CreateBackgroundJobQueue(kMemThread);
    InitializeBatchedJobs();
}

void DestroyJobSystem()
{
    CleanupBatchedJobs();
    DestroyBackgroundJobQueue();
    DestroyJobQueue();
}

// Stops the threads but leaves the queue objects in place; DestroyJobSystem removes them.
void ShutdownJobThreads()
{
    // Batched work goes out first, so that nothing is left behind in a batch.
    if (JobBatchDispatcher* batch = GetBatchedJobs())
        batch->KickJobs();
    if (JobQueue* queue = GetJobQueue())
        queue->Shutdown(kJobQueueStopNow);
    if (BackgroundJobQueue* background = GetBackgroundJobQueue())
        background->Shutdown();
}

int GetJobQueueThreadCount()
{
    JobQueue* queue = GetJobQueue();
    return queue != nullptr ? queue->GetWorkerCount() : 0;
}

bool ExecuteOneJobQueueJob()
{
    JobQueue* queue = GetJobQueue();
    return queue != nullptr && queue->ExecuteOneJob();
}
} // namespace JobSystem
