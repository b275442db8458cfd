#pragma once
// Two-bone IK on a chain of three nodes (top, middle, end): stretch the bones
// near the end of their reach, bend and aim the chain at a goal, turn it about
// its axis towards a hint. The caller recomputes the chain's global transforms
// before each step (adjust length, IK, adjust hint).
//
//   Skeleton2BoneAdjustLength(skeleton, top, mid, end, goal, 0.1f, local, global);
//   Skeleton2BoneIK(skeleton, top, mid, end, goal, weight, local, global);
//   Skeleton2BoneAdjustHint(skeleton, top, mid, end, hint, weight, local, global, 0.05f);
//
// Pure functions of caller-owned poses: any thread, one pose per thread.
#include "Runtime/marionet/skeleton/Skeleton.h"

namespace marionet
{
namespace skeleton
{
void Skeleton2BoneAdjustLength(const Skeleton* skeleton, int32_t top, int32_t middle, int32_t end,
                               const math::float3& goal, float stretch, SkeletonPose* local, SkeletonPose* global);
void Skeleton2BoneAdjustHint(const Skeleton* skeleton, int32_t top, int32_t middle, int32_t end,
                             const math::float3& hint, float weight, SkeletonPose* local, SkeletonPose* global,
                             float threshold);
void Skeleton2BoneIK(const Skeleton* skeleton, int32_t top, int32_t middle, int32_t end, const math::float3& goal,
                     float weight, SkeletonPose* local, SkeletonPose* global);
} // namespace skeleton
} // namespace marionet
