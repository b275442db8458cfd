#pragma once
// Binding of internal calls on the managed side: one slot per call, resolved by
// its request text on first use.
//
//   float Camera::get_fieldOfView()
//   {
//       static corvid::InternalCall<float (*)(corvid::Object*)> s_Call("OrreryEngine.Camera::get_fieldOfView()");
//       return s_Call.Get()(this);   // MissingMethodException when nothing is registered
//   }
//
// The native side registers "OrreryEngine.Camera::get_fieldOfView" with
// corvid_add_internal_call; resolution tries the request exactly, then the text
// before its first "(".
#include <atomic>

namespace corvid
{
// The bound function, or raises MissingMethodException naming the request.
const void* ResolveInternalCallOrRaise(const char* request);

template <class Function> class InternalCall
{
public:
    explicit constexpr InternalCall(const char* request) : m_Request(request) {}

    Function Get()
    {
        // Relaxed: the slot holds a code address, not data published by the
        // storing thread; racing binders store the same value.
        Function function = m_Slot.load(std::memory_order_relaxed);
        if (!function)
        {
            function = reinterpret_cast<Function>(const_cast<void*>(ResolveInternalCallOrRaise(m_Request)));
            m_Slot.store(function, std::memory_order_relaxed);
        }
        return function;
    }

private:
    const char* m_Request;
    std::atomic<Function> m_Slot{nullptr};
};
} // namespace corvid
