/*
 * Pins down the conversions between UTF-8, UTF-16 and UTF-32 and the ownership rules of
 * UTF16String. Three kinds of odd input are kept apart: a sequence cut off at the end is dropped
 * with success, an ill-formed one fails with length zero, and a well-formed one that does not fit
 * the output becomes U+FFFD. The UTF16String tests follow its text, length, owns and label fields
 * through construction, copying, assignment and borrowing.
 */
#include "Runtime/Utilities/UTF8.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace utf8tests
{
// A unit takes at least one byte of input, so length units are enough; the extra one keeps the
// buffer non-null for empty text. Starting produced at -1 shows whether the converter wrote it,
// and a failed conversion returns an empty vector.
std::vector<UTF16> ToUTF16(const char* text, size_t length, bool& ok)
{
    std::vector<UTF16> units(length + 1, 0xAAAA);
    int produced = -1;
    ok = ConvertUTF8toUTF16(text, static_cast<int>(length), units.data(), produced);
    EXPECT_GE(produced, 0);
    units.resize(static_cast<size_t>(produced));
    return units;
}

TEST(UTF8, ToUTF16)
{
    struct Case
    {
        const char* bytes;
        std::vector<UTF16> expected;
    };
    // Each expected list also fixes the unit count: the four bytes of a character above U+FFFF
    // give one unit, not a surrogate pair and not four replacements.
    const Case cases[] = {
        {"abc", {'a', 'b', 'c'}},
        {"\xC3\xA9", {0xE9}},
        {"\xE2\x82\xAC!", {0x20AC, '!'}},
        {"\xEF\xBF\xBF", {0xFFFF}},
        {"\xF0\x9F\x98\x80x", {0xFFFD, 'x'}}, // above U+FFFF: one replacement unit
        {"\xF4\x8F\xBF\xBF", {0xFFFD}},
        {"\xED\xA0\x80", {0xFFFD}}, // encoded surrogate
        {"\xED\xBF\xBF", {0xFFFD}},
        {"a\xE2\x82", {'a'}}, // cut off at the end
        {"a\xF0", {'a'}},
        {"", {}},
    };
    for (const Case& c : cases)
    {
        bool ok = false;
        std::vector<UTF16> units = ToUTF16(c.bytes, strlen(c.bytes), ok);
        EXPECT_TRUE(ok) << c.bytes;
        EXPECT_EQ(units, c.expected) << c.bytes;
    }
}

TEST(UTF8, IllFormedInputFailsWithLengthZero)
{
    const char* cases[] = {
        "a\x80",                // lone trail byte
        "\xC0\x80",             // overlong NUL
        "\xC1\xBF",             // overlong
        "\xE0\x80\x80",         // overlong three-byte
        "\xF0\x80\x80\x80",     // overlong four-byte
        "\xF4\x90\x80\x80",     // above U+10FFFF
        "\xF5\x80\x80\x80",     // lead byte out of range
        "\xC3(",                // missing trail byte
        "\xE2\x82(",            // missing second trail byte
        "\xF8\x88\x80\x80\x80", // five-byte form
    };
    for (const char* bytes : cases)
    {
        bool ok = true;
        std::vector<UTF16> units = ToUTF16(bytes, strlen(bytes), ok);
        EXPECT_FALSE(ok) << bytes;
        EXPECT_TRUE(units.empty()) << bytes;

        // The UTF-32 converter must reject the same inputs, and it too must overwrite the -1 with
        // 0.
        UTF32 wide[16];
        int produced = -1;
        EXPECT_FALSE(ConvertUTF8toUTF32(bytes, static_cast<int>(strlen(bytes)), wide, produced)) << bytes;
        EXPECT_EQ(produced, 0);
    }
}

TEST(UTF8, EmbeddedNulIsACharacter)
{
    bool ok = false;
    // The length is passed as 3 because strlen would stop at the zero after the first letter.
    std::vector<UTF16> units = ToUTF16("a\0b", 3, ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(units, (std::vector<UTF16>{'a', 0, 'b'}));
}

TEST(UTF8, FromUTF16)
{
    struct Case
    {
        std::vector<UTF16> units;
        const char* expected;
    };
    // Lone surrogates are written as three bytes here, whereas the opposite direction turns those
    // bytes into U+FFFD. Such text therefore does not survive a round trip.
    const Case cases[] = {
        {{'h', 'i'}, "hi"},
        {{0xE9, 0x20AC}, "\xC3\xA9\xE2\x82\xAC"},
        {{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"}, // pair combined
        {{0xDC00, 'a'},
         "\xED\xB0\x80"
         "a"}, // lone low surrogate
        {{0xD800, 'a'},
         "\xED\xA0\x80"
         "a"},                // high surrogate without its pair
        {{'a', 0xD800}, "a"}, // pair cut off at the end
        {{0xFFFF}, "\xEF\xBF\xBF"},
        {{0x7F, 0x80, 0x7FF, 0x800}, "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80"},
    };
    for (const Case& c : cases)
    {
        char bytes[64];
        int produced = -1;
        EXPECT_TRUE(ConvertUTF16toUTF8(c.units.data(), static_cast<int>(c.units.size()), bytes, produced));
        EXPECT_EQ(std::string(bytes, static_cast<size_t>(produced)), c.expected);
    }
}

TEST(UTF8, ToUTF32)
{
    // Ten bytes of 1, 2, 4 and 3 give four code points. The character above U+FFFF is kept in this
    // format, but the encoded surrogate is still replaced.
    const char* text = "a\xC3\xA9\xF0\x9F\x98\x80\xED\xA0\x80";
    UTF32 wide[16];
    int produced = 0;
    ASSERT_TRUE(ConvertUTF8toUTF32(text, static_cast<int>(strlen(text)), wide, produced));
    ASSERT_EQ(produced, 4);
    EXPECT_EQ(wide[0], 'a');
    EXPECT_EQ(wide[1], 0xE9u);
    EXPECT_EQ(wide[2], 0x1F600u);
    EXPECT_EQ(wide[3], 0xFFFDu);

    dynamic_array<unsigned int> array;
    EXPECT_TRUE(ConvertUTF8toUTF32(core::string("x\xE2\x82\xAC"), array));
    ASSERT_EQ(array.size(), 2u);
    EXPECT_EQ(array[1], 0x20ACu);

    // The array still holds two elements from the call before, so this also shows that failure
    // empties it.
    EXPECT_FALSE(ConvertUTF8toUTF32(core::string("ok\x80"), array));
    EXPECT_TRUE(array.empty());
}

TEST(UTF8, RoundTripOfBasicPlaneText)
{
    const char* text = "Gr\xC3\xBC\xC3\x9F"
                       "e \xE4\xB8\x96\xE7\x95\x8C \xEF\xBF\xBD";
    int length = static_cast<int>(strlen(text));
    // One unit per byte is enough going out, and four bytes per unit are more than enough coming
    // back, as the converters check no capacity.
    std::vector<UTF16> units(static_cast<size_t>(length));
    int unitCount = 0;
    ASSERT_TRUE(ConvertUTF8toUTF16(text, length, units.data(), unitCount));
    std::vector<char> bytes(4 * static_cast<size_t>(unitCount));
    int byteCount = 0;
    ASSERT_TRUE(ConvertUTF16toUTF8(units.data(), unitCount, bytes.data(), byteCount));
    EXPECT_EQ(std::string(bytes.data(), static_cast<size_t>(byteCount)), text);
}

TEST(UTF8, AsciiRange)
{
    const UTF16 ascii[] = {'a', 0x7F};
    const UTF16 wide[] = {'a', 0x80};
    EXPECT_TRUE(IsUtf16InAsciiRange(ascii, 2));
    EXPECT_FALSE(IsUtf16InAsciiRange(wide, 2));
    // The count decides what is looked at: with 1, the 0x80 in second place is not reached.
    EXPECT_TRUE(IsUtf16InAsciiRange(wide, 1));
    EXPECT_TRUE(IsUtf16InAsciiRange(nullptr, 0));
}

TEST(UTF8, UTF16StringOwnsConvertedText)
{
    // Six bytes become five units, because the accented letter takes two bytes but one unit.
    UTF16String text("h\xC3\xA9llo", kMemString);
    ASSERT_EQ(text.length, 5);
    EXPECT_EQ(text.owns, 1);
    EXPECT_EQ(text.label, kMemString);
    EXPECT_EQ(text.text[1], 0xE9);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(text.text) % 16, 0u);

    UTF16String empty("");
    EXPECT_EQ(empty.text, nullptr);
    EXPECT_EQ(empty.length, 0);
    EXPECT_EQ(empty.owns, 0);
    EXPECT_EQ(empty.label, kMemUTF16String);

    // The bad byte follows a valid letter, so one unit was already converted. The string must
    // still end empty and own nothing.
    UTF16String bad("a\x80"
                    "b");
    EXPECT_EQ(bad.text, nullptr);
    EXPECT_EQ(bad.length, 0);
    EXPECT_EQ(bad.owns, 0);
}

TEST(UTF8, UTF16StringCopiesAndBorrows)
{
    UTF16String source("abc");
    UTF16String copy(source, kMemString);
    EXPECT_NE(copy.text, source.text);
    EXPECT_EQ(copy.length, 3);
    EXPECT_EQ(copy.owns, 1);
    EXPECT_EQ(copy.label, kMemString);
    EXPECT_EQ(copy.text[2], 'c');

    UTF16String target("longer text", kMemDefault);
    // The old and longer buffer is replaced by a fresh copy of three units.
    target = source;
    EXPECT_EQ(target.label, kMemDefault); // assignment keeps its own label
    EXPECT_EQ(target.length, 3);
    EXPECT_NE(target.text, source.text);
    // Assigning a string to itself must leave it whole; releasing first would free the very units
    // to be copied.
    UTF16String& alias = target;
    target = alias;
    EXPECT_EQ(target.length, 3);
    EXPECT_EQ(target.text[0], 'a');

    const UTF16 managed[] = {'x', 'y'};
    // Borrowing keeps the caller's pointer and clears owns, so the array on the stack is never
    // passed to the allocator.
    target.BorrowString(managed, 2);
    EXPECT_EQ(target.text, managed);
    EXPECT_EQ(target.length, 2);
    EXPECT_EQ(target.owns, 0);

    // Copying a borrowed string makes an owned buffer, so the copy does not depend on the lender's
    // array.
    UTF16String fromBorrowed(target);
    EXPECT_EQ(fromBorrowed.owns, 1);
    EXPECT_NE(fromBorrowed.text, managed);

    // A null pointer gives an empty string, whatever count comes with it.
    target.BorrowString(nullptr, 5);
    EXPECT_EQ(target.text, nullptr);
    EXPECT_EQ(target.length, 0);

    UTF16String emptySource;
    copy = emptySource;
    EXPECT_EQ(copy.text, nullptr);
    EXPECT_EQ(copy.owns, 0);
}
} // namespace utf8tests
