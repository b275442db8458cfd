#pragma once
// What the render loops use to make shadows visible to receivers: whether
// shadows can be used at all, the shadow keywords, the cascade and fade shader
// values, and each camera's cache of the shadow maps made during its render.
//
//   if (ShouldUseShadows(true)) ...
//   SetShadowsKeywords(context, kLightDirectional, kShadowHard, kShadowProjStableFit, true, false);
//   SetCascadedShadowShaderParams(header->worldToShadow, header->cascadeCount, header->splitDistances,
//                                 header->splitSpheres, Vector2f(), context);
//
//   ShadowMapCache* cache = CreateShadowMapCache();          // by the camera
//   if (const ShadowCachingData* hit = FindShadowMapInCache(cache, light.m_InstanceID)) ...
//   StoreShadowMapInCache(cache, data, light.m_InstanceID);  // the first entry stays
//   ClearShadowMapCache(cache);                              // after the camera's render
//
// Main thread (the thread that records rendering).
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/ShadowCullData.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"

#include <cstdint>

class Camera;
class RenderTexture;
namespace Tintwork
{
struct ShaderPassContext;
}

// Bits of the keyword set.
enum ShadowKeyword : int
{
    kKeywordShadowsDepth = 5,
    kKeywordShadowsScreen = 6,
    kKeywordShadowsCube = 7,
    kKeywordShadowsSoft = 8,
    kKeywordShadowsSplitSpheres = 9,
    kKeywordShadowsSingleCascade = 10
};

// The device's shadow support: its support level and both native comparison flags.
bool CheckPlatformSupportsShadows();
// The build's "hasShadows", the platform and the quality level's "shadows"; with requireDistance
// also a shadow distance above 0.
bool ShouldUseShadows(bool requireDistance);
bool GetSoftShadowsEnabled(bool hasShadows, bool hasSoftShadows, int qualityShadows, float shadowDistance);

// The keyword of receiver variants that read maps comparing in the sampler (the shadow-map
// format); -1 when the keyword table is full.
int GetShadowsNativeKeyword();
void SetShadowsNativeKeyword(Tintwork::ShaderPassContext& context, bool on);

// Exactly one of depth, screen and cube; soft and split spheres as the light asks; native
// comparison for spot and directional maps when the device has it.
void SetShadowsKeywords(Tintwork::ShaderPassContext& context, LightType type, int shadowType,
                        ShadowProjection projection, bool screenSpace, bool soft);
void SetNoShadowsKeywords(Tintwork::ShaderPassContext& context);
// World-to-shadow matrices 1 to 3 (0 is the caller's), splits, spheres and cascade scales.
void SetCascadedShadowShaderParams(const Matrix4x4f* worldToShadow, int cascadeCount, const float* splitDistances,
                                   const Vector4f* splitSpheres, const Vector2f& unused,
                                   Tintwork::ShaderPassContext& context);
// "orrery_ShadowFadeCenterAndType" and the distances "_LightShadowData" is made from.
void CalculateLightShadowCenterAndType(const ShadowCullData& data, Vector4f& outCenterAndType, float& outShadowDistance,
                                       float& outFadeDistance);
void CalculateLightShadowFade(const Camera& camera, float strength, float shadowDistance, float fadeDistance,
                              Vector4f& out);

struct ShadowCachingData
{
    RenderTexture* texture = nullptr; // a temporary buffer, the cache's once stored
    Matrix4x4f worldToShadow[4];
    float splitDistances[5] = {};
    Vector4f splitSpheres[4];
    int32_t cascadeCount = 0;
};

class ShadowMapCache;
ShadowMapCache* CreateShadowMapCache();
// Stored textures are not released; null is ignored.
void DestroyShadowMapCache(ShadowMapCache* cache);
// Gives every stored texture back to the render-buffer manager and empties the cache.
void ClearShadowMapCache(ShadowMapCache* cache);
const ShadowCachingData* FindShadowMapInCache(const ShadowMapCache* cache, int32_t lightInstanceID);
void StoreShadowMapInCache(ShadowMapCache* cache, const ShadowCachingData& data, int32_t lightInstanceID);
size_t GetShadowMapCacheSize(const ShadowMapCache* cache);
