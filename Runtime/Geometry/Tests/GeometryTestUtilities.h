#pragma once
// Helpers shared by the geometry tests.
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Primitives.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Tests/MathTestUtilities.h"

#include <gtest/gtest.h>

namespace geometrytests
{
// The math tests' comparison, with the looser default the geometry results need.
inline ::testing::AssertionResult Near(const Vector3f& expected, const Vector3f& actual, float tolerance = 1e-4f)
{
    return mathtests::Near(expected, actual, tolerance);
}

// The six clip planes of a projection (or view-projection) matrix with inward normals:
// left, right, bottom, top, near, far; rows r0..r3 combined as r3 +- ri and normalised.
inline void ExtractPlanes(const Matrix4x4f& m, Plane outPlanes[6])
{
    auto row = [&](int r) { return Vector4f(m.Get(r, 0), m.Get(r, 1), m.Get(r, 2), m.Get(r, 3)); };
    const Vector4f r3 = row(3);
    for (int i = 0; i < 6; ++i)
    {
        const Vector4f ri = row(i / 2);
        const Vector4f p = (i & 1) ? r3 - ri : r3 + ri;
        const float length = Magnitude(p.xyz());
        outPlanes[i] = Plane(p.xyz() / length, p.w / length);
    }
}

// A camera at the origin looking down -z: 90 degree vertical field of view, square aspect,
// near 1 and far 10.
inline Matrix4x4f TestProjection()
{
    Matrix4x4f projection;
    projection.SetPerspective(90.0f, 1.0f, 1.0f, 10.0f);
    return projection;
}

using mathtests::Random;
} // namespace geometrytests
