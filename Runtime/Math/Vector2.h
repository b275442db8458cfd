/*
 * Gives a two-float value type its arithmetic, products, length and comparison. The arithmetic
 * operators are constexpr and work component by component; the functions that need a square root,
 * fmin or fmax are only inline. Magnitude, SqrMagnitude and CompareApproximately build on Dot.
 * Division and indexing are unchecked, so callers keep the divisor nonzero and the index at 0 or
 * 1.
 */
#pragma once
// Two-component float vector, laid out like the script-side Vector2.
//
//   Vector2f uv(0.5f, 1.0f);
//   float len = Magnitude(uv - Vector2f(0.0f, 0.5f));
//   Vector2f dir = Normalize(uv);
#include "Runtime/Math/FloatConversion.h"

struct Vector2f
{
    float x = 0.0f;
    float y = 0.0f;

    constexpr Vector2f() = default;
    constexpr Vector2f(float inX, float inY) : x(inX), y(inY) {}

    float* GetPtr() { return &x; }
    const float* GetPtr() const { return &x; }
    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }

    constexpr Vector2f& operator+=(const Vector2f& v)
    {
        x += v.x;
        y += v.y;
        return *this;
    }
    constexpr Vector2f& operator-=(const Vector2f& v)
    {
        x -= v.x;
        y -= v.y;
        return *this;
    }
    constexpr Vector2f& operator*=(float s)
    {
        x *= s;
        y *= s;
        return *this;
    }
    constexpr Vector2f& operator/=(float s)
    {
        x /= s;
        y /= s;
        return *this;
    }
    // Exact comparison: 0 equals -0 and a NaN component equals nothing; CompareApproximately suits
    // computed values better.
    constexpr bool operator==(const Vector2f& v) const { return x == v.x && y == v.y; }
    constexpr bool operator!=(const Vector2f& v) const { return !(*this == v); }
};
static_assert(sizeof(Vector2f) == 8, "Vector2f must match the script-side layout");

constexpr Vector2f operator+(const Vector2f& a, const Vector2f& b)
{
    return Vector2f(a.x + b.x, a.y + b.y);
}
constexpr Vector2f operator-(const Vector2f& a, const Vector2f& b)
{
    return Vector2f(a.x - b.x, a.y - b.y);
}
constexpr Vector2f operator-(const Vector2f& a)
{
    return Vector2f(-a.x, -a.y);
}
constexpr Vector2f operator*(const Vector2f& a, float s)
{
    return Vector2f(a.x * s, a.y * s);
}
constexpr Vector2f operator*(float s, const Vector2f& a)
{
    return Vector2f(a.x * s, a.y * s);
}
constexpr Vector2f operator/(const Vector2f& a, float s)
{
    return Vector2f(a.x / s, a.y / s);
}

constexpr Vector2f Scale(const Vector2f& a, const Vector2f& b)
{
    return Vector2f(a.x * b.x, a.y * b.y);
}
constexpr float Dot(const Vector2f& a, const Vector2f& b)
{
    return a.x * b.x + a.y * b.y;
}
constexpr float SqrMagnitude(const Vector2f& v)
{
    return Dot(v, v);
}
inline float Magnitude(const Vector2f& v)
{
    return std::sqrt(SqrMagnitude(v));
}
inline Vector2f Normalize(const Vector2f& v)
{
    // v must not be zero: (0, 0) gives 0 / 0, which is NaN in both components.
    return v / Magnitude(v);
}
constexpr Vector2f Lerp(const Vector2f& from, const Vector2f& to, float t)
{
    return Vector2f(Lerp(from.x, to.x, t), Lerp(from.y, to.y, t));
}
inline Vector2f Min(const Vector2f& a, const Vector2f& b)
{
    // Works per axis, so (1, 4) and (3, 2) give (1, 2), which is neither input. If one component
    // is NaN, fmin returns the other.
    return Vector2f(std::fmin(a.x, b.x), std::fmin(a.y, b.y));
}
inline Vector2f Max(const Vector2f& a, const Vector2f& b)
{
    return Vector2f(std::fmax(a.x, b.x), std::fmax(a.y, b.y));
}
inline bool CompareApproximately(const Vector2f& a, const Vector2f& b, float epsilon = 1e-5f)
{
    // Tests the distance, squared to save the root, not each axis: a difference of 8e-6 on both
    // axes is 1.13e-5 long and fails the default 1e-5.
    return SqrMagnitude(a - b) <= epsilon * epsilon;
}
