// The terrain component, its data asset and the terrain manager: users and
// change notices, renderer records per camera, lightmap values, bounds,
// culling passes, neighbours and the script limits.
#include "Modules/Terrain/Public/Tests/TerrainTestSupport.h"
#include "Modules/Terrain/Public/TerrainManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Culling.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Interfaces/ITerrainManager.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Serialize/AwakeFromLoadQueue.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Utilities/LogRepeatingMessage.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

namespace terrain_component_tests
{
using terrain_tests::TerrainScene;

// A plane rising along both axes, so a height depends on x and z differently: sample (16, 16)
// gives 800 + 320 = 1120. The largest fields built from it here stay far below the int16_t limit.
int16_t Ramp(int x, int z)
{
    return int16_t(x * 50 + z * 20);
}

// Shared state for the terrain tests. Each test gets its own scene, a camera described only by
// plain values, and a private time manager, so frames pass only when the test calls
// time->Update(). Record ages can then be counted exactly.
class TerrainComponentTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Manager() dereferences this pointer unchecked, so a missing terrain manager must end the
        // test before its body runs.
        ASSERT_NE(nullptr, GetITerrainManager());
        m_CameraObject = scene.MakeObject("Camera", Vector3f());
        // The ID belongs to a living object. Garbage collection drops records whose camera ID
        // names no object, so an invented number would lose its record at the first collection.
        camera.instanceID = m_CameraObject->GetInstanceID();
        // Kept so that TearDown can put back the manager the rest of the process uses.
        m_PreviousTime = GetManagerPtrFromContext(ManagerContext::kTimeManager);
        time = ::Object::Produce<TimeManager>();
        time->Reset();
        SetManagerPtrInContext(ManagerContext::kTimeManager, time);
    }
    void TearDown() override
    {
        // The context is switched back before the replacement is destroyed, so it never holds a
        // dangling pointer. The scene member is destructed after this method, with the previous
        // manager already in place.
        SetManagerPtrInContext(ManagerContext::kTimeManager, m_PreviousTime);
        DestroySingleObject(time);
    }
    // The interface lacks calls the tests need, such as the list of drawn patches. The cast is
    // unchecked and relies on TerrainManager being the implementation behind the interface.
    TerrainManager& Manager() { return *static_cast<TerrainManager*>(GetITerrainManager()); }
    // Builds the input of a culling pass by hand for the fixture's camera, seen from the given
    // point. Every call carries the same camera ID, so repeated passes find the same renderer
    // record.
    TerrainCullingValues Culling(const Vector3f& position)
    {
        TerrainCullingValues values;
        values.camera = camera;
        values.position[0] = position.x;
        values.position[1] = position.y;
        values.position[2] = position.z;
        values.pixelHeight = 1080.0f;
        return values;
    }

    TerrainScene scene;
    CoreCameraValues camera;
    TimeManager* time = nullptr;

private:
    GameObject* m_CameraObject = nullptr;
    ::Object* m_PreviousTime = nullptr;
};

TEST_F(TerrainComponentTest, ActiveTerrainsAreListedOnceInOrderWhileEnabled)
{
    TerrainData* data = scene.Data(1, Ramp);
    Terrain* first = scene.AddTerrain(data, Vector3f());
    Terrain* second = scene.AddTerrain(data, Vector3f(32.0f, 0.0f, 0.0f));
    // This is bound to the manager's own list, not a copy: the later size checks see terrains come
    // and go without asking for it again.
    const std::vector<Terrain*>& listed = Manager().GetActiveTerrains();
    ASSERT_EQ(2u, listed.size());
    EXPECT_EQ(first, listed[0]);
    EXPECT_EQ(first, Manager().GetActiveTerrain());
    // Enabling has already listed this terrain; adding it again must not make a second entry.
    Manager().AddTerrain(*first);
    EXPECT_EQ(2u, listed.size());
    // Both game objects use the asset, each once.
    EXPECT_EQ(2u, data->GetUsers().size());
    // Disabling undoes both registrations: the manager's list entry and the asset's user entry.
    second->SetEnabled(false);
    EXPECT_EQ(1u, listed.size());
    EXPECT_EQ(1u, data->GetUsers().size());
    // Removing a terrain that is no longer listed changes nothing.
    Manager().RemoveTerrain(*second);
    EXPECT_EQ(1u, listed.size());
    first->SetEnabled(false);
    EXPECT_EQ(nullptr, Manager().GetActiveTerrain());
}

TEST_F(TerrainComponentTest, RecordsAreMadeByCullingKeptWhileUsedAndDroppedAfterAHundredFrames)
{
    TerrainData* data = scene.Data(1, Ramp);
    Terrain* terrain = scene.AddTerrain(data, Vector3f());
    // With false as second argument the call only looks a record up; with true it may also make
    // one.
    EXPECT_EQ(nullptr, terrain->GetRenderer(camera, false));
    CoreCameraValues excluded = camera;
    // An empty mask shuts out the terrain's layer, so no record is made even though creation is
    // asked for.
    excluded.cullingMask = 0;
    EXPECT_EQ(nullptr, terrain->GetRenderer(excluded, true));
    ASSERT_NE(nullptr, terrain->GetRenderer(camera, true));
    // The record was last used in the current frame. After 100 updates its age is exactly 100 and
    // it is kept; the single update further down makes it 101, and the collection drops it.
    for (int i = 0; i < 100; i++)
        time->Update();
    terrain->GarbageCollectRenderers();
    EXPECT_EQ(1u, terrain->GetRenderers().size());
    time->Update();
    terrain->GarbageCollectRenderers();
    EXPECT_EQ(0u, terrain->GetRenderers().size());
    // A camera that is gone loses its record at once.
    CoreCameraValues gone = camera;
    // No frame passes between making this record and the collection, so age cannot be the reason
    // it goes: the ID stands for no existing object.
    gone.instanceID = 987654;
    ASSERT_NE(nullptr, terrain->GetRenderer(gone, true));
    terrain->GarbageCollectRenderers();
    EXPECT_EQ(0u, terrain->GetRenderers().size());
}

TEST_F(TerrainComponentTest, ChangeNoticesAccumulateOrFlush)
{
    TerrainData* data = scene.Data(1, Ramp);
    Terrain* terrain = scene.AddTerrain(data, Vector3f());
    ASSERT_NE(nullptr, terrain->GetRenderer(camera, true));
    data->NotifyUsers(TerrainData::kHeightsChanged | TerrainData::kHeightErrorsChanged);
    // The two flags combined make 5. Such a notice only marks the terrain dirty; the record stays
    // until the flags are dealt with.
    EXPECT_EQ(5, terrain->GetDirtyFlags());
    EXPECT_EQ(1u, terrain->GetRenderers().size());
    // Handles the accumulated flags and resets them to zero, while the renderer record survives.
    terrain->FlushDirty();
    EXPECT_EQ(0, terrain->GetDirtyFlags());
    EXPECT_EQ(1u, terrain->GetRenderers().size());
    // Flush-all and dirty details together: nothing is kept, every record goes.
    data->NotifyUsers(TerrainData::kFlushAll | TerrainData::kDirtyDetailsChanged);
    EXPECT_EQ(0, terrain->GetDirtyFlags());
    EXPECT_EQ(0u, terrain->GetRenderers().size());
    // Loading the asset flushes its users.
    ASSERT_NE(nullptr, terrain->GetRenderer(camera, true));
    data->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(0u, terrain->GetRenderers().size());
}

TEST_F(TerrainComponentTest, SetTerrainDataMovesTheUserAndFlushesOnlyOnAChange)
{
    TerrainData* a = scene.Data(1, Ramp);
    TerrainData* b = scene.Data(1, Ramp);
    Terrain* terrain = scene.AddTerrain(a, Vector3f());
    ASSERT_NE(nullptr, terrain->GetRenderer(camera, true));
    // Assigning the asset the terrain already has is no change, so the record survives.
    terrain->SetTerrainData(PPtr<TerrainData>(a));
    EXPECT_EQ(1u, terrain->GetRenderers().size());
    // A different asset takes the user entry over from the old one, and the records built from the
    // old heights are dropped.
    terrain->SetTerrainData(PPtr<TerrainData>(b));
    EXPECT_EQ(0u, terrain->GetRenderers().size());
    EXPECT_TRUE(a->GetUsers().empty());
    EXPECT_EQ(1u, b->GetUsers().size());
    // Out of the manager the asset still changes, the registration does not.
    terrain->SetEnabled(false);
    // Disabling has already removed the entry from b, and a disabled terrain adds none to a, so
    // both lists end up empty.
    terrain->SetTerrainData(PPtr<TerrainData>(a));
    EXPECT_TRUE(a->GetUsers().empty());
    EXPECT_TRUE(b->GetUsers().empty());
}

TEST_F(TerrainComponentTest, LightmapScaleOffsetsAndIndices)
{
    Terrain* terrain = scene.AddTerrain(scene.Data(0, Ramp), Vector3f());
    // The rectangle is applied first and the lightmap values after it: the scale is 2 * 0.5 = 1,
    // the offset 0.1 + 2 * 0.25 = 0.6. The static lightmap ignores the rectangle and keeps its
    // offset of 0.1.
    terrain->m_DynamicUVST = Vector4f(0.5f, 0.5f, 0.25f, 0.25f);
    terrain->SetLightmapST(Vector4f(2.0f, 2.0f, 0.1f, 0.1f), Terrain::kDynamicLightmap);
    terrain->SetLightmapST(Vector4f(2.0f, 2.0f, 0.1f, 0.1f), Terrain::kStaticLightmap);
    const Vector4f dynamic = terrain->GetLightmapSTConsideringDynamicUVRect(Terrain::kDynamicLightmap);
    EXPECT_FLOAT_EQ(1.0f, dynamic.x);
    EXPECT_FLOAT_EQ(1.0f, dynamic.y);
    EXPECT_FLOAT_EQ(0.6f, dynamic.z);
    EXPECT_FLOAT_EQ(0.6f, dynamic.w);
    EXPECT_FLOAT_EQ(0.1f, terrain->GetLightmapSTConsideringDynamicUVRect(Terrain::kStaticLightmap).z);
    // New records take the current values.
    Terrain::Renderer* record = terrain->GetRenderer(camera, true);
    ASSERT_NE(nullptr, record);
    EXPECT_FLOAT_EQ(0.6f, record->terrain->GetLightmapST(1).z);
    // Both indices share one 32-bit value: static in the low 16 bits, dynamic in the high 16.
    // Setting them also updates a record that already exists.
    terrain->SetLightmapIndices(3u | (7u << 16));
    EXPECT_EQ(3, record->terrain->GetLightmapIndex(0));
    EXPECT_EQ(7, record->terrain->GetLightmapIndex(1));

    // Both offset forms leave the reserved values alone.
    Manager().OffsetLightmapIndices(RemapLightmapIndex{5, 10}, RemapLightmapIndex{2, 100});
    EXPECT_EQ(3u | (107u << 16), terrain->GetLightmapIndices());
    // 0xFFFE is reserved and must stay. Adding 4 to it would also carry out of the low half and
    // spoil the dynamic index, which should just go from 1 to 5.
    terrain->SetLightmapIndices(0xFFFEu | (1u << 16));
    AwakeFromLoadQueue queue(kMemTempAlloc);
    queue.Add(*terrain);
    Manager().OffsetLightmapIndices(queue, 4, 4);
    EXPECT_EQ(0xFFFEu | (5u << 16), terrain->GetLightmapIndices());
    Manager().ClearLightmapsOnAllTerrains();
    EXPECT_EQ(0xFFFFFFFFu, terrain->GetLightmapIndices());
}

TEST_F(TerrainComponentTest, WorldBoundsAreTheHeightmapsMovedByThePosition)
{
    TerrainData* data = scene.Data(1, Ramp);
    Terrain* terrain = scene.AddTerrain(data, Vector3f(10.0f, 0.0f, 10.0f));
    // A quarter turn about y, which the bounds must ignore. The field is square, so its extents
    // alone would not show a turn; the centre would, since turning about the corner carries it to
    // the other side of the position on one axis.
    terrain->QueryComponent<Transform>()->SetRotation(Quaternionf(0.0f, 0.7071068f, 0.0f, 0.7071068f));
    const AABB local = data->GetHeightmap().CalculateBounds(0, 0, 1);
    const AABB world = Manager().GetWorldAABB(*terrain);
    EXPECT_FLOAT_EQ(local.m_Center.x + 10.0f, world.m_Center.x);
    EXPECT_FLOAT_EQ(local.m_Center.z + 10.0f, world.m_Center.z);
    EXPECT_FLOAT_EQ(local.m_Extent.x, world.m_Extent.x);
    // Without data: an empty box at the position.
    terrain->SetTerrainData(PPtr<TerrainData>());
    const AABB empty = terrain->GetWorldAABB();
    EXPECT_FLOAT_EQ(10.0f, empty.m_Center.x);
    EXPECT_FLOAT_EQ(0.0f, empty.m_Extent.x);
    EXPECT_FLOAT_EQ(0.0f, empty.m_Extent.y);
}

TEST_F(TerrainComponentTest, InterpolatedHeightInsideTheRectangleOnly)
{
    TerrainData* data = scene.Data(0, Ramp);
    const Vector3f at(5.0f, 2.0f, 5.0f);
    float height = 0.0f;
    // The field is 16 units wide and starts at 5, so 21 is its far edge, which still counts as
    // inside. The result is in world space: the terrain's own y of 2 is added to the height.
    ASSERT_TRUE(Manager().GetInterpolatedHeight(data, at, Vector3f(21.0f, 0.0f, 21.0f), height));
    EXPECT_NEAR(2.0f + data->GetHeightmap().GetInterpolatedHeight(1.0f, 1.0f), height, 1e-4f);
    EXPECT_FALSE(Manager().GetInterpolatedHeight(data, at, Vector3f(21.01f, 0.0f, 10.0f), height));
    EXPECT_FALSE(Manager().GetInterpolatedHeight(data, at, Vector3f(4.9f, 0.0f, 10.0f), height));
    EXPECT_FALSE(Manager().GetInterpolatedHeight(nullptr, at, at, height));
}

TEST_F(TerrainComponentTest, CullingDrawsPatchesAndRebuildsMovedTerrains)
{
    TerrainData* data = scene.Data(2, Ramp);
    Terrain* terrain = scene.AddTerrain(data, Vector3f());
    CullingParameters culling;
    Manager().CullAllTerrains(Culling(Vector3f(32.0f, 50.0f, 32.0f)), culling);
    EXPECT_FALSE(Manager().GetDrawnPatches().empty());
    ASSERT_EQ(1u, terrain->GetRenderers().size());
    // Remembered to tell reuse from rebuilding: a second pass with nothing moved must return the
    // same renderer object.
    const TerrainRenderer* first = terrain->GetRenderers()[0].terrain;
    Manager().CullAllTerrains(Culling(Vector3f(32.0f, 50.0f, 32.0f)), culling);
    EXPECT_EQ(first, terrain->GetRenderers()[0].terrain);
    // The move makes the next pass replace the record. The count stays at one, and the new
    // renderer carries the new position.
    terrain->QueryComponent<Transform>()->SetPosition(Vector3f(1.0f, 0.0f, 0.0f));
    Manager().CullAllTerrains(Culling(Vector3f(32.0f, 50.0f, 32.0f)), culling);
    ASSERT_EQ(1u, terrain->GetRenderers().size());
    EXPECT_FLOAT_EQ(1.0f, terrain->GetRenderers()[0].terrain->GetPosition().x);
    // A culling mask without the terrain's layer skips it.
    culling.cullingMask = 0;
    Manager().CullAllTerrains(Culling(Vector3f(32.0f, 50.0f, 32.0f)), culling);
    EXPECT_TRUE(Manager().GetDrawnPatches().empty());
}

TEST_F(TerrainComponentTest, DrawnPatchesGetStitchedMeshesAndOneRendererEachBeyondTheBaseMap)
{
    // Heights from 0 to 19990 that jump between neighbouring samples. Coarse patches fit them
    // badly, so with the small pixel error below the terrain splits into more than one patch.
    TerrainData* data = scene.Data(3, [](int x, int z) { return int16_t(((x * 7919 + z * 104729) % 2000) * 10); });
    Terrain* terrain = scene.AddTerrain(data, Vector3f());
    terrain->m_SplatMapDistance = 0.0f; // every patch far: one base-map renderer each
    terrain->m_HeightmapPixelError = 1.0f;
    IntermediateRendererManager& intermediate = GetIntermediateRendererManager();
    // The intermediate renderer manager is shared by the whole process; leftovers would spoil the
    // count compared with the drawn patches.
    intermediate.ClearAllIntermediateRenderers();
    CullingParameters culling;
    Manager().CullAllTerrains(Culling(Vector3f(10.0f, 40.0f, 10.0f)), culling);
    const dynamic_array<QuadTreeNode*>& drawn = Manager().GetDrawnPatches();
    ASSERT_GT(drawn.size(), 1u);
    EXPECT_EQ(drawn.size(), intermediate.GetIntermediateRenderers(camera.instanceID).GetRendererCount());
    for (const QuadTreeNode* node : drawn)
    {
        Mesh* mesh = TerrainRenderer::GetPatchMesh(*node);
        ASSERT_NE(nullptr, mesh);
        // A patch has 17 x 17 vertices, whatever its level.
        EXPECT_EQ(289u, mesh->GetVertexCount());
        // A set bit among the low four of edgeMask marks a side that needs no stitching, so the
        // clear bits are counted.
        const int stitched = 4 - __builtin_popcount(node->edgeMask & 15u);
        // 16 x 16 quads of two triangles make 1536 indices. A stitched side joins its 16 border
        // segments into 8, saving 8 triangles or 24 indices; two such sides leave 1488.
        EXPECT_EQ(uint32_t(1536 - 24 * stitched), mesh->GetTotalIndexCount());
    }
    // Near patches draw once per splat pass: without splat materials, not at all.
    intermediate.ClearAllIntermediateRenderers();
    terrain->m_SplatMapDistance = 1e6f;
    Manager().CullAllTerrains(Culling(Vector3f(10.0f, 40.0f, 10.0f)), culling);
    EXPECT_EQ(0u, intermediate.GetIntermediateRenderers(camera.instanceID).GetRendererCount());
    intermediate.ClearAllIntermediateRenderers();
}

TEST_F(TerrainComponentTest, NeighboursOfAnotherResolutionWarnAndStayUnlinked)
{
    // A repeating message is logged once and then held back, so an earlier test could otherwise
    // swallow the warning counted here.
    ClearRepeatingLogMessageState();
    Terrain* left = scene.AddTerrain(scene.Data(2, Ramp), Vector3f());
    Terrain* same = scene.AddTerrain(scene.Data(2, Ramp), Vector3f(64.0f, 0.0f, 0.0f));
    Terrain* coarse = scene.AddTerrain(scene.Data(1, Ramp), Vector3f(0.0f, 0.0f, 64.0f));
    // The order of the arguments starts with left, top, right. Each terrain names its own
    // neighbours, so the link back from the right one is set separately.
    left->SetNeighbors(nullptr, coarse, same, nullptr);
    same->SetNeighbors(left, nullptr, nullptr, nullptr);
    CullingParameters culling;
    LogCapture log;
    // The first pass makes the records; the second links the neighbours it finds.
    Manager().CullAllTerrains(Culling(Vector3f(60.0f, 20.0f, 30.0f)), culling);
    Manager().CullAllTerrains(Culling(Vector3f(60.0f, 20.0f, 30.0f)), culling);
    EXPECT_EQ(1u, log.CountContaining("Top neighbor of the terrain has a different heightmap resolution."));
    TerrainRenderer* leftRenderer = left->GetRenderers()[0].terrain;
    EXPECT_EQ(same->GetRenderers()[0].terrain, leftRenderer->GetRightNeighbor());
    EXPECT_EQ(nullptr, leftRenderer->GetTopNeighbor());
    EXPECT_EQ(leftRenderer, same->GetRenderers()[0].terrain->GetLeftNeighbor());
}

// A version-2 record: the material kind did not decide the material yet.
struct OldTerrain
{
    // Stored under Terrain's type name, so the reader takes this layout for an older Terrain.
    DECLARE_SERIALIZE(Terrain)
    PPtr<Material> materialTemplate;
    int materialType = 0;
};
// The safe read matches fields by name, so these strings must equal the ones Terrain itself uses.
template <class TransferFunction> void OldTerrain::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(materialType, "m_MaterialType");
    transfer.Transfer(materialTemplate, "m_MaterialTemplate");
}

TEST_F(TerrainComponentTest, VersionTwoTerrainsTakeTheirMaterialKindFromTheTemplate)
{
    Terrain* terrain = scene.AddTerrain(nullptr, Vector3f());
    // ID 0 is an empty reference and leads to kind 1, a set one to kind 3. No material is made for
    // 12345: the stored ID alone decides.
    for (int templateID : {0, 12345})
    {
        OldTerrain stored;
        stored.materialTemplate.SetInstanceID(templateID);
        TypeTree tree(kMemTypeTree);
        transfer_test_support::GenerateTree(stored, tree);
        // Reset in each round, so the second cannot pass on a value left by the first.
        terrain->m_MaterialType = 0;
        transfer_test_support::SafeReadObject(*terrain, tree, transfer_test_support::WriteValue(stored));
        EXPECT_EQ(templateID == 0 ? 1 : 3, terrain->m_MaterialType) << templateID;
    }
}

TEST(TerrainData, BoundaryValuesAndUserNotices)
{
    const int expected[] = {34816, 8, 1000, 10000, 16, 2048, 16, 2048};
    // Kinds run from 0 to 7; a number on either side of that range yields 0 instead of reading
    // past the table.
    for (int kind = 0; kind < 8; kind++)
        EXPECT_EQ(expected[kind], TerrainDataScriptingInterface::GetBoundaryValue(kind)) << kind;
    EXPECT_EQ(0, TerrainDataScriptingInterface::GetBoundaryValue(8));
    EXPECT_EQ(0, TerrainDataScriptingInterface::GetBoundaryValue(-1));

    TerrainScene scene;
    TerrainData* data = scene.Data(0, Ramp);
    GameObject* plain = scene.MakeObject("Plain", Vector3f());
    data->AddUser(*plain);
    data->AddUser(*plain);
    EXPECT_EQ(1u, data->GetUsers().size());
    // A user that is gone is skipped and stays listed until its terrain erases it.
    GameObject* gone = scene.MakeObject("Gone", Vector3f());
    data->AddUser(*gone);
    DestroyObjectHighLevel(gone);
    data->NotifyUsers(TerrainData::kHeightsChanged);
    EXPECT_EQ(2u, data->GetUsers().size());
}
} // namespace terrain_component_tests

namespace terrain_camera_tests
{
// A screen of fixed size, so the camera's culling has dimensions to work with and does not depend
// on a real window.
class TestScreen : public ScreenManager
{
public:
    int GetWidth() const override { return 800; }
    int GetHeight() const override { return 600; }
    void ReapplyRequestedResolution() override {}
};

TEST(TerrainCamera, CameraCullingDrawsTheTerrainsPatchesAsItsIntermediateRenderers)
{
    TestScreen screen;
    ScreenManager* previous = GetScreenManagerPtr();
    // The inner block below destroys the scene and its camera while this screen is still
    // installed.
    SetScreenManagerPtr(&screen);
    {
        terrain_tests::TerrainScene scene;
        Terrain* terrain =
            scene.AddTerrain(scene.Data(2, [](int x, int z) { return int16_t(((x * 31 + z * 17) % 64) * 200); }),
                             Vector3f(-32.0f, -10.0f, 0.0f));
        terrain->m_SplatMapDistance = 0.0f;
        // The terrain is 64 units wide and starts at x = -32, z = 0, so the camera stands 20 units
        // in front of the middle of its near edge.
        GameObject* go = scene.MakeObject("Camera", Vector3f(0.0f, 5.0f, -20.0f));
        Camera* camera = static_cast<Camera*>(AddComponent(*go, TypeOf<Camera>()));
        ASSERT_NE(nullptr, camera);
        GetIntermediateRendererManager().ClearAllIntermediateRenderers();
        CullResults results;
        camera->Cull(results);
        ASSERT_EQ(1u, terrain->GetRenderers().size());
        // The record is filed under the real camera's ID, the same key its intermediate renderers
        // are fetched with.
        EXPECT_EQ(camera->GetInstanceID(), terrain->GetRenderers()[0].cameraID);
        const size_t patches =
            GetIntermediateRendererManager().GetIntermediateRenderers(camera->GetInstanceID()).GetRendererCount();
        EXPECT_GT(patches, 0u);
        EXPECT_GT(results.cullingOutput.visible[3].size, 0);
        // Entry 3 lists the visible intermediate renderers. Some patches may be culled after they
        // were added, so their number is an upper bound, not an exact match.
        EXPECT_LE(size_t(results.cullingOutput.visible[3].size), patches);
        GetIntermediateRendererManager().ClearAllIntermediateRenderers();
    }
    // The test screen lives on this function's stack, so the global pointer must not outlast it.
    SetScreenManagerPtr(previous);
}
} // namespace terrain_camera_tests
