/*
 * Checks the display link's period, tick grid, skipping, nesting, pausing, invalidation and rate
 * changes. Apart from the period test, each test puts a run loop on its own virtual clock, adds a
 * link whose target records its ticks, runs the loop, then compares the records with computed grid
 * points.
 */
#include <gtest/gtest.h>

#include "Platform/Foundation/FoundationClock.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/QuartzCore/CADisplayLink.h"
#include "PlatformDependent/iPhonePlayer/System/Time.h"

#include <vector>

namespace display_link_tests
{
// Sets the process-wide screen maximum for one scope. The destructor passes 0, which the setter
// turns into the default 60, so scopes do not nest: an inner one ends at 60, not at the outer
// value.
struct ScreenMaximumScope
{
    explicit ScreenMaximumScope(int fps) { CASetScreenMaximumFramesPerSecond(fps); }
    ~ScreenMaximumScope() { CASetScreenMaximumFramesPerSecond(0); }
};

struct PeriodCase
{
    int64_t preferred;
    int screenMaximum;
    double expectedPeriod;
};

TEST(QuartzCoreDisplayLink, PeriodIsOneOverTheSmallerOfPreferredAndScreenMaximum)
{
    // A preference of 75 is cut to 60 on a 60 screen but kept on a 120 one; -1 is stored as 0,
    // which selects the screen's maximum.
    const PeriodCase cases[] = {
        {0, 60, 1.0 / 60},  {30, 60, 1.0 / 30},  {45, 60, 1.0 / 45},    {75, 60, 1.0 / 60},
        {-1, 60, 1.0 / 60}, {75, 120, 1.0 / 75}, {200, 120, 1.0 / 120}, {0, 0, 1.0 / 60}, // 0: the default 60
    };
    for (const PeriodCase& c : cases)
    {
        ScreenMaximumScope screen(c.screenMaximum);
        std::shared_ptr<CADisplayLink> link = CADisplayLink::displayLinkWithTarget([](CADisplayLink&) {});
        link->setPreferredFramesPerSecond(c.preferred);
        EXPECT_DOUBLE_EQ(link->duration(), c.expectedPeriod)
            << "preferred " << c.preferred << ", screen " << c.screenMaximum;
    }
}

TEST(QuartzCoreDisplayLink, EachTickAdvancesTheVirtualClockAndEngineTimeByOnePeriod)
{
    foundation::VirtualClock clock;
    NSRunLoop loop(&clock);
    foundation::BindEngineTime(&clock);
    GetTimeSinceStartup(); // engine time 0 now
    std::vector<double> clockAt, engineAt, stamps;
    std::shared_ptr<CADisplayLink> link = CADisplayLink::displayLinkWithTarget(
        [&](CADisplayLink& l)
        {
            clockAt.push_back(clock.Now());
            engineAt.push_back(GetTimeSinceStartup());
            stamps.push_back(l.timestamp());
            // run() is given no end date, so the target itself ends the loop at the twelfth tick.
            if (clockAt.size() == 12)
                loop.stop();
        });
    link->setPreferredFramesPerSecond(30);
    link->addToRunLoop(&loop, NSRunLoopCommonModes);
    loop.run();
    // The binding points at a local clock, so it is undone before ASSERT_EQ, which leaves the test
    // at once on failure.
    foundation::BindEngineTime(nullptr);
    ASSERT_EQ(clockAt.size(), 12u);
    for (size_t k = 0; k < clockAt.size(); ++k)
    {
        // The first tick comes one period after the link is added, so k = 0 expects 1/30 and k =
        // 11 expects 12/30.
        EXPECT_DOUBLE_EQ(clockAt[k], (k + 1) / 30.0);
        EXPECT_DOUBLE_EQ(engineAt[k], (k + 1) / 30.0);
        EXPECT_EQ(stamps[k], clockAt[k]);
    }
    EXPECT_EQ(link->skippedTicks(), 0u);
}

TEST(QuartzCoreDisplayLink, LongTickSkipsGridPointsInsteadOfQueueingThem)
{
    foundation::VirtualClock clock;
    NSRunLoop loop(&clock);
    std::vector<double> stamps;
    std::shared_ptr<CADisplayLink> link = CADisplayLink::displayLinkWithTarget(
        [&](CADisplayLink& l)
        {
            stamps.push_back(l.timestamp());
            if (stamps.size() == 2)
                clock.Advance(2.5 / 60.0); // this frame takes two and a half periods
        });
    link->addToRunLoop(&loop, NSDefaultRunLoopMode);
    // Ending half a period after grid point 6 keeps rounding from deciding whether a tick falls
    // inside the run.
    loop.runUntilDate(6.5 / 60.0);
    // Ticks at 1 and 2; the second ends at 4.5, so 3 and 4 are skipped; then 5 and 6.
    ASSERT_EQ(stamps.size(), 4u);
    EXPECT_DOUBLE_EQ(stamps[0] * 60.0, 1.0);
    EXPECT_DOUBLE_EQ(stamps[1] * 60.0, 2.0);
    EXPECT_DOUBLE_EQ(stamps[2] * 60.0, 5.0);
    EXPECT_DOUBLE_EQ(stamps[3] * 60.0, 6.0);
    // After the second tick the index moves to 3; the end at 4.5 periods gives floor(4.5) + 1 = 5,
    // and 5 - 3 = 2 points are skipped.
    EXPECT_EQ(link->skippedTicks(), 2u);
}

TEST(QuartzCoreDisplayLink, TicksNeverNestEvenWhenATickRunsTheLoop)
{
    foundation::VirtualClock clock;
    NSRunLoop loop(&clock);
    int depth = 0, deepest = 0, ticks = 0, blocksRunInside = 0;
    std::shared_ptr<CADisplayLink> link = CADisplayLink::displayLinkWithTarget(
        [&](CADisplayLink&)
        {
            ++depth;
            ++ticks;
            deepest = std::max(deepest, depth);
            // The shell pumps input after a frame; a nested turn would be worse still.
            clock.Advance(3.0 / 60.0);
            loop.performBlock([&] { ++blocksRunInside; });
            // The advance by three periods leaves the link overdue, so this nested turn would tick
            // again if fire did not return early while m_InTick is set.
            loop.runModeBeforeDate(NSDefaultRunLoopMode, clock.Now());
            loop.acceptInputForModeBeforeDate(NSDefaultRunLoopMode, clock.Now() - 1.0);
            --depth;
        });
    link->addToRunLoop(&loop, NSDefaultRunLoopMode);
    loop.runUntilDate(0.5);
    EXPECT_GT(ticks, 1);
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(blocksRunInside, ticks); // the nested turn ran the other work
}

TEST(QuartzCoreDisplayLink, PausedLinkDoesNotTickAndResumesOnTheGrid)
{
    foundation::VirtualClock clock;
    NSRunLoop loop(&clock);
    std::vector<double> stamps;
    std::shared_ptr<CADisplayLink> link =
        CADisplayLink::displayLinkWithTarget([&](CADisplayLink& l) { stamps.push_back(l.timestamp() * 10.0); });
    link->setPreferredFramesPerSecond(10);
    link->addToRunLoop(&loop, NSDefaultRunLoopMode);
    // With a period of 0.1, ticks 1 and 2 come before the pause. Resuming at 0.72 gives floor(7.2)
    // + 1 = 8, so points 3 to 7 are dropped and the next tick is at 0.8.
    loop.performBlockAtDate([&] { link->setPaused(true); }, 0.25);
    loop.performBlockAtDate([&] { link->setPaused(false); }, 0.72);
    loop.runUntilDate(1.0);
    ASSERT_EQ(stamps.size(), 5u);
    const double expected[] = {1, 2, 8, 9, 10};
    for (size_t i = 0; i < stamps.size(); ++i)
        EXPECT_NEAR(stamps[i], expected[i], 1e-9);
}

TEST(QuartzCoreDisplayLink, InvalidatedLinkNeverTicksAgainAndReleasesItsTarget)
{
    foundation::VirtualClock clock;
    NSRunLoop loop(&clock);
    int ticks = 0;
    std::shared_ptr<int> captured = std::make_shared<int>(0);
    std::weak_ptr<int> watch = captured;
    std::shared_ptr<CADisplayLink> link = CADisplayLink::displayLinkWithTarget(
        [&ticks, captured](CADisplayLink& l)
        {
            // Invalidating inside the tick must not destroy the running target, so invalidate only
            // clears the valid flag and fire drops the target once it has returned.
            if (++ticks == 3)
                l.invalidate();
        });
    // Leaves the target's copy as the sole owner. The link is still held at the end, so the
    // expired watch shows that the target was released, not the link.
    captured.reset();
    link->addToRunLoop(&loop, NSDefaultRunLoopMode);
    loop.runUntilDate(1.0);
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(link->isValid());
    EXPECT_TRUE(watch.expired());
}

TEST(QuartzCoreDisplayLink, RateChangeInsideATickTakesEffectFromThatTick)
{
    foundation::VirtualClock clock;
    NSRunLoop loop(&clock);
    std::vector<double> stamps;
    std::shared_ptr<CADisplayLink> link = CADisplayLink::displayLinkWithTarget(
        [&](CADisplayLink& l)
        {
            stamps.push_back(l.timestamp());
            // Inside a tick the setter only stores the rate; fire then sees that the period
            // changed and starts a new grid at this tick's due time, putting the next tick at 2/60
            // + 1/20.
            if (stamps.size() == 2)
                l.setPreferredFramesPerSecond(20);
        });
    link->setPreferredFramesPerSecond(60);
    link->addToRunLoop(&loop, NSDefaultRunLoopMode);
    // Two old periods plus two new ones, with a small margin so that rounding cannot cut off the
    // fourth tick.
    loop.runUntilDate(2.0 / 60.0 + 2.0 / 20.0 + 1e-9);
    ASSERT_EQ(stamps.size(), 4u);
    EXPECT_NEAR(stamps[2] - stamps[1], 1.0 / 20.0, 1e-12);
    EXPECT_NEAR(stamps[3] - stamps[2], 1.0 / 20.0, 1e-12);
}
} // namespace display_link_tests
