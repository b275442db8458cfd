/*
 * Resolves a dotted field path to one byte offset from the start of a script object, then writes
 * floats at that offset with no further lookup. CanBindFloatValue splits the path and hands the
 * names to CalculateOffset, which recurses one name at a time, looking the field up with FindField
 * and adding its offset. The sum and the last field's type code land in the PropertyAccessor that
 * a PropertyScript copies. SetValue does not check the target's class, so a binding must be used
 * with objects of the layout it was made from.
 */
#include "Runtime/Director/Core/PropertyAccessor.h"

#include "Runtime/Scripting/Bridge/ScriptingBackend.h"
#include "Runtime/Utilities/Word.h"

#include <cstring>

namespace property_accessor_detail
{
const uint32_t kFieldStatic = 0x10;
// An inline value's field offsets count an object header it does not have.
const int32_t kObjectHeaderSize = 16;

bool IsStopClass(ScriptingClassPtr klass)
{
    const char* nameSpace = scripting_class_get_namespace(klass);
    const char* name = scripting_class_get_name(klass);
    if (nameSpace == nullptr || name == nullptr)
        return false;
    return (std::strcmp(nameSpace, "OrreryEngine.Playables") == 0 && std::strcmp(name, "PlayableBehaviour") == 0) ||
           (std::strcmp(nameSpace, "OrreryEngine") == 0 && std::strcmp(name, "ScriptableObject") == 0);
}

ScriptingFieldPtr FindField(ScriptingClassPtr klass, const core::string& name)
{
    // Derived classes are searched first, so a field that hides a base field of the same name
    // wins. The walk ends before a stop class's own fields are read, so those and its parents'
    // cannot be bound.
    for (; klass != nullptr && !IsStopClass(klass); klass = scripting_class_get_parent(klass))
    {
        dynamic_array<ScriptingFieldPtr> fields(kMemTempAlloc);
        scripting_class_get_fields(klass, fields);
        for (ScriptingFieldPtr field : fields)
        {
            if ((scripting_field_get_flags(field) & kFieldStatic) != 0)
                continue; // not stored in the object
            const char* fieldName = scripting_field_get_name(field);
            if (fieldName != nullptr && name == fieldName)
                return field;
        }
    }
    return nullptr;
}
} // namespace property_accessor_detail

bool PropertyAccessor::CanBindFloatValue(const char* path, ScriptingObjectPtr object, PropertyAccessor& result)
{
    if (path == nullptr || object == nullptr)
        return false;
    dynamic_array<core::string> names(kMemTempAlloc);
    Split(core::string(path), '.', names);
    if (names.empty())
        return false;
    return CalculateOffset(0, names, 0, object, nullptr, result);
}

bool PropertyAccessor::CalculateOffset(int32_t offset, dynamic_array<core::string>& names, size_t first,
                                       ScriptingObjectPtr object, ScriptingFieldPtr enclosing, PropertyAccessor& result)
{
    using namespace property_accessor_detail;
    ScriptingClassPtr klass = enclosing == nullptr
                                  ? scripting_object_get_class(object)
                                  : scripting_type_get_class_or_element_class(scripting_field_get_type(enclosing));
    ScriptingFieldPtr field = FindField(klass, names[first]);
    if (field == nullptr)
        return false;
    offset += int32_t(scripting_field_get_offset(field));
    // A struct field at 24 whose inner field is reported at 20 gives 24 + 20 - 16 = 28.
    if (enclosing != nullptr)
        offset -= kObjectHeaderSize;
    const int type = scripting_type_get_type(scripting_field_get_type(field));
    if (first + 1 < names.size())
    {
        // Offsets add up only through inline storage: a reference field's target
        // lies elsewhere, and summing on would write outside the object.
        if (type != kTypeValueType)
            return false;
        return CalculateOffset(offset, names, first + 1, object, field, result);
    }
    // Filled in even when the type is refused below, so the result may be used only after a true
    // return.
    result.m_Type = type;
    result.m_Offset = offset;
    return type == kTypeBoolean || type == kTypeSingle || type == kTypeDouble;
}

void PropertyScript::SetValue(ScriptingObjectPtr target, float value) const
{
    if (target == nullptr)
        return;
    uint8_t* address = reinterpret_cast<uint8_t*>(target) + m_Offset;
    switch (m_Type)
    {
    case PropertyAccessor::kTypeSingle:
        std::memcpy(address, &value, sizeof(value));
        break;
    case PropertyAccessor::kTypeDouble:
    {
        const double wide = value;
        std::memcpy(address, &wide, sizeof(wide));
        break;
    }
    // Written as one byte: 0.5f and -0.5f store 1, while 0.001f and NaN fail both tests and store
    // 0.
    case PropertyAccessor::kTypeBoolean:
        *address = (value > 0.001f || value < -0.001f) ? 1 : 0;
        break;
    // A default-constructed accessor has type 0 and ends here with nothing written.
    default:
        break;
    }
}
