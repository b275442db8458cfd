#include "Runtime/Core/Callbacks/GlobalCallbacks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <type_traits>
#include <vector>

namespace global_callbacks_tests
{
// Other code names lists by their place in the record: these are fixed.
static_assert(kGlobalCallback_didLoadScene == 0);
static_assert(kGlobalCallback_loadingThreadTick == 4);
static_assert(kGlobalCallback_sceneLoadedBeforeAwake == 5);
static_assert(kGlobalCallback_rendererCullingType0 == 43 && kGlobalCallback_rendererCullingType11 == 54);
static_assert(kGlobalCallback_logMessage == 55);
static_assert(kGlobalCallback_loadingStateChanged == 60);
static_assert(kGlobalCallback_pluginGfxDeviceEvent == 61);
static_assert(kGlobalCallback_beforeGfxDeviceCreated == 62);
static_assert(GlobalCallbacks::kCount == 63);
static_assert(std::is_same_v<decltype(GlobalCallbacks::loadingStateChanged), CallbackArray1<bool>>);
static_assert(
    std::is_same_v<decltype(GlobalCallbacks::pluginGfxDeviceEvent), PluginCallbackArray1<OrreryGfxDeviceEventType>>);

struct LogListener
{
    std::atomic<int> calls{0};
    std::atomic<int> mainThreadCalls{0};
};

void CountLogMessage(const void* userData, const DebugStringToFileData& data, LogType type, bool isMainThread)
{
    LogListener* listener = static_cast<LogListener*>(const_cast<void*>(userData));
    if (type == kLogTypeWarning && data.line == 12)
        listener->calls.fetch_add(1, std::memory_order_relaxed); // a count only
    if (isMainThread)
        listener->mainThreadCalls.fetch_add(1, std::memory_order_relaxed); // a count only
}

TEST(GlobalCallbacks, Get_ReturnsOneRecord)
{
    EXPECT_EQ(&GlobalCallbacks::Get(), &GlobalCallbacks::Get());
}

TEST(GlobalCallbacks, LogMessage_IsSafeToInvokeFromThreadsWhileTheMainThreadRegisters)
{
    CallbackArray3<const DebugStringToFileData&, LogType, bool>::CallbackFunctionUserData callback = CountLogMessage;
    auto& logMessage = GlobalCallbacks::Get().logMessage;
    std::atomic<bool> stop{false};

    std::vector<std::thread> loggers;
    for (int t = 0; t < 4; ++t)
    {
        loggers.emplace_back(
            [&]
            {
                DebugStringToFileData data;
                data.message = "from a worker";
                data.line = 12;
                while (!stop.load(std::memory_order_relaxed)) // no data is published through the flag
                    logMessage.Invoke(data, kLogTypeWarning, false);
            });
    }

    for (int round = 0; round < 500; ++round)
    {
        // Freed right after Unregister: an invocation still reading it would be
        // a use after free.
        LogListener* listener = new LogListener();
        ASSERT_TRUE(logMessage.Register(nullptr, callback, listener));
        // Wait until the workers are calling it, so that Unregister meets them.
        while (listener->calls.load(std::memory_order_relaxed) == 0) // a count only
            std::this_thread::yield();
        logMessage.Unregister(nullptr, callback, listener);
        EXPECT_EQ(0, listener->mainThreadCalls.load(std::memory_order_relaxed));
        delete listener;
    }
    stop.store(true, std::memory_order_relaxed);
    for (std::thread& thread : loggers)
        thread.join();
}

int g_NestedLogDepth = 0;

// Logging from a log callback re-enters the list on the same thread.
void LogsAgain(const DebugStringToFileData& data, LogType type, bool isMainThread)
{
    if (++g_NestedLogDepth < 3)
        GlobalCallbacks::Get().logMessage.Invoke(data, type, isMainThread);
}

TEST(GlobalCallbacks, LogMessage_ACallbackMayInvokeTheListAgain)
{
    auto& logMessage = GlobalCallbacks::Get().logMessage;
    g_NestedLogDepth = 0;
    ASSERT_TRUE(logMessage.Register(LogsAgain));
    DebugStringToFileData data;
    logMessage.Invoke(data, kLogTypeLog, true);
    logMessage.Unregister(LogsAgain);

    EXPECT_EQ(3, g_NestedLogDepth);
}
} // namespace global_callbacks_tests
