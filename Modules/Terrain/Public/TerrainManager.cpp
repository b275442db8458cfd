/*
 * Keeps the list of active terrains and runs their per-camera work. CullAllTerrains prepares a
 * renderer per terrain and camera, links neighbours, settles detail transitions, then draws
 * patches and details and prepares the trees. CollectTreeRenderers must come after it for the same
 * camera, as it gathers what those tree passes left and sizes m_TreeNodeFlags to match. When
 * culling is done, a static hook passes the visible trees back to AfterCullingOutputReady, which
 * uses the same flags. The remaining methods edit packed lightmap indices or forward questions to
 * a single terrain.
 */
#include "Modules/Terrain/Public/TerrainManager.h"

#include "Modules/Terrain/Public/DetailRenderer.h"
#include "Modules/Terrain/Public/SplatMaterials.h"
#include "Modules/Terrain/Public/Terrain.h"
#include "Modules/Terrain/Public/TerrainData.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Camera/Culling.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/AwakeFromLoadQueue.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/LogRepeatingMessage.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace terrain_manager_detail
{
// Indexed by the side number given to Terrain::GetNeighbor: left, top, right, bottom. This is not
// the bit order of the index generator's edge masks, which is left, right, top, bottom.
const char* const kNeighborMessages[4] = {
    "Left neighbor of the terrain has a different heightmap resolution. Stop neighboring.",
    "Top neighbor of the terrain has a different heightmap resolution. Stop neighboring.",
    "Right neighbor of the terrain has a different heightmap resolution. Stop neighboring.",
    "Bottom neighbor of the terrain has a different heightmap resolution. Stop neighboring."};

bool DrawsHeightmap(const Terrain& terrain)
{
    return (terrain.GetRenderFlags() & Terrain::kRenderHeightmap) != 0 && terrain.m_DrawHeightmap;
}

// The camera's view direction: the clip w row of a perspective matrix is minus the view depth.
Vector3f TreeCameraForward(const Matrix4x4f& worldToClip)
{
    const Vector3f w(worldToClip.Get(3, 0), worldToClip.Get(3, 1), worldToClip.Get(3, 2));
    const float length = Magnitude(w);
    // An orthographic matrix has zeros in the first three places of its w row, so it fails this
    // test and the depth row is used instead.
    if (length > 1e-6f)
        return w / length;
    // Orthographic: the depth row.
    const Vector3f z(worldToClip.Get(2, 0), worldToClip.Get(2, 1), worldToClip.Get(2, 2));
    const float depth = Magnitude(z);
    // The fixed +z answer avoids dividing by zero on a degenerate matrix and gives the caller
    // angles of 0.
    return depth > 1e-6f ? z / depth : Vector3f(0.0f, 0.0f, 1.0f);
}

// The distance is compared in double, so a stored 0.001f, which is slightly above 0.001, still
// counts as drawn.
bool DrawsTrees(const Terrain& terrain)
{
    return (terrain.GetRenderFlags() & Terrain::kRenderTrees) != 0 && terrain.m_DrawTreesAndFoliage &&
           double(terrain.m_TreeDistance) > 0.001;
}

// Shares the m_DrawTreesAndFoliage switch with trees but has its own render flag and distance, so
// either can be off alone.
bool DrawsDetails(const Terrain& terrain)
{
    return (terrain.GetRenderFlags() & Terrain::kRenderDetails) != 0 && terrain.m_DrawTreesAndFoliage &&
           double(terrain.m_DetailObjectDistance) > 0.001;
}

Vector3f PositionOf(const Terrain& terrain)
{
    Transform* transform = terrain.QueryComponent<Transform>();
    return transform != nullptr ? transform->GetPosition() : Vector3f();
}

// Shifts an index unless it is one of the reserved values 0xFFFE and 0xFFFF: 3 with offset 5 gives
// 8, while 0xFFFF stays. The caller has to choose offsets that keep the sum below 0xFFFE.
uint16_t AddBelowReserved(uint16_t index, int offset)
{
    return index < 0xFFFE ? uint16_t(int(index) + offset) : index;
}
} // namespace terrain_manager_detail

using namespace terrain_manager_detail;

uint16_t RemapTerrainLightmapIndex(uint16_t index, const RemapLightmapIndex& remap)
{
    // With first = 4 and second = 2, index 3 stays 3, index 4 becomes 6 and 0xFFFE is returned as
    // it is.
    if (index >= 0xFFFE || int(index) < remap.first)
        return index;
    return uint16_t(int(index) + remap.second);
}

namespace
{
// The culling callback is a plain function without a context argument, so this is how it finds its
// manager. Null means that no hook is registered.
TerrainManager* s_CullingHookOwner = nullptr;

// Camera culling hands back what it culled; the fifth renderer entry holds the collected trees.
void AfterCullingOutputReady(const IndexList* visible, const RendererCullData* renderers)
{
    if (s_CullingHookOwner != nullptr && visible != nullptr && renderers != nullptr)
        s_CullingHookOwner->AfterCullingOutputReady(visible[4], renderers[4]);
}
} // namespace

// Only the first manager registers the hook; one constructed while an owner exists leaves it
// alone, so the callback is not registered twice.
TerrainManager::TerrainManager() : m_TreeNodeFlags(kMemTerrain), m_DrawnPatches(kMemTerrain)
{
    if (s_CullingHookOwner == nullptr)
    {
        s_CullingHookOwner = this;
        RegisterCullingOutputReadyCallback(::AfterCullingOutputReady);
    }
}

TerrainManager::~TerrainManager()
{
    // A manager that does not own the hook must not unregister it, or the owner would stop
    // receiving its trees.
    if (s_CullingHookOwner == this)
    {
        UnregisterCullingOutputReadyCallback(::AfterCullingOutputReady);
        s_CullingHookOwner = nullptr;
    }
}

void TerrainManager::AfterCullingOutputReady(const IndexList& visible, const RendererCullData& trees)
{
    // Another culling (shadow casters) may hand over lists that are not of the collected trees.
    if (trees.count != m_TreeNodeFlags.size())
        return;
    // The flags run parallel to trees.nodes, one per collected node, which is why the counts had
    // to agree first.
    TreeRenderer::WillRenderTrees(visible, trees.nodes, m_TreeNodeFlags);
}

void* TerrainManager::Heightmap_GetPxHeightField(Heightmap& heightmap)
{
    return heightmap.GetPxHeightField();
}

Vector3f TerrainManager::Heightmap_GetSize(Heightmap& heightmap)
{
    return heightmap.GetSize();
}

// Takes world coordinates and returns a world height, or false with height untouched when there is
// no data or the point lies outside the terrain. The borders themselves count as inside.
bool TerrainManager::GetInterpolatedHeight(const TerrainData* data, const Vector3f& terrainPosition,
                                           const Vector3f& worldPosition, float& height)
{
    if (data == nullptr)
        return false;
    const Heightmap& map = data->GetHeightmap();
    const Vector3f size = map.GetSize();
    // Becomes a fraction of the terrain's width: a terrain at x = 100 that is 200 wide gives u =
    // 0.25 for x = 150.
    const float u = (worldPosition.x - terrainPosition.x) * (1.0f / size.x);
    const float v = (worldPosition.z - terrainPosition.z) * (1.0f / size.z);
    // Written as a negated range test so that NaN is rejected as well. A zero size makes u or v
    // infinite or NaN and so ends here.
    if (!(u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f))
        return false;
    height = terrainPosition.y + map.GetInterpolatedHeight(u, v);
    return true;
}

bool TerrainManager::CreateMeshPatches(const TerrainData*, const Vector3f&, std::vector<Mesh*>&)
{
    return false; // patch meshes for global illumination are not built in this module yet
}

bool TerrainManager::CreateSharedMeshDataPatches(const TerrainData*, const Vector3f&, std::vector<SharedMeshData*>&,
                                                 const AABB&)
{
    return false;
}

// Works in separate passes over the visible terrains, because each pass reads what the one before
// it left in all of them, not just in its own terrain. Merging the loops would let a terrain look
// at a neighbour that is not ready for this camera.
void TerrainManager::CullAllTerrains(const TerrainCullingValues& scriptable, const CullingParameters& culling)
{
    // Emptied up front so that the list stays empty when no terrain passes the filters.
    m_DrawnPatches.clear();
    struct Visible
    {
        Terrain* terrain;
        TerrainRenderer* renderer;
    };
    dynamic_array<Visible> visible(kMemTempAlloc);
    visible.reserve(m_ActiveTerrains.size());
    const TerrainCameraView view{Vector3f(scriptable.position[0], scriptable.position[1], scriptable.position[2]),
                                 scriptable.fieldOfView, scriptable.pixelHeight};

    // Gathering.
    for (Terrain* terrain : m_ActiveTerrains)
    {
        GameObject* go = terrain->GetGameObjectPtr();
        // The object must pass both the camera's layer mask and the scene mask. Layer 8, for
        // example, tests bit 256 of cullingMask; the & 31 keeps the shift within the 32 bits.
        if (go == nullptr || (culling.cullingMask & (1u << (go->GetLayer() & 31))) == 0 ||
            (go->GetCullSceneMask() & culling.sceneCullingMask) == 0)
            continue;
        const Vector3f position = PositionOf(*terrain);
        const Vector3f& last = terrain->GetLastPosition();
        // Any exact difference counts as a move. The new position is stored along with the flush,
        // so a terrain that then stays put is not flushed again at the next culling.
        if (position.x != last.x || position.y != last.y || position.z != last.z)
        {
            terrain->SetLastPosition(position);
            terrain->Flush();
        }
        terrain->GarbageCollectRenderers();
        terrain->FlushDirty();
        terrain->UpdateSplatMaterials();
        // Passing true lets a camera that is new to this terrain get its renderer here; the later
        // passes pass false and only look up what exists. A terrain without a record drops out of
        // all of them.
        Terrain::Renderer* record = terrain->GetRenderer(scriptable.camera, true);
        if (record == nullptr)
            continue;
        TerrainData* data = terrain->GetTerrainData();
        const Vector3f size = data->GetHeightmap().GetSize();
        if (size.x == 0.0f || size.z == 0.0f)
            continue;
        // Added even when the heightmap is not drawn, since the detail and tree passes walk the
        // same list.
        visible.push_back(Visible{terrain, record->terrain});
        data->GetSplatDatabase().RecalculateBasemapIfDirty();
        if (DrawsHeightmap(*terrain))
        {
            // An equality test, not a bit test: only a terrain that renders nothing but its
            // heightmap gets the unlimited distance. With trees or details also flagged,
            // m_SplatMapDistance applies.
            const float baseMapDistance =
                terrain->GetRenderFlags() == Terrain::kRenderHeightmap ? FLT_MAX : terrain->m_SplatMapDistance;
            record->terrain->RenderStep1(view, terrain->m_HeightmapMaximumLOD, terrain->m_HeightmapPixelError,
                                         baseMapDistance);
        }
    }

    // Neighbours: only renderers this camera already has, of the same resolution.
    for (Visible& entry : visible)
    {
        if (!DrawsHeightmap(*entry.terrain))
            continue;
        // Entries left null mean no neighbour on that side, whether it is absent, not drawn,
        // without a renderer or of another resolution.
        TerrainRenderer* sides[4] = {};
        for (int side = 0; side < 4; side++)
        {
            Terrain* neighbor = entry.terrain->GetNeighbor(side);
            if (neighbor == nullptr || !DrawsHeightmap(*neighbor))
                continue;
            // The neighbour need not be in the visible list: one that was filtered out above can
            // still have a renderer from an earlier culling with this camera, and it is linked
            // too.
            Terrain::Renderer* record = neighbor->GetRenderer(scriptable.camera, false);
            if (record == nullptr)
                continue;
            // Patches on both sides of a border only line up when both quadtrees have the same
            // depth, so unequal terrains are left unlinked and a warning is logged.
            if (record->terrain->GetLevelCount() != entry.renderer->GetLevelCount())
            {
                LogRepeatingStringWithFlags(kNeighborMessages[side], kLogModeWarning, entry.terrain->GetInstanceID());
                continue;
            }
            sides[side] = record->terrain;
        }
        // Called even when all four are null, so that links from an earlier culling do not survive
        // a neighbour's removal.
        entry.renderer->SetNeighbors(sides[0], sides[1], sides[2], sides[3]);
    }

    // Transitions look across borders, so they run after every link is made.
    for (Visible& entry : visible)
        if (DrawsHeightmap(*entry.terrain) && !entry.renderer->GetNodes().empty())
            entry.renderer->EnforceLodTransitions(entry.renderer->GetRootNode());

    for (Visible& entry : visible)
    {
        Terrain& terrain = *entry.terrain;
        const int layer = int(terrain.GetGameObject().GetLayer());
        // The node check guards GetRootNode, which needs a tree that has been built.
        if (DrawsHeightmap(terrain) && !entry.renderer->GetNodes().empty())
        {
            dynamic_array<Material*> materials(kMemTempAlloc);
            const Material* baseMap = nullptr;
            // Without splat materials the terrain still goes through the pass, with a material
            // count of 0 and no base map.
            if (SplatMaterials* splats = terrain.GetSplatMaterials())
            {
                splats->GetMaterials(materials);
                baseMap = splats->GetBaseMapMaterial();
            }
            QuadTreeNodeParameters parameters;
            parameters.cameraInstanceID = scriptable.camera.instanceID;
            parameters.sceneCullingMask = culling.sceneCullingMask;
            parameters.layer = layer;
            parameters.castShadows = terrain.m_CastShadows;
            // Points into the local array's storage, so materials must stay alive and unchanged
            // until RecursiveRenderMeshes returns.
            parameters.splatMaterials = materials.data();
            parameters.splatMaterialCount = int(materials.size());
            parameters.baseMapMaterial = baseMap;
            // A null parameter block runs the selection without meshes; m_DrawnPatches is passed
            // in either case and gathers the patches of all terrains.
            entry.renderer->RecursiveRenderMeshes(entry.renderer->GetRootNode(),
                                                  m_DrawPatchMeshes ? &parameters : nullptr, m_DrawnPatches);
        }
        // Does not depend on the heightmap test above, so a terrain with its heightmap switched
        // off can still show details.
        if (DrawsDetails(terrain))
            if (Terrain::Renderer* record = terrain.GetRenderer(scriptable.camera, false))
                if (record->details != nullptr)
                    record->details->Render(DetailCameraView::FromCulling(culling, scriptable.camera.instanceID),
                                            terrain.m_DetailObjectDistance, layer, terrain.m_DetailObjectDensity,
                                            terrain.GetCollectDetailPatches());
    }

    // Trees: each terrain's pass for this camera sorts its mesh trees before culling collects the near ones.
    TreeCameraPass pass;
    // The pass takes at most six planes: further culling planes are ignored, and with fewer the
    // rest keep their initial values.
    for (int i = 0; i < 6 && i < culling.cullingPlaneCount; i++)
        pass.planes[i] = culling.cullingPlanes[i];
    pass.position = view.position;
    pass.forward = TreeCameraForward(culling.worldToClipMatrix);
    // Pitch in radians, positive when looking down: forward (0, -1, 0) gives pi / 2. The clamp is
    // needed because rounding can push a normalised component just past 1, where asin returns NaN.
    pass.angleX = std::asin(std::clamp(-pass.forward.y, -1.0f, 1.0f));
    // Yaw around the y axis: 0 when looking along +z, pi / 2 along +x.
    pass.angleY = std::atan2(pass.forward.x, pass.forward.z);
    pass.sceneMask = culling.sceneCullingMask;
    pass.cameraInstanceID = scriptable.camera.instanceID;
    for (Visible& entry : visible)
    {
        Terrain& terrain = *entry.terrain;
        Terrain::Renderer* record = terrain.GetRenderer(scriptable.camera, false);
        if (record == nullptr || record->trees == nullptr || !DrawsTrees(terrain))
            continue;
        const int layer = int(terrain.GetGameObject().GetLayer());
        // The pass object is reused for every terrain, so the lights of the last one have to go
        // even when there is no light manager to supply new ones.
        pass.lights.clear();
        if (LightManager* lights = GetLightManagerPtr())
            pass.lights = lights->GetLights(kLightDirectional, layer);
        // No light-probe data carries baked tree probe sets yet: every terrain has none.
        record->trees->UpdateProbeIndex(-1, 0);
        record->trees->Render(pass, terrain.m_TreeDistance, terrain.m_TreeBillboardDistance,
                              terrain.m_TreeCrossFadeLength, layer);
    }
}

// Looks terrains up by type instead of walking m_ActiveTerrains, so a terrain does not have to be
// registered to be cleared.
void TerrainManager::ClearLightmapsOnAllTerrains()
{
    dynamic_array<Object*> terrains(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<Terrain>(), terrains);
    for (Object* object : terrains)
    {
        // Persistent objects are left alone, so their stored lightmap settings do not change.
        if (object->IsPersistent())
            continue;
        Terrain& terrain = static_cast<Terrain&>(*object);
        terrain.SetLightmapIndices(0xFFFFu | (terrain.GetLightmapIndices() & 0xFFFF0000u));
        // Puts 0xFFFF, a reserved value that the offset methods never shift, into both halves:
        // static in the low 16 bits, dynamic in the high 16.
        terrain.SetLightmapIndices(0xFFFFFFFFu);
        // Scale 1 and offset 0, the transform that leaves lightmap coordinates unchanged.
        terrain.SetLightmapST(Vector4f(1.0f, 1.0f, 0.0f, 0.0f), Terrain::kStaticLightmap);
        terrain.SetLightmapST(Vector4f(1.0f, 1.0f, 0.0f, 0.0f), Terrain::kDynamicLightmap);
    }
}

// Adding a terrain twice has no effect and keeps its first place in the order. The list holds
// plain pointers, so a terrain has to be removed before it is destroyed.
void TerrainManager::AddTerrain(Terrain& terrain)
{
    if (std::find(m_ActiveTerrains.begin(), m_ActiveTerrains.end(), &terrain) == m_ActiveTerrains.end())
        m_ActiveTerrains.push_back(&terrain);
}

// Erasing keeps the order of the rest, so when the front terrain goes, the next oldest becomes the
// active one. A terrain that is not listed is ignored.
void TerrainManager::RemoveTerrain(Terrain& terrain)
{
    auto found = std::find(m_ActiveTerrains.begin(), m_ActiveTerrains.end(), &terrain);
    if (found != m_ActiveTerrains.end())
        m_ActiveTerrains.erase(found);
}

// The terrain that has been registered longest, or null when there is none.
Terrain* TerrainManager::GetActiveTerrain()
{
    return m_ActiveTerrains.empty() ? nullptr : m_ActiveTerrains.front();
}

void* TerrainManager::GetActiveTerrainsScriptingArray()
{
    return nullptr; // no managed Terrain class is bound in this system yet
}

// Covers the renderers of every camera, not just those of the last one culled.
void TerrainManager::UnloadTerrainsFromGfxDevice()
{
    for (Terrain* terrain : m_ActiveTerrains)
        for (const Terrain::Renderer& record : terrain->GetRenderers())
            record.terrain->UnloadFromGfxDevice();
}

Material* TerrainManager::TryGetSplatBaseMaterial(Terrain& terrain)
{
    SplatMaterials* splats = terrain.GetSplatMaterials();
    return splats != nullptr ? splats->GetBaseMapMaterial() : nullptr;
}

AABB TerrainManager::GetWorldAABB(const Terrain& terrain)
{
    return terrain.GetWorldAABB();
}

// The cast is unchecked, so the component passed in must be a Terrain.
AABB TerrainManager::GetWorldAABB(const Orrery::Component& terrain)
{
    return static_cast<const Terrain&>(terrain).GetWorldAABB();
}

TerrainData* TerrainManager::GetTerrainData(const Terrain& terrain)
{
    return terrain.GetTerrainData();
}

Vector3f TerrainManager::GetTerrainPosition(const Terrain& terrain)
{
    return PositionOf(terrain);
}

Mesh* TerrainManager::GetEnlightenProxyMesh(Terrain&)
{
    return nullptr;
}

// Each terrain appends to the same two vectors, so nodes and bounds hold the trees in the order of
// the active list.
void TerrainManager::CollectTreeRenderers(const CoreCameraValues& camera, std::vector<SceneNode>& nodes,
                                          std::vector<AABB>& bounds)
{
    // Only terrains this camera already has renderers for: their passes ran in CullAllTerrains.
    for (Terrain* terrain : m_ActiveTerrains)
        if (DrawsTrees(*terrain))
            if (Terrain::Renderer* record = terrain->GetRenderer(camera, false))
                if (record->trees != nullptr)
                    record->trees->CollectTreeRenderers(nodes, bounds);
    // Clearing first gives every node a fresh flag instead of keeping those of the last
    // collection. One array serves all cameras, so a culling's output has to be handled before the
    // next camera collects.
    m_TreeNodeFlags.clear();
    m_TreeNodeFlags.resize_initialized(nodes.size());
}

// Fills a table indexed by each manager's own index, not by terrain order. Slots without a
// matching manager are not written, so the caller has to initialise them; an index beyond count is
// skipped.
void TerrainManager::CollectLODGroupManagers(const CoreCameraValues& camera, LODGroupManager** managers, int count)
{
    for (Terrain* terrain : m_ActiveTerrains)
        if (DrawsTrees(*terrain))
            if (Terrain::Renderer* record = terrain->GetRenderer(camera, false))
                if (record->trees != nullptr)
                {
                    LODGroupManager& manager = record->trees->GetLODGroupManager();
                    const uint32_t index = manager.GetManagerIndex();
                    if (managers != nullptr && index < uint32_t(count))
                        managers[index] = &manager;
                }
}

// Shifts the indices of terrains that are still in a load queue, going through every bucket and
// not through m_ActiveTerrains. Packed indices 0xFFFF0002 with a static offset of 3 become
// 0xFFFF0005: the reserved dynamic half stays.
void TerrainManager::OffsetLightmapIndices(AwakeFromLoadQueue& queue, int staticOffset, int dynamicOffset)
{
    for (int bucket = 0; bucket < AwakeFromLoadQueue::kMaxQueues; bucket++)
        for (const AwakeFromLoadQueue::Item& item : queue.GetItemArray(bucket))
        {
            // The queue stores instance ids, which may belong to other types or no longer resolve
            // to an object.
            Object* object = Object::IDToPointer(item.instanceID);
            if (object == nullptr || !object->Is<Terrain>())
                continue;
            Terrain& terrain = static_cast<Terrain&>(*object);
            const uint32_t indices = terrain.GetLightmapIndices();
            const uint16_t staticIndex = AddBelowReserved(uint16_t(indices & 0xFFFFu), staticOffset);
            const uint16_t dynamicIndex = AddBelowReserved(uint16_t(indices >> 16), dynamicOffset);
            // The cast comes before the shift because a uint16_t would be promoted to int, and a
            // high index such as 0xFFFF would then reach its sign bit.
            terrain.SetLightmapIndices(uint32_t(staticIndex) | uint32_t(dynamicIndex) << 16);
        }
}

// The counterpart for active terrains: each half has its own threshold and shift, so indices below
// the threshold keep their value.
void TerrainManager::OffsetLightmapIndices(RemapLightmapIndex staticRemap, RemapLightmapIndex dynamicRemap)
{
    for (Terrain* terrain : m_ActiveTerrains)
    {
        const uint32_t indices = terrain->GetLightmapIndices();
        const uint16_t staticIndex = RemapTerrainLightmapIndex(uint16_t(indices & 0xFFFFu), staticRemap);
        const uint16_t dynamicIndex = RemapTerrainLightmapIndex(uint16_t(indices >> 16), dynamicRemap);
        terrain->SetLightmapIndices(uint32_t(staticIndex) | uint32_t(dynamicIndex) << 16);
    }
}

// Builds the object from component names, with null ending the list, and gives the same data to
// the terrain and its collider. Without a physics module the object is still returned, just
// without a collider.
GameObject* TerrainManager::CreateTerrainGameObject(TerrainData* data)
{
    GameObject* go = CreateGameObject("Terrain", "Transform", "Terrain", nullptr);
    if (go == nullptr)
        return nullptr;
    if (Terrain* terrain = go->QueryComponent<Terrain>())
        terrain->SetTerrainData(PPtr<TerrainData>(data));
    if (ITerrainPhysics* physics = GetITerrainPhysics())
        physics->AttachTerrainCollider(*go, data);
    return go;
}
