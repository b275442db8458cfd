#pragma once
// Counting semaphores.
//
//   Semaphore ready;                 // count 0
//   ready.Signal();                  // producer
//   ready.WaitForSignal();           // consumer: returns once per Signal
//
// CappedSemaphore keeps its count at or below a cap, so signals sent while
// nobody waits never pile up beyond it (worker pools signal it freely):
//
//   CappedSemaphore workers(workerCount);
//   workers.Signal(jobCount);        // wakes at most the threads waiting
//   workers.WaitForSignal();         // a worker going idle
#include "PlatformDependent/iPhonePlayer/System/PlatformSemaphore.h"

#include <atomic>
#include <cstdint>

class Semaphore
{
public:
    Semaphore() { m_Semaphore.Create(); }
    ~Semaphore() { m_Semaphore.Destroy(); }
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    void WaitForSignal() { m_Semaphore.WaitForSignal(); }
    void Signal() { m_Semaphore.Signal(); }
    // Recreates it with count 0; nobody may be waiting.
    void Reset() { m_Semaphore.Reset(); }

private:
    PlatformSemaphore m_Semaphore;
};

class CappedSemaphore
{
public:
    // The cap is clamped to 0..INT32_MAX.
    explicit CappedSemaphore(int64_t cap);
    CappedSemaphore(const CappedSemaphore&) = delete;
    CappedSemaphore& operator=(const CappedSemaphore&) = delete;

    // Raises the count by n, to the cap at most, and wakes as many waiters as
    // that releases.
    void Signal(int n = 1);
    void WaitForSignal();

    // Negative: the number of waiting threads.
    int32_t GetCount() const;
    int64_t GetCap() const { return m_Cap; }

private:
    std::atomic<int32_t> m_Count;
    int64_t m_Cap;
    Semaphore m_Semaphore;
};
