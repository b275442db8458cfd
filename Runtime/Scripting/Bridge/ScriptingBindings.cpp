// The native half of the engine classes' internal calls (Scripts/Engine/EngineInternalCalls.def):
// receivers are resolved through the wrapper's native pointer, and a null or
// destroyed receiver raises NullReferenceException.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Scripting/Bridge/Marshalling.h"
#include "Runtime/Scripting/Bridge/ScriptingClasses.h"
#include "Runtime/Scripting/Bridge/ScriptingExceptions.h"
#include "Runtime/Scripting/Bridge/ScriptingManager.h"
#include "Runtime/Scripting/Bridge/ScriptingUtility.h"
#include "Runtime/Transform/Transform.h"

#include <cstddef>
#include <cstring>
#include <vector>

namespace scripting_bindings
{
// These aliases let the call list spell its signatures, which the macro below pastes unchanged.
// Booleans cross the boundary as one byte, so the functions here test incoming ones against zero
// and return 1 or 0.
typedef ScriptingObjectPtr Obj;
typedef uint8_t Bool;
typedef int32_t I4;
typedef float R4;
typedef void* Ptr;
typedef void Void;

// Turns each record of the call list into a prototype; RegisterAllInternalCalls expands the same
// list again to take the addresses. A definition whose parameters drift from its record becomes a
// second overload, and taking its address there no longer compiles.
#define ORRERY_ICALL(Class, Member, NativeName, Return, Parameters, Request) Return NativeName Parameters;
#include "Scripts/Engine/EngineInternalCalls.def"
#undef ORRERY_ICALL

// The engine object behind a receiver, of type T, or NullReferenceException.
template <class T> T& Receiver(Obj self)
{
    // An object of the wrong type raises the same exception as a missing one. The type check is
    // what makes the static_cast below valid, and the code relies on the raise not returning,
    // since a reference is formed straight after it.
    Object* object = Scripting::GetCachedPtrFromScriptingWrapper(self);
    if (!object || !object->Is<T>())
        Scripting::RaiseNullException("%s", "");
    return *static_cast<T*>(object);
}

template <class T> T* Argument(Obj object)
{
    return dynamic_pptr_cast<T*>(Scripting::GetCachedPtrFromScriptingWrapper(object));
}

// Null and "" both come back as empty text, so a caller that must tell them apart has to test the
// object itself, as Internal_CreateGameObject does.
core::string Text(Obj text)
{
    return scripting_cpp_string_for(ToScriptingString(text));
}

Obj NewText(const char* text)
{
    return ToScriptingObject(scripting_string_new(text));
}

// Raises on null before any search starts. Nothing else is checked: the cast relies on the managed
// signature to pass a System.Type.
ScriptingSystemTypeObjectPtr TypeArgument(Obj type)
{
    return reinterpret_cast<ScriptingSystemTypeObjectPtr>(Scripting::RaiseIfNull(type));
}

Obj Object_Get_Custom_PropName(Obj self)
{
    return NewText(Receiver<Object>(self).GetName());
}

Void Object_Set_Custom_PropName(Obj self, Obj name)
{
    // The temporary text lives until the end of this statement, so the pointer is valid during
    // SetName and not after it.
    Receiver<Object>(self).SetName(Text(name).c_str());
}

// Leaves out Receiver on purpose of its result: a null or destroyed object prints as "null"
// instead of raising. An object named Door whose type is named GameObject prints as "Door
// (GameObject)".
Obj Object_CUSTOM_ToString(Obj object)
{
    Object* native = Scripting::GetCachedPtrFromScriptingWrapper(object);
    if (!native)
        return NewText("null");
    return NewText(Format("%s (%s)", native->GetName(), native->GetType()->GetName()).c_str());
}

Void Object_CUSTOM_Destroy(Obj object, R4 delay)
{
    // The object is passed by instance ID and not by pointer, because an ID can be held over the
    // delay even if the object goes away first, where a pointer would dangle.
    Scripting::DestroyObjectFromScripting(Scripting::GetInstanceIDFor(object), delay);
}

Void Object_CUSTOM_DestroyImmediate(Obj object, Bool allowDestroyingAssets)
{
    Scripting::DestroyObjectFromScriptingImmediate(Scripting::GetCachedPtrFromScriptingWrapper(object),
                                                   allowDestroyingAssets != 0);
}

I4 Object_CUSTOM_GetOffsetOfInstanceIDInCPlusPlusObject()
{
    return Object::GetOffsetOfInstanceIdMember();
}

Obj Object_CUSTOM_Internal_CloneSingle(Obj source)
{
    Object* clone = CloneObject(Receiver<Object>(source));
    return Scripting::ScriptingWrapperFor(clone);
}

Obj Object_CUSTOM_Internal_CloneSingleWithParent(Obj source, Obj parent, Bool worldPositionStays)
{
    // Resolving the source in its own statement fixes the order: source first, then parent, and
    // both before anything is cloned. A null parent raises here; cloning without a parent goes
    // through Internal_CloneSingle.
    Object& original = Receiver<Object>(source);
    Object* clone = CloneObject(original, Receiver<Transform>(parent), worldPositionStays != 0);
    return Scripting::ScriptingWrapperFor(clone);
}

Obj Object_CUSTOM_INTERNAL_CALL_Internal_InstantiateSingle(Obj source, Ptr position, Ptr rotation)
{
    // The source is checked before either address is read. The two structs arrive by address and
    // are copied bytewise, which needs no particular alignment but does need the managed and
    // native layouts to match.
    Object& original = Receiver<Object>(source);
    Vector3f place;
    Quaternionf turn;
    std::memcpy(&place, position, sizeof(place));
    std::memcpy(&turn, rotation, sizeof(turn));
    return Scripting::ScriptingWrapperFor(InstantiateObject(original, place, turn));
}

Void Object_CUSTOM_DontDestroyOnLoad(Obj object)
{
    // Does nothing for a null or destroyed object, or while there is no scene manager; neither
    // case raises.
    Object* native = Scripting::GetCachedPtrFromScriptingWrapper(object);
    if (native && GetSceneManagerPtr())
        GetSceneManager().DontDestroyOnLoad(*native);
}

Void Object_Set_Custom_PropHideFlags(Obj self, I4 flags)
{
    Receiver<Object>(self).SetHideFlags(Object::HideFlags(flags));
}

Obj Object_CUSTOM_FindObjectsOfType(Obj type)
{
    return ToScriptingObject(Scripting::FindObjectsOfType(TypeArgument(type), 1));
}

Void GameObject_CUSTOM_Internal_CreateGameObject(Obj self, Obj name)
{
    // The managed object already exists, and the new native object is tied to it at the end. Text
    // turns a null name into "", so the reference itself is tested to pass null on as null. The
    // local keeps the characters alive during the call.
    const core::string text = Text(name);
    GameObject* gameObject = MonoCreateGameObject(name ? text.c_str() : nullptr);
    if (gameObject)
        Scripting::ConnectScriptingWrapperToObject(self, gameObject);
}

Obj GameObject_Get_Custom_PropTransform(Obj self)
{
    // Relies on the transform being the first component: index 0 is returned without a type check.
    // A game object that has no components yet gives null.
    GameObject& gameObject = Receiver<GameObject>(self);
    return gameObject.GetComponentCount() > 0 ? Scripting::ScriptingWrapperFor(&gameObject.GetComponentAtIndex(0))
                                              : nullptr;
}

I4 GameObject_Get_Custom_PropLayer(Obj self)
{
    return I4(Receiver<GameObject>(self).GetLayer());
}

Void GameObject_Set_Custom_PropLayer(Obj self, I4 layer)
{
    Receiver<GameObject>(self).SetLayer(layer);
}

Void GameObject_CUSTOM_SetActive(Obj self, Bool value)
{
    Receiver<GameObject>(self).SetSelfActive(value != 0);
}

Bool GameObject_Get_Custom_PropActiveSelf(Obj self)
{
    return Receiver<GameObject>(self).IsSelfActive() ? 1 : 0;
}

Bool GameObject_Get_Custom_PropActiveInHierarchy(Obj self)
{
    return Receiver<GameObject>(self).IsActive() ? 1 : 0;
}

Void GameObject_CUSTOM_SendMessage(Obj self, Obj methodName, Obj value, I4)
{
    GameObject& gameObject = Receiver<GameObject>(self);
    Scripting::SendScriptingMessage(gameObject, Text(methodName).c_str(), value);
}

// The component lookups that return an object or fill a list meet here. Direction is 0 for the
// object and its children and 1 for its parents, as the InChildren and InParent callers pass it. A
// null type raises while the record is being filled.
Obj Search(GameObject& gameObject, Obj type, bool firstOnly, bool recursive, bool includeInactive, int direction,
           bool typed, Obj list)
{
    Scripting::GetComponentsArgs args;
    args.gameObject = &gameObject;
    args.type = TypeArgument(type);
    args.firstOnly = firstOnly;
    args.recursive = recursive;
    args.includeInactive = includeInactive;
    args.direction = direction;
    args.typedArray = typed;
    args.resultList = list;
    return Scripting::GetComponentsOfTypeFromGameObject(args);
}

Obj GameObject_CUSTOM_GetComponent(Obj self, Obj type)
{
    // Not recursive, so the search stays on this object, and inactive ones are included, so a
    // component can be fetched while its game object is switched off.
    return Search(Receiver<GameObject>(self), type, true, false, true, 0, true, nullptr);
}

Obj GameObject_CUSTOM_GetComponentInChildren(Obj self, Obj type, Bool includeInactive)
{
    return Search(Receiver<GameObject>(self), type, true, true, includeInactive != 0, 0, true, nullptr);
}

Obj GameObject_CUSTOM_GetComponentInParent(Obj self, Obj type)
{
    // Direction 1 walks towards the parents. Inactive objects are left out here, and the caller
    // has no flag to change that, unlike in GetComponentInChildren.
    return Search(Receiver<GameObject>(self), type, true, true, false, 1, true, nullptr);
}

Obj GameObject_CUSTOM_GetComponentsInternal(Obj self, Obj type, Bool typed, Bool recursive, Bool includeInactive,
                                            Bool towardsParents, Obj resultList)
{
    return Search(Receiver<GameObject>(self), type, false, recursive != 0, includeInactive != 0, towardsParents ? 1 : 0,
                  typed != 0, resultList);
}

// The managed caller passes the address just past its one-pointer result slot.
void WriteFastPathResult(Ptr resultAddress, Obj result)
{
    // Steps back one pointer to reach the slot: with 8-byte pointers, a slot at 0x1000 is passed
    // as 0x1008, and 0x1008 - 8 gives 0x1000 again.
    std::memcpy(static_cast<char*>(resultAddress) - sizeof(Obj), &result, sizeof(Obj));
}

Void FastPath(Object* receiver, Obj type, Ptr resultAddress)
{
    // Checked first, because without an address there is no slot to clear or fill.
    if (!resultAddress)
        Scripting::RaiseArgumentException("IntPtr.Zero is not a valid result address");
    GameObject* gameObject = dynamic_pptr_cast<GameObject*>(receiver);
    if (!gameObject)
    {
        // The slot is cleared before the raise, since nothing after the raise runs and the
        // caller's slot would otherwise keep its old value.
        WriteFastPathResult(resultAddress, nullptr);
        Scripting::RaiseNullException("%s", "");
    }
    WriteFastPathResult(resultAddress,
                        Scripting::GetComponentsOfTypeFromGameObjectFastPath(*gameObject, TypeArgument(type)));
}

Void GameObject_CUSTOM_GetComponentFastPath(Obj self, Obj type, Ptr resultAddress)
{
    FastPath(Scripting::GetCachedPtrFromScriptingWrapper(self), type, resultAddress);
}

Void Component_CUSTOM_GetComponentFastPath(Obj self, Obj type, Ptr resultAddress)
{
    // Receiver is avoided here because it would raise before the result slot is cleared. A null or
    // destroyed component, or one without a game object, is passed on as null, and FastPath clears
    // the slot and then raises.
    Orrery::Component* component =
        dynamic_pptr_cast<Orrery::Component*>(Scripting::GetCachedPtrFromScriptingWrapper(self));
    FastPath(component ? component->GetGameObjectPtr() : nullptr, type, resultAddress);
}

Void Component_CUSTOM_GetComponentsForListInternal(Obj self, Obj type, Obj resultList)
{
    Orrery::Component& component = Receiver<Orrery::Component>(self);
    GameObject* gameObject = component.GetGameObjectPtr();
    if (!gameObject)
        Scripting::RaiseNullException("%s", "");
    // The matches go into resultList, so the returned object is dropped. The search covers the
    // component's own game object, inactive or not.
    Search(*gameObject, type, false, false, true, 0, false, resultList);
}

// A tag name to its number: null or empty, and undefined names, raise.
int ExtractTagThrowing(Obj tag)
{
    const core::string name = Text(tag);
    if (name.empty())
        Scripting::RaiseArgumentException("Tag: tag name is null or empty.");
    TagManager* tags = GetTagManager();
    // A missing tag manager counts as an undefined tag: both give a negative number and raise
    // below with the name in the message.
    const int number = tags ? tags->StringToTag(name) : -1;
    if (number < 0)
        Scripting::RaiseMonoException("Tag: %s is not defined.", name.c_str());
    return number;
}

Obj GameObject_CUSTOM_FindGameObjectsWithTag(Obj tag)
{
    // The name is checked before the search, so an undefined tag raises instead of giving an empty
    // array. The untagged number is defined but never searched for, so it gives an empty array, as
    // does a tag that no listed object carries.
    const int number = ExtractTagThrowing(tag);
    std::vector<ScriptingObjectPtr> found;
    if (GameObjectManager::s_Instance && number != TagManager::kUntagged)
        for (ListNode<GameObject>& node : GameObjectManager::s_Instance->m_TaggedNodes)
            if (node.GetData()->GetTag() == number)
                found.push_back(Scripting::ScriptingWrapperFor(node.GetData()));
    return ToScriptingObject(Scripting::CreateScriptingArrayFromScriptingObjects(
        found.data(), found.size(), Scripting::TypeToScriptingType(TypeOf<GameObject>())));
}

Obj GameObject_CUSTOM_Internal_AddComponentWithType(Obj self, Obj type)
{
    return MonoAddComponentWithType(Receiver<GameObject>(self), reinterpret_cast<ScriptingSystemTypeObjectPtr>(type));
}

Obj GameObject_CUSTOM_Find(Obj path)
{
    // No match gives null, not an exception.
    Transform* transform = FindActiveTransformWithPath(Text(path).c_str());
    return transform ? Scripting::ScriptingWrapperFor(transform->GetGameObjectPtr()) : nullptr;
}

Obj Component_Get_Custom_PropGameObject(Obj self)
{
    return Scripting::ScriptingWrapperFor(Receiver<Orrery::Component>(self).GetGameObjectPtr());
}

Obj Component_Get_Custom_PropTransform(Obj self)
{
    GameObject* gameObject = Receiver<Orrery::Component>(self).GetGameObjectPtr();
    // A live component can still lack a game object, so this case gets its own message, distinct
    // from the NullReferenceException for a missing receiver.
    if (!gameObject)
        Scripting::RaiseMonoException("The component is not attached to any game object!");
    return Scripting::ScriptingWrapperFor(gameObject->QueryTransform());
}

Bool Behaviour_Get_Custom_PropEnabled(Obj self)
{
    return Receiver<Behaviour>(self).GetEnabled() ? 1 : 0;
}

Void Behaviour_Set_Custom_PropEnabled(Obj self, Bool value)
{
    Receiver<Behaviour>(self).SetEnabled(value != 0);
}

Bool Behaviour_Get_Custom_PropIsActiveAndEnabled(Obj self)
{
    // Asks whether the behaviour is currently added to its manager, instead of combining the
    // enabled flag with the game object's active state.
    return Receiver<Behaviour>(self).IsAddedToManager() ? 1 : 0;
}

Void MonoBehaviour_CUSTOM_Internal_CancelInvokeAll(Obj self)
{
    Receiver<MonoBehaviour>(self).CancelInvoke();
}

Void MonoBehaviour_CUSTOM_Invoke(Obj self, Obj methodName, R4 time)
{
    // A repeat rate of 0 means a single call. InvokeRepeating with time 2 and rate 0 therefore
    // makes the same request as Invoke with time 2.
    Scripting::InvokeDelayed(Receiver<MonoBehaviour>(self), ToScriptingString(methodName), time, 0.0f);
}

Void MonoBehaviour_CUSTOM_InvokeRepeating(Obj self, Obj methodName, R4 time, R4 repeatRate)
{
    Scripting::InvokeDelayed(Receiver<MonoBehaviour>(self), ToScriptingString(methodName), time, repeatRate);
}

Void MonoBehaviour_CUSTOM_CancelInvoke(Obj self, Obj methodName)
{
    Receiver<MonoBehaviour>(self).CancelInvoke(Text(methodName));
}

Bool MonoBehaviour_CUSTOM_IsInvoking(Obj self, Obj methodName)
{
    return Receiver<MonoBehaviour>(self).IsInvoking(Text(methodName)) ? 1 : 0;
}

// Stands in for Receiver in the coroutine calls: a missing or wrongly typed object raises an
// argument exception with the caller's own wording, and an object whose instance ID is 0 is
// refused as well.
MonoBehaviour& CoroutineReceiver(Obj self, const char* refusal)
{
    Object* object = Scripting::GetCachedPtrFromScriptingWrapper(self);
    if (!object || object->GetInstanceID() == 0 || !object->Is<MonoBehaviour>())
        Scripting::RaiseArgumentException("%s", refusal);
    return *static_cast<MonoBehaviour*>(object);
}

Obj MonoBehaviour_CUSTOM_StartCoroutine_Auto_Internal(Obj self, Obj routine)
{
    // The routine is checked before the receiver, so when both are bad the null routine decides
    // which exception is raised.
    Scripting::RaiseIfNull(routine);
    return CoroutineReceiver(self, "Coroutines can only be started from a MonoBehaviour")
        .StartCoroutineManaged2(routine);
}

Void MonoBehaviour_CUSTOM_StopCoroutineViaEnumerator_Auto(Obj self, Obj routine)
{
    Scripting::RaiseIfNull(routine);
    CoroutineReceiver(self, "Coroutines can only be stopped on a MonoBehaviour")
        .StopCoroutineFromEnumeratorManaged(routine);
}

Coroutine* CoroutineRecord(Obj routine)
{
    if (!routine)
        return nullptr;
    Coroutine* record = nullptr;
    // The managed object keeps the native record pointer as its first field, right behind the
    // 16-byte header. For an object at 0x2000 the pointer is read from 0x2010.
    std::memcpy(&record, scripting_object_unbox(routine), sizeof(record));
    return record;
}

Void MonoBehaviour_CUSTOM_StopCoroutine_Auto(Obj self, Obj routine)
{
    // The record is null both for a null routine and for one whose native pointer is unset, so one
    // check covers the two before the receiver is looked at.
    Coroutine* record = CoroutineRecord(routine);
    Scripting::RaiseIfNull(static_cast<void*>(record));
    CoroutineReceiver(self, "Coroutines can only be stopped on a MonoBehaviour").StopCoroutineManaged(record);
}

Void MonoBehaviour_CUSTOM_StopAllCoroutines(Obj self)
{
    Receiver<MonoBehaviour>(self).StopAllCoroutines();
}

Void ScriptableObject_CUSTOM_Internal_CreateScriptableObject(Obj self)
{
    // The managed object exists already and is handed over to get its native side;
    // CreateInstanceFromType below starts from a type alone.
    Scripting::CreateEngineScriptableObject(self);
}

Obj ScriptableObject_CUSTOM_CreateInstanceFromType(Obj type)
{
    return Scripting::CreateScriptableObjectWithType(TypeArgument(type), true);
}

Void Coroutine_CUSTOM_ReleaseCoroutine(Obj self)
{
    // Unlike StopCoroutine, a null record does not raise here but is passed on to the clean-up.
    Coroutine::CleanupCoroutineGC(CoroutineRecord(self));
}
} // namespace scripting_bindings

void RegisterAllInternalCalls()
{
// The name is joined at compile time: a record with class Foo and member Bar registers
// "OrreryEngine.Foo::Bar". The function goes in as a bare address, so the runtime cannot compare
// its signature with the managed declaration; a change to one must be made in the other too.
#define ORRERY_ICALL(Class, Member, NativeName, Return, Parameters, Request)                                           \
    scripting_add_internal_call("OrreryEngine." #Class "::" #Member,                                                   \
                                reinterpret_cast<const void*>(&scripting_bindings::NativeName));
#include "Scripts/Engine/EngineInternalCalls.def"
#undef ORRERY_ICALL
}
