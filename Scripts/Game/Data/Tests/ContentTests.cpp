// The authored tables in Content/Tables read by the game's readers: no logged
// fault, the fish numbering the catch draw relies on, five missions a
// location, draw weights of 100 per tier, and a first upgrade within reach.
#include "Runtime/Utilities/BuildPath.h"
#include "Scripts/Game/Data/Tables.h"
#include "Scripts/Game/Data/Tests/GameDataTestSupport.h"
#include "corvid/ClassLibrary.h"

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

ORRERY_DECLARE_BUILD_PATH(ORRERY_GAME_CONTENT_DIR);

using game_data_tests::New;
using game_data_tests::U;

namespace
{
// A file that cannot be opened gives an empty string and no error here; the check in SetUp is what
// reports it.
std::string ReadSource(const std::string& name)
{
    // Binary mode hands the reader the line ends exactly as they are stored.
    std::ifstream file(std::string(ORRERY_GAME_CONTENT_DIR) + "/Tables/" + name + ".csv", std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace

class ContentTest : public GameDataFixture
{
protected:
    void SetUp() override
    {
        GameDataFixture::SetUp();
        for (const char* name : {"FishTable", "BaitTable", "RodTable", "Harbour0", "Harbour1", "Harbour2", "Harbour3"})
        {
            Resource(("Tables/" + std::string(name)).c_str()) = ReadSource(name);
            // A fatal failure in SetUp keeps the test body from running, so a missing table is
            // reported by name instead of as a chain of later errors.
            ASSERT_FALSE(Resource(("Tables/" + std::string(name)).c_str()).empty()) << name;
        }
        // These are class statics that outlive a single test, so whatever an earlier test left in
        // them is cleared first.
        ReadFishData::instance = nullptr;
        ReadFishData::itemData = nullptr;
    }
};

TEST_F(ContentTest, EveryTableReadsWithoutAFaultAndKeepsItsInvariants)
{
    ReadFishData* fish = New<ReadFishData>();
    fish->ReadFish();
    ReadBaitData* baits = New<ReadBaitData>();
    baits->Awake();
    ReadFishRodData* rods = New<ReadFishRodData>();
    rods->Awake();
    // With a count of zero the loops below would pass without checking anything.
    ASSERT_GT(fish->fishCount, 0);
    ASSERT_GT(fish->itemCount, 0);
    // Collects the ids of both fish and items, so that each harbour row can be looked up in one
    // set.
    std::set<std::string> ids;
    for (int32_t k = 0; k < fish->fishCount; ++k)
    {
        // Skipping the four letters of "Fish1" leaves 1, which belongs to index 0. An id without a
        // number reads as 0 and can never equal k + 1.
        EXPECT_EQ(ReadGameData::CheckNum(fish->GetFishData(k)->id, 4), k + 1) << "fish numbers count from 1";
        ids.insert(U(fish->GetFishData(k)->id));
    }
    for (int32_t m = 0; m < fish->itemCount; ++m)
    {
        // Five characters are skipped here because of the underscore: "Item_0" leaves 0.
        EXPECT_EQ(ReadGameData::CheckNum(ReadFishData::itemData->Get(m)->id, 5), m) << "item numbers count from 0";
        ids.insert(U(ReadFishData::itemData->Get(m)->id));
    }
    // A first upgrade costs no more than a few catches of the cheapest fish.
    ASSERT_GE(ReadFishRodData::GetFishRodLength(), 2);
    // Records 0 and 1 are both read below, so fewer than two has to end the test.
    ASSERT_GE(ReadBaitData::GetBaitLength(), 2);
    EXPECT_EQ(rods->GetFishRodData(0)->price, 0);
    EXPECT_EQ(baits->GetBaitData(0)->price, 0);
    EXPECT_LE(rods->GetFishRodData(1)->price, 10 * fish->GetFishData(1)->price);
    EXPECT_LE(baits->GetBaitData(1)->price, 10 * fish->GetFishData(1)->price);
    // A rod without a drop region never fills the loot table: nothing could be caught with it.
    for (int32_t r = 0; r < ReadFishRodData::GetFishRodLength(); ++r)
        EXPECT_NE(rods->GetFishRodData(r)->dropRegion, 0) << "rod " << r;

    for (const char* table : ReadGameData::kHarbourTables)
    {
        // A new object for each table starts with empty catch lists, so rows of one harbour cannot
        // count towards the next.
        ReadGameData* harbour = ReadGameData::New();
        harbour->ReadHarborData(corvid::NewString(table));
        for (int32_t checkPoint = 1; checkPoint <= 5; ++checkPoint)
        {
            // Missions are indexed from 0 while check points count from 1, hence the minus one.
            ASSERT_NE(harbour->GetMisson(checkPoint - 1), nullptr) << table << " " << checkPoint;
            std::map<int32_t, int32_t> weightByTier;
            corvid::List<GameReadData*>* rows = harbour->CatchList(checkPoint);
            for (int32_t i = 0; i < rows->Count(); ++i)
            {
                GameReadData* row = rows->Get(i);
                EXPECT_TRUE(ids.count(U(row->id))) << table << ": " << U(row->id);
                EXPECT_GE(row->stars, 1) << table << ": " << U(row->id);
                // The fraction becomes a whole percentage, cut towards zero: a probability of 0.25
                // adds 25 to its tier.
                weightByTier[row->tier] += int32_t(row->probability * 100.0);
            }
            // Comparing whole maps also fails when a tier is missing or a fourth one appears, not
            // just when a sum differs from 100.
            EXPECT_EQ(weightByTier, (std::map<int32_t, int32_t>{{1, 100}, {2, 100}, {3, 100}}))
                << table << " " << checkPoint;
        }
    }
    for (const std::string& line : game_data_tests::Logged())
        EXPECT_EQ(line.rfind("error: ", 0), std::string::npos) << line;
}
