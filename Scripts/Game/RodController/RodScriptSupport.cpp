/*
 * Parses integers out of runtime strings, compares strings and wraps a few engine calls for the
 * rod scripts. Both public parsers run through ParseUnits, which reads the UTF-16 units in place,
 * and they write to the caller's output only once everything has parsed.
 */
#include "Scripts/Game/RodController/RodScriptSupport.h"

#include "Scripts/Engine/Core/CoreClasses.h"
#include "Scripts/Engine/Core/Logging.h"

#include "corvid/ClassLibrary.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace rod_scripts
{
namespace
{
// The range from tab to carriage return covers codes 9 to 13. Other Unicode spaces are not skipped
// and make the number fail to parse.
bool IsSpace(char16_t c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

bool ParseUnits(const char16_t* units, int32_t length, int32_t& value)
{
    int32_t i = 0;
    while (i < length && IsSpace(units[i]))
        ++i;
    bool negative = false;
    if (i < length && (units[i] == u'+' || units[i] == u'-'))
        negative = units[i++] == u'-';
    const int32_t digitsStart = i;
    // Held in 64 bits and checked after each digit, so it cannot overflow however long the text
    // is. The limit is one above INT32_MAX to admit "-2147483648"; "2147483648" without the sign
    // passes here and is refused by the range check below.
    int64_t magnitude = 0;
    for (; i < length && units[i] >= u'0' && units[i] <= u'9'; ++i)
    {
        magnitude = magnitude * 10 + (units[i] - u'0');
        if (magnitude > int64_t(INT32_MAX) + 1)
            return false;
    }
    // Catches empty text, blanks alone and a lone sign.
    if (i == digitsStart)
        return false;
    while (i < length && IsSpace(units[i]))
        ++i;
    if (i != length)
        return false;
    const int64_t result = negative ? -magnitude : magnitude;
    if (result > INT32_MAX || result < INT32_MIN)
        return false;
    value = int32_t(result);
    return true;
}
} // namespace

bool ParseInt32(const corvid::String* text, int32_t& value)
{
    return text && ParseUnits(text->Chars(), text->length, value);
}

bool ParseFirstInt32s(const corvid::String* text, char16_t separator, int count, int32_t* values)
{
    if (!text || count <= 0)
        return false;
    // Parts collect here first so that a failure midway leaves the caller's values unchanged; its
    // size limits count to 8.
    int32_t parsed[8];
    if (count > int(sizeof(parsed) / sizeof(parsed[0])))
        return false;
    const char16_t* units = text->Chars();
    int32_t start = 0;
    for (int part = 0; part < count; ++part)
    {
        // After the last part start is length + 1: "1,2" asked for three parts stops here with
        // start 4 and length 3. "1,2," has start equal to length, and its empty third part fails
        // in ParseUnits instead. Text after the requested parts is ignored.
        if (start > text->length)
            return false; // fewer parts than asked for
        int32_t end = start;
        while (end < text->length && units[end] != separator)
            ++end;
        if (!ParseUnits(units + start, end - start, parsed[part]))
            return false;
        start = end + 1;
    }
    std::memcpy(values, parsed, sizeof(int32_t) * size_t(count));
    return true;
}

bool Equals(const corvid::String* text, const char* utf8)
{
    return text && utf8 && corvid::ToUTF8(text) == utf8;
}

bool Equals(const corvid::String* a, const corvid::String* b)
{
    // Unlike the UTF-8 overload, two nulls are equal here.
    if (!a || !b)
        return a == b;
    return a->length == b->length && std::memcmp(a->Chars(), b->Chars(), sizeof(char16_t) * size_t(a->length)) == 0;
}

float GameTime()
{
    return OrreryEngine::Time::get_time();
}

bool IsEditor()
{
    return OrreryEngine::Application::get_isEditor();
}

void KeepOnSceneLoad(corvid::Object* object)
{
    typedef void (*Keep)(corvid::Object*);
    // Looked up by its full signature on each call; the result is null when nothing is bound under
    // that name.
    const Keep keep = reinterpret_cast<Keep>(
        corvid_resolve_internal_call("OrreryEngine.Object::DontDestroyOnLoad(OrreryEngine.Object)"));
    if (keep)
        keep(object);
}

void Log(const char* format, ...)
{
    char line[512];
    va_list args;
    va_start(args, format);
    // The size bound cuts a long line short and still leaves it terminated for NewString.
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    OrreryEngine::Debug::Log(corvid::NewString(line));
}
} // namespace rod_scripts
