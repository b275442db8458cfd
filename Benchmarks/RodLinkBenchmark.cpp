// The rod link's per-frame path: one notified frame through the protocol
// object's checks and decode, the sensor-info notification and the bridge's
// send-messages (one per frame at rest), and the checks and decode alone,
// beside a baseline that only copies the frame's bytes. Then how fast the engine's delivery absorbs the rod's
// worst second of messages (50 frames, each with a key change: six messages)
// into a receiver that takes them, against the second the rod needs to send it.
#include "Libraries/Plugins/iOS/BLEAgent.h"
#include "Libraries/Plugins/iOS/BleWapper.h"
#include "Libraries/Plugins/iOS/Tests/TakingSendMessageScripting.h"
#include "Libraries/Plugins/iOS/libOrreryGSensor.h"
#include "Platform/CoreBluetooth/CBSimulator.h"
#include "PlatformDependent/iPhonePlayer/SendMessageQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Misc/RuntimeInitialize.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace rod_link_benchmark
{
bool DropConsole(LogType, const char*, va_list)
{
    return false;
}

constexpr int kRodFramesPerSecond = 50;
constexpr int kMessagesPerKeyFrame = 6;

NSData RestFrame(cbsim::FrameForm form)
{
    cbsim::Reset();
    cbsim::RodConfig config;
    config.form = form;
    cbsim::AdvertiseRod(config);
    return cbsim::CurrentFrame();
}

void FrameDecodeAndPost(benchmark::State& state)
{
    const NSData frame = RestFrame(state.range(0) == 0 ? cbsim::FrameForm::Plain : cbsim::FrameForm::Scrambled);
    _InitGSensor();
    NSNotificationCenter::defaultCenter().postNotificationName(kBLEConnectNotification, "Connected");
    int64_t sent = 0;
    for (auto _ : state)
    {
        NSNotificationCenter::defaultCenter().postNotificationName(kBLEReadDataNotification, &frame);
        // A frame's delivery empties the queue; keep it as short as a frame would.
        if ((++sent & 1023) == 0)
        {
            state.PauseTiming();
            WebScripting::Get().ProcessSendMessages();
            state.ResumeTiming();
        }
    }
    WebScripting::Get().ProcessSendMessages();
    if (libOrreryGSensor::sharedManager()->bleWapper()->rejectedFrames() != 0)
        state.SkipWithError("frames were rejected");
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * int64_t(frame.size()));
}

// The checks and decode alone, without the notifications and messages.
void FrameParse(benchmark::State& state)
{
    const NSData frame = RestFrame(state.range(0) == 0 ? cbsim::FrameForm::Plain : cbsim::FrameForm::Scrambled);
    BleWapper wapper;
    for (auto _ : state)
    {
        if (wapper.ParseFrame(frame.data(), frame.size()) != BleWapper::FrameVerdict::Accepted)
            state.SkipWithError("frame rejected");
        benchmark::DoNotOptimize(wapper.gSensorInfo());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * int64_t(frame.size()));
}

void FrameMemcpyBaseline(benchmark::State& state)
{
    const NSData frame = RestFrame(state.range(0) == 0 ? cbsim::FrameForm::Plain : cbsim::FrameForm::Scrambled);
    uint8_t copy[32];
    for (auto _ : state)
    {
        memcpy(copy, frame.data(), frame.size());
        benchmark::DoNotOptimize(copy);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * int64_t(frame.size()));
}

void SendMessagesAbsorbed(benchmark::State& state)
{
    static TakingSendMessageScripting s_Scripting;
    SetSendMessageScripting(&s_Scripting);
    GameObject* receiver = CreateGameObject("GSensorPlugin#", "Transform", nullptr);
    const int messages = kRodFramesPerSecond * kMessagesPerKeyFrame;
    for (auto _ : state)
    {
        state.PauseTiming();
        for (int i = 0; i < messages; ++i)
            OrrerySendMessage("GSensorPlugin#", i % 6 == 5 ? "OnXDegreeEvent" : "OnKey1ButtonEvent",
                              i % 6 == 5 ? "63488,0,3552" : "1");
        state.ResumeTiming();
        WebScripting::Get().ProcessSendMessages();
    }
    DestroyObjectHighLevel(receiver);
    SetSendMessageScripting(nullptr);
    state.SetItemsProcessed(state.iterations() * messages);
    // Each iteration is one second of the rod's worst output: the rate is the headroom.
    state.counters["rod_seconds_per_second"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(FrameDecodeAndPost)->Arg(0)->Arg(1)->ArgName("scrambled");
BENCHMARK(FrameParse)->Arg(0)->Arg(1)->ArgName("scrambled");
BENCHMARK(FrameMemcpyBaseline)->Arg(0)->Arg(1)->ArgName("scrambled");
BENCHMARK(SendMessagesAbsorbed);
} // namespace rod_link_benchmark

int main(int argc, char** argv)
{
    RuntimeInitialize();
    InitializeEngineNoGraphics();
    SetLogEntryHandler(rod_link_benchmark::DropConsole);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    libOrreryGSensor::ReleaseSharedManager();
    ReleaseLogHandlers();
    CleanupEngine();
    RuntimeCleanup();
    return 0;
}
