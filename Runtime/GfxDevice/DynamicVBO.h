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
//   vbo.SwapBuffers(DynamicVBO::NextFrame());    // once a frame, by the device
//
// Used by the thread that owns the device; chunk ids come from an atomic counter.
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <atomic>

class GfxDevice;
class VertexDeclaration;

struct DynamicVBOChunkHandle
{
    void* vbPtr = nullptr;
    void* ibPtr = nullptr;
    uint32_t chunkId = 0xFFFFFFFFu; // -1: empty
    uint32_t frameIndex = 0;        // bit 31: a render-thread handle
};

class DynamicVBO
{
public:
    // One draw range inside a chunk. Offsets are bytes from the chunk's start; a
    // range's indices count from its own first vertex, which is read with its own
    // stride (the chunk may hold ranges of several strides).
    struct DrawParams
    {
        uint32_t stride;
        uint32_t firstVertexByte;
        uint32_t vertexCount;
        uint32_t indexStride; // 2 or 4
        uint32_t firstIndexByte;
        uint32_t indexCount; // 0: drawn without indices
        GfxPrimitiveType topology;
    };

    explicit DynamicVBO(GfxDevice* owner = nullptr);
    virtual ~DynamicVBO() = default;

    virtual bool GetChunk(uint32_t vertexStride, uint32_t vertexCount, uint32_t indexStride, uint32_t indexCount,
                          GfxPrimitiveType primitive, DynamicVBOChunkHandle* handle);
    virtual void ReleaseChunk(DynamicVBOChunkHandle& handle, uint32_t actualVertices, uint32_t actualIndices);
    virtual void DrawChunk(const DynamicVBOChunkHandle& handle, ShaderChannelMask shaderChannels,
                           ShaderChannelMask availableChannels, VertexDeclaration* vertexDecl, const DrawParams* params,
                           int paramsCount);
    virtual void SwapBuffers(uint32_t frame);
    // 16-bit indices.
    bool GetChunk(uint32_t vertexStride, uint32_t vertexCount, uint32_t indexCount, GfxPrimitiveType primitive,
                  DynamicVBOChunkHandle* handle)
    {
        return GetChunk(vertexStride, vertexCount, 2, indexCount, primitive, handle);
    }

    DynamicVBOChunkHandle AllocateHandle();
    bool IsHandleValid(const DynamicVBOChunkHandle& handle) const;
    static uint32_t NextFrame();

protected:
    virtual bool AllocateVB(uint32_t chunkId, size_t bytes, void** outPtr) = 0;
    virtual bool AllocateIB(uint32_t chunkId, size_t bytes, void** outPtr) = 0;
    virtual void DrawChunkInternal(const DynamicVBOChunkHandle& handle, ShaderChannelMask channels,
                                   VertexDeclaration* vertexDecl, const DrawParams* params, int paramsCount) = 0;
    virtual void ReleaseChunkInternal(const DynamicVBOChunkHandle& handle, uint32_t actualVertices,
                                      uint32_t actualIndices) = 0;
    virtual void BeginChunk(uint32_t chunkId, uint32_t vertexStride, uint32_t indexStride, GfxPrimitiveType primitive)
    {
        (void)chunkId, (void)vertexStride, (void)indexStride, (void)primitive;
    }

    // Whose pending dynamic-VBO geometry job is closed before chunks are touched.
    GfxDevice& GetOwnerDevice() const;

    GfxDevice* m_Owner;
    bool m_IsRenderThread;
    uint32_t m_FrameIndex = 0;

    static std::atomic<uint32_t> s_ChunkIdCounter;
    static std::atomic<uint32_t> s_RenderThreadChunkIdCounter;
    static std::atomic<uint32_t> s_FrameCounter;
};

// A dynamic VBO over the device's own buffers: each chunk is a mapped range
// (BeginBufferWrite) of one vertex and one index buffer, committed with the
// bytes written when the chunk is released. The buffers grow by doubling;
// buffers outgrown during a frame are deleted when the frame is swapped.
class GenericDynamicVBO : public DynamicVBO
{
public:
    GenericDynamicVBO(GfxDevice& device, GfxBufferMode mode, uint32_t vertexChunkSize, uint32_t indexChunkSize);
    ~GenericDynamicVBO() override;
    void SwapBuffers(uint32_t frame) override;

protected:
    bool AllocateVB(uint32_t chunkId, size_t bytes, void** outPtr) override;
    bool AllocateIB(uint32_t chunkId, size_t bytes, void** outPtr) override;
    void DrawChunkInternal(const DynamicVBOChunkHandle& handle, ShaderChannelMask channels,
                           VertexDeclaration* vertexDecl, const DrawParams* params, int paramsCount) override;
    void ReleaseChunkInternal(const DynamicVBOChunkHandle& handle, uint32_t actualVertices,
                              uint32_t actualIndices) override;
    void BeginChunk(uint32_t chunkId, uint32_t vertexStride, uint32_t indexStride, GfxPrimitiveType primitive) override;

private:
    struct Arena;
    struct Chunk;
    Chunk* FindChunk(uint32_t chunkId);
    bool Allocate(Arena& arena, GfxBufferTarget target, size_t bytes, size_t align, GfxBuffer** outBuffer,
                  size_t* outOffset, void** outPtr);

    GfxDevice& m_Device;
    GfxBufferMode m_Mode;
    Arena* m_Vertices;
    Arena* m_Indices;
    struct ChunkList;
    ChunkList* m_Chunks;
};
