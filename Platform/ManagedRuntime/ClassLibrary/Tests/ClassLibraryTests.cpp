// The class library's numbers, Base64, dates and random numbers, as scripts
// use them: strict parsing, formatting, and the errors of each.
#include "Platform/ManagedRuntime/ClassLibrary/Convert.h"
#include "Platform/ManagedRuntime/ClassLibrary/DateTime.h"
#include "Platform/ManagedRuntime/ClassLibrary/Numbers.h"
#include "Platform/ManagedRuntime/ClassLibrary/Random.h"
#include "Platform/ManagedRuntime/Toolkit/Tests/ToolkitTestSupport.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

namespace corvid_toolkit_test
{
namespace
{
class ClassLibraryTests : public ToolkitFixture
{
};

// Passes null through as a null string, so that a case table can hold the null argument beside
// ordinary texts.
corvid::String* Text(const char* utf8)
{
    return utf8 ? corvid::NewString(utf8) : nullptr;
}

// Copies the converted text into a std::string before the temporary that owns the characters is
// destroyed.
std::string UTF8(const corvid::String* text)
{
    return corvid::ToUTF8(text).c_str();
}

// Runs each text through both the raising and the Try form, so that the two cannot drift apart in
// what they accept.
TEST_F(ClassLibraryTests, IntegersParseStrictlyWithSignAndSurroundingWhiteSpaceOnly)
{
    struct Case
    {
        const char* text;
        const char* raised; // "" when it parses
        int64_t value;
    };
    // The limits come in pairs: the last value that fits and the first that does not, on both
    // sides of zero. The minus sign must touch its digits, so "- 1" fails although white space
    // around the whole number is allowed.
    const Case cases[] = {
        {"42", "", 42},
        {" \t-7\r\n", "", -7},
        {"+5", "", 5},
        {"007", "", 7},
        {"2147483647", "", INT32_MAX},
        {"-2147483648", "", INT32_MIN},
        {"2147483648", "OverflowException", 0},
        {"-2147483649", "OverflowException", 0},
        {"99999999999999999999x", "FormatException", 0}, // a bad character wins over the overflow
        {"", "FormatException", 0},
        {"  ", "FormatException", 0},
        {"-", "FormatException", 0},
        {"4x", "FormatException", 0},
        {"1.0", "FormatException", 0},
        {"1,000", "FormatException", 0},
        {"- 1", "FormatException", 0},
        {"0x10", "FormatException", 0},
        {"\xD9\xA3", "FormatException", 0}, // an Arabic-Indic digit is not a digit here
        {nullptr, "ArgumentNullException", 0},
    };
    for (const Case& c : cases)
    {
        // Made outside the lambda, so that an exception caught below comes from the parse and not
        // from building the string.
        corvid::String* text = Text(c.text);
        int32_t parsed = -1;
        EXPECT_EQ(RaisedClass([&] { parsed = corvid::ParseInt32(text); }), c.raised) << (c.text ? c.text : "null");
        // Starts at -1 so that the check for 0 after a failure proves that TryParse wrote the
        // value.
        int32_t tried = -1;
        EXPECT_EQ(corvid::TryParseInt32(text, tried), *c.raised == '\0') << (c.text ? c.text : "null");
        if (*c.raised == '\0')
        {
            EXPECT_EQ(parsed, c.value) << c.text;
            EXPECT_EQ(tried, c.value) << c.text;
        }
        else
            EXPECT_EQ(tried, 0) << "a failed TryParse leaves 0";
    }
    // The magnitude of INT64_MIN is one more than INT64_MAX, so a parser that builds the positive
    // number first and negates it afterwards would fail here.
    EXPECT_EQ(corvid::ParseInt64(Text("-9223372036854775808")), INT64_MIN);
    EXPECT_EQ(RaisedClass([] { corvid::ParseInt64(Text("9223372036854775808")); }), "OverflowException");
}

TEST_F(ClassLibraryTests, FloatsParseWithTheInvariantCultureAndRefuseOutOfRangeValues)
{
    struct Case
    {
        const char* text;
        const char* raised;
        float value;
    };
    // Commas are accepted without regard to group size, so "1,5" is 15, but a digit must come
    // before the first one and none may follow the decimal point. Too small a value becomes 0
    // without an error, as "1e-50" does, while too large a one raises.
    const Case cases[] = {
        {"1.5", "", 1.5f},
        {" -0.25 ", "", -0.25f},
        {"1,250.5", "", 1250.5f}, // group separators in the integer part
        {"1,5", "", 15.0f},
        {"1e3", "", 1000.0f},
        {"2.5E-2", "", 0.025f},
        {"+.5", "", 0.5f},
        {"5.", "", 5.0f},
        {"Infinity", "", std::numeric_limits<float>::infinity()},
        {"-Infinity", "", -std::numeric_limits<float>::infinity()},
        {"3.4028235e38", "", FLT_MAX},
        {"1e-50", "", 0.0f},
        {"1e39", "OverflowException", 0},
        {"", "FormatException", 0},
        {"abc", "FormatException", 0},
        {"1e", "FormatException", 0},
        {",5", "FormatException", 0},
        {"1.2.3", "FormatException", 0},
        {"1,5.0,1", "FormatException", 0},
        {"0x10", "FormatException", 0},
        {"infinity", "FormatException", 0},
        {"1.5f", "FormatException", 0},
        {nullptr, "ArgumentNullException", 0},
    };
    for (const Case& c : cases)
    {
        corvid::String* text = Text(c.text);
        float parsed = -1.0f;
        EXPECT_EQ(RaisedClass([&] { parsed = corvid::ParseSingle(text); }), c.raised) << (c.text ? c.text : "null");
        float tried = -1.0f;
        EXPECT_EQ(corvid::TryParseSingle(text, tried), *c.raised == '\0') << (c.text ? c.text : "null");
        if (*c.raised == '\0')
        {
            EXPECT_EQ(parsed, c.value) << c.text;
            EXPECT_EQ(tried, c.value) << c.text;
        }
        else
            EXPECT_EQ(tried, 0.0f);
    }
    // NaN compares unequal to itself, so the table's EXPECT_EQ could not check it.
    EXPECT_TRUE(std::isnan(corvid::ParseSingle(Text("NaN"))));
    EXPECT_EQ(corvid::ParseDouble(Text("0.1")), 0.1);
    // The text that overflows a float above fits a double, whose own limit of about 1.8e308 is
    // passed by the next case.
    EXPECT_EQ(corvid::ParseDouble(Text("1e39")), 1e39);
    EXPECT_EQ(RaisedClass([] { corvid::ParseDouble(Text("1e309")); }), "OverflowException");
}

TEST_F(ClassLibraryTests, IntegersFormatByStandardAndCustomPatterns)
{
    struct Case
    {
        int32_t value;
        const char* format;
        const char* text;
    };
    // "X" shows the two's complement bits, so -1 gives eight F digits, and the case of the letter
    // sets the case of the digits. "P0" multiplies 12 by 100 before grouping, giving "1,200 %". In
    // "0;(0)" the second section takes negative values and replaces the minus sign, so -5 shows as
    // "(5)". "0," divides 1500 by 1000 and rounds 1.5 up to 2.
    const Case cases[] = {
        {1234567, nullptr, "1234567"},
        {-15, "", "-15"},
        {1234567, "N0", "1,234,567"},
        {-1234, "N2", "-1,234.00"},
        {42, "D5", "00042"},
        {-42, "D5", "-00042"},
        {255, "X", "FF"},
        {255, "x4", "00ff"},
        {-1, "X", "FFFFFFFF"},
        {7, "00", "07"},
        {1234, "#,##0", "1,234"},
        {1234567, "#,#", "1,234,567"},
        {5, "#.##", "5"},
        {0, "#", ""},
        {0, "0", "0"},
        {12, "P0", "1,200 %"},
        {3, "E2", "3.00E+000"},
        {12345, "G2", "1.2E+04"},
        {42, "'#'0", "#42"},
        {-5, "0;(0)", "(5)"},
        {1500, "0,", "2"}, // a comma before the end scales by 1000
    };
    for (const Case& c : cases)
        EXPECT_EQ(UTF8(corvid::FormatInt32(c.value, Text(c.format))), c.text)
            << c.value << " " << (c.format ? c.format : "null");
    // Round-trip formatting belongs to floating-point values, so an integer refuses "R" just as it
    // refuses an unknown letter.
    EXPECT_EQ(RaisedClass([] { corvid::FormatInt32(1, Text("R")); }), "FormatException");
    EXPECT_EQ(RaisedClass([] { corvid::FormatInt32(1, Text("Q")); }), "FormatException");
    EXPECT_EQ(UTF8(corvid::FormatInt64(INT64_MIN, nullptr)), "-9223372036854775808");
}

TEST_F(ClassLibraryTests, FloatsFormatFromTheirSignificantDigitsRoundingHalvesAway)
{
    struct Case
    {
        double value;
        // Chooses FormatSingle, with the value narrowed to float, or FormatDouble; the digits kept
        // before formatting depend on it.
        bool single;
        const char* format;
        const char* text;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // General format turns to an exponent once the number has more integer digits than the type
    // keeps: 1e7 needs eight against a float's seven, and 1e15 needs sixteen against a double's
    // fifteen. On the small side 0.0001 stays plain and 0.00001 does not. Rounding comes before
    // layout, so 999.96 under "N1" carries to 1000.0 and gains a comma. For 0.1 + 0.2 fifteen
    // digits give "0.3", while "R" needs seventeen to tell it from 0.3.
    const Case cases[] = {
        {1.5, true, nullptr, "1.5"},
        {0.1f, true, nullptr, "0.1"},
        {1e7, true, nullptr, "1E+07"},
        {123456789.0, true, nullptr, "1.234568E+08"},
        {0.0001, true, nullptr, "0.0001"},
        {0.00001, true, nullptr, "1E-05"},
        {-0.0, true, nullptr, "0"},
        {2.25, true, "F1", "2.3"}, // 2.25 exactly: half away from zero
        {2.5, true, "F0", "3"},
        {-2.5, true, "F0", "-3"},
        {3.14159f, true, "F2", "3.14"},
        {3.14159f, true, "F", "3.14"},
        {-0.001, true, "F2", "0.00"}, // rounded to zero: no sign
        {1234.5, true, "N1", "1,234.5"},
        {0.1f, true, "R", "0.1"},
        {1.0f / 3.0f, true, "R", "0.33333334"},
        {1.0f / 3.0f, true, nullptr, "0.3333333"},
        {inf, true, "F2", "Infinity"},
        {-inf, false, nullptr, "-Infinity"},
        {0.5, true, "0.00", "0.50"},
        {0.5, true, "#.##", ".5"},
        {-3.75, true, "0.0", "-3.8"},
        {1.5, true, "E2", "1.50E+000"},
        {0.000123, false, "e1", "1.2e-004"},
        {0.125, false, "P1", "12.5 %"},
        {0.1 + 0.2, false, nullptr, "0.3"},
        {0.1 + 0.2, false, "R", "0.30000000000000004"},
        {1e15, false, nullptr, "1E+15"},
        {123456789012345.0, false, nullptr, "123456789012345"},
        {9.999999, true, "F2", "10.00"},
        {999.96, false, "N1", "1,000.0"},
        {12.5, false, "00.000", "12.500"},
    };
    for (const Case& c : cases)
    {
        corvid::String* text = c.single ? corvid::FormatSingle(float(c.value), Text(c.format))
                                        : corvid::FormatDouble(c.value, Text(c.format));
        EXPECT_EQ(UTF8(text), c.text) << c.value << " " << (c.format ? c.format : "null");
    }
    EXPECT_EQ(UTF8(corvid::FormatSingle(std::nanf(""), nullptr)), "NaN");
    // "D" is a format for integers, so a float refuses it even when its value is whole.
    EXPECT_EQ(RaisedClass([] { corvid::FormatSingle(1.0f, Text("D2")); }), "FormatException");
    // What "R" prints reads back to the same float.
    for (float value : {0.1f, 1.0f / 3.0f, 16777217.0f, 1e-30f, FLT_MAX})
        EXPECT_EQ(corvid::ParseSingle(corvid::FormatSingle(value, Text("R"))), value);
}

TEST_F(ClassLibraryTests, CompositeFormattingPlacesAlignsAndFormatsItems)
{
    EXPECT_EQ(UTF8(corvid::FormatComposite(Text("{0} of {1:N0}"), {corvid::Box(3), corvid::Box(12000)})),
              "3 of 12,000");
    // A positive alignment pads on the left and a negative one on the right: "ab" in width 5 gets
    // three spaces either way. Doubled braces come out single and are not read as an item.
    EXPECT_EQ(UTF8(corvid::FormatComposite(Text("{{x}} [{0,5}|{0,-5}]"), {Text("ab")})), "{x} [   ab|ab   ]");
    // The null third argument leaves nothing between its two slashes, and the boolean reads as
    // "True".
    EXPECT_EQ(UTF8(corvid::FormatComposite(Text("{0:F2}/{1}/{2}/{3}"),
                                           {corvid::Box(0.5f), corvid::Box(true), nullptr, corvid::Box(2.5)})),
              "0.50/True//2.5");
    // Items may appear out of order and more than once.
    EXPECT_EQ(UTF8(corvid::FormatComposite(Text("{1}{0}{1}"), {corvid::Box(char16_t(u'-')), Text("=")})), "=-=");
    // In turn: an index past the single argument, an unclosed item, a lone closing brace, an index
    // that is no number, a comma without an alignment, and a space before the index.
    for (const char* bad : {"{1}", "{0", "}", "{x}", "{0,}", "a { 0}"})
    {
        std::string message;
        EXPECT_EQ(RaisedClass([&] { corvid::FormatComposite(Text(bad), {corvid::Box(1)}); }, &message),
                  "FormatException")
            << bad;
        EXPECT_FALSE(message.empty());
    }
    EXPECT_EQ(RaisedClass([] { corvid::FormatComposite(nullptr, {}); }), "ArgumentNullException");
}

TEST_F(ClassLibraryTests, Base64EncodesAndDecodesTheStandardAlphabetWithPadding)
{
    struct Case
    {
        std::vector<uint8_t> bytes;
        const char* text;
    };
    // One byte 1 is the bits 000000 01, padded to 000000 010000, hence "AQ" and two padding signs.
    // The last case splits into 62, 63, 62, 63 and so covers "+" and "/", the final two letters of
    // the alphabet.
    const Case cases[] = {
        {{}, ""},
        {{1}, "AQ=="},
        {{1, 2}, "AQI="},
        {{1, 2, 3}, "AQID"},
        {{1, 1, 0, 0, 0, 0, 1, 0, 0}, "AQEAAAAAAQAA"}, // an integer array of a saved preference
        {{0xFB, 0xFF, 0xBF}, "+/+/"},
    };
    for (const Case& c : cases)
    {
        corvid::ArrayOf<uint8_t>* bytes = corvid::NewArray<uint8_t>(c.bytes.size());
        // An empty vector may return a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (!c.bytes.empty())
            std::memcpy(bytes->Data(), c.bytes.data(), c.bytes.size());
        EXPECT_EQ(UTF8(corvid::ToBase64String(bytes)), c.text);
        corvid::ArrayOf<uint8_t>* back = corvid::FromBase64String(Text(c.text));
        // Stops the test on a wrong length, before the comparison reads the array.
        ASSERT_EQ(back->Length(), c.bytes.size()) << c.text;
        EXPECT_EQ(std::vector<uint8_t>(back->Data(), back->Data() + back->Length()), c.bytes) << c.text;
    }
    // White space is skipped even inside a group of four characters.
    corvid::ArrayOf<uint8_t>* spaced = corvid::FromBase64String(Text(" AQ\r\nI D\t"));
    EXPECT_EQ(std::vector<uint8_t>(spaced->Data(), spaced->Data() + spaced->Length()), (std::vector<uint8_t>{1, 2, 3}));
    // In turn: a length that is no multiple of four, data after padding, three and four padding
    // signs, a character outside the alphabet, a fifth character, and padding before the end of
    // the text.
    for (const char* bad : {"AQI", "AQ=D", "A===", "====", "AQ!D", "AQID=", "AQ==AQ=="})
        EXPECT_EQ(RaisedClass([&] { corvid::FromBase64String(Text(bad)); }), "FormatException") << bad;
    EXPECT_EQ(RaisedClass([] { corvid::FromBase64String(nullptr); }), "ArgumentNullException");
    EXPECT_EQ(RaisedClass([] { corvid::ToBase64String(nullptr); }), "ArgumentNullException");
}

TEST_F(ClassLibraryTests, DatesCountTicksFromYearOneAndSplitBackIntoTheirParts)
{
    EXPECT_EQ(corvid::NewDateTime(1, 1, 1).ticks, 0);
    EXPECT_EQ(corvid::NewDateTime(1970, 1, 1).ticks, corvid::kUnixEpochTicks);
    // The 2000 years before 2001 are five cycles of 146097 days, 730485 days in all, at
    // 864000000000 ticks each.
    EXPECT_EQ(corvid::NewDateTime(2001, 1, 1).ticks, 631139040000000000);
    // A millisecond is 10000 ticks, so the last one begins 9999 ticks before the greatest value.
    EXPECT_EQ(corvid::NewDateTime(9999, 12, 31, 23, 59, 59, 999).ticks, corvid::kMaxDateTimeTicks - 9999);

    struct Case
    {
        int32_t year, month, day, hour, minute, second, millisecond, dayOfWeek, dayOfYear;
    };
    // Day of week counts from Sunday as 0, and day of year from 1. Both 29 February 2000 and 1
    // March 2100 are day 60, because the leap day is present in the first year and absent in the
    // second.
    const Case cases[] = {
        {1, 1, 1, 0, 0, 0, 0, 1, 1},       // a Monday
        {2000, 2, 29, 12, 0, 0, 0, 2, 60}, // divisible by 400: leap
        {2024, 2, 29, 13, 5, 9, 7, 4, 60},
        {2100, 3, 1, 0, 0, 0, 0, 1, 60}, // divisible by 100 only: not leap
        {2023, 12, 31, 23, 59, 59, 999, 0, 365},
        {2024, 12, 31, 0, 0, 0, 0, 2, 366},
        {9999, 12, 31, 23, 59, 59, 999, 5, 365},
    };
    for (const Case& c : cases)
    {
        const corvid::DateTime value =
            corvid::NewDateTime(c.year, c.month, c.day, c.hour, c.minute, c.second, c.millisecond);
        const corvid::DateTimeParts parts = corvid::DateTimePartsOf(value);
        EXPECT_EQ(parts.year, c.year);
        EXPECT_EQ(parts.month, c.month) << c.year;
        EXPECT_EQ(parts.day, c.day) << c.year;
        EXPECT_EQ(parts.hour, c.hour);
        EXPECT_EQ(parts.minute, c.minute);
        EXPECT_EQ(parts.second, c.second);
        EXPECT_EQ(parts.millisecond, c.millisecond);
        EXPECT_EQ(parts.dayOfWeek, c.dayOfWeek) << c.year << "-" << c.month << "-" << c.day;
        EXPECT_EQ(parts.dayOfYear, c.dayOfYear) << c.year;
    }

    const corvid::DateTime stamp = corvid::NewDateTime(2024, 2, 29, 13, 5, 9, 7);
    EXPECT_EQ(UTF8(corvid::FormatDateTime(stamp, Text("yyyy-MM-dd HH:mm:ss.fff"))), "2024-02-29 13:05:09.007");
    // The quoted "at" and the escaped h are copied as they stand, while a bare h is the hour on a
    // twelve-hour clock, turning 13 into 1.
    EXPECT_EQ(UTF8(corvid::FormatDateTime(stamp, Text("d/M/yy h:mm tt 'at' HH\\h"))), "29/2/24 1:05 PM at 13h");
    EXPECT_EQ(UTF8(corvid::FormatDateTime(stamp, nullptr)), "02/29/2024 13:05:09");
    EXPECT_EQ(corvid::AddSeconds(stamp, 1.5).ticks - stamp.ticks, 15000000);
    // The day after 29 February is in March, so adding days has to respect the leap year.
    EXPECT_EQ(corvid::DateTimePartsOf(corvid::AddDays(stamp, 1)).month, 3);

    // The unary plus turns each lambda into a plain function pointer, giving the braced list the
    // single element type it needs. The cases step just outside a limit: 29 February in a common
    // year, month 13, year 0, hour 24, millisecond 1000, a tick past the end, a second before the
    // start and a negative count.
    for (auto make :
         {+[] { corvid::NewDateTime(2023, 2, 29); }, +[] { corvid::NewDateTime(2024, 13, 1); },
          +[] { corvid::NewDateTime(0, 1, 1); }, +[] { corvid::NewDateTime(2024, 1, 1, 24); },
          +[] { corvid::NewDateTime(2024, 1, 1, 0, 0, 0, 1000); },
          +[] { corvid::AddTicks(corvid::NewDateTimeFromTicks(corvid::kMaxDateTimeTicks), 1); },
          +[] { corvid::AddSeconds(corvid::NewDateTime(1, 1, 1), -1.0); }, +[] { corvid::NewDateTimeFromTicks(-1); }})
        EXPECT_EQ(RaisedClass(make), "ArgumentOutOfRangeException");

    // The clock: within a few seconds of the C library's time.
    const int64_t unixNow = int64_t(std::time(nullptr)) * corvid::kTicksPerSecond + corvid::kUnixEpochTicks;
    EXPECT_LT(std::llabs(corvid::DateTimeUtcNow().ticks - unixNow), 5 * corvid::kTicksPerSecond);
    // Local time may differ from UTC by the zone's offset, at most 14 hours, so 15 hours leaves
    // room for any zone the test host is set to.
    EXPECT_LT(std::llabs(corvid::DateTimeNow().ticks - unixNow), 15 * 3600 * corvid::kTicksPerSecond);
}

TEST_F(ClassLibraryTests, RandomRepeatsItsSequenceForASeedAndKeepsDrawsInRange)
{
    // The subtractive generator's first draw for seed 1 on every host.
    EXPECT_EQ(corvid::Random::New(1)->Next(), 534011718);

    corvid::Random* a = corvid::Random::New(1234);
    corvid::Random* b = corvid::Random::New(1234);
    corvid::Random* negative = corvid::Random::New(-1234); // the seed's magnitude counts
    corvid::Random* other = corvid::Random::New(1235);
    int differences = 0;
    for (int i = 0; i < 100; ++i)
    {
        const int32_t draw = a->Next();
        EXPECT_EQ(draw, b->Next());
        EXPECT_EQ(draw, negative->Next());
        // Counts the draws on which the neighbouring seed disagrees; a few chance matches are
        // tolerated below.
        differences += draw != other->Next();
        EXPECT_GE(draw, 0);
        EXPECT_LT(draw, INT32_MAX);
    }
    EXPECT_GT(differences, 95);
    // Covers the seed whose magnitude does not fit in 32 bits and which is therefore mapped to
    // INT32_MAX.
    EXPECT_EQ(corvid::Random::New(INT32_MIN)->Next(), corvid::Random::New(INT32_MAX)->Next());

    // With a fixed seed the counts below are the same on every run, so the tolerance cannot fail
    // by chance from one run to the next.
    corvid::Random* random = corvid::Random::New(7);
    int seen[6] = {};
    for (int i = 0; i < 6000; ++i)
    {
        // The rolls are interleaved with three other kinds of draw from the same object, so their
        // spread is checked on a sequence that other callers also advance.
        const int32_t roll = random->NextBetween(1, 7);
        ASSERT_GE(roll, 1);
        ASSERT_LT(roll, 7);
        ++seen[roll - 1];
        const double unit = random->NextDouble();
        ASSERT_GE(unit, 0.0);
        ASSERT_LT(unit, 1.0);
        // This range exceeds INT32_MAX and so takes the two-draw path. The lower bound needs no
        // check, as no int32_t is below INT32_MIN.
        const int32_t wide = random->NextBetween(INT32_MIN, INT32_MAX);
        ASSERT_LT(wide, INT32_MAX);
        ASSERT_GE(random->NextBelow(3), 0);
    }
    for (int count : seen)
        EXPECT_NEAR(count, 1000, 150); // about 5 standard deviations
    // An empty range is allowed and returns its minimum, as the scaled offset is 0.
    EXPECT_EQ(random->NextBetween(5, 5), 5);
    EXPECT_EQ(random->NextBelow(0), 0);
    EXPECT_EQ(RaisedClass([&] { random->NextBetween(1, 0); }), "ArgumentOutOfRangeException");
    EXPECT_EQ(RaisedClass([&] { random->NextBelow(-1); }), "ArgumentOutOfRangeException");
    EXPECT_EQ(RaisedClass([&] { random->NextBytes(nullptr); }), "ArgumentNullException");

    // A managed construction through the class, as reflection or the bridge does it.
    CorvidClass* klass = corvid_class_from_name(corvid_get_corlib(), "System", "Random");
    ASSERT_NE(klass, nullptr);
    // The object is allocated but not yet constructed, so it has no seed table and must not be
    // drawn from before the constructor is invoked.
    corvid::Object* made = corvid_object_new(klass);
    // The argument count of 1 picks the constructor that takes a seed over the one without
    // parameters.
    CorvidMethod* constructor = corvid_class_get_method_from_name(klass, ".ctor", 1);
    ASSERT_NE(constructor, nullptr);
    int32_t seed = 1;
    // Invocation takes the address of each value argument, so seed must outlive the call.
    void* arguments[1] = {&seed};
    CorvidException* exception = nullptr;
    corvid_runtime_invoke(constructor, made, arguments, &exception);
    // An error in the constructor arrives through the out parameter; stopping here avoids drawing
    // from an object left without its table.
    ASSERT_EQ(exception, nullptr);
    // The same number as the native New(1) gives above, which shows that both ways of construction
    // seed alike.
    EXPECT_EQ(static_cast<corvid::Random*>(made)->Next(), 534011718);
}
} // namespace
} // namespace corvid_toolkit_test

#include "Platform/ManagedRuntime/ClassLibrary/Guid.h"

namespace corvid_toolkit_test
{
namespace
{
TEST_F(ClassLibraryTests, GuidsParseTheirFourTextFormsAndWriteTheDashedOne)
{
    const char* dashed = "0f8fad5b-d9cb-469f-a165-70867728950e";
    // Dashed, bare, braced and parenthesised forms, in either letter case and with white space
    // around the last, must all name the same value.
    for (const char* text : {"0f8fad5b-d9cb-469f-a165-70867728950e", "0F8FAD5BD9CB469FA16570867728950E",
                             "{0f8fad5b-d9cb-469f-a165-70867728950e}", " (0F8FAD5B-D9CB-469F-A165-70867728950E)\n"})
    {
        const corvid::Guid id = corvid::ParseGuid(corvid::NewString(text));
        // Whatever form was read, the text written is dashed and in lower case.
        EXPECT_EQ(corvid::FormatGuidText(id), dashed) << text;
        EXPECT_EQ(id.a, int32_t(0x0f8fad5b));
        EXPECT_EQ(id.b, int16_t(0xd9cb));
        EXPECT_EQ(id.k, 0x0e);
    }
    EXPECT_TRUE(
        corvid::GuidsEqual(corvid::ParseGuid(corvid::NewString(dashed)),
                           corvid::ParseGuid(corvid::FormatGuid(corvid::ParseGuid(corvid::NewString(dashed))))));
    // In turn: no text, one digit short, another character in place of a dash, a brace closed by a
    // parenthesis, a letter that is no hexadecimal digit, and two digits too many.
    for (const char* bad : {"", "0f8fad5b-d9cb-469f-a165-70867728950", "0f8fad5bxd9cb-469f-a165-70867728950e",
                            "{0f8fad5b-d9cb-469f-a165-70867728950e)", "0f8fad5b-d9cb-469f-a165-70867728950g",
                            "0f8fad5bd9cb469fa16570867728950e00"})
    {
        corvid::Guid value;
        EXPECT_FALSE(corvid::TryParseGuid(corvid::NewString(bad), value)) << bad;
        EXPECT_EQ(RaisedClass([&] { corvid::ParseGuid(corvid::NewString(bad)); }), "FormatException") << bad;
    }
    // Null is told apart from malformed text, the empty one included, by its own exception class.
    EXPECT_EQ(RaisedClass([] { corvid::ParseGuid(nullptr); }), "ArgumentNullException");
}
} // namespace
} // namespace corvid_toolkit_test
