/*
 * Gives four floats the arithmetic, dot product, length and interpolation that Vector3.h gives
 * three, with w counted like the other components. The members lie side by side in 16 bytes, which
 * the pointer and index access rely on.
 */
#pragma once
// Four-component float vector.
//
//   Vector4f plane(n.x, n.y, n.z, -Dot(n, p));
//   Vector4f h(position, 1.0f);
#include "Runtime/Math/Vector3.h"

struct Vector4f
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    constexpr Vector4f() = default;
    constexpr Vector4f(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}
    // With w = 1, the dot product with a plane (n, -Dot(n, p)) is Dot(n, v) - Dot(n, p), which is
    // 0 for a point on the plane. With w = 0 the plane's offset drops out.
    constexpr Vector4f(const Vector3f& v, float inW) : x(v.x), y(v.y), z(v.z), w(inW) {}

    float* GetPtr() { return &x; }
    const float* GetPtr() const { return &x; }
    // Counts on from x, so i must be 0 to 3; the range is not checked.
    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }

    // Drops w without dividing by it: (2, 4, 6, 2) gives (2, 4, 6).
    constexpr Vector3f xyz() const { return Vector3f(x, y, z); }

    constexpr Vector4f& operator+=(const Vector4f& v)
    {
        x += v.x;
        y += v.y;
        z += v.z;
        w += v.w;
        return *this;
    }
    constexpr Vector4f& operator-=(const Vector4f& v)
    {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        w -= v.w;
        return *this;
    }
    constexpr Vector4f& operator*=(float s)
    {
        x *= s;
        y *= s;
        z *= s;
        w *= s;
        return *this;
    }
    // Exact comparison: 0.0f equals -0.0f, and a vector holding a NaN differs even from itself.
    constexpr bool operator==(const Vector4f& v) const { return x == v.x && y == v.y && z == v.z && w == v.w; }
    constexpr bool operator!=(const Vector4f& v) const { return !(*this == v); }
};
static_assert(sizeof(Vector4f) == 16, "Vector4f must match the script-side layout");

constexpr Vector4f operator+(const Vector4f& a, const Vector4f& b)
{
    return Vector4f(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w);
}
constexpr Vector4f operator-(const Vector4f& a, const Vector4f& b)
{
    return Vector4f(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w);
}
constexpr Vector4f operator-(const Vector4f& a)
{
    return Vector4f(-a.x, -a.y, -a.z, -a.w);
}
constexpr Vector4f operator*(const Vector4f& a, float s)
{
    return Vector4f(a.x * s, a.y * s, a.z * s, a.w * s);
}
constexpr Vector4f operator*(float s, const Vector4f& a)
{
    return Vector4f(a.x * s, a.y * s, a.z * s, a.w * s);
}
constexpr float Dot(const Vector4f& a, const Vector4f& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
constexpr float SqrMagnitude(const Vector4f& v)
{
    return Dot(v, v);
}
inline float Magnitude(const Vector4f& v)
{
    return std::sqrt(SqrMagnitude(v));
}
constexpr Vector4f Lerp(const Vector4f& from, const Vector4f& to, float t)
{
    return Vector4f(Lerp(from.x, to.x, t), Lerp(from.y, to.y, t), Lerp(from.z, to.z, t), Lerp(from.w, to.w, t));
}
inline bool CompareApproximately(const Vector4f& a, const Vector4f& b, float epsilon = 1e-5f)
{
    // Compares squared distances, which saves the root. Epsilon bounds the whole distance, not
    // each component: four differences of 6e-6 sum to 1.44e-10, above 1e-10, so the vectors count
    // as different.
    return SqrMagnitude(a - b) <= epsilon * epsilon;
}
