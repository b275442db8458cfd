/*
 * Binds a managed script class to an engine component and carries engine events into managed
 * calls. SetScript or SetClass leads to RebuildMonoInstance, which takes a script cache, points
 * m_MethodTable into it and connects a managed instance. AddToManager, RemoveFromManager,
 * CallUpdateMethod and HandleNotifications then pick methods from that table by slot, so a null
 * table or instance makes them do nothing for the script. Methods that return enumerators go on to
 * TryCreateAndRunCoroutine. Managed code can destroy the object or change its script, so liveness
 * is checked through a saved instance before members are used again.
 */
#include "Runtime/Mono/MonoBehaviour.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/Interfaces/IIMGUI.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviourHooks.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/Serialization/MonoBehaviourScriptData.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/Bridge/ScriptingClasses.h"
#include "Runtime/Scripting/Bridge/ScriptingExceptions.h"
#include "Runtime/Scripting/Bridge/ScriptingInvocation.h"
#include "Runtime/Scripting/Bridge/ScriptingManager.h"
#include "Runtime/Scripting/Bridge/ScriptingUtility.h"
#include "corvid/corvid.h"

#include <cstdlib>
#include <cstring>

namespace
{
// Loads the script asset when it is not loaded yet; null for another kind of object.
MonoScript* ResolveScript(int instanceID)
{
    return instanceID != 0 ? dynamic_pptr_cast<MonoScript*>(static_cast<Object*>(PPtr<Object>(instanceID))) : nullptr;
}
} // namespace

// A new record has no class: the cache and method table stay null until a script is bound. The
// list entries and the GUI node are given this object as their owner here, but join no list before
// AddToManager.
MonoBehaviour::MonoBehaviour(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_Name(kMemString), m_ScriptCache(nullptr), m_MethodTable(nullptr), m_UpdateEntry(this),
      m_FixedUpdateEntry(this), m_LateUpdateEntry(this), m_GUINode(this), m_GUIDisplayMask(1), m_AwakeDone(0), m_StartDone(0), m_DestroyInProgress(0)
{
}

MonoBehaviour::~MonoBehaviour()
{
    // Releases the cache only if MainThreadCleanup has not done so; that method nulls the pointer
    // after its own release, so the reference is not dropped twice.
    if (m_ScriptCache)
        m_ScriptCache->Release();
}

void MonoBehaviour::InitializeClass()
{
    MessageHandler::Get().RegisterAllMessagesCallback(TypeOf<MonoBehaviour>(), &MonoBehaviour::HandleNotifications,
                                                      &MonoBehaviour::CanHandleNotifications);
    SetScriptBehaviourDescriber(&DescribeScriptOfBehaviourForError);
    InitializeMonoBehaviourAnimationBindingInterface();
    // The clone callback looks at both types because it receives plain Objects; a pair that is not
    // two behaviours is left alone. The lambda captures nothing, and CleanupClass clears the
    // registration.
    SetClonedScriptingDataCopier(
        [](Object& source, Object& clone)
        {
            if (source.Is<MonoBehaviour>() && clone.Is<MonoBehaviour>())
                static_cast<MonoBehaviour&>(clone).SetScriptingDataFrom(static_cast<MonoBehaviour&>(source));
        });
}

void MonoBehaviour::CleanupClass()
{
    SetClonedScriptingDataCopier(nullptr);
    CleanupMonoBehaviourAnimationBindingInterface();
}

template <class TransferFunction> void MonoBehaviour::Transfer(TransferFunction& transfer)
{
    // The order of these calls is the order of the serialized data: base fields, script reference,
    // name, then script fields. Moving one changes the layout that existing data is read with.
    Super::Transfer(transfer);
    transfer.Transfer(m_Script, "m_Script");
    transfer.Transfer(m_Name, "m_Name", kTransferReferenceOrStringArray);
    // The name can have a length that is no multiple of the alignment, so the stream is realigned
    // before the script's fields begin.
    transfer.Align();
    // The script's own fields follow the engine data, through the class's command queue.
    TransferScriptData(*this, transfer);
}

void MonoBehaviour::MainThreadCleanup()
{
    // The list entries go first, so the managers can no longer reach this behaviour while its
    // coroutines, audio filter and script cache are taken down.
    m_GUINode.RemoveFromList();
    m_UpdateEntry.RemoveFromList();
    m_FixedUpdateEntry.RemoveFromList();
    m_LateUpdateEntry.RemoveFromList();
    StopAllCoroutines();
    MonoBehaviourDeleteAudioFilter(*this);
    if (m_ScriptCache)
        m_ScriptCache->Release();
    m_ScriptCache = nullptr;
    // The table points into the cache's own method storage, so it must not outlive the reference
    // released above.
    m_MethodTable = nullptr;
    Super::MainThreadCleanup();
}

ScriptingObjectPtr MonoBehaviour::GetInstance() const
{
    return GetCachedScriptingObject();
}

bool MonoBehaviour::IsInstanceAlive() const
{
    return IsWrapperAlive(GetInstance());
}

// A script may destroy its own object in any managed call, which frees this
// record: after such a call only the instance kept in a local is looked at.
bool MonoBehaviour::IsWrapperAlive(ScriptingObjectPtr instance)
{
    return instance && Scripting::GetCachedPtrFromScriptingWrapper(instance) != nullptr;
}

ScriptingClassPtr MonoBehaviour::GetClass() const
{
    return m_ScriptCache ? m_ScriptCache->klass : nullptr;
}

// Gives -1 when no cache is bound. That value is neither 1 nor 2, so an unbound behaviour does not
// count as a data asset in the tests on this result.
int MonoBehaviour::GetScriptType() const
{
    return m_ScriptCache ? m_ScriptCache->scriptType : -1;
}

// A behaviour on a game object shares that object's name; m_Name is used only when there is none,
// as with data assets. SetName makes the same choice, so the two stay consistent.
const char* MonoBehaviour::GetName() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject ? gameObject->GetName() : m_Name.c_str();
}

void MonoBehaviour::SetName(const char* name)
{
    if (GameObject* gameObject = GetGameObjectPtr())
        gameObject->SetName(name);
    else
        m_Name = name ? name : "";
}

core::string MonoBehaviour::GetScriptClassName() const
{
    // Object creation stays locked from the lookup until the name has been copied into a local
    // string, so the script pointer is used only under the lock. Both paths reach the unlock, as
    // the fallback to the bound class comes after it.
    LockObjectCreation();
    MonoScript* script = dynamic_pptr_cast<MonoScript*>(Object::IDToPointer(m_Script.GetInstanceID()));
    core::string name = script ? script->GetScriptClassName() : core::string();
    UnlockObjectCreation();
    if (name.empty() && GetClass())
        name = scripting_class_get_name(GetClass());
    return name;
}

core::string MonoBehaviour::GetScriptFullClassName() const
{
    if (MonoScript* script = ResolveScript(m_Script.GetInstanceID()))
        return script->GetScriptFullClassName();
    if (ScriptingClassPtr klass = GetClass())
    {
        // A null or empty namespace adds no dot: namespace Game with class Player gives
        // Game.Player, while Player alone stays Player.
        const char* nameSpace = scripting_class_get_namespace(klass);
        return nameSpace && *nameSpace ? core::string(nameSpace) + "." + scripting_class_get_name(klass)
                                       : core::string(scripting_class_get_name(klass));
    }
    return core::string();
}

// Binding.

void MonoBehaviour::DoScriptRebuildWarning()
{
    // Silent outside play mode and whenever a class is bound, so callers may use this without
    // checking first whether the script is really missing.
    if (!IsWorldPlaying() || (m_ScriptCache && m_ScriptCache->klass))
        return;
    GameObject* gameObject = GetGameObjectPtr();
    const char* name = gameObject && gameObject->GetName()[0] ? gameObject->GetName() : "<null>";
    DebugStringToFile(Format("The referenced script on this Behaviour (Game Object '%s') is missing!", name).c_str(), 0,
                      __FILE__, __LINE__, kLogModeWarning, GetInstanceID());
}

// Decides whether a script's kind suits this record. A reference that resolves to no script is
// accepted, so a missing script keeps its ID. With a game object, kinds 1 and 2 (data assets) are
// refused. Without one, a record that has no script yet takes whatever kind it is given; after
// that, a data asset takes all but kind 0, and other records take all but data assets.
bool MonoBehaviour::CanAssignScript(const PPtr<MonoScript>& reference) const
{
    MonoScript* script = ResolveScript(reference.GetInstanceID());
    if (!script)
        return true;
    const int kind = script->GetScriptType();
    const bool dataAsset = kind == 1 || kind == 2;
    if (GetGameObjectPtr())
        return !dataAsset;
    if (m_Script.GetInstanceID() == 0)
        return true;
    const int current = GetScriptType();
    return current == 1 || current == 2 ? kind != 0 : !dataAsset;
}

void MonoBehaviour::SetScript(const PPtr<MonoScript>& reference, ScriptingObjectPtr instance)
{
    // The same reference with a cache already bound needs no rebuild, so the managed instance and
    // its state are kept. An equal reference without a cache goes on and is bound.
    if (reference.GetInstanceID() == m_Script.GetInstanceID() && m_ScriptCache)
    {
        DoScriptRebuildWarning();
        return;
    }
    // The ID stays 0 when the script is refused. The reference is then cleared and the rebuild
    // below runs with a null class, which also lets go of the earlier instance.
    int id = 0;
    if (CanAssignScript(reference))
        id = reference.GetInstanceID();
    else if (MonoScript* refused = ResolveScript(reference.GetInstanceID()))
        refused->Release();
    m_Script = PPtr<MonoScript>(id);
    MonoScript* script = ResolveScript(id);
    // A script without a cache is rebuilt first, because GetClass is read from it for the rebuild
    // below.
    if (script && !script->GetScriptCache())
        script->RebuildFromAwake();
    RebuildMonoInstanceFromScriptChange(script ? script->GetClass() : nullptr, instance);
}

// Binds by class rather than by asset. If the script manager knows a usable script for the class,
// SetScript is used so that m_Script names it too; otherwise the class is bound directly and
// m_Script keeps its value.
void MonoBehaviour::SetClass(ScriptingClassPtr klass, ScriptingObjectPtr instance)
{
    if (!klass)
    {
        DoScriptRebuildWarning();
        return;
    }
    MonoScript* script = nullptr;
    if (ScriptingManager* manager = GetScriptingManagerPtr())
        script = manager->GetScriptManager().FindRuntimeScript(klass);
    if (script)
    {
        const int kind = script->GetScriptType();
        const core::string name = scripting_class_get_name(klass);
        if (kind == -4)
            ErrorStringObject((Format("Can not create instance of abstract class '%s'.", name.c_str())).c_str(),
                              GetInstanceID());
        else if (!IsValidScriptType(kind))
            ErrorStringObject((Format("Instance of %s couldn't be created. The the script class needs to derive from "
                                      "ScriptableObject.",
                                      name.c_str()))
                                  .c_str(),
                              GetInstanceID());
        // Both error cases drop the script, so control falls to the direct rebuild with the class.
        // RebuildMonoInstance checks the script type again there before it creates an instance.
        if (kind == -4 || !IsValidScriptType(kind))
            script = nullptr;
    }
    if (script)
        SetScript(PPtr<MonoScript>(script), instance);
    else
        RebuildMonoInstanceFromScriptChange(klass, instance);
}

// Gives this behaviour the other's class, not its field values. The asset is preferred; a class
// that was bound without one is passed on directly, so clones of such behaviours still get an
// instance.
void MonoBehaviour::SetScriptingDataFrom(const MonoBehaviour& other)
{
    if (ResolveScript(other.m_Script.GetInstanceID()))
        SetScript(other.m_Script);
    else
        SetClass(other.GetClass());
}

void MonoBehaviour::RebuildMonoInstanceFromScriptChange(ScriptingClassPtr klass, ScriptingObjectPtr instance)
{
    // The behaviour leaves the managers while the old instance and table are still in place, so
    // OnDisable reaches the old script. It joins again after the rebuild, because the choice of
    // update lists depends on the methods of the new class.
    const bool wasAdded = IsAddedToManager();
    if (wasAdded)
        RemoveFromManager();
    RebuildMonoInstance(klass, instance, ResolveScript(m_Script.GetInstanceID()));
    if (wasAdded)
        AddToManager();
}

void MonoBehaviour::ReleaseMonoInstance()
{
    if (GetInstance())
        SetCachedScriptingObject(nullptr);
    m_MethodTable = nullptr;
    if (m_ScriptCache)
        m_ScriptCache->Release();
    m_ScriptCache = nullptr;
}

// Replaces cache, table and instance together. A script, when given, decides the class and
// execution order, and klass is then ignored; without one klass is used with order 0. A supplied
// instance is adopted as it is, and its constructor is not run here.
void MonoBehaviour::RebuildMonoInstance(ScriptingClassPtr klass, ScriptingObjectPtr instance, MonoScript* script)
{
    ReleaseMonoInstance();
    m_ScriptCache = script ? FindOrCreateMonoScriptCache(script->GetClass(), script->IsEditorScript(), this,
                                                         script->GetExecutionOrder())
                           : FindOrCreateMonoScriptCache(klass, 2, this, 0);
    // This reference keeps the method table's storage alive; ReleaseMonoInstance,
    // MainThreadCleanup or the destructor gives it back.
    m_ScriptCache->Retain();
    if (IsWorldPlaying() && !IsValidScriptType(m_ScriptCache->scriptType))
        DebugStringToFile(FormatScriptTypeError(m_ScriptCache->scriptType, GetScriptFullClassName().c_str()).c_str(), 0,
                          __FILE__, __LINE__, kLogModeWarning, GetInstanceID());
    // An unusable type keeps its cache, so GetClass and GetScriptType still answer, but the table
    // stays null and no instance is made. Methods that test the table therefore skip this
    // behaviour.
    if (!IsValidScriptType(m_ScriptCache->scriptType))
        return;
    m_MethodTable = m_ScriptCache->methods.data();
    if (instance)
    {
        Scripting::ConnectScriptingWrapperToObject(instance, this);
        return;
    }
    // Marks this behaviour as the one under construction while managed code creates its instance.
    // The mark is cleared below on all three outcomes: created, not created, or a constructor that
    // threw.
    ThreadAndSerializationSafeCheckSetMonoBehaviourBeingTransferred(this);
    ScriptingObjectPtr created = scripting_object_new(m_ScriptCache->klass);
    if (created)
    {
        // Connected before the constructor runs, so constructor code that goes through the wrapper
        // already finds its native object. An exception is logged and the instance stays bound.
        Scripting::ConnectScriptingWrapperToObject(created, this);
        CorvidException* exception = nullptr;
        corvid_runtime_object_init_exception(reinterpret_cast<CorvidObject*>(created), &exception);
        if (exception)
            Scripting::LogException(reinterpret_cast<ScriptingExceptionPtr>(exception), GetInstanceID());
    }
    ThreadAndSerializationSafeCheckSetMonoBehaviourBeingTransferred(nullptr);
    if (!created && IsWorldPlaying())
        DebugStringToFile(
            Format("The script behaviour '%s' could not be instantiated!", GetScriptFullClassName().c_str()).c_str(), 0,
            __FILE__, __LINE__, kLogModeWarning, GetInstanceID());
}

void MonoBehaviour::BindScriptFromReference()
{
    if (!m_ScriptCache && m_Script.GetInstanceID() != 0 && GetMonoManagerPtr() != nullptr)
    {
        const int id = m_Script.GetInstanceID();
        // Cleared so that CanAssignScript sees a record without a script. Otherwise a data asset
        // would be refused on load: no cache is bound yet, so GetScriptType gives -1, and a script
        // of kind 1 fails the final test, leaving the reference at 0.
        m_Script = PPtr<MonoScript>();
        SetScript(PPtr<MonoScript>(id));
    }
}

// Lifecycle.

void MonoBehaviour::AwakeFromLoad(AwakeFromLoadMode mode)
{
    // Loaded records name their script: bound while read when its asset was in memory, else here.
    BindScriptFromReference();
    if (GameObject* gameObject = GetGameObjectPtr())
        gameObject->SetSupportedMessagesDirty();
    // Without a managed instance there is nothing to call, but the base class still has to finish
    // its own load.
    if (!GetInstance())
    {
        Behaviour::AwakeFromLoad(mode);
        return;
    }
    const ScriptingObjectPtr instance = GetInstance();
    GameObject* gameObject = GetGameObjectPtr();
    const bool active = gameObject && gameObject->IsActive();
    if ((mode & kDefaultAwakeFromLoadInvalid) && active && m_MethodTable &&
        m_MethodTable[MonoScriptCache::kDidApplyAnimationProperties])
    {
        CallMethodInactive(m_MethodTable[MonoScriptCache::kDidApplyAnimationProperties]);
        if (!IsWrapperAlive(instance))
            return;
    }
    // An enabled behaviour on an active object gets no Awake here, since AddToManager sends it
    // when m_AwakeDone is still 0. What remains below are disabled or inactive components and data
    // assets, which have no game object and so are never active.
    if (GetEnabled() && active)
    {
        Behaviour::AwakeFromLoad(mode);
        return;
    }
    const int kind = GetScriptType();
    // Both flags are read before CallAwake, which sets m_AwakeDone. Computed afterwards, dataAsset
    // would be false and the OnEnable below would be skipped. A disabled component on an active
    // object gets Awake alone; a data asset gets Awake and then OnEnable, once.
    const bool awakeOnly = !m_AwakeDone && gameObject && active;
    const bool dataAsset = !m_AwakeDone && (kind == 1 || kind == 2);
    if ((awakeOnly || dataAsset) && !CallAwake())
        return;
    if (dataAsset && m_MethodTable && m_MethodTable[MonoScriptCache::kOnEnable])
    {
        CallMethodInactive(m_MethodTable[MonoScriptCache::kOnEnable]);
        if (!IsWrapperAlive(instance))
            return;
    }
    Behaviour::AwakeFromLoad(mode);
}

// Runs the internal Awake, then the script's own, and tells whether the instance survived. On
// false the caller must return without touching a member, as this record may be freed.
bool MonoBehaviour::CallAwake()
{
    // Set before the calls, so an Awake that leads back here through another path is not sent a
    // second time.
    m_AwakeDone = 1;
    const ScriptingObjectPtr instance = GetInstance();
    if (!m_MethodTable)
        return IsWrapperAlive(instance);
    if (m_MethodTable[MonoScriptCache::kInternalAwake])
    {
        CallMethodInactive(m_MethodTable[MonoScriptCache::kInternalAwake]);
        if (!IsWrapperAlive(instance))
            return false;
    }
    if (m_MethodTable[MonoScriptCache::kAwake])
    {
        const bool returned = CallMethodInactive(m_MethodTable[MonoScriptCache::kAwake]);
        if (!IsWrapperAlive(instance))
            return false;
        // An Awake that threw disables the behaviour. AddToManager tests GetEnabled after this
        // method and so sends no OnEnable. Liveness is checked once more because disabling comes
        // after the earlier check.
        if (!returned)
            SetEnabled(false);
        return IsWrapperAlive(instance);
    }
    return IsWrapperAlive(instance);
}

void MonoBehaviour::AddToManager()
{
    if (!GetInstance() || !m_MethodTable)
        return;
    // The start is queued rather than called. If an update arrives first, CallUpdateMethod runs it
    // early, and m_StartDone turns the queued call into a no-op.
    if (m_MethodTable[MonoScriptCache::kCoroutineStart] || m_MethodTable[MonoScriptCache::kCoroutineMain] ||
        m_MethodTable[MonoScriptCache::kStart] || m_MethodTable[MonoScriptCache::kMain])
        CallDelayed(&MonoBehaviour::DelayedStartCall, PPtr<Object>(this), -10.0f, nullptr, 0.0f, nullptr,
                    DelayedCallManager::kDelayedFixedStep | DelayedCallManager::kDelayedFrameStep |
                        DelayedCallManager::kDelayedStartupFrame);
    // One execution order serves the three update lists, and a list is joined only if the class
    // has the matching method, so other behaviours cost nothing per frame.
    const int order = m_ScriptCache ? m_ScriptCache->executionOrder : 0;
    if (m_MethodTable[MonoScriptCache::kUpdate] && GetBehaviourManager())
        GetBehaviourManager()->AddBehaviour(m_UpdateEntry, order);
    if (m_MethodTable[MonoScriptCache::kFixedUpdate] && GetFixedBehaviourManager())
        GetFixedBehaviourManager()->AddBehaviour(m_FixedUpdateEntry, order);
    if (m_MethodTable[MonoScriptCache::kLateUpdate] && GetLateBehaviourManager())
        GetLateBehaviourManager()->AddBehaviour(m_LateUpdateEntry, order);
    if (m_MethodTable[MonoScriptCache::kGUI])
    {
        if (IIMGUI* gui = GetIIMGUI())
        {
            m_GUIDisplayMask = gui->QueryGUIDisplayTarget(reinterpret_cast<ScriptingClass*>(GetClass()));
            gui->AddGUIScript(m_GUINode);
        }
        else
            printf_console(
                "OnGUI function detected on MonoBehaviour, but not called, because IMGUI module is stripped.\n");
    }
    // The order of the tests matters: GetEnabled reads a member and is reached only when CallAwake
    // reports that the object survived. Awake comes before OnEnable, and a behaviour that was
    // disabled during Awake gets none.
    if (!m_AwakeDone && (!CallAwake() || !GetEnabled()))
        return;
    GameObject* gameObject = GetGameObjectPtr();
    if (m_MethodTable[MonoScriptCache::kOnEnable] && gameObject && gameObject->IsActive())
    {
        const ScriptingObjectPtr instance = GetInstance();
        ScriptingInvocation invocation(instance, m_MethodTable[MonoScriptCache::kOnEnable]);
        invocation.m_LogContextInstanceID = GetInstanceID();
        invocation.Invoke();
        // OnEnable may have destroyed the behaviour.
        if (!IsWrapperAlive(instance))
            return;
    }
    AddImageEffectCallbacksToManagers();
    // An enabled behaviour's audio filter processes the signal again.
    MonoBehaviourSetByPassOnDSP(*this, false);
}

void MonoBehaviour::RemoveFromManager()
{
    m_GUINode.RemoveFromList();
    m_UpdateEntry.RemoveFromList();
    m_FixedUpdateEntry.RemoveFromList();
    m_LateUpdateEntry.RemoveFromList();
    // A disabled behaviour's audio filter passes the signal through unchanged.
    MonoBehaviourSetByPassOnDSP(*this, true);
    // The filter is described by the same callback, flag and event values that identify it, as no
    // handle to it is kept.
    if (GameObject* gameObject = GetGameObjectPtr())
        GetImageFilterHost().RemoveImageFilter(*gameObject, ImageFilter{this, &MonoBehaviour::RenderImageFilterCallback,
                                                                        false, kImageFilterAfterEverything});
    const ScriptingObjectPtr instance = GetInstance();
    if (!IsWrapperAlive(instance) || !m_MethodTable)
        return;
    // OnDisable is sent only to a behaviour that has had its Awake, so a script never sees the end
    // of a life it did not begin.
    if (m_AwakeDone)
    {
        if (m_MethodTable[MonoScriptCache::kOnDisable])
        {
            CallMethodInactive(m_MethodTable[MonoScriptCache::kOnDisable]);
            if (!IsWrapperAlive(instance))
                return;
        }
        // The table is read again because OnDisable may have rebound the script and left it null,
        // even when the instance is alive.
        if (m_MethodTable && m_MethodTable[MonoScriptCache::kOnDisableInternal])
        {
            CallMethodInactive(m_MethodTable[MonoScriptCache::kOnDisableInternal]);
            if (!IsWrapperAlive(instance))
                return;
        }
    }
    // Drops a start that has not run yet. m_StartDone is left as it is, so a behaviour disabled
    // before its start gets it after the next AddToManager, while one already started ignores the
    // newly queued call.
    if (GetDelayedCallManager())
        GetDelayedCallManager()->CancelCallDelayed(PPtr<Object>(this), &MonoBehaviour::DelayedStartCall, nullptr,
                                                   nullptr);
}

// Coroutines are stopped here and not in RemoveFromManager, so leaving the managers does not by
// itself end them.
void MonoBehaviour::Deactivate(DeactivateOperation operation)
{
    StopAllCoroutines();
    Behaviour::Deactivate(operation);
}

void MonoBehaviour::WillDestroyComponent()
{
    // OnDisable or OnDestroy may ask for this same object to be destroyed again. The flag is set
    // before either call, so the nested request ends in an error and the messages are not
    // repeated.
    if (m_DestroyInProgress)
    {
        ErrorStringObject(
            "DestroyImmediate should not be called on the same game object when destroying a MonoBehaviour",
            GetInstanceID());
        return;
    }
    m_DestroyInProgress = 1;
    const ScriptingObjectPtr instance = GetInstance();
    // A script that never had Awake gets no OnDestroy either.
    if (!IsWrapperAlive(instance) || !m_AwakeDone || !m_MethodTable)
        return;
    const int kind = GetScriptType();
    // Data assets receive their OnDisable here, in the same order as in RemoveFromManager: the
    // script's method first, then the internal one.
    if (kind == 1 || kind == 2)
    {
        if (m_MethodTable[MonoScriptCache::kOnDisable])
        {
            CallMethodInactive(m_MethodTable[MonoScriptCache::kOnDisable]);
            if (!IsWrapperAlive(instance))
                return;
        }
        if (m_MethodTable && m_MethodTable[MonoScriptCache::kOnDisableInternal])
        {
            CallMethodInactive(m_MethodTable[MonoScriptCache::kOnDisableInternal]);
            if (!IsWrapperAlive(instance))
                return;
        }
    }
    if (m_MethodTable && m_MethodTable[MonoScriptCache::kOnDestroy])
        CallMethodInactive(m_MethodTable[MonoScriptCache::kOnDestroy]);
}

void MonoBehaviour::SmartReset()
{
    if (GetInstance() && !IsWorldPlaying())
        CallMethodInactive("Reset");
}

CallObjectState MonoBehaviour::DelayedStartCall(Object* object, void*)
{
    static_cast<MonoBehaviour*>(object)->RunPendingStart();
    return kCallObjectFinished;
}

void MonoBehaviour::RunPendingStart()
{
    if (m_StartDone || !m_MethodTable)
        return;
    // Set before the managed calls, so a start that throws is not retried and a nested call
    // returns at once.
    m_StartDone = 1;
    const ScriptingObjectPtr instance = GetInstance();
    ScriptingMethodPtr main = m_MethodTable[MonoScriptCache::kCoroutineMain];
    if (main)
    {
        InvokeMethodOrCoroutineChecked(main, nullptr);
        if (!IsWrapperAlive(instance))
            return;
    }
    // The first method may have changed the script, so the table is read again instead of using
    // the earlier pointer. Both calls go through the overload that logs exceptions and starts a
    // coroutine when an enumerator is returned.
    ScriptingMethodPtr start = m_MethodTable ? m_MethodTable[MonoScriptCache::kCoroutineStart] : nullptr;
    if (start && IsWrapperAlive(instance))
        InvokeMethodOrCoroutineChecked(start, nullptr);
}

// Runs one per-frame method, named by its table slot. A pending start runs first, so a script does
// not see an update before its start, and the table and liveness are checked again afterwards.
void MonoBehaviour::CallUpdateMethod(int slot)
{
    ScriptingObjectPtr instance = GetInstance();
    if (!instance || !m_MethodTable)
        return;
    if (!m_StartDone)
    {
        RunPendingStart();
        if (!IsWrapperAlive(instance) || !m_MethodTable)
            return;
    }
    if (!instance || Scripting::GetCachedPtrFromScriptingWrapper(instance) == nullptr)
        return;
    ScriptingMethodPtr method = m_MethodTable[slot];
    GameObject* gameObject = GetGameObjectPtr();
    if (!method || !gameObject || !gameObject->IsActive())
        return;
    // Update methods take no parameters (the script cache refuses others): no
    // argument record is built on this per-frame path.
    const int instanceID = GetInstanceID();
    ScriptingExceptionPtr exception = nullptr;
    scripting_method_invoke_without_arguments(method, instance, &exception);
    if (exception)
        Scripting::LogException(exception, instanceID, nullptr, true);
}

// Message methods.

bool MonoBehaviour::CallMethodInactive(ScriptingMethodPtr method)
{
    // Messages are sent without arguments: a method that wants some is not called.
    if (scripting_method_get_argument_count(method) != 0)
        return true;
    // Kept before the call: the method may destroy this object.
    const int instanceID = GetInstanceID();
    ScriptingExceptionPtr exception = nullptr;
    scripting_method_invoke_without_arguments(method, GetInstance(), &exception);
    if (exception)
        Scripting::LogException(exception, instanceID, nullptr, true);
    return exception == nullptr;
}

// Looks the name up on each call and accepts only methods without parameters. The result says
// whether a method was found, not whether it succeeded; a static method is invoked without an
// instance.
bool MonoBehaviour::CallMethodInactive(const char* name)
{
    ScriptingMethodPtr method = scripting_class_get_method_from_name_filter(GetClass(), name, -1, kNoParametersOnly);
    if (!method)
        return false;
    if (scripting_method_is_instance(method))
        CallMethodInactive(method);
    else
    {
        ScriptingInvocation invocation(method);
        invocation.m_LogContextInstanceID = GetInstanceID();
        invocation.Invoke();
    }
    return true;
}

ScriptingMethodPtr MonoBehaviour::FindMethod(const char* name) const
{
    return GetInstance() ? scripting_class_get_method_from_name_filter(GetClass(), name, -1, kInstanceMethodsOnly)
                         : nullptr;
}

// Invokes a method with at most one argument and hands an exception back to the caller instead of
// logging it. A method without parameters ignores the argument; a missing argument or two or more
// parameters logs an error and gives null. Otherwise the argument is matched by the parameter's
// type code, and what does not match goes to a managed helper by name.
ScriptingObjectPtr MonoBehaviour::InvokeMethodOrCoroutineChecked(ScriptingMethodPtr method, ScriptingObjectPtr argument,
                                                                 ScriptingExceptionPtr* exception)
{
    ScriptingInvocation invocation(GetInstance(), method);
    invocation.m_LogContextInstanceID = GetInstanceID();
    invocation.m_LogException = false;
    const int parameters = scripting_method_get_argument_count(method);
    const char* methodName = scripting_method_get_name(method);
    if (parameters == 0)
        return invocation.Invoke(exception);
    const char* className = GetClass() ? scripting_class_get_name(GetClass()) : "";
    if (!argument)
    {
        ErrorStringObject(
            (Format("Failed to call function %s of class %s\n", methodName, className) +
             Format("Calling function %s with no parameters but the function requires %d.", methodName, parameters))
                .c_str(),
            GetInstanceID());
        return nullptr;
    }
    if (parameters >= 2)
    {
        ErrorStringObject(
            (Format("Failed to call function %s of class %s\n", methodName, className) +
             Format("Calling function %s with 1 parameter but the function requires %d.", methodName, parameters))
                .c_str(),
            GetInstanceID());
        return nullptr;
    }
    ScriptingTypePtr parameterType = scripting_method_get_nth_argumenttype(method, 0);
    const int code = scripting_type_get_type(parameterType);
    ScriptingClassPtr parameterClass = scripting_type_get_class_or_element_class(parameterType);
    ScriptingClassPtr argumentClass = scripting_object_get_class(argument);
    const CommonScriptingClasses& common = GetCommonScriptingClasses();
    // Converted values are boxed anew and must outlive the call.
    double dvalue = 0;
    float fvalue = 0;
    int32_t ivalue = 0;
    bool added = false;
    // These codes take unboxed values. An exact class match passes the boxed data directly; the
    // three branches after it convert between int, float and double. Converting to int drops the
    // fraction, so 2.9 becomes 2 and -2.9 becomes -2, and a large int passed as float may be
    // rounded: 16777217 becomes 16777216.
    if (code >= 2 && code <= 13)
    {
        void* data = scripting_object_unbox(argument);
        if (argumentClass == parameterClass)
        {
            invocation.AddStruct(data);
            added = true;
        }
        else if (code == 0x0d && (argumentClass == common.floatSingle || argumentClass == common.int32))
        {
            dvalue = argumentClass == common.floatSingle ? double(*static_cast<float*>(data))
                                                         : double(*static_cast<int32_t*>(data));
            invocation.AddStruct(&dvalue);
            added = true;
        }
        else if (code == 0x0c && (argumentClass == common.floatDouble || argumentClass == common.int32))
        {
            fvalue = argumentClass == common.floatDouble ? float(*static_cast<double*>(data))
                                                         : float(*static_cast<int32_t*>(data));
            invocation.AddStruct(&fvalue);
            added = true;
        }
        else if (code == 0x08 && (argumentClass == common.floatDouble || argumentClass == common.floatSingle))
        {
            ivalue = argumentClass == common.floatDouble ? int32_t(*static_cast<double*>(data))
                                                         : int32_t(*static_cast<float*>(data));
            invocation.AddStruct(&ivalue);
            added = true;
        }
    }
    else if (code == 0x0e)
    {
        if (argumentClass == common.string)
        {
            invocation.AddObject(argument);
            added = true;
        }
    }
    else if (code == 0x1c)
    {
        invocation.AddObject(argument);
        added = true;
    }
    else if (code == 0x11)
    {
        if (argumentClass == parameterClass)
        {
            invocation.AddStruct(scripting_object_unbox(argument));
            added = true;
        }
    }
    else if (code == 0x12)
    {
        if (scripting_class_is_subclass_of(argumentClass, parameterClass))
        {
            invocation.AddObject(argument);
            added = true;
        }
    }
    if (added)
        return invocation.Invoke(exception);
    // Reached when no direct conversion fits. The managed helper gets the instance, method name
    // and argument, and its exceptions go to the caller just as for a direct call.
    ScriptingInvocation reflective(GetCoreScriptingClasses().setupCoroutine_InvokeMember);
    reflective.m_LogException = false;
    reflective.AddObject(GetInstance());
    reflective.AddString(methodName);
    reflective.AddObject(argument);
    return reflective.Invoke(exception);
}

// Logs the exception itself and passes an enumerator on. HandleCoroutineReturnValue gives null on
// both of its paths, so callers use this overload for its effect and not for a result.
ScriptingObjectPtr MonoBehaviour::InvokeMethodOrCoroutineChecked(ScriptingMethodPtr method, ScriptingObjectPtr argument)
{
    // The ID and instance are saved first, because after the call this record may be gone and the
    // log and the liveness test still need them.
    const int instanceID = GetInstanceID();
    const ScriptingObjectPtr instance = GetInstance();
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = InvokeMethodOrCoroutineChecked(method, argument, &exception);
    if (exception)
    {
        Scripting::LogException(exception, instanceID);
        return nullptr;
    }
    // A coroutine of an object its first step destroyed is not started.
    return result && IsWrapperAlive(instance) ? HandleCoroutineReturnValue(method, result) : nullptr;
}

ScriptingObjectPtr MonoBehaviour::HandleCoroutineReturnValue(ScriptingMethodPtr method, ScriptingObjectPtr returned)
{
    if (!IsCoroutine(method))
        return nullptr;
    // The pointer only satisfies the call and is not used afterwards, since the first step may
    // already have stopped and freed the coroutine.
    Coroutine* coroutine = nullptr;
    TryCreateAndRunCoroutine(returned, method, &coroutine);
    return nullptr;
}

void MonoBehaviour::HandleNotifications(Object* receiver, int messageID, MessageData& data)
{
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(receiver);
    if (!behaviour->GetInstance() || !behaviour->m_MethodTable)
        return;
    // Message methods follow the fixed slots in the table, so message 3 is found at
    // kFixedSlotCount + 3. The size test keeps an ID past the end of this class's table from being
    // read.
    const size_t slot = size_t(messageID) + MonoScriptCache::kFixedSlotCount;
    if (slot >= behaviour->m_ScriptCache->methods.size())
        return;
    ScriptingMethodPtr method = behaviour->m_MethodTable[slot];
    if (!method)
        return;
    const MessageIdentifier* message = MessageHandler::Get().MessageIDToMessageIdentifier(messageID);
    // A disabled behaviour still receives messages unless the message itself opts out, so this is
    // decided per message.
    if (!behaviour->GetEnabled() && message && message->HasOption(MessageIdentifier::kDontSendToDisabled))
        return;
    ScriptingInvocation invocation(behaviour->GetInstance(), method);
    invocation.m_LogContextInstanceID = behaviour->GetInstanceID();
    int32_t ivalue = 0;
    float fvalue = 0;
    uint8_t bvalue = 0;
    // The data is passed only to a method with exactly one parameter; a method without parameters
    // is called with none. The values are copied into locals that last until Invoke, because
    // AddStruct is given their addresses.
    if (scripting_method_get_argument_count(method) == 1 && data.type)
    {
        if (data.type == TypeOf<int>())
        {
            ivalue = data.GetData<int>();
            invocation.AddStruct(&ivalue);
        }
        else if (data.type == TypeOf<float>())
        {
            fvalue = data.GetData<float>();
            invocation.AddStruct(&fvalue);
        }
        else if (data.type == TypeOf<bool>())
        {
            bvalue = data.GetData<bool>() ? 1 : 0;
            invocation.AddStruct(&bvalue);
        }
        else if (data.scriptingObjectData)
        {
            // A managed argument must be of the method's parameter class.
            ScriptingTypePtr parameterType = scripting_method_get_nth_argumenttype(method, 0);
            ScriptingClassPtr parameterClass =
                parameterType ? scripting_type_get_class_or_element_class(parameterType) : nullptr;
            ScriptingClassPtr argumentClass = scripting_object_get_class(data.scriptingObjectData);
            if (parameterClass && parameterClass != GetCommonScriptingClasses().systemObject &&
                !scripting_class_is_subclass_of(argumentClass, parameterClass))
            {
                ErrorStringObject(Format("%s couldn't be called because the expected parameter %s doesn't match %s.",
                                         scripting_method_get_name(method), scripting_class_get_name(parameterClass),
                                         scripting_class_get_name(argumentClass))
                                      .c_str(),
                                  behaviour->GetInstanceID());
                return;
            }
            invocation.AddObject(data.scriptingObjectData);
        }
        else if (data.type->IsDerivedFrom(TypeOf<Object>()))
            invocation.AddObject(Scripting::ScriptingWrapperFor(data.GetData<Object*>()));
    }
    ScriptingExceptionPtr exception = nullptr;
    // Saved before Invoke for the liveness test, as the handler may destroy the behaviour. A
    // returned enumerator is started only if nothing was thrown and the object survived.
    const ScriptingObjectPtr instance = behaviour->GetInstance();
    ScriptingObjectPtr result = invocation.Invoke(&exception);
    if (result && !exception && IsWrapperAlive(instance))
        behaviour->HandleCoroutineReturnValue(method, result);
}

// Uses the same slot test as HandleNotifications but not the enabled test, so true means that a
// method exists, not that a disabled behaviour will be called.
bool MonoBehaviour::CanHandleNotifications(Object* receiver, int messageID, MessageData&)
{
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(receiver);
    const size_t slot = size_t(messageID) + MonoScriptCache::kFixedSlotCount;
    return behaviour->GetInstance() && behaviour->m_MethodTable && slot < behaviour->m_ScriptCache->methods.size() &&
           behaviour->m_MethodTable[slot] != nullptr;
}

uint32_t MonoBehaviour::CalculateSupportedMessages()
{
    if (!GetInstance() || !m_MethodTable)
        return 0;
    uint32_t mask = 0;
    MessageHandler& handler = MessageHandler::Get();
    // The result has one bit per message, so only IDs 0 to 31 fit. A message counts when it is
    // both sent to scripts and on the fast path and the class has a method for it; ID 5 alone
    // gives 1 << 5, which is 32.
    for (uint32_t id = 0; id < handler.GetMessageCount() && id < 32; ++id)
    {
        const MessageIdentifier* message = handler.MessageIDToMessageIdentifier(int(id));
        if (message && message->HasOption(MessageIdentifier::kSendToScripts) &&
            message->HasOption(MessageIdentifier::kFastPathMessage) &&
            m_MethodTable[id + MonoScriptCache::kFixedSlotCount])
            mask |= 1u << (id % 32);
    }
    return mask;
}

// Delayed invokes.

namespace mono_behaviour_detail
{
CallObjectState ForwardInvokeDelayed(Object* object, void* userData)
{
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(object);
    // The method is looked up by name when the call fires, so a name without a matching method
    // does nothing. The string is not freed here, since a repeating call needs it again; the
    // cleanup callback does that.
    if (behaviour->GetInstance())
        behaviour->CallMethodInactive(static_cast<const char*>(userData));
    return kCallObjectFinished;
}

CallObjectState ForwardInvokeDelayedCleanup(void* userData)
{
    std::free(userData);
    return kCallObjectFinished;
}

// Matches by text and not by address, because the queued name is a private copy that the canceller
// cannot point to.
bool ShouldCancelInvoke(void* callData, void* cancelData)
{
    return std::strcmp(static_cast<const char*>(callData), static_cast<const char*>(cancelData)) == 0;
}
} // namespace mono_behaviour_detail

void MonoBehaviour::InvokeDelayed(const core::string& name, float delay, float repeatRate)
{
    using namespace mono_behaviour_detail;
    // The delayed call outlives the caller's string, so it gets its own copy, one byte longer for
    // the terminator. Ownership goes to the queue, which releases it through
    // ForwardInvokeDelayedCleanup; malloc here pairs with free there.
    char* copy = static_cast<char*>(std::malloc(name.size() + 1));
    std::memcpy(copy, name.c_str(), name.size() + 1);
    CallDelayed(&ForwardInvokeDelayed, PPtr<Object>(this), delay, copy, repeatRate, &ForwardInvokeDelayedCleanup,
                DelayedCallManager::kDelayedFixedStep | DelayedCallManager::kDelayedFrameStep);
}

void MonoBehaviour::CancelInvoke(const core::string& name)
{
    using namespace mono_behaviour_detail;
    // The cast only fits the callback's signature: ShouldCancelInvoke reads the name and does not
    // change it. IsInvoking relies on the same.
    if (DelayedCallManager* manager = GetDelayedCallManager())
        manager->CancelCallDelayed(PPtr<Object>(this), &ForwardInvokeDelayed, &ShouldCancelInvoke,
                                   const_cast<char*>(name.c_str()));
}

void MonoBehaviour::CancelInvoke()
{
    using namespace mono_behaviour_detail;
    if (DelayedCallManager* manager = GetDelayedCallManager())
        manager->CancelCallDelayed(PPtr<Object>(this), &ForwardInvokeDelayed, nullptr, nullptr);
}

bool MonoBehaviour::IsInvoking(const core::string& name)
{
    using namespace mono_behaviour_detail;
    DelayedCallManager* manager = GetDelayedCallManager();
    return manager && manager->HasDelayedCall(PPtr<Object>(this), &ForwardInvokeDelayed, &ShouldCancelInvoke,
                                              const_cast<char*>(name.c_str()));
}

void Scripting::InvokeDelayed(MonoBehaviour& behaviour, ScriptingStringPtr name, float delay, float repeatRate)
{
    // Zero means no repeat and is accepted; otherwise the rate must exceed 0.00001. A rate of 0.5
    // passes, while 0.000001, negative values and NaN raise the exception, NaN because both
    // comparisons are false for it.
    if (!(repeatRate > 0.00001f || repeatRate == 0.0f))
        Scripting::RaiseMonoException("Invoke repeat rate has to be larger than 0.00001F)");
    behaviour.InvokeDelayed(scripting_cpp_string_for(name), delay, repeatRate);
}

IMPLEMENT_REGISTER_CLASS(MonoBehaviour)
IMPLEMENT_OBJECT_SERIALIZE(MonoBehaviour)
