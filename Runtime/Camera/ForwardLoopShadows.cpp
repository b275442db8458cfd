/*
 * Produces the shadow maps of a forward loop and hands their values to the shaders of the lit
 * passes. Shadowed lights other than the main one are gathered first with the bounds of their
 * receivers, then Prepare finds a cached map or starts jobs for each light, and Render turns the
 * job results into textures. Passes then look up a light's map and apply its matrix, fade and
 * keywords. The ForwardShadowMap records carry the state between these stages, so the stages must
 * run in that order, with Cleanup after the last pass that reads a map.
 */
#include "Runtime/Camera/ForwardLoopShadows.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Culling.h"
#include "Runtime/Camera/ShadowMapPreparation.h"
#include "Runtime/Camera/ShadowMapRendering.h"
#include "Runtime/Camera/ShadowScreenSpace.h"
#include "Runtime/Camera/ShadowShaderParams.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/QualitySettings/QualitySettings.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <algorithm>

namespace forward_loop_shadows_detail
{
// Where the shadow values sit in the device's built-in vector table.
enum : int
{
    kVecLightPositionRange = 42,
    kVecLightProjectionParams = 43,
    kVecLightmapFade = 45,
    // The first of four consecutive vectors, 48 to 51, which end just before the shadow data at
    // 52.
    kVecShadowOffsets0 = 48,
    kVecLightShadowData = 52,
    kVecShadowFadeCenterAndType = 62
};

void SetVector(int index, const Vector4f& value)
{
    GetGfxDevice().GetBuiltinParamValues().SetVectorParam(BuiltinShaderVectorParam(index), value);
}

void GrowBounds(MinMaxAABB& bounds, const AABB& box)
{
    bounds.Encapsulate(box.GetMin());
    bounds.Encapsulate(box.GetMax());
}

// Nulls the caller's pointer as well, so a second release does nothing.
void ReleaseTexture(RenderTexture*& texture)
{
    if (texture != nullptr)
        GetRenderBufferManager().ReleaseTempBuffer(texture);
    texture = nullptr;
}

void TakeTexture(ForwardShadowMap& map, RenderTexture* texture)
{
    // Records the texture without taking ownership; only ownedTexture is released later. A null
    // texture resets the reference and size, leaving no stale values behind.
    map.textureObject = texture;
    map.texture = texture != nullptr ? MakeTextureRef(texture) : TextureRef();
    map.width = texture != nullptr ? texture->GetGPUWidth() : 0;
    map.height = texture != nullptr ? texture->GetGPUHeight() : 0;
}

// Step one of both the main and the additional maps: the cache, else the light's jobs.
void SetupLightContext(ForwardShadowMap& map, const ActiveLight& light, CullResults& results, ShadowMapCache* cache)
{
    map.light = &light;
    // The key is the light's instance ID, the same one RenderLightShadowMaps stores under. A hit
    // starts no jobs, so a map has either a cached entry or a job header.
    map.cached = FindShadowMapInCache(cache, light.lightData->m_InstanceID);
    if (map.cached != nullptr)
        return;
    // Pads the receivers by 0.01 on each side, which gives a flat receiver a thickness of 0.02.
    // Bounds that hold nothing yet are left alone.
    if (map.receiverBounds.IsValid())
    {
        map.receiverBounds.Encapsulate(map.receiverBounds.GetMin() - Vector3f(0.01f, 0.01f, 0.01f));
        map.receiverBounds.Encapsulate(map.receiverBounds.GetMax() + Vector3f(0.01f, 0.01f, 0.01f));
    }
    map.jobHeader = PrepareShadowMaps(results, light, map.receiverBounds);
}

void ReleaseHeader(ForwardShadowMap& map)
{
    if (map.jobHeader == nullptr)
        return;
    // The jobs behind the fence and those depending on the queue must finish before the header is
    // released, or they could still be using it.
    CompleteFenceInternal(map.jobHeader->fence);
    map.jobHeader->queue.SyncDependentJobs();
    map.jobHeader->Release();
    map.jobHeader = nullptr;
}
} // namespace forward_loop_shadows_detail

using namespace forward_loop_shadows_detail;

// Lights are matched by address, so the ActiveLight records must stay where they are for as long
// as the maps are used. A light already in the list only has its receiver bounds grown, which
// keeps one map per light however many objects it reaches.
void PutAdditionalShadowLight(const AABB& bounds, const ActiveLight& light, const Matrix4x4f& worldToCamera,
                              float shadowDistance, dynamic_array<ForwardShadowMap>& maps)
{
    for (ForwardShadowMap& map : maps)
        if (map.light == &light)
        {
            GrowBounds(map.receiverBounds, bounds);
            return;
        }
    const SharedLightData& data = *light.lightData;
    if (data.GetType() != kLightDirectional)
    {
        const Vector3f position = data.GetPosition();
        // View-space z of the light; the camera looks down negative z, so -z is its depth. A light
        // at depth 60 with range 10 starts at 50 and is skipped when the shadow distance is 40.
        // Directional lights have no position to test.
        const float z = worldToCamera.Get(2, 0) * position.x + worldToCamera.Get(2, 1) * position.y +
                        worldToCamera.Get(2, 2) * position.z + worldToCamera.Get(2, 3);
        if (shadowDistance < -z - data.GetRange())
            return;
    }
    ForwardShadowMap map;
    map.light = &light;
    GrowBounds(map.receiverBounds, bounds);
    maps.push_back(map);
}

// Returns false before changing anything when there is no texture, and the caller must then turn
// the shadow keywords off itself.
bool SetLightShadowProps(const Camera& camera, const SharedLightData& light, RenderTexture* texture,
                         const Matrix4x4f& worldToShadow, float shadowDistance, float fadeDistance,
                         Tintwork::ShaderPassContext& context)
{
    if (texture == nullptr)
        return false;
    GfxDevice& device = GetGfxDevice();
    device.GetBuiltinParamValues().SetMatrixParam(BuiltinShaderMatrixParam(kShaderMatWorldToShadow), worldToShadow);
    if (ShaderPropertySheet* globals = const_cast<ShaderPropertySheet*>(context.globals))
    {
        Tintwork::FastPropertyName name;
        name.Init("_ShadowMapTexture");
        FastTexturePropertyName names(name);
        const TextureRef ref = MakeTextureRef(texture);
        globals->SetTextureFromTextureRef(names, &ref);
    }
    if (light.GetType() == kLightPoint)
    {
        const Vector3f p = light.GetPosition();
        const float range = light.m_Range;
        SetVector(kVecLightPositionRange, Vector4f(p.x, p.y, p.z, 1.0f / range));
        const float far = range * 1.01f;
        // The near plane is at least the smaller of 0.1 and one percent of the range, which keeps
        // it above zero for the divisions below. With range 10 and a near plane setting of 0.2,
        // far is 10.1, near is 0.2, and the first two projection values are about -1.02 and
        // -0.204.
        const float near = std::max(light.m_Shadows.m_NearPlane, std::min(range * 0.01f, 0.1f));
        SetVector(kVecLightProjectionParams,
                  Vector4f(far / (near - far), far * near / (near - far), light.m_Shadows.m_Bias, 0.97f));
    }
    Vector4f fade;
    CalculateLightShadowFade(camera, light.m_Shadows.m_Strength, shadowDistance, fadeDistance, fade);
    // The same vector goes to both slots, so a change to the fade has to reach both.
    SetVector(kVecLightmapFade, fade);
    SetVector(kVecLightShadowData, fade);
    // Half a texel in texture coordinates, so the four offsets below are the corners of a
    // one-texel square around the sample point. A 1024 wide map gives about 0.00049; the clamp to
    // 1 avoids dividing by zero.
    const float u = 0.5f / float(std::max(texture->GetGPUWidth(), 1));
    const float v = 0.5f / float(std::max(texture->GetGPUHeight(), 1));
    SetVector(kVecShadowOffsets0 + 0, Vector4f(-u, -v, 0.0f, 0.0f));
    SetVector(kVecShadowOffsets0 + 1, Vector4f(u, -v, 0.0f, 0.0f));
    SetVector(kVecShadowOffsets0 + 2, Vector4f(-u, v, 0.0f, 0.0f));
    SetVector(kVecShadowOffsets0 + 3, Vector4f(u, v, 0.0f, 0.0f));
    return true;
}

// Returns the main light if it has a cached map or jobs, otherwise null. The result, not the
// argument, tells later stages whether the main light casts shadows.
const ActiveLight* ForwardShadows::Prepare(const ActiveLight* mainLight, CullResults& results, ShadowMapCache* cache)
{
    if (mainLight != nullptr)
    {
        SetupLightContext(mainMap, *mainLight, results, cache);
        if (mainMap.cached != nullptr)
            TakeTexture(mainMap, mainMap.cached->texture);
        else if (mainMap.jobHeader == nullptr)
        {
            // Clearing the local pointer too means that an additional entry for this same light is
            // no longer skipped in the loop below.
            mainMap.light = nullptr;
            mainLight = nullptr;
        }
    }
    for (ForwardShadowMap& map : additionalMaps)
    {
        // The main light is already set up in mainMap; going on would prepare its shadows a second
        // time.
        if (map.light == mainLight && mainLight != nullptr)
            continue;
        SetupLightContext(map, *map.light, results, cache);
        if (map.cached != nullptr)
        {
            TakeTexture(map, map.cached->texture);
            // Cached maps have their matrix at this point, while maps with jobs get theirs in
            // RenderLightShadowMaps.
            map.worldToShadow = map.cached->worldToShadow[0];
        }
    }
    return mainLight;
}

void ForwardShadows::Render(Camera& camera, const ActiveLight* mainLight, uint32_t renderFlags,
                            const ShadowCullData& data, Tintwork::ShaderPassContext& context, ShadowMapCache* cache)
{
    SetNoShadowsKeywords(context);
    const BuildSettings* build = GetBuildSettingsPtr();
    const QualitySettings* quality = GetQualitySettingsPtr();
    QualitySettings::QualitySetting level;
    if (quality != nullptr)
        level = quality->GetCurrent();
    // Without build settings, both shadows and soft shadows count as included in the build.
    soft = GetSoftShadowsEnabled(build == nullptr || build->GetHasShadows(),
                                 build == nullptr || build->GetHasSoftShadows(), level.shadows, level.shadowDistance);
    projection = ShadowProjection(level.shadowProjection);
    // Set from the requested lights, not from the maps that succeed, so the camera is also
    // restored below when no map could be drawn.
    drawn = mainLight != nullptr || !additionalMaps.empty();
    Vector4f centerAndType;
    CalculateLightShadowCenterAndType(data, centerAndType, shadowDistance, fadeDistance);
    SetVector(kVecShadowFadeCenterAndType, centerAndType);
    if (mainLight != nullptr && (mainMap.cached != nullptr || mainMap.jobHeader != nullptr))
        RenderLightShadowMaps(camera, mainMap, context, cache);
    for (ForwardShadowMap& map : additionalMaps)
        if (map.light != mainLight && (map.cached != nullptr || map.jobHeader != nullptr))
            RenderLightShadowMaps(camera, map, context, cache);
    if (drawn)
    {
        // Drawing shadow maps changes the render target and view, so the camera's own are set
        // again before normal passes continue.
        camera.SetupRender(renderFlags | Camera::kRenderFlagSetRenderTarget);
        SetNoShadowsKeywords(context);
    }
}

void ForwardShadows::RenderLightShadowMaps(Camera& camera, ForwardShadowMap& map, Tintwork::ShaderPassContext& context,
                                           ShadowMapCache* cache)
{
    const SharedLightData& light = *map.light->lightData;
    const ShadowTierSettings& tier = GetShadowTierSettings();
    SetShadowsKeywords(context, light.GetType(), light.m_Shadows.m_Type, projection, false, soft);
    GetGfxDevice().SetViewMatrix(camera.GetWorldToCameraMatrix());

    ShadowCachingData data;
    // Cached and fresh maps both end up in one record, so the steps after this need not care where
    // the data came from.
    if (map.cached != nullptr)
        data = *map.cached;
    else
    {
        data.texture = RenderShadowMaps(*map.jobHeader, context, 32);
        const ShadowMapJobHeader& h = *map.jobHeader;
        data.cascadeCount = h.cascadeCount;
        for (int i = 0; i < kMaxShadowCascades; i++)
        {
            data.worldToShadow[i] = h.worldToShadow[i];
            data.splitSpheres[i] = h.splitSpheres[i];
        }
        // One more entry than there are cascades, because the distances are borders: two cascades
        // have three.
        std::copy(h.splitDistances, h.splitDistances + kMaxShadowCascades + 1, data.splitDistances);
    }
    TakeTexture(map, data.texture);
    map.worldToShadow = data.worldToShadow[0];

    const bool directional = light.GetType() == kLightDirectional;
    // A cached directional entry is skipped because it already holds the finished mask: storing
    // happens at the end, after the mask has replaced the raw map.
    if (directional && map.cached == nullptr && data.texture != nullptr)
    {
        // Receivers of a directional light read only a screen-space mask; without one the raw
        // cascaded map is of no use to them.
        RenderTexture* mask = nullptr;
        if (tier.useCascadedShadowMaps)
        {
            SetShadowsKeywords(context, kLightDirectional, light.m_Shadows.m_Type, projection, false, soft);
            camera.SetupRender(0);
            // The mask pass reads the raw map, so its matrix, fade and cascade values have to be
            // in place before ComputeScreenSpaceShadowMap runs.
            SetLightShadowProps(camera, light, data.texture, map.worldToShadow, shadowDistance, fadeDistance, context);
            SetCascadedShadowShaderParams(data.worldToShadow, data.cascadeCount, data.splitDistances, data.splitSpheres,
                                          Vector2f(float(map.width), float(map.height)), context);
            mask = ComputeScreenSpaceShadowMap(camera, light, data.texture, light.m_Shadows.m_Type, projection, context,
                                               32);
        }
        else
            GetRenderBufferManager().ReleaseTempBuffer(data.texture);
        // From here on the mask stands in for the raw map. If there is none, the record is emptied
        // and nothing is stored or owned below.
        data.texture = mask;
        TakeTexture(map, mask);
    }
    if (!tier.useCascadedShadowMaps || map.textureObject == nullptr || !directional)
        SetNoShadowsKeywords(context);

    // Decides who keeps a fresh texture. With a cache it is handed over and ownedTexture stays
    // null, so Cleanup leaves it alone; without one, Cleanup releases it. A texture that came from
    // the cache is never stored again.
    if (map.cached == nullptr && data.texture != nullptr)
    {
        if (cache != nullptr)
            StoreShadowMapInCache(cache, data, light.m_InstanceID);
        else
            map.ownedTexture = data.texture;
    }
}

const ForwardShadowMap* ForwardShadows::FindMap(const ActiveLight* light) const
{
    // Needed because mainMap.light is null after Prepare drops the main light, and a null argument
    // would match it.
    if (light == nullptr)
        return nullptr;
    if (mainMap.light == light && mainMap.HasTexture())
        return &mainMap;
    // The result points into additionalMaps, so adding another light afterwards can invalidate it.
    for (const ForwardShadowMap& map : additionalMaps)
        if (map.light == light && map.HasTexture())
            return &map;
    return nullptr;
}

// Also waits for jobs whose maps were never rendered, so it is needed even when Render was
// skipped. The records themselves stay in the list, with their texture references unchanged.
void ForwardShadows::Cleanup()
{
    ReleaseHeader(mainMap);
    ReleaseTexture(mainMap.ownedTexture);
    for (ForwardShadowMap& map : additionalMaps)
    {
        ReleaseHeader(map);
        ReleaseTexture(map.ownedTexture);
    }
}

bool ApplyShadowLightProperties(const Camera& camera, const ForwardShadows& shadows, const ActiveLight& light,
                                const ForwardShadowMap& map, bool screenSpace, Tintwork::ShaderPassContext& context)
{
    const SharedLightData& data = *light.lightData;
    if (SetLightShadowProps(camera, data, map.textureObject, map.worldToShadow, shadows.shadowDistance,
                            shadows.fadeDistance, context))
    {
        SetShadowsKeywords(context, data.GetType(), data.m_Shadows.m_Type, shadows.projection, screenSpace,
                           shadows.soft);
        return true;
    }
    // Without a map the keywords are reset, so the pass does not inherit the shadow variant of the
    // light set up before it.
    SetNoShadowsKeywords(context);
    return false;
}
