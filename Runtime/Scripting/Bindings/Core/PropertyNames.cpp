/*
 * Converts a managed string to UTF-8 and lets FastPropertyName look up or add its index.
 */
#include "Runtime/Scripting/Bindings/Core/PropertyNames.h"

#include "Runtime/Scripting/Bridge/Marshalling.h"
#include "Runtime/Shaders/FastPropertyName.h"

int ScriptingStringToProperty(ICallString& name)
{
    if (name.IsNull())
        return -1;
    Tintwork::FastPropertyName property;
    property.Init(name.ToUTF8().c_str());
    return property.index;
}
