/*
 * Covers the string helpers: comparison, lower-casing, prefix and suffix tests, number and hex
 * conversion, joining, trimming and splitting. Most tests run a table of inputs against expected
 * results, with the edge cases as rows of their own. Some also check the memory label of a
 * returned string, or place marker values around the output to show what must stay untouched.
 */
#include "Runtime/Utilities/Word.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace wordtests
{
// Reduces a comparison result to -1, 0 or 1, since for the table cases just the sign matters.
int Sign(int v)
{
    return (v > 0) - (v < 0);
}

TEST(Word, ComparisonsFoldOnlyAsciiAndCompareUnsigned)
{
    struct Case
    {
        const char* a;
        const char* b;
        int cmp;
        int icmp;
    };
    // The row with 0x80 needs unsigned bytes: 128 sorts after 'a' at 97, while a signed char would
    // be negative and sort before it.
    const Case cases[] = {
        {"abc", "abc", 0, 0}, {"ABC", "abd", -1, -1},
        {"abc", "ABC", 1, 0}, {"ab", "abc", -1, -1},
        {"", "", 0, 0},       {"\xC3\x84", "\xC3\xA4", -1, -1}, // A and a with umlaut stay different
        {"\x80", "a", 1, 1},  {"[", "a", -1, -1}, // '[' lies between 'Z' and 'a': folding must not move it
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Sign(StrCmp(c.a, c.b)), c.cmp) << c.a << " " << c.b;
        EXPECT_EQ(Sign(StrICmp(c.a, c.b)), c.icmp) << c.a << " " << c.b;
    }
    // The result is the difference of the folded characters, here -1, and not that of the original
    // capitals.
    EXPECT_EQ(StrICmp("ABC", "abd"), 'c' - 'd');
    EXPECT_EQ(StrNCmp("abcX", "abcY", 3), 0);
    EXPECT_NE(StrNCmp("abcX", "abcY", 4), 0);
    EXPECT_EQ(StrNICmp("abcX", "ABCy", 3), 0);
    // A limit beyond both strings is allowed, as the comparison ends at their terminators.
    EXPECT_EQ(StrNICmp("ab", "AB", 10), 0);
    EXPECT_EQ(StrICmp(nullptr, ""), 0);
}

// Only 'A'-'Z' change; UTF-8 bytes and the neighbours of the range stay.
TEST(Word, LowerCasingFoldsOnlyAsciiLetters)
{
    EXPECT_EQ(core::string("resources/orrery_builtin_extra"),
              ToLowerASCII(core::string("Resources/Orrery_Builtin_EXTRA")));
    // The bytes 0x40, 0x5B, 0x60 and 0x7B are the direct neighbours of the two letter ranges.
    EXPECT_EQ(core::string("@[`{ \xC3\x80z"), ToLowerASCII(core::string("@[`{ \xC3\x80Z")));
    core::string text("Lake/Pier.TMP");
    ToLowerInplace(text);
    EXPECT_EQ(core::string("lake/pier.tmp"), text);
}

TEST(Word, PrefixAndSuffix)
{
    EXPECT_TRUE(BeginsWith("Assets/a.png", "Assets"));
    EXPECT_TRUE(BeginsWith("x", ""));
    EXPECT_FALSE(BeginsWith("As", "Assets"));
    EXPECT_FALSE(BeginsWith("assets/a", "Assets"));
    EXPECT_TRUE(BeginsWithCaseInsensitive("assets/a", "ASSETS"));

    EXPECT_TRUE(EndsWith("file.PNG", 8, ".PNG", 4));
    EXPECT_FALSE(EndsWith("file.PNG", 8, ".png", 4));
    EXPECT_TRUE(EndsWithCaseInsensitive("file.PNG", 8, ".png", 4));
    // The suffix is longer than the text, which must give false rather than compare bytes before
    // its start.
    EXPECT_FALSE(EndsWith("png", 3, ".png", 4));
    EXPECT_TRUE(EndsWith("", 0, "", 0));
    EXPECT_TRUE(EndsWith(core::string("a.txt"), ".txt"));

    const char* text = "needle in haystack";
    EXPECT_EQ(StrStr(text, "hay"), text + 10);
    EXPECT_EQ(StrStr(text, "straw"), nullptr);
}

TEST(Word, NumberConversions)
{
    EXPECT_EQ(StringToInt("42"), 42);
    EXPECT_EQ(StringToInt("  -7abc"), -7);
    EXPECT_EQ(StringToInt("abc"), 0);
    EXPECT_EQ(StringToUInt64("18446744073709551615"), UINT64_MAX);
    EXPECT_EQ(StringToUInt64("12x"), 12u);

    struct Case
    {
        const char* text;
        float value;
        int consumed;
    };
    // Exponents are not read: "-1.5e3" stops at the 'e' after 4 characters and gives -1.5. A lone
    // sign counts as consumed although the value is 0.
    const Case cases[] = {
        {"-1.5e3", -1.5f, 4}, {"3.25", 3.25f, 4}, {"+2.", 2.0f, 3}, {".5", 0.5f, 2},
        {"abc", 0.0f, 0},     {"12", 12.0f, 2},   {"-", 0.0f, 1},
    };
    for (const Case& c : cases)
    {
        int consumed = -1;
        EXPECT_FLOAT_EQ(SimpleStringToFloat(c.text, &consumed), c.value) << c.text;
        EXPECT_EQ(consumed, c.consumed) << c.text;
    }

    EXPECT_EQ(IntToString(-5), "-5");
    EXPECT_EQ(UnsignedIntToString(4000000000u), "4000000000");
    // The smallest value has no positive counterpart in 64 bits, so simply negating it before
    // printing would overflow.
    EXPECT_EQ(Int64ToString(INT64_MIN), "-9223372036854775808");
    EXPECT_EQ(UnsignedInt64ToString(UINT64_MAX), "18446744073709551615");
    EXPECT_EQ(DoubleToString(1.5), "1.500000");
}

TEST(Word, HexBytes)
{
    unsigned char bytes[4] = {};
    // The count is in bytes, not digits: 3 reads six digits in either case and leaves the fourth
    // byte at 0.
    HexStringToBytes("0aFfB1", 3, bytes);
    EXPECT_EQ(bytes[0], 0x0A);
    EXPECT_EQ(bytes[1], 0xFF);
    EXPECT_EQ(bytes[2], 0xB1);
    EXPECT_EQ(bytes[3], 0);

    char text[8];
    // The fill makes a write past the sixth character visible.
    memset(text, '#', sizeof(text));
    BytesToHexString(bytes, 3, text);
    EXPECT_EQ(std::string(text, 6), "0affb1");
    EXPECT_EQ(text[6], '#'); // no terminator written
}

TEST(Word, AppendConcatAndTrim)
{
    core::string joined = Append("ab", "cd");
    EXPECT_EQ(joined, "abcd");
    EXPECT_EQ(joined.get_memory_label(), kMemString);
    EXPECT_EQ(Append(core::string("x"), "yz"), "xyz");

    struct ConcatCase
    {
        const char* a;
        const char* b;
        const char* expected;
    };
    // The separator appears just when both sides have text, so an empty side adds no stray slash.
    const ConcatCase concat[] = {{"a", "b", "a/b"}, {"", "b", "b"}, {"a", "", "a"}, {"", "", ""}};
    for (const ConcatCase& c : concat)
    {
        core::string_with_label<kMemTempAlloc> result = ConcatWithSeparator(c.a, '/', c.b);
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(result.get_memory_label(), kMemTempAlloc);
    }

    EXPECT_EQ(Trim("  x  ", " "), "x");
    // When every character is trimmed, the result is empty.
    EXPECT_EQ(Trim("   ", " "), "");
    EXPECT_EQ(Trim("\t a b\n", " \t\n"), "a b");
    EXPECT_EQ(Trim("abc", " "), "abc");
    EXPECT_EQ(Trim("", " "), "");
}

TEST(Word, Split)
{
    struct Case
    {
        const char* text;
        int maximum;
        std::vector<const char*> expected;
    };
    // Zero or a negative maximum means no limit, and empty pieces are dropped. With a limit, the
    // last piece takes the rest unchanged: "a,,b,c" with 2 gives "a" and ",b,c", because one
    // separator is used up after the first piece. Leading separators are skipped without counting,
    // so ",a,b" with 2 gives "a" and "b".
    const Case cases[] = {
        {"a,,b,c", 0, {"a", "b", "c"}},
        {"a,b,c", 2, {"a", "b,c"}},
        {"a,,b,c", 2, {"a", ",b,c"}},
        {",a,b,", -1, {"a", "b"}},
        {",a,b", 2, {"a", "b"}},
        {"a,b,c", 1, {"a,b,c"}},
        {"a,b,c", 3, {"a", "b", "c"}},
        {"", 0, {}},
        {",,", 0, {}},
        {"", 1, {}},
        {"abc", 0, {"abc"}},
    };
    for (const Case& c : cases)
    {
        dynamic_array<core::string> out;
        // An element placed beforehand shows that Split appends, which is why the sizes and
        // indexes below are shifted by one.
        out.emplace_back("keep", kMemString);
        Split(c.text, ',', out, c.maximum);
        ASSERT_EQ(out.size(), c.expected.size() + 1) << c.text << " " << c.maximum;
        EXPECT_EQ(out[0], "keep"); // appended, not replaced
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(out[i + 1], c.expected[i]) << c.text << " " << c.maximum << " " << i;
    }
}
} // namespace wordtests
