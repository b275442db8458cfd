#pragma once
// Scripts for the core classes' tests, in the assembly "CoreTests.dll"
// (namespace "CoreTests"), and the record of what they did:
//
//   RegisterCoreTestScripts();            // before or after the runtime starts
//   core_test_scripts::Events().clear();
//   ... run frames ...
//   core_test_scripts::Events();          // {"realtime start 0", "realtime done 1.5", ...}
//
// Main thread.
#include "Scripts/Engine/Core/CoreClasses.h"
#include "Scripts/Engine/Core/Logging.h"

#include <functional>
#include <string>
#include <vector>

namespace core_test_scripts
{
std::vector<std::string>& Events();
void Record(const std::string& event);
// The class of the waiting script, for tests that add it to a game object.
extern const char* const kAssembly;  // "CoreTests.dll"
extern const char* const kNameSpace; // "CoreTests"
// Called by the Clock script at the end of every Update (frame count given).
extern std::function<void(int frame)> g_OnFrame;
// The seconds the Waits script's WaitForSeconds and WaitForSecondsRealtime take.
extern float g_WaitSeconds;
// A delegate of the asynchronous operation's callback type that calls the function.
corvid::MulticastDelegate* NewOperationCallback(void (*function)(OrreryEngine::AsyncOperation* operation));
} // namespace core_test_scripts

// Plain script classes the searches look for.
namespace CoreTests
{
class Reel : public OrreryEngine::MonoBehaviour
{
};
class Line : public OrreryEngine::MonoBehaviour
{
};
} // namespace CoreTests

namespace core_test_scripts
{
// A log-event delegate that calls the function.
OrreryEngine::LogCallback* NewLogHandler(void (*function)(corvid::String* message, corvid::String* stackTrace,
                                                          OrreryEngine::LogType type));
} // namespace core_test_scripts

// False when the runtime refused the assembly; a second call keeps the first.
bool RegisterCoreTestScripts();
