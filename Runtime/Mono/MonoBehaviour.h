#pragma once
// The native component behind every behaviour script and script data asset: a
// Behaviour that owns its managed instance (the object's cached scripting
// object), the script cache of the instance's class, its running coroutines and
// its entries in the per-frame lists.
//
//   MonoBehaviour* behaviour = ...;                 // loaded with "m_Script", or:
//   behaviour->SetClass(klass, nullptr);            // binds and creates the instance
//   gameObject->AddComponentInternal(behaviour);    // Awake, OnEnable; Start before the first Update
//   behaviour->InvokeMethodOrCoroutineChecked(method, argument);
//
// A behaviour's first activation: Start scheduled, update lists joined, Awake
// (once), OnEnable; Start runs at the next delayed-call pass. Exceptions from
// script methods are logged against the behaviour and the frame goes on. Main
// thread only.
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/Containers/IntrusiveList.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Scripting/Bridge/ScriptingBackend.h"

class MonoScript;
class MonoScriptCache;
class Coroutine;
class RenderTexture;
struct MessageData;

class MonoBehaviour : public Behaviour
{
    DECLARE_RUNTIME_CLASS(MonoBehaviour, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    MonoBehaviour(MemLabelId label, ObjectCreationMode mode);
    ~MonoBehaviour() override;

    static void InitializeClass();
    static void CleanupClass();

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void SmartReset() override;
    bool IsAScriptedObject() override { return true; }
    const char* GetName() const override;
    void SetName(const char* name) override;
    bool GetNeedsPerObjectTypeTree() const override { return true; }
    uint32_t CalculateSupportedMessages() override;
    void WillDestroyComponent() override;
    void Deactivate(DeactivateOperation operation) override;
    void Update() override { CallUpdateMethod(0); }
    void LateUpdate() override { CallUpdateMethod(1); }
    void FixedUpdate() override { CallUpdateMethod(2); }
    void AddToManager() override;
    void RemoveFromManager() override;
    // "OnRenderImage" as an image filter of the camera on the game object, flags from its attributes.
    void AddImageEffectCallbacksToManagers();
    void RenderImageFilter(RenderTexture* source, RenderTexture* destination);
    static void RenderImageFilterCallback(Orrery::Component* component, RenderTexture* source,
                                          RenderTexture* destination);
    bool DoGUI(int, int, int) override { return false; }
    // Bit d: "OnGUI" runs on display d; set when the behaviour joins the GUI.
    int GetGUIDisplayMask() const { return m_GUIDisplayMask; }

    // Binding (the script asset or a class alone) and the instance.
    void SetScript(const PPtr<MonoScript>& script, ScriptingObjectPtr instance = nullptr);
    void SetClass(ScriptingClassPtr klass, ScriptingObjectPtr instance = nullptr);
    bool CanAssignScript(const PPtr<MonoScript>& script) const;
    // Binds this behaviour as the other one is bound: its script, else its class (clones).
    void SetScriptingDataFrom(const MonoBehaviour& other);
    void RebuildMonoInstanceFromScriptChange(ScriptingClassPtr klass, ScriptingObjectPtr instance);
    void RebuildMonoInstance(ScriptingClassPtr klass, ScriptingObjectPtr instance, MonoScript* script);
    void ReleaseMonoInstance();
    PPtr<MonoScript> GetScript() const { return m_Script; }
    // For the content tools: the reference alone, bound when the record is loaded.
    void SetScriptReferenceForBuild(const PPtr<MonoScript>& script) { m_Script = script; }
    ScriptingObjectPtr GetInstance() const;
    // The instance exists and still carries this native object.
    bool IsInstanceAlive() const;
    static bool IsWrapperAlive(ScriptingObjectPtr instance);
    ScriptingClassPtr GetClass() const;
    int GetScriptType() const;
    MonoScriptCache* GetScriptCache() const { return m_ScriptCache; }
    core::string GetScriptClassName() const;
    core::string GetScriptFullClassName() const;
    bool IsAwakeDone() const { return m_AwakeDone != 0; }
    // Whether "OnGUI" runs with automatic layout: a layout event before each
    // of its events (on from the start; nothing in the player turns it off).
    bool GetUseGUILayout() const { return m_UseGUILayout != 0; }
    void SetUseGUILayout(bool use) { m_UseGUILayout = use ? 1 : 0; }
    // Binds the class "m_Script" names when no script is bound yet (loaded records).
    void BindScriptFromReference();
    bool IsStartDone() const { return m_StartDone != 0; }

    // Message methods.
    void CallUpdateMethod(int slot);
    bool CallMethodInactive(ScriptingMethodPtr method);
    bool CallMethodInactive(const char* name);
    ScriptingMethodPtr FindMethod(const char* name) const;
    ScriptingObjectPtr InvokeMethodOrCoroutineChecked(ScriptingMethodPtr method, ScriptingObjectPtr argument,
                                                      ScriptingExceptionPtr* exception);
    // Logs an escaping exception and starts a coroutine from an enumerator result.
    ScriptingObjectPtr InvokeMethodOrCoroutineChecked(ScriptingMethodPtr method, ScriptingObjectPtr argument);
    ScriptingObjectPtr HandleCoroutineReturnValue(ScriptingMethodPtr method, ScriptingObjectPtr returned);
    static void HandleNotifications(Object* receiver, int messageID, MessageData& data);
    static bool CanHandleNotifications(Object* receiver, int messageID, MessageData& data);

    // Coroutines.
    bool TryCreateAndRunCoroutine(ScriptingObjectPtr enumerator, ScriptingMethodPtr method, Coroutine** out);
    ScriptingObjectPtr StartCoroutineManaged2(ScriptingObjectPtr enumerator);
    void StopCoroutineFromEnumeratorManaged(ScriptingObjectPtr enumerator);
    void StopCoroutineManaged(Coroutine* coroutine);
    void StopAllCoroutines();
    List<ListNode<Coroutine>>& GetActiveCoroutines() { return m_ActiveCoroutines; }

    // Delayed invokes by method name.
    void InvokeDelayed(const core::string& name, float delay, float repeatRate);
    void CancelInvoke(const core::string& name);
    void CancelInvoke();
    bool IsInvoking(const core::string& name);

private:
    void ThreadedCleanup() {}
    // False when the instance died in Awake (the record may be freed then).
    bool CallAwake();
    void RunPendingStart();
    static CallObjectState DelayedStartCall(Object* object, void* userData);
    void DoScriptRebuildWarning();

    PPtr<MonoScript> m_Script;
    core::string m_Name;
    MonoScriptCache* m_ScriptCache;
    const ScriptingMethodPtr* m_MethodTable;
    List<ListNode<Coroutine>> m_ActiveCoroutines;
    ListNode<Behaviour> m_UpdateEntry;
    ListNode<Behaviour> m_FixedUpdateEntry;
    ListNode<Behaviour> m_LateUpdateEntry;
    ListNode<MonoBehaviour> m_GUINode;
    int m_GUIDisplayMask;
    uint8_t m_AwakeDone;
    uint8_t m_StartDone;
    uint8_t m_DestroyInProgress;
    uint8_t m_UseGUILayout = 1;
};

// Invokes through the delayed-call manager, for the bindings.
namespace Scripting
{
void InvokeDelayed(MonoBehaviour& behaviour, ScriptingStringPtr name, float delay, float repeatRate);
} // namespace Scripting
