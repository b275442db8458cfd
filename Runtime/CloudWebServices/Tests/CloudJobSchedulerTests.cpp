// The cloud service's worker thread: one queue however often it is initialised,
// jobs one at a time in scheduling order from any thread, and a close that
// runs what is queued.
#include "Runtime/CloudWebServices/CloudJobScheduler.h"
#include "Runtime/Threads/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace cloud_job_scheduler_tests
{
using OrreryEngine::CloudWebService::CloudJobScheduler;

struct Journal
{
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    std::atomic<bool> release{true};
    std::mutex lock;
    std::vector<int> order;
    std::set<Thread::ThreadID> threads;
};

struct Job
{
    Journal* journal;
    int number;
};

void RecordJob(void* data)
{
    Job& job = *static_cast<Job*>(data);
    Journal& journal = *job.journal;
    if (journal.running.fetch_add(1) != 0)
        journal.overlapped = true;
    for (int spins = 0; !journal.release && spins < 20000; ++spins) // bounded: 2 s at most
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    {
        std::lock_guard<std::mutex> hold(journal.lock);
        journal.order.push_back(job.number);
        journal.threads.insert(Thread::GetCurrentThreadID());
    }
    journal.running.fetch_sub(1);
}

TEST(CloudJobScheduler, InitializesOnceAndClosesOnce)
{
    CloudJobScheduler scheduler;
    EXPECT_FALSE(scheduler.Close());
    EXPECT_TRUE(scheduler.Initialize());
    EXPECT_FALSE(scheduler.Initialize());
    EXPECT_TRUE(scheduler.IsInitialized());
    EXPECT_TRUE(scheduler.Close());
    EXPECT_FALSE(scheduler.Close());
    EXPECT_TRUE(scheduler.Initialize()); // a closed scheduler starts again
}

TEST(CloudJobScheduler, JobsFromTwoThreadsRunOneAtATimeInOrderOnOneWorker)
{
    CloudJobScheduler scheduler;
    ASSERT_TRUE(scheduler.Initialize());
    Journal journal;
    const int kPerThread = 50;
    std::vector<Job> jobs;
    for (int i = 0; i < 2 * kPerThread; ++i)
        jobs.push_back({&journal, i});
    auto schedule = [&](int first)
    {
        for (int i = first; i < first + kPerThread; ++i)
            scheduler.ScheduleJob(&RecordJob, &jobs[size_t(i)]);
    };
    std::thread other(schedule, kPerThread);
    schedule(0);
    other.join();
    ASSERT_TRUE(scheduler.Close());

    EXPECT_FALSE(journal.overlapped);
    ASSERT_EQ(size_t(2 * kPerThread), journal.order.size());
    EXPECT_EQ(1u, journal.threads.size());
    EXPECT_EQ(0u, journal.threads.count(Thread::GetCurrentThreadID()));
    // Each thread's jobs keep the order they were scheduled in.
    for (int first : {0, kPerThread})
    {
        int last = -1;
        for (int number : journal.order)
            if (number >= first && number < first + kPerThread)
            {
                EXPECT_LT(last, number);
                last = number;
            }
    }
}

TEST(CloudJobScheduler, CloseRunsEveryQueuedJobFirst)
{
    CloudJobScheduler scheduler;
    ASSERT_TRUE(scheduler.Initialize());
    Journal journal;
    journal.release = false; // the first job holds the worker until all three are queued
    Job jobs[3] = {{&journal, 0}, {&journal, 1}, {&journal, 2}};
    for (Job& job : jobs)
        scheduler.ScheduleJob(&RecordJob, &job);
    journal.release = true;
    ASSERT_TRUE(scheduler.Close());
    EXPECT_EQ((std::vector<int>{0, 1, 2}), journal.order);

    // Without a thread nothing runs.
    Job late{&journal, 3};
    scheduler.ScheduleJob(&RecordJob, &late);
    EXPECT_EQ(3u, journal.order.size());
}
} // namespace cloud_job_scheduler_tests
