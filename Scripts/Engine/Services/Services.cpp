/*
 * Carries managed service calls out to native code and brings the engine's scene notifications
 * back to managed listeners. Outgoing calls go through binding slots generated from one list; the
 * wrappers around them convert flags to and from bytes, fill in default arguments and raise an
 * exception when a preference is refused. Incoming scene callbacks read static delegate fields,
 * which the add and remove accessors replace. A separate dictionary keeps GUI state by control id.
 * RegisterEngineServiceClasses has to run first: it builds the class records in dependency order
 * and then creates that dictionary.
 */
#include "Scripts/Engine/Services/Services.h"

#include "Scripts/Engine/Services/NativeEntryPoints.h"
#include "Scripts/Engine/Services/PlayerConnection.h"
#include "Scripts/Engine/Services/ServiceInternalCalls.h"
#include "Platform/ManagedRuntime/ClassLibrary/Numbers.h"
#include "corvid/ClassBuilder.h"
#include "corvid/corvid.h"

namespace OrreryEngine
{
namespace service_icalls
{
// Defines the slots that ServiceInternalCalls.h declares extern. Both expansions read the same
// .def list, so a slot's signature cannot differ between declaration and definition; only this one
// uses the Request text, which the slot later resolves.
#define ORRERY_ICALL(Class, Member, NativeName, Return, Parameters, Request)                                           \
    corvid::InternalCall<Return(*) Parameters> NativeName{Request};
#include "Scripts/Engine/Services/ServiceInternalCalls.def"
#undef ORRERY_ICALL
} // namespace service_icalls

// Get runs at each use and raises MissingMethodException for an unbound slot, so a wrapper built
// on this macro can raise before its native function is entered.
#define SERVICE_ICALL(NativeName) service_icalls::NativeName.Get()

namespace
{
// Shared failure path of the three preference setters. It does not return, so a setter that comes
// back normally has stored its value.
[[noreturn]] void RaiseRefused()
{
    // Null when the exception class has not been registered; the code then falls back to a
    // standard exception with the same text.
    const corvid::Class* klass = corvid::ClassOf<PlayerPrefsException>::Get();
    PlayerPrefsException* exception =
        klass ? static_cast<PlayerPrefsException*>(corvid_object_new(const_cast<corvid::Class*>(klass))) : nullptr;
    if (!exception)
        corvid::RaiseException("System", "InvalidOperationException", "%s", PlayerPrefs::kRefusedMessage);
    // Allocation alone leaves the message unset, so Construct must run before the raise.
    exception->Construct(corvid::NewString(PlayerPrefs::kRefusedMessage));
    corvid::Raise(exception);
}

// Narrows a native result to a string. The cast checks nothing at run time, so it relies on the
// native half returning a string or null; null passes through unchanged.
corvid::String* ServiceString(corvid::Object* object)
{
    return static_cast<corvid::String*>(object);
}
} // namespace

bool PlayerPrefs::TrySetInt(corvid::String* key, int32_t value)
{
    // The native flag is a byte, and any nonzero value counts as stored. A refusal comes back as
    // false here; SetInt is the variant that turns it into an exception.
    return SERVICE_ICALL(PlayerPrefs_CUSTOM_TrySetInt)(key, value) != 0;
}

bool PlayerPrefs::TrySetFloat(corvid::String* key, float value)
{
    return SERVICE_ICALL(PlayerPrefs_CUSTOM_TrySetFloat)(key, value) != 0;
}

bool PlayerPrefs::TrySetSetString(corvid::String* key, corvid::String* value)
{
    return SERVICE_ICALL(PlayerPrefs_CUSTOM_TrySetSetString)(key, value) != 0;
}

void PlayerPrefs::SetInt(corvid::String* key, int32_t value)
{
    // Goes through TrySetInt so that both forms share one native call and differ only in how they
    // report a refusal.
    if (!TrySetInt(key, value))
        RaiseRefused();
}

void PlayerPrefs::SetFloat(corvid::String* key, float value)
{
    if (!TrySetFloat(key, value))
        RaiseRefused();
}

void PlayerPrefs::SetString(corvid::String* key, corvid::String* value)
{
    if (!TrySetSetString(key, value))
        RaiseRefused();
}

int32_t PlayerPrefs::GetInt(corvid::String* key, int32_t defaultValue)
{
    return SERVICE_ICALL(PlayerPrefs_CUSTOM_GetInt)(key, defaultValue);
}

float PlayerPrefs::GetFloat(corvid::String* key, float defaultValue)
{
    return SERVICE_ICALL(PlayerPrefs_CUSTOM_GetFloat)(key, defaultValue);
}

corvid::String* PlayerPrefs::GetString(corvid::String* key, corvid::String* defaultValue)
{
    return ServiceString(SERVICE_ICALL(PlayerPrefs_CUSTOM_GetString)(key, defaultValue));
}

corvid::String* PlayerPrefs::GetString(corvid::String* key)
{
    // Builds a string object for the default instead of passing null, then shares the two-argument
    // path.
    return GetString(key, corvid::NewString(""));
}

bool PlayerPrefs::HasKey(corvid::String* key)
{
    return SERVICE_ICALL(PlayerPrefs_CUSTOM_HasKey)(key) != 0;
}

float Random::Range(float min, float max)
{
    return SERVICE_ICALL(Random_CUSTOM_Range)(min, max);
}

// RangeInt in the header forwards here, so both managed names for the integer draw end in the same
// native call.
int32_t Random::RandomRangeInt(int32_t min, int32_t max)
{
    return SERVICE_ICALL(Random_CUSTOM_RandomRangeInt)(min, max);
}

Vector3 Random::get_onUnitSphere()
{
    Vector3 result;
    // The vector comes back through a pointer to the local rather than as a return value.
    SERVICE_ICALL(Random_CUSTOM_INTERNAL_get_onUnitSphere)(&result);
    return result;
}

int32_t SortingLayer::GetLayerValueFromID(int32_t id)
{
    return SERVICE_ICALL(SortingLayer_CUSTOM_GetLayerValueFromID)(id);
}

corvid::Object* Resources::Load(corvid::String* path, corvid::ReflectionType* systemTypeInstance)
{
    return SERVICE_ICALL(Resources_CUSTOM_Load)(path, systemTypeInstance);
}

// Supplies the engine's base Object class as the type filter, then uses the typed Load.
corvid::Object* Resources::LoadObject(corvid::String* path)
{
    // The lookup uses the image that Resources itself was registered in, so Resources must be
    // registered before this is called.
    const corvid::Class* object =
        corvid_class_from_name(corvid_class_get_image(const_cast<corvid::Class*>(corvid::ClassOf<Resources>::Get())),
                               "OrreryEngine", "Object");
    // If the class is not found, a null type is handed on to Load; no exception is raised here.
    corvid::ReflectionType* type =
        object ? corvid_type_get_object(const_cast<corvid::Type*>(&object->byValType)) : nullptr;
    return Load(path, type);
}

corvid::Object* Resources::GetBuiltinResource(corvid::ReflectionType* type, corvid::String* path)
{
    return SERVICE_ICALL(Resources_CUSTOM_GetBuiltinResource)(type, path);
}

corvid::Object* Resources::UnloadUnusedAssets()
{
    return SERVICE_ICALL(Resources_CUSTOM_UnloadUnusedAssets)();
}

namespace SceneManagement
{
int32_t Scene::GetBuildIndexInternal(int32_t sceneHandle)
{
    return SERVICE_ICALL(Scene_CUSTOM_GetBuildIndexInternal)(sceneHandle);
}

// The class pointers are compared before unboxing, because Unbox yields a raw pointer to the value
// and reading a handle through it is only meaningful for a boxed Scene. Null gives false.
bool Scene::Equals(corvid::Object* other) const
{
    if (!other || other->klass != corvid::ClassOf<Scene>::Get())
        return false;
    return static_cast<const Scene*>(corvid::Unbox(other))->m_Handle == m_Handle;
}

void SceneManager::add_sceneLoaded(SceneLoadedAction* value)
{
    // Combine returns the delegate to keep, so its result must be stored back; dropping it would
    // lose the new listener. The other accessors below follow the same pattern.
    sceneLoaded = corvid::Delegate::Combine(sceneLoaded, value);
}
void SceneManager::remove_sceneLoaded(SceneLoadedAction* value)
{
    sceneLoaded = corvid::Delegate::Remove(sceneLoaded, value);
}
void SceneManager::add_sceneUnloaded(SceneUnloadedAction* value)
{
    sceneUnloaded = corvid::Delegate::Combine(sceneUnloaded, value);
}
void SceneManager::remove_sceneUnloaded(SceneUnloadedAction* value)
{
    sceneUnloaded = corvid::Delegate::Remove(sceneUnloaded, value);
}
void SceneManager::add_activeSceneChanged(ActiveSceneChangedAction* value)
{
    activeSceneChanged = corvid::Delegate::Combine(activeSceneChanged, value);
}
void SceneManager::remove_activeSceneChanged(ActiveSceneChangedAction* value)
{
    activeSceneChanged = corvid::Delegate::Remove(activeSceneChanged, value);
}

int32_t SceneManager::get_sceneCountInBuildSettings()
{
    return SERVICE_ICALL(SceneManager_Get_Custom_PropSceneCountInBuildSettings)();
}

Scene SceneManager::GetActiveScene()
{
    Scene scene;
    // The native half writes straight into the handle, the struct's only field. It starts at 0, so
    // that is what the caller gets if nothing is written.
    SERVICE_ICALL(SceneManager_CUSTOM_INTERNAL_CALL_GetActiveScene)(&scene.m_Handle);
    return scene;
}

// Common end point of the four LoadScene overloads. The scene is chosen by name or by index, and
// the flags are widened to the byte form the native signature takes.
corvid::Object* SceneManager::LoadSceneAsyncNameIndexInternal(corvid::String* sceneName, int32_t sceneBuildIndex,
                                                              bool isAdditive, bool mustCompleteNextFrame)
{
    return SERVICE_ICALL(SceneManager_CUSTOM_LoadSceneAsyncNameIndexInternal)(
        sceneName, sceneBuildIndex, isAdditive ? 1 : 0, mustCompleteNextFrame ? 1 : 0);
}

void SceneManager::LoadSceneByName(corvid::String* sceneName)
{
    // The name selects the scene, so the index slot is filled with -1.
    LoadSceneAsyncNameIndexInternal(sceneName, -1, false, true);
}

void SceneManager::LoadSceneByNameWithMode(corvid::String* sceneName, LoadSceneMode mode)
{
    // Only an exact match with Additive sets the flag: mode 1 passes 1, while 0 or an undefined
    // value such as 2 passes 0 and loads as single.
    LoadSceneAsyncNameIndexInternal(sceneName, -1, mode == LoadSceneMode::Additive, true);
}

void SceneManager::LoadSceneByIndex(int32_t sceneBuildIndex)
{
    // The mirror of the by-name form: a null name leaves the choice to the build index.
    LoadSceneAsyncNameIndexInternal(nullptr, sceneBuildIndex, false, true);
}

void SceneManager::LoadSceneByIndexWithMode(int32_t sceneBuildIndex, LoadSceneMode mode)
{
    LoadSceneAsyncNameIndexInternal(nullptr, sceneBuildIndex, mode == LoadSceneMode::Additive, true);
}

void SceneManager::Internal_SceneLoaded(Scene scene, LoadSceneMode mode)
{
    // The field is null until a listener is added, and invoking through null would crash, so an
    // event without listeners ends here.
    if (!sceneLoaded)
        return;
    // Invoke takes an array of pointers to the arguments, in the delegate's parameter order. They
    // point at this function's own by-value copies, which live until the call returns.
    void* args[] = {&scene, &mode};
    sceneLoaded->Invoke(args);
}

void SceneManager::Internal_SceneUnloaded(Scene scene)
{
    if (!sceneUnloaded)
        return;
    void* args[] = {&scene};
    sceneUnloaded->Invoke(args);
}

void SceneManager::Internal_ActiveSceneChanged(Scene previousActiveScene, Scene newActiveScene)
{
    if (!activeSceneChanged)
        return;
    // Previous comes before new; both are Scenes, so swapping them would still compile and would
    // silently reverse what listeners see.
    void* args[] = {&previousActiveScene, &newActiveScene};
    activeSceneChanged->Invoke(args);
}
} // namespace SceneManagement

// The result is the list's own storage, so a caller should take the element count from the list
// and not from the array length. The cast is unchecked, as in ServiceString.
corvid::Array* NoAllocHelpers::ExtractArrayFromList(corvid::Object* list)
{
    return static_cast<corvid::Array*>(SERVICE_ICALL(NoAllocHelpers_CUSTOM_ExtractArrayFromList)(list));
}

PropertyName PropertyName::op_Implicit(corvid::String* name)
{
    return PropertyNameUtils::PropertyNameFromString(name);
}

// Same order as Scene::Equals: null and class are checked before the unboxed id is read.
bool PropertyName::Equals(corvid::Object* other) const
{
    if (!other || other->klass != corvid::ClassOf<PropertyName>::Get())
        return false;
    return static_cast<const PropertyName*>(corvid::Unbox(other))->id == id;
}

// Formats the numeric id, not the original text, which is not kept in the struct: an id of 42
// gives "42". Being a signed 32-bit value, an id with its top bit set prints as negative.
corvid::String* PropertyName::ToString() const
{
    return corvid::FormatComposite(corvid::NewString("{0}"), {corvid::Box(id)});
}

PropertyName PropertyNameUtils::PropertyNameFromString(corvid::String* name)
{
    PropertyName result;
    // The result starts with id 0 and is filled in through the reference.
    PropertyNameFromString_Injected(name, result);
    return result;
}

void PropertyNameUtils::PropertyNameFromString_Injected(corvid::String* name, PropertyName& result)
{
    // Hands over the address of the id alone, the struct's single field.
    SERVICE_ICALL(PropertyNameUtils_CUSTOM_PropertyNameFromString_Injected)(name, &result.id);
}

// Creates the cache that GetStateObject dereferences without a null check, so it must run before
// the first lookup. Running it again would replace the dictionary and drop the stored states.
void GUIStateObjects::StaticConstructor()
{
    s_StateCache = corvid::Dictionary<int32_t, corvid::Object*>::New();
}

// One slot exists per control id, not per id and type. If control 7 holds an A and a B is
// requested, a new B replaces it; asking for A again then makes a fresh A with none of its earlier
// state.
corvid::Object* GUIStateObjects::GetStateObject(corvid::ReflectionType* type, int32_t controlId)
{
    if (!type)
        corvid::RaiseException("System", "ArgumentNullException", "Value cannot be null.\nParameter name: type");
    const corvid::Class* klass = corvid_class_from_system_type(type);
    corvid::Object* found = nullptr;
    // The class must match exactly, so a stored instance of a derived class is also replaced.
    if (s_StateCache->TryGetValue(controlId, found) && found && found->klass == klass)
        return found;
    // A type without a class and a failed allocation both leave this null and share the exception
    // below, which prints "(null)" when there is no class name.
    corvid::Object* made = klass ? corvid_object_new(const_cast<corvid::Class*>(klass)) : nullptr;
    if (!made)
        corvid::RaiseException("System", "MissingMethodException", "cannot create an instance of %s",
                               klass ? klass->name : "(null)");
    // Runs the constructor before the object is stored, so if it raises, the cache still holds the
    // previous entry.
    corvid_runtime_object_init(made);
    s_StateCache->Set(controlId, made);
    return made;
}

// Registers classes in dependency order and gathers the outcome in ok. The &= form evaluates its
// right side even after a failure, so later classes are still attempted and their refusals can be
// reported too; the ok && form skips the step instead.
bool RegisterEngineServiceClasses(corvid::Image* image)
{
    using namespace corvid;
    const char* ns = "OrreryEngine";
    bool ok = true;
    ok &= CORVID_CLASS(image, PlayerPrefsException, ns, "PlayerPrefsException")
              .Parent(ClassOf<corvid::Exception>::Get())
              .Sealed()
              .Method<&PlayerPrefsException::Construct>(".ctor", kMethodConstructor)
              .Register() != nullptr;
    // Overloads share one managed name and are told apart by signature. The static_casts pick the
    // C++ overload, since the bare name would be ambiguous as a template argument.
    ok &= CORVID_CLASS(image, PlayerPrefs, ns, "PlayerPrefs")
              .Sealed()
              .Method<&PlayerPrefs::TrySetInt>("TrySetInt")
              .Method<&PlayerPrefs::TrySetFloat>("TrySetFloat")
              .Method<&PlayerPrefs::TrySetSetString>("TrySetSetString")
              .Method<&PlayerPrefs::SetInt>("SetInt")
              .Method<&PlayerPrefs::SetFloat>("SetFloat")
              .Method<&PlayerPrefs::SetString>("SetString")
              .Method<static_cast<int32_t (*)(String*, int32_t)>(&PlayerPrefs::GetInt)>("GetInt")
              .Method<static_cast<int32_t (*)(String*)>(&PlayerPrefs::GetInt)>("GetInt")
              .Method<static_cast<float (*)(String*, float)>(&PlayerPrefs::GetFloat)>("GetFloat")
              .Method<static_cast<float (*)(String*)>(&PlayerPrefs::GetFloat)>("GetFloat")
              .Method<static_cast<String* (*)(String*, String*)>(&PlayerPrefs::GetString)>("GetString")
              .Method<static_cast<String* (*)(String*)>(&PlayerPrefs::GetString)>("GetString")
              .Method<&PlayerPrefs::HasKey>("HasKey")
              .Register() != nullptr;
    // RangeInt is registered as "Range", giving managed code the float and int overloads under one
    // name although the C++ names differ.
    ok &= CORVID_CLASS(image, Random, ns, "Random")
              .Sealed()
              .Method<&Random::Range>("Range")
              .Method<&Random::RangeInt>("Range")
              .Method<&Random::RandomRangeInt>("RandomRangeInt")
              .Method<&Random::get_onUnitSphere>("get_onUnitSphere")
              .Register() != nullptr;
    ok &= CORVID_CLASS(image, SortingLayer, ns, "SortingLayer")
              .Sealed()
              .Method<&SortingLayer::GetLayerValueFromID>("GetLayerValueFromID")
              .Register() != nullptr;
    ok &= CORVID_CLASS(image, Resources, ns, "Resources")
              .Sealed()
              .Method<&Resources::Load>("Load")
              .Method<&Resources::LoadObject>("Load")
              .Method<&Resources::GetBuiltinResource>("GetBuiltinResource")
              .Method<&Resources::UnloadUnusedAssets>("UnloadUnusedAssets")
              .Register() != nullptr;

    using namespace SceneManagement;
    const char* scenes = "OrreryEngine.SceneManagement";
    // LoadSceneMode and Scene must be registered before their class pointers are read below as
    // generic arguments.
    ok &= CORVID_CLASS(image, LoadSceneMode, scenes, "LoadSceneMode").Register() != nullptr;
    ok &= CORVID_CLASS(image, Scene, scenes, "Scene")
              .Field("m_Handle", &Scene::m_Handle, kFieldPrivate)
              .Method<&Scene::get_buildIndex>("get_buildIndex")
              .Method<&Scene::GetBuildIndexInternal>("GetBuildIndexInternal")
              .Method<&Scene::Equals>("Equals")
              .Method<&Scene::GetHashCode>("GetHashCode")
              .Method<&Scene::op_Equality>("op_Equality")
              .Method<&Scene::op_Inequality>("op_Inequality")
              .Register() != nullptr;
    // The events' generic delegates over the scene types.
    const char* events = "OrreryEngine.Events";
    // Finds the open generic delegates, which the events registration must already have placed in
    // this image.
    const Class* action1 = corvid_class_from_name(image, events, "OrreryAction`1");
    const Class* action2 = corvid_class_from_name(image, events, "OrreryAction`2");
    const Class* sceneClass = ClassOf<Scene>::Get();
    const Class* modeClass = ClassOf<LoadSceneMode>::Get();
    // The null tests come first so that kind is never read through a null pointer. Both classes
    // must be generic definitions, since the instances below are built from them.
    ok &= action1 && action2 && (action1->kind & kClassGenericDefinition) && (action2->kind & kClassGenericDefinition);
    ok = ok && CORVID_CLASS(image, SceneLoadedAction, events, "OrreryAction`2")
                       .Parent<MulticastDelegate>()
                       .Sealed()
                       .GenericInstanceOf(action2, {sceneClass, modeClass})
                       .Register() != nullptr;
    // SceneUnloadedAction is an alias of the shared OrreryAction1 template over Scene, so its
    // class may already exist through another user. Registering only when absent avoids a second
    // class for the same type.
    if (!ClassOf<SceneUnloadedAction>::Get())
        ok = ok && CORVID_CLASS(image, SceneUnloadedAction, events, "OrreryAction`1")
                           .Parent<MulticastDelegate>()
                           .Sealed()
                           .GenericInstanceOf(action1, {sceneClass})
                           .Register() != nullptr;
    // Uses the same definition as SceneLoadedAction, but with Scene for both arguments, which
    // makes it a distinct closed type with its own C++ class.
    ok = ok && CORVID_CLASS(image, ActiveSceneChangedAction, events, "OrreryAction`2")
                       .Parent<MulticastDelegate>()
                       .Sealed()
                       .GenericInstanceOf(action2, {sceneClass, sceneClass})
                       .Register() != nullptr;
    // Comes after the delegate classes because its static fields are of those types.
    ok &= CORVID_CLASS(image, SceneManager, scenes, "SceneManager")
              .Sealed()
              .StaticField("sceneLoaded", &SceneManager::sceneLoaded, kFieldPrivate)
              .StaticField("sceneUnloaded", &SceneManager::sceneUnloaded, kFieldPrivate)
              .StaticField("activeSceneChanged", &SceneManager::activeSceneChanged, kFieldPrivate)
              .Method<&SceneManager::add_sceneLoaded>("add_sceneLoaded")
              .Method<&SceneManager::remove_sceneLoaded>("remove_sceneLoaded")
              .Method<&SceneManager::add_sceneUnloaded>("add_sceneUnloaded")
              .Method<&SceneManager::remove_sceneUnloaded>("remove_sceneUnloaded")
              .Method<&SceneManager::add_activeSceneChanged>("add_activeSceneChanged")
              .Method<&SceneManager::remove_activeSceneChanged>("remove_activeSceneChanged")
              .Method<&SceneManager::get_sceneCountInBuildSettings>("get_sceneCountInBuildSettings")
              .Method<&SceneManager::GetActiveScene>("GetActiveScene")
              .Method<&SceneManager::LoadSceneAsyncNameIndexInternal>("LoadSceneAsyncNameIndexInternal")
              .Method<&SceneManager::LoadSceneByName>("LoadScene")
              .Method<&SceneManager::LoadSceneByNameWithMode>("LoadScene")
              .Method<&SceneManager::LoadSceneByIndex>("LoadScene")
              .Method<&SceneManager::LoadSceneByIndexWithMode>("LoadScene")
              .Method<&SceneManager::Internal_SceneLoaded>("Internal_SceneLoaded")
              .Method<&SceneManager::Internal_SceneUnloaded>("Internal_SceneUnloaded")
              .Method<&SceneManager::Internal_ActiveSceneChanged>("Internal_ActiveSceneChanged")
              .Register() != nullptr;
    ok &= CORVID_CLASS(image, NoAllocHelpers, ns, "NoAllocHelpers")
              .Sealed()
              .Method<&NoAllocHelpers::ExtractArrayFromList>("ExtractArrayFromList")
              .Method<&NoAllocHelpers::SafeLength>("SafeLength")
              .Register() != nullptr;
    ok &= CORVID_CLASS(image, PropertyName, ns, "PropertyName")
              .Field("id", &PropertyName::id, kFieldPrivate)
              .Method<&PropertyName::op_Implicit>("op_Implicit")
              .Method<&PropertyName::op_ImplicitFromInt>("op_Implicit")
              .Method<&PropertyName::op_Equality>("op_Equality")
              .Method<&PropertyName::op_Inequality>("op_Inequality")
              .Method<&PropertyName::Equals>("Equals")
              .Method<&PropertyName::GetHashCode>("GetHashCode")
              .Method<&PropertyName::ToString>("ToString")
              .Register() != nullptr;
    ok &= CORVID_CLASS(image, PropertyNameUtils, ns, "PropertyNameUtils")
              .Sealed()
              .Method<&PropertyNameUtils::PropertyNameFromString>("PropertyNameFromString")
              .Method<&PropertyNameUtils::PropertyNameFromString_Injected>("PropertyNameFromString_Injected")
              .Register() != nullptr;
    ok &= CORVID_CLASS(image, GUIStateObjects, ns, "GUIStateObjects")
              .Sealed()
              .StaticField("s_StateCache", &GUIStateObjects::s_StateCache, kFieldPrivate)
              .Method<&GUIStateObjects::GetStateObject>("GetStateObject")
              .Register() != nullptr;
    // The cache is created only if everything so far was accepted; after a failure it stays null,
    // and GetStateObject must not be called.
    if (ok)
        GUIStateObjects::StaticConstructor();
    // Runs even when ok is already false, and a refusal here or in the next call makes the whole
    // registration report false.
    ok &= RegisterPlayerConnectionClasses(image);
    ok &= RegisterNativeEntryPointClasses(image);
    return ok;
}
} // namespace OrreryEngine
