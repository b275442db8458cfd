#include "Runtime/Camera/DeferredObjectOrder.h"

#include <cstring>

bool DeferredSortByDistance(int opaqueSortMode, bool gpuRemovesHiddenSurfaces)
{
    if (opaqueSortMode == 1)
        return true;
    if (opaqueSortMode == 2)
        return false;
    return !gpuRemovesHiddenSurfaces;
}

bool DeferredObjectComesFirst(const RenderObjectData& a, const RenderNode& na, const RenderObjectData& b,
                              const RenderNode& nb, bool sortByDistance, bool prepass)
{
    if (a.sortingKey != b.sortingKey)
        return a.sortingKey < b.sortingKey;
    if (a.queueIndex != b.queueIndex)
        return a.queueIndex < b.queueIndex;
    const bool batchedA = na.staticBatchSubMeshCount != 0, batchedB = nb.staticBatchSubMeshCount != 0;
    if (batchedA && batchedB)
    {
        if (a.materialKey != b.materialKey)
            return a.materialKey < b.materialKey;
        if (na.meshID != nb.meshID)
            return int32_t(na.meshID) < int32_t(nb.meshID);
        return na.staticBatchFirstSubMesh < nb.staticBatchFirstSubMesh;
    }
    if (batchedA != batchedB)
        return batchedA;
    if (sortByDistance)
    {
        // The top byte of the distance's bits: a coarse depth bucket.
        uint32_t bitsA, bitsB;
        std::memcpy(&bitsA, &a.distance, 4);
        std::memcpy(&bitsB, &b.distance, 4);
        if ((bitsA >> 24) != (bitsB >> 24))
            return (bitsA >> 24) < (bitsB >> 24);
    }
    const uint32_t lightmapsA = uint32_t(na.lightmapIndex) | (uint32_t(na.realtimeLightmapIndex) << 16);
    const uint32_t lightmapsB = uint32_t(nb.lightmapIndex) | (uint32_t(nb.realtimeLightmapIndex) << 16);
    if (lightmapsA != lightmapsB)
        return lightmapsA < lightmapsB;
    if (a.materialKey != b.materialKey)
        return a.materialKey < b.materialKey;
    if (a.meshIDSubMeshIndex != b.meshIDSubMeshIndex)
        return a.meshIDSubMeshIndex > b.meshIDSubMeshIndex;
    if (a.distance != b.distance)
        return a.distance > b.distance;
    return prepass && na.canvasSortValue > nb.canvasSortValue;
}
