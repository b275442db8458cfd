// The metadata getters of the corvid C interface and the start-up settings.
#include "Platform/ManagedRuntime/RuntimeInternal.h"

#include "Runtime/Logging/LogAssert.h"
#include "corvid/Heap.h"

#include <cstring>

namespace corvid
{
namespace
{
struct StartupSettings
{
    std::string configuration;
    std::string configDirectory;
    std::string dataDirectory;
    std::vector<std::string> arguments;
    int32_t unhandledExceptionPolicy = 0;
};

// Created on first use and not deleted, so the reference stays valid during process exit. The
// initialisation is thread-safe, but access to the fields takes no lock.
StartupSettings& Settings()
{
    static StartupSettings* settings = new StartupSettings();
    return *settings;
}

// Appends to name without clearing it, and calls itself for element, declaring and argument
// classes. An array of Inner, nested in Outer of namespace Ns, gives "Ns.Outer/Inner[]"; generic
// arguments give "Ns.Box<Ns.A,Ns.B>". klass must not be null.
void AppendTypeName(std::string& name, const Class* klass)
{
    // An array class without an element class falls through and is written under its own name.
    if (klass->IsArray() && klass->elementClass)
    {
        AppendTypeName(name, klass->elementClass);
        name += "[]";
        return;
    }
    // The namespace comes from the outermost class alone; a nested class's own nameSpace is not
    // read. For that outermost class it must be a string, possibly empty, since it is
    // dereferenced.
    if (klass->declaringType)
    {
        AppendTypeName(name, klass->declaringType);
        name += "/";
    }
    else if (*klass->nameSpace)
    {
        name += klass->nameSpace;
        name += ".";
    }
    name += klass->name;
    if (klass->genericArgumentCount > 0)
    {
        name += "<";
        for (uint32_t i = 0; i < klass->genericArgumentCount; ++i)
        {
            if (i > 0)
                name += ",";
            AppendTypeName(name, klass->genericArguments[i]);
        }
        name += ">";
    }
}

// Walks one of a class's own lists with the caller's iterator: the iterator
// holds the index of the next entry plus one.
template <class T> T* NextOf(T* items, uint32_t count, void** iterator)
{
    if (!iterator)
        return nullptr;
    const uintptr_t next = reinterpret_cast<uintptr_t>(*iterator);
    // With two entries and *iterator starting at null, the calls store 1, then 2, then return
    // null. The iterator is not reset at the end, so later calls keep returning null until the
    // caller clears it.
    if (next >= count)
        return nullptr;
    *iterator = reinterpret_cast<void*>(next + 1);
    return &items[next];
}
} // namespace
} // namespace corvid

using corvid::Class;

extern "C"
{
    void corvid_set_config(const char* configuration)
    {
        // The text is copied, so the caller's buffer need not outlive the call; null is stored as
        // an empty string.
        corvid::Settings().configuration = configuration ? configuration : "";
    }

    void corvid_set_config_dir(const char* directory)
    {
        corvid::Settings().configDirectory = directory ? directory : "";
    }

    void corvid_set_data_dir(const char* directory)
    {
        corvid::Settings().dataDirectory = directory ? directory : "";
    }

    // Replaces any earlier list. A null argv leaves it empty, and a null entry becomes "" so that
    // the arguments after it keep their positions. The last parameter is ignored.
    void corvid_set_commandline_arguments(int argc, const char* const* argv, const char*)
    {
        std::vector<std::string>& arguments = corvid::Settings().arguments;
        arguments.clear();
        for (int i = 0; argv && i < argc; ++i)
            arguments.emplace_back(argv[i] ? argv[i] : "");
    }

    void corvid_runtime_unhandled_exception_policy_set(int32_t policy)
    {
        corvid::Settings().unhandledExceptionPolicy = policy;
    }

    // A null type gives null, and the class, method and field getters that follow mostly do
    // likewise, with 0 or false where no pointer is returned. The const_cast is there because the
    // runtime's own links are const while the C interface hands out plain pointers.
    CorvidClass* corvid_class_from_type(CorvidType* type)
    {
        return type ? const_cast<CorvidClass*>(type->klass) : nullptr;
    }

    // Returns the class's own string, which the caller must not free, unlike the buffer from
    // corvid_type_get_name.
    const char* corvid_class_get_name(CorvidClass* klass)
    {
        return klass ? klass->name : nullptr;
    }

    const char* corvid_class_get_namespace(CorvidClass* klass)
    {
        return klass ? klass->nameSpace : nullptr;
    }

    // Points into the image's string, so it holds only as long as that string is alive and
    // unchanged.
    const char* corvid_class_get_assemblyname(CorvidClass* klass)
    {
        return klass && klass->image ? klass->image->name.c_str() : nullptr;
    }

    CorvidClass* corvid_class_get_parent(CorvidClass* klass)
    {
        return klass ? const_cast<CorvidClass*>(klass->parent) : nullptr;
    }

    CorvidClass* corvid_class_get_declaring_type(CorvidClass* klass)
    {
        return klass ? const_cast<CorvidClass*>(klass->declaringType) : nullptr;
    }

    CorvidImage* corvid_class_get_image(CorvidClass* klass)
    {
        return klass ? const_cast<CorvidImage*>(klass->image) : nullptr;
    }

    // The type is embedded in the class: nothing is allocated, repeated calls give the same
    // address, and it lives as long as the class.
    CorvidType* corvid_class_get_type(CorvidClass* klass)
    {
        return klass ? &klass->byValType : nullptr;
    }

    uint32_t corvid_class_get_flags(CorvidClass* klass)
    {
        return klass ? klass->flags : 0;
    }

    int32_t corvid_class_instance_size(CorvidClass* klass)
    {
        return klass ? int32_t(klass->instanceSize) : 0;
    }

    // Null also for a class that has no enumBaseClass.
    CorvidType* corvid_class_enum_basetype(CorvidClass* klass)
    {
        return klass && klass->enumBaseClass ? const_cast<CorvidType*>(&klass->enumBaseClass->byValType) : nullptr;
    }

    corvid_bool corvid_class_is_valuetype(CorvidClass* klass)
    {
        return klass && klass->IsValueType();
    }

    corvid_bool corvid_class_is_enum(CorvidClass* klass)
    {
        return klass && klass->IsEnum();
    }

    // Tests a bit of kind, not of the flags that corvid_class_get_flags returns; the generic and
    // inflated tests do the same.
    corvid_bool corvid_class_is_abstract(CorvidClass* klass)
    {
        return klass && (klass->kind & corvid::kClassAbstract) != 0;
    }

    corvid_bool corvid_class_is_interface(CorvidClass* klass)
    {
        return klass && klass->IsInterface();
    }

    corvid_bool corvid_class_is_generic(CorvidClass* klass)
    {
        return klass && (klass->kind & corvid::kClassGenericDefinition) != 0;
    }

    corvid_bool corvid_class_is_inflated(CorvidClass* klass)
    {
        return klass && (klass->kind & corvid::kClassInflated) != 0;
    }

    // Searches the class first and then its parents, so a field hides one of the same name further
    // up. The match is exact and case-sensitive.
    CorvidField* corvid_class_get_field_from_name(CorvidClass* klass, const char* name)
    {
        if (!name)
            return nullptr;
        for (const Class* c = klass; c; c = c->parent)
            for (uint32_t i = 0; i < c->fieldCount; ++i)
                if (std::strcmp(c->fields[i].name, name) == 0)
                    return const_cast<CorvidField*>(&c->fields[i]);
        return nullptr;
    }

    // Lists the class's own methods only; to include inherited ones, the caller repeats the walk
    // on each parent with a fresh iterator.
    CorvidMethod* corvid_class_get_methods(CorvidClass* klass, void** iterator)
    {
        return klass ? const_cast<CorvidMethod*>(corvid::NextOf(klass->methods, klass->methodCount, iterator))
                     : nullptr;
    }

    CorvidField* corvid_class_get_fields(CorvidClass* klass, void** iterator)
    {
        return klass ? const_cast<CorvidField*>(corvid::NextOf(klass->fields, klass->fieldCount, iterator)) : nullptr;
    }

    CorvidClass* corvid_class_get_nested_types(CorvidClass* klass, void** iterator)
    {
        if (!klass)
            return nullptr;
        // Nested classes may be registered while this walks: count first (see PublishNested).
        const uint32_t count = __atomic_load_n(&klass->nestedTypeCount, __ATOMIC_ACQUIRE);
        // With the count already read, the array loaded here is at least as recent, provided the
        // writer publishes the array before the count. Read the other way round, an old, shorter
        // array could be indexed with a newer count.
        const Class* const* nested =
            corvid::NextOf(__atomic_load_n(&klass->nestedTypes, __ATOMIC_ACQUIRE), count, iterator);
        // The list holds class pointers and NextOf returns the address of an entry, hence the
        // extra dereference.
        return nested ? const_cast<CorvidClass*>(*nested) : nullptr;
    }

    // No null check happens here: the arguments go to FindMethod as they are, and its rules decide
    // the result.
    CorvidMethod* corvid_class_get_method_from_name(CorvidClass* klass, const char* name, int32_t parameterCount)
    {
        return const_cast<CorvidMethod*>(corvid::runtime::FindMethod(klass, name, parameterCount));
    }

    const char* corvid_method_get_name(CorvidMethod* method)
    {
        return method ? method->name : nullptr;
    }

    CorvidClass* corvid_method_get_class(CorvidMethod* method)
    {
        return method ? const_cast<CorvidClass*>(method->klass) : nullptr;
    }

    int32_t corvid_method_get_param_count(CorvidMethod* method)
    {
        return method ? method->parameterCount : 0;
    }

    // Indexes start at 0 and exclude the return type: with two parameters, 0 and 1 are valid and 2
    // gives null.
    CorvidType* corvid_method_get_param(CorvidMethod* method, int32_t index)
    {
        if (!method || index < 0 || index >= method->parameterCount)
            return nullptr;
        // type is called to obtain the descriptor, not read as a plain pointer.
        return const_cast<CorvidType*>(method->parameters[index].type());
    }

    const char* corvid_method_get_param_name(CorvidMethod* method, int32_t index)
    {
        if (!method || index < 0 || index >= method->parameterCount)
            return nullptr;
        return method->parameters[index].name;
    }

    CorvidType* corvid_method_get_return_type(CorvidMethod* method)
    {
        // returnType is a function too, so it is tested before the call; a method without one
        // gives null.
        return method && method->returnType ? const_cast<CorvidType*>(method->returnType()) : nullptr;
    }

    corvid_bool corvid_method_is_instance(CorvidMethod* method)
    {
        return method && method->IsInstance();
    }

    corvid_bool corvid_method_is_generic(CorvidMethod* method)
    {
        return method && (method->kind & corvid::kMethodGenericDefinition) != 0;
    }

    corvid_bool corvid_method_is_inflated(CorvidMethod* method)
    {
        return method && (method->kind & corvid::kMethodInflated) != 0;
    }

    const char* corvid_field_get_name(CorvidField* field)
    {
        return field ? field->name : nullptr;
    }

    uint32_t corvid_field_get_flags(CorvidField* field)
    {
        return field ? field->flags : 0;
    }

    CorvidClass* corvid_field_get_parent(CorvidField* field)
    {
        return field ? const_cast<CorvidClass*>(field->parent) : nullptr;
    }

    uint32_t corvid_field_get_offset(CorvidField* field)
    {
        return field ? field->offset : 0;
    }

    CorvidType* corvid_field_get_type(CorvidField* field)
    {
        return field && field->type ? const_cast<CorvidType*>(field->type()) : nullptr;
    }

    // Copies field->size raw bytes, so value must have room for that many. An instance field, or a
    // static one with no address yet, gives false and leaves value untouched.
    corvid_bool corvid_field_static_get_value(CorvidField* field, void* value)
    {
        if (!field || !value || !(field->flags & corvid::kFieldStatic) || !field->staticAddress)
            return false;
        std::memcpy(value, field->staticAddress, field->size);
        return true;
    }

    int32_t corvid_type_get_type(CorvidType* type)
    {
        // Null maps to kTypeEnd, so the result is still one of the type codes.
        return type ? int32_t(type->code) : int32_t(corvid::kTypeEnd);
    }

    corvid_bool corvid_type_is_byref(CorvidType* type)
    {
        return type && type->byRef;
    }

    CorvidClass* corvid_type_get_class_or_element_class(CorvidType* type)
    {
        if (!type || !type->klass)
            return nullptr;
        // Takes off one array level only: for an array of arrays the result is the inner array
        // class.
        const Class* klass = type->klass->IsArray() ? type->klass->elementClass : type->klass;
        return const_cast<CorvidClass*>(klass);
    }

    // Returns a new buffer of which no pointer is kept here, so releasing it falls to the caller.
    // Null means a missing type or class, or a failed allocation.
    char* corvid_type_get_name(CorvidType* type)
    {
        if (!type || !type->klass)
            return nullptr;
        std::string name;
        corvid::AppendTypeName(name, type->klass);
        if (type->byRef)
            name += "&";
        // The extra byte holds the terminator, which the memcpy below copies along with the text.
        char* result = static_cast<char*>(corvid::heap::AllocateNative(name.size() + 1));
        if (result)
            std::memcpy(result, name.c_str(), name.size() + 1);
        return result;
    }

    CorvidClass* corvid_class_from_system_type(CorvidReflectionType* type)
    {
        // Two links are followed, from reflection object to type to class, and the first is
        // checked before the second is read.
        return type && type->type ? const_cast<CorvidClass*>(type->type->klass) : nullptr;
    }
}
