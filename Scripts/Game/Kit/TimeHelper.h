#pragma once
// A clock with one interface for two situations: the engine's game clock
// while the game plays, the system clock outside play (in an editing tool).
//
//   TimeHelper* clock = TimeHelper::Create();   // PlayingTimeHelper while playing, else EditorTimeHelper
//   clock->Update();                             // once per step (the editor clock advances here)
//   float t = clock->CurrentTime(), dt = clock->DeltaTime();   // seconds
//
// CurrentTime, DeltaTime and Update dispatch to the object's class. Main thread.
#include "corvid/corvid.h"

#include <cstdint>

class TimeHelper : public corvid::Object
{
public:
    static TimeHelper* Create();

    float CurrentTime();
    float DeltaTime();
    void Update();
};

class PlayingTimeHelper : public TimeHelper
{
public:
    float get_CurrentTime();
    float get_DeltaTime();
    void DoUpdate() {}
};

class EditorTimeHelper : public TimeHelper
{
public:
    int64_t startTicks = 0; // local date-time ticks of 100 ns at creation
    float previousTime = 0.0f;
    float currentTime = 0.0f;
    float deltaTime = 0.0f;

    void Construct();
    float get_CurrentTime() { return currentTime; }
    float get_DeltaTime() { return deltaTime; }
    void DoUpdate();
    // Seconds since creation, from the tick difference converted to a float.
    float get_Now();
};

void RegisterTimeHelpers(corvid::Image* image);
