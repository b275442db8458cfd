/*
 * Implements the base classes that scripts derive from or call, and describes them to the script
 * runtime. Many members are thin: they hand this and their arguments to a native binding through
 * ICALL and cast what comes back. Others do their work here, such as equality with destroyed
 * objects, stepping a coroutine, and reading attributes along a class chain.
 * RegisterEngineScriptAssemblies gives the runtime one populate function per assembly, and
 * PopulateCoreModule then registers the classes, bases first, before it calls the other modules'
 * registrars.
 */
#include "Scripts/Engine/EngineClasses.h"
#include "Scripts/Engine/Core/CoreClasses.h"
#include "Scripts/Engine/Core/CoreUtilities.h"
#include "Scripts/Engine/Math/QuaternionMatrix.h"
#include "Scripts/Engine/Math/Vectors.h"
#include "Scripts/Engine/Input/Input.h"
#include "Scripts/Engine/Services/Services.h"
#include "Scripts/Engine/Physics/PhysicsClasses.h"
#include "Scripts/Engine/Transform/TransformClasses.h"
#include "Scripts/Engine/Events/Events.h"
#include "Scripts/Engine/GameCenter/GameCenterClasses.h"
#include "Scripts/Engine/Texture/TextureClasses.h"
#include "Scripts/Engine/Audio/AudioClasses.h"
#include "Scripts/Engine/Playables/PlayableClasses.h"
#include "Scripts/Engine/WebRequest/WebRequestClasses.h"
#include "Scripts/Engine/Camera/CameraClasses.h"
#include "Scripts/Engine/Graphics/GraphicsClasses.h"
#include "Scripts/Engine/Material/MaterialClasses.h"
#include "Scripts/Engine/Mesh/MeshClasses.h"
#include "Scripts/Engine/Renderer/RendererClasses.h"
#include "Scripts/Engine/TextRendering/TextRenderingClasses.h"
#include "Scripts/Engine/UI/UIClasses.h"
#include "Scripts/Engine/IMGUI/IMGUIClasses.h"
#include "Scripts/Engine/Animation/AnimationClasses.h"

#include "corvid/InternalCall.h"
#include "corvid/ManagedException.h"
#include "corvid/Toolkit/ShadowStack.h"

#include <cstring>
#include <vector>

// The managed half of every internal call: one binding slot per line, resolved
// by its request text on first use.
namespace engine_icalls
{
// Short spellings for the signatures in the .def file, kept in this namespace so they don't
// spread. A bool crosses a call as a uint8_t, which is why the wrappers pass 1 or 0 and compare
// results with 0.
typedef corvid::Object* Obj;
typedef uint8_t Bool;
typedef int32_t I4;
typedef float R4;
typedef void* Ptr;
typedef void Void;
// Turns each entry of the .def file into one global call slot. Return and Parameters join into a
// function pointer type: Bool with (Obj) gives Bool(*)(Obj). Class and Member are not used by this
// expansion.
#define ORRERY_ICALL(Class, Member, NativeName, Return, Parameters, Request)                                           \
    corvid::InternalCall<Return(*) Parameters> NativeName{Request};
#include "Scripts/Engine/EngineInternalCalls.def"
#undef ORRERY_ICALL
} // namespace engine_icalls

// Yields the bound function pointer, so a second pair of brackets makes the call:
// ICALL(Name)(this). A name that the .def file lacks doesn't compile.
#define ICALL(NativeName) engine_icalls::NativeName.Get()

namespace OrreryEngine
{
// Scripts/Engine/Analytics/AnalyticsClasses.h: the analytics events, in the same library.
bool RegisterAnalyticsClasses(corvid::Image* image);
namespace
{
// An unchecked cast that costs nothing at run time: the binding has to return a T or null.
template <class T> T* As(corvid::Object* object)
{
    return static_cast<T*>(object);
}
// Null stays null, which the chain walks below take as an empty chain.
const corvid::Class* ClassOfType(corvid::ReflectionType* type)
{
    return type ? corvid_class_from_system_type(type) : nullptr;
}
// Null stays null, so an unused type slot of an attribute remains an empty slot in the result.
corvid::ReflectionType* TypeObjectOf(const corvid::Class* klass)
{
    return klass ? corvid_type_get_object(const_cast<corvid::Type*>(&klass->byValType)) : nullptr;
}
// Looks at the records on this class only, not on its parents. A null class or attribute gives
// false. The first match is written to found if the caller passed one; without a match found is
// left untouched.
bool HasOwnAttribute(const corvid::Class* klass, const corvid::Class* attribute, const corvid::CustomAttribute** found)
{
    for (uint32_t i = 0; klass && attribute && i < klass->attributeCount; ++i)
    {
        if (klass->attributes[i].klass == attribute)
        {
            if (found)
                *found = &klass->attributes[i];
            return true;
        }
    }
    return false;
}
// The class chain from the class up to, not including, MonoBehaviour.
template <class Visit> void WalkChain(const corvid::Class* klass, Visit&& visit)
{
    // Visits the most derived class first and ends early when the visitor returns false.
    // MonoBehaviour itself is not visited, and a class that doesn't derive from it is walked up to
    // its root.
    const corvid::Class* stop = corvid::ClassOf<MonoBehaviour>::Get();
    for (; klass && klass != stop; klass = klass->parent)
        if (!visit(klass))
            return;
}
} // namespace

// Minus one means that the offset has not been asked for yet.
int32_t Object::s_OffsetOfInstanceID = -1;

// Reads the id straight out of the native object's memory, at an offset the binding supplies once
// and that is then kept for all objects. An object without a native half has id 0. Any other
// cached pointer must still point to a live native object, as only null is tested.
int32_t Object::GetInstanceID()
{
    if (!m_CachedPtr.value)
        return 0;
    if (s_OffsetOfInstanceID == -1)
        s_OffsetOfInstanceID = ICALL(Object_CUSTOM_GetOffsetOfInstanceIDInCPlusPlusObject)();
    int32_t id = 0;
    // Copied byte by byte, so the read needs no alignment or type assumption about the native
    // memory.
    std::memcpy(&id, static_cast<char*>(m_CachedPtr.value) + s_OffsetOfInstanceID, sizeof(id));
    return id;
}

corvid::String* Object::get_name()
{
    return As<corvid::String>(ICALL(Object_Get_Custom_PropName)(this));
}

void Object::set_name(corvid::String* name)
{
    ICALL(Object_Set_Custom_PropName)(this, name);
}

corvid::String* Object::ToString()
{
    return As<corvid::String>(ICALL(Object_CUSTOM_ToString)(this));
}

// A destroyed object counts as null. Null against null is true, null against a destroyed object is
// true, and null against a live one is false. Two references that are both set are compared by
// identity alone, so two different destroyed objects are not equal.
bool Object::CompareBaseObjects(Object* x, Object* y)
{
    if (!x && !y)
        return true;
    if (!x)
        return !IsNativeObjectAlive(y);
    if (!y)
        return !IsNativeObjectAlive(x);
    return x == y;
}

// Narrows the other object to an engine object first, then applies the null rules of
// CompareBaseObjects. An object of another class leaves converted null.
bool Object::Equals(corvid::Object* other)
{
    Object* converted = nullptr;
    const corvid::Class* mine = corvid::ClassOf<Object>::Get();
    if (other && other->klass &&
        corvid_class_is_subclass_of(const_cast<corvid::Class*>(other->klass), const_cast<corvid::Class*>(mine), 0))
        converted = static_cast<Object*>(other);
    // Handles an object that isn't an engine object, such as a string. Without this, converted
    // would be null, and a destroyed this would then count as equal to the string.
    if (CompareBaseObjects(converted, nullptr) && other && !converted)
        return false;
    return CompareBaseObjects(this, converted);
}

void Object::set_hideFlags(int32_t flags)
{
    ICALL(Object_Set_Custom_PropHideFlags)(this, flags);
}

void Object::DontDestroyOnLoad(Object* object)
{
    ICALL(Object_CUSTOM_DontDestroyOnLoad)(object);
}

// Tests the reference only: a destroyed object is not null here. The message goes through "%s", so
// a percent sign in it is printed as it stands.
void Object::CheckNullArgument(corvid::Object* argument, const char* message)
{
    if (!argument)
        corvid::RaiseException("System", "ArgumentException", "%s", message);
}

void Object::Destroy(Object* object, float delay)
{
    ICALL(Object_CUSTOM_Destroy)(object, delay);
}

void Object::DestroyImmediate(Object* object, bool allowDestroyingAssets)
{
    ICALL(Object_CUSTOM_DestroyImmediate)(object, allowDestroyingAssets ? 1 : 0);
}

Object* Object::Instantiate(Object* source)
{
    if (!source)
        corvid::RaiseException("System", "ArgumentException", "The Object you want to instantiate is null.");
    return As<Object>(ICALL(Object_CUSTOM_Internal_CloneSingle)(source));
}

Object* Object::InstantiateAt(Object* source, Vector3 position, Quaternion rotation)
{
    // Has to come before the class test, which reads source->klass.
    CheckNullArgument(source, "The Object you want to instantiate is null.");
    const corvid::Class* scriptable = corvid::ClassOf<ScriptableObject>::Get();
    // A ScriptableObject has no place in the scene, so a position is refused. Derived classes are
    // refused as well, since the test covers the whole parent chain.
    if (corvid_class_is_subclass_of(const_cast<corvid::Class*>(source->klass), const_cast<corvid::Class*>(scriptable),
                                    0))
        corvid::RaiseException("System", "ArgumentException",
                               "Cannot instantiate a ScriptableObject with a position and rotation");
    // The position and rotation are passed by address. They are this call's own copies, so the
    // pointers hold only until it returns.
    return As<Object>(ICALL(Object_CUSTOM_INTERNAL_CALL_Internal_InstantiateSingle)(source, &position, &rotation));
}

Object* Object::InstantiateWithParent(Object* source, Transform* parent, bool instantiateInWorldSpace)
{
    // CompareBaseObjects makes a destroyed parent count as no parent, so the clone is then made
    // without one. A plain pointer test would pass the destroyed parent on.
    if (CompareBaseObjects(parent, nullptr))
        return As<Object>(ICALL(Object_CUSTOM_Internal_CloneSingle)(source));
    CheckNullArgument(source, "The Object you want to instantiate is null.");
    return As<Object>(
        ICALL(Object_CUSTOM_Internal_CloneSingleWithParent)(source, parent, instantiateInWorldSpace ? 1 : 0));
}

corvid::Array* Object::FindObjectsOfType(corvid::ReflectionType* type)
{
    return As<corvid::Array>(ICALL(Object_CUSTOM_FindObjectsOfType)(type));
}

// Takes the first entry of the full search, so it costs as much as FindObjectsOfType. Nothing
// found gives null.
Object* Object::FindObjectOfType(corvid::ReflectionType* type)
{
    corvid::Array* all = FindObjectsOfType(type);
    if (!all || all->length == 0)
        return nullptr;
    return static_cast<Object**>(all->RawData())[0];
}

GameObject* Component::get_gameObject()
{
    return As<GameObject>(ICALL(Component_Get_Custom_PropGameObject)(this));
}

Transform* Component::get_transform()
{
    return As<Transform>(ICALL(Component_Get_Custom_PropTransform)(this));
}

// Searches on the component's game object, so asking a component or its game object gives the same
// answer. The two methods below work the same way.
Component* Component::GetComponent(corvid::ReflectionType* type)
{
    return corvid::Ptr<GameObject>(get_gameObject())->GetComponent(type);
}

Component* Component::GetComponentInChildren(corvid::ReflectionType* type, bool includeInactive)
{
    return corvid::Ptr<GameObject>(get_gameObject())->GetComponentInChildren(type, includeInactive);
}

Component* Component::GetComponentInParent(corvid::ReflectionType* type)
{
    return corvid::Ptr<GameObject>(get_gameObject())->GetComponentInParent(type);
}

// The address is not where the result goes but the slot after it; GetComponentFastPathOf shows how
// a caller prepares it.
void Component::GetComponentFastPath(corvid::ReflectionType* type, corvid::IntPtr resultAddress)
{
    ICALL(Component_CUSTOM_GetComponentFastPath)(this, type, resultAddress.value);
}

void Component::GetComponents(corvid::ReflectionType* type, corvid::Object* resultList)
{
    ICALL(Component_CUSTOM_GetComponentsForListInternal)(this, type, resultList);
}

// Runs the fast search for either kind of object. self is cast without a check, so fromComponent
// has to be true for a component and false for a game object.
corvid::Object* GetComponentFastPathOf(Object* self, corvid::ReflectionType* type, bool fromComponent)
{
    // The binding writes the result into the slot just before the address it is given.
    corvid::Object* slot[1] = {nullptr};
    corvid::IntPtr address;
    // One past the end of a one-element array: a valid address to form, but not to read. One slot
    // back from it is slot[0].
    address.value = slot + 1;
    if (fromComponent)
        static_cast<Component*>(self)->GetComponentFastPath(type, address);
    else
        static_cast<GameObject*>(self)->GetComponentFastPath(type, address);
    // Still null if the binding wrote nothing, so no match reads as null.
    return slot[0];
}

bool Behaviour::get_enabled()
{
    return ICALL(Behaviour_Get_Custom_PropEnabled)(this) != 0;
}

void Behaviour::set_enabled(bool value)
{
    ICALL(Behaviour_Set_Custom_PropEnabled)(this, value ? 1 : 0);
}

bool Behaviour::get_isActiveAndEnabled()
{
    return ICALL(Behaviour_Get_Custom_PropIsActiveAndEnabled)(this) != 0;
}

void MonoBehaviour::Invoke(corvid::String* methodName, float time)
{
    ICALL(MonoBehaviour_CUSTOM_Invoke)(this, methodName, time);
}

void MonoBehaviour::InvokeRepeating(corvid::String* methodName, float time, float repeatRate)
{
    ICALL(MonoBehaviour_CUSTOM_InvokeRepeating)(this, methodName, time, repeatRate);
}

// Scripts know this as CancelInvoke without arguments; the C++ name differs so that each overload
// has its own member pointer at registration.
void MonoBehaviour::CancelInvokeAll()
{
    ICALL(MonoBehaviour_CUSTOM_Internal_CancelInvokeAll)(this);
}

void MonoBehaviour::CancelInvoke(corvid::String* methodName)
{
    ICALL(MonoBehaviour_CUSTOM_CancelInvoke)(this, methodName);
}

bool MonoBehaviour::IsInvoking(corvid::String* methodName)
{
    return ICALL(MonoBehaviour_CUSTOM_IsInvoking)(this, methodName) != 0;
}

// The binding takes an object, not an interface pointer, so the routine is converted first. Null
// skips the conversion and is handed on as null. StopCoroutine does the same.
Coroutine* MonoBehaviour::StartCoroutine(corvid::IEnumerator* routine)
{
    return As<Coroutine>(
        ICALL(MonoBehaviour_CUSTOM_StartCoroutine_Auto_Internal)(this, routine ? corvid::ToObject(routine) : nullptr));
}

void MonoBehaviour::StopCoroutine(corvid::IEnumerator* routine)
{
    ICALL(MonoBehaviour_CUSTOM_StopCoroutineViaEnumerator_Auto)(this, routine ? corvid::ToObject(routine) : nullptr);
}

// The overload for the Coroutine that StartCoroutine returned, next to the one that takes the
// enumerator.
void MonoBehaviour::StopCoroutineObject(Coroutine* routine)
{
    ICALL(MonoBehaviour_CUSTOM_StopCoroutine_Auto)(this, routine);
}

void MonoBehaviour::StopAllCoroutines()
{
    ICALL(MonoBehaviour_CUSTOM_StopAllCoroutines)(this);
}

// Hands the new managed object to the binding that creates its native counterpart.
void ScriptableObject::Construct()
{
    ICALL(ScriptableObject_CUSTOM_Internal_CreateScriptableObject)(this);
}

ScriptableObject* ScriptableObject::CreateInstance(corvid::ReflectionType* type)
{
    return As<ScriptableObject>(ICALL(ScriptableObject_CUSTOM_CreateInstanceFromType)(type));
}

// Passes a null name, where ConstructWithName passes the caller's. The binding is the same.
void GameObject::Construct()
{
    ICALL(GameObject_CUSTOM_Internal_CreateGameObject)(this, nullptr);
}

void GameObject::ConstructWithName(corvid::String* name)
{
    ICALL(GameObject_CUSTOM_Internal_CreateGameObject)(this, name);
}

// Creates the native game object before adding anything, as AddComponent works on it. The
// components are added in array order, and a null array adds none.
void GameObject::ConstructWithComponents(corvid::String* name, corvid::Array* componentTypes)
{
    ICALL(GameObject_CUSTOM_Internal_CreateGameObject)(this, name);
    // The null test is part of the loop condition, so length is never read from a missing array.
    for (uintptr_t i = 0; componentTypes && i < componentTypes->length; ++i)
        AddComponent(static_cast<corvid::ReflectionType**>(componentTypes->RawData())[i]);
}

void GameObject::GetComponentFastPath(corvid::ReflectionType* type, corvid::IntPtr resultAddress)
{
    ICALL(GameObject_CUSTOM_GetComponentFastPath)(this, type, resultAddress.value);
}

corvid::Array* GameObject::FindGameObjectsWithTag(corvid::String* tag)
{
    return As<corvid::Array>(ICALL(GameObject_CUSTOM_FindGameObjectsWithTag)(tag));
}

Transform* GameObject::get_transform()
{
    return As<Transform>(ICALL(GameObject_Get_Custom_PropTransform)(this));
}

int32_t GameObject::get_layer()
{
    return ICALL(GameObject_Get_Custom_PropLayer)(this);
}

void GameObject::set_layer(int32_t layer)
{
    ICALL(GameObject_Set_Custom_PropLayer)(this, layer);
}

void GameObject::SetActive(bool value)
{
    ICALL(GameObject_CUSTOM_SetActive)(this, value ? 1 : 0);
}

bool GameObject::get_activeSelf()
{
    return ICALL(GameObject_Get_Custom_PropActiveSelf)(this) != 0;
}

bool GameObject::get_activeInHierarchy()
{
    return ICALL(GameObject_Get_Custom_PropActiveInHierarchy)(this) != 0;
}

void GameObject::SendMessage(corvid::String* methodName, corvid::Object* value, int32_t options)
{
    ICALL(GameObject_CUSTOM_SendMessage)(this, methodName, value, options);
}

Component* GameObject::GetComponent(corvid::ReflectionType* type)
{
    return As<Component>(ICALL(GameObject_CUSTOM_GetComponent)(this, type));
}

Component* GameObject::GetComponentInChildren(corvid::ReflectionType* type, bool includeInactive)
{
    return As<Component>(ICALL(GameObject_CUSTOM_GetComponentInChildren)(this, type, includeInactive ? 1 : 0));
}

Component* GameObject::GetComponentInParent(corvid::ReflectionType* type)
{
    return As<Component>(ICALL(GameObject_CUSTOM_GetComponentInParent)(this, type));
}

// The four flags travel as 0 or 1, in the same order as the parameters. They are easy to swap at a
// call site, since all are plain bools: typed, recursive, includeInactive, towardsParents.
corvid::Array* GameObject::GetComponentsInternal(corvid::ReflectionType* type, bool typed, bool recursive,
                                                 bool includeInactive, bool towardsParents, corvid::Object* resultList)
{
    return As<corvid::Array>(ICALL(GameObject_CUSTOM_GetComponentsInternal)(
        this, type, typed ? 1 : 0, recursive ? 1 : 0, includeInactive ? 1 : 0, towardsParents ? 1 : 0, resultList));
}

Component* GameObject::AddComponent(corvid::ReflectionType* type)
{
    return As<Component>(ICALL(GameObject_CUSTOM_Internal_AddComponentWithType)(this, type));
}

GameObject* GameObject::Find(corvid::String* name)
{
    return As<GameObject>(ICALL(GameObject_CUSTOM_Find)(name));
}

// Goes on as long as the script's get_keepWaiting returns true. The getter is looked up by name on
// the object's own class, so a script's override is the one that runs.
bool CustomYieldInstruction::MoveNext()
{
    CorvidMethod* keepWaiting =
        corvid_class_get_method_from_name(const_cast<corvid::Class*>(klass), "get_keepWaiting", 0);
    // Without a getter the wait counts as over.
    if (!keepWaiting)
        return false;
    CorvidException* exception = nullptr;
    CorvidObject* result = corvid_runtime_invoke(keepWaiting, this, nullptr, &exception);
    // An exception from the getter is raised again here, so it reaches whoever steps the coroutine
    // instead of reading as the end of the wait.
    if (exception)
        corvid::Raise(exception);
    // The result is a boxed bool, of which the first byte is read; a null result counts as false.
    return result && *static_cast<uint8_t*>(corvid::Unbox(result)) != 0;
}

// Advances an enumerator by one step and writes 1 to the given address if it has more to do, or 0
// if it has ended. Both arguments are checked before the script runs. If MoveNext raises, the
// exception goes on to the caller and the byte is not written.
void SetupCoroutine::InvokeMoveNext(corvid::IEnumerator* enumerator, corvid::IntPtr returnValueAddress)
{
    if (!returnValueAddress.value)
        corvid::RaiseException("System", "ArgumentException", "IntPtr.Zero is not a valid result address");
    if (!enumerator)
        corvid::RaiseException("System", "NullReferenceException", "%s", "");
    corvid::Object* target = corvid::ToObject(enumerator);
    static CorvidMethod* s_MoveNext = nullptr;
    // The interface's method is the same for all enumerators, so it is looked up once. The
    // implementation is found anew for each target by the virtual lookup below.
    if (!s_MoveNext)
        s_MoveNext = corvid_class_get_method_from_name(
            const_cast<corvid::Class*>(corvid::ClassOf<corvid::IEnumerator>::Get()), "MoveNext", 0);
    CorvidException* exception = nullptr;
    CorvidObject* result =
        corvid_runtime_invoke(corvid_object_get_virtual_method(target, s_MoveNext), target, nullptr, &exception);
    if (exception)
        corvid::Raise(exception);
    *static_cast<uint8_t*>(returnValueAddress.value) =
        result && *static_cast<uint8_t*>(corvid::Unbox(result)) != 0 ? 1 : 0;
}

// Calls a method by name with no argument or one. A null argument counts as none, so it selects
// the overload without parameters.
corvid::Object* SetupCoroutine::InvokeMember(corvid::Object* target, corvid::String* name, corvid::Object* argument)
{
    if (!target)
        corvid::RaiseException("System", "NullReferenceException", "%s", "");
    const core::string methodName = corvid::ToUTF8(name);
    const int32_t count = argument ? 1 : 0;
    // Name and parameter count decide the match: "Cast" with an argument needs a Cast that takes
    // one parameter. If there is none, a MissingMethodException names the method.
    CorvidMethod* method =
        corvid_class_get_method_from_name(const_cast<corvid::Class*>(target->klass), methodName.c_str(), count);
    if (!method)
        corvid::RaiseException("System", "MissingMethodException", "Method '%s' not found.", methodName.c_str());
    // Has one slot in either case; count tells the runtime whether to read it.
    CorvidObject* arguments[1] = {argument};
    CorvidException* exception = nullptr;
    CorvidObject* result = corvid_runtime_invoke_convert_args(method, target, arguments, count, &exception);
    if (exception)
        corvid::Raise(exception);
    return result;
}

corvid::ReflectionType* AttributeHelperEngine::GetParentTypeDisallowingMultipleInclusion(corvid::ReflectionType* type)
{
    const corvid::Class* disallow = corvid::ClassOf<DisallowMultipleComponent>::Get();
    const corvid::Class* result = nullptr;
    // The chain's class nearest MonoBehaviour that forbids duplicates wins.
    WalkChain(ClassOfType(type),
              [&](const corvid::Class* klass)
              {
                  // Overwrites a hit from a class further down. With Reel over Rod over
                  // MonoBehaviour and both marked, Reel is stored first and Rod is what remains.
                  if (HasOwnAttribute(klass, disallow, nullptr))
                      result = klass;
                  // Goes on after a hit, because the last one counts. The editor check further
                  // down stops at its first.
                  return true;
              });
    return TypeObjectOf(result);
}

// Answers in one of two shapes. A lone attribute on a class directly under MonoBehaviour gives an
// array of its three type slots, in which unused ones are null. In other cases the types of the
// whole chain are gathered, derived class first, into an array without nulls. With no requirement
// the result is null.
corvid::Array* AttributeHelperEngine::GetRequiredComponents(corvid::ReflectionType* type)
{
    const corvid::Class* require = corvid::ClassOf<RequireComponent>::Get();
    const corvid::Class* typeClass = corvid::ClassOf<corvid::ReflectionType>::Get();
    const corvid::Class* start = ClassOfType(type);
    if (!start)
        return nullptr;
    std::vector<const corvid::Class*> found;
    bool first = true;
    corvid::Array* single = nullptr;
    WalkChain(start,
              [&](const corvid::Class* klass)
              {
                  // Counted ahead of the loop, because the short form is allowed only when the
                  // class has exactly one such record.
                  uint32_t own = 0;
                  for (uint32_t i = 0; i < klass->attributeCount; ++i)
                      own += klass->attributes[i].klass == require ? 1 : 0;
                  for (uint32_t i = 0; i < klass->attributeCount; ++i)
                  {
                      const corvid::CustomAttribute& attribute = klass->attributes[i];
                      if (attribute.klass != require)
                          continue;
                      const corvid::Class* types[3] = {attribute.typeValue, attribute.typeValue2, attribute.typeValue3};
                      // Here first means that no record was met on a more derived class. For
                      // example, one record naming only Rod on a direct child of MonoBehaviour
                      // gives [Rod, null, null]. With two records naming Rod and Line, own is 2
                      // and the result is [Rod, Line].
                      if (first && own == 1 && klass->parent == corvid::ClassOf<MonoBehaviour>::Get())
                      {
                          single = corvid::NewArray(typeClass, 3);
                          for (int t = 0; single && t < 3; ++t)
                              static_cast<corvid::ReflectionType**>(single->RawData())[t] = TypeObjectOf(types[t]);
                          // Ends the visitor and the walk together, so nothing is added to found.
                          return false;
                      }
                      first = false;
                      // Empty slots are left out, but a type required twice is listed twice.
                      for (const corvid::Class* required : types)
                          if (required)
                              found.push_back(required);
                  }
                  return true;
              });
    if (single)
        return single;
    // Null rather than an empty array, so callers have to test for it.
    if (found.empty())
        return nullptr;
    corvid::Array* result = corvid::NewArray(typeClass, found.size());
    for (size_t i = 0; result && i < found.size(); ++i)
        static_cast<corvid::ReflectionType**>(result->RawData())[i] = TypeObjectOf(found[i]);
    return result;
}

bool AttributeHelperEngine::CheckIsEditorScript(corvid::ReflectionType* type)
{
    bool editor = false;
    WalkChain(ClassOfType(type),
              [&](const corvid::Class* klass)
              {
                  // Set anew for each class. That works because the walk stops at the first true,
                  // so no later class can overwrite it.
                  editor = HasOwnAttribute(klass, corvid::ClassOf<ExecuteInEditMode>::Get(), nullptr);
                  return !editor;
              });
    return editor;
}

int32_t AttributeHelperEngine::GetDefaultExecutionOrderFor(corvid::ReflectionType* type)
{
    // Inherited: the nearest class that declares an order.
    DefaultExecutionOrder* order = GetCustomAttributeOfType<DefaultExecutionOrder>(type);
    // Zero when no class declares an order.
    return order ? order->get_order() : 0;
}

// Builds the record that marks a class as requiring up to three others; FromRecord turns such a
// record back into an attribute object. Types not given are null and stay so in both directions.
corvid::CustomAttribute RequireComponent::On(const corvid::Class* type0, const corvid::Class* type1,
                                             const corvid::Class* type2)
{
    corvid::CustomAttribute record;
    record.klass = corvid::ClassOf<RequireComponent>::Get();
    record.typeValue = type0;
    record.typeValue2 = type1;
    record.typeValue3 = type2;
    return record;
}

void RequireComponent::FromRecord(const corvid::CustomAttribute& record)
{
    m_Type0 = TypeObjectOf(record.typeValue);
    m_Type1 = TypeObjectOf(record.typeValue2);
    m_Type2 = TypeObjectOf(record.typeValue3);
}

namespace
{
// A record without text gives null, not an empty string.
corvid::String* TextOf(const corvid::CustomAttribute& record)
{
    return record.textValue ? corvid::NewString(record.textValue) : nullptr;
}

// Equality and hash of an attribute's value: texts by content, boxed values by
// class and bytes, anything else by identity.
bool ValuesEqual(corvid::Object* a, corvid::Object* b)
{
    // The same object, or null on both sides.
    if (a == b)
        return true;
    // The classes must match exactly: a boxed int32 of 1 is not equal to a boxed int64 of 1.
    if (!a || !b || a->klass != b->klass)
        return false;
    if (a->klass->IsString())
        return corvid::ToUTF8(static_cast<corvid::String*>(a)) == corvid::ToUTF8(static_cast<corvid::String*>(b));
    // instanceSize includes the object header, which is taken off to leave the value's own bytes,
    // 4 for an int32. As bytes are compared, the floats 0.0 and -0.0 differ.
    if (a->klass->IsValueType())
        return std::memcmp(corvid::Unbox(a), corvid::Unbox(b), a->klass->instanceSize - corvid::kObjectHeaderSize) == 0;
    return false;
}

// Mixes in one byte at a time, first by xor and then by multiplication. The arithmetic is
// unsigned, so overflow simply wraps. No bytes at all leave the start value, which reads as
// -2128831035 once cast.
int32_t HashOf(const void* bytes, size_t size)
{
    uint32_t hash = 2166136261u; // FNV-1a
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ static_cast<const uint8_t*>(bytes)[i]) * 16777619u;
    return int32_t(hash);
}
} // namespace

void AddComponentMenu::FromRecord(const corvid::CustomAttribute& record)
{
    m_AddComponentMenu = TextOf(record);
    m_Ordering = int32_t(record.intValue);
}

void FormerlySerializedAsAttribute::FromRecord(const corvid::CustomAttribute& record)
{
    m_oldName = TextOf(record);
}

void HeaderAttribute::FromRecord(const corvid::CustomAttribute& record)
{
    header = TextOf(record);
}

void NativeClassAttribute::FromRecord(const corvid::CustomAttribute& record)
{
    m_QualifiedNativeName = TextOf(record);
}

void DefaultValueAttribute::FromRecord(const corvid::CustomAttribute& record)
{
    // The value is held as a plain object, so the text is converted from a string to its base.
    // Equals and GetHashCode then look at its class to see what it is.
    DefaultValue = corvid::ToObject(TextOf(record));
}

bool DefaultValueAttribute::Equals(corvid::Object* other)
{
    const corvid::Class* mine = corvid::ClassOf<DefaultValueAttribute>::Get();
    // Null and objects of other classes are refused here, before the cast that reads their value.
    if (!other ||
        !corvid_class_is_subclass_of(const_cast<corvid::Class*>(other->klass), const_cast<corvid::Class*>(mine), 0))
        return false;
    corvid::Object* theirs = static_cast<DefaultValueAttribute*>(other)->DefaultValue;
    if (!DefaultValue)
        return theirs == nullptr;
    // theirs may still be null; ValuesEqual answers false for that.
    return ValuesEqual(DefaultValue, theirs);
}

int32_t DefaultValueAttribute::GetHashCode()
{
    if (!DefaultValue)
    {
        const uintptr_t self = reinterpret_cast<uintptr_t>(this);
        return HashOf(&self, sizeof(self));
    }
    // Texts and boxed values are hashed by what they contain, matching how ValuesEqual compares
    // them. Two separate strings "5" therefore get the same hash.
    if (DefaultValue->klass->IsString())
    {
        const core::string text = corvid::ToUTF8(static_cast<corvid::String*>(DefaultValue));
        return HashOf(text.data(), text.size());
    }
    if (DefaultValue->klass->IsValueType())
        return HashOf(corvid::Unbox(DefaultValue), DefaultValue->klass->instanceSize - corvid::kObjectHeaderSize);
    // Any other object is compared by identity, so its address is what gets hashed.
    const uintptr_t value = reinterpret_cast<uintptr_t>(DefaultValue);
    return HashOf(&value, sizeof(value));
}

namespace engine_attributes_detail
{
// Climbs from the class to the root and returns the first record met, so a derived class's
// attribute hides its parent's. Unlike WalkChain it doesn't stop at MonoBehaviour. The pointer
// refers to the class's own record, so it is not the caller's to free.
const corvid::CustomAttribute* FindInheritedAttribute(corvid::ReflectionType* type, const corvid::Class* attribute)
{
    for (const corvid::Class* klass = ClassOfType(type); klass; klass = klass->parent)
    {
        const corvid::CustomAttribute* found = nullptr;
        if (HasOwnAttribute(klass, attribute, &found))
            return found;
    }
    return nullptr;
}
} // namespace engine_attributes_detail

// Allocates the object and sets the field directly, without running a script constructor. A failed
// allocation is returned as null.
WaitForSeconds* NewWaitForSeconds(float seconds)
{
    WaitForSeconds* wait = static_cast<WaitForSeconds*>(
        corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<WaitForSeconds>::Get())));
    if (wait)
        wait->m_Seconds = seconds;
    return wait;
}

WaitForFixedUpdate* NewWaitForFixedUpdate()
{
    return static_cast<WaitForFixedUpdate*>(
        corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<WaitForFixedUpdate>::Get())));
}

WaitForEndOfFrame* NewWaitForEndOfFrame()
{
    return static_cast<WaitForEndOfFrame*>(
        corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<WaitForEndOfFrame>::Get())));
}

namespace
{
void FinalizeCoroutine(corvid::Object* object)
{
    // Runs on the main thread, at the frame's finalizer point.
    try
    {
        // A managed exception from the release ends here, so that it doesn't spread into the code
        // that runs the finalizers.
        ICALL(Coroutine_CUSTOM_ReleaseCoroutine)(object);
    }
    catch (const corvid::ManagedException&)
    {
    }
}

void PopulateEngine(corvid::Image*)
{
    // The engine's classes live in its module assemblies; lookups under this
    // name fall through to them.
}

// Describes each class to the image by its members' names, which is how scripts and runtime
// lookups find them. A class is registered after the base it names, and a new one has to keep to
// that order.
void PopulateCoreModule(corvid::Image* image)
{
    using namespace corvid;
    const char* ns = "OrreryEngine";
    // Instantiate is registered three times, from three C++ members with different names. The
    // parameters tell the overloads apart for scripts.
    CORVID_CLASS(image, Object, ns, "Object")
        .Field("m_CachedPtr", &Object::m_CachedPtr, kFieldPrivate)
        .StaticField("OffsetOfInstanceIDInCPlusPlusObject", &Object::s_OffsetOfInstanceID, kFieldPrivate)
        .Method<&Object::GetInstanceID>("GetInstanceID")
        .Method<&Object::GetCachedPtr>("GetCachedPtr")
        .Method<&Object::get_name>("get_name")
        .Method<&Object::set_name>("set_name")
        .Method<&Object::ToString>("ToString")
        .Method<&Object::CompareBaseObjects>("CompareBaseObjects")
        .Method<&Object::IsNativeObjectAlive>("IsNativeObjectAlive")
        .Method<&Object::op_Equality>("op_Equality")
        .Method<&Object::op_Inequality>("op_Inequality")
        .Method<&Object::op_Implicit>("op_Implicit")
        .Method<&Object::Equals>("Equals")
        .Method<&Object::Destroy>("Destroy")
        .Method<&Object::DestroyImmediate>("DestroyImmediate")
        .Method<&Object::Instantiate>("Instantiate")
        .Method<&Object::InstantiateAt>("Instantiate")
        .Method<&Object::InstantiateWithParent>("Instantiate")
        .Method<&Object::set_hideFlags>("set_hideFlags")
        .Method<&Object::DontDestroyOnLoad>("DontDestroyOnLoad")
        .Method<&Object::FindObjectsOfType>("FindObjectsOfType")
        .Method<&Object::FindObjectOfType>("FindObjectOfType")
        .Register();
    CORVID_CLASS(image, Component, ns, "Component")
        .Parent<Object>()
        .Method<&Component::get_gameObject>("get_gameObject")
        .Method<&Component::get_transform>("get_transform")
        .Method<&Component::GetComponent>("GetComponent")
        .Method<&Component::GetComponentInChildren>("GetComponentInChildren")
        .Method<&Component::GetComponentInParent>("GetComponentInParent")
        .Method<&Component::GetComponentFastPath>("GetComponentFastPath")
        .Method<&Component::GetComponents>("GetComponents")
        .Register();
    CORVID_CLASS(image, Behaviour, ns, "Behaviour")
        .Parent<Component>()
        .Method<&Behaviour::get_enabled>("get_enabled")
        .Method<&Behaviour::set_enabled>("set_enabled")
        .Method<&Behaviour::get_isActiveAndEnabled>("get_isActiveAndEnabled")
        .Register();
    // CancelInvoke and StopCoroutine each stand for two C++ members. Renaming the C++ side is
    // harmless to scripts; changing the quoted names is not.
    CORVID_CLASS(image, MonoBehaviour, ns, "MonoBehaviour")
        .Parent<Behaviour>()
        .Method<&MonoBehaviour::Invoke>("Invoke")
        .Method<&MonoBehaviour::InvokeRepeating>("InvokeRepeating")
        .Method<&MonoBehaviour::CancelInvokeAll>("CancelInvoke")
        .Method<&MonoBehaviour::CancelInvoke>("CancelInvoke")
        .Method<&MonoBehaviour::IsInvoking>("IsInvoking")
        .Method<&MonoBehaviour::StartCoroutine>("StartCoroutine")
        .Method<&MonoBehaviour::StopCoroutine>("StopCoroutine")
        .Method<&MonoBehaviour::StopCoroutineObject>("StopCoroutine")
        .Method<&MonoBehaviour::StopAllCoroutines>("StopAllCoroutines")
        .Register();
    CORVID_CLASS(image, ScriptableObject, ns, "ScriptableObject")
        .Parent<Object>()
        .Constructor<&ScriptableObject::Construct>()
        .Method<&ScriptableObject::CreateInstance>("CreateInstance")
        .Register();
    // Besides the default constructor, two more are registered under the name ".ctor", for a name
    // alone and for a name with component types.
    CORVID_CLASS(image, GameObject, ns, "GameObject")
        .Parent<Object>()
        .Sealed()
        .Constructor<&GameObject::Construct>()
        .Method<&GameObject::ConstructWithName>(".ctor", kMethodConstructor)
        .Method<&GameObject::ConstructWithComponents>(".ctor", kMethodConstructor)
        .Method<&GameObject::get_transform>("get_transform")
        .Method<&GameObject::get_layer>("get_layer")
        .Method<&GameObject::set_layer>("set_layer")
        .Method<&GameObject::SetActive>("SetActive")
        .Method<&GameObject::get_activeSelf>("get_activeSelf")
        .Method<&GameObject::get_activeInHierarchy>("get_activeInHierarchy")
        .Method<&GameObject::SendMessage>("SendMessage")
        .Method<&GameObject::GetComponent>("GetComponent")
        .Method<&GameObject::GetComponentInChildren>("GetComponentInChildren")
        .Method<&GameObject::GetComponentInParent>("GetComponentInParent")
        .Method<&GameObject::GetComponentsInternal>("GetComponentsInternal")
        .Method<&GameObject::AddComponent>("AddComponent")
        .Method<&GameObject::GetComponentFastPath>("GetComponentFastPath")
        .Method<&GameObject::Find>("Find")
        .Method<&GameObject::FindGameObjectsWithTag>("FindGameObjectsWithTag")
        .Register();

    CORVID_CLASS(image, YieldInstruction, ns, "YieldInstruction").Register();
    // The finalizer lets the native side release its part once the script no longer holds the
    // Coroutine.
    CORVID_CLASS(image, Coroutine, ns, "Coroutine")
        .Parent<YieldInstruction>()
        .Sealed()
        .Field("m_Ptr", &Coroutine::m_Ptr, kFieldPrivate)
        .Finalizer(&FinalizeCoroutine)
        .Register();
    CORVID_CLASS(image, WaitForSeconds, ns, "WaitForSeconds")
        .Parent<YieldInstruction>()
        .Sealed()
        .Field("m_Seconds", &WaitForSeconds::m_Seconds, kFieldPrivate)
        .Method<&WaitForSeconds::Construct>(".ctor", kMethodConstructor)
        .Register();
    CORVID_CLASS(image, WaitForFixedUpdate, ns, "WaitForFixedUpdate").Parent<YieldInstruction>().Sealed().Register();
    CORVID_CLASS(image, WaitForEndOfFrame, ns, "WaitForEndOfFrame").Parent<YieldInstruction>().Sealed().Register();
    // Implements the enumerator interface, so a script's subclass can be stepped like any
    // coroutine body. The name "get_keepWaiting" has to match the text that MoveNext looks up;
    // otherwise MoveNext finds no getter and ends the wait at once.
    CORVID_CLASS(image, CustomYieldInstruction, ns, "CustomYieldInstruction")
        .Abstract()
        .Implements(ClassOf<IEnumerator>::Get())
        .Method<&CustomYieldInstruction::MoveNext>("MoveNext", kMethodVirtual)
        .Method<&CustomYieldInstruction::get_Current>("get_Current", kMethodVirtual)
        .Method<&CustomYieldInstruction::Reset>("Reset", kMethodVirtual)
        .AbstractMethod<bool()>("get_keepWaiting")
        .Register();

    // A base class from the runtime's own library, passed as a class pointer instead of through
    // the Parent template. The attribute base below is handled likewise.
    const Class* exception = ClassOf<corvid::Exception>::Get();
    CORVID_CLASS(image, OrreryException, ns, "OrreryException")
        .Parent(exception)
        .Constructor<&corvid::Exception::Construct>()
        .Method<&corvid::Exception::ConstructWithMessage>(".ctor", kMethodConstructor)
        .Register();

    const Class* attribute = ClassOf<corvid::Attribute>::Get();
    CORVID_CLASS(image, RequireComponent, ns, "RequireComponent")
        .Parent(attribute)
        .Sealed()
        .Field("m_Type0", &RequireComponent::m_Type0)
        .Field("m_Type1", &RequireComponent::m_Type1)
        .Field("m_Type2", &RequireComponent::m_Type2)
        .Method<&RequireComponent::Construct>(".ctor", kMethodConstructor)
        .Method<&RequireComponent::Construct2>(".ctor", kMethodConstructor)
        .Register();
    CORVID_CLASS(image, DisallowMultipleComponent, ns, "DisallowMultipleComponent")
        .Parent(attribute)
        .Sealed()
        .Register();
    CORVID_CLASS(image, DefaultExecutionOrder, ns, "DefaultExecutionOrder")
        .Parent(attribute)
        .Sealed()
        .Field("m_Order", &DefaultExecutionOrder::m_Order, kFieldPrivate)
        .Method<&DefaultExecutionOrder::Construct>(".ctor", kMethodConstructor)
        .Method<&DefaultExecutionOrder::get_order>("get_order")
        .Register();
    CORVID_CLASS(image, ExecuteInEditMode, ns, "ExecuteInEditMode").Parent(attribute).Sealed().Register();
    CORVID_CLASS(image, AddComponentMenu, ns, "AddComponentMenu")
        .Parent(attribute)
        .Sealed()
        .Field("m_AddComponentMenu", &AddComponentMenu::m_AddComponentMenu, kFieldPrivate)
        .Field("m_Ordering", &AddComponentMenu::m_Ordering, kFieldPrivate)
        .Method<&AddComponentMenu::Construct>(".ctor", kMethodConstructor)
        .Method<&AddComponentMenu::Construct2>(".ctor", kMethodConstructor)
        .Method<&AddComponentMenu::get_componentMenu>("get_componentMenu")
        .Method<&AddComponentMenu::get_componentOrder>("get_componentOrder")
        .Register();
    CORVID_CLASS(image, ImageEffectOpaque, ns, "ImageEffectOpaque").Parent(attribute).Sealed().Register();
    CORVID_CLASS(image, ImageEffectTransformsToLDR, ns, "ImageEffectTransformsToLDR")
        .Parent(attribute)
        .Sealed()
        .Register();
    CORVID_CLASS(image, ImageEffectAfterScale, ns, "ImageEffectAfterScale").Parent(attribute).Sealed().Register();
    CORVID_CLASS(image, SerializeField, ns, "SerializeField").Parent(attribute).Sealed().Register();
    CORVID_CLASS(image, FormerlySerializedAsAttribute, "OrreryEngine.Serialization", "FormerlySerializedAsAttribute")
        .Parent(attribute)
        .Sealed()
        .Field("m_oldName", &FormerlySerializedAsAttribute::m_oldName, kFieldPrivate)
        .Method<&FormerlySerializedAsAttribute::Construct>(".ctor", kMethodConstructor)
        .Method<&FormerlySerializedAsAttribute::get_oldName>("get_oldName")
        .Register();
    CORVID_CLASS(image, HideInInspector, ns, "HideInInspector").Parent(attribute).Sealed().Register();
    // The registered class is kept, because the header, range and space attributes below take it
    // as their parent.
    const Class* property =
        CORVID_CLASS(image, PropertyAttribute, ns, "PropertyAttribute").Parent(attribute).Abstract().Register();
    CORVID_CLASS(image, HeaderAttribute, ns, "HeaderAttribute")
        .Parent(property)
        .Field("header", &HeaderAttribute::header)
        .Method<&HeaderAttribute::Construct>(".ctor", kMethodConstructor)
        .Register();
    CORVID_CLASS(image, RangeAttribute, ns, "RangeAttribute")
        .Parent(property)
        .Sealed()
        .Field("min", &RangeAttribute::min)
        .Field("max", &RangeAttribute::max)
        .Method<&RangeAttribute::Construct>(".ctor", kMethodConstructor)
        .Register();
    CORVID_CLASS(image, SpaceAttribute, ns, "SpaceAttribute")
        .Parent(property)
        .Field("height", &SpaceAttribute::height)
        .Constructor<&SpaceAttribute::Construct>()
        .Method<&SpaceAttribute::Construct1>(".ctor", kMethodConstructor)
        .Register();
    CORVID_CLASS(image, SelectionBaseAttribute, ns, "SelectionBaseAttribute").Parent(attribute).Register();
    CORVID_CLASS(image, NativeClassAttribute, ns, "NativeClassAttribute")
        .Parent(attribute)
        .Field("<QualifiedNativeName>k__BackingField", &NativeClassAttribute::m_QualifiedNativeName, kFieldPrivate)
        .Method<&NativeClassAttribute::Construct>(".ctor", kMethodConstructor)
        .Method<&NativeClassAttribute::get_QualifiedNativeName>("get_QualifiedNativeName")
        .Method<&NativeClassAttribute::set_QualifiedNativeName>("set_QualifiedNativeName")
        .Register();
    // Equals and GetHashCode are marked virtual, so a call through the base object type reaches
    // the versions that look at the value.
    CORVID_CLASS(image, DefaultValueAttribute, "OrreryEngine.Internal", "DefaultValueAttribute")
        .Parent(attribute)
        .Field("DefaultValue", &DefaultValueAttribute::DefaultValue, kFieldPrivate)
        .Method<&DefaultValueAttribute::Construct>(".ctor", kMethodConstructor)
        .Method<&DefaultValueAttribute::get_Value>("get_Value")
        .Method<&DefaultValueAttribute::Equals>("Equals", kMethodVirtual)
        .Method<&DefaultValueAttribute::GetHashCode>("GetHashCode", kMethodVirtual)
        .Register();
    CORVID_CLASS(image, ExcludeFromDocsAttribute, "OrreryEngine.Internal", "ExcludeFromDocsAttribute")
        .Parent(attribute)
        .Register();

    CORVID_CLASS(image, SetupCoroutine, ns, "SetupCoroutine")
        .Sealed()
        .Method<&SetupCoroutine::InvokeMoveNext>("InvokeMoveNext")
        .Method<&SetupCoroutine::InvokeMember>("InvokeMember")
        .Register();
    CORVID_CLASS(image, AttributeHelperEngine, ns, "AttributeHelperEngine")
        .Sealed()
        .Method<&AttributeHelperEngine::GetParentTypeDisallowingMultipleInclusion>(
            "GetParentTypeDisallowingMultipleInclusion")
        .Method<&AttributeHelperEngine::GetRequiredComponents>("GetRequiredComponents")
        .Method<&AttributeHelperEngine::CheckIsEditorScript>("CheckIsEditorScript")
        .Method<&AttributeHelperEngine::GetDefaultExecutionOrderFor>("GetDefaultExecutionOrderFor")
        .Register();
    CORVID_CLASS(image, ClassLibraryInitializer, ns, "ClassLibraryInitializer")
        .Sealed()
        .Method<&ClassLibraryInitializer::Init>("Init")
        .Register();
    // The core classes (time, device queries, waits, attributes) and the value
    // types scripts compute with; a failure is logged by the callee.
    RegisterEngineCoreClasses(image);
    RegisterEngineTransformClasses(image);
    RegisterEnginePhysicsClasses(image);
    // Serializable events and the serialization callback interface; logged by the
    // callee. Before the services: their scene and connection events are its types.
    RegisterEngineEvents(image);
    // Delegate helpers over the events' method descriptors, and the untyped stack.
    RegisterEngineCoreUtilities(image);
    // The script services and the input classes, over the core classes.
    RegisterEngineServiceClasses(image);
    RegisterEngineInputClasses(image);
    // The textures' managed faces, then the Game Center platform that hands them out.
    RegisterEngineTextureClasses(image);
    SocialPlatforms::GameCenter::RegisterGameCenterClasses(image);
    // The analytics session and remote-settings events the native client raises.
    RegisterAnalyticsClasses(image);
    // The audio classes' managed faces.
    RegisterEngineAudioClasses(image);
    // The playables' handles, null values, assets and behaviours.
    RegisterEnginePlayableClasses(image);
    // Cameras and the mouse-event pass, then the rendering classes over them.
    RegisterEngineCameraClasses(image);
    RegisterEngineMaterialClasses(image);
    RegisterEngineMeshClasses(image);
    RegisterEngineGraphicsClasses(image);
    RegisterEngineRendererClasses(image);
    // The animation components' faces, over the animation playables.
    RegisterEngineAnimationClasses(image);
}
} // namespace
} // namespace OrreryEngine

// Hands the engine's assemblies to the runtime and returns whether all were accepted. The result
// is remembered only as success: after a failure the next call starts again from the first
// assembly.
bool RegisterEngineScriptAssemblies()
{
    // A second start of the runtime in one process keeps the first registration.
    static bool s_Registered = false;
    if (s_Registered)
        return true;
    // The order of the chain is the order of registration, with "OrreryEngine.dll" first. The
    // chain stops at the first refusal, so the assemblies after it are not tried.
    s_Registered = corvid::AddAssembly("OrreryEngine.dll", &OrreryEngine::PopulateEngine) &&
                   corvid::AddAssembly("OrreryEngine.CoreModule.dll", &OrreryEngine::PopulateCoreModule) &&
                   RegisterWebRequestScriptAssembly() && RegisterUIModuleScriptAssembly() &&
                   RegisterTextRenderingModuleScriptAssembly() &&
                   RegisterIMGUIModuleScriptAssembly();
    return s_Registered;
}
