#pragma once
// The corvid C interface: what the engine's scripting layer calls.
//
//   corvid::AddAssembly("OrreryEngine.dll", PopulateEngine);          // before corvid_init
//   corvid::AddAssembly("OrreryEngine.CoreModule.dll", PopulateCore);
//   CorvidDomain* domain = corvid_init("CORVID Root Domain");         // null: start failed
//   CorvidImage* image = corvid_assembly_get_image(corvid_domain_assembly_open(domain, "OrreryEngine.dll"));
//   CorvidClass* klass = corvid_class_from_name(image, "OrreryEngine", "Camera");
//   CorvidException* exception = nullptr;
//   CorvidObject* result = corvid_runtime_invoke(method, target, args, &exception);
//   corvid_shutdown();
//
// Arguments of corvid_runtime_invoke: a value type's address, a reference's
// object itself, a by-reference parameter's address. Results are objects, value
// types boxed (value at byte 16), null for void methods. Texts returned as
// `const char*` are the runtime's; texts returned as `char*` are freed with corvid_free.
#include "corvid/CorvidTypes.h"
#include "corvid/HeapApi.h"

#include <cstddef>
#include <cstdint>

namespace corvid
{
// Fills an assembly's image with its classes (corvid/ClassBuilder.h).
typedef void (*PopulateAssembly)(Image* image);
// Names an assembly the runtime provides. "OrreryEngine.dll" always takes
// index 0 and "OrreryEngine.CoreModule.dll" index 1, others follow in call
// order; corvid_init fails without those two. Called before corvid_init the
// assembly is populated by it, afterwards at once. A second registration of a
// name is refused (false, logged).
bool AddAssembly(const char* name, PopulateAssembly populate);
// Clears the assembly list (for tests that start the runtime differently).
void ClearAssemblies();
} // namespace corvid

extern "C"
{
    // Start-up and shut-down. corvid_init starts the heap, registers the class
    // library and populates the assemblies; it returns null (logged) when the
    // heap cannot start, a core assembly is missing or a class fails to register.
    CorvidDomain* corvid_init(const char* friendlyName);
    void corvid_shutdown(void);
    void corvid_set_config(const char* configuration);
    void corvid_set_config_dir(const char* directory);
    void corvid_set_data_dir(const char* directory);
    void corvid_set_commandline_arguments(int argc, const char* const* argv, const char* baseDirectory);
    void corvid_runtime_unhandled_exception_policy_set(int32_t policy);

    CorvidDomain* corvid_domain_get(void);
    // Null when no assembly of that name is registered.
    CorvidAssembly* corvid_domain_assembly_open(CorvidDomain* domain, const char* name);
    CorvidImage* corvid_assembly_get_image(CorvidAssembly* assembly);
    CorvidImage* corvid_get_corlib(void);
    const char* corvid_image_get_name(CorvidImage* image);

    // Classes. Names are exact and case-sensitive; generic definitions carry
    // their arity ("List`1"). Nested classes are found through their declaring class.
    CorvidClass* corvid_class_from_name(CorvidImage* image, const char* nameSpace, const char* name);
    CorvidClass* corvid_class_from_type(CorvidType* type);
    const char* corvid_class_get_name(CorvidClass* klass);
    const char* corvid_class_get_namespace(CorvidClass* klass);
    const char* corvid_class_get_assemblyname(CorvidClass* klass);
    CorvidClass* corvid_class_get_parent(CorvidClass* klass);
    CorvidClass* corvid_class_get_declaring_type(CorvidClass* klass);
    CorvidImage* corvid_class_get_image(CorvidClass* klass);
    CorvidType* corvid_class_get_type(CorvidClass* klass);
    uint32_t corvid_class_get_flags(CorvidClass* klass);
    // Bytes of an instance, header included (a value type's box).
    int32_t corvid_class_instance_size(CorvidClass* klass);
    // Bytes an element of this class takes in an array: 8 for references.
    int32_t corvid_class_array_element_size(CorvidClass* klass);
    CorvidType* corvid_class_enum_basetype(CorvidClass* klass);
    corvid_bool corvid_class_is_valuetype(CorvidClass* klass);
    corvid_bool corvid_class_is_enum(CorvidClass* klass);
    corvid_bool corvid_class_is_abstract(CorvidClass* klass);
    corvid_bool corvid_class_is_interface(CorvidClass* klass);
    corvid_bool corvid_class_is_generic(CorvidClass* klass);
    corvid_bool corvid_class_is_inflated(CorvidClass* klass);
    // True when klass is parent, derives from it, or (checkInterfaces) implements it.
    corvid_bool corvid_class_is_subclass_of(CorvidClass* klass, CorvidClass* parent, corvid_bool checkInterfaces);
    // True when parent is klass or one of its base classes.
    corvid_bool corvid_class_has_parent(CorvidClass* klass, CorvidClass* parent);
    corvid_bool corvid_class_has_attribute(CorvidClass* klass, CorvidClass* attributeClass);
    // Fields of the class and its parents, the class's own first.
    CorvidField* corvid_class_get_field_from_name(CorvidClass* klass, const char* name);
    // Iterate what the class itself declares, in declaration order: start with
    // *iterator null, stop at a null result.
    CorvidMethod* corvid_class_get_methods(CorvidClass* klass, void** iterator);
    CorvidField* corvid_class_get_fields(CorvidClass* klass, void** iterator);
    CorvidClass* corvid_class_get_nested_types(CorvidClass* klass, void** iterator);
    // The first method of that name and parameter count (-1: any) in the class or its parents.
    CorvidMethod* corvid_class_get_method_from_name(CorvidClass* klass, const char* name, int32_t parameterCount);

    const char* corvid_method_get_name(CorvidMethod* method);
    CorvidClass* corvid_method_get_class(CorvidMethod* method);
    int32_t corvid_method_get_param_count(CorvidMethod* method);
    // Null for an index out of range or a type that is not registered.
    CorvidType* corvid_method_get_param(CorvidMethod* method, int32_t index);
    // The parameter's name; null for an index out of range or an unnamed parameter.
    const char* corvid_method_get_param_name(CorvidMethod* method, int32_t index);
    CorvidType* corvid_method_get_return_type(CorvidMethod* method);
    corvid_bool corvid_method_is_instance(CorvidMethod* method);
    corvid_bool corvid_method_is_generic(CorvidMethod* method);
    corvid_bool corvid_method_is_inflated(CorvidMethod* method);
    corvid_bool corvid_method_has_attribute(CorvidMethod* method, CorvidClass* attributeClass);

    const char* corvid_field_get_name(CorvidField* field);
    uint32_t corvid_field_get_flags(CorvidField* field);
    CorvidClass* corvid_field_get_parent(CorvidField* field);
    // Bytes from the object start, header included.
    uint32_t corvid_field_get_offset(CorvidField* field);
    CorvidType* corvid_field_get_type(CorvidField* field);
    // Copies a static field's value (an enum's named value included) to `value`,
    // which holds the field's size; false for an instance field.
    corvid_bool corvid_field_static_get_value(CorvidField* field, void* value);
    corvid_bool corvid_field_has_attribute(CorvidField* field, CorvidClass* attributeClass);

    // ECMA-335 element type code (corvid::TypeCode).
    int32_t corvid_type_get_type(CorvidType* type);
    corvid_bool corvid_type_is_byref(CorvidType* type);
    // The class of the type, or for an array its element class.
    CorvidClass* corvid_type_get_class_or_element_class(CorvidType* type);
    // Full name ("System.Int32", "OrreryEngine.Vector3[]", "Outer/Inner"); free with corvid_free.
    char* corvid_type_get_name(CorvidType* type);
    // The managed System.Type of the type, made once and kept.
    CorvidReflectionType* corvid_type_get_object(CorvidType* type);
    CorvidClass* corvid_class_from_system_type(CorvidReflectionType* type);

    // Objects. corvid_object_new runs the C++ default constructor only, not the
    // managed .ctor; corvid_runtime_object_init runs that.
    CorvidObject* corvid_object_new(CorvidClass* klass);
    CorvidClass* corvid_object_get_class(CorvidObject* object);
    // The address of a boxed value (byte 16).
    void* corvid_object_unbox(CorvidObject* object);
    CorvidObject* corvid_value_box(CorvidClass* valueClass, void* value);
    // The method that a call of `method` on the object runs: its override in
    // the object's class, or the method itself.
    CorvidMethod* corvid_object_get_virtual_method(CorvidObject* object, CorvidMethod* method);
    void corvid_runtime_object_init(CorvidObject* object);
    void corvid_runtime_object_init_exception(CorvidObject* object, CorvidException** exception);

    // Monitors (System.Threading.Monitor): re-entrant per thread. Exit by a
    // thread that does not hold the monitor raises SynchronizationLockException.
    void corvid_monitor_enter(CorvidObject* object);
    void corvid_monitor_exit(CorvidObject* object);

    // Invocation. An exception escaping the method is stored in *exception (or
    // logged when exception is null) and the result is null. For a value
    // type's instance method, target is the value's box (value at byte 16).
    CorvidObject* corvid_runtime_invoke(CorvidMethod* method, void* target, void** params, CorvidException** exception);
    // The arguments are objects; value-type parameters take the value of their box.
    CorvidObject* corvid_runtime_invoke_convert_args(CorvidMethod* method, void* target, CorvidObject** params,
                                                     int32_t paramCount, CorvidException** exception);

    // Strings: UTF-8 in, UTF-16 inside. Ill-formed UTF-8 becomes U+FFFD.
    CorvidString* corvid_string_new_wrapper(const char* text);
    CorvidString* corvid_string_new_len(const char* text, uint32_t byteCount);
    CorvidString* corvid_string_new_utf16(const uint16_t* units, int32_t count);
    uint16_t* corvid_string_chars(CorvidString* text);
    int32_t corvid_string_length(CorvidString* text);
    // UTF-8 copy; free with corvid_free.
    char* corvid_string_to_utf8(CorvidString* text);

    // Arrays: one dimension only.
    CorvidClass* corvid_array_class_get(CorvidClass* elementClass, uint32_t rank);
    CorvidArray* corvid_array_new(CorvidClass* elementClass, uintptr_t count);
    uintptr_t corvid_array_length(CorvidArray* array);
    int32_t corvid_array_element_size(CorvidClass* arrayClass);

    // Exceptions. corvid_raise_exception does not return: the exception unwinds
    // (as corvid::ManagedException) into the managed caller.
    [[noreturn]] void corvid_raise_exception(CorvidException* exception);
    CorvidException* corvid_exception_from_name_msg(CorvidImage* image, const char* nameSpace, const char* name,
                                                    const char* message);
    CorvidException* corvid_get_exception_argument_null(const char* parameterName);

    // Internal calls: the last registration of a name wins. Resolution tries the
    // request text exactly, then the text before its first "(".
    void corvid_add_internal_call(const char* name, const void* function);
    const void* corvid_resolve_internal_call(const char* request);
}
