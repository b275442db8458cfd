/*
 * Draws a terrain's detail objects from a cache of meshes, one map per render mode, filled on
 * demand by DetailDatabase::BuildMesh. Render advances the render counter, picks the patches to
 * visit, builds or reuses their meshes, tests them against distance and frustum, submits the
 * visible ones as intermediate renderers and, when collecting, destroys entries it did not visit.
 * Cached meshes do not follow later edits by themselves: ReloadDirtyDetails drops the patches
 * flagged dirty and ReloadAllDetails drops everything, after which Render builds them anew.
 * Materials are made once in the constructor and released in Cleanup.
 */
#include "Modules/Terrain/Public/DetailRenderer.h"

#include "Modules/Terrain/Public/DetailDatabase.h"
#include "Modules/Terrain/Public/SplatMaterials.h"
#include "Modules/Terrain/Public/TerrainData.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/Culling.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Geometry/Primitives.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Utilities/LogRepeatingMessage.h"

#include <algorithm>
#include <cmath>

namespace detail_renderer_detail
{
// Indexed by DetailRenderMode, so the order must follow that enum: billboard, vertex lit, waving.
const char* const kShaderNames[DetailRenderer::kModeCount] = {"Hidden/TerrainEngine/Details/BillboardWavingDoublePass",
                                                              "Hidden/TerrainEngine/Details/Vertexlit",
                                                              "Hidden/TerrainEngine/Details/WavingDoublePass"};
const char* const kMissingDetailShaders = "Unable to find shaders used for the terrain engine. Please include "
                                          "Nature/Terrain/Diffuse shader in Graphics settings.";

struct DetailNames
{
    DetailNames()
    {
        maxDistanceSqr.Init("_maxDistanceSqr");
        cameraPosition.Init("_CameraPosition");
        waveAndDistance.Init("_WaveAndDistance");
        wavingTint.Init("_WavingTint");
        cameraRight.Init("_CameraRight");
        cameraUp.Init("_CameraUp");
        cutoff.Init("_Cutoff");
        mainTex.Init("_MainTex");
    }
    Tintwork::FastPropertyName maxDistanceSqr, cameraPosition, waveAndDistance, wavingTint, cameraRight, cameraUp,
        cutoff, mainTex;
};

// The names are initialised on the first call and shared from then on, which avoids repeating the
// Init calls in each Render.
const DetailNames& GetDetailNames()
{
    static const DetailNames names;
    return names;
}

// A zero vector comes back as zero instead of dividing by zero and passing NaN to the shaders.
Vector3f NormalizedOrZero(const Vector3f& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > 0.0f ? Vector3f(v.x / length, v.y / length, v.z / length) : Vector3f();
}

// Needs a count of at least 1; with 0 it would return -1. Render leaves early for an empty grid.
// On a grid of 16, -3 becomes 0 and 20 becomes 15.
int ClampToGrid(int value, int count)
{
    return value < 0 ? 0 : (value >= count ? count - 1 : value);
}
} // namespace detail_renderer_detail

using namespace detail_renderer_detail;

DetailCameraView DetailCameraView::FromCulling(const CullingParameters& culling, int cameraInstanceID)
{
    DetailCameraView view;
    view.position = culling.position;
    view.worldToClip = culling.worldToClipMatrix;
    const Matrix4x4f& m = culling.worldToClipMatrix;
    // For a centred projection, the first two rows of the world-to-clip matrix are the camera's
    // right and up axes scaled by the projection. Normalising removes that scale, so no separate
    // view matrix is needed.
    view.right = NormalizedOrZero(Vector3f(m.Get(0, 0), m.Get(0, 1), m.Get(0, 2)));
    view.up = NormalizedOrZero(Vector3f(m.Get(1, 0), m.Get(1, 1), m.Get(1, 2)));
    view.sceneCullingMask = culling.sceneCullingMask;
    view.cameraInstanceID = cameraInstanceID;
    return view;
}

// The entry keeps an instance ID, not a pointer, and resolves it again on each call; 0 stands for
// no mesh.
Mesh* DetailPatchRender::GetMesh() const
{
    return meshID != 0 ? static_cast<Mesh*>(PPtr<Mesh>(meshID)) : nullptr;
}

// Tries to give each mode its own material, falling back to the "Diffuse" shader when the terrain
// shader is not found. The fallback is only noted in the loop, so several missing shaders cause
// one log call.
DetailRenderer::DetailRenderer(PPtr<TerrainData> terrain, const Vector3f& position)
    : m_TerrainAsset(terrain), m_Position(position)
{
    bool fallback = false;
    for (int mode = 0; mode < kModeCount; mode++)
    {
        Shader* shader = FindTerrainShader(kShaderNames[mode]);
        if (shader == nullptr)
        {
            shader = FindTerrainShader("Diffuse");
            fallback = true;
        }
        // Without even "Diffuse" the mode has no material and draws nothing.
        if (shader == nullptr)
            continue;
        Material* material = Material::CreateMaterial(shader, Object::kHideAndDontSave);
        if (material == nullptr)
            continue;
        material->SetName(kShaderNames[mode]);
        material->SetFloat(GetDetailNames().cutoff, 0.375f);
        m_Materials[mode] = material;
    }
    if (fallback)
        LogRepeatingStringWithFlags(kMissingDetailShaders, kLogModeError);
}

DetailRenderer::~DetailRenderer()
{
    Cleanup();
}

// Null for a mode out of range or one that got no material; callers must test the result.
Material* DetailRenderer::GetMaterial(int mode) const
{
    return mode >= 0 && mode < kModeCount ? static_cast<Material*>(m_Materials[mode]) : nullptr;
}

// Destroys the mesh but leaves isInitialized alone. The caller must erase the entry or clear that
// flag, otherwise GrabCachedPatch takes it as built and the patch stays empty.
void DetailRenderer::DestroyEntry(DetailPatchRender& entry)
{
    if (Mesh* mesh = entry.GetMesh())
        DestroySingleObject(mesh);
    entry.meshID = 0;
}

// Releases materials and meshes but keeps the map entries, marked as not built. References are
// reset as it goes, so the destructor can run it again after an explicit call. Materials are not
// created again afterwards, so a later Render has nothing to submit.
void DetailRenderer::Cleanup()
{
    for (PPtr<Material>& material : m_Materials)
    {
        if (Material* object = material)
            DestroySingleObject(object);
        material = PPtr<Material>();
    }
    for (std::map<uint32_t, DetailPatchRender>& cache : m_PatchCache)
        for (auto& entry : cache)
        {
            DestroyEntry(entry.second);
            entry.second.isInitialized = false;
            entry.second.isVisible = false;
        }
}

// The cache key holds neither density nor terrain size, so a change to either reaches patches
// already built only once they have been dropped.
void DetailRenderer::ReloadAllDetails()
{
    for (std::map<uint32_t, DetailPatchRender>& cache : m_PatchCache)
    {
        for (auto& entry : cache)
            DestroyEntry(entry.second);
        cache.clear();
    }
}

// Drops the entries whose patch is flagged dirty, or all of them when the terrain data is gone.
// The flag is only read here, not cleared, so as long as it stays set another call drops the patch
// again.
void DetailRenderer::ReloadDirtyDetails()
{
    TerrainData* data = m_TerrainAsset;
    if (data == nullptr)
    {
        ReloadAllDetails();
        return;
    }
    DetailDatabase& database = data->GetDetailDatabase();
    const int64_t P = database.GetPatchCount();
    const std::vector<DetailPatch>& patches = database.GetPatches();
    for (std::map<uint32_t, DetailPatchRender>& cache : m_PatchCache)
        for (auto it = cache.begin(); it != cache.end();)
        {
            const DetailPatchRender& entry = it->second;
            const int64_t index = int64_t(entry.patchX) + int64_t(entry.patchY) * P;
            // An entry of a grid that has since shrunk names no patch: it goes too.
            const bool stale = entry.patchX >= P || entry.patchY >= P || index < 0 || index >= int64_t(patches.size());
            // The stale test must come first: it keeps an out-of-range index from reaching the
            // patch array.
            if (stale || patches[size_t(index)].dirty)
            {
                DestroyEntry(it->second);
                it = cache.erase(it);
                continue;
            }
            ++it;
        }
}

// The key is the patch's row-by-row index: x = 3, y = 2 on a grid of 16 gives 35. A missing entry
// is created and built on the spot. A patch without instances is also marked as built, so
// BuildMesh is not repeated for it on later calls.
DetailPatchRender& DetailRenderer::GrabCachedPatch(DetailDatabase& database, int x, int y, int mode, float density)
{
    const uint32_t key = uint32_t(x + y * database.GetPatchCount());
    DetailPatchRender& entry = m_PatchCache[mode][key];
    if (!entry.isInitialized)
    {
        Mesh* mesh = database.BuildMesh(x, y, m_TerrainSize, mode, density);
        entry.meshID = mesh != nullptr ? mesh->GetInstanceID() : 0;
        entry.isEmpty = mesh == nullptr;
        entry.patchX = x;
        entry.patchY = y;
        entry.isInitialized = true;
    }
    // Stamped whether or not the patch turns out visible, so turning the camera away does not
    // discard a mesh that is still in the collecting window.
    entry.lastUsed = m_RenderCount;
    return entry;
}

// Expects the camera in terrain space, like the mesh bounds, but the six frustum planes in world
// space. That is why only the copy used for the frustum test is moved by the terrain position.
void DetailRenderer::MarkVisible(DetailPatchRender& entry, const Vector3f& camera, float distanceSqr,
                                 const void* planes)
{
    Mesh* mesh = entry.GetMesh();
    if (mesh == nullptr)
    {
        entry.isVisible = false;
        return;
    }
    const AABB& bounds = mesh->GetBounds();
    entry.isVisible = true;
    if (CalculateSqrDistance(camera, bounds) > distanceSqr)
        entry.isVisible = false;
    else
    {
        AABB world = bounds;
        world.m_Center += m_Position;
        if (!IntersectAABBFrustumFull(world, static_cast<const Plane*>(planes)))
            entry.isVisible = false;
    }
}

void DetailRenderer::Render(const DetailCameraView& camera, float detailDistance, int layer, float density,
                            bool collectAroundCamera)
{
    // Density takes effect when a mesh is built; an entry already in the cache keeps the one it
    // was built with.
    density = std::min(std::max(density, 0.0f), 1.0f);
    TerrainData* data = m_TerrainAsset;
    if (IsWorldPlaying() && data != nullptr)
        if (TimeManager* time = GetTimeManagerPtr())
            m_WaveTime += time->GetDeltaTime() * data->GetDetailDatabase().GetWavingGrassStrength() * 0.05f;
    // Must rise before any patch is grabbed: visited entries get the new value, and the collection
    // at the end recognises the rest by their lower one.
    m_RenderCount++;
    if (data == nullptr)
        return;
    const Heightmap& map = data->GetHeightmap();
    // Samples sit on the edges, so there is one interval fewer than samples: 513 samples at scale
    // 2 span 1024 units.
    m_TerrainSize = Vector3f(map.GetScale().x * float(map.GetWidth() - 1), map.GetScale().y,
                             map.GetScale().z * float(map.GetHeight() - 1));
    DetailDatabase& database = data->GetDetailDatabase();
    const int P = database.GetPatchCount();
    // Also guards the divisions by terrain size and the clamping to the grid below.
    if (P <= 0 || m_TerrainSize.x <= 0.0f || m_TerrainSize.z <= 0.0f)
        return;
    // Has to precede the mesh building and the atlas lookup, since both use what the refresh
    // produces.
    if (database.IsPrototypesDirty())
        database.RefreshPrototypes();
    const DetailNames& names = GetDetailNames();
    for (int mode = 0; mode < kModeCount; mode++)
        if (Material* material = GetMaterial(mode))
            if (material->HasProperty(names.mainTex))
                material->SetTexture(names.mainTex, database.GetAtlasTexture());

    const Vector3f C = camera.position - m_Position;
    const float D = detailDistance;
    // Finds the window of patches within reach. With 16 patches over 1600 units, the camera at 330
    // and a distance of 250, the centre is floor(3.8) = 3 and the reach ceil(2.5) + 1 = 4, so -1
    // to 7 is clamped to 0 to 7. The extra patch makes up for rounding the centre.
    const int centreX = int(std::floor(float(P) * C.x / m_TerrainSize.x + 0.5f));
    const int centreZ = int(std::floor(float(P) * C.z / m_TerrainSize.z + 0.5f));
    const int reachX = int(std::ceil(float(P) * D / m_TerrainSize.x)) + 1;
    const int reachZ = int(std::ceil(float(P) * D / m_TerrainSize.z)) + 1;
    const int lowX = ClampToGrid(centreX - reachX, P), highX = ClampToGrid(centreX + reachX, P);
    const int lowZ = ClampToGrid(centreZ - reachZ, P), highZ = ClampToGrid(centreZ + reachZ, P);

    Plane planes[6];
    ExtractProjectionPlanes(camera.worldToClip, planes);
    // Billboards take part only if their shader is supported; otherwise no meshes are built for
    // that mode.
    bool takesPart[kModeCount] = {false, true, true};
    if (Material* billboards = GetMaterial(kDetailModeBillboard))
        takesPart[kDetailModeBillboard] = billboards->GetShader() != nullptr && billboards->GetShader()->IsSupported();

    const float distanceSqr = D * D;
    const std::vector<DetailPatch>& patches = database.GetPatches();
    // Without collecting, the whole grid is visited, so meshes are also built for patches far from
    // the camera.
    const int firstX = collectAroundCamera ? lowX : 0, lastX = collectAroundCamera ? highX : P - 1;
    const int firstZ = collectAroundCamera ? lowZ : 0, lastZ = collectAroundCamera ? highZ : P - 1;
    for (int z = firstZ; z <= lastZ; z++)
        for (int x = firstX; x <= lastX; x++)
        {
            const size_t index = size_t(x) + size_t(z) * size_t(P);
            // Patches without density bytes get no cache entry; one left from earlier goes
            // unstamped and is removed when collecting.
            if (index >= patches.size() || patches[index].numberOfObjects.empty())
                continue;
            for (int mode = 0; mode < kModeCount; mode++)
            {
                if (!takesPart[mode])
                    continue;
                DetailPatchRender& entry = GrabCachedPatch(database, x, z, mode, density);
                // Outside the collecting window only the upper limits apply.
                if (!collectAroundCamera && (x > highX || z > highZ))
                    entry.isVisible = false;
                else
                    MarkVisible(entry, C, distanceSqr, planes);
            }
        }

    ShaderPropertySheet properties;
    properties.ReservePropertyCount(6);
    Matrix4x4f transform;
    transform.SetTranslate(m_Position);
    const ColorRGBAf& tint = database.GetWavingGrassTint();
    for (int mode = 0; mode < kModeCount; mode++)
    {
        Material* material = GetMaterial(mode);
        properties.Clear();
        properties.SetFloat(names.maxDistanceSqr, distanceSqr);
        properties.SetVector(names.cameraPosition, Vector4f(C.x, C.y, C.z, 1.0f / distanceSqr));
        // Vertex-lit details do not sway, so their amount is zero; the other modes get six times
        // the setting, 0.5 becoming 3. This is why the sheet is refilled for each mode.
        const float amount = mode == kDetailModeVertexLit ? 0.0f : database.GetWavingGrassAmount() * 6.0f;
        properties.SetVector(names.waveAndDistance,
                             Vector4f(m_WaveTime, database.GetWavingGrassSpeed() * 0.4f, amount, distanceSqr));
        properties.SetVector(names.wavingTint, Vector4f(tint.r, tint.g, tint.b, tint.a),
                             ShaderPropertySheet::kSetColor);
        properties.SetVector(names.cameraRight, Vector4f(camera.right.x, camera.right.y, camera.right.z, 0.0f));
        properties.SetVector(names.cameraUp, Vector4f(camera.up.x, camera.up.y, camera.up.z, 0.0f));
        properties.ComputeHash();
        if (material == nullptr)
            continue;
        for (auto& item : m_PatchCache[mode])
        {
            DetailPatchRender& entry = item.second;
            Mesh* mesh = entry.isVisible ? entry.GetMesh() : nullptr;
            if (mesh == nullptr)
                continue;
            MeshIntermediateRenderer* renderer =
                AddMeshIntermediateRenderer(transform, mesh, PPtr<Material>(material), layer, 0, true, 0,
                                            camera.sceneCullingMask, camera.cameraInstanceID);
            if (renderer == nullptr)
                continue;
            renderer->CopyCustomPropertiesFrom(properties);
            for (int type = 0; type < 2; type++)
            {
                // 0xFFFF marks no lightmap in the 16-bit field and must become -1, or it would
                // pass as index 65535.
                const int lightmap = m_LightmapIndices[type] == 0xFFFF ? -1 : int(m_LightmapIndices[type]);
                renderer->SetLightmapIndexIntNoDirty(lightmap, LightmapType(type));
                renderer->SetLightmapSTNoDirty(m_LightmapST[type], LightmapType(type));
            }
        }
    }

    if (collectAroundCamera)
        for (std::map<uint32_t, DetailPatchRender>& cache : m_PatchCache)
            for (auto it = cache.begin(); it != cache.end();)
            {
                // Entries not stamped in this call are removed. The mesh is destroyed before the
                // erase because the entry holds the ID needed to find it.
                if (it->second.lastUsed < m_RenderCount)
                {
                    DestroyEntry(it->second);
                    it = cache.erase(it);
                    continue;
                }
                ++it;
            }
}
