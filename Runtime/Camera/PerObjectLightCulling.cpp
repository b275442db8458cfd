/*
 * Works out which lights touch which render node and stores them as one flat list with an offset
 * per node. CullAllPerObjectLights marks the nodes that need lights, splits the nodes into blocks
 * and schedules the work. CullBlock fills a private list per block, and CombineBlocks then joins
 * the lists in node order. An offset holds the start of a node's lights plus a flag bit for
 * off-screen ones. The jobs borrow the queue, the lights and the output, so these must outlive
 * output.fence.
 */
#include "Runtime/Camera/PerObjectLightCulling.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/ForwardLoopLights.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Geometry/Primitives.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Jobs/BlockRangeJob.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Asset/ShaderTree.h"
#include "Runtime/Shaders/ShaderTags.h"

#include <algorithm>

namespace per_object_light_culling_detail
{
// About this many node-light pairs make one job.
constexpr size_t kPairsPerJob = 500;

// Lives on the heap because it outlasts the scheduling call; CombineBlocks deletes it. Blocks need
// no locks, as each writes its own blockLights entry and its own slice of offsets.
struct CullAllPerObjectLightsJobData
{
    dynamic_array<uint8_t> needsLights{kMemTempJobAlloc}; // one per node
    const RenderNodeQueue* queue = nullptr;
    const ActiveLights* lights = nullptr;
    int renderingPath = 1;
    size_t nodeCount = 0;
    PerObjectLightCullingOutput* output = nullptr;
    dynamic_array<CulledLight> blockLights[kMaxBlockRangeJobs];
    BlockRange ranges[kMaxBlockRangeJobs];
    size_t blockCount = 0;
    dynamic_array<uint32_t> offsets{kMemTempJobAlloc}; // one per node, each block its slice
};

bool PassesLayerAndBaking(const ActiveLight& light, uint32_t layerBit, bool lightmapped)
{
    // On a lightmapped node, a light whose direct part is already in the lightmap would count
    // twice, so it is left out there but still lights other nodes.
    return (light.cullingMask & layerBit) != 0 && !(lightmapped && HasBakedDirectLightInLightmap(light.lightmapMode));
}

// The sphere of a point light against the node's world box and its local box under the world matrix.
bool PointLightReaches(const ActiveLight& light, const RenderNode& node)
{
    // The world box is the cheap first test. Around a rotated object it has empty corners, so the
    // local box is then tested under its matrix, dropping lights that reach only those corners.
    const Sphere sphere(light.position, light.range);
    return IntersectAABBSphere(node.worldAABB, sphere) &&
           IntersectTransformedAABBSphere(node.localAABB, node.worldMatrix, TransformType(node.transformType), sphere);
}

int MaterialQueue(const RenderNodeMaterial& material)
{
    if (material.customRenderQueue >= 0)
        return material.customRenderQueue;
    const SharedMaterialData* data = material.sharedMaterialData;
    const Shader* shader = data != nullptr ? data->shader : nullptr;
    const Tintwork::IntShader* tree = shader != nullptr ? shader->GetTintworkShader() : nullptr;
    return tree != nullptr ? tree->GetRenderQueue(-1) : 2000;
}

bool ShaderHasPass(const RenderNodeMaterial& material, int passType)
{
    const SharedMaterialData* data = material.sharedMaterialData;
    const Shader* shader = data != nullptr ? data->shader : nullptr;
    const Tintwork::IntShader* tree = shader != nullptr ? shader->GetTintworkShader() : nullptr;
    if (tree == nullptr)
        return false;
    for (size_t s = 0; s < tree->GetSubShaderCount(); s++)
    {
        const Tintwork::SubShader& sub = tree->GetSubShader(s);
        for (size_t p = 0; p < sub.GetPassCount(); p++)
            if (sub.GetPass(p)->GetPassType() == passType)
                return true;
    }
    return false;
}

// On the deferred paths: whether the node is drawn with forward lighting.
bool NodeNeedsLights(const RenderNode& node, int path, bool mixedMainLight, int maxRenderTargets)
{
    // With at most four render targets, any index but 0xFFFF selects forward lighting. The next
    // test is narrower: 0xFFFE passes here but is not below 0xFFFE there, so a mixed main light
    // does not affect it.
    if (maxRenderTargets <= 4 && node.lightmapIndex != 0xFFFF)
        return true;
    if (mixedMainLight && node.lightmapIndex < 0xFFFE)
        return true;
    if (((node.GetFlags() >> kLightProbeUsageShift) & 3) != 0)
        return true;
    const int passType = path == kRenderPathPrePass ? kPassLightPrePassBase : kPassDeferred;
    // One material is enough to move the whole node to forward lighting. Queue 2500 can still be
    // deferred, 2501 cannot. A node without materials falls through to false.
    for (int m = 0; m < node.materialCount; m++)
        if (MaterialQueue(node.materials[m]) > 2500 || !ShaderHasPass(node.materials[m], passType))
            return true;
    return false;
}

void CullBlock(void* userData, unsigned block)
{
    CullAllPerObjectLightsJobData& job = *static_cast<CullAllPerObjectLightsJobData*>(userData);
    const ActiveLights& lights = *job.lights;
    const ActiveLight* records = lights.lights.data();
    // The lights lie in one array: directional, spot, point, off-screen spot, off-screen point.
    // Each end is a running sum, so counts of 1, 2 and 3 for the first three give ends 1, 3 and 6.
    // The last end is held to the array's size.
    const size_t dirEnd = size_t(lights.numDirLights);
    const size_t spotEnd = dirEnd + size_t(lights.numSpotLights);
    const size_t pointEnd = spotEnd + size_t(lights.numPointLights);
    const size_t offSpotEnd = pointEnd + size_t(lights.numOffScreenSpotLights);
    const size_t offPointEnd = std::min(offSpotEnd + size_t(lights.numOffScreenPointLights), lights.lights.size());
    dynamic_array<CulledLight>& list = job.blockLights[block];
    const BlockRange& range = job.ranges[block];
    for (size_t n = range.startIndex; n < range.startIndex + range.rangeSize; n++)
    {
        const uint32_t start = uint32_t(list.size());
        if (job.needsLights[n] == 0)
        {
            // A skipped node still needs an offset. Its start equals the next node's, which makes
            // its range empty.
            job.offsets[n] = start;
            continue;
        }
        const RenderNode& node = job.queue->GetNode(n);
        const uint32_t layerBit = 1u << (node.layer & 31);
        const bool lightmapped = node.lightmapIndex < 0xFFFE;
        const Vector3f center = node.worldAABB.GetCenter();
        for (size_t i = 0; i < dirEnd; i++)
            if (PassesLayerAndBaking(records[i], layerBit, lightmapped))
                AddLight(lights, center, uint32_t(i), list);
        auto addLocal = [&](size_t begin, size_t end)
        {
            for (size_t i = begin; i < end; i++)
            {
                const ActiveLight& light = records[i];
                const bool reaches =
                    light.lightType == kLightSpot
                        ? !IsSpotLightCulled(light, layerBit, lightmapped, node.worldAABB, node.localAABB,
                                             node.worldMatrix)
                        : PassesLayerAndBaking(light, layerBit, lightmapped) && PointLightReaches(light, node);
                if (reaches)
                    AddLight(lights, center, uint32_t(i), list);
            }
        };
        addLocal(dirEnd, spotEnd);
        addLocal(spotEnd, pointEnd);
        // Taken before the off-screen lights are added and before the sort mixes them in. Growth
        // past this mark sets the node's flag.
        const uint32_t onScreenEnd = uint32_t(list.size());
        addLocal(pointEnd, offSpotEnd);
        addLocal(offSpotEnd, offPointEnd);
        // Sorts this node's slice only, highest importance first; the slices of earlier nodes in
        // the block stay untouched.
        std::sort(list.begin() + start, list.end(),
                  [](const CulledLight& a, const CulledLight& b) { return a.importance > b.importance; });
        job.offsets[n] = start | (uint32_t(list.size()) > onScreenEnd ? kPerObjectLightOffScreenBit : 0u);
    }
}

void CombineBlocks(void* userData)
{
    CullAllPerObjectLightsJobData* job = static_cast<CullAllPerObjectLightsJobData*>(userData);
    PerObjectLightCullingOutput& output = *job->output;
    size_t total = 0;
    for (size_t b = 0; b < job->blockCount; b++)
        total += job->blockLights[b].size();
    output.culledLights.clear();
    output.culledLights.reserve(total);
    output.lightOffsets.resize_buffer(job->nodeCount + 1);
    for (size_t b = 0; b < job->blockCount; b++)
    {
        const uint32_t base = uint32_t(output.culledLights.size());
        const BlockRange& range = job->ranges[b];
        for (size_t n = range.startIndex; n < range.startIndex + range.rangeSize; n++)
        {
            const uint32_t v = job->offsets[n];
            // Block offsets count from the block's own list. With 12 lights already joined, a node
            // starting at 3 becomes 15. The flag is masked off for the addition and put back
            // afterwards.
            output.lightOffsets[n] =
                base == 0 ? v : (base + (v & kPerObjectLightOffsetMask)) | (v & kPerObjectLightOffScreenBit);
        }
        const dynamic_array<CulledLight>& list = job->blockLights[b];
        output.culledLights.insert(output.culledLights.end(), list.begin(), list.end());
    }
    // One extra entry closes the last node's range, so a node's light count is the next masked
    // start minus its own.
    output.lightOffsets[job->nodeCount] = uint32_t(output.culledLights.size());
    ORRERY_DELETE(job, kMemTempJobAlloc);
}
} // namespace per_object_light_culling_detail

using namespace per_object_light_culling_detail;

void AddLight(const ActiveLights& lights, const Vector3f& center, uint32_t lightIndex, dynamic_array<CulledLight>& list)
{
    const float weight = ForwardLightWeight(lights.lights[lightIndex], center);
    list.push_back(CulledLight{lightIndex, weight});
}

bool IsSpotLightCulled(const ActiveLight& light, uint32_t layerBit, bool lightmapped, const AABB& worldBox,
                       const AABB& localBox, const Matrix4x4f& world)
{
    if (!PassesLayerAndBaking(light, layerBit, lightmapped) || !IntersectAABBAABB(worldBox, light.worldBounds))
        return true;
    if (light.lightData == nullptr)
        return false;
    const float range = light.range;
    // The near plane grows with the range but stays at least 0.0001, and the far plane lies at
    // least about 0.0001 beyond it. Range 1000 gives 0.01 and 1000; range 0 gives 0.0001 and
    // 0.0002 instead of a projection without depth.
    const float nearPlane = std::max(range * 1e-5f, 1e-4f);
    const float farPlane = range > nearPlane + 1e-4f ? range : nearPlane + 1e-4f;
    Matrix4x4f projection;
    projection.SetPerspectiveCotan(light.lightData->m_CotanHalfSpotAngle, nearPlane, farPlane);
    projection.Scale(Vector3f(1.0f, 1.0f, -1.0f));
    Matrix4x4f toLight, toClip;
    MultiplyMatrices4x4(projection, light.lightData->m_WorldToLocal, toLight);
    // toLight already includes the projection, so it ends in the light's clip space. Adding the
    // node's world matrix brings the planes out in the node's local space, where its box is
    // axis-aligned and can be tested directly.
    MultiplyMatrices4x4(toLight, world, toClip);
    Plane planes[6];
    ExtractProjectionPlanes(toClip, planes);
    return !IntersectAABBPlaneBounds(localBox, planes, 6);
}

void CullAllPerObjectLights(int renderingPath, const RenderNodeQueue& queue, const ActiveLights& lights,
                            PerObjectLightCullingOutput& output)
{
    const size_t nodeCount = queue.GetNodeCount();
    const size_t lightCount = lights.lights.size();
    // Leaves the output and its fence as they were. Past this point both counts are above zero, so
    // the division by jobs below is defined.
    if (nodeCount == 0 || lightCount == 0)
        return;
    const bool mixedMainLight =
        lights.hasMainLight && lights.lights[0].lightData != nullptr &&
        GetLightmapModeForRender(*lights.lights[0].lightData) == kLightmapModeMixedDirectInLightmap;
    CullAllPerObjectLightsJobData* job = ORRERY_NEW(CullAllPerObjectLightsJobData, kMemTempJobAlloc)();
    job->queue = &queue;
    job->lights = &lights;
    job->renderingPath = renderingPath;
    job->nodeCount = nodeCount;
    job->output = &output;
    // Rounds up to whole jobs: 300 nodes and 20 lights make 6000 pairs, 12 jobs and 25 nodes each.
    // With 10 nodes and 1000 lights, 20 jobs would leave 0 nodes each, so the minimum is held at
    // 1.
    const size_t jobs = (nodeCount * lightCount + kPairsPerJob - 1) / kPairsPerJob;
    const size_t minimum = std::max<size_t>(nodeCount / jobs, 1);
    job->blockCount = ConfigureBlockRangesWithMinIndicesPerJob(job->ranges, nodeCount, minimum);
    job->offsets.resize_buffer(nodeCount);
    for (size_t b = 0; b < job->blockCount; b++)
        job->blockLights[b].reserve(5 * job->ranges[b].rangeSize);

    // Only the deferred paths (2, 3) draw some nodes without forward lights; every other path,
    // stored values outside 0..3 included, lights every node as forward does.
    job->needsLights.resize_buffer(nodeCount);
    std::fill(job->needsLights.begin(), job->needsLights.end(), uint8_t(1));
    if (renderingPath == kRenderPathPrePass || renderingPath == kRenderPathDeferred)
    {
        const int maxRenderTargets = GetGraphicsCaps().m_MaxMRTs;
        for (size_t n = 0; n < nodeCount; n++)
            job->needsLights[n] =
                NodeNeedsLights(queue.GetNode(n), renderingPath, mixedMainLight, maxRenderTargets) ? 1 : 0;
    }
    ScheduleJobForEachDependsInternal(output.fence, CullBlock, job, int(job->blockCount), JobFence(), CombineBlocks);
}
