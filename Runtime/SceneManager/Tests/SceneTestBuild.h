/*
 * Builds a small set of serialized scene files out of live objects, writes them to a temporary
 * folder and has the persistent manager read them from there, so that a test loads through the
 * real preload path. StartLoading comes first, since it starts the folder and maps the fixed file
 * names into it. MakeBuild then fills a list of images, which WriteLooseFiles puts on disk under
 * those names. While a scene loads, a registered callback copies its awake queue into a static
 * list that tests read afterwards. StopLoading finishes pending loads and removes the scenes
 * before it closes the files and stops the folder.
 */
#pragma once
// The two-scene build of the scene-load tests, and what loading it needs:
// "level0" (Menu) and "level1" (Harbour) both refer to an asset of
// "sharedassets0.assets", whose preload table lists it.
//
//   class MyTest : public scene_test_build::SceneBuildTest {};
//   TEST_F(MyTest, Loads)
//   {
//       ASSERT_NO_FATAL_FAILURE(StartLoading());   // folder, file system, reads, persistent manager, build list
//       scene_test_build::SceneBuildImages images;
//       ASSERT_NO_FATAL_FAILURE(MakeBuild(images));  // serialized files in memory, by file name
//       ASSERT_NO_FATAL_FAILURE(WriteLooseFiles(images));
//       GetSceneManager().LoadScene("Assets/Scenes/Menu.orrery", "level0", ...);
//       StopLoading();                             // also run by TearDown
//   }
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/SceneManager/LoadSceneOperation.h"
#include "Runtime/SceneManager/SceneLoadingHooks.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Serialize/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/PreloadData.h"
#include "Runtime/Serialize/Tests/TemporaryFileFolder.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace scene_test_build
{
// What each scene's awake sequence held, bucket by bucket, seen just before the awake.
struct AwakeRecord
{
    int sceneHandle;
    int mode;
    // The outer index is the queue constant, such as kTransformQueue; the inner order is the order
    // of the items in that queue.
    std::vector<std::vector<int>> buckets;
};
// A static list, because the callback that fills it is a plain function with no access to the
// fixture. StartLoading clears it, so that records of an earlier test do not count.
inline std::vector<AwakeRecord>& AwakeRecords()
{
    static std::vector<AwakeRecord> s_Records;
    return s_Records;
}
// Copies the ids out instead of keeping the queue, so that a test can still read them after the
// load has returned.
inline void RecordAwakeQueue(int sceneHandle, AwakeFromLoadQueue& queue, int mode)
{
    AwakeRecord record{sceneHandle, mode, {}};
    for (int b = 0; b < AwakeFromLoadQueue::kMaxQueues; ++b)
    {
        std::vector<int> ids;
        for (const AwakeFromLoadQueue::Item& item : queue.GetItemArray(b))
            ids.push_back(item.instanceID);
        // An empty bucket is pushed too; otherwise the positions would shift and the queue
        // constants could not index the record.
        record.buckets.push_back(ids);
    }
    AwakeRecords().push_back(record);
}

// Serialized files of the build: (file name, bytes).
typedef std::vector<std::pair<std::string, std::vector<uint8_t>>> SceneBuildImages;

// The global managers' slots are not touched: the kept-object test needs none.
// Loading tests keep what they load: a single-mode load's unused-asset
// collection would free the test scenes' run-time tables.
class NoCollectionPreloadServices : public IPreloadPlayerServices
{
public:
    void GarbageCollectSharedAssets(bool) override {}
    // Sleeps instead of returning at once, so that a caller looping on it does not spin.
    void SceneLoadingLoop() override { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }
};

class SceneBuildTest : public testing::Test
{
protected:
    // The test framework calls this even when SetUp fails, so a start that broke off half way is
    // undone as well.
    void TearDown() override { StopLoading(); }

    void StartLoading()
    {
        // Set before the first assertion: StopLoading returns early without it and would leave a
        // partial start in place.
        m_Loading = true;
        SetPreloadPlayerServices(&m_NoCollection);
        ASSERT_EQ(0, GetSceneManager().GetSceneCount());
        ASSERT_NO_FATAL_FAILURE(m_Folder.Start("orrery_scenes"));
        // Another part of the program may already own a manager. The flag records that this one
        // was made here, so that StopLoading destroys no other.
        if (GetPersistentManager() == nullptr)
        {
            InitPathNamePersistentManager();
            m_OwnsPersistentManager = true;
        }
        PersistentManager& manager = *GetPersistentManager();
        // Loads name files without a folder, so "level0" must lead to its path in the temporary
        // folder. The files need not exist yet.
        for (const char* name : kFileNames)
            manager.SetPathRemap(name, Path(name));
        // The position is the build index: Menu is 0 and Harbour is 1, in step with "level0" and
        // "level1".
        const core::string scenes[] = {"Assets/Scenes/Menu.orrery", "Assets/Scenes/Harbour.orrery"};
        GetDefaultScenePlayerServices().SetBuildScenes(scenes, 2);
        AwakeRecords().clear();
        GlobalCallbacks::Get().sceneLoadedBeforeAwake.Register(RecordAwakeQueue);
    }

    // Undoes StartLoading (also a partial one); does nothing when nothing was started.
    void StopLoading()
    {
        if (!m_Loading)
            return;
        m_Loading = false;
        // Unregistered before the wait below, so that loads finishing there add no records.
        GlobalCallbacks::Get().sceneLoadedBeforeAwake.Unregister(RecordAwakeQueue);
        // A load still running would use its scene and its file, so both may go only after this.
        GetPreloadManager().WaitForAllAsyncOperationsToComplete();
        RuntimeSceneManager& scenes = GetSceneManager();
        // Removal shortens the list, so the first scene is taken on each turn; a rising index
        // would skip some.
        while (scenes.GetSceneCount() > 0)
        {
            OrreryScene* scene = scenes.GetSceneAt(0);
            scenes.UnloadSceneInternal(scene);
            scenes.RemoveAndDeleteScene(scene);
        }
        // This scene is not part of GetSceneCount, so the loop above does not reach the objects
        // kept in it.
        scenes.GetDontDestroyOnLoadScene().UnloadSceneObjects();
        file_folder_test_support::UnloadObjectsLoadedFromFiles();
        // Null when StartLoading failed before it got as far as the manager.
        if (PersistentManager* manager = GetPersistentManager())
        {
            for (const char* name : kFileNames)
            {
                // The stream is unloaded while its name still maps to the file, and before the
                // folder stops.
                manager->UnloadStream(name, true);
                manager->SetPathRemap(name, "");
            }
        }
        if (m_OwnsPersistentManager)
            CleanupPersistentManager();
        m_OwnsPersistentManager = false;
        m_Folder.Stop();
        GetDefaultScenePlayerServices().ClearBuildScenes();
        // Comes after the wait and the unloading, which may still use the services; the pointer
        // must not outlive this fixture, whose member it is.
        SetPreloadPlayerServices(nullptr);
    }

    core::string Path(const char* name) const { return m_Folder.Path(name); }

    static GameObject& MakeGameObject(const char* name, Transform* parent = nullptr)
    {
        GameObject* gameObject = Object::Produce<GameObject>();
        gameObject->SetName(name);
        // The Transform has to exist before the parent is set, because the parent link is made
        // between transforms.
        AddComponentUnchecked(*gameObject, TypeOf<Transform>(), nullptr, nullptr, nullptr);
        gameObject->Activate();
        if (parent != nullptr)
            gameObject->QueryTransform()->SetParent(parent);
        return *gameObject;
    }

    // The same type serves as a real preload table and as a plain named asset that can refer to
    // others.
    static PreloadData& MakeTable(const char* name)
    {
        PreloadData* table = Object::Produce<PreloadData>();
        table->SetName(name);
        return *table;
    }

    static void AddImage(SceneBuildImages& images, const char* name, SerializedFileWriter& writer)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        ASSERT_TRUE(writer.WriteToMemory(bytes)) << name;
        // Copied into a std::vector so that the image outlives the temporary array. A failed write
        // adds no image.
        images.push_back({name, std::vector<uint8_t>(bytes.begin(), bytes.end())});
    }

    // Menu: root (1, 2) with a child (3, 4), a component (5), a table referring to
    // the shared asset (6) and a global manager (7) that a scene never loads.
    // Harbour: root (1, 2) and a table referring to the shared asset (3).
    static void MakeBuild(SceneBuildImages& images)
    {
        PreloadData& preload = MakeTable("preload");
        PreloadData& shared = MakeTable("SharedTable");
        preload.m_Assets.push_back(PPtr<Object>(&shared));
        SerializedFileWriter assets;
        assets.AddObject(1, preload);
        // Local id 2 is relied on elsewhere: both scenes map their external reference to it, and
        // SharedAssetID looks it up.
        assets.AddObject(2, shared);
        AddImage(images, "sharedassets0.assets", assets);

        GameObject& menuRoot = MakeGameObject("MenuRoot");
        GameObject& menuChild = MakeGameObject("MenuChild", menuRoot.QueryTransform());
        Orrery::Component* component = Object::Produce<Orrery::Component>();
        menuRoot.AddComponentInternal(component);
        PreloadData& menuRefs = MakeTable("MenuRefs");
        menuRefs.m_Assets.push_back(PPtr<Object>(&shared));
        TagManager* tags = Object::Produce<TagManager>();
        SerializedFileWriter menu;
        // Tells the writer that the shared table lives in another file at local id 2, so that the
        // pointer in menuRefs is written as a reference to that file.
        menu.MapExternalObject(shared.GetInstanceID(), menu.AddExternal("sharedassets0.assets"), 2);
        // Tests compute instance ids from these local ids, so renumbering an object means changing
        // their offsets too.
        menu.AddObject(1, menuRoot);
        menu.AddObject(2, *menuRoot.QueryTransform());
        menu.AddObject(3, menuChild);
        menu.AddObject(4, *menuChild.QueryTransform());
        menu.AddObject(5, *component);
        menu.AddObject(6, menuRefs);
        menu.AddObject(7, *tags);
        AddImage(images, "level0", menu);

        GameObject& harbourRoot = MakeGameObject("HarbourRoot");
        PreloadData& harbourRefs = MakeTable("HarbourRefs");
        harbourRefs.m_Assets.push_back(PPtr<Object>(&shared));
        SerializedFileWriter harbour;
        harbour.MapExternalObject(shared.GetInstanceID(), harbour.AddExternal("sharedassets0.assets"), 2);
        harbour.AddObject(1, harbourRoot);
        harbour.AddObject(2, *harbourRoot.QueryTransform());
        harbour.AddObject(3, harbourRefs);
        AddImage(images, "level1", harbour);

        // Source objects go only after the last image is written: the writers read live objects,
        // and both scenes need the id of the shared table.
        DestroyObjectHighLevel(&menuRoot);
        DestroyObjectHighLevel(&harbourRoot);
        for (Object* object :
             {static_cast<Object*>(&preload), static_cast<Object*>(&shared), static_cast<Object*>(&menuRefs),
              static_cast<Object*>(&harbourRefs), static_cast<Object*>(tags)})
            DestroySingleObject(object);
    }

    void WriteLooseFiles(const SceneBuildImages& images) const
    {
        // The image name is also the remapped name, so each file lands where the persistent
        // manager looks for it.
        for (const auto& image : images)
            ASSERT_NO_FATAL_FAILURE(m_Folder.WriteBytes(image.first.c_str(), image.second.data(), image.second.size()));
    }

    // Runs frames until the operation is done (bounded so that a fault fails the test).
    static bool PumpUntilDone(LoadSceneOperation& operation)
    {
        // With a sleep of one millisecond per turn, the limit amounts to at least five seconds.
        for (int frame = 0; frame < 5000 && !operation.IsDone(); ++frame)
        {
            GetPreloadManager().UpdatePreloading();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return operation.IsDone();
    }

    static std::vector<std::string> RootNames(OrreryScene& scene)
    {
        std::vector<std::string> names;
        for (ListNode<Transform>& node : scene.GetRoots())
            names.push_back(node->GetGameObject().GetName());
        return names;
    }

    static GameObject* RootGameObject(OrreryScene& scene)
    {
        // Both scenes of the build have a single root, at local id 1, so the first root is the
        // object that id offsets start from.
        return scene.GetRoots().empty() ? nullptr : scene.GetRoots().front()->GetGameObjectPtr();
    }

    static int SharedAssetID()
    {
        return GetPersistentManager()->GetInstanceIDFromPathAndFileID("sharedassets0.assets", 2);
    }

    // StartLoading and StopLoading both walk this list, so a file added to the build needs its
    // name here. MakeBuild writes no "sharedassets1.assets", although the Harbour loads name it.
    static constexpr const char* kFileNames[] = {"level0", "level1", "sharedassets0.assets", "sharedassets1.assets"};

    file_folder_test_support::TemporaryFileFolder m_Folder;
    bool m_Loading = false;
    bool m_OwnsPersistentManager = false;
    // Tests that install other services must put this object back before theirs is destroyed.
    NoCollectionPreloadServices m_NoCollection;
};
} // namespace scene_test_build
