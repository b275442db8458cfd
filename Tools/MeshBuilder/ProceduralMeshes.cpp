#include "Tools/MeshBuilder/ProceduralMeshes.h"

#include "Runtime/Graphics/Mesh/Asset/Mesh.h"

#include <cmath>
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
    return nullptr;
}
