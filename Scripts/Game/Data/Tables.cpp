/*
 * Turns the text tables for fish, baits, rods and harbours into records that the game looks up by
 * index. Each reader goes from CSVReader's rows through the cell helpers, which raise an error on
 * a missing column or a bad number, to an array or list; LoadTable around it logs the error and
 * keeps the rows already stored. The fish, bait and rod results are static and shared, filled by
 * the components' Awake or Start, while each ReadGameData holds one harbour with its own catch
 * lists and missions. Lookups before the load, or with a bad index, raise the class library's
 * errors.
 */
#include "Scripts/Game/Data/Tables.h"

#include "Platform/ManagedRuntime/ClassLibrary/Numbers.h"
#include "Scripts/Game/Common/GameScriptSupport.h"
#include "Scripts/Game/Data/CSVReader.h"
#include "corvid/ClassBuilder.h"
#include "corvid/ClassLibrary.h"
#include "corvid/ManagedException.h"

#include <string>
#include <vector>

namespace game_tables
{
const char* const kFishTable = "Tables/FishTable";
const char* const kBaitTable = "Tables/BaitTable";
const char* const kRodTable = "Tables/RodTable";
// Looked for anywhere in an id. It separates items from fish here and in SavaData, where it also
// decides how many characters precede the number.
const char* const kItemMarker = "Item";
const char* const kAttractionTexts[3] = {"All", "Lake", "Sea"};
// The position matters: CheckDropRegin turns it into the region number by adding 3.
const char* const kDropRegionTexts[2] = {"Deep", "Abyss"};
// The position is the level that CheckLevel returns, so the order must stay.
const char* const kLevelTexts[3] = {"Low", "Mid", "High"};
// The position plus 1 is the star count, see returnStar.
const char* const kStarTexts[4] = {"S1", "S2", "S3", "S4"};
} // namespace game_tables

const char* const ReadGameData::kHarbourTables[4] = {"Tables/Harbour0", "Tables/Harbour1", "Tables/Harbour2",
                                                     "Tables/Harbour3"};

namespace
{
// Column keys.
const char* const kId = "id";
// In a mission row of a harbour table this column holds the required counts instead of a name.
const char* const kName = "name";
const char* const kWeight = "weight";
const char* const kPrice = "price";
const char* const kLength = "length";
const char* const kRarity = "rarity";
const char* const kForce = "force";
const char* const kFirst = "first";
const char* const kBonus = "bonus";
const char* const kAttraction = "attraction";
const char* const kHook = "hook";
const char* const kSpare = "spare";
const char* const kRegion = "region";
const char* const kRating1 = "rating1";
const char* const kRating2 = "rating2";
const char* const kStrength = "strength";
// A plain number in a catch row, but the wanted fish in a mission row.
const char* const kSpec = "spec";
const char* const kTier = "tier";
const char* const kStar = "star";
const char* const kProbability = "probability";
// Harbour row markers.
const char* const kSkipMarker = "//";
// Tested after the skip marker, so a mission row that is commented out stays out.
const char* const kMissionMarker = "Mission";
// The length of the mission marker, cut off to get the mission's text. The two must change
// together.
const int32_t kMissionPrefix = 7;
// This marker and the next also appear as character literals in the SplitAt calls of
// ReadHarborData, so a change is needed in both places.
const char* const kSetMarker = ",";
const char* const kSeveralMarker = "+";
const char* const kAnyMarker = "All";

// The readers check nothing themselves: a fault ends the read with the class
// library's error, and what was stored before it stays (the start-up callers
// catch it and log it once with the table's name).
corvid::String* TextCell(CSVReader::Row* row, const char* key)
{
    corvid::String* value = CSVReader::Cell(row, key);
    // Cell gives null for an absent column. Raising here names the column in the log and spares
    // the parsers a null text.
    if (!value)
        corvid::RaiseException("System.Collections.Generic", "KeyNotFoundException",
                               "The given key '%s' was not present in the dictionary.", key);
    return value;
}

// Raises instead of falling back to 0, since a silent 0 would pass for a real price or count.
int32_t ParsedInt(corvid::String* text)
{
    int32_t value = 0;
    if (!corvid::TryParseInt32(text, value))
        corvid::RaiseException("System", "FormatException", "Input string \"%s\" was not in a correct format.",
                               game_scripts::Utf8(text).c_str());
    return value;
}

int32_t IntCell(CSVReader::Row* row, const char* key)
{
    return ParsedInt(TextCell(row, key));
}

float FloatCell(CSVReader::Row* row, const char* key)
{
    corvid::String* text = TextCell(row, key);
    float value = 0.0f;
    if (!corvid::TryParseSingle(text, value))
        corvid::RaiseException("System", "FormatException", "Input string \"%s\" was not in a correct format.",
                               game_scripts::Utf8(text).c_str());
    return value;
}

// Marked noreturn, so the code after a call can rely on the index being good.
[[noreturn]] void RaiseIndexOutside()
{
    corvid::RaiseException("System", "IndexOutOfRangeException", "Index was outside the bounds of the array.");
}

template <class T> T* NewRecord()
{
    return static_cast<T*>(corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<T>::Get())));
}

// The whole text has to match, unlike the marker tests with Contains. The callers turn the -1 into
// their own default.
int32_t IndexOfText(corvid::String* text, const char* const* texts, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        if (game_scripts::Equals(text, texts[i]))
            return i;
    return -1;
}

// Pieces of a text between separators (all of them, empty ones too).
corvid::ArrayOf<corvid::String*>* SplitAt(corvid::String* text, char16_t separator)
{
    // The pieces are collected as start and length first, because the managed array needs its size
    // when it is made.
    std::vector<std::pair<int32_t, int32_t>> pieces;
    int32_t start = 0;
    // Runs one step past the last character so that the final piece is closed as well. "3+5" gives
    // the pieces (0, 1) and (2, 1), and an empty text gives one empty piece.
    for (int32_t i = 0; i <= text->length; ++i)
        if (i == text->length || text->Chars()[i] == separator)
        {
            pieces.emplace_back(start, i - start);
            start = i + 1;
        }
    auto* result = corvid::NewArray<corvid::String*>(pieces.size());
    for (size_t i = 0; i < pieces.size(); ++i)
        result->Data()[i] = corvid::NewStringUTF16(text->Chars() + pieces[i].first, pieces[i].second);
    return result;
}

// Object.Instantiate of the model at index: NullReferenceException without the
// list, the list's error for an index outside it, ArgumentException for a null model.
OrreryEngine::GameObject* Copy(corvid::List<OrreryEngine::GameObject*>* models, int32_t index, const char* what)
{
    if (!models)
        corvid::RaiseException("System", "NullReferenceException", "%s: no models are set", what);
    return static_cast<OrreryEngine::GameObject*>(OrreryEngine::Object::Instantiate(models->Get(index)));
}

// A table that was never loaded raises the same error as a bad index. The negative test must
// precede the cast to an unsigned type. A slot that was never filled comes back as null without an
// error.
template <class T> T CheckedGet(corvid::ArrayOf<T>* array, int32_t index, const char* what)
{
    if (!array || index < 0 || uintptr_t(index) >= array->Length())
        corvid::RaiseException("System", "IndexOutOfRangeException", "%s: index %d is outside the table", what, index);
    return array->Data()[index];
}
// Loads a table at start-up: a damaged shipped table must not keep the menus
// from opening, so its error is logged once with the table's name and the rows
// read before the fault stay.
template <class Read> void LoadTable(const char* table, Read read)
{
    // Only the class library's exceptions are caught; others pass through to the caller. The
    // readers assign their arrays before the first row, so after a fault the finished rows can be
    // looked up.
    try
    {
        read();
    }
    catch (const corvid::ManagedException& exception)
    {
        corvid::Exception* error = exception.Get();
        game_scripts::LogError("Table %s could not be read: %s: %s", table, error->klass->name,
                               error->message ? game_scripts::Utf8(error->message).c_str() : "");
    }
}
} // namespace

ReadFishData* ReadFishData::instance = nullptr;
// Fish are packed at the front in table order, and the slots that item rows would have taken stay
// null at the end.
corvid::ArrayOf<FishDic*>* ReadFishData::fishData = nullptr;
corvid::List<FishDic*>* ReadFishData::itemData = nullptr;

// The first component to wake stays the instance; a later one doesn't replace it.
void ReadFishData::Awake()
{
    if (!instance)
        instance = this;
}

// The fish table loads here and not in Awake as the bait and rod tables do. Until its first read
// GetFishData raises an error and GetFishRodLength gives 0, which would also shrink SavaData's
// records to one slot.
void ReadFishData::Start()
{
    LoadTable(game_tables::kFishTable, [this] { ReadFish(); });
}

// Splits the table into fishData and itemData by the marker in the id. The order within each kind
// is that of the table, so moving rows shifts the indexes that callers use.
void ReadFishData::ReadFish()
{
    CSVReader::Table* rows = CSVReader::Read(game_scripts::Text(game_tables::kFishTable));
    // Sized for all rows, as the number of fish isn't known yet. With ten rows, three of them
    // items, and fishCount at 0, the fish take slots 0 to 6 and slots 7 to 9 stay null.
    fishData = corvid::NewArray<FishDic*>(uintptr_t(rows->Count()));
    if (!itemData)
        itemData = corvid::List<FishDic*>::New();
    itemCount = 0;
    auto* seen = corvid::Dictionary<corvid::String*, int32_t>::New();
    for (int32_t i = 0; i < rows->Count(); ++i)
    {
        CSVReader::Row* row = rows->Get(i);
        FishDic* fish = NewRecord<FishDic>();
        fish->id = TextCell(row, kId);
        fish->fishName = TextCell(row, kName);
        fish->baseWeight = FloatCell(row, kWeight);
        fish->price = IntCell(row, kPrice);
        fish->baseLength = IntCell(row, kLength);
        fish->rarity = IntCell(row, kRarity);
        fish->force = FloatCell(row, kForce);
        // A repeated id is only reported, with the record number counted from 1; both records are
        // kept.
        if (seen->ContainsKey(fish->id))
            game_scripts::LogError("Table %s record %d: id \"%s\" is used twice", game_tables::kFishTable, i + 1,
                                   game_scripts::Utf8(fish->id).c_str());
        seen->Set(fish->id, i);
        // The record is stored only after all its cells were read, so a fault in a row leaves no
        // half-filled fish behind.
        if (CheckFishNO(fish->id) == 1)
            fishData->Data()[fishCount++] = fish;
        else
        {
            itemData->Add(fish);
            ++itemCount;
        }
    }
}

// The index is the position among the fish rows from 0, not the number in the id. If the table has
// item rows, the slots after the last fish answer null.
FishDic* ReadFishData::GetFishData(int32_t index)
{
    game_scripts::Log("ReadFishData: fish %d", index);
    return CheckedGet(fishData, index, "GetFishData");
}

// The index counts item rows only, from 0. A missing list raises here, while an index outside it
// is left to the list's own error.
FishDic* ReadFishData::GetShoseData(int32_t index)
{
    game_scripts::Log("ReadFishData: item list, index %d", index);
    game_scripts::Log("ReadFishData: item count %d", itemData ? itemData->Count() : 0);
    if (!itemData)
        corvid::RaiseException("System", "NullReferenceException", "GetShoseData: no item list");
    return itemData->Get(index);
}

// Gives the number of table rows, items included, not the number of fish. SavaData sizes its
// record arrays from it, so the two must not drift apart.
int32_t ReadFishData::GetFishRodLength()
{
    return fishData ? int32_t(fishData->Length()) : 0;
}

// The index goes into the component's model list, not the table. Nothing here ties the order or
// length of the four model lists to the records, so whoever fills them has to keep them matching.
OrreryEngine::GameObject* ReadFishData::CreatFishGameObject(int32_t index)
{
    return Copy(fishModels, index, "CreatFishGameObject");
}
OrreryEngine::GameObject* ReadFishData::CreatShoseGameObject(int32_t index)
{
    return Copy(itemModels, index, "CreatShoseGameObject");
}
OrreryEngine::GameObject* ReadFishData::CreatGameFishGameObject(int32_t index)
{
    return Copy(gameFishModels, index, "CreatGameFishGameObject");
}
OrreryEngine::GameObject* ReadFishData::CreatGameShooseGameObject(int32_t index)
{
    return Copy(gameItemModels, index, "CreatGameShooseGameObject");
}

// Gives 1 for a fish and 0 for an item. An id without the marker counts as a fish, whatever else
// it holds.
int32_t ReadFishData::CheckFishNO(corvid::String* id)
{
    return game_scripts::Contains(id, game_tables::kItemMarker) ? 0 : 1;
}

ReadBaitData* ReadBaitData::instance = nullptr;
corvid::ArrayOf<BaitDic*>* ReadBaitData::baitData = nullptr;

void ReadBaitData::Awake()
{
    if (!instance)
        instance = this;
    // Outside the instance test, so each component that wakes reads the table again and replaces
    // the shared array.
    LoadTable(game_tables::kBaitTable, [this] { ReadBait(); });
}

void ReadBaitData::ReadBait()
{
    CSVReader::Table* rows = CSVReader::Read(game_scripts::Text(game_tables::kBaitTable));
    // Replaces the shared array before the rows are read. After a fault in the row with index 3,
    // slots 0 to 2 hold baits and the rest are null.
    baitData = corvid::NewArray<BaitDic*>(uintptr_t(rows->Count()));
    for (int32_t i = 0; i < rows->Count(); ++i)
    {
        CSVReader::Row* row = rows->Get(i);
        BaitDic* bait = NewRecord<BaitDic>();
        bait->firstText = TextCell(row, kFirst);
        bait->catchBonus = FloatCell(row, kBonus);
        bait->attraction = TextCell(row, kAttraction);
        bait->hookValue = IntCell(row, kHook);
        bait->spareValue = FloatCell(row, kSpare);
        bait->price = IntCell(row, kPrice);
        bait->baitName = TextCell(row, kName);
        baitData->Data()[i] = bait;
    }
}

BaitDic* ReadBaitData::GetBaitData(int32_t index)
{
    return CheckedGet(baitData, index, "GetBaitData");
}

OrreryEngine::GameObject* ReadBaitData::CreatBaitGameObject(int32_t index)
{
    return Copy(baitModels, index, "CreatBaitGameObject");
}

// Counts the rows of the table, so after a broken read it includes slots that are still null.
int32_t ReadBaitData::GetBaitLength()
{
    return baitData ? int32_t(baitData->Length()) : 0;
}

// "Low", "Mid" and "High" give 0, 1 and 2. An unknown text also gives 0 and can't be told from
// "Low".
int32_t ReadBaitData::CheckLevel(corvid::String* text)
{
    const int32_t level = IndexOfText(text, game_tables::kLevelTexts, 3);
    return level < 0 ? 0 : level;
}

ReadFishRodData* ReadFishRodData::instance = nullptr;
corvid::ArrayOf<FishRodDic*>* ReadFishRodData::rodData = nullptr;

void ReadFishRodData::Awake()
{
    if (!instance)
        instance = this;
    // Read in Awake, so the rods are there by the time this component's own Start runs.
    LoadTable(game_tables::kRodTable, [this] { ReadFishRod(); });
}

void ReadFishRodData::Start()
{
    // The signature has to match the engine function found by name below: one object in, nothing
    // back.
    typedef void (*Keep)(corvid::Object*);
    const Keep keep = reinterpret_cast<Keep>(
        const_cast<void*>(corvid_resolve_internal_call("OrreryEngine.Object::DontDestroyOnLoad(OrreryEngine.Object)")));
    // If the runtime doesn't know the function, the object simply isn't kept across scene loads.
    if (keep)
        keep(get_gameObject());
}

// Fills the array as ReadBait does, row index for row index, but turns the region text into its
// number while loading, so users of a rod never see the text.
void ReadFishRodData::ReadFishRod()
{
    CSVReader::Table* rows = CSVReader::Read(game_scripts::Text(game_tables::kRodTable));
    rodData = corvid::NewArray<FishRodDic*>(uintptr_t(rows->Count()));
    for (int32_t i = 0; i < rows->Count(); ++i)
    {
        CSVReader::Row* row = rows->Get(i);
        FishRodDic* rod = NewRecord<FishRodDic>();
        rod->firstText = TextCell(row, kFirst);
        rod->catchBonus = FloatCell(row, kBonus);
        rod->dropRegion = CheckDropRegin(TextCell(row, kRegion));
        rod->cardRating1 = FloatCell(row, kRating1);
        rod->cardRating2 = FloatCell(row, kRating2);
        rod->strength = FloatCell(row, kStrength);
        rod->price = IntCell(row, kPrice);
        rod->rodName = TextCell(row, kName);
        rodData->Data()[i] = rod;
    }
}

FishRodDic* ReadFishRodData::GetFishRodData(int32_t index)
{
    return CheckedGet(rodData, index, "GetFishRodData");
}

OrreryEngine::GameObject* ReadFishRodData::CreatFishRodGameObject(int32_t index)
{
    return Copy(rodModels, index, "CreatFishRodGameObject");
}

int32_t ReadFishRodData::GetFishRodLength()
{
    return rodData ? int32_t(rodData->Length()) : 0;
}

// "Deep" at position 0 gives 3 and "Abyss" at position 1 gives 4. Any other text gives 0, which no
// listed text can produce.
int32_t ReadFishRodData::CheckDropRegin(corvid::String* text)
{
    const int32_t region = IndexOfText(text, game_tables::kDropRegionTexts, 2);
    return region < 0 ? 0 : region + 3;
}

// Construct is called by hand because the catch lists must exist before ReadHarborData adds to
// them.
ReadGameData* ReadGameData::New()
{
    ReadGameData* data = NewRecord<ReadGameData>();
    data->Construct();
    return data;
}

void ReadGameData::Construct()
{
    catchList1 = corvid::List<GameReadData*>::New();
    catchList2 = corvid::List<GameReadData*>::New();
    catchList3 = corvid::List<GameReadData*>::New();
    catchList4 = corvid::List<GameReadData*>::New();
    catchList5 = corvid::List<GameReadData*>::New();
}

// Check points count from 1 here, while GetMisson takes an index from 0. Outside 1 to 5 the answer
// is null, which the caller has to handle.
corvid::List<GameReadData*>* ReadGameData::CatchList(int32_t checkPoint)
{
    switch (checkPoint)
    {
    case 1:
        return catchList1;
    case 2:
        return catchList2;
    case 3:
        return catchList3;
    case 4:
        return catchList4;
    case 5:
        return catchList5;
    default:
        return nullptr;
    }
}

// Sorts a row by its id: 2 for a skipped row, 1 for a mission, -1 for an empty id, 0 for a catch.
// The skip marker goes first, so "//Mission3" is skipped and not read as a mission. ReadHarborData
// acts only on 0 and 1.
int32_t ReadGameData::CheckTypeFish(corvid::String* id)
{
    if (game_scripts::Contains(id, kSkipMarker))
        return 2;
    if (game_scripts::Contains(id, kMissionMarker))
        return 1;
    if (!id || id->length == 0)
        return -1;
    return 0;
}

// "S1" gives 1 and "S4" gives 4; an unknown text turns the -1 of the search into 0 stars.
int32_t ReadGameData::returnStar(corvid::String* text)
{
    return IndexOfText(text, game_tables::kStarTexts, 4) + 1;
}

// Raises on a text without a number, which ends the harbour read; the method of the same name in
// SavaData answers -1 instead.
int32_t ReadGameData::CheckNum(corvid::String* text, int32_t n)
{
    return ParsedInt(game_scripts::After(text, n));
}

// The row order carries the meaning: catch rows belong to the next mission row below them. Rows
// before the first mission go to list 1, that mission goes to slot 0, the rows after it go to list
// 2, and so on up to five.
void ReadGameData::ReadHarborData(corvid::String* name)
{
    // A table with fewer than five missions leaves the remaining slots null.
    missions = corvid::NewArray<GameMission*>(5);
    CSVReader::Table* rows = CSVReader::Read(name);
    // Counts the finished missions, and so is both the slot of the next mission and the check
    // point number minus 1.
    int32_t c = 0;
    for (int32_t i = 0; i < rows->Count(); ++i)
    {
        CSVReader::Row* row = rows->Get(i);
        corvid::String* id = TextCell(row, kId);
        const int32_t kind = CheckTypeFish(id);
        if (kind == 0)
        {
            // Catch rows after the fifth mission are still parsed but go to no list, so a bad cell
            // there ends the read all the same.
            GameReadData* entry = NewRecord<GameReadData>();
            entry->id = id;
            entry->isFish = CheckFishNO(id);
            entry->catchName = TextCell(row, kName);
            entry->number = IntCell(row, kSpec);
            entry->tier = IntCell(row, kTier);
            entry->starText = TextCell(row, kStar);
            entry->probability = FloatCell(row, kProbability);
            entry->stars = returnStar(entry->starText);
            if (c < 5)
                CatchList(c + 1)->Add(entry);
        }
        else if (kind == 1)
        {
            // A sixth mission has no slot, and the raised error ends the read with the five before
            // it in place.
            if (c >= 5)
                RaiseIndexOutside();
            GameMission* mission = NewRecord<GameMission>();
            missions->Data()[c] = mission;
            mission->missionText = game_scripts::After(id, kMissionPrefix);
            corvid::String* spec = TextCell(row, kSpec);
            corvid::String* count = TextCell(row, kName);
            // The comma is tested before the plus sign, so a cell with both is read as type 4.
            if (game_scripts::Contains(spec, kSetMarker))
            {
                // Any fish of the set counts towards one total. "xxxx3,xxxx5" with the count 4
                // gives the numbers {3, 5} and the counts {4}.
                mission->missionType = 4;
                corvid::ArrayOf<corvid::String*>* pieces = SplitAt(spec, u',');
                mission->fishNumbers = corvid::NewArray<int32_t>(pieces->Length());
                for (uintptr_t j = 0; j < pieces->Length(); ++j)
                    mission->fishNumbers->Data()[j] = CheckNum(pieces->Data()[j], 4);
                mission->counts = corvid::NewArray<int32_t>(1);
                mission->counts->Data()[0] = IntCell(row, kName);
            }
            else if (game_scripts::Contains(spec, kSeveralMarker))
            {
                // Each fish has a count of its own, paired by position. "xxxx3+xxxx5" with "2+1"
                // gives the numbers {3, 5} and the counts {2, 1}.
                mission->missionType = 3;
                corvid::ArrayOf<corvid::String*>* countPieces = SplitAt(count, u'+');
                corvid::ArrayOf<corvid::String*>* specPieces = SplitAt(spec, u'+');
                // The count cell sets the length: surplus fish pieces are ignored, while missing
                // ones raise the index error in the loop.
                const uintptr_t n = countPieces->Length();
                mission->counts = corvid::NewArray<int32_t>(n);
                mission->fishNumbers = corvid::NewArray<int32_t>(n);
                for (uintptr_t j = 0; j < n; ++j)
                {
                    mission->counts->Data()[j] = ParsedInt(countPieces->Data()[j]);
                    if (j >= specPieces->Length())
                        RaiseIndexOutside();
                    mission->fishNumbers->Data()[j] = CheckNum(specPieces->Data()[j], 4);
                }
            }
            else
            {
                const bool any = game_scripts::Contains(spec, kAnyMarker);
                // Type 1 takes any fish and type 2 a single one.
                mission->missionType = any ? 1 : 2;
                mission->counts = corvid::NewArray<int32_t>(1);
                mission->counts->Data()[0] = IntCell(row, kName);
                // Type 1 needs this slot too, although its -1 stands for no fish: SavaData sizes
                // the stored catch counts by the length of this array, and an empty one would
                // leave nothing to count in.
                mission->fishNumbers = corvid::NewArray<int32_t>(1);
                mission->fishNumbers->Data()[0] = any ? -1 : CheckNum(spec, 4);
            }
            // Moves on only once the mission is complete, and the catch rows that follow go to the
            // next list.
            ++c;
        }
    }
}

// The version for start-up, which logs a broken table instead of passing the error on. The catch
// lists aren't emptied first, so each object should load one harbour once.
void ReadGameData::LoadHarborData(const char* name)
{
    LoadTable(name, [this, name] { ReadHarborData(game_scripts::Text(name)); });
}

// Takes the check point minus 1. The result is null where the table had no mission for that slot.
GameMission* ReadGameData::GetMisson(int32_t index)
{
    return CheckedGet(missions, index, "GetMisson");
}

int32_t ReadGameData::GetMissonBubbleType(int32_t index)
{
    GameMission* mission = GetMisson(index);
    // A slot without a mission raises a managed error here instead of reading through a null
    // pointer.
    if (!mission)
        corvid::RaiseException("System", "NullReferenceException", "GetMissonBubbleType: no mission %d", index);
    return mission->missionType;
}

// Makes the records and readers known to the runtime under the names given as text. Code that
// finds members by name depends on them, so a renamed C++ member should keep its registered name.
void RegisterGameTables(corvid::Image* image)
{
    using namespace corvid;
    CORVID_CLASS(image, FishDic, "", "FishDic")
        .Field("id", &FishDic::id)
        .Field("fishName", &FishDic::fishName)
        .Field("baseWeight", &FishDic::baseWeight)
        .Field("price", &FishDic::price)
        .Field("baseLength", &FishDic::baseLength)
        .Field("rarity", &FishDic::rarity)
        .Field("force", &FishDic::force)
        .Register();
    CORVID_CLASS(image, BaitDic, "", "BaitDic")
        .Field("firstText", &BaitDic::firstText)
        .Field("catchBonus", &BaitDic::catchBonus)
        .Field("attraction", &BaitDic::attraction)
        .Field("hookValue", &BaitDic::hookValue)
        .Field("spareValue", &BaitDic::spareValue)
        .Field("price", &BaitDic::price)
        .Field("baitName", &BaitDic::baitName)
        .Register();
    CORVID_CLASS(image, FishRodDic, "", "FishRodDic")
        .Field("firstText", &FishRodDic::firstText)
        .Field("catchBonus", &FishRodDic::catchBonus)
        .Field("dropRegion", &FishRodDic::dropRegion)
        .Field("cardRating1", &FishRodDic::cardRating1)
        .Field("cardRating2", &FishRodDic::cardRating2)
        .Field("strength", &FishRodDic::strength)
        .Field("price", &FishRodDic::price)
        .Field("rodName", &FishRodDic::rodName)
        .Register();
    CORVID_CLASS(image, GameReadData, "", "GameReadData")
        .Field("id", &GameReadData::id)
        .Field("isFish", &GameReadData::isFish)
        .Field("catchName", &GameReadData::catchName)
        .Field("number", &GameReadData::number)
        .Field("tier", &GameReadData::tier)
        .Field("starText", &GameReadData::starText)
        .Field("probability", &GameReadData::probability)
        .Field("stars", &GameReadData::stars)
        .Register();
    CORVID_CLASS(image, GameMission, "", "GameMission")
        .Field("missionType", &GameMission::missionType)
        .Field("missionText", &GameMission::missionText)
        .Field("counts", &GameMission::counts)
        .Field("fishNumbers", &GameMission::fishNumbers)
        .Register();
    // The three table readers have MonoBehaviour as their parent, which makes them components with
    // Awake and Start; the record classes are registered without one. The tables themselves are
    // static fields, shared by all components of a class.
    CORVID_CLASS(image, ReadFishData, "", "ReadFishData")
        .Parent<OrreryEngine::MonoBehaviour>()
        .Field("itemCount", &ReadFishData::itemCount)
        .Field("fishCount", &ReadFishData::fishCount)
        .Field("fishModels", &ReadFishData::fishModels)
        .Field("itemModels", &ReadFishData::itemModels)
        .Field("gameFishModels", &ReadFishData::gameFishModels)
        .Field("gameItemModels", &ReadFishData::gameItemModels)
        .StaticField("instance", &ReadFishData::instance)
        .StaticField("fishData", &ReadFishData::fishData)
        .StaticField("itemData", &ReadFishData::itemData)
        .Method<&ReadFishData::Awake>("Awake")
        .Method<&ReadFishData::Start>("Start")
        .Method<&ReadFishData::ReadFish>("ReadFish")
        .Method<&ReadFishData::GetFishData>("GetFishData")
        .Method<&ReadFishData::GetShoseData>("GetShoseData")
        .Method<&ReadFishData::GetFishRodLength>("GetFishRodLength")
        .Method<&ReadFishData::CheckFishNO>("CheckFishNO")
        .Method<&ReadFishData::CreatFishGameObject>("CreatFishGameObject")
        .Method<&ReadFishData::CreatShoseGameObject>("CreatShoseGameObject")
        .Method<&ReadFishData::CreatGameFishGameObject>("CreatGameFishGameObject")
        .Method<&ReadFishData::CreatGameShooseGameObject>("CreatGameShooseGameObject")
        .Register();
    CORVID_CLASS(image, ReadBaitData, "", "ReadBaitData")
        .Parent<OrreryEngine::MonoBehaviour>()
        .Field("baitModels", &ReadBaitData::baitModels)
        .StaticField("instance", &ReadBaitData::instance)
        .StaticField("baitData", &ReadBaitData::baitData)
        .Method<&ReadBaitData::Awake>("Awake")
        .Method<&ReadBaitData::Start>("Start")
        .Method<&ReadBaitData::ReadBait>("ReadBait")
        .Method<&ReadBaitData::GetBaitData>("GetBaitData")
        .Method<&ReadBaitData::GetBaitLength>("GetBaitLength")
        .Method<&ReadBaitData::CheckLevel>("CheckLevel")
        .Method<&ReadBaitData::CreatBaitGameObject>("CreatBaitGameObject")
        .Register();
    CORVID_CLASS(image, ReadFishRodData, "", "ReadFishRodData")
        .Parent<OrreryEngine::MonoBehaviour>()
        .Field("rodModels", &ReadFishRodData::rodModels)
        .StaticField("instance", &ReadFishRodData::instance)
        .StaticField("rodData", &ReadFishRodData::rodData)
        .Method<&ReadFishRodData::Awake>("Awake")
        .Method<&ReadFishRodData::Start>("Start")
        .Method<&ReadFishRodData::ReadFishRod>("ReadFishRod")
        .Method<&ReadFishRodData::GetFishRodData>("GetFishRodData")
        .Method<&ReadFishRodData::GetFishRodLength>("GetFishRodLength")
        .Method<&ReadFishRodData::CheckLevel>("CheckLevel")
        .Method<&ReadFishRodData::CheckDropRegin>("CheckDropRegin")
        .Method<&ReadFishRodData::CreatFishRodGameObject>("CreatFishRodGameObject")
        .Method<&ReadFishRodData::FishRodBuySave>("FishRodBuySave")
        .Method<&ReadFishRodData::FishRodBuyWrite>("FishRodBuyWrite")
        .Register();
    // Construct is registered as the constructor, so an object made by the runtime gets its five
    // lists just as one from New does. CatchList and LoadHarborData aren't registered and can be
    // reached from C++ only.
    CORVID_CLASS(image, ReadGameData, "", "ReadGameData")
        .Field("catchList1", &ReadGameData::catchList1)
        .Field("catchList2", &ReadGameData::catchList2)
        .Field("catchList3", &ReadGameData::catchList3)
        .Field("catchList4", &ReadGameData::catchList4)
        .Field("catchList5", &ReadGameData::catchList5)
        .Field("missions", &ReadGameData::missions)
        .Method<&ReadGameData::Construct>(".ctor")
        .Method<&ReadGameData::ReadHarborData>("ReadHarborData")
        .Method<&ReadGameData::CheckTypeFish>("CheckTypeFish")
        .Method<&ReadGameData::CheckFishNO>("CheckFishNO")
        .Method<&ReadGameData::returnStar>("returnStar")
        .Method<&ReadGameData::CheckNum>("CheckNum")
        .Method<&ReadGameData::GetMisson>("GetMisson")
        .Method<&ReadGameData::GetMissonBubbleType>("GetMissonBubbleType")
        .Register();
}
