#pragma once
// A collider with the shape of a mesh: a convex hull or a triangle mesh cooked
// by the physics kit. Colliders with the default cooking options (14) and a
// plain scale share the mesh's own cooked meshes and scale them through the
// geometry; other options, a skewed or mirrored scale, or a mesh whose
// vertices changed after cooking bake a kit mesh of the collider's own with
// the world scale applied to the vertices.
//
//   MeshCollider* collider = static_cast<MeshCollider*>(AddComponent(*go, TypeOf<MeshCollider>()));
//   collider->SetSharedMesh(PPtr<Mesh>(mesh));   // builds the shape when active
//   collider->SetConvex(true);                   // a hull of at most 256 vertices
//
// Concave colliders never simulate on a moving body: under a non-kinematic
// body, or as triggers, they queue an error for every step and have no shape.
// Main thread only, except the cooking functions (any thread, one cook each).
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/Containers/IntrusiveList.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Math/Matrix3x3.h"

#include <cstdint>
#include <vector>

class Mesh;

// Cooking option bits of a mesh collider.
enum MeshColliderCookingOptions : int32_t
{
    kCookingInflateConvexMesh = 1,
    kCookingCookForFasterSimulation = 2,
    kCookingEnableMeshCleaning = 4,
    kCookingWeldColocatedVertices = 8,
    kCookingDefault = 14
};

class MeshCollider : public Collider
{
    DECLARE_RUNTIME_CLASS(MeshCollider, Collider)
    DECLARE_OBJECT_SERIALIZE()
public:
    MeshCollider(MemLabelId label, ObjectCreationMode mode);
    ~MeshCollider() override;

    static void InitializeClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void MainThreadCleanup() override;

    void SetIsTrigger(bool trigger) override;
    void Create(const Rigidbody* ignoreBody) override;
    void Cleanup() override;
    void ScaleChanged() override;
    void PoseChanged(bool massChanged) override;

    void SetConvex(bool convex);
    bool GetConvex() const { return m_Convex; }
    void SetSharedMesh(const PPtr<Mesh>& mesh);
    int GetSharedMesh() const { return m_Mesh.GetInstanceID(); }
    void SetSkinWidth(float width);
    float GetSkinWidth() const { return m_SkinWidth; }
    void SetCookingOptions(int options) { m_CookingOptions = options; }
    int GetCookingOptions() const { return m_CookingOptions; }
    bool UsesSharedPhysicsMesh() const { return m_UsesSharedPhysicsMesh; }
    bool IsMeshDirty() const { return m_MeshDirty; }
    void SetMeshDirty() { m_MeshDirty = true; }
    // The collider's own baked kit mesh, or null when it uses the shared one.
    void* GetNonSharedMesh() const;

    // Scale baking: a non-uniform world scale with a negative diagonal element
    // or an off-diagonal element above 0.01.
    static bool IsScaleBakingRequired(int transformType, const Matrix3x3f& worldScale);

private:
    void* ExtractMeshGeometry(Vector3f& meshScale, bool& shared);
    void CreateShape(void* kitMesh, const Rigidbody* ignoreBody, const Vector3f& meshScale);
    void ReleaseOwnMesh(void* mesh);
    void UnlinkAll();

    bool m_Convex;
    bool m_UsesSharedPhysicsMesh;
    PPtr<Mesh> m_Mesh;
    int32_t m_ShapeMesh;
    ListNode<Object> m_MeshUserNode;
    ListNode<Collider> m_BodyNode;
    DeferredWarning m_NonConvexWarning;
    bool m_MeshDirty;
    int32_t m_CookingOptions;
    float m_SkinWidth;
    float m_BakedSkinWidth;
    int32_t m_ShapeCookingOptions;
};

// The kit's input and output stream over one byte buffer. A writing stream
// starts empty and grows by 4096 bytes for small writes and twice the count
// for large ones; a reading stream wraps bytes it does not own (or allocates
// its own buffer when given none).
class MemoryStream
{
public:
    MemoryStream();
    MemoryStream(const uint8_t* data, uint32_t length);
    ~MemoryStream();
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;

    uint32_t write(const void* bytes, uint32_t count);
    uint32_t read(void* buffer, uint32_t count);
    const uint8_t* GetData() const { return m_Buffer; }
    uint32_t GetWrittenSize() const { return m_Size; }
    uint32_t GetLength() const { return m_Length; }

private:
    bool m_OwnsBuffer;
    uint32_t m_Position;
    uint32_t m_Size;
    uint32_t m_Length;
    uint8_t* m_Buffer;
};

// Vertex positions and the triangles of every sub-mesh, welded unless asked
// not to. False without vertices, or (with an error) for an unreadable mesh.
bool ExtractDataFromMesh(Mesh& mesh, std::vector<Vector3f>& vertices, std::vector<uint32_t>& indices,
                         std::vector<uint32_t>& remap, bool skipWeld);
// Cooks the mesh into the stream with the given cooking parameters.
bool CreatePxStreamFromOrreryMesh(Mesh& mesh, bool convex, bool inflate, const Matrix4x4f& matrix, int transformType,
                                  const physkit::CookingParams& params, MemoryStream& stream);
// A kit mesh (convex or triangle) from the mesh; each cook works on its own
// copy of the cooking parameters, so cooks on several threads never meet.
void* CreatePxMeshFromOrreryMesh(Mesh* mesh, bool convex, int options, const Matrix4x4f& matrix, int transformType,
                                 float skinWidth);
bool BakePxMeshStreamFromOrreryMesh(Mesh* mesh, bool convex, int options, bool platformFlag,
                                    std::vector<uint8_t>& out);
// "Mesh asset path \"\"" for a mesh (no asset paths here), "" for none.
core::string GetMeshAssetPathDescriptive(const Mesh* mesh);

namespace Orrery
{
// A second cooking object with fixed parameters, held by the physics manager
// beside the main one; nothing cooks through it here. Without a foundation it
// warns and holds none.
class FastCooker
{
public:
    explicit FastCooker(physkit::Foundation* foundation);
    ~FastCooker();
    FastCooker(const FastCooker&) = delete;
    FastCooker& operator=(const FastCooker&) = delete;
    physkit::Cooking* GetCooking() const { return m_Cooking; }

private:
    physkit::Cooking* m_Cooking;
};
} // namespace Orrery
