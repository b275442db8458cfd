#pragma once
// The engine's seam to the managed runtime. Engine code calls the free functions
// below; they forward to the installed IScriptingBridge. Until a runtime is
// installed the null bridge answers: no managed objects, no script manager,
// no script methods, execution order 0 and no custom awake bucket.
//
//   ScriptingObjectPtr wrapper = Scripting::ScriptingWrapperFor(object);   // null without a runtime
//   Scripting::SetCachedPtrOnScriptingWrapper(wrapper, nullptr);           // wrapper == null in scripts
//   if (GetMonoManagerPtr() != nullptr) ...
//
//   class CorvidBridge : public IScriptingBridge { ... };                  // the real runtime
//   SetScriptingBridge(&s_CorvidBridge);                                   // at start-up, main thread
//
// The bridge is installed once on the main thread before other threads run and
// removed at shut-down, so reading it takes no lock.
#include "Runtime/Scripting/ScriptingTypes.h"

#include <cstdint>

class Object;
class MonoBehaviour;
class MonoManager;
struct MessageData;
namespace Orrery
{
class Type;
}

class IScriptingBridge
{
public:
    virtual ~IScriptingBridge() {}

    // GC handles (32-bit runtime handles; -1 is none).
    virtual uint32_t AcquireGCHandle(ScriptingObjectPtr object, ScriptingGCHandleWeakness weakness) = 0;
    virtual void ReleaseGCHandle(uint32_t handle) = 0;
    virtual ScriptingObjectPtr ResolveGCHandle(uint32_t handle) = 0;

    // Engine wrappers: the native pointer stored in a managed wrapper.
    virtual void SetCachedPtrOnScriptingWrapper(ScriptingObjectPtr wrapper, Object* object) = 0;
    virtual Object* GetCachedPtrFromScriptingWrapper(ScriptingObjectPtr wrapper) = 0;
    virtual ScriptingObjectPtr ScriptingWrapperFor(Object* object) = 0;

    // The script manager object, or null before it is created.
    virtual MonoManager* GetMonoManagerPtr() = 0;

    // Threads and domains.
    virtual ScriptingDomainPtr GetCurrentDomain() = 0;
    virtual void AttachCurrentThread(ScriptingDomainPtr domain) = 0;
    virtual void DetachCurrentThread(ScriptingDomainPtr domain) = 0;

    // Script behaviours' catch-all message handling.
    virtual void HandleNotifications(MonoBehaviour* behaviour, int messageID, MessageData& data) = 0;
    virtual bool CanHandleNotifications(MonoBehaviour* behaviour, int messageID, MessageData& data) = 0;
    virtual uint32_t CalculateSupportedMessages(MonoBehaviour* behaviour) = 0;

    // Execution order: per runtime type (18 = no custom awake bucket), and per
    // instance for script behaviours.
    virtual int GetCustomAwakeFromLoadQueueFor(const Orrery::Type* type) = 0;
    virtual int GetScriptExecutionOrder(int instanceID, const Orrery::Type* type) = 0;

    // The managed static methods the player calls (looked up at scripting
    // start-up): each frame OrrerySynchronizationContext.ExecuteTasks,
    // OrreryEngine.Application.InvokeOnBeforeRender and
    // SendMouseEvents.DoSendMouseEvents; on a memory warning
    // OrreryEngine.Application.CallLowMemory.
    virtual void InvokeExecuteTasks() = 0;
    virtual void InvokeOnBeforeRender() = 0;
    virtual void InvokeDoSendMouseEvents(int skipRenderTextureCameras) = 0;
    virtual void InvokeLowMemory() = 0;
};

// The bridge that answers when no managed runtime is present.
class NullScriptingBridge : public IScriptingBridge
{
public:
    uint32_t AcquireGCHandle(ScriptingObjectPtr, ScriptingGCHandleWeakness) override;
    void ReleaseGCHandle(uint32_t) override {}
    ScriptingObjectPtr ResolveGCHandle(uint32_t) override { return nullptr; }
    void SetCachedPtrOnScriptingWrapper(ScriptingObjectPtr, Object*) override {}
    Object* GetCachedPtrFromScriptingWrapper(ScriptingObjectPtr) override { return nullptr; }
    ScriptingObjectPtr ScriptingWrapperFor(Object*) override { return nullptr; }
    MonoManager* GetMonoManagerPtr() override { return nullptr; }
    ScriptingDomainPtr GetCurrentDomain() override { return nullptr; }
    void AttachCurrentThread(ScriptingDomainPtr) override {}
    void DetachCurrentThread(ScriptingDomainPtr) override {}
    void HandleNotifications(MonoBehaviour*, int, MessageData&) override {}
    bool CanHandleNotifications(MonoBehaviour*, int, MessageData&) override { return false; }
    uint32_t CalculateSupportedMessages(MonoBehaviour*) override { return 0; }
    int GetCustomAwakeFromLoadQueueFor(const Orrery::Type*) override { return kNoCustomAwakeFromLoadQueue; }
    int GetScriptExecutionOrder(int, const Orrery::Type*) override { return 0; }
    void InvokeExecuteTasks() override {}
    void InvokeOnBeforeRender() override {}
    void InvokeDoSendMouseEvents(int) override {}
    void InvokeLowMemory() override {}

    enum
    {
        kNoCustomAwakeFromLoadQueue = 18
    };
};

// Never null: the null bridge when none is installed.
IScriptingBridge& GetScriptingBridge();
// Null restores the null bridge. Main thread, while no other thread uses scripting.
void SetScriptingBridge(IScriptingBridge* bridge);

MonoManager* GetMonoManagerPtr();
ScriptingDomainPtr scripting_domain_get();

namespace Scripting
{
void SetCachedPtrOnScriptingWrapper(ScriptingObjectPtr wrapper, Object* object);
Object* GetCachedPtrFromScriptingWrapper(ScriptingObjectPtr wrapper);
ScriptingObjectPtr ScriptingWrapperFor(Object* object);
} // namespace Scripting

// The behaviour whose data the calling thread is transferring; null when none.
MonoBehaviour* ThreadAndSerializationSafeCheckGetMonoBehaviourBeingTransferred();
void ThreadAndSerializationSafeCheckSetMonoBehaviourBeingTransferred(MonoBehaviour* behaviour);

// Attaches the calling thread to a domain for a scope; nothing for a null domain.
class ScopedThreadAttach
{
public:
    explicit ScopedThreadAttach(ScriptingDomainPtr domain);
    ~ScopedThreadAttach();
    ScopedThreadAttach(const ScopedThreadAttach&) = delete;
    ScopedThreadAttach& operator=(const ScopedThreadAttach&) = delete;

private:
    ScriptingDomainPtr m_Domain;
};

// The execution order manager's queries (one instance, over the bridge).
class ExecutionOrderManager
{
public:
    // 18 means no custom awake-from-load bucket.
    int GetCustomAwakeFromLoadQueueFor(const Orrery::Type* type);
    int GetScriptExecutionOrder(int instanceID, const Orrery::Type* type);
};
ExecutionOrderManager& GetExecutionOrderManager();
