/*
 * Builds the objects terrain tests need in memory and removes them again. A TerrainScene installs
 * its own physics manager, then records the instance ID of each object it makes or is handed
 * through Keep, and its destructor destroys them and puts the previous manager back. Height maps
 * are filled from a function of the sample coordinates, and terrains and tree prefabs are built on
 * game objects the scene keeps. Pointers handed out are therefore valid only while the scene
 * lives.
 */
#pragma once
// Terrain data made in memory, terrains on game objects, and a physics world:
//
//   TerrainScene scene;                                           // physics manager in slot 9
//   TerrainData* data = scene.Data(2, [](int x, int z) { return int16_t(x * 100); });
//   Terrain* terrain = scene.AddTerrain(*data, Vector3f(0, 0, 0));
//   scene.Step(50);                                               // Simulate(0.02) fifty times
//
// Objects made here are destroyed with the scene. Main thread only.
#include "Modules/Terrain/Public/Terrain.h"
#include "Modules/Terrain/Public/TerrainData.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Graphics/Mesh/Renderer/MeshFilter.h"
#include "Runtime/Graphics/Renderer/Renderer.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Transform/Transform.h"

#include <functional>
#include <vector>

namespace terrain_tests
{
// A map of the level count whose sample (x, z) is height(x, z); scale (1, 100, 1) unless given.
inline void FillHeightmap(Heightmap& map, int levels, const std::function<int16_t(int, int)>& height,
                          const Vector3f& scale = Vector3f(1.0f, 100.0f, 1.0f))
{
    map.SetLevels(levels);
    map.SetScale(scale);
    // Each patch is 16 cells wide and the border needs one more sample: level 0 gives 17 samples a
    // side, level 2 gives 65.
    const int size = (16 << levels) + 1;
    map.SetResolution(size, size);
    dynamic_array<int16_t>& heights = map.GetHeightsForEditing();
    heights.clear();
    heights.resize_initialized(size_t(size) * size);
    for (int x = 0; x < size; x++)
        for (int z = 0; z < size; z++)
            heights[size_t(x) * size + z] = height(x, z);
    map.GetPrecomputedErrorForEditing().clear(); // CheckConsistency rebuilds the tables
    map.CheckConsistency();
}

class TerrainScene
{
public:
    TerrainScene()
    {
        // Remembered so that the destructor can restore it; tests outside this scene then see the
        // manager they had.
        m_Previous = GetManagerPtrFromContext(ManagerContext::kPhysicsManager);
        physics = ::Object::Produce<PhysicsManager>();
        physics->Reset();
        // Installed before AwakeFromLoad, so a lookup of the physics manager made during it finds
        // this one.
        SetManagerPtrInContext(ManagerContext::kPhysicsManager, physics);
        physics->AwakeFromLoad(kDefaultAwakeFromLoad);
    }
    ~TerrainScene()
    {
        // Newest first: a terrain added after its data is destroyed before that data. An ID whose
        // object a test has already destroyed gives null and is skipped.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (::Object* object = ::Object::IDToPointer(*it))
            {
                if (object->Is<GameObject>())
                    DestroyObjectHighLevel(object);
                else
                    DestroySingleObject(object);
            }
        // Done only after the objects are gone, so their teardown still finds this scene's
        // manager.
        SetManagerPtrInContext(ManagerContext::kPhysicsManager, m_Previous);
        DestroySingleObject(physics);
        // The dynamics scene is shared, so it is rebuilt only when no actors are left in it; the
        // next test then starts from a new one.
        if (GetDynamicsScene() != nullptr && GetDynamicsScene()->GetNbActors() == 0)
        {
            PhysicsManager::CleanupDynamicsScene();
            PhysicsManager::CreateDynamicsScene(false, true, 0, 0, AABB(), 1);
        }
    }
    TerrainScene(const TerrainScene&) = delete;
    TerrainScene& operator=(const TerrainScene&) = delete;

    TerrainData* Data(int levels, const std::function<int16_t(int, int)>& height,
                      const Vector3f& scale = Vector3f(1.0f, 100.0f, 1.0f))
    {
        TerrainData* data = ::Object::Produce<TerrainData>();
        FillHeightmap(data->GetHeightmap(), levels, height, scale);
        Keep(*data);
        return data;
    }

    GameObject* MakeObject(const char* name, const Vector3f& position, const char* component = nullptr)
    {
        // The argument list ends at the first null, so without a component the object gets only a
        // Transform.
        GameObject* go = CreateGameObject(name, "Transform", component, nullptr);
        go->QueryComponent<Transform>()->SetPosition(position);
        Keep(*go);
        return go;
    }

    Terrain* AddTerrain(TerrainData* data, const Vector3f& position)
    {
        GameObject* go = MakeObject("Terrain", position, "Terrain");
        Terrain* terrain = go->QueryComponent<Terrain>();
        // The object is already at its position when the terrain receives its data.
        terrain->SetTerrainData(PPtr<TerrainData>(data));
        return terrain;
    }

    // An ID, unlike a pointer, can be checked later for whether the object still exists, so
    // keeping an object twice does no harm.
    void Keep(::Object& object) { m_Objects.push_back(object.GetInstanceID()); }
    // With the default step, 50 calls simulate one second.
    void Step(int count, float dt = 0.02f)
    {
        for (int i = 0; i < count; ++i)
            physics->Simulate(dt);
    }

    PhysicsManager* physics = nullptr;

private:
    ::Object* m_Previous = nullptr;
    std::vector<int> m_Objects;
};

// A tree prefab named "Oak" with a mesh spanning (-2, 0, -3) to (2, 10, 3) (centre (0, 5, 0),
// extents (2, 5, 3)), a mesh renderer with these materials and a uniform prefab scale.
inline GameObject* MakeMeshTreePrefab(TerrainScene& scene, const std::vector<Material*>& materials,
                                      float prefabScale = 1.0f)
{
    GameObject* go = scene.MakeObject("Oak", Vector3f(0, 0, 0), "MeshFilter");
    AddComponent(*go, "MeshRenderer");
    // The scale affects only the transform; the mesh's own bounds stay the same for any
    // prefabScale.
    go->QueryComponent<Transform>()->SetLocalScale(Vector3f(prefabScale, prefabScale, prefabScale));
    Mesh* mesh = ::Object::Produce<Mesh>();
    scene.Keep(*mesh);
    // Two opposite corners of the box and their midpoint: the triangle has no area, but
    // RecalculateBounds gets exactly the wanted centre and extents.
    const Vector3f positions[3] = {Vector3f(-2, 0, -3), Vector3f(2, 10, 3), Vector3f(0, 5, 0)};
    mesh->SetVertices(positions, 3);
    const uint32_t indices[3] = {0, 1, 2};
    mesh->SetIndices(indices, 3, 0, kPrimitiveTriangles);
    mesh->RecalculateBounds();
    go->QueryComponent<MeshFilter>()->SetSharedMesh(PPtr<Mesh>(mesh));
    Renderer* renderer = go->QueryComponent<Renderer>();
    // The slots must exist before they are assigned; an empty list leaves a renderer with no
    // materials.
    renderer->SetMaterialCount(int(materials.size()));
    for (size_t i = 0; i < materials.size(); i++)
        renderer->SetMaterial(PPtr<Material>(materials[i]), int(i));
    return go;
}
} // namespace terrain_tests
