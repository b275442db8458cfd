#pragma once
// The registry of the lights enabled on active game objects, in the order they
// were enabled, and the per-camera culling that turns it into the camera's
// ActiveLights: directional lights (the main one first), then on-screen spot,
// on-screen point, off-screen spot and off-screen point lights, each record with
// one reference on its light's SharedLightData.
//
//   LightManager::InitializeClass();                       // by RenderSettings' class start-up
//   GetLightManager().AddLight(light);                     // by Light::AddToManager
//   CullLights(sceneCullingParameters, cullResults);       // by the camera's cull
//   SyncActiveLights(cullResults);                         // before reading the lights
//   const ActiveLights& lights = cullResults.activeLights;
//   for (size_t i = 0; i < lights.numDirLights; i++) lights.lights[i].lightData->m_FinalColor ...
//
// The manager, gathering and scheduling run on the main thread; local light
// culling runs in job blocks of at least 16 lights and the records are added by
// a job behind CullResults::activeLightsFence. No locks.
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/ShadowCullData.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/IntrusiveList.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Transform/TransformDispatchInterface.h"

#include <cstdint>
#include <vector>

class CullResults;
struct IndexList;
struct SceneCullingParameters;

class ActiveLight
{
public:
    const SharedLightData* lightData = nullptr; // one reference held
    LightBakingOutput bakingOutput;
    int32_t shadowedLightIndex = -1;
    bool shadowsInView = false;
    bool isOnScreen = false;
    LightmapModeForRender lightmapMode = kLightmapModeRealtime;
    uint32_t cullingMask = 0;
    bool crossesNearPlane = false;
    bool crossesFarPlane = false;
    AABB worldBounds;
    Rectf screenRects[2];
    bool isStereo = false;
    bool hasCookie = false;
    TextureRef cookieTextureRef;
    LightRenderMode renderMode = kLightRenderModeAuto;
    LightType lightType = kLightPoint;
    Vector4f boundingSphere = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    Vector3f position;
    float range = 0.0f;
    float luminance = 0.0f;
    bool isOffScreen = false;
    float visibilityFade = 1.0f;
};

class ActiveLights
{
public:
    ActiveLights();
    // Drops the reference of every record.
    ~ActiveLights();
    ActiveLights(const ActiveLights&) = delete;
    ActiveLights& operator=(const ActiveLights&) = delete;
    // Releases every record and zeroes the counts and flags.
    void Clear();

    dynamic_array<ActiveLight> lights;
    bool hasMainLight = false;
    uint64_t numDirLights = 0;
    uint64_t numSpotLights = 0;
    uint64_t numPointLights = 0;
    uint64_t numOffScreenSpotLights = 0;
    uint64_t numOffScreenPointLights = 0;
    bool hasDirLightShadows = false;
    bool hasDirLightsMixedMode2 = false;
    bool hasLocalLightsMixedMode2 = false;
};

// Copies the records, counts and flags, with a new reference on every record's light data.
void CopyActiveLights(const ActiveLights& from, ActiveLights& to);

class LocalLightCullingParameters
{
public:
    Plane viewPlane;
    float farDistance = 0.0f;
    bool shadowsInRange = false;
    uint32_t cullingMask = 0xFFFFFFFFu;
};

class LightManager
{
public:
    typedef List<ListNode<Light>> Lights;

    static void InitializeClass();
    static void CleanupClass();

    void AddLight(Light* light);
    void RemoveLight(Light* light);
    Lights& GetAllLights() { return m_Lights; }
    size_t CountLights() const;
    std::vector<Light*> GetLights(LightType type, int layer) const;

    bool IsLightTransformDataUpToDate(const Light* light) const;
    void UpdateAllLightTransformData();
    static TransformChangeSystemHandle kSystemTRS;

private:
    Lights m_Lights;
};

LightManager& GetLightManager();
// Null outside the render settings' class start-up and shut-down.
LightManager* GetLightManagerPtr();

// Realtime lighting: not fully baked, a shared culling-mask bit, intensity of at least 0.001, valid to render.
bool IsValidRealtimeLight(const SharedLightData& light, LightType unused, uint32_t cullingMask);
// The brightest registered directional light (with realtimeOnly, only valid realtime ones), or null.
Light* FindBrightestDirectionalLight(bool realtimeOnly);
// The index in the list GetBrightestDirectionalLightIndex would pick, -1 when none qualifies.
int GetBrightestDirectionalLightIndex(const Light* const* lights, size_t count);
float GetLightLuminance(const SharedLightData& light);

// The per-camera steps, in the order CullLights runs them.
void FindActiveLights(dynamic_array<Light*>& directionalLights, const SharedLightData** lightData, Vector4f* spheres,
                      dynamic_array<uint8_t>& shadowFlags, const ShadowCullData& cullData, int& localCount);
void AddDirectionalLights(Light* const* lights, size_t count, ActiveLights& out);
void SetupActiveDirectionalLight(const Light& light, ActiveLight& out);
void InitLocalLightCullingParameters(const ShadowCullData& cullData, LocalLightCullingParameters& out);
void AddActiveCustomLights(const LocalLightCullingParameters& parameters, const CullResults& results,
                           ActiveLights& customLights);
void CullLocalLights(JobFence& fence, const JobFence& dependsOn, const SceneCullingParameters& sceneParameters,
                     int localCount, const Vector4f* spheres, IndexList& visible, IndexList& offScreen, float* fades,
                     Rectf* screenRects, TargetEyeMask* eyeMasks, const SharedLightData* const* lightData,
                     const ShadowCullData& cullData);
void AddActiveLocalLights(const ShadowCullData& cullData, const LocalLightCullingParameters& parameters,
                          const SharedLightData* const* lightData, const Vector4f* spheres, const IndexList& visible,
                          const float* fades, IndexList& offScreen, ActiveLights& out, const ActiveLights& customLights,
                          const Rectf* screenRects, const TargetEyeMask* eyeMasks);

// Shared with particle lights.
void CalculateLightScreenBounds(const ShadowCullData& cullData, const SharedLightData& light, Rectf* outRects,
                                TargetEyeMask& outEyeMask);
void SetupActiveLocalLight(const LocalLightCullingParameters& parameters, const ShadowCullData& cullData,
                           const Vector4f& sphere, const Rectf* rects, bool stereo, bool onScreen, float fade,
                           ActiveLight& out);

// The camera cull's hand-off: gathers the lights into results.activeLights (directional ones at
// once, local ones on jobs behind results.activeLightsFence). No lights and no custom providers:
// no job.
void CullLights(const SceneCullingParameters& sceneParameters, CullResults& results);
// Completes the light jobs of the cull; the active lights are final afterwards.
void SyncActiveLights(CullResults& results);
