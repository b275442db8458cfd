#pragma once
// Stand-in for the platform's dispatch timer sources on its global queues: a
// repeating timer whose handler runs on the queue of its priority (2 high,
// 0 default, -2 low), first at its start and then once per interval.
//
//   dispatch::Timer* timer = dispatch::TimerCreate(-2, 0, 1000000000ull, 1000000000ull, &Tick, context);
//   dispatch::TimerResume(timer);    // Tick(context) runs at once, then every second
//   dispatch::TimerCancel(timer);    // no handler starts after this returns
//
// Simulated time: after SetSimulatedTimers(true) timers only fire when the
// simulated time is moved on with AdvanceSimulatedTimers (by a test, or by the
// main run loop on a virtual clock), which runs each due handler on its queue
// and waits for it; no timer thread runs and nothing sleeps.
//
// Threading: any thread may create, resume and cancel timers. Cancelling from
// the timer's own handler is allowed; from elsewhere it waits for a handler in
// progress to return. One queue runs one handler at a time.
#include <cstdint>

namespace dispatch
{
struct Timer;
typedef void (*TimerHandler)(void* context);

// Null for a null handler or a zero interval. The timer starts suspended.
Timer* TimerCreate(long priority, uint64_t startDelayNs, uint64_t intervalNs, uint64_t leewayNs, TimerHandler handler,
                   void* context);
void TimerResume(Timer* timer);
// Stops and releases the timer.
void TimerCancel(Timer* timer);

// Switches every timer created afterwards to simulated time (true) or the real clock.
void SetSimulatedTimers(bool simulated);
// Moves simulated time on; each due timer's handler runs once per interval passed.
void AdvanceSimulatedTimers(uint64_t nanoseconds);
// The timers created and not cancelled.
int GetLiveTimerCount();
} // namespace dispatch
