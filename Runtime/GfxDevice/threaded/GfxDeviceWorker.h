#pragma once
// The render-thread side of the threaded graphics device: reads the commands
// GfxDeviceClient wrote into its queue and runs them on the real device.
//
//   GfxDeviceWorker* worker = CreateGfxDeviceWorker(ring);   // the client does this
//   worker->SetDevice(realDevice);
//   worker->Startup();        // thread "OrreryGfxDeviceWorker" takes the device
//   ...                       // the client writes and submits commands
//   // the client's destructor writes kGfxCommandClientDestroyed and waits
//   delete worker;            // joins the thread, destroys the real device
//
// Everything but the statistics snapshot is touched only by the thread running
// the commands (the render thread, or the caller of CallImmediate). The
// semaphores are the replies the client waits on; the CPU fence count and the
// presented frame are read by the client's thread (release and acquire).
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"

#include <atomic>
#include <cstdint>
#include <unordered_map>
#include <vector>

class Thread;
class ThreadedStreamBuffer;

// The time one thread spends blocked on a queue (the writer on a full ring, the
// render thread on an empty one), in nanoseconds; Callback is installed as the
// queue's wait notification with the profiler as its user data. Only the
// blocked thread writes it.
struct GfxQueueWaitProfiler
{
    std::atomic<int64_t> startTime{-2};
    std::atomic<int64_t> accumulatedTime{0};

    static void Callback(void* profiler, bool waiting);
    double TakeSeconds() { return double(accumulatedTime.exchange(0, std::memory_order_relaxed)) * 1e-9; }
};
// The client's writer and the render thread's reader.
GfxQueueWaitProfiler& GetGfxClientWaitProfiler();
GfxQueueWaitProfiler& GetGfxWorkerWaitProfiler();

// GPU programs that threads other than the render thread ask for: created on
// the render thread when it reaches kGfxCommandCreateGpuProgram.
class GfxCreateGpuProgramQueue
{
public:
    struct Command
    {
        ShaderGpuProgramType type;
        GfxProgramBlob source;
        Semaphore done;
        CreateGpuProgramOutput* output;
        GpuProgram** result;
    };

    // The caller owns the command and waits on its semaphore.
    Command* Enqueue(ShaderGpuProgramType type, const GfxProgramBlob& source, CreateGpuProgramOutput* output,
                     GpuProgram** result);
    void DequeueAll(GfxDevice& device);

private:
    Mutex m_Lock;
    std::vector<Command*> m_Pending;
};

class GfxDeviceWorker
{
public:
    explicit GfxDeviceWorker(ThreadedStreamBuffer* mainQueue);
    virtual ~GfxDeviceWorker();
    GfxDeviceWorker(const GfxDeviceWorker&) = delete;
    GfxDeviceWorker& operator=(const GfxDeviceWorker&) = delete;

    void SetDevice(GfxThreadableDevice* device) { m_Device = device; }
    GfxThreadableDevice* GetDevice() const { return m_Device; }
    // Creates the render thread; the calling thread gives up the real device.
    void Startup();
    bool IsRunning() const { return m_Thread != nullptr; }

    // Runs commands from the queue until one ends the loop.
    virtual void RunExt(ThreadedStreamBuffer& queue);
    // Ids no handler knows: reported, nothing more read.
    virtual void RunCommandExt(int id, ThreadedStreamBuffer& queue);
    virtual int GetDeviceWorkerProcessor() const { return -1; }
    virtual int GetDeviceWorkerPriority() const { return 5; }

    // One command; true when it ends the current loop.
    bool RunCommand(ThreadedStreamBuffer& queue);
    bool RunCommandWithId(int id, ThreadedStreamBuffer& queue);
    // Replays a finished recording (ending with kGfxCommandEndOfList) on the calling thread.
    void CallImmediate(const void* data, size_t size);

    // Bulk data: by pointer, streamed in chunks (larger than the queue's largest
    // block) or in place; valid until ReadBufferDataComplete.
    const void* ReadBufferData(ThreadedStreamBuffer& queue, size_t size, bool byPointer);
    void ReadBufferDataComplete(ThreadedStreamBuffer& queue);

    void SetActiveCommandQueue(ThreadedStreamBuffer* queue) { m_ActiveCommandQueue = queue; }
    ThreadedStreamBuffer* GetActiveCommandQueue() const { return m_ActiveCommandQueue; }
    void GetLastFrameStats(GfxDeviceStats& stats);

    Semaphore& GetPresentSemaphore() { return m_PresentSemaphore; }
    Semaphore& GetCPUFenceSemaphore() { return m_CPUFenceSemaphore; }
    Semaphore& GetReplySemaphore() { return m_ReplySemaphore; }
    GfxCreateGpuProgramQueue& GetGpuProgramQueue() { return m_GpuProgramQueue; }
    uint32_t GetCPUFenceCount() const
    {
        // acquire: the commands before the fence have run when the count shows it.
        return m_CPUFenceCount.load(std::memory_order_acquire);
    }
    int GetPresentedFrame() const
    {
        // acquire: pairs with the render thread's release after the present.
        return m_PresentedFrame.load(std::memory_order_acquire);
    }
    int GetLastCommand() const { return m_LastCommand; }
    bool IsThreadOwner() const { return m_IsThreadOwner; }

private:
    static void* RunGfxDeviceWorker(void* userData);
    void Run();
    // The commands with hand-written payloads; false for an id they do not know.
    bool RunCustomCommand(int id, ThreadedStreamBuffer& queue, bool& endsLoop);

    dynamic_array<uint8_t> m_StreamScratch;
    // The block pointers, keys and sizes of the constant-buffer upload being run.
    std::vector<uint64_t> m_MappedBlocks;
    Semaphore m_PresentSemaphore;
    Semaphore m_CPUFenceSemaphore;
    Semaphore m_ReplySemaphore;
    Mutex m_StatsMutex;
    GfxDeviceStats m_FrameStats;
    int m_LastCommand = 0;
    GfxThreadableDevice* m_Device = nullptr;
    Thread* m_Thread = nullptr;
    ThreadedStreamBuffer* m_MainCommandQueue;
    ThreadedStreamBuffer* m_ActiveCommandQueue = nullptr;
    std::atomic<uint32_t> m_CPUFenceCount{0};
    std::atomic<int> m_PresentedFrame{0};
    bool m_IsThreadOwner = true;
    GfxCreateGpuProgramQueue m_GpuProgramQueue;
    // The real chunks behind the client's chunks of the current frame.
    static uint64_t DynamicChunkKey(const DynamicVBOChunkHandle& handle)
    {
        return uint64_t(handle.frameIndex) << 32 | handle.chunkId;
    }
    std::unordered_map<uint64_t, DynamicVBOChunkHandle> m_DynamicChunks;
};

// Runs one command (GfxDeviceWorker::RunCommand) inside whatever scope the back
// end needs around it; true when the command ends the loop.
typedef bool (*GfxDeviceWorkerCommandProxy)(GfxDeviceWorker& worker, ThreadedStreamBuffer& queue);
// The Metal back end installs its autorelease-pool proxy here; the render thread
// uses it for every command while the real device is a Metal one. Null: none.
void SetGfxDeviceWorkerMetalCommandProxy(GfxDeviceWorkerCommandProxy proxy);

GfxDeviceWorker* CreateGfxDeviceWorker(ThreadedStreamBuffer* queue);
// The worker of the calling thread while it runs commands, else null.
GfxDeviceWorker* GetCurrentGfxDeviceWorker();

// The value after a fence count: 0 is never a fence.
inline uint32_t NextGfxCPUFence(uint32_t fence)
{
    return fence == 0xFFFFFFFFu ? 1u : fence + 1u;
}
