/*
 * Converts between local and world placement for a tree whose translations, rotations and scales
 * lie in one array per hierarchy, with a parent index per slot and -1 above the root in slot 0.
 * Local-to-world functions start at the slot and climb, applying one parent level at a time;
 * points, rotations and directions going the other way need the root's level first, so they
 * collect the slots in RootFirstChain. World setters take the value back through the parent's
 * chain, store it as a local value and mark the subtree only when a store reports a change. World
 * values are not cached, so a query costs a walk as long as the slot's depth. The hierarchy
 * pointer is dereferenced unchecked and must not be null.
 */
#include "Runtime/Transform/TransformAccessMath.h"

#include "Runtime/Logging/LogAssert.h"

#include <cmath>

#if defined(__SSE__)
#include <xmmintrin.h>
#elif defined(__ARM_NEON)
#include <arm_neon.h>
#endif

namespace TransformSpaceMath
{
inline Vector3f XYZ(const Vector4f& v)
{
    return Vector3f(v.x, v.y, v.z);
}

// Per component 1 / s, but 0 where |s| < 1e-9, so a flattened axis maps to 0 instead of
// infinity. An estimate refined twice instead of a division.
inline Vector3f SafeReciprocal(const Vector4f& s)
{
#if defined(__SSE__)
    // Loads all four floats of s; the fourth lane is computed along with the others and dropped at
    // the return.
    const __m128 v = _mm_loadu_ps(&s.x);
    const __m128 two = _mm_set1_ps(2.0f);
    // Each refinement is e * (2 - v * e), which squares the relative error. For v = 4 and an
    // estimate of 0.24, the first step gives 0.2496 and the second 0.24999936.
    __m128 e = _mm_rcp_ps(v);
    e = _mm_mul_ps(e, _mm_sub_ps(two, _mm_mul_ps(v, e)));
    e = _mm_mul_ps(e, _mm_sub_ps(two, _mm_mul_ps(v, e)));
    // Clearing the sign bit gives |v|, so negative scales pass the threshold by size and keep
    // their sign in the result.
    const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), v);
    const __m128 keep = _mm_cmpge_ps(magnitude, _mm_set1_ps(1e-9f));
    alignas(16) float r[4];
    // The mask must be a bitwise AND: for v = 0 the estimate is infinite and the refinement turns
    // it into NaN, which a multiplication by 0 would keep.
    _mm_store_ps(r, _mm_and_ps(keep, e));
    return Vector3f(r[0], r[1], r[2]);
#elif defined(__ARM_NEON)
    const float32x4_t v = vld1q_f32(&s.x);
    float32x4_t e = vrecpeq_f32(v);
    // vrecpsq_f32 returns 2 - v * e, so this is the same refinement as in the SSE branch.
    e = vmulq_f32(vrecpsq_f32(v, e), e);
    e = vmulq_f32(vrecpsq_f32(v, e), e);
    // This comparison takes absolute values of both sides, so no separate step has to clear the
    // sign.
    const uint32x4_t keep = vcageq_f32(v, vdupq_n_f32(1e-9f));
    const float32x4_t r = vreinterpretq_f32_u32(vandq_u32(keep, vreinterpretq_u32_f32(e)));
    return Vector3f(vgetq_lane_f32(r, 0), vgetq_lane_f32(r, 1), vgetq_lane_f32(r, 2));
#else
    return Vector3f(std::fabs(s.x) < 1e-9f ? 0.0f : 1.0f / s.x, std::fabs(s.y) < 1e-9f ? 0.0f : 1.0f / s.y,
                    std::fabs(s.z) < 1e-9f ? 0.0f : 1.0f / s.z);
#endif
}

// A mirrored level flips the sense of the rotation axes that the mirror crosses; sign bits
// decide, so -0 counts as negative.
inline Quaternionf AdjustForScaleSigns(const Quaternionf& q, const Vector4f& s)
{
    // Scale (-1, 1, 1) negates y and z and keeps x; a mirror on all three axes changes nothing.
    // Applying the adjustment twice restores q, which is why the forward and the inverse
    // conversions share it.
    const bool nx = std::signbit(s.x);
    const bool ny = std::signbit(s.y);
    const bool nz = std::signbit(s.z);
    Quaternionf r = q;
    if (ny != nz)
        r.x = -r.x;
    if (nx != nz)
        r.y = -r.y;
    if (nx != ny)
        r.z = -r.z;
    return r;
}

// Carries only the mirror of a scale over to a direction, so its length stays the same. This is a
// plain comparison: a scale of -0 leaves the component alone, unlike the sign-bit test for
// rotations.
inline Vector3f NegateWhereNegative(const Vector3f& d, const Vector4f& s)
{
    return Vector3f(s.x < 0.0f ? -d.x : d.x, s.y < 0.0f ? -d.y : d.y, s.z < 0.0f ? -d.z : d.z);
}

// Upper 3x3 of a level's local matrix: R(q) with its columns scaled.
inline Matrix3x3f RotationScale(const TransformTRS& trs)
{
    Matrix3x3f m;
    QuaternionToMatrix(trs.q, m);
    for (int row = 0; row < 3; ++row)
    {
        // Scaling columns puts the scale to the right of the rotation: a vector is scaled along
        // the local axes first and rotated afterwards.
        m.Get(row, 0) *= trs.s.x;
        m.Get(row, 1) *= trs.s.y;
        m.Get(row, 2) *= trs.s.z;
    }
    return m;
}

// diag(rcp(S)) R^T: the inverse of RotationScale with flattened axes mapped to 0.
inline Matrix3x3f InverseRotationScale(const TransformTRS& trs)
{
    Matrix3x3f r;
    QuaternionToMatrix(trs.q, r);
    const Vector3f inv = SafeReciprocal(trs.s);
    Matrix3x3f m;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            m.Get(row, column) = inv[row] * r.Get(column, row);
    return m;
}

inline Matrix3x3f Multiply(const Matrix3x3f& a, const Matrix3x3f& b)
{
    Matrix3x3f result = a;
    result *= b;
    return result;
}

inline Matrix4x4f LocalMatrix(const TransformTRS& trs)
{
    Matrix4x4f m;
    m.SetTRS(XYZ(trs.t), trs.q, XYZ(trs.s));
    return m;
}

// Built from the parts rather than by a general matrix inversion, so a level with a zero scale
// still gives finite values, with a zero row for the flattened axis.
inline Matrix4x4f InverseLocalMatrix(const TransformTRS& trs)
{
    const Matrix3x3f inv = InverseRotationScale(trs);
    Matrix4x4f m(inv);
    // Undoing t + R S v means subtracting t first, so the translation is -t taken through the
    // inverse rotation-scale. With t = (4, 0, 0), scale 2 and no rotation it is (-2, 0, 0), and
    // the point x = 4 maps back to 0.
    const Vector3f translation = inv.MultiplyVector3(-XYZ(trs.t));
    m.m_Data[12] = translation.x;
    m.m_Data[13] = translation.y;
    m.m_Data[14] = translation.z;
    return m;
}

// The slots from the root down to a given slot, for the conversions that apply the root's
// level first. Short chains stay on the stack.
class RootFirstChain
{
public:
    RootFirstChain(const TransformHierarchy& hierarchy, int32_t slot) : m_Slots(m_Inline), m_Count(0)
    {
        // Counts first, so that the array can be sized before it is filled. The capacity bound
        // ends the loop even if the parent indices were to form a cycle.
        uint32_t count = 0;
        for (int32_t s = slot; s != -1 && count <= hierarchy.capacity; s = hierarchy.parentIndices[s])
            ++count;
        // Chains of up to 128 slots use the member array; longer ones take a temporary block that
        // the destructor frees.
        if (count > kInlineCount)
            m_Slots = static_cast<int32_t*>(ORRERY_MALLOC(kMemTempAlloc, count * sizeof(int32_t)));
        m_Count = count;
        // Climbing yields the slot first and the root last, so the array is filled from its end.
        // Slot 5 under slot 2 under the root gives {0, 2, 5}.
        uint32_t i = count;
        for (int32_t s = slot; s != -1 && i > 0; s = hierarchy.parentIndices[s])
            m_Slots[--i] = s;
    }
    ~RootFirstChain()
    {
        if (m_Slots != m_Inline)
            ORRERY_FREE(kMemTempAlloc, m_Slots);
    }
    // A copy would either point into the other object's inline array or free the same block twice.
    RootFirstChain(const RootFirstChain&) = delete;
    RootFirstChain& operator=(const RootFirstChain&) = delete;

    uint32_t size() const { return m_Count; }
    int32_t operator[](uint32_t i) const { return m_Slots[i]; }

private:
    enum
    {
        kInlineCount = 128
    };
    int32_t* m_Slots;
    uint32_t m_Count;
    int32_t m_Inline[kInlineCount];
};

// Must not be called for the root, whose parent index of -1 would become a huge unsigned slot.
// Callers test index != 0 first.
inline TransformAccessReadOnly ParentOf(TransformAccessReadOnly access)
{
    return TransformAccessReadOnly(access.hierarchy,
                                   static_cast<uint32_t>(access.hierarchy->parentIndices[access.index]));
}
} // namespace TransformSpaceMath

// The slot's own rotation and scale do not move its origin, so the walk starts from the bare
// translation. Local (1, 0, 0) under an unrotated root at (0, 5, 0) with scale 2 gives (2, 5, 0).
Vector3f CalculateGlobalPosition(TransformAccessReadOnly access)
{
    using namespace TransformSpaceMath;
    const TransformHierarchy& h = *access.hierarchy;
    Vector3f v = XYZ(h.localTransforms[access.index].t);
    for (int32_t p = h.parentIndices[access.index]; p != -1; p = h.parentIndices[p])
    {
        const TransformTRS& trs = h.localTransforms[p];
        v = XYZ(trs.t) + RotateVectorByQuat(trs.q, Scale(XYZ(trs.s), v));
    }
    return v;
}

// The signs of each ancestor's scale apply to the rotation below it before that ancestor's own
// rotation. The slot's own scale is left out, since its mirror affects only what lies below it.
Quaternionf CalculateGlobalRotation(TransformAccessReadOnly access)
{
    using namespace TransformSpaceMath;
    const TransformHierarchy& h = *access.hierarchy;
    Quaternionf r = h.localTransforms[access.index].q;
    for (int32_t p = h.parentIndices[access.index]; p != -1; p = h.parentIndices[p])
    {
        const TransformTRS& trs = h.localTransforms[p];
        r = trs.q * AdjustForScaleSigns(r, trs.s);
    }
    return r;
}

// Both results come from one walk with the steps of the two separate functions; a change to either
// of those belongs here too.
void CalculateGlobalPositionAndRotation(TransformAccessReadOnly access, Vector3f& outPosition, Quaternionf& outRotation)
{
    using namespace TransformSpaceMath;
    const TransformHierarchy& h = *access.hierarchy;
    Vector3f v = XYZ(h.localTransforms[access.index].t);
    Quaternionf r = h.localTransforms[access.index].q;
    for (int32_t p = h.parentIndices[access.index]; p != -1; p = h.parentIndices[p])
    {
        const TransformTRS& trs = h.localTransforms[p];
        v = XYZ(trs.t) + RotateVectorByQuat(trs.q, Scale(XYZ(trs.s), v));
        r = trs.q * AdjustForScaleSigns(r, trs.s);
    }
    outPosition = v;
    outRotation = r;
}

Matrix4x4f CalculateGlobalMatrix(TransformAccessReadOnly access)
{
    using namespace TransformSpaceMath;
    const TransformHierarchy& h = *access.hierarchy;
    Matrix4x4f w = LocalMatrix(h.localTransforms[access.index]);
    // Each parent multiplies from the left. The result is written over an operand, so
    // MultiplyMatrices3x4 has to cope with that.
    for (int32_t p = h.parentIndices[access.index]; p != -1; p = h.parentIndices[p])
        MultiplyMatrices3x4(LocalMatrix(h.localTransforms[p]), w, w);
    return w;
}

Matrix4x4f CalculateGlobalMatrixInverse(TransformAccessReadOnly access)
{
    using namespace TransformSpaceMath;
    const TransformHierarchy& h = *access.hierarchy;
    Matrix4x4f inverse = InverseLocalMatrix(h.localTransforms[access.index]);
    // The inverse of P * L is inverse(L) * inverse(P), so each parent's inverse goes on the right.
    // That lets this walk climb from the slot without a RootFirstChain.
    for (int32_t p = h.parentIndices[access.index]; p != -1; p = h.parentIndices[p])
        MultiplyMatrices3x4(inverse, InverseLocalMatrix(h.localTransforms[p]), inverse);
    return inverse;
}

// Only the matrix's axes are free of scale: the position still includes the scales of the
// ancestors.
Matrix4x4f CalculateGlobalMatrixNoScale(TransformAccessReadOnly access)
{
    Vector3f position;
    Quaternionf rotation;
    CalculateGlobalPositionAndRotation(access, position, rotation);
    Matrix4x4f m;
    m.SetTR(position, rotation);
    return m;
}

// Inverts the rotation and position alone, so it pairs with CalculateGlobalMatrixNoScale and not
// with CalculateGlobalMatrix.
Matrix4x4f CalculateGlobalMatrixInverseNoScale(TransformAccessReadOnly access)
{
    Vector3f position;
    Quaternionf rotation;
    CalculateGlobalPositionAndRotation(access, position, rotation);
    Matrix4x4f m;
    m.SetTRInverse(position, rotation);
    return m;
}

Matrix3x3f CalculateGlobalRotationAndScale(TransformAccessReadOnly access)
{
    using namespace TransformSpaceMath;
    const TransformHierarchy& h = *access.hierarchy;
    Matrix3x3f product = RotationScale(h.localTransforms[access.index]);
    for (int32_t p = h.parentIndices[access.index]; p != -1; p = h.parentIndices[p])
        product = Multiply(RotationScale(h.localTransforms[p]), product);
    // Removing the world rotation from the left leaves scale plus shear. Under a parent scaled (2,
    // 1, 1), a child turned 90 degrees about z gets the diagonal (1, 2, 1); turned 45 degrees it
    // gets (1.5, 1.5, 1) and off-diagonal terms of size 0.5.
    Matrix3x3f inverseRotation;
    QuaternionToMatrix(CalculateGlobalRotation(access), inverseRotation);
    inverseRotation.Transpose();
    return Multiply(inverseRotation, product);
}

// Keeps the diagonal and drops the shear, so the result is exact only when the off-diagonal terms
// are zero.
Vector3f CalculateGlobalScaleLossy(TransformAccessReadOnly access)
{
    const Matrix3x3f m = CalculateGlobalRotationAndScale(access);
    return Vector3f(m.Get(0, 0), m.Get(1, 1), m.Get(2, 2));
}

Vector3f TransformPointToWorld(TransformAccessReadOnly access, const Vector3f& point)
{
    using namespace TransformSpaceMath;
    const TransformHierarchy& h = *access.hierarchy;
    Vector3f v = point;
    // Starts at the slot itself, not at its parent as CalculateGlobalPosition does, because the
    // point lies in the slot's own space and needs its rotation and scale too.
    for (int32_t p = static_cast<int32_t>(access.index); p != -1; p = h.parentIndices[p])
    {
        const TransformTRS& trs = h.localTransforms[p];
        v = XYZ(trs.t) + RotateVectorByQuat(trs.q, Scale(XYZ(trs.s), v));
    }
    return v;
}

// Translations are ignored and ancestor scales count by sign only, so the length is preserved. The
// slot's own scale is not applied, not even its sign.
Vector3f TransformDirectionToWorld(TransformAccessReadOnly access, const Vector3f& direction)
{
    using namespace TransformSpaceMath;
    const TransformHierarchy& h = *access.hierarchy;
    Vector3f d = RotateVectorByQuat(h.localTransforms[access.index].q, direction);
    for (int32_t p = h.parentIndices[access.index]; p != -1; p = h.parentIndices[p])
    {
        const TransformTRS& trs = h.localTransforms[p];
        d = RotateVectorByQuat(trs.q, NegateWhereNegative(d, trs.s));
    }
    return d;
}

void InverseTransformPosition(TransformAccessReadOnly access, Vector3f& inOutPosition)
{
    using namespace TransformSpaceMath;
    const TransformHierarchy& h = *access.hierarchy;
    const RootFirstChain chain(h, static_cast<int32_t>(access.index));
    Vector3f p = inOutPosition;
    for (uint32_t i = 0; i < chain.size(); ++i)
    {
        const TransformTRS& trs = h.localTransforms[chain[i]];
        // Undoes one level in reverse order: translation, then rotation, then scale. World (2, 5,
        // 0) under a root at (0, 5, 0) with scale 2 becomes (1, 0, 0). On a flattened axis the
        // component becomes 0.
        p = Scale(SafeReciprocal(trs.s), RotateVectorByQuat(Conjugate(trs.q), p - XYZ(trs.t)));
    }
    inOutPosition = p;
}

void InverseTransformRotation(TransformAccessReadOnly access, Quaternionf& inOutRotation)
{
    using namespace TransformSpaceMath;
    const TransformHierarchy& h = *access.hierarchy;
    const RootFirstChain chain(h, static_cast<int32_t>(access.index));
    Quaternionf q = inOutRotation;
    for (uint32_t i = 0; i < chain.size(); ++i)
    {
        const TransformTRS& trs = h.localTransforms[chain[i]];
        // The forward step is trs.q * adjusted child rotation, so the rotation comes off first and
        // the signs after it. The last slot's signs are applied too, which is right when the slot
        // is the parent of the rotation wanted.
        q = AdjustForScaleSigns(Conjugate(trs.q) * q, trs.s);
    }
    inOutRotation = q;
}

// Pass false for applyOwnSign to undo TransformDirectionToWorld, which leaves out the slot's own
// sign. Pass true when the slot is the parent of the space the direction should end up in.
Vector3f InverseTransformDirection(TransformAccessReadOnly access, const Vector3f& direction, bool applyOwnSign)
{
    using namespace TransformSpaceMath;
    const TransformHierarchy& h = *access.hierarchy;
    const RootFirstChain chain(h, static_cast<int32_t>(access.index));
    Vector3f d = direction;
    for (uint32_t i = 0; i < chain.size(); ++i)
    {
        const TransformTRS& trs = h.localTransforms[chain[i]];
        d = RotateVectorByQuat(Conjugate(trs.q), d);
        // Every ancestor's sign applies; the slot's own only when asked.
        if (i + 1 < chain.size() || applyOwnSign)
            d = NegateWhereNegative(d, trs.s);
    }
    return d;
}

void InverseTransformPositionAndRotation(TransformAccessReadOnly access, Vector3f& inOutPosition,
                                         Quaternionf& inOutRotation)
{
    using namespace TransformSpaceMath;
    const TransformHierarchy& h = *access.hierarchy;
    const RootFirstChain chain(h, static_cast<int32_t>(access.index));
    Vector3f p = inOutPosition;
    Quaternionf q = inOutRotation;
    for (uint32_t i = 0; i < chain.size(); ++i)
    {
        const TransformTRS& trs = h.localTransforms[chain[i]];
        // One conjugate and one chain serve both values; the per-level steps match the separate
        // position and rotation functions.
        const Quaternionf inverse = Conjugate(trs.q);
        p = Scale(SafeReciprocal(trs.s), RotateVectorByQuat(inverse, p - XYZ(trs.t)));
        q = AdjustForScaleSigns(inverse * q, trs.s);
    }
    inOutPosition = p;
    inOutRotation = q;
}

bool RotateAround(TransformAccess access, const Vector3f& worldAxis, float angle)
{
    using namespace TransformSpaceMath;
    // The vector a points along the axis with the angle as its length; a negative angle reverses
    // it. A nearly zero axis leaves it at zero, which ends in the early return below.
    Vector3f a(0.0f, 0.0f, 0.0f);
    const float axisLengthSquared = SqrMagnitude(worldAxis);
    if (axisLengthSquared > 1e-30f)
        a = worldAxis * (angle / std::sqrt(axisLengthSquared));
    const float t = Magnitude(a);
    // No turn: nothing to store, and no round trip through the parent to blur the value.
    if (!(t > 0.0f))
        return false;

    // A quaternion holds the half angle, and s / t both normalizes a and scales it by the sine.
    // Axis (0, 2, 0) with an angle of -pi/2 gives roughly (0, -0.707, 0, 0.707).
    float s, c;
    TransformInternal::FastSinCos(t * 0.5f, s, c);
    const Vector3f axis = a * (s / t);
    const Quaternionf r(axis.x, axis.y, axis.z, c);

    // Multiplying on the left turns about the world axis; on the right it would turn about the
    // local one. The result is then brought into the parent's space for storing.
    Quaternionf w = r * CalculateGlobalRotation(access);
    if (access.index != 0)
        InverseTransformRotation(ParentOf(access), w);

    TransformHierarchy& h = *access.hierarchy;
    if (!StoreRotation(h.localTransforms[access.index], w))
        return false;
    TransformInternal::MarkSubtreeChanged(access, RotationSystems(h));
    return true;
}

// Expects the matrix in the form CalculateGlobalRotationAndScale returns, with the world rotation
// already removed, since that rotation is multiplied back in below.
bool SetGlobalMatrixLossy(TransformAccess access, const Vector3f& worldPosition, const Quaternionf& worldRotation,
                          const Matrix3x3f& worldRotationAndScale)
{
    using namespace TransformSpaceMath;
    TransformHierarchy& h = *access.hierarchy;
    const bool isRoot = access.index == 0;

    Vector3f position = worldPosition;
    Quaternionf rotation = worldRotation;
    if (!isRoot)
        InverseTransformPositionAndRotation(ParentOf(access), position, rotation);

    TransformTRS& trs = h.localTransforms[access.index];
    // Both stores must run, so their results go into variables; joining the calls with || would
    // skip the rotation once the position had changed.
    const bool positionChanged = StorePosition(trs, position);
    const bool rotationChanged = StoreRotation(trs, rotation);
    if (positionChanged || rotationChanged)
        TransformInternal::MarkSubtreeChanged(access, rotationChanged ? RotationSystems(h) : PositionSystems(h));

    // The world rotation-scale, taken back through the parents' inverse rotation-scales,
    // leaves this level's R S (plus whatever shear the parents add); its scale is the
    // diagonal after removing the new local rotation.
    Matrix3x3f worldRS;
    QuaternionToMatrix(worldRotation, worldRS);
    worldRS *= worldRotationAndScale;
    if (!isRoot)
    {
        const int32_t parent = h.parentIndices[access.index];
        // The nearest parent's inverse stands on the left and farther ancestors follow on the
        // right. Without rotations, a world scale of 6 under a parent of scale 2 becomes 3; under
        // a flattened parent axis it becomes 0.
        Matrix3x3f inverseParents = InverseRotationScale(h.localTransforms[parent]);
        for (int32_t p = h.parentIndices[parent]; p != -1; p = h.parentIndices[p])
            inverseParents *= InverseRotationScale(h.localTransforms[p]);
        worldRS = Multiply(inverseParents, worldRS);
    }
    Matrix3x3f localRotationInverse;
    // Reads the rotation back from the slot, so the scale is measured against what was stored.
    // This is why the rotation store has to come before the scale.
    QuaternionToMatrix(trs.q, localRotationInverse);
    localRotationInverse.Transpose();
    const Matrix3x3f scaleMatrix = Multiply(localRotationInverse, worldRS);
    const Vector3f scale(scaleMatrix.Get(0, 0), scaleMatrix.Get(1, 1), scaleMatrix.Get(2, 2));
    const bool scaleChanged = StoreScale(trs, scale);
    if (scaleChanged)
    {
        // The transform type depends on the scale, so it is recalculated only when the stored
        // scale has changed.
        TransformInternal::OnScaleChangedCalculateTransformType(access);
        TransformInternal::MarkSubtreeChanged(access, ScaleSystems(h));
    }
    return positionChanged || rotationChanged || scaleChanged;
}

namespace TransformInternal
{
// Lengths up to about 1e-15 give identity instead of a division by almost zero. A NaN component
// also ends there, because its comparison is false.
Quaternionf NormalizeRotationSafe(const Quaternionf& q)
{
    const float lengthSquared = SqrMagnitude(q);
    if (lengthSquared > 1e-30f)
        return q * (1.0f / std::sqrt(lengthSquared));
    return Quaternionf::identity();
}

void RepairLoadedRotationAndPosition(Quaternionf& rotation, Vector3f& position)
{
    Quaternionf& q = rotation;
    // One non-finite component discards the whole rotation, since the others mean nothing without
    // it. A rotation within the tolerance of unit length keeps its exact loaded values.
    if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) || !std::isfinite(q.w))
        q = Quaternionf::identity();
    else if (std::fabs(SqrMagnitude(q) - 1.0f) > 1e-5f)
        q = NormalizeRotationSafe(q);
    // Positions are repaired per component: (NaN, 2, 3) becomes (0, 2, 3).
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(position[i]))
            position[i] = 0.0f;
}

namespace
{
// sin(2 pi x) for x in [-0.25, 0.25].
inline float SinOfTurnsFolded(float x)
{
    // Only odd powers of x occur, so the sign of x carries through. At x = 0.25 the bracket comes
    // to about 4, which gives a sine of 1.
    const float x2 = x * x;
    return x * (6.283185f + x2 * (-41.34166f + x2 * (81.60182f + x2 * (-76.56862f + x2 * 39.657032f))));
}

inline float SinOfTurns(float turns)
{
    float x = turns - std::floor(turns + 0.5f); // [-0.5, 0.5)
    // The polynomial holds only up to a quarter turn, so the outer quarters are mirrored about the
    // peak: 0.4 turns becomes 0.1, since the sines of 144 and 36 degrees are equal.
    if (x > 0.25f)
        x = 0.5f - x;
    else if (x < -0.25f)
        x = -0.5f - x;
    return SinOfTurnsFolded(x);
}
} // namespace

void FastSinCos(float radians, float& outSin, float& outCos)
{
    const float turns = radians * (1.0f / (2.0f * kPI));
    outSin = SinOfTurns(turns);
    // The cosine is the sine a quarter turn further on, so both share one polynomial.
    outCos = SinOfTurns(turns + 0.25f);
}

Quaternionf EulerToQuaternionFast(const Vector3f& radians, math::RotationOrder order)
{
    float sx, cx, sy, cy, sz, cz;
    FastSinCos(radians.x * 0.5f, sx, cx);
    FastSinCos(radians.y * 0.5f, sy, cy);
    FastSinCos(radians.z * 0.5f, sz, cz);
    const Quaternionf qx(sx, 0.0f, 0.0f, cx);
    const Quaternionf qy(0.0f, sy, 0.0f, cy);
    const Quaternionf qz(0.0f, 0.0f, sz, cz);
    // The order names the axis applied first, and the rightmost factor acts first: kOrderZXY turns
    // about z, then x, then y, hence qy * qx * qz.
    switch (order)
    {
    case math::kOrderXYZ:
        return qz * qy * qx;
    case math::kOrderXZY:
        return qy * qz * qx;
    case math::kOrderYZX:
        return qx * qz * qy;
    case math::kOrderYXZ:
        return qz * qx * qy;
    case math::kOrderZXY:
        return qy * qx * qz;
    case math::kOrderZYX:
        return qx * qy * qz;
    default:
        // An unknown order is logged and yields no rotation.
        ErrorStringMsg("Invalid rotation order %d", static_cast<int>(order));
        return Quaternionf::identity();
    }
}

bool SetLocalPosition(TransformAccess access, const Vector3f& position, uint64_t extraMask)
{
    return SetLocalPositionInline(access, position, extraMask);
}

bool SetLocalRotation(TransformAccess access, const Quaternionf& rotation, uint64_t extraMask)
{
    return SetLocalRotationInline(access, rotation, extraMask);
}

bool SetLocalScale(TransformAccess access, const Vector3f& scale, uint64_t extraMask)
{
    return SetLocalScaleInline(access, scale, extraMask);
}

bool SetLocalTRS(TransformAccess access, const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    TransformHierarchy& h = *access.hierarchy;
    TransformTRS& trs = h.localTransforms[access.index];
    const bool positionChanged = TransformSpaceMath::StorePosition(trs, position);
    const bool rotationChanged = TransformSpaceMath::StoreRotation(trs, rotation);
    // Position and rotation share one mark, with the rotation mask chosen whenever the rotation
    // changed. The scale is marked separately because it has its own systems and also needs the
    // type recalculated.
    if (positionChanged || rotationChanged)
        MarkSubtreeChanged(access, rotationChanged ? TransformSpaceMath::RotationSystems(h)
                                                   : TransformSpaceMath::PositionSystems(h));
    const bool scaleChanged = TransformSpaceMath::StoreScale(trs, scale);
    if (scaleChanged)
    {
        OnScaleChangedCalculateTransformType(access);
        MarkSubtreeChanged(access, TransformSpaceMath::ScaleSystems(h));
    }
    return positionChanged || rotationChanged || scaleChanged;
}

bool SetLocalPositionIgnoringSpecificSystems(TransformAccess access, const Vector3f& position, uint64_t excludedMask)
{
    TransformHierarchy& h = *access.hierarchy;
    if (!TransformSpaceMath::StorePosition(h.localTransforms[access.index], position))
        return false;
    // Excluded systems get no mark from this write, yet the position is stored and the call still
    // returns true.
    MarkSubtreeChanged(access, TransformSpaceMath::PositionSystems(h) & ~excludedMask);
    return true;
}

bool SetGlobalPosition(TransformAccess access, const Vector3f& position)
{
    Vector3f local = position;
    // The root has no parent space, so its world position is its local one. For other slots the
    // parent's chain is undone first.
    if (access.index != 0)
        InverseTransformPosition(TransformSpaceMath::ParentOf(access), local);
    return SetLocalPosition(access, local);
}

bool SetGlobalRotation(TransformAccess access, const Quaternionf& rotation)
{
    Quaternionf local = rotation;
    if (access.index != 0)
        InverseTransformRotation(TransformSpaceMath::ParentOf(access), local);
    return SetLocalRotation(access, local);
}

bool SetGlobalPositionAndRotation(TransformAccess access, const Vector3f& position, const Quaternionf& rotation)
{
    Vector3f localPosition = position;
    Quaternionf localRotation = rotation;
    if (access.index != 0)
        InverseTransformPositionAndRotation(TransformSpaceMath::ParentOf(access), localPosition, localRotation);
    TransformHierarchy& h = *access.hierarchy;
    TransformTRS& trs = h.localTransforms[access.index];
    const bool positionChanged = TransformSpaceMath::StorePosition(trs, localPosition);
    const bool rotationChanged = TransformSpaceMath::StoreRotation(trs, localRotation);
    // Returning before the mark keeps a write of unchanged values from reaching the change
    // systems.
    if (!positionChanged && !rotationChanged)
        return false;
    MarkSubtreeChanged(access, rotationChanged ? TransformSpaceMath::RotationSystems(h)
                                               : TransformSpaceMath::PositionSystems(h));
    return true;
}
} // namespace TransformInternal
