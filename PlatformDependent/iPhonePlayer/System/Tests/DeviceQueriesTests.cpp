/*
 * Checks the device queries (language, vibration, idle timer) against a fake shell, and the boot
 * and startup clocks against the system clock and replaceable sources. The fixture installs a
 * callback table whose entries read and write the globals below, so a test changes an answer by
 * assigning a global. Language and vibration are cached, so a new answer shows only after
 * ResetDeviceQueriesForTesting. The clock tests need no shell; those on the startup count first
 * restart it with SetTimeSinceStartupSource, because the count is shared by the whole process.
 */
#include "PlatformDependent/iPhonePlayer/System/DeviceQueries.h"

#include "PlatformDependent/iPhonePlayer/System/OrreryShellCallbacks.h"
#include "PlatformDependent/iPhonePlayer/System/SystemInfo.h"
#include "PlatformDependent/iPhonePlayer/System/Time.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <thread>
#include <vector>

namespace device_queries_tests
{
// What the fake shell answers; null is "the shell does not know".
const char* g_ShellLanguage = nullptr;
const char* g_ShellModel = nullptr;
int g_IdleTimerEnabled = 1;
// Counts the calls that reach the shell, which tells a forwarded set from a dropped one.
int g_IdleTimerSets = 0;

// Begins each test with a shell that knows neither language nor model, an enabled idle timer and
// empty caches.
class DeviceQueriesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        g_ShellLanguage = g_ShellModel = nullptr;
        g_IdleTimerEnabled = 1;
        g_IdleTimerSets = 0;
        // Zeroed, so each entry not filled below is null and counts as not provided.
        OrreryShellCallbacks shell = {};
        // The entries are plain function pointers. Only a lambda without captures converts to one,
        // which is why the answers live in globals.
        shell.SystemLanguage = [] { return g_ShellLanguage; };
        shell.DeviceModel = [] { return g_ShellModel; };
        shell.IsIdleTimerEnabled = [] { return g_IdleTimerEnabled; };
        shell.SetIdleTimerEnabled = [](int enabled)
        {
            g_IdleTimerEnabled = enabled;
            ++g_IdleTimerSets;
        };
        OrreryInstallShellCallbacks(&shell);
        iphone::ResetDeviceQueriesForTesting();
    }
    void TearDown() override
    {
        OrreryInstallShellCallbacks(nullptr);
        iphone::ResetDeviceQueriesForTesting();
    }
};

// The script part picks 40 or 41, and the regions HK and TW also give 41, yet "zh-CN" stays at the
// plain 6. Several codes can share a number, as "hr" and "sr" do with 31. Unknown, too short,
// empty, null and upper-case names all give 42.
TEST_F(DeviceQueriesTest, LanguageIdsByName)
{
    struct Case
    {
        const char* name;
        int id;
    } cases[] = {
        {"zh-Hans-CN", 40}, {"zh-Hant-TW", 41}, {"zh-HK", 41}, {"zh-TW", 41}, {"zh", 6},  {"zh-CN", 6},
        {"pt-BR", 28},      {"en", 10},         {"en-GB", 10}, {"hr", 31},    {"sr", 31}, {"iw", 17},
        {"in", 20},         {"nb", 26},         {"vi", 39},    {"af", 0},     {"xx", 42}, {"e", 42},
        {"", 42},           {nullptr, 42},      {"EN", 42}, // codes are lower case
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.id, iphone::GetLanguageIdByName(c.name)) << (c.name != nullptr ? c.name : "(null)");
}

TEST_F(DeviceQueriesTest, SystemLanguageComesFromTheShellAndIsCached)
{
    g_ShellLanguage = "zh-Hans-CN";
    EXPECT_EQ(40, iphone::GetSystemLanguage());
    g_ShellLanguage = "fr";
    EXPECT_EQ(40, iphone::GetSystemLanguage());
    // Both entry points must agree, so this one sees the kept 40 and not "fr".
    EXPECT_EQ(40, systeminfo::GetSystemLanguage());

    // A shell without a preferred language: 42, kept.
    iphone::ResetDeviceQueriesForTesting();
    g_ShellLanguage = nullptr;
    EXPECT_EQ(42, iphone::GetSystemLanguage());
    g_ShellLanguage = "fr";
    EXPECT_EQ(42, iphone::GetSystemLanguage());
}

TEST_F(DeviceQueriesTest, WithoutAShellEntryTheEngineSourceAnswers)
{
    systeminfo::Sources sources = systeminfo::GetDefaultSources();
    sources.PreferredLanguage = [] { return "pt-BR"; };
    sources.DeviceModel = [] { return "iPhone9,3"; };
    // Removes the fixture's table, so that both queries have to turn to the replaced sources.
    // Installing those also clears the cached answers.
    OrreryInstallShellCallbacks(nullptr);
    systeminfo::SetSourcesForTesting(&sources);
    EXPECT_EQ(28, iphone::GetSystemLanguage());
    EXPECT_TRUE(iphone::SupportsVibration());
    // Done here because the fixture's TearDown resets the shell and the queries but not the
    // sources.
    systeminfo::SetSourcesForTesting(nullptr);
}

// The test is a case-sensitive prefix match: the bare "iPhone" passes, "iphone10,3" does not.
TEST_F(DeviceQueriesTest, VibrationOnModelsBeginningWithIPhone)
{
    struct Case
    {
        const char* model;
        bool vibrates;
    } cases[] = {{"iPhone10,3", true},  {"iPhone", true}, {"iPad6,5", false}, {"iPod7,1", false},
                 {"iphone10,3", false}, {"", false},      {nullptr, false}};
    for (const Case& c : cases)
    {
        g_ShellModel = c.model;
        // The answer is cached, so without a reset each row would see the result of the first.
        iphone::ResetDeviceQueriesForTesting();
        EXPECT_EQ(c.vibrates, iphone::SupportsVibration()) << (c.model != nullptr ? c.model : "(null)");
        EXPECT_EQ(c.vibrates, systeminfo::SupportsVibration());
    }
    // Cached: a later model is not seen.
    g_ShellModel = "iPhone10,3";
    iphone::ResetDeviceQueriesForTesting();
    EXPECT_TRUE(iphone::SupportsVibration());
    g_ShellModel = "iPad6,5";
    EXPECT_TRUE(iphone::SupportsVibration());
}

TEST_F(DeviceQueriesTest, IdleTimerGoesThroughTheShell)
{
    EXPECT_TRUE(IsIdleTimerEnabled());
    SetIdleTimerEnabled(false);
    EXPECT_EQ(1, g_IdleTimerSets);
    EXPECT_FALSE(IsIdleTimerEnabled());
    SetIdleTimerEnabled(true);
    EXPECT_TRUE(IsIdleTimerEnabled());

    // Without a shell the timer is enabled and setting it does nothing.
    OrreryInstallShellCallbacks(nullptr);
    // The two earlier sets reached the shell. This one must not, so the count stays at 2 below.
    SetIdleTimerEnabled(false);
    EXPECT_TRUE(IsIdleTimerEnabled());
    EXPECT_EQ(2, g_IdleTimerSets);
}

TEST(DeviceQueriesClockTest, TimeSinceBootFollowsTheBootClock)
{
    timespec boot;
    clock_gettime(CLOCK_BOOTTIME, &boot);
    // Seconds and nanoseconds join into one number: 12 s and 500000000 ns give 12.5.
    const double expected = double(boot.tv_sec) + double(boot.tv_nsec) * 1e-9;
    // Wide: only the origin is checked, the wall clock and the boot clock drift apart slowly.
    EXPECT_NEAR(expected, GetTimeSinceBoot(), 0.5);
    double previous = GetTimeSinceBoot();
    for (int i = 0; i < 1000; ++i)
    {
        const double now = GetTimeSinceBoot();
        // Equal values are allowed, since two quick readings can fall on the same clock value.
        ASSERT_GE(now, previous) << i;
        previous = now;
    }
}

TEST(DeviceQueriesClockTest, StartupCountsFromZeroAndNeverGoesBack)
{
    SetTimeSinceStartupSource(nullptr); // restarts the count on the boot clock
    // An exact comparison is right here: the first query takes its own reading as the start, and a
    // value minus itself is 0.
    EXPECT_EQ(0.0, GetTimeSinceStartup());
    double previous = 0.0;
    for (int i = 0; i < 1000; ++i)
    {
        const double now = GetTimeSinceStartup();
        ASSERT_GE(now, previous) << i;
        previous = now;
    }
    // On a machine that has been up for over a minute, this also catches a count that began at
    // boot instead of at the first query.
    EXPECT_LT(previous, 60.0);
}

TEST(DeviceQueriesClockTest, ConcurrentCallsAreSafeAndOrderedPerThread)
{
    // Restarts the count, so that the first query comes from one of the threads below and they
    // compete to set the start.
    SetTimeSinceStartupSource(nullptr);
    std::atomic<int> zeros{0};
    std::atomic<int> faults{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back(
            [&]
            {
                double previousStartup = -1.0;
                double previousBoot = 0.0;
                for (int i = 0; i < 2000; ++i)
                {
                    const double startup = GetTimeSinceStartup();
                    const double boot = GetTimeSinceBoot();
                    if (startup == 0.0)
                        zeros.fetch_add(1, std::memory_order_relaxed); // relaxed: counted, read after join
                    // Order is checked within one thread only. Readings of different threads may
                    // be noted in another order than they were taken.
                    if (startup < 0.0 || startup < previousStartup || boot < previousBoot)
                        faults.fetch_add(1, std::memory_order_relaxed); // relaxed: as above
                    previousStartup = startup;
                    previousBoot = boot;
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, faults.load());
    EXPECT_GE(zeros.load(), 1); // the first call of all returned 0
}

// Far apart, so that a start taken from the wrong clock shows.
std::atomic<double> g_FarClockNow{1.0e6};
std::atomic<double> g_NearClockNow{0.0};
// Slow to read, as a real clock can be: readers linger between taking the
// source and taking the start.
void Linger()
{
    // volatile keeps the compiler from removing a loop that has no other effect.
    volatile int sink = 0;
    for (int spin = 0; spin < 2000; ++spin)
        sink = spin;
    (void)sink;
}
double FarClock()
{
    // Waiting before the load widens the gap in which the source can be replaced under a reader.
    Linger();
    return g_FarClockNow.load(std::memory_order_relaxed); // relaxed: a lone value
}
double NearClock()
{
    return g_NearClockNow.load(std::memory_order_relaxed); // relaxed: a lone value
}

// Four readers query without pause while this thread switches from the far clock to the near one.
// After the switch, the count must rest on the near clock alone, even if a reader was still inside
// FarClock at that moment.
TEST(DeviceQueriesClockTest, ReplacingTheSourceWhileOthersReadStartsTheCountOnTheNewSource)
{
    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back(
            [&]
            {
                // Relaxed: only ends the loop.
                while (!stop.load(std::memory_order_relaxed))
                    (void)GetTimeSinceStartup();
            });
    int wrongStarts = 0;
    // Whether a reader is caught in the gap depends on timing, hence the many rounds; the first
    // wrong start ends them.
    for (int i = 0; i < 5000 && wrongStarts == 0; ++i)
    {
        SetTimeSinceStartupSource(FarClock);
        Linger(); // readers take up the far clock
        // Must come before the near clock is installed. A reader may start the count at once, and
        // with the 1.0 left from the previous round as its start the difference below would be 0.
        g_NearClockNow.store(0.0, std::memory_order_relaxed);
        SetTimeSinceStartupSource(NearClock);
        (void)GetTimeSinceStartup(); // a reader may have started the count already
        g_NearClockNow.store(1.0, std::memory_order_relaxed);
        // The start is 0.0 and the clock now says 1.0, so the count is exactly 1.0. A start left
        // over from the far clock, near 1000000, cannot give that.
        if (GetTimeSinceStartup() != 1.0)
            ++wrongStarts;
    }
    stop.store(true, std::memory_order_relaxed);
    for (std::thread& reader : readers)
        reader.join();
    // Puts the boot clock back, so that later tests do not count on NearClock.
    SetTimeSinceStartupSource(nullptr);
    EXPECT_EQ(0, wrongStarts);
}
} // namespace device_queries_tests
