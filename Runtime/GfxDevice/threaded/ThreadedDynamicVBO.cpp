/*
 * Keeps one open chunk of dynamic geometry in two client-side arrays and turns its release and its
 * draw into commands on the client's queue. GetChunk sizes the arrays and stores strides, limits
 * and topology in members; ReleaseChunk reads those members back, so it has to run before the next
 * GetChunk overwrites them. DrawChunk carries no geometry, just the handle, so its command has to
 * come after the release in the stream. Each of the three first asks Forwards whether to record or
 * to call the real device directly.
 */
#include "Runtime/GfxDevice/threaded/ThreadedDynamicVBO.h"

#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxThreadedPayloads.h"
#include "Runtime/GfxDevice/threaded/ThreadedVertexDeclarationCache.h"
#include "Runtime/Threads/ThreadedStreamBuffer.h"

#include <cstring>

namespace threaded_dynamic_vbo_detail
{
const uint32_t kChunkBytes = 4096;
} // namespace threaded_dynamic_vbo_detail

using namespace threaded_dynamic_vbo_detail;

ThreadedDynamicVBO::ThreadedDynamicVBO(GfxDeviceClient& client)
    : DynamicVBO(&client), m_Client(client), m_Vertices(kMemGfxThread), m_Indices(kMemGfxThread)
{
    // The client's handles are main-thread handles wherever it was made.
    m_IsRenderThread = false;
}

// Asked afresh by each call, so the answer must stay the same from GetChunk to the last DrawChunk
// of a chunk: its bytes live either in this object's arrays or with the real device's dynamic VBO,
// and neither path looks in the other's place.
bool ThreadedDynamicVBO::Forwards() const
{
    return m_Client.GetCommandQueue() == nullptr || !m_Client.IsSerializing();
}

bool ThreadedDynamicVBO::GetChunk(uint32_t vertexStride, uint32_t vertexCount, uint32_t indexStride,
                                  uint32_t indexCount, GfxPrimitiveType primitive, DynamicVBOChunkHandle* handle)
{
    if (Forwards())
        return m_Client.GetRealDevice()->GetDynamicVBO().GetChunk(vertexStride, vertexCount, indexStride, indexCount,
                                                                  primitive, handle);
    // A handle that is already valid is kept, so a caller can refill the same chunk under its old
    // identity.
    if (!IsHandleValid(*handle))
        *handle = AllocateHandle();
    m_VertexStride = vertexStride;
    m_IndexStride = indexStride;
    m_MaxVertices = vertexCount;
    m_MaxIndices = indexCount;
    m_Topology = primitive;
    // The cast widens the product before multiplying: 32-byte vertices times 100 gives 3200 bytes.
    // Both arrays are reused by the next GetChunk, so the pointers handed out below are good only
    // until then.
    m_Vertices.resize_buffer(size_t(vertexStride) * vertexCount);
    m_Indices.resize_buffer(size_t(indexStride) * indexCount);
    handle->vbPtr = vertexCount != 0 ? m_Vertices.data() : nullptr;
    handle->ibPtr = indexCount != 0 ? m_Indices.data() : nullptr;
    return true;
}

void ThreadedDynamicVBO::ReleaseChunk(DynamicVBOChunkHandle& handle, uint32_t actualVertices, uint32_t actualIndices)
{
    if (Forwards())
    {
        m_Client.GetRealDevice()->GetDynamicVBO().ReleaseChunk(handle, actualVertices, actualIndices);
        return;
    }
    if (!IsHandleValid(handle))
        return;
    // Never more than the chunk was made for.
    actualVertices = actualVertices < m_MaxVertices ? actualVertices : m_MaxVertices;
    // A chunk made for 6 indices and released with 9 sends 6; released with 3 it sends 3. Without
    // the clamp the copy below would read past the end of the array.
    actualIndices = actualIndices < m_MaxIndices ? actualIndices : m_MaxIndices;
    GfxDynamicChunkPayload chunk{};
    chunk.vertexStride = m_VertexStride;
    chunk.indexStride = m_IndexStride;
    chunk.vertexCount = actualVertices;
    chunk.indexCount = actualIndices;
    chunk.topology = uint32_t(m_Topology);
    chunk.handle = handle;
    ThreadedStreamBuffer& queue = *m_Client.GetCommandQueue();
    GfxStreamWrite(queue, uint32_t(kGfxCommandDynamicVBOReleaseChunk));
    GfxStreamWrite(queue, chunk);
    // The data follows the payload in a fixed order, vertices then indices, and the reader needs
    // the payload's strides and counts to know how much to take. An indexCount of 0 means that no
    // index block follows.
    queue.WriteStreamingData(m_Vertices.data(), m_VertexStride * actualVertices, 4, kChunkBytes);
    if (actualIndices != 0)
        queue.WriteStreamingData(m_Indices.data(), m_IndexStride * actualIndices, 4, kChunkBytes);
    m_Client.SubmitCommands();
}

void ThreadedDynamicVBO::DrawChunk(const DynamicVBOChunkHandle& handle, ShaderChannelMask shaderChannels,
                                   ShaderChannelMask availableChannels, VertexDeclaration* vertexDecl,
                                   const DrawParams* params, int paramsCount)
{
    if (Forwards())
    {
        GfxThreadableDevice& real = *m_Client.GetRealDevice();
        real.GetDynamicVBO().DrawChunk(handle, shaderChannels, availableChannels,
                                       ResolveThreadedVertexDeclaration(real, vertexDecl), params, paramsCount);
        return;
    }
    if (!IsHandleValid(handle))
        return;
    // Null params or a negative count become 0, so the recorded count agrees with the array
    // written after the payload.
    paramsCount = params != nullptr && paramsCount > 0 ? paramsCount : 0;
    // The declaration is recorded unresolved, because resolving it writes to it, and that belongs
    // to the render thread while the client records.
    GfxDynamicDrawPayload draw{shaderChannels, availableChannels, vertexDecl, handle, paramsCount};
    ThreadedStreamBuffer& queue = *m_Client.GetCommandQueue();
    GfxStreamWrite(queue, uint32_t(kGfxCommandDynamicVBODrawChunk));
    GfxStreamWrite(queue, draw);
    // The parameters are copied into the stream, so the caller's array need not outlive this call.
    if (paramsCount != 0)
        if (void* destination = queue.GetWriteDataPointer(sizeof(DrawParams) * paramsCount, 4))
            std::memcpy(destination, params, sizeof(DrawParams) * paramsCount);
    m_Client.SubmitCommands();
}

void ThreadedDynamicVBO::SwapBuffers(uint32_t frame)
{
    // The render thread swaps the real one when it reaches the frame's end; the
    // render-thread numbering is that thread's to advance.
    (void)frame;
}
