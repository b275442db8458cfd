/*
 * Ties the end of an animation graph to its target animator and tells the director at which stages
 * the two kinematics passes run. The target is told of a binding only while both a target and a
 * source are set, so whatever replaces one of them unbinds with the old pair first and binds with
 * the new one after. The pass callbacks are shared by all outputs, whereas the stages depend on
 * each output's target.
 */
#include "Runtime/Animation/Director/AnimationPlayableOutput.h"

#include "Runtime/Animation/Director/AnimationClipPlayable.h"
#include "Runtime/Animation/Director/AnimationLayerMixerPlayable.h"
#include "Runtime/Animation/Director/AnimationPosePlayable.h"
#include "Runtime/Animation/Director/AnimationStateMachineMixerPlayable.h"
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Scripting/Bridge/ScriptingBackend.h"

#include <typeinfo>

namespace animation_playable_output_detail
{
PlayableOutputProcessCallback s_ForwardKinematicsPass = nullptr;
PlayableOutputProcessCallback s_InverseKinematicsPass = nullptr;
} // namespace animation_playable_output_detail

AnimationPlayableOutput::AnimationPlayableOutput(uint32_t nameHash, PlayableGraph* graph)
    : PlayableOutput(nameHash, graph), m_TargetAnimator(nullptr)
{
}

// Replaces the callbacks for all outputs at once. GetStages copies the pointers, so stage lists
// filled earlier keep the old ones, and lists filled before the first call hold null.
void AnimationPlayableOutput::SetBatchedPasses(PlayableOutputProcessCallback forwardKinematics,
                                               PlayableOutputProcessCallback inverseKinematics)
{
    animation_playable_output_detail::s_ForwardKinematicsPass = forwardKinematics;
    animation_playable_output_detail::s_InverseKinematicsPass = inverseKinematics;
}

ScriptingClassPtr AnimationPlayableOutput::GetType() const
{
    return scripting_class_from_fullname("OrreryEngine.CoreModule.dll", "OrreryEngine.Animations",
                                         "AnimationPlayableOutput");
}

bool AnimationPlayableOutput::DerivesFrom(ScriptingClassPtr klass) const
{
    // The null test keeps a null class from matching this type, whatever the lookup in GetType
    // returns.
    return (klass != nullptr && klass == GetType()) || PlayableOutput::DerivesFrom(klass);
}

void AnimationPlayableOutput::GetStages(dynamic_array<StageDescription>& stages) const
{
    using namespace animation_playable_output_detail;
    // These stages hold while the world is not playing, whatever the target's update mode.
    DirectorStage forward = kDirectorStageUpdate;
    DirectorStage inverse = kDirectorStageLateUpdate;
    if (IsWorldPlaying())
    {
        // Without a target the output takes the animation stages. Update mode 1 moves both passes
        // together, so the inverse pass comes at the post-physics stage.
        const bool physics = m_TargetAnimator != nullptr && m_TargetAnimator->GetUpdateMode() == 1;
        forward = physics ? kDirectorStageFixedUpdate : kDirectorStageAnimationBegin;
        inverse = physics ? kDirectorStageFixedUpdatePostPhysics : kDirectorStageAnimationEnd;
    }
    // Forward is listed before inverse.
    stages.push_back(StageDescription{s_ForwardKinematicsPass, forward});
    stages.push_back(StageDescription{s_InverseKinematicsPass, inverse});
}

void AnimationPlayableOutput::Bind()
{
    if (m_TargetAnimator != nullptr && GetSourcePlayable() != nullptr)
        m_TargetAnimator->OnPlayableBind(this);
}

void AnimationPlayableOutput::Unbind()
{
    if (m_TargetAnimator != nullptr && GetSourcePlayableUnsafe() != nullptr)
        m_TargetAnimator->OnPlayableUnbind(this);
}

void AnimationPlayableOutput::SetTargetAnimator(AnimationOutputTarget* target)
{
    // Must come before the assignment, because Unbind notifies whichever target is stored at that
    // moment.
    Unbind();
    m_TargetAnimator = target;
    Bind();
}

bool AnimationPlayableOutput::SetSourcePlayable(Playable* playable)
{
    // The old source has to be in place while unbinding, as the target is handed this output and
    // may read the source from it.
    Unbind();
    const bool changed = PlayableOutput::SetSourcePlayable(playable);
    Bind();
    return changed;
}

void AnimationPlayableOutput::SetSourceInputPort(int port)
{
    Unbind();
    PlayableOutput::SetSourceInputPort(port);
    Bind();
}

// Ignores objects other than the target's own, so it can be called for any destroyed object.
void AnimationPlayableOutput::OnPlayerDestroyed(Object* object)
{
    if (m_TargetAnimator == nullptr || object == nullptr || object != m_TargetAnimator->GetTargetObject())
        return;
    Unbind();
    m_TargetAnimator = nullptr;
    // Does nothing now that the target is null; it keeps the same order as the setters.
    Bind();
}

void AnimationPlayableOutput::OnConnectionHashChange()
{
    if (m_TargetAnimator != nullptr)
        m_TargetAnimator->OnGraphTopologyChanged(GetSourcePlayable(), GetSourceInputPort());
}

void AnimationPlayableOutput::Destroy()
{
    // Comes first, while source and target are both still set and the target can be notified.
    Unbind();
    PlayableOutput::Destroy();
}

// On false, steps is left untouched, so a caller may read it only after true.
bool AnimationPlayableOutput::GetPlanSteps(const Playable& playable, uint32_t& steps) const
{
    // Exact classes only: a class derived from one of them may override any step.
    // None of them carries a script object, so the base frame callbacks do nothing.
    const std::type_info& type = typeid(playable);
    // Tested before the classes, so even a plain mixer is turned down once it carries a script
    // object.
    if (playable.GetScriptObject() != nullptr)
        return false;
    if (type == typeid(AnimationMixerPlayable) || type == typeid(AnimationLayerMixerPlayable) ||
        type == typeid(AnimationStateMachineMixerPlayable) || type == typeid(AnimationPosePlayable))
        steps = kPlanBaseTimeAdvance | kPlanNoFrameCallbacks;
    else if (type == typeid(AnimationClipPlayable))
        steps = kPlanNoFrameCallbacks; // its own time advance keeps the previous time
    else if (type == typeid(AnimatorControllerPlayable))
        steps = kPlanBaseTimeAdvance; // its frame callback runs the state machines
    else
        return false;
    return true;
}
