/*
 * Turns printf-style formats, brace-numbered formats and byte counts into text. The printf-style
 * functions that return a string differ in result type and in how they take their arguments, but
 * share one helper that formats into a fixed stack buffer and copies the result out. Ordered
 * formats run one parsing pass twice, first to measure and then to write, so their output isn't
 * bound by that buffer. Non-negative byte counts pick a unit and then go through the printf path.
 */
#include "Runtime/Utilities/Format.h"

#include "Runtime/Allocator/MemoryMacros.h"

#include <cstdio>
#include <cstring>

namespace
{
const size_t kFormatBufferSize = 10240;
const int kFormatOrderedMaxArguments = 10;
const size_t kFormatOrderedStackBufferSize = 2000;

// A null format or a formatting error leaves result as it was, which is empty for the callers
// here.
void VFormatInto(core::basic_string<char>& result, const char* format, va_list args)
{
    if (format == nullptr)
        return;
    char buffer[kFormatBufferSize];
    int n = vsnprintf(buffer, sizeof(buffer), format, args);
    if (n < 0)
        return;
    // vsnprintf returns the length the full text needs, so 12000 has to be clamped to the 10239
    // characters really stored.
    size_t length = static_cast<size_t>(n) < sizeof(buffer) ? static_cast<size_t>(n) : sizeof(buffer) - 1;
    result.assign(buffer, length);
}

// One pass over an ordered format; writes into out when it is given and returns
// the length of the output either way.
size_t FormatOrderedPass(const char* format, const char* const* arguments, int argumentCount, char* out)
{
    size_t length = 0;
    auto emit = [&](const char* text, size_t count)
    {
        // The measuring pass has no buffer and only advances length; both passes must take the
        // same branches or the measured size is wrong.
        if (out != nullptr)
            memcpy(out + length, text, count);
        length += count;
    };

    const char* p = format;
    while (*p != 0)
    {
        if (p[0] == '{' && p[1] == '{')
        {
            emit("{", 1);
            p += 2;
            continue;
        }
        if (p[0] == '}' && p[1] == '}')
        {
            emit("}", 1);
            p += 2;
            continue;
        }
        // A single '}' also lands here and is copied as plain text.
        if (p[0] != '{')
        {
            emit(p, 1);
            ++p;
            continue;
        }

        // A placeholder runs to the next '}' (or the end of an unterminated format).
        const char* close = strchr(p + 1, '}');
        const char* end = close != nullptr ? close + 1 : p + strlen(p);
        // One digit is examined, so "{1:x}" selects argument 1 and the text up to the brace is
        // skipped.
        char first = p[1];
        if (first >= '0' && first <= '9')
        {
            int index = first - '0';
            // An index without an argument keeps its placeholder: with two arguments, "{5}" comes
            // out as "{5}".
            if (index < argumentCount)
                emit(arguments[index], strlen(arguments[index]));
            else
                emit(p, static_cast<size_t>(end - p));
        }
        p = end;
    }
    return length;
}
} // namespace

core::string VFormat(const char* format, va_list args)
{
    core::string result;
    VFormatInto(result, format, args);
    return result;
}

core::string Format(const char* format, ...)
{
    core::string result;
    va_list args;
    va_start(args, format);
    VFormatInto(result, format, args);
    va_end(args);
    return result;
}

core::string_with_label<kMemTempAlloc> FormatString(const char* format, ...)
{
    core::string_with_label<kMemTempAlloc> result;
    va_list args;
    va_start(args, format);
    VFormatInto(result, format, args);
    va_end(args);
    return result;
}

int VFormatBuffer(char* buffer, size_t size, const char* format, va_list args)
{
    // A null buffer is accepted with size 0, which lets a caller measure the text without storing
    // it.
    if (format == nullptr || (buffer == nullptr && size != 0))
        return -1;
    return vsnprintf(buffer, size, format, args);
}

core::string FormatOrdered(const char* format, ...)
{
    if (format == nullptr)
        return core::string();

    const char* arguments[kFormatOrderedMaxArguments];
    int argumentCount = 0;
    va_list args;
    va_start(args, format);
    // Ten arguments fill the array and end the loop, so a null after the tenth is not read.
    while (argumentCount < kFormatOrderedMaxArguments)
    {
        const char* argument = va_arg(args, const char*);
        if (argument == nullptr)
            break;
        arguments[argumentCount++] = argument;
    }
    va_end(args);

    if (argumentCount == 0)
        return core::string(format);

    size_t length = FormatOrderedPass(format, arguments, argumentCount, nullptr);
    char stackBuffer[kFormatOrderedStackBufferSize];
    char* buffer = stackBuffer;
    // No terminator is written and the string is built from pointer and length, so length bytes
    // are enough.
    if (length >= kFormatOrderedStackBufferSize)
        buffer = static_cast<char*>(ORRERY_MALLOC(kMemTempAlloc, length));
    FormatOrderedPass(format, arguments, argumentCount, buffer);
    core::string result(buffer, length, kMemString);
    if (buffer != stackBuffer)
        ORRERY_FREE(kMemTempAlloc, buffer);
    return result;
}

// Each unit takes over at half its size: 511 gives "511 B", 512 gives "0.5 KB" and 524288 gives
// "0.5 MB".
core::string_with_label<kMemTempAlloc> FormatBytes(int64_t bytes)
{
    if (bytes < 0)
        return core::string_with_label<kMemTempAlloc>("Unknown");
    if (bytes <= 511)
        return FormatString("%lld B", static_cast<long long>(bytes));
    if (bytes < 524288)
        return FormatString("%01.1f KB", bytes / 1024.0);
    // The integer division drops the partial kilobyte: 536870911 becomes 524287 KB and prints
    // "512.0 MB", while one byte more prints "0.50 GB".
    if (bytes <= 536870911)
        return FormatString("%01.1f MB", (bytes / 1024) / 1024.0);
    return FormatString("%01.2f GB", (bytes / 1048576) / 1024.0);
}
