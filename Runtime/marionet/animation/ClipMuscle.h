#pragma once
// A muscle clip: the curves of an animation clip with the layout that maps the
// 200 humanoid slots onto them and the clip's root-motion settings; and its
// evaluation into root motion (a MotionOutput) and a humanoid pose.
//
//   ClipMuscleInput input;                      // normalised times, speed, mirror
//   input.m_Time = 0.5f;  input.m_PreviousTime = 0.49f;
//   EvaluateRootMotion(constant, input, previousValues, values, output, isHuman);
//   EvaluateHumanPose(constant, input, values, output, pose);
//
// The constant is a read-only blob shared between jobs; inputs, value arrays
// and outputs belong to the caller. Nothing allocates.
#include "Runtime/Serialize/BlobOffsetPtr.h"
#include "Runtime/marionet/animation/Clip.h"
#include "Runtime/marionet/animation/MotionOutput.h"
#include "Runtime/marionet/animation/MuscleClipTables.h"
#include "Runtime/marionet/human/Human.h"

namespace marionet
{
namespace animation
{
struct ValueDelta
{
    float m_Start = 0.0f;
    float m_Stop = 0.0f;
};

struct ClipMuscleConstant
{
    human::HumanPose m_DeltaPose;
    math::trsX m_StartX;
    math::trsX m_StopX;
    math::trsX m_LeftFootStartX;
    math::trsX m_RightFootStartX;
    math::float3 m_AverageSpeed;
    OffsetPtr<Clip> m_Clip;
    float m_StartTime = 0.0f;
    float m_StopTime = 1.0f;
    float m_OrientationOffsetY = 0.0f;
    float m_Level = 0.0f;
    float m_CycleOffset = 0.0f;
    float m_AverageAngularSpeed = 0.0f;
    int32_t m_IndexArray[kMuscleClipSlotCount];
    uint32_t m_ValueArrayDeltaCount = 0;
    OffsetPtr<ValueDelta> m_ValueArrayDelta;
    uint32_t m_ValueArrayReferencePoseCount = 0;
    OffsetPtr<float> m_ValueArrayReferencePose;
    bool m_Mirror = false;
    bool m_LoopTime = false;
    bool m_LoopBlend = false;
    bool m_LoopBlendOrientation = false;
    bool m_LoopBlendPositionY = false;
    bool m_LoopBlendPositionXZ = false;
    bool m_StartAtOrigin = true;
    bool m_KeepOriginalOrientation = false;
    bool m_KeepOriginalPositionY = true;
    bool m_KeepOriginalPositionXZ = false;
    bool m_HeightFromFeet = false;

    ClipMuscleConstant()
    {
        for (int32_t& index : m_IndexArray)
            index = -1;
    }
};

struct ClipMuscleInput
{
    float m_Time = 0.0f;
    float m_PreviousTime = 0.0f;
    float m_Speed = 1.0f;
    bool m_Mirror = false;
    float m_CycleOffset = 0.0f;
    bool m_IncludeCycles = false;
    bool m_RelativeToStart = true;
};

float ComputeClipTime(float normalizedTimeIn, float startTime, float stopTime, float cycleOffset, bool loop,
                      float speed, float& normalizedTimeOut, float& loopCount, bool negativeTime);
math::trsX GetClipX(const ClipMuscleConstant& constant, const float* values, int32_t firstSlot);
math::trsX GetClipStartX(const ClipMuscleConstant& constant, int32_t firstSlot);
math::trsX GetClipStopX(const ClipMuscleConstant& constant, int32_t firstSlot);
math::trsX xformPrePow(const math::trsX& x, int32_t count);
math::trsX GetCycleX(const math::trsX& x, const math::trsX& start, const math::trsX& stop, int32_t cycles, float speed);
void LoopX(math::trsX& x, const math::float3& offsetT, const math::float4& offsetQ, const math::trsX& reference,
           bool loopRotation, bool loopHeight, bool loopHorizontal);
// The heading offset rotation of m_OrientationOffsetY degrees.
math::float4 OrientationOffsetY(float degrees);

void EvaluateRootMotion(const ClipMuscleConstant& constant, const ClipMuscleInput& input, const float* previousValues,
                        const float* values, MotionOutput& output, bool isHuman);
bool HasMotionCurves(const ClipMuscleConstant& constant);
bool HasRootCurves(const ClipMuscleConstant& constant);
bool HasHumanCurves(const ClipMuscleConstant& constant);
uint32_t GetClipCurveCount(const ClipMuscleConstant& constant);
// A muscle clip read from outside data: its curve part is valid and every slot
// of the index array names -1 or one of its curves.
bool IsClipMuscleConstantValid(const ClipMuscleConstant& constant);
void GetHumanPose(const ClipMuscleConstant& constant, const float* values, human::HumanPose& pose);
void GetHumanPose(const ClipMuscleConstant& constant, const ValueDelta* deltas, human::HumanPose& pose);
void EvaluateHumanPose(const ClipMuscleConstant& constant, const ClipMuscleInput& input, const float* values,
                       const MotionOutput& output, human::HumanPose& pose);
} // namespace animation
} // namespace marionet
