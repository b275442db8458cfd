/*
 * Creates and destroys a state machine's memory, workspace and output, frees constants built at
 * run time, and finds trees, states and transitions in the constants. The destroy functions need
 * the allocator that made the object, and they free the arrays a record owns before the record
 * itself. When an array cannot be allocated, its motion set count stays or becomes 0, so that
 * loops over the count skip it. Lookups check their indices and answer null or -1 when nothing
 * fits.
 */
#include "Runtime/marionet/statemachine/StateMachine.h"

#include "Runtime/Serialize/SafeBinaryRead.h"

namespace marionet
{
namespace statemachine
{
StateMachineMemory* CreateStateMachineMemory(const StateMachineConstant& constant, memory::Allocator& allocator)
{
    StateMachineMemory* memory = memory::New<StateMachineMemory>(allocator);
    if (memory == nullptr)
        return nullptr;
    memory->m_CurrentStateIndex = constant.m_DefaultState;
    memory->m_MotionSetCount = constant.m_MotionSetCount;
    memory->m_MotionSetAutoWeightArray.Reset(memory::AllocateArray<float>(allocator, constant.m_MotionSetCount, 4));
    // StartState loops over this count, so without the weight array it assigns no clips either.
    if (memory->m_MotionSetAutoWeightArray.IsNull())
        memory->m_MotionSetCount = 0;
    return memory;
}

void DestroyStateMachineMemory(StateMachineMemory* memory, memory::Allocator& allocator)
{
    if (memory == nullptr)
        return;
    if (!memory->m_MotionSetAutoWeightArray.IsNull())
        allocator.Deallocate(memory->m_MotionSetAutoWeightArray.Get());
    memory::Delete(allocator, memory);
}

StateWorkspace* CreateStateWorkspace(uint32_t motionSetCount, uint32_t nodeCapacity, uint32_t outputCapacity,
                                     memory::Allocator& allocator)
{
    StateWorkspace* workspace = memory::New<StateWorkspace>(allocator);
    // Zero motion sets give a workspace with null arrays, which DestroyStateWorkspace accepts.
    if (workspace == nullptr || motionSetCount == 0)
        return workspace;
    workspace->m_BlendTreeInputArray = memory::AllocateArray<animation::BlendTreeInput*>(allocator, motionSetCount, 8);
    workspace->m_BlendTreeOutputArray =
        memory::AllocateArray<animation::BlendTreeOutput*>(allocator, motionSetCount, 8);
    workspace->m_BlendTreeWorkspaceArray =
        memory::AllocateArray<animation::BlendTreeWorkspace*>(allocator, motionSetCount, 8);
    // Returned half built with m_MotionSetCount still 0: evaluation then visits no motion set, and
    // DestroyStateWorkspace frees whichever arrays exist.
    if (workspace->m_BlendTreeInputArray == nullptr || workspace->m_BlendTreeOutputArray == nullptr ||
        workspace->m_BlendTreeWorkspaceArray == nullptr)
        return workspace;
    workspace->m_MotionSetCount = motionSetCount;
    for (uint32_t i = 0; i < motionSetCount; ++i)
    {
        workspace->m_BlendTreeInputArray[i] = animation::CreateBlendTreeInput(allocator);
        workspace->m_BlendTreeOutputArray[i] = animation::CreateBlendTreeOutput(outputCapacity, allocator);
        workspace->m_BlendTreeWorkspaceArray[i] = animation::CreateBlendTreeWorkspace(nodeCapacity, allocator);
    }
    return workspace;
}

void DestroyStateWorkspace(StateWorkspace* workspace, memory::Allocator& allocator)
{
    if (workspace == nullptr)
        return;
    // The records go first, while the arrays still hold their pointers.
    for (uint32_t i = 0; i < workspace->m_MotionSetCount; ++i)
    {
        animation::DestroyBlendTreeInput(workspace->m_BlendTreeInputArray[i], allocator);
        animation::DestroyBlendTreeOutput(workspace->m_BlendTreeOutputArray[i], allocator);
        animation::DestroyBlendTreeWorkspace(workspace->m_BlendTreeWorkspaceArray[i], allocator);
    }
    for (void* array :
         {static_cast<void*>(workspace->m_BlendTreeInputArray), static_cast<void*>(workspace->m_BlendTreeOutputArray),
          static_cast<void*>(workspace->m_BlendTreeWorkspaceArray)})
        if (array != nullptr)
            allocator.Deallocate(array);
    memory::Delete(allocator, workspace);
}

StateMachineWorkspace* CreateStateMachineWorkspace(const StateMachineConstant& constant, uint32_t outputCapacity,
                                                   memory::Allocator& allocator)
{
    StateMachineWorkspace* workspace = memory::New<StateMachineWorkspace>(allocator);
    if (workspace == nullptr)
        return nullptr;
    workspace->m_OutputCapacity = outputCapacity;
    // One set of records serves the states in turn, so its node capacity is that of the largest
    // tree in the machine. If this fails, m_StateWorkspace is null and the outer record is still
    // returned.
    workspace->m_StateWorkspace =
        CreateStateWorkspace(constant.m_MotionSetCount, GetMaxBlendTreeNodeCount(constant), outputCapacity, allocator);
    return workspace;
}

void DestroyStateMachineWorkspace(StateMachineWorkspace* workspace, memory::Allocator& allocator)
{
    if (workspace == nullptr)
        return;
    // m_TriggerResetArray belongs to the caller and is not freed here.
    DestroyStateWorkspace(workspace->m_StateWorkspace, allocator);
    memory::Delete(allocator, workspace);
}

// The constants and the capacity go unused, as the record has no arrays of its own; the caller
// sets the mixer list.
StateMachineOutput* CreateStateMachineOutput(const StateMachineConstant&, uint32_t, memory::Allocator& allocator)
{
    return memory::New<StateMachineOutput>(allocator);
}

void DestroyStateMachineOutput(StateMachineOutput* output, memory::Allocator& allocator)
{
    memory::Delete(allocator, output);
}

namespace
{
// Frees the array itself, not what its elements point to, and nulls the pointer so that a second
// call does nothing.
template <class T> void DeallocateArray(OffsetPtr<T>& array, memory::Allocator& allocator)
{
    if (!array.IsNull())
        allocator.Deallocate(array.Get());
    array.Reset(nullptr);
}
} // namespace

// The trees and transitions behind the arrays are not freed, so whoever built them has to release
// them before this call, while the arrays still lead to them.
void DestroyStateConstant(StateConstant* state, memory::Allocator& allocator)
{
    if (state == nullptr)
        return;
    DeallocateArray(state->m_BlendTreeConstantArray, allocator);
    DeallocateArray(state->m_BlendTreeConstantIndexArray, allocator);
    DeallocateArray(state->m_TransitionConstantArray, allocator);
    memory::Delete(allocator, state);
}

void DestroyStateMachineConstant(StateMachineConstant* constant, memory::Allocator& allocator)
{
    if (constant == nullptr)
        return;
    DeallocateArray(constant->m_SelectorStateConstantArray, allocator);
    DeallocateArray(constant->m_AnyStateTransitionConstantArray, allocator);
    DeallocateArray(constant->m_StateConstantArray, allocator);
    memory::Delete(allocator, constant);
}

// The motion set picks an index and the index picks a tree, so sets can share one. With indices
// {0, -1, 1} and two trees, set 0 gets tree 0, set 1 null and set 2 tree 1.
const animation::BlendTreeConstant* GetBlendTreeConstant(const StateConstant& state, uint32_t motionSetIndex)
{
    if (motionSetIndex >= state.m_BlendTreeConstantIndexCount)
        return nullptr;
    const int32_t index = state.m_BlendTreeConstantIndexArray[motionSetIndex];
    if (index < 0 || uint32_t(index) >= state.m_BlendTreeConstantCount)
        return nullptr;
    return state.m_BlendTreeConstantArray[index].Get();
}

// Motion sets for which a state has no tree are skipped; a machine without trees gives 0.
uint32_t GetMaxBlendTreeNodeCount(const StateMachineConstant& constant)
{
    uint32_t largest = 0;
    for (uint32_t s = 0; s < constant.m_StateConstantCount; ++s)
        for (uint32_t m = 0; m < constant.m_MotionSetCount; ++m)
            if (const animation::BlendTreeConstant* tree = GetBlendTreeConstant(*constant.m_StateConstantArray[s], m))
                largest = tree->m_NodeCount > largest ? tree->m_NodeCount : largest;
    return largest;
}

int32_t GetStateIndex(const StateMachineConstant& constant, uint32_t id)
{
    for (uint32_t i = 0; i < constant.m_StateConstantCount; ++i)
    {
        const StateConstant& state = *constant.m_StateConstantArray[i];
        // The three ids are compared state by state, so an earlier state that matches by name wins
        // over a later one that matches by full path.
        if (state.m_FullPathID == id || state.m_PathID == id || state.m_NameID == id)
            return int32_t(i);
    }
    return -1;
}

const TransitionConstant* GetTransitionConstant(const StateMachineConstant& constant, const StateMachineMemory& memory)
{
    if (memory.m_TransitionIndex < 0)
        return nullptr;
    const uint32_t index = uint32_t(memory.m_TransitionIndex);
    // m_TransitionIndex counts within the list its source names: source 2 with index 1 is the
    // second transition of state 2, source -1 with index 1 the second any-state transition.
    if (memory.m_TransitionSourceStateIndex < 0)
        return index < constant.m_AnyStateTransitionConstantCount
                   ? constant.m_AnyStateTransitionConstantArray[index].Get()
                   : nullptr;
    const uint32_t source = uint32_t(memory.m_TransitionSourceStateIndex);
    if (source >= constant.m_StateConstantCount)
        return nullptr;
    const StateConstant& state = *constant.m_StateConstantArray[source];
    return index < state.m_TransitionConstantCount ? state.m_TransitionConstantArray[index].Get() : nullptr;
}

int32_t GetTransitionSourceIndex(int32_t interruptionSource, int32_t transitionSource)
{
    // Tested before the interruption source, so any-state transitions get pass 0 even with
    // kInterruptionNone, where the other sources get -1.
    if (transitionSource == kTransitionSourceAnyState)
        return 0;
    const bool current = transitionSource == kTransitionSourceCurrentState;
    switch (interruptionSource)
    {
    case kInterruptionSource:
        return current ? 1 : -1;
    case kInterruptionDestination:
        return current ? -1 : 1;
    case kInterruptionSourceThenDestination:
        // The current state's list gets pass 1 and the other list pass 2; the next case swaps
        // them.
        return current ? 1 : 2;
    case kInterruptionDestinationThenSource:
        return current ? 2 : 1;
    default:
        return -1;
    }
}

void StateConstant::InitializeClass()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    // Lets data stored under the field name m_ID fill m_PathID.
    RegisterAllowNameConversion("StateConstant", "m_ID", "m_PathID");
}
} // namespace statemachine
} // namespace marionet
