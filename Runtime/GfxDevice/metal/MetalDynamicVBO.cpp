#include "Runtime/GfxDevice/metal/MetalDynamicVBO.h"

#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"

MetalDynamicVBO::MetalDynamicVBO(GfxDeviceMetal& device, MetalScratchBuffer& scratch)
    : DynamicVBO(&device), m_Device(device),
      m_Scratch(scratch), m_ChunkArray{dynamic_array<MetalDynamicVBOChunk>(kMemRenderer),
                                       dynamic_array<MetalDynamicVBOChunk>(kMemRenderer)},
      m_RenderThreadChunkArray(kMemRenderer)
{
    // Chunks are only ever touched on the device's own thread, whichever made us.
    m_IsRenderThread = true;
    for (dynamic_array<MetalDynamicVBOChunk>* records : {&m_ChunkArray[0], &m_ChunkArray[1], &m_RenderThreadChunkArray})
        records->reserve(64);
}

// The records' buffer references go with the arrays.
MetalDynamicVBO::~MetalDynamicVBO() = default;

MetalDynamicVBOChunk* MetalDynamicVBO::HandleToChunk(const DynamicVBOChunkHandle& handle, bool create)
{
    return FindChunkRecord(m_ChunkArray, m_RenderThreadChunkArray, handle, create);
}

namespace
{
MetalScratchBufferArea FromBufferStart(const MetalScratchBufferArea& area)
{
    MetalScratchBufferArea whole = area;
    whole.size = area.offset + area.size;
    whole.offset = 0;
    return whole;
}
} // namespace

void* MetalDynamicVBO::Reserve(MetalScratchBufferArea& area, uint32_t bytes, uint32_t alignment, GfxBufferTarget target)
{
    // Aligned to the stride, so the chunk's first vertex is a whole vertex of the scratch buffer.
    if (m_Scratch.Reserve(bytes, &area, alignment) == nullptr)
    {
        area = MetalScratchBufferArea();
        return nullptr;
    }
    m_Device.GetFrameStats().AddBufferUpload(target, bytes);
    return area.contents + area.offset;
}

void* MetalDynamicVBO::AllocateVB(uint32_t bytes, DynamicVBOChunkHandle& handle)
{
    MetalDynamicVBOChunk* chunk = HandleToChunk(handle, false);
    return chunk != nullptr ? Reserve(chunk->vertexArea, bytes, chunk->vertexStride, kGfxBufferTargetVertex) : nullptr;
}

void* MetalDynamicVBO::AllocateIB(uint32_t bytes, DynamicVBOChunkHandle& handle)
{
    MetalDynamicVBOChunk* chunk = HandleToChunk(handle, false);
    return chunk != nullptr ? Reserve(chunk->indexArea, bytes, chunk->indexStride, kGfxBufferTargetIndex) : nullptr;
}

void MetalDynamicVBO::DrawChunkInternal(const DynamicVBOChunkHandle& handle, ShaderChannelMask wanted,
                                        ShaderChannelMask, VertexDeclaration* vertexDecl, DrawBuffersRange* ranges,
                                        int count, uint32_t vertexStride, uint32_t indexStride)
{
    const MetalDynamicVBOChunk* chunk = HandleToChunk(handle, false);
    if (chunk == nullptr)
        return;
    const bool hasVertices = chunk->vertexArea.buffer.get() != nullptr;
    const bool indexed = chunk->indexArea.buffer.get() != nullptr;
    // Stack wrappers over the whole scratch buffer from its start: the moved ranges carry the chunk's place.
    GfxBufferDesc desc;
    desc.target = kGfxBufferTargetVertex;
    BufferMetal vertices(m_Device, desc, FromBufferStart(chunk->vertexArea));
    desc.target = kGfxBufferTargetIndex;
    BufferMetal indices(m_Device, desc, FromBufferStart(chunk->indexArea));
    MoveDrawRangesToChunk(ranges, count, indexed, vertexStride, chunk->vertexArea.offset, chunk->indexArea.offset);
    VertexStreamSource stream;
    stream.buffer = hasVertices ? &vertices : nullptr;
    stream.stride = vertexStride;
    // Wanted channels the chunk lacks come from the device's default stream.
    m_Device.DrawBuffers(indexed ? &indices : nullptr, int(indexStride != 0 ? indexStride : 2), &stream, 1, ranges,
                         count, vertexDecl, wanted);
}

void MetalDynamicVBO::SwapBuffers(uint32_t frame)
{
    DynamicVBO::SwapBuffers(frame);
    // Dropping the records drops their references; the storage is kept.
    m_ChunkArray[frame & 1].resize_initialized(0);
    m_RenderThreadChunkArray.resize_initialized(0);
}
