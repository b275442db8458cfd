#pragma once
// Stand-in for the platform's dispatch semaphores: a counting semaphore that
// starts at a given value and never fails to signal.
//
//   dispatch::Semaphore* sem = dispatch::SemaphoreCreate(0);
//   dispatch::SemaphoreSignal(sem);   // another thread
//   dispatch::SemaphoreWait(sem);     // returns once the count was above 0
//   dispatch::SemaphoreRelease(sem);
//
// Releasing a semaphore that a thread still waits on is a caller error, as it
// is on the platform.

namespace dispatch
{
struct Semaphore;

// Null when the system refuses to create one, or for a negative value.
Semaphore* SemaphoreCreate(long value);
void SemaphoreRelease(Semaphore* semaphore);
// Waits without time limit, then takes one from the count.
void SemaphoreWait(Semaphore* semaphore);
// Adds one to the count, waking one waiter when there is one.
void SemaphoreSignal(Semaphore* semaphore);
} // namespace dispatch
