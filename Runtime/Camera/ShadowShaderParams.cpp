/*
 * Decides whether shadows can be used and hands their values to the shaders through keywords in
 * the pass context and vectors and matrices in the device's built-in tables. The fade helpers work
 * in two steps: the first derives distances from the culling data, the second turns them into a
 * linear ramp. The cache maps a light's instance id to its finished map and owns the stored
 * textures until it is cleared, which has to happen before it is destroyed.
 */
#include "Runtime/Camera/ShadowShaderParams.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/QualitySettings/QualitySettings.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <cmath>
#include <limits>
#include <map>

namespace shadow_shader_params_detail
{
// Where the shadow values sit in the device's built-in tables.
enum : int
{
    kVecLightSplitsNear = 54,
    kVecLightSplitsFar = 55,
    // One vector for each of the four spheres, 56 to 59, which is why the next value starts at 60.
    kVecShadowSplitSpheres0 = 56,
    kVecShadowSplitSqRadii = 60,
    kVecShadowCascadeScales = 61
};
} // namespace shadow_shader_params_detail

using namespace shadow_shader_params_detail;

bool CheckPlatformSupportsShadows()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    return caps.m_HasShadows && caps.m_HasNativeShadowMap && caps.m_HasShadowSamplers;
}

// Missing build settings do not stand in the way, but missing quality settings turn shadows off.
bool ShouldUseShadows(bool requireDistance)
{
    const BuildSettings* build = GetBuildSettingsPtr();
    if (build != nullptr && !build->GetHasShadows())
        return false;
    const QualitySettings* quality = GetQualitySettingsPtr();
    if (!CheckPlatformSupportsShadows() || quality == nullptr || quality->GetCurrent().shadows == 0)
        return false;
    return !requireDistance || QualitySettings::GetShadowDistanceForRendering() > 0.0f;
}

// A quality value of 1 passes ShouldUseShadows, which rejects only 0, yet gives hard shadows here
// because soft ones need more than 1.
bool GetSoftShadowsEnabled(bool hasShadows, bool hasSoftShadows, int qualityShadows, float shadowDistance)
{
    // The OpenGL ES 2 level rules soft shadows out.
    return hasShadows && hasSoftShadows && !GetGraphicsCaps().m_IsES2Level && qualityShadows > 1 &&
           shadowDistance > 0.0f;
}

int GetShadowsNativeKeyword()
{
    // Not a built-in keyword: looked up each time, as the table may be rebuilt.
    return keywords::Create("SHADOWS_NATIVE");
}

void SetShadowsNativeKeyword(Tintwork::ShaderPassContext& context, bool on)
{
    const int keyword = GetShadowsNativeKeyword();
    // The test matters because -1 converted to size_t would be a huge bit index.
    if (keyword >= 0)
        context.keywords.set(size_t(keyword), on);
}

void SetShadowsKeywords(Tintwork::ShaderPassContext& context, LightType type, int shadowType,
                        ShadowProjection projection, bool screenSpace, bool soft)
{
    // Spot and directional maps take the shadow-map format where comparison is native; point
    // maps store distances.
    SetShadowsNativeKeyword(context, type != kLightPoint && GetGraphicsCaps().m_HasNativeShadowMap);
    ShaderKeywordSet& keywords = context.keywords;
    keywords.set(kKeywordShadowsSoft, shadowType == kShadowSoft && soft);
    keywords.set(kKeywordShadowsSplitSpheres,
                 projection == kShadowProjStableFit && shadowType != kShadowNone && type == kLightDirectional);
    // Screen space is tested first, so it wins over the light's type; without it a point light
    // takes the cube keyword and other types take depth.
    const int on = screenSpace           ? kKeywordShadowsScreen
                   : type == kLightPoint ? kKeywordShadowsCube
                                         : kKeywordShadowsDepth;
    // Writes all three, so that the choice made for the previous light is switched off as well.
    for (int keyword : {kKeywordShadowsDepth, kKeywordShadowsScreen, kKeywordShadowsCube})
        keywords.set(keyword, keyword == on);
}

void SetNoShadowsKeywords(Tintwork::ShaderPassContext& context)
{
    // Relies on the enum values 5 to 10 being contiguous; a shadow keyword added outside that
    // range would stay on.
    for (int keyword = kKeywordShadowsDepth; keyword <= kKeywordShadowsSingleCascade; keyword++)
        context.keywords.reset(keyword);
    SetShadowsNativeKeyword(context, false);
}

// Reads four matrices, five distances and four spheres whatever cascadeCount is, so the caller
// must fill or zero the unused entries.
void SetCascadedShadowShaderParams(const Matrix4x4f* worldToShadow, int cascadeCount, const float* splitDistances,
                                   const Vector4f* splitSpheres, const Vector2f&, Tintwork::ShaderPassContext& context)
{
    BuiltinShaderParamValues& params = GetGfxDevice().GetBuiltinParamValues();
    for (int i = 1; i < 4; i++)
        params.SetMatrixParam(BuiltinShaderMatrixParam(kShaderMatWorldToShadow + i), worldToShadow[i]);
    // Neighbouring cascades share a boundary: distances 0, 10, 30, 60, 100 give the near values 0,
    // 10, 30, 60 and the far values 10, 30, 60, 100.
    params.SetVectorParam(BuiltinShaderVectorParam(kVecLightSplitsNear),
                          Vector4f(splitDistances[0], splitDistances[1], splitDistances[2], splitDistances[3]));
    params.SetVectorParam(BuiltinShaderVectorParam(kVecLightSplitsFar),
                          Vector4f(splitDistances[1], splitDistances[2], splitDistances[3], splitDistances[4]));
    for (int i = 0; i < 4; i++)
        params.SetVectorParam(BuiltinShaderVectorParam(kVecShadowSplitSpheres0 + i), splitSpheres[i]);
    // The w components are copied as they are; nothing is squared here, so they must arrive as
    // squared radii.
    params.SetVectorParam(BuiltinShaderVectorParam(kVecShadowSplitSqRadii),
                          Vector4f(splitSpheres[0].w, splitSpheres[1].w, splitSpheres[2].w, splitSpheres[3].w));
    // How much larger a texel of each cascade is than one of the first.
    float lengths[4];
    // A longer X axis means that a world unit covers more of the map. With lengths 0.1 and 0.05
    // the second cascade's scale is 2. The small addend keeps the divisions below from dividing by
    // zero when an unused matrix is all zero.
    for (int i = 0; i < 4; i++)
        lengths[i] = Magnitude(worldToShadow[i].GetAxisX()) + 0.000001f;
    params.SetVectorParam(BuiltinShaderVectorParam(kVecShadowCascadeScales),
                          Vector4f(1.0f, lengths[0] / lengths[1], lengths[0] / lengths[2], lengths[0] / lengths[3]));
    context.keywords.set(kKeywordShadowsSingleCascade, cascadeCount <= 1);
}

// The w of the centre tells the shader which measure to use, 1 for a sphere and 0 otherwise. The
// fade distance follows the same choice, so the ramp ends at the cull radius or at the shadow
// distance.
void CalculateLightShadowCenterAndType(const ShadowCullData& data, Vector4f& outCenterAndType, float& outShadowDistance,
                                       float& outFadeDistance)
{
    const Vector3f& c = data.shadowCullCenter;
    outCenterAndType = Vector4f(c.x, c.y, c.z, data.useSphereCulling ? 1.0f : 0.0f);
    outShadowDistance = data.shadowDistance;
    outFadeDistance = data.useSphereCulling ? data.shadowCullRadius : data.shadowDistance;
}

// Builds the ramp distance * z + w, which is 0 where the fade starts and 1 at fadeDistance. With
// strength 0.8, far plane 1000 and both distances 100, x is 0.2, y is 10, the start is 80, z is
// 0.05 and w is -4, so a distance of 90 gives 0.5.
void CalculateLightShadowFade(const Camera& camera, float strength, float shadowDistance, float fadeDistance,
                              Vector4f& out)
{
    out.x = 1.0f - strength;
    if (fadeDistance > 0.0f)
    {
        out.y = camera.GetFar() / shadowDistance;
        // Shadows fade out over the last fifth of the shadow distance.
        const float start = fadeDistance - 0.2f * shadowDistance;
        out.z = 1.0f / (fadeDistance - start);
        out.w = -start * out.z;
    }
    else
    {
        // With z at 0 and w at 1 the ramp is 1 at every distance, meaning fully faded.
        out.y = std::numeric_limits<float>::infinity();
        out.z = 0.0f;
        out.w = 1.0f;
    }
}

// Holds raw texture pointers and has no destructor that releases them, so emptying it through
// ClearShadowMapCache is part of its use.
class ShadowMapCache
{
public:
    // Inserting into a std::map does not move its elements, so a pointer from FindShadowMapInCache
    // stays valid while more lights are stored, until the cache is cleared or destroyed.
    std::map<int32_t, ShadowCachingData> entries;
};

ShadowMapCache* CreateShadowMapCache()
{
    return new ShadowMapCache();
}

void DestroyShadowMapCache(ShadowMapCache* cache)
{
    delete cache;
}

void ClearShadowMapCache(ShadowMapCache* cache)
{
    if (cache == nullptr)
        return;
    for (auto& entry : cache->entries)
        if (entry.second.texture != nullptr)
            GetRenderBufferManager().ReleaseTempBuffer(entry.second.texture);
    // Dropping the entries along with their textures keeps a later lookup from returning a buffer
    // that was already given back.
    cache->entries.clear();
}

const ShadowCachingData* FindShadowMapInCache(const ShadowMapCache* cache, int32_t lightInstanceID)
{
    if (cache == nullptr)
        return nullptr;
    const auto found = cache->entries.find(lightInstanceID);
    return found != cache->entries.end() ? &found->second : nullptr;
}

void StoreShadowMapInCache(ShadowMapCache* cache, const ShadowCachingData& data, int32_t lightInstanceID)
{
    // For an id already present, emplace changes nothing, so the texture in data does not pass to
    // the cache and remains the caller's. The same holds when cache is null.
    if (cache != nullptr)
        cache->entries.emplace(lightInstanceID, data);
}

size_t GetShadowMapCacheSize(const ShadowMapCache* cache)
{
    return cache != nullptr ? cache->entries.size() : 0;
}
