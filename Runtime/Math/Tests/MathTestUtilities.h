/*
 * Supplies repeatable random inputs and tolerant comparisons to the math tests. Every draw goes
 * through Range, which advances one 64-bit state word, so a test's values depend on the seed and
 * on the draws made before. The comparisons return a gtest result that carries both values on
 * failure, so a test wraps them in EXPECT_TRUE and can stream its own context after them.
 */
#pragma once
// Helpers shared by the math tests: a deterministic generator and tolerant comparisons.
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace mathtests
{
class Random
{
public:
    explicit Random(uint64_t seed) : m_State(seed) {}
    // Uniform in [lo, hi).
    float Range(float lo, float hi)
    {
        m_State = m_State * 6364136223846793005ull + 1442695040888963407ull;
        // The top 24 bits fit a float exactly, so unit runs from 0 to 1 - 2^-24 and never reaches
        // 1.
        const float unit = static_cast<float>(m_State >> 40) / static_cast<float>(1ull << 24);
        return lo + (hi - lo) * unit;
    }
    Vector3f Vector(float lo, float hi) { return Vector3f(Range(lo, hi), Range(lo, hi), Range(lo, hi)); }
    Quaternionf Rotation()
    {
        Quaternionf q;
        // Draws four numbers per try and keeps those whose squared length lies in [0.01, 1]:
        // points in a ball favour no direction, as the corners of a cube would, and the lower
        // bound keeps Normalize away from a near-zero length.
        do
        {
            q = Quaternionf(Range(-1.0f, 1.0f), Range(-1.0f, 1.0f), Range(-1.0f, 1.0f), Range(-1.0f, 1.0f));
        } while (SqrMagnitude(q) < 0.01f || SqrMagnitude(q) > 1.0f);
        return Normalize(q);
    }

private:
    uint64_t m_State;
};

inline ::testing::AssertionResult Near(const Vector3f& expected, const Vector3f& actual, float tolerance = 1e-5f)
{
    // The tolerance is absolute and per component; a NaN makes its comparison false and so fails.
    if (std::fabs(expected.x - actual.x) <= tolerance && std::fabs(expected.y - actual.y) <= tolerance &&
        std::fabs(expected.z - actual.z) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected (" << expected.x << ", " << expected.y << ", " << expected.z
                                         << ") got (" << actual.x << ", " << actual.y << ", " << actual.z << ")";
}

// The same rotation: q or -q.
inline ::testing::AssertionResult SameRotation(const Quaternionf& expected, const Quaternionf& actual,
                                               float tolerance = 1e-5f)
{
    if (CompareApproximately(expected, actual, tolerance) || CompareApproximately(expected, -actual, tolerance))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected +-(" << expected.x << ", " << expected.y << ", " << expected.z
                                         << ", " << expected.w << ") got (" << actual.x << ", " << actual.y << ", "
                                         << actual.z << ", " << actual.w << ")";
}

inline ::testing::AssertionResult Near(const Matrix4x4f& expected, const Matrix4x4f& actual, float tolerance = 1e-5f)
{
    if (CompareApproximately(expected, actual, tolerance))
        return ::testing::AssertionSuccess();
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    for (int i = 0; i < 16; ++i)
        failure << "[" << i << "] " << expected[i] << " vs " << actual[i] << (i % 4 == 3 ? "\n" : "  ");
    return failure;
}

inline Matrix4x4f ToMatrix4x4(const Matrix3x3f& m)
{
    return Matrix4x4f(m);
}

// Rotation of angle radians about a unit axis, built without quaternions.
inline Matrix3x3f AxisRotation(const Vector3f& axis, float angle)
{
    Matrix3x3f m;
    m.SetAxisAngle(axis, angle);
    return m;
}
} // namespace mathtests
