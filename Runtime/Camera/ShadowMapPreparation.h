#pragma once
// Shadow map preparation: for one shadowed light of a camera render, the map's
// size and format, the casters' shadow-casting material parts and every view,
// projection and world-to-shadow matrix (directional cascades fitted and
// snapped to texels, six cube faces for point lights, one view for spot lights),
// packed into one reference-counted header that a job fills.
//
//   ShadowMapJobHeader* header = PrepareShadowMaps(cullResults, activeLight, shadowed.casterBounds);
//   if (header != nullptr)
//   {
//       CompleteFenceInternal(header->fence);   // before reading it
//       header->worldToShadow[0] ...;
//       header->Release();
//   }
//
// PrepareShadowMaps runs on the main thread, the preparation job on a worker and
// writes only its header; the header's count is atomic. No locks.
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/ShadowCullData.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"

#include <atomic>
#include <cstdint>

class CullResults;
class Shader;
class SharedMaterialData;

enum
{
    kMaxShadowCascades = 4,
    // Render-texture formats of shadow maps: colour, depth, depth with native comparison.
    kShadowMapFormatColor = 0,
    kShadowMapFormatDepth = 1,
    kShadowMapFormatShadowmap = 3
};

// The graphics tier's shadow switches; the graphics settings write them once they load.
struct ShadowTierSettings
{
    bool useCascadedShadowMaps = true;
    bool prefer32BitShadowMaps = false;
    bool enableLPPV = true; // light probe proxy volumes
};
ShadowTierSettings& GetShadowTierSettings();

struct ShadowCasterData
{
    const AABB* worldAABB; // inside the header's render-node queue
    uint32_t nodeIndex;
    uint32_t cascadeMask; // bit i: drawn into cascade i
    uint64_t partsBegin;
    uint64_t partsEnd;
};

struct ShadowCasterPartData
{
    int32_t subMeshIndex;
    int32_t subShaderIndex;
    Shader* shader;
    SharedMaterialData* material;
};

struct ShadowCascadeInfo
{
    bool enabled = false;
    Matrix4x4f lightMatrix;
    Matrix4x4f viewMatrix;
    Matrix4x4f projectionMatrix;
    Matrix4x4f viewProjectionMatrix;
    Matrix4x4f shadowMatrix;
    Vector3f sphereCenter;
    float sphereRadius = -1e9f;
    float texelSizeX = 0.0f;
    float texelSizeY = 0.0f;
    float nearSplit = 0.0f;
    float farSplit = 0.0f;
    float nearPlane = 0.0f;
    float farPlane = 0.0f;
};

class ShadowMapJobHeader
{
public:
    // Takes a reference on the light data; count 1.
    ShadowMapJobHeader(const ShadowCullData& cullData, const SharedLightData& light, MinMaxAABB* casterBounds);
    ~ShadowMapJobHeader();
    ShadowMapJobHeader(const ShadowMapJobHeader&) = delete;
    ShadowMapJobHeader& operator=(const ShadowMapJobHeader&) = delete;

    static ShadowMapJobHeader* Create(const ShadowCullData& cullData, const SharedLightData& light,
                                      MinMaxAABB* casterBounds);
    void AddRef() const { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // The last reference destroys the header.
    void Release() const;

    const SharedLightData* lightData;
    MinMaxAABB* casterBounds; // owned by the caller
    ShadowProjection projection = kShadowProjCloseFit;
    int32_t width = 0;
    int32_t height = 0;
    bool cube = false;
    int32_t resolutionShift = 0;
    int32_t customResolution = -1;
    float nearPlaneOffset = 0.0f;
    int32_t renderTextureFormat = kShadowMapFormatDepth;
    int32_t depthFormat = 1;
    Matrix4x4f implicitProjection;
    Matrix4x4f cameraToWorld;
    MinMaxAABB inFrustumCasterBounds;
    ShadowCullData jobData;
    dynamic_array<ShadowCasterData> casters;
    dynamic_array<ShadowCasterPartData> parts;

    // The light, as it was when the header was made.
    LightType lightType;
    float lightRange;
    int32_t shadowType;
    float shadowBias;
    float shadowNormalBias;
    float shadowNearPlane;
    Vector3f lightPosition;
    Vector3f lightForward;
    Matrix4x4f lightLocalToWorld;
    Matrix4x4f lightWorldToLocal;
    float cotanHalfSpotAngle;

    RenderNodeQueue queue;
    Matrix4x4f worldToShadow[kMaxShadowCascades];
    JobFence fence;
    ShadowCascadeInfo cascades[kMaxShadowCascades];
    Vector4f splitSpheres[kMaxShadowCascades];
    float splitDistances[kMaxShadowCascades + 1] = {};
    float splitFractions[kMaxShadowCascades + 1] = {};
    int32_t columns = 1;
    int32_t rows = 1;
    int32_t cascadeWidth = 0;
    int32_t cascadeHeight = 0;
    int32_t cascadeRecordCount = 0;
    int32_t cascadeCount = 1;
    Matrix4x4f faceViews[6];
    Matrix4x4f faceProjections[6];
    Vector3f faceDirections[6];
    Matrix4x4f spotView;
    Matrix4x4f spotProjection;
    bool useCascadedShadowMaps = true;
    bool hasShadows = true;
    bool hasSoftShadows = true;
    bool reversedDepth = false;
    int32_t qualityShadows = 0;
    float shadowDistance = 0.0f;

private:
    mutable std::atomic<int32_t> m_RefCount{1};
};

// A new header whose preparation job is scheduled, or null when there is nothing to render or
// this light's shadows cannot be rendered here.
ShadowMapJobHeader* PrepareShadowMaps(CullResults& results, const ActiveLight& light, MinMaxAABB& casterBounds);
// The job body: casters and parts, then ComputeShadowMapMatrices.
void PrepareShadowMapsJob(ShadowMapJobHeader* header);
// With the header's casters and caster bounds known: cascades, faces or the spot view.
void ComputeShadowMapMatrices(ShadowMapJobHeader& header);

// Five split distances and fractions: cascade i covers [d[i], d[i + 1]]; entries past the count
// continue the last one by 1.01.
void CalculateCascadeSplits(int cascadeCount, float nearDistance, float shadowDistance, float split2,
                            const Vector3f& split4, float outDistances[5], float outFractions[5]);
int CalculateShadowMapSize(const ShadowCullData& data, LightType type, const Vector2f& projectedSize,
                           int resolutionShift, int customResolution);
int GetMaxShadowMapSize(LightType type, int customResolution, int resolutionShift);
void CullDirectionalCascades(dynamic_array<ShadowCasterData>& casters, const ShadowCascadeInfo* cascades,
                             int cascadeCount, const Matrix4x4f& lightLocalToWorld, const Vector3f& lightForward,
                             const ShadowCullData& data, ShadowProjection projection);
float GetShadowVolumeLengthFromCasterAndFrustumAndLightDir(const Vector3f& lightDirection, const Vector3f& center,
                                                           float radius, const Plane* planes, int planeCount);
struct ShadowCapsule
{
    Vector3f start;
    Vector3f end;
    float radius;
};
// Both end points' squared distances plus the capsule's squared radius below the sphere's.
bool IsCapsuleInsideSphere(const ShadowCapsule& capsule, const Sphere& sphere);
// The projection; with reversed depth its z row negated.
void GetProjMatrixForShadowToWorldComposition(bool reversedDepth, const Matrix4x4f& projection, Matrix4x4f& out);

namespace shadow_map_preparation_detail
{
// Right, up and back of each cube face, +X to -Z: a face's view is the transposed basis
// (point-light shadow faces, and the sky rendered into the realtime-GI environment).
extern const Vector3f kCubemapOrthoBases[6][3];
} // namespace shadow_map_preparation_detail
