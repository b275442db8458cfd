/*
 * Converts rotations between quaternions, matrices and Euler angles, and interpolates between
 * them. Two templates do the matrix work for both the 3x3 and 4x4 types through Get(row, column).
 * The look and from-to rotations build a 3x3 matrix first and read the quaternion back from it.
 * The two Euler functions are inverses of each other and depend on the same order enum, so a
 * change to one order's case must be made in both. The conversions from a quaternion expect unit
 * length.
 */
#include "Runtime/Math/Quaternion.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"

#include <algorithm>

namespace quaternionmath
{
// Writes the rotation into any matrix with Get(row, column).
template <class Matrix> void WriteRotation(const Quaternionf& q, Matrix& m)
{
    // The doubled terms come from the unit-length rotation formula. For 90 degrees about Z, z = w
    // = 0.7071, so zz and wz are both 1; element (0, 0) becomes 0 and (1, 0) becomes 1, which
    // turns X onto Y.
    const float x2 = q.x + q.x, y2 = q.y + q.y, z2 = q.z + q.z;
    const float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
    const float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
    const float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;

    m.Get(0, 0) = 1.0f - (yy + zz);
    m.Get(1, 0) = xy + wz;
    m.Get(2, 0) = xz - wy;
    m.Get(0, 1) = xy - wz;
    m.Get(1, 1) = 1.0f - (xx + zz);
    m.Get(2, 1) = yz + wx;
    m.Get(0, 2) = xz + wy;
    m.Get(1, 2) = yz - wx;
    m.Get(2, 2) = 1.0f - (xx + yy);
}

// Shoemake: from the trace when it is positive, else from the largest diagonal element.
template <class Matrix> Quaternionf ReadRotation(const Matrix& m)
{
    Quaternionf q;
    const float trace = m.Get(0, 0) + m.Get(1, 1) + m.Get(2, 2);
    if (trace > 0.0f)
    {
        // For a rotation matrix trace + 1 equals 4w², so root is 2|w|. A positive trace means w is
        // above 0.5, which keeps the division below well away from zero. The identity has trace 3,
        // root 2 and w = 1.
        float root = std::sqrt(trace + 1.0f);
        q.w = 0.5f * root;
        root = 0.5f / root;
        q.x = (m.Get(2, 1) - m.Get(1, 2)) * root;
        q.y = (m.Get(0, 2) - m.Get(2, 0)) * root;
        q.z = (m.Get(1, 0) - m.Get(0, 1)) * root;
    }
    else
    {
        // i is the largest diagonal element and j, k follow it cyclically, which keeps the signs
        // of the differences below right for all three choices.
        const int next[3] = {1, 2, 0};
        int i = 0;
        if (m.Get(1, 1) > m.Get(0, 0))
            i = 1;
        if (m.Get(2, 2) > m.Get(i, i))
            i = 2;
        const int j = next[i];
        const int k = next[j];

        // The radicand is 4 * q[i]², and picking the largest diagonal keeps it away from zero. A
        // half turn about Y has diagonal (-1, 1, -1): i is 1, root is 2, q.y is 1 and the other
        // components are 0.
        float root = std::sqrt(m.Get(i, i) - m.Get(j, j) - m.Get(k, k) + 1.0f);
        q[i] = 0.5f * root;
        root = 0.5f / root;
        q.w = (m.Get(k, j) - m.Get(j, k)) * root;
        q[j] = (m.Get(j, i) + m.Get(i, j)) * root;
        q[k] = (m.Get(k, i) + m.Get(i, k)) * root;
    }
    return Normalize(q);
}

inline bool IsValidOrder(math::RotationOrder order)
{
    return order >= math::kOrderXYZ && order < math::kRotationOrderCount;
}

inline float ClampedAsin(float v)
{
    // Rounding can push a doubled product slightly past 1, where asin would return not-a-number.
    return static_cast<float>(std::asin(std::clamp(static_cast<double>(v), -1.0, 1.0)));
}
} // namespace quaternionmath

void QuaternionToMatrix(const Quaternionf& q, Matrix3x3f& out)
{
    quaternionmath::WriteRotation(q, out);
}

void QuaternionToMatrix(const Quaternionf& q, Matrix4x4f& out)
{
    quaternionmath::WriteRotation(q, out);
    // WriteRotation fills only the upper 3x3, so the remaining seven elements are set here in case
    // out held another matrix.
    out.Get(3, 0) = 0.0f;
    out.Get(3, 1) = 0.0f;
    out.Get(3, 2) = 0.0f;
    out.Get(0, 3) = 0.0f;
    out.Get(1, 3) = 0.0f;
    out.Get(2, 3) = 0.0f;
    out.Get(3, 3) = 1.0f;
}

void MatrixToQuaternion(const Matrix3x3f& m, Quaternionf& out)
{
    out = quaternionmath::ReadRotation(m);
}

void MatrixToQuaternion(const Matrix4x4f& m, Quaternionf& out)
{
    out = quaternionmath::ReadRotation(m);
}

Quaternionf Slerp(const Quaternionf& a, const Quaternionf& b, float t)
{
    float dot = Dot(a, b);
    Quaternionf target = b;
    if (dot < 0.0f)
    {
        // q and -q are the same rotation; take the one on a's side for the shorter arc.
        dot = -dot;
        target = -b;
    }
    // dot is now between 0 and 0.95, so the angle is at least about 18 degrees and its sine at
    // least 0.31. With dot 0.7071 and t 0.5, both weights are 0.541, which keeps the result at
    // unit length. t is not clamped.
    if (dot < 0.95f)
    {
        const float angle = std::acos(dot);
        const float inverseSin = 1.0f / std::sin(angle);
        const float wa = std::sin((1.0f - t) * angle) * inverseSin;
        const float wb = std::sin(t * angle) * inverseSin;
        return a * wa + target * wb;
    }
    // Nearly parallel: sin(angle) is too small to divide by; the linear mix is accurate here.
    return Normalize(a + (target - a) * t);
}

void CreateQuaternionFromAxisQuaternions(const Quaternionf& q1, const Quaternionf& q2, const Quaternionf& q3,
                                         Quaternionf& out)
{
    // The rightmost factor acts first, so callers pass the first-applied axis as q3.
    out = (q1 * q2) * q3;
}

Quaternionf EulerToQuaternion(const Vector3f& euler, math::RotationOrder order)
{
    // A quaternion stores the sine and cosine of half the angle: 90 degrees about Y gives (0,
    // 0.7071, 0, 0.7071).
    const Vector3f half = euler * 0.5f;
    const Quaternionf qx(std::sin(half.x), 0.0f, 0.0f, std::cos(half.x));
    const Quaternionf qy(0.0f, std::sin(half.y), 0.0f, std::cos(half.y));
    const Quaternionf qz(0.0f, 0.0f, std::sin(half.z), std::cos(half.z));
    Quaternionf q;
    switch (order)
    {
    case math::kOrderXYZ:
        CreateQuaternionFromAxisQuaternions(qz, qy, qx, q);
        break;
    case math::kOrderXZY:
        CreateQuaternionFromAxisQuaternions(qy, qz, qx, q);
        break;
    case math::kOrderYZX:
        CreateQuaternionFromAxisQuaternions(qx, qz, qy, q);
        break;
    case math::kOrderYXZ:
        CreateQuaternionFromAxisQuaternions(qz, qx, qy, q);
        break;
    case math::kOrderZXY:
        CreateQuaternionFromAxisQuaternions(qy, qx, qz, q);
        break;
    case math::kOrderZYX:
        CreateQuaternionFromAxisQuaternions(qx, qy, qz, q);
        break;
    default:
        ErrorStringMsg("EulerToQuaternion: invalid rotation order %d", static_cast<int>(order));
        return Quaternionf::identity();
    }
    return q;
}

Vector3f QuaternionToEuler(const Quaternionf& q, math::RotationOrder order)
{
    using quaternionmath::ClampedAsin;
    // Rejecting bad orders here means the default label in the switch below is reached only by
    // kOrderZYX.
    if (!quaternionmath::IsValidOrder(order))
    {
        ErrorStringMsg("QuaternionToEuler: invalid rotation order %d", static_cast<int>(order));
        return Vector3f();
    }

    // For a unit quaternion the products are half of off-diagonal matrix elements, up to sign, and
    // A00, A11 and A22 are the diagonal. Each case doubles the products to get matrix elements
    // back.
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    const float C = x * z + y * w;
    const float D = x * y + z * w;
    const float E = z * w - x * y;
    const float F = x * z - y * w;
    const float K = x * w - y * z;
    const float M = y * z - x * w;
    const float N = y * z + x * w;
    const float P = x * y - z * w;
    const float B = y * w - x * z;
    const float A00 = w * w + x * x - y * y - z * z;
    const float A11 = w * w + y * y - x * x - z * z;
    const float A22 = w * w + z * z - x * x - y * y;

    // Below this the first-applied axis is well defined; above it (gimbal lock) it is set to 0
    // and the last-applied angle carries the whole remaining rotation.
    const float kGimbalTest = 0.499999f;
    Vector3f e;
    switch (order)
    {
    case math::kOrderXYZ:
        // The middle angle comes from a single matrix element, here (2, 0), which is -sin(y). The
        // gimbal test on F trips at about 89.9 degrees, where both atan2 arguments of the regular
        // branch approach zero.
        e.y = -ClampedAsin(2.0f * F);
        if (std::fabs(F) < kGimbalTest)
        {
            e.x = std::atan2(2.0f * N, A22);
            e.z = std::atan2(2.0f * D, A00);
        }
        else
        {
            e.x = 0.0f;
            e.z = std::atan2(F * K + N * C, K * N - C * F);
        }
        break;
    case math::kOrderXZY:
        e.z = ClampedAsin(2.0f * D);
        if (std::fabs(D) < kGimbalTest)
        {
            e.x = std::atan2(2.0f * K, A11);
            e.y = std::atan2(2.0f * B, A00);
        }
        else
        {
            e.x = 0.0f;
            e.y = std::atan2(D * N + K * P, K * N - D * P);
        }
        break;
    case math::kOrderYZX:
        e.z = -ClampedAsin(2.0f * P);
        if (std::fabs(P) < kGimbalTest)
        {
            e.x = std::atan2(2.0f * N, A11);
            e.y = std::atan2(2.0f * C, A00);
        }
        else
        {
            e.y = 0.0f;
            e.x = std::atan2(P * B + C * D, C * B - D * P);
        }
        break;
    case math::kOrderYXZ:
        e.x = ClampedAsin(2.0f * N);
        if (std::fabs(N) < kGimbalTest)
        {
            e.y = std::atan2(2.0f * B, A22);
            e.z = std::atan2(2.0f * E, A11);
        }
        else
        {
            e.y = 0.0f;
            e.z = std::atan2(N * C + B * M, C * B - N * M);
        }
        break;
    case math::kOrderZXY:
        // For the 90 degree Y rotation, M is 0 and x is 0, while C is 0.5 and A22 is 0, so y is
        // atan2(1, 0), or 90 degrees.
        e.x = -ClampedAsin(2.0f * M);
        if (std::fabs(M) < kGimbalTest)
        {
            e.y = std::atan2(2.0f * C, A22);
            e.z = std::atan2(2.0f * D, A11);
        }
        else
        {
            // At x = 90 degrees only y - z matters, so angles y = 30, z = 10 come back as y = 20,
            // z = 0: other numbers, same rotation.
            e.z = 0.0f;
            e.y = std::atan2(D * N + K * P, K * N - D * P);
        }
        break;
    case math::kOrderZYX:
    default:
        e.y = ClampedAsin(2.0f * C);
        if (std::fabs(C) < kGimbalTest)
        {
            e.x = std::atan2(2.0f * K, A22);
            e.z = std::atan2(2.0f * E, A00);
        }
        else
        {
            e.z = 0.0f;
            e.x = std::atan2(C * D + E * F, E * D - C * F);
        }
        break;
    }
    return e;
}

bool LookRotationToQuaternion(const Vector3f& forward, const Vector3f& up, Quaternionf& out)
{
    Matrix3x3f m;
    // Building the frame in a local matrix leaves out unchanged until success is known.
    if (!LookRotationToMatrix(forward, up, m))
        return false;
    MatrixToQuaternion(m, out);
    return true;
}

Quaternionf FromToQuaternion(const Vector3f& from, const Vector3f& to)
{
    Matrix3x3f m;
    m.SetFromToRotation(from, to);
    Quaternionf q;
    MatrixToQuaternion(m, q);
    return q;
}

Quaternionf FromToQuaternionSafe(const Vector3f& from, const Vector3f& to)
{
    const float fromLength = Magnitude(from);
    const float toLength = Magnitude(to);
    // The check comes before the divisions, so a zero vector is never divided by its own length.
    // Vectors (0, 0, 2) and (3, 0, 0) pass on as the unit Z and X axes.
    if (fromLength < 1e-5f || toLength < 1e-5f)
        return Quaternionf::identity();
    return FromToQuaternion(from / fromLength, to / toLength);
}
