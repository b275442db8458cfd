#pragma once
// A value with one instance per thread, over a POSIX thread-specific key.
//
//   static ThreadSpecificValue<Allocator*> s_ThreadAllocator;
//   s_ThreadAllocator = allocator;             // this thread only
//   Allocator* mine = s_ThreadAllocator;       // null on threads that set none
//
// T is a pointer or another trivially copyable type no larger than one. Meant
// for statics: the key is made when the value is constructed, and at shut-down
// (after every other clean-up) it is deleted and made again, so that a later
// start sees every thread's value reset.
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

#include <cstring>
#include <pthread.h>
#include <type_traits>

template <class T> class ThreadSpecificValue
{
    static_assert(sizeof(T) <= sizeof(void*), "the value is kept in one pointer");
    static_assert(std::is_trivially_copyable<T>::value, "the value is copied as bytes");

public:
    ThreadSpecificValue()
        : m_KeyValid(CreateKey()), m_Registration(nullptr, &ThreadSpecificValue::ReinitializeCallback,
                                                  kRuntimeInitializeOrderThreadSpecificValueKeys, this)
    {
    }
    ~ThreadSpecificValue() { DeleteKey(); }
    ThreadSpecificValue(const ThreadSpecificValue&) = delete;
    ThreadSpecificValue& operator=(const ThreadSpecificValue&) = delete;

    operator T() const { return GetValue(); }
    T operator->() const
    {
        static_assert(std::is_pointer<T>::value, "operator-> needs a pointer type");
        return GetValue();
    }
    ThreadSpecificValue& operator=(T value)
    {
        SetValue(value);
        return *this;
    }

    T GetValue() const
    {
        T value{};
        if (!m_KeyValid)
            return value;
        void* raw = pthread_getspecific(m_Key);
        std::memcpy(&value, &raw, sizeof(T));
        return value;
    }

    void SetValue(T value)
    {
        if (!m_KeyValid)
        {
            ErrorString("ThreadSpecificValue: no thread-specific key; the value is not stored");
            return;
        }
        void* raw = nullptr;
        std::memcpy(&raw, &value, sizeof(T));
        pthread_setspecific(m_Key, raw);
    }

    // Deletes the key and makes a new one: every thread's value is reset.
    void ReinitializeTLS()
    {
        DeleteKey();
        m_KeyValid = CreateKey();
    }

private:
    bool CreateKey()
    {
        int error = pthread_key_create(&m_Key, nullptr);
        if (error != 0)
        {
            ErrorStringMsg("ThreadSpecificValue: pthread_key_create failed: %d", error);
            return false;
        }
        return true;
    }

    void DeleteKey()
    {
        if (m_KeyValid)
            pthread_key_delete(m_Key);
        m_KeyValid = false;
    }

    static void ReinitializeCallback(void* self) { static_cast<ThreadSpecificValue*>(self)->ReinitializeTLS(); }

    pthread_key_t m_Key;
    bool m_KeyValid;
    RegisterRuntimeInitializeAndCleanup m_Registration;
};
