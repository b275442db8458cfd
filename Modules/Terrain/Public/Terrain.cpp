/*
 * Implements the terrain component: its settings and their serialisation, its link to a terrain
 * data asset, and the drawing objects kept for each camera. AddToManager and RemoveFromManager
 * bracket the time in which it holds splat materials and is registered as a user of its data.
 * GetRenderer builds a record of ground, detail and tree renderers when a camera first needs one;
 * GarbageCollectRenderers drops stale records and Flush drops them all. Changes to the data arrive
 * in OnTerrainChanged, which collects most flags for FlushDirty to apply to the records later.
 */
#include "Modules/Terrain/Public/Terrain.h"

#include "Modules/Terrain/Public/DetailRenderer.h"
#include "Modules/Terrain/Public/SplatMaterials.h"
#include "Modules/Terrain/Public/TerrainData.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Interfaces/ITerrainManager.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Serialize/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Transform/MathSerializeTraits.h"
#include "Runtime/Transform/Transform.h"

#include <type_traits>

namespace terrain_detail
{
const uint32_t kLightmapFieldFlags = 0x800001;

// The legacy specular colour as stored: one packed word.
struct StoredColor
{
    DECLARE_SERIALIZE(ColorRGBA)
    uint32_t rgba = 0;
};
template <class TransferFunction> void StoredColor::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(rgba, "rgba", kTransferReferenceOrStringArray);
}
} // namespace terrain_detail

using namespace terrain_detail;

Terrain::Terrain(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode), m_Renderers(kMemDynamicArray)
{
    ResetSettings();
}

Terrain::~Terrain()
{
    // The records own their renderers through raw pointers, so they have to be destroyed
    // explicitly before the array goes.
    Flush();
    if (m_SplatMaterials != nullptr)
        ORRERY_DELETE(m_SplatMaterials, kMemTerrain);
}

// Shared by the constructor and both resets. The data asset, the material template and existing
// renderers are not touched.
void Terrain::ResetSettings()
{
    m_TreeDistance = 5000.0f;
    m_TreeBillboardDistance = 50.0f;
    m_TreeCrossFadeLength = 5.0f;
    m_TreeMaximumFullLODCount = 50;
    m_DetailObjectDistance = 80.0f;
    m_DetailObjectDensity = 1.0f;
    m_HeightmapPixelError = 5.0f;
    m_SplatMapDistance = 1000.0f;
    m_HeightmapMaximumLOD = 0;
    m_CastShadows = true;
    m_DrawHeightmap = true;
    m_DrawTreesAndFoliage = true;
    m_ReflectionProbeUsage = 1;
    m_MaterialType = 0;
    // Red, green and blue 127 with alpha 255, in the byte order that UpdateSplatMaterials unpacks.
    m_LegacySpecular = 0xFF7F7F7Fu;
    m_LegacyShininess = 0.078125f;
    m_LightmapIndex = 0xFFFF;
    m_LightmapIndexDynamic = 0xFFFF;
    // Scale 1 and offset 0 form the identity, which also leaves the other rectangle unchanged when
    // two are combined.
    m_LightmapTilingOffset = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    m_LightmapTilingOffsetDynamic = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    m_BakeLightProbesForTrees = true;
    m_DynamicUVST = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    m_ChunkDynamicUVST = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    m_TreeLODBiasMultiplier = 1.0f;
    m_CollectDetailPatches = true;
    m_RenderFlags = kRenderAll;
    for (PPtr<Terrain>& neighbor : m_Neighbors)
        neighbor = PPtr<Terrain>();
    m_CleanupUnusedRenderers = true;
}

void Terrain::Reset()
{
    Super::Reset();
    ResetSettings();
}

void Terrain::SmartReset()
{
    Super::SmartReset();
    ResetSettings();
}

template <class TransferFunction> void Terrain::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    constexpr bool kSafeRead = std::is_same_v<TransferFunction, SafeBinaryRead>;
    // Remapping concerns object references alone, so the two PPtr fields are visited in place and
    // the plain values skipped. The neighbours are not serialised.
    if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
    {
        transfer.Transfer(m_TerrainData, "m_TerrainData");
        transfer.Transfer(m_MaterialTemplate, "m_MaterialTemplate");
        return;
    }
    else
    {
        // Read into a copy, because SetTerrainData must still see the old reference to move the
        // user registration and flush the old asset's renderers.
        PPtr<TerrainData> data = m_TerrainData;
        bool readData = false;
        transfer.Transfer(data, "m_TerrainData");
        // Only the safe reader reports whether the field was found; with the other transfers it
        // counts as read.
        if constexpr (kSafeRead)
            readData = transfer.DidReadLastTransfer();
        else
            readData = true;
        if (transfer.IsReading() && readData)
            SetTerrainData(data);
        transfer.Transfer(m_TreeDistance, "m_TreeDistance");
        transfer.Transfer(m_TreeBillboardDistance, "m_TreeBillboardDistance");
        transfer.Transfer(m_TreeCrossFadeLength, "m_TreeCrossFadeLength");
        transfer.Transfer(m_TreeMaximumFullLODCount, "m_TreeMaximumFullLODCount");
        transfer.Transfer(m_DetailObjectDistance, "m_DetailObjectDistance");
        transfer.Transfer(m_DetailObjectDensity, "m_DetailObjectDensity");
        transfer.Transfer(m_HeightmapPixelError, "m_HeightmapPixelError");
        transfer.Transfer(m_SplatMapDistance, "m_SplatMapDistance");
        transfer.Transfer(m_HeightmapMaximumLOD, "m_HeightmapMaximumLOD");
        transfer.Transfer(m_CastShadows, "m_CastShadows");
        transfer.Transfer(m_DrawHeightmap, "m_DrawHeightmap");
        transfer.Transfer(m_DrawTreesAndFoliage, "m_DrawTreesAndFoliage");
        // Pads after the run of flags. Writing and reading go through this same sequence, so
        // moving a field or an Align changes the stored layout too.
        transfer.Align();
        transfer.Transfer(m_ReflectionProbeUsage, "m_ReflectionProbeUsage");
        transfer.Transfer(m_MaterialType, "m_MaterialType");
        StoredColor specular;
        // Seeded with the current value, which is what a write stores and what remains if a read
        // does not find the field.
        specular.rgba = m_LegacySpecular;
        transfer.Transfer(specular, "m_LegacySpecular");
        m_LegacySpecular = specular.rgba;
        transfer.Transfer(m_LegacyShininess, "m_LegacyShininess");
        PPtr<Material> materialTemplate = m_MaterialTemplate;
        bool readTemplate = false;
        transfer.Transfer(materialTemplate, "m_MaterialTemplate");
        if constexpr (kSafeRead)
            readTemplate = transfer.DidReadLastTransfer();
        else
            readTemplate = true;
        // The comparison avoids a material update when the same template is read again. Before
        // AddToManager there are no splat materials, and UpdateSplatMaterials returns at once.
        if (transfer.IsReading() && readTemplate && materialTemplate != m_MaterialTemplate)
        {
            m_MaterialTemplate = materialTemplate;
            UpdateSplatMaterials();
        }
        // Kind 3 is the one that uses the template, and kind 1 is the diffuse row of the shader
        // names, so old terrains without a template become diffuse.
        if constexpr (kSafeRead)
        {
            // Version 2 and older chose the material by the template alone.
            if (readTemplate && transfer.IsVersionSmallerOrEqual(2))
                m_MaterialType = m_MaterialTemplate.IsNull() ? 1 : 3;
        }
        transfer.Transfer(m_LightmapIndex, "m_LightmapIndex", kLightmapFieldFlags);
        transfer.Transfer(m_LightmapIndexDynamic, "m_LightmapIndexDynamic", kLightmapFieldFlags);
        transfer.Transfer(m_LightmapTilingOffset, "m_LightmapTilingOffset", kLightmapFieldFlags);
        transfer.Transfer(m_LightmapTilingOffsetDynamic, "m_LightmapTilingOffsetDynamic", kLightmapFieldFlags);
        transfer.Transfer(m_ExplicitProbeSetHash, "m_ExplicitProbeSetHash", kLightmapFieldFlags);
        transfer.Transfer(m_BakeLightProbesForTrees, "m_BakeLightProbesForTrees");
        transfer.Align();
        transfer.Transfer(m_DynamicUVST, "m_DynamicUVST", kLightmapFieldFlags);
        transfer.Transfer(m_ChunkDynamicUVST, "m_ChunkDynamicUVST", kLightmapFieldFlags);
    }
}

void Terrain::AddToManager()
{
    if (ITerrainManager* manager = GetITerrainManager())
        manager->AddTerrain(*this);
    m_InManager = true;
    // Has to exist before the next call, which does nothing without it.
    if (m_SplatMaterials == nullptr)
        m_SplatMaterials = ORRERY_NEW(SplatMaterials, kMemTerrain)();
    UpdateSplatMaterials();
    // Paired with RemoveUser in RemoveFromManager and SetTerrainData; a new path that changes the
    // asset or leaves the manager must keep the two balanced.
    if (TerrainData* data = m_TerrainData)
        if (GameObject* go = GetGameObjectPtr())
            data->AddUser(*go);
}

void Terrain::RemoveFromManager()
{
    if (ITerrainManager* manager = GetITerrainManager())
        manager->RemoveTerrain(*this);
    m_InManager = false;
    if (TerrainData* data = m_TerrainData)
        if (GameObject* go = GetGameObjectPtr())
            data->RemoveUser(*go);
    if (m_SplatMaterials != nullptr)
        ORRERY_DELETE(m_SplatMaterials, kMemTerrain);
    // UpdateSplatMaterials, AddToManager and the destructor test this pointer, so a stale value
    // would be used or deleted again.
    m_SplatMaterials = nullptr;
    Flush();
}

void Terrain::MainThreadCleanup()
{
    Flush();
    Super::MainThreadCleanup();
}

void Terrain::SetTerrainData(PPtr<TerrainData> data)
{
    // Compares IDs, so neither asset has to resolve, and setting the same asset again keeps the
    // renderers.
    if (data.GetInstanceID() == m_TerrainData.GetInstanceID())
        return;
    // Outside the manager no user is registered; AddToManager later registers whichever asset is
    // set by then.
    if (m_InManager)
        if (GameObject* go = GetGameObjectPtr())
        {
            if (TerrainData* old = m_TerrainData)
                old->RemoveUser(*go);
            if (TerrainData* next = data)
                next->AddUser(*go);
        }
    m_TerrainData = data;
    // Existing records were built from the old asset and its tree database, so none can be kept.
    Flush();
}

// Sets one side only: the neighbours' own links back are not changed. Null means no neighbour on
// that side.
void Terrain::SetNeighbors(Terrain* left, Terrain* top, Terrain* right, Terrain* bottom)
{
    m_Neighbors[0] = left;
    m_Neighbors[1] = top;
    m_Neighbors[2] = right;
    m_Neighbors[3] = bottom;
}

int Terrain::CurrentFrame()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetFrameCount() : 0;
}

// Copes with a partly filled record, and the cleared pointers make a second call harmless.
void Terrain::DestroyRecord(Renderer& record)
{
    if (record.terrain != nullptr)
        ORRERY_DELETE(record.terrain, kMemTerrain);
    record.terrain = nullptr;
    if (record.details != nullptr)
        ORRERY_DELETE(record.details, kMemTerrain);
    record.details = nullptr;
    if (record.trees != nullptr)
        ORRERY_DELETE(record.trees, kMemTerrain);
    record.trees = nullptr;
}

void Terrain::Flush()
{
    for (Renderer& record : m_Renderers)
        DestroyRecord(record);
    m_Renderers.clear();
    // Clearing alone may keep the capacity, so this gives the memory back as well.
    m_Renderers.shrink_to_fit();
    // Pending changes no longer matter: no record is left to apply them to, and GetRenderer builds
    // new ones from the current data.
    m_DirtyFlags = 0;
}

// Null means that the camera does not draw this layer, or that it has no record and none could be
// made. The result points into m_Renderers, so it must not be held across Flush,
// GarbageCollectRenderers or a call that adds a record.
Terrain::Renderer* Terrain::GetRenderer(const CoreCameraValues& camera, bool create)
{
    GameObject* go = GetGameObjectPtr();
    // Layer 8 tests mask bit 0x100; the & 31 keeps the shift within 32 bits. A camera turned away
    // here does not refresh lastUsedFrame, so its record goes on ageing.
    if (go == nullptr || (camera.cullingMask & (1u << (go->GetLayer() & 31))) == 0)
        return nullptr;
    const int frame = CurrentFrame();
    for (Renderer& record : m_Renderers)
        if (record.cameraID == camera.instanceID)
        {
            record.lastUsedFrame = frame;
            return &record;
        }
    TerrainData* data = m_TerrainData;
    if (!create || data == nullptr)
        return nullptr;
    // The position is read when the record is built; a record found above is returned without
    // updating it.
    Transform* transform = QueryComponent<Transform>();
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f();
    Renderer& record = m_Renderers.emplace_back();
    record.cameraID = camera.instanceID;
    record.terrain = ORRERY_NEW(TerrainRenderer, kMemTerrain)(data, position);
    record.terrain->SetLightmapIndices(m_LightmapIndex, m_LightmapIndexDynamic);
    for (int type = 0; type < 2; type++)
        record.terrain->SetLightmapST(GetLightmapSTConsideringDynamicUVRect(type), type);
    record.details = ORRERY_NEW(DetailRenderer, kMemTerrain)(PPtr<TerrainData>(data), position);
    record.details->SetLightmapIndices(m_LightmapIndex, m_LightmapIndexDynamic);
    for (int type = 0; type < 2; type++)
        record.details->SetLightmapST(GetLightmapSTConsideringDynamicUVRect(type), type);
    record.lastUsedFrame = frame;
    record.trees = ORRERY_NEW(TreeRenderer, kMemTerrain)(data->GetTreeDatabase(), position, true);
    record.trees->SetLODBiasMultiplier(m_TreeLODBiasMultiplier);
    return &record;
}

void Terrain::GarbageCollectRenderers()
{
    const uint32_t frame = uint32_t(CurrentFrame());
    for (size_t i = 0; i < m_Renderers.size();)
    {
        Renderer& record = m_Renderers[i];
        // A record last used in frame 200 survives frame 300, a difference of 100, and is dropped
        // in frame 301. If the counter has gone back, say from 10 to 5, the unsigned difference
        // wraps to 4294967291 and the record is dropped too.
        const bool old = m_CleanupUnusedRenderers && frame - uint32_t(record.lastUsedFrame) > 100u;
        // The record of a destroyed camera goes at once, even with m_CleanupUnusedRenderers off.
        if (old || Object::IDToPointer(record.cameraID) == nullptr)
        {
            DestroyRecord(record);
            m_Renderers.erase(m_Renderers.begin() + i);
            // No increment here, because the erase has moved the next record into slot i.
            continue;
        }
        i++;
    }
}

void Terrain::FlushDirty()
{
    TerrainData* data = m_TerrainData;
    // Flush empties the list, so the loop below does not run and `data` is dereferenced only when
    // there is an asset.
    if (data == nullptr)
        Flush();
    const int dirty = m_DirtyFlags;
    for (Renderer& record : m_Renderers)
    {
        if (dirty & TerrainData::kHeightErrorsChanged)
            record.terrain->ReloadPrecomputedError();
        if (dirty & TerrainData::kHeightsChanged)
        {
            if (record.details != nullptr)
                record.details->ReloadAllDetails();
            record.terrain->CleanupMeshes();
            // The level count is set before RebuildNodes, so that the nodes are built for the
            // depth of the current heightmap.
            record.terrain->SetLevelCount(data->GetHeightmap().GetLevels());
            record.terrain->RebuildNodes();
        }
        // New heights reload the trees as well, not just changed instances.
        if ((dirty & (TerrainData::kHeightsChanged | TerrainData::kTreeInstancesChanged)) && record.trees != nullptr)
            record.trees->ReloadTrees();
    }
    // Flags that have no branch above are discarded here too.
    m_DirtyFlags = 0;
}

void Terrain::UpdateSplatMaterials()
{
    if (m_SplatMaterials == nullptr)
        return;
    TerrainData* data = m_TerrainData;
    if (data != nullptr)
    {
        data->GetSplatDatabase().SetMaterialRequiresSmoothness(m_SplatMaterials->HasSmoothness());
        data->GetSplatDatabase().SetMaterialRequiresMetallic(m_SplatMaterials->HasMetallic());
    }
    // A kind outside 0 to 3 gives null, and the materials stay as they were.
    const SplatShaderNames* names = GetSplatShaderNames(m_MaterialType);
    if (names == nullptr)
        return;
    // Other kinds ignore a template that is still assigned. Kind 3 without one falls back on its
    // shader names and the legacy specular values.
    Material* materialTemplate = m_MaterialType == 3 ? static_cast<Material*>(m_MaterialTemplate) : nullptr;
    // The stored word holds red in its lowest byte.
    const uint32_t rgba = m_LegacySpecular;
    // For example, 0x80402010 unpacks to red 0x10, green 0x20, blue 0x40 and alpha 0x80.
    const ColorRGBA32 specular(uint8_t(rgba), uint8_t(rgba >> 8), uint8_t(rgba >> 16), uint8_t(rgba >> 24));
    m_SplatMaterials->Update(data, materialTemplate, names, specular, m_LegacyShininess);
}

void Terrain::OnTerrainChanged(int flags)
{
    // Handled at once instead of being left to FlushDirty.
    if (flags & TerrainData::kDirtyDetailsChanged)
        for (Renderer& record : m_Renderers)
            if (record.details != nullptr)
                record.details->ReloadDirtyDetails();
    if (flags & TerrainData::kFlushAll)
    {
        Flush();
        // Flush has just cleared m_DirtyFlags, and the incoming flags are not stored because no
        // record is left to update.
        return;
    }
    // Flags accumulate, so several changes between two FlushDirty calls cost one reload.
    m_DirtyFlags |= flags;
}

AABB Terrain::GetWorldAABB() const
{
    Transform* transform = QueryComponent<Transform>();
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f();
    TerrainData* data = m_TerrainData;
    if (data == nullptr || data->GetHeightmap().GetMinMaxPatchHeights().empty())
        return AABB(position, Vector3f()); // an empty box at the position
    const Heightmap& map = data->GetHeightmap();
    AABB bounds = map.CalculateBounds(0, 0, map.GetLevels());
    // Only the position is added; rotation and scale of the transform have no effect on the box.
    bounds.m_Center += position;
    return bounds;
}

Vector4f Terrain::GetLightmapSTConsideringDynamicUVRect(int type) const
{
    if (type == kStaticLightmap)
        return m_LightmapTilingOffset;
    const Vector4f& st = m_LightmapTilingOffsetDynamic;
    const Vector4f& u = m_DynamicUVST;
    // Applies the dynamic rectangle first and the tiling second: st.xy * (uv * u.xy + u.zw) +
    // st.zw. With st (0.5, 0.5, 0.25, 0) and u (0.5, 0.5, 0.5, 0) the result is (0.25, 0.25, 0.5,
    // 0).
    return Vector4f(st.x * u.x, st.y * u.y, st.z + st.x * u.z, st.w + st.y * u.w);
}

// Reaches existing records only; later ones fetch the same value in GetRenderer. Tree renderers
// are not given one.
void Terrain::UpdateTerrainRendererLightmapST(int type)
{
    const Vector4f st = GetLightmapSTConsideringDynamicUVRect(type);
    for (Renderer& record : m_Renderers)
    {
        record.terrain->SetLightmapST(st, type);
        if (record.details != nullptr)
            record.details->SetLightmapST(st, type);
    }
}

void Terrain::SetLightmapIndices(uint32_t indices)
{
    if (indices == GetLightmapIndices())
        return;
    // The low half is the static index and the high half the dynamic one: 0x00020001 gives 1 and
    // 2.
    m_LightmapIndex = uint16_t(indices & 0xFFFFu);
    m_LightmapIndexDynamic = uint16_t(indices >> 16);
    for (Renderer& record : m_Renderers)
    {
        record.terrain->SetLightmapIndices(m_LightmapIndex, m_LightmapIndexDynamic);
        if (record.details != nullptr)
            record.details->SetLightmapIndices(m_LightmapIndex, m_LightmapIndexDynamic);
    }
}

void Terrain::SetLightmapST(const Vector4f& st, int type)
{
    Vector4f& stored = type == kStaticLightmap ? m_LightmapTilingOffset : m_LightmapTilingOffsetDynamic;
    if (stored.x == st.x && stored.y == st.y && stored.z == st.z && stored.w == st.w)
        return;
    stored = st;
    // Passes the type, not `st`, because the dynamic value must first be combined with
    // m_DynamicUVST.
    UpdateTerrainRendererLightmapST(type);
}

IMPLEMENT_REGISTER_CLASS(Terrain)
IMPLEMENT_OBJECT_SERIALIZE(Terrain)
