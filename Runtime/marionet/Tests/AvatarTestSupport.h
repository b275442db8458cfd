/*
 * Builds small avatars in code and wraps one in the records needed to evaluate it. The two
 * builders share a signature, so a test can hand either one to Animator, which creates the avatar
 * first and then the input, memory, workspace and output made for it. A frame is RootMotionStage
 * followed by AnimationStage, since the final pose is placed by the root transform the first stage
 * accumulates. The avatar and its records come from one allocator that the owning struct holds.
 */
#pragma once
// Synthetic rigs for the avatar tests, built in a chained allocator and held
// the way the avatar asset holds its constant (allocator, size, root):
//
//   avatar_test_support::AvatarOwner owner;
//   owner.m_Avatar = avatar_test_support::SyntheticHumanoid(owner.m_Allocator);   // 25 bones and a prop
//   owner.m_Avatar = avatar_test_support::RodChain(owner.m_Allocator);            // generic, root motion on node 1
//   avatar_test_support::Animator animator(avatar_test_support::SyntheticHumanoid);  // its records, two stages
#include "Runtime/marionet/animation/Avatar.h"
#include "Runtime/marionet/animation/AvatarTransfer.h"
#include "Runtime/marionet/human/HumanRetarget.h"

#include <cstdint>
#include <random>

namespace avatar_test_support
{
using namespace marionet;
using marionet::animation::AvatarConstant;
using math::float3;
using math::float4;
using math::trsX;

// The constant points into m_Allocator, so it must not be used after its owner is gone.
struct AvatarOwner
{
    memory::ChainedAllocator m_Allocator{4096, kMemAnimation};
    AvatarConstant* m_Avatar = nullptr;
    uint32_t m_AvatarSize = 0;

    static const char* GetTypeString() { return "AvatarOwner"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // Transfer functions that offer SetUserData are given the allocator, so a constant that is
        // read can be placed there. The requires test lets the others compile without that call.
        if constexpr (requires { transfer.SetUserData(nullptr); })
            transfer.SetUserData(&m_Allocator);
        // The size travels with the pointer because the constant is handled as one block.
        TransferBlobSerialize(m_Avatar, "m_Avatar", m_AvatarSize, "m_AvatarSize", transfer);
    }
};

inline uint32_t NodeID(uint32_t node)
{
    // The IDs are distinct and differ from the node index, so mixing the two up shows in a test:
    // node 0 gives 4096 and node 26 gives 4096 + 442 = 4538.
    return 0x1000u + 17u * node;
}

// Node 0 the root, node b + 1 human bone b (its parent the bone's human parent),
// node 26 a prop under the right hand. Joint frames of kinds 0 to 2 with limits
// of their own; bones point down the legs and up the spine so limbs bend.
inline AvatarConstant* SyntheticHumanoid(memory::Allocator& allocator, uint32_t seed = 21)
{
    using namespace marionet::human;
    // The engine is seeded so that the rig can be rebuilt. The draws share one sequence, so adding
    // or moving one changes the frames and limits of later bones.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_real_distribution<float> range(0.5f, 1.5f);
    const int32_t humanNodes = kLastBone + 1;
    // The avatar skeleton has one node more, the prop, and no joint axes. The human skeleton has
    // one set of axes per bone.
    skeleton::Skeleton* avatarSkeleton = skeleton::CreateSkeleton(humanNodes + 1, 0, allocator);
    skeleton::Skeleton* humanSkeleton = skeleton::CreateSkeleton(humanNodes, kLastBone, allocator);
    skeleton::SkeletonPose* reference = skeleton::CreateSkeletonPose<trsX>(humanSkeleton, allocator);
    skeleton::SkeletonPose* avatarPose = skeleton::CreateSkeletonPose<trsX>(avatarSkeleton, allocator);
    skeleton::SkeletonPose* defaultPose = skeleton::CreateSkeletonPose<trsX>(avatarSkeleton, allocator);
    Human* human = memory::New<Human>(allocator);
    // A node has the same ID in both skeletons, which ties the human skeleton to the avatar's. No
    // index map is passed on.
    for (int32_t node = 0; node < humanNodes; ++node)
        humanSkeleton->m_ID[node] = avatarSkeleton->m_ID[node] = NodeID(uint32_t(node));
    for (int32_t bone = 0; bone < kLastBone; ++bone)
    {
        const int32_t node = bone + 1;
        // Bones are shifted by one to make room for the root, so a parent of -1 becomes node 0.
        humanSkeleton->m_Node[node].m_ParentId = avatarSkeleton->m_Node[node].m_ParentId = HumanBoneParent(bone) + 1;
        humanSkeleton->m_Node[node].m_AxesId = bone;
        math::Axes& axes = humanSkeleton->m_AxesArray[bone];
        axes.m_Type = uint32_t(bone % 3);
        // The three parts are at most 0.2 against a w of 1, so the frames tilt by less than about
        // 39 degrees. That is enough to expose a skipped rotation without turning a joint over.
        axes.m_PreQ = math::normalize(float4(0.2f * unit(random), 0.2f * unit(random), 0.2f * unit(random), 1.0f));
        axes.m_PostQ = math::normalize(float4(0.2f * unit(random), 0.2f * unit(random), 0.2f * unit(random), 1.0f));
        axes.m_Sgn = float3(unit(random) < 0 ? -1.0f : 1.0f, 1.0f, 1.0f);
        // The minimum lies between -1.5 and -0.5 and the maximum between 0.5 and 1.5, so zero is
        // inside the limits, which are generally not symmetric.
        axes.m_Limit.m_Min = float3(-range(random), -range(random), -range(random));
        axes.m_Limit.m_Max = float3(range(random), range(random), range(random));
        axes.m_Length = 0.1f;
        // This relies on the leg bones being numbered in one run from the left upper leg to the
        // right foot.
        const bool leg = bone >= kLeftUpperLeg && bone <= kRightFoot;
        const float side = (bone % 2 == 1) ? -1.0f : 1.0f;
        // Bones outside the special cases get a varied offset; bone 7 gets (0.15, 0.1, 0.02).
        float3 offset(0.05f * float(bone % 4), 0.1f, 0.02f * float(bone % 3));
        // The hips stand 1 m up and the upper legs start 0.1 m to either side. The lower leg is
        // then set 0.03 forward and the foot 0.03 back, which leaves the knee slightly bent. A
        // perfectly straight leg would give the solver no direction to bend in.
        if (bone == kHips)
            offset = float3(0.0f, 1.0f, 0.0f);
        else if (bone == kLeftUpperLeg || bone == kRightUpperLeg)
            offset = float3(0.1f * side, -0.05f, 0.0f);
        else if (leg)
            offset = float3(0.0f, -0.4f, bone <= kRightLowerLeg ? 0.03f : -0.03f);
        reference->m_X[node].t = offset;
        human->m_HumanBoneIndex[bone] = node;
    }
    human->m_Skeleton.Reset(humanSkeleton);
    human->m_SkeletonPose.Reset(reference);
    human->m_LeftHand.Reset(memory::New<hand::Hand>(allocator));
    human->m_RightHand.Reset(memory::New<hand::Hand>(allocator));
    // The copy fills the nodes the two skeletons share. The prop is not part of the human pose, so
    // it is set by hand, and this must happen before the pose is copied on to the default pose.
    skeleton::SkeletonPoseCopy(reference, avatarPose);
    avatarSkeleton->m_ID[humanNodes] = NodeID(uint32_t(humanNodes));
    avatarSkeleton->m_Node[humanNodes].m_ParentId = kRightHand + 1;
    avatarPose->m_X[humanNodes].t = float3(0.0f, 0.2f, 0.0f);
    skeleton::SkeletonPoseCopy(avatarPose, defaultPose);
    // The null skeleton and the -1 mean that there is no root motion node.
    return animation::CreateAvatarConstant(avatarSkeleton, avatarPose, defaultPose, human, nullptr, -1, trsX(),
                                           allocator);
}

// A generic rod: root, handle, three sections and a tip; root motion on the handle.
inline AvatarConstant* RodChain(memory::Allocator& allocator, uint32_t = 0)
{
    // The unnamed seed parameter is there to match the humanoid builder's signature; nothing here
    // is random.
    const int32_t nodes = 6;
    skeleton::Skeleton* rod = skeleton::CreateSkeleton(nodes, 0, allocator);
    skeleton::SkeletonPose* pose = skeleton::CreateSkeletonPose<trsX>(rod, allocator);
    for (int32_t node = 0; node < nodes; ++node)
    {
        rod->m_ID[node] = NodeID(uint32_t(node));
        // Each node hangs from the one before, and the root gets -1. With 0.5 m per link the tip
        // is 5 * 0.5 = 2.5 m up.
        rod->m_Node[node].m_ParentId = node - 1;
        pose->m_X[node].t = float3(0.0f, node == 0 ? 0.0f : 0.5f, 0.0f);
    }
    // Root motion sits on node 1, so a skeleton of the first two nodes, with the same IDs and
    // parents, reaches from the root to it.
    skeleton::Skeleton* rootMotion = skeleton::CreateSkeleton(2, 0, allocator);
    for (int32_t node = 0; node < 2; ++node)
    {
        rootMotion->m_ID[node] = rod->m_ID[node];
        rootMotion->m_Node[node] = rod->m_Node[node];
    }
    // One pose serves as both the avatar pose and the default pose. The null human makes the
    // avatar generic.
    return animation::CreateAvatarConstant(rod, pose, pose, nullptr, rootMotion, 1, pose->m_X[1], allocator);
}
// One animator's records over an avatar, as the animation components hold them.
struct Animator
{
    explicit Animator(AvatarConstant* (*make)(memory::Allocator&, uint32_t), bool keepHierarchy = false)
    {
        // The avatar must exist first, because the records below are created from it.
        m_Avatar = make(m_Allocator, 21);
        m_Input = animation::CreateAvatarInput(m_Avatar, m_Allocator);
        m_Memory = animation::CreateAvatarMemory(m_Avatar, m_Allocator);
        m_Workspace = animation::CreateAvatarWorkspace(m_Avatar, m_Allocator);
        m_Output = animation::CreateAvatarOutput(m_Avatar, keepHierarchy, false, m_Allocator);
        // This step supplies the motion output, without which Motion() would dereference null.
        animation::AllocateAvatarOuputForBindings(m_Output, true, nullptr, m_Allocator);
    }
    ~Animator()
    {
        // The records go in reverse order of creation. The avatar is not destroyed separately and
        // stays in m_Allocator.
        animation::DestroyAvatarOutput(m_Output, m_Allocator);
        animation::DestroyAvatarWorkspace(m_Workspace, m_Allocator);
        animation::DestroyAvatarMemory(m_Memory, m_Allocator);
        animation::DestroyAvatarInput(m_Input, m_Allocator);
    }
    animation::MotionOutput& Motion() { return *m_Output->m_MotionOutput; }
    void RootMotionStage(float dt)
    {
        // The time step is held in two places, the input and the motion output, and the two must
        // agree.
        m_Input->m_DeltaTime = dt;
        Motion().m_DeltaTime = dt;
        animation::EvaluateAvatarDX(m_Avatar, m_Input, m_Memory, m_Workspace, m_Output);
        animation::EvaluateAvatarX(m_Avatar, m_Input, m_Output, m_Memory, m_Workspace);
        // The flag is updated last so that both passes above still see a first evaluation.
        animation::UpdateAvatarMemoryFirstEvalFlag(m_Memory, dt);
    }
    void AnimationStage(bool singleSource = true)
    {
        // Retargeting fills the local pose, IK then adjusts it, and the end pass produces the
        // character's pose. Swapping the first two would overwrite the solved limbs.
        animation::EvaluateAvatarRetarget(m_Avatar, m_Input, m_Output, m_Memory, m_Workspace, singleSource);
        animation::EvaluateAvatarIK(m_Avatar, m_Input, m_Output, m_Memory, m_Workspace, m_Workspace->m_IKHintsFromPose);
        animation::EvaluateAvatarEnd(m_Avatar, m_Input, m_Output, m_Memory, m_Workspace);
    }

    // Declared first, so it is destroyed last, after the destructor has returned the records to
    // it.
    memory::ChainedAllocator m_Allocator{4096, kMemAnimation};
    AvatarConstant* m_Avatar = nullptr;
    animation::AvatarInput* m_Input = nullptr;
    animation::AvatarMemory* m_Memory = nullptr;
    animation::AvatarWorkspace* m_Workspace = nullptr;
    animation::AvatarOutput* m_Output = nullptr;
};

} // namespace avatar_test_support
