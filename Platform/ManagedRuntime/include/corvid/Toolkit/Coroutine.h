#pragma once
// C++20 coroutines as managed enumerators: a function returning
// corvid::IEnumerator* whose body uses co_yield is a coroutine, stepped by
// MoveNext like a compiled iterator.
//
//   corvid::IEnumerator* Door::Open(float seconds)       // registered with .Method<&Door::Open>("Open")
//   {
//       co_yield corvid::Box(seconds);                   // Current: a boxed float
//       co_yield Fade();                                 // Current: the nested enumerator; the runner steps it
//       co_yield nullptr;                                // Current: null (next frame)
//   }
//
// The frame is allocated from the collector's heap and kept by its enumerator
// object, so managed references in locals stay alive between steps. Nothing
// runs before the first MoveNext. A managed exception raised in the body
// reaches the caller of MoveNext, and the enumerator is finished afterwards.
// Reset raises NotSupportedException. A frame whose enumerator is collected
// before it finished is destroyed by the enumerator's finalizer.
// Keep no reference parameters: the frame outlives the call that made it.
#include "corvid/ClassLibrary.h"

#include <coroutine>
#include <cstddef>
#include <exception>
#include <type_traits>

namespace corvid
{
// The managed object behind a coroutine.
class CoroutineEnumerator : public Object
{
public:
    Object* m_Current = nullptr;
    void* m_Frame = nullptr;             // the suspended coroutine; null once it finished
    const Class* m_OwnerClass = nullptr; // the method that made it, pushed on the
    const char* m_OwnerMethod = nullptr; // shadow stack while a step runs
    int32_t m_State = 0;                 // CoroutineState

    enum CoroutineState : int32_t
    {
        kSuspended = 0,
        kRunning = 1,
        kFinished = 2
    };

    bool MoveNext();
    Object* get_Current() { return m_Current; }
    [[noreturn]] void Reset();

    IEnumerator* AsEnumerator() { return FromObject<IEnumerator>(this); }
};

namespace coroutine_detail
{
// Creates the enumerator for a new frame; null (logged) when it cannot.
IEnumerator* NewEnumerator(void* frame);
// The enumerator class's finalizer: destroys a frame that never finished.
void FinalizeCoroutine(Object* object);

struct CoroutinePromise
{
    Object* current = nullptr;
    std::exception_ptr exception;

    // Frames live in scanned collector memory. Null makes the coroutine call
    // return null (the failure is logged).
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* frame) noexcept;
    static IEnumerator* get_return_object_on_allocation_failure() noexcept { return nullptr; }

    IEnumerator* get_return_object()
    {
        return NewEnumerator(std::coroutine_handle<CoroutinePromise>::from_promise(*this).address());
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { exception = std::current_exception(); }

    std::suspend_always yield_value(std::nullptr_t) noexcept
    {
        current = nullptr;
        return {};
    }
    template <class T> std::suspend_always yield_value(T* reference) noexcept
    {
        static_assert(kIsManagedClassType<T>, "a coroutine yields managed references or values");
        current = reference ? ToObject(reference) : nullptr;
        return {};
    }
    // Values are boxed (null, logged, when their class is not registered).
    template <class T,
              class = std::enable_if_t<!std::is_pointer_v<std::decay_t<T>> && !std::is_null_pointer_v<std::decay_t<T>>>>
    std::suspend_always yield_value(const T& value)
    {
        current = Box(value);
        return {};
    }
};
} // namespace coroutine_detail
} // namespace corvid

template <class... Arguments> struct std::coroutine_traits<corvid::IEnumerator*, Arguments...>
{
    using promise_type = corvid::coroutine_detail::CoroutinePromise;
};
