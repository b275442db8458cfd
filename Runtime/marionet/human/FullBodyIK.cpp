/*
 * Solves a whole pose in passes that each build on the one before: look-at first, then limb
 * positions, then end rotations. The spine turns move the shoulders, so the hands can only be
 * placed after them, and placing a limb changes its end bone's rotation, so rotations come last.
 * Local rotations carry the result, and global transforms are recomputed from them between steps
 * because each step measures in global space. Goals with zero weight and limbs with unmapped bones
 * are skipped.
 */
#include "Runtime/marionet/human/FullBodyIK.h"

#include "Runtime/marionet/skeleton/TwoBoneIK.h"

#include <cmath>
#include <initializer_list>

namespace marionet
{
namespace human
{
namespace
{
using math::float3;
using math::float4;

inline float IKClamp01(float value)
{
    return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}
inline int32_t BoneNode(const Human& human, int32_t bone)
{
    return human.m_HumanBoneIndex[bone];
}

// The rotation from a node's own axes to its joint frame. A node without axes gets the identity,
// so its frame is the node's rotation itself.
float4 FramePostQ(const skeleton::Skeleton& skeleton, int32_t node)
{
    const int32_t axesId = skeleton.m_Node[node].m_AxesId;
    return axesId >= 0 ? skeleton.m_AxesArray[axesId].m_PostQ : math::quatIdentity();
}

// The look of a joint: its frame's Y axis, (0, 1, 0) through its global rotation and m_PostQ.
const float3 kLookAxis(0.0f, -1.0f, 0.0f); // GetLookAtDeltaQ looks along -axis
float4 LookRotation(const skeleton::Skeleton& skeleton, const skeleton::SkeletonPose& global, int32_t node)
{
    return math::normalizeQuat(math::quatMul(global.m_X[node].q, FramePostQ(skeleton, node)));
}

// The clamp narrows the allowed turn from the head's look as its weight grows:
// beyond (1 - clamp) half turns the target moves onto the allowed direction.
float3 ClampTarget(const float3& origin, const float3& look, const float3& target, float clamp)
{
    // With a clamp of 0.5 the limit is 90 degrees, so a target 120 degrees off the look moves to
    // 90 degrees off, at the same distance from the origin.
    const float3 toTarget = target - origin;
    const float distance = math::length(toTarget);
    if (!(clamp > 0.0f) || !(distance > 0.0f))
        return target;
    const float3 to = toTarget * (1.0f / distance);
    // Rounding can push the dot product of two unit vectors just past 1, where acos would return
    // NaN.
    const float cosine =
        math::dot(look, to) < -1.0f ? -1.0f : (math::dot(look, to) > 1.0f ? 1.0f : math::dot(look, to));
    const float angle = std::acos(cosine);
    const float limit = (1.0f - clamp) * 3.14159265f;
    if (!(angle > limit) || !(angle > 0.0f))
        return target;
    // Rotate the look towards the target by the limit, in their common plane.
    float3 side = to - look * cosine;
    const float sideLength = math::length(side);
    if (!(sideLength > 1e-6f))
        return origin + look * distance; // opposite: keep looking ahead
    side = side * (1.0f / sideLength);
    const float3 allowed = look * std::cos(limit) + side * std::sin(limit);
    return origin + allowed * distance;
}

// Turns the joints present, in order, each by its share of the weight; the
// last joint present takes the whole weight of what is left, the others half.
void TurnChain(const Human& human, const int32_t* bones, int32_t count, float weight, int32_t head,
               const float3& target, skeleton::SkeletonPose& local, skeleton::SkeletonPose& global)
{
    const skeleton::Skeleton& skeleton = *human.m_Skeleton;
    // Room for three joints, so count must not exceed 3.
    int32_t present[3];
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i)
        if (BoneNode(human, bones[i]) >= 0)
            present[n++] = BoneNode(human, bones[i]);
    for (int32_t i = 0; i < n; ++i)
    {
        const int32_t joint = present[i];
        // Each share applies to the turn still left, since the look is measured again for each
        // joint. At weight 1 with two joints, the first closes about half of the angle and the
        // second the rest.
        const float share = i + 1 < n ? 0.5f * weight : weight;
        // A negative head means that the joint aims itself, which is how the eyes are turned.
        const int32_t eye = head < 0 ? joint : head;
        const float4 turn = GetLookAtDeltaQ(global.m_X[joint].t, global.m_X[eye].t, LookRotation(skeleton, global, eye),
                                            kLookAxis, target, share);
        global.m_X[joint].q = math::normalizeQuat(math::quatMul(turn, global.m_X[joint].q));
        // The new global rotation is written back to the local pose, then the globals are rebuilt
        // so that the joints below follow. Without this the next joint would measure the look from
        // before the turn.
        skeleton::SkeletonPoseComputeLocalQ(&skeleton, &global, &local, joint, joint);
        skeleton::SkeletonPoseComputeGlobal(&skeleton, &local, &global);
    }
}

void LookAt(const Human& human, const HumanPose& pose, skeleton::SkeletonPose& local, skeleton::SkeletonPose& global)
{
    const float clamp = IKClamp01(pose.m_LookAtWeight.x()), body = IKClamp01(pose.m_LookAtWeight.y());
    const float headWeight = IKClamp01(pose.m_LookAtWeight.z()), eyes = IKClamp01(pose.m_LookAtWeight.w());
    const int32_t head = BoneNode(human, kHead);
    // Without a head there is no origin for the look, so the eyes stay still too.
    if (head < 0 || !(body > 0.0f || headWeight > 0.0f || eyes > 0.0f))
        return;
    const skeleton::Skeleton& skeleton = *human.m_Skeleton;
    // Origin, look and clamped target are taken once, before any joint turns. Computed later, the
    // clamp would be measured from a head that had already turned, and would allow more.
    const float3 origin = global.m_X[head].t;
    // The minus sign undoes the negative look axis and gives the frame's positive Y direction.
    const float3 look = -math::quatMulVec(LookRotation(skeleton, global, head), kLookAxis);
    const float3 target = ClampTarget(origin, look, pose.m_LookAtPosition, clamp);
    if (body > 0.0f)
    {
        const int32_t spine[] = {kSpine, kChest, kUpperChest};
        TurnChain(human, spine, 3, body, head, target, local, global);
    }
    if (headWeight > 0.0f)
    {
        const int32_t neck[] = {kNeck, kHead};
        TurnChain(human, neck, 2, headWeight, head, target, local, global);
    }
    // Each eye is a chain of its own, so it takes its full weight and aims from its own position.
    if (eyes > 0.0f)
        for (int32_t eye : {int32_t(kLeftEye), int32_t(kRightEye)})
            TurnChain(human, &eye, 1, eyes, -1, target, local, global);
}

void ReachPosition(const Human& human, const HumanGoal& goal, int32_t g, skeleton::SkeletonPose& local,
                   skeleton::SkeletonPose& global)
{
    int32_t top, middle, end;
    HumanGoalBones(g, top, middle, end);
    const int32_t t = BoneNode(human, top), m = BoneNode(human, middle), e = BoneNode(human, end);
    // All three bones are needed for the two-bone solve; a limb with a gap is left as it is.
    if (t < 0 || m < 0 || e < 0)
        return;
    const skeleton::Skeleton* skeleton = human.m_Skeleton.Get();
    const float w = IKClamp01(goal.m_WeightT);
    skeleton::SkeletonPoseComputeGlobal(skeleton, &local, &global, e, t);
    const float3 endT = global.m_X[e].t;
    // The weight moves the target between the current end and the goal: at 0.5, an end at height 1
    // with a goal at height 2 aims for 1.5.
    const float3 target = endT + (goal.m_X.t - endT) * w;
    const float stretch = (g == kLeftFootGoal || g == kRightFootGoal ? human.m_LegStretch : human.m_ArmStretch) * w;
    // The length is adjusted before the solve, which then works on the adjusted limb; the globals
    // of the chain are refreshed in between.
    skeleton::Skeleton2BoneAdjustLength(skeleton, t, m, e, target, stretch, &local, &global);
    skeleton::SkeletonPoseComputeGlobal(skeleton, &local, &global, e, t);
    skeleton::Skeleton2BoneIK(skeleton, t, m, e, target, w, &local, &global);
    // The hint comes after the solve, on refreshed globals, because it works on the limb as
    // already placed.
    if (goal.m_HintWeightT > 0.0f)
    {
        skeleton::SkeletonPoseComputeGlobal(skeleton, &local, &global, e, t);
        skeleton::Skeleton2BoneAdjustHint(skeleton, t, m, e, goal.m_HintT, IKClamp01(goal.m_HintWeightT), &local,
                                          &global, 0.05f);
    }
}
} // namespace

float4 GetLookAtDeltaQ(const float3& pivot, const float3& origin, const float4& rotation, const float3& axis,
                       const float3& target, float weight)
{
    const float d = math::length(target - origin);
    // The point the look reaches at the target's distance. The turn is then measured from the
    // pivot, which may lie away from the eye, as the spine does from the head.
    const float3 current = origin - math::quatMulVec(rotation, axis * d);
    const float3 u = current - pivot, v = target - pivot;
    const float3 c = math::cross(u, v);
    // The cross product with dot plus the product of lengths is an unnormalised quaternion for the
    // turn from u to v; it gives the half angle without trigonometry.
    const float4 turn(c.x(), c.y(), c.z(), math::dot(u, v) + math::length(u) * math::length(v));
    if (!(math::dot(turn, turn) > 1e-20f))
        return math::quatIdentity(); // no length or opposite: no defined turn
    const float4 full = math::normalize(turn);
    // Scaling only the vector part leaves no turn at weight 0 and the full one at 1. In between it
    // is not linear in the angle: a 90 degree turn at 0.5 comes to about 53 degrees.
    return math::normalizeQuat(float4(full.x() * weight, full.y() * weight, full.z() * weight, full.w()));
}

void ReachGoalRotation(const Human& human, const float4& target, int32_t goal, skeleton::SkeletonPose& local,
                       skeleton::SkeletonPose& global, skeleton::SkeletonPose& scratch)
{
    int32_t top, middle, end;
    HumanGoalBones(goal, top, middle, end);
    const int32_t e = BoneNode(human, end);
    if (e < 0)
        return;
    const int32_t parent = human.m_Skeleton->m_Node[e].m_ParentId;
    const float4 parentQ = parent >= 0 ? global.m_X[parent].q : math::quatIdentity();
    // A global rotation is the parent's times the local one, so the parent's inverse takes the
    // target into local space. A bone without a parent takes the target unchanged.
    local.m_X[e].q = math::normalizeQuat(math::quatMul(math::quatConj(parentQ), target));
    // The global pose is only read here, so its entry for the end bone is out of date until the
    // caller recomputes it.
    HumanFixEndDoF(human, local, scratch, middle, end, 0.05f, 1);
}

void FullBodySolve(const Human& human, const HumanPose& pose, skeleton::SkeletonPose& local,
                   skeleton::SkeletonPose& global, skeleton::SkeletonPose& scratch)
{
    const skeleton::Skeleton* skeleton = human.m_Skeleton.Get();
    if (skeleton == nullptr || skeleton->m_Count == 0)
        return;
    skeleton::SkeletonPoseComputeGlobal(skeleton, &local, &global);
    LookAt(human, pose, local, global);
    const int32_t order[] = {kLeftFootGoal, kRightFootGoal, kLeftHandGoal, kRightHandGoal};
    for (int32_t g : order)
        if (pose.m_GoalArray[g].m_WeightT > 0.0f)
            ReachPosition(human, pose.m_GoalArray[g], g, local, global);
    for (int32_t g : order)
    {
        const HumanGoal& goal = pose.m_GoalArray[g];
        if (!(goal.m_WeightR > 0.0f))
            continue;
        int32_t top, middle, end;
        HumanGoalBones(g, top, middle, end);
        const int32_t t = BoneNode(human, top), e = BoneNode(human, end);
        if (t < 0 || e < 0)
            continue;
        const float w = IKClamp01(goal.m_WeightR);
        // The position pass and the previous goal's rotation changed local rotations, so the
        // globals are rebuilt for each goal.
        skeleton::SkeletonPoseComputeGlobal(skeleton, &local, &global);
        const float4 post = FramePostQ(*skeleton, e);
        // The goal rotation is given in the joint frame, so the bone is taken into that frame by
        // its post rotation, blended there, and brought back by the conjugate below.
        const float4 frame = math::normalizeQuat(math::quatMul(global.m_X[e].q, post));
        // Both signs of a quaternion mean the same rotation; choosing the near one makes the blend
        // take the short way.
        const float4 wanted = math::alignHemisphere(frame, goal.m_X.q);
        const float4 blended = math::normalizeQuat(frame + (wanted - frame) * w);
        ReachGoalRotation(human, math::normalizeQuat(math::quatMul(blended, math::quatConj(post))), g, local, global,
                          scratch);
    }
}
} // namespace human
} // namespace marionet
