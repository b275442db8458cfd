#pragma once
// Per-frame vertex and index memory for geometry written on the CPU every frame
// (immediate mode, particles, UI). A chunk is written in place, released with
// the counts actually written, then drawn:
//
//   DynamicVBOChunkHandle chunk;
//   if (vbo.GetChunk(sizeof(Vertex), 4, 0, 0, kPrimitiveQuads, &chunk))
//   {
//       std::memcpy(chunk.vbPtr, quad, sizeof(quad));
//       vbo.ReleaseChunk(chunk, 4, 0);
//       vbo.DrawChunk(chunk, channels, available, decl, nullptr, 0);
//   }
//   device.SwapDynamicVBOBuffers(DynamicVBO::NextFrame());    // once a frame
//
// A chunk lives until the end of the frame it was made in. Quads on a device
// without them are drawn as triangles: their indices are made at release.
//
// Threading: chunk ids come from atomic counters, so jobs may take handles at
// once; the rest of an instance stays on the thread that owns the device. An
// instance made off the main thread (the render thread's) numbers its chunks
// apart from the main thread's (bit 31 of the frame word).
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <atomic>

class GfxDevice;
class VertexDeclaration;

struct DynamicVBOChunkHandle
{
    void* vbPtr = nullptr;
    void* ibPtr = nullptr;
    uint32_t chunkId = 0xFFFFFFFFu; // none
    uint32_t frameIndex = 0;        // bits 0-30 the frame made in; bit 31: render-thread numbering
};

// What every implementation keeps per chunk; counts are the maxima until
// release, then the written ones.
struct DynamicVBOChunk
{
    bool indexed = false;
    uint32_t vertexStride = 0;
    uint32_t indexStride = 0;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    GfxPrimitiveType topology = GfxPrimitiveType(-1);
};

class DynamicVBO
{
public:
    // One draw out of a chunk. The first vertex counts whole vertices of the
    // given stride from the chunk's first vertex; an indexed draw's indices are
    // relative to it, and its first index byte counts from the chunk's indices.
    struct DrawParams
    {
        uint32_t vertexStride;
        uint32_t firstVertex;
        uint32_t vertexCount;
        uint32_t indexStride; // 2 or 4
        uint32_t firstIndexByte;
        uint32_t indexCount;
    };

    explicit DynamicVBO(GfxDevice* owner = nullptr);
    virtual ~DynamicVBO();

    virtual bool GetChunk(uint32_t vertexStride, uint32_t maxVertices, uint32_t indexStride, uint32_t maxIndices,
                          GfxPrimitiveType topology, DynamicVBOChunkHandle* handle);
    virtual void ReleaseChunk(DynamicVBOChunkHandle& handle, uint32_t vertices, uint32_t indices);
    virtual void DrawChunk(const DynamicVBOChunkHandle& handle, ShaderChannelMask wanted, ShaderChannelMask supplied,
                           VertexDeclaration* vertexDecl, const DrawParams* params, int count);
    virtual void SwapBuffers(uint32_t frame);
    virtual DynamicVBOChunk* HandleToChunk(const DynamicVBOChunkHandle& handle, bool create);

    // 16-bit indices.
    bool GetChunk(uint32_t vertexStride, uint32_t maxVertices, uint32_t maxIndices, GfxPrimitiveType topology,
                  DynamicVBOChunkHandle* handle)
    {
        return GetChunk(vertexStride, maxVertices, 2, maxIndices, topology, handle);
    }

    DynamicVBOChunkHandle AllocateHandle();
    bool IsHandleValid(const DynamicVBOChunkHandle& handle) const;
    bool IsRenderThreadOwned() const { return m_IsRenderThread; }
    // Ends the main thread's frame: returns the frame to swap and starts the next.
    static uint32_t NextFrame();
    void FillQuadIndexBuffer(DynamicVBOChunkHandle& handle);

    static std::atomic<uint32_t> s_FrameIndex;
    static std::atomic<uint32_t> s_CurrentChunkId;
    static std::atomic<uint32_t> s_RenderThreadFrameIndex;
    static std::atomic<uint32_t> s_CurrentRenderThreadChunkId;

protected:
    virtual void* AllocateVB(uint32_t bytes, DynamicVBOChunkHandle& handle) = 0;
    virtual void* AllocateIB(uint32_t bytes, DynamicVBOChunkHandle& handle) = 0;
    // The ranges are the chunk's own (first vertex and index byte from its start);
    // an implementation moves them to where the chunk lies.
    virtual void DrawChunkInternal(const DynamicVBOChunkHandle& handle, ShaderChannelMask wanted,
                                   ShaderChannelMask supplied, VertexDeclaration* vertexDecl, DrawBuffersRange* ranges,
                                   int count, uint32_t vertexStride, uint32_t indexStride) = 0;
    virtual void ReleaseChunkInternal(const DynamicVBOChunkHandle& handle, uint32_t vertices, uint32_t indices) = 0;

    // Whose pending dynamic-VBO geometry job is closed before chunks are touched.
    GfxDevice& GetOwnerDevice() const;
    bool TranslatesQuads(const DynamicVBOChunk& chunk) const;

    dynamic_array<uint16_t> m_QuadIndices; // the open quad chunk's, empty between chunks
    bool m_IsRenderThread;
    GfxDevice* m_Owner;
};

// Six triangle indices per complete quad: a b c a c d from the quad array, or
// the vertex order when there is none. Returns the end of what was written.
uint16_t* TranslateQuadIndexBufferToTriangleList(uint16_t* out, const uint16_t* quads, uint32_t count);

// Moves a chunk's own draw ranges to where its bytes lie in a shared buffer: the
// vertex offset, rounded up to whole vertices, becomes the base vertex of
// indexed ranges (whose first index byte grows by the index offset) or the first
// vertex of the others. Returns the vertex count the ranges need.
uint32_t MoveDrawRangesToChunk(DrawBuffersRange* ranges, int count, bool indexed, uint32_t vertexStride,
                               uint32_t vertexByteOffset, uint32_t indexByteOffset);

// The record a handle names among an implementation's records (two arrays for
// the main thread's alternating frames, one for the render thread's); with
// create, the array grows to hold it.
template <typename Record>
Record* FindChunkRecord(dynamic_array<Record> (&frameRecords)[2], dynamic_array<Record>& renderThreadRecords,
                        const DynamicVBOChunkHandle& handle, bool create)
{
    if (handle.chunkId == 0xFFFFFFFFu)
        return nullptr;
    dynamic_array<Record>& records =
        (handle.frameIndex & 0x80000000u) != 0 ? renderThreadRecords : frameRecords[handle.frameIndex & 1];
    if (records.size() <= handle.chunkId)
    {
        if (!create)
            return nullptr;
        records.resize_initialized(size_t(handle.chunkId) + 1);
        if (records.size() <= handle.chunkId)
            return nullptr;
    }
    return &records[handle.chunkId];
}

struct GenericDynamicVBOChunk : DynamicVBOChunk
{
    GfxBuffer* vertexBuffer = nullptr;
    GfxBuffer* indexBuffer = nullptr;
    uint32_t vertexByteOffset = 0;
    uint32_t indexByteOffset = 0;
};

// A dynamic VBO over the device's own buffers. Mode 1 (dynamic) gives each chunk
// its own buffer of exactly its size; mode 2 (circular) packs chunks into shared
// power-of-two buffers reused from the start every frame. Buffers never shrink.
class GenericDynamicVBO : public DynamicVBO
{
public:
    GenericDynamicVBO(GfxDevice& device, GfxBufferMode mode, uint32_t minVertexBufferSize, uint32_t minIndexBufferSize);
    ~GenericDynamicVBO() override;
    void SwapBuffers(uint32_t frame) override;
    GenericDynamicVBOChunk* HandleToChunk(const DynamicVBOChunkHandle& handle, bool create) override;

    size_t GetVertexBufferCount() const { return m_VertexBuffers.buffers.size(); }
    size_t GetIndexBufferCount() const { return m_IndexBuffers.buffers.size(); }

protected:
    void* AllocateVB(uint32_t bytes, DynamicVBOChunkHandle& handle) override;
    void* AllocateIB(uint32_t bytes, DynamicVBOChunkHandle& handle) override;
    void DrawChunkInternal(const DynamicVBOChunkHandle& handle, ShaderChannelMask wanted, ShaderChannelMask supplied,
                           VertexDeclaration* vertexDecl, DrawBuffersRange* ranges, int count, uint32_t vertexStride,
                           uint32_t indexStride) override;
    void ReleaseChunkInternal(const DynamicVBOChunkHandle& handle, uint32_t vertices, uint32_t indices) override;

private:
    struct BufferList
    {
        dynamic_array<GfxBuffer*> buffers;
        uint32_t writeOffset = 0;
        int current = -1;
        uint32_t minimumSize = 0;
        GfxBufferTarget target = 0;
        GfxBuffer* open = nullptr; // mapped for the open chunk
    };

    void* Allocate(BufferList& list, uint32_t bytes, uint32_t stride, GfxBuffer*& recordBuffer);
    bool EnsureBuffer(BufferList& list, int index, uint32_t bytes);

    GfxDevice& m_Device;
    GfxBufferMode m_Mode;
    BufferList m_VertexBuffers;
    BufferList m_IndexBuffers;
    // Per instance rather than global, so that two devices alive at once (tests,
    // the threaded client's real device) never forget each other's chunks.
    dynamic_array<GenericDynamicVBOChunk> m_ChunkArray[2];
    dynamic_array<GenericDynamicVBOChunk> m_RenderThreadChunkArray;
};
