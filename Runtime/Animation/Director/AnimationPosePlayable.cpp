/*
 * Keeps a private copy of one animation result and writes it into the output of both evaluation
 * passes. AllocateBindings creates the storage from the bound value layout, PreProcessAnimation
 * fills it when m_CaptureRequested is set, and the two passes read it without changing it, so a
 * capture stays in force until the next one. The root-motion pass replays the motion and the root
 * transform; the animation pass replays the remaining values and the human poses.
 */
#include "Runtime/Animation/Director/AnimationPosePlayable.h"

#include "Runtime/marionet/ValueArray.h"
#include "Runtime/marionet/animation/Avatar.h"
#include "Runtime/marionet/human/Human.h"

using namespace marionet;
using namespace marionet::animation;

namespace
{
const human::HumanPoseMask& MaskOf(const AnimationPlayableEvaluationInput* input)
{
    // Built once on first use, so an input without a human mask costs no new mask per evaluation.
    static const human::HumanPoseMask full = human::FullBodyMask();
    return input->m_HumanMask != nullptr ? *input->m_HumanMask : full;
}
} // namespace

AnimationPosePlayable::~AnimationPosePlayable()
{
    DeallocateBindings();
}

void AnimationPosePlayable::AllocateBindings(const AnimationPlayableEvaluationConstant* constant)
{
    // The state is made once per binding. A missing constant or value layout leaves it null, and
    // both passes then contribute nothing.
    if (!m_BindingsAllocated && m_NodeState == nullptr && constant != nullptr && constant->m_ValuesConstant != nullptr)
        m_NodeState = CreateAnimationNodeState(constant->m_ValuesConstant, constant->m_HasRootMotion,
                                               constant->m_IsHuman, constant->m_NoBaseHumanPose, m_Allocator);
    AnimationPlayable::AllocateBindings(constant);
}

void AnimationPosePlayable::DeallocateBindings()
{
    if (m_NodeState != nullptr)
    {
        DestroyAnimationNodeState(m_NodeState, m_Allocator);
        // Nulling the pointer lets a later AllocateBindings create a state again and keeps the
        // destructor from destroying it twice.
        m_NodeState = nullptr;
    }
    AnimationPlayable::DeallocateBindings();
}

void AnimationPosePlayable::PreProcessAnimation(const AnimationPlayableEvaluationConstant* constant,
                                                const AnimationNodeState* state)
{
    // The request stays pending until there is both a source and a place to copy to.
    if (m_CaptureRequested && m_NodeState != nullptr && state != nullptr)
    {
        // The copy takes the full body; the input's human mask is applied at replay, so one
        // capture serves different masks.
        CopyAnimationNodeState(state, m_NodeState, constant->m_HasRootMotion, constant->m_IsHuman,
                               human::FullBodyMask());
        // The root transform is replayed by the root-motion pass whatever the layer wrote.
        if (constant->m_HasRootTransformValues)
            SetTransformValueMask(constant->m_RootPositionIndex, constant->m_RootRotationIndex,
                                  constant->m_RootScaleIndex, m_NodeState->m_ValueMask, true);
        m_CaptureRequested = false;
    }
    AnimationPlayable::PreProcessAnimation(constant, state);
}

void AnimationPosePlayable::ProcessRootMotion(const AnimationPlayableEvaluationConstant* constant,
                                              const AnimationPlayableEvaluationInput* input,
                                              AnimationPlayableEvaluationOutput* output)
{
    AnimationNodeState& out = *output->m_NodeState;
    if (m_NodeState == nullptr)
    {
        // Nothing captured yet: contribute nothing rather than what a sibling left in the state.
        SetValueMask<false>(out.m_ValueMask, false);
        ClearMotionOutput(&out);
        return;
    }
    CopyMotionOutput(m_NodeState, &out, constant->m_HasRootMotion, constant->m_IsHuman, MaskOf(input));
    if (constant->m_HasRootTransformValues)
    {
        const int32_t p = constant->m_RootPositionIndex, r = constant->m_RootRotationIndex,
                      s = constant->m_RootScaleIndex;
        // The root transform is copied with its own mask here, even when m_ProcessValues is off.
        CopyTransformValueMask(p, r, s, m_NodeState->m_ValueMask, out.m_ValueMask);
        TransformValueArrayCopy(p, r, s, m_NodeState->m_Values, out.m_Values);
    }
    if (input->m_ProcessValues)
    {
        OrValueMask<true>(m_NodeState->m_ValueMask, out.m_ValueMask);
        ValueArrayCopy<true>(m_NodeState->m_Values, out.m_Values, m_NodeState->m_ValueMask);
    }
    out.m_MotionFlags = constant->m_HasRootMotion ? 1 : 0;
}

void AnimationPosePlayable::ProcessAnimation(const AnimationPlayableEvaluationConstant* constant,
                                             const AnimationPlayableEvaluationInput* input,
                                             AnimationPlayableEvaluationOutput* output)
{
    AnimationNodeState& out = *output->m_NodeState;
    if (m_NodeState == nullptr)
    {
        // The output state is shared with other playables, so its mask is cleared rather than left
        // as found.
        SetValueMask<false>(out.m_ValueMask, false);
        ClearHumanPoses(&out);
        return;
    }
    // The captured entries join those already marked in the output. The root transform is then
    // unmarked, because the root-motion pass has written it and the value copy below goes by this
    // mask.
    OrValueMask<false>(m_NodeState->m_ValueMask, out.m_ValueMask);
    if (constant->m_HasRootTransformValues)
        SetTransformValueMask(constant->m_RootPositionIndex, constant->m_RootRotationIndex, constant->m_RootScaleIndex,
                              out.m_ValueMask, false);
    ValueArrayCopy<false>(m_NodeState->m_Values, out.m_Values, out.m_ValueMask);
    if (constant->m_IsHuman)
    {
        CopyHumanPoses(m_NodeState, &out, MaskOf(input));
        out.m_HumanPoseFlags = 1;
        output->m_FootIK = m_FootIK;
    }
}
