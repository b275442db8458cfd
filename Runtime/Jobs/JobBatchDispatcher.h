#pragma once
// Collects job groups and sends them to the workers together, so that many
// small schedule calls cost one enqueue and one wake-up:
//
//   JobBatchDispatcher dispatcher;                   // normal priority, kicks every worker-count jobs
//   for (int i = 0; i < count; ++i)
//       dispatcher.ScheduleJobForEachInternal(fences[i], Work, &data[i], 4, JobFence(), nullptr);
//   dispatcher.KickJobs();                           // the destructor kicks what is left
//
// A dispatcher belongs to the thread that uses it. Waiting on a fence of a
// group still in its batch sends the batch first when the waiter is that
// thread; any other thread takes the group's jobs itself.
#include "Runtime/Jobs/JobTypes.h"

class JobQueue;

class JobBatchDispatcher
{
public:
    enum
    {
        kKickNever = -1,
        kKickAtWorkerCount = -2
    };

    // maxJobs: a kick whenever that many jobs are batched; -1 never, -2 the worker count (at least 1).
    explicit JobBatchDispatcher(JobPriority priority = kNormalJobPriority, int maxJobs = kKickAtWorkerCount);
    ~JobBatchDispatcher();
    JobBatchDispatcher(const JobBatchDispatcher&) = delete;
    JobBatchDispatcher& operator=(const JobBatchDispatcher&) = delete;

    // Both first complete the fence, then batch a group that runs after
    // dependsOn (or the default dependency when it is empty) and store its ID in the fence.
    void ScheduleJobDependsInternal(JobFence& fence, JobFunc* func, void* userData, const JobFence& dependsOn);
    void ScheduleJobForEachInternal(JobFence& fence, JobForEachFunc* func, void* userData, int count,
                                    const JobFence& dependsOn, JobFunc* combine);
    void KickJobs();

    int GetJobsBatched() const { return m_JobsBatched; }

private:
    void AddGroup(JobQueue* queue, JobGroup* group, JobFence& fence, int jobCount);

    JobQueue* m_Queue;
    JobGroup* m_FirstGroup;
    JobGroup* m_LastGroup;
    JobGroupID m_DefaultDependency;
    JobPriority m_Priority;
    int m_MaxJobs;
    int m_JobsBatched;
};

// The engine's dispatcher for the main thread: normal priority, kicked by its owner only.
void InitializeBatchedJobs();
void CleanupBatchedJobs();
JobBatchDispatcher* GetBatchedJobs();
