/*
 * Checks how an AnimatorController loads, rejects, rewrites and releases its data. The load tests
 * fill a hand-built record, turn it into bytes with WriteValue and feed those to a real controller
 * through ReadObject, so the record's Transfer has to keep the same field order as the
 * controller's own. From there they query the loaded controller, write it out again, awaken it or
 * clear it. Damage is applied to the record before it is written, so the controller meets it as
 * stored data. The last test leaves loading aside and checks that a constant built at run time
 * gives back what it allocated.
 */
#include "Runtime/Animation/AnimatorController/AnimatorController.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Utilities/Tests/LogCapture.h"
#include "Runtime/marionet/Tests/ControllerTestSupport.h"
#include "Runtime/marionet/Tests/CountingAllocator.h"
#include "Runtime/Animation/Tests/AnimatorTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace
{
using namespace transfer_test_support;
using controller_test_support::Builder;

// The stored record, field for field; names as a list so that one id may repeat.
struct StoredController
{
    core::string m_Name{"Rod"};
    // Backs the constant that m_Controller points to, so the pointer is good only while this
    // record lives.
    marionet::memory::ChainedAllocator m_Allocator{4096, kMemAnimation};
    marionet::animation::ControllerConstant* m_Controller = nullptr;
    uint32_t m_ControllerSize = 0;
    // Id 5 appears twice on purpose; a map here would drop one entry before it was ever written.
    std::vector<std::pair<uint32_t, core::string>> m_TOS{{5, "A"}, {5, "B"}, {3, "Cast"}};
    dynamic_array<PPtr<AnimationClip>> m_AnimationClips{kMemDynamicArray};
    std::vector<std::pair<StateKey, StateRange>> m_Ranges;
    dynamic_array<uint32_t> m_Indices{kMemDynamicArray};
    dynamic_array<PPtr<MonoBehaviour>> m_Behaviours{kMemDynamicArray};
    // The opposite of a fresh controller's value, so a load that skipped this last field would
    // show.
    bool m_MultiThreadedStateMachine = false;

    StoredController()
    {
        Builder build(m_Allocator);
        m_Controller = build.SampleController();
        // The sample constant is accepted with three clips and refused with two, so the list can't
        // be shortened without breaking the load tests.
        m_AnimationClips.resize_initialized(3);
        // The two keys share their first value and differ in the second, so both must survive as
        // separate entries.
        m_Ranges = {{StateKey{2, 0}, StateRange{2, 3}}, {StateKey{2, 1}, StateRange{0, 1}}};
        // Fills the list with 5, 4, 3, 2, 1, 0. Values differ from their positions, so a lookup
        // that returned the position itself would fail: position 2 holds 3.
        for (uint32_t i = 0; i < 6; ++i)
            m_Indices.push_back(5 - i);
    }
    static const char* GetTypeString() { return "AnimatorController"; }
    // Order, names and alignment are the stored layout. Moving a field or dropping an Align shifts
    // what follows it, and the controller would then read the wrong bytes.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Name, "m_Name");
        transfer.Align();
        // Has to come before the blob call, which gets the allocator through the transfer and not
        // as an argument.
        transfer.SetUserData(&m_Allocator);
        TransferBlobSerialize(m_Controller, "m_Controller", m_ControllerSize, "m_ControllerSize", transfer);
        transfer.TransferSTLStyleArray(m_TOS);
        transfer.Transfer(m_AnimationClips, "m_AnimationClips");
        transfer.Align();
        transfer.TransferSTLStyleArray(m_Ranges);
        transfer.Transfer(m_Indices, "m_Indices");
        transfer.Align();
        transfer.Transfer(m_Behaviours, "m_Behaviours");
        transfer.Align();
        transfer.Transfer(m_MultiThreadedStateMachine, "m_MultiThreadedStateMachine");
        transfer.Align();
    }
};

struct Controller : AnimatorController
{
    // Fixes the base constructor's arguments so that tests can declare controllers as plain
    // locals.
    Controller() : AnimatorController(kMemAnimation, kCreateObjectDefault) {}
};

TEST(AnimatorController, AFreshControllerHasNoConstantAndNoNames)
{
    Controller controller;
    EXPECT_EQ(nullptr, controller.GetAsset(false));
    EXPECT_EQ(nullptr, controller.GetAnimationSetBindings());
    // True is the starting value; the loaded record's false and the return to true after clearing
    // are both measured against it.
    EXPECT_TRUE(controller.HasMultiThreadedStateMachine());
    EXPECT_EQ("", controller.StringFromID(0));
    EXPECT_EQ("", controller.StringFromID(5));
    EXPECT_EQ(nullptr, controller.GetAnimationClipOverrideVector());
}

// Follows one record through load, query, rewrite in two byte orders, reload by two readers, and
// clearing. The later steps use the same loaded controller, so their order matters.
TEST(AnimatorController, ALoadedControllerAnswersFromItsRecordAndWritesItBack)
{
    StoredController stored;
    const std::vector<uint8_t> bytes = WriteValue(stored);
    Controller loaded;
    // Matching sizes show that the reader reached the end of the record, so a missing or extra
    // field is caught before the values are compared.
    EXPECT_EQ(bytes.size(), ReadObject(loaded, bytes));
    EXPECT_STREQ("Rod", loaded.GetName());
    const marionet::animation::ControllerConstant* constant = loaded.GetAsset(false);
    ASSERT_NE(nullptr, constant);
    EXPECT_EQ(2u, constant->m_LayerCount);
    EXPECT_EQ("A", loaded.StringFromID(5)); // the first of a repeated id stays
    EXPECT_EQ("Cast", loaded.StringFromID(3));
    EXPECT_EQ("", loaded.StringFromID(4));
    EXPECT_EQ(3u, loaded.GetAnimationClips().size());
    EXPECT_FALSE(loaded.HasMultiThreadedStateMachine());
    const StateMachineBehaviourVectorDescription& description = loaded.GetStateMachineBehaviourVectorDescription();
    const auto found = description.m_StateMachineBehaviourRanges.find(StateKey{2, 0});
    ASSERT_NE(description.m_StateMachineBehaviourRanges.end(), found);
    // Start 2 and count 3 select positions 2 to 4 of the index list, which hold 3, 2 and 1.
    EXPECT_EQ(2u, found->second.m_StartIndex);
    EXPECT_EQ(3u, found->second.m_Count);
    EXPECT_EQ(3u, description.m_StateMachineBehaviourIndices[2]);

    // Written back and read by both readers, in both byte orders.
    TypeTree tree(kMemTypeTree);
    GenerateTree(loaded, tree);
    for (uint32_t flags : {uint32_t(kNoTransferInstructionFlags), uint32_t(kSwapEndianess)})
    {
        SCOPED_TRACE(flags);
        const std::vector<uint8_t> written = WriteObject(loaded, flags);
        Controller exact, tolerant;
        EXPECT_EQ(written.size(), ReadObject(exact, written, flags));
        // This reader also takes the type tree, so it depends on the tree generated above
        // describing the written layout correctly.
        EXPECT_EQ(written.size(), SafeReadObject(tolerant, tree, written, flags));
        for (Controller* copy : {&exact, &tolerant})
        {
            ASSERT_NE(nullptr, copy->GetAsset(false));
            EXPECT_EQ(2u, copy->GetAsset(false)->m_LayerCount);
            EXPECT_EQ("A", copy->StringFromID(5));
            EXPECT_FALSE(copy->HasMultiThreadedStateMachine());
            EXPECT_EQ(2u, copy->GetStateMachineBehaviourVectorDescription().m_StateMachineBehaviourRanges.size());
            // Comparing the bytes covers fields that have no check of their own here. The flags
            // must be the ones used for the first write, since byte order changes the output.
            EXPECT_EQ(written, WriteObject(*copy, flags));
        }
    }
    const std::string text = DescribeTree(tree);
    EXPECT_NE(std::string::npos, text.find("m_TOS (map)")) << text;
    EXPECT_NE(std::string::npos, text.find("m_StateMachineBehaviourRanges (map)")) << text;
    EXPECT_NE(std::string::npos, text.find("m_MultiThreadedStateMachine (bool) 1 0x4001")) << text;

    // Clearing frees the constant and empties everything but the stored size.
    loaded.ClearAsset();
    EXPECT_EQ(nullptr, loaded.GetAsset(false));
    EXPECT_EQ("", loaded.StringFromID(3));
    EXPECT_TRUE(loaded.GetAnimationClips().empty());
    EXPECT_TRUE(loaded.GetStateMachineBehaviourVectorDescription().m_StateMachineBehaviourRanges.empty());
    EXPECT_TRUE(loaded.HasMultiThreadedStateMachine());
}

// Each case breaks one index and expects the constant alone to be dropped: the read still runs to
// the end, and names and flag stay usable.
TEST(AnimatorController, AConstantWhoseIndicesLeaveTheirArraysIsRefused)
{
    struct Case
    {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; a capturing one
        // would not convert.
        void (*damage)(StoredController&);
    };
    const Case cases[] = {
        {"destination",
         [](StoredController& s)
         {
             s.m_Controller->m_StateMachineArray[0]
                 ->m_StateConstantArray[1]
                 ->m_TransitionConstantArray[0]
                 ->m_DestinationState = 7;
         }},
        {"clip past the list", [](StoredController& s) { s.m_AnimationClips.resize_initialized(2); }},
        {"default state", [](StoredController& s) { s.m_Controller->m_StateMachineArray[0]->m_DefaultState = 5; }},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        StoredController stored;
        // Must run before WriteValue, or the bytes would hold the intact record. In the clip case
        // the constant is untouched: cutting the list to two leaves its reference to index 2
        // pointing past the end.
        test.damage(stored);
        // Created ahead of the load so that the message logged during reading is captured.
        LogCapture log;
        Controller loaded;
        const std::vector<uint8_t> bytes = WriteValue(stored);
        EXPECT_EQ(bytes.size(), ReadObject(loaded, bytes));
        EXPECT_EQ(nullptr, loaded.GetAsset(false));
        EXPECT_TRUE(log.Contains("The controller constant of 'Rod' is damaged")) << log.Count();
        // The rest of the record still loads.
        EXPECT_EQ("Cast", loaded.StringFromID(3));
        EXPECT_FALSE(loaded.HasMultiThreadedStateMachine());
    }
}

TEST(AnimatorController, AwakeRegistersTheLoadedClipsAndTheCleanupTellsTheUsers)
{
    StoredController stored;
    Controller loaded;
    ReadObject(loaded, WriteValue(stored));
    loaded.AwakeFromLoad(kDidLoadFromDisk);
    // The second awake repeats the first to show that the dependencies stay empty and the bindings
    // still count three clips.
    loaded.AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_EQ(0u, loaded.GetDependencies().GetSize()); // no clip reference resolves
    // The bindings keep one entry per listed clip, resolved or not.
    ASSERT_NE(nullptr, loaded.GetAnimationSetBindings());
    EXPECT_EQ(3u, loaded.GetAnimationSetBindings()->animationSet->m_ClipCount);

    AnimationClip clip(kMemAnimation, kCreateObjectDefault);
    // Since the stored references resolve to nothing, a real clip is linked by hand. The link is
    // visible from the clip's side as one user, which is what the cleanup has to undo.
    clip.AddSelfToDependencies(loaded.GetDependencies());
    EXPECT_EQ(1u, clip.GetUserList().GetSize());
    loaded.MainThreadCleanup();
    EXPECT_EQ(0u, clip.GetUserList().GetSize());
    EXPECT_EQ(nullptr, loaded.GetAsset(false));
    EXPECT_EQ(nullptr, loaded.GetAnimationSetBindings());
}
} // namespace

namespace custom_controller_tests
{
using marionet_test_support::CountingAllocator;

// Pairs the helper that builds a one-state constant with DestroyCustomController, using the
// allocator's live count to find any part left behind.
TEST(RuntimeAnimatorControllerCustom, TheOneStateRunTimeConstantIsFreedWhole)
{
    using namespace marionet;
    using namespace marionet::animation;
    using namespace marionet::statemachine;
    CountingAllocator allocator;
    {
        ControllerConstant* controller = animator_test_support::OneStateController(allocator);
        // Shows that the constant really came from this allocator in several parts; without it,
        // the zero below could pass with nothing allocated.
        ASSERT_GT(allocator.m_Live, 8);
        RuntimeAnimatorController::DestroyCustomController(controller, allocator);
    }
    EXPECT_EQ(0, allocator.m_Live);
    // Null is accepted and leaves the count at zero.
    RuntimeAnimatorController::DestroyCustomController(nullptr, allocator);
    EXPECT_EQ(0, allocator.m_Live);
}
} // namespace custom_controller_tests
