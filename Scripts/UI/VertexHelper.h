#pragma once
// The scratch mesh builder every graphic fills: parallel vertex lists
// (position, colour, four uv sets, normal, tangent) and a triangle list, with
// the conversions to and from triangle lists of UI vertices, copied into a
// Mesh at the end.
//
//   VertexHelper* vh = VertexHelper::New();
//   vh->AddVert(Vector3(0, 0, 0), white, Vector2(0, 0));
//   ...
//   vh->AddTriangle(0, 1, 2);
//   vh->FillMesh(mesh);          // ArgumentException from 65,000 vertices on, the mesh left empty
//
// The lists come from the list pools and go back on Dispose. Main thread only.
#include "Scripts/Engine/Math/Mathf.h"
#include "Scripts/Engine/Math/Vectors.h"
#include "Scripts/Engine/Mesh/MeshClasses.h"
#include "Scripts/Engine/UI/UIClasses.h"
#include "corvid/Toolkit/Collections.h"

#include <cstdint>

namespace OrreryEngine::UI
{
class VertexHelper : public corvid::Object
{
public:
    static constexpr int32_t kMaxVertices = 64999;

    corvid::List<Vector3>* m_Positions = nullptr;
    corvid::List<Color32>* m_Colors = nullptr;
    corvid::List<Vector2>* m_Uv0S = nullptr;
    corvid::List<Vector2>* m_Uv1S = nullptr;
    corvid::List<Vector2>* m_Uv2S = nullptr;
    corvid::List<Vector2>* m_Uv3S = nullptr;
    corvid::List<Vector3>* m_Normals = nullptr;
    corvid::List<Vector4>* m_Tangents = nullptr;
    corvid::List<int32_t>* m_Indices = nullptr;

    static Vector4 s_DefaultTangent;
    static Vector3 s_DefaultNormal;

    static VertexHelper* New();
    // The mesh's vertices, colours, uv sets 0-3, normals, tangents and sub-mesh 0's indices.
    static VertexHelper* FromMesh(Mesh* mesh);
    void Construct();
    void ConstructFromMesh(Mesh* mesh);

    void Clear();
    int32_t get_currentVertCount() { return m_Positions->Count(); }
    int32_t get_currentIndexCount() { return m_Indices->Count(); }
    void PopulateUIVertex(UIVertex& vertex, int32_t index);
    void SetUIVertex(UIVertex vertex, int32_t index);
    void FillMesh(Mesh* mesh);
    // FillMesh as the channel setters one by one: the path for lists of unequal length and
    // meshes of another layout.
    void FillMeshByChannel(Mesh* mesh);
    void Dispose();

    void AddVert(Vector3 position, Color32 color, Vector2 uv0, Vector2 uv1, Vector3 normal, Vector4 tangent);
    void AddVertSimple(Vector3 position, Color32 color, Vector2 uv0);
    void AddVertRecord(UIVertex vertex);
    void AddTriangle(int32_t idx0, int32_t idx1, int32_t idx2);
    // Four records around a quad: triangles (0, 1, 2) and (2, 3, 0) from the first new vertex.
    void AddUIVertexQuad(corvid::ArrayOf<UIVertex>* verts);
    // A quad of AddVertSimple vertices (corners and uvs in its order) with triangles (0, 1, 2)
    // and (2, 3, 0) from its first vertex, each list grown once.
    void AddSimpleQuad(const Vector3 (&positions)[4], Color32 color, const Vector2 (&uvs)[4]);

    // `vertices` more slots at the end of every vertex list and `indices` more in the
    // triangle list, for the caller to write in full before the helper is read: what
    // AddVert and AddTriangle do, with one growth check per list rather than per value.
    struct Slots
    {
        Vector3* positions;
        Color32* colors;
        Vector2* uv0s;
        Vector2* uv1s;
        Vector2* uv2s;
        Vector2* uv3s;
        Vector3* normals;
        Vector4* tangents;
        int32_t* indices;
        int32_t first; // the index of the first new vertex
    };
    Slots Extend(int32_t vertices, int32_t indices);
    void AddUIVertexStream(corvid::List<UIVertex>* verts, corvid::List<int32_t>* indices);
    void AddUIVertexTriangleStream(corvid::List<UIVertex>* verts);
    void GetUIVertexStream(corvid::List<UIVertex>* stream);
};

bool RegisterVertexHelper(corvid::Image* image);
} // namespace OrreryEngine::UI
