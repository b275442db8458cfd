#pragma once
// Frustum corners, cascade slices, their bounding spheres, the focused shadow hull of a
// directional light, polygon clipping and spot light cone bounds.
//
//   Vector3f corners[8];
//   GetFrustumPoints(clipToWorld, corners);              // near 0..3, far 4..7, i + 4 behind i
//   Vector3f slice[8];
//   GetFrustumPortion(corners, 0.0f, 0.25f, slice);       // first cascade
//   Vector3f centre; float radius;
//   CalculateBoundingSphereFromFrustumPoints(slice, centre, radius);
//   dynamic_array<Vector3f> hull(kMemTempAlloc);
//   CalculateFocusedLightHull(corners, lightDirection, sceneBounds, hull);
//
// Frustum points are the corners (-1,-1,-1), (+1,-1,-1), (+1,+1,-1), (-1,+1,-1), then the same
// with z = +1, of normalised device coordinates.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Primitives.h"
#include "Runtime/Math/Matrix4x4.h"

#include <cstdint>

// The apex (light position), then the four corners of the cone's bounding square at range.
struct SpotLightBounds
{
    Vector3f points[5];
};

// Each corner through M with division by w; a corner whose |w| <= 1e-7 becomes the origin.
void GetFrustumPoints(const Matrix4x4f& clipToWorld, Vector3f outPoints[8]);
// Near and far fractions of the way from each near point to the far point behind it.
void GetFrustumPortion(const Vector3f points[8], float nearFraction, float farFraction, Vector3f outPoints[8]);
void CalculateBoundingSphereFromFrustumPoints(const Vector3f points[8], Vector3f& outCenter, float& outRadius);
// The sphere through four points. For four points on one plane no such sphere exists; then the
// sphere about their mean that reaches the farthest of them is returned.
void CalculateSphereFrom4Points(const Vector3f points[4], Vector3f& outCenter, float& outRadius);

// Appends the points the shadow of a directional light (travelling along lightDirection) must
// cover: the frustum clipped to the scene bounds, each vertex followed by where the ray back
// towards the light leaves the bounds. Appends nothing when the frustum misses the bounds.
void CalculateFocusedLightHull(const Vector3f frustumPoints[8], const Vector3f& lightDirection,
                               const MinMaxAABB& sceneBounds, dynamic_array<Vector3f>& outPoints);

// The most vertices a polygon has, and so the most cut points a cut-point buffer must hold.
constexpr int kMaxPolygonVertices = 255;

// One Sutherland-Hodgman step: clips a polygon to the inside of the plane (n . v + d >= 0).
// outVertices needs room for 2 * vertexCount vertices (at most kMaxPolygonVertices are
// written) and cutPoints for kMaxPolygonVertices points; every edge crossing is appended to
// cutPoints. True when the output polygon has at least one vertex.
bool ClipPolysByPlane(int vertexCount, const Vector3f* vertices, const Plane& plane, uint8_t& outVertexCount,
                      Vector3f* outVertices, uint8_t& inOutCutCount, Vector3f* cutPoints);

// Grows bounds by the clip-space extent (after the w >= 0 and z + w >= 0 clips) of the polygons
// whose vertex counts are listed, then clamps bounds to [-1, 1] on every axis.
void CalcHullBounds(const Vector3f* vertices, const uint8_t* polygonVertexCounts, int polygonCount,
                    const Matrix4x4f& matrix, MinMaxAABB& inOutBounds);

// cotangent is that of half the cone angle; the square's half size is range / cotangent.
void CalculateSpotLightBounds(float range, float cotangent, const Matrix4x4f& lightToWorld, SpotLightBounds& outBounds);
