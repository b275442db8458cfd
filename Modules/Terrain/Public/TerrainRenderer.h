#pragma once
// One terrain's quadtree of patches for one camera: every pass chooses, per
// patch, whether it is drawn, split or hidden by its projected height error,
// then limits the level difference of touching patches to one (also across
// linked neighbour terrains) and derives each drawn patch's edge mask.
//
//   TerrainRenderer renderer(terrainData, terrainPosition);
//   renderer.RenderStep1(view, maxLOD, pixelError, baseMapDistance);
//   ... link the neighbours of every terrain of the camera ...
//   renderer.EnforceLodTransitions(renderer.GetRootNode());
//   renderer.CollectDrawnPatches(patches);            // drawn nodes with their edge masks
//
// Main thread only.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

#include <cstdint>

class Heightmap;
class Material;
class Mesh;
class TerrainData;

enum QuadTreeNodeState
{
    kNodeHidden = 0,
    kNodeSplit = 1,
    kNodeDrawn = 2
};

struct QuadTreeNode
{
    enum Flags : uint32_t
    {
        kUseSplatMaterials = 1,
        kVertexBufferDirty = 2,
        kEdgeMaskChanged = 4
    };
    uint32_t edgeMask = 0xFFFFFFFFu;
    float maxHeightError = 1.0f;
    int32_t lodState = kNodeHidden;
    int32_t builtState = kNodeHidden;
    int32_t x = 0, z = 0;
    int32_t level = 0;
    AABB bounds;
    uint32_t flags = 0;
    // Instance id of the patch's mesh (vertices and stitched indices), kept while
    // it is drawn; by id, since shutdown may destroy the mesh before the renderer.
    int meshID = 0;

    bool UseSplatMaterials() const { return (flags & kUseSplatMaterials) != 0; }
};

// What the patches of one terrain are drawn with, for one camera.
struct QuadTreeNodeParameters
{
    int cameraInstanceID = 0;
    uint64_t sceneCullingMask = ~uint64_t(0);
    int layer = 0;
    bool castShadows = true;
    // One patch renderer per splat pass near the camera; the base map far away.
    const Material* const* splatMaterials = nullptr;
    int splatMaterialCount = 0;
    const Material* baseMapMaterial = nullptr;
};

// What a pass reads of the camera.
struct TerrainCameraView
{
    Vector3f position;
    float fieldOfView = 60.0f;
    float pixelHeight = 0.0f;
};

class TerrainRenderer
{
public:
    TerrainRenderer(TerrainData* terrainData, const Vector3f& position);
    ~TerrainRenderer();
    TerrainRenderer(const TerrainRenderer&) = delete;
    TerrainRenderer& operator=(const TerrainRenderer&) = delete;

    void RebuildNodes();
    void ReloadPrecomputedError();
    void CleanupMeshes();

    void RenderStep1(const TerrainCameraView& view, int maxLOD, float pixelError, float baseMapDistance);
    void EnforceLodTransitions(QuadTreeNode& node);
    // Drawn nodes in tree order (children in FindChild order), their edge masks
    // refreshed, the meshes of patches no longer drawn released and the built
    // states advanced. With parameters every drawn patch also gets its mesh
    // filled and one intermediate renderer per material for the camera.
    void RecursiveRenderMeshes(QuadTreeNode& node, const QuadTreeNodeParameters* parameters,
                               dynamic_array<QuadTreeNode*>& out);
    // Fills the node's mesh when its vertices are dirty or its edge mask changed.
    Mesh* PreparePatchMesh(QuadTreeNode& node);
    // The node's mesh when it is still alive.
    static Mesh* GetPatchMesh(const QuadTreeNode& node);
    // Releases every patch mesh; the next draw rebuilds them.
    void UnloadFromGfxDevice();

    QuadTreeNode* GetNode(int x, int z, int level);
    QuadTreeNode* GetNodeAndRenderer(int x, int z, int level, TerrainRenderer*& renderer);
    // Sides: 0 left (x - 1), 1 right (x + 1), 2 top (z + 1), 3 bottom (z - 1).
    QuadTreeNode* FindNeighbor(const QuadTreeNode& node, int side);
    QuadTreeNode* FindNeighborAndRenderer(const QuadTreeNode& node, int side, TerrainRenderer*& renderer);
    QuadTreeNode& FindChild(const QuadTreeNode& node, int i);
    uint32_t CalculateEdgeMask(const QuadTreeNode& node);

    QuadTreeNode& GetRootNode() { return m_Nodes.back(); }
    dynamic_array<QuadTreeNode>& GetNodes() { return m_Nodes; }
    int GetLevelCount() const { return m_LevelCount; }
    void SetLevelCount(int levels) { m_LevelCount = levels; }
    float GetLodScale() const { return m_LodScale; }
    int GetLodLevelLimit() const { return m_LodLevelLimit; }
    const Vector3f& GetPosition() const { return m_Position; }
    TerrainData* GetTerrainData() const;
    int GetTerrainDataInstanceID() const { return m_TerrainDataID; }

    void SetNeighbors(TerrainRenderer* left, TerrainRenderer* top, TerrainRenderer* right, TerrainRenderer* bottom)
    {
        m_LeftNeighbor = left;
        m_TopNeighbor = top;
        m_RightNeighbor = right;
        m_BottomNeighbor = bottom;
    }
    TerrainRenderer* GetTopNeighbor() const { return m_TopNeighbor; }
    TerrainRenderer* GetRightNeighbor() const { return m_RightNeighbor; }
    TerrainRenderer* GetBottomNeighbor() const { return m_BottomNeighbor; }
    TerrainRenderer* GetLeftNeighbor() const { return m_LeftNeighbor; }

    void SetLightmapIndices(uint16_t staticIndex, uint16_t dynamicIndex)
    {
        m_LightmapIndices[0] = staticIndex;
        m_LightmapIndices[1] = dynamicIndex;
    }
    void SetLightmapST(const Vector4f& st, int type) { m_LightmapST[type & 1] = st; }
    const Vector4f& GetLightmapST(int type) const { return m_LightmapST[type & 1]; }
    uint16_t GetLightmapIndex(int type) const { return m_LightmapIndices[type & 1]; }

private:
    void RecursiveCalculateLod(QuadTreeNode& node);
    void MarkChildVisibilityRecurse(QuadTreeNode& node, int state);
    void ForceSplitParent(QuadTreeNode& node);
    void RemoveMesh(QuadTreeNode& node);
    void RecursiveRemoveMeshes(QuadTreeNode& node);
    void AddPatchRenderer(QuadTreeNode& node, Mesh& mesh, const Material* material,
                          const QuadTreeNodeParameters& parameters);
    bool IsNearerThanBaseMap(const QuadTreeNode& node) const;

    TerrainRenderer* m_TopNeighbor = nullptr;
    TerrainRenderer* m_RightNeighbor = nullptr;
    TerrainRenderer* m_BottomNeighbor = nullptr;
    TerrainRenderer* m_LeftNeighbor = nullptr;
    dynamic_array<QuadTreeNode> m_Nodes;
    int m_LevelCount = 0;
    Vector3f m_Position;
    Vector3f m_CameraPosition;
    int m_LodLevelLimit = 0;
    float m_LodScale = 0.0f;
    float m_SplatMapDistanceSqr = 0.0f;
    int m_TerrainDataID = 0;
    dynamic_array<int> m_FreeMeshes;
    Vector4f m_LightmapST[2];
    uint16_t m_LightmapIndices[2] = {0xFFFF, 0xFFFF};
};
