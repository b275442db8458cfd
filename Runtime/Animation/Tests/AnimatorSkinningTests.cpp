// Skinning from an Animator's skeleton pose: the default pose placed at the
// animator's transform before the frame's write, the bone matrices relative to
// the root bone or global, and the errors that still leave every matrix written.
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController/AnimatorController.h"
#include "Runtime/Animation/Tests/AnimatorTestSupport.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/GenericAnimationBindingCache.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Director/Tests/DirectorTestSupport.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Graphics/Mesh/Renderer/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/Mesh/Skinning/AnimatorSkinMatrices.h"
#include "Runtime/Interfaces/IAnimation.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Checksum.h"
#include "Runtime/Utilities/Tests/LogCapture.h"
#include "Runtime/marionet/Tests/AvatarTestSupport.h"
#include "Runtime/marionet/animation/AvatarConstant.h"
#include "Runtime/marionet/skeleton/Skeleton.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace animator_skinning_tests
{
// A rod of six nodes 0.5 apart up its y axis, played without a transform hierarchy.
class AnimatorSkinningTest : public director_test::DirectorFixture
{
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(director_test::StartEngineOnce()); }
    void SetUp() override
    {
        DirectorFixture::SetUp();
        m_Avatar = Object::Produce<Avatar>(0, kMemAnimation);
        ASSERT_TRUE(m_Avatar->SetAsset(avatar_test_support::RodChain(m_Avatar->GetAllocator()), 512, {}));
        m_Rod = CreateGameObject("Rod", "Transform", nullptr);
        Transform& rod = *m_Rod->QueryTransform();
        rod.SetLocalPosition(Vector3f(10, 0, 0));
        rod.SetLocalRotation(Quaternionf(0, 0, 0.70710678f, 0.70710678f)); // a quarter about z: up is -x
        m_Animator = static_cast<Animator*>(AddComponent(*m_Rod, TypeOf<Animator>()));
        m_Animator->SetHasTransformHierarchy(false);
        m_Animator->SetAvatar(m_Avatar);
        m_Animator->Rebind(false);
    }
    void TearDown() override
    {
        if (m_Rod != nullptr)
            DestroyObjectHighLevel(m_Rod);
        GetDirectorManager().ProcessPlayStateChanges();
        DirectorFixture::TearDown();
        DestroySingleObject(m_Avatar);
    }
    CalculateSkinMatricesTask Task(bool global, Matrix4x4f* out)
    {
        CalculateSkinMatricesTask task;
        task.animator = m_Animator;
        task.bonesIndices = m_Bones;
        task.boneCount = 3;
        task.rootBoneIndex = 0;
        task.globalMatrices = global;
        const TransformAccess access = m_Rod->QueryTransform()->GetTransformAccess();
        task.hierarchy = access.hierarchy;
        task.hierarchyIndex = access.index;
        task.outPose = out;
        return task;
    }
    static Vector3f Translation(const Matrix4x4f& m) { return Vector3f(m.Get(0, 3), m.Get(1, 3), m.Get(2, 3)); }

    const uint16_t m_Bones[3] = {0, 3, 5};
    Avatar* m_Avatar = nullptr;
    GameObject* m_Rod = nullptr;
    Animator* m_Animator = nullptr;
};

TEST_F(AnimatorSkinningTest, BeforeTheWriteTheDefaultPoseAtTheTransformGivesRootRelativeOrGlobalMatrices)
{
    ASSERT_NE(nullptr, gCalculateAnimatorSkinMatricesFunc);
    ASSERT_TRUE(m_Animator->IsAvatarDataSetReady());
    Matrix4x4f relative[3];
    CalculateSkinMatricesTask task = Task(false, relative);
    gCalculateAnimatorSkinMatricesFunc(&task);
    // The root bone itself is the identity; node 3 sits 1.5 up the rod in the rod's own frame.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(i % 5 == 0 ? 1.0f : 0.0f, relative[0].m_Data[i], 1e-5f) << i;
    EXPECT_NEAR(0.0f, Translation(relative[1]).x, 1e-5f);
    EXPECT_NEAR(1.5f, Translation(relative[1]).y, 1e-5f);
    EXPECT_NEAR(2.5f, Translation(relative[2]).y, 1e-5f);

    Matrix4x4f global[3];
    task = Task(true, global);
    DoCalculateAnimatorSkinMatrices(&task);
    EXPECT_NEAR(10.0f, Translation(global[0]).x, 1e-5f);
    EXPECT_NEAR(8.5f, Translation(global[1]).x, 1e-5f); // up the rod is world -x
    EXPECT_NEAR(0.0f, Translation(global[1]).y, 1e-5f);
    EXPECT_NEAR(-1.0f, global[1].Get(0, 1), 1e-5f); // the rod's y axis along world -x
}

TEST_F(AnimatorSkinningTest, AnUnalignedArrayIsReportedAndWrittenTheSameAndNoPoseGivesIdentities)
{
    Matrix4x4f aligned[3];
    CalculateSkinMatricesTask task = Task(false, aligned);
    DoCalculateAnimatorSkinMatrices(&task);
    alignas(16) unsigned char bytes[sizeof(Matrix4x4f) * 3 + 4];
    Matrix4x4f* unaligned = reinterpret_cast<Matrix4x4f*>(bytes + 4);
    task = Task(false, unaligned);
    {
        LogCapture log;
        DoCalculateAnimatorSkinMatrices(&task);
        EXPECT_TRUE(log.Contains("Skin matrices must be 16-byte aligned"));
    }
    EXPECT_EQ(0, std::memcmp(aligned, bytes + 4, sizeof(aligned)));

    // With a transform hierarchy the output keeps no global pose.
    m_Animator->SetHasTransformHierarchy(true);
    m_Animator->Rebind(false);
    Matrix4x4f out[3];
    std::memset(static_cast<void*>(out), 0, sizeof(out));
    task = Task(false, out);
    LogCapture log;
    DoCalculateAnimatorSkinMatrices(&task);
    EXPECT_TRUE(log.Contains("no animated pose. thread failure."));
    for (const Matrix4x4f& m : out)
        EXPECT_EQ(1.0f, m.Get(0, 0) * m.Get(1, 1) * m.Get(2, 2) * m.Get(3, 3));
}
// Hash n names skeleton node n.
class NodeIndexAnimation : public IAnimation
{
public:
    void RegisterIAnimationBinding(const Orrery::Type&, int, IAnimationBinding*) override {}
    bool PathHashesToIndices(Orrery::Component&, const uint32_t* hashes, int count, uint16_t* outIndices) override
    {
        for (int i = 0; i < count; ++i)
            outIndices[i] = uint16_t(hashes[i]);
        return true;
    }
};

TEST_F(AnimatorSkinningTest, ARendererWithoutBoneTransformsIsPosedByItsAnimatorsSkeleton)
{
    IAnimation* previous = GetIAnimation();
    NodeIndexAnimation animation;
    SetIAnimation(&animation);
    // Two vertices at the origin, on bones 0 and 1 (nodes 0 and 3); bone 2 is node 5.
    Mesh* mesh = Object::Produce<Mesh>();
    const Vector3f positions[2] = {Vector3f(0, 0, 0), Vector3f(0, 0, 0)};
    BoneWeights4 weights[2] = {};
    weights[0].weight[0] = 1.0f;
    weights[1].weight[0] = 1.0f;
    weights[1].boneIndex[0] = 1;
    mesh->SetVertices(positions, 2);
    mesh->SetBoneWeights(weights, 2);
    const std::vector<Matrix4x4f> bind(3, Matrix4x4f::identity);
    mesh->SetBindposes(bind.data(), 3);
    mesh->SetBoneNameHashes({0u, 3u, 5u}, 0u);
    auto* renderer = static_cast<SkinnedMeshRenderer*>(AddComponent(*m_Rod, TypeOf<SkinnedMeshRenderer>()));
    renderer->SetMesh(PPtr<Mesh>(mesh));

    ASSERT_TRUE(renderer->CreateCachedAnimatorBinding());
    ASSERT_EQ(3u, renderer->GetCachedAnimatorBones().size());
    EXPECT_EQ(3, renderer->GetCachedAnimatorBones()[1]);
    EXPECT_EQ(0, renderer->GetCachedAnimatorRootIndex()); // the animator is on the renderer's object

    alignas(16) Matrix4x4f direct[3];
    CalculateSkinMatricesTask expected = Task(false, direct);
    gCalculateAnimatorSkinMatricesFunc(&expected);
    alignas(16) Matrix4x4f viaRenderer[3];
    CalculateSkinMatricesTask* task = renderer->CreateSkinMatricesTask(viaRenderer, 3, true, false);
    ASSERT_NE(nullptr, task);
    EXPECT_TRUE(task->ownsTask);
    gCalculateAnimatorSkinMatricesFunc(task); // frees the request and its mesh reference
    EXPECT_EQ(0, std::memcmp(direct, viaRenderer, sizeof(direct)));

    // The skinning step takes the same matrices: the vertex on bone 1 sits at node 3.
    ASSERT_TRUE(renderer->SkinMeshImmediate());
    Vector3f moved;
    const int stride = mesh->GetVertexData().GetStream(0).stride;
    std::memcpy(&moved, renderer->GetSkinnedVertices().data() + stride, sizeof(moved));
    EXPECT_NEAR(Translation(direct[1]).x, moved.x, 1e-5f);
    EXPECT_NEAR(Translation(direct[1]).y, moved.y, 1e-5f);
    EXPECT_NEAR(Translation(direct[1]).z, moved.z, 1e-5f);
    EXPECT_GT(Magnitude(Translation(direct[1])), 0.1f);

    // Without its animator the binding cannot be made again: no request.
    DestroyObjectHighLevel(m_Animator);
    m_Animator = nullptr;
    EXPECT_EQ(nullptr, renderer->CreateSkinMatricesTask(viaRenderer, 3, true, false));
    renderer->SetMesh(PPtr<Mesh>());
    DestroySingleObject(mesh);
    SetIAnimation(previous);
}

TEST_F(AnimatorSkinningTest, BonePathsMapToSkeletonNodesUntilOneIsMissing)
{
    OrreryEngine::Animation::MarionetAnimation animation;
    const marionet::skeleton::Skeleton& skeleton = *m_Animator->GetAvatarConstant()->m_AvatarSkeleton;
    const uint32_t hashes[3] = {skeleton.m_ID[4], 0x12345u, skeleton.m_ID[2]};
    uint16_t indices[3] = {7, 7, 7};
    {
        LogCapture log;
        EXPECT_FALSE(animation.PathHashesToIndices(*m_Animator, hashes, 3, indices));
        ASSERT_EQ(1u, log.Count());
        EXPECT_TRUE(log.Contains("The input bones do not match the skeleton of the Avatar("));
    }
    EXPECT_EQ(4, indices[0]);
    EXPECT_EQ(0xFFFF, indices[1]);
    EXPECT_EQ(7, indices[2]) << "nothing after the missing one";
    EXPECT_TRUE(animation.PathHashesToIndices(*m_Animator, hashes, 1, indices));
    EXPECT_TRUE(animation.PathHashesToIndices(*m_Animator, hashes, 0, indices));

    // With its own transforms the bones are real objects: no skeleton lookup.
    m_Animator->SetHasTransformHierarchy(true);
    indices[0] = 7;
    EXPECT_FALSE(animation.PathHashesToIndices(*m_Animator, hashes, 1, indices));
    EXPECT_EQ(7, indices[0]);
    m_Animator->SetHasTransformHierarchy(false);
}
// A 1 s clip holding node 3 of the rod at (0, 2, 0) from its parent: no transform
// is bound to it, so only the skeleton pose carries it.
AnimationClip* MakeRaisedSection()
{
    using namespace marionet;
    AnimationClip* clip = Object::Produce<AnimationClip>(0, kMemAnimation);
    clip_test_support::StreamBuilder stream;
    stream.Frame(0.0f, {{0, 0, 0, 0, 0}, {1, 0, 0, 0, 2}, {2, 0, 0, 0, 0}});
    stream.Close();
    animation::ClipMuscleConstant* muscle = memory::New<animation::ClipMuscleConstant>(clip->GetClipAllocator());
    muscle->m_Clip.Reset(clip_test_support::MakeClip(clip->GetClipAllocator(), stream.Words(), 3, {}, {}));
    clip->SetMuscleClip(muscle, 1024);
    OrreryEngine::Animation::GenericBinding position;
    position.typeID = 4; // Transform
    position.path = avatar_test_support::NodeID(3);
    position.attribute = 1; // local position
    clip->GetBindingConstant().genericBindings.push_back(position);
    clip->AwakeFromLoad(kDefaultAwakeFromLoad);
    return clip;
}

TEST_F(AnimatorSkinningTest, WithoutAHierarchyTheClipPosesTheSkeletonAndTheExposedTipFollowsIt)
{
    // The rod's child "Tip" names node 5 by its own name.
    marionet::animation::AvatarConstant& rig = const_cast<marionet::animation::AvatarConstant&>(*m_Avatar->GetAsset());
    const uint32_t nodes = rig.m_AvatarSkeleton->m_Count;
    uint32_t* names = marionet::memory::AllocateArray<uint32_t>(m_Avatar->GetAllocator(), nodes);
    for (uint32_t node = 0; node < nodes; ++node)
        names[node] = 0x7000u + node;
    names[5] = CRCDone(CRCFeed(CRCBegin(), "Tip", 3));
    rig.m_SkeletonNameIDArray.Reset(names);
    rig.m_SkeletonNameIDCount = nodes;
    GameObject* tip = CreateGameObject("Tip", "Transform", nullptr);
    tip->QueryTransform()->SetParent(m_Rod->QueryTransform());
    m_Rod->QueryTransform()->SetLocalScale(Vector3f(2, 2, 2));

    AnimationClip* raised = MakeRaisedSection();
    dynamic_array<PPtr<AnimationClip>> clips(kMemDynamicArray);
    clips.push_back(PPtr<AnimationClip>(raised));
    AnimatorController* controller = Object::Produce<AnimatorController>(0, kMemAnimation);
    ASSERT_TRUE(
        controller->SetAsset(animator_test_support::OneStateController(controller->GetAllocator()), 0, {}, clips));
    controller->AwakeFromLoad(kDefaultAwakeFromLoad);
    m_Animator->SetRuntimeAnimatorController(controller);
    animator_test_support::Frame(0.25f);
    ASSERT_TRUE(m_Animator->GetBindingsReady());

    // Nodes 0.5 apart but node 3 two up from node 2: the tip 4 up the rod, in the rod's own space
    // whatever its scale, so 8 up in the world, which is -x after the rod's quarter turn.
    const Vector3f local = tip->QueryTransform()->GetLocalPosition();
    EXPECT_NEAR(0.0f, local.x, 1e-4f);
    EXPECT_NEAR(4.0f, local.y, 1e-4f);
    EXPECT_NEAR(0.0f, local.z, 1e-4f);
    EXPECT_NEAR(10.0f - 8.0f, tip->QueryTransform()->GetPosition().x, 1e-3f);
    // The bone matrices come from the written pose now: node 3 at 3 up the rod, doubled by the
    // rod's scale (the root's inverse is rigid).
    ASSERT_TRUE(m_Animator->GetAvatarMemory()->m_SkeletonPoseOutputReady);
    alignas(16) Matrix4x4f relative[3];
    CalculateSkinMatricesTask task = Task(false, relative);
    gCalculateAnimatorSkinMatricesFunc(&task);
    EXPECT_NEAR(6.0f, Translation(relative[1]).y, 1e-4f);
    EXPECT_NEAR(8.0f, Translation(relative[2]).y, 1e-4f);

    // A destroyed exposed transform is left alone by the next write.
    DestroyObjectHighLevel(tip);
    animator_test_support::Frame(0.25f);
    EXPECT_TRUE(m_Animator->GetBindingsReady());
    DestroyObjectHighLevel(m_Rod);
    m_Rod = nullptr;
    GetDirectorManager().ProcessPlayStateChanges();
    DestroySingleObject(controller);
    DestroySingleObject(raised);
}
} // namespace animator_skinning_tests
