#pragma once
// Rotation quaternion (x, y, z, w); the identity is (0, 0, 0, 1). Products are Hamilton
// products, so a * b applies b first; a vector v is rotated as q v q*.
//
//   Quaternionf q = EulerToQuaternion(Vector3f(0.0f, Deg2Rad(90.0f), 0.0f), math::kOrderZXY);
//   Vector3f v = RotateVectorByQuat(q, Vector3f(1.0f, 0.0f, 0.0f));   // (0, 0, -1)
//   Vector3f euler = QuaternionToEuler(q, math::kOrderZXY);
//   Quaternionf halfway = Slerp(a, b, 0.5f);
//   Matrix3x3f m;
//   QuaternionToMatrix(q, m);
#include "Runtime/Math/Vector3.h"

#include <cstdint>

class Matrix3x3f;
class Matrix4x4f;

namespace math
{
// The order in which the three axis rotations of an Euler triple are applied, first-applied
// axis first. Curves default to kOrderZXY, and EulerToMatrix always uses it.
enum RotationOrder : int32_t
{
    kOrderXYZ = 0, // q = qz qy qx
    kOrderXZY = 1, // q = qy qz qx
    kOrderYZX = 2, // q = qx qz qy
    kOrderYXZ = 3, // q = qz qx qy
    kOrderZXY = 4, // q = qy qx qz
    kOrderZYX = 5, // q = qx qy qz
    kRotationOrderCount = 6
};
} // namespace math

struct Quaternionf
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    constexpr Quaternionf() = default;
    constexpr Quaternionf(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}

    static constexpr Quaternionf identity() { return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f); }

    float* GetPtr() { return &x; }
    const float* GetPtr() const { return &x; }
    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }

    constexpr bool operator==(const Quaternionf& q) const { return x == q.x && y == q.y && z == q.z && w == q.w; }
    constexpr bool operator!=(const Quaternionf& q) const { return !(*this == q); }
};
static_assert(sizeof(Quaternionf) == 16, "Quaternionf must match the script-side layout");

constexpr Quaternionf operator*(const Quaternionf& a, const Quaternionf& b)
{
    return Quaternionf(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
                       a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}
constexpr Quaternionf operator+(const Quaternionf& a, const Quaternionf& b)
{
    return Quaternionf(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w);
}
constexpr Quaternionf operator-(const Quaternionf& a, const Quaternionf& b)
{
    return Quaternionf(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w);
}
constexpr Quaternionf operator-(const Quaternionf& q)
{
    return Quaternionf(-q.x, -q.y, -q.z, -q.w);
}
constexpr Quaternionf operator*(const Quaternionf& q, float s)
{
    return Quaternionf(q.x * s, q.y * s, q.z * s, q.w * s);
}
constexpr Quaternionf operator*(float s, const Quaternionf& q)
{
    return q * s;
}

constexpr float Dot(const Quaternionf& a, const Quaternionf& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
constexpr float SqrMagnitude(const Quaternionf& q)
{
    return Dot(q, q);
}
inline float Magnitude(const Quaternionf& q)
{
    return std::sqrt(SqrMagnitude(q));
}
inline Quaternionf Normalize(const Quaternionf& q)
{
    return q * (1.0f / Magnitude(q));
}
constexpr Quaternionf Conjugate(const Quaternionf& q)
{
    return Quaternionf(-q.x, -q.y, -q.z, q.w);
}
// The inverse of any nonzero quaternion; for unit quaternions it equals the conjugate.
constexpr Quaternionf Inverse(const Quaternionf& q)
{
    return Conjugate(q) * (1.0f / SqrMagnitude(q));
}

// q v q* for a unit quaternion, without building the matrix.
constexpr Vector3f RotateVectorByQuat(const Quaternionf& q, const Vector3f& v)
{
    const Vector3f u(q.x, q.y, q.z);
    const Vector3f t = 2.0f * Cross(u, v);
    return v + q.w * t + Cross(u, t);
}

// Component-wise; q and -q (the same rotation) do not compare equal here.
inline bool CompareApproximately(const Quaternionf& a, const Quaternionf& b, float epsilon = 1e-5f)
{
    return SqrMagnitude(a - b) <= epsilon * epsilon;
}

// The standard rotation matrix of a unit quaternion; the 4x4 form gets no translation and the
// bottom row (0, 0, 0, 1).
void QuaternionToMatrix(const Quaternionf& q, Matrix3x3f& out);
void QuaternionToMatrix(const Quaternionf& q, Matrix4x4f& out);

// Shoemake's method on the upper 3x3 of a rotation matrix; the result is normalised.
void MatrixToQuaternion(const Matrix3x3f& m, Quaternionf& out);
void MatrixToQuaternion(const Matrix4x4f& m, Quaternionf& out);

// Along the shorter arc; nearly equal rotations are mixed linearly and normalised.
Quaternionf Slerp(const Quaternionf& a, const Quaternionf& b, float t);

// out = (q1 q2) q3.
void CreateQuaternionFromAxisQuaternions(const Quaternionf& q1, const Quaternionf& q2, const Quaternionf& q3,
                                         Quaternionf& out);

// Euler angles in radians. An order outside 0..5 is reported and gives the identity (or zero angles).
Quaternionf EulerToQuaternion(const Vector3f& euler, math::RotationOrder order);
Vector3f QuaternionToEuler(const Quaternionf& q, math::RotationOrder order);

// The rotation whose z axis is forward and whose y axis lies in the plane of forward and up.
// Returns false and leaves out untouched when there is no such frame.
bool LookRotationToQuaternion(const Vector3f& forward, const Vector3f& up, Quaternionf& out);

// The rotation taking unit vector from onto unit vector to.
Quaternionf FromToQuaternion(const Vector3f& from, const Vector3f& to);
// The same for vectors of any length; the identity when either is shorter than 1e-5.
Quaternionf FromToQuaternionSafe(const Vector3f& from, const Vector3f& to);
