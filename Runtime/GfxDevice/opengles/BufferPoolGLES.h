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
    enum Usage : int
    {
        kStaticVertex = 0,
        kDynamicVertex = 1,
        kUniform = 7,
        kCompute = 8,
        kUsageCount = 11
    };
    DataBufferGLES(const ApiGLES& api, size_t size, Usage usage);
    ~DataBufferGLES();
    DataBufferGLES(const DataBufferGLES&) = delete;
    DataBufferGLES& operator=(const DataBufferGLES&) = delete;

    // Writes `size` bytes at `offset`; storage is made on the first write.
    void Upload(BufferPoolGLES& pool, size_t offset, size_t size, const void* data);
    void RecordRender(const BufferPoolGLES& pool);

    uint32_t GetName() const { return m_Name; }
    size_t GetSize() const { return m_Size; }
    Usage GetUsage() const { return m_Usage; }
    uint32_t GetLastRenderFrame() const { return m_LastRenderFrame; }
    // The context that owned the object is gone: nothing to delete.
    void ForgetName() { m_Name = 0; }

private:
    const ApiGLES& m_Api;
    uint32_t m_Name = 0;
    size_t m_Size;
    Usage m_Usage;
    bool m_HasStorage = false;
    uint32_t m_LastUpdateFrame = 0;
    uint32_t m_LastRenderFrame = 0;
};

class BufferPoolGLES
{
public:
    explicit BufferPoolGLES(const ApiGLES& api) : m_Api(api) {}
    ~BufferPoolGLES() { Clear(true); }
    BufferPoolGLES(const BufferPoolGLES&) = delete;
    BufferPoolGLES& operator=(const BufferPoolGLES&) = delete;

    DataBufferGLES* AcquireBuffer(size_t size, DataBufferGLES::Usage usage);
    void ReleaseBuffer(DataBufferGLES* buffer);
    // Writing the buffer now would make the driver wait for the GPU.
    bool IsInFlight(const DataBufferGLES& buffer) const;
    void AdvanceFrame();
    // Every pooled object is gone with its context: forget them without GL calls.
    void InvalidateAll() { Clear(false); }

    uint32_t GetCurrentFrame() const { return m_CurrentFrame; }
    uint32_t GetLastCompletedFrame() const { return m_LastCompletedFrame; }
    size_t GetFreeCount() const;
    size_t GetPendingCount() const { return m_Pending.size(); }

    static constexpr size_t kMinBufferSize = 64;

private:
    void Clear(bool deleteObjects);
    void PruneFreeBuffers();

    const ApiGLES& m_Api;
    uint32_t m_CurrentFrame = 4;
    uint32_t m_LastCompletedFrame = 0;
    std::multimap<size_t, DataBufferGLES*> m_Free[DataBufferGLES::kUsageCount];
    std::vector<DataBufferGLES*> m_Pending;
    struct Fence
    {
        void* sync;
        uint32_t frame;
    };
    std::vector<Fence> m_Fences;
};
