#pragma once
// Counting semaphore over the platform's dispatch semaphore. The engine uses
// it through Semaphore (Runtime/Threads/Semaphore.h).
//
//   PlatformSemaphore sem;
//   sem.Create();            // count 0
//   sem.Signal();            // another thread
//   sem.WaitForSignal();
//   sem.Destroy();
//
// Calls on a semaphore that was not created log an error and return.

namespace dispatch
{
struct Semaphore;
}

class PlatformSemaphore
{
public:
    PlatformSemaphore() : m_Semaphore(nullptr) {}
    PlatformSemaphore(const PlatformSemaphore&) = delete;
    PlatformSemaphore& operator=(const PlatformSemaphore&) = delete;

    // Makes one with count 0; releases an earlier one first.
    void Create();
    void Destroy();
    void WaitForSignal();
    void Signal();
    // Releases and recreates it, dropping the count to 0.
    void Reset();
    bool IsCreated() const { return m_Semaphore != nullptr; }

private:
    dispatch::Semaphore* m_Semaphore;
};
