#pragma once
// The trees of a terrain data asset: the serialized prototypes (a prefab and a
// bend factor) and instances (normalised position, scales, rotation, colours,
// prototype index), and one runtime prototype per serialized one that knows
// how its trees are drawn: as the terrain's own mesh trees (kind 1), through
// the prefab's LOD group (kind 2), or not at all (kind 0).
//
//   TreeDatabase& trees = data->GetTreeDatabase();
//   trees.GetTreePrototypes().push_back({PPtr<GameObject>(prefab), 1.0f});
//   trees.RefreshPrototypes();                 // classifies, copies materials, flushes the terrains
//   trees.ValidateTrees();                     // clamps positions, drops bad prototype indices
//   trees.GetPrototypes()[0].GetTreeInstanceMatrix(m, world, trees.GetInstances()[0]);
//
// The two serialized arrays live inside the detail database's record. Main thread only.
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>
#include <vector>

class BaseRenderer;
class GameObject;
class LODGroup;
class Material;
class Mesh;
class TerrainData;

enum TreeKind : int32_t
{
    kTreeKindNone = 0,
    kTreeKindMesh = 1,
    kTreeKindLODGroup = 2
};

struct TreeInstance
{
    DECLARE_SERIALIZE(TreeInstance)

    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    float widthScale = 1.0f;
    float heightScale = 1.0f;
    float rotation = 0.0f;
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    ColorRGBA32 lightmapColor = ColorRGBA32(255, 255, 255, 255);
    int32_t index = 0;
    // Runtime: squared XZ distance from the camera being rendered.
    float sqrCameraDistance = 0.0f;
};

struct TreePrototype
{
    DECLARE_SERIALIZE(TreePrototype)

    PPtr<GameObject> prefab;
    float bendFactor = 0.0f;
};

class TreeDatabase
{
public:
    struct Prototype
    {
        Prototype() = default;
        ~Prototype();
        Prototype(Prototype&&) noexcept = default;
        Prototype& operator=(Prototype&&) noexcept = default;

        PPtr<GameObject> prefab;
        int32_t kind = kTreeKindNone;
        // Kind 2. LOD groups and billboard renderers are no engine objects here,
        // so these point at the group the LOD query found and its last billboard.
        const LODGroup* lodGroup = nullptr;
        BaseRenderer* billboardRenderer = nullptr;
        PPtr<Mesh> mesh;
        Vector3f boundsCenter = Vector3f(0.0f, 0.0f, 0.0f);
        Vector3f boundsExtents = Vector3f(0.0f, 0.0f, 0.0f);
        Vector3f scale = Vector3f(1.0f, 1.0f, 1.0f);
        std::vector<float> halfOverCutoff;
        std::vector<Material*> materials;
        std::vector<ColorRGBAf> materialColors;
        std::vector<Material*> imposterMaterials;
        float treeHeight = 1.0f;
        float treeVisibleHeight = 1.0f;
        float treeWidth = 1.0f;
        float treeAspectRatio = 1.0f;
        float bendFactor = 0.0f;

        void Set(PPtr<GameObject> prefab, float bendFactor, bool ignoreScale);
        // False when the material's shader has no "BillboardShader" dependency.
        bool SetMaterial(int index, Material& material);
        void MainThreadCleanup();
        void GetTreeInstanceMatrix(Matrix4x4f& out, const Vector3f& world, const TreeInstance& instance) const;
        void GetTreeInstanceMatrixNoRotation(Matrix4x4f& out, const Vector3f& world,
                                             const TreeInstance& instance) const;
    };

    // Finds the LOD group of a prefab; none is registered by default.
    using LODGroupQuery = const LODGroup* (*)(GameObject& prefab);
    static void SetLODGroupQuery(LODGroupQuery query);

    explicit TreeDatabase(TerrainData* owner);
    ~TreeDatabase();
    TreeDatabase(const TreeDatabase&) = delete;
    TreeDatabase& operator=(const TreeDatabase&) = delete;

    // The two arrays, written into the enclosing detail-database record.
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    void RefreshPrototypes();
    void ValidateTrees();
    void MainThreadCleanup();

    std::vector<TreePrototype>& GetTreePrototypes() { return m_TreePrototypes; }
    std::vector<TreeInstance>& GetInstances() { return m_TreeInstances; }
    const std::vector<TreeInstance>& GetInstances() const { return m_TreeInstances; }
    std::vector<Prototype>& GetPrototypes() { return m_Prototypes; }
    const std::vector<Prototype>& GetPrototypes() const { return m_Prototypes; }
    TerrainData* GetOwner() const { return m_Owner; }
    bool GetIgnorePrefabScale() const { return m_IgnorePrefabScale; }
    void SetIgnorePrefabScale(bool ignore) { m_IgnorePrefabScale = ignore; }

private:
    TerrainData* m_Owner;
    std::vector<TreePrototype> m_TreePrototypes;
    std::vector<TreeInstance> m_TreeInstances;
    std::vector<Prototype> m_Prototypes;
    bool m_IgnorePrefabScale = false;
};

inline Vector3f ScaleComponentwise(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.x * b.x, a.y * b.y, a.z * b.z);
}

// World position of an instance on a terrain at `position` whose height map spans `size`.
inline Vector3f TreeWorldPosition(const Vector3f& position, const Vector3f& size, const TreeInstance& instance)
{
    return Vector3f(position.x + instance.position.x * size.x, position.y + instance.position.y * size.y,
                    position.z + instance.position.z * size.z);
}
