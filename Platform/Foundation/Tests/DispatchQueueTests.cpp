// The global dispatch queues, dispatch_sync onto them and onto the main queue,
// and simulated dispatch timers that follow a main loop's virtual clock.
#include <gtest/gtest.h>

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/DispatchTimer.h"
#include "Platform/Foundation/FoundationClock.h"
#include "Platform/Foundation/NSRunLoop.h"

#include <climits>
#include <thread>
#include <vector>

namespace dispatch_queue_tests
{
// Stands in for the main loop during one test. The clock is declared first because the loop takes
// its address, so it is built before the loop and destroyed after it. The destructor unregisters
// the loop while it still exists, so no later test finds a dangling main loop.
struct VirtualMainLoop
{
    foundation::VirtualClock clock;
    NSRunLoop loop{&clock};
    VirtualMainLoop() { NSRunLoop::setMainRunLoop(&loop); }
    ~VirtualMainLoop() { NSRunLoop::setMainRunLoop(nullptr); }
};

TEST(DispatchGlobalQueues, BlocksRunInOrderOnTheQueueOfTheirPriority)
{
    const struct
    {
        long asked, runsOn;
    } cases[] = {{2, 2}, {0, 0}, {-2, -2}, {1, 2}, {-1, -2}, {SHRT_MIN, -2}};
    // Priorities that have no queue of their own go by their sign: 1 runs on queue 2, while -1 and
    // SHRT_MIN run on queue -2.
    for (const auto& c : cases)
    {
        // Starts as a value no case expects, so a block that never ran fails the comparison.
        long seen = dispatch::kNotOnAGlobalQueue;
        std::thread::id thread;
        dispatch_sync(dispatch_get_global_queue(c.asked, 0),
                      [&]
                      {
                          seen = dispatch::CurrentQueuePriority();
                          thread = std::this_thread::get_id();
                      });
        EXPECT_EQ(c.runsOn, seen) << c.asked;
        EXPECT_NE(std::this_thread::get_id(), thread) << c.asked;
    }
    EXPECT_EQ(dispatch::kNotOnAGlobalQueue, dispatch::CurrentQueuePriority());

    // Asynchronous blocks keep their order; a synchronous one after them finds them all run.
    std::vector<int> order;
    // The vector has no lock: the queue must run these blocks one at a time, and the synchronous
    // block below must end before the test reads it.
    for (int i = 0; i < 64; ++i)
        dispatch_async(dispatch_get_global_queue(2, 0), [&order, i] { order.push_back(i); });
    bool nestedRan = false;
    dispatch_sync(dispatch_get_global_queue(2, 0),
                  [&]
                  {
                      // Waiting for its own queue would never end: it runs at once.
                      dispatch_sync(dispatch_get_global_queue(2, 0), [&] { nestedRan = true; });
                  });
    ASSERT_EQ(64u, order.size());
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(i, order[size_t(i)]);
    EXPECT_TRUE(nestedRan);
}

TEST(DispatchMainQueue, SyncFromAnotherThreadWaitsForTheLoopAndOnTheMainThreadRunsAtOnce)
{
    VirtualMainLoop fixture;
    bool inline_ = false;
    dispatch_sync(dispatch_get_main_queue(), [&] { inline_ = true; });
    EXPECT_TRUE(inline_) << "on the main thread the block cannot wait for a turn";

    std::thread::id ranOn;
    bool returnedAfterIt = false;
    std::thread worker(
        [&]
        {
            bool ran = false;
            // The block writes to a local of the worker, which holds only because dispatch_sync
            // returns after the block has run; an early return would leave false in
            // returnedAfterIt.
            dispatch_sync(dispatch_get_main_queue(),
                          [&]
                          {
                              ran = true;
                              ranOn = std::this_thread::get_id();
                          });
            returnedAfterIt = ran;
            // Stopping comes last, as the block needs a turn of the loop that run() is still
            // turning.
            fixture.loop.stop();
        });
    fixture.loop.run(); // until the worker's stop
    worker.join();
    EXPECT_TRUE(returnedAfterIt);
    EXPECT_EQ(std::this_thread::get_id(), ranOn) << "the block ran in a turn of the main loop";
}

struct TimerRecord
{
    int fired = 0;
    long priority = 0;
};

void RecordFiring(void* context)
{
    TimerRecord* record = static_cast<TimerRecord*>(context);
    ++record->fired;
    record->priority = dispatch::CurrentQueuePriority();
}

TEST(DispatchTimers, AMainLoopOnAVirtualClockMovesSimulatedTimersOnAndTheyFireOnTheirQueue)
{
    VirtualMainLoop fixture;
    dispatch::SetSimulatedTimers(true);
    TimerRecord record;
    dispatch::Timer* timer = dispatch::TimerCreate(-2, 0, NSEC_PER_SEC, NSEC_PER_SEC, &RecordFiring, &record);
    dispatch::TimerResume(timer);

    fixture.loop.runUntilDate(fixture.clock.Now() + 3.5);
    EXPECT_EQ(0, record.fired) << "a loop that does not drive the timers leaves them";

    fixture.loop.setDrivesSimulatedTimers(true);
    // The 3.5 s that passed undriven do not count for the timer; if they did, it would have fired
    // up to 8 times by now.
    fixture.loop.runUntilDate(fixture.clock.Now() + 3.5);
    EXPECT_EQ(4, record.fired) << "at 0, 1, 2 and 3 s of the 3.5 s the loop moved on";
    EXPECT_EQ(-2, record.priority);
    // Driven time goes from 3.5 to 4.5 s and crosses one more firing, at 4 s.
    fixture.loop.runUntilDate(fixture.clock.Now() + 1.0);
    EXPECT_EQ(5, record.fired);

    dispatch::TimerCancel(timer);
    // Driven time reaches 6.5 s, so a timer still alive would fire at 5 and 6 s.
    fixture.loop.runUntilDate(fixture.clock.Now() + 2.0);
    EXPECT_EQ(5, record.fired);
    dispatch::SetSimulatedTimers(false);
}
} // namespace dispatch_queue_tests
