#pragma once
// Fixed-capacity lists of callbacks, called in registration order. An entry is
// either a plain function or a function that takes a user-data pointer first.
//
//   static void OnPaused(bool paused) { ... }
//   static void OnPausedFor(const void* userData, bool paused) { static_cast<const Foo*>(userData)->... }
//
//   CallbackArray1<bool> pausedCallbacks;
//   pausedCallbacks.Register(OnPaused);
//   pausedCallbacks.Register(nullptr, OnPausedFor, this);
//   pausedCallbacks.Invoke(true);              // OnPaused(true), OnPausedFor(this, true)
//   pausedCallbacks.Unregister(nullptr, OnPausedFor, this);
//
// Lists are not synchronised: register, unregister and invoke on one thread
// (the main thread), or wrap the list in ThreadSafeCallbackArray.
#include "Runtime/Threads/Mutex.h"

#include <cstdint>
#include <utility>

namespace callback_array_detail
{
// Logs "Callback registration failed. Increase kMaxCallback.".
void ReportCallbackArrayFull();
// Logs that an entry without any function was refused.
void ReportNullCallback();
} // namespace callback_array_detail

template <class FunctionPointer, class FunctionPointerUserData> class CallbackArrayBase
{
public:
    enum
    {
        kMaxCallback = 65
    };

    typedef FunctionPointer CallbackFunction;
    typedef FunctionPointerUserData CallbackFunctionUserData;

    struct Callback
    {
        union
        {
            FunctionPointer plain;
            FunctionPointerUserData withUserData;
        } function;
        const void* userData;
        bool hasUserData;
    };

    CallbackArrayBase() : m_NumRegistered(0) {}

    // A plain function makes a plain entry; otherwise funcUserData and userData
    // make a user-data entry. False when the list is full or no function is given.
    bool Register(FunctionPointer func, FunctionPointerUserData funcUserData = nullptr, const void* userData = nullptr)
    {
        if (m_NumRegistered >= kMaxCallback)
        {
            callback_array_detail::ReportCallbackArrayFull();
            return false;
        }
        // An entry without a function would be called through null on the next Invoke.
        if (func == nullptr && funcUserData == nullptr)
        {
            callback_array_detail::ReportNullCallback();
            return false;
        }

        Callback& entry = m_Callbacks[m_NumRegistered];
        if (func != nullptr)
        {
            entry.function.plain = func;
            entry.userData = nullptr;
            entry.hasUserData = false;
        }
        else
        {
            entry.function.withUserData = funcUserData;
            entry.userData = userData;
            entry.hasUserData = true;
        }
        ++m_NumRegistered;
        return true;
    }

    // Removes the first entry with the same function and user data; the same
    // form as Register: a plain function matches plain entries only.
    void Unregister(FunctionPointer func, FunctionPointerUserData funcUserData = nullptr,
                    const void* userData = nullptr)
    {
        for (uint32_t i = 0; i < m_NumRegistered; ++i)
        {
            const Callback& entry = m_Callbacks[i];
            bool matches = func != nullptr ? !entry.hasUserData && entry.function.plain == func
                                           : entry.hasUserData && entry.function.withUserData == funcUserData &&
                                                 entry.userData == userData;
            if (matches)
            {
                MoveFoward(i);
                return;
            }
        }
    }

    uint32_t GetNumRegistered() const { return m_NumRegistered; }
    bool AnyRegistered() const { return m_NumRegistered != 0; }

protected:
    // Clears entry index and closes the gap, keeping the order of the others.
    void MoveFoward(uint32_t index)
    {
        for (uint32_t i = index + 1; i < m_NumRegistered; ++i)
            m_Callbacks[i - 1] = m_Callbacks[i];
        --m_NumRegistered;
        m_Callbacks[m_NumRegistered] = Callback();
    }

    Callback m_Callbacks[kMaxCallback] = {};
    uint32_t m_NumRegistered;
};

// The shared invocation of the typed lists below.
template <class... Args>
class CallbackArrayWithArgs : public CallbackArrayBase<void (*)(Args...), void (*)(const void*, Args...)>
{
    typedef CallbackArrayBase<void (*)(Args...), void (*)(const void*, Args...)> Base;

public:
    // The count is read again after every call, so an entry registered by a
    // callback is called in the same walk.
    void Invoke(Args... args)
    {
        for (uint32_t i = 0; i < this->m_NumRegistered; ++i)
        {
            // A copy: the callback may unregister entries and shift the list.
            typename Base::Callback entry = this->m_Callbacks[i];
            if (entry.hasUserData)
                entry.function.withUserData(entry.userData, args...);
            else
                entry.function.plain(args...);
        }
    }
};

class CallbackArray : public CallbackArrayWithArgs<>
{
};

template <class T1> class CallbackArray1 : public CallbackArrayWithArgs<T1>
{
};

template <class T1, class T2> class CallbackArray2 : public CallbackArrayWithArgs<T1, T2>
{
};

template <class T1, class T2, class T3> class CallbackArray3 : public CallbackArrayWithArgs<T1, T2, T3>
{
};

template <class T1, class T2, class T3, class T4> class CallbackArray4 : public CallbackArrayWithArgs<T1, T2, T3, T4>
{
};

template <class T1, class T2, class T3, class T4, class T5>
class CallbackArray5 : public CallbackArrayWithArgs<T1, T2, T3, T4, T5>
{
};

// Graphics device events for native plug-ins; invoked like CallbackArray1.
template <class T1> class PluginCallbackArray1 : public CallbackArrayWithArgs<T1>
{
};

// A list that any thread may invoke while another registers and unregisters.
// The lock is held across the calls, so once Unregister returns the removed
// function is no longer running on any thread and its user data may go. It is
// recursive: a callback may log, invoke or register again on its own thread,
// but must not wait for another thread that invokes the same list, nor take a
// lock that any code holds while it invokes the list (for the log list: while
// it logs).
//
//   ThreadSafeCallbackArray<CallbackArray1<int>> list;
//   list.Register(OnValue);          // main thread
//   list.Invoke(42);                 // any thread
template <class TArray> class ThreadSafeCallbackArray
{
public:
    typedef typename TArray::CallbackFunction CallbackFunction;
    typedef typename TArray::CallbackFunctionUserData CallbackFunctionUserData;
    enum
    {
        kMaxCallback = TArray::kMaxCallback
    };

    bool Register(CallbackFunction func, CallbackFunctionUserData funcUserData = nullptr,
                  const void* userData = nullptr)
    {
        Mutex::AutoLock lock(m_Mutex);
        return m_Array.Register(func, funcUserData, userData);
    }

    void Unregister(CallbackFunction func, CallbackFunctionUserData funcUserData = nullptr,
                    const void* userData = nullptr)
    {
        Mutex::AutoLock lock(m_Mutex);
        m_Array.Unregister(func, funcUserData, userData);
    }

    template <class... Args> void Invoke(Args&&... args)
    {
        Mutex::AutoLock lock(m_Mutex);
        m_Array.Invoke(std::forward<Args>(args)...);
    }

    uint32_t GetNumRegistered() const
    {
        Mutex::AutoLock lock(m_Mutex);
        return m_Array.GetNumRegistered();
    }
    bool AnyRegistered() const { return GetNumRegistered() != 0; }

private:
    mutable Mutex m_Mutex;
    TArray m_Array;
};
