/*
 * Checks how BuildSettings reads, writes and answers queries about its record. A parallel struct
 * with the same fields writes bytes in the expected layout, the object under test reads them, and
 * the getters or a second write are compared with the input. Further tests feed old versions, cut
 * or altered bytes and a record with most fields absent. The rest cover scene lookup, path
 * conversion, the class hash table, callback registration and the global context slot. The fixture
 * makes one new object per test.
 */
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/RecordingTransfer.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/OrreryVersion.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace build_settings_tests
{
using transfer_test_support::ReadObject;
using transfer_test_support::WriteObject;
using transfer_test_support::WriteValue;

// A build settings record in the stored layout, written field by field.
struct StoredBuildSettings
{
    // Declared under the name BuildSettings, not the struct's own, because it plays the part of
    // the stored object.
    DECLARE_SERIALIZE(BuildSettings)

    std::vector<core::string> scenes;
    std::vector<core::string> preloadedPlugins;
    std::vector<core::string> enabledVRDevices;
    std::vector<core::string> buildTags;
    OrreryGUID buildGUID;
    // Same order as kFlagNames in Transfer. The values match the defaults the Defaults test
    // expects: all true except the last, hasClusterRendering.
    bool flags[7] = {true, true, true, true, true, true, false};
    // A version that passes the compatibility check, so tests that fill only other fields do not
    // raise a load error.
    core::string version{"5.0.0a1"};
    core::string authToken;
    std::map<int32_t, Hash128> runtimeClassHashes;
    std::map<Hash128, Hash128> scriptHashes;
    std::vector<int32_t> graphicsAPIs;
};

// Spells the layout out independently of BuildSettings::Transfer, so an accidental change of order
// there shows up as a mismatch here. A deliberate change of the format has to be made in both
// places.
template <class TransferFunction> void StoredBuildSettings::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(scenes, "scenes");
    transfer.Transfer(preloadedPlugins, "preloadedPlugins");
    transfer.Transfer(enabledVRDevices, "enabledVRDevices");
    transfer.Transfer(buildTags, "buildTags");
    transfer.Transfer(buildGUID, "buildGUID");
    static const char* const kFlagNames[7] = {
        "hasShadows",   "hasSoftShadows",    "hasLocalLightShadows", "enableDynamicBatching",
        "isDebugBuild", "usesOnMouseEvents", "hasClusterRendering"};
    for (int i = 0; i < 7; ++i)
        transfer.Transfer(flags[i], kFlagNames[i]);
    // One Align closes the whole run of seven bools; they are not aligned one by one.
    transfer.Align();
    transfer.Transfer(version, "m_Version");
    transfer.Transfer(authToken, "m_AuthToken");
    transfer.Transfer(runtimeClassHashes, "runtimeClassHashes");
    transfer.Transfer(scriptHashes, "scriptHashes");
    transfer.Transfer(graphicsAPIs, "m_GraphicsAPIs");
}

// A stored tree with the scene list only.
struct ScenesOnlyBuildSettings
{
    // Has no version field, which is the point of it: a reader that matches by type tree must cope
    // with the gap.
    DECLARE_SERIALIZE(BuildSettings)
    std::vector<core::string> scenes{core::string("Assets/A.orrery")};
};
template <class TransferFunction> void ScenesOnlyBuildSettings::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(scenes, "scenes");
}

class BuildSettingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The object starts with its constructed defaults and has not been through AwakeFromLoad,
        // so tests that do not load see the untouched state.
        m_Settings = Object::Produce<BuildSettings>();
        ASSERT_NE(m_Settings, nullptr);
    }
    void TearDown() override { DestroySingleObject(m_Settings); }

    // Reads the stored record as a load does: exact read, then awake.
    void Load(StoredBuildSettings& stored)
    {
        std::vector<uint8_t> bytes = WriteValue(stored);
        // The number of bytes consumed must equal the number written. A field missing from either
        // side, or of a different size, normally shows here before any value is compared.
        EXPECT_EQ(bytes.size(), ReadObject(*m_Settings, bytes));
        m_Settings->AwakeFromLoad(kDidLoadFromDisk);
    }
    // Loads a record whose scene list is the argument and whose other fields keep the defaults of
    // StoredBuildSettings. Each call replaces the scenes of the call before.
    void LoadScenes(std::initializer_list<const char*> scenes)
    {
        StoredBuildSettings stored;
        for (const char* scene : scenes)
            stored.scenes.push_back(core::string(scene));
        Load(stored);
    }

    BuildSettings* m_Settings = nullptr;
};

TEST_F(BuildSettingsTest, Defaults)
{
    EXPECT_TRUE(m_Settings->GetScenes().empty());
    EXPECT_TRUE(m_Settings->GetLevelFileNames().empty());
    EXPECT_TRUE(m_Settings->GetPreloadedPlugins().empty());
    EXPECT_TRUE(m_Settings->GetEnabledVRDevices().empty());
    EXPECT_TRUE(m_Settings->GetBuildTags().empty());
    EXPECT_FALSE(m_Settings->GetBuildGUID().IsValid());
    EXPECT_TRUE(m_Settings->GetHasShadows());
    EXPECT_TRUE(m_Settings->GetHasSoftShadows());
    EXPECT_TRUE(m_Settings->GetHasLocalLightShadows());
    EXPECT_TRUE(m_Settings->GetEnableDynamicBatching());
    EXPECT_TRUE(m_Settings->GetIsDebugBuild());
    EXPECT_TRUE(m_Settings->GetUsesOnMouseEvents());
    EXPECT_FALSE(m_Settings->GetHasClusterRendering());
    EXPECT_TRUE(m_Settings->GetAuthToken().empty());
    EXPECT_TRUE(m_Settings->GetRuntimeClassHashes().entries.empty());
    EXPECT_TRUE(m_Settings->GetScriptHashes().empty());
    EXPECT_TRUE(m_Settings->GetGraphicsAPIs().empty());
    EXPECT_TRUE(m_Settings->GetLoadError().empty());
    // Compared as a version and not as text, so the test holds for any engine version that is not
    // older than 5.0.0a1.
    EXPECT_FALSE(OrreryVersion(m_Settings->GetVersion().c_str()) < OrreryVersion("5.0.0a1"));
}

TEST_F(BuildSettingsTest, TypeTreeHasTheStoredKeysAndTypeNamesInOrder)
{
    RecordingTransfer recording;
    m_Settings->VirtualRedirectTransfer(recording);
    std::vector<std::pair<std::string, std::string>> fields;
    // Depth 1 keeps the direct fields of the object and leaves out what is nested in them, such as
    // the elements of a vector or the parts of a map.
    for (const RecordingTransfer::Entry& entry : recording.GetEntries())
        if (entry.depth == 1)
            fields.push_back({entry.name.c_str(), entry.typeName.c_str()});
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"scenes", "vector"},
        {"preloadedPlugins", "vector"},
        {"enabledVRDevices", "vector"},
        {"buildTags", "vector"},
        {"buildGUID", "GUID"},
        {"hasShadows", "bool"},
        {"hasSoftShadows", "bool"},
        {"hasLocalLightShadows", "bool"},
        {"enableDynamicBatching", "bool"},
        {"isDebugBuild", "bool"},
        {"usesOnMouseEvents", "bool"},
        {"hasClusterRendering", "bool"},
        {"m_Version", "string"},
        {"m_AuthToken", "string"},
        {"runtimeClassHashes", "map"},
        {"scriptHashes", "map"},
        {"m_GraphicsAPIs", "vector"},
    };
    // Compares names, types and order at once: two swapped fields fail even if both have the same
    // type.
    EXPECT_EQ(expected, fields);
}

TEST_F(BuildSettingsTest, ExactRecordRoundTrip_ReadsTheStoredLayoutAndWritesItBack)
{
    StoredBuildSettings stored;
    stored.scenes = {core::string("Assets/Levels/Lake.orrery"), core::string("Assets/Shop.orrery")};
    stored.preloadedPlugins = {core::string("RodPlugin")};
    stored.enabledVRDevices = {core::string("cardboard")};
    stored.buildTags = {core::string("release"), core::string("ios")};
    stored.buildGUID = OrreryGUID(1, 2, 3, 0xFFFFFFFFu);
    // With the next line this turns every flag into the opposite of its default, so a flag that
    // was not read cannot pass by keeping its initial value.
    std::fill(std::begin(stored.flags), std::end(stored.flags), false);
    stored.flags[6] = true;
    stored.version = "8.1.0f1";
    stored.authToken = "token";
    stored.scriptHashes[Hash128(1, 2)] = Hash128(3, 4);
    stored.graphicsAPIs = {16, 11, 8};

    std::vector<uint8_t> bytes = WriteValue(stored);
    // Asserted, not just expected: the element accesses below rely on the record having been read
    // in full.
    ASSERT_EQ(bytes.size(), ReadObject(*m_Settings, bytes));
    m_Settings->AwakeFromLoad(kDidLoadFromDisk);

    EXPECT_EQ(2, m_Settings->GetSceneCount());
    EXPECT_EQ(core::string("Assets/Shop.orrery"), m_Settings->GetScenes()[1]);
    EXPECT_EQ(core::string("RodPlugin"), m_Settings->GetPreloadedPlugins()[0]);
    EXPECT_EQ(core::string("cardboard"), m_Settings->GetEnabledVRDevices()[0]);
    EXPECT_EQ(2u, m_Settings->GetBuildTags().size());
    EXPECT_TRUE(m_Settings->GetBuildGUID() == OrreryGUID(1, 2, 3, 0xFFFFFFFFu));
    EXPECT_FALSE(m_Settings->GetHasShadows());
    EXPECT_FALSE(m_Settings->GetUsesOnMouseEvents());
    EXPECT_TRUE(m_Settings->GetHasClusterRendering());
    EXPECT_EQ(core::string("token"), m_Settings->GetAuthToken());
    ASSERT_EQ(1u, m_Settings->GetScriptHashes().size());
    EXPECT_TRUE(m_Settings->GetScriptHashes().begin()->second == Hash128(3, 4));
    ASSERT_EQ(3u, m_Settings->GetGraphicsAPIs().size());
    EXPECT_EQ(11, m_Settings->GetGraphicsAPIs()[1]);
    EXPECT_TRUE(m_Settings->GetLoadError().empty());

    // Writing the object back must give the same bytes. This also covers what the getters above
    // leave out, such as the flags in the middle and the version text.
    EXPECT_EQ(bytes, WriteObject(*m_Settings));
}

// Writes an object that was never loaded and reads it into a second one. The defaults must form a
// valid record: its version has to pass the check, nothing may be logged, and a second write must
// match the first byte for byte.
TEST_F(BuildSettingsTest, DefaultsRoundTripWithoutTrippingTheVersionCheck)
{
    LogCapture log;
    BuildSettings* copy = Object::Produce<BuildSettings>();
    ASSERT_NE(copy, nullptr);
    std::vector<uint8_t> bytes = WriteObject(*m_Settings);
    EXPECT_EQ(bytes.size(), ReadObject(*copy, bytes));
    EXPECT_TRUE(copy->GetLoadError().empty());
    EXPECT_EQ(m_Settings->GetVersion(), copy->GetVersion());
    EXPECT_EQ(bytes, WriteObject(*copy));
    EXPECT_EQ(0u, log.Count());
    DestroySingleObject(copy);
}

TEST_F(BuildSettingsTest, OldEngineVersion_IsReportedAsALoadError_AndALaterGoodReadClearsIt)
{
    struct Case
    {
        const char* version;
        bool incompatible;
    };
    // The order matters because all cases load into the same object. 5.0.0a1 follows the refused
    // 4.7.2f1 and 8.1.0f1 follows "garbage", so an error left over from the earlier load would
    // fail the accepted case. Empty and unreadable versions count as too old.
    const Case cases[] = {
        {"4.7.2f1", true}, {"5.0.0a1", false}, {"1.6.0", true},       {"5.0.0", false},
        {"", true},        {"garbage", true},  {"8.1.0f1", false},
    };
    for (const Case& c : cases)
    {
        // A new capture per case, so a message logged for an earlier version cannot satisfy the
        // check for this one.
        LogCapture log;
        StoredBuildSettings stored;
        stored.version = c.version;
        Load(stored);
        EXPECT_EQ(c.incompatible, !m_Settings->GetLoadError().empty()) << c.version;
        EXPECT_EQ(c.incompatible, log.Contains("Incompatible build settings.")) << c.version;
        if (c.incompatible)
        {
            EXPECT_EQ(core::string("Incompatible build settings."), m_Settings->GetLoadError());
        }
    }
}

TEST_F(BuildSettingsTest, TruncatedAndDamagedRecords_ReadSafely_AndLevelNamesFollowTheScenesRead)
{
    StoredBuildSettings stored;
    // One scene only, which gives the bound of one level name used for the truncated reads below.
    stored.scenes = {core::string("Assets/Levels/Lake.orrery")};
    stored.buildTags = {core::string("tag")};
    stored.runtimeClassHashes[1] = Hash128(5, 6);
    stored.scriptHashes[Hash128(1, 2)] = Hash128(3, 4);
    stored.graphicsAPIs = {16};
    const std::vector<uint8_t> bytes = WriteValue(stored);

    LogCapture log; // damaged strings and versions are logged
    // Tries every proper prefix of the record, from no bytes to all but the last. The count
    // returned by the read is not checked, since a cut record cannot be consumed exactly; what
    // matters is that reading, waking and destroying all complete.
    for (size_t size = 0; size < bytes.size(); ++size)
    {
        BuildSettings* settings = Object::Produce<BuildSettings>();
        std::vector<uint8_t> truncated(bytes.begin(), bytes.begin() + std::ptrdiff_t(size));
        truncated.push_back(0); // the reader needs one readable byte
        ReadObject(*settings, truncated);
        settings->AwakeFromLoad(kDidLoadFromDisk);
        // A cut inside the scene list may leave no scene, and a later cut leaves the one that was
        // stored, so both 0 and 1 are right.
        EXPECT_LE(settings->GetLevelFileNames().size(), 1u);
        DestroySingleObject(settings);
    }
    // Overwrites one byte at a time with 0xFF, so over the loop each length, string character,
    // flag and hash byte is hit in turn. The length stays intact, unlike in the loop above.
    for (size_t at = 0; at < bytes.size(); ++at)
    {
        BuildSettings* settings = Object::Produce<BuildSettings>();
        std::vector<uint8_t> damaged = bytes;
        damaged[at] = 0xFF;
        ReadObject(*settings, damaged);
        settings->AwakeFromLoad(kDidLoadFromDisk);
        // The scene count may itself be the damaged value, so no fixed number can be expected. The
        // rule that must survive is one level name for each scene actually read.
        EXPECT_EQ(settings->GetScenes().size(), settings->GetLevelFileNames().size());
        DestroySingleObject(settings);
    }
}

TEST_F(BuildSettingsTest, RuntimeClassHashes_ResolveTypesAndAreSortedByTypeAddress)
{
    const int32_t kUnknownID = 987654;
    StoredBuildSettings stored;
    // The four keys cover the three ways an id resolves: two known types, an id without a
    // registered type, and -1. The stored map is ordered by id, whereas the loaded table is
    // ordered by type address.
    stored.runtimeClassHashes[TypeOf<BuildSettings>()->GetPersistentTypeID()] = Hash128(1, 1);
    stored.runtimeClassHashes[TypeOf<GameObject>()->GetPersistentTypeID()] = Hash128(2, 2);
    stored.runtimeClassHashes[kUnknownID] = Hash128(3, 3);
    stored.runtimeClassHashes[-1] = Hash128(4, 4);
    Load(stored);

    const RuntimeClassHashes& hashes = m_Settings->GetRuntimeClassHashes();
    ASSERT_EQ(4u, hashes.entries.size());
    // std::less gives a total order over pointers to unrelated objects, which the built-in < does
    // not promise. Comparing with < could make the check depend on the platform.
    EXPECT_TRUE(std::is_sorted(hashes.entries.begin(), hashes.entries.end(),
                               [](const RuntimeClassHashes::Entry& a, const RuntimeClassHashes::Entry& b)
                               { return std::less<const Orrery::Type*>()(a.first, b.first); }));
    ASSERT_NE(nullptr, hashes.Find(TypeOf<GameObject>()));
    EXPECT_TRUE(*hashes.Find(TypeOf<GameObject>()) == Hash128(2, 2));
    // The stored id -1 stands under the null type, so null is a valid key to look up and not a
    // miss.
    ASSERT_NE(nullptr, hashes.Find(nullptr));
    EXPECT_TRUE(*hashes.Find(nullptr) == Hash128(4, 4));
    // An id without a registered type is kept under a stub type. Asking for the stub of the same
    // id again must give the same address, or the lookup would fail.
    const Orrery::Type* stub = Orrery::Type::GetDeserializationStubForPersistentTypeID(kUnknownID);
    ASSERT_NE(nullptr, hashes.Find(stub));
    EXPECT_TRUE(*hashes.Find(stub) == Hash128(3, 3));
    // A type that was not in the record gives a null pointer, not an empty hash.
    EXPECT_EQ(nullptr, hashes.Find(TypeOf<Transform>()));
}

TEST_F(BuildSettingsTest, LevelFileNamesFollowTheSceneCount_AndOutOfRangeIndicesGiveEmpty)
{
    // Before any load there are no scenes, so even index 0 is out of range.
    for (int index : {-1, 0, 1})
        EXPECT_TRUE(m_Settings->GetScenePathName(index).empty()) << index;

    LoadScenes({"Assets/A.orrery", "Assets/B.orrery", "Assets/C.orrery"});
    // The name comes from the position, not from the scene's path: Assets/A.orrery at index 0 is
    // level0 and Assets/C.orrery at index 2 is level2.
    EXPECT_EQ(core::string("level0"), m_Settings->GetScenePathName(0));
    EXPECT_EQ(core::string("level2"), m_Settings->GetScenePathName(2));
    // Covers both sides of the range 0 to 2 and both ends of int, where careless index arithmetic
    // would overflow.
    for (int index : {-1, 3, 0x7FFFFFFF, int(0x80000000u)})
        EXPECT_TRUE(m_Settings->GetScenePathName(index).empty()) << index;

    // Loading again rebuilds the names for the new count.
    LoadScenes({"Assets/A.orrery"});
    // Going from three scenes to one must shrink the list; names appended to the old ones would
    // leave index 1 answering.
    EXPECT_EQ(1u, m_Settings->GetLevelFileNames().size());
    EXPECT_TRUE(m_Settings->GetScenePathName(1).empty());
}

TEST_F(BuildSettingsTest, SceneIndexByBareNameFullPathAndDisplayPath)
{
    // With no scenes loaded, each form of text must give -1, the empty one included.
    for (const char* text : {"", "Lake", "Assets/Levels/Lake.orrery", "Levels/Lake"})
        EXPECT_EQ(-1, m_Settings->GetSceneIndex(core::string(text))) << text;

    // Two scenes share the bare name Lake, at 0 and 2, to show which one wins and that a longer
    // path can still pick the other. The last entry has no extension, so its bare name is the
    // whole final part.
    LoadScenes({"Assets/Levels/Lake.orrery", "Assets/Shop.orrery", "Assets/Other/Lake.orrery", "Assets/Levels"});
    struct Case
    {
        const char* text;
        int index;
    };
    // Assets/Levels/Lake.orrery can be found as Lake, as Levels/Lake or by its full path. Mixed
    // forms fail: Lake.orrery keeps the extension without the folders, and Assets/Shop keeps the
    // root folder without the extension.
    const Case cases[] = {
        {"Lake", 0},                        // bare name; the lower of two equal names
        {"lake", 0},                        // case-insensitive
        {"Lake.orrery", -1},                // a bare name is compared without extension
        {"assets/levels/LAKE.ORRERY", 0},   // full path
        {"Levels/Lake", 0},                 // display path
        {"Other/Lake", 2},                  // display path of the later one
        {"Shop", 1},                        //
        {"Assets/Shop", -1},                // neither a full nor a display path
        {"Levels", 3},                      // bare name of a scene without extension
        {"Levels/Lak", -1},                 // equal length only
        {"", -1},                           //
        {"/", -1},                          //
        {"Assets/Levels/Lake.orrery/", -1}, //
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.index, m_Settings->GetSceneIndex(core::string(c.text))) << c.text;
}

TEST(BuildSettingsPaths, ConversionsBetweenScenePathsAndDisplayPaths)
{
    struct Case
    {
        const char* input;
        const char* expected;
    };
    // A text that already has the root folder and the extension comes back unchanged, in its own
    // letter case. Otherwise both are added: Levels/Lake becomes Assets/Levels/Lake.orrery.
    // Assetsx/A shows that the folder must match up to the slash, and empty text still gets both
    // parts.
    const Case toScene[] = {
        {"Assets/A.orrery", "Assets/A.orrery"},       {"A", "Assets/A.orrery"},
        {"Assetsx/A", "Assets/Assetsx/A.orrery"},     {"assets/A.ORRERY", "assets/A.ORRERY"},
        {"Levels/Lake", "Assets/Levels/Lake.orrery"}, {"", "Assets/.orrery"},
    };
    for (const Case& c : toScene)
        EXPECT_EQ(core::string(c.expected), BuildSettings::ConvertDisplayScenePathToScenePath(core::string(c.input)))
            << c.input;

    // The folder and the extension are removed independently: Lake.orrery loses only the
    // extension, while Assets/Levels/Lake.orrery loses both. Assets without a slash is not taken
    // for the folder prefix and stays whole.
    const Case toDisplay[] = {
        {"Assets/Levels/Lake.orrery", "Levels/Lake"},
        {"assets/Lake.orrery", "Lake"},
        {"Assetsx/Lake.orrery", "Assetsx/Lake"},
        {"Lake.orrery", "Lake"},
        {"Assets", "Assets"},
        {"", ""},
    };
    for (const Case& c : toDisplay)
        EXPECT_EQ(core::string(c.expected), BuildSettings::ConvertScenePathToDisplayScenePath(core::string(c.input)))
            << c.input;
}

TEST_F(BuildSettingsTest, TolerantRead_MissingVersionKeepsTheDefaultAndPasses)
{
    ScenesOnlyBuildSettings stored;
    // The tree describes the one-field struct that was written, not BuildSettings. The reader is
    // given this tree, so it can tell which fields the data really has.
    TypeTree tree(kMemTypeTree);
    GenerateTypeTreeTransfer generate(tree, kNoTransferInstructionFlags, &stored, sizeof(stored));
    generate.Transfer(stored, "Base");
    std::vector<uint8_t> bytes = WriteValue(stored);

    LogCapture log;
    uint8_t* block = bytes.data();
    // The vector's bytes serve as a single block whose size is also the total size. The cacher
    // works on that memory through the pointer, so the vector must stay alive and unchanged during
    // the read.
    MemoryCacherReadBlocks cacher(&block, bytes.size(), bytes.size());
    SafeBinaryRead read;
    read.Init(tree.Root(), 0, int64_t(bytes.size()), 0).InitRead(cacher, 0, bytes.size());
    m_Settings->VirtualRedirectTransfer(read);
    m_Settings->AwakeFromLoad(kDidLoadFromDisk);

    EXPECT_EQ(1, m_Settings->GetSceneCount());
    EXPECT_EQ(core::string("level0"), m_Settings->GetScenePathName(0));
    // The record has no version, so the one set at construction stays and passes the check.
    // Treating the absent field as an empty string would be refused, as the version cases above
    // show.
    EXPECT_TRUE(m_Settings->GetLoadError().empty());
    EXPECT_FALSE(log.Contains("Incompatible"));
}

TEST_F(BuildSettingsTest, ThePreloadedPluginsForwarderIsRegisteredOnce)
{
    CallbackArray& list = GlobalCallbacks::Get().initializedPreloadedPlugins;
    // Taken as a baseline instead of expecting exactly 1, because other listeners may be on the
    // same list. The fixture's object already exists here, so at least one registration is
    // expected.
    const uint32_t withOne = list.GetNumRegistered();
    EXPECT_GE(withOne, 1u);
    BuildSettings* second = Object::Produce<BuildSettings>();
    second->AwakeFromLoad(kDidLoadFromDisk);
    // Producing and waking a second object must not add another entry; otherwise the forwarder
    // would run once per object for a single event.
    EXPECT_EQ(withOne, list.GetNumRegistered());
    DestroySingleObject(second);
}

TEST_F(BuildSettingsTest, ContextSlotAccessors)
{
    // The slot is shared by the whole process, so its content is saved here and put back at the
    // end. Left as set below, it would keep pointing at m_Settings after TearDown destroys it.
    Object* previous = GetManagerPtrFromContext(ManagerContext::kBuildSettings);
    SetManagerPtrInContext(ManagerContext::kBuildSettings, nullptr);
    // The checks are EXPECT and not ASSERT, since a failing ASSERT would return at once and skip
    // the line that restores the slot.
    EXPECT_EQ(nullptr, GetBuildSettingsPtr());
    SetManagerPtrInContext(ManagerContext::kBuildSettings, m_Settings);
    EXPECT_EQ(m_Settings, GetBuildSettingsPtr());
    EXPECT_EQ(m_Settings, &GetBuildSettings());
    SetManagerPtrInContext(ManagerContext::kBuildSettings, previous);
}
} // namespace build_settings_tests
