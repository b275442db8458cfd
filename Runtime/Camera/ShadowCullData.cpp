/*
 * Copies a camera's matrices, planes and projection values into one snapshot and derives from them
 * the range in which shadows are wanted. That range is a sphere ahead of the camera for stable
 * fit, or a far plane pulled in to the shadow distance for close fit. IsObjectWithinShadowRange
 * then tests boxes against whichever of the two the setup chose.
 */
#include "Runtime/Camera/ShadowCullData.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Culling.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Intersection.h"

#include <algorithm>
#include <cmath>

void SetupShadowCullData(const Camera& camera, const CullingParameters& cp,
                         const SceneCullingParameters* sceneCullParameters, float shadowDistance,
                         ShadowProjection projection, ShadowCullData& out)
{
    out.cameraToWorld = camera.GetCameraToWorldMatrix();
    out.cameraWorldToClip = camera.GetWorldToClipMatrix();
    InvertMatrix4x4_Full(out.cameraWorldToClip.GetPtr(), out.clipToWorld.GetPtr());
    out.cameraCullingWorldToClip = cp.worldToClipMatrix;
    // Null scene parameters count as a mono cull. In stereo both eyes get the one culling matrix.
    const bool stereo = sceneCullParameters != nullptr && sceneCullParameters->isStereo;
    if (stereo)
        out.stereoEyeWorldToClip[0] = out.stereoEyeWorldToClip[1] = cp.worldToClipMatrix;
    camera.GetImplicitProjectionMatrix(camera.GetProjectionNear(), camera.GetProjectionFar(), camera.GetFov(),
                                       camera.GetAspect(), out.implicitProjection);
    out.lodMatrix = cp.worldToClipMatrix;
    out.cullingMask = cp.cullingMask;
    out.position = camera.GetPosition();
    const Vector3f forward = out.cameraToWorld.GetAxisZ();
    // The camera looks down its negative z axis.
    const float length = Magnitude(forward);
    // A camera matrix with a collapsed z axis falls back to +z, so the direction keeps unit
    // length.
    out.viewDir = length > 1e-6f ? -forward / length : Vector3f(0.0f, 0.0f, 1.0f);
    const Rectf rect = camera.GetCameraRect(true, true);
    out.viewWidth = rect.width;
    out.viewHeight = rect.height;
    out.isStereo = stereo ? 1 : 0;
    out.isOrthographic = camera.GetOrthographic() ? 1 : 0;
    out.orthoSize = camera.GetOrthographicSize();
    out.cameraPixelHeight = int32_t(rect.height);
    float farBase = 0.0f;
    Plane planes[6];
    camera.CalculateFrustumPlanes(planes, cp.worldToClipMatrix, camera.GetFar(), farBase, false);
    out.farPlaneBase = farBase;
    std::copy(planes, planes + 6, out.cameraCullPlanes);
    std::copy(cp.cullingPlanes, cp.cullingPlanes + 6, out.shadowCullPlanes);
    // Only the far plane differs from the camera's culling planes: its normal stays and its
    // distance becomes the base plus the range. With a far distance of 1000 and a shadow distance
    // of 150 it sits at base + 150.
    out.shadowCullPlanes[5].distance = farBase + std::min(camera.GetFar(), shadowDistance);

    if (projection == kShadowProjStableFit)
    {
        // The sphere ends exactly at the shadow distance along the view, as k * d + (1 - k) * d =
        // d. With a 60 degree field of view and d = 150, k is about 0.267, the centre lies 40
        // ahead and the radius is 110. CalculateDirectionalCascade repeats this formula for k, so
        // the two must change together.
        const float k =
            out.isOrthographic ? 0.4f : 0.4f * std::min(std::max(1.0f - camera.GetFov() / 180.0f, 0.0f), 1.0f);
        out.shadowCullCenter = out.position + out.viewDir * (k * shadowDistance);
        out.shadowCullRadius = (1.0f - k) * shadowDistance;
        out.useSphereCulling = 1;
    }
    else
    {
        out.shadowCullCenter = Vector3f(0.0f, 0.0f, 0.0f);
        // Large enough to hold any practical scene, while its square, 1e30, still fits a float.
        out.shadowCullRadius = 1e15f;
        out.useSphereCulling = 0;
    }
    out.shadowCullSquareRadius = out.shadowCullRadius * out.shadowCullRadius;
    out.shadowDistance = shadowDistance;
    out.projectionNear = camera.GetProjectionNear();
    out.projectionFar = camera.GetProjectionFar();
    out.farPlaneDistance = camera.GetFar();
    out.nearPlaneDistance = camera.GetNear();
    out.fieldOfView = camera.GetFov();
    out.aspect = camera.GetAspect();
    out.shadowDistanceRatio = out.projectionFar > 0.0f ? shadowDistance / out.projectionFar : 0.0f;
    std::copy(camera.GetLayerCullDistances(), camera.GetLayerCullDistances() + 32, out.layerCullDistances);
    out.layerCullSpherical = cp.layerCull == 2 ? 1 : 0;
    // Only the pointer is kept, so the scene parameters must live as long as the snapshot is read.
    out.sceneCullParameters = sceneCullParameters;
}

bool IsObjectWithinShadowRange(const ShadowCullData& data, const AABB& bounds)
{
    if (data.useSphereCulling)
    {
        // A centre inside the sphere settles the cheap case; the box test is needed only for
        // centres outside.
        if (SqrMagnitude(bounds.m_Center - data.shadowCullCenter) <= data.shadowCullSquareRadius)
            return true;
        return IntersectAABBSphere(bounds, Sphere(data.shadowCullCenter, data.shadowCullRadius));
    }
    // Only plane 5, the far one, is tested, so a box beside or behind the view still counts as in
    // range.
    return IntersectAABBPlaneBounds(bounds, &data.shadowCullPlanes[5], 1);
}
