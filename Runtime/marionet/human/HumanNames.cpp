/*
 * Looks up the fixed names and bone links of the human model in constant tables. Each lookup tests
 * its index first and falls back to an empty string or -1, so a caller can probe past the end
 * without a check of its own. The tables carry no keys: position alone gives an entry its meaning,
 * so their order has to match the enums in the header and the muscle numbers used for retargeting.
 * The returned strings are literals, which live as long as the program and must not be freed.
 */
#include "Runtime/marionet/human/HumanNames.h"

namespace marionet
{
namespace human
{
namespace
{
// Ordered as the Bones enum: kLeftHand is 18 and so is "LeftHand". A new bone needs its name at
// the same position; with a name too few the array still compiles, and its last entry is a null
// pointer.
const char* const kBoneNames[kLastBone] = {
    "Hips",          "LeftUpperLeg",  "RightUpperLeg", "LeftLowerLeg", "RightLowerLeg", "LeftFoot",     "RightFoot",
    "Spine",         "Chest",         "UpperChest",    "Neck",         "Head",          "LeftShoulder", "RightShoulder",
    "LeftUpperArm",  "RightUpperArm", "LeftLowerArm",  "RightLowerArm", "LeftHand",     "RightHand",    "LeftToes",
    "RightToes",     "LeftEye",       "RightEye",      "Jaw"};

// The index is the muscle's slot in HumanPose::m_DoFArray. The order goes by body part, not by
// bone number: 0 to 14 spine to head, 15 to 20 eyes and jaw, 21 to 28 left leg, 29 to 36 right
// leg, 37 to 45 left arm, 46 to 54 right arm. A leg muscle has its right twin 8 further on, an arm
// muscle 9: 24 and 32 are the two lower leg stretches.
const char* const kMuscleNames[kLastMuscle] = {"Spine Front-Back",
                                               "Spine Left-Right",
                                               "Spine Twist Left-Right",
                                               "Chest Front-Back",
                                               "Chest Left-Right",
                                               "Chest Twist Left-Right",
                                               "UpperChest Front-Back",
                                               "UpperChest Left-Right",
                                               "UpperChest Twist Left-Right",
                                               "Neck Nod Down-Up",
                                               "Neck Tilt Left-Right",
                                               "Neck Turn Left-Right",
                                               "Head Nod Down-Up",
                                               "Head Tilt Left-Right",
                                               "Head Turn Left-Right",
                                               "Left Eye Down-Up",
                                               "Left Eye In-Out",
                                               "Right Eye Down-Up",
                                               "Right Eye In-Out",
                                               "Jaw Close",
                                               "Jaw Left-Right",
                                               "Left Upper Leg Front-Back",
                                               "Left Upper Leg In-Out",
                                               "Left Upper Leg Twist In-Out",
                                               "Left Lower Leg Stretch",
                                               "Left Lower Leg Twist In-Out",
                                               "Left Foot Up-Down",
                                               "Left Foot Twist In-Out",
                                               "Left Toes Up-Down",
                                               "Right Upper Leg Front-Back",
                                               "Right Upper Leg In-Out",
                                               "Right Upper Leg Twist In-Out",
                                               "Right Lower Leg Stretch",
                                               "Right Lower Leg Twist In-Out",
                                               "Right Foot Up-Down",
                                               "Right Foot Twist In-Out",
                                               "Right Toes Up-Down",
                                               "Left Shoulder Down-Up",
                                               "Left Shoulder Front-Back",
                                               "Left Arm Down-Up",
                                               "Left Arm Front-Back",
                                               "Left Arm Twist In-Out",
                                               "Left Forearm Stretch",
                                               "Left Forearm Twist In-Out",
                                               "Left Hand Down-Up",
                                               "Left Hand In-Out",
                                               "Right Shoulder Down-Up",
                                               "Right Shoulder Front-Back",
                                               "Right Arm Down-Up",
                                               "Right Arm Front-Back",
                                               "Right Arm Twist In-Out",
                                               "Right Forearm Stretch",
                                               "Right Forearm Twist In-Out",
                                               "Right Hand Down-Up",
                                               "Right Hand In-Out"};

// Hips, eyes and jaw have no entry. Each limb runs from its root to its tip, with the right twin 4
// further on: 13 is kLeftShoulder, 17 is kRightShoulder.
const int32_t kTDoFBones[kLastTDoF] = {kSpine,         kChest,         kUpperChest,   kNeck,         kHead,
                                       kLeftUpperLeg,  kLeftLowerLeg,  kLeftFoot,     kLeftToes,     kRightUpperLeg,
                                       kRightLowerLeg, kRightFoot,     kRightToes,    kLeftShoulder, kLeftUpperArm,
                                       kLeftLowerArm,  kLeftHand,      kRightShoulder, kRightUpperArm, kRightLowerArm,
                                       kRightHand};

// Ordered as the Goal enum: goal 2, kLeftHandGoal, gives kLeftHand.
const int32_t kGoalBones[kLastGoal] = {kLeftFoot, kRightFoot, kLeftHand, kRightHand};
} // namespace

// The index is unsigned, so a -1 converted by the caller becomes 4294967295 and fails the same
// single test as 25.
const char* BoneName(uint32_t bone) { return bone < uint32_t(kLastBone) ? kBoneNames[bone] : ""; }
const char* MuscleName(uint32_t muscle) { return muscle < uint32_t(kLastMuscle) ? kMuscleNames[muscle] : ""; }
// The index is signed, so both ends are tested. The -1 can go straight into HumanBoneParent, which
// answers -1 in turn.
int32_t BoneFromTDoF(int32_t tdof) { return tdof >= 0 && tdof < kLastTDoF ? kTDoFBones[tdof] : -1; }
int32_t GoalBone(int32_t goal) { return goal >= 0 && goal < kLastGoal ? kGoalBones[goal] : -1; }
} // namespace human

namespace hand
{
namespace
{
const char* const kFingerNames[kLastFinger] = {"Thumb", "Index", "Middle", "Ring", "Little"};
// Spread comes second, so the digit in a name is no guide to its index: "1 Stretched" is entry 0,
// but "2 Stretched" is entry 2.
const char* const kFingerDoFNames[kLastFingerDoF] = {"1 Stretched", "Spread", "2 Stretched", "3 Stretched"};
} // namespace

const char* FingerName(uint32_t finger) { return finger < uint32_t(kLastFinger) ? kFingerNames[finger] : ""; }
const char* FingerDoFName(uint32_t dof) { return dof < uint32_t(kLastFingerDoF) ? kFingerDoFNames[dof] : ""; }
} // namespace hand
} // namespace marionet
