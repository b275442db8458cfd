// One OrrerySendMessage while another thread empties the queue as fast as it
// can (every pass swaps the queue out under the lock and delivers with it
// unlocked), beside a baseline that builds the same message and appends it to a
// private array under an uncontended mutex, emptied as often. No game object
// exists, so delivery is the path lookup and the "not found" console line,
// which a handler drops.
#include "PlatformDependent/iPhonePlayer/SendMessageQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/RuntimeInitialize.h"
#include "Runtime/Threads/Mutex.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

namespace send_message_benchmark
{
bool DropConsole(LogType, const char*, va_list)
{
    return false;
}

const char kPath[] = "GSensorPlugin#";
const char kMethod[] = "OnXDegreeEvent";
const char kText[] = "S,12.5,-3.25,0.75,1,0,0";

void SendWhileDelivering(benchmark::State& state)
{
    std::atomic<bool> stop{false};
    std::atomic<int64_t> passes{0};
    std::thread deliverer(
        [&]
        {
            // Relaxed: the flag only ends the loop; the join orders the rest.
            while (!stop.load(std::memory_order_relaxed))
            {
                WebScripting::Get().ProcessSendMessages();
                // Relaxed: a statistic read after the join.
                passes.fetch_add(1, std::memory_order_relaxed);
            }
        });
    for (auto _ : state)
        OrrerySendMessage(kPath, kMethod, kText);
    // Relaxed: see the loop above.
    stop.store(true, std::memory_order_relaxed);
    deliverer.join();
    WebScripting::Get().ProcessSendMessages();
    state.SetItemsProcessed(state.iterations());
    state.counters["delivery_passes"] = double(passes.load(std::memory_order_relaxed));
}

void UncontendedMutexAndCopyBaseline(benchmark::State& state)
{
    Mutex mutex;
    dynamic_array<WebMessage> messages(kMemManager);
    int64_t sent = 0;
    for (auto _ : state)
    {
        WebMessage message;
        message.objectPath = SimpleString(kPath);
        message.methodName = SimpleString(kMethod);
        message.value.type = VariantValue::kString;
        message.value.stringValue = SimpleString(kText);
        {
            Mutex::AutoLock lock(mutex);
            messages.push_back(message);
        }
        // Emptied about as often as a frame empties the queue under load.
        if ((++sent & 255) == 0)
            while (!messages.empty())
                messages.pop_back();
        benchmark::DoNotOptimize(messages.data());
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(SendWhileDelivering)->UseRealTime();
BENCHMARK(UncontendedMutexAndCopyBaseline)->UseRealTime();
} // namespace send_message_benchmark

int main(int argc, char** argv)
{
    RuntimeInitialize();
    SetLogEntryHandler(send_message_benchmark::DropConsole);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    ReleaseLogHandlers();
    RuntimeCleanup();
    return 0;
}
