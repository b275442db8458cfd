/*
 * Runs real threads through Thread and Mutex and checks what they leave behind. Small entry
 * functions record into a state struct passed as user data, and the test body usually reads it
 * after WaitForExit, since the join makes the plain fields visible. Two further tests call the
 * priority mappings directly, without starting a thread. The mutex tests share one probe between
 * threads and use its atomic flags to force the order they need.
 */
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <sched.h>
#include <string>

namespace threadtests
{
struct EntryState
{
    std::atomic<int> calls{0};
    void* seenUserData = nullptr;
    // Starts as the answer the test does not want, so an entry that never ran fails the check. The
    // two priorities below likewise start unequal.
    bool wasMainThread = true;
    char name[32] = {};
    int schedPriority = -1;
    int minimumPriority = -2;
};

void* RecordingEntry(void* userData)
{
    EntryState* state = static_cast<EntryState*>(userData);
    state->seenUserData = userData;
    state->wasMainThread = CurrentThreadIsMainThread();
    pthread_getname_np(pthread_self(), state->name, sizeof(state->name));
    int policy = 0;
    sched_param param;
    pthread_getschedparam(pthread_self(), &policy, &param);
    state->schedPriority = param.sched_priority;
    state->minimumPriority = sched_get_priority_min(policy);
    // The thread has a temporary allocator of its own.
    void* scratch = ORRERY_MALLOC(kMemTempAlloc, 256);
    std::memset(scratch, 0xAB, 256);
    ORRERY_FREE(kMemTempAlloc, scratch);
    // Counted last, after every other field is filled. Repeated runs may share one state, so the
    // counter adds up across them.
    state->calls.fetch_add(1);
    return userData;
}

void* LoopUntilQuit(void* userData)
{
    // The entry is handed its own Thread object, so that object must stay alive until the loop has
    // seen the quit flag and ended.
    Thread* self = static_cast<Thread*>(userData);
    while (!self->IsQuitSignaled())
        Thread::Sleep(0.0005);
    return nullptr;
}

std::mutex s_CapturedLogMutex;
std::string s_CapturedLog;

bool CaptureThreadLog(LogType, const char* format, va_list args)
{
    char text[1024];
    vsnprintf(text, sizeof(text), format, args);
    // The message arrives on whichever thread logs it, while the test thread reads the string, so
    // both sides take this lock.
    std::lock_guard<std::mutex> lock(s_CapturedLogMutex);
    s_CapturedLog += text;
    return false;
}

void* JoinSelf(void* userData)
{
    // Passes false so that no quit is signalled. Join then finds that the handle is the calling
    // thread's own, logs the error, detaches the thread and clears the handle instead of blocking
    // on itself.
    static_cast<Thread*>(userData)->WaitForExit(false);
    return nullptr;
}

TEST(ThreadTests, RunCallsEntryOnAnotherThreadAndWaitForExitJoins)
{
    EntryState state;
    Thread thread;
    thread.SetName("Worker");
    thread.Run(RecordingEntry, &state);
    thread.WaitForExit(false);

    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(1, state.calls.load());
    EXPECT_EQ(&state, state.seenUserData);
    EXPECT_FALSE(state.wasMainThread);
    EXPECT_STREQ("Worker", state.name);
    EXPECT_TRUE(CurrentThreadIsMainThread());
}

TEST(ThreadTests, LongNamesAreCutToWhatThePlatformAccepts)
{
    EntryState state;
    Thread thread;
    // Linux allows 16 bytes with the terminator, so SetThreadName copies 15 characters, which here
    // end exactly after "Thread".
    thread.SetName("AVeryLongThreadNameForLinux");
    thread.Run(RecordingEntry, &state);
    thread.WaitForExit();
    EXPECT_STREQ("AVeryLongThread", state.name);
}

TEST(ThreadTests, WaitForExitSignalsQuitToAPollingThread)
{
    Thread thread;
    thread.Run(LoopUntilQuit, &thread);
    // Holds without any waiting: Run sets the running flag before it creates the thread, and the
    // loop cannot end until quit is signalled.
    EXPECT_TRUE(thread.IsRunning());
    thread.WaitForExit(true);
    EXPECT_FALSE(thread.IsRunning());
    // The quit flag outlives the join; only the next Run clears it.
    EXPECT_TRUE(thread.IsQuitSignaled());
}

TEST(ThreadTests, ObjectCanRunAgainAndRunClearsTheQuitFlag)
{
    Thread thread;
    EntryState first, second;
    thread.Run(RecordingEntry, &first);
    thread.WaitForExit(true);
    thread.Run(LoopUntilQuit, &thread);
    EXPECT_FALSE(thread.IsQuitSignaled());
    thread.WaitForExit(true);
    // A finished thread that was never joined is reclaimed by the next Run.
    thread.Run(RecordingEntry, &second);
    // Polling instead of joining leaves the handle in place with the running flag false. That is
    // the state in which the next Run must join the old thread first.
    while (thread.IsRunning())
        Thread::Sleep(0.0005);
    thread.Run(RecordingEntry, &second);
    thread.WaitForExit();
    EXPECT_EQ(1, first.calls.load());
    EXPECT_EQ(2, second.calls.load());
}

TEST(ThreadTests, WaitForExitWithoutRunAndTwiceIsHarmless)
{
    Thread idle;
    // Nothing was created, so Join returns at once. The second wait further down takes the same
    // path, because the first join cleared the created flag.
    idle.WaitForExit();
    EXPECT_FALSE(idle.IsRunning());

    EntryState state;
    Thread thread;
    thread.Run(RecordingEntry, &state);
    thread.WaitForExit();
    thread.WaitForExit();
    EXPECT_EQ(1, state.calls.load());
}

TEST(ThreadTests, DestroyingARunningThreadObjectStopsAndJoinsIt)
{
    auto* thread = new Thread();
    thread->Run(LoopUntilQuit, thread);
    // The destructor finds a created handle and calls WaitForExit(true), which ends the loop and
    // joins before the memory goes away.
    delete thread; // must not leave the thread reading a freed object (ASan)
}

TEST(ThreadTests, JoiningItselfIsReportedAndDoesNotDeadlock)
{
    s_CapturedLog.clear();
    SetLogEntryHandler(CaptureThreadLog);
    Thread thread;
    thread.SetName("SelfJoiner");
    thread.Run(JoinSelf, &thread);
    while (thread.IsRunning())
        Thread::Sleep(0.0005);
    thread.WaitForExit(); // the handle was cleared: nothing left to join
    SetLogEntryHandler(nullptr);
    EXPECT_FALSE(thread.IsRunning());
    std::lock_guard<std::mutex> lock(s_CapturedLogMutex);
    // The quoted name comes from SetName, so this also checks that the report identifies the
    // thread.
    EXPECT_NE(std::string::npos, s_CapturedLog.find("***Thread 'SelfJoiner' tried to join itself!***"));
}

TEST(ThreadTests, LowPriorityThreadRunsAtTheMinimumSchedulingPriority)
{
    EntryState state;
    Thread thread;
    thread.SetPriority(kLowPriority);
    // Create adjusts the priority before it publishes the handle, and the entry waits for that, so
    // it already sees the lowered value. Under Linux's default policy the minimum is 0 and there
    // is nothing to lower.
    thread.Run(RecordingEntry, &state, 0);
    thread.WaitForExit();
    EXPECT_EQ(state.minimumPriority, state.schedPriority);
}

TEST(ThreadTests, RunWithAStackSizeAndABadStackSizeBothRun)
{
    EntryState state;
    Thread thread;
    thread.Run(RecordingEntry, &state, 256 * 1024);
    thread.WaitForExit();
    thread.Run(RecordingEntry, &state, 1); // below the minimum: logged, default stack
    thread.WaitForExit();
    EXPECT_EQ(2, state.calls.load());
}

// Below normal lies halfway between the minimum and the captured priority: 10 + (30 - 10) / 2 =
// 20. High and realtime both take the maximum, and values outside the enumeration, such as 7 and
// -1, fall to the minimum.
TEST(ThreadTests, SchedulingPriorityFollowsThreadPriority)
{
    struct Case
    {
        int priority;
        int expected;
    };
    // Policy range 10..50, priority captured at creation 30.
    const Case cases[] = {{kLowPriority, 10},
                          {kBelowNormalPriority, 20},
                          {kNormalPriority, 30},
                          {kAboveNormalPriority, 10},
                          {kHighPriority, 50},
                          {kRealtimePriority, 50},
                          {7, 10},
                          {-1, 10}};
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, PlatformThread::ComputeSchedulingPriority(c.priority, 30, 10, 50))
            << "priority " << c.priority;
}

TEST(ThreadTests, QualityOfServiceClassFollowsThreadPriority)
{
    // Indexed by the plain priority number, so it relies on the enumerators running from 0 for low
    // to 5 for realtime. Entries 2 and 3 share 21, the default class, which out-of-range values
    // get as well.
    const int expected[] = {9, 17, 21, 21, 25, 33};
    for (int priority = 0; priority < 6; ++priority)
        EXPECT_EQ(expected[priority], PlatformThread::QualityOfServiceClassForPriority(priority));
    EXPECT_EQ(21, PlatformThread::QualityOfServiceClassForPriority(6));
    EXPECT_EQ(21, PlatformThread::QualityOfServiceClassForPriority(-1));
}

TEST(ThreadTests, SleepReturnsForZeroNegativeAndNonNumbers)
{
    // Zero, negative values, NaN and minus infinity all fail the "greater than zero" test and
    // become a zero-length sleep. No time is measured; returning is the result.
    Thread::Sleep(0.0);
    Thread::Sleep(-5.0);
    Thread::Sleep(std::numeric_limits<double>::quiet_NaN());
    Thread::Sleep(-std::numeric_limits<double>::infinity());
    ThreadHelper::SleepInSeconds(0.001);
    SUCCEED();
}

// ---------------------------------------------------------------------------

struct MutexProbe
{
    Mutex mutex;
    std::atomic<bool> tryLockResult{false};
    std::atomic<bool> holding{false};
    std::atomic<bool> released{false};
    // Deliberately not atomic: only the mutex keeps increments from being lost.
    long counter = 0;
};

void* TryLockOnce(void* userData)
{
    MutexProbe* probe = static_cast<MutexProbe*>(userData);
    bool locked = probe->mutex.TryLock();
    // Released before the result is stored, so a successful try leaves the mutex free for the next
    // step.
    if (locked)
        probe->mutex.Unlock();
    probe->tryLockResult = locked;
    return nullptr;
}

void* IncrementUnderLock(void* userData)
{
    MutexProbe* probe = static_cast<MutexProbe*>(userData);
    for (int i = 0; i < 20000; ++i)
    {
        // Locks anew on each pass, so the threads compete 20000 times each instead of running one
        // after another.
        Mutex::AutoLock lock(probe->mutex);
        ++probe->counter;
    }
    return nullptr;
}

void* HoldThenRelease(void* userData)
{
    MutexProbe* probe = static_cast<MutexProbe*>(userData);
    probe->mutex.Lock();
    probe->holding = true;
    Thread::Sleep(0.01);
    // Set while the mutex is still held, so whoever finds it unlocked afterwards must also see
    // this flag.
    probe->released = true;
    probe->mutex.Unlock();
    return nullptr;
}

TEST(MutexTests, IsRecursiveForItsOwnerAndExclusiveForOthers)
{
    MutexProbe probe;
    probe.mutex.Lock();
    ASSERT_TRUE(probe.mutex.TryLock());
    // Undoes only the inner TryLock. The first Lock still counts, so the other thread must be
    // refused until the second Unlock.
    probe.mutex.Unlock();

    Thread other;
    other.Run(TryLockOnce, &probe);
    other.WaitForExit();
    EXPECT_FALSE(probe.tryLockResult.load());

    probe.mutex.Unlock();
    other.Run(TryLockOnce, &probe);
    other.WaitForExit();
    EXPECT_TRUE(probe.tryLockResult.load());
}

TEST(MutexTests, AutoLockMakesIncrementsExclusive)
{
    MutexProbe probe;
    Thread threads[4];
    for (Thread& t : threads)
        t.Run(IncrementUnderLock, &probe);
    for (Thread& t : threads)
        t.WaitForExit();
    EXPECT_EQ(4 * 20000, probe.counter);
}

TEST(MutexTests, BlockUntilUnlockedWaitsForTheHolder)
{
    MutexProbe probe;
    Thread holder;
    holder.Run(HoldThenRelease, &probe);
    // Without this wait the test could reach BlockUntilUnlocked before the holder has locked,
    // return at once and find released still false.
    while (!probe.holding.load())
        Thread::Sleep(0.0005);
    probe.mutex.BlockUntilUnlocked();
    EXPECT_TRUE(probe.released.load());
    holder.WaitForExit();
}
} // namespace threadtests
