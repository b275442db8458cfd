/*
 * Implements the arithmetic on human poses and derives the body root from a skeleton pose. Masked
 * operations see a pose as 83 numbered parts in a fixed order: root, muscles, goals, two hands,
 * translation degrees of freedom; transforms are combined as rigid motions and the rest as plain
 * numbers. A weighted blend has to run begin, node for each input, then end, because the
 * accumulator holds unnormalised sums in between. The root takes its position from the bones' mass
 * centres and its rotation from the hips and shoulders. Goal weights, hints and look-at data are
 * not touched by the pose arithmetic.
 */
#include "Runtime/marionet/human/Human.h"

#include <cmath>

namespace marionet
{
namespace human
{
namespace
{
using math::float3;
using math::float4;
using math::trsX;

// Relative masses in bone order; they add up to kDefaultMassSum, so the constructor's fractions
// add up to one. The first entry becomes 12 / 82.5, about 0.145. A change to one mass needs the
// sum changed too.
const float kDefaultBoneMass[kLastBone] = {12, 10, 10, 4, 4, 0.8f, 0.8f, 2.5f, 12, 12, 1, 4, 0.5f,
                                           0.5f, 2, 2, 1.5f, 1.5f, 0.5f, 0.5f, 0.2f, 0.2f, 0, 0, 0};
constexpr float kDefaultMassSum = 82.5f;

// One row per goal in goal order, with the limb's top, middle and end bone as columns.
const int32_t kGoalLimbs[kLastGoal][3] = {{kLeftUpperLeg, kLeftLowerLeg, kLeftFoot},
                                          {kRightUpperLeg, kRightLowerLeg, kRightFoot},
                                          {kLeftUpperArm, kLeftLowerArm, kLeftHand},
                                          {kRightUpperArm, kRightLowerArm, kRightHand}};

// A fixed turn per goal. The feet share a 120 degree turn; the left hand has a half turn about the
// diagonal of x and z, the right hand a quarter turn about y.
inline float4 GoalOffset(int32_t goal)
{
    switch (goal)
    {
    case kLeftFootGoal:
    case kRightFootGoal: return float4(0.5f, -0.5f, 0.5f, 0.5f);
    case kLeftHandGoal: return float4(0.707107f, 0.0f, 0.707107f, 0.0f);
    case kRightHandGoal: return float4(0.0f, 0.707107f, 0.0f, 0.707107f);
    default: return math::quatIdentity();
    }
}

// q and -q are the same rotation, but adding opposite signs would cancel them. With an all-zero
// reference the dot product is 0 and q keeps its sign.
inline float4 AlignTo(const float4& reference, const float4& q) { return math::dot(reference, q) < 0.0f ? -q : q; }

inline trsX AddX(const trsX& a, const trsX& b) { return math::mul(a, b); }
// Expresses a in the frame of b. The conjugate is the inverse only for a unit quaternion, and b's
// scale takes no part; the result has scale one.
inline trsX SubX(const trsX& a, const trsX& b)
{
    const float4 inverse = math::quatConj(b.q);
    return trsX(math::quatMulVec(inverse, a.t - b.t), math::quatMul(inverse, a.q), float3(1, 1, 1));
}
// Scales a transform towards the identity: the translation linearly, the rotation through its
// vector part. A translation of 2 at weight 0.5 becomes 1, and a turn of 60 degrees becomes about
// 32. The scale is reset to one.
inline trsX WeightX(const trsX& x, float w)
{
    return trsX(x.t * w, math::normalizeQuat(float4(w * x.q.x(), w * x.q.y(), w * x.q.z(), x.q.w())), float3(1, 1, 1));
}
inline trsX OverrideX(const trsX& pose, const trsX& layer, float w)
{
    // At full weight the layer is returned as it is, with no rounding from the blend.
    if (w >= 1.0f)
        return layer;
    return trsX(pose.t + (layer.t - pose.t) * w, math::normalizeQuat(pose.q + (AlignTo(pose.q, layer.q) - pose.q) * w),
                pose.s + (layer.s - pose.s) * w);
}
// Applies the layer's weighted motion in the pose's own frame: its translation is scaled and
// rotated by the pose before it is added, and its rotation is multiplied on the right. The pose
// keeps its scale.
inline trsX AdditiveX(const trsX& pose, const trsX& layer, float w)
{
    const float4 scaled = math::normalizeQuat(float4(w * layer.q.x(), w * layer.q.y(), w * layer.q.z(), layer.q.w()));
    return trsX(pose.t + math::quatMulVec(pose.q, layer.t * w * pose.s), math::quatMul(pose.q, scaled), pose.s);
}

// Reflects across the plane x = 0. A turn about x keeps its direction, while turns about y and z
// reverse, hence the signs of the quaternion.
inline trsX MirrorX(const trsX& x)
{
    return trsX(float3(-x.t.x(), x.t.y(), x.t.z()), float4(x.q.x(), -x.q.y(), -x.q.z(), x.q.w()), x.s);
}

template <class T> inline void Swap(T& a, T& b)
{
    T t = a;
    a = b;
    b = t;
}

// A part of the pose by mask bit: what copies, resets and layers visit.
template <class Visitor> void ForEachPart(const HumanPoseMask& mask, bool selected, Visitor visit)
{
    // The bound is the number of bits that FullBodyMask sets; the 13 spare bits of the third word
    // are never visited.
    for (uint32_t bit = 0; bit < 83; ++bit)
        if (mask.test(bit) == selected)
            visit(bit);
}

// An unmapped bone reads as the origin, which would still count as a point in an average. The mass
// centres therefore test the chest, neck and shoulder bones with Has before choosing a formula.
float3 Position(const Human& human, const skeleton::SkeletonPose& global, int32_t bone)
{
    const int32_t node = human.m_HumanBoneIndex[bone];
    return node >= 0 ? global.m_X[node].t : float3(0, 0, 0);
}
bool Has(const Human& human, int32_t bone) { return human.m_HumanBoneIndex[bone] >= 0; }

float4 QuatFromAxes(const float3& x, const float3& y, const float3& z)
{
    // Rotation matrix with columns x, y, z to a quaternion.
    const float m00 = x.x(), m10 = x.y(), m20 = x.z();
    const float m01 = y.x(), m11 = y.y(), m21 = y.z();
    const float m02 = z.x(), m12 = z.y(), m22 = z.z();
    const float trace = m00 + m11 + m22;
    float4 q;
    // Each branch computes the largest component first, so that the divisor stays away from zero.
    // The identity has trace 3, giving s = 4 and w = 1; a half turn about x has trace -1 and goes
    // to the next branch, with s = 4 and x = 1.
    if (trace > 0.0f)
    {
        const float s = std::sqrt(trace + 1.0f) * 2.0f;
        q = float4((m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s);
    }
    else if (m00 > m11 && m00 > m22)
    {
        const float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
        q = float4(0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s);
    }
    else if (m11 > m22)
    {
        const float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
        q = float4((m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s);
    }
    else
    {
        const float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
        q = float4((m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s);
    }
    return math::normalizeQuat(q);
}
} // namespace

Human::Human()
{
    // No bone has a node or collider until one is assigned; -1 marks that throughout.
    for (int32_t i = 0; i < kLastBone; ++i)
    {
        m_HumanBoneIndex[i] = -1;
        m_HumanBoneMass[i] = kDefaultBoneMass[i] / kDefaultMassSum;
        m_ColliderIndex[i] = -1;
    }
}

// Repairs bone indices read from data without an upper chest. They were stored one place lower
// from that bone on, so they move up by one and the upper chest becomes unmapped. An array with
// all kLastBone entries is left alone. A second call on the same data would shift it again.
void Human::TransferBackwardsCompatibility(size_t boneIndicesRead)
{
    if (boneIndicesRead > size_t(kLastBone - 1))
        return;
    // Runs from the top down, so that each entry is copied before it is overwritten.
    for (int32_t i = kLastBone - 1; i > kUpperChest; --i)
        m_HumanBoneIndex[i] = m_HumanBoneIndex[i - 1];
    m_HumanBoneIndex[kUpperChest] = -1;
}

// The third word must match exactly, so a spare bit set above bit 82 makes this false. A masked
// copy then goes part by part, with the same outcome.
bool HumanPoseMask::all() const { return word[0] == 0xFFFFFFFFu && word[1] == 0xFFFFFFFFu && word[2] == 0x7FFFFu; }

HumanPoseMask FullBodyMask()
{
    HumanPoseMask mask;
    mask.word[0] = 0xFFFFFFFFu;
    mask.word[1] = 0xFFFFFFFFu;
    mask.word[2] = 0x7FFFFu; // bits 64 to 82
    return mask;
}

// A goal's bit is the start of the goal range plus its index.
bool MaskHasLeftFootGoal(const HumanPoseMask& mask) { return mask.test(kMaskGoalStartIndex + kLeftFootGoal); }
bool MaskHasRightFootGoal(const HumanPoseMask& mask) { return mask.test(kMaskGoalStartIndex + kRightFootGoal); }

namespace
{
// Resets one part of the pose as a clear does.
void ResetPart(HumanPose& pose, uint32_t bit)
{
    // The comparisons rely on the order of the ranges: each test only sees bits that the earlier
    // ones let through. A bit above 82 would fall to the last branch and index past the
    // translation array.
    if (bit == kMaskRootIndex)
        pose.m_RootX = trsX();
    else if (bit < kMaskGoalStartIndex)
        pose.m_DoFArray[bit - kMaskDoFStartIndex] = 0.0f;
    else if (bit < kMaskLeftHand)
        pose.m_GoalArray[bit - kMaskGoalStartIndex].m_X = trsX();
    else if (bit == kMaskLeftHand || bit == kMaskRightHand)
    {
        hand::HandPose& handPose = bit == kMaskLeftHand ? pose.m_LeftHandPose : pose.m_RightHandPose;
        for (float& value : handPose.m_DoFArray)
            value = 0.0f;
    }
    else
        pose.m_TDoFArray[bit - kMaskTDoFStartIndex] = float3(0, 0, 0);
}

void CopyPart(HumanPose& destination, const HumanPose& source, uint32_t bit)
{
    // The same range order as in ResetPart; the two must stay in step, because the masked copy
    // sends each bit to one or the other.
    if (bit == kMaskRootIndex)
        destination.m_RootX = source.m_RootX;
    else if (bit < kMaskGoalStartIndex)
        destination.m_DoFArray[bit - kMaskDoFStartIndex] = source.m_DoFArray[bit - kMaskDoFStartIndex];
    else if (bit < kMaskLeftHand)
        destination.m_GoalArray[bit - kMaskGoalStartIndex].m_X = source.m_GoalArray[bit - kMaskGoalStartIndex].m_X;
    else if (bit == kMaskLeftHand)
        hand::HandPoseCopy(source.m_LeftHandPose, destination.m_LeftHandPose);
    else if (bit == kMaskRightHand)
        hand::HandPoseCopy(source.m_RightHandPose, destination.m_RightHandPose);
    else
        destination.m_TDoFArray[bit - kMaskTDoFStartIndex] = source.m_TDoFArray[bit - kMaskTDoFStartIndex];
}

// Applies scalar(a, b) to every muscle, finger value and translation DoF.
template <class Scalar> void ForEachScalar(HumanPose& out, const HumanPose& a, const HumanPose& b, Scalar scalar)
{
    // Each element is read before it is written, so out may be the same pose as a or b;
    // HumanPoseBlendBegin passes one pose for all three.
    for (int32_t i = 0; i < kLastMuscle; ++i)
        out.m_DoFArray[i] = scalar(a.m_DoFArray[i], b.m_DoFArray[i]);
    for (int32_t i = 0; i < hand::kHandDoFCount; ++i)
    {
        out.m_LeftHandPose.m_DoFArray[i] = scalar(a.m_LeftHandPose.m_DoFArray[i], b.m_LeftHandPose.m_DoFArray[i]);
        out.m_RightHandPose.m_DoFArray[i] = scalar(a.m_RightHandPose.m_DoFArray[i], b.m_RightHandPose.m_DoFArray[i]);
    }
    for (int32_t i = 0; i < kLastTDoF; ++i)
        out.m_TDoFArray[i] = float3(scalar(a.m_TDoFArray[i].x(), b.m_TDoFArray[i].x()),
                                    scalar(a.m_TDoFArray[i].y(), b.m_TDoFArray[i].y()),
                                    scalar(a.m_TDoFArray[i].z(), b.m_TDoFArray[i].z()));
}
} // namespace

void HumanPoseClear(HumanPose& pose)
{
    // A clear resets the parts that are not selected, so an empty mask resets them all.
    HumanPoseMask none;
    HumanPoseClear(pose, none);
}

// The mask names what to keep: selected parts stay unchanged and the others are reset.
void HumanPoseClear(HumanPose& pose, const HumanPoseMask& mask)
{
    ForEachPart(mask, false, [&](uint32_t bit) { ResetPart(pose, bit); });
}

void HumanPoseCopy(HumanPose& destination, const HumanPose& source, bool doNotCopyTransforms)
{
    // The source is passed twice only to fit the two-input helper; the second value is ignored.
    ForEachScalar(destination, source, source, [](float a, float) { return a; });
    // Here the destination keeps its own root and goal transforms, while muscles, fingers and
    // translations are already replaced.
    if (doNotCopyTransforms)
        return;
    destination.m_RootX = source.m_RootX;
    for (int32_t g = 0; g < kLastGoal; ++g)
        destination.m_GoalArray[g].m_X = source.m_GoalArray[g].m_X;
}

// Unselected parts are reset rather than left, so nothing of the destination's earlier parts
// survives. To keep them, use the override layer with weight 1.
void HumanPoseCopy(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask)
{
    if (mask.all())
    {
        HumanPoseCopy(destination, source, false);
        return;
    }
    for (uint32_t bit = 0; bit < 83; ++bit)
    {
        if (mask.test(bit))
            CopyPart(destination, source, bit);
        else
            ResetPart(destination, bit);
    }
}

// Transforms are composed with b applied in the frame of a, so the order of the inputs matters for
// them, unlike for the sums of the scalars.
void HumanPoseAdd(HumanPose& out, const HumanPose& a, const HumanPose& b)
{
    out.m_RootX = AddX(a.m_RootX, b.m_RootX);
    for (int32_t g = 0; g < kLastGoal; ++g)
        out.m_GoalArray[g].m_X = AddX(a.m_GoalArray[g].m_X, b.m_GoalArray[g].m_X);
    ForEachScalar(out, a, b, [](float x, float y) { return x + y; });
}

// The difference that, composed after b, leads back to a; for a scalar, a = 0.7 and b = 0.2 give
// 0.5.
void HumanPoseSub(HumanPose& out, const HumanPose& a, const HumanPose& b)
{
    out.m_RootX = SubX(a.m_RootX, b.m_RootX);
    for (int32_t g = 0; g < kLastGoal; ++g)
        out.m_GoalArray[g].m_X = SubX(a.m_GoalArray[g].m_X, b.m_GoalArray[g].m_X);
    ForEachScalar(out, a, b, [](float x, float y) { return x - y; });
}

// Scales towards a neutral pose: at weight 0 the scalars and translations are zero.
void HumanPoseWeight(HumanPose& out, const HumanPose& in, float weight)
{
    out.m_RootX = WeightX(in.m_RootX, weight);
    for (int32_t g = 0; g < kLastGoal; ++g)
        out.m_GoalArray[g].m_X = WeightX(in.m_GoalArray[g].m_X, weight);
    ForEachScalar(out, in, in, [weight](float x, float) { return weight * x; });
}

// Mirrors the pose in place: centre values change sign, paired sides change places, and transforms
// are reflected. Mirroring twice gives the first pose back, up to rounding.
void HumanPoseMirror(HumanPose& pose, const HumanPose&)
{
    // The centre muscles come in threes per bone. The first of each three is the same on both
    // sides and keeps its sign; the other two lean or turn to a side and are negated.
    static const float kBodySigns[9] = {1, -1, -1, 1, -1, -1, 1, -1, -1};
    static const float kHeadSigns[12] = {1, -1, -1, 1, -1, -1, 1, -1, 1, -1, 1, -1};
    for (int32_t i = 0; i < 9; ++i)
        pose.m_DoFArray[i] *= kBodySigns[i];
    for (int32_t i = 0; i < 12; ++i)
        pose.m_DoFArray[9 + i] *= kHeadSigns[i];
    // Limb values move to the other side without a sign change: 21 to 28 trade with 29 to 36, and
    // 37 to 45 with 46 to 54.
    for (int32_t i = 0; i < 8; ++i)
        Swap(pose.m_DoFArray[21 + i], pose.m_DoFArray[29 + i]);
    for (int32_t i = 0; i < 9; ++i)
        Swap(pose.m_DoFArray[37 + i], pose.m_DoFArray[46 + i]);

    // A half turn per goal that follows the reflection: about y for the feet and about z for the
    // hands.
    static const float4 kGoalTurns[kLastGoal] = {float4(0, 1, 0, 0), float4(0, 1, 0, 0), float4(0, 0, 1, 0),
                                                  float4(0, 0, 1, 0)};
    Swap(pose.m_GoalArray[kLeftFootGoal].m_X, pose.m_GoalArray[kRightFootGoal].m_X);
    Swap(pose.m_GoalArray[kLeftHandGoal].m_X, pose.m_GoalArray[kRightHandGoal].m_X);
    for (int32_t g = 0; g < kLastGoal; ++g)
    {
        // The sides are already swapped, so each goal reflects the transform that came from the
        // opposite limb.
        trsX mirrored = MirrorX(pose.m_GoalArray[g].m_X);
        mirrored.q = math::normalizeQuat(math::quatMul(mirrored.q, kGoalTurns[g]));
        pose.m_GoalArray[g].m_X = mirrored;
    }
    pose.m_RootX = MirrorX(pose.m_RootX);
    for (int32_t i = 0; i < hand::kHandDoFCount; ++i)
        Swap(pose.m_LeftHandPose.m_DoFArray[i], pose.m_RightHandPose.m_DoFArray[i]);
    // The reflection goes over all of the translations before the sides are swapped. Entries 0 to
    // 4 have no partner and stay in place; 5 to 8 trade with 9 to 12, and 13 to 16 with 17 to 20.
    for (int32_t i = 0; i < kLastTDoF; ++i)
        pose.m_TDoFArray[i] = float3(-pose.m_TDoFArray[i].x(), pose.m_TDoFArray[i].y(), pose.m_TDoFArray[i].z());
    for (int32_t i = 0; i < 4; ++i)
    {
        Swap(pose.m_TDoFArray[5 + i], pose.m_TDoFArray[9 + i]);
        Swap(pose.m_TDoFArray[13 + i], pose.m_TDoFArray[17 + i]);
    }
}

void HumanPoseBlendBegin(HumanPose& accumulator)
{
    // The rotations start as all zeros and not as the identity, which would add a share of its own
    // to the blend. They are not valid rotations until HumanPoseBlendEnd normalises them.
    const trsX zero(float3(0, 0, 0), float4(0, 0, 0, 0), float3(1, 1, 1));
    accumulator.m_RootX = zero;
    for (int32_t g = 0; g < kLastGoal; ++g)
        accumulator.m_GoalArray[g].m_X = zero;
    ForEachScalar(accumulator, accumulator, accumulator, [](float, float) { return 0.0f; });
}

// Adds one weighted input to the sums. Muscle values of 1 and 0 with weights 0.3 and 0.7 give 0.3.
// Scales are not blended and stay at the one set by the begin call.
void HumanPoseBlendNode(HumanPose& accumulator, const HumanPose& pose, float weight)
{
    auto blend = [weight](trsX& sum, const trsX& x)
    {
        sum.t += x.t * weight;
        // The input's sign follows the sum so far, so the first input sets the side for the later
        // ones.
        sum.q += AlignTo(sum.q, x.q) * weight;
    };
    blend(accumulator.m_RootX, pose.m_RootX);
    for (int32_t g = 0; g < kLastGoal; ++g)
        blend(accumulator.m_GoalArray[g].m_X, pose.m_GoalArray[g].m_X);
    ForEachScalar(accumulator, accumulator, pose, [weight](float sum, float value) { return sum + weight * value; });
}

void HumanPoseBlendEnd(HumanPose& accumulator, float weightSum)
{
    float missing = 1.0f - weightSum;
    missing = missing < 0.0f ? 0.0f : (missing > 1.0f ? 1.0f : missing);
    const float4 fill(0, 0, 0, missing);
    accumulator.m_RootX.q = math::normalizeQuat(accumulator.m_RootX.q + fill);
    for (int32_t g = 0; g < kLastGoal; ++g)
        accumulator.m_GoalArray[g].m_X.q = math::normalizeQuat(accumulator.m_GoalArray[g].m_X.q + fill);
}

void HumanPoseAddOverrideLayer(HumanPose& pose, const HumanPose& layer, float weight, const HumanPoseMask& mask)
{
    // Written as a negation so that a NaN weight also leaves the pose alone.
    if (!(weight > 0.0f))
        return;
    // With weight 0.25, values 0.4 and 0.8 mix to 0.5. From weight 1 on the layer's value replaces
    // the pose's, so larger weights do not overshoot.
    auto mix = [weight](float a, float b) { return weight >= 1.0f ? b : (1.0f - weight) * a + weight * b; };
    // Visits selected parts only; the rest of the pose keeps its values, unlike in the masked
    // copy.
    ForEachPart(mask, true,
                [&](uint32_t bit)
                {
                    if (bit == kMaskRootIndex)
                        pose.m_RootX = OverrideX(pose.m_RootX, layer.m_RootX, weight);
                    else if (bit < kMaskGoalStartIndex)
                        pose.m_DoFArray[bit - 1] = mix(pose.m_DoFArray[bit - 1], layer.m_DoFArray[bit - 1]);
                    else if (bit < kMaskLeftHand)
                    {
                        HumanGoal& goal = pose.m_GoalArray[bit - kMaskGoalStartIndex];
                        goal.m_X = OverrideX(goal.m_X, layer.m_GoalArray[bit - kMaskGoalStartIndex].m_X, weight);
                    }
                    else if (bit == kMaskLeftHand || bit == kMaskRightHand)
                    {
                        hand::HandPose& to = bit == kMaskLeftHand ? pose.m_LeftHandPose : pose.m_RightHandPose;
                        const hand::HandPose& from = bit == kMaskLeftHand ? layer.m_LeftHandPose : layer.m_RightHandPose;
                        for (int32_t i = 0; i < hand::kHandDoFCount; ++i)
                            to.m_DoFArray[i] = mix(to.m_DoFArray[i], from.m_DoFArray[i]);
                    }
                    else
                    {
                        const uint32_t i = bit - kMaskTDoFStartIndex;
                        const float3& a = pose.m_TDoFArray[i];
                        const float3& b = layer.m_TDoFArray[i];
                        pose.m_TDoFArray[i] = float3(mix(a.x(), b.x()), mix(a.y(), b.y()), mix(a.z(), b.z()));
                    }
                });
}

// Adds a layer of differences on top of the pose, part by part under the mask. The weight has no
// upper limit here: at 2, a muscle difference of 0.1 adds 0.2.
void HumanPoseAddAdditiveLayer(HumanPose& pose, const HumanPose& layer, float weight, const HumanPoseMask& mask)
{
    if (!(weight > 0.0f))
        return;
    ForEachPart(mask, true,
                [&](uint32_t bit)
                {
                    if (bit == kMaskRootIndex)
                        pose.m_RootX = AdditiveX(pose.m_RootX, layer.m_RootX, weight);
                    else if (bit < kMaskGoalStartIndex)
                        pose.m_DoFArray[bit - 1] += weight * layer.m_DoFArray[bit - 1];
                    else if (bit < kMaskLeftHand)
                    {
                        HumanGoal& goal = pose.m_GoalArray[bit - kMaskGoalStartIndex];
                        goal.m_X = AdditiveX(goal.m_X, layer.m_GoalArray[bit - kMaskGoalStartIndex].m_X, weight);
                    }
                    else if (bit == kMaskLeftHand || bit == kMaskRightHand)
                    {
                        hand::HandPose& to = bit == kMaskLeftHand ? pose.m_LeftHandPose : pose.m_RightHandPose;
                        const hand::HandPose& from = bit == kMaskLeftHand ? layer.m_LeftHandPose : layer.m_RightHandPose;
                        for (int32_t i = 0; i < hand::kHandDoFCount; ++i)
                            to.m_DoFArray[i] += weight * from.m_DoFArray[i];
                    }
                    else
                    {
                        const uint32_t i = bit - kMaskTDoFStartIndex;
                        pose.m_TDoFArray[i] += layer.m_TDoFArray[i] * weight;
                    }
                });
}

// Hands the muscle values of absent bones to a neighbour, so that their motion is not lost. Each
// source is zeroed once moved, so a second call changes nothing.
void HumanPoseAdjustForMissingBones(const Human& human, HumanPose& pose)
{
    float* dof = pose.m_DoFArray;
    auto move = [dof](int32_t from, int32_t to, float factor)
    {
        dof[to] += factor * dof[from];
        dof[from] = 0.0f;
    };
    if (!Has(human, kNeck))
        for (int32_t i = 0; i < 3; ++i)
            move(9 + i, 12 + i, 1.0f);
    // The upper chest must come before the chest, because the chest may be missing too. With both
    // absent, an upper chest value of 0.4 and a chest value of 0.2 make 0.4 in the chest, and that
    // then goes to the spine in full.
    if (!Has(human, kUpperChest))
        for (int32_t i = 0; i < 3; ++i)
            move(6 + i, 3 + i, 0.5f);
    if (!Has(human, kChest))
        for (int32_t i = 0; i < 3; ++i)
            move(3 + i, i, 1.0f);
    // The first two arm values belong to the shoulder and pass to the next two with small factors:
    // a value of 1 at 37 adds only 0.15 at 39.
    if (!Has(human, kLeftShoulder))
    {
        move(37, 39, 0.15f);
        move(38, 40, 0.28125f);
    }
    if (!Has(human, kRightShoulder))
    {
        move(46, 48, 0.15f);
        move(47, 49, 0.28125f);
    }
}

// Estimates a bone's centre from joint positions: the midpoint to the next joint for limbs, an
// average of the surrounding joints for the trunk, and the joint itself for bones with no case of
// their own. The fourth component is 0.
float4 HumanComputeBoneMassCenter(const Human& human, const skeleton::SkeletonPose& global, int32_t bone)
{
    auto p = [&](int32_t b) { return Position(human, global, b); };
    float3 center;
    switch (bone)
    {
    case kHips: center = (p(kLeftUpperLeg) + p(kRightUpperLeg) + p(kSpine)) * (1.0f / 3.0f); break;
    case kLeftUpperLeg: center = (p(kLeftUpperLeg) + p(kLeftLowerLeg)) * 0.5f; break;
    case kLeftLowerLeg: center = (p(kLeftLowerLeg) + p(kLeftFoot)) * 0.5f; break;
    case kRightUpperLeg: center = (p(kRightUpperLeg) + p(kRightLowerLeg)) * 0.5f; break;
    case kRightLowerLeg: center = (p(kRightLowerLeg) + p(kRightFoot)) * 0.5f; break;
    case kLeftShoulder: center = (p(kLeftShoulder) + p(kLeftUpperArm)) * 0.5f; break;
    case kLeftUpperArm: center = (p(kLeftUpperArm) + p(kLeftLowerArm)) * 0.5f; break;
    case kLeftLowerArm: center = (p(kLeftLowerArm) + p(kLeftHand)) * 0.5f; break;
    case kRightShoulder: center = (p(kRightShoulder) + p(kRightUpperArm)) * 0.5f; break;
    case kRightUpperArm: center = (p(kRightUpperArm) + p(kRightLowerArm)) * 0.5f; break;
    case kRightLowerArm: center = (p(kRightLowerArm) + p(kRightHand)) * 0.5f; break;
    case kSpine:
        // Without a chest the spine stands for the whole trunk, so its centre moves up towards the
        // shoulders. The weights 0.1, 0.45 and 0.45 add up to one: a spine at height 1 with upper
        // arms at 1.4 gives 1.36.
        center = Has(human, kChest) ? (p(kSpine) + p(kChest)) * 0.5f
                                    : p(kSpine) * 0.1f + (p(kLeftUpperArm) + p(kRightUpperArm)) * 0.45f;
        break;
    case kChest:
        // The centre uses the best neighbours present: the upper chest, else neck and both
        // shoulders together, else the two upper arms.
        if (Has(human, kUpperChest))
            center = (p(kChest) + p(kUpperChest)) * 0.5f;
        else if (Has(human, kNeck) && Has(human, kLeftShoulder) && Has(human, kRightShoulder))
            center = (p(kChest) + p(kNeck) + p(kLeftShoulder) + p(kRightShoulder)) * 0.25f;
        else
            center = (p(kChest) + p(kLeftUpperArm) + p(kRightUpperArm)) * (1.0f / 3.0f);
        break;
    case kUpperChest:
        if (Has(human, kNeck) && Has(human, kLeftShoulder) && Has(human, kRightShoulder))
            center = (p(kUpperChest) + p(kNeck) + p(kLeftShoulder) + p(kRightShoulder)) * 0.25f;
        else
            center = (p(kUpperChest) + p(kLeftUpperArm) + p(kRightUpperArm)) * (1.0f / 3.0f);
        break;
    case kNeck: center = (p(kNeck) + p(kHead)) * 0.5f; break;
    default: center = p(bone); break;
    }
    return float4(center.x(), center.y(), center.z(), 0.0f);
}

float4 HumanComputeOrientation(const Human& human, const skeleton::SkeletonPose& global)
{
    auto p = [&](int32_t b) { return Position(human, global, b); };
    // Up runs from the middle of the upper legs to the middle of the upper arms. Each axis has a
    // fallback for when its points coincide and give no direction.
    const float3 up = math::normalizeSafe((p(kLeftUpperArm) + p(kRightUpperArm)) * 0.5f -
                                              (p(kLeftUpperLeg) + p(kRightUpperLeg)) * 0.5f,
                                          float3(0, 1, 0));
    // Adding the hip and shoulder directions gives a heading between the two when the trunk is
    // twisted.
    const float3 right = math::normalizeSafe((p(kRightUpperLeg) - p(kLeftUpperLeg)) + (p(kRightUpperArm) - p(kLeftUpperArm)),
                                             float3(1, 0, 0));
    const float3 forward = math::normalizeSafe(math::cross(right, up), float3(0, 0, 1));
    // Right need not be perpendicular to up, so x is derived again from the other two axes; the
    // quaternion conversion needs an orthogonal set.
    const float3 x = math::cross(up, forward);
    const float4 q = QuatFromAxes(x, up, forward);
    // The result is relative to the human's stored root rotation: a skeleton pose whose axes match
    // that rotation yields the identity.
    return math::normalizeQuat(math::quatMul(q, math::quatConj(human.m_RootX.q)));
}

trsX HumanComputeRootXform(const Human& human, const skeleton::SkeletonPose& global)
{
    float3 sum(0, 0, 0);
    float mass = 0.0f;
    for (int32_t bone = 0; bone < kLastBone; ++bone)
    {
        if (!Has(human, bone))
            continue;
        const float4 center = HumanComputeBoneMassCenter(human, global, bone);
        sum += float3(center.x(), center.y(), center.z()) * human.m_HumanBoneMass[bone];
        mass += human.m_HumanBoneMass[bone];
    }
    // No mass at all: the hips' position stands in for the centre.
    const float3 t = mass > 0.0f ? sum * (1.0f / mass) : Position(human, global, kHips);
    return trsX(t, HumanComputeOrientation(human, global), float3(1, 1, 1));
}

float4 HumanGetGoalOrientationOffset(int32_t goal) { return GoalOffset(goal); }

// The goal indexes the table directly, so it must be a valid goal from 0 to kLastGoal - 1.
void HumanGoalBones(int32_t goal, int32_t& top, int32_t& middle, int32_t& end)
{
    top = kGoalLimbs[goal][0];
    middle = kGoalLimbs[goal][1];
    end = kGoalLimbs[goal][2];
}

float4 HumanGetHintPosition(const Human& human, const skeleton::SkeletonPose& global, int32_t goal)
{
    const int32_t middle = kGoalLimbs[goal][1];
    const float3 knee = Position(human, global, middle);
    // For an arm the hint is the elbow's own position.
    if (goal == kLeftHandGoal || goal == kRightHandGoal)
        return float4(knee.x(), knee.y(), knee.z(), 0.0f);
    const int32_t footNode = human.m_HumanBoneIndex[kGoalLimbs[goal][2]];
    float4 postQ = math::quatIdentity();
    const skeleton::Skeleton* skeleton = human.m_Skeleton.Get();
    // The post rotation needs a skeleton, a mapped foot and axes on its node; if one of them is
    // absent, the foot's own rotation serves as the frame.
    if (skeleton != nullptr && footNode >= 0 && skeleton->m_Node[footNode].m_AxesId >= 0)
        postQ = skeleton->m_AxesArray[skeleton->m_Node[footNode].m_AxesId].m_PostQ;
    const float4 footQ = footNode >= 0 ? global.m_X[footNode].q : math::quatIdentity();
    const float3 y = math::quatMulVec(math::normalizeQuat(math::quatMul(footQ, postQ)), float3(0, 1, 0));
    // For a leg the hint is shifted from the knee against the foot frame's Y axis, by 0.25 at
    // scale 1 and 0.5 at scale 2. With no foot mapped, Y is the global up axis and the hint lies
    // straight below the knee.
    const float3 hint = knee - y * (0.25f * human.m_Scale);
    return float4(hint.x(), hint.y(), hint.z(), 0.0f);
}
} // namespace human
} // namespace marionet
