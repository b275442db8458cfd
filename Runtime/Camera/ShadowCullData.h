#pragma once
// The per-cull snapshot of a camera's culling state that light culling and the
// shadow code read: matrices, planes (camera far and shadow far), the shadow
// sphere, per-layer cull distances and the camera's projection values.
//
//   ShadowCullData data;
//   SetupShadowCullData(camera, sceneCullingParameters, &sceneCullingParameters,
//                       std::min(camera.GetFar(), QualitySettings::GetShadowDistanceForRendering()),
//                       quality.shadowProjection, data);
//   if (data.useSphereCulling) ... data.shadowCullCenter, data.shadowCullRadius
//
// Filled on the main thread during culling, read-only afterwards (main thread and jobs).
#include "Runtime/Geometry/Primitives.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>

class Camera;
struct CullingParameters;
struct SceneCullingParameters;

enum ShadowProjection : int32_t
{
    kShadowProjCloseFit = 0,
    kShadowProjStableFit = 1 // each cascade enclosed in a bounding sphere
};

struct ShadowCullData
{
    Matrix4x4f cameraToWorld;
    Matrix4x4f clipToWorld;
    Matrix4x4f cameraCullingWorldToClip;
    Matrix4x4f cameraWorldToClip;
    Matrix4x4f stereoEyeWorldToClip[2];
    Matrix4x4f implicitProjection;
    Matrix4x4f lodMatrix;
    uint32_t cullingMask = 0xFFFFFFFFu;
    Vector3f position;
    Vector3f viewDir;
    float viewWidth = 0.0f;
    float viewHeight = 0.0f;
    uint8_t isStereo = 0;
    uint8_t isOrthographic = 0;
    float orthoSize = 0.0f;
    int32_t cameraPixelHeight = 0;
    float farPlaneBase = 0.0f;
    Plane cameraCullPlanes[6];
    Plane shadowCullPlanes[6];
    Vector3f shadowCullCenter;
    float shadowCullRadius = 0.0f;
    float shadowCullSquareRadius = 0.0f;
    uint8_t useSphereCulling = 0;
    float shadowDistance = 0.0f;
    float projectionNear = 0.0f;
    float projectionFar = 0.0f;
    float farPlaneDistance = 0.0f; // the camera's far clip distance
    float nearPlaneDistance = 0.0f;
    float fieldOfView = 0.0f;
    float aspect = 1.0f;
    float shadowDistanceRatio = 0.0f; // shadow distance / projection far
    float layerCullDistances[32] = {};
    uint8_t layerCullSpherical = 0;
    const SceneCullingParameters* sceneCullParameters = nullptr; // not owned
};

// The culling parameters are the camera's (Camera::CalculateCullingParameters).
void SetupShadowCullData(const Camera& camera, const CullingParameters& cullingParameters,
                         const SceneCullingParameters* sceneCullParameters, float shadowDistance,
                         ShadowProjection projection, ShadowCullData& out);

// With the shadow sphere in use: the box centre inside the sphere or the box touching it;
// otherwise the box in front of the shadow-culling far plane.
struct AABB;
bool IsObjectWithinShadowRange(const ShadowCullData& data, const AABB& bounds);
