#include "Runtime/Core/Callbacks/CallbackArray.h"

#include "Runtime/Logging/LogAssert.h"

namespace callback_array_detail
{
void ReportCallbackArrayFull()
{
    ErrorString("Callback registration failed. Increase kMaxCallback.");
}

void ReportNullCallback()
{
    ErrorString("Callback registration failed: no function given.");
}
} // namespace callback_array_detail
