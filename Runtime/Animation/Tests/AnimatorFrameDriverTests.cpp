// The Animator's own per-frame driving around its graph: the root pose each
// root-motion step starts from, whichever parts of it the animator reads, and
// the order its write jobs give the animators sharing a hierarchy.
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController/AnimatorController.h"
#include "Runtime/Animation/Tests/AnimatorTestSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Messages.h"
#include "Runtime/BaseClasses/Tests/GameObjectTestSupport.h"
#include "Runtime/Director/Tests/DirectorTestSupport.h"
#include "Runtime/Interfaces/RootMotionData.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/marionet/animation/Avatar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace animator_frame_driver_tests
{
using namespace marionet;
using namespace marionet::animation;

struct BuiltinLog
{
    int count = 0;
    Quaternionf targetRotation;
} g_Builtin;

void OnMoveBuiltin(Object*, int, MessageData& data)
{
    RootMotionData* motion = data.GetData<RootMotionData*>();
    ASSERT_NE(nullptr, motion);
    ++g_Builtin.count;
    g_Builtin.targetRotation = motion->targetRotation;
    motion->didApply = true; // the stand-in body keeps the transform where it is
}

// A "Walker" with an Animator inside a "Room" the tests move, turn and scale between frames.
class AnimatorFrameDriverTest : public animator_test_support::AnimatorFixture
{
protected:
    void SetUp() override
    {
        AnimatorFixture::SetUp();
        g_Builtin = BuiltinLog();
        m_Room = CreateGameObject("Room", "Transform", nullptr);
        m_Walker = CreateGameObject("Walker", "Transform", nullptr);
        m_Walker->QueryTransform()->SetParent(m_Room->QueryTransform());
        GameObject* body = CreateGameObject("Body", "Transform", nullptr);
        body->QueryTransform()->SetParent(m_Walker->QueryTransform());
        GameObject* tip = CreateGameObject("Tip", "Transform", nullptr);
        tip->QueryTransform()->SetParent(body->QueryTransform());
    }
    void TearDown() override
    {
        DestroyObjectHighLevel(m_Room);
        AnimatorFixture::TearDown();
    }
    Animator& AddAnimator(AnimationClip* clip, bool applyRootMotion)
    {
        m_Clips.push_back(clip);
        dynamic_array<PPtr<AnimationClip>> clips(kMemDynamicArray);
        clips.push_back(PPtr<AnimationClip>(clip));
        AnimatorController* controller = Object::Produce<AnimatorController>(0, kMemAnimation);
        m_Controllers.push_back(controller);
        EXPECT_TRUE(
            controller->SetAsset(animator_test_support::OneStateController(controller->GetAllocator()), 0, {}, clips));
        controller->AwakeFromLoad(kDefaultAwakeFromLoad);
        Animator* animator = static_cast<Animator*>(AddComponent(*m_Walker, TypeOf<Animator>()));
        EXPECT_NE(nullptr, animator);
        animator->SetApplyRootMotion(applyRootMotion);
        animator->SetRuntimeAnimatorController(controller);
        return *animator;
    }
    // The room's pose of frame `i`: a different turn, non-uniform scale and place each frame.
    void PlaceRoom(int i)
    {
        Transform& room = *m_Room->QueryTransform();
        const float angle = 0.3f * float(i + 1);
        room.SetLocalPosition(Vector3f(float(i), 2.0f, -1.0f));
        room.SetLocalRotation(Quaternionf(0.0f, std::sin(angle), 0.0f, std::cos(angle)));
        room.SetLocalScale(Vector3f(1.0f + 0.5f * float(i), 2.0f, 1.0f + float(i)));
    }
    Transform& Walker() const { return *m_Walker->QueryTransform(); }

    GameObject* m_Room = nullptr;
    GameObject* m_Walker = nullptr;
};

TEST_F(AnimatorFrameDriverTest, TheRootMotionStepStartsFromTheTransformsPoseOfThatFrame)
{
    // Without motion curves, an avatar or applied root motion nothing reads the root's
    // scale; its place and turn still reach a built-in root-motion step turned on later.
    gameobject_tests::ScopedMessageHandler handler;
    handler->RegisterMessageCallback(TypeOf<Animator>(), kOnAnimatorMoveBuiltin, &OnMoveBuiltin,
                                     GetBuiltinType(kBuiltinType_RootMotionData));
    handler->ResolveCallbacks();
    Animator& animator =
        AddAnimator(animator_test_support::MakePositionClip("Body/Tip", 0.0f, 1.0f, 0.0f, 0.0f), false);
    animator_test_support::Frame(0.1f);
    ASSERT_TRUE(animator.GetBindingsReady());
    ASSERT_FALSE(animator.GetEvaluationConstant().m_HasRootMotion);
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        const bool builtin = i >= 2;
        animator.SetApplyRootMotion(builtin); // no rebind: the evaluation constant stays
        PlaceRoom(i);
        Vector3f position;
        Quaternionf rotation;
        Walker().GetPositionAndRotation(position, rotation);
        animator_test_support::Frame(0.1f);
        const ::math::trsX& root = animator.GetAvatarMemory()->m_AvatarX;
        EXPECT_EQ(position.x, root.t.x());
        EXPECT_EQ(position.y, root.t.y());
        EXPECT_EQ(position.z, root.t.z());
        EXPECT_EQ(rotation.y, root.q.y());
        EXPECT_EQ(rotation.w, root.q.w());
        EXPECT_EQ(builtin ? i - 1 : 0, g_Builtin.count);
        if (builtin)
        {
            EXPECT_NEAR(rotation.y, g_Builtin.targetRotation.y, 1e-6f);
            EXPECT_NEAR(rotation.w, g_Builtin.targetRotation.w, 1e-6f);
        }
    }
}

TEST_F(AnimatorFrameDriverTest, RootMotionIsScaledByTheRootsWorldScaleOfThatFrame)
{
    // The walk moves 2 m/s along local z: each frame's delta is that, turned and scaled by the
    // room as it stands in that frame, not as it stood when the animator bound.
    Animator& animator = AddAnimator(animator_test_support::MakeWalk(2.0f), true);
    animator_test_support::Frame(0.25f);
    ASSERT_TRUE(animator.GetEvaluationConstant().m_HasRootMotion);
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        PlaceRoom(i);
        const float angle = 0.3f * float(i + 1);
        Walker().SetLocalPosition(Vector3f(0, 0, 0));
        Walker().SetLocalRotation(Quaternionf(0, 0, 0, 1));
        animator_test_support::Frame(0.25f);
        // Half a metre along z, scaled by the room's z scale, turned about y by 2·angle.
        const float length = 0.5f * (1.0f + float(i));
        EXPECT_NEAR(length * std::sin(2.0f * angle), animator.GetDeltaPosition().x, 1e-4f);
        EXPECT_NEAR(0.0f, animator.GetDeltaPosition().y, 1e-4f);
        EXPECT_NEAR(length * std::cos(2.0f * angle), animator.GetDeltaPosition().z, 1e-4f);
    }
}

TEST_F(AnimatorFrameDriverTest, NestedAnimatorsWriteAfterTheAnimatorsAboveThemHoweverManyHierarchiesThereAre)
{
    // Each rig's outer animator and the one nested at its grip write the same tip; the nested
    // one, later in the pass, writes last. Few rigs sort in place, many take the merge sort.
    for (const int count : {1, 3, 40})
    {
        SCOPED_TRACE(count);
        AnimatorController* outer =
            MakeController(animator_test_support::MakePositionClip("Grip/Tip", 1.0f, 0.0f, 0, 0),
                           animator_test_support::MakePositionClip("Grip/Tip", 2.0f, 0.0f, 0, 0), 0.25f);
        AnimatorController* inner =
            MakeController(animator_test_support::MakePositionClip("Tip", 5.0f, 0.0f, 0, 0),
                           animator_test_support::MakePositionClip("Tip", 6.0f, 0.0f, 0, 0), 0.25f);
        std::vector<GameObject*> rigs, grips, tips;
        for (int i = 0; i < count; ++i)
        {
            rigs.push_back(CreateGameObject("Rig", "Transform", nullptr));
            grips.push_back(CreateGameObject("Grip", "Transform", nullptr));
            tips.push_back(CreateGameObject("Tip", "Transform", nullptr));
            grips.back()->QueryTransform()->SetParent(rigs.back()->QueryTransform());
            tips.back()->QueryTransform()->SetParent(grips.back()->QueryTransform());
        }
        // The outer animators join the pass first, the nested ones after them, in the other order.
        for (GameObject* rig : rigs)
            static_cast<Animator*>(AddComponent(*rig, TypeOf<Animator>()))->SetRuntimeAnimatorController(outer);
        for (int i = count - 1; i >= 0; --i)
            static_cast<Animator*>(AddComponent(*grips[size_t(i)], TypeOf<Animator>()))
                ->SetRuntimeAnimatorController(inner);
        for (int frame = 0; frame < 2; ++frame)
        {
            animator_test_support::Frame(0.25f);
            for (size_t i = 0; i < tips.size(); ++i)
                ASSERT_EQ(5.0f, tips[i]->QueryTransform()->GetLocalPosition().x) << "rig " << i << ", frame " << frame;
        }
        for (GameObject* rig : rigs)
            DestroyObjectHighLevel(rig);
        GetDirectorManager().ProcessPlayStateChanges();
    }
}

TEST_F(AnimatorFrameDriverTest, WriteGroupsFollowAnimatorsMovedOutOfAndBackIntoAHierarchy)
{
    // Each rig's animator writes "Grip/Inner/Tip"; the inner animator, bound below it, writes its
    // "Tip" after it. Moving the inner objects out and back changes no animator and no pass order,
    // only their hierarchies: back inside, each rig's animator must again write first, which a
    // grouping left from the frames outside would not give.
    using animator_test_support::MakePositionClip;
    AnimatorController* outer = MakeController(MakePositionClip("Grip/Inner/Tip", 1.0f, 0.0f, 0, 0),
                                               MakePositionClip("Grip/Inner/Tip", 1.0f, 0.0f, 0, 0), 0.25f);
    AnimatorController* inner =
        MakeController(MakePositionClip("Tip", 5.0f, 0.0f, 0, 0), MakePositionClip("Tip", 5.0f, 0.0f, 0, 0), 0.25f);
    std::vector<GameObject*> rigs, grips, inners, tips;
    for (int i = 0; i < 16; ++i)
    {
        rigs.push_back(CreateGameObject("Rig", "Transform", nullptr));
        grips.push_back(CreateGameObject("Grip", "Transform", nullptr));
        inners.push_back(CreateGameObject("Inner", "Transform", nullptr));
        tips.push_back(CreateGameObject("Tip", "Transform", nullptr));
        grips.back()->QueryTransform()->SetParent(rigs.back()->QueryTransform());
        // Extra bones: hierarchies of another size come from elsewhere in memory, so the inner
        // objects' own hierarchies outside may sort before the rigs'.
        for (int bone = 0; bone < 24; ++bone)
            CreateGameObject("Bone", "Transform", nullptr)->QueryTransform()->SetParent(rigs.back()->QueryTransform());
        inners.back()->QueryTransform()->SetParent(grips.back()->QueryTransform());
        tips.back()->QueryTransform()->SetParent(inners.back()->QueryTransform());
    }
    for (GameObject* rig : rigs)
        static_cast<Animator*>(AddComponent(*rig, TypeOf<Animator>()))->SetRuntimeAnimatorController(outer);
    for (GameObject* object : inners)
        static_cast<Animator*>(AddComponent(*object, TypeOf<Animator>()))->SetRuntimeAnimatorController(inner);
    auto expectInnerLast = [&](const char* when)
    {
        for (size_t i = 0; i < tips.size(); ++i)
            EXPECT_EQ(5.0f, tips[i]->QueryTransform()->GetLocalPosition().x) << when << ", rig " << i;
    };
    animator_test_support::Frame(0.25f);
    animator_test_support::Frame(0.25f);
    expectInnerLast("nested");
    // Outside, the two write one tip from different hierarchies: nothing orders them. An
    // animator that comes and goes meanwhile makes the passes outside group afresh.
    for (GameObject* object : inners)
        object->QueryTransform()->SetParent(nullptr);
    animator_test_support::Frame(0.25f);
    GameObject* passing = CreateGameObject("Passing", "Transform", nullptr);
    static_cast<Animator*>(AddComponent(*passing, TypeOf<Animator>()))->SetRuntimeAnimatorController(inner);
    animator_test_support::Frame(0.25f);
    DestroyObjectHighLevel(passing);
    GetDirectorManager().ProcessPlayStateChanges();
    animator_test_support::Frame(0.25f);
    for (size_t i = 0; i < inners.size(); ++i)
        inners[i]->QueryTransform()->SetParent(grips[i]->QueryTransform());
    animator_test_support::Frame(0.25f);
    expectInnerLast("back inside");
    animator_test_support::Frame(0.25f);
    expectInnerLast("back inside, a frame later");
    for (GameObject* rig : rigs)
        DestroyObjectHighLevel(rig);
}
} // namespace animator_frame_driver_tests
