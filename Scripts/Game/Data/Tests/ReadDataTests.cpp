// The catch rules: the loot table's draw and id rules, the region from the
// cast and the rod, the catch's weight and length, the texts, mission
// progress, a draw from an empty table, and a seeded run of 100,000 draws.
#include "Scripts/Game/Data/DropChance.h"
#include "Scripts/Game/Data/Global.h"
#include "Scripts/Game/Data/ReadData.h"
#include "Scripts/Game/Data/SavaData.h"
#include "Scripts/Game/Data/Tables.h"
#include "Scripts/Game/Data/Tests/GameDataTestSupport.h"
#include "corvid/ClassLibrary.h"
#include "corvid/ManagedException.h"

#include <cmath>
#include <string>
#include <vector>

using game_data_tests::LoggedContaining;
using game_data_tests::New;
using game_data_tests::QueuedFloats;
using game_data_tests::QueuedInts;
using game_data_tests::U;

namespace
{
corvid::String* S(const char* text)
{
    return corvid::NewString(text);
}

// Builds a loot table in which entry j has weight j of the list, the id Fish(j + 1) and row index
// j, so a drawn index points straight at the weight that caused it.
DropChance* Table(const std::vector<int32_t>& weights)
{
    DropChance* loot = DropChance::New();
    for (size_t j = 0; j < weights.size(); ++j)
        loot->SetDropCurrency(weights[j], S(("Fish" + std::to_string(j + 1)).c_str()), 1, int32_t(j), 1, 1);
    return loot;
}

// New allocates the object without running its constructor, so Construct has to be called by hand,
// and before Awake.
ReadData* NewHub()
{
    ReadData* hub = New<ReadData>();
    hub->Construct();
    hub->Awake();
    return hub;
}
} // namespace

class DropChanceTest : public GameDataFixture
{
};

TEST_F(DropChanceTest, EachEntryOwnsItsIntervalOfTheDraw)
{
    struct Case
    {
        std::vector<int32_t> weights;
        int32_t r;
        int32_t expected;
    };
    // Weights 50, 30 and 20 split the numbers 0 to 99 into 0-49, 50-79 and 80-99, and the values
    // of r sit on both sides of each border. A weight of 0 owns no number: with {0, 10} the draw 0
    // already belongs to entry 1. When the weights sum to 0 the draw gives -1.
    const Case cases[] = {
        {{50, 30, 20}, 0, 0},  {{50, 30, 20}, 49, 0}, {{50, 30, 20}, 50, 1}, {{50, 30, 20}, 79, 1},
        {{50, 30, 20}, 80, 2}, {{50, 30, 20}, 99, 2}, {{0, 10}, 0, 1},       {{0, 10}, 9, 1},
        {{10, 0}, 9, 0},       {{}, 0, -1},           {{0, 0}, 0, -1},
    };
    for (const Case& c : cases)
    {
        DropChance* loot = Table(c.weights);
        // Assigning replaces the whole queue, so a value left over from the case before can't
        // reach this draw.
        QueuedInts() = {c.r};
        EXPECT_EQ(loot->calculateLoot(), c.expected) << "r " << c.r << " of " << c.weights.size() << " entries";
    }
    // The sum the draw is asked for: Range(0, 0) answers 0 for an empty table.
    EXPECT_EQ(Table({})->calculateLootTurtorial(), 1);
}

TEST_F(DropChanceTest, IdsTurnIntoListIndexesByTheirNumber)
{
    DropChance* loot = DropChance::New();
    loot->SetDropCurrency(10, S("Fish3"), 1, 0, 1, 1);
    loot->SetDropCurrency(10, S("Item_3"), 0, 1, 1, 1);
    loot->SetDropCurrency(10, S("Fishy"), 1, 2, 1, 1);
    loot->SetDropCurrency(10, S("Ite"), 0, 3, 1, 1);
    // Fish numbers count from 1 and list indexes from 0, so Fish3 is index 2. Item numbers are
    // used as they stand, so Item_3 is 3.
    EXPECT_EQ(loot->FishArrayIndex(0), 2);
    EXPECT_EQ(loot->FishArrayIndex(1), 3);
    // Fishy has no number after its prefix, and Ite is shorter than the prefix Item_. Both raise
    // instead of giving an index that might hit a wrong row.
    EXPECT_THROW(loot->FishArrayIndex(2), corvid::ManagedException);
    EXPECT_THROW(loot->FishArrayIndex(3), corvid::ManagedException);
    EXPECT_THROW(loot->GetDropCurrency(-1), corvid::ManagedException);
    EXPECT_EQ(loot->GetDropCurrency(1)->rowIndex, 1);
    loot->DropLootTableOrignClear();
    EXPECT_EQ(loot->GetLootTableCount(), 4) << "only the never-filled origin list is cleared";
    loot->SetDropCurrencyClear();
    EXPECT_EQ(loot->GetLootTableCount(), 0);
    EXPECT_TRUE(LoggedContaining("DropChance: loot cleared, entries 0"));
}

// 100,000 draws of the engine's generator with a fixed seed over the weights
// of a check point: each count within five standard deviations of its
// expectation, the weight-0 entry never drawn.
TEST_F(DropChanceTest, SeededDrawsFollowTheWeights)
{
    // The fixed seed gives the same draws in each run, so the bound below can't fail by chance.
    game_data_tests::SeedRandom(20261216);
    const std::vector<int32_t> weights{50, 30, 0, 20};
    DropChance* loot = Table(weights);
    const int32_t draws = 100000;
    std::vector<int32_t> counts(weights.size(), 0);
    for (int32_t i = 0; i < draws; ++i)
    {
        const int32_t j = loot->calculateLoot();
        // Has to be an ASSERT: a -1 would be used as an index into counts on the next line.
        ASSERT_GE(j, 0);
        ++counts[size_t(j)];
        // Lines logged during the draws would otherwise pile up over the whole run.
        if (i % 1000 == 0)
            game_data_tests::Logged().clear();
    }
    for (size_t j = 0; j < weights.size(); ++j)
    {
        // Dividing by 100 gives a probability because the four weights sum to 100; other weights
        // would need their own sum here.
        const double p = weights[j] / 100.0;
        const double expected = draws * p;
        // Five standard deviations of a binomial count. For weight 50 that is 5 * sqrt(100000 *
        // 0.5 * 0.5), about 791 around the expected 50000. For weight 0 it is 0, so a single draw
        // fails.
        const double bound = 5.0 * std::sqrt(draws * p * (1.0 - p));
        EXPECT_LE(std::fabs(counts[j] - expected), bound)
            << "entry " << j << ": " << counts[j] << " draws, " << expected << " expected";
    }
    EXPECT_EQ(counts[2], 0);
}

class ReadDataTest : public GameDataFixture
{
protected:
    // The base SetUp has to come first: it starts the runtime that New allocates from, and it
    // empties Resources(), which would throw away tables loaded earlier.
    void SetUp() override
    {
        GameDataFixture::SetUp();
        ASSERT_TRUE(game_data_tests::LoadGameContent());
        // These statics can still point to objects of the previous test's runtime, which TearDown
        // has shut down, so they are cleared before the readers wake.
        ReadFishData::itemData = nullptr;
        ReadFishData::instance = nullptr;
        ReadBaitData::instance = nullptr;
        ReadFishRodData::instance = nullptr;
        New<ReadFishData>()->Awake();
        // Goes through instance, so it depends on the Awake call just above having set it.
        ReadFishData::instance->ReadFish();
        New<ReadBaitData>()->Awake();
        New<ReadFishRodData>()->Awake();
        m_Hub = NewHub();
    }

    ReadData* m_Hub = nullptr;
};

TEST_F(ReadDataTest, TheRegionFollowsTheCastAndTheRod)
{
    struct Case
    {
        int32_t rod; // 0 and 1 "Deep" (3), 4 "Abyss" (4)
        int32_t location;
        int32_t checkPoint;
        int32_t distance;
        int32_t region;
    };
    // With rod 4 at location 1 the region equals the distance up to 3 and stays 3 beyond it. The
    // weaker rods 0 and 1 reach one region less, but not below 1: distance 2 gives 1, and 3 gives
    // 2. The check point counts as well: at location 0, distance 3 gives 2 at check point 2 and 3
    // at check point 4.
    const Case cases[] = {
        {4, 1, 1, 1, 1}, {4, 1, 1, 2, 2}, {4, 1, 1, 3, 3}, {4, 1, 1, 4, 3}, {4, 0, 2, 3, 2}, {4, 0, 4, 3, 3},
        {4, 1, 1, 5, 3}, {0, 1, 1, 1, 1}, {0, 1, 1, 2, 1}, {0, 1, 1, 3, 2}, {1, 1, 1, 4, 2}, {1, 1, 1, 0, 2},
    };
    for (const Case& c : cases)
    {
        Global::fishRodNum = c.rod;
        Global::sceneNumber = c.location;
        Global::checkPointNumber = c.checkPoint;
        // Takes over the rod, location and check point from Global, so it runs after they are set
        // and before CheckRegin, which fills the loot table from them.
        m_Hub->GetEqu();
        EXPECT_EQ(m_Hub->CheckRegin(c.distance), c.region)
            << "rod " << c.rod << " at " << c.location << "/" << c.checkPoint << ", distance " << c.distance;
        // The table holds the check point's rows of that tier, in their order, weighted by probability x 100.
        int32_t rows = 0;
        for (int32_t i = 0; i < m_Hub->currentCatchList->Count(); ++i)
            if (m_Hub->currentCatchList->Get(i)->tier == c.region)
            {
                // rows counts the matching rows so far. It falls behind i once a row of another
                // tier has been passed, which is why the entry has to carry its own row index.
                DropCurrency* entry = m_Hub->dropChance->GetDropCurrency(rows++);
                EXPECT_EQ(entry->rowIndex, i);
                // The cast cuts and doesn't round, so a product just under a whole number becomes
                // the number below; the same has to happen where the loot table is filled.
                EXPECT_EQ(entry->weight, int32_t(m_Hub->currentCatchList->Get(i)->probability * 100.0));
            }
        EXPECT_EQ(m_Hub->dropChance->GetLootTableCount(), rows);
    }
    // Harbour 0, check point 1, tier 1: Perch 50, Roach 30, Tin Can 20.
    Global::fishRodNum = 0;
    Global::sceneNumber = 0;
    Global::checkPointNumber = 0;
    m_Hub->GetEqu();
    EXPECT_EQ(Global::checkPointNumber, 1) << "check point 0 starts at 1";
    EXPECT_EQ(m_Hub->CheckRegin(1), 1);
    ASSERT_EQ(m_Hub->dropChance->GetLootTableCount(), 3);
    EXPECT_EQ(U(m_Hub->dropChance->GetDropCurrency(2)->itemId), "Item_1");
    // The third entry is the Tin Can, an Item_ row, hence kind 0 where fish have 1.
    EXPECT_EQ(m_Hub->dropChance->GetDropCurrency(2)->kind, 0);
    EXPECT_EQ(m_Hub->dropChance->GetDropCurrency(0)->weight, 50);
}

TEST_F(ReadDataTest, ARodWithoutARegionKeepsTheLastOne)
{
    Global::sceneNumber = 1;
    Global::checkPointNumber = 1;
    m_Hub->GetEqu();
    FishRodDic* shore = New<FishRodDic>();
    m_Hub->equippedRod = shore; // drop region 0
    EXPECT_EQ(m_Hub->CheckRegin(3), 0);
    EXPECT_EQ(m_Hub->dropChance->GetLootTableCount(), 0) << "before any region the loot table stays empty";
    m_Hub->equippedRod = ReadFishRodData::instance->GetFishRodData(4);
    EXPECT_EQ(m_Hub->CheckRegin(2), 2);
    m_Hub->equippedRod = shore;
    // The shore rod finds no region at distance 4, so the answer is the 2 that rod 4 got just
    // before, and the loot table stays filled.
    EXPECT_EQ(m_Hub->CheckRegin(4), 2);
    EXPECT_GT(m_Hub->dropChance->GetLootTableCount(), 0);
}

TEST_F(ReadDataTest, WeightAndLengthFollowTheBonuses)
{
    // One record each: base weight 10, base length 20, rod and bait bonus 0.1 (r = w = 2).
    FishDic* fish = New<FishDic>();
    fish->id = S("Fish1");
    fish->baseWeight = 10.0f;
    fish->baseLength = 20;
    fish->rarity = 3;
    fish->force = 4.5f;
    ReadFishData::fishData = corvid::NewArray<FishDic*>(1);
    ReadFishData::fishData->Data()[0] = fish;
    ReadFishRodData::rodData->Data()[0]->catchBonus = 0.1f;
    ReadBaitData::baitData->Data()[0]->catchBonus = 0.1f;
    Global::fishRodNum = Global::baitSwitchNum = 0;
    m_Hub->dropChance = DropChance::New();
    // A table made by hand with one entry, so any draw lands on row 0, the fish set up above, and
    // no CheckRegin call is needed.
    m_Hub->dropChance->SetDropCurrency(100, S("Fish1"), 1, 0, 2, 3);
    struct Case
    {
        float x;
        float weight;
    };
    // The weight is the base weight times the drawn x, plus r and w: 10 * 0.4 + 2 + 2 = 8, then 14
    // for 1.0 and 11 for 0.7. The length is 20 + 2 + 2 = 24 for each of them, as x takes no part
    // in it.
    for (const Case& c : {Case{0.4f, 8.0f}, Case{1.0f, 14.0f}, Case{0.7f, 11.0f}})
    {
        // The int feeds the loot draw and the float is x. Without them both would come from the
        // seeded generator.
        QueuedInts() = {0};
        QueuedFloats() = {c.x};
        m_Hub->SetFishNumProbability(0);
        EXPECT_FLOAT_EQ(m_Hub->GetFishWeightValue(), c.weight) << "x " << c.x;
        EXPECT_EQ(m_Hub->GetFishingLengthValue(), 24);
        EXPECT_EQ(m_Hub->GetDataFish(), 0);
        EXPECT_EQ(m_Hub->GetFishLevel(), 2);
        EXPECT_EQ(m_Hub->GetTier(), 2);
        EXPECT_EQ(m_Hub->GetDataFishType(), 1);
        EXPECT_EQ(m_Hub->GetFishRairty(), 3);
        EXPECT_EQ(m_Hub->GetFishStar(), 3);
        EXPECT_FLOAT_EQ(m_Hub->GetFishForce(), 4.5f);
    }
    // Length sums of 22.5 and 23.5 round to the even neighbour.
    ReadFishRodData::rodData->Data()[0]->catchBonus = 0.05f; // r = 1.5
    ReadBaitData::baitData->Data()[0]->catchBonus = 0.0f;    // w = 1
    for (int32_t base : {20, 21})
    {
        fish->baseLength = base;
        QueuedInts() = {0};
        m_Hub->SetFishNumProbability(0);
        // 20 + 1.5 + 1 = 22.5 goes down to 22 and 21 + 1.5 + 1 = 23.5 goes up to 24. Rounding
        // halves up would give 23 for the first, so the two bases together tell the rules apart.
        EXPECT_EQ(m_Hub->GetFishingLengthValue(), base == 20 ? 22 : 24) << "base " << base;
    }
    EXPECT_EQ(ReadData::RoundToInt32(2.5f), 2);
    EXPECT_EQ(ReadData::RoundToInt32(-3.5f), -4);
    // 3e9 is past 2147483647, the largest int32, and raises instead of wrapping round.
    EXPECT_THROW(ReadData::RoundToInt32(3e9f), corvid::ManagedException);
}

// Fault mended: a draw that finds nothing used to read loot entry -1.
TEST_F(ReadDataTest, ADrawFromAnEmptyTableGivesNoCatchWithAReason)
{
    Global::sceneNumber = 1;
    Global::checkPointNumber = 1;
    m_Hub->GetEqu();
    m_Hub->SetFishNumProbability(0);
    EXPECT_EQ(m_Hub->dropChance, nullptr) << "no loot table: no draw";
    m_Hub->equippedRod = New<FishRodDic>(); // no region: the table stays empty
    m_Hub->CheckRegin(2);
    m_Hub->SetFishNumProbability(0);
    EXPECT_EQ(m_Hub->GetDataFish(), -1);
    EXPECT_EQ(m_Hub->lootIndex, -1);
    // A draw without a catch leaves weight and length at zero, so values of an earlier catch can't
    // be shown for it.
    EXPECT_EQ(m_Hub->GetFishWeightValue(), 0.0f);
    EXPECT_EQ(m_Hub->GetFishingLengthValue(), 0);
    EXPECT_TRUE(
        LoggedContaining("error: ReadData: no catch: the loot table of location 1 check point 1 region 0 has 0"));
    // With lootIndex at -1 these getters answer 0 and don't look up an entry.
    EXPECT_EQ(m_Hub->GetTier(), 0);
    EXPECT_EQ(m_Hub->GetDataFishType(), 0);
    // The tutorial's fixed entry 1 on a table of one entry: no catch either.
    m_Hub->dropChance->SetDropCurrency(100, S("Fish1"), 1, 0, 1, 1);
    m_Hub->SetFishNumProbability(1);
    EXPECT_EQ(m_Hub->GetDataFish(), -1);
    m_Hub->dropChance->SetDropCurrency(100, S("Fish2"), 1, 1, 1, 1);
    m_Hub->SetFishNumProbability(1);
    EXPECT_EQ(m_Hub->GetDataFish(), 1) << "the tutorial lands entry 1, Fish2";
}

TEST_F(ReadDataTest, WeightsAndLengthsAsTexts)
{
    struct WeightCase
    {
        float weight;
        bool record;
        const char* text;
    };
    // In the plain form 9.99 and 10.0 stand on either side of the step from two decimals to one,
    // and 100 has none. In the record form 12.25 becomes 12.3: the half goes away from zero, not
    // to the even digit as in RoundToInt32.
    const WeightCase weights[] = {
        {100.0f, false, "100"}, {10.0f, false, "10.0"}, {9.99f, false, "9.99"}, {0.0f, false, "0.00"},
        {-1.5f, false, "-1.5"}, {12.25f, true, "12.3"}, {-2.5f, true, "-2.5"},
    };
    for (const WeightCase& c : weights)
        EXPECT_EQ(U(ReadData::WeightText(c.weight, c.record)), c.text) << c.weight;
    struct LengthCase
    {
        int32_t inches;
        bool record;
        const char* text;
    };
    // Twelve inches make a foot, so 30 is 2 * 12 + 6. Under a foot the record form ends in "in"
    // and the plain form in the inch mark. Division cuts toward zero, so -13 splits into -1 foot
    // and -1 inch and the sign appears twice.
    const LengthCase lengths[] = {
        {30, true, "2'6\""},   {11, true, "11 in"},  {11, false, "11\""},
        {-11, false, "-11\""}, {12, false, "1'0\""}, {-13, false, "-1'-1\""},
    };
    for (const LengthCase& c : lengths)
        EXPECT_EQ(U(ReadData::LengthText(c.inches, c.record)), c.text) << c.inches;

    Global::sceneNumber = 0;
    Global::checkPointNumber = 1;
    m_Hub->GetEqu();
    m_Hub->SetFishLengthtRecord(S("Fish2"), 30);
    m_Hub->SetFishWeightRecord(S("Fish2"), 1.25f);
    EXPECT_EQ(U(m_Hub->GetFishLenghtRecord(S("Fish2"))), "2'6\"");
    EXPECT_EQ(U(m_Hub->GetFishWeightRecordText(S("Fish2"))), "1.25");
    EXPECT_FLOAT_EQ(m_Hub->GetFishWeightRecordValue(S("Fish2")), 1.25f);
    // Fish2 sits at index 2 of the record array, unlike the fish list, where FishArrayIndex turns
    // the same kind of id into its number less one.
    EXPECT_FLOAT_EQ(m_Hub->GetFishWeightRecord()->Data()[2], 1.25f);
}

TEST_F(ReadDataTest, MissionProgressAndItsText)
{
    struct Case
    {
        int32_t checkPoint;
        std::vector<const char*> catches;
        const char* text;
        bool complete;
    };
    // Harbour 0: 1 any 3 fish, 2 two Perch, 3 two Perch and one Bream, 4 two of Pike or Tench.
    const Case cases[] = {
        {1, {"Fish2", "Item_0"}, "Catch any 3 fish (1/3)", false},
        {2, {"Fish1", "Fish1"}, "Catch 2 Perch (2/2)", true},
        {3, {"Fish1", "Fish3"}, "Catch 2 Perch [1/2] and 1 Bream [1/1]", true},
        {4, {"Fish7"}, "Catch 2 of Pike or Tench (1/2)", false},
    };
    Global::sceneNumber = 0;
    for (const Case& c : cases)
    {
        Global::checkPointNumber = c.checkPoint;
        m_Hub->GetEqu();
        for (const char* id : c.catches)
            m_Hub->SetFishGameRecord(S(id));
        // Item_0 is no fish, so the first case stops at 1 of 3. In the last case Fish7 alone
        // counts toward the shared two of Pike or Tench.
        EXPECT_EQ(U(m_Hub->QuestMiniText()), c.text);
        // True just for the call that finds the mission newly complete. The lasting mark is read
        // through GetFishGameCompleteAt, so the order of these three checks matters.
        EXPECT_EQ(m_Hub->CheckFishGameRecord(), c.complete) << c.text;
        EXPECT_EQ(m_Hub->GetFishGameCompleteAt(0, c.checkPoint), c.complete ? 1 : 0) << c.text;
        EXPECT_FALSE(m_Hub->CheckFishGameRecord()) << "a complete mission is not completed twice";
    }
    // A complete mission counts no further catches.
    Global::checkPointNumber = 2;
    m_Hub->GetEqu();
    m_Hub->SetFishGameRecord(S("Fish1"));
    EXPECT_EQ(U(m_Hub->QuestMiniText()), "Catch 2 Perch (2/2)");

    // The quest flag: true once per mission, also for a new hub (a restart).
    EXPECT_TRUE(m_Hub->CheckQuestFishGame());
    EXPECT_FALSE(m_Hub->CheckQuestFishGame());
    // The second hub has fields of its own, so the false below shows that the quest flag is kept
    // outside the object.
    ReadData* later = NewHub();
    later->GetEqu();
    EXPECT_FALSE(later->CheckQuestFishGame());
    Global::checkPointNumber = 3;
    later->GetEqu();
    EXPECT_TRUE(later->CheckQuestFishGame());
    EXPECT_FALSE(later->GetFishTutorial());
    later->SetFishTutorial(1);
    // Set through the later hub and read through the first, so the tutorial mark isn't a field of
    // either.
    EXPECT_TRUE(m_Hub->GetFishTutorial());
}

TEST_F(ReadDataTest, HarboursLoadOnceAndLookUpsFollowTheLocation)
{
    m_Hub->SetGameData(2);
    ReadGameData* second = m_Hub->harbourData->Data()[2];
    // Without this a slot that stayed null would pass the comparison after the second SetGameData.
    ASSERT_NE(second, nullptr);
    m_Hub->SetGameData(2);
    EXPECT_EQ(m_Hub->harbourData->Data()[2], second) << "a filled slot is never reloaded";
    m_Hub->SetGameData(7); // nothing
    EXPECT_EQ(m_Hub->harbourData->Data()[0], nullptr);
    Global::sceneNumber = 3;
    // Harbour 3 has a check point 5 but no 6. A check point past the end gives null, while a
    // location past the end raises, as the call at location 4 shows.
    EXPECT_EQ(m_Hub->GetCheckPonin(6), nullptr);
    ASSERT_NE(m_Hub->GetCheckPonin(5), nullptr);
    // This test made no SetGameData(3) call; looking up a check point at location 3 is enough to
    // have the slot filled.
    EXPECT_NE(m_Hub->harbourData->Data()[3], nullptr);
    // Check point 0 stands for the first one, so both numbers give the same mission object.
    EXPECT_EQ(m_Hub->GetGameMission(0), m_Hub->GetGameMission(1));
    EXPECT_EQ(U(m_Hub->GetGameMission(2)->missionText), "Catch 2 Mackerel");
    Global::baitSwitchNum = 2;
    EXPECT_EQ(U(m_Hub->ChangeBait()->baitName), "Shrimp");
    Global::sceneNumber = 4;
    EXPECT_THROW(m_Hub->GetCheckPonin(1), corvid::ManagedException);
    // Rod change: the draw happens again only once a loot table exists.
    Global::sceneNumber = 0;
    Global::fishRodNum = 3;
    // CheckRegin hasn't run on this hub, so there is no loot table yet and the call changes just
    // the rod.
    m_Hub->ChangeFishRod();
    EXPECT_EQ(U(m_Hub->equippedRod->rodName), "Carbon Rod");
}
