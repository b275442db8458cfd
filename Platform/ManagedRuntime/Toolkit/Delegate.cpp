/*
 * Builds, combines, removes and calls multicast delegates. An invocation list is a chain of
 * entries linked through m_Prev from the last entry back to the first, and the delegate a caller
 * holds is its last entry. Entries are not changed once linked, so Combine and Remove share the
 * existing prefix and clone only what has to sit on a different predecessor. Invoke turns the
 * chain into call order and runs each entry under its own shadow stack frame.
 */
#include "corvid/Toolkit/Delegate.h"

#include "corvid/Toolkit/ShadowStack.h"
#include "corvid/corvid.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace corvid
{
namespace delegate_detail
{
// Invocation lists: entries are reachable from the head the caller holds, so
// a plain vector of them is safe (delegates are immutable).
typedef std::vector<MulticastDelegate*> EntryList;

// The chain runs from last to first, so it is collected and then reversed: out[0] is the entry
// called first. A null head gives an empty list.
void Entries(MulticastDelegate* head, EntryList& out)
{
    out.clear();
    for (MulticastDelegate* entry = head; entry; entry = entry->m_Prev)
        out.push_back(entry);
    std::reverse(out.begin(), out.end());
}

// Compares neither the chain nor the class, which the callers check through RequireSameClass.
// Create stores the resolved override, so delegates made from a base method and from its override
// on one target count as the same entry.
bool SameEntry(const MulticastDelegate* a, const MulticastDelegate* b)
{
    return a->m_Target == b->m_Target && a->m_Method == b->m_Method;
}

bool IsMulticast(const Class* klass)
{
    return corvid_class_has_parent(const_cast<Class*>(klass), const_cast<Class*>(ClassOf<MulticastDelegate>::Get()));
}

// Null passes through unchanged; anything else must prove its class before the static_cast.
MulticastDelegate* AsMulticast(Delegate* value)
{
    if (value && !IsMulticast(value->klass))
        RaiseException("System", "ArgumentException", "A %s is not a multicast delegate", value->klass->name);
    return static_cast<MulticastDelegate*>(value);
}

// A copy of the entry, of its class, whose chain is `prev`.
MulticastDelegate* CloneOnto(const MulticastDelegate* entry, MulticastDelegate* prev)
{
    Object* object = corvid_object_new(const_cast<Class*>(entry->klass));
    if (!object)
        RaiseException("System", "InvalidOperationException", "A %s could not be created", entry->klass->name);
    const size_t size = entry->klass->instanceSize;
    // The header is skipped because the new object already has its own. Copying up to instanceSize
    // takes along fields that a derived delegate class may add.
    std::memcpy(reinterpret_cast<char*>(object) + kObjectHeaderSize,
                reinterpret_cast<const char*>(entry) + kObjectHeaderSize, size - kObjectHeaderSize);
    MulticastDelegate* copy = static_cast<MulticastDelegate*>(static_cast<Delegate*>(object));
    // Must follow the memcpy, which has just copied the original entry's m_Prev.
    copy->m_Prev = prev;
    return copy;
}

void RequireSameClass(const Delegate* a, const Delegate* b)
{
    if (a->klass != b->klass)
        RaiseException("System", "ArgumentException", "Delegates must be of the same type (%s and %s).", a->klass->name,
                       b->klass->name);
}
} // namespace delegate_detail

// Makes a delegate with one entry. An instance method needs a target of a fitting class, while for
// a static method the target passed in is dropped and stored as null.
MulticastDelegate* Delegate::Create(const Class* delegateClass, Object* target, const Method* method)
{
    if (!delegateClass || !delegate_detail::IsMulticast(delegateClass) || (delegateClass->kind & kClassAbstract))
        RaiseException("System", "ArgumentException", "%s is not a delegate class that can be created",
                       delegateClass ? delegateClass->name : "(no class)");
    if (!method)
        RaiseException("System", "ArgumentException", "A %s needs a method", delegateClass->name);
    if (method->IsInstance())
    {
        if (!target)
            RaiseException("System", "ArgumentException", "The instance method %s.%s needs a target",
                           method->klass->name, method->name);
        if (!corvid_class_is_subclass_of(const_cast<Class*>(target->klass), const_cast<Class*>(method->klass), true))
            RaiseException("System", "ArgumentException", "A %s is not a target of %s.%s", target->klass->name,
                           method->klass->name, method->name);
        // The override is chosen here, once, because Invoke calls the stored method's invoker
        // without another virtual lookup.
        method = corvid_object_get_virtual_method(target, const_cast<Method*>(method));
    }
    else
        target = nullptr;
    Object* object = corvid_object_new(const_cast<Class*>(delegateClass));
    if (!object)
        RaiseException("System", "InvalidOperationException", "A %s could not be created", delegateClass->name);
    MulticastDelegate* created = static_cast<MulticastDelegate*>(static_cast<Delegate*>(object));
    created->m_Target = target;
    created->m_Method = method;
    return created;
}

// A null side returns the other one unchanged. Otherwise the entries of a are shared and those of
// b are cloned on top: [A, B] with [C, D] gives a new D linked to a new C linked to the existing
// B. Neither argument is modified.
Delegate* Delegate::Combine(Delegate* a, Delegate* b)
{
    if (!a)
        return b;
    if (!b)
        return a;
    delegate_detail::RequireSameClass(a, b);
    MulticastDelegate* head = delegate_detail::AsMulticast(a);
    delegate_detail::EntryList appended;
    delegate_detail::Entries(delegate_detail::AsMulticast(b), appended);
    for (MulticastDelegate* entry : appended)
        head = delegate_detail::CloneOnto(entry, head);
    return head;
}

// Removes the last run of entries that matches the whole of value, and returns source itself when
// there is none. With [A, B, C] and [B], start 2 fails and start 1 matches, so a clone of C is
// linked to the existing A.
Delegate* Delegate::Remove(Delegate* source, Delegate* value)
{
    if (!source || !value)
        return source;
    delegate_detail::RequireSameClass(source, value);
    delegate_detail::EntryList list, removed;
    delegate_detail::Entries(delegate_detail::AsMulticast(source), list);
    delegate_detail::Entries(delegate_detail::AsMulticast(value), removed);
    // Keeps the unsigned subtraction below from wrapping around.
    if (removed.size() > list.size())
        return source;
    // The test comes before the decrement, so the body sees the last possible start first and 0
    // last. For sizes 3 and 1 it tries 2, 1, 0.
    for (size_t start = list.size() - removed.size() + 1; start-- > 0;)
    {
        bool match = true;
        for (size_t k = 0; k < removed.size() && match; ++k)
            match = delegate_detail::SameEntry(list[start + k], removed[k]);
        if (!match)
            continue;
        // The entry before the run already chains the prefix; only the entries
        // after the run are copied.
        MulticastDelegate* head = start > 0 ? list[start - 1] : nullptr;
        for (size_t k = start + removed.size(); k < list.size(); ++k)
            head = delegate_detail::CloneOnto(list[k], head);
        // Null when the run covered the whole list.
        return head;
    }
    return source;
}

// Calls the entries in order with the same args array and returns the last one's result; earlier
// results are dropped. An exception from one entry keeps the later ones from running.
Object* MulticastDelegate::Invoke(void** args)
{
    delegate_detail::EntryList entries;
    delegate_detail::Entries(this, entries);
    Object* result = nullptr;
    for (MulticastDelegate* entry : entries)
    {
        const Method* method = entry->m_Method;
        // Checked entry by entry, so the entries before a bad one have already run when this
        // raises.
        if (!method || !method->invoker)
            RaiseException("System", "MissingMethodException", "A %s entry has no method to call", klass->name);
        if (method->parameterCount > 0 && !args)
            RaiseException("System.Reflection", "TargetParameterCountException", "%s.%s takes %d arguments",
                           method->klass->name, method->name, method->parameterCount);
        // Lives for one iteration, so a stack trace taken during the call names this entry's
        // method.
        ShadowFrame frame(method);
        result = method->invoker(method, entry->m_Target, args);
    }
    return result;
}

int32_t MulticastDelegate::InvocationCount() const
{
    int32_t count = 0;
    for (const MulticastDelegate* entry = this; entry; entry = entry->m_Prev)
        ++count;
    return count;
}
} // namespace corvid
