// Temporary stand-in: prints every entry to standard output.
#include "Runtime/Logging/LogAssert.h"
#include <cstdio>

void DebugStringToFile(const char* message, int, const char* file, int line, int, int, int, LogCallback)
{
    printf("%s\n(Filename: %s Line: %i)\n\n", message, file, line);
    fflush(stdout);
}

void printf_consolev(LogType, const char* format, va_list args)
{
    vprintf(format, args);
    fflush(stdout);
}

void printf_console(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    printf_consolev(kLogTypeConsole, format, args);
    va_end(args);
}
