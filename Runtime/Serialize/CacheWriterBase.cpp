/*
 * Fallbacks for sinks without header rewriting or directly addressable memory: the first reports
 * failure, the second logs an error and returns null.
 */
#include "Runtime/Serialize/CacheWriterBase.h"

#include "Runtime/Logging/LogAssert.h"

bool CacheWriterBase::WriteHeaderAndCloseFile(void*, size_t, size_t)
{
    return false;
}

void* CacheWriterBase::GetAddressOfMemory()
{
    ErrorString("GetAddressOfMemory called on CacheWriterBase which does not support it");
    return nullptr;
}
