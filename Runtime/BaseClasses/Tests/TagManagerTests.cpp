/*
 * Checks how TagManager maps tag and layer names to numbers and back, how it orders sorting
 * layers, and how all three are read and written. Reading tests lay the data out as a Tape, a flat
 * list of field names and values, and the fixture's Read plays it into the manager through a
 * TapeReadTransfer that must use up the whole tape. Writing tests let VirtualRedirectTransfer fill
 * a RecordingTransfer, whose entries are compared directly or turned back into a tape for a second
 * manager. SetUp makes a fresh manager for each test.
 */
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/RecordingTransfer.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/Tests/TagManagerTestTransfer.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <string>
#include <vector>

namespace tag_manager_tests
{
using TagManagerTestTransfer::AppendStrings;
using TagManagerTestTransfer::Tape;
using TagManagerTestTransfer::TapeFromRecording;
using TagManagerTestTransfer::TapeReadTransfer;

struct SortingLayerSpec
{
    const char* name;
    uint32_t uniqueID;
};

// 32 layer names, all empty unless given.
std::vector<std::string> LayerList(std::initializer_list<std::pair<int, const char*>> named, size_t count = 32)
{
    // Each index must be below count, as operator[] does no range check; a test that names layer
    // 39 therefore passes a count of 40.
    std::vector<std::string> layers(count);
    for (const auto& entry : named)
        layers[size_t(entry.first)] = entry.second;
    return layers;
}

// Entries must stand in the order in which the manager transfers its fields: tags, layers, then
// sorting layers. A sorting layer list of {{"Front", 9}} becomes size=1, name=Front, uniqueID=9.
Tape MakeTape(std::initializer_list<const char*> tags, const std::vector<std::string>& layers,
              std::initializer_list<SortingLayerSpec> sortingLayers)
{
    Tape tape;
    AppendStrings(tape, tags);
    AppendStrings(tape, layers);
    tape.push_back({"size", std::to_string(sortingLayers.size())});
    for (const SortingLayerSpec& layer : sortingLayers)
    {
        tape.push_back({"name", layer.name});
        tape.push_back({"uniqueID", std::to_string(layer.uniqueID)});
    }
    return tape;
}

class TagManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Manager = Object::Produce<TagManager>();
        ASSERT_NE(m_Manager, nullptr);
    }
    void TearDown() override { DestroySingleObject(m_Manager); }

    // Plays the tape into the manager as data of the given stored version; 2 is the version the
    // manager itself writes. Entries left unread fail the test here, so a wrong layout shows up
    // before the caller's own checks.
    void Read(TagManager& manager, const Tape& tape, int storedVersion = 2)
    {
        TapeReadTransfer reader(tape, storedVersion);
        reader.TransferBase(manager);
        EXPECT_TRUE(reader.ConsumedExactly()) << reader.Errors();
    }
    void Read(const Tape& tape, int storedVersion = 2) { Read(*m_Manager, tape, storedVersion); }

    // Finds the first entry with the field's name, then collects the "data" entries below it and
    // stops at the first entry that is not deeper than the field. This keeps the strings of tags
    // apart from those of layers, which use the same entry name. A field that is not recorded
    // gives an empty list, just like a field without elements.
    std::vector<std::string> WrittenStrings(const RecordingTransfer& recording, const char* field)
    {
        std::vector<std::string> result;
        const dynamic_array<RecordingTransfer::Entry>& entries = recording.GetEntries();
        size_t i = 0;
        while (i < entries.size() && entries[i].name != field)
            ++i;
        if (i == entries.size())
            return result;
        const int depth = entries[i].depth;
        for (++i; i < entries.size() && entries[i].depth > depth; ++i)
        {
            if (entries[i].name == "data")
                result.push_back(entries[i].value.c_str());
        }
        return result;
    }

    TagManager* m_Manager = nullptr;
};

TEST_F(TagManagerTest, ConstructionRegistersTheBuiltInTagsAndLayers)
{
    // A value of -1 means that the lookup must not find the name. Each name is tried both as a tag
    // and as a layer, so neither kind may turn up in the other, and "maincamera" shows that case
    // matters.
    struct Case
    {
        const char* name;
        int tag;
        int layer;
    };
    const Case cases[] = {
        {"Untagged", 0, -1},       {"Respawn", 1, -1},    {"Finish", 2, -1},
        {"EditorOnly", 3, -1},     {"MainCamera", 5, -1}, {"Player", 6, -1},
        {"GameController", 7, -1}, {"Default", -1, 0},    {"TransparentFX", -1, 1},
        {"Ignore Raycast", -1, 2}, {"Water", -1, 4},      {"UI", -1, 5},
        {"Enemy", -1, -1},         {"", -1, -1},          {"maincamera", -1, -1},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.tag, m_Manager->StringToTag(c.name)) << c.name;
        EXPECT_EQ(c.layer, m_Manager->StringToLayer(c.name)) << c.name;
    }
    for (uint32_t unnamed : {3u, 6u, 7u, 8u, 31u})
        EXPECT_TRUE(m_Manager->LayerToString(unnamed).empty()) << unnamed;
    EXPECT_EQ(core::string("Ignore Raycast"), m_Manager->LayerToString(2));

    ASSERT_EQ(1u, m_Manager->GetSortingLayers().size());
    EXPECT_EQ(core::string("Default"), m_Manager->GetSortingLayers()[0].name);
    EXPECT_EQ(0u, m_Manager->GetSortingLayers()[0].uniqueID);
    EXPECT_EQ(0, m_Manager->GetDefaultSortingLayerIndex());
}

TEST_F(TagManagerTest, TypeTraits)
{
    EXPECT_TRUE(TypeOf<TagManager>()->IsSealed());
    EXPECT_TRUE(TypeOf<TagManager>()->IsDerivedFrom(TypeOf<GlobalGameManager>()));
    EXPECT_EQ(78, TypeOf<TagManager>()->GetPersistentTypeID());
    EXPECT_TRUE(Orrery::TypeHasAttribute<HasNoReferencesAttribute>(TypeOf<TagManager>()));
    EXPECT_TRUE(m_Manager->ShouldIgnoreInGarbageDependencyTracking());
    EXPECT_STREQ("TagManager", m_Manager->GetName());
}

TEST_F(TagManagerTest, LayerOutOfBoundsLogsAnErrorAndGivesTheEmptyString)
{
    LogCapture log;
    // 32 is the first index past the end, and 0xFFFFFFFF is what -1 becomes when passed as an
    // unsigned layer. Each bad call logs one line.
    EXPECT_TRUE(m_Manager->LayerToString(32).empty());
    EXPECT_TRUE(m_Manager->LayerToString(0xFFFFFFFFu).empty());
    ASSERT_EQ(2u, log.Count());
    EXPECT_EQ(kLogTypeError, log.Get()[0].type);
    EXPECT_TRUE(log.Contains("Layer index out of bounds"));

    log.Clear();
    // Layer 31 is valid but unnamed. It gives the same empty string without a log line, so the
    // string alone does not tell a caller that an index was bad.
    EXPECT_TRUE(m_Manager->LayerToString(31).empty());
    EXPECT_EQ(0u, log.Count());
}

TEST_F(TagManagerTest, DuplicateRegistrationsAreLoggedAndTheFirstWins)
{
    // Number to name and name to number are checked separately on registration, and the message
    // differs by which of the two was already taken.
    LogCapture log;

    // A known tag number with a new name: the number keeps its name.
    m_Manager->RegisterTag(5, core::string("Other"));
    EXPECT_TRUE(log.Contains("Default GameObject Tag for name: Other already registered"));
    EXPECT_EQ(5, m_Manager->StringToTag("MainCamera"));

    // A known tag name with a new number: the name keeps its number.
    log.Clear();
    m_Manager->RegisterTag(20000, core::string("MainCamera"));
    EXPECT_TRUE(log.Contains("Default GameObject Tag: MainCamera already registered"));
    EXPECT_EQ(5, m_Manager->StringToTag("MainCamera"));

    // A named layer keeps its name.
    log.Clear();
    m_Manager->RegisterLayer(2, core::string("Hacked"));
    EXPECT_TRUE(log.Contains("Default GameObject BitMask for name: Hacked already registered"));
    EXPECT_EQ(core::string("Ignore Raycast"), m_Manager->LayerToString(2));

    // A known layer name on a free layer: the lookup keeps the first layer, the
    // free layer still gets the name.
    log.Clear();
    m_Manager->RegisterLayer(9, core::string("Water"));
    EXPECT_TRUE(log.Contains("Default GameObject BitMask: Water already registered"));
    EXPECT_EQ(4, m_Manager->StringToLayer("Water"));
    EXPECT_EQ(core::string("Water"), m_Manager->LayerToString(9));

    // Duplicates are reported as plain log lines, unlike an out-of-range layer, which logs an
    // error.
    for (const LogCapture::Line& line : log.Get())
        EXPECT_EQ(kLogTypeLog, line.type) << line.text;
}

TEST_F(TagManagerTest, EmptyNamesAreNeverFoundAndNotReportedAsDuplicates)
{
    LogCapture log;
    m_Manager->RegisterTag(20000, core::string());
    m_Manager->RegisterTag(20001, core::string());
    m_Manager->RegisterLayer(8, core::string());
    m_Manager->RegisterLayer(9, core::string());
    EXPECT_EQ(0u, log.Count());
    EXPECT_EQ(-1, m_Manager->StringToTag(""));
    EXPECT_EQ(-1, m_Manager->StringToLayer(""));
}

TEST_F(TagManagerTest, RegisteringALayerOutOfRangeIsRefused)
{
    LogCapture log;
    m_Manager->RegisterLayer(32, core::string("Beyond"));
    EXPECT_EQ(1u, log.Count());
    EXPECT_EQ(kLogTypeError, log.Get()[0].type);
    EXPECT_EQ(-1, m_Manager->StringToLayer("Beyond"));
}

TEST_F(TagManagerTest, ReadingRegistersProjectTagsLayersAndSortingLayers)
{
    // 20007 lies outside the numbers that the two tags below receive, so it would survive a read
    // that merely overwrote them.
    m_Manager->RegisterTag(20007, core::string("Stale"));
    Read(MakeTape({"Enemy", "Pickup"}, LayerList({{2, "Hacked"}, {9, "Terrain"}, {31, "Last"}}),
                  {{"Back", 7}, {"Default", 0}, {"Front", 9}}));

    // Reading starts from the defaults.
    EXPECT_EQ(-1, m_Manager->StringToTag("Stale"));
    EXPECT_EQ(5, m_Manager->StringToTag("MainCamera"));
    // Project tags are numbered by position from 20000: Enemy at 0 becomes 20000, Pickup at 1
    // becomes 20001.
    EXPECT_EQ(20000, m_Manager->StringToTag("Enemy"));
    EXPECT_EQ(20001, m_Manager->StringToTag("Pickup"));

    // Built-in layers are never taken from files.
    EXPECT_EQ(core::string("Ignore Raycast"), m_Manager->LayerToString(2));
    EXPECT_EQ(-1, m_Manager->StringToLayer("Hacked"));
    EXPECT_EQ(core::string("Terrain"), m_Manager->LayerToString(9));
    EXPECT_EQ(9, m_Manager->StringToLayer("Terrain"));
    EXPECT_EQ(31, m_Manager->StringToLayer("Last"));

    // A sorting layer's value is its index less the index of Default. With Back, Default, Front
    // the default index is 1, so Back is 0 - 1 = -1 and Front is 2 - 1 = 1.
    EXPECT_EQ(1, m_Manager->GetDefaultSortingLayerIndex());
    struct ValueCase
    {
        uint32_t uniqueID;
        int value;
        bool valid;
    };
    // The unknown ID 5 gives the value 0, the same as Default, so IsSortingLayerUniqueIDValid is
    // needed to tell them apart.
    const ValueCase values[] = {{7, -1, true}, {0, 0, true}, {9, 1, true}, {5, 0, false}};
    for (const ValueCase& c : values)
    {
        EXPECT_EQ(c.value, m_Manager->GetSortingLayerValueFromUniqueID(c.uniqueID)) << c.uniqueID;
        EXPECT_EQ(c.valid, m_Manager->IsSortingLayerUniqueIDValid(c.uniqueID)) << c.uniqueID;
    }
    // The way back adds the default index: -1 + 1 = 0 is Back, with ID 7. Values -2 and 2 give the
    // indexes -1 and 3, both outside the list, and fall back to ID 0. The smallest int must do the
    // same.
    const std::pair<int, uint32_t> ids[] = {{-2, 0}, {-1, 7}, {0, 0}, {1, 9}, {2, 0}, {-2147483647 - 1, 0}};
    for (const auto& c : ids)
        EXPECT_EQ(c.second, m_Manager->GetSortingLayerUniqueIDFromValue(c.first)) << c.first;
}

TEST_F(TagManagerTest, ReadingWithoutADefaultSortingLayerInsertsItFirst)
{
    Read(MakeTape({}, LayerList({}), {{"Front", 9}}));
    const dynamic_array<SortingLayerEntry>& layers = m_Manager->GetSortingLayers();
    ASSERT_EQ(2u, layers.size());
    EXPECT_EQ(core::string("Default"), layers[0].name);
    EXPECT_EQ(0u, layers[0].uniqueID);
    EXPECT_EQ(core::string("Front"), layers[1].name);
    // Default takes index 0 and moves Front to index 1, so Front's value is 1 - 0 = 1. Had Default
    // been appended instead, it would be 0 - 1 = -1.
    EXPECT_EQ(0, m_Manager->GetDefaultSortingLayerIndex());
    EXPECT_EQ(1, m_Manager->GetSortingLayerValueFromUniqueID(9));
}

TEST_F(TagManagerTest, ShortAndLongLayerListsAreClampedTo32)
{
    Read(MakeTape({}, LayerList({{8, "Eight"}, {9, "Nine"}}, 10), {{"Default", 0}}));
    EXPECT_EQ(9, m_Manager->StringToLayer("Nine"));
    EXPECT_TRUE(m_Manager->LayerToString(10).empty());

    // All 40 entries have to be read although 32 are kept, as the sorting layers follow them on
    // the tape. This second read also drops Nine, which the first one registered.
    Read(MakeTape({}, LayerList({{31, "Last"}, {32, "Beyond"}, {39, "Far"}}, 40), {{"Default", 0}}));
    EXPECT_EQ(-1, m_Manager->StringToLayer("Nine"));
    EXPECT_EQ(31, m_Manager->StringToLayer("Last"));
    EXPECT_EQ(-1, m_Manager->StringToLayer("Beyond"));
    EXPECT_EQ(-1, m_Manager->StringToLayer("Far"));
}

TEST_F(TagManagerTest, VersionOneDataHasOneFieldPerLayer)
{
    Tape tape;
    AppendStrings(tape, {"Enemy"});
    // The layers have no size entry in this version: each has a field of its own, named by its
    // number, with the prefix changing at 8.
    for (int i = 0; i < 32; ++i)
    {
        char name[32];
        snprintf(name, sizeof(name), i < 8 ? "Builtin Layer %d" : "User Layer %d", i);
        tape.push_back({name, i == 1 ? "Hacked" : i == 12 ? "Twelve" : ""});
    }
    tape.push_back({"size", "1"});
    tape.push_back({"name", "Default"});
    tape.push_back({"uniqueID", "0"});

    Read(tape, 1);
    EXPECT_EQ(20000, m_Manager->StringToTag("Enemy"));
    EXPECT_EQ(12, m_Manager->StringToLayer("Twelve"));
    EXPECT_EQ(core::string("TransparentFX"), m_Manager->LayerToString(1));
}

TEST_F(TagManagerTest, WritesItsFieldsAndReadsThemBack)
{
    Read(MakeTape({"Enemy", "Pickup"}, LayerList({{9, "Terrain"}}), {{"Back", 7}, {"Default", 0}, {"Front", 9}}));

    RecordingTransfer recording;
    m_Manager->VirtualRedirectTransfer(recording);

    const RecordingTransfer::Entry* base = recording.Find("Base");
    ASSERT_NE(base, nullptr);
    EXPECT_STREQ("TagManager", base->typeName.c_str());
    EXPECT_EQ(2, base->version);
    // Entries at depth 1 are the direct fields of Base. Comparing the whole list fixes their order
    // too, which MakeTape relies on.
    std::vector<std::string> topLevel;
    for (const RecordingTransfer::Entry& entry : recording.GetEntries())
    {
        if (entry.depth == 1)
            topLevel.push_back(std::string(entry.name.c_str()) + ":" + entry.typeName.c_str());
    }
    EXPECT_EQ((std::vector<std::string>{"tags:vector", "layers:vector", "m_SortingLayers:vector"}), topLevel);

    EXPECT_EQ((std::vector<std::string>{"Enemy", "Pickup"}), WrittenStrings(recording, "tags"));
    const std::vector<std::string> layers = WrittenStrings(recording, "layers");
    ASSERT_EQ(32u, layers.size());
    // Built-in names are written along with the project's, though reading does not take them.
    EXPECT_EQ("Ignore Raycast", layers[2]);
    EXPECT_EQ("Terrain", layers[9]);
    const RecordingTransfer::Entry* uniqueID = recording.Find("uniqueID");
    ASSERT_NE(uniqueID, nullptr);
    EXPECT_STREQ("unsigned int", uniqueID->typeName.c_str());

    // The memory image reads back into an equal manager.
    TagManager* copy = Object::Produce<TagManager>();
    ASSERT_NE(copy, nullptr);
    Read(*copy, TapeFromRecording(recording));
    EXPECT_EQ(20001, copy->StringToTag("Pickup"));
    EXPECT_EQ(9, copy->StringToLayer("Terrain"));
    EXPECT_EQ(1, copy->GetDefaultSortingLayerIndex());
    EXPECT_EQ(7u, copy->GetSortingLayerUniqueIDFromValue(-1));

    RecordingTransfer again;
    copy->VirtualRedirectTransfer(again);
    EXPECT_EQ(std::string(recording.Dump().c_str()), std::string(again.Dump().c_str()));
    DestroySingleObject(copy);
}

TEST_F(TagManagerTest, WrittenTagsAreTheProjectRangeAndFilesSkipUnnamedOnes)
{
    // The written range runs from 20000 to 30000, both included; 30001 and 19999 lie just outside
    // it.
    m_Manager->RegisterTag(20000, core::string("First"));
    m_Manager->RegisterTag(20001, core::string());
    m_Manager->RegisterTag(20002, core::string("Third"));
    m_Manager->RegisterTag(30000, core::string("Top"));
    m_Manager->RegisterTag(30001, core::string("Beyond"));
    m_Manager->RegisterTag(19999, core::string("Below"));

    RecordingTransfer memoryImage;
    m_Manager->VirtualRedirectTransfer(memoryImage);
    // Tag 20001 is registered without a name and keeps its place as an empty string. The
    // unregistered numbers between 20002 and 30000 take no place, so Top stands at position 3, and
    // a position is not simply the tag number less 20000.
    EXPECT_EQ((std::vector<std::string>{"First", "", "Third", "Top"}), WrittenStrings(memoryImage, "tags"));

    // With this flag the unnamed tag is left out, which moves Third from position 2 to position 1.
    RecordingTransfer toFile(kReadWriteFromSerializedFile);
    m_Manager->VirtualRedirectTransfer(toFile);
    EXPECT_EQ((std::vector<std::string>{"First", "Third", "Top"}), WrittenStrings(toFile, "tags"));
}

TEST_F(TagManagerTest, ResetRestoresTheDefaults)
{
    // Default is put at index 1 here, so that the index 0 after Reset shows it was set back and
    // not just left alone.
    Read(MakeTape({"Enemy"}, LayerList({{9, "Terrain"}}), {{"Front", 9}, {"Default", 0}}));
    m_Manager->Reset();
    EXPECT_EQ(-1, m_Manager->StringToTag("Enemy"));
    EXPECT_EQ(-1, m_Manager->StringToLayer("Terrain"));
    EXPECT_EQ(5, m_Manager->StringToTag("MainCamera"));
    EXPECT_EQ(1u, m_Manager->GetSortingLayers().size());
    EXPECT_EQ(0, m_Manager->GetDefaultSortingLayerIndex());
}

TEST_F(TagManagerTest, GetTagManagerReadsSlotTwo)
{
    // The context outlives the test, so the previous pointer is put back at the end. This has to
    // happen before TearDown destroys m_Manager, or the slot could be left pointing to a dead
    // object.
    Object* previous = GetManagerPtrFromContext(ManagerContext::kTagManager);
    SetManagerPtrInContext(ManagerContext::kTagManager, m_Manager);
    EXPECT_EQ(m_Manager, GetTagManager());
    // Null must come back once the slot is cleared, so GetTagManager has to read the slot on each
    // call and not keep an earlier result.
    SetManagerPtrInContext(ManagerContext::kTagManager, nullptr);
    EXPECT_EQ(nullptr, GetTagManager());
    SetManagerPtrInContext(ManagerContext::kTagManager, previous);
}
} // namespace tag_manager_tests
