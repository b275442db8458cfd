#pragma once
// Binding of a dotted field path of a managed script object to a field type
// and a byte offset, once, and writes of float values through it every frame:
//
//   PropertyAccessor accessor;
//   if (PropertyAccessor::CanBindFloatValue("m_Settings.m_Strength", object, accessor))
//   {
//       PropertyScript property(accessor);
//       property.SetValue(object, 0.5f);          // one type test and one store
//   }
//
// Every field of a path but the last must be of a value type (stored inline),
// so the offset always lies inside the object. Main thread only.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Scripting/ScriptingTypes.h"

#include <cstdint>

struct ScriptingField;
typedef ScriptingField* ScriptingFieldPtr;

class PropertyAccessor
{
public:
    // Element type codes of the common language infrastructure.
    enum : int32_t
    {
        kTypeBoolean = 2,
        kTypeSingle = 12,
        kTypeDouble = 13,
        kTypeValueType = 17
    };

    static bool CanBindFloatValue(const char* path, ScriptingObjectPtr object, PropertyAccessor& result);
    static bool CalculateOffset(int32_t offset, dynamic_array<core::string>& names, size_t first,
                                ScriptingObjectPtr object, ScriptingFieldPtr enclosing, PropertyAccessor& result);
    void Clear() {}

    int32_t m_Type = 0;
    int32_t m_Offset = 0;
};

class PropertyScript
{
public:
    explicit PropertyScript(const PropertyAccessor& accessor) : m_Type(accessor.m_Type), m_Offset(accessor.m_Offset) {}
    void SetValue(ScriptingObjectPtr target, float value) const;

    int32_t m_Type;
    int32_t m_Offset;
};
