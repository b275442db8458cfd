/*
 * Support code shared by the generic collections: it registers each instantiation's class under
 * one lock, checks beforehand that an instantiation is possible, raises the managed exceptions and
 * compares strings by content. Instantiation problems are logged and reported to the caller as
 * false, while misuse of a live collection ends in a managed exception. HashString and
 * StringsEqual belong together, since a lookup by content needs equal strings to give equal
 * hashes.
 */
#include "corvid/Toolkit/Collections.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Mutex.h"

namespace corvid
{
namespace collections_detail
{
namespace
{
// Instantiations register from whichever thread first uses them; one lock
// keeps two first users from registering the same class twice. It is
// recursive: List<List<T>> registers List<T> while holding it.
Mutex& InstantiationLock()
{
    // Never deleted, so a thread that is still running during static destruction can take the
    // lock.
    static Mutex* lock = new Mutex();
    return *lock;
}
} // namespace

// The slot is read only under the lock, and read again after registerClass, which reports its
// result through the slot alone. A registration that leaves it empty yields null here and is tried
// again on the next call.
const Class* RegisterOnce(const Class* const* slot, RegisterClassFunction registerClass)
{
    Mutex::AutoLock lock(InstantiationLock());
    // The slot is set by the registration and cleared by corvid_shutdown, so a
    // restarted runtime registers the instantiation again.
    if (!*slot)
        registerClass();
    return *slot;
}

// Both type arguments must be non-null, so a generic with a single parameter still has to pass
// something registered as the second.
bool CanInstantiate(const char* name, const Class* definition, const Class* first, const Class* second)
{
    if (!corvid_get_corlib())
    {
        ErrorStringMsg("%s cannot be instantiated before the runtime has started", name);
        return false;
    }
    if (!definition)
    {
        ErrorStringMsg("%s cannot be instantiated: its generic definition is not registered", name);
        return false;
    }
    if (!first || !second)
    {
        ErrorStringMsg("%s cannot be instantiated: a type argument has no registered class", name);
        return false;
    }
    return true;
}

Image* CorlibImage()
{
    return corvid_get_corlib();
}

void RaiseNullArray()
{
    RaiseException("System", "NullReferenceException", "Object reference not set to an instance of an object");
}

void RaiseIndexOutOfRange(int64_t index, uint64_t length)
{
    RaiseException("System", "IndexOutOfRangeException", "Index %lld is outside the bounds of an array of %llu",
                   static_cast<long long>(index), static_cast<unsigned long long>(length));
}

// The message names the count before the index, the reverse of the parameter order.
void RaiseArgumentOutOfRange(int64_t index, int64_t count)
{
    RaiseException(
        "System", "ArgumentOutOfRangeException",
        "Index was out of range. Must be non-negative and less than %lld (it was %lld).\nParameter name: index",
        static_cast<long long>(count), static_cast<long long>(index));
}

void RaiseCollectionModified()
{
    RaiseException("System", "InvalidOperationException",
                   "Collection was modified; enumeration operation may not execute.");
}

void RaiseCannotGrow(const char* what, int64_t capacity)
{
    RaiseException("System", "InvalidOperationException", "%s cannot grow to %lld elements", what,
                   static_cast<long long>(capacity));
}

void RaiseCannotCreate(const char* what)
{
    RaiseException("System", "InvalidOperationException", "A %s could not be created", what);
}

void RaiseNullKey()
{
    Raise(corvid_get_exception_argument_null("key"));
}

void RaiseDuplicateKey()
{
    RaiseException("System", "ArgumentException", "An item with the same key has already been added.");
}

void RaiseKeyNotFound()
{
    RaiseException("System.Collections.Generic", "KeyNotFoundException",
                   "The given key was not present in the dictionary.");
}

// Null hashes like the empty string. StringsEqual still tells the two apart, so they merely
// collide.
uint32_t HashString(const String* text)
{
    // FNV-1a over the UTF-16 units.
    uint32_t hash = 2166136261u;
    const int32_t length = text ? text->length : 0;
    const char16_t* units = text ? text->Chars() : nullptr;
    for (int32_t i = 0; i < length; ++i)
    {
        hash ^= uint32_t(units[i]);
        hash *= 16777619u;
    }
    return hash;
}

bool StringsEqual(const String* a, const String* b)
{
    // Also settles the case of two nulls; past this test a single null means unequal.
    if (a == b)
        return true;
    // The lengths must match before the memcmp, which would otherwise read past the shorter
    // string.
    if (!a || !b || a->length != b->length)
        return false;
    return std::memcmp(a->Chars(), b->Chars(), size_t(a->length) * sizeof(char16_t)) == 0;
}
} // namespace collections_detail
} // namespace corvid
