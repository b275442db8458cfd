/*
 * Checks the intersection and distance functions, mostly with tables of hand-worked boundary
 * cases. Where no simple answer exists, seeded random input is compared with a plain loop or with
 * a dense sampling of the box. The frustum tests take six planes from one projection, with right
 * at index 1, near at 4 and far at 5, and send the same boxes through the plain, masked and
 * four-lane forms, which must agree. Outputs often begin with an unlikely value, so a test can
 * tell an untouched output from a written one.
 */
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Geometry/Tests/GeometryTestUtilities.h"
#include "Runtime/Math/Quaternion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace geometry_intersection_tests
{
using geometrytests::Near;

TEST(GeometryIntersection, TriangleArea)
{
    EXPECT_FLOAT_EQ(2.0f, TriangleArea3D(Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(0, 2, 0)));
    EXPECT_FLOAT_EQ(2.0f, TriangleArea3D(Vector3f(1, 1, 1), Vector3f(1, 1, 3), Vector3f(1, 3, 1)));
    // The three points lie on one line, so the cross product vanishes and the area is 0.
    EXPECT_FLOAT_EQ(0.0f, TriangleArea3D(Vector3f(0, 0, 0), Vector3f(1, 1, 1), Vector3f(2, 2, 2)));
}

TEST(GeometryIntersection, RayTriangleCases)
{
    // Triangle in the z = 0 plane.
    const Vector3f a(0, 0, 0), b(2, 0, 0), c(0, 2, 0);
    // The distance is counted in lengths of the direction, not in world units: from z = 3 with
    // direction -2 the hit is at 1.5. The point (1.5, 1.5) has u = v = 0.75, whose sum passes 1,
    // while the vertex (2, 0) has u = 1, v = 0 and still counts.
    struct Case
    {
        const char* name;
        Ray ray;
        bool hit;
        float distance;
    } cases[] = {
        {"front", Ray(Vector3f(0.5f, 0.5f, 3), Vector3f(0, 0, -1)), true, 3.0f},
        {"behind (two-sided)", Ray(Vector3f(0.5f, 0.5f, -2), Vector3f(0, 0, 1)), true, 2.0f},
        {"scaled direction gives ray units", Ray(Vector3f(0.5f, 0.5f, 3), Vector3f(0, 0, -2)), true, 1.5f},
        {"vertex", Ray(Vector3f(2, 0, 1), Vector3f(0, 0, -1)), true, 1.0f},
        {"outside u + v > 1", Ray(Vector3f(1.5f, 1.5f, 1), Vector3f(0, 0, -1)), false, 0},
        {"outside u < 0", Ray(Vector3f(-0.1f, 0.5f, 1), Vector3f(0, 0, -1)), false, 0},
        {"triangle behind origin", Ray(Vector3f(0.5f, 0.5f, 1), Vector3f(0, 0, 1)), false, 0},
        {"parallel", Ray(Vector3f(-1, 0.5f, 0), Vector3f(1, 0, 0)), false, 0},
        {"zero direction", Ray(Vector3f(0.5f, 0.5f, 1), Vector3f(0, 0, 0)), false, 0},
    };
    for (const Case& test : cases)
    {
        // A miss must leave the distance alone, which the comparison with -123 below confirms.
        float t = -123.0f;
        EXPECT_EQ(test.hit, IntersectRayTriangle(test.ray, a, b, c, t)) << test.name;
        EXPECT_EQ(test.hit, IntersectRayTriangle(test.ray, a, b, c)) << test.name;
        if (test.hit)
            EXPECT_FLOAT_EQ(test.distance, t) << test.name;
        else
            EXPECT_EQ(-123.0f, t) << test.name;
    }
}

TEST(GeometryIntersection, BoxBoxTouchingDependsOnForm)
{
    const AABB unitA(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    const AABB unitB(Vector3f(2, 0, 0), Vector3f(1, 1, 1));
    // The boxes share the plane x = 1. The two overloads of this name differ there: the centre and
    // extent form is strict, the min and max form counts touching, so changing a caller's box type
    // can change its result.
    EXPECT_FALSE(IntersectAABBAABB(unitA, unitB));
    EXPECT_TRUE(IntersectAABBAABBInclusive(unitA, unitB));
    EXPECT_TRUE(IntersectAABBAABB(MinMaxAABB(unitA), MinMaxAABB(unitB)));

    // With half sizes of 1 the boxes touch at an offset of 2. An offset of 1.9 on all axes
    // overlaps in both forms, 2.1 on one axis separates them in both, and exactly -2 tells the
    // forms apart.
    struct Case
    {
        Vector3f offset;
        bool strict, inclusive;
    } cases[] = {
        {Vector3f(1.9f, 1.9f, 1.9f), true, true},
        {Vector3f(0, 2.1f, 0), false, false},
        {Vector3f(0, 0, -2), false, true},
        {Vector3f(0, 0, 0), true, true},
    };
    for (const Case& c : cases)
    {
        const AABB moved(c.offset, Vector3f(1, 1, 1));
        EXPECT_EQ(c.strict, IntersectAABBAABB(unitA, moved));
        EXPECT_EQ(c.inclusive, IntersectAABBAABBInclusive(unitA, moved));
        EXPECT_EQ(c.inclusive, IntersectAABBAABB(MinMaxAABB(unitA), MinMaxAABB(moved)));
    }
}

TEST(GeometryIntersection, OverlapBoxOrUntouchedOutput)
{
    const MinMaxAABB a(Vector3f(0, 0, 0), Vector3f(4, 4, 4));
    MinMaxAABB out(Vector3f(9, 9, 9), Vector3f(9, 9, 9));
    ASSERT_TRUE(IntersectionAABBAABB(a, MinMaxAABB(Vector3f(3, -1, 1), Vector3f(6, 2, 2)), out));
    // Per axis the larger minimum and the smaller maximum: x runs from max(0, 3) to min(4, 6), y
    // from max(0, -1) to min(4, 2).
    EXPECT_EQ(Vector3f(3, 0, 1), out.m_Min);
    EXPECT_EQ(Vector3f(4, 2, 2), out.m_Max);

    MinMaxAABB untouched(Vector3f(9, 9, 9), Vector3f(9, 9, 9));
    EXPECT_FALSE(IntersectionAABBAABB(a, MinMaxAABB(Vector3f(5, 0, 0), Vector3f(6, 1, 1)), untouched));
    EXPECT_EQ(Vector3f(9, 9, 9), untouched.m_Min);
    EXPECT_FALSE(IntersectionAABBAABB(a, MinMaxAABB(), untouched)); // the empty box overlaps nothing
}

TEST(GeometryIntersection, BoxSphereIsStrict)
{
    const AABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    EXPECT_FALSE(IntersectAABBSphere(box, Sphere(Vector3f(2, 0, 0), 1.0f))); // touches the face
    EXPECT_TRUE(IntersectAABBSphere(box, Sphere(Vector3f(1.99f, 0, 0), 1.0f)));
    EXPECT_TRUE(IntersectAABBSphere(box, Sphere(Vector3f(0.5f, 0, 0), 0.1f)));     // inside
    // The centre is 0.8 past the box on two axes, which is less than the radius on each alone, but
    // the squared distance is 1.28 against 1.
    EXPECT_FALSE(IntersectAABBSphere(box, Sphere(Vector3f(1.8f, 1.8f, 0), 1.0f))); // past the edge
    // The centre is inside, at distance 0, and 0 is not less than a radius of 0.
    EXPECT_FALSE(IntersectAABBSphere(box, Sphere(Vector3f(0, 0, 0), 0.0f)));       // no radius
}

// The smallest distance from p to the parallelepiped M (box), found by sampling the box.
float SampledDistance(const Matrix4x4f& m, const AABB& box, const Vector3f& p)
{
    float best = std::numeric_limits<float>::max();
    // 25 positions per axis, both ends included, so faces and corners are sampled as well.
    const int steps = 24;
    for (int i = 0; i <= steps; ++i)
        for (int j = 0; j <= steps; ++j)
            for (int k = 0; k <= steps; ++k)
            {
                // Index 0 maps to -1 and index 24 to 1, in units of the extent.
                const Vector3f local =
                    box.m_Center +
                    Scale(box.m_Extent, Vector3f(2.0f * i / steps - 1, 2.0f * j / steps - 1, 2.0f * k / steps - 1));
                // Measured after the transform, in world units. A sample can only be as near as
                // the true closest point or farther, so apart from rounding the result errs
                // upwards.
                best = std::fmin(best, Magnitude(m.MultiplyPoint3(local) - p));
            }
    return best;
}

TEST(GeometryIntersection, TransformedBoxSphereUniformScale)
{
    Matrix4x4f m;
    m.SetTRS(Vector3f(10, 0, 0), EulerToQuaternion(Vector3f(0, Deg2Rad(90), 0), math::kOrderZXY), Vector3f(2, 2, 2));
    const AABB box(Vector3f(1, 0, 0), Vector3f(1, 1, 1)); // world: centre (10, 0, -2), half size 2
    // The box covers z from -4 to 0 in the world. A unit sphere at -4.9 leaves a gap of 0.9 and
    // hits; those at -5.1 and 1.1 leave 1.1 and miss.
    EXPECT_TRUE(IntersectTransformedAABBSphere(box, m, kUniformScaleTransform, Sphere(Vector3f(10, 0, -4.9f), 1)));
    EXPECT_FALSE(IntersectTransformedAABBSphere(box, m, kUniformScaleTransform, Sphere(Vector3f(10, 0, -5.1f), 1)));
    EXPECT_FALSE(IntersectTransformedAABBSphere(box, m, kUniformScaleTransform, Sphere(Vector3f(10, 0, 1.1f), 1)));

    Matrix4x4f rigid;
    rigid.SetTranslate(Vector3f(0, 5, 0));
    // The moved box has its top at y = 6, so the sphere's centre is 0.5 above it, between the two
    // radii tried.
    EXPECT_TRUE(IntersectTransformedAABBSphere(box, rigid, kNoScaleTransform, Sphere(Vector3f(1, 6.5f, 0), 0.6f)));
    EXPECT_FALSE(IntersectTransformedAABBSphere(box, rigid, kNoScaleTransform, Sphere(Vector3f(1, 6.5f, 0), 0.4f)));
}

TEST(GeometryIntersection, TransformedBoxSphereNonUniformOrthogonalIsExact)
{
    Matrix4x4f m;
    // The scale acts before the rotation, so the box axes stay perpendicular in the world and the
    // answer can be compared in both directions.
    m.SetTRS(Vector3f(0, 0, 0), EulerToQuaternion(Vector3f(0, 0, Deg2Rad(30)), math::kOrderZXY), Vector3f(2, 1, 1));
    const AABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    geometrytests::Random random(11);
    int checked = 0;
    for (int i = 0; i < 200; ++i)
    {
        const Sphere s(random.Vector(-4, 4), random.Range(0.1f, 1.5f));
        const float distance = SampledDistance(m, box, s.m_Center);
        if (std::fabs(distance - s.m_Radius) < 0.05f)
            continue; // too close to the surface to judge by sampling
        EXPECT_EQ(distance < s.m_Radius, IntersectTransformedAABBSphere(box, m, kNonUniformScaleTransform, s))
            << s.m_Center.x << " " << s.m_Center.y << " " << s.m_Center.z << " r " << s.m_Radius;
        ++checked;
    }
    // Makes sure that skipping the close calls left more than half of the 200 spheres checked.
    EXPECT_GT(checked, 100);
}

TEST(GeometryIntersection, TransformedBoxSphereSkewedUsesFaceNormals)
{
    // A shear: the y axis leans towards x, so the box is a parallelepiped whose +-x faces are slanted.
    Matrix4x4f m = Matrix4x4f::identity;
    // Maps x to x + y, so the face x = 1 becomes the slanted plane x - y = 1, which has the normal
    // used below and passes through (1, 0, 0).
    m.Get(0, 1) = 1.0f;
    const AABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    // Just outside the slanted +x face, where the x extent of the whole box (|x| <= 2) would not reject.
    const Vector3f faceNormal = Normalize(Vector3f(1, -1, 0));
    const Vector3f onFace(1, 0, 0);
    // The sphere stands 0.6 off the slanted face with a radius of 0.5. The second sphere, at 0.4,
    // reaches the face.
    EXPECT_FALSE(
        IntersectTransformedAABBSphere(box, m, kNonUniformScaleTransform, Sphere(onFace + faceNormal * 0.6f, 0.5f)));
    EXPECT_TRUE(
        IntersectTransformedAABBSphere(box, m, kNonUniformScaleTransform, Sphere(onFace + faceNormal * 0.4f, 0.5f)));

    // Conservative elsewhere: whatever truly touches the box is reported.
    geometrytests::Random random(5);
    for (int i = 0; i < 200; ++i)
    {
        const Sphere s(random.Vector(-4, 4), random.Range(0.1f, 1.5f));
        // Only misses of a real contact fail here; a sphere reported without touching is accepted.
        // As sampling overestimates the distance, a value below the radius means real contact.
        if (SampledDistance(m, box, s.m_Center) < s.m_Radius - 0.05f)
        {
            EXPECT_TRUE(IntersectTransformedAABBSphere(box, m, kNonUniformScaleTransform, s));
        }
    }
}

TEST(GeometryIntersection, FrustumBoxTestsOnPlanesOfAProjection)
{
    Plane planes[6];
    geometrytests::ExtractPlanes(geometrytests::TestProjection(), planes);
    // The near plane is z <= -1, facing -z.
    EXPECT_TRUE(Near(Vector3f(0, 0, -1), planes[4].normal));
    // With this normal and distance the test is -z - 1 >= 0, so a point at z = -5 is 4 inside.
    EXPECT_NEAR(-1.0f, planes[4].distance, 1e-5f);

    // The view is as wide as it is deep: x runs from -5 to 5 at z = -5. The box left of view comes
    // closest at x = -6.5, z = -6, where the view ends at -6, so it is just outside. The
    // straddling one reaches x = -4.5.
    struct Case
    {
        const char* name;
        AABB box;
        bool visible;
    } cases[] = {
        {"centre of view", AABB(Vector3f(0, 0, -5), Vector3f(0.5f, 0.5f, 0.5f)), true},
        {"behind the camera", AABB(Vector3f(0, 0, 2), Vector3f(0.5f, 0.5f, 0.5f)), false},
        {"beyond far", AABB(Vector3f(0, 0, -12), Vector3f(1, 1, 1)), false},
        {"straddles far", AABB(Vector3f(0, 0, -10.5f), Vector3f(1, 1, 1)), true},
        {"left of view", AABB(Vector3f(-7.5f, 0, -5), Vector3f(1, 1, 1)), false},
        {"straddles left side", AABB(Vector3f(-5.5f, 0, -5), Vector3f(1, 1, 1)), true},
        {"encloses frustum", AABB(Vector3f(0, 0, -5), Vector3f(20, 20, 20)), true},
    };
    // Six planes need (6 + 3) / 4 = 2 groups, and the returned lane count is 8.
    OptimizedPlanes4 groups[2];
    const int laneCount = PrepareOptimizedPlanes(planes, 6, groups);
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.visible, IntersectAABBFrustumFull(c.box, planes)) << c.name;
        EXPECT_EQ(c.visible, IntersectAABBPlaneBounds(c.box, planes, 6)) << c.name;
        EXPECT_EQ(c.visible, IntersectAABBFrustum(c.box, planes, 0x3F)) << c.name;
        EXPECT_EQ(c.visible, IntersectAABBPlaneBoundsOptimized(c.box, groups, laneCount)) << c.name;
        // With no plane to reject it, even a box outside the view passes.
        EXPECT_TRUE(IntersectAABBFrustum(c.box, planes, 0)) << c.name;
        EXPECT_TRUE(IntersectAABBPlaneBounds(c.box, planes, 0)) << c.name;
        EXPECT_TRUE(IntersectAABBPlaneBounds(c.box, planes, -1)) << c.name;
    }
    // Only the far plane (bit 5) tested: a box behind the camera passes it.
    EXPECT_TRUE(IntersectAABBFrustum(cases[1].box, planes, 1u << 5));
    // The box spans z from 1.5 to 2.5, which is on the inner side of the far plane but behind the
    // near plane.
    EXPECT_FALSE(IntersectAABBFrustum(cases[1].box, planes, 1u << 4));
}

TEST(GeometryIntersection, OptimizedPlanesRepeatLastPlaneAndAgreeWithPlainTests)
{
    Plane planes[6];
    // Each plane carries its index in the x normal and in the distance, so the values in a lane
    // tell which plane was stored there.
    for (int i = 0; i < 6; ++i)
        planes[i] = Plane(Vector3f(float(i), 1, 2), float(10 + i));
    OptimizedPlanes4 groups[2];
    EXPECT_EQ(8, PrepareOptimizedPlanes(planes, 6, groups));
    // Lane 0 of the second group holds plane 4; lanes 1 to 3 hold plane 5, with distance 10 + 5 =
    // 15.
    EXPECT_EQ(4.0f, groups[1].nx[0]);
    for (int lane = 1; lane < 4; ++lane)
    {
        EXPECT_EQ(5.0f, groups[1].nx[lane]);
        EXPECT_EQ(15.0f, groups[1].d[lane]);
    }
    EXPECT_EQ(0, PrepareOptimizedPlanes(planes, 0, groups));
    EXPECT_EQ(4, PrepareOptimizedPlanes(planes, 4, groups));

    // Random plane sets and boxes: the four-wide and plain tests agree, for boxes and spheres.
    geometrytests::Random random(3);
    for (int round = 0; round < 50; ++round)
    {
        // Cycles through 1 to 7 planes, so the last group is tried with each possible number of
        // used lanes, and two groups always suffice.
        const int count = 1 + round % 7;
        Plane set[7];
        for (int i = 0; i < count; ++i)
            set[i] = Plane(Normalize(random.Vector(-1, 1)), random.Range(-1, 3));
        OptimizedPlanes4 packed[2];
        const int lanes = PrepareOptimizedPlanes(set, count, packed);
        for (int b = 0; b < 20; ++b)
        {
            const AABB box(random.Vector(-4, 4), random.Vector(0, 1));
            EXPECT_EQ(IntersectAABBPlaneBounds(box, set, count), IntersectAABBPlaneBoundsOptimized(box, packed, lanes));
            const Vector3f centre = random.Vector(-4, 4);
            const float radius = random.Range(0, 1);
            bool plainSphere = true;
            // The reference for spheres: the centre may lie behind a plane by at most the radius,
            // and touching counts.
            for (int i = 0; i < count; ++i)
                plainSphere &= set[i].GetDistanceToPoint(centre) >= -radius;
            EXPECT_EQ(plainSphere, IntersectSpherePlaneBoundsOptimized(Vector4f(centre, radius), packed, lanes));
        }
    }
}

TEST(GeometryIntersection, RayPlaneOrientedCountsOnlyFacingPlanesAhead)
{
    const Plane floor(Vector3f(0, 1, 0), 0.0f); // y >= 0 inside
    float t = -1.0f;
    EXPECT_TRUE(IntersectRayPlaneOriented(Ray(Vector3f(0, 5, 0), Vector3f(0, -1, 0)), floor, t));
    EXPECT_FLOAT_EQ(5.0f, t);

    t = -1.0f;
    // This ray does cross the plane, 5 ahead, but travels along the normal, so it is not counted
    // and t keeps its value.
    EXPECT_FALSE(IntersectRayPlaneOriented(Ray(Vector3f(0, -5, 0), Vector3f(0, 1, 0)), floor, t)); // along normal
    EXPECT_EQ(-1.0f, t);
    EXPECT_FALSE(IntersectRayPlaneOriented(Ray(Vector3f(0, 5, 0), Vector3f(1, 0, 0)), floor, t)); // parallel
    EXPECT_EQ(-1.0f, t);
    EXPECT_FALSE(IntersectRayPlaneOriented(Ray(Vector3f(0, -5, 0), Vector3f(0, -1, 0)), floor, t)); // behind
    // The plane faces the ray but lies behind its origin: t = 5 / -1 = -5 is written although the
    // result is false. A caller must not take a changed t as a hit.
    EXPECT_FLOAT_EQ(-5.0f, t);
    EXPECT_FALSE(IntersectRayPlaneOriented(Ray(Vector3f(0, 0, 0), Vector3f(0, -1, 0)), floor, t)); // t = 0
}

TEST(GeometryIntersection, RayDistanceToFrustumPicksNearestFacingPlane)
{
    Plane planes[6];
    geometrytests::ExtractPlanes(geometrytests::TestProjection(), planes);
    int index = 99;
    // From inside, looking along -z, the far plane (z = -10) is the one ahead that faces the ray.
    const float t = RayDistanceToFrustumOriented(Ray(Vector3f(0, 0, -5), Vector3f(0, 0, -1)), planes, 6, index);
    // The near and side planes have normals that lean towards -z, along with the ray, so only the
    // far plane opposes it.
    EXPECT_EQ(5, index);
    EXPECT_NEAR(5.0f, t, 1e-4f);
    // Towards +x from the axis at z = -5: the right plane x = 5.
    EXPECT_NEAR(5.0f, RayDistanceToFrustumOriented(Ray(Vector3f(0, 0, -5), Vector3f(1, 0, 0)), planes, 6, index),
                1e-4f);
    // The top, bottom, near and far normals have no x part and count as parallel, and the left
    // plane's normal points along the ray.
    EXPECT_EQ(1, index);

    // The index still holds 1 from the call before, so the -1 that follows shows that it is reset
    // when there are no planes.
    EXPECT_EQ(-1.0f, RayDistanceToFrustumOriented(Ray(Vector3f(0, 0, -5), Vector3f(0, 0, -1)), planes, 0, index));
    EXPECT_EQ(-1, index);
    const Plane floor(Vector3f(0, 1, 0), 0.0f);
    // The ray leaves along the plane's normal, so the plane is passed over and the result is the
    // same as for an empty set.
    EXPECT_EQ(-1.0f, RayDistanceToFrustumOriented(Ray(Vector3f(0, 1, 0), Vector3f(0, 1, 0)), &floor, 1, index));
    EXPECT_EQ(-1, index);
}

TEST(GeometryIntersection, PointDistanceToFrustum)
{
    Plane planes[6];
    geometrytests::ExtractPlanes(geometrytests::TestProjection(), planes);
    EXPECT_EQ(0.0f, PointDistanceToFrustum(Vector3f(0, 0, -5), planes, 6));
    // The point is 2 beyond the far plane at z = -10, and inside the other five.
    EXPECT_NEAR(2.0f, PointDistanceToFrustum(Vector3f(0, 0, -12), planes, 6), 1e-4f);
    // Behind the camera: 3 behind the near plane, sqrt(2) behind each side plane; the smallest
    // violation is reported.
    EXPECT_NEAR(std::sqrt(2.0f), PointDistanceToFrustum(Vector3f(0, 0, 2), planes, 6), 1e-4f);
    EXPECT_EQ(0.0f, PointDistanceToFrustum(Vector3f(0, 0, 100), planes, 0));
}

TEST(GeometryIntersection, SegmentPlaneCases)
{
    // The crossing segment meets z = 1 at t = 0.25, the short one would need t = 2. The parallel
    // segment lies in the plane itself and is still no hit, since it has no single crossing point.
    const Plane plane(Vector3f(0, 0, 1), -1.0f); // z = 1
    struct Case
    {
        const char* name;
        Vector3f p0, p1;
        bool hit;
        Vector3f point;
    } cases[] = {
        {"crosses", Vector3f(0, 0, 0), Vector3f(0, 0, 4), true, Vector3f(0, 0, 1)},
        {"starts on plane", Vector3f(3, 0, 1), Vector3f(3, 0, 5), true, Vector3f(3, 0, 1)},
        {"ends on plane", Vector3f(0, 2, 3), Vector3f(0, 2, 1), true, Vector3f(0, 2, 1)},
        {"stops short", Vector3f(0, 0, 0), Vector3f(0, 0, 0.5f), false, Vector3f()},
        {"parallel", Vector3f(0, 0, 1), Vector3f(5, 0, 1), false, Vector3f()},
        {"degenerate", Vector3f(0, 0, 0), Vector3f(0, 0, 0), false, Vector3f()},
    };
    for (const Case& c : cases)
    {
        // A miss must leave the point as it was, so the expected value then is this starting one.
        Vector3f out(-7, -7, -7);
        EXPECT_EQ(c.hit, IntersectSegmentPlane(c.p0, c.p1, plane, out)) << c.name;
        EXPECT_TRUE(Near(c.hit ? c.point : Vector3f(-7, -7, -7), out)) << c.name;
    }
}
} // namespace geometry_intersection_tests
