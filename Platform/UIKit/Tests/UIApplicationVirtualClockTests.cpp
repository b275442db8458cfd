/*
 * Checks when the application runs its main loop on a virtual clock, and that the engine's time
 * follows that clock. A small delegate takes one sample on becoming active and one on terminating,
 * and the tests compare the two after the run. The switch, the environment variable and a loop
 * supplied by the caller are covered in turn. Samples, pending commands and the variable are
 * process-wide, so the fixture clears them on both sides of each test.
 */
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIControlInput.h"
#include "PlatformDependent/iPhonePlayer/System/Time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace uikitvirtualclocktests
{
// What the delegate saw of the main loop and the engine's time.
struct ClockSample
{
    bool virtualLoop = false;
    double loopTime = -1;
    double engineTime = -1;
    // Kept only to compare which loop was used. It is not followed after the run, when that loop
    // may be gone.
    NSRunLoop* loop = nullptr;
};

std::vector<ClockSample>& Samples()
{
    static std::vector<ClockSample> s_Samples;
    return s_Samples;
}

void Sample()
{
    ClockSample s;
    s.loop = NSRunLoop::mainRunLoop();
    s.virtualLoop = s.loop->clock().IsVirtual();
    s.loopTime = s.loop->clock().Now();
    // Read right after the loop's clock, so that the two times describe the same moment.
    s.engineTime = GetTimeSinceStartup();
    Samples().push_back(s);
}

class UIKitVirtualClockDelegate : public NSObject, public UIApplicationDelegate
{
public:
    void applicationDidBecomeActive(UIApplication*) override { Sample(); }
    void applicationWillTerminate(UIApplication*) override { Sample(); }
};
UIKIT_REGISTER_APPLICATION_DELEGATE(UIKitVirtualClockDelegate);

int RunApplication(std::vector<const char*> extraArgs)
{
    std::vector<char*> argv{const_cast<char*>("player")};
    for (const char* a : extraArgs)
        argv.push_back(const_cast<char*>(a));
    argv.push_back(nullptr);
    return UIApplicationMain(static_cast<int>(argv.size() - 1), argv.data(), nullptr, "UIKitVirtualClockDelegate");
}

class UIApplicationVirtualClockTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Samples().clear();
        UIControlInput::discardPending();
        unsetenv("ORRERY_VIRTUAL_CLOCK");
    }
    void TearDown() override
    {
        unsetenv("ORRERY_VIRTUAL_CLOCK");
        UIControlInput::discardPending();
        Samples().clear();
    }
};

// Twenty simulated minutes pass at once, and engine time follows the loop's clock.
void ExpectVirtualRun()
{
    // Exactly two samples mean one activation and one termination. This ASSERT guards the indexing
    // below.
    ASSERT_EQ(Samples().size(), 2u);
    const ClockSample& active = Samples()[0];
    const ClockSample& terminate = Samples()[1];
    EXPECT_TRUE(active.virtualLoop);
    EXPECT_EQ(active.loop, terminate.loop);
    EXPECT_GE(terminate.loopTime - active.loopTime, 1200.0);
    // Differences are compared, not absolute times, because the two may start from different
    // origins: one test starts its clock at 50.
    EXPECT_DOUBLE_EQ(terminate.engineTime - active.engineTime, terminate.loopTime - active.loopTime);
}

TEST_F(UIApplicationVirtualClockTest, SwitchRunsTheMainLoopOnAVirtualClockAndRestoresItAfter)
{
    NSRunLoop* before = NSRunLoop::mainRunLoop();
    ASSERT_FALSE(before->clock().IsVirtual());
    UIControlInput::postScript("wait 1200\nterminate\n");
    EXPECT_EQ(RunApplication({"-virtualClock"}), 0);
    ExpectVirtualRun();
    EXPECT_NE(Samples()[0].loop, before);
    EXPECT_EQ(NSRunLoop::mainRunLoop(), before);
    // Engine time is the system's again: it no longer follows the ended clock.
    const double t0 = GetTimeSinceStartup();
    // Had engine time stayed on the ended clock, it would have kept the 1200 seconds of the run.
    EXPECT_LT(t0, 1.0);
}

TEST_F(UIApplicationVirtualClockTest, EnvironmentVariableDoesTheSame)
{
    setenv("ORRERY_VIRTUAL_CLOCK", "1", 1);
    UIControlInput::postScript("wait 1200\nterminate\n");
    EXPECT_EQ(RunApplication({}), 0);
    ExpectVirtualRun();
}

TEST_F(UIApplicationVirtualClockTest, WithoutTheSwitchTheMainLoopStaysOnTheRealClock)
{
    // The value matters, not just the presence of the variable: "0" leaves the real clock in
    // place.
    setenv("ORRERY_VIRTUAL_CLOCK", "0", 1);
    UIControlInput::postScript("terminate\n");
    EXPECT_EQ(RunApplication({}), 0);
    ASSERT_EQ(Samples().size(), 2u);
    EXPECT_FALSE(Samples()[0].virtualLoop);
}

TEST_F(UIApplicationVirtualClockTest, AVirtualMainLoopOfTheCallerIsKept)
{
    // A start other than zero shows that the caller's clock goes on from its own time.
    foundation::VirtualClock clock(50.0);
    NSRunLoop loop(&clock);
    NSRunLoop::setMainRunLoop(&loop);
    UIControlInput::postScript("wait 1200\nterminate\n");
    EXPECT_EQ(RunApplication({"-virtualClock"}), 0);
    // The loop is a local variable, so the main loop pointer must be cleared before it goes out of
    // scope. The check below needs only the recorded samples.
    NSRunLoop::setMainRunLoop(nullptr);
    ExpectVirtualRun();
    EXPECT_EQ(Samples()[0].loop, &loop);
}
} // namespace uikitvirtualclocktests
