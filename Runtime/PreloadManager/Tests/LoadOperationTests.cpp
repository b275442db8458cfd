/*
 * Checks how objects travel from a serialized file to the main thread. The fixture sets up a fresh
 * global persistent manager per test and writes source objects to a temporary folder; a test then
 * maps the file's local ids to instance ids and pumps a load until it is integrated. Other tests
 * fill the awake queue directly, with fake upload fences and a busy integration mutex, to see when
 * entries are consumed. The last one sends preload data through a file.
 */
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectPersistence.h"
#include "Runtime/BaseClasses/Tests/GameObjectTestSupport.h"
#include "Runtime/PreloadManager/LoadOperation.h"
#include "Runtime/Serialize/GenerateTypeTreeTransfer.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/PreloadData.h"
#include "Runtime/Serialize/Tests/TemporaryFileFolder.h"
#include "Runtime/Serialize/TimeSliceAwakeFromLoadQueue.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace load_operation_tests
{
using gameobject_tests::FakeComponent;

// Fences for chosen objects; uploads complete when told.
class FakeUploads : public AsyncUploadManager
{
public:
    // Installs the fake globally for its own lifetime. The destructor resets the global to null
    // instead of restoring what was there; as a local in a test body, the fake is gone before
    // TearDown runs.
    FakeUploads() { SetAsyncUploadManager(this); }
    ~FakeUploads() override { SetAsyncUploadManager(nullptr); }

    AsyncFence GetAsyncFence(const Object* object) override
    {
        AsyncFence fence;
        // Only the presence of the id counts, not the mapped bool: an entry set to false would
        // still give sequence number 1. Null and all other objects get a default fence.
        if (object != nullptr && pending.count(object->GetInstanceID()) != 0)
            fence.sequenceNumber = 1;
        return fence;
    }
    bool HasCompleted(const AsyncFence&) override { return completed; }

    std::map<int, bool> pending;
    bool completed = false;
};

// The global persistent manager over files in a temporary folder.
class LoadOperationTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(m_Folder.Start("orrery_preload"));
        // Both globals are saved before the persistent manager is created, so that TearDown can
        // put them back. No manager may exist yet, because this fixture creates and destroys its
        // own.
        m_PreviousPersistence = GetObjectPersistence();
        m_PreviousFiles = GetGlobalManagerFiles();
        ASSERT_EQ(nullptr, GetPersistentManager());
        InitPathNamePersistentManager();
    }

    void TearDown() override
    {
        // The order matters: preloading stops first, so nothing is read while objects go away.
        // Threaded objects still waiting are then integrated, and sources and loaded objects are
        // destroyed while the persistent manager exists. The saved globals return only after its
        // clean-up.
        m_Preload.Stop();
        GetPersistentManager()->IntegrateAllThreadedObjects();
        for (Object* source : m_Sources)
            DestroySingleObject(source);
        file_folder_test_support::UnloadObjectsLoadedFromFiles();
        CleanupPersistentManager();
        SetObjectPersistence(m_PreviousPersistence);
        SetGlobalManagerFiles(m_PreviousFiles);
        m_Folder.Stop();
    }

    // A game object (local id 1) with a component (local id 2), written to a file.
    core::string WriteGameObjectFile(const char* name)
    {
        GameObject* go = Object::Produce<GameObject>();
        go->SetName("Loaded");
        Orrery::Component* component = Object::Produce<Orrery::Component>();
        go->AddComponentInternal(component);
        // The sources stay alive until TearDown, so loading the file creates separate copies
        // beside them.
        m_Sources.push_back(go);
        m_Sources.push_back(component);

        SerializedFileWriter writer;
        writer.AddObject(1, *go);
        writer.AddObject(2, *component);
        const core::string path = m_Folder.Path(name);
        EXPECT_TRUE(writer.WriteToFile(path.c_str()));
        return path;
    }

    file_folder_test_support::TemporaryFileFolder m_Folder;
    IObjectPersistence* m_PreviousPersistence = nullptr;
    IGlobalManagerFiles* m_PreviousFiles = nullptr;
    std::vector<Object*> m_Sources;
    PreloadManager m_Preload;
};

TEST_F(LoadOperationTest, LoadsOnTheLoadingThreadAndIntegratesInFrameSlices)
{
    const core::string path = WriteGameObjectFile("assets");
    PersistentManager& manager = *GetPersistentManager();
    const int goID = manager.GetInstanceIDFromPathAndFileID(path, 1);
    const int componentID = manager.GetInstanceIDFromPathAndFileID(path, 2);

    LoadOperation* operation = ORRERY_NEW(LoadOperation, kMemDefault)(kMemDefault);
    // Only the component is requested. The game object has to come along through the component's
    // reference to it, which the checks after the loop confirm.
    operation->GetInstanceIDsToLoad().push_back(componentID);
    m_Preload.AddToQueue(operation);
    for (int frame = 0; frame < 20000 && !operation->IsDone(); ++frame)
    {
        m_Preload.UpdatePreloading();
        Thread::Sleep(0.0005);
    }
    ASSERT_TRUE(operation->IsDone());
    EXPECT_EQ(1.0f, operation->GetProgress());

    // The component and the game object its read preallocated are both integrated.
    Orrery::Component* component = static_cast<Orrery::Component*>(Object::IDToPointer(componentID));
    GameObject* go = static_cast<GameObject*>(Object::IDToPointer(goID));
    ASSERT_NE(nullptr, component);
    ASSERT_NE(nullptr, go);
    EXPECT_EQ(go, component->GetGameObjectPtr());
    EXPECT_STREQ("Loaded", go->GetName());
    EXPECT_EQ(0u, manager.GetActivationQueueSize());
    // Integration freed both lists.
    EXPECT_EQ(0u, operation->GetTimeSliceAwakeQueue().GetSyncCommands().GetCapacity());
    operation->Release();
}

TEST_F(LoadOperationTest, ProgressCallbackListsUploadsAndTimeSliceableAssetsOnly)
{
    FakeUploads uploads;
    FakeComponent* texture = gameobject_tests::NewComponent(kRuntimeTypeDecl_Texture2D, "texture");
    FakeComponent* uploading = gameobject_tests::NewComponent(kRuntimeTypeDecl_Texture2D, "uploading");
    FakeComponent* material = gameobject_tests::NewComponent(kRuntimeTypeDecl_Material, "material");
    uploads.pending[uploading->GetInstanceID()] = true;

    TimeSliceAwakeFromLoadQueue queue;
    AddToTimeSliceAwakeFromLoadQueueProgressCallback(*texture, &queue);
    AddToTimeSliceAwakeFromLoadQueueProgressCallback(*uploading, &queue);
    AddToTimeSliceAwakeFromLoadQueueProgressCallback(*material, &queue);

    // Three objects went in, but only the plain texture became a sync command. The texture with a
    // fence goes to the async list instead, and the material to neither.
    EXPECT_EQ(sizeof(TimeSliceAwakeFromLoadQueue::SyncCommand), queue.GetSyncCommands().GetBytesInUse());
    EXPECT_EQ(texture->GetInstanceID(),
              queue.GetSyncCommands().PeekValue<TimeSliceAwakeFromLoadQueue::SyncCommand>()->instanceID);
    EXPECT_EQ(uploading->GetInstanceID(),
              queue.GetAsyncInstances().PeekValue<TimeSliceAwakeFromLoadQueue::AsyncInstance>()->instanceID);
    // 24 bytes is a single async entry, so the other two objects were not added here.
    EXPECT_EQ(24u, queue.GetAsyncInstances().GetBytesInUse());

    // Materials and sprites only count as time-sliceable scene assets.
    EXPECT_FALSE(IsTimeSlicableAssetAndHasNoDependencies(GetRuntimeTypeStorage(kRuntimeTypeDecl_Material)));
    EXPECT_TRUE(IsTimeslicableSceneAsset(GetRuntimeTypeStorage(kRuntimeTypeDecl_Sprite)));
    EXPECT_TRUE(IsTimeSlicableAssetAndHasNoDependencies(GetRuntimeTypeStorage(kRuntimeTypeDecl_AnimationClip)));
    EXPECT_TRUE(IsTimeSlicableAssetAndHasNoDependencies(GetRuntimeTypeStorage(kRuntimeTypeDecl_AudioClip)));
    EXPECT_TRUE(IsTimeSlicableAssetAndHasNoDependencies(GetRuntimeTypeStorage(kRuntimeTypeDecl_Mesh)));
    EXPECT_FALSE(IsTimeslicableSceneAsset(GetRuntimeTypeStorage(kRuntimeTypeDecl_GameObject)));

    DestroySingleObject(texture);
    DestroySingleObject(uploading);
    DestroySingleObject(material);
}

TEST_F(LoadOperationTest, TimeSliceWaitsForUploadsAndNeverBlocksOnABusyPersistentManager)
{
    FakeUploads uploads;
    TimeSliceAwakeFromLoadQueue queue;
    AsyncFence fence;
    fence.sequenceNumber = 1;
    // Ids the activation queue does not hold are consumed without effect.
    queue.AddAsyncInstance(fence, 4000002);
    queue.AddSyncCommand(4000004);
    queue.AddSyncCommand(4000006);

    // The upload has not completed, so the call reports unfinished work despite the large budget
    // and leaves both lists as they were: one async entry of 24 bytes and two sync commands of 4
    // bytes each, 8 in all.
    EXPECT_FALSE(queue.IntegrateTimeSliced(1000));
    EXPECT_FALSE(queue.IsEmpty());
    EXPECT_EQ(24u, queue.GetAsyncInstances().GetBytesInUse());
    EXPECT_EQ(8u, queue.GetSyncCommands().GetBytesInUse());

    uploads.completed = true;
    // The flags use seq_cst loads and stores: a plain handshake between two threads.
    std::atomic<bool> locked{false};
    std::atomic<bool> release{false};
    std::thread loader(
        [&]
        {
            // The flag is raised only once the mutex is held, so the main thread cannot call the
            // queue before the manager is really busy.
            Mutex::AutoLock lock(GetPersistentManager()->GetIntegrationMutex());
            locked = true;
            while (!release)
                std::this_thread::yield();
        });
    while (!locked)
        std::this_thread::yield();
    // The loader lets go only after this call returns, so a call that waited for the mutex would
    // hang here. It has to give up and keep its entries instead.
    EXPECT_FALSE(queue.IntegrateTimeSliced(1000));
    EXPECT_EQ(24u, queue.GetAsyncInstances().GetBytesInUse());
    release = true;
    // After the join the mutex is certainly free, so the next call cannot fail because of the
    // loader.
    loader.join();

    EXPECT_TRUE(queue.IntegrateTimeSliced(1000));
    EXPECT_TRUE(queue.IsEmpty());
}

TEST_F(LoadOperationTest, ZeroBudgetIntegratesNothing)
{
    TimeSliceAwakeFromLoadQueue queue;
    // An empty queue counts as finished even with no time to spend. With one command queued, a
    // budget of 0 returns false, while 10 is enough to consume it.
    EXPECT_TRUE(queue.IntegrateTimeSliced(0));
    queue.AddSyncCommand(4000008);
    EXPECT_FALSE(queue.IntegrateTimeSliced(0));
    EXPECT_TRUE(queue.IntegrateTimeSliced(10));
}
TEST_F(LoadOperationTest, PreloadDataListsItsAssetsThroughAFile)
{
    GameObject* asset = Object::Produce<GameObject>();
    asset->SetName("Asset");
    m_Sources.push_back(asset);
    PreloadData* preload = Object::Produce<PreloadData>();
    m_Sources.push_back(preload);
    preload->m_Assets.push_back(PPtr<Object>(asset));
    preload->m_Dependencies.push_back(ConstantString("bundle", kMemString));

    // "m_Assets" and "m_Dependencies" are vectors, aligned after.
    TypeTree tree;
    GenerateTypeTreeTransfer generate(tree, kNoTransferInstructionFlags, preload, 0);
    preload->VirtualRedirectTransfer(generate);
    std::vector<std::string> fields;
    for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull(); child = child.Next())
    {
        fields.push_back(std::string(child.Type().c_str()) + " " + child.Name().c_str());
        if (!(child.Name() == "m_Name"))
        {
            EXPECT_NE(0u, child.GetNode()->m_MetaFlag & kAlignBytesFlag) << child.Name().c_str();
        }
    }
    EXPECT_EQ((std::vector<std::string>{"string m_Name", "vector m_Assets", "vector m_Dependencies"}), fields);
    // Steps from m_Name to m_Assets, goes down two levels and takes the second child there, which
    // describes the vector's elements.
    EXPECT_STREQ("PPtr<Object>", tree.Root().Children().Next().Children().Children().Next().Type().c_str());

    SerializedFileWriter writer;
    writer.AddObject(1, *preload);
    writer.AddObject(2, *asset);
    const core::string path = m_Folder.Path("sharedassets0.assets");
    ASSERT_TRUE(writer.WriteToFile(path.c_str()));

    PersistentManager& manager = *GetPersistentManager();
    // Nothing has been queued or read from this file yet, so it is the conversion from PPtr to a
    // raw pointer that loads the object.
    PreloadData* loaded = PPtr<PreloadData>(manager.GetInstanceIDFromPathAndFileID(path, 1));
    ASSERT_NE(nullptr, loaded);
    dynamic_array<int> ids(kMemTempAlloc);
    // The 7 put in beforehand shows that ids are appended: the array ends as 7 followed by the
    // asset's id.
    ids.push_back(7);
    loaded->GetInstanceIDArray(ids);
    ASSERT_EQ(2u, ids.size());
    EXPECT_EQ(7, ids[0]);
    EXPECT_EQ(manager.GetInstanceIDFromPathAndFileID(path, 2), ids[1]);
    ASSERT_EQ(1u, loaded->m_Dependencies.size());
    EXPECT_STREQ("bundle", loaded->m_Dependencies[0].c_str());
    EXPECT_TRUE(loaded->ShouldIgnoreInGarbageDependencyTracking());
}
} // namespace load_operation_tests
