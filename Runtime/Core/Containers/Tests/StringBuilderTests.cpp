/*
 * Checks that text appended piece by piece comes back from ToString complete, in order and under
 * the memory label given to the builder. The block size is varied so that pieces have to be split
 * across storage blocks, and a zero size must still work.
 */
#include "Runtime/Core/Containers/StringBuilder.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace string_builder_tests
{
TEST(StringBuilderTests, PiecesSpanningBlocksComeOutInOrder)
{
    // With blocks of 3, a piece such as "abcd" cannot fit in one block, while 512 holds many
    // pieces together.
    const size_t blockSizes[] = {1, 3, 4, 512};
    for (size_t blockSize : blockSizes)
    {
        core::StringBuilder builder(kMemTempAlloc, blockSize);
        std::string expected;
        const char* pieces[] = {"abcd", "", "e", "fghijklmnop", "q", "rstuvwxyz0123456789"};
        for (int round = 0; round < 20; ++round)
            for (const char* piece : pieces)
            {
                builder.append(piece);
                expected += piece;
            }
        // The explicit length wins over the terminator, so only "tail" is added.
        builder.append("tail-with-length", 4);
        expected += "tail";

        core::string text = builder.ToString();
        EXPECT_EQ(expected, std::string(text.c_str(), text.size())) << "block size " << blockSize;
        EXPECT_EQ(kMemTempAlloc, text.get_memory_label());
    }
}

TEST(StringBuilderTests, AppendsDecimalIntegers)
{
    core::StringBuilder builder(kMemString, 8);
    // INT_MIN has no positive counterpart in int, so simply negating it before printing the digits
    // would overflow.
    builder.append(INT_MIN);
    builder.append(",");
    builder.append(0);
    builder.append(",");
    builder.append(UINT_MAX);
    builder.append(",");
    builder.append(-7);
    EXPECT_STREQ("-2147483648,0,4294967295,-7", builder.ToString().c_str());
}

TEST(StringBuilderTests, EmptyBuilderGivesAnEmptyStringUnderItsLabel)
{
    core::StringBuilder builder(kMemManager, 64);
    builder.append("");
    // The cast selects the text overload; a null pointer must add nothing.
    builder.append(static_cast<const char*>(nullptr));
    core::string text = builder.ToString();
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(kMemManager, text.get_memory_label());
}

TEST(StringBuilderTests, ZeroBlockSizeIsRefusedInsteadOfLoopingForever)
{
    core::StringBuilder builder(kMemString, 0);
    builder.append("still works");
    EXPECT_STREQ("still works", builder.ToString().c_str());
}
} // namespace string_builder_tests
