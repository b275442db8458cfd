// The scene manager without loading: scene records, roots, the active scene,
// unloading, merging, objects kept across loads and the build list.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Tests/ObjectTestTypes.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/SceneManager/SceneLoadingHooks.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Serialize/AwakeFromLoadQueue.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <new>
#include <string>
#include <vector>

namespace scene_manager_tests
{
// A function-local static holds the handles because RecordUnloaded is registered as a plain
// function and has no fixture to write to. The vector outlives a test, so SetUp empties it before
// registering the recorder.
std::vector<int>& UnloadedHandles()
{
    static std::vector<int> s_Handles;
    return s_Handles;
}
void RecordUnloaded(int handle)
{
    UnloadedHandles().push_back(handle);
}

// Changes are stored in the order they were reported. A scene may be deleted after it was
// recorded, so the tests compare these pointers as addresses and do not look inside them.
std::vector<std::pair<OrreryScene*, OrreryScene*>>& ActiveChanges()
{
    static std::vector<std::pair<OrreryScene*, OrreryScene*>> s_Changes;
    return s_Changes;
}
void RecordActiveChange(OrreryScene* previous, OrreryScene* current)
{
    ActiveChanges().push_back({previous, current});
}

// A per-scene manager of a class that is declared but not built yet.
class FakeRenderSettings : public LevelGameManager
{
public:
    FakeRenderSettings(MemLabelId label, ObjectCreationMode mode) : LevelGameManager(label, mode) {}
    // Answers with the declared RenderSettings type instead of a type of its own. The object
    // therefore matches the RenderSettings slot in the extraction test, and the duplicate report
    // carries that class name.
    const Orrery::Type* GetTypeVirtualInternal() const override
    {
        return GetRuntimeTypeStorage(kRuntimeTypeDecl_RenderSettings);
    }
};

// Constructed the way a factory does, then given a run-time id.
FakeRenderSettings* NewManager()
{
    // Raw memory and placement new stand in for Object::Produce. The label given to the allocation
    // and the one given to the constructor have to agree.
    void* memory = ORRERY_MALLOC_ALIGNED(kMemBaseObject, sizeof(FakeRenderSettings), 16);
    FakeRenderSettings* manager = new (memory) FakeRenderSettings(kMemBaseObject, kCreateObjectDefault);
    // Without an id the manager could not be found through Object::IDToPointer, which both the
    // extraction test and TearDown rely on.
    manager->AllocateAndAssignInstanceID();
    return manager;
}

// Every test shares the one global manager, so the fixture must hand it back empty. SetUp demands
// an empty scene list and TearDown restores it, together with the callbacks, the execution
// restrictions and the build list.
class SceneManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(nullptr, GetSceneManagerPtr());
        // The tests compare absolute counts, for example 2 after two CreateScene calls, so a scene
        // left over from elsewhere would falsify them.
        ASSERT_EQ(0, Manager().GetSceneCount());
        UnloadedHandles().clear();
        ActiveChanges().clear();
        GlobalCallbacks::Get().didUnloadScene.Register(RecordUnloaded);
        GlobalCallbacks::Get().activeSceneChanged.Register(RecordActiveChange);
    }

    void TearDown() override
    {
        // The recorders go first, so the unloads done by the clean-up below are not recorded as
        // events.
        GlobalCallbacks::Get().didUnloadScene.Unregister(RecordUnloaded);
        GlobalCallbacks::Get().activeSceneChanged.Unregister(RecordActiveChange);
        // This has to come before anything is destroyed: with kDisableImmediateDestruction still
        // set, the clean-up's own destructions would be refused.
        SetExecutionRestrictions(kNoRestriction);
        RuntimeSceneManager& manager = Manager();
        // Each pass shortens the list, so index 0 is the next scene. UnloadScene would not do
        // here: it refuses the last loaded scene, the count would stay at 1 and the loop would not
        // end.
        while (manager.GetSceneCount() > 0)
        {
            OrreryScene* scene = manager.GetSceneAt(0);
            manager.UnloadSceneInternal(scene);
            manager.RemoveAndDeleteScene(scene);
        }
        // The kept scene is not in the list, so the loop above misses it. It is a member of the
        // manager and cannot be deleted, so just its objects are unloaded.
        manager.GetDontDestroyOnLoadScene().UnloadSceneObjects();
        for (int id : m_Created)
            DestroyObjectHighLevel(Object::IDToPointer(id));
        // The build list belongs to shared services, not to the fixture, and would otherwise leak
        // into the next test.
        GetDefaultScenePlayerServices().ClearBuildScenes();
    }

    static RuntimeSceneManager& Manager() { return GetSceneManager(); }

    // A game object with a Transform; a root joins the scene for new roots.
    GameObject* MakeGameObject(const char* name, Transform* parent = nullptr)
    {
        GameObject* gameObject = Object::Produce<GameObject>();
        gameObject->SetName(name);
        // The object has no parent at this point and starts as a root, even when a parent was
        // passed. SetParent below then takes it off the root list again.
        AddComponentUnchecked(*gameObject, TypeOf<Transform>(), nullptr, nullptr, nullptr);
        if (parent != nullptr)
            gameObject->QueryTransform()->SetParent(parent);
        m_Created.push_back(gameObject->GetInstanceID());
        return gameObject;
    }

    // Names come out in root-list order, so comparing the result checks the order of the roots as
    // well as which ones are there.
    static std::vector<std::string> RootNames(OrreryScene& scene)
    {
        std::vector<std::string> names;
        for (ListNode<Transform>& node : scene.GetRoots())
            names.push_back(node->GetGameObject().GetName());
        return names;
    }

    // Ids instead of pointers, since unloading a scene destroys many of these objects before
    // TearDown runs. The id of a destroyed object looks up as null, whereas its pointer would
    // dangle.
    std::vector<int> m_Created;
};

TEST_F(SceneManagerTest, CreatedScenesAreLoadedListedAndFoundByHandle)
{
    OrreryScene* first = Manager().CreateScene();
    OrreryScene* second = Manager().CreateScene();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(OrreryScene::kLoaded, first->GetLoadingState());
    EXPECT_EQ(kMemSceneManager, first->GetMemoryLabel());
    EXPECT_EQ(-1, first->GetBuildIndex());
    // Scene handles are negative and even: -4 passes both checks, while -3 fails the second
    // because -3 % 2 is -1 in C++.
    EXPECT_LT(first->GetHandle(), 0);
    EXPECT_EQ(0, first->GetHandle() % 2);
    EXPECT_NE(first->GetHandle(), second->GetHandle());
    EXPECT_EQ(2, Manager().GetSceneCount());
    EXPECT_EQ(first, Manager().GetScene(first->GetHandle()));
    // A positive number cannot belong to a scene, given the sign checked above, so this lookup has
    // to miss.
    EXPECT_EQ(nullptr, Manager().GetScene(12345));

    // The kept scene is found by handle although it is not listed.
    OrreryScene& kept = Manager().GetDontDestroyOnLoadScene();
    EXPECT_EQ(&kept, Manager().GetScene(kept.GetHandle()));
    EXPECT_EQ("DontDestroyOnLoad", kept.GetPath());
    EXPECT_EQ(OrreryScene::kLoaded, kept.GetLoadingState());
    dynamic_array<OrreryScene*> loaded(kMemTempAlloc);
    Manager().GetLoadedScenes(loaded);
    // The kept scene is in the loaded state as well, yet the result is 2 and not 3:
    // GetLoadedScenes leaves it out.
    EXPECT_EQ(2u, loaded.size());
}

TEST_F(SceneManagerTest, NameIsTheLastPathComponentWithoutExtension)
{
    OrreryScene* scene = Manager().CreateScene();
    scene->SetPathAndGUID("Assets/Scenes/Harbour.orrery", OrreryGUID(1, 2, 3, 4));
    EXPECT_EQ("Harbour", scene->GetName());
    EXPECT_EQ(OrreryGUID(1, 2, 3, 4), scene->GetGUID());
    // With neither a folder nor an extension to strip, the whole path is the name.
    scene->SetPathAndGUID("menu", OrreryGUID());
    EXPECT_EQ("menu", scene->GetName());
}

TEST_F(SceneManagerTest, NewRootsJoinTheActiveSceneAndLeaveWhenParented)
{
    OrreryScene* scene = Manager().PrepareNewBootstrapScene();
    ASSERT_EQ(scene, Manager().GetActiveScene());
    GameObject* a = MakeGameObject("a");
    GameObject* b = MakeGameObject("b");
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), RootNames(*scene));
    EXPECT_EQ(scene, a->QueryTransform()->GetScene());

    b->QueryTransform()->SetParent(a->QueryTransform());
    EXPECT_EQ((std::vector<std::string>{"a"}), RootNames(*scene));
    // Being in a scene and being on its root list are different things: b has left the list, but
    // GetScene still gives the scene of the hierarchy it joined.
    EXPECT_EQ(scene, b->QueryTransform()->GetScene());
}

TEST_F(SceneManagerTest, TheLastLoadedSceneCannotBeUnloaded)
{
    OrreryScene* only = Manager().PrepareNewBootstrapScene();
    only->SetPathAndGUID("Assets/Only.orrery", OrreryGUID());
    object_tests::LogCapture log;
    EXPECT_FALSE(Manager().UnloadScene(only));
    // The index in the message is -1 because CreateScene-style scenes have no build index and
    // SetPathAndGUID sets just the path and GUID.
    EXPECT_EQ(1, log.CountContaining("Unloading the last loaded scene Assets/Only.orrery(build index: -1), is not "
                                     "supported."));
    // A refusal must happen before any state changes; a scene left in kUnloading could not be
    // unloaded later either.
    EXPECT_EQ(OrreryScene::kLoaded, only->GetLoadingState());
    EXPECT_EQ(1, Manager().GetSceneCount());
}

TEST_F(SceneManagerTest, UnloadingTheActiveSceneDestroysItsRootsAndActivatesAnother)
{
    OrreryScene* first = Manager().PrepareNewBootstrapScene();
    GameObject* root = MakeGameObject("root");
    GameObject* child = MakeGameObject("child", root->QueryTransform());
    const int rootID = root->GetInstanceID();
    const int childID = child->GetInstanceID();
    // A second loaded scene is needed, or UnloadScene would refuse the first as the last one
    // loaded.
    OrreryScene* second = Manager().CreateScene();
    // The handle, like the object ids above, is read now because first must not be dereferenced
    // once it has been unloaded.
    const int firstHandle = first->GetHandle();
    // Drops whatever was recorded during set-up, so the single change counted below is the one
    // caused by the unload.
    ActiveChanges().clear();

    EXPECT_TRUE(Manager().UnloadScene(first));
    EXPECT_EQ(nullptr, Object::IDToPointer(rootID));
    EXPECT_EQ(nullptr, Object::IDToPointer(childID));
    EXPECT_EQ(second, Manager().GetActiveScene());
    // Exactly one change means the active scene passes straight to second, with no extra
    // notification for a moment without an active scene.
    ASSERT_EQ(1u, ActiveChanges().size());
    EXPECT_EQ(second, ActiveChanges()[0].second);
    EXPECT_EQ(std::vector<int>{firstHandle}, UnloadedHandles());
    EXPECT_EQ(1, Manager().GetSceneCount());
    EXPECT_EQ(nullptr, Manager().GetScene(firstHandle));
}

// Covers the loop that destroys a scene's roots. If it kept taking the first root until the list
// was empty, a root that cannot be destroyed would hold it forever, so a refused root has to leave
// the list too.
TEST_F(SceneManagerTest, UnloadEndsWhenARootRefusesDestruction)
{
    OrreryScene* first = Manager().PrepareNewBootstrapScene();
    GameObject* stubborn = MakeGameObject("stubborn");
    MakeGameObject("other");
    Manager().CreateScene();

    object_tests::LogCapture log;
    SetExecutionRestrictions(kDisableImmediateDestruction);
    EXPECT_TRUE(Manager().UnloadScene(first)); // returns instead of retrying the first root forever
    SetExecutionRestrictions(kNoRestriction);
    // Two roots, stubborn and other, give one refusal each. A higher count would mean that a root
    // was tried again.
    EXPECT_EQ(2, log.CountContaining("Destroying GameObjects immediately is not permitted"));
    // The refused objects live on outside any scene.
    EXPECT_EQ(stubborn, Object::IDToPointer(stubborn->GetInstanceID()));
    EXPECT_FALSE(stubborn->QueryTransform()->GetSceneRootNode().IsInList());
    // Both links must be cut: the list node and the scene pointer. A pointer left behind would
    // refer to a scene that is gone.
    EXPECT_EQ(nullptr, stubborn->QueryTransform()->GetSceneInternal());
}

TEST_F(SceneManagerTest, CanUnloadSceneByState)
{
    OrreryScene* loaded = Manager().PrepareNewBootstrapScene();
    OrreryScene* other = Manager().CreateScene();
    struct Case
    {
        OrreryScene::LoadingState state;
        bool canUnload;
    };
    // The first row passes although loaded is then the last loaded scene, because other is not the
    // loaded one. The last row leaves other in kLoaded, and the check of loaded after the loop
    // depends on that.
    const Case cases[] = {{OrreryScene::kNotLoaded, true},
                          {OrreryScene::kLoading, false},
                          {OrreryScene::kUnloading, false},
                          {OrreryScene::kLoaded, true}};
    for (const Case& c : cases)
    {
        other->SetLoadingState(c.state);
        EXPECT_EQ(c.canUnload, Manager().CanUnloadScene(other)) << int(c.state);
    }
    EXPECT_TRUE(Manager().CanUnloadScene(loaded));
    // The kept scene is loaded too, but it has to last as long as the manager, so its state alone
    // does not permit unloading.
    EXPECT_FALSE(Manager().CanUnloadScene(&Manager().GetDontDestroyOnLoadScene()));
    EXPECT_FALSE(Manager().CanUnloadScene(nullptr));
}

TEST_F(SceneManagerTest, SetActiveSceneRefusesScenesNotLoadedAndTheActiveOne)
{
    OrreryScene* first = Manager().CreateScene();
    OrreryScene* second = Manager().CreateScene();
    EXPECT_TRUE(Manager().SetActiveScene(first));
    EXPECT_FALSE(Manager().SetActiveScene(first));
    second->SetLoadingState(OrreryScene::kLoading);
    EXPECT_FALSE(Manager().SetActiveScene(second));
    second->SetLoadingState(OrreryScene::kLoaded);
    EXPECT_TRUE(Manager().SetActiveScene(second));
    // Four calls but two notifications: the refused ones, for the scene already active and for the
    // one still loading, report nothing.
    ASSERT_EQ(2u, ActiveChanges().size());
    // CreateScene does not activate what it creates, so the first activation has no previous
    // scene.
    EXPECT_EQ(nullptr, ActiveChanges()[0].first);
    EXPECT_EQ(first, ActiveChanges()[1].first);
    EXPECT_EQ(second, ActiveChanges()[1].second);
}

TEST_F(SceneManagerTest, TheFirstCompletedLoadBecomesActiveOnlyWithoutAnActiveScene)
{
    OrreryScene* loading = Manager().CreateScene();
    loading->SetLoadingState(OrreryScene::kLoading);
    Manager().BeginIntegrateMainThread(loading);
    EXPECT_EQ(loading, Manager().GetActiveScene()); // while integrating, without an active scene
    // Ending the integration marks the scene loaded and, as no scene is active yet, activates it.
    // Until then GetActiveScene returned it merely as the scene being integrated.
    Manager().EndIntegrateMainThread(loading, RuntimeSceneManager::kAdditive);
    EXPECT_EQ(OrreryScene::kLoaded, loading->GetLoadingState());
    EXPECT_EQ(loading, Manager().GetActiveScene());

    OrreryScene* later = Manager().CreateScene();
    later->SetLoadingState(OrreryScene::kLoading);
    Manager().BeginIntegrateMainThread(later);
    Manager().EndIntegrateMainThread(later, RuntimeSceneManager::kAdditive);
    // The additive load that finishes second finds an active scene and leaves it in place.
    EXPECT_EQ(loading, Manager().GetActiveScene());
    EXPECT_EQ(nullptr, Manager().GetIntegratingScene());
}

TEST_F(SceneManagerTest, DontDestroyOnLoadMovesOnlyRoots)
{
    OrreryScene* scene = Manager().PrepareNewBootstrapScene();
    GameObject* root = MakeGameObject("root");
    GameObject* child = MakeGameObject("child", root->QueryTransform());
    OrreryScene& kept = Manager().GetDontDestroyOnLoadScene();

    object_tests::LogCapture log;
    // A component stands for its game object, so the child's Transform is refused because the
    // child has a parent, and nothing moves.
    EXPECT_FALSE(Manager().DontDestroyOnLoad(*child->QueryTransform()));
    EXPECT_EQ(1, log.CountContaining("DontDestroyOnLoad only work for root GameObjects or components on root "
                                     "GameObjects."));
    EXPECT_EQ((std::vector<std::string>{"root"}), RootNames(*scene));
    EXPECT_TRUE(kept.GetRoots().empty());

    EXPECT_TRUE(Manager().DontDestroyOnLoad(*root->QueryTransform()));
    EXPECT_TRUE(scene->GetRoots().empty());
    EXPECT_EQ((std::vector<std::string>{"root"}), RootNames(kept));
    // Just the root was moved; the child follows because its scene is that of its root.
    EXPECT_EQ(&kept, child->QueryTransform()->GetScene());

    CollectedInstanceIDs ids;
    Manager().CollectDontDestroyOnLoadObjects(ids);
    // Four ids are expected from one root: the collection goes from the root to its Transform, on
    // to the child's Transform and to the child itself. They are sorted because the comparison
    // below is element by element and the collected ids are iterated in ascending order.
    std::vector<int> expected = {root->GetInstanceID(), root->QueryTransform()->GetInstanceID(), child->GetInstanceID(),
                                 child->QueryTransform()->GetInstanceID()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, std::vector<int>(ids.begin(), ids.end()));

    // A scene switch leaves the kept scene's objects alone.
    Manager().UnloadAllScenesWithoutDestroyingGameObjects();
    EXPECT_EQ((std::vector<std::string>{"root"}), RootNames(kept));
}

// Three scenes in three states show who stays: the loaded and the not loaded scene are removed,
// while the loading one remains because its load is still to finish.
TEST_F(SceneManagerTest, UnloadAllScenesKeepsLoadingScenesAndDetachesRoots)
{
    OrreryScene* loaded = Manager().PrepareNewBootstrapScene();
    GameObject* survivor = MakeGameObject("survivor");
    const int loadedHandle = loaded->GetHandle();
    OrreryScene* loading = Manager().CreateScene();
    loading->SetLoadingState(OrreryScene::kLoading);
    OrreryScene* notLoaded = Manager().CreateScene();
    notLoaded->SetLoadingState(OrreryScene::kNotLoaded);

    Manager().UnloadAllScenesWithoutDestroyingGameObjects();
    EXPECT_EQ(1, Manager().GetSceneCount());
    EXPECT_EQ(loading, Manager().GetSceneAt(0));
    EXPECT_EQ(nullptr, Manager().GetActiveScene());
    // The not loaded scene is removed without a notification; the callback reports just the scene
    // that had been loaded.
    EXPECT_EQ(std::vector<int>{loadedHandle}, UnloadedHandles());
    EXPECT_EQ(survivor, Object::IDToPointer(survivor->GetInstanceID()));
    // The object outlives its scene, so its node must be unlinked, or it would stay chained into a
    // list owned by a deleted scene.
    EXPECT_FALSE(survivor->QueryTransform()->GetSceneRootNode().IsInList());
}

TEST_F(SceneManagerTest, MergeMovesRootsToTheEndAndUnloadsTheSource)
{
    OrreryScene* into = Manager().PrepareNewBootstrapScene();
    MakeGameObject("a");
    OrreryScene* from = Manager().CreateScene();
    // New roots join the active scene, so from must be active for b and c to land there.
    ASSERT_TRUE(Manager().SetActiveScene(from));
    GameObject* b = MakeGameObject("b");
    MakeGameObject("c");
    const int fromHandle = from->GetHandle();

    EXPECT_TRUE(Manager().MergeScenes(from, into));
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), RootNames(*into));
    EXPECT_EQ(into, b->QueryTransform()->GetScene());
    EXPECT_EQ(nullptr, Manager().GetScene(fromHandle));
    // The source was the active scene when it was merged away, so activity has to pass on to the
    // remaining one.
    EXPECT_EQ(into, Manager().GetActiveScene());
    EXPECT_EQ(b, Object::IDToPointer(b->GetInstanceID()));
}

TEST_F(SceneManagerTest, ExtractLevelGameManagersTakesTheFirstOfEachTypeAndReportsMore)
{
    OrreryScene* scene = Manager().CreateScene();
    FakeRenderSettings* first = NewManager();
    FakeRenderSettings* second = NewManager();
    // Only second needs recording for TearDown: the scene adopts first and destroys it in
    // UnloadLevelGameManagers, whereas the surplus manager is not adopted.
    m_Created.push_back(second->GetInstanceID());
    AwakeFromLoadQueue queue(kMemTempAlloc);
    queue.Add(*first);
    queue.Add(*second);

    // The position in this table is the slot number that GetLevelGameManager takes: RenderSettings
    // is 1 and LightmapSettings is 2. A null entry asks for no manager.
    const Orrery::Type* slotTypes[OrreryScene::kLevelGameManagerCount] = {
        nullptr, GetRuntimeTypeStorage(kRuntimeTypeDecl_RenderSettings),
        GetRuntimeTypeStorage(kRuntimeTypeDecl_LightmapSettings), nullptr};
    object_tests::LogCapture log;
    scene->ExtractLevelGameManagers(queue, slotTypes);
    EXPECT_EQ(1, log.CountContaining("Multiple managers are loaded of type: RenderSettings"));
    EXPECT_EQ(first, scene->GetLevelGameManager(1));
    // A declared class that is not built yet gets no manager, silently.
    EXPECT_EQ(nullptr, scene->GetLevelGameManager(2));
    EXPECT_EQ(nullptr, scene->GetLevelGameManager(4));

    // Activation puts the scene's managers into the per-scene slots; unloading empties them.
    ASSERT_TRUE(Manager().SetActiveScene(scene));
    EXPECT_EQ(first, GetManagerPtrFromContext(ManagerContext::kRenderSettings));
    // Read before the unload, which destroys the manager; afterwards the id is the one way left to
    // ask about it.
    const int firstID = first->GetInstanceID();
    scene->UnloadLevelGameManagers();
    EXPECT_EQ(nullptr, Object::IDToPointer(firstID));
    EXPECT_EQ(nullptr, scene->GetLevelGameManager(1));
    EXPECT_EQ(nullptr, GetManagerPtrFromContext(ManagerContext::kRenderSettings));
}

TEST_F(SceneManagerTest, BuildInfoByIndexAndName)
{
    // Two scenes share the name Harbour, at indices 1 and 2, so a bare name is ambiguous and a
    // path is needed to reach the second.
    const core::string paths[] = {"Assets/Scenes/Menu.orrery", "Assets/Scenes/Harbour.orrery",
                                  "Assets/Other/Harbour.orrery"};
    GetDefaultScenePlayerServices().SetBuildScenes(paths, 3);
    struct Case
    {
        const char* name;
        int buildIndex;
        bool found;
        int expectedIndex;
    };
    // Only -1 switches to lookup by name. Other indices must lie within the list: with three
    // scenes 2 is found, while 3, the first past the end, and -5 are not.
    const Case cases[] = {
        {"", 0, true, 0},
        {"", 2, true, 2},
        {"", 3, false, -1},
        {"", 7, false, -1},
        {"", -5, false, -1},
        {"harbour", -1, true, 1},                     // the first match wins, case ignored
        {"Assets/Other/Harbour.orrery", -1, true, 2}, // a full path
        {"assets/other/harbour", -1, true, 2},        // a path without its extension
        {"Missing", -1, false, -1},
        {"", -1, false, -1},
    };
    for (const Case& c : cases)
    {
        SceneBuildInfo info;
        EXPECT_EQ(c.found, GetSceneBuildInfo(c.name, c.buildIndex, info)) << c.name << " " << c.buildIndex;
        // After a failed lookup the index is still the -1 that SceneBuildInfo starts with.
        EXPECT_EQ(c.expectedIndex, info.buildIndex) << c.name << " " << c.buildIndex;
        if (c.found)
        {
            EXPECT_EQ(paths[c.expectedIndex], info.scenePath);
            // File names follow from the build index alone, not from the scene's name: index 2
            // gives level2 and sharedassets2.assets.
            EXPECT_EQ(core::string("level") + std::to_string(c.expectedIndex).c_str(), info.levelFileName);
            EXPECT_EQ(core::string("sharedassets") + std::to_string(c.expectedIndex).c_str() + ".assets",
                      info.sharedAssetsFileName);
        }
    }
}

TEST_F(SceneManagerTest, LoadOfAnUnknownSceneLogsWhyAndReturnsNull)
{
    const core::string paths[] = {"A.orrery", "B.orrery", "C.orrery"};
    GetDefaultScenePlayerServices().SetBuildScenes(paths, 3);
    struct Case
    {
        const char* name;
        int buildIndex;
        const char* message;
    };
    // One case for each way to fail: an index outside the three listed scenes, a name that matches
    // none, and neither a name nor an index. Each has its own message.
    const Case cases[] = {
        {"", 7, "Scene with build index: 7 couldn't be loaded because it has not been added to the build settings."},
        {"Nowhere", -1,
         "Scene 'Nowhere' couldn't be loaded because it has not been added to the build settings or the AssetBundle "
         "has not been loaded."},
        {"", -1, "Cannot load scene: Invalid scene name (empty string) and invalid build index -1"},
    };
    for (const Case& c : cases)
    {
        object_tests::LogCapture log;
        EXPECT_EQ(nullptr, LoadSceneAsyncByNameOrBuildIndex(c.name, c.buildIndex, RuntimeSceneManager::kSingle, false));
        EXPECT_EQ(1, log.CountContaining(c.message)) << c.message;
        // The lookup fails before a scene is created, so no half-made entry stays in the list.
        EXPECT_EQ(0, Manager().GetSceneCount());
    }
}
} // namespace scene_manager_tests
