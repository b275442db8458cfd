#pragma once
// One sampled clip made into what a clip playable writes: the clip sampled at a
// normalised time, its human pose (an additive clip against its reference
// pose), and the additive, loop-blend and generic root-motion corrections of
// its values.
//
//   float cycle = EvaluateClip(muscle, &input, memory, output, input.m_Time);
//   EvaluateValues(muscle, valuesConstant, bindings, avatar, tqsMap, output, state, cycle, rootMotion, additive, loop);
//   EvaluateHuman(muscle, &input, output, state, additive);
//
// Pure functions of caller-owned records, run in animation jobs; temporaries
// come from "TempJobAlloc" and are freed before each function returns.
#include "Runtime/marionet/animation/AnimationSet.h"
#include "Runtime/marionet/animation/Avatar.h"
#include "Runtime/marionet/animation/ClipMuscle.h"

namespace marionet
{
namespace animation
{
// Samples the clip at normalised time t (looping, cycle offset, direction as
// the input says); answers the normalised cycle time.
float EvaluateClip(const ClipMuscleConstant* muscle, const ClipMuscleInput* input, ClipMemory* memory,
                   ClipOutput* output, float normalizedTime);
void EvaluateHuman(const ClipMuscleConstant* muscle, const ClipMuscleInput* input, const ClipOutput* output,
                   AnimationNodeState* state, bool additive);
void EvaluateValues(const ClipMuscleConstant* muscle, const ValueArrayConstant* valuesConstant,
                    const ClipBindings* bindings, const AvatarConstant* avatar, const SkeletonTQSMap* tqsMap,
                    const ClipOutput* output, AnimationNodeState* state, float cycleTime, bool rootMotion,
                    bool additive, bool loopBlend);
void EvaluateTransformValues(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex,
                             const ClipMuscleConstant* muscle, const ValueArrayConstant* valuesConstant,
                             const ClipBindings* bindings, const ClipOutput* output, AnimationNodeState* state,
                             float cycleTime, bool additive, bool loopBlend);
void EvaluateFloatValues(const ClipMuscleConstant* muscle, const ValueArrayConstant* valuesConstant,
                         const ClipBindings* bindings, const ClipOutput* output, AnimationNodeState* state,
                         float cycleTime, bool additive, bool loopBlend);
void ComputeRootMotionValues(const AvatarConstant& avatar, const SkeletonTQSMap& tqsMap, const MotionOutput& motion,
                             ValueArray& values, ValueArray& startValues, ValueArray& stopValues, bool loopBlend);
// Moves motionX out of the root-motion bone's animated transform in values.
void AdjustPoseForMotion(const AvatarConstant& avatar, const SkeletonTQSMap& tqsMap, const math::trsX& motionX,
                         ValueArray& values, skeleton::SkeletonPoseT<math::trsX>& localPose,
                         skeleton::SkeletonPoseT<math::trsX>& globalPose);
} // namespace animation
} // namespace marionet
