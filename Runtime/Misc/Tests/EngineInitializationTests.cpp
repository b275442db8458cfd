// Engine start-up and shut-down. The whole shut-down can run only once per
// process, so those tests run it in a child process (a death test that exits 0
// when every check held) and report what went wrong on its standard error.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace engine_initialization_tests
{
// What the clean-up did, in order: callback names and destroyed instance ids.
std::vector<std::string>& Events()
{
    // Made on first use, so it exists whichever callback comes first.
    static std::vector<std::string> events;
    return events;
}
void OnBeforeCleanup()
{
    Events().push_back("before");
}
void OnBeforeFinalSweep()
{
    Events().push_back("sweep");
}
void OnAfterCleanup()
{
    Events().push_back("after");
}
// Ids go in as text, so that one list keeps the order of callbacks and destroyed objects together.
void OnDestroyed(int instanceID)
{
    Events().push_back(std::to_string(instanceID));
}
int s_GraphicsInitializedCount = 0;
void OnGraphicsInitialized()
{
    ++s_GraphicsInitializedCount;
}

// Adds the transform before activating, and sets the parent last because that needs the transform.
// Without a parent the object is a root. The caller, or the clean-up under test, destroys it.
GameObject& MakeGameObject(const char* name, Transform* parent = nullptr)
{
    GameObject* gameObject = Object::Produce<GameObject>();
    gameObject->SetName(name);
    AddComponentUnchecked(*gameObject, TypeOf<Transform>(), nullptr, nullptr, nullptr);
    gameObject->Activate();
    if (parent != nullptr)
        gameObject->QueryTransform()->SetParent(parent);
    return *gameObject;
}

// An event that did not happen gives the size of the list, which is past each recorded index, so a
// check of the form IndexOf(a) < IndexOf(b) fails when a is missing.
size_t IndexOf(const std::string& event)
{
    const std::vector<std::string>& events = Events();
    return size_t(std::find(events.begin(), events.end(), event) - events.begin());
}

// Checks collected in the child; any failure is printed and turns the exit status to 1.
struct ChildChecks
{
    // Decides the exit status, which is how the parent process learns the result.
    int failures = 0;
    void Expect(bool condition, const char* what)
    {
        if (!condition)
        {
            std::fprintf(stderr, "check failed: %s\n", what);
            ++failures;
        }
    }
};

// The body of the child process. It builds one object for each stage of the clean-up, cleans up
// twice, compares the recorded order and leaves through _exit without returning.
void RunCleanupAndCheckOrder()
{
    ChildChecks checks;
    GameObject& root = MakeGameObject("Root");
    GameObject& child = MakeGameObject("Child", root.QueryTransform());
    GameObject& kept = MakeGameObject("KeptAcrossLoads");
    kept.SetHideFlags(Object::kDontSaveInEditor);
    GameObject& asset = MakeGameObject("Asset");
    // The game object and its transform are separate objects, and each needs the flag.
    asset.SetIsPersistent(true);
    asset.QueryTransform()->SetIsPersistent(true);
    // A persistent hierarchy is deleted object by object, not through its root.
    GameObject& assetChild = MakeGameObject("AssetChild", asset.QueryTransform());
    assetChild.SetIsPersistent(true);
    assetChild.QueryTransform()->SetIsPersistent(true);
    TimeManager* time = Object::Produce<TimeManager>();
    // Stored in a manager slot, so that the clean-up treats it as a manager and not as a loose
    // object.
    SetManagerPtrInContext(ManagerContext::kTimeManager, time);
    // Taken now, because the references dangle once the clean-up has destroyed the objects.
    const std::string rootID = std::to_string(root.GetInstanceID());
    const std::string childID = std::to_string(child.GetInstanceID());
    const std::string keptID = std::to_string(kept.GetInstanceID());
    const std::string assetID = std::to_string(asset.GetInstanceID());
    const std::string assetChildID = std::to_string(assetChild.GetInstanceID());
    const std::string timeID = std::to_string(time->GetInstanceID());

    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.shutdownBeforeCleanupAllObjects.Register(OnBeforeCleanup);
    callbacks.shutdownBeforeFinalSweep.Register(OnBeforeFinalSweep);
    callbacks.shutdownAfterCleanupAllObjects.Register(OnAfterCleanup);
    // Set last, so that the list records what the clean-up destroys and nothing earlier.
    gDestroyedCallbackFunc = OnDestroyed;

    CleanupEngine();
    // The number of events after the first clean-up; the second must not add to it.
    const size_t cleanupEvents = Events().size();
    // A quit followed by termination: the second clean-up must do nothing.
    CleanupEngine();
    gDestroyedCallbackFunc = nullptr;

    checks.Expect(IsEngineCleanedUp(), "engine reads as cleaned up");
    checks.Expect(Events().size() == cleanupEvents, "second clean-up raised or destroyed nothing");
    // Index 0 also shows that no object was destroyed before this callback.
    checks.Expect(IndexOf("before") == 0, "shutdownBeforeCleanupAllObjects first");
    checks.Expect(Events().back() == "after", "shutdownAfterCleanupAllObjects last");
    // In the order checks from here on, each event on the right is either on the left of another
    // check or is "after", which was just found at the end. A missing event therefore fails at
    // least one of them.
    checks.Expect(IndexOf(rootID) < IndexOf(keptID), "scene root (pass 1) before the hide-flag-4 root (pass 2)");
    checks.Expect(IndexOf(childID) < IndexOf(keptID), "child goes with its root in pass 1");
    checks.Expect(IndexOf(keptID) < IndexOf(assetID), "non-persistent roots before the persistent object");
    checks.Expect(IndexOf(assetID) < IndexOf("sweep"), "persistent object deleted before the final sweep");
    checks.Expect(IndexOf(assetChildID) < IndexOf("sweep"), "persistent child deleted before the final sweep");
    checks.Expect(IndexOf("sweep") < IndexOf(timeID), "managers deleted after the final sweep");
    checks.Expect(IndexOf(timeID) < IndexOf("after"), "managers deleted before the last callback");
    bool slotsEmpty = true;
    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
        slotsEmpty = slotsEmpty && GetManagerPtrFromContext(slot) == nullptr;
    checks.Expect(slotsEmpty, "every manager slot empty after clean-up");
    // No job queue at all counts as shut down too.
    checks.Expect(GetJobQueue() == nullptr || !GetJobQueue()->AreWorkersRunning(),
                  "the job threads are shut down by the clean-up");
    // _exit skips static destructors and exit handlers, which would otherwise run on an engine
    // that is already gone. It does not flush stdio either, hence the flush first.
    std::fflush(stderr);
    _exit(checks.failures == 0 ? 0 : 1);
}

TEST(EngineInitializationDeathTest, CleanupDestroysInPassOrderAndRunsOnce)
{
    // This style runs the test program afresh for the child instead of only forking; a fork would
    // carry over the calling thread and none of the job threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The empty pattern matches whatever is printed, so the exit code alone decides.
    EXPECT_EXIT(RunCleanupAndCheckOrder(), testing::ExitedWithCode(0), "");
}

TEST(EngineInitializationTest, GraphicsInitialisationIsIdempotent)
{
    // The test environment started the graphics half already.
    ASSERT_TRUE(IsEngineGraphicsInitialized());
    // Registered after the real start, so a count above 0 could only come from the two calls
    // below.
    GlobalCallbacks::Get().initializedEngineGraphics.Register(OnGraphicsInitialized);
    EXPECT_TRUE(InitializeEngineGraphics(false));
    EXPECT_TRUE(InitializeEngineGraphics(true));
    GlobalCallbacks::Get().initializedEngineGraphics.Unregister(OnGraphicsInitialized);
    EXPECT_EQ(0, s_GraphicsInitializedCount);
}

// The kept and asset objects are roots like Root, so what leaves them out is the hide flag on one
// and the persistent flag on the other.
TEST(EngineInitializationTest, CollectSceneGameObjectsSkipsPersistentAndKeptObjects)
{
    GameObject& root = MakeGameObject("Root");
    GameObject& child = MakeGameObject("Child", root.QueryTransform());
    GameObject& kept = MakeGameObject("Kept");
    kept.SetHideFlags(Object::kDontSaveInEditor);
    GameObject& asset = MakeGameObject("Asset");
    asset.SetIsPersistent(true);

    dynamic_array<int> ids(kMemTempAlloc);
    ids.push_back(7); // appended to, not replaced
    CollectSceneGameObjects(ids);
    auto contains = [&ids](int id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); };
    EXPECT_EQ(7, ids[0]);
    EXPECT_TRUE(contains(root.GetInstanceID()));
    EXPECT_TRUE(contains(child.GetInstanceID()));
    EXPECT_FALSE(contains(kept.GetInstanceID()));
    EXPECT_FALSE(contains(asset.GetInstanceID()));

    // Made an ordinary object again before it is destroyed like the others. Child needs no call of
    // its own, since it goes with Root.
    asset.SetIsPersistent(false);
    DestroyObjectHighLevel(&root);
    DestroyObjectHighLevel(&kept);
    DestroyObjectHighLevel(&asset);
}

int s_WorldDestroyedCount = 0;
void OnWorldDestroyed()
{
    ++s_WorldDestroyedCount;
}

TEST(EngineInitializationTest, UnloadGameSceneDestroysOnlySceneObjects)
{
    GameObject& root = MakeGameObject("Root");
    GameObject& child = MakeGameObject("Child", root.QueryTransform());
    GameObject& kept = MakeGameObject("Kept");
    kept.SetHideFlags(Object::kDontSaveInEditor);
    // The ids outlive the objects and are the only way to ask about them after the unload.
    const int rootID = root.GetInstanceID();
    const int childID = child.GetInstanceID();
    const int keptID = kept.GetInstanceID();

    // The counter is global, so it is reset in case the test is repeated in one process.
    s_WorldDestroyedCount = 0;
    GlobalCallbacks::Get().didDestroyWorld.Register(OnWorldDestroyed);
    UnloadGameScene();
    GlobalCallbacks::Get().didDestroyWorld.Unregister(OnWorldDestroyed);

    EXPECT_EQ(1, s_WorldDestroyedCount);
    EXPECT_EQ(nullptr, Object::IDToPointer(rootID));
    EXPECT_EQ(nullptr, Object::IDToPointer(childID));
    // An ASSERT, because the line below uses the object and must not run on one that is gone.
    ASSERT_EQ(&kept, Object::IDToPointer(keptID));
    DestroyObjectHighLevel(&kept);
}

TEST(EngineInitializationTest, SortBehaviourByExecutionOrderUsesTheScriptOrder)
{
    // Without a scripting runtime every order is 0: nothing sorts before anything.
    EXPECT_FALSE(SortBehaviourByExecutionOrder(1, 2));
    struct OrderBridge : NullScriptingBridge
    {
        // Id 1 runs late at 50 and id 2 early at -100; the other ids share the default 0.
        int GetScriptExecutionOrder(int id, const Orrery::Type*) override { return id == 1 ? 50 : id == 2 ? -100 : 0; }
    } bridge;
    SetScriptingBridge(&bridge);
    std::vector<int> ids{1, 3, 2, 4};
    std::stable_sort(ids.begin(), ids.end(), SortBehaviourByExecutionOrder);
    // The bridge is a local, so it is taken out before it goes out of scope.
    SetScriptingBridge(nullptr);
    // 2 at -100 comes first and 1 at 50 last. 3 and 4 tie at 0 and keep their input order, thanks
    // to the stable sort.
    EXPECT_EQ((std::vector<int>{2, 3, 4, 1}), ids);
}
} // namespace engine_initialization_tests
