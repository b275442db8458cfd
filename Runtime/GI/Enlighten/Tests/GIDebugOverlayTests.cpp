// The realtime-GI debug overlay's logic: its fitted size, the list of lit
// renderers it steps through (a chunked terrain once), the stepping's wrap, the
// UV layout's scale-offset, and that it draws nothing while nothing is selected.
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/GI/Enlighten/GIDebugOverlay.h"
#include "Runtime/GI/EnlightenSceneMapping.h"
#include "Runtime/Graphics/Mesh/Renderer/MeshRenderer.h"
#include "Runtime/Graphics/Texture/Texture2D.h"

#include <gtest/gtest.h>

namespace gi_debug_overlay_tests
{
// The expected sizes leave 10 pixels of the limiting screen side free: 1024 − 10 = 1014 wide, or
// 768 − 10 = 758 high. At half size the width would be 507, which needs a height of 253.5; that
// becomes 253, and the width follows as 2 × 253 = 506. A size of 0 switches the fitting off.
TEST(GIDebugOverlay, TheOverlayIsFittedToTheScreenOrDrawnAtTheTexturesOwnSize)
{
    const struct
    {
        int width, height, screenWidth, screenHeight;
        float size;
        int expectedWidth, expectedHeight;
    } rows[] = {{256, 128, 1024, 768, 1.0f, 1014, 507}, // limited by the width
                {128, 256, 1024, 768, 1.0f, 379, 758},  // limited by the height
                {256, 128, 1024, 768, 0.5f, 506, 253},  // the height rounds down first
                {256, 128, 1024, 768, 0.0f, 256, 128}}; // pixel-perfect
    for (const auto& row : rows)
    {
        int width = 0, height = 0;
        CalculateOverlaySize(row.width, row.height, row.screenWidth, row.screenHeight, row.size, width, height);
        EXPECT_EQ(width, row.expectedWidth) << row.width << "x" << row.height << " at " << row.size;
        EXPECT_EQ(height, row.expectedHeight) << row.width << "x" << row.height << " at " << row.size;
    }
}

// Renderer A in system 0, and a terrain in two chunks (systems 1 and 2) drawn by one renderer.
class LightmapInstancesTest : public ::testing::Test
{
protected:
    // Fills the mapping with three systems and three renderer entries at matching indices. Entries
    // 1 and 2 point to the same object, which is the duplicate the listing has to fold into one.
    void SetUp() override
    {
        m_A = Object::Produce<Texture2D>();
        m_Terrain = Object::Produce<Texture2D>();
        for (int i = 0; i < 3; ++i)
        {
            EnlightenSystemInformation system;
            // The system covers the single renderer entry at its own index, so the two arrays have
            // to be filled in the same order.
            system.rendererIndex = uint32_t(i);
            system.rendererSize = 1;
            system.inputSystemHash = Hash128(0xc0 + i, 1);
            m_Mapping.m_Systems.push_back(system);
            EnlightenRendererInformation renderer;
            // Textures can play the renderers because the entry holds a pointer to a plain Object.
            renderer.renderer = PPtr<Object>(i == 0 ? (Object*)m_A : (Object*)m_Terrain);
            renderer.systemId = i;
            m_Mapping.m_Renderers.push_back(renderer);
        }
        EnlightenTerrainChunksInformation chunks;
        // Two chunks by one, starting at system 1, cover systems 1 and 2.
        chunks.firstSystemId = 1;
        chunks.numChunksInX = 2;
        chunks.numChunksInY = 1;
        m_Mapping.m_TerrainChunks.push_back(chunks);
        // Runs last, once the systems, renderers and chunks it works from are in place.
        m_Mapping.BuildRemapTables();
    }
    void TearDown() override
    {
        DestroySingleObject(m_A);
        DestroySingleObject(m_Terrain);
    }
    EnlightenSceneMapping m_Mapping;
    Texture2D* m_A = nullptr;
    Texture2D* m_Terrain = nullptr;
};

TEST_F(LightmapInstancesTest, AChunkedTerrainIsListedOnce)
{
    LightmapInstances instances;
    GetLightmapInstances(m_Mapping, instances);
    // Three renderer entries become two instances. The assertion is fatal because the lines below
    // index both.
    ASSERT_EQ(instances.size(), 2u);
    EXPECT_EQ(instances[0].first.GetInstanceID(), m_A->GetInstanceID());
    EXPECT_EQ(instances[0].second, Hash128(0xc0, 1));
    EXPECT_EQ(instances[1].first.GetInstanceID(), m_Terrain->GetInstanceID());
    EXPECT_EQ(instances[1].second, Hash128(0xc1, 1)); // its main chunk's system
}

// The list has two entries, so the indices go 1, then 0 by wrapping forwards, then 1 by wrapping
// backwards. The selected object and system hash have to move together with the index.
TEST_F(LightmapInstancesTest, SteppingWrapsAroundTheListAndAnEmptyListChangesNothing)
{
    OverlayManager overlay;
    // One step from a new overlay lands on the second entry, not the first.
    overlay.DoCycleSkipInstances(1, m_Mapping);
    EXPECT_EQ(overlay.GetCurrentInstanceIndex(), 1);
    EXPECT_EQ(overlay.GetSelectedObject(), m_Terrain);
    EXPECT_EQ(overlay.GetSystemHash(), Hash128(0xc1, 1));
    overlay.DoCycleSkipInstances(1, m_Mapping); // past the last entry
    EXPECT_EQ(overlay.GetCurrentInstanceIndex(), 0);
    EXPECT_EQ(overlay.GetSelectedObject(), m_A);
    // Stepping back from 0 must reach the last entry; a bare C++ remainder of −1 by 2 would give
    // −1.
    overlay.DoCycleSkipInstances(-1, m_Mapping);
    EXPECT_EQ(overlay.GetCurrentInstanceIndex(), 1);
    // An empty list has no length to wrap by, so the step is dropped and the earlier index and
    // selection stay.
    overlay.DoCycleSkipInstances(5, EnlightenSceneMapping());
    EXPECT_EQ(overlay.GetCurrentInstanceIndex(), 1);
    EXPECT_EQ(overlay.GetSelectedObject(), m_Terrain);
}

TEST(GIDebugOverlay, TheUVLayoutUsesTheLightmapScaleOffsetOfItsType)
{
    camera_tests::CameraWorld world;
    MeshRenderer* renderer = world.MakeCube(Vector3f(0, 0, 0)).QueryComponent<MeshRenderer>();
    renderer->UpdateCachedMesh();
    renderer->SetLightmapSTNoDirty(Vector4f(0.5f, 0.25f, 0.1f, 0.2f), kStaticLightmap);
    EnlightenSceneMapping mapping;
    // The static type reads the value set on the renderer itself, so an empty mapping is enough.
    EXPECT_EQ(GetUVOverlayScaleOffset(kStaticLightmap, *renderer, mapping), Vector4f(0.5f, 0.25f, 0.1f, 0.2f));
    // The dynamic type looks in the mapping instead. Without an entry it falls back to scale 1 and
    // offset 0, not to the static value.
    EXPECT_EQ(GetUVOverlayScaleOffset(kDynamicLightmap, *renderer, mapping), Vector4f(1, 1, 0, 0)); // no entry
    EnlightenRendererInformation entry;
    entry.renderer = PPtr<Object>(renderer);
    entry.dynamicLightmapSTInSystem = Vector4f(0.75f, 0.75f, 0.125f, 0.0f);
    mapping.m_Renderers.push_back(entry);
    EnlightenSystemInformation system;
    // Makes the system cover the entry pushed above.
    system.rendererSize = 1;
    mapping.m_Systems.push_back(system);
    // The lookup finds the new entry after this rebuild; pushing to the arrays is not enough by
    // itself.
    mapping.BuildRemapTables();
    EXPECT_EQ(GetUVOverlayScaleOffset(kDynamicLightmap, *renderer, mapping), Vector4f(0.75f, 0.75f, 0.125f, 0.0f));
    // From here the scale-offset set earlier is passed over in favour of the identity.
    renderer->SetStaticBatchInfo(0, 1); // a combined mesh carries its own layout
    EXPECT_EQ(GetUVOverlayScaleOffset(kStaticLightmap, *renderer, mapping), Vector4f(1, 1, 0, 0));
}

TEST(GIDebugOverlay, WithNothingSelectedTheOverlayDrawsNothing)
{
    // Asks about the shared manager, while the rest of the test works on a local one that has
    // selected nothing.
    ASSERT_TRUE(OverlayManager::IsAvailable()); // created at start-up
    OverlayManager overlay;
    overlay.RenderOverlays();
    EXPECT_EQ(overlay.GetSelectedObject(), nullptr);
    EXPECT_EQ(overlay.GetCachedTexture(), nullptr);
    EXPECT_EQ(ApplyUVsAsPositionsShader(kUVColor, Vector4f(1, 1, 0, 0), -1), -1);
}
} // namespace gi_debug_overlay_tests
