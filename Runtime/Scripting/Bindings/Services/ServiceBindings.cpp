// The native half of the script services' internal calls
// (Scripts/Engine/Services/ServiceInternalCalls.def): preferences, the shared
// random numbers, sorting layers, resources and scenes, and the scene events
// raised into managed code.
#include "Runtime/Scripting/Bindings/Services/ServiceBindings.h"

#include "Platform/UIKit/NotificationWrappers.h"
#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/PreloadManager/AsyncOperation.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/SceneManager/LoadSceneOperation.h"
#include "Runtime/SceneManager/SceneLoadingHooks.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Scripting/Bindings/Math/BindingSupport.h"
#include "Runtime/Scripting/Bridge/ScriptingClasses.h"
#include "Runtime/Scripting/Bridge/ScriptingInvocation.h"
#include "Runtime/Scripting/Bridge/ScriptingUtility.h"
#include "Runtime/Utilities/Checksum.h"
#include "corvid/corvid.h"

#include <cmath>
#include <cstring>

namespace service_bindings
{
using namespace binding_support;
// Three consecutive floats supplied by the caller, written as result[0] to result[2]. The address
// must be valid for all three.
typedef float* Vector3Ref;
typedef int32_t* I4Ref;

// The list is expanded twice, here into prototypes and in RegisterServiceBindings into addresses.
// An entry that is listed but has no definition therefore fails when the program is linked, not
// when a script calls it.
#define ORRERY_ICALL(Class, Member, NativeName, Return, Parameters, Request) Return NativeName Parameters;
#include "Scripts/Engine/Services/ServiceInternalCalls.def"
#undef ORRERY_ICALL

// The store's own verdict goes back as exactly 1 or 0, so the script side can tell a refused write
// from a stored one.
Bool PlayerPrefs_CUSTOM_TrySetInt(Obj key, I4 value)
{
    return PlayerPrefs::SetInt(Text(key), value) ? 1 : 0;
}

Bool PlayerPrefs_CUSTOM_TrySetFloat(Obj key, R4 value)
{
    return PlayerPrefs::SetFloat(Text(key), value) ? 1 : 0;
}

// Key and value are both turned into native text before the store is called, so it holds no
// reference to either managed string.
Bool PlayerPrefs_CUSTOM_TrySetSetString(Obj key, Obj value)
{
    return PlayerPrefs::SetString(Text(key), Text(value)) ? 1 : 0;
}

I4 PlayerPrefs_CUSTOM_GetInt(Obj key, I4 defaultValue)
{
    return PlayerPrefs::GetInt(Text(key), defaultValue);
}

R4 PlayerPrefs_CUSTOM_GetFloat(Obj key, R4 defaultValue)
{
    return PlayerPrefs::GetFloat(Text(key), defaultValue);
}

// The default makes the round trip through native text as well, so a missing key yields a string
// built by NewText and not the object passed in. The text is handed over as a C string and ends at
// its first zero byte.
Obj PlayerPrefs_CUSTOM_GetString(Obj key, Obj defaultValue)
{
    return NewText(PlayerPrefs::GetString(Text(key), Text(defaultValue)).c_str());
}

Bool PlayerPrefs_CUSTOM_HasKey(Obj key)
{
    return PlayerPrefs::HasKey(Text(key)) ? 1 : 0;
}

// Draws from the generator shared by the script random calls. Each draw advances it, so adding or
// reordering draws changes what later calls return for the same seed.
R4 Random_CUSTOM_Range(R4 min, R4 max)
{
    return RangedRandom(GetScriptingRand(), min, max);
}

// The int arguments select the integer form of RangedRandom. The float form above would give
// fractions.
I4 Random_CUSTOM_RandomRangeInt(I4 min, I4 max)
{
    return RangedRandom(GetScriptingRand(), int(min), int(max));
}

// Picks a height z evenly and then an angle around the z axis. Equal slices of height cover equal
// areas of a sphere, so points do not crowd at the poles as they would with two even angles.
Void Random_CUSTOM_INTERNAL_get_onUnitSphere(Vector3Ref result)
{
    Rand& rand = GetScriptingRand();
    // The height is drawn before the angle. Swapping the two draws would give other points for the
    // same seed.
    const float first = rand.GetFloat();
    const float z = 1.0f - first - first;
    const float angle = RangedRandom(rand, 0.0f, 6.2831855f);
    // Radius of the circle at height z, which keeps the vector's length at 1. A first draw of 0.25
    // gives z = 0.5 and a radius of about 0.866. The root needs z within -1 to 1, hence a draw
    // within 0 to 1.
    const float radius = std::sqrt(1.0f - z * z);
    result[0] = radius * std::cos(angle);
    result[1] = radius * std::sin(angle);
    result[2] = z;
}

// The ID is looked up by its unsigned bit pattern, so -1 is searched as 4294967295. Without a tag
// manager the value is 0.
I4 SortingLayer_CUSTOM_GetLayerValueFromID(I4 id)
{
    TagManager* tags = GetTagManager();
    return tags ? tags->GetSortingLayerValueFromUniqueID(uint32_t(id)) : 0;
}

namespace
{
// Callers use the result without testing it again, so the raise has to leave the call. They run it
// before converting their path, so a null type is reported first.
ScriptingSystemTypeObjectPtr TypeOrRaise(Obj type)
{
    if (!type)
        Scripting::RaiseNullException("(null)");
    return reinterpret_cast<ScriptingSystemTypeObjectPtr>(type);
}

// The managed AsyncOperation for an engine operation, holding the caller's
// reference until its InternalDestroy; null (and the reference dropped) while
// the class or its release call is not in the program.
Obj ManagedOperation(AsyncOperation* operation)
{
    // No operation means no reference to give back, so this path releases nothing.
    if (!operation)
        return nullptr;
    ScriptingClassPtr klass = scripting_class_from_fullname(kEngineCoreModuleName, kEngineNameSpace, "AsyncOperation");
    // Both are needed before a wrapper is made: without the release call, nothing on the script
    // side could give back the reference that the wrapper holds.
    if (!klass || !corvid_resolve_internal_call("OrreryEngine.AsyncOperation::InternalDestroy()"))
    {
        operation->Release();
        return nullptr;
    }
    ScriptingObjectPtr object = scripting_object_new(klass);
    if (!object)
    {
        operation->Release();
        return nullptr;
    }
    // The native pointer goes into the first field after the object header. The managed class must
    // keep its pointer field there, or the release call would read something else.
    std::memcpy(reinterpret_cast<char*>(object) + kScriptingObjectHeaderSize, &operation, sizeof(operation));
    // The handle is weak because the managed object already holds the operation. A strong one
    // would close the circle, and the object could not be collected while the operation lives.
    operation->GetCachedScriptingObjectHandle().Acquire(object, kGCHandleWeak);
    return object;
}
} // namespace

// Walks the assets stored under the path and returns the first one that fits the type, either the
// asset itself or a component on it. Null means that nothing fitted.
Obj Resources_CUSTOM_Load(Obj path, Obj systemTypeInstance)
{
    ScriptingSystemTypeObjectPtr type = TypeOrRaise(systemTypeInstance);
    // Back slashes become forward slashes, so "PREFABS\Rod" is looked up as "PREFABS/Rod". Letter
    // case is left to GetPathRange.
    core::string text = Text(path);
    for (char& c : text)
        if (c == '\\')
            c = '/';
    ResourceManager* resources = GetResourceManager();
    if (!resources)
        return nullptr;
    ScriptingClassPtr wanted = scripting_class_from_systemtypeinstance(type);
    Obj answer = nullptr;
    // One path can lead to several assets of different types, so the search goes on past an asset
    // that does not fit.
    const ResourceManager::range found = resources->GetPathRange(text);
    for (auto it = found.first; it != found.second && !answer; ++it)
    {
        // The ID is read from the stored pointer, while the conversion on the next line may yield
        // null. Such an entry is skipped without ending the search.
        const int instanceID = it->second.GetInstanceID();
        Object* object = it->second;
        if (!object)
            continue;
        // Dependencies are requested before the wrapper is made, so they are asked for even when
        // this asset turns out not to fit.
        resources->PreloadDependencies(instanceID);
        ScriptingObjectPtr wrapper = Scripting::ScriptingWrapperFor(object);
        ScriptingClassPtr klass = wrapper ? scripting_object_get_class(wrapper) : nullptr;
        // Accepts the exact class or a subclass. A Transform asked of a prefab fails here, because
        // the asset's own class is GameObject, and is then looked for among its components.
        if (klass && wanted && (klass == wanted || scripting_class_is_subclass_of(klass, wanted)))
            answer = wrapper;
        else if (GameObject* gameObject = object->Is<GameObject>() ? static_cast<GameObject*>(object) : nullptr)
        {
            Scripting::GetComponentsArgs args;
            args.gameObject = gameObject;
            args.type = type;
            // The result is returned to the script as one object, so a single component must be
            // requested. The search stays on this object and counts inactive ones.
            args.firstOnly = true;
            args.recursive = false;
            args.includeInactive = true;
            args.direction = 0;
            args.typedArray = true;
            answer = Scripting::GetComponentsOfTypeFromGameObject(args);
        }
    }
    return answer;
}

// Null comes back for a missing manager, for a script class with no native type behind it and for
// an unknown name. Only a null type raises.
Obj Resources_CUSTOM_GetBuiltinResource(Obj type, Obj path)
{
    ScriptingSystemTypeObjectPtr systemType = TypeOrRaise(type);
    BuiltinResourceManager* builtins = GetBuiltinResourceManager();
    if (!builtins)
        return nullptr;
    const Orrery::Type* nativeType =
        Scripting::GetTypeFromScriptingClass(scripting_class_from_systemtypeinstance(systemType));
    Object* resource = nativeType ? builtins->GetResource(nativeType, Text(path)) : nullptr;
    return resource ? Scripting::ScriptingWrapperFor(resource) : nullptr;
}

// The new operation's reference passes to ManagedOperation, which either stores it in the wrapper
// or drops it, so nothing is released here.
Obj Resources_CUSTOM_UnloadUnusedAssets()
{
    return ManagedOperation(CreateUnloadUnusedAssetsOperation(true));
}

// The length is measured up to the first zero byte, so an asset with the bytes "ab", zero, "cd"
// reads as the two characters "ab".
Obj TextAsset_Get_Custom_PropText(Obj self)
{
    const core::string& bytes = Receiver<TextAsset>(self).GetText();
    return reinterpret_cast<Obj>(scripting_string_new(bytes.c_str(), uint32_t(std::strlen(bytes.c_str()))));
}

// An unknown handle and a missing scene manager both answer -1, which cannot be mistaken for index
// 0, the first scene in the build.
I4 Scene_CUSTOM_GetBuildIndexInternal(I4 sceneHandle)
{
    RuntimeSceneManager* scenes = GetSceneManagerPtr();
    OrreryScene* scene = scenes ? scenes->GetScene(sceneHandle) : nullptr;
    return scene ? scene->GetBuildIndex() : -1;
}

I4 SceneManager_Get_Custom_PropSceneCountInBuildSettings()
{
    BuildSettings* settings = GetBuildSettingsPtr();
    return settings ? settings->GetSceneCount() : 0;
}

// The result is written on every path, with handle 0 when there is no active scene, so the
// caller's struct is never left unset.
Void SceneManager_CUSTOM_INTERNAL_CALL_GetActiveScene(I4Ref result)
{
    RuntimeSceneManager* scenes = GetSceneManagerPtr();
    OrreryScene* active = scenes ? scenes->GetActiveScene() : nullptr;
    *result = active ? active->GetHandle() : 0;
}

// Name and index are both passed on, and LoadSceneAsyncByNameOrBuildIndex decides between them.
// Any nonzero isAdditive selects additive loading.
Obj SceneManager_CUSTOM_LoadSceneAsyncNameIndexInternal(Obj sceneName, I4 sceneBuildIndex, Bool isAdditive,
                                                        Bool mustCompleteNextFrame)
{
    LoadSceneOperation* operation = LoadSceneAsyncByNameOrBuildIndex(
        Text(sceneName), sceneBuildIndex, isAdditive ? RuntimeSceneManager::kAdditive : RuntimeSceneManager::kSingle,
        mustCompleteNextFrame != 0);
    return ManagedOperation(operation);
}

// Gives out the list's own backing array, not a copy: writes to it show in the list, and its
// length is the list's capacity, which can exceed the element count. The caller must pass a
// generic list.
Obj NoAllocHelpers_CUSTOM_ExtractArrayFromList(Obj list)
{
    // Anything too small to have a first reference field reads as no list.
    CorvidClass* klass = list ? corvid_object_get_class(reinterpret_cast<CorvidObject*>(list)) : nullptr;
    // The instance size includes the object header. With a header of 16 bytes and references of 8,
    // an object needs at least 24 bytes to pass.
    if (!klass || corvid_class_instance_size(klass) < int32_t(kScriptingObjectHeaderSize + sizeof(Obj)))
        return nullptr;
    Obj items = nullptr; // a generic list's first field
    std::memcpy(&items, reinterpret_cast<char*>(list) + kScriptingObjectHeaderSize, sizeof(items));
    return items;
}

// The characters go over as UTF-16 with their length, so no conversion or terminator is involved.
// A null name yields ID 0.
Void PropertyNameUtils_CUSTOM_PropertyNameFromString_Injected(Obj name, I4Ref result)
{
    ScriptingStringPtr text = reinterpret_cast<ScriptingStringPtr>(name);
    *result = text ? PropertyNameFromString(reinterpret_cast<const UTF16*>(scripting_string_chars(text)),
                                            scripting_string_length(text))
                   : 0;
}

// The only release path of the platform's notification wrappers: the scripts'
// notification objects hand their pointer here from their finalisers.
Void NotificationHelper_CUSTOM_DestroyLocal(Ptr notification)
{
    // The cast must name the type the wrapper was created as, so this call and the remote one are
    // not interchangeable. A null pointer is fine, since delete ignores it.
    delete static_cast<iPhoneLocalNotification*>(notification);
}

Void NotificationHelper_CUSTOM_DestroyRemote(Ptr notification)
{
    delete static_cast<iPhoneRemoteNotification*>(notification);
}

namespace
{
// The scene manager's events, into SceneManager's entry points.
class ManagedSceneCallbacks final : public ISceneScriptCallbacks
{
public:
    // The handle is copied to a local so that AddStruct gets the address of a four-byte value,
    // which stands for the managed Scene struct. The local has to stay in scope until Invoke
    // returns.
    void SceneLoaded(int sceneHandle, int loadingMode) override
    {
        // The class table is fetched anew for each event, so an event that comes before the
        // scripts are loaded is dropped and later ones still get through.
        const CoreScriptingClasses* core = Ready();
        if (!core || !core->sceneManager_Internal_SceneLoaded)
            return;
        ScriptingInvocation invocation(core->sceneManager_Internal_SceneLoaded);
        int32_t handle = sceneHandle;
        invocation.AddStruct(&handle);
        invocation.AddEnum(loadingMode);
        invocation.Invoke();
    }
    void SceneUnloaded(int sceneHandle) override
    {
        const CoreScriptingClasses* core = Ready();
        if (!core || !core->sceneManager_Internal_SceneUnloaded)
            return;
        ScriptingInvocation invocation(core->sceneManager_Internal_SceneUnloaded);
        int32_t handle = sceneHandle;
        invocation.AddStruct(&handle);
        invocation.Invoke();
    }
    // Both handles need their own local, since both addresses are in use until Invoke. They are
    // added in the order of the managed parameters, previous first.
    void ActiveSceneChanged(int previousHandle, int newHandle) override
    {
        const CoreScriptingClasses* core = Ready();
        if (!core || !core->sceneManager_Internal_ActiveSceneChanged)
            return;
        ScriptingInvocation invocation(core->sceneManager_Internal_ActiveSceneChanged);
        int32_t previous = previousHandle;
        int32_t current = newHandle;
        invocation.AddStruct(&previous);
        invocation.AddStruct(&current);
        invocation.Invoke();
    }

private:
    // Nothing is raised before the scripts are loaded or on another thread.
    static const CoreScriptingClasses* Ready()
    {
        // The thread is tested first, so a thread not attached to the runtime does not reach the
        // class table.
        return scripting_thread_is_attached() ? GetCoreScriptingClassesPtr() : nullptr;
    }
};

// The scene manager is given this object's address, so it has static lifetime and outlasts the
// registration.
ManagedSceneCallbacks g_SceneCallbacks;
} // namespace
} // namespace service_bindings

void RegisterServiceBindings()
{
// Second expansion of the list, which pairs each request string with the address of its native
// function. The cast erases the signature, so the managed declaration must agree with the list.
#define ORRERY_ICALL(Class, Member, NativeName, Return, Parameters, Request)                                           \
    binding_support::AddInternalCall(Request, reinterpret_cast<const void*>(&service_bindings::NativeName));
#include "Scripts/Engine/Services/ServiceInternalCalls.def"
#undef ORRERY_ICALL
    SetSceneScriptCallbacks(&service_bindings::g_SceneCallbacks);
}

// Detaches the scene events only. The internal calls added at registration stay in place.
void UnregisterServiceBindings()
{
    SetSceneScriptCallbacks(nullptr);
}
