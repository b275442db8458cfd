/*
 * Shows a layer's current and next state to the state machine and keeps their mixers wired to the
 * right inputs. The state machine calls it by slot (current or next) to set weights, clips and
 * times of the leaves, and calls EndTransition or StartInterruptedTransition when the slots change
 * roles. Those two move whole playables between inputs instead of copying their contents, and
 * m_InterruptedPoseIndex records where the pose stands. The slot lookups go through a cache that
 * each change of this mixer's inputs drops. In a state mixer the last input is the pose, so the
 * loops over clip leaves stop one short of the end.
 */
#include "Runtime/Animation/Director/AnimationStateMachineMixerPlayable.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Director/AnimationClipPlayable.h"
#include "Runtime/Animation/Director/AnimationPosePlayable.h"

#include <type_traits>
#include <typeinfo>

using namespace marionet::statemachine;

AnimationStateMachineMixerPlayable::~AnimationStateMachineMixerPlayable() = default;

// The player type is checked before the static_cast, so an empty port and an input of another
// player type both come back as null.
AnimationPlayable* AnimationStateMachineMixerPlayable::InputPlayable(int port) const
{
    Playable* input = GetInput(port);
    return input != nullptr && input->GetPlayerType() == kDirectorPlayerAnimation
               ? static_cast<AnimationPlayable*>(input)
               : nullptr;
}

AnimationPlayable* AnimationStateMachineMixerPlayable::GetStateMixerPlayable(bool current) const
{
    return CachedStateMixer(current);
}

// The direct weight writes rely on these classes keeping Playable's setter.
static_assert(std::is_same_v<decltype(&AnimationMixerPlayable::SetInputWeight), void (Playable::*)(int, float)>);
static_assert(
    std::is_same_v<decltype(&AnimationStateMachineMixerPlayable::SetInputWeight), void (Playable::*)(int, float)>);

// Stores the playables on inputs 0 and 1 with the facts that decide how their weights are written.
// The typeid comparison asks for the exact class, since a derived class may override
// SetInputWeight and must then be called through the virtual function.
void AnimationStateMachineMixerPlayable::CacheStateMixers() const
{
    for (int slot = 0; slot < 2; ++slot)
    {
        m_StateMixers[slot] = InputPlayable(slot);
        m_StateMixerPlain[slot] =
            m_StateMixers[slot] != nullptr && typeid(*m_StateMixers[slot]) == typeid(AnimationMixerPlayable);
    }
    m_SelfPlain = typeid(*this) == typeid(AnimationStateMachineMixerPlayable);
    m_StateMixersValid = true;
}

void AnimationStateMachineMixerPlayable::SetInputCount(int count)
{
    // The cached pointers refer to the old inputs, so they are dropped before the change; the next
    // lookup reads the ports again.
    m_StateMixersValid = false;
    AnimationMixerPlayable::SetInputCount(count);
}

bool AnimationStateMachineMixerPlayable::SetInputConnection(Playable* source, int inputPort, int sourceOutputPort)
{
    m_StateMixersValid = false;
    return AnimationMixerPlayable::SetInputConnection(source, inputPort, sourceOutputPort);
}

void AnimationStateMachineMixerPlayable::ClearInputConnection(int port)
{
    m_StateMixersValid = false;
    AnimationMixerPlayable::ClearInputConnection(port);
}

// Null when the port is empty or holds another class, so callers test the result before they use
// it.
AnimationPosePlayable* AnimationStateMachineMixerPlayable::GetInterruptedPosePlayable() const
{
    return dynamic_cast<AnimationPosePlayable*>(InputPlayable(m_InterruptedPoseIndex));
}

void AnimationStateMachineMixerPlayable::SetAnimationClips(AnimationClip* const* clips, uint32_t count)
{
    m_Clips = clips;
    // A null list gets a count of 0, which lets the index test in SetStateInputClip cover the
    // missing list as well.
    m_ClipCount = clips != nullptr ? count : 0;
}

// All the moved playables are read before the first disconnect, since a port is empty afterwards.
// With ports {0, 1} and order {1, 0}, the playable from port 1 goes to port 0 and the one from
// port 0 to port 1. An empty source leaves its new port empty.
void AnimationStateMachineMixerPlayable::Rewire(const int* ports, const int* order, int count)
{
    AnimationPlayable* moved[3] = {};
    for (int i = 0; i < count; ++i)
        moved[i] = InputPlayable(order[i]);
    for (int i = 0; i < count; ++i)
        DisconnectNoTopologyChange(this, ports[i]);
    for (int i = 0; i < count; ++i)
        if (moved[i] != nullptr)
            ConnectNoTopologyChange(moved[i], this, 0, ports[i]);
}

// Makes the next state's mixer the current one and the old mixer the spare for the next
// transition. From the ordinary wiring A, B, P the inputs become B, A, P. From the interrupted
// wiring P, B, A they also become B, A, P, with the pose back on input 2.
void AnimationStateMachineMixerPlayable::EndTransition()
{
    if (GetInputCount() < 3)
        return;
    if (m_InterruptedPoseIndex != 0)
    {
        AnimationPlayable* former = InputPlayable(0);
        static const int ports[] = {0, 1}, order[] = {1, 0};
        // `former` was read before this swap because port 0 holds the new current mixer from here
        // on.
        Rewire(ports, order, 2);
        // The former current state's leaves play nothing until a state is started in them.
        if (former != nullptr)
            for (int k = 0; k + 1 < former->GetInputCount(); ++k)
            {
                former->SetInputWeight(k, 0.0f);
                if (AnimationClipPlayable* leaf = dynamic_cast<AnimationClipPlayable*>(former->GetInput(k)))
                    leaf->SetClip(nullptr);
            }
    }
    else
    {
        // Port 0 takes the mixer from port 1, port 1 the one parked on port 2, and port 2 the
        // pose.
        static const int ports[] = {0, 1, 2}, order[] = {1, 2, 0};
        AnimationPosePlayable* pose = dynamic_cast<AnimationPosePlayable*>(InputPlayable(0));
        Rewire(ports, order, 3);
        m_InterruptedPoseIndex = 2;
        if (pose != nullptr)
            pose->m_FootIK = false;
    }
    // Inputs 1 and 2 are silent between transitions. Input 0 keeps its weight here;
    // SetInputWeights writes it together with that of input 1.
    SetInputWeight(1, 0.0f);
    SetInputWeight(2, 0.0f);
}

// Puts the frozen pose in the current slot: A, B, P becomes P, B, A. The next state's mixer stays
// on input 1, so it goes on undisturbed. Does nothing when the pose is on input 0 already or the
// mixer isn't fully wired.
void AnimationStateMachineMixerPlayable::StartInterruptedTransition(bool poseFootIK, bool interruptionFlag)
{
    if (GetInputCount() < 3 || m_InterruptedPoseIndex == 0)
        return;
    m_InterruptionFlag = interruptionFlag;
    // The pose is looked up through m_InterruptedPoseIndex, so this has to come before the swap;
    // afterwards that port holds the old current mixer.
    if (AnimationPosePlayable* pose = GetInterruptedPosePlayable())
        pose->m_FootIK = poseFootIK;
    const int ports[] = {0, m_InterruptedPoseIndex}, order[] = {m_InterruptedPoseIndex, 0};
    Rewire(ports, order, 2);
    SetInputWeight(2, 0.0f);
    // Changed last, because the arrays above take the pose's old port from it.
    m_InterruptedPoseIndex = 0;
}

// Rewires only when the present wiring differs from the one asked for, so a repeated call with the
// same state changes nothing.
void AnimationStateMachineMixerPlayable::ArrangePlayables(bool interrupted, bool footIK)
{
    if (!interrupted && m_InterruptedPoseIndex == 0)
        EndTransition();
    else if (interrupted && m_InterruptedPoseIndex != 0)
        StartInterruptedTransition(footIK, false);
}

uint32_t AnimationStateMachineMixerPlayable::GetStateInputCount(bool current) const
{
    const AnimationPlayable* mixer = GetStateMixerPlayable(current);
    return mixer != nullptr ? uint32_t(mixer->GetInputCount()) : 0;
}

float AnimationStateMachineMixerPlayable::GetStateInputWeight(bool current, uint32_t input) const
{
    const AnimationPlayable* mixer = GetStateMixerPlayable(current);
    return mixer != nullptr && input < uint32_t(mixer->GetInputCount()) ? mixer->GetInputWeight(int(input)) : 0.0f;
}

// Counts the pose input along with the clip leaves. Weights 0.3, 0.7 and 0 give 2, and a held
// state with 0, 0 and 1 gives 1.
uint32_t AnimationStateMachineMixerPlayable::GetActiveStateInputCount(bool current) const
{
    const AnimationPlayable* mixer = CachedStateMixer(current);
    uint32_t count = 0;
    for (int k = 0, n = mixer != nullptr ? mixer->GetInputCount() : 0; k < n; ++k)
        count += mixer->GetInputWeight(k) != 0.0f;
    return count;
}

// Gives the same answer as a non-zero GetActiveStateInputCount but stops at the first weighted
// input.
bool AnimationStateMachineMixerPlayable::HasActiveStateInput(bool current) const
{
    const AnimationPlayable* mixer = CachedStateMixer(current);
    for (int k = 0, n = mixer != nullptr ? mixer->GetInputCount() : 0; k < n; ++k)
        if (mixer->GetInputWeight(k) != 0.0f)
            return true;
    return false;
}

void AnimationStateMachineMixerPlayable::SetStateInputWeight(bool current, uint32_t input, float weight)
{
    AnimationPlayable* mixer = GetStateMixerPlayable(current);
    if (mixer != nullptr && input < uint32_t(mixer->GetInputCount()))
        SetStateMixerWeight(current, mixer, int(input), weight);
}

void AnimationStateMachineMixerPlayable::ClearStateInputWeights(bool current)
{
    if (AnimationPlayable* mixer = GetStateMixerPlayable(current))
        for (int k = 0, n = mixer->GetInputCount(); k < n; ++k)
            SetStateMixerWeight(current, mixer, k, 0.0f);
}

namespace
{
// The player type is checked first, since AsClipPlayable belongs to AnimationPlayable. Another
// kind of animation playable, such as the pose, is left to that call to tell apart.
AnimationClipPlayable* ClipLeaf(Playable* leaf)
{
    return leaf != nullptr && leaf->GetPlayerType() == kDirectorPlayerAnimation
               ? static_cast<AnimationPlayable*>(leaf)->AsClipPlayable()
               : nullptr;
}

void ApplyLeafPlayback(AnimationClipPlayable& leaf, const LeafPlayback& playback)
{
    leaf.m_Speed = playback.m_Speed;
    leaf.m_Mirror = playback.m_Mirror;
    leaf.m_CycleOffset = playback.m_CycleOffset;
    // Without a state the leaf keeps the state hashes and loop flag it had.
    if (const StateConstant* state = playback.m_State)
    {
        leaf.m_StateInfo.m_NameHash = int32_t(state->m_NameID);
        leaf.m_StateInfo.m_PathHash = int32_t(state->m_PathID);
        leaf.m_StateInfo.m_FullPathHash = int32_t(state->m_FullPathID);
        leaf.m_StateInfo.m_TagHash = int32_t(state->m_TagID);
        leaf.m_StateInfo.m_Loop = state->m_Loop ? 1 : 0;
    }
}

void ApplyLeafTime(AnimationClipPlayable& leaf, const LeafTime& time)
{
    leaf.m_FootIK = time.m_FootIK;
    if (!time.m_HasTimeParameter)
        leaf.m_ParameterPreviousTime = -1.0f;
    else if (time.m_TimeValue != leaf.m_ParameterPreviousTime)
    {
        leaf.m_ParameterPreviousTime = leaf.m_ParameterTime;
        leaf.m_ParameterTime = time.m_TimeValue;
    }
    leaf.SetTime(double(time.m_Time));
    leaf.m_PreviousTime = time.m_PreviousTime;
    // The leaf stores this pointer and not a copy, so the state machine memory has to stay alive
    // for as long as the leaf may read it.
    leaf.m_StateMachineMemory = const_cast<StateMachineMemory*>(time.m_Memory);
    leaf.m_WriteDefaultValues = time.m_WriteDefaultValues;
    leaf.m_StateInfo.m_NormalizedTime = time.m_NormalizedTime;
    leaf.m_StateInfo.m_Length = time.m_StateDuration;
    leaf.m_StateInfo.m_Speed = time.m_StateSpeed;
    leaf.m_StateInfo.m_SpeedMultiplier = time.m_SpeedMultiplier;
}

// A weighted leaf input takes the state's time when it plays a clip of a length.
void ApplyLeafTimeIfPlaying(AnimationClipPlayable* leaf, const LeafTime& time)
{
    if (leaf == nullptr || leaf->GetClip() == nullptr)
        return;
    const float length = leaf->GetClip()->GetAverageDuration();
    // LeafTimeOfClip turns the state's time into one for this clip's length, so leaves of
    // different lengths each get their own. A length of 0 is accepted and a negative one is not.
    if (length >= 0.0f)
        ApplyLeafTime(*leaf, LeafTimeOfClip(time, length));
}
} // namespace

AnimationClipPlayable* AnimationStateMachineMixerPlayable::Leaf(bool current, uint32_t input) const
{
    const AnimationPlayable* mixer = GetStateMixerPlayable(current);
    if (mixer == nullptr || input >= uint32_t(mixer->GetInputCount()))
        return nullptr;
    return ClipLeaf(mixer->GetInput(int(input)));
}

void AnimationStateMachineMixerPlayable::SetStateInputClip(bool current, uint32_t input, int32_t clip)
{
    // An index that is negative or past the list clears the leaf's clip, so a leaf can't go on
    // playing the clip of an earlier state.
    if (AnimationClipPlayable* leaf = Leaf(current, input))
        leaf->SetClip(clip >= 0 && uint32_t(clip) < m_ClipCount ? m_Clips[clip] : nullptr);
}

float AnimationStateMachineMixerPlayable::GetStateInputClipLength(bool current, uint32_t input) const
{
    const AnimationClipPlayable* leaf = Leaf(current, input);
    // -1 stands for no clip, which keeps it apart from a clip whose length is 0.
    if (leaf == nullptr || leaf->GetClip() == nullptr)
        return -1.0f;
    return leaf->GetClip()->GetAverageDuration();
}

void AnimationStateMachineMixerPlayable::SetLeafPlayback(bool current, uint32_t input, const LeafPlayback& playback)
{
    if (AnimationClipPlayable* leaf = Leaf(current, input))
        ApplyLeafPlayback(*leaf, playback);
}

void AnimationStateMachineMixerPlayable::SetLeafTime(bool current, uint32_t input, const LeafTime& time)
{
    if (AnimationClipPlayable* leaf = Leaf(current, input))
        ApplyLeafTime(*leaf, time);
}

// The state machine's per-leaf steps in one pass over the slot's state mixer.
void AnimationStateMachineMixerPlayable::SetStateLeaves(bool current,
                                                        const marionet::animation::BlendTreeNodeOutput* leaves,
                                                        uint32_t count, const StateConstant& state, bool mirror,
                                                        float poseOffset, float cycle)
{
    AnimationPlayable* mixer = GetStateMixerPlayable(current);
    if (mixer == nullptr)
        return;
    const int inputs = mixer->GetInputCount();
    // This class's own clear, in place, unless a derived class may have its own.
    if (m_SelfPlain)
        for (int k = 0; k < inputs; ++k)
            SetStateMixerWeight(current, mixer, k, 0.0f);
    else
        ClearStateInputWeights(current);
    // The list ends at `count` or at the first entry without a clip, whichever comes first.
    for (uint32_t j = 0; j < count && leaves[j].m_ID != marionet::animation::kBlendTreeNoClip; ++j)
    {
        const marionet::animation::BlendTreeNodeOutput& leaf = leaves[j];
        const uint32_t slot = uint32_t(leaf.m_LeafIndex);
        // The cast turns a negative leaf index into a large number, so this one test skips both
        // ends of the range.
        if (slot >= uint32_t(inputs))
            continue;
        // The leaf index picks the input, not the position in the list: an entry with m_LeafIndex
        // 2 and blend value 0.4 gives input 2 the weight 0.4, whatever came before it.
        SetStateMixerWeight(current, mixer, int(slot), leaf.m_BlendValue);
        if (AnimationClipPlayable* clip = ClipLeaf(mixer->GetInput(int(slot))))
            ApplyLeafPlayback(*clip, MakeLeafPlayback(leaf, state, mirror, poseOffset, cycle));
    }
}

uint32_t AnimationStateMachineMixerPlayable::SetStateLeafTimes(bool current, const LeafTime& time, bool& held)
{
    return SetLeafTimes(current, time, held, nullptr);
}

uint32_t AnimationStateMachineMixerPlayable::SetStateLeafTimesAndCount(bool current, const LeafTime& time, bool& held,
                                                                       uint32_t& active)
{
    return SetLeafTimes(current, time, held, &active);
}

// Gives the state's time to each weighted clip leaf and decides whether the pose input must hold
// the last result. With leaf weights 0.3 and 0.7 plus the pose, it returns 3, sets `held` to false
// and reports 2 active inputs. With both leaves at 0 and default writing off, it returns 3, sets
// `held` to true and reports 1.
uint32_t AnimationStateMachineMixerPlayable::SetLeafTimes(bool current, const LeafTime& time, bool& held,
                                                          uint32_t* active)
{
    AnimationPlayable* mixer = GetStateMixerPlayable(current);
    held = false;
    if (active != nullptr)
        *active = 0;
    if (mixer == nullptr)
        return 0;
    const int inputs = mixer->GetInputCount();
    bool anyWeighted = false;
    uint32_t weighted = 0;
    for (int k = 0; k + 1 < inputs; ++k)
    {
        const float weight = mixer->GetInputWeight(k);
        if (weight == 0.0f)
            continue;
        ++weighted;
        // A negative weight counts as active but doesn't keep the pose from holding; that takes a
        // leaf above 0.
        anyWeighted = anyWeighted || weight > 0.0f;
        ApplyLeafTimeIfPlaying(ClipLeaf(mixer->GetInput(k)), time);
    }
    held = inputs > 0 && !time.m_WriteDefaultValues && !anyWeighted;
    if (inputs > 0)
    {
        // Written on every call, also with 0, so a pose that held in an earlier frame stops once a
        // leaf has weight again.
        SetStateMixerWeight(current, mixer, inputs - 1, held ? 1.0f : 0.0f);
        if (held)
            RequestStatePoseCapture(current);
    }
    // Playable's setter stores the pose weight as given; an override may not: it is asked again.
    if (active != nullptr)
        *active = m_StateMixerPlain[current ? 0 : 1] ? weighted + (inputs > 0 && held ? 1u : 0u)
                                                     : GetActiveStateInputCount(current);
    return uint32_t(inputs);
}

// Does the work of SetStateLeaves and SetLeafTimes for a state that plays one leaf, without
// walking the inputs twice. Outside the conditions tested below it hands over to the base version,
// which gives derived classes their own overrides.
uint32_t AnimationStateMachineMixerPlayable::SetStateSoleLeaf(bool current,
                                                              const marionet::animation::BlendTreeNodeOutput& leaf,
                                                              const StateConstant& state, bool mirror, float poseOffset,
                                                              float cycle, const LeafTime& time, bool& held,
                                                              uint32_t* active)
{
    AnimationPlayable* mixer = GetStateMixerPlayable(current);
    const int inputs = mixer != nullptr ? mixer->GetInputCount() : 0;
    // Both steps at once where this class's steps and plain weight stores apply, the leaf is
    // input 0 ahead of the pose input and weighs above 0, so the pose input does not hold.
    if (!m_SelfPlain || !m_StateMixerPlain[current ? 0 : 1] || inputs < 2 || leaf.m_LeafIndex != 0 ||
        !(leaf.m_BlendValue > 0.0f) || leaf.m_ID == marionet::animation::kBlendTreeNoClip)
        return StateMachineMixer::SetStateSoleLeaf(current, leaf, state, mirror, poseOffset, cycle, time, held, active);
    mixer->Playable::SetInputWeight(0, leaf.m_BlendValue);
    // Clears the remaining leaves and the pose input, so nothing from an earlier state blends in.
    for (int k = 1; k < inputs; ++k)
        mixer->Playable::SetInputWeight(k, 0.0f);
    if (AnimationClipPlayable* clip = ClipLeaf(mixer->GetInput(0)))
    {
        ApplyLeafPlayback(*clip, MakeLeafPlayback(leaf, state, mirror, poseOffset, cycle));
        ApplyLeafTimeIfPlaying(clip, time);
    }
    held = false;
    // Input 0 is the one input left with a weight, so no count is needed.
    if (active != nullptr)
        *active = 1;
    return uint32_t(inputs);
}

// Marks the pose on the last input. The copy itself is made later, in that pose's
// PreProcessAnimation.
void AnimationStateMachineMixerPlayable::RequestStatePoseCapture(bool current)
{
    const AnimationPlayable* mixer = GetStateMixerPlayable(current);
    if (mixer == nullptr || mixer->GetInputCount() == 0)
        return;
    if (AnimationPosePlayable* pose = dynamic_cast<AnimationPosePlayable*>(mixer->GetInput(mixer->GetInputCount() - 1)))
        pose->m_CaptureRequested = true;
}

// Both inputs must exist, so a partly wired mixer doesn't get one half of a blend.
void AnimationStateMachineMixerPlayable::SetInputWeights(float current, float next)
{
    if (GetInputCount() < 2)
        return;
    SetOwnWeight(0, current);
    SetOwnWeight(1, next);
}

void AnimationStateMachineMixerPlayable::RequestInterruptedPoseCapture()
{
    if (AnimationPosePlayable* pose = GetInterruptedPosePlayable())
        pose->m_CaptureRequested = true;
}
