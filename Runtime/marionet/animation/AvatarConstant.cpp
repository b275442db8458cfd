/*
 * Builds, frees, checks and upgrades the constant that the avatar's evaluation passes read.
 * Building links the given skeletons, poses and human to the record and derives the index maps
 * from them; upgrading adds to data of earlier versions the maps and root-motion parts it did not
 * carry. The validity check then goes from structure to numbers: arrays present and counts
 * matching first, indices inside their arrays next, and after that the stored values, so that a
 * later test can follow what an earlier one established. The first fault ends the check and is put
 * into words for the caller.
 */
#include "Runtime/marionet/animation/AvatarConstant.h"

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Serialize/SafeBinaryRead.h"
#include "Runtime/marionet/animation/AvatarTransfer.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

#include <cmath>
#include <cstdio>

namespace marionet
{
using skeleton::Skeleton;
using skeleton::SkeletonPose;

namespace
{
// Keeps the count in step with the pointer: a failed allocation stores 0, so a loop over the
// stored count never touches the null array.
int32_t* IndexArray(memory::Allocator& allocator, uint32_t count, uint32_t& storedCount)
{
    int32_t* indices = memory::AllocateArray<int32_t>(allocator, count, 4);
    storedCount = indices != nullptr ? count : 0;
    return indices;
}

// Takes its values as long long, so a format may use at most two conversions and both must be
// %lld. A format with fewer leaves the rest unused, which printf-style functions allow.
void Fail(std::string* reason, const char* format, long long a = 0, long long b = 0)
{
    // Callers that want just the verdict pass no string, as the upgrade below does with
    // IsSkeletonValid.
    if (reason == nullptr)
        return;
    char text[160];
    std::snprintf(text, sizeof(text), format, a, b);
    *reason = text;
}

// Accepts -1 as "no counterpart" and otherwise requires an index below the limit. With a limit of
// 3, the entries -1, 0 and 2 pass while -2 and 3 fail; with a limit of 0, -1 alone passes.
bool IndicesInRange(const int32_t* indices, uint32_t count, uint32_t limit)
{
    if (count != 0 && indices == nullptr)
        return false;
    // The sign is tested before the cast, since -1 turned into uint32_t would be 4294967295 and
    // look like an index past the end.
    for (uint32_t i = 0; i < count; ++i)
        if (indices[i] < -1 || (indices[i] >= 0 && uint32_t(indices[i]) >= limit))
            return false;
    return true;
}

// A missing or empty pose counts as fitting. Where a pose is mandatory, as for humans, the caller
// has to test for that itself.
bool PoseFits(const SkeletonPose* pose, uint32_t nodes)
{
    return pose == nullptr || pose->m_Count == 0 || (pose->m_Count == nodes && !pose->m_X.IsNull());
}

// The passes square and chain the stored numbers: beyond these bounds a
// finite rig overflows to non-finite poses. Rotations are stored normalised.
constexpr double kMaxMagnitude = 1e6;
constexpr double kUnitTolerance = 1e-3;

bool Bounded(float value)
{
    return std::isfinite(value) && std::fabs(double(value)) <= kMaxMagnitude;
}
bool Bounded(const math::float3& v)
{
    return Bounded(v.x()) && Bounded(v.y()) && Bounded(v.z());
}
bool UnitRotation(const math::float4& q)
{
    // Widened to double first, because the square of a large finite float can overflow in float;
    // in double, just a stored infinity or NaN makes the sum non-finite.
    const double x = q.x(), y = q.y(), z = q.z(), w = q.w();
    const double length = x * x + y * y + z * z + w * w;
    return std::isfinite(length) && std::fabs(length - 1.0) <= kUnitTolerance;
}
bool TransformSound(const math::trsX& x)
{
    return Bounded(x.t) && Bounded(x.s) && UnitRotation(x.q);
}

// The largest absolute component is the most by which a scale can stretch a vector along any axis.
// PoseSound calls this after the transform has passed, so no NaN reaches fmax, which would
// silently drop it.
double Largest(const math::float3& v)
{
    return std::fmax(std::fabs(double(v.x())), std::fmax(std::fabs(double(v.y())), std::fabs(double(v.z()))));
}
double Length(const math::float3& v)
{
    return std::sqrt(double(v.x()) * v.x() + double(v.y()) * v.y() + double(v.z()) * v.z());
}

// Every transform sound, and, along the skeleton, bounds of the global
// translations and scales (a unit rotation keeps lengths) within the limit.
bool PoseSound(const Skeleton* skeleton, const SkeletonPose* pose, const char* name, std::string* reason)
{
    if (pose == nullptr || pose->m_X.IsNull())
        return true;
    // The walk down the hierarchy needs one skeleton node for each transform. Without a matching
    // skeleton the transforms are still checked, but each on its own.
    const bool chained = skeleton != nullptr && skeleton->m_Count == pose->m_Count && !skeleton->m_Node.IsNull();
    dynamic_array<double> reach(kMemTempAlloc), scale(kMemTempAlloc);
    reach.resize_initialized(chained ? pose->m_Count : 0);
    scale.resize_initialized(chained ? pose->m_Count : 0);
    // Both arrays must have reached their full size before the loop may index them.
    const bool walk = chained && reach.size() == pose->m_Count && scale.size() == pose->m_Count;
    for (uint32_t i = 0; i < pose->m_Count; ++i)
    {
        const math::trsX& x = pose->m_X[i];
        bool sound = TransformSound(x);
        if (sound && walk)
        {
            const int32_t parent = skeleton->m_Node[i].m_ParentId;
            // A parent with a smaller index has already been handled, so its bounds are ready. A
            // root starts a new chain with scale 1.
            const bool inside = parent >= 0 && uint32_t(parent) < i;
            // An upper bound by the triangle inequality, not the exact distance. If the parent has
            // reach 10 and scale 2 and the local translation is (3, 4, 0), of length 5, the node's
            // reach is 10 + 2 * 5 = 20. A local scale of (1, -3, 2) then makes its scale bound 2 *
            // 3 = 6.
            reach[i] = (inside ? reach[parent] + scale[parent] * Length(x.t) : Length(x.t));
            scale[i] = (inside ? scale[parent] : 1.0) * Largest(x.s);
            // Testing at each node also keeps the sums small: a child multiplies values that were
            // within the limit at its parent, so the doubles cannot overflow however deep the
            // chain is.
            sound = reach[i] <= kMaxMagnitude && scale[i] <= kMaxMagnitude;
        }
        if (!sound)
        {
            char format[120];
            // Formats in two stages: this call inserts the name and turns %%lld into %lld, which
            // Fail then fills with the node index. The name must therefore contain no percent
            // sign.
            std::snprintf(format, sizeof(format), "node %%lld of the %s pose is not finite, unit and bounded", name);
            Fail(reason, format, i);
            return false;
        }
    }
    return true;
}

// Reads the axes array for its full count, so IsSkeletonValid has to have accepted the skeleton
// first.
bool AxesSound(const Skeleton& skeleton, std::string* reason)
{
    for (uint32_t i = 0; i < skeleton.m_AxesCount; ++i)
    {
        const math::Axes& axes = skeleton.m_AxesArray[i];
        if (!UnitRotation(axes.m_PreQ) || !UnitRotation(axes.m_PostQ) || !Bounded(axes.m_Sgn) ||
            !Bounded(axes.m_Length) || !Bounded(axes.m_Limit.m_Min) || !Bounded(axes.m_Limit.m_Max))
        {
            Fail(reason, "joint frame %lld is not finite, unit and bounded", i);
            return false;
        }
    }
    return true;
}
} // namespace

namespace animation
{

// Returns null if the record cannot be allocated. Without an avatar skeleton there is nothing to
// map into, and the record comes back with no index arrays. A human with a skeleton takes
// precedence: the root-motion map is built only when there is none, and then only if a root-motion
// bone is set.
AvatarConstant* CreateAvatarConstant(Skeleton* avatarSkeleton, SkeletonPose* avatarSkeletonPose,
                                     SkeletonPose* defaultPose, human::Human* human, Skeleton* rootMotionSkeleton,
                                     int32_t rootMotionBoneIndex, const math::trsX& rootMotionBoneX,
                                     memory::Allocator& allocator)
{
    AvatarConstant* constant = memory::New<AvatarConstant>(allocator);
    if (constant == nullptr)
        return nullptr;
    constant->m_AvatarSkeleton.Reset(avatarSkeleton);
    constant->m_AvatarSkeletonPose.Reset(avatarSkeletonPose);
    constant->m_DefaultPose.Reset(defaultPose);
    constant->m_Human.Reset(human);
    constant->m_RootMotionSkeleton.Reset(rootMotionSkeleton);
    constant->m_RootMotionBoneIndex = rootMotionBoneIndex;
    constant->m_RootMotionBoneX = rootMotionBoneX;
    if (avatarSkeleton == nullptr)
        return constant;
    if (human != nullptr && !human->m_Skeleton.IsNull())
    {
        const Skeleton* humanSkeleton = human->m_Skeleton.Get();
        if (int32_t* indices = IndexArray(allocator, humanSkeleton->m_Count, constant->m_HumanSkeletonIndexCount))
        {
            skeleton::SkeletonBuildIndexArray(indices, humanSkeleton, avatarSkeleton);
            constant->m_HumanSkeletonIndexArray.Reset(indices);
            // Nested because the reverse map is derived from the forward one and cannot be built
            // without it.
            if (int32_t* reverse =
                    IndexArray(allocator, avatarSkeleton->m_Count, constant->m_HumanSkeletonReverseIndexCount))
            {
                skeleton::SkeletonBuildReverseIndexArray(reverse, indices, humanSkeleton, avatarSkeleton);
                constant->m_HumanSkeletonReverseIndexArray.Reset(reverse);
            }
        }
    }
    else if (rootMotionBoneIndex != -1 && rootMotionSkeleton != nullptr)
    {
        if (int32_t* indices =
                IndexArray(allocator, rootMotionSkeleton->m_Count, constant->m_RootMotionSkeletonIndexCount))
        {
            skeleton::SkeletonBuildIndexArray(indices, rootMotionSkeleton, avatarSkeleton);
            constant->m_RootMotionSkeletonIndexArray.Reset(indices);
        }
    }
    return constant;
}

// Accepts null. The allocator must be the one the constant was created with, since it frees both
// the arrays and the record.
void DestroyAvatarConstant(AvatarConstant* constant, memory::Allocator& allocator)
{
    if (constant == nullptr)
        return;
    // The arrays go first, because the pointers to them live in the record that is deleted last.
    for (OffsetPtr<int32_t>* array : {&constant->m_HumanSkeletonIndexArray, &constant->m_HumanSkeletonReverseIndexArray,
                                      &constant->m_RootMotionSkeletonIndexArray})
        if (!array->IsNull())
            allocator.Deallocate(array->Get());
    memory::Delete(allocator, constant);
}

// Checks structure alone: arrays present, parents and axes ids in range. The numbers are left to
// AxesSound and PoseSound, which rely on this having passed.
bool IsSkeletonValid(const Skeleton& skeleton, std::string* reason)
{
    if (skeleton.m_Count != 0 && (skeleton.m_Node.IsNull() || skeleton.m_ID.IsNull()))
    {
        Fail(reason, "a skeleton's node and id counts differ or its arrays are missing (%lld nodes)", skeleton.m_Count);
        return false;
    }
    if (skeleton.m_AxesCount != 0 && skeleton.m_AxesArray.IsNull())
    {
        Fail(reason, "a skeleton's axes array is missing");
        return false;
    }
    for (uint32_t i = 0; i < skeleton.m_Count; ++i)
    {
        const skeleton::Node& node = skeleton.m_Node[i];
        // Requires parents to precede their children, which rules out cycles and lets a single
        // forward pass see each parent before its children. Node 3 may name -1, 0, 1 or 2; node 0
        // can only be a root with -1.
        if (node.m_ParentId < -1 || node.m_ParentId >= int32_t(i))
        {
            Fail(reason, "node %lld has parent %lld, which does not come before it", i, node.m_ParentId);
            return false;
        }
        if (node.m_AxesId < -1 || (node.m_AxesId >= 0 && uint32_t(node.m_AxesId) >= skeleton.m_AxesCount))
        {
            Fail(reason, "node %lld has axes id %lld past its axes array", i, node.m_AxesId);
            return false;
        }
    }
    return true;
}

namespace
{
// A human without a skeleton, or with an empty one, passes at once; this agrees with isHuman(),
// which is false for both.
bool IsHumanValid(const human::Human& human, std::string* reason)
{
    if (human.m_Skeleton.IsNull())
        return true;
    const Skeleton& skeleton = *human.m_Skeleton;
    if (!IsSkeletonValid(skeleton, reason))
        return false;
    const uint32_t nodes = skeleton.m_Count;
    if (nodes == 0)
        return true;
    // Stricter than PoseFits: once the human has nodes, its reference pose is mandatory.
    if (human.m_SkeletonPose.IsNull() || human.m_SkeletonPose->m_Count != nodes || human.m_SkeletonPose->m_X.IsNull())
    {
        Fail(reason, "the human reference pose does not hold one transform per human node (%lld)", nodes);
        return false;
    }
    if (!IndicesInRange(human.m_HumanBoneIndex, human::kLastBone, nodes))
    {
        Fail(reason, "a human bone index lies past the human skeleton (%lld nodes)", nodes);
        return false;
    }
    // Either hand may be absent; one that is present indexes the human skeleton, not the avatar's.
    for (const OffsetPtr<hand::Hand>* hand : {&human.m_LeftHand, &human.m_RightHand})
        if (!hand->IsNull() && !IndicesInRange((*hand)->m_HandBoneIndex, hand::kPhalangeCount, nodes))
        {
            Fail(reason, "a hand bone index lies past the human skeleton (%lld nodes)", nodes);
            return false;
        }
    if (human.m_ColliderCount != 0 && human.m_ColliderArray.IsNull())
    {
        Fail(reason, "the collider array is missing");
        return false;
    }
    // The limit here is the number of colliders, not of nodes. A bone without a collider holds -1.
    if (!IndicesInRange(human.m_ColliderIndex, human::kLastBone, human.m_ColliderCount))
    {
        Fail(reason, "a collider index lies past the collider array (%lld colliders)", human.m_ColliderCount);
        return false;
    }
    if (human.m_HandlesCount != 0 && human.m_Handles.IsNull())
    {
        Fail(reason, "the handle array is missing");
        return false;
    }
    // Placed after the structural tests, since both calls read arrays whose presence was
    // established above.
    if (!AxesSound(skeleton, reason) || !PoseSound(&skeleton, human.m_SkeletonPose.Get(), "human", reason))
        return false;
    // Gathers the remaining values into one flag, so a fault among them gives a single shared
    // message without saying which value it was.
    bool numbers = TransformSound(human.m_RootX);
    for (float value : {human.m_Scale, human.m_ArmTwist, human.m_ForeArmTwist, human.m_UpperLegTwist, human.m_LegTwist,
                        human.m_ArmStretch, human.m_LegStretch, human.m_FeetSpacing})
        numbers = numbers && Bounded(value);
    for (float mass : human.m_HumanBoneMass)
        numbers = numbers && Bounded(mass);
    if (!numbers)
    {
        Fail(reason, "the human's root, scale, twists, stretches or masses are not finite and bounded");
        return false;
    }
    return true;
}
} // namespace

// The order matters: the avatar skeleton comes first because its node count is the limit for the
// poses, maps and root-motion bone tested later.
bool IsAvatarConstantValid(const AvatarConstant& constant, std::string* reason)
{
    // Zero without an avatar skeleton, so any pose that holds transforms is then refused, as is
    // any root-motion bone other than -1.
    const uint32_t nodes = constant.AvatarNodeCount();
    if (!constant.m_AvatarSkeleton.IsNull() && !IsSkeletonValid(*constant.m_AvatarSkeleton, reason))
        return false;
    if (!PoseFits(constant.m_AvatarSkeletonPose.Get(), nodes) || !PoseFits(constant.m_DefaultPose.Get(), nodes))
    {
        Fail(reason, "an avatar pose does not hold one transform per avatar node (%lld)", nodes);
        return false;
    }
    // PoseFits lets a missing or empty pose through, which is not enough for a humanoid. When the
    // count matches, PoseFits has already shown that the transforms exist.
    if (constant.isHuman() && nodes != 0 &&
        (constant.m_AvatarSkeletonPose.IsNull() || constant.m_AvatarSkeletonPose->m_Count != nodes))
    {
        Fail(reason, "a humanoid avatar has no skeleton pose of its %lld nodes", nodes);
        return false;
    }
    if (!PoseSound(constant.m_AvatarSkeleton.Get(), constant.m_AvatarSkeletonPose.Get(), "avatar", reason) ||
        !PoseSound(constant.m_AvatarSkeleton.Get(), constant.m_DefaultPose.Get(), "default", reason))
        return false;
    if (!constant.m_AvatarSkeleton.IsNull() && !AxesSound(*constant.m_AvatarSkeleton, reason))
        return false;
    if (constant.m_SkeletonNameIDCount != 0 && constant.m_SkeletonNameIDArray.IsNull())
    {
        Fail(reason, "the node name array is missing");
        return false;
    }
    if (!constant.m_Human.IsNull() && !IsHumanValid(*constant.m_Human, reason))
        return false;
    if (constant.isHuman())
    {
        const uint32_t humanNodes = constant.m_Human->m_Skeleton->m_Count;
        // Needs exactly one entry per human node. With 3 human and 5 avatar nodes, {2, 3, -1}
        // passes, since a human node may lack a counterpart, while {2, 3, 5} fails.
        if (constant.m_HumanSkeletonIndexCount != humanNodes || constant.m_HumanSkeletonIndexArray.IsNull() ||
            !IndicesInRange(constant.m_HumanSkeletonIndexArray.Get(), humanNodes, nodes))
        {
            Fail(reason, "the human index array does not map the %lld human nodes into the %lld avatar nodes",
                 humanNodes, nodes);
            return false;
        }
        // The root is the exception to the -1 rule: {-1, 3, 4} passes the range test but is
        // refused here. Entry 0 exists because isHuman() implies at least one node.
        if (constant.m_HumanSkeletonIndexArray[0] < 0)
        {
            Fail(reason, "the human root has no avatar node");
            return false;
        }
    }
    if (constant.m_HumanSkeletonReverseIndexCount != 0)
    {
        // The reverse map leads from avatar nodes to human nodes, so the human count is the limit.
        // Without a human that limit is 0 and only entries of -1 pass.
        const uint32_t humanNodes = constant.isHuman() ? constant.m_Human->m_Skeleton->m_Count : 0;
        if (constant.m_HumanSkeletonReverseIndexArray.IsNull() ||
            !IndicesInRange(constant.m_HumanSkeletonReverseIndexArray.Get(), constant.m_HumanSkeletonReverseIndexCount,
                            humanNodes))
        {
            Fail(reason, "the reverse human index array points past the %lld human nodes", humanNodes);
            return false;
        }
    }
    if (constant.m_RootMotionBoneIndex < -1 ||
        (constant.m_RootMotionBoneIndex >= 0 && uint32_t(constant.m_RootMotionBoneIndex) >= nodes))
    {
        Fail(reason, "the root-motion bone %lld lies past the %lld avatar nodes", constant.m_RootMotionBoneIndex,
             nodes);
        return false;
    }
    const Skeleton* rootMotion = constant.m_RootMotionSkeleton.Get();
    if (rootMotion != nullptr && !IsSkeletonValid(*rootMotion, reason))
        return false;
    // A missing root-motion skeleton counts as zero nodes, so its pose must then be missing or
    // empty too.
    const uint32_t rootMotionNodes = rootMotion != nullptr ? rootMotion->m_Count : 0;
    if (!PoseFits(constant.m_RootMotionSkeletonPose.Get(), rootMotionNodes))
    {
        Fail(reason, "the root-motion pose does not hold one transform per root-motion node (%lld)", rootMotionNodes);
        return false;
    }
    if (!PoseSound(rootMotion, constant.m_RootMotionSkeletonPose.Get(), "root-motion", reason))
        return false;
    if (!TransformSound(constant.m_RootMotionBoneX))
    {
        Fail(reason, "the root-motion bone's transform is not finite, unit and bounded");
        return false;
    }
    // An absent map is accepted, as CreateAvatarConstant builds none for a human. One that is
    // present must cover all root-motion nodes.
    if (constant.m_RootMotionSkeletonIndexCount != 0 &&
        (constant.m_RootMotionSkeletonIndexCount != rootMotionNodes ||
         constant.m_RootMotionSkeletonIndexArray.IsNull() ||
         !IndicesInRange(constant.m_RootMotionSkeletonIndexArray.Get(), rootMotionNodes, nodes)))
    {
        Fail(reason, "the root-motion index array does not map the %lld root-motion nodes into the %lld avatar nodes",
             rootMotionNodes, nodes);
        return false;
    }
    return true;
}

// Lets data that stores these two fields under their old names load into the present ones. The
// flag makes repeated calls harmless, so the runtime hook below and other set-up code can both
// call it.
void AvatarConstant::InitializeClass()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    RegisterAllowNameConversion("AvatarConstant", "m_Skeleton", "m_AvatarSkeleton");
    RegisterAllowNameConversion("AvatarConstant", "m_SkeletonPose", "m_AvatarSkeletonPose");
}

namespace
{
// Adapts InitializeClass to the callback signature; the argument is not needed.
void InitializeAvatarFromRuntime(void*)
{
    AvatarConstant::InitializeClass();
}
// Until the animator's class initialisation owns them, the former names come up with the runtime.
RegisterRuntimeInitializeAndCleanup s_AvatarConstantInitialization(InitializeAvatarFromRuntime, nullptr,
                                                                   kRuntimeInitializeOrderDefault);
} // namespace
} // namespace animation

namespace avatar_transfer_detail
{
// Fills in what older data lacks; the two flags work independently, and one constant may need both
// steps. New arrays and copies come from the given allocator, and without one the constant is left
// as it was read.
void UpgradeAvatarConstant(animation::AvatarConstant& avatar, bool version1, bool version2,
                           memory::Allocator* allocator)
{
    if (allocator == nullptr)
        return;
    Skeleton* avatarSkeleton = avatar.m_AvatarSkeleton.Get();
    const uint32_t nodes = avatar.AvatarNodeCount();
    // For this version the root-motion skeleton becomes a full copy of the avatar skeleton, made
    // only when a root-motion bone is set.
    if (version1 && avatar.m_RootMotionBoneIndex != -1 && avatarSkeleton != nullptr)
    {
        Skeleton* copy = skeleton::CreateSkeleton(int32_t(nodes), int32_t(avatarSkeleton->m_AxesCount), *allocator);
        // The upgrade works on data as it was read, so the source is checked before its arrays are
        // followed, and the copy must have room for all nodes.
        if (copy != nullptr && copy->m_Count == nodes && animation::IsSkeletonValid(*avatarSkeleton))
            skeleton::SkeletonCopy(avatarSkeleton, copy);
        avatar.m_RootMotionSkeleton.Reset(copy);
        if (const SkeletonPose* pose = avatar.m_AvatarSkeletonPose.Get())
        {
            SkeletonPose* poseCopy = skeleton::CreateSkeletonPose<math::trsX>(avatarSkeleton, *allocator);
            if (poseCopy != nullptr)
                skeleton::SkeletonPoseCopy(pose, poseCopy);
            avatar.m_RootMotionSkeletonPose.Reset(poseCopy);
        }
        // Since the whole skeleton was copied, node i corresponds to avatar node i: three nodes
        // give 0, 1, 2. The loop runs over the stored count, which is 0 after a failed allocation.
        int32_t* indices = IndexArray(*allocator, nodes, avatar.m_RootMotionSkeletonIndexCount);
        for (uint32_t i = 0; i < avatar.m_RootMotionSkeletonIndexCount; ++i)
            indices[i] = int32_t(i);
        avatar.m_RootMotionSkeletonIndexArray.Reset(indices);
    }
    if (version2 && avatar.isHuman() && avatarSkeleton != nullptr)
    {
        const Skeleton* humanSkeleton = avatar.m_Human->m_Skeleton.Get();
        // Built only from a map that fits; anything else is refused by the validity check.
        if (avatar.m_HumanSkeletonIndexCount != humanSkeleton->m_Count ||
            !IndicesInRange(avatar.m_HumanSkeletonIndexArray.Get(), humanSkeleton->m_Count, nodes))
            return;
        // One entry per avatar node, not per human node, because the map is looked up from the
        // avatar's side. If the allocation fails, count and pointer are both cleared, and the
        // validity check treats that as a constant without a reverse map.
        int32_t* reverse = IndexArray(*allocator, nodes, avatar.m_HumanSkeletonReverseIndexCount);
        if (reverse != nullptr)
            skeleton::SkeletonBuildReverseIndexArray(reverse, avatar.m_HumanSkeletonIndexArray.Get(), humanSkeleton,
                                                     avatarSkeleton);
        avatar.m_HumanSkeletonReverseIndexArray.Reset(reverse);
    }
}
} // namespace avatar_transfer_detail
} // namespace marionet
