#pragma once
// 3x3 float matrix, column-major: row r, column c is element c * 3 + r.
//
//   Matrix3x3f m;
//   m.SetAxisAngle(Vector3f(0.0f, 1.0f, 0.0f), Deg2Rad(90.0f));
//   Vector3f v = m.MultiplyVector3(Vector3f(1.0f, 0.0f, 0.0f));
//   if (!m.Invert()) ...                       // singular: m is now all zeros
//   Matrix3x3f rotation(localToWorld);          // upper-left 3x3 of a Matrix4x4f
#include "Runtime/Math/Vector3.h"

class Matrix4x4f;

class Matrix3x3f
{
public:
    float m_Data[9];

    // All zeros.
    constexpr Matrix3x3f() : m_Data{} {}
    // Arguments in reading order (row by row); stored column-major.
    constexpr Matrix3x3f(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21,
                         float m22)
        : m_Data{m00, m10, m20, m01, m11, m21, m02, m12, m22}
    {
    }
    explicit Matrix3x3f(const Matrix4x4f& m);
    Matrix3x3f& operator=(const Matrix4x4f& m);

    float& Get(int row, int column) { return m_Data[column * 3 + row]; }
    const float& Get(int row, int column) const { return m_Data[column * 3 + row]; }
    float* GetPtr() { return m_Data; }
    const float* GetPtr() const { return m_Data; }
    float& operator[](int index) { return m_Data[index]; }
    const float& operator[](int index) const { return m_Data[index]; }

    Vector3f GetColumn(int column) const
    {
        return Vector3f(m_Data[column * 3], m_Data[column * 3 + 1], m_Data[column * 3 + 2]);
    }

    Vector3f MultiplyVector3(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[3] * v.y + m_Data[6] * v.z,
                        m_Data[1] * v.x + m_Data[4] * v.y + m_Data[7] * v.z,
                        m_Data[2] * v.x + m_Data[5] * v.y + m_Data[8] * v.z);
    }

    Matrix3x3f& SetIdentity();
    Matrix3x3f& Transpose();

    // Both return false for a singular matrix, which then becomes all zeros.
    bool Invert();
    bool InvertTranspose();

    // this = this * other.
    Matrix3x3f& operator*=(const Matrix3x3f& other);

    // Rotation by angle (radians) about a unit axis.
    Matrix3x3f& SetAxisAngle(const Vector3f& axis, float angle);
    // Rotation taking unit vector from onto unit vector to.
    Matrix3x3f& SetFromToRotation(const Vector3f& from, const Vector3f& to);
};

// Rodrigues' formula, c + (1 - c) a a^T + s [a]x, for a unit axis; out is 9 floats, column-major.
void GetRotMatrixNormVec(float* out, const float* unitAxis, float angle);

// Ry(y) Rx(x) Rz(z): z applied first, then x, then y (math::kOrderZXY). Angles in radians.
void EulerToMatrix(const Vector3f& euler, Matrix3x3f& out);

// Columns x, y, z with z along forward and y in the plane of forward and up. Returns false and
// the identity when forward or forward x up is shorter than 1e-5, and false without writing out
// when the frame is not orthonormal to single precision.
bool LookRotationToMatrix(const Vector3f& forward, const Vector3f& up, Matrix3x3f& out);
