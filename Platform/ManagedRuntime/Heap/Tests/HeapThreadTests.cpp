// Runtime threads and finalizers.
#include "Platform/ManagedRuntime/Heap/Tests/HeapTestSupport.h"

#include "corvid/HeapApi.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <atomic>
#include <pthread.h>
#include <vector>

namespace corvid_heap_test
{
namespace
{
class HeapThreadTest : public HeapTest
{
};

TEST_F(HeapThreadTest, MainThreadIsAttachedAndOthersAttachOnce)
{
    EXPECT_NE(corvid_thread_current(), nullptr);
    EXPECT_TRUE(corvid::heap::IsMainThread());
    CorvidThread* mainThread = corvid_thread_current();

    RunOnAttachedThread(
        [&]
        {
            CorvidThread* self = corvid_thread_current();
            ASSERT_NE(self, nullptr);
            EXPECT_EQ(corvid_thread_attach(nullptr), self);
            EXPECT_FALSE(corvid::heap::IsMainThread());
            LogCapture log;
            EXPECT_FALSE(corvid::heap::DetachThread(mainThread)); // not this thread's record
            EXPECT_EQ(log.Count(), 1u);
            corvid_thread_detach(self);
            EXPECT_EQ(corvid_thread_current(), nullptr);
        },
        false);

    LogCapture log;
    EXPECT_FALSE(corvid::heap::DetachThread(mainThread));
    EXPECT_NE(corvid_thread_current(), nullptr);
}

TEST_F(HeapThreadTest, UnattachedThreadCannotAllocateOrCollect)
{
    std::thread worker(
        []
        {
            EXPECT_EQ(corvid_thread_current(), nullptr);
            LogCapture log;
            EXPECT_EQ(corvid::heap::AllocateObject(NodeClass(), sizeof(HeapTestNode)), nullptr);
            EXPECT_EQ(corvid_gchandle_new(nullptr, 1), 0u);
            corvid_gc_collect(0);
            EXPECT_EQ(log.CountContaining("not attached"), 3u);
        });
    worker.join();
}

TEST_F(HeapThreadTest, WorkerAllocatesAndCollectsKeepingItsStackObjects)
{
    uint32_t weakToDropped = 0;
    RunOnAttachedThread(
        [&]
        {
            // Reachable only from this thread's stack while it collects.
            std::vector<uint32_t> weakToLive;
            HeapTestNode* chain = nullptr;
            for (int i = 0; i < 500; ++i)
            {
                HeapTestNode* node = NewNode(NodeClass(), i);
                node->first = chain;
                node->second = NewBlob(i);
                chain = node;
                if (i % 50 == 0)
                    weakToLive.push_back(corvid_gchandle_new_weakref(node, 0));
            }
            corvid_gc_collect(0);
            for (int i = 499; i >= 0; --i, chain = static_cast<HeapTestNode*>(chain->first))
            {
                ASSERT_NE(chain, nullptr);
                ASSERT_EQ(chain->value, i);
                ASSERT_TRUE(BlobIntact(chain->second, i));
            }
            for (uint32_t handle : weakToLive)
            {
                EXPECT_NE(corvid_gchandle_get_target(handle), nullptr);
                corvid_gchandle_free(handle);
            }
            weakToDropped = corvid_gchandle_new_weakref(NewNode(NodeClass(), 5), 0);
        });
    // The worker is gone, and with it the only reference.
    CollectFromCleanStack();
    EXPECT_EQ(corvid_gchandle_get_target(weakToDropped), nullptr);
    corvid_gchandle_free(weakToDropped);
}

TEST_F(HeapThreadTest, ThreadExitingAttachedDoesNotBreakLaterCollections)
{
    uint32_t held = 0;
    for (int round = 0; round < 4; ++round)
    {
        RunOnAttachedThread(
            [&]
            {
                HeapTestNode* node = NewNode(NodeClass(), 40 + round);
                if (held != 0)
                    corvid_gchandle_free(held);
                held = corvid_gchandle_new(node, 1);
            },
            false); // exits still attached
        corvid_gc_collect(0);
    }
    RunOnAttachedThread([] { corvid_gc_collect(0); });
    HeapTestNode* node = static_cast<HeapTestNode*>(corvid_gchandle_get_target(held));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->value, 43);
    corvid_gchandle_free(held);
}

// Finalizers and releases run on the main thread only; the tests read these
// there too, so plain variables would do, but a stray finalizer on another
// thread must be seen, not be a data race.
std::atomic<bool> s_HeapFinalizedOnMain{true};
std::atomic<int> s_HeapReleased{0};
std::vector<int64_t> s_HeapFinalizedValues;
pthread_t s_HeapMainThread;

void HeapTestFinalize(corvid::Object* object)
{
    if (!pthread_equal(pthread_self(), s_HeapMainThread))
    {
        s_HeapFinalizedOnMain.store(false, std::memory_order_relaxed); // only the value matters
        return;
    }
    s_HeapFinalizedValues.push_back(static_cast<HeapTestNode*>(object)->value);
}

size_t CountFinalized(int64_t from, int64_t to)
{
    size_t n = 0;
    for (int64_t value : s_HeapFinalizedValues)
        n += value >= from && value < to;
    return n;
}

void HeapTestRelease(void* resource)
{
    s_HeapReleased.fetch_add(*static_cast<int*>(resource), std::memory_order_relaxed); // only the sum matters
    if (!pthread_equal(pthread_self(), s_HeapMainThread))
        s_HeapFinalizedOnMain.store(false, std::memory_order_relaxed); // only the value matters
}

const corvid::Class* FinalizableClass()
{
    static const corvid::Class klass = []
    {
        corvid::Class k = MakeNodeClass("FinalizableNode", nullptr);
        k.finalizer = HeapTestFinalize;
        return k;
    }();
    return &klass;
}

// Inherits its finalizer.
const corvid::Class* DerivedFinalizableClass()
{
    static const corvid::Class klass = MakeNodeClass("DerivedFinalizableNode", FinalizableClass());
    return &klass;
}

[[gnu::noinline]] void MakeTrackedFinalizable(int64_t value, uint32_t* shortWeak, uint32_t* longWeak)
{
    HeapTestNode* tracked = NewNode(FinalizableClass(), value);
    *shortWeak = corvid_gchandle_new_weakref(tracked, 0);
    *longWeak = corvid_gchandle_new_weakref(tracked, 1);
}

TEST_F(HeapThreadTest, FinalizersRunOnMainThreadInRunFinalizersNotOnTheCollector)
{
    s_HeapMainThread = pthread_self();
    // Relaxed throughout: the threads that could touch these were joined before each read.
    s_HeapFinalizedOnMain.store(true, std::memory_order_relaxed);
    s_HeapReleased.store(0, std::memory_order_relaxed);
    s_HeapFinalizedValues.clear();

    constexpr int kCount = 20;
    static int64_t s_Run = 0;
    const int64_t base = ++s_Run * 1000; // values of earlier runs' stragglers differ
    uint32_t shortWeak = 0, longWeak = 0;
    RunOnAttachedThread(
        [&]
        {
            // Made first and in a frame of its own, so no register still holds it
            // when the thread ends.
            MakeTrackedFinalizable(base + kCount, &shortWeak, &longWeak);
            for (int i = 0; i < kCount; ++i)
                NewNode(i % 2 ? FinalizableClass() : DerivedFinalizableClass(), base + i);
        });
    // The collector scans stacks conservatively: a stale word can keep an
    // object for a collection longer, so collect (on workers) until the short
    // link reads cleared, a bounded number of times.
    bool shortCleared = false;
    for (int attempt = 0; attempt < 5 && !shortCleared; ++attempt)
    {
        RunOnAttachedThread([&] { CollectFromCleanStack(); });
        // Read on a worker, so no target pointer stays on this stack.
        RunOnAttachedThread([&] { shortCleared = corvid_gchandle_get_target(shortWeak) == nullptr; });
    }
    EXPECT_TRUE(shortCleared);
    static int s_Amount = 5;
    RunOnAttachedThread(
        [&]
        {
            LogCapture log;
            EXPECT_EQ(corvid::heap::RunFinalizers(), 0u); // a worker may collect but not finalize
            EXPECT_EQ(log.CountContaining("only on the main thread"), 1u);
            corvid::heap::QueueMainThreadRelease(HeapTestRelease, &s_Amount);
        });
    EXPECT_EQ(CountFinalized(base, base + kCount + 1), 0u);
    EXPECT_EQ(s_HeapReleased.load(std::memory_order_relaxed), 0);
    // Finalizable but not yet finalized: the long link still holds it.
    RunOnAttachedThread([&] { EXPECT_NE(corvid_gchandle_get_target(longWeak), nullptr); });

    corvid::heap::RunFinalizers();
    // The collector scans stacks conservatively: now and then a stale stack
    // word keeps one object alive for a collection longer.
    EXPECT_GE(CountFinalized(base, base + kCount + 1), size_t(kCount));
    EXPECT_EQ(s_HeapReleased.load(std::memory_order_relaxed), 5);
    EXPECT_TRUE(s_HeapFinalizedOnMain.load(std::memory_order_relaxed));

    // Finalized and unregistered: the next collection frees it and clears the long link.
    bool longCleared = false;
    for (int attempt = 0; attempt < 5 && !longCleared; ++attempt)
    {
        RunOnAttachedThread([&] { CollectFromCleanStack(); });
        RunOnAttachedThread([&] { longCleared = corvid_gchandle_get_target(longWeak) == nullptr; });
    }
    EXPECT_TRUE(longCleared);
    corvid_gchandle_free(shortWeak);
    corvid_gchandle_free(longWeak);
}

TEST_F(HeapThreadTest, SetFinalizerNullCancelsIt)
{
    s_HeapMainThread = pthread_self();
    s_HeapFinalizedValues.clear();
    RunOnAttachedThread(
        []
        {
            HeapTestNode* node = NewNode(FinalizableClass(), -2000);
            EXPECT_TRUE(corvid::heap::SetFinalizer(node, nullptr));
            static HeapTestNode s_NotOnHeap;
            LogCapture log;
            EXPECT_FALSE(corvid::heap::SetFinalizer(&s_NotOnHeap, HeapTestFinalize));
            EXPECT_EQ(log.Count(), 1u);
        });
    CollectFromCleanStack();
    corvid::heap::RunFinalizers();
    EXPECT_EQ(CountFinalized(-2000, -1999), 0u);
}
} // namespace
} // namespace corvid_heap_test
