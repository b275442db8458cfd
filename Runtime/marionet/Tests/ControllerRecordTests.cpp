/*
 * Checks that the input, memory and workspace records made from a controller constant start with
 * the expected defaults, sizes and null arrays, and that CopyBlob turns a memory record into one
 * self-contained block. Constants sit in a chained allocator or on the stack, while the records
 * come from a separate heap allocator and have to be destroyed with that same heap. The expected
 * numbers are those set in SampleController, so a change there has to be matched here.
 */
#include "Runtime/marionet/Tests/ControllerTestSupport.h"
#include "Runtime/Serialize/BlobWrite.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace
{
using namespace controller_test_support;

TEST(ControllerRecords, FreshRecordsTakeTheConstantsDefaultsAndSizes)
{
    memory::ChainedAllocator constants(4096, kMemAnimation);
    Builder build(constants);
    const ControllerConstant* controller = build.SampleController();
    memory::MemLabelAllocator heap(kMemAnimation);

    ControllerInput* input = CreateControllerInput(controller, heap);
    EXPECT_EQ(1.0f, input->m_Speed);
    ASSERT_NE(nullptr, input->m_GotoStateRequests);
    EXPECT_EQ(0u, input->m_GotoStateRequests[1].m_StateID);

    ControllerMemory* memory = CreateControllerMemory(controller, heap);
    ASSERT_EQ(2u, memory->m_LayerCount);
    EXPECT_EQ(1.0f, memory->m_LayerWeights[0]);
    // The sample sets 0.25 on the synced layer and leaves the base layer's weight alone, so the
    // 1.0 above is a default.
    EXPECT_EQ(0.25f, memory->m_LayerWeights[1]);
    EXPECT_EQ(0.5f, memory->m_Values->m_FloatValues[0]);
    EXPECT_EQ(7, memory->m_Values->m_IntValues[0]);
    // Triggers share the bool array with bools: Cast is element 0, Reel 1 and Hooked 2, and of
    // these only Hooked defaults to true.
    ASSERT_EQ(3u, memory->m_Values->m_BoolCount);
    EXPECT_TRUE(memory->m_Values->m_BoolValues[2]);
    EXPECT_EQ(0, memory->m_FirstEval);
    ASSERT_EQ(1u, memory->m_StateMachineCount);
    const statemachine::StateMachineMemory& machine = *memory->m_StateMachineMemory[0];
    EXPECT_EQ(2u, machine.m_MotionSetCount);
    EXPECT_EQ(0.0f, machine.m_MotionSetAutoWeightArray[1]);
    // Both indices start at -1 because 0 would already name a real entry.
    EXPECT_EQ(-1, machine.m_TransitionIndex);
    EXPECT_EQ(-1, machine.m_TransitionSourceStateIndex);
    EXPECT_EQ(1u, machine.m_TransitionType);

    ControllerWorkspace* workspace = CreateControllerWorkspace(controller, heap);
    EXPECT_EQ(3u, workspace->m_ConsumedBoolCount); // two triggers and a bool
    EXPECT_EQ(2u, workspace->m_MotionSetWeightCount);
    ASSERT_EQ(1u, workspace->m_StateMachineCount);
    const statemachine::StateWorkspace& state = *workspace->m_StateMachineWorkspace[0]->m_StateWorkspace;
    ASSERT_EQ(2u, state.m_MotionSetCount);
    // Motion set 1 holds one-node trees, yet 3 is expected here, the same as the node count of the
    // sample's largest tree: Idle's blend and its two leaves in motion set 0.
    EXPECT_EQ(3u, state.m_BlendTreeOutputArray[1]->m_MaxBlendCount);
    EXPECT_EQ(statemachine::kNoMessage, workspace->m_StateMachineOutput[0]->m_CurrentStateMessage);

    // Every record goes back to the allocator that made it (leak detection reports a missed free).
    DestroyControllerWorkspace(workspace, heap);
    DestroyControllerMemory(memory, heap);
    DestroyControllerInput(input, heap);
    // The destroy functions have to accept a null record.
    DestroyControllerWorkspace(nullptr, heap);
    DestroyControllerMemory(nullptr, heap);
    DestroyControllerInput(nullptr, heap);
}

TEST(ControllerRecords, EmptyCountsGiveNullArrays)
{
    memory::ChainedAllocator constants(4096, kMemAnimation);
    ControllerConstant empty;
    statemachine::StateMachineConstant machine; // no motion sets, no states
    Builder build(constants);
    // One machine with nothing in it, so the machine arrays have an entry while everything below
    // that entry is empty.
    empty.m_StateMachineArray.Reset(build.Objects(empty.m_StateMachineCount, {&machine}));
    memory::MemLabelAllocator heap(kMemAnimation);
    ControllerInput* input = CreateControllerInput(&empty, heap);
    ControllerMemory* memory = CreateControllerMemory(&empty, heap);
    ControllerWorkspace* workspace = CreateControllerWorkspace(&empty, heap);
    EXPECT_EQ(nullptr, input->m_GotoStateRequests);
    EXPECT_TRUE(memory->m_LayerWeights.IsNull());
    EXPECT_EQ(nullptr, workspace->m_MotionSetWeights);
    EXPECT_EQ(nullptr, workspace->m_ConsumedBoolValues);
    // The machine's workspace still exists without motion sets; it is the array inside it that is
    // null.
    EXPECT_EQ(nullptr, workspace->m_StateMachineWorkspace[0]->m_StateWorkspace->m_BlendTreeInputArray);
    DestroyControllerWorkspace(workspace, heap);
    DestroyControllerMemory(memory, heap);
    DestroyControllerInput(input, heap);
}

TEST(ControllerRecords, AMemoryImageCopiesTheWholeStatePositionIndependently)
{
    memory::ChainedAllocator constants(4096, kMemAnimation);
    Builder build(constants);
    const ControllerConstant* controller = build.SampleController();
    memory::MemLabelAllocator heap(kMemAnimation);
    ControllerMemory* memory = CreateControllerMemory(controller, heap);
    statemachine::StateMachineMemory& machine = *memory->m_StateMachineMemory[0];
    machine.m_CurrentStateIndex = 1;
    machine.m_TransitionTime = 0.625f;
    // A fresh record has 0 here and in m_FirstEval, so an image that merely held defaults would
    // fail the checks below.
    machine.m_MotionSetAutoWeightArray[1] = 0.5f;
    machine.m_ResetPlayableGraph = true;
    memory->m_FirstEval = 2;
    memory->m_InPlayback = true;

    size_t size = 0;
    ControllerMemory* image = CopyBlob(*memory, kMemAnimation, size);
    ASSERT_NE(nullptr, image);
    // The image walks the records' own layouts.
    EXPECT_EQ(sizeof(ControllerMemory), BlobSize::CalculateSize(*memory, true));
    EXPECT_EQ(sizeof(statemachine::StateMachineMemory), BlobSize::CalculateSize(machine, true));
    // With the source freed first, a pointer in the image that still aimed at the old records
    // would read released memory.
    DestroyControllerMemory(memory, heap);

    // The image outlives its source and reads as the memory did.
    ASSERT_EQ(1u, image->m_StateMachineCount);
    const statemachine::StateMachineMemory& copy = *image->m_StateMachineMemory[0];
    EXPECT_EQ(1u, copy.m_CurrentStateIndex);
    EXPECT_EQ(0.625f, copy.m_TransitionTime);
    EXPECT_EQ(-1, copy.m_TransitionIndex);
    EXPECT_EQ(0.5f, copy.m_MotionSetAutoWeightArray[1]);
    EXPECT_TRUE(copy.m_ResetPlayableGraph);
    ASSERT_EQ(2u, image->m_LayerCount);
    EXPECT_EQ(0.25f, image->m_LayerWeights[1]);
    EXPECT_EQ(7, image->m_Values->m_IntValues[0]);
    EXPECT_TRUE(image->m_Values->m_BoolValues[2]);
    EXPECT_EQ(2, image->m_FirstEval);
    EXPECT_TRUE(image->m_InPlayback);

    // An image of the image is the same bytes.
    size_t again = 0;
    ControllerMemory* second = CopyBlob(*image, kMemAnimation, again);
    ASSERT_EQ(size, again);
    // Two blocks at different addresses can match byte for byte only if neither stores absolute
    // addresses of its own parts.
    EXPECT_EQ(0, std::memcmp(image, second, size));
    // An image is a single block, so it is freed in one call with the label given to CopyBlob, not
    // taken apart by DestroyControllerMemory.
    ORRERY_FREE(kMemAnimation, second);
    ORRERY_FREE(kMemAnimation, image);
}
} // namespace
