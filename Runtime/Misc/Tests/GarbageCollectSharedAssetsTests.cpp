// The unused-asset collector over run-time objects and assets loaded from a
// file, with the asset reference storage and the end-of-frame callbacks that
// live beside it, and the user lists.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/RuntimeTypes.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/Messages.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Misc/AssetReferences.h"
#include "Runtime/BaseClasses/GarbageCollectSharedAssets.h"
#include "Runtime/Misc/UserList.h"
#include "Runtime/Serialize/PreloadData.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/Serialize/Tests/PersistentManagerTestsSupport.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Transform/Transform.h"

#include <atomic>
#include <thread>

#include <string>
#include <vector>

namespace garbage_collect_tests
{
using persistent_manager_test_support::PersistentManagerTest;

// Looks among the loaded objects only: an asset that was unloaded reads as gone even though its
// file could supply it again.
bool Alive(int id)
{
    return Object::IDToPointer(id) != nullptr;
}

// Adds a small prefab on disk to the persistent manager fixture, so that the collector can be
// tried on assets that come from a file.
class UnusedAssetCollectorTest : public PersistentManagerTest
{
protected:
    // A prefab asset: Root (1) with its transform (2) and a child Leaf (3, 4).
    void WritePrefab()
    {
        SerializedFileWriter writer;
        GameObject& root = MakeGameObject("Root");
        GameObject& leaf = MakeGameObject("Leaf");
        Transform& rootTransform = MakeObject<Transform>();
        Transform& leafTransform = MakeObject<Transform>();
        root.AddComponentInternal(&rootTransform);
        leaf.AddComponentInternal(&leafTransform);
        // Linked before writing, so that the stored transforms refer to each other; the collector
        // later follows these references.
        leafTransform.SetParent(&rootTransform);
        writer.AddObject(1, root);
        writer.AddObject(2, rootTransform);
        writer.AddObject(3, leaf);
        writer.AddObject(4, leafTransform);
        m_Prefab = WriteFile(writer, "prefab");
        // Fills the list in file id order, so index 0 is Root, 1 its transform, 2 Leaf and 3
        // Leaf's transform.
        for (int64_t id = 1; id <= 4; ++id)
            m_PrefabIDs.push_back(manager().GetInstanceIDFromPathAndFileID(m_Prefab, id));
    }
    // Loads all four objects, since the collector can only unload what is in memory. Callers wrap
    // this in ASSERT_NO_FATAL_FAILURE, because an ASSERT in here ends the helper but not the test.
    void LoadPrefab()
    {
        for (int id : m_PrefabIDs)
            ASSERT_NE(nullptr, ReadObjectFromPersistentManager(id));
    }
    core::string m_Prefab;
    std::vector<int> m_PrefabIDs;
};

TEST_F(UnusedAssetCollectorTest, RunTimeObjectsGoUnlessKeptAndSceneObjectsStay)
{
    PreloadData* unused = Object::Produce<PreloadData>();
    PreloadData* kept = Object::Produce<PreloadData>();
    kept->SetHideFlags(Object::kDontUnloadUnusedAsset);
    const Orrery::Type* bundleType = GetRuntimeTypeStorage(kRuntimeTypeDecl_AssetBundle);
    // Nothing refers to the bundle and it has no hide flag, yet the collector has to leave it.
    Object* bundle = Object::Produce(bundleType, bundleType, 0, kMemBaseObject, kCreateObjectDefault);
    GameObject* scene = Object::Produce<GameObject>();
    Transform* sceneTransform = Object::Produce<Transform>();
    scene->AddComponentInternal(sceneTransform);
    // Read before the collection, which leaves the pointer dangling.
    const int unusedID = unused->GetInstanceID();

    GarbageCollectSharedAssets(true);
    EXPECT_FALSE(Alive(unusedID));
    EXPECT_TRUE(Alive(kept->GetInstanceID()));
    EXPECT_TRUE(Alive(bundle->GetInstanceID()));
    EXPECT_TRUE(Alive(scene->GetInstanceID()));
    EXPECT_TRUE(Alive(sceneTransform->GetInstanceID()));
    // Exactly 1: the other objects made here must not be counted as unused.
    EXPECT_TRUE(m_Log.Contains("Unloading 1 unused Assets to reduce memory usage. Loaded Objects now: "));

    // Nothing unused: the first line reports 0.
    m_Log.Clear();
    GarbageCollectSharedAssets(true);
    EXPECT_TRUE(m_Log.Contains("Unloading 0 unused Assets to reduce memory usage."));
    EXPECT_TRUE(m_Log.Contains("Total: "));
    EXPECT_TRUE(m_Log.Contains(" ms  DeleteObjects: "));

    DestroySingleObject(kept);
    DestroySingleObject(bundle);
    // Takes the transform with it, so that needs no call of its own.
    DestroyObjectHighLevel(scene);
}

// Follows the count from 2 down to 0 and collects at 1 and at 0. A reference to the root alone has
// to hold all four objects.
TEST_F(UnusedAssetCollectorTest, AReferencedPrefabKeepsItsHierarchyUntilTheLastReferenceGoes)
{
    ASSERT_NO_FATAL_FAILURE(WritePrefab());
    ASSERT_NO_FATAL_FAILURE(LoadPrefab());
    AssetReferenceStorage& storage = GetAssetReferenceStorage();
    {
        AssetReference first;
        AssetReference second;
        storage.TakeReference(first, m_PrefabIDs[0]);
        storage.TakeReference(second, m_PrefabIDs[0]);
        EXPECT_EQ(2, storage.GetReferenceCount(m_PrefabIDs[0]));
        // One of the two references goes through the storage directly. Clearing second.instanceID
        // leaves its destructor nothing to release, so the count stays at 1 until first goes out
        // of scope.
        storage.ReleaseReference(m_PrefabIDs[0]);
        second.instanceID = 0;
        GarbageCollectSharedAssets(true);
        // Through the persistent game object, its transform, the child transform and its game object.
        for (int id : m_PrefabIDs)
            EXPECT_TRUE(Alive(id)) << id;
    }
    EXPECT_EQ(0, storage.GetReferenceCount(m_PrefabIDs[0]));
    GarbageCollectSharedAssets(true);
    for (int id : m_PrefabIDs)
        EXPECT_FALSE(Alive(id)) << id;
    // Unloaded, not forgotten: the file still supplies them.
    EXPECT_NE(nullptr, ReadObjectFromPersistentManager(m_PrefabIDs[0]));
}

// Two kinds of root without a counted reference: an object in a manager slot, and one marked by a
// callback during the collection.
TEST_F(UnusedAssetCollectorTest, GlobalManagersAndRegisteredRootsAreKept)
{
    ASSERT_NO_FATAL_FAILURE(WritePrefab());
    ASSERT_NO_FATAL_FAILURE(LoadPrefab());
    PreloadData* manager = Object::Produce<PreloadData>();
    Object* previous = GetManagerPtrFromContext(ManagerContext::kResourceManager);
    SetManagerPtrInContext(ManagerContext::kResourceManager, manager);
    // Static, so that the callback can read it without a capture; a lambda with captures would not
    // convert to a plain function pointer.
    static int s_Leaf = 0;
    s_Leaf = m_PrefabIDs[2];
    auto markLeaf = [](GarbageCollectorThreadState& state) { MarkInstanceIDAsRoot(s_Leaf, state); };
    GlobalCallbacks::Get().garbageCollectSharedAssets.Register(markLeaf);
    GarbageCollectSharedAssets(false);
    GlobalCallbacks::Get().garbageCollectSharedAssets.Unregister(markLeaf);
    SetManagerPtrInContext(ManagerContext::kResourceManager, previous);

    EXPECT_TRUE(Alive(manager->GetInstanceID()));
    // The leaf game object marks its transform, which marks its parent and so the rest.
    for (int id : m_PrefabIDs)
        EXPECT_TRUE(Alive(id)) << id;
    DestroySingleObject(manager);
}

// The collection as a queued operation instead of a direct call: it makes progress only while the
// preload manager is updated.
TEST_F(UnusedAssetCollectorTest, ThePreloadManagersOperationRunsTheCollector)
{
    PreloadData* unused = Object::Produce<PreloadData>();
    const int id = unused->GetInstanceID();
    SetPreloadPlayerServices(nullptr);
    UnloadUnusedAssetsOperation* operation = CreateUnloadUnusedAssetsOperation(true);
    // No player loop runs here, so the test drives the update itself. The bound turns an operation
    // that does not finish into a failed check instead of a hang.
    for (int frame = 0; frame < 20000 && !operation->IsDone(); ++frame)
    {
        EarlyUpdateUpdatePreloadingRegistrator::Forward();
        Thread::Sleep(0.0005);
    }
    EXPECT_TRUE(operation->IsDone());
    // Only after the last IsDone(), since the operation may not outlive this call.
    operation->Release();
    StopPreloadManager();
    ReleasePreloadManager();
    EXPECT_FALSE(Alive(id));
}

// ---- End-of-frame callbacks ----------------------------------------------------

struct Recorder : EndOfFrameCallback
{
    Recorder(std::vector<std::string>& log, const char* name) : m_Log(log), m_Name(name) {}
    void operator()() override
    {
        m_Log.push_back(m_Name);
        // A callback owns itself: nobody else deletes it after the call, so this has to be the
        // last thing it does.
        delete this;
    }
    // A reference, so the log has to outlive the queue, whose destructor still runs what is left.
    // The tests declare the log outside the queue's scope for that reason.
    std::vector<std::string>& m_Log;
    const char* m_Name;
};

// With true a callback skips one drain. "next" sits out the first and runs in the second, ahead of
// "c", which was queued later. Destruction runs the rest by the same rule, so "left" comes before
// "late" although it was queued after it.
TEST(EndOfFrameCallbacksTest, ThisFrameInOrderNextFrameAfterTheFollowingDrainAndTheRestAtDestruction)
{
    std::vector<std::string> log;
    {
        EndOfFrameCallbacks callbacks;
        callbacks.DequeAll(); // empty: only switches
        callbacks.Enqueue(new Recorder(log, "a"), false);
        callbacks.Enqueue(new Recorder(log, "next"), true);
        callbacks.Enqueue(new Recorder(log, "b"), false);
        callbacks.DequeAll();
        EXPECT_EQ((std::vector<std::string>{"a", "b"}), log);
        callbacks.Enqueue(new Recorder(log, "c"), false);
        callbacks.DequeAll();
        EXPECT_EQ((std::vector<std::string>{"a", "b", "next", "c"}), log);
        callbacks.Enqueue(new Recorder(log, "late"), true);
        callbacks.Enqueue(new Recorder(log, "left"), false);
    }
    EXPECT_EQ((std::vector<std::string>{"a", "b", "next", "c", "left", "late"}), log);
}

// Nothing may be lost or run twice while four threads add to the queue and the main thread
// switches it.
TEST(EndOfFrameCallbacksTest, OtherThreadsEnqueueWhileTheMainThreadDrains)
{
    std::vector<std::string> log;
    std::atomic<int> ran{0};
    struct Count : EndOfFrameCallback
    {
        explicit Count(std::atomic<int>& n) : m_N(n) {}
        void operator()() override
        {
            m_N.fetch_add(1);
            delete this;
        }
        std::atomic<int>& m_N;
    };
    {
        EndOfFrameCallbacks callbacks;
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back(
                [&callbacks, &ran, t]
                {
                    // Alternates between this frame and the next; adding t puts neighbouring
                    // threads out of step, so both kinds arrive at the same time.
                    for (int i = 0; i < 500; ++i)
                        callbacks.Enqueue(new Count(ran), (i + t) % 2 == 0);
                });
        // The drains may be over before the threads are. What is still queued then runs when the
        // queue is destroyed.
        for (int frame = 0; frame < 50; ++frame)
            callbacks.DequeAll();
        // Joined inside the scope, because the threads use the queue until they end.
        for (std::thread& thread : threads)
            thread.join();
    }
    // 4 threads x 500 callbacks, read after the queue's destructor has run the last of them.
    EXPECT_EQ(2000, ran.load());
}

// ---- User lists ------------------------------------------------------------------

TEST(UserListTest, NodesMoveBetweenListsAndPositionsStayCorrect)
{
    UserList a(nullptr);
    UserList b(nullptr);
    UserListNode n0(nullptr), n1(nullptr), n2(nullptr);
    a.AddUser(n0);
    a.AddUser(n1);
    a.AddUser(n2);
    // List a goes from n0, n1, n2 to n2, n1. Order is not kept, but the index stored in the moved
    // node has to follow.
    b.AddUser(n0); // moves: n2 fills position 0 of a
    EXPECT_EQ(2u, a.GetSize());
    EXPECT_EQ(&a, n2.GetList());
    EXPECT_EQ(0, n2.GetIndex());
    EXPECT_EQ(&n2, a.GetEntry(0).other);
    EXPECT_EQ(&b, n0.GetList());
    n1.Clear(); // the last entry: nothing moves
    EXPECT_EQ(1u, a.GetSize());
    EXPECT_EQ(0, n2.GetIndex());
    // A node that was not linked can be cleared any number of times without effect.
    UserListNode never(nullptr);
    never.Clear();
    never.Clear();
    EXPECT_FALSE(never.IsInList());
}

// Removal fills a gap with the last entry, so entries of b can move while a is still clearing its
// two links to it. The stored indices have to stay right throughout.
TEST(UserListTest, ClearingAListLinkedTwiceRemovesBothEntriesFromThePeer)
{
    UserList a(nullptr);
    UserList b(nullptr);
    UserList c(nullptr);
    UserListNode node(nullptr);
    b.AddUser(node);
    a.AddUser(b);
    b.AddUser(c);
    a.AddUser(b);
    // One entry for node, two for the links with a and one for c; a link between two lists has an
    // entry on both sides.
    EXPECT_EQ(4u, b.GetSize());
    a.Clear();
    EXPECT_EQ(0u, a.GetSize());
    ASSERT_EQ(2u, b.GetSize());
    // Every remaining entry of b still matches its peer.
    for (size_t i = 0; i < b.GetSize(); ++i)
    {
        // An indexInOther of -1 means the peer is a node, which keeps its own index. Otherwise the
        // peer is a list, and its entry at that index has to point back to b.
        const UserListBase::Entry& entry = b.GetEntry(i);
        if (entry.indexInOther == -1)
            EXPECT_EQ(int(i), static_cast<UserListNode*>(entry.other)->GetIndex());
        else
            EXPECT_EQ(&b, static_cast<UserList*>(entry.other)->GetEntry(entry.indexInOther).other);
    }
    c.Clear();
    EXPECT_EQ(1u, b.GetSize());
    EXPECT_EQ(0, node.GetIndex());
}

TEST(UserListTest, AReceiverThatClearsTheSenderEndsTheWalk)
{
    GameObject* targets[3];
    for (GameObject*& target : targets)
        target = Object::Produce<GameObject>();
    UserList list(nullptr);
    UserListNode n0(targets[0]), n1(targets[1]), n2(targets[2]);
    list.AddUser(n0);
    list.AddUser(n1);
    list.AddUser(n2);

    // Static, because the message callback is a lambda without captures.
    static UserList* s_List = nullptr;
    static std::vector<Object*> s_Received;
    s_List = &list;
    s_Received.clear();
    // Game objects themselves never receive this message otherwise.
    MessageHandler& handler = MessageHandler::Get();
    handler.RegisterMessageCallback(
        TypeOf<GameObject>(), kLayerChanged,
        [](Object* receiver, int, MessageData&)
        {
            s_Received.push_back(receiver);
            if (s_List != nullptr)
                s_List->Clear();
        },
        nullptr);
    // The callback just registered has to be resolved before a message is sent.
    handler.ResolveCallbacks();
    list.SendMessage(kLayerChanged);
    // The registration outlasts this test while the list is a local, so the callback must not find
    // the pointer any more.
    s_List = nullptr;

    // The walk starts at the last entry. targets[2] clears the list while it is being walked, so
    // the other two receive nothing.
    EXPECT_EQ(std::vector<Object*>{targets[2]}, s_Received);
    EXPECT_FALSE(n0.IsInList());
    for (GameObject* target : targets)
        DestroySingleObject(target);
}
} // namespace garbage_collect_tests
