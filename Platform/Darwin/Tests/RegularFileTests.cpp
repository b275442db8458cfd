/*
 * Runs ReadRegularFile on real paths in a temporary folder that is created before each test and
 * deleted after it. One test walks a table of path kinds and limits, comparing both the result and
 * the buffer; the other reads the same file into two buffer types.
 */
#include "Platform/Darwin/RegularFile.h"

#include "Runtime/Core/Containers/String.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace regular_file_tests
{
// A folder holding "four" (4 bytes), "empty", a folder "dir" and a pipe "pipe".
class RegularFileTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // An array rather than a pointer to a literal, because mkdtemp writes the final name over
        // the X characters.
        char pattern[] = "/tmp/orrery-regularfile-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Folder = pattern;
        Write("four", "abcd");
        Write("empty", "");
        ASSERT_EQ(0, mkdir(Path("dir").c_str(), 0755));
        // Nothing opens the pipe's other end, so a blocking open for reading would hang the test.
        ASSERT_EQ(0, mkfifo(Path("pipe").c_str(), 0600));
    }
    void TearDown() override { EXPECT_EQ(0, std::system(("rm -rf '" + m_Folder + "'").c_str())); }

    std::string Path(const char* name) const { return m_Folder + "/" + name; }
    // Has to return void, since ASSERT_NE leaves the function with a plain return.
    void Write(const char* name, const std::string& bytes)
    {
        FILE* file = std::fopen(Path(name).c_str(), "wb");
        ASSERT_NE(nullptr, file);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }

    std::string m_Folder;
};

TEST_F(RegularFileTest, AnswersEachKindOfPath)
{
    const struct
    {
        const char* name;
        uint64_t limit;
        darwin::RegularFileRead expected;
        const char* bytes;
    } cases[] = {
        {"four", 4, darwin::kRegularFileDone, "abcd"},   // exactly at the limit
        {"four", 3, darwin::kRegularFileTooLarge, ""},   // refused before reading
        {"empty", 0, darwin::kRegularFileDone, ""},      //
        {"absent", 10, darwin::kRegularFileMissing, ""}, //
        {"four/x", 10, darwin::kRegularFileMissing, ""}, // a file where a folder should be
        {"dir", 10, darwin::kRegularFileFailed, ""},     // a folder does not pass for a file
        {"pipe", 10, darwin::kRegularFileFailed, ""},    // nor does a pipe, without stalling
    };
    for (const auto& c : cases)
    {
        // Old contents show that the buffer is emptied on every outcome, including a missing file
        // that never gets opened.
        std::string bytes = "stale";
        EXPECT_EQ(c.expected, darwin::ReadRegularFile(Path(c.name).c_str(), c.limit, bytes)) << c.name;
        EXPECT_EQ(c.bytes, bytes) << c.name;
    }
}

TEST_F(RegularFileTest, FillsEveryKindOfBuffer)
{
    std::vector<uint8_t> vector;
    ASSERT_EQ(darwin::kRegularFileDone, darwin::ReadRegularFile(Path("four").c_str(), 100, vector));
    EXPECT_EQ((std::vector<uint8_t>{'a', 'b', 'c', 'd'}), vector);
    core::string text;
    // The template needs clear, resize, size and indexing from its buffer; c_str then checks the
    // terminator too.
    ASSERT_EQ(darwin::kRegularFileDone, darwin::ReadRegularFile(Path("four").c_str(), 100, text));
    EXPECT_STREQ("abcd", text.c_str());
}
} // namespace regular_file_tests
