/*
 * Builds and shares one record per script class, holding its kind, execution order and a table of
 * the methods the engine calls on it. A lookup asks the scripting manager for a cache under a key
 * derived from the class pointer and builds one if there is none. Building classifies the class,
 * gathers its methods by name along the base chain, then fills the fixed slots and the engine
 * message slots, logging the methods it refuses. Users must Retain what they get and Release it
 * later; validators and the creation callback affect only caches built after they are set.
 * Separate helpers look methods up by name and query class attributes through managed code.
 */
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/Serialization/SerializationCommands.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/Bridge/ScriptingClasses.h"
#include "Runtime/Scripting/Bridge/ScriptingInvocation.h"
#include "Runtime/Scripting/Bridge/ScriptingManager.h"
#include "corvid/corvid.h"

#include <cstring>
#include <map>
#include <string>
#include <unordered_map>

// Indexed by MonoScriptCache::Slot, so the order must match the enum. "Start" and "Main" appear
// twice: slots 5 and 6 are the plain forms, 11 and 12 the ones that may hold a coroutine. Slots 22
// to 28 have no name and stay empty unless RegisterValidateMethodCallback supplies one.
const char* const gMethodNames[MonoScriptCache::kFixedSlotCount + 1] = {"Update",
                                                                        "LateUpdate",
                                                                        "FixedUpdate",
                                                                        "Awake",
                                                                        "__internalAwake",
                                                                        "Start",
                                                                        "Main",
                                                                        "OnRenderObject",
                                                                        "OnEnable",
                                                                        "OnDisable",
                                                                        "OnDisableINTERNAL",
                                                                        "Start",
                                                                        "Main",
                                                                        "OnRenderImage",
                                                                        "OnDrawGizmos",
                                                                        "OnGUI",
                                                                        "OnValidate",
                                                                        "OnSerializeNetworkView",
                                                                        "OnNetworkInstantiate",
                                                                        "OnDestroy",
                                                                        "OnAudioFilterRead",
                                                                        "OnDidApplyAnimationProperties",
                                                                        nullptr,
                                                                        nullptr,
                                                                        nullptr,
                                                                        nullptr,
                                                                        nullptr,
                                                                        nullptr,
                                                                        nullptr,
                                                                        ""};

namespace mono_script_cache_detail
{
// Names given at registration; a null entry falls back to gMethodNames.
const char* g_SlotNames[MonoScriptCache::kFixedSlotCount];
// A null entry means the slot gets the standard check instead: no parameters, and no coroutine
// outside slots 11 and 12.
ValidateMethodCallback g_ValidateMethodCallbacks[MonoScriptCache::kFixedSlotCount];
ScriptCacheCreatedCallback g_ScriptCacheCreatedCallback = nullptr;

const char* SlotName(int slot)
{
    // Can be null for slots 22 to 28, so the caller has to test the result.
    return g_SlotNames[slot] ? g_SlotNames[slot] : gMethodNames[slot];
}

// Logs the text with the instance IDs of the context object and of the scripting manager, or 0 for
// whichever does not exist.
void ScriptError(Object* context, const core::string& text)
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    DebugStringToFile(text.c_str(), 0, __FILE__, __LINE__, kLogModePlainError, context ? context->GetInstanceID() : 0,
                      manager ? manager->GetInstanceID() : 0);
}

// Like the validators below, returns the method to store or null to leave the slot empty;
// CheckMethodParameters has logged the reason by then.
ScriptingMethodPtr RenderImageValidate(ScriptingMethodPtr method, ScriptingClassPtr klass, Object* context)
{
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    const ScriptingClassPtr expected[2] = {core.renderTexture, core.renderTexture};
    return CheckMethodParameters(method, klass, expected, 2, context) ? method : nullptr;
}
ScriptingMethodPtr AudioFilterValidate(ScriptingMethodPtr method, ScriptingClassPtr klass, Object* context)
{
    const CommonScriptingClasses& common = GetCommonScriptingClasses();
    // Parameters are compared by their element class, so the first one is also
    // checked to be an array (0x1d): a float alone would not be a block.
    const ScriptingClassPtr expected[2] = {common.floatSingle, common.int32};
    // With a parameter count other than 2 this stays null, and the last check below reports the
    // wrong count.
    ScriptingTypePtr first =
        scripting_method_get_argument_count(method) == 2 ? scripting_method_get_nth_argumenttype(method, 0) : nullptr;
    const ScriptingClassPtr arrayExpected[2] = {common.floatSingleArray, common.int32};
    // For a first parameter that is not an array, the expected class is the float array itself. A
    // method taking (float, int) therefore fails, and the message names the array type it should
    // have had.
    if (first != nullptr && scripting_type_get_type(first) != 0x1d)
        return CheckMethodParameters(method, klass, arrayExpected, 2, context) ? method : nullptr;
    return CheckMethodParameters(method, klass, expected, 2, context) ? method : nullptr;
}
ScriptingMethodPtr NetworkInstantiateValidate(ScriptingMethodPtr method, ScriptingClassPtr klass, Object* context)
{
    const ScriptingClassPtr expected[1] = {GetCoreScriptingClasses().networkMessageInfo};
    return CheckMethodParameters(method, klass, expected, 1, context) ? method : nullptr;
}
ScriptingMethodPtr SerializeNetViewValidate(ScriptingMethodPtr method, ScriptingClassPtr klass, Object* context)
{
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    const ScriptingClassPtr expected[2] = {core.bitStream, core.networkMessageInfo};
    // The second parameter is optional. Any count but 1 is checked against 2, so a method with
    // none or three is reported as needing exactly 2.
    const int count = scripting_method_get_argument_count(method) == 1 ? 1 : 2;
    return CheckMethodParameters(method, klass, expected, count, context) ? method : nullptr;
}

struct BuiltInValidators
{
    // Runs during static initialization, before any cache is built from main. The arrays are
    // zeroed before constructors run, so these entries are not wiped afterwards. No slot names are
    // set, so the built-in ones apply.
    BuiltInValidators()
    {
        g_ValidateMethodCallbacks[MonoScriptCache::kRenderImageFilter] = &RenderImageValidate;
        g_ValidateMethodCallbacks[MonoScriptCache::kAudioFilterRead] = &AudioFilterValidate;
        g_ValidateMethodCallbacks[MonoScriptCache::kNetworkInstantiate] = &NetworkInstantiateValidate;
        g_ValidateMethodCallbacks[MonoScriptCache::kSerializeNetView] = &SerializeNetViewValidate;
    }
} g_BuiltInValidators;

// SendMessage and animation events look methods up by name per class.
std::unordered_map<std::string, ScriptingMethodPtr> g_MethodCache;
} // namespace mono_script_cache_detail

using namespace mono_script_cache_detail;

void MonoScriptCache::Retain()
{
    // The count starts at 1 for the scripting manager, so the first user brings it to 2. The
    // manager is told on every retain, not just the first.
    refCount.fetch_add(1, std::memory_order_relaxed);
    if (ScriptingManager* manager = GetScriptingManagerPtr())
        manager->RegisterScriptCache(this);
}

void MonoScriptCache::Release()
{
    const int32_t before = refCount.fetch_sub(1, std::memory_order_acq_rel);
    if (before == 1)
    {
        // The command queues must be destroyed while the cache still exists, since they are
        // reached through it.
        DestroySerializationCache(*this);
        delete this;
        return;
    }
    // The manager is notified by key after each release that did not free the cache. Without a
    // manager, a lone user's release takes the count from 2 to 1, and the nested call takes it to
    // 0 and deletes the cache.
    if (ScriptingManager* manager = GetScriptingManagerPtr())
        manager->NotifyScriptCacheRelease(key);
    else if (before == 2)
        // The first reference is the scripting manager's: without one (a tool that
        // loads script assets on its own) it has no owner, and would outlive every user.
        Release();
}

void RegisterValidateMethodCallback(int slot, ValidateMethodCallback callback, const char* name)
{
    // Slots outside 0 to 28 are ignored. A registration replaces the slot's previous validator,
    // built-in ones included; a null name brings back the default name. Caches already built keep
    // the methods they found.
    if (slot < 0 || slot >= MonoScriptCache::kFixedSlotCount)
        return;
    g_ValidateMethodCallbacks[slot] = callback;
    g_SlotNames[slot] = name;
}

bool IsValidScriptType(int kind)
{
    // The kinds that get a method table; the negative ones are reasons for refusal.
    return kind == 0 || kind == 1 || kind == 2;
}

core::string FormatScriptTypeError(int kind, const char* className)
{
    // A null or empty class name is shown as "Unknown". Valid kinds reach the default case and
    // give an empty string.
    const char* name = className && *className ? className : "Unknown";
    switch (kind)
    {
    case -7:
        return "The referenced script on this Behaviour is missing!";
    case -6:
        return Format("The class named '%s' is generic. Generic MonoBehaviours are not supported!", name);
    case -5:
        return Format("The class named '%s' is an interface. The script can't be an interface!", name);
    case -4:
        return Format("The class named '%s' is abstract. The script class can't be abstract!", name);
    case -3:
        return Format("The class named '%s' does not exist!", name);
    case -2:
        return Format("The class named '%s' is not derived from MonoBehaviour or ScriptableObject!", name);
    case -1:
        return Format("The class named '%s' is not yet initialized!", name);
    default:
        return core::string();
    }
}

bool IsCoroutine(ScriptingMethodPtr method)
{
    ScriptingTypePtr returned = scripting_method_get_returntype(method);
    // Compares for the exact IEnumerator class, so a method declared to return some type that
    // implements it does not count as a coroutine.
    return returned && scripting_type_get_class_or_element_class(returned) == GetCommonScriptingClasses().iEnumerator;
}

bool CheckMethodParameters(ScriptingMethodPtr method, ScriptingClassPtr klass, const ScriptingClassPtr* expected,
                           int count, Object* context)
{
    const char* className = scripting_class_get_name(klass);
    const char* methodName = scripting_method_get_name(method);
    // Checked first so that the loop below never asks for a parameter the method lacks.
    if (scripting_method_get_argument_count(method) != count)
    {
        ScriptError(context, Format("Script error (%s): %s.\n", className, methodName) +
                                 Format("The function must have exactly %i parameters.\n", count) +
                                 "The function will be ignored.");
        return false;
    }
    const ScriptingClassPtr systemObject = GetCommonScriptingClasses().systemObject;
    for (int i = 0; i < count; ++i)
    {
        ScriptingClassPtr parameter =
            scripting_type_get_class_or_element_class(scripting_method_get_nth_argumenttype(method, i));
        // The parameter may be the expected class or a base of it, because the engine's argument
        // must fit into it; System.Object fits anything. Where the expected class is null, only
        // System.Object passes.
        if (parameter == systemObject || (expected[i] && scripting_class_is_subclass_of(expected[i], parameter)))
            continue;
        // Lists the whole expected signature, joined with "and", even if only one parameter is
        // wrong. The first mismatch ends the check, so a method is reported once.
        core::string names;
        for (int n = 0; n < count; ++n)
        {
            if (n)
                names += " and ";
            names += expected[n] ? scripting_class_get_name(expected[n]) : "(missing class)";
        }
        ScriptError(context, Format("Script error(%s): %s.\n", className, methodName) +
                                 "The function parameters have to be of type: " + names + ".\n" +
                                 "The function will be ignored.");
        return false;
    }
    return true;
}

MonoScriptCache* CreateMonoScriptCache(ScriptingClassPtr klass, int, Object* context, int executionOrder)
{
    MonoScriptCache* cache = new MonoScriptCache();
    cache->klass = klass;
    // Must be the same formula as in FindOrCreateMonoScriptCache, or lookups would miss this
    // cache. A null class gives ~0, which is -1, so scripts without a class share one key.
    cache->key = ~int64_t(reinterpret_cast<intptr_t>(klass));
    cache->executionOrder = executionOrder;
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    // The first match wins, so the order decides what is reported: an abstract generic class
    // counts as abstract, and a usable base class does not rescue an abstract or generic script.
    if (!klass)
        cache->scriptType = MonoScriptCache::kNoClass;
    else if (scripting_class_is_abstract(klass))
        cache->scriptType = MonoScriptCache::kAbstractClass;
    else if (scripting_class_is_generic(klass) || scripting_class_is_inflated(klass))
        cache->scriptType = MonoScriptCache::kGenericClass;
    else if (scripting_class_is_subclass_of(klass, core.monoBehaviour))
        cache->scriptType = MonoScriptCache::kBehaviourScript;
    else if (scripting_class_is_subclass_of(klass, core.scriptableObject))
        cache->scriptType = MonoScriptCache::kScriptableObjectScript;
    else
        cache->scriptType = MonoScriptCache::kNotDerived;
    // Refused classes keep an empty method table, so scriptType must be checked before methods is
    // indexed. They also skip the attribute query and the creation callback.
    if (!IsValidScriptType(cache->scriptType))
        return cache;

    MessageHandler& handler = MessageHandler::Get();
    // Sized from the message count at this moment: with 100 messages the table has 129 entries,
    // fixed slots first. Everything starts as null, meaning the script has no such method.
    cache->methods.assign(size_t(handler.GetMessageCount()) + MonoScriptCache::kFixedSlotCount, nullptr);

    // Most derived first: the first declaration of a name in the most derived class wins.
    std::map<std::string, ScriptingMethodPtr> candidates;
    std::vector<ScriptingClassPtr> chain;
    // Collects the class and its bases up to and including the engine's object class; anything
    // above that is not searched.
    for (ScriptingClassPtr current = klass; current; current = scripting_class_get_parent(current))
    {
        chain.push_back(current);
        if (current == core.object)
            break;
    }
    // Later entries overwrite earlier ones in the map, so the bases are visited first and the
    // script's own class last.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    {
        std::vector<ScriptingMethodPtr> own;
        // A null iterator starts the runtime's enumeration; each call advances it until null is
        // returned.
        void* iterator = nullptr;
        while (CorvidMethod* method = corvid_class_get_methods(reinterpret_cast<CorvidClass*>(*it), &iterator))
            own.push_back(reinterpret_cast<ScriptingMethodPtr>(method));
        // Reversed for the same reason: if a class declares Start() and then Start(int),
        // Start(int) is stored first and Start() replaces it. Static methods are skipped and so
        // cannot hide an instance method of a base. The signature is not looked at, so a derived
        // overload with unsuitable parameters does hide a suitable base method.
        for (auto m = own.rbegin(); m != own.rend(); ++m)
            if (scripting_method_is_instance(*m))
                candidates[scripting_method_get_name(*m)] = *m;
    }
    const char* className = scripting_class_get_name(klass);
    for (int slot = 0; slot < MonoScriptCache::kFixedSlotCount; ++slot)
    {
        const char* name = SlotName(slot);
        // Skips slots without a name.
        if (!name || !*name)
            continue;
        auto found = candidates.find(name);
        if (found == candidates.end())
            continue;
        ScriptingMethodPtr method = found->second;
        // A validator decides alone: the parameter and coroutine checks below do not apply to its
        // slot, and its null result leaves the slot empty.
        if (g_ValidateMethodCallbacks[slot])
        {
            cache->methods[size_t(slot)] = g_ValidateMethodCallbacks[slot](method, klass, context);
            continue;
        }
        if (scripting_method_get_argument_count(method) > 0)
        {
            ScriptError(context, Format("Script error (%s): %s() can not take parameters.", className, name));
            continue;
        }
        // "IEnumerator Start()" is passed over silently in slot 5 and stored in slot 11, while a
        // plain "void Start()" is stored in both by the assignment below. Main works the same way
        // with slots 6 and 12. A coroutine under any other name checked here is reported and
        // dropped.
        if (IsCoroutine(method))
        {
            if (slot == MonoScriptCache::kCoroutineStart || slot == MonoScriptCache::kCoroutineMain)
                cache->methods[size_t(slot)] = method;
            else if (slot != MonoScriptCache::kStart && slot != MonoScriptCache::kMain)
                ScriptError(context, Format("Script error (%s): %s() can not be a coroutine.", className, name));
            continue;
        }
        cache->methods[size_t(slot)] = method;
    }

    // Engine messages delivered to scripts.
    for (uint32_t id = 0; id < handler.GetMessageCount(); ++id)
    {
        const MessageIdentifier* message = handler.MessageIDToMessageIdentifier(int(id));
        // Messages not meant for scripts keep a null entry, even if the class has a method of that
        // name.
        if (!message || !message->HasOption(MessageIdentifier::kSendToScripts))
            continue;
        auto found = candidates.find(message->messageName);
        if (found == candidates.end())
            continue;
        ScriptingMethodPtr method = found->second;
        const int parameters = scripting_method_get_argument_count(method);
        const char* problem = nullptr;
        // Only a warning: the method still goes through the checks below and is stored if it
        // passes.
        if (std::strcmp(message->messageName, "OnLevelWasLoaded") == 0)
            DebugStringToFile(Format("%s was found on %s\n%s", message->messageName, className,
                                     "This message has been deprecated and will be removed in a later version of "
                                     "Orrery.\nAdd a delegate to SceneManager.sceneLoaded instead to get "
                                     "notifications after scene loading has completed")
                                  .c_str(),
                              0, __FILE__, __LINE__, kLogModeWarning, context ? context->GetInstanceID() : 0);
        // A method without parameters is accepted for every message. One parameter is allowed only
        // if the message declares a parameter type, native or script; two or more are refused.
        if (parameters >= 2)
            problem = "The message must have 0 or 1 parameters.\n";
        else if (parameters == 1 && message->parameterType == nullptr && message->scriptParameterClassName == nullptr)
            problem = "The message may not have any parameters.\n";
        if (problem)
        {
            ScriptError(context, core::string("Script error: ") + message->messageName + "\n" + problem +
                                     "The message will be ignored.");
            continue;
        }
        // Message id 3 lands at index 32, after the 29 fixed slots.
        cache->methods[size_t(id) + MonoScriptCache::kFixedSlotCount] = method;
    }

    // 0 stands for "not set", so an explicit order of 0 cannot override the class's attribute.
    if (executionOrder == 0)
        cache->executionOrder = ManagedAttributeManager::GetDefaultExecutionOrder(klass);
    // Runs last so that the callback sees the finished method table and execution order.
    if (g_ScriptCacheCreatedCallback != nullptr)
        g_ScriptCacheCreatedCallback(*cache, klass);
    return cache;
}

void SetScriptCacheCreatedCallback(ScriptCacheCreatedCallback callback)
{
    mono_script_cache_detail::g_ScriptCacheCreatedCallback = callback;
}

MonoScriptCache* FindOrCreateMonoScriptCache(ScriptingClassPtr klass, int initKind, Object* context, int executionOrder)
{
    // The returned cache carries no reference for the caller, who must call Retain. That call is
    // also what registers a new cache with the manager; nothing here does.
    ScriptingManager* manager = GetScriptingManagerPtr();
    const int64_t key = ~int64_t(reinterpret_cast<intptr_t>(klass));
    if (manager)
        if (MonoScriptCache* cache = manager->GetMonoScriptCache(key))
        {
            // The cache is shared, so a nonzero order changes it for every user of the class,
            // while 0 leaves the present order alone.
            if (executionOrder != 0)
                cache->executionOrder = executionOrder;
            return cache;
        }
    return CreateMonoScriptCache(klass, initKind, context, executionOrder);
}

ScriptingMethodPtr Scripting::FindMethodCached(ScriptingClassPtr klass, const char* name)
{
    // The key is the raw bytes of the class pointer followed by the name. The pointer part has a
    // fixed length and is copied by size, so zero bytes in it do not cut the key short and two
    // different pairs cannot give the same key.
    std::string key(reinterpret_cast<const char*>(&klass), sizeof(klass));
    key += name;
    auto it = g_MethodCache.find(key);
    if (it != g_MethodCache.end())
        return it->second;
    // The -1 accepts any number of parameters, so callers must check the signature themselves. A
    // null result is stored too, so a missing method is searched for only once.
    ScriptingMethodPtr method = scripting_class_get_method_from_name_filter(klass, name, -1, kInstanceMethodsOnly);
    g_MethodCache.emplace(std::move(key), method);
    return method;
}

void Scripting::ClearMethodCache()
{
    // Entries are keyed by class address, so they must be dropped when classes are unloaded; a new
    // class at the same address would otherwise get the old methods.
    g_MethodCache.clear();
}

ScriptingClassPtr ManagedAttributeManager::GetParentTypeDisallowingMultipleInclusion(ScriptingClassPtr klass)
{
    ScriptingInvocation invocation(
        GetCoreScriptingClasses().attributeHelperEngine_GetParentTypeDisallowingMultipleInclusion);
    // The managed helper takes a System.Type object, so the class is converted on the way in and
    // the returned type is converted back to a class.
    invocation.AddObject(reinterpret_cast<ScriptingObjectPtr>(scripting_class_get_object(klass)));
    ScriptingObjectPtr result = invocation.Invoke();
    return scripting_class_from_systemtypeinstance(reinterpret_cast<ScriptingSystemTypeObjectPtr>(result));
}

ScriptingArrayPtr ManagedAttributeManager::GetRequiredComponents(ScriptingClassPtr klass)
{
    ScriptingInvocation invocation(GetCoreScriptingClasses().attributeHelperEngine_GetRequiredComponents);
    invocation.AddObject(reinterpret_cast<ScriptingObjectPtr>(scripting_class_get_object(klass)));
    return scripting_cast_object_to_array(invocation.Invoke());
}

int ManagedAttributeManager::GetDefaultExecutionOrder(ScriptingClassPtr klass)
{
    // Calls into managed code, which is why CreateMonoScriptCache asks only for valid script
    // classes without an order of their own.
    ScriptingInvocation invocation(GetCoreScriptingClasses().attributeHelperEngine_GetDefaultExecutionOrderFor);
    invocation.AddObject(reinterpret_cast<ScriptingObjectPtr>(scripting_class_get_object(klass)));
    return invocation.InvokeInt();
}
