#pragma once
// The per-animator records of an avatar and its evaluation passes: root motion
// (DX, then X) and animation (retarget, IK, end), with foot stabilisation.
//
//   AvatarInput* input = CreateAvatarInput(avatar, allocator);
//   AvatarMemory* memory = CreateAvatarMemory(avatar, allocator);
//   AvatarWorkspace* workspace = CreateAvatarWorkspace(avatar, allocator);
//   AvatarOutput* output = CreateAvatarOutput(avatar, false, false, allocator);
//   AllocateAvatarOuputForBindings(output, true, values, allocator);
//   // per frame: fill input and output->m_MotionOutput, then
//   EvaluateAvatarDX(avatar, input, memory, workspace, output);
//   EvaluateAvatarX(avatar, input, output, memory, workspace);
//   // ... the blended human pose into output->m_HumanPoseOutput, then
//   EvaluateAvatarRetarget(avatar, input, output, memory, workspace, singleSource);
//   EvaluateAvatarIK(avatar, input, output, memory, workspace, workspace->m_IKHintsFromPose);
//   EvaluateAvatarEnd(avatar, input, output, memory, workspace);   // output->m_SkeletonPose
//
// The passes run in animation jobs, one animator per job: they touch only that
// animator's records, read the shared constant and never allocate.
#include "Runtime/marionet/ValueArray.h"
#include "Runtime/marionet/animation/AvatarConstant.h"
#include "Runtime/marionet/animation/MotionOutput.h"

#include <cstdint>

namespace marionet
{
namespace animation
{
struct AvatarInput
{
    float m_DeltaTime = 0.0f;
    int32_t m_TargetIndex = -1;
    float m_TargetNormalizedTime = 1.0f; // read by the animation components only
    float m_FeetPivotActive = 1.0f;
    bool m_StabilizeFeet = false;
    bool m_SingleRetargetSource = false;
    bool m_GotoStateRequested = false; // read by the animation components only
    bool m_IKOnFeet = false;
    bool m_LinearVelocityBlending = false; // read by the animation components only
};

struct alignas(16) AvatarMemory
{
    math::trsX m_AvatarX;
    math::trsX m_LeftFootX;
    math::trsX m_RightFootX;
    math::float3 m_Pivot{0.0f, 0.0f, 0.0f};
    float m_PivotWeight = 0.5f;
    bool m_FirstEval = true;
    bool m_SkeletonPoseOutputReady = false;

    static const char* GetTypeString() { return "AvatarMemory"; }
    // The blob writer and sizer (memory images).
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_AvatarX, "m_AvatarX");
        transfer.Transfer(m_LeftFootX, "m_LeftFootX");
        transfer.Transfer(m_RightFootX, "m_RightFootX");
        transfer.Transfer(m_Pivot, "m_Pivot");
        transfer.Transfer(m_PivotWeight, "m_PivotWeight");
        transfer.Transfer(m_FirstEval, "m_FirstEval");
        transfer.Transfer(m_SkeletonPoseOutputReady, "m_SkeletonPoseOutputReady");
    }
};

struct alignas(16) AvatarWorkspace
{
    skeleton::SkeletonPose* m_SkeletonPoseLocal = nullptr;
    skeleton::SkeletonPose* m_SkeletonPoseWork = nullptr;
    skeleton::SkeletonPose* m_SkeletonPoseScratch = nullptr;
    math::trsX m_FrameAvatarX;
    bool m_IKHintsFromPose = false;
    bool m_IKActive = false;
    bool m_OutputPending = false;
};

struct AvatarOutput
{
    ValueArray* m_AnimatedValues = nullptr;
    ValueArrayMask* m_AnimatedValueMask = nullptr;
    skeleton::SkeletonPose* m_SkeletonPose = nullptr;
    skeleton::SkeletonPoseAffine* m_SkeletonPoseAffine = nullptr;
    MotionOutput* m_MotionOutput = nullptr;
    human::HumanPose* m_HumanPoseBase = nullptr;
    human::HumanPose* m_HumanPoseOutput = nullptr;
    bool m_ValuesWritten = false; // used by the animation components
};

struct AnimationNodeState
{
    ValueArray* m_Values = nullptr;
    ValueArrayMask* m_ValueMask = nullptr;
    MotionOutput* m_MotionOutput = nullptr;
    uint8_t m_MotionFlags = 0;
    human::HumanPose* m_HumanPose = nullptr;
    human::HumanPose* m_HumanPoseBase = nullptr;
    uint8_t m_HumanPoseFlags = 0;
};

AvatarInput* CreateAvatarInput(const AvatarConstant* constant, memory::Allocator& allocator);
void DestroyAvatarInput(AvatarInput* input, memory::Allocator& allocator);
AvatarMemory* CreateAvatarMemory(const AvatarConstant* constant, memory::Allocator& allocator);
void DestroyAvatarMemory(AvatarMemory* memory, memory::Allocator& allocator);
AvatarWorkspace* CreateAvatarWorkspace(const AvatarConstant* constant, memory::Allocator& allocator);
void DestroyAvatarWorkspace(AvatarWorkspace* workspace, memory::Allocator& allocator);
AvatarOutput* CreateAvatarOutput(const AvatarConstant* constant, bool keepHierarchy, bool unused,
                                 memory::Allocator& allocator);
void AllocateAvatarOuputForBindings(AvatarOutput* output, bool withMotion, const ValueArrayConstant* values,
                                    memory::Allocator& allocator);
void DeallocateAvatarOuputForBindings(AvatarOutput* output, memory::Allocator& allocator);
void DestroyAvatarOutput(AvatarOutput* output, memory::Allocator& allocator);

AnimationNodeState* CreateAnimationNodeState(const ValueArrayConstant* values, bool withRootMotion, bool isHuman,
                                             bool noSecondPose, memory::Allocator& allocator);
void DestroyAnimationNodeState(AnimationNodeState* state, memory::Allocator& allocator);
void CopyMotionOutput(const AnimationNodeState* source, AnimationNodeState* destination, bool hasRootMotion,
                      bool isHuman, const human::HumanPoseMask& mask);
void CopyHumanPoses(const AnimationNodeState* source, AnimationNodeState* destination,
                    const human::HumanPoseMask& mask);
void CopyAnimationNodeState(const AnimationNodeState* source, AnimationNodeState* destination, bool hasRootMotion,
                            bool isHuman, const human::HumanPoseMask& mask);
void ClearMotionOutput(AnimationNodeState* state);
void ClearHumanPoses(AnimationNodeState* state);

// "m_FirstEval" stays set until a frame with a non-zero time step has been evaluated.
void UpdateAvatarMemoryFirstEvalFlag(AvatarMemory* memory, float deltaTime);

void EvaluateAvatarDX(const AvatarConstant* constant, const AvatarInput* input, AvatarMemory* memory,
                      AvatarWorkspace* workspace, AvatarOutput* output);
void EvaluateAvatarX(const AvatarConstant* constant, const AvatarInput* input, AvatarOutput* output,
                     AvatarMemory* memory, AvatarWorkspace* workspace);
void EvaluateAvatarRetarget(const AvatarConstant* constant, const AvatarInput* input, AvatarOutput* output,
                            AvatarMemory* memory, AvatarWorkspace* workspace, bool singleSource);
void EvaluateAvatarIK(const AvatarConstant* constant, const AvatarInput* input, AvatarOutput* output,
                      AvatarMemory* memory, AvatarWorkspace* workspace, bool hintsFromPose);
void EvaluateAvatarEnd(const AvatarConstant* constant, const AvatarInput* input, AvatarOutput* output,
                       AvatarMemory* memory, AvatarWorkspace* workspace);
void SetIKOnFeet(bool left, const AvatarConstant* constant, const AvatarInput* input, AvatarMemory* memory,
                 AvatarWorkspace* workspace, AvatarOutput* output);
} // namespace animation
} // namespace marionet
