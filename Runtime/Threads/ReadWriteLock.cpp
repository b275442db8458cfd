#include "Runtime/Threads/ReadWriteLock.h"

void ReadWriteLock::ReadLock()
{
    // Relaxed: only a first guess; the compare-and-swap below orders.
    uint64_t oldState = m_State.load(std::memory_order_relaxed);
    uint64_t newState;
    do
    {
        newState = oldState + (Writers(oldState) == 0 ? kOneReader : kOneWaitingReader);
        // Acquire: an uncontended reader sees the last writer's changes; relaxed
        // on failure, which only retries.
    } while (!m_State.compare_exchange_weak(oldState, newState, std::memory_order_acquire, std::memory_order_relaxed));

    // The releasing writer makes us active and signals once per reader.
    if (Writers(oldState) != 0)
        m_ReaderSemaphore.WaitForSignal();
}

void ReadWriteLock::ReadUnlock()
{
    // Relaxed: only a first guess; the compare-and-swap below orders.
    uint64_t oldState = m_State.load(std::memory_order_relaxed);
    uint64_t newState;
    do
    {
        newState = oldState - kOneReader;
        // Release: our reads finish before a writer can take over.
    } while (!m_State.compare_exchange_weak(oldState, newState, std::memory_order_release, std::memory_order_relaxed));

    if (ActiveReaders(oldState) == 1 && Writers(oldState) != 0)
        m_WriterSemaphore.Signal();
}

void ReadWriteLock::WriteLock()
{
    // Relaxed: only a first guess; the compare-and-swap below orders.
    uint64_t oldState = m_State.load(std::memory_order_relaxed);
    uint64_t newState;
    do
    {
        newState = oldState + kOneWriter;
        // Acquire: an uncontended writer sees the previous holders' work.
    } while (!m_State.compare_exchange_weak(oldState, newState, std::memory_order_acquire, std::memory_order_relaxed));

    if (ActiveReaders(oldState) != 0 || Writers(oldState) != 0)
    {
        m_WriterSemaphore.WaitForSignal();
        // Acquire: the semaphore orders us after the thread that woke us only;
        // reading the state joins the release sequence of every reader and
        // writer that unlocked before it, so their accesses happen before ours.
        (void)m_State.load(std::memory_order_acquire);
    }
}

void ReadWriteLock::WriteUnlock()
{
    // Relaxed: only a first guess; the compare-and-swap below orders.
    uint64_t oldState = m_State.load(std::memory_order_relaxed);
    uint64_t newState;
    uint64_t released;
    do
    {
        newState = oldState - kOneWriter;
        released = WaitingReaders(oldState);
        if (released != 0)
            newState = (newState & ~(kCounterMask | (kCounterMask << kWaitingShift))) | released;
        // Release: our writes are complete before the next holder runs.
    } while (!m_State.compare_exchange_weak(oldState, newState, std::memory_order_release, std::memory_order_relaxed));

    if (released != 0)
    {
        for (uint64_t i = 0; i < released; ++i)
            m_ReaderSemaphore.Signal();
    }
    else if (Writers(newState) != 0)
    {
        m_WriterSemaphore.Signal();
    }
}
