#pragma once
// The script-side rotation and transform value types: Quaternion (x, y, z, w)
// and Matrix4x4 (16 floats, column-major: element (row, column) at
// row + 4 * column, translation in 12 to 14), laid out like the engine's
// Quaternionf and Matrix4x4f.
//
//   Quaternion q = Quaternion::Euler(0.0f, 90.0f, 0.0f);   // degrees; the engine builds it
//   Vector3 p = Quaternion::op_Multiply(q, Vector3::get_forward());
//   Vector3 e = q.get_eulerAngles();                     // degrees, about -0.0057 to 359.9943
//   Matrix4x4 m = Matrix4x4::TRS(position, q, Vector3::get_one());
//   Vector3 world = m.MultiplyPoint3x4(local);
//
// Products, comparisons, element access and point transforms are computed
// here in single precision in the order written; Euler conversion, Slerp,
// FromToRotation, the inverses and TRS are internal calls that take every
// value by reference. Values: any thread; the internal calls bind on first use.
#include "Scripts/Engine/Math/Vectors.h"

#include <cstdint>

namespace OrreryEngine
{
struct Quaternion
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    constexpr Quaternion() = default;
    constexpr Quaternion(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}
    void Construct(float inX, float inY, float inZ, float inW) { *this = Quaternion(inX, inY, inZ, inW); }

    static constexpr Quaternion get_identity() { return Quaternion(0.0f, 0.0f, 0.0f, 1.0f); }

    static constexpr Quaternion op_Multiply(Quaternion lhs, Quaternion rhs)
    {
        return Quaternion(((lhs.w * rhs.x + lhs.x * rhs.w) + lhs.y * rhs.z) - lhs.z * rhs.y,
                          ((lhs.w * rhs.y + lhs.y * rhs.w) + lhs.z * rhs.x) - lhs.x * rhs.z,
                          ((lhs.w * rhs.z + lhs.z * rhs.w) + lhs.x * rhs.y) - lhs.y * rhs.x,
                          ((lhs.w * rhs.w - lhs.x * rhs.x) - lhs.y * rhs.y) - lhs.z * rhs.z);
    }
    static constexpr Vector3 op_MultiplyPoint(Quaternion rotation, Vector3 point)
    {
        const float x2 = rotation.x * 2.0f, y2 = rotation.y * 2.0f, z2 = rotation.z * 2.0f;
        const float xx = rotation.x * x2, yy = rotation.y * y2, zz = rotation.z * z2;
        const float xy = rotation.x * y2, xz = rotation.x * z2, yz = rotation.y * z2;
        const float wx = rotation.w * x2, wy = rotation.w * y2, wz = rotation.w * z2;
        return Vector3(((1.0f - (yy + zz)) * point.x + (xy - wz) * point.y) + (xz + wy) * point.z,
                       ((xy + wz) * point.x + (1.0f - (xx + zz)) * point.y) + (yz - wx) * point.z,
                       ((xz - wy) * point.x + (yz + wx) * point.y) + (1.0f - (xx + yy)) * point.z);
    }
    static constexpr float Dot(Quaternion a, Quaternion b) { return ((a.x * b.x + a.y * b.y) + a.z * b.z) + a.w * b.w; }
    static constexpr bool op_Equality(Quaternion lhs, Quaternion rhs) { return Dot(lhs, rhs) > 0.999999f; }
    static constexpr bool op_Inequality(Quaternion lhs, Quaternion rhs) { return !op_Equality(lhs, rhs); }
    bool Equals(corvid::Object* other) const;
    int32_t GetHashCode() const;
    corvid::String* ToString() const;

    static Quaternion Euler(float x, float y, float z);
    static Quaternion EulerVector(Vector3 euler);
    Vector3 get_eulerAngles() const;
    static Quaternion FromToRotation(Vector3 fromDirection, Vector3 toDirection);
    static Quaternion Slerp(Quaternion a, Quaternion b, float t);
    static Quaternion Inverse(Quaternion rotation);

    // Angles from the engine in degrees, each moved into about [-0.0057, 359.9943].
    static Vector3 MakePositive(Vector3 euler);
};
static_assert(sizeof(Quaternion) == 16, "Quaternion matches Quaternionf");

struct Matrix4x4
{
    // Memory order: column 0 (m00, m10, m20, m30), then columns 1 to 3.
    float m00 = 0.0f, m10 = 0.0f, m20 = 0.0f, m30 = 0.0f;
    float m01 = 0.0f, m11 = 0.0f, m21 = 0.0f, m31 = 0.0f;
    float m02 = 0.0f, m12 = 0.0f, m22 = 0.0f, m32 = 0.0f;
    float m03 = 0.0f, m13 = 0.0f, m23 = 0.0f, m33 = 0.0f;

    constexpr Matrix4x4() = default;
    void Construct(Vector4 column0, Vector4 column1, Vector4 column2, Vector4 column3);
    static Matrix4x4 FromColumns(Vector4 column0, Vector4 column1, Vector4 column2, Vector4 column3);

    float* Elements() { return &m00; }
    const float* Elements() const { return &m00; }
    // Unchecked access for the computations below.
    float At(int row, int column) const { return Elements()[row + 4 * column]; }

    float get_Item(int32_t index) const;
    void set_Item(int32_t index, float value);
    void set_ItemRowColumn(int32_t row, int32_t column, float value) { set_Item(row + column * 4, value); }
    Vector4 GetColumn(int32_t column) const;
    void SetRow(int32_t row, Vector4 value);

    static Matrix4x4 get_zero();
    static Matrix4x4 get_identity();

    static Matrix4x4 op_Multiply(Matrix4x4 lhs, Matrix4x4 rhs);
    static Vector4 op_MultiplyVector4(Matrix4x4 lhs, Vector4 vector);
    Vector3 MultiplyPoint(Vector3 point) const;
    Vector3 MultiplyPoint3x4(Vector3 point) const;
    Vector3 MultiplyVector(Vector3 vector) const;

    Matrix4x4 get_inverse() const { return Inverse(*this); }
    static Matrix4x4 Inverse(Matrix4x4 m);
    static Matrix4x4 TRS(Vector3 position, Quaternion rotation, Vector3 scale);
    void SetTRS(Vector3 position, Quaternion rotation, Vector3 scale) { *this = TRS(position, rotation, scale); }

    bool Equals(corvid::Object* other) const;
    int32_t GetHashCode() const;
    corvid::String* ToString() const;
};
static_assert(sizeof(Matrix4x4) == 64, "Matrix4x4 matches Matrix4x4f");

constexpr Quaternion operator*(Quaternion a, Quaternion b)
{
    return Quaternion::op_Multiply(a, b);
}
constexpr Vector3 operator*(Quaternion q, Vector3 p)
{
    return Quaternion::op_MultiplyPoint(q, p);
}
constexpr bool operator==(Quaternion a, Quaternion b)
{
    return Quaternion::op_Equality(a, b);
}
constexpr bool operator!=(Quaternion a, Quaternion b)
{
    return Quaternion::op_Inequality(a, b);
}
inline Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b)
{
    return Matrix4x4::op_Multiply(a, b);
}

// Registers Quaternion and Matrix4x4.
bool RegisterQuaternionAndMatrix(corvid::Image* image);
} // namespace OrreryEngine
