/*
 * Evaluates one clip for the animator in two steps that share m_Memory. The root motion pass
 * samples the clip at the frame's previous and current times, writes root values and motion into
 * the output node state, and leaves the current sample in m_Memory.m_ClipOutput. The animation
 * pass turns that same sample into values and a human pose without sampling again.
 * AllocateBindings has to come first, otherwise both passes take their branch for a node without a
 * clip. The time setters maintain m_PreviousTime, which together with the local time feeds both
 * the motion delta and the event window.
 */
#include "Runtime/Animation/Director/AnimationClipPlayable.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Director/AnimationClipEvaluation.h"
#include "Runtime/Scripting/Bridge/ScriptingBackend.h"
#include "Runtime/marionet/statemachine/StateMachine.h"

#include <cmath>

using namespace marionet;
using namespace marionet::animation;

namespace
{
// Does the clip come through the evaluation constant's clip entries (valid data)?
const AnimationSetClip* FindEntry(const AnimationPlayableEvaluationConstant* constant, AnimationClip* clip)
{
    // The clip itself must not be null here; AllocateBindings tests that before it asks for an
    // entry.
    if (constant == nullptr || constant->m_ClipEntries == nullptr || !clip->IsMarionetDataValid())
        return nullptr;
    const AnimationSetClip* entries = static_cast<const AnimationSetClip*>(constant->m_ClipEntries);
    // Entries are matched by the address of the runtime asset, and the first match wins.
    for (uint32_t i = 0; i < constant->m_ClipEntryCount; ++i)
        if (entries[i].m_Clip == clip->GetRuntimeAsset())
            return &entries[i];
    return nullptr;
}

// Picks the values that stand in for what the clip does not supply. The input's override goes
// before the constant's defaults, and a non-additive clip with write defaults off takes the lower
// layers' result instead, so the pose below shows through. An additive clip keeps the plain
// defaults even with write defaults off.
const ValueArray* DefaultsFor(const AnimationPlayableEvaluationConstant* constant,
                              const AnimationPlayableEvaluationInput* input, bool writeDefaults)
{
    const ValueArray* defaults =
        input->m_DefaultValuesOverride != nullptr ? input->m_DefaultValuesOverride : constant->m_DefaultValues;
    if (!input->m_Additive && !writeDefaults && input->m_LowerLayerValues != nullptr)
        defaults = input->m_LowerLayerValues;
    return defaults;
}
} // namespace

AnimationClipPlayable::~AnimationClipPlayable()
{
    // The call resolves to this class's own version, since a derived part is already gone when a
    // destructor runs.
    DeallocateBindings();
}

void AnimationClipPlayable::SetClip(AnimationClip* clip)
{
    // Setting the same clip again keeps the bindings and the stream cache, so callers may repeat
    // the call each frame.
    if (clip == m_Clip)
        return;
    m_Clip = clip;
    RequestAllocateBindings();
}

void AnimationClipPlayable::SetTime(double time)
{
    // Must be read before the base call overwrites the local time. A jump from 0.5 to 2.0 leaves
    // 0.5 here, so motion and events cover the whole jump.
    m_PreviousTime = float(GetTime());
    Playable::SetTime(time);
}

void AnimationClipPlayable::OnAdvanceTime(double deltaTime)
{
    // If the time was set explicitly this frame, m_PreviousTime stays as SetTime stored it;
    // overwriting it here would cut the jump out of the frame's window.
    if (!HasFlag(kPlayableTimeSetThisFrame))
        m_PreviousTime = float(GetTime());
    AdvanceLocalTime(deltaTime);
}

ScriptingClassPtr AnimationClipPlayable::GetType() const
{
    return scripting_class_from_fullname("OrreryEngine.CoreModule.dll", "OrreryEngine.Animations",
                                         "AnimationClipPlayable");
}

bool AnimationClipPlayable::DerivesFrom(ScriptingClassPtr klass) const
{
    return (klass != nullptr && klass == GetType()) || Playable::DerivesFrom(klass);
}

// Converts seconds to clip lengths: a 2 s clip at local time 3 gives 1.5. The result is not
// wrapped, so whole cycles remain visible to the evaluation. With no clip or a zero duration both
// times keep the neutral input's values, which avoids a division by zero.
void AnimationClipPlayable::ProcessAnimationClipInputPrepare(const AnimationPlayableEvaluationConstant* constant,
                                                             ClipMuscleInput* input) const
{
    *input = ClipMuscleInput();
    const double duration = m_Clip != nullptr ? double(m_Clip->GetAverageDuration()) : 0.0;
    if (duration != 0.0)
    {
        input->m_Time = float(GetTime() / duration);
        input->m_PreviousTime = float(double(m_PreviousTime) / duration);
    }
    input->m_Speed = m_Speed;
    input->m_Mirror = m_Mirror;
    input->m_CycleOffset = m_CycleOffset;
    input->m_IncludeCycles = constant->m_ApplyMotionX;
    input->m_RelativeToStart = false;
}

// Looks up the clip's entry and creates the memory that the passes sample into. Without a clip it
// returns with the request still pending, so a later call can bind. With a clip that has no entry
// the node still counts as allocated, but m_Constant stays null and the passes treat it as empty.
void AnimationClipPlayable::AllocateBindings(const AnimationPlayableEvaluationConstant* constant)
{
    // Cleared even when the bindings exist already, so the next animation pass cannot rely on a
    // sample from before this call.
    m_RootMotionPassDone = false;
    if (m_BindingsAllocated || m_Clip == nullptr)
        return;
    if (const AnimationSetClip* entry = FindEntry(constant, m_Clip))
    {
        const ClipMuscleConstant* muscle = m_Clip->GetRuntimeAsset();
        m_Memory.m_Constant = muscle;
        // Starting from zero makes the first positive weight in PrepareAnimationEvents count as
        // the clip becoming weighted.
        m_InternalWeight = 0.0f;
        // The flag is combined with its old value, so it stays set once a bound clip had motion or
        // root curves. The human flag below works the same way.
        m_HasMotionCurves =
            m_HasMotionCurves || animation::HasMotionCurves(*muscle) || animation::HasRootCurves(*muscle);
        m_HasHumanCurves = m_HasHumanCurves || animation::HasHumanCurves(*muscle);
        // Points into the constant's clip entry and is not owned, so that entry has to outlive
        // these bindings.
        m_Memory.m_Bindings = &entry->m_Bindings;
        // The clip memory is sized either for the curves that are bound or for all curves of the
        // clip, as the constant asks.
        const int32_t curves =
            int32_t(constant->m_UseBoundCurveCount ? entry->m_UsedCurveCount : GetClipCurveCount(*muscle->m_Clip));
        m_Memory.m_ClipMemory = CreateClipMemory(*muscle->m_Clip, curves, m_Allocator);
        m_Memory.m_ClipOutput = CreateClipOutput(*muscle->m_Clip, m_Allocator);
        if (constant->m_HasRootMotion || constant->m_IsHuman)
            m_Memory.m_MotionOutput = memory::New<MotionOutput>(m_Allocator);
    }
    m_BindingsAllocated = true;
    m_AllocationRequested = false;
}

// Frees what AllocateBindings created. The constant and the bindings in m_Memory are borrowed and
// merely forgotten, and the full reset brings back the null m_Constant that the passes test for.
void AnimationClipPlayable::DeallocateBindings()
{
    if (m_BindingsAllocated)
    {
        DestroyClipMemory(m_Memory.m_ClipMemory, m_Allocator);
        DestroyClipOutput(m_Memory.m_ClipOutput, m_Allocator);
        if (m_Memory.m_MotionOutput != nullptr)
            memory::Delete(m_Allocator, m_Memory.m_MotionOutput);
        m_Memory = Memory();
    }
    m_BindingsAllocated = false;
}

// The order matters: target matching expresses its result relative to the m_MotionX that the root
// motion step has just written. The flag tells ProcessAnimation that this frame's sample is ready.
void AnimationClipPlayable::ProcessRootMotion(const AnimationPlayableEvaluationConstant* constant,
                                              const AnimationPlayableEvaluationInput* input,
                                              AnimationPlayableEvaluationOutput* output)
{
    RootMotionStep(constant, input, output);
    TargetMatchingStep(constant, input, output);
    m_RootMotionPassDone = true;
}

void AnimationClipPlayable::TargetMatchingStep(const AnimationPlayableEvaluationConstant* constant,
                                               const AnimationPlayableEvaluationInput* input,
                                               AnimationPlayableEvaluationOutput* output)
{
    const AvatarInput* avatar = input->m_AvatarInput;
    MotionOutput* current = output->m_NodeState->m_MotionOutput;
    // A target index of -1 means no match is requested. The other tests make sure that there is a
    // clip to sample and a motion output to write to.
    if (m_Memory.m_Constant == nullptr || avatar == nullptr || avatar->m_TargetIndex == -1 ||
        !(constant->m_HasRootMotion || constant->m_IsHuman) || current == nullptr)
        return;
    const ClipMuscleConstant& muscle = *m_Memory.m_Constant;
    const float targetTime = avatar->m_TargetNormalizedTime;
    // A clone: sampling elsewhere must not move the playable's own stream cache.
    memory::MemLabelAllocator temporary(kMemTempJobAlloc);
    ClipMemory* memory = CloneClipMemory(*m_Memory.m_ClipMemory, temporary);
    ClipOutput* sample = CreateClipOutput(*muscle.m_Clip, temporary);
    ClipMuscleInput clipInput;
    ProcessAnimationClipInputPrepare(constant, &clipInput);
    EvaluateClip(&muscle, &clipInput, memory, sample, targetTime);
    clipInput.m_IncludeCycles = true;
    // With equal times, and the same sample passed twice below, the evaluation yields the
    // transform at the target time with no movement between two moments.
    clipInput.m_Time = clipInput.m_PreviousTime = targetTime;
    MotionOutput motion;
    EvaluateRootMotion(muscle, clipInput, sample->m_Values, sample->m_Values, motion, constant->m_IsHuman);
    math::trsX target = motion.m_MotionX;
    const int32_t index = avatar->m_TargetIndex;
    // Index 0 keeps the motion transform itself, 1 adds the body root and 2 to 5 add goals 0 to 3.
    // Index 4, for example, reads m_GoalArray[2]. Other indices, and all indices on a non-human,
    // also keep the motion transform.
    if (constant->m_IsHuman && index >= 1 && index <= 5)
    {
        human::HumanPose pose;
        EvaluateHumanPose(muscle, clipInput, sample->m_Values, motion, pose);
        target = math::mul(target, index == 1 ? pose.m_RootX : pose.m_GoalArray[index - 2].m_X);
    }
    DestroyClipOutput(sample, temporary);
    DestroyClipMemory(memory, temporary);

    // From here the target is moved into the space of this frame's motion transform: subtract the
    // position, undo the rotation, then divide by the scale. With the root at x = 1, no rotation
    // and scale 2, a target at x = 5 becomes x = 2.
    const math::trsX& root = current->m_MotionX;
    const math::float4 inverseRotation = math::quatConj(root.q);
    auto divide = [](const math::float3& a, const math::float3& b)
    {
        // An axis whose scale is practically zero gives 0 instead of an infinite or undefined
        // value.
        auto part = [](float x, float y) { return std::fabs(y) < 1e-9f ? 0.0f : x / y; };
        return math::float3(part(a.x(), b.x()), part(a.y(), b.y()), part(a.z(), b.z()));
    };
    current->m_TargetX.t = divide(math::quatMulVec(inverseRotation, target.t - root.t), root.s);
    current->m_TargetX.q = math::quatMul(inverseRotation, target.q);
    current->m_TargetX.s = divide(target.s, root.s);
}

// Samples the clip for the whole frame and writes what the root motion pass needs: root transform
// slots, float values if requested, and motion. AnimationStep later depends on the m_ClipOutput
// and m_NormalizedCycleTime left here.
void AnimationClipPlayable::RootMotionStep(const AnimationPlayableEvaluationConstant* constant,
                                           const AnimationPlayableEvaluationInput* input,
                                           AnimationPlayableEvaluationOutput* output)
{
    AnimationNodeState& state = *output->m_NodeState;
    const int32_t p = constant->m_RootPositionIndex, r = constant->m_RootRotationIndex, s = constant->m_RootScaleIndex;
    const bool transformValues = constant->m_HasRootTransformValues || input->m_ProcessValues;
    // Without root slots the transform steps have nothing to write.
    const bool rootSlots = p != -1 || r != -1 || s != -1;
    if (m_HasMotionCurves)
        state.m_MotionFlags = 1;
    if (m_Memory.m_Constant == nullptr)
    {
        ClearMotionOutput(&state);
        if (transformValues)
        {
            // Start with nothing marked as written. The root slots are then marked only with write
            // defaults off, where the lower layers' values are held in place of a clip.
            SetValueMask<false>(state.m_ValueMask, false);
            SetTransformValueMask(p, r, s, state.m_ValueMask, !m_WriteDefaultValues);
            if (!m_WriteDefaultValues && input->m_LowerLayerValues != nullptr)
            {
                TransformValueArrayCopy(p, r, s, input->m_LowerLayerValues, state.m_Values);
                if (input->m_ProcessValues)
                {
                    CopyValueMask<true>(input->m_ValuesMask, state.m_ValueMask);
                    ValueArrayCopy<true>(input->m_LowerLayerValues, state.m_Values, input->m_ValuesMask);
                }
            }
        }
        return;
    }

    const ClipMuscleConstant& muscle = *m_Memory.m_Constant;
    ClipMuscleInput clipInput;
    ProcessAnimationClipInputPrepare(constant, &clipInput);
    const bool additive = input->m_Additive;
    const bool loopBlend = muscle.m_LoopTime && muscle.m_LoopBlend;
    const bool motion = (constant->m_HasRootMotion || constant->m_IsHuman) && state.m_MotionOutput != nullptr;
    memory::MemLabelAllocator temporary(kMemTempJobAlloc);
    ClipOutput* previous = nullptr;
    if (motion)
    {
        // The earlier moment goes into a temporary output and is sampled first, so that the
        // playable's stream cache ends the frame at the current time.
        previous = CreateClipOutput(*muscle.m_Clip, temporary);
        EvaluateClip(&muscle, &clipInput, m_Memory.m_ClipMemory, previous, clipInput.m_PreviousTime);
    }
    // This sample and its cycle time are kept in members because ProcessAnimation reads them after
    // this method has returned.
    m_NormalizedCycleTime =
        EvaluateClip(&muscle, &clipInput, m_Memory.m_ClipMemory, m_Memory.m_ClipOutput, clipInput.m_Time);
    if (transformValues)
    {
        const ValueArray* defaults = DefaultsFor(constant, input, m_WriteDefaultValues);
        // The mask has to be empty before the clip's values are written, since the steps below
        // mark the slots they fill and the gravity lookup reads those marks.
        SetValueMask<false>(state.m_ValueMask, false);
        if (rootSlots)
            TransformValuesFromClip(p, r, s, *defaults, *m_Memory.m_ClipOutput, *m_Memory.m_Bindings, *state.m_Values,
                                    *state.m_ValueMask, !m_WriteDefaultValues);
        if (input->m_ProcessValues)
            ValuesFromClip<true>(*defaults, *m_Memory.m_ClipOutput, *m_Memory.m_Bindings,
                                 constant->m_IntegerRemapStride, *state.m_Values, *state.m_ValueMask,
                                 !m_WriteDefaultValues, input->m_ValuesMask);
    }
    if (motion)
    {
        MotionOutput& out = *state.m_MotionOutput;
        EvaluateRootMotion(muscle, clipInput, previous->m_Values, m_Memory.m_ClipOutput->m_Values, out,
                           constant->m_IsHuman);
        DestroyClipOutput(previous, temporary);
        // Blending mixes displacements unless the animator blends velocities.
        if (input->m_AvatarInput == nullptr || !input->m_AvatarInput->m_LinearVelocityBlending)
        {
            // Turns a rate into the movement of this frame: 2 units per second over 0.5 s becomes
            // 1 unit.
            out.m_Velocity = out.m_Velocity * out.m_DeltaTime;
            out.m_AngularVelocity = out.m_AngularVelocity * out.m_DeltaTime;
        }
        const int32_t gravity = constant->m_GravityWeightIndex;
        const AvatarConstant* avatar = constant->m_AvatarConstant;
        // An animated gravity value wins if the float step above marked its slot. Otherwise a
        // human, or an avatar with a root motion bone, follows the clip's m_LoopBlendPositionY
        // setting, and everything else gets full weight.
        if (gravity != -1 && input->m_ProcessValues && state.m_ValueMask->m_FloatValues[gravity])
            out.m_GravityWeight = state.m_Values->m_FloatValues[gravity];
        else if (constant->m_IsHuman || (avatar != nullptr && avatar->m_RootMotionBoneIndex != -1))
            out.m_GravityWeight = muscle.m_LoopBlendPositionY ? 1.0f : 0.0f;
        else
            out.m_GravityWeight = 1.0f;
        if (additive)
            MotionOutputClearAdditiveLayer(&out);
    }
    // The corrections apply to additive and loop-blended clips only.
    if (transformValues && (additive || loopBlend))
    {
        if (rootSlots)
            EvaluateTransformValues(p, r, s, &muscle, constant->m_ValuesConstant, m_Memory.m_Bindings,
                                    m_Memory.m_ClipOutput, &state, m_NormalizedCycleTime, additive, loopBlend);
        if (input->m_ProcessValues)
            EvaluateFloatValues(&muscle, constant->m_ValuesConstant, m_Memory.m_Bindings, m_Memory.m_ClipOutput, &state,
                                m_NormalizedCycleTime, additive, loopBlend);
    }
    // Keeps a private copy, because the node state's motion output may be reused between the
    // passes. AnimationStep restores the root part from it and HumanStep the human part.
    if (motion && m_Memory.m_MotionOutput != nullptr)
        MotionOutputCopy(m_Memory.m_MotionOutput, state.m_MotionOutput, constant->m_HasRootMotion, constant->m_IsHuman,
                         human::FullBodyMask());
}

void AnimationClipPlayable::ProcessAnimation(const AnimationPlayableEvaluationConstant* constant,
                                             const AnimationPlayableEvaluationInput* input,
                                             AnimationPlayableEvaluationOutput* output)
{
    // Without a preceding root motion pass there would be no sample for this frame, so that pass
    // is run here.
    if (!m_RootMotionPassDone)
        ProcessRootMotion(constant, input, output);
    AnimationStep(constant, input, output);
    if (constant->m_IsHuman)
        HumanStep(constant, input, output);
    // The sample is used up. Leaving the flag set would let the next frame's animation pass reuse
    // stale values.
    m_RootMotionPassDone = false;
}

void AnimationClipPlayable::AnimationStep(const AnimationPlayableEvaluationConstant* constant,
                                          const AnimationPlayableEvaluationInput* input,
                                          AnimationPlayableEvaluationOutput* output)
{
    AnimationNodeState& state = *output->m_NodeState;
    if (m_Memory.m_Constant == nullptr)
    {
        // With write defaults on, the empty mask means that this node contributes nothing. With it
        // off, all slots start as allowed and the next steps narrow them down.
        SetValueMask<false>(state.m_ValueMask, !m_WriteDefaultValues);
        if (m_WriteDefaultValues)
            return;
        // The pose holds: every allowed value comes from the lower layers.
        SetTransformValueMask(constant->m_RootPositionIndex, constant->m_RootRotationIndex, constant->m_RootScaleIndex,
                              state.m_ValueMask, false);
        // The mask must be final before the copy below, which uses it to choose the values to
        // take.
        if (input->m_ValuesMask != nullptr)
            CopyValueMask<true>(input->m_ValuesMask, state.m_ValueMask);
        if (input->m_LowerLayerValues != nullptr)
            ValueArrayCopy<false>(input->m_LowerLayerValues, state.m_Values, state.m_ValueMask);
        return;
    }
    const ClipMuscleConstant& muscle = *m_Memory.m_Constant;
    // Restores the root part alone; the human part is left to HumanStep.
    if (constant->m_HasRootMotion && m_Memory.m_MotionOutput != nullptr && state.m_MotionOutput != nullptr)
        MotionOutputCopy(state.m_MotionOutput, m_Memory.m_MotionOutput, true, false, human::FullBodyMask());
    const ValueArray* defaults = DefaultsFor(constant, input, m_WriteDefaultValues);
    ValuesFromClip<false>(*defaults, *m_Memory.m_ClipOutput, *m_Memory.m_Bindings, constant->m_IntegerRemapStride,
                          *state.m_Values, *state.m_ValueMask, !m_WriteDefaultValues, input->m_ValuesMask);
    EvaluateValues(&muscle, constant->m_ValuesConstant, m_Memory.m_Bindings, constant->m_AvatarConstant,
                   constant->m_SkeletonTQSMap, m_Memory.m_ClipOutput, &state, m_NormalizedCycleTime,
                   constant->m_HasRootMotion, input->m_Additive, muscle.m_LoopTime && muscle.m_LoopBlend);
}

// Adds the human pose from the sample taken earlier. The foot IK request is only ever raised here,
// never lowered, so a parent that passes in its own output keeps a request made before.
void AnimationClipPlayable::HumanStep(const AnimationPlayableEvaluationConstant* constant,
                                      const AnimationPlayableEvaluationInput* input,
                                      AnimationPlayableEvaluationOutput* output)
{
    AnimationNodeState& state = *output->m_NodeState;
    if (m_FootIK)
        output->m_FootIK = true;
    if (m_HasHumanCurves)
        state.m_HumanPoseFlags = 1;
    if (m_Memory.m_Constant == nullptr)
    {
        ClearMotionOutput(&state);
        ClearHumanPoses(&state);
        return;
    }
    if (m_Memory.m_MotionOutput != nullptr && state.m_MotionOutput != nullptr)
        MotionOutputCopy(state.m_MotionOutput, m_Memory.m_MotionOutput, false, true, human::FullBodyMask());
    ClipMuscleInput clipInput;
    ProcessAnimationClipInputPrepare(constant, &clipInput);
    // Both outputs have to exist, since a node state may have been created without them.
    if (state.m_HumanPose != nullptr && state.m_MotionOutput != nullptr)
        EvaluateHuman(m_Memory.m_Constant, &clipInput, m_Memory.m_ClipOutput, &state, input->m_Additive);
}

void AnimationClipPlayable::GetAnimationClips(dynamic_array<AnimationClip*>& clips)
{
    if (m_Clip != nullptr)
        clips.push_back(m_Clip);
    AnimationPlayable::GetAnimationClips(clips);
}

void AnimationClipPlayable::CollectAnimationClipPlayables(dynamic_array<AnimationClipPlayable*>& playables)
{
    playables.push_back(this);
    AnimationPlayable::CollectAnimationClipPlayables(playables);
}

// Appends the window of clip time that this frame covered. A clip whose weight has just dropped to
// zero still gets one last window, and after that none until it is weighted again. A clip that is
// unbound or has no events returns before its weight is recorded.
void AnimationClipPlayable::PrepareAnimationEvents(float weight, dynamic_array<AnimationClipEventInfo>& events)
{
    if (m_Clip == nullptr || m_Memory.m_Constant == nullptr || m_Clip->GetEvents().empty())
        return;
    const bool becameWeighted = weight > 0.0f && m_InternalWeight == 0.0f;
    const bool becameUnweighted = weight == 0.0f && m_InternalWeight > 0.0f;
    // Stored after both comparisons, which need the previous weight.
    m_InternalWeight = weight;
    if (weight > 0.0f || becameWeighted || becameUnweighted)
    {
        const ClipMuscleConstant& muscle = *m_Memory.m_Constant;
        AnimationClipEventInfo info;
        info.m_Clip = m_Clip;
        info.m_StateInfo = m_StateInfo;
        info.m_ClipInfo.m_ClipInstanceID = m_Clip->GetInstanceID();
        info.m_ClipInfo.m_Weight = weight;
        const float multiplier = m_StateMachineMemory != nullptr ? m_StateInfo.m_SpeedMultiplier : 1.0f;
        const float duration = m_Clip->GetAverageDuration();
        // A zero duration is replaced by 1 for the division alone; the loop arithmetic below still
        // uses the real duration.
        const float d = duration == 0.0f ? 1.0f : duration;
        float previous = 0.0f, time = 0.0f;
        // A negative value, which is also the default, means that no parameter drives the time.
        // Parameter times are already normalised and need no division.
        if (m_ParameterPreviousTime < 0.0f)
        {
            previous = m_PreviousTime / d;
            time = float(GetTime()) / d;
        }
        else
        {
            previous = m_ParameterPreviousTime;
            time = m_ParameterTime;
        }
        const float speed = multiplier * m_Speed;
        info.m_IncludeCycleStart = true;
        const float offset = muscle.m_CycleOffset + m_CycleOffset;
        const bool negative = GetTime() < 0.0;
        float normalized = 0.0f, previousLoops = 0.0f, loops = 0.0f;
        previous = ComputeClipTime(previous, muscle.m_StartTime, muscle.m_StopTime, offset, muscle.m_LoopTime, m_Speed,
                                   normalized, previousLoops, negative);
        time = ComputeClipTime(time, muscle.m_StartTime, muscle.m_StopTime, offset, muscle.m_LoopTime, m_Speed,
                               normalized, loops, negative);
        // Undoes the wrapping so that the window stays continuous. In a 2 s clip, going from 1.9
        // to 0.1 one loop later gives an end of 2.1. Playing backwards from 0.1 to 1.9 gives -0.1.
        if (loops > previousLoops && speed > 0.0f)
            time += duration * (loops - previousLoops);
        else if (loops < previousLoops && speed < 0.0f)
            time -= duration * (previousLoops - loops);
        // Widens the window slightly against the playing direction, so an event exactly at the
        // starting point lies inside it. Forward from 0 the window begins at -1e-6.
        if (becameWeighted)
            previous -= std::copysign(1e-6f, speed);
        // A looping clip that a transition has just faded out must not report events past the
        // transition's end, so that end is worked out in clip time and used as a limit.
        if (becameUnweighted && muscle.m_LoopTime && m_StateMachineMemory != nullptr)
        {
            const statemachine::StateMachineMemory& machine = *m_StateMachineMemory;
            float startLoops = 0.0f;
            float end = ComputeClipTime(machine.m_TransitionStartTime, muscle.m_StartTime, muscle.m_StopTime, offset,
                                        true, m_Speed, normalized, startLoops, negative);
            // A transition that starts exactly on a loop boundary wraps to 0 although it belongs
            // to the end of the cycle, so it is moved to the clip's full duration.
            if (startLoops > 0.0f && end == 0.0f)
                end += duration;
            // A fixed transition is already in clip time units, the other kind is a fraction of
            // the clip. In a 2 s clip, a start at 1.5 with a fraction of 0.25 ends at 2.0.
            end += machine.m_FixedTransition ? machine.m_TransitionDuration : machine.m_TransitionDuration * duration;
            // Snapping removes rounding noise, which would otherwise defeat the exact whole-cycle
            // test below.
            if (std::fabs(end - muscle.m_StopTime) < 1e-6f)
                end = muscle.m_StopTime;
            if (time >= end)
            {
                time = end;
                float whole;
                // If the limit falls on a whole number of cycles, the window stops at the end of a
                // cycle, and the start of the next one is marked as not included.
                if (duration != 0.0f && std::modf(end / duration, &whole) == 0.0f)
                    info.m_IncludeCycleStart = false;
                // The start may already lie past the limit; pulling it back keeps it from
                // exceeding the end.
                previous = std::fmin(previous, end);
            }
        }
        info.m_PreviousTime = previous;
        info.m_Time = time;
        info.m_Speed = speed;
        events.push_back(info);
    }
    AnimationPlayable::PrepareAnimationEvents(weight, events);
}
