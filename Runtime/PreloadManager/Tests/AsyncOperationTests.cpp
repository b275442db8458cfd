/*
 * Checks how an AsyncOperation treats its waiter, its scripting wrapper and its reference count.
 * Callbacks and a fake scripting bridge append text to a shared journal, and the tests compare
 * that journal to verify both which calls happened and their order. The fixture supplies an
 * operation that is always done, the bridge and a waiter created on demand. A final test without
 * the fixture exercises the reference count from several threads.
 */
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/PreloadManager/AsyncOperation.h"
#include "Runtime/Scripting/ScriptingBridge.h"

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace async_operation_tests
{
// Shared by the callbacks and the bridge. The fixture empties it for each test, and tests with
// several phases clear it between them.
std::vector<std::string> g_Journal;

class FinishedOperation : public AsyncOperation
{
public:
    explicit FinishedOperation(MemLabelId label, std::atomic<int>* destroyed = nullptr)
        : AsyncOperation(label), m_Destroyed(destroyed)
    {
    }
    ~FinishedOperation() override
    {
        if (m_Destroyed)
            m_Destroyed->fetch_add(1, std::memory_order_relaxed); // relaxed: read after the threads joined
    }
    bool IsDone() override { return true; }
    float GetProgress() override { return 1.0f; }

private:
    // Optional counter owned by the test; null means that destruction is not counted.
    std::atomic<int>* m_Destroyed;
};

// Records whether an object arrived, so a resume with a null waiter would be visible in the
// journal. The user data must be a C string.
void Resume(Object* object, void* userData)
{
    g_Journal.push_back(std::string("resume ") + static_cast<const char*>(userData) +
                        (object != nullptr ? " with object" : " without object"));
}

void Cleanup(void* userData)
{
    g_Journal.push_back(std::string("cleanup ") + static_cast<const char*>(userData));
}

// Hands out numbered handles over fake wrappers and records what they see.
class HandleBridge : public NullScriptingBridge, public IAsyncOperationScripting
{
public:
    // Installs itself in both global slots, which the destructor sets back to null. Only one
    // instance should therefore be alive at a time.
    HandleBridge()
    {
        SetScriptingBridge(this);
        SetAsyncOperationScripting(this);
    }
    ~HandleBridge() override
    {
        SetAsyncOperationScripting(nullptr);
        SetScriptingBridge(nullptr);
    }

    uint32_t AcquireGCHandle(ScriptingObjectPtr object, ScriptingGCHandleWeakness) override
    {
        // Numbering starts at 1, so 0 is never handed out. Two acquisitions of the same object
        // give handles 1 and 2, which makes a leaked handle show up in LiveHandles.
        m_Live[++m_Next] = object;
        return m_Next;
    }
    void ReleaseGCHandle(uint32_t handle) override
    {
        g_Journal.push_back("release handle");
        m_Live.erase(handle);
    }
    ScriptingObjectPtr ResolveGCHandle(uint32_t handle) override
    {
        auto found = m_Live.find(handle);
        return found != m_Live.end() ? found->second : nullptr;
    }
    void InvokeCompletionEvent(ScriptingObjectPtr wrapper) override
    {
        // Tells the expected wrapper from any other pointer, so an event raised on the wrong
        // object fails the journal comparison.
        g_Journal.push_back(wrapper == Wrapper() ? "completion event" : "completion event on a stranger");
    }

    // The address of an int serves as a distinct non-null object pointer; the bridge only stores
    // and compares it.
    ScriptingObjectPtr Wrapper() { return reinterpret_cast<ScriptingObjectPtr>(&m_WrapperStorage); }
    size_t LiveHandles() const { return m_Live.size(); }

private:
    std::map<uint32_t, ScriptingObjectPtr> m_Live;
    uint32_t m_Next = 0;
    int m_WrapperStorage = 0;
};

class AsyncOperationTest : public testing::Test
{
protected:
    AsyncOperationTest() : m_Operation(ORRERY_NEW(FinishedOperation, kMemDefault)(kMemDefault)) { g_Journal.clear(); }
    ~AsyncOperationTest() override
    {
        // The destructor body runs before members are destroyed, so the bridge is still installed
        // when the operation lets go of a wrapper handle. Tests that release the operation
        // themselves must set the pointer to null.
        if (m_Operation)
            m_Operation->Release();
        if (m_Waiter)
            DestroySingleObject(m_Waiter);
    }

    GameObject* Waiter()
    {
        if (!m_Waiter)
            m_Waiter = Object::Produce<GameObject>();
        return m_Waiter;
    }

    // Declared before m_Operation, so the bridge is installed before the operation is created.
    HandleBridge m_Bridge;
    FinishedOperation* m_Operation;
    GameObject* m_Waiter = nullptr;
};

TEST_F(AsyncOperationTest, InvokeWithNoWaiterAndNoWrapperDoesNothing)
{
    m_Operation->InvokeCoroutine();
    EXPECT_TRUE(g_Journal.empty());
    EXPECT_EQ(1, m_Operation->GetReferenceCount());
}

TEST_F(AsyncOperationTest, InvokeResumesTheLiveWaiterThenCleansUpThenRaisesTheEventOnce)
{
    // A writable array rather than a literal, because the user data is passed as a plain void
    // pointer.
    static char name[] = "a";
    m_Operation->SetCoroutineCallback(&Resume, Waiter(), name, &Cleanup);
    m_Operation->SetCachedScriptingObject(m_Bridge.Wrapper());
    EXPECT_EQ(1u, m_Bridge.LiveHandles());

    m_Operation->InvokeCoroutine();
    // The order is part of the contract: the waiter resumes before its data is cleaned up, and the
    // handle is released only after the completion event has used the wrapper.
    const std::vector<std::string> expected = {"resume a with object", "cleanup a", "completion event",
                                               "release handle"};
    EXPECT_EQ(expected, g_Journal);
    EXPECT_EQ(0u, m_Bridge.LiveHandles());
    EXPECT_FALSE(m_Operation->HasCoroutineCallback());

    // The second call finds both cleared; a late clean-up finds nothing either.
    g_Journal.clear();
    m_Operation->InvokeCoroutine();
    m_Operation->CleanupCoroutine();
    EXPECT_TRUE(g_Journal.empty());
}

TEST_F(AsyncOperationTest, DestroyedOrMissingWaiterIsNotResumedButIsCleanedUp)
{
    static char destroyed[] = "destroyed";
    static char none[] = "none";
    struct Case
    {
        char* name;
        bool destroyWaiter;
    } cases[] = {{destroyed, true}, {none, false}};
    for (const Case& c : cases)
    {
        g_Journal.clear();
        // Each case needs its own operation, because completion uses up the registration.
        FinishedOperation* operation = ORRERY_NEW(FinishedOperation, kMemDefault)(kMemDefault);
        if (c.destroyWaiter)
        {
            GameObject* waiter = Object::Produce<GameObject>();
            operation->SetCoroutineCallback(&Resume, waiter, c.name, &Cleanup);
            // Destroyed after registration, so the operation has to notice at completion that the
            // waiter is gone.
            DestroySingleObject(waiter);
        }
        else
            operation->SetCoroutineCallback(&Resume, nullptr, c.name, &Cleanup);
        operation->InvokeCoroutine();
        EXPECT_EQ(std::vector<std::string>{std::string("cleanup ") + c.name}, g_Journal) << c.name;
        operation->Release();
    }
}

TEST_F(AsyncOperationTest, CleanupBeforeCompletionReleasesTheWaiterWithoutResuming)
{
    static char name[] = "stopped";
    m_Operation->SetCoroutineCallback(&Resume, Waiter(), name, &Cleanup);
    m_Operation->CleanupCoroutine();
    EXPECT_EQ(std::vector<std::string>{"cleanup stopped"}, g_Journal);

    g_Journal.clear();
    // The clean-up used up the registration, so completing afterwards neither resumes nor cleans
    // up again.
    m_Operation->InvokeCoroutine();
    EXPECT_TRUE(g_Journal.empty());
}

TEST_F(AsyncOperationTest, ClearingTheRegistrationForgetsTheWaiter)
{
    static char name[] = "cleared";
    m_Operation->SetCoroutineCallback(&Resume, Waiter(), name, &Cleanup);
    // Registering nulls drops the earlier entry without calling its clean-up callback, which is
    // why the journal stays empty.
    m_Operation->SetCoroutineCallback(nullptr, nullptr, nullptr, nullptr);
    EXPECT_FALSE(m_Operation->HasCoroutineCallback());
    m_Operation->InvokeCoroutine();
    m_Operation->CleanupCoroutine();
    EXPECT_TRUE(g_Journal.empty());
}

TEST_F(AsyncOperationTest, WrapperHandleIsReleasedByClearingByReplacingAndByDestruction)
{
    m_Operation->SetCachedScriptingObject(m_Bridge.Wrapper());
    m_Operation->SetCachedScriptingObject(m_Bridge.Wrapper()); // replaces, does not leak the first
    EXPECT_EQ(1u, m_Bridge.LiveHandles());
    m_Operation->ClearCachedScriptingObject();
    EXPECT_EQ(0u, m_Bridge.LiveHandles());
    m_Operation->ClearCachedScriptingObject(); // nothing held: nothing released
    // Two releases in total: one when the second wrapper replaced the first and one for the first
    // clear. The repeated clear adds none.
    EXPECT_EQ(std::vector<std::string>(2, "release handle"), g_Journal);

    // The wrapper's finalizer path: clear, then drop the wrapper's reference.
    m_Operation->SetCachedScriptingObject(m_Bridge.Wrapper());
    m_Operation->Retain();
    m_Operation->ClearCachedScriptingObject();
    m_Operation->Release();
    // The count goes from 1 to 2 and back to 1, so clearing the wrapper does not itself drop a
    // reference.
    EXPECT_EQ(1, m_Operation->GetReferenceCount());

    // An operation destroyed while still holding its wrapper lets it go.
    m_Operation->SetCachedScriptingObject(m_Bridge.Wrapper());
    m_Operation->Release();
    // Keeps the fixture's destructor from releasing the operation a second time.
    m_Operation = nullptr;
    EXPECT_EQ(0u, m_Bridge.LiveHandles());
}

TEST_F(AsyncOperationTest, BaseReportsPriorityZeroAndActivationAllowedAndIgnoresChanges)
{
    m_Operation->SetPriority(4);
    m_Operation->SetAllowSceneActivation(false);
    EXPECT_EQ(0, m_Operation->GetPriority());
    EXPECT_TRUE(m_Operation->GetAllowSceneActivation());
}

TEST(AsyncOperationReferences, LastReleaseOnAnyThreadDestroysExactlyOnce)
{
    std::atomic<int> destroyed{0};
    FinishedOperation* operation = ORRERY_NEW(FinishedOperation, kMemDefault)(kMemDefault, &destroyed);
    const int kThreads = 4;
    const int kRounds = 2000;
    // All references are taken before any thread starts. Otherwise a thread that finished early
    // could give up a reference that belongs to the test itself.
    for (int i = 0; i < kThreads; ++i)
        operation->Retain();
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back(
            [operation]
            {
                for (int round = 0; round < kRounds; ++round)
                {
                    // The pairs cancel out while colliding with those of the other threads; a lost
                    // update would change the final count.
                    operation->Retain();
                    operation->Release();
                }
                operation->Release();
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, destroyed.load(std::memory_order_relaxed)); // relaxed: the joins ordered the writes
    // Creation gave 1 reference and the loop added 4, making 5. Each thread gave back one at its
    // end, so 1 remains and the release below destroys the operation.
    EXPECT_EQ(1, operation->GetReferenceCount());
    operation->Release();
    EXPECT_EQ(1, destroyed.load(std::memory_order_relaxed));
}
} // namespace async_operation_tests
