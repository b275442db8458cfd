#pragma once
// What behaviours, delayed calls and input read of the player core: the time manager's
// clocks and frame count, and whether the world plays this frame. The player
// core installs its time manager and sets the frame's playing snapshot:
//
//   class TimeManager : public GlobalGameManager, public ITimeManagerClock { ... };
//   SetTimeManagerClock(timeManager);              // when it is created; null when it goes
//   SetWorldPlayingThisFrame(IsWorldPlaying());    // at the start of every frame
//
//   TimeManagerClock clock = ReadTimeManagerClock();   // all zero without a time manager
//   float dt = ReadTimeManagerDeltaTime();             // input axes, 0 without one
//   if (IsWorldPlayingThisFrame()) ...
//
// Main thread only.
#include <cstdint>

// One reading of the time manager.
struct TimeManagerClock
{
    double fixedTime;   // seconds: the time of the current or last fixed step
    double frameTime;   // seconds: the time of the current frame
    double currentTime; // seconds: the time the running phase sees (fixed time inside a fixed step)
    int32_t frameCount; // incremented once per frame
};

class ITimeManagerClock
{
public:
    virtual ~ITimeManagerClock() {}
    virtual TimeManagerClock ReadClock() const = 0;
    // The active clock's delta in seconds (the fixed step inside a fixed step);
    // 0 for a clock that has none.
    virtual float ReadDeltaTime() const { return 0.0f; }
};

// Null uninstalls.
void SetTimeManagerClock(ITimeManagerClock* clock);
ITimeManagerClock* GetTimeManagerClock();
TimeManagerClock ReadTimeManagerClock();
// 0 without a time manager.
float ReadTimeManagerDeltaTime();

// The frame's snapshot of whether the world plays; true until the player loop
// sets it (the world plays from process start in the player).
bool IsWorldPlayingThisFrame();
void SetWorldPlayingThisFrame(bool playing);
