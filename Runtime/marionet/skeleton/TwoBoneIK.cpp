/*
 * Bends a chain of two bones, top to middle to end, so that the end reaches a goal, with separate
 * steps for stretching the bones and for swinging the bend towards a hint. Each step measures
 * positions in the global pose and stores its result in the local one, refreshing only part of the
 * globals. The global transforms it reads therefore have to be current when a step starts, and the
 * caller has to recompute the chain before relying on global positions afterwards.
 */
#include "Runtime/marionet/skeleton/TwoBoneIK.h"

#include <cmath>

namespace marionet
{
namespace skeleton
{
namespace
{
using math::float3;
using math::float4;

inline float Clamp(float value, float lo, float hi) { return value < lo ? lo : (value > hi ? hi : value); }

// The rotation taking u to v; identity when either is zero or they are opposite
// (no defined turn: the joint stays as it was).
inline float4 RotationBetween(const float3& u, const float3& v, bool& defined)
{
    // Cross product and w both scale with the two lengths, so the vectors need not be normalized
    // first.
    const float3 axis = math::cross(u, v);
    const float4 q(axis.x(), axis.y(), axis.z(), math::dot(u, v) + math::length(u) * math::length(v));
    defined = math::dot(q, q) > 1e-20f;
    return defined ? math::normalize(q) : math::quatIdentity();
}

// Normalized linear blend: weight 0 gives from and weight 1 gives to.
inline float4 BlendRotation(const float4& from, const float4& to, float weight)
{
    // q and -q are the same rotation; choosing the sign nearer to from makes the blend take the
    // shorter way.
    const float4 aligned = math::dot(to, from) < 0.0f ? -to : to;
    return math::normalizeQuat(from + (aligned - from) * weight);
}

// Leaves the part of v perpendicular to the axis, which must have unit length.
inline float3 RemoveAlong(const float3& v, const float3& unitAxis) { return v - unitAxis * math::dot(v, unitAxis); }
} // namespace

// Lengthens both bones by one factor as the goal nears or passes full reach. Only local
// translations change, so the global positions are out of date on return.
void Skeleton2BoneAdjustLength(const Skeleton*, int32_t top, int32_t middle, int32_t end, const float3& goal,
                               float stretch, SkeletonPose* local, SkeletonPose* global)
{
    const float3 topT = global->m_X[top].t, midT = global->m_X[middle].t, endT = global->m_X[end].t;
    const float chain = math::length(midT - topT) + math::length(endT - midT);
    if (!(chain > 0.0f))
        return;
    const float r = math::length(goal - topT) / chain;
    if (!(r > 1.0f - stretch))
        return;
    // Ramps from 0 at r = 1 - stretch to 1 at r = 1 + stretch. For stretch 0.1, a goal at exactly
    // full reach gives k = 0.5 and a factor of 1.025, and the factor tops out at 1.1. Squaring k
    // lets the stretch start without a jump in speed. Zero stretch skips the division and gives a
    // factor of 1.
    const float k = stretch > 0.0f ? Clamp((r - (1.0f - stretch)) / (2.0f * stretch), 0.0f, 1.0f) : 1.0f;
    const float factor = 1.0f + stretch * k * k;
    local->m_X[middle].t *= factor;
    local->m_X[end].t *= factor;
}

// Swings the top joint about the top-to-end line, which leaves the end in place while the middle
// moves towards the hint's side.
void Skeleton2BoneAdjustHint(const Skeleton* skeleton, int32_t top, int32_t middle, int32_t end, const float3& hint,
                             float weight, SkeletonPose* local, SkeletonPose* global, float threshold)
{
    const float3 topT = global->m_X[top].t, midT = global->m_X[middle].t, endT = global->m_X[end].t;
    const float3 axisVector = endT - topT;
    const float axisLength = math::length(axisVector);
    if (!(axisLength > 0.0f))
        return;
    const float3 axis = axisVector * (1.0f / axisLength);
    // A straight chain, or a hint on the line itself, has no sideways direction to compare, so
    // both cases leave the pose unchanged.
    const float3 bend = RemoveAlong(midT - topT, axis);
    const float bendLength = math::length(bend);
    if (!(bendLength > 0.0f))
        return;
    const float3 toHint = RemoveAlong(hint - topT, axis);
    const float hintLength = math::length(toHint);
    if (!(hintLength > 0.0f))
        return;
    const float f = (math::length(midT - topT) + math::length(endT - midT)) * threshold;
    if (!(bendLength > f))
        return;
    // Fades the hint in between f and 2f, so a nearly straight chain does not flip abruptly: a
    // bend of 1.5f gets half the weight.
    const float w = bendLength > 2.0f * f ? weight : weight * (1.0f - (2.0f * f - bendLength) / (2.0f * f - f));
    // Scaling only the vector part scales the tangent of the half angle, so weight 0 gives no turn
    // and weight 1 the full one.
    const float3 xyz = math::cross(bend, toHint) * w;
    const float4 turn(xyz.x(), xyz.y(), xyz.z(), math::dot(bend, toHint) + bendLength * hintLength);
    global->m_X[top].q = math::normalizeQuat(math::quatMul(turn, global->m_X[top].q));
    SkeletonPoseComputeLocal(skeleton, global, local, top, top);
}

// Bends the middle joint until the top-to-end distance matches the goal's, then turns the top
// joint to point at it. The weight is expected between 0 and 1, and the middle joint's parent must
// have a current global transform.
void Skeleton2BoneIK(const Skeleton* skeleton, int32_t top, int32_t middle, int32_t end, const float3& goal,
                     float weight, SkeletonPose* local, SkeletonPose* global)
{
    const float4 savedTop = local->m_X[top].q;
    const float4 savedMiddle = local->m_X[middle].q;

    // Less freedom at the middle joint: first axis kept, second cleared, third at 90 percent.
    const float4 dof = SkeletonGetDoF(skeleton, local, middle);
    SkeletonSetDoF(skeleton, local, float3(dof.x(), 0.0f, dof.z() * 0.9f), middle);
    SkeletonPoseComputeGlobal(skeleton, local, global, end, middle);

    const float3 topT = global->m_X[top].t;
    float3 midT = global->m_X[middle].t, endT = global->m_X[end].t;
    const float l1 = math::length(midT - topT), l2 = math::length(endT - midT);
    if (l1 > 0.0f && l2 > 0.0f)
    {
        const float d = math::length(endT - topT), g = math::length(goal - topT);
        // Law of cosines for the inner angle at the middle joint. With both bones of length 1, an
        // end distance of 1.414 means 90 degrees and a goal distance of 1 means 60, so delta adds
        // 30 degrees of bend. Clamping makes a goal out of reach straighten the chain and one too
        // close fold it.
        const float cosNow = Clamp((l1 * l1 + l2 * l2 - d * d) / (2.0f * l1 * l2), -1.0f, 1.0f);
        const float cosGoal = Clamp((l1 * l1 + l2 * l2 - g * g) / (2.0f * l1 * l2), -1.0f, 1.0f);
        const float delta = std::acos(cosNow) - std::acos(cosGoal);
        const float3 bendAxis = math::cross(midT - topT, endT - midT);
        // A straight chain has no bend axis: the middle joint stays as it is.
        if (math::dot(bendAxis, bendAxis) > 1e-20f)
        {
            const float3 unit = math::normalize(bendAxis);
            const float s = std::sin(0.5f * delta), c = std::cos(0.5f * delta);
            const float4 turn(unit.x() * s, unit.y() * s, unit.z() * s, c);
            global->m_X[middle].q = math::normalizeQuat(math::quatMul(turn, global->m_X[middle].q));
            SkeletonPoseComputeLocal(skeleton, global, local, middle, middle);
        }
    }
    // Blended before the top joint is aimed, so that the aim starts from where the weighted bend
    // really puts the end.
    local->m_X[middle].q = BlendRotation(savedMiddle, local->m_X[middle].q, weight);
    SkeletonPoseComputeGlobal(skeleton, local, global, end, middle);

    // Aim the top joint; a goal at the top joint has no direction and leaves it.
    endT = global->m_X[end].t;
    bool defined = false;
    const float4 aim = RotationBetween(endT - topT, goal - topT, defined);
    if (defined)
    {
        global->m_X[top].q = math::normalizeQuat(math::quatMul(aim, global->m_X[top].q));
        SkeletonPoseComputeLocal(skeleton, global, local, top, top);
    }
    // The fourth power lets the aim take over quickly: at weight 0.5 only 0.0625 of the saved top
    // rotation remains. This blend changes the local pose alone, and the global pose still holds
    // the full aim.
    const float keep = (1.0f - weight) * (1.0f - weight) * (1.0f - weight) * (1.0f - weight);
    local->m_X[top].q = BlendRotation(local->m_X[top].q, savedTop, keep);
    if (weight <= 0.0f)
    {
        // Weight 0 restores both rotations exactly (the blends above round).
        local->m_X[top].q = savedTop;
        local->m_X[middle].q = savedMiddle;
    }
}
} // namespace skeleton
} // namespace marionet
