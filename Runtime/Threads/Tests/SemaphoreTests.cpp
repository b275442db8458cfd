#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"

#include <gtest/gtest.h>

#include <atomic>

namespace semaphoretests
{
struct Waiters
{
    CappedSemaphore* semaphore;
    std::atomic<int> woken{0};
};

void* WaitOnce(void* userData)
{
    Waiters* waiters = static_cast<Waiters*>(userData);
    waiters->semaphore->WaitForSignal();
    waiters->woken.fetch_add(1);
    return nullptr;
}

struct PingPong
{
    Semaphore ping;
    Semaphore pong;
    int rounds = 0;
};

void* Ponger(void* userData)
{
    PingPong* game = static_cast<PingPong*>(userData);
    for (int i = 0; i < 1000; ++i)
    {
        game->ping.WaitForSignal();
        ++game->rounds;
        game->pong.Signal();
    }
    return nullptr;
}

void WaitUntilCount(const CappedSemaphore& semaphore, int count)
{
    while (semaphore.GetCount() != count)
        Thread::Sleep(0.0005);
}

TEST(SemaphoreTests, SignalsBeforeTheWaitAreCounted)
{
    Semaphore semaphore;
    semaphore.Signal();
    semaphore.Signal();
    semaphore.WaitForSignal();
    semaphore.WaitForSignal();
    SUCCEED();
}

TEST(SemaphoreTests, HandsOffBetweenThreadsInStrictAlternation)
{
    PingPong game;
    Thread thread;
    thread.Run(Ponger, &game);
    for (int i = 0; i < 1000; ++i)
    {
        game.ping.Signal();
        game.pong.WaitForSignal();
        ASSERT_EQ(i + 1, game.rounds);
    }
    thread.WaitForExit();
}

TEST(CappedSemaphoreTests, SignalWakesOnlyTheWaitersItReleases)
{
    CappedSemaphore semaphore(3);
    Waiters waiters{&semaphore};
    Thread threads[3];
    for (Thread& t : threads)
        t.Run(WaitOnce, &waiters);
    WaitUntilCount(semaphore, -3);

    semaphore.Signal(1);
    while (waiters.woken.load() < 1)
        Thread::Sleep(0.0005);
    EXPECT_EQ(-2, semaphore.GetCount());
    Thread::Sleep(0.01);
    EXPECT_EQ(1, waiters.woken.load());

    semaphore.Signal(10);
    for (Thread& t : threads)
        t.WaitForExit();
    EXPECT_EQ(3, waiters.woken.load());
    EXPECT_EQ(3, semaphore.GetCount());
}

TEST(CappedSemaphoreTests, SignalsWithoutWaitersStopAtTheCap)
{
    CappedSemaphore semaphore(2);
    semaphore.Signal(5);
    EXPECT_EQ(2, semaphore.GetCount());
    semaphore.Signal(0);
    semaphore.Signal(-4);
    EXPECT_EQ(2, semaphore.GetCount());

    semaphore.WaitForSignal();
    semaphore.WaitForSignal();
    EXPECT_EQ(0, semaphore.GetCount());

    // The third wait really waits: only a new signal lets it go.
    Waiters waiters{&semaphore};
    Thread thread;
    thread.Run(WaitOnce, &waiters);
    WaitUntilCount(semaphore, -1);
    EXPECT_EQ(0, waiters.woken.load());
    semaphore.Signal(1);
    thread.WaitForExit();
    EXPECT_EQ(1, waiters.woken.load());
    EXPECT_EQ(0, semaphore.GetCount());
}

TEST(CappedSemaphoreTests, CapOfZeroNeverStoresASignal)
{
    CappedSemaphore semaphore(-5);
    EXPECT_EQ(0, semaphore.GetCap());
    semaphore.Signal(3);
    EXPECT_EQ(0, semaphore.GetCount());
}
} // namespace semaphoretests
