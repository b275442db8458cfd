// The fish, bait, rod and harbour readers on small tables, and the faults of
// bad cells; the authored content is checked in ContentTests.
#include "Scripts/Game/Data/Tables.h"
#include "Scripts/Game/Data/Tests/GameDataTestSupport.h"
#include "corvid/ClassLibrary.h"
#include "corvid/ManagedException.h"

#include <string>
#include <vector>

using game_data_tests::LoggedContaining;
using game_data_tests::New;
using game_data_tests::U;

namespace
{
// A null array gives an empty vector, so a list that was never made shows up as a failed
// comparison instead of a crash.
std::vector<int32_t> Ints(corvid::ArrayOf<int32_t>* values)
{
    std::vector<int32_t> result;
    for (uintptr_t i = 0; values && i < values->Length(); ++i)
        result.push_back(values->Data()[i]);
    return result;
}
} // namespace

// Gives each test readers that start from nothing, because the tables and the published instances
// are static and outlive a single test.
class TablesTest : public GameDataFixture
{
protected:
    void SetUp() override
    {
        GameDataFixture::SetUp();
        // Awake leaves an already published reader in place, so without this reset a reader from
        // an earlier test would still be the instance and the checks on it would fail.
        ReadFishData::instance = nullptr;
        ReadFishData::fishData = nullptr;
        ReadFishData::itemData = nullptr;
        ReadBaitData::instance = nullptr;
        ReadBaitData::baitData = nullptr;
        ReadFishRodData::instance = nullptr;
        ReadFishRodData::rodData = nullptr;
    }
};

TEST_F(TablesTest, FishAndItemsSplitIntoTheirLists)
{
    // Items stand between the fish on purpose: the position of a row in the table then differs
    // from its index in either list.
    Resource("Tables/FishTable") = "id,name,weight,price,length,rarity,force\n"
                                   "Fish1,Perch,1.5,20,10,1,2.5\n"
                                   "Item_0,Boot,0.5,1,5,1,0.1\n"
                                   "Fish2,Carp,3,40,20,2,4\n"
                                   "Fish3,Pike,6.25,90,30,3,7\n"
                                   "Item_1,Tin,0.2,1,3,1,0.1\n"
                                   "Fish4,Eel,2,60,25,2,5\n";
    ReadFishData* reader = New<ReadFishData>();
    reader->Awake();
    reader->Start();
    EXPECT_EQ(ReadFishData::instance, reader);
    // The fish array has a slot for each of the six rows, items included. The four fish fill slots
    // 0 to 3, which is why slots 4 and 5 are null below while index 6 throws.
    ASSERT_EQ(ReadFishData::GetFishRodLength(), 6);
    EXPECT_EQ(reader->fishCount, 4);
    EXPECT_EQ(reader->itemCount, 2);
    EXPECT_EQ(ReadFishData::itemData->Count(), 2);
    EXPECT_EQ(reader->GetFishData(4), nullptr);
    EXPECT_EQ(reader->GetFishData(5), nullptr);
    // Index 2 is the third fish, although Fish3 is the fourth data row: Item_0 takes no slot among
    // the fish.
    FishDic* pike = reader->GetFishData(2);
    EXPECT_EQ(U(pike->id), "Fish3");
    EXPECT_EQ(U(pike->fishName), "Pike");
    EXPECT_FLOAT_EQ(pike->baseWeight, 6.25f);
    EXPECT_EQ(pike->price, 90);
    EXPECT_EQ(pike->baseLength, 30);
    EXPECT_EQ(pike->rarity, 3);
    EXPECT_FLOAT_EQ(pike->force, 7.0f);
    // Items are counted in their own list, so the second item is at index 1 even though it is the
    // fifth data row.
    EXPECT_EQ(U(reader->GetShoseData(1)->fishName), "Tin");
    EXPECT_THROW(reader->GetFishData(6), corvid::ManagedException);

    ReadFishData* second = New<ReadFishData>();
    // A second Awake must not replace the published instance.
    second->Awake();
    EXPECT_EQ(ReadFishData::instance, reader) << "the first reader stays published";
}

TEST_F(TablesTest, ABadCellEndsTheReadWithTheClassLibraryErrorKeepingEarlierRows)
{
    struct Case
    {
        const char* what;
        const char* table;
        // The class name of the managed exception that is expected.
        const char* raised;
        // How many fish were stored before the faulty cell ended the read.
        int32_t fishBefore;
    };
    // In the first row Perch is stored, then "heavy" in Carp's weight column raises the error,
    // leaving a count of 1. A row that is cut short fails like a missing column: Carp has three
    // cells, so the lookup of its next column finds no key.
    const Case cases[] = {
        {"bad number", "id,name,weight,price,length,rarity,force\nFish1,Perch,2,20,10,1,3\nFish2,Carp,heavy,4,20,1,1\n",
         "FormatException", 1},
        {"bad integer", "id,name,weight,price,length,rarity,force\nFish1,Perch,2,4x,10,1,3\n", "FormatException", 0},
        {"missing column", "id,name,weight,price,length,rarity\nFish1,Perch,2,20,10,1\n", "KeyNotFoundException", 0},
        {"short row", "id,name,weight,price,length,rarity,force\nFish1,Perch,2,20,10,1,3\nFish2,Carp,3\n",
         "KeyNotFoundException", 1},
    };
    for (const Case& c : cases)
    {
        Resource("Tables/FishTable") = c.table;
        // A new reader per case starts its own fishCount, so the expected counts do not add up
        // across the cases.
        ReadFishData* reader = New<ReadFishData>();
        // Stays empty when nothing is thrown, which then fails the comparison with the expected
        // name.
        std::string raised;
        try
        {
            // ReadFish lets the exception out to the caller, so the test can see its class; the
            // loads done at start-up log it instead, as the next test shows.
            reader->ReadFish();
        }
        catch (const corvid::ManagedException& exception)
        {
            raised = exception.Get()->klass->name;
        }
        EXPECT_EQ(raised, c.raised) << c.what;
        EXPECT_EQ(reader->fishCount, c.fishBefore) << c.what;
        // Slot 0 holds a fish only when a row was read before the fault.
        if (c.fishBefore)
        {
            EXPECT_EQ(U(reader->GetFishData(0)->fishName), "Perch") << c.what;
        }
    }
}

TEST_F(TablesTest, StartUpLoadsLogADamagedTableOnceByNameAndKeepItsRows)
{
    // Two rows are damaged, "oops" and "also bad", but the read stops at the first, so only one
    // message may appear.
    Resource("Tables/BaitTable") = "first,bonus,attraction,hook,spare,price,name\n"
                                   "A,1,x,2,0.5,10,Worm\n"
                                   "B,oops,x,2,0.5,10,Fly\n"
                                   "C,also bad,x,2,0.5,10,Grub\n";
    // Clears what was logged earlier, so the size check below counts the messages of this Awake
    // alone.
    game_data_tests::Logged().clear();
    New<ReadBaitData>()->Awake();
    // The length is that of the whole table, three rows, even though only the first was read
    // completely; users of the array must expect null entries after a fault.
    ASSERT_EQ(ReadBaitData::GetBaitLength(), 3);
    EXPECT_EQ(U(ReadBaitData::baitData->Data()[0]->baitName), "Worm");
    EXPECT_EQ(ReadBaitData::baitData->Data()[2], nullptr) << "nothing is read after the fault";
    ASSERT_EQ(game_data_tests::Logged().size(), 1u);
    EXPECT_TRUE(LoggedContaining("Table Tables/BaitTable could not be read: FormatException"));

    // "FishX" has no digits after its prefix, so the mission row raises the FormatException after
    // Perch has already been stored for check point 1.
    Resource("Tables/Harbour3") = "id,name,spec,tier,star,probability\nFish1,Perch,1,1,A,0.5\nMissionM,1,FishX\n";
    ReadGameData* harbour = ReadGameData::New();
    // LoadHarborData catches the fault and logs it with the table name, while ReadHarborData
    // passes it on to its caller.
    harbour->LoadHarborData("Tables/Harbour3");
    EXPECT_EQ(harbour->CatchList(1)->Count(), 1);
    EXPECT_TRUE(LoggedContaining("Table Tables/Harbour3 could not be read: FormatException"));
}

TEST_F(TablesTest, MissingTableIsLoggedAndEmpty)
{
    ReadBaitData* baits = New<ReadBaitData>();
    baits->Awake();
    // The length can still be asked for when the table is absent, and is 0.
    EXPECT_EQ(ReadBaitData::GetBaitLength(), 0);
    EXPECT_TRUE(LoggedContaining("error: CSVReader: no table \"Tables/BaitTable\""));
}

TEST_F(TablesTest, BaitsAndRodsWithTheirFixedTexts)
{
    Resource("Tables/BaitTable") = "first,bonus,attraction,hook,spare,price,name\n"
                                   "b,0.25,Lake,9,1.5,120,Worm\n";
    Resource("Tables/RodTable") = "first,bonus,region,rating1,rating2,strength,price,name\n"
                                  "r,0.1,Deep,0.5,0.75,12.5,300,Reed\n"
                                  "r,0.2,Abyss,0.5,0.75,20,900,Carbon\n"
                                  "r,0,Shallow,0.5,0.75,5,0,Stick\n";
    ReadBaitData* baits = New<ReadBaitData>();
    baits->Awake();
    ASSERT_EQ(ReadBaitData::GetBaitLength(), 1);
    BaitDic* worm = baits->GetBaitData(0);
    EXPECT_FLOAT_EQ(worm->catchBonus, 0.25f);
    EXPECT_EQ(U(worm->attraction), "Lake");
    EXPECT_EQ(worm->hookValue, 9);
    EXPECT_FLOAT_EQ(worm->spareValue, 1.5f);
    EXPECT_EQ(worm->price, 120);
    EXPECT_EQ(U(worm->baitName), "Worm");

    ReadFishRodData* rods = New<ReadFishRodData>();
    rods->Awake();
    ASSERT_EQ(ReadFishRodData::GetFishRodLength(), 3);
    // The region text is turned into a number: Deep gives 3, Abyss 4 and Shallow 0.
    EXPECT_EQ(rods->GetFishRodData(0)->dropRegion, 3);
    EXPECT_EQ(rods->GetFishRodData(1)->dropRegion, 4);
    EXPECT_EQ(rods->GetFishRodData(2)->dropRegion, 0);
    EXPECT_FLOAT_EQ(rods->GetFishRodData(0)->strength, 12.5f);
    EXPECT_EQ(rods->GetFishRodData(1)->price, 900);
    EXPECT_EQ(U(rods->GetFishRodData(2)->rodName), "Stick");

    struct Level
    {
        const char* text;
        int32_t level;
    };
    // The match is case-sensitive and unknown text falls back to 0, so "high" and the empty text
    // give the same level as "Low".
    for (const Level& c : {Level{"Low", 0}, Level{"Mid", 1}, Level{"High", 2}, Level{"high", 0}, Level{"", 0}})
        EXPECT_EQ(ReadBaitData::CheckLevel(corvid::NewString(c.text)), c.level) << c.text;
    // Both checks accept a null text and treat it like an unknown one.
    EXPECT_EQ(ReadFishRodData::CheckLevel(nullptr), 0);
    EXPECT_EQ(ReadFishRodData::CheckDropRegin(nullptr), 0);
}

TEST_F(TablesTest, HarbourBlocksFillCheckPointsAndMissions)
{
    // A mission row closes the block of catches above it. Fish1 and Item_0 go to check point 1,
    // Fish2 after the first mission to check point 2, and Fish9 after the fourth to check point 5.
    // The row that starts with // closes nothing; if it counted, Fish9 would come one block later.
    // The quotes keep "Fish1,Fish3" in a single cell.
    Resource("Tables/Harbour0") = "id,name,spec,tier,star,probability\n"
                                  "Fish1,A,1,1,S1,0.5\n"
                                  "Item_0,B,0,2,S2,0.25\n"
                                  "MissionCatch any three,3,All\n"
                                  "Fish2,C,2,3,S4,0.1\n"
                                  "MissionCatch two and one,2+1,Fish2+Fish7\n"
                                  "//Mission commented out,1,All\n"
                                  "MissionOne of a set,4,\"Fish1,Fish3\"\n"
                                  "MissionA pike,1,Fish3\n"
                                  "Fish9,D,9,1,odd,0.3\n";
    ReadGameData* harbour = ReadGameData::New();
    harbour->ReadHarborData(corvid::NewString("Tables/Harbour0"));
    ASSERT_EQ(harbour->catchList1->Count(), 2);
    EXPECT_EQ(U(harbour->catchList1->Get(0)->id), "Fish1");
    EXPECT_EQ(harbour->catchList1->Get(0)->isFish, 1);
    EXPECT_EQ(harbour->catchList1->Get(1)->isFish, 0);
    EXPECT_EQ(harbour->catchList1->Get(1)->tier, 2);
    EXPECT_EQ(harbour->catchList1->Get(1)->stars, 2);
    EXPECT_FLOAT_EQ(harbour->catchList1->Get(1)->probability, 0.25f);
    ASSERT_EQ(harbour->catchList2->Count(), 1);
    EXPECT_EQ(U(harbour->catchList2->Get(0)->catchName), "C");
    // The star number is taken from the text, so "S4" gives 4; "odd" in the last row has none and
    // gives 0.
    EXPECT_EQ(harbour->catchList2->Get(0)->stars, 4);
    ASSERT_EQ(harbour->catchList5->Count(), 1) << "the row after the fourth mission belongs to check point 5";
    EXPECT_EQ(harbour->catchList5->Get(0)->stars, 0);

    struct Expected
    {
        int32_t type;
        const char* text;
        std::vector<int32_t> counts;
        std::vector<int32_t> fish;
    };
    // The type follows from how the fish cell is written: All gives type 1 with the number -1, a
    // single fish type 2, a list joined by + type 3 with one count per fish, and a comma list type
    // 4 with one count for the whole set.
    const Expected expected[] = {{1, "Catch any three", {3}, {-1}},
                                 {3, "Catch two and one", {2, 1}, {2, 7}},
                                 {4, "One of a set", {4}, {1, 3}},
                                 {2, "A pike", {1}, {3}}};
    for (int32_t i = 0; i < 4; ++i)
    {
        GameMission* mission = harbour->GetMisson(i);
        // Stops the test here, since the checks below read through the pointer.
        ASSERT_NE(mission, nullptr) << i;
        EXPECT_EQ(mission->missionType, expected[i].type) << i;
        EXPECT_EQ(harbour->GetMissonBubbleType(i), expected[i].type) << i;
        EXPECT_EQ(U(mission->missionText), expected[i].text) << i;
        EXPECT_EQ(Ints(mission->counts), expected[i].counts) << i;
        EXPECT_EQ(Ints(mission->fishNumbers), expected[i].fish) << i;
    }
    // There are five mission slots and four missions: slot 4 exists but is empty and gives null,
    // while 5 is outside and throws.
    EXPECT_EQ(harbour->GetMisson(4), nullptr);
    EXPECT_THROW(harbour->GetMisson(5), corvid::ManagedException);
}

TEST_F(TablesTest, HarbourFaultsEndTheReadKeepingWhatWasStored)
{
    // Runs one read and returns the class name of the exception it raised, or an empty text when
    // the read ended normally.
    const auto raisedBy = [](ReadGameData* harbour, const char* table)
    {
        std::string raised;
        try
        {
            harbour->ReadHarborData(corvid::NewString(table));
        }
        catch (const corvid::ManagedException& exception)
        {
            raised = exception.Get()->klass->name;
        }
        return raised;
    };
    std::string text = "id,name,spec,tier,star,probability\n";
    // Makes the missions M0 to M5. The first five fill slots 0 to 4 and the sixth finds no slot,
    // which leaves M4 readable in the last one.
    for (int i = 0; i < 6; ++i)
        text += "MissionM" + std::to_string(i) + ",1,All\n";
    Resource("Tables/Harbour1") = text;
    ReadGameData* harbour = ReadGameData::New();
    EXPECT_EQ(raisedBy(harbour, "Tables/Harbour1"), "IndexOutOfRangeException") << "a sixth mission row";
    EXPECT_EQ(U(harbour->GetMisson(4)->missionText), "M4");

    // Three counts for two fish: the third count is stored, then the fish list runs out.
    Resource("Tables/Harbour2") = "id,name,spec,tier,star,probability\nMissionShort,2+1+4,Fish1+Fish2\n";
    ReadGameData* short3 = ReadGameData::New();
    EXPECT_EQ(raisedBy(short3, "Tables/Harbour2"), "IndexOutOfRangeException");
    EXPECT_EQ(Ints(short3->GetMisson(0)->counts), (std::vector<int32_t>{2, 1, 4}));
    // The fish array is as long as the list of counts, so its third entry exists and keeps the 0
    // it was created with.
    EXPECT_EQ(Ints(short3->GetMisson(0)->fishNumbers), (std::vector<int32_t>{1, 2, 0}));

    struct Kind
    {
        const char* id;
        int32_t kind;
    };
    // A mission that is commented out has a kind of its own, 2, which lets the reader tell it from
    // a live mission; an empty id gives -1.
    for (const Kind& c : {Kind{"Fish1", 0}, Kind{"MissionX", 1}, Kind{"//MissionX", 2}, Kind{"", -1}})
        EXPECT_EQ(ReadGameData::CheckTypeFish(corvid::NewString(c.id)), c.kind) << c.id;
    // The second argument is where the digits begin: from index 4 "Fish12" leaves "12". "Fish"
    // leaves nothing from there, and the strict parse below turns that into a FormatException.
    EXPECT_EQ(ReadGameData::CheckNum(corvid::NewString("Fish12"), 4), 12);
    bool raised = false;
    try
    {
        ReadGameData::CheckNum(corvid::NewString("Fish"), 4);
    }
    catch (const corvid::ManagedException& exception)
    {
        raised = std::string(exception.Get()->klass->name) == "FormatException";
    }
    EXPECT_TRUE(raised) << "CheckNum parses strictly";
}

TEST_F(TablesTest, ModelCopiesNeedTheirListAndAnIndexInIt)
{
    // The copies themselves are made in the player (the game's end-to-end session).
    ReadFishRodData* rods = game_data_tests::New<ReadFishRodData>();
    EXPECT_THROW(rods->CreatFishRodGameObject(0), corvid::ManagedException) << "no models set";
    // The list now exists but is empty, so even index 0 is outside it.
    rods->rodModels = corvid::List<OrreryEngine::GameObject*>::New();
    EXPECT_THROW(rods->CreatFishRodGameObject(0), corvid::ManagedException) << "an index outside the list";
    ReadFishData* fish = game_data_tests::New<ReadFishData>();
    fish->gameItemModels = corvid::List<OrreryEngine::GameObject*>::New();
    // A negative index must be refused as well, not used to reach in front of the list.
    EXPECT_THROW(fish->CreatGameShooseGameObject(-1), corvid::ManagedException);
    EXPECT_THROW(game_data_tests::New<ReadBaitData>()->CreatBaitGameObject(0), corvid::ManagedException);
}
