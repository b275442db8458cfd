/*
 * Exercises a persistent manager against small files on disk: paths become file indices, a path
 * and a file id become an instance id, and queries on that id open the file, convert its
 * references or load its objects. Most tests write a file through the fixture, ask for ids by path
 * and then query with them. Ids follow the order of first mention, so literal values such as 2 and
 * 4 rely on a manager that is new for each test. The methods ending in Internal are called here
 * between Lock and Unlock.
 */
#include "Runtime/Serialize/Tests/PersistentManagerTestsSupport.h"

#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Format.h"

namespace persistent_manager_tests
{
using persistent_manager_test_support::PersistentManagerTest;

TEST_F(PersistentManagerTest, PathsDifferingInCaseShareOneIndexAndKeepTheFirstName)
{
    // Held across the four calls below, so the indices and the stored name belong to one
    // consistent state.
    manager().Lock();
    const int first = manager().InsertPathNameInternal("Data/Level0", true);
    const int second = manager().InsertPathNameInternal("data/LEVEL0", true);
    // With false the call just looks the path up: an unknown one gives -1 and adds no stream,
    // which the count of 1 at the end confirms.
    const int unknown = manager().InsertPathNameInternal("data/level1", false);
    // Lookup ignores case, but the spelling of the first insertion is what the manager hands back.
    const core::string stored = manager().PathIDToPathNameInternal(first);
    manager().Unlock();
    EXPECT_EQ(0, first);
    EXPECT_EQ(first, second);
    EXPECT_EQ(-1, unknown);
    EXPECT_STREQ("Data/Level0", stored.c_str());
    EXPECT_EQ(1, manager().GetStreamCount());
}

TEST_F(PersistentManagerTest, InstanceIdsOfPathAndFileIDAreStableAndNeedNoFile)
{
    // Neither path exists on disk, yet each pair gets an id at once: 2 for the first, 4 for the
    // second, and 2 again for the first path in capitals.
    EXPECT_EQ(2, manager().GetInstanceIDFromPathAndFileID("missing", 5));
    EXPECT_EQ(4, manager().GetInstanceIDFromPathAndFileID("other", 5));
    EXPECT_EQ(2, manager().GetInstanceIDFromPathAndFileID("MISSING", 5));
    // Having an id says nothing about the object. Both queries on it fail quietly, and the log
    // stays empty.
    EXPECT_FALSE(manager().IsObjectAvailable(2));
    EXPECT_EQ(nullptr, manager().ReadObject(2, kAwakeFromLoadModeIgnored));
    EXPECT_EQ(0u, m_Log.Count());
}

TEST_F(PersistentManagerTest, PathRemapKeepsTheFirstTargetAndAnEmptyTargetRemovesIt)
{
    manager().SetPathRemap("Resources/Builtin", "/first");
    // The same key in another case, so this is a second mapping for an existing entry and "/first"
    // stays in force.
    manager().SetPathRemap("resources/builtin", "/second");
    EXPECT_STREQ("/first", manager().RemapToAbsolutePath("RESOURCES/BUILTIN").c_str());
    // After the removal the path resolves as an unmapped one does, through PathToAbsolutePath.
    manager().SetPathRemap("resources/builtin", "");
    EXPECT_STREQ(PathToAbsolutePath("resources/builtin").c_str(),
                 manager().RemapToAbsolutePath("resources/builtin").c_str());
}

TEST_F(PersistentManagerTest, QueriesOpenTheFileLazily)
{
    const core::string path = WriteGameObjectFile("level0");
    const int goID = manager().GetInstanceIDFromPathAndFileID(path, 1);
    const int componentID = manager().GetInstanceIDFromPathAndFileID(path, 2);
    // The file holds ids 1 and 2. Id 3 still gets an instance id, which the queries below must
    // report as having no object behind it.
    const int missingID = manager().GetInstanceIDFromPathAndFileID(path, 3);

    EXPECT_TRUE(manager().IsObjectAvailable(goID));
    EXPECT_FALSE(manager().IsObjectAvailable(missingID));
    EXPECT_EQ(TypeOf<GameObject>(), manager().GetSerializedType(goID));
    EXPECT_EQ(TypeOf<Orrery::Component>(), manager().GetSerializedType(componentID));
    EXPECT_EQ(nullptr, manager().GetSerializedType(missingID));
    // This manager handed out no id -12, so there is no file to look into and the type is null.
    EXPECT_EQ(nullptr, manager().GetSerializedType(-12));

    dynamic_array<int64_t> ids(kMemTempAlloc);
    dynamic_array<const Orrery::Type*> types(kMemTempAlloc);
    manager().GetAllFileIDsAndTypesFromPath(path, ids, types);
    ASSERT_EQ(2u, ids.size());
    EXPECT_EQ(1, ids[0]);
    EXPECT_EQ(2, ids[1]);
    EXPECT_EQ(TypeOf<Orrery::Component>(), types[1]);

    dynamic_array<int> query(kMemTempAlloc);
    query.push_back(componentID);
    // Instance id 0 stands for no object. It must still fill its slot in both outputs, so that
    // results stay parallel to the query.
    query.push_back(0);
    dynamic_array<SerializedObjectIdentifier> identifiers(kMemTempAlloc);
    // The array still holds the two types of the previous query, and a leftover types[1] would
    // hide the null expected for id 0.
    types.clear();
    manager().GetSerializedTypesAndIdentifiers(query, types, identifiers);
    ASSERT_EQ(2u, identifiers.size());
    // File index 0, because this path was the first one the manager heard of, and local id 2 for
    // the component.
    EXPECT_EQ(SerializedObjectIdentifier(0, 2), identifiers[0]);
    EXPECT_EQ(SerializedObjectIdentifier(), identifiers[1]);
    EXPECT_EQ(nullptr, types[1]);

    // Emptied first, so that the check below sees what the call for a missing file adds, which is
    // nothing.
    ids.clear();
    manager().GetAllFileIDs(FilePath("absent"), ids);
    EXPECT_TRUE(ids.empty());
}

// A file's references are converted through its external table; the file
// refers to itself with local index 0.
TEST_F(PersistentManagerTest, LocalReferencesConvertThroughTheExternalTable)
{
    SerializedFileWriter writer;
    // Spelled with capitals here and looked up in lower case below: external names take part in
    // the same case-blind path table.
    writer.AddExternal("Shared.Assets");
    writer.AddObject(1, MakeGameObject("A"));
    const core::string path = WriteFile(writer, "scene");

    manager().Lock();
    SerializedFile* file = manager().GetSerializedFileInternal(path);
    ASSERT_NE(nullptr, file);
    const int sceneIndex = manager().InsertPathNameInternal(path, false);
    // A lookup without insertion. It succeeds because opening the scene has already entered its
    // external names as paths.
    const int sharedIndex = manager().InsertPathNameInternal("shared.assets", false);
    EXPECT_NE(-1, sharedIndex);

    struct Case
    {
        LocalSerializedObjectIdentifier local;
        SerializedObjectIdentifier expected; // (-1, 0): id 0
    };
    // Local index 1 is the first entry of the external table, so an index i above 0 means entry i
    // - 1. With one external, 2 is already out of range.
    const Case cases[] = {
        {{0, 1}, {sceneIndex, 1}},
        {{1, 9}, {sharedIndex, 9}},
        {{1, 0}, {}}, // null reference
        {{2, 9}, {}}, // no such external
        {{-1, 9}, {}},
    };
    for (const Case& c : cases)
    {
        // Starts at -1, a value the conversion does not give here, so a 0 afterwards was really
        // written by the call.
        int id = -1;
        manager().LocalSerializedObjectIdentifierToInstanceIDInternal(sceneIndex, c.local, id);
        if (c.expected.serializedFileIndex == -1)
        {
            EXPECT_EQ(0, id) << c.local.localSerializedFileIndex;
            continue;
        }
        SerializedObjectIdentifier where;
        // Converts the id back and compares the pair, which keeps the cases independent of the
        // numbers the remapper happens to hand out.
        ASSERT_TRUE(manager().GetRemapper().InstanceIDToSerializedObjectIdentifier(id, where));
        EXPECT_EQ(c.expected, where);
    }
    // Relative to the active read name space, which is unset here.
    int id = -1;
    manager().LocalSerializedObjectIdentifierToInstanceIDInternal(LocalSerializedObjectIdentifier{0, 1}, id);
    EXPECT_EQ(0, id);

    // The write direction adds an external reference when the target file is new to it.
    manager().SetActiveWriteNameSpace(sceneIndex);
    // The table holds just "shared.assets" so far, so a reference to this path has to append an
    // entry and gets local index 2.
    const int elsewhere = manager().GetInstanceIDFromPathAndFileID("elsewhere", 4);
    LocalSerializedObjectIdentifier local;
    manager().InstanceIDToLocalSerializedObjectIdentifierInternal(elsewhere, local);
    EXPECT_EQ(2, local.localSerializedFileIndex);
    EXPECT_EQ(4, local.localIdentifierInFile);
    // The new entry shows up in the file object obtained earlier: the write conversion changes the
    // open file's own table.
    EXPECT_EQ(2u, file->GetExternalRefs().size());
    // An object of the file being written needs no external entry and comes out with local index
    // 0.
    manager().InstanceIDToLocalSerializedObjectIdentifierInternal(manager().GetInstanceIDFromPathAndFileID(path, 1),
                                                                  local);
    EXPECT_EQ(0, local.localSerializedFileIndex);
    // The previous call left 1 in the identifier, so the 0 shows that an unknown id resets the
    // output.
    manager().InstanceIDToLocalSerializedObjectIdentifierInternal(-12, local);
    EXPECT_EQ(0, local.localIdentifierInFile);
    // Puts the write name space back to unset before the lock is given up.
    manager().SetActiveWriteNameSpace(-1);
    manager().Unlock();
}

// References name files of the player's data: relative names, absolute paths in the
// referring file's folder and remapped built-in names; others read as missing, with an error.
TEST_F(PersistentManagerTest, ExternalReferencesOutsideThePlayersDataReadAsMissing)
{
    // Absolute paths are judged against the folder the scene file is written to, so the cases are
    // built from it.
    const core::string folder = DeleteLastPathNameComponent(FilePath("scene"));
    // The remap is what permits this name; its target lies outside the folder and is still
    // accepted.
    manager().SetPathRemap("library/builtin thing", "/opt/builtin");
    // The refused paths probe different ways out. "sub/../../outside" goes down one folder and up
    // two, so it ends beside the starting folder. "../escape" appended to the folder begins with
    // the folder's text but leaves it. The sibling case shares that text as a mere prefix, so a
    // comparison that ignored the separator would let it through.
    const struct
    {
        core::string path;
        bool allowed;
    } cases[] = {
        {"sharedassets0.assets", true},
        {"archive:/CAB-1/CAB-1", true},
        {"library/builtin thing", true},
        {AppendPathName(folder, "shared"), true},
        {AppendPathName(folder, "sub/shared"), true},
        {"/etc/passwd", false},
        {"~/secrets", false},
        {"../outside", false},
        {"sub/../../outside", false},
        {AppendPathName(folder, "../escape"), false},
        {folder + "-sibling/file", false},
    };
    SerializedFileWriter writer;
    for (const auto& c : cases)
        writer.AddExternal(c.path.c_str());
    writer.AddObject(1, MakeGameObject("A"));
    const core::string path = WriteFile(writer, "scene");

    manager().Lock();
    ASSERT_NE(nullptr, manager().GetSerializedFileInternal(path));
    const int sceneIndex = manager().InsertPathNameInternal(path, false);
    // Externals were added in the order of the cases and local index 0 is the scene itself, so
    // case k has local index k + 1, counting k from 0.
    int local = 1;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path.c_str());
        int id = -1;
        manager().LocalSerializedObjectIdentifierToInstanceIDInternal(sceneIndex, {local++, 5}, id);
        // The file id 5 is not a null reference, so an id of 0 can only come from the path being
        // refused.
        EXPECT_EQ(c.allowed, id != 0);
        const core::string line = Format("The serialized file '%s' refers to '%s', outside the player's data; the "
                                         "reference is ignored.",
                                         path.c_str(), c.path.c_str());
        // Exactly one line for a refused path and none for an allowed one; the full text with both
        // paths keeps the cases from matching each other's lines.
        EXPECT_EQ(c.allowed ? 0u : 1u, m_Log.CountContaining(line.c_str()));
    }
    manager().Unlock();
}

TEST_F(PersistentManagerTest, LoadErrorMessagesNameTheFailure)
{
    // A header declaring format version 18.
    const unsigned char tooNew[20] = {0, 0, 0, 0, 0, 0, 0, 40, 0, 0, 0, 18, 0, 0, 0, 20, 0, 0, 0, 0};
    // The 18 sits in bytes 8 to 11 with the highest byte first.
    WriteBytes("new", tooNew, sizeof(tooNew));
    const unsigned char garbage[24] = {0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3};
    // Seven bytes are given and the language sets the remaining seventeen to zero.
    WriteBytes("garbage", garbage, sizeof(garbage));
    const core::string good = WriteGameObjectFile("good");

    struct Case
    {
        core::string path;
        const char* message; // with %s for the path; null: empty
    };
    const Case cases[] = {
        {FilePath("new"), "Failed to load '%s' because its serialized file version is higher than what this version of "
                          "Orrery supports."},
        {FilePath("garbage"), "Unknown error occurred while loading '%s'."},
        {FilePath("never mentioned"), "Unknown error occurred while loading '%s'."},
        {FilePath("absent"), nullptr}, // a missing file is no error here
        {good, nullptr},
    };
    for (const Case& c : cases)
    {
        // This path must stay unknown to the manager until its message is asked for. Mentioning it
        // would turn it into the "absent" case, whose message is empty.
        if (c.path != FilePath("never mentioned"))
        {
            const int id = manager().GetInstanceIDFromPathAndFileID(c.path, 1);
            // Forces the open attempt that leaves the message behind; of the mentioned paths just
            // the good file yields an object.
            EXPECT_EQ(c.path == good, manager().IsObjectAvailable(id)) << c.path.c_str();
        }
        const core::string message = manager().GetLoadErrorMessageFromPath(c.path);
        if (c.message == nullptr)
            EXPECT_TRUE(message.empty()) << message.c_str();
        else
            EXPECT_STREQ(Format(c.message, c.path.c_str()).c_str(), message.c_str());
    }

    // A failed open is retried on the next access.
    SerializedFileWriter writer;
    // Replaces the rejected bytes with a valid file under the same name. No unload is needed, as
    // no stream was opened for it, and success also empties the message.
    writer.AddObject(1, MakeGameObject("Fixed"));
    WriteFile(writer, "new");
    EXPECT_TRUE(manager().IsObjectAvailable(manager().GetInstanceIDFromPathAndFileID(FilePath("new"), 1)));
    EXPECT_TRUE(manager().GetLoadErrorMessageFromPath(FilePath("new")).empty());
}

TEST_F(PersistentManagerTest, UnpersistingWithDestroyHidesTheObjectForTheRun)
{
    const core::string path = WriteGameObjectFile("level0");
    const int componentID = manager().GetInstanceIDFromPathAndFileID(path, 2);
    // Converting the PPtr to a pointer loads the object, so the test has a live instance to
    // unpersist.
    Object* component = PPtr<Object>(componentID);
    ASSERT_NE(nullptr, component);
    EXPECT_TRUE(component->IsPersistent());

    // Cuts the tie between object and file. The instance in memory lives on, merely no longer
    // persistent, while the file stops listing local id 2.
    manager().MakeObjectUnpersistent(componentID, PersistentManager::kDestroyFromFile);
    EXPECT_FALSE(component->IsPersistent());
    EXPECT_FALSE(manager().IsObjectAvailable(componentID));
    dynamic_array<int64_t> ids(kMemTempAlloc);
    manager().GetAllFileIDs(path, ids);
    ASSERT_EQ(1u, ids.size());
    EXPECT_EQ(1, ids[0]);

    // The old mapping is gone, so the same pair gets a new id. It finds nothing either: the hiding
    // sticks to the object in the file, not to the id.
    const int again = manager().GetInstanceIDFromPathAndFileID(path, 2);
    EXPECT_NE(componentID, again);
    EXPECT_FALSE(manager().IsObjectAvailable(again));

    // Mode 0 only forgets the mapping; a non-persistent object is left alone.
    const int goID = manager().GetInstanceIDFromPathAndFileID(path, 1);
    // The file still lists object 1, so asking for the pair again gives an id that reaches it.
    manager().MakeObjectUnpersistent(goID, PersistentManager::kDontDestroyFromFile);
    SerializedObjectIdentifier where;
    EXPECT_FALSE(manager().GetRemapper().InstanceIDToSerializedObjectIdentifier(goID, where));
    EXPECT_TRUE(manager().IsObjectAvailable(manager().GetInstanceIDFromPathAndFileID(path, 1)));
}

// A file rewritten on disk shows its new content only once its stream was unloaded.
TEST_F(PersistentManagerTest, UnloadedStreamReopensWithTheSameIds)
{
    const core::string path = WriteGameObjectFile("level0");
    const int goID = manager().GetInstanceIDFromPathAndFileID(path, 1);
    // Mentioned before any file holds it, so the id can be used on both sides of the rewrite.
    const int thirdID = manager().GetInstanceIDFromPathAndFileID(path, 3);
    // Opens the stream. Without this the rewrite below would be picked up by the first access and
    // nothing stale could be seen.
    ASSERT_TRUE(manager().IsObjectAvailable(goID));

    SerializedFileWriter writer;
    writer.AddObject(1, MakeGameObject("A"));
    writer.AddObject(3, MakeGameObject("B"));
    WriteFile(writer, "level0");
    EXPECT_FALSE(manager().IsObjectAvailable(thirdID)); // still the open stream

    // Drops the stream but keeps the path's index and the id mappings, so goID and thirdID stay
    // valid for the reopened file.
    manager().UnloadStream(path, true);
    manager().UnloadStream(FilePath("never mentioned"), true);
    EXPECT_EQ(goID, manager().GetInstanceIDFromPathAndFileID(path, 1));
    EXPECT_TRUE(manager().IsObjectAvailable(thirdID));
    // A stream opened from a file on disk does not count as a memory or cached one.
    EXPECT_FALSE(manager().HasMemoryOrCachedSerializedFile(path));
}

TEST_F(PersistentManagerTest, UnloadNonDirtyStreamsKeepsStreamsWithDestroyedObjects)
{
    const core::string clean = WriteGameObjectFile("clean");
    const core::string dirty = WriteGameObjectFile("dirty");
    // A path that is mentioned but has no open stream; it must not appear in either number of the
    // message below.
    manager().GetInstanceIDFromPathAndFileID(FilePath("absent"), 1);
    ASSERT_TRUE(manager().IsObjectAvailable(manager().GetInstanceIDFromPathAndFileID(clean, 1)));
    const int dirtyID = manager().GetInstanceIDFromPathAndFileID(dirty, 1);
    // Destroying an object is what makes this stream dirty: the change exists in memory and would
    // be lost if the stream were closed.
    manager().MakeObjectUnpersistent(dirtyID, PersistentManager::kDestroyFromFile);

    m_Log.Clear();
    manager().UnloadNonDirtyStreams();
    // One unloaded is the clean file, one still loaded is the dirty one.
    EXPECT_EQ(1u, m_Log.CountContaining("Unloading 1 Unused Serialized files (Serialized files now loaded: 1)\n"));

    // The dirty stream still hides its destroyed object; the clean one reopens.
    dynamic_array<int64_t> ids(kMemTempAlloc);
    // A reopened file would list two ids again, so the single id shows that the dirty stream was
    // kept.
    manager().GetAllFileIDs(dirty, ids);
    EXPECT_EQ(1u, ids.size());
    EXPECT_TRUE(manager().IsObjectAvailable(manager().GetInstanceIDFromPathAndFileID(clean, 2)));
}

TEST_F(PersistentManagerTest, GlobalManagerInstallsBehindBothSeams)
{
    // The fixture's manager is not the global one.
    IObjectPersistence* fixture = GetObjectPersistence();
    // Both current values are saved before the global manager replaces them, since cleanup leaves
    // no object persistence installed.
    IGlobalManagerFiles* previousFiles = GetGlobalManagerFiles();
    if (GetPersistentManager() != nullptr)
        GTEST_SKIP() << "another test's global persistent manager is alive";
    InitPathNamePersistentManager();
    PersistentManager* global = GetPersistentManager();
    ASSERT_NE(nullptr, global);
    // The manager is reached through two interfaces. The casts give the address of each base part,
    // which is what the getters hand out.
    EXPECT_EQ(static_cast<IObjectPersistence*>(global), GetObjectPersistence());
    EXPECT_EQ(static_cast<IGlobalManagerFiles*>(global), GetGlobalManagerFiles());
    CleanupPersistentManager();
    EXPECT_EQ(nullptr, GetPersistentManager());
    EXPECT_EQ(nullptr, GetObjectPersistence());
    // TearDown unloads objects and expects the fixture's manager to be installed, so it goes back
    // before the test ends.
    SetObjectPersistence(fixture);
    SetGlobalManagerFiles(previousFiles);
}
} // namespace persistent_manager_tests
