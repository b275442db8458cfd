/*
 * Checks frustum corners, slices, bounding spheres, polygon clipping, light hulls, clip-space
 * bounds and spot light bounds against hand-worked values. Several tests start from the same eight
 * corners, built by inverting a world-to-clip matrix: indices 0 to 3 are near, 4 to 7 are far, and
 * i + 4 lies on the same edge as i. The clipping and hull functions add to counts, arrays or boxes
 * that the caller passes in, so the starting values given here are part of what is tested.
 */
#include "Runtime/Geometry/FrustumGeometry.h"
#include "Runtime/Geometry/Tests/GeometryTestUtilities.h"

#include <gtest/gtest.h>

#include <cmath>

namespace geometry_frustum_tests
{
using geometrytests::Near;

// Corners of the test projection's frustum seen from a camera at (0, 0, 5) looking down -z.
void TestFrustumPoints(Vector3f outPoints[8])
{
    Matrix4x4f worldToCamera;
    // The inverse of the camera's placement: moving the world by -5 puts a camera at z = 5 into
    // the origin.
    worldToCamera.SetTranslate(Vector3f(0, 0, -5));
    Matrix4x4f worldToClip, clipToWorld;
    MultiplyMatrices4x4(geometrytests::TestProjection(), worldToCamera, worldToClip);
    // A fatal assertion needs a function that returns void, which is why the corners come back
    // through the parameter.
    ASSERT_TRUE(InvertMatrix4x4_Full(worldToClip.GetPtr(), clipToWorld.GetPtr()));
    GetFrustumPoints(clipToWorld, outPoints);
}

TEST(GeometryFrustum, PointsOfAPerspectiveFrustum)
{
    Vector3f p[8];
    TestFrustumPoints(p);
    // The half width equals the distance from the camera: 1 at distance 1, so z = 5 - 1 = 4, and
    // 10 at distance 10, so z = -5.
    const Vector3f expected[8] = {Vector3f(-1, -1, 4),  Vector3f(1, -1, 4),     Vector3f(1, 1, 4),
                                  Vector3f(-1, 1, 4),   Vector3f(-10, -10, -5), Vector3f(10, -10, -5),
                                  Vector3f(10, 10, -5), Vector3f(-10, 10, -5)};
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(Near(expected[i], p[i], 1e-3f)) << i;

    // The points lie on the planes of the same matrix: near corners on the near plane, far on far.
    Plane planes[6];
    Matrix4x4f worldToCamera, worldToClip;
    worldToCamera.SetTranslate(Vector3f(0, 0, -5));
    MultiplyMatrices4x4(geometrytests::TestProjection(), worldToCamera, worldToClip);
    geometrytests::ExtractPlanes(worldToClip, planes);
    for (int i = 0; i < 4; ++i)
    {
        // Planes 4 and 5 are near and far, so corner i is paired with the first and corner i + 4
        // with the second.
        EXPECT_NEAR(0.0f, planes[4].GetDistanceToPoint(p[i]), 1e-3f);
        EXPECT_NEAR(0.0f, planes[5].GetDistanceToPoint(p[i + 4]), 1e-3f);
    }
}

TEST(GeometryFrustum, CornerWithZeroWBecomesOrigin)
{
    Matrix4x4f m = Matrix4x4f::identity;
    m[3] = 1.0f; // w = 1 + x: zero at every corner with x = -1
    Vector3f p[8];
    GetFrustumPoints(m, p);
    EXPECT_EQ(Vector3f(0, 0, 0), p[0]);
    EXPECT_EQ(Vector3f(0, 0, 0), p[3]);
    EXPECT_EQ(Vector3f(0, 0, 0), p[7]);
    // At x = 1 the divisor w is 2, so (1, -1, -1) becomes (0.5, -0.5, -0.5).
    EXPECT_TRUE(Near(Vector3f(0.5f, -0.5f, -0.5f), p[1]));
    EXPECT_TRUE(Near(Vector3f(0.5f, 0.5f, 0.5f), p[6]));
}

TEST(GeometryFrustum, Portion)
{
    Vector3f p[8];
    TestFrustumPoints(p);
    Vector3f whole[8];
    GetFrustumPortion(p, 0.0f, 1.0f, whole);
    // Compared exactly: the fractions 0 and 1 must give back the corners without rounding.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(p[i], whole[i]) << i;

    Vector3f slice[8];
    // On edge 0 the depth runs from 4 to -5, so the slice begins at z = -0.5 and ends at 4 - 0.75
    // x 9 = -2.75.
    GetFrustumPortion(p, 0.5f, 0.75f, slice);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_TRUE(Near(Lerp(p[i], p[i + 4], 0.5f), slice[i])) << i;
        EXPECT_TRUE(Near(Lerp(p[i], p[i + 4], 0.75f), slice[i + 4])) << i;
    }

    GetFrustumPortion(p, 0.0f, 0.5f, p); // in place
    // Halfway from (-1, -1, 4) to (-10, -10, -5). Input and output are one array here, so a far
    // corner must be worked out from values that have not been overwritten.
    EXPECT_TRUE(Near(Vector3f(-5.5f, -5.5f, -0.5f), p[4]));
}

::testing::AssertionResult ContainsAll(const Vector3f* points, int count, const Vector3f& centre, float radius)
{
    for (int i = 0; i < count; ++i)
    {
        // The small allowance keeps points that define the sphere, and so lie on its surface, from
        // failing through rounding. The first point outside is named in the failure.
        if (Magnitude(points[i] - centre) > radius + 1e-3f)
            return ::testing::AssertionFailure() << "point " << i << " lies outside";
    }
    return ::testing::AssertionSuccess();
}

TEST(GeometryFrustum, BoundingSphereTakesTheFirstSphereThatFits)
{
    Vector3f centre;
    float radius;

    // Far diagonal C-D holds the near points: the sphere about the far diagonal.
    Vector3f p[8];
    TestFrustumPoints(p);
    CalculateBoundingSphereFromFrustumPoints(p, centre, radius);
    // Corners 5 and 7 are (10, -10, -5) and (-10, 10, -5): their midpoint is the centre and half
    // their distance is sqrt(200), about 14.1. Near corner 0 is sqrt(83), about 9.1, away and
    // fits.
    EXPECT_TRUE(Near(Vector3f(0, 0, -5), centre, 1e-3f));
    EXPECT_NEAR(std::sqrt(200.0f), radius, 1e-3f);
    EXPECT_TRUE(ContainsAll(p, 8, centre, radius));

    // A wide near side: the sphere about A-B.
    Vector3f wideNear[8] = {};
    wideNear[0] = Vector3f(-10, -10, 0);
    wideNear[3] = Vector3f(10, 10, 0);
    wideNear[5] = Vector3f(1, 0, 1);
    wideNear[7] = Vector3f(0, 1, 1);
    CalculateBoundingSphereFromFrustumPoints(wideNear, centre, radius);
    EXPECT_TRUE(Near(Vector3f(0, 0, 0), centre));
    EXPECT_NEAR(std::sqrt(200.0f), radius, 1e-4f);

    // Neither diagonal sphere holds the other pair: the sphere through all four.
    Vector3f skew[8] = {};
    skew[0] = Vector3f(-1, -1, 0);
    skew[3] = Vector3f(-1, 1, 0);
    skew[5] = Vector3f(1, -1, 2);
    skew[7] = Vector3f(-1, 1, 2);
    // The sphere about C-D has centre (0, 0, 2) and radius 1.41, but A is 2.45 away. The one about
    // A-B has centre (-1, 0, 0) and radius 1, but D is 2.24 away. The sphere through all four has
    // centre (0, 0, 1) and radius sqrt(3).
    CalculateBoundingSphereFromFrustumPoints(skew, centre, radius);
    for (int i : {0, 3, 5, 7})
        EXPECT_NEAR(radius, Magnitude(skew[i] - centre), 1e-4f) << i;
}

TEST(GeometryFrustum, SphereFromFourPoints)
{
    // Each point is the centre (1, 2, 3) moved by 2 along one axis; the four do not share a plane,
    // so they fix one sphere.
    const Vector3f onSphere[4] = {Vector3f(3, 2, 3), Vector3f(1, 4, 3), Vector3f(1, 2, 5), Vector3f(1, 2, 1)};
    Vector3f centre;
    float radius;
    CalculateSphereFrom4Points(onSphere, centre, radius);
    EXPECT_TRUE(Near(Vector3f(1, 2, 3), centre));
    EXPECT_NEAR(2.0f, radius, 1e-4f);

    // Coplanar points have no such sphere; a finite sphere about them comes back.
    const Vector3f flat[4] = {Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(2, 2, 0), Vector3f(0, 2, 0)};
    CalculateSphereFrom4Points(flat, centre, radius);
    EXPECT_TRUE(std::isfinite(radius));
    EXPECT_TRUE(ContainsAll(flat, 4, centre, radius));
}

TEST(GeometryFrustum, ClipPolygonByPlane)
{
    // The expected count is the vertices kept plus the crossings: one vertex behind leaves 2 + 2 =
    // 4, two behind leave 1 + 2 = 3. In the nearly parallel case vertices 0 and 2 stay and only
    // edge 1-2 adds a crossing, giving 3 with one cut.
    const Plane plane(Vector3f(0, 0, 1), 0.0f); // inside where z >= 0
    struct Case
    {
        const char* name;
        Vector3f triangle[3];
        int outCount;
        int cuts;
    } cases[] = {
        {"in front", {Vector3f(0, 0, 1), Vector3f(1, 0, 1), Vector3f(0, 1, 1)}, 3, 0},
        {"behind", {Vector3f(0, 0, -1), Vector3f(1, 0, -1), Vector3f(0, 1, -1)}, 0, 0},
        {"one vertex behind", {Vector3f(0, 0, -1), Vector3f(1, 0, 1), Vector3f(0, 1, 1)}, 4, 2},
        {"two vertices behind", {Vector3f(0, 0, 1), Vector3f(1, 0, -1), Vector3f(0, 1, -1)}, 3, 2},
        // Edge 0-1 crosses the plane almost flat: its crossing is dropped, the rest stands.
        {"nearly parallel edge", {Vector3f(0, 0, 1e-7f), Vector3f(1, 0, -1e-7f), Vector3f(0, 1, 1)}, 3, 1},
    };
    for (const Case& c : cases)
    {
        Vector3f out[6];
        Vector3f cutPoints[kMaxPolygonVertices];
        // Starts at 99 so that a result of 0 proves the count was written. cutCount must start at
        // 0, because the clip adds to it.
        uint8_t outCount = 99;
        uint8_t cutCount = 0;
        EXPECT_EQ(c.outCount > 0, ClipPolysByPlane(3, c.triangle, plane, outCount, out, cutCount, cutPoints)) << c.name;
        EXPECT_EQ(c.outCount, outCount) << c.name;
        EXPECT_EQ(c.cuts, cutCount) << c.name;
        for (int i = 0; i < outCount; ++i)
            EXPECT_GE(out[i].z, 0.0f) << c.name;
        for (int i = 0; i < cutCount; ++i)
            EXPECT_NEAR(0.0f, cutPoints[i].z, 1e-6f) << c.name;
    }

    // Unchanged apart from starting at the second vertex; cut points accumulate across calls.
    Vector3f out[6];
    Vector3f cutPoints[kMaxPolygonVertices];
    uint8_t outCount = 0;
    // Starts at 1 as if an earlier clip had stored a point. The unclipped triangle adds none and
    // the next call adds two, which makes the 3 checked below.
    uint8_t cutCount = 1;
    ClipPolysByPlane(3, cases[0].triangle, plane, outCount, out, cutCount, cutPoints);
    EXPECT_EQ(cases[0].triangle[1], out[0]);
    EXPECT_EQ(cases[0].triangle[2], out[1]);
    EXPECT_EQ(cases[0].triangle[0], out[2]);
    ClipPolysByPlane(3, cases[2].triangle, plane, outCount, out, cutCount, cutPoints);
    EXPECT_EQ(3, cutCount);
    // Edge 0-1 is handled first, so its crossing leads; vertices 1 and 2 follow, and the crossing
    // of edge 2-0 comes last.
    EXPECT_TRUE(Near(Vector3f(0.5f, 0, 0), out[0]));
    EXPECT_TRUE(Near(Vector3f(0, 0.5f, 0), out[3]));

    outCount = 99;
    // Two vertices are no polygon, so the call fails and still resets the count.
    EXPECT_FALSE(ClipPolysByPlane(2, cases[0].triangle, plane, outCount, out, cutCount, cutPoints));
    EXPECT_EQ(0, outCount);
}

TEST(GeometryFrustum, FocusedHullInsideBoundsIsEveryFaceVertexAndItsExtrusion)
{
    Vector3f p[8];
    TestFrustumPoints(p);
    dynamic_array<Vector3f> hull(kMemTempAlloc);
    hull.push_back(Vector3f(7, 7, 7)); // appended to, not replaced
    const MinMaxAABB bounds(Vector3f(-20, -20, -20), Vector3f(20, 20, 20));
    CalculateFocusedLightHull(p, Vector3f(0, -1, 0), bounds, hull);
    // Six faces of four vertices, each followed by its extrusion, make 48 entries after the one
    // already there.
    ASSERT_EQ(1u + 48u, hull.size());
    int cornerUses[8] = {};
    // Skips the entry put in beforehand, then steps over vertex and extrusion pairs.
    for (size_t i = 1; i < hull.size(); i += 2)
    {
        const Vector3f& v = hull[i];
        // Exact comparison works because the bounds enclose the whole frustum, so clipping leaves
        // the corners as they were.
        for (int k = 0; k < 8; ++k)
            cornerUses[k] += v == p[k] ? 1 : 0;
        EXPECT_TRUE(Near(Vector3f(v.x, 20, v.z), hull[i + 1])) << i; // back up to the top of the bounds
    }
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(3, cornerUses[k]) << k; // each corner belongs to three faces
}

TEST(GeometryFrustum, FocusedHullOfDisjointOrPartlyCoveredBounds)
{
    Vector3f p[8];
    TestFrustumPoints(p);
    dynamic_array<Vector3f> hull(kMemTempAlloc);
    CalculateFocusedLightHull(p, Vector3f(0, -1, 0), MinMaxAABB(Vector3f(100, 100, 100), Vector3f(101, 101, 101)),
                              hull);
    EXPECT_EQ(0u, hull.size());
    CalculateFocusedLightHull(p, Vector3f(0, -1, 0), MinMaxAABB(), hull); // empty bounds
    EXPECT_EQ(0u, hull.size());

    // Bounds covering the lower half of the frustum: every hull point stays inside them, and
    // extrusions reach the top face y = 0.
    const MinMaxAABB lower(Vector3f(-20, -20, -20), Vector3f(20, 0, 20));
    // Going back along this light from y = -10 to y = 0 shifts a point by only 3 in x and 2 in z.
    // It stays clear of the side faces at 20, so extrusions end on the top face.
    const Vector3f light = Normalize(Vector3f(0.3f, -1, 0.2f));
    CalculateFocusedLightHull(p, light, lower, hull);
    // The two calls before left the hull empty, so its size comes from this call alone.
    ASSERT_GT(hull.size(), 24u);
    int onTop = 0;
    for (const Vector3f& v : hull)
    {
        for (int axis = 0; axis < 3; ++axis)
        {
            EXPECT_GE(v[axis], lower.m_Min[axis] - 1e-3f);
            EXPECT_LE(v[axis], lower.m_Max[axis] + 1e-3f);
        }
        onTop += std::fabs(v.y) < 1e-3f ? 1 : 0;
    }
    EXPECT_GT(onTop, 8);
}

TEST(GeometryFrustum, HullBoundsInClipSpace)
{
    const Matrix4x4f projection = geometrytests::TestProjection();
    // A square at z = -5 covering the middle half of the view, and a quad from in front of the
    // camera to behind it, which the w and near clips cut at the near plane.
    const Vector3f vertices[] = {Vector3f(-2.5f, -2.5f, -5), Vector3f(2.5f, -2.5f, -5), Vector3f(2.5f, 2.5f, -5),
                                 Vector3f(-2.5f, 2.5f, -5),  Vector3f(-1, 0, -5),       Vector3f(1, 0, -5),
                                 Vector3f(1, 0, 5),          Vector3f(-1, 0, 5)};
    const uint8_t counts[] = {4, 4};
    // With near 1 and far 10, clip z is (11 x 5 - 20) / 9 = 35 / 9 and w is 5. The same division
    // turns 2.5 into the 0.5 expected for x and y.
    const float depth = 35.0f / 45.0f; // z = -5 in normalised device coordinates

    MinMaxAABB bounds;
    CalcHullBounds(vertices, counts, 1, projection, bounds);
    EXPECT_TRUE(Near(Vector3f(-0.5f, -0.5f, depth), bounds.m_Min));
    EXPECT_TRUE(Near(Vector3f(0.5f, 0.5f, depth), bounds.m_Max));

    MinMaxAABB crossing;
    // Polygons lie end to end in the vertex array, so the second one alone needs both pointers
    // advanced: by 4 vertices and by 1 count.
    CalcHullBounds(vertices + 4, counts + 1, 1, projection, crossing);
    // The cut at the near plane, z = -1, has w = 1, so x = 1 maps to 1 and the depth to -1. The
    // far edge at z = -5 reaches only 0.2 in x but sets the largest depth.
    EXPECT_TRUE(Near(Vector3f(-1, 0, -1), crossing.m_Min));
    EXPECT_TRUE(Near(Vector3f(1, 0, depth), crossing.m_Max));

    MinMaxAABB both;
    CalcHullBounds(vertices, counts, 2, projection, both);
    // The union of the two results above: y comes from the square, x and the nearest depth from
    // the crossing quad.
    EXPECT_TRUE(Near(Vector3f(-1, -0.5f, -1), both.m_Min));
    EXPECT_TRUE(Near(Vector3f(1, 0.5f, depth), both.m_Max));
}

TEST(GeometryFrustum, HullBoundsBehindTheCameraOnlyClamp)
{
    const Vector3f behind[] = {Vector3f(-1, -1, 5), Vector3f(1, -1, 5), Vector3f(0, 1, 5)};
    const uint8_t counts[] = {3};
    // Given a box that is already filled, and a triangle that is clipped away completely, the call
    // only limits the box to -1 to 1. Values already inside, such as 0.25, stay.
    MinMaxAABB bounds(Vector3f(-3, 0.25f, -0.5f), Vector3f(3, 0.5f, 2));
    CalcHullBounds(behind, counts, 1, geometrytests::TestProjection(), bounds);
    EXPECT_EQ(Vector3f(-1, 0.25f, -0.5f), bounds.m_Min);
    EXPECT_EQ(Vector3f(1, 0.5f, 1), bounds.m_Max);

    // Clamping must not turn the empty box into a valid one.
    MinMaxAABB empty;
    CalcHullBounds(behind, counts, 1, geometrytests::TestProjection(), empty);
    EXPECT_FALSE(empty.IsValid());
}

TEST(GeometryFrustum, SpotLightBounds)
{
    Matrix4x4f lightToWorld;
    lightToWorld.SetTranslate(Vector3f(1, 2, 3));
    SpotLightBounds bounds;
    // The base corners lie 10 ahead along +z and 10 / 2 = 5 to each side, so x is 1 - 5 = -4 or 1
    // + 5 = 6. Point 0 is the light's own position.
    CalculateSpotLightBounds(10.0f, 2.0f, lightToWorld, bounds);
    EXPECT_EQ(Vector3f(1, 2, 3), bounds.points[0]);
    EXPECT_EQ(Vector3f(-4, -3, 13), bounds.points[1]);
    EXPECT_EQ(Vector3f(6, -3, 13), bounds.points[2]);
    EXPECT_EQ(Vector3f(6, 7, 13), bounds.points[3]);
    EXPECT_EQ(Vector3f(-4, 7, 13), bounds.points[4]);
}
} // namespace geometry_frustum_tests
