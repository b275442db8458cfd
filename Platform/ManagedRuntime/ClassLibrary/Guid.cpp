/*
 * Reads GUID text into the sixteen bytes of a Guid, writes it back as lower-case hex and registers
 * the managed class over the same fields. ParseGuid and TryParseGuid share Parse, which accepts or
 * refuses the text; ParseGuid turns a refusal into an exception. FormatGuid wraps FormatGuidText
 * in a managed string. Nothing is kept between calls.
 */
#include "Platform/ManagedRuntime/ClassLibrary/Guid.h"

#include "corvid/ClassBuilder.h"

#include <cstdio>

namespace corvid
{
namespace
{
// Gives -1 for anything but a hex digit, so the caller can test both halves of a byte with a sign
// check.
int GuidHexValue(char16_t unit)
{
    if (unit >= u'0' && unit <= u'9')
        return unit - u'0';
    if (unit >= u'a' && unit <= u'f')
        return unit - u'a' + 10;
    if (unit >= u'A' && unit <= u'F')
        return unit - u'A' + 10;
    return -1;
}

bool IsGuidWhite(char16_t unit)
{
    return unit == 0x20 || (unit >= 0x09 && unit <= 0x0D);
}

// Clears value first and writes its parts only after all 32 digits are read, so a refused text
// leaves an all-zero Guid.
bool Parse(const String* text, Guid& value)
{
    value = Guid();
    if (!text)
        return false;
    const char16_t* units = text->Chars();
    int32_t begin = 0;
    int32_t end = text->length;
    while (begin < end && IsGuidWhite(units[begin]))
        ++begin;
    while (end > begin && IsGuidWhite(units[end - 1]))
        --end;
    const int32_t length = end - begin;
    const char16_t* p = units + begin;
    bool dashes = false;
    // The brackets must match as a pair; skipping the opening one lets 38 characters use the same
    // offsets as the bare 36.
    if (length == 38 && ((p[0] == u'{' && p[37] == u'}') || (p[0] == u'(' && p[37] == u')')))
        ++p, dashes = true;
    else if (length == 36)
        dashes = true;
    else if (length != 32)
        return false;
    uint8_t bytes[16];
    int digit = 0;
    for (int32_t i = 0; digit < 32; ++i)
    {
        // The groups have even lengths (8-4-4-4-12), so a digit pair never straddles a dash and
        // p[i + 1] stays inside the checked length.
        if (dashes && (i == 8 || i == 13 || i == 18 || i == 23))
        {
            if (p[i] != u'-')
                return false;
            continue;
        }
        const int high = GuidHexValue(p[i]);
        const int low = GuidHexValue(p[i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes[digit / 2] = uint8_t(high << 4 | low);
        digit += 2;
        ++i;
    }
    // The most significant digits come first, whatever the machine's byte order: 0f8fad5b becomes
    // a = 0x0f8fad5b.
    value.a = int32_t(uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3]);
    value.b = int16_t(uint16_t(bytes[4] << 8 | bytes[5]));
    value.c = int16_t(uint16_t(bytes[6] << 8 | bytes[7]));
    value.d = bytes[8];
    value.e = bytes[9];
    value.f = bytes[10];
    value.g = bytes[11];
    value.h = bytes[12];
    value.i = bytes[13];
    value.j = bytes[14];
    value.k = bytes[15];
    return true;
}
} // namespace

bool TryParseGuid(const String* text, Guid& value)
{
    return Parse(text, value);
}

Guid ParseGuid(const String* text)
{
    // Parse refuses null like any bad text, so null is caught here to get its own exception.
    if (!text)
        RaiseException("System", "ArgumentNullException", "Value cannot be null.\nParameter name: input");
    Guid value;
    if (!Parse(text, value))
        RaiseException("System", "FormatException",
                       "Guid should contain 32 digits with 4 dashes (xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx).");
    return value;
}

std::string FormatGuidText(const Guid& value)
{
    char text[40];
    // b and c are signed, so they pass through uint16_t: -32768 prints as 8000, not ffff8000. The
    // text fills 36 characters and a terminator of the 40.
    std::snprintf(text, sizeof(text), "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", uint32_t(value.a),
                  unsigned(uint16_t(value.b)), unsigned(uint16_t(value.c)), value.d, value.e, value.f, value.g, value.h,
                  value.i, value.j, value.k);
    return text;
}

String* FormatGuid(const Guid& value)
{
    const std::string text = FormatGuidText(value);
    String* result = NewString(text.c_str(), int32_t(text.size()));
    if (!result)
        RaiseException("System", "OutOfMemoryException", "no memory for a GUID text");
    return result;
}

namespace guid_detail
{
bool RegisterGuidClass(Image* corlib)
{
    // Each managed field is tied to a struct member, so a changed member needs a change here too.
    return CORVID_CLASS(corlib, Guid, "System", "Guid")
               .Field("_a", &Guid::a, kFieldPrivate)
               .Field("_b", &Guid::b, kFieldPrivate)
               .Field("_c", &Guid::c, kFieldPrivate)
               .Field("_d", &Guid::d, kFieldPrivate)
               .Field("_e", &Guid::e, kFieldPrivate)
               .Field("_f", &Guid::f, kFieldPrivate)
               .Field("_g", &Guid::g, kFieldPrivate)
               .Field("_h", &Guid::h, kFieldPrivate)
               .Field("_i", &Guid::i, kFieldPrivate)
               .Field("_j", &Guid::j, kFieldPrivate)
               .Field("_k", &Guid::k, kFieldPrivate)
               .Register() != nullptr;
}
} // namespace guid_detail
} // namespace corvid
