/*
 * Checks that a file's no-backup mark, a one-byte extended attribute, is written, removed or left
 * alone as asked. The fixture makes a fresh folder with one empty file and skips the test where
 * the file system keeps no user attributes. OrreryUpdateNoBackupFlag is tested as the direct
 * write, iphone::SetFileFlags through a table of masks and flags. HasMark and SetMark use the
 * system calls themselves, so the checks do not lean on the functions under test.
 */
#include "PlatformDependent/iPhonePlayer/System/FileFlags.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/xattr.h>
#include <unistd.h>

namespace FileFlagsTestSupport
{
class FileFlagsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer
        // to a literal.
        char pattern[] = "/tmp/orrery-fileflags-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Folder = pattern;
        m_File = m_Folder + "/cached.bin";
        FILE* file = fopen(m_File.c_str(), "wb");
        ASSERT_NE(nullptr, file);
        fclose(file);
        const unsigned char probe = 0;
        if (setxattr(m_File.c_str(), "user.orrery.probe", &probe, 1, 0) != 0 && errno == ENOTSUP)
            GTEST_SKIP() << "this file system keeps no user attributes";
        removexattr(m_File.c_str(), "user.orrery.probe");
    }
    void TearDown() override
    {
        // rmdir removes only an empty folder, so the file goes first.
        unlink(m_File.c_str());
        rmdir(m_Folder.c_str());
    }

    // With size 0 getxattr only reports the length of the value, and -1 when there is none.
    // Comparing with >= 0 counts an empty value as present too.
    bool HasMark() const { return getxattr(m_File.c_str(), kOrreryNoBackupAttributeName, nullptr, 0) >= 0; }
    // Removing an absent attribute is an error, so removal is tried only when the mark is there.
    void SetMark(bool present)
    {
        if (present)
        {
            ASSERT_EQ(0, setxattr(m_File.c_str(), kOrreryNoBackupAttributeName, "\1", 1, 0));
        }
        else if (HasMark())
        {
            ASSERT_EQ(0, removexattr(m_File.c_str(), kOrreryNoBackupAttributeName));
        }
    }

    std::string m_Folder;
    std::string m_File;
};

enum MarkChange
{
    kLeavesFile,
    kSetsMark,
    kRemovesMark
};

struct FlagCase
{
    uint32_t mask;
    uint32_t flags;
    MarkChange change;
};
} // namespace FileFlagsTestSupport

using FileFlagsTestSupport::FileFlagsTest;

TEST_F(FileFlagsTest, UpdateNoBackupFlagWritesOneByteAndRemovesIt)
{
    ASSERT_TRUE(OrreryUpdateNoBackupFlag(m_File.c_str(), true));
    // Room for more than one byte, so that a longer value would not pass as length 1.
    unsigned char value[4] = {};
    ASSERT_EQ(1, getxattr(m_File.c_str(), kOrreryNoBackupAttributeName, value, sizeof(value)));
    EXPECT_EQ(1, value[0]);

    EXPECT_TRUE(OrreryUpdateNoBackupFlag(m_File.c_str(), false));
    EXPECT_FALSE(HasMark());
}

TEST_F(FileFlagsTest, UpdateNoBackupFlagReportsFailedCalls)
{
    const std::string missing = m_Folder + "/missing.bin";
    EXPECT_FALSE(OrreryUpdateNoBackupFlag(missing.c_str(), true));
    EXPECT_FALSE(OrreryUpdateNoBackupFlag(nullptr, true));
    // Removing a mark that is not there is a failed call too.
    EXPECT_FALSE(OrreryUpdateNoBackupFlag(m_File.c_str(), false));
}

TEST_F(FileFlagsTest, SetFileFlagsFollowsTheMaskRules)
{
    using namespace FileFlagsTestSupport;
    // The rows follow one rule on bits 1 and 8. A mask with neither leaves the file alone.
    // Otherwise flags with either bit set the mark, even if it is not the bit in the mask ({1,
    // 8}). With neither bit in the flags, a mask holding 8 removes the mark ({9, 2}), while a mask
    // holding only 1 changes nothing ({1, 2}).
    const FlagCase cases[] = {
        {2, 2, kLeavesFile}, {0, 8, kLeavesFile},  {0, 9, kLeavesFile},  {1, 0, kLeavesFile},
        {1, 2, kLeavesFile}, {4, 1, kLeavesFile},  {2, 8, kLeavesFile},  {1, 1, kSetsMark},
        {1, 8, kSetsMark},   {8, 8, kSetsMark},    {8, 1, kSetsMark},    {10, 10, kSetsMark},
        {9, 9, kSetsMark},   {8, 0, kRemovesMark}, {9, 2, kRemovesMark}, {0xffffffffu, 6, kRemovesMark},
    };
    for (const FlagCase& c : cases)
    {
        // Each row runs on an unmarked and a marked file; one start alone could not tell "leaves"
        // from "sets" or "removes".
        for (bool markedBefore : {false, true})
        {
            SCOPED_TRACE(testing::Message()
                         << "mask " << c.mask << " flags " << c.flags << " marked before " << markedBefore);
            SetMark(markedBefore);
            const bool result = iphone::SetFileFlags(m_File.c_str(), c.mask, c.flags);
            switch (c.change)
            {
            case kLeavesFile:
                EXPECT_TRUE(result);
                EXPECT_EQ(markedBefore, HasMark());
                break;
            case kSetsMark:
                EXPECT_TRUE(result);
                EXPECT_TRUE(HasMark());
                break;
            case kRemovesMark:
                // The result is the system call's: removing an absent mark fails.
                EXPECT_EQ(markedBefore, result);
                EXPECT_FALSE(HasMark());
                break;
            }
        }
    }
}

TEST_F(FileFlagsTest, SetFileFlagsOnAMissingFileFailsOnlyWhenItActs)
{
    const std::string missing = m_Folder + "/missing.bin";
    // Mask 10 holds bit 8, so a write is tried and fails. Mask 2 asks for nothing, so the missing
    // file does not matter.
    EXPECT_FALSE(iphone::SetFileFlags(missing.c_str(), 10, 10));
    EXPECT_TRUE(iphone::SetFileFlags(missing.c_str(), 2, 2));
}
