/*
 * Turns a human pose into local skeleton transforms and shifts twist between neighbouring limb
 * bones. RetargetTo starts from the human's reference pose, applies muscles, fingers and
 * translation offsets, then places the hips relative to the body root and writes that root to node
 * 0. The twist functions work on a finished local pose and keep the global rotation of the bone
 * below the one they change. The global pose is working space throughout: several steps overwrite
 * a parent entry with identity, so it must be recomputed from the local pose before other use.
 */
#include "Runtime/marionet/human/HumanRetarget.h"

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

// Indexed by bone, holding the parent's bone number, not a skeleton node. Both shoulders and the
// neck hang from 9, kUpperChest; the eyes and the jaw from 11, kHead.
const int32_t kBoneParents[kLastBone] = {-1, 0, 0, 1, 2, 3, 4, 0, 7, 8, 9, 10, 9, 9, 12, 13, 14, 15, 16, 17, 5, 6, 11, 11, 11};
// Muscle numbers per bone and axis, as indices into m_DoFArray; -1 marks an axis without a muscle.
// The left lower arm, bone 16, has 42, none and 43.
const int32_t kBoneMuscles[kLastBone][3] = {
    {-1, -1, -1}, {21, 22, 23}, {29, 30, 31}, {24, -1, 25}, {32, -1, 33}, {26, 27, -1}, {34, 35, -1},
    {0, 1, 2},    {3, 4, 5},    {6, 7, 8},    {9, 10, 11},  {12, 13, 14}, {37, 38, -1}, {46, 47, -1},
    {39, 40, 41}, {48, 49, 50}, {42, -1, 43}, {51, -1, 52}, {44, 45, -1}, {53, 54, -1}, {28, -1, -1},
    {36, -1, -1}, {15, 16, -1}, {17, 18, -1}, {19, 20, -1}};

// Gives -1 for a negative bone, so results of BoneFromTDoF and HumanBoneParent need no test
// before. There is no upper check: the bone must be below kLastBone.
inline int32_t Node(const Human& human, int32_t bone) { return bone >= 0 ? human.m_HumanBoneIndex[bone] : -1; }

inline trsX Place(const trsX& x, float scale, const trsX& value)
{
    return trsX(x.t + math::quatMulVec(x.q, x.s * (value.t * scale)), math::quatMul(x.q, value.q), x.s * value.s);
}
} // namespace

int32_t HumanBoneParent(int32_t bone) { return bone >= 0 && bone < kLastBone ? kBoneParents[bone] : -1; }
int32_t HumanBoneMuscle(int32_t bone, int32_t axis)
{
    return bone >= 0 && bone < kLastBone && axis >= 0 && axis < 3 ? kBoneMuscles[bone][axis] : -1;
}

void Human2SkeletonPose(const Human& human, const HumanPose& pose, skeleton::SkeletonPose& local, int32_t bone)
{
    const int32_t node = Node(human, bone);
    if (node < 0 || human.m_Skeleton.IsNull())
        return;
    float values[3];
    for (int32_t axis = 0; axis < 3; ++axis)
    {
        // Axes without a muscle are set to 0, not left at what the local pose held.
        const int32_t muscle = kBoneMuscles[bone][axis];
        values[axis] = muscle >= 0 ? pose.m_DoFArray[muscle] : 0.0f;
    }
    skeleton::SkeletonSetDoF(human.m_Skeleton.Get(), &local, float3(values[0], values[1], values[2]), node);
}

void Human2SkeletonPose(const Human& human, const HumanPose& pose, skeleton::SkeletonPose& local)
{
    // Starts at 1 because the hips have no muscles; RetargetTo places them from the body root.
    for (int32_t bone = 1; bone < kLastBone; ++bone)
        Human2SkeletonPose(human, pose, local, bone);
    // The per-bone call tests for a missing skeleton itself, but the hands below dereference it.
    if (human.m_Skeleton.IsNull())
        return;
    if (human.m_HasLeftHand && !human.m_LeftHand.IsNull())
        hand::Hand2SkeletonPose(*human.m_LeftHand, *human.m_Skeleton, pose.m_LeftHandPose, local);
    if (human.m_HasRightHand && !human.m_RightHand.IsNull())
        hand::Hand2SkeletonPose(*human.m_RightHand, *human.m_Skeleton, pose.m_RightHandPose, local);
}

void RetargetToTDoF(const Human& human, const HumanPose& pose, const skeleton::SkeletonPose& reference,
                    skeleton::SkeletonPose& local, skeleton::SkeletonPose& global)
{
    const skeleton::Skeleton* skeleton = human.m_Skeleton.Get();
    if (skeleton == nullptr)
        return;
    for (int32_t tdof = 0; tdof < kLastTDoF; ++tdof)
    {
        const int32_t bone = BoneFromTDoF(tdof);
        const int32_t nb = Node(human, bone);
        const int32_t np = Node(human, HumanBoneParent(bone));
        if (nb < 0 || np < 0)
            continue;
        // With identity above the parent bone, only the chain from np down to nb has to be
        // computed. The local result is the same, since it is relative.
        const int32_t npParent = skeleton->m_Node[np].m_ParentId;
        if (npParent >= 0)
            global.m_X[npParent] = trsX();
        // Restarts from the reference translation, so a second run, as RetargetTo does for poseB,
        // does not add its offset on top of the first.
        local.m_X[nb].t = reference.m_X[nb].t;
        skeleton::SkeletonPoseComputeGlobal(skeleton, &local, &global, nb, np);
        const trsX& parent = global.m_X[np];
        float4 post = math::quatIdentity();
        if (skeleton->m_Node[np].m_AxesId >= 0)
            post = skeleton->m_AxesArray[skeleton->m_Node[np].m_AxesId].m_PostQ;
        // The offset is given in the parent's joint frame, hence the post rotation, and in
        // normalized units: 0.1 at a human scale of 0.9 moves the bone by 0.09.
        const float3 offset = math::quatMulVec(math::normalizeQuat(math::quatMul(parent.q, post)),
                                               parent.s * (pose.m_TDoFArray[tdof] * human.m_Scale));
        global.m_X[nb].t = global.m_X[nb].t + offset;
        skeleton::SkeletonPoseComputeLocal(skeleton, &global, &local, nb, nb);
    }
}

// The root comes from poseA; the goals, and in the end the muscles too, come from poseB if there
// is one. If the skeleton or its reference pose is missing, or it has no nodes, out and local stay
// untouched.
void RetargetTo(const Human& human, const HumanPose& poseA, const HumanPose* poseB, const trsX& x, HumanPose& out,
                skeleton::SkeletonPose& local, skeleton::SkeletonPose& global)
{
    const skeleton::Skeleton* skeleton = human.m_Skeleton.Get();
    const skeleton::SkeletonPose* reference = human.m_SkeletonPose.Get();
    if (skeleton == nullptr || reference == nullptr || skeleton->m_Count == 0)
        return;
    HumanPoseCopy(out, poseA, false);
    out.m_RootX = Place(x, human.m_Scale, poseA.m_RootX);
    const HumanPose& goals = poseB != nullptr ? *poseB : poseA;
    for (int32_t g = 0; g < kLastGoal; ++g)
    {
        trsX goal = Place(x, human.m_Scale, goals.m_GoalArray[g].m_X);
        if (g == kLeftFootGoal || g == kRightFootGoal)
        {
            const int32_t footNode = Node(human, GoalBone(g));
            float length = 0.0f;
            if (footNode >= 0 && skeleton->m_Node[footNode].m_AxesId >= 0)
                length = skeleton->m_AxesArray[skeleton->m_Node[footNode].m_AxesId].m_Length;
            // The foot goal moves back along its own X axis by the foot's axis length. That length
            // belongs to this skeleton, so m_Scale is not applied to it; without axes it is 0 and
            // the goal stays put.
            goal.t = goal.t + math::quatMulVec(goal.q, (x.s * goals.m_GoalArray[g].m_X.s) * float3(-length, 0, 0));
        }
        out.m_GoalArray[g].m_X = goal;
    }
    skeleton::SkeletonPoseCopy(reference, &local);
    // The adjustment for missing bones changes out itself, so the caller gets back the muscles
    // that were really applied. It must come before they are written to the skeleton.
    auto apply = [&]()
    {
        HumanPoseAdjustForMissingBones(human, out);
        Human2SkeletonPose(human, out, local);
        if (human.m_HasTDoF)
            RetargetToTDoF(human, out, *reference, local, global);
    };
    apply();
    // A full pass is needed here, because RetargetToTDoF may have left identity in some global
    // entries.
    skeleton::SkeletonPoseComputeGlobal(skeleton, &local, &global);
    const trsX root = HumanComputeRootXform(human, global);
    const int32_t hips = Node(human, kHips);
    if (hips >= 0)
    {
        const trsX& hipsGlobal = global.m_X[hips];
        const float4 inverse = math::quatConj(root.q);
        // Expresses the hips relative to the computed body root, so that node 0 can later carry
        // the target root. With unrotated hips at height 1 and the root at 1.1, the hips get a
        // local height of -0.1.
        local.m_X[hips] = trsX(math::quatMulVec(inverse, hipsGlobal.t - root.t), math::quatMul(inverse, hipsGlobal.q), hipsGlobal.s);
    }
    if (poseB != nullptr)
    {
        // Keeps the hips as found with poseA, so poseB changes the limbs but not the body's
        // placement. The copy below skips root and goal transforms, which out already holds in
        // placed form.
        const trsX hipsPlacement = hips >= 0 ? local.m_X[hips] : trsX();
        HumanPoseCopy(out, *poseB, true);
        apply();
        if (hips >= 0)
            local.m_X[hips] = hipsPlacement;
    }
    local.m_X[0] = out.m_RootX;
}

// Scales the twist of a bone by factor and lets the child take up the rest, keeping the child's
// global rotation. A twist value of 0.6 with factor 0.5 leaves 0.3 in the bone; factor 1 moves
// nothing.
void HumanFixTwist(const Human& human, skeleton::SkeletonPose& local, skeleton::SkeletonPose& global, int32_t bone,
                   int32_t childBone, float factor)
{
    const skeleton::Skeleton* skeleton = human.m_Skeleton.Get();
    const int32_t n = Node(human, bone);
    const int32_t c = Node(human, childBone);
    if (skeleton == nullptr || n < 0 || c < 0)
        return;
    const int32_t parent = skeleton->m_Node[n].m_ParentId;
    if (parent >= 0)
        global.m_X[parent].q = math::quatIdentity();
    skeleton::SkeletonPoseComputeGlobalQ(skeleton, &local, &global, c, n);
    const float4 childGlobal = global.m_X[c].q;
    const int32_t axesId = skeleton->m_Node[n].m_AxesId;
    if (axesId < 0)
        return;
    const math::Axes& axes = skeleton->m_AxesArray[axesId];
    const float4 old = local.m_X[n].q;
    float3 values = skeleton::AxesToDoF(axes, old);
    values = float3(values.x() * factor, values.y(), values.z());
    float4 rotation = skeleton::AxesFromDoF(axes, values);
    skeleton::SkeletonAlign(skeleton, old, rotation, n);
    local.m_X[n].q = rotation;
    // Nodes between bone and child must follow the new rotation before the child's old global one
    // is put back; its local rotation then absorbs the difference.
    skeleton::SkeletonPoseComputeGlobalQ(skeleton, &local, &global, c, n);
    global.m_X[c].q = childGlobal;
    skeleton::SkeletonPoseComputeLocalQ(skeleton, &global, &local, c, c);
}

// The lower bone goes before the upper one, so twist handed down by the upper bone is not split
// again. For twists of 40 and 20 about one axis with factors of 0.5, the lower arm drops to 10,
// then gains 20 and ends at 30.
void TwistSolve(const Human& human, skeleton::SkeletonPose& local, skeleton::SkeletonPose& global)
{
    HumanFixTwist(human, local, global, kLeftLowerArm, kLeftHand, human.m_ForeArmTwist);
    HumanFixTwist(human, local, global, kLeftUpperArm, kLeftLowerArm, human.m_ArmTwist);
    HumanFixTwist(human, local, global, kRightLowerArm, kRightHand, human.m_ForeArmTwist);
    HumanFixTwist(human, local, global, kRightUpperArm, kRightLowerArm, human.m_ArmTwist);
    HumanFixTwist(human, local, global, kLeftLowerLeg, kLeftFoot, human.m_LegTwist);
    HumanFixTwist(human, local, global, kLeftUpperLeg, kLeftLowerLeg, human.m_UpperLegTwist);
    HumanFixTwist(human, local, global, kRightLowerLeg, kRightFoot, human.m_LegTwist);
    HumanFixTwist(human, local, global, kRightUpperLeg, kRightLowerLeg, human.m_UpperLegTwist);
}
namespace
{
// The end bone's twist in degrees: the first half-angle tangent of its rotation in its joint frame.
float TwistDegrees(const math::Axes& axes, const float4& rotation)
{
    const float4 q = math::quatMul(math::quatMul(math::quatConj(axes.m_PreQ), rotation), axes.m_PostQ);
    // Avoids a division by zero at half a turn, where the result comes out close to 180. For x 0.5
    // and w 0.866 it is 60.
    const float w = std::fabs(q.w()) < 1e-6f ? 1e-6f : q.w();
    return std::fabs(2.0f * math::atan(q.x() / w)) * 57.29578f;
}
} // namespace

// Moves the end bone's twist into the bone above while the end keeps its global rotation. It
// repeats for at most the given passes and measures the twist afresh each time.
void HumanFixEndDoF(const Human& human, skeleton::SkeletonPose& local, skeleton::SkeletonPose& global, int32_t bone,
                    int32_t endBone, float minimumDegrees, int32_t passes)
{
    const skeleton::Skeleton* skeleton = human.m_Skeleton.Get();
    const int32_t m = Node(human, bone);
    const int32_t e = Node(human, endBone);
    if (skeleton == nullptr || m < 0 || e < 0 || skeleton->m_Node[e].m_AxesId < 0)
        return;
    const math::Axes& axes = skeleton->m_AxesArray[skeleton->m_Node[e].m_AxesId];
    const int32_t parent = skeleton->m_Node[m].m_ParentId;
    if (parent >= 0)
        global.m_X[parent].q = math::quatIdentity();
    skeleton::SkeletonPoseComputeGlobalQ(skeleton, &local, &global, e, m);
    const float4 endGlobal = global.m_X[e].q;
    const int32_t endParent = skeleton->m_Node[e].m_ParentId;
    float previous = 0.0f;
    for (int32_t pass = 0; pass < passes; ++pass)
    {
        const float angle = TwistDegrees(axes, local.m_X[e].q);
        // Stops once the twist is small enough, or from the third pass on if it has grown since
        // the pass before.
        if (angle < minimumDegrees || (pass >= 2 && angle > previous))
            break;
        previous = angle;
        // The end loses its twist about the frame's X axis (swing kept) ...
        const float4 frame = math::quatMul(math::quatMul(math::quatConj(axes.m_PreQ), local.m_X[e].q), axes.m_PostQ);
        const float4 twist = math::normalizeQuat(float4(frame.x(), 0.0f, 0.0f, frame.w()));
        const float4 untwisted = math::quatMul(math::quatMul(axes.m_PreQ, math::quatMul(frame, math::quatConj(twist))),
                                               math::quatConj(axes.m_PostQ));
        // ... and the bone above turns so that the end keeps its global rotation.
        const float4 parentGlobal = math::normalizeQuat(math::quatMul(endGlobal, math::quatConj(untwisted)));
        const float4 old = local.m_X[m].q;
        // The rotation found is that of the end's direct parent, so it is written only if that
        // parent is the bone's own node.
        if (endParent == m)
        {
            const float4 above = parent >= 0 ? global.m_X[parent].q : math::quatIdentity();
            float4 rotation = math::normalizeQuat(math::quatMul(math::quatConj(above), parentGlobal));
            skeleton::SkeletonAlign(skeleton, old, rotation, m);
            local.m_X[m].q = rotation;
        }
        skeleton::SkeletonPoseComputeGlobalQ(skeleton, &local, &global, e, m);
        // Restores the global rotation saved before the loop, so small errors do not add up over
        // the passes.
        global.m_X[e].q = endGlobal;
        skeleton::SkeletonPoseComputeLocalQ(skeleton, &global, &local, e, e);
    }
}
} // namespace human
} // namespace marionet
