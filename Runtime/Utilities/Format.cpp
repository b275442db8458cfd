#include "Runtime/Utilities/Format.h"
#include <cstdio>

namespace
{
const size_t kFormatBufferSize = 10240;
}

std::string VFormat(const char* format, va_list args)
{
    char buffer[kFormatBufferSize];
    vsnprintf(buffer, sizeof(buffer), format, args);
    return std::string(buffer);
}

std::string Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string result = VFormat(format, args);
    va_end(args);
    return result;
}

int VFormatBuffer(char* buffer, size_t size, const char* format, va_list args)
{
    return vsnprintf(buffer, size, format, args);
}
