/*
 * Builds the records of an avatar evaluation and runs the passes that turn a human pose and root
 * motion into a skeleton pose. EvaluateAvatarDX corrects the root step in the motion output,
 * EvaluateAvatarX applies that step to m_AvatarX, EvaluateAvatarRetarget and EvaluateAvatarIK work
 * on the human skeleton's local pose, and EvaluateAvatarEnd carries it over to the avatar
 * skeleton. They hand over through the workspace and m_HumanPoseOutput, so they depend on this
 * order. AvatarMemory keeps the root, the feet and the pivot from one frame to the next.
 */
#include "Runtime/marionet/animation/Avatar.h"

#include "Runtime/marionet/human/FullBodyIK.h"

#include <cmath>

namespace marionet
{
namespace animation
{
namespace
{
using human::HumanPose;
using math::float3;
using math::float4;
using math::trsX;

// Takes the pointer by reference and nulls it, so a record that outlives its part doesn't keep a
// dangling pointer.
template <class T> void Free(T*& pointer, memory::Allocator& allocator)
{
    memory::Delete(allocator, pointer);
    pointer = nullptr;
}

HumanPose* CreateNeutralPose(memory::Allocator& allocator)
{
    HumanPose* pose = memory::New<HumanPose>(allocator);
    if (pose != nullptr)
        human::HumanPoseClear(*pose);
    return pose;
}

MotionOutput* CreateNeutralMotion(memory::Allocator& allocator)
{
    MotionOutput* motion = memory::New<MotionOutput>(allocator);
    if (motion != nullptr)
        MotionOutputClear(motion);
    return motion;
}

skeleton::SkeletonPose* CreatePose(const skeleton::Skeleton* skeleton, memory::Allocator& allocator)
{
    return skeleton != nullptr ? skeleton::CreateSkeletonPose<trsX>(skeleton, allocator) : nullptr;
}

// 2·atan of the tangent form of a rotation (x, y, z over w, |w| at least 1e-6).
float3 AngleVector(const float4& q)
{
    // Dividing by w gives q and -q the same angles. A quarter turn about x has x = w = 0.7071, so
    // the result is 2·atan(1), or π/2.
    const float w = std::fabs(q.w()) < 1e-6f ? 1e-6f : q.w();
    return float3(2.0f * math::atan(q.x() / w), 2.0f * math::atan(q.y() / w), 2.0f * math::atan(q.z() / w));
}

// Brings an angle in radians into -π to π by wrapping its size and putting the sign back, so
// opposite inputs give opposite results. For 4, fmod(7.1416, 6.2832) is 0.8584 and the result is
// -2.2832; for -4 it is 2.2832.
float WrapAngle(float x)
{
    const float kPi = 3.14159265f;
    const float wrapped = std::fmod(std::fabs(x) + kPi, 2.0f * kPi) - kPi;
    return x < 0.0f ? -wrapped : wrapped;
}

float Clamp(float value, float lo, float hi)
{
    return value < lo ? lo : (value > hi ? hi : value);
}

// Zeroes the weights only; goal transforms and hint positions stay readable, and EvaluateAvatarIK
// still stores the foot goals from them.
void ClearIKWeights(HumanPose& pose)
{
    for (human::HumanGoal& goal : pose.m_GoalArray)
        goal.m_WeightT = goal.m_WeightR = goal.m_HintWeightT = 0.0f;
    pose.m_LookAtWeight = float4(0.0f, 0.0f, 0.0f, 0.0f);
}

// The shared entry test of the human passes. It doesn't cover m_HumanPoseBase, m_MotionOutput or
// m_SkeletonPose, so a pass that uses one of these must test it itself.
bool Humanoid(const AvatarConstant* constant, const AvatarWorkspace* workspace, const AvatarOutput* output)
{
    return constant != nullptr && constant->isHuman() && workspace != nullptr &&
           workspace->m_SkeletonPoseLocal != nullptr && output != nullptr && output->m_HumanPoseOutput != nullptr;
}
} // namespace

AvatarInput* CreateAvatarInput(const AvatarConstant*, memory::Allocator& allocator)
{
    return memory::New<AvatarInput>(allocator);
}
void DestroyAvatarInput(AvatarInput* input, memory::Allocator& allocator)
{
    memory::Delete(allocator, input);
}

AvatarMemory* CreateAvatarMemory(const AvatarConstant*, memory::Allocator& allocator)
{
    return memory::New<AvatarMemory>(allocator);
}
void DestroyAvatarMemory(AvatarMemory* memory, memory::Allocator& allocator)
{
    memory::Delete(allocator, memory);
}

// A non-human avatar, or one without a skeleton, gets a workspace with no poses. The same happens
// when a pose can't be created, and Humanoid then makes the retarget, IK and end passes return
// early.
AvatarWorkspace* CreateAvatarWorkspace(const AvatarConstant* constant, memory::Allocator& allocator)
{
    AvatarWorkspace* workspace = memory::New<AvatarWorkspace>(allocator);
    if (workspace == nullptr || constant == nullptr || !constant->isHuman() || constant->m_AvatarSkeleton.IsNull())
        return workspace;
    // The three poses have the layout of the human skeleton, not the avatar's; EvaluateAvatarEnd
    // maps between the two.
    const skeleton::Skeleton* humanSkeleton = constant->m_Human->m_Skeleton.Get();
    workspace->m_SkeletonPoseLocal = CreatePose(humanSkeleton, allocator);
    workspace->m_SkeletonPoseWork = CreatePose(humanSkeleton, allocator);
    workspace->m_SkeletonPoseScratch = CreatePose(humanSkeleton, allocator);
    if (workspace->m_SkeletonPoseLocal == nullptr || workspace->m_SkeletonPoseWork == nullptr ||
        workspace->m_SkeletonPoseScratch == nullptr)
    {
        // All three or none: the passes test the first.
        skeleton::DestroySkeletonPose(workspace->m_SkeletonPoseLocal, allocator);
        skeleton::DestroySkeletonPose(workspace->m_SkeletonPoseWork, allocator);
        skeleton::DestroySkeletonPose(workspace->m_SkeletonPoseScratch, allocator);
        workspace->m_SkeletonPoseLocal = workspace->m_SkeletonPoseWork = workspace->m_SkeletonPoseScratch = nullptr;
    }
    return workspace;
}

void DestroyAvatarWorkspace(AvatarWorkspace* workspace, memory::Allocator& allocator)
{
    if (workspace == nullptr)
        return;
    skeleton::DestroySkeletonPose(workspace->m_SkeletonPoseLocal, allocator);
    skeleton::DestroySkeletonPose(workspace->m_SkeletonPoseWork, allocator);
    skeleton::DestroySkeletonPose(workspace->m_SkeletonPoseScratch, allocator);
    memory::Delete(allocator, workspace);
}

// Creates the parts that depend on the avatar alone; motion and animated values come from
// AllocateAvatarOuputForBindings. A null constant gives an output with no poses.
AvatarOutput* CreateAvatarOutput(const AvatarConstant* constant, bool keepHierarchy, bool, memory::Allocator& allocator)
{
    AvatarOutput* output = memory::New<AvatarOutput>(allocator);
    if (output == nullptr || constant == nullptr)
        return output;
    const skeleton::Skeleton* skeleton = constant->m_AvatarSkeleton.Get();
    const bool hasNodes = skeleton != nullptr && skeleton->m_Count > 0;
    const bool isHuman = constant->isHuman();
    // A human needs the local pose even when the hierarchy is kept, because EvaluateAvatarEnd
    // writes its result there. With a kept hierarchy a non-human gets neither skeleton pose;
    // without one, both kinds of avatar get both.
    if (hasNodes && (!keepHierarchy || isHuman))
        output->m_SkeletonPose = CreatePose(skeleton, allocator);
    if (hasNodes && !keepHierarchy)
        output->m_SkeletonPoseAffine = skeleton::CreateSkeletonPose<math::affineX>(skeleton, allocator);
    if (isHuman)
    {
        output->m_HumanPoseBase = CreateNeutralPose(allocator);
        output->m_HumanPoseOutput = CreateNeutralPose(allocator);
    }
    return output;
}

// Overwrites the pointers without freeing what they held, so a second call on the same output must
// follow DeallocateAvatarOuputForBindings.
void AllocateAvatarOuputForBindings(AvatarOutput* output, bool withMotion, const ValueArrayConstant* values,
                                    memory::Allocator& allocator)
{
    if (output == nullptr)
        return;
    if (withMotion)
        output->m_MotionOutput = CreateNeutralMotion(allocator);
    output->m_AnimatedValues = CreateValueArray(values, allocator);
    output->m_AnimatedValueMask = CreateValueArrayMask(values, allocator);
}

// Frees only what depends on the bindings and leaves the poses, so the output can be bound again.
// The pointers end up null because DestroyAvatarOutput runs this once more on the same output.
void DeallocateAvatarOuputForBindings(AvatarOutput* output, memory::Allocator& allocator)
{
    if (output == nullptr)
        return;
    Free(output->m_MotionOutput, allocator);
    DestroyValueArray(output->m_AnimatedValues, allocator);
    DestroyValueArrayMask(output->m_AnimatedValueMask, allocator);
    output->m_AnimatedValues = nullptr;
    output->m_AnimatedValueMask = nullptr;
}

void DestroyAvatarOutput(AvatarOutput* output, memory::Allocator& allocator)
{
    if (output == nullptr)
        return;
    DeallocateAvatarOuputForBindings(output, allocator);
    skeleton::DestroySkeletonPose(output->m_SkeletonPose, allocator);
    skeleton::DestroySkeletonPose(output->m_SkeletonPoseAffine, allocator);
    Free(output->m_HumanPoseBase, allocator);
    Free(output->m_HumanPoseOutput, allocator);
    memory::Delete(allocator, output);
}

AnimationNodeState* CreateAnimationNodeState(const ValueArrayConstant* values, bool withRootMotion, bool isHuman,
                                             bool noSecondPose, memory::Allocator& allocator)
{
    AnimationNodeState* state = memory::New<AnimationNodeState>(allocator);
    if (state == nullptr)
        return nullptr;
    state->m_Values = CreateValueArray(values, allocator);
    state->m_ValueMask = CreateValueArrayMask(values, allocator);
    // A human state gets a motion output even without root motion, as that record also holds the
    // foot goals and speeds.
    if (withRootMotion || isHuman)
        state->m_MotionOutput = CreateNeutralMotion(allocator);
    if (isHuman)
    {
        state->m_HumanPose = CreateNeutralPose(allocator);
        if (!noSecondPose)
            state->m_HumanPoseBase = CreateNeutralPose(allocator);
    }
    return state;
}

void DestroyAnimationNodeState(AnimationNodeState* state, memory::Allocator& allocator)
{
    if (state == nullptr)
        return;
    DestroyValueArray(state->m_Values, allocator);
    DestroyValueArrayMask(state->m_ValueMask, allocator);
    Free(state->m_MotionOutput, allocator);
    Free(state->m_HumanPose, allocator);
    Free(state->m_HumanPoseBase, allocator);
    memory::Delete(allocator, state);
}

void CopyMotionOutput(const AnimationNodeState* source, AnimationNodeState* destination, bool hasRootMotion,
                      bool isHuman, const human::HumanPoseMask& mask)
{
    if (source->m_MotionOutput != nullptr && destination->m_MotionOutput != nullptr)
        MotionOutputCopy(destination->m_MotionOutput, source->m_MotionOutput, hasRootMotion, isHuman, mask);
}

// Each pose is copied only if both states hold it; otherwise the destination keeps what it had, so
// a source without a base pose leaves an old base in place.
void CopyHumanPoses(const AnimationNodeState* source, AnimationNodeState* destination, const human::HumanPoseMask& mask)
{
    if (source->m_HumanPose != nullptr && destination->m_HumanPose != nullptr)
        human::HumanPoseCopy(*destination->m_HumanPose, *source->m_HumanPose, mask);
    if (source->m_HumanPoseBase != nullptr && destination->m_HumanPoseBase != nullptr)
        human::HumanPoseCopy(*destination->m_HumanPoseBase, *source->m_HumanPoseBase, mask);
}

// The mask is passed on for the motion and the human poses, not for the values. m_MotionFlags and
// m_HumanPoseFlags aren't copied, so the destination keeps its own.
void CopyAnimationNodeState(const AnimationNodeState* source, AnimationNodeState* destination, bool hasRootMotion,
                            bool isHuman, const human::HumanPoseMask& mask)
{
    if (source->m_Values != nullptr && destination->m_Values != nullptr)
        ValueArrayCopy<false>(source->m_Values, destination->m_Values);
    if (source->m_ValueMask != nullptr && destination->m_ValueMask != nullptr)
        CopyValueMask<false>(source->m_ValueMask, destination->m_ValueMask);
    CopyMotionOutput(source, destination, hasRootMotion, isHuman, mask);
    if (isHuman)
        CopyHumanPoses(source, destination, mask);
}

// The flags are reset even when the state has no motion output.
void ClearMotionOutput(AnimationNodeState* state)
{
    if (state->m_MotionOutput != nullptr)
        MotionOutputClear(state->m_MotionOutput);
    state->m_MotionFlags = 0;
}

void ClearHumanPoses(AnimationNodeState* state)
{
    if (state->m_HumanPose != nullptr)
        human::HumanPoseClear(*state->m_HumanPose);
    if (state->m_HumanPoseBase != nullptr)
        human::HumanPoseClear(*state->m_HumanPoseBase);
    state->m_HumanPoseFlags = 0;
}

// A step of zero leaves the flag as it is. EvaluateAvatarDX and SetIKOnFeet read the flag to know
// whether a stored pivot and feet exist, so clear it only after they have run for the frame.
void UpdateAvatarMemoryFirstEvalFlag(AvatarMemory* memory, float deltaTime)
{
    if (deltaTime != 0.0f)
        memory->m_FirstEval = false;
}

// Corrects the root step so that the pivot between the feet holds its place on the ground, then
// predicts the new root in m_FrameAvatarX. It must run before EvaluateAvatarX, which moves the
// m_AvatarX read here and takes the corrected step from the motion output.
void EvaluateAvatarDX(const AvatarConstant* constant, const AvatarInput* input, AvatarMemory* memory,
                      AvatarWorkspace* workspace, AvatarOutput* output)
{
    if (constant == nullptr || !constant->isHuman() || output == nullptr || output->m_MotionOutput == nullptr)
        return;
    MotionOutput* motion = output->m_MotionOutput;
    const float dt = motion->m_DeltaTime;
    // A zero step counts as no speed, which avoids the division and leads to the middle weight of
    // 0.5 below.
    const float speedLeft = dt != 0.0f ? math::length(motion->m_LeftFootDeltaX.t) / dt : 0.0f;
    const float speedRight = dt != 0.0f ? math::length(motion->m_RightFootDeltaX.t) / dt : 0.0f;
    trsX delta = MotionOutputGetDeltaTransform(motion);
    if (!memory->m_FirstEval)
    {
        // Where the feet were last frame, seen from this frame.
        auto previousFoot = [&](const trsX& goal, const trsX& footDelta)
        {
            // The delta leads from the old root to the new one, so this puts the current goal into
            // last frame's root space, where m_Pivot was stored.
            const trsX placed = math::mul(delta, goal);
            // Takes the foot's own movement back by adding the translation of the inverse foot
            // delta. Without rotation, a goal at z 0.2, a root step of 0.1 and a foot step of 0.05
            // give 0.3 - 0.05 = 0.25.
            return placed.t + math::quatMulVec(placed.q, math::quatMulVec(math::quatConj(footDelta.q), -footDelta.t));
        };
        const float3 a = previousFoot(motion->m_LeftFootGoalX, motion->m_LeftFootDeltaX);
        const float3 b = previousFoot(motion->m_RightFootGoalX, motion->m_RightFootDeltaX);
        // Uses last frame's weight, the one m_Pivot was stored with; the new weight is set only
        // further down. A different weight would show up as a false slide.
        const float3 pivot = a + (b - a) * memory->m_PivotWeight;
        const float3 correction = memory->m_Pivot - pivot;
        const float k = input->m_FeetPivotActive * motion->m_PivotFactor;
        // The height is dropped before the turn by delta.q. With k = 1, a stored pivot at z 0.22
        // against 0.25 here shortens an unrotated, unscaled step of 0.1 to 0.07.
        const float3 horizontal(k * correction.x(), 0.0f, k * correction.z());
        delta.t = delta.t + math::quatMulVec(delta.q, delta.s * horizontal);
        MotionOutputSetDeltaPosition(motion, delta.t);
    }
    // The midpoint serves when both feet are still. Otherwise the weight leans to the slower foot:
    // speeds of 3 left and 1 right with a factor of 1 give 0.75, three quarters of the way to the
    // right foot.
    float weight = 0.5f;
    if (speedLeft + speedRight > 0.0f)
        weight = (Clamp(speedLeft / (speedLeft + speedRight), 0.0f, 1.0f) - 0.5f) * motion->m_PivotFactor + 0.5f;
    memory->m_PivotWeight = weight;
    memory->m_Pivot = motion->m_LeftFootGoalX.t + (motion->m_RightFootGoalX.t - motion->m_LeftFootGoalX.t) * weight;
    // Only the translation is multiplied by the human scale. m_AvatarX itself stays as it was
    // until EvaluateAvatarX.
    workspace->m_FrameAvatarX =
        math::mul(memory->m_AvatarX, trsX(delta.t * constant->m_Human->m_Scale, delta.q, delta.s));
}

// Moves the stored root by the delta on each call, so a second call in one frame would move it
// twice. It also serves non-human avatars, whose delta is used unscaled.
void EvaluateAvatarX(const AvatarConstant* constant, const AvatarInput*, AvatarOutput* output, AvatarMemory* memory,
                     AvatarWorkspace*)
{
    if (output == nullptr || output->m_MotionOutput == nullptr)
        return;
    trsX delta = MotionOutputGetDeltaTransform(output->m_MotionOutput);
    if (constant != nullptr && constant->isHuman())
        delta.t = delta.t * constant->m_Human->m_Scale;
    memory->m_AvatarX = math::mul(memory->m_AvatarX, delta);
}

// Turns on full IK for one foot and, when stabilizing, limits how fast its goal may leave the
// stored foot. It expects the goal from EvaluateAvatarRetarget, which calls it after clearing the
// weights.
void SetIKOnFeet(bool left, const AvatarConstant* constant, const AvatarInput* input, AvatarMemory* memory,
                 AvatarWorkspace* workspace, AvatarOutput* output)
{
    if (!Humanoid(constant, workspace, output))
        return;
    const human::Human& human = *constant->m_Human;
    human::HumanGoal& goal =
        output->m_HumanPoseOutput->m_GoalArray[left ? human::kLeftFootGoal : human::kRightFootGoal];
    const trsX& avatarX = memory->m_AvatarX;
    const float4 inverse = math::quatConj(avatarX.q);
    // The gap between the root predicted by EvaluateAvatarDX and the current m_AvatarX, in the
    // avatar's axes. Its size raises the speed limits below; when the two agree, only the motion's
    // foot speeds count.
    const float3 ownT = math::quatMulVec(inverse, workspace->m_FrameAvatarX.t - avatarX.t);
    const float4 ownQ = math::quatMul(inverse, workspace->m_FrameAvatarX.q);
    goal.m_WeightT = goal.m_WeightR = 1.0f;

    const float dt = input->m_DeltaTime;
    // A step of 0 or less has no speed to limit by: the stored foot and the goal stay.
    if (input->m_StabilizeFeet && !memory->m_FirstEval && dt > 0.0f)
    {
        trsX& foot = left ? memory->m_LeftFootX : memory->m_RightFootX;
        const MotionOutput* motion = output->m_MotionOutput;
        const float speedT = motion == nullptr ? 0.0f : (left ? motion->m_LeftFootSpeedT : motion->m_RightFootSpeedT);
        const float speedQ = motion == nullptr ? 0.0f : (left ? motion->m_LeftFootSpeedQ : motion->m_RightFootSpeedQ);
        const float4 footInverse = math::quatConj(foot.q);
        // The wanted move and turn are taken in the stored foot's own axes; the step that updates
        // the foot turns them back.
        float3 d = math::quatMulVec(footInverse, goal.m_X.t - foot.t);
        float4 e = math::quatMul(footInverse, goal.m_X.q);
        const float distance = math::length(d);
        if (distance > 0.0f)
        {
            // Below 0.1 the foot is held still, and above 1 it may go twice as fast so that it can
            // catch up. With dt 0.02 and a distance of 0.1, u is 5: v = 0.8 allows 0.016 of the
            // way, v = 2 allows 0.08, and v = 3 reaches the goal.
            float v = math::length(ownT) / dt + speedT;
            v = v <= 0.1f ? 0.0f : v;
            const float limit = v > 1.0f ? 2.0f * v : v;
            const float u = distance / dt;
            d = d * ((limit < u ? limit : u) / u);
        }
        float3 a = AngleVector(e);
        const float angle = math::length(a);
        if (angle > 0.0f)
        {
            // The same limit for the turn, in radians per second: 10 degrees is the threshold for
            // holding still and 100 degrees the one for doubling.
            float v = math::length(AngleVector(ownQ)) / dt + speedQ;
            v = v <= 0.17453292f ? 0.0f : v;
            const float limit = v > 1.7453293f ? 2.0f * v : v;
            const float u = angle / dt;
            a = a * ((limit < u ? limit : u) / u);
            // Reverses AngleVector: the tangents of the half angles over w = 1, normalized. A
            // quarter turn about x gives (1, 0, 0, 1), or 0.7071 for x and w. The clamp stops just
            // short of π/2, where the tangent has no finite value.
            float h[3];
            for (int i = 0; i < 3; ++i)
                h[i] = std::tan(Clamp(0.5f * WrapAngle(a[i]), -1.5707954f, 1.5707954f));
            e = math::normalizeQuat(float4(h[0], h[1], h[2], 1.0f));
        }
        // foot refers to the avatar memory, so the limited place is stored there as well as given
        // to the goal.
        foot = trsX(foot.t + math::quatMulVec(foot.q, d * foot.s), math::quatMul(foot.q, e), foot.s);
        goal.m_X = foot;
    }
    // Moves the feet apart along the goal's own z axis, left by -spacing and right by +spacing.
    // Only x and z are changed, so the goal keeps its height.
    const float spacing = human.m_Scale * human.m_FeetSpacing;
    const float3 offset = math::quatMulVec(goal.m_X.q, float3(0.0f, 0.0f, left ? -spacing : spacing));
    goal.m_X.t = float3(goal.m_X.t.x() + avatarX.s.x() * offset.x(), goal.m_X.t.y(),
                        goal.m_X.t.z() + avatarX.s.z() * offset.z());
}

// Expects the pose to retarget in m_HumanPoseOutput and passes that same record on as the
// destination, so the input has to be copied out first.
void EvaluateAvatarRetarget(const AvatarConstant* constant, const AvatarInput* input, AvatarOutput* output,
                            AvatarMemory* memory, AvatarWorkspace* workspace, bool singleSource)
{
    if (!Humanoid(constant, workspace, output) || output->m_HumanPoseBase == nullptr)
        return;
    const human::Human& human = *constant->m_Human;
    const trsX x = memory->m_AvatarX;
    HumanPose& out = *output->m_HumanPoseOutput;
    HumanPose& base = *output->m_HumanPoseBase;
    // With a single source the output pose replaces the base and no second pose is passed.
    // Otherwise the existing base is kept and the output pose goes in beside it from a local copy.
    if (singleSource)
    {
        human::HumanPoseCopy(base, out, false);
        human::RetargetTo(human, base, nullptr, x, out, *workspace->m_SkeletonPoseLocal,
                          *workspace->m_SkeletonPoseWork);
    }
    else
    {
        HumanPose layered;
        human::HumanPoseCopy(layered, out, false);
        human::RetargetTo(human, base, &layered, x, out, *workspace->m_SkeletonPoseLocal,
                          *workspace->m_SkeletonPoseWork);
    }
    // Clears before the feet are set, as SetIKOnFeet raises their weights to 1. Weights a caller
    // set before this pass are lost.
    ClearIKWeights(out);
    if (input->m_IKOnFeet)
    {
        SetIKOnFeet(true, constant, input, memory, workspace, output);
        SetIKOnFeet(false, constant, input, memory, workspace, output);
    }
}

// Solves only if some look-at, goal or hint weight is above 0; hintsFromPose alone refreshes the
// hint positions without a solve.
void EvaluateAvatarIK(const AvatarConstant* constant, const AvatarInput*, AvatarOutput* output, AvatarMemory* memory,
                      AvatarWorkspace* workspace, bool hintsFromPose)
{
    if (!Humanoid(constant, workspace, output))
        return;
    const human::Human& human = *constant->m_Human;
    HumanPose& pose = *output->m_HumanPoseOutput;
    bool needed = pose.m_LookAtWeight.x() > 0.0f || pose.m_LookAtWeight.y() > 0.0f || pose.m_LookAtWeight.z() > 0.0f ||
                  pose.m_LookAtWeight.w() > 0.0f;
    for (const human::HumanGoal& goal : pose.m_GoalArray)
        needed = needed || goal.m_WeightT > 0.0f || goal.m_WeightR > 0.0f || goal.m_HintWeightT > 0.0f;
    skeleton::SkeletonPose& local = *workspace->m_SkeletonPoseLocal;
    skeleton::SkeletonPose& work = *workspace->m_SkeletonPoseWork;
    // Done even when nothing is solved, because EvaluateAvatarEnd starts from this local pose.
    local.m_X[0] = pose.m_RootX;
    if (needed || hintsFromPose)
    {
        skeleton::SkeletonPoseComputeGlobal(human.m_Skeleton.Get(), &local, &work);
        // The hints are read from the pose before the solve changes it, so they must be set before
        // FullBodySolve.
        if (hintsFromPose)
            for (int32_t g = 0; g < human::kLastGoal; ++g)
            {
                const float4 hint = human::HumanGetHintPosition(human, work, g);
                pose.m_GoalArray[g].m_HintT = float3(hint.x(), hint.y(), hint.z());
            }
        if (needed)
            human::FullBodySolve(human, pose, local, work, *workspace->m_SkeletonPoseScratch);
    }
    // Stored with or without a solve, so that SetIKOnFeet has a starting place next frame. The
    // weights are then cleared, so they don't carry over to a later solve.
    memory->m_LeftFootX = pose.m_GoalArray[human::kLeftFootGoal].m_X;
    memory->m_RightFootX = pose.m_GoalArray[human::kRightFootGoal].m_X;
    ClearIKWeights(pose);
}

// Starts from the avatar's default pose, puts the root at m_AvatarX and lays the human bones over
// it, which leaves unmapped nodes at their defaults.
void EvaluateAvatarEnd(const AvatarConstant* constant, const AvatarInput*, AvatarOutput* output, AvatarMemory* memory,
                       AvatarWorkspace* workspace)
{
    if (!Humanoid(constant, workspace, output) || output->m_SkeletonPose == nullptr ||
        constant->m_AvatarSkeletonPose.IsNull() || constant->m_HumanSkeletonIndexCount == 0)
        return;
    const human::Human& human = *constant->m_Human;
    const skeleton::Skeleton* humanSkeleton = human.m_Skeleton.Get();
    const skeleton::Skeleton* avatarSkeleton = constant->m_AvatarSkeleton.Get();
    skeleton::SkeletonPose& work = *workspace->m_SkeletonPoseWork;
    skeleton::SkeletonPose& pose = *output->m_SkeletonPose;
    // The twist is solved on a copy, so m_SkeletonPoseLocal stays as the IK pass left it.
    skeleton::SkeletonPoseCopy(workspace->m_SkeletonPoseLocal, &work);
    human::TwistSolve(human, work, *workspace->m_SkeletonPoseScratch);

    // The avatar node that stands for node 0, the root, of the human skeleton.
    const int32_t n = constant->m_HumanSkeletonIndexArray[0];
    skeleton::SkeletonPoseCopy(constant->m_AvatarSkeletonPose.Get(), &pose);
    pose.m_X[0] = memory->m_AvatarX;
    const bool hasHips = humanSkeleton->m_Count > 1;
    // The hips, placed under the human root, move under the avatar node of the human root.
    if (hasHips)
        skeleton::SkeletonPoseComputeGlobal(humanSkeleton, &work, &work, 1, 1);
    skeleton::SkeletonPoseComputeGlobal(avatarSkeleton, &pose, &pose, n, 0);
    // Swaps the hips' parent while they hold their global place. Without rotation, hips at x 6
    // under an avatar node at x 4 get a local x of 2. The chain up to n returns to local form
    // straight after, as the result is a local pose.
    work.m_X[0] = pose.m_X[n];
    skeleton::SkeletonPoseComputeLocal(avatarSkeleton, &pose, &pose, n, 0);
    if (hasHips)
        skeleton::SkeletonPoseComputeLocal(humanSkeleton, &work, &work, 1, 1);
    // Now the local transform of node n replaces the global one, which was needed only for the
    // hips. Without this the copy below would write a global transform into a local pose.
    work.m_X[0] = pose.m_X[n];
    skeleton::SkeletonPoseCopy(&work, &pose, constant->m_HumanSkeletonIndexCount,
                               constant->m_HumanSkeletonIndexArray.Get());
}
} // namespace animation
} // namespace marionet
