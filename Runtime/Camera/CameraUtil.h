#pragma once
// Pixel rectangles, point projection and frustum planes shared by cameras and
// culling:
//
//   RectInt pixels = RectfToRectInt(Rectf(10.4f, 10.6f, 20.2f, 20.2f));   // (10, 11, 21, 20)
//   Vector3f screen;
//   if (CameraProject(p, cameraToWorld, worldToClip, pixels, screen)) ...  // z: distance in front
//   Plane planes[6];
//   ExtractProjectionPlanes(worldToClip, planes);    // left, right, bottom, top, near, far
//
// Pure functions; any thread.
#include "Runtime/Geometry/Primitives.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"

// Clamps r into bounds; a rectangle outside them gets width or height 0.
Rectf ClampRect(const Rectf& r, const Rectf& bounds);
// Whole pixels: the corner rounded, the far edges truncated (negative edges become 0).
RectInt RectfToRectInt(const Rectf& r);

// True when an off-diagonal element of the upper-left 3x3 is not 0.
bool IsNonStandardProjection(const Matrix4x4f& m);

// Screen position of a world point; (0, 0, 0) and false when the point lies on the camera plane.
bool CameraProject(const Vector3f& p, const Matrix4x4f& cameraToWorld, const Matrix4x4f& worldToClip,
                   const RectInt& viewport, Vector3f& out);
// World position of a screen point whose z is a distance in front of the camera; (0, 0, 0) and
// false for a degenerate matrix, a point on the camera plane or an empty viewport.
bool CameraUnProject(const Vector3f& screen, const Matrix4x4f& cameraToWorld, const Matrix4x4f& clipToWorld,
                     const RectInt& viewport, Vector3f& out);

// The six planes of a clip matrix, normalised (no zero test).
void ExtractProjectionPlanes(const Matrix4x4f& m, Plane* planes);
