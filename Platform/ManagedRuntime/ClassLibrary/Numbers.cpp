/*
 * Turns managed strings into numbers and numbers into text, fills composite formats such as
 * "{0,6:N2}" and registers the exception classes for bad input. ParseInteger and ParseFloating
 * report a Parsed code; the Parse functions raise on it, the TryParse ones return false with a
 * zero result. Formatting first breaks a number into Digits, and FormatNumber then picks a
 * standard or custom writer that rounds on those decimal digits. FormatComposite hands each item
 * to FormatArgumentText, which chooses by the boxed class or calls the object's ToString. The
 * state kept between calls is a C locale handle, made on first use.
 */
#include "Platform/ManagedRuntime/ClassLibrary/Numbers.h"

#include "corvid/ClassBuilder.h"
#include "corvid/ManagedException.h"
#include "corvid/corvid.h"

#include <cerrno>
#include <charconv>
#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace corvid
{
namespace
{
const char* const kFormatMessage = "Input string was not in a correct format.";

// How a read ended. The readers return it instead of raising, so the Parse and TryParse functions
// can share them.
enum class Parsed
{
    kOk,
    kNull,
    kFormat,
    kOverflow
};

// Space and the control characters from tab to carriage return; other Unicode spaces are not
// trimmed and end up as format errors.
bool IsWhite(char16_t unit)
{
    return unit == 0x20 || (unit >= 0x09 && unit <= 0x0D);
}

bool IsDigit(char16_t unit)
{
    return unit >= u'0' && unit <= u'9';
}

// The text between leading and trailing white space.
void Trim(const String* text, int32_t& begin, int32_t& end)
{
    // Narrows [begin, end) from both sides. Text that is all white space gives begin == end, which
    // both readers report as a format error.
    const char16_t* units = text->Chars();
    begin = 0;
    end = text->length;
    while (begin < end && IsWhite(units[begin]))
        ++begin;
    while (end > begin && IsWhite(units[end - 1]))
        --end;
}

// An exact match, case included, so "infinity" is not taken for "Infinity".
bool Matches(const char16_t* units, int32_t count, const char* ascii)
{
    const size_t length = std::strlen(ascii);
    if (size_t(count) != length)
        return false;
    for (size_t i = 0; i < length; ++i)
        if (units[i] != char16_t(ascii[i]))
            return false;
    return true;
}

// [white][sign]digits[white], within [minimum, maximum].
Parsed ParseInteger(const String* text, int64_t minimum, int64_t maximum, int64_t& value)
{
    value = 0;
    if (!text)
        return Parsed::kNull;
    int32_t i = 0;
    int32_t end = 0;
    Trim(text, i, end);
    const char16_t* units = text->Chars();
    bool negative = false;
    if (i < end && (units[i] == u'-' || units[i] == u'+'))
        negative = units[i++] == u'-';
    if (i == end)
        return Parsed::kFormat;
    // The largest magnitude allowed for this sign. Negating in unsigned arithmetic also works for
    // the smallest value: INT32_MIN gives 2147483648, one more than the positive limit.
    const uint64_t limit = negative ? uint64_t(0) - uint64_t(minimum) : uint64_t(maximum);
    uint64_t magnitude = 0;
    bool overflow = false;
    for (; i < end; ++i)
    {
        if (!IsDigit(units[i]))
            return Parsed::kFormat;
        const uint64_t digit = uint64_t(units[i] - u'0');
        // Tests before multiplying, so magnitude never passes limit. With a limit of 2147483647
        // and 214748364 already read, the digit 7 fits since (limit - 7) / 10 is 214748364, while
        // 8 gives 214748363 and overflows.
        if (magnitude > (limit - digit) / 10)
            overflow = true; // keep reading: a later bad character is a format error first
        else
            magnitude = magnitude * 10 + digit;
    }
    if (overflow)
        return Parsed::kOverflow;
    // Negated as unsigned, since the magnitude of INT64_MIN does not fit in int64_t.
    value = negative ? int64_t(uint64_t(0) - magnitude) : int64_t(magnitude);
    return Parsed::kOk;
}

// Made once, on the first call, and never freed. It keeps strtod_l reading '.' as the decimal
// point whatever locale the program has set.
locale_t CLocale()
{
    static locale_t s_Locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return s_Locale;
}

// [white][sign]digits with "," groups[.digits][e[sign]digits][white], or the
// symbols; written out as ASCII and read by the C library in the C locale.
Parsed ParseFloating(const String* text, double& value)
{
    value = 0.0;
    if (!text)
        return Parsed::kNull;
    int32_t i = 0;
    int32_t end = 0;
    Trim(text, i, end);
    const char16_t* units = text->Chars();
    // The symbols are matched before any digit is read; "+Infinity" is not among them and fails as
    // a format error.
    if (Matches(units + i, end - i, "Infinity"))
        return value = HUGE_VAL, Parsed::kOk;
    if (Matches(units + i, end - i, "-Infinity"))
        return value = -HUGE_VAL, Parsed::kOk;
    if (Matches(units + i, end - i, "NaN"))
        return value = std::nan(""), Parsed::kOk;

    std::string ascii;
    ascii.reserve(size_t(end - i) + 1);
    if (i < end && (units[i] == u'-' || units[i] == u'+'))
        ascii += char(units[i++]);
    int digits = 0;
    // Commas are dropped without checking group sizes, so "1,23" reads as 123, but one before the
    // first digit stops the loop and the text fails.
    for (; i < end && (IsDigit(units[i]) || (units[i] == u',' && digits > 0)); ++i)
        if (units[i] != u',')
            ascii += char(units[i]), ++digits;
    if (i < end && units[i] == u'.')
    {
        ascii += '.';
        for (++i; i < end && IsDigit(units[i]); ++i)
            ascii += char(units[i]), ++digits;
    }
    // Digits on either side of the point are enough, so "5." and ".5" both pass while "." and a
    // lone sign do not.
    if (digits == 0)
        return Parsed::kFormat;
    if (i < end && (units[i] == u'e' || units[i] == u'E'))
    {
        ascii += 'e';
        ++i;
        if (i < end && (units[i] == u'-' || units[i] == u'+'))
            ascii += char(units[i++]);
        int exponentDigits = 0;
        for (; i < end && IsDigit(units[i]); ++i)
            ascii += char(units[i]), ++exponentDigits;
        if (exponentDigits == 0)
            return Parsed::kFormat;
    }
    if (i != end)
        return Parsed::kFormat;
    // errno must be cleared first because strtod_l leaves an old value in place on success. ERANGE
    // can also mean underflow, so the test for infinity singles out overflow.
    errno = 0;
    value = strtod_l(ascii.c_str(), nullptr, CLocale());
    if (errno == ERANGE && std::isinf(value))
        return Parsed::kOverflow;
    return Parsed::kOk; // an underflow reads as the nearest small value or zero
}

// Narrows a double that ParseFloating read. A failed read passes straight through, so callers need
// a single check for both steps.
Parsed ToSingle(Parsed parsed, double wide, float& value)
{
    value = 0.0f;
    if (parsed != Parsed::kOk)
        return parsed;
    // Infinity here was spelled out in the text, as a number too large for a double has already
    // come back as kOverflow.
    if (std::isnan(wide) || std::isinf(wide))
        return value = float(wide), Parsed::kOk;
    // Values from the largest float up to half a unit above it round down to it.
    const double limit = double(FLT_MAX) + std::ldexp(1.0, 103);
    // The limit is 2^128 - 2^103, halfway between FLT_MAX and 2^128; from there on, rounding to
    // the nearest float would give infinity.
    if (std::fabs(wide) >= limit)
        return Parsed::kOverflow;
    if (std::fabs(wide) > double(FLT_MAX))
        return value = wide < 0 ? -FLT_MAX : FLT_MAX, Parsed::kOk;
    value = float(wide);
    return Parsed::kOk;
}

// Anything but null and overflow is raised as a format error, so callers must rule out kOk first.
[[noreturn]] void RaiseParsed(Parsed parsed, const char* typeName)
{
    if (parsed == Parsed::kNull)
        RaiseException("System", "ArgumentNullException", "Value cannot be null.\nParameter name: s");
    if (parsed == Parsed::kOverflow)
        RaiseException("System", "OverflowException", "Value was either too large or too small for %s.", typeName);
    RaiseException("System", "FormatException", "%s", kFormatMessage);
}

[[noreturn]] void RaiseBadFormat()
{
    RaiseException("System", "FormatException", "Format specifier was invalid.");
}

// A number as decimal digits: 0.d1d2... times 10^scale; no leading or trailing
// zero digits, empty for zero.
struct Digits
{
    // 12.5 is "125" with scale 2; 0.05 is "5" with scale -1.
    std::string digits;
    int scale = 0;
    // Kept apart from the digits, so it can be set while they are empty, as for -0.0 or a value
    // rounded away; the writers then leave out the minus sign.
    bool negative = false;
};

// Leading zeros lower the scale, trailing ones do not: "00120" with scale 3 becomes "12" with
// scale 1, still 1.2. Zero must end with scale 0, since FixedText and CustomText write one integer
// digit for each step of scale.
void TrimZeros(Digits& number)
{
    size_t first = number.digits.find_first_not_of('0');
    if (first == std::string::npos)
    {
        number.digits.clear();
        number.scale = 0;
        return;
    }
    number.digits.erase(0, first);
    number.scale -= int(first);
    number.digits.erase(number.digits.find_last_not_of('0') + 1);
}

Digits DigitsOfInteger(int64_t value)
{
    Digits number;
    number.negative = value < 0;
    // Negated as unsigned so that INT64_MIN keeps its magnitude.
    uint64_t magnitude = number.negative ? uint64_t(0) - uint64_t(value) : uint64_t(value);
    number.digits = std::to_string(magnitude);
    // 1200 gets scale 4 and keeps it when its digits are trimmed to "12".
    number.scale = int(number.digits.size());
    TrimZeros(number);
    return number;
}

// "d.ddde+x" from the C library (or the shortest form) into digits and scale.
Digits DigitsOfScientific(const char* text, bool negative)
{
    Digits number;
    number.negative = negative;
    const char* e = std::strchr(text, 'e');
    // Characters other than digits are skipped, so the decimal separator of the current locale
    // does not matter.
    for (const char* c = text; *c && c != e; ++c)
        if (*c >= '0' && *c <= '9')
            number.digits += *c;
    // The text has one digit before the point and Digits has none, hence the one added: "1.25e+02"
    // becomes "125" with scale 3.
    number.scale = (e ? std::atoi(e + 1) : 0) + 1;
    TrimZeros(number);
    return number;
}

// Rounds to significantDigits while converting, which hides the binary tail: 0.1 at 15 digits
// comes out as the single digit "1".
Digits DigitsOfFloating(double value, int significantDigits)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%.*e", significantDigits - 1, std::fabs(value));
    return DigitsOfScientific(text, std::signbit(value));
}

Digits ShortestDigits(double value, bool single)
{
    // to_chars writes no terminator, so one byte of the buffer is held back for it.
    char text[64];
    std::to_chars_result result =
        single ? std::to_chars(text, text + sizeof(text) - 1, std::fabs(float(value)), std::chars_format::scientific)
               : std::to_chars(text, text + sizeof(text) - 1, std::fabs(value), std::chars_format::scientific);
    *result.ptr = '\0';
    return DigitsOfScientific(text, std::signbit(value));
}

// Keeps the digits before position `keep` (counted from the first digit),
// rounding half away from zero on the decimal digits.
void RoundAt(Digits& number, int keep)
{
    // A negative position means the value is below a tenth of the last place kept, so it rounds to
    // zero: 0.0004 to two decimals gives keep = -1.
    if (keep < 0)
    {
        number.digits.clear();
        number.scale = 0;
        return;
    }
    if (size_t(keep) >= number.digits.size())
        return;
    const bool up = number.digits[size_t(keep)] >= '5';
    number.digits.resize(size_t(keep));
    if (up)
    {
        // Carries through the nines. If the carry passes the front, a 1 goes there and the scale
        // grows: 99.6 kept to two digits turns "99" into "100" with scale 3, trimmed to "1". With
        // keep 0 the same path turns 0.6 into 1.
        int i = keep - 1;
        for (; i >= 0 && number.digits[size_t(i)] == '9'; --i)
            number.digits[size_t(i)] = '0';
        if (i >= 0)
            ++number.digits[size_t(i)];
        else
        {
            number.digits.insert(number.digits.begin(), '1');
            ++number.scale;
        }
    }
    TrimZeros(number);
}

// Positions outside the stored digits read as '0', which gives back the trimmed zeros on both
// sides.
char DigitAt(const Digits& number, int index)
{
    return index >= 0 && size_t(index) < number.digits.size() ? number.digits[size_t(index)] : '0';
}

// Counts from the right: a comma goes in wherever the number of digits left is a multiple of
// three, so 1234567 gets one before the 2 and one before the 5.
std::string Grouped(const std::string& integerDigits)
{
    std::string result;
    const size_t count = integerDigits.size();
    for (size_t i = 0; i < count; ++i)
    {
        if (i > 0 && (count - i) % 3 == 0)
            result += ',';
        result += integerDigits[i];
    }
    return result;
}

// Fixed point with `decimals` digits after the point, rounded first.
std::string FixedText(Digits number, int decimals, bool groups)
{
    // The cut falls at scale + decimals because scale digits stand before the point. Rounding can
    // raise scale, as when 9.96 to one decimal becomes 10.0, so the loops below must read it
    // afterwards.
    RoundAt(number, number.scale + decimals);
    std::string integerDigits;
    for (int i = 0; i < number.scale; ++i)
        integerDigits += DigitAt(number, i);
    if (integerDigits.empty())
        integerDigits = "0";
    std::string text = number.negative && !number.digits.empty() ? "-" : "";
    text += groups ? Grouped(integerDigits) : integerDigits;
    if (decimals > 0)
    {
        text += '.';
        // The index is negative while zeros follow the point: 0.05 has scale -1, so positions -1
        // and 0 give "05".
        for (int i = 0; i < decimals; ++i)
            text += DigitAt(number, number.scale + i);
    }
    return text;
}

// The sign is written even when positive. minimumDigits pads with zeros and never cuts: 5 with
// three digits gives E+005.
std::string ExponentText(int exponent, char letter, int minimumDigits)
{
    std::string digits = std::to_string(exponent < 0 ? -exponent : exponent);
    while (int(digits.size()) < minimumDigits)
        digits.insert(digits.begin(), '0');
    return std::string(1, letter) + (exponent < 0 ? "-" : "+") + digits;
}

std::string ScientificText(Digits number, int decimals, char letter)
{
    // Keeps the digit before the point plus the decimals: 12345.678 with two decimals becomes
    // 1.23E+004.
    RoundAt(number, decimals + 1);
    std::string text = number.negative && !number.digits.empty() ? "-" : "";
    text += DigitAt(number, 0);
    if (decimals > 0)
    {
        text += '.';
        for (int i = 1; i <= decimals; ++i)
            text += DigitAt(number, i);
    }
    // This notation has one digit before the point where Digits has none, hence scale - 1. Zero
    // has no leading digit to count from and gets exponent 0.
    return text + ExponentText(number.digits.empty() ? 0 : number.scale - 1, letter, 3);
}

std::string GeneralText(Digits number, int precision, char letter)
{
    RoundAt(number, precision);
    if (number.digits.empty())
        return "0";
    const int exponent = number.scale - 1;
    std::string text = number.negative ? "-" : "";
    const int count = int(number.digits.size());
    // Plain notation covers exponents from -4 to precision - 1: 0.0001 stays as it is, 0.00001
    // becomes 1E-05, and 123456 at three digits becomes 1.23E+05.
    if (exponent > -5 && exponent < precision)
    {
        if (number.scale <= 0)
        {
            text += "0.";
            text.append(size_t(-number.scale), '0');
            return text + number.digits;
        }
        // DigitAt fills in zeros that were trimmed: 1200 is stored as "12" with scale 4.
        for (int i = 0; i < number.scale; ++i)
            text += DigitAt(number, i);
        if (count > number.scale)
            text += "." + number.digits.substr(size_t(number.scale));
        return text;
    }
    text += number.digits[0];
    if (count > 1)
        text += "." + number.digits.substr(1);
    return text + ExponentText(exponent, letter, 2);
}

// A custom pattern's first section (or the negative / zero section when given).
std::string CustomText(Digits number, const std::string& pattern)
{
    // Works in passes: split the pattern at ';', measure the chosen section, round the number to
    // its places, then walk the section again to write it. Escapes and quotes stay in the split
    // text because the later passes must still tell literals from placeholders.
    std::string sections[3];
    int sectionCount = 1;
    for (size_t i = 0; i < pattern.size(); ++i)
    {
        const char c = pattern[i];
        if (c == '\\' && i + 1 < pattern.size())
            sections[sectionCount - 1] += pattern.substr(i++, 2);
        else if (c == '\'' || c == '"')
        {
            // Quoted text is taken whole, so a ';' inside it does not split; a quote without its
            // partner runs to the end of the pattern.
            const size_t close = pattern.find(c, i + 1);
            const size_t stop = close == std::string::npos ? pattern.size() : close + 1;
            sections[sectionCount - 1] += pattern.substr(i, stop - i);
            i = stop - 1;
        }
        else if (c == ';' && sectionCount < 3)
            ++sectionCount;
        else
            sections[sectionCount - 1] += c;
    }
    std::string section = sections[0];
    bool useSign = true;
    // The negative section brings its own sign or brackets, so none is added: -3.2 under "0;(0)"
    // gives (3). If it is empty, the first section is used with a minus sign.
    if (number.negative && sectionCount >= 2 && !sections[1].empty())
        section = sections[1], useSign = false;

    // The pattern's shape: placeholders before and after the point, the first
    // '0' before it, the last '0' after it, grouping and scaling commas, '%'.
    int integerPlaces = 0, fractionPlaces = 0, firstZero = -1, lastZero = -1, percent = 0, scaling = 0;
    bool seenPoint = false, grouping = false;
    // Commas whose meaning is still open. A later placeholder makes them grouping; the point or
    // the end of the section makes them scaling by a thousand each, so "0,," shows 123456789 as
    // 123.
    int pendingCommas = 0;
    for (size_t i = 0; i < section.size(); ++i)
    {
        const char c = section[i];
        if (c == '\\')
            ++i;
        else if (c == '\'' || c == '"')
        {
            const size_t close = section.find(c, i + 1);
            i = close == std::string::npos ? section.size() : close;
        }
        else if (c == '0' || c == '#')
        {
            if (seenPoint)
            {
                if (c == '0')
                    lastZero = fractionPlaces;
                ++fractionPlaces;
            }
            else
            {
                if (c == '0' && firstZero < 0)
                    firstZero = integerPlaces;
                if (pendingCommas > 0 && integerPlaces > 0)
                    grouping = true;
                pendingCommas = 0;
                ++integerPlaces;
            }
        }
        else if (c == ',' && !seenPoint)
            ++pendingCommas;
        else if (c == '.' && !seenPoint)
        {
            seenPoint = true;
            scaling += pendingCommas;
            pendingCommas = 0;
        }
        else if (c == '%')
            ++percent;
    }
    if (!seenPoint)
        scaling += pendingCommas;
    // Scaling moves the point and leaves the digits exact for the rounding below: 1234567 under
    // "0,.0" goes from scale 7 to 4 and rounds to 1234.6.
    number.scale += 2 * percent - 3 * scaling;
    RoundAt(number, number.scale + fractionPlaces);

    std::string integerDigits;
    for (int i = 0; i < number.scale; ++i)
        integerDigits += DigitAt(number, i);
    // Places from the first '0' to the point must show a digit: "#,##0" needs at least one, "0##"
    // needs three.
    const int minimumInteger = firstZero < 0 ? 0 : integerPlaces - firstZero;
    while (int(integerDigits.size()) < minimumInteger)
        integerDigits.insert(integerDigits.begin(), '0');
    // Places up to the last '0' are shown even when zero; later ones only as far as digits remain.
    // Under "0.0##", 1.5 shows one decimal and 1.25 shows two.
    int fractionShown = 0;
    for (int i = 0; i < fractionPlaces; ++i)
        if (i <= lastZero || DigitAt(number, number.scale + i) != '0' || number.scale + i < int(number.digits.size()))
            fractionShown = i + 1;
    // Trailing zeros beyond the last '0' placeholder are dropped.
    while (fractionShown > lastZero + 1 && DigitAt(number, number.scale + fractionShown - 1) == '0')
        --fractionShown;

    std::string text;
    int integerEmitted = 0;
    int fractionEmitted = 0;
    seenPoint = false;
    const size_t totalInteger = integerDigits.size();
    for (size_t i = 0; i < section.size(); ++i)
    {
        const char c = section[i];
        if (c == '\\' && i + 1 < section.size())
            text += section[++i];
        else if (c == '\'' || c == '"')
        {
            const size_t close = section.find(c, i + 1);
            const size_t stop = close == std::string::npos ? section.size() : close;
            text += section.substr(i + 1, stop - i - 1);
            i = stop;
        }
        else if ((c == '0' || c == '#') && !seenPoint)
        {
            // Digits of integerDigits aligned to the placeholders from the right.
            const int fromRight = integerPlaces - 1 - integerEmitted; // placeholders left after this one
            // The first placeholder takes the excess digits, the others one each. For 1234567
            // under "#,##0" (4 places, 7 digits) the first has stop = 4 and writes 1,234; the next
            // covers position 4 and writes ,5. With fewer digits than places, stop is zero or less
            // for the leading placeholders and they write nothing.
            const int stop = int(totalInteger) - fromRight;           // digits up to here belong here
            const int start = integerEmitted == 0 ? 0 : int(totalInteger) - fromRight - 1;
            for (int d = std::max(start, 0); d < stop; ++d)
            {
                if (grouping && d > 0 && (int(totalInteger) - d) % 3 == 0)
                    text += ',';
                text += integerDigits[size_t(d)];
            }
            ++integerEmitted;
        }
        else if (c == ',' && !seenPoint)
        {
        }
        else if (c == '.' && !seenPoint)
        {
            seenPoint = true;
            // Without decimals to show, the point goes too: 3 under "0.##" is written as 3.
            if (fractionShown > 0)
                text += '.';
        }
        else if (c == '0' || c == '#')
        {
            if (fractionEmitted < fractionShown)
                text += DigitAt(number, number.scale + fractionEmitted);
            ++fractionEmitted;
        }
        else
            text += c;
    }
    // The sign goes before the whole text, literals included, and is left out when rounding leaves
    // no digits.
    if (useSign && number.negative && !number.digits.empty())
        text.insert(text.begin(), '-');
    return text;
}

// A standard format: a letter and at most two digits.
bool StandardFormat(const char* format, char& letter, int& precision)
{
    letter = format[0];
    // -1 means that no precision was given, which must stay distinct from an explicit 0 as in
    // "F0".
    precision = -1;
    if (!((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z')))
        return false;
    const size_t length = std::strlen(format);
    // False is not an error here: FormatNumber then reads the text as a custom pattern.
    if (length > 3)
        return false;
    for (size_t i = 1; i < length; ++i)
        if (format[i] < '0' || format[i] > '9')
            return false;
    if (length > 1)
        precision = std::atoi(format + 1);
    return true;
}

// precision is a minimum width filled with zeros; -1 adds none, and longer values are not cut.
std::string HexText(uint64_t bits, int precision, bool upper)
{
    char text[32];
    std::snprintf(text, sizeof(text), upper ? "%llX" : "%llx", static_cast<unsigned long long>(bits));
    std::string result = text;
    while (int(result.size()) < precision)
        result.insert(result.begin(), '0');
    return result;
}

// number serves the formats other than 'X', which needs the two's complement bits in integralBits.
// significantDigits is the precision of 'G' when the format gives none. A lone letter that names
// no format raises instead of being read as a custom pattern.
std::string FormatNumber(const Digits& number, const char* format, int significantDigits, bool integral,
                         uint64_t integralBits)
{
    if (!format || !*format)
        format = "G";
    char letter = 0;
    int precision = -1;
    if (!StandardFormat(format, letter, precision))
        return CustomText(number, format);
    switch (letter)
    {
    case 'G':
    case 'g':
        // "G0" counts as no precision given.
        return GeneralText(number, precision > 0 ? precision : significantDigits, letter == 'g' ? 'e' : 'E');
    case 'F':
    case 'f':
        return FixedText(number, precision >= 0 ? precision : 2, false);
    case 'N':
    case 'n':
        return FixedText(number, precision >= 0 ? precision : 2, true);
    case 'E':
    case 'e':
        return ScientificText(number, precision >= 0 ? precision : 6, letter);
    case 'P':
    case 'p':
    {
        Digits scaled = number;
        scaled.scale += 2;
        return FixedText(scaled, precision >= 0 ? precision : 2, true) + " %";
    }
    case 'D':
    case 'd':
    {
        if (!integral)
            RaiseBadFormat();
        std::string digits = number.digits;
        // Puts back the trailing zeros that TrimZeros removed: "12" with scale 4 becomes 1200. An
        // integer never has more digits than its scale, so nothing is cut.
        digits.resize(size_t(std::max(number.scale, 0)), '0');
        if (digits.empty())
            digits = "0";
        // The padding goes in before the sign, so -5 under "D3" is -005.
        while (int(digits.size()) < precision)
            digits.insert(digits.begin(), '0');
        return (number.negative ? "-" : "") + digits;
    }
    case 'X':
    case 'x':
        if (!integral)
            RaiseBadFormat();
        return HexText(integralBits, precision, letter == 'X');
    case 'R':
    case 'r':
        if (integral)
            RaiseBadFormat();
        return GeneralText(number, significantDigits, 'E');
    default:
        RaiseBadFormat();
    }
}

std::string SpecialText(double value)
{
    if (std::isnan(value))
        return "NaN";
    return value < 0 ? "-Infinity" : "Infinity";
}

std::string FormatFloating(double value, const char* format, bool single)
{
    // These values have no decimal digits to lay out, so the format is not looked at, not even to
    // reject a bad one.
    if (std::isnan(value) || std::isinf(value))
        return SpecialText(value);
    const bool roundTrip = format && (format[0] == 'R' || format[0] == 'r') && format[1] == '\0';
    if (roundTrip)
    {
        const Digits shortest = ShortestDigits(value, single);
        return GeneralText(shortest, int(shortest.digits.size()) > 0 ? int(shortest.digits.size()) : 1, 'E');
    }
    // Also limits what the formats below can show: the value is rounded to this many digits here,
    // and places beyond them are written as zeros.
    const int significant = single ? 7 : 15;
    return FormatNumber(DigitsOfFloating(value, significant), format, significant, false, 0);
}

// Raises when memory runs out, so callers can use the result without a null check.
String* ManagedText(const std::string& text)
{
    String* result = NewString(text.c_str(), int32_t(text.size()));
    if (!result)
        RaiseException("System", "OutOfMemoryException", "no memory for a string of %zu bytes", text.size());
    return result;
}

// A null and an empty format both become "", which FormatNumber reads as "G".
std::string FormatOf(const String* format)
{
    return format ? std::string(ToUTF8(format).c_str()) : std::string();
}

// The walk stops short of Object; when it finds nothing, ObjectText writes the class name with its
// namespace instead.
CorvidMethod* FindToString(const Class* klass, int32_t parameterCount)
{
    const Class* root = ClassOf<Object>::Get();
    for (; klass && klass != root; klass = klass->parent)
        if (CorvidMethod* method =
                corvid_class_get_method_from_name(const_cast<Class*>(klass), "ToString", parameterCount))
            return method;
    return nullptr;
}

std::string ObjectText(Object* argument, const std::string& format)
{
    const Class* klass = argument->klass;
    const bool withFormat = !format.empty();
    CorvidMethod* method = withFormat ? FindToString(klass, 1) : nullptr;
    if (!method)
        method = FindToString(klass, 0);
    if (!method)
        return std::string(klass->nameSpace && *klass->nameSpace ? std::string(klass->nameSpace) + "." : "") +
               klass->name;
    String* formatText = nullptr;
    void* arguments[1] = {nullptr};
    if (corvid_method_get_param_count(method) == 1)
    {
        formatText = ManagedText(format);
        arguments[0] = formatText;
    }
    // A method of a value type expects a pointer to the data, not to the box around it.
    void* target = corvid_class_is_valuetype(const_cast<Class*>(klass)) ? Unbox(argument) : argument;
    CorvidException* exception = nullptr;
    Object* result = corvid_runtime_invoke(method, target, arguments, &exception);
    // An exception thrown inside ToString goes on to whoever asked for the text.
    if (exception)
        Raise(exception);
    // A null result formats as empty text rather than raising.
    if (!result || result->klass != ClassOf<String>::Get())
        return std::string();
    return std::string(ToUTF8(static_cast<String*>(result)).c_str());
}

// Compares the class itself, so an enum does not match its underlying integer type and goes on to
// the enum test.
template <class T> bool IsBox(const Object* object)
{
    return object->klass == ClassOf<T>::Get();
}
// Copies sizeof(T) bytes out of the box without looking at its class, so the caller must have
// settled the type first.
template <class T> T BoxedValue(Object* object)
{
    T value{};
    std::memcpy(&value, Unbox(object), sizeof(T));
    return value;
}
} // namespace

int32_t ParseInt32(const String* text)
{
    int64_t value = 0;
    // Reads in 64 bits but with the 32-bit limits, so the cast below cannot lose anything.
    const Parsed parsed = ParseInteger(text, INT32_MIN, INT32_MAX, value);
    if (parsed != Parsed::kOk)
        RaiseParsed(parsed, "an Int32");
    return int32_t(value);
}

int64_t ParseInt64(const String* text)
{
    int64_t value = 0;
    const Parsed parsed = ParseInteger(text, INT64_MIN, INT64_MAX, value);
    if (parsed != Parsed::kOk)
        RaiseParsed(parsed, "an Int64");
    return value;
}

float ParseSingle(const String* text)
{
    double wide = 0.0;
    float value = 0.0f;
    const Parsed read = ParseFloating(text, wide);
    // The range of a float is checked here and not by ParseFloating: "1e39" reads well as a double
    // but overflows as a Single.
    const Parsed parsed = ToSingle(read, wide, value);
    if (parsed != Parsed::kOk)
        RaiseParsed(parsed, "a Single");
    return value;
}

double ParseDouble(const String* text)
{
    double value = 0.0;
    const Parsed parsed = ParseFloating(text, value);
    if (parsed != Parsed::kOk)
        RaiseParsed(parsed, "a Double");
    return value;
}

bool TryParseInt32(const String* text, int32_t& value)
{
    int64_t wide = 0;
    const bool ok = ParseInteger(text, INT32_MIN, INT32_MAX, wide) == Parsed::kOk;
    value = ok ? int32_t(wide) : 0;
    return ok;
}

bool TryParseInt64(const String* text, int64_t& value)
{
    const bool ok = ParseInteger(text, INT64_MIN, INT64_MAX, value) == Parsed::kOk;
    if (!ok)
        value = 0;
    return ok;
}

bool TryParseSingle(const String* text, float& value)
{
    double wide = 0.0;
    const Parsed read = ParseFloating(text, wide);
    if (ToSingle(read, wide, value) == Parsed::kOk)
        return true;
    value = 0.0f;
    return false;
}

bool TryParseDouble(const String* text, double& value)
{
    const bool ok = ParseFloating(text, value) == Parsed::kOk;
    // ParseFloating leaves an infinity in value when it reports overflow, so it is cleared here.
    if (!ok)
        value = 0.0;
    return ok;
}

std::string FormatInt64Text(int64_t value, const char* format)
{
    // INT64_MAX has 19 digits, so a plain "G" neither rounds an integer nor switches to an
    // exponent.
    const int significant = 19;
    return FormatNumber(DigitsOfInteger(value), format, significant, true, uint64_t(value));
}

std::string FormatDoubleText(double value, const char* format, int significantDigits)
{
    // significantDigits only chooses between single and double handling; it does not set how many
    // digits are shown.
    return FormatFloating(value, format, significantDigits <= 7);
}

String* FormatInt32(int32_t value, const String* format)
{
    const std::string pattern = FormatOf(format);
    // Hexadecimal shows the 32-bit pattern of a negative value.
    if (!pattern.empty() && (pattern[0] == 'X' || pattern[0] == 'x'))
    {
        char letter = 0;
        int precision = -1;
        // A pattern such as "X-0" is not a standard format and falls through to FormatNumber,
        // which treats it as custom.
        if (StandardFormat(pattern.c_str(), letter, precision))
            return ManagedText(HexText(uint32_t(value), precision, letter == 'X'));
    }
    return ManagedText(FormatNumber(DigitsOfInteger(value), pattern.c_str(), 10, true, uint64_t(value)));
}

String* FormatInt64(int64_t value, const String* format)
{
    return ManagedText(FormatInt64Text(value, FormatOf(format).c_str()));
}

String* FormatSingle(float value, const String* format)
{
    return ManagedText(FormatFloating(value, FormatOf(format).c_str(), true));
}

String* FormatDouble(double value, const String* format)
{
    return ManagedText(FormatFloating(value, FormatOf(format).c_str(), false));
}

// Tests for exact classes first, then for enums, and leaves the rest to ObjectText. A null
// argument gives empty text.
std::string FormatArgumentText(Object* argument, const std::string& format)
{
    if (!argument)
        return std::string();
    const char* pattern = format.c_str();
    // Strings are copied as they are; a format given for one is ignored.
    if (IsBox<String>(argument))
        return std::string(ToUTF8(static_cast<String*>(argument)).c_str());
    if (IsBox<int32_t>(argument))
    {
        // Goes through FormatInt32 so that -1 under "X" shows eight F digits and not sixteen.
        String* text = FormatInt32(BoxedValue<int32_t>(argument), format.empty() ? nullptr : ManagedText(format));
        return std::string(ToUTF8(text).c_str());
    }
    if (IsBox<int64_t>(argument))
        return FormatInt64Text(BoxedValue<int64_t>(argument), pattern);
    if (IsBox<uint32_t>(argument))
        return FormatInt64Text(int64_t(BoxedValue<uint32_t>(argument)), pattern);
    if (IsBox<int16_t>(argument))
        return FormatInt64Text(BoxedValue<int16_t>(argument), pattern);
    if (IsBox<uint16_t>(argument))
        return FormatInt64Text(BoxedValue<uint16_t>(argument), pattern);
    if (IsBox<int8_t>(argument))
        return FormatInt64Text(BoxedValue<int8_t>(argument), pattern);
    if (IsBox<uint8_t>(argument))
        return FormatInt64Text(BoxedValue<uint8_t>(argument), pattern);
    if (IsBox<float>(argument))
        return FormatFloating(BoxedValue<float>(argument), pattern, true);
    if (IsBox<double>(argument))
        return FormatFloating(BoxedValue<double>(argument), pattern, false);
    // Read as a byte, since a C++ bool holding anything but 0 or 1 is undefined behaviour; any
    // nonzero byte counts as true.
    if (IsBox<bool>(argument))
        return BoxedValue<uint8_t>(argument) ? "True" : "False";
    if (IsBox<char16_t>(argument))
    {
        const char16_t unit = BoxedValue<char16_t>(argument);
        String* text = NewStringUTF16(&unit, 1);
        return text ? std::string(ToUTF8(text).c_str()) : std::string();
    }
    if (argument->klass && corvid_class_is_enum(const_cast<Class*>(argument->klass)))
        return FormatInt64Text(BoxedValue<int32_t>(argument), pattern);
    return ObjectText(argument, format);
}

String* FormatComposite(const String* format, const ArrayOf<Object*>* arguments)
{
    if (!format)
        RaiseException("System", "ArgumentNullException", "Value cannot be null.\nParameter name: format");
    const char16_t* units = format->Chars();
    const int32_t length = format->length;
    // A null array counts as empty, so any item raises in the range check below before arguments
    // is used.
    const uintptr_t count = arguments ? arguments->Length() : 0;
    std::u16string out;
    out.reserve(size_t(length) + 16);
    for (int32_t i = 0; i < length; ++i)
    {
        const char16_t c = units[i];
        if (c == u'}')
        {
            // Outside an item a '}' must be doubled: "}}" writes one brace and a single one is a
            // format error.
            if (i + 1 < length && units[i + 1] == u'}')
            {
                out += u'}';
                ++i;
                continue;
            }
            RaiseException("System", "FormatException", "%s", kFormatMessage);
        }
        if (c != u'{')
        {
            out += c;
            continue;
        }
        if (i + 1 < length && units[i + 1] == u'{')
        {
            out += u'{';
            ++i;
            continue;
        }
        // {index[,alignment][:format]}
        ++i;
        // -1 marks an index without digits, as in "{}", which fails below. The cap keeps a long
        // run of digits from overflowing.
        int64_t index = -1;
        for (; i < length && IsDigit(units[i]); ++i)
            index = (index < 0 ? 0 : index) * 10 + (units[i] - u'0'), index = std::min<int64_t>(index, 1000000);
        while (i < length && units[i] == u' ')
            ++i;
        // Positive aligns right and negative left: "{0,6}" puts four spaces before 42, "{0,-6}"
        // puts them after it. 0 means no padding.
        int64_t alignment = 0;
        if (i < length && units[i] == u',')
        {
            ++i;
            while (i < length && units[i] == u' ')
                ++i;
            const bool left = i < length && units[i] == u'-';
            if (left)
                ++i;
            bool any = false;
            for (; i < length && IsDigit(units[i]); ++i, any = true)
                alignment = std::min<int64_t>(alignment * 10 + (units[i] - u'0'), 1000000);
            // A comma must be followed by a width, so "{0,}" is a format error.
            if (!any)
                RaiseException("System", "FormatException", "%s", kFormatMessage);
            while (i < length && units[i] == u' ')
                ++i;
            if (left)
                alignment = -alignment;
        }
        std::u16string itemFormat;
        // Takes everything up to the first '}', so an item format cannot contain that character,
        // even doubled.
        if (i < length && units[i] == u':')
            for (++i; i < length && units[i] != u'}'; ++i)
                itemFormat += units[i];
        if (index < 0 || i >= length || units[i] != u'}')
            RaiseException("System", "FormatException", "%s", kFormatMessage);
        if (uint64_t(index) >= count)
            RaiseException("System", "FormatException",
                           "Index (zero based) must be greater than or equal to zero and less than the size of the "
                           "argument list.");
        String* formatString =
            itemFormat.empty() ? nullptr : NewStringUTF16(itemFormat.data(), int32_t(itemFormat.size()));
        const std::string text = FormatArgumentText(const_cast<ArrayOf<Object*>*>(arguments)->Data()[index],
                                                    formatString ? std::string(ToUTF8(formatString).c_str()) : "");
        // Back to UTF-16 before padding, so that the width counts UTF-16 units and not UTF-8
        // bytes.
        String* managed = ManagedText(text);
        std::u16string item(managed->Chars(), size_t(managed->length));
        // The width is a minimum: a longer item is written in full.
        const size_t width = size_t(alignment < 0 ? -alignment : alignment);
        if (item.size() < width && alignment > 0)
            out.append(width - item.size(), u' ');
        out += item;
        if (item.size() < width && alignment < 0)
            out.append(width - item.size(), u' ');
    }
    String* result = NewStringUTF16(out.data(), int32_t(out.size()));
    if (!result)
        RaiseException("System", "OutOfMemoryException", "no memory for a formatted string");
    return result;
}

String* FormatComposite(const String* format, std::initializer_list<Object*> arguments)
{
    // The list is copied into a managed array because the other overload, which does the work,
    // takes one.
    ArrayOf<Object*>* array = NewArray<Object*>(arguments.size());
    if (!array)
        RaiseException("System", "OutOfMemoryException", "no memory for the format arguments");
    uintptr_t i = 0;
    for (Object* argument : arguments)
        array->Data()[i++] = argument;
    return FormatComposite(format, array);
}

namespace numbers_detail
{
bool RegisterNumberClasses(Image* corlib)
{
    // The parent class must already be in corlib; without it none of the classes below is
    // registered.
    const Class* systemException = corvid_class_from_name(corlib, "System", "SystemException");
    if (!systemException)
        return false;
    const Class* format = ClassBuilder<FormatException>(corlib, "System", "FormatException")
                              .Parent(systemException)
                              .Constructor<&Exception::Construct>()
                              .Method<&Exception::ConstructWithMessage>(".ctor", kMethodConstructor)
                              .Register();
    const Class* arithmetic =
        ClassBuilder<ArithmeticException>(corlib, "System", "ArithmeticException").Parent(systemException).Register();
    // OverflowException derives from this class, so it must be registered first. If that fails,
    // overflow stays null and the final test reports either failure.
    const Class* overflow =
        arithmetic
            ? ClassBuilder<OverflowException>(corlib, "System", "OverflowException").Parent(arithmetic).Register()
            : nullptr;
    return format && overflow;
}
} // namespace numbers_detail
} // namespace corvid
