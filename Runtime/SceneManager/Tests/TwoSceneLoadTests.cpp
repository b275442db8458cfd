// A two-scene build loaded end to end through the preload and persistent
// managers: "level0" (Menu) and "level1" (Harbour) both refer to an asset of
// "sharedassets0.assets", whose preload table lists it.
#include "Runtime/SceneManager/Tests/SceneTestBuild.h"

#include "Runtime/BaseClasses/Messages.h"
#include "Runtime/BaseClasses/Tests/GameObjectTestSupport.h"
#include "Runtime/BaseClasses/Tests/ObjectTestTypes.h"
#include "Runtime/File/FileUtilities.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace two_scene_load_tests
{
using scene_test_build::AwakeRecord;
using scene_test_build::AwakeRecords;

// Static because the message callback is a plain function; a test clears it before each load that
// it measures.
std::vector<int>& LevelWasLoaded()
{
    static std::vector<int> s_BuildIndices;
    return s_BuildIndices;
}
// Adds one entry per component that receives the message, so the length of the list tells how many
// received it and the values tell the build index sent.
void RecordLevelWasLoaded(Object*, int, MessageData& data)
{
    LevelWasLoaded().push_back(data.GetData<int>());
}

// Counts the unused-asset collections that scene loads queue.
class CountingPreloadServices : public IPreloadPlayerServices
{
public:
    void GarbageCollectSharedAssets(bool) override { ++collections; }
    void SceneLoadingLoop() override { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }
    int collections = 0;
};

// Shared between tests like the list above, so it is cleared before use.
std::vector<std::pair<int, std::string>>& Timings()
{
    static std::vector<std::pair<int, std::string>> s_Timings;
    return s_Timings;
}
void RecordTiming(const SceneLoadTiming& timing, const core::string& name)
{
    // The name is copied, so that the entry does not depend on the argument after the callback
    // returns.
    Timings().push_back({timing.buildIndex, name.c_str()});
}

class TwoSceneLoadTest : public scene_test_build::SceneBuildTest
{
protected:
    // Writes the files anew for each test, so a test may overwrite or delete them. If a step here
    // fails, the test body is skipped but TearDown still runs.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StartLoading());
        scene_test_build::SceneBuildImages images;
        ASSERT_NO_FATAL_FAILURE(MakeBuild(images));
        ASSERT_NO_FATAL_FAILURE(WriteLooseFiles(images));
    }
};

TEST_F(TwoSceneLoadTest, SynchronousSingleLoadGivesContiguousIdsAndAwakensByBucket)
{
    SceneBuildInfo info;
    // The names come from the build list set by StartLoading, so the load below also checks that
    // index 0 leads to Menu and its files.
    ASSERT_TRUE(GetSceneBuildInfo("", 0, info));
    // Made before the load, so that the check at the end covers messages from all of it.
    object_tests::LogCapture log;
    OrreryScene* menu = GetSceneManager().LoadScene(info.scenePath, info.levelFileName, info.sharedAssetsFileName,
                                                    OrreryGUID(), info.buildIndex, RuntimeSceneManager::kSingle);
    ASSERT_NE(nullptr, menu);
    EXPECT_EQ(OrreryScene::kLoaded, menu->GetLoadingState());
    EXPECT_EQ(menu, GetSceneManager().GetActiveScene());
    EXPECT_EQ("Menu", menu->GetName());
    EXPECT_EQ(0, menu->GetBuildIndex());
    EXPECT_EQ(kMemSceneLoad, menu->GetMemoryLabel());
    EXPECT_EQ((std::vector<std::string>{"MenuRoot"}), RootNames(*menu));

    GameObject* root = RootGameObject(*menu);
    ASSERT_NE(nullptr, root);
    EXPECT_TRUE(root->IsActive());
    // Local id n gets instance id base + 2n. The root's transform (2) is therefore at base + 4,
    // the child's transform (4) at base + 8 and the global manager (7) at base + 14.
    const int base = root->GetInstanceID() - 2; // local id 1 sits at base + 2
    EXPECT_GT(base, 0);
    EXPECT_EQ(0, base % 2);
    // Objects of a scene are not persistent even though they came from a file; the shared asset
    // further down is.
    EXPECT_FALSE(root->IsPersistent());
    Transform* rootTransform = root->QueryTransform();
    EXPECT_EQ(base + 4, rootTransform->GetInstanceID());
    ASSERT_EQ(1, rootTransform->GetChildrenCount());
    EXPECT_EQ(base + 8, rootTransform->GetChild(0).GetInstanceID());
    EXPECT_FALSE(rootTransform->GetChild(0).IsPersistent());
    // The global manager of the scene file is never read.
    EXPECT_EQ(nullptr, Object::IDToPointer(base + 14));

    // The scene's table refers to the shared asset, loaded persistent from its file.
    Object* refs = Object::IDToPointer(base + 12);
    ASSERT_NE(nullptr, refs);
    ASSERT_TRUE(refs->Is<PreloadData>());
    ASSERT_EQ(1u, static_cast<PreloadData*>(refs)->m_Assets.size());
    // This compares ids only; the lines after it check that an object is really loaded under that
    // id.
    EXPECT_EQ(SharedAssetID(), static_cast<PreloadData*>(refs)->m_Assets[0].GetInstanceID());
    Object* shared = Object::IDToPointer(SharedAssetID());
    ASSERT_NE(nullptr, shared);
    EXPECT_TRUE(shared->IsPersistent());
    EXPECT_STREQ("SharedTable", shared->GetName());

    // Game objects, then transforms, then the other components, then assets, each by id.
    ASSERT_EQ(1u, AwakeRecords().size());
    const AwakeRecord& record = AwakeRecords()[0];
    EXPECT_EQ(menu->GetHandle(), record.sceneHandle);
    EXPECT_EQ(int(RuntimeSceneManager::kSingle), record.mode);
    // The child game object has local id 3, hence base + 6. Ids rise within the bucket although
    // game objects and transforms alternate in the file.
    EXPECT_EQ((std::vector<int>{base + 2, base + 6}), record.buckets[AwakeFromLoadQueue::kGameObjectQueue]);
    EXPECT_EQ((std::vector<int>{base + 4, base + 8}), record.buckets[AwakeFromLoadQueue::kTransformQueue]);
    EXPECT_EQ((std::vector<int>{base + 10}), record.buckets[AwakeFromLoadQueue::kComponentQueue]);
    EXPECT_EQ((std::vector<int>{base + 12}), record.buckets[AwakeFromLoadQueue::kAssetQueue]);
    // Agrees with the manager at local id 7 having been left out of the load.
    EXPECT_TRUE(record.buckets[AwakeFromLoadQueue::kManagersQueue].empty());
    // The missing first letter lets the search match both "Error" and "error".
    EXPECT_EQ(0, log.CountContaining("rror"));
}

TEST_F(TwoSceneLoadTest, AsynchronousAdditiveLoadWaitsForActivationAndSharesTheAsset)
{
    OrreryScene* menu = GetSceneManager().LoadScene("Assets/Scenes/Menu.orrery", "level0", "sharedassets0.assets",
                                                    OrreryGUID(), 0, RuntimeSceneManager::kSingle);
    ASSERT_NE(nullptr, menu);
    // The table has local id 6 and the root local id 1, so they lie 2 * 5 = 10 apart. The id is
    // kept for the check after the second load.
    const int menuRefsID = RootGameObject(*menu)->GetInstanceID() + 10;

    // The lower-case name still finds Harbour, as the build index of 1 checked below shows.
    LoadSceneOperation* op = LoadSceneAsyncByNameOrBuildIndex("harbour", -1, RuntimeSceneManager::kAdditive, false);
    ASSERT_NE(nullptr, op);
    // Set before the first UpdatePreloading here, so that the operation cannot activate the scene
    // before the hold applies.
    op->SetAllowSceneActivation(false);
    OrreryScene& harbour = op->GetScene();
    EXPECT_EQ(OrreryScene::kLoading, harbour.GetLoadingState());
    EXPECT_EQ(1, harbour.GetBuildIndex());

    // Waits for kPerformed and not for IsDone, because an operation that is held back does not
    // become done.
    for (int frame = 0; frame < 5000 && op->GetState() != PreloadManagerOperation::kPerformed; ++frame)
    {
        GetPreloadManager().UpdatePreloading();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(int(PreloadManagerOperation::kPerformed), op->GetState());
    // Further frames give the operation a chance to activate by mistake; a check right after the
    // loop could miss that.
    for (int frame = 0; frame < 5; ++frame)
        GetPreloadManager().UpdatePreloading();
    // Held back: read, but neither registered nor awakened.
    EXPECT_FALSE(op->IsDone());
    EXPECT_EQ(OrreryScene::kLoading, harbour.GetLoadingState());
    EXPECT_TRUE(harbour.GetRoots().empty());
    EXPECT_FALSE(op->GetAwakeQueue().IsEmpty());

    op->SetAllowSceneActivation(true);
    ASSERT_TRUE(PumpUntilDone(*op));
    EXPECT_EQ(OrreryScene::kLoaded, harbour.GetLoadingState());
    EXPECT_EQ((std::vector<std::string>{"HarbourRoot"}), RootNames(harbour));
    // An additive load leaves the active scene as it was.
    EXPECT_EQ(menu, GetSceneManager().GetActiveScene());
    EXPECT_EQ(OrreryScene::kLoaded, menu->GetLoadingState());
    dynamic_array<OrreryScene*> loaded(kMemTempAlloc);
    GetSceneManager().GetLoadedScenes(loaded);
    EXPECT_EQ(2u, loaded.size());

    // Both scenes refer to the one shared asset.
    Object* harbourRefs = Object::IDToPointer(RootGameObject(harbour)->GetInstanceID() + 4);
    // The table has local id 3 and the root local id 1, so its instance id is the root's plus 2 *
    // 2 = 4.
    ASSERT_NE(nullptr, harbourRefs);
    ASSERT_TRUE(harbourRefs->Is<PreloadData>());
    EXPECT_EQ(SharedAssetID(), static_cast<PreloadData*>(harbourRefs)->m_Assets[0].GetInstanceID());
    EXPECT_EQ(SharedAssetID(), static_cast<PreloadData*>(Object::IDToPointer(menuRefsID))->m_Assets[0].GetInstanceID());
    // The scene outlives this release because the scene manager still holds it, so the reference
    // to it stays usable below.
    op->Release();

    // Unloading the additive scene destroys its objects and leaves the other.
    const int harbourRootID = RootGameObject(harbour)->GetInstanceID();
    // The id was read before this call, because the root cannot be asked for it once it is
    // destroyed.
    EXPECT_TRUE(GetSceneManager().UnloadScene(&harbour));
    EXPECT_EQ(nullptr, Object::IDToPointer(harbourRootID));
    EXPECT_EQ(1, GetSceneManager().GetSceneCount());
    EXPECT_EQ(menu, GetSceneManager().GetActiveScene());
    // Menu is now the only scene left, and unloading the last one is refused.
    EXPECT_FALSE(GetSceneManager().UnloadScene(menu));
}

TEST_F(TwoSceneLoadTest, SingleLoadReplacesTheGameSceneAndSparesKeptObjects)
{
    OrreryScene* menu = GetSceneManager().LoadScene("Assets/Scenes/Menu.orrery", "level0", "sharedassets0.assets",
                                                    OrreryGUID(), 0, RuntimeSceneManager::kSingle);
    ASSERT_NE(nullptr, menu);
    GameObject* menuRoot = RootGameObject(*menu);
    // Ids are taken now because the single load destroys these objects and the pointers must not
    // be used after it.
    const int menuRootID = menuRoot->GetInstanceID();
    // The child has local id 3, two above the root, which makes an offset of 4.
    const int menuChildID = menuRootID + 4;
    // Two kept objects, one of which carried the keep mark before.
    GameObject& player = MakeGameObject("Player");
    // Rod is never passed to DontDestroyOnLoad itself; it has to survive through its parent.
    GameObject& rod = MakeGameObject("Rod", player.QueryTransform());
    GameObject& marked = MakeGameObject("Marked");
    // Set beforehand, so that the checks at the end can tell a mark the object already had from
    // one left over by keeping it.
    marked.SetHideFlags(Object::kDontSaveInEditor);
    ASSERT_TRUE(GetSceneManager().DontDestroyOnLoad(player));
    ASSERT_TRUE(GetSceneManager().DontDestroyOnLoad(marked));
    // Lets the test ask for the old scene later without touching a pointer to a scene that is
    // gone.
    const int menuHandle = menu->GetHandle();

    LoadSceneOperation* op = LoadSceneAsyncByNameOrBuildIndex("", 1, RuntimeSceneManager::kSingle, false);
    ASSERT_NE(nullptr, op);
    ASSERT_TRUE(PumpUntilDone(*op));
    OrreryScene& harbour = op->GetScene();
    // Releasing is fine before the checks, since the manager keeps the loaded scene.
    op->Release();

    EXPECT_EQ(nullptr, GetSceneManager().GetScene(menuHandle));
    EXPECT_EQ(nullptr, Object::IDToPointer(menuRootID));
    EXPECT_EQ(nullptr, Object::IDToPointer(menuChildID));
    // The scene of kept objects is not counted, so only Harbour remains.
    EXPECT_EQ(1, GetSceneManager().GetSceneCount());
    EXPECT_EQ(&harbour, GetSceneManager().GetActiveScene());
    EXPECT_EQ((std::vector<std::string>{"HarbourRoot"}), RootNames(harbour));

    EXPECT_EQ(&player, Object::IDToPointer(player.GetInstanceID()));
    EXPECT_EQ(&rod, Object::IDToPointer(rod.GetInstanceID()));
    // Keeping objects must leave no mark on those that had none, whether they were passed
    // directly, like Player, or came along as a child, like Rod.
    EXPECT_EQ(0u, rod.GetHideFlags() & Object::kDontSaveInEditor);
    EXPECT_EQ(0u, player.GetHideFlags() & Object::kDontSaveInEditor);
    EXPECT_EQ(0u, player.QueryTransform()->GetHideFlags() & Object::kDontSaveInEditor);
    EXPECT_EQ(&marked, Object::IDToPointer(marked.GetInstanceID()));
    // The mark that was there before the load must not be cleared along with the others.
    EXPECT_NE(0u, marked.GetHideFlags() & Object::kDontSaveInEditor);
    // Roots stand in the order in which they were kept. Rod is missing from the list because it is
    // a child of Player.
    EXPECT_EQ((std::vector<std::string>{"Player", "Marked"}), RootNames(GetSceneManager().GetDontDestroyOnLoadScene()));
}

TEST_F(TwoSceneLoadTest, AMissingSceneFileLoadsAnEmptyScene)
{
    GetPersistentManager()->SetPathRemap("level1", "");
    // Leads "level1" to a path where nothing was written, while the file made by SetUp stays in
    // the folder under its own name.
    GetPersistentManager()->SetPathRemap("level1", Path("absent"));
    object_tests::LogCapture log;
    OrreryScene* scene = GetSceneManager().LoadScene("Assets/Scenes/Harbour.orrery", "level1", "sharedassets1.assets",
                                                     OrreryGUID(), 1, RuntimeSceneManager::kAdditive);
    ASSERT_NE(nullptr, scene);
    // The load still completes: the caller gets a loaded scene without roots, not a null pointer.
    EXPECT_EQ(OrreryScene::kLoaded, scene->GetLoadingState());
    EXPECT_TRUE(scene->GetRoots().empty());
    EXPECT_EQ(0, log.CountContaining("rror"));
}

// Loads the same scene once per mode, with services that count collections and a handler that
// records messages. The scene must be entered in each case, while the message and the collection
// depend on the mode.
TEST_F(TwoSceneLoadTest, EveryModeAwakensTheSceneOnlySingleSendsLevelWasLoaded)
{
    struct Case
    {
        RuntimeSceneManager::LoadingMode mode;
        std::vector<int> levelWasLoaded;
        int collections;
    };
    // Each row holds the mode, the build indices expected in messages and the number of
    // collections. kSingle gives one message with index 1 and one collection, kLoadingMode3 a
    // collection without a message, and the other three neither.
    const Case cases[] = {{RuntimeSceneManager::kSingle, {1}, 1},
                          {RuntimeSceneManager::kAdditive, {}, 0},
                          {RuntimeSceneManager::kFirstScene, {}, 0},
                          {RuntimeSceneManager::kLoadingMode3, {}, 1},
                          {RuntimeSceneManager::kLoadingMode4, {}, 0}};
    for (const Case& c : cases)
    {
        LevelWasLoaded().clear();
        // A new counter for each case, so that the count starts at zero.
        CountingPreloadServices services;
        SetPreloadPlayerServices(&services);
        {
            gameobject_tests::ScopedMessageHandler handler;
            // Harbour has a single transform, so one message sent to its objects gives exactly one
            // entry in the list.
            handler->RegisterMessageCallback(TypeOf<Transform>(), kLevelWasLoaded, RecordLevelWasLoaded, TypeOf<int>());
            handler->ResolveCallbacks();
            OrreryScene* scene = GetSceneManager().LoadScene("Assets/Scenes/Harbour.orrery", "level1",
                                                             "sharedassets1.assets", OrreryGUID(), 1, c.mode);
            ASSERT_NE(nullptr, scene);
            // Every mode enters and awakens the scene's objects.
            EXPECT_EQ((std::vector<std::string>{"HarbourRoot"}), RootNames(*scene)) << int(c.mode);
        }
        // Restores the fixture's services before the local ones go out of scope; otherwise the
        // next load or StopLoading would use a dangling pointer.
        SetPreloadPlayerServices(&m_NoCollection);
        // The mode is added to the failure text because the cases share these lines.
        EXPECT_EQ(c.levelWasLoaded, LevelWasLoaded()) << int(c.mode);
        EXPECT_EQ(c.collections, services.collections) << int(c.mode);
    }
}

TEST_F(TwoSceneLoadTest, FirstSceneReplacesTheBootstrapSceneAndReportsItsTiming)
{
    Timings().clear();
    RuntimeSceneManager::sceneTiming.Register(RecordTiming);
    // No scene is named here: the first entry of the build list, Menu, is what gets loaded.
    ASSERT_TRUE(PlayerLoadFirstScene(false));
    RuntimeSceneManager::sceneTiming.Unregister(RecordTiming);

    RuntimeSceneManager& scenes = GetSceneManager();
    // A count of one shows that no bootstrap scene is left beside Menu.
    ASSERT_EQ(1, scenes.GetSceneCount());
    OrreryScene* menu = scenes.GetActiveScene();
    ASSERT_NE(nullptr, menu);
    EXPECT_EQ("Menu", menu->GetName());
    EXPECT_EQ(0, menu->GetBuildIndex());
    EXPECT_EQ("sharedassets0.assets", menu->GetSharedAssetsPath());
    EXPECT_EQ((std::vector<std::string>{"MenuRoot"}), RootNames(*menu));
    // One record means that only Menu went through the awake callback, and its mode tells which
    // kind of load it was.
    ASSERT_EQ(1u, AwakeRecords().size());
    EXPECT_EQ(int(RuntimeSceneManager::kFirstScene), AwakeRecords()[0].mode);
    // Exactly one timing is reported, with the build index and the scene name rather than the
    // level file name.
    EXPECT_EQ((std::vector<std::pair<int, std::string>>{{0, "Menu"}}), Timings());
}

TEST_F(TwoSceneLoadTest, ACorruptSceneFileLogsTheLoadErrorAndLoadsNothing)
{
    const char garbage[64] = {}; // format version 0: invalid
    // Replaces the good file from SetUp. The path remap is unchanged, so the load opens these
    // bytes.
    ASSERT_NO_FATAL_FAILURE(m_Folder.WriteBytes("level1", garbage, sizeof(garbage)));

    object_tests::LogCapture log;
    OrreryScene* scene = GetSceneManager().LoadScene("Assets/Scenes/Harbour.orrery", "level1", "sharedassets1.assets",
                                                     OrreryGUID(), 1, RuntimeSceneManager::kAdditive);
    ASSERT_NE(nullptr, scene);
    // The count of one also rules out the same failure being logged twice.
    EXPECT_EQ(1, log.CountContaining("Unknown error occurred while loading 'level1'."));
    // A failed read ends in the same state as an empty scene, so the state alone does not tell a
    // caller that the file was bad; the log does.
    EXPECT_EQ(OrreryScene::kLoaded, scene->GetLoadingState());
    EXPECT_TRUE(scene->GetRoots().empty());
}

TEST_F(TwoSceneLoadTest, AMissingOrFolderSceneFileLogsWhyItLoadsNothing)
{
    // The first turn leaves nothing at the path, the second puts a folder there; both must give
    // the same message.
    for (bool folder : {false, true})
    {
        const core::string path = Path("level1");
        // Removes the file written by SetUp on the first turn. On the second there is nothing to
        // remove, which the call has to accept.
        DeleteFileOrDirectoryIfExists(path, true);
        if (folder)
        {
            ASSERT_TRUE(CreateDirectory(path));
        }
        // A new capture for each turn, so that the expected count of one applies to a single load.
        object_tests::LogCapture log;
        OrreryScene* scene =
            GetSceneManager().LoadScene("Assets/Scenes/Harbour.orrery", "level1", "sharedassets1.assets", OrreryGUID(),
                                        1, RuntimeSceneManager::kAdditive);
        // The scene is returned even so. It stays loaded into the next turn, and StopLoading
        // removes it.
        ASSERT_NE(nullptr, scene);
        EXPECT_EQ(1, log.CountContaining("Failed to load 'level1': the scene file is missing or is not a regular "
                                         "file."))
            << folder;
        EXPECT_TRUE(scene->GetRoots().empty());
    }
}

TEST_F(TwoSceneLoadTest, ScenesDroppedAtQuitDoNotBecomeActiveWhenTheirLoadEnds)
{
    OrreryScene* scene = nullptr;
    // The last argument hands back the scene at once, so that the test can follow it while its
    // load is still pending.
    LoadSceneOperation* op =
        GetSceneManager().LoadSceneAsync("Assets/Scenes/Harbour.orrery", "level1", "sharedassets1.assets", OrreryGUID(),
                                         1, RuntimeSceneManager::kAdditive, false, &scene);
    ASSERT_NE(nullptr, op);
    // Called before any UpdatePreloading here, so the scene is still waiting for its load when it
    // is dropped.
    GetSceneManager().ClearAndUnloadWaitingForLoadingScenes();
    EXPECT_EQ(0, GetSceneManager().GetSceneCount());
    EXPECT_FALSE(GetSceneManager().IsWaitingForLoading(scene));
    EXPECT_EQ(1, scene->GetRefCount()); // only the operation holds it now

    // Dropping the scene does not cancel the operation, which must still run to its end without a
    // manager entry for its scene.
    ASSERT_TRUE(PumpUntilDone(*op));
    EXPECT_EQ(nullptr, GetSceneManager().GetActiveScene());
    // The scene may still be used here because the operation has not been released yet; after that
    // the pointer is dead.
    EXPECT_EQ(nullptr, GetSceneManager().GetScene(scene->GetHandle()));
    dynamic_array<Object*> gameObjects(kMemTempAlloc);
    op->Release(); // the scene goes with it; its loaded roots no longer point at it
    // Searches all game objects, since the scene that could have listed its roots no longer
    // exists.
    Object::FindObjectsOfType(TypeOf<GameObject>(), gameObjects);
    for (Object* object : gameObjects)
    {
        Transform* transform = static_cast<GameObject*>(object)->QueryTransform();
        // A pointer to the deleted scene would dangle, so it has to be null. Game objects without
        // a transform have no such pointer and pass.
        EXPECT_TRUE(transform == nullptr || transform->GetSceneInternal() == nullptr);
    }
}
} // namespace two_scene_load_tests
