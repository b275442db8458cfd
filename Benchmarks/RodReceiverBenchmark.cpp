// How fast the game's receiver script absorbs the rod's worst second of
// send-messages (50 frames, each with a key change: the five keys and the axis
// text) through the engine's queue and script delivery, against a plain C++
// receiver that parses the same texts into the same state. Each iteration is
// one second of the rod's output, so rod_seconds_per_second is the headroom.
#include "PlatformDependent/iPhonePlayer/SendMessageQueue.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Misc/RuntimeInitialize.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Scripting/Bridge/ScriptingManager.h"
#include "Runtime/Scripting/Bridge/ScriptingUtility.h"
#include "Scripts/Engine/EngineAssemblies.h"
#include "Scripts/Game/GameAssembly.h"
#include "Scripts/Game/RodController/BleShootingPlugin.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

namespace rod_receiver_benchmark
{
constexpr int kRodFramesPerSecond = 50;
// Five methods plus the axis message make the six messages per frame that the item counts below
// assume.
const char* const kKeyMethods[5] = {"OnKey1ButtonEvent", "OnKey2ButtonEvent", "OnKey3ButtonEvent", "OnKey4ButtonEvent",
                                    "OnKey5ButtonEvent"};
// Divided by 16 these are 3915, 0 and 181. The first wraps to 3915 - 4096 = -181, which gives the
// -181 and 181 that the receiver benchmark checks. Changing this text means changing that check.
const char* const kAxes = "62640,0,2896";

bool DropConsole(LogType, const char*, va_list)
{
    return false;
}

// Brings up the engine, the script runtime and one plugin object carrying the receiver script. It
// returns false at the first failed registration or initialization, and also when the behaviour
// ends up without a script instance, so the benchmarks do not run without a receiver.
bool StartScripting()
{
    if (!InitializeEngineNoGraphics() || !RegisterEngineScriptAssemblies() || !RegisterGameScriptAssembly())
        return false;
    const char* arguments[1] = {""};
    if (!InitializeCorvidFromMain("/tmp", "/tmp", 1, arguments))
        return false;
    InstallSendMessageScripting(true);
    MonoManager* mono = Object::Produce<MonoManager>();
    // The names are set before the manager awakes, and the class lookup further down comes after
    // both, since it searches one of these assemblies.
    mono->SetAssemblyNames({core::string("OrreryEngine.dll"), core::string("OrreryEngine.CoreModule.dll"),
                            core::string(kGameScriptAssembly)});
    SetManagerPtrInContext(ManagerContext::kMonoManager, mono);
    mono->AwakeFromLoad(kDidLoadFromDisk);
    SetManagerPtrInContext(ManagerContext::kDelayedCallManager, Object::Produce<DelayedCallManager>());
    // Created under the same constant that the messages are addressed to, so sender and receiver
    // cannot drift apart.
    GameObject* plugin = CreateGameObject(rod_scripts::kPluginObjectName, "Transform", nullptr);
    MonoBehaviour* receiver = Object::Produce<MonoBehaviour>();
    receiver->SetClass(scripting_class_from_fullname(kGameScriptAssembly, "", "BleShootingPlugin"));
    plugin->AddComponentInternal(receiver);
    receiver->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return receiver->GetInstance() != nullptr;
}

// Queues 50 * 6 = 300 messages with the clock paused, then times their delivery alone.
void ReceiverAbsorbsTheRodsWorstSecond(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        for (int frame = 0; frame < kRodFramesPerSecond; ++frame)
        {
            // Alternates so that all five keys change in each frame. Frame 49 sends "1" and the
            // next iteration's frame 0 sends "0", so the change also holds across iterations.
            const char* pressed = frame & 1 ? "1" : "0";
            for (const char* method : kKeyMethods)
                OrrerySendMessage(rod_scripts::kPluginObjectName, method, pressed);
            OrrerySendMessage(rod_scripts::kPluginObjectName, "OnXDegreeEvent", kAxes);
        }
        state.ResumeTiming();
        WebScripting::Get().ProcessSendMessages();
    }
    // Confirms that the script really parsed the axis texts; a delivery that reached nobody would
    // otherwise look very fast.
    if (BleShootingPlugin::GetXDegree() != -181 || BleShootingPlugin::GetZDegree() != 181)
        state.SkipWithError("the receiver did not see the axis texts");
    state.SetItemsProcessed(state.iterations() * kRodFramesPerSecond * 6);
    // The iteration count divided by the measured time. If one iteration took 0.5 ms, the counter
    // would show 2000.
    state.counters["rod_seconds_per_second"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// The same texts into the same state, in plain C++.
struct NativeReceiver
{
    bool keys[5] = {};
    // lastZ keeps the latest z that passed the range test in Axes, and starts at 0.
    int x = 0, y = 0, z = 0, lastZ = 0;

    // A key counts as pressed just when the text parses to 1. "0" and text without a number both
    // give false.
    void Key(int key, const char* text) { keys[key] = std::strtol(text, nullptr, 10) == 1; }
    void Axes(const char* text)
    {
        char* end = nullptr;
        // strtol leaves end on the comma, and end + 1 steps over it to the next number. The text
        // must therefore hold three numbers with single separators, as kAxes does.
        x = int(std::strtol(text, &end, 10)) / 16;
        y = int(std::strtol(end + 1, &end, 10)) / 16;
        z = int(std::strtol(end + 1, &end, 10)) / 16;
        // Maps the upper half of a 0 to 4095 range to negative values: 2048 stays as it is, 2049
        // becomes -2047 and 3915 becomes -181.
        x = x >= 2049 ? x - 4096 : x;
        y = y >= 2049 ? y - 4096 : y;
        // The range is tested on the value before wrapping. 181 is accepted and remembered, while
        // 50 or 4000 would be dropped and the previous accepted z used again.
        if (z >= 110 && z <= 3940)
            lastZ = z = z >= 2049 ? z - 4096 : z;
        else
            z = lastZ;
    }
};

// Parses the same 300 texts by direct calls, with no queue or script delivery, and times the whole
// loop.
void Baseline_NativeReceiver(benchmark::State& state)
{
    NativeReceiver receiver;
    for (auto _ : state)
    {
        for (int frame = 0; frame < kRodFramesPerSecond; ++frame)
        {
            const char* pressed = frame & 1 ? "1" : "0";
            for (int key = 0; key < 5; ++key)
                receiver.Key(key, pressed);
            receiver.Axes(kAxes);
        }
        benchmark::DoNotOptimize(receiver);
    }
    state.SetItemsProcessed(state.iterations() * kRodFramesPerSecond * 6);
    state.counters["rod_seconds_per_second"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(ReceiverAbsorbsTheRodsWorstSecond);
BENCHMARK(Baseline_NativeReceiver);
} // namespace rod_receiver_benchmark

int main(int argc, char** argv)
{
    RuntimeInitialize();
    SetLogEntryHandler(rod_receiver_benchmark::DropConsole);
    // Without a working receiver there is nothing to measure, so the program reports it and exits
    // with 1 before any benchmark is run.
    if (!rod_receiver_benchmark::StartScripting())
    {
        std::fprintf(stderr, "RodReceiverBenchmark: the scripts did not start\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
