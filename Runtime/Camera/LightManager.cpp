/*
 * Keeps the list of registered lights and, for each camera cull, turns it into an ordered array of
 * ActiveLight records. CullLights gathers the usable lights on the calling thread, appends the
 * directional ones at once, and schedules block jobs that test spot and point lights against the
 * frustum. A last job then appends the local records and looks for shadow casters among them.
 * Light data crosses into the jobs only as reference-counted SharedLightData blocks, and each
 * record owns one reference. Results may be read only after SyncActiveLights has completed both
 * fences.
 */
#include "Runtime/Camera/LightManager.h"

#include "Runtime/Allocator/BatchAllocator.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Culling.h"
#include "Runtime/Camera/ShadowCasterCulling.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Geometry/FrustumGeometry.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Graphics/QualitySettings/QualitySettings.h"
#include "Runtime/Jobs/BlockRangeJob.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

// Doubles as the bit index into a hierarchy's systemChanged masks. It stays invalid when there is
// no dispatcher, so users compare it with the invalid value first.
TransformChangeSystemHandle LightManager::kSystemTRS = kInvalidTransformChangeSystemHandle;

namespace light_manager_detail
{
LightManager* s_LightManager = nullptr;

// Lower bound per block when the local lights are split, so a handful of lights is not spread over
// many jobs.
constexpr int kMinLightsPerJob = 16;

TransformChangeDispatch* Dispatch()
{
    return TransformChangeDispatch::gTransformChangeDispatch;
}

// Null for a light without a game object; callers check before asking for transform access.
Transform* LightTransform(const Light& light)
{
    GameObject* go = light.GetGameObjectPtr();
    return go != nullptr ? go->QueryTransform() : nullptr;
}

// Both fields must match. A default LightBakingOutput already has mixedLightingMode 2, but its
// bake type is realtime, so it fails on the first test.
bool IsMixedMode2(const LightBakingOutput& output)
{
    return output.lightmapBakeMode.lightmapBakeType == kLightmapBakeTypeMixed &&
           output.lightmapBakeMode.mixedLightingMode == 2;
}

// A record appended with one new reference on its light data.
ActiveLight& AppendRecord(ActiveLights& out, const SharedLightData& data)
{
    // The reference belongs to the record and is given back by ActiveLights::Clear. The returned
    // record lives inside the array, so fill it before the next append, which may move the
    // storage.
    data.AddRef();
    ActiveLight& record = out.lights.emplace_back();
    record = ActiveLight();
    record.lightData = &data;
    return record;
}

// Clear releases once per record, so a duplicated record needs a reference of its own as well as
// the copied pointer.
void AppendCopy(ActiveLights& out, const ActiveLight& source)
{
    source.lightData->AddRef();
    out.lights.push_back(source);
}

// The local-light job set's record, freed by its combine step.
struct LocalLightCullJobData
{
    // These pointers are borrowed, not copied: whatever they refer to must stay alive and in place
    // until the combine step has run.
    const SceneCullingParameters* sceneParameters;
    const Vector4f* spheres;
    int localCount;
    const SharedLightData* const* lightData;
    const ShadowCullData* cullData;
    IndexList* visible;
    IndexList* offScreen;
    // Indexed by slot, parallel to offScreen->items, whereas rects and eyeMasks are indexed by
    // light.
    float* fades;
    Rectf* rects;
    TargetEyeMask* eyeMasks;
    BlockRange ranges[kMaxBlockRangeJobs];
    // Off-screen hits per block; the visible hits go into the block's own rangesTotal.
    size_t offScreenCounts[kMaxBlockRangeJobs];
    size_t blockCount;
};

// Sorts the lights of one block into visible, off-screen but near, and dropped. A block writes
// only to slots inside its own range, so blocks can run in parallel without locks.
void CullLocalLightsBlock(void* userData, unsigned block)
{
    LocalLightCullJobData& job = *static_cast<LocalLightCullJobData*>(userData);
    BlockRange& range = job.ranges[block];
    const SceneCullingParameters& scp = *job.sceneParameters;
    const int rectsPerLight = job.cullData->isStereo ? 2 : 1;
    size_t visibleCount = 0, offScreenCount = 0;
    const size_t end = range.startIndex + range.rangeSize;
    for (size_t i = range.startIndex; i < end; i++)
    {
        job.eyeMasks[i] = kTargetEyeMaskNone;
        const Vector4f& sphere = job.spheres[i];
        const Vector3f centre(sphere.x, sphere.y, sphere.z);
        const float distance = PointDistanceToFrustum(centre, scp.cullingPlanes, scp.cullingPlaneCount);
        const float radius = sphere.w;
        if (distance < radius)
        {
            // Hits are packed from the block's start. In a block starting at 16 where lights 17
            // and 20 are visible, items[16] becomes 17 and items[17] becomes 20.
            job.visible->items[range.startIndex + visibleCount++] = int32_t(i);
            const SharedLightData& data = *job.lightData[i];
            if (data.m_Type == kLightSpot || data.m_Type == kLightPoint)
                CalculateLightScreenBounds(*job.cullData, data, job.rects + i * rectsPerLight, job.eyeMasks[i]);
        }
        else if (distance < 2.0f * radius)
        {
            const size_t slot = range.startIndex + offScreenCount++;
            job.offScreen->items[slot] = int32_t(i);
            // Falls from 1 at one radius away to 0 at two. With radius 10 and distance 12 the fade
            // is 1 - 2/10 = 0.8. This branch implies radius <= distance < 2 * radius, so radius is
            // above zero and the division is defined.
            job.fades[slot] = 1.0f - (distance - radius) / radius;
        }
    }
    range.rangesTotal = visibleCount;
    job.offScreenCounts[block] = offScreenCount;
}

// Runs once after all blocks and closes the gaps between their results. With blocks starting at 0
// and 16 that found 3 and 2 visible lights, items 16 and 17 move to 3 and 4. The write position
// never passes the read position while ranges ascend, so compacting in place loses nothing.
void CullLocalLightsCombine(void* userData)
{
    LocalLightCullJobData* job = static_cast<LocalLightCullJobData*>(userData);
    // Blocks wrote at their own start; later ones move down behind the earlier ones.
    size_t visible = 0, offScreen = 0;
    for (size_t block = 0; block < job->blockCount; block++)
    {
        const BlockRange& range = job->ranges[block];
        for (size_t k = 0; k < range.rangesTotal; k++)
            job->visible->items[visible++] = job->visible->items[range.startIndex + k];
        for (size_t k = 0; k < job->offScreenCounts[block]; k++)
        {
            job->offScreen->items[offScreen] = job->offScreen->items[range.startIndex + k];
            job->fades[offScreen++] = job->fades[range.startIndex + k];
        }
    }
    job->visible->size = int32_t(visible);
    job->offScreen->size = int32_t(offScreen);
    ORRERY_FREE(kMemTempJobAlloc, job);
}

// The camera cull's light record: everything AddLocalLightsJob needs, in one block.
struct LightCullJob
{
    CullResults* results;
    LocalLightCullingParameters parameters;
    // Lives in raw batch memory: CullLights constructs it in place and AddLocalLightsJob has to
    // call its destructor by hand.
    ActiveLights* customLights;
    // The first localCount entries each hold a reference taken in FindActiveLights, which keeps a
    // block alive even if its light switches to a copy meanwhile.
    const SharedLightData** lightData;
    Vector4f* spheres;
    float* fades;
    Rectf* rects;
    TargetEyeMask* eyeMasks;
    IndexList visible;
    IndexList offScreen;
    int localCount;
    bool shadows; // the quality level's "shadows" is not 0
};

// Final step of the camera cull and last user of the job record. It depends on the local-light
// fence, because it reads the index lists that the combine step compacts.
void AddLocalLightsJob(void* userData)
{
    LightCullJob* job = static_cast<LightCullJob*>(userData);
    CullResults& results = *job->results;
    AddActiveLocalLights(results.shadowCullData, job->parameters, job->lightData, job->spheres, job->visible,
                         job->fades, job->offScreen, results.activeLights, *job->customLights, job->rects,
                         job->eyeMasks);
    DestroyIndexList(job->visible);
    DestroyIndexList(job->offScreen);
    if (job->shadows && results.sceneCullingParameters.renderingPath != 0)
    {
        const ActiveLights& lights = results.activeLights;
        // The directional casters are already in shadowedLights, so only entries from here on
        // belong to local lights.
        const size_t first = results.shadowedLights.size();
        // Covers the on-screen local records only. With 1 directional, 2 spot and 3 point lights
        // the range is 1 to 6; off-screen records follow after it and are not searched.
        FindShadowCastingLights(results.activeLights, results.shadowedLights, lights.numDirLights,
                                lights.numDirLights + lights.numSpotLights + lights.numPointLights);
        if (results.shadowedLights.size() > first)
            CullLocalLightShadowCasters(int(first), int(results.shadowedLights.size()),
                                        results.sceneCullingParameters.useShadowmask, results);
    }
    // Must come after AddActiveLocalLights: by now each record made from these blocks has its own
    // reference, so dropping the gathering reference cannot free data still in use.
    for (int i = 0; i < job->localCount; i++)
        job->lightData[i]->Release();
    // Gives back the custom records' references before their memory goes. The single free below
    // covers the arrays too, since they were allocated in one batch with the job.
    job->customLights->~ActiveLights();
    ORRERY_FREE(kMemTempJobAlloc, job);
}
} // namespace light_manager_detail

using namespace light_manager_detail;

// ---------------------------------------------------------------------------------------
// ActiveLights

ActiveLights::ActiveLights() : lights(kMemTempJobAlloc) {}

ActiveLights::~ActiveLights()
{
    Clear();
}

// Releases one reference per record, then resets the counters as well, because they mark where
// each section of the array begins and ends.
void ActiveLights::Clear()
{
    for (ActiveLight& light : lights)
        if (light.lightData != nullptr)
            light.lightData->Release();
    lights.clear();
    hasMainLight = false;
    numDirLights = numSpotLights = numPointLights = numOffScreenSpotLights = numOffScreenPointLights = 0;
    hasDirLightShadows = hasDirLightsMixedMode2 = hasLocalLightsMixedMode2 = false;
}

// The target is emptied before anything is copied, so both arguments must be different lists. The
// copy holds its own references and can outlive the source.
void CopyActiveLights(const ActiveLights& from, ActiveLights& to)
{
    to.Clear();
    to.lights.reserve(from.lights.size());
    for (const ActiveLight& light : from.lights)
        AppendCopy(to, light);
    to.hasMainLight = from.hasMainLight;
    to.numDirLights = from.numDirLights;
    to.numSpotLights = from.numSpotLights;
    to.numPointLights = from.numPointLights;
    to.numOffScreenSpotLights = from.numOffScreenSpotLights;
    to.numOffScreenPointLights = from.numOffScreenPointLights;
    to.hasDirLightShadows = from.hasDirLightShadows;
    to.hasDirLightsMixedMode2 = from.hasDirLightsMixedMode2;
    to.hasLocalLightsMixedMode2 = from.hasLocalLightsMixedMode2;
}

// ---------------------------------------------------------------------------------------
// LightManager

void LightManager::InitializeClass()
{
    // A repeated call keeps the existing manager and its registered lights.
    if (s_LightManager != nullptr)
        return;
    s_LightManager = ORRERY_NEW(LightManager, kMemRenderer)();
    // Position, rotation and scale all feed the light's matrices. Without a dispatcher the handle
    // stays invalid, and IsLightTransformDataUpToDate then answers true for listed lights.
    if (TransformChangeDispatch* dispatch = Dispatch())
        kSystemTRS =
            dispatch->RegisterSystem("LightManager::kSystemTRS", ITransformChangeDispatch::kInterestPosition |
                                                                     ITransformChangeDispatch::kInterestRotation |
                                                                     ITransformChangeDispatch::kInterestScale);
}

void LightManager::CleanupClass()
{
    if (s_LightManager == nullptr)
        return;
    // Lights still registered leave the list: they must not point into a freed ring.
    while (!s_LightManager->m_Lights.empty())
        s_LightManager->m_Lights.begin()->RemoveFromList();
    // Unregistering needs the old handle, so the handle is invalidated only afterwards.
    if (TransformChangeDispatch* dispatch = Dispatch())
        dispatch->UnregisterSystem(kSystemTRS);
    kSystemTRS = kInvalidTransformChangeSystemHandle;
    ORRERY_DELETE(s_LightManager, kMemRenderer);
}

// Dereferences without a check, so it may be called only between InitializeClass and CleanupClass.
// Code that can run outside that span uses GetLightManagerPtr and handles null.
LightManager& GetLightManager()
{
    return *s_LightManager;
}

LightManager* GetLightManagerPtr()
{
    return s_LightManager;
}

// Unlinking first means a light added twice appears once, at the end of the list. List order
// matters: between equally bright directional lights the earlier one becomes the main light.
void LightManager::AddLight(Light* light)
{
    light->GetListNode().RemoveFromList();
    m_Lights.push_back(light->GetListNode());
    Transform* transform = LightTransform(*light);
    if (transform != nullptr && Dispatch() != nullptr && kSystemTRS != kInvalidTransformChangeSystemHandle)
        Dispatch()->SetSystemInterested(transform->GetTransformAccess(), kSystemTRS, true);
}

// Accepts a light that is not in the list; its transform interest is withdrawn either way.
void LightManager::RemoveLight(Light* light)
{
    if (light->GetListNode().IsInList())
        light->GetListNode().RemoveFromList();
    Transform* transform = LightTransform(*light);
    if (transform != nullptr && Dispatch() != nullptr && kSystemTRS != kInvalidTransformChangeSystemHandle)
        Dispatch()->SetSystemInterested(transform->GetTransformAccess(), kSystemTRS, false);
}

// Walks the whole list on each call. CullLights sizes its per-light arrays from the result.
size_t LightManager::CountLights() const
{
    size_t count = 0;
    for (const ListNode<Light>& node : m_Lights)
    {
        (void)node;
        count++;
    }
    return count;
}

std::vector<Light*> LightManager::GetLights(LightType type, int layer) const
{
    std::vector<Light*> result;
    // The modulo keeps the shift below 32 bits: layer 33 tests bit 1.
    const uint32_t bit = 1u << (uint32_t(layer) % 32u);
    for (const ListNode<Light>& node : m_Lights)
    {
        const SharedLightData& data = node->GetLightData();
        if (data.m_Type == type && (data.m_CullingMask & bit) != 0)
            result.push_back(node.GetData());
    }
    return result;
}

// Only looks at the change bit and leaves it set; UpdateAllLightTransformData is what clears it.
// With handle 5, for instance, the test is against mask 32.
bool LightManager::IsLightTransformDataUpToDate(const Light* light) const
{
    // An unlisted light has no interest registered for its transform, so a clear bit would prove
    // nothing.
    if (!light->GetListNode().IsInList())
        return false;
    Transform* transform = LightTransform(*light);
    if (transform == nullptr || kSystemTRS == kInvalidTransformChangeSystemHandle)
        return true;
    const TransformAccess access = transform->GetTransformAccess();
    return (access.hierarchy->systemChanged[access.index] & (uint64_t(1) << kSystemTRS)) == 0;
}

void LightManager::UpdateAllLightTransformData()
{
    TransformChangeDispatch* dispatch = Dispatch();
    if (dispatch == nullptr || kSystemTRS == kInvalidTransformChangeSystemHandle || dispatch->IsIdleSystem(kSystemTRS))
        return;
    dynamic_array<TransformAccessReadOnly> changed(kMemTempAlloc);
    // Fetching also clears the change bits, so each returned transform has to be handled in the
    // loop below or its move is lost to this system.
    dispatch->GetAndClearChangedTransforms(kSystemTRS, changed);
    for (const TransformAccessReadOnly& access : changed)
    {
        // The pointer table may be read on the main thread only, which ties this whole function to
        // that thread.
        Transform* transform = access.hierarchy->mainThreadOnlyTransformPointers[access.index];
        GameObject* go = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        if (Light* light = go != nullptr ? go->QueryComponent<Light>() : nullptr)
            light->UpdateLightDataTransforms();
    }
}

// ---------------------------------------------------------------------------------------
// Selection helpers

bool IsValidRealtimeLight(const SharedLightData& light, LightType, uint32_t cullingMask)
{
    // The type parameter is unnamed and plays no part. Lights whose contribution is fully baked,
    // that share no layer with the mask, or whose intensity is below 0.001 are rejected before the
    // final validity check.
    return GetLightmapModeForRender(light) != kLightmapModeFullyBaked && (light.m_CullingMask & cullingMask) != 0 &&
           light.m_Intensity >= 0.001f && IsLightValidToRender(light);
}

// The weights add up to 1, so a white light of intensity 2 yields 2. It reads the colour as set,
// not the linear m_FinalColor, and ignores alpha.
float GetLightLuminance(const SharedLightData& light)
{
    const ColorRGBAf& c = light.m_Color;
    return light.m_Intensity * (0.3f * c.r + 0.59f * c.g + 0.11f * c.b);
}

// Returns -1 for an empty list or when each light is marked not important. Callers must handle
// that before indexing.
int GetBrightestDirectionalLightIndex(const Light* const* lights, size_t count)
{
    int best = -1;
    // Starts below zero so that a black light, whose weight is 0, can still be chosen when nothing
    // better exists.
    float bestWeight = -1.0f;
    for (size_t i = 0; i < count; i++)
    {
        const SharedLightData& data = lights[i]->GetLightData();
        if (data.m_RenderMode == kLightRenderModeNotImportant)
            continue;
        float weight = GetLightLuminance(data);
        // Shadows outweigh plain brightness: a white light of intensity 1 with shadows weighs 16
        // and beats a shadowless one of intensity 10.
        if (data.m_Shadows.m_Type != kShadowNone)
            weight *= 16.0f;
        // The strict comparison lets the first of several equal lights win, which keeps the choice
        // stable for a fixed order.
        if (weight > bestWeight)
        {
            bestWeight = weight;
            best = int(i);
        }
    }
    return best;
}

Light* FindBrightestDirectionalLight(bool realtimeOnly)
{
    LightManager* manager = GetLightManagerPtr();
    if (manager == nullptr)
        return nullptr;
    dynamic_array<Light*> lights(kMemTempAlloc);
    for (ListNode<Light>& node : manager->GetAllLights())
    {
        Light* light = node.GetData();
        if (light->GetLightData().m_Type != kLightDirectional)
            continue;
        if (realtimeOnly)
        {
            // Comes before GetLightData because refreshing the transforms can swap a shared block
            // for a copy, leaving an earlier reference pointing at the old one.
            light->EnsureLightDataTransformsUpToDate();
            if (!IsValidRealtimeLight(light->GetLightData(), kLightDirectional, 0xFFFFFFFFu))
                continue;
        }
        lights.push_back(light);
    }
    const int index = GetBrightestDirectionalLightIndex(lights.data(), lights.size());
    return index >= 0 ? lights[index] : nullptr;
}

// ---------------------------------------------------------------------------------------
// Per-camera steps

void FindActiveLights(dynamic_array<Light*>& directionalLights, const SharedLightData** lightData, Vector4f* spheres,
                      dynamic_array<uint8_t>& shadowFlags, const ShadowCullData& cullData, int& localCount)
{
    // Appends at localCount, which the caller sets to zero beforehand. lightData and spheres need
    // room for each registered light, as nothing here checks their size.
    LightManager* manager = GetLightManagerPtr();
    if (manager == nullptr)
        return;
    // Without scene parameters all mask bits are set, so only objects with an empty scene mask are
    // skipped.
    const uint64_t sceneMask =
        cullData.sceneCullParameters != nullptr ? cullData.sceneCullParameters->sceneCullingMask : ~uint64_t(0);
    for (ListNode<Light>& node : manager->GetAllLights())
    {
        Light* light = node.GetData();
        GameObject* go = light->GetGameObjectPtr();
        if (go == nullptr || (go->GetCullSceneMask() & sceneMask) == 0)
            continue;
        // Has to precede GetLightData: a shared block is copied before it is written, and the jobs
        // must receive the block with current matrices.
        light->EnsureLightDataTransformsUpToDate();
        const SharedLightData& data = light->GetLightData();
        if (!IsValidRealtimeLight(data, data.GetType(), cullData.cullingMask))
            continue;
        switch (data.m_Type)
        {
        case kLightDirectional:
            // No reference is taken here; AddDirectionalLights takes it when it makes the record,
            // still within CullLights.
            directionalLights.push_back(light);
            break;
        case kLightSpot:
        case kLightPoint:
        {
            // The sphere is centred on the light's position. A spot's rim lies farther away than
            // its range along the axis: for a 60 degree cone and range 10 the radius is 10 /
            // cos(30), about 11.55.
            float radius = data.m_Range;
            if (data.m_Type == kLightSpot)
                radius *= data.m_InvCosHalfSpotAngle;
            const Vector3f position = data.GetPosition();
            spheres[localCount] = Vector4f(position.x, position.y, position.z, radius);
            // The jobs read this block after the gathering is over; AddLocalLightsJob releases it
            // once the records exist.
            data.AddRef();
            lightData[localCount] = &data;
            localCount++;
            // One flag per local light, in step with lightData. Only shadows at full strength set
            // it; a strength of 0.9 gives 0.
            shadowFlags.push_back(data.m_Shadows.m_Type != kShadowNone && data.m_Shadows.m_Strength >= 1.0f ? 1 : 0);
            break;
        }
        default:
            ErrorStringObject("Unsupported light type", light->GetInstanceID());
            break;
        }
    }
}

void SetupActiveDirectionalLight(const Light& light, ActiveLight& out)
{
    // The record took its lightData before this call, so lights should arrive with current
    // transforms, as FindActiveLights leaves them. A block copied here would no longer be the one
    // the record points to.
    light.EnsureLightDataTransformsUpToDate();
    const SharedLightData& data = light.GetLightData();
    out.shadowsInView = true;
    out.isOnScreen = true;
    const float inf = std::numeric_limits<float>::infinity();
    // A directional light has no position or reach, so the extent is infinite around the origin
    // and the screen rects below cover the full view for both eyes.
    out.worldBounds = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(inf, inf, inf));
    out.lightmapMode = GetLightmapModeForRender(data);
    out.bakingOutput = data.m_BakingOutput;
    out.shadowedLightIndex = -1;
    out.screenRects[0] = out.screenRects[1] = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    out.cullingMask = data.m_CullingMask;
    out.hasCookie = data.m_HasCookie;
    out.cookieTextureRef = data.m_CookieTextureRef;
    out.renderMode = LightRenderMode(data.m_RenderMode);
    out.lightType = data.GetType();
    out.isOffScreen = false;
    out.visibilityFade = 1.0f;
    out.luminance = GetLightLuminance(data);
}

// Puts the main light first and the others behind it in their given order. If index 2 of four is
// brightest, the records come out as 2, 0, 1, 3, so a set hasMainLight means record 0 is the main
// light.
void AddDirectionalLights(Light* const* lights, size_t count, ActiveLights& out)
{
    out.hasDirLightShadows = false;
    out.hasDirLightsMixedMode2 = false;
    const int main = GetBrightestDirectionalLightIndex(lights, count);
    if (main >= 0)
    {
        SetupActiveDirectionalLight(*lights[main], AppendRecord(out, lights[main]->GetLightData()));
        out.hasMainLight = true;
        out.hasDirLightsMixedMode2 = IsMixedMode2(lights[main]->GetLightData().m_BakingOutput);
    }
    else
        out.hasMainLight = false;
    for (size_t i = 0; i < count; i++)
    {
        const SharedLightData& data = lights[i]->GetLightData();
        // Tested before the main light is skipped, so the main light's shadows count as well.
        if (data.m_Shadows.m_Type != kShadowNone)
            out.hasDirLightShadows = true;
        if (int(i) == main)
            continue;
        SetupActiveDirectionalLight(*lights[i], AppendRecord(out, data));
        out.hasDirLightsMixedMode2 |= IsMixedMode2(data.m_BakingOutput);
    }
    // Takes the size of the whole array, so the list must be empty on entry; CullLights clears it
    // first.
    out.numDirLights = out.lights.size();
}

void InitLocalLightCullingParameters(const ShadowCullData& cullData, LocalLightCullingParameters& out)
{
    // The signed distance to this plane is the depth along the view direction. Looking along +z
    // from z = 5, a point at z = 8 has distance 3 and one behind the camera is negative.
    out.viewPlane = Plane(cullData.viewDir, -Dot(cullData.viewDir, cullData.position));
    out.farDistance = cullData.farPlaneDistance;
    // A shadow distance that does not reach past the near plane turns shadows off for all local
    // lights of this camera.
    out.shadowsInRange = cullData.shadowDistance > cullData.nearPlaneDistance;
    out.cullingMask = cullData.cullingMask;
}

// Two rounds of callbacks, spots before points, so customLights holds all spots followed by all
// points. Each callback must raise the count by the records it appends, and each record needs a
// lightData with its own reference: it is dereferenced when copied and released with the list.
void AddActiveCustomLights(const LocalLightCullingParameters& parameters, const CullResults& results,
                           ActiveLights& customLights)
{
    auto& callbacks = GlobalCallbacks::Get().addCustomLights;
    int spotCount = 0, pointCount = 0;
    callbacks.Invoke(parameters, results, customLights, spotCount, kLightSpot);
    callbacks.Invoke(parameters, results, customLights, pointCount, kLightPoint);
    customLights.numSpotLights = uint64_t(spotCount);
    customLights.numPointLights = uint64_t(pointCount);
}

void CullLocalLights(JobFence& fence, const JobFence& dependsOn, const SceneCullingParameters& sceneParameters,
                     int localCount, const Vector4f* spheres, IndexList& visible, IndexList& offScreen, float* fades,
                     Rectf* screenRects, TargetEyeMask* eyeMasks, const SharedLightData* const* lightData,
                     const ShadowCullData& cullData)
{
    // Nothing is scheduled and the fence is left untouched; the index lists stay as InitIndexList
    // set them up.
    if (localCount <= 0)
        return;
    LocalLightCullJobData* job =
        static_cast<LocalLightCullJobData*>(ORRERY_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(LocalLightCullJobData), 16));
    job->sceneParameters = &sceneParameters;
    job->spheres = spheres;
    job->localCount = localCount;
    job->lightData = lightData;
    job->cullData = &cullData;
    job->visible = &visible;
    job->offScreen = &offScreen;
    job->fades = fades;
    job->rects = screenRects;
    job->eyeMasks = eyeMasks;
    job->blockCount = ConfigureBlockRangesWithMinIndicesPerJob(job->ranges, size_t(localCount), kMinLightsPerJob);
    // The combine step frees the job record and may finish at any time after this call, so nothing
    // here touches the record afterwards.
    ScheduleJobForEachDependsInternal(fence, CullLocalLightsBlock, job, int(job->blockCount), dependsOn,
                                      CullLocalLightsCombine);
}

// Wraps the light in a simple convex hull, clips it against each eye's view and stores the bounds
// as a 0 to 1 screen rect. An eye that sees nothing gets an empty rect and no mask bit; types
// other than point and spot get neither for any eye.
void CalculateLightScreenBounds(const ShadowCullData& cullData, const SharedLightData& light, Rectf* outRects,
                                TargetEyeMask& outEyeMask)
{
    outEyeMask = kTargetEyeMaskNone;
    Vector3f vertices[24];
    uint8_t counts[6];
    int polygons = 0;
    if (light.m_Type == kLightPoint)
    {
        const Vector3f c = light.GetPosition();
        const float r = light.m_Range;
        Vector3f corner[8];
        // The bits of the index choose the sides: bit 0 for x, bit 1 for y, bit 2 for z. Corner 5
        // is therefore +x, -y, +z.
        for (int i = 0; i < 8; i++)
            corner[i] = c + Vector3f(i & 1 ? r : -r, i & 2 ? r : -r, i & 4 ? r : -r);
        // Each row walks around the outline of one face, so neighbouring entries differ in one
        // bit. Reordering them would make the polygon cross itself.
        static const int kFaces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                         {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
        for (int f = 0; f < 6; f++)
        {
            for (int k = 0; k < 4; k++)
                vertices[f * 4 + k] = corner[kFaces[f][k]];
            counts[f] = 4;
        }
        polygons = 6;
    }
    else if (light.m_Type == kLightSpot)
    {
        SpotLightBounds bounds;
        CalculateSpotLightBounds(light.m_Range, light.m_CotanHalfSpotAngle, light.m_LocalToWorld, bounds);
        const Vector3f* p = bounds.points;
        // Point 0 is shared by the four side triangles and points 1 to 4 form the base quad. The
        // counts below, 4 + 4 * 3, must add up to these 16 vertices.
        const Vector3f polygonVertices[16] = {p[1], p[2], p[3], p[4], p[0], p[1], p[2], p[0],
                                              p[2], p[3], p[0], p[3], p[4], p[0], p[4], p[1]};
        std::copy(polygonVertices, polygonVertices + 16, vertices);
        counts[0] = 4;
        counts[1] = counts[2] = counts[3] = counts[4] = 3;
        polygons = 5;
    }
    const int eyes = cullData.isStereo ? 2 : 1;
    for (int eye = 0; eye < eyes; eye++)
    {
        outRects[eye] = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
        if (polygons == 0)
            continue;
        const Matrix4x4f& clip = cullData.isStereo ? cullData.stereoEyeWorldToClip[eye] : cullData.cameraWorldToClip;
        MinMaxAABB bounds;
        CalcHullBounds(vertices, counts, polygons, clip, bounds);
        const Vector3f& mn = bounds.m_Min;
        const Vector3f& mx = bounds.m_Max;
        // Skips bounds that are empty or have no area, leaving the zero rect and the eye's bit
        // unset.
        if (mn.x < mx.x && mn.y < mx.y)
        {
            // Maps clip space from -1..1 to 0..1: bounds from -0.5 to 0.5 give a start of 0.25 and
            // a size of 0.5.
            outRects[eye] =
                Rectf((mn.x + 1.0f) * 0.5f, (mn.y + 1.0f) * 0.5f, (mx.x - mn.x) * 0.5f, (mx.y - mn.y) * 0.5f);
            // A mono camera uses the left bit, so a non-zero mask means visible in either mode.
            outEyeMask = TargetEyeMask(outEyeMask | (eye == 0 ? kTargetEyeMaskLeft : kTargetEyeMaskRight));
        }
    }
}

void SetupActiveLocalLight(const LocalLightCullingParameters& parameters, const ShadowCullData& cullData,
                           const Vector4f& sphere, const Rectf* rects, bool stereo, bool onScreen, float fade,
                           ActiveLight& out)
{
    // The record must come from AppendRecord, which has already set lightData. In stereo, rects
    // must point to two entries.
    const SharedLightData& data = *out.lightData;
    const Vector3f centre(sphere.x, sphere.y, sphere.z);
    const float r = sphere.w;
    // Signed depth of the sphere's centre in front of the camera; the near, far and shadow tests
    // below all compare along this axis.
    const float m = parameters.viewPlane.GetDistanceToPoint(centre);
    const float nearClip = cullData.nearPlaneDistance;
    const float farClip = cullData.farPlaneDistance;
    out.shadowedLightIndex = -1;
    out.isOnScreen = onScreen;
    out.isStereo = stereo;
    out.screenRects[0] = rects[0];
    out.screenRects[1] = stereo ? rects[1] : Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    out.visibilityFade = fade;
    out.boundingSphere = sphere;
    out.position = data.GetPosition();
    out.range = data.GetRange();
    out.luminance = GetLightLuminance(data);
    out.isOffScreen = !onScreen;
    out.lightmapMode = GetLightmapModeForRender(data);
    out.bakingOutput = data.m_BakingOutput;
    out.cullingMask = data.m_CullingMask;
    out.hasCookie = data.m_HasCookie;
    out.cookieTextureRef = data.m_CookieTextureRef;
    out.renderMode = LightRenderMode(data.m_RenderMode);
    out.lightType = data.GetType();

    float nearest = m - r;
    if (data.m_Type != kLightSpot)
    {
        out.worldBounds = AABB(centre, Vector3f(r, r, r));
        // The enlarged radius makes the test report a crossing early. With m = 10, r = 8 and a
        // near plane at 0.3, 10 - 10.16 is below 0.3003, so it counts as crossing although the
        // sphere itself starts at depth 2.
        out.crossesNearPlane = m - 1.27f * r <= 1.001f * nearClip;
        out.crossesFarPlane = m + 1.27f * r >= 0.999f * farClip;
    }
    else
    {
        // The cone's bounding points fit a spot far tighter than its sphere, so depth range and
        // world box are taken from them.
        SpotLightBounds bounds;
        CalculateSpotLightBounds(data.m_Range, data.m_CotanHalfSpotAngle, data.m_LocalToWorld, bounds);
        float smallest = std::numeric_limits<float>::infinity();
        float largest = -smallest;
        MinMaxAABB box;
        for (const Vector3f& p : bounds.points)
        {
            const float d = parameters.viewPlane.GetDistanceToPoint(p);
            smallest = std::min(smallest, d);
            largest = std::max(largest, d);
            box.Encapsulate(p);
        }
        out.crossesNearPlane = smallest <= 1.001f * nearClip;
        out.crossesFarPlane = largest >= 0.999f * farClip;
        // Both values are lower bounds of the depth, so the larger is the better one. For a spot
        // at depth 10 facing away with radius 11.5, the sphere gives -1.5 but the points give 10.
        nearest = std::max(m - r, smallest);
        if (nearest > parameters.farDistance)
        {
            // The record still stays in the visible section of the list; only its flag and rects
            // change, which also rules out shadows below.
            out.isOnScreen = false;
            out.screenRects[0] = out.screenRects[1] = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
        }
        out.worldBounds = AABB(box.GetCenter(), box.GetExtent());
    }

    out.shadowsInView = out.isOnScreen && nearest < cullData.shadowDistance && parameters.shadowsInRange;
    if (out.shadowsInView && cullData.useSphereCulling)
    {
        const float reach = r + cullData.shadowCullRadius;
        // Compares squares to avoid a root: with r = 5 and a cull radius of 50, the squared
        // distance may be at most 3025. The costlier range test runs only if the spheres overlap.
        const bool overlaps = SqrMagnitude(centre - cullData.shadowCullCenter) <= reach * reach;
        out.shadowsInView = overlaps && IsObjectWithinShadowRange(cullData, out.worldBounds);
    }
}

// Appends in a fixed order: visible spots, custom spots, visible points, custom points, then
// off-screen spots and off-screen points. The counters only store section lengths, so readers
// depend on this order to find a section.
void AddActiveLocalLights(const ShadowCullData& cullData, const LocalLightCullingParameters& parameters,
                          const SharedLightData* const* lightData, const Vector4f* spheres, const IndexList& visible,
                          const float* fades, IndexList& offScreen, ActiveLights& out, const ActiveLights& customLights,
                          const Rectf* screenRects, const TargetEyeMask* eyeMasks)
{
    out.hasLocalLightsMixedMode2 = false;
    const bool stereo = cullData.sceneCullParameters != nullptr && cullData.sceneCullParameters->isStereo;
    // Must match the stride CullLocalLightsBlock used when it wrote the rects.
    const int rectsPerLight = cullData.isStereo ? 2 : 1;
    // Fades are written beside the off-screen entries they belong to.
    float* offScreenFades = const_cast<float*>(fades);
    const Rectf kNoRects[2] = {Rectf(0.0f, 0.0f, 0.0f, 0.0f), Rectf(0.0f, 0.0f, 0.0f, 0.0f)};

    size_t customBegin = 0;
    for (LightType type : {kLightSpot, kLightPoint})
    {
        const size_t before = out.lights.size();
        for (int k = 0; k < visible.size; k++)
        {
            const int i = visible.items[k];
            const SharedLightData& data = *lightData[i];
            if (data.m_Type != type)
                continue;
            if (eyeMasks[i] != kTargetEyeMaskNone)
            {
                ActiveLight& record = AppendRecord(out, data);
                SetupActiveLocalLight(parameters, cullData, spheres[i], screenRects + i * rectsPerLight, stereo, true,
                                      1.0f, record);
                out.hasLocalLightsMixedMode2 |= IsMixedMode2(data.m_BakingOutput);
            }
            else
            {
                // The sphere touched the frustum but no eye got a screen rect, so the light joins
                // the off-screen list at full fade. A light sits in one of the two lists at first,
                // so both together never exceed the local count the lists were sized for.
                offScreen.items[offScreen.size] = i;
                offScreenFades[offScreen.size] = 1.0f;
                offScreen.size++;
            }
        }
        const size_t customCount = type == kLightSpot ? customLights.numSpotLights : customLights.numPointLights;
        // The second condition stops at the end of the array if the callbacks counted more records
        // than they appended.
        for (size_t c = 0; c < customCount && customBegin + c < customLights.lights.size(); c++)
            AppendCopy(out, customLights.lights[customBegin + c]);
        // Moves past the spots, so the next round starts at the first custom point light.
        customBegin += customCount;
        (type == kLightSpot ? out.numSpotLights : out.numPointLights) = out.lights.size() - before;
    }
    // Needs a pass of its own, because the loop above can still add entries to offScreen for
    // either type.
    for (LightType type : {kLightSpot, kLightPoint})
    {
        const size_t before = out.lights.size();
        for (int k = 0; k < offScreen.size; k++)
        {
            const int i = offScreen.items[k];
            const SharedLightData& data = *lightData[i];
            if (data.m_Type != type)
                continue;
            ActiveLight& record = AppendRecord(out, data);
            SetupActiveLocalLight(parameters, cullData, spheres[i], kNoRects, false, false, offScreenFades[k], record);
        }
        (type == kLightSpot ? out.numOffScreenSpotLights : out.numOffScreenPointLights) = out.lights.size() - before;
    }
}

// ---------------------------------------------------------------------------------------
// The camera cull's hand-off

void CullLights(const SceneCullingParameters& sceneParameters, CullResults& results)
{
    // Emptied before the early return, so a camera without lights does not keep the records of an
    // earlier cull.
    ActiveLights& active = results.activeLights;
    active.Clear();
    LightManager* manager = GetLightManagerPtr();
    const size_t count = manager != nullptr ? manager->CountLights() : 0;
    // Registered callbacks may supply lights even when the scene has none, so both sources must be
    // empty to stop here.
    if (count == 0 && GlobalCallbacks::Get().addCustomLights.GetNumRegistered() == 0)
        return;

    const int rectsPerLight = sceneParameters.isStereo ? 2 : 1;
    LightCullJob* job = nullptr;
    BatchAllocator batch;
    const int root = batch.Allocate(job);
    batch.AllocateField(root, &LightCullJob::customLights, 1, 16);
    // One spare element keeps the arrays from being empty when only custom lights exist.
    batch.AllocateField(root, &LightCullJob::lightData, count + 1);
    batch.AllocateField(root, &LightCullJob::spheres, count + 1, 16);
    batch.AllocateField(root, &LightCullJob::fades, count + 1);
    batch.AllocateField(root, &LightCullJob::rects, (count + 1) * rectsPerLight);
    batch.AllocateField(root, &LightCullJob::eyeMasks, count + 1);
    batch.Commit(kMemTempJobAlloc);
    // The batch hands out raw memory, so this list needs its constructor run before use.
    new (job->customLights) ActiveLights();
    job->results = &results;
    job->localCount = 0;
    const QualitySettings* quality = GetQualitySettingsPtr();
    // Without quality settings local lights look for no shadow casters.
    job->shadows = quality != nullptr && quality->GetCurrent().shadows != 0;

    dynamic_array<Light*> directional(kMemTempAlloc);
    dynamic_array<uint8_t> shadowFlags(kMemTempAlloc);
    directional.reserve(count);
    shadowFlags.reserve(count);
    // Walks Light and GameObject objects, so it has to finish here on the calling thread; the jobs
    // later see only the shared blocks.
    FindActiveLights(directional, job->lightData, job->spheres, shadowFlags, results.shadowCullData, job->localCount);
    active.lights.reserve(directional.size() + size_t(job->localCount));
    AddDirectionalLights(directional.data(), directional.size(), active);

    InitIndexList(job->visible, job->localCount);
    InitIndexList(job->offScreen, job->localCount);
    InitLocalLightCullingParameters(results.shadowCullData, job->parameters);
    AddActiveCustomLights(job->parameters, results, *job->customLights);
    // The jobs keep the addresses of sceneParameters and results.shadowCullData, so both must stay
    // valid and unchanged until SyncActiveLights.
    CullLocalLights(results.localLightCullFence, JobFence(), sceneParameters, job->localCount, job->spheres,
                    job->visible, job->offScreen, job->fades, job->rects, job->eyeMasks, job->lightData,
                    results.shadowCullData);
    // A record for every light that may cast shadows: caster jobs point into the array.
    results.shadowedLights.reserve(active.lights.size() + size_t(job->localCount) + job->customLights->lights.size());
    // Only the directional records exist so far; AddLocalLightsJob adds the local casters behind
    // these.
    FindShadowCastingLights(active, results.shadowedLights, 0, active.numDirLights);
    CullDirectionalShadowCasters(int(results.shadowedLights.size()), sceneParameters, results);
    // From here the job owns the record and appends to activeLights and shadowedLights, so neither
    // list may be read or changed until its fence completes.
    ScheduleJobDependsInternal(results.activeLightsFence, AddLocalLightsJob, job, results.localLightCullFence);
}

void SyncActiveLights(CullResults& results)
{
    // Call this before reading the light lists or destroying the results. The first fence already
    // waits for the local cull it depends on; completing the second settles that handle too.
    CompleteFenceInternal(results.activeLightsFence);
    CompleteFenceInternal(results.localLightCullFence);
}
