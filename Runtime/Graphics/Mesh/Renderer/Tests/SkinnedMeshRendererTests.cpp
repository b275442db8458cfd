// The skinned mesh renderer and its manager: blend-shape weights, the slow and
// prepared bounds paths, handles, preparation and the skinning step.
#include "Runtime/Camera/RendererUpdateManager.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Graphics/Mesh/Renderer/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/Mesh/Renderer/SkinnedMeshRendererManager.h"
#include "Runtime/Graphics/Mesh/Skinning/AnimatorSkinMatrices.h"
#include "Runtime/Interfaces/IAnimation.h"
#include "Runtime/Interfaces/PlayerLoopCallbacks.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace skinned_mesh_renderer_tests
{
using camera_tests::CameraWorld;

// A bar of two vertices, each fully on its own bone (0 and 1); bone 2 is used by no vertex.
Mesh* MakeTwoBoneMesh(int boneCount = 3)
{
    // The caller owns the returned mesh, and the tests here free it with DestroySingleObject.
    // boneCount must be at least 2, because bind[1] is written unconditionally further down.
    Mesh* mesh = Object::Produce<Mesh>();
    const Vector3f positions[2] = {Vector3f(0, 0, 0), Vector3f(0, 1, 0)};
    BoneWeights4 weights[2] = {};
    // The array starts zeroed, so vertex 0 is already on bone 0 and needs just its weight. Vertex
    // 1 needs both a weight and an index.
    weights[0].weight[0] = 1.0f;
    weights[1].weight[0] = 1.0f;
    weights[1].boneIndex[0] = 1;
    mesh->SetVertices(positions, 2);
    mesh->SetBoneWeights(weights, 2);
    std::vector<Matrix4x4f> bind(size_t(boneCount), Matrix4x4f::identity);
    // This pose carries vertex 1 from (0, 1, 0) to bone 1's origin, and vertex 0 already lies at
    // bone 0's origin. Each vertex therefore lands exactly where its bone stands, which lets the
    // bounds tests take the bones' positions as the expected corners of the box.
    bind[1].SetTranslate(Vector3f(0, -1, 0)); // bone 1 sits at y = 1 in bind pose
    mesh->SetBindposes(bind.data(), boneCount);
    return mesh;
}

// A renderer on a root at x = 5 with the chain root, bone0, bone1 below it. The offset root keeps
// local and world boxes apart: a box centred on x = 0 in the root's space is centred on x = 5 in
// the world.
struct SkinnedWorld : CameraWorld
{
    SkinnedWorld()
    {
        root = &MakeObject("Root", Vector3f(5, 0, 0));
        bone0 = &MakeObject("Bone0", Vector3f(5, 0, 0));
        bone1 = &MakeObject("Bone1", Vector3f(5, 1, 0));
        // The objects are placed in world space and parented afterwards. Parenting keeps the world
        // positions, so bone1 ends with the local position (0, 1, 0), matching the mesh's bind
        // pose.
        bone0->QueryTransform()->SetParent(root->QueryTransform());
        bone1->QueryTransform()->SetParent(bone0->QueryTransform());
        mesh = MakeTwoBoneMesh();
        renderer = static_cast<SkinnedMeshRenderer*>(AddComponent(*root, TypeOf<SkinnedMeshRenderer>()));
        dynamic_array<PPtr<Transform>> bones(kMemTempAlloc);
        bones.push_back(PPtr<Transform>(bone0->QueryTransform()));
        bones.push_back(PPtr<Transform>(bone1->QueryTransform()));
        // The mesh has three bind poses, so the list needs a third entry. It may be empty because
        // no vertex is weighted to bone 2.
        bones.push_back(PPtr<Transform>());
        renderer->SetBones(bones);
        renderer->SetMesh(PPtr<Mesh>(mesh));
        renderer->SetQuality(1);
    }
    ~SkinnedWorld()
    {
        // The renderer lets go of the mesh before the mesh is destroyed. The base class is torn
        // down after this body, so the renderer can still be used here.
        renderer->SetMesh(PPtr<Mesh>());
        DestroySingleObject(mesh);
    }
    SkinnedMeshRendererManager& Manager() { return *SkinnedMeshRendererManager::s_Instance; }

    GameObject* root;
    GameObject* bone0;
    GameObject* bone1;
    Mesh* mesh;
    SkinnedMeshRenderer* renderer;
};

// Reads the position straight from the skinned bytes. It relies on the skinned buffer having the
// same stride as stream 0 of the source mesh and on the position being at the start of each
// vertex. There is no range check, so callers first make sure that the renderer has been skinned
// and the buffer is not empty.
Vector3f SkinnedVertex(const SkinnedMeshRenderer& renderer, const Mesh& mesh, int index)
{
    const int stride = mesh.GetVertexData().GetStream(0).stride;
    Vector3f v;
    std::memcpy(&v, renderer.GetSkinnedVertices().data() + size_t(stride) * size_t(index), sizeof(v));
    return v;
}

TEST(SkinnedMeshRenderer, ClassStartsTheManagerAndFillsTheSkinningStep)
{
    ASSERT_NE(nullptr, SkinnedMeshRendererManager::s_Instance);
    EXPECT_NE(nullptr, gPlayerLoopCallbacks.PostLateUpdate.UpdateAllSkinnedMeshes);
    EXPECT_NE(-1, SkinnedMeshRendererManager::kHierarchySystemInvalidationRenderer);
    EXPECT_NE(-1, SkinnedMeshRendererManager::kHierarchySystemInvalidationRoot);
    // OR-ing with 1023 leaves 1023 only when the bucket has no bit above the low ten, so this
    // checks that the bucket lies in 0 to 1023. A bucket of 1024 would give 2047 and fail.
    EXPECT_EQ(1023u, SkinnedMeshRendererManager::RootBucket(0) | 1023u);
}

TEST(SkinnedMeshRenderer, BlendShapeWeightsGrowToTheChannelCountAndRefuseIndicesPastIt)
{
    SkinnedWorld world;
    world.mesh->GetBlendShapeData().channels.resize(5);
    // The channels were resized directly on the mesh, without going through the renderer, so the
    // renderer's cached view of the mesh is refreshed before a weight is set.
    world.renderer->UpdateCachedMesh();
    // Setting index 3 must size the weights for all five channels, not just for the four entries
    // up to that index. The entries not set must read as zero.
    world.renderer->SetBlendShapeWeight(3, 40.0f);
    ASSERT_EQ(5u, world.renderer->GetBlendShapeWeights().size());
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(i == 3 ? 40.0f : 0.0f, world.renderer->GetBlendShapeWeights()[size_t(i)]) << i;
    LogCapture log;
    // With five channels the last valid index is 4, so 5 is the nearest index that must be
    // refused.
    world.renderer->SetBlendShapeWeight(5, 1.0f);
    EXPECT_TRUE(log.Contains("Array index (5) is out of bounds (size=5)"));
    // Reading past the end gives a weight of zero instead of touching memory outside the array.
    EXPECT_EQ(0.0f, world.renderer->GetBlendShapeWeight(7));
    world.mesh->GetBlendShapeData().channels.clear();
}

TEST(SkinnedMeshRenderer, SlowPathRecomputesTheDirtyLocalBoxFromTheBones)
{
    SkinnedWorld world;
    // A new renderer has a handle as soon as it is added to an active object, but its local box is
    // still dirty and the manager has not prepared it. The slow path below clears the dirty flag.
    ASSERT_TRUE(world.renderer->GetDirtyAABB());
    ASSERT_NE(-1, world.renderer->m_ManagerHandle);
    EXPECT_TRUE(world.Manager().NeedsPreparation(world.renderer->m_ManagerHandle));
    world.renderer->UpdateTransformInfo();
    EXPECT_FALSE(world.renderer->GetDirtyAABB());
    // The bar from y = 0 to 1 in the root's space; the unused bone adds nothing.
    const AABB& local = world.renderer->GetLocalAABBField();
    EXPECT_NEAR(0.5f, local.m_Center.y, 1e-5f);
    EXPECT_NEAR(0.5f, local.m_Extent.y, 1e-5f);
    // The root stands at x = 5 and the bar has no width in x, so the world box is centred on 5
    // although the local box is relative to the root.
    EXPECT_NEAR(5.0f, world.renderer->GetTransformInfo().worldAABB.m_Center.x, 1e-5f);
    // One bone per vertex: no bit of value 2.
    EXPECT_EQ(0u, world.renderer->GetTransformInfo().transformType & 2u);
    // Two bones per vertex turns on the bit of value 2 in the transform type. The type is
    // refreshed by UpdateTransformInfo, so the check comes after another call to it.
    world.renderer->SetQuality(2);
    world.renderer->UpdateTransformInfo();
    EXPECT_EQ(2u, world.renderer->GetTransformInfo().transformType & 2u);
}

TEST(SkinnedMeshRenderer, PreparedBoundsMatchTheSlowPathAndFollowTheBones)
{
    SkinnedWorld world;
    world.renderer->UpdateTransformInfo(); // clears the dirty box
    // With this flag the prepared bounds are gathered from the bones, seen below as
    // boundsFromBones being 1. A renderer with a fixed local box and without the flag is prepared
    // with 0 there.
    world.renderer->SetUpdateWhenOffscreen(true);
    const int handle = world.renderer->m_ManagerHandle;
    // Bone 1 rises from y = 1 to y = 3 while bone 0 stays at 0. The box then runs from 0 to 3,
    // which gives the centre 1.5 and the extent 1.5 expected below.
    world.bone1->QueryTransform()->SetLocalPosition(Vector3f(0, 3, 0));
    RenderManager::UpdateAllRenderers();
    ASSERT_FALSE(world.Manager().NeedsPreparation(handle));
    const SkinnedMeshRendererManager::PreparedRendererInfo& info = *world.Manager().GetPreparedInfo(handle);
    EXPECT_EQ(1, info.boundsFromBones);
    EXPECT_EQ(1, info.hasAnyBone);
    EXPECT_EQ(2u, info.boneBoundsCount); // bone 2 is used by no vertex
    EXPECT_EQ(4u, info.matrixCount);     // entry 0, then root, bone0, bone1 of one hierarchy
    // The box is copied by value because the slow path run later in this test writes its own
    // result into the same transform info.
    const AABB prepared = world.renderer->GetTransformInfo().worldAABB;
    EXPECT_NEAR(1.5f, prepared.m_Center.y, 1e-4f);
    EXPECT_NEAR(1.5f, prepared.m_Extent.y, 1e-4f);
    // The renderer scene holds its own array of boxes, indexed by scene handle. The update must
    // write the new box there too, or the scene would go on using the old one.
    const AABB& sceneBox = GetRendererScene().GetBoundingBoxes()[world.renderer->GetSceneHandle()];
    EXPECT_NEAR(prepared.m_Center.y, sceneBox.m_Center.y, 1e-6f);
    world.renderer->UpdateTransformInfo();
    const AABB slow = world.renderer->GetTransformInfo().worldAABB;
    for (int axis = 0; axis < 3; axis++)
    {
        EXPECT_NEAR(slow.m_Center[axis], prepared.m_Center[axis], 1e-4f) << axis;
        EXPECT_NEAR(slow.m_Extent[axis], prepared.m_Extent[axis], 1e-4f) << axis;
    }
}

// The prepared bounds under rotated, scaled and mirrored bones and roots, against the
// transforms' own world positions: each vertex sits at its bone's origin, so the world box
// spans the two bone positions, and the local box is that box seen from the root's position
// and rotation.
TEST(SkinnedMeshRenderer, PreparedBoundsFollowRotatedScaledAndMirroredBones)
{
    // One set of local transforms for the chain. Bone 0 is left at the root's origin, so it has no
    // position here.
    struct Pose
    {
        Quaternionf rootRotation;
        Vector3f rootScale;
        Quaternionf bone0Rotation;
        Vector3f bone0Scale;
        Vector3f bone1Position;
        Vector3f bone1Scale;
    };
    // The sine and cosine of 45 degrees. A quaternion stores half angles, so (0, h, 0, h) is a
    // turn of 90 degrees about y.
    const float h = std::sqrt(0.5f);
    // The first pose is a plain one: the bones stand at (5, 0, 0) and (5, 2, 0), so the world box
    // has centre (5, 1, 0) and extent (0, 1, 0). The next two add rotations with uneven scales on
    // the root or on bone 0, and the last has negative scales on the root and both bones. Bone 1's
    // own scale must not change the box, since its vertex lies at the bone's origin.
    const Pose poses[] = {
        {Quaternionf::identity(), Vector3f(1, 1, 1), Quaternionf::identity(), Vector3f(1, 1, 1), Vector3f(0, 2, 0),
         Vector3f(1, 1, 1)},
        {Quaternionf(0, h, 0, h), Vector3f(2, 1, 3), Quaternionf(h, 0, 0, h), Vector3f(1, 1, 1), Vector3f(1, 2, 0),
         Vector3f(4, 4, 4)},
        {Quaternionf(0.5f, 0.5f, 0.5f, 0.5f), Vector3f(1, 1, 1), Quaternionf(0, 0, h, h), Vector3f(0.5f, 3, 1),
         Vector3f(0, 1, 2), Vector3f(1, 1, 1)},
        {Quaternionf(0, 0, 0.6f, 0.8f), Vector3f(-1, 2, 1), Quaternionf(0.6f, 0, 0, 0.8f), Vector3f(1, -2, 1),
         Vector3f(3, -1, 0.5f), Vector3f(-1, -1, -1)},
    };
    SkinnedWorld world;
    world.renderer->UpdateTransformInfo(); // clears the dirty box
    world.renderer->SetUpdateWhenOffscreen(true);
    RenderManager::UpdateAllRenderers(); // prepares it
    Transform& root = *world.root->QueryTransform();
    Transform& bone0 = *world.bone0->QueryTransform();
    Transform& bone1 = *world.bone1->QueryTransform();
    for (size_t i = 0; i < sizeof(poses) / sizeof(poses[0]); i++)
    {
        const Pose& pose = poses[i];
        // Every field is assigned again for each pose, so nothing is left over from the one
        // before. The preparation made above must survive these changes, as only local rotations,
        // scales and positions change and the hierarchy does not.
        root.SetLocalRotation(pose.rootRotation);
        root.SetLocalScale(pose.rootScale);
        bone0.SetLocalRotation(pose.bone0Rotation);
        bone0.SetLocalScale(pose.bone0Scale);
        bone1.SetLocalPosition(pose.bone1Position);
        bone1.SetLocalScale(pose.bone1Scale);
        RenderManager::UpdateAllRenderers();
        ASSERT_FALSE(world.Manager().NeedsPreparation(world.renderer->m_ManagerHandle)) << i;
        const TransformInfo& info = world.renderer->GetTransformInfo();

        // The expected box comes from the transforms' positions alone and shares no step with the
        // renderer's bounds code.
        MinMaxAABB span;
        span.Encapsulate(bone0.GetPosition());
        span.Encapsulate(bone1.GetPosition());
        const AABB expectedWorld(span);
        Matrix4x4f toRoot;
        // The inverse holds position and rotation without scale, because the local box is measured
        // in the root's unscaled space.
        toRoot.SetTRInverse(root.GetPosition(), root.GetRotation());
        const Vector3f expectedLocalCentre = toRoot.MultiplyPoint3(expectedWorld.m_Center);
        for (int axis = 0; axis < 3; axis++)
        {
            // A box keeps its axes when it is turned, so each new extent is the sum of the old
            // extents weighted by the absolute entries of one matrix row. For the 90 degree turn
            // about y, the local x extent is the world z extent. Without the absolute values,
            // terms could cancel and the box would come out too small.
            const float expectedLocalExtent = std::fabs(toRoot.Get(axis, 0)) * expectedWorld.m_Extent.x +
                                              std::fabs(toRoot.Get(axis, 1)) * expectedWorld.m_Extent.y +
                                              std::fabs(toRoot.Get(axis, 2)) * expectedWorld.m_Extent.z;
            EXPECT_NEAR(expectedWorld.m_Center[axis], info.worldAABB.m_Center[axis], 1e-4f) << i << " " << axis;
            EXPECT_NEAR(expectedWorld.m_Extent[axis], info.worldAABB.m_Extent[axis], 1e-4f) << i << " " << axis;
            EXPECT_NEAR(expectedLocalCentre[axis], info.localAABB.m_Center[axis], 1e-4f) << i << " " << axis;
            EXPECT_NEAR(expectedLocalExtent, info.localAABB.m_Extent[axis], 1e-4f) << i << " " << axis;
        }
    }
}

// Renderers whose own transform moved (the dispatch jobs) and renderers whose bones alone
// moved (the finalize step's jobs), more of them than jobs: on workers each ends with
// exactly what the same update gives on the main thread alone, and with the slow path's
// boxes.
TEST(SkinnedMeshRenderer, ManyRenderersUpdatedOnWorkersMatchTheMainThreadAndTheSlowPath)
{
    // The plain camera world is used because the 70 rigs share one mesh. The test therefore has to
    // detach and destroy that mesh itself at the end.
    CameraWorld world;
    Mesh* mesh = MakeTwoBoneMesh(2);
    struct Rig
    {
        Transform* root;
        Transform* bone0;
        Transform* bone1;
        SkinnedMeshRenderer* renderer;
    };
    std::vector<Rig> rigs;
    for (int i = 0; i < 70; i++)
    {
        // A grid ten wide with a spacing of 3. Rig 37, for example, stands at x = 21 and z = 9, so
        // no two rigs share a position.
        const Vector3f at(float(i % 10) * 3.0f, 0.0f, float(i / 10) * 3.0f);
        Rig rig;
        rig.root = world.MakeObject("Root", at).QueryTransform();
        rig.bone0 = world.MakeObject("Bone0", at).QueryTransform();
        rig.bone1 = world.MakeObject("Bone1", at + Vector3f(0, 1, 0)).QueryTransform();
        rig.bone0->SetParent(rig.root);
        rig.bone1->SetParent(rig.bone0);
        GameObject& owner = rig.root->GetGameObject();
        rig.renderer = static_cast<SkinnedMeshRenderer*>(AddComponent(owner, TypeOf<SkinnedMeshRenderer>()));
        dynamic_array<PPtr<Transform>> bones(kMemTempAlloc);
        bones.push_back(PPtr<Transform>(rig.bone0));
        bones.push_back(PPtr<Transform>(rig.bone1));
        rig.renderer->SetBones(bones);
        rig.renderer->SetMesh(PPtr<Mesh>(mesh));
        // The slow path runs once before the offscreen flag is set, since a renderer whose local
        // box is dirty is not prepared.
        rig.renderer->UpdateTransformInfo();
        rig.renderer->SetUpdateWhenOffscreen(true);
        rigs.push_back(rig);
    }
    RenderManager::UpdateAllRenderers(); // prepares them all
    // The pose depends on the index alone and is set with absolute values, so applying it twice
    // gives the same transforms. This makes it fair to compare the two runs for exact equality.
    auto pose = [&rigs]()
    {
        for (size_t i = 0; i < rigs.size(); i++)
        {
            const float turn = 0.05f * float(i);
            if (i % 3 == 0)
                rigs[i].root->SetLocalRotation(Quaternionf(0.0f, std::sin(turn), 0.0f, std::cos(turn)));
            // Rigs whose index is not a multiple of 3 get bone changes alone and leave their root
            // untouched. In this way both kinds of movement are mixed within one update.
            rigs[i].bone0->SetLocalRotation(Quaternionf(std::sin(turn), 0.0f, 0.0f, std::cos(turn)));
            rigs[i].bone1->SetLocalPosition(Vector3f(0.1f * float(i % 7), 1.0f, 0.0f));
        }
    };
    pose();
    RenderManager::UpdateAllRenderers();
    // The results are copied by value, because the update on the workers writes into the same
    // renderers.
    std::vector<TransformInfo> alone;
    for (const Rig& rig : rigs)
        alone.push_back(rig.renderer->GetTransformInfo());

    CreateJobQueue("Orrery Job System", "Worker Thread", 3);
    pose();
    RenderManager::UpdateAllRenderers();
    // The queue is taken down before anything is checked, so the checks and the slow path below
    // run without workers.
    DestroyJobQueue();
    const AABB* sceneBoxes = GetRendererScene().GetBoundingBoxes();
    for (size_t i = 0; i < rigs.size(); i++)
    {
        SkinnedMeshRenderer& renderer = *rigs[i].renderer;
        ASSERT_FALSE(SkinnedMeshRendererManager::s_Instance->NeedsPreparation(renderer.m_ManagerHandle)) << i;
        const TransformInfo& info = renderer.GetTransformInfo();
        for (int k = 0; k < 16; k++)
            EXPECT_EQ(alone[i].worldMatrix.m_Data[k], info.worldMatrix.m_Data[k]) << i << " " << k;
        for (int axis = 0; axis < 3; axis++)
        {
            // Exact equality is intended here: both runs do the same arithmetic per renderer, and
            // only the thread may differ. The comparison with the slow path further down allows
            // 1e-4.
            EXPECT_EQ(alone[i].worldAABB.m_Center[axis], info.worldAABB.m_Center[axis]) << i;
            EXPECT_EQ(alone[i].worldAABB.m_Extent[axis], info.worldAABB.m_Extent[axis]) << i;
            EXPECT_EQ(alone[i].localAABB.m_Center[axis], info.localAABB.m_Center[axis]) << i;
            EXPECT_EQ(alone[i].localAABB.m_Extent[axis], info.localAABB.m_Extent[axis]) << i;
            EXPECT_EQ(info.worldAABB.m_Center[axis], sceneBoxes[renderer.GetSceneHandle()].m_Center[axis]) << i;
        }
        EXPECT_EQ(alone[i].transformType, info.transformType) << i;
        // Kept as a copy, since the next call replaces the renderer's transform info with the slow
        // path's result.
        const AABB prepared = info.worldAABB;
        renderer.UpdateTransformInfo();
        for (int axis = 0; axis < 3; axis++)
        {
            EXPECT_NEAR(renderer.GetTransformInfo().worldAABB.m_Center[axis], prepared.m_Center[axis], 1e-4f) << i;
            EXPECT_NEAR(renderer.GetTransformInfo().worldAABB.m_Extent[axis], prepared.m_Extent[axis], 1e-4f) << i;
        }
    }
    // Every renderer drops the shared mesh before it is destroyed.
    for (const Rig& rig : rigs)
        rig.renderer->SetMesh(PPtr<Mesh>());
    DestroySingleObject(mesh);
}

// More renderers than the threads' ranges hold runs, posed anew each update, on one worker
// count and then another (the ranges cut anew), with their bones alone moved (the finalize
// step) or their roots too (the dispatch step): every renderer is refreshed each time,
// whichever thread takes its run, and ends with its own bones' box.
TEST(SkinnedMeshRenderer, RenderersRefreshedOnWorkersEachUpdateWhateverThreadTakesThem)
{
    CameraWorld world;
    Mesh* mesh = MakeTwoBoneMesh(2);
    std::vector<Transform*> roots, bones0, bones1;
    std::vector<SkinnedMeshRenderer*> renderers;
    for (int i = 0; i < 300; i++)
    {
        const Vector3f at(float(i % 20) * 3.0f, 0.0f, float(i / 20) * 3.0f);
        Transform* root = world.MakeObject("Root", at).QueryTransform();
        Transform* bone0 = world.MakeObject("Bone0", at).QueryTransform();
        Transform* bone1 = world.MakeObject("Bone1", at + Vector3f(0, 1, 0)).QueryTransform();
        bone0->SetParent(root);
        bone1->SetParent(bone0);
        auto* renderer =
            static_cast<SkinnedMeshRenderer*>(AddComponent(root->GetGameObject(), TypeOf<SkinnedMeshRenderer>()));
        dynamic_array<PPtr<Transform>> bones(kMemTempAlloc);
        bones.push_back(PPtr<Transform>(bone0));
        bones.push_back(PPtr<Transform>(bone1));
        renderer->SetBones(bones);
        renderer->SetMesh(PPtr<Mesh>(mesh));
        renderer->UpdateTransformInfo();
        renderer->SetUpdateWhenOffscreen(true);
        roots.push_back(root);
        bones0.push_back(bone0);
        bones1.push_back(bone1);
        renderers.push_back(renderer);
    }
    RenderManager::UpdateAllRenderers(); // prepares them all
    // Runs with the same worker count follow each other, then the count goes up, down to one and
    // back to three. Any state kept between updates for splitting the work therefore meets both an
    // unchanged and a changed number of threads, with and without moving roots.
    const struct
    {
        int workers;
        bool rootsMove;
    } updates[] = {{3, false}, {3, false}, {6, false}, {6, true}, {6, true}, {1, true}, {3, false}};
    for (int update = 0; update < int(sizeof(updates) / sizeof(updates[0])); update++)
    {
        // A new queue is made for each update, so the worker count can differ from the last one.
        // It is destroyed again before the results are read.
        CreateJobQueue("Orrery Job System", "Worker Thread", updates[update].workers);
        for (size_t i = 0; i < renderers.size(); i++)
        {
            if (updates[update].rootsMove)
            {
                // The angle depends on the update as well as on the renderer, so two updates in a
                // row that move the roots do not give a root the same rotation.
                const float turn = 0.01f * float(i) + 0.2f * float(update);
                roots[i]->SetLocalRotation(Quaternionf(0.0f, std::sin(turn), 0.0f, std::cos(turn)));
            }
            // Renderer 100 in update 2 gets (3, 1, 1). From one update to the next, x grows by 1
            // and z by 0.5, so a renderer that was skipped would keep a box far outside the
            // tolerance of 1e-4.
            bones1[i]->SetLocalPosition(Vector3f(0.01f * float(i) + float(update), 1.0f, 0.5f * float(update)));
        }
        RenderManager::UpdateAllRenderers();
        DestroyJobQueue();
        for (size_t i = 0; i < renderers.size(); i++)
        {
            ASSERT_FALSE(SkinnedMeshRendererManager::s_Instance->NeedsPreparation(renderers[i]->m_ManagerHandle));
            // Each vertex lies at its bone's origin, so the two bone positions span the whole box.
            MinMaxAABB span;
            span.Encapsulate(bones0[i]->GetPosition());
            span.Encapsulate(bones1[i]->GetPosition());
            const AABB expected(span);
            const AABB& box = renderers[i]->GetTransformInfo().worldAABB;
            for (int axis = 0; axis < 3; axis++)
            {
                // ASSERT stops at the first wrong box, where EXPECT could print thousands of lines
                // from 300 renderers over seven updates.
                ASSERT_NEAR(expected.m_Center[axis], box.m_Center[axis], 1e-4f) << update << " " << i;
                ASSERT_NEAR(expected.m_Extent[axis], box.m_Extent[axis], 1e-4f) << update << " " << i;
            }
        }
    }
    for (SkinnedMeshRenderer* renderer : renderers)
        renderer->SetMesh(PPtr<Mesh>());
    DestroySingleObject(mesh);
}

TEST(SkinnedMeshRenderer, EveryBoneBoxSkippedTakesTheLocalBoxInsteadOfAnEmptyOne)
{
    SkinnedWorld world;
    // Weights on bone 2 alone, then remove the vertex use: all boxes empty.
    world.renderer->SetUpdateWhenOffscreen(true);
    // Setting the local box also clears its dirty flag, which allows the preparation. It is also
    // the box that must be used once no bone contributes.
    world.renderer->SetLocalAABB(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
    Mesh& mesh = *world.mesh;
    mesh.GetCachedBonesBounds();
    // The getter returns a const reference to the mesh's own cache. The cast lets the test empty
    // the boxes in place, so the renderer then reads the emptied ones.
    std::vector<MinMaxAABB>& boxes = const_cast<std::vector<MinMaxAABB>&>(mesh.GetCachedBonesBounds());
    for (MinMaxAABB& box : boxes)
        box = MinMaxAABB();
    const int handle = world.renderer->m_ManagerHandle;
    world.bone0->QueryTransform()->SetLocalPosition(Vector3f(0, 0, 1));
    RenderManager::UpdateAllRenderers();
    ASSERT_FALSE(world.Manager().NeedsPreparation(handle));
    // Empty bone boxes are left out of the preparation, so the count is 0 although the mesh still
    // has three bind poses.
    EXPECT_EQ(0u, world.Manager().GetPreparedInfo(handle)->boneBoundsCount);
    const AABB& box = world.renderer->GetTransformInfo().worldAABB;
    for (int axis = 0; axis < 3; axis++)
    {
        // Merging no boxes would leave an empty minimum and maximum, which give no usable centre
        // or extent. The result must be the box set above, moved with the root: centre x = 5 and
        // extent 1 on each axis.
        EXPECT_TRUE(std::isfinite(box.m_Center[axis]) && std::isfinite(box.m_Extent[axis])) << axis;
        EXPECT_NEAR(1.0f, box.m_Extent[axis], 1e-5f) << axis;
    }
    EXPECT_NEAR(5.0f, box.m_Center.x, 1e-5f);
}

TEST(SkinnedMeshRenderer, PreparationWaitsForTheDirtyBoxAndBreaksOnReparenting)
{
    SkinnedWorld world;
    const int handle = world.renderer->m_ManagerHandle;
    EXPECT_FALSE(world.Manager().TryPrepareSingleRenderer(handle)); // dirty box
    // An explicit local box ends the dirty state, so the same call that was refused above now
    // succeeds. The offscreen flag is not set, so the bounds follow this box and not the bones.
    world.renderer->SetLocalAABB(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
    ASSERT_TRUE(world.Manager().TryPrepareSingleRenderer(handle));
    EXPECT_EQ(0, world.Manager().GetPreparedInfo(handle)->boundsFromBones);
    GameObject& above = world.MakeObject("Above", Vector3f(0, 0, 0));
    // Placing the root under a new parent changes the hierarchy the preparation was built on. The
    // preparation must be gone at once, without waiting for the next update.
    world.root->QueryTransform()->SetParent(above.QueryTransform());
    EXPECT_TRUE(world.Manager().NeedsPreparation(handle));
    EXPECT_EQ(nullptr, world.Manager().GetPreparedInfo(handle));
}

TEST(SkinnedMeshRenderer, FreedHandlesAreReusedAndStartUnprepared)
{
    SkinnedWorld world;
    const int handle = world.renderer->m_ManagerHandle;
    world.renderer->SetLocalAABB(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
    world.Manager().TryPrepareSingleRenderer(handle);
    // Disabling the renderer gives its handle back to the manager, and the field becomes -1 so
    // that the old number is not used again by this renderer.
    world.renderer->SetEnabled(false);
    EXPECT_EQ(-1, world.renderer->m_ManagerHandle);
    GameObject& other = world.MakeObject("Other", Vector3f(0, 0, 0));
    SkinnedMeshRenderer& second =
        *static_cast<SkinnedMeshRenderer*>(AddComponent(other, TypeOf<SkinnedMeshRenderer>()));
    // The new component receives the number just freed. The preparation made for the first
    // renderer must not carry over, and the visible state must start as false.
    EXPECT_EQ(handle, second.m_ManagerHandle);
    EXPECT_TRUE(world.Manager().NeedsPreparation(handle));
    EXPECT_FALSE(world.Manager().IsVisible(handle));
}

TEST(SkinnedMeshRenderer, SkinningStepDeformsOnlyVisibleOrOffscreenRenderers)
{
    SkinnedWorld world;
    world.renderer->UpdateTransformInfo();
    dynamic_array<SkinnedMeshRenderer*> skinned(kMemTempAlloc);
    // The renderer is neither visible nor set to update offscreen, so it is left out of the list
    // and no vertices are produced.
    world.Manager().UpdateAllSkinnedMeshes(SkinnedMeshRenderer::kUpdateRendering, &skinned);
    EXPECT_TRUE(skinned.empty());
    EXPECT_TRUE(world.renderer->GetSkinnedVertices().empty());

    world.renderer->SetUpdateWhenOffscreen(true);
    world.bone1->QueryTransform()->SetLocalPosition(Vector3f(2, 1, 0));
    world.Manager().UpdateAllSkinnedMeshes(SkinnedMeshRenderer::kUpdateRendering, &skinned);
    ASSERT_EQ(1u, skinned.size());
    // Vertices in the root's unscaled space: vertex 1 follows bone 1.
    const Vector3f v1 = SkinnedVertex(*world.renderer, *world.mesh, 1);
    EXPECT_NEAR(2.0f, v1.x, 1e-5f);
    EXPECT_NEAR(1.0f, v1.y, 1e-5f);
    EXPECT_NEAR(0.0f, SkinnedVertex(*world.renderer, *world.mesh, 0).y, 1e-5f);
    EXPECT_FALSE(world.renderer->DoesQualifyForGPUSkinning());
}

// Many renderers skinned in one step deform in jobs: each gets its own pose and
// only its own vertices, whichever job (of uneven runs) deforms it.
TEST(SkinnedMeshRenderer, RenderersSkinnedTogetherEachKeepTheirOwnPose)
{
    SkinnedWorld world;
    world.renderer->SetUpdateWhenOffscreen(true);
    // Renderer 0 gets a negative x, and the others get 0.5 times their index, so each expected
    // position is unique and a swapped pose would show.
    world.bone1->QueryTransform()->SetLocalPosition(Vector3f(-1, 1, 0));
    std::vector<SkinnedMeshRenderer*> renderers{world.renderer};
    for (int k = 1; k <= 40; k++)
    {
        const Vector3f at(10.0f * float(k), 0, 0);
        GameObject& root = world.MakeObject("Root", at);
        GameObject& bone0 = world.MakeObject("Bone0", at);
        GameObject& bone1 = world.MakeObject("Bone1", at);
        bone0.QueryTransform()->SetParent(root.QueryTransform());
        bone1.QueryTransform()->SetParent(bone0.QueryTransform());
        // The root is at 10 times k, but the vertices are in the root's space, so just this local
        // offset shows up in them. For k = 4 the root is at x = 40 and vertex 1 must have x = 2.
        bone1.QueryTransform()->SetLocalPosition(Vector3f(0.5f * float(k), 1, 0));
        SkinnedMeshRenderer& renderer =
            *static_cast<SkinnedMeshRenderer*>(AddComponent(root, TypeOf<SkinnedMeshRenderer>()));
        dynamic_array<PPtr<Transform>> bones(kMemTempAlloc);
        bones.push_back(PPtr<Transform>(bone0.QueryTransform()));
        bones.push_back(PPtr<Transform>(bone1.QueryTransform()));
        bones.push_back(PPtr<Transform>());
        renderer.SetBones(bones);
        renderer.SetMesh(PPtr<Mesh>(k == 7 ? nullptr : world.mesh)); // one without a mesh among them
        renderer.SetQuality(1);
        renderer.SetUpdateWhenOffscreen(true);
        renderers.push_back(&renderer);
    }
    for (SkinnedMeshRenderer* renderer : renderers)
        renderer->UpdateTransformInfo();
    dynamic_array<SkinnedMeshRenderer*> skinned(kMemTempAlloc);
    world.Manager().UpdateAllSkinnedMeshes(SkinnedMeshRenderer::kUpdateRendering, &skinned);
    // The renderer without a mesh still counts as one that was stepped, so the list has all 41
    // entries. It simply ends without vertices.
    EXPECT_EQ(renderers.size(), skinned.size());
    for (size_t k = 0; k < renderers.size(); k++)
    {
        SCOPED_TRACE(k);
        if (k == 7)
        {
            EXPECT_TRUE(renderers[k]->GetSkinnedVertices().empty());
            continue;
        }
        // The buffer must hold exactly the renderer's own two vertices, as would not be the case
        // if a job wrote into a shared or oversized range.
        ASSERT_EQ(size_t(2 * world.mesh->GetVertexData().GetStream(0).stride),
                  renderers[k]->GetSkinnedVertices().size());
        const Vector3f v1 = SkinnedVertex(*renderers[k], *world.mesh, 1);
        EXPECT_NEAR(k == 0 ? -1.0f : 0.5f * float(k), v1.x, 1e-5f);
        EXPECT_NEAR(1.0f, v1.y, 1e-5f);
        const Vector3f v0 = SkinnedVertex(*renderers[k], *world.mesh, 0);
        EXPECT_NEAR(0.0f, v0.x, 1e-5f);
        EXPECT_NEAR(0.0f, v0.y, 1e-5f);
    }
    // The loop starts at 1 because the fixture's destructor detaches renderer 0 and then destroys
    // the mesh they share.
    for (size_t k = 1; k < renderers.size(); k++)
        renderers[k]->SetMesh(PPtr<Mesh>());
}

TEST(SkinnedMeshRenderer, WithoutBonesOrAnAnimatorTheMeshKeepsItsBindPose)
{
    SkinnedWorld world;
    world.renderer->SetBones(dynamic_array<PPtr<Transform>>(kMemTempAlloc));
    world.renderer->SetUpdateWhenOffscreen(true);
    world.renderer->UpdateTransformInfo();
    // The transform is no longer in the renderer's bone list, so moving it must not affect the
    // vertices.
    world.bone1->QueryTransform()->SetLocalPosition(Vector3f(2, 1, 0));
    dynamic_array<SkinnedMeshRenderer*> skinned(kMemTempAlloc);
    world.Manager().UpdateAllSkinnedMeshes(SkinnedMeshRenderer::kUpdateRendering, &skinned);
    ASSERT_EQ(1u, skinned.size());
    // Not bone-skinned: deformed all the same (blend shapes would apply), the vertices where the mesh has them.
    ASSERT_FALSE(world.renderer->GetSkinnedVertices().empty());
    const Vector3f v1 = SkinnedVertex(*world.renderer, *world.mesh, 1);
    EXPECT_EQ(0.0f, v1.x);
    EXPECT_EQ(1.0f, v1.y);
}

// A vertex on bone 3 of a mesh with three bind poses would read a pose past the record:
// the renderer is refused and logged, alone and among others, and is not drawn.
TEST(SkinnedMeshRenderer, BoneIndicesPastTheBindPosesAreRefusedAndLogged)
{
    SkinnedWorld world;
    world.renderer->SetUpdateWhenOffscreen(true);
    world.renderer->UpdateTransformInfo();
    BoneWeights4 weights[2] = {};
    weights[0].weight[0] = 1.0f;
    weights[1].weight[0] = 1.0f;
    // Three bind poses allow the indices 0 to 2, so 3 is the first one out of range.
    weights[1].boneIndex[0] = 3;
    world.mesh->SetBoneWeights(weights, 2);
    // In the first pass the bad renderer is the only one to be skinned, and in the second a good
    // one joins it. The good renderer from the first pass stays in the world, but without a mesh
    // or the offscreen flag, so it does not add to the second count.
    for (int together : {1, 2})
    {
        SCOPED_TRACE(together);
        Mesh* good = MakeTwoBoneMesh();
        GameObject& other = world.MakeObject("Other", Vector3f(-5, 0, 0));
        SkinnedMeshRenderer& second =
            *static_cast<SkinnedMeshRenderer*>(AddComponent(other, TypeOf<SkinnedMeshRenderer>()));
        dynamic_array<PPtr<Transform>> bones(kMemTempAlloc);
        bones.push_back(PPtr<Transform>(other.QueryTransform()));
        bones.push_back(PPtr<Transform>(other.QueryTransform()));
        bones.push_back(PPtr<Transform>());
        second.SetBones(bones);
        second.SetMesh(PPtr<Mesh>(good));
        second.SetUpdateWhenOffscreen(together == 2);
        second.UpdateTransformInfo();

        LogCapture log;
        dynamic_array<SkinnedMeshRenderer*> skinned(kMemTempAlloc);
        world.Manager().UpdateAllSkinnedMeshes(SkinnedMeshRenderer::kUpdateRendering, &skinned);
        // The refused renderer is still listed, and the refusal shows in its empty vertices and in
        // the log. The good renderer is deformed as usual when it takes part.
        EXPECT_EQ(size_t(together), skinned.size());
        EXPECT_EQ(1u, log.CountContaining("Bone weights do not match bones."));
        EXPECT_TRUE(world.renderer->GetSkinnedVertices().empty());
        EXPECT_EQ(together == 2, !second.GetSkinnedVertices().empty());
        // Each pass makes its own mesh, so it is detached and destroyed before the next pass
        // begins.
        second.SetMesh(PPtr<Mesh>());
        DestroySingleObject(good);
    }
}
} // namespace skinned_mesh_renderer_tests

#include "Tools/DataBuilder/SkinnedContent.h"

namespace skinned_mesh_renderer_tests
{
TEST(SkinnedMeshRenderer, DataBuilderTubeIsSkinnedOnItsBoneChainAndFollowsTheTopBone)
{
    CameraWorld world;
    Mesh* tube = BuildSkinnedTubeMesh(3);
    ASSERT_EQ(3u, tube->GetBindposes().size());
    ASSERT_EQ(3u, tube->GetBoneNameHashes().size());
    ASSERT_EQ(1u, tube->GetBlendShapeData().channels.size());
    EXPECT_EQ(2, tube->GetBlendShapeData().channels[0].frameCount);
    ASSERT_TRUE(tube->VerifyBoneIndices(3));

    GameObject& go = world.MakeObject("Tube", Vector3f(0, 0, 0));
    std::vector<GameObject*> bones;
    SkinnedMeshRenderer* renderer = AddSkinnedTube(go, *tube, 3, true, bones);
    ASSERT_NE(nullptr, renderer);
    ASSERT_EQ(3u, bones.size());
    // The bones form a chain, each one unit above its parent, which puts bone 2 at y = 2.
    EXPECT_EQ(bones[1]->QueryTransform(), bones[2]->QueryTransform()->GetParent());
    EXPECT_NEAR(2.0f, bones[2]->QueryTransform()->GetPosition().y, 1e-5f);

    // The top bone moves sideways: the top ring follows, the bottom ring stays.
    bones[2]->QueryTransform()->SetLocalPosition(Vector3f(1, 1, 0));
    RenderManager::UpdateAllRenderers();
    SkinnedMeshRendererManager::s_Instance->UpdateAllSkinnedMeshes(SkinnedMeshRenderer::kUpdateRendering);
    const int last = int(tube->GetVertexCount()) - 1;
    // The last vertex is the eighth of the top ring, at 7/8 of a full turn with a radius of 0.25.
    // Its x is 1 + 0.25 * cos(315 degrees), about 1.177. Vertex 0 lies at angle zero on the bottom
    // ring and keeps x = 0.25.
    EXPECT_NEAR(1.0f + 0.25f * std::cos(6.2831853f * 7.0f / 8.0f), SkinnedVertex(*renderer, *tube, last).x, 1e-4f);
    EXPECT_NEAR(0.25f, SkinnedVertex(*renderer, *tube, 0).x, 1e-5f);
    AABB box;
    renderer->GetWorldAABB(box);
    // Before the move the tube reaches x = 0.25, and afterwards its top ring reaches 1.25. A right
    // edge beyond 1.2 shows that the bounds followed the bone.
    EXPECT_GT(box.m_Center.x + box.m_Extent.x, 1.2f);
    renderer->SetMesh(PPtr<Mesh>());
    DestroySingleObject(tube);
}
TEST(SkinnedMeshRenderer, AnimatorBindingRefusesBoneNameHashesThatMissABindPose)
{
    SkinnedWorld world;
    Mesh* mesh = MakeTwoBoneMesh(31);
    world.renderer->SetBones(dynamic_array<PPtr<Transform>>(kMemTempAlloc));
    // This replaces the fixture's mesh on the renderer, but world.mesh still points to the old
    // one, which the fixture's destructor frees. The new mesh must be freed by this test.
    world.renderer->SetMesh(PPtr<Mesh>(mesh));
    // There are 30 hashes for 31 bind poses, so one pose would have no bone name to be bound by.
    // The binding is refused and the cached bones stay empty.
    mesh->SetBoneNameHashes(std::vector<uint32_t>(30, 7u), 0);
    {
        LogCapture log;
        EXPECT_FALSE(world.renderer->CreateCachedAnimatorBinding());
        EXPECT_TRUE(log.Contains("Bones do not match bindpose."));
    }
    EXPECT_TRUE(world.renderer->GetCachedAnimatorBones().empty());

    // Matching counts but no animator above the renderer: no binding, no request, nothing logged.
    mesh->SetBoneNameHashes(std::vector<uint32_t>(31, 7u), 0);
    LogCapture log;
    EXPECT_FALSE(world.renderer->CreateCachedAnimatorBinding());
    CalculateSkinMatricesTask task;
    // A refused request must leave the task as it was constructed, which the null sharedMeshData
    // confirms. The allocating variant below returns null, so there is nothing to free.
    EXPECT_FALSE(world.renderer->PrepareSkinMatricesTask(task, 31, true, false, false));
    EXPECT_EQ(nullptr, task.sharedMeshData);
    alignas(16) Matrix4x4f poses[31];
    EXPECT_EQ(nullptr, world.renderer->CreateSkinMatricesTask(poses, 31, true, false));
    EXPECT_EQ(0u, log.Count());
    world.renderer->SetMesh(PPtr<Mesh>());
    DestroySingleObject(mesh);
}

TEST(SkinnedMeshRenderer, SkinMatrixRequestsAreReadiedOnlyForAlignedOutput)
{
    alignas(16) Matrix4x4f poses[2];
    CalculateSkinMatricesTask task;
    {
        LogCapture log;
        SkinnedMeshRenderer::ReadySkinMatricesTask(task, poses);
        EXPECT_EQ(0u, log.Count());
        EXPECT_EQ(poses, task.outPose);
    }
    LogCapture log;
    // Four bytes past a 16-byte boundary: still aligned for floats, but not for 16-byte vector
    // access.
    Matrix4x4f* shifted = reinterpret_cast<Matrix4x4f*>(reinterpret_cast<char*>(poses) + 4);
    SkinnedMeshRenderer::ReadySkinMatricesTask(task, shifted);
    EXPECT_TRUE(log.Contains("Skin matrices must be 16-byte aligned"));
}

// An animator stand-in: a component of the Animator type, the animation module's path lookup
// (hash n is skeleton node n) and its skin-matrix function (node n sits at x = spacing x n).
class NodeIndexAnimation : public IAnimation
{
public:
    void RegisterIAnimationBinding(const Orrery::Type&, int, IAnimationBinding*) override {}
    // A hash is used directly as a node index and cut to 16 bits, so the tests must use small
    // numbers. Every lookup succeeds.
    bool PathHashesToIndices(Orrery::Component&, const uint32_t* hashes, int count, uint16_t* out) override
    {
        for (int i = 0; i < count; ++i)
            out[i] = uint16_t(hashes[i]);
        return true;
    }
};

// The calls are counted so that a test can tell whether the skeleton was asked at all. The counter
// and the spacing are shared globals, so a test sets them before relying on them.
int g_SkinMatrixCalls = 0;
float g_NodeSpacing = 10.0f;
void SkeletonAlongX(CalculateSkinMatricesTask* task)
{
    g_SkinMatrixCalls++;
    for (int i = 0; i < task->boneCount; ++i)
    {
        Matrix4x4f m = Matrix4x4f::identity;
        // The translation is in world space and takes no account of the renderer's root. With a
        // spacing of 10, node 1 stands at x = 10 wherever the root is.
        m.Get(0, 3) = g_NodeSpacing * float(task->bonesIndices[i]);
        task->outPose[i] = m;
    }
    // A task that owns itself lives in job memory and must be destroyed and then freed by the
    // function that consumes it. The comma keeps both steps under the one condition. The task must
    // not be touched afterwards.
    if (task->ownsTask)
        task->~CalculateSkinMatricesTask(), ORRERY_FREE(kMemTempJobAlloc, task);
}

// A renderer without bone transforms under an animator is prepared the optimized way: its
// bounds come from the skeleton's matrices in the bounds update, as the slow path computes
// them, and the preparation goes with the animator.
TEST(SkinnedMeshRenderer, AnimatorDrivenRenderersArePreparedFromTheSkeletonUntilTheAnimatorGoes)
{
    NodeIndexAnimation animation;
    // Restores the two global hooks on every way out, including an early return from a failed
    // ASSERT. It is declared after the animation object, so the hooks are restored before that
    // object is destroyed.
    struct Installed
    {
        explicit Installed(IAnimation* animation)
        {
            SetIAnimation(animation);
            gCalculateAnimatorSkinMatricesFunc = &SkeletonAlongX;
        }
        ~Installed()
        {
            gCalculateAnimatorSkinMatricesFunc = previousFunc;
            SetIAnimation(previousAnimation);
        }
        // Member initializers run before the constructor's body, so the old values are saved
        // before the body replaces them.
        IAnimation* previousAnimation = GetIAnimation();
        CalculateAnimatorSkinMatricesFunc previousFunc = gCalculateAnimatorSkinMatricesFunc;
    } installed(&animation);
    SkinnedWorld world;
    g_NodeSpacing = 10.0f;
    gameobject_tests::FakeComponent* animator = gameobject_tests::NewComponent(kRuntimeTypeDecl_Animator, "animator");
    world.root->AddComponentInternal(animator);
    // The lookup above maps these hashes to nodes 0, 1 and 2, one for each bind pose.
    world.mesh->SetBoneNameHashes({0u, 1u, 2u}, 0u);
    world.renderer->SetBones(dynamic_array<PPtr<Transform>>(kMemTempAlloc));
    world.renderer->UpdateTransformInfo(); // clears the dirty box
    world.renderer->SetUpdateWhenOffscreen(true);
    // The second call computes the bounds again with the offscreen flag on, this time from the
    // skeleton's matrices.
    world.renderer->UpdateTransformInfo();

    // Slow path: vertex 0 on node 0 at x = 0, vertex 1 on node 1 at x = 10 (bone 2 is unused).
    const AABB slow = world.renderer->GetTransformInfo().worldAABB;
    EXPECT_NEAR(5.0f, slow.m_Center.x, 1e-4f);
    EXPECT_NEAR(5.0f, slow.m_Extent.x, 1e-4f);

    const int handle = world.renderer->m_ManagerHandle;
    g_NodeSpacing = 20.0f; // the skeleton moves: the bounds update must ask it again
    g_SkinMatrixCalls = 0;
    // Moving the root gives the update a changed transform to react to. The skeleton's matrices
    // are in world space, so the box itself must not shift with the root.
    world.root->QueryTransform()->SetLocalPosition(Vector3f(6, 0, 0));
    RenderManager::UpdateAllRenderers();
    ASSERT_FALSE(world.Manager().NeedsPreparation(handle));
    const SkinnedMeshRendererManager::PreparedRendererInfo& info = *world.Manager().GetPreparedInfo(handle);
    EXPECT_EQ(1, info.optimized);
    EXPECT_EQ(4u, info.matrixCount); // slot 0, then one per bind pose
    EXPECT_EQ(2u, info.boneBoundsCount);
    EXPECT_EQ(0u, info.boneCount);
    EXPECT_EQ(world.root->GetInstanceID(), info.rootInstanceID);
    // The exact number of calls is left open. At least one shows that the new bounds were not
    // taken from the old matrices.
    EXPECT_GE(g_SkinMatrixCalls, 1);
    const AABB prepared = world.renderer->GetTransformInfo().worldAABB;
    // With a spacing of 20 the vertices are at x = 0 and x = 20, which gives centre 10 and extent
    // 10. Matrices kept from the slow path would still give 5.
    EXPECT_NEAR(10.0f, prepared.m_Center.x, 1e-4f);
    EXPECT_NEAR(10.0f, prepared.m_Extent.x, 1e-4f);
    world.renderer->UpdateTransformInfo();
    const AABB again = world.renderer->GetTransformInfo().worldAABB;
    for (int axis = 0; axis < 3; axis++)
    {
        EXPECT_NEAR(again.m_Center[axis], prepared.m_Center[axis], 1e-4f) << axis;
        EXPECT_NEAR(again.m_Extent[axis], prepared.m_Extent[axis], 1e-4f) << axis;
    }

    // The animator is destroyed: the next update drops the preparation before any job runs
    // the request, and without an animator none is made again.
    DestroyObjectHighLevel(animator);
    // The counter is cleared after the animator is gone, so any call counted from here on would
    // come from a request that outlived it.
    g_SkinMatrixCalls = 0;
    world.root->QueryTransform()->SetLocalPosition(Vector3f(7, 0, 0));
    RenderManager::UpdateAllRenderers();
    EXPECT_EQ(nullptr, world.Manager().GetPreparedInfo(handle));
    EXPECT_TRUE(world.Manager().NeedsPreparation(handle));
    EXPECT_EQ(0, g_SkinMatrixCalls);
}
} // namespace skinned_mesh_renderer_tests
