/*
 * Runs animators from their playable trees to the transforms and properties they write. An
 * animator's data is built in an order where each stage needs the one before: avatar data, graph
 * and controller playable, then bindings laid out for the clips of those playables. Prepare builds
 * what is missing before a pass. UpdateAvatars runs the passes, first root motion with events and
 * callbacks, then pose, retargeting, IK and writing; parallel job families alternate with
 * callbacks on the main thread. A callback may tear the data down, so m_BindingsReady is tested
 * again after each stage.
 */
#include "Runtime/Animation/Animator.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationEvents.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/Director/AnimationLayerMixerPlayable.h"
#include "Runtime/Animation/AnimatorBindings.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Messages.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Interfaces/RootMotionData.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Misc/TimeManager.h"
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
#include "Runtime/marionet/animation/MotionOutput.h"
#include "Runtime/marionet/skeleton/Skeleton.h"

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
        // The connection also names the port to follow at the next playable, so a chain of
        // pass-through playables leads to the right branch.
        port = connection->m_Port;
        playable = connection->m_Playable;
    }
    return nullptr;
}

void OnDidModifyAnimatorController(Object* receiver, int, MessageData&)
{
    static_cast<Animator*>(receiver)->ClearAnimatorController();
}

// Registered for the modified and for the deleted message; in both cases the animator's own users
// are told kDidDeleteMotion.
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

// The transform's world position and rotation into the avatar's root `x`; its scale is left.
void GlobalPositionAndRotationToX(const Transform& transform, ::math::trsX& x)
{
    Vector3f position;
    Quaternionf rotation;
    transform.GetPositionAndRotation(position, rotation);
    x.t = ::math::float3(position.x, position.y, position.z);
    x.q = ::math::float4(rotation.x, rotation.y, rotation.z, rotation.w);
}

// The transform's world pose as the avatar's root: position, rotation and lossy scale.
::math::trsX GlobalXToTRS(const Transform& transform)
{
    ::math::trsX x;
    GlobalPositionAndRotationToX(transform, x);
    const Vector3f scale = transform.GetWorldScaleLossy();
    x.s = ::math::float3(scale.x, scale.y, scale.z);
    return x;
}

// A quaternion made unit, identity when it is too short to give a direction.
Quaternionf NormalizedOrIdentity(const ::math::float4& q)
{
    const float lengthSquared = q.x() * q.x() + q.y() * q.y() + q.z() * q.z() + q.w() * q.w();
    // Written as a negated comparison so that a NaN length also gives identity. A quaternion of
    // (0, 0, 0, 2) has squared length 4 and is scaled by 0.5 to (0, 0, 0, 1).
    if (!(lengthSquared > 1e-30f))
        return Quaternionf(0, 0, 0, 1);
    const float inverse = 1.0f / std::sqrt(lengthSquared);
    return Quaternionf(q.x() * inverse, q.y() * inverse, q.z() * inverse, q.w() * inverse);
}

Vector3f ToVector(const ::math::float3& v)
{
    return Vector3f(v.x(), v.y(), v.z());
}

// The frame's time step of an animator: the unscaled wall-clock step in the
// unscaled mode while the world plays, else the step its graph was prepared with.
float PassDeltaTime(const Animator& animator, float graphDelta)
{
    // Outside play, or without a time manager, the unscaled mode falls back to the graph's step.
    if (animator.GetUpdateMode() == Animator::kUpdateUnscaledTime && IsWorldPlaying())
        if (TimeManager* time = GetTimeManagerPtr())
            return time->GetFrameUnscaledDeltaTime();
    return graphDelta;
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
    // The base class itself is turned away along with unrelated classes, since only an override in
    // a derived class is worth a call.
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
        // With three arguments the first three expected types are checked, with four the
        // controller playable as well. A method with another argument count is returned unchecked.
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
    // Both flags fall to 0 when the engine class cannot be found, so a missing class disables the
    // feature rather than failing.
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
    // The handle is resolved at each call, so the result can be null after the output is gone;
    // callers have to test it before use.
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
    // A transfer that only remaps object references has no use for the plain values, so it stops
    // after the avatar and the controller.
    if constexpr (!std::is_same_v<TransferFunction, RemapPPtrTransfer>)
    {
        transfer.Transfer(m_CullingMode, "m_CullingMode");
        transfer.Transfer(m_UpdateMode, "m_UpdateMode");
        transfer.Transfer(m_ApplyRootMotion, "m_ApplyRootMotion", animator_detail::kToggleFlags);
        transfer.Transfer(m_LinearVelocityBlending, "m_LinearVelocityBlending", animator_detail::kToggleFlags);
        // The field order and the alignment after the byte-sized toggles are part of the stored
        // layout; a field moved or added here needs a new version.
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
    // A clip that gains events at run time switches the event gathering on for this animator
    // without a rebind. The flag is only raised here, not lowered.
    handler.RegisterMessageCallback(
        type, kDidChangeMotionRuntimeEvents,
        [](Object* receiver, int, MessageData& data)
        {
            AnimationClip* clip = data.GetData<AnimationClip*>();
            if (clip != nullptr && !clip->GetEvents().empty())
                static_cast<Animator*>(receiver)->m_HasClipEvents = true;
        },
        TypeOf<AnimationClip>());

    // A renderer added after the animator was set up has to join the visibility test, otherwise
    // the animator could be culled while that renderer is in view.
    handler.RegisterMessageCallback(
        type, kDidAddComponent,
        [](Object* receiver, int, MessageData& data)
        {
            Orrery::Component* added = data.GetData<Orrery::Component*>();
            if (added != nullptr && Animator::IsRendererType(added->GetType()))
                static_cast<Animator*>(receiver)->InitializeVisibilityCulling();
        },
        TypeOf<Orrery::Component>());
    marionet::animation::ControllerConstant::InitializeClass();
    marionet::animation::AvatarConstant::InitializeClass();
    HumanTrait::InitializeMuscleName();
    HumanTrait::InitializeBoneName();
    HumanTrait::InitializeMonoIndicies();

    // Script-cache slots 22 to 28: the state machine behaviour messages.
    static const char* const kStateMessages[] = {"OnStateEnter", "OnStateExit", "OnStateUpdate", "OnStateMove",
                                                 "OnStateIK"};
    // The slot is the base number plus the index, so the order of the names is fixed:
    // "OnStateEnter" is 22 and "OnStateIK" is 26.
    for (int i = 0; i < 5; ++i)
        RegisterValidateMethodCallback(22 + i, &animator_detail::StateChangeValidateCallback, kStateMessages[i]);
    RegisterValidateMethodCallback(27, &animator_detail::StateMachineValidateCallback, "OnStateMachineEnter");
    RegisterValidateMethodCallback(28, &animator_detail::StateMachineValidateCallback, "OnStateMachineExit");
    SetScriptCacheCreatedCallback(&animator_detail::SetupMonoScriptCacheForAnimation);
    // From here on the outputs reach the two update passes through these hooks; CleanupClass takes
    // them back.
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

// Null and empty names share the value 0. The checksum is returned as a signed number, so a hash
// can be negative.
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

// The defaults are written first because they go through the old bindings, which CreateObject
// destroys. Dropping the controller playable then lets the controller start afresh. During a
// property write the rebuild is skipped, since WriteProperties is still using the data.
void Animator::Rebind(bool writeDefaultValues)
{
    if (writeDefaultValues)
    {
        WriteDefaultValuesNoDirty();
        ClearInternalControllerPlayable();
    }
    if ((m_StateFlags & kWritingProperties) == 0)
    {
        CreateObject();
        InitializeVisibilityCulling();
    }
}

void Animator::AddToManager()
{
    if (!IsActiveAndEnabled())
        return;
    // The graph comes first: without one CreateInternalControllerPlayable returns without doing
    // anything.
    if (!m_Graph.IsValid())
        CreatePlayableGraph();
    if (m_ControllerPlayable == nullptr)
        CreateInternalControllerPlayable();
    if (PlayableGraph* graph = m_Graph.GetObject())
        graph->Play();
}

void Animator::RemoveFromManager()
{
    // Being taken from the manager while still active and enabled leaves the graph running.
    if (IsActiveAndEnabled())
        return;
    if (PlayableGraph* graph = m_Graph.GetObject())
        graph->Stop();
}

void Animator::Deactivate(DeactivateOperation operation)
{
    Super::Deactivate(operation);
    m_AnimatedRenderers.clear();
    ClearContainedRenderers();
    ClearObject();
}

void Animator::MainThreadCleanup()
{
    ClearContainedRenderers();
    // Goes before the graph is given up, because ClearBindings still reaches into the playables to
    // free their animation memory.
    ClearObject();
    if (m_Graph.IsValid())
    {
        ClearInternalControllerPlayable();
        // The output lets go of its source and the graph is only scheduled for destruction. The
        // handles are reset at once, so later code sees an animator without a graph.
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

// The unscaled mode changes the clock of the graph and the physics mode changes the stage it is
// prepared in, so one change of mode has to update both.
void Animator::SetUpdateMode(int32_t mode)
{
    m_UpdateMode = mode;
    if (PlayableGraph* graph = m_Graph.GetObject())
        graph->SetTimeUpdateMode(mode == kUpdateUnscaledTime ? kDirectorUpdateUnscaledGameTime
                                                             : kDirectorUpdateGameTime);
    SetPrepareStage();
}

// Does nothing while properties are being written, without a game object or on an inactive one.
// The old data is dropped first, so a second call rebuilds instead of leaking. Each step feeds the
// next: the bindings need the clips of the playables, and the playable memory needs the value
// layout of the bindings.
void Animator::CreateObject()
{
    if ((m_StateFlags & kWritingProperties) != 0 || GetGameObjectPtr() == nullptr || !GetGameObject().IsActive())
        return;
    ClearObject();
    InitializeAvatar();
    // Without an avatar the hierarchy itself is what is animated; without either, nothing is.
    if (!m_AvatarDataSetReady)
        return;
    CreatePlayableGraph();
    CreateInternalControllerPlayable();
    CreateBindings();
    if (m_GenericBindingConstant != nullptr)
        CreatePlayableMemory();
    CollectAnimatedRenderers();
}

void Animator::ClearObject()
{
    // WriteProperties holds pointers into this data across calls that can run foreign code, so
    // nothing may be freed under it.
    if ((m_StateFlags & kWritingProperties) != 0)
        return;
    // Sent while the old data still exists, so that listeners can let go of it before it is freed.
    InvokeEvent(animator_detail::kClearedEvent);
    ResetAvatarDataSet();
    // An active animator keeps its controller playable over a rebuild; an inactive one stops its
    // graph and drops the playable.
    if (!IsActiveAndEnabled() && m_Graph.IsValid())
    {
        m_Graph.GetObject()->Stop();
        ClearInternalControllerPlayable();
    }
    m_AvatarUser.Clear();
    ClearBindings();
}

// Called for an animator before it joins a pass. False means that there is nothing usable to
// evaluate, for example on an inactive game object, and BuildJobs then leaves the animator out.
bool Animator::Prepare()
{
    if (m_BindingsReady && PlaysUnboundClip())
    {
        // A clip swapped into a bound tree: bind again, keeping the controller's state.
        ClearBindings();
        CreateBindings();
        if (m_GenericBindingConstant != nullptr)
            CreatePlayableMemory();
    }
    if (!m_BindingsReady)
        CreateObject();
    // The speed is copied in each time, because the controller input may have been allocated anew
    // since SetSpeed was called.
    if (ControllerReferenceSet() && m_ControllerPlayable != nullptr)
        if (marionet::animation::ControllerInput* input = m_ControllerPlayable->GetMemory().m_ControllerInput)
            input->m_Speed = m_Speed;
    return m_BindingsReady;
}

void Animator::InitializeAvatar()
{
    Avatar* avatar = m_Avatar;
    // Registering as a user is what makes a change of the avatar asset reach this animator as a
    // message. The registration is cleared in ClearObject.
    if (avatar != nullptr)
        avatar->GetUserList().AddUser(m_AvatarUser);
    SetupAvatarDataSet(avatar != nullptr ? avatar->GetAsset() : nullptr);
}

void Animator::SetupAvatarDataSet(const marionet::animation::AvatarConstant* constant)
{
    using namespace marionet::animation;
    ResetAvatarDataSet();
    m_AvatarConstant = constant;
    // Without an avatar constant the data set is still built when there is a transform hierarchy
    // to animate. With neither, the ready flag stays false and CreateObject stops there.
    if (constant == nullptr && !m_HasTransformHierarchy)
        return;
    m_AvatarMemory = CreateAvatarMemory(constant, m_DataAllocator);
    m_AvatarInput = CreateAvatarInput(constant, m_DataAllocator);
    m_AvatarWorkspace = CreateAvatarWorkspace(constant, m_DataAllocator);
    // The values, mask and motion output come with the bindings.
    m_AvatarOutput = CreateAvatarOutput(constant, m_HasTransformHierarchy, false, m_DataAllocator);
    m_AvatarDataSetReady = m_AvatarMemory != nullptr && m_AvatarInput != nullptr && m_AvatarWorkspace != nullptr &&
                           m_AvatarOutput != nullptr;
    // A valid start pose is needed even when the first root motion step refreshes only the
    // position and rotation, because the scale then keeps the value set here.
    if (m_AvatarDataSetReady)
        m_AvatarMemory->m_AvatarX = animator_detail::GlobalXToTRS(*GetGameObject().QueryTransform());
    if (m_AvatarDataSetReady)
        m_AvatarBindingConstant =
            m_HasTransformHierarchy
                ? OrreryEngine::Animation::CreateAvatarBindingConstant(GetAvatarRoot(), constant, m_DataAllocator)
                : OrreryEngine::Animation::CreateAvatarBindingConstantOpt(GetAvatarRoot(), constant, m_DataAllocator);
}

void Animator::ResetAvatarDataSet()
{
    using namespace marionet::animation;
    DestroyAvatarInput(m_AvatarInput, m_DataAllocator);
    DestroyAvatarOutput(m_AvatarOutput, m_DataAllocator);
    DestroyAvatarMemory(m_AvatarMemory, m_DataAllocator);
    DestroyAvatarWorkspace(m_AvatarWorkspace, m_DataAllocator);
    OrreryEngine::Animation::DestroyAvatarBindingConstant(m_AvatarBindingConstant, m_DataAllocator);
    m_AvatarBindingConstant = nullptr;
    m_AvatarInput = nullptr;
    m_AvatarOutput = nullptr;
    m_AvatarMemory = nullptr;
    m_AvatarWorkspace = nullptr;
    m_AvatarDataSetReady = false;
    m_AvatarConstant = nullptr;
    // The node state aliases the output just released.
    if (m_NodeState != nullptr)
        *m_NodeState = AnimationNodeState();
    // The bindings write into the avatar output released above, so they cannot be used until they
    // are built again.
    m_BindingsReady = false;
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
        // A controller playable that outlived the former graph setup is connected to the new
        // output.
        if (m_ControllerPlayable != nullptr)
            output->SetSourcePlayable(m_ControllerPlayable);
        graph->SetTimeUpdateMode(m_UpdateMode == kUpdateUnscaledTime ? kDirectorUpdateUnscaledGameTime
                                                                     : kDirectorUpdateGameTime);
        SetPrepareStage();
    }
    RuntimeAnimatorController* own = m_Controller;
    // Runs even when the graph already exists: playables of other controllers that are not
    // initialized get their memory here. Those of the animator's own controller are left to the
    // normal binding path.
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
    // An existing playable is reused together with its state. A change of controller must
    // therefore clear it first, as SetRuntimeAnimatorController does.
    if (m_ControllerPlayable == nullptr)
    {
        AnimatorControllerPlayable* playable = graph->ConstructPlayable<AnimatorControllerPlayable>();
        playable->SetAnimatorController(controller);
        m_ControllerPlayable = playable;
        if (PlayableOutput* output = m_Output.GetObject())
            output->SetSourcePlayable(playable);
        // The registration lets a change of the controller asset come back as a message, which
        // ends in ClearAnimatorController.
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
            // The output is disconnected before the playable is scheduled for destruction, so it
            // does not keep a source that is going away. The local copy stays usable even if
            // disconnecting resets the member.
            AnimatorControllerPlayable* playable = m_ControllerPlayable;
            if (PlayableOutput* output = m_Output.GetObject())
                output->SetSourcePlayable(nullptr);
            graph->SchedulePlayableDestruction(playable->Handle());
        }
    }
    // Reset outside the graph test, so the pointer is dropped even when the graph no longer
    // exists.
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
        // Playables of other controllers give up their resources only when their controller has no
        // asset left; those whose asset is still there keep running.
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
    // Binding the same output twice keeps one entry, otherwise its tree would be evaluated and
    // mixed twice.
    for (const BoundPlayable& entry : m_BoundPlayables)
        if (entry.GetPlayableOutput() == output)
            return;
    BoundPlayable entry;
    entry.m_Output = output->Handle();
    if (Playable* source = output->GetSourcePlayable())
        entry.m_Source = source->Handle();
    entry.m_SourceInputPort = output->GetSourceInputPort();
    m_BoundPlayables.push_back(entry);
    // The value layout depends on the clips of all bound outputs, so the next Prepare has to build
    // it again with the new ones.
    m_BindingsReady = false;
    BuildControllerPlayableCache();
    SyncPlayStateToCulling();
}

void Animator::OnPlayableUnbind(AnimationPlayableOutput* output)
{
    // The loop returns right after the erase, so the shifted indices are not used.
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
        // The cache holds raw pointers into the bound trees, so those of the removed tree must not
        // stay in it.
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
    // Only the list of controller playables is refreshed. Clips that came in with the change are
    // found later by Prepare, through PlaysUnboundClip.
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
    // Setting the same controller again is no change, so its state machines keep their state.
    if (m_Controller == PPtr<RuntimeAnimatorController>(controller))
        return;
    ClearInternalControllerPlayable();
    m_Controller = controller;
    Rebind(false);
}

// Not a plain getter: while no constant is held it runs InitializeAvatar, which replaces the
// avatar data set and marks the bindings as not ready.
const marionet::animation::AvatarConstant* Animator::GetAvatarConstant()
{
    if (m_AvatarConstant == nullptr)
        InitializeAvatar();
    return m_AvatarConstant;
}

bool Animator::IsHuman() const
{
    // Reads the avatar asset rather than m_AvatarConstant, so the answer is right even before the
    // data set is built.
    Avatar* avatar = m_Avatar;
    const marionet::animation::AvatarConstant* constant = avatar != nullptr ? avatar->GetAsset() : nullptr;
    return constant != nullptr && constant->isHuman();
}

bool Animator::HasOnlySingleLayeredController() const
{
    // Comparing the counts is how trees without a controller, such as a bound clip, are noticed.
    // With two outputs and one controller playable the answer is false.
    if (m_ControllerPlayables.empty() || m_ControllerPlayables.size() != m_BoundPlayables.size())
        return false;
    for (AnimatorControllerPlayable* playable : m_ControllerPlayables)
        if (playable->GetLayerCount() > 1)
            return false;
    return true;
}

// Negative and NaN speeds become 0. Without controller memory the value is just kept, and Prepare
// hands it to the controller input later.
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
    // The jump goes to the controllers of all bound trees, but only while the animator has a
    // controller and a playable of its own.
    for (AnimatorControllerPlayable* playable : m_ControllerPlayables)
        playable->GotoState(layer, stateId, normalizedTime, transitionDuration, transitionTime);
}

// The result bits of the playables are combined, so a problem reported by one controller is not
// hidden by another that succeeded: 1 and 4 give 5.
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
    // With several controllers the first in the cache answers, which is the first one found in the
    // order the outputs were bound.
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
    // Without an avatar skeleton, or when no matching root is found below, the animator's own
    // transform serves as the root, so callers get a valid reference.
    if (constant == nullptr || constant->m_AvatarSkeleton.IsNull())
        return own;
    Transform* found = OrreryEngine::Animation::FindAvatarRoot(
        *constant->m_AvatarSkeleton, constant->m_SkeletonNameIDArray.Get(), own, m_HasTransformHierarchy);
    return found != nullptr ? *found : own;
}

// The order of this list matters: when CreateBindings builds its own layout from it, entry i of
// the animation set belongs to clip i. Null clips keep their place and are skipped only in the
// search for events.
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

bool Animator::PlaysUnboundClip() const
{
    // The requests are tested before the clips are listed, so a tree that did not change costs no
    // allocation and no search. A single clip missing from the cache is enough for a rebind.
    for (const BoundPlayable& entry : m_BoundPlayables)
    {
        AnimationPlayable* playable = entry.GetAnimationPlayable();
        // Only a tree that asked for new bindings can hold a clip that was not there at binding.
        if (playable == nullptr || !(playable->IsAllocationRequested() || playable->SubtreeNeedsUpdate()))
            continue;
        dynamic_array<AnimationClip*> clips(kMemTempAlloc);
        playable->GetAnimationClips(clips);
        for (AnimationClip* clip : clips)
            if (clip != nullptr && std::find(m_ClipCache.begin(), m_ClipCache.end(), clip) == m_ClipCache.end())
                return true;
    }
    return false;
}

void Animator::CreateBindings()
{
    using namespace OrreryEngine::Animation;
    // Starts from a cleared state, so each early return below leaves m_BindingsReady false and no
    // half-built layout in use.
    ClearBindings();
    if (GetGameObjectPtr() == nullptr || GetGameObject().QueryTransform() == nullptr)
        return;
    SetupAnimationClipsCache();
    RuntimeAnimatorController* controller = m_Controller;
    if (controller != nullptr && m_BoundPlayables.size() == 1)
    {
        // The controller's own layout serves while it is the only thing played.
        m_AnimationSetBindings = controller->GetAnimationSetBindings();
        // Marks the layout as borrowed: the controller owns it, and ClearBindings must not destroy
        // it. The layout built in the other branch belongs to this animator.
        m_OwnsAnimationSetBindings = false;
    }
    else if (!m_BoundPlayables.empty())
    {
        m_AnimationSetBindings = CreateAnimationSetBindings(m_ClipCache, m_DataAllocator);
        m_OwnsAnimationSetBindings = true;
    }
    if (m_AnimationSetBindings == nullptr)
        return;
    // Without a transform hierarchy the curves are bound through the avatar's binding data instead
    // of child transforms. If that data is missing, the transform version is used.
    m_GenericBindingConstant =
        m_HasTransformHierarchy || m_AvatarBindingConstant == nullptr
            ? CreateAnimatorGenericBindings(*m_AnimationSetBindings, GetAvatarRoot(), m_AvatarConstant,
                                            m_AllowConstantClipSamplingOptimization, m_DataAllocator)
            : CreateAnimatorGenericBindingsOpt(*m_AnimationSetBindings, GetAvatarRoot(), m_AvatarConstant,
                                               *m_AvatarBindingConstant, m_AllowConstantClipSamplingOptimization,
                                               m_DataAllocator);
    const marionet::animation::ControllerBindingConstant* bound =
        m_GenericBindingConstant != nullptr ? m_GenericBindingConstant->controllerBindingConstant : nullptr;
    if (bound == nullptr || bound->m_DynamicValuesConstant == nullptr || !m_AvatarDataSetReady)
        return;
    using namespace marionet::animation;
    const bool human = m_AvatarConstant != nullptr && m_AvatarConstant->isHuman();
    m_HasMotionCurves =
        m_AnimationSetBindings->animationSet != nullptr && m_AnimationSetBindings->animationSet->m_HasRootMotion;
    // The motion output is allocated when something can use it: applied root motion, a human
    // avatar, a root motion bone or clips with motion curves. Later steps test the pointer for
    // null instead of repeating this condition.
    const bool withMotion = m_ApplyRootMotion || human ||
                            (m_AvatarConstant != nullptr && m_AvatarConstant->m_RootMotionBoneIndex != -1) ||
                            m_HasMotionCurves;
    // SetupAvatarDataSet made the output without values. The value arrays depend on the clip
    // layout, so they are released and allocated anew at each binding.
    DeallocateAvatarOuputForBindings(m_AvatarOutput, m_DataAllocator);
    AllocateAvatarOuputForBindings(m_AvatarOutput, withMotion, bound->m_DynamicValuesConstant, m_DataAllocator);
    // Slots start at their defaults, so a read before the first evaluation gives a sensible value.
    if (m_AvatarOutput->m_AnimatedValues != nullptr && bound->m_DynamicValuesDefault != nullptr)
        marionet::ValueArrayCopy<false>(bound->m_DynamicValuesDefault, m_AvatarOutput->m_AnimatedValues);
    if (m_NodeState == nullptr)
        m_NodeState = marionet::memory::New<AnimationNodeState>(m_DataAllocator);
    if (m_NodeState != nullptr)
    {
        // The node state only points into the avatar output. Deleting it frees none of these
        // parts, and ResetAvatarDataSet has to clear it when the output goes.
        m_NodeState->m_Values = m_AvatarOutput->m_AnimatedValues;
        m_NodeState->m_ValueMask = m_AvatarOutput->m_AnimatedValueMask;
        m_NodeState->m_MotionOutput = m_AvatarOutput->m_MotionOutput;
        m_NodeState->m_HumanPose = m_AvatarOutput->m_HumanPoseOutput;
        m_NodeState->m_HumanPoseBase = m_AvatarOutput->m_HumanPoseBase;
    }
    m_RootMotionMask = marionet::CreateValueArrayMask(bound->m_DynamicValuesConstant, m_DataAllocator);
    m_AnimationMask = marionet::CreateValueArrayMask(bound->m_DynamicValuesConstant, m_DataAllocator);
    if (m_RootMotionMask != nullptr && m_AnimationMask != nullptr)
    {
        // The two masks split the slots between the passes. All slots start in the animation mask,
        // and those of the root then move over to the root motion mask, so a slot belongs to
        // exactly one pass.
        marionet::SetValueMask<false>(m_RootMotionMask, false);
        marionet::SetValueMask<false>(m_AnimationMask, true);
        const int32_t position = m_GenericBindingConstant->rootPositionIndex;
        const int32_t rotation = m_GenericBindingConstant->rootRotationIndex;
        const int32_t scale = m_GenericBindingConstant->rootScaleIndex;
        // The inner assignment clears the slot in the animation mask and its negated result sets
        // it in the root motion mask. For position slot 2, the animation mask gets false and the
        // root mask true. An index of -1 means that no curve drives the root.
        if (position != -1 && uint32_t(position) < m_AnimationMask->m_PositionCount)
            m_RootMotionMask->m_PositionValues[position] = !(m_AnimationMask->m_PositionValues[position] = false);
        if (rotation != -1 && uint32_t(rotation) < m_AnimationMask->m_QuaternionCount)
            m_RootMotionMask->m_QuaternionValues[rotation] = !(m_AnimationMask->m_QuaternionValues[rotation] = false);
        if (scale != -1 && uint32_t(scale) < m_AnimationMask->m_ScaleCount)
            m_RootMotionMask->m_ScaleValues[scale] = !(m_AnimationMask->m_ScaleValues[scale] = false);
        // The gravity weight goes with the root motion.
        const int32_t gravity = m_AnimationSetBindings->animationSet != nullptr
                                    ? m_AnimationSetBindings->animationSet->m_GravityWeightIndex
                                    : -1;
        if (gravity != -1 && uint32_t(gravity) < m_AnimationMask->m_FloatCount)
            m_RootMotionMask->m_FloatValues[gravity] = !(m_AnimationMask->m_FloatValues[gravity] = false);
    }
    SetupPlayableConstant();
    // This flag is what the passes trust, so it rises only once the values, both masks and the
    // node state exist.
    m_BindingsReady = m_NodeState != nullptr && m_NodeState->m_Values != nullptr && m_RootMotionMask != nullptr &&
                      m_AnimationMask != nullptr;
}

void Animator::ClearBindings()
{
    using namespace OrreryEngine::Animation;
    m_BindingsReady = false;
    m_ClipCache.clear();
    // The playables free their memory first, while the constant they allocated from still
    // describes a live layout.
    if (m_ControllerPlayable != nullptr)
        m_ControllerPlayable->UpdateInternalStateRecursive(kBindingsFree, &m_EvaluationConstant, false);
    for (const BoundPlayable& entry : m_BoundPlayables)
        if (AnimationPlayable* playable = entry.GetAnimationPlayable())
            if (playable != m_ControllerPlayable)
                playable->UpdateInternalStateRecursive(kBindingsFree, &m_EvaluationConstant, false);
    marionet::DestroyValueArrayMask(m_RootMotionMask, m_DataAllocator);
    marionet::DestroyValueArrayMask(m_AnimationMask, m_DataAllocator);
    m_RootMotionMask = m_AnimationMask = nullptr;
    marionet::memory::Delete(m_DataAllocator, m_NodeState); // an alias: the avatar output owns its parts
    m_NodeState = nullptr;
    m_HasMotionCurves = false;
    DestroyAnimatorGenericBindings(m_GenericBindingConstant, m_DataAllocator);
    m_GenericBindingConstant = nullptr;
    // A layout borrowed from the controller stays with it, as other animators may use it too.
    if (m_OwnsAnimationSetBindings)
        DestroyAnimationSetBindings(const_cast<AnimationSetBindings*>(m_AnimationSetBindings), m_DataAllocator);
    m_AnimationSetBindings = nullptr;
    m_OwnsAnimationSetBindings = false;
    // The constant is full of pointers into what was just destroyed, so it is emptied rather than
    // left to dangle.
    m_EvaluationConstant = AnimationPlayableEvaluationConstant();
    m_ClipUsers.Clear();
}

// Gathers what the playables need to evaluate into one struct of borrowed pointers. It has to be
// filled again after each binding, because these pointers lead into the binding data, the avatar
// constant and the animation set.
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
    // For a human avatar the flag stays false even with a motion output; code that needs motion in
    // both cases tests m_IsHuman as well.
    c.m_HasRootMotion = !c.m_IsHuman && m_AvatarOutput != nullptr && m_AvatarOutput->m_MotionOutput != nullptr;
    c.m_NoBaseHumanPose = m_AvatarInput != nullptr && m_AvatarInput->m_SingleRetargetSource;
    // Outputs with a weight above 0 must all agree that the graph places the root. An output at
    // weight 0 has no say, and without a weighted output the value stays true.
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
    // Filled once more because the weights of the outputs and the avatar data may differ from the
    // moment of binding.
    SetupPlayableConstant();
    for (const BoundPlayable& entry : m_BoundPlayables)
        if (AnimationPlayable* playable = entry.GetAnimationPlayable())
        {
            // The memory has to exist before the preprocessing, which works on the freshly
            // allocated state.
            playable->UpdateInternalStateRecursive(kBindingsFreeAndAllocate, &m_EvaluationConstant, false);
            playable->PreProcessAnimation(&m_EvaluationConstant, nullptr);
        }
    m_HasBehaviours = false;
    // Kept as one flag for the animator, so that FireBehaviours can return at once in the common
    // case without behaviours.
    for (AnimatorControllerPlayable* playable : m_ControllerPlayables)
        m_HasBehaviours = m_HasBehaviours || playable->HasStateMachineBehaviour();
}

bool Animator::FireBehaviours(uint32_t messageBits)
{
    if (!m_HasBehaviours)
        return false;
    // Callbacks may change the animator and its playables: walk handles, checked before each use.
    dynamic_array<HPlayable> playables(kMemTempAlloc);
    for (AnimatorControllerPlayable* playable : m_ControllerPlayables)
        playables.push_back(playable->Handle());
    bool handled = false;
    for (const HPlayable& handle : playables)
    {
        AnimatorControllerPlayable* playable = static_cast<AnimatorControllerPlayable*>(handle.GetObject());
        if (!m_BindingsReady)
            break;
        if (playable == nullptr || !playable->IsInitialized() || !playable->HasStateMachineBehaviour())
            continue;
        const AnimatorControllerPlayable::Memory& memory = playable->GetMemory();
        const marionet::animation::ControllerConstant* controller = memory.m_ControllerConstant;
        // A controller that has not been evaluated yet has no messages worth sending, and without
        // a workspace there is no output to read.
        if (controller == nullptr || memory.m_ControllerMemory->m_FirstEval == 0 ||
            memory.m_ControllerWorkspace == nullptr)
            continue;
        // Layers that share a state machine each get its messages with their own layer index. Both
        // loops test the bindings and the handle again, because the call before may have freed
        // what they walk over.
        for (uint32_t s = 0; s < controller->m_StateMachineCount && m_BindingsReady && handle.IsValid(); ++s)
            for (uint32_t j = 0; j < controller->m_LayerCount && m_BindingsReady && handle.IsValid(); ++j)
            {
                if (controller->m_LayerArray[j]->m_StateMachineIndex != s)
                    continue;
                const marionet::statemachine::StateMachineOutput* output =
                    memory.m_ControllerWorkspace->m_StateMachineOutput[s];
                if (output == nullptr)
                    continue;
                // When a transition ended in this step, the states have already moved up. For a
                // finished transition from A to B, the message of A is read from the exit slot and
                // that of B from the current slot; otherwise A is current and B is next.
                const bool swap = output->m_TransitionEnded != 0;
                const std::pair<uint32_t, StateInfoIndex> sends[3] = {
                    {output->m_CurrentStateMessage, swap ? kExitState : kCurrentState},
                    {output->m_ExitStateMessage, kInterruptedState},
                    {output->m_NextStateMessage, swap ? kCurrentState : kNextState}};
                for (const auto& send : sends)
                {
                    // The caller's mask picks the messages for its stage, so enter, exit and
                    // update go out after the events, while move and IK wait for their own steps.
                    const uint32_t bits = send.first & messageBits;
                    if (bits == 0)
                        continue;
                    AnimatorStateInfo info;
                    if (!handle.IsValid() || !m_BindingsReady ||
                        !playable->GetAnimatorStateInfo(int(j), send.second, info))
                        continue;
                    // The call stands left of the "or", so a behaviour still gets its message when
                    // an earlier one has already handled one.
                    handled = playable->GetBehaviourPlayer().FireStateBehaviour(info, int32_t(j), bits) || handled;
                }
            }
    }
    return handled;
}

void Animator::CollectAnimatedRenderers()
{
    using namespace OrreryEngine::Animation;
    m_AnimatedRenderers.clear();
    if (m_GenericBindingConstant == nullptr)
        return;
    const Object* last = nullptr;
    for (size_t i = 0; i < m_GenericBindingConstant->genericBindingsCount; ++i)
    {
        const BoundCurve& curve = m_GenericBindingConstant->genericBindings[i];
        // Only the previous target is compared, so curves of one renderer that follow each other
        // give one entry: targets A, A, B become A, B. A null target is stored as instance ID 0.
        if (curve.bindType != 22 || (!m_AnimatedRenderers.empty() && curve.targetObject == last))
            continue;
        last = curve.targetObject;
        m_AnimatedRenderers.push_back(PPtr<Renderer>(last != nullptr ? last->GetInstanceID() : 0));
    }
}

void Animator::UpdateOverrideControllerBindings()
{
    // The clips are swapped before the rebind, so the new layout is built from the overriding
    // clips.
    for (AnimatorControllerPlayable* playable : m_ControllerPlayables)
        playable->OverrideClipPlayables();
    ClearBindings();
    CreateBindings();
    for (AnimatorControllerPlayable* playable : m_ControllerPlayables)
    {
        // Allocates without freeing, because ClearBindings has already released the old memory.
        playable->UpdateInternalStateRecursive(kBindingsAllocate, &m_EvaluationConstant, false);
        playable->PreProcessAnimation(&m_EvaluationConstant, nullptr);
    }
}

void Animator::WriteDefaultValuesNoDirty()
{
    // Called from Rebind before anything may have been bound, so missing defaults mean that there
    // is nothing to write.
    if (m_GenericBindingConstant == nullptr || m_GenericBindingConstant->controllerBindingConstant == nullptr ||
        m_GenericBindingConstant->controllerBindingConstant->m_DynamicValuesDefault == nullptr)
        return;
    const marionet::ValueArray& defaults = *m_GenericBindingConstant->controllerBindingConstant->m_DynamicValuesDefault;
    OrreryEngine::Animation::SetGenericFloatPropertyValues(*m_GenericBindingConstant, defaults);
    OrreryEngine::Animation::SetGenericPPtrPropertyValues(*m_GenericBindingConstant, defaults);
    OrreryEngine::Animation::SetGenericIntPropertyValues(*m_GenericBindingConstant, defaults);
    Transform& root = GetAvatarRoot();
    // The change mask is filled only in the physics mode and is 0 otherwise, the same choice as in
    // WriteStep.
    const uint64_t mask = m_UpdateMode == kUpdateAnimatePhysics
                              ? GetTransformChangeDispatchInterface().GetChangeMaskForInterest(
                                    ITransformChangeDispatch::kInterestAnimationWrite)
                              : 0;
    if (IsHuman() && m_AvatarBindingConstant != nullptr && m_AvatarBindingConstant->skeletonPose != nullptr)
        OrreryEngine::Animation::SetHumanTransformPropertyValues(*m_AvatarBindingConstant,
                                                                 *m_AvatarBindingConstant->skeletonPose, 1, mask);
    OrreryEngine::Animation::SetGenericTransformPropertyValues(
        *m_GenericBindingConstant, *m_GenericBindingConstant->controllerBindingConstant->m_DynamicValuesDefault,
        m_ApplyRootMotion ? &root : nullptr, mask);
    // The writes above change the transforms without announcing it; one call at the end queues the
    // whole hierarchy.
    root.QueueChanges();
}

namespace animator_detail
{
// One tree's pass into `target`: its binding update when due, the pass itself, and the
// defaults of what the pass left unwritten. `input` and `result` stay for mixing.
inline void EvaluateTree(AnimationPlayable* playable, const AnimationPlayableEvaluationConstant& c,
                         marionet::animation::AvatarInput* avatarInput, bool rootMotion,
                         marionet::ValueArrayMask* passMask, marionet::animation::AnimationNodeState* target,
                         AnimationPlayableEvaluationInput& input, AnimationPlayableEvaluationOutput& result)
{
    using namespace marionet;
    using namespace marionet::animation;
    // The root motion pass touches the value arrays only when a root transform curve or a gravity
    // weight exists. Otherwise clearing and filling them would be wasted work.
    const bool rootValues = c.m_HasRootTransformValues || c.m_GravityWeightIndex != -1;
    // Memory is brought up to date right before the pass, as a tree may have been changed since
    // the bindings were made.
    if (playable->IsAllocationRequested() || playable->SubtreeNeedsUpdate() || !playable->AreBindingsAllocated())
        playable->UpdateInternalStateRecursive(kBindingsFreeAndAllocate, &c, true);
    input.m_ValuesMask = passMask;
    input.m_AvatarInput = avatarInput;
    input.m_ProcessValues = c.m_GravityWeightIndex != -1;
    result.m_NodeState = target;
    if (rootMotion)
    {
        if (playable->IsPreProcessRequested())
            playable->PreProcessAnimation(&c, nullptr);
        // The target may hold the previous tree or frame, so the motion is cleared before the tree
        // adds its own.
        ClearMotionOutput(target);
        if (rootValues)
            SetValueMask<false>(target->m_ValueMask, false);
        playable->ProcessRootMotion(&c, &input, &result);
    }
    else
    {
        // An empty mask marks the slots as unwritten. What the playables set in it decides which
        // slots get their default below, so a mask left over from earlier would keep old values
        // alive.
        SetValueMask<false>(target->m_ValueMask, false);
        if (c.m_IsHuman)
            ClearHumanPoses(target);
        playable->ProcessAnimation(&c, &input, &result);
    }
    // What no playable of the pass wrote takes its default.
    if ((!rootMotion || rootValues) && c.m_DefaultValues != nullptr && passMask != nullptr)
        marionet::ValueArrayFillUnwritten(c.m_DefaultValues, passMask, target->m_Values, target->m_ValueMask);
}
} // namespace animator_detail

bool Animator::EvaluateBoundPlayables(bool rootMotion, marionet::ValueArrayMask* passMask)
{
    const AnimationPlayableEvaluationConstant& c = m_EvaluationConstant;
    // One tree at full weight, the usual case, evaluates straight into the avatar output
    // without the records of a mix.
    if (m_BoundPlayables.size() == 1)
    {
        const BoundPlayable& only = m_BoundPlayables[0];
        AnimationPlayableOutput* output = only.GetPlayableOutput();
        AnimationPlayable* playable = only.GetAnimationPlayable();
        if (output == nullptr || playable == nullptr)
            return false;
        // The weight must be exactly 1; a single tree at 0.5 takes the mixing path so that its
        // weight has an effect.
        if (output->GetOutputWeight() == 1.0f)
        {
            AnimationPlayableEvaluationInput input;
            AnimationPlayableEvaluationOutput result;
            animator_detail::EvaluateTree(playable, c, m_AvatarInput, rootMotion, passMask, m_NodeState, input, result);
            return true;
        }
    }
    return EvaluateMixedPlayables(rootMotion, passMask);
}

// Out of line: the usual single tree then skips this one's frame setup.
[[gnu::noinline]] bool Animator::EvaluateMixedPlayables(bool rootMotion, marionet::ValueArrayMask* passMask)
{
    using namespace marionet;
    using namespace marionet::animation;
    const AnimationPlayableEvaluationConstant& c = m_EvaluationConstant;
    // The internal controller's tree first; the others are mixed over it.
    struct Weighted
    {
        AnimationPlayable* playable;
        float weight;
    };
    // Up to eight trees fit in this fixed array without an allocation; the ninth and later ones go
    // to the growing list.
    Weighted jobs[8];
    dynamic_array<Weighted> more(kMemTempAlloc);
    size_t count = 0;
    auto add = [&](AnimationPlayable* playable, float weight, bool front)
    {
        if (count < 8)
            jobs[count] = {playable, weight};
        else
            more.push_back({playable, weight});
        // The entry just added at index count trades places with the first: trees A and controller
        // C become C and A. The swap is limited to the fixed array, because jobs[count] does not
        // exist beyond it.
        if (front && count > 0 && count < 8)
            std::swap(jobs[0], jobs[count]);
        ++count;
    };
    for (const BoundPlayable& entry : m_BoundPlayables)
    {
        AnimationPlayableOutput* output = entry.GetPlayableOutput();
        AnimationPlayable* playable = entry.GetAnimationPlayable();
        if (output != nullptr && playable != nullptr)
            add(playable, output->GetOutputWeight(), playable == m_ControllerPlayable);
    }
    if (count == 0)
        return false;
    // Hides the split storage: index 3 reads the fixed array, and index 9 reads entry 1 of the
    // list.
    auto at = [&](size_t i) -> Weighted& { return i < 8 ? jobs[i] : more[i - 8]; };

    // One tree at full weight evaluates straight into the avatar output.
    const bool direct = count == 1 && at(0).weight == 1.0f;
    memory::MemLabelAllocator temporary(kMemTempJobAlloc);
    AnimationNodeState* mixed = nullptr;
    if (!direct)
    {
        // One temporary node state serves all trees in turn. EvaluateTree clears its masks and
        // poses before each, and the result is mixed into m_NodeState before the next tree
        // overwrites it.
        mixed = CreateAnimationNodeState(c.m_ValuesConstant, c.m_HasRootMotion, c.m_IsHuman, c.m_NoBaseHumanPose,
                                         temporary);
        if (mixed == nullptr || mixed->m_Values == nullptr)
        {
            DestroyAnimationNodeState(mixed, temporary);
            return false;
        }
        // The accumulated mask is cleared once here for the pose pass. For the root motion pass
        // ProcessRootMotionStep has already done it where it is needed.
        if (!rootMotion)
            SetValueMask<false>(m_NodeState->m_ValueMask, false);
    }
    AnimationNodeState* target = direct ? m_NodeState : mixed;
    for (size_t i = 0; i < count; ++i)
    {
        AnimationPlayableEvaluationInput input;
        AnimationPlayableEvaluationOutput result;
        animator_detail::EvaluateTree(at(i).playable, c, m_AvatarInput, rootMotion, passMask, target, input, result);
        if (direct)
            continue;
        // The mixers are given the values accumulated so far as their defaults, so a tree is
        // blended over the trees before it.
        input.m_DefaultValuesOverride = m_NodeState->m_Values;
        AnimationPlayableEvaluationOutput accumulated;
        accumulated.m_NodeState = m_NodeState;
        const float weight = at(i).weight;
        if (rootMotion)
        {
            AnimationLayerMixerPlayable::MixRootMotion(&accumulated, &c, &input, &result, weight,
                                                       target->m_MotionFlags != 0);
            if (c.m_HasRootTransformValues)
            {
                SetTransformValueMask(c.m_RootPositionIndex, c.m_RootRotationIndex, c.m_RootScaleIndex,
                                      m_NodeState->m_ValueMask, false);
                AnimationLayerMixerPlayable::MixRootTransformValues(&accumulated, &c, &input, &result, weight);
            }
            if (input.m_ProcessValues)
            {
                SetValueMask<true>(m_NodeState->m_ValueMask, false);
                AnimationLayerMixerPlayable::MixValues<true>(&accumulated, &c, &input, &result, weight);
            }
        }
        else
        {
            // A tree that wrote no human pose is left out, otherwise its cleared pose would pull
            // the result towards nothing.
            if (c.m_IsHuman && target->m_HumanPoseFlags != 0)
                AnimationLayerMixerPlayable::MixHuman(&accumulated, &c, &input, &result, weight);
            AnimationLayerMixerPlayable::MixValues<false>(&accumulated, &c, &input, &result, weight);
        }
    }
    DestroyAnimationNodeState(mixed, temporary);
    return true;
}

// Runs on the main thread before the root motion jobs, which read the step from the avatar input.
void Animator::InitStep(float deltaTime)
{
    if (m_AvatarInput == nullptr)
        return;
    m_AvatarInput->m_DeltaTime = deltaTime;
    m_AvatarInput->m_LinearVelocityBlending = m_LinearVelocityBlending;
    // Skinning reads last frame's global pose no longer.
    if (m_AvatarMemory != nullptr)
        m_AvatarMemory->m_SkeletonPoseOutputReady = false;
}

void Animator::ProcessRootMotionStep()
{
    using namespace marionet::animation;
    // Reset before the first early return, so an animator that cannot be evaluated reports no
    // motion instead of that of the last frame.
    m_DeltaPosition = m_Velocity = m_AngularVelocity = Vector3f(0, 0, 0);
    m_DeltaRotation = Quaternionf(0, 0, 0, 1);
    if (!m_BindingsReady || m_NodeState == nullptr || !m_AvatarDataSetReady)
        return;
    // Every step starts from the transform's current pose. Its lossy scale, the costly part, is
    // read only by the motion steps below and by avatar poses (a skeleton written without
    // transforms, a human's retargeting); without those only the built-in root motion reads
    // the root, its position and rotation. A new avatar sets the whole pose up again.
    Transform& own = *GetGameObject().QueryTransform();
    if (m_EvaluationConstant.m_HasRootMotion || m_EvaluationConstant.m_IsHuman || m_AvatarConstant != nullptr)
        m_AvatarMemory->m_AvatarX = animator_detail::GlobalXToTRS(own);
    else
        animator_detail::GlobalPositionAndRotationToX(own, m_AvatarMemory->m_AvatarX);
    // The accumulated output is cleared here and not per tree, since mixed trees add to it one
    // after another.
    ClearMotionOutput(m_NodeState);
    if (m_EvaluationConstant.m_HasRootTransformValues || m_EvaluationConstant.m_GravityWeightIndex != -1)
        marionet::SetValueMask<false>(m_NodeState->m_ValueMask, false);
    EvaluateBoundPlayables(true, m_RootMotionMask);

    const AnimationPlayableEvaluationConstant& c = m_EvaluationConstant;
    MotionOutput* motion = m_AvatarOutput->m_MotionOutput;
    // Without motion to evaluate, the deltas stay at the zero and identity set above; a bound root
    // curve still has its values from the evaluation.
    if (!(c.m_HasRootMotion || c.m_IsHuman) || motion == nullptr)
        return;
    const float dt = m_AvatarInput->m_DeltaTime;
    motion->m_DeltaTime = dt;
    if (!m_AvatarInput->m_LinearVelocityBlending)
    {
        // The playables mixed displacements: back to velocities over the step.
        if (dt == 0.0f)
            motion->m_Velocity = motion->m_AngularVelocity = ::math::float4(0.0f, 0.0f, 0.0f, 0.0f);
        else
        {
            motion->m_Velocity = ::math::float4(motion->m_Velocity.x() / dt, motion->m_Velocity.y() / dt,
                                                motion->m_Velocity.z() / dt, motion->m_Velocity.w());
            motion->m_AngularVelocity =
                ::math::float4(motion->m_AngularVelocity.x() / dt, motion->m_AngularVelocity.y() / dt,
                               motion->m_AngularVelocity.z() / dt, motion->m_AngularVelocity.w());
        }
    }
    EvaluateAvatarDX(m_AvatarConstant, m_AvatarInput, m_AvatarMemory, m_AvatarWorkspace, m_AvatarOutput);
    const float humanScale = c.m_IsHuman ? m_AvatarConstant->m_Human->m_Scale : 1.0f;
    const ::math::trsX& root = m_AvatarMemory->m_AvatarX;
    const ::math::float4 deltaPosition = MotionOutputGetDeltaPosition(motion);
    // Turns a vector from avatar space into world space. A delta of (0, 0, 1) with a human scale
    // of 0.5 and a root scale of 3 becomes (0, 0, 1.5) before the rotation. Angular velocity is
    // only rotated, as a turn does not depend on size.
    auto toWorld = [&](const ::math::float4& v, bool scaled)
    {
        ::math::float3 local(v.x(), v.y(), v.z());
        if (scaled)
            local = local * humanScale * root.s;
        return animator_detail::ToVector(::math::quatMulVec(root.q, local));
    };
    m_DeltaPosition = toWorld(deltaPosition, true);
    m_DeltaRotation = animator_detail::NormalizedOrIdentity(MotionOutputGetDeltaRotation(motion));
    m_Velocity = toWorld(motion->m_Velocity, true);
    m_AngularVelocity = toWorld(motion->m_AngularVelocity, false);
    // Comes after the deltas because toWorld reads m_AvatarX by reference. ApplyBuiltinRootMotion
    // later takes m_AvatarX as the pose to move to.
    EvaluateAvatarX(m_AvatarConstant, m_AvatarInput, m_AvatarOutput, m_AvatarMemory, m_AvatarWorkspace);
}

void Animator::ApplyOnAnimatorMove()
{
    // Marks the time in which scripts may act on root motion, so each return below has to clear
    // the flag again.
    m_StateFlags |= kInOnAnimatorMove;
    bool sent = false;
    if (GetGameObject().WillHandleMessage(kOnAnimatorMove))
    {
        MessageData none;
        GetGameObject().SendMessageAny(kOnAnimatorMove, none);
        sent = true;
    }
    bool behaviourTookIt = false;
    if (m_HasBehaviours && m_BindingsReady)
    {
        // A behaviour may ask to destroy objects, even this one; immediate destruction is held off
        // while the playables are being walked.
        AutoExecutionRestriction restriction(kDisableImmediateDestruction);
        behaviourTookIt = FireBehaviours(marionet::statemachine::kOnStateMove);
    }
    // The callbacks above can disable or rebind the animator, so the data is tested again before
    // it is read.
    if (!m_BindingsReady || m_GenericBindingConstant == nullptr || m_NodeState == nullptr ||
        m_NodeState->m_Values == nullptr || !m_AvatarDataSetReady)
    {
        m_StateFlags &= ~kInOnAnimatorMove;
        return;
    }
    const OrreryEngine::Animation::AnimatorGenericBindingConstant& bound = *m_GenericBindingConstant;
    const bool physics = m_UpdateMode == kUpdateAnimatePhysics;
    const marionet::animation::MotionOutput* motion = m_AvatarOutput->m_MotionOutput;
    if (m_EvaluationConstant.m_ApplyMotionX &&
        ((motion != nullptr && m_HasMotionCurves) || m_EvaluationConstant.m_IsHuman))
    {
        // The graph places the root itself.
        Transform& own = *GetGameObject().QueryTransform();
        own.SetLocalPosition(animator_detail::ToVector(motion->m_MotionX.t));
        own.SetLocalRotation(animator_detail::NormalizedOrIdentity(motion->m_MotionX.q));
        OrreryEngine::Animation::SetGenericRootTransformPropertyValues(bound, *m_NodeState->m_Values, GetAvatarRoot(),
                                                                       true, physics);
        m_StateFlags &= ~kInOnAnimatorMove;
        return;
    }
    // A script's "OnAnimatorMove" takes the root motion over entirely.
    if (!sent && !behaviourTookIt && m_ApplyRootMotion)
        ApplyBuiltinRootMotion();
    if (m_BindingsReady)
    {
        // With root motion applied, position and rotation belong to the root motion, so only a
        // bound scale still has to be written. Otherwise a curve on any of the three is enough.
        const bool rootBound = m_ApplyRootMotion ? bound.rootScaleIndex != -1
                                                 : bound.rootPositionIndex != -1 || bound.rootRotationIndex != -1 ||
                                                       bound.rootScaleIndex != -1;
        if (rootBound)
            OrreryEngine::Animation::SetGenericRootTransformPropertyValues(bound, *m_NodeState->m_Values,
                                                                           GetAvatarRoot(), m_ApplyRootMotion, physics);
    }
    m_StateFlags &= ~kInOnAnimatorMove;
}

void Animator::ApplyBuiltinRootMotion()
{
    if (!m_BindingsReady || !m_AvatarDataSetReady)
        return;
    const ::math::trsX& root = m_AvatarMemory->m_AvatarX;
    RootMotionData data;
    data.deltaPosition = m_DeltaPosition;
    data.targetRotation = animator_detail::NormalizedOrIdentity(root.q);
    data.gravityWeight =
        m_AvatarOutput->m_MotionOutput != nullptr ? m_AvatarOutput->m_MotionOutput->m_GravityWeight : 0.0f;
    data.didApply = false;
    // The data travels by pointer, so a component that receives the message can move itself and
    // set didApply. The transform is then left to that component.
    MessageData message;
    message.SetData(&data, GetBuiltinType(kBuiltinType_RootMotionData));
    GetGameObject().SendMessageAny(kOnAnimatorMoveBuiltin, message);
    if (data.didApply)
        return;
    const Vector3f zero(0, 0, 0);
    // Without velocity the transform is not written, so a standing animator does not drift from
    // rounding or get marked as changed.
    if (m_Velocity == zero && m_AngularVelocity == zero)
        return;
    // A body or character controller would have moved itself; the transform takes the root's pose.
    Transform& own = *GetGameObject().QueryTransform();
    Vector3f position = animator_detail::ToVector(root.t);
    Quaternionf rotation = data.targetRotation;
    if (Transform* parent = own.GetParent())
    {
        // The root pose is in world space and the write is local. Under an unrotated, unscaled
        // parent at (1, 0, 0), a world position of (3, 0, 0) becomes (2, 0, 0).
        position = parent->InverseTransformPoint(position);
        rotation = Normalize(Inverse(parent->GetRotation()) * rotation);
    }
    const uint64_t mask = m_UpdateMode == kUpdateAnimatePhysics
                              ? GetTransformChangeDispatchInterface().GetChangeMaskForInterest(
                                    ITransformChangeDispatch::kInterestAnimationWrite)
                              : 0;
    // Position and rotation are compared on their own, so only what really changed is written, and
    // a change is queued only when there is one.
    const bool moved = own.GetLocalPosition() != position;
    const bool turned = !(own.GetLocalRotation() == rotation);
    if (moved)
        own.SetLocalPositionWithoutNotification(position, mask);
    if (turned)
        own.SetLocalRotationWithoutNotification(rotation, mask);
    if (moved || turned)
        own.QueueChanges();
}

void Animator::ProcessAnimationsStep()
{
    // Uses the animation mask, which leaves out the root slots, so the values the first pass gave
    // them are not the business of this pass.
    if (m_BindingsReady && m_NodeState != nullptr)
        EvaluateBoundPlayables(false, m_AnimationMask);
}

void Animator::RetargetStep()
{
    // Called for the human animators only. The last argument tells whether nothing but
    // single-layer controllers is playing.
    if (m_BindingsReady && m_AvatarDataSetReady)
        marionet::animation::EvaluateAvatarRetarget(m_AvatarConstant, m_AvatarInput, m_AvatarOutput, m_AvatarMemory,
                                                    m_AvatarWorkspace, HasOnlySingleLayeredController());
}

void Animator::IKStep()
{
    // UpdateAvatars raises m_IKActive for the shared pass and then sets it per layer, so animators
    // without IK on the current layer drop out here.
    if (!m_BindingsReady || !m_AvatarDataSetReady || !m_AvatarWorkspace->m_IKActive)
        return;
    // Read again because root motion or a callback may have moved the transform since the first
    // pass.
    m_AvatarMemory->m_AvatarX = animator_detail::GlobalXToTRS(*GetGameObject().QueryTransform());
    marionet::animation::EvaluateAvatarIK(m_AvatarConstant, m_AvatarInput, m_AvatarOutput, m_AvatarMemory,
                                          m_AvatarWorkspace, m_AvatarWorkspace->m_IKHintsFromPose);
    marionet::animation::EvaluateAvatarEnd(m_AvatarConstant, m_AvatarInput, m_AvatarOutput, m_AvatarMemory,
                                           m_AvatarWorkspace);
}

bool Animator::ApplyOnAnimatorIK(int32_t layer)
{
    bool wanted = false;
    // One controller with IK on this layer is enough, and the search stops there. The unsigned
    // comparison turns away layers the controller does not have, including negative ones.
    for (size_t i = 0; i < m_ControllerPlayables.size() && m_BindingsReady && !wanted; ++i)
    {
        const AnimatorControllerPlayable* playable = m_ControllerPlayables[i];
        const marionet::animation::ControllerConstant* controller =
            playable->IsInitialized() ? playable->GetMemory().m_ControllerConstant : nullptr;
        wanted = controller != nullptr && uint32_t(layer) < controller->m_LayerCount &&
                 controller->m_LayerArray[layer]->m_IKPass;
    }
    if (!wanted)
        return false;
    m_StateFlags |= kInOnAnimatorIK;
    if (GetGameObject().WillHandleMessage(kOnAnimatorIK))
    {
        MessageData message;
        message.SetData(layer, TypeOf<int>());
        GetGameObject().SendMessageAny(kOnAnimatorIK, message);
    }
    if (m_HasBehaviours && m_BindingsReady)
    {
        AutoExecutionRestriction restriction(kDisableImmediateDestruction);
        FireBehaviours(marionet::statemachine::kOnStateIK);
    }
    m_StateFlags &= ~kInOnAnimatorIK;
    // True even if no handler was found: the layer wants its IK pass, and UpdateAvatars uses the
    // answer to solve and write this animator once more.
    return true;
}

void Animator::WriteStep()
{
    if (!m_BindingsReady || m_NodeState == nullptr || m_NodeState->m_Values == nullptr ||
        m_GenericBindingConstant == nullptr)
        return;
    // One write per request: after the humanoid write only a per-layer IK call asks again.
    if (m_AvatarWorkspace != nullptr)
    {
        if (!m_AvatarWorkspace->m_OutputPending)
            return;
        m_AvatarWorkspace->m_OutputPending = false;
    }
    Transform& root = GetAvatarRoot();
    const uint64_t mask = m_UpdateMode == kUpdateAnimatePhysics
                              ? GetTransformChangeDispatchInterface().GetChangeMaskForInterest(
                                    ITransformChangeDispatch::kInterestAnimationWrite)
                              : 0;
    // Without child transforms the pose is computed as a whole skeleton, and only the exposed
    // transforms are written.
    if (!m_HasTransformHierarchy)
    {
        WriteSkeletonPose(mask);
        return;
    }
    // The root node is the animator's own place, set by root motion.
    if (m_EvaluationConstant.m_IsHuman && m_AvatarBindingConstant != nullptr && m_AvatarOutput != nullptr &&
        m_AvatarOutput->m_SkeletonPose != nullptr)
        OrreryEngine::Animation::SetHumanTransformPropertyValues(*m_AvatarBindingConstant,
                                                                 *m_AvatarOutput->m_SkeletonPose, 1, mask);
    // The root took its own slots in the first pass.
    // Queued once per animator by the property step, on the main thread.
    OrreryEngine::Animation::SetGenericTransformPropertyValues(*m_GenericBindingConstant, *m_NodeState->m_Values, &root,
                                                               mask);
}

void Animator::WriteSkeletonPose(uint64_t mask)
{
    using namespace marionet;
    const animation::AvatarConstant* avatar = m_AvatarConstant;
    animation::AvatarOutput* output = m_AvatarOutput;
    const animation::ControllerBindingConstant* bound = m_GenericBindingConstant->controllerBindingConstant;
    if (avatar == nullptr || avatar->m_AvatarSkeleton.IsNull() || avatar->m_AvatarSkeleton->m_Count == 0 ||
        avatar->m_AvatarSkeletonPose.IsNull() || output == nullptr || output->m_SkeletonPose == nullptr ||
        output->m_SkeletonPoseAffine == nullptr || bound == nullptr)
        return;
    const bool human = avatar->isHuman();
    skeleton::SkeletonPose& local = *output->m_SkeletonPose;
    // Turns the animated values into a local pose, with the avatar's skeleton pose as a base. For
    // a human avatar the reverse index array is passed too, since the retargeted bones are already
    // in the output pose.
    animation::SkeletonPoseFromValue(*avatar->m_AvatarSkeleton, *avatar->m_AvatarSkeletonPose, *m_NodeState->m_Values,
                                     bound->m_SkeletonTQSMap, local,
                                     human ? avatar->m_HumanSkeletonReverseIndexArray.Get() : nullptr, false);
    // The root node of a non-human skeleton takes the animator's own pose, so the global pose
    // below comes out in world space.
    if (!human)
        local.m_X[0] = m_AvatarMemory->m_AvatarX;
    // The local pose is copied and made global in place, so the exposed transforms can be given
    // both forms.
    skeleton::SkeletonPoseCopy(&local, output->m_SkeletonPoseAffine);
    skeleton::SkeletonPoseComputeGlobal(avatar->m_AvatarSkeleton.Get(), output->m_SkeletonPoseAffine,
                                        output->m_SkeletonPoseAffine);
    if (m_AvatarBindingConstant != nullptr)
        OrreryEngine::Animation::SetExposedSkeletonTransforms(
            *avatar, *m_GenericBindingConstant, local, *output->m_SkeletonPoseAffine, *m_AvatarBindingConstant, mask);
    // Tells the readers of the global pose that this frame's result is there; InitStep lowers the
    // flag again at the start of the next update.
    m_AvatarMemory->m_SkeletonPoseOutputReady = true;
}

void Animator::PrepareAnimationEvents()
{
    // While the events are being fired the list is being walked, so a nested update must not add
    // to it.
    if ((m_StateFlags & kFiringEvents) != 0)
        return;
    for (const BoundPlayable& entry : m_BoundPlayables)
        if (AnimationPlayable* playable = entry.GetAnimationPlayable())
            playable->PrepareAnimationEvents(1.0f, m_EventInfos);
}

void Animator::FireAnimationEvents()
{
    // A handler that updates the animator again would otherwise fire the same gathered events a
    // second time.
    if ((m_StateFlags & kFiringEvents) != 0)
        return;
    m_StateFlags |= kFiringEvents;
    // A handler may rebuild the component; what it gathered is then stale.
    for (size_t i = 0; i < m_EventInfos.size() && m_BindingsReady; ++i)
        if (m_EventInfos[i].m_Clip != nullptr)
            ::FireAnimationEvents(m_EventInfos[i], *this);
    m_EventInfos.clear();
    m_StateFlags &= ~kFiringEvents;
}

void Animator::WriteProperties(float deltaTime)
{
    if (GetGameObjectPtr() == nullptr || !GetGameObject().IsActive())
        return;
    // While this flag is up, CreateObject and ClearObject return at once, so the bindings and
    // values passed to the setters stay alive even if a written property wakes another component.
    m_StateFlags |= kWritingProperties;
    // A property write may re-awake a component whose handler rebuilds this animator.
    if (m_BindingsReady && m_GenericBindingConstant != nullptr && m_NodeState != nullptr &&
        m_NodeState->m_Values != nullptr)
        OrreryEngine::Animation::SetGenericFloatPropertyValues(*m_GenericBindingConstant, *m_NodeState->m_Values);
    if (m_BindingsReady)
    {
        if (m_GenericBindingConstant != nullptr && m_NodeState != nullptr && m_NodeState->m_Values != nullptr)
        {
            OrreryEngine::Animation::SetGenericPPtrPropertyValues(*m_GenericBindingConstant, *m_NodeState->m_Values);
            OrreryEngine::Animation::SetGenericIntPropertyValues(*m_GenericBindingConstant, *m_NodeState->m_Values);
        }
        // The transform writes of the jobs were not announced; here, back on the main thread, they
        // are queued once for the animator.
        GetGameObject().QueryTransform()->QueueChanges();
        if (m_AvatarMemory != nullptr)
            marionet::animation::UpdateAvatarMemoryFirstEvalFlag(m_AvatarMemory, deltaTime);
    }
    m_StateFlags &= ~kWritingProperties;
}

namespace animator_detail
{
// The animators of a pass, each once, in output order, with the step its graph was prepared with.
struct PassJob
{
    Animator* animator;
    float deltaTime;
    bool fireEvents;
};

// Builds the job list of one pass and prepares each animator on the way. This has to happen before
// the jobs are scheduled, as Prepare may create playables and bindings.
void BuildJobs(const dynamic_array<PlayableOutput*>& outputs, dynamic_array<PassJob>& jobs, bool rootMotionPass,
               bool force)
{
    // Main thread only: a new number per job list; 0 is what a new animator holds.
    static uint32_t s_PassStamp = 0;
    // After the counter overflows, 0 is skipped: the first increment gives 0 and the second gives
    // 1. With a stamp of 0, a new animator would look as if it were already listed.
    const uint32_t stamp = ++s_PassStamp != 0 ? s_PassStamp : ++s_PassStamp;
    jobs.reserve(jobs.size() + outputs.size()); // at most one job an output: no regrowth on the way
    for (PlayableOutput* output : outputs)
    {
        AnimationPlayableOutput* animation = static_cast<AnimationPlayableOutput*>(output);
        if (animation == nullptr || animation->GetTargetAnimator() == nullptr ||
            animation->GetSourcePlayableUnsafe() == nullptr)
            continue;
        Animator* animator = animation->GetTargetAnimator()->GetAnimator();
        // Prepare stands last in the condition, so animators outside the manager are not built
        // unless the caller forces it.
        if (animator == nullptr || !(animator->IsAddedToManager() || force) || !animator->Prepare())
            continue;
        // Culled animators: the root-motion pass still runs (completely culled ones
        // only until their first evaluation), the animation pass does not.
        if (!animator->IsVisible())
        {
            if (!rootMotionPass)
                continue;
            const marionet::animation::AvatarMemory* memory = animator->GetAvatarMemory();
            if (animator->GetCullingMode() == Animator::kCullCompletely && (memory == nullptr || !memory->m_FirstEval))
                continue;
        }
        // Several outputs may drive one animator: it gets one job.
        if (!animator->ListInPass(stamp))
            continue;
        jobs.push_back({animator, 0.0f, animator->HasClipEvents()});
    }
    // d is the step the first output's graph was prepared with; the unscaled mode takes the wall clock's.
    const PlayableGraph* graph = outputs.empty() || outputs[0] == nullptr ? nullptr : outputs[0]->GetGraph();
    const float d = graph != nullptr ? float(graph->GetLastDeltaTime()) : 0.0f;
    // The steps are filled in after the list is complete, because the unscaled mode of an animator
    // can replace the graph's step.
    for (PassJob& job : jobs)
        job.deltaTime = PassDeltaTime(*job.animator, d);
}

// Job families: one animator per index; the main thread waits on each before its next step.
void RootMotionJob(void* userData, unsigned index)
{
    const PassJob& job = (*static_cast<dynamic_array<PassJob>*>(userData))[index];
    job.animator->ProcessRootMotionStep();
    // Without clip events the walk gathers nothing: the leaf weights it keeps only matter to
    // clips with events, and gaining such a clip rebinds, which starts those weights afresh.
    if (job.fireEvents)
        job.animator->PrepareAnimationEvents();
}
void AnimationsJob(void* userData, unsigned index)
{
    (*static_cast<dynamic_array<PassJob>*>(userData))[index].animator->ProcessAnimationsStep();
}
void RetargetJob(void* userData, unsigned index)
{
    (*static_cast<dynamic_array<Animator*>*>(userData))[index]->RetargetStep();
}
void IKJob(void* userData, unsigned index)
{
    (*static_cast<dynamic_array<Animator*>*>(userData))[index]->IKStep();
}

void RunFamily(JobForEachFunc* function, void* userData, size_t count)
{
    if (count == 0)
        return;
    // Waits for the whole family before it returns. The user data can therefore live on the
    // caller's stack, and the next step sees finished results.
    JobFence fence;
    ScheduleJobForEachInternal(fence, function, userData, int(count), nullptr, kHighJobPriority);
    CompleteFenceInternal(fence);
}

// Animators grouped by the hierarchy they write: groups run in parallel, the
// animators of one group one after another in pass order.
struct WriteGroups
{
    dynamic_array<Animator*> animators{kMemTempAlloc};
    dynamic_array<uint32_t> starts{kMemTempAlloc}; // group g is [starts[g], starts[g + 1])
};

// Each animator's hierarchy, in pass order: what the grouping is a function of.
struct WriteKey
{
    uintptr_t hierarchy;
    Animator* animator;
    bool operator==(const WriteKey& other) const { return hierarchy == other.hierarchy && animator == other.animator; }
};

// The last grouping a call site made, for a pass of up to kCapacity animators: while the
// pass lists the same animators over the same hierarchies, in the same order, the grouping
// is the same. Main thread only; fixed storage, so nothing is allocated or left at exit.
struct WriteGroupsCache
{
    static constexpr size_t kCapacity = 512;
    size_t count = 0;
    bool valid = false;
    WriteKey keys[kCapacity];
    Animator* animators[kCapacity];
    uint32_t starts[kCapacity + 1];
    size_t groupCount = 0;
};

// Two animators in one hierarchy must not write it at the same time. For animators 1, 2, 3 over
// hierarchies A, B, A, with A sorted first, the order becomes 1, 3, 2 and the starts are 0, 2, 3:
// group 0 holds 1 and 3, group 1 holds 2.
void BuildWriteGroups(const dynamic_array<Animator*>& animators, WriteGroups& groups, WriteGroupsCache& cache)
{
    // Each animator's hierarchy looked up once, then a stable sort by it: pass order within a group.
    dynamic_array<WriteKey> keyed(kMemTempAlloc);
    keyed.reserve(animators.size());
    for (Animator* animator : animators)
        keyed.push_back(
            {reinterpret_cast<uintptr_t>(animator->GetGameObject().QueryTransform()->GetTransformAccess().hierarchy),
             animator});
    // The comparison is by pass order as well as content, so a changed order or a moved animator
    // builds the groups anew.
    if (cache.valid && cache.count == keyed.size() && std::equal(keyed.begin(), keyed.end(), cache.keys))
    {
        // Copied: a script called between the write loops may update animators and refill the cache.
        groups.animators.resize_initialized(cache.count);
        std::copy(cache.animators, cache.animators + cache.count, groups.animators.begin());
        groups.starts.resize_initialized(cache.groupCount + 1);
        std::copy(cache.starts, cache.starts + cache.groupCount + 1, groups.starts.begin());
        return;
    }
    // A pass larger than the fixed storage turns the cache off, so an old grouping cannot be
    // mistaken for this one.
    cache.valid = keyed.size() <= WriteGroupsCache::kCapacity;
    if (cache.valid)
    {
        // The keys are stored before the sort, because the next pass is compared in its unsorted
        // order.
        std::copy(keyed.begin(), keyed.end(), cache.keys);
        cache.count = keyed.size();
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const WriteKey& a, const WriteKey& b) { return a.hierarchy < b.hierarchy; });
    groups.animators.resize_initialized(keyed.size());
    groups.starts.reserve(keyed.size() + 1);
    for (size_t i = 0; i < keyed.size(); ++i)
    {
        groups.animators[i] = keyed[i].animator;
        if (i == 0 || keyed[i].hierarchy != keyed[i - 1].hierarchy)
            groups.starts.push_back(uint32_t(i));
    }
    // The closing entry lets group g read its end from starts[g + 1]. An empty list gives a single
    // 0 and so no groups at all.
    groups.starts.push_back(uint32_t(groups.animators.size()));
    if (cache.valid)
    {
        std::copy(groups.animators.begin(), groups.animators.end(), cache.animators);
        std::copy(groups.starts.begin(), groups.starts.end(), cache.starts);
        cache.groupCount = groups.starts.size() - 1;
    }
}

void WriteJob(void* userData, unsigned index)
{
    const WriteGroups& groups = *static_cast<const WriteGroups*>(userData);
    // The animators of one group share a hierarchy and are written one after another in pass
    // order, so a later one wins where two write the same transform.
    for (uint32_t i = groups.starts[index]; i < groups.starts[index + 1]; ++i)
        if (groups.animators[i]->GetBindingsReady())
            groups.animators[i]->WriteStep();
}

void WriteLoop(WriteGroups& groups)
{
    RunFamily(&WriteJob, &groups, groups.starts.empty() ? 0 : groups.starts.size() - 1);
}
} // namespace animator_detail

void Animator::UpdateAvatars(const dynamic_array<PlayableOutput*>& outputs, bool firstPass, bool secondPass, bool force)
{
    using animator_detail::PassJob;
    if (firstPass)
    {
        // An animator with nothing to evaluate still gets its data built.
        for (PlayableOutput* output : outputs)
        {
            AnimationPlayableOutput* animation = static_cast<AnimationPlayableOutput*>(output);
            if (animation != nullptr && animation->GetSourcePlayableUnsafe() == nullptr)
                if (Animator* animator = animation->GetTargetAnimator() != nullptr
                                             ? animation->GetTargetAnimator()->GetAnimator()
                                             : nullptr)
                    animator->Prepare();
        }
        dynamic_array<PassJob> jobs(kMemTempAlloc);
        animator_detail::BuildJobs(outputs, jobs, true, force);
        // The step has to be in the avatar input before the jobs start, since the root motion
        // turns displacements into velocities with it.
        for (const PassJob& job : jobs)
            job.animator->InitStep(job.deltaTime);
        // All animators finish their root motion before the first script runs, so a handler does
        // not meet another animator in the middle of its evaluation.
        animator_detail::RunFamily(&animator_detail::RootMotionJob, &jobs, jobs.size());
        {
            AutoExecutionRestriction restriction(kDisableImmediateDestruction);
            for (const PassJob& job : jobs)
                if (job.fireEvents && job.animator->GetBindingsReady())
                    job.animator->FireAnimationEvents();
            // Animation events go out for all animators before the state messages do. The bindings
            // are tested for each one, as an earlier handler may have torn them down.
            for (const PassJob& job : jobs)
                if (job.animator->HasStateMachineBehaviours() && job.animator->GetBindingsReady())
                    job.animator->FireBehaviours(marionet::statemachine::kOnStateEnter |
                                                 marionet::statemachine::kOnStateExit |
                                                 marionet::statemachine::kOnStateUpdate);
        }
        for (const PassJob& job : jobs)
        {
            Animator& animator = *job.animator;
            animator.ClearFirstEvaluationFlag();
            if (!animator.GetBindingsReady())
                continue;
            animator.ApplyOnAnimatorMove();
            // A culled animator gets no second pass, where WriteProperties would update this flag.
            // Without the update here, a completely culled animator would keep running its root
            // motion as if it had not been evaluated yet.
            if (!animator.IsVisible() && animator.m_AvatarMemory != nullptr)
                marionet::animation::UpdateAvatarMemoryFirstEvalFlag(animator.m_AvatarMemory, job.deltaTime);
        }
    }
    if (secondPass)
    {
        dynamic_array<PassJob> jobs(kMemTempAlloc);
        animator_detail::BuildJobs(outputs, jobs, false, force);
        dynamic_array<Animator*> humans(kMemTempAlloc);
        int32_t layers = 0;
        for (const PassJob& job : jobs)
        {
            Animator& animator = *job.animator;
            // The per-layer IK loop below runs up to the largest layer count of the pass;
            // animators with fewer layers answer false for the rest.
            layers = std::max(layers, animator.GetMaxLayerCount());
            marionet::animation::AvatarWorkspace* workspace = animator.m_AvatarWorkspace;
            if (workspace == nullptr)
                continue;
            // Asks for one write of the pose. WriteStep lowers the flag when it has written, which
            // keeps the later write loops from repeating it.
            workspace->m_OutputPending = true;
            if (animator.IsHuman())
            {
                humans.push_back(&animator);
                workspace->m_IKHintsFromPose = true;
                workspace->m_IKActive = true;
            }
        }
        dynamic_array<Animator*> all(kMemTempAlloc);
        all.reserve(jobs.size());
        for (const PassJob& job : jobs)
            all.push_back(job.animator);
        animator_detail::WriteGroups allGroups, humanGroups;
        // One cache a call site: the two lists differ.
        static animator_detail::WriteGroupsCache s_AllCache, s_HumanCache;
        // The groups are built on the main thread before the jobs, so the write jobs only read
        // them.
        animator_detail::BuildWriteGroups(all, allGroups, s_AllCache);
        animator_detail::BuildWriteGroups(humans, humanGroups, s_HumanCache);
        // The families depend on each other: the values are evaluated first, retargeting turns
        // them into a human pose, and IK corrects that pose before it is written.
        animator_detail::RunFamily(&animator_detail::AnimationsJob, &jobs, jobs.size());
        animator_detail::RunFamily(&animator_detail::RetargetJob, &humans, humans.size());
        animator_detail::RunFamily(&animator_detail::IKJob, &humans, humans.size());
        // Human animators are written before the layer loop, so an "OnAnimatorIK" handler reads
        // transforms that already hold this frame's pose.
        animator_detail::WriteLoop(humanGroups);
        for (int32_t layer = 0; layer < layers && !humans.empty(); ++layer)
        {
            // The callbacks run one by one on the main thread for the whole layer; only then do
            // the jobs solve and write it.
            for (Animator* animator : humans)
            {
                const bool called = animator->GetBindingsReady() && animator->ApplyOnAnimatorIK(layer);
                if (animator->GetBindingsReady() && animator->m_AvatarWorkspace != nullptr)
                {
                    // The hints come from the pose only in the shared solve. In the layer rounds
                    // the solve and the write happen only for an animator whose layer has an IK
                    // pass.
                    animator->m_AvatarWorkspace->m_IKHintsFromPose = false;
                    animator->m_AvatarWorkspace->m_IKActive = called;
                    animator->m_AvatarWorkspace->m_OutputPending = called;
                }
            }
            animator_detail::RunFamily(&animator_detail::IKJob, &humans, humans.size());
            animator_detail::WriteLoop(humanGroups);
        }
        // Writes what is still pending. Human animators had their flag lowered above, so in effect
        // this is the write of the others.
        animator_detail::WriteLoop(allGroups);
        AutoExecutionRestriction restriction(kDisableImmediateDestruction);
        // Properties come last and on the main thread, because setting them can run foreign code
        // that must not overlap with the write jobs.
        for (const PassJob& job : jobs)
            job.animator->WriteProperties(job.deltaTime);
    }
}

void Animator::BatchedFKPass(const dynamic_array<PlayableOutput*>& outputs)
{
    // The force argument is false, so only animators added to the manager take part.
    UpdateAvatars(outputs, true, false, false);
}

void Animator::BatchedIKPass(const dynamic_array<PlayableOutput*>& outputs)
{
    UpdateAvatars(outputs, false, true, false);
}
