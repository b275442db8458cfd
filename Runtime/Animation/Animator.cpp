#include "Runtime/Animation/Animator.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/AnimatorBindings.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Messages.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Scripting/Bridge/ScriptingBackend.h"
#include "Runtime/Scripting/Bridge/ScriptingClasses.h"
#include "Runtime/Scripting/Bridge/ScriptingUtility.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Utilities/Checksum.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformDispatchInterface.h"
#include "Runtime/marionet/ValueArray.h"
#include "Runtime/marionet/animation/AnimationSet.h"
#include "Runtime/marionet/animation/Avatar.h"
#include "Runtime/marionet/animation/AvatarConstant.h"
#include "Runtime/marionet/animation/Controller.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace animator_detail
{
// The serialized toggles carry this meta flag in the type tree.
constexpr TransferMetaFlags kToggleFlags = TransferMetaFlags(0x800000);
// The object event that skinned meshes drop their cached animator binding on.
constexpr int kClearedEvent = 3;

// Follows input connection `port` of each playable until one of the animation player type.
AnimationPlayable* FindAnimationPlayable(Playable* playable, int port)
{
    while (playable != nullptr)
    {
        if (playable->GetPlayerType() == kDirectorPlayerAnimation)
            return static_cast<AnimationPlayable*>(playable);
        if (port < 0 || port >= playable->GetInputCount())
            return nullptr;
        const PortConnection* connection = playable->GetInputPort(port);
        if (connection == nullptr || connection->m_Playable == nullptr)
            return nullptr;
        port = connection->m_Port;
        playable = connection->m_Playable;
    }
    return nullptr;
}

void OnDidModifyAnimatorController(Object* receiver, int, MessageData&)
{
    static_cast<Animator*>(receiver)->ClearAnimatorController();
}

void OnDidModifyMotion(Object* receiver, int, MessageData&)
{
    Animator& animator = *static_cast<Animator*>(receiver);
    animator.ClearObject();
    animator.GetOwnUsers().SendMessage(kDidDeleteMotion);
}

void OnDidModifyAvatar(Object* receiver, int, MessageData&)
{
    static_cast<Animator*>(receiver)->ClearObject();
}

ScriptingClassPtr AnimationClass(const char* nameSpace, const char* name)
{
    return scripting_class_from_fullname("OrreryEngine.dll", nameSpace, name);
}

// A state machine behaviour's method counts only where it overrides the base class's
// method of that name; its parameters then have to be the ones the animator passes.
ScriptingMethodPtr ValidateBehaviourMethod(ScriptingMethodPtr method, ScriptingClassPtr klass, Object* context,
                                           bool state)
{
    ScriptingClassPtr behaviour = AnimationClass("OrreryEngine", "StateMachineBehaviour");
    if (behaviour == nullptr || !scripting_class_is_subclass_of(klass, behaviour) || klass == behaviour)
        return nullptr;
    const char* name = scripting_method_get_name(method);
    ScriptingMethodPtr own = Scripting::GetOverrideMethodOnly(name, klass, behaviour);
    if (own == nullptr)
        return nullptr;
    const ScriptingClassPtr animator = AnimationClass("OrreryEngine", "Animator");
    const ScriptingClassPtr info = AnimationClass("OrreryEngine", "AnimatorStateInfo");
    const ScriptingClassPtr playable = AnimationClass("OrreryEngine.Animations", "AnimatorControllerPlayable");
    const ScriptingClassPtr int32 = GetCommonScriptingClasses().int32;
    const int count = scripting_method_get_argument_count(own);
    if (state)
    {
        const ScriptingClassPtr expected[4] = {animator, info, int32, playable};
        if (count == 3 || count == 4)
            return CheckMethodParameters(own, klass, expected, count, context) ? own : nullptr;
        return own;
    }
    const ScriptingClassPtr expected[3] = {animator, int32, playable};
    if (count == 2 || count == 3)
        return CheckMethodParameters(own, klass, expected, count, context) ? own : nullptr;
    return own;
}

ScriptingMethodPtr StateChangeValidateCallback(ScriptingMethodPtr method, ScriptingClassPtr klass, Object* context)
{
    return ValidateBehaviourMethod(method, klass, context, true);
}

ScriptingMethodPtr StateMachineValidateCallback(ScriptingMethodPtr method, ScriptingClassPtr klass, Object* context)
{
    return ValidateBehaviourMethod(method, klass, context, false);
}

void SetupMonoScriptCacheForAnimation(MonoScriptCache& cache, ScriptingClassPtr klass)
{
    ScriptingClassPtr behaviour = AnimationClass("OrreryEngine", "StateMachineBehaviour");
    ScriptingClassPtr shared = AnimationClass("OrreryEngine", "SharedBetweenAnimatorsAttribute");
    cache.isStateMachineBehaviour = behaviour != nullptr && scripting_class_is_subclass_of(klass, behaviour) ? 1 : 0;
    cache.isSharedBetweenAnimators = shared != nullptr && scripting_class_has_attribute(klass, shared) ? 1 : 0;
}
} // namespace animator_detail

// ---------------------------------------------------------------------------------------
// Bound playables

AnimationPlayableOutput* Animator::BoundPlayable::GetPlayableOutput() const
{
    return static_cast<AnimationPlayableOutput*>(m_Output.GetObject());
}

AnimationPlayable* Animator::BoundPlayable::GetAnimationPlayable() const
{
    return animator_detail::FindAnimationPlayable(m_Source.GetObject(), m_SourceInputPort);
}

// ---------------------------------------------------------------------------------------
// Construction, serialization and class set-up

Animator::Animator(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}

Animator::~Animator() {}

template <class TransferFunction> void Animator::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Avatar, "m_Avatar");
    transfer.Transfer(m_Controller, "m_Controller");
    if constexpr (!std::is_same_v<TransferFunction, RemapPPtrTransfer>)
    {
        transfer.Transfer(m_CullingMode, "m_CullingMode");
        transfer.Transfer(m_UpdateMode, "m_UpdateMode");
        transfer.Transfer(m_ApplyRootMotion, "m_ApplyRootMotion", animator_detail::kToggleFlags);
        transfer.Transfer(m_LinearVelocityBlending, "m_LinearVelocityBlending", animator_detail::kToggleFlags);
        transfer.Align();
        transfer.Transfer(m_HasTransformHierarchy, "m_HasTransformHierarchy", animator_detail::kToggleFlags);
        transfer.Transfer(m_AllowConstantClipSamplingOptimization, "m_AllowConstantClipSamplingOptimization",
                          animator_detail::kToggleFlags);
        transfer.Align();
        if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        {
            // Before the update mode, a flag chose the physics update.
            if (transfer.IsVersionSmallerOrEqual(2))
            {
                bool animatePhysics = false;
                transfer.Transfer(animatePhysics, "m_AnimatePhysics");
                m_UpdateMode = animatePhysics ? kUpdateAnimatePhysics : kUpdateNormal;
            }
        }
    }
}

void Animator::InitializeClass()
{
    MessageHandler& handler = MessageHandler::Get();
    const Orrery::Type* type = TypeOf<Animator>();
    handler.RegisterMessageCallback(type, kDidModifyAnimatorController, &animator_detail::OnDidModifyAnimatorController,
                                    nullptr);
    handler.RegisterMessageCallback(type, kDidModifyMotion, &animator_detail::OnDidModifyMotion, nullptr);
    handler.RegisterMessageCallback(type, kDidDeleteMotion, &animator_detail::OnDidModifyMotion, nullptr);
    handler.RegisterMessageCallback(type, kDidModifyAvatar, &animator_detail::OnDidModifyAvatar, nullptr);
    handler.RegisterMessageCallback(
        type, kDidChangeMotionRuntimeEvents,
        [](Object* receiver, int, MessageData& data)
        {
            AnimationClip* clip = data.GetData<AnimationClip*>();
            if (clip != nullptr && !clip->GetEvents().empty())
                static_cast<Animator*>(receiver)->m_HasClipEvents = true;
        },
        TypeOf<AnimationClip>());

    marionet::animation::ControllerConstant::InitializeClass();
    marionet::animation::AvatarConstant::InitializeClass();
    HumanTrait::InitializeMuscleName();
    HumanTrait::InitializeBoneName();
    HumanTrait::InitializeMonoIndicies();

    // Script-cache slots 22 to 28: the state machine behaviour messages.
    static const char* const kStateMessages[] = {"OnStateEnter", "OnStateExit", "OnStateUpdate", "OnStateMove",
                                                 "OnStateIK"};
    for (int i = 0; i < 5; ++i)
        RegisterValidateMethodCallback(22 + i, &animator_detail::StateChangeValidateCallback, kStateMessages[i]);
    RegisterValidateMethodCallback(27, &animator_detail::StateMachineValidateCallback, "OnStateMachineEnter");
    RegisterValidateMethodCallback(28, &animator_detail::StateMachineValidateCallback, "OnStateMachineExit");
    SetScriptCacheCreatedCallback(&animator_detail::SetupMonoScriptCacheForAnimation);
    AnimationPlayableOutput::SetBatchedPasses(&Animator::BatchedFKPass, &Animator::BatchedIKPass);
}

void Animator::CleanupClass()
{
    SetScriptCacheCreatedCallback(nullptr);
    AnimationPlayableOutput::SetBatchedPasses(nullptr, nullptr);
    HumanTrait::CleanupClass();
}

void Animator::RebindOnDomainReload()
{
    dynamic_array<Object*> animators(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<Animator>(), animators);
    for (Object* animator : animators)
        static_cast<Animator*>(animator)->Rebind(false);
}

int32_t Animator::StringToHash(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return 0;
    return int32_t(CRCDone(CRCFeed(CRCBegin(), name, std::strlen(name))));
}

void Animator::Reset()
{
    Super::Reset();
    m_CullingMode = kCullNone;
    m_UpdateMode = kUpdateNormal;
    m_ApplyRootMotion = false;
    m_HasTransformHierarchy = true;
}

// ---------------------------------------------------------------------------------------
// Life cycle

void Animator::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    Rebind(false);
}

void Animator::Rebind(bool writeDefaultValues)
{
    if (writeDefaultValues)
    {
        WriteDefaultValuesNoDirty();
        ClearInternalControllerPlayable();
    }
    if ((m_StateFlags & kWritingProperties) == 0)
        CreateObject();
}

void Animator::AddToManager()
{
    if (!IsActiveAndEnabled())
        return;
    if (!m_Graph.IsValid())
        CreatePlayableGraph();
    if (m_ControllerPlayable == nullptr)
        CreateInternalControllerPlayable();
    if (PlayableGraph* graph = m_Graph.GetObject())
        graph->Play();
}

void Animator::RemoveFromManager()
{
    if (IsActiveAndEnabled())
        return;
    if (PlayableGraph* graph = m_Graph.GetObject())
        graph->Stop();
}

void Animator::Deactivate(DeactivateOperation operation)
{
    Super::Deactivate(operation);
    m_AnimatedRenderers.clear();
    ClearObject();
}

void Animator::MainThreadCleanup()
{
    ClearObject();
    if (m_Graph.IsValid())
    {
        ClearInternalControllerPlayable();
        if (PlayableOutput* output = m_Output.GetObject())
            output->SetSourcePlayable(nullptr);
        GetDirectorManager().ScheduleGraphDestroy(m_Graph);
        m_Graph = HPlayableGraph();
        m_Output = HPlayableOutput();
    }
    m_OwnUsers.Clear();
    // The outputs unbind themselves while they are told, so walk a copy.
    dynamic_array<BoundPlayable> bound(kMemTempAlloc);
    for (const BoundPlayable& entry : m_BoundPlayables)
        bound.push_back(entry);
    for (const BoundPlayable& entry : bound)
        if (AnimationPlayableOutput* output = entry.GetPlayableOutput())
            output->OnPlayerDestroyed(this);
    Super::MainThreadCleanup();
}

void Animator::SetPrepareStage()
{
    if (PlayableGraph* graph = m_Graph.GetObject())
        graph->SetPrepareStage(m_UpdateMode == kUpdateAnimatePhysics ? kDirectorStageFixedUpdate
                                                                     : kDirectorStageAnimationBegin);
}

void Animator::SetUpdateMode(int32_t mode)
{
    m_UpdateMode = mode;
    if (PlayableGraph* graph = m_Graph.GetObject())
        graph->SetTimeUpdateMode(mode == kUpdateUnscaledTime ? kDirectorUpdateUnscaledGameTime
                                                             : kDirectorUpdateGameTime);
    SetPrepareStage();
}

void Animator::CreateObject()
{
    if ((m_StateFlags & kWritingProperties) != 0 || GetGameObjectPtr() == nullptr || !GetGameObject().IsActive())
        return;
    ClearObject();
    InitializeAvatar();
    // Without an avatar the hierarchy itself is what is animated.
    if (m_AvatarConstant == nullptr && !m_HasTransformHierarchy)
        return;
    CreatePlayableGraph();
    CreateInternalControllerPlayable();
    CreateBindings();
    if (m_GenericBindingConstant != nullptr)
        CreatePlayableMemory();
}

void Animator::ClearObject()
{
    if ((m_StateFlags & kWritingProperties) != 0)
        return;
    InvokeEvent(animator_detail::kClearedEvent);
    ResetAvatarDataSet();
    if (!IsActiveAndEnabled() && m_Graph.IsValid())
    {
        m_Graph.GetObject()->Stop();
        ClearInternalControllerPlayable();
    }
    m_AvatarUser.Clear();
    ClearBindings();
}

bool Animator::Prepare()
{
    if (!m_BindingsReady)
        CreateObject();
    if (ControllerReferenceSet() && m_ControllerPlayable != nullptr)
        if (marionet::animation::ControllerInput* input = m_ControllerPlayable->GetMemory().m_ControllerInput)
            input->m_Speed = m_Speed;
    return m_BindingsReady;
}

void Animator::InitializeAvatar()
{
    Avatar* avatar = m_Avatar;
    if (avatar != nullptr)
    {
        m_AvatarConstant = avatar->GetAsset();
        avatar->GetUserList().AddUser(m_AvatarUser);
    }
    else
        m_AvatarConstant = nullptr;
}

// ---------------------------------------------------------------------------------------
// Graph and controller playable

void Animator::CreatePlayableGraph()
{
    if (!m_Graph.IsValid())
    {
        PlayableGraph* graph = GetDirectorManager().ConstructPlayableGraph();
        m_Graph = graph->Handle();
        AnimationPlayableOutput* output = graph->CreateOutput<AnimationPlayableOutput>("AnimatorOuput");
        m_Output = output->Handle();
        output->SetTargetAnimator(this);
        if (m_ControllerPlayable != nullptr)
            output->SetSourcePlayable(m_ControllerPlayable);
        graph->SetTimeUpdateMode(m_UpdateMode == kUpdateUnscaledTime ? kDirectorUpdateUnscaledGameTime
                                                                     : kDirectorUpdateGameTime);
        SetPrepareStage();
    }
    RuntimeAnimatorController* own = m_Controller;
    for (AnimatorControllerPlayable* playable : m_ControllerPlayables)
        if (playable->GetAnimatorController() != own && !playable->IsInitialized())
            playable->RebuildMemory();
}

void Animator::CreateInternalControllerPlayable()
{
    RuntimeAnimatorController* controller = m_Controller;
    PlayableGraph* graph = m_Graph.GetObject();
    if (controller == nullptr || graph == nullptr)
        return;
    if (m_ControllerPlayable == nullptr)
    {
        AnimatorControllerPlayable* playable = graph->ConstructPlayable<AnimatorControllerPlayable>();
        playable->SetAnimatorController(controller);
        m_ControllerPlayable = playable;
        if (PlayableOutput* output = m_Output.GetObject())
            output->SetSourcePlayable(playable);
        controller->GetObjectUsers().AddUser(m_ControllerUsers);
    }
    if (IsActiveAndEnabled())
        graph->Play();
}

void Animator::ClearInternalControllerPlayable()
{
    if (m_ControllerPlayable != nullptr)
    {
        if (PlayableGraph* graph = m_Graph.GetObject())
        {
            AnimatorControllerPlayable* playable = m_ControllerPlayable;
            if (PlayableOutput* output = m_Output.GetObject())
                output->SetSourcePlayable(nullptr);
            graph->SchedulePlayableDestruction(playable->Handle());
        }
    }
    m_ControllerPlayable = nullptr;
    m_ControllerUsers.Clear();
}

void Animator::ClearAnimatorController()
{
    ClearObject();
    ClearInternalControllerPlayable();
    RuntimeAnimatorController* own = m_Controller;
    for (AnimatorControllerPlayable* playable : m_ControllerPlayables)
    {
        RuntimeAnimatorController* controller = playable->GetAnimatorController();
        if (controller != nullptr && controller != own && controller->GetAsset(false) == nullptr)
            playable->DeallocateResources();
    }
}

// ---------------------------------------------------------------------------------------
// Bound outputs

void Animator::OnPlayableBind(AnimationPlayableOutput* output)
{
    if (output == nullptr)
        return;
    for (const BoundPlayable& entry : m_BoundPlayables)
        if (entry.GetPlayableOutput() == output)
            return;
    BoundPlayable entry;
    entry.m_Output = output->Handle();
    if (Playable* source = output->GetSourcePlayable())
        entry.m_Source = source->Handle();
    entry.m_SourceInputPort = output->GetSourceInputPort();
    m_BoundPlayables.push_back(entry);
    m_BindingsReady = false;
    BuildControllerPlayableCache();
}

void Animator::OnPlayableUnbind(AnimationPlayableOutput* output)
{
    for (size_t i = 0; i < m_BoundPlayables.size(); ++i)
    {
        if (m_BoundPlayables[i].GetPlayableOutput() != output)
            continue;
        if (m_ControllerPlayable != nullptr && output->GetSourcePlayableUnsafe() == m_ControllerPlayable)
        {
            // The playable lives on in its graph; the component only lets go of it.
            m_ControllerPlayable = nullptr;
            m_ControllerUsers.Clear();
        }
        m_BoundPlayables.erase(m_BoundPlayables.begin() + i);
        BuildControllerPlayableCache();
        return;
    }
}

void Animator::OnGraphTopologyChanged(Playable* source, int sourceInputPort)
{
    if (GetGameObjectPtr() == nullptr || !GetGameObject().IsActive() || source == nullptr)
        return;
    if (animator_detail::FindAnimationPlayable(source, sourceInputPort) == nullptr)
        return;
    BuildControllerPlayableCache();
}

void Animator::BuildControllerPlayableCache()
{
    m_ControllerPlayables.clear();
    for (const BoundPlayable& entry : m_BoundPlayables)
        if (AnimationPlayable* playable = entry.GetAnimationPlayable())
            playable->CollectAnimatorControllerPlayables(m_ControllerPlayables);
    for (AnimatorControllerPlayable* playable : m_ControllerPlayables)
        m_MaxLayerCount = std::max(m_MaxLayerCount, playable->GetLayerCount());
}

// ---------------------------------------------------------------------------------------
// Queries and control

Avatar* Animator::GetAvatar() const
{
    return m_Avatar;
}

void Animator::SetAvatar(Avatar* avatar)
{
    m_Avatar = avatar;
    Rebind(false);
}

RuntimeAnimatorController* Animator::GetRuntimeAnimatorController() const
{
    return m_Controller;
}

void Animator::SetRuntimeAnimatorController(RuntimeAnimatorController* controller)
{
    if (m_Controller == PPtr<RuntimeAnimatorController>(controller))
        return;
    ClearInternalControllerPlayable();
    m_Controller = controller;
    Rebind(false);
}

const marionet::animation::AvatarConstant* Animator::GetAvatarConstant()
{
    if (m_AvatarConstant == nullptr)
        InitializeAvatar();
    return m_AvatarConstant;
}

bool Animator::IsHuman() const
{
    Avatar* avatar = m_Avatar;
    const marionet::animation::AvatarConstant* constant = avatar != nullptr ? avatar->GetAsset() : nullptr;
    return constant != nullptr && constant->isHuman();
}

bool Animator::HasOnlySingleLayeredController() const
{
    if (m_ControllerPlayables.empty() || m_ControllerPlayables.size() != m_BoundPlayables.size())
        return false;
    for (AnimatorControllerPlayable* playable : m_ControllerPlayables)
        if (playable->GetLayerCount() > 1)
            return false;
    return true;
}

void Animator::SetSpeed(float speed)
{
    m_Speed = speed > 0.0f ? speed : 0.0f;
    if (!ControllerReferenceSet() || m_ControllerPlayable == nullptr)
        return;
    const AnimatorControllerPlayable::Memory& memory = m_ControllerPlayable->GetMemory();
    if (memory.m_ControllerMemory == nullptr)
        return;
    memory.m_ControllerMemory->m_InPlayback = false;
    if (memory.m_ControllerInput != nullptr)
        memory.m_ControllerInput->m_Speed = m_Speed;
}

void Animator::StopPlayback()
{
    m_Speed = m_Speed > 0.0f ? m_Speed : 0.0f;
    if (ControllerReferenceSet() && m_ControllerPlayable != nullptr)
        if (marionet::animation::ControllerMemory* memory = m_ControllerPlayable->GetMemory().m_ControllerMemory)
            memory->m_InPlayback = false;
}

void Animator::GotoState(int layer, int stateId, float normalizedTime, float transitionDuration, float transitionTime)
{
    if (!ControllerReferenceSet() || m_ControllerPlayable == nullptr || m_ControllerPlayables.empty())
        return;
    for (AnimatorControllerPlayable* playable : m_ControllerPlayables)
        playable->GotoState(layer, stateId, normalizedTime, transitionDuration, transitionTime);
}

int32_t Animator::SetTrigger(int id)
{
    if (m_BoundPlayables.empty())
        return kGetSetNoBoundPlayables;
    int32_t result = 0;
    for (AnimatorControllerPlayable* playable : m_ControllerPlayables)
        result |= playable->SetTrigger(id);
    return result;
}

int32_t Animator::ResetTrigger(int id)
{
    if (m_BoundPlayables.empty())
        return kGetSetNoBoundPlayables;
    int32_t result = 0;
    for (AnimatorControllerPlayable* playable : m_ControllerPlayables)
        result |= playable->ResetTrigger(id);
    return result;
}

bool Animator::GetAnimatorStateInfo(int layer, StateInfoIndex which, AnimatorStateInfo& info) const
{
    if (m_BoundPlayables.empty() || m_ControllerPlayables.empty())
        return false;
    return m_ControllerPlayables[0]->GetAnimatorStateInfo(layer, which, info);
}

void Animator::ClearFirstEvaluationFlag()
{
    for (AnimatorControllerPlayable* playable : m_ControllerPlayables)
        playable->ClearFirstEvaluationFlag();
}

IMPLEMENT_REGISTER_CLASS(Animator)
IMPLEMENT_OBJECT_SERIALIZE(Animator)

// ---------------------------------------------------------------------------------------
// Bindings and the update passes

Transform& Animator::GetAvatarRoot() const
{
    Transform& own = *GetGameObject().QueryTransform();
    Avatar* avatar = m_Avatar;
    const marionet::animation::AvatarConstant* constant = avatar != nullptr ? avatar->GetAsset() : nullptr;
    if (constant == nullptr || constant->m_AvatarSkeleton.IsNull())
        return own;
    Transform* found = OrreryEngine::Animation::FindAvatarRoot(
        *constant->m_AvatarSkeleton, constant->m_SkeletonNameIDArray.Get(), own, m_HasTransformHierarchy);
    return found != nullptr ? *found : own;
}

void Animator::SetupAnimationClipsCache()
{
    m_ClipCache.clear();
    for (const BoundPlayable& entry : m_BoundPlayables)
        if (AnimationPlayable* playable = entry.GetAnimationPlayable())
            playable->GetAnimationClips(m_ClipCache);
    for (AnimationClip* clip : m_ClipCache)
        if (clip != nullptr && !clip->GetEvents().empty())
            m_HasClipEvents = true;
}

void Animator::CreateBindings()
{
    using namespace OrreryEngine::Animation;
    ClearBindings();
    if (GetGameObjectPtr() == nullptr || GetGameObject().QueryTransform() == nullptr)
        return;
    SetupAnimationClipsCache();
    RuntimeAnimatorController* controller = m_Controller;
    if (controller != nullptr && m_BoundPlayables.size() == 1)
    {
        // The controller's own layout serves while it is the only thing played.
        m_AnimationSetBindings = controller->GetAnimationSetBindings();
        m_OwnsAnimationSetBindings = false;
    }
    else if (!m_BoundPlayables.empty())
    {
        m_AnimationSetBindings = CreateAnimationSetBindings(m_ClipCache, m_DataAllocator);
        m_OwnsAnimationSetBindings = true;
    }
    if (m_AnimationSetBindings == nullptr)
        return;
    m_GenericBindingConstant = CreateAnimatorGenericBindings(*m_AnimationSetBindings, GetAvatarRoot(), m_AvatarConstant,
                                                             m_AllowConstantClipSamplingOptimization, m_DataAllocator);
    const marionet::animation::ControllerBindingConstant* bound =
        m_GenericBindingConstant != nullptr ? m_GenericBindingConstant->controllerBindingConstant : nullptr;
    if (bound == nullptr || bound->m_DynamicValuesConstant == nullptr)
        return;
    const bool human = m_AvatarConstant != nullptr && m_AvatarConstant->isHuman();
    m_NodeState = marionet::animation::CreateAnimationNodeState(bound->m_DynamicValuesConstant, false, human, true,
                                                                m_DataAllocator);
    m_RootMotionMask = marionet::CreateValueArrayMask(bound->m_DynamicValuesConstant, m_DataAllocator);
    m_AnimationMask = marionet::CreateValueArrayMask(bound->m_DynamicValuesConstant, m_DataAllocator);
    if (m_RootMotionMask != nullptr && m_AnimationMask != nullptr)
    {
        marionet::SetValueMask<false>(m_RootMotionMask, false);
        marionet::SetValueMask<false>(m_AnimationMask, true);
        const int32_t position = m_GenericBindingConstant->rootPositionIndex;
        const int32_t rotation = m_GenericBindingConstant->rootRotationIndex;
        const int32_t scale = m_GenericBindingConstant->rootScaleIndex;
        if (position != -1 && uint32_t(position) < m_AnimationMask->m_PositionCount)
            m_RootMotionMask->m_PositionValues[position] = !(m_AnimationMask->m_PositionValues[position] = false);
        if (rotation != -1 && uint32_t(rotation) < m_AnimationMask->m_QuaternionCount)
            m_RootMotionMask->m_QuaternionValues[rotation] = !(m_AnimationMask->m_QuaternionValues[rotation] = false);
        if (scale != -1 && uint32_t(scale) < m_AnimationMask->m_ScaleCount)
            m_RootMotionMask->m_ScaleValues[scale] = !(m_AnimationMask->m_ScaleValues[scale] = false);
    }
    SetupPlayableConstant();
    m_BindingsReady = m_NodeState != nullptr && m_RootMotionMask != nullptr && m_AnimationMask != nullptr;
}

void Animator::ClearBindings()
{
    using namespace OrreryEngine::Animation;
    m_BindingsReady = false;
    m_ClipCache.clear();
    if (m_ControllerPlayable != nullptr)
        m_ControllerPlayable->UpdateInternalStateRecursive(kBindingsFree, &m_EvaluationConstant, false);
    for (const BoundPlayable& entry : m_BoundPlayables)
        if (AnimationPlayable* playable = entry.GetAnimationPlayable())
            if (playable != m_ControllerPlayable)
                playable->UpdateInternalStateRecursive(kBindingsFree, &m_EvaluationConstant, false);
    marionet::DestroyValueArrayMask(m_RootMotionMask, m_DataAllocator);
    marionet::DestroyValueArrayMask(m_AnimationMask, m_DataAllocator);
    m_RootMotionMask = m_AnimationMask = nullptr;
    marionet::animation::DestroyAnimationNodeState(m_NodeState, m_DataAllocator);
    m_NodeState = nullptr;
    DestroyAnimatorGenericBindings(m_GenericBindingConstant, m_DataAllocator);
    m_GenericBindingConstant = nullptr;
    if (m_OwnsAnimationSetBindings)
        DestroyAnimationSetBindings(const_cast<AnimationSetBindings*>(m_AnimationSetBindings), m_DataAllocator);
    m_AnimationSetBindings = nullptr;
    m_OwnsAnimationSetBindings = false;
    m_EvaluationConstant = AnimationPlayableEvaluationConstant();
    m_ClipUsers.Clear();
}

void Animator::SetupPlayableConstant()
{
    AnimationPlayableEvaluationConstant& c = m_EvaluationConstant;
    c = AnimationPlayableEvaluationConstant();
    if (m_GenericBindingConstant == nullptr || m_AnimationSetBindings == nullptr)
    {
        c.m_ApplyMotionX = false;
        return;
    }
    const marionet::animation::ControllerBindingConstant* bound = m_GenericBindingConstant->controllerBindingConstant;
    c.m_ValuesConstant = bound->m_DynamicValuesConstant;
    c.m_DefaultValues = bound->m_DynamicValuesDefault;
    c.m_ControllerBindingConstant = bound;
    c.m_AvatarConstant = m_AvatarConstant;
    c.m_GenericBindingCount = m_AnimationSetBindings->genericBindingsSize;
    c.m_GenericBindings = m_AnimationSetBindings->genericBindings;
    c.m_SkeletonTQSMap = bound->m_SkeletonTQSMap;
    if (const marionet::animation::AnimationSet* set = m_AnimationSetBindings->animationSet)
    {
        c.m_ClipEntries = set->m_ClipEntries;
        c.m_ClipEntryCount = set->m_ClipCount;
        c.m_GravityWeightIndex = set->m_GravityWeightIndex;
        c.m_IntegerRemapStride = set->m_IntegerRemapStride;
    }
    c.m_RootPositionIndex = m_GenericBindingConstant->rootPositionIndex;
    c.m_RootRotationIndex = m_GenericBindingConstant->rootRotationIndex;
    c.m_RootScaleIndex = m_GenericBindingConstant->rootScaleIndex;
    c.m_HasRootTransformValues =
        !(c.m_RootPositionIndex == -1 && c.m_RootRotationIndex == -1) || c.m_RootScaleIndex != -1;
    c.m_UseBoundCurveCount = m_GenericBindingConstant->allowConstantCurveOptimization;
    c.m_IsHuman = m_AvatarConstant != nullptr && m_AvatarConstant->isHuman();
    c.m_HasRootMotion = false;
    c.m_ApplyMotionX = true;
    for (const BoundPlayable& entry : m_BoundPlayables)
    {
        AnimationPlayableOutput* output = entry.GetPlayableOutput();
        AnimationPlayable* playable = entry.GetAnimationPlayable();
        if (output != nullptr && playable != nullptr && output->GetOutputWeight() > 0.0f)
            c.m_ApplyMotionX = c.m_ApplyMotionX && playable->GetApplyMotionX();
    }
    c.m_Animator = this;
}

void Animator::CreatePlayableMemory()
{
    SetupPlayableConstant();
    for (const BoundPlayable& entry : m_BoundPlayables)
        if (AnimationPlayable* playable = entry.GetAnimationPlayable())
        {
            playable->UpdateInternalStateRecursive(kBindingsFreeAndAllocate, &m_EvaluationConstant, false);
            playable->PreProcessAnimation(&m_EvaluationConstant, nullptr);
        }
    m_HasBehaviours = false;
}

void Animator::WriteDefaultValuesNoDirty()
{
    if (m_GenericBindingConstant == nullptr || m_GenericBindingConstant->controllerBindingConstant == nullptr ||
        m_GenericBindingConstant->controllerBindingConstant->m_DynamicValuesDefault == nullptr)
        return;
    Transform& root = GetAvatarRoot();
    const uint64_t mask = m_UpdateMode == kUpdateAnimatePhysics
                              ? GetTransformChangeDispatchInterface().GetChangeMaskForInterest(
                                    ITransformChangeDispatch::kInterestAnimationWrite)
                              : 0;
    OrreryEngine::Animation::SetGenericTransformPropertyValues(
        *m_GenericBindingConstant, *m_GenericBindingConstant->controllerBindingConstant->m_DynamicValuesDefault,
        m_ApplyRootMotion ? &root : nullptr, mask);
    root.QueueChanges();
}

bool Animator::EvaluateBoundPlayables(bool rootMotion, marionet::ValueArrayMask* mask)
{
    // One tree is evaluated straight into the node state; mixing several by their
    // output weights is not built, so the last one evaluated decides.
    bool evaluated = false;
    for (const BoundPlayable& entry : m_BoundPlayables)
    {
        AnimationPlayableOutput* output = entry.GetPlayableOutput();
        AnimationPlayable* playable = entry.GetAnimationPlayable();
        if (output == nullptr || playable == nullptr || output->GetOutputWeight() <= 0.0f)
            continue;
        if (playable->IsAllocationRequested() || playable->SubtreeNeedsUpdate() || !playable->AreBindingsAllocated())
            playable->UpdateInternalStateRecursive(kBindingsFreeAndAllocate, &m_EvaluationConstant, true);
        AnimationPlayableEvaluationInput input;
        input.m_ValuesMask = mask;
        AnimationPlayableEvaluationOutput result;
        result.m_NodeState = m_NodeState;
        if (rootMotion)
        {
            if (playable->IsPreProcessRequested())
                playable->PreProcessAnimation(&m_EvaluationConstant, nullptr);
            playable->ProcessRootMotion(&m_EvaluationConstant, &input, &result);
        }
        else
            playable->ProcessAnimation(&m_EvaluationConstant, &input, &result);
        evaluated = true;
    }
    return evaluated;
}

void Animator::ProcessRootMotionStep()
{
    m_DeltaPosition = m_Velocity = m_AngularVelocity = Vector3f(0, 0, 0);
    m_DeltaRotation = Quaternionf(0, 0, 0, 1);
    if (m_BindingsReady && m_NodeState != nullptr && m_EvaluationConstant.m_HasRootTransformValues)
        EvaluateBoundPlayables(true, m_RootMotionMask);
}

void Animator::ApplyOnAnimatorMove()
{
    m_StateFlags |= kInOnAnimatorMove;
    if (GetGameObject().WillHandleMessage(kOnAnimatorMove))
    {
        MessageData none;
        GetGameObject().SendMessageAny(kOnAnimatorMove, none);
    }
    m_StateFlags &= ~kInOnAnimatorMove;
    if (!m_BindingsReady || m_GenericBindingConstant == nullptr || m_NodeState == nullptr ||
        m_NodeState->m_Values == nullptr)
        return;
    const OrreryEngine::Animation::AnimatorGenericBindingConstant& bound = *m_GenericBindingConstant;
    const bool rootBound = m_ApplyRootMotion ? bound.rootScaleIndex != -1
                                             : bound.rootPositionIndex != -1 || bound.rootRotationIndex != -1 ||
                                                   bound.rootScaleIndex != -1;
    if (rootBound)
        OrreryEngine::Animation::SetGenericRootTransformPropertyValues(
            bound, *m_NodeState->m_Values, GetAvatarRoot(), m_ApplyRootMotion, m_UpdateMode == kUpdateAnimatePhysics);
}

void Animator::ProcessAnimationsStep()
{
    if (m_BindingsReady && m_NodeState != nullptr)
        EvaluateBoundPlayables(false, m_AnimationMask);
}

void Animator::WriteStep()
{
    if (!m_BindingsReady || m_NodeState == nullptr || m_NodeState->m_Values == nullptr ||
        m_GenericBindingConstant == nullptr)
        return;
    Transform& root = GetAvatarRoot();
    const uint64_t mask = m_UpdateMode == kUpdateAnimatePhysics
                              ? GetTransformChangeDispatchInterface().GetChangeMaskForInterest(
                                    ITransformChangeDispatch::kInterestAnimationWrite)
                              : 0;
    // The root took its own slots in the first pass.
    OrreryEngine::Animation::SetGenericTransformPropertyValues(*m_GenericBindingConstant, *m_NodeState->m_Values, &root,
                                                               mask);
    root.QueueChanges();
}

namespace animator_detail
{
template <class Visit> void ForEachAnimator(const dynamic_array<PlayableOutput*>& outputs, Visit visit)
{
    for (PlayableOutput* output : outputs)
    {
        AnimationPlayableOutput* animation = static_cast<AnimationPlayableOutput*>(output);
        if (animation == nullptr || animation->GetTargetAnimator() == nullptr)
            continue;
        Animator* animator = dynamic_cast<Animator*>(animation->GetTargetAnimator());
        if (animator != nullptr && animator->IsAddedToManager())
            visit(*animator);
    }
}
} // namespace animator_detail

void Animator::BatchedFKPass(const dynamic_array<PlayableOutput*>& outputs)
{
    dynamic_array<Animator*> done(kMemTempAlloc);
    animator_detail::ForEachAnimator(outputs,
                                     [&done](Animator& animator)
                                     {
                                         if (std::find(done.begin(), done.end(), &animator) != done.end())
                                             return;
                                         done.push_back(&animator);
                                         animator.Prepare();
                                         animator.ProcessRootMotionStep();
                                         animator.ApplyOnAnimatorMove();
                                     });
}

void Animator::BatchedIKPass(const dynamic_array<PlayableOutput*>& outputs)
{
    // One animator with several outputs is evaluated once, at its first.
    dynamic_array<Animator*> done(kMemTempAlloc);
    animator_detail::ForEachAnimator(outputs,
                                     [&done](Animator& animator)
                                     {
                                         if (std::find(done.begin(), done.end(), &animator) != done.end())
                                             return;
                                         done.push_back(&animator);
                                         if (!animator.Prepare())
                                             return;
                                         animator.ProcessAnimationsStep();
                                         animator.WriteStep();
                                     });
}
