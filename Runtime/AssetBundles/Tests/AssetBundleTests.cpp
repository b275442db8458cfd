#include "Runtime/AssetBundles/AssetBundle.h"
#include "Runtime/AssetBundles/AssetBundleManager.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/GenerateTypeTreeTransfer.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/SafeBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace asset_bundle_tests
{

// The stored form of a version-3 bundle, written field by field in file order.
struct StoredBundle
{
    // The defaults describe a usable bundle, so a test sets just the fields it is about. The
    // stored types must match those the bundle reads.
    DECLARE_SERIALIZE(AssetBundle)
    core::string m_Name{"bundle"};
    dynamic_array<PPtr<Object>> m_PreloadTable{kMemTempAlloc};
    std::multimap<core::string, AssetBundle::AssetInfo> m_Container;
    AssetBundle::AssetInfo m_MainAsset;
    // Differs from the value 1 of a newly constructed bundle, so a test that sees 7 knows it came
    // from the record.
    uint32_t m_RuntimeCompatibility = 7;
    core::string m_AssetBundleName{"environment"};
    dynamic_array<core::string> m_Dependencies{kMemTempAlloc};
    bool m_IsStreamedSceneAssetBundle = false;
    int32_t m_ExplicitDataLayout = 0;
    int32_t m_PathFlags = 3;
    std::map<core::string, core::string> m_SceneHashes;

    // The index and size select a slice of the preload table; the defaults give an empty slice.
    // The container is a multimap, so adding a path twice keeps both assets in the order they were
    // added.
    void Add(const char* path, int assetID, int preloadIndex = 0, int preloadSize = 0)
    {
        AssetBundle::AssetInfo info;
        info.preloadIndex = preloadIndex;
        info.preloadSize = preloadSize;
        info.asset.SetInstanceID(assetID);
        m_Container.insert(std::make_pair(core::string(path), info));
    }
    void AddPreload(int id) { m_PreloadTable.push_back(PPtr<Object>(id)); }
};
template <class TransferFunction> void StoredBundle::Transfer(TransferFunction& transfer)
{
    // The plain binary form carries no field names, so the order of these calls is the format.
    // Moving or omitting one would make the bundle read the wrong bytes for every field after it.
    transfer.SetVersion(3);
    transfer.Transfer(m_Name, "m_Name", kTransferReferenceOrStringArray);
    TRANSFER(m_PreloadTable);
    TRANSFER(m_Container);
    TRANSFER(m_MainAsset);
    TRANSFER(m_RuntimeCompatibility);
    TRANSFER(m_AssetBundleName);
    TRANSFER(m_Dependencies);
    TRANSFER(m_IsStreamedSceneAssetBundle);
    // The bool takes a single byte. Padding follows it so that the next integer starts on an
    // aligned offset, where the bundle expects it.
    transfer.Align();
    TRANSFER(m_ExplicitDataLayout);
    TRANSFER(m_PathFlags);
    TRANSFER(m_SceneHashes);
}

// Version 1: the container and the main asset as plain references.
struct StoredBundleV1
{
    // This layout has no preload table, dependencies, flags or scene hashes. A bundle read from it
    // has to manage without those values.
    DECLARE_SERIALIZE(AssetBundle)
    core::string m_Name{"old"};
    std::multimap<core::string, PPtr<Object>> m_Container;
    PPtr<Object> m_MainAsset;
};
template <class TransferFunction> void StoredBundleV1::Transfer(TransferFunction& transfer)
{
    // The version goes into the generated type tree, which is how the reader learns that the
    // container holds plain references and needs converting.
    transfer.SetVersion(1);
    transfer.Transfer(m_Name, "m_Name", kTransferReferenceOrStringArray);
    TRANSFER(m_Container);
    TRANSFER(m_MainAsset);
}

// Reads the record into a new bundle; the caller destroys it.
AssetBundle* ReadBundle(std::vector<uint8_t> bytes, size_t* outEnd = nullptr)
{
    // The new bundle belongs to the caller; in these tests it goes to Keep, which leaves its
    // destruction to TearDown.
    AssetBundle* bundle = Object::Produce<AssetBundle>();
    const size_t end = transfer_test_support::ReadObject(*bundle, std::move(bytes));
    // The end position is how far the reader got. Comparing it with the size of the record shows
    // whether all bytes were consumed.
    if (outEnd != nullptr)
        *outEnd = end;
    return bundle;
}

AssetBundle* MakeBundle(StoredBundle& stored)
{
    return ReadBundle(transfer_test_support::WriteValue(stored));
}

// The range is half open, as with equal_range: equal iterators mean no match and give an empty
// vector. Assets under the same key come out in insertion order, so tests can compare exact lists.
std::vector<int> IDsOf(AssetBundle::range found)
{
    std::vector<int> ids;
    for (AssetBundle::AssetMap::const_iterator it = found.first; it != found.second; ++it)
        ids.push_back(it->second.asset.GetInstanceID());
    return ids;
}

std::vector<int> ToVector(const dynamic_array<int>& ids)
{
    return std::vector<int>(ids.begin(), ids.end());
}

class AssetBundleTest : public testing::Test
{
protected:
    void TearDown() override
    {
        // This runs after the test body, when its local managers are already gone, so no manager
        // is left pointing at a destroyed bundle.
        for (AssetBundle* bundle : m_Bundles)
            DestroySingleObject(bundle);
    }
    AssetBundle* Keep(AssetBundle* bundle)
    {
        // Returns its argument so that creation and registration fit in one expression.
        m_Bundles.push_back(bundle);
        return bundle;
    }

    std::vector<AssetBundle*> m_Bundles;
    // Collects log messages during a test, so an expected error can be counted.
    LogCapture m_Log;
};

TEST_F(AssetBundleTest, ConstructedBundleDefaults)
{
    AssetBundle* bundle = Keep(Object::Produce<AssetBundle>());
    // These values hold before anything is read. A version 1 record later turns the compatibility
    // value into 0, so the two cases can be told apart.
    EXPECT_EQ(1u, bundle->GetRuntimeCompatibility());
    EXPECT_EQ(3, bundle->GetPathFlags());
    EXPECT_EQ(Object::kHideAndDontSave, bundle->GetHideFlags());
    EXPECT_TRUE(bundle->ShouldIgnoreInGarbageDependencyTracking());
    EXPECT_STREQ("archive:/", AssetBundle::kAssetBundleRootPath);
}

TEST_F(AssetBundleTest, TableOfContentsReadFromWrittenRecord)
{
    StoredBundle stored;
    // The two entries form the slice 0 to 1 that the grass asset refers to with index 0 and size
    // 2.
    stored.AddPreload(501);
    stored.AddPreload(502);
    stored.Add("assets/textures/grass.png", 101, 0, 2);
    stored.m_MainAsset.asset.SetInstanceID(101);
    stored.m_MainAsset.preloadSize = 2;
    stored.m_Dependencies.push_back(core::string("shared"));
    stored.m_IsStreamedSceneAssetBundle = true;
    stored.m_SceneHashes[core::string("assets/lake.orrery")] = core::string("CAB-lake");
    std::vector<uint8_t> bytes = transfer_test_support::WriteValue(stored);

    size_t end = 0;
    AssetBundle* bundle = Keep(ReadBundle(bytes, &end));
    // Equal sizes show that the bundle read each field at the width it was written and skipped the
    // same padding. A missing Align would already shift the end.
    EXPECT_EQ(bytes.size(), end);
    EXPECT_STREQ("bundle", bundle->GetName());
    EXPECT_STREQ("environment", bundle->GetAssetBundleName().c_str());
    EXPECT_EQ(7u, bundle->GetRuntimeCompatibility());
    ASSERT_EQ(1u, bundle->GetDependencies().size());
    EXPECT_STREQ("shared", bundle->GetDependencies()[0].c_str());
    EXPECT_TRUE(bundle->IsStreamedSceneAssetBundle());
    // The stored value 0 reads as false, so this bundle uses the normalised lookup and the
    // dependency search.
    EXPECT_FALSE(bundle->HasExplicitDataLayout());
    EXPECT_EQ(101, bundle->GetMainAsset().asset.GetInstanceID());
    EXPECT_EQ(2, bundle->GetMainAsset().preloadSize);
    ASSERT_EQ(2u, bundle->GetPreloadTable().size());
    core::string sceneFile;
    EXPECT_TRUE(bundle->GetSceneHash(core::string("assets/lake.orrery"), sceneFile));
    EXPECT_EQ(core::string("CAB-lake"), sceneFile);
    // An unknown scene reports false; GetAssetBundleScenePaths relies on this to switch to the
    // "BuildPlayer-" name.
    EXPECT_FALSE(bundle->GetSceneHash(core::string("assets/sea.orrery"), sceneFile));

    // Written again through the bundle's own Transfer, the record is unchanged.
    BlockMemoryCacheWriter sink(kMemTempAlloc);
    StreamedBinaryWrite write;
    write.Init(kNoTransferInstructionFlags, kBuildNoTarget).InitWrite(sink);
    bundle->VirtualRedirectTransfer(write);
    // The writer buffers its output. The length of the sink is complete only after
    // CompleteWriting, so the comparison has to come after it.
    write.GetCachedWriter().CompleteWriting();
    EXPECT_EQ(bytes.size(), size_t(sink.GetFileLength()));
}

TEST_F(AssetBundleTest, TypeTreeListsFieldsInFileOrder)
{
    AssetBundle* bundle = Keep(Object::Produce<AssetBundle>());
    TypeTree tree(kMemTypeTree);
    // The generator records the fields that Transfer visits, so a default bundle is enough and its
    // values do not matter.
    GenerateTypeTreeTransfer generate(tree, kNoTransferInstructionFlags, bundle, sizeof(AssetBundle));
    bundle->VirtualRedirectTransfer(generate);

    EXPECT_STREQ("AssetBundle", tree.Root().Type().c_str());
    EXPECT_EQ(3, tree.Root().GetNode()->m_Version);
    // The list pins both order and type names. A reader that matches fields by name depends on
    // them, so a change here means a change of the stored format. Padding adds no entry of its
    // own.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"m_Name", "string"},
        {"m_PreloadTable", "vector"},
        {"m_Container", "map"},
        {"m_MainAsset", "AssetInfo"},
        {"m_RuntimeCompatibility", "unsigned int"},
        {"m_AssetBundleName", "string"},
        {"m_Dependencies", "vector"},
        {"m_IsStreamedSceneAssetBundle", "bool"},
        {"m_ExplicitDataLayout", "int"},
        {"m_PathFlags", "int"},
        {"m_SceneHashes", "map"},
    };
    std::vector<std::pair<std::string, std::string>> fields;
    // Next moves to the following sibling, so the walk covers the direct fields and not the nodes
    // inside vectors and maps.
    for (TypeTreeIterator it = tree.Root().Children(); !it.IsNull(); it = it.Next())
        fields.emplace_back(it.Name().c_str(), it.Type().c_str());
    EXPECT_EQ(expected, fields);
}

struct PathCase
{
    // The text to look up, and below it the ids expected in container order. An empty list means
    // the query must find nothing.
    const char* query;
    std::vector<int> expected;
};

TEST_F(AssetBundleTest, PathLookupByPathNameAndCase)
{
    // The stored flags are 3, so both short forms are available. The keys are lower case, and
    // queries in other cases or with backslashes must be normalised to reach them.
    StoredBundle stored;
    stored.Add("assets/textures/grass.png", 101);
    stored.Add("assets/textures/grass.png", 102); // repeated keys are kept
    stored.Add("assets/models/rock.fbx", 103);
    AssetBundle* bundle = Keep(MakeBundle(stored));

    // Each query reaches the assets by full path, by name without extension or by name with
    // extension. "rock.png" fails because the extension is part of that last form and the stored
    // file is "rock.fbx". A partial path such as "textures/grass.png" is not treated as a short
    // form.
    const PathCase cases[] = {
        {"assets/textures/grass.png", {101, 102}},
        {"Assets\\Textures\\Grass.png", {101, 102}},
        {"grass", {101, 102}},
        {"grass.png", {101, 102}},
        {"GRASS.PNG", {101, 102}},
        {"textures/grass.png", {}}, // contains '/' but is no full key
        {"rock", {103}},
        {"rock.png", {}},
        {"", {}},
    };
    // The query is printed on failure, since all cases share one assertion.
    for (const PathCase& c : cases)
        EXPECT_EQ(c.expected, IDsOf(bundle->GetPathRange(core::string(c.query)))) << c.query;
}

TEST_F(AssetBundleTest, PathFlagsChooseShortForms)
{
    struct FlagCase
    {
        int flags;
        bool byName;
        bool byNameWithExtension;
    };
    // The flags are two bits: 1 admits the name without extension, 2 the name with extension.
    // Hence 3 admits both and 0 leaves just the full path, which must work for all four values.
    const FlagCase cases[] = {{0, false, false}, {1, true, false}, {2, false, true}, {3, true, true}};
    for (const FlagCase& c : cases)
    {
        // The flags are part of the record, so each case needs a bundle of its own.
        StoredBundle stored;
        stored.m_PathFlags = c.flags;
        stored.Add("assets/grass.png", 101);
        AssetBundle* bundle = Keep(MakeBundle(stored));
        EXPECT_EQ(c.byName, !IDsOf(bundle->GetPathRange(core::string("grass"))).empty()) << c.flags;
        EXPECT_EQ(c.byNameWithExtension, !IDsOf(bundle->GetPathRange(core::string("grass.png"))).empty()) << c.flags;
        EXPECT_EQ(1u, IDsOf(bundle->GetPathRange(core::string("assets/grass.png"))).size()) << c.flags;
    }
}

TEST_F(AssetBundleTest, ExplicitDataLayoutKeepsCaseAndPreloadList)
{
    StoredBundle stored;
    // With an explicit layout, keys are compared as written. "Assets/Grass.png" is found and its
    // lower-case spelling is not, the reverse of the normalised lookup.
    stored.m_ExplicitDataLayout = 1;
    stored.Add("Assets/Grass.png", 101);
    AssetBundle* bundle = Keep(MakeBundle(stored));
    EXPECT_TRUE(bundle->HasExplicitDataLayout());
    EXPECT_EQ(std::vector<int>{101}, IDsOf(bundle->GetPathRange(core::string("Assets/Grass.png"))));
    EXPECT_TRUE(IDsOf(bundle->GetPathRange(core::string("assets/grass.png"))).empty());

    AssetBundleManager manager(kMemTempAlloc);
    dynamic_array<int> ids(kMemTempAlloc);
    ids.push_back(101);
    // The ids are out of order on purpose, and 55 is in no container. A search would return them
    // ascending, as 55 and 101, so getting 101 and 55 back proves that the list was left alone.
    ids.push_back(55);
    manager.CollectPreloadDataDependencies(bundle, bundle->GetDependencies(), ids, false, false);
    EXPECT_EQ((std::vector<int>{101, 55}), ToVector(ids));
}

TEST_F(AssetBundleTest, PreloadDataRanges)
{
    StoredBundle stored;
    for (int id : {501, 502, 503})
        stored.AddPreload(id);
    // Slice 1 with size 2 of the table 501, 502, 503 gives 502 and 503. The next asset has an
    // empty slice. The last one would need entries 2 to 6, but the table ends at 2.
    stored.Add("assets/a.png", 101, 1, 2);
    stored.Add("assets/b.png", 102, 0, 0);
    stored.Add("assets/c.png", 103, 2, 5); // past the table: a hostile record
    AssetBundle* bundle = Keep(MakeBundle(stored));

    dynamic_array<int> ids(kMemTempAlloc);
    EXPECT_TRUE(bundle->GetPreloadData(101, ids));
    EXPECT_EQ((std::vector<int>{502, 503}), ToVector(ids));

    // Cleared so that the emptiness checked below comes from this lookup and not from the one
    // before.
    ids.clear();
    EXPECT_TRUE(bundle->GetPreloadData(102, ids));
    EXPECT_TRUE(ids.empty());

    // False means the asset is unknown to the bundle. True with no ids means it is known and
    // preloads nothing; the dependency search treats the two differently.
    EXPECT_FALSE(bundle->GetPreloadData(999, ids));

    // No message so far: neither an empty slice nor an unknown asset is an error. The single
    // message counted at the end therefore belongs to asset 103, whose slice is rejected whole
    // instead of being cut short.
    EXPECT_EQ(0u, m_Log.Count());
    EXPECT_TRUE(bundle->GetPreloadData(103, ids));
    EXPECT_TRUE(ids.empty());
    EXPECT_EQ(1u, m_Log.Count());
}

TEST_F(AssetBundleTest, VersionOneRecordGivesEmptyPreloadRanges)
{
    // Must precede the read: the old fields differ in type from the current ones, and
    // SafeBinaryRead uses registered converters for such differences.
    SafeBinaryRead::InitializeStdConverters();
    StoredBundleV1 stored;
    stored.m_Container.insert(std::make_pair(core::string("assets/a.png"), PPtr<Object>(101)));
    stored.m_Container.insert(std::make_pair(core::string("assets/b.png"), PPtr<Object>(102)));
    stored.m_MainAsset.SetInstanceID(101);

    // The tree is generated from the old struct, so it describes the bytes as they were written.
    // The reader compares it with what the current bundle asks for and matches fields by name.
    TypeTree tree(kMemTypeTree);
    GenerateTypeTreeTransfer generate(tree, kNoTransferInstructionFlags, &stored, sizeof(stored));
    generate.Transfer(stored, "Base");
    std::vector<uint8_t> bytes = transfer_test_support::WriteValue(stored);

    AssetBundle* bundle = Keep(Object::Produce<AssetBundle>());
    // The cacher takes an array of block pointers. Here one block holds the whole record, so the
    // address of this single pointer serves as the array; it and the bytes must stay alive until
    // the read is over.
    uint8_t* block = bytes.data();
    MemoryCacherReadBlocks cacher(&block, bytes.size(), bytes.size());
    SafeBinaryRead read;
    CachedReader& reader = read.Init(tree.Root(), 0, int64_t(bytes.size()), kNoTransferInstructionFlags);
    reader.InitRead(cacher, 0, bytes.size());
    bundle->VirtualRedirectTransfer(read);

    EXPECT_STREQ("old", bundle->GetName());
    ASSERT_EQ(2u, bundle->GetContainer().size());
    for (const auto& entry : bundle->GetContainer())
    {
        // A plain reference carries no slice, so both numbers must be 0 and not left over from
        // other memory.
        EXPECT_EQ(0, entry.second.preloadIndex);
        EXPECT_EQ(0, entry.second.preloadSize);
    }
    EXPECT_EQ(101, bundle->GetMainAsset().asset.GetInstanceID());
    EXPECT_EQ(0, bundle->GetMainAsset().preloadSize);
    // The record has no such field, and the bundle ends up with 0 instead of the 1 it was
    // constructed with.
    EXPECT_EQ(0u, bundle->GetRuntimeCompatibility());
    // The short name works although the record stores no path flags, so lookup by name also serves
    // old bundles.
    EXPECT_EQ(std::vector<int>{102}, IDsOf(bundle->GetPathRange(core::string("b"))));
    dynamic_array<int> ids(kMemTempAlloc);
    // Asset 102 is known but has nothing to preload, so the call succeeds with an empty list.
    EXPECT_TRUE(bundle->GetPreloadData(102, ids));
    EXPECT_TRUE(ids.empty());
}

TEST_F(AssetBundleTest, PreloadCollectionFollowsDependencies)
{
    // main: asset 101 preloads 201 (in shared) and 301 (in main).
    // shared: asset 201 preloads 401, which is in no bundle.
    StoredBundle shared;
    // This has to equal the string in the other bundle's dependency list, since the manager finds
    // dependencies by name.
    shared.m_AssetBundleName = "shared";
    shared.AddPreload(401);
    shared.Add("assets/s.png", 201, 0, 1);
    StoredBundle mainStored;
    mainStored.m_AssetBundleName = "main";
    mainStored.m_Dependencies.push_back(core::string("shared"));
    mainStored.AddPreload(201);
    mainStored.AddPreload(301);
    // Slice 0 with size 2 covers both entries of the main preload table, 201 and 301.
    mainStored.Add("assets/m.png", 101, 0, 2);
    AssetBundle* sharedBundle = Keep(MakeBundle(shared));
    AssetBundle* mainBundle = Keep(MakeBundle(mainStored));

    AssetBundleManager manager(kMemTempAlloc);
    // Registration makes the shared bundle reachable by name. The main bundle is also passed to
    // the search directly.
    manager.AddAssetBundle(sharedBundle);
    manager.AddAssetBundle(mainBundle);
    EXPECT_EQ(sharedBundle, manager.FindLoadedAssetBundle("shared"));

    dynamic_array<int> ids(kMemTempAlloc);
    ids.push_back(101);
    // Looking up 101 in main yields 201 and 301. Main does not know 201, so shared is asked and
    // yields 401. Neither 301 nor 401 leads further, but ids without an owner remain in the
    // result.
    manager.CollectPreloadDataDependencies(mainBundle, mainBundle->GetDependencies(), ids, false, false);
    EXPECT_EQ((std::vector<int>{101, 201, 301, 401}), ToVector(ids));

    // Without the dependency loaded, 201's own preloads are not found.
    manager.RemoveAssetBundle(sharedBundle);
    EXPECT_EQ(nullptr, manager.FindLoadedAssetBundle("shared"));
    // The first call replaced the list with its four results, so the request has to be set up
    // again. This time 201 is still listed by main, while 401 cannot be reached.
    ids.clear();
    ids.push_back(101);
    manager.CollectPreloadDataDependencies(mainBundle, mainBundle->GetDependencies(), ids, false, false);
    EXPECT_EQ((std::vector<int>{101, 201, 301}), ToVector(ids));

    // Empty lists stay empty.
    ids.clear();
    manager.CollectPreloadDataDependencies(mainBundle, mainBundle->GetDependencies(), ids, false, false);
    EXPECT_TRUE(ids.empty());
}

TEST_F(AssetBundleTest, PreloadOrderIsScriptsThenFileThenLocalIdentifier)
{
    typedef AssetBundleManager::PreloadData Record;
    // Records are built by hand and sorted directly, so the test needs no persistent manager and
    // no loaded objects.
    dynamic_array<Record> records(kMemTempAlloc);
    records.push_back(Record{10, SerializedObjectIdentifier(2, 5), 0});
    records.push_back(Record{20, SerializedObjectIdentifier(1, 9), 0});
    records.push_back(Record{30, SerializedObjectIdentifier(3, 1), -1}); // the script
    records.push_back(Record{40, SerializedObjectIdentifier(1, 3), 0});
    dynamic_array<int> ids(kMemTempAlloc);
    AssetBundleManager::SortPreloadData(records, ids);
    // Record 30 leads through its key of -1 although its file index is the highest. In file 1,
    // local identifier 3 puts 40 before 20 with 9, and 10 from file 2 comes last.
    EXPECT_EQ((std::vector<int>{30, 40, 20, 10}), ToVector(ids));
}

TEST_F(AssetBundleTest, ScenePathsOfSceneBundle)
{
    StoredBundle stored;
    // Without this flag AddAssetBundle would not enter the container paths as scenes, and the
    // lookups below would fail.
    stored.m_IsStreamedSceneAssetBundle = true;
    stored.Add("assets/scenes/lake.orrery", 0);
    stored.Add("assets/scenes/sea.orrery", 0);
    // Only the lake scene gets a hash, so the two scenes go through the two different ways of
    // naming files.
    stored.m_SceneHashes[core::string("assets/scenes/lake.orrery")] = core::string("CAB-lake");
    AssetBundle* bundle = Keep(MakeBundle(stored));

    AssetBundleManager manager(kMemTempAlloc);
    manager.AddAssetBundle(bundle);
    core::string scenePath, sceneFile, sharedAssets;
    // No archive record yet.
    EXPECT_FALSE(manager.GetAssetBundleScenePaths(core::string("lake"), scenePath, sceneFile, sharedAssets));

    AssetBundleArchiveInfo archive;
    // Name, mounted flag and a non-empty file list are all required before scene paths are given
    // out.
    archive.name = "CAB-1234";
    archive.mounted = true;
    archive.files.push_back(core::string("CAB-lake"));
    // The bundle refers to this struct instead of copying it, so changing the mounted flag further
    // down takes effect without another call.
    bundle->SetArchiveInfo(&archive);

    ASSERT_TRUE(manager.GetAssetBundleScenePaths(core::string("lake"), scenePath, sceneFile, sharedAssets));
    EXPECT_EQ(core::string("assets/scenes/lake.orrery"), scenePath);
    EXPECT_EQ(core::string("archive:/CAB-1234/CAB-lake"), sceneFile);
    // The shared file is named after the archive less its last character: "CAB-1234" becomes
    // "CAB-123".
    EXPECT_EQ(core::string("archive:/CAB-1234/CAB-123.sharedAssets"), sharedAssets);

    // A query by full path goes through the path table. The sea scene has no hash, so both of its
    // files are named after the scene.
    ASSERT_TRUE(
        manager.GetAssetBundleScenePaths(core::string("assets/scenes/sea.orrery"), scenePath, sceneFile, sharedAssets));
    EXPECT_EQ(core::string("archive:/CAB-1234/BuildPlayer-sea"), sceneFile);
    EXPECT_EQ(core::string("archive:/CAB-1234/BuildPlayer-sea.sharedAssets"), sharedAssets);

    EXPECT_FALSE(manager.GetAssetBundleScenePaths(core::string("river"), scenePath, sceneFile, sharedAssets));

    {
        // This lookup takes no lock itself and expects the caller to hold it for reading, unlike
        // GetAssetBundleScenePaths, which must be called without it here.
        AutoReadLock lock(manager.GetLock());
        AssetBundle* found = nullptr;
        core::string path;
        EXPECT_TRUE(manager.GetAssetBundleAndScenePathBySceneName(core::string("sea"), found, path));
        EXPECT_EQ(bundle, found);
        EXPECT_EQ(core::string("assets/scenes/sea.orrery"), path);
    }

    archive.mounted = false;
    EXPECT_FALSE(manager.GetAssetBundleScenePaths(core::string("lake"), scenePath, sceneFile, sharedAssets));
    manager.RemoveAssetBundle(bundle);
    // Mounting the archive again leaves removal from the manager as the sole reason for the
    // failure that follows.
    archive.mounted = true;
    EXPECT_FALSE(manager.GetAssetBundleScenePaths(core::string("lake"), scenePath, sceneFile, sharedAssets));
}

class FakeLoadOperation : public AssetBundleLoadAssetOperation
{
public:
    // Copies both lists into arrays of its own, since the interface returns references that must
    // stay valid while the operation is registered.
    FakeLoadOperation(bool done, std::vector<int> preload, std::vector<int> assets)
        : m_Done(done), m_Preload(kMemTempAlloc), m_Assets(kMemTempAlloc)
    {
        for (int id : preload)
            m_Preload.push_back(id);
        for (int id : assets)
            m_Assets.push_back(id);
    }
    bool IsDone() const override { return m_Done; }
    const dynamic_array<int>& GetPreloadInstanceIDs() const override { return m_Preload; }
    const dynamic_array<int>& GetAssetInstanceIDs() const override { return m_Assets; }

private:
    bool m_Done;
    dynamic_array<int> m_Preload;
    dynamic_array<int> m_Assets;
};

TEST_F(AssetBundleTest, PendingLoadsKeepTheirObjects)
{
    AssetBundleManager manager(kMemTempAlloc);
    // Id 10 is in both lists and neither list is sorted, so the expected 10, 20, 30 shows merging,
    // removal of duplicates and ordering at once. The operation below is not done, so its 99 and
    // 98 must not appear.
    FakeLoadOperation done(true, {30, 10}, {20, 10});
    FakeLoadOperation running(false, {99}, {98});
    manager.AddPendingAssetLoad(&done);
    manager.AddPendingAssetLoad(&running);
    dynamic_array<int> ids(kMemTempAlloc);
    manager.CollectPreloadObjectsFromAssetBundleLoadAssetOperations(ids);
    EXPECT_EQ((std::vector<int>{10, 20, 30}), ToVector(ids));
    // The manager keeps only pointers to these local objects, so they are taken out before the
    // next collection and the end of the test.
    manager.RemovePendingAssetLoad(&done);
    manager.RemovePendingAssetLoad(&running);
    // Collecting appends to the list, so the earlier ids have to be cleared for the emptiness
    // check to mean anything.
    ids.clear();
    manager.CollectPreloadObjectsFromAssetBundleLoadAssetOperations(ids);
    EXPECT_TRUE(ids.empty());
}
} // namespace asset_bundle_tests
