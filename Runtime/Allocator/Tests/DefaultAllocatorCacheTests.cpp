// The per-thread caches of the default allocator over the system heap: blocks
// freed on other threads, statistics summed over live caches, a thread's cache
// returned when it ends, and released blocks refused on the paths the memory
// manager takes without a call into the allocator.
#include "Runtime/Allocator/AllocationRegistry.h"
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/OrreryDefaultAllocator.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <latch>
#include <mutex>
#include <thread>
#include <vector>

namespace default_allocator_cache_tests
{
typedef OrreryDefaultAllocator<LowLevelAllocator> Heap;

// Lets the test thread look at the heap while a worker is parked, its cache live.
class Gate
{
public:
    void Open()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Open = true;
        m_Changed.notify_all();
    }
    void Wait()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Changed.wait(lock, [this] { return m_Open; });
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    bool m_Open = false;
};

struct Request
{
    size_t size;
    size_t align;
};

// Cached sizes at both alignments, the largest cached class, and blocks past it.
const Request kRequests[] = {{1, 16},    {24, 16},   {100, 64}, {1000, 16}, {2025, 16},
                             {2026, 16}, {5000, 16}, {48, 32},  {300, 16},  {40000, 128}};
const size_t kRequestCount = sizeof(kRequests) / sizeof(kRequests[0]);

size_t TotalRequested(int rounds)
{
    size_t total = 0;
    for (const Request& r : kRequests)
        total += r.size;
    return total * static_cast<size_t>(rounds);
}

// Each of a ring of threads allocates blocks that the next one frees (into
// its own cache, which then serves its next round), all still alive with their
// caches and their own statistics in use: the totals read meanwhile are exact,
// and so are they once every thread has ended. No thread allocates again
// before every thread has freed its neighbour's blocks twice: a block back in
// the system could otherwise be handed to another thread meanwhile, and a
// second free of that live block is rightly taken.
TEST(DefaultAllocatorThreadCaches, BlocksFreedOnAnotherThreadKeepTheTotalsExact)
{
    for (int threadCount : {2, 8})
    {
        SCOPED_TRACE(threadCount);
        Heap heap("TEST_CACHE_CROSS");
        const int kRounds = 40;
        std::vector<std::vector<void*>> madeBy(threadCount);
        std::vector<Gate> made(threadCount), freed(threadCount);
        Gate go, finish;
        std::latch refused(threadCount);
        std::vector<int> wrong(threadCount, 0);
        std::vector<std::thread> threads;
        for (int t = 0; t < threadCount; ++t)
        {
            threads.emplace_back(
                [&, t]
                {
                    for (int round = 0; round < kRounds; ++round)
                        for (const Request& r : kRequests)
                        {
                            void* p = heap.Allocate(r.size, r.align);
                            if (!p || reinterpret_cast<uintptr_t>(p) % r.align != 0)
                                ++wrong[t];
                            else
                                memset(p, 0x40 + t, r.size);
                            madeBy[t].push_back(p);
                        }
                    made[t].Open();
                    go.Wait();
                    const std::vector<void*>& next = madeBy[(t + 1) % threadCount];
                    for (void* p : next)
                        if (!heap.TryDeallocate(p))
                            ++wrong[t];
                    // Released now, waiting in this thread's cache or back in
                    // the system: freed again, they are refused either way.
                    for (void* p : next)
                        if (heap.TryDeallocate(p))
                            ++wrong[t];
                    refused.arrive_and_wait();
                    // A round served from the blocks the neighbour made.
                    std::vector<void*> again;
                    for (const Request& r : kRequests)
                    {
                        again.push_back(heap.Allocate(r.size, r.align));
                        memset(again.back(), 0x20 + t, r.size);
                    }
                    for (void* p : again)
                        if (!heap.TryDeallocate(p))
                            ++wrong[t];
                    freed[t].Open();
                    finish.Wait();
                });
        }
        for (Gate& gate : made)
            gate.Wait();
        const size_t count = static_cast<size_t>(threadCount) * kRounds * kRequestCount;
        EXPECT_EQ(heap.GetNumberOfAllocations(), count);
        EXPECT_EQ(heap.GetAllocatedMemorySize(), threadCount * TotalRequested(kRounds));
        EXPECT_EQ(heap.GetReservedMemorySize(),
                  threadCount * TotalRequested(kRounds) + count * Heap::kBookKeepingPerAllocation);
        go.Open();
        for (Gate& gate : freed)
            gate.Wait();
        // Each thread's own counts went the other way by the same amounts.
        EXPECT_EQ(heap.GetNumberOfAllocations(), 0u);
        EXPECT_EQ(heap.GetAllocatedMemorySize(), 0u);
        EXPECT_EQ(heap.GetReservedMemorySize(), 0u);
        EXPECT_GE(heap.GetPeakAllocatedMemorySize(), TotalRequested(kRounds));
        finish.Open();
        for (std::thread& thread : threads)
            thread.join();
        for (int t = 0; t < threadCount; ++t)
            EXPECT_EQ(wrong[t], 0) << "thread " << t;
        EXPECT_EQ(heap.GetNumberOfAllocations(), 0u);
        EXPECT_EQ(heap.GetAllocatedMemorySize(), 0u);
        EXPECT_EQ(heap.GetReservedMemorySize(), 0u);
    }
}

// Small blocks a thread frees wait in its cache, still recorded but neither
// owned nor releasable; when the thread ends they go back to the system and
// leave the registry.
TEST(DefaultAllocatorThreadCaches, ThreadExitReturnsItsCachedBlocks)
{
    Heap heap("TEST_CACHE_EXIT");
    std::vector<void*> blocks;
    Gate released, finish;
    std::thread worker(
        [&]
        {
            for (size_t size : {8u, 40u, 200u, 1000u, 2000u})
                blocks.push_back(heap.Allocate(size, 16));
            for (void* p : blocks)
                heap.Deallocate(p);
            released.Open();
            finish.Wait();
        });
    released.Wait();
    for (void* p : blocks)
    {
        EXPECT_EQ(heap.AllocationPage(p, AllocationRegistry::kQuery), 1) << "cached blocks stay recorded";
        EXPECT_FALSE(heap.Contains(p));
        EXPECT_FALSE(heap.TryDeallocate(p)) << "a cached block is released already";
    }
    EXPECT_EQ(heap.GetNumberOfAllocations(), 0u);
    EXPECT_EQ(heap.GetReservedMemorySize(), 0u);
    finish.Open();
    worker.join();
    for (void* p : blocks)
        EXPECT_EQ(heap.AllocationPage(p, AllocationRegistry::kQuery), 0) << "returned to the system at thread exit";
}

// Through the memory manager, whose common paths reach the calling thread's
// cache directly: a block released twice is refused the second time and so
// handed out only once, and foreign or interior pointers are never taken in.
// (Only ownership is checked here: the errors these releases log may allocate.)
TEST(DefaultAllocatorThreadCaches, ManagerPathsRefuseReleasedAndForeignBlocks)
{
    MemoryManager& manager = GetMemoryManager();
    if (!manager.IsActive() || manager.IsDebugMode() || manager.IsSystemAllocatorMode())
        GTEST_SKIP() << "needs the default start-up allocators";
    BaseAllocator* heap = manager.GetAllocator(kMemString);

    void* p = ORRERY_MALLOC(kMemString, 40);
    ORRERY_FREE(kMemString, p); // into this thread's cache
    EXPECT_EQ(manager.GetAllocatorContainingPtr(p), nullptr);
    free_alloc_internal(p, kMemString);
    free_alloc_internal(p, kMemDefault);
    void* a = ORRERY_MALLOC(kMemString, 40);
    void* b = ORRERY_MALLOC(kMemString, 40);
    EXPECT_NE(a, b);

    void* system = malloc(40);
    void* volatile hidden = system;
    free_alloc_internal(hidden, kMemString);
    free_alloc_internal(static_cast<char*>(a) + 16, kMemString); // inside a live block
    EXPECT_EQ(manager.GetAllocatorContainingPtr(a), heap);
    EXPECT_EQ(manager.GetAllocatorContainingPtr(b), heap);
    memset(a, 1, 40); // still ours: AddressSanitizer reports a block handed back
    memset(system, 1, 40);
    free(system);
    ORRERY_FREE(kMemString, a);
    ORRERY_FREE(kMemString, b);
    EXPECT_EQ(manager.GetAllocatorContainingPtr(a), nullptr);
}
} // namespace default_allocator_cache_tests
