// The animation pass of a humanoid Animator: the retargeted pose written into
// the bone transforms the avatar binds (the root and non-human nodes left
// alone), the per-layer "OnAnimatorIK" of layers marked for IK, the bind-time
// pose a rebind restores, and a bone destroyed under a bound animator.
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorBindings.h"
#include "Runtime/Animation/AnimatorController/AnimatorController.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/Tests/AnimatorTestSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Messages.h"
#include "Runtime/BaseClasses/Tests/GameObjectTestSupport.h"
#include "Runtime/Director/Tests/DirectorTestSupport.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/marionet/Tests/AvatarTestSupport.h"
#include "Runtime/marionet/animation/AvatarConstant.h"
#include "Runtime/marionet/human/Human.h"
#include "Runtime/marionet/human/HumanNames.h"
#include "Runtime/marionet/skeleton/Skeleton.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace animator_ik_tests
{
using namespace marionet;
using namespace marionet::animation;
using namespace marionet::statemachine;
using animator_test_support::MakeWalk;

// Builds a humanoid hierarchy of game objects whose path hashes are written into a synthetic
// avatar, runs an Animator on it frame by frame, and compares the bone transforms and IK messages
// with what is expected. The fixture places the bones at recognisable marker positions, so a
// written bone can be told from an untouched one. AddAnimator attaches the component with an
// avatar and a fresh three-layer controller, and bindings and pose are read only after a frame has
// run. OnIK logs into the global g_Seen, which SetUp clears between tests.
struct Seen
{
    std::vector<int> layers;
    std::vector<const Object*> receivers;
    bool inIKStep = true;
} g_Seen;

// Registered by HandleIK for the Animator type with an int payload; the unchecked cast of the
// receiver and GetData<int>() both depend on that registration.
void OnIK(Object* receiver, int, MessageData& data)
{
    g_Seen.layers.push_back(data.GetData<int>());
    g_Seen.receivers.push_back(receiver);
    const Animator* animator = static_cast<const Animator*>(receiver);
    // Accumulates with "and", so a single call outside the IK step leaves it false. It also stays
    // true when no call arrives, so the layer list has to be checked beside it.
    g_Seen.inIKStep = g_Seen.inIKStep && (animator->GetStateFlags() & Animator::kInOnAnimatorIK) != 0;
}

// One state playing clip 0 on each of three layers, the given ones marked for IK.
ControllerConstant* ThreeLayerController(memory::Allocator& allocator, std::initializer_list<bool> ik)
{
    controller_test_support::Builder build(allocator);
    std::vector<StateMachineConstant*> machines;
    std::vector<LayerConstant*> layers;
    uint32_t index = 0;
    for (bool pass : ik)
    {
        // State ids are 10, 11 and 12 for the three layers. Leaf 0 refers to the first entry of
        // the clip list that Controller passes to SetAsset.
        StateConstant* state = build.State(10 + index, {build.Tree({build.Leaf(0)})});
        StateMachineConstant* machine = memory::New<StateMachineConstant>(allocator);
        machine->m_StateConstantArray.Reset(build.Objects(machine->m_StateConstantCount, {state}));
        machine->m_MotionSetCount = 1;
        machines.push_back(machine);
        LayerConstant* layer = memory::New<LayerConstant>(allocator);
        // Layer n runs state machine n. The increment comes last because the state id above uses
        // the same index.
        layer->m_StateMachineIndex = index++;
        layer->m_IKPass = pass;
        layers.push_back(layer);
    }
    ControllerConstant* controller = memory::New<ControllerConstant>(allocator);
    // Reads three entries by index, so the list of flags must hold exactly three.
    controller->m_LayerArray.Reset(build.Objects(controller->m_LayerCount, {layers[0], layers[1], layers[2]}));
    controller->m_StateMachineArray.Reset(
        build.Objects(controller->m_StateMachineCount, {machines[0], machines[1], machines[2]}));
    controller->m_Values.Reset(build.Layout({}));
    controller->m_DefaultValues.Reset(memory::New<ValueArray>(allocator));
    return controller;
}

// "Hero" with one transform "b<n>" per node of the synthetic humanoid, each under
// its node's parent, so the node ids are the paths below the hero.
class AnimatorIKTest : public director_test::DirectorFixture
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(director_test::StartEngineOnce());
        MessageHandler::Get().ResolveCallbacks();
    }
    void SetUp() override
    {
        DirectorFixture::SetUp();
        g_Seen = Seen();
        // The argument is the forward speed; at zero the clip carries no travel that could disturb
        // the check on the hero's own position.
        m_Walk = MakeWalk(0.0f);
        m_Avatar = Object::Produce<Avatar>(0, kMemAnimation);
        // Allocated from the avatar's own allocator because SetAsset hands the rig over to that
        // avatar below.
        AvatarConstant* rig = avatar_test_support::SyntheticHumanoid(m_Avatar->GetAllocator());
        skeleton::Skeleton& nodes = *rig->m_AvatarSkeleton;
        skeleton::Skeleton& humanNodes = *rig->m_Human->m_Skeleton;
        m_Hero = CreateGameObject("Hero", "Transform", nullptr);
        // Holds the extendable hash state of each node's path. The root starts from the empty
        // path, so the hero's name is part of no id.
        std::vector<uint32_t> states(nodes.m_Count, OrreryEngine::Animation::kEmptyPathState);
        m_Bones.assign(nodes.m_Count, nullptr);
        m_Bones[0] = m_Hero->QueryTransform();
        nodes.m_ID[0] = humanNodes.m_ID[0] = 0;
        for (uint32_t node = 1; node < nodes.m_Count; ++node)
        {
            const int32_t parent = nodes.m_Node[node].m_ParentId;
            // Parents must come before their children: the transform and hash state of the parent
            // are read below and have to be filled in already.
            ASSERT_TRUE(parent >= 0 && uint32_t(parent) < node);
            const std::string name = "b" + std::to_string(node);
            GameObject* bone = CreateGameObject(name.c_str(), "Transform", nullptr);
            m_Bones[node] = bone->QueryTransform();
            m_Bones[node]->SetParent(m_Bones[parent]);
            // Set before an animator binds, so this is also the pose a rebind has to bring back.
            m_Bones[node]->SetLocalPosition(Marker(node));
            // The child extends its parent's state by its own name, while the id stored in the
            // skeleton is the hash derived from that state.
            states[node] = OrreryEngine::Animation::AppendPathToHash(states[parent], name.c_str());
            nodes.m_ID[node] = OrreryEngine::Animation::PathHashOfState(states[node]);
            // The two skeletons share node indices, but the human one may be shorter, hence the
            // bound.
            if (node < humanNodes.m_Count)
                humanNodes.m_ID[node] = nodes.m_ID[node];
        }
        // Comes after the loop so that the avatar receives the rig with its final ids.
        ASSERT_TRUE(m_Avatar->SetAsset(rig, 4096, {}));
    }
    void TearDown() override
    {
        // The hero goes first, taking its animator and bones along, and pending play state changes
        // are processed before the controllers, avatar and clip they used are destroyed.
        DestroyObjectHighLevel(m_Hero);
        GetDirectorManager().ProcessPlayStateChanges();
        DirectorFixture::TearDown();
        for (AnimatorController* controller : m_Controllers)
            DestroySingleObject(controller);
        DestroySingleObject(m_Avatar);
        DestroySingleObject(m_Walk);
    }
    // The node number is the y value, so node 4 sits at (7, 4, 0) and no two nodes share a marker.
    static Vector3f Marker(uint32_t node) { return Vector3f(7.0f, float(node), 0.0f); }
    AnimatorController* Controller(std::initializer_list<bool> ik)
    {
        dynamic_array<PPtr<AnimationClip>> clips(kMemDynamicArray);
        clips.push_back(PPtr<AnimationClip>(m_Walk));
        AnimatorController* controller = Object::Produce<AnimatorController>(0, kMemAnimation);
        EXPECT_TRUE(controller->SetAsset(ThreeLayerController(controller->GetAllocator(), ik), 0, {}, clips));
        controller->AwakeFromLoad(kDefaultAwakeFromLoad);
        // Kept for TearDown, since one test may create several; the IK test makes three.
        m_Controllers.push_back(controller);
        return controller;
    }
    Animator& AddAnimator(GameObject& owner, Avatar* avatar, std::initializer_list<bool> ik)
    {
        Animator* animator = static_cast<Animator*>(AddComponent(owner, TypeOf<Animator>()));
        EXPECT_NE(nullptr, animator);
        animator->SetAvatar(avatar);
        animator->SetRuntimeAnimatorController(Controller(ik));
        return *animator;
    }
    static void HandleIK(gameobject_tests::ScopedMessageHandler& handler)
    {
        handler->RegisterMessageCallback(TypeOf<Animator>(), kOnAnimatorIK, &OnIK, TypeOf<int>());
        handler->ResolveCallbacks();
    }
    // Callers look up a human bone at its number plus one. The value found indexes both m_Bones
    // and the avatar's pose. The array belongs to the avatar's asset.
    const int32_t* HumanNodes() const { return m_Avatar->GetAsset()->m_HumanSkeletonIndexArray.Get(); }

    AnimationClip* m_Walk = nullptr;
    Avatar* m_Avatar = nullptr;
    std::vector<AnimatorController*> m_Controllers;
    GameObject* m_Hero = nullptr;
    std::vector<Transform*> m_Bones; // per avatar node; node 0 is the hero
};

TEST_F(AnimatorIKTest, TheRetargetedPoseReachesTheHumanBonesButNotTheRootOrTheProp)
{
    Animator& animator = AddAnimator(*m_Hero, m_Avatar, {true, false, false});
    // Moved off the origin before the frame, so that a write to the root node would show.
    m_Hero->QueryTransform()->SetLocalPosition(Vector3f(3, 0, 0));
    animator_test_support::Frame(0.25f);
    ASSERT_TRUE(animator.GetBindingsReady());
    ASSERT_TRUE(animator.IsHuman());
    const skeleton::SkeletonPose& pose = *animator.GetAvatarOutput()->m_SkeletonPose;
    const uint32_t prop = uint32_t(m_Bones.size() - 1);
    for (uint32_t bone = 0; bone < uint32_t(human::kLastBone); ++bone)
    {
        const int32_t node = HumanNodes()[bone + 1];
        // Rules out an unmapped bone and the root, and guards the indexing of m_Bones below.
        ASSERT_GT(node, 0);
        const Vector3f written = m_Bones[node]->GetLocalPosition();
        // Leaving the marker shows that the bone was written; the comparisons after it show that
        // the value came from the avatar's output pose.
        EXPECT_NE(Marker(uint32_t(node)), written) << "bone " << bone;
        EXPECT_NEAR(pose.m_X[node].t.x(), written.x, 1e-5f) << "bone " << bone;
        EXPECT_NEAR(pose.m_X[node].t.y(), written.y, 1e-5f) << "bone " << bone;
        EXPECT_NEAR(pose.m_X[node].t.z(), written.z, 1e-5f) << "bone " << bone;
    }
    // Bones below the hips keep their skeleton's offsets: the lower leg sits 0.4 below the knee's parent.
    const int32_t lowerLeg = HumanNodes()[human::kLeftLowerLeg + 1];
    EXPECT_NEAR(-0.4f, m_Bones[lowerLeg]->GetLocalPosition().y, 1e-4f);
    EXPECT_EQ(Marker(prop), m_Bones[prop]->GetLocalPosition()) << "the prop is no human bone";
    EXPECT_EQ(Vector3f(3, 0, 0), m_Hero->QueryTransform()->GetLocalPosition()) << "the root node is not written";

    // A rebind that writes defaults puts the pose of bind time back.
    animator.Rebind(true);
    // Stops short of the prop, the last node, which was already found at its marker.
    for (uint32_t node = 1; node < prop; ++node)
        EXPECT_EQ(Marker(node), m_Bones[node]->GetLocalPosition()) << "node " << node;
}

TEST_F(AnimatorIKTest, LayersMarkedForIKGetOnAnimatorIKInLayerOrderOnlyForHumanoids)
{
    gameobject_tests::ScopedMessageHandler handler;
    HandleIK(handler);
    Animator& hero = AddAnimator(*m_Hero, m_Avatar, {true, false, true});
    // A generic animator with the same controller gets no IK step.
    GameObject* prop = CreateGameObject("Crate", "Transform", nullptr);
    prop->QueryTransform()->SetParent(m_Hero->QueryTransform());
    // All three layers are marked here, so any IK call for the crate would add entries to the log.
    AddAnimator(*prop, nullptr, {true, true, true});
    animator_test_support::Frame(0.25f);
    ASSERT_TRUE(hero.GetBindingsReady());
    EXPECT_EQ((std::vector<int>{0, 2}), g_Seen.layers);
    EXPECT_EQ((std::vector<const Object*>{&hero, &hero}), g_Seen.receivers);
    EXPECT_TRUE(g_Seen.inIKStep);
    EXPECT_EQ(0u, hero.GetStateFlags() & Animator::kInOnAnimatorIK);
    animator_test_support::Frame(0.25f);
    // The log is not cleared between the frames, so the second one appends the same two layers.
    EXPECT_EQ((std::vector<int>{0, 2, 0, 2}), g_Seen.layers);

    // No layer marked: no call.
    g_Seen = Seen();
    hero.SetRuntimeAnimatorController(Controller({false, false, false}));
    animator_test_support::Frame(0.25f);
    // Without this an animator that never bound would also leave the log empty and pass.
    ASSERT_TRUE(hero.GetBindingsReady());
    EXPECT_TRUE(g_Seen.layers.empty());
}

TEST_F(AnimatorIKTest, ABoneDestroyedUnderABoundAnimatorIsNoLongerWritten)
{
    Animator& animator = AddAnimator(*m_Hero, m_Avatar, {true, false, false});
    // The first frame binds the hand, so the animator already knows the transform when it is
    // destroyed.
    animator_test_support::Frame(0.25f);
    ASSERT_TRUE(animator.GetBindingsReady());
    const int32_t hand = HumanNodes()[human::kLeftHand + 1];
    DestroyObjectHighLevel(&m_Bones[hand]->GetGameObject());
    m_Bones[hand] = nullptr;
    animator_test_support::Frame(0.25f); // the sanitizer sees any write into the freed bone
    const int32_t arm = HumanNodes()[human::kLeftLowerArm + 1];
    EXPECT_NE(Marker(uint32_t(arm)), m_Bones[arm]->GetLocalPosition()) << "the other bones are still written";
}
} // namespace animator_ik_tests
