// Quadtree level of detail: the pixel-error scale, which patches are drawn,
// the level limit, transitions between touching patches (also across linked
// terrains) and the edge masks that stitch them.
#include "Modules/Terrain/Public/Tests/TerrainTestSupport.h"
#include "Modules/Terrain/Public/TerrainRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace terrain_renderer_tests
{
using terrain_tests::TerrainScene;

TerrainCameraView View(const Vector3f& position)
{
    TerrainCameraView view;
    view.position = position;
    view.fieldOfView = 60.0f;
    view.pixelHeight = 1080.0f;
    return view;
}

// Every pair of drawn patches that share an edge, checked through the four sides.
void ExpectTransitionsOfAtMostOneLevel(TerrainRenderer& renderer)
{
    dynamic_array<QuadTreeNode*> drawn(kMemTempAlloc);
    renderer.RecursiveRenderMeshes(renderer.GetRootNode(), nullptr, drawn);
    ASSERT_FALSE(drawn.empty());
    for (QuadTreeNode* node : drawn)
        for (int side = 0; side < 4; side++)
        {
            TerrainRenderer* owner = nullptr;
            QuadTreeNode* neighbor = renderer.FindNeighborAndRenderer(*node, side, owner);
            if (neighbor == nullptr || neighbor->lodState != kNodeHidden)
                continue;
            // A hidden same-level neighbour: its parent must be the drawn one.
            QuadTreeNode* parent = owner->GetNode(neighbor->x / 2, neighbor->z / 2, neighbor->level + 1);
            ASSERT_NE(nullptr, parent);
            EXPECT_EQ(kNodeDrawn, parent->lodState) << node->x << "," << node->z << "," << node->level;
            EXPECT_EQ(0u, node->edgeMask & (1u << side));
        }
}

TEST(TerrainRenderer, LodScaleFollowsPixelHeightFieldOfViewAndPixelError)
{
    TerrainScene scene;
    TerrainData* data = scene.Data(2, [](int, int) { return int16_t(0); });
    TerrainRenderer renderer(data, Vector3f());
    renderer.RenderStep1(View(Vector3f(-1000.0f, 0.0f, 0.0f)), 0, 5.0f, 1000.0f);
    EXPECT_NEAR(187.06f, renderer.GetLodScale(), 0.01f);

    struct Case
    {
        int maxLOD, limit;
    };
    for (const Case& c : {Case{-3, 0}, Case{1, 1}, Case{9, 2}})
    {
        renderer.RenderStep1(View(Vector3f(-1000.0f, 0.0f, 0.0f)), c.maxLOD, 5.0f, 1000.0f);
        EXPECT_EQ(c.limit, renderer.GetLodLevelLimit()) << c.maxLOD;
    }
}

TEST(TerrainRenderer, FlatTerrainDrawsTheRootAndACameraInsideSplitsToTheLimit)
{
    TerrainScene scene;
    TerrainData* flat = scene.Data(2, [](int, int) { return int16_t(0); });
    TerrainRenderer renderer(flat, Vector3f());
    renderer.RenderStep1(View(Vector3f(-10.0f, 5.0f, -10.0f)), 0, 5.0f, 1000.0f);
    EXPECT_EQ(kNodeDrawn, renderer.GetRootNode().lodState);
    EXPECT_TRUE(renderer.GetRootNode().UseSplatMaterials());
    // Inside the bounds the distance is 0, which never exceeds the threshold.
    renderer.RenderStep1(View(Vector3f(10.0f, 0.0f, 10.0f)), 1, 5.0f, 1000.0f);
    EXPECT_EQ(kNodeSplit, renderer.GetRootNode().lodState);
    QuadTreeNode* drawn = renderer.GetNode(0, 0, 1);
    ASSERT_NE(nullptr, drawn);
    EXPECT_EQ(kNodeDrawn, drawn->lodState);
    EXPECT_EQ(kNodeHidden, renderer.GetNode(0, 0, 0)->lodState);
}

TEST(TerrainRenderer, PatchOfErrorTwoStopsSplittingBeyondTwiceTheLodScale)
{
    TerrainScene scene;
    // A bump inside the first level-1 patch of a level-1 map: its error is 2 local units.
    TerrainData* data = scene.Data(
        1, [](int x, int z) { return int16_t(x == 1 && z == 1 ? 32766 : 0); }, Vector3f(1.0f, 2.0f, 1.0f));
    TerrainRenderer renderer(data, Vector3f());
    ASSERT_FLOAT_EQ(2.0f, renderer.GetRootNode().maxHeightError);
    const AABB& bounds = renderer.GetRootNode().bounds;
    const float edge = bounds.GetMin().x;
    for (float gap : {370.0f, 378.0f})
    {
        renderer.RenderStep1(View(Vector3f(edge - gap, bounds.m_Center.y, bounds.m_Center.z)), 0, 5.0f, 1e9f);
        EXPECT_EQ(gap > 374.12f ? kNodeDrawn : kNodeSplit, renderer.GetRootNode().lodState) << gap;
    }
}

TEST(TerrainRenderer, TransitionsNeverExceedOneLevelAcrossLinkedTerrains)
{
    TerrainScene scene;
    auto rough = [](int x, int z) { return int16_t(((x * 7919 + z * 104729) % 2000) * 10); };
    TerrainData* a = scene.Data(3, rough);
    TerrainData* b = scene.Data(3, rough);
    TerrainRenderer left(a, Vector3f(0.0f, 0.0f, 0.0f));
    TerrainRenderer right(b, Vector3f(128.0f, 0.0f, 0.0f));
    left.SetNeighbors(nullptr, nullptr, &right, nullptr);
    right.SetNeighbors(&left, nullptr, nullptr, nullptr);
    // The camera near the left terrain's far corner: fine there, coarse far away.
    const TerrainCameraView view = View(Vector3f(126.0f, 30.0f, 2.0f));
    left.RenderStep1(view, 0, 40.0f, 50.0f);
    right.RenderStep1(view, 0, 40.0f, 50.0f);
    left.EnforceLodTransitions(left.GetRootNode());
    right.EnforceLodTransitions(right.GetRootNode());
    ExpectTransitionsOfAtMostOneLevel(left);
    ExpectTransitionsOfAtMostOneLevel(right);

    // A border patch without a linked neighbour keeps that side full.
    QuadTreeNode* corner = nullptr;
    for (QuadTreeNode& node : left.GetNodes())
        if (node.lodState == kNodeDrawn && node.x == 0 && node.z == 0)
            corner = &node;
    ASSERT_NE(nullptr, corner);
    EXPECT_NE(0u, left.CalculateEdgeMask(*corner) & 1u);
    EXPECT_NE(0u, left.CalculateEdgeMask(*corner) & 8u);
}
} // namespace terrain_renderer_tests
