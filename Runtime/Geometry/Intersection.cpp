/*
 * Yes/no overlap tests and distances between boxes, spheres, rays, segments, triangles and planes.
 * The functions share no state and hand results back through out parameters. Plane tests treat the
 * side where normal . p + distance is non-negative as inside and reject a volume only when it lies
 * wholly behind one plane, so a box near a corner of the plane set can pass without touching it.
 * The grouped variants read planes that PrepareOptimizedPlanes has laid out, and need the lane
 * count it returns.
 */
#include "Runtime/Geometry/Intersection.h"

#include <cmath>

namespace geometry_intersection
{
// The plane rejects the box when even its most positive corner lies behind it.
inline bool BoxBehindPlane(const Vector3f& c, const Vector3f& e, const Plane& p)
{
    // Adding |n_i| e_i steps from the centre to the corner farthest along the normal. With n = (0,
    // 1, 0), distance 0, centre y = -2 and extent y = 3 the sum is 1, so the box is kept; a sum of
    // exactly 0 is kept too.
    const Vector3f& n = p.normal;
    return p.distance + Dot(n, c) + std::fabs(n.x) * e.x + std::fabs(n.y) * e.y + std::fabs(n.z) * e.z < 0.0f;
}
} // namespace geometry_intersection

float TriangleArea3D(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    return 0.5f * Magnitude(Cross(b - a, c - a));
}

// Möller-Trumbore: solves for the hit as a + u e1 + v e2 without building the triangle's plane.
// Both faces count, since only the size of det is checked. The distance is in multiples of the
// direction's length, and outDistance is written only on a hit.
bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c, float& outDistance)
{
    const Vector3f e1 = b - a;
    const Vector3f e2 = c - a;
    const Vector3f p = Cross(ray.m_Direction, e2);
    const float det = Dot(e1, p);
    // det is zero when the ray runs parallel to the triangle or the triangle has no area, and the
    // division below needs it non-zero.
    if (std::fabs(det) < 1e-6f)
        return false;
    const float invDet = 1.0f / det;
    const Vector3f s = ray.m_Origin - a;
    const float u = Dot(s, p) * invDet;
    if (u < 0.0f || u > 1.0f)
        return false;
    const Vector3f q = Cross(s, e1);
    const float v = Dot(ray.m_Direction, q) * invDet;
    if (v < 0.0f || u + v > 1.0f)
        return false;
    const float t = Dot(e2, q) * invDet;
    if (t < 0.0f)
        return false;
    outDistance = t;
    return true;
}

bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    float t;
    return IntersectRayTriangle(ray, a, b, c, t);
}

bool IntersectAABBAABB(const AABB& a, const AABB& b)
{
    for (int i = 0; i < 3; ++i)
    {
        // Strict, so boxes that only touch do not intersect. The negated form also makes a NaN in
        // either box a miss.
        if (!(std::fabs(a.m_Center[i] - b.m_Center[i]) < a.m_Extent[i] + b.m_Extent[i]))
            return false;
    }
    return true;
}

bool IntersectAABBAABBInclusive(const AABB& a, const AABB& b)
{
    for (int i = 0; i < 3; ++i)
    {
        if (!(std::fabs(a.m_Center[i] - b.m_Center[i]) <= a.m_Extent[i] + b.m_Extent[i]))
            return false;
    }
    return true;
}

bool IntersectAABBAABB(const MinMaxAABB& a, const MinMaxAABB& b)
{
    for (int i = 0; i < 3; ++i)
    {
        // Touching boxes count as overlapping here, unlike in the centre-extent overload. A
        // default, empty box misses every finite box because its minimum is +infinity and its
        // maximum -infinity.
        if (a.m_Min[i] > b.m_Max[i] || b.m_Min[i] > a.m_Max[i])
            return false;
    }
    return true;
}

bool IntersectionAABBAABB(const MinMaxAABB& a, const MinMaxAABB& b, MinMaxAABB& outBox)
{
    if (!IntersectAABBAABB(a, b))
        return false;
    // Boxes that only touch give a result of zero thickness on that axis. On a miss outBox keeps
    // its old value.
    outBox.m_Min = Max(a.m_Min, b.m_Min);
    outBox.m_Max = Min(a.m_Max, b.m_Max);
    return true;
}

bool IntersectAABBSphere(const AABB& box, const Sphere& sphere)
{
    return CalculateSqrDistance(sphere.m_Center, box) < sphere.m_Radius * sphere.m_Radius;
}

bool IntersectTransformedAABBSphere(const AABB& localBox, const Matrix4x4f& m, TransformType type,
                                    const Sphere& worldSphere)
{
    const Vector3f& center = worldSphere.m_Center;
    const float radius = worldSphere.m_Radius;
    if ((type & kNonUniformScaleTransform) == 0)
    {
        // Rotation times uniform scale s: the inverse is M^T / s^2, and lengths shrink by 1 / s.
        const float k = type == kNoScaleTransform ? 1.0f : 1.0f / Magnitude(m.GetAxisX());
        const Vector3f offset = center - m.GetPosition();
        // These dots are M^T times the offset; the k * k below completes the inverse. With scale 2
        // and a sphere 4 units along the x axis, the dot is 8, k * k is 1/4 and the local x is 2,
        // while a radius of 1 becomes 0.5.
        const Vector3f local(Dot(m.GetAxisX(), offset), Dot(m.GetAxisY(), offset), Dot(m.GetAxisZ(), offset));
        const float localRadius = k * radius;
        return CalculateSqrDistance(local * (k * k), localBox) < localRadius * localRadius;
    }

    const Vector3f worldBoxCenter = m.MultiplyPoint3(localBox.m_Center);
    const Vector3f toSphere = center - worldBoxCenter;
    if (SqrMagnitude(toSphere) < radius * radius)
        return true;

    Vector3f axes[3] = {m.GetAxisX(), m.GetAxisY(), m.GetAxisZ()};
    float lengths[3];
    for (int k = 0; k < 3; ++k)
    {
        lengths[k] = Magnitude(axes[k]);
        // An axis scaled to nothing becomes the zero vector instead of dividing by zero, and then
        // adds no separation below.
        axes[k] = lengths[k] > 0.0f ? axes[k] / lengths[k] : Vector3f(0.0f, 0.0f, 0.0f);
    }
    const float skew = std::fmax(std::fabs(Dot(axes[0], axes[1])),
                                 std::fmax(std::fabs(Dot(axes[0], axes[2])), std::fabs(Dot(axes[1], axes[2]))));
    const bool skewed = skew > 1e-4f;

    float separation[3];
    if (!skewed)
    {
        for (int k = 0; k < 3; ++k)
        {
            const float halfSize = localBox.m_Extent[k] * lengths[k];
            separation[k] = std::fmax(std::fabs(Dot(toSphere, axes[k])) - std::fabs(halfSize), 0.0f);
        }
        // The axes are perpendicular here, so the gaps are components of one vector and their
        // squares add up: gaps of 3, 4 and 0 are a distance of 5.
        return separation[0] * separation[0] + separation[1] * separation[1] + separation[2] * separation[2] <
               radius * radius;
    }

    // Skewed axes are not face normals. Row k of the inverse basis is perpendicular to the two
    // other axes, so it is the normal of the faces that axis k crosses.
    Matrix4x4f basis;
    basis.SetBasis(axes[0], axes[1], axes[2]);
    basis[15] = 1.0f;
    Matrix4x4f inverse;
    InvertMatrix4x4_General3D(basis.GetPtr(), inverse.GetPtr()); // all zeros when singular
    for (int k = 0; k < 3; ++k)
    {
        Vector3f normal(inverse.Get(k, 0), inverse.Get(k, 1), inverse.Get(k, 2));
        const float length = Magnitude(normal);
        normal = length < 1e-5f ? Vector3f(0.0f, 0.0f, 0.0f) : normal / length;
        const Vector3f column = k == 0 ? m.GetAxisX() : (k == 1 ? m.GetAxisY() : m.GetAxisZ());
        // The column still carries the matrix scale, so this is the world half size along the
        // normal; the other two axes are perpendicular to it and add nothing.
        const float halfSize = localBox.m_Extent[k] * Dot(column, normal);
        separation[k] = std::fmax(std::fabs(Dot(toSphere, normal)) - std::fabs(halfSize), 0.0f);
    }
    // These normals need not be perpendicular to each other, so squared gaps cannot be summed. The
    // largest gap never exceeds the true distance, so a sphere near an edge or corner may be
    // accepted without touching.
    return std::fmax(separation[0], std::fmax(separation[1], separation[2])) < radius;
}

bool IntersectAABBFrustum(const AABB& box, const Plane* planes, uint32_t planeMask)
{
    // The highest set bit decides how far planes is read: mask 0b100101 tests planes 0, 2 and 5. A
    // mask of 0 accepts every box.
    for (int i = 0; planeMask != 0; ++i, planeMask >>= 1)
    {
        if ((planeMask & 1u) && geometry_intersection::BoxBehindPlane(box.m_Center, box.m_Extent, planes[i]))
            return false;
    }
    return true;
}

bool IntersectAABBPlaneBounds(const AABB& box, const Plane* planes, int planeCount)
{
    for (int i = 0; i < planeCount; ++i)
    {
        if (geometry_intersection::BoxBehindPlane(box.m_Center, box.m_Extent, planes[i]))
            return false;
    }
    return true;
}

bool IntersectAABBFrustumFull(const AABB& box, const Plane planes[6])
{
    return IntersectAABBPlaneBounds(box, planes, 6);
}

int PrepareOptimizedPlanes(const Plane* planes, int planeCount, OptimizedPlanes4* outGroups)
{
    if (planeCount <= 0)
        return 0;
    const int laneCount = (planeCount + 3) & ~3;
    for (int lane = 0; lane < laneCount; ++lane)
    {
        // Spare lanes repeat the last plane, which cannot change a result. Six planes fill 8
        // lanes, with plane 5 also in lanes 6 and 7, so outGroups needs room for two groups.
        const Plane& p = planes[lane < planeCount ? lane : planeCount - 1];
        OptimizedPlanes4& group = outGroups[lane >> 2];
        group.nx[lane & 3] = p.normal.x;
        group.ny[lane & 3] = p.normal.y;
        group.nz[lane & 3] = p.normal.z;
        group.d[lane & 3] = p.distance;
    }
    return laneCount;
}

bool IntersectAABBPlaneBoundsOptimized(const AABB& box, const OptimizedPlanes4* groups, int laneCount)
{
    const Vector3f& c = box.m_Center;
    const Vector3f& e = box.m_Extent;
    for (int g = 0; g * 4 < laneCount; ++g)
    {
        const OptimizedPlanes4& p = groups[g];
        // Written lane-wise without early exits so the compiler can keep it in vector registers.
        bool rejected = false;
        for (int l = 0; l < 4; ++l)
        {
            const float distance = p.d[l] + p.nx[l] * c.x + p.ny[l] * c.y + p.nz[l] * c.z + std::fabs(p.nx[l]) * e.x +
                                   std::fabs(p.ny[l]) * e.y + std::fabs(p.nz[l]) * e.z;
            rejected |= distance < 0.0f;
        }
        if (rejected)
            return false;
    }
    return true;
}

bool IntersectSpherePlaneBoundsOptimized(const Vector4f& s, const OptimizedPlanes4* groups, int laneCount)
{
    for (int g = 0; g * 4 < laneCount; ++g)
    {
        const OptimizedPlanes4& p = groups[g];
        bool rejected = false;
        for (int l = 0; l < 4; ++l)
            rejected |= p.nx[l] * s.x + p.ny[l] * s.y + p.nz[l] * s.z + p.d[l] < -s.w;
        if (rejected)
            return false;
    }
    return true;
}

bool IntersectRayPlaneOriented(const Ray& ray, const Plane& plane, float& outDistance)
{
    const float k = Dot(ray.m_Direction, plane.normal);
    // Only planes whose normal faces against the ray count. This also keeps the divisor away from
    // zero.
    if (k > 0.0f || std::fabs(k) <= 1e-6f)
        return false;
    const float t = (-Dot(plane.normal, ray.m_Origin) - plane.distance) / k;
    // Written even when the plane lies behind the origin and the result is false, so callers must
    // check the return value first.
    outDistance = t;
    return t > 0.0f;
}

float RayDistanceToFrustumOriented(const Ray& ray, const Plane* planes, int planeCount, int& outPlaneIndex)
{
    float best = -1.0f;
    outPlaneIndex = -1;
    for (int i = 0; i < planeCount; ++i)
    {
        float t;
        // The index doubles as the "nothing found yet" flag, as best starts at -1 and would beat
        // any real distance. With no hit the function returns -1 and index -1; on a tie the
        // earlier plane stays.
        if (IntersectRayPlaneOriented(ray, planes[i], t) && (outPlaneIndex < 0 || t < best))
        {
            best = t;
            outPlaneIndex = i;
        }
    }
    return best;
}

float PointDistanceToFrustum(const Vector3f& point, const Plane* planes, int planeCount)
{
    float closest = 0.0f;
    bool found = false;
    for (int i = 0; i < planeCount; ++i)
    {
        const float distance = planes[i].GetDistanceToPoint(point);
        // Keeps the negative distance nearest to zero: distances of -5, -2 and 3 return 2. A point
        // behind no plane returns 0.
        if (distance < 0.0f && (!found || distance > closest))
        {
            closest = distance;
            found = true;
        }
    }
    return found ? -closest : 0.0f;
}

bool IntersectSegmentPlane(const Vector3f& p0, const Vector3f& p1, const Plane& plane, Vector3f& outPoint)
{
    const Vector3f delta = p1 - p0;
    const float k = Dot(delta, plane.normal);
    // k is the change in plane distance from p0 to p1, so a very short segment is refused just
    // like a parallel one.
    if (std::fabs(k) <= 1e-6f)
        return false;
    const float t = (-Dot(plane.normal, p0) - plane.distance) / k;
    // Both end points count as hits, and the negated form also refuses a NaN. On failure outPoint
    // is not written; ClipPolysByPlane then adds no crossing for that edge.
    if (!(t >= 0.0f && t <= 1.0f))
        return false;
    outPoint = p0 + delta * t;
    return true;
}
