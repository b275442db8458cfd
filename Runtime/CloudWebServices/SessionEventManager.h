#pragma once
// Collects a cloud service's queued events in session containers: one active
// at a time, closed when full, when an event asks for it, when its archive
// timer runs out, or on flush, pause and stop; closed containers are archived
// and handed to the dispatcher.
//
//   SessionEventManager events;
//   events.Initialize(root, &scheduler);        // "<service folder>/ArchivedEvents"
//   events.Start(header, 300, 300);             // header JSON, events per container, timeout in s
//   events.QueueEvent(info);                    // any thread; handled on the scheduler's worker
//   events.PlayerLoopHandler();                 // main thread, each frame: the archive timer
//   events.Stop();
//
// Containers change only in jobs on the scheduler's single worker thread, and
// in Stop when no event job is pending.
#include "Runtime/CloudWebServices/CloudJobScheduler.h"
#include "Runtime/CloudWebServices/SessionContainer.h"
#include "Runtime/Threads/Mutex.h"

#include <atomic>
#include <cstdint>

namespace OrreryEngine
{
namespace CloudWebService
{
class IDataProducerListener
{
public:
    virtual void OnSessionContainerArchived(SessionContainer& container) = 0;
    virtual void OnSessionContainerArchivedAndReady(SessionContainer& container) = 0;
    virtual ~IDataProducerListener() = default;
};

class SessionEventManager
{
public:
    enum State
    {
        kNotInitialized = 0,
        kStarted = 1,
        kPaused = 2,
        kStopped = 3
    };
    enum
    {
        kContainerCount = 4,
        kNoContainer = 4
    };
    // Seconds since start-up for the archive timer; tests install theirs.
    typedef uint32_t (*SecondsSinceStartup)();
    static void SetClock(SecondsSinceStartup clock);

    bool Initialize(const core::string& archiveRoot, ICloudJobScheduler* scheduler);
    bool Close();
    bool Start(const core::string& sessionHeader, int32_t containerLimit, int32_t archiveTimeout);
    bool Pause(bool flush);
    bool FlushEvents();
    bool Stop();
    bool QueueEvent(CloudEventInfo& info);
    void PlayerLoopHandler();

    void SetListener(IDataProducerListener* listener) { m_Listener = listener; }
    State GetState() const { return State(m_State.load(std::memory_order_acquire)); }
    SessionContainer& GetContainer(int index) { return m_Containers[index]; }
    int GetActiveIndex() const { return m_ActiveIndex.load(std::memory_order_acquire); }
    int GetPendingEventJobs() const { return m_PendingEventJobs.load(std::memory_order_acquire); }
    bool IsTimerArmed() const { return m_TimerArmed.load(std::memory_order_acquire); }

    // The text of an event's dispatch format: "3|<url>", "2", or empty (the default).
    static core::string DispatchFormatText(const CloudEventInfo& info);

private:
    static void ProcessEventQueueJob(void* data);
    static void ProcessFlushEventsJob(void* data);
    static void OnTimerExpiredPerformArchiveJob(void* data);
    void ProcessEvent(CloudEventInfo& info);
    bool SetupNextActiveSessionContainer();
    SessionContainer* ActiveContainer();
    void ArchiveAndResetSessionContainer(SessionContainer& container);
    bool WriteAndHandOn(SessionContainer& container);
    void SessionContainerDoneArchiveIt(SessionContainer& container);
    void ArchivePendingEvents();
    void ArmTimer(SessionContainer& container);
    void DisarmTimer() { m_TimerArmed.store(false, std::memory_order_release); }
    void HandleTimerExpired();
    bool Accepting() const
    {
        const int state = m_State.load(std::memory_order_acquire);
        return state == kStarted || state == kPaused;
    }

    std::atomic<int> m_State{kNotInitialized};
    int32_t m_ContainerLimit = 0;
    int32_t m_ArchiveTimeout = 0;
    core::string m_SessionHeader{kMemCloudService};
    Mutex m_Lock;
    ICloudJobScheduler* m_Scheduler = nullptr;
    IDataProducerListener* m_Listener = nullptr;
    SessionContainer m_Containers[kContainerCount];
    std::atomic<int> m_ActiveIndex{kNoContainer};
    std::atomic<int> m_PendingEventJobs{0};
    std::atomic<bool> m_TimerArmed{false};
    // Written by the worker before it sets the timer flag (release); read after it (acquire).
    std::atomic<uint64_t> m_ArmedIdentity{0};
    uint64_t m_SeenIdentity = 0;
    uint32_t m_TimerStart = 0;
    // One timer job's container, set on the main thread before the job is scheduled.
    struct TimerJob
    {
        SessionEventManager* manager;
        int index;
    } m_TimerJobs[kContainerCount] = {};
};
} // namespace CloudWebService
} // namespace OrreryEngine
