#pragma once
// 4x4 float matrix, column-major: row r, column c is element c * 4 + r. An affine matrix keeps
// its translation in elements 12, 13 and 14 and has the bottom row (0, 0, 0, 1).
//
//   Matrix4x4f m;
//   m.SetTRS(position, rotation, scale);
//   Vector3f world = m.MultiplyPoint3(local);
//   Matrix4x4f inverse;
//   if (!InvertMatrix4x4_General3D(m.GetPtr(), inverse.GetPtr())) ...   // inverse is all zeros
//   Matrix4x4f projection;
//   projection.SetPerspective(60.0f, 16.0f / 9.0f, 0.3f, 1000.0f);
//   TransformPoints3x4(m, vertices, sizeof(Vertex), out, sizeof(Vertex), count);  // interleaved data
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

#include <cstddef>
#include <cstdint>

class Matrix3x3f;
struct Quaternionf;

// Scale class of a matrix. ComputeTransformType yields the first three; the odd-negative bit
// is set by the transform component for mirrored hierarchies.
enum TransformType : uint32_t
{
    kNoScaleTransform = 0,
    kUniformScaleTransform = 1,
    kNonUniformScaleTransform = 2,
    kOddNegativeScaleTransform = 4
};
constexpr TransformType operator|(TransformType a, TransformType b)
{
    return static_cast<TransformType>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}
constexpr TransformType operator&(TransformType a, TransformType b)
{
    return static_cast<TransformType>(static_cast<uint32_t>(a) & static_cast<uint32_t>(b));
}

class Matrix4x4f
{
public:
    float m_Data[16];

    // All zeros.
    constexpr Matrix4x4f() : m_Data{} {}
    // 16 floats copied in storage (column-major) order.
    constexpr explicit Matrix4x4f(const float* data) : m_Data{}
    {
        for (int i = 0; i < 16; ++i)
            m_Data[i] = data[i];
    }
    // Upper-left 3x3 from m, the rest identity.
    explicit Matrix4x4f(const Matrix3x3f& m);
    Matrix4x4f& operator=(const Matrix3x3f& m);

    // A shared constant, constant-initialised so that it is valid before any other static runs.
    static const Matrix4x4f identity;

    float& Get(int row, int column) { return m_Data[column * 4 + row]; }
    const float& Get(int row, int column) const { return m_Data[column * 4 + row]; }
    float* GetPtr() { return m_Data; }
    const float* GetPtr() const { return m_Data; }
    float& operator[](int index) { return m_Data[index]; }
    const float& operator[](int index) const { return m_Data[index]; }

    Vector3f GetAxisX() const { return Vector3f(m_Data[0], m_Data[1], m_Data[2]); }
    Vector3f GetAxisY() const { return Vector3f(m_Data[4], m_Data[5], m_Data[6]); }
    Vector3f GetAxisZ() const { return Vector3f(m_Data[8], m_Data[9], m_Data[10]); }
    Vector3f GetPosition() const { return Vector3f(m_Data[12], m_Data[13], m_Data[14]); }

    // Affine transform of a point (upper 3x4) and of a direction (upper 3x3).
    Vector3f MultiplyPoint3(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[4] * v.y + m_Data[8] * v.z + m_Data[12],
                        m_Data[1] * v.x + m_Data[5] * v.y + m_Data[9] * v.z + m_Data[13],
                        m_Data[2] * v.x + m_Data[6] * v.y + m_Data[10] * v.z + m_Data[14]);
    }
    Vector3f MultiplyVector3(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[4] * v.y + m_Data[8] * v.z,
                        m_Data[1] * v.x + m_Data[5] * v.y + m_Data[9] * v.z,
                        m_Data[2] * v.x + m_Data[6] * v.y + m_Data[10] * v.z);
    }
    Vector4f MultiplyVector4(const Vector4f& v) const
    {
        return Vector4f(m_Data[0] * v.x + m_Data[4] * v.y + m_Data[8] * v.z + m_Data[12] * v.w,
                        m_Data[1] * v.x + m_Data[5] * v.y + m_Data[9] * v.z + m_Data[13] * v.w,
                        m_Data[2] * v.x + m_Data[6] * v.y + m_Data[10] * v.z + m_Data[14] * v.w,
                        m_Data[3] * v.x + m_Data[7] * v.y + m_Data[11] * v.z + m_Data[15] * v.w);
    }

    // Full cofactor expansion in double precision.
    float GetDeterminant() const;

    // this = this * other.
    Matrix4x4f& operator*=(const Matrix4x4f& other);

    Matrix4x4f& SetIdentity();
    Matrix4x4f& Transpose();
    // x, y, z become columns 0..2 (SetBasis) or rows 0..2 (SetBasisTransposed); no translation.
    Matrix4x4f& SetBasis(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix4x4f& SetBasisTransposed(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix4x4f& SetPositionAndOrthoNormalBasis(const Vector3f& position, const Vector3f& x, const Vector3f& y,
                                               const Vector3f& z);

    Matrix4x4f& SetScale(const Vector3f& s);
    // this = this * scale(s).
    Matrix4x4f& Scale(const Vector3f& s);
    Matrix4x4f& SetTranslate(const Vector3f& t);
    // this = this * translation(t).
    Matrix4x4f& Translate(const Vector3f& t);

    Matrix4x4f& SetTR(const Vector3f& t, const Quaternionf& q);
    Matrix4x4f& SetTRS(const Vector3f& t, const Quaternionf& q, const Vector3f& s);
    // The inverse of SetTR(t, q).
    Matrix4x4f& SetTRInverse(const Vector3f& t, const Quaternionf& q);

    // Vertical field of view in degrees.
    Matrix4x4f& SetPerspective(float fovDegrees, float aspect, float zNear, float zFar);
    Matrix4x4f& SetPerspectiveCotan(float cotangent, float zNear, float zFar);
    Matrix4x4f& SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar);
    // Rewrites the depth terms of a perspective or orthographic projection.
    Matrix4x4f& AdjustDepthRange(float zNear, float zFar);
};
static_assert(sizeof(Matrix4x4f) == 64, "Matrix4x4f must match the script-side layout");

// out = a * b; out may be a or b.
void MultiplyMatrices4x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out);
// The affine product from the upper 3x4 parts only; out's bottom row becomes (0, 0, 0, 1).
void MultiplyMatrices3x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out);

// True when each of the 16 elements differs by at most tolerance.
bool CompareApproximately(const Matrix4x4f& a, const Matrix4x4f& b, float tolerance = 1e-5f);

TransformType ComputeTransformType(const Matrix4x4f& m, float epsilon);

// 16 floats each, column-major; in and out may be the same array. On failure (a singular
// matrix) out becomes all zeros and false is returned.
// Gauss-Jordan with partial pivoting; only an exactly zero pivot fails.
bool InvertMatrix4x4_Full(const float* in, float* out);
// For affine matrices: fails when the squared determinant of the 3x3 part is below 1e-25.
bool InvertMatrix4x4_General3D(const float* in, float* out);

// Points read and written with byte strides, so that interleaved vertex data is transformed
// in place of its buffer; in and out may be the same memory with the same stride.
void TransformPoints3x3(const Matrix4x4f& m, const Vector3f* in, size_t inStride, Vector3f* out, size_t outStride,
                        int count);
void TransformPoints3x4(const Matrix4x4f& m, const Vector3f* in, size_t inStride, Vector3f* out, size_t outStride,
                        int count);
