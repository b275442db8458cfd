/*
 * Computes corners, point distance, containment and transformed bounds for axis-aligned boxes,
 * mostly stored as centre and half-size. TransformAABB and InverseTransformAABB move the centre
 * and rebuild the extent from absolute matrix entries, while the TransformAABBSlow overloads
 * enclose eight transformed corners.
 */
#include "Runtime/Geometry/AABB.h"

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"

#include <cmath>

// Constant-initialised (constexpr constructor), so it is valid before any other static runs.
const AABB AABB::zero = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));

namespace geometry_aabb
{
// Extent of a box under a linear map: out_i = sum_j |m(i, j)| e_j.
template <class Matrix> Vector3f AbsTransformedExtent(const Matrix& m, const Vector3f& e)
{
    // Absolute values pick the farthest corner per axis. A 45 degree turn about z takes extent (1,
    // 1, 1) to about (1.414, 1.414, 1).
    Vector3f out;
    for (int i = 0; i < 3; ++i)
        out[i] = std::fabs(m.Get(i, 0)) * e.x + std::fabs(m.Get(i, 1)) * e.y + std::fabs(m.Get(i, 2)) * e.z;
    return out;
}
} // namespace geometry_aabb

// Index bits 0, 1 and 2 choose the high side in x, y and z: vertex 5 is (hi.x, lo.y, hi.z).
void AABB::CalculateVertices(Vector3f outVertices[8]) const
{
    const Vector3f lo = m_Center - m_Extent;
    const Vector3f hi = m_Center + m_Extent;
    for (int i = 0; i < 8; ++i)
        outVertices[i] = Vector3f((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z);
}

// Zero inside or on the surface. For centre 0, extent 1 and point (3, 2, 0), the overshoots 2 and
// 1 give 5.
float CalculateSqrDistance(const Vector3f& p, const AABB& box)
{
    float sum = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        const float outside = std::fabs(p[i] - box.m_Center[i]) - box.m_Extent[i];
        if (outside > 0.0f)
            sum += outside * outside;
    }
    return sum;
}

void TransformAABB(const AABB& box, const Vector3f& position, const Quaternionf& rotation, AABB& outBox)
{
    Matrix3x3f m;
    QuaternionToMatrix(rotation, m);
    outBox.m_Center = m.MultiplyVector3(box.m_Center) + position;
    outBox.m_Extent = geometry_aabb::AbsTransformedExtent(m, box.m_Extent);
}

void TransformAABB(const AABB& box, const Matrix4x4f& matrix, AABB& outBox)
{
    // Read everything before writing: outBox may be box.
    const Vector3f center = matrix.MultiplyPoint3(box.m_Center);
    const Vector3f extent = geometry_aabb::AbsTransformedExtent(matrix, box.m_Extent);
    outBox.m_Center = center;
    outBox.m_Extent = extent;
}

void TransformAABBSlow(const MinMaxAABB& box, const Matrix4x4f& matrix, MinMaxAABB& outBox)
{
    const Vector3f lo = box.m_Min;
    const Vector3f hi = box.m_Max;
    // Collected locally so that outBox may be box.
    MinMaxAABB result;
    for (int i = 0; i < 8; ++i)
        result.Encapsulate(
            matrix.MultiplyPoint3(Vector3f((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z)));
    outBox = result;
}

void TransformAABBSlow(const AABB& box, const Matrix4x4f& matrix, AABB& outBox)
{
    MinMaxAABB result;
    TransformAABBSlow(MinMaxAABB(box), matrix, result);
    outBox.FromMinMaxAABB(result);
}

// Undoes the motion but not the growth: extent 1 turned 45 degrees and back becomes 2 in the
// turned plane.
void InverseTransformAABB(const AABB& box, const Vector3f& position, const Quaternionf& rotation, AABB& outBox)
{
    Matrix3x3f m;
    QuaternionToMatrix(rotation, m);
    // The transpose inverts a pure rotation, so the quaternion must be normalised.
    m.Transpose();
    const Vector3f center = m.MultiplyVector3(box.m_Center - position);
    const Vector3f extent = geometry_aabb::AbsTransformedExtent(m, box.m_Extent);
    outBox.m_Center = center;
    outBox.m_Extent = extent;
}

// Touching faces count as contained, so a box contains itself.
bool IsContainedInAABB(const AABB& inner, const AABB& outer)
{
    const Vector3f innerMin = inner.GetMin();
    const Vector3f innerMax = inner.GetMax();
    const Vector3f outerMin = outer.GetMin();
    const Vector3f outerMax = outer.GetMax();
    for (int i = 0; i < 3; ++i)
    {
        if (innerMin[i] < outerMin[i] || innerMax[i] > outerMax[i])
            return false;
    }
    return true;
}
