#pragma once
// The human model: the human constant of a humanoid avatar, the human pose
// (body transform, goals, muscles, fingers, translation degrees of freedom),
// the 83-bit human mask and the arithmetic that clears, copies, adds, weights,
// mirrors, blends and layers poses.
//
//   HumanPose pose, layer, accumulator;
//   HumanPoseBlendBegin(accumulator);
//   HumanPoseBlendNode(accumulator, pose, 0.6f);
//   HumanPoseBlendEnd(accumulator, 0.6f);            // missing weight filled with identity
//   HumanPoseAddOverrideLayer(accumulator, layer, 0.5f, FullBodyMask());
//   math::trsX root = HumanComputeRootXform(human, globalPose);
//
// Pure functions of their arguments: poses belong to one job at a time, human
// constants are shared read-only. Poses hold no pointers.
#include "Runtime/Serialize/BlobOffsetPtr.h"
#include "Runtime/marionet/hand/Hand.h"
#include "Runtime/marionet/human/HumanNames.h"
#include "Runtime/marionet/skeleton/Skeleton.h"

#include <cstdint>

namespace marionet
{
namespace human
{
struct Handle
{
    math::trsX m_X;
    uint32_t m_ParentHumanIndex = 0xFFFFFFFFu;
    uint32_t m_ID = 0xFFFFFFFFu;
};

struct Collider
{
    math::trsX m_X;
    uint32_t m_Type = 1;
    uint32_t m_XMotionType = 0;
    uint32_t m_YMotionType = 0;
    uint32_t m_ZMotionType = 0;
    float m_MinLimitX = 0.0f;
    float m_MaxLimitX = 0.0f;
    float m_MaxLimitY = 0.0f;
    float m_MaxLimitZ = 0.0f;
};

struct Human
{
    math::trsX m_RootX;
    OffsetPtr<skeleton::Skeleton> m_Skeleton;
    OffsetPtr<skeleton::SkeletonPose> m_SkeletonPose;
    OffsetPtr<hand::Hand> m_LeftHand;
    OffsetPtr<hand::Hand> m_RightHand;
    uint32_t m_HandlesCount = 0;
    OffsetPtr<Handle> m_Handles;
    uint32_t m_ColliderCount = 0;
    OffsetPtr<Collider> m_ColliderArray;
    int32_t m_HumanBoneIndex[kLastBone];
    float m_HumanBoneMass[kLastBone];
    int32_t m_ColliderIndex[kLastBone];
    float m_Scale = 1.0f;
    float m_ArmTwist = 0.5f;
    float m_ForeArmTwist = 0.5f;
    float m_UpperLegTwist = 0.5f;
    float m_LegTwist = 0.5f;
    float m_ArmStretch = 0.05f;
    float m_LegStretch = 0.05f;
    float m_FeetSpacing = 0.0f;
    bool m_HasLeftHand = false;
    bool m_HasRightHand = false;
    bool m_HasTDoF = false;

    Human();

    // Version-1 data lacks bone 9 (UpperChest): called after a tolerant read of
    // such a human; with at most 24 bone indices read, those from 9 on move up by one.
    void TransferBackwardsCompatibility(size_t boneIndicesRead);
};

struct HumanGoal
{
    math::trsX m_X;
    float m_WeightT = 0.0f;
    float m_WeightR = 0.0f;
    math::float3 m_HintT;
    float m_HintWeightT = 0.0f;
};

struct HumanPose
{
    math::trsX m_RootX;
    math::float3 m_LookAtPosition;
    math::float4 m_LookAtWeight;
    HumanGoal m_GoalArray[kLastGoal];
    hand::HandPose m_LeftHandPose;
    hand::HandPose m_RightHandPose;
    float m_DoFArray[kLastMuscle];
    math::float3 m_TDoFArray[kLastTDoF];

    HumanPose() : m_LookAtWeight(0, 0, 0, 0), m_DoFArray{} {}
};

// 83 bits: 0 root, 1–55 muscles, 56–59 goals, 60–61 hands, 62–82 translation DoFs.
struct HumanPoseMask
{
    uint32_t word[3] = {0, 0, 0};

    bool test(uint32_t bit) const { return bit < 83 && ((word[bit / 32] >> (bit % 32)) & 1u) != 0; }
    void set(uint32_t bit, bool value = true)
    {
        if (bit >= 83)
            return;
        if (value)
            word[bit / 32] |= 1u << (bit % 32);
        else
            word[bit / 32] &= ~(1u << (bit % 32));
    }
    bool all() const;
};

constexpr uint32_t kMaskRootIndex = 0;
constexpr uint32_t kMaskDoFStartIndex = 1;
constexpr uint32_t kMaskGoalStartIndex = 56;
constexpr uint32_t kMaskLeftHand = 60;
constexpr uint32_t kMaskRightHand = 61;
constexpr uint32_t kMaskTDoFStartIndex = 62;

HumanPoseMask FullBodyMask();
bool MaskHasLeftFootGoal(const HumanPoseMask& mask);
bool MaskHasRightFootGoal(const HumanPoseMask& mask);

void HumanPoseClear(HumanPose& pose);
void HumanPoseClear(HumanPose& pose, const HumanPoseMask& mask);
// Muscles, fingers and translation DoFs; unless doNotCopyTransforms, the root and goal transforms too.
void HumanPoseCopy(HumanPose& destination, const HumanPose& source, bool doNotCopyTransforms = false);
void HumanPoseCopy(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask);
void HumanPoseAdd(HumanPose& out, const HumanPose& a, const HumanPose& b);
void HumanPoseSub(HumanPose& out, const HumanPose& a, const HumanPose& b);
void HumanPoseWeight(HumanPose& out, const HumanPose& in, float weight);
void HumanPoseMirror(HumanPose& out, const HumanPose& in);
void HumanPoseBlendBegin(HumanPose& accumulator);
void HumanPoseBlendNode(HumanPose& accumulator, const HumanPose& pose, float weight);
void HumanPoseBlendEnd(HumanPose& accumulator, float weightSum);
void HumanPoseAddOverrideLayer(HumanPose& pose, const HumanPose& layer, float weight, const HumanPoseMask& mask);
void HumanPoseAddAdditiveLayer(HumanPose& pose, const HumanPose& layer, float weight, const HumanPoseMask& mask);
void HumanPoseAdjustForMissingBones(const Human& human, HumanPose& pose);

math::float4 HumanComputeBoneMassCenter(const Human& human, const skeleton::SkeletonPose& global, int32_t bone);
math::float4 HumanComputeOrientation(const Human& human, const skeleton::SkeletonPose& global);
math::trsX HumanComputeRootXform(const Human& human, const skeleton::SkeletonPose& global);
math::float4 HumanGetGoalOrientationOffset(int32_t goal);
math::float4 HumanGetHintPosition(const Human& human, const skeleton::SkeletonPose& global, int32_t goal);
// The top, middle and end bones of a goal's limb.
void HumanGoalBones(int32_t goal, int32_t& top, int32_t& middle, int32_t& end);
} // namespace human
} // namespace marionet
