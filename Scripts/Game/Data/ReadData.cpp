/*
 * Decides what a cast brings up, works out its weight, length, tier and rarity, and words these,
 * the saved records and the mission progress as text. GetEqu looks up the rod, the bait and the
 * check point's catch rows; CheckRegin then fills the drop table with the rows of one region,
 * SetFishNumProbability draws an entry from it, and calculateFishWeight turns that entry into the
 * catch values the getters answer. The order matters: CheckRegin raises without an equipped rod
 * and adds no rows without a catch list, and a draw without a drop table does nothing. Records and
 * mission counts live in the SavaData object, which GetEqu replaces through IntalSaveData.
 */
#include "Scripts/Game/Data/ReadData.h"

#include "Platform/ManagedRuntime/ClassLibrary/Numbers.h"
#include "Scripts/Engine/Services/Services.h"
#include "Scripts/Game/Common/GameScriptSupport.h"
#include "Scripts/Game/Data/DropChance.h"
#include "Scripts/Game/Data/Global.h"
#include "Scripts/Game/Data/SavaData.h"
#include "Scripts/Game/Data/Tables.h"
#include "corvid/ClassBuilder.h"

#include <cmath>
#include <string>

// QuestMiniText reaches the mission through this pointer and raises a NullReferenceException while
// it is null.
ReadData* ReadData::instance = nullptr;

namespace
{
// Number formats of weights: from 100, from 10, from 0, below 0.
const char* const kWeightFormats[4] = {"F0", "F1", "F2", "0.##"};
// Length marks: a catch under a foot, a record under a foot, feet, inches.
const char* const kCatchInchSuffix = "\"";
const char* const kRecordInchSuffix = " in";
const char* const kFootMark = "'";
const char* const kInchMark = "\"";
// Mission progress: "text (caught/required)"; several fish "a [1/2] and b [0/1]".
const char* const kQuestOpen = " (";
const char* const kQuestSeparator = "/";
const char* const kQuestClose = ")";
const char* const kSeveralOpen = " [";
// It ends without a space; QuestMiniText adds one before the second part.
const char* const kSeveralMiddle = "] and";
const char* const kSeveralClose = "]";
// QuestMiniText turns each of these in a several-fish text into the mark below and cuts the text
// there, so an asterisk already in the text would cut it too.
const char* const kSeveralReplaced = " and ";
const char* const kSeveralReplacement = "*";

// Hands the pointer back unchanged or raises, so callers can use the result in the same
// expression.
template <class T> T* Published(T* reader, const char* what)
{
    if (!reader)
        corvid::RaiseException("System", "NullReferenceException", "ReadData: %s is not published", what);
    return reader;
}

// Reads Global::fishRodNum on each call, so it follows the present selection, while equippedRod
// keeps the record it was last given.
FishRodDic* RodRecord()
{
    return Published(ReadFishRodData::instance, "the rod reader")->GetFishRodData(Global::fishRodNum);
}

BaitDic* BaitRecord()
{
    return Published(ReadBaitData::instance, "the bait reader")->GetBaitData(Global::baitSwitchNum);
}

std::string Text(const corvid::String* text)
{
    return game_scripts::Utf8(text);
}

// FishPoint.instance.CreatFish(index, kind) when the fishing scene has its fish point.
void CreateCatchModel(int32_t index, int32_t kind)
{
    // The class is found by name in the image that holds ReadData, so this code needs no header
    // for it. The names and the argument count of 2 must match what that class registers.
    CorvidImage* game = corvid_class_get_image(const_cast<corvid::Class*>(corvid::ClassOf<ReadData>::Get()));
    CorvidClass* point = corvid_class_from_name(game, "", "FishPoint");
    CorvidMethod* create = point ? corvid_class_get_method_from_name(point, "CreatFish", 2) : nullptr;
    CorvidField* published = point ? corvid_class_get_field_from_name(point, "instance") : nullptr;
    if (!create || !published)
        return; // no fishing scene: nothing to show
    // The static field's value is written into target. A null here raises, unlike a missing class,
    // method or field, which ends the call quietly above.
    corvid::Object* target = nullptr;
    corvid_field_static_get_value(published, &target);
    if (!target)
        corvid::RaiseException("System", "NullReferenceException", "ReadData: FishPoint is not published");
    // The arguments go by address, so index and kind must stay alive until the invoke returns.
    void* arguments[2] = {&index, &kind};
    CorvidException* thrown = nullptr;
    corvid_runtime_invoke(create, target, arguments, &thrown);
    // The invoke hands an exception back through thrown instead of letting it pass; raising it
    // again lets the caller of calculateFishWeight see it.
    if (thrown)
        corvid_raise_exception(thrown);
}

corvid::String* Concat(const std::string& text)
{
    return game_scripts::Text(text.c_str());
}

// A null array raises the same exception as an index out of range, so callers need no null test of
// their own.
int32_t At(corvid::ArrayOf<int32_t>* values, int32_t index)
{
    if (!values || index < 0 || uintptr_t(index) >= values->Length())
        corvid::RaiseException("System", "IndexOutOfRangeException", "ReadData: mission entry %d is missing", index);
    return values->Data()[index];
}
} // namespace

// The four slots match locations 0 to 3 and are filled one at a time by SetGameData. The save
// object made here serves the record and tutorial methods until IntalSaveData puts a new one in
// its place.
void ReadData::Construct()
{
    harbourData = corvid::NewArray<ReadGameData*>(4);
    saveData = SavaData::New();
}

void ReadData::SetGameData(int32_t location)
{
    // A location outside 0 to 3 is ignored without an error, and a filled slot is left alone, so
    // repeated calls load a harbour's tables once.
    if (location < 0 || location > 3 || harbourData->Data()[location])
        return;
    ReadGameData* harbour = ReadGameData::New();
    harbourData->Data()[location] = harbour;
    harbour->LoadHarborData(ReadGameData::kHarbourTables[location]);
    game_scripts::Log("ReadData: harbour %d loaded", location);
}

namespace
{
// Loads the current location's tables on first use. The range test must come before the slot is
// read, and it raises where SetGameData would return quietly.
ReadGameData* CurrentHarbour(ReadData* hub)
{
    const int32_t location = Global::sceneNumber;
    if (location < 0 || uintptr_t(location) >= hub->harbourData->Length())
        corvid::RaiseException("System", "IndexOutOfRangeException", "ReadData: no location %d", location);
    if (!hub->harbourData->Data()[location])
        hub->SetGameData(location);
    return hub->harbourData->Data()[location];
}
} // namespace

// The check point number is passed on as it is, whereas GetGameMission takes one off first.
corvid::List<GameReadData*>* ReadData::GetCheckPonin(int32_t checkPoint)
{
    return CurrentHarbour(this)->CatchList(checkPoint);
}

GameMission* ReadData::GetGameMission(int32_t checkPoint)
{
    // Missions are indexed from 0 and check points from 1: check point 3 reads mission 2, and both
    // 0 and 1 read mission 0.
    return CurrentHarbour(this)->GetMisson(checkPoint - 1 < 0 ? 0 : checkPoint - 1);
}

void ReadData::GetEqu()
{
    equippedRod = RodRecord();
    equippedBait = BaitRecord();
    // The corrected number is written back to the global, so the catch list here and the mission
    // looked up by IntalSaveData and QuestMiniText use the same check point.
    if (Global::checkPointNumber == 0)
        Global::checkPointNumber = 1;
    currentCatchList = GetCheckPonin(Global::checkPointNumber);
    game_scripts::Log("ReadData: check point %d of location %d, %d catch rows", Global::checkPointNumber,
                      Global::sceneNumber, currentCatchList ? currentCatchList->Count() : 0);
    // CheckRegin gives the drop table positions within the catch list. Those no longer fit once
    // the list changes, so the table is cleared here and CheckRegin has to run again before a
    // draw.
    if (dropChance)
        dropChance->DropClear();
    // This comes last because it chooses the mission by the check point number settled above.
    IntalSaveData();
}

// Starts the mission's counts afresh in a new save object. Anything that kept the old saveData
// pointer no longer sees the counts in use.
void ReadData::IntalSaveData()
{
    saveData = SavaData::New();
    GameMission* mission = GetGameMission(Global::checkPointNumber);
    if (!mission)
        corvid::RaiseException("System", "NullReferenceException", "ReadData: check point %d has no mission",
                               Global::checkPointNumber);
    // Besides logging, At raises when counts is null or empty, so the save object is not set up
    // from a mission without a first count.
    game_scripts::Log("ReadData: mission needs %d", At(mission->counts, 0));
    saveData->InitalcurrentGameFish(mission->counts, mission->fishNumbers, mission->missionType);
}

// A new rod draws a new catch at once, with fishRegion left as it was; ChangeBait only swaps the
// record.
void ReadData::ChangeFishRod()
{
    if (dropChance)
        dropChance->DropLootTableOrignClear();
    equippedRod = RodRecord();
    game_scripts::Log("ReadData: rod region %d", equippedRod->dropRegion);
    SetFishNumProbability(0);
}

// The values of the present catch stay as they are. The new bait counts from the next
// calculateFishWeight, which looks the bait up itself.
BaitDic* ReadData::ChangeBait()
{
    equippedBait = BaitRecord();
    return equippedBait;
}

// Combines d, from 1 to 4, with the rod's dropRegion into fishRegion and refills the drop table
// with the catch rows of that tier. For other values of d, or a rod region other than 3 or 4,
// fishRegion keeps its earlier value and the table is filled for that one.
int32_t ReadData::CheckRegin(int32_t d)
{
    if (!dropChance)
        dropChance = DropChance::New();
    else
        dropChance->DropClear();
    if (!equippedRod)
        corvid::RaiseException("System", "NullReferenceException", "ReadData: no rod is equipped");
    const int32_t b = equippedRod->dropRegion;
    if (b == 4)
    {
        if (d == 1 || d == 2)
            fishRegion = d;
        else if (d == 3 || d == 4)
        {
            // With a rod region of 4 and d at 3, check point 2 of location 0 gives region 2, while
            // check point 4, or another location, gives 3.
            const bool nearHarbour =
                Global::sceneNumber == 0 && Global::checkPointNumber >= 1 && Global::checkPointNumber <= 3;
            fishRegion = nearHarbour ? 2 : 3;
        }
    }
    else if (b == 3)
    {
        // A rod region of 3 pairs the depths: 1 and 2 give region 1, 3 and 4 give region 2, and
        // region 3 is not reached.
        if (d == 1 || d == 2)
            fishRegion = 1;
        else if (d == 3 || d == 4)
            fishRegion = 2;
    }
    game_scripts::Log("ReadData: region %d, rod region %d", fishRegion, b);
    // fishRegion may still hold an older value here, so it is checked before rows are picked.
    // Without a catch list the table simply stays unfilled.
    if (fishRegion >= 1 && fishRegion <= 3 && currentCatchList)
    {
        for (int32_t i = 0; i < currentCatchList->Count(); ++i)
        {
            GameReadData* row = currentCatchList->Get(i);
            if (row->tier != fishRegion)
                continue;
            // The probability becomes a whole number of hundredths, cut off and not rounded: 0.125
            // gives 12, and a value below 0.01 gives 0. The position i is that of the row in the
            // whole catch list, not among the rows that matched.
            dropChance->SetDropCurrency(int32_t(double(row->probability) * 100.0), row->id, row->isFish, i, row->tier,
                                        row->stars);
        }
    }
    return fishRegion;
}

// Only a tutorial value of 1 uses the tutorial draw; other values take the ordinary one. Without a
// drop table the method returns early and the previous catch values remain.
void ReadData::SetFishNumProbability(int32_t tutorial)
{
    game_scripts::Log("ReadData: drawing the catch (tutorial %d)", tutorial);
    if (!dropChance)
        return;
    lootIndex = tutorial == 1 ? dropChance->calculateLootTurtorial() : dropChance->calculateLoot();
    // The drawn index is not checked here; calculateFishWeight tests it against the table's size.
    calculateFishWeight();
}

// Turns the drop entry at lootIndex into the catch. The rod term r and the bait term w are added
// to both weight and length, but only the base weight is scaled by the random x. With a rod bonus
// of 0.5, a bait bonus of 0, a base weight of 10, x at 0.5 and a base length of 20, r is 6 and w
// is 1, so the weight is 1 + (6 + 5) = 12 and the length 1 + (6 + 20) = 27.
void ReadData::calculateFishWeight()
{
    const int32_t entries = dropChance ? dropChance->GetLootTableCount() : 0;
    // No drop table counts as zero entries, so this one test covers a missing table, an empty one
    // and a bad draw.
    if (lootIndex < 0 || lootIndex >= entries)
    {
        // Nothing on the hook: never read an entry that is not there.
        game_scripts::LogError("ReadData: no catch: the loot table of location %d check point %d region %d has %d "
                               "entries to draw from (drawn %d)",
                               Global::sceneNumber, Global::checkPointNumber, fishRegion, entries, lootIndex);
        // All catch values are reset together, so the getters do not go on showing the previous
        // catch. The -1 also makes GetTier and GetDataFishType answer 0.
        lootIndex = catchIndex = -1;
        fishWeight = fishForce = 0.0f;
        fishLength = fishLevel = fishRarity = fishStar = 0;
        return;
    }
    DropCurrency* entry = dropChance->GetDropCurrency(lootIndex);
    // Two indexes are in play: lootIndex points into the drop table, catchIndex into the fish
    // reader's tables.
    catchIndex = dropChance->FishArrayIndex(lootIndex);
    game_scripts::Log("ReadData: catch index %d, id %s, tier %d", catchIndex, Text(entry->itemId).c_str(), entry->tier);
    ReadFishData* fish = Published(ReadFishData::instance, "the fish reader");
    // Kind 1 reads the fish table and any other kind the second one, with the same index. The
    // model call below follows the same split, passing 1 or 2.
    FishDic* row = entry->kind == 1 ? fish->GetFishData(catchIndex) : fish->GetShoseData(catchIndex);
    if (!row)
        corvid::RaiseException("System", "NullReferenceException", "ReadData: no record for %s",
                               Text(entry->itemId).c_str());
    const float base = row->baseWeight;
    // fishLength holds the base length only until the rounded total replaces it further down.
    fishLength = row->baseLength;
    fishForce = row->force;
    CreateCatchModel(catchIndex, entry->kind == 1 ? 1 : 2);
    // Because of the added 1, a rod or bait with no bonus still adds 1 to both weight and length.
    const float r = RodRecord()->catchBonus * 10.0f + 1.0f;
    const float w = BaitRecord()->catchBonus * 10.0f + 1.0f;
    const float x = OrreryEngine::Random::Range(0.4f, 1.0f);
    // Float sums depend on their order, so regrouping these steps can change the last digits of
    // the weight.
    const float scaled = base * x;
    const float withRod = r + scaled;
    fishWeight = w + withRod;
    game_scripts::Log("ReadData: weight %g = %g + (%g + %g x %g)", fishWeight, w, r, base, x);
    const float lengthWithRod = r + float(fishLength);
    const float length = w + lengthWithRod;
    fishLength = RoundToInt32(length);
    game_scripts::Log("ReadData: length %d", fishLength);
    // The level comes from the drop entry, while rarity and star share one value from the fish
    // record.
    fishLevel = entry->tier;
    fishRarity = fishStar = row->rarity;
    game_scripts::Log("ReadData: level %d, rarity %d", fishLevel, fishRarity);
}

// The index is checked again because the table may have been cleared or refilled since the draw. A
// missing catch is logged and answers 0 instead of raising.
int32_t ReadData::GetTier()
{
    const int32_t entries = dropChance ? dropChance->GetLootTableCount() : 0;
    game_scripts::Log("ReadData: loot table of %d entries", entries);
    if (lootIndex < 0 || lootIndex >= entries)
    {
        game_scripts::LogError("ReadData: no catch has a tier (loot entry %d of %d)", lootIndex, entries);
        return 0;
    }
    return dropChance->GetDropCurrency(lootIndex)->tier;
}

// Follows the same rule as GetTier, so 0 means that no entry could be read, unless an entry itself
// has kind 0.
int32_t ReadData::GetDataFishType()
{
    const int32_t entries = dropChance ? dropChance->GetLootTableCount() : 0;
    if (lootIndex < 0 || lootIndex >= entries)
    {
        game_scripts::LogError("ReadData: no catch has a kind (loot entry %d of %d)", lootIndex, entries);
        return 0;
    }
    return dropChance->GetDropCurrency(lootIndex)->kind;
}

int32_t ReadData::RoundToInt32(float value)
{
    // A double holds every float exactly and also the half-way bounds below, which a float could
    // not.
    const double v = double(value);
    // The range is tested in negated form so that NaN, which fails both comparisons, raises too.
    // The largest float below the limit, 2147483520, passes, while 2147483648 does not.
    if (!(v > -2147483648.5 && v < 2147483647.5))
        corvid::RaiseException("System", "OverflowException", "Value was either too large or too small for an Int32.");
    // The default rounding mode is to nearest, ties to even.
    return int32_t(std::nearbyint(v));
}

// Shows fewer decimals as the weight grows: 123.4 gives 123, 12.34 gives 12.3 and 1.234 gives
// 1.23. The form is chosen before rounding, so 99.96 still gets one decimal and reads 100.0. A
// negative record skips these forms and uses the default format.
corvid::String* ReadData::WeightText(float weight, bool record)
{
    if (record && weight < 0.0f)
        return corvid::FormatSingle(weight);
    const int32_t form = weight >= 100.0f ? 0 : weight >= 10.0f ? 1 : weight >= 0.0f ? 2 : 3;
    return corvid::FormatSingle(weight, game_scripts::Text(kWeightFormats[form]));
}

// From 12 inches up the text is in feet and inches: 27 gives 2'3" and 12 gives 1'0". The record
// flag changes only the short form, where 7 reads 7 in for a record and 7" for a catch.
corvid::String* ReadData::LengthText(int32_t n, bool record)
{
    if (n >= -11 && n <= 11)
        return Concat(std::to_string(n) + (record ? kRecordInchSuffix : kCatchInchSuffix));
    const int32_t feet = n / 12;
    const int32_t inches = n - feet * 12;
    return Concat(std::to_string(feet) + kFootMark + std::to_string(inches) + kInchMark);
}

corvid::String* ReadData::GetFishWeight()
{
    return WeightText(fishWeight, false);
}

corvid::String* ReadData::GetFishingLenght()
{
    game_scripts::Log("ReadData: length %d, feet %d", fishLength, fishLength / 12);
    return LengthText(fishLength, false);
}

corvid::String* ReadData::GetFishWeightRecordText(corvid::String* id)
{
    return WeightText(saveData->GetSaveFishWeightOf(id), true);
}

corvid::ArrayOf<float>* ReadData::GetFishWeightRecord()
{
    return saveData->GetSaveFishWeight();
}

float ReadData::GetFishWeightRecordValue(corvid::String* id)
{
    return saveData->GetSaveFishWeightOf(id);
}

void ReadData::SetFishWeightRecord(corvid::String* id, float weight)
{
    saveData->SetSaveFishWeght(id, weight);
}

corvid::String* ReadData::GetFishLenghtRecord(corvid::String* id)
{
    return LengthText(saveData->GetSaveFishLengthOf(id), true);
}

void ReadData::SetFishLengthtRecord(corvid::String* id, int32_t length)
{
    saveData->SetSaveFishLength(id, length);
}

int32_t ReadData::GetFishGameComplete()
{
    return saveData->GetSaveGameComplete();
}

int32_t ReadData::GetFishGameCompleteAt(int32_t location, int32_t checkPoint)
{
    return saveData->GetSaveGameCompleteAt(location, checkPoint);
}

// Once the mission is marked complete, later catches no longer reach its counts.
void ReadData::SetFishGameRecord(corvid::String* id)
{
    if (saveData->GetSaveGameComplete() != 0)
        return;
    game_scripts::Log("ReadData: catch %s counts for the mission", Text(id).c_str());
    saveData->SetSaveFishData(id);
}

// False has two meanings: the mission was already complete, or CheckGameFinish says it is not
// finished yet.
bool ReadData::CheckFishGameRecord()
{
    const int32_t complete = saveData->GetSaveGameComplete();
    game_scripts::Log("ReadData: mission complete %d", complete);
    if (complete != 0)
        return false;
    return saveData->CheckGameFinish();
}

// Tests and sets the flag in one call: the first call that finds 0 stores 1 and answers true, and
// later calls answer false while the flag is set. Calling it just to look therefore uses up the
// answer.
bool ReadData::CheckQuestFishGame()
{
    if (saveData->GetSaveQuestGame() != 0)
        return false;
    saveData->SetSaveQuestGame(1);
    return true;
}

// Adds the counts to the mission text. A type 1 text "Catch 2 cod" with one caught becomes "Catch
// 2 cod (1/2)". A type 3 text "Catch 2 cod and 1 eel" becomes "Catch 2 cod [1/2] and 1 eel [0/1]".
corvid::String* ReadData::QuestMiniText()
{
    // The text comes from the published hub but the counts from this object's saveData, so the two
    // belong together only when instance is this object.
    ReadData* hub = Published(instance, "the data hub");
    GameMission* mission = hub->GetGameMission(Global::checkPointNumber);
    if (!mission)
        corvid::RaiseException("System", "NullReferenceException", "ReadData: check point %d has no mission",
                               Global::checkPointNumber);
    const std::string text = Text(mission->missionText);
    corvid::ArrayOf<int32_t>* required = saveData->GetFishIndexMust();
    corvid::ArrayOf<int32_t>* caught = saveData->GetSaveFish();
    const int32_t type = saveData->GetMissionType();
    game_scripts::Log("ReadData: mission \"%s\" type %d", text.c_str(), type);
    // Entries are read only when a branch asks for them: the single forms need entry 0 of both
    // arrays, and the several-fish form also needs entry 1. A missing one raises in At.
    auto progress = [&](int32_t j)
    { return std::to_string(At(caught, j)) + kQuestSeparator + std::to_string(At(required, j)); };
    if (type == 1 || type == 2 || type == 4)
        return Concat(text + kQuestOpen + progress(0) + kQuestClose);
    // Other types return the mission's own string, without counts.
    if (type != 3)
        return mission->missionText;
    std::string marked = text;
    const std::string replaced = kSeveralReplaced;
    // The search resumes just after the mark it has written, so each pass moves forward and the
    // loop ends.
    for (size_t at = marked.find(replaced); at != std::string::npos; at = marked.find(replaced, at + 1))
        marked.replace(at, replaced.size(), kSeveralReplacement);
    const size_t star = marked.find('*');
    if (star == std::string::npos)
    {
        // A text without its two parts still shows the first count.
        game_scripts::LogError("ReadData: the several-fish mission text \"%s\" has no \"%s\"", text.c_str(),
                               kSeveralReplaced);
        return Concat(text + kQuestOpen + progress(0) + kQuestClose);
    }
    const size_t next = marked.find('*', star + 1);
    const std::string first = marked.substr(0, star);
    // The second part stops at the next mark, so with "a*b*c" it is "b" and the rest is not shown.
    const std::string second = marked.substr(star + 1, next == std::string::npos ? std::string::npos : next - star - 1);
    return Concat(first + kSeveralOpen + progress(0) + kSeveralMiddle + " " + second + kSeveralOpen + progress(1) +
                  kSeveralClose);
}

bool ReadData::GetFishTutorial()
{
    return saveData->GetSaveTutorial() != 0;
}

// The value is stored as given, and GetFishTutorial reads anything other than 0 as true.
void ReadData::SetFishTutorial(int32_t value)
{
    saveData->SetSaveTutorial(value);
}

void RegisterReadData(corvid::Image* image)
{
    using namespace corvid;
    typedef ReadData R;
    // The strings are the names the runtime looks members up by, so they must stay when a C++
    // member is renamed. GetFishWeightRecord and GetFishGameComplete are each registered twice,
    // for C++ methods that differ in their number of parameters, and that number tells the two
    // apart.
    CORVID_CLASS(image, R, "", "ReadData")
        .Parent<OrreryEngine::MonoBehaviour>()
        .Field("harbourData", &R::harbourData, kFieldPrivate)
        .Field("dropChance", &R::dropChance, kFieldPrivate)
        .Field("equippedRod", &R::equippedRod, kFieldPrivate)
        .Field("equippedBait", &R::equippedBait, kFieldPrivate)
        .Field("currentCatchList", &R::currentCatchList, kFieldPrivate)
        .Field("saveData", &R::saveData, kFieldPrivate)
        .Field("lootIndex", &R::lootIndex, kFieldPrivate)
        .Field("catchIndex", &R::catchIndex, kFieldPrivate)
        .Field("fishWeight", &R::fishWeight, kFieldPrivate)
        .Field("fishLength", &R::fishLength, kFieldPrivate)
        .Field("fishLevel", &R::fishLevel, kFieldPrivate)
        .Field("fishRarity", &R::fishRarity, kFieldPrivate)
        .Field("fishForce", &R::fishForce, kFieldPrivate)
        .Field("fishStar", &R::fishStar, kFieldPrivate)
        .Field("fishRegion", &R::fishRegion, kFieldPrivate)
        .StaticField("instance", &R::instance)
        .Method<&R::Construct>(".ctor", kMethodConstructor)
        .Method<&R::Awake>("Awake")
        .Method<&R::Start>("Start")
        .Method<&R::ChangeLootalble>("ChangeLootalble")
        .Method<&R::SetGameData>("SetGameData")
        .Method<&R::GetCheckPonin>("GetCheckPonin")
        .Method<&R::GetGameMission>("GetGameMission")
        .Method<&R::GetEqu>("GetEqu")
        .Method<&R::IntalSaveData>("IntalSaveData")
        .Method<&R::ChangeFishRod>("ChangeFishRod")
        .Method<&R::ChangeBait>("ChangeBait")
        .Method<&R::CheckRegin>("CheckRegin")
        .Method<&R::SetFishNumProbability>("SetFishNumProbability")
        .Method<&R::calculateFishWeight>("calculateFishWeight")
        .Method<&R::GetTier>("GetTier")
        .Method<&R::GetDataFishType>("GetDataFishType")
        .Method<&R::GetDataFish>("GetDataFish")
        .Method<&R::GetFishWeightValue>("GetFishWeightValue")
        .Method<&R::GetFishingLengthValue>("GetFishingLengthValue")
        .Method<&R::GetFishLevel>("GetFishLevel")
        .Method<&R::GetFishRairty>("GetFishRairty")
        .Method<&R::GetFishForce>("GetFishForce")
        .Method<&R::GetFishStar>("GetFishStar")
        .Method<&R::GetFishWeight>("GetFishWeight")
        .Method<&R::GetFishingLenght>("GetFishingLenght")
        .Method<&R::GetFishWeightRecordText>("GetFishWeightRecord")
        .Method<&R::GetFishWeightRecord>("GetFishWeightRecord")
        .Method<&R::GetFishWeightRecordValue>("GetFishWeightRecordValue")
        .Method<&R::SetFishWeightRecord>("SetFishWeightRecord")
        .Method<&R::GetFishLenghtRecord>("GetFishLenghtRecord")
        .Method<&R::SetFishLengthtRecord>("SetFishLengthtRecord")
        .Method<&R::GetFishGameComplete>("GetFishGameComplete")
        .Method<&R::GetFishGameCompleteAt>("GetFishGameComplete")
        .Method<&R::SetFishGameRecord>("SetFishGameRecord")
        .Method<&R::CheckFishGameRecord>("CheckFishGameRecord")
        .Method<&R::CheckQuestFishGame>("CheckQuestFishGame")
        .Method<&R::QuestMiniText>("QuestMiniText")
        .Method<&R::GetFishTutorial>("GetFishTutorial")
        .Method<&R::SetFishTutorial>("SetFishTutorial")
        .Register();
}
