#pragma once
// Draws meshes and procedural geometry with whatever pass is currently
// applied, without a renderer:
//
//   material->SetPassFast(0, passContext);
//   DrawUtil::DrawMesh(channels, *mesh, -1, matrix, kTransformTypeIdentity);   // every sub-mesh
//   DrawUtil::DrawProcedural(kPrimitiveTriangles, 3, 1);
//
// On the thread that submits rendering.
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

class DefaultMeshVertexFormat;
class Mesh;
struct MeshBuffers;

namespace DrawUtil
{
// The sub-mesh through the mesh's buffers for the channels; nothing without an index buffer.
void DrawMeshRaw(ShaderChannelMask channels, Mesh& mesh, int subMesh, int unused = 0,
                 const Mesh* additionalStreams = nullptr);
// The sub-mesh index is clamped to the last sub-mesh (0 for none); an empty range draws nothing.
void DrawMeshBuffersRaw(const MeshBuffers& buffers, const Mesh& mesh, ShaderChannelMask channels, int subMesh,
                        int unused = 0);
// Draws with the matrix as the object matrix (restored after); sub-mesh -1 draws every sub-mesh.
void DrawMesh(ShaderChannelMask channels, Mesh& mesh, int subMesh, const Matrix4x4f& matrix, TransformType type);
void DrawMesh(ShaderChannelMask channels, Mesh& mesh, const Vector3f& position, const Quaternionf& rotation,
              int subMesh = -1);
// A text mesh: on Metal its vertices (in the default layout of the format's channels)
// and indices go through a dynamic geometry chunk; elsewhere sub-mesh 0 is drawn
// from the mesh's own buffers. A mesh without indices draws nothing.
void DrawTextMeshRaw(ShaderChannelMask channels, Mesh& mesh, const DefaultMeshVertexFormat& format);
// Two or more instances need instancing support, else "Can't do instanced Graphics.DrawProcedural".
void DrawProcedural(GfxPrimitiveType topology, int vertexCount, int instanceCount);
// Counts from a compute buffer at the byte offset; needs instancing and compute support
// ("Can't do indirect Graphics.DrawProcedural") and a buffer ("Graphics.DrawProceduralIndirect
// with invalid buffer").
void DrawProceduralIndirect(GfxPrimitiveType topology, ComputeBufferID buffer, uint32_t byteOffset);
} // namespace DrawUtil
