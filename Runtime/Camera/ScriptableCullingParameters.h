#pragma once
// What the per-type renderer culling callbacks learn of the camera that culled
// (GlobalCallbacks' rendererCullingType lists): its view matrix, far plane and
// velocity.
//
//   void OnCulled(BaseRenderer** renderers, size_t count, const ScriptableCullingParameters& p,
//                 const Matrix4x4f& worldToView) { ... p.farPlaneWorldWidth ... }
//   GlobalCallbacks::Get().rendererCullingType8.Register(OnCulled);
//
// Filled and read on the main thread during a camera's culling.
// GetScriptableCullingParameters fills the whole record from a camera:
//
//   ScriptableCullingParameters p;
//   if (GetScriptableCullingParameters(camera, false, p)) ... p.cullingWorldToClip, p.shadowCullingPlanes ...
#include "Runtime/Geometry/Primitives.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>

class ScriptableCullingParameters
{
public:
    Matrix4x4f worldToViewMatrix = Matrix4x4f::identity;
    Vector3f cameraVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    float farDistance = 1000.0f;
    // The far plane's width in world units.
    float farPlaneWorldWidth = 0.0f;
    bool isOrthographic = false;

    // The camera's culling mask and planes (CullingParameters' values).
    uint32_t cullingMask = 0xFFFFFFFFu;
    uint64_t sceneCullingMask = uint64_t(1) << 63;
    float shadowDistance = 0.0f;
    uint32_t cullFlags = 0; // CullFlag bits
    Rectf cameraRect;
    Vector3f viewDirection = Vector3f(0.0f, 0.0f, 0.0f);
    float projectionNear = 0.0f, projectionFar = 0.0f, nearPlane = 0.0f, farPlane = 0.0f, aspect = 1.0f;
    Matrix4x4f cameraToWorld = Matrix4x4f::identity;
    Matrix4x4f worldToClip = Matrix4x4f::identity;
    Matrix4x4f clipToWorld = Matrix4x4f::identity;
    // The world-to-clip matrix culling uses: the implicit projection's when the camera's is
    // no plain perspective from the camera's position (an oblique near plane, say).
    Matrix4x4f cullingWorldToClip = Matrix4x4f::identity;
    Matrix4x4f implicitProjection = Matrix4x4f::identity;
    Matrix4x4f stereoWorldToClip[2] = {Matrix4x4f::identity, Matrix4x4f::identity};
    Matrix4x4f worldToCamera = Matrix4x4f::identity;
    // Zero where a normalisation met a length of 1e-5 or less (a camera looking straight up or down).
    Vector3f billboardUp = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f billboardRight = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f cameraForward = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f cameraEulerAngles = Vector3f(0.0f, 0.0f, 0.0f);
    float farPlaneWorldLength = 0.0f;
    Plane shadowCullingPlanes[6];
    Plane shadowCullingPlanesCopy[6];
    // The shadow culling planes' far distance: the far plane, at most the quality's shadow distance.
    float shadowFarDistance = 0.0f;
    float layerCullDistances[32] = {};
    int32_t layerCullSpherical = 0;
    int32_t cameraInstanceID = 0;
    int32_t cameraType = 0;
};

class Camera;
// False, filling nothing, for a camera that is not valid to render. This system has
// no VR device, so a stereo request culls with the camera as it is.
bool GetScriptableCullingParameters(const Camera& camera, bool stereo, ScriptableCullingParameters& out);

struct IndexList;
struct RendererCullData;
// Hands each renderer type with registered callbacks its visible renderers.
void InvokeRendererCullingCallbacks(const IndexList* visible, const RendererCullData* renderers,
                                    const ScriptableCullingParameters& parameters);
