/*
 * Follows intermediate renderers from being added to being destroyed. A renderer that counts its
 * own destruction goes into the scene's list or into one camera's list; the tests then cull,
 * render or clear and compare the counter with what each camera sees. Those lists sit in global
 * managers, so the fixture empties them after each test. The later tests cover a bare list, the
 * correction of bad arguments, extraction into a node queue and the sharing of property sheets.
 */
#include <gtest/gtest.h>

#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"

#include <atomic>
#include <thread>
#include <vector>

namespace intermediate_renderer_tests
{
using camera_tests::CameraWorld;

// The cast comes first because shifting a plain int by 63 would be undefined.
constexpr uint64_t kDefaultMask = uint64_t(1) << 63;

// Counts its destructions and records the threads it was flattened on.
class CountingRenderer final : public IntermediateRenderer
{
public:
    explicit CountingRenderer(int* destroyed) : m_Destroyed(destroyed) {}
    ~CountingRenderer() override { ++*m_Destroyed; }
    int AddAsRenderNode(RenderNodeQueue& queue, const DeprecatedSourceData& source) override
    {
        // The push takes no lock, so the record suits only calls that do not overlap.
        threads.push_back(std::this_thread::get_id());
        return IntermediateRenderer::AddAsRenderNode(queue, source);
    }
    static std::vector<std::thread::id> threads;

private:
    int* m_Destroyed;
};
std::vector<std::thread::id> CountingRenderer::threads;

// Hands a new renderer to the list that cameraID selects: 0 is the scene's list, a camera's
// instance ID that camera's own. The list owns it from then on, so the returned pointer dangles
// once the list is cleared. The box is one unit wide and the matrix puts it in place.
CountingRenderer* AddCounting(int* destroyed, int cameraID, const Vector3f& position = Vector3f())
{
    CountingRenderer* renderer = new CountingRenderer(destroyed);
    Matrix4x4f matrix;
    matrix.SetTranslate(position);
    renderer->Initialize(matrix, AABB(Vector3f(), Vector3f(0.5f, 0.5f, 0.5f)), PPtr<Material>(), 0, kDefaultMask, 1,
                         true);
    AddIntermediateRenderer(renderer, cameraID);
    return renderer;
}

// Runs a fresh cull and counts one group. Scene renderers turn up in group 2 and a camera's own in
// group 3, so the group tells which list a renderer came from.
int VisibleIn(Camera& camera, int group)
{
    CullResults results;
    camera.Cull(results);
    return results.cullingOutput.visible[group].size;
}

class IntermediateRendererTest : public ::testing::Test
{
protected:
    // A destructor's body runs before the members go, so the lists are emptied while world still
    // exists.
    ~IntermediateRendererTest() override
    {
        GetRendererScene().ClearIntermediateRenderers();
        GetIntermediateRendererManager().ClearAllIntermediateRenderers();
    }
    CameraWorld world;
};

TEST_F(IntermediateRendererTest, SceneRenderersAreSeenByEveryCameraUntilTheFramesClearStep)
{
    Camera& a = world.MakeCamera(Vector3f(0, 0, -10));
    Camera& b = world.MakeCamera(Vector3f(0, 0, -20), 1.0f);
    int destroyed = 0;
    AddCounting(&destroyed, 0);
    EXPECT_EQ(1, VisibleIn(a, 2));
    EXPECT_EQ(1, VisibleIn(b, 2));
    world.RenderFrame();
    EXPECT_EQ(0, destroyed) << "rendering a camera leaves the scene's list alone";
    EXPECT_EQ(1u, GetRendererScene().GetIntermediateRenderers().GetRendererCount());
    GetRendererScene().ClearIntermediateRenderers();
    EXPECT_EQ(1, destroyed);
    EXPECT_EQ(0, VisibleIn(a, 2));
}

TEST_F(IntermediateRendererTest, ACamerasRenderersAreItsAloneAndGoOnceItHasRendered)
{
    Camera& a = world.MakeCamera(Vector3f(0, 0, -10));
    Camera& b = world.MakeCamera(Vector3f(0, 0, -20), 1.0f);
    int destroyed = 0;
    AddCounting(&destroyed, a.GetInstanceID());
    EXPECT_EQ(1, VisibleIn(a, 3));
    EXPECT_EQ(0, VisibleIn(b, 3));
    EXPECT_EQ(0, VisibleIn(b, 2));
    world.RenderFrame();
    EXPECT_EQ(1, destroyed);
    // Rendering empties the list but keeps its entry, so the manager still knows the camera, with
    // a count of zero.
    EXPECT_TRUE(GetIntermediateRendererManager().HasIntermediateRenderers(a.GetInstanceID()));
    EXPECT_EQ(0u, GetIntermediateRendererManager().GetIntermediateRenderers(a.GetInstanceID()).GetRendererCount());

    // Destroying the camera removes its list.
    const int id = a.GetInstanceID();
    // The ID was read beforehand because the reference to the camera dangles once its object is
    // destroyed. The counter goes from 1 to 2 only if removing the list also deletes what it
    // holds.
    AddCounting(&destroyed, id);
    DestroyObjectHighLevel(&a.GetGameObject());
    EXPECT_EQ(2, destroyed);
    EXPECT_FALSE(GetIntermediateRendererManager().HasIntermediateRenderers(id));
    GetIntermediateRendererManager().RemoveIntermediateRenderers(id); // nothing there: nothing happens
}

// In batch mode no camera renders, so the frame's batch-mode step is what empties the cameras' lists.
TEST_F(IntermediateRendererTest, TheBatchModeUpdateEmptiesEveryCamerasListWithoutRendering)
{
    Camera& a = world.MakeCamera(Vector3f(0, 0, -10));
    Camera& b = world.MakeCamera(Vector3f(0, 0, -20), 1.0f);
    int destroyed = 0;
    AddCounting(&destroyed, a.GetInstanceID());
    AddCounting(&destroyed, b.GetInstanceID());
    GetRenderManager().BatchModeUpdate();
    EXPECT_EQ(2, destroyed);
    EXPECT_EQ(0, VisibleIn(a, 3));
    EXPECT_EQ(0, VisibleIn(b, 3));
}

TEST_F(IntermediateRendererTest, ListsClearFromAnIndexAndAnIndexPastTheEndKeepsEveryRenderer)
{
    IntermediateRenderers list;
    int destroyed = 0;
    for (int i = 0; i < 3; i++)
    {
        CountingRenderer* renderer = new CountingRenderer(&destroyed);
        renderer->Initialize(Matrix4x4f::identity, AABB(), PPtr<Material>(), 0, kDefaultMask, 2, false);
        list.Add(renderer);
    }
    EXPECT_EQ(2u, list.GetSceneNodes()[0].GetShadowCastingMode());
    EXPECT_EQ(-1, list.GetSceneNodes()[0].occlusionIndex);
    // Clear(n) keeps the first n entries and deletes the rest. With three entries, 5 leaves
    // nothing to delete and must not lengthen the list; 1 then deletes two and keeps entry 0.
    list.Clear(5);
    EXPECT_EQ(0, destroyed);
    EXPECT_EQ(3u, list.GetRendererCount()) << "no entries without renderers appear";
    list.Clear(1);
    EXPECT_EQ(2, destroyed);
    EXPECT_EQ(1u, list.GetRendererCount());
}

TEST_F(IntermediateRendererTest, OutOfRangeLayersAndSubMeshesBecomeZero)
{
    Mesh* mesh = world.cube;
    ASSERT_NE(nullptr, mesh);
    struct Case
    {
        // Layers 0 to 31 are valid, so 32 and -1 become 0 while 31 stays. A sub-mesh equal to the
        // count is one past the last and becomes 0, as does -3, without touching the layer beside
        // it.
        int layer, subMesh;
        int wantLayer, wantSubMesh;
    } cases[] = {{32, 0, 0, 0}, {-1, 0, 0, 0}, {31, int(mesh->GetSubMeshCount()), 31, 0}, {5, -3, 5, 0}};
    for (const Case& c : cases)
    {
        MeshIntermediateRenderer* renderer = AddMeshIntermediateRenderer(Matrix4x4f::identity, mesh, PPtr<Material>(),
                                                                         c.layer, 1, true, c.subMesh, kDefaultMask, 0);
        EXPECT_EQ(uint32_t(c.wantLayer), renderer->GetLayer()) << c.layer;
        EXPECT_EQ(1u << uint32_t(c.wantLayer), renderer->GetLayerMask());
        EXPECT_EQ(c.wantSubMesh, renderer->GetSubsetIndex(0)) << c.subMesh;
        EXPECT_TRUE(renderer->IsVisibleFlagSet());
    }
    // Without a mesh the index stays as given and the bounds are empty.
    MeshIntermediateRenderer* none =
        AddMeshIntermediateRenderer(Matrix4x4f::identity, nullptr, PPtr<Material>(), 0, 1, true, 7, kDefaultMask, 0);
    EXPECT_EQ(7, none->GetSubsetIndex(0));
}

TEST_F(IntermediateRendererTest, MeshRenderersFlattenOnTheMainThreadAndNotAfterTheirMeshIsGone)
{
    Camera& camera = world.MakeCamera(Vector3f(0, 0, -10));
    // The test destroys this mesh halfway, so it builds its own and leaves world.cube alone.
    Mesh* mesh = BuildProceduralMesh("Cube.fbx");
    ASSERT_NE(nullptr, mesh);
    int destroyed = 0;
    CountingRenderer::threads.clear();
    // Enough for several extraction jobs.
    for (int i = 0; i < 300; i++)
        AddCounting(&destroyed, 0, Vector3f(float(i % 10) * 0.1f, 0, 0));
    AddMeshIntermediateRenderer(Matrix4x4f::identity, mesh, PPtr<Material>(), 0, 1, true, 0, kDefaultMask,
                                camera.GetInstanceID());
    {
        // The block ends the results and the queue before the mesh they refer to is destroyed.
        CullResults results;
        camera.Cull(results);
        RenderNodeQueue queue(kMemTempJobAlloc);
        ExtractRenderNodeQueue(results, kExtractionFlagsAll, queue);
        EXPECT_EQ(301u, queue.GetNodeCount());
        bool sawMesh = false;
        for (size_t i = 0; i < queue.GetNodeCount(); i++)
            if (queue.GetNode(i).drawFunction == DrawUtil::DrawMeshRawFromNodeQueue)
            {
                sawMesh = true;
                EXPECT_EQ(mesh->GetMeshID(), queue.GetNode(i).meshID);
                EXPECT_EQ(3u, queue.GetNode(i).batchKey[0]);
                EXPECT_EQ(1, queue.GetNode(i).materialCount);
            }
        EXPECT_TRUE(sawMesh);
    }
    // Has to be checked before the second extraction, which flattens the same 300 renderers again
    // and adds to the record.
    ASSERT_EQ(300u, CountingRenderer::threads.size());
    for (const std::thread::id& thread : CountingRenderer::threads)
        EXPECT_EQ(std::this_thread::get_id(), thread);

    // The mesh renderer stays in the camera's list, as nothing has rendered or cleared it since.
    // Extraction must notice that its mesh is gone and skip it: 301 - 1 = 300 nodes.
    DestroySingleObject(mesh);
    CullResults results;
    camera.Cull(results);
    RenderNodeQueue queue(kMemTempJobAlloc);
    ExtractRenderNodeQueue(results, kExtractionFlagsAll, queue);
    EXPECT_EQ(300u, queue.GetNodeCount()) << "the renderer of the deleted mesh gives no node";
}

TEST_F(IntermediateRendererTest, CustomPropertiesAreCopiedOnlyWhenChangedAndNeverUnderANode)
{
    int destroyed = 0;
    // Lives on the stack and joins no list, since a list would delete it.
    CountingRenderer renderer(&destroyed);
    Tintwork::FastPropertyName tint;
    tint.Init("_Tint");
    ShaderPropertySheet given;
    given.SetFloat(tint, 2.0f);
    renderer.CopyCustomPropertiesFrom(given);
    const ShaderPropertySheet* first = renderer.GetOwnProperties();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, renderer.GetRendererData().customProperties);
    renderer.CopyCustomPropertiesFrom(given);
    EXPECT_EQ(first, renderer.GetOwnProperties()) << "equal content: no new copy";

    // A render node of the last frame still holds the sheet: writing must not change it.
    ShaderPropertySheet* held = renderer.GetRendererData().customProperties;
    // The extra reference plays the part of the node. With a second holder, asking for a writable
    // sheet makes a copy and moves the renderer to it, so held keeps 2 while the new sheet takes
    // 5.
    held->AddRef();
    ShaderPropertySheet& writable = renderer.GetWritableSharedProperties();
    EXPECT_NE(held, &writable);
    writable.SetFloat(tint, 5.0f);
    EXPECT_EQ(2.0f, *held->GetValuePtr(held->FindFloatPropertyIndex(tint)));
    EXPECT_EQ(&writable, renderer.GetRendererData().customProperties);
    held->Release();

    renderer.AssignExternalCustomProperties(nullptr);
    EXPECT_EQ(nullptr, renderer.GetRendererData().customProperties);
}
} // namespace intermediate_renderer_tests
