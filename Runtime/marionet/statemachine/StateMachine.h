#pragma once
// State machines of an animator controller: the constants (states with their
// transitions, conditions and blend trees, selector nodes of nested machines),
// the per-instance memory and the records exchanged with the controller playable.
//
//   StateMachineMemory* memory = CreateStateMachineMemory(*constant, allocator);
//   StateMachineWorkspace* workspace = CreateStateMachineWorkspace(*constant, leafCapacity, allocator);
//   StateMachineOutput* output = CreateStateMachineOutput(*constant, leafCapacity, allocator);
//   ...
//   DestroyStateMachineOutput(output, allocator);
//   DestroyStateMachineWorkspace(workspace, allocator);
//   DestroyStateMachineMemory(memory, allocator);
//
// Constants are position-independent blobs, shared read-only between threads.
// Memory, workspace and output belong to one controller and are used by one
// thread at a time; nothing here allocates after creation.
#include "Runtime/Serialize/BlobOffsetPtr.h"
#include "Runtime/marionet/ValueArray.h"
#include "Runtime/marionet/animation/BlendTree.h"
#include "Runtime/marionet/memory/Allocator.h"

#include <cstdint>

namespace marionet
{
namespace animation
{
// One pending jump to a state, per layer (the controller input holds them);
// all zeros is no request.
struct GotoStateRequest
{
    uint32_t m_StateID = 0;
    float m_NormalizedTime = 0.0f;
    float m_FixedTime = 0.0f; // seconds
    float m_TransitionDuration = 0.0f;
    float m_TransitionTime = 0.0f;
    bool m_FixedTransitionDuration = false;
};
} // namespace animation

namespace statemachine
{
// A destination at or above this names selector (destination − base).
constexpr uint32_t kSelectorStateEncoding = 30000;
constexpr uint32_t kNoDestination = 0xFFFFFFFFu;

enum ConditionMode : uint32_t
{
    kConditionModeIf = 1,
    kConditionModeIfNot = 2,
    kConditionModeGreater = 3,
    kConditionModeLess = 4,
    kConditionModeEquals = 6,
    kConditionModeNotEqual = 7
};

enum TransitionInterruptionSource : int32_t
{
    kInterruptionNone = 0,
    kInterruptionSource = 1,
    kInterruptionDestination = 2,
    kInterruptionSourceThenDestination = 3,
    kInterruptionDestinationThenSource = 4
};

// Which list a transition comes from.
enum TransitionSource : int32_t
{
    kTransitionSourceAnyState = 0,
    kTransitionSourceCurrentState = 1,
    kTransitionSourceOtherState = 2
};

// Behaviour callbacks a state gets in a frame.
enum StateMachineMessage : uint32_t
{
    kOnStateEnter = 1,
    kOnStateExit = 2,
    kOnStateUpdate = 4,
    kOnStateMove = 8,
    kOnStateIK = 16,
    kOnStateMachineEnter = 32,
    kOnStateMachineExit = 64,
    kNoMessage = 128,
    kEnterMessage = kOnStateEnter | kOnStateMove | kOnStateIK,  // 25
    kExitMessage = kOnStateExit | kOnStateMove | kOnStateIK,    // 26
    kUpdateMessage = kOnStateUpdate | kOnStateMove | kOnStateIK // 28
};

struct ConditionConstant
{
    uint32_t m_ConditionMode = kConditionModeIf;
    uint32_t m_EventID = 0;
    float m_EventThreshold = 0.0f;
    float m_ExitTime = 0.0f;

    static const char* GetTypeString() { return "ConditionConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct TransitionConstant
{
    uint32_t m_ConditionConstantCount = 0;
    OffsetPtr<OffsetPtr<ConditionConstant>> m_ConditionConstantArray;
    uint32_t m_DestinationState = 0;
    uint32_t m_FullPathID = 0;
    uint32_t m_ID = 0;
    uint32_t m_UserID = 0;
    float m_TransitionDuration = 0.0f;
    float m_TransitionOffset = 0.0f;
    float m_ExitTime = 0.9f;
    bool m_HasExitTime = false;
    bool m_HasFixedDuration = false;
    int32_t m_InterruptionSource = kInterruptionNone;
    bool m_OrderedInterruption = true;
    bool m_CanTransitionToSelf = false;

    static const char* GetTypeString() { return "TransitionConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct SelectorTransitionConstant
{
    uint32_t m_Destination = 0;
    uint32_t m_ConditionConstantCount = 0;
    OffsetPtr<OffsetPtr<ConditionConstant>> m_ConditionConstantArray;

    static const char* GetTypeString() { return "SelectorTransitionConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct SelectorStateConstant
{
    uint32_t m_TransitionConstantCount = 0;
    OffsetPtr<OffsetPtr<SelectorTransitionConstant>> m_TransitionConstantArray;
    uint32_t m_FullPathID = 0;
    bool m_IsEntry = false;

    static const char* GetTypeString() { return "SelectorStateConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// Old clip-id tables of states stored before the blend-tree index array.
struct LeafInfoConstant
{
    uint32_t m_IDCount = 0;
    OffsetPtr<uint32_t> m_IDArray;
    uint32_t m_IndexOffset = 0;

    static const char* GetTypeString() { return "LeafInfoConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct StateConstant
{
    uint32_t m_TransitionConstantCount = 0;
    OffsetPtr<OffsetPtr<TransitionConstant>> m_TransitionConstantArray;
    uint32_t m_BlendTreeConstantIndexCount = 0;
    OffsetPtr<int32_t> m_BlendTreeConstantIndexArray;
    uint32_t m_BlendTreeConstantCount = 0;
    OffsetPtr<OffsetPtr<animation::BlendTreeConstant>> m_BlendTreeConstantArray;
    uint32_t m_NameID = 0;
    uint32_t m_PathID = 0;
    uint32_t m_FullPathID = 0;
    uint32_t m_TagID = 0;
    uint32_t m_SpeedParamID = 0;
    uint32_t m_MirrorParamID = 0;
    uint32_t m_CycleOffsetParamID = 0;
    uint32_t m_TimeParamID = 0;
    float m_Speed = 1.0f;
    float m_CycleOffset = 0.0f;
    bool m_IKOnFeet = true;
    bool m_WriteDefaultValues = true;
    bool m_Loop = false;
    bool m_Mirror = false;

    static const char* GetTypeString() { return "StateConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    // Tolerant reads of states stored before the index array: old leaf clip ids
    // become positions in the controller's clip list.
    template <class TransferFunction> void Transfer_Pre_5_2_BackwardsCompatibility(TransferFunction& transfer);
    // Former field names; once at start-up (repeated calls do nothing).
    static void InitializeClass();
};

struct StateMachineConstant
{
    uint32_t m_StateConstantCount = 0;
    OffsetPtr<OffsetPtr<StateConstant>> m_StateConstantArray;
    uint32_t m_AnyStateTransitionConstantCount = 0;
    OffsetPtr<OffsetPtr<TransitionConstant>> m_AnyStateTransitionConstantArray;
    uint32_t m_SelectorStateConstantCount = 0;
    OffsetPtr<OffsetPtr<SelectorStateConstant>> m_SelectorStateConstantArray;
    uint32_t m_DefaultState = 0;
    uint32_t m_MotionSetCount = 0;

    static const char* GetTypeString() { return "StateMachineConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// The persistent state of one state machine; a blob, written to recordings in
// this field order.
struct StateMachineMemory
{
    uint32_t m_MotionSetCount = 0;
    OffsetPtr<float> m_MotionSetAutoWeightArray;
    uint32_t m_CurrentStateIndex = 0;
    uint32_t m_NextStateIndex = 0;
    uint32_t m_ExitStateIndex = 0;
    uint32_t m_InterruptedStateIndex = 0;
    int32_t m_TransitionIndex = -1;
    int32_t m_TransitionSourceStateIndex = -1;
    uint32_t m_TransitionType = 1;
    float m_CurrentStatePreviousTime = 0.0f;
    float m_NextStatePreviousTime = 0.0f;
    float m_InterruptedStatePreviousTime = 0.0f;
    float m_ExitStatePreviousTime = 0.0f;
    float m_CurrentStateDuration = 0.0f;
    float m_NextStateDuration = 0.0f;
    float m_NextStateBaseDuration = 0.0f;
    float m_ExitStateDuration = 0.0f;
    float m_InterruptedStateDuration = 0.0f;
    float m_CurrentStateSpeedModifier = 0.0f;
    float m_NextStateSpeedModifier = 0.0f;
    float m_ExitStateSpeedModifier = 0.0f;
    float m_InterruptedStateSpeedModifier = 0.0f;
    float m_TransitionStartTime = 0.0f;
    float m_TransitionTime = 0.0f;
    float m_TransitionDuration = 0.0f;
    float m_TransitionOffset = 0.0f;
    bool m_InInterruptedTransition = false;
    bool m_InTransition = false;
    bool m_InDynamicTransition = false;
    bool m_ActiveGotoState = false;
    bool m_FixedTransition = false;
    bool m_CleanAfterTransition = false;
    bool m_ResetPlayableGraph = false;

    static const char* GetTypeString() { return "StateMachineMemory"; }
    // The blob writer and sizer (memory images).
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// What a state tells the clip playable of one of its leaves.
struct LeafPlayback
{
    float m_Speed = 1.0f;
    bool m_Mirror = false;
    float m_CycleOffset = 0.0f;
    const StateConstant* m_State = nullptr; // its name, path, full path and tag ids and loop flag
};
// A blend-tree leaf's playback in its state: the state's speed times the leaf's time
// scale, the leaf's mirror against the state's, cycle offset poseOffset + (cycle + the leaf's).
inline LeafPlayback MakeLeafPlayback(const animation::BlendTreeNodeOutput& leaf, const StateConstant& state,
                                     bool mirror, float poseOffset, float cycle)
{
    LeafPlayback playback;
    playback.m_Speed = state.m_Speed * leaf.m_TimeScale;
    playback.m_Mirror = leaf.m_Mirror != mirror;
    playback.m_CycleOffset = poseOffset + (cycle + leaf.m_CycleOffset);
    playback.m_State = &state;
    return playback;
}
struct LeafTime
{
    bool m_FootIK = false;
    bool m_HasTimeParameter = false; // the time comes from a parameter
    float m_TimeValue = 0.0f;        // normalised: the parameter's or the state's
    float m_Time = 0.0f;             // seconds
    float m_PreviousTime = 0.0f;     // seconds
    float m_NormalizedTime = 0.0f;   // the state's
    float m_StateDuration = 0.0f;
    float m_StateSpeed = 1.0f;
    float m_SpeedMultiplier = 1.0f;
    bool m_WriteDefaultValues = true;
    const struct StateMachineMemory* m_Memory = nullptr;
};
// A leaf's time from the state's normalised one: both times in the leaf clip's seconds.
inline LeafTime LeafTimeOfClip(const LeafTime& time, float length)
{
    LeafTime leaf = time;
    leaf.m_Time = time.m_Time * length;
    leaf.m_PreviousTime = time.m_PreviousTime * length;
    return leaf;
}

// The mixer of one motion set, implemented by the playables: input 0 shows the
// current state, input 1 the next. Each slot's state mixer has one input per
// blend-tree leaf, then a pose input that can hold the previous pose.
class StateMachineMixer
{
public:
    virtual ~StateMachineMixer() = default;
    // 0 when the slot has no state mixer.
    virtual uint32_t GetStateInputCount(bool current) const = 0;
    virtual float GetStateInputWeight(bool current, uint32_t input) const = 0;
    // How many of the slot's inputs have a weight other than 0; a mixer may answer it in one call.
    virtual uint32_t GetActiveStateInputCount(bool current) const
    {
        uint32_t count = 0;
        for (uint32_t k = 0, n = GetStateInputCount(current); k < n; ++k)
            count += GetStateInputWeight(current, k) != 0.0f;
        return count;
    }
    // Whether GetActiveStateInputCount is above 0; a mixer may stop at the first weighted input.
    virtual bool HasActiveStateInput(bool current) const { return GetActiveStateInputCount(current) != 0; }
    virtual void SetStateInputWeight(bool current, uint32_t input, float weight) = 0;
    // Every input of the slot to weight 0; a mixer may do it in one call.
    virtual void ClearStateInputWeights(bool current)
    {
        for (uint32_t k = 0, n = GetStateInputCount(current); k < n; ++k)
            SetStateInputWeight(current, k, 0.0f);
    }
    // clip: an index of the animation set, -1 for none.
    virtual void SetStateInputClip(bool current, uint32_t input, int32_t clip) = 0;
    // The length in seconds of the input's animation clip; negative when it plays none.
    virtual float GetStateInputClipLength(bool current, uint32_t input) const = 0;
    virtual void SetLeafPlayback(bool current, uint32_t input, const LeafPlayback& playback) = 0;
    virtual void SetLeafTime(bool current, uint32_t input, const LeafTime& time) = 0;
    virtual void RequestStatePoseCapture(bool current) = 0;
    // A state's blend-tree leaves in one call: every input of the slot to weight 0, then each of
    // the first `count` leaves up to the first without a clip its weight and its playback
    // (MakeLeafPlayback). A mixer may do it without a call per leaf.
    virtual void SetStateLeaves(bool current, const animation::BlendTreeNodeOutput* leaves, uint32_t count,
                                const StateConstant& state, bool mirror, float poseOffset, float cycle);
    // A state's times in one call: each leaf input (all but the last, the pose input) with a weight
    // other than 0 that plays a clip takes `time`, whose m_Time and m_PreviousTime are normalised,
    // with both scaled by the clip's length; then the pose input holds the last pose (weight 1 and
    // a capture) when no leaf weighs above 0 and the state writes no defaults, else takes weight 0.
    // Returns the slot's input count; `held` tells whether the pose input holds. A mixer may do it
    // without a call per leaf.
    virtual uint32_t SetStateLeafTimes(bool current, const LeafTime& time, bool& held);
    // SetStateLeafTimes, then `active` is what GetActiveStateInputCount answers after it. A mixer
    // may count on its way instead of a second pass.
    virtual uint32_t SetStateLeafTimesAndCount(bool current, const LeafTime& time, bool& held, uint32_t& active)
    {
        const uint32_t inputs = SetStateLeafTimes(current, time, held);
        active = GetActiveStateInputCount(current);
        return inputs;
    }
    // A state of one leaf in one call: SetStateLeaves with `leaf` alone, then SetStateLeafTimes, or
    // SetStateLeafTimesAndCount when `active` is given. A mixer may do both in one pass.
    virtual uint32_t SetStateSoleLeaf(bool current, const animation::BlendTreeNodeOutput& leaf,
                                      const StateConstant& state, bool mirror, float poseOffset, float cycle,
                                      const LeafTime& time, bool& held, uint32_t* active)
    {
        SetStateLeaves(current, &leaf, 1, state, mirror, poseOffset, cycle);
        return active != nullptr ? SetStateLeafTimesAndCount(current, time, held, *active)
                                 : SetStateLeafTimes(current, time, held);
    }

    virtual void SetInputWeights(float current, float next) = 0;
    // The next slot becomes the current one.
    virtual void EndTransition() = 0;
    virtual void StartInterruptedTransition(bool ikOnFeet, bool currentWithoutActiveChild) = 0;
    virtual void RequestInterruptedPoseCapture() = 0;
    // Set when the interrupted transition started from a current slot without active children.
    virtual bool GetInterruptionFlag() const = 0;
};

// What the evaluation reaches of its controller playable: the behaviour
// callbacks and whether the animator is still there to receive them.
class StateMachineBehaviourPlayer
{
public:
    virtual ~StateMachineBehaviourPlayer() = default;
    // False once a callback disabled or destroyed the animator.
    virtual bool IsSenderEnabled() const = 0;
    virtual bool HasStateMachineBehaviour() const = 0;
    // Callbacks fire only when the controller is not evaluated in parallel.
    virtual bool IsMultithreadable() const = 0;
    virtual void FireStateMachineBehaviour(uint32_t fullPathID, int32_t layerIndex, uint32_t message) = 0;
};

// Filled by the controller playable for each state machine and frame.
struct StateMachineInput
{
    float m_DeltaTime = 0.0f;
    const animation::AnimationSet* m_AnimationSet = nullptr;
    float m_Speed = 1.0f;
    ValueArray* m_Values = nullptr;
    const float* m_MotionSetTimingWeightArray = nullptr; // one per motion set
    animation::GotoStateRequest* m_GotoStateInfo = nullptr;
    int32_t m_FirstEval = 0;
    StateMachineBehaviourPlayer* m_BehaviourPlayer = nullptr;
    int32_t m_LayerIndex = 0;
};

struct StateMachineOutput
{
    uint32_t m_CurrentStateMessage = kNoMessage;
    uint32_t m_NextStateMessage = kNoMessage;
    uint32_t m_ExitStateMessage = kNoMessage;
    StateMachineMixer* const* m_StateMachineMixers = nullptr; // one per motion set, set by the caller
    uint8_t m_IKOnFeet = 0;
    uint8_t m_PoseCaptureNeeded = 0;
    uint8_t m_Interrupted = 0;
    uint8_t m_TransitionEnded = 0;
};

// Per motion set, the blend-tree records of the state being evaluated.
struct StateWorkspace
{
    animation::BlendTreeInput** m_BlendTreeInputArray = nullptr;
    animation::BlendTreeOutput** m_BlendTreeOutputArray = nullptr;
    animation::BlendTreeWorkspace** m_BlendTreeWorkspaceArray = nullptr;
    uint32_t m_MotionSetCount = 0;
};

struct StateMachineWorkspace
{
    StateWorkspace* m_StateWorkspace = nullptr;
    const ValueArrayConstant* m_ValueArrayConstant = nullptr;
    uint8_t* m_TriggerResetArray = nullptr; // one per bool slot of the values, owned by the caller
    uint32_t m_OutputCapacity = 0;
};

StateMachineMemory* CreateStateMachineMemory(const StateMachineConstant& constant, memory::Allocator& allocator);
void DestroyStateMachineMemory(StateMachineMemory* memory, memory::Allocator& allocator);
StateMachineWorkspace* CreateStateMachineWorkspace(const StateMachineConstant& constant, uint32_t outputCapacity,
                                                   memory::Allocator& allocator);
void DestroyStateMachineWorkspace(StateMachineWorkspace* workspace, memory::Allocator& allocator);
StateMachineOutput* CreateStateMachineOutput(const StateMachineConstant& constant, uint32_t outputCapacity,
                                             memory::Allocator& allocator);
void DestroyStateMachineOutput(StateMachineOutput* output, memory::Allocator& allocator);

StateWorkspace* CreateStateWorkspace(uint32_t motionSetCount, uint32_t nodeCapacity, uint32_t outputCapacity,
                                     memory::Allocator& allocator);
void DestroyStateWorkspace(StateWorkspace* workspace, memory::Allocator& allocator);

// Constants built at run time: the arrays, then the record (null ignored).
void DestroyStateConstant(StateConstant* state, memory::Allocator& allocator);
void DestroyStateMachineConstant(StateMachineConstant* constant, memory::Allocator& allocator);

// The state's tree for a motion set, or null.
const animation::BlendTreeConstant* GetBlendTreeConstant(const StateConstant& state, uint32_t motionSetIndex);
// The largest node count of the machine's trees over all states and motion sets.
uint32_t GetMaxBlendTreeNodeCount(const StateMachineConstant& constant);
// Transition lists.
struct TransitionInput
{
    const ValueArray* m_Values = nullptr;
    float m_CurrentTime = 0.0f;  // the list owner's normalised time now
    float m_PreviousTime = 0.0f; // and at its previous evaluation
};
struct TransitionOutput
{
    bool m_DoTransition = false;
    float m_Overshoot = 0.0f; // normalised time past the exit time
};
struct TransitionMemory
{
    const ValueArrayConstant* m_ValueArrayConstant = nullptr;
    bool m_InTransition = false;
};

// Missing parameters, other types and unknown modes are false.
bool EvaluateCondition(const ConditionConstant& condition, const ValueArrayConstant* layout, const ValueArray& values);
void EvaluateTransition(const TransitionConstant& transition, const TransitionInput& input, TransitionOutput& output,
                        const TransitionMemory& memory);
// Takes the first transition of the list that fires; true when one was taken
// (the memory then describes it). owner is the list's state, -1 for any state.
bool EvaluateTransitions(const OffsetPtr<OffsetPtr<TransitionConstant>>& transitions, uint32_t count,
                         const TransitionInput& input, TransitionOutput& output, TransitionMemory& transitionMemory,
                         const StateMachineConstant& constant, const StateMachineInput& machineInput,
                         StateMachineOutput& machineOutput, StateMachineMemory& memory,
                         StateMachineWorkspace& workspace, int32_t owner);
bool EvaluateSelectorTransition(const SelectorTransitionConstant& transition, const ValueArrayConstant* layout,
                                const ValueArray& values);
// The state finally reached from destination (0 when no selector passes).
uint32_t EvaluateSelectors(const StateMachineConstant& constant, const ValueArrayConstant* layout,
                           const ValueArray& values, uint32_t destination, const StateMachineInput& input,
                           StateMachineMemory& memory, StateMachineWorkspace& workspace);
// Flags the triggers the conditions consume, for the controller to reset.
void ResetTriggerConditions(const OffsetPtr<OffsetPtr<ConditionConstant>>& conditions, uint32_t count,
                            const ValueArrayConstant* layout, StateMachineWorkspace& workspace);
// True when a behaviour callback disabled the animator: evaluation stops.
bool IsDisabled(const StateMachineInput& input);

// States.
struct StateOutput
{
    uint32_t* m_Message = nullptr; // the current- or next-state message to write
    StateMachineMixer* const* m_Mixers = nullptr;
    uint32_t m_MixerCount = 0;
};
float ComputeStateSpeed(const ValueArrayConstant* layout, const StateConstant& state, const StateMachineInput& input,
                        StateMachineMemory& memory, bool current);
float DoBlendTreeEvaluation(const StateConstant& state, StateOutput& output, StateWorkspace& workspace,
                            const ValueArrayConstant* layout, const StateMachineInput& input, bool current);
// activeFlags, when given, takes one entry per mixer of `output`: 1 where the mixer's slot has an
// input of weight other than 0 after the step, else 0.
void EvaluateState(const ValueArrayConstant* layout, const StateConstant& state, const StateMachineInput& input,
                   StateMachineOutput& machineOutput, StateMachineMemory& memory, StateOutput& output,
                   StateWorkspace& workspace, bool current, bool gotoStart, float* activeFlags = nullptr);
// Assigns the leaf clips of the current or next state to its state mixers.
void StartState(const StateMachineConstant& constant, const StateMachineInput& input, StateMachineOutput& output,
                StateMachineMemory& memory, bool current);

// Frames.
// Whether the motion set's slot has an input of weight other than 0 (always, for the current
// slot during an interrupted transition).
bool HasActiveChild(const StateMachineOutput& output, const StateMachineMemory& memory, uint32_t motionSetIndex,
                    bool current);
void EndTransition(const StateMachineInput& input, StateMachineOutput& output, StateMachineMemory& memory);
void SetStateMachineInInitialState(const StateMachineConstant& constant, const StateMachineInput& input,
                                   StateMachineOutput& output, StateMachineMemory& memory,
                                   StateMachineWorkspace& workspace);
void EvaluateStateMachine(const StateMachineConstant& constant, const StateMachineInput& input,
                          StateMachineOutput& output, StateMachineMemory& memory, StateMachineWorkspace& workspace);

// The first state whose full path, path or name id is id, else -1.
int32_t GetStateIndex(const StateMachineConstant& constant, uint32_t id);
// The running transition, or null.
const TransitionConstant* GetTransitionConstant(const StateMachineConstant& constant, const StateMachineMemory& memory);
// The pass in which a list is evaluated while a transition of that source runs; -1 for none.
int32_t GetTransitionSourceIndex(int32_t interruptionSource, int32_t transitionSource);
} // namespace statemachine
} // namespace marionet
