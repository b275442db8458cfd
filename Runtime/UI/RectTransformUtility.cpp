/*
 * Decides whether a screen point falls on a rectangle, and where a point or rectangle lands when
 * it is snapped to canvas pixels. Hit tests take the rectangle's world corners and use either a
 * camera ray against two triangles or a flat distance test. Snapping carries a point into the
 * space of a reference canvas, rounds it there and carries it back; where snapping does not apply,
 * the input comes back unchanged.
 */
#include "Runtime/UI/RectTransformUtility.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/UI/Canvas.h"

#include <cmath>

namespace UI
{
namespace rect_utility_detail
{
Vector4f Project(const Matrix4x4f& m, const Vector3f& p)
{
    Vector4f q = m.MultiplyVector4(Vector4f(p, 1.0f));
    // With w this close to zero the division has no usable result, so the point collapses to zero
    // instead of becoming infinite or NaN.
    if (std::fabs(q.w) <= 0.0000001f)
        return Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    return Vector4f(q.x / q.w, q.y / q.w, q.z / q.w, 1.0f);
}

// The canvas whose pixels snapping follows: up from the canvas while the
// parent is pixel perfect too.
Canvas* ReferenceCanvas(Canvas* canvas)
{
    while (canvas->GetParentCanvas() != nullptr && canvas->GetParentCanvas()->GetPixelPerfect())
        canvas = canvas->GetParentCanvas();
    return canvas;
}

RectTransform* RectOf(Canvas& canvas)
{
    return canvas.GetGameObjectPtr() != nullptr ? canvas.GetGameObject().QueryComponent<RectTransform>() : nullptr;
}

bool ShouldSnap(Transform* transform, Canvas* canvas)
{
    // A zero scale factor is refused because Snap divides by it.
    return transform != nullptr && canvas != nullptr && canvas->GetRenderMode() != kRenderModeWorldSpace &&
           canvas->GetScaleFactor() != 0.0f && canvas->GetPixelPerfect();
}

// Steps 3 to 6 of snapping a point of transform's space to the reference's pixels.
Vector3f Snap(const Vector3f& point, const Matrix4x4f& toReference, const Rectf& reference, float scale)
{
    Vector4f q = Project(toReference, point);
    // Rounds to the nearest pixel counted from the reference's corner, a pixel being 1 / scale
    // units. With the corner at 0, scale 4 and x 3.4: 13.6 + 0.5 floors to 14, and 14 / 4 gives
    // 3.5.
    q.x = reference.x + std::floor(scale * (q.x - reference.x) + 0.5f) / scale;
    q.y = reference.y + std::floor(scale * (q.y - reference.y) + 0.5f) / scale;
    Matrix4x4f back;
    InvertMatrix4x4_Full(toReference.GetPtr(), back.GetPtr());
    const Vector4f r = Project(back, Vector3f(q.x, q.y, q.z));
    return Vector3f(r.x, r.y, r.z);
}
} // namespace rect_utility_detail

using namespace rect_utility_detail;

float DistancePointToLineSegment(const Vector2f& p, const Vector2f& a, const Vector2f& b)
{
    const Vector2f d = b - a;
    const float lengthSq = Dot(d, d);
    if (lengthSq == 0.0f)
        return Magnitude(p - a);
    // t is the position of the nearest point along the line, 0 at a and 1 at b. For a (0, 0), b
    // (4, 0) and p (1, 3), t is 4 / 16 = 0.25 and the distance is 3.
    const float t = Dot(p - a, d) / lengthSq;
    if (t < 0.0f)
        return Magnitude(p - a);
    if (t > 1.0f)
        return Magnitude(p - b);
    return Magnitude(p - (a + d * t));
}

float DistanceToRectangle(const Vector2f corners[4], const Vector2f& p)
{
    bool inside = false;
    for (int i = 0, j = 3; i < 4; j = i++)
    {
        const Vector2f& a = corners[i];
        const Vector2f& b = corners[j];
        // An edge with both ends on the same side of p.y is skipped, horizontal ones included, so
        // the division by b.y - a.y does not meet zero.
        if ((p.y < a.y) != (p.y < b.y) && p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y))
            inside = !inside;
    }
    if (inside)
        return 0.0f;
    // The closing edge from the last corner to the first is taken here; the loop covers the other
    // three.
    float best = DistancePointToLineSegment(p, corners[3], corners[0]);
    for (int i = 0; i < 3; ++i)
        best = std::min(best, DistancePointToLineSegment(p, corners[i], corners[i + 1]));
    return best;
}

bool PointInRectangle(const Vector2f& screenPoint, RectTransform* rect, Camera* camera)
{
    if (rect == nullptr)
        return false;
    const Rectf r = rect->GetRect();
    const Matrix4x4f m = rect->GetLocalToWorldMatrix();
    const Vector3f c0 = m.MultiplyPoint3(Vector3f(r.x, r.y, 0.0f));
    const Vector3f c1 = m.MultiplyPoint3(Vector3f(r.x, r.y + r.height, 0.0f));
    const Vector3f c2 = m.MultiplyPoint3(Vector3f(r.x + r.width, r.y + r.height, 0.0f));
    const Vector3f c3 = m.MultiplyPoint3(Vector3f(r.x + r.width, r.y, 0.0f));
    if (camera != nullptr)
    {
        const Ray ray = camera->ScreenPointToRay(screenPoint);
        return IntersectRayTriangle(ray, c0, c1, c2) || IntersectRayTriangle(ray, c0, c2, c3);
    }
    const Vector2f corners[4] = {Vector2f(c0.x, c0.y), Vector2f(c1.x, c1.y), Vector2f(c2.x, c2.y),
                                 Vector2f(c3.x, c3.y)};
    // The even-odd test alone leaves out some edges, but a point on an edge has distance zero, so
    // edges count as inside.
    return DistanceToRectangle(corners, screenPoint) == 0.0f;
}

Vector2f PixelAdjustPoint(const Vector2f& point, Transform* transform, Canvas* canvas)
{
    if (!ShouldSnap(transform, canvas))
        return point;
    Canvas* reference = ReferenceCanvas(canvas);
    RectTransform* referenceRect = RectOf(*reference);
    if (referenceRect == nullptr)
        return point;
    Matrix4x4f toReference;
    // Applied right to left: from the transform's space to world, then from world to the
    // reference's space.
    MultiplyMatrices4x4(referenceRect->GetWorldToLocalMatrix(), transform->GetLocalToWorldMatrix(), toReference);
    const Vector3f snapped =
        Snap(Vector3f(point.x, point.y, 0.0f), toReference, referenceRect->GetRect(), canvas->GetScaleFactor());
    return Vector2f(snapped.x, snapped.y);
}

Rectf PixelAdjustRect(RectTransform* rect, Canvas* canvas)
{
    if (rect == nullptr)
        return Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    const Rectf r = rect->GetRect();
    if (!ShouldSnap(rect, canvas))
        return r;
    Canvas* reference = ReferenceCanvas(canvas);
    RectTransform* referenceRect = RectOf(*reference);
    if (referenceRect == nullptr)
        return r;
    Matrix4x4f toReference;
    MultiplyMatrices4x4(referenceRect->GetWorldToLocalMatrix(), rect->GetLocalToWorldMatrix(), toReference);
    const Rectf& target = referenceRect->GetRect();
    const float s = canvas->GetScaleFactor();
    // Each side is snapped through its midpoint and lends a single coordinate, so the width and
    // height come from two rounded sides rather than from rounding the size itself.
    const Vector3f left = Snap(Vector3f(r.x, r.y + r.height / 2, 0.0f), toReference, target, s);
    const Vector3f bottom = Snap(Vector3f(r.x + r.width / 2, r.y, 0.0f), toReference, target, s);
    const Vector3f right = Snap(Vector3f(r.x + r.width, r.y + r.height / 2, 0.0f), toReference, target, s);
    const Vector3f top = Snap(Vector3f(r.x + r.width / 2, r.y + r.height, 0.0f), toReference, target, s);
    return Rectf(left.x, bottom.y, right.x - left.x, top.y - bottom.y);
}
} // namespace UI
