#pragma once
// The names of the human model's bones, muscles and translation degrees of
// freedom, and the bones of the four IK goals.
//
//   const char* name = marionet::human::BoneName(marionet::human::kLeftHand);   // "LeftHand"
//   int32_t bone = marionet::human::BoneFromTDoF(5);                            // kLeftUpperLeg
//
// Constant tables: any thread.
#include <cstdint>

namespace marionet
{
namespace human
{
enum Bones : int32_t
{
    kHips = 0,
    kLeftUpperLeg,
    kRightUpperLeg,
    kLeftLowerLeg,
    kRightLowerLeg,
    kLeftFoot,
    kRightFoot,
    kSpine,
    kChest,
    kUpperChest,
    kNeck,
    kHead,
    kLeftShoulder,
    kRightShoulder,
    kLeftUpperArm,
    kRightUpperArm,
    kLeftLowerArm,
    kRightLowerArm,
    kLeftHand,
    kRightHand,
    kLeftToes,
    kRightToes,
    kLeftEye,
    kRightEye,
    kJaw,
    kLastBone
};

enum Goal : int32_t
{
    kLeftFootGoal = 0,
    kRightFootGoal,
    kLeftHandGoal,
    kRightHandGoal,
    kLastGoal
};

constexpr int32_t kLastMuscle = 55;
constexpr int32_t kLastTDoF = 21;

// Names of bones below 25 and muscles below 55; "" beyond.
const char* BoneName(uint32_t bone);
const char* MuscleName(uint32_t muscle);
// The bone of a translation degree of freedom; -1 outside 0 to 20.
int32_t BoneFromTDoF(int32_t tdof);
// The goal bone of goal 0 to 3 (left foot, right foot, left hand, right hand).
int32_t GoalBone(int32_t goal);
} // namespace human

namespace hand
{
constexpr int32_t kLastFinger = 5;
constexpr int32_t kLastFingerDoF = 4;
// "Thumb" … "Little" for 0 to 4, "1 Stretched" … "3 Stretched" for 0 to 3; "" beyond.
const char* FingerName(uint32_t finger);
const char* FingerDoFName(uint32_t dof);
} // namespace hand
} // namespace marionet
