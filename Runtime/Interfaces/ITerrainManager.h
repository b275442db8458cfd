#pragma once
// The terrain module's interfaces: camera culling, lighting and the terrain
// collider reach terrains only through them, and test them for null.
//
//   if (ITerrainManager* terrains = GetITerrainManager())
//   {
//       terrains->CullAllTerrains(camera, culling);            // once per camera, before its jobs
//       terrains->CollectTreeRenderers(camera, nodes, bounds); // the fifth renderer group
//   }
//   if (ITerrainPhysics* physics = GetITerrainPhysics())
//       physics->AttachTerrainCollider(gameObject, data);
//
// Main thread only; null while the terrain module is not initialised.
#include "Runtime/Interfaces/ModuleInterfaces.h"

#include <cstdint>
#include <utility>
#include <vector>

struct Vector3f;
class AABB;
class AwakeFromLoadQueue;
class GameObject;
class Heightmap;
class LODGroupManager;
class Material;
class Mesh;
struct SceneNode;
class SharedMeshData;
class Terrain;
class TerrainCollider;
class TerrainData;
struct CullingParameters;
namespace Orrery
{
class Component;
}

// What terrain culling reads of a camera.
struct CoreCameraValues
{
    uint32_t cullingMask = 0xFFFFFFFFu;
    uint64_t sceneCullingMask = uint64_t(1) << 63;
    int32_t instanceID = 0;
};

// What the terrain renderers of one camera need for one culling pass.
struct TerrainCullingValues
{
    CoreCameraValues camera;
    float position[3] = {0.0f, 0.0f, 0.0f};
    float fieldOfView = 60.0f;
    float pixelHeight = 0.0f;
};

// Indices from first on (below 0xFFFE) move by second: the same type as the realtime-GI
// mapping's, so that lighting code can hand its remaps straight on.
typedef std::pair<int32_t, int32_t> RemapLightmapIndex;

class ITerrainManager
{
public:
    virtual ~ITerrainManager() {}
    virtual void* Heightmap_GetPxHeightField(Heightmap& heightmap) = 0;
    virtual Vector3f Heightmap_GetSize(Heightmap& heightmap) = 0;
    virtual bool GetInterpolatedHeight(const TerrainData* data, const Vector3f& terrainPosition,
                                       const Vector3f& worldPosition, float& height) = 0;
    virtual bool CreateMeshPatches(const TerrainData* data, const Vector3f& terrainPosition,
                                   std::vector<Mesh*>& meshes) = 0;
    virtual bool CreateSharedMeshDataPatches(const TerrainData* data, const Vector3f& terrainPosition,
                                             std::vector<SharedMeshData*>& patches, const AABB& bounds) = 0;
    virtual void CullAllTerrains(const TerrainCullingValues& scriptable, const CullingParameters& culling) = 0;
    virtual void ClearLightmapsOnAllTerrains() = 0;
    virtual void AddTerrain(Terrain& terrain) = 0;
    virtual void RemoveTerrain(Terrain& terrain) = 0;
    virtual Terrain* GetActiveTerrain() = 0;
    virtual const std::vector<Terrain*>& GetActiveTerrains() = 0;
    virtual void* GetActiveTerrainsScriptingArray() = 0;
    virtual void UnloadTerrainsFromGfxDevice() = 0;
    virtual void ReloadTerrainsToGfxDevice() = 0;
    virtual Material* TryGetSplatBaseMaterial(Terrain& terrain) = 0;
    virtual const char* GetSplatBaseMaterialTextureName() = 0;
    virtual AABB GetWorldAABB(const Terrain& terrain) = 0;
    virtual AABB GetWorldAABB(const Orrery::Component& terrain) = 0;
    virtual TerrainData* GetTerrainData(const Terrain& terrain) = 0;
    virtual Vector3f GetTerrainPosition(const Terrain& terrain) = 0;
    virtual Mesh* GetEnlightenProxyMesh(Terrain& terrain) = 0;
    virtual void CollectTreeRenderers(const CoreCameraValues& camera, std::vector<SceneNode>& nodes,
                                      std::vector<AABB>& bounds) = 0;
    virtual void CollectLODGroupManagers(const CoreCameraValues& camera, LODGroupManager** managers, int count) = 0;
    virtual void OffsetLightmapIndices(AwakeFromLoadQueue& queue, int staticOffset, int dynamicOffset) = 0;
    virtual void OffsetLightmapIndices(RemapLightmapIndex staticRemap, RemapLightmapIndex dynamicRemap) = 0;
    virtual GameObject* CreateTerrainGameObject(TerrainData* data) = 0;
};

class ITerrainPhysics
{
public:
    virtual ~ITerrainPhysics() {}
    virtual TerrainCollider* AttachTerrainCollider(GameObject& gameObject, TerrainData* data) = 0;
};
