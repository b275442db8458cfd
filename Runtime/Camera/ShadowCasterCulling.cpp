/*
 * Finds, for each shadow-casting light given a record, the renderers whose shadows can reach the
 * camera's shadow range. FindShadowCastingLights hands out the records; the two entry points at
 * the end then copy the camera's parameters per light, replace the planes with a volume extended
 * towards the light, and schedule jobs. Each job filters one block of a renderer group by planes,
 * visibility and light type, and a combine step joins the blocks. A light's fence marks the end of
 * that chain, so its record must stay in place and its lists unread until then.
 */
#include "Runtime/Camera/ShadowCasterCulling.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Jobs/BlockRangeJob.h"
#include "Runtime/Jobs/Jobs.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace shadow_caster_culling_detail
{
// Left, bottom, right, top: walking it pairs every side plane with its neighbours.
const int kSideCycle[4] = {0, 2, 1, 3};

// Unit steps in clip space, indexed like the frustum planes: left, right, bottom, top, near, far.
// Adding two gives the middle of the edge they share, so left plus bottom is (-1, -1, 0).
const Vector3f kClipSideOffsets[6] = {Vector3f(-1.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f),
                                      Vector3f(0.0f, -1.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f),
                                      Vector3f(0.0f, 0.0f, -1.0f), Vector3f(0.0f, 0.0f, 1.0f)};

Vector3f ClipToWorld(const Matrix4x4f& clipToWorld, const Vector3f& clip)
{
    const Vector4f p = clipToWorld.MultiplyVector4(Vector4f(clip.x, clip.y, clip.z, 1.0f));
    if (p.w == 0.0f)
        return Vector3f(0.0f, 0.0f, 0.0f);
    return Vector3f(p.x / p.w, p.y / p.w, p.z / p.w);
}

// Returns true once the list is full. Nothing is checked before the write, so a caller must stop
// at the first true.
bool AppendPlane(ShadowCasterCull& out, const Plane& plane)
{
    out.planes[out.count++] = plane;
    return out.count >= kMaxShadowCasterCullPlanes;
}

// The bounds-combine record of a light whose caster bounds are wanted.
struct CombineBoundsJobData
{
    MinMaxAABB groupBounds[kRendererGroupCount];
    JobFence groupFence;
    MinMaxAABB* output;
};

// One renderer group of one light.
struct ShadowCullingJobData
{
    const SceneCullingParameters* parameters; // the light's
    LightType lightType;
    int group;
    IndexList* output;
    MinMaxAABB* groupBounds; // null when the bounds are not wanted
    ShadowCasterCullContext context;
    MinMaxAABB blockBounds[kMaxBlockRangeJobs];
    BlockRange ranges[kMaxBlockRangeJobs];
    size_t blockCount;
};

void CullShadowCastersWithoutUmbraThreaded(const SceneCullingParameters& parameters, const AABB* boxes,
                                           const SceneNode* nodes, IndexList& list, BlockRange& range)
{
    CullShadowCastersWithoutUmbra(list, parameters, boxes, range.startIndex, range.startIndex + range.rangeSize);
    ProcessShadowsIndexListIsNodeVisibleInOut(parameters, nodes, boxes, list);
    range.rangesTotal = size_t(list.size);
}

// Runs once per block on a record that all blocks of the group share. A block writes just its own
// slice of the output and its own range and bounds slots, so no lock is needed. A block of 100
// renderers starting at 200 that keeps 7 fills items 200 to 206 and leaves a gap for the later
// compaction.
void CullShadowCastersJob(void* userData, unsigned block)
{
    ShadowCullingJobData& job = *static_cast<ShadowCullingJobData*>(userData);
    const RendererCullData& renderers = job.parameters->renderers[job.group];
    BlockRange& range = job.ranges[block];
    IndexList view;
    view.items = job.output->items + range.startIndex;
    view.capacity = int32_t(range.rangeSize);
    CullShadowCastersWithoutUmbraThreaded(*job.parameters, renderers.bounds, renderers.nodes, view, range);
    switch (job.lightType)
    {
    case kLightSpot:
        CullSpotShadows(view, renderers.nodes, renderers.bounds, job.context);
        break;
    case kLightPoint:
        CullPointShadows(view, renderers.nodes, renderers.bounds, job.context);
        break;
    default:
        CullDirectionalShadows(view, renderers.nodes, renderers.bounds, job.context);
        break;
    }
    if (job.groupBounds != nullptr)
        job.blockBounds[block] = CombineBoundingVolumes(renderers.bounds, view);
    range.rangesTotal = size_t(view.size);
}

void CombineShadowCasterCullingIndexListsAndDestroyJob(void* userData)
{
    ShadowCullingJobData* job = static_cast<ShadowCullingJobData*>(userData);
    // Bounds and compaction read the record, so both come before it is destroyed.
    CombineOutputShadowCasterBounds(job->blockBounds, int(job->blockCount), job->groupBounds);
    CompactBlockRanges(*job->output, job->ranges, job->blockCount);
    job->~ShadowCullingJobData();
    ORRERY_FREE(kMemTempJobAlloc, job);
}

void CombineShadowCasterBoundsAndDestroyJob(void* userData)
{
    CombineBoundsJobData* job = static_cast<CombineBoundsJobData*>(userData);
    CombineOutputShadowCasterBounds(job->groupBounds, kRendererGroupCount, job->output);
    job->~CombineBoundsJobData();
    ORRERY_FREE(kMemTempJobAlloc, job);
}

template <class T> T* NewJobRecord()
{
    return new (ORRERY_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(T), 16)) T();
}

void SetupSpotContext(const SharedLightData& light, ShadowCasterCullContext& context)
{
    Matrix4x4f view;
    // The light looks along its local positive z, while the projection looks along negative z, so
    // z is flipped between the two.
    view.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    MultiplyMatrices4x4(view, light.m_WorldToLocal, view);
    Matrix4x4f projection;
    projection.SetPerspectiveCotan(light.m_CotanHalfSpotAngle, 0.0001f, light.GetRange());
    MultiplyMatrices4x4(projection, view, context.spotWorldToClip);
    ExtractProjectionPlanesRobust(context.spotWorldToClip, context.spotPlanes);
}

// Schedules the group jobs of one prepared light behind its fence.
void ScheduleLightCasterCulling(const ActiveLight& active, const ShadowCullData& cullData, const JobFence& dependsOn,
                                ShadowedLight& shadowed)
{
    const SceneCullingParameters& parameters = shadowed.cullingParameters;
    int groups = 0;
    for (const RendererCullData& renderers : parameters.renderers)
        if (renderers.count != 0)
            groups++;
    if (groups == 0)
    {
        // With nothing to cull, the light's fence becomes the incoming one and waiting on it still
        // works.
        shadowed.fence = dependsOn;
        return;
    }
    const SharedLightData& light = *active.lightData;
    ShadowCasterCullContext context;
    context.cullData = &cullData;
    context.cullingMask = cullData.cullingMask & light.m_CullingMask;
    context.excludeLightmapped = ShouldExcludeLightmappedShadowCasters(light, parameters.useShadowmask);
    const LightType type = light.GetType();
    if (type == kLightSpot)
        SetupSpotContext(light, context);
    else if (type == kLightPoint)
        context.pointSphere = active.boundingSphere;

    CombineBoundsJobData* combine = nullptr;
    if (shadowed.wantsBounds)
    {
        combine = NewJobRecord<CombineBoundsJobData>();
        combine->output = &shadowed.casterBounds;
    }
    // When bounds are wanted, the group jobs signal the record's own fence and the final combine
    // job signals the light's. Otherwise the light's fence is the group set itself.
    JobFence& setFence = combine != nullptr ? combine->groupFence : shadowed.fence;
    // The set is opened for an exact number of jobs, so the loop below must skip the same empty
    // groups as the count above.
    BeginJobSet(setFence, groups);
    for (int group = 0; group < kRendererGroupCount; group++)
    {
        const RendererCullData& renderers = parameters.renderers[group];
        if (renderers.count == 0)
            continue;
        ShadowCullingJobData* job = NewJobRecord<ShadowCullingJobData>();
        job->parameters = &parameters;
        job->lightType = type;
        job->group = group;
        job->output = &shadowed.casters.visible[group];
        job->groupBounds = combine != nullptr ? &combine->groupBounds[group] : nullptr;
        // Copied by value because the local context may be gone before the jobs run; the cull data
        // it points to must outlive them.
        job->context = context;
        job->blockCount = ConfigureBlockRangesWithMinIndicesPerJob(job->ranges, size_t(renderers.count),
                                                                   kMinShadowCasterIndicesPerJob);
        ScheduleJobForEachJobSetInternal(setFence, CullShadowCastersJob, job, int(job->blockCount), dependsOn,
                                         CombineShadowCasterCullingIndexListsAndDestroyJob);
    }
    EndJobSet(setFence);
    if (combine != nullptr)
    {
        // Copied out first, as the scheduled job frees the record that holds this fence and may
        // run before the call returns.
        const JobFence groupFence = combine->groupFence;
        ScheduleJobDependsInternal(shadowed.fence, CombineShadowCasterBoundsAndDestroyJob, combine, groupFence);
    }
}

void CullShadowedLight(ShadowedLight& shadowed, const SceneCullingParameters& cameraParameters, CullResults& results)
{
    const ActiveLight& active = results.activeLights.lights[size_t(shadowed.lightIndex)];
    shadowed.cullingParameters = cameraParameters;
    PrepareParametersCullShadowCasters(active, results.shadowCullData, shadowed.cullingParameters, shadowed);
    ScheduleLightCasterCulling(active, results.shadowCullData, results.dynamicCullFence, shadowed);
}
} // namespace shadow_caster_culling_detail

using namespace shadow_caster_culling_detail;

// Builds the plane through one frustum edge and the light. Planes a and b share the edge and c is
// the direction along it: for a = 0, b = 2, c = 5 the ends are (-1, -1, -1) and (-1, -1, 1) in
// clip space. Returns false and leaves out untouched when edge and light do not span a plane.
bool AddShadowCasterCullPlane(bool orthographic, const Plane frustum[6], const Matrix4x4f& clipToWorld,
                              const Vector3f& cameraPosition, float nearScale, float farScale, int a, int b, int c,
                              LightType lightType, const Vector3f& lightVector, Plane& out)
{
    const Vector3f edge = kClipSideOffsets[a] + kClipSideOffsets[b];
    const Vector3f clip[2] = {edge - kClipSideOffsets[c], edge + kClipSideOffsets[c]};
    Vector3f p[2];
    for (int i = 0; i < 2; i++)
    {
        p[i] = ClipToWorld(clipToWorld, clip[i]);
        if (!orthographic)
        {
            // Moves the corner along its ray from the camera, so a farScale of 0.15 brings a
            // corner 1000 away to 150.
            const float scale = clip[i].z < 0.0f ? nearScale : farScale;
            p[i] = cameraPosition + (p[i] - cameraPosition) * scale;
        }
    }
    Vector3f e = p[1] - p[0];
    Vector3f normal;
    if (lightType == kLightDirectional)
    {
        const float length = Magnitude(e);
        e = length > 1e-5f ? e / length : Vector3f(0.0f, 0.0f, 0.0f);
        normal = Cross(e, lightVector);
        const float normalLength = Magnitude(normal);
        if (normalLength < 0.001f)
            return false;
        normal = normal / normalLength;
    }
    else
    {
        normal = Cross(e, lightVector - p[0]);
        const float normalLength = Magnitude(normal);
        if (normalLength < 1e-5f)
            return false;
        normal = normal / normalLength;
    }
    out.SetNormalAndPosition(normal, p[0]);
    // The cross product's sign depends on the edge's direction. The plane is turned so that it
    // faces inwards like its two neighbours; negating both normal and distance keeps it in the
    // same place.
    if (Dot(normal, frustum[a].normal + frustum[b].normal) < 0.0f)
    {
        out.normal = -out.normal;
        out.distance = -out.distance;
    }
    return true;
}

// Extends the frustum towards the light. Frustum planes that the light leaves through are kept,
// those it enters through are dropped, and silhouette edges between a kept and a dropped plane get
// planes that run towards the light. If the list fills up, the remaining planes are left out,
// which only makes the volume larger.
void CalculateShadowCasterCull(bool orthographic, const Plane frustum[6], const Matrix4x4f& clipToWorld,
                               const Vector3f& cameraPosition, float nearScale, float farScale, LightType lightType,
                               const Vector3f& lightVector, ShadowCasterCull& out, const bool* alreadyTested)
{
    out.count = 0;
    bool lit[6];
    bool usable[6];
    const auto tested = [alreadyTested](int i) { return alreadyTested != nullptr && alreadyTested[i]; };
    for (int i = 0; i < 6; i++)
    {
        Plane plane = frustum[i];
        bool add;
        usable[i] = true;
        if (lightType == kLightDirectional)
        {
            // Normals point inwards and lightVector is the direction of travel. Light going
            // straight down, (0, -1, 0), keeps a floor plane with normal (0, 1, 0) as the product
            // is -1, and drops a ceiling plane, where it is +1.
            lit[i] = Dot(plane.normal, lightVector) < 0.0f;
            add = lit[i];
        }
        else
        {
            const float s = plane.GetDistanceToPoint(lightVector);
            lit[i] = s > -0.01f;
            add = lit[i];
            if (add)
            {
                // Too close to the plane for an edge plane to be well formed.
                if (s < 0.01f)
                    usable[i] = false;
                // Shifts the plane outwards until the light lies on it: s = -0.005 adds 0.005 to
                // the distance.
                if (s < 0.0f)
                    plane.distance -= s;
            }
        }
        if (add && !tested(i) && AppendPlane(out, plane))
            return;
    }
    for (int k = 0; k < 4; k++)
    {
        const int a = kSideCycle[k];
        const int b = kSideCycle[(k + 1) & 3];
        // Equal flags mean the edge is not on the outline seen from the light, so no plane is
        // needed there.
        if (tested(a) || lit[a] == lit[b] || !usable[a] || !usable[b])
            continue;
        Plane plane;
        if (AddShadowCasterCullPlane(orthographic, frustum, clipToWorld, cameraPosition, nearScale, farScale, a, b, 5,
                                     lightType, lightVector, plane) &&
            AppendPlane(out, plane))
            return;
    }
    for (int a = 4; a <= 5; a++)
    {
        if (tested(a))
            continue;
        for (int k = 0; k < 4; k++)
        {
            // The next side in the cycle is perpendicular to b, which makes it the direction along
            // the edge that a and b share.
            const int b = kSideCycle[k];
            const int c = kSideCycle[(k + 1) & 3];
            if (lit[a] == lit[b] || !usable[a] || !usable[b])
                continue;
            Plane plane;
            if (AddShadowCasterCullPlane(orthographic, frustum, clipToWorld, cameraPosition, nearScale, farScale, a, b,
                                         c, lightType, lightVector, plane) &&
                AppendPlane(out, plane))
                return;
        }
    }
}

void CalculateCustomCullingParameters(CullingParameters& out, const LODParameters& lod, uint32_t cullingMask,
                                      const Plane* planes, int planeCount)
{
    out.lodParameters = lod;
    const int count = std::min(planeCount, int(kMaxShadowCasterCullPlanes));
    for (int i = 0; i < count; i++)
        out.cullingPlanes[i] = planes[i];
    out.cullingPlaneCount = count;
    out.cullingMask = cullingMask;
    out.layerCull = 0;
    out.sceneCullingMask = uint64_t(1) << 63;
}

void ExtractProjectionPlanesRobust(const Matrix4x4f& m, Plane* planes)
{
    ExtractProjectionPlanes(m, planes);
    // The far plane again, unnormalised, so that a degenerate one stays finite.
    const Vector3f normal(m.Get(3, 0) - m.Get(2, 0), m.Get(3, 1) - m.Get(2, 1), m.Get(3, 2) - m.Get(2, 2));
    // NormalizeRobust reports the scale it applied, and the distance must take the same scale so
    // that normal and distance still describe one plane.
    float reciprocal = 0.0f;
    planes[5].normal = NormalizeRobust(normal, reciprocal, 1e-16f);
    planes[5].distance = (m.Get(3, 3) - m.Get(2, 3)) * reciprocal;
}

bool CullCastersCommon(const ShadowCasterCullContext& context, const SceneNode& node, const AABB& box)
{
    if (node.GetShadowCastingMode() == 0)
        return false;
    if (context.excludeLightmapped && node.renderer->GetRendererData().lightmapIndex != 0xFFFF)
        return false;
    const uint32_t layer = node.layer & 31;
    if (((1u << layer) & context.cullingMask) == 0)
        return false;
    const ShadowCullData& data = *context.cullData;
    const float distance = data.layerCullDistances[layer];
    // Zero means the layer has no distance limit of its own.
    if (distance == 0.0f)
        return true;
    // Measures to the box centre, so with a limit of 50 a box centred 51 away is dropped even if
    // it reaches inside.
    if (data.layerCullSpherical)
        return SqrMagnitude(box.m_Center - data.position) <= distance * distance;
    // Otherwise the limit is a plane parallel to the camera's far plane, so distance counts along
    // the view and not radially.
    const Plane farPlane(data.cameraCullPlanes[5].normal, distance + data.farPlaneBase);
    return IntersectAABBPlaneBounds(box, &farPlane, 1);
}

void CullShadowCastersWithoutUmbra(IndexList& list, const CullingParameters& parameters, const AABB* boxes,
                                   size_t begin, size_t end)
{
    int32_t count = 0;
    // Stores absolute renderer indices but fills the list from slot 0, so the list needs room for
    // end - begin entries.
    for (size_t index = begin; index < end; index++)
        if (IntersectAABBPlaneBounds(boxes[index], parameters.cullingPlanes, parameters.cullingPlaneCount))
            list.items[count++] = int32_t(index);
    list.size = count;
}

namespace shadow_caster_culling_detail
{
// Compacts in place and keeps the order. The write position never passes the read position, so no
// unread entry is overwritten: 4, 7, 9 without 7 becomes 4, 9.
template <class Keep> void FilterList(IndexList& list, Keep keep)
{
    int32_t count = 0;
    for (int32_t i = 0; i < list.size; i++)
        if (keep(list.items[i]))
            list.items[count++] = list.items[i];
    list.size = count;
}
} // namespace shadow_caster_culling_detail

void ProcessShadowsIndexListIsNodeVisibleInOut(const SceneCullingParameters& parameters, const SceneNode* nodes,
                                               const AABB* boxes, IndexList& list)
{
    FilterList(list, [&](int32_t i) { return IsNodeVisible(nodes[i], boxes[i], parameters); });
}

void CullDirectionalShadows(IndexList& list, const SceneNode* nodes, const AABB* boxes,
                            const ShadowCasterCullContext& context)
{
    FilterList(list, [&](int32_t i) { return CullCastersCommon(context, nodes[i], boxes[i]); });
}

void CullPointShadows(IndexList& list, const SceneNode* nodes, const AABB* boxes,
                      const ShadowCasterCullContext& context)
{
    const Sphere sphere(Vector3f(context.pointSphere.x, context.pointSphere.y, context.pointSphere.z),
                        context.pointSphere.w);
    FilterList(list, [&](int32_t i)
               { return CullCastersCommon(context, nodes[i], boxes[i]) && IntersectAABBSphere(boxes[i], sphere); });
}

void CullSpotShadows(IndexList& list, const SceneNode* nodes, const AABB* boxes, const ShadowCasterCullContext& context)
{
    FilterList(list,
               [&](int32_t i)
               {
                   if (!CullCastersCommon(context, nodes[i], boxes[i]) ||
                       !IntersectAABBFrustumFull(boxes[i], context.spotPlanes))
                       return false;
                   // Tighter: the renderer's own box against the spot frustum taken into the renderer's space.
                   const TransformInfo& info = nodes[i].renderer->GetRendererData().transformInfo;
                   Matrix4x4f localToClip;
                   // Planes taken from a local-to-clip matrix are in the renderer's space, so its
                   // local box is tested as it is, without the slack a rotated renderer's world
                   // box has.
                   MultiplyMatrices4x4(context.spotWorldToClip, info.worldMatrix, localToClip);
                   Plane planes[6];
                   ExtractProjectionPlanesRobust(localToClip, planes);
                   return IntersectAABBPlaneBounds(info.localAABB, planes, 6);
               });
}

bool ShouldExcludeLightmappedShadowCasters(const SharedLightData& light, bool useShadowmask)
{
    if (useShadowmask && light.m_BakingOutput.occlusionMaskChannel != -1)
        return true;
    return HasBakedDirectLightInLightmap(GetLightmapModeForRender(light));
}

// Grows out by the boxes and never resets it, so earlier contents count too. A null out means
// bounds were not asked for.
void CombineOutputShadowCasterBounds(const MinMaxAABB* boxes, int count, MinMaxAABB* out)
{
    if (out == nullptr)
        return;
    for (int i = 0; i < count; i++)
    {
        out->m_Min = Min(out->m_Min, boxes[i].m_Min);
        out->m_Max = Max(out->m_Max, boxes[i].m_Max);
    }
}

void FindShadowCastingLights(ActiveLights& lights, dynamic_array<ShadowedLight>& shadowed, size_t begin, size_t end)
{
    for (size_t i = begin; i < end && i < lights.lights.size(); i++)
    {
        ActiveLight& light = lights.lights[i];
        // Stays -1 for lights that are skipped, including those that find the array full.
        light.shadowedLightIndex = -1;
        if (!light.isOnScreen || !light.shadowsInView || light.lightData->m_Shadows.m_Type == kShadowNone)
            continue;
        // Running caster jobs point into the records: the array may not grow past its reserve.
        if (shadowed.size() == shadowed.capacity())
            continue;
        light.shadowedLightIndex = int32_t(shadowed.size());
        shadowed.push_back(ShadowedLight());
        shadowed.back().lightIndex = int32_t(i);
    }
}

void PrepareParametersCullShadowCasters(const ActiveLight& light, const ShadowCullData& cullData,
                                        SceneCullingParameters& lightParameters, ShadowedLight& shadowed)
{
    for (int group = 0; group < kRendererGroupCount; group++)
    {
        // Each list gets room for its whole group, because all renderers may pass and blocks write
        // to fixed slices.
        DestroyIndexList(shadowed.casters.visible[group]);
        InitIndexList(shadowed.casters.visible[group], int(lightParameters.renderers[group].count));
    }
    const SharedLightData& data = *light.lightData;
    const LightType type = data.GetType();
    const Vector3f lightVector = type == kLightDirectional ? data.GetForward() : data.GetPosition();
    ShadowCasterCull cull;
    // The near corners stay put and the far ones move by the shadow distance ratio. Null says no
    // plane was tested before.
    CalculateShadowCasterCull(cullData.isOrthographic != 0, cullData.shadowCullPlanes, cullData.clipToWorld,
                              cullData.position, 1.0f, cullData.shadowDistanceRatio, type, lightVector, cull, nullptr);
    // The light's record keeps the camera's position and LOD data; the light itself shapes just
    // the planes.
    lightParameters.worldToClipMatrix = cullData.lodMatrix;
    lightParameters.position = cullData.position;
    const LODParameters lod = lightParameters.lodParameters;
    CalculateCustomCullingParameters(lightParameters, lod, cullData.cullingMask, cull.planes, cull.count);
}

void CullLocalLightShadowCasters(int first, int end, bool, CullResults& results)
{
    const SceneCullingParameters& parameters = results.sceneCullingParameters;
    // Clamped to the records that exist, since lights beyond the array's reserve get none.
    for (int i = first; i < end && i < int(results.shadowedLights.size()); i++)
        CullShadowedLight(results.shadowedLights[size_t(i)], parameters, results);
}

void CullDirectionalShadowCasters(int count, const SceneCullingParameters& parameters, CullResults& results)
{
    if (count == 0 || !parameters.needsLighting)
        return;
    // Counts from index 0, so the lights meant for this pass must lead the array.
    for (int i = 0; i < count && i < int(results.shadowedLights.size()); i++)
        CullShadowedLight(results.shadowedLights[size_t(i)], parameters, results);
}
