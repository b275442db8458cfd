// The Animator component: its serialized form, its graph with the internal
// controller playable, the bookkeeping of bound outputs, and the control calls
// that reach every bound controller playable.
#include "Runtime/Animation/Animator.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimatorController/AnimatorController.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Messages.h"
#include "Runtime/Director/Tests/DirectorTestSupport.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/marionet/Tests/ControllerTestSupport.h"
#include "Runtime/marionet/animation/Controller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace animator_tests
{
using namespace transfer_test_support;

using Controller = AnimatorController;

// What version 2 stored: the physics flag instead of the update mode.
struct StoredAnimatorV2
{
    // Differs from the 0 a new animator has, so reading 1 back shows the value came from the
    // stored data.
    int32_t m_CullingMode = 1;
    bool m_AnimatePhysics = false;
    // Not stored itself: it decides whether the physics flag is part of the data. The tree and the
    // bytes are both made through Transfer, so it must not change between the two.
    bool m_WithFlag = true;
    static const char* GetTypeString() { return "Animator"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // Gives the generated tree version 2, which tells the reader that this data is older than
        // the animator's current version 3.
        transfer.SetVersion(2);
        transfer.Transfer(m_CullingMode, "m_CullingMode");
        if (m_WithFlag)
            transfer.Transfer(m_AnimatePhysics, "m_AnimatePhysics");
        transfer.Align();
    }
};

// Ids of the sample controller: parameters Speed 100, Cast 101 and Reel 102
// (triggers), Hooked 103, Fish 104; states Idle 10 and Cast 20; two layers.
class AnimatorTest : public director_test::DirectorFixture
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(director_test::StartEngineOnce());
        MessageHandler::Get().ResolveCallbacks(); // the engine without graphics delivers nothing yet
    }
    void SetUp() override
    {
        DirectorFixture::SetUp();
        // The clips come first because both controllers below are handed m_ClipList. The loop
        // variable is a reference to the pointer, so the array itself is filled.
        for (AnimationClip*& clip : m_Clips)
        {
            clip = Object::Produce<AnimationClip>(0, kMemAnimation);
            clip->AwakeFromLoad(kDefaultAwakeFromLoad);
            m_ClipList.push_back(PPtr<AnimationClip>(clip));
        }
        for (Controller** made : {&m_Controller, &m_OneLayer})
        {
            *made = Object::Produce<AnimatorController>(0, kMemAnimation);
            (*made)->AwakeFromLoad(kDefaultAwakeFromLoad);
        }
        for (Controller* controller : {m_Controller, m_OneLayer})
        {
            // Each controller gets its own constant, built from its own allocator. One constant is
            // not shared by the two, as they are destroyed separately.
            controller_test_support::Builder build(controller->GetAllocator());
            marionet::animation::ControllerConstant* constant = build.SampleController();
            if (controller == m_OneLayer)
            {
                // The argument is built before Reset runs, so layer 0 is read out of the old array
                // while that still exists. Objects also writes the new length, 1, to m_LayerCount.
                constant->m_LayerArray.Reset(build.Objects(constant->m_LayerCount, {constant->m_LayerArray[0].Get()}));
                // The state machine served two layers; its count of motion sets has to come down
                // with the layers.
                constant->m_StateMachineArray[0]->m_MotionSetCount = 1;
            }
            ASSERT_TRUE(controller->SetAsset(constant, 0, {}, m_ClipList));
        }
        m_GameObject = CreateGameObject("Rod", "Transform", nullptr);
        m_Animator = static_cast<Animator*>(AddComponent(*m_GameObject, TypeOf<Animator>()));
        ASSERT_NE(nullptr, m_Animator);
    }
    void TearDown() override
    {
        // The scene goes first, then the pending play state changes and the graphs, and last the
        // assets. Animators and playables still refer to the controllers and clips until they are
        // gone themselves.
        DestroyObjectHighLevel(m_GameObject);
        GetDirectorManager().ProcessPlayStateChanges();
        DirectorFixture::TearDown();
        for (AnimationClip* clip : m_Clips)
            DestroySingleObject(clip);
        DestroySingleObject(m_Controller);
        DestroySingleObject(m_OneLayer);
    }
    // Builds a graph outside the component, as a script would: a controller playable feeding an
    // animation output. The playable comes back through the reference. The output is not bound to
    // an animator yet; the caller does that with SetTargetAnimator or OnPlayableBind.
    AnimationPlayableOutput* ScriptOutput(AnimatorControllerPlayable*& playable, Controller* controller)
    {
        PlayableGraph* graph = NewGraph();
        playable = graph->ConstructPlayable<AnimatorControllerPlayable>();
        playable->SetAnimatorController(controller);
        AnimationPlayableOutput* output = graph->CreateOutput<AnimationPlayableOutput>("Script");
        output->SetSourcePlayable(playable);
        return output;
    }

    AnimationClip* m_Clips[3] = {};
    dynamic_array<PPtr<AnimationClip>> m_ClipList{kMemDynamicArray};
    Controller* m_Controller = nullptr;
    Controller* m_OneLayer = nullptr;

    GameObject* m_GameObject = nullptr;
    Animator* m_Animator = nullptr;
};

TEST_F(AnimatorTest, ANewAnimatorSerializesVersionThreeWithItsDefaults)
{
    TypeTree tree(kMemTypeTree);
    GenerateTypeTreeTransfer generate(tree, kNoTransferInstructionFlags, m_Animator, sizeof(Animator));
    m_Animator->VirtualRedirectTransfer(generate);
    const std::string text = DescribeTree(tree);
    EXPECT_NE(std::string::npos, text.find("Base (Animator)")) << text;
    // The line break is part of the search, so a longer number such as 30 would not pass for
    // version 3.
    EXPECT_NE(std::string::npos, text.find(" v3\n")) << text;
    const char* const order[] = {"m_Enabled",
                                 "m_Avatar (PPtr<Avatar>)",
                                 "m_Controller (PPtr<RuntimeAnimatorController>)",
                                 "m_CullingMode (int)",
                                 "m_UpdateMode (int)",
                                 "m_ApplyRootMotion (bool) 1 0x800000",
                                 "m_LinearVelocityBlending (bool) 1 0x804000",
                                 "m_HasTransformHierarchy (bool) 1 0x800000",
                                 "m_AllowConstantClipSamplingOptimization (bool) 1 0x804000"};
    // Each search starts at the previous hit, so the fields must come in this order. A field moved
    // ahead of its predecessor is not found and fails, while extra fields in between are let
    // through.
    size_t at = 0;
    for (const char* field : order)
    {
        const size_t found = text.find(field, at);
        ASSERT_NE(std::string::npos, found) << field << "\n" << text;
        at = found;
    }

    // The defaults are written first and three fields then moved away from them, so the read has
    // to bring those back. The fields left unchanged show that reading does not disturb them.
    const std::vector<uint8_t> fresh = WriteObject(*m_Animator);
    m_Animator->SetCullingMode(2);
    m_Animator->SetApplyRootMotion(true);
    m_Animator->SetHasTransformHierarchy(false);
    ReadObject(*m_Animator, fresh);
    EXPECT_TRUE(m_Animator->GetEnabled());
    EXPECT_EQ(0, m_Animator->GetCullingMode());
    EXPECT_EQ(0, m_Animator->GetUpdateMode());
    EXPECT_FALSE(m_Animator->GetApplyRootMotion());
    EXPECT_FALSE(m_Animator->GetLinearVelocityBlending());
    EXPECT_TRUE(m_Animator->GetHasTransformHierarchy());
    EXPECT_TRUE(m_Animator->GetAllowConstantClipSamplingOptimization());
}

TEST_F(AnimatorTest, VersionTwoDataTakesTheUpdateModeFromThePhysicsFlag)
{
    struct Case
    {
        bool withFlag, animatePhysics;
        int32_t updateMode;
    };
    // A set flag gives mode 1 and a clear one 0. Data without the flag gives 0 too.
    for (const Case& test : {Case{true, true, 1}, Case{true, false, 0}, Case{false, false, 0}})
    {
        SCOPED_TRACE(testing::Message() << test.withFlag << test.animatePhysics);
        StoredAnimatorV2 stored;
        stored.m_WithFlag = test.withFlag;
        stored.m_AnimatePhysics = test.animatePhysics;
        TypeTree tree(kMemTypeTree);
        GenerateTree(stored, tree);
        // No case expects 2, so a read that left the mode alone would fail. This matters most for
        // the case without the flag, where the mode must still fall back to 0.
        m_Animator->SetUpdateMode(2);
        SafeReadObject(*m_Animator, tree, WriteValue(stored));
        EXPECT_EQ(test.updateMode, m_Animator->GetUpdateMode());
        EXPECT_EQ(1, m_Animator->GetCullingMode());
    }
}

TEST_F(AnimatorTest, TheControllerGetsItsGraphWithTheInternalPlayableAsTheAnimatorOutputsSource)
{
    EXPECT_FALSE(m_Animator->HasBoundPlayables());
    m_Animator->SetRuntimeAnimatorController(m_Controller);
    ASSERT_TRUE(m_Animator->GetGraphHandle().IsValid());
    AnimatorControllerPlayable* internal = m_Animator->GetInternalControllerPlayable();
    ASSERT_NE(nullptr, internal);
    EXPECT_TRUE(internal->IsInitialized());
    PlayableOutput* output = m_Animator->GetOutputHandle().GetObject();
    ASSERT_NE(nullptr, output);
    // The hash is taken over these exact 13 characters, so changing a letter on either side breaks
    // the match.
    EXPECT_EQ(CRCDone(CRCFeed(CRCBegin(), "AnimatorOuput", 13)), output->GetNameHash());
    EXPECT_EQ(internal, output->GetSourcePlayable());
    // This animator keeps update mode 0, which puts the prepare step in the animation stage. The
    // physics animator below is the counterpart.
    EXPECT_EQ(kDirectorStageAnimationBegin, m_Animator->GetGraphHandle().GetObject()->GetPrepareStage());
    ASSERT_EQ(1u, m_Animator->GetBoundPlayables().size());
    ASSERT_EQ(1u, m_Animator->GetControllerPlayables().size());
    EXPECT_EQ(2, m_Animator->GetMaxLayerCount());

    // A physics animator's graph is prepared in the fixed update.
    GameObject* inactive = CreateGameObject("Physics", "Transform", nullptr);
    // Deactivated before the component is added, so the animator has its update mode and
    // controller set before it is ever active. Activation then builds the graph with both in
    // place.
    inactive->Deactivate(kNormalDeactivate);
    Animator* physics = static_cast<Animator*>(AddComponent(*inactive, TypeOf<Animator>()));
    physics->SetUpdateMode(Animator::kUpdateAnimatePhysics);
    physics->SetRuntimeAnimatorController(m_Controller);
    EXPECT_FALSE(physics->GetGraphHandle().IsValid()); // nothing is built while inactive
    inactive->Activate();
    ASSERT_TRUE(physics->GetGraphHandle().IsValid());
    EXPECT_EQ(kDirectorStageFixedUpdate, physics->GetGraphHandle().GetObject()->GetPrepareStage());
    // The fixture's TearDown destroys just m_GameObject, so this second object has to go here,
    // before the controller it uses.
    DestroyObjectHighLevel(physics->GetGameObjectPtr());
}

TEST_F(AnimatorTest, SpeedsBelowZeroAndNaNAreStoredAsZeroAndReachTheControllerInput)
{
    m_Animator->SetRuntimeAnimatorController(m_Controller);
    AnimatorControllerPlayable* internal = m_Animator->GetInternalControllerPlayable();
    ASSERT_NE(nullptr, internal);
    const struct
    {
        // The last case leaves a speed of 0.5, which the check after StopPlayback relies on.
        float set, stored;
    } cases[] = {{-1.0f, 0.0f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f}, {2.0f, 2.0f}, {0.5f, 0.5f}};
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.set);
        // Raised again for each case because SetSpeed clears it: setting a speed also leaves
        // playback, even when the speed is stored as 0.
        internal->GetMemory().m_ControllerMemory->m_InPlayback = true;
        m_Animator->SetSpeed(test.set);
        EXPECT_EQ(test.stored, m_Animator->GetSpeed());
        EXPECT_EQ(test.stored, internal->GetMemory().m_ControllerInput->m_Speed);
        EXPECT_FALSE(internal->GetMemory().m_ControllerMemory->m_InPlayback);
    }
    internal->GetMemory().m_ControllerMemory->m_InPlayback = true;
    m_Animator->StopPlayback();
    EXPECT_FALSE(internal->GetMemory().m_ControllerMemory->m_InPlayback);
    // Leaving playback does not touch the speed; it is still that of the last case.
    EXPECT_EQ(0.5f, m_Animator->GetSpeed());
}

TEST_F(AnimatorTest, TriggersAnswerSixtyFourUnboundZeroWithoutControllersAndTheOrOfEveryPlayable)
{
    // With nothing bound there is no playable to ask, and the answer is a code of its own rather
    // than "parameter not found".
    EXPECT_EQ(kGetSetNoBoundPlayables, m_Animator->SetTrigger(101));
    EXPECT_EQ(kGetSetNoBoundPlayables, m_Animator->ResetTrigger(101));
    AnimatorStateInfo info;
    EXPECT_FALSE(m_Animator->GetAnimatorStateInfo(0, kCurrentState, info));

    m_Animator->SetRuntimeAnimatorController(m_Controller);
    AnimatorControllerPlayable* script = nullptr;
    // Setting the target binds the output to the animator, which now has two controller playables:
    // its internal one and the script's.
    ScriptOutput(script, m_OneLayer)->SetTargetAnimator(m_Animator);
    ASSERT_EQ(2u, m_Animator->GetControllerPlayables().size());
    EXPECT_EQ(kGetSetSuccess, m_Animator->SetTrigger(101));
    bool value = false;
    // A trigger can be read as a bool. Asking both playables shows that the one call on the
    // component reached each of them.
    EXPECT_EQ(kGetSetSuccess, script->GetBool(101, value));
    EXPECT_TRUE(value);
    EXPECT_EQ(kGetSetSuccess, m_Animator->GetInternalControllerPlayable()->GetBool(101, value));
    EXPECT_TRUE(value);
    // Parameter 100 is Speed and not a trigger. Success is or-ed into both sides, so whether that
    // bit is set does not matter; the mismatch bit must be there and no further bit may be.
    EXPECT_EQ(kGetSetSuccess | kGetSetTypeMismatch, m_Animator->SetTrigger(100) | kGetSetSuccess);
    // Neither controller has a parameter 999, and two equal answers or-ed together stay the same.
    EXPECT_EQ(kGetSetParameterNotFound, m_Animator->ResetTrigger(999));
    EXPECT_EQ(kGetSetSuccess, m_Animator->ResetTrigger(101));
    EXPECT_EQ(kGetSetSuccess, script->GetBool(101, value));
    EXPECT_FALSE(value);

    ASSERT_TRUE(m_Animator->GetAnimatorStateInfo(0, kCurrentState, info));
    EXPECT_EQ(10, info.m_NameHash);
}

TEST_F(AnimatorTest, BindingTwiceKeepsOneEntryAndUnbindingTheInternalSourceForgetsIt)
{
    m_Animator->SetRuntimeAnimatorController(m_Controller);
    AnimatorControllerPlayable* script = nullptr;
    AnimationPlayableOutput* output = ScriptOutput(script, m_OneLayer);
    // ScriptOutput sets no target, so these direct calls do the binding. The repeat and the null
    // add nothing: the internal output and this one make 2.
    m_Animator->OnPlayableBind(output);
    m_Animator->OnPlayableBind(output);
    m_Animator->OnPlayableBind(nullptr);
    EXPECT_EQ(2u, m_Animator->GetBoundPlayables().size());
    EXPECT_EQ(2, m_Animator->GetMaxLayerCount());

    AnimatorControllerPlayable* other = nullptr;
    // This output has a playable of its own but is not in the list, so unbinding it must leave
    // both entries alone.
    m_Animator->OnPlayableUnbind(ScriptOutput(other, m_OneLayer)); // never bound
    EXPECT_EQ(2u, m_Animator->GetBoundPlayables().size());

    // The internal output's source goes: the component lets go of its playable.
    m_Animator->GetOutputHandle().GetObject()->SetSourcePlayable(nullptr);
    EXPECT_EQ(nullptr, m_Animator->GetInternalControllerPlayable());
    ASSERT_EQ(1u, m_Animator->GetBoundPlayables().size());
    // The internal entry was the first one bound. With it removed, the script's output has moved
    // up to index 0.
    EXPECT_EQ(output, m_Animator->GetBoundPlayables()[0].GetPlayableOutput());
    ASSERT_EQ(1u, m_Animator->GetControllerPlayables().size());
    EXPECT_EQ(script, m_Animator->GetControllerPlayables()[0]);
    // Only one layer is left, but the highest count seen stays.
    EXPECT_EQ(2, m_Animator->GetMaxLayerCount());
    // This looks at the controllers bound now, so it can be true while the highest count seen is
    // still 2.
    EXPECT_TRUE(m_Animator->HasOnlySingleLayeredController());
}

TEST_F(AnimatorTest, GotoStateNeedsTheComponentsOwnControllerAndThenReachesEveryPlayable)
{
    // The script's playable is bound, but the component has no controller of its own, which is
    // what the first GotoState call meets.
    AnimatorControllerPlayable* script = nullptr;
    ScriptOutput(script, m_Controller)->SetTargetAnimator(m_Animator);
    ASSERT_EQ(1u, m_Animator->GetControllerPlayables().size());
    const float keepTime = -std::numeric_limits<float>::infinity();
    m_Animator->GotoState(-1, 20, keepTime, 0.0f, 0.0f);
    // GotoState leaves a request that the playable's next update carries out, so the state is read
    // after UpdateGraph. A step of 0 s lets no time pass, so the state cannot change by playing
    // on.
    script->UpdateGraph(0.0f);
    AnimatorStateInfo info;
    ASSERT_TRUE(m_Animator->GetAnimatorStateInfo(0, kCurrentState, info));
    EXPECT_EQ(10, info.m_NameHash); // no request without "m_Controller"

    m_Animator->SetRuntimeAnimatorController(m_Controller);
    ASSERT_EQ(2u, m_Animator->GetControllerPlayables().size());
    m_Animator->GotoState(-1, 20, keepTime, 0.0f, 0.0f);
    // The two playables sit in different graphs and no director frame runs here, so each is
    // updated by hand.
    script->UpdateGraph(0.0f);
    m_Animator->GetInternalControllerPlayable()->UpdateGraph(0.0f);
    for (AnimatorControllerPlayable* playable : m_Animator->GetControllerPlayables())
    {
        ASSERT_TRUE(playable->GetAnimatorStateInfo(0, kCurrentState, info));
        EXPECT_EQ(20, info.m_NameHash);
    }
}

TEST_F(AnimatorTest, AControllerChangeClearsTheComponentAndItsDestructionTellsTheOutputs)
{
    m_Animator->SetRuntimeAnimatorController(m_Controller);
    AnimatorControllerPlayable* script = nullptr;
    AnimationPlayableOutput* output = ScriptOutput(script, m_OneLayer);
    output->SetTargetAnimator(m_Animator);
    // The animator is a user of its controller and hears of the change. It drops its playable and
    // bindings but keeps the controller, so the Rebind below can build them again.
    m_Controller->NotifyObjectUsers(kDidModifyAnimatorController);
    EXPECT_EQ(nullptr, m_Animator->GetInternalControllerPlayable());
    EXPECT_FALSE(m_Animator->GetBindingsReady());
    m_Animator->Rebind(false);
    EXPECT_NE(nullptr, m_Animator->GetInternalControllerPlayable());

    DestroyObjectHighLevel(m_GameObject);
    m_GameObject = nullptr;
    // The output belongs to the script's graph and outlives the animator, so it must not keep a
    // pointer to it.
    EXPECT_EQ(nullptr, output->GetTargetAnimator());
    // TearDown destroys m_GameObject, so it gets a new one to destroy. m_Animator still points at
    // the destroyed component and must not be used from here on.
    m_GameObject = CreateGameObject("Rod", "Transform", nullptr);
}

TEST_F(AnimatorTest, StringToHashIsTheCrcOfTheNameAndZeroForNoName)
{
    EXPECT_EQ(0, Animator::StringToHash(nullptr));
    EXPECT_EQ(0, Animator::StringToHash(""));
    // CRC-32 of "123456789" is 0xCBF43926.
    EXPECT_EQ(int32_t(0xCBF43926u), Animator::StringToHash("123456789"));
}
} // namespace animator_tests
