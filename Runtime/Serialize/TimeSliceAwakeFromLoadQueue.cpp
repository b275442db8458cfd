/*
 * Integrates loaded objects on a time budget, taking entries from two ring buffers filled by the
 * loading thread. Each entry is peeked, integrated through the persistent manager and only then
 * consumed, so one that cannot proceed stays at the front for the next call. Instances with an
 * upload fence are handled before plain commands.
 */
#include "Runtime/Serialize/TimeSliceAwakeFromLoadQueue.h"

#include "Platform/Mach/MachTime.h"
#include "Runtime/Profiler/TimeHelper.h"
#include "Runtime/Serialize/PersistentManager.h"

namespace time_slice_awake_detail
{
enum
{
    kSyncFirstBlockSize = 4096,
    kAsyncFirstBlockSize = 32768
};

uint64_t ElapsedMilliseconds(uint64_t startTicks)
{
    // Rounds down to whole milliseconds: 1999999 ns counts as 1, so a 2 ms budget runs until two
    // full milliseconds have passed.
    return TimeToNanoseconds(mach::AbsoluteTime() - startTicks) / 1000000u;
}

enum IntegrateResult
{
    kIntegrated,
    kPersistentManagerBusy
};

// Never blocks on the loading thread: a busy integration mutex gives up the slice.
IntegrateResult TryIntegrate(int instanceID)
{
    PersistentManager* manager = GetPersistentManager();
    if (manager == nullptr)
        return kIntegrated; // no activation queue, so nothing waits for this id
    if (!manager->GetIntegrationMutex().TryLock())
        return kPersistentManagerBusy;
    // Called with the mutex held; the lock is handed to this call, so no unlock follows here.
    manager->IntegrateObjectAndUnlockIntegrationMutexInternal(instanceID);
    return kIntegrated;
}
} // namespace time_slice_awake_detail

TimeSliceAwakeFromLoadQueue::TimeSliceAwakeFromLoadQueue()
    : m_SyncCommands(kMemSerialization, time_slice_awake_detail::kSyncFirstBlockSize),
      m_AsyncInstances(kMemSerialization, time_slice_awake_detail::kAsyncFirstBlockSize)
{
}

bool TimeSliceAwakeFromLoadQueue::AddSyncCommand(int instanceID)
{
    return m_SyncCommands.WriteValue(SyncCommand{instanceID});
}

bool TimeSliceAwakeFromLoadQueue::AddAsyncInstance(const AsyncFence& fence, int instanceID)
{
    return m_AsyncInstances.WriteValue(AsyncInstance{fence, instanceID});
}

bool TimeSliceAwakeFromLoadQueue::IsEmpty() const
{
    return m_SyncCommands.IsEmpty() && m_AsyncInstances.IsEmpty();
}

void TimeSliceAwakeFromLoadQueue::FreeAllBlocks()
{
    m_SyncCommands.FreeAllBlocks();
    m_AsyncInstances.FreeAllBlocks();
}

bool TimeSliceAwakeFromLoadQueue::IntegrateTimeSliced(int budgetMs)
{
    using namespace time_slice_awake_detail;

    if (IsEmpty())
        return true;
    const uint64_t start = mach::AbsoluteTime();
    // With a zero or negative budget neither loop runs, because an elapsed time is never below 0.
    const uint64_t budget = budgetMs > 0 ? uint64_t(budgetMs) : 0;

    // Uploaded assets first, each once its upload completed.
    AsyncUploadManager& uploads = GetAsyncUploadManager();
    while (ElapsedMilliseconds(start) < budget)
    {
        const AsyncInstance* instance = m_AsyncInstances.PeekValue<AsyncInstance>();
        if (instance == nullptr)
            break;
        // Returning here also holds back the plain commands until this upload completes.
        if (!uploads.HasCompleted(instance->fence))
            return false;
        if (TryIntegrate(instance->instanceID) == kPersistentManagerBusy)
            return false;
        m_AsyncInstances.Consume(sizeof(AsyncInstance));
    }

    while (ElapsedMilliseconds(start) < budget)
    {
        const SyncCommand* command = m_SyncCommands.PeekValue<SyncCommand>();
        if (command == nullptr)
            break;
        if (TryIntegrate(command->instanceID) == kPersistentManagerBusy)
            return false;
        m_SyncCommands.Consume(sizeof(SyncCommand));
    }

    // The budget may have run out with entries left, so the lists are asked again.
    return IsEmpty();
}
