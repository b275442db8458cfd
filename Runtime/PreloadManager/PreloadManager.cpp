/*
 * Moves operations through two queues, one step at a time. AddToQueue fills the first; the loading
 * thread takes the best entry, shifts it to the second, runs Perform and publishes kPerformed. The
 * main thread slices the head of the second queue, activates it, marks it kDone and drops the
 * manager's reference. An operation is shifted before Perform starts, so its slices can run while
 * it is still loading. One semaphore wakes the loading thread, the other holds it after an
 * operation that forbids parallel execution. Stop ends the thread while it keeps integrating, then
 * discards what was never taken.
 */
#include "Runtime/PreloadManager/PreloadManager.h"

#include "Platform/Mach/MachTime.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/BaseClasses/GarbageCollectSharedAssets.h"
#include "Runtime/Profiler/TimeHelper.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/TextureLoadingServices.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

#include <climits>

namespace preload_manager_detail
{
enum
{
    kLoadingThreadStackSize = 128 * 1024,
    kLoadingThreadTempAllocatorSize = 256 * 1024,
    kLoadingThreadProcessor = 1,
    // Slice budget of one round in WaitForAllAsyncOperationsToComplete. It replaces the 50 ms that
    // GetIntegrationBudgetMs would give for the high priority set during that wait.
    kSynchronousWaitBudgetMs = 16
};

PreloadManager* g_PreloadManager = nullptr;

class DefaultPreloadPlayerServices : public IPreloadPlayerServices
{
public:
    void GarbageCollectSharedAssets(bool includeManagedReferences) override
    {
        ::GarbageCollectSharedAssets(includeManagedReferences);
    }
    void SceneLoadingLoop() override { Thread::Sleep(0.01); }
};
DefaultPreloadPlayerServices g_DefaultPlayerServices;
// Not owned: nothing here deletes it, so a replacement must stay alive until another one or null
// is set.
IPreloadPlayerServices* g_PlayerServices = nullptr;

// For example, ticks worth 2,500,000 ns become 0.0025 s and then 2.5 ms.
double TicksToMilliseconds(uint64_t ticks)
{
    return double(TimeToNanoseconds(ticks)) * 1e-9 * 1000.0;
}
} // namespace preload_manager_detail

IPreloadPlayerServices& GetPreloadPlayerServices()
{
    using namespace preload_manager_detail;
    return g_PlayerServices != nullptr ? *g_PlayerServices : g_DefaultPlayerServices;
}

void SetPreloadPlayerServices(IPreloadPlayerServices* services)
{
    preload_manager_detail::g_PlayerServices = services;
}

// ---------------------------------------------------------------------------
// PreloadManagerOperation

PreloadManagerOperation::PreloadManagerOperation(MemLabelId label)
    : AsyncOperation(label), m_Progress(0.0f), m_State(kQueued), m_PerformStart(0), m_TimeSlicedIntegrationTime(0),
      m_PerformDuration(0), m_Priority(0)
{
}

PreloadManagerOperation::~PreloadManagerOperation() {}

bool PreloadManagerOperation::IsDone()
{
    return GetState() == kDone;
}

int PreloadManagerOperation::GetPriority()
{
    // relaxed: a plain value; the queue mutex orders the loading thread's read.
    return m_Priority.load(std::memory_order_relaxed);
}

void PreloadManagerOperation::SetPriority(int priority)
{
    // relaxed: see GetPriority.
    m_Priority.store(priority, std::memory_order_relaxed);
}

void PreloadManagerOperation::SetFinalTiming(float, float, float, float) {}

// The default has nothing to slice, so a step goes straight on to checking whether Perform has
// finished.
bool PreloadManagerOperation::IntegrateTimeSliced(int)
{
    return true;
}

int PreloadManagerOperation::GetState() const
{
    // seq_cst: pairs with the full-barrier store that publishes the work behind the state.
    return m_State.load(std::memory_order_seq_cst);
}

void PreloadManagerOperation::SetState(State state)
{
    // seq_cst: everything written before is visible to whoever reads the new state.
    m_State.store(state, std::memory_order_seq_cst);
}

// ---------------------------------------------------------------------------
// UnloadUnusedAssetsOperation

UnloadUnusedAssetsOperation::UnloadUnusedAssetsOperation(MemLabelId label, bool flag)
    : PreloadManagerOperation(label), m_Flag(flag)
{
}

void UnloadUnusedAssetsOperation::Perform()
{
    if (PersistentManager* manager = GetPersistentManager())
        manager->UnloadNonDirtyStreams();
}

// The loading thread starts no other operation while this runs: GetAllowParallelExecution is
// false, so it waits on m_IntegrationSemaphore until the step signals after this call.
void UnloadUnusedAssetsOperation::IntegrateMainThread()
{
    GetPreloadPlayerServices().GarbageCollectSharedAssets(m_Flag);
    m_Progress = 1.0f;
}

UnloadUnusedAssetsOperation* CreateUnloadUnusedAssetsOperation(bool flag)
{
    UnloadUnusedAssetsOperation* operation = ORRERY_NEW(UnloadUnusedAssetsOperation, kMemDefault)(kMemDefault, flag);
    GetPreloadManager().AddToQueue(operation);
    return operation;
}

// ---------------------------------------------------------------------------
// PreloadManager

PreloadManager::PreloadManager()
    : m_PreloadQueue(kMemManager), m_IntegrationQueue(kMemManager), m_ScriptingDomain(nullptr)
{
    m_Thread.SetName("OrreryPreload");
    // The priority also selects the frame budget, so a new manager integrates for 4 ms per frame
    // until SetLoadingThreadPriority changes it.
    m_Thread.SetPriority(kBelowNormalPriority);
}

PreloadManager::~PreloadManager()
{
    // The thread uses the mutex, semaphores and queues of this object, so it has to end before the
    // members are destroyed.
    Stop();
}

int PreloadManager::GetIntegrationBudgetMs(int priority)
{
    switch (priority)
    {
    case kLowPriority:
        return 2;
    case kBelowNormalPriority:
        return 4;
    case kNormalPriority:
        return 10;
    case kAboveNormalPriority:
        return 4;
    case kHighPriority:
        return 50;
    default:
        return 4;
    }
}

void PreloadManager::AddToQueue(PreloadManagerOperation* operation)
{
    if (operation == nullptr)
        return;
    {
        Mutex::AutoLock lock(m_QueueMutex);
        // Taken before the loading thread can see the operation, so the caller may release its own
        // reference as soon as this method returns.
        operation->Retain();
        m_PreloadQueue.push_back(operation);
        // Relaxed: the count only decides whether to take the lock; the queues are read under it.
        m_QueuedCount.fetch_add(1, std::memory_order_relaxed);
    }
    // One signal for each operation, since each wake-up of Run takes at most one. Signals given
    // before the thread exists are kept by the semaphore until Run waits for them.
    m_QueueSemaphore.Signal();
}

// False does not mean that the last operation is done: a step removes it from the queue before
// calling IntegrateMainThread.
bool PreloadManager::IsLoadingOrQueued()
{
    Mutex::AutoLock lock(m_QueueMutex);
    return !m_PreloadQueue.empty() || !m_IntegrationQueue.empty();
}

// The pointer remains usable after the lock is dropped, because only UpdatePreloadingSingleStep
// removes entries from this queue and it releases the reference last.
PreloadManagerOperation* PreloadManager::PeekIntegrateQueue()
{
    if (m_QueuedCount.load(std::memory_order_relaxed) == 0) // relaxed: see AddToQueue
        return nullptr;
    Mutex::AutoLock lock(m_QueueMutex);
    return m_IntegrationQueue.empty() ? nullptr : m_IntegrationQueue[0];
}

void PreloadManager::LaunchLoadingThreadIfNeeded(bool stopping)
{
    if (stopping || m_Thread.IsRunning() ||
        m_QueuedCount.load(std::memory_order_relaxed) == 0) // relaxed: see AddToQueue
        return;
    {
        Mutex::AutoLock lock(m_QueueMutex);
        // The count covers both queues, so it can be nonzero when only integration is left. No
        // thread is started for that.
        if (m_PreloadQueue.empty())
            return;
    }
    // Stored before the thread starts, because Run reads it there to attach to the scripting
    // domain.
    m_ScriptingDomain = scripting_domain_get();
    m_Thread.SetTempAllocatorSize(preload_manager_detail::kLoadingThreadTempAllocatorSize);
    m_Thread.Run(&PreloadManager::Run, this, preload_manager_detail::kLoadingThreadStackSize,
                 preload_manager_detail::kLoadingThreadProcessor);
}

void* PreloadManager::Run(void* userData)
{
    PreloadManager& manager = *static_cast<PreloadManager*>(userData);
    ScopedThreadAttach attach(manager.m_ScriptingDomain);
    for (;;)
    {
        manager.m_QueueSemaphore.WaitForSignal();
        GlobalCallbacks::Get().loadingThreadTick.Invoke();
        // Checked after waking and before taking work, so the signal sent by Stop ends the loop
        // and operations still in the preload queue are left for Stop to discard.
        if (manager.m_Thread.IsQuitSignaled())
            break;
        manager.ProcessSingleOperation();
        GetMemoryManager().ThreadTempAllocFrameMaintenance();
    }
    return nullptr;
}

PreloadManagerOperation* PreloadManager::PrepareProcessingPreloadOperation()
{
    Mutex::AutoLock lock(m_QueueMutex);
    if (m_PreloadQueue.empty())
        return nullptr;
    // The first of the highest priority, so equal priorities keep arrival order.
    size_t best = 0;
    int bestPriority = m_PreloadQueue[0]->GetPriority();
    for (size_t i = 1; i < m_PreloadQueue.size(); ++i)
    {
        const int priority = m_PreloadQueue[i]->GetPriority();
        // With priorities 1, 3, 3, 2 the choice moves from index 0 to 1 and stays there; accepting
        // equal values would pick index 2 and break arrival order.
        if (priority > bestPriority)
        {
            best = i;
            bestPriority = priority;
        }
    }
    PreloadManagerOperation* operation = m_PreloadQueue[best];
    m_PreloadQueue.erase(m_PreloadQueue.begin() + best);
    // Both queues change under one lock, so IsLoadingOrQueued cannot find the operation in
    // neither. m_QueuedCount stays as it is because the sum of the two sizes does not change.
    m_IntegrationQueue.push_back(operation);
    return operation;
}

void PreloadManager::ProcessSingleOperation()
{
    PreloadManagerOperation* operation = PrepareProcessingPreloadOperation();
    if (operation == nullptr)
        return;
    operation->m_PerformStart = mach::AbsoluteTime();
    operation->Perform();
    // Written before the state is published, since the main thread reads it for SetFinalTiming
    // only after seeing kPerformed.
    operation->m_PerformDuration = mach::AbsoluteTime() - operation->m_PerformStart;
    // Asked before the state is published: from then on the main thread may
    // complete the operation and free it.
    const bool parallel = operation->GetAllowParallelExecution();
    operation->SetState(PreloadManagerOperation::kPerformed);
    // Keeps the next operation from starting until the main thread has run IntegrateMainThread for
    // this one.
    if (!parallel)
        m_IntegrationSemaphore.WaitForSignal();
}

namespace
{
// The uploads and substances advance on every step, queued operations or not.
void UpdateStepServices(bool stopping)
{
    GetAsyncUploadManager().TimeSlicedUpdate();
    if (SubstanceSystemInterface* substances = GetSubstanceSystemPtr())
    {
        if (substances->IsProcessing())
            substances->Update(stopping);
    }
}
} // namespace

// Completes at most one operation. False covers an empty queue, unfinished slices, a running
// Perform and a denied activation alike, so a caller that loops on the result stops as soon as no
// progress to completion is possible in this step.
bool PreloadManager::UpdatePreloadingSingleStep(uint32_t flags, int budgetMs)
{
    const bool stopping = (flags & kUpdateStopping) != 0;
    LaunchLoadingThreadIfNeeded(stopping);
    UpdateStepServices(stopping);

    PreloadManagerOperation* operation = PeekIntegrateQueue();
    if (operation == nullptr)
        return false;

    // Sampled before the slice. If Perform finishes during the slice, it may have queued work the
    // slice did not see; the older state then postpones completion to the next step, which slices
    // again first.
    const int state = operation->GetState();
    const uint64_t sliceStart = mach::AbsoluteTime();
    const bool sliceDone = operation->IntegrateTimeSliced(budgetMs);
    operation->m_TimeSlicedIntegrationTime += mach::AbsoluteTime() - sliceStart;
    if (!sliceDone)
        return false;

    const bool allowActivation = operation->GetAllowSceneActivation();
    if (state != PreloadManagerOperation::kPerformed)
        return false;
    // With flags 0 a denied activation leaves the operation at the head, and those behind it wait
    // too because only the head is integrated. Stopping or a synchronous wait overrides the
    // denial.
    if ((flags & (kUpdateStopping | kUpdateSynchronousWait)) == 0 && !allowActivation)
        return false;

    {
        Mutex::AutoLock lock(m_QueueMutex);
        // Removed before IntegrateMainThread, so a step started from inside that call would not
        // pick the same operation again. The reference taken by AddToQueue still keeps it alive.
        m_IntegrationQueue.erase(m_IntegrationQueue.begin());
        m_QueuedCount.fetch_sub(1, std::memory_order_relaxed); // relaxed: see AddToQueue
    }
    const uint64_t integrateStart = mach::AbsoluteTime();
    operation->IntegrateMainThread();
    const uint64_t integrateTicks = mach::AbsoluteTime() - integrateStart;
    if (!operation->GetAllowParallelExecution())
        m_IntegrationSemaphore.Signal();

    using preload_manager_detail::TicksToMilliseconds;
    operation->SetFinalTiming(float(TicksToMilliseconds(operation->m_PerformDuration)),
                              float(TicksToMilliseconds(integrateTicks)),
                              float(TicksToMilliseconds(operation->m_TimeSlicedIntegrationTime)),
                              float(TicksToMilliseconds(mach::AbsoluteTime() - operation->m_PerformStart)));
    // Set after the timing is delivered and before the waiter is resumed, so a resumed coroutine
    // already finds IsDone true.
    operation->SetState(PreloadManagerOperation::kDone);
    operation->InvokeCoroutine();
    // This may be the last reference, so the operation must not be touched afterwards.
    operation->Release();
    return true;
}

void PreloadManager::UpdatePreloading()
{
    if (m_QueuedCount.load(std::memory_order_relaxed) == 0) // relaxed: see AddToQueue
    {
        // The idle frame: with nothing queued the one step launches nothing and integrates nothing.
        UpdateStepServices(false);
        GlobalCallbacks::Get().loadingStateChanged.Invoke(false);
        return;
    }
    UpdateQueuedPreloading();
}

void PreloadManager::UpdateQueuedPreloading()
{
    bool mustComplete = false;
    {
        // One operation that must complete next frame, in either queue, forces all queued work to
        // finish now. Once one is found, the remaining operations are not asked.
        Mutex::AutoLock lock(m_QueueMutex);
        for (PreloadManagerOperation* operation : m_PreloadQueue)
            mustComplete = mustComplete || operation->MustCompleteNextFrame();
        for (PreloadManagerOperation* operation : m_IntegrationQueue)
            mustComplete = mustComplete || operation->MustCompleteNextFrame();
    }
    if (mustComplete)
    {
        // No state change is reported on this path, because the wait reports after each of its own
        // rounds.
        WaitForAllAsyncOperationsToComplete();
        return;
    }

    const int budget = GetIntegrationBudgetMs(GetLoadingThreadPriority());
    const uint64_t start = mach::AbsoluteTime();
    int remaining = budget;
    while (UpdatePreloadingSingleStep(0, remaining))
    {
        const uint64_t spentMs = TimeToNanoseconds(mach::AbsoluteTime() - start) / 1000000u;
        // With a budget of 10 ms, 3 ms spent leaves 7 for the next step, and 12 ms spent gives 0
        // and ends the frame. The comparison comes first so that a long step cannot produce a
        // negative remainder.
        remaining = spentMs >= uint64_t(budget) ? 0 : budget - int(spentMs);
        if (remaining <= 0)
            break;
    }

    GlobalCallbacks::Get().loadingStateChanged.Invoke(false);
}

// Blocks the main thread until both queues are empty, including operations added while it waits.
// Each round completes at most one operation, then pauses in the player services and sleeps for 1
// ms. The synchronous flag matters: without it, an operation whose activation is denied would keep
// the loop running forever.
void PreloadManager::WaitForAllAsyncOperationsToComplete()
{
    const ThreadPriority previous = GetLoadingThreadPriority();
    SetLoadingThreadPriority(kHighPriority);
    while (IsLoadingOrQueued())
    {
        UpdatePreloadingSingleStep(kUpdateSynchronousWait, preload_manager_detail::kSynchronousWaitBudgetMs);
        GetPreloadPlayerServices().SceneLoadingLoop();
        Thread::Sleep(0.001);
        GlobalCallbacks::Get().loadingStateChanged.Invoke(IsLoadingOrQueued());
    }
    // Restores the frame budget as well, since that is derived from the priority.
    SetLoadingThreadPriority(previous);
}

void PreloadManager::Stop()
{
    m_Thread.SignalQuit();
    // Sent after the quit request, so a thread idling on the semaphore wakes up and finds the
    // request already set.
    m_QueueSemaphore.Signal();
    for (;;)
    {
        bool integrating;
        {
            Mutex::AutoLock lock(m_QueueMutex);
            integrating = !m_IntegrationQueue.empty();
        }
        if (!m_Thread.IsRunning() && !integrating)
            break;
        // Stepping has to continue while the thread runs: it may be waiting for the integration of
        // a non-parallel operation and could not exit otherwise. INT_MAX lifts the slice budget,
        // and the stopping flag prevents a relaunch.
        UpdatePreloadingSingleStep(kUpdateStopping, INT_MAX);
        Thread::Sleep(0.01);
    }
    m_Thread.WaitForExit(false);
    // Drops signals the thread did not consume; the operations they announced are discarded below.
    m_QueueSemaphore.Reset();

    {
        Mutex::AutoLock lock(m_QueueMutex);
        for (PreloadManagerOperation* operation : m_PreloadQueue)
        {
            // These operations were never performed, so their waiters are cleaned up rather than
            // resumed before the queue's reference goes.
            operation->CleanupCoroutine();
            operation->Release();
        }
        m_QueuedCount.fetch_sub(static_cast<uint32_t>(m_PreloadQueue.size()),
                                std::memory_order_relaxed); // relaxed: see AddToQueue
        m_PreloadQueue.clear();
    }
    m_ScriptingDomain = nullptr;
}

// ---------------------------------------------------------------------------
// Globals

PreloadManager& GetPreloadManager()
{
    using preload_manager_detail::g_PreloadManager;
    if (g_PreloadManager == nullptr)
        g_PreloadManager = ORRERY_NEW(PreloadManager, kMemManager)();
    return *g_PreloadManager;
}

void StopPreloadManager()
{
    // Tests the pointer instead of calling GetPreloadManager, which would create a manager just to
    // stop it.
    if (preload_manager_detail::g_PreloadManager != nullptr)
        preload_manager_detail::g_PreloadManager->Stop();
}

void ReleasePreloadManager()
{
    using preload_manager_detail::g_PreloadManager;
    if (g_PreloadManager != nullptr)
        ORRERY_DELETE(g_PreloadManager, kMemManager);
}

namespace preload_manager_detail
{
// A manager still running when the runtime cleans up is released there, so its
// thread is joined before the memory manager destroys the allocators that thread
// uses. Order "late": the operations it may still integrate reach the object
// system, the persistent manager and the read manager, which clean up after it;
// the shared pools cleaned up at the same order stay usable for what it frees.
void StopAtRuntimeCleanup(void*)
{
    ReleasePreloadManager();
}
// There is no initialize callback, because GetPreloadManager creates the manager on demand.
RegisterRuntimeInitializeAndCleanup s_StopAtRuntimeCleanup(nullptr, StopAtRuntimeCleanup, kRuntimeInitializeOrderLate);
} // namespace preload_manager_detail

void EarlyUpdateUpdatePreloadingRegistrator::Forward()
{
    GetPreloadManager().UpdatePreloading();
}
