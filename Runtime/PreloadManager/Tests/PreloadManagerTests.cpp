/*
 * Drives the preload manager with operations whose behaviour is set through plain fields, then
 * checks a journal, states, reference counts and counters. An operation is queued, performed on
 * the loading thread, and integrated on the main thread in time slices with a final step, as the
 * test calls the update, the synchronous wait or the stop. The fixture tests have a manager of
 * their own, while the last two tests use the global one. The shutdown test does so in a child
 * process, because it tears down the runtime.
 */
#include <gtest/gtest.h>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/Serialize/TextureLoadingServices.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

namespace preload_manager_tests
{
// What the operations did, in order, from either thread.
class Journal
{
public:
    void Add(const std::string& entry)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Entries.push_back(entry);
    }
    std::vector<std::string> Get()
    {
        // Returns a copy, so callers can loop over the entries without holding the lock while the
        // loading thread adds more.
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Entries;
    }

private:
    std::mutex m_Mutex;
    std::vector<std::string> m_Entries;
};

// Holds the journal by reference, so the journal must outlive the operation. The answers come from
// public fields, which a test may change while the operation is already queued.
class ScriptedOperation : public PreloadManagerOperation
{
public:
    ScriptedOperation(MemLabelId label, Journal& journal, const char* name)
        : PreloadManagerOperation(label), m_Journal(journal), m_Name(name)
    {
    }

    void Perform() override { m_Journal.Add(m_Name + " perform"); }
    bool IntegrateTimeSliced(int budgetMs) override
    {
        // Counts calls, not time: with slicesNeeded at 3, the first two calls return false and the
        // third true. The budget is only recorded for the test to read.
        lastBudget = budgetMs;
        ++slices;
        return slices >= slicesNeeded;
    }
    void IntegrateMainThread() override { m_Journal.Add(m_Name + " integrate"); }
    bool GetAllowSceneActivation() override { return allowActivation; }
    bool MustCompleteNextFrame() override { return mustCompleteNextFrame; }
    bool GetAllowParallelExecution() override { return parallel; }

    // Main thread only.
    int slices = 0;
    int slicesNeeded = 1;
    int lastBudget = -1;
    bool allowActivation = true;
    bool mustCompleteNextFrame = false;
    bool parallel = true;

private:
    Journal& m_Journal;
    std::string m_Name;
};

// Both callbacks receive the record as userData, so it must stay alive until the clean-up has run.
struct CoroutineRecord
{
    int resumed = 0;
    int cleanedUp = 0;
    static void Resume(Object*, void* userData) { ++static_cast<CoroutineRecord*>(userData)->resumed; }
    static void Cleanup(void* userData) { ++static_cast<CoroutineRecord*>(userData)->cleanedUp; }
};

class PreloadManagerTest : public testing::Test
{
protected:
    ~PreloadManagerTest() override
    {
        // Stopping comes first, so the loading thread is finished before the operations lose the
        // creator's reference and the journal they write to is destroyed.
        m_Manager.Stop();
        for (ScriptedOperation* operation : m_Operations)
            operation->Release();
    }

    ScriptedOperation* Make(const char* name, int priority = 0)
    {
        // The new operation starts with one reference, which m_Operations holds until the
        // destructor. Queueing adds a second one for the manager.
        ScriptedOperation* operation = ORRERY_NEW(ScriptedOperation, kMemDefault)(kMemDefault, m_Journal, name);
        operation->SetPriority(priority);
        m_Operations.push_back(operation);
        return operation;
    }

    // Frames until the condition holds; bounded so a fault fails instead of hanging.
    bool PumpUntil(const std::function<bool()>& condition)
    {
        // The condition is tested before each update, so a state already reached costs no frame.
        for (int frame = 0; frame < 20000; ++frame)
        {
            if (condition())
                return true;
            m_Manager.UpdatePreloading();
            Thread::Sleep(0.0005);
        }
        return condition();
    }

    Journal m_Journal;
    PreloadManager m_Manager;
    std::vector<ScriptedOperation*> m_Operations;
};

TEST_F(PreloadManagerTest, HighestPriorityRunsFirstAndEqualPrioritiesKeepArrivalOrder)
{
    m_Manager.AddToQueue(Make("low", 0));
    m_Manager.AddToQueue(Make("first", 5));
    m_Manager.AddToQueue(Make("second", 5));
    // The expected order relies on no operation being taken before this wait: "low" arrives first
    // but must run last.
    m_Manager.WaitForAllAsyncOperationsToComplete();

    std::vector<std::string> performed;
    for (const std::string& entry : m_Journal.Get())
    {
        if (entry.find("perform") != std::string::npos)
            performed.push_back(entry);
    }
    EXPECT_EQ((std::vector<std::string>{"first perform", "second perform", "low perform"}), performed);
    for (ScriptedOperation* operation : m_Operations)
    {
        EXPECT_TRUE(operation->IsDone());
        // Only the creator's reference is left.
        EXPECT_EQ(1, operation->GetReferenceCount());
    }
    EXPECT_FALSE(m_Manager.IsLoadingOrQueued());
}

TEST_F(PreloadManagerTest, OperationWaitsForActivationAndBlocksLaterOnesUntilASynchronousWait)
{
    ScriptedOperation* held = Make("held");
    held->allowActivation = false;
    ScriptedOperation* later = Make("later");
    m_Manager.AddToQueue(held);
    m_Manager.AddToQueue(later);

    // Reaching this state shows that the loading thread moved on past the held operation. The ten
    // further frames show that the later one, though free to activate, still waits behind it.
    ASSERT_TRUE(PumpUntil([&] { return later->GetState() == PreloadManagerOperation::kPerformed; }));
    for (int frame = 0; frame < 10; ++frame)
        m_Manager.UpdatePreloading();
    EXPECT_EQ(PreloadManagerOperation::kPerformed, held->GetState());
    EXPECT_FALSE(held->IsDone());
    EXPECT_FALSE(later->IsDone());
    EXPECT_EQ(held, m_Manager.PeekIntegrateQueue());

    // The held operation still refuses activation here, so the synchronous wait has to override
    // that or it would not return.
    m_Manager.WaitForAllAsyncOperationsToComplete();
    EXPECT_TRUE(held->IsDone());
    EXPECT_TRUE(later->IsDone());
}

TEST_F(PreloadManagerTest, FrameBudgetFollowsTheLoadingThreadPriority)
{
    // Indexed by priority, in milliseconds. The budget does not simply rise: it is 10 at index 2,
    // back to 4 at index 3 and 50 at index 4. Values outside 0 to 4, such as 7 and -1, also give
    // 4.
    const int expected[] = {2, 4, 10, 4, 50};
    for (int priority = 0; priority < 5; ++priority)
        EXPECT_EQ(expected[priority], PreloadManager::GetIntegrationBudgetMs(priority));
    EXPECT_EQ(4, PreloadManager::GetIntegrationBudgetMs(7));
    EXPECT_EQ(4, PreloadManager::GetIntegrationBudgetMs(-1));

    ScriptedOperation* operation = Make("slow");
    // So many slices keep the operation in integration, so each update below hands it the budget
    // of the priority just set.
    operation->slicesNeeded = 1000000;
    m_Manager.AddToQueue(operation);
    ASSERT_TRUE(PumpUntil([&] { return operation->slices > 0; }));

    m_Manager.SetLoadingThreadPriority(kHighPriority);
    m_Manager.UpdatePreloading();
    EXPECT_EQ(50, operation->lastBudget);
    m_Manager.SetLoadingThreadPriority(kAboveNormalPriority);
    m_Manager.UpdatePreloading();
    EXPECT_EQ(4, operation->lastBudget);

    // With 0 needed, the next slice finishes the operation; otherwise the wait would have to work
    // through a million slices.
    operation->slicesNeeded = 0;
    m_Manager.WaitForAllAsyncOperationsToComplete();
    // The synchronous wait restores the priority it raised.
    EXPECT_EQ(kAboveNormalPriority, m_Manager.GetLoadingThreadPriority());
}

TEST_F(PreloadManagerTest, MustCompleteNextFrameFinishesTheWholeQueueInOneUpdate)
{
    ScriptedOperation* urgent = Make("urgent");
    urgent->mustCompleteNextFrame = true;
    urgent->slicesNeeded = 3;
    ScriptedOperation* other = Make("other");
    // Blocked from activating and queued behind the urgent one, this operation must still finish
    // in the same update, so the urgent flag forces the whole queue and not just its owner.
    other->allowActivation = false;
    m_Manager.AddToQueue(urgent);
    m_Manager.AddToQueue(other);

    m_Manager.UpdatePreloading();
    EXPECT_TRUE(urgent->IsDone());
    EXPECT_TRUE(other->IsDone());
    EXPECT_FALSE(m_Manager.IsLoadingOrQueued());
}

TEST_F(PreloadManagerTest, StopDiscardsUntakenOperationsAndCleansUpTheirCoroutines)
{
    ScriptedOperation* queued = Make("queued");
    CoroutineRecord coroutine;
    queued->SetCoroutineCallback(&CoroutineRecord::Resume, nullptr, &coroutine, &CoroutineRecord::Cleanup);
    m_Manager.AddToQueue(queued);
    EXPECT_EQ(2, queued->GetReferenceCount());

    // No update has run, so the loading thread has not taken the operation. Stop drops it
    // unperformed: the coroutine is cleaned up but not resumed, and the reference count falls from
    // 2 to the creator's 1.
    m_Manager.Stop();
    EXPECT_TRUE(m_Journal.Get().empty());
    EXPECT_EQ(0, coroutine.resumed);
    EXPECT_EQ(1, coroutine.cleanedUp);
    EXPECT_EQ(1, queued->GetReferenceCount());
    EXPECT_FALSE(queued->IsDone());
    EXPECT_FALSE(m_Manager.IsLoadingOrQueued());
}

TEST_F(PreloadManagerTest, StopForcesActivationThenTheThreadStartsAgainForNewWork)
{
    ScriptedOperation* held = Make("held");
    held->allowActivation = false;
    m_Manager.AddToQueue(held);
    ASSERT_TRUE(PumpUntil([&] { return held->GetState() == PreloadManagerOperation::kPerformed; }));

    // Work already performed is finished by Stop even though activation is refused, unlike work
    // still queued. Stopping is not final either: the same manager must accept and complete the
    // next operation.
    m_Manager.Stop();
    EXPECT_TRUE(held->IsDone());
    EXPECT_FALSE(m_Manager.IsLoadingThreadRunning());

    ScriptedOperation* next = Make("next");
    m_Manager.AddToQueue(next);
    m_Manager.WaitForAllAsyncOperationsToComplete();
    EXPECT_TRUE(next->IsDone());
}

TEST_F(PreloadManagerTest, NonParallelOperationHoldsTheLoadingThreadUntilIntegrated)
{
    ScriptedOperation* exclusive = Make("exclusive");
    // The loading thread may not perform the next operation before this one is integrated, which
    // leaves one possible order of entries. With parallel execution, "after perform" could come
    // before "exclusive integrate".
    exclusive->parallel = false;
    ScriptedOperation* after = Make("after");
    m_Manager.AddToQueue(exclusive);
    m_Manager.AddToQueue(after);
    m_Manager.WaitForAllAsyncOperationsToComplete();

    const std::vector<std::string> expected = {"exclusive perform", "exclusive integrate", "after perform",
                                               "after integrate"};
    EXPECT_EQ(expected, m_Journal.Get());
}

TEST_F(PreloadManagerTest, CompletionResumesTheCoroutineOnceAndReleasesTheQueuesReference)
{
    ScriptedOperation* operation = Make("done");
    CoroutineRecord coroutine;
    // Only a waiter whose object still exists is resumed.
    GameObject* waiter = Object::Produce<GameObject>();
    operation->SetCoroutineCallback(&CoroutineRecord::Resume, waiter, &coroutine, &CoroutineRecord::Cleanup);
    m_Manager.AddToQueue(operation);
    ASSERT_TRUE(PumpUntil([&] { return operation->IsDone(); }));
    EXPECT_EQ(1, coroutine.resumed);
    EXPECT_EQ(1, coroutine.cleanedUp);
    EXPECT_EQ(1, operation->GetReferenceCount());
    // One more frame shows that completion used the callback up.
    m_Manager.UpdatePreloading();
    EXPECT_EQ(1, coroutine.resumed);
    DestroySingleObject(waiter);
}

struct CountingUploads : AsyncUploadManager
{
    void TimeSlicedUpdate() override { ++updates; }
    int updates = 0;
};

struct CountingSubstances : SubstanceSystemInterface
{
    bool IsProcessing() override { return true; }
    void Update(bool stopping) override { updates.push_back(stopping); }
    std::vector<bool> updates;
};

void RecordLoadingState(const void* userData, bool loading)
{
    // The callback passes its user data as const. Casting that away is valid because the vector
    // the test registers is not itself const.
    static_cast<std::vector<bool>*>(const_cast<void*>(userData))->push_back(loading);
}

// A frame with nothing queued still advances the uploads and substances and reports that
// nothing is loading, both before any work and after the queue drained.
TEST_F(PreloadManagerTest, IdleFrameStillRunsTheUploadsSubstancesAndLoadingStateReport)
{
    CountingUploads uploads;
    CountingSubstances substances;
    std::vector<bool> states;
    // The fakes are locals, while the fixture's manager is stopped only after the test body. The
    // earlier services are therefore kept here and put back at the end.
    AsyncUploadManager* previousUploads = &GetAsyncUploadManager();
    SetAsyncUploadManager(&uploads);
    SubstanceSystemInterface* previousSubstances = GetSubstanceSystemPtr();
    SetSubstanceSystemPtr(&substances);
    GlobalCallbacks::Get().loadingStateChanged.Register(nullptr, &RecordLoadingState, &states);

    m_Manager.UpdatePreloading();
    EXPECT_EQ(1, uploads.updates);
    EXPECT_EQ(std::vector<bool>{false}, substances.updates);
    EXPECT_EQ(std::vector<bool>{false}, states);
    EXPECT_FALSE(m_Manager.IsLoadingThreadRunning());

    ScriptedOperation* operation = Make("once");
    m_Manager.AddToQueue(operation);
    ASSERT_TRUE(PumpUntil([&] { return operation->IsDone(); }));
    // The pump may have run any number of frames, so the counts are taken afresh and the next
    // update must add exactly one to each.
    const int uploadsBefore = uploads.updates;
    const size_t substancesBefore = substances.updates.size();
    const size_t statesBefore = states.size();
    m_Manager.UpdatePreloading();
    EXPECT_EQ(uploadsBefore + 1, uploads.updates);
    EXPECT_EQ(substancesBefore + 1, substances.updates.size());
    ASSERT_EQ(statesBefore + 1, states.size());
    EXPECT_FALSE(states.back());

    GlobalCallbacks::Get().loadingStateChanged.Unregister(nullptr, &RecordLoadingState, &states);
    SetSubstanceSystemPtr(previousSubstances);
    SetAsyncUploadManager(previousUploads);
}

class RecordingPlayerServices : public IPreloadPlayerServices
{
public:
    void GarbageCollectSharedAssets(bool flag) override { collections.push_back(flag); }
    void SceneLoadingLoop() override {}
    std::vector<bool> collections;
};

TEST(UnloadUnusedAssetsOperationTest, CollectsOnTheMainThreadThroughTheGlobalManager)
{
    RecordingPlayerServices services;
    SetPreloadPlayerServices(&services);

    // The test does not queue the operation itself: creating it also puts it on the global
    // manager, whose frame is run by Forward below.
    UnloadUnusedAssetsOperation* operation = CreateUnloadUnusedAssetsOperation(true);
    EXPECT_FALSE(operation->GetAllowParallelExecution());
    for (int frame = 0; frame < 20000 && !operation->IsDone(); ++frame)
    {
        EarlyUpdateUpdatePreloadingRegistrator::Forward();
        Thread::Sleep(0.0005);
    }
    EXPECT_TRUE(operation->IsDone());
    EXPECT_EQ(std::vector<bool>{true}, services.collections);
    EXPECT_EQ(1.0f, operation->GetProgress());
    operation->Release();

    // The manager is stopped before it is released, and the services are detached last, so that
    // they stay in place as long as the manager exists.
    StopPreloadManager();
    ReleasePreloadManager();
    SetPreloadPlayerServices(nullptr);
}

// The whole shut-down of a program that never releases the global manager itself: the
// runtime's clean-up must stop and join the loading thread before the memory manager
// goes. The thread is left held by a performed operation that may not activate, with a
// second one queued behind it. Run in a child process, which may take the runtime down;
// it leaves with exit so that a sanitizer's report at exit turns into a failing code.
TEST(PreloadManagerShutdownTest, RuntimeCleanupStopsAManagerLeftRunningBeforeTheAllocatorsGo)
{
    // The threadsafe style runs the test binary anew for the child instead of only forking, so the
    // child does not start from a copy of a process with other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The exit code names the failed step: 2 is the set-up, 3 the states after clean-up, 4 the
    // journal and 5 the reference counts. Because "held" forbids parallel execution, "untaken"
    // stays queued behind it. Both are released before the memory manager is destroyed.
    EXPECT_EXIT(
        {
            Journal journal;
            ScriptedOperation* held = ORRERY_NEW(ScriptedOperation, kMemDefault)(kMemDefault, journal, "held");
            held->allowActivation = false;
            held->parallel = false;
            ScriptedOperation* untaken = ORRERY_NEW(ScriptedOperation, kMemDefault)(kMemDefault, journal, "untaken");
            CoroutineRecord coroutine;
            untaken->SetCoroutineCallback(&CoroutineRecord::Resume, nullptr, &coroutine, &CoroutineRecord::Cleanup);
            GetPreloadManager().AddToQueue(held);
            GetPreloadManager().AddToQueue(untaken);
            for (int frame = 0; frame < 20000 && held->GetState() != PreloadManagerOperation::kPerformed; ++frame)
            {
                EarlyUpdateUpdatePreloadingRegistrator::Forward();
                Thread::Sleep(0.0005);
            }
            if (held->GetState() != PreloadManagerOperation::kPerformed ||
                !GetPreloadManager().IsLoadingThreadRunning())
                _exit(2);

            RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
            // Stopping activated the held operation and discarded the untaken one.
            if (!held->IsDone() || untaken->GetState() != PreloadManagerOperation::kQueued ||
                coroutine.cleanedUp != 1 || coroutine.resumed != 0)
                _exit(3);
            if (journal.Get() != std::vector<std::string>{"held perform", "held integrate"})
                _exit(4);
            if (held->GetReferenceCount() != 1 || untaken->GetReferenceCount() != 1)
                _exit(5);
            held->Release();
            untaken->Release();
            MemoryManager::StaticDestroy();
            exit(0);
        },
        testing::ExitedWithCode(0), "");
}
} // namespace preload_manager_tests
