#pragma once
// The clocks the run loop, its timers, the display link and the engine's time
// source all read. The program runs on the real clock; tests run on a virtual
// clock that only moves when the run loop passes time, so every display-link
// tick advances it by exactly one period and no test ever sleeps.
//
//   foundation::VirtualClock clock;            // starts at 0 s
//   NSRunLoop loop(&clock);
//   foundation::BindEngineTime(&clock);        // GetTimeSinceStartup() follows it
//   loop.runUntilDate(clock.Now() + 1.0);      // one simulated second, at once
//   foundation::BindEngineTime(nullptr);       // back to the system clock
//
// Times are seconds as doubles on the clock's own axis; only differences and
// deadlines on the same clock mean anything.
#include <atomic>

namespace foundation
{
class Clock
{
public:
    virtual ~Clock() = default;
    // Monotonic; safe from any thread.
    virtual double Now() const = 0;
    // True when waiting is done by moving the clock instead of sleeping.
    virtual bool IsVirtual() const = 0;
    // Moves a virtual clock forward to `time` (never back); a real clock ignores it.
    virtual void AdvanceTo(double time) = 0;
};

// The system's monotonic clock (the mach absolute clock), in seconds.
class RealClock : public Clock
{
public:
    double Now() const override;
    bool IsVirtual() const override { return false; }
    void AdvanceTo(double) override {}
};

// A clock that stands still until it is advanced. Only the main thread (the
// run loop, or a test) advances it; any thread may read it.
class VirtualClock : public Clock
{
public:
    explicit VirtualClock(double start = 0.0);
    double Now() const override;
    bool IsVirtual() const override { return true; }
    void AdvanceTo(double time) override;
    void Advance(double seconds);

private:
    std::atomic<double> m_Now;
};

// The process's real clock, shared by everything that does not name another.
Clock& GetRealClock();

// Makes the engine's time since start-up follow `clock` (null: the system
// clock again). Rebinding restarts the engine's count at 0, as its time source
// does whenever it is replaced. Unbind a clock before destroying it.
void BindEngineTime(Clock* clock);
} // namespace foundation
