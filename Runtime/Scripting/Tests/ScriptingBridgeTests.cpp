/*
 * Exercises the scripting seam in its two states: with no runtime installed, and with a fake
 * bridge that installs itself for the length of one test. The fake keeps GC handles and wrapper
 * pointers in public maps, so a test can inspect them or alter them behind the engine's back.
 * Engine objects and handles reach those maps through the installed bridge, which must therefore
 * exist before they are used.
 */
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/Tests/ObjectTestTypes.h"
#include "Runtime/Scripting/ScriptingBridge.h"

#include <map>
#include <thread>

namespace scripting_bridge_tests
{
// Wrappers here are only compared and used as map keys, never dereferenced. FakeWrapper(3) is
// address 48; n must not be 0, which would give null.
ScriptingObjectPtr FakeWrapper(uintptr_t n)
{
    return reinterpret_cast<ScriptingObjectPtr>(n * 16);
}

// A runtime with a handle table and wrappers that remember their native pointer.
class RecordingBridge : public NullScriptingBridge
{
public:
    // Installation follows the object's lifetime, so a test that returns early still restores the
    // null bridge.
    RecordingBridge() { SetScriptingBridge(this); }
    ~RecordingBridge() override { SetScriptingBridge(nullptr); }

    uint32_t AcquireGCHandle(ScriptingObjectPtr object, ScriptingGCHandleWeakness) override
    {
        // Weakness is ignored: the table keeps both kinds alike, and a test imitates collection by
        // editing an entry. Numbers count up from 1 without reuse, so a released handle cannot
        // name a later object.
        handles[nextHandle] = object;
        return nextHandle++;
    }
    void ReleaseGCHandle(uint32_t handle) override { handles.erase(handle); }
    ScriptingObjectPtr ResolveGCHandle(uint32_t handle) override
    {
        // Uses find because operator[] would insert an entry and upset the checks that the table
        // is empty.
        auto it = handles.find(handle);
        return it != handles.end() ? it->second : nullptr;
    }
    void SetCachedPtrOnScriptingWrapper(ScriptingObjectPtr wrapper, Object* object) override
    {
        cachedPointers[wrapper] = object;
    }
    Object* GetCachedPtrFromScriptingWrapper(ScriptingObjectPtr wrapper) override { return cachedPointers[wrapper]; }
    MonoManager* GetMonoManagerPtr() override { return scriptManager; }

    std::map<uint32_t, ScriptingObjectPtr> handles;
    std::map<ScriptingObjectPtr, Object*> cachedPointers;
    uint32_t nextHandle = 1;
    MonoManager* scriptManager = nullptr;
};

TEST(ScriptingBridge, NullBridge_HasNoManagedWorld)
{
    ScriptingGCHandle handle;
    // The wrapper is non-null, so the empty handle results from the null bridge and not from the
    // null-object rule.
    handle.AcquireStrong(FakeWrapper(1));
    EXPECT_FALSE(handle.HasTarget());
    EXPECT_EQ(nullptr, handle.Resolve());
    EXPECT_EQ(nullptr, GetMonoManagerPtr());
    EXPECT_EQ(nullptr, scripting_domain_get());
    EXPECT_EQ(nullptr, Scripting::ScriptingWrapperFor(nullptr));
    EXPECT_EQ(18, GetExecutionOrderManager().GetCustomAwakeFromLoadQueueFor(TypeOf<EditorExtension>()));
    EXPECT_EQ(0, GetExecutionOrderManager().GetScriptExecutionOrder(-12, TypeOf<EditorExtension>()));
    ScopedThreadAttach attach(scripting_domain_get()); // nothing for a null domain
}

TEST(ScriptingBridge, GCHandle_StrongCachesTargetWeakResolvesThroughRuntime)
{
    RecordingBridge bridge;
    ScriptingGCHandle strong;
    strong.AcquireStrong(FakeWrapper(1));
    EXPECT_TRUE(strong.HasTarget());
    EXPECT_EQ(kGCHandleStrong, strong.GetWeakness());
    bridge.handles.clear(); // a strong handle does not ask the runtime
    EXPECT_EQ(FakeWrapper(1), strong.Resolve());

    ScriptingGCHandle weak;
    weak.Acquire(FakeWrapper(2), kGCHandleWeak);
    EXPECT_EQ(FakeWrapper(2), weak.Resolve());
    // The entry stays and only its target becomes null, so the handle number itself remains valid.
    bridge.handles[weak.GetHandle()] = nullptr; // collected
    EXPECT_EQ(nullptr, weak.Resolve());

    ScriptingGCHandle none;
    none.Acquire(nullptr, kGCHandleStrong);
    EXPECT_FALSE(none.HasTarget());

    weak.ReleaseAndClear();
    EXPECT_FALSE(weak.HasTarget());
    EXPECT_EQ(kGCHandleNone, weak.GetWeakness());
    // The table entry is already gone, and erasing a missing key does nothing. The null result
    // below shows that the cached target was dropped too.
    strong.ReleaseAndClear();
    EXPECT_EQ(nullptr, strong.Resolve());
}

TEST(ScriptingBridge, CachedScriptingObject_ClearingDetachesTheWrapper)
{
    object_tests::SetUpTestTypes();
    RecordingBridge bridge;
    Object* object = Object::Produce<object_tests::TestAlpha>();
    ScriptingObjectPtr wrapper = FakeWrapper(3);
    // Seeded non-null: a missing map entry also reads as null, so without this the check after
    // clearing would prove nothing.
    bridge.cachedPointers[wrapper] = object;

    object->SetCachedScriptingObject(wrapper);
    EXPECT_EQ(wrapper, object->GetCachedScriptingObject());
    EXPECT_EQ(1u, bridge.handles.size());

    object->SetCachedScriptingObject(nullptr);
    EXPECT_EQ(nullptr, bridge.cachedPointers[wrapper]); // equals null in scripts now
    EXPECT_TRUE(bridge.handles.empty());
    EXPECT_FALSE(object->HasCachedScriptingObject());
    object->SetCachedScriptingObject(nullptr); // no handle: nothing happens
    DestroySingleObject(object);
}

TEST(ScriptingBridge, Destroy_DetachesWrapperWhileTheScriptManagerExists)
{
    object_tests::SetUpTestTypes();
    RecordingBridge bridge;
    // Only needs to be non-null. It does not point to a MonoManager, so it must not be
    // dereferenced.
    bridge.scriptManager = reinterpret_cast<MonoManager*>(&bridge);
    Object* object = Object::Produce<object_tests::TestAlpha>();
    ScriptingObjectPtr wrapper = FakeWrapper(4);
    bridge.cachedPointers[wrapper] = object;
    object->SetCachedScriptingObject(wrapper);

    // The wrapper is not cleared by hand first; destruction itself has to detach it and release
    // the handle.
    DestroySingleObject(object);
    EXPECT_EQ(nullptr, bridge.cachedPointers[wrapper]);
    EXPECT_TRUE(bridge.handles.empty());
}

TEST(ScriptingBridge, BehaviourBeingTransferred_IsPerThread)
{
    MonoBehaviour* mine = reinterpret_cast<MonoBehaviour*>(uintptr_t(0x1000));
    ThreadAndSerializationSafeCheckSetMonoBehaviourBeingTransferred(mine);
    // Starts non-null, so a null after the join shows that the other thread really wrote its own
    // value.
    MonoBehaviour* seenElsewhere = mine;
    std::thread other([&seenElsewhere]
                      { seenElsewhere = ThreadAndSerializationSafeCheckGetMonoBehaviourBeingTransferred(); });
    other.join();
    EXPECT_EQ(nullptr, seenElsewhere);
    EXPECT_EQ(mine, ThreadAndSerializationSafeCheckGetMonoBehaviourBeingTransferred());
    // Later tests may run on this thread, so the mark must not stay set.
    ThreadAndSerializationSafeCheckSetMonoBehaviourBeingTransferred(nullptr);
}
} // namespace scripting_bridge_tests
