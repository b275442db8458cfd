#pragma once
// Culling inputs and outputs, and the jobs that turn the five renderer groups
// into visible index lists:
//
//   CullResults results;
//   camera.Cull(results);                                // fills results.cullingOutput
//   results.cullingOutput.visible[1];                    // dynamic renderers, ascending indices
//
//   // Alone, as the camera does:
//   CullDynamicScene(fence, JobFence(), sceneParameters, output);
//   CompleteFenceInternal(fence);
//
// Scheduling and reading on the main thread; the group jobs write disjoint
// slices of their group's list and the combine step compacts it.
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/ShadowCullData.h"
#include "Runtime/Camera/ShaderReplaceData.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Primitives.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Matrix4x4.h"

#include <cstdint>
#include <vector>

enum
{
    kRendererGroupCount = 5,
    kMinCullIndicesPerJob = 256
};

enum CullFlag : uint32_t
{
    kCullFlagForceEvenIfCameraIsNotActive = 1,
    kCullFlagOcclusionCull = 2,
    kCullFlagNeedsLighting = 4,
    kCullFlagStereo = 8
};

struct IndexList
{
    int32_t* items = nullptr;
    int32_t size = 0;
    int32_t capacity = 0;
};
void InitIndexList(IndexList& list, int capacity);
void DestroyIndexList(IndexList& list);

struct RendererCullData
{
    const AABB* bounds = nullptr;
    const SceneNode* nodes = nullptr;
    uint64_t count = 0;
};

struct CullingOutput
{
    IndexList visible[kRendererGroupCount];
    bool useOcclusionCulling = false;
};

struct LODParameters
{
    int32_t isOrthographic = 0;
    Vector3f cameraPosition;
    float fieldOfView = 60.0f;
    float orthoSize = 5.0f;
    int32_t cameraPixelHeight = 0;
};

struct CullingParameters
{
    LODParameters lodParameters;
    Plane cullingPlanes[10];
    int32_t cullingPlaneCount = 0;
    uint32_t cullingMask = 0xFFFFFFFFu;
    uint64_t sceneCullingMask = uint64_t(1) << 63;
    float layerFarCullDistances[32] = {};
    int32_t layerCull = 0; // 0 none, 1 planar, 2 spherical
    Matrix4x4f worldToClipMatrix = Matrix4x4f::identity;
    Vector3f position;
};

struct SceneCullingParameters : CullingParameters
{
    RendererCullData renderers[kRendererGroupCount];
    // One mask byte per LOD group; null when no LOD group manager exists.
    const uint8_t* const* lodDataArrays = nullptr;
    bool useShadowmask = false;
    bool needsLighting = false;
    bool isStereo = false;
    int32_t renderingPath = 1;
};

// One shadow-casting light of a cull; ShadowCasterCulling.h fills it behind its fence.
struct ShadowedLight
{
    int32_t lightIndex = -1; // into the cull's active lights
    MinMaxAABB casterBounds;
    bool wantsBounds = true;
    CullingOutput casters;
    JobFence fence;
    SceneCullingParameters cullingParameters;
};

// The node tests: integer masks first, then the per-layer distance.
bool IsNodeVisibleFast(const SceneNode& node, const SceneCullingParameters& parameters);
bool IsNodeVisibleSlow(const SceneNode& node, const AABB& box, const CullingParameters& parameters);
inline bool IsNodeVisible(const SceneNode& node, const AABB& box, const SceneCullingParameters& parameters)
{
    return IsNodeVisibleFast(node, parameters) && IsNodeVisibleSlow(node, box, parameters);
}

// Schedules one job set over the groups with renderers (at least 256 indices a job).
void CullDynamicScene(JobFence& fence, const JobFence& dependsOn, const SceneCullingParameters& parameters,
                      CullingOutput& output);
// Joins the survivors of each block (rangesTotal from startIndex) into one list from item 0.
struct BlockRange;
void CompactBlockRanges(IndexList& list, const BlockRange* ranges, size_t blockCount);
// min/max of the listed boxes; an empty list gives the inverted infinite box.
MinMaxAABB CombineBoundingVolumes(const AABB* boxes, const IndexList& list);

// One camera's culling, for one render.
class SharedRendererScene;

class CullResults
{
public:
    CullResults();
    ~CullResults();
    CullResults(const CullResults&) = delete;
    CullResults& operator=(const CullResults&) = delete;

    // Allocates the visible lists with each group's count as capacity.
    void InitDynamic(const RendererCullData* renderers);
    void Sync();

    JobFence dynamicCullFence;
    CullingOutput cullingOutput;
    // Lights (LightManager.h): filled by CullLights, final after SyncActiveLights.
    ActiveLights activeLights;
    ShadowCullData shadowCullData;
    JobFence localLightCullFence;
    JobFence activeLightsFence;
    SceneCullingParameters sceneCullingParameters;
    // Reserved by CullLights for every active light, so that jobs may append.
    dynamic_array<ShadowedLight> shadowedLights;
    dynamic_array<BaseRenderer*> willRenderRenderers;
    // The terrains' trees, the fifth renderer group (ITerrainManager::CollectTreeRenderers).
    std::vector<SceneNode> treeNodes;
    std::vector<AABB> treeBounds;
    bool isCulled = false;

    // The render loops' snapshot of this cull (SharedRendererScene.h): made on the
    // first call, when the camera renders; the results hold one reference.
    SharedRendererScene* GetOrCreateSharedRendererScene();
    void DestroySharedRendererScene();
    SharedRendererScene* sharedRendererScene = nullptr;
    // Set by Camera::StandaloneCull for a render with a replacement shader; none otherwise.
    ShaderReplaceData shaderReplaceData;
};

// Culling-output callbacks: run after the visible lists are complete.
typedef void CullingOutputReadyCallback(const IndexList* visible, const RendererCullData* renderers);
void RegisterCullingOutputReadyCallback(CullingOutputReadyCallback* callback);
void UnregisterCullingOutputReadyCallback(CullingOutputReadyCallback* callback);
void InvokeCullingOutputReadyCallbacks(const IndexList* visible, const RendererCullData* renderers);

// Sends "OnWillRenderObject" to each renderer with the scene's prevent flag raised.
void InvokeOnWillRenderObject(const dynamic_array<BaseRenderer*>& renderers);
