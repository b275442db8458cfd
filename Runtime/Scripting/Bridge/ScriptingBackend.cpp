// The scripting_ layer over the corvid_ interface, managed calls and their
// argument lists, managed exceptions and their logging, and the class tables.
#include "Runtime/Scripting/Bridge/ScriptingBackend.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/Bridge/ScriptingClasses.h"
#include "Runtime/Scripting/Bridge/ScriptingExceptions.h"
#include "Runtime/Scripting/Bridge/ScriptingInvocation.h"
#include "Runtime/Scripting/Bridge/ScriptingManager.h"
#include "Runtime/Utilities/UTF8.h"
#include "corvid/corvid.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace scripting_backend_detail
{
// The scripting_ handles are the corvid_ pointers under another name.
inline CorvidClass* ToCorvidClass(ScriptingClassPtr k)
{
    return reinterpret_cast<CorvidClass*>(k);
}
// ToScripting is overloaded on the corvid_ pointer type, so the argument decides whether a class,
// method, object or field handle comes back.
inline ScriptingClassPtr ToScripting(CorvidClass* k)
{
    return reinterpret_cast<ScriptingClassPtr>(k);
}
inline CorvidMethod* ToCorvidMethod(ScriptingMethodPtr m)
{
    return reinterpret_cast<CorvidMethod*>(m);
}
inline ScriptingMethodPtr ToScripting(CorvidMethod* m)
{
    return reinterpret_cast<ScriptingMethodPtr>(m);
}
inline CorvidObject* ToCorvidObject(ScriptingObjectPtr o)
{
    return reinterpret_cast<CorvidObject*>(o);
}
inline ScriptingObjectPtr ToScripting(CorvidObject* o)
{
    return reinterpret_cast<ScriptingObjectPtr>(o);
}
inline CorvidString* ToCorvidString(ScriptingStringPtr s)
{
    return reinterpret_cast<CorvidString*>(s);
}
inline CorvidType* ToCorvidType(ScriptingTypePtr t)
{
    return reinterpret_cast<CorvidType*>(t);
}
inline CorvidField* ToCorvidField(ScriptingFieldPtr f)
{
    return reinterpret_cast<CorvidField*>(f);
}
inline ScriptingFieldPtr ToScripting(CorvidField* f)
{
    return reinterpret_cast<ScriptingFieldPtr>(f);
}
inline CorvidImage* ToCorvidImage(ScriptingImagePtr i)
{
    return reinterpret_cast<CorvidImage*>(i);
}
} // namespace scripting_backend_detail

using namespace scripting_backend_detail;

// The core class table searches kEngineCoreModuleName, while ExtractStacktrace looks for its
// utility class under kEngineAssemblyName, so the two names are not interchangeable.
const char* const kEngineAssemblyName = "OrreryEngine.dll";
const char* const kEngineCoreModuleName = "OrreryEngine.CoreModule.dll";
const char* const kEngineNameSpace = "OrreryEngine";

// Each flag can only reject. A filter with none of these bits lets a method of any shape pass,
// while the static and instance bits together reject every method.
bool MethodDescriptionMatchesSearchFilter(int filter, bool isInstance, int parameterCount)
{
    if ((filter & kStaticMethodsOnly) && isInstance)
        return false;
    if ((filter & kInstanceMethodsOnly) && !isInstance)
        return false;
    // With kNoParametersOnly a count of 0 passes and a count of 1 does not; without the flag the
    // count is ignored.
    return !((filter & kNoParametersOnly) && parameterCount >= 1);
}

ScriptingClassPtr scripting_class_from_name(ScriptingImagePtr image, const char* nameSpace, const char* name)
{
    return image ? ToScripting(corvid_class_from_name(ToCorvidImage(image), nameSpace, name)) : nullptr;
}

ScriptingClassPtr scripting_class_from_fullname(const char* assembly, const char* nameSpace, const char* name)
{
    // Corlib types are read straight from the corlib image, so they resolve before a script
    // manager exists. Types of other assemblies give null until there is one. The comparison is
    // exact, so "mscorlib" without the extension goes to the manager.
    if (std::strcmp(assembly, "mscorlib.dll") == 0)
        return scripting_class_from_name(scripting_get_corlib(), nameSpace, name);
    MonoManager* manager = GetMonoManagerPtr();
    return manager ? manager->GetScriptingClass(assembly, nameSpace, name) : nullptr;
}

const char* scripting_class_get_name(ScriptingClassPtr klass)
{
    return corvid_class_get_name(ToCorvidClass(klass));
}
const char* scripting_class_get_namespace(ScriptingClassPtr klass)
{
    return corvid_class_get_namespace(ToCorvidClass(klass));
}
const char* scripting_class_get_assemblyname(ScriptingClassPtr klass)
{
    return corvid_class_get_assemblyname(ToCorvidClass(klass));
}
ScriptingClassPtr scripting_class_get_parent(ScriptingClassPtr klass)
{
    // Accepts null, unlike scripting_class_get_name and the other plain getters above, which pass
    // the class straight to the runtime.
    return klass ? ToScripting(corvid_class_get_parent(ToCorvidClass(klass))) : nullptr;
}
ScriptingClassPtr scripting_class_get_declaring_type(ScriptingClassPtr klass)
{
    return ToScripting(corvid_class_get_declaring_type(ToCorvidClass(klass)));
}
ScriptingImagePtr scripting_class_get_image(ScriptingClassPtr klass)
{
    return reinterpret_cast<ScriptingImagePtr>(corvid_class_get_image(ToCorvidClass(klass)));
}
ScriptingTypePtr scripting_class_get_type(ScriptingClassPtr klass)
{
    return reinterpret_cast<ScriptingTypePtr>(corvid_class_get_type(ToCorvidClass(klass)));
}
bool scripting_class_is_valuetype(ScriptingClassPtr klass)
{
    return corvid_class_is_valuetype(ToCorvidClass(klass)) != 0;
}
bool scripting_class_is_enum(ScriptingClassPtr klass)
{
    return corvid_class_is_enum(ToCorvidClass(klass)) != 0;
}
int32_t scripting_class_instance_size(ScriptingClassPtr klass)
{
    // A null class has size 0, which a caller must not take for a real instance size.
    return klass ? corvid_class_instance_size(ToCorvidClass(klass)) : 0;
}
bool scripting_class_is_abstract(ScriptingClassPtr klass)
{
    return corvid_class_is_abstract(ToCorvidClass(klass)) != 0;
}
bool scripting_class_is_interface(ScriptingClassPtr klass)
{
    return corvid_class_is_interface(ToCorvidClass(klass)) != 0;
}
bool scripting_class_is_generic(ScriptingClassPtr klass)
{
    return corvid_class_is_generic(ToCorvidClass(klass)) != 0;
}
bool scripting_class_is_inflated(ScriptingClassPtr klass)
{
    return corvid_class_is_inflated(ToCorvidClass(klass)) != 0;
}
bool scripting_class_is_subclass_of(ScriptingClassPtr a, ScriptingClassPtr b)
{
    // A null on either side answers false, so a class that a table failed to find is never
    // reported as a base.
    return a && b && corvid_class_is_subclass_of(ToCorvidClass(a), ToCorvidClass(b), 1) != 0;
}
bool scripting_class_has_attribute(ScriptingClassPtr klass, ScriptingClassPtr attributeClass)
{
    // An attribute class that was not found reads as "attribute absent" instead of reaching the
    // runtime as null.
    return klass && attributeClass &&
           corvid_class_has_attribute(ToCorvidClass(klass), ToCorvidClass(attributeClass)) != 0;
}
bool scripting_method_has_attribute(ScriptingMethodPtr method, ScriptingClassPtr attributeClass)
{
    return method && attributeClass &&
           corvid_method_has_attribute(ToCorvidMethod(method), ToCorvidClass(attributeClass)) != 0;
}

// Compares simple names only, without the outer class. OptionalType calls this once for each part
// after the first of a path such as "Outer/Inner".
ScriptingClassPtr scripting_class_get_nested_type(ScriptingClassPtr klass, const char* name)
{
    // The iterator must start as null; the runtime keeps its position in it between calls.
    void* iterator = nullptr;
    while (CorvidClass* nested = corvid_class_get_nested_types(ToCorvidClass(klass), &iterator))
        if (std::strcmp(corvid_class_get_name(nested), name) == 0)
            return ToScripting(nested);
    return nullptr;
}

ScriptingMethodPtr scripting_class_get_method_from_name(ScriptingClassPtr klass, const char* name, int parameterCount)
{
    return scripting_class_get_method_from_name_filter(klass, name, parameterCount, kNoMethodFilter);
}

// Looks in klass first and then in each base class, so a method redeclared in a derived class is
// found before the one it replaces. A null class skips the loop and gives null, which lets callers
// chain a failed class lookup into this one.
ScriptingMethodPtr scripting_class_get_method_from_name_filter(ScriptingClassPtr klass, const char* name,
                                                               int parameterCount, int filter)
{
    for (CorvidClass* current = ToCorvidClass(klass); current; current = corvid_class_get_parent(current))
    {
        // Reset for each class, since a position in one class's method list means nothing in the
        // next.
        void* iterator = nullptr;
        while (CorvidMethod* method = corvid_class_get_methods(current, &iterator))
        {
            if (std::strcmp(corvid_method_get_name(method), name) != 0)
                continue;
            const int count = corvid_method_get_param_count(method);
            // A parameterCount of -1 accepts any count. For an overloaded name that means the
            // first match the runtime lists, so callers that care about the overload must pass the
            // count.
            if (parameterCount != -1 && count != parameterCount)
                continue;
            // An open generic definition has no type arguments and cannot be invoked, so the
            // search goes on past it. Its inflated form is accepted.
            if (corvid_method_is_generic(method) && !corvid_method_is_inflated(method))
                continue;
            // Static, instance and parameter tests are skipped when the filter holds no signature
            // flags. A rejected method does not end the search: a later overload or a base class
            // may still match.
            if (FilterOnSignature(filter) &&
                !MethodDescriptionMatchesSearchFilter(filter, corvid_method_is_instance(method) != 0, count))
                continue;
            return ToScripting(method);
        }
        // With kThisClassOnly the loop ends after klass itself, so inherited methods are not
        // found.
        if (filter & kThisClassOnly)
            break;
    }
    return nullptr;
}

// Gives the System.Type object that managed code sees for a class;
// scripting_class_from_systemtypeinstance goes the other way. Null maps to null in both
// directions.
ScriptingSystemTypeObjectPtr scripting_class_get_object(ScriptingClassPtr klass)
{
    if (!klass)
        return nullptr;
    CorvidType* type = corvid_class_get_type(ToCorvidClass(klass));
    return type ? reinterpret_cast<ScriptingSystemTypeObjectPtr>(corvid_type_get_object(type)) : nullptr;
}

ScriptingClassPtr scripting_class_from_systemtypeinstance(ScriptingSystemTypeObjectPtr type)
{
    return type ? ToScripting(corvid_class_from_system_type(reinterpret_cast<CorvidReflectionType*>(type))) : nullptr;
}

const char* scripting_method_get_name(ScriptingMethodPtr method)
{
    return corvid_method_get_name(ToCorvidMethod(method));
}
ScriptingClassPtr scripting_method_get_class(ScriptingMethodPtr method)
{
    return ToScripting(corvid_method_get_class(ToCorvidMethod(method)));
}
int scripting_method_get_argument_count(ScriptingMethodPtr method)
{
    // A null method counts as having no parameters. An empty argument list therefore passes
    // CheckArgumentsAgainstMethod for a null method, and it is Invoke that stops the call.
    return method ? corvid_method_get_param_count(ToCorvidMethod(method)) : 0;
}
ScriptingTypePtr scripting_method_get_nth_argumenttype(ScriptingMethodPtr method, int index)
{
    return reinterpret_cast<ScriptingTypePtr>(corvid_method_get_param(ToCorvidMethod(method), index));
}
ScriptingTypePtr scripting_method_get_returntype(ScriptingMethodPtr method)
{
    return reinterpret_cast<ScriptingTypePtr>(corvid_method_get_return_type(ToCorvidMethod(method)));
}
bool scripting_method_is_instance(ScriptingMethodPtr method)
{
    return corvid_method_is_instance(ToCorvidMethod(method)) != 0;
}

// Runs the method and hands back the boxed result and the exception separately. With
// convertArguments the slots go over as object references together with their count. The plain
// call passes no count, so the argument list must already cover the method's parameters.
ScriptingObjectPtr scripting_method_invoke(ScriptingMethodPtr method, void* target, ScriptingArguments& arguments,
                                           ScriptingExceptionPtr* exception, bool convertArguments)
{
    CorvidException* thrown = nullptr;
    CorvidObject* result;
    if (convertArguments)
        result = corvid_runtime_invoke_convert_args(ToCorvidMethod(method), target,
                                                    reinterpret_cast<CorvidObject**>(arguments.InArgs()),
                                                    arguments.GetCount(), &thrown);
    else
        result = corvid_runtime_invoke(ToCorvidMethod(method), target, arguments.InArgs(), &thrown);
    // The exception is reported only through this pointer. A caller that passes null cannot tell a
    // throw from a null result.
    if (exception)
        *exception = reinterpret_cast<ScriptingExceptionPtr>(thrown);
    return ToScripting(result);
}

ScriptingObjectPtr scripting_method_invoke_without_arguments(ScriptingMethodPtr method, void* target,
                                                             ScriptingExceptionPtr* exception)
{
    CorvidException* thrown = nullptr;
    // A null argument array is passed, so the method must take no parameters.
    CorvidObject* result = corvid_runtime_invoke(ToCorvidMethod(method), target, nullptr, &thrown);
    if (exception)
        *exception = reinterpret_cast<ScriptingExceptionPtr>(thrown);
    return ToScripting(result);
}

ScriptingFieldPtr scripting_class_get_field_from_name(ScriptingClassPtr klass, const char* name)
{
    return klass && name ? ToScripting(corvid_class_get_field_from_name(ToCorvidClass(klass), name)) : nullptr;
}
ScriptingFieldPtr scripting_class_iterate_fields(ScriptingClassPtr klass, void** iterator)
{
    // A null class returns null at once, so a loop that runs until null simply visits no fields.
    return klass ? ToScripting(corvid_class_get_fields(ToCorvidClass(klass), iterator)) : nullptr;
}
const char* scripting_field_get_name(ScriptingFieldPtr field)
{
    // Gives an empty name rather than null for a missing field, so the result can go straight into
    // a string comparison.
    return field ? corvid_field_get_name(ToCorvidField(field)) : "";
}
uint32_t scripting_field_get_flags(ScriptingFieldPtr field)
{
    return field ? corvid_field_get_flags(ToCorvidField(field)) : 0;
}
ScriptingClassPtr scripting_field_get_parent(ScriptingFieldPtr field)
{
    return field ? ToScripting(corvid_field_get_parent(ToCorvidField(field))) : nullptr;
}
uint32_t scripting_field_get_offset(ScriptingFieldPtr field)
{
    return field ? corvid_field_get_offset(ToCorvidField(field)) : 0;
}
ScriptingTypePtr scripting_field_get_type(ScriptingFieldPtr field)
{
    return field ? reinterpret_cast<ScriptingTypePtr>(corvid_field_get_type(ToCorvidField(field))) : nullptr;
}
char* scripting_type_get_name(ScriptingTypePtr type)
{
    return type ? corvid_type_get_name(ToCorvidType(type)) : nullptr;
}
void scripting_free(void* memory)
{
    corvid_free(memory);
}

int scripting_type_get_type(ScriptingTypePtr type)
{
    // Reports 0 for a null type, so callers need not test the pointer before switching on the
    // code.
    return type ? corvid_type_get_type(ToCorvidType(type)) : 0;
}
ScriptingClassPtr scripting_type_get_class_or_element_class(ScriptingTypePtr type)
{
    return type ? ToScripting(corvid_type_get_class_or_element_class(ToCorvidType(type))) : nullptr;
}

ScriptingObjectPtr scripting_object_new(ScriptingClassPtr klass)
{
    return klass ? ToScripting(corvid_object_new(ToCorvidClass(klass))) : nullptr;
}
ScriptingClassPtr scripting_object_get_class(ScriptingObjectPtr object)
{
    return object ? ToScripting(corvid_object_get_class(ToCorvidObject(object))) : nullptr;
}
void* scripting_object_unbox(ScriptingObjectPtr object)
{
    // The object must be a boxed value. InvokeBool and InvokeInt test for null before they come
    // here.
    return corvid_object_unbox(ToCorvidObject(object));
}
ScriptingMethodPtr scripting_object_get_virtual_method(ScriptingObjectPtr object, ScriptingMethodPtr method)
{
    // Only the method is tested for null; the object goes to the runtime as it is, so the caller
    // must have one.
    return method ? ToScripting(corvid_object_get_virtual_method(ToCorvidObject(object), ToCorvidMethod(method)))
                  : nullptr;
}

ScriptingStringPtr scripting_string_new(const char* utf8)
{
    // A null pointer becomes the empty managed string, so managed code receives a string object
    // and not null.
    return reinterpret_cast<ScriptingStringPtr>(corvid_string_new_wrapper(utf8 ? utf8 : ""));
}
ScriptingStringPtr scripting_string_new(const char* utf8, uint32_t byteCount)
{
    // When utf8 is null the length is forced to 0 as well. Passing on a byteCount of, say, 10
    // would make the runtime read beyond the one-byte "" literal.
    return reinterpret_cast<ScriptingStringPtr>(corvid_string_new_len(utf8 ? utf8 : "", utf8 ? byteCount : 0));
}
int scripting_string_length(ScriptingStringPtr text)
{
    return corvid_string_length(ToCorvidString(text));
}
const uint16_t* scripting_string_chars(ScriptingStringPtr text)
{
    return corvid_string_chars(ToCorvidString(text));
}

// Converts through a stack buffer for short text and a heap buffer for long text, then copies into
// a string with the kMemString label. Null gives the empty string, so a caller that must tell null
// from empty has to test the handle first.
core::string scripting_cpp_string_for(ScriptingStringPtr text)
{
    if (!text)
        return core::string(kMemString);
    const int count = scripting_string_length(text);
    // Four bytes per UTF-16 unit is more than enough: a single unit needs at most 3 bytes in
    // UTF-8, and a surrogate pair needs 4 for its two units.
    const int bytes = 4 * count;
    char stackBuffer[2000];
    std::vector<char> heapBuffer;
    char* buffer = stackBuffer;
    // 499 units need at most 1996 bytes and stay on the stack. 500 units need 2000, which is no
    // longer below the buffer size, so a heap buffer of 2001 bytes is used.
    if (bytes >= int(sizeof(stackBuffer)))
    {
        heapBuffer.resize(size_t(bytes) + 1);
        buffer = heapBuffer.data();
    }
    int written = 0;
    ConvertUTF16toUTF8(scripting_string_chars(text), count, buffer, written);
    // The length comes from the converter, not from a terminator, so a zero character inside the
    // managed string does not cut the text short.
    return core::string(buffer, size_t(written), kMemString);
}

ScriptingArrayPtr scripting_array_new(ScriptingClassPtr elementClass, int, uintptr_t count)
{
    // The element size parameter is ignored, because the class handle already determines it.
    return reinterpret_cast<ScriptingArrayPtr>(corvid_array_new(ToCorvidClass(elementClass), count));
}
uintptr_t scripting_array_length(ScriptingArrayPtr array)
{
    return corvid_array_length(reinterpret_cast<CorvidArray*>(array));
}
uintptr_t scripting_array_length_safe(ScriptingArrayPtr array)
{
    // Use this form when the array may be null; scripting_array_length hands the pointer straight
    // to the runtime.
    return array ? scripting_array_length(array) : 0;
}
void* scripting_array_element_ptr(ScriptingArrayPtr array, uintptr_t index, int elementSize)
{
    // Plain address arithmetic from the array's start: index 3 with 8-byte elements lies 24 bytes
    // past kScriptingArrayDataOffset. Neither the index nor the size is compared with the array,
    // so the caller must check both, as CheckArrayElements does for the size.
    return reinterpret_cast<char*>(array) + kScriptingArrayDataOffset + index * uintptr_t(elementSize);
}

ScriptingClassPtr scripting_array_element_class(ScriptingArrayPtr array)
{
    if (!array)
        return nullptr;
    // An array is itself an object, so its class is the array class. The element class is then
    // reached through that class's type.
    CorvidClass* arrayClass = corvid_object_get_class(reinterpret_cast<CorvidObject*>(array));
    return ToScripting(corvid_type_get_class_or_element_class(corvid_class_get_type(arrayClass)));
}
int scripting_array_element_size(ScriptingArrayPtr array)
{
    // A null array gives 0, which matches no native element size.
    return array ? corvid_array_element_size(corvid_object_get_class(reinterpret_cast<CorvidObject*>(array))) : 0;
}

namespace scripting_liveness_detail
{
// The caller's callback and data, handed through the runtime's own signature.
struct LivenessForward
{
    // Both members are copies of what the caller passed to scripting_liveness_calculation_begin,
    // and userData is handed back unchanged.
    ScriptingLivenessReportCallback report;
    void* userData;
};

void ForwardLivenessReport(CorvidObject** objects, int32_t count, void* userData)
{
    // The userData given to the runtime is the address of the LivenessForward inside
    // ScriptingLivenessState, not the caller's own pointer, which is unpacked here. A null report
    // callback drops the batch.
    const LivenessForward& forward = *static_cast<LivenessForward*>(userData);
    if (forward.report)
        forward.report(reinterpret_cast<ScriptingObjectPtr*>(objects), count, forward.userData);
}
} // namespace scripting_liveness_detail
using namespace scripting_liveness_detail;

// Ties the runtime's state to the forwarding record. The runtime is given the address of forward,
// so this object must stay where it is until the calculation has ended.
struct ScriptingLivenessState
{
    CorvidLivenessState* runtime = nullptr;
    LivenessForward forward{};
};

ScriptingLivenessState* scripting_liveness_calculation_begin(ScriptingClassPtr filter, int capacity,
                                                             ScriptingLivenessReportCallback report, void* userData,
                                                             ScriptingLivenessWorldCallback onWorldStopped,
                                                             ScriptingLivenessWorldCallback onWorldStarted)
{
    ScriptingLivenessState* state = new ScriptingLivenessState();
    // Filled in before the runtime is started, because the runtime gets its address in the next
    // statement and may use it from then on.
    state->forward = {report, userData};
    // A negative capacity becomes 0. Cast directly, -1 would turn into 4294967295.
    state->runtime = corvid_orrery_liveness_calculation_begin(
        ToCorvidClass(filter), capacity < 0 ? 0u : uint32_t(capacity), &ForwardLivenessReport, &state->forward,
        onWorldStopped, onWorldStarted);
    // If the runtime refuses, the state is freed here and the caller gets null. The from_root,
    // from_statics and end functions accept that null and do nothing, so callers may run the whole
    // sequence without a test.
    if (!state->runtime)
    {
        delete state;
        return nullptr;
    }
    return state;
}
void scripting_liveness_calculation_from_root(ScriptingObjectPtr root, ScriptingLivenessState* state)
{
    if (state)
        corvid_orrery_liveness_calculation_from_root(ToCorvidObject(root), state->runtime);
}
void scripting_liveness_calculation_from_statics(ScriptingLivenessState* state)
{
    if (state)
        corvid_orrery_liveness_calculation_from_statics(state->runtime);
}
void scripting_liveness_calculation_end(ScriptingLivenessState* state)
{
    if (!state)
        return;
    // The runtime's side is ended before the delete, because until then it may still hold the
    // address of state->forward. The state pointer is dead after this call.
    corvid_orrery_liveness_calculation_end(state->runtime);
    delete state;
}

ScriptingImagePtr scripting_get_corlib()
{
    return reinterpret_cast<ScriptingImagePtr>(corvid_get_corlib());
}
bool scripting_thread_is_attached()
{
    return corvid_thread_current() != nullptr;
}
void scripting_thread_attach_current()
{
    // Attaches to the domain that is current now. AttachCurrentThread in the bridge tests
    // scripting_thread_is_attached first, so an attached thread does not come here again from
    // there.
    corvid_thread_attach(corvid_domain_get());
}
void scripting_gc_collect_unsafe(int generation)
{
    corvid_gc_collect(generation);
}
void scripting_add_internal_call(const char* name, const void* function)
{
    corvid_add_internal_call(name, function);
}
void scripting_raise_exception(ScriptingExceptionPtr exception)
{
    // RaiseNullReceiver is declared [[noreturn]] and ends in this call, so control must not come
    // back from it. Callers therefore finish their clean-up, such as va_end, before raising.
    corvid_raise_exception(reinterpret_cast<CorvidException*>(exception));
}

// Managed stack traces.

void PostprocessStacktrace(const char* stacktrace, core::string& processed)
{
    // When the method is missing or throws, processed is left exactly as the caller passed it.
    // Callers must start with a value that is acceptable as a result.
    const CoreScriptingClasses* core = GetCoreScriptingClassesPtr();
    if (!core || !core->stackTraceUtility_PostprocessStacktrace)
        return;
    ScriptingInvocation invocation(core->stackTraceUtility_PostprocessStacktrace);
    invocation.AddString(stacktrace);
    invocation.AddBoolean(true);
    // Logging must be off here. LogException builds its trace through
    // scripting_stack_trace_info_for, which calls this function again, so a post-processor that
    // throws would otherwise keep logging its own failure.
    invocation.m_LogException = false;
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = invocation.Invoke(&exception);
    if (exception)
    {
        printf_console("Failed to postprocess stacktrace\n");
        return;
    }
    processed = scripting_cpp_string_for(ToScriptingString(result));
}

void ExtractStacktrace(const char*, core::string& strippedStacktrace, core::string& stacktrace, int, core::string& file,
                       int& line, int mode, int)
{
    // Each early return leaves the output strings as they came in, so a log entry without a trace
    // is still a normal entry.
    if (mode & kLogModeNoStackTrace)
        return;
    // Managed code can run only on an attached thread. A message from a plain native thread goes
    // out without a managed trace, and the thread is not attached just for logging.
    if (!scripting_thread_is_attached())
        return;
    // The class is looked up by name on each call and does not go through the core table, whose
    // first use would build it in the middle of a log message.
    ScriptingClassPtr klass = scripting_class_from_fullname(kEngineAssemblyName, kEngineNameSpace, "StackTraceUtility");
    ScriptingMethodPtr method = klass ? scripting_class_get_method_from_name(klass, "ExtractStackTrace", 0) : nullptr;
    if (!method)
        return;
    CorvidException* exception = nullptr;
    // Calls the runtime directly and not through ScriptingInvocation, so an exception is not
    // logged as a new message while this one is still being written. It leads to one console line
    // instead.
    CorvidObject* result = corvid_runtime_invoke(ToCorvidMethod(method), nullptr, nullptr, &exception);
    if (exception)
    {
        printf_console("Failed to extract corvid stacktrace from Log message\n");
        return;
    }
    stacktrace = scripting_cpp_string_for(reinterpret_cast<ScriptingStringPtr>(result));
    if (stacktrace.empty())
        return;
    if (!(mode & 0x4000))
        stacktrace = Format("%s\n[%s line %d]", stacktrace.c_str(), file.c_str(), line);
    // stacktrace keeps the raw text and strippedStacktrace receives the processed one. If
    // processing fails, the latter keeps the caller's value.
    PostprocessStacktrace(stacktrace.c_str(), strippedStacktrace);
}

void scripting_stack_trace_info_for(ScriptingExceptionPtr exception, StackTraceInfo& info)
{
    const CoreScriptingClasses* core = GetCoreScriptingClassesPtr();
    // Without the extraction method the message and trace stay as they are in info, and the
    // remaining fields are still filled in below.
    if (core && core->stackTraceUtility_ExtractStringFromExceptionInternal)
    {
        ScriptingObjectPtr message = nullptr;
        ScriptingObjectPtr trace = nullptr;
        ScriptingInvocation invocation(core->stackTraceUtility_ExtractStringFromExceptionInternal);
        invocation.AddObject(ToScriptingObject(exception));
        // The managed method writes its results through these two addresses, so both variables
        // must live until Invoke has returned.
        invocation.AddOutObject(&message);
        invocation.AddOutObject(&trace);
        // Off for the same reason as in PostprocessStacktrace: logging the second exception would
        // lead back into this function.
        invocation.m_LogException = false;
        ScriptingExceptionPtr thrown = nullptr;
        invocation.Invoke(&thrown);
        if (thrown)
        {
            // Only the class name of the second exception is reported, because getting its text
            // would need the very method that has just failed.
            ScriptingClassPtr thrownClass = scripting_object_get_class(ToScriptingObject(thrown));
            DebugStringToFile(Format("Couldn't extract exception string from exception (another exception of class "
                                     "'%s' was thrown while processing the stack trace)",
                                     thrownClass ? scripting_class_get_name(thrownClass) : "")
                                  .c_str(),
                              0, __FILE__, __LINE__, kLogModePlainError);
            // Returns with message and trace untouched, so the caller logs what info already held,
            // with no line number.
            info.errorNum = 0;
            info.line = -1;
            return;
        }
        // The managed method may leave either reference null; the matching field then keeps its
        // value.
        if (message)
            info.message = scripting_cpp_string_for(ToScriptingString(message));
        if (trace)
            info.stackTrace = scripting_cpp_string_for(ToScriptingString(trace));
    }
    // Starts empty, so a failed post-processing leaves an empty processed trace and not an old
    // one.
    core::string processed;
    PostprocessStacktrace(info.stackTrace.c_str(), processed);
    info.processedStackTrace = processed;
    info.errorNum = 0;
    info.file = "currently not available on corvid";
    info.line = -1;
}

// Arguments and invocations.

ScriptingArguments::ScriptingArguments() : m_Count(0), m_Overflowed(false)
{
    std::memset(m_Values, 0, sizeof(m_Values));
    std::memset(m_Arguments, 0, sizeof(m_Arguments));
    std::memset(m_Kinds, 0, sizeof(m_Kinds));
}

// Delegates to the default constructor, so the slots past other.m_Count are zero before the used
// ones are copied.
ScriptingArguments::ScriptingArguments(const ScriptingArguments& other) : ScriptingArguments()
{
    CopyFromOther(other);
}

ScriptingArguments& ScriptingArguments::operator=(const ScriptingArguments& other)
{
    // The self test is needed: CopyFromOther sets m_Count to 0 before it reads other.m_Count, so
    // assigning an object to itself would lose its arguments.
    if (this != &other)
        CopyFromOther(other);
    return *this;
}

// A value argument is held as a pointer into the object's own m_Values. A plain memberwise copy
// would leave the new object pointing into the old one, so those pointers are built afresh for
// each slot.
void ScriptingArguments::CopyFromOther(const ScriptingArguments& other)
{
    m_Count = 0;
    m_Overflowed = other.m_Overflowed;
    for (int i = 0; i < other.m_Count; ++i)
    {
        const int kind = other.m_Kinds[i];
        m_Kinds[i] = kind;
        switch (kind)
        {
        case kString:
        case kObject:
        case kStruct:
        case kArray:
        case kOutObject:
            // For reference kinds the slot is the pointer itself and is shared. A struct or an out
            // variable added by address must therefore outlive the copy as well as the original.
            m_Arguments[i] = other.m_Arguments[i];
            break;
        case kBoolean:
            m_Values[i] = 0;
            // Only the first byte counts, and it is normalised: 1 stays 1 and any other value
            // becomes 0.
            reinterpret_cast<uint8_t*>(&m_Values[i])[0] =
                reinterpret_cast<const uint8_t*>(&other.m_Values[i])[0] == 1 ? 1 : 0;
            m_Arguments[i] = &m_Values[i];
            break;
        default:
            m_Values[i] = other.m_Values[i];
            // Points at this object's own storage, not at other's.
            m_Arguments[i] = &m_Values[i];
            break;
        }
        m_Count = i + 1;
    }
}

// Hands out the next free index, or -1 when the list is full. The error is logged once per list,
// but m_Overflowed stays set, so CheckArgumentsAgainstMethod goes on refusing a list that has lost
// an argument.
int ScriptingArguments::NextSlot()
{
    if (m_Count >= kMaxArgs)
    {
        // The text spells out 12 and 13, so it has to change together with kMaxArgs.
        if (!m_Overflowed)
            ErrorString("A managed call takes at most 12 arguments; the 13th was not added");
        m_Overflowed = true;
        return -1;
    }
    return m_Count++;
}

// Copies the value into m_Values and stores the address of that copy, so the caller's variable may
// go away at once. The slot is cleared first: AddBoolean writes a single byte, and the rest must
// not hold old data. The macro declares slot and contains a return, so it fits once into a void
// function.
#define ORRERY_ADD_VALUE_ARGUMENT(Kind, value)                                                                         \
    const int slot = NextSlot();                                                                                       \
    if (slot < 0)                                                                                                      \
        return;                                                                                                        \
    m_Values[slot] = 0;                                                                                                \
    std::memcpy(&m_Values[slot], &(value), sizeof(value));                                                             \
    m_Arguments[slot] = &m_Values[slot];                                                                               \
    m_Kinds[slot] = Kind;

// Stores the pointer itself and copies nothing. The caller keeps what it points to alive until the
// call has been made.
#define ORRERY_ADD_REFERENCE_ARGUMENT(Kind, pointer)                                                                   \
    const int slot = NextSlot();                                                                                       \
    if (slot < 0)                                                                                                      \
        return;                                                                                                        \
    m_Arguments[slot] = (void*)(pointer);                                                                              \
    m_Kinds[slot] = Kind;

void ScriptingArguments::AddBoolean(bool value)
{
    // Stored as a single byte holding 0 or 1, independent of the size the compiler gives bool.
    const uint8_t byte = value ? 1 : 0;
    ORRERY_ADD_VALUE_ARGUMENT(kBoolean, byte)
}
void ScriptingArguments::AddInt(int32_t value)
{
    ORRERY_ADD_VALUE_ARGUMENT(kInt, value)
}
void ScriptingArguments::AddFloat(float value)
{
    ORRERY_ADD_VALUE_ARGUMENT(kFloat, value)
}
void ScriptingArguments::AddEnum(int32_t value)
{
    ORRERY_ADD_VALUE_ARGUMENT(kEnum, value)
}
void ScriptingArguments::AddInt64(int64_t value)
{
    ORRERY_ADD_VALUE_ARGUMENT(kInt64, value)
}
void ScriptingArguments::AddIntPtr(void* pointer)
{
    // The pointer's own bits are the value here, so managed code receives the address as a number.
    // AddStruct, in contrast, passes the address so that the data behind it is read.
    ORRERY_ADD_VALUE_ARGUMENT(kIntPtr, pointer)
}
void ScriptingArguments::AddString(const char* utf8)
{
    // The limit is tested before the managed string is created, so a full list allocates nothing.
    // NextSlot is still called, to log the error and mark the overflow.
    if (m_Count >= kMaxArgs)
    {
        NextSlot();
        return;
    }
    AddScriptingString(scripting_string_new(utf8));
}
void ScriptingArguments::AddScriptingString(ScriptingStringPtr text)
{
    ORRERY_ADD_REFERENCE_ARGUMENT(kString, text)
}
void ScriptingArguments::AddObject(ScriptingObjectPtr object)
{
    ORRERY_ADD_REFERENCE_ARGUMENT(kObject, object)
}
void ScriptingArguments::AddStruct(void* address)
{
    ORRERY_ADD_REFERENCE_ARGUMENT(kStruct, address)
}
void ScriptingArguments::AddArray(ScriptingArrayPtr array)
{
    ORRERY_ADD_REFERENCE_ARGUMENT(kArray, array)
}
void ScriptingArguments::AddOutObject(ScriptingObjectPtr* slotAddress)
{
    // The argument is the address of the caller's variable, into which the managed method writes a
    // reference. Copies of the list write to the same variable.
    ORRERY_ADD_REFERENCE_ARGUMENT(kOutObject, slotAddress)
}

// Drops surplus arguments from the end but adds none. Two arguments for a method without
// parameters leave 0 and return 0; one argument for a method with three stays 1 and returns 3,
// from which the caller can see that two are lacking.
int ScriptingArguments::AdjustArgumentsToMatchMethod(ScriptingMethodPtr method)
{
    const int parameters = scripting_method_get_argument_count(method);
    if (m_Count > parameters)
        m_Count = parameters;
    return parameters;
}

bool ScriptingArguments::CheckArgumentsAgainstMethod(ScriptingMethodPtr method) const
{
    // The overflow test comes first because a list that lost its last argument can still have the
    // count of a method with kMaxArgs parameters.
    return !m_Overflowed && m_Count == scripting_method_get_argument_count(method);
}

// The other constructors all delegate to this one, directly or in a chain, so the defaults are set
// in one place: no target, no log context, and logging on.
ScriptingInvocation::ScriptingInvocation(ScriptingMethodPtr method)
    : m_Method(method), m_Object(nullptr), m_ValueTarget(nullptr), m_LogContextInstanceID(0), m_LogException(true)
{
}

ScriptingInvocation::ScriptingInvocation(ScriptingObjectPtr object, ScriptingMethodPtr method)
    : ScriptingInvocation(method)
{
    // Assigned in the body because a delegating constructor cannot initialise other members as
    // well.
    m_Object = object;
}

// The method is looked up from the object's own class with any parameter count. A null object
// gives a null class and so a null method, and Invoke then does nothing instead of failing.
ScriptingInvocation::ScriptingInvocation(ScriptingObjectPtr object, const char* methodName)
    : ScriptingInvocation(scripting_class_get_method_from_name(scripting_object_get_class(object), methodName, -1))
{
    m_Object = object;
}

ScriptingInvocation::ScriptingInvocation(ScriptingClassPtr klass, const char* methodName)
    : ScriptingInvocation(scripting_class_get_method_from_name(klass, methodName, -1))
{
}

// A class or method that cannot be found leaves m_Method null without a message, so a caller that
// needs the call must notice the missing result itself.
ScriptingInvocation::ScriptingInvocation(const char* assembly, const char* nameSpace, const char* className,
                                         const char* methodName)
    : ScriptingInvocation(scripting_class_get_method_from_name(
          scripting_class_from_fullname(assembly, nameSpace, className), methodName, -1))
{
}

// Null comes back for a missing method, for an exception and for a method that returns nothing or
// null. Only the exception pointer singles out the second case.
ScriptingObjectPtr ScriptingInvocation::Invoke(ScriptingExceptionPtr* exception, bool convertArguments)
{
    ScriptingExceptionPtr local = nullptr;
    // The slot is cleared before the call, so an exception left in the caller's variable by an
    // earlier call is not taken for a new one.
    ScriptingExceptionPtr* slot = exception ? exception : &local;
    *slot = nullptr;
    if (!m_Method)
        return nullptr;
    // A managed object wins over m_ValueTarget. With neither set the target is null, as a static
    // method needs.
    void* target = m_Object ? static_cast<void*>(m_Object) : m_ValueTarget;
    ScriptingObjectPtr result = scripting_method_invoke(m_Method, target, *this, slot, convertArguments);
    if (!*slot)
        return result;
    // Logging depends on m_LogException alone. A caller that handles the exception itself must
    // turn it off, or the exception is both returned and logged.
    if (m_LogException)
        Scripting::LogException(*slot, m_LogContextInstanceID, nullptr, true);
    return nullptr;
}

// False covers a thrown exception, a missing method and a null result as well as a real false.
// Pass an exception pointer to tell a throw from the rest.
bool ScriptingInvocation::InvokeBool(ScriptingExceptionPtr* exception)
{
    ScriptingExceptionPtr local = nullptr;
    ScriptingObjectPtr result = Invoke(exception ? exception : &local);
    if ((exception ? *exception : local) || !result)
        return false;
    // Reads the first byte of the boxed value, so the method is expected to return a managed
    // Boolean.
    return *static_cast<uint8_t*>(scripting_object_unbox(result)) != 0;
}

// Works like InvokeBool, with 0 as the answer for each failure. The method must return a value of
// at least four bytes, since that many are copied out of the box.
int ScriptingInvocation::InvokeInt(ScriptingExceptionPtr* exception)
{
    ScriptingExceptionPtr local = nullptr;
    ScriptingObjectPtr result = Invoke(exception ? exception : &local);
    if ((exception ? *exception : local) || !result)
        return 0;
    int32_t value = 0;
    std::memcpy(&value, scripting_object_unbox(result), sizeof(value));
    return value;
}

ScriptingObjectPtr ScriptingInvocation::InvokeChecked(ScriptingExceptionPtr* exception)
{
    // Refuses a call whose argument count differs from the method's, or whose list overflowed.
    // Nothing is logged, and the caller's exception variable is not cleared on this path, so it
    // should be null beforehand.
    if (!CheckArgumentsAgainstMethod(m_Method))
        return nullptr;
    ScriptingExceptionPtr local = nullptr;
    return Invoke(exception ? exception : &local, false);
}

// Exceptions.

namespace scripting_backend_detail
{
ScriptingExceptionPtr CreateFromImage(ScriptingImagePtr image, const char* nameSpace, const char* name,
                                      const char* format, va_list args)
{
    char buffer[Scripting::kExceptionMessageBufferSize];
    // A message longer than the buffer is cut to its size less one, and the terminator is always
    // written. The format is a printf format, so text from elsewhere has to go in through "%s".
    // The call uses up args, so the caller may only end the list afterwards.
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    return reinterpret_cast<ScriptingExceptionPtr>(
        corvid_exception_from_name_msg(ToCorvidImage(image), nameSpace, name, buffer));
}
// Fixes the image to corlib and the namespace to System; name must be a class found there.
ScriptingExceptionPtr CreateCorlib(const char* name, const char* format, va_list args)
{
    return CreateFromImage(scripting_get_corlib(), "System", name, format, args);
}
} // namespace scripting_backend_detail

namespace Scripting
{
void LogException(ScriptingExceptionPtr exception, int instanceID, const char* prefix, bool forwardToLogCallbacks)
{
    StackTraceInfo info;
    scripting_stack_trace_info_for(exception, info);
    // info.message is used alone when there is no prefix. The result is kept in a local because
    // data only borrows its characters.
    core::string message = prefix ? core::string(prefix) + info.message : info.message;
    DebugStringToFileData data;
    // The fields from here on point into message and info. Both must stay alive and unchanged
    // until the log call at the end has returned.
    data.message = message.c_str();
    data.strippedStacktrace = info.processedStackTrace.c_str();
    data.stacktrace = info.stackTrace.c_str();
    data.errorNum = info.errorNum;
    data.file = info.file.c_str();
    data.line = info.line;
    data.mode = 0x20100;
    data.instanceID = instanceID;
    data.identifier = 0;
    data.notifyGlobalCallbacks = forwardToLogCallbacks;
    DebugStringToFilePostprocessedStacktrace(data);
}

// Initialises the object and turns an exception thrown on the way into a log entry. The caller is
// not told of the failure, and it keeps an object whose set-up may have stopped halfway.
void RuntimeObjectInitLogException(ScriptingObjectPtr object)
{
    if (!object)
        return;
    CorvidException* exception = nullptr;
    corvid_runtime_object_init_exception(ToCorvidObject(object), &exception);
    if (exception)
        LogException(reinterpret_cast<ScriptingExceptionPtr>(exception), 0, nullptr, true);
}

ScriptingExceptionPtr CreateManagedExceptionImpl(const char* nameSpace, const char* name, const char* format,
                                                 va_list args)
{
    // The namespace is free but the image is always corlib, so an exception type from another
    // assembly cannot be made here. RaiseMonoException calls CreateFromImage with its own image
    // for that reason.
    return CreateFromImage(scripting_get_corlib(), nameSpace, name, format, args);
}

// Expects a variadic function whose last named parameter is called format, and leaves behind a
// local named exception. The list is ended inside the macro, before the exception is returned or
// raised.
#define ORRERY_CREATE_CORLIB(Name)                                                                                     \
    va_list args;                                                                                                      \
    va_start(args, format);                                                                                            \
    ScriptingExceptionPtr exception = CreateCorlib(Name, format, args);                                                \
    va_end(args);

ScriptingExceptionPtr CreateArgumentException(const char* format, ...)
{
    ORRERY_CREATE_CORLIB("ArgumentException")
    return exception;
}
ScriptingExceptionPtr CreateNullReferenceException(const char* format, ...)
{
    ORRERY_CREATE_CORLIB("NullReferenceException")
    return exception;
}
ScriptingExceptionPtr CreateInvalidOperationException(const char* format, ...)
{
    ORRERY_CREATE_CORLIB("InvalidOperationException")
    return exception;
}
ScriptingExceptionPtr CreateArgumentNullException(const char* parameterName)
{
    // parameterName is handed over as it is and is not a format, so percent signs in it have no
    // effect.
    return reinterpret_cast<ScriptingExceptionPtr>(corvid_get_exception_argument_null(parameterName));
}
ScriptingExceptionPtr CreateNullExceptionObject(ScriptingObjectPtr)
{
    // The text is passed as an argument of "%s" to produce an empty message.
    return CreateNullReferenceException("%s", "");
}

void RaiseDotNetExceptionImpl(const char* nameSpace, const char* name, const char* format, va_list args)
{
    scripting_raise_exception(CreateManagedExceptionImpl(nameSpace, name, format, args));
}
void RaiseSystemExceptionImpl(const char* name, const char* format, va_list args)
{
    RaiseDotNetExceptionImpl("System", name, format, args);
}

// Until the engine's exception class is known, for instance before its assembly is loaded, the
// same message is raised as a System.InvalidOperationException, so the caller's failure is
// reported either way.
void RaiseMonoException(const char* format, ...)
{
    // The engine's exception class comes from the core table, whatever index
    // its assembly has in the list.
    const CoreScriptingClasses* core = GetCoreScriptingClassesPtr();
    ScriptingClassPtr klass = core ? core->orreryException : nullptr;
    va_list args;
    va_start(args, format);
    ScriptingExceptionPtr exception =
        klass ? CreateFromImage(scripting_class_get_image(klass), kEngineNameSpace, "OrreryException", format, args)
              : CreateCorlib("InvalidOperationException", format, args);
    // Must come before the raise, which does not return.
    va_end(args);
    scripting_raise_exception(exception);
}

// Creates first and raises second, so va_end has already run when control leaves the function.
#define ORRERY_RAISE_CORLIB(Name)                                                                                      \
    ORRERY_CREATE_CORLIB(Name)                                                                                         \
    scripting_raise_exception(exception);

void RaiseOutOfRangeException(const char* format, ...)
{
    // Raises System.IndexOutOfRangeException, not ArgumentOutOfRangeException, which matters to
    // scripts that catch by type.
    ORRERY_RAISE_CORLIB("IndexOutOfRangeException")
}
void RaiseNullException(const char* format, ...)
{
    ORRERY_RAISE_CORLIB("NullReferenceException")
}
void RaiseArgumentException(const char* format, ...)
{
    ORRERY_RAISE_CORLIB("ArgumentException")
}
void RaiseInvalidOperationException(const char* format, ...)
{
    ORRERY_RAISE_CORLIB("InvalidOperationException")
}
void RaiseArgumentNullException(const char* parameterName)
{
    scripting_raise_exception(CreateArgumentNullException(parameterName));
}
void RaiseNullExceptionObject(ScriptingObjectPtr object)
{
    scripting_raise_exception(CreateNullExceptionObject(object));
}

// Returns its argument so that the check can be written inside an expression. The overload below
// does the same for plain pointers.
ScriptingObjectPtr RaiseIfNull(ScriptingObjectPtr object)
{
    if (!object)
        RaiseNullException("(null)");
    return object;
}
void* RaiseIfNull(void* pointer)
{
    if (!pointer)
        RaiseNullException("(null)");
    return pointer;
}
} // namespace Scripting

// Class tables.

namespace scripting_backend_detail
{
// Null until GetCoreScriptingClassesPtr is first called, and again after
// CleanupCoreScriptingClasses.
CoreScriptingClasses* g_CoreScriptingClasses = nullptr;
// Every registered fill function runs on each FillCommonScriptingClasses, and every cleanup
// function on each ClearCommonScriptingClasses. Neither list is emptied, so registering once
// covers later reloads.
std::vector<ScriptingClassesFunction> g_FillFunctions;
std::vector<ScriptingClassesFunction> g_CleanupFunctions;
// Handed out while there is no scripting manager, so callers get a table of null entries and not a
// null reference.
CommonScriptingClasses g_EmptyCommonClasses = {};

void InitializeCoreScriptingClasses()
{
    // A rebuild refills the table in place, so pointers to it stay valid.
    CoreScriptingClasses* table = g_CoreScriptingClasses ? g_CoreScriptingClasses : new CoreScriptingClasses();
    *table = CoreScriptingClasses();
// The .def file is expanded once with these two macros, giving one assignment per line. A Required
// entry that is missing is logged, an optional one is not, and both end up null, so users of the
// table still have to test the entry.
#define ORRERY_SCRIPTING_CLASS(Field, Required, Namespace, Class)                                                      \
    table->Field = (Required) ? RequireType(kEngineCoreModuleName, Namespace, Class)                                   \
                              : OptionalType(kEngineCoreModuleName, Namespace, Class);
#define ORRERY_SCRIPTING_METHOD(Field, Required, Namespace, Class, Method)                                             \
    table->Field = (Required) ? RequireMethod(kEngineCoreModuleName, Namespace, Class, Method)                         \
                              : OptionalMethod(kEngineCoreModuleName, Namespace, Class, Method);
#include "Runtime/Scripting/Bridge/CoreScriptingClasses.def"
#undef ORRERY_SCRIPTING_CLASS
#undef ORRERY_SCRIPTING_METHOD
    g_CoreScriptingClasses = table;
}

void CleanupCoreScriptingClasses()
{
    // References obtained from GetCoreScriptingClasses are dead after this. The pointer is reset
    // so that the next request builds a new table.
    delete g_CoreScriptingClasses;
    g_CoreScriptingClasses = nullptr;
}

// A missing type is logged and returned as null, so one gap does not stop the rest of the table
// from being filled.
ScriptingClassPtr CorlibClass(const char* nameSpace, const char* name)
{
    ScriptingClassPtr klass = scripting_class_from_name(scripting_get_corlib(), nameSpace, name);
    if (!klass)
        ErrorString((Format("Unable to find corlib type %s.%s", nameSpace, name)).c_str());
    return klass;
}

ScriptingMethodPtr CorlibMethod(const char* nameSpace, const char* className, const char* method)
{
    ScriptingClassPtr klass = scripting_class_from_name(scripting_get_corlib(), nameSpace, className);
    // Any parameter count is accepted, so this suits methods that are not overloaded.
    ScriptingMethodPtr result = klass ? scripting_class_get_method_from_name(klass, method, -1) : nullptr;
    if (!result)
        ErrorString((Format("Unable to find method %s in corlib %s.%s", method, nameSpace, className)).c_str());
    return result;
}
} // namespace scripting_backend_detail

// Finds a class by name, where "Outer/Inner" stands for a nested class. Only the first part is
// looked up in the assembly; each further part is searched among the nested types of the class
// before it.
ScriptingClassPtr OptionalType(const char* assembly, const char* nameSpace, const char* name)
{
    // A name without a slash is a single lookup and skips the string work below.
    if (!std::strchr(name, '/'))
        return scripting_class_from_fullname(assembly, nameSpace, name);
    core::string path(name);
    size_t start = 0;
    ScriptingClassPtr current = nullptr;
    // For "Outer/Inner", 11 characters long, the first pass takes 0 to 5 and sets start to 6, the
    // second takes 6 to 11 and sets start to 12, which ends the loop. The test is <= so that
    // "Outer/" yields an empty last part and fails, rather than returning Outer.
    while (start <= path.size())
    {
        size_t end = path.find('/', start);
        if (end == core::string::npos)
            end = path.size();
        const core::string part = path.substr(start, end - start);
        current = current ? scripting_class_get_nested_type(current, part.c_str())
                          : scripting_class_from_fullname(assembly, nameSpace, part.c_str());
        // Stops at the first missing part. Going on with a null current would look the next part
        // up as a top-level class.
        if (!current)
            return nullptr;
        start = end + 1;
    }
    return current;
}

// "Require" means that a failure is logged; the result can still be null and nothing is raised.
ScriptingClassPtr RequireType(const char* assembly, const char* nameSpace, const char* name)
{
    ScriptingClassPtr klass = OptionalType(assembly, nameSpace, name);
    if (!klass)
        ErrorString((Format("Unable to find type [%s]%s.%s", assembly, nameSpace, name)).c_str());
    return klass;
}

ScriptingMethodPtr OptionalMethod(const char* assembly, const char* nameSpace, const char* className,
                                  const char* methodName)
{
    ScriptingClassPtr klass = OptionalType(assembly, nameSpace, className);
    // The count is left open with -1, so an overloaded name gives the first match listed.
    return klass ? scripting_class_get_method_from_name(klass, methodName, -1) : nullptr;
}

ScriptingMethodPtr RequireMethod(const char* assembly, const char* nameSpace, const char* className,
                                 const char* methodName)
{
    // The message is the same whether the class or only the method was missing.
    ScriptingMethodPtr method = OptionalMethod(assembly, nameSpace, className, methodName);
    if (!method)
        ErrorString(
            (Format("Unable to find method %s in [%s]%s.%s", methodName, assembly, nameSpace, className)).c_str());
    return method;
}

// Registers the pair without running either function; a module that needs its table at once has to
// fill it itself, as GetCoreScriptingClassesPtr does. The two lists are checked separately, so
// registering the same pair again changes nothing.
void SetupModuleScriptingClasses(ScriptingClassesFunction fill, ScriptingClassesFunction cleanup)
{
    auto addOnce = [](std::vector<ScriptingClassesFunction>& list, ScriptingClassesFunction f)
    {
        for (ScriptingClassesFunction existing : list)
            if (existing == f)
                return;
        list.push_back(f);
    };
    addOnce(g_FillFunctions, fill);
    addOnce(g_CleanupFunctions, cleanup);
}

const CoreScriptingClasses* GetCoreScriptingClassesPtr()
{
    // Builds the table on first use and then registers it, so later refills include it. Without a
    // script manager this first build finds no engine classes, and the entries stay null until
    // FillCommonScriptingClasses runs.
    if (!g_CoreScriptingClasses)
    {
        InitializeCoreScriptingClasses();
        SetupModuleScriptingClasses(&InitializeCoreScriptingClasses, &CleanupCoreScriptingClasses);
    }
    return g_CoreScriptingClasses;
}

const CoreScriptingClasses& GetCoreScriptingClasses()
{
    return *GetCoreScriptingClassesPtr();
}

// The module tables are refilled first and the common table last, because engineImage is taken
// from a class in the core table.
void FillCommonScriptingClasses(CommonScriptingClasses& common)
{
    for (ScriptingClassesFunction fill : g_FillFunctions)
        fill();
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    // Null when the engine's Object class was not found, for instance when its assembly is not
    // loaded.
    common.engineImage = core.object ? scripting_class_get_image(core.object) : nullptr;
    FillCommonScriptingClassesCorlibOnly(common);
}

// Needs nothing but corlib, so it also works with no engine assembly loaded. It leaves engineImage
// alone; each lookup that fails is logged and stored as null.
void FillCommonScriptingClassesCorlibOnly(CommonScriptingClasses& c)
{
    c.iEnumerator = CorlibClass("System.Collections", "IEnumerator");
    c.systemObject = CorlibClass("System", "Object");
    c.systemType = CorlibClass("System", "Type");
    c.valueType = CorlibClass("System", "ValueType");
    c.attribute = CorlibClass("System", "Attribute");
    c.string = CorlibClass("System", "String");
    c.int32 = CorlibClass("System", "Int32");
    c.floatSingle = CorlibClass("System", "Single");
    c.floatDouble = CorlibClass("System", "Double");
    c.sByte = CorlibClass("System", "SByte");
    c.byteClass = CorlibClass("System", "Byte");
    c.charClass = CorlibClass("System", "Char");
    c.intPtr = CorlibClass("System", "IntPtr");
    c.uInt16 = CorlibClass("System", "UInt16");
    c.uInt32 = CorlibClass("System", "UInt32");
    c.uInt64 = CorlibClass("System", "UInt64");
    c.int16 = CorlibClass("System", "Int16");
    c.int64 = CorlibClass("System", "Int64");
    c.boolean = CorlibClass("System", "Boolean");
    c.multicastDelegate = CorlibClass("System", "MulticastDelegate");
    c.attributeUsageAttribute = CorlibClass("System", "AttributeUsageAttribute");
    c.hashtable = CorlibClass("System.Collections", "Hashtable");
    c.arrayList = CorlibClass("System.Collections", "ArrayList");
    c.iList = CorlibClass("System.Collections", "IList");
    c.iDictionary = CorlibClass("System.Collections", "IDictionary");
    c.dateTime = CorlibClass("System", "DateTime");
    c.fixedBufferAttribute = CorlibClass("System.Runtime.CompilerServices", "FixedBufferAttribute");
    // These are the interface's own methods. A caller with a concrete object can get the
    // implementation through scripting_object_get_virtual_method.
    c.iEnumerator_MoveNext = CorlibMethod("System.Collections", "IEnumerator", "MoveNext");
    c.iEnumerator_Current = CorlibMethod("System.Collections", "IEnumerator", "get_Current");
    c.iDisposable_Dispose = CorlibMethod("System", "IDisposable", "Dispose");
    c.enumClass = CorlibClass("System", "Enum");
    // Derived from floatSingle, so it must come after that assignment. It stays null if Single was
    // not found.
    c.floatSingleArray = c.floatSingle ? ToScripting(corvid_array_class_get(ToCorvidClass(c.floatSingle), 1)) : nullptr;
}

// Runs the cleanups and then resets the common table, so no class handle from the old assemblies
// remains in it. The registrations stay, and the next FillCommonScriptingClasses rebuilds each
// table.
void ClearCommonScriptingClasses(CommonScriptingClasses& common)
{
    for (ScriptingClassesFunction cleanup : g_CleanupFunctions)
        cleanup();
    common = CommonScriptingClasses();
}

// The reference is either to the manager's own table or to the shared empty one. Code that keeps
// it from before the manager existed goes on seeing null entries, so it should be fetched again
// for each use.
const CommonScriptingClasses& GetCommonScriptingClasses()
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    return manager ? manager->GetCommonClasses() : g_EmptyCommonClasses;
}
