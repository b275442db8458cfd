#pragma once
// The terrain module's manager, published as ITerrainManager: the list of
// active terrains (enabled and active components, in the order they were
// added) and the per-camera culling of all of them.
//
//   ITerrainManager* terrains = GetITerrainManager();
//   terrains->AddTerrain(terrain);                    // from Terrain::AddToManager
//   terrains->CullAllTerrains(camera, culling);       // gather, link neighbours, transitions, draw
//   const dynamic_array<QuadTreeNode*>& drawn = manager.GetDrawnPatches();
//
// Main thread only.
#include "Modules/Terrain/Public/TerrainRenderer.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Interfaces/ITerrainManager.h"

#include <vector>

struct IndexList;
struct RendererCullData;

class TerrainManager final : public ITerrainManager
{
public:
    TerrainManager();
    ~TerrainManager() override;

    void* Heightmap_GetPxHeightField(Heightmap& heightmap) override;
    Vector3f Heightmap_GetSize(Heightmap& heightmap) override;
    bool GetInterpolatedHeight(const TerrainData* data, const Vector3f& terrainPosition, const Vector3f& worldPosition,
                               float& height) override;
    bool CreateMeshPatches(const TerrainData* data, const Vector3f& terrainPosition,
                           std::vector<Mesh*>& meshes) override;
    bool CreateSharedMeshDataPatches(const TerrainData* data, const Vector3f& terrainPosition,
                                     std::vector<SharedMeshData*>& patches, const AABB& bounds) override;
    void CullAllTerrains(const TerrainCullingValues& scriptable, const CullingParameters& culling) override;
    void ClearLightmapsOnAllTerrains() override;
    void AddTerrain(Terrain& terrain) override;
    void RemoveTerrain(Terrain& terrain) override;
    Terrain* GetActiveTerrain() override;
    const std::vector<Terrain*>& GetActiveTerrains() override { return m_ActiveTerrains; }
    void* GetActiveTerrainsScriptingArray() override;
    void UnloadTerrainsFromGfxDevice() override;
    void ReloadTerrainsToGfxDevice() override {}
    Material* TryGetSplatBaseMaterial(Terrain& terrain) override;
    const char* GetSplatBaseMaterialTextureName() override { return "_MainTex"; }
    AABB GetWorldAABB(const Terrain& terrain) override;
    AABB GetWorldAABB(const Orrery::Component& terrain) override;
    TerrainData* GetTerrainData(const Terrain& terrain) override;
    Vector3f GetTerrainPosition(const Terrain& terrain) override;
    Mesh* GetEnlightenProxyMesh(Terrain& terrain) override;
    void CollectTreeRenderers(const CoreCameraValues& camera, std::vector<SceneNode>& nodes,
                              std::vector<AABB>& bounds) override;
    void CollectLODGroupManagers(const CoreCameraValues& camera, LODGroupManager** managers, int count) override;
    void OffsetLightmapIndices(AwakeFromLoadQueue& queue, int staticOffset, int dynamicOffset) override;
    void OffsetLightmapIndices(RemapLightmapIndex staticRemap, RemapLightmapIndex dynamicRemap) override;
    GameObject* CreateTerrainGameObject(TerrainData* data) override;

    // Once a camera's culling is done: the visible collected trees, each updated once.
    void AfterCullingOutputReady(const IndexList& visible, const RendererCullData& trees);

    // The patches the last CullAllTerrains drew, in terrain then tree order.
    const dynamic_array<QuadTreeNode*>& GetDrawnPatches() const { return m_DrawnPatches; }
    const dynamic_array<bool>& GetTreeNodeFlags() const { return m_TreeNodeFlags; }
    // Level-of-detail passes without meshes (benchmarks of the selection alone).
    void SetDrawPatchMeshes(bool draw) { m_DrawPatchMeshes = draw; }

private:
    std::vector<Terrain*> m_ActiveTerrains;
    dynamic_array<bool> m_TreeNodeFlags;
    dynamic_array<QuadTreeNode*> m_DrawnPatches;
    bool m_DrawPatchMeshes = true;
};

// A lightmap index shifted by the offset when at or above the threshold; the
// reserved values 0xFFFE and 0xFFFF never move.
uint16_t RemapTerrainLightmapIndex(uint16_t index, const RemapLightmapIndex& remap);
