#pragma once
// The frame driver: calls its target once per screen refresh at the preferred
// rate, on the run loop it was added to.
//
//   std::shared_ptr<CADisplayLink> link =
//       CADisplayLink::displayLinkWithTarget([](CADisplayLink& l) { l.setPaused(true); frame(); l.setPaused(false); });
//   link->setPreferredFramesPerSecond(30);          // period min(30, screen max)
//   link->addToRunLoop(NSRunLoop::mainRunLoop(), NSRunLoopCommonModes);
//   ...
//   link->invalidate();
//
// Ticks fall on a grid of periods from the moment the link was added (or its
// rate changed). Ticks never nest: a tick runs only from a turn of the run
// loop, never from the input pumping a tick may do. A tick that runs past the
// next grid points skips them; the next tick is the first grid point after its
// end. While paused no tick fires; on resuming the next grid point is the next.
// On a virtual clock the loop moves the clock from tick to tick, so each tick
// advances it by exactly one period.
#include "Platform/Foundation/NSRunLoop.h"

#include <cstdint>
#include <functional>
#include <memory>

// The refresh rate of the screen the link drives: 60 unless configured. The
// screen stand-in reports it as maximumFramesPerSecond.
int CAScreenMaximumFramesPerSecond();
// Values below 1 restore 60. Links pick the new maximum up at their next tick.
void CASetScreenMaximumFramesPerSecond(int framesPerSecond);

class CADisplayLink : public NSRunLoopSource, public std::enable_shared_from_this<CADisplayLink>
{
public:
    typedef std::function<void(CADisplayLink&)> Target;

    // displayLinkWithTarget:selector:, the selector bound into `target`.
    static std::shared_ptr<CADisplayLink> displayLinkWithTarget(Target target);

    void addToRunLoop(NSRunLoop* loop, NSRunLoopMode mode);
    void invalidate();

    bool isPaused() const { return m_Paused; }
    void setPaused(bool paused);

    // 0 (the default) means the screen's maximum.
    int64_t preferredFramesPerSecond() const { return m_PreferredFramesPerSecond; }
    void setPreferredFramesPerSecond(int64_t framesPerSecond);

    // Seconds between ticks: 1 / min(preferred, screen maximum).
    double duration() const;
    // Due time of the tick being delivered (or last delivered), and of the next.
    double timestamp() const { return m_Timestamp; }
    double targetTimestamp() const { return m_Timestamp + duration(); }
    // Grid points passed over because a tick ran long; for tests and the jitter benchmark.
    uint64_t skippedTicks() const { return m_SkippedTicks; }

    bool isValid() const override { return m_Valid; }
    double nextFireDate() const override;
    void fire(double now) override;

    explicit CADisplayLink(Target target);

private:
    void Reanchor(double origin);

    Target m_Target;
    NSRunLoop* m_Loop = nullptr;
    bool m_Valid = true;
    bool m_Paused = false;
    bool m_InTick = false;
    int64_t m_PreferredFramesPerSecond = 0;
    double m_Period = 0.0;
    double m_Origin = 0.0;
    uint64_t m_NextIndex = 1;
    double m_Timestamp = 0.0;
    uint64_t m_SkippedTicks = 0;
};
