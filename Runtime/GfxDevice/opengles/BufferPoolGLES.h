#pragma once
// The OpenGL ES device's pool of GL buffer objects. A buffer the GPU may still
// read (used by a frame that has not completed) is never written: the writer
// hands it back and leases another, and the pool takes it back once the GPU
// has finished that frame (known from a fence per frame). Free buffers are
// reused by usage and size (up to 1.5 times the request) and deleted after
// some frames without use.
//
//   BufferPoolGLES pool(api);
//   DataBufferGLES* buffer = pool.AcquireBuffer(256, DataBufferGLES::kUniform);
//   buffer->Upload(api, pool, 0, 256, data);  buffer->RecordRender(pool);   // drawn with
//   if (pool.IsInFlight(*buffer)) { pool.ReleaseBuffer(buffer); buffer = pool.AcquireBuffer(256, ...); }
//   pool.AdvanceFrame();                        // once per frame, at its end
//
// Used by the thread that owns the GL context.
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

class ApiGLES;
class BufferPoolGLES;

class DataBufferGLES
{
public:
    // What a pooled buffer is for: its GL usage hint and whether it is reused at
    // its exact size (compute) or up to 1.5 times the request.
    enum Usage : int
    {
        kStaticVertex = 0,
        kDynamicVertex = 1,
        kStreamVertex = 2,
        kGPUWrittenVertex = 3,
        kStaticIndex = 4,
        kDynamicIndex = 5,
        kStreamIndex = 6,
        kUnusedRole = 7,
        kUniform = 8,
        kCompute = 9,
        kAtomicCounter = 10,
        kUsageCount = 11
    };
    // With `clear`, storage is made at once and zero-filled; otherwise on the first write.
    DataBufferGLES(const ApiGLES& api, size_t size, Usage usage, bool clear = false);
    ~DataBufferGLES();
    DataBufferGLES(const DataBufferGLES&) = delete;
    DataBufferGLES& operator=(const DataBufferGLES&) = delete;

    // Writes `size` bytes at `offset`; storage is made on the first write.
    void Upload(BufferPoolGLES& pool, size_t offset, size_t size, const void* data);
    // Storage of at least `size` bytes (contents undefined when it had to be made).
    void EnsureStorage(size_t size);
    // Maps a range (GL access bits); null when the range is outside the buffer or GL refuses.
    void* Map(size_t offset, size_t size, uint32_t access);
    void FlushMappedRange(size_t offset, size_t size);
    void Unmap(BufferPoolGLES& pool);
    // Copies bytes of `source` here on the GPU (through a mapped read where GL has no copies).
    void CopySubData(BufferPoolGLES& pool, const DataBufferGLES& source, size_t sourceOffset, size_t destOffset,
                     size_t size);
    // Whether CopySubData can copy on this device; where it cannot, a writer keeps the bytes itself.
    static bool CanCopy(const ApiGLES& api);
    void RecordRender(const BufferPoolGLES& pool);
    void RecordUpdate(const BufferPoolGLES& pool);

    uint32_t GetName() const { return m_Name; }
    size_t GetSize() const { return m_Size; }
    Usage GetUsage() const { return m_Usage; }
    bool HasStorage() const { return m_HasStorage; }
    uint32_t GetLastRenderFrame() const { return m_LastRenderFrame; }
    uint32_t GetLastUpdateFrame() const { return m_LastUpdateFrame; }
    // The context that owned the object is gone: nothing to delete.
    void ForgetName() { m_Name = 0; }
    // The pool's generation when this buffer was made (see BufferPoolGLES::IsStale).
    uint32_t GetGeneration() const { return m_Generation; }
    void SetGeneration(uint32_t generation) { m_Generation = generation; }

private:
    const ApiGLES& m_Api;
    uint32_t m_Generation = 0;
    uint32_t m_Name = 0;
    size_t m_Size;
    Usage m_Usage;
    bool m_HasStorage = false;
    bool m_MappedReadOnly = false;
    uint32_t m_LastUpdateFrame = 0;
    uint32_t m_LastRenderFrame = 0;
};

class BufferPoolGLES
{
public:
    // Frames the GPU may still be working on when a frame ends; AdvanceFrame
    // waits for the oldest beyond them (up to a second).
    static const size_t kMaxFramesInFlight = 2;
    static const uint64_t kFrameWaitNanoseconds = 1000000000;

    explicit BufferPoolGLES(const ApiGLES& api) : m_Api(api) { m_Fences.reserve(kMaxFramesInFlight + 1); }
    ~BufferPoolGLES() { Clear(true); }
    BufferPoolGLES(const BufferPoolGLES&) = delete;
    BufferPoolGLES& operator=(const BufferPoolGLES&) = delete;

    DataBufferGLES* AcquireBuffer(size_t size, DataBufferGLES::Usage usage, bool clear = false);
    void ReleaseBuffer(DataBufferGLES* buffer);
    // Writing the buffer now would make the driver wait for the GPU.
    bool IsInFlight(const DataBufferGLES& buffer) const;
    void AdvanceFrame();
    // Every pooled object is gone with its context: forget them without GL calls.
    // Buffers still leased are stale from then on: never pooled again, and their
    // users lease new storage (IsStale) before writing or binding.
    void InvalidateAll()
    {
        Clear(false);
        ++m_Generation;
    }
    bool IsStale(const DataBufferGLES& buffer) const { return buffer.GetGeneration() != m_Generation; }

    uint32_t GetCurrentFrame() const { return m_CurrentFrame; }
    uint32_t GetLastCompletedFrame() const { return m_LastCompletedFrame; }
    size_t GetFreeCount() const;
    size_t GetPendingCount() const { return m_Pending.size(); }
    // Told the GL name of every buffer the pool deletes (GL unbinds it everywhere).
    void SetDeleteObserver(void (*observer)(void* context, uint32_t name), void* context)
    {
        m_DeleteObserver = observer;
        m_DeleteContext = context;
    }

    static constexpr size_t kMinBufferSize = 64;

private:
    void Clear(bool deleteObjects);
    void PruneFreeBuffers();

    void Delete(DataBufferGLES* buffer);
    void AddFree(DataBufferGLES* buffer);

    const ApiGLES& m_Api;
    void (*m_DeleteObserver)(void*, uint32_t) = nullptr;
    void* m_DeleteContext = nullptr;
    uint32_t m_Generation = 0;
    uint32_t m_CurrentFrame = 4;
    uint32_t m_LastCompletedFrame = 0;
    std::multimap<size_t, DataBufferGLES*> m_Free[DataBufferGLES::kUsageCount];
    // Nodes of reused buffers, taken again as buffers come free: a pool in
    // steady use allocates nothing.
    using FreeNode = std::multimap<size_t, DataBufferGLES*>::node_type;
    std::vector<FreeNode> m_SpareNodes;
    std::vector<DataBufferGLES*> m_Pending;
    struct Fence
    {
        void* sync;
        uint32_t frame;
    };
    std::vector<Fence> m_Fences;
};
