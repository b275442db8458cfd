/*
 * Moves a renderer's bounds into its game object's space, using a query function held in one
 * atomic pointer that the setter replaces and CalculateLocalAABB reads.
 */
#include "Runtime/Geometry/LocalAABB.h"

#include <atomic>

namespace geometry_local_aabb
{
std::atomic<RendererTransformInfoQuery> g_RendererQuery{nullptr};
}

void SetRendererTransformInfoQuery(RendererTransformInfoQuery query)
{
    // Release: whatever the module set up before installing the query is seen by its callers.
    geometry_local_aabb::g_RendererQuery.store(query, std::memory_order_release);
}

RendererTransformInfoQuery GetRendererTransformInfoQuery()
{
    // Acquire: pairs with the release in SetRendererTransformInfoQuery.
    return geometry_local_aabb::g_RendererQuery.load(std::memory_order_acquire);
}

bool CalculateLocalAABB(GameObject& gameObject, AABB& outBox)
{
    // Loaded once into a local, so the pointer checked for null is the one called even if the
    // query is replaced meanwhile.
    const RendererTransformInfoQuery query = GetRendererTransformInfoQuery();
    RendererTransformInfo info;
    Matrix4x4f worldToLocal;
    if (query != nullptr && query(gameObject, info, worldToLocal))
    {
        const Vector3f& e = info.localAABB.m_Extent;
        // One nonzero axis is enough: a flat box with extent (0, 0, 1) is still transformed.
        if (e.x != 0.0f || e.y != 0.0f || e.z != 0.0f)
        {
            Matrix4x4f rendererToLocal;
            MultiplyMatrices4x4(worldToLocal, info.worldMatrix, rendererToLocal);
            TransformAABB(info.localAABB, rendererToLocal, outBox);
            return true;
        }
    }
    // Reached without a query, without a renderer and for a zero extent alike, so outBox is
    // written on each path.
    outBox = AABB::zero;
    return false;
}
