/*
 * Checks the order and the conditions in which AwakeFromLoadQueue awakens objects. Fake components
 * and a recording game object append a line to the shared Events() list when they awaken, and the
 * tests compare that list with the expected sequence. Two ways of draining the queue are covered:
 * AwakeFromLoad with a mode, and PersistentManagerAwakeFromLoad, which runs consistency checks
 * first and sorts behaviours differently. Events() outlives a single test, so it is cleared by the
 * fixture and between measured runs. The fixture destroys objects by instance id, so each object a
 * test creates needs its id in m_ObjectIDs.
 */
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/Tests/GameObjectTestSupport.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Serialize/AwakeFromLoadQueue.h"

#include <map>
#include <string>
#include <vector>

namespace awake_from_load_queue_tests
{
using gameobject_tests::Events;
using gameobject_tests::FakeComponent;
using gameobject_tests::NewComponent;

// A real game object that records its awakening and what it saw then.
class RecordingGameObject : public GameObject
{
public:
    RecordingGameObject(MemLabelId label, ObjectCreationMode mode) : GameObject(label, mode) {}
    void AwakeFromLoad(AwakeFromLoadMode mode) override
    {
        Events().push_back("awake gameobject " + std::to_string(int(mode)));
        // These are captured during the call because the queue puts the restrictions and the
        // transferred behaviour back once it is done.
        cacheAtAwake = GetActiveCacheInternal();
        restrictionsAtAwake = GetExecutionRestrictions();
        transferredAtAwake = ThreadAndSerializationSafeCheckGetMonoBehaviourBeingTransferred();
    }

    uint8_t cacheAtAwake = 0;
    ExecutionRestrictions restrictionsAtAwake = kNoRestriction;
    MonoBehaviour* transferredAtAwake = nullptr;
};

// Destroys another object when it is awakened.
class DestroyingComponent : public FakeComponent
{
public:
    DestroyingComponent(MemLabelId label, ObjectCreationMode mode, RuntimeTypeDeclaration decl, const char* tag)
        : FakeComponent(label, mode, decl, tag)
    {
    }
    void AwakeFromLoad(AwakeFromLoadMode mode) override
    {
        FakeComponent::AwakeFromLoad(mode);
        if (victim != nullptr)
            DestroySingleObject(victim);
        // Cleared so that a second awakening does not destroy through a dangling pointer.
        victim = nullptr;
    }
    Object* victim = nullptr;
};

// Records its consistency pass beside its awakening.
class CheckedComponent : public FakeComponent
{
public:
    CheckedComponent(MemLabelId label, ObjectCreationMode mode, RuntimeTypeDeclaration decl, const char* tag)
        : FakeComponent(label, mode, decl, tag), m_Tag(tag)
    {
    }
    void CheckConsistency() override
    {
        FakeComponent::CheckConsistency();
        Events().push_back(std::string("check ") + m_Tag);
    }

private:
    // The pointer is kept, not the text, so the tag must outlive the component; the tests pass
    // string literals.
    const char* m_Tag;
};

// Execution orders by instance id, and custom buckets by type.
class OrderBridge : public NullScriptingBridge
{
public:
    // Installs itself for its own lifetime. The destructor sets the bridge to null rather than to
    // the previous one, so these must not be nested.
    OrderBridge() { SetScriptingBridge(this); }
    ~OrderBridge() override { SetScriptingBridge(nullptr); }
    int GetScriptExecutionOrder(int instanceID, const Orrery::Type*) override
    {
        auto it = orders.find(instanceID);
        // Behaviours without an entry have order 0, so under AwakeFromLoad a negative order such
        // as -5 runs ahead of them.
        return it != orders.end() ? it->second : 0;
    }
    int GetCustomAwakeFromLoadQueueFor(const Orrery::Type* type) override
    {
        auto it = customBuckets.find(type);
        return it != customBuckets.end() ? it->second : kNoCustomAwakeFromLoadQueue;
    }

    std::map<int, int> orders;
    std::map<const Orrery::Type*, int> customBuckets;
};

class AwakeFromLoadQueueTest : public testing::Test
{
protected:
    void SetUp() override { Events().clear(); }
    void TearDown() override
    {
        // Goes by id because a test may already have destroyed the object: the lookup then gives
        // null instead of a dangling pointer.
        for (int id : m_ObjectIDs)
            DestroySingleObject(Object::IDToPointer(id));
        Events().clear();
    }

    FakeComponent* Make(RuntimeTypeDeclaration decl, const char* tag)
    {
        FakeComponent* component = NewComponent(decl, tag);
        m_ObjectIDs.push_back(component->GetInstanceID());
        return component;
    }
    RecordingGameObject* MakeGameObject()
    {
        RecordingGameObject* gameObject = gameobject_tests::NewObject<RecordingGameObject>();
        m_ObjectIDs.push_back(gameObject->GetInstanceID());
        return gameObject;
    }

    std::vector<int> m_ObjectIDs;
};

TEST_F(AwakeFromLoadQueueTest, TypeTableChoosesTheFirstMatchingBucket)
{
    struct Case
    {
        RuntimeTypeDeclaration decl;
        int bucket;
    };
    // The table has to prefer the specific type: Component itself maps to 14, yet Transform goes
    // to 2 and MonoBehaviour to 17. Taking the lowest matching bucket would leave behaviours in
    // 14.
    const Case cases[] = {
        {kRuntimeTypeDecl_Transform, 2},        {kRuntimeTypeDecl_RectTransform, 2},
        {kRuntimeTypeDecl_MonoBehaviour, 17},   {kRuntimeTypeDecl_GameObject, 1},
        {kRuntimeTypeDecl_TerrainData, 6},      {kRuntimeTypeDecl_Animator, 15},
        {kRuntimeTypeDecl_Rigidbody, 11},       {kRuntimeTypeDecl_Canvas, 8},
        {kRuntimeTypeDecl_MeshRenderer, 14},    {kRuntimeTypeDecl_Camera, 14},
        {kRuntimeTypeDecl_Component, 14},       {kRuntimeTypeDecl_TagManager, 0},
        {kRuntimeTypeDecl_LightmapSettings, 0}, {kRuntimeTypeDecl_Material, 5},
        {kRuntimeTypeDecl_Shader, 4},           {kRuntimeTypeDecl_Texture2D, 3},
        {kRuntimeTypeDecl_RenderTexture, 3},    {kRuntimeTypeDecl_Mesh, 7},
        {kRuntimeTypeDecl_PreloadData, 7},      {kRuntimeTypeDecl_Sprite, 7},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.bucket, AwakeFromLoadQueue::DetermineQueueIndex(GetRuntimeTypeStorage(c.decl), nullptr))
            << kRuntimeTypeDeclarations[c.decl].name;
    }
}

TEST_F(AwakeFromLoadQueueTest, CustomBucketOverridesTheTableAnd18MeansNone)
{
    OrderBridge bridge;
    const Orrery::Type* material = GetRuntimeTypeStorage(kRuntimeTypeDecl_Material);
    const Orrery::Type* shader = GetRuntimeTypeStorage(kRuntimeTypeDecl_Shader);
    bridge.customBuckets[material] = 0;
    // Material moves from its usual 5 to 0, while 18, one past the highest bucket in the type
    // table test, leaves Shader at its usual 4.
    bridge.customBuckets[shader] = 18;
    EXPECT_EQ(0, AwakeFromLoadQueue::DetermineQueueIndex(material, nullptr));
    EXPECT_EQ(4, AwakeFromLoadQueue::DetermineQueueIndex(shader, nullptr));
}

TEST_F(AwakeFromLoadQueueTest, BothDisciplinesAwakenInBucketOrder)
{
    for (int persistentDiscipline = 0; persistentDiscipline < 2; ++persistentDiscipline)
    {
        AwakeFromLoadQueue queue(kMemTempAlloc);
        // The order of adding differs from the expected one, which follows the buckets: game
        // object 1, transform 2, material 5, renderer 14, behaviour 17.
        queue.Add(*Make(kRuntimeTypeDecl_MeshRenderer, "renderer"));
        queue.Add(*Make(kRuntimeTypeDecl_Transform, "transform"));
        queue.Add(*MakeGameObject());
        queue.Add(*Make(kRuntimeTypeDecl_Material, "material"));
        queue.Add(*Make(kRuntimeTypeDecl_MonoBehaviour, "behaviour"));

        Events().clear();
        if (persistentDiscipline)
            queue.PersistentManagerAwakeFromLoad();
        else
            queue.AwakeFromLoad(kActivateAwakeFromLoad);

        // PersistentManagerAwakeFromLoad takes no mode and awakens with 3, the value of
        // kDidLoadFromDisk; 8 is kActivateAwakeFromLoad.
        const std::string mode = persistentDiscipline ? "3" : "8";
        const std::vector<std::string> expected = {"awake gameobject " + mode, "awake transform " + mode,
                                                   "awake material " + mode, "awake renderer " + mode,
                                                   "awake behaviour " + mode};
        EXPECT_EQ(expected, Events()) << "persistent discipline " << persistentDiscipline;
    }
}

TEST_F(AwakeFromLoadQueueTest, LoadedObjectsGetTheirConsistencyPassBeforeTheirBucketAwakens)
{
    auto make = [this](RuntimeTypeDeclaration decl, const char* tag)
    {
        CheckedComponent* component = gameobject_tests::NewObject<CheckedComponent>(decl, tag);
        m_ObjectIDs.push_back(component->GetInstanceID());
        return component;
    };
    CheckedComponent* renderer = make(kRuntimeTypeDecl_MeshRenderer, "renderer");
    CheckedComponent* transformA = make(kRuntimeTypeDecl_Transform, "transformA");
    CheckedComponent* transformB = make(kRuntimeTypeDecl_Transform, "transformB");
    // Ids are handed out downwards.
    ASSERT_GT(transformA->GetInstanceID(), transformB->GetInstanceID());

    AwakeFromLoadQueue loaded(kMemTempAlloc);
    loaded.Add(*renderer);
    loaded.Add(*transformA);
    loaded.Add(*transformB);
    loaded.PersistentManagerAwakeFromLoad();
    // The checks go bucket by bucket: both transforms are checked before either awakens, but the
    // renderer is checked only after they have awakened. Within the bucket the lower id comes
    // first, and transformB has it because it was made later.
    const std::vector<std::string> expected = {"check transformB",   "check transformA", "awake transformB 3",
                                               "awake transformA 3", "check renderer",   "awake renderer 3"};
    EXPECT_EQ(expected, Events());

    Events().clear();
    AwakeFromLoadQueue::PersistentManagerAwakeSingleObject(*renderer, kDidLoadFromDisk);
    EXPECT_EQ((std::vector<std::string>{"check renderer", "awake renderer 3"}), Events());

    // Activation and cloning do not read files: no consistency pass.
    Events().clear();
    AwakeFromLoadQueue activated(kMemTempAlloc);
    activated.Add(*renderer);
    activated.AwakeFromLoad(kActivateAwakeFromLoad);
    EXPECT_EQ((std::vector<std::string>{"awake renderer 8"}), Events());
}

TEST_F(AwakeFromLoadQueueTest, BehavioursOfEqualOrderDifferBetweenDisciplines)
{
    OrderBridge bridge;
    // Ids are handed out downwards: the first behaviour has the higher id.
    FakeComponent* first = Make(kRuntimeTypeDecl_MonoBehaviour, "first");
    FakeComponent* second = Make(kRuntimeTypeDecl_MonoBehaviour, "second");
    FakeComponent* early = Make(kRuntimeTypeDecl_MonoBehaviour, "early");
    ASSERT_GT(first->GetInstanceID(), second->GetInstanceID());
    bridge.orders[early->GetInstanceID()] = -5;

    {
        AwakeFromLoadQueue queue(kMemTempAlloc);
        queue.Add(*second);
        queue.Add(*first);
        queue.Add(*early);
        queue.AwakeFromLoad(kActivateAwakeFromLoad);
        // An order of -5 puts early ahead of the other two, which share the default 0. Between
        // those, first precedes second although it was added after it; first has the higher id.
        const std::vector<std::string> expected = {"awake early 8", "awake first 8", "awake second 8"};
        EXPECT_EQ(expected, Events());
    }
    Events().clear();
    {
        // By instance id alone: the lowest id first, whatever the execution order.
        AwakeFromLoadQueue queue(kMemTempAlloc);
        queue.Add(*first);
        queue.Add(*second);
        queue.Add(*early);
        queue.PersistentManagerAwakeFromLoad();
        // Here early leads because it was created last and so has the lowest id, not because of
        // its -5. The pair that tells the disciplines apart is second before first, the reverse of
        // the result above.
        const std::vector<std::string> expected = {"awake early 3", "awake second 3", "awake first 3"};
        EXPECT_EQ(expected, Events());
    }
}

TEST_F(AwakeFromLoadQueueTest, ObjectDestroyedBeforeItsTurnIsSkipped)
{
    for (int persistentDiscipline = 0; persistentDiscipline < 2; ++persistentDiscipline)
    {
        DestroyingComponent* destroyer =
            gameobject_tests::NewObject<DestroyingComponent>(kRuntimeTypeDecl_Transform, "destroyer");
        m_ObjectIDs.push_back(destroyer->GetInstanceID());
        FakeComponent* victim = Make(kRuntimeTypeDecl_MeshRenderer, "victim");
        // Read now, since the pointer must not be used once the destroyer has awakened.
        const int victimID = victim->GetInstanceID();
        destroyer->victim = victim;

        // The transform bucket runs first, and its awakening destroys the renderer.
        AwakeFromLoadQueue queue(kMemTempAlloc);
        // The victim is added first, but its bucket 14 comes after the transform bucket 2, so it
        // is destroyed while still waiting in the queue.
        queue.Add(*victim);
        queue.Add(*destroyer);
        Events().clear();
        if (persistentDiscipline)
            queue.PersistentManagerAwakeFromLoad();
        else
            queue.AwakeFromLoad(kActivateAwakeFromLoad);

        ASSERT_EQ(1u, Events().size());
        // A result of 0 means the event starts with this text; the mode at its end differs between
        // the two passes.
        EXPECT_EQ(0u, Events()[0].find("awake destroyer"));
        EXPECT_EQ(nullptr, Object::IDToPointer(victimID));
    }
}

TEST_F(AwakeFromLoadQueueTest, PersistentDisciplineResetsActiveStateAndWarnsAboutMessagesForGameObjects)
{
    RecordingGameObject* gameObject = MakeGameObject();
    gameObject->IsActive(); // computes and caches the state
    ASSERT_NE(GameObject::kActiveCacheUnknown, gameObject->GetActiveCacheInternal());

    // A made-up address serves as a marker: the test compares it and never dereferences it.
    MonoBehaviour* const transferred = reinterpret_cast<MonoBehaviour*>(uintptr_t(0x1000));
    ThreadAndSerializationSafeCheckSetMonoBehaviourBeingTransferred(transferred);
    // This restriction differs from the one the queue applies, so the check afterwards can tell a
    // real restore from a leftover.
    const ExecutionRestrictions before = SetExecutionRestrictions(kDisableImmediateDestruction);

    AwakeFromLoadQueue queue(kMemTempAlloc);
    queue.Add(*gameObject);
    queue.PersistentManagerAwakeFromLoad();

    EXPECT_EQ(GameObject::kActiveCacheUnknown, gameObject->cacheAtAwake);
    // This tests equality, not a single flag: the warning restriction replaces
    // kDisableImmediateDestruction during the awakening instead of being added to it.
    EXPECT_EQ(kWarnAboutMessageSending, gameObject->restrictionsAtAwake);
    EXPECT_EQ(nullptr, gameObject->transferredAtAwake);
    // Both are put back afterwards.
    EXPECT_EQ(kDisableImmediateDestruction, GetExecutionRestrictions());
    EXPECT_EQ(transferred, ThreadAndSerializationSafeCheckGetMonoBehaviourBeingTransferred());

    // Both settings outlive the test, so they are reset for the tests that follow.
    SetExecutionRestrictions(before);
    ThreadAndSerializationSafeCheckSetMonoBehaviourBeingTransferred(nullptr);
}

TEST_F(AwakeFromLoadQueueTest, RegisterObjectInstanceIDsEntersObjectsMadeOnTheLoadingThread)
{
    const int loadedID = 2000002;
    ASSERT_EQ(nullptr, Object::IDToPointer(loadedID));
    // With this creation mode the object is not entered in the id table, as the assertion below
    // confirms, so until it is registered it can be reached only through pointers.
    Object* loaded = Object::Produce(TypeOf<GameObject>(), TypeOf<GameObject>(), loadedID, kMemBaseObject,
                                     kCreateObjectFromNonMainThread);
    ASSERT_NE(nullptr, loaded);
    ASSERT_EQ(nullptr, Object::IDToPointer(loadedID));

    AwakeFromLoadQueue queue(kMemTempAlloc);
    queue.Add(*loaded);
    EXPECT_EQ(1u, queue.GetItemArray(AwakeFromLoadQueue::kGameObjectQueue).size());
    queue.RegisterObjectInstanceIDs();
    EXPECT_EQ(loaded, Object::IDToPointer(loadedID));
    // Added only now because teardown finds objects by id, which works once the registration has
    // run.
    m_ObjectIDs.push_back(loadedID);
}

TEST_F(AwakeFromLoadQueueTest, GetManagerFromQueueFindsTheFirstManagerOfTheType)
{
    FakeComponent* render = Make(kRuntimeTypeDecl_RenderSettings, "render");
    FakeComponent* lightmaps = Make(kRuntimeTypeDecl_LightmapSettings, "lightmaps");
    AwakeFromLoadQueue queue(kMemTempAlloc);
    queue.Add(*render);
    queue.Add(*lightmaps);
    EXPECT_EQ(lightmaps, queue.GetManagerFromQueue(GetRuntimeTypeStorage(kRuntimeTypeDecl_LightmapSettings)));
    // Asking for the base type matches both managers and returns render, the one added first.
    EXPECT_EQ(render, queue.GetManagerFromQueue(GetRuntimeTypeStorage(kRuntimeTypeDecl_LevelGameManager)));
    EXPECT_EQ(nullptr, queue.GetManagerFromQueue(GetRuntimeTypeStorage(kRuntimeTypeDecl_TimeManager)));

    queue.Clear();
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_EQ(nullptr, queue.GetManagerFromQueue(GetRuntimeTypeStorage(kRuntimeTypeDecl_LightmapSettings)));
}
} // namespace awake_from_load_queue_tests
