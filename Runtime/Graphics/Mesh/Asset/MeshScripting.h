#pragma once
// The native side of the script API's mesh calls: channels to and from plain
// arrays in any stored format, indices, bone weights, bind poses, and the error
// the script side raises for a mesh that is not readable. The arrays are the
// elements of the managed arrays the call glue hands over.
//
//   std::vector<uint8_t> uvs;
//   AllocExtractMeshComponentFromScript(*mesh, kShaderChannelTexCoord0, 1, 2, uvs);  // Vector2 elements
//   SetMeshComponentFromArrayFromScript(*mesh, kShaderChannelVertex, 1, 3, points, count);
//
// Main thread, like every mesh edit.
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"

#include <cstdint>
#include <vector>

namespace MeshScripting
{
// A new mesh for a script's `new Mesh()`, awoken as made from code.
Mesh* CreateMesh();
bool HasChannel(const Mesh& mesh, int channel);
void PrintErrorCantAccessChannel(const Mesh& mesh, int channel);
// False for a null array with a non-zero count (nothing is read or changed).
bool SetBoneWeights(Mesh& mesh, const BoneWeights4* weights, int count);
bool SetBindPoses(Mesh& mesh, const Matrix4x4f* poses, int count);
} // namespace MeshScripting

// The channel as the script's element type: Color32 (valueType non-zero) or Color
// for colours, Vector2/3/4 by dimension otherwise; false (out empty) for another dimension.
bool AllocExtractMeshComponentFromScript(const Mesh& mesh, int channel, int valueType, int dimension,
                                         std::vector<uint8_t>& out);
// False for a null array with a non-zero count: such a call is refused unread.
bool SetMeshComponentFromArrayFromScript(Mesh& mesh, int channel, int valueType, int dimension, const void* array,
                                         int count);
void AllocExtractMeshIndicesFromScript(const Mesh& mesh, int subMesh, bool applyBaseVertex, std::vector<int32_t>& out);
bool SetMeshIndicesFromScript(Mesh& mesh, int subMesh, GfxPrimitiveType topology, const int32_t* indices, int count,
                              bool calculateBounds, int baseVertex);
