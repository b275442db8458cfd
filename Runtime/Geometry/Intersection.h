#pragma once
// Intersection tests between boxes, spheres, planes, rays, segments and triangles, and the
// plane-set (frustum) tests culling runs, in a plain form and a four-planes-per-step form.
//
//   if (IntersectAABBFrustumFull(worldBox, frustumPlanes)) ...          // 6 planes
//   OptimizedPlanes4 groups[2];
//   int laneCount = PrepareOptimizedPlanes(frustumPlanes, 6, groups);   // 8: plane 5 repeated
//   if (IntersectAABBPlaneBoundsOptimized(worldBox, groups, laneCount)) ...
//   float t;
//   if (IntersectRayTriangle(ray, a, b, c, t)) hit = ray.GetPoint(t);
//
// A point is inside a plane when n . p + d is not negative.
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Primitives.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

// Four planes regrouped lane by lane, so one step tests a box against all four.
struct alignas(16) OptimizedPlanes4
{
    float nx[4];
    float ny[4];
    float nz[4];
    float d[4];
};

// Half the length of (b - a) x (c - a).
float TriangleArea3D(const Vector3f& a, const Vector3f& b, const Vector3f& c);

// Two-sided Moller-Trumbore: a hit from behind counts; a ray nearly parallel to the triangle
// (|det| < 1e-6) never hits; hits behind the origin (t < 0) do not count.
bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c);
bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c, float& outDistance);

// Strict: boxes that only touch do not intersect.
bool IntersectAABBAABB(const AABB& a, const AABB& b);
// Touching counts.
bool IntersectAABBAABBInclusive(const AABB& a, const AABB& b);
bool IntersectAABBAABB(const MinMaxAABB& a, const MinMaxAABB& b);
// The overlap box (max of the minima, min of the maxima); false and out untouched when disjoint.
bool IntersectionAABBAABB(const MinMaxAABB& a, const MinMaxAABB& b, MinMaxAABB& outBox);

// Strict: a sphere touching a face does not intersect.
bool IntersectAABBSphere(const AABB& box, const Sphere& sphere);
// Box in local space, sphere in world space; type tells how much the matrix scales.
bool IntersectTransformedAABBSphere(const AABB& localBox, const Matrix4x4f& localToWorld, TransformType type,
                                    const Sphere& worldSphere);

// Tests the planes whose bit is set in planeMask (bit 0 = plane 0); a zero mask gives true.
bool IntersectAABBFrustum(const AABB& box, const Plane* planes, uint32_t planeMask);
// The first planeCount planes; a count of 0 or less gives true.
bool IntersectAABBPlaneBounds(const AABB& box, const Plane* planes, int planeCount);
bool IntersectAABBFrustumFull(const AABB& box, const Plane planes[6]);

// Writes (planeCount + 3) / 4 groups, the last filled up with the last plane, and returns the
// count rounded up to a multiple of 4 (0 for a count of 0 or less).
int PrepareOptimizedPlanes(const Plane* planes, int planeCount, OptimizedPlanes4* outGroups);
// laneCount as returned by PrepareOptimizedPlanes; a count that is not a multiple of 4 reads
// the partly used group as well, which is safe since its spare lanes repeat a real plane.
bool IntersectAABBPlaneBoundsOptimized(const AABB& box, const OptimizedPlanes4* groups, int laneCount);
// centerAndRadius = (centre.x, centre.y, centre.z, radius).
bool IntersectSpherePlaneBoundsOptimized(const Vector4f& centerAndRadius, const OptimizedPlanes4* groups,
                                         int laneCount);

// Only planes facing the ray count (direction . n < 0 by more than 1e-6). outDistance gets the
// ray parameter whenever the plane faces the ray; the result is whether it lies ahead (t > 0).
bool IntersectRayPlaneOriented(const Ray& ray, const Plane& plane, float& outDistance);
// The nearest plane ahead that faces the ray: its distance, and its index in outPlaneIndex;
// -1 and -1 when there is none.
float RayDistanceToFrustumOriented(const Ray& ray, const Plane* planes, int planeCount, int& outPlaneIndex);
// 0 when the point is inside every plane; otherwise, among the planes it is behind, the
// smallest such distance, as a positive number.
float PointDistanceToFrustum(const Vector3f& point, const Plane* planes, int planeCount);

// Both end points count (0 <= t <= 1); a segment nearly parallel to the plane (|k| <= 1e-6)
// does not intersect.
bool IntersectSegmentPlane(const Vector3f& p0, const Vector3f& p1, const Plane& plane, Vector3f& outPoint);
