#include "Modules/Audio/Public/VideoBufferManager.h"

#include "Platform/Dispatch/DispatchTimer.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/RuntimeStatic.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>
#include <vector>

namespace video_buffer_detail
{
struct UnusedBufferInfo
{
    void* buffer;
    int32_t age;
};

// Held for a handful of instructions around a deque operation.
class SpinLock
{
public:
    void lock()
    {
        // acquire: the bucket's entries written by the last holder are visible.
        while (m_Flag.test_and_set(std::memory_order_acquire))
            ;
    }
    // release: our changes to the bucket are visible to the next holder.
    void unlock() { m_Flag.clear(std::memory_order_release); }

private:
    std::atomic_flag m_Flag = ATOMIC_FLAG_INIT;
};

struct UnusedBufferList
{
    std::deque<UnusedBufferInfo> entries; // oldest at the front
    SpinLock lock;
};

std::atomic<int32_t> s_UnusedBufferCount{0};
std::mutex s_TimerLock;
dispatch::Timer* s_IntervalTimer = nullptr; // guarded by s_TimerLock

struct UnusedBufferLists
{
    UnusedBufferList buckets[VideoBufferManager::kBucketCount];

    // Buffers still pooled at shut-down are freed with their buckets.
    ~UnusedBufferLists()
    {
        dispatch::Timer* stopped;
        {
            std::lock_guard<std::mutex> lock(s_TimerLock);
            stopped = s_IntervalTimer;
            s_IntervalTimer = nullptr;
        }
        dispatch::TimerCancel(stopped); // outside the lock, as in CheckEvictionLoop
        for (UnusedBufferList& list : buckets)
            for (const UnusedBufferInfo& entry : list.entries)
                ORRERY_FREE(kMemVideo, entry.buffer);
        // relaxed: nothing else runs at shut-down.
        s_UnusedBufferCount.store(0, std::memory_order_relaxed);
    }
};

RuntimeStatic<UnusedBufferLists> s_UnusedBufferList(kMemVideo, "Video", "UnusedBufferList",
                                                    kInitializeOnRuntimeInitialize, 0, 16);

UnusedBufferList& Bucket(int bucket)
{
    s_UnusedBufferList.EnsureInitialized();
    return s_UnusedBufferList->buckets[bucket];
}

uint64_t BucketSize(int bucket)
{
    return uint64_t(1) << (bucket + 17);
}

void* AllocateBuffer(uint64_t size)
{
    return ORRERY_MALLOC_ALIGNED(kMemVideo, size_t(size), 16);
}

void EvictionTimerFired(void*)
{
    VideoBufferManager::EvictBuffers();
}
} // namespace video_buffer_detail
using namespace video_buffer_detail;

int VideoBufferManager::GetAllocationBucket(uint32_t size)
{
    if (size <= (1u << 17))
        return 0;
    int ceilLog2 = 32 - __builtin_clz(size - 1);
    return ceilLog2 - 17;
}

void* VideoBufferManager::Checkout(uint64_t size)
{
    if (size > kLargestPooledSize)
        return AllocateBuffer(size);
    const int bucket = GetAllocationBucket(uint32_t(size));
    UnusedBufferList& list = Bucket(bucket);
    {
        std::lock_guard<SpinLock> lock(list.lock);
        if (!list.entries.empty())
        {
            void* buffer = list.entries.back().buffer;
            list.entries.pop_back();
            // seq_cst: the timer's decision reads the count under its own lock.
            s_UnusedBufferCount.fetch_sub(1, std::memory_order_seq_cst);
            return buffer;
        }
    }
    return AllocateBuffer(BucketSize(bucket));
}

void VideoBufferManager::Checkin(void* buffer, uint64_t size)
{
    if (buffer == nullptr)
        return;
    if (size > kLargestPooledSize)
    {
        ORRERY_FREE(kMemVideo, buffer);
        return;
    }
    UnusedBufferList& list = Bucket(GetAllocationBucket(uint32_t(size)));
    {
        std::lock_guard<SpinLock> lock(list.lock);
        list.entries.push_back({buffer, 0});
    }
    // seq_cst: the first return into an empty pool must see the pool empty.
    if (s_UnusedBufferCount.fetch_add(1, std::memory_order_seq_cst) + 1 == 1)
        CheckEvictionLoop();
}

void VideoBufferManager::CheckEvictionLoop()
{
    dispatch::Timer* stopped = nullptr;
    {
        std::lock_guard<std::mutex> lock(s_TimerLock);
        // seq_cst: read inside the lock, so the last decision follows the final count.
        const int32_t count = s_UnusedBufferCount.load(std::memory_order_seq_cst);
        if (count >= 1 && s_IntervalTimer == nullptr)
        {
            s_IntervalTimer = dispatch::TimerCreate(-2, 0, 1000000000ull, 1000000000ull, &EvictionTimerFired, nullptr);
            dispatch::TimerResume(s_IntervalTimer);
        }
        else if (count < 1 && s_IntervalTimer != nullptr)
        {
            stopped = s_IntervalTimer;
            s_IntervalTimer = nullptr;
        }
    }
    // Outside the lock: cancelling waits for a pass in progress, which may be waiting for the lock.
    dispatch::TimerCancel(stopped);
}

void VideoBufferManager::EvictBuffers()
{
    for (int bucket = 0; bucket < kBucketCount; ++bucket)
    {
        std::vector<void*> toFree;
        UnusedBufferList& list = Bucket(bucket);
        {
            std::lock_guard<SpinLock> lock(list.lock);
            const int n = int(list.entries.size());
            int evicted = 0;
            for (int k = 0; k < n; ++k)
            {
                if (list.entries[size_t(k)].age <= std::max(10 - n + k, 1))
                    break;
                toFree.push_back(list.entries[size_t(k)].buffer);
                ++evicted;
            }
            list.entries.erase(list.entries.begin(), list.entries.begin() + evicted);
            for (UnusedBufferInfo& entry : list.entries)
                ++entry.age;
            if (evicted != 0)
                // seq_cst: as in Checkout.
                s_UnusedBufferCount.fetch_sub(evicted, std::memory_order_seq_cst);
        }
        for (void* buffer : toFree)
            ORRERY_FREE(kMemVideo, buffer);
    }
    // seq_cst: as in CheckEvictionLoop.
    if (s_UnusedBufferCount.load(std::memory_order_seq_cst) == 0)
        CheckEvictionLoop();
}

int VideoBufferManager::GetUnusedBufferCount()
{
    // acquire: a snapshot for callers that then inspect the buckets.
    return s_UnusedBufferCount.load(std::memory_order_acquire);
}

int VideoBufferManager::GetBucketBufferCount(int bucket)
{
    UnusedBufferList& list = Bucket(bucket);
    std::lock_guard<SpinLock> lock(list.lock);
    return int(list.entries.size());
}

int VideoBufferManager::GetBucketBufferAge(int bucket, int index)
{
    UnusedBufferList& list = Bucket(bucket);
    std::lock_guard<SpinLock> lock(list.lock);
    return index >= 0 && size_t(index) < list.entries.size() ? list.entries[size_t(index)].age : -1;
}

bool VideoBufferManager::IsEvictionTimerRunning()
{
    std::lock_guard<std::mutex> lock(s_TimerLock);
    return s_IntervalTimer != nullptr;
}

void VideoBufferManager::FreeAllBuffers()
{
    for (int bucket = 0; bucket < kBucketCount; ++bucket)
    {
        UnusedBufferList& list = Bucket(bucket);
        std::deque<UnusedBufferInfo> entries;
        {
            std::lock_guard<SpinLock> lock(list.lock);
            entries.swap(list.entries);
            // seq_cst: as in Checkout.
            s_UnusedBufferCount.fetch_sub(int32_t(entries.size()), std::memory_order_seq_cst);
        }
        for (const UnusedBufferInfo& entry : entries)
            ORRERY_FREE(kMemVideo, entry.buffer);
    }
    CheckEvictionLoop();
}
