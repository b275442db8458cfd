/*
 * Answers managed calls about playable handles, whether one is valid and which type its playable
 * has, and links them to the scripting runtime. One list of internal calls is expanded twice:
 * first to declare the native functions, then in RegisterPlayableInternalCalls to register them by
 * managed name. The type query passes its handle through PlayableValidityChecks, which raises a
 * managed exception for a bad one.
 */
#include "Runtime/Director/Core/PlayableBindings.h"

#include "Runtime/Director/Core/Playable.h"
#include "Runtime/Scripting/Bridge/ScriptingBackend.h"
#include "Runtime/Scripting/Bridge/ScriptingExceptions.h"

#include <cstdarg>

namespace playable_bindings
{
typedef ScriptingObjectPtr Obj;
typedef uint8_t Bool;
typedef void* Ptr;

[[noreturn]] void RaiseArgumentNull(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    Scripting::RaiseDotNetExceptionImpl("System", "ArgumentNullException", format, arguments);
}

// Lines without a namespace expand to nothing. Each other line declares its function, and the
// definitions below must match it.
#define ORRERY_ICALL(Class, Member, NativeName, Return, Parameters, Request)
#define ORRERY_ICALL_IN(Namespace, Class, Member, NativeName, Return, Parameters, Request) Return NativeName Parameters;
#include "Scripts/Engine/EngineInternalCalls.def"
#undef ORRERY_ICALL_IN
#undef ORRERY_ICALL

Bool PlayableHandle_CUSTOM_IsValid_Injected(Ptr handle)
{
    return handle != nullptr && static_cast<const HPlayable*>(handle)->IsValid() ? 1 : 0;
}

Obj PlayableHandle_CUSTOM_GetPlayableType_Injected(Ptr address)
{
    // A null address becomes the null handle, so the check raises instead of the code reading
    // through it.
    const HPlayable handle = address ? *static_cast<const HPlayable*>(address) : HPlayable::Null;
    if (!PlayableValidityChecks(handle, false))
        return nullptr;
    ScriptingClassPtr type = handle.GetObject()->GetType();
    return type ? reinterpret_cast<Obj>(scripting_class_get_object(type)) : nullptr;
}
} // namespace playable_bindings

bool PlayableValidityChecks(const HPlayable& handle, bool allowNull)
{
    // With allowNull, a handle with version 3 and no node passes all three tests.
    if (handle.m_Version == 0)
        Scripting::RaiseArgumentException("%s", "The playable passed as an argument is invalid. To create a valid "
                                                "playable, please use the appropriate Create method");
    if (handle.m_Node != nullptr && !handle.IsValid())
        Scripting::RaiseInvalidOperationException(
            "%s", "The playable passed as an argument is invalid. It may have been deleted.");
    if (handle.m_Node == nullptr && !allowNull)
        playable_bindings::RaiseArgumentNull("%s", "The playable passed as an argument is null. Call IsValid() on "
                                                   "playables to verify that they are valid before you use them.");
    return true;
}

void RegisterPlayableInternalCalls()
{
// Namespace A, class B and member C register as "OrreryEngine.A.B::C".
#define ORRERY_ICALL(Class, Member, NativeName, Return, Parameters, Request)
#define ORRERY_ICALL_IN(Namespace, Class, Member, NativeName, Return, Parameters, Request)                             \
    scripting_add_internal_call("OrreryEngine." #Namespace "." #Class "::" #Member,                                    \
                                reinterpret_cast<const void*>(&playable_bindings::NativeName));
#include "Scripts/Engine/EngineInternalCalls.def"
#undef ORRERY_ICALL_IN
#undef ORRERY_ICALL
}
