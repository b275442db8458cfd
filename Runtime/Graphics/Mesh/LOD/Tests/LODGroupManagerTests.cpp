/*
 * Exercises LODGroupManager mostly through local managers fed with orthographic parameters, so the
 * selection distance follows from the chosen size alone and each expected mask can be worked out
 * by hand. The first group added gets index 1, so output arrays hold one entry more than there are
 * groups and expectations start at element 1. Mask and fade arrays are both input and output:
 * animated fades continue from what the previous call left there. The last test uses the global
 * manager and real transforms instead.
 */
#include <gtest/gtest.h>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Graphics/Mesh/LOD/LODGroup.h"
#include "Runtime/Graphics/Mesh/LOD/LODGroupManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

namespace lod_group_tests
{
// The least that makes BaseRenderer concrete; the tests need only its address, as the key for
// finding a renderer's level.
class TestRenderer : public BaseRenderer
{
public:
    explicit TestRenderer(RendererType type) : BaseRenderer(type) {}
    uint32_t GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 0; }
    PPtr<Material> GetMaterial(int) const override { return PPtr<Material>(); }
};

// Levels leave at screen heights 0.5, 0.25, 0.1 ...; size 1 gives distances 2, 4, 10.
LODGroup MakeGroup(std::vector<float> heights, int fadeMode = kLODFadeModeNone, bool animated = false,
                   float width = 0.0f)
{
    LODGroup group;
    group.instanceID = 77;
    group.fadeMode = fadeMode;
    group.animateCrossFading = animated;
    // Heights go in from finest to coarsest, and every level gets the same fade width.
    for (float h : heights)
        group.levels.push_back({h, width, {}});
    return group;
}

LODParameters Ortho(float size)
{
    // Orthographic distance is 2 x size / bias for every group.
    LODParameters p;
    // With the default bias of 1, a wanted distance d is passed as d / 2: Ortho(1.5f) selects at
    // distance 3.
    p.isOrthographic = 1;
    p.orthoSize = size;
    return p;
}

TEST(LODGroupManager, RendererFadeOfATwoLevelMask)
{
    // At an even blend the finer and the coarser level get 0.499 and 0.501, which add up to 1 but
    // differ.
    EXPECT_FLOAT_EQ(0.499f, LODGroupManager::CalculateLODFade(0x01, 0x03, 0.5f));
    EXPECT_FLOAT_EQ(0.501f, LODGroupManager::CalculateLODFade(0x02, 0x03, 0.5f));
    // A fading renderer bottoms out at 0.001, which keeps it apart from the plain 0 of a renderer
    // that is not fading.
    EXPECT_FLOAT_EQ(0.001f, LODGroupManager::CalculateLODFade(0x01, 0x03, 0.0f));
    EXPECT_NEAR(0.001f, LODGroupManager::CalculateLODFade(0x02, 0x03, 0.9999f), 1e-6f);
    EXPECT_FLOAT_EQ(0.0f, LODGroupManager::CalculateLODFade(0x03, 0x03, 0.5f));    // in both levels
    EXPECT_FLOAT_EQ(-0.25f, LODGroupManager::CalculateLODFade(0x01, 0x01, 0.25f)); // progress
    // Three bits are not a pair of neighbouring levels, so there is no weight to give.
    EXPECT_FLOAT_EQ(0.0f, LODGroupManager::CalculateLODFade(0x01, 0x07, 0.5f));
}

TEST(LODGroupManager, LevelsAreChosenByDistanceAndCulledAtTheLast)
{
    LODGroupManager manager(kMemRenderer);
    // A group without levels still takes an index, which is why the next one gets 2.
    LODGroup empty = MakeGroup({});
    LODGroup three = MakeGroup({0.5f, 0.25f, 0.1f});
    EXPECT_EQ(1u, manager.AddLODGroup(empty, Vector3f(0, 0, 0), 1.0f, false));
    EXPECT_EQ(2u, manager.AddLODGroup(three, Vector3f(0, 0, 0), 1.0f, false));
    EXPECT_FLOAT_EQ(10.0f, manager.GetDesc(2).maxDistance);
    struct Case
    {
        float distance;
        uint32_t maxLevel;
        uint8_t mask;
    };
    // Limits are size / height: 2, 4 and 10. A distance equal to a limit already belongs to the
    // next level, so 2 gives level 1 and 10 culls. Maximum level 2 forces level 2 even at distance
    // 1, and 3 leaves none of the three levels to show.
    const Case cases[] = {{1, 0, 0x1}, {2, 0, 0x2}, {3.9f, 0, 0x2}, {9, 0, 0x4}, {10, 0, 0}, {1, 2, 0x4}, {1, 3, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "distance " << c.distance << " max level " << c.maxLevel);
        manager.SetMaximumLODLevel(c.maxLevel);
        // Filled with values no case expects, so an entry the manager failed to write would show
        // up.
        uint8_t masks[3] = {9, 9, 9};
        float fades[3] = {1, 1, 1};
        manager.CalculateLODMasks(Ortho(c.distance / 2), 0.02f, masks, fades);
        EXPECT_EQ(0, masks[1]) << "a group without levels is culled";
        EXPECT_EQ(c.mask, masks[2]);
        EXPECT_EQ(0.0f, fades[2]);
    }
}

TEST(LODGroupManager, DistanceCrossFadeWeighsTheFinerLevel)
{
    LODGroupManager manager(kMemRenderer);
    // Level 0 at 0.5 with width 0.5: its fade starts at height 0.75, distance 4/3.
    LODGroup group = MakeGroup({0.5f, 0.25f}, kLODFadeModeCrossFade, false, 0.5f);
    manager.AddLODGroup(group, Vector3f(0, 0, 0), 1.0f, false);
    // The stored width is a distance, not a height: level 0 ends at 1 / 0.5 = 2 and its blend zone
    // starts at 4/3, leaving 2/3.
    EXPECT_FLOAT_EQ(2.0f - 4.0f / 3.0f, manager.GetDesc(1).fadeData[0].width);
    uint8_t masks[2] = {};
    float fades[2] = {};
    manager.CalculateLODMasks(Ortho(0.5f), 0, masks, fades); // distance 1: before the blend zone
    EXPECT_EQ(0x1, masks[1]);
    manager.CalculateLODMasks(Ortho(0.9f), 0, masks, fades); // distance 1.8
    EXPECT_EQ(0x3, masks[1]);
    // At 1.8 there is 0.2 left of the 2/3 zone, so level 0 still weighs 0.3.
    EXPECT_NEAR(0.2f / (2.0f / 3.0f), fades[1], 1e-5f);
}

TEST(LODGroupManager, AnimatedFadeOutOfTheLastLevel)
{
    LODGroupManager manager(kMemRenderer);
    LODGroup group = MakeGroup({0.5f, 0.25f, 0.1f}, kLODFadeModeCrossFade, true);
    manager.AddLODGroup(group, Vector3f(0, 0, 0), 1.0f, false);
    // Compared as bits, because as floats these patterns are denormals so close together that
    // EXPECT_FLOAT_EQ could not tell them apart.
    EXPECT_EQ(LODGroupManager::kLODFadeAnimated, manager.GetDesc(1).fadeData[0].bits);
    EXPECT_EQ(LODGroupManager::kLODFadeAnimatedFromFiner, manager.GetDesc(1).fadeData[2].bits);
    // The previous state: level 2 was showing alone.
    uint8_t masks[2] = {0, 0x4};
    float fades[2] = {};
    manager.CalculateLODMasks(Ortho(6), 0.1f, masks, fades); // distance 12: past the last level
    // Level 2 (0x4) plus bit 3 (0x8), the culled state of a three-level group. The first call only
    // starts the fade, at full weight.
    EXPECT_EQ(0xC, masks[1]);
    EXPECT_FLOAT_EQ(1.0f, fades[1]);
    // Each call advances by 0.1 / 0.5 = 0.2 of the animation, so four calls take the fade from 1
    // to 0.2.
    for (int frame = 0; frame < 4; ++frame)
        manager.CalculateLODMasks(Ortho(6), 0.1f, masks, fades);
    EXPECT_EQ(0xC, masks[1]);
    EXPECT_NEAR(0.2f, fades[1], 1e-5f);
    // The fifth step brings the fade to about 0; the sixth makes sure it has ended whatever the
    // rounding left.
    manager.CalculateLODMasks(Ortho(6), 0.1f, masks, fades);
    manager.CalculateLODMasks(Ortho(6), 0.1f, masks, fades);
    EXPECT_EQ(0x8, masks[1]);
    EXPECT_EQ(0.0f, fades[1]);
    // Delta time 0 (time scale 0): the level switches at once.
    masks[1] = 0x4;
    manager.CalculateLODMasks(Ortho(6), 0.0f, masks, fades);
    EXPECT_EQ(0x8, masks[1]);
    masks[1] = 0x1;
    manager.CalculateLODMasks(Ortho(1.5f), 0.0f, masks, fades); // distance 3: level 1
    EXPECT_EQ(0x2, masks[1]);
}

TEST(LODGroupManager, EightFadingLevelsWarnThatTheLastDoesNotFadeOut)
{
    LODGroupManager manager(kMemRenderer);
    // Eight levels use up all bits of the mask byte, so no bit remains for a culled state: level 7
    // loses its fade width while level 6 can still blend into level 7.
    LODGroup group = MakeGroup({0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f}, kLODFadeModeCrossFade, false, 0.1f);
    TestRenderer renderer(kRendererMesh);
    BaseRenderer* someRenderer = &renderer;
    group.levels[7].renderers.push_back(someRenderer);
    LogCapture log;
    manager.AddLODGroup(group, Vector3f(0, 0, 0), 1.0f, false);
    EXPECT_EQ(1u, log.CountContaining("Cross-fading from LOD7 to Culled is disabled."));
    EXPECT_EQ(0.0f, manager.GetDesc(1).fadeData[7].width);
    EXPECT_GT(manager.GetDesc(1).fadeData[6].width, 0.0f);
    uint32_t index = 0;
    uint8_t mask = 0;
    group.GetLODGroupIndexAndMask(someRenderer, index, mask);
    EXPECT_EQ(0x80, mask);
}

TEST(LODGroupManager, CameraDataIsReusedWithinAMillisecondAndDroppedWhenIdle)
{
    LODGroupManager manager(kMemRenderer);
    LODGroup group = MakeGroup({0.5f, 0.25f});
    manager.AddLODGroup(group, Vector3f(0, 0, 0), 1.0f, false);
    // The time is passed in seconds by hand, which keeps the reuse and idle checks independent of
    // the real clock.
    LODDataArray first = manager.CalculateLODDataArray(5, Ortho(0.5f), 0.02f, 1.0);
    ASSERT_EQ(2u, first.count);
    EXPECT_EQ(0x1, first.masks[1]);
    // The camera moved, but within 1 ms the last result stands.
    LODDataArray again = manager.CalculateLODDataArray(5, Ortho(1.5f), 0.02f, 1.0005);
    // Same array and same level 0, although distance 3 would select level 1; the call 10 ms after
    // the first recomputes and does so.
    EXPECT_EQ(first.masks, again.masks);
    EXPECT_EQ(0x1, again.masks[1]);
    EXPECT_EQ(0x2, manager.CalculateLODDataArray(5, Ortho(1.5f), 0.02f, 1.01).masks[1]);
    manager.CalculateLODDataArray(6, Ortho(1.5f), 0.02f, 1.4);
    // Camera 5 was last computed at 1.01 and is dropped after 0.59 s idle; camera 6, idle for 0.2
    // s, stays.
    manager.GarbageCollectCameraLODData(1.6);
    EXPECT_EQ(1u, manager.GetCameraDataCount());
    manager.DestroyCameraLODData(6);
    EXPECT_EQ(0u, manager.GetCameraDataCount());
    // A group added later grows every camera's arrays.
    manager.CalculateLODDataArray(7, Ortho(1.5f), 0.02f, 2.0);
    LODGroup second = MakeGroup({0.5f});
    manager.AddLODGroup(second, Vector3f(0, 0, 0), 1.0f, false);
    EXPECT_EQ(3u, manager.CalculateLODDataArray(7, Ortho(0.1f), 0.02f, 3.0).count);
}
} // namespace lod_group_tests

namespace lod_group_tests
{
TEST(LODGroupManager, TheGlobalManagerFollowsItsGroupsTransforms)
{
    camera_tests::CameraWorld world;
    ASSERT_NE(nullptr, GetLODGroupManagerPtr());
    TransformChangeDispatch& dispatch = *TransformChangeDispatch::gTransformChangeDispatch;
    EXPECT_EQ("kSystemLODGroupPositionRotation", dispatch.GetSystemName(GetLODGroupPositionRotationSystem()));
    EXPECT_EQ("kSystemLODGroupScale", dispatch.GetSystemName(GetLODGroupScaleSystem()));
    EXPECT_EQ(0u, GetLODGroupManager().GetManagerIndex());

    GameObject& go = world.MakeObject("Group", Vector3f(3, 0, 0));
    LODGroup group = MakeGroup({0.5f});
    group.transform = go.QueryTransform();
    group.localReferencePoint = Vector3f(0, 1, 0);
    group.size = 2.0f;
    LODGroupManager& manager = GetLODGroupManager();
    // The index is kept in the group, and the later checks use it to find the descriptor.
    group.index = manager.AddLODGroup(group, group.GetWorldReferencePoint(), group.size, true);
    ASSERT_NE(0u, group.index);
    go.QueryTransform()->SetPosition(Vector3f(-1, 0, 0));
    // Moving the transform does not change the descriptor by itself; this call applies it. The
    // reference point lies 1 above the object, so y stays 1 while x becomes -1.
    LODGroupManager::UpdateLODGroupComponents();
    EXPECT_FLOAT_EQ(-1.0f, manager.GetDesc(group.index).worldReferencePoint.x);
    EXPECT_FLOAT_EQ(1.0f, manager.GetDesc(group.index).worldReferencePoint.y);
    go.QueryTransform()->SetLocalScale(Vector3f(1, -3, 2));
    LODGroupManager::UpdateLODGroupComponents();
    // The largest absolute axis scale counts: |-3| x size 2 = 6, and the limit at height 0.5
    // becomes 6 / 0.5 = 12.
    EXPECT_FLOAT_EQ(6.0f, manager.GetDesc(group.index).worldSpaceSize);
    EXPECT_FLOAT_EQ(12.0f, manager.GetDesc(group.index).distances[0]);
    // The group is a local and the global manager outlives it, so its descriptor must go before
    // the test returns. One entry remains, the one ahead of index 1.
    manager.ClearInternalArrays();
    EXPECT_EQ(1u, manager.GetLODGroupCount());
}
} // namespace lod_group_tests
