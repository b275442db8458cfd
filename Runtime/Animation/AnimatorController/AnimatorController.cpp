/*
 * Loads, checks, hands out and frees the data of one controller asset. Transfer reads the constant
 * and its lists, then validates the constant against the clip count; AwakeFromLoad registers the
 * clips and builds the set bindings over them. A changed or deleted clip arrives as a message,
 * which notifies the users and then rebuilds those bindings. SetAsset and ClearAsset drop the
 * bindings, and a rebuild does nothing while they are null, so only the next awake makes them
 * again.
 */
#include "Runtime/Animation/AnimatorController/AnimatorController.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Messages.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/marionet/animation/ControllerTransfer.h"

namespace
{
// A sorted vector stored as a "map", read in stored order (stored data lists
// its keys in order already).
template <class Container> struct StoredOrderMap
{
    // Held by reference: a read through the wrapper fills the wrapped vector itself, so the
    // wrapper must not outlive it.
    Container& items;
};
} // namespace

template <class Container>
struct SerializeTraits<StoredOrderMap<Container>> : SerializeTraitsBase<StoredOrderMap<Container>>
{
    static constexpr bool kIsContainer = true;
    // The type is still named "map", although the items travel through the array path below.
    static const char* GetTypeString() { return "map"; }
    template <class TransferFunction> static void Transfer(StoredOrderMap<Container>& map, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(map.items);
    }
};

template <class TransferFunction> void StateMachineBehaviourVectorDescription::Transfer(TransferFunction& transfer)
{
    // Binds to the vector inside the sorted map, so pairs are transferred in place instead of
    // being inserted by key. Nothing sorts them afterwards; lookups depend on the stored order.
    StoredOrderMap<std::vector<std::pair<StateKey, StateRange>, stl_allocator<std::pair<StateKey, StateRange>>>> ranges{
        m_StateMachineBehaviourRanges.get_container()};
    transfer.Transfer(ranges, "m_StateMachineBehaviourRanges");
    transfer.Transfer(m_StateMachineBehaviourIndices, "m_StateMachineBehaviourIndices");
    transfer.Align();
}

AnimatorController::AnimatorController(MemLabelId label, ObjectCreationMode mode)
    : RuntimeAnimatorController(label, mode), m_Allocator(4096, label)
{
}

AnimatorController::~AnimatorController()
{
    // The bindings come from m_BindingsAllocator, so they need this call of their own; the
    // constant lives in m_Allocator and goes with it.
    OrreryEngine::Animation::DestroyAnimationSetBindings(m_AnimationSetBindings, m_BindingsAllocator);
}

namespace
{
void OnClipChanged(Object* receiver, int, MessageData&)
{
    AnimatorController& controller = *static_cast<AnimatorController*>(receiver);
    // Users are told while the old bindings still exist, because the rebuild on the next line
    // frees what they may be pointing to.
    controller.NotifyObjectUsers(kDidModifyAnimatorController);
    controller.RebuildAnimationSetBindings();
}
} // namespace

void AnimatorController::InitializeClass()
{
    // Both messages share one handler, since a changed clip and a deleted one equally outdate
    // bindings built over it.
    MessageHandler::Get().RegisterMessageCallback(TypeOf<AnimatorController>(), kDidModifyMotion, &OnClipChanged,
                                                  nullptr);
    MessageHandler::Get().RegisterMessageCallback(TypeOf<AnimatorController>(), kDidDeleteMotion, &OnClipChanged,
                                                  nullptr);
    // Until the animator's class initialisation takes them over.
    marionet::animation::ControllerConstant::InitializeClass();
}

// The order of the calls, including each Align, is the stored layout; moving one changes the data
// format.
template <class TransferFunction> void AnimatorController::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(5);
    transfer.Align();
    // Compiled only for transfer types that offer SetUserData. It has to precede the blob, so that
    // the constant can be placed in the asset's own allocator.
    if constexpr (requires { transfer.SetUserData(nullptr); })
        transfer.SetUserData(static_cast<marionet::memory::Allocator*>(&m_Allocator));
    TransferBlobSerialize(m_Controller, "m_Controller", m_ControllerSize, "m_ControllerSize", transfer);
    transfer.Transfer(m_TOS, "m_TOS");
    transfer.Transfer(m_AnimationClips, "m_AnimationClips");
    transfer.Align();
    transfer.Transfer(m_StateMachineBehaviourVectorDescription, "m_StateMachineBehaviourVectorDescription");
    transfer.Transfer(m_StateMachineBehaviours, "m_StateMachineBehaviours");
    transfer.Align();
    transfer.Transfer(m_MultiThreadedStateMachine, "m_MultiThreadedStateMachine", kTransferReferenceOrStringArray);
    transfer.Align();
    // Must stay below the read of m_AnimationClips, whose size the check takes. A constant that
    // fails keeps its pointer in m_Controller, and GetAsset returns null because of the flag.
    if (transfer.IsReading() && m_Controller != nullptr)
    {
        // The evaluation indexes by the stored indices: a constant whose indices
        // leave their arrays is not handed out.
        m_ControllerValid =
            marionet::animation::IsControllerConstantValid(*m_Controller, uint32_t(m_AnimationClips.size()));
        if (!m_ControllerValid)
            ErrorStringMsg("The controller constant of '%s' is damaged and is not used", GetName());
    }
}

void AnimatorController::AwakeFromLoad(AwakeFromLoadMode)
{
    // Bindings are built once per loaded constant, over the clips it plays.
    if (m_AnimationSetBindings != nullptr || m_Controller == nullptr)
        return;
    // Reached only while no bindings exist, so a repeated awake neither registers the clips nor
    // builds a second time.
    RegisterAnimationClips();
    m_AnimationSetBindings = OrreryEngine::Animation::CreateAnimationSetBindings(m_AnimationClips, m_BindingsAllocator);
}

void AnimatorController::RebuildAnimationSetBindings()
{
    if (m_AnimationSetBindings == nullptr)
        return; // built when the constant is awoken
    // Frees the old bindings before making new ones: a pointer taken earlier from
    // GetAnimationSetBindings is invalid after this call and must be fetched again.
    OrreryEngine::Animation::DestroyAnimationSetBindings(m_AnimationSetBindings, m_BindingsAllocator);
    m_AnimationSetBindings = OrreryEngine::Animation::CreateAnimationSetBindings(m_AnimationClips, m_BindingsAllocator);
}

void AnimatorController::MainThreadCleanup()
{
    ClearAsset();
    Super::MainThreadCleanup();
}

void AnimatorController::ClearAsset()
{
    OrreryEngine::Animation::DestroyAnimationSetBindings(m_AnimationSetBindings, m_BindingsAllocator);
    m_AnimationSetBindings = nullptr;
    // Only the pointer is dropped here. The constant is not deleted on its own, because the Reset
    // below releases its memory along with the rest of the allocator.
    m_Controller = nullptr;
    // True is the state of an empty asset; GetAsset still returns null, now through m_Controller.
    m_ControllerValid = true;
    m_TOS.clear();
    m_Allocator.Reset();
    m_AnimationClips.clear();
    m_StateMachineBehaviours.clear();
    m_StateMachineBehaviourVectorDescription.Clear();
    m_MultiThreadedStateMachine = true;
}

bool AnimatorController::SetAsset(marionet::animation::ControllerConstant* controller, uint32_t size,
                                  std::map<uint32_t, core::string> names,
                                  const dynamic_array<PPtr<AnimationClip>>& clips)
{
    // Bindings over the previous clips go first, as the clip list is about to be replaced.
    // GetAnimationSetBindings returns null from here until the next awake.
    OrreryEngine::Animation::DestroyAnimationSetBindings(m_AnimationSetBindings, m_BindingsAllocator);
    m_AnimationSetBindings = nullptr;
    m_Controller = controller;
    m_ControllerSize = size;
    m_TOS = std::move(names);
    m_AnimationClips = clips;
    // Null counts as valid, so setting no controller returns true. The clips are assigned above
    // because their count is an input of the check.
    m_ControllerValid = controller == nullptr ||
                        marionet::animation::IsControllerConstantValid(*controller, uint32_t(m_AnimationClips.size()));
    if (!m_ControllerValid)
        ErrorStringMsg("The controller constant of '%s' is damaged and is not used", GetName());
    return m_ControllerValid;
}

core::string AnimatorController::StringFromID(uint32_t id) const
{
    const auto found = m_TOS.find(id);
    return found != m_TOS.end() ? found->second : core::string();
}

dynamic_array<PPtr<AnimationClip>> AnimatorController::GetAnimationClipsToRegister() const
{
    // Returned as a copy, so the caller's list is unaffected when ClearAsset or SetAsset later
    // changes the member.
    return dynamic_array<PPtr<AnimationClip>>(m_AnimationClips);
}

IMPLEMENT_REGISTER_CLASS(AnimatorController)
IMPLEMENT_OBJECT_SERIALIZE(AnimatorController)

void AnimatorController::SetStateMachineBehaviours(const dynamic_array<PPtr<MonoBehaviour>>& behaviours,
                                                   const StateMachineBehaviourVectorDescription& description)
{
    m_StateMachineBehaviours = behaviours;
    m_StateMachineBehaviourVectorDescription.m_StateMachineBehaviourRanges = description.m_StateMachineBehaviourRanges;
    m_StateMachineBehaviourVectorDescription.m_StateMachineBehaviourIndices =
        description.m_StateMachineBehaviourIndices;
    // Replaces the loaded value: an empty list gives true, while a single behaviour already gives
    // false and keeps the state machines on the main thread.
    m_MultiThreadedStateMachine = behaviours.empty();
}
