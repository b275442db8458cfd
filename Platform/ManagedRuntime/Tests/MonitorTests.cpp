// Monitors: re-entrant on the owning thread, exclusive across threads, and
// refused to a thread that does not hold them.
#include "Platform/ManagedRuntime/Tests/CorvidTestSupport.h"

#include "corvid/ManagedException.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace corvid_meta_test
{
namespace
{
class CorvidMonitorTests : public RuntimeFixture
{
};

std::string RaisedName(void (*body)(CorvidObject*), CorvidObject* object)
{
    try
    {
        body(object);
    }
    catch (const corvid::ManagedException& raised)
    {
        return raised.Get() ? raised.Get()->klass->name : "(lost)";
    }
    return "";
}

TEST_F(CorvidMonitorTests, TheOwnerEntersAgainAndOthersWaitForTheLastExit)
{
    CorvidObject* gate = corvid::NewString("gate");
    uint32_t handle = corvid_gchandle_new(gate, 1);
    corvid_monitor_enter(gate);
    corvid_monitor_enter(gate); // re-entrant: no deadlock
    std::atomic<int> stage{0};
    std::thread other(
        [&]
        {
            CorvidThread* thread = corvid_thread_attach(nullptr);
            // Release/acquire: the main thread reads the stage to see how far this got.
            stage.store(1, std::memory_order_release);
            corvid_monitor_enter(gate);
            stage.store(2, std::memory_order_release);
            corvid_monitor_exit(gate);
            corvid_thread_detach(thread);
        });
    while (stage.load(std::memory_order_acquire) < 1)
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    corvid_monitor_exit(gate);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(1, stage.load(std::memory_order_acquire)); // one level still held
    corvid_monitor_exit(gate);
    other.join();
    EXPECT_EQ(2, stage.load(std::memory_order_acquire));
    corvid_gchandle_free(handle);
}

TEST_F(CorvidMonitorTests, ExitWithoutOwnershipAndNullObjectsAreRefused)
{
    CorvidObject* gate = corvid::NewString("gate");
    EXPECT_EQ("SynchronizationLockException", RaisedName(&corvid_monitor_exit, gate));
    corvid_monitor_enter(gate);
    std::string fromOther;
    std::thread other(
        [&]
        {
            CorvidThread* thread = corvid_thread_attach(nullptr);
            fromOther = RaisedName(&corvid_monitor_exit, gate);
            corvid_thread_detach(thread);
        });
    other.join();
    EXPECT_EQ("SynchronizationLockException", fromOther);
    corvid_monitor_exit(gate);
    EXPECT_EQ("SynchronizationLockException", RaisedName(&corvid_monitor_exit, gate)); // released fully
    EXPECT_EQ("ArgumentNullException", RaisedName(&corvid_monitor_enter, nullptr));
    EXPECT_EQ("ArgumentNullException", RaisedName(&corvid_monitor_exit, nullptr));
    // The managed class calls the same operations.
    CorvidClass* monitor = corvid_class_from_name(corvid_get_corlib(), "System.Threading", "Monitor");
    ASSERT_NE(nullptr, monitor);
    CorvidMethod* enter = corvid_class_get_method_from_name(monitor, "Enter", 1);
    CorvidMethod* exit = corvid_class_get_method_from_name(monitor, "Exit", 1);
    ASSERT_NE(nullptr, enter);
    EXPECT_STREQ("obj", corvid_method_get_param_name(enter, 0));
    void* arguments[1] = {gate};
    CorvidException* error = nullptr;
    corvid_runtime_invoke(enter, nullptr, arguments, &error);
    EXPECT_EQ(nullptr, error);
    corvid_runtime_invoke(exit, nullptr, arguments, &error);
    EXPECT_EQ(nullptr, error);
    corvid_runtime_invoke(exit, nullptr, arguments, &error);
    ASSERT_NE(nullptr, error);
    EXPECT_STREQ("SynchronizationLockException", corvid_class_get_name(corvid_object_get_class(error)));
}
} // namespace
} // namespace corvid_meta_test
