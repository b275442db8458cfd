#pragma once
// The asset behind every terrain: the height map, the set of game objects
// whose terrains use it, and the change notices it sends them.
//
//   TerrainData* data = Object::Produce<TerrainData>();
//   data->GetHeightmap().SetLevels(3);
//   data->CheckConsistency();                         // 129 x 129 samples
//   data->AwakeFromLoad(kDefaultAwakeFromLoad);       // users flush their renderers
//   data->NotifyUsers(TerrainData::kHeightsChanged);  // terrain directly, then "OnTerrainChanged"
//
// Main thread only, except AwakeFromLoadThreaded before the asset is visible.
#include "Modules/Terrain/Public/DetailDatabase.h"
#include "Modules/Terrain/Public/Heightmap.h"
#include "Modules/Terrain/Public/SplatDatabase.h"
#include "Modules/Terrain/Public/TreeDatabase.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>

class GameObject;

class TerrainData : public NamedObject
{
    DECLARE_RUNTIME_CLASS(TerrainData, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    enum ChangedFlags : int32_t
    {
        kNoChange = 0,
        kHeightsChanged = 1,
        kTreeInstancesChanged = 2,
        kHeightErrorsChanged = 4,
        kFlushAll = 8,
        kDirtyDetailsChanged = 16,
        kDataDestroyed = 256
    };

    TerrainData(MemLabelId label, ObjectCreationMode mode);
    ~TerrainData() override;

    static void InitializeClass();
    static void CleanupClass();

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AwakeFromLoadThreaded() override;
    void CheckConsistency() override;

    void NotifyUsers(int flags);
    // Kept sorted by instance id, without duplicates.
    void AddUser(GameObject& user);
    void RemoveUser(GameObject& user);
    const dynamic_array<int>& GetUsers() const { return m_Users; }

    Heightmap& GetHeightmap() { return m_Heightmap; }
    const Heightmap& GetHeightmap() const { return m_Heightmap; }
    SplatDatabase& GetSplatDatabase() { return m_SplatDatabase; }
    DetailDatabase& GetDetailDatabase() { return m_DetailDatabase; }
    TreeDatabase& GetTreeDatabase() { return m_TreeDatabase; }
    const TreeDatabase& GetTreeDatabase() const { return m_TreeDatabase; }
    const Vector3f& GetBoundsScale() const { return m_BoundsScale; }

private:
    static void BeforeShutdown();

    SplatDatabase m_SplatDatabase;
    // Before the detail database, whose record carries the tree arrays.
    TreeDatabase m_TreeDatabase;
    DetailDatabase m_DetailDatabase;
    Heightmap m_Heightmap;
    dynamic_array<int> m_Users;
    Vector3f m_BoundsScale;
};

// The script-facing limits of terrain data: 0 to 7 give the managed class's
// eight static limits, any other kind 0.
namespace TerrainDataScriptingInterface
{
int GetBoundaryValue(int kind);
}
