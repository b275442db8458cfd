#pragma once
// One-shot and repeating timers on a run loop.
//
//   std::shared_ptr<NSTimer> t = NSTimer::scheduledTimerWithTimeInterval(
//       0.5, true, [](NSTimer& timer) { if (done) timer.invalidate(); });
//   ...
//   t->invalidate();   // loop thread; no further fire
//
// A repeating timer whose fire was late (a long turn) fires once and then keeps
// to its grid: missed fires are skipped, not queued. A timer created while a
// turn runs fires on a later turn, even with a zero interval.
#include "Platform/Foundation/NSRunLoop.h"

#include <functional>
#include <memory>

class NSTimer : public NSRunLoopSource, public std::enable_shared_from_this<NSTimer>
{
public:
    typedef std::function<void(NSTimer&)> Block;

    // Made and added to the current run loop (the main run loop off its thread).
    static std::shared_ptr<NSTimer> scheduledTimerWithTimeInterval(double interval, bool repeats, Block block);
    // Made but not scheduled: add it with NSRunLoop::addTimer.
    static std::shared_ptr<NSTimer> timerWithTimeInterval(double interval, bool repeats, Block block);

    void invalidate();
    bool isValid() const override { return m_Valid; }
    double timeInterval() const { return m_Interval; }
    // Next due time on the run loop's clock; infinity until scheduled.
    double fireDate() const { return m_FireDate; }

    double nextFireDate() const override;
    void fire(double now) override;

    NSTimer(double interval, bool repeats, Block block);

private:
    friend void NSRunLoopAddTimer(NSRunLoop& loop, const std::shared_ptr<NSTimer>& timer);

    double m_Interval;
    bool m_Repeats;
    bool m_Valid = true;
    double m_FireDate;
    // Shared so a fire keeps the block alive when it invalidates its own timer.
    std::shared_ptr<Block> m_Block;
    NSRunLoop* m_Loop = nullptr;
};

// addTimer:forMode: - schedules the timer `interval` seconds from now on `loop`.
void NSRunLoopAddTimer(NSRunLoop& loop, const std::shared_ptr<NSTimer>& timer);
