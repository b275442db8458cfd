/*
 * Builds and frees the input, memory and workspace that go with a ControllerConstant, and checks
 * whether such a constant is consistent. The create functions index the layer and state machine
 * arrays without null tests, so a constant read from stored data has to pass
 * IsControllerConstantValid first. What a create function allocates goes back through the matching
 * destroy function with the same allocator. The checks run top down from layers to machines,
 * states, blend trees and nodes, and stop at the first failure.
 */
#include "Runtime/marionet/animation/Controller.h"

#include "Runtime/Serialize/SafeBinaryRead.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace marionet
{
namespace animation
{
using statemachine::StateConstant;
using statemachine::StateMachineConstant;
using statemachine::TransitionConstant;

// Adds room for one request per layer when there is a constant; without one the bare input is
// returned. Null means that the input object itself could not be allocated.
ControllerInput* CreateControllerInput(const ControllerConstant* constant, memory::Allocator& allocator)
{
    ControllerInput* input = memory::New<ControllerInput>(allocator);
    if (input != nullptr && constant != nullptr)
        input->m_GotoStateRequests = memory::AllocateArray<GotoStateRequest>(allocator, constant->m_LayerCount);
    return input;
}

// Accepts a null input, and an input whose request array was never allocated.
void DestroyControllerInput(ControllerInput* input, memory::Allocator& allocator)
{
    if (input == nullptr)
        return;
    if (input->m_GotoStateRequests != nullptr)
        allocator.Deallocate(input->m_GotoStateRequests);
    memory::Delete(allocator, input);
}

// Returns null only when the memory object itself cannot be allocated. A null constant gives an
// object without arrays, and a failed array does not stop the rest from being built.
ControllerMemory* CreateControllerMemory(const ControllerConstant* constant, memory::Allocator& allocator)
{
    ControllerMemory* memory = memory::New<ControllerMemory>(allocator);
    if (memory == nullptr || constant == nullptr)
        return memory;
    memory->m_LayerCount = constant->m_LayerCount;
    memory->m_StateMachineCount = constant->m_StateMachineCount;
    memory->m_StateMachineMemory.Reset(
        memory::AllocateArray<OffsetPtr<statemachine::StateMachineMemory>>(allocator, memory->m_StateMachineCount, 8));
    memory->m_LayerWeights.Reset(memory::AllocateArray<float>(allocator, memory->m_LayerCount, 4));
    // From here on the counts describe what was really allocated, so the loops below and
    // DestroyControllerMemory do not index a missing array. With 3 machines and a failed pointer
    // array, the count drops to 0 and no machine memory is created.
    if (memory->m_StateMachineMemory.IsNull())
        memory->m_StateMachineCount = 0;
    if (memory->m_LayerWeights.IsNull())
        memory->m_LayerCount = 0;
    memory->m_Values.Reset(CreateValueArray(constant->m_Values.Get(), allocator));
    // Defaults are copied only when both the new array and the stored defaults exist; otherwise
    // the values stay as CreateValueArray left them.
    if (!memory->m_Values.IsNull() && !constant->m_DefaultValues.IsNull())
        ValueArrayCopy<false>(constant->m_DefaultValues.Get(), memory->m_Values.Get());
    for (uint32_t i = 0; i < memory->m_LayerCount; ++i)
        memory->m_LayerWeights[i] = constant->m_LayerArray[i]->m_DefaultWeight;
    for (uint32_t i = 0; i < memory->m_StateMachineCount; ++i)
        memory->m_StateMachineMemory[i].Reset(
            statemachine::CreateStateMachineMemory(*constant->m_StateMachineArray[i], allocator));
    return memory;
}

void DestroyControllerMemory(ControllerMemory* memory, memory::Allocator& allocator)
{
    if (memory == nullptr)
        return;
    // The machine memories are reached through the pointer array, so they have to go before it is
    // freed.
    for (uint32_t i = 0; i < memory->m_StateMachineCount; ++i)
        statemachine::DestroyStateMachineMemory(memory->m_StateMachineMemory[i].Get(), allocator);
    DestroyValueArray(memory->m_Values.Get(), allocator);
    if (!memory->m_LayerWeights.IsNull())
        allocator.Deallocate(memory->m_LayerWeights.Get());
    if (!memory->m_StateMachineMemory.IsNull())
        allocator.Deallocate(memory->m_StateMachineMemory.Get());
    memory::Delete(allocator, memory);
}

// Returns null only when the workspace object itself cannot be allocated; a caller has to look at
// the counts to learn whether the arrays are there.
ControllerWorkspace* CreateControllerWorkspace(const ControllerConstant* constant, memory::Allocator& allocator)
{
    ControllerWorkspace* workspace = memory::New<ControllerWorkspace>(allocator);
    if (workspace == nullptr || constant == nullptr)
        return workspace;
    const uint32_t count = constant->m_StateMachineCount;
    workspace->m_StateMachineWorkspace =
        memory::AllocateArray<statemachine::StateMachineWorkspace*>(allocator, count, 8);
    workspace->m_StateMachineOutput = memory::AllocateArray<statemachine::StateMachineOutput*>(allocator, count, 8);
    // Set only when both pointer arrays exist, since the loop below and the destroy function index
    // the two with this one count.
    if (workspace->m_StateMachineWorkspace != nullptr && workspace->m_StateMachineOutput != nullptr)
        workspace->m_StateMachineCount = count;

    // There is a single weight buffer for the controller, so it takes the largest motion set
    // count, not the sum: machines with 1, 3 and 2 sets need 3 floats.
    uint32_t motionSets = 0;
    for (uint32_t i = 0; i < count; ++i)
        motionSets = constant->m_StateMachineArray[i]->m_MotionSetCount > motionSets
                         ? constant->m_StateMachineArray[i]->m_MotionSetCount
                         : motionSets;
    workspace->m_MotionSetWeights = memory::AllocateArray<float>(allocator, motionSets, 4);
    workspace->m_MotionSetWeightCount = workspace->m_MotionSetWeights != nullptr ? motionSets : 0;

    for (uint32_t i = 0; i < workspace->m_StateMachineCount; ++i)
    {
        const StateMachineConstant& machine = *constant->m_StateMachineArray[i];
        // Output and workspace are created with the same node count, so their sizes agree for the
        // machine's blend trees.
        const uint32_t nodes = statemachine::GetMaxBlendTreeNodeCount(machine);
        workspace->m_StateMachineOutput[i] = statemachine::CreateStateMachineOutput(machine, nodes, allocator);
        workspace->m_StateMachineWorkspace[i] = statemachine::CreateStateMachineWorkspace(machine, nodes, allocator);
    }

    // Each comparison adds 0 or 1. Triggers count along with bools, as in ValuesValid: a float, a
    // bool and a trigger give 2 bytes.
    uint32_t bools = 0;
    if (const ValueArrayConstant* values = constant->m_Values.Get())
        for (uint32_t i = 0; i < values->m_Count; ++i)
            bools += values->m_ValueArray[i].m_Type == kBoolType || values->m_ValueArray[i].m_Type == kTriggerType;
    workspace->m_ConsumedBoolValues = memory::AllocateArray<uint8_t>(allocator, bools, 1);
    workspace->m_ConsumedBoolCount = workspace->m_ConsumedBoolValues != nullptr ? bools : 0;
    return workspace;
}

void DestroyControllerWorkspace(ControllerWorkspace* workspace, memory::Allocator& allocator)
{
    if (workspace == nullptr)
        return;
    // Frees the objects behind the pointers first, because the two arrays holding them are among
    // the buffers released by the next loop.
    for (uint32_t i = 0; i < workspace->m_StateMachineCount; ++i)
    {
        statemachine::DestroyStateMachineOutput(workspace->m_StateMachineOutput[i], allocator);
        statemachine::DestroyStateMachineWorkspace(workspace->m_StateMachineWorkspace[i], allocator);
    }
    for (void* array :
         {static_cast<void*>(workspace->m_MotionSetWeights), static_cast<void*>(workspace->m_ConsumedBoolValues),
          static_cast<void*>(workspace->m_StateMachineWorkspace), static_cast<void*>(workspace->m_StateMachineOutput)})
        if (array != nullptr)
            allocator.Deallocate(array);
    memory::Delete(allocator, workspace);
}

// Releases the two pointer arrays and the constant itself. The layers and machines behind the
// pointers are not freed here, nor are the value layout and the defaults, so the caller has to
// deal with those separately and fetch any pointer it needs beforehand.
void DestroyControllerConstant(ControllerConstant* constant, memory::Allocator& allocator)
{
    if (constant == nullptr)
        return;
    if (!constant->m_LayerArray.IsNull())
        allocator.Deallocate(constant->m_LayerArray.Get());
    if (!constant->m_StateMachineArray.IsNull())
        allocator.Deallocate(constant->m_StateMachineArray.Get());
    memory::Delete(allocator, constant);
}

// Frees the layer object alone; a layer refers to its state machine by index and does not own it.
void DestroyLayerConstant(LayerConstant* layer, memory::Allocator& allocator)
{
    memory::Delete(allocator, layer);
}

void ControllerConstant::InitializeClass()
{
    // Lets stored data with the former field names load into the present ones. The flag keeps
    // repeated calls from registering the pairs again, while the initialisation of StateConstant
    // runs on every call.
    static bool s_Registered = false;
    if (!s_Registered)
    {
        s_Registered = true;
        RegisterAllowNameConversion("ControllerConstant", "m_HumanLayerCount", "m_LayerCount");
        RegisterAllowNameConversion("ControllerConstant", "m_HumanLayerArray", "m_LayerArray");
    }
    StateConstant::InitializeClass();
}

namespace
{
// Fits InitializeClass to the callback signature; the pointer argument is not used.
void InitializeControllerFromRuntime(void*) { ControllerConstant::InitializeClass(); }
// Until the animator's class initialisation owns them, the former names come up with the runtime.
RegisterRuntimeInitializeAndCleanup s_ControllerConstantInitialization(InitializeControllerFromRuntime, nullptr,
                                                                       kRuntimeInitializeOrderDefault);
} // namespace

namespace
{
// Offset arrays of objects hold no null entries once read; built ones may.
template <class T> bool EntriesPresent(const OffsetPtr<OffsetPtr<T>>& array, uint32_t count)
{
    // A count of zero passes whatever the pointer is. Otherwise the array is tested before its
    // entries are read.
    if (count != 0 && array.IsNull())
        return false;
    for (uint32_t i = 0; i < count; ++i)
        if (array[i].IsNull())
            return false;
    return true;
}

// For arrays of plain elements, where only the array pointer itself can be null.
template <class T> bool ArrayPresent(const OffsetPtr<T>& array, uint32_t count)
{
    return count == 0 || !array.IsNull();
}

// One number covers three cases: no destination, a state index below kSelectorStateEncoding, or a
// selector index added to that constant. With 2 selector states, kSelectorStateEncoding + 1 passes
// and kSelectorStateEncoding + 2 fails.
bool DestinationValid(uint32_t destination, const StateMachineConstant& machine)
{
    // Tested before the ranges, so that the marker is not taken for an index.
    if (destination == statemachine::kNoDestination)
        return true;
    if (destination < statemachine::kSelectorStateEncoding)
        return destination < machine.m_StateConstantCount;
    // The unsigned subtraction cannot wrap, because smaller values have returned above.
    return destination - statemachine::kSelectorStateEncoding < machine.m_SelectorStateConstantCount;
}

bool TransitionsValid(const OffsetPtr<OffsetPtr<TransitionConstant>>& transitions, uint32_t count,
                      const StateMachineConstant& machine)
{
    // Must come first, since the loop dereferences each entry.
    if (!EntriesPresent(transitions, count))
        return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        const TransitionConstant& transition = *transitions[i];
        if (!EntriesPresent(transition.m_ConditionConstantArray, transition.m_ConditionConstantCount) ||
            !DestinationValid(transition.m_DestinationState, machine))
            return false;
    }
    return true;
}

// Checks the tables that belong to the node's blend type against its child count. Nodes without
// children and nodes with a clip pass at once. Null blend data passes too, so code that evaluates
// a node still has to expect it.
bool NodeDataValid(const BlendTreeNodeConstant& node)
{
    const uint32_t n = node.m_ChildCount;
    if (n == 0 || node.m_ClipID != kBlendTreeNoClip)
        return true;
    switch (node.m_BlendType)
    {
    case kSimple1D:
        return node.m_Blend1dData.IsNull() || (node.m_Blend1dData->m_ChildThresholdCount == n &&
                                               ArrayPresent(node.m_Blend1dData->m_ChildThresholdArray, n));
    case kSimpleDirectional2D:
    case kFreeformDirectional2D:
    case kFreeformCartesian2D:
    {
        if (node.m_Blend2dData.IsNull())
            return true;
        const Blend2dDataConstant& data = *node.m_Blend2dData;
        if (data.m_ChildPositionCount != n || !ArrayPresent(data.m_ChildPositionArray, n))
            return false;
        // This type needs the positions only; the two freeform types go on to the tables derived
        // from them.
        if (node.m_BlendType == kSimpleDirectional2D)
            return true;
        // The pair tables hold n times n entries, 9 for 3 children. The product is formed in 64
        // bits because 65536 children would give 0 in 32 bits, and empty tables would then match.
        const uint64_t pairs = uint64_t(n) * n;
        if (data.m_ChildMagnitudeCount != n || data.m_ChildNeighborListCount != n ||
            data.m_ChildPairVectorCount != pairs || data.m_ChildPairAvgMagInvCount != pairs ||
            !ArrayPresent(data.m_ChildMagnitudeArray, n) || !ArrayPresent(data.m_ChildNeighborListArray, n) ||
            !ArrayPresent(data.m_ChildPairVectorArray, n) || !ArrayPresent(data.m_ChildPairAvgMagInvArray, n))
            return false;
        for (uint32_t i = 0; i < n; ++i)
        {
            const MotionNeighborList& neighbors = data.m_ChildNeighborListArray[i];
            if (!ArrayPresent(neighbors.m_NeighborArray, neighbors.m_NeighborCount))
                return false;
            // Neighbours are child indices of this node, so each must lie below n.
            for (uint32_t k = 0; k < neighbors.m_NeighborCount; ++k)
                if (neighbors.m_NeighborArray[k] >= n)
                    return false;
        }
        return true;
    }
    case kDirect:
        return node.m_BlendDirectData.IsNull() || ArrayPresent(node.m_BlendDirectData->m_ChildBlendEventIDArray,
                                                               node.m_BlendDirectData->m_ChildBlendEventIDCount);
    default:
        return true;
    }
}

bool BlendTreeValid(const BlendTreeConstant& tree, uint32_t clipCount)
{
    if (!EntriesPresent(tree.m_NodeArray, tree.m_NodeCount))
        return false;
    for (uint32_t index = 0; index < tree.m_NodeCount; ++index)
    {
        const BlendTreeNodeConstant& node = *tree.m_NodeArray[index];
        if (node.m_ClipID != kBlendTreeNoClip && node.m_ClipID >= clipCount)
            return false;
        // Bounds the loop below by the node count and makes sure that the index array exists
        // before it is read.
        if (node.m_ChildCount > tree.m_NodeCount || !ArrayPresent(node.m_ChildIndices, node.m_ChildCount))
            return false;
        // Children must come after their parent, so no path leads back to a node and a walk down
        // the tree ends. In a tree of 5 nodes, node 2 may name 3 and 4, while 2 or 5 fails.
        for (uint32_t j = 0; j < node.m_ChildCount; ++j)
            if (node.m_ChildIndices[j] <= index || node.m_ChildIndices[j] >= tree.m_NodeCount)
                return false;
        if (!NodeDataValid(node))
            return false;
    }
    return true;
}

bool StateValid(const StateConstant& state, const StateMachineConstant& machine, uint32_t clipCount)
{
    if (!TransitionsValid(state.m_TransitionConstantArray, state.m_TransitionConstantCount, machine) ||
        !EntriesPresent(state.m_BlendTreeConstantArray, state.m_BlendTreeConstantCount) ||
        !ArrayPresent(state.m_BlendTreeConstantIndexArray, state.m_BlendTreeConstantIndexCount))
        return false;
    // One entry per motion set, or none (the state plays nothing).
    if (state.m_BlendTreeConstantIndexCount != 0 && state.m_BlendTreeConstantIndexCount < machine.m_MotionSetCount)
        return false;
    for (uint32_t i = 0; i < state.m_BlendTreeConstantIndexCount; ++i)
    {
        // An entry of -1 is accepted and names no tree. The sign is tested before the cast, so -1
        // does not turn into a huge index.
        const int32_t entry = state.m_BlendTreeConstantIndexArray[i];
        if (entry < -1 || (entry >= 0 && uint32_t(entry) >= state.m_BlendTreeConstantCount))
            return false;
    }
    for (uint32_t i = 0; i < state.m_BlendTreeConstantCount; ++i)
        if (!BlendTreeValid(*state.m_BlendTreeConstantArray[i], clipCount))
            return false;
    return true;
}

bool StateMachineValid(const StateMachineConstant& machine, uint32_t clipCount)
{
    if (!EntriesPresent(machine.m_StateConstantArray, machine.m_StateConstantCount) ||
        !EntriesPresent(machine.m_SelectorStateConstantArray, machine.m_SelectorStateConstantCount))
        return false;
    // A machine without states has no default to check; otherwise the default must name one of its
    // states.
    if (machine.m_StateConstantCount != 0 && machine.m_DefaultState >= machine.m_StateConstantCount)
        return false;
    if (!TransitionsValid(machine.m_AnyStateTransitionConstantArray, machine.m_AnyStateTransitionConstantCount,
                          machine))
        return false;
    for (uint32_t i = 0; i < machine.m_StateConstantCount; ++i)
        if (!StateValid(*machine.m_StateConstantArray[i], machine, clipCount))
            return false;
    for (uint32_t i = 0; i < machine.m_SelectorStateConstantCount; ++i)
    {
        const statemachine::SelectorStateConstant& selector = *machine.m_SelectorStateConstantArray[i];
        // Selector transitions are a type of their own, so they cannot go through
        // TransitionsValid, but their destinations use the same encoding.
        if (!EntriesPresent(selector.m_TransitionConstantArray, selector.m_TransitionConstantCount))
            return false;
        for (uint32_t k = 0; k < selector.m_TransitionConstantCount; ++k)
        {
            const statemachine::SelectorTransitionConstant& transition = *selector.m_TransitionConstantArray[k];
            if (!EntriesPresent(transition.m_ConditionConstantArray, transition.m_ConditionConstantCount) ||
                !DestinationValid(transition.m_Destination, machine))
                return false;
        }
    }
    return true;
}

bool ValuesValid(const ValueArrayConstant* layout)
{
    // A controller without a value layout is valid.
    if (layout == nullptr)
        return true;
    if (!ArrayPresent(layout->m_ValueArray, layout->m_Count))
        return false;
    // The totals per type must be complete before an index can be judged, hence two passes.
    // Triggers share the range of the bools: two floats, a bool and a trigger give totals of 2 and
    // 2, so the trigger may have index 0 or 1. Types from kLastType upwards are skipped in both
    // passes.
    uint32_t counts[kLastType] = {};
    for (uint32_t i = 0; i < layout->m_Count; ++i)
    {
        const uint32_t type = layout->m_ValueArray[i].m_Type;
        if (type < kLastType)
            ++counts[type == kTriggerType ? kBoolType : type];
    }
    for (uint32_t i = 0; i < layout->m_Count; ++i)
    {
        const ValueConstant& value = layout->m_ValueArray[i];
        if (value.m_Type < kLastType &&
            value.m_Index >= counts[value.m_Type == kTriggerType ? kBoolType : value.m_Type])
            return false;
    }
    return true;
}
} // namespace

// The clipCount argument is the exclusive upper limit for the clip ids in the blend trees. Entries
// are tested for null before anything is dereferenced.
bool IsControllerConstantValid(const ControllerConstant& constant, uint32_t clipCount)
{
    if (!EntriesPresent(constant.m_LayerArray, constant.m_LayerCount) ||
        !EntriesPresent(constant.m_StateMachineArray, constant.m_StateMachineCount))
        return false;
    for (uint32_t i = 0; i < constant.m_LayerCount; ++i)
    {
        const LayerConstant& layer = *constant.m_LayerArray[i];
        // Guards the array access that follows. The motion set index can be judged only against
        // the machine found there: with 2 motion sets, 0 and 1 pass.
        if (layer.m_StateMachineIndex >= constant.m_StateMachineCount)
            return false;
        const StateMachineConstant& machine = *constant.m_StateMachineArray[layer.m_StateMachineIndex];
        if (layer.m_StateMachineMotionSetIndex >= machine.m_MotionSetCount)
            return false;
    }
    // A motion set belongs to a layer that plays the machine: a larger stored
    // count is damage, and would size every instance's per-motion-set arrays.
    for (uint32_t i = 0; i < constant.m_StateMachineCount; ++i)
        if (constant.m_StateMachineArray[i]->m_MotionSetCount > constant.m_LayerCount ||
            !StateMachineValid(*constant.m_StateMachineArray[i], clipCount))
            return false;
    return ValuesValid(constant.m_Values.Get());
}
} // namespace animation
} // namespace marionet
