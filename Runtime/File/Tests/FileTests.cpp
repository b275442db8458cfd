/*
 * Exercises File and the path helpers on an in-memory file system, checking both return values and
 * what ends up on the disk. The fixture starts FileSystem on a new MemoryTestFileSystem with /cwd
 * as the current directory. Tests seed its files and folders by absolute path, often call the
 * helpers with relative ones, and set switches such as failOpens or writeLimit to force errors.
 * The two suites outside the fixture cover the helpers with no file system running and the copy
 * buffer; the former needs earlier fixtures to have shut theirs down.
 */
#include "Runtime/File/File.h"
#include "Runtime/File/FileUtilities.h"
#include "Runtime/Utilities/Tests/LogCapture.h"
#include "Runtime/VirtualFileSystem/LocalFileSystemHandler.h"
#include "Runtime/VirtualFileSystem/Tests/MemoryTestFileSystem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

namespace file_helper_tests
{

// GoogleTest builds a new fixture object for each test, and SetUp makes a new disk, so files,
// counters and failure switches do not carry over.
class FileHelpersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        disk = ORRERY_NEW(MemoryTestFileSystem, kMemFile)();
        ASSERT_TRUE(FileSystem::Start(disk));
        File::SetCurrentDirectory("/cwd");
        // The current directory must exist on the disk too: CreateDirectoryRecursive("") is
        // expected to succeed because of it.
        disk->folders.insert("/cwd");
    }
    // Shutdown must leave GetFileSystem() null, which HelpersFailWithoutAFileSystem asserts before
    // anything else.
    void TearDown() override
    {
        File::CleanupClass();
        FileSystem::Shutdown();
    }

    // Used to seed and inspect the running file system; the fixture itself has no delete for it.
    MemoryTestFileSystem* disk = nullptr;
};

// Two writes of 5 and 6 bytes put the position at 11. A read at an explicit offset moves it as
// well: offset 6 plus 5 bytes is 11, so the next sequential read finds nothing left.
TEST_F(FileHelpersTest, FileReadsAndWritesAdvanceThePosition)
{
    File file;
    ASSERT_TRUE(file.Open("data.bin", File::kWritePermission));
    EXPECT_TRUE(file.IsValid());
    EXPECT_TRUE(file.Write("hello", 5));
    EXPECT_TRUE(file.Write(" world", 6));
    EXPECT_EQ(file.GetPosition(), 11u);
    EXPECT_TRUE(file.Close());
    EXPECT_FALSE(file.IsValid());
    EXPECT_EQ(disk->files["/cwd/data.bin"], "hello world");

    ASSERT_TRUE(file.Open("/cwd/data.bin", File::kReadPermission));
    EXPECT_EQ(file.GetFileLength(), 11u);
    // Zero-filled, so the five bytes read are followed by a terminator for EXPECT_STREQ.
    char buffer[16] = {};
    EXPECT_EQ(file.Read(6, buffer, 5), 5u);
    EXPECT_STREQ(buffer, "world");
    EXPECT_EQ(file.GetPosition(), 11u);
    EXPECT_EQ(file.Read(buffer, 4), 0u); // at the end
    // Asks for 16 bytes but only 11 exist; the position advances by what was read, not by what was
    // requested.
    EXPECT_EQ(file.Read(0, buffer, 16), 11u);
    EXPECT_EQ(file.GetPosition(), 11u);
}

// With 3 of 6 bytes accepted, Write returns false yet the position still moves to 3, so a failed
// write may have stored part of its data.
TEST_F(FileHelpersTest, ShortWriteIsReportedAsFailure)
{
    File file;
    ASSERT_TRUE(file.Open("short", File::kWritePermission));
    disk->writeLimit = 3;
    EXPECT_FALSE(file.Write("abcdef", 6));
    EXPECT_EQ(file.GetPosition(), 3u);
}

// Without the retry flag a missing file costs exactly one open attempt. Later calls on the
// unopened File give zero or false.
TEST_F(FileHelpersTest, FailedOpenLeavesAnInvalidFileAndOperationsFailCleanly)
{
    File file;
    EXPECT_FALSE(file.Open("missing", File::kReadPermission));
    EXPECT_EQ(disk->openAttempts.load(), 1);
    EXPECT_FALSE(file.IsValid());
    char buffer[4];
    EXPECT_EQ(file.Read(buffer, 4), 0u);
    EXPECT_FALSE(file.Write("x", 1));
    EXPECT_EQ(file.GetFileLength(), 0u);
    EXPECT_TRUE(file.Close()); // closing a closed file is harmless
}

// Counts attempts on a disk that refuses to open; the flag raises them from one to kOpenAttempts.
TEST_F(FileHelpersTest, RetryBitMakesFiveOpenAttempts)
{
    disk->failOpens = true;
    File file;
    EXPECT_FALSE(file.Open("locked", File::kReadPermission, File::kRetryOnOpenFail));
    EXPECT_EQ(disk->openAttempts.load(), File::kOpenAttempts);
    EXPECT_FALSE(file.IsValid());
}

// Reading "a" moves the position to 4, so 0 after the second Open shows that it was reset and not
// inherited. The length 2 comes from "b".
TEST_F(FileHelpersTest, ReopeningReleasesThePreviousFile)
{
    disk->files["/cwd/a"] = "aaaa";
    disk->files["/cwd/b"] = "bb";
    File file;
    ASSERT_TRUE(file.Open("a", File::kReadPermission));
    char buffer[4];
    file.Read(buffer, 4);
    ASSERT_TRUE(file.Open("b", File::kReadPermission));
    EXPECT_EQ(file.GetPosition(), 0u);
    EXPECT_EQ(file.GetFileLength(), 2u);
}

// A failing Close still leaves the File invalid, so the caller cannot retry it. The file is opened
// as "c" but logged by its absolute path.
TEST_F(FileHelpersTest, FailedCloseIsLoggedWithThePath)
{
    File file;
    ASSERT_TRUE(file.Open("c", File::kWritePermission));
    disk->failCloses = true;
    LogCapture log;
    EXPECT_FALSE(file.Close());
    EXPECT_TRUE(log.Contains("Closing file /cwd/c"));
    EXPECT_FALSE(file.IsValid());
}

TEST_F(FileHelpersTest, ExistenceQueriesDistinguishFilesAndDirectories)
{
    disk->files["/cwd/f"] = "123";
    disk->folders.insert("/cwd/d");
    EXPECT_TRUE(IsFileCreated("f"));
    EXPECT_FALSE(IsDirectoryCreated("f"));
    EXPECT_TRUE(IsDirectoryCreated("d"));
    EXPECT_FALSE(IsFileCreated("d"));
    EXPECT_TRUE(IsPathCreated("d"));
    // An empty path is not taken as the current directory here, unlike in
    // CreateDirectoryRecursive.
    EXPECT_FALSE(IsPathCreated(""));
    EXPECT_FALSE(IsPathCreated("nothing"));
    EXPECT_EQ(GetFileLength("f"), 3u);
    EXPECT_EQ(PathToAbsolutePath("f"), "/cwd/f");
    EXPECT_TRUE(IsAbsoluteFilePath("/x"));
    EXPECT_FALSE(IsAbsoluteFilePath("x"));
    EXPECT_EQ(GetApplicationFolder(), "/app");
    EXPECT_EQ(File::GetCurrentDirectory(), "/cwd");
}

// An existing directory counts as success, while a file of the same name makes the call fail.
TEST_F(FileHelpersTest, CreateDirectoryAndItsFailureMessage)
{
    disk->files["/cwd/file"] = "";
    EXPECT_TRUE(CreateDirectory("new"));
    EXPECT_TRUE(disk->folders.count("/cwd/new"));
    EXPECT_TRUE(CreateDirectory("new")); // exists as a directory
    EXPECT_FALSE(CreateDirectory("file"));

    // Set only now, since the creations above have to succeed. The expected message joins the
    // absolute path, the disk's error text and the current directory.
    disk->failCreateDir = true;
    LogCapture log;
    EXPECT_FALSE(CreateDirectory("other"));
    EXPECT_TRUE(log.Contains("CreateDirectory '/cwd/other' failed: disk full (current dir: /cwd)"));
}

// None of a, b and c exists beforehand, so each missing parent has to be created before its child.
TEST_F(FileHelpersTest, CreateDirectoryRecursiveBuildsEveryLevel)
{
    EXPECT_TRUE(CreateDirectoryRecursive("/cwd/a/b/c"));
    EXPECT_TRUE(disk->folders.count("/cwd/a"));
    EXPECT_TRUE(disk->folders.count("/cwd/a/b"));
    EXPECT_TRUE(disk->folders.count("/cwd/a/b/c"));

    disk->files["/cwd/a/f"] = "";
    EXPECT_FALSE(CreateDirectoryRecursive("/cwd/a/f"));   // an existing file
    EXPECT_FALSE(CreateDirectoryRecursive("/cwd/a/f/g")); // under a file
    EXPECT_TRUE(CreateDirectoryRecursive(""));            // the current directory exists
    EXPECT_TRUE(CreateDirectoryRecursive("lone"));        // one relative component is created
    EXPECT_TRUE(disk->folders.count("/cwd/lone"));
    // Neither /top nor /top/sub exists, so the search for an existing parent runs past /cwd's tree
    // up to the root.
    EXPECT_TRUE(CreateDirectoryRecursive("/top/sub")); // up to the root
    EXPECT_TRUE(disk->folders.count("/top/sub"));
}

// The steps build on each other: "x/y" makes x a directory, which is why creating a file named "x"
// fails afterwards.
TEST_F(FileHelpersTest, CreateIfNotExistsAndDelete)
{
    disk->files["/cwd/f"] = "";
    EXPECT_FALSE(CreateAsDirectoryIfNotExists("f", false));
    EXPECT_TRUE(CreateAsDirectoryIfNotExists("x/y", true));
    EXPECT_TRUE(IsDirectoryCreated("x/y"));
    EXPECT_TRUE(CreateAsFileIfNotExists("f"));
    EXPECT_FALSE(CreateAsFileIfNotExists("x"));
    EXPECT_TRUE(CreateAsFileIfNotExists("g"));
    EXPECT_TRUE(IsFileCreated("g"));

    // Deleting something that is missing returns false, despite the IfExists in the name.
    EXPECT_FALSE(DeleteFileOrDirectoryIfExists("missing", false));
    EXPECT_TRUE(DeleteFileOrDirectoryIfExists("g", false));
    EXPECT_FALSE(IsPathCreated("g"));
    EXPECT_TRUE(DeleteFileOrDirectory("f"));
    EXPECT_FALSE(IsPathCreated("f"));
}

TEST_F(FileHelpersTest, ReadStringFromFile)
{
    disk->files["/cwd/text"] = "line one\nline two";
    disk->files["/cwd/empty"] = "";
    // Seeded with text to show that a failed read leaves the target untouched, while reading an
    // empty file succeeds and clears it.
    core::string text("kept");
    EXPECT_FALSE(ReadStringFromFile(&text, "missing"));
    EXPECT_EQ(text, "kept");
    EXPECT_FALSE(ReadStringFromFile(nullptr, "text"));
    EXPECT_TRUE(ReadStringFromFile(&text, "text"));
    EXPECT_EQ(text, "line one\nline two");
    EXPECT_TRUE(ReadStringFromFile(&text, "empty"));
    EXPECT_TRUE(text.empty());
}

TEST_F(FileHelpersTest, ReadFromFileUsesThePathAsGiven)
{
    disk->files["/cwd/bytes"] = "0123456789";
    char buffer[4] = {};
    // Offset 3 and length 3 select "345"; the fourth byte of the buffer stays zero and ends the
    // string.
    EXPECT_TRUE(ReadFromFile("/cwd/bytes", buffer, 3, 3));
    EXPECT_STREQ(buffer, "345");
    EXPECT_FALSE(ReadFromFile("/cwd/none", buffer, 0, 3));
}

TEST_F(FileHelpersTest, FolderContentsInEachMode)
{
    disk->files["/cwd/dir/a"] = "";
    disk->files["/cwd/dir/b"] = "";
    // Shares the characters "/cwd/dir" but lies in another folder, so it must not appear; hence
    // the expected size of 2.
    disk->files["/cwd/dirx/c"] = "";
    const struct
    {
        FolderContentsMode mode;
        const char* base;
        const char* first;
    } cases[] = {
        {kFolderContentsRelativeToCurrentDirectory, "", "dir/a"},
        {kFolderContentsRelativeToBase, "/cwd/dir", "a"},
        {kFolderContentsRelativeToBase, "/cwd/di", "/cwd/dir/a"}, // not a whole component
        {kFolderContentsAbsolute, "", "/cwd/dir/a"},
    };
    for (const auto& c : cases)
    {
        FileSet files;
        EXPECT_TRUE(GetFolderContentsAtPath("dir", files, c.mode, core::string(c.base)));
        ASSERT_EQ(files.size(), 2u);
        // The mode is printed on failure because the loop runs several cases through the same
        // assertion.
        EXPECT_EQ(*files.begin(), c.first) << int(c.mode);
    }
}

// Uses TEST and not the fixture, so that no file system is started. The helpers must return false
// and log the reason, not crash on the null file system.
TEST(FileHelpersNoFileSystemTest, HelpersFailWithoutAFileSystem)
{
    ASSERT_EQ(GetFileSystem(), nullptr);
    LogCapture log;
    File file;
    EXPECT_FALSE(file.Open("x", File::kReadPermission));
    EXPECT_FALSE(IsFileCreated("x"));
    EXPECT_FALSE(CreateDirectoryRecursive("a/b"));
    core::string text;
    EXPECT_FALSE(ReadStringFromFile(&text, "x"));
    EXPECT_FALSE(DeleteFileOrDirectory("x"));
    EXPECT_TRUE(log.Contains("the file system is not running"));
}

TEST(FileHelpersCopyBufferTest, SetAndGet)
{
    SetCopyBuffer(core::string("copied text"));
    EXPECT_EQ(GetCopyBuffer(), "copied text");
    // Setting an empty string replaces the earlier text and also leaves the shared buffer empty
    // for later tests.
    SetCopyBuffer(core::string());
    EXPECT_EQ(GetCopyBuffer(), "");
}
} // namespace file_helper_tests
