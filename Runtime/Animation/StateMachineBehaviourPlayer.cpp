/*
 * Runs the script methods that answer a state machine message. Both entry points pack managed
 * arguments, build a key from path hash and layer, and pass them to FireBehaviour. That looks the
 * key up in the sender's ranges, then goes from range entry to behaviour index to cached script
 * method, and invokes each one found. The sender supplies the lookup data, while the animator and
 * controller playable only feed the arguments, the log context and the threading query.
 */
#include "Runtime/Animation/StateMachineBehaviourPlayer.h"

#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Director/Core/Playable.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Scripting/Bridge/ScriptingBackend.h"
#include "Runtime/Scripting/Bridge/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Utilities/Format.h"

// The numbers index MonoScriptCache::methods, so they have to follow the order of that table. The
// caller tests for -1 before casting the slot to size_t.
int StateMachineBehaviourMessageSlot(uint32_t message)
{
    using namespace marionet::statemachine;
    switch (message)
    {
    case kOnStateEnter:
        return 22;
    case kOnStateExit:
        return 23;
    case kOnStateUpdate:
        return 24;
    case kOnStateMove:
        return 25;
    case kOnStateIK:
        return 26;
    case kOnStateMachineEnter:
        return 27;
    case kOnStateMachineExit:
        return 28;
    default:
        return -1;
    }
}

bool StateMachineBehaviourPlayer::IsSenderEnabled() const
{
    return m_Sender != nullptr && m_Sender->IsInitialized();
}

bool StateMachineBehaviourPlayer::HasStateMachineBehaviour() const
{
    return m_Sender != nullptr && m_Sender->HasStateMachineBehaviour();
}

bool StateMachineBehaviourPlayer::IsMultithreadable() const
{
    return m_ControllerPlayable != nullptr && m_ControllerPlayable->IsMultithreadable();
}

bool StateMachineBehaviourPlayer::FireStateBehaviour(const AnimatorStateInfo& info, int32_t layerIndex,
                                                     uint32_t message)
{
    ScriptingArguments arguments;
    arguments.AddObject(m_Animator != nullptr ? Scripting::ScriptingWrapperFor(m_Animator) : nullptr);
    // The local lives until FireBehaviour has returned, so the address given to AddStruct stays
    // valid while the script methods run.
    AnimatorStateInfo value = info;
    arguments.AddStruct(&value);
    arguments.AddInt(layerIndex);
    StateKey key;
    key.m_StateID = uint32_t(info.m_FullPathHash);
    key.m_LayerIndex = layerIndex;
    return FireBehaviour(key, arguments, message, true);
}

// Packs two arguments, animator and path hash, where the state form packs three. Passing false for
// stateKind tells FireBehaviour which count to expect, and its result is dropped.
void StateMachineBehaviourPlayer::FireStateMachineBehaviour(uint32_t fullPathID, int32_t layerIndex, uint32_t message)
{
    ScriptingArguments arguments;
    arguments.AddObject(m_Animator != nullptr ? Scripting::ScriptingWrapperFor(m_Animator) : nullptr);
    arguments.AddInt(int32_t(fullPathID));
    StateKey key;
    key.m_StateID = fullPathID;
    key.m_LayerIndex = layerIndex;
    FireBehaviour(key, arguments, message, false);
}

bool StateMachineBehaviourPlayer::FireBehaviour(const StateKey& key, const ScriptingArguments& arguments,
                                                uint32_t message, bool stateKind)
{
    if (m_Sender == nullptr)
        return false;
    const StateMachineBehaviourVectorDescription* description = m_Sender->GetStateMachineBehaviourVectorDescription();
    if (description == nullptr)
        return false;
    const auto found = description->m_StateMachineBehaviourRanges.find(key);
    if (found == description->m_StateMachineBehaviourRanges.end())
        return false;
    const StateRange range = found->second;
    bool handled = false;
    // The range is a run of entries in the index list: start 3 and count 2 visit entries 3 and 4,
    // each holding a position in the behaviours array.
    for (uint32_t i = range.m_StartIndex; i < range.m_StartIndex + range.m_Count; ++i)
    {
        // A callback may have disabled or destroyed the animator.
        if (!m_Sender->IsInitialized())
            break;
        if (i >= description->m_StateMachineBehaviourIndices.size())
            break;
        // Fetched again on each turn, because the script called on the turn before may have
        // changed the array.
        const dynamic_array<PPtr<MonoBehaviour>>& behaviours = m_Sender->GetStateMachineBehaviours();
        const uint32_t index = description->m_StateMachineBehaviourIndices[i];
        if (index >= behaviours.size())
            continue;
        MonoBehaviour* behaviour = behaviours[index];
        if (behaviour == nullptr || !behaviour->IsInstanceAlive() || !behaviour->GetEnabled())
            continue;
        const int slot = StateMachineBehaviourMessageSlot(message);
        // The message is the same on every turn, so an unknown id warns once for each enabled
        // behaviour in the range.
        if (slot < 0)
        {
            WarningStringObject(Format("Unknow Message ID: %x", message).c_str(),
                                m_Animator != nullptr ? m_Animator->GetInstanceID() : 0);
            continue;
        }
        const MonoScriptCache* cache = behaviour->GetScriptCache();
        // A null method means the script does not implement the message, and the behaviour is
        // skipped.
        ScriptingMethodPtr method =
            cache != nullptr && size_t(slot) < cache->methods.size() ? cache->methods[size_t(slot)] : nullptr;
        if (method == nullptr)
            continue;
        // Each call starts from the given arguments: the handle is never added twice.
        ScriptingInvocation invocation(behaviour->GetInstance(), method);
        static_cast<ScriptingArguments&>(invocation) = arguments;
        const int parameters = scripting_method_get_argument_count(method);
        HPlayable handle = m_ControllerPlayable != nullptr ? m_ControllerPlayable->Handle() : HPlayable();
        // The playable handle is an optional last parameter. State methods get animator, info and
        // layer, so a fourth parameter takes it; state machine methods get animator and hash, so a
        // third does.
        if ((stateKind && parameters == 4) || (!stateKind && parameters == 3))
            invocation.AddStruct(&handle);
        invocation.m_LogContextInstanceID = behaviour->GetInstanceID();
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
        // One call without an exception is enough for true, and a throwing behaviour does not stop
        // the ones after it.
        handled = handled || exception == nullptr;
    }
    return handled;
}
