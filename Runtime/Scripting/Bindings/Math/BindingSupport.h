#pragma once
// Helpers of the native halves of the script API's internal calls: the
// parameter kinds of the .def lists, UTF-8 text, new strings, and receivers
// resolved through the wrapper's native pointer.
//
//   Obj Thing_Get_Custom_PropName(Obj self)
//   {
//       return binding_support::NewText(binding_support::Receiver<Thing>(self).GetName());
//   }
//
// A null or destroyed receiver raises NullReferenceException. Main thread.
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Scripting/Bridge/ScriptingBackend.h"
#include "Runtime/Scripting/Bridge/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingBridge.h"

#include <cstdint>

namespace binding_support
{
typedef ScriptingObjectPtr Obj;
typedef uint8_t Bool;
typedef int32_t I4;
typedef float R4;
typedef void* Ptr;
typedef void Void;

// "" for null.
inline core::string Text(Obj text)
{
    return scripting_cpp_string_for(reinterpret_cast<ScriptingStringPtr>(text));
}

inline Obj NewText(const char* utf8)
{
    return reinterpret_cast<Obj>(scripting_string_new(utf8));
}

template <class T> T& Receiver(Obj self)
{
    Object* object = Scripting::GetCachedPtrFromScriptingWrapper(self);
    if (!object || !object->Is<T>())
        Scripting::RaiseNullException("%s", "");
    return *static_cast<T*>(object);
}

// Registers every line of a .def list under its request cut at "(".
void AddInternalCall(const char* request, const void* function);
} // namespace binding_support
