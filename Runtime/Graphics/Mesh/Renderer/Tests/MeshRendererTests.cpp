// The mesh filter and mesh renderer: the cached mesh, local and world bounds,
// render nodes and the bounds job.
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RendererUpdateManager.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Dynamics/MeshFilterQuery.h"
#include "Runtime/Geometry/LocalAABB.h"
#include "Runtime/Graphics/Mesh/Asset/MeshRenderingData.h"

#include <gtest/gtest.h>

namespace mesh_renderer_tests
{
using camera_tests::CameraWorld;

// Checks centre and extent axis by axis, so a failure prints the index of the axis that differs.
void ExpectBoxNear(const AABB& expected, const AABB& actual)
{
    for (int axis = 0; axis < 3; axis++)
    {
        EXPECT_NEAR(expected.m_Center[axis], actual.m_Center[axis], 1e-4f) << axis;
        EXPECT_NEAR(expected.m_Extent[axis], actual.m_Extent[axis], 1e-4f) << axis;
    }
}

TEST(MeshRenderer, LocalBoundsFollowTheMeshAndWorldBoundsTheTransform)
{
    CameraWorld world;
    GameObject& go = world.MakeCube(Vector3f(3.0f, 0.0f, 0.0f));
    MeshRenderer& renderer = *go.QueryComponent<MeshRenderer>();
    // The renderer was given no mesh by this test; it has the one the world set up for its cubes.
    ASSERT_EQ(world.cube, renderer.GetCachedMesh());
    AABB local;
    renderer.GetLocalAABB(local);
    ExpectBoxNear(world.cube->GetBounds(), local);

    AABB box;
    renderer.GetWorldAABB(box);
    EXPECT_NEAR(3.0f, box.m_Center.x, 1e-5f);
    // First computed matrix: no motion on the first frame.
    const TransformInfo& info = renderer.GetTransformInfoAndUpdateSlow();
    EXPECT_TRUE(CompareApproximately(info.worldMatrix, info.prevWorldMatrix));

    // A script moves the object: the bounds job's box follows, in the scene's array too.
    go.QueryTransform()->SetPosition(Vector3f(-2.0f, 1.0f, 0.0f));
    go.QueryTransform()->SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
    // The scene's array is refreshed by this update, so it has to run between the transform
    // changes and the read below.
    RenderManager::UpdateAllRenderers();
    const AABB& sceneBox = GetRendererScene().GetBoundingBoxes()[renderer.GetSceneHandle()];
    EXPECT_NEAR(-2.0f, sceneBox.m_Center.x, 1e-5f);
    EXPECT_NEAR(1.0f, sceneBox.m_Center.y, 1e-5f);
    // The object is not rotated, so its world extent is just the local extent times the scale of
    // 2.
    EXPECT_NEAR(2.0f * world.cube->GetBounds().m_Extent.x, sceneBox.m_Extent.x, 1e-5f);
}

TEST(MeshRenderer, WithoutAMeshItHasZeroBoundsAndNoNode)
{
    CameraWorld world;
    GameObject& go = world.MakeObject("Empty", Vector3f(0.0f, 0.0f, 0.0f));
    MeshRenderer& renderer = *static_cast<MeshRenderer*>(AddComponent(go, TypeOf<MeshRenderer>()));
    // Starts with an extent of 1, so the zeros expected below must have been written by the call
    // and are not left over.
    AABB local(Vector3f(1.0f, 1.0f, 1.0f), Vector3f(1.0f, 1.0f, 1.0f));
    renderer.GetLocalAABB(local);
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), local.m_Extent);
    RenderNodeQueue queue(kMemTempJobAlloc);
    PerThreadPageAllocator allocator;
    DeprecatedSourceData source{&renderer, 0.0f, 0, &allocator};
    // -1 is the answer for no node added; a valid node index would be zero or more.
    EXPECT_EQ(-1, renderer.AddAsRenderNode(queue, source));
}

TEST(MeshRenderer, StaticBatchSubMeshesGiveTheBounds)
{
    CameraWorld world;
    // The test makes a mesh of its own, so it can destroy it at the end without touching the cube
    // the world shares.
    Mesh* mesh = BuildProceduralMesh("Cube.fbx");
    ASSERT_GE(mesh->GetSubMeshCount(), 1u);
    GameObject& go = world.MakeCube(Vector3f(0.0f, 0.0f, 0.0f));
    MeshRenderer& renderer = *go.QueryComponent<MeshRenderer>();
    renderer.SetSharedMesh(PPtr<Mesh>(mesh));
    // First sub-mesh 0, count 1: the bounds then come from that range of sub-meshes instead of the
    // whole mesh.
    renderer.SetStaticBatchInfo(0, 1);
    AABB fromSubMesh;
    MeshRenderer::CalculateLocalAABB(fromSubMesh, renderer, *mesh);
    ExpectBoxNear(mesh->GetSubMesh(0).localAABB, fromSubMesh);
    // The combined mesh's instance ID serves as the batch index, so renderers of one combined mesh
    // share it; 0 stands for not batched.
    EXPECT_EQ(mesh->GetInstanceID(), renderer.GetStaticBatchIndex());
    renderer.ResetStaticBatchInfo();
    EXPECT_EQ(0, renderer.GetStaticBatchIndex());
    // The renderer lets go of the mesh before it is destroyed, or it would keep a pointer to a
    // dead object while the world shuts down.
    renderer.SetSharedMesh(PPtr<Mesh>());
    DestroySingleObject(mesh);
}

TEST(MeshRenderer, RemovingTheFilterClearsTheRenderersMesh)
{
    CameraWorld world;
    GameObject& go = world.MakeCube(Vector3f(0.0f, 0.0f, 0.0f));
    MeshRenderer& renderer = *go.QueryComponent<MeshRenderer>();
    camera_tests::Listener& listener = world.Listen(go);
    (void)listener;
    DestroyObjectHighLevel(go.QueryComponent<MeshFilter>());
    // Both forms of the reference must be cleared: the stored one, where ID 0 means null, and the
    // cached pointer that is used without a lookup.
    EXPECT_EQ(0, renderer.GetSharedMesh().GetInstanceID());
    EXPECT_EQ(nullptr, renderer.GetCachedMesh());
}

TEST(MeshRenderer, TheFilterTellsPhysicsItsMesh)
{
    CameraWorld world;
    GameObject& go = world.MakeCube(Vector3f(0.0f, 0.0f, 0.0f));
    // Kept as a number, since the filter it comes from is destroyed before the test ends.
    const int mesh = go.QueryComponent<MeshFilter>()->GetSharedMesh().GetInstanceID();
    ASSERT_NE(0, mesh);
    bool hasFilter = false;
    EXPECT_EQ(mesh, GetMeshFilterQuery()(go, hasFilter));
    EXPECT_TRUE(hasFilter);
    DestroyObjectHighLevel(go.QueryComponent<MeshFilter>());
    // hasFilter is still true from the first query, so the false expected next proves that the
    // query writes it in both cases.
    EXPECT_EQ(0, GetMeshFilterQuery()(go, hasFilter));
    EXPECT_FALSE(hasFilter);
}

// The renderer answers the local-bounds query (a box collider's fitting): its
// bounds in the object's own space, without the object's scale; no renderer, no bounds.
TEST(MeshRenderer, TheRendererGivesItsBoundsInTheObjectsOwnSpace)
{
    CameraWorld world;
    Mesh* plane = BuildProceduralMesh("New-Plane.fbx");
    ASSERT_NE(nullptr, plane);
    GameObject& go = world.MakeCube(Vector3f(3.0f, 1.0f, 0.0f));
    go.QueryComponent<MeshFilter>()->SetSharedMesh(PPtr<Mesh>(plane));
    // Uneven on purpose: if the scale leaked into the answer, the x extent would double and the z
    // extent triple, while y would still look right.
    go.QueryTransform()->SetLocalScale(Vector3f(2.0f, 1.0f, 3.0f));
    const AABB meshBounds = plane->GetBounds();
    // Guards the test itself: with an extent above 1, a leaked factor of 2 is off by more than 1,
    // far outside the tolerance of 1e-5.
    ASSERT_GT(meshBounds.m_Extent.x, 1.0f);
    AABB local;
    ASSERT_TRUE(CalculateLocalAABB(go, local));
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(meshBounds.m_Extent[i], local.m_Extent[i], 1e-5f) << i;
        EXPECT_NEAR(meshBounds.m_Center[i], local.m_Center[i], 1e-5f) << i;
    }
    // Detached before the plane is destroyed, because the cube lives on until the world goes.
    go.QueryComponent<MeshFilter>()->SetSharedMesh(PPtr<Mesh>());
    DestroySingleObject(plane);

    EXPECT_FALSE(CalculateLocalAABB(world.MakeObject("Bare", Vector3f(0.0f, 0.0f, 0.0f)), local));
}

TEST(MeshRenderer, VisibleCubesBecomeMeshNodes)
{
    CameraWorld world;
    Camera& camera = world.MakeCamera(Vector3f(0.0f, 0.0f, -10.0f));
    // Centres at x = -2 to 2, all in front of the camera. With the one behind it there are six
    // cubes, of which five may survive culling.
    for (int i = 0; i < 5; i++)
        world.MakeCube(Vector3f(float(i) - 2.0f, 0.0f, 0.0f));
    world.MakeCube(Vector3f(0.0f, 0.0f, -30.0f)); // behind the camera
    CullResults results;
    camera.Cull(results);
    ASSERT_TRUE(results.isCulled);
    EXPECT_EQ(5, results.cullingOutput.visible[1].size);
    RenderNodeQueue queue(kMemTempJobAlloc);
    ExtractRenderNodeQueue(results, kExtractionFlagsAll, queue);
    ASSERT_EQ(5u, queue.GetNodeCount());
    for (size_t i = 0; i < queue.GetNodeCount(); i++)
    {
        const RenderNode& node = queue.GetNode(i);
        EXPECT_EQ(world.cube->GetMeshID(), node.meshID);
        ASSERT_NE(nullptr, node.rendererData);
        // rendererData is untyped in the node. The cast holds here because each visible object is
        // a cube drawn by a mesh renderer.
        EXPECT_EQ(node.rendererInstanceID, static_cast<MeshRenderingData*>(node.rendererData)->GetRendererInstanceID());
        EXPECT_EQ(3u, node.batchKey[0]); // no tree wind, not statically batched
        EXPECT_NE(nullptr, node.cleanupFunction);
    }
    // Comes after the last read of rendererData, as the nodes' cleanup functions run here.
    queue.Cleanup();
}
} // namespace mesh_renderer_tests
