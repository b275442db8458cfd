// The culling record a camera gives its cull: the culling matrix of an oblique
// projection, the billboard axes and the shadow culling distance.
#include "Runtime/Camera/ScriptableCullingParameters.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Camera/Tests/ShadowTestSupport.h"
#include "Runtime/Math/Quaternion.h"

#include <gtest/gtest.h>

#include <cmath>

namespace scriptable_culling_tests
{
using camera_tests::CameraWorld;

// Each component gets its own strict absolute tolerance of 1e-4, which suits the unit axes and
// zero vectors compared here. It would be too tight for large world coordinates.
bool Near(const Vector3f& a, const Vector3f& b)
{
    return std::fabs(a.x - b.x) < 1e-4f && std::fabs(a.y - b.y) < 1e-4f && std::fabs(a.z - b.z) < 1e-4f;
}

// The second matrix is the reference: its elements scale the tolerance, with a floor of 1. An
// element of 1000 may be off by 0.01, one of 0.2 still by 1e-5, so entries near zero don't demand
// an exact match.
bool SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b)
{
    for (int i = 0; i < 16; i++)
        if (std::fabs(a.m_Data[i] - b.m_Data[i]) > 1e-5f * std::max(1.0f, std::fabs(b.m_Data[i])))
            return false;
    return true;
}

TEST(ScriptableCullingParameters, AnObliqueProjectionIsCulledWithTheImplicitOne)
{
    CameraWorld world;
    Camera& camera = world.MakeCamera(Vector3f(0, 0, -10));
    ScriptableCullingParameters plain;
    ASSERT_TRUE(GetScriptableCullingParameters(camera, false, plain));
    // Baseline: without a tilt the two matrices agree, so the difference found further down can
    // only come from the oblique projection.
    EXPECT_TRUE(SameMatrix(plain.cullingWorldToClip, plain.worldToClip));
    EXPECT_EQ(kCullFlagNeedsLighting | kCullFlagOcclusionCull, plain.cullFlags);
    EXPECT_TRUE(Near(Vector3f(0, 0, 1), plain.cameraForward));

    // Tilt the near plane: the projection's third row takes a share of x.
    Matrix4x4f oblique = camera.GetProjectionMatrix();
    oblique.Get(2, 0) = 0.4f;
    camera.SetProjectionMatrix(oblique);
    ScriptableCullingParameters tilted;
    ASSERT_TRUE(GetScriptableCullingParameters(camera, false, tilted));
    EXPECT_TRUE(SameMatrix(tilted.worldToClip, camera.GetWorldToClipMatrix())) << "world-to-clip keeps the oblique";
    Matrix4x4f implicit;
    // Rebuilds the culling matrix from the record's own fields. The projection is the left factor
    // because it applies after the world-to-camera step.
    MultiplyMatrices4x4(tilted.implicitProjection, tilted.worldToCamera, implicit);
    EXPECT_TRUE(SameMatrix(tilted.cullingWorldToClip, implicit));
    // Without this check, a record that ignored the tilt in both matrices could go unnoticed.
    EXPECT_FALSE(SameMatrix(tilted.cullingWorldToClip, tilted.worldToClip));

    // A camera that cannot render fills nothing.
    camera.SetNear(0.0f);
    ScriptableCullingParameters untouched;
    // An arbitrary marker: finding it again after the failed call shows that this field was not
    // written.
    untouched.cameraType = 77;
    EXPECT_FALSE(GetScriptableCullingParameters(camera, false, untouched));
    EXPECT_EQ(77, untouched.cameraType);
}

TEST(ScriptableCullingParameters, BillboardAxesVanishForACameraLookingStraightDown)
{
    CameraWorld world;
    Camera& camera = world.MakeCamera(Vector3f(0, 5, 0));
    Transform& transform = *camera.GetGameObject().QueryTransform();
    struct Case
    {
        float pitchDegrees;
        Vector3f up, right;
    } cases[] = {
        {0.0f, Vector3f(0, 1, 0), Vector3f(1, 0, 0)},  // level: its own up
        {90.0f, Vector3f(0, 0, 0), Vector3f(0, 0, 0)}, // straight down
        {-90.0f, Vector3f(0, 0, 0), Vector3f(0, 0, 0)},
    };
    for (const Case& c : cases)
    {
        // Sets an absolute rotation, so the cases don't add up on the shared camera. The table is
        // in degrees, the conversion takes radians.
        transform.SetRotation(
            EulerToQuaternion(Vector3f(c.pitchDegrees * float(M_PI) / 180.0f, 0, 0), math::kOrderZXY));
        ScriptableCullingParameters p;
        ASSERT_TRUE(GetScriptableCullingParameters(camera, false, p));
        EXPECT_TRUE(Near(c.up, p.billboardUp))
            << c.pitchDegrees << ": " << p.billboardUp.x << ", " << p.billboardUp.y << ", " << p.billboardUp.z;
        EXPECT_TRUE(Near(c.right, p.billboardRight)) << c.pitchDegrees;
    }
}

TEST(ScriptableCullingParameters, ShadowCullingReachesTheNearerOfFarPlaneAndShadowDistance)
{
    CameraWorld world;
    shadow_tests::ScopedShadowQuality quality([](QualitySettings::QualitySetting& level)
                                              { level.shadowDistance = 50; });
    Camera& camera = world.MakeCamera(Vector3f(0, 0, 0));
    // One value on each side of the shadow distance of 50: 1000 is cut to 50, while 30 stays 30.
    for (float farPlane : {1000.0f, 30.0f})
    {
        camera.SetFar(farPlane);
        ScriptableCullingParameters p;
        ASSERT_TRUE(GetScriptableCullingParameters(camera, false, p));
        const float expected = std::min(farPlane, 50.0f);
        // From a camera at the origin the far shadow plane lies the expected distance out.
        EXPECT_NEAR(expected, p.shadowCullingPlanes[5].distance, 1e-3f) << farPlane;
        // Checks the normal as well, which the distance alone cannot: with normal (0, 0, -1) and
        // distance 50, the point (0, 0, 50) gives -50 + 50 = 0.
        EXPECT_NEAR(0.0f, p.shadowCullingPlanes[5].GetDistanceToPoint(Vector3f(0, 0, expected)), 1e-3f) << farPlane;
        // This field carries the far plane uncut: 1000 in the first pass, although the shadow
        // planes already stop at 50.
        EXPECT_EQ(farPlane, p.shadowDistance) << farPlane;
        for (int i = 0; i < 6; i++)
            EXPECT_EQ(p.shadowCullingPlanes[i].distance, p.shadowCullingPlanesCopy[i].distance);
    }
}
} // namespace scriptable_culling_tests
