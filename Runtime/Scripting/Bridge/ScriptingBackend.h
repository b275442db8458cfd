#pragma once
// The engine's one layer over the managed runtime's function interface: every
// engine call into the runtime is a scripting_ function here, forwarding to its
// corvid_ counterpart or adding a small rule of its own.
//
//   ScriptingClassPtr klass = scripting_class_from_fullname("OrreryEngine.dll", "OrreryEngine", "Camera");
//   ScriptingMethodPtr awake = scripting_class_get_method_from_name_filter(klass, "Awake", 0, kInstanceMethodsOnly);
//   core::string text = scripting_cpp_string_for(managedString);   // "" for null
//
// Layout relied on: a 16-byte header, an engine wrapper's native pointer at 16,
// array elements from 32, strings in UTF-16. Callable from any thread attached
// to the runtime (ScopedThreadAttach); nothing here locks.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Scripting/ScriptingTypes.h"

#include <cstdint>

struct ScriptingString;
struct ScriptingArray;
struct ScriptingException;
struct ScriptingField;
struct ScriptingTypeRecord;
struct ScriptingImage;
struct ScriptingSystemTypeObject;
typedef ScriptingString* ScriptingStringPtr;
typedef ScriptingArray* ScriptingArrayPtr;
typedef ScriptingException* ScriptingExceptionPtr;
typedef ScriptingField* ScriptingFieldPtr;
typedef ScriptingTypeRecord* ScriptingTypePtr;
typedef ScriptingImage* ScriptingImagePtr;
typedef ScriptingSystemTypeObject* ScriptingSystemTypeObjectPtr;

enum
{
    kScriptingObjectHeaderSize = 16,
    kScriptingArrayDataOffset = 32
};

// Narrows a method search.
enum ScriptingMethodFiltering : int32_t
{
    kNoMethodFilter = 0,
    kInstanceMethodsOnly = 1,
    kStaticMethodsOnly = 2,
    kNoParametersOnly = 4,
    kThisClassOnly = 8
};
inline bool FilterOnSignature(int filter)
{
    return (filter & (kInstanceMethodsOnly | kStaticMethodsOnly | kNoParametersOnly)) != 0;
}
bool MethodDescriptionMatchesSearchFilter(int filter, bool isInstance, int parameterCount);

inline ScriptingObjectPtr ToScriptingObject(ScriptingStringPtr s)
{
    return reinterpret_cast<ScriptingObjectPtr>(s);
}
inline ScriptingObjectPtr ToScriptingObject(ScriptingArrayPtr a)
{
    return reinterpret_cast<ScriptingObjectPtr>(a);
}
inline ScriptingObjectPtr ToScriptingObject(ScriptingExceptionPtr e)
{
    return reinterpret_cast<ScriptingObjectPtr>(e);
}
inline ScriptingStringPtr ToScriptingString(ScriptingObjectPtr o)
{
    return reinterpret_cast<ScriptingStringPtr>(o);
}
inline ScriptingArrayPtr scripting_cast_object_to_array(ScriptingObjectPtr o)
{
    return reinterpret_cast<ScriptingArrayPtr>(o);
}

class ScriptingArguments;
class Object;

// Classes.
ScriptingClassPtr scripting_class_from_name(ScriptingImagePtr image, const char* nameSpace, const char* name);
ScriptingClassPtr scripting_class_from_fullname(const char* assembly, const char* nameSpace, const char* name);
const char* scripting_class_get_name(ScriptingClassPtr klass);
const char* scripting_class_get_namespace(ScriptingClassPtr klass);
const char* scripting_class_get_assemblyname(ScriptingClassPtr klass);
ScriptingClassPtr scripting_class_get_parent(ScriptingClassPtr klass);
ScriptingClassPtr scripting_class_get_declaring_type(ScriptingClassPtr klass);
ScriptingImagePtr scripting_class_get_image(ScriptingClassPtr klass);
ScriptingTypePtr scripting_class_get_type(ScriptingClassPtr klass);
bool scripting_class_is_valuetype(ScriptingClassPtr klass);
bool scripting_class_is_enum(ScriptingClassPtr klass);
// Bytes of an instance, header included; 0 for null.
int32_t scripting_class_instance_size(ScriptingClassPtr klass);
bool scripting_class_is_abstract(ScriptingClassPtr klass);
bool scripting_class_is_interface(ScriptingClassPtr klass);
bool scripting_class_is_generic(ScriptingClassPtr klass);
bool scripting_class_is_inflated(ScriptingClassPtr klass);
// True when a is b, derives from it or implements it.
bool scripting_class_is_subclass_of(ScriptingClassPtr a, ScriptingClassPtr b);
bool scripting_class_has_attribute(ScriptingClassPtr klass, ScriptingClassPtr attributeClass);
bool scripting_method_has_attribute(ScriptingMethodPtr method, ScriptingClassPtr attributeClass);
ScriptingClassPtr scripting_class_get_nested_type(ScriptingClassPtr klass, const char* name);
ScriptingMethodPtr scripting_class_get_method_from_name(ScriptingClassPtr klass, const char* name, int parameterCount);
// The first method of that name (and parameter count unless -1) that passes the
// filter, in the class and (without kThisClassOnly) its parents.
ScriptingMethodPtr scripting_class_get_method_from_name_filter(ScriptingClassPtr klass, const char* name,
                                                               int parameterCount, int filter);
ScriptingSystemTypeObjectPtr scripting_class_get_object(ScriptingClassPtr klass);
// Fields: the class's and its parents', the class's own first.
ScriptingFieldPtr scripting_class_get_field_from_name(ScriptingClassPtr klass, const char* name);
// Appends the fields the class itself declares, in declaration order.
template <class Container> void scripting_class_get_fields(ScriptingClassPtr klass, Container& fields);
ScriptingFieldPtr scripting_class_iterate_fields(ScriptingClassPtr klass, void** iterator);

// Fields.
const char* scripting_field_get_name(ScriptingFieldPtr field);
uint32_t scripting_field_get_flags(ScriptingFieldPtr field);
ScriptingClassPtr scripting_field_get_parent(ScriptingFieldPtr field);
// Bytes from the object start, header included.
uint32_t scripting_field_get_offset(ScriptingFieldPtr field);
ScriptingTypePtr scripting_field_get_type(ScriptingFieldPtr field);
ScriptingClassPtr scripting_class_from_systemtypeinstance(ScriptingSystemTypeObjectPtr type);

// Methods.
const char* scripting_method_get_name(ScriptingMethodPtr method);
ScriptingClassPtr scripting_method_get_class(ScriptingMethodPtr method);
int scripting_method_get_argument_count(ScriptingMethodPtr method);
ScriptingTypePtr scripting_method_get_nth_argumenttype(ScriptingMethodPtr method, int index);
ScriptingTypePtr scripting_method_get_returntype(ScriptingMethodPtr method);
bool scripting_method_is_instance(ScriptingMethodPtr method);
// The result as an object (value types boxed, null for void); an escaping
// exception goes to *exception and the result is null. Nothing is logged here.
ScriptingObjectPtr scripting_method_invoke(ScriptingMethodPtr method, void* target, ScriptingArguments& arguments,
                                           ScriptingExceptionPtr* exception, bool convertArguments);
// The per-frame message form: a method without parameters, no argument record.
ScriptingObjectPtr scripting_method_invoke_without_arguments(ScriptingMethodPtr method, void* target,
                                                             ScriptingExceptionPtr* exception);

// Types.
int scripting_type_get_type(ScriptingTypePtr type);
ScriptingClassPtr scripting_type_get_class_or_element_class(ScriptingTypePtr type);
// Full name ("System.Int32"); the caller frees it with scripting_free. Null for null.
char* scripting_type_get_name(ScriptingTypePtr type);
void scripting_free(void* memory);

// Objects.
ScriptingObjectPtr scripting_object_new(ScriptingClassPtr klass);
ScriptingClassPtr scripting_object_get_class(ScriptingObjectPtr object);
void* scripting_object_unbox(ScriptingObjectPtr object);
ScriptingMethodPtr scripting_object_get_virtual_method(ScriptingObjectPtr object, ScriptingMethodPtr method);
// New object of the class tied to the native object; the wrapper tied first wins.
ScriptingObjectPtr scripting_orrery_engine_object_new(ScriptingClassPtr klass, Object* object);

// Strings and arrays.
ScriptingStringPtr scripting_string_new(const char* utf8);
ScriptingStringPtr scripting_string_new(const char* utf8, uint32_t byteCount);
int scripting_string_length(ScriptingStringPtr text);
const uint16_t* scripting_string_chars(ScriptingStringPtr text);
// UTF-8 copy; the empty text for null.
core::string scripting_cpp_string_for(ScriptingStringPtr text);
ScriptingArrayPtr scripting_array_new(ScriptingClassPtr elementClass, int elementSize, uintptr_t count);
uintptr_t scripting_array_length(ScriptingArrayPtr array);
uintptr_t scripting_array_length_safe(ScriptingArrayPtr array);
void* scripting_array_element_ptr(ScriptingArrayPtr array, uintptr_t index, int elementSize);
// The array's element class and the bytes an element takes (8 for references).
ScriptingClassPtr scripting_array_element_class(ScriptingArrayPtr array);
int scripting_array_element_size(ScriptingArrayPtr array);

// Images, domains, threads and the collector.
ScriptingImagePtr scripting_get_corlib();
bool scripting_thread_is_attached();
void scripting_thread_attach_current();
void scripting_gc_collect_unsafe(int generation);
inline int scripting_gc_maxgeneration()
{
    return 0;
}
void scripting_add_internal_call(const char* name, const void* function);

// Which managed objects of a class are reachable from given roots (the unused
// asset collector). The stop-world callback runs right after the other threads
// stop, the start-world callback right before they start again; reports come
// after, with the world running.
struct ScriptingLivenessState;
typedef void (*ScriptingLivenessReportCallback)(ScriptingObjectPtr* objects, int count, void* userData);
typedef void (*ScriptingLivenessWorldCallback)();
ScriptingLivenessState* scripting_liveness_calculation_begin(ScriptingClassPtr filter, int capacity,
                                                             ScriptingLivenessReportCallback report, void* userData,
                                                             ScriptingLivenessWorldCallback onWorldStopped,
                                                             ScriptingLivenessWorldCallback onWorldStarted);
void scripting_liveness_calculation_from_root(ScriptingObjectPtr root, ScriptingLivenessState* state);
void scripting_liveness_calculation_from_statics(ScriptingLivenessState* state);
void scripting_liveness_calculation_end(ScriptingLivenessState* state);
// Does not return: the exception unwinds into the managed caller.
[[noreturn]] void scripting_raise_exception(ScriptingExceptionPtr exception);

// Managed stack traces for the log: the log preprocessor MonoManager installs.
void ExtractStacktrace(const char* message, core::string& strippedStacktrace, core::string& stacktrace, int errorNum,
                       core::string& file, int& line, int mode, int instanceID);
void PostprocessStacktrace(const char* stacktrace, core::string& processed);

struct StackTraceInfo
{
    core::string message;
    core::string processedStackTrace;
    core::string stackTrace;
    int errorNum = 0;
    core::string file;
    int line = 0;
};
void scripting_stack_trace_info_for(ScriptingExceptionPtr exception, StackTraceInfo& info);

template <class Container> void scripting_class_get_fields(ScriptingClassPtr klass, Container& fields)
{
    void* iterator = nullptr;
    while (ScriptingFieldPtr field = scripting_class_iterate_fields(klass, &iterator))
        fields.push_back(field);
}
