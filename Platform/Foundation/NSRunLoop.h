#pragma once
// The main thread's run loop: main-queue blocks, delayed performs, timers,
// display links and events injected from other threads, all delivered on the
// thread that runs the loop, one turn at a time.
//
//   NSRunLoop* loop = NSRunLoop::mainRunLoop();
//   dispatch_async(dispatch_get_main_queue(), [] { ... });         // any thread
//   dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 500 * NSEC_PER_MSEC),
//                  dispatch_get_main_queue(), [] { ... });
//   controller->performSelectorAfterDelay([=] { controller->startOrrery(app); }, 0);
//   loop->injectEvent([] { app->applicationWillResignActive(); }); // any thread
//   loop->run();                                  // until stop() (any thread)
//
// A turn reads the clock once and runs, in this order, the injected events that
// were queued when it started, then every block, timer and display link due by
// then, ordered by due time and, for equal times, by submission. Whatever a turn
// schedules (a zero-delay block or a timer made inside a timer) runs on a later
// turn, so a turn always ends. Between turns the loop sleeps until the next due
// time or a submission from another thread (a virtual clock is moved instead).
//
// Timers and display links are main-thread objects: create, add, pause and
// invalidate them on the loop's thread. Blocks, injected events and stop() may
// come from any thread.
#include "Platform/Foundation/FoundationClock.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

// Run-loop modes are accepted for the shell's sake; this loop has one mode.
typedef const char* NSRunLoopMode;
extern const NSRunLoopMode NSDefaultRunLoopMode;
extern const NSRunLoopMode NSRunLoopCommonModes;

// Something the loop fires at a time on its clock: timers and display links.
class NSRunLoopSource
{
public:
    virtual ~NSRunLoopSource() = default;
    // Due time on the loop's clock; infinity while there is nothing to fire.
    virtual double nextFireDate() const = 0;
    // False once invalidated: the loop drops the source.
    virtual bool isValid() const = 0;
    // Called on the loop's thread by a turn whose clock read `now` >= nextFireDate().
    virtual void fire(double now) = 0;
};

class NSRunLoop
{
public:
    // A loop on `clock` (the real clock when null).
    explicit NSRunLoop(foundation::Clock* clock = nullptr);
    ~NSRunLoop();
    NSRunLoop(const NSRunLoop&) = delete;
    NSRunLoop& operator=(const NSRunLoop&) = delete;

    // The loop behind the main queue and scheduled timers: the process's own
    // (on the real clock) unless setMainRunLoop named another.
    static NSRunLoop* mainRunLoop();
    // The loop running on this thread, else the main run loop.
    static NSRunLoop* currentRunLoop();
    // Tests and the headless shell replace the main loop (null: the process's own).
    static void setMainRunLoop(NSRunLoop* loop);

    foundation::Clock& clock() const { return *m_Clock; }

    // Any thread. Runs `block` on a turn at or after `delay` seconds from now.
    void performBlock(std::function<void()> block, double delay = 0.0);
    // Any thread. Same, at an absolute time on the loop's clock.
    void performBlockAtDate(std::function<void()> block, double date);
    // Any thread. Queues an input event (control commands, sensor samples);
    // events are delivered in order, at the start of a turn or by acceptInputForMode.
    void injectEvent(std::function<void()> event);

    // Loop thread. The loop keeps the source until it reports invalid.
    void addSource(std::shared_ptr<NSRunLoopSource> source, NSRunLoopMode mode = NSDefaultRunLoopMode);

    // Runs turns until stop().
    void run();
    // Runs turns until the clock reaches `date` or stop(); false when stopped.
    bool runUntilDate(double date);
    // One turn; when nothing is due waits for work until `date` first.
    // True when the turn ran anything.
    bool runModeBeforeDate(NSRunLoopMode mode, double date);
    // Delivers the injected events that are pending now, waiting for one at
    // most until `date` (a past date never waits). Fires no timer or display
    // link, so a display-link tick that pumps input never nests.
    void acceptInputForModeBeforeDate(NSRunLoopMode mode, double date);
    // Any thread: run() and runUntilDate() return after the current turn. A stop
    // asked for while the loop is not running ends the next run after one turn.
    void stop();

    // Loop thread: true while inside a turn of this loop.
    bool isInTurn() const { return m_TurnDepth > 0; }
    // On a virtual clock: whenever this loop moves its clock on, the simulated
    // dispatch timers (Platform/Dispatch) move on as far, so they follow it.
    void setDrivesSimulatedTimers(bool drives) { m_DrivesSimulatedTimers = drives; }

private:
    struct SourceEntry
    {
        uint64_t sequence;
        std::shared_ptr<NSRunLoopSource> source;
    };
    struct DueItem
    {
        double date;
        uint64_t sequence;
        std::function<void()> block;             // set for blocks
        std::shared_ptr<NSRunLoopSource> source; // set for sources
    };
    // Per nesting depth, reused from turn to turn so a steady frame allocates nothing.
    struct TurnScratch
    {
        std::vector<std::function<void()>> events;
        std::vector<DueItem> due;
    };

    bool RunTurn();
    bool HasWorkDueLocked(double now) const;
    double NextSourceDate();
    void WaitForWork(double limit);

    foundation::Clock* m_Clock;
    std::mutex m_Lock;
    std::condition_variable m_Wake;
    // Guarded by m_Lock.
    // Keyed by (due date, submission number): equal dates keep submission order.
    std::map<std::pair<double, uint64_t>, std::function<void()>> m_Blocks;
    std::vector<std::function<void()>> m_Events;
    uint64_t m_NextSequence = 0;
    bool m_StopRequested = false;
    uint64_t m_Submissions = 0;
    std::atomic<bool> m_DrivesSimulatedTimers{false};
    // Loop thread only.
    std::vector<SourceEntry> m_Sources;
    int m_TurnDepth = 0;
    std::vector<std::unique_ptr<TurnScratch>> m_Scratch;
};

// Base of the shell's delegate classes: delayed performs on the main run loop.
class NSObject
{
public:
    virtual ~NSObject() = default;
    // performSelector:withObject:afterDelay:, the selector bound into `selector`.
    void performSelectorAfterDelay(std::function<void()> selector, double delay);
};

// Main-queue dispatch over the main run loop. Times are nanoseconds on the
// main run loop's clock.
struct dispatch_queue_s;
typedef dispatch_queue_s* dispatch_queue_t;
typedef uint64_t dispatch_time_t;
constexpr dispatch_time_t DISPATCH_TIME_NOW = 0;
constexpr dispatch_time_t DISPATCH_TIME_FOREVER = ~0ull;
constexpr uint64_t NSEC_PER_SEC = 1000000000ull;
constexpr uint64_t NSEC_PER_MSEC = 1000000ull;

dispatch_queue_t dispatch_get_main_queue();
// The global queues of Platform/Dispatch: priority 2 high, 0 default, -2 low.
dispatch_queue_t dispatch_get_global_queue(long priority, unsigned long flags);
dispatch_time_t dispatch_time(dispatch_time_t when, int64_t deltaNanoseconds);
void dispatch_async(dispatch_queue_t queue, std::function<void()> block);
// Returns after the block ran on the queue. On the main run loop's thread the
// main queue's block runs at once (the platform would wait for itself forever).
void dispatch_sync(dispatch_queue_t queue, std::function<void()> block);
// DISPATCH_TIME_FOREVER never runs the block. The main queue only.
void dispatch_after(dispatch_time_t when, dispatch_queue_t queue, std::function<void()> block);
