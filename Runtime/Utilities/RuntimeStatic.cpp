/*
 * Holds the helpers of RuntimeStatic that do not depend on its template arguments: copying a name
 * into a fixed buffer and logging a failed allocation.
 */
#include "Runtime/Utilities/RuntimeStatic.h"

#include "Runtime/Logging/LogAssert.h"

#include <cstring>

namespace runtime_static_detail
{
void CopyName(char (&destination)[kNameCapacity], const char* source)
{
    if (source == nullptr)
        source = "";
    // Bounded to 31, so the terminator below always has a place.
    size_t length = strnlen(source, kNameCapacity - 1);
    memcpy(destination, source, length);
    destination[length] = '\0';
}

void ReportAllocationFailure(const char* areaName, const char* objectName, size_t size)
{
    ErrorStringMsg("RuntimeStatic could not allocate %zu bytes for '%s' '%s'", size, areaName, objectName);
}
} // namespace runtime_static_detail
