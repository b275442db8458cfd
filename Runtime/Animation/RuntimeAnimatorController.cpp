#include "Runtime/Animation/RuntimeAnimatorController.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/BaseClasses/Messages.h"

void StateMachineBehaviourVectorDescription::Clear()
{
    m_StateMachineBehaviourRanges.clear();
    m_StateMachineBehaviourRanges.get_container().shrink_to_fit();
    m_StateMachineBehaviourIndices.clear();
}

RuntimeAnimatorController::RuntimeAnimatorController(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_ObjectUsers(this), m_DependencyList(this)
{
}

RuntimeAnimatorController::~RuntimeAnimatorController() = default;

void RuntimeAnimatorController::MainThreadCleanup()
{
    NotifyObjectUsers(kDidModifyAnimatorController);
    m_DependencyList.Clear();
    m_ObjectUsers.Clear();
    Super::MainThreadCleanup();
}

void RuntimeAnimatorController::RegisterAnimationClips()
{
    const dynamic_array<PPtr<AnimationClip>> clips = GetAnimationClipsToRegister();
    m_DependencyList.Clear();
    m_DependencyList.Reserve(clips.size());
    for (const PPtr<AnimationClip>& reference : clips)
        if (AnimationClip* clip = reference)
            clip->AddSelfToDependencies(m_DependencyList);
}

IMPLEMENT_REGISTER_CLASS(RuntimeAnimatorController)
