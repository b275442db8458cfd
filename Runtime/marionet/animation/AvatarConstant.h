#pragma once
// The avatar constant: a rig's whole skeleton with its pose and default pose,
// the optional human description with the maps between the human and the
// avatar skeleton, and the skeleton that evaluates generic root motion.
//
//   AvatarConstant* avatar = CreateAvatarConstant(skeleton, pose, defaultPose, human, nullptr, -1,
//                                                 math::trsX::identity(), allocator);
//   std::string reason;
//   if (!IsAvatarConstantValid(*avatar, &reason)) ...   // refuse it: the passes index by its arrays
//   DestroyAvatarConstant(avatar, allocator);           // not the objects it refers to
//
// A constant is built or read on one thread and shared read-only afterwards.
#include "Runtime/marionet/human/Human.h"
#include "Runtime/marionet/memory/Allocator.h"
#include "Runtime/marionet/skeleton/Skeleton.h"

#include <cstdint>
#include <string>

namespace marionet
{
namespace animation
{
struct alignas(16) AvatarConstant
{
    OffsetPtr<skeleton::Skeleton> m_AvatarSkeleton;
    OffsetPtr<skeleton::SkeletonPose> m_AvatarSkeletonPose;
    OffsetPtr<skeleton::SkeletonPose> m_DefaultPose;
    uint32_t m_SkeletonNameIDCount = 0;
    OffsetPtr<uint32_t> m_SkeletonNameIDArray;
    OffsetPtr<human::Human> m_Human;
    uint32_t m_HumanSkeletonIndexCount = 0;
    OffsetPtr<int32_t> m_HumanSkeletonIndexArray;
    uint32_t m_HumanSkeletonReverseIndexCount = 0;
    OffsetPtr<int32_t> m_HumanSkeletonReverseIndexArray;
    int32_t m_RootMotionBoneIndex = -1;
    math::trsX m_RootMotionBoneX;
    OffsetPtr<skeleton::Skeleton> m_RootMotionSkeleton;
    OffsetPtr<skeleton::SkeletonPose> m_RootMotionSkeletonPose;
    uint32_t m_RootMotionSkeletonIndexCount = 0;
    OffsetPtr<int32_t> m_RootMotionSkeletonIndexArray;

    // A human whose skeleton has nodes: the humanoid passes run.
    bool isHuman() const
    {
        return !m_Human.IsNull() && !m_Human->m_Skeleton.IsNull() && m_Human->m_Skeleton->m_Count > 0;
    }
    uint32_t AvatarNodeCount() const { return m_AvatarSkeleton.IsNull() ? 0 : m_AvatarSkeleton->m_Count; }

    static const char* GetTypeString() { return "AvatarConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer); // AvatarTransfer.h
    // The former names of the two avatar skeleton fields; once, from the animator's class set-up.
    static void InitializeClass();
};

// Refers to the given objects (not copied); builds the index arrays between the
// human or root-motion skeleton and the avatar skeleton.
AvatarConstant* CreateAvatarConstant(skeleton::Skeleton* avatarSkeleton, skeleton::SkeletonPose* avatarSkeletonPose,
                                     skeleton::SkeletonPose* defaultPose, human::Human* human,
                                     skeleton::Skeleton* rootMotionSkeleton, int32_t rootMotionBoneIndex,
                                     const math::trsX& rootMotionBoneX, memory::Allocator& allocator);
// Frees the three index arrays and the record, not the objects it refers to.
void DestroyAvatarConstant(AvatarConstant* constant, memory::Allocator& allocator);

// Every index the passes follow lies inside its array: parents before their
// nodes, axes, human bones, hand bones, colliders, the three index arrays, the
// root-motion bone; node and id arrays present for their counts; poses as long
// as their skeletons. Every stored number finite, rotations of unit length,
// translations, scales and the human's numbers within 1e6, also as the poses
// chain down their skeletons. On failure, the first fault in words.
bool IsAvatarConstantValid(const AvatarConstant& constant, std::string* reason = nullptr);
bool IsSkeletonValid(const skeleton::Skeleton& skeleton, std::string* reason = nullptr);
} // namespace animation
} // namespace marionet
