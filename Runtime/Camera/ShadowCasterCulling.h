#pragma once
// Shadow caster culling: per shadowed light of a camera cull, the renderers that
// can throw a shadow into the visible part of the camera's shadow range.
//
//   // In the camera cull (CullLights), for the directional lights first:
//   FindShadowCastingLights(results.activeLights, results.shadowedLights, 0, numDirLights);
//   CullDirectionalShadowCasters(int(results.shadowedLights.size()), scp, results);
//   // ...and for spot and point lights once they are known (a light culling job):
//   CullLocalLightShadowCasters(first, end, false, results);
//   // Reading, after the fence:
//   ShadowedLight& light = results.shadowedLights[activeLight.shadowedLightIndex];
//   CompleteFenceInternal(light.fence);
//   light.casters.visible[1];   // dynamic casters; light.casterBounds their world box
//
// A light's caster volume is bounded by at most ten planes: the frustum planes
// facing the light and planes through the frustum's silhouette edges and the
// light (CalculateShadowCasterCull). Scheduling runs on the main thread (or in
// the light culling job); the block jobs write disjoint slices of their group's
// list and their own bounds, the combine step compacts. No locks.
#include "Runtime/Camera/Culling.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/ShadowCullData.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Primitives.h"
#include "Runtime/Math/Matrix4x4.h"

#include <cstdint>

enum
{
    kMaxShadowCasterCullPlanes = 10,
    kMinShadowCasterIndicesPerJob = 4096
};

struct ShadowCasterCull
{
    Plane planes[kMaxShadowCasterCullPlanes];
    int32_t count = 0;
};

// Frustum planes in the order left, right, bottom, top, near, far. The light vector is the
// forward direction of a directional light and the position of any other light;
// alreadyTested (may be null) marks planes that need no plane of their own.
void CalculateShadowCasterCull(bool orthographic, const Plane frustum[6], const Matrix4x4f& clipToWorld,
                               const Vector3f& cameraPosition, float nearScale, float farScale, LightType lightType,
                               const Vector3f& lightVector, ShadowCasterCull& out, const bool* alreadyTested);
// The plane through the edge shared by frustum planes a and b (running along plane c) and the
// light; false when the edge and the light span no plane.
bool AddShadowCasterCullPlane(bool orthographic, const Plane frustum[6], const Matrix4x4f& clipToWorld,
                              const Vector3f& cameraPosition, float nearScale, float farScale, int a, int b, int c,
                              LightType lightType, const Vector3f& lightVector, Plane& out);

// The level-of-detail data, the planes and the mask; no layer distances, the default scene mask.
void CalculateCustomCullingParameters(CullingParameters& out, const LODParameters& lod, uint32_t cullingMask,
                                      const Plane* planes, int planeCount);
// As ExtractProjectionPlanes, with a finite far plane for a degenerate matrix.
void ExtractProjectionPlanesRobust(const Matrix4x4f& m, Plane* planes);

// The scene-side caster tests. A context per light and renderer group.
struct ShadowCasterCullContext
{
    const ShadowCullData* cullData = nullptr;
    uint32_t cullingMask = 0xFFFFFFFFu;
    bool excludeLightmapped = false;
    // Spot lights: the light's frustum planes and its view-projection.
    Plane spotPlanes[6];
    Matrix4x4f spotWorldToClip;
    // Point lights: the light's sphere (centre, radius).
    Vector4f pointSphere;
};

bool CullCastersCommon(const ShadowCasterCullContext& context, const SceneNode& node, const AABB& box);
// The indices in [begin, end) whose boxes pass the planes, written from the start of the list.
void CullShadowCastersWithoutUmbra(IndexList& list, const CullingParameters& parameters, const AABB* boxes,
                                   size_t begin, size_t end);
// Keeps the nodes passing both visibility tests, shadows-only renderers included.
void ProcessShadowsIndexListIsNodeVisibleInOut(const SceneCullingParameters& parameters, const SceneNode* nodes,
                                               const AABB* boxes, IndexList& list);
void CullDirectionalShadows(IndexList& list, const SceneNode* nodes, const AABB* boxes,
                            const ShadowCasterCullContext& context);
void CullPointShadows(IndexList& list, const SceneNode* nodes, const AABB* boxes,
                      const ShadowCasterCullContext& context);
void CullSpotShadows(IndexList& list, const SceneNode* nodes, const AABB* boxes,
                     const ShadowCasterCullContext& context);

// Shadow-mask casters, or casters whose light is baked into their lightmaps, stay out of the map.
bool ShouldExcludeLightmappedShadowCasters(const SharedLightData& light, bool useShadowmask);
// Grows out by every box; nothing when out is null.
void CombineOutputShadowCasterBounds(const MinMaxAABB* boxes, int count, MinMaxAABB* out);

// A shadowed light's record for every active light in [begin, end) whose shadows are in view
// and whose shadow type is not none; the others get shadowedLightIndex -1.
void FindShadowCastingLights(ActiveLights& lights, dynamic_array<ShadowedLight>& shadowed, size_t begin, size_t end);
// The light's culling outputs and the culling parameters of its caster volume.
void PrepareParametersCullShadowCasters(const ActiveLight& light, const ShadowCullData& cullData,
                                        SceneCullingParameters& lightParameters, ShadowedLight& shadowed);

// Caster culling of the shadowed lights first..end-1 (spot and point lights).
void CullLocalLightShadowCasters(int first, int end, bool unused, CullResults& results);
// Caster culling of the first count shadowed lights (the directional ones); nothing when count is 0
// or the cull does not prepare lighting.
void CullDirectionalShadowCasters(int count, const SceneCullingParameters& parameters, CullResults& results);
