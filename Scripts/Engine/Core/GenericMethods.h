#pragma once
// The generic members scripts find, add and create engine objects with, over
// the non-generic members: typeof T in, the result cast back to T.
//
//   Reel* reel = OrreryEngine::GetComponent<Reel>(this);               // null when there is none
//   auto* lights = OrreryEngine::GetComponentsInChildren<Light>(gameObject, true);
//   OrreryEngine::GetComponents<Collider>(gameObject, reusedList);      // fills the list, reusing its array
//   Rod* copy = OrreryEngine::Instantiate<Rod>(prefab);                 // ArgumentException for null
//
// A cast to T keeps null, returns a T and raises InvalidCastException for
// anything else; AddComponent<T> answers null instead. Main thread.
#include "Scripts/Engine/EngineClasses.h"
#include "Scripts/Engine/Core/CoreClasses.h"
#include "corvid/Toolkit/Collections.h"
#include "corvid/corvid.h"

#include <string>

namespace OrreryEngine
{
namespace generic_detail
{
inline bool IsA(corvid::Object* object, const corvid::Class* klass)
{
    return object && klass &&
           corvid_class_is_subclass_of(const_cast<corvid::Class*>(object->klass), const_cast<corvid::Class*>(klass), 1);
}

template <class T> T* CastTo(corvid::Object* object)
{
    if (!object)
        return nullptr;
    if (!IsA(object, corvid::ClassOf<T>::Get()))
        corvid::RaiseException("System", "InvalidCastException", "Specified cast is not valid.");
    return static_cast<T*>(object);
}

template <class T> GameObject* GameObjectOf(Component* self)
{
    if (!self)
        corvid::RaiseException("System", "NullReferenceException", "%s", "");
    return corvid::Ptr<GameObject>(self->get_gameObject()).Get();
}

// Copies the found components into the list: its backing array is reused when
// it is long enough, else replaced by one of exactly the found count.
template <class T> void FillList(corvid::Array* found, corvid::List<T*>* list)
{
    if (!list)
        corvid::RaiseException("System", "ArgumentNullException", "Value cannot be null.\nParameter name: results");
    const int32_t count = found ? int32_t(found->length) : 0;
    if (!list->m_Items || int32_t(list->m_Items->Length()) < count)
        list->m_Items =
            reinterpret_cast<corvid::ArrayOf<T*>*>(corvid::NewArray(corvid::ClassOf<T>::Get(), uintptr_t(count)));
    T** items = list->m_Items->Data();
    for (int32_t i = 0; i < count; ++i)
        items[i] = static_cast<T**>(found->RawData())[i];
    for (int32_t i = count; i < list->m_Size; ++i)
        items[i] = nullptr; // lets the collector free what the old slots held
    list->m_Size = count;
    ++list->m_Version;
}

template <class T>
corvid::Array* Search(GameObject* gameObject, bool typed, bool recursive, bool includeInactive, bool towardsParents)
{
    if (!gameObject)
        corvid::RaiseException("System", "NullReferenceException", "%s", "");
    return gameObject->GetComponentsInternal(TypeOf<T>(), typed, recursive, includeInactive, towardsParents, nullptr);
}

template <class T> corvid::ArrayOf<T*>* TypedArray(corvid::Array* array)
{
    return reinterpret_cast<corvid::ArrayOf<T*>*>(array);
}
} // namespace generic_detail

// The first component of type T, or null: the fast lookup with a stack
// result slot; the search is typed, so no cast.
template <class T> T* GetComponent(GameObject* self)
{
    return corvid::Ptr<GameObject>(self)->GetComponentOfType<T>();
}
template <class T> T* GetComponent(Component* self)
{
    return corvid::Ptr<Component>(self)->GetComponentOfType<T>();
}

template <class T> T* GetComponentInChildren(GameObject* self, bool includeInactive = false)
{
    return generic_detail::CastTo<T>(
        corvid::Ptr<GameObject>(self)->GetComponentInChildren(TypeOf<T>(), includeInactive));
}
template <class T> T* GetComponentInChildren(Component* self, bool includeInactive = false)
{
    return GetComponentInChildren<T>(generic_detail::GameObjectOf<T>(self), includeInactive);
}

template <class T> T* GetComponentInParent(GameObject* self)
{
    return generic_detail::CastTo<T>(corvid::Ptr<GameObject>(self)->GetComponentInParent(TypeOf<T>()));
}
template <class T> T* GetComponentInParent(Component* self)
{
    return GetComponentInParent<T>(generic_detail::GameObjectOf<T>(self));
}

template <class T> corvid::ArrayOf<T*>* GetComponents(GameObject* self)
{
    return generic_detail::TypedArray<T>(generic_detail::Search<T>(self, true, false, true, false));
}
template <class T> corvid::ArrayOf<T*>* GetComponents(Component* self)
{
    return GetComponents<T>(generic_detail::GameObjectOf<T>(self));
}
template <class T> void GetComponents(GameObject* self, corvid::List<T*>* results)
{
    generic_detail::FillList(generic_detail::Search<T>(self, true, false, true, false), results);
}
template <class T> void GetComponents(Component* self, corvid::List<T*>* results)
{
    GetComponents<T>(generic_detail::GameObjectOf<T>(self), results);
}

template <class T> corvid::ArrayOf<T*>* GetComponentsInChildren(GameObject* self, bool includeInactive = false)
{
    return generic_detail::TypedArray<T>(generic_detail::Search<T>(self, true, true, includeInactive, false));
}
template <class T> corvid::ArrayOf<T*>* GetComponentsInChildren(Component* self, bool includeInactive = false)
{
    return GetComponentsInChildren<T>(generic_detail::GameObjectOf<T>(self), includeInactive);
}
template <class T> void GetComponentsInChildren(GameObject* self, bool includeInactive, corvid::List<T*>* results)
{
    generic_detail::FillList(generic_detail::Search<T>(self, true, true, includeInactive, false), results);
}
template <class T> void GetComponentsInChildren(Component* self, bool includeInactive, corvid::List<T*>* results)
{
    GetComponentsInChildren<T>(generic_detail::GameObjectOf<T>(self), includeInactive, results);
}
template <class T> void GetComponentsInParent(GameObject* self, bool includeInactive, corvid::List<T*>* results)
{
    generic_detail::FillList(generic_detail::Search<T>(self, true, true, includeInactive, true), results);
}
template <class T> void GetComponentsInParent(Component* self, bool includeInactive, corvid::List<T*>* results)
{
    GetComponentsInParent<T>(generic_detail::GameObjectOf<T>(self), includeInactive, results);
}

// The added component as a T; null (no exception) when the engine added another type.
template <class T> T* AddComponent(GameObject* self)
{
    Component* added = corvid::Ptr<GameObject>(self)->AddComponent(TypeOf<T>());
    return generic_detail::IsA(added, corvid::ClassOf<T>::Get()) ? static_cast<T*>(added) : nullptr;
}

template <class T> T* Instantiate(T* source)
{
    // Object::Instantiate raises the argument exception for null before cloning.
    return generic_detail::CastTo<T>(Object::Instantiate(source));
}

template <class T> T* CreateInstance()
{
    return generic_detail::CastTo<T>(ScriptableObject::CreateInstance(TypeOf<T>()));
}

// The list's count; 0 for null.
template <class T> int32_t SafeLength(corvid::List<T>* list)
{
    return list ? list->Count() : 0;
}

// Null and a T pass; anything else raises ArgumentException.
template <class T> void ThrowOnInvalidArg(corvid::Object* argument)
{
    if (!argument || generic_detail::IsA(argument, corvid::ClassOf<T>::Get()))
        return;
    auto fullName = [](const corvid::Class* klass)
    {
        const std::string ns = klass && klass->nameSpace ? klass->nameSpace : "";
        return ns + (ns.empty() ? "" : ".") + (klass && klass->name ? klass->name : "");
    };
    corvid::Array* names = corvid::NewArray(corvid::ClassOf<corvid::Object>::Get(), 2);
    static_cast<corvid::Object**>(names->RawData())[0] = corvid::NewString(fullName(argument->klass).c_str());
    static_cast<corvid::Object**>(names->RawData())[1] = corvid::NewString(fullName(corvid::ClassOf<T>::Get()).c_str());
    corvid::String* message = OrreryString::Format(
        corvid::NewString("Passed argument 'args[0]' is of the wrong type. Type:{0} Expected:{1}"), names);
    corvid::RaiseException("System", "ArgumentException", "%s", corvid::ToUTF8(message).c_str());
}

} // namespace OrreryEngine
