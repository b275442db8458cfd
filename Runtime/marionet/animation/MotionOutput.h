#pragma once
// The root-motion result of one clip or of a mix: the motion transform's
// velocities over a time step, the body root, the motion start and stop, the
// feet, and their weights; with copy, weighted blend and override layers, gated
// by the root-motion and humanoid flags and the human mask.
//
//   MotionOutputBlendBegin(mix, hasRootMotion, isHuman);
//   MotionOutputBlendNode(mix, clipA, 0.3f, hasRootMotion, isHuman, mask);
//   MotionOutputBlendNode(mix, clipB, 0.7f, hasRootMotion, isHuman, mask);
//   MotionOutputBlendEnd(mix, hasRootMotion, isHuman, mask, weightSum);
//   math::trsX delta = MotionOutputGetDeltaTransform(&mix);
//
// Plain functions on caller-owned records: one record per job, no allocation.
#include "Runtime/marionet/human/Human.h"
#include "Runtime/marionet/math/Transform.h"

namespace marionet
{
namespace animation
{
struct MotionOutput
{
    float m_DeltaTime = 0.0f;
    math::float4 m_Velocity;
    math::float4 m_AngularVelocity;
    math::trsX m_RootX;
    math::trsX m_MotionX;
    math::trsX m_MotionStartX;
    math::trsX m_MotionStopX;
    math::trsX m_LeftFootGoalX;
    math::trsX m_RightFootGoalX;
    math::trsX m_LeftFootDeltaX;
    math::trsX m_RightFootDeltaX;
    float m_LeftFootSpeedT = 0.0f;
    float m_LeftFootSpeedQ = 0.0f;
    float m_RightFootSpeedT = 0.0f;
    float m_RightFootSpeedQ = 0.0f;
    float m_GravityWeight = 0.0f;
    float m_PivotFactor = 0.0f;
    math::trsX m_TargetX;
};

void MotionOutputClear(MotionOutput* output);
void MotionOutputClearAdditiveLayer(MotionOutput* output);
void MotionOutputCopy(MotionOutput* output, const MotionOutput* input, bool hasRootMotion, bool isHuman,
                      const human::HumanPoseMask& mask);
void MotionOutputBlendBegin(MotionOutput* output, bool hasRootMotion, bool isHuman);
void MotionOutputBlendNode(MotionOutput* output, const MotionOutput* input, float weight, bool hasRootMotion,
                           bool isHuman, const human::HumanPoseMask& mask);
void MotionOutputBlendEnd(MotionOutput* output, bool hasRootMotion, bool isHuman, const human::HumanPoseMask& mask,
                          const float& weightSum);
void MotionAddOverrideLayer(MotionOutput* output, const MotionOutput* layer, float weight, bool hasRootMotion,
                            bool isHuman, const human::HumanPoseMask& mask);

math::float4 MotionOutputGetDeltaPosition(const MotionOutput* output);
math::float4 MotionOutputGetDeltaRotation(const MotionOutput* output);
math::trsX MotionOutputGetDeltaTransform(const MotionOutput* output);
void MotionOutputSetDeltaPosition(MotionOutput* output, const math::float3& position);
void MotionOutputSetDeltaRotation(MotionOutput* output, const math::float4& rotation);
void MotionOutputSetDeltaTransform(MotionOutput* output, const math::trsX& transform);
} // namespace animation
} // namespace marionet
