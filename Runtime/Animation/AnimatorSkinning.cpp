// Skinning from an Animator's skeleton pose: the global pose of its avatar's
// skeleton and the bone matrices of a skinned mesh renderer taken from it.
#include "Runtime/Animation/Animator.h"

#include "Runtime/GfxDevice/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/Skinning/AnimatorSkinMatrices.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/TransformAccessMath.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/marionet/animation/Avatar.h"
#include "Runtime/marionet/animation/AvatarConstant.h"
#include "Runtime/marionet/skeleton/Skeleton.h"

#include <cstdint>
#include <cstring>

namespace animator_skinning_detail
{
using ::math::affineX;
using ::math::float3;

::math::trsX WorldPose(const TransformAccessReadOnly& access)
{
    Vector3f position;
    Quaternionf rotation;
    CalculateGlobalPositionAndRotation(access, position, rotation);
    // A rotated child under an unevenly scaled parent is sheared, which three factors along the
    // axes cannot express; hence the lossy scale.
    const Vector3f scale = CalculateGlobalScaleLossy(access);
    return ::math::trsX(float3(position.x, position.y, position.z),
                        ::math::float4(rotation.x, rotation.y, rotation.z, rotation.w),
                        float3(scale.x, scale.y, scale.z));
}

// The columns of rs become the first three columns and t the fourth. The bottom row 0 0 0 1 keeps
// the result affine.
Matrix4x4f ToMatrix(const affineX& x)
{
    Matrix4x4f m;
    for (int column = 0; column < 3; ++column)
    {
        m.Get(0, column) = x.rs[column].x();
        m.Get(1, column) = x.rs[column].y();
        m.Get(2, column) = x.rs[column].z();
        m.Get(3, column) = 0.0f;
    }
    m.Get(0, 3) = x.t.x();
    m.Get(1, 3) = x.t.y();
    m.Get(2, 3) = x.t.z();
    m.Get(3, 3) = 1.0f;
    return m;
}

// Through memcpy: the output array may not be aligned as the caller promised.
void Store(Matrix4x4f* out, int index, const Matrix4x4f& value)
{
    // The offset is counted in bytes, so no matrix is ever accessed through the possibly
    // misaligned pointer: index 2 lands two matrix sizes past the start.
    std::memcpy(reinterpret_cast<unsigned char*>(out) + sizeof(Matrix4x4f) * size_t(index), &value, sizeof(Matrix4x4f));
}
} // namespace animator_skinning_detail

// The result is either the avatar output's own pose, with temporary left null, or a pose allocated
// here, which temporary then points to as well. The caller passes temporary, never the result, to
// FreeGlobalSpaceSkeletonPose once it is done reading. On a null return there is nothing to free
// and rotation is unwritten, so the caller gives it a value beforehand.
const marionet::skeleton::SkeletonPoseAffine*
Animator::GetGlobalSpaceSkeletonPose(marionet::skeleton::SkeletonPoseAffine*& temporary, int32_t bone,
                                     ::math::float4& rotation, const TransformAccessReadOnly& transform) const
{
    using namespace marionet;
    temporary = nullptr;
    if (!m_AvatarDataSetReady || m_AvatarOutput->m_SkeletonPoseAffine == nullptr || m_AvatarConstant == nullptr ||
        m_AvatarConstant->m_AvatarSkeleton.IsNull())
        return nullptr;
    const skeleton::Skeleton* rig = m_AvatarConstant->m_AvatarSkeleton.Get();
    // An index of -1, or one past the rig, falls back to node 0. The skinning below applies the
    // same fallback to the translation, so both halves of the root inverse describe one node.
    if (bone < 0 || uint32_t(bone) >= rig->m_Count)
        bone = 0;
    if (m_AvatarMemory->m_SkeletonPoseOutputReady && m_AvatarOutput->m_SkeletonPose != nullptr)
    {
        // The rotation is read from the pose that stores it apart from scale; in the affine pose
        // the two are merged in rs.
        rotation = skeleton::SkeletonGetGlobalRotation(rig, m_AvatarOutput->m_SkeletonPose, bone);
        return m_AvatarOutput->m_SkeletonPoseAffine;
    }
    // Before this frame's write: the default pose placed at the transform.
    memory::MemLabelAllocator allocator(kMemTempJobAlloc);
    skeleton::SkeletonPose* local = skeleton::CreateSkeletonPose<::math::trsX>(rig, allocator);
    skeleton::SkeletonPoseAffine* global = skeleton::CreateSkeletonPose<::math::affineX>(rig, allocator);
    if (local == nullptr || global == nullptr)
    {
        // One of the two may have been made, so both are handed back.
        skeleton::DestroySkeletonPose(local, allocator);
        skeleton::DestroySkeletonPose(global, allocator);
        return nullptr;
    }
    if (!m_AvatarConstant->m_DefaultPose.IsNull())
        skeleton::SkeletonPoseCopy(m_AvatarConstant->m_DefaultPose.Get(), local);
    // Node 0 takes the transform's world pose in place of its default, so the nodes composed onto
    // it come out in world space.
    local->m_X[0] = animator_skinning_detail::WorldPose(transform);
    // The global pose is computed in place on a copy, because local must stay parent-relative for
    // the rotation read next.
    skeleton::SkeletonPoseCopy(local, global);
    skeleton::SkeletonPoseComputeGlobal(rig, global, global);
    rotation = skeleton::SkeletonGetGlobalRotation(rig, local, bone);
    skeleton::DestroySkeletonPose(local, allocator);
    temporary = global;
    return global;
}

// The allocator label has to match the one GetGlobalSpaceSkeletonPose allocates with. Null arrives
// here whenever the pose belonged to the avatar output.
void Animator::FreeGlobalSpaceSkeletonPose(marionet::skeleton::SkeletonPoseAffine* pose)
{
    marionet::memory::MemLabelAllocator allocator(kMemTempJobAlloc);
    marionet::skeleton::DestroySkeletonPose(pose, allocator);
}

// Fills one matrix per bone of the task: the bone's global matrix, or root inverse * global * bind
// pose. Whatever happens to the pose, the end of the function is reached for a non-null task, so
// the temporary pose and an owned task are released on failure too.
void DoCalculateAnimatorSkinMatrices(CalculateSkinMatricesTask* task)
{
    using namespace animator_skinning_detail;
    if (task == nullptr)
        return;
    marionet::skeleton::SkeletonPoseAffine* temporary = nullptr;
    ::math::float4 rootRotation = ::math::quatIdentity();
    const marionet::skeleton::SkeletonPoseAffine* pose =
        task->animator != nullptr
            ? static_cast<Animator*>(task->animator)
                  ->GetGlobalSpaceSkeletonPose(temporary, task->rootBoneIndex, rootRotation,
                                               TransformAccessReadOnly(task->hierarchy, task->hierarchyIndex))
            : nullptr;
    Matrix4x4f* out = task->outPose;
    // A missing animator or pose still yields identities, so the reader of the output does not get
    // unwritten memory.
    if (pose == nullptr)
    {
        ErrorString("no animated pose. thread failure.");
        Matrix4x4f identity;
        identity.SetIdentity();
        for (int i = 0; i < task->boneCount && out != nullptr; ++i)
            Store(out, i, identity);
    }
    else if (out != nullptr)
    {
        // Reported, then written all the same: the stores do not need the alignment.
        if ((reinterpret_cast<uintptr_t>(out) & 15u) != 0)
            ErrorString("Skin matrices must be 16-byte aligned");
        const uint32_t nodes = pose->m_Count;
        const int32_t rootNode =
            task->rootBoneIndex >= 0 && uint32_t(task->rootBoneIndex) < nodes ? task->rootBoneIndex : 0;
        // The root's rigid inverse: (R, -R t) with R the conjugate of its rotation.
        Matrix4x4f rootInverse;
        const ::math::float4 q = ::math::quatConj(rootRotation);
        // Only rotation and translation are inverted, so a scale on the root bone stays in the
        // relative matrices.
        rootInverse.SetTRS(Vector3f(0, 0, 0), Quaternionf(q.x(), q.y(), q.z(), q.w()), Vector3f(1, 1, 1));
        const float3 t = pose->m_X[rootNode].t;
        // The translation is rotated while the matrix still has none of its own. For a root at (1,
        // 0, 0) turned 90 degrees about z, moved is (0, -1, 0) and the stored translation (0, 1,
        // 0), which takes the root's position to the origin.
        const Vector3f moved = rootInverse.MultiplyVector3(Vector3f(t.x(), t.y(), t.z()));
        rootInverse.Get(0, 3) = -moved.x;
        rootInverse.Get(1, 3) = -moved.y;
        rootInverse.Get(2, 3) = -moved.z;
        const dynamic_array<Matrix4x4f>* bindPoses =
            task->sharedMeshData != nullptr ? &task->sharedMeshData->m_SkinningData.m_BindPose : nullptr;
        for (int i = 0; i < task->boneCount; ++i)
        {
            const uint32_t node = task->bonesIndices != nullptr ? task->bonesIndices[i] : 0u;
            // Without an index array, or with an index past the pose, the bone follows node 0 and
            // no read leaves the pose.
            const Matrix4x4f global = ToMatrix(pose->m_X[node < nodes ? node : 0u]);
            // Global matrices skip both the root inverse and the bind pose.
            if (task->globalMatrices)
            {
                Store(out, i, global);
                continue;
            }
            Matrix4x4f relative;
            MultiplyMatrices4x4(rootInverse, global, relative);
            if (bindPoses != nullptr && size_t(i) < bindPoses->size())
            {
                // This is a copy: the bind poses belong to the shared mesh data and must not be
                // changed by one task.
                Matrix4x4f bind = (*bindPoses)[size_t(i)];
                bind.Get(3, 0) = bind.Get(3, 1) = bind.Get(3, 2) = 0.0f; // taken as affine
                bind.Get(3, 3) = 1.0f;
                Matrix4x4f skinned;
                // Read from the right: bind pose from mesh to bone, then the bone's pose relative
                // to the root. A bone beyond the bind poses gets the relative matrix alone.
                MultiplyMatrices4x4(relative, bind, skinned);
                Store(out, i, skinned);
            }
            else
                Store(out, i, relative);
        }
    }
    // The pose may be this same temporary, so it is freed only after the last matrix is stored.
    Animator::FreeGlobalSpaceSkeletonPose(temporary);
    if (task->ownsTask)
    {
        // The mesh data is released first, since the pointer to it lives in the task.
        if (task->sharedMeshData != nullptr)
            task->sharedMeshData->Release();
        ORRERY_FREE(kMemTempJobAlloc, task);
    }
}
