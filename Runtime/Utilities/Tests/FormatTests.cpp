/*
 * Checks printf-style formatting, byte counts as readable text and numbered placeholders. Results
 * are strings that carry a memory label, which differs between the functions, so the label is
 * checked along with the text.
 */
#include "Runtime/Utilities/Format.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <string>

namespace formattests
{
// Turns variable arguments into the va_list that VFormatBuffer takes.
int CallVFormatBuffer(char* buffer, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = VFormatBuffer(buffer, size, format, args);
    va_end(args);
    return n;
}

TEST(Format, PrintfOutputAndLabels)
{
    core::string text = Format("%d-%s-%.2f", 7, "x", 1.5);
    EXPECT_EQ(text, "7-x-1.50");
    EXPECT_EQ(text.get_memory_label(), kMemString);

    core::string_with_label<kMemTempAlloc> scratch = FormatString("%s/%s", "dir", "name");
    EXPECT_EQ(scratch, "dir/name");
    EXPECT_EQ(scratch.get_memory_label(), kMemTempAlloc);
}

TEST(Format, LongOutputIsCutToBufferSize)
{
    std::string big(20000, 'q');
    core::string text = Format("%s", big.c_str());
    // The limit of 10239 characters is 10240 less one for the terminator.
    EXPECT_EQ(text.size(), 10239u);
    EXPECT_EQ(text[10238], 'q');
}

TEST(Format, VFormatBufferReturnsWhatVsnprintfReturns)
{
    char buffer[4];
    // The result is the full length wanted, 6, though only 3 characters and the terminator fit. A
    // result not below the buffer size therefore means the text was cut.
    EXPECT_EQ(CallVFormatBuffer(buffer, sizeof(buffer), "%s", "abcdef"), 6);
    EXPECT_STREQ(buffer, "abc");
}

TEST(Format, FormatBytes)
{
    struct Case
    {
        int64_t bytes;
        const char* expected;
    };
    // A unit takes over at half its size: 512 bytes is already 0.5 KB. 524287 bytes is still in KB
    // and rounds up to 512.0, and one byte more gives 0.5 MB.
    const Case cases[] = {
        {-1, "Unknown"},        {0, "0 B"},
        {511, "511 B"},         {512, "0.5 KB"},
        {1536, "1.5 KB"},       {524287, "512.0 KB"},
        {524288, "0.5 MB"},     {536870911, "512.0 MB"},
        {536870912, "0.50 GB"}, {int64_t(3) << 40, "3072.00 GB"},
    };
    for (const Case& c : cases)
    {
        core::string_with_label<kMemTempAlloc> text = FormatBytes(c.bytes);
        EXPECT_EQ(text, c.expected) << c.bytes;
        EXPECT_EQ(text.get_memory_label(), kMemTempAlloc);
    }
}

TEST(Format, FormatOrderedPlaceholders)
{
    struct Case
    {
        const char* format;
        const char* expected;
    };
    // An index without an argument stays as written, but a name that is not a number vanishes.
    // Text after a colon is ignored, and an unclosed "{0" is still replaced.
    const Case twoArgs[] = {
        {"{1} and {0}", "b and a"},
        {"{5}", "{5}"},
        {"{x}y", "y"},
        {"{{0}}", "{0}"},
        {"{1:extra} {0}", "b a"},
        {"a}b", "a}b"},
        {"{0", "a"},
        {"{", ""},
        {"{{", "{"},
        {"", ""},
    };
    for (const Case& c : twoArgs)
        EXPECT_EQ(FormatOrdered(c.format, "a", "b", nullptr), c.expected) << c.format;

    // Without arguments the format comes back untouched, doubled braces included.
    EXPECT_EQ(FormatOrdered("{0}{{x}}", nullptr), "{0}{{x}}");
    EXPECT_EQ(FormatOrdered("{9}{0}", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", nullptr), "90");
}

TEST(Format, FormatOrderedLongOutput)
{
    std::string piece(1500, 'z');
    core::string text = FormatOrdered("[{0}|{0}]", piece.c_str(), nullptr);
    // Two pieces of 1500 plus three separators make 3003, which puts the bar at index 1501.
    ASSERT_EQ(text.size(), 3003u);
    EXPECT_EQ(text[0], '[');
    EXPECT_EQ(text[1501], '|');
    EXPECT_EQ(text[3002], ']');
}
} // namespace formattests
