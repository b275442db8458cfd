#pragma once
// The clips an animator plays and how their sampled curves become its typed
// values and skeleton poses.
//
//   AnimationSet* set = CreateAnimationSet(clipCount, allocator);       // entries zeroed
//   set->m_ClipEntries[0].m_Clip = muscleClip; ... bindings by the components
//   ValuesFromClip<false>(*defaults, *clipOutput, entry.m_Bindings, set->m_IntegerRemapStride,
//                         *values, *mask, writeDefaults, nullptr);
//   SkeletonPoseFromValue(*skeleton, *defaultPose, *values, tqsMap, *pose, humanIndices, false);
//   DestroyAnimationSet(set, allocator);
//
// Everything but the set's creation works on caller-owned records, allocates
// nothing and runs on animation jobs; binding indices are trusted to fit the
// layout they were built with.
#include "Runtime/marionet/ValueArray.h"
#include "Runtime/marionet/animation/Clip.h"
#include "Runtime/marionet/animation/ClipMuscle.h"
#include "Runtime/marionet/memory/Allocator.h"
#include "Runtime/marionet/skeleton/Skeleton.h"

#include <cstdint>

namespace math
{
// Per Euler rotation order, the sign vectors a and b of the quaternion terms.
extern const float kRotationOrderLUT[6][2][4];
// Degrees about x, y, z to a quaternion, with the fast sine and cosine.
float4 EulerToQuaternion(float x, float y, float z, int32_t order);
} // namespace math

namespace marionet
{
namespace animation
{
// Curve indices per value of each type; -1: no curve drives the value.
struct ClipBindings
{
    int16_t* m_PositionIndex = nullptr;
    int16_t* m_QuaternionIndex = nullptr;
    int16_t* m_EulerIndex = nullptr;
    int16_t* m_RotationOrder = nullptr;
    int16_t* m_ScaleIndex = nullptr;
    int16_t* m_FloatIndex = nullptr;
    int16_t* m_IntIndex = nullptr;
    int16_t* m_IntIsRemapped = nullptr;
    // Not owned; remapped integer samples outside its size read 0.
    const int32_t* m_IntRemapTable = nullptr;
    uint32_t m_IntRemapTableSize = 0; // bytes
};

struct AnimationSetClip
{
    const ClipMuscleConstant* m_Clip = nullptr;
    uint32_t m_UsedCurveCount = 0;
    ClipBindings m_Bindings;
};

struct AnimationSet
{
    uint32_t m_ClipCount = 0;
    AnimationSetClip* m_ClipEntries = nullptr;
    ValueArrayConstant* m_ValuesConstant = nullptr;
    int32_t m_GravityWeightIndex = -1;
    int32_t m_IntegerRemapStride = -1;
    bool m_HasRootMotion = false;
};

// A node's channels in the value array; all bits set: not held.
struct SkeletonTQSMap
{
    uint32_t m_PositionValueIndex = 0xFFFFFFFFu;
    uint32_t m_RotationValueIndex = 0xFFFFFFFFu;
    uint32_t m_ScaleValueIndex = 0xFFFFFFFFu;
};

AnimationSet* CreateAnimationSet(uint32_t clipCount, memory::Allocator& allocator);
// Frees each entry's eight index arrays (not the remap table), the entries,
// the value layout and the set; null does nothing.
void DestroyAnimationSet(AnimationSet* set, memory::Allocator& allocator);

template <bool FloatOnly>
void ValuesFromClip(const ValueArray& defaults, const ClipOutput& output, const ClipBindings& bindings,
                    int32_t integerRemapStride, ValueArray& values, ValueArrayMask& mask, bool defaultMask,
                    const ValueArrayMask* readMask);
void TransformValuesFromClip(int32_t position, int32_t rotation, int32_t scale, const ValueArray& defaults,
                             const ClipOutput& output, const ClipBindings& bindings, ValueArray& values,
                             ValueArrayMask& mask, bool defaultMask);
template <bool FloatOnly>
void DeltasFromClip(const ClipMuscleConstant& clip, const ClipBindings& bindings, const ValueArrayMask& mask,
                    ValueArray& start, ValueArray& stop, ValueArray& reference);
void TransformDeltasFromClip(int32_t position, int32_t rotation, int32_t scale, const ClipMuscleConstant& clip,
                             const ClipBindings& bindings, const ValueArrayMask& mask, math::trsX& start,
                             math::trsX& stop, math::trsX& reference);

void SkeletonPoseFromValue(const skeleton::Skeleton& skeleton, const skeleton::SkeletonPose& defaultPose,
                           const ValueArray& values, const SkeletonTQSMap* map, skeleton::SkeletonPose& pose,
                           const int32_t* nodeIndices, bool skipRoot);
void SkeletonPoseFromValueRecursive(const skeleton::Skeleton& skeleton, const skeleton::SkeletonPose& defaultPose,
                                    const ValueArray& values, const SkeletonTQSMap* map, const int32_t* nodeIndices,
                                    skeleton::SkeletonPose& pose, int32_t node, int32_t stopNode);
void ValueFromSkeletonPose(const skeleton::Skeleton& skeleton, const skeleton::SkeletonPose& pose,
                           const SkeletonTQSMap* map, ValueArray& values);
void ValueFromSkeletonPoseRecursive(const skeleton::Skeleton& skeleton, const skeleton::SkeletonPose& pose,
                                    const SkeletonTQSMap* map, const int32_t* nodeIndices, ValueArray& values,
                                    int32_t node, int32_t stopNode);
} // namespace animation
} // namespace marionet
