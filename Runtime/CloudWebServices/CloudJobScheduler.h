#pragma once
// The one worker thread of a cloud service: its event jobs, uploads, retries
// and file reads run there one at a time, in the order they were scheduled.
//
//   CloudJobScheduler scheduler;
//   scheduler.Initialize();                    // "Worker Thread" of queue "CloudJobScheduler"
//   scheduler.ScheduleJob(&Archive, &session);   // from any thread
//   scheduler.Close();                          // runs what is queued, then stops
//
// The event manager and the dispatcher hold only the interface.
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Threads/Mutex.h"

class JobQueue;

namespace OrreryEngine
{
namespace CloudWebService
{
class ICloudJobScheduler
{
public:
    virtual bool Initialize() = 0;
    virtual bool Close() = 0;
    virtual void ScheduleJob(JobFunc* function, void* userData) = 0;
    virtual ~ICloudJobScheduler() = default;
};

class CloudJobScheduler : public ICloudJobScheduler
{
public:
    enum
    {
        kTempAllocatorSize = 32768
    };
    CloudJobScheduler() = default;
    ~CloudJobScheduler() override;
    CloudJobScheduler(const CloudJobScheduler&) = delete;
    CloudJobScheduler& operator=(const CloudJobScheduler&) = delete;

    // False, changing nothing, when already initialised.
    bool Initialize() override;
    // Lets every queued job finish, then stops the thread; false when not initialised.
    bool Close() override;
    // Without a thread (before Initialize or after Close) the job is dropped with an error.
    void ScheduleJob(JobFunc* function, void* userData) override;

    bool IsInitialized() const { return m_Initialized; }

private:
    bool m_Initialized = false;
    JobQueue* m_Queue = nullptr;
    // Each job waits for the one scheduled before it, so the order holds
    // whatever order the queue takes ready work in.
    Mutex m_Lock;
    JobGroupID m_Last;
};
} // namespace CloudWebService
} // namespace OrreryEngine
