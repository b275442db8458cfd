// The renderer scene, the culling jobs and render-node extraction, with a test
// renderer type that goes through the same tables as the engine's.
#include "Runtime/Camera/Culling.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Jobs/BlockRangeJob.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace scene_tests
{
// Exercises the path from a renderer scene through culling to render nodes. The scene refers to
// renderers by index and tells each its current handle, culling fills index lists with visible
// nodes, and those lists feed the visibility notices or the extraction into a RenderNodeQueue.
// Since lists name nodes by position, the scene must not reorder them while a list is in use;
// tests hold changes back with SetPreventAddRemoveRenderer and apply them afterwards. SceneFixture
// works on a real scene, while CullFixture hands the culling job plain arrays.
class TestRenderer : public BaseRenderer, public RendererSceneClient
{
public:
    explicit TestRenderer(RendererType type = kRendererBillboard) : BaseRenderer(type) {}
    uint32_t GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return int(materials.size()); }
    PPtr<Material> GetMaterial(int index) const override { return materials[index]; }
    void RendererBecameVisible() override
    {
        BaseRenderer::RendererBecameVisible();
        visibleNotices++;
    }
    void RendererBecameInvisible() override
    {
        BaseRenderer::RendererBecameInvisible();
        invisibleNotices++;
    }
    BaseRenderer& GetBaseRenderer() override { return *this; }
    void SetSceneHandle(int h) override { handle = h; }
    // An addition made while changes are held back returns -1, so the real handle has to be stored
    // when the renderer is finally added.
    void PendingAddToScene() override { handle = scene->AddRenderer(*this, 0); }

    RendererScene* scene = nullptr;
    int handle = -1;
    int visibleNotices = 0;
    int invisibleNotices = 0;
    std::vector<PPtr<Material>> materials;
};

// Renderers added to a scene of the test's own; removed again at the end.
struct SceneFixture
{
    // The hold is lifted first: while it is on, removals are only queued, the node count would not
    // fall and this loop would not end. Taking the last node each time means no other node has to
    // move. The scene must be empty before the renderers, which are destroyed before it, go away.
    ~SceneFixture()
    {
        scene.SetPreventAddRemoveRenderer(false);
        while (scene.GetNodeCount() > 0)
            scene.RemoveRenderer(int(scene.GetNodeCount() - 1));
    }
    // The renderers are held by pointer, so growing the vector does not move them and the
    // addresses kept by the scene and the tests stay valid.
    TestRenderer& Add()
    {
        renderers.push_back(std::make_unique<TestRenderer>());
        TestRenderer& r = *renderers.back();
        r.scene = &scene;
        r.handle = scene.AddRenderer(r, 0);
        return r;
    }
    RendererScene scene;
    std::vector<std::unique_ptr<TestRenderer>> renderers;
};

TEST(RendererScene, RemovalSwapsTheLastNodeIn)
{
    SceneFixture f;
    TestRenderer& a = f.Add();
    TestRenderer& b = f.Add();
    TestRenderer& c = f.Add();
    EXPECT_EQ(2, c.handle);
    // Removing index 1 of three moves c from slot 2 into the hole. c's handle must follow, or its
    // own later removal would name the wrong slot.
    EXPECT_EQ(&b, f.scene.RemoveRenderer(b.handle));
    EXPECT_EQ(2u, f.scene.GetNodeCount());
    EXPECT_EQ(1, c.handle);
    EXPECT_EQ(&c, f.scene.GetNode(1).renderer);
    // The last node leaves without moving anything.
    f.scene.RemoveRenderer(c.handle);
    EXPECT_EQ(1u, f.scene.GetNodeCount());
    EXPECT_EQ(&a, f.scene.GetNode(0).renderer);

    LogCapture log;
    // A negative handle and one past the end are both refused: null comes back, an error is logged
    // and the node count stays at 1.
    EXPECT_EQ(nullptr, f.scene.RemoveRenderer(-1));
    EXPECT_EQ(nullptr, f.scene.RemoveRenderer(5));
    EXPECT_EQ(2u, log.CountContaining("Invalid SceneHandle"));
    EXPECT_EQ(1u, f.scene.GetNodeCount());
}

TEST(RendererScene, ChangesDuringCullingAreQueuedRemovalsFirst)
{
    SceneFixture f;
    TestRenderer& a = f.Add();
    TestRenderer& b = f.Add();
    f.scene.SetPreventAddRemoveRenderer(true);
    // While changes are held back, the node keeps its slot and is only marked and queued.
    f.scene.RemoveRenderer(a.handle);
    f.scene.RemoveRenderer(a.handle); // queued once
    EXPECT_EQ(1u, f.scene.GetPendingRemoveCount());
    EXPECT_TRUE(f.scene.GetNode(0).IsPendingRemoval());
    // Removed and added again while the lists are in use: removal first, then the addition.
    EXPECT_EQ(-1, f.scene.AddRenderer(a, 0));
    EXPECT_EQ(2u, f.scene.GetNodeCount());
    f.scene.SetPreventAddRemoveRenderer(false);
    // Removing a from slot 0 moves b there, and then a is appended at slot 1. Its new node starts
    // without the pending mark.
    f.scene.ApplyPendingAddRemoveNodes();
    EXPECT_EQ(2u, f.scene.GetNodeCount());
    EXPECT_EQ(0, b.handle);
    EXPECT_EQ(1, a.handle);
    EXPECT_EQ(&a, f.scene.GetNode(1).renderer);
    EXPECT_FALSE(f.scene.GetNode(1).IsPendingRemoval());
}

TEST(RendererScene, VisibilityNoticesOncePerChange)
{
    SceneFixture f;
    TestRenderer& a = f.Add();
    IndexList lists[kRendererGroupCount];
    // The list holds node index 0, which is a, and points at this stack array instead of allocated
    // memory.
    int32_t visible[1] = {0};
    lists[1].items = visible;
    lists[1].size = 1;
    for (int frame = 0; frame < 2; frame++)
    {
        f.scene.UpdateVisibility(lists);
        f.scene.UpdateVisibility(lists); // a second camera sees it too
        // This call closes a frame. In the first frame the first UpdateVisibility sends the notice
        // and the second adds none, and because a was seen, no invisible notice follows. The
        // second frame changes nothing.
        f.scene.NotifyInvisible();
    }
    EXPECT_EQ(1, a.visibleNotices);
    EXPECT_EQ(0, a.invisibleNotices);
    f.scene.NotifyInvisible(); // not seen this frame
    EXPECT_EQ(1, a.invisibleNotices);
    // a is already invisible, so a second frame without it sends nothing.
    f.scene.NotifyInvisible();
    EXPECT_EQ(1, a.invisibleNotices);
}

// One group of synthetic nodes, half of them outside a plane.
struct CullFixture
{
    // Even indices sit at x = 5 and odd ones at x = -5. With an extent of 1 the boxes span 4 to 6
    // or -6 to -4, so none straddles the plane at x = 0.
    explicit CullFixture(size_t count) : nodes(count), boxes(count)
    {
        for (size_t i = 0; i < count; i++)
        {
            nodes[i].renderer = &renderer;
            nodes[i].layer = uint32_t(i % 3);
            boxes[i] = AABB(Vector3f(float(i % 2 == 0 ? 5 : -5), 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));
        }
        parameters.cullingPlanes[0] = Plane(Vector3f(1.0f, 0.0f, 0.0f), 0.0f); // x >= 0
        parameters.cullingPlaneCount = 1;
        // The parameters keep raw pointers into the two vectors, so neither may be resized after
        // this.
        parameters.renderers[1] = RendererCullData{boxes.data(), nodes.data(), count};
    }
    std::vector<int32_t> Cull()
    {
        CullingOutput output;
        // The list needs room for every node, since all of them might be visible.
        InitIndexList(output.visible[1], int(nodes.size()));
        JobFence fence;
        CullDynamicScene(fence, JobFence(), parameters, output);
        // The job writes the list, so it must be finished before the result is copied, and the
        // copy must be taken before the list is destroyed.
        CompleteFenceInternal(fence);
        std::vector<int32_t> result(output.visible[1].items, output.visible[1].items + output.visible[1].size);
        DestroyIndexList(output.visible[1]);
        return result;
    }
    TestRenderer renderer;
    std::vector<SceneNode> nodes;
    std::vector<AABB> boxes;
    SceneCullingParameters parameters;
};

TEST(Culling, BlocksOfAGroupCombineIntoOneAscendingList)
{
    CullFixture f(1000);
    BlockRange ranges[kMaxBlockRangeJobs];
    const size_t blocks = ConfigureBlockRangesWithMinIndicesPerJob(ranges, 1000, kMinCullIndicesPerJob);
    // The minimum size is only promised once the work is split; a single block may be of any size.
    for (size_t i = 0; i < blocks; i++)
        EXPECT_GE(ranges[i].rangeSize, blocks > 1 ? size_t(kMinCullIndicesPerJob) : 0u);
    // Layer 2 is masked out; the one-block answer is every even index not on layer 2.
    f.parameters.cullingMask = 0x3;
    std::vector<int32_t> expected;
    // The plain loop yields 0, 4, 6, 10, 12 and so on. Comparing whole vectors checks the order
    // too, so the results of separate blocks must be joined without gaps and still ascend.
    for (int32_t i = 0; i < 1000; i++)
        if (i % 2 == 0 && i % 3 != 2)
            expected.push_back(i);
    EXPECT_EQ(expected, f.Cull());
}

TEST(Culling, NodeTestsMasksLODAndLayerDistances)
{
    TestRenderer renderer;
    SceneCullingParameters p;
    SceneNode node;
    node.renderer = &renderer;
    struct Case
    {
        uint32_t layer;
        uint32_t mask;
        bool visible;
    };
    // The layer picks its mask bit modulo 32: layer 32 uses bit 0 and passes mask 1, while layer
    // 33 uses bit 1 and fails it.
    const Case cases[] = {{31, 0x80000000u, true}, {31, 0x7FFFFFFFu, false}, {32, 1u, true}, {33, 1u, false}};
    for (const Case& c : cases)
    {
        node.layer = c.layer;
        p.cullingMask = c.mask;
        EXPECT_EQ(c.visible, IsNodeVisibleFast(node, p)) << c.layer;
    }
    p.cullingMask = 0xFFFFFFFFu;
    node.layer = 0;
    // In a LOD group: the group's shown levels must meet the node's mask.
    const uint8_t masks[4] = {0, 0, 0x2, 0};
    const uint8_t* arrays[1] = {masks};
    p.lodDataArrays = arrays;
    // The value 2 selects entry 2 of the LOD masks, which is 0x2. The node's own mask 0x2 shares
    // that bit and is shown; a node mask of 0 shares none and is hidden.
    node.packed = 2;
    node.lodMask = 0x2;
    EXPECT_TRUE(IsNodeVisibleFast(node, p));
    node.lodMask = 0;
    EXPECT_FALSE(IsNodeVisibleFast(node, p));
    node.packed = kSceneNodePendingRemovalBit;
    EXPECT_FALSE(IsNodeVisibleFast(node, p));

    // Spherical layer distances: 0 never culls.
    p.layerCull = 2;
    p.position = Vector3f(0.0f, 0.0f, 0.0f);
    const AABB far(Vector3f(100.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));
    // The node still carries the pending removal bit that failed the fast test, yet this one
    // passes it. The slow test looks at distance and does not repeat the fast checks, so a node
    // has to pass both.
    EXPECT_TRUE(IsNodeVisibleSlow(node, far, p));
    p.layerFarCullDistances[0] = 50.0f;
    // The box around x = 100 reaches no nearer than 99, well beyond the limit of 50.
    EXPECT_FALSE(IsNodeVisibleSlow(node, far, p));

    IndexList empty;
    const MinMaxAABB none = CombineBoundingVolumes(nullptr, empty);
    EXPECT_FALSE(none.IsValid());
}

TEST(RenderNodes, GapsAreFilledFromTheTailsOfLaterJobs)
{
    // Three jobs own 128 slots each, and -1 marks a slot that no job filled.
    std::vector<int> items(384, -1);
    const size_t starts[3] = {0, 128, 256};
    size_t produced[3] = {100, 128, 20};
    for (size_t job = 0; job < 3; job++)
        for (size_t i = 0; i < produced[job]; i++)
            items[starts[job] + i] = int(starts[job] + i);
    // The total is 100 + 128 + 20 = 248, so the hole at 100-127 needs 28 items. They are taken
    // from the back: 275 down to 256 fill 100-119, then 255 down to 248 fill 120-127. The produced
    // counts are rewritten to match, as 128, 120 and 0.
    EXPECT_EQ(248u, CloseJobGaps(items.data(), starts, produced, 3));
    // Job 2's 20 nodes, then job 1's last 8, fill positions 100-127.
    EXPECT_EQ(275, items[100]);
    EXPECT_EQ(256, items[119]);
    EXPECT_EQ(255, items[120]);
    EXPECT_EQ(248, items[127]);
    EXPECT_EQ(128u, produced[0]);
    EXPECT_EQ(120u, produced[1]);
    EXPECT_EQ(0u, produced[2]);
}

TEST(RenderNodes, NothingVisibleExtractsNothing)
{
    RenderNodeQueue queue(kMemTempJobAlloc);
    CullingOutput output;
    RendererCullData data[kRendererGroupCount];
    EXPECT_EQ(nullptr, BeginRenderQueueExtraction(queue, data, output, kExtractionFlagsAll));
    // A null context is accepted and reported as nothing extracted, so a caller can pair the two
    // calls without a check of its own.
    EXPECT_FALSE(EndRenderQueueExtraction(nullptr));
    EXPECT_EQ(0u, queue.GetNodeCount());
}

TEST(RenderNodes, TypesWithoutCallbacksFlattenOnTheMainThread)
{
    // 300 visible renderers of a type with no callbacks, in three extraction jobs.
    SceneFixture f;
    for (int i = 0; i < 300; i++)
        f.Add().materials.push_back(PPtr<Material>());
    // Renderer 7 is given settings of its own so that its node can be checked among the others.
    f.renderers[7]->SetLightmapIndexIntNoDirty(3, kStaticLightmap);
    f.renderers[7]->SetFlagField(kLightProbeUsageShift, 3, 2);
    CullingOutput output;
    InitIndexList(output.visible[1], 300);
    for (int i = 0; i < 300; i++)
        output.visible[1].items[i] = i;
    output.visible[1].size = 300;
    // One entry is being removed while culling results still name it.
    f.scene.SetPreventAddRemoveRenderer(true);
    // Handle 11 is also node index 11, as the renderers were added in order. Without the hold, the
    // last node would move into slot 11 and list entry 299 would point past the end. Held back,
    // the node stays in place, marked, and extraction leaves it out: 300 - 1 = 299.
    f.scene.RemoveRenderer(11);
    RendererCullData data[kRendererGroupCount];
    data[1] = RendererCullData{f.scene.GetDynamicBoundingBoxes(), f.scene.GetDynamicSceneNodes(), 300};
    RenderNodeQueue queue(kMemTempJobAlloc);
    RenderNodeQueuePrepareContext* context = BeginRenderQueueExtraction(queue, data, output, kExtractionFlagsAll);
    ASSERT_NE(nullptr, context);
    EXPECT_TRUE(EndRenderQueueExtraction(context));
    ASSERT_EQ(299u, queue.GetNodeCount());
    EXPECT_EQ(299u, queue.GetPreparedCount());
    bool sawLightmapped = false;
    for (size_t i = 0; i < queue.GetNodeCount(); i++)
    {
        const RenderNode& node = queue.GetNode(i);
        EXPECT_NE(f.renderers[11].get(), node.renderer);
        ASSERT_EQ(1, node.materialCount);
        // The material reference is null, yet the node still gets one material entry, with -1 as
        // its custom queue.
        EXPECT_EQ(-1, node.materials[0].customRenderQueue);
        if (node.renderer == f.renderers[7].get())
        {
            sawLightmapped = true;
            EXPECT_EQ(3, node.lightmapIndex);
            // No proxy volume exists: the usage falls back to blended probes.
            EXPECT_EQ(1u, (node.GetFlags() >> kLightProbeUsageShift) & 3);
        }
    }
    // Without this the checks on renderer 7 could pass by never running.
    EXPECT_TRUE(sawLightmapped);
    queue.Cleanup();
    DestroyIndexList(output.visible[1]);
    // The held-back removal is carried out only now, after the index list that named the node is
    // gone.
    f.scene.SetPreventAddRemoveRenderer(false);
    f.scene.ApplyPendingAddRemoveNodes();
}
} // namespace scene_tests
