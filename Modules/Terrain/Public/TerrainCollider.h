#pragma once
// The collider that makes a terrain solid: a physics height field built from
// the terrain data's height map, placed at the game object's position without
// rotation or scale. While the world plays, the sphere, box and capsule
// colliders of the tree prototypes' prefabs are copied, scaled per tree, onto
// static actors that group the trees by cells of a g x g grid over the
// terrain. It follows its
// data's lifetime through the data's change notices, and the height map
// re-creates it when its field is rebuilt.
//
//   TerrainCollider* collider = ITerrainPhysics::AttachTerrainCollider(*go, data);
//   collider->GetShape();                 // the kit's height-field shape, or null
//   collider->SetIsTrigger(true);         // warns; a terrain collider stays solid
//
// Main thread only, between simulation steps.
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Dynamics/Collider.h"

class Heightmap;
class TerrainData;

class TerrainCollider : public Collider
{
    DECLARE_RUNTIME_CLASS(TerrainCollider, Collider)
    DECLARE_OBJECT_SERIALIZE()
public:
    TerrainCollider(MemLabelId label, ObjectCreationMode mode);
    ~TerrainCollider() override;

    static void InitializeClass();
    static void CleanupClass() {}

    void MainThreadCleanup() override;
    bool SupportsTrigger() const override { return false; }
    void SetIsTrigger(bool trigger) override;
    bool GetIsTrigger() const override { return false; }
    void Create(const Rigidbody* ignoreBody) override;
    void Cleanup() override;
    void ScaleChanged() override {}
    void PoseChanged(bool massChanged) override;
    void FetchPoseFromTransform() override;
    void ForceRebuildCollisions();

    void SetTerrainData(PPtr<TerrainData> data) { m_TerrainData = data; }
    TerrainData* GetTerrainData() const { return m_TerrainData; }
    bool GetEnableTreeColliders() const { return m_EnableTreeColliders; }
    void SetEnableTreeColliders(bool enable) { m_EnableTreeColliders = enable; }

    // The height map forgets its colliders when it is destroyed first.
    void DetachFromHeightmap() { m_LinkedHeightmap = nullptr; }

    // Tree colliders are grouped into g x g cells, about one per 64 trees.
    static int TreeColliderGridSize(int treeCount);
    // One slot per cell, null where no tree stands.
    const std::vector<physkit::Actor*>& GetTreeActors() const { return m_TreeActors; }
    void CreateTrees();
    void CleanupTreeColliders();

private:
    void UnlinkFromHeightmap();

    std::vector<physkit::Actor*> m_TreeActors;

    PPtr<TerrainData> m_TerrainData;
    bool m_EnableTreeColliders = true;
    Heightmap* m_LinkedHeightmap = nullptr;
};
