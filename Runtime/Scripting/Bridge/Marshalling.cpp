/*
 * Raises the managed exceptions for unusable internal-call arguments and checks an array's element
 * layout before ArrayMarshaller views its storage in place.
 */
#include "Runtime/Scripting/Bridge/Marshalling.h"

#include "Runtime/Scripting/Bridge/ScriptingExceptions.h"

namespace Marshalling
{
ScriptingExceptionPtr CreateNullExceptionForOrreryEngineObject(ScriptingObjectPtr object)
{
    return Scripting::CreateNullExceptionObject(object);
}

void RaiseNullReceiver()
{
    Scripting::RaiseNullException("%s", "");
}

namespace marshalling_detail
{
bool CheckArrayElements(ScriptingArrayPtr array, ScriptingClassPtr expectedElementClass, size_t nativeSize,
                        bool nativeIsReference)
{
    // Null returns before the class queries, so ToContainer gives an empty view instead of
    // raising.
    if (!array)
        return false;
    ScriptingClassPtr elementClass = scripting_array_element_class(array);
    const int elementSize = scripting_array_element_size(array);
    // A value-type element of another size, or references read as values (or
    // the reverse), would make the view read outside the array or forge pointers.
    const bool elementIsReference = elementClass && !scripting_class_is_valuetype(elementClass);
    // Size and kind alone let some mismatches through: an Int32 array read as float passes, both
    // being 4-byte values, and only the expected class below tells them apart. Read as 8-byte
    // references it fails on both counts.
    if (!elementClass || size_t(elementSize) != nativeSize || elementIsReference != nativeIsReference)
        Scripting::RaiseArgumentException("An array of %s (%d bytes an element) cannot be read as %u-byte %s elements",
                                          elementClass ? scripting_class_get_name(elementClass) : "(unknown)",
                                          elementSize, unsigned(nativeSize), nativeIsReference ? "reference" : "value");
    if (expectedElementClass && elementClass != expectedElementClass)
        Scripting::RaiseArgumentException("An array of %s was passed where an array of %s is expected",
                                          scripting_class_get_name(elementClass),
                                          scripting_class_get_name(expectedElementClass));
    // The emptiness test comes last, so an empty array of the wrong type still raises.
    return scripting_array_length(array) != 0;
}
} // namespace marshalling_detail
} // namespace Marshalling
