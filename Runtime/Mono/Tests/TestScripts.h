#pragma once
// Game scripts for the scripting tests, in the assembly "Game.dll" (namespace
// "Game"), and the record of what they did:
//
//   RegisterTestScriptAssembly();          // before the runtime starts
//   test_scripts::Events().clear();
//   ... run frames ...
//   test_scripts::Events();                // {"Awake Alpha", "OnEnable Alpha", ...}
//
// Each probe records "<callback> <its class>"; tests set test_scripts::Mark()
// lines between frames. Main thread.
#include <functional>
#include <string>
#include <vector>

namespace test_scripts
{
std::vector<std::string>& Events();
void Record(const std::string& event);
// Counts of probe calls the benchmarks and tests read.
extern long g_UpdateCount;
// The callback in which a SelfDestroyer destroys its own game object
// ("Awake", "AwakeThrow", "OnEnable", "OnDisable", "Start", "OnDestroy", or
// "OnDestroyThis" for the behaviour alone); empty: none.
extern std::string g_DestroyIn;
// Called by the Director script at the start of every frame's Update (frame 1 first).
extern std::function<void(int frame)> g_OnFrame;
// The managed object an OperationWaiter yields from its Start (the test keeps it alive).
extern void* g_YieldedOperation;
} // namespace test_scripts

// False when the runtime refused the assembly.
bool RegisterTestScriptAssembly();
