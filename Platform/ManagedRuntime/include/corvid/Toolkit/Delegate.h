#pragma once
// Delegates: immutable collector objects { target, method, chain } of a class
// deriving from System.MulticastDelegate.
//
//   class LogCallback : public corvid::MulticastDelegate {};    // registered with Parent<MulticastDelegate>()
//
//   auto* a = corvid::Delegate::Create<LogCallback>(listener, onLog);        // onLog: a registered Method
//   auto* both = corvid::Delegate::Combine(a, corvid::Delegate::Create<LogCallback>(other, onLog));
//   void* args[] = {message, trace, &type};
//   both->Invoke(args);              // listener's handler first; an exception ends the chain there
//   both = corvid::Delegate::Remove(both, a);                  // the last matching run goes; none left: null
//
// Each delegate object is one entry; its chain points at the delegate that
// was combined before it, so the invocation list is the chain read backwards.
#include "corvid/ClassLibrary.h"

#include <cstdint>

namespace corvid
{
class MulticastDelegate;

// System.Delegate.
class Delegate : public Object
{
public:
    Object* m_Target = nullptr;       // null for a static method
    const Method* m_Method = nullptr; // the method that runs (an override already resolved)

    // A delegate of the class calling the method on the target (its override
    // for a virtual method). Raises ArgumentException for a class that is not a
    // concrete MulticastDelegate, a missing method, or an instance method
    // without a target or on a target of the wrong class.
    static MulticastDelegate* Create(const Class* delegateClass, Object* target, const Method* method);
    template <class D> static D* Create(Object* target, const Method* method)
    {
        return static_cast<D*>(static_cast<Delegate*>(Create(ClassOf<D>::Get(), target, method)));
    }

    // a's entries followed by b's; either may be null. ArgumentException when
    // the two are of different classes.
    static Delegate* Combine(Delegate* a, Delegate* b);
    template <class D> static D* Combine(D* a, D* b)
    {
        return static_cast<D*>(Combine(static_cast<Delegate*>(a), static_cast<Delegate*>(b)));
    }
    // The source without the last run of entries matching value's list; null
    // when nothing is left, the source itself when there is no match.
    static Delegate* Remove(Delegate* source, Delegate* value);
    template <class D> static D* Remove(D* source, D* value)
    {
        return static_cast<D*>(Remove(static_cast<Delegate*>(source), static_cast<Delegate*>(value)));
    }

    Object* get_Target() { return m_Target; }
};

// System.MulticastDelegate: the base of every delegate type.
class MulticastDelegate : public Delegate
{
public:
    MulticastDelegate* m_Prev = nullptr; // the delegate combined before this entry

    // Calls every entry in the order they were combined, through their
    // invokers, and returns the last one's result. A managed exception ends
    // the chain at the entry that raised it and unwinds to the caller.
    Object* Invoke(void** args);
    // Entries in the invocation list.
    int32_t InvocationCount() const;
};
} // namespace corvid
