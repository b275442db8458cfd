#pragma once
// The core of the managed class library as C++ types: System.Object (corvid::Object),
// String, Array, Type, Attribute, the exceptions, IEnumerator, IDisposable and the
// value types. Managed classes written in C++ use these in their fields and
// signatures; corvid_init registers their classes in "mscorlib.dll".
//
//   corvid::String* text = corvid::NewString("hello");         // UTF-16 inside
//   corvid::ArrayOf<float>* values = corvid::NewArray<float>(16);
//   values->Data()[3] = 1.0f;                                    // data at byte 32
//   corvid::Object* boxed = corvid::Box(7);                      // value at byte 16
//   corvid::RaiseException("System", "ArgumentException", "bad size %d", n);
#include "corvid/Class.h"
#include "corvid/ClassOf.h"
#include "Runtime/Core/Containers/String.h"

#include <cstdarg>
#include <cstdint>

namespace corvid
{
// System.ValueType and System.Enum: the parents of every value type and enum.
class ValueType : public Object
{
};
class Enum : public ValueType
{
};

// System.Void, as a signature type only.
struct Void
{
};

// System.IntPtr: a native pointer carried by managed code.
struct IntPtr
{
    void* value = nullptr;
};

// System.DateTime: 100-nanosecond ticks since 0001-01-01.
struct DateTime
{
    int64_t ticks = 0;
};

// System.String: length in UTF-16 code units at 16, the units from 20, followed
// by a terminating zero unit. Strings are immutable once made.
class String : public Object
{
public:
    int32_t length = 0;
    char16_t firstChar = 0;

    char16_t* Chars() { return &firstChar; }
    const char16_t* Chars() const { return &firstChar; }
};
static_assert(sizeof(Object) + sizeof(int32_t) == kStringCharsOffset, "string units start at byte 20");

// System.Array (one dimension): bounds (unused, null) at 16, length at 24, the
// elements from 32.
class Array : public Object
{
public:
    void* bounds = nullptr;
    uintptr_t length = 0;

    void* RawData() { return reinterpret_cast<char*>(this) + kArrayDataOffset; }
};
static_assert(sizeof(Array) == kArrayDataOffset, "array data starts at byte 32");

// A typed array for signatures and element access; T is a value type or a
// managed reference (String*, MyClass*). Same layout as Array.
template <class T> struct ArrayOf : ReferenceTag
{
    T* Data() { return reinterpret_cast<T*>(reinterpret_cast<char*>(this) + kArrayDataOffset); }
    T& operator[](uintptr_t index) { return Data()[index]; }
    uintptr_t Length() const { return ArrayLengthOf(reinterpret_cast<const Object*>(this)); }
    Array* AsArray() { return reinterpret_cast<Array*>(this); }
};

// System.Type: the managed face of a class (typeof(X), GetType()).
class ReflectionType : public Object
{
public:
    const Type* type = nullptr;
};

class Attribute : public Object
{
};
class AttributeUsageAttribute : public Attribute
{
public:
    int32_t validOn = 0;
};
class FixedBufferAttribute : public Attribute
{
};

// System.Exception and the system exceptions native code raises.
class Exception : public Object
{
public:
    String* message = nullptr;
    Exception* innerException = nullptr;
    String* stackTrace = nullptr;

    void Construct() {}
    void ConstructWithMessage(String* text) { message = text; }
    String* get_Message() { return message; }
};
class SystemException : public Exception
{
};
class ArgumentException : public SystemException
{
public:
    String* paramName = nullptr;
};
class ArgumentNullException : public ArgumentException
{
};
class ArgumentOutOfRangeException : public ArgumentException
{
};
class NullReferenceException : public SystemException
{
};
class InvalidOperationException : public SystemException
{
};
class IndexOutOfRangeException : public SystemException
{
};
class InvalidCastException : public SystemException
{
};
class NotSupportedException : public SystemException
{
};
class MissingMethodException : public SystemException
{
};
class TargetParameterCountException : public Exception
{
};
// The wrapper of an exception thrown by a method run through reflection (the inner exception).
class TargetInvocationException : public Exception
{
};
// A use of an object after its Dispose or Release.
class ObjectDisposedException : public InvalidOperationException
{
};

// Interfaces are described by their class; a managed class implements one by
// listing it and declaring methods of the same names. The C++ types stand for
// the interface in signatures (a method returning IEnumerator* is a coroutine).
struct IEnumerator : ReferenceTag
{
};
struct IDisposable : ReferenceTag
{
};
struct IEnumerable : ReferenceTag
{
};
struct ICollection : ReferenceTag
{
};
struct IList : ReferenceTag
{
};
struct IDictionary : ReferenceTag
{
};

// System.Collections.Hashtable and ArrayList, known by class only.
class Hashtable : public Object
{
};
class ArrayList : public Object
{
};

// Views an object as an interface it implements (FromObject / ToObject convert).
template <class Interface> Interface* AsInterface(Object* object)
{
    return FromObject<Interface>(object);
}

// Helpers for native code and managed classes written in C++. Each allocates on
// the collected heap; a null result means the allocation failed (logged).
String* NewString(const char* utf8);
String* NewString(const char* utf8, int32_t byteCount);
String* NewStringUTF16(const char16_t* units, int32_t count);
// UTF-8 text of a string; null gives the empty text.
core::string ToUTF8(const String* text);

Array* NewArray(const Class* elementClass, uintptr_t length);
template <class T> ArrayOf<T>* NewArray(uintptr_t length)
{
    return reinterpret_cast<ArrayOf<T>*>(NewArray(ClassOf<T>::Get(), length));
}

// A box of the value type's class holding a copy of the value at byte 16.
Object* BoxValue(const Class* valueClass, const void* value);
template <class T> Object* Box(const T& value)
{
    return BoxValue(ClassOf<T>::Get(), &value);
}
// The address of a box's value (byte 16).
inline void* Unbox(Object* box)
{
    return reinterpret_cast<char*>(box) + kObjectHeaderSize;
}

// Creates an exception of a corlib class with a printf-formatted message.
Exception* CreateException(const char* nameSpace, const char* name, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
Exception* CreateExceptionV(const Image* image, const char* nameSpace, const char* name, const char* format,
                            va_list args);
// Creates and raises: throws corvid::ManagedException, which the managed entry
// point (invoke, object init) catches into its exception out slot.
[[noreturn]] void RaiseException(const char* nameSpace, const char* name, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
[[noreturn]] void Raise(Exception* exception);
} // namespace corvid
