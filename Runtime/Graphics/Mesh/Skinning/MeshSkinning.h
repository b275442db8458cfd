#pragma once
// A mesh's stream 0 deformed on the CPU in one call: the active blend shapes
// at the given weights, then its bones at the given poses.
//
//   dynamic_array<uint8_t> out(kMemTempAlloc);
//   if (DeformMeshOnCPU(*mesh, 4, poses, poseCount, weights, weightCount, out)) ...   // stream 0 layout
//
// Refuses (false) a mesh whose stream 0 does not start with float positions,
// or whose bone indices reach past the poses. Main thread (reads the mesh).
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/Matrix4x4.h"

#include <cstdint>

class Mesh;
struct SkinMeshInfo;

bool DeformMeshOnCPU(Mesh& mesh, int bonesPerVertex, const Matrix4x4f* poses, int poseCount, const float* weights,
                     int weightCount, dynamic_array<uint8_t>& out);
// Its main-thread half: the same checks, out sized and info filled (pointing into the mesh,
// poses, weights and out, which must outlive it); DeformSkinnedMesh(info) then runs on any thread.
bool PrepareMeshDeformationOnCPU(Mesh& mesh, int bonesPerVertex, const Matrix4x4f* poses, int poseCount,
                                 const float* weights, int weightCount, dynamic_array<uint8_t>& out,
                                 SkinMeshInfo& info);
