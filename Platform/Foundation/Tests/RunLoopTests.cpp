/*
 * Drives NSRunLoop through its blocks, timers, dispatched work and injected events, and checks
 * order, time and thread. Most tests register a loop on a virtual clock as the main loop, queue
 * work, then run the loop up to a date; the clock jumps from deadline to deadline, so exact times
 * can be compared without real waiting. One test uses the real clock to see a sleeping loop woken
 * by another thread, and the last binds a virtual clock to the engine's time.
 */
#include <gtest/gtest.h>

#include "Platform/Foundation/FoundationClock.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/Foundation/NSTimer.h"
#include "PlatformDependent/iPhonePlayer/System/Time.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace run_loop_tests
{
// A loop on a virtual clock that is also the main loop for the test's duration.
struct VirtualMainLoop
{
    // Declared before the loop, which keeps to this clock: members are built in this order and
    // destroyed in reverse.
    foundation::VirtualClock clock;
    NSRunLoop loop{&clock};
    VirtualMainLoop() { NSRunLoop::setMainRunLoop(&loop); }
    ~VirtualMainLoop() { NSRunLoop::setMainRunLoop(nullptr); }
};

TEST(FoundationRunLoop, EqualDeadlinesRunInSubmissionOrderAcrossBlocksAndTimers)
{
    VirtualMainLoop fixture;
    std::string order;
    fixture.loop.performBlockAtDate([&] { order += 'A'; }, 5.0);
    NSRunLoopAddTimer(fixture.loop, NSTimer::timerWithTimeInterval(5.0, false, [&](NSTimer&) { order += 'T'; }));
    // The delay counts from the clock's present 0, so this falls due at 5.0 like the blocks and
    // the timer given that date directly.
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 5 * NSEC_PER_SEC), dispatch_get_main_queue(),
                   [&] { order += 'B'; });
    fixture.loop.performBlockAtDate([&] { order += 'C'; }, 5.0);
    fixture.loop.performBlockAtDate([&] { order += 'e'; }, 3.0); // earlier due time, submitted last
    EXPECT_TRUE(fixture.loop.runUntilDate(10.0));
    EXPECT_EQ(order, "eATBC");
    EXPECT_DOUBLE_EQ(fixture.clock.Now(), 10.0);
}

TEST(FoundationRunLoop, WorkScheduledDuringATurnRunsOnALaterTurn)
{
    VirtualMainLoop fixture;
    std::vector<std::string> fired;
    NSRunLoopAddTimer(
        fixture.loop,
        NSTimer::timerWithTimeInterval(0.0, false,
                                       [&](NSTimer&)
                                       {
                                           fired.push_back("outer");
                                           NSTimer::scheduledTimerWithTimeInterval(
                                               0.0, false, [&](NSTimer&) { fired.push_back("inner"); });
                                           dispatch_async(dispatch_get_main_queue(), [&] { fired.push_back("async"); });
                                           fixture.loop.performBlock([&] { fired.push_back("perform"); }, 0.0);
                                       }));
    // The limit equals the present time, so the turn runs what is due without moving the clock on.
    EXPECT_TRUE(fixture.loop.runModeBeforeDate(NSDefaultRunLoopMode, 0.0));
    EXPECT_EQ(fired, std::vector<std::string>({"outer"}));
    EXPECT_TRUE(fixture.loop.runModeBeforeDate(NSDefaultRunLoopMode, 0.0));
    // The block queue and the timer list share one order: submission.
    EXPECT_EQ(fired, std::vector<std::string>({"outer", "inner", "async", "perform"}));
    // Nothing is left after the second turn, and the result says so.
    EXPECT_FALSE(fixture.loop.runModeBeforeDate(NSDefaultRunLoopMode, 0.0));
}

TEST(FoundationRunLoop, VirtualTimeJumpsToEachDeadline)
{
    VirtualMainLoop fixture;
    std::vector<double> at;
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 2 * NSEC_PER_SEC), dispatch_get_main_queue(),
                   [&] { at.push_back(fixture.clock.Now()); });
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 500 * NSEC_PER_MSEC), dispatch_get_main_queue(),
                   [&] { at.push_back(fixture.clock.Now()); });
    // A block put off forever must neither run nor keep the loop from ending at 3.0; if it ran, a
    // third entry of -1.0 would show up.
    dispatch_after(DISPATCH_TIME_FOREVER, dispatch_get_main_queue(), [&] { at.push_back(-1.0); });
    fixture.loop.runUntilDate(3.0);
    ASSERT_EQ(at.size(), 2u);
    EXPECT_DOUBLE_EQ(at[0], 0.5);
    EXPECT_DOUBLE_EQ(at[1], 2.0);
}

TEST(FoundationRunLoop, DispatchFromAnotherThreadWakesASleepingLoop)
{
    // Real clock: the loop sleeps towards a timer an hour away and must wake for the block.
    NSRunLoop loop;
    // Registered by hand, since the fixture would bring a virtual clock that never really sleeps.
    NSRunLoop::setMainRunLoop(&loop);
    bool timerFired = false;
    NSRunLoopAddTimer(loop, NSTimer::timerWithTimeInterval(3600.0, false, [&](NSTimer&) { timerFired = true; }));
    std::atomic<bool> ranOnLoopThread{false};
    const std::thread::id loopThread = std::this_thread::get_id();
    std::thread other(
        [&]
        {
            dispatch_async(dispatch_get_main_queue(),
                           [&]
                           {
                               ranOnLoopThread = std::this_thread::get_id() == loopThread;
                               NSRunLoop::mainRunLoop()->stop();
                           });
        });
    // Returns once the dispatched block calls stop(); without the wake-up it would sleep towards
    // the timer.
    loop.run();
    other.join();
    // Unregistered only after the join, so the other thread finds the main loop whenever it
    // dispatches.
    NSRunLoop::setMainRunLoop(nullptr);
    EXPECT_TRUE(ranOnLoopThread);
    EXPECT_FALSE(timerFired);
}

TEST(FoundationRunLoop, InjectedEventsArriveInOrderAndInputPumpingFiresNoTimer)
{
    VirtualMainLoop fixture;
    std::vector<int> events;
    std::thread producer(
        [&]
        {
            for (int i = 0; i < 100; ++i)
                fixture.loop.injectEvent([&events, i] { events.push_back(i); });
        });
    producer.join();
    bool timerFired = false;
    NSRunLoopAddTimer(fixture.loop, NSTimer::timerWithTimeInterval(0.0, false, [&](NSTimer&) { timerFired = true; }));
    // The limit already lies one second in the past, so the call cannot wait, yet it still has to
    // deliver all 100 queued events. The timer is due as well and must stay pending until the
    // ordinary turn below.
    fixture.loop.acceptInputForModeBeforeDate(NSDefaultRunLoopMode, fixture.clock.Now() - 1.0);
    ASSERT_EQ(events.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(events[i], i);
    EXPECT_FALSE(timerFired);
    fixture.loop.runModeBeforeDate(NSDefaultRunLoopMode, 0.0);
    EXPECT_TRUE(timerFired);
}

TEST(FoundationRunLoop, RepeatingTimerSkipsMissedFiresAndStopsWhenInvalidated)
{
    VirtualMainLoop fixture;
    std::vector<double> fires;
    std::shared_ptr<NSTimer> timer = NSTimer::timerWithTimeInterval(1.0, true,
                                                                    [&](NSTimer& t)
                                                                    {
                                                                        fires.push_back(fixture.clock.Now());
                                                                        if (fires.size() == 4)
                                                                            t.invalidate();
                                                                    });
    NSRunLoopAddTimer(fixture.loop, timer);
    // A long block at 1.5 s holds the loop until 4.2 s: the fires at 2, 3 and 4 collapse into one.
    fixture.loop.performBlockAtDate([&] { fixture.clock.AdvanceTo(4.2); }, 1.5);
    // Fires at 1.0, then once at 4.2 when the block lets go. The next fire is at 5.0, not 5.2,
    // because the timer keeps to its original one-second grid. The fourth fire, at 6.0,
    // invalidates it, so the time up to 20.0 adds nothing.
    fixture.loop.runUntilDate(20.0);
    EXPECT_EQ(fires, std::vector<double>({1.0, 4.2, 5.0, 6.0}));
    EXPECT_FALSE(timer->isValid());
}

TEST(FoundationRunLoop, TimerInvalidatedEarlierInTheSameTurnDoesNotFire)
{
    VirtualMainLoop fixture;
    bool fired = false;
    std::shared_ptr<NSTimer> victim = NSTimer::timerWithTimeInterval(1.0, false, [&](NSTimer&) { fired = true; });
    // Added before the victim: with equal deadlines the earlier submission runs first, so the
    // victim is already due when it is invalidated.
    NSRunLoopAddTimer(fixture.loop,
                      NSTimer::timerWithTimeInterval(1.0, false, [&](NSTimer&) { victim->invalidate(); }));
    NSRunLoopAddTimer(fixture.loop, victim);
    fixture.loop.runUntilDate(2.0);
    EXPECT_FALSE(fired);
}

TEST(FoundationRunLoop, PerformSelectorAfterDelayUsesTheMainLoop)
{
    VirtualMainLoop fixture;
    NSObject target;
    double firedAt = -1.0;
    // No loop is passed in; the block reaches the one the fixture registered.
    target.performSelectorAfterDelay([&] { firedAt = fixture.clock.Now(); }, 0.25);
    fixture.loop.runUntilDate(1.0);
    EXPECT_DOUBLE_EQ(firedAt, 0.25);
}

TEST(FoundationClock, BoundVirtualClockDrivesEngineTime)
{
    // Starts at 100 so that the 0.0 below proves the engine counts from the binding, not from the
    // clock's own zero.
    foundation::VirtualClock clock(100.0);
    foundation::BindEngineTime(&clock);
    EXPECT_EQ(GetTimeSinceStartup(), 0.0); // rebinding restarts the engine's count
    clock.Advance(1.5);
    EXPECT_DOUBLE_EQ(GetTimeSinceStartup(), 1.5);
    // The clock stands at 101.5, so a target of 1.0 lies behind it and changes nothing.
    clock.AdvanceTo(1.0); // never backwards
    EXPECT_DOUBLE_EQ(GetTimeSinceStartup(), 1.5);
    // Unbinds the local clock before it goes out of scope. From here no exact value can be
    // expected, only that time does not run backwards.
    foundation::BindEngineTime(nullptr);
    const double first = GetTimeSinceStartup();
    EXPECT_GE(GetTimeSinceStartup(), first);
}
} // namespace run_loop_tests
