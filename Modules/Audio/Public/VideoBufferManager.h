#pragma once
// The pool of large read buffers behind the video loader's byte-range serving:
// eight buckets of 128 KiB to 16 MiB buffers, handed out most recently
// returned first, and freed by a one-second eviction timer on the low-priority
// queue while they stay unused.
//
//   void* buffer = VideoBufferManager::Checkout(200000);   // a 262144-byte buffer
//   size_t delivered = Read(buffer, 200000);
//   VideoBufferManager::Checkin(buffer, delivered);          // back into its bucket
//
// A buffer is returned with a size no larger than the one it was checked out
// with (the bytes delivered), so every pooled buffer is at least its bucket's
// size. Sizes of 0 pool in bucket 0 (a read that delivered nothing); sizes
// above 16 MiB have no bucket and are allocated and freed directly.
//
// Threading: Checkout, Checkin and EvictBuffers from any thread; each bucket
// has its own spin lock, the timer is started and cancelled under one lock.
#include <cstddef>
#include <cstdint>

class VideoBufferManager
{
public:
    static constexpr int kBucketCount = 8;
    static constexpr uint64_t kLargestPooledSize = 16777216;

    static void* Checkout(uint64_t size);
    static void Checkin(void* buffer, uint64_t size);
    static int GetAllocationBucket(uint32_t size);
    static void CheckEvictionLoop();
    static void EvictBuffers();

    // What the pool holds: buffers over all buckets, the buffers and ages of one bucket.
    static int GetUnusedBufferCount();
    static int GetBucketBufferCount(int bucket);
    static int GetBucketBufferAge(int bucket, int index);
    static bool IsEvictionTimerRunning();
    // Frees every pooled buffer and cancels the timer (shut-down, tests).
    static void FreeAllBuffers();
};
