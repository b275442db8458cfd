/*
 * Converts between bytes and Base64 text. The plain functions work on native buffers, packing
 * three bytes into a 24-bit group that is cut into four 6-bit values, and the reverse. The managed
 * functions wrap them: they check for null, raise exceptions where the plain decoder answers
 * false, and copy the result into a managed string or array.
 */
#include "Platform/ManagedRuntime/ClassLibrary/Convert.h"

#include <cstring>

namespace corvid
{
namespace
{
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Inverse of kAlphabet: returns the character's index there, or -1 for a character outside it. "="
// also gives -1, which the decoder relies on to refuse misplaced padding.
int ValueOf(char16_t unit)
{
    if (unit >= u'A' && unit <= u'Z')
        return unit - u'A';
    if (unit >= u'a' && unit <= u'z')
        return unit - u'a' + 26;
    if (unit >= u'0' && unit <= u'9')
        return unit - u'0' + 52;
    if (unit == u'+')
        return 62;
    if (unit == u'/')
        return 63;
    return -1;
}

bool IsSkipped(char16_t unit)
{
    return unit == u' ' || unit == u'\t' || unit == u'\r' || unit == u'\n';
}
} // namespace

std::string EncodeBase64(const uint8_t* bytes, size_t count)
{
    std::string text;
    // Rounds up to whole groups of three, four characters each: 4 bytes give (4 + 2) / 3 * 4 = 8
    // characters.
    text.reserve((count + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= count; i += 3)
    {
        const uint32_t group = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
        text += kAlphabet[group >> 18];
        text += kAlphabet[(group >> 12) & 63];
        text += kAlphabet[(group >> 6) & 63];
        text += kAlphabet[group & 63];
    }
    if (count - i == 1)
    {
        // One leftover byte fills 8 bits of the group, so two characters carry it and two "="
        // complete the four: the byte 1 becomes "AQ==".
        const uint32_t group = uint32_t(bytes[i]) << 16;
        text += kAlphabet[group >> 18];
        text += kAlphabet[(group >> 12) & 63];
        text += "==";
    }
    else if (count - i == 2)
    {
        // Two leftover bytes need three characters and one "=": the bytes 1, 2 become "AQI=".
        const uint32_t group = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8;
        text += kAlphabet[group >> 18];
        text += kAlphabet[(group >> 12) & 63];
        text += kAlphabet[(group >> 6) & 63];
        text += '=';
    }
    return text;
}

bool DecodeBase64(const char16_t* units, size_t count, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    std::u16string kept;
    kept.reserve(count);
    for (size_t i = 0; i < count; ++i)
        if (!IsSkipped(units[i]))
            kept += units[i];
    // The length is tested after blanks are dropped, so wrapped text passes. Empty or all-blank
    // text also passes and decodes to no bytes.
    if (kept.size() % 4 != 0)
        return false;
    // Counts at most two "=" from the end; a third stays in the data and is refused by ValueOf
    // below.
    size_t padding = 0;
    while (padding < kept.size() && padding < 2 && kept[kept.size() - 1 - padding] == u'=')
        ++padding;
    const size_t data = kept.size() - padding;
    bytes.reserve(kept.size() / 4 * 3);
    uint32_t group = 0;
    int filled = 0;
    for (size_t i = 0; i < data; ++i)
    {
        const int value = ValueOf(kept[i]);
        if (value < 0)
            return false; // includes "=" before the end and a third "="
        // Each character adds 6 bits at the bottom. "AQID" gives 0, 16, 8, 3 and thus 0x010203,
        // which is then split into the bytes 1, 2, 3.
        group = group << 6 | uint32_t(value);
        if (++filled == 4)
        {
            bytes.push_back(uint8_t(group >> 16));
            bytes.push_back(uint8_t(group >> 8));
            bytes.push_back(uint8_t(group));
            group = 0;
            filled = 0;
        }
    }
    // With a length divisible by four and at most two "=", two or three characters can remain, not
    // one. Two hold 12 bits, of which the low 4 are dropped; three hold 18, of which the low 2 are
    // dropped.
    if (filled == 2)
        bytes.push_back(uint8_t(group >> 4));
    else if (filled == 3)
    {
        bytes.push_back(uint8_t(group >> 10));
        bytes.push_back(uint8_t(group >> 2));
    }
    return true;
}

String* ToBase64String(const ArrayOf<uint8_t>* bytes)
{
    if (!bytes)
        RaiseException("System", "ArgumentNullException", "Value cannot be null.\nParameter name: inArray");
    ArrayOf<uint8_t>* array = const_cast<ArrayOf<uint8_t>*>(bytes);
    const std::string text = EncodeBase64(array->Data(), size_t(array->Length()));
    String* result = NewString(text.c_str(), int32_t(text.size()));
    if (!result)
        RaiseException("System", "OutOfMemoryException", "no memory for the Base64 text");
    return result;
}

// On refusal `bytes` may already hold the groups decoded before the bad character, but the
// exception keeps callers from going on with them.
void DecodeBase64OrRaise(const char16_t* units, size_t count, std::vector<uint8_t>& bytes)
{
    if (!DecodeBase64(units, count, bytes))
        RaiseException("System", "FormatException",
                       "The input is not a valid Base-64 string as it contains a non-base 64 character, more than two "
                       "padding characters, or an illegal character among the padding characters.");
}

ArrayOf<uint8_t>* FromBase64String(const String* text)
{
    if (!text)
        RaiseException("System", "ArgumentNullException", "Value cannot be null.\nParameter name: s");
    std::vector<uint8_t> bytes;
    DecodeBase64OrRaise(text->Chars(), size_t(text->length), bytes);
    ArrayOf<uint8_t>* array = NewArray<uint8_t>(bytes.size());
    if (!array)
        RaiseException("System", "OutOfMemoryException", "no memory for %zu decoded bytes", bytes.size());
    // An empty result still returns an array of length 0; the copy is skipped because data() of an
    // empty vector may be null.
    if (!bytes.empty())
        std::memcpy(array->Data(), bytes.data(), bytes.size());
    return array;
}
} // namespace corvid
