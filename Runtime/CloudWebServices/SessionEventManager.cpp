/*
 * Collects queued events into one active container at a time, then closes it: writes it to the
 * archive and offers it to the listener. QueueEvent only counts the event, takes a reference and
 * schedules a job that does the filling. A container closes when it is full, when an event needs
 * another dispatch format, at the archive timeout, or on a flush or stop. The timer is split
 * between threads: a job arms it, PlayerLoopHandler watches the clock, and expiry schedules the
 * closing job.
 */
#include "Runtime/CloudWebServices/SessionEventManager.h"

#include "Runtime/Utilities/Format.h"

#include <chrono>

namespace OrreryEngine
{
namespace CloudWebService
{
namespace session_event_manager_detail
{
uint32_t SteadySeconds()
{
    // Time zero is the first call, not process start. Only differences are used, and a changed
    // wall clock can't disturb them.
    static const auto s_Start = std::chrono::steady_clock::now();
    return uint32_t(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - s_Start).count());
}

SessionEventManager::SecondsSinceStartup g_Clock = &SteadySeconds;
} // namespace session_event_manager_detail

using namespace session_event_manager_detail;

void SessionEventManager::SetClock(SecondsSinceStartup clock)
{
    g_Clock = clock != nullptr ? clock : &SteadySeconds;
}

// Builds the text that tells how a container must be sent. A single-send event gives 3, a bar and
// its URL; the second kind gives 2; anything else gives an empty text, which stands for the
// default.
core::string SessionEventManager::DispatchFormatText(const CloudEventInfo& info)
{
    if (info.dispatchKind == CloudEventInfo::kDispatchSingle)
        return Format("%u|%s", 3u, info.url.c_str());
    if (info.dispatchKind == CloudEventInfo::kDispatchFormat2)
        return core::string("2");
    return core::string();
}

// ---- Life cycle (the service handler's thread) -------------------------------------------------------

bool SessionEventManager::Initialize(const core::string& archiveRoot, ICloudJobScheduler* scheduler)
{
    if (GetState() != kNotInitialized)
        return false;
    m_Scheduler = scheduler;
    m_ActiveIndex.store(kNoContainer, std::memory_order_release);
    for (int i = 0; i < kContainerCount; ++i)
    {
        SessionContainer& container = m_Containers[i];
        container.ResetData();
        container.SetIndex(uint16_t(i));
        container.SetOwner(this);
        container.SetRootPath(archiveRoot);
        // The job records live in the manager, so the pointer handed to the scheduler later stays
        // valid and still tells which slot it means.
        m_TimerJobs[i] = {this, i};
    }
    m_State.store(kStopped, std::memory_order_release);
    return true;
}

bool SessionEventManager::Close()
{
    if (GetState() == kNotInitialized)
        return false;
    // Only the state changes. Jobs already scheduled still hold a pointer to this manager, so it
    // has to outlive them.
    m_State.store(kNotInitialized, std::memory_order_release);
    return true;
}

bool SessionEventManager::Start(const core::string& sessionHeader, int32_t containerLimit, int32_t archiveTimeout)
{
    const State state = GetState();
    if (state == kNotInitialized)
        return false;
    if (state == kStarted)
        return true;
    m_SessionHeader = sessionHeader;
    m_ContainerLimit = containerLimit;
    m_ArchiveTimeout = archiveTimeout;
    DisarmTimer();
    m_ArmedIdentity.store(0, std::memory_order_relaxed); // relaxed: the timer flag is clear
    m_SeenIdentity = 0;
    m_State.store(kStarted, std::memory_order_release);
    return true;
}

bool SessionEventManager::Pause(bool flush)
{
    if (GetState() != kStarted)
        return false;
    m_State.store(kPaused, std::memory_order_release);
    if (flush)
        m_Scheduler->ScheduleJob(&ProcessFlushEventsJob, this);
    return true;
}

bool SessionEventManager::FlushEvents()
{
    if (GetState() == kNotInitialized)
        return false;
    m_Scheduler->ScheduleJob(&ProcessFlushEventsJob, this);
    return true;
}

bool SessionEventManager::Stop()
{
    if (!Accepting())
        return false;
    m_State.store(kStopped, std::memory_order_release);
    DisarmTimer();
    // With jobs pending, the last of them closes the container.
    if (m_PendingEventJobs.load(std::memory_order_acquire) == 0 && ActiveContainer() != nullptr)
        ArchivePendingEvents();
    return true;
}

bool SessionEventManager::QueueEvent(CloudEventInfo& info)
{
    if (!Accepting())
        return false;
    // Counted before scheduling: the job may run at once, and Stop must already see it as pending.
    m_PendingEventJobs.fetch_add(1, std::memory_order_acq_rel);
    info.owner = this;
    info.Retain();
    m_Scheduler->ScheduleJob(&ProcessEventQueueJob, &info);
    return true;
}

// ---- Worker-thread jobs ----------------------------------------------------------------------------

void SessionEventManager::ProcessEventQueueJob(void* data)
{
    CloudEventInfo& info = *static_cast<CloudEventInfo*>(data);
    SessionEventManager& manager = *info.owner;
    manager.ProcessEvent(info);
    info.Release();
    // Lowered only after ProcessEvent, so a count of 1 inside it means that this job is the last
    // one pending.
    manager.m_PendingEventJobs.fetch_sub(1, std::memory_order_acq_rel);
}

void SessionEventManager::ProcessFlushEventsJob(void* data)
{
    SessionEventManager& manager = *static_cast<SessionEventManager*>(data);
    if (SessionContainer* active = manager.ActiveContainer())
    {
        manager.DisarmTimer();
        manager.ArchiveAndResetSessionContainer(*active);
    }
}

void SessionEventManager::OnTimerExpiredPerformArchiveJob(void* data)
{
    const TimerJob& job = *static_cast<TimerJob*>(data);
    SessionContainer& container = job.manager->m_Containers[job.index];
    // A container closed meanwhile has both flags cleared.
    if (container.timerArmed.load(std::memory_order_acquire) &&
        container.timerExpired.load(std::memory_order_acquire) && job.manager->Accepting())
        job.manager->SessionContainerDoneArchiveIt(container);
}

SessionContainer* SessionEventManager::ActiveContainer()
{
    const int index = m_ActiveIndex.load(std::memory_order_acquire);
    return index < kContainerCount ? &m_Containers[index] : nullptr;
}

bool SessionEventManager::SetupNextActiveSessionContainer()
{
    for (int i = 0; i < kContainerCount; ++i)
    {
        SessionContainer& container = m_Containers[i];
        // A slot stays in use until ResetData, so containers held by the dispatcher or waiting for
        // a repeated write are passed over and leave fewer to choose from.
        if (container.IsInUse())
            continue;
        {
            Mutex::AutoLock lock(m_Lock);
            container.SetInUse(true);
            container.SetSessionHeader(m_SessionHeader); // marks the header dirty
        }
        m_ActiveIndex.store(i, std::memory_order_release);
        return true;
    }
    m_ActiveIndex.store(kNoContainer, std::memory_order_release);
    return false;
}

void SessionEventManager::ProcessEvent(CloudEventInfo& info)
{
    const core::string format = DispatchFormatText(info);
    SessionContainer* container = nullptr;
    // A mismatch closes the active container, so the next pass finds an empty one or none and the
    // loop ends. For example, an event without a format meets a container of format 2 holding five
    // events: that one is closed, and the event starts a fresh container.
    for (;;)
    {
        if (ActiveContainer() == nullptr && !SetupNextActiveSessionContainer())
            return; // all four in use: the event is dropped
        container = ActiveContainer();
        if (format.empty() && container->GetDispatchFormat().empty())
            break;
        if (container->GetEvents().Size() == 0)
        {
            container->SetDispatchFormat(format);
            container->SetHeaderDirty();
            break;
        }
        // A single-send event sits alone; otherwise a container holds one format.
        if (info.dispatchKind != CloudEventInfo::kDispatchSingle && format == container->GetDispatchFormat())
            break;
        SessionContainerDoneArchiveIt(*container);
    }
    container->AddEvent(&info);
    const bool lastPending = m_PendingEventJobs.load(std::memory_order_acquire) == 1;
    // Compared as signed 64-bit, so a negative limit isn't turned into a huge unsigned number.
    // With limit 3 the third event fills the container; with 0 or less, each event does.
    bool full = int64_t(container->GetEvents().Size()) >= int64_t(m_ContainerLimit);
    if (!Accepting())
    {
        // Stopped or closed: the last pending job (or a full container) closes it.
        if (full || lastPending)
            SessionContainerDoneArchiveIt(*container);
        return;
    }
    if (info.flags & kCloudEventDispatchAtOnce)
        full = true;
    else if (info.flags & kCloudEventWriteThrough)
    {
        container->Archive();
        if (m_Listener != nullptr && container->GetEvents().Size() == 1)
            m_Listener->OnSessionContainerArchived(*container);
    }
    // Later events leave a running timer alone, so a steady stream of them can't keep pushing the
    // archive back.
    if (!container->timerArmed.load(std::memory_order_acquire) && !full)
        ArmTimer(*container);
    if (full)
        SessionContainerDoneArchiveIt(*container);
}

void SessionEventManager::ArmTimer(SessionContainer& container)
{
    // Joins creation time and slot: time 100 and slot 2 give 100 shifted up by 32 bits, plus 2.
    // The low 16 bits give the slot back, and a changed value tells PlayerLoopHandler to restart
    // the wait.
    m_ArmedIdentity.store(uint64_t(container.GetCreationTime()) << 32 | container.GetIndex(),
                          std::memory_order_relaxed); // relaxed: published by the timer flag's release
    container.timerArmed.store(true, std::memory_order_release);
    container.timerExpired.store(false, std::memory_order_release);
    m_TimerArmed.store(true, std::memory_order_release);
}

void SessionEventManager::SessionContainerDoneArchiveIt(SessionContainer& container)
{
    DisarmTimer();
    ArchiveAndResetSessionContainer(container);
}

void SessionEventManager::ArchivePendingEvents()
{
    if (SessionContainer* active = ActiveContainer())
        SessionContainerDoneArchiveIt(*active);
}

void SessionEventManager::ArchiveAndResetSessionContainer(SessionContainer& container)
{
    int index = container.GetIndex();
    // Clears the active index only if it still names this container, so closing an older one
    // leaves the current one active.
    m_ActiveIndex.compare_exchange_strong(index, kNoContainer, std::memory_order_acq_rel);
    container.timerArmed.store(false, std::memory_order_release);
    container.timerExpired.store(false, std::memory_order_release);
    WriteAndHandOn(container);
    // Closed containers whose write failed before are written again now.
    const int active = m_ActiveIndex.load(std::memory_order_acquire);
    for (SessionContainer& other : m_Containers)
        if (&other != &container && other.GetIndex() != active && other.IsInUse() && other.IsEventsDirty() &&
            !other.IsHeldByDispatcher())
            WriteAndHandOn(other);
}

bool SessionEventManager::WriteAndHandOn(SessionContainer& container)
{
    // A failed write keeps the container whole, in use and dirty: nothing is
    // handed on or dropped, and the next close writes it again.
    if (container.IsEventsDirty() && !container.Archive())
        return false;
    // After a stop the listener isn't told; the folder stays on disk for a later archive search.
    const int state = m_State.load(std::memory_order_acquire);
    if (m_Listener != nullptr && (state == kStarted || state == kPaused))
        m_Listener->OnSessionContainerArchivedAndReady(container);
    // A container marked as held still has its events in use by the dispatcher, and a reset would
    // wipe them. Otherwise the reset frees the slot.
    if (!container.IsHeldByDispatcher())
        container.ResetData();
    return true;
}

// ---- The archive timer (main thread) ---------------------------------------------------------------

void SessionEventManager::PlayerLoopHandler()
{
    if (GetState() != kStarted || !m_TimerArmed.load(std::memory_order_acquire))
        return;
    const uint32_t now = g_Clock();
    const uint64_t armed = m_ArmedIdentity.load(std::memory_order_relaxed); // ordered by the flag's acquire
    // The wait starts at the first frame that sees the new identity, not at the moment the worker
    // armed the timer.
    if (armed != m_SeenIdentity)
    {
        m_SeenIdentity = armed;
        m_TimerStart = now;
    }
    // Unsigned subtraction survives a wrap of the clock: start 4294967294 and now 3 give 5
    // seconds.
    if (int32_t(now - m_TimerStart) >= m_ArchiveTimeout)
        HandleTimerExpired();
}

void SessionEventManager::HandleTimerExpired()
{
    DisarmTimer();
    const int index = int(m_SeenIdentity & 0xFFFF);
    if (index >= kContainerCount)
        return;
    // The archiving is left to the worker, where containers are changed. Its job checks this flag
    // again, so a close in between cancels the expiry.
    m_Containers[index].timerExpired.store(true, std::memory_order_release);
    m_Scheduler->ScheduleJob(&OnTimerExpiredPerformArchiveJob, &m_TimerJobs[index]);
}
} // namespace CloudWebService
} // namespace OrreryEngine
