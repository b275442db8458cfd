/*
 * Takes a snapshot of one camera into a single record for culling: matrices, clip distances,
 * billboard axes, velocity, layer distances and the six planes that bound shadow culling. Plain
 * camera values are copied first, then the values derived from them. The order matters in the
 * middle: the frustum check needs clipToWorld and may replace the culling matrix, and the shadow
 * planes are cut from whichever matrix results. The helpers hold no state, and the record is the
 * sole output.
 */
#include "Runtime/Camera/ScriptableCullingParameters.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Culling.h"
#include "Runtime/Geometry/FrustumGeometry.h"
#include "Runtime/Graphics/QualitySettings/QualitySettings.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>

namespace scriptable_culling_detail
{
Vector3f NormalizeOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    // Below the threshold a direction would be mostly rounding noise, so the caller gets a zero
    // vector and no division by zero happens.
    return length > 1e-5f ? v / length : Vector3f(0.0f, 0.0f, 0.0f);
}

Matrix4x4f Inverse(const Matrix4x4f& m)
{
    Matrix4x4f out = Matrix4x4f::identity;
    InvertMatrix4x4_Full(m.GetPtr(), out.GetPtr());
    return out;
}

// Whether the frustum of clipToWorld is a plain perspective frustum seen from `position`:
// each far corner lies where its near corner, pushed out by far / near, would.
bool IsPlainPerspectiveFrustum(const Matrix4x4f& clipToWorld, const Vector3f& position, float ratio)
{
    Vector3f corners[8];
    GetFrustumPoints(clipToWorld, corners);
    for (int i = 0; i < 4; i++)
    {
        const Vector3f& nearCorner = corners[i];
        const Vector3f& farCorner = corners[i + 4];
        const Vector3f predicted = position + (nearCorner - position) * ratio;
        // Both sides are squared, so 0.01 allows a miss of a tenth of the edge's length: an edge
        // 100 units long tolerates 10.
        if (SqrMagnitude(predicted - farCorner) > 0.01f * SqrMagnitude(farCorner - nearCorner))
            return false;
    }
    return true;
}
} // namespace scriptable_culling_detail

using namespace scriptable_culling_detail;

bool GetScriptableCullingParameters(const Camera& camera, bool, ScriptableCullingParameters& out)
{
    if (!camera.IsValidToRender())
        return false;
    CullingParameters culling;
    camera.CalculateCullingParameters(culling);
    out.cullingMask = camera.GetCullingMask();
    out.sceneCullingMask = culling.sceneCullingMask;
    out.shadowDistance = camera.GetFar();
    out.cullFlags = kCullFlagNeedsLighting | (camera.GetOcclusionCulling() ? kCullFlagOcclusionCull : 0u);
    out.cameraRect = camera.GetCameraRect(true, true);
    out.cameraToWorld = camera.GetCameraToWorldMatrix();
    // A camera looks down its own negative z axis, so the third column is negated to give the
    // direction of view.
    out.viewDirection = NormalizeOrZero(
        -Vector3f(out.cameraToWorld.Get(0, 2), out.cameraToWorld.Get(1, 2), out.cameraToWorld.Get(2, 2)));
    out.projectionNear = camera.GetProjectionNear();
    out.projectionFar = camera.GetProjectionFar();
    out.nearPlane = camera.GetNear();
    out.farPlane = camera.GetFar();
    out.aspect = camera.GetAspect();
    out.worldToCamera = camera.GetWorldToCameraMatrix();
    out.worldToClip = camera.GetWorldToClipMatrix();
    out.clipToWorld = Inverse(out.worldToClip);

    const Transform* transform =
        camera.GetGameObjectPtr() != nullptr ? camera.GetGameObject().QueryTransform() : nullptr;
    // Without a transform the billboard axes, forward and Euler angles keep whatever the caller's
    // record held.
    if (transform != nullptr)
    {
        Vector3f localUp = transform->InverseTransformDirection(Vector3f(0.0f, 1.0f, 0.0f));
        // Dropping local z leaves the part of world up that lies in the view plane. Looking
        // straight up or down leaves almost nothing, so billboardUp becomes zero and the cross
        // product makes billboardRight zero too.
        localUp.z = 0.0f;
        out.billboardUp = NormalizeOrZero(transform->TransformDirection(localUp));
        out.billboardRight =
            NormalizeOrZero(Cross(transform->TransformDirection(Vector3f(0.0f, 0.0f, -1.0f)), out.billboardUp));
        out.cameraForward = transform->TransformDirection(Vector3f(0.0f, 0.0f, 1.0f));
        out.cameraEulerAngles = QuaternionToEuler(transform->GetRotation(), math::kOrderZXY);
    }
    out.cameraVelocity = camera.GetVelocity();
    out.farPlaneWorldLength = camera.CalculateFarPlaneWorldSpaceLength();

    camera.GetImplicitProjectionMatrix(out.projectionNear, out.projectionFar, camera.GetFov(), out.aspect,
                                       out.implicitProjection);
    out.cullingWorldToClip = out.worldToClip;
    if (!camera.GetOrthographic() && out.projectionNear > 0.0f &&
        !IsPlainPerspectiveFrustum(out.clipToWorld, culling.position, out.projectionFar / out.projectionNear))
    {
        // worldToClip keeps the camera's own projection; clipToWorld is inverted again so that it
        // matches the matrix culling uses.
        MultiplyMatrices4x4(out.implicitProjection, out.worldToCamera, out.cullingWorldToClip);
        out.clipToWorld = Inverse(out.cullingWorldToClip);
    }

    // Without a render pipeline shadows reach no further than the quality level allows.
    const float shadowFar = std::min(out.farPlane, QualitySettings::GetShadowDistanceForRendering());
    float farBase = 0.0f;
    camera.CalculateFrustumPlanes(out.shadowCullingPlanes, out.cullingWorldToClip, shadowFar, farBase, true);
    std::copy(out.shadowCullingPlanes, out.shadowCullingPlanes + 6, out.shadowCullingPlanesCopy);
    out.shadowFarDistance = farBase;

    std::copy(camera.GetLayerCullDistances(), camera.GetLayerCullDistances() + 32, out.layerCullDistances);
    out.layerCullSpherical = culling.layerCull == 2 ? 1 : 0;
    out.stereoWorldToClip[0] = out.stereoWorldToClip[1] = out.worldToClip;
    out.cameraInstanceID = camera.GetInstanceID();
    out.cameraType = camera.GetCameraType();

    // What the per-type renderer callbacks read.
    out.worldToViewMatrix = out.worldToCamera;
    out.farDistance = out.farPlane;
    out.isOrthographic = camera.GetOrthographic();
    // Full height times aspect. Orthographic size 5 at aspect 2 gives 20; a 90 degree field of
    // view with far plane 100 and aspect 1.5 gives 2 * 100 * 1 * 1.5 = 300.
    out.farPlaneWorldWidth =
        camera.GetOrthographic()
            ? 2.0f * camera.GetOrthographicSize() * out.aspect
            : 2.0f * out.farPlane * std::tan(camera.GetFov() * 0.5f * float(M_PI) / 180.0f) * out.aspect;
    return true;
}
