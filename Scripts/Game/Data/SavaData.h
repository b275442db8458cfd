#pragma once
// The player's progress in the player preferences: mission completion, the
// current mission's catch counts, the tutorial and quest flags, and the best
// weight and length of every fish and item number. The data hub owns one
// object per fishing scene and primes it with the current mission:
//
//   SavaData* save = SavaData::New();
//   save->InitalcurrentGameFish(mission->counts, mission->fishNumbers, mission->missionType);
//   save->SetSaveFishData(catchId);            // counts the catch for the mission
//   if (save->CheckGameFinish()) ...           // writes the completion once reached
//   save->SetSaveFishWeght(catchId, 2.5f);     // keeps the best
//
// Per-mission keys are a prefix, then Global's location and check point as
// digits ("Complete" 1 2 -> "Complete12"). Absent values are written with
// their defaults on first read. Bad indexes (an empty mission, a number outside
// the records, an id without a number) log an error and change nothing. Main thread.
#include "corvid/ClassLibrary.h"

#include <cstdint>

class SavaData : public corvid::Object
{
public:
    static constexpr const char* kCompletePrefix = "Complete";
    static constexpr const char* kCatchPrefix = "CatchCount";
    static constexpr const char* kQuestPrefix = "Quest";
    static constexpr const char* kTutorialKey = "Tutorial";
    static constexpr const char* kWeightKey = "FishWeight";
    static constexpr const char* kLengthKey = "FishLength";

    corvid::ArrayOf<int32_t>* fishIndexMust = nullptr;
    corvid::ArrayOf<int32_t>* fishNOMust = nullptr;
    int32_t missionType = 0;

    static SavaData* New();
    void InitalcurrentGameFish(corvid::ArrayOf<int32_t>* counts, corvid::ArrayOf<int32_t>* numbers, int32_t type);
    corvid::ArrayOf<int32_t>* GetFishIndexMust() { return fishIndexMust; }
    corvid::ArrayOf<int32_t>* GetFishNOMust() { return fishNOMust; }
    int32_t GetMissionType() { return missionType; }

    void SetSaveGameComplete(int32_t value);
    void SetSaveGameCompleteAt(int32_t value, int32_t location, int32_t checkPoint);
    int32_t GetSaveGameComplete();
    int32_t GetSaveGameCompleteAt(int32_t location, int32_t checkPoint);
    void SetSaveTutorial(int32_t value);
    int32_t GetSaveTutorial();
    corvid::ArrayOf<int32_t>* GetSaveFish();
    void SetSaveFish(corvid::ArrayOf<int32_t>* counts);
    void SetSaveFishData(corvid::String* id);
    bool CheckGameFinish();
    // The number after the first n characters; -1 (logged) when there is none.
    int32_t CheckNum(corvid::String* text, int32_t n);
    corvid::ArrayOf<float>* GetSaveFishWeight();
    float GetSaveFishWeightOf(corvid::String* id);
    void SetSaveFishWeght(corvid::String* id, float weight);
    corvid::ArrayOf<int32_t>* GetSaveFishLength();
    int32_t GetSaveFishLengthOf(corvid::String* id);
    int32_t GetSaveShoseLength(corvid::String* id);
    void SetSaveFishLength(corvid::String* id, int32_t length);
    void SetSaveQuestGame(int32_t value);
    int32_t GetSaveQuestGame();
};

void RegisterSavaData(corvid::Image* image);
