#pragma once
// One camera's trees of one terrain. Mesh trees are sorted per pass by their
// horizontal distance to the camera: beyond the tree distance they are
// dropped; past the end of the cross-fade they are camera-facing billboards,
// one batch mesh per leaf of the instance tree when the whole leaf is that far,
// single billboards otherwise; nearer they are full meshes (one intermediate
// renderer per instance, collected for culling), squashed over the fade and
// bent by the wind.
//
//   TreeRenderer trees(data->GetTreeDatabase(), terrainPosition, true);
//   trees.Render(view, 100.0f, 50.0f, 10.0f, layer);      // the pass, from the terrain manager
//   trees.CollectTreeRenderers(nodes, bounds);             // the near trees for culling
//
// LOD-group trees get one renderer per mesh renderer of their prefab, chosen
// between by the tree renderer's own LOD group manager. Main thread only.
#include "Modules/Terrain/Public/TreeDatabase.h"
#include "Modules/Terrain/Public/TreeImposters.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Primitives.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/Mesh/LOD/LODGroupManager.h"
#include "Runtime/Math/Vector3.h"
#include "Platform/SpeedTreeWind/SpeedTreeWind.h"

#include <cstdint>
#include <memory>
#include <vector>

class BillboardAsset;
class Light;
class Material;
class Mesh;
class Renderer;
class TreeRenderer;
struct IndexList;
struct SpeedTreeLocalWind;
struct SpeedTreeWindAsset;

// One node of the instance tree; leaves hold the instances.
struct TreeBinaryTree
{
    explicit TreeBinaryTree(const TreeDatabase& owner) : database(&owner) {}
    ~TreeBinaryTree();
    TreeBinaryTree(const TreeBinaryTree&) = delete;
    TreeBinaryTree& operator=(const TreeBinaryTree&) = delete;

    const TreeDatabase* database;
    std::vector<int> instances;
    Vector3f boundsMin = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f boundsMax = Vector3f(0.0f, 0.0f, 0.0f);
    Mesh* batchMesh = nullptr;
    int sortedSector = 0;
    int currentSector = 0;
    // 0 no batch mesh; 1 drawn in this pass; -1 valid, not yet drawn in this pass.
    int batchState = 0;
    Plane splitPlane;
    std::unique_ptr<TreeBinaryTree> positiveChild;
    std::unique_ptr<TreeBinaryTree> nonPositiveChild;

    bool IsLeaf() const { return positiveChild == nullptr && nonPositiveChild == nullptr; }
};

namespace TreeBinaryTreeBuilder
{
// None when the database has no mesh-tree instance.
std::unique_ptr<TreeBinaryTree> Build(const TreeDatabase& database, const Vector3f& terrainPosition,
                                      const Vector3f& terrainSize, int leafSize);
} // namespace TreeBinaryTreeBuilder

// The distance classes of one pass.
struct TreeDistances
{
    float billboardStart;
    float fade;
    float nearSqr;
    float farSqr;

    static TreeDistances Make(float treeDistance, float billboardDistance, float crossFade);
    // 1 near the camera, falling smoothly to 0 at the end of the cross-fade.
    float CrossFade(float sqrDistance) const;
    static float SquashAmount(float crossFade) { return crossFade + (1.0f - crossFade) * 0.04f; }
};

namespace TreeRendererUtils
{
// Nine horizontal sort directions, one per camera sector around a leaf.
extern const Vector3f kSortDirections[9];
// The sector of the camera around a box: columns by x, rows by z; 4 inside.
int CameraSector(const Vector3f& camera, const Vector3f& boundsMin, const Vector3f& boundsMax);
// Sorts the leaf's billboards farthest first for that sector (sector 4 keeps the order).
void SortBatch(TreeBinaryTree& leaf, int sector);
// The bend of a tree at its bounds: out the rotation and the wind force.
void CalculateTreeBend(const AABB& bounds, float bendDegrees, float time, Matrix4x4f& outMatrix, Vector4f& outWind);
// Gamma to linear for one colour channel, as the billboards need it.
float BillboardChannelToLinear(float value);
} // namespace TreeRendererUtils

// The full-mesh renderer of one mesh-tree instance.
class LegacyTreeInstanceRenderer final : public IntermediateRenderer
{
public:
    LegacyTreeInstanceRenderer(TreeRenderer& owner, int instance, Mesh* mesh, const std::vector<Material*>& materials,
                               const Matrix4x4f& matrix, const AABB& localBounds);
    ~LegacyTreeInstanceRenderer() override;

    int AddAsRenderNode(RenderNodeQueue& queue, const DeprecatedSourceData& source) override;
    uint32_t GetLayer() const override;
    uint32_t GetLayerMask() const override { return 1u << (GetLayer() % 32u); }
    int GetMaterialCount() const override { return int(m_Materials->size()); }
    PPtr<Material> GetMaterial(int index) const override;
    int GetSubsetIndex(int index) const override { return index; }

    int GetInstance() const { return m_Instance; }
    ShaderPropertySheet& GetProperties() { return *m_Properties; }
    void SetMesh(Mesh* mesh) { m_Mesh = mesh; }
    // The pass touches a scattered few of many renderers: it fetches them a few trees ahead.
    void PrefetchFields() const
    {
        __builtin_prefetch(&m_RendererData);
        __builtin_prefetch(&m_Properties);
    }
    void PrefetchProperties() const { __builtin_prefetch(m_Properties); }

private:
    TreeRenderer* m_Owner;
    int m_Instance;
    const std::vector<Material*>* m_Materials;
    Mesh* m_Mesh;
    ShaderPropertySheet* m_Properties;
};

// One mesh renderer of an LOD-group tree instance, selected by the tree renderer's LOD manager.
class LODTreeInstanceRenderer final : public IntermediateRenderer
{
public:
    // windIndex: the instance's entry of the tree renderer's wind data, -1 none.
    LODTreeInstanceRenderer(TreeRenderer& owner, int instance, const Renderer& source, Mesh* mesh,
                            const Matrix4x4f& matrix, int windIndex = -1);
    ~LODTreeInstanceRenderer() override;

    int AddAsRenderNode(RenderNodeQueue& queue, const DeprecatedSourceData& source) override;
    uint32_t GetLayer() const override;
    uint32_t GetLayerMask() const override { return 1u << (GetLayer() % 32u); }
    int GetMaterialCount() const override { return int(m_Materials.size()); }
    PPtr<Material> GetMaterial(int index) const override;
    int GetSubsetIndex(int index) const override { return index; }
    int GetInstance() const { return m_Instance; }
    Mesh* GetMesh() const { return m_Mesh; }
    // Attaches the instance's wind sheet (none while the wind is off) after culling.
    void UpdateWind();
    int GetWindIndex() const { return m_WindIndex; }
    bool IsWindActive() const { return m_WindActive; }
    // Off unless the first material saves a non-zero "_WindQuality".
    bool IsWindOff() const { return m_WindOff; }

private:
    TreeRenderer* m_Owner;
    int m_Instance;
    std::vector<PPtr<Material>> m_Materials;
    Mesh* m_Mesh;
    int m_WindIndex;
    bool m_WindActive = false;
    bool m_WindOff = true;
};

// The billboard of an LOD-group tree instance, its group's last LOD: drawn through the
// billboard render-node callbacks from its asset's shared shape, with the instance's size,
// rotation and wind time.
class BillboardTreeInstanceRenderer final : public IntermediateRenderer
{
public:
    // windIndex: the instance's entry of the tree renderer's wind data, -1 none.
    BillboardTreeInstanceRenderer(TreeRenderer& owner, int instance, BillboardAsset* asset, int windIndex, float width,
                                  float height, float rotation);
    ~BillboardTreeInstanceRenderer() override;

    // No node without an asset.
    int AddAsRenderNode(RenderNodeQueue& queue, const DeprecatedSourceData& source) override;
    uint32_t GetLayer() const override;
    uint32_t GetLayerMask() const override { return 1u << (GetLayer() % 32u); }
    int GetInstance() const { return m_Instance; }
    BillboardAsset* GetAsset() const { return m_Asset; }
    void SetAsset(BillboardAsset* asset) { m_Asset = asset; }
    // Attaches the instance's billboard wind sheet and takes its wind time after culling; the
    // wind is off unless the material saves a non-zero "_WindQuality".
    void UpdateWind();
    int GetWindIndex() const { return m_WindIndex; }
    float GetWindTime() const { return m_WindTime; }
    bool IsWindOff() const { return m_WindOff; }
    float GetWidth() const { return m_Width; }
    float GetHeight() const { return m_Height; }
    float GetRotation() const { return m_Rotation; }

private:
    TreeRenderer* m_Owner;
    int m_Instance;
    BillboardAsset* m_Asset;
    int m_WindIndex;
    float m_Width, m_Height, m_Rotation;
    float m_WindTime = 0.0f;
    bool m_WindOff = true;
};

// What a billboard renderer of an LOD group draws. Billboard renderers are no engine class
// here, so the tree renderer asks a query (none by default: such trees get no billboard).
struct TreeBillboard
{
    BillboardAsset* asset = nullptr;
    PPtr<Material> material;
};

// What a pass needs of the camera.
struct TreeCameraPass
{
    Plane planes[6];
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f forward = Vector3f(0.0f, 0.0f, 1.0f);
    // Pitch and yaw in radians.
    float angleX = 0.0f;
    float angleY = 0.0f;
    uint64_t sceneMask = uint64_t(1) << 63;
    int cameraInstanceID = 0;
    // The directional lights that reach the terrain's layer; the first four light the trees.
    std::vector<Light*> lights;
};

class TreeRenderer
{
public:
    TreeRenderer(TreeDatabase& database, const Vector3f& terrainPosition, bool createBillboardMaterial);
    virtual ~TreeRenderer();
    TreeRenderer(const TreeRenderer&) = delete;
    TreeRenderer& operator=(const TreeRenderer&) = delete;

    void ReloadTrees(int leafSize = 500);
    void PrepareRenderer();
    virtual void Render(const TreeCameraPass& camera, float treeDistance, float billboardDistance, float crossFade,
                        int layer);
    virtual void RenderRecurse(TreeBinaryTree* node, const Plane* planes, std::vector<int>& billboards,
                               const Vector3f& camera, float nearSqr, float farSqr);
    virtual void CreateBillboardMaterial();
    void CollectTreeRenderers(std::vector<SceneNode>& nodes, std::vector<AABB>& bounds) const;
    void RenderLODTrees(int layer);
    void SetLODBiasMultiplier(float multiplier) { m_LODBiasMultiplier = multiplier; }
    // The terrain's baked tree probe set (first index, count), or (-1, 0): instance i's
    // renderers take probe base + i while i < count.
    void UpdateProbeIndex(int base, int count);
    LODGroupManager& GetLODGroupManager() { return m_LODGroupManager; }
    const std::vector<SceneNode>& GetLODNodes() const { return m_LODNodes; }
    // After culling, while the world plays: each visible collected node once (its flag in `done`).
    static void WillRenderTrees(const IndexList& visible, const SceneNode* nodes, dynamic_array<bool>& done);
    using BillboardQuery = TreeBillboard (*)(const BaseRenderer& billboardRenderer);
    static void SetBillboardQuery(BillboardQuery query);
    // 4 vertices per instance; 32-bit indices once the vertices pass 16-bit reach.
    void GenerateBillboardMesh(Mesh& mesh, const std::vector<int>& instances, bool buildIndices) const;
    void CleanupBillboardMeshes();

    const TreeDatabase* GetDatabase() const { return m_Database; }
    int GetCurrentLayer() const { return m_CurrentLayer; }
    const std::vector<int>& GetFullTrees() const { return m_FullTrees; }
    const std::vector<int>& GetBillboards() const { return m_Billboards; }
    const std::vector<TreeBinaryTree*>& GetRenderedBatches() const { return m_RenderedBatches; }
    TreeBinaryTree* GetTreeBinaryTree() const { return m_TreeBinaryTree.get(); }
    ImposterRenderTexture* GetImposters() const { return m_ImposterRenderTexture.get(); }
    Material* GetBillboardMaterial() const { return m_BillboardMaterial; }
    Mesh* GetBillboardMesh() const { return m_BillboardMesh; }
    const ShaderPropertySheet& GetBillboardProperties() const { return m_BillboardProperties; }
    LegacyTreeInstanceRenderer* GetLegacyRenderer(int instance) const;
    Vector3f WorldPosition(const TreeInstance& instance) const;
    // Drawing the batches and billboards can be turned off (benchmarks of the sorting alone).
    void SetDrawMeshes(bool draw) { m_DrawMeshes = draw; }

    struct RendererLODInfo
    {
        int32_t rendererID;
        Mesh* mesh;
        Matrix4x4f localMatrix;
        uint8_t lodMask;
    };
    struct PrototypeInfo
    {
        Mesh* mesh = nullptr;
        std::vector<RendererLODInfo> renderers;
        bool lodTree = false;
        // From the first LOD whose first tree-carrying renderer names a wind asset.
        const SpeedTreeWindAsset* windAsset = nullptr;
        // The group's billboard, when it has one and the query answers an asset.
        TreeBillboard billboard;
    };
    const std::vector<PrototypeInfo>& GetPrototypeInfos() const { return m_PrototypeInfos; }

    // The wind of one LOD-group tree instance with a wind asset, ticked at most once
    // between two collections however many of its renderers are visible.
    struct LODTreeInstanceData
    {
        LODTreeInstanceData() = default;
        ~LODTreeInstanceData();
        LODTreeInstanceData(const LODTreeInstanceData&) = delete;
        LODTreeInstanceData& operator=(const LODTreeInstanceData&) = delete;

        uint8_t windFlags = 0; // bit 0 computed since the last collection, bit 1 a wind model
        uint8_t previousWindFlags = 0;
        uint16_t prototype = 0;
        AABB bounds;
        const SpeedTreeWindAsset* windAsset = nullptr;
        SpeedTreeLocalWind* localWind = nullptr;
        SpeedTreeWindTimes windTimes;
        ShaderPropertySheet* meshWindProperties = nullptr; // one reference held; none when not needed
        ShaderPropertySheet* billboardWindProperties = nullptr;
    };
    struct WindProperties
    {
        ShaderPropertySheet* sheet = nullptr;
        bool active = false;
        float time = 0.0f;
    };
    WindProperties ComputeWindProperties(int windIndex, bool billboard);
    const std::vector<std::unique_ptr<LODTreeInstanceData>>& GetLODTreeInstances() const { return m_LODTreeInstances; }

private:
    void InitializePrototypeInfos();
    void UpdateBillboardAssetPointers();
    void CreateLODRenderersForTree(int instance);
    void ApplyProbeRule(BaseRenderer& renderer, int instance) const;
    void PopulateRenderers();
    void ClearRenderers();
    void RenderBatch(TreeBinaryTree& leaf);
    void DrawFullTrees(float fade, float billboardStart, float nearSqr, const Vector3f& forward);
    void UpdateShaderProps(const TreeCameraPass& camera, float farSqr);
    // The billboard material samples the atlas's current texture as "_MainTex".
    void UseAtlasTexture();
    static void UpdateLights(const std::vector<Light*>& lights);
    void Draw(Mesh& mesh, const TreeCameraPass& camera, int layer);

    TreeDatabase* m_Database = nullptr;
    Material* m_BillboardMaterial = nullptr;
    ShaderPropertySheet m_BillboardProperties;
    Vector3f m_TerrainSize = Vector3f(0.0f, 0.0f, 0.0f);
    int m_CurrentLayer = -1;
    Vector3f m_TerrainPosition;
    std::unique_ptr<TreeBinaryTree> m_TreeBinaryTree;
    Mesh* m_BillboardMesh = nullptr;
    std::vector<int> m_FullTrees;
    std::vector<int> m_Billboards;
    std::vector<TreeBinaryTree*> m_RenderedBatches;
    std::unique_ptr<ImposterRenderTexture> m_ImposterRenderTexture;
    int m_BillboardColorSpace = 0;
    bool m_RenderersDirty = false;
    bool m_DrawMeshes = true;
    std::vector<int> m_InstanceFirstNode;
    // The resolved mesh of each prototype, as the renderers were last given it.
    std::vector<Mesh*> m_PrototypeMeshes;
    std::vector<std::unique_ptr<LegacyTreeInstanceRenderer>> m_LegacyRenderers;
    std::vector<SceneNode> m_LegacyNodes;
    std::vector<AABB> m_LegacyBounds;
    int m_ProbeSetBase = -1;
    int m_ProbeSetCount = 0;
    LODGroupManager m_LODGroupManager;
    float m_LODBiasMultiplier = 1.0f;
    std::vector<PrototypeInfo> m_PrototypeInfos;
    std::vector<std::unique_ptr<LODTreeInstanceRenderer>> m_LODRenderers;
    std::vector<std::unique_ptr<BillboardTreeInstanceRenderer>> m_BillboardRenderers;
    // Collection (a const pass) moves each entry's flags to its previous ones.
    mutable std::vector<std::unique_ptr<LODTreeInstanceData>> m_LODTreeInstances;
    std::vector<SceneNode> m_LODNodes;
    std::vector<AABB> m_LODBounds;
};
