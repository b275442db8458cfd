/*
 * Composes, multiplies, inverts and classifies 4x4 float matrices, builds projections and
 * transforms strided arrays of points. Element (row, column) is stored at column * 4 + row and
 * vectors are columns, so the translation sits in elements 12 to 14 and the rightmost factor of a
 * product acts first. The Set functions replace the whole matrix, while Scale and Translate
 * multiply onto the right of what is there. The 3x4 product and the General3D inverse take the
 * last row to be 0, 0, 0, 1 without reading it; the full versions use all sixteen elements.
 */
#include "Runtime/Math/Matrix4x4.h"

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Quaternion.h"

#include <cstring>
#include <utility>

namespace matrix4x4math
{
constexpr float kIdentityElements[16] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f,
                                         0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
}

// Constant initialisation makes identity ready before any dynamic initialiser runs, so static
// constructors elsewhere can call SetIdentity, which copies it.
constinit const Matrix4x4f Matrix4x4f::identity(matrix4x4math::kIdentityElements);

Matrix4x4f::Matrix4x4f(const Matrix3x3f& m)
{
    *this = m;
}

Matrix4x4f& Matrix4x4f::operator=(const Matrix3x3f& m)
{
    // Supplies the fourth row and column, which the 3x3 source does not have.
    SetIdentity();
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            Get(row, column) = m.Get(row, column);
    return *this;
}

float Matrix4x4f::GetDeterminant() const
{
    // The product of two floats is exact in double, so the minors lose little when nearly equal
    // products cancel.
    double m[4][4];
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            m[row][column] = Get(row, column);

    // Laplace expansion by the 2x2 minors of the first two rows and the last two rows.
    const double s0 = m[0][0] * m[1][1] - m[1][0] * m[0][1];
    const double s1 = m[0][0] * m[1][2] - m[1][0] * m[0][2];
    const double s2 = m[0][0] * m[1][3] - m[1][0] * m[0][3];
    const double s3 = m[0][1] * m[1][2] - m[1][1] * m[0][2];
    const double s4 = m[0][1] * m[1][3] - m[1][1] * m[0][3];
    const double s5 = m[0][2] * m[1][3] - m[1][2] * m[0][3];
    const double c5 = m[2][2] * m[3][3] - m[3][2] * m[2][3];
    const double c4 = m[2][1] * m[3][3] - m[3][1] * m[2][3];
    const double c3 = m[2][1] * m[3][2] - m[3][1] * m[2][2];
    const double c2 = m[2][0] * m[3][3] - m[3][0] * m[2][3];
    const double c1 = m[2][0] * m[3][2] - m[3][0] * m[2][2];
    const double c0 = m[2][0] * m[3][1] - m[3][0] * m[2][1];
    // Each s minor meets the c minor of the other two columns: s0 uses columns 0 and 1, c5 columns
    // 2 and 3. For the diagonal 2, 3, 4, 1 only s0 * c5 = 6 * 4 is left, giving 24.
    return static_cast<float>(s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0);
}

void MultiplyMatrices4x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out)
{
    // Into a temporary first, so that out may alias a or b.
    Matrix4x4f result;
    for (int column = 0; column < 4; ++column)
    {
        for (int row = 0; row < 4; ++row)
        {
            // Each fused step rounds once instead of twice. The order of the terms affects the
            // last bits, so reordering them can change results slightly.
            float sum = a.Get(row, 0) * b.Get(0, column);
            sum = std::fma(a.Get(row, 1), b.Get(1, column), sum);
            sum = std::fma(a.Get(row, 2), b.Get(2, column), sum);
            sum = std::fma(a.Get(row, 3), b.Get(3, column), sum);
            result.Get(row, column) = sum;
        }
    }
    out = result;
}

Matrix4x4f& Matrix4x4f::operator*=(const Matrix4x4f& other)
{
    MultiplyMatrices4x4(*this, other, *this);
    return *this;
}

void MultiplyMatrices3x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out)
{
    Matrix4x4f result;
    for (int row = 0; row < 3; ++row)
    {
        for (int column = 0; column < 4; ++column)
        {
            // The terms for b's last row are left out, since that row is taken as 0, 0, 0, 1.
            float sum =
                a.Get(row, 0) * b.Get(0, column) + a.Get(row, 1) * b.Get(1, column) + a.Get(row, 2) * b.Get(2, column);
            // Only b's fourth column has a 1 in its last row, so only there does a's translation
            // come in. Two pure translations by 1 and 2 along x give 3.
            if (column == 3)
                sum += a.Get(row, 3);
            result.Get(row, column) = sum;
        }
    }
    result.Get(3, 3) = 1.0f;
    out = result;
}

Matrix4x4f& Matrix4x4f::SetIdentity()
{
    *this = identity;
    return *this;
}

Matrix4x4f& Matrix4x4f::Transpose()
{
    // Starting above the diagonal visits each pair once; a full loop would swap every pair back
    // again.
    for (int row = 0; row < 4; ++row)
        for (int column = row + 1; column < 4; ++column)
            std::swap(Get(row, column), Get(column, row));
    return *this;
}

Matrix4x4f& Matrix4x4f::SetBasis(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    return SetPositionAndOrthoNormalBasis(Vector3f(), x, y, z);
}

Matrix4x4f& Matrix4x4f::SetBasisTransposed(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    SetIdentity();
    // The axes become rows instead of columns. For orthonormal axes this is the inverse of what
    // SetBasis builds.
    for (int column = 0; column < 3; ++column)
    {
        Get(0, column) = x[column];
        Get(1, column) = y[column];
        Get(2, column) = z[column];
    }
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPositionAndOrthoNormalBasis(const Vector3f& position, const Vector3f& x, const Vector3f& y,
                                                       const Vector3f& z)
{
    SetIdentity();
    for (int row = 0; row < 3; ++row)
    {
        Get(row, 0) = x[row];
        Get(row, 1) = y[row];
        Get(row, 2) = z[row];
        Get(row, 3) = position[row];
    }
    return *this;
}

Matrix4x4f& Matrix4x4f::SetScale(const Vector3f& s)
{
    SetIdentity();
    m_Data[0] = s.x;
    m_Data[5] = s.y;
    m_Data[10] = s.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::Scale(const Vector3f& s)
{
    // Multiplying whole columns equals this * S, so points are scaled before the existing
    // transform. The last row is included to keep that true for projections.
    for (int row = 0; row < 4; ++row)
    {
        Get(row, 0) *= s.x;
        Get(row, 1) *= s.y;
        Get(row, 2) *= s.z;
    }
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTranslate(const Vector3f& t)
{
    SetIdentity();
    m_Data[12] = t.x;
    m_Data[13] = t.y;
    m_Data[14] = t.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::Translate(const Vector3f& t)
{
    // Equals this * T: the offset passes through the existing matrix first. On a matrix that
    // scales by 2, translating by (1, 0, 0) adds 2 to the x translation.
    for (int row = 0; row < 4; ++row)
        Get(row, 3) += Get(row, 0) * t.x + Get(row, 1) * t.y + Get(row, 2) * t.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTR(const Vector3f& t, const Quaternionf& q)
{
    // The rotation goes in first and t is stored unrotated, giving T * R: a point is rotated, then
    // moved.
    QuaternionToMatrix(q, *this);
    m_Data[12] = t.x;
    m_Data[13] = t.y;
    m_Data[14] = t.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTRS(const Vector3f& t, const Quaternionf& q, const Vector3f& s)
{
    QuaternionToMatrix(q, *this);
    // Scaling the columns of the rotation gives T * R * S. With no rotation, s = (2, 2, 2) and t =
    // (1, 0, 0), the point (1, 0, 0) goes to (3, 0, 0).
    for (int row = 0; row < 3; ++row)
    {
        Get(row, 0) *= s.x;
        Get(row, 1) *= s.y;
        Get(row, 2) *= s.z;
    }
    m_Data[12] = t.x;
    m_Data[13] = t.y;
    m_Data[14] = t.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTRInverse(const Vector3f& t, const Quaternionf& q)
{
    // The inverse of T * R is R inverse times T inverse, so the move by -t must be on the right to
    // act first. The conjugate equals the inverse only for a unit quaternion.
    QuaternionToMatrix(Conjugate(q), *this);
    return Translate(-t);
}

Matrix4x4f& Matrix4x4f::SetPerspective(float fovDegrees, float aspect, float zNear, float zFar)
{
    // Half the field of view in radians: 90 degrees gives about 0.785 and a cotangent of 1.
    const float halfAngle = fovDegrees * 0.5f / 360.0f * 2.0f * 3.1415927f;
    const float cotangent = std::cos(halfAngle) / std::sin(halfAngle);
    SetPerspectiveCotan(cotangent, zNear, zFar);
    // Must follow SetPerspectiveCotan, which writes the plain cotangent here. With aspect 2 and 90
    // degrees the x scale is 0.5 and the y scale stays 1, so the angle is the vertical one.
    m_Data[0] = cotangent / aspect;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPerspectiveCotan(float cotangent, float zNear, float zFar)
{
    *this = Matrix4x4f();
    // Negative for zNear < zFar; the two must differ, as it is a divisor. For 1 and 3, elements 10
    // and 14 are -2 and -3, so z = -1 maps to -1 and z = -3 to 3 / 3 = 1.
    const float deltaZ = zNear - zFar;
    m_Data[0] = cotangent;
    m_Data[5] = cotangent;
    m_Data[10] = (zNear + zFar) / deltaZ;
    // Makes the clip-space w equal to -z, so the view looks down the negative z axis and the later
    // division shrinks distant points.
    m_Data[11] = -1.0f;
    m_Data[14] = 2.0f * zNear * zFar / deltaZ;
    m_Data[15] = 0.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar)
{
    *this = Matrix4x4f();
    // Each pair of bounds must differ, as the differences are divisors. Left 0 and right 4 give
    // scale 0.5 and offset -1, so x = 0 maps to -1 and x = 4 to 1.
    const float deltaX = right - left;
    const float deltaY = top - bottom;
    const float deltaZ = zFar - zNear;
    m_Data[0] = 2.0f / deltaX;
    m_Data[12] = -(left + right) / deltaX;
    m_Data[5] = 2.0f / deltaY;
    m_Data[13] = -(bottom + top) / deltaY;
    m_Data[10] = -2.0f / deltaZ;
    m_Data[14] = -(zNear + zFar) / deltaZ;
    m_Data[15] = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::AdjustDepthRange(float zNear, float zFar)
{
    const float deltaZ = zFar - zNear;
    // A last row other than 0, 0, 0, 1 marks a perspective matrix. Only the two depth elements are
    // replaced, so field of view, aspect and extents stay as they were.
    const bool perspective = m_Data[3] != 0.0f || m_Data[7] != 0.0f || m_Data[11] != 0.0f || m_Data[15] != 1.0f;
    if (perspective)
    {
        // The same values as in SetPerspectiveCotan; deltaZ has the opposite sign here, hence the
        // minus signs.
        m_Data[10] = -(zNear + zFar) / deltaZ;
        m_Data[14] = -2.0f * zFar * zNear / deltaZ;
    }
    else
    {
        m_Data[10] = -2.0f / deltaZ;
        m_Data[14] = -(zNear + zFar) / deltaZ;
    }
    return *this;
}

bool CompareApproximately(const Matrix4x4f& a, const Matrix4x4f& b, float tolerance)
{
    // The tolerance is absolute, per element. Equal infinities also fail, because their difference
    // is not a number.
    for (int i = 0; i < 16; ++i)
    {
        // Written so that a NaN element never compares equal.
        if (!(std::fabs(a[i] - b[i]) <= tolerance))
            return false;
    }
    return true;
}

TransformType ComputeTransformType(const Matrix4x4f& m, float epsilon)
{
    // Squared lengths hide the sign, so a mirrored matrix with unit axes counts as having no
    // scale.
    const float a = SqrMagnitude(m.GetAxisX());
    const float b = SqrMagnitude(m.GetAxisY());
    const float c = SqrMagnitude(m.GetAxisZ());
    const float lo = std::fmin(a, std::fmin(b, c));
    const float hi = std::fmax(a, std::fmax(b, c));
    // Squared lengths against 1 +- epsilon, as the cheap common case.
    if (lo >= 1.0f - epsilon && hi <= 1.0f + epsilon)
        return kNoScaleTransform;
    // Compares the longest axis with the shortest: squared lengths of 4, 4, 4 give a ratio of 1,
    // which is uniform. The zero test avoids a division by zero, so a collapsed axis counts as
    // non-uniform.
    if (lo != 0.0f && std::sqrt(hi) / std::sqrt(lo) < 1.0f + epsilon)
        return kUniformScaleTransform;
    return kNonUniformScaleTransform;
}

bool InvertMatrix4x4_Full(const float* in, float* out)
{
    // Gauss-Jordan on the 4x8 block [M | I]; rows are exchanged by swapping pointers.
    float rows[4][8];
    // Copying the input into local rows lets in and out be the same array. After the exchanges
    // rows must be reached through r, since the order in rows no longer matches.
    float* r[4] = {rows[0], rows[1], rows[2], rows[3]};
    for (int row = 0; row < 4; ++row)
    {
        for (int column = 0; column < 4; ++column)
        {
            rows[row][column] = in[column * 4 + row];
            rows[row][column + 4] = row == column ? 1.0f : 0.0f;
        }
    }

    for (int column = 0; column < 4; ++column)
    {
        // Taking the largest remaining element as pivot keeps the factors small and gets past a
        // zero on the diagonal when a lower row has a usable value.
        int pivot = column;
        for (int row = column + 1; row < 4; ++row)
        {
            if (std::fabs(r[row][column]) > std::fabs(r[pivot][column]))
                pivot = row;
        }
        std::swap(r[column], r[pivot]);
        // The largest candidate being zero means the whole rest of the column is zero, so the
        // matrix is singular. Only an exact zero is reported.
        if (r[column][column] == 0.0f)
        {
            std::memset(out, 0, sizeof(float) * 16);
            return false;
        }

        // Scale the pivot row to 1 in the pivot column, then clear that column in the other rows.
        const float inversePivot = 1.0f / r[column][column];
        // Columns left of the pivot are already zero in this row's left half, so the loop can
        // start at the pivot.
        for (int k = column; k < 8; ++k)
            r[column][k] *= inversePivot;
        for (int row = 0; row < 4; ++row)
        {
            if (row == column)
                continue;
            // Saved first, because the loop below clears this element in its first step.
            const float factor = r[row][column];
            if (factor == 0.0f)
                continue;
            for (int k = column; k < 8; ++k)
            {
                // The right-hand block starts sparse; skip products with its zeros.
                if (r[column][k] != 0.0f)
                    r[row][k] -= factor * r[column][k];
            }
        }
    }

    // The left half is now the identity, which leaves the inverse in columns 4 to 7.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            out[column * 4 + row] = r[row][column + 4];
    return true;
}

bool InvertMatrix4x4_General3D(const float* in, float* out)
{
    // Read everything first: in and out may be the same array.
    const float m00 = in[0], m10 = in[1], m20 = in[2];
    const float m01 = in[4], m11 = in[5], m21 = in[6];
    const float m02 = in[8], m12 = in[9], m22 = in[10];
    const float t0 = in[12], t1 = in[13], t2 = in[14];

    // Positive and negative products summed apart, which loses less precision.
    float positive = 0.0f, negative = 0.0f;
    // The six signed products of the 3x3 determinant.
    const float products[6] = {m00 * m11 * m22,  m10 * m21 * m02,  m20 * m01 * m12,
                               -m20 * m11 * m02, -m10 * m01 * m22, -m00 * m21 * m12};
    for (float p : products)
    {
        if (p >= 0.0f)
            positive += p;
        else
            negative += p;
    }
    const float det = positive + negative;
    const float detSquared = det * det;
    // Rejects determinants below about 3.2e-13 in magnitude; a uniform scale s has determinant s
    // cubed, so scales under about 0.00007 fail. The negated test also catches a determinant that
    // is not a number.
    if (!(static_cast<double>(detSquared) >= 1e-25))
    {
        std::memset(out, 0, sizeof(float) * 16);
        return false;
    }

    const float inverseDet = 1.0f / det;
    // Signed 2x2 minors, transposed and divided by the determinant, form the inverse of the 3x3
    // part.
    const float i00 = (m11 * m22 - m21 * m12) * inverseDet;
    const float i10 = -(m10 * m22 - m20 * m12) * inverseDet;
    const float i20 = (m10 * m21 - m20 * m11) * inverseDet;
    const float i01 = -(m01 * m22 - m21 * m02) * inverseDet;
    const float i11 = (m00 * m22 - m20 * m02) * inverseDet;
    const float i21 = -(m00 * m21 - m20 * m01) * inverseDet;
    const float i02 = (m01 * m12 - m11 * m02) * inverseDet;
    const float i12 = -(m00 * m12 - m10 * m02) * inverseDet;
    const float i22 = (m00 * m11 - m10 * m01) * inverseDet;

    out[0] = i00;
    out[1] = i10;
    out[2] = i20;
    out[3] = 0.0f;
    out[4] = i01;
    out[5] = i11;
    out[6] = i21;
    out[7] = 0.0f;
    out[8] = i02;
    out[9] = i12;
    out[10] = i22;
    out[11] = 0.0f;
    // Undoing q = A * p + t gives p = inverse A * q - inverse A * t, hence the negated product.
    // For a scale of 2 and t0 = 4, i00 is 0.5 and this element is -2.
    out[12] = -(i00 * t0 + i01 * t1 + i02 * t2);
    out[13] = -(i10 * t0 + i11 * t1 + i12 * t2);
    out[14] = -(i20 * t0 + i21 * t1 + i22 * t2);
    out[15] = 1.0f;
    return true;
}

namespace matrix4x4math
{
// kTranslate is fixed at compile time, so the choice of point or vector transform need not cost a
// test per element.
template <bool kTranslate>
void TransformPoints(const Matrix4x4f& m, const Vector3f* in, size_t inStride, Vector3f* out, size_t outStride,
                     int count)
{
    const unsigned char* src = reinterpret_cast<const unsigned char*>(in);
    unsigned char* dst = reinterpret_cast<unsigned char*>(out);
    // Strides are in bytes: with 32, point 2 starts at byte 64. Each point is copied out before
    // its result is written, so transforming in place with equal strides works. A count of zero or
    // less does nothing.
    for (int i = 0; i < count; ++i, src += inStride, dst += outStride)
    {
        // memcpy: interleaved vertex data need not be aligned for Vector3f.
        Vector3f p;
        std::memcpy(&p, src, sizeof(p));
        const Vector3f r = kTranslate ? m.MultiplyPoint3(p) : m.MultiplyVector3(p);
        std::memcpy(dst, &r, sizeof(r));
    }
}
} // namespace matrix4x4math

void TransformPoints3x3(const Matrix4x4f& m, const Vector3f* in, size_t inStride, Vector3f* out, size_t outStride,
                        int count)
{
    // Leaves out the translation, as suits directions and offsets.
    matrix4x4math::TransformPoints<false>(m, in, inStride, out, outStride, count);
}

void TransformPoints3x4(const Matrix4x4f& m, const Vector3f* in, size_t inStride, Vector3f* out, size_t outStride,
                        int count)
{
    matrix4x4math::TransformPoints<true>(m, in, inStride, out, outStride, count);
}
