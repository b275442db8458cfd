/*
 * Works out pixel rectangles, screen-to-world mappings and frustum planes purely from the
 * arguments, with no state between calls. Projection takes x and y from clip space but z from the
 * camera's forward axis, and unprojection reverses that pair. Position and axis are read from
 * columns of the camera-to-world matrix, so its axes must have unit length for z to be a world
 * distance.
 */
#include "Runtime/Camera/CameraUtil.h"

#include <algorithm>
#include <cmath>

// With x 20 and width 5 against bounds 0 to 10, the width is 10 - 20 = -10, raised to 0, while x
// stays 20.
Rectf ClampRect(const Rectf& r, const Rectf& b)
{
    Rectf out;
    out.x = std::max(r.x, b.x);
    out.y = std::max(r.y, b.y);
    out.width = std::max(0.0f, std::min(r.x + r.width, b.x + b.width) - out.x);
    out.height = std::max(0.0f, std::min(r.y + r.height, b.y + b.height) - out.y);
    return out;
}

RectInt RectfToRectInt(const Rectf& r)
{
    RectInt out;
    out.x = int(std::floor(r.x + 0.5f));
    out.y = int(std::floor(r.y + 0.5f));
    // Subtracting rounded edges, instead of rounding the size, lets neighbours with a common
    // non-negative edge meet without gap or overlap.
    const int right = std::max(0, int(r.x + r.width + 0.5f));
    const int top = std::max(0, int(r.y + r.height + 0.5f));
    out.width = right - out.x;
    out.height = top - out.y;
    return out;
}

bool IsNonStandardProjection(const Matrix4x4f& m)
{
    // The comparison is exact. An off-centre perspective matrix counts as non-standard through its
    // third column.
    for (int row = 0; row < 3; row++)
        for (int column = 0; column < 3; column++)
            if (row != column && m.Get(row, column) != 0.0f)
                return true;
    return false;
}

namespace camera_util_detail
{
Vector3f ForwardAxis(const Matrix4x4f& cameraToWorld)
{
    // Camera space looks along -z.
    return Vector3f(-cameraToWorld.Get(0, 2), -cameraToWorld.Get(1, 2), -cameraToWorld.Get(2, 2));
}

Vector3f Position(const Matrix4x4f& cameraToWorld)
{
    return Vector3f(cameraToWorld.Get(0, 3), cameraToWorld.Get(1, 3), cameraToWorld.Get(2, 3));
}

bool IsAffine(const Matrix4x4f& m)
{
    return m.Get(3, 0) == 0.0f && m.Get(3, 1) == 0.0f && m.Get(3, 2) == 0.0f && m.Get(3, 3) == 1.0f;
}
} // namespace camera_util_detail

using namespace camera_util_detail;

bool CameraProject(const Vector3f& p, const Matrix4x4f& cameraToWorld, const Matrix4x4f& worldToClip,
                   const RectInt& viewport, Vector3f& out)
{
    const float clipX =
        worldToClip.Get(0, 0) * p.x + worldToClip.Get(0, 1) * p.y + worldToClip.Get(0, 2) * p.z + worldToClip.Get(0, 3);
    const float clipY =
        worldToClip.Get(1, 0) * p.x + worldToClip.Get(1, 1) * p.y + worldToClip.Get(1, 2) * p.z + worldToClip.Get(1, 3);
    const float w =
        worldToClip.Get(3, 0) * p.x + worldToClip.Get(3, 1) * p.y + worldToClip.Get(3, 2) * p.z + worldToClip.Get(3, 3);
    // Behind a perspective camera w is negative, which passes this test: the result is true with a
    // negative z.
    if (std::fabs(w) <= 1e-7f)
    {
        out = Vector3f(0.0f, 0.0f, 0.0f);
        return false;
    }
    out.x = float(viewport.x) + (clipX / w + 1.0f) * float(viewport.width) * 0.5f;
    out.y = float(viewport.y) + (clipY / w + 1.0f) * float(viewport.height) * 0.5f;
    out.z = Dot(p - Position(cameraToWorld), ForwardAxis(cameraToWorld));
    return true;
}

bool CameraUnProject(const Vector3f& s, const Matrix4x4f& cameraToWorld, const Matrix4x4f& clipToWorld,
                     const RectInt& viewport, Vector3f& out)
{
    out = Vector3f(0.0f, 0.0f, 0.0f);
    // An empty rectangle would divide by zero and report a NaN point as found.
    if (viewport.width <= 0 || viewport.height <= 0)
        return false;
    const float nx = (s.x - float(viewport.x)) * 2.0f / float(viewport.width) - 1.0f;
    const float ny = (s.y - float(viewport.y)) * 2.0f / float(viewport.height) - 1.0f;
    // The depth only has to pick some point on the pixel's ray; its distance d is replaced below.
    const float nz = 0.95f;
    float q[4];
    for (int row = 0; row < 4; row++)
        q[row] = clipToWorld.Get(row, 0) * nx + clipToWorld.Get(row, 1) * ny + clipToWorld.Get(row, 2) * nz +
                 clipToWorld.Get(row, 3);
    if (std::fabs(q[3]) <= 1e-7f)
        return false;
    const Vector3f p(q[0] / q[3], q[1] / q[3], q[2] / q[3]);
    const Vector3f position = Position(cameraToWorld);
    const Vector3f forward = ForwardAxis(cameraToWorld);
    const float d = Dot(p - position, forward);
    if (std::fabs(d) < 1e-6f)
        return false;
    // An affine matrix has parallel rays, so the point slides along forward. Otherwise the rays
    // meet at the camera: with d 50 and s.z 10 the offset is scaled by 0.2.
    if (IsAffine(clipToWorld))
        out = p + forward * (s.z - d);
    else
        out = position + (p - position) * (s.z / d);
    return true;
}

void ExtractProjectionPlanes(const Matrix4x4f& m, Plane* planes)
{
    float rows[4][4];
    for (int row = 0; row < 4; row++)
        for (int column = 0; column < 4; column++)
            rows[row][column] = m.Get(row, column);
    for (int i = 0; i < 6; i++)
    {
        // Clip space holds -w <= x <= w, so the w row plus or minus an axis row faces inward. For
        // i = 3 the axis is 1 and the sign -1: w - y >= 0, the top plane.
        const int axis = i / 2;
        const float sign = (i % 2) == 0 ? 1.0f : -1.0f;
        float a = rows[3][0] + sign * rows[axis][0];
        float b = rows[3][1] + sign * rows[axis][1];
        float c = rows[3][2] + sign * rows[axis][2];
        float d = rows[3][3] + sign * rows[axis][3];
        const float inverseLength = 1.0f / std::sqrt(a * a + b * b + c * c);
        planes[i] = Plane(a * inverseLength, b * inverseLength, c * inverseLength, d * inverseLength);
    }
}
