#pragma once
// The player preferences, the resources (text assets by path) and the engine
// log of the game's scripts, bound to in-memory stores instead of the engine:
// for the data scripts' tests and benchmarks, which run the managed runtime
// without the player.
//
//   corvid_init("CORVID Root Domain");
//   in_memory_services::Bind(&MyLogLine);        // or nullptr: log lines are dropped
//   in_memory_services::Resources()["Tables/FishTable"] = "id,name\n...";
//
// Internal-call slots keep their first binding for the process: bind the same
// functions every time. Main thread.
#include "corvid/corvid.h"

#include <cstdint>
#include <map>
#include <string>
#include <variant>

namespace in_memory_services
{
typedef std::variant<int32_t, float, std::string> Pref;
std::map<std::string, Pref>& Prefs();
std::map<std::string, std::string>& Resources();
// DebugLogHandler.Internal_Log: (type, message, context).
typedef void (*LogLine)(int32_t type, corvid::Object* message, corvid::Object* context);
void Bind(LogLine logLine);
std::string Utf8(corvid::Object* text);
} // namespace in_memory_services
