/*
 * Registers the toolkit's built-in classes in the class library image: delegates, the open List
 * and Dictionary definitions, KeyNotFoundException and the coroutine enumerator. Each registration
 * describes a C++ type's fields and methods to the runtime and yields a class pointer, or null on
 * failure. Parents are registered or looked up before their children, and one combined check at
 * the end decides the result.
 */
#include "corvid/Toolkit/Toolkit.h"

#include "Runtime/Logging/LogAssert.h"
#include "corvid/Toolkit/Collections.h"
#include "corvid/Toolkit/Coroutine.h"
#include "corvid/Toolkit/Delegate.h"

namespace corvid
{
// May be called repeatedly: once the class slots are filled it returns true without registering
// anything. Delegate is not among the slots tested, because MulticastDelegate is registered only
// after it succeeded. A null image is logged and gives false.
bool RegisterToolkitClasses(Image* corlib)
{
    if (!corlib)
    {
        ErrorString("The toolkit classes need the class library's image");
        return false;
    }
    // The slots are cleared by corvid_shutdown: set means this run has them.
    if (ClassOf<MulticastDelegate>::Get() && ClassOf<ListDefinition>::Get() && ClassOf<DictionaryDefinition>::Get() &&
        ClassOf<KeyNotFoundException>::Get() && ClassOf<CoroutineEnumerator>::Get())
        return true;

    // Combine and Remove also exist as templates that return the caller's delegate type. The cast
    // to this signature selects the untyped overload, as a method's address can be bound only when
    // one overload is chosen.
    typedef Delegate* (*CombineFunction)(Delegate*, Delegate*);
    // The target is declared as a field because it is a managed reference, while the method
    // pointer is native metadata and is declared as native data instead.
    const Class* delegate = CORVID_CLASS(corlib, Delegate, "System", "Delegate")
                                .Abstract()
                                .Field("_target", &Delegate::m_Target, kFieldPrivate)
                                .NativeData(&Delegate::m_Method)
                                .Method<static_cast<CombineFunction>(&Delegate::Combine)>("Combine")
                                .Method<static_cast<CombineFunction>(&Delegate::Remove)>("Remove")
                                .Method<&Delegate::get_Target>("get_Target")
                                .Register();
    // Needs the Delegate class as its parent, so it is skipped with a null result when that
    // registration failed. It is abstract: delegates are created from concrete subclasses.
    const Class* multicast = delegate ? CORVID_CLASS(corlib, MulticastDelegate, "System", "MulticastDelegate")
                                            .Parent(delegate)
                                            .Abstract()
                                            .Field("prev", &MulticastDelegate::m_Prev, kFieldPrivate)
                                            .Register()
                                      : nullptr;

    // These two are open definitions, with the number of type parameters after the backquote: one
    // for List, two for Dictionary.
    const Class* list =
        CORVID_CLASS(corlib, ListDefinition, "System.Collections.Generic", "List`1").GenericDefinition().Register();
    const Class* dictionary = CORVID_CLASS(corlib, DictionaryDefinition, "System.Collections.Generic", "Dictionary`2")
                                  .GenericDefinition()
                                  .Register();
    // The parent comes from the class library itself, so it is looked up by name; if it is absent,
    // KeyNotFoundException is not registered.
    const Class* systemException = corvid_class_from_name(corlib, "System", "SystemException");
    const Class* keyNotFound = systemException ? CORVID_CLASS(corlib, KeyNotFoundException,
                                                              "System.Collections.Generic", "KeyNotFoundException")
                                                     .Parent(systemException)
                                                     .Register()
                                               : nullptr;

    // The coroutine frame is declared as a scanned block because its words may hold managed
    // references at positions no field list describes. The owner class and method are native
    // pointers, kept so that later steps can be attributed to the method that created the
    // coroutine. The finalizer is bound to FinalizeCoroutine.
    const Class* enumerator =
        CORVID_CLASS(corlib, CoroutineEnumerator, "System.Runtime.CompilerServices", "CoroutineEnumerator")
            .Sealed()
            .Implements(ClassOf<IEnumerator>::Get())
            .Field("current", &CoroutineEnumerator::m_Current, kFieldPrivate)
            .ScannedBlock(&CoroutineEnumerator::m_Frame)
            .NativeData(&CoroutineEnumerator::m_OwnerClass)
            .NativeData(&CoroutineEnumerator::m_OwnerMethod)
            .Field("state", &CoroutineEnumerator::m_State, kFieldPrivate)
            .Method<&CoroutineEnumerator::MoveNext>("MoveNext")
            .Method<&CoroutineEnumerator::get_Current>("get_Current")
            .Method<&CoroutineEnumerator::Reset>("Reset")
            .Finalizer(&coroutine_detail::FinalizeCoroutine)
            .Register();
    // The frame pointer is seen by the collector only if the enumerator is scanned.
    if (enumerator && enumerator->IsPointerFree())
    {
        ErrorString("The coroutine enumerator class must hold a managed reference");
        return false;
    }

    // An earlier failure does not stop the later registrations, apart from a child whose parent is
    // null. One null among the six makes the whole call fail, and the message does not say which.
    const bool ok = delegate && multicast && list && dictionary && keyNotFound && enumerator;
    if (!ok)
        ErrorString("The toolkit classes could not all be registered");
    return ok;
}
} // namespace corvid
