#pragma once
// Bounds of a skinned mesh from its bones: each bone's bind-space box (from the
// mesh) carried by that bone's pose.
//
//   MinMaxAABB box;
//   if (CalculateBoneBasedBounds(*mesh, poses, poseCount, box) && box.IsValid()) ...
//
// Bones no vertex uses are skipped, so every bone may be skipped and the box
// stay empty: callers check IsValid before handing it to culling.
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"

class Mesh;

// False when the pose count does not cover the mesh's bone indices or its bone
// boxes; true otherwise, the box possibly empty.
bool CalculateBoneBasedBounds(Mesh& mesh, const Matrix4x4f* poses, int poseCount, MinMaxAABB& out);
