#pragma once
// Stand-in for the platform's global dispatch queues: one worker thread per
// priority (2 high, 0 default, -2 low; other values go to the nearest), each
// running its blocks one at a time in submission order.
//
//   dispatch::QueueAsync(2, [] { ... });          // on the high-priority queue, later
//   dispatch::QueueSync(-2, [] { ... });          // on the low-priority queue; returns after it ran
//   long here = dispatch::CurrentQueuePriority(); // 2 inside the first block
//
// The platform's global queues run blocks concurrently; here a block that
// waits for another block of its own queue would wait forever, so QueueSync
// from a queue's own thread runs the block at once. The workers live until
// the process exits. Any thread.
#include <functional>

namespace dispatch
{
constexpr long kQueuePriorityHigh = 2;
constexpr long kQueuePriorityDefault = 0;
constexpr long kQueuePriorityLow = -2;
// What CurrentQueuePriority answers outside every global queue.
constexpr long kNotOnAGlobalQueue = -1000;

void QueueAsync(long priority, std::function<void()> block);
void QueueSync(long priority, const std::function<void()>& block);
// The priority of the global queue running the calling thread (timers' handlers included).
long CurrentQueuePriority();

// Marks the calling thread as one of the queue's for the scope (a timer's own thread).
class QueueThreadScope
{
public:
    explicit QueueThreadScope(long priority);
    ~QueueThreadScope();
    QueueThreadScope(const QueueThreadScope&) = delete;
    QueueThreadScope& operator=(const QueueThreadScope&) = delete;

private:
    long m_Previous;
};
} // namespace dispatch
