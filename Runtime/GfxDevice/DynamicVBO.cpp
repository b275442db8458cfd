#include "Runtime/GfxDevice/DynamicVBO.h"

#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Threads/Thread.h"

#include <algorithm>
#include <vector>

std::atomic<uint32_t> DynamicVBO::s_ChunkIdCounter{0};
std::atomic<uint32_t> DynamicVBO::s_RenderThreadChunkIdCounter{0};
std::atomic<uint32_t> DynamicVBO::s_FrameCounter{0};

DynamicVBO::DynamicVBO(GfxDevice* owner) : m_Owner(owner), m_IsRenderThread(!CurrentThreadIsMainThread()) {}

GfxDevice& DynamicVBO::GetOwnerDevice() const
{
    return m_Owner != nullptr ? *m_Owner : GetGfxDevice();
}

DynamicVBOChunkHandle DynamicVBO::AllocateHandle()
{
    DynamicVBOChunkHandle handle;
    // Relaxed: ids only need to be distinct.
    if (m_IsRenderThread)
    {
        handle.chunkId = s_RenderThreadChunkIdCounter.fetch_add(1, std::memory_order_relaxed);
        handle.frameIndex = m_FrameIndex | 0x80000000u;
    }
    else
    {
        handle.chunkId = s_ChunkIdCounter.fetch_add(1, std::memory_order_relaxed);
        handle.frameIndex = m_FrameIndex & 0x7FFFFFFFu;
    }
    return handle;
}

bool DynamicVBO::IsHandleValid(const DynamicVBOChunkHandle& handle) const
{
    if (handle.chunkId == 0xFFFFFFFFu)
        return false;
    const uint32_t frame = m_IsRenderThread ? (m_FrameIndex | 0x80000000u) : (m_FrameIndex & 0x7FFFFFFFu);
    return handle.frameIndex == frame;
}

uint32_t DynamicVBO::NextFrame()
{
    // Relaxed: the frame number is handed to SwapBuffers on the same thread.
    return s_FrameCounter.fetch_add(1, std::memory_order_relaxed) + 1;
}

bool DynamicVBO::GetChunk(uint32_t vertexStride, uint32_t vertexCount, uint32_t indexStride, uint32_t indexCount,
                          GfxPrimitiveType primitive, DynamicVBOChunkHandle* handle)
{
    GetOwnerDevice().GetGeometryJobTasks().PutDynamicVBOGeometryJobFence(GetOwnerDevice());
    if (!IsHandleValid(*handle))
        *handle = AllocateHandle();
    BeginChunk(handle->chunkId, vertexStride, indexStride, primitive);
    handle->vbPtr = nullptr;
    handle->ibPtr = nullptr;
    bool ok = true;
    if (vertexCount != 0)
        ok = AllocateVB(handle->chunkId, size_t(vertexStride) * vertexCount, &handle->vbPtr);
    if (ok && indexCount != 0)
        ok = AllocateIB(handle->chunkId, size_t(indexStride) * indexCount, &handle->ibPtr);
    if (!ok)
    {
        handle->vbPtr = nullptr;
        handle->ibPtr = nullptr;
    }
    return ok;
}

void DynamicVBO::ReleaseChunk(DynamicVBOChunkHandle& handle, uint32_t actualVertices, uint32_t actualIndices)
{
    if (!IsHandleValid(handle))
        return;
    ReleaseChunkInternal(handle, actualVertices, actualIndices);
}

void DynamicVBO::DrawChunk(const DynamicVBOChunkHandle& handle, ShaderChannelMask shaderChannels, ShaderChannelMask,
                           VertexDeclaration* vertexDecl, const DrawParams* params, int paramsCount)
{
    GetOwnerDevice().GetGeometryJobTasks().PutDynamicVBOGeometryJobFence(GetOwnerDevice());
    if (!IsHandleValid(handle))
        return;
    DrawChunkInternal(handle, shaderChannels, vertexDecl, params, paramsCount);
}

void DynamicVBO::SwapBuffers(uint32_t frame)
{
    m_FrameIndex = frame;
}

struct GenericDynamicVBO::Arena
{
    GfxBuffer* buffer = nullptr;
    size_t capacity = 0;
    size_t used = 0;
    size_t initialSize = 0;
    std::vector<GfxBuffer*> retired; // outgrown this frame, deleted at the swap
};

struct GenericDynamicVBO::Chunk
{
    uint32_t id;
    GfxBuffer* vertexBuffer;
    size_t vertexOffset;
    GfxBuffer* indexBuffer;
    size_t indexOffset;
    uint32_t vertexStride;
    uint32_t indexStride;
    uint32_t vertexCount;
    uint32_t indexCount;
    GfxPrimitiveType primitive;
};

struct GenericDynamicVBO::ChunkList
{
    std::vector<Chunk> chunks;
};

GenericDynamicVBO::GenericDynamicVBO(GfxDevice& device, GfxBufferMode mode, uint32_t vertexChunkSize,
                                     uint32_t indexChunkSize)
    : DynamicVBO(&device), m_Device(device), m_Mode(mode), m_Vertices(new Arena()), m_Indices(new Arena()),
      m_Chunks(new ChunkList())
{
    m_Vertices->initialSize = vertexChunkSize;
    m_Indices->initialSize = indexChunkSize;
    m_Chunks->chunks.reserve(64);
}

GenericDynamicVBO::~GenericDynamicVBO()
{
    for (Arena* arena : {m_Vertices, m_Indices})
    {
        if (arena->buffer != nullptr)
            m_Device.DeleteBuffer(arena->buffer);
        for (GfxBuffer* old : arena->retired)
            m_Device.DeleteBuffer(old);
        delete arena;
    }
    delete m_Chunks;
}

GenericDynamicVBO::Chunk* GenericDynamicVBO::FindChunk(uint32_t chunkId)
{
    // The chunk asked for is nearly always the newest.
    std::vector<Chunk>& chunks = m_Chunks->chunks;
    for (size_t i = chunks.size(); i-- > 0;)
        if (chunks[i].id == chunkId)
            return &chunks[i];
    return nullptr;
}

void GenericDynamicVBO::BeginChunk(uint32_t chunkId, uint32_t vertexStride, uint32_t indexStride,
                                   GfxPrimitiveType primitive)
{
    Chunk* chunk = FindChunk(chunkId);
    if (chunk == nullptr)
    {
        m_Chunks->chunks.push_back(Chunk());
        chunk = &m_Chunks->chunks.back();
    }
    *chunk = Chunk{chunkId, nullptr, 0, nullptr, 0, vertexStride, indexStride, 0, 0, primitive};
}

bool GenericDynamicVBO::Allocate(Arena& arena, GfxBufferTarget target, size_t bytes, size_t align,
                                 GfxBuffer** outBuffer, size_t* outOffset, void** outPtr)
{
    size_t offset = align > 1 ? (arena.used + align - 1) / align * align : arena.used;
    if (arena.buffer == nullptr || offset + bytes > arena.capacity)
    {
        size_t capacity = std::max<size_t>(arena.initialSize, 4096);
        while (capacity < bytes || (arena.buffer != nullptr && capacity <= arena.capacity))
            capacity *= 2;
        // Chunks already handed out this frame still draw from the old buffer.
        if (arena.buffer != nullptr)
            arena.retired.push_back(arena.buffer);
        GfxBufferDesc desc;
        desc.size = capacity;
        desc.target = target;
        desc.mode = m_Mode;
        desc.stride = target == kGfxBufferTargetIndex ? 2 : 0;
        arena.buffer = m_Device.CreateBuffer(desc, nullptr, 0);
        arena.capacity = arena.buffer != nullptr ? capacity : 0;
        arena.used = 0;
        offset = 0;
        if (arena.buffer == nullptr)
            return false;
    }
    // Each chunk is its own mapped range, committed when the chunk is released.
    void* mapped = m_Device.BeginBufferWrite(arena.buffer, offset, bytes);
    if (mapped == nullptr)
        return false;
    arena.used = offset + bytes;
    *outBuffer = arena.buffer;
    *outOffset = offset;
    *outPtr = mapped;
    return true;
}

bool GenericDynamicVBO::AllocateVB(uint32_t chunkId, size_t bytes, void** outPtr)
{
    Chunk* chunk = FindChunk(chunkId);
    if (chunk == nullptr)
        return false;
    return Allocate(*m_Vertices, kGfxBufferTargetVertex, bytes, chunk->vertexStride, &chunk->vertexBuffer,
                    &chunk->vertexOffset, outPtr);
}

bool GenericDynamicVBO::AllocateIB(uint32_t chunkId, size_t bytes, void** outPtr)
{
    Chunk* chunk = FindChunk(chunkId);
    if (chunk == nullptr)
        return false;
    return Allocate(*m_Indices, kGfxBufferTargetIndex, bytes, chunk->indexStride, &chunk->indexBuffer,
                    &chunk->indexOffset, outPtr);
}

void GenericDynamicVBO::ReleaseChunkInternal(const DynamicVBOChunkHandle& handle, uint32_t actualVertices,
                                             uint32_t actualIndices)
{
    if (Chunk* chunk = FindChunk(handle.chunkId))
    {
        chunk->vertexCount = actualVertices;
        chunk->indexCount = actualIndices;
        if (chunk->vertexBuffer != nullptr && handle.vbPtr != nullptr)
            m_Device.EndBufferWrite(chunk->vertexBuffer, size_t(actualVertices) * chunk->vertexStride);
        if (chunk->indexBuffer != nullptr && handle.ibPtr != nullptr)
            m_Device.EndBufferWrite(chunk->indexBuffer, size_t(actualIndices) * chunk->indexStride);
    }
}

void GenericDynamicVBO::DrawChunkInternal(const DynamicVBOChunkHandle& handle, ShaderChannelMask channels,
                                          VertexDeclaration* vertexDecl, const DrawParams* params, int paramsCount)
{
    const Chunk* chunk = FindChunk(handle.chunkId);
    if (chunk == nullptr || chunk->vertexBuffer == nullptr)
        return;
    const uint32_t baseVertex = chunk->vertexStride != 0 ? uint32_t(chunk->vertexOffset / chunk->vertexStride) : 0;
    VertexStreamSource stream;
    stream.buffer = chunk->vertexBuffer;
    stream.stride = chunk->vertexStride;
    const int indexStride = chunk->indexStride != 0 ? int(chunk->indexStride) : 2;
    GfxBuffer* indexBuffer = chunk->indexCount != 0 ? chunk->indexBuffer : nullptr;
    if (params == nullptr || paramsCount <= 0)
    {
        DrawBuffersRange r;
        r.topology = chunk->primitive;
        r.baseVertex = baseVertex;
        r.firstVertex = baseVertex;
        r.vertexCount = chunk->vertexCount;
        r.firstIndexByte = uint32_t(chunk->indexOffset);
        r.indexCount = chunk->indexCount;
        r.instanceCount = 1;
        m_Device.DrawBuffers(indexBuffer, indexStride, &stream, 1, &r, 1, vertexDecl, channels);
        return;
    }
    // One draw per range: each range has its own stride, and its indices start at its first vertex.
    for (int i = 0; i < paramsCount; ++i)
    {
        const DrawParams& p = params[i];
        const uint32_t stride = p.stride != 0 ? p.stride : chunk->vertexStride;
        if (stride == 0 || p.vertexCount == 0)
            continue;
        VertexStreamSource rangeStream = stream;
        rangeStream.stride = stride;
        const uint32_t first = uint32_t((chunk->vertexOffset + p.firstVertexByte) / stride);
        DrawBuffersRange r;
        r.topology = p.topology;
        r.baseVertex = first;
        r.firstVertex = first;
        r.vertexCount = p.vertexCount;
        r.firstIndexByte = uint32_t(chunk->indexOffset) + p.firstIndexByte;
        r.indexCount = p.indexCount;
        r.instanceCount = 1;
        GfxBuffer* ib = p.indexCount != 0 ? indexBuffer : nullptr;
        const int rangeIndexStride = p.indexStride != 0 ? int(p.indexStride) : indexStride;
        m_Device.DrawBuffers(ib, rangeIndexStride, &rangeStream, 1, &r, 1, vertexDecl, channels);
    }
}

void GenericDynamicVBO::SwapBuffers(uint32_t frame)
{
    DynamicVBO::SwapBuffers(frame);
    for (Arena* arena : {m_Vertices, m_Indices})
    {
        for (GfxBuffer* old : arena->retired)
            m_Device.DeleteBuffer(old);
        arena->retired.clear();
        arena->used = 0;
    }
    m_Chunks->chunks.clear();
}
