#include "Runtime/Threads/Semaphore.h"

#include <algorithm>
#include <climits>

CappedSemaphore::CappedSemaphore(int64_t cap) : m_Count(0), m_Cap(std::clamp<int64_t>(cap, 0, INT32_MAX)) {}

void CappedSemaphore::Signal(int n)
{
    if (n <= 0)
        return;
    // seq_cst: the full barrier publishes the caller's work to the threads woken.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    // Relaxed: a first guess that the compare-and-swap checks.
    int32_t oldCount = m_Count.load(std::memory_order_relaxed);
    int32_t newCount;
    do
    {
        newCount = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(oldCount) + n, m_Cap));
        if (newCount == oldCount)
            return;
        // Relaxed on both paths: the fence above did the ordering, and a
        // failed swap only re-reads the count.
    } while (!m_Count.compare_exchange_weak(oldCount, newCount, std::memory_order_relaxed));

    for (int32_t released = std::min(newCount, 0) - std::min(oldCount, 0); released > 0; --released)
        m_Semaphore.Signal();
}

void CappedSemaphore::WaitForSignal()
{
    // Relaxed: a first guess that the compare-and-swap checks.
    int32_t oldCount = m_Count.load(std::memory_order_relaxed);
    do
    {
        // The count never reaches INT_MIN: at its floor a waiter goes on at once.
        if (oldCount == INT_MIN + 1)
            return;
        // Relaxed: the platform semaphore and the fence below order the data.
    } while (!m_Count.compare_exchange_weak(oldCount, oldCount - 1, std::memory_order_relaxed));

    if (oldCount <= 0)
        m_Semaphore.WaitForSignal();
    // seq_cst: the full barrier makes the signaller's work visible here.
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

int32_t CappedSemaphore::GetCount() const
{
    // Relaxed: a snapshot for diagnostics and tests.
    return m_Count.load(std::memory_order_relaxed);
}
