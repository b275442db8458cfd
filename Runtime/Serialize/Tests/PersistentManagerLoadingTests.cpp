/*
 * Exercises the loading side of the PersistentManager with small files written on the spot. Loads
 * made through the threaded functions leave their objects in an activation queue, where lookup by
 * instance ID does not find them until they are integrated; dereferencing a PPtr or calling
 * ReadObject on the main thread reads and integrates in one go. The tests check both routes, how
 * they meet on two threads, whole-file loads, reloads, extraction from the queue and the failure
 * cases. Files are written first, then instance IDs are asked for by path and local ID, and only
 * then is anything loaded.
 */
#include "Runtime/Serialize/Tests/PersistentManagerTestsSupport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/PreloadData.h"

namespace persistent_manager_loading_tests
{
using persistent_manager_test_support::PersistentManagerTest;

// Adds to the shared fixture a pair of files that refer to each other and a callback that records
// which objects a load reports.
class PersistentManagerLoadingTest : public PersistentManagerTest
{
protected:
    // File "shared" holds a game object (local 1) whose component (local 2) lives
    // in file "scene"; each refers to the other through its external table.
    void WriteCrossFilePair()
    {
        GameObject& go = MakeGameObject("Shared");
        Orrery::Component& component = MakeComponent(go);
        // Both paths are settled before either file is written, because the first file names the
        // second one while that does not exist yet.
        m_SharedPath = FilePath("shared");
        m_ScenePath = FilePath("scene");

        SerializedFileWriter shared;
        const int toScene = shared.AddExternal(m_ScenePath.c_str());
        // Ties the live component's instance ID to local ID 2 in the external file, so the game
        // object's reference to it is written as a cross-file reference.
        shared.MapExternalObject(component.GetInstanceID(), toScene, 2);
        shared.AddObject(1, go);
        WriteFile(shared, "shared");

        SerializedFileWriter scene;
        const int toShared = scene.AddExternal(m_SharedPath.c_str());
        // The same in the other direction: the component's reference to its game object becomes
        // local ID 1 in "shared".
        scene.MapExternalObject(go.GetInstanceID(), toShared, 1);
        scene.AddObject(2, component);
        WriteFile(scene, "scene");
    }

    // userData must point to a std::vector<int>. Keeping the IDs, and not just a count, lets a
    // test tell which object was reported.
    static void CountCallback(Object& object, void* userData)
    {
        static_cast<std::vector<int>*>(userData)->push_back(object.GetInstanceID());
    }

    // Both paths stay empty until WriteCrossFilePair has run.
    core::string m_SharedPath;
    core::string m_ScenePath;
};

TEST_F(PersistentManagerLoadingTest, DereferencingAReferenceLoadsAndIntegratesWhatItNeeds)
{
    // The file holds the game object as local ID 1 and its component as local ID 2. Asking for
    // their instance IDs does not load them.
    const core::string path = WriteGameObjectFile("level0", "Door");
    const int goID = manager().GetInstanceIDFromPathAndFileID(path, 1);
    const int componentID = manager().GetInstanceIDFromPathAndFileID(path, 2);

    // The conversion from PPtr to a raw pointer is what triggers the load.
    Orrery::Component* component = PPtr<Orrery::Component>(componentID);
    ASSERT_NE(nullptr, component);
    // The game object was preallocated by the component's read and integrated with it.
    GameObject* go = static_cast<GameObject*>(Object::IDToPointer(goID));
    ASSERT_NE(nullptr, go);
    EXPECT_EQ(component, Object::IDToPointer(componentID));
    EXPECT_EQ(go, component->GetGameObjectPtr());
    EXPECT_EQ(component, go->GetComponentPtrAtIndex(0));
    EXPECT_STREQ("Door", go->GetName());
    EXPECT_TRUE(go->IsPersistent());
    EXPECT_TRUE(component->IsPersistent());
    // Nothing may be left waiting after a synchronous read, and a further dereference must give
    // the same object, not a second copy.
    EXPECT_EQ(0u, manager().GetActivationQueueSize());
    EXPECT_EQ(go, static_cast<Object*>(PPtr<Object>(goID)));
}

TEST_F(PersistentManagerLoadingTest, MissingObjectsAndFilesGiveNullSilently)
{
    const core::string path = WriteGameObjectFile("level0");
    // Three ways to miss: a local ID that the file does not hold, a file that does not exist, and
    // an instance ID that was not obtained from any file. None of them may log or leave an entry
    // in the queue.
    EXPECT_EQ(nullptr, static_cast<Object*>(PPtr<Object>(manager().GetInstanceIDFromPathAndFileID(path, 7))));
    EXPECT_EQ(nullptr,
              static_cast<Object*>(PPtr<Object>(manager().GetInstanceIDFromPathAndFileID(FilePath("absent"), 1))));
    EXPECT_EQ(nullptr, manager().ReadObject(4000, kAwakeFromLoadModeIgnored));
    EXPECT_EQ(0u, m_Log.Count());
    EXPECT_EQ(0u, manager().GetActivationQueueSize());
}

TEST_F(PersistentManagerLoadingTest, ThreadedLoadWaitsInTheActivationQueueUntilIntegrated)
{
    WriteCrossFilePair();
    const int componentID = manager().GetInstanceIDFromPathAndFileID(m_ScenePath, 2);
    const int sharedID = manager().GetInstanceIDFromPathAndFileID(m_SharedPath, 1);
    // An object already in memory is skipped but still counts for progress.
    GameObject& inMemory = MakeGameObject("Run-time");
    // The component has to be read from "scene"; the run-time object is there to be skipped.
    const int ids[] = {componentID, inMemory.GetInstanceID()};

    // Starts at -1 so that a load that does not report progress at all is noticed.
    float output = -1.0f;
    std::vector<int> called;
    // Two items are announced, and the output reaches 0.5 once both have been counted, the skipped
    // one included.
    LoadProgress progress(&output, 0.5f, 2.0f);
    progress.AddCallback(&CountCallback, &called);
    std::thread loader([&] { manager().LoadObjectsThreaded(ids, 2, progress, true); });
    loader.join();

    EXPECT_FLOAT_EQ(0.5f, output);
    // The callback ran for the listed component alone: neither the object already in memory nor
    // the game object pulled in by reference was reported.
    ASSERT_EQ(1u, called.size());
    EXPECT_EQ(componentID, called[0]);
    // The cross-file reference was preallocated and read by the remainder pass.
    EXPECT_EQ(2u, manager().GetActivationQueueSize());
    // Queued objects are hidden from the normal lookup until integration, so the test reaches the
    // game object through the manager instead.
    EXPECT_EQ(nullptr, Object::IDToPointer(componentID));
    EXPECT_EQ(nullptr, Object::IDToPointer(sharedID));
    Object* partial = manager().GetPartiallyLoadedObject(sharedID);
    ASSERT_NE(nullptr, partial);
    EXPECT_EQ(partial, manager().GetFromActivationQueue(sharedID));

    manager().IntegrateAllThreadedObjects();
    EXPECT_EQ(0u, manager().GetActivationQueueSize());
    Orrery::Component* component = static_cast<Orrery::Component*>(Object::IDToPointer(componentID));
    ASSERT_NE(nullptr, component);
    // Integration publishes the very object that was waiting, so the pointer taken earlier stays
    // valid and both references lead to it.
    EXPECT_EQ(partial, component->GetGameObjectPtr());
    EXPECT_EQ(component, static_cast<GameObject*>(partial)->GetComponentPtrAtIndex(0));

    // Loading it again finds it in memory: nothing is read and no callback runs.
    called.clear();
    LoadProgress again(&output, 1.0f, 1.0f);
    again.AddCallback(&CountCallback, &called);
    // A count of 1 passes just the component. It still counts as a finished item, which takes the
    // output to 1.0.
    manager().LoadObjectsThreaded(ids, 1, again, false);
    EXPECT_TRUE(called.empty());
    EXPECT_EQ(0u, manager().GetActivationQueueSize());
    EXPECT_FLOAT_EQ(1.0f, output);
}

TEST_F(PersistentManagerLoadingTest, SynchronousReadIntegratesWhatAnEarlierBackgroundLoadLeft)
{
    const core::string first = WriteGameObjectFile("first");
    const core::string second = WriteGameObjectFile("second");
    // Only the game object is requested; its component follows because the game object refers to
    // it, hence two entries in the queue.
    const int backgroundID = manager().GetInstanceIDFromPathAndFileID(first, 1);
    std::thread loader(
        [&]
        {
            LoadProgress progress;
            manager().LoadObjectsThreaded(&backgroundID, 1, progress, true);
        });
    loader.join();
    ASSERT_EQ(2u, manager().GetActivationQueueSize());

    // This reads from the second file, yet it must also empty the queue of the first file's two
    // objects.
    ASSERT_NE(nullptr, static_cast<Object*>(PPtr<Object>(manager().GetInstanceIDFromPathAndFileID(second, 1))));
    EXPECT_EQ(0u, manager().GetActivationQueueSize());
    EXPECT_NE(nullptr, Object::IDToPointer(backgroundID));
    EXPECT_NE(nullptr, Object::IDToPointer(manager().GetInstanceIDFromPathAndFileID(first, 2)));
}

// A finished object is integrated alone, without the rest of the queue.
TEST_F(PersistentManagerLoadingTest, ReadObjectIntegratesAFinishedObjectAtOnce)
{
    const core::string path = WriteGameObjectFile("level0");
    const int goID = manager().GetInstanceIDFromPathAndFileID(path, 1);
    std::thread loader(
        [&]
        {
            LoadProgress progress;
            manager().LoadObjectsThreaded(&goID, 1, progress, true);
        });
    loader.join();
    ASSERT_EQ(2u, manager().GetActivationQueueSize());
    // The object has already been read, so this call has only to integrate it. The component it
    // refers to stays behind as the one remaining entry.
    Object* go = manager().ReadObject(goID, kAwakeFromLoadModeIgnored);
    ASSERT_NE(nullptr, go);
    EXPECT_EQ(go, Object::IDToPointer(goID));
    EXPECT_EQ(1u, manager().GetActivationQueueSize());
}

TEST_F(PersistentManagerLoadingTest, WholeFileWithPreallocationComputesItsIds)
{
    SerializedFileWriter writer;
    GameObject& go = MakeGameObject("Scene");
    Orrery::Component& component = MakeComponent(go);
    // The local IDs are neither consecutive nor in ascending order, so the computed instance IDs
    // cannot match by being mere positions in the file.
    writer.AddObject(10, go);
    writer.AddObject(3, component);
    const core::string path = WriteFile(writer, "level0");
    // Pins the starting point so that the computed IDs can be worked out by hand.
    manager().GetRemapper().SetHighestInstanceID(100);

    // The caller lists the local IDs and gets the instance IDs back at the same positions. The -1
    // entries show whether they were filled in.
    int64_t localIDs[] = {3, 10};
    int instanceIDs[] = {-1, -1};
    LoadProgress progress;
    // False means success here; a file that does not exist gives true.
    EXPECT_FALSE(manager().LoadFileCompletelyThreaded(path, localIDs, instanceIDs, 2, true, progress));
    // Each ID is a base of 102 plus twice the local ID: local 3 becomes 108 and local 10 becomes
    // 122.
    EXPECT_EQ(102 + 2 * 3, instanceIDs[0]);
    EXPECT_EQ(102 + 2 * 10, instanceIDs[1]);
    // The highest ID moves up to the largest one handed out, and the range is closed again once
    // the load has returned.
    EXPECT_EQ(122, manager().GetRemapper().GetHighestInstanceID());
    EXPECT_FALSE(manager().GetRemapper().IsPreallocatedRangeActive());

    // 122 is the game object's computed ID from above; 108, looked up after integration, is the
    // component's.
    Object* loadedGO = manager().GetFromActivationQueue(122);
    ASSERT_NE(nullptr, loadedGO);
    EXPECT_FALSE(loadedGO->IsPersistent()); // scene objects are not persistent
    EXPECT_EQ(2u, manager().GetActivationQueueSize());
    manager().IntegrateAllThreadedObjects();
    Orrery::Component* loadedComponent = static_cast<Orrery::Component*>(Object::IDToPointer(108));
    ASSERT_NE(nullptr, loadedComponent);
    EXPECT_EQ(loadedGO, loadedComponent->GetGameObjectPtr());
}

TEST_F(PersistentManagerLoadingTest, PreallocationBeyondThe32BitIdsFallsBackToTheMaps)
{
    SerializedFileWriter writer;
    // Twice 2^40 does not fit in a 32-bit instance ID, so the rule of base plus twice the local ID
    // cannot be applied.
    const int64_t huge = int64_t(1) << 40;
    writer.AddObject(huge, MakeGameObject("Far"));
    const core::string path = WriteFile(writer, "level0");

    int64_t localIDs[] = {huge};
    int instanceIDs[] = {0};
    LoadProgress progress;
    EXPECT_FALSE(manager().LoadFileCompletelyThreaded(path, localIDs, instanceIDs, 1, true, progress));
    // The ID must be the one the ordinary path lookup gives, and the load still succeeds, with one
    // message logged about the fallback.
    EXPECT_EQ(manager().GetInstanceIDFromPathAndFileID(path, huge), instanceIDs[0]);
    EXPECT_GT(instanceIDs[0], 0);
    EXPECT_NE(nullptr, manager().GetFromActivationQueue(instanceIDs[0]));
    EXPECT_EQ(1u, m_Log.CountContaining("too large for computed instance ids"));
}

TEST_F(PersistentManagerLoadingTest, WholeFileLoads)
{
    const core::string path = WriteGameObjectFile("level0");
    LoadProgress progress;
    // Null lists with a count of -1 ask for the whole file without naming its objects. The missing
    // file gives true, the failure value, and leaves the queue empty.
    EXPECT_TRUE(manager().LoadFileCompletelyThreaded(FilePath("absent"), nullptr, nullptr, -1, false, progress));
    EXPECT_EQ(0u, manager().GetActivationQueueSize());

    float output = 0.0f;
    // The total starts at 0 and the load itself sets it to the two objects in the file, so the
    // output ends at 1.0.
    LoadProgress counted(&output, 1.0f, 0.0f);
    EXPECT_FALSE(manager().LoadFileCompletelyThreaded(path, nullptr, nullptr, -1, false, counted));
    EXPECT_FLOAT_EQ(2.0f, counted.totalItems);
    EXPECT_FLOAT_EQ(1.0f, output);
    EXPECT_EQ(2u, manager().GetActivationQueueSize());
    manager().IntegrateAllThreadedObjects();

    // The main-thread form integrates at once; objects in memory are not read again.
    const core::string other = WriteGameObjectFile("other");
    EXPECT_FALSE(manager().LoadFileCompletely(other));
    // This file's objects were integrated above, so the call succeeds with nothing to read.
    EXPECT_FALSE(manager().LoadFileCompletely(path));
    EXPECT_EQ(0u, manager().GetActivationQueueSize());
    Object* go = Object::IDToPointer(manager().GetInstanceIDFromPathAndFileID(other, 1));
    ASSERT_NE(nullptr, go);
    // Unlike the objects of the preallocated load in the earlier test, these are marked
    // persistent.
    EXPECT_TRUE(go->IsPersistent());
}

namespace recursion
{
// The log handler has no user data parameter, so what it needs and what it finds are kept in
// globals.
PersistentManager* g_Manager = nullptr;
int g_TargetID = 0;
// Set while the handler is calling ReadObject. The refusal is itself logged through this handler,
// and the flag keeps that message from starting another read.
bool g_Inside = false;
// Starts as a non-null value that is never dereferenced, so a null afterwards proves that
// ReadObject was called and refused.
Object* g_Result = reinterpret_cast<Object*>(1);
std::vector<std::string> g_Lines;

// Dereferences a reference from inside a read, as a script constructor might.
bool DereferenceDuringRead(LogType, const char* format, va_list args)
{
    char buffer[4096];
    vsnprintf(buffer, sizeof(buffer), format, args);
    g_Lines.push_back(buffer);
    // The message about the mismatched record is logged while the read is still running, which
    // makes it the moment to try a nested read.
    if (!g_Inside && std::strstr(buffer, "Mismatched") != nullptr)
    {
        g_Inside = true;
        g_Result = g_Manager->ReadObject(g_TargetID, kAwakeFromLoadModeIgnored);
        g_Inside = false;
    }
    return false;
}
} // namespace recursion

TEST_F(PersistentManagerLoadingTest, ReadingDuringAReadIsRefused)
{
    const core::string other = WriteGameObjectFile("other");
    // A component record 4 bytes longer than the class reads: the read reports it.
    SerializedFileWriter writer;
    // The record is written without a type tree to describe it, so its size is held against what
    // the class itself reads.
    writer.SetEnableTypeTrees(false);
    uint8_t record[16] = {};
    writer.AddRawObject(1, TypeOf<Orrery::Component>()->GetPersistentTypeID(), record, sizeof(record));
    const core::string path = WriteFile(writer, "level0");

    recursion::g_Manager = &manager();
    // Set up before the handler is installed, since the handler uses the manager and the target ID
    // as soon as a matching line is logged.
    recursion::g_TargetID = manager().GetInstanceIDFromPathAndFileID(other, 1);
    recursion::g_Lines.clear();
    SetLogEntryHandler(recursion::DereferenceDuringRead);
    Object* loaded = PPtr<Object>(manager().GetInstanceIDFromPathAndFileID(path, 1));
    LogCapture captureAgain; // the fixture's capture was replaced above

    // The outer load survives both the size mismatch and the refused inner read. Just one refusal
    // is logged, and the target stays unloaded.
    EXPECT_NE(nullptr, loaded);
    EXPECT_EQ(nullptr, recursion::g_Result);
    EXPECT_EQ(
        1, std::count_if(recursion::g_Lines.begin(), recursion::g_Lines.end(),
                         [](const std::string& line)
                         {
                             return line.find(
                                        "Recursive Serialization is not supported. You can't dereference a PPtr while "
                                        "loading.") != std::string::npos;
                         }));
    EXPECT_EQ(nullptr, Object::IDToPointer(recursion::g_TargetID));
}

TEST_F(PersistentManagerLoadingTest, ReloadFromDiskRereadsAndReportsWhatIsNotOnDisk)
{
    const core::string path = WriteGameObjectFile("level0", "Original");
    const int goID = manager().GetInstanceIDFromPathAndFileID(path, 1);
    GameObject* go = PPtr<GameObject>(goID);
    ASSERT_NE(nullptr, go);
    // Changes only the object in memory, so getting "Original" back proves that the file was read
    // again into the same object.
    go->SetName("Changed");
    EXPECT_TRUE(manager().ReloadFromDisk(go));
    EXPECT_STREQ("Original", go->GetName());

    // This object was created in memory and has no file behind it to reload from.
    GameObject& runtime = MakeGameObject("Run-time");
    EXPECT_FALSE(manager().ReloadFromDisk(&runtime));
    EXPECT_EQ(1u, m_Log.CountContaining("Trying to reload asset from disk that is not stored on disk"));

    // The file no longer holds it.
    SerializedFileWriter writer;
    // Writes a new file under the same path that holds local ID 5 only, while the loaded game
    // object still maps to local ID 1.
    writer.AddObject(5, MakeGameObject("Other"));
    WriteFile(writer, "level0");
    // Makes the manager let go of the stream it has for this path, so that the next reload works
    // on the rewritten file.
    manager().UnloadStream(path, true);
    EXPECT_FALSE(manager().ReloadFromDisk(go));
    EXPECT_EQ(1u, m_Log.CountContaining("Trying to reload asset but can't find object on disk"));
}

TEST_F(PersistentManagerLoadingTest, UnproducibleClassIsReportedWithItsID)
{
    SerializedFileWriter writer;
    writer.SetEnableTypeTrees(false);
    uint8_t record[4] = {};
    // The type ID is given as a number because there is no class to take it from.
    writer.AddRawObject(1, 114, record, sizeof(record)); // script behaviours have no class yet
    const core::string path = WriteFile(writer, "level0");
    const int id = manager().GetInstanceIDFromPathAndFileID(path, 1);
    EXPECT_EQ(nullptr, static_cast<Object*>(PPtr<Object>(id)));
    EXPECT_EQ(1u, m_Log.CountContaining("Could not produce class with ID 114.\nThis could be caused by a class being "
                                        "stripped from the build even though it is needed."));
    // The id stays known and a later access tries again.
    EXPECT_EQ(nullptr, static_cast<Object*>(PPtr<Object>(id)));
    // The count rises from 1 to 2 because a failure is not remembered: every access makes a new
    // attempt and logs again.
    EXPECT_EQ(2u, m_Log.CountContaining("Could not produce class with ID 114."));
}

TEST_F(PersistentManagerLoadingTest, ExtractingByIdsAndForTimeSlicing)
{
    const core::string path = WriteGameObjectFile("level0");
    LoadProgress progress;
    // The threaded function is called on the main thread here, which fills the queue without
    // integrating anything.
    ASSERT_FALSE(manager().LoadFileCompletelyThreaded(path, nullptr, nullptr, -1, false, progress));
    const int goID = manager().GetInstanceIDFromPathAndFileID(path, 1);
    const int componentID = manager().GetInstanceIDFromPathAndFileID(path, 2);

    // Bucket order: game objects before other components; nothing is removed.
    dynamic_array<int> timeSliced(kMemTempAlloc);
    manager().ExtractTimeSliceAwakeFromLoadQueue(timeSliced);
    ASSERT_EQ(2u, timeSliced.size());
    EXPECT_EQ(goID, timeSliced[0]);
    EXPECT_EQ(componentID, timeSliced[1]);
    EXPECT_EQ(2u, manager().GetActivationQueueSize());

    AwakeFromLoadQueue queue(kMemTempAlloc);
    // 4000 is not in the queue and is passed over without failing the call.
    const int ids[] = {componentID, 4000};
    manager().ExtractAwakeFromLoadQueue(ids, 2, queue);
    // Unlike the time-slicing form, this one takes the component out of the manager's queue and
    // leaves the game object there.
    EXPECT_EQ(1u, manager().GetActivationQueueSize());
    ASSERT_EQ(1u, queue.GetItemArray(AwakeFromLoadQueue::kComponentQueue).size());
    EXPECT_EQ(componentID, queue.GetItemArray(AwakeFromLoadQueue::kComponentQueue)[0].instanceID);
    // Registering comes first so that the objects can be found by instance ID by the time they are
    // awakened.
    queue.RegisterObjectInstanceIDs();
    queue.PersistentManagerAwakeFromLoad();
    EXPECT_NE(nullptr, Object::IDToPointer(componentID));
}

// The global managers' seam: what the preload table lists, then the whole file.
TEST_F(PersistentManagerLoadingTest, PreloadedObjectsAndTheirFileLoadTogether)
{
    GameObject& sharedGO = MakeGameObject("Listed");
    SerializedFileWriter shared;
    shared.AddObject(1, sharedGO);
    const core::string sharedPath = WriteFile(shared, "shared");

    PreloadData& preload = MakeObject<PreloadData>();
    // The table lists an object that lives in the other file, so loading what it lists has to
    // reach across files.
    preload.m_Assets.push_back(PPtr<Object>(&sharedGO));
    SerializedFileWriter assets;
    // AddExternal gives the index of "shared" within this file, and the listed object is mapped to
    // local ID 1 there.
    assets.MapExternalObject(sharedGO.GetInstanceID(), assets.AddExternal(sharedPath.c_str()), 1);
    assets.AddObject(1, preload);
    assets.AddObject(2, MakeGameObject("Asset"));
    const core::string assetsPath = WriteFile(assets, "assets");

    // Only the table is dereferenced here; the call below has to bring in the object it lists and
    // the rest of the file.
    Object* table = PPtr<Object>(manager().GetInstanceIDFromPathAndFileID(assetsPath, 1));
    ASSERT_NE(nullptr, table);
    // True means success for this function, the opposite of the whole-file loads above.
    EXPECT_TRUE(manager().LoadPreloadedObjectsAndFile(*table, assetsPath));
    EXPECT_NE(nullptr, Object::IDToPointer(manager().GetInstanceIDFromPathAndFileID(sharedPath, 1)));
    EXPECT_NE(nullptr, Object::IDToPointer(manager().GetInstanceIDFromPathAndFileID(assetsPath, 2)));
    EXPECT_EQ(0u, manager().GetActivationQueueSize());

    // A game object in place of the table is refused with a message.
    EXPECT_FALSE(manager().LoadPreloadedObjectsAndFile(sharedGO, assetsPath));
    EXPECT_EQ(1u, m_Log.CountContaining("is not a PreloadData"));
}

namespace concurrent
{
// Tells the main thread that the loading thread has reached the callback.
std::atomic<bool> g_LoaderInside{false};

// Holds the load open for a moment so that the main thread's read arrives mid-load.
void PauseInsideLoad(Object&, void*)
{
    // release: the main thread's acquire load sees the loader inside its load.
    g_LoaderInside.store(true, std::memory_order_release);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}
} // namespace concurrent

// The main thread's synchronous read waits for the loading thread's load and
// neither deadlocks: the loader takes manager then integration mutex, the reader
// integration (briefly) and then the manager mutex.
TEST_F(PersistentManagerLoadingTest, SynchronousReadWaitsForARunningLoad)
{
    const core::string background = WriteGameObjectFile("background");
    const core::string foreground = WriteGameObjectFile("foreground");
    // Both IDs are looked up before the loader starts, so the main thread's only work during the
    // load is the read under test.
    const int backgroundID = manager().GetInstanceIDFromPathAndFileID(background, 2);
    const int foregroundID = manager().GetInstanceIDFromPathAndFileID(foreground, 2);
    // relaxed: no other thread runs yet; the thread start orders it before the loader.
    concurrent::g_LoaderInside.store(false, std::memory_order_relaxed);

    std::thread loader(
        [&]
        {
            LoadProgress progress;
            // The callback runs on the loading thread in the middle of LoadObjectsThreaded, so its
            // sleep stretches the time in which the two threads overlap.
            progress.AddCallback(&concurrent::PauseInsideLoad, nullptr);
            manager().LoadObjectsThreaded(&backgroundID, 1, progress, true);
        });
    // acquire: pairs with the loader's release store.
    while (!concurrent::g_LoaderInside.load(std::memory_order_acquire))
        std::this_thread::yield();
    // Starts while the loader is still in its callback or has only just left it, and must return a
    // fully integrated object either way.
    Object* read = PPtr<Object>(foregroundID);
    loader.join();

    ASSERT_NE(nullptr, read);
    EXPECT_EQ(read, Object::IDToPointer(foregroundID));
    // Whatever the background load had finished before the read was integrated by it.
    manager().IntegrateAllThreadedObjects();
    EXPECT_NE(nullptr, Object::IDToPointer(backgroundID));
    // The game object was not requested; it came in through the component's reference to it.
    EXPECT_NE(nullptr, Object::IDToPointer(manager().GetInstanceIDFromPathAndFileID(background, 1)));
}

namespace vanished
{
// Set by the test before the loading thread starts, and read by the callback on that thread.
PersistentManager* g_Manager = nullptr;
int g_VanishingID = 0;

// Runs on the loading thread between the listed reads and the remainder pass.
void DestroyPreallocatedFromFile(Object&, void*)
{
    // Removes the link between the ID and its file after the component's read has already
    // preallocated the game object.
    g_Manager->MakeObjectUnpersistent(g_VanishingID, PersistentManager::kDestroyFromFile);
}
} // namespace vanished

// A preallocated object whose file mapping is gone before its turn can never be
// read; the remainder pass must still end.
TEST_F(PersistentManagerLoadingTest, RemainderPassEndsWhenAPreallocatedObjectCannotBeRead)
{
    WriteCrossFilePair();
    // Only the component is requested. Its reference makes the load preallocate the game object in
    // "shared", which then waits for the remainder pass.
    const int componentID = manager().GetInstanceIDFromPathAndFileID(m_ScenePath, 2);
    vanished::g_Manager = &manager();
    // Looked up while the mapping still exists, since the callback is about to remove it.
    vanished::g_VanishingID = manager().GetInstanceIDFromPathAndFileID(m_SharedPath, 1);

    std::thread loader(
        [&]
        {
            LoadProgress progress;
            progress.AddCallback(&vanished::DestroyPreallocatedFromFile, nullptr);
            manager().LoadObjectsThreaded(&componentID, 1, progress, true);
        });
    loader.join();

    // The queue still counts both entries, the component that was read and the preallocated game
    // object that was not.
    EXPECT_EQ(2u, manager().GetActivationQueueSize());
    EXPECT_NE(nullptr, manager().GetPartiallyLoadedObject(componentID));
    EXPECT_EQ(nullptr, manager().GetPartiallyLoadedObject(vanished::g_VanishingID)); // never read
    // Integration must clear the unread entry too, or it would stay in the queue for good.
    manager().IntegrateAllThreadedObjects();
    EXPECT_EQ(0u, manager().GetActivationQueueSize());
}
} // namespace persistent_manager_loading_tests
