#include "Runtime/Core/Containers/DynamicArray.h"

#include "Runtime/Logging/LogAssert.h"

namespace dynamic_array_detail
{
void ReportSizeOverflow()
{
    ErrorString("dynamic_array size exceeds the largest supported size; the array is left unchanged");
}
} // namespace dynamic_array_detail
