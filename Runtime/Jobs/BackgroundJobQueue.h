#pragma once
// Low-priority work that may take many frames (decompression, file
// transfers), on 16 "BackgroundWorker" threads apart from the job workers, and
// the queue through which such work hands results back to the main thread:
//
//   BackgroundJobQueue& background = *GetBackgroundJobQueue();
//   JobFence done = background.ScheduleJobInternal(Decompress, &request, JobFence());
//   ...
//   // in Decompress, on a background worker:
//   GetBackgroundJobQueue()->ScheduleMainThreadJobInternal(Integrate, &request);
//   ...
//   background.ExecuteMainThreadJobs();   // once per frame on the main thread
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Jobs/JobTypes.h"

#include <atomic>
#include <cstdint>

class AtomicQueue;
class AtomicStack;
class JobQueue;

class BackgroundJobQueue
{
public:
    enum
    {
        kBackgroundWorkerCount = 16,
        kBackgroundTempAllocatorSize = 32 * 1024
    };

    explicit BackgroundJobQueue(MemLabelId label);
    // Finishes the queued work and runs the main-thread jobs still waiting.
    ~BackgroundJobQueue();
    BackgroundJobQueue(const BackgroundJobQueue&) = delete;
    BackgroundJobQueue& operator=(const BackgroundJobQueue&) = delete;

    // Runs after dependsOn (empty: at once), at normal priority.
    JobFence ScheduleJobInternal(JobFunc* func, void* userData, const JobFence& dependsOn);
    // From any thread; runs on the next ExecuteMainThreadJobs.
    void ScheduleMainThreadJobInternal(JobFunc* func, void* userData);
    // Runs, in order, the main-thread jobs queued when it was called; the
    // ones they queue wait for the next call.
    void ExecuteMainThreadJobs();
    // The workers finish the queued work and are joined.
    void Shutdown();

    JobQueue* GetQueue() const { return m_Queue; }
    MemLabelId GetLabel() const { return m_Label; }

private:
    JobQueue* m_Queue;
    AtomicQueue* m_MainThreadJobs;
    AtomicStack* m_FreeMainThreadNodes;
    // Jobs in m_MainThreadJobs; bounds one ExecuteMainThreadJobs call.
    std::atomic<int32_t> m_MainThreadJobCount{0};
    MemLabelId m_Label;
};

void CreateBackgroundJobQueue(MemLabelId label);
void DestroyBackgroundJobQueue();
BackgroundJobQueue* GetBackgroundJobQueue();
