/*
 * Hands out CPU-writable vertex and index memory for one frame and draws from it. GetChunk sets up
 * a record, then maps memory through the virtual AllocateVB and AllocateIB; ReleaseChunk trims the
 * record to what was written and unmaps; DrawChunk turns the record into draw ranges that
 * DrawChunkInternal shifts to the chunk's place in its buffer. The base class keeps the numbering,
 * quad translation and checks, while GenericDynamicVBO supplies the records and the buffers. An
 * instance has one quad index array and one open mapping per buffer list, so a chunk has to be
 * released before the next one is requested.
 */
#include "Runtime/GfxDevice/DynamicVBO.h"

#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Threads/Thread.h"

#include <algorithm>

// These counters are shared by all instances, so the ids seen by one instance may have gaps.
// FindChunkRecord copes by growing its array up to the id it is asked for.
std::atomic<uint32_t> DynamicVBO::s_FrameIndex{0};
std::atomic<uint32_t> DynamicVBO::s_CurrentChunkId{0};
std::atomic<uint32_t> DynamicVBO::s_RenderThreadFrameIndex{0};
std::atomic<uint32_t> DynamicVBO::s_CurrentRenderThreadChunkId{0};

namespace dynamic_vbo_detail
{
const uint32_t kRenderThreadBit = 0x80000000u;
const int kStackRanges = 62;

// Rounds up to a multiple that need not be a power of two: 100 with 32 gives 131 / 32 * 32 = 128.
// A multiple of 0, from a chunk without a stride, leaves the value alone instead of dividing by
// zero.
uint32_t RoundUp(uint32_t value, uint32_t multiple)
{
    return multiple != 0 ? (value + multiple - 1) / multiple * multiple : value;
}

uint32_t NextPowerOfTwo(uint32_t value)
{
    uint32_t result = 1;
    // Stopping at the top bit keeps the shift from reaching 0 and looping forever. 5000 becomes
    // 8192, while a value above 0x80000000 has no 32-bit power of two over it and is returned
    // unchanged.
    while (result < value && result != 0x80000000u)
        result <<= 1;
    return result < value ? value : result;
}
} // namespace dynamic_vbo_detail

using dynamic_vbo_detail::kRenderThreadBit;
using dynamic_vbo_detail::kStackRanges;

// The constructing thread decides for good which pair of counters the instance uses, so it has to
// be created on the thread that will own it.
DynamicVBO::DynamicVBO(GfxDevice* owner)
    : m_QuadIndices(kMemTempAlloc), m_IsRenderThread(!CurrentThreadIsMainThread()), m_Owner(owner)
{
}

DynamicVBO::~DynamicVBO() = default;

GfxDevice& DynamicVBO::GetOwnerDevice() const
{
    return m_Owner != nullptr ? *m_Owner : GetGfxDevice();
}

// The base class keeps no records. Without an override, GetChunk still allocates, ReleaseChunk
// passes the caller's counts on unclamped, and DrawChunk draws nothing.
DynamicVBOChunk* DynamicVBO::HandleToChunk(const DynamicVBOChunkHandle&, bool)
{
    return nullptr;
}

DynamicVBOChunkHandle DynamicVBO::AllocateHandle()
{
    DynamicVBOChunkHandle handle;
    // Relaxed: ids only need to be distinct.
    if (m_IsRenderThread)
    {
        handle.chunkId = s_CurrentRenderThreadChunkId.fetch_add(1, std::memory_order_relaxed);
        handle.frameIndex = s_RenderThreadFrameIndex.load(std::memory_order_relaxed) | kRenderThreadBit;
    }
    else
    {
        handle.chunkId = s_CurrentChunkId.fetch_add(1, std::memory_order_relaxed);
        handle.frameIndex = s_FrameIndex.load(std::memory_order_relaxed) & ~kRenderThreadBit;
    }
    return handle;
}

// Valid means made in the frame this instance is now in, by its own thread's counter. Bit 31 is
// masked off on both sides, so only the frame numbers are compared, not which numbering the handle
// came from.
bool DynamicVBO::IsHandleValid(const DynamicVBOChunkHandle& handle) const
{
    if (handle.chunkId == 0xFFFFFFFFu)
        return false;
    const uint32_t frame = (m_IsRenderThread ? s_RenderThreadFrameIndex : s_FrameIndex).load(std::memory_order_relaxed);
    return (handle.frameIndex & ~kRenderThreadBit) == (frame & ~kRenderThreadBit);
}

uint32_t DynamicVBO::NextFrame()
{
    s_CurrentChunkId.store(0, std::memory_order_relaxed);
    // fetch_add returns the value before the increment: at frame 5 the caller gets 5 to pass to
    // SwapBuffers, and new handles carry 6.
    return s_FrameIndex.fetch_add(1, std::memory_order_relaxed);
}

bool DynamicVBO::TranslatesQuads(const DynamicVBOChunk& chunk) const
{
    return chunk.topology == kPrimitiveQuads && !GetGraphicsCaps().m_HasNativeQuad;
}

bool DynamicVBO::GetChunk(uint32_t vertexStride, uint32_t maxVertices, uint32_t indexStride, uint32_t maxIndices,
                          GfxPrimitiveType topology, DynamicVBOChunkHandle* handle)
{
    GfxDevice& owner = GetOwnerDevice();
    owner.GetGeometryJobTasks().PutDynamicVBOGeometryJobFence(owner);
    // A handle still valid in this frame keeps its id, so its record is refilled rather than a new
    // one taken.
    if (!IsHandleValid(*handle))
        *handle = AllocateHandle();
    handle->vbPtr = nullptr;
    handle->ibPtr = nullptr;
    // The record has to exist and hold the strides before any allocation, because
    // GenericDynamicVBO's AllocateVB and AllocateIB look it up without creating it. That also
    // keeps this pointer good below, since the record array doesn't grow again during the call.
    DynamicVBOChunk* chunk = HandleToChunk(*handle, true);
    if (chunk != nullptr)
    {
        chunk->indexed = maxIndices != 0;
        chunk->vertexStride = vertexStride;
        chunk->indexStride = indexStride;
        chunk->vertexCount = maxVertices;
        chunk->indexCount = maxIndices;
        chunk->topology = topology;
    }
    // A chunk's byte counts and offsets are 32-bit.
    const uint64_t vertexBytes64 = uint64_t(vertexStride) * maxVertices;
    // Multiplied in 64 bits so that the check below sees the true size; 65536 bytes times 65536
    // vertices would wrap to 0 in 32 bits.
    uint64_t indexBytes64 = uint64_t(indexStride) * maxIndices;
    bool ok = vertexBytes64 <= 0xFFFFFFFFu && indexBytes64 <= 0xFFFFFFFFu;
    if (ok && topology == kPrimitiveQuads && !GetGraphicsCaps().m_HasNativeQuad)
    {
        // The quads' own indices wait in client memory; their triangles are made at release.
        // Only indices of their own must be 16-bit: callers pass stride 0 without any.
        ok = maxIndices == 0 || indexStride == 2;
        if (ok)
        {
            m_QuadIndices.resize_buffer(maxIndices);
            ok = maxIndices == 0 || (m_QuadIndices.size() == maxIndices && m_QuadIndices.data() != nullptr);
            handle->ibPtr = maxIndices != 0 ? m_QuadIndices.data() : nullptr;
            // Zero skips AllocateIB below. The index buffer is mapped only in FillQuadIndexBuffer,
            // once the number of quads written is known.
            indexBytes64 = 0;
        }
    }
    if (ok && vertexBytes64 != 0)
    {
        handle->vbPtr = AllocateVB(uint32_t(vertexBytes64), *handle);
        ok = handle->vbPtr != nullptr;
    }
    if (ok && indexBytes64 != 0)
    {
        handle->ibPtr = AllocateIB(uint32_t(indexBytes64), *handle);
        ok = handle->ibPtr != nullptr;
    }
    if (ok)
        return true;
    // Closes what was already mapped, such as the vertex buffer when only the index allocation
    // failed. The handle keeps its id, so the zeroed counts are what makes a later DrawChunk
    // return early.
    ReleaseChunkInternal(*handle, 0, 0);
    if (chunk != nullptr)
        chunk->vertexCount = chunk->indexCount = 0;
    m_QuadIndices.clear();
    handle->vbPtr = nullptr;
    handle->ibPtr = nullptr;
    return false;
}

void DynamicVBO::ReleaseChunk(DynamicVBOChunkHandle& handle, uint32_t vertices, uint32_t indices)
{
    if (!IsHandleValid(handle))
        return;
    DynamicVBOChunk* chunk = HandleToChunk(handle, false);
    if (chunk != nullptr)
    {
        // Never more than the chunk was made for: the mapped ranges end there.
        chunk->vertexCount = std::min(vertices, chunk->vertexCount);
        chunk->indexCount = std::min(indices, chunk->indexCount);
        if (TranslatesQuads(*chunk))
        {
            FillQuadIndexBuffer(handle);
            m_QuadIndices.clear();
        }
        // Read back because translation changes the index count: 8 quad indices have become 12
        // triangle indices, and the release has to commit those 12.
        vertices = chunk->vertexCount;
        indices = chunk->indexCount;
    }
    ReleaseChunkInternal(handle, vertices, indices);
}

// Turns the released quads into a triangle list in newly mapped index memory and rewrites the
// record to match. It has to run before ReleaseChunkInternal, which closes that mapping, and
// before m_QuadIndices is cleared.
void DynamicVBO::FillQuadIndexBuffer(DynamicVBOChunkHandle& handle)
{
    DynamicVBOChunk* chunk = HandleToChunk(handle, false);
    if (chunk == nullptr)
        return;
    const uint32_t n = chunk->indexed ? chunk->indexCount : chunk->vertexCount;
    if (n == 0)
        return;
    // Six 16-bit indices per whole quad: n = 10 gives 2 quads, 24 bytes and 12 indices, and the 2
    // left over are dropped. With n below 4 nothing is allocated and the index count ends at 0, so
    // nothing is drawn.
    const uint32_t bytes = (n / 4) * 12;
    const bool fromQuads = chunk->indexed;
    uint16_t* out = static_cast<uint16_t*>(handle.ibPtr);
    if (bytes != 0)
    {
        // The quad indices stay in their own array while the triangles are written.
        chunk->indexStride = 2;
        out = static_cast<uint16_t*>(AllocateIB(bytes, handle));
    }
    chunk->topology = kPrimitiveTriangles;
    chunk->indexed = true;
    if (out == nullptr)
    {
        // No index memory: drawn as nothing rather than through a missing pointer.
        chunk->indexCount = 0;
        handle.ibPtr = nullptr;
        return;
    }
    TranslateQuadIndexBufferToTriangleList(out, fromQuads ? m_QuadIndices.data() : nullptr, n);
    handle.ibPtr = out;
    chunk->indexCount = (n / 4) * 6;
}

// Without a quad array, a count of 8 writes 0 1 2 0 2 3 and 4 5 6 4 6 7. The output must not
// overlap the input, as six indices are written for every four read and would overrun quads not
// yet read.
uint16_t* TranslateQuadIndexBufferToTriangleList(uint16_t* out, const uint16_t* quads, uint32_t count)
{
    const uint32_t groups = count / 4;
    for (uint32_t q = 0; q < groups; ++q)
    {
        uint16_t a, b, c, d;
        if (quads != nullptr)
            a = quads[4 * q], b = quads[4 * q + 1], c = quads[4 * q + 2], d = quads[4 * q + 3];
        else
            a = uint16_t(4 * q), b = uint16_t(4 * q + 1), c = uint16_t(4 * q + 2), d = uint16_t(4 * q + 3);
        *out++ = a, *out++ = b, *out++ = c;
        *out++ = a, *out++ = c, *out++ = d;
    }
    return out;
}

void DynamicVBO::DrawChunk(const DynamicVBOChunkHandle& handle, ShaderChannelMask wanted, ShaderChannelMask supplied,
                           VertexDeclaration* vertexDecl, const DrawParams* params, int count)
{
    GfxDevice& owner = GetOwnerDevice();
    owner.GetGeometryJobTasks().PutDynamicVBOGeometryJobFence(owner);
    if (!IsHandleValid(handle))
        return;
    const DynamicVBOChunk* chunk = HandleToChunk(handle, false);
    if (chunk == nullptr || chunk->vertexCount == 0 || (chunk->indexed && chunk->indexCount == 0))
        return;
    DrawParams whole;
    // No parameters means one draw of the whole chunk, with the counts left by ReleaseChunk.
    if (params == nullptr || count <= 0)
    {
        whole = DrawParams{chunk->vertexStride, 0, chunk->vertexCount, chunk->indexStride, 0, chunk->indexCount};
        params = &whole;
        count = 1;
    }
    // The ranges are built in local storage because DrawChunkInternal may change them in place;
    // the caller's parameters stay untouched and can be used again. More than 62 draws go to the
    // heap.
    DrawBuffersRange onStack[kStackRanges];
    dynamic_array<DrawBuffersRange> onHeap(kMemTempAlloc);
    DrawBuffersRange* ranges = onStack;
    if (count > kStackRanges)
    {
        onHeap.resize_initialized(size_t(count));
        if (onHeap.size() != size_t(count))
            return;
        ranges = onHeap.data();
    }
    for (int i = 0; i < count; ++i)
    {
        DrawBuffersRange& r = ranges[i];
        r = DrawBuffersRange();
        r.topology = chunk->topology;
        r.vertexCount = params[i].vertexCount;
        if (chunk->indexed)
        {
            r.indexCount = params[i].indexCount;
            r.firstIndexByte = params[i].firstIndexByte;
            // Indices count from the draw's first vertex, so it has to be added to each fetched
            // index as the base vertex. Without indices it is simply where the draw starts.
            r.baseVertex = params[i].firstVertex;
        }
        else
            r.firstVertex = params[i].firstVertex;
    }
    // The strides of the first entry serve for every range, so all entries of one call need the
    // same strides.
    DrawChunkInternal(handle, wanted, supplied, vertexDecl, ranges, count, params[0].vertexStride,
                      params[0].indexStride);
}

void DynamicVBO::SwapBuffers(uint32_t frame)
{
    s_CurrentRenderThreadChunkId.store(0, std::memory_order_relaxed);
    // Given the value NextFrame returned, this brings the render thread to the frame the main
    // thread has already begun: 5 in, 6 stored. Render-thread handles from before the swap then
    // fail IsHandleValid.
    s_RenderThreadFrameIndex.store(frame + 1, std::memory_order_relaxed);
}

GenericDynamicVBO::GenericDynamicVBO(GfxDevice& device, GfxBufferMode mode, uint32_t minVertexBufferSize,
                                     uint32_t minIndexBufferSize)
    : DynamicVBO(&device), m_Device(device),
      m_Mode(mode), m_ChunkArray{dynamic_array<GenericDynamicVBOChunk>(kMemRenderer),
                                 dynamic_array<GenericDynamicVBOChunk>(kMemRenderer)},
      m_RenderThreadChunkArray(kMemRenderer)
{
    for (BufferList* list : {&m_VertexBuffers, &m_IndexBuffers})
    {
        list->buffers = dynamic_array<GfxBuffer*>(kMemDefault);
        list->buffers.reserve(8);
    }
    m_VertexBuffers.minimumSize = minVertexBufferSize;
    m_VertexBuffers.target = kGfxBufferTargetVertex;
    m_IndexBuffers.minimumSize = minIndexBufferSize;
    m_IndexBuffers.target = kGfxBufferTargetIndex;
    for (dynamic_array<GenericDynamicVBOChunk>* records :
         {&m_ChunkArray[0], &m_ChunkArray[1], &m_RenderThreadChunkArray})
        records->reserve(64);
}

GenericDynamicVBO::~GenericDynamicVBO()
{
    for (BufferList* list : {&m_VertexBuffers, &m_IndexBuffers})
        for (GfxBuffer* buffer : list->buffers)
            m_Device.DeleteBuffer(buffer);
}

GenericDynamicVBOChunk* GenericDynamicVBO::HandleToChunk(const DynamicVBOChunkHandle& handle, bool create)
{
    return FindChunkRecord(m_ChunkArray, m_RenderThreadChunkArray, handle, create);
}

// Makes sure slot index holds a buffer of at least the given bytes, replacing one that doesn't fit
// or appending one. The index may be at most the list's size, which Allocate checks first.
bool GenericDynamicVBO::EnsureBuffer(BufferList& list, int index, uint32_t bytes)
{
    const uint32_t wanted = m_Mode == kGfxBufferModeDynamic ? bytes : dynamic_vbo_detail::NextPowerOfTwo(bytes);
    GfxBufferDesc desc;
    desc.size = wanted;
    desc.target = list.target;
    desc.mode = m_Mode;
    if (size_t(index) < list.buffers.size())
    {
        GfxBuffer*& buffer = list.buffers[size_t(index)];
        const uint64_t size = buffer->GetDesc().size;
        if ((m_Mode == kGfxBufferModeDynamic && size != bytes) || size < bytes)
        {
            m_Device.DeleteBuffer(buffer);
            buffer = m_Device.CreateBuffer(desc, nullptr, 0);
            if (buffer == nullptr)
            {
                // Keep the list dense: a later frame tries this slot again.
                list.buffers.erase(list.buffers.begin() + index);
                return false;
            }
        }
        return true;
    }
    GfxBuffer* buffer = m_Device.CreateBuffer(desc, nullptr, 0);
    if (buffer == nullptr)
        return false;
    list.buffers.push_back(buffer);
    return size_t(index) < list.buffers.size();
}

// Picks the place for a chunk and maps it. In stream-out mode it continues in the current buffer
// while there is room; otherwise it moves to the next buffer at offset 0. The offset stays in
// list.writeOffset, where ReleaseChunkInternal picks it up.
void* GenericDynamicVBO::Allocate(BufferList& list, uint32_t bytes, uint32_t stride, GfxBuffer*& recordBuffer)
{
    if (m_Mode == kGfxBufferModeStreamOut)
    {
        if (list.current < 0)
            list.current = 0;
        else
        {
            // Starting on a multiple of the stride lets the draw express the chunk's offset as a
            // whole number of vertices: offset 100 with stride 32 moves to 128, which is vertex 4.
            const uint32_t offset = dynamic_vbo_detail::RoundUp(list.writeOffset, stride);
            const GfxBuffer* buffer =
                size_t(list.current) < list.buffers.size() ? list.buffers[size_t(list.current)] : nullptr;
            // The first comparison catches a rounding that wrapped past 32 bits. The end must lie
            // below the buffer's size, so at offset 128 in a 4096-byte buffer, 4000 bytes go to
            // the next buffer.
            if (buffer != nullptr && offset >= list.writeOffset && uint64_t(offset) + bytes < buffer->GetDesc().size)
                list.writeOffset = offset;
            else
            {
                ++list.current;
                list.writeOffset = 0;
            }
        }
    }
    else
    {
        ++list.current;
        list.writeOffset = 0;
    }
    if (size_t(list.current) > list.buffers.size() ||
        !EnsureBuffer(list, list.current, std::max(bytes, list.minimumSize)))
        return nullptr;
    GfxBuffer* buffer = list.buffers[size_t(list.current)];
    void* pointer = m_Device.BeginBufferWrite(buffer, list.writeOffset, bytes);
    if (pointer == nullptr)
        return nullptr;
    recordBuffer = buffer;
    // Set only once mapping has succeeded, so the release never ends a write that was not begun.
    list.open = buffer;
    return pointer;
}

void* GenericDynamicVBO::AllocateVB(uint32_t bytes, DynamicVBOChunkHandle& handle)
{
    GenericDynamicVBOChunk* chunk = HandleToChunk(handle, false);
    if (chunk == nullptr)
        return nullptr;
    return Allocate(m_VertexBuffers, bytes, chunk->vertexStride, chunk->vertexBuffer);
}

void* GenericDynamicVBO::AllocateIB(uint32_t bytes, DynamicVBOChunkHandle& handle)
{
    GenericDynamicVBOChunk* chunk = HandleToChunk(handle, false);
    if (chunk == nullptr)
        return nullptr;
    return Allocate(m_IndexBuffers, bytes, chunk->indexStride, chunk->indexBuffer);
}

void GenericDynamicVBO::ReleaseChunkInternal(const DynamicVBOChunkHandle& handle, uint32_t vertices, uint32_t indices)
{
    GenericDynamicVBOChunk* chunk = HandleToChunk(handle, false);
    const uint32_t vertexStride = chunk != nullptr ? chunk->vertexStride : 0;
    const uint32_t indexStride = chunk != nullptr ? chunk->indexStride : 0;
    struct Side
    {
        BufferList& list;
        uint32_t bytes;
        GfxBuffer** recordBuffer;
        uint32_t* recordOffset;
    };
    Side sides[2] = {{m_VertexBuffers, vertexStride * vertices, chunk ? &chunk->vertexBuffer : nullptr,
                      chunk ? &chunk->vertexByteOffset : nullptr},
                     {m_IndexBuffers, indexStride * indices, chunk ? &chunk->indexBuffer : nullptr,
                      chunk ? &chunk->indexByteOffset : nullptr}};
    for (Side& side : sides)
    {
        // Only what this chunk mapped: a refilled record may name an earlier fill's buffer.
        GfxBuffer* open = side.list.open;
        // Cleared at once so that a second release can't end the same write twice. A side that
        // mapped nothing stores null in the record, and DrawChunkInternal takes a null index
        // buffer to mean a draw without indices.
        side.list.open = nullptr;
        if (side.recordBuffer != nullptr)
        {
            *side.recordBuffer = open;
            *side.recordOffset = side.list.writeOffset;
        }
        if (open == nullptr)
            continue;
        // Advances by the bytes written, not those reserved, after the record has taken the start
        // offset. A chunk that reserved 4000 bytes and wrote 640 leaves the rest to the next one.
        side.list.writeOffset += side.bytes;
        m_Device.EndBufferWrite(open, side.bytes);
    }
}

uint32_t MoveDrawRangesToChunk(DrawBuffersRange* ranges, int count, bool indexed, uint32_t vertexStride,
                               uint32_t vertexByteOffset, uint32_t indexByteOffset)
{
    // Widened to 64 bits so that adding stride - 1 can't wrap. An offset of 128 with stride 32
    // gives (31 + 128) / 32 = 4.
    const uint32_t chunkVertex =
        vertexStride != 0 ? uint32_t((uint64_t(vertexStride) - 1 + vertexByteOffset) / vertexStride) : 0;
    uint32_t needed = 0;
    for (int i = 0; i < count; ++i)
    {
        DrawBuffersRange& r = ranges[i];
        if (indexed)
        {
            r.baseVertex += chunkVertex;
            r.firstIndexByte += indexByteOffset;
        }
        else
            r.firstVertex += chunkVertex;
        // The end of the furthest range, counted from the start of the buffer: a chunk at vertex 4
        // drawing 10 vertices needs 14.
        needed = std::max(needed, r.firstVertex + r.baseVertex + r.vertexCount);
    }
    return needed;
}

void GenericDynamicVBO::DrawChunkInternal(const DynamicVBOChunkHandle& handle, ShaderChannelMask wanted,
                                          ShaderChannelMask supplied, VertexDeclaration* vertexDecl,
                                          DrawBuffersRange* ranges, int count, uint32_t vertexStride,
                                          uint32_t indexStride)
{
    const GenericDynamicVBOChunk* chunk = HandleToChunk(handle, false);
    if (chunk == nullptr || chunk->vertexBuffer == nullptr)
        return;
    const bool indexed = chunk->indexBuffer != nullptr;
    const uint32_t needed =
        MoveDrawRangesToChunk(ranges, count, indexed, vertexStride, chunk->vertexByteOffset, chunk->indexByteOffset);
    VertexStreamSource streams[2];
    streams[0].buffer = chunk->vertexBuffer;
    streams[0].stride = vertexStride;
    int streamCount = 1;
    // Adds a second stream of default values when a wanted channel is neither supplied nor covered
    // by the device itself. It is fetched with the same vertex numbers as the chunk, so it has to
    // reach up to needed, not just the chunk's own count.
    if ((wanted & ~supplied & GetGraphicsCaps().m_DefaultVertexChannels) != 0)
        streams[streamCount++] = m_Device.GetDefaultVertexBuffer(kGfxDefaultVertexBufferBlackWhite, needed);
    m_Device.DrawBuffers(indexed ? chunk->indexBuffer : nullptr, int(indexStride != 0 ? indexStride : 2), streams,
                         streamCount, ranges, count, vertexDecl, wanted);
}

// Drops the records of the frame just ended. The main thread may already be filling the next
// frame's: for frame 6 array 0 is emptied, while handles of frame 7 use array 1.
void GenericDynamicVBO::SwapBuffers(uint32_t frame)
{
    DynamicVBO::SwapBuffers(frame);
    // The records' storage is kept for the next frames.
    m_ChunkArray[frame & 1].resize_initialized(0);
    m_RenderThreadChunkArray.resize_initialized(0);
    for (BufferList* list : {&m_VertexBuffers, &m_IndexBuffers})
    {
        // Stream-out lists go back to the start of their first buffer and overwrite it. -1 is kept
        // because it marks a list that has never been allocated from.
        if (list->current != -1)
            list->current = 0;
        list->writeOffset = 0;
        list->open = nullptr;
    }
}
