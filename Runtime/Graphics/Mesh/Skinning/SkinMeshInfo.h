#pragma once
// One CPU (or GPU) deformation of a skinned mesh: blend shapes added to a copy
// of stream 0, then every vertex skinned by 1, 2 or 4 bones.
//
//   SkinMeshInfo* info = SkinMeshInfo::Allocate(boneCount, activeBlendShapes);
//   info->bonesPerVertex = 4; info->compactSkin = mesh->GetBoneWeights(4); ...
//   info->outVertices = destination;
//   DeformSkinnedMeshJob(info);          // releases the record when releaseAfterJob is set
//
// The record itself is the device's (Runtime/GfxDevice/SkinMeshInfo.h).
#include "Runtime/GfxDevice/SkinMeshInfo.h"

void DeformSkinnedMesh(SkinMeshInfo& info);
// Job form: takes the mapped destination, deforms, releases when asked.
void DeformSkinnedMeshJob(SkinMeshInfo* info);

// Portable skinning (the SkinGenericCPU family); bones per vertex other than 1,
// 2 or 4 skin nothing.
void SkinMeshCPU(const SkinMeshInfo& info);
// The vector kernels; false when tangents are skinned without normals.
bool SkinMeshOptimizedMobile(const SkinMeshInfo& info);
