/*
 * Turns the renderer groups of a cull into lists of visible node indices and hands finished lists
 * to registered callbacks. CullResults::InitDynamic sizes the lists, then CullDynamicScene
 * schedules block jobs for the groups that have renderers. Each block runs the mask, plane and
 * distance tests and leaves its survivors in its own slice, and a combine step closes the gaps.
 * Read the lists only once the fence has completed, which CullResults::Sync does along with the
 * light and shadow caster work. The jobs hold parameters, renderer arrays and output by pointer,
 * so these must stay in place until then.
 */
#include "Runtime/Camera/Culling.h"

#include "Runtime/Camera/ScriptableCullingParameters.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Jobs/BlockRangeJob.h"
#include "Runtime/Jobs/Jobs.h"

#include <algorithm>
#include <cstring>

// A capacity of zero or less allocates nothing and leaves items null, which DestroyIndexList
// accepts. The old pointer is overwritten, so a list that owns memory has to be destroyed first.
void InitIndexList(IndexList& list, int capacity)
{
    list.items =
        capacity > 0
            ? static_cast<int32_t*>(ORRERY_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(int32_t) * size_t(capacity), 16))
            : nullptr;
    list.size = 0;
    list.capacity = capacity;
}

void DestroyIndexList(IndexList& list)
{
    if (list.items != nullptr)
        ORRERY_FREE(kMemTempJobAlloc, list.items);
    list.items = nullptr;
    list.size = 0;
    list.capacity = 0;
}

bool IsNodeVisibleFast(const SceneNode& node, const SceneCullingParameters& p)
{
    if (((1u << (node.layer & 31)) & p.cullingMask) == 0)
        return false;
    if ((node.sceneMask & p.sceneCullingMask) == 0)
        return false;
    if (node.renderer == nullptr || node.IsPendingRemoval())
        return false;
    // Group index 0 stands for no LOD group, so such a node skips the mask test. Otherwise one
    // shared bit is enough: with a group byte of 2, a node with lodMask 3 passes and one with
    // lodMask 1 fails.
    const uint32_t lodGroup = node.GetLODGroupIndex();
    if (lodGroup == 0)
        return true;
    // Without LOD data for the group the node is out of every shown level.
    if (p.lodDataArrays == nullptr || p.lodDataArrays[node.lodDataIndex] == nullptr)
        return false;
    return (p.lodDataArrays[node.lodDataIndex][lodGroup] & node.lodMask) != 0;
}

bool IsNodeVisibleSlow(const SceneNode& node, const AABB& box, const CullingParameters& p)
{
    const float distance = p.layerFarCullDistances[node.layer & 31];
    // Spherical mode measures to the box centre, so the size of the box plays no part. A limit of
    // 50 keeps squared distances up to 2500, and 0 means no limit.
    if (p.layerCull == 2)
    {
        if (distance == 0.0f)
            return true;
        return SqrMagnitude(box.m_Center - p.position) <= distance * distance;
    }
    if (p.layerCull == 1)
    {
        // Planar mode combines the normal of plane 5 with the layer's value as the distance term,
        // so the value is not squared and 0 gets no special treatment. Plane 5 is read whatever
        // cullingPlaneCount says.
        const Plane farPlane(p.cullingPlanes[5].normal, distance);
        return IntersectAABBPlaneBounds(box, &farPlane, 1);
    }
    return true;
}

void CompactBlockRanges(IndexList& list, const BlockRange* ranges, size_t blockCount)
{
    // The first block's survivors start at 0; later ones move down behind them.
    size_t total = 0;
    for (size_t block = 0; block < blockCount; block++)
    {
        const BlockRange& range = ranges[block];
        // Ranges must come in ascending startIndex order, so that total never passes the next
        // block's start and overwrites survivors not yet moved. With starts 0 and 256 and survivor
        // counts 10 and 5, the second block moves from 256 to 10 and size becomes 15. Moving 20
        // items from 256 to 250 overlaps, hence memmove.
        if (total != range.startIndex && range.rangesTotal > 0)
            std::memmove(list.items + total, list.items + range.startIndex, range.rangesTotal * sizeof(int32_t));
        total += range.rangesTotal;
    }
    list.size = int32_t(total);
}

// The list holds indices, so boxes must be the bounds array of the group that the list was culled
// from.
MinMaxAABB CombineBoundingVolumes(const AABB* boxes, const IndexList& list)
{
    MinMaxAABB result;
    for (int i = 0; i < list.size; i++)
    {
        const AABB& box = boxes[list.items[i]];
        result.Encapsulate(box.GetMin());
        result.Encapsulate(box.GetMax());
    }
    return result;
}

namespace culling_detail
{
// Shared by all blocks of one group. It lives in raw allocated memory without a constructor call,
// so CullDynamicScene has to set each field before scheduling, and CombineBlocks frees it.
struct GroupCullJob
{
    const SceneCullingParameters* parameters;
    const RendererCullData* renderers;
    IndexList* output;
    BlockRange ranges[kMaxBlockRangeJobs];
    size_t blockCount;
};

void CullBlock(void* userData, unsigned block)
{
    GroupCullJob& job = *static_cast<GroupCullJob*>(userData);
    const SceneCullingParameters& p = *job.parameters;
    BlockRange& range = job.ranges[block];
    // Survivors are packed from the start of the block's own slice. They cannot outnumber the
    // indices tested, so parallel blocks never write to the same item, provided the list's
    // capacity covers the whole group.
    int32_t* view = job.output->items + range.startIndex;
    size_t count = 0;
    const size_t end = range.startIndex + range.rangeSize;
    for (size_t index = range.startIndex; index < end; index++)
    {
        const SceneNode& node = job.renderers->nodes[index];
        // Shadows-only renderers are never seen by a camera.
        if (node.GetShadowCastingMode() == 3 || !IsNodeVisibleFast(node, p))
            continue;
        const AABB& box = job.renderers->bounds[index];
        if (!IntersectAABBPlaneBounds(box, p.cullingPlanes, p.cullingPlaneCount))
            continue;
        if (!IsNodeVisibleSlow(node, box, p))
            continue;
        view[count++] = int32_t(index);
    }
    range.rangesTotal = count;
}

void CombineBlocks(void* userData)
{
    GroupCullJob* job = static_cast<GroupCullJob*>(userData);
    CompactBlockRanges(*job->output, job->ranges, job->blockCount);
    ORRERY_FREE(kMemTempJobAlloc, job);
}

dynamic_array<CullingOutputReadyCallback*>& OutputReadyCallbacks()
{
    static dynamic_array<CullingOutputReadyCallback*> s_Callbacks(kMemRenderer);
    return s_Callbacks;
}
} // namespace culling_detail

using namespace culling_detail;

void CullDynamicScene(JobFence& fence, const JobFence& dependsOn, const SceneCullingParameters& parameters,
                      CullingOutput& output)
{
    // The job set is opened with the number of groups it will receive, so this count and the
    // scheduling loop must skip exactly the same groups. When all are empty, the fence and the
    // output stay untouched.
    int groups = 0;
    for (int group = 0; group < kRendererGroupCount; group++)
        if (parameters.renderers[group].count != 0)
            groups++;
    if (groups == 0)
        return;
    BeginJobSet(fence, groups);
    for (int group = 0; group < kRendererGroupCount; group++)
    {
        const RendererCullData& renderers = parameters.renderers[group];
        if (renderers.count == 0)
            continue;
        GroupCullJob* job =
            static_cast<GroupCullJob*>(ORRERY_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(GroupCullJob), 16));
        // Only addresses are stored here, so the caller's parameters and output must outlive the
        // fence.
        job->parameters = &parameters;
        job->renderers = &renderers;
        job->output = &output.visible[group];
        job->blockCount =
            ConfigureBlockRangesWithMinIndicesPerJob(job->ranges, size_t(renderers.count), kMinCullIndicesPerJob);
        ScheduleJobForEachJobSetInternal(fence, CullBlock, job, int(job->blockCount), dependsOn, CombineBlocks);
    }
    EndJobSet(fence);
}

CullResults::CullResults() : shadowedLights(kMemTempJobAlloc), willRenderRenderers(kMemTempJobAlloc) {}

CullResults::~CullResults()
{
    // Sync has to come before the lists are freed, because running jobs still write into them.
    DestroySharedRendererScene();
    Sync();
    for (IndexList& list : cullingOutput.visible)
        DestroyIndexList(list);
    for (ShadowedLight& light : shadowedLights)
        for (IndexList& list : light.casters.visible)
            DestroyIndexList(list);
}

void CullResults::InitDynamic(const RendererCullData* renderers)
{
    for (int group = 0; group < kRendererGroupCount; group++)
    {
        // Destroying first lets the same results be set up again without leaking. The capacity
        // equals the group's count because CullBlock may write at any index below it.
        DestroyIndexList(cullingOutput.visible[group]);
        InitIndexList(cullingOutput.visible[group], int(renderers[group].count));
        sceneCullingParameters.renderers[group] = renderers[group];
    }
}

void CullResults::Sync()
{
    CompleteFenceInternal(dynamicCullFence);
    // Jobs may append to shadowedLights, so the active lights are synced before the loop walks the
    // array.
    SyncActiveLights(*this);
    for (ShadowedLight& light : shadowedLights)
        CompleteFenceInternal(light.fence);
}

void RegisterCullingOutputReadyCallback(CullingOutputReadyCallback* callback)
{
    OutputReadyCallbacks().push_back(callback);
}

void UnregisterCullingOutputReadyCallback(CullingOutputReadyCallback* callback)
{
    dynamic_array<CullingOutputReadyCallback*>& callbacks = OutputReadyCallbacks();
    // Registering does not check for duplicates, so a callback added twice runs twice; this
    // removes all its entries at once. An unknown callback changes nothing.
    callbacks.erase(std::remove(callbacks.begin(), callbacks.end(), callback), callbacks.end());
}

void InvokeCullingOutputReadyCallbacks(const IndexList* visible, const RendererCullData* renderers)
{
    for (CullingOutputReadyCallback* callback : OutputReadyCallbacks())
        callback(visible, renderers);
}

void InvokeRendererCullingCallbacks(const IndexList* visible, const RendererCullData* renderers,
                                    const ScriptableCullingParameters& parameters)
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    // The position in this table is the renderer type it serves, so the order must match the type
    // values. Each type with a listener makes its own pass over the visible nodes, and a type with
    // no visible renderer gets no call.
    RendererCullingCallbackArray* lists[kRendererTypeCount] = {
        &callbacks.rendererCullingType0, &callbacks.rendererCullingType1,  &callbacks.rendererCullingType2,
        &callbacks.rendererCullingType3, &callbacks.rendererCullingType4,  &callbacks.rendererCullingType5,
        &callbacks.rendererCullingType6, &callbacks.rendererCullingType7,  &callbacks.rendererCullingType8,
        &callbacks.rendererCullingType9, &callbacks.rendererCullingType10, &callbacks.rendererCullingType11};
    dynamic_array<BaseRenderer*> found(kMemTempAlloc);
    for (int type = 0; type < int(kRendererTypeCount); ++type)
    {
        if (!lists[type]->AnyRegistered())
            continue;
        found.clear();
        for (int group = 0; group < kRendererGroupCount; ++group)
            for (int i = 0; i < visible[group].size; ++i)
            {
                BaseRenderer* renderer = renderers[group].nodes[visible[group].items[i]].renderer;
                if (renderer != nullptr && int(renderer->GetRendererType()) == type)
                    found.push_back(renderer);
            }
        if (!found.empty())
            lists[type]->Invoke(found.data(), found.size(), parameters, parameters.worldToViewMatrix);
    }
}

void InvokeOnWillRenderObject(const dynamic_array<BaseRenderer*>& renderers)
{
    RendererScene& scene = GetRendererScene();
    // The flag stays raised for the whole loop, so any early exit added here would have to lower
    // it again.
    scene.SetPreventAddRemoveRenderer(true);
    for (BaseRenderer* renderer : renderers)
        renderer->SendWillRenderObject();
    scene.SetPreventAddRemoveRenderer(false);
}
