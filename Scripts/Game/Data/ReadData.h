#pragma once
// The hub through which the game reads its data and applies its catch rules:
// the harbour data of the four locations (loaded on first use), the equipped
// rod and bait, the catch list and loot table of the current check point, the
// current catch and the save data of the current mission. Everything about the
// current game comes from Global (location, check point, rod and bait numbers):
//
//   ReadData* hub = ReadData::instance;              // published in Awake
//   hub->GetEqu();                                   // a fishing scene starts
//   hub->CheckRegin(distanceClass);                  // at each cast: region and loot table
//   hub->SetFishNumProbability(0);                   // at each bite: draw, weight, length
//   if (hub->GetDataFish() >= 0) hub->SetFishGameRecord(id);   // -1: nothing was drawn
//
// A draw that finds no entry (an empty loot table, every weight 0, or the
// tutorial's entry 1 missing) logs why and leaves no catch: catchIndex and
// lootIndex -1, weight, length, level, rarity, force and stars 0. Other bad
// indexes (rod, bait, location, catch) raise the class library's errors as the
// data's callers expect. Main thread.
#include "Scripts/Engine/EngineClasses.h"
#include "corvid/Toolkit/Collections.h"

#include <cstdint>

class BaitDic;
class DropChance;
class FishRodDic;
class GameMission;
class GameReadData;
class ReadGameData;
class SavaData;

class ReadData : public OrreryEngine::MonoBehaviour
{
public:
    static ReadData* instance;

    corvid::ArrayOf<ReadGameData*>* harbourData = nullptr;
    DropChance* dropChance = nullptr;
    FishRodDic* equippedRod = nullptr;
    BaitDic* equippedBait = nullptr;
    corvid::List<GameReadData*>* currentCatchList = nullptr;
    SavaData* saveData = nullptr;
    int32_t lootIndex = 0;
    int32_t catchIndex = 0;
    float fishWeight = 0.0f;
    int32_t fishLength = 0;
    int32_t fishLevel = 0;
    int32_t fishRarity = 0;
    float fishForce = 0.0f;
    int32_t fishStar = 0;
    int32_t fishRegion = 0;

    void Construct();
    void Awake() { instance = this; }
    void Start() {}
    void ChangeLootalble() {}

    void SetGameData(int32_t location);
    corvid::List<GameReadData*>* GetCheckPonin(int32_t checkPoint);
    GameMission* GetGameMission(int32_t checkPoint);
    void GetEqu();
    void IntalSaveData();
    void ChangeFishRod();
    BaitDic* ChangeBait();
    int32_t CheckRegin(int32_t distanceClass);
    void SetFishNumProbability(int32_t tutorial);
    void calculateFishWeight();
    int32_t GetTier();
    int32_t GetDataFishType();
    int32_t GetDataFish() { return catchIndex; }
    float GetFishWeightValue() { return fishWeight; }
    int32_t GetFishingLengthValue() { return fishLength; }
    int32_t GetFishLevel() { return fishLevel; }
    int32_t GetFishRairty() { return fishRarity; }
    float GetFishForce() { return fishForce; }
    int32_t GetFishStar() { return fishStar; }

    corvid::String* GetFishWeight();
    corvid::String* GetFishingLenght();
    corvid::String* GetFishWeightRecordText(corvid::String* id);
    corvid::ArrayOf<float>* GetFishWeightRecord();
    float GetFishWeightRecordValue(corvid::String* id);
    void SetFishWeightRecord(corvid::String* id, float weight);
    corvid::String* GetFishLenghtRecord(corvid::String* id);
    void SetFishLengthtRecord(corvid::String* id, int32_t length);
    int32_t GetFishGameComplete();
    int32_t GetFishGameCompleteAt(int32_t location, int32_t checkPoint);
    void SetFishGameRecord(corvid::String* id);
    bool CheckFishGameRecord();
    bool CheckQuestFishGame();
    corvid::String* QuestMiniText();
    bool GetFishTutorial();
    void SetFishTutorial(int32_t value);

    // The texts of a weight and of a length in inches (feet and inches from 12 on).
    static corvid::String* WeightText(float weight, bool record);
    static corvid::String* LengthText(int32_t inches, bool record);
    // Convert.ToInt32(float): nearest, ties to even; OverflowException beyond the int range.
    static int32_t RoundToInt32(float value);
};

void RegisterReadData(corvid::Image* image);
