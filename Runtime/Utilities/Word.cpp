#include "Runtime/Utilities/Word.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
inline unsigned char WordFoldAscii(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// Null pointers compare as empty text rather than crashing.
inline const unsigned char* WordBytes(const char* text)
{
    return reinterpret_cast<const unsigned char*>(text != nullptr ? text : "");
}

template <bool kFold> int WordCompare(const char* a, const char* b, size_t n)
{
    const unsigned char* pa = WordBytes(a);
    const unsigned char* pb = WordBytes(b);
    for (size_t i = 0; i < n; ++i)
    {
        unsigned char ca = kFold ? WordFoldAscii(pa[i]) : pa[i];
        unsigned char cb = kFold ? WordFoldAscii(pb[i]) : pb[i];
        if (ca != cb)
            return static_cast<int>(ca) - static_cast<int>(cb);
        if (ca == 0)
            return 0;
    }
    return 0;
}

template <bool kFold> bool WordEndsWith(const char* text, size_t length, const char* suffix, size_t suffixLength)
{
    if (suffixLength > length)
        return false;
    if (suffixLength == 0)
        return true;
    if (text == nullptr || suffix == nullptr)
        return false;
    const unsigned char* tail = reinterpret_cast<const unsigned char*>(text) + (length - suffixLength);
    const unsigned char* s = reinterpret_cast<const unsigned char*>(suffix);
    for (size_t i = 0; i < suffixLength; ++i)
    {
        unsigned char a = kFold ? WordFoldAscii(tail[i]) : tail[i];
        unsigned char b = kFold ? WordFoldAscii(s[i]) : s[i];
        if (a != b)
            return false;
    }
    return true;
}

template <bool kFold> bool WordBeginsWith(const char* text, const char* prefix)
{
    const unsigned char* t = WordBytes(text);
    const unsigned char* p = WordBytes(prefix);
    for (; *p != 0; ++p, ++t)
    {
        unsigned char a = kFold ? WordFoldAscii(*t) : *t;
        unsigned char b = kFold ? WordFoldAscii(*p) : *p;
        if (a != b)
            return false;
    }
    return true;
}

// Numbers print into a fixed 255-character buffer.
template <typename T> core::string WordNumberToString(const char* format, T value)
{
    char buffer[256];
    int n = snprintf(buffer, sizeof(buffer), format, value);
    if (n < 0)
        return core::string();
    size_t length = static_cast<size_t>(n) < sizeof(buffer) ? static_cast<size_t>(n) : sizeof(buffer) - 1;
    return core::string(buffer, length, kMemString);
}
} // namespace

int StrCmp(const char* a, const char* b)
{
    return WordCompare<false>(a, b, ~size_t(0));
}

int StrICmp(const char* a, const char* b)
{
    return WordCompare<true>(a, b, ~size_t(0));
}

int StrNCmp(const char* a, const char* b, size_t n)
{
    return WordCompare<false>(a, b, n);
}

int StrNICmp(const char* a, const char* b, size_t n)
{
    return WordCompare<true>(a, b, n);
}

bool BeginsWith(const char* text, const char* prefix)
{
    return WordBeginsWith<false>(text, prefix);
}

bool BeginsWithCaseInsensitive(const char* text, const char* prefix)
{
    return WordBeginsWith<true>(text, prefix);
}

bool EndsWith(const char* text, size_t length, const char* suffix, size_t suffixLength)
{
    return WordEndsWith<false>(text, length, suffix, suffixLength);
}

bool EndsWithCaseInsensitive(const char* text, size_t length, const char* suffix, size_t suffixLength)
{
    return WordEndsWith<true>(text, length, suffix, suffixLength);
}

const char* StrStr(const char* text, const char* pattern)
{
    if (text == nullptr || pattern == nullptr)
        return nullptr;
    return strstr(text, pattern);
}

int StringToInt(const char* text)
{
    if (text == nullptr)
        return 0;
    return static_cast<int>(atol(text));
}

uint64_t StringToUInt64(const char* text)
{
    if (text == nullptr)
        return 0;
    return strtoull(text, nullptr, 10);
}

float SimpleStringToFloat(const char* text, int* outCount)
{
    const char* p = text != nullptr ? text : "";
    const char* start = p;
    bool negative = false;
    if (*p == '+' || *p == '-')
    {
        negative = *p == '-';
        ++p;
    }
    // Accumulate in double so that long digit runs keep float precision.
    double value = 0.0;
    while (*p >= '0' && *p <= '9')
    {
        value = value * 10.0 + (*p - '0');
        ++p;
    }
    if (*p == '.')
    {
        ++p;
        double scale = 0.1;
        while (*p >= '0' && *p <= '9')
        {
            value += (*p - '0') * scale;
            scale *= 0.1;
            ++p;
        }
    }
    if (outCount != nullptr)
        *outCount = static_cast<int>(p - start);
    return static_cast<float>(negative ? -value : value);
}

void HexStringToBytes(const char* text, size_t byteCount, void* out)
{
    if (text == nullptr || out == nullptr)
        return;
    unsigned char* bytes = static_cast<unsigned char*>(out);
    for (size_t i = 0; i < byteCount; ++i)
    {
        int digits[2];
        for (int k = 0; k < 2; ++k)
        {
            int c = static_cast<unsigned char>(text[2 * i + k]);
            if (c >= '0' && c <= '9')
                digits[k] = c - '0';
            else if (c >= 'A' && c <= 'Z')
                digits[k] = c - 55;
            else
                digits[k] = c - 87;
        }
        bytes[i] = static_cast<unsigned char>(digits[0] * 16 + digits[1]);
    }
}

void BytesToHexString(const void* bytes, size_t count, char* out)
{
    if (bytes == nullptr || out == nullptr)
        return;
    static const char kDigits[] = "0123456789abcdef";
    const unsigned char* in = static_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < count; ++i)
    {
        out[2 * i] = kDigits[in[i] >> 4];
        out[2 * i + 1] = kDigits[in[i] & 15];
    }
}

core::string IntToString(int32_t value)
{
    return WordNumberToString("%i", value);
}

core::string UnsignedIntToString(uint32_t value)
{
    return WordNumberToString("%u", value);
}

core::string Int64ToString(int64_t value)
{
    return WordNumberToString("%lli", static_cast<long long>(value));
}

core::string UnsignedInt64ToString(uint64_t value)
{
    return WordNumberToString("%llu", static_cast<unsigned long long>(value));
}

core::string DoubleToString(double value)
{
    return WordNumberToString("%f", value);
}

core::string Append(const char* a, const char* b)
{
    size_t la = a != nullptr ? strlen(a) : 0;
    size_t lb = b != nullptr ? strlen(b) : 0;
    core::string result;
    result.reserve(la + lb);
    result.append(a, la);
    result.append(b, lb);
    return result;
}

core::string Append(const core::string& a, const char* b)
{
    size_t lb = b != nullptr ? strlen(b) : 0;
    core::string result;
    result.reserve(a.size() + lb);
    result.append(a.data(), a.size());
    result.append(b, lb);
    return result;
}

core::string_with_label<kMemTempAlloc> ConcatWithSeparator(const core::string_with_label<kMemTempAlloc>& a,
                                                           char separator,
                                                           const core::string_with_label<kMemTempAlloc>& b)
{
    core::string_with_label<kMemTempAlloc> result;
    result.reserve(a.size() + 1 + b.size());
    result.append(a);
    if (!a.empty() && !b.empty())
        result.push_back(separator);
    result.append(b);
    return result;
}

core::string Trim(const core::string& text, const char* characters)
{
    if (characters == nullptr || characters[0] == 0)
        return core::string(text.data(), text.size(), kMemString);
    size_t first = text.find_first_not_of(characters);
    if (first == core::string::npos)
        return core::string();
    size_t last = text.find_last_not_of(characters);
    return core::string(text.data() + first, last - first + 1, kMemString);
}

void Split(const core::string& text, char separator, dynamic_array<core::string>& out, int maximum)
{
    const char* data = text.data();
    size_t size = text.size();
    if (maximum == 1)
    {
        if (size != 0)
            out.emplace_back(data, size, kMemString);
        return;
    }
    size_t piecesLeft = maximum > 1 ? static_cast<size_t>(maximum - 1) : ~size_t(0);
    size_t start = 0;
    for (size_t i = 0; i < size && piecesLeft != 0; ++i)
    {
        if (data[i] != separator)
            continue;
        if (i > start)
        {
            out.emplace_back(data + start, i - start, kMemString);
            --piecesLeft;
        }
        start = i + 1;
    }
    if (start < size)
        out.emplace_back(data + start, size - start, kMemString);
}

void ToLowerInplace(core::string& text)
{
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char>(WordFoldAscii(static_cast<unsigned char>(text[i])));
}

core::string ToLowerASCII(const core::string& text)
{
    core::string lower(text);
    ToLowerInplace(lower);
    return lower;
}
