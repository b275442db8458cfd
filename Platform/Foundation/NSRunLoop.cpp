/*
 * Runs events, dated blocks and timed sources in turns on the calling thread, and builds the
 * dispatch calls on top of that. Events and blocks may come from any thread: they are queued under
 * m_Lock and wake the loop. A turn collects what is due at its start, drops the lock and runs it.
 * Between turns the loop sleeps until the earliest date or, on a virtual clock, moves the clock
 * there. Main-queue work becomes blocks on the main loop, while global-queue work goes to the
 * dispatch queues.
 */
#include "Platform/Foundation/NSRunLoop.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/DispatchTimer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>

// The loop's methods ignore their mode argument, so work runs the same whichever mode is named.
const NSRunLoopMode NSDefaultRunLoopMode = "kCFRunLoopDefaultMode";
const NSRunLoopMode NSRunLoopCommonModes = "kCFRunLoopCommonModes";

struct dispatch_queue_s
{
    bool global;
    long priority;
};

namespace run_loop_detail
{
// Stands for "nothing scheduled": it loses every std::min against a real date, and WaitForWork
// detects it with isfinite.
constexpr double kNever = std::numeric_limits<double>::infinity();
// A real-clock sleep is capped so a far deadline never overflows the wait's time point.
constexpr double kLongestRealSleep = 3600.0;

// Replaced by tests and the headless shell before other threads use the main queue.
std::atomic<NSRunLoop*> s_MainRunLoopOverride{nullptr};
// The loop whose turn is running on this thread, null outside a turn. currentRunLoop and
// dispatch_sync rely on it.
thread_local NSRunLoop* t_RunningLoop = nullptr;
dispatch_queue_s s_MainQueue = {false, 0};
// dispatch_get_global_queue picks entries by index, so the order high, default, low must stay.
dispatch_queue_s s_GlobalQueues[] = {
    {true, dispatch::kQueuePriorityHigh}, {true, dispatch::kQueuePriorityDefault}, {true, dispatch::kQueuePriorityLow}};

// Marks a loop as running for the length of a turn. The previous loop is restored at the end, so a
// handler may run a nested turn, even of another loop.
struct TurnScope
{
    TurnScope(NSRunLoop* loop, int& depth) : m_Depth(depth), m_Previous(t_RunningLoop)
    {
        ++m_Depth;
        t_RunningLoop = loop;
    }
    ~TurnScope()
    {
        --m_Depth;
        t_RunningLoop = m_Previous;
    }
    int& m_Depth;
    NSRunLoop* m_Previous;
};

struct DueItem
{
    double date;
    uint64_t sequence;
    std::function<void()> block;             // set for blocks
    std::shared_ptr<NSRunLoopSource> source; // set for sources
};
} // namespace run_loop_detail

NSRunLoop::NSRunLoop(foundation::Clock* clock) : m_Clock(clock != nullptr ? clock : &foundation::GetRealClock()) {}

NSRunLoop::~NSRunLoop()
{
    // Acquire/release: a loop that is being destroyed must not stay the main one.
    NSRunLoop* self = this;
    // Clears the override only if it still names this loop; another loop set meanwhile stays. The
    // local is needed because a failed exchange overwrites it.
    run_loop_detail::s_MainRunLoopOverride.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

NSRunLoop* NSRunLoop::mainRunLoop()
{
    // Acquire: pairs with the release in setMainRunLoop, so the loop is fully built.
    NSRunLoop* loop = run_loop_detail::s_MainRunLoopOverride.load(std::memory_order_acquire);
    if (loop != nullptr)
        return loop;
    // Created on first use, on the real clock, and not deleted, so it can still be used while the
    // process shuts down.
    static NSRunLoop* processLoop = new NSRunLoop(nullptr);
    return processLoop;
}

NSRunLoop* NSRunLoop::currentRunLoop()
{
    return run_loop_detail::t_RunningLoop != nullptr ? run_loop_detail::t_RunningLoop : mainRunLoop();
}

void NSRunLoop::setMainRunLoop(NSRunLoop* loop)
{
    // Release: publishes the loop's construction to threads that dispatch to it.
    run_loop_detail::s_MainRunLoopOverride.store(loop, std::memory_order_release);
}

void NSRunLoop::performBlock(std::function<void()> block, double delay)
{
    if (!(delay > 0.0)) // NaN and negative delays mean now
        delay = 0.0;
    performBlockAtDate(std::move(block), m_Clock->Now() + delay);
}

void NSRunLoop::performBlockAtDate(std::function<void()> block, double date)
{
    if (!block)
    {
        ErrorString("NSRunLoop: a null block was submitted and is ignored");
        return;
    }
    // NaN compares false with everything and would break the key order of the map.
    if (std::isnan(date))
        date = m_Clock->Now();
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        // The sequence number breaks ties: two blocks for 5.0 with numbers 7 and 8 have distinct
        // keys and run in the order they were submitted.
        m_Blocks.emplace(std::make_pair(date, m_NextSequence++), std::move(block));
        ++m_Submissions;
    }
    m_Wake.notify_all();
}

void NSRunLoop::injectEvent(std::function<void()> event)
{
    if (!event)
        return;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Events.push_back(std::move(event));
        ++m_Submissions;
    }
    m_Wake.notify_all();
}

void NSRunLoop::addSource(std::shared_ptr<NSRunLoopSource> source, NSRunLoopMode)
{
    if (source == nullptr)
        return;
    // Adding a source twice has no effect. m_Sources is read and changed without m_Lock, so only
    // the loop's own thread may call this.
    for (const SourceEntry& entry : m_Sources)
    {
        if (entry.source == source)
            return;
    }
    uint64_t sequence;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        sequence = m_NextSequence++;
    }
    m_Sources.push_back(SourceEntry{sequence, std::move(source)});
}

// The flag stays set until run or runUntilDate sees it after a turn and clears it. A stop
// requested before either starts therefore still lets one turn run.
void NSRunLoop::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_StopRequested = true;
    }
    m_Wake.notify_all();
}

// Runs one turn without waiting and tells whether anything ran. Events go first, then due blocks
// and sources together by date. Whatever the handlers submit is left for a later turn, so a block
// that resubmits itself cannot keep the turn from ending.
bool NSRunLoop::RunTurn()
{
    run_loop_detail::TurnScope scope(this, m_TurnDepth);
    const double now = m_Clock->Now();

    // Each nesting depth has its own scratch lists, since an outer turn is still walking through
    // its lists when a handler starts an inner one. They are held by pointer, so growing m_Scratch
    // does not move the lists the outer turn refers to.
    if (m_Scratch.size() < static_cast<size_t>(m_TurnDepth))
        m_Scratch.push_back(std::make_unique<TurnScratch>());
    TurnScratch& scratch = *m_Scratch[m_TurnDepth - 1];
    std::vector<std::function<void()>>& events = scratch.events;
    std::vector<DueItem>& due = scratch.due;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        events.swap(m_Events);
        // The largest sequence number makes the bound include every block dated exactly now. With
        // now at 5.0, keys (5.0, 3) and (5.0, 9) are taken and (5.1, 4) stays.
        auto end = m_Blocks.upper_bound(std::make_pair(now, std::numeric_limits<uint64_t>::max()));
        for (auto it = m_Blocks.begin(); it != end; ++it)
            due.push_back(DueItem{it->first.first, it->first.second, std::move(it->second), nullptr});
        m_Blocks.erase(m_Blocks.begin(), end);
    }

    m_Sources.erase(std::remove_if(m_Sources.begin(), m_Sources.end(),
                                   [](const SourceEntry& entry) { return !entry.source->isValid(); }),
                    m_Sources.end());
    for (const SourceEntry& entry : m_Sources)
    {
        const double date = entry.source->nextFireDate();
        // The due item shares ownership, so the source lives until the turn ends even if a handler
        // lets go of it.
        if (date <= now)
            due.push_back(DueItem{date, entry.sequence, nullptr, entry.source});
    }
    // Sequences are unique, so the order is total and needs no stable (allocating) sort.
    std::sort(due.begin(), due.end(),
              [](const DueItem& a, const DueItem& b)
              { return a.date != b.date ? a.date < b.date : a.sequence < b.sequence; });

    for (std::function<void()>& event : events)
        event();
    bool ranAnything = !events.empty();
    for (DueItem& item : due)
    {
        if (item.block)
        {
            item.block();
            ranAnything = true;
        }
        // An earlier item of this turn may have paused, invalidated or re-timed the source.
        else if (item.source->isValid() && item.source->nextFireDate() <= now)
        {
            item.source->fire(now);
            ranAnything = true;
        }
    }
    // Keep the capacity, drop what the items held.
    events.clear();
    due.clear();
    return ranAnything;
}

double NSRunLoop::NextSourceDate()
{
    double next = run_loop_detail::kNever;
    for (const SourceEntry& entry : m_Sources)
    {
        if (entry.source->isValid())
            next = std::min(next, entry.source->nextFireDate());
    }
    return next;
}

// The caller holds m_Lock. The map is sorted by date, so its first key alone tells whether any
// block is due.
bool NSRunLoop::HasWorkDueLocked(double now) const
{
    return !m_Events.empty() || (!m_Blocks.empty() && m_Blocks.begin()->first.first <= now);
}

// Returns when work may be due, at the limit, or after a stop or submission. It may also return
// early, so callers must check again. Source dates are read before the lock is taken, so no source
// code runs under it.
void NSRunLoop::WaitForWork(double limit)
{
    const double sourceDate = NextSourceDate();
    std::unique_lock<std::mutex> lock(m_Lock);
    const double now = m_Clock->Now();
    if (m_StopRequested || HasWorkDueLocked(now))
        return;
    // The earliest date wins: with a limit of 10, a source at 4 and a block at 2.5, the wait ends
    // at 2.5.
    double until = std::min(limit, sourceDate);
    if (!m_Blocks.empty())
        until = std::min(until, m_Blocks.begin()->first.first);
    if (until <= now)
        return;

    // Any new submission ends the wait, even a block for a later date, because the deadline has to
    // be worked out again. Comparing the count also filters out spurious wake-ups.
    const uint64_t submissions = m_Submissions;
    auto woken = [this, submissions] { return m_StopRequested || m_Submissions != submissions; };
    if (m_Clock->IsVirtual())
    {
        // Virtual time passes at once; only a loop with nothing scheduled waits,
        // for a submission from another thread.
        if (!std::isfinite(until))
        {
            m_Wake.wait(lock, woken);
            return;
        }
        // Simulated timers keep their own time axis, so they are given the distance and not the
        // date: from 1.0 to 1.5 they move on by 500000000 ns.
        m_Clock->AdvanceTo(until);
        lock.unlock();
        // Unlocked: a timer's handler may dispatch to this loop.
        if (m_DrivesSimulatedTimers.load(std::memory_order_relaxed))
            dispatch::AdvanceSimulatedTimers(uint64_t(std::llround((until - now) * double(NSEC_PER_SEC))));
        return;
    }
    // A wait cut short here is harmless to run and runUntilDate, which loop and wait again.
    if (!std::isfinite(until) || until - now > run_loop_detail::kLongestRealSleep)
        until = now + run_loop_detail::kLongestRealSleep;
    // The real clock is the monotonic clock that steady_clock also reads, so the
    // deadline is absolute: a late wake-up does not push later deadlines back.
    const auto deadline = std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(until)));
    m_Wake.wait_until(lock, deadline, woken);
}

void NSRunLoop::run()
{
    for (;;)
    {
        // The turn comes before the stop check, so work already due when stop is called still runs
        // once.
        RunTurn();
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            if (m_StopRequested)
            {
                m_StopRequested = false;
                return;
            }
        }
        WaitForWork(run_loop_detail::kNever);
    }
}

// Returns true once the date is reached and false when stopped. At least one turn runs, even for a
// past date. Work due exactly at the date is included: for 1.0 the wait ends at 1.0, the next turn
// runs it, and only then does the check return.
bool NSRunLoop::runUntilDate(double date)
{
    for (;;)
    {
        RunTurn();
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            if (m_StopRequested)
            {
                m_StopRequested = false;
                return false;
            }
        }
        if (!(m_Clock->Now() < date))
            return true;
        WaitForWork(date);
    }
}

// Waits at most once, and only if nothing is due yet, then runs a single turn. The result is false
// when that turn found nothing to run, for example because the date came first.
bool NSRunLoop::runModeBeforeDate(NSRunLoopMode, double date)
{
    const double now = m_Clock->Now();
    bool due;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        due = HasWorkDueLocked(now);
    }
    if (!due && !(NextSourceDate() <= now) && now < date)
        WaitForWork(date);
    return RunTurn();
}

// Delivers injected events only; due blocks and sources stay for the next turn. On a virtual clock
// it does not wait, so time stands still here. A stop ends the wait, but its flag is left for run
// or runUntilDate.
void NSRunLoop::acceptInputForModeBeforeDate(NSRunLoopMode, double date)
{
    std::vector<std::function<void()>> events;
    {
        std::unique_lock<std::mutex> lock(m_Lock);
        const double now = m_Clock->Now();
        if (m_Events.empty() && date > now && !m_Clock->IsVirtual())
        {
            const double until = std::min(date, now + run_loop_detail::kLongestRealSleep);
            const auto deadline = std::chrono::steady_clock::time_point(
                std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(until)));
            m_Wake.wait_until(lock, deadline, [this] { return !m_Events.empty() || m_StopRequested; });
        }
        events.swap(m_Events);
    }
    run_loop_detail::TurnScope scope(this, m_TurnDepth);
    for (std::function<void()>& event : events)
        event();
}

void NSObject::performSelectorAfterDelay(std::function<void()> selector, double delay)
{
    NSRunLoop::currentRunLoop()->performBlock(std::move(selector), delay);
}

dispatch_queue_t dispatch_get_main_queue()
{
    return &run_loop_detail::s_MainQueue;
}

dispatch_time_t dispatch_time(dispatch_time_t when, int64_t deltaNanoseconds)
{
    if (when == DISPATCH_TIME_FOREVER)
        return DISPATCH_TIME_FOREVER;
    // Now is read from the main loop's clock, so delays follow virtual time as well. At 2.5 s a
    // delta of 500000000 gives 3000000000, which dispatch_after turns back into 3.0 s.
    long double base = when == DISPATCH_TIME_NOW
                           ? static_cast<long double>(NSRunLoop::mainRunLoop()->clock().Now()) * NSEC_PER_SEC
                           : static_cast<long double>(when);
    long double result = base + static_cast<long double>(deltaNanoseconds);
    if (result < 1.0L)
        return 1; // still a time, not DISPATCH_TIME_NOW's "whenever now is"
    // A sum too large for the type becomes the latest real time, not DISPATCH_TIME_FOREVER, which
    // dispatch_after would discard.
    if (result >= static_cast<long double>(DISPATCH_TIME_FOREVER))
        return DISPATCH_TIME_FOREVER - 1;
    return static_cast<dispatch_time_t>(result);
}

dispatch_queue_t dispatch_get_global_queue(long priority, unsigned long)
{
    using run_loop_detail::s_GlobalQueues;
    return priority > 0 ? &s_GlobalQueues[0] : priority < 0 ? &s_GlobalQueues[2] : &s_GlobalQueues[1];
}

void dispatch_async(dispatch_queue_t queue, std::function<void()> block)
{
    if (queue != nullptr && queue->global)
    {
        dispatch::QueueAsync(queue->priority, std::move(block));
        return;
    }
    if (queue != dispatch_get_main_queue())
    {
        ErrorString("dispatch_async: no such queue here; the block is dropped");
        return;
    }
    // Goes through the loop even when called on the main thread, so the block does not run before
    // this call returns.
    NSRunLoop::mainRunLoop()->performBlock(std::move(block), 0.0);
}

void dispatch_sync(dispatch_queue_t queue, std::function<void()> block)
{
    if (!block)
        return;
    if (queue != nullptr && queue->global)
    {
        dispatch::QueueSync(queue->priority, block);
        return;
    }
    if (queue != dispatch_get_main_queue())
    {
        ErrorString("dispatch_sync: no such queue here; the block is dropped");
        return;
    }
    NSRunLoop* loop = NSRunLoop::mainRunLoop();
    // This thread is the one that has to run the main loop's turns, so queueing the block and
    // waiting for it would never end.
    if (run_loop_detail::t_RunningLoop == loop || CurrentThreadIsMainThread())
    {
        block();
        return;
    }
    std::mutex lock;
    std::condition_variable done;
    bool ran = false;
    // Capturing the locals by reference works because this function does not return until the
    // block has set ran.
    loop->performBlock(
        [&]
        {
            block();
            std::lock_guard<std::mutex> guard(lock);
            ran = true;
            // Notified with the lock held, so the waiting thread cannot return and destroy the
            // condition variable during the call.
            done.notify_one();
        },
        0.0);
    std::unique_lock<std::mutex> wait(lock);
    done.wait(wait, [&] { return ran; });
}

void dispatch_after(dispatch_time_t when, dispatch_queue_t queue, std::function<void()> block)
{
    if (queue != dispatch_get_main_queue())
    {
        ErrorString("dispatch_after: only the main queue exists here; the block is dropped");
        return;
    }
    // A time that never comes: the block is discarded without a message.
    if (when == DISPATCH_TIME_FOREVER)
        return;
    NSRunLoop* loop = NSRunLoop::mainRunLoop();
    if (when == DISPATCH_TIME_NOW)
        loop->performBlock(std::move(block), 0.0);
    else
        loop->performBlockAtDate(std::move(block), static_cast<double>(when) / NSEC_PER_SEC);
}
