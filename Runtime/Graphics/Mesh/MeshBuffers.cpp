/*
 * Manages the reference-counted set of GPU buffers behind a mesh and fills in default vertex data
 * for draws. A holder about to change the set calls Unshare first and goes on with the pointer it
 * returns. Dropping the last reference frees only the object; device buffers are deleted by the
 * unload functions, which also run when an index buffer is replaced.
 */
#include "Runtime/Graphics/Mesh/MeshBuffers.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/VertexData.h"

SharedMeshRenderingData::SharedMeshRenderingData(const SharedMeshRenderingData& other)
    : m_IndexBuffer(other.m_IndexBuffer), m_VertexFormat(other.m_VertexFormat), m_Label(other.m_Label)
{
    for (int i = 0; i < 4; ++i)
        m_VertexStreams[i] = other.m_VertexStreams[i];
}

void SharedMeshRenderingData::Release() const
{
    // acq_rel: the last holder's destruction happens after every other holder's reads.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        SharedMeshRenderingData* self = const_cast<SharedMeshRenderingData*>(this);
        // Read before the destructor runs, as the label is a member of the object being destroyed.
        const MemLabelId label = m_Label;
        self->~SharedMeshRenderingData();
        ORRERY_FREE(label, self);
    }
}

SharedMeshRenderingData* SharedMeshRenderingData::Unshare()
{
    // A count of 1 means the caller is the sole holder, so no copy is needed.
    if (GetRefCount() == 1)
        return this;
    SharedMeshRenderingData* copy = ORRERY_NEW(SharedMeshRenderingData, m_Label)(*this);
    // Comes after the copy, since it may free this object. The caller's reference passes to the
    // copy, and the old pointer must not be used again.
    Release();
    return copy;
}

void SharedMeshRenderingData::Unload()
{
    UnloadIndexBuffer();
    for (int i = 0; i < 4; ++i)
        UnloadVertexStream(i);
    m_VertexFormat = nullptr;
}

void SharedMeshRenderingData::UnloadIndexBuffer()
{
    if (m_IndexBuffer != nullptr)
        GetGfxDevice().DeleteBuffer(m_IndexBuffer);
    m_IndexBuffer = nullptr;
}

void SharedMeshRenderingData::UnloadVertexStream(int stream)
{
    if (m_VertexStreams[stream].buffer != nullptr)
        GetGfxDevice().DeleteBuffer(m_VertexStreams[stream].buffer);
    // Clearing the whole entry makes a repeated unload do nothing.
    m_VertexStreams[stream] = VertexStreamSource();
}

void SharedMeshRenderingData::CreateOrUpdateIndexBuffer(const GfxBufferDesc& desc, const void* data,
                                                        GfxUpdateBufferFlags flags)
{
    GfxDevice& device = GetGfxDevice();
    // Both conditions must hold; a buffer of another mode is recreated even when its description
    // is unchanged.
    if (m_IndexBuffer != nullptr && m_IndexBuffer->GetDesc() == desc &&
        (desc.mode == kGfxBufferModeDynamic || desc.mode == kGfxBufferModeStreamOut))
    {
        device.UpdateBuffer(m_IndexBuffer, data, flags);
        return;
    }
    UnloadIndexBuffer();
    m_IndexBuffer = device.CreateBuffer(desc, data, flags);
}

ShaderChannelMask CalculateDefaultChannelsToAdd(ShaderChannelMask wanted, ShaderChannelMask available)
{
    const ShaderChannelMask missing = wanted & ~available;
    // Takes normal, colour and tangent straight from the missing set. For missing 0x12 this keeps
    // 0x02; bit 0x10 then adds texture coordinate 0, but only if the mesh lacks that one.
    ShaderChannelMask add = missing & 0x86;
    if ((missing & 0x78) != 0 && (available & (1u << kShaderChannelTexCoord0)) == 0)
        add |= 1u << kShaderChannelTexCoord0;
    return add;
}

void AddDefaultStreamsToMeshBuffers(GfxDevice& device, MeshBuffers& buffers, uint32_t vertexCount,
                                    ShaderChannelMask wanted, ShaderChannelMask available)
{
    const ShaderChannelMask missing = wanted & ~available & GetGraphicsCaps().m_DefaultVertexChannels;
    if (missing == 0 || buffers.vertexStreamCount >= MeshBuffers::kMaxStreams)
        return;
    // Takes the first free slot: with two streams, slot 2 is filled and the count becomes 3. One
    // buffer serves all the missing channels.
    buffers.vertexStreams[buffers.vertexStreamCount++] =
        device.GetDefaultVertexBuffer(kGfxDefaultVertexBufferBlackWhite, vertexCount);
}
