#pragma once
// What a render node holds of a mesh for its draw: snapshots of the mesh's data
// and GPU blocks (and of an additional-streams mesh), taken when the node is
// prepared, released when the node is cleaned up.
//
//   MeshRenderingData data;
//   data.Init(mesh, nullptr, rendererID);        // any thread; takes references
//   MeshBuffers buffers;
//   DrawBuffersRange range;
//   if (data.ExtractMeshBuffersAndDrawRange(wanted, subMesh, buffers, range))
//       device.DrawBuffers(buffers.indexBuffer, buffers.vertexStreams, buffers.vertexStreamCount, &range, 1,
//                          buffers.vertexDecl, wanted);
//   data.Release();
//
// Init and Release run on any thread; the snapshots are never written.
#include "Runtime/Graphics/Mesh/MeshBuffers.h"

class Mesh;
class SharedMeshData;

class MeshRenderingData
{
public:
    void Init(const Mesh& mesh, const Mesh* additional, int rendererInstanceID, GfxBuffer* skinnedBuffer = nullptr,
              GfxBuffer* previousSkinnedBuffer = nullptr);
    void Release();

    // False (buffers cleared) for a mesh without upload or vertices.
    bool ExtractMeshBuffers(ShaderChannelMask wanted, MeshBuffers& buffers, bool keepIndex, bool withLastPosition);
    bool ExtractMeshBuffersAndDrawRange(ShaderChannelMask wanted, int subMesh, MeshBuffers& buffers,
                                        DrawBuffersRange& range, bool keepIndex = false);

    SharedMeshData* GetSharedMeshData() const { return m_MeshData; }
    SharedMeshData* GetAdditionalMeshData() const { return m_AdditionalMeshData; }
    int GetRendererInstanceID() const { return m_RendererInstanceID; }

private:
    SharedMeshData* m_MeshData = nullptr;
    SharedMeshData* m_AdditionalMeshData = nullptr;
    SharedMeshRenderingData* m_RenderingData = nullptr;
    SharedMeshRenderingData* m_AdditionalRenderingData = nullptr;
    int m_RendererInstanceID = 0;
    GfxBuffer* m_SkinnedBuffer = nullptr;
    GfxBuffer* m_PreviousSkinnedBuffer = nullptr;
};
