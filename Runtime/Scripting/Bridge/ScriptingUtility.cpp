/*
 * Carries out what scripts ask of the engine: linking wrappers to native objects, finding methods,
 * sending messages, creating, finding and destroying objects, and reading or filling managed
 * arrays and lists. Requests that name a managed type are first resolved to a native type or a
 * class test, then native objects are walked, and the matches go back as wrappers. Component
 * searches share a per-thread scratch vector, and list filling keeps a per-thread cache of field
 * lookups that a global generation counter invalidates.
 */
#include "Runtime/Scripting/Bridge/ScriptingUtility.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/Bridge/ScriptingClasses.h"
#include "Runtime/Scripting/Bridge/ScriptingExceptions.h"
#include "Runtime/Scripting/Bridge/ScriptingManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Format.h"

#include <atomic>
#include <cstring>
#include <vector>

// The result may be a different object from the one allocated here: if the native object already
// has a wrapper, that one is returned and the new one is dropped.
ScriptingObjectPtr scripting_orrery_engine_object_new(ScriptingClassPtr klass, Object* object)
{
    ScriptingObjectPtr wrapper = scripting_object_new(klass);
    return wrapper ? Scripting::ConnectScriptingWrapperToObject(wrapper, object) : nullptr;
}

namespace Scripting
{
// Testing for a wrapper and storing one happen under a single lock. When two threads each bring a
// wrapper for the same object, the first to enter is kept and the second gets the first's back.
ScriptingObjectPtr ConnectScriptingWrapperToObject(ScriptingObjectPtr wrapper, Object* object)
{
    LockObjectCreation();
    ScriptingObjectPtr current = object->GetCachedScriptingObject();
    if (current)
    {
        UnlockObjectCreation();
        return current;
    }
    // The wrapper gets its native pointer before the object publishes it, so a wrapper found on an
    // object is already linked.
    SetCachedPtrOnScriptingWrapper(wrapper, object);
    object->SetCachedScriptingObject(wrapper);
    UnlockObjectCreation();
    return wrapper;
}

ScriptingObjectPtr GetScriptingWrapperForInstanceID(int instanceID)
{
    if (instanceID == 0)
        return nullptr;
    return ScriptingWrapperFor(PPtr<Object>(instanceID));
}

// Gives 0 for a wrapper with no native object behind it, the same id that
// GetScriptingWrapperForInstanceID turns into null.
int GetInstanceIDFor(ScriptingObjectPtr wrapper)
{
    Object* object = GetCachedPtrFromScriptingWrapper(wrapper);
    return object ? object->GetInstanceID() : 0;
}

ScriptingMethodPtr GetMethod(ScriptingClassPtr klass, const char* name)
{
    // No parameter count is asked for (-1), so overloads are not told apart here.
    return klass ? scripting_class_get_method_from_name(klass, name, -1) : nullptr;
}

ScriptingMethodPtr GetMethod(const char* assembly, const char* nameSpace, const char* className, const char* methodName)
{
    return GetMethod(scripting_class_from_fullname(assembly, nameSpace, className), methodName);
}

ScriptingMethodPtr GetMethodWithSearchOptions(ScriptingClassPtr klass, const char* name, int filter)
{
    return klass ? scripting_class_get_method_from_name_filter(klass, name, -1, filter) : nullptr;
}

// Searches one class at a time from klass upwards, so the most derived definition wins. With
// Spinner : Mover : MonoBehaviour and MonoBehaviour as the stop class, only Spinner and Mover are
// searched.
ScriptingMethodPtr GetOverrideMethodOnly(const char* name, ScriptingClassPtr klass, ScriptingClassPtr stopClass)
{
    for (ScriptingClassPtr current = klass; current; current = scripting_class_get_parent(current))
    {
        // The stop class ends the walk before its own methods are looked at, but klass itself is
        // searched even when it is the stop class.
        if (current != klass && current == stopClass)
            break;
        if (ScriptingMethodPtr method = scripting_class_get_method_from_name_filter(current, name, -1, kThisClassOnly))
            return method;
    }
    return nullptr;
}

// Climbs while the class is generic. The result can be the stop class itself, or null when the
// chain runs out first.
ScriptingClassPtr GetFirstNonGenericParentClass(ScriptingClassPtr klass, ScriptingClassPtr stopClass)
{
    ScriptingClassPtr current = klass;
    while (current && current != stopClass && scripting_class_is_generic(current))
        current = scripting_class_get_parent(current);
    return current;
}

// The last parameter is ignored; the call goes straight to the overload below.
bool SendScriptingMessage(GameObject& gameObject, const core::string& methodName, ScriptingObjectPtr argument, int)
{
    return SendScriptingMessage(gameObject, methodName.c_str(), argument);
}

// True when at least one script on the object had the method. An inactive object receives nothing.
bool SendScriptingMessage(GameObject& gameObject, const char* methodName, ScriptingObjectPtr argument)
{
    if (!gameObject.IsActive())
        return false;
    // Only warns; the message is still sent.
    if (GetExecutionRestrictions() & kWarnAboutMessageSending)
        DebugStringToFile("SendMessage cannot be called during Awake, CheckConsistency, or OnValidate.", 0, __FILE__,
                          __LINE__, kLogModeWarning);
    // Taken now because a called method may destroy the object, after which the reference must not
    // be used to ask for it.
    const int id = gameObject.GetInstanceID();
    bool called = false;
    // The count is read again on each pass, since the methods called may add or remove components.
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Orrery::Component& component = gameObject.GetComponentAtIndex(i);
        if (component.GetType() != TypeOf<MonoBehaviour>())
            continue;
        MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(component);
        // A behaviour without its managed instance has nothing to call the method on.
        if (!behaviour.GetInstance())
            continue;
        ScriptingMethodPtr method = FindMethodCached(behaviour.GetClass(), methodName);
        if (!method)
            continue;
        behaviour.InvokeMethodOrCoroutineChecked(method, argument);
        called = true;
        // The id no longer leads to an object once it has been destroyed, so the loop leaves
        // before touching its components again.
        if (Object::IDToPointer(id) == nullptr)
            return true;
    }
    return called;
}

bool DestroyObjectFromScriptingImmediate(Object* object, bool)
{
    if (!CheckAllowDestruction(object))
        return false;
    DestroyObjectHighLevel(object, false);
    return true;
}

// Covers the components of this one object; children are left to the caller.
void DisableBehaviours(GameObject& gameObject)
{
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Orrery::Component& component = gameObject.GetComponentAtIndex(i);
        if (component.Is<Behaviour>())
            component.SetEnabled(false);
    }
}

// The destruction itself is only queued, with the given delay. Without a delay the affected
// behaviours are switched off at once, so they are already disabled while the object waits.
// Outside play mode it logs an error and does nothing.
void DestroyObjectFromScripting(int instanceID, float delay)
{
    if (!IsWorldPlaying())
    {
        ErrorString("Destroy may not be called from edit mode! Use DestroyImmediate instead.\nAlso think twice if you "
                    "really want to destroy something in edit mode. Since this will destroy objects permanently.");
        return;
    }
    Object* object = PPtr<Object>(instanceID);
    if (!object)
        return;
    // Written as a negation so that a NaN delay counts as no delay, which "delay <= 0" would not
    // do.
    if (!(delay > 0.0f))
    {
        if (object->Is<Behaviour>())
            static_cast<Behaviour*>(object)->SetEnabled(false);
        else if (GameObject* gameObject = dynamic_pptr_cast<GameObject*>(object))
        {
            DisableBehaviours(*gameObject);
            // Reaches the direct children only; a grandchild's behaviours keep their state until
            // the destruction happens.
            if (Transform* transform = gameObject->QueryTransform())
                for (int i = 0; i < transform->GetChildrenCount(); ++i)
                    if (GameObject* child = transform->GetChild(i).GetGameObjectPtr())
                        DisableBehaviours(*child);
        }
    }
    // Resolved again from the id, because disabling behaviours may have led to the object's
    // destruction and the earlier pointer would then dangle.
    object = PPtr<Object>(instanceID);
    if (object && CheckAllowDestruction(object))
        DestroyObjectDelayed(object, delay);
}

// Climbs the managed chain until a class name is also a native type name of the right sort. Null
// once the chain leaves the engine's Object class.
const Orrery::Type* GetTypeFromScriptingClass(ScriptingClassPtr klass)
{
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    for (ScriptingClassPtr current = klass; current && scripting_class_is_subclass_of(current, core.object);
         current = scripting_class_get_parent(current))
    {
        const char* name = scripting_class_get_name(current);
        // There is no separate native type for these: a ScriptableObject is backed by a
        // MonoBehaviour, as CreateScriptableObjectWithType shows.
        if (std::strcmp(name, "ScriptableObject") == 0 &&
            std::strcmp(scripting_class_get_namespace(current), kEngineNameSpace) == 0)
            name = "MonoBehaviour";
        const Orrery::Type* type = Orrery::Type::FindTypeByName(name);
        if (!type)
            continue;
        // Both sides must agree on being a script. A game's own "Camera" deriving from
        // MonoBehaviour would match the native Camera by name; that type is not a behaviour, so
        // the climb goes on and ends at MonoBehaviour.
        const bool nativeIsBehaviour = type->IsDerivedFrom(TypeOf<MonoBehaviour>());
        const bool classIsScript = scripting_class_is_subclass_of(klass, core.monoBehaviour) ||
                                   scripting_class_is_subclass_of(klass, core.scriptableObject);
        if (nativeIsBehaviour == classIsScript)
            return type;
    }
    return nullptr;
}

// Null when the type object yields no class. Otherwise the native behaviour is made first and its
// managed instance is what the script receives.
ScriptingObjectPtr CreateScriptableObjectWithType(ScriptingSystemTypeObjectPtr type, bool applyDefaults)
{
    ScriptingClassPtr klass = scripting_class_from_systemtypeinstance(type);
    if (!klass)
        return nullptr;
    MonoBehaviour* behaviour = Object::Produce<MonoBehaviour>();
    behaviour->SetClass(klass, nullptr);
    // The defaults are set before the object awakes, so it wakes with them in place. Without the
    // flag neither step is done here.
    if (applyDefaults)
    {
        behaviour->Reset();
        behaviour->SmartReset();
        behaviour->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    }
    return behaviour->GetInstance();
}

// Handles a managed object that was constructed before it had a native part: it warns, then builds
// the native behaviour around that object.
void CreateEngineScriptableObject(ScriptingObjectPtr object)
{
    // An object that is already linked came through the regular path and needs nothing.
    if (GetCachedPtrFromScriptingWrapper(object))
        return;
    ScriptingClassPtr klass = scripting_object_get_class(object);
    const char* nameSpace = scripting_class_get_namespace(klass);
    const char* name = scripting_class_get_name(klass);
    // The dot is left out for a class without a namespace, so "Game" and "Data" print as
    // "Game.Data" but a global class prints as just "Data".
    DebugStringToFile(Format("%s%s%s must be instantiated using the ScriptableObject.CreateInstance method instead of "
                             "new %s.",
                             nameSpace, *nameSpace ? "." : "", name, name)
                          .c_str(),
                      0, __FILE__, __LINE__, kLogModeWarning);
    MonoBehaviour* behaviour = Object::Produce<MonoBehaviour>();
    // Passes the existing object, where CreateScriptableObjectWithType passes null.
    behaviour->SetClass(klass, object);
    behaviour->Reset();
    behaviour->SmartReset();
    behaviour->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
}

// Collects by native type first and then filters by mode and managed class. Mode 1 leaves out
// persistent objects and those on inactive game objects; mode 2 also keeps objects whose hide
// flags contain 4. An invalid or non-engine type logs an error and gives null, not an empty array.
ScriptingArrayPtr FindObjectsOfType(ScriptingSystemTypeObjectPtr type, int mode)
{
    ScriptingClassPtr klass = scripting_class_from_systemtypeinstance(type);
    if (!klass)
    {
        ErrorString("FindAllObjectsOfType: Invalid Type");
        return nullptr;
    }
    const Orrery::Type* nativeType = GetTypeFromScriptingClass(klass);
    if (!nativeType)
    {
        ErrorString(
            (core::string("FindAllObjectsOfType: The type has to be derived from OrreryEngine.Object. Type is ") +
             scripting_class_get_name(klass) + ".")
                .c_str());
        return nullptr;
    }
    dynamic_array<Object*> objects(kMemTempAlloc);
    Object::FindObjectsOfType(nativeType, objects, true);
    std::vector<ScriptingObjectPtr> kept;
    for (Object* object : objects)
    {
        // Applies to all modes but 2, mode 1 included.
        if (mode != 2 && (object->GetHideFlags() & 4))
            continue;
        if (mode == 1)
        {
            if (object->IsPersistent())
                continue;
            if (GameObject* gameObject = dynamic_pptr_cast<GameObject*>(object))
            {
                if (!gameObject->IsActive())
                    continue;
            }
            else if (Orrery::Component* component = dynamic_pptr_cast<Orrery::Component*>(object))
            {
                // Such a behaviour is kept without a game object; any other component needs one
                // that is active.
                MonoBehaviour* behaviour = dynamic_pptr_cast<MonoBehaviour*>(object);
                const bool dataAsset = behaviour && behaviour->GetScriptType() == 1;
                if (!dataAsset && (!component->GetGameObjectPtr() || !component->GetGameObject().IsActive()))
                    continue;
            }
        }
        ScriptingObjectPtr wrapper = ScriptingWrapperFor(object);
        // The native type is too coarse for scripts, since they all share MonoBehaviour. Asking
        // for Spinner finds every behaviour above, and this test keeps the Spinners.
        if (wrapper && scripting_class_is_subclass_of(scripting_object_get_class(wrapper), klass))
            kept.push_back(wrapper);
    }
    ScriptingArrayPtr array = scripting_array_new(klass, sizeof(void*), kept.size());
    // When the array could not be made the loop is skipped and null is returned.
    for (size_t i = 0; array && i < kept.size(); ++i)
        *static_cast<ScriptingObjectPtr*>(scripting_array_element_ptr(array, i, sizeof(void*))) = kept[i];
    return array;
}

namespace
{
// The sign is tested before the cast, because -1 as an unsigned value would be a huge index. A
// failure is logged here, so the accessors below just return.
bool CheckElementIndex(ScriptingArrayPtr array, int index)
{
    if (array && index >= 0 && uintptr_t(index) < scripting_array_length(array))
        return true;
    // The array may be null at this point, hence the other length call.
    ErrorString(Format("Managed array index %d is outside an array of %d elements", index,
                       int(scripting_array_length_safe(array)))
                    .c_str());
    return false;
}
} // namespace

// The source must hold at least count entries. Returns null when the array could not be made.
ScriptingArrayPtr CreateScriptingArrayFromScriptingObjects(const ScriptingObjectPtr* objects, size_t count,
                                                           ScriptingClassPtr elementClass)
{
    ScriptingArrayPtr array = scripting_array_new(elementClass, sizeof(void*), count);
    for (size_t i = 0; array && i < count; ++i)
        *static_cast<ScriptingObjectPtr*>(scripting_array_element_ptr(array, i, sizeof(void*))) = objects[i];
    return array;
}

// A bad index writes nothing; the accessor has already logged it.
void SetScriptingArrayObjectElementImpl(ScriptingArrayPtr array, int index, ScriptingObjectPtr object)
{
    if (ScriptingObjectPtr* slot = GetScriptingArrayObjectElementImpl(array, index))
        *slot = object;
}

void SetScriptingArrayStringElementImpl(ScriptingArrayPtr array, int index, ScriptingStringPtr text)
{
    if (ScriptingStringPtr* slot = GetScriptingArrayStringElementImpl(array, index))
        *slot = text;
}

// Points into the array's own storage, so a write through it changes the element, and it is of use
// only as long as the array is.
ScriptingObjectPtr* GetScriptingArrayObjectElementImpl(ScriptingArrayPtr array, int index)
{
    if (!CheckElementIndex(array, index))
        return nullptr;
    return static_cast<ScriptingObjectPtr*>(scripting_array_element_ptr(array, uintptr_t(index), sizeof(void*)));
}

ScriptingStringPtr* GetScriptingArrayStringElementImpl(ScriptingArrayPtr array, int index)
{
    if (!CheckElementIndex(array, index))
        return nullptr;
    return static_cast<ScriptingStringPtr*>(scripting_array_element_ptr(array, uintptr_t(index), sizeof(void*)));
}

// Null stands for both an empty element and a bad index; only the logged error tells them apart.
ScriptingObjectPtr GetScriptingArrayObjectElementNoRefImpl(ScriptingArrayPtr array, int index)
{
    ScriptingObjectPtr* slot = GetScriptingArrayObjectElementImpl(array, index);
    return slot ? *slot : nullptr;
}

int GetScriptingArraySize(ScriptingArrayPtr array)
{
    return int(scripting_array_length_safe(array));
}

// "`1" in the metadata name is the number of type parameters. The image test keeps out a class of
// the same name from another assembly.
bool IsSystemCollectionsGenericList(ScriptingClassPtr klass)
{
    return klass && std::strcmp(scripting_class_get_name(klass), "List`1") == 0 &&
           scripting_class_get_image(klass) == scripting_get_corlib();
}

bool IsSystemCollectionsGenericDictionary(ScriptingClassPtr klass)
{
    return klass && std::strcmp(scripting_class_get_name(klass), "Dictionary`2") == 0 &&
           scripting_class_get_image(klass) == scripting_get_corlib();
}

// Finds the field by position, not name: the one placed directly after the object header. Any
// class that is not the core library's List`1 gives null.
ScriptingFieldPtr BackingArrayFieldForListOfT(ScriptingClassPtr klass)
{
    if (!IsSystemCollectionsGenericList(klass))
        return nullptr;
    void* iterator = nullptr;
    while (ScriptingFieldPtr field = scripting_class_iterate_fields(klass, &iterator))
        if (scripting_field_get_offset(field) == kScriptingObjectHeaderSize)
            return field;
    return nullptr;
}

core::string ErrorMessageForUnsupportedEnumField(ScriptingFieldPtr field)
{
    char* typeName = scripting_type_get_name(scripting_field_get_type(field));
    core::string message =
        Format("Unsupported enum type '%s' used for field '%s' in class '%s'", typeName ? typeName : "",
               scripting_field_get_name(field), scripting_class_get_name(scripting_field_get_parent(field)));
    // The name belongs to this function and is freed only after the message has been formatted
    // from it.
    scripting_free(typeName);
    return message;
}

namespace
{
// Bumped when the runtime's classes go away, so that no thread's cached list
// fields outlive the class they were looked up on.
std::atomic<uint32_t> s_ListFieldsGeneration{0};

// What a component search looks for. Mode 0 reads only the native type; modes 1 and 2 read only
// the class.
struct SearchMatch
{
    int mode = 0; // 0 engine type, 1 script class, 2 interface
    const Orrery::Type* type = nullptr;
    ScriptingClassPtr klass = nullptr;
};

// Decides whether one component answers the search. Engine types are compared natively, without
// touching managed classes, while scripts and interfaces need the component's managed class.
bool Matches(const SearchMatch& match, Orrery::Component& component)
{
    if (match.mode == 0)
        return component.Is<Orrery::Component>() && component.GetType()->IsDerivedFrom(match.type);
    if (match.mode == 1)
    {
        if (component.GetType() != TypeOf<MonoBehaviour>())
            return false;
        // A behaviour without a class, as when its script cannot be resolved, matches nothing.
        ScriptingClassPtr klass = static_cast<MonoBehaviour&>(component).GetClass();
        return klass && scripting_class_is_subclass_of(klass, match.klass);
    }
    // An interface may be implemented by a script or by an engine class, so components that are
    // not scripts are tested through their wrapper class.
    ScriptingClassPtr klass = component.GetType() == TypeOf<MonoBehaviour>()
                                  ? static_cast<MonoBehaviour&>(component).GetClass()
                                  : TypeToScriptingType(component.GetType());
    return klass && scripting_class_is_subclass_of(klass, match.klass);
}

// The return value means "stop searching", not "found something": it is true only for a match with
// firstOnly. A full search returns false however many components it added.
bool SearchObject(const SearchMatch& match, GameObject& gameObject, bool includeInactive, bool firstOnly,
                  std::vector<Orrery::Component*>& found)
{
    if (!includeInactive && !gameObject.IsActive())
        return false;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Orrery::Component& component = gameObject.GetComponentAtIndex(i);
        if (!Matches(match, component))
            continue;
        found.push_back(&component);
        if (firstOnly)
            return true;
    }
    return false;
}

// Depth first, each object before its children: for a root with children A and B, and C under A,
// the order is root, A, C, B. A child that is skipped as inactive takes its whole subtree with it.
bool SearchChildren(const SearchMatch& match, GameObject& gameObject, bool includeInactive, bool firstOnly,
                    std::vector<Orrery::Component*>& found)
{
    // Passes true because the activity test is made before descending, in the loop below. The
    // object the search starts from is therefore searched even when inactive.
    if (SearchObject(match, gameObject, true, firstOnly, found))
        return true;
    Transform* transform = gameObject.QueryTransform();
    for (int i = 0; transform && i < transform->GetChildrenCount(); ++i)
    {
        GameObject* child = transform->GetChild(i).GetGameObjectPtr();
        if (child && (child->IsSelfActive() || includeInactive) &&
            SearchChildren(match, *child, includeInactive, firstOnly, found))
            return true;
    }
    return false;
}
// Writes the matches into a managed List`1: its backing array is replaced only
// when too short, its count set and its version changed.
void FillResultList(ScriptingObjectPtr list, ScriptingClassPtr elementClass,
                    const std::vector<Orrery::Component*>& found)
{
    // The search was made for elementClass, but the list's own class decides which fields are
    // written and which elements it may hold.
    ScriptingClassPtr listClass = scripting_object_get_class(list);
    // The fields of the last list class seen: the lookups go by name, and a frame's
    // searches fill lists of the same few classes many times over. Classes stay loaded.
    struct ListFields
    {
        // Null until the first use, so that use looks the fields up even though both generations
        // start at 0.
        ScriptingClassPtr klass = nullptr;
        uint32_t generation = 0;
        ScriptingFieldPtr items = nullptr, size = nullptr, version = nullptr;
    };
    thread_local ListFields cached;
    // acquire: pairs with the release in ForgetCachedListFields, which the shut-down orders before freeing
    const uint32_t generation = s_ListFieldsGeneration.load(std::memory_order_acquire);
    // Both must match: after the runtime's classes are dropped, a new class could lie at the
    // address of an old one, and the pointer alone would accept stale fields.
    if (cached.klass != listClass || cached.generation != generation)
    {
        cached.generation = generation;
        cached.items = BackingArrayFieldForListOfT(listClass);
        cached.size = scripting_class_get_field_from_name(listClass, "_size");
        cached.version = scripting_class_get_field_from_name(listClass, "_version");
        cached.klass = listClass;
    }
    ScriptingFieldPtr itemsField = cached.items;
    ScriptingFieldPtr sizeField = cached.size;
    ScriptingFieldPtr versionField = cached.version;
    // The version field is optional, but without the array and the count the list cannot be
    // filled.
    if (!itemsField || !sizeField)
        RaiseArgumentException("The result list must be a System.Collections.Generic.List`1");
    // A new backing array takes the list's own element class, so the list never
    // holds an array of another element type than its own.
    if (ScriptingClassPtr listElement = scripting_type_get_class_or_element_class(scripting_field_get_type(itemsField)))
    {
        // A list of Transform, for instance, cannot take the results of a search for all
        // components, as some would not be Transforms.
        if (!scripting_class_is_subclass_of(elementClass, listElement))
            RaiseArgumentException("A list of %s cannot hold components of %s", scripting_class_get_name(listElement),
                                   scripting_class_get_name(elementClass));
        elementClass = listElement;
    }
    // Field offsets count from the start of the object, header included, so they are added to the
    // object's own address.
    char* base = reinterpret_cast<char*>(list);
    ScriptingArrayPtr* items = reinterpret_cast<ScriptingArrayPtr*>(base + scripting_field_get_offset(itemsField));
    // With 5 matches, an array of 8 is kept and its last 3 slots are cleared below; an array of 3
    // is replaced by one of exactly 5.
    if (scripting_array_length_safe(*items) < found.size())
        *items = scripting_array_new(elementClass, sizeof(void*), found.size());
    // A missing array is acceptable when there is nothing to store.
    if (!*items && !found.empty())
        RaiseArgumentException("The result list could not be grown to %d elements", int(found.size()));
    for (size_t i = 0; i < found.size(); ++i)
        *static_cast<ScriptingObjectPtr*>(scripting_array_element_ptr(*items, i, sizeof(void*))) =
            ScriptingWrapperFor(found[i]);
    // Slots past the count drop what they held, as the list's own Clear does.
    for (size_t i = found.size(); i < scripting_array_length_safe(*items); ++i)
        *static_cast<ScriptingObjectPtr*>(scripting_array_element_ptr(*items, i, sizeof(void*))) = nullptr;
    int32_t count = int32_t(found.size());
    std::memcpy(base + scripting_field_get_offset(sizeField), &count, sizeof(count));
    // The list's enumerators compare this number, so a loop running over the list notices that its
    // contents were replaced.
    if (versionField)
    {
        int32_t version = 0;
        std::memcpy(&version, base + scripting_field_get_offset(versionField), sizeof(version));
        ++version;
        std::memcpy(base + scripting_field_get_offset(versionField), &version, sizeof(version));
    }
}
// The search's matches in storage kept by the thread between calls, so warm
// searches allocate nothing natively; a nested search grows its own.
struct ScratchComponents
{
    std::vector<Orrery::Component*> found;
    // Takes the kept buffer and leaves an empty one behind, so a search started during this one
    // cannot overwrite its matches.
    ScratchComponents() { found.swap(Kept()); }
    ~ScratchComponents()
    {
        // Clearing keeps the capacity but drops the pointers, so the kept buffer never carries old
        // components into the next search.
        found.clear();
        // The larger buffer survives. If a nested search left one of 10 and this one holds 100,
        // the 100 is kept and the 10 is freed with this object.
        if (found.capacity() > Kept().capacity())
            found.swap(Kept());
    }
    static std::vector<Orrery::Component*>& Kept()
    {
        thread_local std::vector<Orrery::Component*> kept;
        return kept;
    }
};
} // namespace

// Resolves the type, runs the search the arguments describe, then delivers in one of three ways:
// the first match's wrapper, a filled result list with null returned, or a new array. When
// firstOnly is set it takes precedence over a result list.
ScriptingObjectPtr GetComponentsOfTypeFromGameObject(const GetComponentsArgs& args)
{
    ScriptingClassPtr klass = scripting_class_from_systemtypeinstance(args.type);
    if (!klass)
        RaiseArgumentException("Type cannot be null.");
    SearchMatch match;
    ScriptingManager* manager = GetScriptingManagerPtr();
    // Only a class that stands exactly for a native type takes the native comparison. A script
    // class or an interface has no such entry and is matched by class, as is everything when there
    // is no manager.
    if (const Orrery::Type* type = manager ? manager->NativeTypeForScriptingClass(klass) : nullptr)
    {
        match.mode = 0;
        match.type = type;
    }
    else
    {
        match.mode = scripting_class_is_interface(klass) ? 2 : 1;
        match.klass = klass;
    }
    ScratchComponents scratch;
    std::vector<Orrery::Component*>& found = scratch.found;
    if (args.firstOnly || !args.resultList)
        found.reserve(10);
    // Passes true for inactive objects, so a search of a single object ignores whether it is
    // active.
    if (!args.recursive)
        SearchObject(match, *args.gameObject, true, args.firstOnly, found);
    else if (args.direction == 0)
        SearchChildren(match, *args.gameObject, args.includeInactive, args.firstOnly, found);
    else
        for (GameObject* current = args.gameObject; current;)
        {
            // An inactive object on the way up is passed over, but the walk still goes on to its
            // parent.
            if (SearchObject(match, *current, args.includeInactive, args.firstOnly, found) && args.firstOnly)
                break;
            // The walk ends at an object without a transform or without a parent.
            Transform* parent = current->QueryTransform() ? current->QueryTransform()->GetParent() : nullptr;
            current = parent ? parent->GetGameObjectPtr() : nullptr;
        }
    if (args.firstOnly)
        return found.empty() ? nullptr : ScriptingWrapperFor(found.front());
    // An untyped result is an array of the common component class, whatever type was searched for.
    ScriptingClassPtr elementClass = args.typedArray ? klass : GetCoreScriptingClasses().component;
    if (args.resultList)
    {
        FillResultList(args.resultList, elementClass, found);
        return nullptr;
    }
    ScriptingArrayPtr array = scripting_array_new(elementClass, sizeof(void*), found.size());
    for (size_t i = 0; array && i < found.size(); ++i)
        *static_cast<ScriptingObjectPtr*>(scripting_array_element_ptr(array, i, sizeof(void*))) =
            ScriptingWrapperFor(found[i]);
    return ToScriptingObject(array);
}

// For engine types it returns the first matching component directly, with no scratch vector and no
// result array. Other types go through the general search.
ScriptingObjectPtr GetComponentsOfTypeFromGameObjectFastPath(GameObject& gameObject, ScriptingSystemTypeObjectPtr type)
{
    ScriptingClassPtr klass = scripting_class_from_systemtypeinstance(type);
    if (!klass)
        RaiseArgumentException("Type cannot be null.");
    ScriptingManager* manager = GetScriptingManagerPtr();
    if (const Orrery::Type* engineType = manager ? manager->NativeTypeForScriptingClass(klass) : nullptr)
    {
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        {
            Orrery::Component& component = gameObject.GetComponentAtIndex(i);
            if (component.GetType()->IsDerivedFrom(engineType))
                return ScriptingWrapperFor(&component);
        }
        return nullptr;
    }
    // Only the object and the type are set; the remaining fields keep their default values.
    GetComponentsArgs args;
    args.gameObject = &gameObject;
    args.type = type;
    return GetComponentsOfTypeFromGameObject(args);
}
} // namespace Scripting

GameObject* MonoCreateGameObject(const char* name)
{
    // Only a null name is replaced; an empty string is used as given.
    return CreateGameObject(name ? name : "New Game Object", "Transform", nullptr);
}

// Sends script classes and engine classes down different paths: a script is added as a
// MonoBehaviour carrying its class, an engine class as the native type of the same name. Every
// refusal returns null.
ScriptingObjectPtr MonoAddComponentWithType(GameObject& gameObject, ScriptingSystemTypeObjectPtr type)
{
    ScriptingClassPtr klass = scripting_class_from_systemtypeinstance(type);
    if (!klass)
    {
        DebugStringToFile("AddComponent asking for invalid type", 0, __FILE__, __LINE__, kLogModeWarning,
                          gameObject.GetInstanceID());
        return nullptr;
    }
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    core::string message;
    Orrery::Component* added = nullptr;
    // The bare base class is refused before either path can try to add it.
    if (klass == core.monoBehaviour)
    {
        ErrorStringObject("AddComponent with MonoBehaviour is not allowed. Create a class that derives from "
                          "MonoBehaviour and add it instead.",
                          gameObject.GetInstanceID());
        return nullptr;
    }
    if (scripting_class_is_subclass_of(klass, core.monoBehaviour))
    {
        ScriptingManager* manager = GetScriptingManagerPtr();
        // Makes a script asset for the class only when none is registered, so adding the same
        // class again reuses the first.
        if (manager && !manager->GetScriptManager().FindRuntimeScript(klass))
            CreateMonoScriptFromScriptingType(klass);
        added = AddComponent(gameObject, TypeOf<MonoBehaviour>(), klass, &message);
    }
    else
    {
        // Looked up by class name alone; the namespace plays no part.
        const Orrery::Type* nativeType = Orrery::Type::FindTypeByName(scripting_class_get_name(klass));
        if (!nativeType)
        {
            DebugStringToFile((core::string("AddComponent asking for \"") + scripting_class_get_name(klass) +
                               "\" which is not a Orrery engine type.")
                                  .c_str(),
                              0, __FILE__, __LINE__, kLogModeWarning, gameObject.GetInstanceID());
            return nullptr;
        }
        added = AddComponent(gameObject, nativeType, nullptr, &message);
    }
    if (added)
        return Scripting::ScriptingWrapperFor(added);
    // Reported only when nothing was added, and only if AddComponent gave a reason.
    if (!message.empty())
        DebugStringToFile(message.c_str(), 0, __FILE__, __LINE__, 4, gameObject.GetInstanceID());
    return nullptr;
}

// Each thread keeps its own cached fields, which cannot be cleared from here. Raising the counter,
// say from 0 to 1, makes every cache stamped 0 miss at its next use.
void Scripting::ForgetCachedListFields()
{
    // release: a thread that sees the new generation looks its fields up again
    Scripting::s_ListFieldsGeneration.fetch_add(1, std::memory_order_release);
}
