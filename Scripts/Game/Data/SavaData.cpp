/*
 * Stores the player's flags, one mission's catch counts and the lasting weight and length records
 * in the player preferences. InitalcurrentGameFish has to come before the catch methods, because
 * the arrays it stores size the catch counts and decide how a catch is matched. A catch then
 * passes through SetSaveFishData, which raises a stored count, and CheckGameFinish, which compares
 * the counts with the required ones and writes the completion flag. The object itself holds only
 * the mission; the getters go back to the preferences at each call.
 */
#include "Scripts/Game/Data/SavaData.h"

#include "Platform/ManagedRuntime/ClassLibrary/Numbers.h"
#include "Scripts/Engine/Services/Services.h"
#include "Scripts/Game/Common/GameScriptSupport.h"
#include "Scripts/Game/Data/Global.h"
#include "Scripts/Game/Data/PlayerPrefsX.h"
#include "Scripts/Game/Data/Tables.h"
#include "corvid/ClassBuilder.h"

#include <string>

using OrreryEngine::PlayerPrefs;

namespace
{
// The two numbers are joined without a separator, so keys stay distinct only while one of them
// keeps a fixed number of digits: location 1 with check point 12 and location 11 with check point
// 2 would both end in "112". Changing the format would cut existing saves off from their values.
corvid::String* MissionKey(const char* prefix, int32_t location, int32_t checkPoint)
{
    return game_scripts::Text((std::string(prefix) + std::to_string(location) + std::to_string(checkPoint)).c_str());
}

// Global is read at each call, so a read and its matching write reach the same key only if
// location and check point don't change between them.
corvid::String* CurrentKey(const char* prefix)
{
    return MissionKey(prefix, Global::sceneNumber, Global::checkPointNumber);
}

// The first read stores the 0, so the key exists from then on.
int32_t IntWithDefault(corvid::String* key)
{
    if (!PlayerPrefs::HasKey(key))
        PlayerPrefs::SetInt(key, 0);
    return PlayerPrefs::GetInt(key, 0);
}

// A missing array counts as empty, which lets the callers compare lengths before a mission has
// been set.
int32_t Length(const corvid::ArrayOf<int32_t>* values)
{
    return values ? int32_t(values->Length()) : 0;
}

// The record arrays hold a slot for every number up to the rows of the fish
// table: fish count from 1 and items from 0, so rows + 1 slots. A shorter
// stored array (an older save) grows, keeping its records.
int32_t RecordSlots()
{
    // The fish array is as long as the whole table, item rows included: 30 rows give 31 slots,
    // numbers 0 to 30. Before the table is read the length is 0 and one slot remains.
    return ReadFishData::GetFishRodLength() + 1;
}

// An array that is long enough comes back itself, a shorter one as a longer copy. The copy lives
// in memory only until one of the record setters stores it.
template <class T> corvid::ArrayOf<T>* Grown(corvid::ArrayOf<T>* records)
{
    const uintptr_t slots = uintptr_t(RecordSlots());
    if (records->Length() >= slots)
        return records;
    corvid::ArrayOf<T>* grown = corvid::NewArray<T>(slots);
    for (uintptr_t i = 0; i < records->Length(); ++i)
        grown->Data()[i] = records->Data()[i];
    return grown;
}

// Catches the -1 that CheckNum gives for an id without a number, as well as numbers beyond the
// table. Callers must ask before they index the records.
bool InRecords(int32_t k, uintptr_t length, corvid::String* id)
{
    if (k >= 0 && uintptr_t(k) < length)
        return true;
    game_scripts::LogError("SavaData: no record slot %d for \"%s\"", k, game_scripts::Utf8(id).c_str());
    return false;
}
} // namespace

SavaData* SavaData::New()
{
    return static_cast<SavaData*>(corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<SavaData>::Get())));
}

// Keeps the caller's arrays by reference. Types 1 and 4 have a single required count in slot 0;
// for the other types the count at i belongs to the fish number at i.
void SavaData::InitalcurrentGameFish(corvid::ArrayOf<int32_t>* counts, corvid::ArrayOf<int32_t>* numbers, int32_t type)
{
    fishIndexMust = counts;
    fishNOMust = numbers;
    missionType = type;
}

void SavaData::SetSaveGameComplete(int32_t value)
{
    SetSaveGameCompleteAt(value, Global::sceneNumber, Global::checkPointNumber);
}

// Overwrites whatever is stored, so a value of 0 takes a completion back.
void SavaData::SetSaveGameCompleteAt(int32_t value, int32_t location, int32_t checkPoint)
{
    corvid::String* key = MissionKey(kCompletePrefix, location, checkPoint);
    PlayerPrefs::SetInt(key, value);
    game_scripts::Log("SavaData: %s = %d", game_scripts::Utf8(key).c_str(), value);
}

int32_t SavaData::GetSaveGameComplete()
{
    return GetSaveGameCompleteAt(Global::sceneNumber, Global::checkPointNumber);
}

int32_t SavaData::GetSaveGameCompleteAt(int32_t location, int32_t checkPoint)
{
    const int32_t complete = IntWithDefault(MissionKey(kCompletePrefix, location, checkPoint));
    game_scripts::Log("SavaData: mission %d %d complete %d", location, checkPoint, complete);
    return complete;
}

void SavaData::SetSaveTutorial(int32_t value)
{
    PlayerPrefs::SetInt(game_scripts::Text(kTutorialKey), value);
}

int32_t SavaData::GetSaveTutorial()
{
    return IntWithDefault(game_scripts::Text(kTutorialKey));
}

// The stored array has one slot for each fish number of the mission, even for type 4, which uses
// slot 0 alone. On the first read zeros are written, so a mission must be set before this is
// called.
corvid::ArrayOf<int32_t>* SavaData::GetSaveFish()
{
    corvid::String* key = CurrentKey(kCatchPrefix);
    if (!PlayerPrefs::HasKey(key))
        PlayerPrefsX::SetIntArray(key, corvid::NewArray<int32_t>(uintptr_t(Length(fishNOMust))));
    corvid::ArrayOf<int32_t>* counts = PlayerPrefsX::GetIntArray(key);
    // A damaged store reads empty: count on from zeros rather than lose the catch.
    if (Length(counts) < Length(fishNOMust))
    {
        // The padded copy isn't stored here; it reaches the preferences with the next SetSaveFish.
        corvid::ArrayOf<int32_t>* fresh = corvid::NewArray<int32_t>(uintptr_t(Length(fishNOMust)));
        for (int32_t i = 0; i < Length(counts); ++i)
            fresh->Data()[i] = counts->Data()[i];
        counts = fresh;
    }
    return counts;
}

void SavaData::SetSaveFish(corvid::ArrayOf<int32_t>* counts)
{
    PlayerPrefsX::SetIntArray(CurrentKey(kCatchPrefix), counts);
}

// Counts one catch towards the mission. Items never count, though the read before that check
// already creates the stored counts for a new mission.
void SavaData::SetSaveFishData(corvid::String* id)
{
    corvid::ArrayOf<int32_t>* counts = GetSaveFish();
    if (game_scripts::Contains(id, game_tables::kItemMarker))
        return;
    // Makes sure that the indexes used below exist: types 1 and 4 read only slot 0 of the required
    // counts, the others one slot for each fish number.
    if (Length(fishIndexMust) == 0 || Length(counts) == 0 ||
        (missionType != 1 && missionType != 4 && Length(fishIndexMust) < Length(fishNOMust)))
    {
        game_scripts::LogError("SavaData: the current mission has no counts");
        return;
    }
    // A fish id has four characters before its number, so "xxxx12" gives 12.
    const int32_t n = CheckNum(id, 4);
    int32_t* count = counts->Data();
    const int32_t* must = fishIndexMust->Data();
    if (missionType == 1)
    {
        // Type 1 takes any fish, so the number isn't compared. Counting stops at the required
        // value, which CheckGameFinish relies on because it tests for equality.
        if (count[0] < must[0])
        {
            ++count[0];
            SetSaveFish(counts);
        }
        return;
    }
    for (int32_t i = 0; i < Length(fishNOMust); ++i)
    {
        if (fishNOMust->Data()[i] != n)
            continue;
        // Type 4 adds all its listed fish into slot 0. With numbers {3, 5} and a required count of
        // 4, a catch of 5 raises slot 0; in a type 3 mission the same catch raises slot 1.
        const int32_t slot = missionType == 4 ? 0 : i;
        if (count[slot] >= must[slot])
            return;
        ++count[slot];
        SetSaveFish(counts);
    }
}

// Works on the stored counts, so it has to run after SetSaveFishData to see the latest catch.
// Without a mission there are no entries to compare and the result is false.
bool SavaData::CheckGameFinish()
{
    corvid::ArrayOf<int32_t>* counts = GetSaveFish();
    const int32_t entries = missionType == 1 || missionType == 4 ? 1 : Length(fishNOMust);
    if (Length(fishIndexMust) < entries || Length(counts) < entries)
        return false;
    // One reached count completes the mission, for several fish too.
    for (int32_t j = 0; j < entries; ++j)
        if (fishIndexMust->Data()[j] == counts->Data()[j])
        {
            SetSaveGameComplete(1);
            return true;
        }
    return false;
}

// Unlike ReadGameData::CheckNum, which raises an error, this one answers -1, so a bad id can't end
// a catch with an exception.
int32_t SavaData::CheckNum(corvid::String* text, int32_t n)
{
    game_scripts::Log("SavaData: number of %s after %d", game_scripts::Utf8(text).c_str(), n);
    int32_t value = 0;
    if (!corvid::TryParseInt32(game_scripts::After(text, n), value))
    {
        game_scripts::LogError("SavaData: no number in \"%s\"", game_scripts::Utf8(text).c_str());
        return -1;
    }
    return value;
}

// Changes to the returned array last only once SetFloatArray stores it, as SetSaveFishWeght does.
corvid::ArrayOf<float>* SavaData::GetSaveFishWeight()
{
    corvid::String* key = game_scripts::Text(kWeightKey);
    if (!PlayerPrefs::HasKey(key))
        PlayerPrefsX::SetFloatArray(key, corvid::NewArray<float>(uintptr_t(RecordSlots())));
    return Grown(PlayerPrefsX::GetFloatArray(key));
}

float SavaData::GetSaveFishWeightOf(corvid::String* id)
{
    corvid::ArrayOf<float>* records = GetSaveFishWeight();
    // The number follows five characters in an item id and four in a fish id.
    const int32_t k = CheckNum(id, game_scripts::Contains(id, game_tables::kItemMarker) ? 5 : 4);
    return InRecords(k, records->Length(), id) ? records->Data()[k] : 0.0f;
}

void SavaData::SetSaveFishWeght(corvid::String* id, float weight)
{
    corvid::ArrayOf<float>* records = GetSaveFishWeight();
    const int32_t k = CheckNum(id, game_scripts::Contains(id, game_tables::kItemMarker) ? 5 : 4);
    // The slot check must come first, since the comparison reads that slot. The negated >= also
    // turns away a NaN weight, which a plain < would let through.
    if (!InRecords(k, records->Length(), id) || !(weight >= records->Data()[k]))
        return;
    records->Data()[k] = weight;
    PlayerPrefsX::SetFloatArray(game_scripts::Text(kWeightKey), records);
}

corvid::ArrayOf<int32_t>* SavaData::GetSaveFishLength()
{
    corvid::String* key = game_scripts::Text(kLengthKey);
    if (!PlayerPrefs::HasKey(key))
        PlayerPrefsX::SetIntArray(key, corvid::NewArray<int32_t>(uintptr_t(RecordSlots())));
    return Grown(PlayerPrefsX::GetIntArray(key));
}

int32_t SavaData::GetSaveFishLengthOf(corvid::String* id)
{
    corvid::ArrayOf<int32_t>* records = GetSaveFishLength();
    const int32_t k = CheckNum(id, 4);
    return InRecords(k, records->Length(), id) ? records->Data()[k] : 0;
}

// The counterpart of GetSaveFishLengthOf for item ids, with five characters before the number.
// Neither looks at the marker, so the caller picks the one that fits the id.
int32_t SavaData::GetSaveShoseLength(corvid::String* id)
{
    corvid::ArrayOf<int32_t>* records = GetSaveFishLength();
    const int32_t k = CheckNum(id, 5);
    return InRecords(k, records->Length(), id) ? records->Data()[k] : 0;
}

void SavaData::SetSaveFishLength(corvid::String* id, int32_t length)
{
    if (game_scripts::Contains(id, game_tables::kItemMarker))
        return;
    corvid::ArrayOf<int32_t>* records = GetSaveFishLength();
    const int32_t k = CheckNum(id, 4);
    if (!InRecords(k, records->Length(), id))
        return;
    if (length >= records->Data()[k])
        records->Data()[k] = length;
    // Stored even when the length is no new best, which also saves an array that Grown has just
    // lengthened.
    PlayerPrefsX::SetIntArray(game_scripts::Text(kLengthKey), records);
}

void SavaData::SetSaveQuestGame(int32_t value)
{
    PlayerPrefs::SetInt(CurrentKey(kQuestPrefix), value);
    game_scripts::Log("SavaData: quest %d", value);
}

int32_t SavaData::GetSaveQuestGame()
{
    const int32_t quest = IntWithDefault(CurrentKey(kQuestPrefix));
    game_scripts::Log("SavaData: quest is %d", quest);
    return quest;
}

// Binds the methods to the names the runtime looks up. The overloads have names of their own in
// C++ (the At and Of forms) and share one registered name, told apart by their parameters.
void RegisterSavaData(corvid::Image* image)
{
    using namespace corvid;
    typedef SavaData S;
    CORVID_CLASS(image, S, "", "SavaData")
        .Field("fishIndexMust", &S::fishIndexMust, kFieldPrivate)
        .Field("fishNOMust", &S::fishNOMust, kFieldPrivate)
        .Field("missionType", &S::missionType, kFieldPrivate)
        .Method<&S::InitalcurrentGameFish>("InitalcurrentGameFish")
        .Method<&S::GetFishIndexMust>("GetFishIndexMust")
        .Method<&S::GetFishNOMust>("GetFishNOMust")
        .Method<&S::GetMissionType>("GetMissionType")
        .Method<&S::SetSaveGameComplete>("SetSaveGameComplete")
        .Method<&S::SetSaveGameCompleteAt>("SetSaveGameComplete")
        .Method<&S::GetSaveGameComplete>("GetSaveGameComplete")
        .Method<&S::GetSaveGameCompleteAt>("GetSaveGameComplete")
        .Method<&S::SetSaveTutorial>("SetSaveTutorial")
        .Method<&S::GetSaveTutorial>("GetSaveTutorial")
        .Method<&S::GetSaveFish>("GetSaveFish")
        .Method<&S::SetSaveFish>("SetSaveFish")
        .Method<&S::SetSaveFishData>("SetSaveFishData")
        .Method<&S::CheckGameFinish>("CheckGameFinish")
        .Method<&S::CheckNum>("CheckNum")
        .Method<&S::GetSaveFishWeight>("GetSaveFishWeight")
        .Method<&S::GetSaveFishWeightOf>("GetSaveFishWeight")
        .Method<&S::SetSaveFishWeght>("SetSaveFishWeght")
        .Method<&S::GetSaveFishLength>("GetSaveFishLength")
        .Method<&S::GetSaveFishLengthOf>("GetSaveFishLength")
        .Method<&S::GetSaveShoseLength>("GetSaveShoseLength")
        .Method<&S::SetSaveFishLength>("SetSaveFishLength")
        .Method<&S::SetSaveQuestGame>("SetSaveQuestGame")
        .Method<&S::GetSaveQuestGame>("GetSaveQuestGame")
        .Register();
}
