#pragma once
// The registered class of a C++ type that stands for a managed type.
//
//   const corvid::Class* klass = corvid::ClassOf<Player>::Get();      // null until registered
//   const corvid::Class* strings = corvid::ClassOf<corvid::ArrayOf<corvid::String*>>::Get();
//
// Registration (corvid/ClassBuilder.h) fills the slot; corvid_shutdown clears it.
#include "corvid/Class.h"

#include <type_traits>

namespace corvid
{
template <class T> struct ArrayOf;

// Base of the types that stand for managed references without being C++
// objects of that type: interfaces and typed arrays. They are never
// instantiated; pointers to them are reinterpreted object pointers, which
// keeps the sanitizer's dynamic-type checks true.
struct ReferenceTag
{
};

template <class T>
constexpr bool kIsManagedClassType =
    std::is_base_of_v<Object, std::remove_cv_t<T>> || std::is_base_of_v<ReferenceTag, std::remove_cv_t<T>>;

// The object behind a managed reference of any kind.
template <class T> Object* ToObject(T* reference)
{
    if constexpr (std::is_base_of_v<Object, std::remove_cv_t<T>>)
        return const_cast<Object*>(static_cast<const Object*>(reference));
    else
        return reinterpret_cast<Object*>(const_cast<std::remove_cv_t<T>*>(reference));
}
// A managed reference of the static type T to an object (no check).
template <class T> T* FromObject(Object* object)
{
    if constexpr (std::is_base_of_v<Object, std::remove_cv_t<T>>)
        return static_cast<T*>(object);
    else
        return reinterpret_cast<T*>(object);
}

// The one-dimensional array class of an element class, made on first request.
const Class* ArrayClassOf(const Class* elementClass);

template <class T> struct ClassOf
{
    static inline const Class* klass = nullptr;
    static const Class* Get() { return klass; }
};
template <class T> struct ClassOf<const T> : ClassOf<T>
{
};
// A reference to a managed object has its object's class.
template <class T> struct ClassOf<T*> : ClassOf<T>
{
};
template <class T> struct ClassOf<ArrayOf<T>>
{
    static const Class* Get()
    {
        const Class* element = ClassOf<T>::Get();
        return element ? ArrayClassOf(element) : nullptr;
    }
};
} // namespace corvid
