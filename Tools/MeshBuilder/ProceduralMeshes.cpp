#include "Tools/MeshBuilder/ProceduralMeshes.h"

#include "Runtime/Graphics/Mesh/Asset/Mesh.h"

#include <cmath>
#include <algorithm>
#include <cstring>
#include <vector>

namespace procedural_meshes_detail
{
struct Builder
{
    std::vector<Vector3f> positions, normals;
    std::vector<Vector4f> tangents;
    std::vector<float> uvs;
    std::vector<uint16_t> indices;

    uint16_t Add(const Vector3f& p, const Vector3f& n, const Vector4f& t, float u, float v)
    {
        positions.push_back(p);
        normals.push_back(n);
        tangents.push_back(t);
        uvs.insert(uvs.end(), {u, v});
        return uint16_t(positions.size() - 1);
    }
    void Triangle(uint16_t a, uint16_t b, uint16_t c) { indices.insert(indices.end(), {a, b, c}); }

    Mesh* Make(const char* name) const
    {
        Mesh* mesh = Object::Produce<Mesh>();
        mesh->SetName(name);
        mesh->SetVertices(positions.data(), positions.size());
        mesh->SetNormals(normals.data(), normals.size());
        mesh->SetTangents(tangents.data(), tangents.size());
        mesh->SetUv(0, uvs.data(), 2, positions.size());
        mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles);
        mesh->RecalculateBounds();
        return mesh;
    }
};

// One face of the cube: a square of side 1 at distance 0.5 along its normal,
// wound clockwise seen from outside (the engine's front faces).
void CubeFace(Builder& b, const Vector3f& n, const Vector3f& u, const Vector3f& v)
{
    const Vector4f tangent(u.x, u.y, u.z, -1.0f);
    const Vector3f c = n * 0.5f;
    const uint16_t i0 = b.Add(c - u * 0.5f - v * 0.5f, n, tangent, 0, 0);
    const uint16_t i1 = b.Add(c + u * 0.5f - v * 0.5f, n, tangent, 1, 0);
    const uint16_t i2 = b.Add(c - u * 0.5f + v * 0.5f, n, tangent, 0, 1);
    const uint16_t i3 = b.Add(c + u * 0.5f + v * 0.5f, n, tangent, 1, 1);
    b.Triangle(i0, i2, i1);
    b.Triangle(i1, i2, i3);
}

Mesh* Cube()
{
    Builder b;
    CubeFace(b, Vector3f(0, 0, -1), Vector3f(1, 0, 0), Vector3f(0, 1, 0));
    CubeFace(b, Vector3f(0, 0, 1), Vector3f(-1, 0, 0), Vector3f(0, 1, 0));
    CubeFace(b, Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, 1, 0));
    CubeFace(b, Vector3f(-1, 0, 0), Vector3f(0, 0, -1), Vector3f(0, 1, 0));
    CubeFace(b, Vector3f(0, 1, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1));
    CubeFace(b, Vector3f(0, -1, 0), Vector3f(1, 0, 0), Vector3f(0, 0, -1));
    return b.Make("Cube");
}

// 10 x 10 units in the x-z plane, facing up, 10 x 10 cells.
Mesh* Plane()
{
    Builder b;
    const int kCells = 10;
    for (int z = 0; z <= kCells; ++z)
        for (int x = 0; x <= kCells; ++x)
            b.Add(Vector3f(float(x) - 5.0f, 0, float(z) - 5.0f), Vector3f(0, 1, 0), Vector4f(1, 0, 0, -1),
                  float(x) / kCells, float(z) / kCells);
    for (int z = 0; z < kCells; ++z)
        for (int x = 0; x < kCells; ++x)
        {
            const uint16_t a = uint16_t(z * (kCells + 1) + x), c = uint16_t(a + kCells + 1);
            b.Triangle(a, c, uint16_t(a + 1));
            b.Triangle(uint16_t(a + 1), c, uint16_t(c + 1));
        }
    return b.Make("Plane");
}

// Diameter 1, 24 segments around, 16 rings from pole to pole.
Mesh* Sphere()
{
    Builder b;
    const int kSegments = 24, kRings = 16;
    const float kPi = 3.14159265358979f;
    for (int r = 0; r <= kRings; ++r)
    {
        const float theta = kPi * float(r) / kRings;
        for (int s = 0; s <= kSegments; ++s)
        {
            const float phi = 2.0f * kPi * float(s) / kSegments;
            const Vector3f n(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
            const Vector4f t(-std::sin(phi), 0, std::cos(phi), -1.0f);
            b.Add(n * 0.5f, n, t, float(s) / kSegments, 1.0f - float(r) / kRings);
        }
    }
    for (int r = 0; r < kRings; ++r)
        for (int s = 0; s < kSegments; ++s)
        {
            const uint16_t a = uint16_t(r * (kSegments + 1) + s), c = uint16_t(a + kSegments + 1);
            if (r != 0)
                b.Triangle(a, uint16_t(a + 1), c);
            if (r != kRings - 1)
                b.Triangle(uint16_t(a + 1), uint16_t(c + 1), c);
        }
    return b.Make("Sphere");
}

// 1 x 1 in the x-y plane, facing -z.
Mesh* Quad()
{
    Builder b;
    const Vector3f n(0, 0, -1);
    const Vector4f t(1, 0, 0, -1);
    const uint16_t i0 = b.Add(Vector3f(-0.5f, -0.5f, 0), n, t, 0, 0);
    const uint16_t i1 = b.Add(Vector3f(0.5f, -0.5f, 0), n, t, 1, 0);
    const uint16_t i2 = b.Add(Vector3f(-0.5f, 0.5f, 0), n, t, 0, 1);
    const uint16_t i3 = b.Add(Vector3f(0.5f, 0.5f, 0), n, t, 1, 1);
    b.Triangle(i0, i2, i1);
    b.Triangle(i1, i2, i3);
    return b.Make("Quad");
}
// A closed light volume from positions and triangles: every triangle turned to face away from
// `inside`, and the whole scaled so that no face plane comes nearer than `minDistance` to it
// (0: left unscaled). Normals point outwards from the origin; the volume has no texture space.
Mesh* LightVolume(std::vector<Vector3f> points, std::vector<uint16_t> triangles, const Vector3f& inside,
                  float minDistance, const char* name)
{
    float nearest = 1e30f;
    for (size_t t = 0; t + 2 < triangles.size(); t += 3)
    {
        const Vector3f& a = points[triangles[t]];
        const Vector3f& b = points[triangles[t + 1]];
        const Vector3f& c = points[triangles[t + 2]];
        Vector3f n = Normalize(Cross(b - a, c - a));
        if (Dot(n, (a + b + c) / 3.0f - inside) < 0.0f)
        {
            std::swap(triangles[t + 1], triangles[t + 2]);
            n = -n;
        }
        nearest = std::min(nearest, Dot(n, a - inside));
    }
    const float scale = minDistance > 0.0f && nearest > 0.0f ? minDistance / nearest : 1.0f;
    Builder b;
    for (const Vector3f& p : points)
    {
        const float length = Magnitude(p);
        b.Add(p * scale, length > 0.0f ? p / length : Vector3f(0, 0, 1), Vector4f(1, 0, 0, 1), 0, 0);
    }
    b.indices = triangles;
    return b.Make(name);
}

// The twelve corners and twenty faces of an icosahedron about the origin.
void Icosahedron(std::vector<Vector3f>& points, std::vector<uint16_t>& triangles)
{
    const float phi = (1.0f + std::sqrt(5.0f)) * 0.5f;
    points = {Vector3f(-1, phi, 0), Vector3f(1, phi, 0), Vector3f(-1, -phi, 0), Vector3f(1, -phi, 0),
              Vector3f(0, -1, phi), Vector3f(0, 1, phi), Vector3f(0, -1, -phi), Vector3f(0, 1, -phi),
              Vector3f(phi, 0, -1), Vector3f(phi, 0, 1), Vector3f(-phi, 0, -1), Vector3f(-phi, 0, 1)};
    // Neighbouring corners are two apart; every triple of neighbours is a face.
    auto near = [&](int i, int j) { return std::fabs(SqrMagnitude(points[i] - points[j]) - 4.0f) < 1e-3f; };
    triangles.clear();
    for (int i = 0; i < 12; ++i)
        for (int j = i + 1; j < 12; ++j)
            for (int k = j + 1; k < 12; ++k)
                if (near(i, j) && near(j, k) && near(i, k))
                    triangles.insert(triangles.end(), {uint16_t(i), uint16_t(j), uint16_t(k)});
}

// Point lights small on screen: twenty faces around the unit sphere.
Mesh* LightIcosahedron()
{
    std::vector<Vector3f> points;
    std::vector<uint16_t> triangles;
    Icosahedron(points, triangles);
    return LightVolume(points, triangles, Vector3f(0, 0, 0), 1.0f, "icosahedron");
}

// Point lights large on screen: the icosahedron split once, its new corners on the sphere.
Mesh* LightIcosphere()
{
    std::vector<Vector3f> points;
    std::vector<uint16_t> coarse;
    Icosahedron(points, coarse);
    for (Vector3f& p : points)
        p = Normalize(p);
    std::vector<uint16_t> triangles;
    auto middle = [&](uint16_t a, uint16_t b)
    {
        const Vector3f m = Normalize((points[a] + points[b]) * 0.5f);
        for (size_t i = 0; i < points.size(); ++i)
            if (SqrMagnitude(points[i] - m) < 1e-8f)
                return uint16_t(i);
        points.push_back(m);
        return uint16_t(points.size() - 1);
    };
    for (size_t t = 0; t + 2 < coarse.size(); t += 3)
    {
        const uint16_t a = coarse[t], b = coarse[t + 1], c = coarse[t + 2];
        const uint16_t ab = middle(a, b), bc = middle(b, c), ca = middle(c, a);
        triangles.insert(triangles.end(), {a, ab, ca, ab, b, bc, ca, bc, c, ab, bc, ca});
    }
    return LightVolume(points, triangles, Vector3f(0, 0, 0), 1.0f, "icosphere");
}

// Spot lights: the apex at the origin, the square base at z 1 from -1 to 1, so a light matrix
// scaled by (range / cot, range / cot, range) encloses the cone.
Mesh* LightPyramid()
{
    std::vector<Vector3f> points = {Vector3f(0, 0, 0), Vector3f(-1, -1, 1), Vector3f(1, -1, 1), Vector3f(1, 1, 1),
                                    Vector3f(-1, 1, 1)};
    std::vector<uint16_t> triangles = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1, 1, 2, 3, 1, 3, 4};
    return LightVolume(points, triangles, Vector3f(0, 0, 0.75f), 0.0f, "pyramid");
}
} // namespace procedural_meshes_detail

Mesh* BuildProceduralMesh(const char* builtinName)
{
    using namespace procedural_meshes_detail;
    if (std::strcmp(builtinName, "Cube.fbx") == 0)
        return Cube();
    if (std::strcmp(builtinName, "New-Plane.fbx") == 0)
        return Plane();
    if (std::strcmp(builtinName, "New-Sphere.fbx") == 0)
        return Sphere();
    if (std::strcmp(builtinName, "Quad.fbx") == 0)
        return Quad();
    if (std::strcmp(builtinName, "icosahedron.fbx") == 0)
        return LightIcosahedron();
    if (std::strcmp(builtinName, "icosphere.fbx") == 0)
        return LightIcosphere();
    if (std::strcmp(builtinName, "pyramid.fbx") == 0)
        return LightPyramid();
    return nullptr;
}
