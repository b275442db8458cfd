// What baked lighting does with terrains: additive scene loads and unloads renumber
// their lightmap indices as they do renderers', and a renderer anchored at a terrain
// samples reflection probes over the terrain's world box.
#include "Modules/Terrain/Public/Tests/TerrainTestSupport.h"
#include "Runtime/Camera/LightmapSettings.h"
#include "Runtime/Camera/ReflectionProbeSampling.h"
#include "Runtime/Interfaces/ITerrainManager.h"
#include "Runtime/Serialize/AwakeFromLoadQueue.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace terrain_lighting_tests
{
using terrain_tests::TerrainScene;

// Rises along both axes, from 0 at sample (0, 0) to 800 at (16, 16), the last sample of a level-0
// map. The slope gives the terrain's world box some height, which the probe test requires.
int16_t Ramp(int x, int z)
{
    return int16_t(x * 40 + z * 10);
}

// The baked index is in the low 16 bits and the realtime index in the high 16, the same packing
// MakeTerrain writes.
uint16_t Baked(const Terrain& terrain)
{
    return uint16_t(terrain.GetLightmapIndices() & 0xFFFFu);
}

// Puts a fresh LightmapSettings in the manager context for each test. The scene member is built
// before SetUp and destroyed after TearDown, so the terrains outlive the settings objects.
class TerrainLightingTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(nullptr, GetITerrainManager());
        m_Previous = GetManagerPtrFromContext(ManagerContext::kLightmapSettings);
        active = ::Object::Produce<LightmapSettings>();
        SetManagerPtrInContext(ManagerContext::kLightmapSettings, active);
    }
    void TearDown() override
    {
        // The previous manager goes back first, so the context never points at a destroyed object.
        SetManagerPtrInContext(ManagerContext::kLightmapSettings, m_Previous);
        for (::Object* object : m_Owned)
            DestroySingleObject(object);
        DestroySingleObject(active);
    }
    LightmapSettings* MakeSettings(size_t lightmaps)
    {
        LightmapSettings* settings = ::Object::Produce<LightmapSettings>();
        dynamic_array<LightmapData> entries(kMemTempAlloc);
        // Only the number of entries matters here: it decides how far later scenes' indices move.
        entries.resize_initialized(lightmaps);
        settings->SetLightmaps(entries);
        settings->SetLightmapsMode(active->GetLightmapsMode());
        // TearDown destroys these through raw pointers, so a test must not destroy one itself.
        m_Owned.push_back(settings);
        return settings;
    }
    Terrain* MakeTerrain(uint16_t baked, uint16_t realtime)
    {
        Terrain* terrain = scene.AddTerrain(scene.Data(0, Ramp), Vector3f(0.0f, 0.0f, 0.0f));
        // For example, baked 1 with realtime 0xFFFF is stored as 0xFFFF0001.
        terrain->SetLightmapIndices(uint32_t(baked) | uint32_t(realtime) << 16);
        return terrain;
    }
    // An additive load of a scene whose manager and terrains are in the queue.
    void LoadAdditive(int handle, LightmapSettings& loaded, std::initializer_list<Terrain*> terrains)
    {
        AwakeFromLoadQueue queue(kMemTempAlloc);
        queue.Add(loaded);
        for (Terrain* terrain : terrains)
            queue.Add(*terrain);
        loaded.PostLoadScene(handle, queue, 1); // the loaded manager merges into the active one
    }

    TerrainScene scene;
    LightmapSettings* active = nullptr;

private:
    ::Object* m_Previous = nullptr;
    std::vector<::Object*> m_Owned;
};

TEST_F(TerrainLightingTest, AdditiveScenesMoveTheirTerrainsAndUnloadingMovesLaterOnesBack)
{
    // The made settings only lend their two entries; the active manager is the one that holds them
    // for scene 1.
    active->SetLightmaps(MakeSettings(2)->GetLightmaps());
    AwakeFromLoadQueue mainQueue(kMemTempAlloc);
    active->PostLoadScene(1, mainQueue, 0);
    // In none of the queues, so its index 1 must stay as it is throughout.
    Terrain* first = MakeTerrain(1, 0xFFFF);
    Terrain* middle = MakeTerrain(2, 0xFFFF);
    Terrain* last = MakeTerrain(0, 0xFFFF);
    Terrain* unlit = MakeTerrain(0xFFFE, 0xFFFF);
    LoadAdditive(2, *MakeSettings(3), {middle});
    EXPECT_EQ(4, Baked(*middle)) << "after the first scene's two lightmaps";
    // Two lightmaps from scene 1 and three from scene 2 come first, so index 0 becomes 5. The
    // unlit terrain's 0xFFFE is no lightmap index and must not be shifted.
    LoadAdditive(3, *MakeSettings(1), {last, unlit});
    EXPECT_EQ(5, Baked(*last));
    EXPECT_EQ(0xFFFE, Baked(*unlit));
    EXPECT_EQ(0xFFFFu, last->GetLightmapIndices() >> 16) << "no realtime index is made up";

    // The middle scene goes: the last scene's terrain moves down by its three lightmaps.
    DidUnloadScene(2);
    // 5 - 3 = 2, while index 1 lies below the removed range 2 to 4 and stays.
    EXPECT_EQ(2, Baked(*last));
    EXPECT_EQ(1, Baked(*first));
    EXPECT_EQ(0xFFFE, Baked(*unlit));
    EXPECT_EQ(3u, active->GetLightmaps().size());
}

TEST_F(TerrainLightingTest, ARendererAnchoredAtATerrainSamplesOverTheTerrainsWorldBox)
{
    Terrain* terrain = scene.AddTerrain(scene.Data(0, Ramp), Vector3f(10.0f, 0.0f, 10.0f));
    // Centred away from both anchors and with three different extents, so a box taken from the
    // wrong source or with swapped axes fails.
    const AABB rendererBounds(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 2.0f, 3.0f));
    AABB box;
    // Starting at 0 makes the -1 results below proof that the call wrote them even though it found
    // no probe.
    int16_t index = 0, importance = 0;
    EXPECT_EQ(nullptr, FindReflectionProbeFromAnchor(terrain->GetGameObject().QueryComponent<Transform>(),
                                                     rendererBounds, box, index, importance));
    const AABB world = GetITerrainManager()->GetWorldAABB(*terrain);
    EXPECT_GT(world.GetExtent().y, 0.0f);
    EXPECT_EQ(world.GetCenter(), box.GetCenter());
    EXPECT_EQ(world.GetExtent(), box.GetExtent());
    EXPECT_EQ(-1, index);
    EXPECT_EQ(-1, importance);

    // Any other anchor: the renderer's extents around the anchor.
    GameObject* plain = scene.MakeObject("Anchor", Vector3f(3.0f, 4.0f, 5.0f));
    FindReflectionProbeFromAnchor(plain->QueryComponent<Transform>(), rendererBounds, box, index, importance);
    EXPECT_EQ(Vector3f(3.0f, 4.0f, 5.0f), box.GetCenter());
    EXPECT_EQ(rendererBounds.GetExtent(), box.GetExtent());
}
} // namespace terrain_lighting_tests
