/*
 * Runs submitted blocks on three detached workers, one per priority, each draining its own locked
 * deque. QueueAsync returns after pushing, while QueueSync pushes a wrapper and waits for it, or
 * calls the block directly when the thread-local priority shows the caller already belongs to that
 * queue. Workers set that value for good, QueueThreadScope only for its lifetime.
 */
#include "Platform/Dispatch/DispatchQueue.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace dispatch
{
namespace
{
thread_local long t_QueuePriority = kNotOnAGlobalQueue;

// Only the sign counts: 5 becomes 2 and -1 becomes -2.
long Normalized(long priority)
{
    return priority > 0 ? kQueuePriorityHigh : priority < 0 ? kQueuePriorityLow : kQueuePriorityDefault;
}

class GlobalQueue
{
public:
    explicit GlobalQueue(long priority) : m_Priority(priority)
    {
        // Never joined: the queue lives as long as the process.
        std::thread([this] { Run(); }).detach();
    }
    void Push(std::function<void()> block)
    {
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            m_Blocks.push_back(std::move(block));
        }
        m_Wake.notify_one();
    }

private:
    void Run()
    {
        t_QueuePriority = m_Priority;
        std::unique_lock<std::mutex> lock(m_Lock);
        for (;;)
        {
            // The predicate covers spurious wake-ups and blocks pushed before the wait began.
            m_Wake.wait(lock, [this] { return !m_Blocks.empty(); });
            std::function<void()> block = std::move(m_Blocks.front());
            m_Blocks.pop_front();
            // Released while the block runs, so that it can push to this same queue without
            // deadlock.
            lock.unlock();
            block();
            block = nullptr; // what the block captured goes before the next one runs
            lock.lock();
        }
    }

    const long m_Priority;
    std::mutex m_Lock;
    std::condition_variable m_Wake;
    std::deque<std::function<void()>> m_Blocks;
};

GlobalQueue& QueueFor(long priority)
{
    // Made on first use and kept: a worker may still run while statics are destroyed.
    static GlobalQueue* const s_High = new GlobalQueue(kQueuePriorityHigh);
    static GlobalQueue* const s_Default = new GlobalQueue(kQueuePriorityDefault);
    static GlobalQueue* const s_Low = new GlobalQueue(kQueuePriorityLow);
    const long normalized = Normalized(priority);
    return normalized == kQueuePriorityHigh ? *s_High : normalized == kQueuePriorityLow ? *s_Low : *s_Default;
}
} // namespace

void QueueAsync(long priority, std::function<void()> block)
{
    if (block)
        QueueFor(priority).Push(std::move(block));
}

void QueueSync(long priority, const std::function<void()>& block)
{
    if (!block)
        return;
    // Also true inside a QueueThreadScope, where the block can run alongside the queue's worker.
    if (t_QueuePriority == Normalized(priority))
    {
        block();
        return;
    }
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    // Capturing locals by reference works because this frame stays until finished is set.
    QueueFor(priority).Push(
        [&]
        {
            block();
            // Held through the notify: otherwise the waiter could see finished, return and destroy
            // done before notify_one runs.
            std::lock_guard<std::mutex> guard(lock);
            finished = true;
            done.notify_one();
        });
    std::unique_lock<std::mutex> wait(lock);
    done.wait(wait, [&] { return finished; });
}

long CurrentQueuePriority()
{
    return t_QueuePriority;
}

QueueThreadScope::QueueThreadScope(long priority) : m_Previous(t_QueuePriority)
{
    t_QueuePriority = Normalized(priority);
}

QueueThreadScope::~QueueThreadScope()
{
    t_QueuePriority = m_Previous;
}
} // namespace dispatch
