// The null scripting bridge, the installed-bridge slot and the thin functions
// engine code calls.
#include "Runtime/Scripting/ScriptingBridge.h"

#include "Runtime/Threads/ThreadSpecificValue.h"

namespace scripting_bridge_detail
{
// Stands in whenever g_ScriptingBridge is null, so the forwarding functions below need no check
// for a missing bridge.
NullScriptingBridge g_NullScriptingBridge;
IScriptingBridge* g_ScriptingBridge = nullptr;
// One value per thread, so a transfer on one thread does not show up in another's check.
ThreadSpecificValue<MonoBehaviour*> g_MonoBehaviourBeingTransferred;
ExecutionOrderManager g_ExecutionOrderManager;
} // namespace scripting_bridge_detail

// Handing back kInvalidHandle makes ScriptingGCHandle::Acquire stop early, so with no bridge
// installed a handle stays empty and resolves to null.
uint32_t NullScriptingBridge::AcquireGCHandle(ScriptingObjectPtr, ScriptingGCHandleWeakness)
{
    return ScriptingGCHandle::kInvalidHandle;
}

IScriptingBridge& GetScriptingBridge()
{
    IScriptingBridge* bridge = scripting_bridge_detail::g_ScriptingBridge;
    return bridge != nullptr ? *bridge : scripting_bridge_detail::g_NullScriptingBridge;
}

// Stores the bare pointer without taking ownership; passing null brings the null bridge back.
void SetScriptingBridge(IScriptingBridge* bridge)
{
    scripting_bridge_detail::g_ScriptingBridge = bridge;
}

// Lets go of the previous handle first, so one instance can be reused. A null object or a refused
// handle leaves it empty, with weakness kGCHandleNone.
void ScriptingGCHandle::Acquire(ScriptingObjectPtr object, ScriptingGCHandleWeakness weakness)
{
    ReleaseAndClear();
    if (object == nullptr)
        return;
    m_Handle = GetScriptingBridge().AcquireGCHandle(object, weakness);
    if (m_Handle == kInvalidHandle)
        return;
    m_Weakness = weakness;
    // Only a strong handle keeps its target alive, so only then is the pointer cached; for other
    // kinds Resolve has to ask the bridge each time.
    m_Object = weakness == kGCHandleStrong ? object : nullptr;
}

void ScriptingGCHandle::AcquireStrong(ScriptingObjectPtr object)
{
    Acquire(object, kGCHandleStrong);
}

// A second call does nothing more, as the handle is already kInvalidHandle. The release goes to
// the bridge installed now, so handles should be released before the bridge that issued them is
// replaced.
void ScriptingGCHandle::ReleaseAndClear()
{
    if (m_Handle != kInvalidHandle)
        GetScriptingBridge().ReleaseGCHandle(m_Handle);
    m_Handle = kInvalidHandle;
    m_Weakness = kGCHandleNone;
    m_Object = nullptr;
}

// The strong case answers from the cached pointer without a bridge call. An empty handle has
// weakness kGCHandleNone, takes the other path and yields null.
ScriptingObjectPtr ScriptingGCHandle::Resolve() const
{
    if (m_Weakness == kGCHandleStrong)
        return m_Object;
    return ResolveBackendNativeGCHandle(m_Handle);
}

ScriptingObjectPtr ScriptingGCHandle::ResolveBackendNativeGCHandle(uint32_t handle)
{
    if (handle == kInvalidHandle)
        return nullptr;
    return GetScriptingBridge().ResolveGCHandle(handle);
}

MonoManager* GetMonoManagerPtr()
{
    return GetScriptingBridge().GetMonoManagerPtr();
}

ScriptingDomainPtr scripting_domain_get()
{
    return GetScriptingBridge().GetCurrentDomain();
}

void Scripting::SetCachedPtrOnScriptingWrapper(ScriptingObjectPtr wrapper, Object* object)
{
    if (wrapper != nullptr)
        GetScriptingBridge().SetCachedPtrOnScriptingWrapper(wrapper, object);
}

Object* Scripting::GetCachedPtrFromScriptingWrapper(ScriptingObjectPtr wrapper)
{
    return wrapper != nullptr ? GetScriptingBridge().GetCachedPtrFromScriptingWrapper(wrapper) : nullptr;
}

ScriptingObjectPtr Scripting::ScriptingWrapperFor(Object* object)
{
    return object != nullptr ? GetScriptingBridge().ScriptingWrapperFor(object) : nullptr;
}

MonoBehaviour* ThreadAndSerializationSafeCheckGetMonoBehaviourBeingTransferred()
{
    return scripting_bridge_detail::g_MonoBehaviourBeingTransferred.GetValue();
}

void ThreadAndSerializationSafeCheckSetMonoBehaviourBeingTransferred(MonoBehaviour* behaviour)
{
    scripting_bridge_detail::g_MonoBehaviourBeingTransferred.SetValue(behaviour);
}

// A null domain makes both constructor and destructor do nothing; otherwise the kept domain pairs
// the detach with this attach.
ScopedThreadAttach::ScopedThreadAttach(ScriptingDomainPtr domain) : m_Domain(domain)
{
    if (m_Domain != nullptr)
        GetScriptingBridge().AttachCurrentThread(m_Domain);
}

ScopedThreadAttach::~ScopedThreadAttach()
{
    if (m_Domain != nullptr)
        GetScriptingBridge().DetachCurrentThread(m_Domain);
}

int ExecutionOrderManager::GetCustomAwakeFromLoadQueueFor(const Orrery::Type* type)
{
    return GetScriptingBridge().GetCustomAwakeFromLoadQueueFor(type);
}

int ExecutionOrderManager::GetScriptExecutionOrder(int instanceID, const Orrery::Type* type)
{
    return GetScriptingBridge().GetScriptExecutionOrder(instanceID, type);
}

ExecutionOrderManager& GetExecutionOrderManager()
{
    return scripting_bridge_detail::g_ExecutionOrderManager;
}
