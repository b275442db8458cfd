#include "Runtime/Animation/RuntimeAnimatorController.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/BaseClasses/Messages.h"
#include "Runtime/marionet/ValueArray.h"
#include "Runtime/marionet/animation/BlendTree.h"
#include "Runtime/marionet/animation/Controller.h"
#include "Runtime/marionet/statemachine/StateMachine.h"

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

void RuntimeAnimatorController::DestroyCustomController(marionet::animation::ControllerConstant* controller,
                                                        marionet::memory::Allocator& allocator)
{
    using namespace marionet;
    if (controller == nullptr)
        return;
    // Children first: each record's arrays still name the ones below it.
    statemachine::StateMachineConstant* machine =
        controller->m_StateMachineCount > 0 ? controller->m_StateMachineArray[0].Get() : nullptr;
    statemachine::StateConstant* state =
        machine != nullptr && machine->m_StateConstantCount > 0 ? machine->m_StateConstantArray[0].Get() : nullptr;
    if (state != nullptr && state->m_BlendTreeConstantCount > 0)
        animation::DestroyBlendTreeConstant(state->m_BlendTreeConstantArray[0].Get(), allocator);
    statemachine::DestroyStateConstant(state, allocator);
    statemachine::DestroyStateMachineConstant(machine, allocator);
    if (controller->m_LayerCount > 0)
        animation::DestroyLayerConstant(controller->m_LayerArray[0].Get(), allocator);
    DestroyValueArray(controller->m_DefaultValues.Get(), allocator);
    DestroyValueArrayConstant(controller->m_Values.Get(), allocator);
    animation::DestroyControllerConstant(controller, allocator);
}

IMPLEMENT_REGISTER_CLASS(RuntimeAnimatorController)
