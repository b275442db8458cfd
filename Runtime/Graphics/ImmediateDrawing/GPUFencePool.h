#pragma once
// The pool of GPU fence records. A record is reference counted: whoever holds
// it keeps one reference, and the pool keeps one on every record still
// pending until the device reports the fence passed. The last reference to go
// releases the device fence and returns the record to the free list.
//
//   GPUFencePool::Initialize();                        // with the graphics device
//   GPUFenceInternals* fence = GPUFencePool::Get()->AcquireFence();
//   device.CreateGPUFence(fence, stage);
//   ...
//   GPUFencePool::ClearCompletedFencesInternal();      // once a frame
//   bool done = fence->completionCount > 1;
//   fence->Release();
//   GPUFencePool::Cleanup();                           // with the device
//
// Acquire, Release and the frame step are safe from any thread; Initialize and
// Cleanup run on the main thread while no fence is in use.
#include "Runtime/Jobs/ConcurrentFreeList.h"
#include "Runtime/Threads/AtomicNode.h"

#include <atomic>
#include <cstdint>

class AtomicStack;

struct GPUFenceInternals
{
    AtomicNode node; // first: a pending stack links records through it
    void* deviceFence = nullptr;
    std::atomic<int32_t> refCount{0};
    std::atomic<int32_t> completionCount{0};

    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
};

class GPUFencePool
{
public:
    static void Initialize();
    static void Cleanup();
    static GPUFencePool* Get() { return s_FencePool; }
    // Returns every passed fence's pool reference; unfinished ones wait for the next call.
    static void ClearCompletedFencesInternal();
    // Lets the device's start-up, clean-up and frame end reach the pool.
    static void InstallDeviceSteps();
    static void RemoveDeviceSteps();

    // A fresh record (completion count 1) holding one reference for the caller.
    GPUFenceInternals* AcquireFence();

    // Only Initialize and Cleanup make and destroy the global pool.
    GPUFencePool();
    ~GPUFencePool();
    GPUFencePool(const GPUFencePool&) = delete;
    GPUFencePool& operator=(const GPUFencePool&) = delete;

private:
    friend struct GPUFenceInternals;
    void ClearCompleted();

    static GPUFencePool* s_FencePool;
    ConcurrentFreeList<GPUFenceInternals> m_Free;
    AtomicStack* m_Pending[2];
    std::atomic<AtomicStack*> m_CurrentPending;
};
