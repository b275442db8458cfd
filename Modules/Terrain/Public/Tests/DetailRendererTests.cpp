// The detail renderer of one terrain and camera: its three materials, the
// window of patches around the camera, the distance and frustum tests, the
// per-draw properties, stale and dirty entries, and culling through the manager.
#include "Modules/Terrain/Public/DetailDatabase.h"
#include "Modules/Terrain/Public/DetailRenderer.h"
#include "Modules/Terrain/Public/Tests/TerrainShaderSupport.h"
#include "Modules/Terrain/Public/Tests/TerrainTestSupport.h"
#include "Runtime/Camera/Culling.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Interfaces/ITerrainManager.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Utilities/LogRepeatingMessage.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace detail_renderer_tests
{
using shader_test_support::PropertyName;
using terrain_tests::TerrainScene;
using terrain_tests::TerrainShaders;

// The tests drive DetailRenderer on a flat terrain and check what it leaves behind: the patch
// caches per mode, and the draws queued for a camera in the global intermediate renderer manager.
// The fixture fills a DetailDatabase with two layers. A test then calls Render with a hand-made
// camera view and compares cache entries, mesh IDs and queue counts. Queued draws pile up until
// they are cleared, so a test that counts a second Render empties the queue first. The last test
// reaches the same renderer through the terrain manager's culling instead of calling Render
// itself.
int16_t Flat(int, int)
{
    return 0;
}

// Camera() puts this ID into its views, and Queued and ClearQueue look up the same ID. A view with
// another ID would fill a queue these helpers do not see.
const int kCamera = 424242;

// A 64 x 64 terrain at (100, 0, 200) with 8 x 8 patches of 8 units, grass (mode 2) and
// billboards (mode 0) in every patch.
struct DetailRendererFixture : ::testing::Test
{
    // Members are initialised in the order they are declared: data needs scene, and details needs
    // data. Keep this order when adding fields.
    TerrainShaders shaders;
    TerrainScene scene;
    // 16 cells of 4 units give the side of 64, so 8 patches a side are 8 units each. The window
    // and distance numbers in the tests rest on this.
    TerrainData* data = scene.Data(0, Flat, Vector3f(4.0f, 10.0f, 4.0f));
    DetailDatabase& details = data->GetDetailDatabase();
    // Away from the origin and different in x and z, so that mixing up world and terrain space
    // shows: a camera 4 units into the terrain is at x = 104 in the world.
    const Vector3f position{100.0f, 0.0f, 200.0f};

    void SetUp() override
    {
        // The manager outlives a single test, so draws are cleared both here and in TearDown.
        // Leftovers would upset the queue counts.
        GetIntermediateRendererManager().ClearAllIntermediateRenderers();
        Texture2D* texture = ::Object::Produce<Texture2D>();
        texture->InitTexture(4, 4, kTexFormatRGBA32, Texture2D::kNoMipmap, 1);
        scene.Keep(*texture);
        // The order fixes the prototype indices: 0 is grass, 1 is billboards. The patches'
        // layerIndices and the test that turns prototype 1 into a vertex-lit one depend on it.
        for (int mode : {kDetailModeWaving, kDetailModeBillboard})
        {
            details.GetDetailPrototypes().emplace_back();
            details.GetDetailPrototypes().back().prototypeTexture = PPtr<Texture2D>(texture);
            details.GetDetailPrototypes().back().renderMode = mode;
        }
        details.SetPatchCount(8);
        // Eight by eight samples of one instance each: the grass fills its patch to within a unit.
        details.SetPatchSamples(8);
        // The patch list must match the patch count squared: 8 x 8 = 64.
        details.GetPatches().assign(64, DetailPatch());
        for (DetailPatch& patch : details.GetPatches())
        {
            patch.layerIndices = {0, 1};
            // One byte per sample and layer: 2 layers x 8 x 8 samples = 128.
            patch.numberOfObjects.assign(128, 1);
        }
    }
    void TearDown() override { GetIntermediateRendererManager().ClearAllIntermediateRenderers(); }

    // Looking anywhere: a clip box of 1000 units round the origin holds the whole terrain.
    static DetailCameraView Camera(const Vector3f& at)
    {
        DetailCameraView view;
        view.position = at;
        // The box does not follow the camera position, so the frustum test rejects nothing here
        // and distance alone decides which patches are visible.
        view.worldToClip.SetScale(Vector3f(0.001f, 0.001f, 0.001f));
        view.cameraInstanceID = kCamera;
        return view;
    }
    static size_t Queued()
    {
        return GetIntermediateRendererManager().GetIntermediateRenderers(kCamera).GetRendererCount();
    }
    static void ClearQueue() { GetIntermediateRendererManager().ClearIntermediateRenderers(kCamera, 0); }
    static std::set<uint32_t> Keys(const DetailRenderer& renderer, int mode)
    {
        std::set<uint32_t> keys;
        for (const auto& entry : renderer.GetPatchCache(mode))
            keys.insert(entry.first);
        return keys;
    }
};

TEST_F(DetailRendererFixture, MaterialsUseTheDetailShadersWithTheirCutoff)
{
    DetailRenderer renderer(PPtr<TerrainData>(data), position);
    // Indexed by mode: 0 is billboards, 1 vertex-lit, 2 waving grass.
    const char* names[3] = {"Hidden/TerrainEngine/Details/BillboardWavingDoublePass",
                            "Hidden/TerrainEngine/Details/Vertexlit", "Hidden/TerrainEngine/Details/WavingDoublePass"};
    for (int mode = 0; mode < 3; mode++)
    {
        Material* material = renderer.GetMaterial(mode);
        ASSERT_NE(nullptr, material);
        EXPECT_STREQ(names[mode], material->GetShader()->GetShaderName());
        EXPECT_EQ(int(Object::kHideAndDontSave), int(material->GetHideFlags()));
        EXPECT_FLOAT_EQ(0.375f, material->GetFloat(PropertyName("_Cutoff")));
    }
}

TEST(DetailRenderer, MissingShadersFallBackToDiffuseWithOneError)
{
    // Only the diffuse shader is loaded, so none of the three detail shaders can be found.
    TerrainShaders shaders({"Legacy-Diffuse.shader"});
    TerrainScene scene;
    TerrainData* data = scene.Data(0, Flat);
    // The error is reported once and then held back. Without this reset, an earlier test that had
    // already raised it would leave the capture below empty.
    ClearRepeatingLogMessageState();
    LogCapture log;
    const Vector3f origin(0.0f, 0.0f, 0.0f);
    DetailRenderer first(PPtr<TerrainData>(data), origin);
    DetailRenderer second(PPtr<TerrainData>(data), origin);
    for (int mode = 0; mode < 3; mode++)
        EXPECT_STREQ("Legacy Shaders/Diffuse", second.GetMaterial(mode)->GetShader()->GetShaderName());
    // Two renderers with three materials each fall back, yet a single message is logged.
    EXPECT_EQ(1u, log.Count());
}

TEST_F(DetailRendererFixture, NearPatchesAroundTheCameraAreBuiltDrawnAndDroppedWhenLeft)
{
    DetailRenderer renderer(PPtr<TerrainData>(data), position);
    // Camera over patch (1, 1): the window centres on 2 and reaches two patches each way.
    renderer.Render(Camera(position + Vector3f(12.0f, 2.0f, 12.0f)), 7.0f, 5, 1.0f, true);
    EXPECT_EQ(1, renderer.GetRenderCount());
    EXPECT_FLOAT_EQ(64.0f, renderer.GetTerrainSize().x);
    EXPECT_EQ(25u, renderer.GetPatchCache(kDetailModeWaving).size());
    EXPECT_EQ(25u, renderer.GetPatchCache(kDetailModeBillboard).size());
    // Entries are made for the window's patches even in a mode no layer uses, and are marked
    // empty. Taking begin() here relies on that, since the cache would otherwise have no first
    // entry.
    EXPECT_TRUE(renderer.GetPatchCache(kDetailModeVertexLit).begin()->second.isEmpty); // no such layer
    size_t visible = 0;
    for (const auto& entry : renderer.GetPatchCache(kDetailModeWaving))
    {
        // Within 7 units of (12, 12): patches 0..2 in both directions.
        const bool near = entry.second.patchX <= 2 && entry.second.patchY <= 2;
        EXPECT_EQ(near, entry.second.isVisible) << entry.second.patchX << ", " << entry.second.patchY;
        visible += entry.second.isVisible ? 1 : 0;
    }
    EXPECT_EQ(9u, visible);
    const size_t drawn = Queued();
    EXPECT_GE(drawn, 9u * 2u - 4u); // grass and billboards of the near patches (billboard bounds are wider)
    const SceneNode& node = GetIntermediateRendererManager().GetIntermediateRenderers(kCamera).GetSceneNodes()[0];
    EXPECT_EQ(5u, node.layer);

    // Far beyond the +x edge: only the last column is in the window, and the rest is
    // dropped at the end of the call after one last draw.
    ClearQueue();
    renderer.Render(Camera(position + Vector3f(500.0f, 2.0f, 12.0f)), 7.0f, 5, 1.0f, true);
    // The entries left behind are still marked visible from the first call and are queued once
    // more. The new ones in column 7 add nothing, being out of range, so the total is unchanged.
    EXPECT_EQ(drawn, Queued());
    for (const auto& entry : renderer.GetPatchCache(kDetailModeWaving))
    {
        EXPECT_EQ(7, entry.second.patchX);
        EXPECT_FALSE(entry.second.isVisible); // 400 units away
    }
    // The z window is still rows 0 to 4, as in the first call, and one column of it gives 5
    // entries.
    EXPECT_EQ(5u, renderer.GetPatchCache(kDetailModeWaving).size());
    ClearQueue();
    renderer.Render(Camera(position + Vector3f(500.0f, 2.0f, 12.0f)), 7.0f, 5, 1.0f, true);
    EXPECT_EQ(0u, Queued());
}

TEST_F(DetailRendererFixture, PerDrawPropertiesCarryCameraWavingAndDistance)
{
    // A vertex-lit prefab layer too, so that all three modes draw.
    DetailRenderer renderer(PPtr<TerrainData>(data), position);
    renderer.Render(Camera(position + Vector3f(4.0f, 1.0f, 4.0f)), 10.0f, 0, 1.0f, true);
    // The same reference is read again after the queue is cleared and refilled, so it shows the
    // second Render's draws further down.
    const IntermediateRenderers& list = GetIntermediateRendererManager().GetIntermediateRenderers(kCamera);
    ASSERT_GT(list.GetRendererCount(), 0u);
    std::set<float> amounts;
    for (size_t i = 0; i < list.GetRendererCount(); i++)
    {
        const IntermediateRenderer* queued = static_cast<const IntermediateRenderer*>(list.GetSceneNodes()[i].renderer);
        const ShaderPropertySheet* sheet = queued->GetOwnProperties();
        ASSERT_NE(nullptr, sheet);
        const int wave = sheet->FindVectorPropertyIndex(PropertyName("_WaveAndDistance"));
        const int camera = sheet->FindVectorPropertyIndex(PropertyName("_CameraPosition"));
        ASSERT_GE(wave, 0);
        ASSERT_GE(camera, 0);
        EXPECT_FLOAT_EQ(0.2f, sheet->GetValuePtr(wave)[1]); // speed 0.5 x 0.4
        // The draw distance squared: 10 x 10 = 100. The camera vector's last component, checked
        // below, is its inverse, 1 / 100 = 0.01.
        EXPECT_FLOAT_EQ(100.0f, sheet->GetValuePtr(wave)[3]);
        amounts.insert(sheet->GetValuePtr(wave)[2]);
        EXPECT_FLOAT_EQ(4.0f, sheet->GetValuePtr(camera)[0]); // camera minus terrain position
        EXPECT_FLOAT_EQ(0.01f, sheet->GetValuePtr(camera)[3]);
        EXPECT_EQ(0xFFFF, queued->GetRendererData().lightmapIndex);
    }
    EXPECT_EQ((std::set<float>{3.0f}), amounts); // amount 0.5 x 6 for grass and billboards
    // The vertex-lit material waves not at all.
    details.GetDetailPrototypes()[1].renderMode = kDetailModeVertexLit;
    // The cached entries were built while prototype 1 was a billboard. They have to be reloaded
    // before the next Render, or the changed mode would not reach the meshes.
    details.SetDirty();
    renderer.ReloadAllDetails();
    // Grass and billboards both gave 3 before. Clearing makes sure the 3 found below comes from
    // the new grass draws and not from old ones.
    ClearQueue();
    renderer.Render(Camera(position + Vector3f(4.0f, 1.0f, 4.0f)), 10.0f, 0, 1.0f, true);
    amounts.clear();
    for (size_t i = 0; i < list.GetRendererCount(); i++)
    {
        const ShaderPropertySheet* sheet =
            static_cast<const IntermediateRenderer*>(list.GetSceneNodes()[i].renderer)->GetOwnProperties();
        amounts.insert(sheet->GetValuePtr(sheet->FindVectorPropertyIndex(PropertyName("_WaveAndDistance")))[2]);
    }
    EXPECT_EQ((std::set<float>{0.0f, 3.0f}), amounts);
}

TEST_F(DetailRendererFixture, WithoutCollectingEveryPatchIsBuiltOnceAndKept)
{
    DetailRenderer renderer(PPtr<TerrainData>(data), position);
    renderer.Render(Camera(position + Vector3f(4.0f, 2.0f, 4.0f)), 8.0f, 0, 1.0f, false);
    ASSERT_EQ(64u, renderer.GetPatchCache(kDetailModeWaving).size());
    // The last key is the far corner patch. Its mesh exists although the first camera, near the
    // opposite corner, does not see it. The ID is copied so that a rebuild would show as a
    // different number.
    const int farMesh = renderer.GetPatchCache(kDetailModeWaving).rbegin()->second.meshID;
    EXPECT_NE(0, farMesh);
    EXPECT_FALSE(renderer.GetPatchCache(kDetailModeWaving).rbegin()->second.isVisible);
    renderer.Render(Camera(position + Vector3f(60.0f, 2.0f, 60.0f)), 8.0f, 0, 1.0f, false);
    EXPECT_EQ(64u, renderer.GetPatchCache(kDetailModeWaving).size());
    EXPECT_EQ(farMesh, renderer.GetPatchCache(kDetailModeWaving).rbegin()->second.meshID);
    // The camera at 60 is now over patch 7 (60 / 8 = 7.5), so the mesh built earlier becomes
    // visible without being built again.
    EXPECT_TRUE(renderer.GetPatchCache(kDetailModeWaving).rbegin()->second.isVisible);
}

TEST_F(DetailRendererFixture, DirtyPatchesAreRebuiltAtTheirNextUseAndAShrunkGridDropsItsEntries)
{
    DetailRenderer renderer(PPtr<TerrainData>(data), position);
    renderer.Render(Camera(position + Vector3f(4.0f, 2.0f, 4.0f)), 8.0f, 0, 1.0f, true);
    const int before = renderer.GetPatchCache(kDetailModeWaving).at(0).meshID;
    const int neighbour = renderer.GetPatchCache(kDetailModeWaving).at(1).meshID;
    details.GetPatches()[0].dirty = true;
    details.GetPatches()[0].numberOfObjects.assign(128, 3);
    renderer.ReloadDirtyDetails();
    // Reloading destroys the mesh object as well as erasing the cache entry, so the old ID no
    // longer resolves.
    EXPECT_EQ(nullptr, ::Object::IDToPointer(before));
    EXPECT_EQ(0u, renderer.GetPatchCache(kDetailModeWaving).count(0));
    // Reset by hand, because a patch still marked dirty would be dropped again by the second
    // ReloadDirtyDetails, leaving 0 entries instead of the 1 expected at the end.
    details.GetPatches()[0].dirty = false;
    renderer.Render(Camera(position + Vector3f(4.0f, 2.0f, 4.0f)), 8.0f, 0, 1.0f, true);
    const DetailPatchRender& rebuilt = renderer.GetPatchCache(kDetailModeWaving).at(0);
    ASSERT_NE(nullptr, rebuilt.GetMesh());
    // 3 instances x 64 samples x 4 vertices per grass quad = 768. The neighbour's unchanged ID
    // below shows that only the dirty patch was rebuilt.
    EXPECT_EQ(3u * 64u * 4u, rebuilt.GetMesh()->GetVertexCount());
    EXPECT_EQ(neighbour, renderer.GetPatchCache(kDetailModeWaving).at(1).meshID);
    // A grid cut to one patch names none of the old ones: their entries go, never read past the list.
    details.SetPatchCount(1);
    // Count and list are cut together. Patch 0 keeps its place, so its entry is the one that
    // survives.
    details.GetPatches().resize(1);
    renderer.ReloadDirtyDetails();
    EXPECT_EQ(1u, renderer.GetPatchCache(kDetailModeWaving).size());
}

TEST_F(DetailRendererFixture, WithoutPatchesTheRendererStillCounts)
{
    details.SetPatchCount(0);
    details.GetPatches().clear();
    DetailRenderer renderer(PPtr<TerrainData>(data), position);
    renderer.Render(Camera(position), 8.0f, 0, 1.0f, true);
    renderer.Render(Camera(position), 8.0f, 0, 1.0f, true);
    // The counter follows calls to Render, not draws: it reaches 2 although nothing is queued.
    EXPECT_EQ(2, renderer.GetRenderCount());
    EXPECT_GE(renderer.GetWaveTime(), 0.0f);
    EXPECT_EQ(0u, Queued());
}

TEST_F(DetailRendererFixture, CullingDrawsTheDetailsOfEachTerrainForTheCamera)
{
    GameObject* cameraObject = scene.MakeObject("Camera", Vector3f());
    Terrain* terrain = scene.AddTerrain(data, position);
    ASSERT_NE(nullptr, terrain->GetSplatMaterials());
    TerrainCullingValues values;
    // This test's draws are queued under the camera object's own ID, not kCamera, so the clearing
    // at its end names that ID instead of using ClearQueue.
    values.camera.instanceID = cameraObject->GetInstanceID();
    values.pixelHeight = 1080.0f;
    CullingParameters culling;
    culling.position = position + Vector3f(4.0f, 2.0f, 4.0f);
    culling.worldToClipMatrix.SetScale(Vector3f(0.001f, 0.001f, 0.001f));
    GetITerrainManager()->CullAllTerrains(values, culling);
    const Terrain::Renderer* record = terrain->GetRenderers().empty() ? nullptr : &terrain->GetRenderers()[0];
    ASSERT_NE(nullptr, record);
    ASSERT_NE(nullptr, record->details);
    EXPECT_EQ(1, record->details->GetRenderCount());
    EXPECT_FALSE(record->details->GetPatchCache(kDetailModeWaving).empty());
    // The height map's flag alone draws no details.
    terrain->m_DetailObjectDistance = 0.0f;
    GetITerrainManager()->CullAllTerrains(values, culling);
    // The record is fetched anew because culling may have changed the renderer list. A count still
    // at 1 means the second cull, with a detail distance of 0, did not call Render.
    EXPECT_EQ(1, terrain->GetRenderers()[0].details->GetRenderCount());
    GetIntermediateRendererManager().ClearIntermediateRenderers(cameraObject->GetInstanceID(), 0);
}
} // namespace detail_renderer_tests
