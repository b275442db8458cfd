/*
 * Builds, multiplies and inverts 3x3 matrices, chiefly rotations made from an axis and angle, two
 * directions, Euler angles or a forward and up pair. The member functions work in place: the
 * inversions report success, the others return the matrix for chaining. The free functions write
 * through an out argument instead, and the two-direction and look rotations handle degenerate
 * input before they divide.
 */
#include "Runtime/Math/Matrix3x3.h"

#include "Runtime/Math/Matrix4x4.h"

#include <utility>

Matrix3x3f::Matrix3x3f(const Matrix4x4f& m)
{
    *this = m;
}

Matrix3x3f& Matrix3x3f::operator=(const Matrix4x4f& m)
{
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            Get(row, column) = m.Get(row, column);
    return *this;
}

Matrix3x3f& Matrix3x3f::SetIdentity()
{
    *this = Matrix3x3f(1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    return *this;
}

Matrix3x3f& Matrix3x3f::Transpose()
{
    std::swap(Get(0, 1), Get(1, 0));
    std::swap(Get(0, 2), Get(2, 0));
    std::swap(Get(1, 2), Get(2, 1));
    return *this;
}

bool Matrix3x3f::Invert()
{
    // One inversion routine for both sizes: the 4x4 one on the matrix embedded in an identity.
    Matrix4x4f embedded(*this);
    // The embedded matrix's inverse holds the 3x3 inverse in its upper-left corner. On failure the
    // routine zeroes its output, so the copy back leaves this matrix all zeros.
    const bool success = InvertMatrix4x4_Full(embedded.GetPtr(), embedded.GetPtr());
    *this = embedded;
    return success;
}

bool Matrix3x3f::InvertTranspose()
{
    // After a failed Invert the transpose only shuffles zeros, so it needs no check.
    const bool success = Invert();
    Transpose();
    return success;
}

Matrix3x3f& Matrix3x3f::operator*=(const Matrix3x3f& other)
{
    // Each result element needs a whole row of this matrix, so writing in place would spoil later
    // sums; m *= m works too.
    Matrix3x3f result;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            result.Get(row, column) = Get(row, 0) * other.Get(0, column) + Get(row, 1) * other.Get(1, column) +
                                      Get(row, 2) * other.Get(2, column);
    *this = result;
    return *this;
}

void GetRotMatrixNormVec(float* out, const float* unitAxis, float angle)
{
    const float x = unitAxis[0], y = unitAxis[1], z = unitAxis[2];
    const float s = std::sin(angle);
    const float c = std::cos(angle);
    // For axis (0, 1, 0) and 90 degrees, s = 1, c = 0 and t = 1, so the first column is (0, 0,
    // -1): x turns to -z.
    const float t = 1.0f - c;
    // Column-major: element (row, column) at column * 3 + row.
    out[0] = c + t * x * x;
    out[1] = t * x * y + s * z;
    out[2] = t * x * z - s * y;
    out[3] = t * x * y - s * z;
    out[4] = c + t * y * y;
    out[5] = t * y * z + s * x;
    out[6] = t * x * z + s * y;
    out[7] = t * y * z - s * x;
    out[8] = c + t * z * z;
}

Matrix3x3f& Matrix3x3f::SetAxisAngle(const Vector3f& axis, float angle)
{
    GetRotMatrixNormVec(m_Data, axis.GetPtr(), angle);
    return *this;
}

Matrix3x3f& Matrix3x3f::SetFromToRotation(const Vector3f& from, const Vector3f& to)
{
    // Moller and Hughes, "Efficiently building a matrix to rotate one vector to another" (1999).
    const float e = Dot(from, to);
    // Near e = 1 the cross product is too short to give an axis, and near e = -1 the factor h
    // below grows without bound, so both ends are handled apart.
    const double kAlmostOne = 1.0 - static_cast<double>(1e-6f);
    if (static_cast<double>(e) > kAlmostOne)
        return SetIdentity();

    if (static_cast<double>(e) < -kAlmostOne)
    {
        // Opposite vectors: a half turn about an axis perpendicular to from.
        Vector3f left(0.0f, from.z, -from.y);
        // When from lies almost along x, the first choice is too short to normalise; this one is
        // then close to unit length.
        if (from.y * from.y + from.z * from.z < 1e-6f)
            left = Vector3f(-from.z, 0.0f, from.x);
        left = Normalize(left);
        const Vector3f up = Cross(left, from);
        // This is the half turn about up, which sends from to -from. For from = (1, 0, 0) it is
        // the diagonal -1, 1, -1.
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                Get(row, column) = -from[row] * from[column] + up[row] * up[column] - left[row] * left[column];
        return *this;
    }

    const Vector3f v = Cross(from, to);
    const float vv = Dot(v, v);
    if (vv == 0.0f)
    {
        // Only reachable for inputs that are not unit vectors (a zero vector); avoid 0 / 0.
        return SetIdentity();
    }
    // For unit vectors vv is 1 - e * e, so h equals 1 / (1 + e) without any trigonometry. From x
    // to y: e = 0, v = (0, 0, 1), h = 1, and the first column becomes (0, 1, 0).
    const float h = (1.0f - e) / vv;
    const float hvx = h * v.x, hvz = h * v.z, hvxy = hvx * v.y, hvxz = hvx * v.z, hvyz = hvz * v.y;
    Get(0, 0) = e + hvx * v.x;
    Get(0, 1) = hvxy - v.z;
    Get(0, 2) = hvxz + v.y;
    Get(1, 0) = hvxy + v.z;
    Get(1, 1) = e + h * v.y * v.y;
    Get(1, 2) = hvyz - v.x;
    Get(2, 0) = hvxz - v.y;
    Get(2, 1) = hvyz + v.x;
    Get(2, 2) = e + hvz * v.z;
    return *this;
}

void EulerToMatrix(const Vector3f& euler, Matrix3x3f& out)
{
    // At x = 90 degrees cx is 0 and the matrix depends only on y - z, so different angles can give
    // the same rotation.
    const float cx = std::cos(euler.x), sx = std::sin(euler.x);
    const float cy = std::cos(euler.y), sy = std::sin(euler.y);
    const float cz = std::cos(euler.z), sz = std::sin(euler.z);
    // Ry * Rx * Rz multiplied out.
    out.Get(0, 0) = cy * cz + sx * sy * sz;
    out.Get(0, 1) = cz * sx * sy - cy * sz;
    out.Get(0, 2) = cx * sy;
    out.Get(1, 0) = cx * sz;
    out.Get(1, 1) = cx * cz;
    out.Get(1, 2) = -sx;
    out.Get(2, 0) = -cz * sy + cy * sx * sz;
    out.Get(2, 1) = cy * cz * sx + sy * sz;
    out.Get(2, 2) = cx * cy;
}

bool LookRotationToMatrix(const Vector3f& forward, const Vector3f& up, Matrix3x3f& out)
{
    const float forwardLength = Magnitude(forward);
    if (forwardLength < 1e-5f)
    {
        out.SetIdentity();
        return false;
    }
    const Vector3f z = forward / forwardLength;

    Vector3f x = Cross(up, z);
    const float xLength = Magnitude(x);
    // The length is that of up times the sine of its angle to forward, so a parallel up and a very
    // short one both end here.
    if (xLength < 1e-5f)
    {
        out.SetIdentity();
        return false;
    }
    x /= xLength;

    // z and x are already perpendicular unit vectors, so y needs no normalising and up need not be
    // perpendicular to forward.
    const Vector3f y = Cross(z, x);
    if (std::fabs(SqrMagnitude(y) - 1.0f) > 1e-6f)
        return false;

    for (int row = 0; row < 3; ++row)
    {
        out.Get(row, 0) = x[row];
        out.Get(row, 1) = y[row];
        out.Get(row, 2) = z[row];
    }
    return true;
}
