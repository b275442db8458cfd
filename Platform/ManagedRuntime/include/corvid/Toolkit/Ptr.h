#pragma once
// Checked references for managed code written in C++.
//
//   corvid::Ptr<Enemy> target = FindTarget();     // Enemy derives from an engine wrapper
//   if (target == nullptr) return;                // true for null and for a destroyed engine object
//   target->TakeDamage(5);                        // NullReferenceException when null or destroyed
//
// An engine wrapper (a class deriving from corvid::NativeWrapper) keeps its
// native object's address at byte 16; the engine clears it when the native
// object is destroyed, and from then on the wrapper compares equal to null.
// As in managed code, the rule follows the static type: a Ptr<Object> to a
// dead wrapper is a plain non-null reference.
//
// A Ptr is a plain pointer: keep it on the stack or in collector memory, never
// in malloc memory (the collector would not see it).
#include "corvid/ClassLibrary.h"

#include <cstddef>
#include <type_traits>

namespace corvid
{
// The managed base of engine objects: the native object's address, null while
// no native object is tied or after it was destroyed.
class NativeWrapper : public Object
{
public:
    IntPtr m_CachedPtr;

    bool IsNativeObjectAlive() const { return m_CachedPtr.value != nullptr; }
};
static_assert(sizeof(NativeWrapper) == kObjectHeaderSize + sizeof(void*), "the native pointer sits at byte 16");

namespace ptr_detail
{
// Raises NullReferenceException for a null reference or a dead wrapper.
[[noreturn]] void RaiseNullAccess(const Object* object);
} // namespace ptr_detail

template <class T> class Ptr
{
    static_assert(kIsManagedClassType<T>, "Ptr holds managed references");

public:
    static constexpr bool kIsWrapper = std::is_base_of_v<NativeWrapper, std::remove_cv_t<T>>;

    Ptr() noexcept = default;
    Ptr(std::nullptr_t) noexcept {}
    Ptr(T* object) noexcept : m_Object(object) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ptr(const Ptr<U>& other) noexcept : m_Object(other.Get())
    {
    }

    // The reference as it is, with no check.
    T* Get() const noexcept { return m_Object; }

    // Null, or (for engine wrappers) its native object is gone.
    bool IsNull() const noexcept
    {
        if (!m_Object)
            return true;
        if constexpr (kIsWrapper)
            return !static_cast<const NativeWrapper*>(m_Object)->IsNativeObjectAlive();
        else
            return false;
    }
    explicit operator bool() const noexcept { return !IsNull(); }

    // The reference, or NullReferenceException when IsNull.
    T* Checked() const
    {
        if (IsNull())
            ptr_detail::RaiseNullAccess(m_Object ? ToObject(m_Object) : nullptr);
        return m_Object;
    }
    T* operator->() const { return Checked(); }
    T& operator*() const { return *Checked(); }

    friend bool operator==(const Ptr& a, std::nullptr_t) noexcept { return a.IsNull(); }

    // Both null-like: equal; one null: equal when the other is a dead wrapper;
    // neither null: the same object (two wrappers of one native object differ).
    template <class U> bool operator==(const Ptr<U>& other) const noexcept
    {
        const Object* a = m_Object ? ToObject(m_Object) : nullptr;
        const Object* b = other.Get() ? ToObject(other.Get()) : nullptr;
        if (a && b)
            return a == b;
        if (!a && !b)
            return true;
        return a ? IsNull() : other.IsNull();
    }

private:
    T* m_Object = nullptr;
};

template <class T> Ptr(T*) -> Ptr<T>;
} // namespace corvid
