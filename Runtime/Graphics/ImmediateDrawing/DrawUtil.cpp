/*
 * Submits meshes and procedural vertices straight to the graphics device, using the pass already
 * applied. The DrawMesh overloads set the world matrix and go through DrawMeshRaw, which fetches
 * the mesh's buffers, to DrawMeshBuffersRaw, which turns a sub-mesh into one draw range. Text
 * meshes take that path or are copied into a dynamic chunk, depending on the renderer. The
 * procedural calls use no mesh: they check device support first and add to the frame statistics
 * themselves.
 */
#include "Runtime/Graphics/ImmediateDrawing/DrawUtil.h"

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/SharedMeshData.h"
#include "Runtime/GfxDevice/VertexData.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshBuffers.h"
#include "Runtime/Logging/LogAssert.h"

#include <cstring>

namespace DrawUtil
{
void DrawMeshRaw(ShaderChannelMask channels, Mesh& mesh, int subMesh, int unused, const Mesh* additionalStreams)
{
    MeshBuffers buffers;
    if (!mesh.GetMeshBuffers(buffers, channels, additionalStreams) || buffers.indexBuffer == nullptr)
        return;
    DrawMeshBuffersRaw(buffers, mesh, channels, subMesh, unused);
}

void DrawMeshBuffersRaw(const MeshBuffers& buffers, const Mesh& mesh, ShaderChannelMask channels, int subMesh, int)
{
    const int count = int(mesh.GetSubMeshCount());
    // The upper clamp runs first, so a mesh with no sub-meshes gives -1 here and the next test
    // lifts it to 0. With 3 sub-meshes, index 7 becomes 2 and index -4 becomes 0.
    if (subMesh > count - 1)
        subMesh = count - 1;
    if (subMesh < 0)
        subMesh = 0;
    // No back end here runs hull or domain programs, so ranges are never in patch form.
    const DrawBuffersRange range = mesh.GetSubMeshDrawBuffersRange(subMesh, false);
    // Both counts must be zero to skip the draw; a range with vertices but no indices still
    // reaches the device.
    if (range.indexCount == 0 && range.vertexCount == 0)
        return;
    GetGfxDevice().DrawBuffers(buffers.indexBuffer, buffers.vertexStreams, buffers.vertexStreamCount, &range, 1,
                               buffers.vertexDecl, channels);
}

void DrawMesh(ShaderChannelMask channels, Mesh& mesh, int subMesh, const Matrix4x4f& matrix, TransformType type)
{
    GfxDevice& device = GetGfxDevice();
    // Held by value, because the next call overwrites the device's matrix and the caller's has to
    // be put back at the end.
    const Matrix4x4f saved = device.GetWorldMatrix();
    device.SetWorldMatrixAndType(matrix, type);
    // A negative index has to be caught here: DrawMeshBuffersRaw would clamp it to 0 and draw just
    // the first sub-mesh.
    if (subMesh >= 0)
        DrawMeshRaw(channels, mesh, subMesh);
    else
        for (uint32_t i = 0; i < mesh.GetSubMeshCount(); i++)
            DrawMeshRaw(channels, mesh, int(i));
    device.SetWorldMatrix(saved);
}

void DrawMesh(ShaderChannelMask channels, Mesh& mesh, const Vector3f& position, const Quaternionf& rotation,
              int subMesh)
{
    Matrix4x4f matrix;
    matrix.SetTRS(position, rotation, Vector3f(1.0f, 1.0f, 1.0f));
    // The unit scale above is what makes kNoScaleTransform true for this matrix.
    DrawMesh(channels, mesh, subMesh, matrix, kNoScaleTransform);
}

void DrawTextMeshRaw(ShaderChannelMask channels, Mesh& mesh, const DefaultMeshVertexFormat& format)
{
    const SharedMeshData& data = mesh.GetSharedMeshData();
    if (data.m_IndexBuffer.empty())
        return;
    GfxDevice& device = GetGfxDevice();
    const int renderer = int(device.GetRenderer());
    // Renderers 19 and 23 are not built here; they take the same path as Metal.
    if (renderer != kGfxRendererMetal && renderer != 19 && renderer != 23)
    {
        DrawMeshRaw(channels, mesh, 0);
        return;
    }
    MeshVertexFormat* vertexFormat = format.GetVertexFormat();
    if (vertexFormat == nullptr)
        return;
    const ShaderChannelMask formatChannels = format.GetChannels();
    ChannelInfo target[kShaderChannelCount] = {};
    // Fills target with the channels' places in a single stream and returns the bytes per vertex.
    // The chunk request and the copy must both use this stride.
    const uint32_t stride = BuildSingleStreamChannelInfo(formatChannels, VertexLayouts::kVertexChannelsDefault, target);
    const VertexData& vertices = data.m_VertexData;
    const uint32_t vertexCount = vertices.GetVertexCount();
    const uint32_t indexSize = data.GetIndexSize();
    const uint32_t indexCount = data.GetIndexCount();
    // The whole index buffer goes out as one draw, so the first sub-mesh's topology applies to all
    // of it.
    const GfxPrimitiveType topology = data.m_SubMeshes.empty() ? kPrimitiveTriangles : data.m_SubMeshes[0].topology;
    DynamicVBO& vbo = device.GetDynamicVBO();
    DynamicVBOChunkHandle chunk;
    if (!vbo.GetChunk(stride, vertexCount, indexSize, indexCount, topology, &chunk))
        return;
    StreamInfo stream = {};
    stream.channelMask = formatChannels;
    stream.stride = uint8_t(stride);
    // Channels the mesh lacks stay as the chunk came.
    CopyChannels(vertexCount, formatChannels & vertices.GetChannelMask(), vertices.GetStreams(), vertices.GetChannels(),
                 vertices.GetDataPtr(), &stream, target, static_cast<uint8_t*>(chunk.vbPtr));
    // Indices are copied unchanged, which works because the vertices keep their order and count in
    // the chunk. 6 indices of 2 bytes copy 12 bytes.
    std::memcpy(chunk.ibPtr, data.m_IndexBuffer.data(), size_t(indexCount) * indexSize);
    vbo.ReleaseChunk(chunk, vertexCount, indexCount);
    // The first mask is what the caller asked for, the second what the chunk really holds; the
    // declaration is built from the second.
    vbo.DrawChunk(chunk, channels, formatChannels, vertexFormat->GetVertexDeclaration(device, formatChannels), nullptr,
                  0);
}

void DrawProcedural(GfxPrimitiveType topology, int vertexCount, int instanceCount)
{
    // A single instance is an ordinary draw, so it passes even where instancing is missing.
    if (instanceCount > 1 && !GetGraphicsCaps().m_HasInstancing)
    {
        ErrorString("Can't do instanced Graphics.DrawProcedural");
        return;
    }
    GfxDevice& device = GetGfxDevice();
    device.DrawNullGeometry(topology, vertexCount, instanceCount);
    GfxDeviceStats::DrawStats& stats = device.GetFrameStats().GetDraw();
    // Widened before multiplying: 100000 vertices by 50000 instances is 5000000000, more than 32
    // bits hold.
    const uint64_t vertices = uint64_t(vertexCount) * uint64_t(instanceCount);
    stats.batches++;
    stats.calls++;
    stats.triangles += vertices;
    stats.trianglesTotal += vertices;
    stats.vertices += vertices;
}

void DrawProceduralIndirect(GfxPrimitiveType topology, ComputeBufferID buffer, uint32_t byteOffset)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!caps.m_HasInstancing || (caps.m_ShaderCaps & kShaderCapsCompute) == 0)
    {
        ErrorString("Can't do indirect Graphics.DrawProcedural");
        return;
    }
    // ID 0 stands for no buffer. Support is tested first, so a device lacking it reports that
    // error even for an invalid buffer.
    if (buffer.m_ID == 0)
    {
        ErrorString("Graphics.DrawProceduralIndirect with invalid buffer");
        return;
    }
    GfxDevice& device = GetGfxDevice();
    device.DrawNullGeometryIndirect(topology, buffer, byteOffset);
    // The counts live on the GPU: one of each is all that is known here.
    GfxDeviceStats::DrawStats& stats = device.GetFrameStats().GetDraw();
    stats.batches++;
    stats.calls++;
    stats.triangles++;
    stats.trianglesTotal++;
    stats.vertices++;
}
} // namespace DrawUtil
