/*
 * Assembles controller constants from small helpers, each of which allocates a record or an array,
 * fills it and returns a raw pointer for the next helper to link in. Construction therefore runs
 * bottom up: nodes before trees, trees and transitions before states, states before the machine.
 * No helper frees anything, so the allocator has to outlive the constants made with it. The
 * resulting root can be kept in an owner that passes it through a transfer function.
 */
#pragma once
// Builds controller constants for the controller tests in a chained allocator,
// and holds one the way the asset does (allocator, size, root):
//
//   controller_test_support::ControllerOwner owner;
//   controller_test_support::Builder build(owner.m_Allocator);
//   owner.m_Controller = build.SampleController();     // two layers, Idle and Cast
#include "Runtime/marionet/animation/ControllerTransfer.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace controller_test_support
{
using namespace marionet;
using namespace marionet::animation;
using namespace marionet::statemachine;

// Keeps the allocator and the root together, so the constant stays valid exactly as long as its
// owner does.
struct ControllerOwner
{
    memory::ChainedAllocator m_Allocator{4096, kMemAnimation};
    ControllerConstant* m_Controller = nullptr;
    // Building a controller does not set this; Transfer hands it to TransferBlobSerialize beside
    // the root pointer.
    uint32_t m_ControllerSize = 0;

    static const char* GetTypeString() { return "ControllerOwner"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // The check happens at compile time, so transfer types without SetUserData still compile.
        // The allocator has to be handed over before the blob is transferred, or the transfer
        // would run without it.
        if constexpr (requires { transfer.SetUserData(nullptr); })
            transfer.SetUserData(&m_Allocator);
        TransferBlobSerialize(m_Controller, "m_Controller", m_ControllerSize, "m_ControllerSize", transfer);
    }
};

// Holds just a reference to the allocator. What it builds belongs to that allocator and outlives
// the builder itself.
class Builder
{
public:
    explicit Builder(memory::Allocator& allocator) : m_Allocator(allocator) {}

    // Links existing objects into a new pointer array without copying them. The count is written
    // through the reference, normally a field of the record being filled, so a single call keeps
    // the count and the array in step. T is deduced from the list, which is why braces around
    // pointers suffice.
    template <class T> OffsetPtr<T>* Objects(uint32_t& count, std::initializer_list<T*> objects)
    {
        count = uint32_t(objects.size());
        OffsetPtr<T>* array = memory::AllocateArray<OffsetPtr<T>>(m_Allocator, count, 8);
        uint32_t i = 0;
        for (T* object : objects)
            array[i++].Reset(object);
        return array;
    }
    // The counterpart of Objects for plain values: the elements are copied into the array, so the
    // list may be a temporary.
    template <class T> T* Values(uint32_t& count, std::initializer_list<T> values)
    {
        count = uint32_t(values.size());
        T* array = memory::AllocateArray<T>(m_Allocator, count);
        uint32_t i = 0;
        for (const T& value : values)
            array[i++] = value;
        return array;
    }

    ConditionConstant* Condition(uint32_t mode, uint32_t id, float threshold)
    {
        ConditionConstant* condition = memory::New<ConditionConstant>(m_Allocator);
        condition->m_ConditionMode = mode;
        condition->m_EventID = id;
        condition->m_EventThreshold = threshold;
        return condition;
    }
    // The destination is a state's position in the machine, so in the sample 1 means Cast and 0
    // means Idle. The duration and interruption source are the same for every transition made
    // here; a caller that needs exit time or other settings changes the returned record.
    TransitionConstant* Transition(uint32_t destination, std::initializer_list<ConditionConstant*> conditions = {})
    {
        TransitionConstant* transition = memory::New<TransitionConstant>(m_Allocator);
        transition->m_DestinationState = destination;
        transition->m_ConditionConstantArray.Reset(Objects(transition->m_ConditionConstantCount, conditions));
        transition->m_TransitionDuration = 0.25f;
        transition->m_InterruptionSource = kInterruptionSourceThenDestination;
        return transition;
    }
    BlendTreeNodeConstant* Leaf(uint32_t clip, float duration = 1.0f)
    {
        BlendTreeNodeConstant* node = memory::New<BlendTreeNodeConstant>(m_Allocator);
        node->m_ClipID = clip;
        node->m_Duration = duration;
        return node;
    }
    // A one-dimensional node over the nodes after it.
    BlendTreeNodeConstant* Blend1d(uint32_t parameter, std::initializer_list<uint32_t> children,
                                   std::initializer_list<float> thresholds)
    {
        BlendTreeNodeConstant* node = memory::New<BlendTreeNodeConstant>(m_Allocator);
        node->m_BlendEventID = parameter;
        // Children are positions in the tree's node list, not pointers, so {1, 2} means the second
        // and third node given to Tree. The thresholds go with the children one to one, and the
        // lengths of the two lists are not compared here.
        node->m_ChildIndices.Reset(Values(node->m_ChildCount, children));
        Blend1dDataConstant* data = memory::New<Blend1dDataConstant>(m_Allocator);
        data->m_ChildThresholdArray.Reset(Values(data->m_ChildThresholdCount, thresholds));
        node->m_Blend1dData.Reset(data);
        return node;
    }
    // The order of the nodes matters, because blend nodes refer to their children by position.
    BlendTreeConstant* Tree(std::initializer_list<BlendTreeNodeConstant*> nodes)
    {
        BlendTreeConstant* tree = memory::New<BlendTreeConstant>(m_Allocator);
        tree->m_NodeArray.Reset(Objects(tree->m_NodeCount, nodes));
        return tree;
    }
    // Takes one tree for each motion set, in motion set order. The path IDs are derived from the
    // name ID, so name IDs need to be at least 3 apart to stay distinct: 10 uses 10 to 12, and 20
    // uses 20 to 22.
    StateConstant* State(uint32_t nameID, std::initializer_list<BlendTreeConstant*> trees,
                         std::initializer_list<TransitionConstant*> transitions = {})
    {
        StateConstant* state = memory::New<StateConstant>(m_Allocator);
        state->m_NameID = nameID;
        state->m_PathID = nameID + 1;
        state->m_FullPathID = nameID + 2;
        state->m_BlendTreeConstantArray.Reset(Objects(state->m_BlendTreeConstantCount, trees));
        // Maps every motion set to the tree at the same position; two trees give {0, 1}.
        std::vector<int32_t> indices;
        for (uint32_t i = 0; i < state->m_BlendTreeConstantCount; ++i)
            indices.push_back(int32_t(i));
        state->m_BlendTreeConstantIndexCount = uint32_t(indices.size());
        state->m_BlendTreeConstantIndexArray.Reset(memory::AllocateArray<int32_t>(m_Allocator, indices.size()));
        for (size_t i = 0; i < indices.size(); ++i)
            state->m_BlendTreeConstantIndexArray[i] = indices[i];
        state->m_TransitionConstantArray.Reset(Objects(state->m_TransitionConstantCount, transitions));
        return state;
    }
    ValueArrayConstant* Layout(std::initializer_list<ValueConstant> entries)
    {
        ValueArrayConstant* layout = memory::New<ValueArrayConstant>(m_Allocator);
        layout->m_ValueArray.Reset(Values(layout->m_Count, entries));
        return layout;
    }

    // Parameters: Speed (float, id 100), Cast (trigger, 101), Reel (trigger, 102),
    // Hooked (bool, 103), Fish (int, 104). State machine 0: Idle (blend of clips 0
    // and 1 by Speed) → Cast on the trigger; Cast (clip 2) → Idle after its exit
    // time; an entry selector to Idle. Layer 0 plays it; layer 1 is synced, additive.
    ControllerConstant* SampleController()
    {
        // The base layer's motion set 0 gets the blend, and the synced layer's set 1 gets clip 1
        // alone. With Speed at its default of 0.5, the blend sits halfway between its thresholds 0
        // and 1.
        StateConstant* idle = State(10, {Tree({Blend1d(100, {1, 2}, {0.0f, 1.0f}), Leaf(0), Leaf(1)}), Tree({Leaf(1)})},
                                    {Transition(1, {Condition(kConditionModeIf, 101, 0.0f)})});
        // This transition has no condition, so its exit time is what lets it fire.
        TransitionConstant* back = Transition(0);
        back->m_HasExitTime = true;
        back->m_ExitTime = 0.75f;
        StateConstant* cast = State(20, {Tree({Leaf(2, 0.5f)}), Tree({Leaf(2)})}, {back});
        // The same Speed parameter that drives Idle's blend.
        cast->m_SpeedParamID = 100;
        cast->m_Loop = true;

        SelectorStateConstant* selector = memory::New<SelectorStateConstant>(m_Allocator);
        selector->m_IsEntry = true;
        selector->m_FullPathID = 77;
        SelectorTransitionConstant* entry = memory::New<SelectorTransitionConstant>(m_Allocator);
        entry->m_Destination = 0;
        // Asks for Fish to equal 3, while its default below is 7, so the condition does not hold
        // until a test changes the parameter.
        entry->m_ConditionConstantArray.Reset(
            Objects(entry->m_ConditionConstantCount, {Condition(kConditionModeEquals, 104, 3.0f)}));
        selector->m_TransitionConstantArray.Reset(Objects(selector->m_TransitionConstantCount, {entry}));

        StateMachineConstant* machine = memory::New<StateMachineConstant>(m_Allocator);
        machine->m_StateConstantArray.Reset(Objects(machine->m_StateConstantCount, {idle, cast}));
        // The any-state transition aims at the selector encoding itself rather than at a plain
        // state index such as 0 or 1.
        machine->m_AnyStateTransitionConstantArray.Reset(
            Objects(machine->m_AnyStateTransitionConstantCount, {Transition(kSelectorStateEncoding)}));
        machine->m_SelectorStateConstantArray.Reset(Objects(machine->m_SelectorStateConstantCount, {selector}));
        // Has to agree with the two trees given to each state and with the motion set indices 0
        // and 1 used by the layers.
        machine->m_MotionSetCount = 2;

        LayerConstant* base = memory::New<LayerConstant>(m_Allocator);
        base->m_BodyMask.set(0);
        // A bit beyond the first 64, so a mask that kept just its leading words would lose it.
        base->m_BodyMask.set(70);
        skeleton::SkeletonMask* mask = memory::New<skeleton::SkeletonMask>(m_Allocator);
        mask->m_Data.Reset(Values(mask->m_Count, {skeleton::SkeletonMaskElement{0xABCDu, 0.5f}}));
        base->m_SkeletonMask.Reset(mask);
        LayerConstant* synced = memory::New<LayerConstant>(m_Allocator);
        synced->m_StateMachineMotionSetIndex = 1;
        synced->m_LayerBlendingMode = kLayerBlendingModeAdditive;
        synced->m_DefaultWeight = 0.25f;
        synced->m_SyncedLayerAffectsTiming = true;

        ControllerConstant* controller = memory::New<ControllerConstant>(m_Allocator);
        controller->m_LayerArray.Reset(Objects(controller->m_LayerCount, {base, synced}));
        controller->m_StateMachineArray.Reset(Objects(controller->m_StateMachineCount, {machine}));
        // The last number in an entry is the index within the array for that type, not a running
        // number. Triggers and bools share one array, hence 0, 1 and 2 for Cast, Reel and Hooked,
        // while Speed and Fish are both 0 in arrays of their own.
        controller->m_Values.Reset(Layout({{100, kFloatType, 0},
                                           {101, kTriggerType, 0},
                                           {102, kTriggerType, 1},
                                           {103, kBoolType, 2},
                                           {104, kInt32Type, 0}}));
        // The array lengths have to cover the indices in the layout above: one float, three bools
        // and one int.
        ValueArray* defaults = memory::New<ValueArray>(m_Allocator);
        defaults->m_FloatValues.Reset(Values(defaults->m_FloatCount, {0.5f}));
        defaults->m_BoolValues.Reset(Values(defaults->m_BoolCount, {false, false, true}));
        defaults->m_IntValues.Reset(Values(defaults->m_IntCount, {7}));
        controller->m_DefaultValues.Reset(defaults);
        return controller;
    }

private:
    memory::Allocator& m_Allocator;
};
} // namespace controller_test_support
