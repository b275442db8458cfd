#pragma once
// Per-frame scratch memory: pools of shared buffers that hand out aligned
// ranges for the current frame and are reused only once the GPU has finished
// the frame that last used them (metal::g_SafeFrame).
//
//   MetalScratchBuffer scratch(kMetalScratchDevice, 4 << 20, 16, 4);
//   MetalScratchBufferArea area;
//   uint8_t* bytes = scratch.Reserve(256, &area, 64);  // null when it cannot be served
//   scratch.SwapBuffers();                             // once per frame
//
// Reserve (and the pruning walk) take the buffer's lock; the rest runs on the
// thread that owns the real device. g_SafeFrame is written by command-buffer
// completion handlers on the queue's thread.
#include "Platform/Metal/Metal.h"

#include <atomic>
#include <deque>
#include <mutex>

namespace metal
{
// Incremented at every frame start (device thread).
extern std::atomic<int32_t> g_FrameCounter;
// The counter value of the newest frame whose command buffer completed; written
// by completion handlers with release order, read with acquire.
extern std::atomic<int32_t> g_SafeFrame;
inline int32_t FrameCounter()
{
    return g_FrameCounter.load(std::memory_order_relaxed); // relaxed: only the device thread writes it
}
inline int32_t SafeFrame()
{
    return g_SafeFrame.load(std::memory_order_acquire); // acquire: pairs with the completion handler's release
}
MTLDevice* Device();
} // namespace metal

enum MetalScratchBufferType : int32_t
{
    kMetalScratchDevice = 0,
    kMetalScratchBuffer = 1,
    kMetalScratchCompute = 4
};

struct MetalScratchBufferArea
{
    MTLRef<MTLBuffer> buffer;
    uint8_t* contents = nullptr; // start of the buffer, not of the range
    uint32_t offset = 0;
    uint32_t size = 0;
    int32_t frame = 0;
};

class MetalScratchBufferManager;

class MetalScratchBuffer
{
public:
    struct PoolEntry
    {
        PoolEntry(MetalScratchBufferType type, MTLRef<MTLBuffer> buffer);
        void SetBuffer(MTLRef<MTLBuffer> buffer);
        MetalScratchBufferType type;
        MTLRef<MTLBuffer> buffer;
        int32_t frame = 0;
        uint32_t usedEnd = 0;
        uint32_t capacity = 0;
        uint8_t* contents = nullptr;
    };

    MetalScratchBuffer(MetalScratchBufferType type, uint32_t minimumSize, uint32_t maximumBuffers, uint32_t minimumKept,
                       MetalScratchBufferManager* manager = nullptr);
    virtual ~MetalScratchBuffer();
    MetalScratchBuffer(const MetalScratchBuffer&) = delete;
    MetalScratchBuffer& operator=(const MetalScratchBuffer&) = delete;

    uint8_t* Reserve(uint32_t size, MetalScratchBufferArea* area, uint32_t alignment);
    void SwapBuffers();
    void SyncBuffers() {}
    void Clear();

    size_t GetPoolSize() const { return m_Pool.size(); }
    const PoolEntry* GetCurrent() const { return m_Current; }
    uint32_t GetTargetCount() const { return m_TargetCount; }
    uint32_t GetFreeBuffersNum() const;
    // How many buffers were made (the label counter + 1).
    int32_t GetAllocatedCount() const { return m_LabelCounter + 1; }

private:
    void Resize(uint32_t size);
    PoolEntry* GetPool();
    MTLRef<MTLBuffer> AllocateBuffer(uint32_t size);
    void ProcessUnusedBufferStats();

    MetalScratchBufferType m_Type;
    int32_t m_LabelCounter = -1;
    int32_t m_LastFrame = -1;
    uint32_t m_MinimumSize;
    uint32_t m_MaximumBuffers;
    uint32_t m_MinimumKept;
    uint32_t m_TargetCount = 0;
    uint32_t m_StatFrames = 0;
    uint32_t m_StatTotal = 0;
    uint32_t m_SwitchesThisFrame = 0;
    uint32_t m_AveragePerFrame = 0;
    double m_WindowStart;
    int32_t m_MinimumFree;
    int32_t m_PruneTick = 0;
    PoolEntry* m_Current = nullptr;
    std::deque<PoolEntry*> m_Pool;
    std::mutex m_Lock;
    MetalScratchBufferManager* m_Manager;
};

// Entries that may still be in flight when their scratch buffer was cleared.
class MetalScratchBufferManager
{
public:
    ~MetalScratchBufferManager();
    void Park(MetalScratchBuffer::PoolEntry* entry) { m_Parked.push_back(entry); }
    void PruneFreeBuffers(bool force);
    size_t GetParkedCount() const { return m_Parked.size(); }

private:
    std::deque<MetalScratchBuffer::PoolEntry*> m_Parked;
};

// Seconds since start-up, for the pool statistic (tests may replace it).
void SetMetalScratchClock(double (*clock)());
