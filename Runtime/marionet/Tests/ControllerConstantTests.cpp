/*
 * Checks that a ControllerConstant, with its layers, state machines, states, transitions and blend
 * trees, survives writing and reading, and that its validation and lookups handle bad indices.
 * Builder fills an owner or a small record from an allocator, WriteValue turns it into bytes, and
 * these are read back exactly or tolerantly against a type tree. Small structs that return a
 * current type's name but transfer fewer fields or set other versions supply the stored side for
 * the tolerant reader. The validation tests work on the sample controller in memory, damaging it
 * and asking whether it is still accepted.
 */
#include "Runtime/marionet/Tests/ControllerTestSupport.h"
#include "Runtime/Serialize/BlobWrite.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
using namespace controller_test_support;
using namespace transfer_test_support;

// The builder is a local, but the controller comes from the owner's allocator, so it may be used
// only as long as the owner lives.
ControllerOwner& Sample(ControllerOwner& owner)
{
    Builder build(owner.m_Allocator);
    owner.m_Controller = build.SampleController();
    return owner;
}

// Reads a record of T tolerantly against a tree stored from another layout.
template <class Stored, class T> void ReadAs(Stored& stored, T& target, memory::Allocator& allocator)
{
    // The tree and the bytes describe Stored while the reader fills a T. Fields are matched by
    // name, and the version that Stored sets decides which conversions T applies.
    TypeTree tree(kMemTypeTree);
    GenerateTree(stored, tree);
    const std::vector<uint8_t> bytes = WriteValue(stored);
    SafeReadWith(bytes, tree, 0,
                 [&](SafeBinaryRead& read)
                 {
                     // Set before the transfer because arrays read or converted during it are
                     // placed in this allocator, which has to outlive the target.
                     read.SetUserData(&allocator);
                     read.Transfer(target, "Base");
                 });
}

TEST(ControllerConstant, RoundTripsThroughEveryReadingKindInBothByteOrders)
{
    ControllerOwner original;
    Sample(original);
    TypeTree tree(kMemTypeTree);
    GenerateTree(original, tree);
    for (uint32_t flags : {uint32_t(kNoTransferInstructionFlags), uint32_t(kSwapEndianess)})
    {
        SCOPED_TRACE(flags);
        const std::vector<uint8_t> bytes = WriteValue(original, flags);
        ControllerOwner exact, tolerant;
        EXPECT_EQ(bytes.size(), ReadValue(bytes, exact, flags));
        EXPECT_EQ(bytes.size(), ReadValue(bytes, tolerant, flags, &tree));
        for (ControllerOwner* copy : {&exact, &tolerant})
        {
            ASSERT_NE(nullptr, copy->m_Controller);
            // Writing the copy again covers every transferred field, including those without a
            // check of their own below.
            EXPECT_EQ(bytes, WriteValue(*copy, flags));
            const ControllerConstant& controller = *copy->m_Controller;
            ASSERT_EQ(2u, controller.m_LayerCount);
            // The first two 32-bit words end at bit 63, so this bit tests a later word of the
            // mask.
            EXPECT_TRUE(controller.m_LayerArray[0]->m_BodyMask.test(70));
            EXPECT_EQ(0xABCDu, controller.m_LayerArray[0]->m_SkeletonMask->m_Data[0].m_PathHash);
            EXPECT_EQ(kLayerBlendingModeAdditive, controller.m_LayerArray[1]->m_LayerBlendingMode);
            const StateMachineConstant& machine = *controller.m_StateMachineArray[0];
            ASSERT_EQ(2u, machine.m_StateConstantCount);
            const StateConstant& idle = *machine.m_StateConstantArray[0];
            EXPECT_EQ(1u, idle.m_TransitionConstantArray[0]->m_DestinationState);
            EXPECT_EQ(101u, idle.m_TransitionConstantArray[0]->m_ConditionConstantArray[0]->m_EventID);
            const BlendTreeNodeConstant& blend = *idle.m_BlendTreeConstantArray[0]->m_NodeArray[0];
            EXPECT_EQ(1.0f, blend.m_Blend1dData->m_ChildThresholdArray[1]);
            EXPECT_EQ(0.75f, machine.m_StateConstantArray[1]->m_TransitionConstantArray[0]->m_ExitTime);
            EXPECT_EQ(104u, machine.m_SelectorStateConstantArray[0]
                                ->m_TransitionConstantArray[0]
                                ->m_ConditionConstantArray[0]
                                ->m_EventID);
            EXPECT_EQ(5u, controller.m_Values->m_Count);
            EXPECT_EQ(7, controller.m_DefaultValues->m_IntValues[0]);
            EXPECT_TRUE(controller.m_DefaultValues->m_BoolValues[2]);
            // 3 is the number of clips, so leaf nodes may use the clip indices 0 to 2.
            EXPECT_TRUE(IsControllerConstantValid(controller, 3));
        }
    }
}

// The tree comes from an empty owner: generating it follows the types and not the data, and the
// last check shows that the controller pointer stays null.
TEST(ControllerConstant, TypeTreeNamesTheLayerFieldsAndVersions)
{
    ControllerOwner owner;
    TypeTree tree(kMemTypeTree);
    GenerateTree(owner, tree);
    const std::string text = DescribeTree(tree);
    // Stored fields are found by name, so the text has to match exactly, even the cast that is
    // part of the first name. States are at version 3 and nodes at version 2; the conversion tests
    // below store lower versions of both.
    for (const char* line : {"(int&)m_LayerBlendingMode (int)", "m_BodyMask (HumanPoseMask)", "word2 (unsigned int)",
                             "data (StateConstant) -1 0x8000 v3", "data (BlendTreeNodeConstant) -1 0x8000 v2",
                             "m_DefaultValues (OffsetPtr)", "m_BoolValues (vector)"})
        EXPECT_NE(std::string::npos, text.find(line)) << line << "\n" << text;
    EXPECT_EQ(nullptr, owner.m_Controller);
}

// The count takes bytes 0 to 3 and the words 4 to 31, so the first bools are at 32 and 33. Without
// the padding after them the source would start at 34 instead of 36, and every later offset would
// move too.
TEST(ControllerConstant, TransitionStreamAlignsAfterEachBoolPair)
{
    memory::ChainedAllocator allocator(4096, kMemAnimation);
    TransitionConstant transition;
    transition.m_HasExitTime = true;
    transition.m_InterruptionSource = 4;
    transition.m_CanTransitionToSelf = true;
    const std::vector<uint8_t> bytes = WriteValue(transition);
    // count, seven words, two bools, two pad, the source, two bools, two pad.
    ASSERT_EQ(4u + 28u + 4u + 4u + 4u, bytes.size());
    EXPECT_EQ(1, bytes[32]);
    EXPECT_EQ(0, bytes[33]);
    int32_t source = 0;
    std::memcpy(&source, bytes.data() + 36, 4);
    EXPECT_EQ(4, source);
    EXPECT_EQ(1, bytes[40]); // ordered interruption starts on
    EXPECT_EQ(1, bytes[41]);
}

// Returns the real type's name, so the reader takes it for a stored transition in which all fields
// but one are missing.
struct TransitionWithoutExitTime
{
    uint32_t m_DestinationState = 3;
    static const char* GetTypeString() { return "TransitionConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_DestinationState, "m_DestinationState");
    }
};

TEST(ControllerConstant, FieldsMissingFromStoredDataKeepTheirStartingValues)
{
    memory::ChainedAllocator allocator(4096, kMemAnimation);
    TransitionWithoutExitTime stored;
    TransitionConstant transition;
    transition.m_OrderedInterruption = false; // the reader leaves what the record holds
    TransitionConstant fresh;
    ReadAs(stored, transition, allocator);
    ReadAs(stored, fresh, allocator);
    EXPECT_EQ(3u, transition.m_DestinationState);
    // These are the bits of 0.9f, the value a new transition starts with. Comparing bits lets no
    // neighbouring float pass.
    uint32_t bits = 0;
    std::memcpy(&bits, &fresh.m_ExitTime, 4);
    EXPECT_EQ(0x3F666666u, bits);
    EXPECT_TRUE(fresh.m_OrderedInterruption);
    EXPECT_FALSE(transition.m_OrderedInterruption);
}

// A state as stored by older versions: trees, old leaf infos, a cycle offset.
template <int kVersion> struct OldState
{
    uint32_t m_TreeCount = 0;
    OffsetPtr<OffsetPtr<BlendTreeConstant>> m_Trees;
    uint32_t m_LeafCount = 0;
    OffsetPtr<LeafInfoConstant> m_Leaves;
    float m_CycleOffset = 0.4f;

    static const char* GetTypeString() { return "StateConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // Versions 1 and 2 have their clip IDs converted through the leaf infos, and version 1
        // also loses its cycle offset. Version 3 is read as it stands.
        transfer.SetVersion(kVersion);
        TransferOffsetPtr(m_Trees, "m_BlendTreeConstantArray", m_TreeCount, transfer);
        if (kVersion <= 2)
            TransferOffsetPtr(m_Leaves, "m_LeafInfoArray", m_LeafCount, transfer);
        transfer.Transfer(m_CycleOffset, "m_CycleOffset");
    }
};

// The leaves hold clip IDs 9, 7 and 4. A match becomes its position in a leaf info's ID array plus
// that info's index offset. ID 7 is at 0 in the first info and gives 0. ID 9 is at 1 in the first,
// giving 1, and at 0 in the second, giving 0 + 5 = 5, which replaces it. ID 4 is in neither and
// stays 4.
template <int kVersion> void BuildOldState(OldState<kVersion>& stored, Builder& build)
{
    stored.m_Trees.Reset(
        build.Objects(stored.m_TreeCount, {build.Tree({build.Leaf(9), build.Leaf(7), build.Leaf(4)})}));
    LeafInfoConstant first, second;
    first.m_IDArray.Reset(build.Values(first.m_IDCount, {7u, 9u}));
    second.m_IDArray.Reset(build.Values(second.m_IDCount, {9u}));
    second.m_IndexOffset = 5;
    stored.m_Leaves.Reset(build.Values(stored.m_LeafCount, {first, second}));
}

TEST(ControllerConstant, OlderStatesAreConvertedByVersion)
{
    memory::ChainedAllocator allocator(4096, kMemAnimation);
    Builder build(allocator);

    OldState<2> version2;
    BuildOldState(version2, build);
    StateConstant fromVersion2;
    ReadAs(version2, fromVersion2, allocator);
    const BlendTreeConstant& tree = *fromVersion2.m_BlendTreeConstantArray[0];
    EXPECT_EQ(5u, tree.m_NodeArray[0]->m_ClipID); // the later match wins
    EXPECT_EQ(0u, tree.m_NodeArray[1]->m_ClipID);
    EXPECT_EQ(4u, tree.m_NodeArray[2]->m_ClipID); // matches nothing
    EXPECT_FLOAT_EQ(0.4f, fromVersion2.m_CycleOffset);
    // The stored state has no index array, so the conversion makes one with an entry for its
    // single tree.
    ASSERT_EQ(1u, fromVersion2.m_BlendTreeConstantIndexCount);
    EXPECT_EQ(&tree, GetBlendTreeConstant(fromVersion2, 0));

    OldState<1> version1;
    BuildOldState(version1, build);
    StateConstant fromVersion1;
    ReadAs(version1, fromVersion1, allocator);
    // 0.4 was stored, but a version 1 cycle offset is not kept.
    EXPECT_EQ(0.0f, fromVersion1.m_CycleOffset);
    EXPECT_EQ(5u, fromVersion1.m_BlendTreeConstantArray[0]->m_NodeArray[0]->m_ClipID);

    OldState<3> version3;
    BuildOldState(version3, build);
    StateConstant fromVersion3;
    ReadAs(version3, fromVersion3, allocator);
    EXPECT_FLOAT_EQ(0.4f, fromVersion3.m_CycleOffset);
    // No leaf infos are stored at this version, so 9 stays as it is, and no index array is made
    // either.
    EXPECT_EQ(9u, fromVersion3.m_BlendTreeConstantArray[0]->m_NodeArray[0]->m_ClipID);
    EXPECT_EQ(0u, fromVersion3.m_BlendTreeConstantIndexCount);
}

struct OldNode
{
    uint32_t m_ThresholdCount = 0;
    OffsetPtr<float> m_Thresholds;
    static const char* GetTypeString() { return "BlendTreeNodeConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        TransferOffsetPtr(m_Thresholds, "m_ChildThresholdArray", m_ThresholdCount, transfer);
    }
};

// A version 1 node has its thresholds directly in the node. The reader has to create the
// one-dimensional data for them, and the last check shows that it comes from the allocator passed
// as user data.
TEST(ControllerConstant, VersionOneNodesMoveTheirThresholdsIntoOneDimensionalData)
{
    memory::ChainedAllocator allocator(4096, kMemAnimation);
    Builder build(allocator);
    OldNode stored;
    stored.m_Thresholds.Reset(build.Values(stored.m_ThresholdCount, {0.0f, 0.5f, 2.0f}));
    BlendTreeNodeConstant node;
    ReadAs(stored, node, allocator);
    ASSERT_FALSE(node.m_Blend1dData.IsNull());
    ASSERT_EQ(3u, node.m_Blend1dData->m_ChildThresholdCount);
    EXPECT_EQ(2.0f, node.m_Blend1dData->m_ChildThresholdArray[2]);
    EXPECT_TRUE(allocator.Contains(node.m_Blend1dData.Get(), sizeof(Blend1dDataConstant)));
}

// The same layers as in a ControllerConstant, but stored as m_HumanLayerArray, a name the target
// has to accept for m_LayerArray.
struct HumanLayerController
{
    uint32_t m_LayerCount = 0;
    OffsetPtr<OffsetPtr<LayerConstant>> m_Layers;
    static const char* GetTypeString() { return "ControllerConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferOffsetPtr(m_Layers, "m_HumanLayerArray", m_LayerCount, transfer);
    }
};

TEST(ControllerConstant, LayersStoredUnderTheirFormerNameAreRead)
{
    ControllerConstant::InitializeClass();
    // Repeating the call has to leave the read below working.
    ControllerConstant::InitializeClass();
    memory::ChainedAllocator allocator(4096, kMemAnimation);
    Builder build(allocator);
    LayerConstant* layer = memory::New<LayerConstant>(allocator);
    layer->m_DefaultWeight = 0.75f;
    HumanLayerController stored;
    stored.m_Layers.Reset(build.Objects(stored.m_LayerCount, {layer}));
    ControllerConstant controller;
    ReadAs(stored, controller, allocator);
    ASSERT_EQ(1u, controller.m_LayerCount);
    EXPECT_EQ(0.75f, controller.m_LayerArray[0]->m_DefaultWeight);
}

// Each case changes one value in a new sample, which is first checked to be valid, so only that
// change can cause the rejection. Several use the first index past the end: with two states, 2 is
// the lowest bad default state or destination.
TEST(ControllerConstant, EveryIndexPastItsArrayMakesTheConstantInvalid)
{
    struct Case
    {
        const char* name;
        std::function<void(ControllerConstant&)> damage;
    };
    const Case cases[] = {
        {"layer state machine", [](ControllerConstant& c) { c.m_LayerArray[1]->m_StateMachineIndex = 1; }},
        {"layer motion set", [](ControllerConstant& c) { c.m_LayerArray[1]->m_StateMachineMotionSetIndex = 2; }},
        {"default state", [](ControllerConstant& c) { c.m_StateMachineArray[0]->m_DefaultState = 2; }},
        {"destination", [](ControllerConstant& c)
         { c.m_StateMachineArray[0]->m_StateConstantArray[1]->m_TransitionConstantArray[0]->m_DestinationState = 2; }},
        {"selector destination", [](ControllerConstant& c)
         { c.m_StateMachineArray[0]->m_AnyStateTransitionConstantArray[0]->m_DestinationState = 30001; }},
        {"selector transition",
         [](ControllerConstant& c) {
             c.m_StateMachineArray[0]->m_SelectorStateConstantArray[0]->m_TransitionConstantArray[0]->m_Destination = 9;
         }},
        {"blend tree index", [](ControllerConstant& c)
         { c.m_StateMachineArray[0]->m_StateConstantArray[0]->m_BlendTreeConstantIndexArray[1] = 2; }},
        {"index array shorter than the motion sets", [](ControllerConstant& c)
         { c.m_StateMachineArray[0]->m_StateConstantArray[0]->m_BlendTreeConstantIndexCount = 1; }},
        {"child before its parent",
         [](ControllerConstant& c)
         {
             // Node 0 becomes its own child, so a walk down the tree would never end. Children
             // have to come after their parent.
             c.m_StateMachineArray[0]
                 ->m_StateConstantArray[0]
                 ->m_BlendTreeConstantArray[0]
                 ->m_NodeArray[0]
                 ->m_ChildIndices[0] = 0;
         }},
        {"child past the nodes",
         [](ControllerConstant& c)
         {
             // The largest tree of this machine has three nodes, with indices 0 to 2.
             c.m_StateMachineArray[0]
                 ->m_StateConstantArray[0]
                 ->m_BlendTreeConstantArray[0]
                 ->m_NodeArray[0]
                 ->m_ChildIndices[1] = 3;
         }},
        {"thresholds other than the children",
         [](ControllerConstant& c)
         {
             // The node has at least two children, so one threshold is too few to go with them.
             c.m_StateMachineArray[0]
                 ->m_StateConstantArray[0]
                 ->m_BlendTreeConstantArray[0]
                 ->m_NodeArray[0]
                 ->m_Blend1dData->m_ChildThresholdCount = 1;
         }},
        {"leaf clip",
         [](ControllerConstant& c) {
             c.m_StateMachineArray[0]->m_StateConstantArray[1]->m_BlendTreeConstantArray[1]->m_NodeArray[0]->m_ClipID =
                 3;
         }},
        {"parameter index", [](ControllerConstant& c) { c.m_Values->m_ValueArray[2].m_Index = 3; }},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        ControllerOwner owner;
        Sample(owner);
        ASSERT_TRUE(IsControllerConstantValid(*owner.m_Controller, 3));
        test.damage(*owner.m_Controller);
        EXPECT_FALSE(IsControllerConstantValid(*owner.m_Controller, 3));
    }
    ControllerOwner owner;
    Sample(owner);
    EXPECT_FALSE(IsControllerConstantValid(*owner.m_Controller, 2)); // clip 2 is not in a list of two
    ControllerConstant empty;
    EXPECT_TRUE(IsControllerConstantValid(empty, 0));
}

TEST(ControllerConstant, AMachineWithMoreMotionSetsThanLayersIsInvalid)
{
    // States without index arrays do not bound the count; the layers do. A
    // damaged count would size every instance's per-motion-set arrays.
    for (const uint32_t motionSets : {2u, 3u, 0xFC000000u})
    {
        SCOPED_TRACE(motionSets);
        ControllerOwner owner;
        Sample(owner);
        StateMachineConstant& machine = *owner.m_Controller->m_StateMachineArray[0];
        // A count of 0 passes the length check that a count of 1 fails in the test above. Without
        // this step, the larger motion set counts could be rejected for their index arrays and the
        // limit set by the layers would go untested.
        for (uint32_t i = 0; i < machine.m_StateConstantCount; ++i)
            machine.m_StateConstantArray[i]->m_BlendTreeConstantIndexCount = 0;
        machine.m_MotionSetCount = motionSets;
        // The sample has two layers, so 2 motion sets are still accepted, while 3 and the huge
        // count are not.
        EXPECT_EQ(motionSets <= owner.m_Controller->m_LayerCount, IsControllerConstantValid(*owner.m_Controller, 3));
    }
}

TEST(ControllerConstant, ACountLargerThanTheRecordReadsAsAnEmptyArrayAndTheRestStillLoads)
{
    ControllerOwner original;
    Sample(original);
    std::vector<uint8_t> bytes = WriteValue(original);
    // The layer count follows the size field.
    const uint32_t huge = 0x0FFFFFFFu;
    // No record of this size can hold that many layers, so the count is read as 0. The bytes of
    // the real layers are then still in the data, and the fields after them may read as anything.
    std::memcpy(bytes.data() + 4, &huge, 4);
    TypeTree tree(kMemTypeTree);
    GenerateTree(original, tree);
    ControllerOwner exact, tolerant;
    ReadValue(bytes, exact);
    ReadValue(bytes, tolerant, 0, &tree);
    for (ControllerOwner* copy : {&exact, &tolerant})
    {
        ASSERT_NE(nullptr, copy->m_Controller);
        EXPECT_EQ(0u, copy->m_Controller->m_LayerCount);
        // Whatever the rest read as, checking it stays inside its arrays.
        (void)IsControllerConstantValid(*copy->m_Controller, 3);
    }
}

TEST(StateMachineConstant, LookupsOfStatesTransitionsAndInterruptionPasses)
{
    ControllerOwner owner;
    Sample(owner);
    const StateMachineConstant& machine = *owner.m_Controller->m_StateMachineArray[0];
    // 20 and 21 both find state 1, so a state answers to more than one ID; an unknown ID gives −1.
    EXPECT_EQ(1, GetStateIndex(machine, 20));
    EXPECT_EQ(1, GetStateIndex(machine, 21));
    EXPECT_EQ(0, GetStateIndex(machine, 12));
    EXPECT_EQ(-1, GetStateIndex(machine, 99));
    EXPECT_EQ(3u, GetMaxBlendTreeNodeCount(machine));

    StateMachineMemory memory;
    EXPECT_EQ(nullptr, GetTransitionConstant(machine, memory));
    // With only the transition index set, the index refers to the any-state transitions. Once a
    // source state is set as well, the same index 0 refers to that state's own transitions.
    memory.m_TransitionIndex = 0;
    EXPECT_EQ(machine.m_AnyStateTransitionConstantArray[0].Get(), GetTransitionConstant(machine, memory));
    memory.m_TransitionSourceStateIndex = 1;
    EXPECT_EQ(machine.m_StateConstantArray[1]->m_TransitionConstantArray[0].Get(),
              GetTransitionConstant(machine, memory));
    // An index past the source state's transitions gives null instead of an element outside the
    // array.
    memory.m_TransitionIndex = 1;
    EXPECT_EQ(nullptr, GetTransitionConstant(machine, memory));

    // Rows are interruption sources and columns are passes, with −1 where a pass has no index.
    // Pass 0 gives 0 in each row. Sources 3 and 4 use all three passes and differ in the order of
    // the last two, and 5 gives the same row as 0.
    const int32_t expected[6][3] = {{0, -1, -1}, {0, 1, -1}, {0, -1, 1}, {0, 1, 2}, {0, 2, 1}, {0, -1, -1}};
    for (int32_t source = 0; source < 6; ++source)
        for (int32_t kind = 0; kind < 3; ++kind)
            EXPECT_EQ(expected[source][kind], GetTransitionSourceIndex(source, kind)) << source << " " << kind;
}
} // namespace
