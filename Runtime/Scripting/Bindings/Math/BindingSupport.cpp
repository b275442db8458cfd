/*
 * Registers a native function under its request cut before the first "(": "A::B(int)" becomes
 * "A::B", and a request without one is kept whole.
 */
#include "Runtime/Scripting/Bindings/Math/BindingSupport.h"

#include <string>

namespace binding_support
{
void AddInternalCall(const char* request, const void* function)
{
    const std::string text(request);
    scripting_add_internal_call(text.substr(0, text.find('(')).c_str(), function);
}
} // namespace binding_support
