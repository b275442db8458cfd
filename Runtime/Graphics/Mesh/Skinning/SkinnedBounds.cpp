/*
 * Merges the posed boxes of a mesh's bones into one box for the whole mesh.
 */
#include "Runtime/Graphics/Mesh/Skinning/SkinnedBounds.h"

#include "Runtime/Graphics/Mesh/Asset/Mesh.h"

#include <limits>

bool CalculateBoneBasedBounds(Mesh& mesh, const Matrix4x4f* poses, int poseCount, MinMaxAABB& out)
{
    // The sign is tested first, since the cast would turn -1 into a huge count.
    if (poseCount < 0 || !mesh.VerifyBoneIndices(unsigned(poseCount)))
        return false;
    const std::vector<MinMaxAABB>& bones = mesh.GetCachedBonesBounds();
    if (bones.size() < size_t(poseCount))
        return false;
    constexpr float kInf = std::numeric_limits<float>::infinity();
    // Reached only after the checks, so a false return leaves out untouched.
    out.Init();
    for (int b = 0; b < poseCount; ++b)
    {
        const MinMaxAABB& box = bones[size_t(b)];
        // Infinities mark a box no point was added to; it has no finite centre to transform.
        if ((box.m_Min.x == kInf && box.m_Min.y == kInf && box.m_Min.z == kInf) ||
            (box.m_Max.x == -kInf && box.m_Max.y == -kInf && box.m_Max.z == -kInf))
            continue;
        AABB moved;
        TransformAABB(AABB(box.GetCenter(), box.GetExtent()), poses[b], moved);
        out.Encapsulate(moved.GetMin());
        out.Encapsulate(moved.GetMax());
    }
    return true;
}
