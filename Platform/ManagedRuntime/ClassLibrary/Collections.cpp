/*
 * Implements a growing stack of object references and a weak reference that owns a collector
 * handle, and registers both with their managed names. The New functions create the object and
 * then run the same Construct that managed constructors use. The stack keeps its live entries in
 * the first m_Size slots of a managed array, and changes to its contents also raise m_Version. The
 * weak reference holds at most one handle, released on retargeting or by the finalizer.
 */
#include "Platform/ManagedRuntime/ClassLibrary/Collections.h"

#include "corvid/ClassBuilder.h"
#include "corvid/Heap.h"
#include "corvid/corvid.h"

#include <cstring>

namespace corvid
{
namespace
{
constexpr int32_t kDefaultStackCapacity = 10;

// Creates the object only; callers run Construct themselves. An unregistered class and a failed
// allocation both end in OutOfMemoryException, and the generic word "collection" stands in for the
// name when there is no class to ask.
template <class T> T* NewOf()
{
    const Class* klass = ClassOf<T>::Get();
    Object* object = klass ? corvid_object_new(const_cast<Class*>(klass)) : nullptr;
    if (!object)
        RaiseException("System", "OutOfMemoryException", "cannot create a %s", klass ? klass->name : "collection");
    return static_cast<T*>(object);
}

// Gives the handle back when the object is finalized. Zeroing it afterwards keeps a later
// get_Target or set_Target from using a freed handle.
void FinalizeWeakReference(Object* object)
{
    WeakReference* weak = static_cast<WeakReference*>(object);
    if (weak->m_Handle != 0)
        heap::FreeHandle(weak->m_Handle);
    weak->m_Handle = 0;
}
} // namespace

Stack* Stack::New()
{
    Stack* stack = NewOf<Stack>();
    stack->Construct();
    return stack;
}

void Stack::Construct()
{
    m_Array = NewArray<Object*>(kDefaultStackCapacity);
    m_Size = 0;
    m_Version = 0;
}

void Stack::Push(Object* value)
{
    // Full and missing arrays take the same path, so a stack without an array can still be pushed
    // to. Capacity goes from 10 to 20 to 40 as it fills.
    if (!m_Array || m_Size == int32_t(m_Array->Length()))
    {
        const int32_t capacity =
            m_Array && m_Array->Length() > 0 ? int32_t(m_Array->Length()) * 2 : kDefaultStackCapacity;
        ArrayOf<Object*>* grown = NewArray<Object*>(uintptr_t(capacity));
        if (!grown)
            RaiseException("System", "OutOfMemoryException", "the stack cannot grow to %d entries", capacity);
        // Only the live entries are copied, and the new array replaces the old one after the copy,
        // so a failed allocation leaves the stack as it was.
        if (m_Array && m_Size > 0)
            std::memcpy(grown->Data(), m_Array->Data(), sizeof(Object*) * size_t(m_Size));
        m_Array = grown;
    }
    m_Array->Data()[m_Size++] = value;
    ++m_Version;
}

Object* Stack::Peek()
{
    if (m_Size == 0)
        RaiseException("System", "InvalidOperationException", "Stack empty.");
    return m_Array->Data()[m_Size - 1];
}

Object* Stack::Pop()
{
    // Peek does the empty check and raises, so below this line m_Size is at least 1.
    Object* top = Peek();
    // The slot is cleared so the stack keeps nothing it no longer holds alive.
    m_Array->Data()[--m_Size] = nullptr;
    ++m_Version;
    return top;
}

void Stack::Clear()
{
    // Clears the used slots so the array no longer keeps those objects alive; the array itself
    // stays for reuse.
    if (m_Array && m_Size > 0)
        std::memset(m_Array->Data(), 0, sizeof(Object*) * size_t(m_Size));
    m_Size = 0;
    ++m_Version;
}

WeakReference* WeakReference::New(Object* target)
{
    WeakReference* weak = NewOf<WeakReference>();
    weak->Construct(target);
    return weak;
}

void WeakReference::Construct(Object* target)
{
    set_Target(target);
}

Object* WeakReference::get_Target()
{
    return m_Handle != 0 ? heap::GetHandleTarget(m_Handle) : nullptr;
}

void WeakReference::set_Target(Object* target)
{
    // The old handle is released before a new one is stored, so retargeting does not leak handles.
    // A null target stores 0, which get_Target answers with null.
    if (m_Handle != 0)
        heap::FreeHandle(m_Handle);
    m_Handle = target ? heap::NewWeakHandle(target, false) : 0;
}

namespace collections_detail
{
bool RegisterUntypedCollections(Image* corlib)
{
    bool ok = CORVID_CLASS(corlib, Stack, "System.Collections", "Stack")
                  .Field("_array", &Stack::m_Array, kFieldPrivate)
                  .Field("_size", &Stack::m_Size, kFieldPrivate)
                  .Field("_version", &Stack::m_Version, kFieldPrivate)
                  .Constructor<&Stack::Construct>()
                  .Method<&Stack::get_Count>("get_Count", kMethodVirtual)
                  .Method<&Stack::Push>("Push", kMethodVirtual)
                  .Method<&Stack::Pop>("Pop", kMethodVirtual)
                  .Method<&Stack::Peek>("Peek", kMethodVirtual)
                  .Method<&Stack::Clear>("Clear", kMethodVirtual)
                  .Register() != nullptr;
    // The finalizer belongs to this registration: without it a collected WeakReference would leave
    // its handle allocated.
    ok &= CORVID_CLASS(corlib, WeakReference, "System", "WeakReference")
              .Field("m_handle", &WeakReference::m_Handle, kFieldPrivate)
              .Finalizer(&FinalizeWeakReference)
              .Method<&WeakReference::Construct>(".ctor", kMethodConstructor)
              .Method<&WeakReference::get_IsAlive>("get_IsAlive", kMethodVirtual)
              .Method<&WeakReference::get_Target>("get_Target", kMethodVirtual)
              .Method<&WeakReference::set_Target>("set_Target", kMethodVirtual)
              .Register() != nullptr;
    return ok;
}
} // namespace collections_detail
} // namespace corvid
