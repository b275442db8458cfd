#pragma once
// Retargeting: a human pose (muscles, translation DoFs, root, goals) onto one
// character's skeleton, with twist spread along the limbs.
//
//   RetargetTo(human, pose, nullptr, rootX, outPose, local, global);
//   ... IK ...
//   TwistSolve(human, local, global);
//
// Pure functions of caller-owned poses; the human constant is shared read-only.
#include "Runtime/marionet/human/Human.h"

namespace marionet
{
namespace human
{
// The human parent of a bone (-1 for the hips) and the muscle of each of its three axes (-1 for none).
int32_t HumanBoneParent(int32_t bone);
int32_t HumanBoneMuscle(int32_t bone, int32_t axis);

void Human2SkeletonPose(const Human& human, const HumanPose& pose, skeleton::SkeletonPose& local, int32_t bone);
// Bones 1 to 24, then the fingers of each hand the human has.
void Human2SkeletonPose(const Human& human, const HumanPose& pose, skeleton::SkeletonPose& local);
void RetargetToTDoF(const Human& human, const HumanPose& pose, const skeleton::SkeletonPose& reference,
                    skeleton::SkeletonPose& local, skeleton::SkeletonPose& global);
void RetargetTo(const Human& human, const HumanPose& poseA, const HumanPose* poseB, const math::trsX& x,
                HumanPose& out, skeleton::SkeletonPose& local, skeleton::SkeletonPose& global);
void HumanFixTwist(const Human& human, skeleton::SkeletonPose& local, skeleton::SkeletonPose& global, int32_t bone,
                   int32_t childBone, float factor);
void TwistSolve(const Human& human, skeleton::SkeletonPose& local, skeleton::SkeletonPose& global);
// Moves the end bone's twist (about its frame's X axis) onto the bone above,
// keeping the end bone's global rotation; stops below minimumDegrees.
void HumanFixEndDoF(const Human& human, skeleton::SkeletonPose& local, skeleton::SkeletonPose& global, int32_t bone,
                    int32_t endBone, float minimumDegrees, int32_t passes);
} // namespace human
} // namespace marionet
