#pragma once
// Asynchronous loading: operations run one at a time on the loading thread
// "OrreryPreload", highest priority first, and the main thread integrates them
// in EarlyUpdate within a budget chosen by the loading thread's priority.
//
//   class MyOperation : public PreloadManagerOperation
//   {
//   public:
//       explicit MyOperation(MemLabelId label) : PreloadManagerOperation(label) {}
//       void Perform() override { ... }                 // loading thread
//       bool IntegrateTimeSliced(int budgetMs) override; // main thread, while performing too
//       void IntegrateMainThread() override { ... }     // main thread, once
//   };
//
//   MyOperation* op = ORRERY_NEW(MyOperation, kMemDefault)(kMemDefault);
//   GetPreloadManager().AddToQueue(op);                 // the manager holds its own reference
//   ...                                                 // EarlyUpdateUpdatePreloadingRegistrator
//   if (op->IsDone()) op->Release();                    // every frame
//
//   GetPreloadManager().WaitForAllAsyncOperationsToComplete();   // a synchronous load
//
// Lock order: the queue mutex is innermost; it is held only for queue changes,
// never while an operation runs.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/PreloadManager/AsyncOperation.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"

#include <atomic>
#include <cstdint>

class PreloadManagerOperation : public AsyncOperation
{
public:
    enum State
    {
        kQueued = 0,
        kPerformed = 1, // set by the loading thread after Perform
        kDone = 2       // set by the main thread after integration
    };

    explicit PreloadManagerOperation(MemLabelId label);
    ~PreloadManagerOperation() override;

    bool IsDone() override;
    float GetProgress() override { return m_Progress; }
    int GetPriority() override;
    void SetPriority(int priority) override;
    bool GetAllowSceneActivation() override { return true; }
    void SetAllowSceneActivation(bool) override {}

    // Milliseconds: loading thread, main-thread activation, time slices, and
    // from the start of Perform to activation.
    virtual void SetFinalTiming(float performMs, float integrateMainThreadMs, float integrateTimeSlicedMs,
                                float totalMs);
    // Loading thread.
    virtual void Perform() = 0;
    // Main thread, every step until it returns true (also while Perform runs).
    virtual bool IntegrateTimeSliced(int budgetMs);
    // Main thread, once, after Perform and once activation is allowed.
    virtual void IntegrateMainThread() = 0;
    virtual bool MustCompleteNextFrame() { return false; }
    // False: the loading thread waits after Perform until IntegrateMainThread ran.
    virtual bool GetAllowParallelExecution() { return true; }
    virtual core::string GetDebugName() { return core::string(); }

    int GetState() const;
    uint64_t GetPerformDuration() const { return m_PerformDuration; }
    uint64_t GetTimeSlicedIntegrationTime() const { return m_TimeSlicedIntegrationTime; }

protected:
    // Written by the loading thread while the main thread may report it.
    float m_Progress;

private:
    friend class PreloadManager;
    void SetState(State state);

    std::atomic<int32_t> m_State;
    uint64_t m_PerformStart;              // ticks
    uint64_t m_TimeSlicedIntegrationTime; // ticks, main thread
    uint64_t m_PerformDuration;           // ticks
    std::atomic<int32_t> m_Priority;
};

// Runs GarbageCollectSharedAssets on the main thread once the loading thread
// has unloaded the serialized files nothing changed.
class UnloadUnusedAssetsOperation : public PreloadManagerOperation
{
public:
    UnloadUnusedAssetsOperation(MemLabelId label, bool flag);

    void Perform() override;
    void IntegrateMainThread() override;
    bool GetAllowParallelExecution() override { return false; }

private:
    bool m_Flag;
};

class PreloadManager
{
public:
    enum UpdateFlags : uint32_t
    {
        kUpdateStopping = 1,       // the thread is not launched
        kUpdateSynchronousWait = 2 // activation happens even when not allowed
    };

    PreloadManager();
    // Stops first.
    ~PreloadManager();
    PreloadManager(const PreloadManager&) = delete;
    PreloadManager& operator=(const PreloadManager&) = delete;

    // Takes a reference; the thread starts on the next step.
    void AddToQueue(PreloadManagerOperation* operation);
    // The main thread's EarlyUpdate step.
    void UpdatePreloading();
    // True when an operation was completed.
    bool UpdatePreloadingSingleStep(uint32_t flags, int budgetMs);
    void WaitForAllAsyncOperationsToComplete();
    bool IsLoadingOrQueued();
    PreloadManagerOperation* PeekIntegrateQueue();
    void LaunchLoadingThreadIfNeeded(bool stopping);
    // Drains the integration queue, joins the thread and discards untaken operations.
    void Stop();

    ThreadPriority GetLoadingThreadPriority() const { return m_Thread.GetPriority(); }
    void SetLoadingThreadPriority(ThreadPriority priority) { m_Thread.SetPriority(priority); }
    bool IsLoadingThreadRunning() const { return m_Thread.IsRunning(); }
    // 2, 4, 10, 4 and 50 ms for priorities 0 to 4, else 4 ms.
    static int GetIntegrationBudgetMs(int priority);

private:
    void UpdateQueuedPreloading();
    static void* Run(void* userData);
    void ProcessSingleOperation();
    PreloadManagerOperation* PrepareProcessingPreloadOperation();

    Thread m_Thread;
    Semaphore m_QueueSemaphore;                                 // once per queued operation and at stop
    Semaphore m_IntegrationSemaphore;                           // ends the wait after a non-parallel operation
    Mutex m_QueueMutex;                                         // both queues; innermost lock
    dynamic_array<PreloadManagerOperation*> m_PreloadQueue;     // untaken, in arrival order
    dynamic_array<PreloadManagerOperation*> m_IntegrationQueue; // taken; the head is integrated
    // Operations in both queues, written under m_QueueMutex: an idle frame sees
    // 0 and skips the lock.
    std::atomic<uint32_t> m_QueuedCount{0};
    ScriptingDomainPtr m_ScriptingDomain;
};

// Created on first use; main thread.
PreloadManager& GetPreloadManager();
// At player quit: stops the manager when it exists.
void StopPreloadManager();
// At player clean-up: destroys the manager.
void ReleasePreloadManager();

// Queued at once; the caller holds its own reference and releases it.
UnloadUnusedAssetsOperation* CreateUnloadUnusedAssetsOperation(bool flag);

// The player loop's EarlyUpdate step of loading.
struct EarlyUpdateUpdatePreloadingRegistrator
{
    static void Forward();
};

// What loading needs of the player core: the unused-asset collection and the
// pause of a synchronous-load round. The default runs the unused-asset
// collector (GarbageCollectSharedAssets) and sleeps 10 ms; tests replace it.
class IPreloadPlayerServices
{
public:
    virtual ~IPreloadPlayerServices() {}
    virtual void GarbageCollectSharedAssets(bool flag) = 0;
    virtual void SceneLoadingLoop() = 0;
};
// Never null.
IPreloadPlayerServices& GetPreloadPlayerServices();
// Null restores the default. Main thread, while nothing loads.
void SetPreloadPlayerServices(IPreloadPlayerServices* services);
