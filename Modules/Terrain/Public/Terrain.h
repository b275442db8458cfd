#pragma once
// The behaviour that places a terrain data asset in a scene: its drawing
// settings, its membership in the terrain manager while enabled and active,
// and one renderer record per camera that draws it.
//
//   Terrain* terrain = AddComponent(*go, TypeOf<Terrain>());
//   terrain->SetTerrainData(data);                   // moves the user registration, flushes
//   Terrain::Renderer* record = terrain->GetRenderer(camera, true);   // made by culling
//   AABB world = terrain->GetWorldAABB();            // height map bounds at the position
//
// Change notices of the data accumulate in the dirty flags and are applied by
// the next culling pass (FlushDirty); flush-all flushes at once. Main thread only.
#include "Modules/Terrain/Public/TerrainRenderer.h"
#include "Modules/Terrain/Public/TreeRenderer.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/Hash128.h"

#include <cstdint>

class DetailRenderer;
class Material;
class SplatMaterials;
class TerrainData;
struct CoreCameraValues;

class Terrain : public Behaviour
{
    DECLARE_RUNTIME_CLASS(Terrain, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    enum RenderFlags
    {
        kRenderHeightmap = 1,
        kRenderTrees = 2,
        kRenderDetails = 4,
        kRenderAll = 7
    };
    enum LightmapType
    {
        kStaticLightmap = 0,
        kDynamicLightmap = 1
    };
    // One camera's renderers; records unused for more than 100 frames are dropped.
    struct Renderer
    {
        int32_t cameraID = 0;
        TerrainRenderer* terrain = nullptr;
        int32_t lastUsedFrame = 0;
        DetailRenderer* details = nullptr;
        TreeRenderer* trees = nullptr;
    };

    Terrain(MemLabelId label, ObjectCreationMode mode);
    ~Terrain() override;

    void Reset() override;
    void SmartReset() override;
    void MainThreadCleanup() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    bool DoGUI(int, int, int) override { return false; }

    void SetTerrainData(PPtr<TerrainData> data);
    TerrainData* GetTerrainData() const { return m_TerrainData; }
    int GetTerrainDataInstanceID() const { return m_TerrainData.GetInstanceID(); }

    Renderer* GetRenderer(const CoreCameraValues& camera, bool create);
    void Flush();
    void GarbageCollectRenderers();
    void FlushDirty();
    void UpdateSplatMaterials();
    void OnTerrainChanged(int flags);

    AABB GetWorldAABB() const;
    Vector4f GetLightmapSTConsideringDynamicUVRect(int type) const;
    void UpdateTerrainRendererLightmapST(int type);
    // Static index in the low 16 bits, realtime in the high 16 bits.
    void SetLightmapIndices(uint32_t indices);
    uint32_t GetLightmapIndices() const { return uint32_t(m_LightmapIndex) | uint32_t(m_LightmapIndexDynamic) << 16; }
    void SetLightmapST(const Vector4f& st, int type);

    const dynamic_array<Renderer>& GetRenderers() const { return m_Renderers; }
    int GetDirtyFlags() const { return m_DirtyFlags; }
    bool IsInManager() const { return m_InManager; }
    int GetRenderFlags() const { return m_RenderFlags; }
    const Vector3f& GetLastPosition() const { return m_LastPosition; }
    void SetLastPosition(const Vector3f& position) { m_LastPosition = position; }
    PPtr<Terrain> GetNeighbor(int side) const { return m_Neighbors[side & 3]; }
    void SetNeighbors(Terrain* left, Terrain* top, Terrain* right, Terrain* bottom);
    void SetCleanupUnusedRenderers(bool cleanup) { m_CleanupUnusedRenderers = cleanup; }
    // Made while the terrain is in the manager, none otherwise.
    SplatMaterials* GetSplatMaterials() const { return m_SplatMaterials; }
    bool GetCollectDetailPatches() const { return m_CollectDetailPatches; }
    void SetCollectDetailPatches(bool collect) { m_CollectDetailPatches = collect; }

    // The serialized settings, read by the manager.
    float m_TreeDistance;
    float m_TreeBillboardDistance;
    float m_TreeCrossFadeLength;
    int m_TreeMaximumFullLODCount;
    float m_DetailObjectDistance;
    float m_DetailObjectDensity;
    float m_HeightmapPixelError;
    float m_SplatMapDistance;
    int m_HeightmapMaximumLOD;
    bool m_CastShadows;
    bool m_DrawHeightmap;
    bool m_DrawTreesAndFoliage;
    int m_ReflectionProbeUsage;
    int m_MaterialType;
    uint32_t m_LegacySpecular;
    float m_LegacyShininess;
    PPtr<Material> m_MaterialTemplate;
    uint16_t m_LightmapIndex;
    uint16_t m_LightmapIndexDynamic;
    Vector4f m_LightmapTilingOffset;
    Vector4f m_LightmapTilingOffsetDynamic;
    Hash128 m_ExplicitProbeSetHash;
    bool m_BakeLightProbesForTrees;
    Vector4f m_DynamicUVST;
    Vector4f m_ChunkDynamicUVST;

private:
    void ResetSettings();
    void DestroyRecord(Renderer& record);
    static int CurrentFrame();

    PPtr<TerrainData> m_TerrainData;
    bool m_InManager = false;
    Vector3f m_LastPosition;
    float m_TreeLODBiasMultiplier = 1.0f;
    bool m_CollectDetailPatches = true;
    int m_RenderFlags = kRenderAll;
    // Left, top, right, bottom.
    PPtr<Terrain> m_Neighbors[4];
    int m_DirtyFlags = 0;
    dynamic_array<Renderer> m_Renderers;
    bool m_CleanupUnusedRenderers = true;
    SplatMaterials* m_SplatMaterials = nullptr;
};
