// Invocation of managed methods from native code, virtual lookup and object init.
#include "corvid/Toolkit/ShadowStack.h"
#include "Platform/ManagedRuntime/RuntimeInternal.h"

#include "Runtime/Logging/LogAssert.h"
#include "corvid/ManagedException.h"

#include <cstring>

namespace corvid
{
namespace
{
// Most arguments a converted call takes; managed methods here have far fewer.
constexpr int32_t kMaxConvertedArguments = 32;

// Parameter types are compared by pointer, so a type passed by value and the same type passed by
// reference count as different. Return types play no part.
bool SameSignature(const Method& a, const Method& b)
{
    if (std::strcmp(a.name, b.name) != 0 || a.parameterCount != b.parameterCount)
        return false;
    for (int32_t i = 0; i < a.parameterCount; ++i)
        if (a.parameters[i].type() != b.parameters[i].type())
            return false;
    return true;
}

// Walks from the object's class towards the root, so the most derived match wins. An interface is
// not on the parent chain, so its methods are matched by name and parameters alone. Null means
// that no class on the chain has a body for the method.
const Method* FindOverride(const Class* klass, const Method* method)
{
    for (const Class* c = klass; c; c = c->parent)
        for (uint32_t i = 0; i < c->methodCount; ++i)
        {
            const Method& candidate = c->methods[i];
            // Tested before the abstract check: reaching the method itself means nothing more
            // derived replaced it, and it is returned even when it is abstract.
            // InvokeVirtualOverride relies on this to recognise a missing implementation.
            if (&candidate == method)
                return method;
            if (!(candidate.kind & kMethodAbstract) && candidate.IsInstance() && SameSignature(candidate, *method))
                return &candidate;
        }
    return nullptr;
}

// The casts only satisfy the C signature, as the callee does not write to either class. A null
// class on either side gives false.
bool IsInstanceOf(const Class* klass, const Class* expected)
{
    return corvid_class_is_subclass_of(const_cast<Class*>(klass), const_cast<Class*>(expected), true);
}

void LogUncaught(Exception* exception, const Method* method)
{
    const core::string message = runtime::ExceptionMessage(exception);
    ErrorStringMsg("Managed exception %s escaped %s.%s with no one to receive it: %s",
                   exception && exception->klass ? exception->klass->name : "(null)",
                   method->klass ? method->klass->name : "", method->name, message.c_str());
}

// Checks the receiver, then runs the method's invoker.
Object* InvokeChecked(const Method* method, void* target, void** params)
{
    if (method->IsInstance())
    {
        // A value type's receiver may be a value in place inside another object,
        // with no header of its own to check.
        if (!target)
            RaiseException("System", "NullReferenceException", "%s.%s needs a receiver", method->klass->name,
                           method->name);
        const Class* targetClass = method->klass->IsValueType() ? method->klass : static_cast<Object*>(target)->klass;
        // The receiver's class is most often the method's own: no hierarchy walk.
        if (targetClass != method->klass && (!targetClass || !IsInstanceOf(targetClass, method->klass)))
            RaiseException("System", "InvalidCastException", "The receiver of %s.%s is a %s", method->klass->name,
                           method->name, targetClass ? targetClass->name : "(no class)");
    }
    // The array carries no length, so only its absence can be detected. A caller that passes too
    // few entries is not noticed here.
    if (method->parameterCount > 0 && !params)
        RaiseException("System.Reflection", "TargetParameterCountException", "%s.%s takes %d arguments",
                       method->klass->name, method->name, method->parameterCount);
    if (!method->invoker)
        RaiseException("System", "MissingMethodException", "%s.%s has no body", method->klass->name, method->name);
    // Must stay a named local: it has to live until the invoker returns or throws.
    ShadowFrame frame(method); // feeds managed stack traces
    return method->invoker(method, target, params);
}

// Runs body, handing an escaping managed exception to the out slot (or the log).
template <class Body> Object* CatchInto(const Method* method, CorvidException** exceptionOut, Body&& body)
{
    try
    {
        return body();
    }
    catch (const ManagedException& escaped)
    {
        Exception* exception = escaped.Get();
        if (!exception) // its object could not be made: say so rather than look like success
            ErrorStringMsg("A managed exception escaping %s.%s was lost (out of memory)", method->klass->name,
                           method->name);
        if (exceptionOut)
            *exceptionOut = exception;
        else
            LogUncaught(exception, method);
        return nullptr;
    }
}
} // namespace

namespace detail
{
// Dereferences target at once, so it must be a non-null object with a header, not a bare value.
// Getting the method itself back counts as unimplemented: running its own invoker here would not
// reach an override.
Object* InvokeVirtualOverride(const Method* method, void* target, void** args)
{
    const Method* implementation = FindOverride(static_cast<Object*>(target)->klass, method);
    if (!implementation || implementation == method || !implementation->invoker)
        RaiseException("System", "MissingMethodException", "%s does not implement %s.%s",
                       static_cast<Object*>(target)->klass->name, method->klass->name, method->name);
    return implementation->invoker(implementation, target, args);
}
} // namespace detail
} // namespace corvid

extern "C"
{
    // The out slot is cleared before anything else, so a value left from an earlier call cannot be
    // mistaken for a new failure. A null method returns null with the slot still clear.
    CorvidObject* corvid_runtime_invoke(CorvidMethod* method, void* target, void** params, CorvidException** exception)
    {
        if (exception)
            *exception = nullptr;
        if (!method)
            return nullptr; // an unresolved method table entry: nothing to call
        return corvid::CatchInto(method, exception, [&] { return corvid::InvokeChecked(method, target, params); });
    }

    // Takes managed objects instead of raw argument pointers and builds the array InvokeChecked
    // expects. The conversion runs inside CatchInto, so a bad argument is reported through the
    // same slot as an exception thrown by the method.
    CorvidObject* corvid_runtime_invoke_convert_args(CorvidMethod* method, void* target, CorvidObject** params,
                                                     int32_t paramCount, CorvidException** exception)
    {
        if (exception)
            *exception = nullptr;
        if (!method)
            return nullptr;
        return corvid::CatchInto(
            method, exception,
            [&]() -> corvid::Object*
            {
                // The upper limit must be checked before the loop, since the converted array has a
                // fixed length. With a limit of 32, a call with 33 arguments raises even if the
                // method declares 33.
                if (paramCount != method->parameterCount || paramCount > corvid::kMaxConvertedArguments ||
                    (paramCount > 0 && !params))
                    corvid::RaiseException("System.Reflection", "TargetParameterCountException",
                                           "%s.%s takes %d arguments, not %d", method->klass->name, method->name,
                                           method->parameterCount, paramCount);
                void* converted[corvid::kMaxConvertedArguments] = {};
                for (int32_t i = 0; i < paramCount; ++i)
                {
                    const corvid::Type* type = method->parameters[i].type();
                    corvid::Object* argument = params[i];
                    if (!type || !type->klass)
                        corvid::RaiseException("System", "NotSupportedException",
                                               "Parameter %d of %s.%s has no registered type", i, method->klass->name,
                                               method->name);
                    // Comes before the byRef test, so a reference parameter of a value type is
                    // accepted and gets the unboxed value. Only reference parameters of reference
                    // types are refused.
                    if (type->klass->IsValueType())
                    {
                        // The class must match exactly, with no numeric widening: a boxed 32-bit
                        // integer is refused for a 64-bit parameter. Null is refused too, as it
                        // holds no value to pass.
                        if (!argument || argument->klass != type->klass)
                            corvid::RaiseException("System", "ArgumentException",
                                                   "Argument %d of %s.%s must be a boxed %s", i, method->klass->name,
                                                   method->name, type->klass->name);
                        converted[i] = corvid::Unbox(argument);
                    }
                    else if (type->byRef)
                        corvid::RaiseException("System", "NotSupportedException",
                                               "Reference parameter %d of %s.%s cannot take a converted argument", i,
                                               method->klass->name, method->name);
                    else
                    {
                        // Null is a valid reference for any class, so only real objects are
                        // checked. Derived classes and implementers of an interface pass.
                        if (argument && !corvid::IsInstanceOf(argument->klass, type->klass))
                            corvid::RaiseException("System", "ArgumentException",
                                                   "Argument %d of %s.%s is a %s, not a %s", i, method->klass->name,
                                                   method->name, argument->klass->name, type->klass->name);
                        converted[i] = argument;
                    }
                }
                return corvid::InvokeChecked(method, target, converted);
            });
    }

    // Falls back to the method passed in when it is not virtual or no implementation is found, so
    // the result is null only if method was null. Unlike InvokeVirtualOverride it does not raise.
    CorvidMethod* corvid_object_get_virtual_method(CorvidObject* object, CorvidMethod* method)
    {
        if (!object || !method || !(method->kind & corvid::kMethodVirtual))
            return method;
        const corvid::Method* implementation = corvid::FindOverride(object->klass, method);
        return const_cast<CorvidMethod*>(implementation ? implementation : method);
    }

    // Runs the parameterless constructor of the nearest class that has one and then stops.
    // Constructors further up the chain are not run from here.
    void corvid_runtime_object_init_exception(CorvidObject* object, CorvidException** exception)
    {
        if (exception)
            *exception = nullptr;
        if (!object || !object->klass)
            return;
        for (const corvid::Class* c = object->klass; c; c = c->parent)
            if (c->constructor)
            {
                // The null argument array is accepted because RegisterClassDraft stores only
                // parameterless methods in this field.
                corvid_runtime_invoke(const_cast<CorvidMethod*>(c->constructor), object, nullptr, exception);
                return;
            }
    }

    // Without an out slot, an exception from the constructor ends up in the log and the caller
    // gets no sign of it.
    void corvid_runtime_object_init(CorvidObject* object)
    {
        corvid_runtime_object_init_exception(object, nullptr);
    }
}
