#pragma once
// The game's static data: the fish table (fish and other catch items), the
// baits, the rods and one harbour table per location (the catch rows of its
// five check points and their missions), read from table resources into
// records:
//
//   ReadFishData::instance->ReadFish();                  // or its Start
//   FishDic* perch = ReadFishData::instance->GetFishData(0);
//   ReadGameData* harbour = ReadGameData::New();
//   harbour->ReadHarborData(corvid::NewString(ReadGameData::kHarbourTables[0]));
//   GameMission* first = harbour->GetMisson(0);
//
// The fish, bait and rod readers are behaviours that publish themselves in
// `instance` (the first wins) and keep their records in class statics. A cell
// that is missing or does not parse logs an error naming the table, line and
// column and reads as 0 (texts as ""); the row is kept. A sixth mission, or a
// several-fish mission with fewer fish than counts, is logged and cut.
// Main thread.
#include "Scripts/Engine/EngineClasses.h"
#include "corvid/Toolkit/Collections.h"

#include <cstdint>

class FishDic : public corvid::Object
{
public:
    corvid::String* id = nullptr;
    corvid::String* fishName = nullptr;
    float baseWeight = 0.0f;
    int32_t price = 0;
    int32_t baseLength = 0;
    int32_t rarity = 0;
    float force = 0.0f;
};

class BaitDic : public corvid::Object
{
public:
    corvid::String* firstText = nullptr;
    float catchBonus = 0.0f;
    corvid::String* attraction = nullptr;
    int32_t hookValue = 0;
    float spareValue = 0.0f;
    int32_t price = 0;
    corvid::String* baitName = nullptr;
};

class FishRodDic : public corvid::Object
{
public:
    corvid::String* firstText = nullptr;
    float catchBonus = 0.0f;
    int32_t dropRegion = 0;
    float cardRating1 = 0.0f;
    float cardRating2 = 0.0f;
    float strength = 0.0f;
    int32_t price = 0;
    corvid::String* rodName = nullptr;
};

class GameReadData : public corvid::Object
{
public:
    corvid::String* id = nullptr;
    int32_t isFish = 0;
    corvid::String* catchName = nullptr;
    int32_t number = 0;
    int32_t tier = 0;
    corvid::String* starText = nullptr;
    float probability = 0.0f;
    int32_t stars = 0;
};

class GameMission : public corvid::Object
{
public:
    int32_t missionType = 0;
    corvid::String* missionText = nullptr;
    corvid::ArrayOf<int32_t>* counts = nullptr;
    corvid::ArrayOf<int32_t>* fishNumbers = nullptr;
};

// The fixed texts of the tables.
namespace game_tables
{
extern const char* const kFishTable;          // "Tables/FishTable"
extern const char* const kBaitTable;          // "Tables/BaitTable"
extern const char* const kRodTable;           // "Tables/RodTable"
extern const char* const kItemMarker;         // "Item": item ids "Item_0", "Item_1" ...; fish ids "Fish1" ...
extern const char* const kAttractionTexts[3]; // everywhere, locations 1 and 2, locations 0 and 3
extern const char* const kDropRegionTexts[2]; // 3, 4
extern const char* const kLevelTexts[3];
extern const char* const kStarTexts[4];
} // namespace game_tables

class ReadFishData : public OrreryEngine::MonoBehaviour
{
public:
    static ReadFishData* instance;
    static corvid::ArrayOf<FishDic*>* fishData;
    static corvid::List<FishDic*>* itemData;
    int32_t itemCount = 0;
    int32_t fishCount = 0;
    // The models, set in the scene: for the collection pages and the fishing scene.
    corvid::List<OrreryEngine::GameObject*>* fishModels = nullptr;
    corvid::List<OrreryEngine::GameObject*>* itemModels = nullptr;
    corvid::List<OrreryEngine::GameObject*>* gameFishModels = nullptr;
    corvid::List<OrreryEngine::GameObject*>* gameItemModels = nullptr;

    void Awake();
    void Start();
    // A copy of the model at that index (Object.Instantiate); the list's errors for a bad index.
    OrreryEngine::GameObject* CreatFishGameObject(int32_t index);
    OrreryEngine::GameObject* CreatShoseGameObject(int32_t index);
    OrreryEngine::GameObject* CreatGameFishGameObject(int32_t index);
    OrreryEngine::GameObject* CreatGameShooseGameObject(int32_t index);
    void ReadFish();
    FishDic* GetFishData(int32_t index);
    FishDic* GetShoseData(int32_t index);
    static int32_t GetFishRodLength();
    static int32_t CheckFishNO(corvid::String* id);
};

class ReadBaitData : public OrreryEngine::MonoBehaviour
{
public:
    static ReadBaitData* instance;
    static corvid::ArrayOf<BaitDic*>* baitData;
    corvid::List<OrreryEngine::GameObject*>* baitModels = nullptr;

    void Awake();
    OrreryEngine::GameObject* CreatBaitGameObject(int32_t index);
    void Start() {}
    void ReadBait();
    BaitDic* GetBaitData(int32_t index);
    static int32_t GetBaitLength();
    static int32_t CheckLevel(corvid::String* text);
};

class ReadFishRodData : public OrreryEngine::MonoBehaviour
{
public:
    static ReadFishRodData* instance;
    static corvid::ArrayOf<FishRodDic*>* rodData;
    corvid::List<OrreryEngine::GameObject*>* rodModels = nullptr;

    void Awake();
    OrreryEngine::GameObject* CreatFishRodGameObject(int32_t index);
    void Start();
    void ReadFishRod();
    FishRodDic* GetFishRodData(int32_t index);
    static int32_t GetFishRodLength();
    static int32_t CheckLevel(corvid::String* text) { return ReadBaitData::CheckLevel(text); }
    static int32_t CheckDropRegin(corvid::String* text);
    void FishRodBuySave() {}
    void FishRodBuyWrite() {}
};

class ReadGameData : public corvid::Object
{
public:
    static const char* const kHarbourTables[4]; // "Tables/Harbour0" ... "Tables/Harbour3"

    corvid::List<GameReadData*>* catchList1 = nullptr;
    corvid::List<GameReadData*>* catchList2 = nullptr;
    corvid::List<GameReadData*>* catchList3 = nullptr;
    corvid::List<GameReadData*>* catchList4 = nullptr;
    corvid::List<GameReadData*>* catchList5 = nullptr;
    corvid::ArrayOf<GameMission*>* missions = nullptr;

    // Allocates and runs the constructor (the five empty lists).
    static ReadGameData* New();
    void Construct();
    void ReadHarborData(corvid::String* name);
    // ReadHarborData for the data hub: a fault is logged once with the table's
    // name and the rows read before it stay.
    void LoadHarborData(const char* name);
    // The catch list of check point 1 to 5; null for any other.
    corvid::List<GameReadData*>* CatchList(int32_t checkPoint);
    static int32_t CheckTypeFish(corvid::String* id);
    static int32_t CheckFishNO(corvid::String* id) { return ReadFishData::CheckFishNO(id); }
    static int32_t returnStar(corvid::String* text);
    // Strict integer of the text after its first n characters; 0 (logged) when it is none.
    static int32_t CheckNum(corvid::String* text, int32_t n);
    GameMission* GetMisson(int32_t index);
    int32_t GetMissonBubbleType(int32_t index);
};

void RegisterGameTables(corvid::Image* image);
