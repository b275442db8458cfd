#pragma once
// Scalar helpers shared by the math value types.
//
//   float r = Deg2Rad(90.0f);
//   if (CompareApproximately(a, b)) ...        // relative tolerance, 1e-6 by default
//   float t = Clamp01(x);
#include <cmath>

constexpr float kPI = 3.14159265358979323846f;

constexpr float Deg2Rad(float degrees)
{
    return degrees * (kPI / 180.0f);
}

constexpr float Rad2Deg(float radians)
{
    return radians * (180.0f / kPI);
}

// Tolerance relative to the larger magnitude, but never below epsilon itself, so that
// values near zero compare absolutely.
inline bool CompareApproximately(float a, float b, float epsilon = 1e-6f)
{
    const float largest = std::fmax(std::fabs(a), std::fabs(b));
    const float tolerance = std::fmax(epsilon * largest, epsilon);
    return std::fabs(a - b) <= tolerance;
}

constexpr float Clamp01(float v)
{
    // Written so that NaN becomes 0.
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

constexpr float Lerp(float from, float to, float t)
{
    return from + (to - from) * t;
}
