#include "Runtime/Threads/ReadWriteLock.h"
#include "Runtime/Threads/Thread.h"

#include <gtest/gtest.h>

#include <atomic>

namespace readwritelocktests
{
// A thread that takes the lock one way, holds it until told to let go, and
// reports each step.
struct Holder
{
    ReadWriteLock* lock = nullptr;
    bool writer = false;
    std::atomic<bool> acquired{false};
    std::atomic<bool> release{false};
    std::atomic<bool> done{false};
    Thread thread;

    void Start(ReadWriteLock& l, bool asWriter)
    {
        lock = &l;
        writer = asWriter;
        thread.Run(Run, this);
    }
    void Finish()
    {
        release = true;
        thread.WaitForExit(false);
    }
    static void* Run(void* self)
    {
        Holder* h = static_cast<Holder*>(self);
        h->writer ? h->lock->WriteLock() : h->lock->ReadLock();
        h->acquired = true;
        while (!h->release.load())
            Thread::Sleep(0.0002);
        h->writer ? h->lock->WriteUnlock() : h->lock->ReadUnlock();
        h->done = true;
        return nullptr;
    }
};

void WaitFor(const std::atomic<bool>& flag)
{
    while (!flag.load())
        Thread::Sleep(0.0002);
}

template <class Predicate> void WaitForState(const ReadWriteLock& lock, Predicate predicate)
{
    while (!predicate(lock.GetState()))
        Thread::Sleep(0.0002);
}

TEST(ReadWriteLockTests, ReadersWithoutWritersHoldTheLockTogether)
{
    // Each reader waits inside the lock until all are inside: a reader that
    // blocked on a semaphore here would never return.
    ReadWriteLock lock;
    Holder readers[4];
    for (Holder& r : readers)
        r.Start(lock, false);
    for (Holder& r : readers)
        WaitFor(r.acquired);
    EXPECT_EQ(4u, ReadWriteLock::ActiveReaders(lock.GetState()));
    for (Holder& r : readers)
        r.Finish();
    EXPECT_EQ(0u, lock.GetState());
}

TEST(ReadWriteLockTests, WriterWaitsForBothReadersAndLaterReadersWaitForTheWriter)
{
    ReadWriteLock lock;
    Holder first, second, writer, late1, late2;
    first.Start(lock, false);
    second.Start(lock, false);
    WaitFor(first.acquired);
    WaitFor(second.acquired);

    writer.Start(lock, true);
    WaitForState(lock, [](uint64_t s) { return ReadWriteLock::Writers(s) == 1; });
    first.Finish();
    EXPECT_EQ(1u, ReadWriteLock::ActiveReaders(lock.GetState()));
    Thread::Sleep(0.005);
    EXPECT_FALSE(writer.acquired.load());

    second.Finish();
    WaitFor(writer.acquired);

    late1.Start(lock, false);
    late2.Start(lock, false);
    WaitForState(lock, [](uint64_t s) { return ReadWriteLock::WaitingReaders(s) == 2; });
    EXPECT_FALSE(late1.acquired.load());
    EXPECT_FALSE(late2.acquired.load());

    // The releasing writer lets both queued readers in at once.
    writer.Finish();
    WaitFor(late1.acquired);
    WaitFor(late2.acquired);
    uint64_t state = lock.GetState();
    EXPECT_EQ(2u, ReadWriteLock::ActiveReaders(state));
    EXPECT_EQ(0u, ReadWriteLock::WaitingReaders(state));
    EXPECT_EQ(0u, ReadWriteLock::Writers(state));
    late1.Finish();
    late2.Finish();
    EXPECT_EQ(0u, lock.GetState());
}

TEST(ReadWriteLockTests, SecondWriterIsWokenByTheFirstWritersUnlock)
{
    ReadWriteLock lock;
    Holder first, second;
    first.Start(lock, true);
    WaitFor(first.acquired);
    second.Start(lock, true);
    WaitForState(lock, [](uint64_t s) { return ReadWriteLock::Writers(s) == 2; });
    EXPECT_FALSE(second.acquired.load());
    first.Finish();
    WaitFor(second.acquired);
    second.Finish();
    EXPECT_EQ(0u, lock.GetState());
}

struct Shared
{
    ReadWriteLock lock;
    long a = 0;
    long b = 0;
    std::atomic<bool> torn{false};
};

void* MixedWork(void* userData)
{
    Shared* shared = static_cast<Shared*>(userData);
    for (int i = 0; i < 20000; ++i)
    {
        if (i % 8 == 0)
        {
            AutoWriteLock lock(shared->lock);
            ++shared->a;
            ++shared->b;
        }
        else
        {
            AutoReadLock lock(shared->lock);
            if (shared->a != shared->b)
                shared->torn = true;
        }
    }
    return nullptr;
}

TEST(ReadWriteLockTests, ReadersNeverSeeAHalfDoneWrite)
{
    Shared shared;
    Thread threads[4];
    for (Thread& t : threads)
        t.Run(MixedWork, &shared);
    for (Thread& t : threads)
        t.WaitForExit();
    EXPECT_FALSE(shared.torn.load());
    EXPECT_EQ(4 * 2500, shared.a);
    EXPECT_EQ(0u, shared.lock.GetState());
}
} // namespace readwritelocktests
