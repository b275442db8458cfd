#pragma once
// Scheduling through fences: a fence names the last work scheduled into it,
// and every schedule call first completes what the fence still holds.
//
//   JobFence fence;
//   ScheduleJobForEachInternal(fence, Animate, &state, jobCount, Combine);   // combine runs after all jobs
//   JobFence upload;
//   ScheduleJobDependsInternal(upload, Upload, &state, fence);               // runs after fence
//   ...
//   CompleteFenceInternal(upload);   // helps with the work, waits, empties the fence
//
// Several groups behind one fence:
//
//   JobFence set;
//   BeginJobSet(set, 2);
//   ScheduleJobForEachJobSetInternal(set, Cull, &a, 4, JobFence(), nullptr);
//   ScheduleJobForEachJobSetInternal(set, Cull, &b, 4, JobFence(), nullptr);
//   EndJobSet(set);                  // the fence now stands for both
//   CompleteFenceInternal(set);
//
// Without a job queue the jobs run at once on the calling thread.
#include "Runtime/Jobs/JobTypes.h"

void ScheduleJobInternal(JobFence& fence, JobFunc* func, void* userData, JobPriority priority = kNormalJobPriority);
void ScheduleJobDependsInternal(JobFence& fence, JobFunc* func, void* userData, const JobFence& dependsOn,
                                JobPriority priority = kNormalJobPriority);
void ScheduleDifferentJobsConcurrent(JobFence& fence, const JobFunctionAndData* jobs, int count,
                                     JobPriority priority = kNormalJobPriority);
void ScheduleDifferentJobsConcurrentDepends(JobFence& fence, const JobFunctionAndData* jobs, int count,
                                            const JobFence& dependsOn, JobPriority priority = kNormalJobPriority);
// func (user data, index) for index 0..count-1; combine (user data), when given, once after all of them.
// A count of 0 schedules nothing, the combine step included.
void ScheduleJobForEachInternal(JobFence& fence, JobForEachFunc* func, void* userData, int count, JobFunc* combine,
                                JobPriority priority = kNormalJobPriority);
void ScheduleJobForEachDependsInternal(JobFence& fence, JobForEachFunc* func, void* userData, int count,
                                       const JobFence& dependsOn, JobFunc* combine,
                                       JobPriority priority = kNormalJobPriority);

// Waits for the fence's work, then empties it.
// False when the work cannot finish while this thread waits (a job of it runs
// further up this thread's stack): logged, and the fence is kept.
bool CompleteFenceInternal(JobFence& fence);
bool SyncFenceNoClear(const JobFence& fence);
bool IsFenceDone(const JobFence& fence);
// Forgets the work without waiting; it still runs.
void ClearFenceWithoutSync(JobFence& fence);

// A set of at most capacity groups, allocated under "TempJobAlloc" until the
// set is finished, so it must end and complete within a few frames.
void BeginJobSet(JobFence& fence, int capacity);
void ScheduleJobForEachJobSetInternal(JobFence& setFence, JobForEachFunc* func, void* userData, int count,
                                      const JobFence& dependsOn, JobFunc* combine,
                                      JobPriority priority = kNormalJobPriority);
void EndJobSet(JobFence& fence, JobPriority priority = kNormalJobPriority);

namespace JobSystem
{
// The worker queue ("Orrery Job System", "Worker Thread", one worker per
// processor but one), the background queue and the main thread's dispatcher.
void CreateJobSystem();
void DestroyJobSystem();
// Workers stop at once, background workers after their queued work; what
// is left runs on the calling thread.
void ShutdownJobThreads();
int GetJobQueueThreadCount();
bool ExecuteOneJobQueueJob();
} // namespace JobSystem
