#include "Runtime/Graphics/ImmediateDrawing/DrawUtil.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshBuffers.h"
#include "Runtime/Logging/LogAssert.h"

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
    if (subMesh > count - 1)
        subMesh = count - 1;
    if (subMesh < 0)
        subMesh = 0;
    // No back end here runs hull or domain programs, so ranges are never in patch form.
    const DrawBuffersRange range = mesh.GetSubMeshDrawBuffersRange(subMesh, false);
    if (range.indexCount == 0 && range.vertexCount == 0)
        return;
    GetGfxDevice().DrawBuffers(buffers.indexBuffer, buffers.vertexStreams, buffers.vertexStreamCount, &range, 1,
                               buffers.vertexDecl, channels);
}

void DrawMesh(ShaderChannelMask channels, Mesh& mesh, int subMesh, const Matrix4x4f& matrix, TransformType type)
{
    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f saved = device.GetWorldMatrix();
    device.SetWorldMatrixAndType(matrix, type);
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
    DrawMesh(channels, mesh, subMesh, matrix, kNoScaleTransform);
}

void DrawProcedural(GfxPrimitiveType topology, int vertexCount, int instanceCount)
{
    if (instanceCount > 1 && !GetGraphicsCaps().m_HasInstancing)
    {
        ErrorString("Can't do instanced Graphics.DrawProcedural");
        return;
    }
    GfxDevice& device = GetGfxDevice();
    device.DrawNullGeometry(topology, vertexCount, instanceCount);
    GfxDeviceStats::DrawStats& stats = device.GetFrameStats().GetDraw();
    const uint64_t vertices = uint64_t(vertexCount) * uint64_t(instanceCount);
    stats.batches++;
    stats.calls++;
    stats.triangles += vertices;
    stats.trianglesTotal += vertices;
    stats.vertices += vertices;
}
} // namespace DrawUtil
