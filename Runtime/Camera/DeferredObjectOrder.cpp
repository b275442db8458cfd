/*
 * Decides in what order the deferred passes draw opaque objects and which of them go to the
 * forward loop instead. DeferredObjectComesFirst is a comparison for std::sort that tries one key
 * after another, and DeferredSortByDistance says whether its depth step takes part.
 * SplitDeferredObjects walks a list once, looks up a deferred sub-shader where the object has none
 * chosen, and fills the forward list, the flags, the shadow receiver bounds and the layer bits. No
 * state is kept between calls.
 */
#include "Runtime/Camera/DeferredObjectOrder.h"

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Asset/ShaderTree.h"
#include "Runtime/Shaders/ShaderTags.h"

#include <cmath>
#include <cstring>

bool DeferredSortByDistance(int opaqueSortMode, bool gpuRemovesHiddenSurfaces)
{
    if (opaqueSortMode == 1)
        return true;
    if (opaqueSortMode == 2)
        return false;
    return !gpuRemovesHiddenSurfaces;
}

// A key is compared only when the ones before it are equal, so the order of the tests is the
// priority of the keys. The comparisons are strict, so equal objects give false both ways, as
// std::sort requires.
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
        // As IEEE floats, 1.0 is 0x3F800000 and falls in bucket 0x3F, while 2.0 and 7.9 share 0x40
        // and 8.0 starts 0x41. Within a bucket the state keys below decide.
        std::memcpy(&bitsA, &a.distance, 4);
        std::memcpy(&bitsB, &b.distance, 4);
        if ((bitsA >> 24) != (bitsB >> 24))
            return (bitsA >> 24) < (bitsB >> 24);
    }
    // The realtime index fills the upper half and so outranks lightmapIndex: lightmap 5 with
    // realtime 0 gives 0x00000005 and sorts before lightmap 0 with realtime 1, which gives
    // 0x00010000.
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

int FindSubShaderWithPass(const Shader* shader, int passType)
{
    const Tintwork::IntShader* tree = shader != nullptr ? shader->GetTintworkShader() : nullptr;
    if (tree == nullptr)
        return -1;
    for (size_t s = 0; s < tree->GetSubShaderCount(); s++)
    {
        const Tintwork::SubShader& sub = tree->GetSubShader(s);
        for (size_t p = 0; p < sub.GetPassCount(); p++)
            if (sub.GetPass(p)->GetPassType() == passType)
                return int(s);
    }
    return -1;
}

int FindDeferredSubShader(const Shader* shader)
{
    return FindSubShaderWithPass(shader, kPassDeferred);
}

void SplitDeferredObjects(const RenderObjectData* objects, size_t count, const RenderNode* nodes,
                          const std::function<int(const RenderNode&)>& probeType, const DeferredSplitSettings& settings,
                          DeferredSplit& out)
{
    out.forwardObjects.clear();
    out.forwardObjects.reserve(count);
    out.forwardFlags.clear();
    out.forwardFlags.resize_initialized(count);
    out.receiverBounds = MinMaxAABB();
    out.forwardReceiversPresent = false;
    const Vector3f axis(std::fabs(settings.viewDirection.x), std::fabs(settings.viewDirection.y),
                        std::fabs(settings.viewDirection.z));
    uint32_t usedLayers = 0;
    for (size_t i = 0; i < count; i++)
    {
        const RenderObjectData& object = objects[i];
        const RenderNode& node = nodes[object.nodeIndex];
        const int subShader = object.subShaderIndex >= 0 ? object.subShaderIndex : FindDeferredSubShader(object.shader);

        // A receiver within the shadow distance at its nearest point grows the bounds.
        const float nearest = object.distanceAlongView - Dot(node.worldAABB.m_Extent, axis);
        // The extent projected on the view axis is the box's half depth. Distance 52, extent z of
        // 3 and a view along z put the nearest point at 49, so a shadow distance of 50 takes the
        // object in.
        const bool receiver = nearest <= settings.shadowDistance && (node.GetFlags() & kReceiveShadowsBit) != 0;
        if (receiver)
        {
            out.receiverBounds.Encapsulate(node.worldAABB.GetMin());
            out.receiverBounds.Encapsulate(node.worldAABB.GetMax());
        }
        // The flag at this position stays clear; GBufferJob repeats the lookup and skips the
        // object by itself.
        if (subShader < 0)
        {
            out.forwardObjects.push_back(object);
            out.forwardReceiversPresent |= receiver;
            continue;
        }
        const bool lightmapped = node.lightmapIndex < 0xFFFE;
        const bool bakedUnderMixedLight = settings.mainLightMixed && (lightmapped || probeType(node) >= 2);
        const bool shadowmasked = settings.shadowmaskMode == 2 && node.lightmapIndex != 0xFFFF;
        if (bakedUnderMixedLight || shadowmasked)
        {
            out.forwardObjects.push_back(object);
            out.forwardFlags[i] = 1;
            out.forwardReceiversPresent |= receiver;
            continue;
        }
        // Only objects that stay deferred count here, as the layer bits serve the stencil of the
        // G-buffer.
        usedLayers |= 1u << (node.layer & 31);
    }
    out.layers.InitFromUsedLightMask(usedLayers & settings.excludedLayers);
}
