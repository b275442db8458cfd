/*
 * Runs blocks one at a time on a thread that the queue owns. Adding a block appends it under the
 * lock and wakes the worker, which takes blocks from the front and runs them unlocked. Destruction
 * sets the quit flag and joins, and the worker leaves only once the list is empty.
 */
#include "Platform/CoreMotion/NSOperationQueue.h"

// m_Thread is the last member declared, so the lock, conditions and flags exist before Work can
// touch them.
NSOperationQueue::NSOperationQueue() : m_Thread([this] { Work(); }) {}

NSOperationQueue::~NSOperationQueue()
{
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Quit = true;
    }
    m_Wake.notify_one();
    m_Thread.join();
}

void NSOperationQueue::addOperationWithBlock(std::function<void()> block)
{
    if (!block)
        return;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Blocks.push_back(std::move(block));
    }
    m_Wake.notify_one();
}

void NSOperationQueue::waitUntilAllOperationsAreFinished()
{
    std::unique_lock<std::mutex> lock(m_Lock);
    m_Idle.wait(lock, [this] { return m_Blocks.empty() && !m_Running; });
}

size_t NSOperationQueue::operationCount() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Blocks.size() + (m_Running ? 1 : 0);
}

void NSOperationQueue::Work()
{
    std::unique_lock<std::mutex> lock(m_Lock);
    for (;;)
    {
        m_Wake.wait(lock, [this] { return m_Quit || !m_Blocks.empty(); });
        // What was queued before the queue went away still runs, so no sample is lost.
        if (m_Blocks.empty())
            return;
        std::function<void()> block = std::move(m_Blocks.front());
        m_Blocks.pop_front();
        m_Running = true;
        // Unlocked so that a block may add further blocks to this queue.
        lock.unlock();
        block();
        // Destroys the block's captures before the queue can report itself idle.
        block = nullptr;
        lock.lock();
        m_Running = false;
        if (m_Blocks.empty())
            m_Idle.notify_all();
    }
}
