// The scripting bridge over the managed runtime stand-in, the script-side
// services the engine calls through its seams, and the runtime's start-up.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Interfaces/EngineInitializationServices.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/Bridge/ScriptingProfiler.h"
#include "Runtime/Scripting/Bridge/ScriptingClasses.h"
#include "Runtime/Scripting/Bridge/ScriptingInvocation.h"
#include "Runtime/Scripting/Bridge/ScriptingManager.h"
#include "Runtime/Scripting/Bridge/ScriptingUtility.h"
#include "corvid/Heap.h"
#include "corvid/corvid.h"

#include <cstring>

namespace corvid_bridge_detail
{
// Both pointer types name the same address, so the cast changes only the static type and null
// stays null.
inline CorvidObject* O(ScriptingObjectPtr o)
{
    return reinterpret_cast<CorvidObject*>(o);
}

class CorvidScriptingBridge : public IScriptingBridge
{
public:
    // Only kGCHandleWeak takes the weak-reference call; any other weakness value gets a
    // corvid_gchandle_new handle. Either kind is given back through ReleaseGCHandle.
    uint32_t AcquireGCHandle(ScriptingObjectPtr object, ScriptingGCHandleWeakness weakness) override
    {
        return weakness == kGCHandleWeak ? corvid_gchandle_new_weakref(O(object), 0)
                                         : corvid_gchandle_new(O(object), 1);
    }
    void ReleaseGCHandle(uint32_t handle) override { corvid_gchandle_free(handle); }
    ScriptingObjectPtr ResolveGCHandle(uint32_t handle) override
    {
        return reinterpret_cast<ScriptingObjectPtr>(corvid_gchandle_get_target(handle));
    }
    void SetCachedPtrOnScriptingWrapper(ScriptingObjectPtr wrapper, Object* object) override
    {
        // The native pointer lives inside the managed wrapper, in the first bytes after the object
        // header. This write and the read in GetCachedPtrFromScriptingWrapper must agree on that
        // offset, and the wrapper's class needs room for a pointer there. memcpy moves the bytes
        // without treating the address as an Object* variable.
        std::memcpy(reinterpret_cast<char*>(wrapper) + kScriptingObjectHeaderSize, &object, sizeof(object));
    }
    Object* GetCachedPtrFromScriptingWrapper(ScriptingObjectPtr wrapper) override
    {
        Object* object = nullptr;
        std::memcpy(&object, reinterpret_cast<char*>(wrapper) + kScriptingObjectHeaderSize, sizeof(object));
        return object;
    }
    // Reuses the cached wrapper when there is one, so a native object keeps a single managed
    // identity. Otherwise it takes the class of the nearest native type that has a managed
    // counterpart: a type without one is wrapped as its closest base that has one.
    ScriptingObjectPtr ScriptingWrapperFor(Object* object) override
    {
        if (ScriptingObjectPtr current = object->GetCachedScriptingObject())
            return current;
        // A scripted object's class comes from its script, not from its native type. The walk
        // below would find only a general engine class, so an object without a cached instance
        // yields null instead.
        if (object->IsAScriptedObject())
            return nullptr;
        // The walk stops before Object itself, so a type with no managed counterpart below Object
        // ends in null rather than in a wrapper of the bare base class.
        for (const Orrery::Type* type = object->GetType(); type && type != TypeOf<Object>();
             type = type->GetBaseClass())
            if (ScriptingClassPtr klass = Scripting::TypeToScriptingType(type))
                return scripting_orrery_engine_object_new(klass, object);
        return nullptr;
    }
    MonoManager* GetMonoManagerPtr() override
    {
        return dynamic_pptr_cast<MonoManager*>(GetManagerPtrFromContext(ManagerContext::kMonoManager));
    }
    ScriptingDomainPtr GetCurrentDomain() override { return reinterpret_cast<ScriptingDomainPtr>(corvid_domain_get()); }
    void AttachCurrentThread(ScriptingDomainPtr) override
    {
        // A worker that touches managed objects stays attached for its life.
        if (!scripting_thread_is_attached())
            scripting_thread_attach_current();
    }
    // Empty to match AttachCurrentThread: a worker that calls this after a job stays attached.
    void DetachCurrentThread(ScriptingDomainPtr) override {}
    void HandleNotifications(MonoBehaviour* behaviour, int messageID, MessageData& data) override
    {
        // The static MonoBehaviour functions take an Object pointer. reinterpret_cast keeps the
        // address unchanged, so this relies on the Object part lying at the start of a
        // MonoBehaviour.
        MonoBehaviour::HandleNotifications(reinterpret_cast<Object*>(behaviour), messageID, data);
    }
    bool CanHandleNotifications(MonoBehaviour* behaviour, int messageID, MessageData& data) override
    {
        return MonoBehaviour::CanHandleNotifications(reinterpret_cast<Object*>(behaviour), messageID, data);
    }
    uint32_t CalculateSupportedMessages(MonoBehaviour* behaviour) override
    {
        return behaviour->CalculateSupportedMessages();
    }
    int GetCustomAwakeFromLoadQueueFor(const Orrery::Type*) override { return 18; }
    // A missing object, an object that is not a MonoBehaviour and a behaviour without a script
    // cache all report 0, so they rank with scripts whose order is 0.
    int GetScriptExecutionOrder(int instanceID, const Orrery::Type*) override
    {
        MonoBehaviour* behaviour = dynamic_pptr_cast<MonoBehaviour*>(Object::IDToPointer(instanceID));
        return behaviour && behaviour->GetScriptCache() ? behaviour->GetScriptCache()->executionOrder : 0;
    }
    void InvokeExecuteTasks() override;
    void InvokeOnBeforeRender() override;
    void InvokeDoSendMouseEvents(int skipRenderTextureCameras) override;
    void InvokeLowMemory() override;
};

class CorvidGameObjectUtilityScripting : public IGameObjectUtilityScripting
{
public:
    // Until a scripting manager exists the answer is null, which callers cannot tell from a class
    // that has no script. The lookup by name follows the same rule.
    MonoScript* FindRuntimeScript(ScriptingClassPtr klass) override
    {
        ScriptingManager* manager = GetScriptingManagerPtr();
        return manager ? manager->GetScriptManager().FindRuntimeScript(klass) : nullptr;
    }
    MonoScript* FindRuntimeScriptByName(const char* className) override
    {
        ScriptingManager* manager = GetScriptingManagerPtr();
        return manager ? manager->GetScriptManager().FindRuntimeScript(core::string(className)) : nullptr;
    }
    int GetScriptType(MonoScript* script) override { return script->GetScriptType(); }
    bool IsEditorScript(MonoScript* script) override { return script->IsEditorScript(); }
    const char* GetScriptName(MonoScript* script) override { return script->GetName(); }
    const char* GetScriptClassName(MonoScript* script) override { return script->GetScriptClassName().c_str(); }
    ScriptingClassPtr GetScriptClass(MonoScript* script) override { return script->GetClass(); }
    // The static_cast is not checked at run time, so the caller must pass a component that really
    // is a MonoBehaviour. SetBehaviourScript and SetBehaviourClass depend on the same rule.
    ScriptingClassPtr GetBehaviourClass(Orrery::Component* behaviour) override
    {
        return static_cast<MonoBehaviour*>(behaviour)->GetClass();
    }
    // A behaviour without a class gives the empty string, so the result can be compared without a
    // null test.
    const char* GetBehaviourScriptClassName(Orrery::Component* behaviour) override
    {
        ScriptingClassPtr klass = GetBehaviourClass(behaviour);
        return klass ? scripting_class_get_name(klass) : "";
    }
    bool IsBehaviourBeingDestroyed(Orrery::Component*) override { return false; }
    void SetBehaviourScript(Orrery::Component* behaviour, MonoScript* script) override
    {
        static_cast<MonoBehaviour*>(behaviour)->SetScript(PPtr<MonoScript>(script));
    }
    void SetBehaviourClass(Orrery::Component* behaviour, ScriptingClassPtr klass) override
    {
        static_cast<MonoBehaviour*>(behaviour)->SetClass(klass);
    }
    const char* GetClassName(ScriptingClassPtr klass) override { return scripting_class_get_name(klass); }
    const char* GetClassNamespace(ScriptingClassPtr klass) override { return scripting_class_get_namespace(klass); }
    bool IsSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr parent) override
    {
        return scripting_class_is_subclass_of(klass, parent);
    }
    ScriptingClassPtr GetClassForNativeType(const Orrery::Type* type) override
    {
        return Scripting::TypeToScriptingType(type);
    }
    ScriptingClassPtr GetParentTypeDisallowingMultipleInclusion(ScriptingClassPtr klass) override
    {
        return ManagedAttributeManager::GetParentTypeDisallowingMultipleInclusion(klass);
    }
    // Appends to result without clearing it, so classes already in the list stay. A null array
    // counts as length 0 and adds nothing.
    void GetRequiredComponents(ScriptingClassPtr klass, dynamic_array<ScriptingClassPtr>& result) override
    {
        ScriptingArrayPtr types = ManagedAttributeManager::GetRequiredComponents(klass);
        for (uintptr_t i = 0; i < scripting_array_length_safe(types); ++i)
        {
            // The elements are System.Type references, so each slot is one pointer wide: with
            // 8-byte pointers, element 2 starts 16 bytes into the data. Each reference is turned
            // into a class handle before it is stored.
            ScriptingObjectPtr type =
                *static_cast<ScriptingObjectPtr*>(scripting_array_element_ptr(types, i, sizeof(void*)));
            result.push_back(
                scripting_class_from_systemtypeinstance(reinterpret_cast<ScriptingSystemTypeObjectPtr>(type)));
        }
    }
};

// These objects have static storage, so the pointers handed out by InstallScriptingServices stay
// good until UninstallScriptingServices clears them.
CorvidScriptingBridge g_Bridge;
CorvidGameObjectUtilityScripting g_GameObjectUtilityScripting;
// Set once corvid_init has succeeded and cleared by CleanupCorvid, so that neither start-up nor
// shut-down runs twice in a row.
bool g_RuntimeStarted = false;

// Without a script manager no assembly is loaded and the tables are empty.
void InvokeStatic(ScriptingMethodPtr CoreScriptingClasses::*entry)
{
    // The entry arrives as a pointer to member, so the core table is read only after this test.
    // Reading it earlier would build the table with no assembly to search, and its entries would
    // stay null until the next refill.
    if (!GetMonoManagerPtr())
        return;
    // An entry that was not found is a null method, for which Invoke does nothing.
    ScriptingInvocation invocation(GetCoreScriptingClasses().*entry);
    invocation.Invoke();
}

void CorvidScriptingBridge::InvokeExecuteTasks()
{
    InvokeStatic(&CoreScriptingClasses::orrerySynchronizationContext_ExecuteTasks);
}

void CorvidScriptingBridge::InvokeOnBeforeRender()
{
    // Once per frame on the main thread: the fixed point at which finalizers
    // (coroutine handles among them) release their native records.
    corvid::heap::RunFinalizers();
    // The script manager is tested inside InvokeStatic, so the finalizers above run even when
    // there is none.
    InvokeStatic(&CoreScriptingClasses::application_InvokeOnBeforeRender);
}

void CorvidScriptingBridge::InvokeLowMemory()
{
    InvokeStatic(&CoreScriptingClasses::application_CallLowMemory);
}

void CorvidScriptingBridge::InvokeDoSendMouseEvents(int skipRenderTextureCameras)
{
    // Repeats the guard of InvokeStatic because this call carries an argument, which has to be
    // added between building the invocation and running it.
    if (!GetMonoManagerPtr())
        return;
    ScriptingInvocation invocation(GetCoreScriptingClasses().sendMouseEvents_DoSendMouseEvents);
    invocation.AddInt(skipRenderTextureCameras);
    invocation.Invoke();
}

// The engine's start-up, shut-down and after-load clean-up reach behaviours and
// the collector through these.
void WillDestroyScriptableObject(int behaviourInstanceID)
{
    // An ID that resolves to nothing, or to an object of another type, is ignored.
    if (MonoBehaviour* behaviour = dynamic_cast<MonoBehaviour*>(Object::IDToPointer(behaviourInstanceID)))
        behaviour->WillDestroyComponent();
}

bool IsBehaviourAddedToManager(int behaviourInstanceID)
{
    MonoBehaviour* behaviour = dynamic_cast<MonoBehaviour*>(Object::IDToPointer(behaviourInstanceID));
    return behaviour != nullptr && behaviour->IsAddedToManager();
}

void CollectManagedGarbage()
{
    scripting_gc_collect_unsafe(scripting_gc_maxgeneration());
}
} // namespace corvid_bridge_detail

void InstallScriptingServices()
{
    using namespace corvid_bridge_detail;
    // The bridge goes in first and UninstallScriptingServices takes it out last, so a bridge is
    // present whenever the hooks below are set.
    SetScriptingBridge(&g_Bridge);
    SetGameObjectUtilityScripting(&g_GameObjectUtilityScripting);
    gEngineInitializationServices.WillDestroyScriptableObject = WillDestroyScriptableObject;
    gEngineInitializationServices.IsAddedToManager = IsBehaviourAddedToManager;
    gEngineInitializationServices.CollectManagedGarbage = CollectManagedGarbage;
}

void UninstallScriptingServices()
{
    gEngineInitializationServices.WillDestroyScriptableObject = nullptr;
    gEngineInitializationServices.IsAddedToManager = nullptr;
    gEngineInitializationServices.CollectManagedGarbage = nullptr;
    SetGameObjectUtilityScripting(nullptr);
    SetScriptingBridge(nullptr);
}

// Brings the runtime up once. A further call while it runs returns true and ignores its arguments.
// After a failed start the flag stays false, so CleanupCorvid skips the shut-down steps and a new
// call begins again from the top.
bool InitializeCorvidFromMain(const core::string& configDirectory, const core::string& dataDirectory, int argc,
                              const char** argv)
{
    using namespace corvid_bridge_detail;
    if (g_RuntimeStarted)
        return true;
    // The internal calls, the command line and both directories are handed over before
    // corvid_init, so they are in place when the runtime starts.
    RegisterAllInternalCalls();
    corvid_runtime_unhandled_exception_policy_set(0);
    corvid_set_commandline_arguments(argc, argv, nullptr);
    corvid_set_config_dir(configDirectory.c_str());
    corvid_set_data_dir(dataDirectory.c_str());
    if (corvid_init("CORVID Root Domain") == nullptr)
    {
        // The runtime or a core assembly did not start: the caller fails start-up.
        ErrorString("The managed runtime could not be started");
        return false;
    }
    corvid_set_config("unused_application_configuration");
    profiling::ScriptingProfiler::Initialize();
    g_RuntimeStarted = true;
    // Installed last, so the engine cannot reach managed code through the bridge before the
    // runtime is up.
    InstallScriptingServices();
    return true;
}

void CleanupCorvid()
{
    using namespace corvid_bridge_detail;
    // Placed before the started test, so the preprocessor is cleared even if the runtime never
    // came up.
    RegisterLogPreprocessor(nullptr);
    if (!g_RuntimeStarted)
        return;
    // The order matters. The engine's hooks are cut first, so it no longer reaches the bridge
    // during shut-down. The caches are emptied while the runtime still exists. The profiler, which
    // was set up after corvid_init, goes down after corvid_shutdown.
    UninstallScriptingServices();
    Scripting::ClearMethodCache();
    Scripting::ForgetCachedListFields();
    corvid_shutdown();
    profiling::ScriptingProfiler::Shutdown();
    g_RuntimeStarted = false;
}
