/*
 * Turns the references held for a render node into the streams, index buffer, vertex declaration
 * and index range of one draw. Init fills the pointers, ExtractMeshBuffers builds the buffer set
 * from them, and ExtractMeshBuffersAndDrawRange adds the range of one submesh on top. Streams are
 * appended in a fixed order: the mesh's own, those of the additional mesh, last frame's skinned
 * positions, then defaults. Release gives the references back and must come after the last
 * extraction.
 */
#include "Runtime/Graphics/Mesh/Asset/MeshRenderingData.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"

#include <algorithm>

// Overwrites the pointers without releasing earlier ones, so an object that was already
// initialised needs Release first.
void MeshRenderingData::Init(const Mesh& mesh, const Mesh* additional, int rendererInstanceID, GfxBuffer* skinnedBuffer,
                             GfxBuffer* previousSkinnedBuffer)
{
    m_MeshData = mesh.AcquireSharedMeshData();
    m_RenderingData = mesh.AcquireSharedMeshRenderingData();
    m_AdditionalMeshData = additional != nullptr ? additional->AcquireSharedMeshData() : nullptr;
    m_AdditionalRenderingData = additional != nullptr ? additional->AcquireSharedMeshRenderingData() : nullptr;
    m_RendererInstanceID = rendererInstanceID;
    // The skinned buffers are kept as plain pointers with no reference taken, so they must stay
    // alive until the last extraction.
    m_SkinnedBuffer = skinnedBuffer;
    m_PreviousSkinnedBuffer = previousSkinnedBuffer;
}

// Resetting to a default object clears the pointers, so a second Release finds nothing to give
// back.
void MeshRenderingData::Release()
{
    if (m_MeshData != nullptr)
        m_MeshData->Release();
    if (m_RenderingData != nullptr)
        m_RenderingData->Release();
    if (m_AdditionalMeshData != nullptr)
        m_AdditionalMeshData->Release();
    if (m_AdditionalRenderingData != nullptr)
        m_AdditionalRenderingData->Release();
    *this = MeshRenderingData();
}

bool MeshRenderingData::ExtractMeshBuffers(ShaderChannelMask wanted, MeshBuffers& buffers, bool keepIndex,
                                           bool withLastPosition)
{
    if (m_RenderingData == nullptr || m_RenderingData->m_VertexFormat == nullptr ||
        m_MeshData->m_VertexData.GetVertexCount() == 0)
    {
        buffers = MeshBuffers();
        return false;
    }
    // With keepIndex the caller's index buffer and streams stay, and this mesh's streams go after
    // them: with 2 streams already there, the first lands in slot 2.
    if (!keepIndex)
    {
        buffers.indexBuffer = m_RenderingData->m_IndexBuffer;
        buffers.vertexStreamCount = 0;
    }
    for (int s = 0; s < 4 && buffers.vertexStreamCount < MeshBuffers::kMaxStreams; ++s)
    {
        if (m_RenderingData->m_VertexStreams[s].buffer == nullptr)
            break;
        buffers.vertexStreams[buffers.vertexStreamCount++] = m_RenderingData->m_VertexStreams[s];
    }
    // Skinned vertices take the place of stream 0 and keep its stride, so the skinned buffer must
    // have the same vertex layout as that stream.
    if (m_SkinnedBuffer != nullptr)
    {
        buffers.vertexStreams[0] = {m_SkinnedBuffer, m_RenderingData->m_VertexStreams[0].stride};
        buffers.vertexStreamCount = std::max(buffers.vertexStreamCount, 1);
    }
    ShaderChannelMask available = m_MeshData->m_VertexData.GetChannelMask();
    const MeshVertexFormat* second = nullptr;
    if (m_AdditionalRenderingData != nullptr && m_AdditionalRenderingData->m_VertexFormat != nullptr)
    {
        bool appended = false;
        for (int s = 0; s < 4 && buffers.vertexStreamCount < MeshBuffers::kMaxStreams; ++s)
        {
            if (m_AdditionalRenderingData->m_VertexStreams[s].buffer == nullptr)
                continue;
            buffers.vertexStreams[buffers.vertexStreamCount++] = m_AdditionalRenderingData->m_VertexStreams[s];
            appended = true;
        }
        // The additional mesh's channels and format count only if one of its streams found a slot;
        // otherwise the declaration would describe data that is not bound.
        if (appended)
        {
            available |= m_AdditionalMeshData->m_VertexData.GetChannelMask();
            second = m_AdditionalRenderingData->m_VertexFormat;
        }
    }
    // Last frame's positions are presented as the normal channel, and the motion vector format
    // replaces the additional mesh's as the second format. The mask is a by-value parameter, so
    // the caller's own stays as it was.
    if (withLastPosition && m_PreviousSkinnedBuffer != nullptr && buffers.vertexStreamCount < MeshBuffers::kMaxStreams)
    {
        buffers.vertexStreams[buffers.vertexStreamCount++] = {m_PreviousSkinnedBuffer, buffers.vertexStreams[0].stride};
        wanted |= 1u << kShaderChannelNormal;
        available |= 1u << kShaderChannelNormal;
        second = gMotionVectorRenderFormat.GetVertexFormat();
    }
    // Defaults depend on the final masks and stream count, so they come last.
    if (!keepIndex)
    {
        AddDefaultStreamsToMeshBuffers(GetGfxDevice(), buffers, m_MeshData->m_VertexData.GetVertexCount(), wanted,
                                       available);
        buffers.vertexDecl = m_RenderingData->m_VertexFormat->GetVertexDeclaration(wanted, second, false);
    }
    return buffers.indexBuffer != nullptr || buffers.vertexStreamCount != 0;
}

bool MeshRenderingData::ExtractMeshBuffersAndDrawRange(ShaderChannelMask wanted, int subMesh, MeshBuffers& buffers,
                                                       DrawBuffersRange& range, bool keepIndex)
{
    if (!ExtractMeshBuffers(wanted, buffers, keepIndex, false) || m_MeshData->m_SubMeshes.empty())
        return false;
    // Out-of-range submeshes are clamped: with 3 submeshes, 7 becomes 2 and -1 becomes 0.
    subMesh = std::min(std::max(subMesh, 0), int(m_MeshData->m_SubMeshes.size()) - 1);
    const SubMesh& s = m_MeshData->m_SubMeshes[size_t(subMesh)];
    range = DrawBuffersRange();
    range.topology = s.topology;
    range.firstIndexByte = s.firstByte;
    range.indexCount = s.indexCount;
    range.baseVertex = s.baseVertex;
    range.firstVertex = s.firstVertex;
    range.vertexCount = s.vertexCount;
    GfxDevice& device = GetGfxDevice();
    const bool tessellating = device.IsShaderActive(kShaderHull) || device.IsShaderActive(kShaderDomain);
    // Strips under tessellation and quads without it are drawn from the submesh's converted
    // triangle list; its base vertex and vertex range still apply.
    if ((tessellating && s.topology == kPrimitiveTriangleStrip) || (!tessellating && s.topology == kPrimitiveQuads))
    {
        range.topology = kPrimitiveTriangles;
        range.firstIndexByte = s.convertedFirstByte;
        range.indexCount = s.convertedIndexCount;
    }
    // A stored range past the uploaded indices is cut at their end.
    if (buffers.indexBuffer != nullptr)
    {
        const uint64_t bytes = buffers.indexBuffer->GetDesc().size;
        const uint32_t size = m_MeshData->GetIndexSize();
        // With 600 bytes of 2-byte indices, a range of 60 starting at byte 540 is cut to 30. The
        // start is tested first because the unsigned subtraction would wrap.
        range.indexCount = range.firstIndexByte >= bytes
                               ? 0
                               : uint32_t(std::min<uint64_t>(range.indexCount, (bytes - range.firstIndexByte) / size));
    }
    return true;
}
