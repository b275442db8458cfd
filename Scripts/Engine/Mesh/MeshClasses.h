#pragma once
// The script-facing mesh: vertex channels, the index lists of the sub-meshes,
// bone weights, bind poses and bounds, under the mesh's access checks.
//
//   OrreryEngine::Mesh* mesh = Mesh::New();
//   mesh->SetVertices(points);                  // a List<Vector3>: only its count is written
//   mesh->SetTriangles(indices, 0);             // logs and changes nothing for a bad sub-mesh
//   corvid::ArrayOf<Vector3>* normals = mesh->get_normals();   // empty (logged) when not readable
//
// Members reach the engine only through MeshInternalCalls.def; a destroyed
// mesh raises NullReferenceException. Main thread.
#include "Scripts/Engine/EngineClasses.h"
#include "Scripts/Engine/Math/Geometry.h"
#include "Scripts/Engine/Math/Mathf.h"
#include "Scripts/Engine/Math/QuaternionMatrix.h"
#include "Scripts/Engine/Math/Vectors.h"
#include "corvid/Toolkit/Collections.h"

#include <cstdint>

namespace OrreryEngine
{
enum class MeshTopology : int32_t
{
    Triangles = 0,
    Quads = 2,
    Lines = 3,
    LineStrip = 4,
    Points = 5
};

class Mesh : public Object
{
public:
    // The vertex channels by their native numbers.
    enum InternalShaderChannel : int32_t
    {
        Vertex = 0,
        Normal = 1,
        Color = 2,
        TexCoord0 = 3,
        TexCoord1 = 4,
        TexCoord2 = 5,
        TexCoord3 = 6,
        Tangent = 7
    };
    // Floats, or one packed 4-byte colour per element.
    enum InternalVertexChannelType : int32_t
    {
        Float = 0,
        Color32 = 2
    };

    void Construct();
    static Mesh* New();

    bool get_canAccess();
    int32_t get_subMeshCount();
    bool HasChannel(InternalShaderChannel channel);
    void PrintErrorCantAccessChannel(InternalShaderChannel channel);

    corvid::ArrayOf<Vector3>* get_vertices();
    void set_vertices(corvid::ArrayOf<Vector3>* value);
    corvid::ArrayOf<Vector3>* get_normals();
    void set_normals(corvid::ArrayOf<Vector3>* value);
    corvid::ArrayOf<Vector4>* get_tangents();
    corvid::ArrayOf<Vector2>* get_uv();
    void set_uv(corvid::ArrayOf<Vector2>* value);
    corvid::ArrayOf<Vector2>* get_uv2();
    void set_uv2(corvid::ArrayOf<Vector2>* value);
    corvid::ArrayOf<Vector2>* get_uv3();
    corvid::ArrayOf<Vector2>* get_uv4();
    corvid::ArrayOf<OrreryEngine::Color32>* get_colors32();

    void SetVertices(corvid::List<Vector3>* values);
    void SetNormals(corvid::List<Vector3>* values);
    void SetTangents(corvid::List<Vector4>* values);
    void SetColors(corvid::List<OrreryEngine::Color32>* values);
    void SetUVs(int32_t channel, corvid::List<Vector2>* values);
    // Clear(), the eight channel setters with `count` values each and SetTriangles on sub-mesh 0,
    // in one pass over the mesh's vertex block; false, nothing done, where its layout needs them
    // one by one.
    bool RefillAllChannels(int32_t count, corvid::List<Vector3>* positions, corvid::List<Vector3>* normals,
                           corvid::List<OrreryEngine::Color32>* colors, corvid::List<Vector2>* uv0,
                           corvid::List<Vector2>* uv1, corvid::List<Vector2>* uv2, corvid::List<Vector2>* uv3,
                           corvid::List<Vector4>* tangents, corvid::List<int32_t>* triangles);

    void set_triangles(corvid::ArrayOf<int32_t>* value);
    corvid::ArrayOf<int32_t>* GetIndices(int32_t submesh);
    corvid::ArrayOf<int32_t>* GetIndicesBaseVertex(int32_t submesh, bool applyBaseVertex);
    void SetTriangles(corvid::List<int32_t>* triangles, int32_t submesh);
    void SetTrianglesFull(corvid::List<int32_t>* triangles, int32_t submesh, bool calculateBounds, int32_t baseVertex);
    void SetTrianglesImpl(int32_t submesh, corvid::Array* triangles, int32_t arraySize, bool calculateBounds,
                          int32_t baseVertex);
    bool CheckCanAccessSubmesh(int32_t submesh, bool errorAboutTriangles);
    bool CheckCanAccessSubmeshTriangles(int32_t submesh) { return CheckCanAccessSubmesh(submesh, true); }
    bool CheckCanAccessSubmeshIndices(int32_t submesh) { return CheckCanAccessSubmesh(submesh, false); }
    void PrintErrorCantAccessIndices();

    void Clear();
    void RecalculateBounds();
    void set_bounds(Bounds value);
    void set_boneWeights(corvid::ArrayOf<BoneWeight>* value);
    void set_bindposes(corvid::ArrayOf<Matrix4x4>* value);

    // The default number of components of a channel; ArgumentException for another channel.
    static int32_t DefaultDimensionForChannel(InternalShaderChannel channel);
    // Texture-coordinate sets 0 to 3 as channels; ArgumentException otherwise.
    static InternalShaderChannel GetUVChannel(int32_t uvIndex);

private:
    template <class T>
    corvid::ArrayOf<T>* GetAllocArrayFromChannel(InternalShaderChannel channel, int32_t format, int32_t dimension);
    void SetSizedArrayForChannel(InternalShaderChannel channel, int32_t format, int32_t dimension,
                                 corvid::Array* values, int32_t valuesCount);
    void SetArrayForChannel(InternalShaderChannel channel, corvid::Array* values);
    template <class T> void SetListForChannel(InternalShaderChannel channel, corvid::List<T>* values);
};

// Registers the mesh classes into the engine's core assembly. False when one is refused.
bool RegisterEngineMeshClasses(corvid::Image* image);
} // namespace OrreryEngine
