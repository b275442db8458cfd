/*
 * Checks how halo records are kept, faded, turned into vertices and drawn. A record gets a handle
 * when it is added; building the blocks refreshes its view position, drops it when it is too near,
 * behind the camera or on a skipped layer, and packs the rest in groups of 64. Each halo becomes a
 * fan of 21 strip vertices with a faded colour. The last tests follow a light that owns a record
 * and draw through a recording device, where the halo material is shared by all managers and so
 * must be cleaned up around each test.
 */
#include <gtest/gtest.h>

#include "Runtime/Camera/HaloManager.h"
#include "Runtime/Math/Matrix4x4.h"

#include <vector>

namespace halo_tests
{
// A new handle is one more than that of the last record, or 1 in an empty manager. Zero is
// therefore never handed out here, and a light can use it for having no halo.
TEST(HaloManager, HandlesFollowTheLastRecordAndRepeatOnlyAfterTheLastIsDeleted)
{
    HaloManager manager;
    EXPECT_EQ(1, manager.AddHalo(HaloManager::kOwnerLight));
    EXPECT_EQ(2, manager.AddHalo(HaloManager::kOwnerLight));
    EXPECT_EQ(3, manager.AddHalo(HaloManager::kOwnerLight));
    manager.DeleteHalo(3, nullptr);
    // With 3 deleted the last record is 2, so 3 is handed out a second time.
    EXPECT_EQ(3, manager.AddHalo(HaloManager::kOwnerLight));
    manager.DeleteHalo(2, nullptr);
    manager.DeleteHalo(7, nullptr); // no such record
    // Deleting 2 leaves a gap but the last record is still 3, so the next handle is 4 and the gap
    // is not filled.
    EXPECT_EQ(4, manager.AddHalo(HaloManager::kOwnerLight));
    std::vector<int> handles;
    for (const HaloManager::HaloData& halo : manager.GetHalos())
        handles.push_back(halo.handle);
    EXPECT_EQ((std::vector<int>{1, 3, 4}), handles);
    EXPECT_TRUE(manager.HasAnyHalos(nullptr));
}

// Depth is the view-space z, negative in front of the camera. A halo is almost black at a distance
// of one size and has its full colour from two sizes on.
TEST(HaloManager, HalosFadeInBetweenOneAndTwoSizesInFrontOfTheCamera)
{
    struct Case
    {
        float depth;
        int scale; // the channel factor k of 256
    };
    // Size 2: depth -3 gives k 129, -2 gives 1, -5 keeps the colour.
    for (const Case& c : {Case{-3.0f, 129}, Case{-2.0f, 1}, Case{-5.0f, 256}, Case{-4.0f, 256}})
    {
        const ColorRGBA32 faded = HaloManager::FadeHaloColor(ColorRGBA32(200, 100, 50, 255), 2.0f, c.depth);
        // For size 2 at depth -3 the factor is 129: 200 x 129 = 25800, shifted right by 8, gives
        // 100. At depth -2 the factor 1 brings every channel to 0, and 256 returns the colour
        // unchanged.
        EXPECT_EQ((200 * c.scale) >> 8, faded.r) << c.depth;
        EXPECT_EQ((100 * c.scale) >> 8, faded.g) << c.depth;
        EXPECT_EQ((50 * c.scale) >> 8, faded.b) << c.depth;
        EXPECT_EQ((255 * c.scale) >> 8, faded.a) << c.depth;
    }
}

// Of 67 halos two are dropped, which leaves 65: one full block of 64 and a second block with a
// single halo.
TEST(HaloManager, OnlyHalosFarEnoughInFrontAndOnARenderedLayerMakeBlocksOfSixtyFour)
{
    HaloManager manager;
    for (int i = 0; i < 67; i++)
    {
        // Handles start at 1 and follow the loop, so the handles 66 and 67 used below belong to
        // the last two records.
        HaloManager::HaloData* halo = manager.FindHalo(manager.AddHalo(HaloManager::kOwnerLight));
        halo->size = 2.0f;
        halo->worldPosition = Vector3f(0, 0, -5);
    }
    // One just too near (closer than its size), one on a layer the camera skips.
    manager.FindHalo(66)->worldPosition = Vector3f(0, 0, -1.9f);
    manager.FindHalo(67)->layerMask = 1u << 5;
    std::vector<HaloManager::GeometryBlock> blocks;
    // The view matrix is the identity, so view positions equal world positions and the depths can
    // be read off directly. The mask includes every layer except 5.
    manager.BuildGeometryBlocks(Matrix4x4f::identity, ~(1u << 5), Vector3f(0, 0, 0), false, blocks);
    ASSERT_EQ(2u, blocks.size());
    EXPECT_EQ(64 * HaloManager::kVerticesPerHalo, blocks[0].count * HaloManager::kVerticesPerHalo);
    // 64 halos with 21 vertices each make 1344.
    EXPECT_EQ(1344, blocks[0].count * HaloManager::kVerticesPerHalo);
    EXPECT_EQ(21, blocks[1].count * HaloManager::kVerticesPerHalo);
    // The view positions were refreshed on every record, drawn or not.
    EXPECT_FLOAT_EQ(-1.9f, manager.FindHalo(66)->viewPosition.z);
}

TEST(HaloManager, TheStripIsAFanAroundTheCentreWhichSitsTowardsTheCameraInMonoAndAwayInStereo)
{
    Vector3f mono[HaloManager::kVerticesPerHalo];
    GetHaloVertexPositionsMono(mono, Vector3f(1, 2, -6), 3.0f, -6.0f);
    // In mono the positions are in view space, where the camera looks along -z. Towards the camera
    // is therefore +z, and the centre moves from -6 to -5.001.
    const Vector3f centre(1, 2, -6 + 0.333f * 3);
    // The centre stands between the rim points and is doubled at both ends. The repeated vertices
    // give triangles without area, which lets the halos of one strip follow each other without a
    // visible join.
    for (int i : {0, 1, 3, 5, 19, 20})
        EXPECT_FLOAT_EQ(centre.z, mono[i].z) << i;
    // L, LB, B: left, left-bottom, bottom of the position; the fan closes at L.
    EXPECT_FLOAT_EQ(-2.0f, mono[2].x);
    // The corner lies one size to the left and one below the position: 1 - 3 = -2 and 2 - 3 = -1.
    EXPECT_FLOAT_EQ(-2.0f, mono[4].x);
    EXPECT_FLOAT_EQ(-1.0f, mono[4].y);
    EXPECT_FLOAT_EQ(1.0f, mono[6].x);
    EXPECT_FLOAT_EQ(-1.0f, mono[6].y);
    EXPECT_FLOAT_EQ(mono[2].x, mono[18].x);

    Vector3f stereo[HaloManager::kVerticesPerHalo];
    // The halo is at z 10 and the camera at the origin, so the centre ends up at 10 + 0.999, on
    // the far side, while the rim stays at 10.
    GetHaloVertexPositionsStereo(stereo, Vector3f(0, 0, 10), Vector3f(0, 0, 0), 3.0f);
    // Towards the camera is -z here: the centre lies 0.333 x 3 beyond the halo.
    EXPECT_NEAR(10.999f, stereo[0].z, 1e-4f);
    EXPECT_NEAR(10.0f, stereo[2].z, 1e-4f);
}

TEST(HaloManager, BlockVerticesCarryTheFadedColourAndTheFanTextureCoordinates)
{
    HaloManager::GeometryBlock block;
    block.count = 1;
    block.halos[0].size = 2.0f;
    block.halos[0].viewPosition = Vector3f(0, 0, -3);
    block.halos[0].color = ColorRGBA32(255, 255, 255, 255);
    std::vector<HaloVertex> vertices(HaloManager::kVerticesPerHalo);
    // The block writes through this pointer into memory owned by the test, which must have room
    // for 21 vertices for each counted halo.
    block.output = vertices.data();
    HaloManager::WriteBlockVertices(block);
    for (const HaloVertex& v : vertices)
        EXPECT_EQ((255 * 129) >> 8, v.color.r);
    // The rim points stand at the even indices from 2 on, starting on the left. Index 2 is
    // therefore the middle of the left edge, and index 12, the sixth rim point, is the corner at
    // (1, 1).
    EXPECT_FLOAT_EQ(0.0f, vertices[2].u);
    EXPECT_FLOAT_EQ(0.5f, vertices[2].v);
    EXPECT_FLOAT_EQ(1.0f, vertices[12].u);
    EXPECT_FLOAT_EQ(1.0f, vertices[12].v);
}
} // namespace halo_tests

#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Tests/LightTestSupport.h"

namespace halo_tests
{
// Precalc creates the record for a light that draws a halo and fills in its size, layer and
// transform. Disabling the light deletes the record and sets the handle back to 0.
TEST(LightHalo, ALightThatDrawsAHaloKeepsItsRecordInStepAndGivesItUpWhenDisabled)
{
    light_tests::LightWorld world;
    // The manager may already exist, possibly with records of its own. It is cleaned up at the end
    // only if it was made here, and the record count is compared with the one at the start.
    const bool ownsManager = GetHaloManager() == nullptr;
    InitializeHaloManager();
    HaloManager& halos = *GetHaloManager();
    const size_t before = halos.GetHalos().size();
    Light& light = world.MakeLight(kLightPoint, Vector3f(1, 2, 3));
    light.GetGameObject().SetLayer(3);
    light.SetRange(4.0f);
    light.UnshareLightData();
    light.GetLightDataPtr()->m_DrawHalo = true;
    light.Precalc();
    ASSERT_NE(0, light.GetHaloHandle());
    const HaloManager::HaloData* halo = halos.FindHalo(light.GetHaloHandle());
    ASSERT_NE(nullptr, halo);
    const RenderSettings* settings = GetRenderSettingsPtr();
    const float strength = settings != nullptr ? settings->m_HaloStrength : 0.5f;
    // The size is the halo strength times the range, for example 0.5 x 4 = 2 when there are no
    // render settings.
    EXPECT_FLOAT_EQ(strength * 4.0f, halo->size);
    EXPECT_EQ(1u << 3, halo->layerMask);
    EXPECT_EQ(light.GetGameObject().QueryTransform(), halo->transform);

    light.SetEnabled(false);
    EXPECT_EQ(0, light.GetHaloHandle());
    EXPECT_EQ(before, halos.GetHalos().size());
    if (ownsManager)
        CleanupHaloManager();
}
} // namespace halo_tests

#include "Runtime/Camera/Tests/RecordingDynamicVBO.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

namespace halo_tests
{
// The built-in halo shader, read as the player reads its record; null when it does not build.
Shader* LoadHaloShader()
{
    std::vector<uint8_t> record;
    // A failed build returns null, which the callers assert on before they draw. Otherwise the
    // caller owns the shader and destroys it.
    if (!BuildBuiltinShaderRecord("Internal-Halo.shader", record))
        return nullptr;
    Shader* shader = Object::Produce<Shader>();
    transfer_test_support::ReadObject(*shader, record);
    shader->AwakeFromLoadThreaded();
    shader->AwakeFromLoad(kAwakeFromLoadModeIgnored);
    return shader;
}

TEST(HaloDrawing, SixtyFiveVisibleHalosGoOutAsOneStripDrawAndTheMatricesComeBack)
{
    shader_test_support::FreshTables tables;
    camera_tests::RecordingDevice<HaloVertex> device;
    Shader* shader = LoadHaloShader();
    ASSERT_NE(nullptr, shader);
    // The material is static and can outlive a test. It is dropped first, so that drawing makes a
    // new one from the shader loaded here.
    HaloManager::CleanupHaloMaterial();
    HaloManager manager;
    for (int i = 0; i < 66; i++)
    {
        HaloManager::HaloData* halo = manager.FindHalo(manager.AddHalo(HaloManager::kOwnerLight));
        halo->size = 1.0f;
        halo->worldPosition = Vector3f(0, 0, i < 65 ? -5.0f : 5.0f); // the last one behind the camera
    }
    // The view matrix gets a recognisable offset of 1 in x, so that it can be told from the
    // identity when it is checked after drawing.
    Matrix4x4f view;
    view.SetTranslate(Vector3f(1, 0, 0));
    device.SetViewMatrix(view);
    manager.RenderHalos(nullptr, *Tintwork::g_SharedPassContext, Matrix4x4f::identity);
    ASSERT_NE(nullptr, device.vbo);
    EXPECT_EQ(1, device.vbo->draws);
    // 65 visible halos x 21 vertices = 1365. They span two blocks but still go out in one draw.
    EXPECT_EQ(1365u, device.vbo->vertices.size());
    // View-space vertices: the last halo's centre is pulled towards the camera.
    EXPECT_FLOAT_EQ(-5.0f + 0.333f, device.vbo->vertices.back().position.z);
    EXPECT_FLOAT_EQ(1.0f, device.GetViewMatrix().GetPosition().x);
    HaloManager::CleanupHaloMaterial();
    DestroySingleObject(shader);
}

// The player's shut-down may destroy every object before the render manager cleans
// up: a halo material destroyed behind the manager's back is made again when needed
// and not destroyed a second time.
TEST(HaloDrawing, AHaloMaterialDestroyedElsewhereIsMadeAgainAndNotDestroyedTwice)
{
    shader_test_support::FreshTables tables;
    camera_tests::RecordingDevice<HaloVertex> device;
    Shader* shader = LoadHaloShader();
    ASSERT_NE(nullptr, shader);
    HaloManager::CleanupHaloMaterial();
    HaloManager manager;
    manager.FindHalo(manager.AddHalo(HaloManager::kOwnerLight))->size = 1.0f;
    manager.FindHalo(1)->worldPosition = Vector3f(0, 0, -5.0f);
    // Searches all living objects for materials that use the test's shader, so it shows what
    // really exists and not what the halo manager remembers.
    auto haloMaterials = [&]()
    {
        dynamic_array<Object*> found(kMemTempAlloc);
        Object::FindObjectsOfType(TypeOf<Material>(), found);
        std::vector<Material*> materials;
        for (Object* object : found)
            if (static_cast<Material*>(object)->GetShader() == shader)
                materials.push_back(static_cast<Material*>(object));
        return materials;
    };
    manager.RenderHalos(nullptr, *Tintwork::g_SharedPassContext, Matrix4x4f::identity);
    ASSERT_EQ(1u, haloMaterials().size());
    DestroySingleObject(haloMaterials()[0]);
    HaloManager::CleanupHaloMaterial(); // nothing left to destroy
    manager.RenderHalos(nullptr, *Tintwork::g_SharedPassContext, Matrix4x4f::identity);
    ASSERT_NE(nullptr, device.vbo);
    EXPECT_EQ(2, device.vbo->draws) << "the second render made its material again";
    // This time nothing is cleaned up between destroying the material and drawing, so the draw
    // itself has to notice that its material is gone.
    DestroySingleObject(haloMaterials()[0]);
    manager.RenderHalos(nullptr, *Tintwork::g_SharedPassContext, Matrix4x4f::identity);
    EXPECT_EQ(3, device.vbo->draws);
    HaloManager::CleanupHaloMaterial();
    EXPECT_TRUE(haloMaterials().empty());
    DestroySingleObject(shader);
}
} // namespace halo_tests
