#pragma once
// World-space values of a transform, composed from the local values along the parent indices
// of its hierarchy on every query; nothing world-space is stored.
//
//   TransformAccessReadOnly a = transform.GetTransformAccess();
//   Vector3f p = CalculateGlobalPosition(a);                 // safe in jobs
//   Matrix4x4f localToWorld = CalculateGlobalMatrix(a);
//   Vector3f local = p;
//   InverseTransformPosition(a, local);                      // world point to local space
//
//   // Main thread: writers store local values and mark the change systems of the subtree;
//   // queueing the hierarchy for the change dispatch is left to the caller.
//   if (TransformInternal::SetGlobalPosition(access, p))
//       GetTransformChangeDispatchInterface().QueueTransformChangeIfHasChanged(*access.hierarchy);
//
// Parent scale is applied per level: a child's world position is T + R (S * v) of each
// ancestor, its world rotation is adjusted for the signs of each ancestor's scale, and the
// full matrices carry the shear that a non-uniform parent scale gives a rotated child.
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Transform/TransformHierarchy.h"

// Readers: they only read the arrays, so jobs may call them while the main thread leaves the
// hierarchy alone.
Vector3f CalculateGlobalPosition(TransformAccessReadOnly access);
Quaternionf CalculateGlobalRotation(TransformAccessReadOnly access);
void CalculateGlobalPositionAndRotation(TransformAccessReadOnly access, Vector3f& outPosition,
                                        Quaternionf& outRotation);
Matrix4x4f CalculateGlobalMatrix(TransformAccessReadOnly access);
Matrix4x4f CalculateGlobalMatrixInverse(TransformAccessReadOnly access);
// Rigid matrices of the world rotation and position, and the inverse.
Matrix4x4f CalculateGlobalMatrixNoScale(TransformAccessReadOnly access);
Matrix4x4f CalculateGlobalMatrixInverseNoScale(TransformAccessReadOnly access);
// R(world rotation)^-1 times the product of every level's rotation-scale matrix, root first.
Matrix3x3f CalculateGlobalRotationAndScale(TransformAccessReadOnly access);
// The diagonal of CalculateGlobalRotationAndScale.
Vector3f CalculateGlobalScaleLossy(TransformAccessReadOnly access);

// A point and a direction of the slot's local space in world space; directions ignore scale
// except the signs of the ancestors' scales.
Vector3f TransformPointToWorld(TransformAccessReadOnly access, const Vector3f& point);
Vector3f TransformDirectionToWorld(TransformAccessReadOnly access, const Vector3f& direction);

// World values into the slot's local space.
void InverseTransformPosition(TransformAccessReadOnly access, Vector3f& inOutPosition);
void InverseTransformRotation(TransformAccessReadOnly access, Quaternionf& inOutRotation);
// With applyOwnSign false this is the exact inverse of TransformDirectionToWorld.
Vector3f InverseTransformDirection(TransformAccessReadOnly access, const Vector3f& direction, bool applyOwnSign);
void InverseTransformPositionAndRotation(TransformAccessReadOnly access, Vector3f& inOutPosition,
                                         Quaternionf& inOutRotation);

// Turns the slot about a world axis through its own origin (angle in radians); marks the
// position and rotation systems of the subtree and returns true when the rotation changed.
bool RotateAround(TransformAccess access, const Vector3f& worldAxis, float angle);

// Sets local position, rotation and scale from a world position, rotation and rotation-scale
// matrix (as CalculateGlobalRotationAndScale gives); the scale is the nearest that the
// parent chain allows. Marks what changed and returns whether anything did; queues nothing.
bool SetGlobalMatrixLossy(TransformAccess access, const Vector3f& worldPosition, const Quaternionf& worldRotation,
                          const Matrix3x3f& worldRotationAndScale);

namespace TransformInternal
{
// The rotation stored for q: q divided by its length, or the identity when its squared
// length is not above 1e-30.
Quaternionf NormalizeRotationSafe(const Quaternionf& q);

// Values read from files may be damaged: a non-finite rotation becomes the identity, one that
// is not unit length (beyond single-precision rounding) is normalised, and non-finite position
// components become 0.
void RepairLoadedRotationAndPosition(Quaternionf& rotation, Vector3f& position);

// Sine and cosine of an angle in radians by an odd polynomial on turns (about 1e-6 accurate).
void FastSinCos(float radians, float& outSin, float& outCos);
// The rotation of Euler angles in radians, applied in the given order.
Quaternionf EulerToQuaternionFast(const Vector3f& radians, math::RotationOrder order);

// Local writers. Each stores the value and, when it differs from the stored one, marks the
// systems of the slot's subtree that the change concerns, ORed with extraMask, and returns
// true. None of them queues.
bool SetLocalPosition(TransformAccess access, const Vector3f& position, uint64_t extraMask = 0);
bool SetLocalRotation(TransformAccess access, const Quaternionf& rotation, uint64_t extraMask = 0);
bool SetLocalScale(TransformAccess access, const Vector3f& scale, uint64_t extraMask = 0);
bool SetLocalTRS(TransformAccess access, const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale);
// Marks the position systems except the excluded ones.
bool SetLocalPositionIgnoringSpecificSystems(TransformAccess access, const Vector3f& position, uint64_t excludedMask);

// World writers: convert through the parent (when the slot is not the root), then as the
// local writers.
bool SetGlobalPosition(TransformAccess access, const Vector3f& position);
bool SetGlobalRotation(TransformAccess access, const Quaternionf& rotation);
bool SetGlobalPositionAndRotation(TransformAccess access, const Vector3f& position, const Quaternionf& rotation);

inline Vector3f GetLocalPosition(TransformAccessReadOnly a)
{
    const Vector4f& t = a.hierarchy->localTransforms[a.index].t;
    return Vector3f(t.x, t.y, t.z);
}
inline Quaternionf GetLocalRotation(TransformAccessReadOnly a)
{
    return a.hierarchy->localTransforms[a.index].q;
}
inline Vector3f GetLocalScale(TransformAccessReadOnly a)
{
    const Vector4f& s = a.hierarchy->localTransforms[a.index].s;
    return Vector3f(s.x, s.y, s.z);
}
} // namespace TransformInternal

namespace TransformSpaceMath
{
// Each store returns whether the value differs from the stored one.
inline bool StorePosition(TransformTRS& trs, const Vector3f& p)
{
    const bool changed = trs.t.x != p.x || trs.t.y != p.y || trs.t.z != p.z;
    trs.t = Vector4f(p, 0.0f);
    return changed;
}

inline bool StoreRotation(TransformTRS& trs, const Quaternionf& q)
{
    const Quaternionf n = TransformInternal::NormalizeRotationSafe(q);
    const bool changed = trs.q != n;
    trs.q = n;
    return changed;
}

inline bool StoreScale(TransformTRS& trs, const Vector3f& s)
{
    const bool changed = trs.s.x != s.x || trs.s.y != s.y || trs.s.z != s.z;
    trs.s = Vector4f(s, 0.0f);
    return changed;
}

// The systems a change of each local value concerns.
inline uint64_t PositionSystems(const TransformHierarchy& h)
{
    return h.systemInterestedPosition;
}
inline uint64_t RotationSystems(const TransformHierarchy& h)
{
    return h.systemInterestedPosition | h.systemInterestedRotation;
}
inline uint64_t ScaleSystems(const TransformHierarchy& h)
{
    return h.systemInterestedPosition | h.systemInterestedRotation | h.systemInterestedScale;
}
} // namespace TransformSpaceMath

namespace TransformInternal
{
// SetLocalPosition, SetLocalRotation and SetLocalScale inline, for writers of many slots in
// one loop (an animator's write pass), where the calls cost more than the store and mark.
[[gnu::always_inline]] inline bool SetLocalPositionInline(TransformAccess access, const Vector3f& position,
                                                          uint64_t extraMask)
{
    TransformHierarchy& h = *access.hierarchy;
    if (!TransformSpaceMath::StorePosition(h.localTransforms[access.index], position))
        return false;
    MarkSubtreeChanged(access, TransformSpaceMath::PositionSystems(h) | extraMask);
    return true;
}

[[gnu::always_inline]] inline bool SetLocalRotationInline(TransformAccess access, const Quaternionf& rotation,
                                                          uint64_t extraMask)
{
    TransformHierarchy& h = *access.hierarchy;
    if (!TransformSpaceMath::StoreRotation(h.localTransforms[access.index], rotation))
        return false;
    MarkSubtreeChanged(access, TransformSpaceMath::RotationSystems(h) | extraMask);
    return true;
}

[[gnu::always_inline]] inline bool SetLocalScaleInline(TransformAccess access, const Vector3f& scale,
                                                       uint64_t extraMask)
{
    TransformHierarchy& h = *access.hierarchy;
    if (!TransformSpaceMath::StoreScale(h.localTransforms[access.index], scale))
        return false;
    OnScaleChangedCalculateTransformType(access);
    MarkSubtreeChanged(access, TransformSpaceMath::ScaleSystems(h) | extraMask);
    return true;
}
} // namespace TransformInternal
