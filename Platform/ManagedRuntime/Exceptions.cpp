// Managed exceptions: creation by class name, raising, and the C++ exception
// that carries them through native frames.
#include "Platform/ManagedRuntime/RuntimeInternal.h"

#include "Runtime/Logging/LogAssert.h"
#include "corvid/Heap.h"
#include "corvid/ManagedException.h"
#include "corvid/Toolkit/ShadowStack.h"

#include <cstdio>

namespace corvid
{
namespace
{
// Longest formatted exception message; longer ones are cut.
constexpr size_t kExceptionMessageCapacity = 5120;

// klass must be the managed exception class or derive from it, because the cast below is
// unchecked. A null message is stored as an empty string; a failed allocation returns null.
Exception* NewExceptionWithMessage(const Class* klass, const char* message)
{
    Object* object = runtime::NewObject(klass);
    if (!object)
        return nullptr;
    Exception* exception = static_cast<Exception*>(object);
    exception->message = NewString(message ? message : "");
    return exception;
}

// The exception class of that name in the image (corlib when null); null,
// logged under `caller`, when there is none.
const Class* FindExceptionClass(const Image* image, const char* nameSpace, const char* name, const char* caller)
{
    const Image* lookIn = image ? image : runtime::CorlibImage();
    Class* klass = lookIn ? corvid_class_from_name(const_cast<Image*>(lookIn), nameSpace, name) : nullptr;
    // Finding the name is not enough: a class outside the exception hierarchy is refused too,
    // since NewExceptionWithMessage would write a message field into an object that has none.
    if (!klass || !corvid_class_has_parent(klass, const_cast<Class*>(runtime::Corlib().exception)))
    {
        ErrorStringMsg("%s: no exception class %s.%s", caller, nameSpace ? nameSpace : "", name ? name : "");
        return nullptr;
    }
    return klass;
}
} // namespace

// The strong handle keeps the object alive while the C++ exception unwinds. NewStrongHandle gives
// 0 when it fails, and then the bare pointer is kept so that the exception is still delivered. The
// second initialiser reads m_Handle, so m_Handle must be declared before m_Unrooted.
ManagedException::ManagedException(Exception* exception)
    : m_Handle(exception ? heap::NewStrongHandle(exception) : 0), m_Unrooted(m_Handle ? nullptr : exception)
{
}

// A copy takes a handle of its own, because each destructor frees the one it holds; a shared
// handle would be freed twice.
ManagedException::ManagedException(const ManagedException& other) : ManagedException(other.Get()) {}

ManagedException::~ManagedException()
{
    if (m_Handle)
        heap::FreeHandle(m_Handle);
}

Exception* ManagedException::Get() const
{
    return m_Handle ? static_cast<Exception*>(heap::GetHandleTarget(m_Handle)) : m_Unrooted;
}

Exception* CreateExceptionV(const Image* image, const char* nameSpace, const char* name, const char* format,
                            va_list args)
{
    const Class* klass = FindExceptionClass(image, nameSpace, name, "CreateException");
    if (!klass)
        return nullptr;
    // A null format leaves the message empty. vsnprintf cuts at 5119 bytes and still writes the
    // terminator.
    char message[kExceptionMessageCapacity];
    message[0] = '\0';
    if (format)
        vsnprintf(message, sizeof(message), format, args);
    return NewExceptionWithMessage(klass, message);
}

// Creates without throwing; null when the class is not found or the object cannot be made.
Exception* CreateException(const char* nameSpace, const char* name, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Exception* exception = CreateExceptionV(nullptr, nameSpace, name, format, args);
    va_end(args);
    return exception;
}

void RaiseException(const char* nameSpace, const char* name, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Exception* exception = CreateExceptionV(nullptr, nameSpace, name, format, args);
    // Has to precede Raise, which throws and would skip it. If creation failed, Raise gets null
    // and throws a null reference exception instead.
    va_end(args);
    Raise(exception);
}

// Does not return. An exception raised again keeps its first stack trace, as one is added only
// when missing. If even the null reference exception cannot be created, the ManagedException
// carries null, and Get returns null to whoever catches it.
void Raise(Exception* exception)
{
    // Raising nothing is itself a null dereference in managed terms.
    if (!exception)
        exception = NewExceptionWithMessage(runtime::Corlib().nullReferenceException, "");
    // The trace of where it was raised, for the log of whoever catches it.
    if (exception && !exception->stackTrace)
        exception->stackTrace = NewString(CurrentStackTrace().c_str());
    throw ManagedException(exception);
}

namespace detail
{
void RaiseMissingArgument(int index)
{
    RaiseException("System", "ArgumentNullException", "Argument %d of the call is missing", index);
}
} // namespace detail

namespace runtime
{
core::string ExceptionMessage(Exception* exception)
{
    // No exception gives an empty string.
    return exception ? ToUTF8(exception->message) : core::string();
}
} // namespace runtime
} // namespace corvid

extern "C"
{
    void corvid_raise_exception(CorvidException* exception)
    {
        // Throws a C++ exception out of a C function, so the calling native frames must allow
        // unwinding.
        corvid::Raise(exception);
    }

    CorvidException* corvid_exception_from_name_msg(CorvidImage* image, const char* nameSpace, const char* name,
                                                    const char* message)
    {
        const corvid::Class* klass =
            corvid::FindExceptionClass(image, nameSpace, name, "corvid_exception_from_name_msg");
        // The message is stored as given, not used as a format, so a '%' in it is harmless.
        return klass ? corvid::NewExceptionWithMessage(klass, message) : nullptr;
    }

    CorvidException* corvid_get_exception_argument_null(const char* parameterName)
    {
        const corvid::Class* klass = corvid::runtime::Corlib().argumentNullException;
        if (!klass)
            return nullptr;
        core::string message("Value cannot be null.");
        // For "key" the message becomes "Value cannot be null.", a line break and "Parameter name:
        // key"; a null or empty name leaves just the first sentence.
        if (parameterName && *parameterName)
        {
            message += "\nParameter name: ";
            message += parameterName;
        }
        corvid::Exception* exception = corvid::NewExceptionWithMessage(klass, message.c_str());
        // The cast relies on the argument-null class deriving from ArgumentException, whose
        // paramName is filled here; a null name becomes "".
        if (exception)
            static_cast<corvid::ArgumentException*>(exception)->paramName =
                corvid::NewString(parameterName ? parameterName : "");
        return exception;
    }
}
