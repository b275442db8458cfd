/*
 * Combines per-frame motion records (velocities, root and foot transforms, gravity and pivot
 * weights) by copying, weighted blending or layering, and converts between velocities and
 * per-frame deltas. A blend runs as MotionOutputBlendBegin, one MotionOutputBlendNode per input,
 * then MotionOutputBlendEnd with the sum of the weights; between the first and last step the
 * rotations are raw sums, not unit quaternions. The root-motion flag, human flag and mask choose
 * which parts are touched, and must be the same for all nodes and the end of one blend. Copying,
 * blending and layering leave the output's m_DeltaTime alone, while the delta functions at the
 * bottom depend on it.
 */
#include "Runtime/marionet/animation/MotionOutput.h"

#include <cmath>

namespace marionet
{
namespace animation
{
namespace
{
using math::float3;
using math::float4;
using math::trsX;

// Which parts of the record an operation visits.
struct Gate
{
    bool root = false, leftFoot = false, rightFoot = false, pivot = false;
};
// Root data is open to anything with root motion, and also to a human whose mask has the root bit.
// Feet and pivot are for humans only, and the pivot ignores the mask. For example, a human without
// root motion whose mask has only the left foot goal gets leftFoot and pivot, while a non-human
// with root motion gets root alone.
Gate MakeGate(bool hasRootMotion, bool isHuman, const human::HumanPoseMask& mask)
{
    Gate gate;
    if (!hasRootMotion && !isHuman)
        return gate;
    gate.root = hasRootMotion || mask.test(human::kMaskRootIndex);
    if (!isHuman)
        return gate;
    gate.leftFoot = human::MaskHasLeftFootGoal(mask);
    gate.rightFoot = human::MaskHasRightFootGoal(mask);
    gate.pivot = true;
    return gate;
}

// q and -q are the same rotation, but adding them cancels out. Flipping q into the reference's
// half-space keeps the sum meaningful. Against an all-zero reference the dot product is 0, so the
// first input of a blend is taken unflipped.
inline float4 Aligned(const float4& reference, const float4& q) { return math::dot(reference, q) < 0.0f ? -q : q; }

// Scale is left out on purpose of the sum: it keeps the 1 that MotionOutputBlendBegin stored.
inline void AccumulateX(trsX& sum, const trsX& input, float w)
{
    sum.t += input.t * w;
    sum.q += Aligned(sum.q, input.q) * w;
}
// Gives the weight that no input claimed to the identity rotation, then normalizes. A 90 degree
// turn about z, (0, 0, 0.707, 0.707), at weight 0.5 sums to (0, 0, 0.354, 0.354); adding 0.5 to w
// and normalizing gives (0, 0, 0.383, 0.924), a 45 degree turn. With no input at all, missing is 1
// and the result is the identity.
inline void FillRotation(trsX& x, float missing) { x.q = math::normalizeQuat(x.q + float4(0, 0, 0, missing)); }
// Moves x towards layer by w: translation and scale linearly, rotation by a normalized linear
// blend along the shorter way. Unlike AccumulateX it expects x to hold a finished transform
// already.
inline void OverrideX(trsX& x, const trsX& layer, float w)
{
    x.t += (layer.t - x.t) * w;
    x.s += (layer.s - x.s) * w;
    x.q = math::normalizeQuat(x.q + (Aligned(x.q, layer.q) - x.q) * w);
}
inline float Larger(float a, float b) { return a > b ? a : b; }

void CopyRoot(MotionOutput* o, const MotionOutput* i)
{
    o->m_Velocity = i->m_Velocity;
    o->m_AngularVelocity = i->m_AngularVelocity;
    o->m_GravityWeight = i->m_GravityWeight;
    o->m_RootX = i->m_RootX;
    o->m_MotionX = i->m_MotionX;
    o->m_MotionStartX = i->m_MotionStartX;
    o->m_MotionStopX = i->m_MotionStopX;
    o->m_TargetX = i->m_TargetX;
}
void CopyLeftFoot(MotionOutput* o, const MotionOutput* i)
{
    o->m_LeftFootGoalX = i->m_LeftFootGoalX;
    o->m_LeftFootDeltaX = i->m_LeftFootDeltaX;
    o->m_LeftFootSpeedT = i->m_LeftFootSpeedT;
    o->m_LeftFootSpeedQ = i->m_LeftFootSpeedQ;
}
void CopyRightFoot(MotionOutput* o, const MotionOutput* i)
{
    o->m_RightFootGoalX = i->m_RightFootGoalX;
    o->m_RightFootDeltaX = i->m_RightFootDeltaX;
    o->m_RightFootSpeedT = i->m_RightFootSpeedT;
    o->m_RightFootSpeedQ = i->m_RightFootSpeedQ;
}

// sin and cos of half an angle with the polynomial approximations.
inline float4 AxisAngleQuat(const float3& rotationVector)
{
    const float angle = math::length(rotationVector);
    // A zero vector has no axis, and the division below would be by zero.
    if (angle == 0.0f)
        return math::quatIdentity();
    const float3 axis = rotationVector * (1.0f / angle);
    const float s = math::sin(0.5f * angle);
    return float4(axis.x() * s, axis.y() * s, axis.z() * s, math::cos(0.5f * angle));
}
} // namespace

void MotionOutputClear(MotionOutput* output) { *output = MotionOutput(); }

// A partial reset: m_RootX, m_MotionX, m_GravityWeight and m_PivotFactor keep their values, unlike
// in MotionOutputClear.
void MotionOutputClearAdditiveLayer(MotionOutput* output)
{
    output->m_DeltaTime = 0.0f;
    output->m_Velocity = float4(0, 0, 0, 0);
    output->m_AngularVelocity = float4(0, 0, 0, 0);
    output->m_LeftFootSpeedT = output->m_LeftFootSpeedQ = 0.0f;
    output->m_RightFootSpeedT = output->m_RightFootSpeedQ = 0.0f;
    output->m_MotionStartX = trsX();
    output->m_MotionStopX = trsX();
    output->m_LeftFootGoalX = trsX();
    output->m_RightFootGoalX = trsX();
    output->m_LeftFootDeltaX = trsX();
    output->m_RightFootDeltaX = trsX();
    output->m_TargetX = trsX();
}

void MotionOutputCopy(MotionOutput* output, const MotionOutput* input, bool hasRootMotion, bool isHuman,
                      const human::HumanPoseMask& mask)
{
    const Gate gate = MakeGate(hasRootMotion, isHuman, mask);
    if (gate.root)
        CopyRoot(output, input);
    if (gate.leftFoot)
        CopyLeftFoot(output, input);
    if (gate.rightFoot)
        CopyRightFoot(output, input);
    if (gate.pivot)
        output->m_PivotFactor = input->m_PivotFactor;
}

// Resets all summed parts whatever the flags say, which is why the two bools are unnamed. A part
// whose gate stays closed for the blend is therefore left with a zero rotation, as
// MotionOutputBlendEnd completes only the open ones.
void MotionOutputBlendBegin(MotionOutput* output, bool, bool)
{
    // The rotation starts at zero, not identity, because an identity start would count as an extra
    // input of weight 1.
    const trsX zero(float3(0, 0, 0), float4(0, 0, 0, 0), float3(1, 1, 1));
    output->m_Velocity = float4(0, 0, 0, 0);
    output->m_AngularVelocity = float4(0, 0, 0, 0);
    output->m_LeftFootSpeedT = output->m_LeftFootSpeedQ = 0.0f;
    output->m_RightFootSpeedT = output->m_RightFootSpeedQ = 0.0f;
    output->m_GravityWeight = 0.0f;
    output->m_PivotFactor = 0.0f;
    for (trsX* x : {&output->m_RootX, &output->m_MotionX, &output->m_MotionStartX, &output->m_MotionStopX,
                    &output->m_LeftFootGoalX, &output->m_RightFootGoalX, &output->m_LeftFootDeltaX,
                    &output->m_RightFootDeltaX, &output->m_TargetX})
        *x = zero;
}

void MotionOutputBlendNode(MotionOutput* output, const MotionOutput* input, float weight, bool hasRootMotion,
                           bool isHuman, const human::HumanPoseMask& mask)
{
    const Gate gate = MakeGate(hasRootMotion, isHuman, mask);
    if (gate.root)
    {
        output->m_Velocity += input->m_Velocity * weight;
        output->m_AngularVelocity += input->m_AngularVelocity * weight;
        output->m_GravityWeight += weight * input->m_GravityWeight;
        AccumulateX(output->m_RootX, input->m_RootX, weight);
        AccumulateX(output->m_MotionX, input->m_MotionX, weight);
        AccumulateX(output->m_MotionStartX, input->m_MotionStartX, weight);
        AccumulateX(output->m_MotionStopX, input->m_MotionStopX, weight);
        AccumulateX(output->m_TargetX, input->m_TargetX, weight);
    }
    if (gate.leftFoot)
    {
        AccumulateX(output->m_LeftFootGoalX, input->m_LeftFootGoalX, weight);
        AccumulateX(output->m_LeftFootDeltaX, input->m_LeftFootDeltaX, weight);
        // Foot speeds take the largest input and ignore the weight, so they need no correction at
        // the end of the blend.
        output->m_LeftFootSpeedT = Larger(output->m_LeftFootSpeedT, input->m_LeftFootSpeedT);
        output->m_LeftFootSpeedQ = Larger(output->m_LeftFootSpeedQ, input->m_LeftFootSpeedQ);
    }
    if (gate.rightFoot)
    {
        AccumulateX(output->m_RightFootGoalX, input->m_RightFootGoalX, weight);
        AccumulateX(output->m_RightFootDeltaX, input->m_RightFootDeltaX, weight);
        output->m_RightFootSpeedT = Larger(output->m_RightFootSpeedT, input->m_RightFootSpeedT);
        output->m_RightFootSpeedQ = Larger(output->m_RightFootSpeedQ, input->m_RightFootSpeedQ);
    }
    if (gate.pivot)
        output->m_PivotFactor += weight * input->m_PivotFactor;
}

// Finishes the sums according to how much weight arrived. Velocities and translations stay as
// summed, so a lone input at weight 0.5 yields half its velocity. Rotations are filled up with
// identity, while gravity weight and pivot become true averages.
void MotionOutputBlendEnd(MotionOutput* output, bool hasRootMotion, bool isHuman, const human::HumanPoseMask& mask,
                          const float& weightSum)
{
    float missing = 1.0f - weightSum;
    // A weight sum above 1 leaves nothing to fill, so the share is held at 0 instead of
    // subtracting identity.
    missing = missing < 0.0f ? 0.0f : (missing > 1.0f ? 1.0f : missing);
    const Gate gate = MakeGate(hasRootMotion, isHuman, mask);
    if (gate.root)
    {
        if (weightSum > 0.0f)
            output->m_GravityWeight /= weightSum;
        for (trsX* x : {&output->m_RootX, &output->m_MotionX, &output->m_MotionStartX, &output->m_MotionStopX,
                        &output->m_TargetX})
            FillRotation(*x, missing);
    }
    if (gate.leftFoot)
    {
        FillRotation(output->m_LeftFootGoalX, missing);
        FillRotation(output->m_LeftFootDeltaX, missing);
    }
    if (gate.rightFoot)
    {
        FillRotation(output->m_RightFootGoalX, missing);
        FillRotation(output->m_RightFootDeltaX, missing);
    }
    // Dividing turns the sum into an average: pivots 0 and 1 at weight 0.25 each add up to 0.25,
    // and 0.25 / 0.5 gives 0.5. With a zero sum the division is skipped and the value from the
    // blend start stays.
    if (gate.pivot && weightSum > 0.0f)
        output->m_PivotFactor /= weightSum;
}

void MotionAddOverrideLayer(MotionOutput* output, const MotionOutput* layer, float weight, bool hasRootMotion,
                            bool isHuman, const human::HumanPoseMask& mask)
{
    // At full weight the layer replaces the open parts outright, foot speeds included, whereas
    // below it the speeds take the larger of the two. Written as a negation, the test also sends a
    // NaN weight to the copy.
    if (!(weight < 1.0f))
    {
        MotionOutputCopy(output, layer, hasRootMotion, isHuman, mask);
        return;
    }
    const Gate gate = MakeGate(hasRootMotion, isHuman, mask);
    if (gate.root)
    {
        output->m_Velocity += (layer->m_Velocity - output->m_Velocity) * weight;
        output->m_AngularVelocity += (layer->m_AngularVelocity - output->m_AngularVelocity) * weight;
        output->m_GravityWeight += weight * (layer->m_GravityWeight - output->m_GravityWeight);
        OverrideX(output->m_RootX, layer->m_RootX, weight);
        OverrideX(output->m_MotionX, layer->m_MotionX, weight);
        OverrideX(output->m_MotionStartX, layer->m_MotionStartX, weight);
        OverrideX(output->m_MotionStopX, layer->m_MotionStopX, weight);
        OverrideX(output->m_TargetX, layer->m_TargetX, weight);
    }
    if (gate.leftFoot)
    {
        OverrideX(output->m_LeftFootGoalX, layer->m_LeftFootGoalX, weight);
        OverrideX(output->m_LeftFootDeltaX, layer->m_LeftFootDeltaX, weight);
        output->m_LeftFootSpeedT = Larger(output->m_LeftFootSpeedT, layer->m_LeftFootSpeedT);
        output->m_LeftFootSpeedQ = Larger(output->m_LeftFootSpeedQ, layer->m_LeftFootSpeedQ);
    }
    if (gate.rightFoot)
    {
        OverrideX(output->m_RightFootGoalX, layer->m_RightFootGoalX, weight);
        OverrideX(output->m_RightFootDeltaX, layer->m_RightFootDeltaX, weight);
        output->m_RightFootSpeedT = Larger(output->m_RightFootSpeedT, layer->m_RightFootSpeedT);
        output->m_RightFootSpeedQ = Larger(output->m_RightFootSpeedQ, layer->m_RightFootSpeedQ);
    }
    if (gate.pivot)
        output->m_PivotFactor += weight * (layer->m_PivotFactor - output->m_PivotFactor);
}

float4 MotionOutputGetDeltaPosition(const MotionOutput* output) { return output->m_Velocity * output->m_DeltaTime; }

// Treats angular velocity times time as a rotation vector, its direction the axis and its length
// the angle in radians. With (0, 0, 3.142) and a delta time of 0.5 the angle is 1.571, giving
// about (0, 0, 0.707, 0.707).
float4 MotionOutputGetDeltaRotation(const MotionOutput* output)
{
    const float4 v = output->m_AngularVelocity * output->m_DeltaTime;
    return AxisAngleQuat(float3(v.x(), v.y(), v.z()));
}

trsX MotionOutputGetDeltaTransform(const MotionOutput* output)
{
    const float4 position = MotionOutputGetDeltaPosition(output);
    return trsX(float3(position.x(), position.y(), position.z()), MotionOutputGetDeltaRotation(output), float3(1, 1, 1));
}

// Stores the delta as a velocity, so m_DeltaTime must be set beforehand; changing it later
// rescales what MotionOutputGetDeltaPosition returns. At a delta time of 0 the position is dropped
// and the velocity becomes zero.
void MotionOutputSetDeltaPosition(MotionOutput* output, const float3& position)
{
    const float d = output->m_DeltaTime;
    output->m_Velocity = d != 0.0f ? float4(position.x() / d, position.y() / d, position.z() / d, 0.0f) : float4(0, 0, 0, 0);
}

void MotionOutputSetDeltaRotation(MotionOutput* output, const float4& rotation)
{
    const float4 q = math::normalizeQuat(rotation);
    const float3 xyz(q.x(), q.y(), q.z());
    const float s = math::length(xyz);
    float3 rotationVector(0, 0, 0);
    // The length of xyz is the sine of half the angle. For (0, 0, 0.707, 0.707) the asin is 0.785,
    // so the vector becomes (0, 0, 1.571), and a delta time of 0.5 stores 3.142. Rounding can push
    // the length just above 1, where asin would return NaN, hence the cap; a zero length would
    // divide by zero and keeps the zero vector.
    if (s > 0.0f)
        rotationVector = xyz * (2.0f * std::asin(s > 1.0f ? 1.0f : s) / s);
    const float d = output->m_DeltaTime;
    output->m_AngularVelocity = d != 0.0f ? float4(rotationVector.x() / d, rotationVector.y() / d, rotationVector.z() / d, 0.0f)
                                          : float4(0, 0, 0, 0);
}

// Only translation and rotation are stored; the scale is ignored, and
// MotionOutputGetDeltaTransform reports a scale of 1.
void MotionOutputSetDeltaTransform(MotionOutput* output, const trsX& transform)
{
    MotionOutputSetDeltaPosition(output, transform.t);
    MotionOutputSetDeltaRotation(output, transform.q);
}
} // namespace animation
} // namespace marionet
