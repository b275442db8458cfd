// The camera component: load clamps, setters, matrices and conversions.
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace camera_component_tests
{
using camera_tests::CameraWorld;

// CheckConsistency settles near first and then far against the corrected near. A perspective near
// of 0 becomes 0.01, and far 0.005 is then raised to 0.01 + 0.01 = 0.02. An orthographic camera
// may keep a near of zero or below, so near 0 with far 0.001 gives far 0.01. Rendering paths are
// limited to the range -1 to 3.
TEST(Camera, LoadClampsPlanesAndRenderingPath)
{
    CameraWorld world;
    Camera& camera = world.MakeCamera(Vector3f(0.0f, 0.0f, 0.0f));
    struct Case
    {
        bool orthographic;
        float nearClip, farClip;
        int path;
        float expectedNear, expectedFar;
        int expectedPath;
    };
    const Case cases[] = {
        {false, 0.0f, 0.005f, 7, 0.01f, 0.02f, 3},
        {false, 0.3f, 1000.0f, -5, 0.3f, 1000.0f, -1},
        {true, -1.0f, 5.0f, 2, -1.0f, 5.0f, 2},
        {true, 0.0f, 0.001f, 1, 0.0f, 0.01f, 1},
    };
    for (const Case& c : cases)
    {
        // One camera serves all the cases, so each must set all four inputs or it would inherit
        // values from the case before.
        camera.SetOrthographic(c.orthographic);
        camera.SetNear(c.nearClip);
        camera.SetFar(c.farClip);
        camera.SetRenderingPath(c.path);
        camera.CheckConsistency();
        EXPECT_FLOAT_EQ(c.expectedNear, camera.GetNear()) << c.nearClip;
        EXPECT_FLOAT_EQ(c.expectedFar, camera.GetFar()) << c.farClip;
        EXPECT_EQ(c.expectedPath, camera.GetRenderingPath()) << c.path;
    }
}

TEST(Camera, StoredRecordRoundTripsAndClampsOnLoad)
{
    CameraWorld world;
    // Cameras of no game object: the record's owner reference stays empty.
    Camera* source = Object::Produce<Camera>();
    source->Reset();
    source->SetFov(45.0f);
    source->SetDepth(3.0f);
    source->SetCullingMask(0x0F);
    source->SetBackgroundColor(ColorRGBAf(0.1f, 0.2f, 0.3f, 1.0f));
    source->SetNormalizedViewportRect(Rectf(0.0f, 0.5f, 1.0f, 0.5f));
    source->SetNear(0.0f); // out of range: clamped when read back
    const std::vector<uint8_t> bytes = transfer_test_support::WriteObject(*source);

    // The copy starts from the Reset defaults, such as a field of view of 60 against the stored
    // 45, so a value the read skipped would show.
    Camera* copy = Object::Produce<Camera>();
    copy->Reset();
    // The count read must equal the whole record; a reader and writer that disagree on the layout
    // would differ here.
    EXPECT_EQ(bytes.size(), transfer_test_support::ReadObject(*copy, bytes));
    copy->CheckConsistency();
    EXPECT_FLOAT_EQ(45.0f, copy->GetFov());
    EXPECT_FLOAT_EQ(3.0f, copy->GetDepth());
    EXPECT_EQ(0x0Fu, copy->GetCullingMask());
    EXPECT_FLOAT_EQ(0.3f, copy->GetBackgroundColor().b);
    EXPECT_EQ(Rectf(0.0f, 0.5f, 1.0f, 0.5f), copy->GetNormalizedViewportRect());
    EXPECT_FLOAT_EQ(0.01f, copy->GetNear());

    // The world destroys only what went through MakeObject, so these two must be destroyed by
    // hand.
    DestroySingleObject(source);
    DestroySingleObject(copy);
}

TEST(Camera, ResetWithoutGraphicsSettingsTakesTheirDefaults)
{
    CameraWorld world;
    Camera& camera = world.MakeCamera(Vector3f(0.0f, 0.0f, 0.0f));
    camera.Reset();
    // Starts at a value the test does not expect, so an output left unwritten fails.
    int mode = -1;
    Vector3f axis;
    camera.GetTransparencySort(mode, axis);
    EXPECT_EQ(0, mode);
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 1.0f), axis);
    EXPECT_FLOAT_EQ(60.0f, camera.GetFov());
    EXPECT_EQ(uint32_t(Camera::kSkybox), camera.GetClearFlags());
    EXPECT_NEAR(49.0f / 255.0f, camera.GetBackgroundColor().r, 1e-6f);
}

// Motion vectors are bit 4 and depth is bit 1, so asking for 4 alone stores 4 | 1 = 5 and logs the
// warning.
TEST(Camera, MotionVectorsAddTheDepthBitWithOneWarning)
{
    CameraWorld world;
    Camera& camera = world.MakeCamera(Vector3f(0.0f, 0.0f, 0.0f));
    LogCapture log;
    camera.SetDepthTextureMode(4);
    EXPECT_EQ(5u, camera.GetDepthTextureMode());
    EXPECT_EQ(1u, log.CountContaining("Motion vectors require depth texture. Adding this flag to depthTexureMode"));
    // The depth bit is already in the request, so nothing is added and the total stays at the one
    // earlier message.
    camera.SetDepthTextureMode(5);
    EXPECT_EQ(1u, log.Count());
}

TEST(Camera, AspectFollowsThePixelRectangle)
{
    CameraWorld world;
    Camera& camera = world.MakeCamera(Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(800.0f / 600.0f, camera.GetAspect());
    camera.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.5f, 1.0f));
    EXPECT_FLOAT_EQ(400.0f / 600.0f, camera.GetAspect());
    camera.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 1.0f, 0.0f));
    // A zero height leaves no ratio to compute; the aspect falls back to 1 instead of dividing by
    // zero.
    EXPECT_FLOAT_EQ(1.0f, camera.GetAspect());
    // A viewport partly outside is clamped; one entirely outside is empty.
    camera.SetNormalizedViewportRect(Rectf(0.5f, -0.5f, 1.0f, 1.0f));
    // Horizontally 0.5 to 1.5 is cut to 0.5 to 1, pixels 400 to 800; vertically -0.5 to 0.5 is cut
    // to 0 to 0.5, pixels 0 to 300.
    EXPECT_EQ(Rectf(400.0f, 0.0f, 400.0f, 300.0f), camera.GetCameraRect());
    camera.SetNormalizedViewportRect(Rectf(2.0f, 0.0f, 1.0f, 1.0f));
    EXPECT_FLOAT_EQ(0.0f, camera.GetCameraRect().width);
}

TEST(Camera, ImplicitProjectionAndExplicitOverrides)
{
    CameraWorld world;
    Camera& camera = world.MakeCamera(Vector3f(0.0f, 0.0f, 0.0f));
    // Replaces the screen's 800 / 600. Element 0 is cot(30 degrees) / aspect, so it is 1.7320508
    // here and would be about 1.299 with the screen's aspect.
    camera.SetAspect(1.0f);
    const Matrix4x4f& m = camera.GetProjectionMatrix();
    EXPECT_NEAR(1.7320508f, m.m_Data[0], 1e-5f);
    // The depth offset is -2 * far * near / (far - near) = -600 / 999.7 for the default planes 0.3
    // and 1000.
    EXPECT_NEAR(-0.6001801f, m.m_Data[14], 1e-6f);
    EXPECT_NEAR(0.3f, camera.GetProjectionNear(), 1e-6f);

    // An explicit projection: near and far come from its planes.
    Matrix4x4f explicitProjection;
    explicitProjection.SetPerspective(60.0f, 1.0f, 2.0f, 50.0f);
    camera.SetProjectionMatrix(explicitProjection);
    EXPECT_NEAR(2.0f, camera.GetProjectionNear(), 1e-3f);
    // The tolerance is wider than for near because a far plane worked back from the matrix rests
    // on a small difference: 4.16667 / (1.08333 - 1) = 50.
    EXPECT_NEAR(50.0f, camera.GetProjectionFar(), 1e-2f);
    // Off-diagonal terms: the stored planes.
    explicitProjection.m_Data[4] = 0.25f;
    camera.SetProjectionMatrix(explicitProjection);
    // The matrix was built with near 2, so 0.3 can only be the camera's own near plane.
    EXPECT_FLOAT_EQ(0.3f, camera.GetProjectionNear());

    // CopyFrom carries the explicit projection and its flag.
    Camera& copy = world.MakeCamera(Vector3f(1.0f, 0.0f, 0.0f));
    copy.CopyFrom(camera);
    // A new field of view would rebuild an implicit projection, whose element 4 is 0. The 0.25
    // survives only if the copy also knows its projection is explicit.
    copy.SetFov(10.0f);
    EXPECT_FLOAT_EQ(0.25f, copy.GetProjectionMatrix().m_Data[4]);
    EXPECT_EQ(0, copy.GetTargetDisplay());
}

TEST(Camera, ScreenAndWorldConversionsRoundTrip)
{
    CameraWorld world;
    Camera& camera = world.MakeCamera(Vector3f(0.0f, 0.0f, -10.0f));
    bool ok = false;
    // The camera looks along +z from z = -10, so the origin lands in the middle of the 800 x 600
    // screen. The z of a screen point is its distance from the camera in world units, here 10.
    const Vector3f screen = camera.WorldToScreenPoint(Vector3f(0.0f, 0.0f, 0.0f), &ok);
    EXPECT_TRUE(ok);
    EXPECT_NEAR(400.0f, screen.x, 1e-3f);
    EXPECT_NEAR(300.0f, screen.y, 1e-3f);
    EXPECT_NEAR(10.0f, screen.z, 1e-4f);
    const Vector3f back = camera.ScreenToWorldPoint(Vector3f(600.0f, 100.0f, 25.0f));
    const Vector3f again = camera.WorldToScreenPoint(back);
    EXPECT_NEAR(600.0f, again.x, 1e-2f);
    EXPECT_NEAR(100.0f, again.y, 1e-2f);
    EXPECT_NEAR(25.0f, again.z, 1e-3f);
    const Vector3f viewport = camera.WorldToViewportPoint(Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_NEAR(0.5f, viewport.x, 1e-5f);

    // On the camera plane the projection fails.
    camera.WorldToScreenPoint(Vector3f(5.0f, 0.0f, -10.0f), &ok);
    EXPECT_FALSE(ok);

    const Ray ray = camera.ScreenPointToRay(Vector2f(400.0f, 300.0f));
    EXPECT_NEAR(1.0f, ray.m_Direction.z, 1e-5f);
    // Rays begin on the near plane, not at the camera position.
    EXPECT_NEAR(-10.0f + 0.3f, ray.m_Origin.z, 1e-3f);
}

TEST(Camera, OrthographicRaysAreParallelFromTheNearPlane)
{
    CameraWorld world;
    Camera& camera = world.MakeCamera(Vector3f(0.0f, 0.0f, -10.0f));
    camera.SetOrthographic(true);
    const Ray a = camera.ScreenPointToRay(Vector2f(10.0f, 10.0f));
    const Ray b = camera.ScreenPointToRay(Vector2f(700.0f, 500.0f));
    EXPECT_NEAR(1.0f, Dot(a.m_Direction, b.m_Direction), 1e-6f);
    // Both origins lie on the near plane at -10 + 0.3; the pixel moves an orthographic ray
    // sideways without turning it.
    EXPECT_NEAR(-9.7f, a.m_Origin.z, 1e-4f);
    EXPECT_NEAR(-9.7f, b.m_Origin.z, 1e-4f);
}

TEST(Camera, EmptyRectangleRaysStartAtTheTransformSilently)
{
    CameraWorld world;
    Camera& camera = world.MakeCamera(Vector3f(1.0f, 2.0f, 3.0f));
    camera.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.0f, 0.0f));
    // Capturing starts after the setup, so the zero count covers the ray call alone.
    LogCapture log;
    const Ray ray = camera.ScreenPointToRay(Vector2f(10.0f, 10.0f));
    EXPECT_EQ(Vector3f(1.0f, 2.0f, 3.0f), ray.m_Origin);
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 1.0f), ray.m_Direction);
    EXPECT_EQ(0u, log.Count());
}

TEST(Camera, EveryExistingCameraIsInTheGlobalList)
{
    // Cameras from elsewhere may exist already, so the counts are relative. The inner scope ends
    // the world, whose destructor must take both cameras off the list.
    const size_t before = GetAllCameras().size();
    {
        CameraWorld world;
        world.MakeCamera(Vector3f(0.0f, 0.0f, 0.0f));
        world.MakeCamera(Vector3f(0.0f, 0.0f, 0.0f));
        EXPECT_EQ(before + 2, GetAllCameras().size());
    }
    EXPECT_EQ(before, GetAllCameras().size());
}
} // namespace camera_component_tests
