#pragma once
// Managed exceptions raised by native code for scripts, and the logging of
// exceptions that escape managed calls:
//
//   if (rate < 0) Scripting::RaiseArgumentException("rate %f is negative", rate);  // does not return
//   Scripting::LogException(exception, behaviour->GetInstanceID(), nullptr, true);
//
// Messages are formatted into 5120 bytes (longer ones are cut). Raising needs an
// attached thread and unwinds through the native frames into the managed caller.
#include "Runtime/Scripting/Bridge/ScriptingBackend.h"

#include <cstdarg>

namespace Scripting
{
enum
{
    kExceptionMessageBufferSize = 5120
};

void LogException(ScriptingExceptionPtr exception, int instanceID, const char* prefix = nullptr,
                  bool forwardToLogCallbacks = true);
void RuntimeObjectInitLogException(ScriptingObjectPtr object);

ScriptingExceptionPtr CreateManagedExceptionImpl(const char* nameSpace, const char* name, const char* format,
                                                 va_list args);
ScriptingExceptionPtr CreateArgumentException(const char* format, ...) __attribute__((format(printf, 1, 2)));
ScriptingExceptionPtr CreateNullReferenceException(const char* format, ...) __attribute__((format(printf, 1, 2)));
ScriptingExceptionPtr CreateInvalidOperationException(const char* format, ...) __attribute__((format(printf, 1, 2)));
ScriptingExceptionPtr CreateArgumentNullException(const char* parameterName);
ScriptingExceptionPtr CreateNullExceptionObject(ScriptingObjectPtr object);

[[noreturn]] void RaiseDotNetExceptionImpl(const char* nameSpace, const char* name, const char* format, va_list args);
[[noreturn]] void RaiseSystemExceptionImpl(const char* name, const char* format, va_list args);
// "OrreryException" of the engine's core class table.
[[noreturn]] void RaiseMonoException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseOutOfRangeException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseNullException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseArgumentException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseInvalidOperationException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseArgumentNullException(const char* parameterName);
[[noreturn]] void RaiseNullExceptionObject(ScriptingObjectPtr object);

ScriptingObjectPtr RaiseIfNull(ScriptingObjectPtr object);
void* RaiseIfNull(void* pointer);
} // namespace Scripting
