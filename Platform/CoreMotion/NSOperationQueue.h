#pragma once
// A serial operation queue: blocks run one after another, in the order they
// were added, on the queue's own thread.
//
//   NSOperationQueue* queue = new NSOperationQueue();
//   queue->addOperationWithBlock([] { ... });   // any thread
//   queue->waitUntilAllOperationsAreFinished();
//   delete queue;                               // runs what is queued, then joins
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class NSOperationQueue
{
public:
    NSOperationQueue();
    ~NSOperationQueue();
    NSOperationQueue(const NSOperationQueue&) = delete;
    NSOperationQueue& operator=(const NSOperationQueue&) = delete;

    void addOperationWithBlock(std::function<void()> block);
    // Not from one of the queue's own blocks (it would wait for itself).
    void waitUntilAllOperationsAreFinished();
    size_t operationCount() const;

private:
    void Work();

    mutable std::mutex m_Lock;
    std::condition_variable m_Wake;
    std::condition_variable m_Idle;
    // Guarded by m_Lock.
    std::deque<std::function<void()>> m_Blocks;
    bool m_Running = false;
    bool m_Quit = false;
    std::thread m_Thread;
};
