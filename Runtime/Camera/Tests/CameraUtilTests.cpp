// Pixel rectangles, projection and plane extraction.
#include "Runtime/Camera/CameraUtil.h"

#include <gtest/gtest.h>

TEST(CameraUtil, RectfToRectIntRoundsTheCornerAndTruncatesTheFarEdges)
{
    const RectInt r = RectfToRectInt(Rectf(10.4f, 10.6f, 20.2f, 20.2f));
    EXPECT_EQ(10, r.x);
    EXPECT_EQ(11, r.y);
    EXPECT_EQ(21, r.width);
    EXPECT_EQ(20, r.height);
}

TEST(CameraUtil, ClampRectKeepsTheOverlap)
{
    struct Case
    {
        Rectf rect;
        Rectf expected;
    };
    const Rectf bounds(0.0f, 0.0f, 100.0f, 50.0f);
    const Case cases[] = {
        {Rectf(10.0f, 10.0f, 20.0f, 20.0f), Rectf(10.0f, 10.0f, 20.0f, 20.0f)},
        {Rectf(-10.0f, 40.0f, 50.0f, 20.0f), Rectf(0.0f, 40.0f, 40.0f, 10.0f)},
        {Rectf(200.0f, 0.0f, 10.0f, 10.0f), Rectf(200.0f, 0.0f, 0.0f, 10.0f)},
    };
    // The second case spans x -10 to 40 and y 40 to 60, which leaves 0 to 40 and 40 to 50. The
    // third lies past the right edge: its width becomes 0 while x stays at 200.
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, ClampRect(c.rect, bounds)) << c.rect.x;
}

TEST(CameraUtil, PerspectiveProjectionElements)
{
    Matrix4x4f m;
    m.SetPerspective(60.0f, 1.0f, 0.3f, 1000.0f);
    EXPECT_NEAR(1.7320508f, m.m_Data[0], 1e-5f);
    EXPECT_NEAR(1.7320508f, m.m_Data[5], 1e-5f);
    // With storage by columns, elements 10 and 14 map depth: -(1000 + 0.3) / 999.7 and -600 /
    // 999.7. The -1 in element 11 puts the view distance into w.
    EXPECT_NEAR(-1.0006002f, m.m_Data[10], 1e-6f);
    EXPECT_FLOAT_EQ(-1.0f, m.m_Data[11]);
    EXPECT_NEAR(-0.6001801f, m.m_Data[14], 1e-6f);
    EXPECT_FALSE(IsNonStandardProjection(m));
    m.m_Data[4] = 0.5f; // row 0, column 1
    EXPECT_TRUE(IsNonStandardProjection(m));
}

TEST(CameraUtil, ProjectingAPointOnTheCameraPlaneFails)
{
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.0f, 0.3f, 1000.0f);
    Matrix4x4f view;
    view.SetScale(Vector3f(1.0f, 1.0f, -1.0f)); // camera at the origin looking along +z
    Matrix4x4f clip;
    MultiplyMatrices4x4(projection, view, clip);
    Matrix4x4f cameraToWorld = view; // its own inverse
    // Starts non-zero so that the zero result below proves a failed call writes its output.
    Vector3f out(1.0f, 1.0f, 1.0f);
    EXPECT_FALSE(CameraProject(Vector3f(1.0f, 2.0f, 0.0f), cameraToWorld, clip, RectInt(0, 0, 100, 100), out));
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), out);

    // An ASSERT, because the unprojection below feeds on this point.
    ASSERT_TRUE(CameraProject(Vector3f(0.0f, 0.0f, 5.0f), cameraToWorld, clip, RectInt(0, 0, 100, 100), out));
    EXPECT_NEAR(50.0f, out.x, 1e-4f);
    EXPECT_NEAR(50.0f, out.y, 1e-4f);
    EXPECT_NEAR(5.0f, out.z, 1e-4f);

    Matrix4x4f clipToWorld;
    // A perspective matrix is not affine, so it needs the full 4x4 inverse.
    InvertMatrix4x4_Full(clip.GetPtr(), clipToWorld.GetPtr());
    Vector3f back;
    ASSERT_TRUE(CameraUnProject(out, cameraToWorld, clipToWorld, RectInt(0, 0, 100, 100), back));
    EXPECT_NEAR(5.0f, back.z, 1e-3f);
    // An empty rectangle would divide by zero: it fails with the zero result.
    EXPECT_FALSE(CameraUnProject(out, cameraToWorld, clipToWorld, RectInt(0, 0, 0, 100), back));
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), back);
}

TEST(CameraUtil, ExtractedPlanesContainTheFrustum)
{
    Matrix4x4f clip;
    clip.SetOrtho(-1.0f, 1.0f, -2.0f, 2.0f, 0.0f, 10.0f);
    Plane planes[6];
    ExtractProjectionPlanes(clip, planes);
    // View space looks along -z: (0, 0, -5) is inside, (3, 0, -5) outside the right plane.
    for (const Plane& plane : planes)
        EXPECT_GE(plane.GetDistanceToPoint(Vector3f(0.0f, 0.0f, -5.0f)), 0.0f);
    // Distances are positive on the inner side; the right plane is at x = 1, so x = 3 gives -2.
    EXPECT_LT(planes[1].GetDistanceToPoint(Vector3f(3.0f, 0.0f, -5.0f)), 0.0f);
    // Raw matrix rows would give shorter normals, 2 / 4 = 0.5 vertically and 2 / 10 = 0.2 in
    // depth, so length 1 shows that the planes are normalised.
    EXPECT_NEAR(1.0f, Magnitude(planes[3].normal), 1e-6f);
}
