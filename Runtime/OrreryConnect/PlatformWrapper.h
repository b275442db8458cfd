#pragma once
// The clocks and identifiers the analytics client and its events report.
//
//   uint64_t now = PlatformWrapper::GetCurrentMillisecondsInUTC();   // moves with the player clock only
//   uint64_t id = PlatformWrapper::GenerateRandomId();               // never negative as a signed number
//   PlatformWrapper::SetClocks(&TestPlayerSeconds, &TestWallClock);  // tests and the player's shell
//
// The player clock (seconds since the player started) and the wall clock are
// sources the shell (or a test) installs; by default the process's steady clock
// and the system clock. Main thread.
//
//   PlatformWrapper::SetPlayerPrefsUInt64("orrery.player_session_count", 42);   // the text "42"
#include "Runtime/Core/Containers/String.h"

#include <cstdint>

namespace OrreryEngine
{
namespace PlatformWrapper
{
typedef double (*PlayerClock)();                     // seconds since the player started
typedef bool (*WallClock)(uint64_t& millisecondsUTC); // false when it cannot be read

// Installs the sources (null: the default) and forgets the recorded time base.
void SetClocks(PlayerClock playerClock, WallClock wallClock);

// The wall clock at the first call plus the player time since then.
uint64_t GetCurrentMillisecondsInUTC();
double GetTimeSinceStartupInMilliseconds();
// Milliseconds to add to local time to get UTC: negative east of UTC, and the
// daylight-saving hour included while it is in force.
int32_t GetLocalTimeOffsetInMilliseconds();

// A 64-bit identifier from one xorshift128 draw over the seed's state.
uint64_t GenerateRandomId(uint32_t seed);
// Seeded from the low 32 bits of the absolute clock in nanoseconds.
uint64_t GenerateRandomId();

const char* GameEngineVersion();

// The player preferences the analytics values live in. The player installs its
// store; without one an in-memory store stands in (nothing outlives the process).
struct PreferenceStore
{
    core::string (*getString)(const core::string& key, const core::string& defaultValue);
    void (*setString)(const core::string& key, const core::string& value);
    void (*sync)();
};
void SetPreferenceStore(const PreferenceStore* store);
void SetPlayerPrefsString(const core::string& key, const core::string& value);
core::string GetPlayerPrefsString(const core::string& key, const core::string& defaultValue = core::string());
void SyncPlayerPrefs();
// Numbers kept as their decimal text.
void SetPlayerPrefsUInt64(const core::string& key, uint64_t value);
uint64_t GetPlayerPrefsUInt64(const core::string& key, uint64_t defaultValue);
} // namespace PlatformWrapper
} // namespace OrreryEngine
