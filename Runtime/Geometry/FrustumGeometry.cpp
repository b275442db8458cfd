#include "Runtime/Geometry/FrustumGeometry.h"

#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Vector4.h"

#include <cmath>

namespace geometry_frustum
{
// Corners of normalised device coordinates in frustum-point order.
constexpr float kCorners[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                  {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};

// The six faces of the frustum as quadrilaterals of frustum points.
constexpr int kFaces[6][4] = {{0, 1, 2, 3}, {7, 6, 5, 4}, {0, 3, 7, 4}, {1, 5, 6, 2}, {4, 5, 1, 0}, {6, 7, 3, 2}};

// A clipped face gains at most one vertex per plane and each of the first five planes may add one
// polygon of cut points, so six faces grow to at most 11 polygons. Cut-point polygons are not
// convex, so their vertex counts are bounded only by the per-step guard in the hull loop.
constexpr int kMaxHullPolygons = 16;
constexpr int kMaxHullVertices = 1024;

// A double-buffered list of polygons held on the stack.
struct PolygonList
{
    uint8_t counts[kMaxHullPolygons];
    Vector3f vertices[kMaxHullVertices];
    int polygonCount = 0;
    int vertexCount = 0;
};

// Where the ray origin - s * direction (s >= 0) leaves the box; false when it misses.
bool RayExitFromBox(const Vector3f& origin, const Vector3f& direction, const MinMaxAABB& box, Vector3f& outExit)
{
    float tNear = 0.0f;
    float tFar = 1e30f;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float d = -direction[axis];
        const float o = origin[axis];
        if (std::fabs(d) <= 1e-10f)
        {
            if (o < box.m_Min[axis] || o > box.m_Max[axis])
                return false;
            continue;
        }
        float t0 = (box.m_Min[axis] - o) / d;
        float t1 = (box.m_Max[axis] - o) / d;
        if (t0 > t1)
        {
            const float swap = t0;
            t0 = t1;
            t1 = swap;
        }
        tNear = std::fmax(tNear, t0);
        tFar = std::fmin(tFar, t1);
        if (tNear > tFar)
            return false;
    }
    outExit = origin - direction * tFar;
    return true;
}

// Keeps the part of a homogeneous polygon where value(v) >= 0, adding the crossing point of
// every edge whose end points lie on opposite sides. Returns the number of points written;
// out needs room for 2 * count.
template <class Value> int ClipHomogeneous(const Vector4f* in, int count, Vector4f* out, Value value)
{
    int written = 0;
    for (int i = 0; i < count; ++i)
    {
        const Vector4f& a = in[i];
        const Vector4f& b = in[i + 1 < count ? i + 1 : 0];
        const float va = value(a);
        const float vb = value(b);
        if (va >= 0.0f)
            out[written++] = a;
        if (va * vb < 0.0f)
            out[written++] = Lerp(a, b, va / (va - vb));
    }
    return written;
}
} // namespace geometry_frustum

void GetFrustumPoints(const Matrix4x4f& m, Vector3f outPoints[8])
{
    for (int i = 0; i < 8; ++i)
    {
        const float* c = geometry_frustum::kCorners[i];
        const Vector4f p = m.MultiplyVector4(Vector4f(c[0], c[1], c[2], 1.0f));
        if (std::fabs(p.w) > 1e-7f)
            outPoints[i] = p.xyz() / p.w;
        else
            outPoints[i] = Vector3f(0.0f, 0.0f, 0.0f);
    }
}

void GetFrustumPortion(const Vector3f points[8], float nearFraction, float farFraction, Vector3f outPoints[8])
{
    for (int i = 0; i < 4; ++i)
    {
        // Weighted as (1 - f) a + f b so that fractions 0 and 1 give the end points exactly.
        // Both are read before writing: outPoints may be points.
        const Vector3f nearPoint = points[i];
        const Vector3f farPoint = points[i + 4];
        outPoints[i] = nearPoint * (1.0f - nearFraction) + farPoint * nearFraction;
        outPoints[i + 4] = nearPoint * (1.0f - farFraction) + farPoint * farFraction;
    }
}

void CalculateSphereFrom4Points(const Vector3f points[4], Vector3f& outCenter, float& outRadius)
{
    Matrix4x4f a, dx, dy, dz, c;
    for (int i = 0; i < 4; ++i)
    {
        const Vector3f& p = points[i];
        const float r = SqrMagnitude(p);
        const float rows[5][4] = {
            {p.x, p.y, p.z, 1.0f}, {r, p.y, p.z, 1.0f}, {p.x, r, p.z, 1.0f}, {p.x, p.y, r, 1.0f}, {r, p.x, p.y, p.z}};
        Matrix4x4f* matrices[5] = {&a, &dx, &dy, &dz, &c};
        for (int k = 0; k < 5; ++k)
            for (int j = 0; j < 4; ++j)
                matrices[k]->Get(i, j) = rows[k][j];
    }
    const double detA = a.GetDeterminant();
    if (detA == 0.0)
    {
        // Coplanar points: no sphere passes through all four. Bound them instead.
        Vector3f mean = (points[0] + points[1] + points[2] + points[3]) * 0.25f;
        float radiusSqr = 0.0f;
        for (int i = 0; i < 4; ++i)
            radiusSqr = std::fmax(radiusSqr, SqrMagnitude(points[i] - mean));
        outCenter = mean;
        outRadius = std::sqrt(radiusSqr);
        return;
    }
    const double scale = 0.5 / detA;
    const double cx = dx.GetDeterminant() * scale;
    const double cy = dy.GetDeterminant() * scale;
    const double cz = dz.GetDeterminant() * scale;
    outCenter = Vector3f(float(cx), float(cy), float(cz));
    const double radiusSqr = cx * cx + cy * cy + cz * cz - double(c.GetDeterminant()) / detA;
    outRadius = float(std::sqrt(std::fmax(radiusSqr, 0.0)));
}

void CalculateBoundingSphereFromFrustumPoints(const Vector3f points[8], Vector3f& outCenter, float& outRadius)
{
    const Vector3f& a = points[0];
    const Vector3f& b = points[3];
    const Vector3f& c = points[5];
    const Vector3f& d = points[7];

    Vector3f center = (c + d) * 0.5f;
    float radiusSqr = SqrMagnitude(c - center);
    if (SqrMagnitude(a - center) <= radiusSqr && SqrMagnitude(b - center) <= radiusSqr)
    {
        outCenter = center;
        outRadius = std::sqrt(radiusSqr);
        return;
    }
    center = (a + b) * 0.5f;
    radiusSqr = SqrMagnitude(a - center);
    if (SqrMagnitude(c - center) <= radiusSqr && SqrMagnitude(d - center) <= radiusSqr)
    {
        outCenter = center;
        outRadius = std::sqrt(radiusSqr);
        return;
    }
    const Vector3f four[4] = {a, b, c, d};
    CalculateSphereFrom4Points(four, outCenter, outRadius);
}

bool ClipPolysByPlane(int vertexCount, const Vector3f* vertices, const Plane& plane, uint8_t& outVertexCount,
                      Vector3f* outVertices, uint8_t& inOutCutCount, Vector3f* cutPoints)
{
    outVertexCount = 0;
    if (vertexCount < 3)
        return false;
    int emitted = 0;
    int cuts = inOutCutCount;
    bool truncated = false;
    auto emit = [&](const Vector3f& v)
    {
        if (emitted < kMaxPolygonVertices)
            outVertices[emitted++] = v;
        else
            truncated = true;
    };
    auto cut = [&](const Vector3f& v)
    {
        if (cuts < kMaxPolygonVertices)
            cutPoints[cuts++] = v;
        else
            truncated = true;
    };
    for (int k = 0; k < vertexCount; ++k)
    {
        const Vector3f& from = vertices[k];
        const Vector3f& to = vertices[k + 1 < vertexCount ? k + 1 : 0];
        const bool fromInside = plane.GetDistanceToPoint(from) >= 0.0f;
        const bool toInside = plane.GetDistanceToPoint(to) >= 0.0f;
        Vector3f crossing;
        if (fromInside && toInside)
            emit(to);
        else if (fromInside != toInside)
        {
            // A nearly parallel edge has no usable crossing; the rest of the edge's output stands.
            if (IntersectSegmentPlane(from, to, plane, crossing))
            {
                emit(crossing);
                cut(crossing);
            }
            if (toInside)
                emit(to);
        }
    }
    if (truncated)
        ErrorString("ClipPolysByPlane: polygon has more than 255 vertices; the output is truncated");
    outVertexCount = static_cast<uint8_t>(emitted);
    inOutCutCount = static_cast<uint8_t>(cuts);
    return emitted >= 1;
}

void CalculateFocusedLightHull(const Vector3f frustumPoints[8], const Vector3f& lightDirection,
                               const MinMaxAABB& sceneBounds, dynamic_array<Vector3f>& outPoints)
{
    using geometry_frustum::PolygonList;
    const Vector3f& lo = sceneBounds.m_Min;
    const Vector3f& hi = sceneBounds.m_Max;
    const Plane planes[6] = {Plane(0, 1, 0, -lo.y), Plane(0, -1, 0, hi.y), Plane(1, 0, 0, -lo.x),
                             Plane(-1, 0, 0, hi.x), Plane(0, 0, 1, -lo.z), Plane(0, 0, -1, hi.z)};

    PolygonList lists[2];
    PolygonList* current = &lists[0];
    PolygonList* next = &lists[1];
    for (int f = 0; f < 6; ++f)
    {
        current->counts[f] = 4;
        for (int k = 0; k < 4; ++k)
            current->vertices[f * 4 + k] = frustumPoints[geometry_frustum::kFaces[f][k]];
    }
    current->polygonCount = 6;
    current->vertexCount = 24;

    Vector3f cutPoints[kMaxPolygonVertices];
    for (int p = 0; p < 6; ++p)
    {
        next->polygonCount = 0;
        next->vertexCount = 0;
        uint8_t cutCount = 0;
        const Vector3f* in = current->vertices;
        for (int i = 0; i < current->polygonCount; in += current->counts[i], ++i)
        {
            const int n = current->counts[i];
            // Clipping emits at most 2n vertices and n cut points; refuse rather than overrun.
            if (next->polygonCount >= geometry_frustum::kMaxHullPolygons - 1 ||
                next->vertexCount + 2 * n > geometry_frustum::kMaxHullVertices || cutCount + n > kMaxPolygonVertices)
            {
                ErrorString("CalculateFocusedLightHull: clipped hull exceeds its working storage");
                return;
            }
            uint8_t outCount = 0;
            if (ClipPolysByPlane(n, in, planes[p], outCount, next->vertices + next->vertexCount, cutCount, cutPoints))
            {
                next->counts[next->polygonCount++] = outCount;
                next->vertexCount += outCount;
            }
        }
        if (p < 5 && cutCount > 0)
        {
            if (next->vertexCount + cutCount > geometry_frustum::kMaxHullVertices)
            {
                ErrorString("CalculateFocusedLightHull: clipped hull exceeds its working storage");
                return;
            }
            for (int k = 0; k < cutCount; ++k)
                next->vertices[next->vertexCount + k] = cutPoints[k];
            next->counts[next->polygonCount++] = cutCount;
            next->vertexCount += cutCount;
        }
        if (next->polygonCount == 0)
            return;
        PolygonList* swap = current;
        current = next;
        next = swap;
    }

    outPoints.reserve(outPoints.size() + 2 * size_t(current->vertexCount));
    for (int i = 0; i < current->vertexCount; ++i)
    {
        const Vector3f& v = current->vertices[i];
        outPoints.push_back(v);
        Vector3f exit;
        if (geometry_frustum::RayExitFromBox(v, lightDirection, sceneBounds, exit))
            outPoints.push_back(exit);
    }
}

void CalcHullBounds(const Vector3f* vertices, const uint8_t* polygonVertexCounts, int polygonCount,
                    const Matrix4x4f& matrix, MinMaxAABB& inOutBounds)
{
    // Each clip at most doubles a polygon, so per-polygon buffers sized for the largest polygon
    // suffice for any number of polygons. Left uninitialised: zeroing 28 KB per call cost more
    // than the clipping of the small polygons that come here.
    union Scratch
    {
        Scratch() {}
        struct
        {
            Vector4f clip[kMaxPolygonVertices];
            Vector4f front[2 * kMaxPolygonVertices];
            Vector4f inside[4 * kMaxPolygonVertices];
        } v;
    } scratch;
    Vector4f* clip = scratch.v.clip;
    for (int i = 0; i < polygonCount; ++i)
    {
        const int n = polygonVertexCounts[i];
        bool allInside = true;
        for (int k = 0; k < n; ++k)
        {
            clip[k] = matrix.MultiplyVector4(Vector4f(vertices[k], 1.0f));
            allInside = allInside && clip[k].w >= 0.0f && clip[k].z + clip[k].w >= 0.0f;
        }
        vertices += n;
        // Clipping keeps every vertex of a polygon in front of both planes as it is.
        const Vector4f* kept = clip;
        int keptCount = n;
        if (!allInside)
        {
            const int frontCount =
                geometry_frustum::ClipHomogeneous(clip, n, scratch.v.front, [](const Vector4f& v) { return v.w; });
            keptCount = geometry_frustum::ClipHomogeneous(scratch.v.front, frontCount, scratch.v.inside,
                                                          [](const Vector4f& v) { return v.z + v.w; });
            kept = scratch.v.inside;
        }
        for (int k = 0; k < keptCount; ++k)
        {
            const Vector4f& v = kept[k];
            inOutBounds.Encapsulate(Vector3f(v.x / v.w, v.y / v.w, v.z / v.w));
        }
    }
    inOutBounds.m_Min = Max(inOutBounds.m_Min, Vector3f(-1.0f, -1.0f, -1.0f));
    inOutBounds.m_Max = Min(inOutBounds.m_Max, Vector3f(1.0f, 1.0f, 1.0f));
}

void CalculateSpotLightBounds(float range, float cotangent, const Matrix4x4f& lightToWorld, SpotLightBounds& outBounds)
{
    const float h = range / cotangent;
    outBounds.points[0] = lightToWorld.GetPosition();
    outBounds.points[1] = lightToWorld.MultiplyPoint3(Vector3f(-h, -h, range));
    outBounds.points[2] = lightToWorld.MultiplyPoint3(Vector3f(h, -h, range));
    outBounds.points[3] = lightToWorld.MultiplyPoint3(Vector3f(h, h, range));
    outBounds.points[4] = lightToWorld.MultiplyPoint3(Vector3f(-h, h, range));
}
