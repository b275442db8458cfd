// Saved progress: mission counting by type as a table of the examples, the
// completion keys, and the best-weight and best-length records.
#include "Scripts/Game/Data/Global.h"
#include "Scripts/Game/Data/PlayerPrefsX.h"
#include "Scripts/Game/Data/SavaData.h"
#include "Scripts/Game/Data/Tables.h"
#include "Scripts/Game/Data/Tests/GameDataTestSupport.h"
#include "corvid/ClassLibrary.h"

#include <string>
#include <vector>

using game_data_tests::LoggedContaining;
using game_data_tests::Prefs;

namespace
{
// Copies the values into a new runtime array of the same length; an empty vector gives an array of
// length 0, which the empty-mission check below relies on.
corvid::ArrayOf<int32_t>* Ints(const std::vector<int32_t>& values)
{
    corvid::ArrayOf<int32_t>* array = corvid::NewArray<int32_t>(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        array->Data()[i] = values[i];
    return array;
}
// Reads the length without a null check, so the array passed in must exist.
std::vector<int32_t> Vec(corvid::ArrayOf<int32_t>* array)
{
    std::vector<int32_t> values;
    for (uintptr_t i = 0; i < array->Length(); ++i)
        values.push_back(array->Data()[i]);
    return values;
}
} // namespace

class SavaDataTest : public GameDataFixture
{
protected:
    void SetUp() override
    {
        GameDataFixture::SetUp();
        // Scene 1 and check point 2 are joined into the suffix of the keys read below, as in
        // "CatchCount12" and "Complete12".
        Global::sceneNumber = 1;
        Global::checkPointNumber = 2;
        // A fish table of 4 rows: numbers 1 to 4 for fish, 0 and up for items.
        ReadFishData::fishData = corvid::NewArray<FishDic*>(4);
    }
};

TEST_F(SavaDataTest, MissionsCountTheirCatchesByType)
{
    struct Case
    {
        const char* what;
        int32_t type;
        // The catches needed, one per listed fish for type 3 and a single total in entry 0 for
        // type 4.
        std::vector<int32_t> counts;
        // The fish numbers the mission asks for; the any-fish mission carries -1 instead.
        std::vector<int32_t> fish;
        std::vector<const char*> catches;
        // What the catch-count key must hold once the whole catch list has been fed in.
        std::vector<int32_t> stored;
        bool finished;
    };
    // Two rows worth tracing: type 3 with needs {2, 1} gets one Fish2, stores {0, 1}, and is
    // finished because entry 1 has reached 1 while Fish1 is still at 0. Type 4 with the set {3, 3}
    // adds 2 to entry 0 for a single Fish3, which is still short of 3.
    const Case cases[] = {
        {"type 1 any fish, items do not count", 1, {2}, {-1}, {"Fish1", "Item_0", "Fish3", "Fish2"}, {2}, true},
        {"type 2 counts to its need and stops", 2, {3}, {4}, {"Fish4", "Fish1", "Fish4", "Fish4", "Fish4"}, {3}, true},
        {"type 2 other fish change nothing", 2, {3}, {4}, {"Fish1", "Fish2"}, {0}, false},
        {"type 3 one reached count completes", 3, {2, 1}, {1, 2}, {"Fish2"}, {0, 1}, true},
        {"type 3 short of every count", 3, {2, 2}, {1, 2}, {"Fish1", "Fish2"}, {1, 1}, false},
        {"type 4 any of the set, counted in entry 0", 4, {2}, {3, 4}, {"Fish3", "Fish1", "Fish4"}, {2, 0}, true},
        {"type 4 a number listed twice counts twice", 4, {3}, {3, 3}, {"Fish3"}, {2, 0}, false},
    };
    for (const Case& c : cases)
    {
        // The cases share the key "CatchCount12", so counts left by one case would otherwise be
        // the starting counts of the next.
        Prefs().clear();
        SavaData* save = SavaData::New();
        save->InitalcurrentGameFish(Ints(c.counts), Ints(c.fish), c.type);
        // There is one zero per listed fish, not per count: needs {2} with fish {3, 4} start as
        // {0, 0}. This read must come before the key check, as it is what creates the key.
        EXPECT_EQ(Vec(save->GetSaveFish()), std::vector<int32_t>(c.fish.size(), 0)) << c.what;
        EXPECT_TRUE(Prefs().count("CatchCount12")) << c.what << ": the first read stores the zeros";
        for (const char* id : c.catches)
            save->SetSaveFishData(corvid::NewString(id));
        EXPECT_EQ(Vec(PlayerPrefsX::GetIntArray(corvid::NewString("CatchCount12"))), c.stored) << c.what;
        EXPECT_EQ(save->CheckGameFinish(), c.finished) << c.what;
        // The stored flag has to agree with the verdict of CheckGameFinish.
        EXPECT_EQ(save->GetSaveGameCompleteAt(1, 2), c.finished ? 1 : 0) << c.what;
    }
}

TEST_F(SavaDataTest, KeysFlagsAndDefaultsWrittenOnFirstRead)
{
    SavaData* save = SavaData::New();
    EXPECT_EQ(save->GetSaveGameComplete(), 0);
    // at() throws on an absent key, so this also proves that the read above wrote its default.
    EXPECT_EQ(std::get<int32_t>(Prefs().at("Complete12")), 0);
    // The flag value comes first; 3 and 5 pick the record, as in the read that follows.
    save->SetSaveGameCompleteAt(1, 3, 5);
    EXPECT_EQ(save->GetSaveGameCompleteAt(3, 5), 1);
    EXPECT_EQ(save->GetSaveTutorial(), 0);
    save->SetSaveTutorial(1);
    EXPECT_EQ(save->GetSaveTutorial(), 1);
    EXPECT_EQ(save->GetSaveQuestGame(), 0);
    save->SetSaveQuestGame(1);
    EXPECT_EQ(std::get<int32_t>(Prefs().at("Quest12")), 1);

    // An empty mission logs and counts nothing.
    save->InitalcurrentGameFish(Ints({}), Ints({}), 2);
    save->SetSaveFishData(corvid::NewString("Fish1"));
    EXPECT_FALSE(save->CheckGameFinish());
    EXPECT_TRUE(LoggedContaining("error: SavaData: the current mission has no counts"));
}

TEST_F(SavaDataTest, BestWeightsAndLengthsStayInsideTheirRecords)
{
    SavaData* save = SavaData::New();
    // Five slots for four rows: the highest fish number (4) is a slot of its own.
    EXPECT_EQ(save->GetSaveFishWeight()->Length(), 5u);
    EXPECT_EQ(save->GetSaveFishLength()->Length(), 5u);
    save->SetSaveFishWeght(corvid::NewString("Fish4"), 3.5f);
    save->SetSaveFishWeght(corvid::NewString("Fish4"), 2.0f);  // lighter: untouched
    save->SetSaveFishWeght(corvid::NewString("Item_1"), 0.5f); // items share the slot of their number
    EXPECT_FLOAT_EQ(save->GetSaveFishWeightOf(corvid::NewString("Fish4")), 3.5f);
    // No weight was set for Fish1: the 0.5 is that of Item_1, whose number leads to the same slot.
    EXPECT_FLOAT_EQ(save->GetSaveFishWeightOf(corvid::NewString("Fish1")), 0.5f);
    save->SetSaveFishLength(corvid::NewString("Fish4"), 30);
    save->SetSaveFishLength(corvid::NewString("Fish4"), 20);
    save->SetSaveFishLength(corvid::NewString("Item_4"), 99); // item lengths are not recorded
    EXPECT_EQ(save->GetSaveFishLengthOf(corvid::NewString("Fish4")), 30);
    // Reads slot 4 by the item's number and finds the 30 of Fish4, since the 99 was dropped.
    EXPECT_EQ(save->GetSaveShoseLength(corvid::NewString("Item_4")), 30);

    // Numbers outside the records, or none at all: logged, nothing written.
    const std::string before = std::get<std::string>(Prefs().at(SavaData::kLengthKey));
    save->SetSaveFishLength(corvid::NewString("Fish5"), 10);
    save->SetSaveFishLength(corvid::NewString("Fishy"), 10);
    // Comparing the whole stored text shows that no slot changed, not just the one asked for.
    EXPECT_EQ(std::get<std::string>(Prefs().at(SavaData::kLengthKey)), before);
    EXPECT_TRUE(LoggedContaining("error: SavaData: no record slot 5 for \"Fish5\""));
    EXPECT_TRUE(LoggedContaining("error: SavaData: no number in \"Fishy\""));

    // An older, shorter record array grows and keeps its records.
    PlayerPrefsX::SetIntArray(corvid::NewString(SavaData::kLengthKey), Ints({0, 7, 0, 0}));
    // Slot 4 lies past the four stored entries, so the array has to grow to five. The 12 is
    // accepted although Fish4 had 30 before, because the array stored above replaced that record.
    save->SetSaveFishLength(corvid::NewString("Fish4"), 12);
    EXPECT_EQ(Vec(save->GetSaveFishLength()), (std::vector<int32_t>{0, 7, 0, 0, 12}));
}
