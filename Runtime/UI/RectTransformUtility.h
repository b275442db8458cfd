#pragma once
// Rectangle helpers for UI raycasting and pixel snapping.
//
//   UI::PointInRectangle(screenPoint, rect, camera);     // camera null: screen-space test in x and y
//   Vector2f snapped = UI::PixelAdjustPoint(p, transform, canvas);
//
// Main thread only.
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"

class Camera;
class Transform;

namespace UI
{
class Canvas;
class RectTransform;

float DistancePointToLineSegment(const Vector2f& point, const Vector2f& a, const Vector2f& b);
// 0 inside the quad (even-odd) or on an edge, else the distance to the nearest edge.
float DistanceToRectangle(const Vector2f corners[4], const Vector2f& point);
bool PointInRectangle(const Vector2f& screenPoint, RectTransform* rect, Camera* camera);
// Snapped to the reference canvas's pixels when the canvas is pixel perfect in screen space.
Vector2f PixelAdjustPoint(const Vector2f& point, Transform* transform, Canvas* canvas);
Rectf PixelAdjustRect(RectTransform* rect, Canvas* canvas);
} // namespace UI
