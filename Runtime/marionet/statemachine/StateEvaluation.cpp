/*
 * Advances one state by one frame: blends its trees into leaf weights, turns the blended clip
 * length and the speed into a normalised time step, and hands weights and times to one mixer per
 * motion set. EvaluateState drives this, through DoBlendTreeEvaluation or a shortcut for a lone
 * clip, and keeps time, duration and speed modifier in StateMachineMemory, in the fields that
 * `current` selects. StartState has to assign the clips beforehand, since leaf times are scaled by
 * the lengths of those clips.
 */
#include "Runtime/marionet/statemachine/StateMachine.h"

#include <cmath>
#include <limits>

namespace marionet
{
namespace statemachine
{
namespace
{
// Duration of a state whose speed is 0. A fixed start time divided by it gives 0, so a stopped
// state ignores the seconds of a goto request.
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// On false `value` is left as it was, so callers supply the fallback themselves. Id 0 stands for
// no parameter.
bool FloatParameter(const ValueArrayConstant* layout, const ValueArray& values, uint32_t id, float& value)
{
    if (id == 0)
        return false;
    const int32_t index = FindValueIndex(layout, id);
    // m_Index is a slot among the float values, not a position in the layout, so it is checked
    // against the float count once the type is known to match.
    if (index < 0 || layout->m_ValueArray[index].m_Type != kFloatType ||
        layout->m_ValueArray[index].m_Index >= values.m_FloatCount)
        return false;
    value = values.m_FloatValues[layout->m_ValueArray[index].m_Index];
    return true;
}

bool BoolParameter(const ValueArrayConstant* layout, const ValueArray& values, uint32_t id, bool& value)
{
    if (id == 0)
        return false;
    const int32_t index = FindValueIndex(layout, id);
    if (index < 0 || layout->m_ValueArray[index].m_Type != kBoolType ||
        layout->m_ValueArray[index].m_Index >= values.m_BoolCount)
        return false;
    value = values.m_BoolValues[layout->m_ValueArray[index].m_Index];
    return true;
}

float MotionSetWeight(const StateMachineInput& input, uint32_t i)
{
    if (input.m_MotionSetTimingWeightArray != nullptr)
        return input.m_MotionSetTimingWeightArray[i];
    return i == 0 ? 1.0f : 0.0f;
}

const animation::AnimationSet& SetOf(const StateMachineInput& input)
{
    static const animation::AnimationSet s_Empty;
    return input.m_AnimationSet != nullptr ? *input.m_AnimationSet : s_Empty;
}
} // namespace

// Also stores the modifier in memory, where EvaluateState reads it afterwards. The state's own
// speed enters by magnitude, while the modifier and the input speed keep their signs: state speed
// -2, modifier 0.5 and input speed 1 give 1 * (0.5 * 2) = 1.
float ComputeStateSpeed(const ValueArrayConstant* layout, const StateConstant& state, const StateMachineInput& input,
                        StateMachineMemory& memory, bool current)
{
    float modifier = 1.0f;
    if (input.m_Values == nullptr || !FloatParameter(layout, *input.m_Values, state.m_SpeedParamID, modifier))
        modifier = 1.0f;
    (current ? memory.m_CurrentStateSpeedModifier : memory.m_NextStateSpeedModifier) = modifier;
    return input.m_Speed * (modifier * std::fabs(state.m_Speed));
}

namespace
{
// The state's mirror flag, its pose offset and its clamped cycle offset, from their parameters where given.
inline void StatePlayback(const ValueArrayConstant* layout, const StateConstant& state, const StateMachineInput& input,
                          bool& mirror, float& h, float& c)
{
    mirror = state.m_Mirror;
    float cycle = state.m_CycleOffset;
    if (input.m_Values != nullptr)
    {
        if (!BoolParameter(layout, *input.m_Values, state.m_MirrorParamID, mirror))
            mirror = state.m_Mirror;
        if (!FloatParameter(layout, *input.m_Values, state.m_CycleOffsetParamID, cycle))
            cycle = state.m_CycleOffset;
    }
    c = cycle < 0.0f ? 0.0f : cycle > 1.0f ? 1.0f : cycle;
    // A mirrored state is shifted by half a cycle. MakeLeafPlayback adds this on: cycle 0.25 and
    // leaf offset 0.1 give 0.5 + (0.25 + 0.1) = 0.85.
    h = mirror ? 0.5f : 0.0f;
}

// The state's only leaf when its trees come to one record: one motion set with its mixer,
// whose tree is a lone clip node with room for its record.
const animation::BlendTreeNodeConstant* SoleLeaf(const StateConstant& state, const StateOutput& output,
                                                 const StateWorkspace& workspace)
{
    // The motion set count is tested before the workspace arrays are read, because they may be
    // null while it is 0.
    if (output.m_MixerCount != 1 || workspace.m_MotionSetCount == 0 || output.m_Mixers[0] == nullptr)
        return nullptr;
    const animation::BlendTreeConstant* tree = GetBlendTreeConstant(state, 0);
    const animation::BlendTreeOutput* treeOutput = workspace.m_BlendTreeOutputArray[0];
    // With no room for a record the general path sets no leaf, so the shortcut steps aside to
    // match it.
    if (tree == nullptr || treeOutput == nullptr || treeOutput->m_MaxBlendCount == 0)
        return nullptr;
    return animation::SoleClipNode(*tree);
}
} // namespace

float DoBlendTreeEvaluation(const StateConstant& state, StateOutput& output, StateWorkspace& workspace,
                            const ValueArrayConstant* layout, const StateMachineInput& input, bool current)
{
    bool mirror = false;
    float h = 0.0f, c = 0.0f;
    StatePlayback(layout, state, input, mirror, h, c);
    if (state.m_BlendTreeConstantIndexCount == 0)
        return 0.0f;

    const uint32_t motionSets =
        workspace.m_MotionSetCount < output.m_MixerCount ? workspace.m_MotionSetCount : output.m_MixerCount;
    float duration = 0.0f;
    for (uint32_t i = 0; i < motionSets; ++i)
    {
        StateMachineMixer* mixer = output.m_Mixers[i];
        const animation::BlendTreeConstant* tree = GetBlendTreeConstant(state, i);
        if (tree == nullptr)
        {
            // Otherwise the leaves of a previously played state would keep their weights in this
            // slot.
            if (mixer != nullptr)
                mixer->ClearStateInputWeights(current);
            continue;
        }
        animation::BlendTreeInput& treeInput = *workspace.m_BlendTreeInputArray[i];
        animation::BlendTreeOutput& treeOutput = *workspace.m_BlendTreeOutputArray[i];
        treeInput.m_ValueArrayConstant = layout;
        treeInput.m_ValueArray = input.m_Values;
        animation::EvaluateBlendTree(*tree, treeInput, treeOutput, *workspace.m_BlendTreeWorkspaceArray[i],
                                     SetOf(input));
        // The tree reads only constants and parameters: the slot is cleared with its leaves' weights set.
        if (mixer != nullptr)
            mixer->SetStateLeaves(current, treeOutput.m_OutputBlendArray, treeOutput.m_MaxBlendCount, state, mirror, h,
                                  c);
        // Later motion sets that have a tree take their share from earlier ones. With lengths 2
        // and 4 and weights 1 and 0.25, set 0 adds 2 * 1 * (1 - 0.25) = 1.5 and set 1 adds 4 *
        // 0.25 = 1, together 2.5.
        float factor = 1.0f;
        for (uint32_t j = i + 1; j < motionSets; ++j)
            if (GetBlendTreeConstant(state, j) != nullptr)
                factor *= 1.0f - MotionSetWeight(input, j);
        duration += treeOutput.m_Duration * MotionSetWeight(input, i) * factor;
    }
    return duration;
}

void EvaluateState(const ValueArrayConstant* layout, const StateConstant& state, const StateMachineInput& input,
                   StateMachineOutput& machineOutput, StateMachineMemory& memory, StateOutput& output,
                   StateWorkspace& workspace, bool current, bool gotoStart, float* activeFlags)
{
    // A lone leaf skips the tree's walk; its record goes to the mixer with the times below.
    const animation::BlendTreeNodeConstant* sole = SoleLeaf(state, output, workspace);
    animation::BlendTreeNodeOutput soleRecord;
    bool mirror = false;
    float h = 0.0f, c = 0.0f;
    float d = 0.0f;
    if (sole != nullptr)
    {
        StatePlayback(layout, state, input, mirror, h, c);
        // DoBlendTreeEvaluation's sum over its one motion set.
        d = 0.0f + animation::EvaluateSoleClipNode(*sole, SetOf(input), soleRecord) * MotionSetWeight(input, 0);
    }
    else
        d = DoBlendTreeEvaluation(state, output, workspace, layout, input, current);
    // The length is a divisor below, so 0 becomes 1: a state without clips still advances by its
    // speed per second.
    const float base = d != 0.0f ? d : 1.0f;
    if (!current)
        memory.m_NextStateBaseDuration = base;
    const float speed = ComputeStateSpeed(layout, state, input, memory, current);
    float& time = current ? memory.m_CurrentStatePreviousTime : memory.m_NextStatePreviousTime;
    float& duration = current ? memory.m_CurrentStateDuration : memory.m_NextStateDuration;
    // Base length 2 at speed 4 lasts 0.5 s. The speed's sign is dropped here, but `advance` keeps
    // it and can run time backwards.
    duration = speed != 0.0f ? base / std::fabs(speed) : kInfinity;
    const float advance = speed * input.m_DeltaTime / base;

    animation::GotoStateRequest* request = input.m_GotoStateInfo;
    float t = time + advance;
    if (request != nullptr && memory.m_ActiveGotoState && request->m_StateID == 0)
    {
        // A start time handed over by a transition, or a re-timing of this state.
        t = request->m_NormalizedTime + request->m_FixedTime / duration;
        // The previous time moves too, so the clips see one ordinary step ending at t, not a leap
        // from the old time. With normalised time 0.25, fixed time 0.5 s and duration 2, t is 0.5;
        // an advance of 0.1 puts the previous time at 0.4.
        time = t - advance;
        // The request is used up: if the flag and the seconds stayed, the next evaluation would
        // apply them again.
        memory.m_ActiveGotoState = false;
        request->m_FixedTime = 0.0f;
    }
    else if (request != nullptr && gotoStart)
    {
        // Counts from the next state's stored time, without adding this frame's advance.
        t = memory.m_NextStatePreviousTime + request->m_FixedTime / duration;
        time = t - advance;
        request->m_FixedTime = 0.0f;
    }

    const float modifier = current ? memory.m_CurrentStateSpeedModifier : memory.m_NextStateSpeedModifier;
    float parameterTime = 0.0f;
    const bool hasTimeParameter = state.m_TimeParamID != 0 && input.m_Values != nullptr &&
                                  FloatParameter(layout, *input.m_Values, state.m_TimeParamID, parameterTime);
    LeafTime leaf;
    leaf.m_FootIK = state.m_IKOnFeet;
    leaf.m_HasTimeParameter = hasTimeParameter;
    // A time parameter decides what the leaves show, while t still runs on in m_NormalizedTime and
    // in memory.
    leaf.m_TimeValue = hasTimeParameter ? parameterTime : t;
    leaf.m_Time = leaf.m_TimeValue; // normalised: the mixer scales both by each clip's length
    leaf.m_PreviousTime = time;
    leaf.m_NormalizedTime = t;
    leaf.m_StateDuration = duration;
    leaf.m_StateSpeed = state.m_Speed;
    leaf.m_SpeedMultiplier = modifier;
    leaf.m_WriteDefaultValues = state.m_WriteDefaultValues;
    leaf.m_Memory = &memory;
    for (uint32_t i = 0; i < output.m_MixerCount; ++i)
    {
        uint32_t active = 0;
        if (StateMachineMixer* mixer = output.m_Mixers[i])
        {
            bool held = false;
            // A sole leaf has no weight set yet, so its call sets weight, playback and times
            // together; otherwise DoBlendTreeEvaluation has already set the weights.
            const uint32_t inputs =
                sole != nullptr          ? mixer->SetStateSoleLeaf(current, soleRecord, state, mirror, h, c, leaf, held,
                                                          activeFlags != nullptr ? &active : nullptr)
                : activeFlags != nullptr ? mixer->SetStateLeafTimesAndCount(current, leaf, held, active)
                                         : mixer->SetStateLeafTimes(current, leaf, held);
            if (inputs > 0)
                machineOutput.m_PoseCaptureNeeded = held ? 1 : 0;
        }
        if (activeFlags != nullptr)
            activeFlags[i] = active > 0 ? 1.0f : 0.0f;
        // A message already chosen is kept, and a state without trees sends none.
        if (output.m_Message != nullptr && *output.m_Message == kNoMessage && state.m_BlendTreeConstantIndexCount != 0)
            *output.m_Message = input.m_FirstEval == 1 ? kEnterMessage : kUpdateMessage;
    }
    // Written last, because leaf.m_Memory shows this memory to the mixers, which still find the
    // previous time there during the calls above.
    time = t;
    machineOutput.m_IKOnFeet |= state.m_IKOnFeet ? 1 : 0;
}

void StateMachineMixer::SetStateLeaves(bool current, const animation::BlendTreeNodeOutput* leaves, uint32_t count,
                                       const StateConstant& state, bool mirror, float poseOffset, float cycle)
{
    ClearStateInputWeights(current);
    for (uint32_t j = 0; j < count && leaves[j].m_ID != animation::kBlendTreeNoClip; ++j)
    {
        const animation::BlendTreeNodeOutput& leaf = leaves[j];
        // The record names its own input, so record order does not matter: leaf indices 2 and 0
        // fill inputs 2 and 0.
        const uint32_t slot = uint32_t(leaf.m_LeafIndex);
        SetStateInputWeight(current, slot, leaf.m_BlendValue);
        SetLeafPlayback(current, slot, MakeLeafPlayback(leaf, state, mirror, poseOffset, cycle));
    }
}

uint32_t StateMachineMixer::SetStateLeafTimes(bool current, const LeafTime& time, bool& held)
{
    const uint32_t inputs = GetStateInputCount(current);
    bool anyWeighted = false;
    // Written as k + 1 < inputs because inputs - 1 would wrap to a huge number for a slot with 0
    // inputs.
    for (uint32_t k = 0; k + 1 < inputs; ++k)
    {
        const float weight = GetStateInputWeight(current, k);
        if (weight == 0.0f)
            continue;
        // Taken before the clip test, so a weighted leaf without a clip also keeps the pose input
        // from holding. A negative weight does not count.
        anyWeighted = anyWeighted || weight > 0.0f;
        const float length = GetStateInputClipLength(current, k);
        if (length < 0.0f)
            continue;
        SetLeafTime(current, k, LeafTimeOfClip(time, length));
    }
    // Nothing animates and defaults are not written: the pose input holds the last pose.
    held = inputs > 0 && !time.m_WriteDefaultValues && !anyWeighted;
    if (inputs > 0)
    {
        // Written in both cases, so a pose held in an earlier frame is released once a leaf has
        // weight again.
        SetStateInputWeight(current, inputs - 1, held ? 1.0f : 0.0f);
        if (held)
            RequestStatePoseCapture(current);
    }
    return inputs;
}

void StartState(const StateMachineConstant& constant, const StateMachineInput&, StateMachineOutput& output,
                StateMachineMemory& memory, bool current)
{
    const uint32_t stateIndex = current ? memory.m_CurrentStateIndex : memory.m_NextStateIndex;
    if (stateIndex >= constant.m_StateConstantCount || output.m_StateMachineMixers == nullptr)
        return;
    const StateConstant& state = *constant.m_StateConstantArray[stateIndex];
    for (uint32_t i = 0; i < memory.m_MotionSetCount; ++i)
    {
        StateMachineMixer* mixer = output.m_StateMachineMixers[i];
        if (mixer == nullptr)
            continue;
        const uint32_t inputs = mixer->GetStateInputCount(current);
        const uint32_t leaves = inputs > 0 ? inputs - 1 : 0;
        // Counts clip nodes, since nodes without a clip take no input. With three leaf inputs and
        // the nodes no clip, clip 4, clip 7, the inputs get 4, 7 and -1.
        uint32_t next = 0;
        if (const animation::BlendTreeConstant* tree = GetBlendTreeConstant(state, i))
            for (uint32_t n = 0; n < tree->m_NodeCount && next < leaves; ++n)
                if (tree->m_NodeArray[n]->m_ClipID != animation::kBlendTreeNoClip)
                    mixer->SetStateInputClip(current, next++, int32_t(tree->m_NodeArray[n]->m_ClipID));
        // Clears clips that an earlier state left in inputs this one does not use.
        for (; next < leaves; ++next)
            mixer->SetStateInputClip(current, next, -1);
    }
}
} // namespace statemachine
} // namespace marionet
