#pragma once
// Full-body IK on a retargeted character: spine, neck, head and eyes turn
// towards the look-at target, feet and hands reach their goal positions (with
// stretch and hint), then the goal bones take their goal rotations.
//
//   RetargetTo(human, pose, nullptr, rootX, outPose, local, global);
//   SkeletonPoseComputeGlobal(skeleton, &local, &global);
//   FullBodySolve(human, outPose, local, global, scratch);   // local is the result
//
// Pure functions of caller-owned poses; the human constant is shared read-only.
#include "Runtime/marionet/human/HumanRetarget.h"

namespace marionet
{
namespace human
{
// The turn about the pivot that brings the look (from origin along
// rotate(rotation, axis)) onto the target, scaled by weight (1 full, 0 none).
math::float4 GetLookAtDeltaQ(const math::float3& pivot, const math::float3& origin, const math::float4& rotation,
                             const math::float3& axis, const math::float3& target, float weight);
// Gives the goal's end bone the global rotation target, then moves its twist
// onto the middle bone (global is up to date for the bone's parent).
void ReachGoalRotation(const Human& human, const math::float4& target, int32_t goal, skeleton::SkeletonPose& local,
                       skeleton::SkeletonPose& global, skeleton::SkeletonPose& scratch);
void FullBodySolve(const Human& human, const HumanPose& pose, skeleton::SkeletonPose& local,
                   skeleton::SkeletonPose& global, skeleton::SkeletonPose& scratch);
} // namespace human
} // namespace marionet
