#pragma once
// Helpers shared by the geometry tests.
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Primitives.h"
#include "Runtime/Math/Matrix4x4.h"

#include <gtest/gtest.h>

#include <cmath>

namespace geometrytests
{
inline ::testing::AssertionResult Near(const Vector3f& expected, const Vector3f& actual, float tolerance = 1e-4f)
{
    if (std::fabs(expected.x - actual.x) <= tolerance && std::fabs(expected.y - actual.y) <= tolerance &&
        std::fabs(expected.z - actual.z) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected (" << expected.x << ", " << expected.y << ", " << expected.z
                                         << ") got (" << actual.x << ", " << actual.y << ", " << actual.z << ")";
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

// Deterministic values in [lo, hi).
class Random
{
public:
    explicit Random(uint64_t seed) : m_State(seed) {}
    float Range(float lo, float hi)
    {
        m_State = m_State * 6364136223846793005ull + 1442695040888963407ull;
        return lo + (hi - lo) * (float(m_State >> 40) / float(1ull << 24));
    }
    Vector3f Vector(float lo, float hi) { return Vector3f(Range(lo, hi), Range(lo, hi), Range(lo, hi)); }

private:
    uint64_t m_State;
};
} // namespace geometrytests
